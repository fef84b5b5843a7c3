// The agent's call-leg machines: the leg states of the two sides, the four
// leg tables (Active while the leg is tagged or a supervisor is connected,
// Inactive otherwise; the side's fsmType picks one per event) and the
// handlers that end a leg with its call. A handler takes (UceEvent*,
// UceDistributor*) as untyped pointers and returns the next leg state, or
// -1 to stay. The machine objects that run the tables are the core's
// (SilmAgentFsmState.h).
#pragma once

#include <cstddef>

#include "SilmDefs.h"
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

// A multi-way call information while a large conference is being set up: a
// monitoring request, hand-over, notification or whisper information waits
// for the state the set-up reaches (postponed); any other is dropped.
int SilmABLargeConfInProgress_MWCInfo(void* event, void* distributor);

// The side's table from its tag (0 Active when tagged, else 1 Inactive).
void SilmAgChooseTable(int side);

// ---- set-up states -------------------------------------------------------
// A pick-up before answer (CSTA information 9): the leg waits for the
// pick-up to complete; without the call's SETUP the leg is over.
int SilmAWaitSetup_CstaInfo(void* event, void* distributor);
int SilmAWaitAnswer_CstaInfo(void* event, void* distributor);
// Before answer: a start-monitoring request is refused as unstable; on the
// A side a transfer into a conference (conferee added, or the monitoring
// conference's information) moves the leg into the large conference.
int SilmAWaitSetup_MWCInfo(void* event, void* distributor);
int SilmBWaitSetup_MWCInfo(void* event, void* distributor);
int SilmAWaitAnswer_MWCInfo(void* event, void* distributor);
int SilmBActiveWaitAnswer_MWCInfo(void* event, void* distributor);
int SilmBWaitAnswer_MWCInfo(void* event, void* distributor);
// The tagged leg answered (6): tagging starts from the in-progress state;
// transfers and early hand-overs divert the leg first.
int SilmAActiveWaitAnswer_UceAnswer(void* event, void* distributor);
int SilmBActiveWaitAnswer_UceAnswer(void* event, void* distributor);
// The untagged leg connected (71): the session checks for supervisors.
int SilmAWaitAnswer_UceConnEstablished(void* event, void* distributor);
int SilmBWaitAnswer_UceConnEstablished(void* event, void* distributor);
int SilmBWaitAnswer_UceAnswer(void* event, void* distributor);

// ---- shared: merges, media ------------------------------------------------
// Whether the leg's own side (0 A, 1 B) was merged away: by the merge
// response in the current message (result and side), or by the call's
// status indications.
bool SilmAgOwnSideMergedByResponse(int side);
bool SilmAgOwnSideMergedByIndication(int side);
// Tagged legs: the own side merged ends the session (Terminating); else the
// partner learns the monitoring status and the tones go on. Untagged legs:
// the own side merged ends the leg (Idle).
int SilmAActive_MergeRsp(void* event, void* distributor);
int SilmBActive_MergeRsp(void* event, void* distributor);
int SilmAActive_MergeReq(void* event, void* distributor);
int SilmBActive_MergeReq(void* event, void* distributor);
int SilmAInactive_MergeRsp(void* event, void* distributor);
int SilmBInactive_MergeRsp(void* event, void* distributor);
int SilmAInactive_MergeReq(void* event, void* distributor);
int SilmBInactive_MergeReq(void* event, void* distributor);
// A failed media-server request cancels the tone timers.
int SilmAB_MSResp(void* event, void* distributor);
int SilmA_MediaInfoA_Transient(void* event, void* distributor);
int SilmA_MediaInfoB_Transient(void* event, void* distributor);
int SilmB_MediaInfoA_Transient(void* event, void* distributor);
int SilmB_MediaInfoB_Transient(void* event, void* distributor);

// ---- connected states ----------------------------------------------------
int SilmAActiveConnected_MWCInfo(void* event, void* distributor);
int SilmBActiveConnected_MWCInfo(void* event, void* distributor);
int SilmAConnected_MWCInfo(void* event, void* distributor);
int SilmBConnected_MWCInfo(void* event, void* distributor);
int SilmAActiveConnected_CstaInfo(void* event, void* distributor);
int SilmBActiveConnected_CstaInfo(void* event, void* distributor);
int SilmAConnected_CstaInfo(void* event, void* distributor);
int SilmBConnected_CstaInfo(void* event, void* distributor);
// The event a CMS information carries: its MWC information to the session's
// CMS processing (the leg's next state), its CSTA information to the
// state's own CSTA handler when one is given.
int SilmAgCmsInfo(const char* handler, void* distributor, int side, bool active, tStateEventHandler cstaHandler);
int SilmAActive_CmsInfo(void* event, void* distributor);
int SilmBActive_CmsInfo(void* event, void* distributor);
int SilmAInactive_CmsInfo(void* event, void* distributor);
int SilmBInactive_CmsInfo(void* event, void* distributor);

// ---- on-hold states ------------------------------------------------------
int SilmAOnHold_MWCInfo(void* event, void* distributor);
int SilmBOnHold_MWCInfo(void* event, void* distributor);
int SilmAActiveOnHold_MWCInfo(void* event, void* distributor);
int SilmBActiveOnHold_MWCInfo(void* event, void* distributor);
int SilmAOnHold_CstaInfo(void* event, void* distributor);
int SilmBOnHold_CstaInfo(void* event, void* distributor);
int SilmAActiveOnHold_CstaInfo(void* event, void* distributor);
int SilmBActiveOnHold_CstaInfo(void* event, void* distributor);
int SilmAOnHold_CmsInfo(void* event, void* distributor);
int SilmBOnHold_CmsInfo(void* event, void* distributor);
int SilmAActiveOnHold_CmsInfo(void* event, void* distributor);
int SilmBActiveOnHold_CmsInfo(void* event, void* distributor);
// The B leg's release while held suspends the supervisors first.
int SilmBActiveOnHold_Release(void* event, void* distributor);
int SilmBOnHold_Release(void* event, void* distributor);

// ---- large conference and hold in conference ------------------------------
// 197 for side 0, 198 for any other.
uceModelID_t SilmGetAgentModelFromCallSide(int32_t side);
int SilmAInLargeConference_MWCInfo(void* event, void* distributor);
int SilmBInLargeConference_MWCInfo(void* event, void* distributor);
int SilmAActiveInLargeConference_MWCInfo(void* event, void* distributor);
int SilmBActiveInLargeConference_MWCInfo(void* event, void* distributor);
int SilmAInLargeConference_CstaInfo(void* event, void* distributor);
int SilmBInLargeConference_CstaInfo(void* event, void* distributor);
int SilmAActiveInLargeConference_CstaInfo(void* event, void* distributor);
int SilmBActiveInLargeConference_CstaInfo(void* event, void* distributor);
// The release of a tagged conference leg hands the supervisors to a bridged
// line appearance of the agent still in the conference, then releases.
int SilmAActiveInLargeConference_Release(void* event, void* distributor);
int SilmBActiveInLargeConference_Release(void* event, void* distributor);
int SilmAHoldInConference_MWCInfo(void* event, void* distributor);
int SilmBHoldInConference_MWCInfo(void* event, void* distributor);
int SilmAActiveHoldInConference_MWCInfo(void* event, void* distributor);
int SilmBActiveHoldInConference_MWCInfo(void* event, void* distributor);
int SilmAHoldInConference_CstaInfo(void* event, void* distributor);
int SilmBHoldInConference_CstaInfo(void* event, void* distributor);
int SilmAActiveHoldInConference_CstaInfo(void* event, void* distributor);
int SilmBActiveHoldInConference_CstaInfo(void* event, void* distributor);

// ---- transfer in progress ------------------------------------------------
int SilmATransferInProgress_MWCInfo(void* event, void* distributor);
int SilmBTransferInProgress_MWCInfo(void* event, void* distributor);
int SilmAActiveTransferInProgress_MWCInfo(void* event, void* distributor);
int SilmBActiveTransferInProgress_MWCInfo(void* event, void* distributor);

// ---- hand-over -----------------------------------------------------------
int SilmAActiveHandoverInProgress_MergeReq(void* event, void* distributor);
int SilmAHandoverInProgress_MergeReq(void* event, void* distributor);
int SilmBActiveHandoverInProgress_MergeReq(void* event, void* distributor);
int SilmBHandoverInProgress_MergeReq(void* event, void* distributor);
int SilmAActiveHandoverInProgress_MergeResp(void* event, void* distributor);
int SilmAHandoverInProgress_MergeResp(void* event, void* distributor);
int SilmBActiveHandoverInProgress_MergeResp(void* event, void* distributor);
int SilmBHandoverInProgress_MergeResp(void* event, void* distributor);
int SilmAHandoverInProgress_CstaInfo(void* event, void* distributor);
int SilmBHandoverInProgress_CstaInfo(void* event, void* distributor);
int SilmAActiveHandoverInProgress_CstaInfo(void* event, void* distributor);
int SilmBActiveHandoverInProgress_CstaInfo(void* event, void* distributor);
int SilmAActiveHandoverInProgress_MWCInfo(void* event, void* distributor);
int SilmBActiveHandoverInProgress_MWCInfo(void* event, void* distributor);
int SilmBActiveWaitHandoverCompl_MWCInfo(void* event, void* distributor);
int SilmBWaitHandoverCompl_MWCInfo(void* event, void* distributor);
int SilmBActiveHandoverInProgressActiveCtx_MWCInfo(void* event, void* distributor);
int SilmBHandoverInProgressActiveCtx_MWCInfo(void* event, void* distributor);
int SilmBActiveHandoverInProgressActiveCtx_UceAnswer(void* event, void* distributor);
int SilmBHandoverInProgressActiveCtx_UceAnswer(void* event, void* distributor);

// ---- pick-up completion and monitoring in progress -------------------------
int SilmAWaitPickupCompl_CstaInfo(void* event, void* distributor);
int SilmAActiveWaitPickupCompl_CstaInfo(void* event, void* distributor);
int SilmAWaitPickupCompl_CmsInfo(void* event, void* distributor);
int SilmAActiveWaitPickupCompl_CmsInfo(void* event, void* distributor);
int SilmAWaitPickupCompl_MWCInfo(void* event, void* distributor);
int SilmAInProgress_MWCInfo(void* event, void* distributor);
int SilmBInProgress_MWCInfo(void* event, void* distributor);
int SilmAInProgress_CstaInfo(void* event, void* distributor);
int SilmBInProgress_CstaInfo(void* event, void* distributor);
int SilmA_MediaInfoA(void* event, void* distributor);
int SilmA_MediaInfoB(void* event, void* distributor);
int SilmB_MediaInfoA(void* event, void* distributor);
int SilmB_MediaInfoB(void* event, void* distributor);

// A session event for the current context's leg model, with no payload
// (EvSilmAgCallEnd) or with `size` bytes of payload at the start of its
// data area: 0 raised, 3 refused.
int RaiseSilmAgEvent(UceDistributor* distributor, int eventId);
int RaiseSilmAgEvent(UceDistributor* distributor, int eventId, const void* payload, size_t size);
} // namespace silmService
