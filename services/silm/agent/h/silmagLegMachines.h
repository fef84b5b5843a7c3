// The agent's call-leg machines: the leg states of the two sides, the four
// leg tables (Active while the leg is tagged or a supervisor is connected,
// Inactive otherwise; the side's fsmType picks one per event) and the
// handlers that end a leg with its call. A handler takes (UceEvent*,
// UceDistributor*) as untyped pointers and returns the next leg state, or
// -1 to stay. The machine objects that run the tables are the core's
// (SilmAgentFsmState.h).
#pragma once

#include <cstddef>

#include "cStateEventMachine.h"

class UceDistributor;

namespace silmService
{
// Leg states, A side (the agent calls).
enum eSilmALegState
{
    SilmAIdle = 0,
    SilmAWaitSetup = 1,
    SilmAWaitAnswer = 2,
    SilmAWaitPickupCompl = 3,
    SilmAConnected = 4,
    SilmAInProgress = 5,
    SilmAOnHold = 6,
    SilmALargeConfInProgress = 7,
    SilmAInLargeConference = 8,
    SilmAHoldInConference = 9,
    SilmATransferInProgress = 10,
    SilmATransferring = 11,
    SilmATerminating = 12,
    SilmAHandoverInProgress = 13,
};
// Leg states, B side (the agent is called).
enum eSilmBLegState
{
    SilmBIdle = 0,
    SilmBWaitSetup = 1,
    SilmBWaitAnswer = 2,
    SilmBWaitHandoverCompl = 3,
    SilmBConnected = 4,
    SilmBInProgress = 5,
    SilmBOnHold = 6,
    SilmBLargeConfInProgress = 7,
    SilmBInLargeConference = 8,
    SilmBHoldInConference = 9,
    SilmBTransferInProgress = 10,
    SilmBTerminating = 11,
    SilmBHandoverInProgress = 12,
    SilmBHandoverInProgressActiveCtx = 13,
};

// The tables the core's leg machines run (ended by the -1 row).
extern const sStateEvent SilmAActiveFsmTable[];
extern const sStateEvent SilmAInactiveFsmTable[];
extern const sStateEvent SilmBActiveFsmTable[];
extern const sStateEvent SilmBInactiveFsmTable[];

// Default row of every state: a trace, the state stays, the event is not
// postponed. The ignore handlers trace only.
int SilmAHandleUnexpected(void* event, void* distributor);
int SilmBHandleUnexpected(void* event, void* distributor);
int SilmAIgnoreEvent(void* event, void* distributor);
int SilmBIgnoreEvent(void* event, void* distributor);

// Release of the call (events 13, 14) where a monitoring session may run:
// the session is told (EvSilmAgCallEnd), the release waits for it
// (postponed, or consumed for the continuous supervisor on the A side), the
// leg goes to Terminating; a release from another context than the
// releasing side's own leg is ignored.
int SilmA_Release(void* event, void* distributor);
int SilmB_Release(void* event, void* distributor);
// Release of an untagged leg: Terminating, the release goes on.
int SilmAInactive_Release(void* event, void* distributor);
int SilmBInactive_Release(void* event, void* distributor);
// The release acknowledgements (15, 16) and the release of the service
// leg (67): the leg is over (Idle).
int SilmAHandleReleaseAckA(void* event, void* distributor);
int SilmBHandleReleaseAckB(void* event, void* distributor);
int SilmBHandleReleaseS(void* event, void* distributor);
// The B party's release before answer: Terminating, or Idle when the call
// goes elsewhere (admission reroute, forward, hunt-group reroute); a
// release the resource manager caused and a redirection keep the state.
int SilmBWaitAnswer_UceReleaseB(void* event, void* distributor);
// Idle, unless the context asks to ignore this acknowledgement (an answer
// from the CTI side within a hunt group).
int SilmBWaitAnswer_UceReleaseAckB(void* event, void* distributor);

// Responses handed to the monitoring session as its local events; the leg
// stays. Conference-shell response (93), bridge response (96),
// conference-shell error (94), the store's information response (23).
int SilmAB_ConfShellResp(void* event, void* distributor);
int SilmAB_ConfBridgeResp(void* event, void* distributor);
int SilmAB_ConfShellError(void* event, void* distributor);
int SilmAB_InfoResp(void* event, void* distributor);

// The call's set-up (1): with its outgoing SETUP validated for the side (no
// intercom call; on the A side no blind transfer either) the leg waits for
// the answer on the table the side's tag picks; else the leg is over.
int SilmAWaitSetup_UceSetup(void* event, void* distributor);
int SilmBWaitSetup_UceSetup(void* event, void* distributor);
// A set-up again while the called agent's phone rings: the acknowledgement
// of the hunt group's release is no longer ignored.
int SilmBWaitAnswer_UceSetupCommon(void* event, void* distributor);

// A merge of the agent's call with another (28, the merged side read from
// the call's status indications) on an untagged leg: Idle when the leg's own
// side was merged away, else the leg stays.
int SilmAInactive_MergeReq(void* event, void* distributor);
int SilmBInactive_MergeReq(void* event, void* distributor);
// A multi-way call information while a large conference is being set up: a
// monitoring request, hand-over, notification or whisper information waits
// for the state the set-up reaches (postponed); any other is dropped.
int SilmABLargeConfInProgress_MWCInfo(void* event, void* distributor);

// A session event for the current context's leg model, with no payload
// (EvSilmAgCallEnd) or with `size` bytes of payload at the start of its
// data area: 0 raised, 3 refused.
int RaiseSilmAgEvent(UceDistributor* distributor, int eventId);
int RaiseSilmAgEvent(UceDistributor* distributor, int eventId, const void* payload, size_t size);
} // namespace silmService
