// The feature-status service stand-in "fsnlocal", its uagate side: a
// service-data request (FsnSvcMessages.h) is answered to its sender from the
// node's service data. Call forwarding variable (service 12): success with
// bit 0 set while the number's forwarding record of service 12 is active,
// "not assigned" without that record. Hot desking (service 156): success
// with the state byte set and the home number of the user logged on at the
// phone while one is, zero and no number while none is; "not assigned"
// when the number is no hot-desking phone. Any other service or request
// kind: "unknown". A store that cannot be read: "store failure".
#pragma once

#include "FsnSvcMessages.h"

#include <cstdint>

// The answer to one request message; false when the message is shorter than
// a request (nothing to answer).
bool fsnAnswerSvcRequest(const void* data, int32_t length, sFsnSvcResponse& answer);

// Answers one message of platform type 0x1001637 to sender; false when it is
// shorter than a request.
bool fsnHandleSvcRequest(const void* data, int32_t length, const char* sender);
