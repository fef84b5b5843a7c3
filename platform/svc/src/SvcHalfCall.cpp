// Helpers of the services library that the incoming half call calls while it
// sets up a call that an application asked for.
#include "SvcUtility.h"

namespace svcUtility
{
bool isCallingPartyHdActive(const char*, char*, std::size_t) { return false; }
} // namespace svcUtility
