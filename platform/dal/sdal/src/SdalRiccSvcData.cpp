// The path-reservation record of a number (service 135), parsed from and
// written as its stored text.
#include "SdalSvcData.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace SDAL
{
int sdalFillRiccRecord(const char* text, sRiccSvcData& rec)
{
    if (text == nullptr)
        return SDAL_BAD_ARGUMENT;
    const char* bar = std::strchr(text, '|');
    uint8_t retain = 0;
    if (bar != nullptr)
    {
        // The flag is one digit, 0 or 1, and the last field.
        if ((bar[1] != '0' && bar[1] != '1') || bar[2] != '\0')
            return SDAL_BAD_ARGUMENT;
        retain = bar[1] == '1' ? 1 : 0;
    }
    const std::size_t length = bar != nullptr ? static_cast<std::size_t>(bar - text) : std::strlen(text);
    std::memset(rec.m_callingNumber, 0, sizeof rec.m_callingNumber);
    std::memcpy(rec.m_callingNumber, text, std::min(length, sizeof rec.m_callingNumber - 1));
    rec.m_retainSupported = retain;
    return SDAL_OK;
}

bool sdalRiccText(const sRiccSvcData& rec, std::string& text)
{
    const char* calling = rec.m_callingNumber;
    if (std::memchr(calling, '\0', sizeof rec.m_callingNumber) == nullptr || std::strchr(calling, '|') != nullptr)
        return false;
    text = std::string(calling) + (rec.m_retainSupported != 0 ? "|1" : "|0");
    return true;
}
} // namespace SDAL
