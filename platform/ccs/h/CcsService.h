// The call-completion service stand-in "ccscanactive": the call-backs that
// subscribers left on devices they could not reach, kept in the node
// database (table ccs_callback(originator, target)), and the answers to
// ctigate's info requests: the list of an originator's call-backs (the list
// response, at most 16 entries), the cancel of one (answered "done" when it
// was there, "cancelled" otherwise) or of all of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Handles one message of platform type 0x1000064 from sender. False when it
// is not an info request this service takes.
bool ccsHandleMessage(const void* data, int32_t length, const char* sender);

// The call-backs an originator has set, in the order they were set.
std::vector<std::string> ccsCallbacksOf(const char* originator);
// Leaves a call-back (install-time seeding, tests); 0 or 1 on failure.
int ccsSeedCallback(const char* originator, const char* target);
// Reports to alias that a call-back was set (or cancelled), as the service
// does when a subscriber sets or cancels one at the phone; true when sent.
bool ccsReportCallback(const char* alias, const char* originator, const char* target, bool set);
