// Local toll records: the local toll entry of a home area (XdmLocalToll_t,
// 96 bytes, with its list of exchange-code entries), its key, and the
// exchange codes of an area as a plain list (XdmLocalTollExchangeCodes_t,
// 4072) and in the compressed form the database keeps
// (XdmCompressedExchangeCodes_t, 304).
//
// The exchange-code list of a local toll lives in the record object, never
// in its image: an image carries an empty list (bytes 72-95 zero) and the
// image setter never reads a list handle from a payload, so a received
// local toll always has an empty list. In-process hand-over copies the
// record (`set` from another record), list included.
//
// Image offsets: local toll 12 id, 16 country code[16], 32 home area
// code[16], 48 home exchange code[10], 58 int16 dial pattern, 60/64/68
// international, long-distance and extended-calling-area traffic types.
// Exchange-code records (no context): 8 local toll id, 12 area code[16], 28
// first exchange code[10]; plain 38 codes[4000], 4038 int16 dial pattern,
// 4040 traffic type, 4044 new area code[16], 4060 new first code[10];
// compressed 38 codes[255], 294 int16 dial pattern, 296 traffic type.
#pragma once

#include "XdmBase.h"

#include <cstdint>
#include <vector>

// Compresses a plain exchange-code list (codes of the first code's length
// L, one separator between two) into out: for L 1 to 3 (first code not
// "*") a bitmap of 10^L bits as upper-case hexadecimal, otherwise the text
// unchanged (cut to outSize - 1). False, out empty, for a code that is not
// L decimal digits or an output too small.
bool xdmCompressExchangeCodes(const char* firstCode, const char* plain, char* out, int outSize);

class XdmLocalTollExchangeCodesId_t
{
public:
    static constexpr int IMAGE_SIZE = 40;

    XdmLocalTollExchangeCodesId_t() { XdmLocalTollExchangeCodesId_t::clear(); }
    virtual ~XdmLocalTollExchangeCodesId_t() = default;
    XdmLocalTollExchangeCodesId_t(const XdmLocalTollExchangeCodesId_t&) = default;
    XdmLocalTollExchangeCodesId_t& operator=(const XdmLocalTollExchangeCodesId_t&) = default;

    void clear();
    bool set(int32_t ltId, const char* areaCode, const char* firstCode);
    bool set(const XdmLocalTollExchangeCodesId_t& other) { return set(other.m_ltId, other.m_areaCode, other.m_firstCode); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        v(m_ltId), v(m_areaCode), v(m_firstCode);
    }

    int32_t m_ltId;
    char m_areaCode[16];
    char m_firstCode[10];
};

class XdmLocalTollExchangeCodes_t : public XdmLocalTollExchangeCodesId_t
{
public:
    static constexpr int IMAGE_SIZE = 4072;

    XdmLocalTollExchangeCodes_t() { XdmLocalTollExchangeCodes_t::clear(); }
    void clear();
    bool set(int32_t ltId, const char* areaCode, const char* firstCode, const char* codes, int16_t dialPattern,
             int32_t trafficType, const char* newAreaCode, const char* newFirstCode);
    bool set(const XdmLocalTollExchangeCodes_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmLocalTollExchangeCodesId_t::imageFields(v);
        v(m_codes), v(m_dialPattern), v(m_trafficType), v(m_newAreaCode), v(m_newFirstCode);
    }

    char m_codes[4000];
    int16_t m_dialPattern;
    int32_t m_trafficType;
    char m_newAreaCode[16];
    char m_newFirstCode[10];
};

class XdmCompressedExchangeCodes_t : public XdmLocalTollExchangeCodesId_t
{
public:
    static constexpr int IMAGE_SIZE = 304;

    XdmCompressedExchangeCodes_t() { XdmCompressedExchangeCodes_t::clear(); }
    void clear();
    // One packed LOCAL_TOLL_AREA_EXCHANGE_CODES_T row; false for null.
    bool set(const char* row);
    bool set(int32_t ltId, const char* areaCode, const char* firstCode, const char* codes, int16_t dialPattern,
             int32_t trafficType);
    bool set(const XdmCompressedExchangeCodes_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmLocalTollExchangeCodesId_t::imageFields(v);
        v(m_codes), v(m_dialPattern), v(m_trafficType);
    }

    char m_codes[255];
    int16_t m_dialPattern;
    int32_t m_trafficType;
};

class XdmLocalTollId_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 16;

    XdmLocalTollId_t() { XdmLocalTollId_t::clear(); }
    void clear()
    {
        m_ltId = 0;
        XdmBase_t::clear();
    }
    bool set(int32_t ltId, int32_t context)
    {
        m_ltId = ltId;
        return XdmBase_t::set(context);
    }
    bool set(const XdmLocalTollId_t& other) { return set(other.m_ltId, other.m_context); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_ltId);
    }

    int32_t m_ltId;
};

using tXdmExchangeCodesList = std::vector<XdmLocalTollExchangeCodes_t>;

class XdmLocalToll_t : public XdmLocalTollId_t
{
public:
    static constexpr int IMAGE_SIZE = 96;

    XdmLocalToll_t() { XdmLocalToll_t::clear(); }
    void clear();
    // One packed LOCAL_TOLL_T row (integers at 81-96 unaligned); the list
    // stays empty. False for null.
    bool set(const char* row);
    bool set(int32_t ltId, const char* countryCode, const char* homeAreaCode, const char* homeExchangeCode,
             int16_t homeDialPattern, int32_t internationalType, int32_t longDistanceType,
             int32_t extendedCallingAreaType, int32_t context);
    bool set(int32_t ltId, const char* countryCode, const char* homeAreaCode, const char* homeExchangeCode,
             int16_t homeDialPattern, int32_t internationalType, int32_t longDistanceType,
             int32_t extendedCallingAreaType, const tXdmExchangeCodesList& list, int32_t context);
    // Every field and every list entry.
    bool set(const XdmLocalToll_t& other);
    // Exactly IMAGE_SIZE bytes; the list comes out empty.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    const tXdmExchangeCodesList& getLocalTollExchangeCodes() const { return m_list; }
    bool setLocalTollExchangeCodes(const tXdmExchangeCodesList& list)
    {
        m_list = list;
        return true;
    }

    template <class V>
    void imageFields(V& v)
    {
        XdmLocalTollId_t::imageFields(v);
        v(m_countryCode), v(m_homeAreaCode), v(m_homeExchangeCode), v(m_homeDialPattern);
        v(m_internationalType), v(m_longDistanceType), v(m_extendedCallingAreaType);
        // The list handle never travels.
    }

    char m_countryCode[16];
    char m_homeAreaCode[16];
    char m_homeExchangeCode[10];
    int16_t m_homeDialPattern;
    int32_t m_internationalType;
    int32_t m_longDistanceType;
    int32_t m_extendedCallingAreaType;

private:
    tXdmExchangeCodesList m_list;
};
