// Helpers of the information messages the CSTA sides handle: date and time
// texts of events, the emergency-location responses buffered until the
// call's first DELIVERED or ESTABLISHED, and keyset key ids of roles.
#pragma once

#include <cstdint>
#include <string>

struct wibtimeval_s;

// The time's seconds in local time as "%Y/%m/%d %T" (19 characters).
std::string CstaFormatDatetime(const wibtimeval_s& time);
// The current time in that form.
std::string CstaFormatNow();
// Sends the first buffered emergency-location response of the call (and the
// second, when one is buffered) as CALLINFORMATION events for `side` with the
// connection state, clears the buffered marks and frees the buffer. The
// buffer lives in the call's process-local table.
void CstaSendDelayedAliResponses(int32_t side, int32_t connectionState);
// Zeroes the keyset key id (or UID) of the role's entry.
void CstaClearKeyId(int32_t role);
// Sets the keyset key id of the role's entry to the keyset's prime number
// (cut to the field); an empty number clears it.
void CstaSetKeyId(int32_t role, const char* primeDn);
// Sets the keyset key id of the role from the prime line the call context
// holds for call side `side`; false when the context holds none.
bool CstaSetKeyIdFromUceContext(int32_t role, int32_t side);
