// The CSTA service record (service 97) of a number.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "SdalSvcData.h"

namespace SDAL
{
namespace
{
// One decimal integer of the list, followed by the separator or the end.
bool takeInt(const char*& p, char end, int32_t& out)
{
    char* stop = nullptr;
    errno = 0;
    long v = std::strtol(p, &stop, 10);
    if (stop == p || errno != 0 || v < INT32_MIN || v > INT32_MAX || *stop != end)
        return false;
    out = static_cast<int32_t>(v);
    p = stop + (end ? 1 : 0);
    return true;
}
}  // namespace

int SdalSvcDataModifier::readCstaServiceData(sCstaSvcData& rec)
{
    char text[64] = {};
    rec.m_hdr.m_serviceNumber = SDAL_SVC_CSTA;
    const int rc = sdalReadServiceText(rec.m_hdr.m_dn, SDAL_SVC_CSTA, text, sizeof text);
    if (rc != SDAL_OK)
        return rc;
    const char* p = text;
    int32_t state = 0, monitoring = 0, phone = 0;
    if (!takeInt(p, ',', state) || !takeInt(p, ',', monitoring) || !takeInt(p, '\0', phone))
        return SDAL_BAD_ARGUMENT;
    rec.m_state = state;
    rec.m_monitoringStatus = monitoring;
    rec.m_phoneType = phone;
    return SDAL_OK;
}
}  // namespace SDAL
