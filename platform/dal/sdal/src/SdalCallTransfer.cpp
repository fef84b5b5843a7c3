// The call-transfer service data of a number.
#include "SdalCallTransfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace SDAL
{
int readCallTransferData(sCtSvcData& rec)
{
    char text[16 + SDAL_CT_PARAMETER_SIZE + 1] = {};
    rec.m_hdr.m_serviceNumber = SDAL_SVC_CALL_TRANSFER;
    const int rc = sdalReadServiceText(rec.m_hdr.m_dn, SDAL_SVC_CALL_TRANSFER, text, sizeof text);
    if (rc != SDAL_OK)
        return rc;
    char* end = nullptr;
    errno = 0;
    const long flags = std::strtol(text, &end, 0);
    if (end == text || errno != 0 || flags < 0 || flags > INT32_MAX || (*end != ',' && *end != '\0'))
        return SDAL_BAD_ARGUMENT;
    rec.m_hdr.m_reserved = static_cast<int32_t>(flags);
    std::memset(rec.m_parameters, 0, sizeof rec.m_parameters);
    if (*end == ',')
    {
        const char* params = end + 1;
        std::memcpy(rec.m_parameters, params, std::min(std::strlen(params), sizeof rec.m_parameters));
    }
    return SDAL_OK;
}
} // namespace SDAL
