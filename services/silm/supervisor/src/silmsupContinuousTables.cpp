// The continuous supervisor's state tables and default handlers. States
// whose handlers are not built yet hold their default row only: an event
// there is buffered while the state is unstable, or traced and dropped.
#include "silmsupContinuousModel.h"

#include "SilmException.h"
#include "SilmNames.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "silmsupCommonStates.h"
#include "silmsupContinuousRelease.h"

namespace silmService
{
namespace
{
constexpr int kDefault = SILM_SUP_DEFAULT_EVENT;

const char* eventName(void* event)
{
    const auto* e = static_cast<UceEvent*>(event);
    return e != nullptr ? eventIdToStr(static_cast<eUceEventID>(e->get_event_id())) : "(none)";
}

const char* stateName()
{
    return m_gpSilmCoSvcContext != nullptr ? SilmCOStateIdToString(m_gpSilmCoSvcContext->getCurrentState())
                                           : "Unknown Continuous Supervisor state";
}

constexpr sStateEvent SilmCOIdleActionTable[] = {{kDefault, SilmCoIgnoreEvent}};
constexpr sStateEvent SilmCoUnexpectedOnlyTable[] = {{kDefault, SilmCoHandleUnexpected}};
constexpr sStateEvent SilmCoInWhisperTable[] = {{kDefault, SilmCoIgnoreEvent}};
constexpr int kStoreAnswer = 23;     // EvUCEInfoResponse
constexpr int kStoreTimeout = 99;    // the pending store transaction's time-out
constexpr int kSupervisorTimer = 100;
constexpr sStateEvent SilmCOWaitSSALRespTable[] = {
    {kStoreAnswer, SilmCoWaitSSALResp_EvSSALResp},
    {kStoreTimeout, SilmCoWaitSSALResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitMSRespTable[] = {
    {EvUCEMediaSrvrResp, SilmCoWaitMSResp_EvMSResp},
    {kSupervisorTimer, SilmCoWaitMSResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
// State 19's release acknowledgement of side B starts the session's next
// step (the set-up towards the agent), whose routines are not built yet: it
// takes the default row.
constexpr sStateEvent SilmCOWaitReleaseAckTable[] = {
    {EvUCEReleaseB, SilmCoWaitReleaseAck_EvReleaseB},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitReleaseTable[] = {
    {EvUCEReleaseA, SilmCoWaitRelease_EvReleaseA},
    {EvUCEReleaseB, SilmCoWaitRelease_EvReleaseB},
    {kDefault, SilmCoHandleUnexpected},
};
static_assert(actionTableIsValid(SilmCOWaitReleaseAckTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitReleaseTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitSSALRespTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitMSRespTable, kDefault));
static_assert(actionTableIsValid(SilmCOIdleActionTable, kDefault));
static_assert(actionTableIsValid(SilmCoUnexpectedOnlyTable, kDefault));
static_assert(actionTableIsValid(SilmCoInWhisperTable, kDefault));

// In the order 0, 1, 5 to 20, 2, 4, 21, 22, 24, 23.
const sStateEvent SilmCoFsmTable[] = {
    {SILM_CO_IDLE, SilmCOIdleActionTable},
    {SILM_CO_WAIT_ROUTING_RESP, SilmCoUnexpectedOnlyTable},
    {SILM_CO_WAIT_SETUP_ACK, SilmCoUnexpectedOnlyTable},
    {SILM_CO_WAIT_CTIGATE_RESP, SilmCoUnexpectedOnlyTable},
    {SILM_CO_WAIT_SSAL_RESP, SilmCOWaitSSALRespTable},
    {SILM_CO_WAIT_MS_RESP, SilmCOWaitMSRespTable},
    {SILM_CO_WAIT_BEGIN_CONF_RESP, SilmCoUnexpectedOnlyTable},
    {SILM_CO_WAIT_CIRCUIT_INFO_RESP, SilmCoUnexpectedOnlyTable},
    {SILM_CO_WAIT_RESUME_REQ, SilmCoUnexpectedOnlyTable},
    {SILM_CO_SUSPENDED, SilmCoUnexpectedOnlyTable},
    {SILM_CO_IN_MONITOR, SilmCoUnexpectedOnlyTable},
    {SILM_CO_HOLDING, SilmCoUnexpectedOnlyTable},
    {SILM_CO_BARGE_IN, SilmCoUnexpectedOnlyTable},
    {SILM_CO_WAIT_BARGEIN_RESP, SilmCoUnexpectedOnlyTable},
    {SILM_CO_PLAY_MS_INTERCEPT, SilmCoUnexpectedOnlyTable},
    {SILM_CO_WAIT_MEDIA_INFO, SilmCoUnexpectedOnlyTable},
    {SILM_CO_WAIT_RELEASE_ACK, SilmCOWaitReleaseAckTable},
    {SILM_CO_WAIT_RELEASE, SilmCOWaitReleaseTable},
    {SILM_CO_WAIT_COLLECT_AGENT_DN, SilmSupCmnCollectAgentDNTable},
    {SILM_CO_FAILURE, SilmSupCmnFailureTable},
    {SILM_CO_WAIT_WHISPER_RESP, SilmCoUnexpectedOnlyTable},
    {SILM_CO_IN_WHISPER, SilmCoInWhisperTable},
    {SILM_CO_RESTART_WAIT_BEGIN_CONF_RESP, SilmCoUnexpectedOnlyTable},
    {SILM_CO_RESTART_WAIT_CIRCUIT_INFO, SilmCoUnexpectedOnlyTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};

constexpr sStateEvent SilmCoFailoverUnexpectedTable[] = {{kDefault, SilmCoFailover_EvUnexpected}};
static_assert(actionTableIsValid(SilmCoFailoverUnexpectedTable, kDefault));
// Transient, active, suspended and barge-in sessions, waiting for the store
// and for the media server.
const sStateEvent SilmCoFailoverFsmTable[] = {
    {SILM_CO_FAILURE, SilmCoFailoverUnexpectedTable},
    {SILM_CO_IN_MONITOR, SilmCoFailoverUnexpectedTable},
    {SILM_CO_SUSPENDED, SilmCoFailoverUnexpectedTable},
    {SILM_CO_BARGE_IN, SilmCoFailoverUnexpectedTable},
    {SILM_CO_WAIT_SSAL_RESP, SilmCoFailoverUnexpectedTable},
    {SILM_CO_WAIT_MS_RESP, SilmCoFailoverUnexpectedTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
}  // namespace

const cStateEventMachine silmContinuousFsm(SilmCoFsmTable, "Silm Continuous FSM", kDefault, SilmCoHandleUnexpected);
const cStateEventMachine silmContinuousFailoverFsm(SilmCoFailoverFsmTable, "Cont. Silm Failover FSM", kDefault,
                                                   SilmCoFailover_EvUnexpected);

bool SilmCoIsStableState(int state)
{
    switch (state) {
    case SILM_CO_SUSPENDED:
    case SILM_CO_IN_MONITOR:
    case SILM_CO_HOLDING:
    case SILM_CO_BARGE_IN:
    case SILM_CO_PLAY_MS_INTERCEPT:
    case SILM_CO_WAIT_RELEASE: return true;
    default: return false;
    }
}

bool SilmCoIsUnstableState()
{
    if (m_gpSilmCoSvcContext == nullptr) throw SilmException("SilmCoIsUnstableState: no continuous context");
    return !SilmCoIsStableState(m_gpSilmCoSvcContext->getCurrentState());
}

int SilmCoHandleUnexpected(void* event, void*)
{
    SilmTraceWarning("Got unexpected event %s in state %s ", eventName(event), stateName());
    try {
        if (SilmCoIsUnstableState()) {
            m_gpSilmCoSvcContext->bufferEvent = true;
            m_gpSilmCoSvcContext->consumeMessage = true;
            SilmTraceInfo("Event buffered and consumed");
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmCoIgnoreEvent(void* event, void*)
{
    SilmTraceInfo("Ignoring event %s in state %s ", eventName(event), stateName());
    return -1;
}

int SilmCoFailover_EvUnexpected(void* event, void*)
{
    SilmTraceWarning("Failover: unexpected event %s", eventName(event));
    return -1;
}
}  // namespace silmService
