// Handlers of the set-up states of the two CSTA sides: the A side's Idle
// state. Each returns the side's next state or -1 (no change).
#pragma once

#include <cstdint>

// Kinds of a transfer's second call (the SETUP's m_bt.m_ctSecondCallType)
// the set-up states tell apart.
constexpr int32_t CSTA_SECOND_CALL_RECALL = 3;
constexpr int32_t CSTA_SECOND_CALL_INTERCEPT = 4;
constexpr int32_t CSTA_SECOND_CALL_PARK_RECALL = 6;
// The stored cause of the events of a call-back call.
constexpr int32_t CSTA_CAUSE_CALLBACK_CALL = 41;

// A side, Idle: the originating SETUP at the associator. Decides whether the
// CSTA service follows the call, fills the A block from the buffered outgoing
// SETUP and reports SERVICEINITIATED (or the positive response of an OND
// consultation, or a synchronising TRANSFERRED of a transfer's second call).
// Returns 3 for a followed call, 15 during a blind transfer, 12 when the call
// is cleared, 1 to end the A side's service, -1 to change nothing.
int CstaAIdleSetup(void* event, void* distributor);

// A side, ServiceInitiated: the call's SETUP at the associator and at the
// outgoing half call. At the outgoing half call the parties are brought up
// to date and ORIGINATED is reported (a 3PCC call's request is answered
// positively); recalls and intercepts of a transfer end the side's reporting.
// Returns 4 (Originated), 15 (Terminating), 27 (waiting for the voice-mail
// routing) or -1.
int CstaASvcInitSetup(void* event, void* distributor);

// A side, Originated: the far end's address complete. Starts the answer
// timer of an application's call and reports DELIVERED of the called device
// (after a DIVERTED or QUEUED when the network forwarded or queued the call);
// a hunt-group call reports the routing device. Returns 5 (Delivered) or -1.
int CstaAOriginatedAddrCompl(void* event, void* distributor);
