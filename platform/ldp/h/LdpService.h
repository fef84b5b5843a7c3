// The location data provider stand-in "ldpalias": location records of
// emergency callers kept in the node database (table
// ldp_location(request, location)), keyed by the rebid data a request
// carries. A rebid request is answered to its sender: the first result
// acknowledged with the record, or refused when there is none; the second
// result empty.
#pragma once

#include <cstdint>
#include <vector>

// The answer to a rebid request (message of platform type 0x1001AD3) in
// answer; false when the message is no rebid request.
bool ldpAnswerOf(const void* data, int32_t length, std::vector<unsigned char>& answer);
// Handles one message of platform type 0x1001AD3 from sender; false when it
// is not a rebid request.
bool ldpHandleMessage(const void* data, int32_t length, const char* sender);
// Install-time seeding (and tests): 0, or 1 on failure.
int ldpSeedLocation(const char* request, const char* location);
