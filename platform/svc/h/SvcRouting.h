// Helpers of the services library that the associator's routing, rerouting
// and call-record steps call. Results follow the library's rule: true when
// done.
#pragma once

#include <cstdint>

struct cUceSetup;

namespace svcUtility
{
// 0 when the SETUP carries a resource priority (a terminated text), -1 when
// it carries none.
int32_t readResourcePriority(const cUceSetup* setup);
// True when the precedence service (257) is assigned to the number.
bool isSubscriberProvisionedForPnP(const char* dn);

// True when text is a URL rather than digits: it begins with "sip:",
// "sips:" or "tel:" (any letter case) or holds an "@".
bool isUrl(const char* text);
} // namespace svcUtility
