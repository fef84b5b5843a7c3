// What the continuous supervisor's state handlers share: the call's pending
// pair, the supervisor timer, the numbers of the supervisor and of its
// agent, the monitoring message of the event being handled, the media
// information asked of and acknowledged to the supervisor's phone, and the
// CTI side's suspend and resume reports. All work on the loaded continuous
// supervisor context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "SilmMessages.h"
#include "silmsupPending.h"

class UceDistributor;
class UceEvent;

namespace silmService
{
cSilmPendingPair SilmCoPendingPair();
// Keeps the pair of the next answer; false (traced) when it cannot.
bool SilmCoSetPending(tSilmPendingHandler success, tSilmPendingHandler failure);
// Starts the supervisor timer (event 100) for `ms`, a running one stopped
// first so that no earlier request's expiry reaches a later state.
bool SilmCoStartSupervisorTimer(int32_t ms);
// Stops the supervisor timer (a warning when it was not running).
void SilmCoStopSupervisorTimer();
std::string SilmCoSupervisorDn();
// The supervisor's service data hold its call while monitoring is inactive.
bool SilmCoHoldCallWhenInactive();
// The event is kept in the call's buffer and consumed.
void SilmCoBufferEvent();
std::string SilmCoAgentKey();

// The monitoring message of the event (events 25, 26); throws
// SilmException when the event carries none or its sender is refused.
const sUceMWCInfo* SilmCoMwciOf(const UceEvent* event, size_t& size);
inline int32_t SilmCoMwciType(const sUceMWCInfo* data)
{
    return static_cast<int32_t>(data->m_multiWayCallInfoType);
}
// The message when it is of `expected` kind; another kind is traced with
// `otherKind` (a format taking the kind) and buffered: null. Throws as
// SilmCoMwciOf.
const sUceMWCInfo* SilmCoExpectMwci(const UceEvent* event, size_t& size, int32_t expected, const char* otherKind);

// A media-information request (kind 6) to the supervisor's side (final:
// the request data's final flag set, as the inactivity refresh sends it).
void SilmCoRaiseMediaInfoRequest(UceDistributor* distributor, bool final = false);
// Acknowledges the supervisor's media information (event 12 for model 1)
// with `purpose`, secure when the supervisor's connection is secure (its
// own media, or the agent's call where its setting lets that call decide).
void SilmCoAckMediaInfo(UceDistributor* distributor, int32_t purpose);
// The same, secure as given.
void SilmCoAckMediaInfo(UceDistributor* distributor, int32_t purpose, bool secure);
// Purpose and action of the media information being handled (event 11 or 12).
bool SilmCoMediaInfoOf(const UceEvent* event, int32_t& purpose, int32_t& action);

// The CSTA information kind of the event (32) and its silent-monitoring
// kind; both 0 for another event.
void SilmSupCstaInfoKinds(const void* event, int32_t& infoType, int32_t& silmType);

// Reports to the CTI side's A leg (the resume is SilmCoSendCstaInfoResume).
void SilmCoSendCstaSuspend(UceDistributor* distributor, int32_t cause);

// Starts the inactivity timer (event 101) with the configured period; its
// id kept in either case.
void SilmCoStartInactivityTimer();

// Copies the media server's SDP of the supervisor's port into the call's
// leg 1, keeps whether it is secure and updates the security display.
void SilmCoTakeMediaServerSdp();

// Media-server requests of the continuous supervisor (raised at once).
void SilmCoPlayIntercept(UceDistributor* distributor, int32_t intercept, bool responseRequired,
                         int32_t responseType = 0, int32_t connMode = 0);
void SilmCoPlayInterceptToPort(UceDistributor* distributor, int32_t intercept);
void SilmCoModifyPort(UceDistributor* distributor, int32_t connMode);

constexpr int32_t SILM_CO_INACTIVITY_EVENT = 101;
constexpr int32_t SILM_CO_HEALTH_CHECK_EVENT = 102;
constexpr int32_t SILM_ANN_MONITORING_START = 591;
constexpr int32_t SILM_ANN_MONITORING_STOP = 592;
constexpr int32_t SILM_ANN_MAX_SUPERVISORS = 595;
constexpr int32_t SILM_ANN_SUPERVISOR_REFUSED = 201;
constexpr int32_t SILM_ANN_AGENT_REFUSED = 601;
// The CTI side's monitoring types and causes.
constexpr int32_t SILM_CSTA_MONITORING_CONTINUOUS = 2;
constexpr int32_t SILM_CSTA_CAUSE_END_CONFERENCE = 3;
constexpr int32_t SILM_CSTA_CAUSE_SILM_SUSPEND = 12;
constexpr int32_t SILM_CSTA_CAUSE_SUPERVISOR_ACTION = 13;
constexpr int32_t SILM_CSTA_CAUSE_IN_MONITOR = 14;
// Connection modes of the supervisor's port.
constexpr int32_t SILM_PORT_INACTIVE = 0;
constexpr int32_t SILM_PORT_SEND_ONLY = 2;
}  // namespace silmService
