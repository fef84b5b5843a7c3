// The barge-in supervisor's state handlers (the table is the model's,
// silmsupBargeInModel.h). Each takes the current event and the call's
// distributor and returns the next state: -1 keeps it, 0 ends the service.
// They work on the barge-in supervisor context the model has loaded.
//
// The road: the routing response's checks (1), the probing set-up whose
// acknowledgement lists the agent's calls (5) or the CTI server's list for
// a one-number agent (7), the begin-conference request to each call in
// turn, connected calls first (6), the conference controller's answer (8).
// Failures end in SilmBiBargeInError: announcement 601 when the checks say
// the request is not permitted, 594 for every other failure, then the
// supervisor's call is released (state 4).
#pragma once

#include <cstdint>

#include "SilmException.h"
#include "SilmSupervisorContext.h"
#include "SilmSvcContext.h"

namespace silmService
{
// The loaded barge-in supervisor context; throws when none is loaded.
inline SilmBISupervisorContext& SilmBiCurrentContext()
{
    if (m_gpSilmBiSvcContext == nullptr) throw SilmException("No barge-in supervisor context is loaded");
    return *m_gpSilmBiSvcContext;
}

// Timers of the road.
constexpr int32_t SILM_BI_BEGIN_CONF_TIMER_MS = 1000;  // begin-conference answer, CTI server's list
constexpr int32_t SILM_BI_BARGE_IN_TIMER_MS = 13000;   // the conference controller's answer
// Announcements.
constexpr int32_t SILM_BI_ANN_NOT_PERMITTED = 601;
constexpr int32_t SILM_BI_ANN_GENERAL_FAILURE = 594;
// The one-number service of an agent whose calls the CTI server lists.
constexpr int32_t SILM_BI_ONE_NUMBER_SERVICE = 162;
// The monitoring type the CTI side hears of (its "BARGE IN").
constexpr int32_t SILM_BI_CSTA_MONITORING_BARGE_IN = 3;

// The intercept SilmBiBargeInError plays: 1 gives 601, any other 594.
enum eSilmBargeInErrorIntercept : int32_t
{
    SILM_BI_INTERCEPT_GENERAL = 0,
    SILM_BI_INTERCEPT_NOT_PERMITTED = 1,
};

// State 1 (its routing-response handler also takes the set-up
// acknowledgement in states 4 and 6: no number, the supervisor alone checked).
int SilmBiWaitRoutingResp_EvRoutingResp(void* event, void* distributor);
int SilmBiWaitRoutingResp_EvCstaInfo(void* event, void* distributor);
int SilmBiWaitRoutingResp_EvReleaseA(void* event, void* distributor);
// State 5.
int SilmBiWaitSetupAck_EvSetupAck(void* event, void* distributor);
int SilmBiWaitSetupAck_EvReleaseA(void* event, void* distributor);
int SilmBiWaitSetupAck_EvReleaseB(void* event, void* distributor);
int SilmBiWaitSetupAck_EvRoutingResp(void* event, void* distributor);
// State 7.
int SilmBiWaitCtigateResp_EvCstaResp(void* event, void* distributor);
int SilmBiWaitCtigateResp_EvReleaseA(void* event, void* distributor);
int SilmBiWaitCtigateResp_EvTimeout(void* event, void* distributor);
// State 6.
int SilmBiWaitBeginConfResp_EvBeginConfResp(void* event, void* distributor);
int SilmBiWaitBeginConfResp_EvReleaseA(void* event, void* distributor);
int SilmBiWaitBeginConfResp_EvRoutingResp(void* event, void* distributor);
int SilmBiWaitBeginConfResp_EvSetupCommon(void* event, void* distributor);
int SilmBiWaitBeginConfResp_EvTimeout(void* event, void* distributor);
// State 8.
int SilmBiWaitBargeInResp_EvBargeInResp(void* event, void* distributor);
int SilmBiWaitBargeInResp_EvReleaseA(void* event, void* distributor);
int SilmBiWaitBargeinResp_EvTimeout(void* event, void* distributor);
// State 4: the end of the announcement releases the call.
int SilmBiTerminate_EvReleaseA(void* event, void* distributor);
int SilmBiTerminate_EvMediaSrvrResp(void* event, void* distributor);

// The single failure exit: the CTI side told, the intercept played, 4.
int SilmBiBargeInError(void* event, void* distributor, int32_t intercept);

// What the states share (silmsupBargeInSetup.cpp): the supervisor timer
// (a running one stopped first) and the begin-conference request to the
// session at `index` of the stored list; true when it was sent.
bool SilmBiStartSupervisorTimer(int32_t ms);
void SilmBiStopSupervisorTimer();
bool SilmBiSendBeginConfToSession(int index);
}  // namespace silmService
