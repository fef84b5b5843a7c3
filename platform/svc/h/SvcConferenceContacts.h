// Whether an address is a contact of a conference (the large-conference
// service's focus) as the services library tells it. No conference service
// runs on this node: no address is one.
#pragma once

#include <cstdint>

namespace svcUtility
{
bool isValidConferenceContact(const char* address, int32_t callSide);
}  // namespace svcUtility
