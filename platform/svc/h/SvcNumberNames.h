// Trace names of a number's nature of address and numbering plan.
#pragma once

#include <cstdint>

namespace svcUtility
{
// "UNKNOWN", "SUBSCRIBER", "NATIONAL", "INTERNATIONAL"; "INVALID" otherwise.
const char* eGenericPartyNOA_Cstr(int32_t noa);
// "UNKNOWN", "ISDN", "PRIVATE"; "INVALID" otherwise.
const char* eNumberingPlan_Cstr(int32_t plan);
} // namespace svcUtility
