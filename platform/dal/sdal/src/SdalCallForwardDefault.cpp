// The remote-internal call-forwarding data of a number (service 210).
#include "SdalCallForwardDefault.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace SDAL
{
namespace
{
// A decimal int32 at text that ends the text or, withMore, ends at ",";
// stop: where it ended.
bool cfdInt(const char* text, bool withMore, const char*& stop, int32_t& out)
{
    char* p = nullptr;
    errno = 0;
    const long v = std::strtol(text, &p, 10);
    if (p == text || errno != 0 || v < INT32_MIN || v > INT32_MAX || (*p != '\0' && !(withMore && *p == ',')))
        return false;
    out = static_cast<int32_t>(v);
    stop = p;
    return true;
}
} // namespace

int sdalFillCfdRecord(const char* text, sCfdSvcData& rec)
{
    if (text == nullptr)
        return SDAL_BAD_ARGUMENT;
    const char* end = nullptr;
    int32_t status = 0;
    if (!cfdInt(text, true, end, status))
        return SDAL_BAD_ARGUMENT;
    std::string destination;
    int32_t flags = 0;
    if (*end == ',')
    {
        const char* from = end + 1;
        const char* bar = std::strchr(from, '|');
        destination.assign(from, bar != nullptr ? static_cast<std::size_t>(bar - from) : std::strlen(from));
        const char* stop = nullptr;
        if (bar != nullptr && !cfdInt(bar + 1, false, stop, flags))
            return SDAL_BAD_ARGUMENT;
    }
    rec.m_status = status;
    std::memset(rec.m_remoteInternalFwdAddr, 0, sizeof rec.m_remoteInternalFwdAddr);
    std::memcpy(rec.m_remoteInternalFwdAddr, destination.data(),
                std::min(destination.size(), sizeof rec.m_remoteInternalFwdAddr - 1));
    rec.m_flags = flags;
    return SDAL_OK;
}

bool sdalCfdText(const sCfdSvcData& rec, std::string& text)
{
    const char* to = rec.m_remoteInternalFwdAddr;
    if (std::memchr(to, '\0', sizeof rec.m_remoteInternalFwdAddr) == nullptr || std::strchr(to, '|') != nullptr)
        return false;
    text = std::to_string(rec.m_status) + "," + to;
    if (rec.m_flags != 0)
        text += "|" + std::to_string(rec.m_flags);
    return true;
}

int readCfdData(sCfdSvcData& rec)
{
    rec.m_hdr.m_serviceNumber = SDAL_SVC_CFD;
    return SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0);
}

int writeCfdData(const sCfdSvcData& rec)
{
    sCfdSvcData out = rec;
    out.m_hdr.m_serviceNumber = SDAL_SVC_CFD;
    return SdalSvcDataModifier::modifySvcEntryInCache(&out, sizeof out, true, 0);
}
} // namespace SDAL
