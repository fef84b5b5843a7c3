// Transparent-parameter record carried by every parsed message; the SIP
// signalling manager fills it from call-engine messages, the parser only
// constructs and destroys it.
//
// Keys: the transparency parameter number in the upper 16 bits and a
// sub-number in the lower 16 bits; entries of sub-number 0 hold whole header
// lines.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class cSipTransParamPDU
{
public:
    cSipTransParamPDU() = default;
    virtual ~cSipTransParamPDU() = default;
    // Stores value under number << 16; when that key holds a value already,
    // "\r\n" and value are appended to it (one key, several header lines).
    void add(uint32_t number, const std::string& value)
    {
        const auto [it, inserted] = m_params.emplace(number << 16, value);
        if (!inserted)
            it->second += "\r\n" + value;
    }
    int getCount() const { return static_cast<int>(m_params.size()); }
    // Stores the header lines of the older transparency text (each ended by
    // "\r\n") under their header numbers; returns 1. Defined by the
    // signalling manager's utilities.
    int deserilziseOldHeader(const char* text, int length);

    std::string m_text;
    std::map<uint32_t, std::string> m_params;
};
