// The silent-monitoring agent service data of a number.
#include "SdalSilmAgent.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace SDAL
{
namespace
{
// One decimal integer of the stored text up to `end`; false otherwise.
bool silmInt(const char*& p, char end, long& out)
{
    char* stop = nullptr;
    errno = 0;
    out = std::strtol(p, &stop, 10);
    if (stop == p || errno != 0 || *stop != end)
        return false;
    p = stop + (end != '\0' ? 1 : 0);
    return true;
}
} // namespace

int readSilmAgentData(sSilmAgentSvcData& rec)
{
    char text[32] = {};
    rec.m_hdr.m_serviceNumber = SDAL_SVC_SILM_AGENT;
    const int rc = sdalReadServiceText(rec.m_hdr.m_dn, SDAL_SVC_SILM_AGENT, text, sizeof text);
    if (rc != SDAL_OK)
        return rc;
    const char* p = text;
    long status = 0, tag = 0;
    if (!silmInt(p, ',', status) || !silmInt(p, '\0', tag) || status < INT32_MIN || status > INT32_MAX)
        return SDAL_BAD_ARGUMENT;
    rec.m_status = static_cast<int32_t>(status);
    rec.m_tag = tag != 0 ? 1 : 0;
    return SDAL_OK;
}
} // namespace SDAL
