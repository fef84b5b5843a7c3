// Trace names of a number's nature of address and numbering plan.
#include "SvcNumberNames.h"

#include "UceAddress.h"

namespace svcUtility
{
const char* eGenericPartyNOA_Cstr(int32_t noa)
{
    switch (noa)
    {
    case UCE_NOA_UNKNOWN: return "UNKNOWN";
    case UCE_NOA_SUBSCRIBER: return "SUBSCRIBER";
    case UCE_NOA_NATIONAL: return "NATIONAL";
    case UCE_NOA_INTERNATIONAL: return "INTERNATIONAL";
    default: return "INVALID";
    }
}

const char* eNumberingPlan_Cstr(int32_t plan)
{
    switch (plan)
    {
    case UCE_NP_UNKNOWN: return "UNKNOWN";
    case UCE_NP_ISDN: return "ISDN";
    case UCE_NP_PRIVATE: return "PRIVATE";
    default: return "INVALID";
    }
}
} // namespace svcUtility
