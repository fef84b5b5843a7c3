// Trace names of platform messages, transport error reasons and the
// application-session machine, and small shared helpers.
#pragma once

#include <cstdint>

const char* getVytComMsgString(uint32_t type);
const char* getTtudErrorReasonString(int32_t reason);
// Names of the message kinds of the call-back service's traces: get and
// cancel call-back, the engine's information response.
const char* MessageTypeStr(int type);
const char* cstaEvent2Str(int32_t event);
const char* cstaState2Str(int32_t state);
const char* cstaStateMachine2Str(int32_t machine);
// The id with the (at most two) non-zero digits of the logical name, digits
// first or last, at most 18 characters.
void getInstanceIdChars(const char* id, char out[19], bool digitsFirst);
