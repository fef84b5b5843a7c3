// Responses to the CSTA request pending on the side being processed. Each
// sends one cCstaResponse to "ctigate_G1" and ends the pending request (the
// request kind becomes INIT) whatever the outcome.
#pragma once

#include <cstdint>

class cMarshalledUCEMessage;

// True when the response was handed to the platform.
bool CstaSendPosAckResponseMsg(int32_t cause);
bool CstaSendNegAckResponseMsg(int32_t category, const char* value);
// Positive response with cause 19; -1 (usable as a state handler's result).
int32_t CstaSeamlessHandoverSendPosResponse();
// Sends a flattened marshalled message to the CSTA signalling manager as a
// call-engine message, waiting for room in a full queue (bounded); 0 sent.
int CstaSendMarshalled(const cMarshalledUCEMessage& msg, int traceId);
