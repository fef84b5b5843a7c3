// Questions the monitoring services ask of the call they run in and of the
// subscribers involved. Each reads the current call, the subscribers'
// service data or the current service context and answers; nothing is
// changed but the trace. An answer whose data cannot be read is false.
#pragma once

#include <cstddef>

#include "SilmDefs.h"

class UceDistributor;
struct cUceRelease;

namespace silmService
{
class cSilmSuspendEv;

// ---- subscriber service data (numbers as text) ----
bool SilmIsAgentSvcAssignedToDn(const char* number);
bool SilmIsSupervisorSvcAssignedToDn(const char* number);
bool SilmAgentAllowsMonitor(const char* number);
bool SilmAgentAllowsBargeIn(const char* number);
bool SilmAgentAllowsWhisper(const char* number);
bool SilmSupervisorAllowedToMonitor(const char* number);
bool SilmSupervisorAllowedToBargeIn(const char* number);
bool SilmSupervisorAllowedToWhisper(const char* number);
bool SilmSupervisorHoldCallWhenInactive(const char* number);
bool SilmIsSubscriberTagged(const cMsgSubDn& number);
bool SilmIsSideTagged(int side);
bool SilmIsASideTagged();
bool SilmIsBSideTagged();
bool SilmIsCurrentContextTagged();

// ---- services running on the call ----
bool SilmIsAgentSvcRunningForSide(UceDistributor* distributor, int side);
bool SilmIsAgentSvcRunningInContext(UceDistributor* distributor);

// ---- call state ----
bool SilmIsCallStateStable();
bool SilmIsCallOnHold();
bool SilmIsHandoverCall();
bool SilmIsCallTransferOrRecall();
bool SilmIsCallForwardRelease(const cUceRelease* release);
bool SilmIsMlhgReroute(const cUceRelease* release);
// A release from another context than this side's own leg is not this side's.
bool SilmIsValidReleaseMsg(const cUceRelease* release, int side);

// ---- merged call contexts ----
// The alias is exactly one of the engine aliases of this node or its
// partner ("uce12" is none, although it begins like "uce1").
bool SilmIsEngineAlias(const char* alias, size_t size = 16);
// A side is merged when its leg's alias is an engine's: the leg belongs to
// another call-engine process, not to a signalling manager.
bool SilmIsAliasMerged(const char* alias);
bool SilmIsSideMerged(int side);
bool SilmIsCurrentContextMerged();
bool SilmIsIntermediateCallContext();

// ---- the supervisor's agent (false without a current supervisor context) ----
bool SilmSupervisorIsThisMyAgent(const sCommonContextId& context, int32_t contactId, int32_t endpointId);
bool SilmSupervisorIsThisMyAgent(const sCommonContextId& context, int32_t contactId, int32_t endpointId,
                                 bool alsoAssociated, const sCommonContextId& associated);
bool SilmSupervisorIsThisStrictlyMyAgent(const sCommonContextId& context, int32_t contactId, int32_t endpointId);
bool SilmSupervisorIsSameAgentContact(int32_t contactId, int32_t endpointId);
bool SilmSupervisorIsValidSuspend(const cSilmSuspendEv* suspend);

// A request to add a party to a large conference is in progress on the side
// (the services library's record of the call).
bool SilmIsSccAddReqInProgress(int side);

// ---- security (SilmMediaQueries.cpp) ----
// The buffered SETUP, or the media information being processed, is marked
// as a secure-RTP call.
bool SilmIsSecureRtpCallinUceSetup();
bool SilmIsSecureRtpCallinMediaInfo();
// The side's SDP is secure: the media server's offer to the leg, or the
// call context's gateway information of the leg.
bool SilmIsSecureSdp(int side, bool fromMediaServer);
// A supervisor that affects security and knows its agent's contact follows
// the agent's call; otherwise its own signalling and SDP must be secure.
bool SilmIsSupervisorSecureConnection();

// ---- media-server circuits of the call ----
bool SilmIsAnnCircuitActive();
bool SilmIsConfCircuitActive();
bool SilmIsSurveillanceCircuitActive();

// ---- digits, limits, renegotiation ----
// The digits translate with the call's last origin.
bool SilmIsCollectedDigitsValid(const char* digits);
// True unless the A side's business group allows more supervisors than `count`.
bool SilmMaxSupervisorsReached(int32_t count);
bool SilmIsMediaRenegotiationHappening();
bool SilmIsFeatureActivationInProgress();

// ---- validity ----
bool SilmIsValidConnectionId(const sConnectionId& id);
// The call context exists in the platform's context store.
bool SilmIsContextValid(const sCommonContextId& context);
// The address is set and its context lives.
bool SilmIsDestinationValid(const sSilmSendRecvInfo& dest);
// The running service's bit is in the set of services that processed an information.
bool SilmIsEventAlreadyProcessed(uint64_t processed);
}  // namespace silmService
