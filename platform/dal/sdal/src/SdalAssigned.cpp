// Whether a service is assigned to a number or profile.
#include "SdalSvcData.h"

#include <cstring>

namespace SDAL
{
bool SdalSvcDataModifier::isServiceAssignedToDn(const char* dn, int32_t serviceId, int32_t baseType)
{
    ServicesAssigned rec;
    if (dn == nullptr || std::strlen(dn) >= sizeof rec.m_key)
        return false;
    std::strcpy(rec.m_key, dn);
    rec.m_baseType = baseType;
    if (readServicesAssignedToDn(rec) != SDAL_OK)
        return false;
    for (int i = 0; i < rec.m_count; ++i)
        if (rec.m_serviceId[i] == serviceId)
            return true;
    return false;
}
} // namespace SDAL
