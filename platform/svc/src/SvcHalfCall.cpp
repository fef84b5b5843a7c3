// Helpers of the services library that the half calls call: while setting up
// a call that an application asked for, and at a call transfer.
#include "SvcUtility.h"

namespace svcUtility
{
bool isCallingPartyHdActive(const char*, char*, std::size_t) { return false; }
bool updateAndCheckSvcPresence(int32_t) { return false; }
} // namespace svcUtility
