// Transparent-parameter record carried by every parsed message; the SIP
// signalling manager fills it from call-engine messages, the parser only
// constructs and destroys it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class cSipTransParamPDU
{
public:
    cSipTransParamPDU() = default;
    virtual ~cSipTransParamPDU() = default;
    void add(uint32_t key, const std::string& value) { m_params[key] = value; }

    std::string m_text;
    std::map<uint32_t, std::string> m_params;
};
