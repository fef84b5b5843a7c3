// The remote-internal call-forwarding data of a number.
#include "SdalCallForwardDefault.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace SDAL
{
int readCfdData(sCfdSvcData& rec)
{
    struct
    {
        sSvcData hdr;
        char text[16 + sizeof rec.m_remoteInternalFwdAddr];
    } raw{};
    if (std::memchr(rec.m_hdr.m_dn, '\0', sizeof rec.m_hdr.m_dn) == nullptr)
        return SDAL_BAD_ARGUMENT;
    std::memcpy(raw.hdr.m_dn, rec.m_hdr.m_dn, sizeof raw.hdr.m_dn);
    raw.hdr.m_serviceNumber = SDAL_SVC_CFD;
    rec.m_hdr.m_serviceNumber = SDAL_SVC_CFD;
    const int rc = SdalSvcDataModifier::readServiceData(&raw, sizeof raw, 0);
    if (rc != SDAL_OK)
        return rc;
    char* end = nullptr;
    errno = 0;
    const long status = std::strtol(raw.text, &end, 10);
    if (end == raw.text || errno != 0 || status < INT32_MIN || status > INT32_MAX || (*end != ',' && *end != '\0'))
        return SDAL_BAD_ARGUMENT;
    rec.m_status = static_cast<int32_t>(status);
    std::memset(rec.m_remoteInternalFwdAddr, 0, sizeof rec.m_remoteInternalFwdAddr);
    if (*end == ',')
        std::strncpy(rec.m_remoteInternalFwdAddr, end + 1, sizeof rec.m_remoteInternalFwdAddr - 1);
    return SDAL_OK;
}
} // namespace SDAL
