// Digit rules: which digit strings a field of a provisioned object may hold
// (a minimum length, a maximum length and the allowed characters). The
// models build one XDM::XdmDigitPair per checked field from the
// configuration and check a value first by length (inRange), then by
// characters (valid). XdmDigitPair_t is the plain record form carried in the
// configuration record.
#pragma once

#include "AucString.h"

#include <cstdint>

namespace XDM
{
class XdmDigitPair
{
public:
    static constexpr int32_t CHARACTER_SET_CAPACITY = 68;

    XdmDigitPair() = default;
    XdmDigitPair(int32_t minimum, int32_t maximum) : m_minimum(minimum), m_maximum(maximum) {}
    XdmDigitPair(int32_t minimum, int32_t maximum, const AucString& characters);
    virtual ~XdmDigitPair() = default;
    XdmDigitPair(const XdmDigitPair& other);
    XdmDigitPair& operator=(const XdmDigitPair& other);

    // Both lengths 0, no characters; true.
    virtual bool clear();

    void get(int32_t& minimum, int32_t& maximum) const;
    void get(AucString& characters) const;
    void get(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void set(int32_t minimum, int32_t maximum);
    void set(const AucString& characters);
    void set(int32_t minimum, int32_t maximum, const AucString& characters);
    void set(const XdmDigitPair& other);

    // minimum <= length <= maximum; otherwise traced (level 2) and false.
    bool inRange(int32_t length) const;
    // Every character is in the set or is '%'; an absent or empty text is
    // valid; an empty set makes every text invalid (traced, level 2).
    bool valid(const char* text) const;
    bool valid(const AucString& text) const { return valid(-text); }
    // Narrows the lengths to the absolute bounds; false when either end moved.
    bool normalize(int32_t absoluteMinimum, int32_t absoluteMaximum);

private:
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    AucString m_characters{CHARACTER_SET_CAPACITY};
};
} // namespace XDM

// The record form: lengths and at most 67 characters, NUL-terminated.
class XdmDigitPair_t
{
public:
    static constexpr int CHARACTER_SET_SIZE = 68;

    XdmDigitPair_t() { clear(); }
    virtual ~XdmDigitPair_t() = default;

    void clear();
    // A null set empties it; a longer one keeps its first 67 characters. True.
    bool set(int32_t minimum, int32_t maximum, const char* characters);
    bool set(const XdmDigitPair_t& other) { return set(other.m_minimum, other.m_maximum, other.m_characters); }

    int32_t m_minimum;
    int32_t m_maximum;
    char m_characters[CHARACTER_SET_SIZE];
};
