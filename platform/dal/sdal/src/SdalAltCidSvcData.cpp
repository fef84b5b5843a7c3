// The alternate calling identities (service 255) of a number.
#include "SdalSvcData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace SDAL
{
namespace
{
// The text up to the next separator (or the end); p moves past it.
std::string takeField(const char*& p, char separator)
{
    const char* end = std::strchr(p, separator);
    std::string field = end != nullptr ? std::string(p, end) : std::string(p);
    p = end != nullptr ? end + 1 : p + field.size();
    return field;
}

bool copyField(const std::string& field, char* out, std::size_t size)
{
    if (field.size() >= size)
        return false;
    std::memcpy(out, field.c_str(), field.size() + 1);
    return true;
}

// One entry "<first>,<second>,<flag>", or "" for an empty slot.
bool fillEntry(const std::string& text, sAlternateCid& entry)
{
    if (text.empty())
        return true;
    const std::size_t a = text.find(',');
    const std::size_t b = a == std::string::npos ? a : text.find(',', a + 1);
    if (b == std::string::npos || text.find(',', b + 1) != std::string::npos)
        return false;
    const std::string flag = text.substr(b + 1);
    if (flag != "0" && flag != "1")
        return false;
    entry.m_flag = flag == "1" ? 1 : 0;
    return copyField(text.substr(0, a), entry.m_first, sizeof entry.m_first) &&
           copyField(text.substr(a + 1, b - a - 1), entry.m_second, sizeof entry.m_second);
}
} // namespace

int sdalFillAltCidRecord(const char* text, sAltCidSvcData& rec)
{
    if (text == nullptr)
        return SDAL_BAD_ARGUMENT;
    const char* p = text;
    const std::string status = takeField(p, '|');
    errno = 0;
    char* stop = nullptr;
    const long value = std::strtol(status.c_str(), &stop, 10);
    if (status.empty() || *stop != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return SDAL_BAD_ARGUMENT;
    sAltCidSvcData filled;
    filled.m_hdr = rec.m_hdr;
    filled.m_status = static_cast<int32_t>(value);
    const bool hasEntries = std::strchr(text, '|') != nullptr;
    for (int i = 0; hasEntries; ++i)
    {
        if (i == SDAL_ALTERNATE_CIDS)
            return SDAL_BAD_ARGUMENT;
        const bool last = std::strchr(p, '|') == nullptr;
        if (!fillEntry(takeField(p, '|'), filled.m_entries[i]))
            return SDAL_BAD_ARGUMENT;
        if (last)
            break;
    }
    rec = filled;
    return SDAL_OK;
}

int SdalSvcDataModifier::readAltCidServiceData(sAltCidSvcData& rec)
{
    char text[1280] = {};
    rec.m_hdr.m_serviceNumber = SDAL_SVC_ALTERNATE_CID;
    const int rc = sdalReadServiceText(rec.m_hdr.m_dn, SDAL_SVC_ALTERNATE_CID, text, sizeof text);
    if (rc != SDAL_OK)
        return rc;
    return sdalFillAltCidRecord(text, rec);
}
} // namespace SDAL
