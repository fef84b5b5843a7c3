// The monitoring services' toolbox on the current call: platform timers for
// a model, starting another service, ordering a subscriber's sessions,
// filling the agent record, a notification to the call's agent service, the
// one-number-service calls request to the CTI server, the call record's
// feature mark and the release raised for a model.
#pragma once

#include <cstdint>
#include <string>

#include "SilmDefs.h"
#include "SilmException.h"
#include "SilmPcData.h"

class UceDistributor;

namespace silmService
{
// The expiry raises `event` for `model` in the current call.
bool SilmStartTimer(uceModelID_t model, int32_t event, VytTmTimerId& id, int32_t durationMs);
// Only a running timer is stopped.
bool SilmStopTimer(const VytTmTimerId& id);
bool SilmIsTimerRunning(const VytTmTimerId& id);
// The message timer of the current supervisor model: event 100 for 225 and
// 222, 99 for 226 and 244; false for any other model.
bool SilmStartSupervisorTimer(int32_t durationMs);
bool SilmStartUceService(UceDistributor* distributor, uceModelID_t service);

void SilmInitSessionInfo(sSilmSessionInfo& sessions);
// The connected sessions first, each group in its previous order; the count.
int SilmSortActiveSessions(sSilmSessionInfo& sessions);
void SilmInitAgentInfo(sCSilmAgentInfo& agent);
void SilmInitAgentInfo(sCSilmAgentInfo& agent, int32_t endpointId, int32_t contactId, const sCommonContextId& context,
                       const char* alias, uceModelID_t model, const sCommonContextId& reportedCallId, bool secure);

// A notification of `type` with the connection id to model 69 in this call.
eSilmRc SilmSendStartAgentNotification(int32_t type, const sConnectionId& connection);

// The one-number-service calls of `number` asked of the CTI server
// (platform message 0x10014C3, 132 bytes, to "ctigate_G1"): 1 sent, 2 not.
constexpr uint32_t SILM_CTIGATE_ONS_CALLS_MSG = 0x10014C3;
constexpr int SILM_CTIGATE_ONS_CALLS_SIZE = 132;
int SilmSendGetONScallsToCTIGATE(const std::string& number);
// The request as it is sent (tests read it).
void SilmBuildGetONScallsRequest(const std::string& number, uint8_t (&out)[SILM_CTIGATE_ONS_CALLS_SIZE]);

void SilmSetSilentMonitorFeatureIndicationInCDR();

// Replaces a buffered RELEASE by the silent-monitoring release (reason 18,
// cause 1, location 2), likewise the RELEASE being handled, and raises
// `event` for `model`; 1.
int SilmRaiseReleaseEvent(UceDistributor* distributor, uceModelID_t model, int32_t event);

// ---- answer, media information, SDP and display (SilmEventHelpers.cpp) ----
// Raises the answer to the incoming half call: a buffered ANSWER is used,
// else one is built (dummy and renegotiate marks as asked) and buffered;
// a dummy answer also marks the call (status indication 0x8000 of set 3)
// so that the calling side is answered with its own offer made a dummy;
// the call counts as answered and its associator active. 1.
int SilmRaiseAnswer(UceDistributor* distributor, bool dummyAnswer, bool renegotiateSdp);
// Raises a media information (cause value always present; secure marks a
// secure-RTP call; dummySdp marks the side's dummy SDP in the call). 1.
int SilmRaiseMediaInfoEvent(int32_t eventId, uceModelID_t owner, UceDistributor* distributor, int32_t purpose,
                            int32_t action, bool secure, bool ackNeeded, int32_t eventType, int32_t value,
                            int32_t cause, bool dummySdp);
// The media-server conference's offer for the side becomes the side's SDP
// of the call context (kept in the common services data too).
bool SilmReplaceSDPinUCEctxFromMSctx(int side);
int SilmCopyMsSdpToRWContext(int side);
// The SDP of the media information being processed becomes the side's SDP.
bool SilmSaveSdpFromMediaInfoToUceContext(int side);
// The connection mode of the side's gateway SDP in the call context. 1.
int SilmChangeConnModeToRWContext(int mode, int side);
// The other side's display sent to the side as a display update.
bool SilmSendDisplayUpdate(int side, UceDistributor* distributor);
// A service's release request of its call: a RELEASE with the cause and the
// release reason (both marked present) buffered in the call context and
// raised for the associator, which releases the call and ends its services.
constexpr int32_t SILM_SERVICE_RELEASE_CAUSE = 31;
constexpr int32_t SILM_SERVICE_RELEASE_REASON = 18;
void SilmRequestServiceRelease(UceDistributor* distributor, int32_t cause, int32_t reason);
// A service that cannot go on with the call (its event queue is full, a
// failure forced its end) releases the call: traced, the silent-monitoring
// release request above with its cause and reason.
void SilmReleaseCallOnFault(UceDistributor* distributor, const char* why);
// What a model's entry point does with a failure it caught: logs it and,
// when the failure forces the end, releases the call.
void SilmHandleModelException(const SilmException& failure, UceDistributor* distributor);
}  // namespace silmService
