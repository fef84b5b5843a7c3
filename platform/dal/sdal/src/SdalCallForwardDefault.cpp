// The remote-internal call-forwarding data of a number.
#include "SdalCallForwardDefault.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace SDAL
{
int readCfdData(sCfdSvcData& rec)
{
    char text[16 + sizeof rec.m_remoteInternalFwdAddr] = {};
    rec.m_hdr.m_serviceNumber = SDAL_SVC_CFD;
    const int rc = sdalReadServiceText(rec.m_hdr.m_dn, SDAL_SVC_CFD, text, sizeof text);
    if (rc != SDAL_OK)
        return rc;
    char* end = nullptr;
    errno = 0;
    const long status = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || status < INT32_MIN || status > INT32_MAX || (*end != ',' && *end != '\0'))
        return SDAL_BAD_ARGUMENT;
    rec.m_status = static_cast<int32_t>(status);
    std::memset(rec.m_remoteInternalFwdAddr, 0, sizeof rec.m_remoteInternalFwdAddr);
    if (*end == ',')
        std::strncpy(rec.m_remoteInternalFwdAddr, end + 1, sizeof rec.m_remoteInternalFwdAddr - 1);
    return SDAL_OK;
}
} // namespace SDAL
