// The barge-in supervisor's state table and its catch-all row. The states
// 2 (collecting the agent's number) and the failure exit are shared with the
// other supervisor machines; state 4 is this machine's own.
#include "SilmNames.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "silmsupBargeInModel.h"
#include "silmsupBargeInStates.h"
#include "silmsupCommonStates.h"

namespace silmService
{
namespace
{
constexpr int kBargeInDefault = SILM_SUP_DEFAULT_EVENT;
constexpr int kTimer = SILM_BI_SUPERVISOR_TIMER_EVENT;
constexpr int kCstaResponse = 31;  // EvUCECstaResponse
constexpr int kBargeInCstaInfo = 32;      // EvUCECstaInfo

constexpr sStateEvent SilmBIIdleActionTable[] = {
    {kBargeInDefault, SilmBiHandleUnexpected},
};
constexpr sStateEvent SilmBIWaitRoutingRespActionTable[] = {
    {EvUCERoutingResponse, SilmBiWaitRoutingResp_EvRoutingResp},
    {kBargeInCstaInfo, SilmBiWaitRoutingResp_EvCstaInfo},
    {EvUCEReleaseA, SilmBiWaitRoutingResp_EvReleaseA},
    {kBargeInDefault, SilmBiHandleUnexpected},
};
// A set-up acknowledgement here carries no agent number: the supervisor
// alone is checked again.
constexpr sStateEvent SilmBIFailureActionTable[] = {
    {EvUCESetupAck, SilmBiWaitRoutingResp_EvRoutingResp},
    {EvUCEReleaseA, SilmBiTerminate_EvReleaseA},
    {EvUCEMediaSrvrResp, SilmBiTerminate_EvMediaSrvrResp},
    {kBargeInDefault, SilmBiHandleUnexpected},
};
constexpr sStateEvent SilmBIWaitSetupAckActionTable[] = {
    {EvUCESetupAck, SilmBiWaitSetupAck_EvSetupAck},
    {EvUCEReleaseA, SilmBiWaitSetupAck_EvReleaseA},
    {EvUCEReleaseB, SilmBiWaitSetupAck_EvReleaseB},
    {EvUCERoutingResponse, SilmBiWaitSetupAck_EvRoutingResp},
    {kBargeInDefault, SilmBiHandleUnexpected},
};
constexpr sStateEvent SilmBIWaitCtigateRespActionTable[] = {
    {kCstaResponse, SilmBiWaitCtigateResp_EvCstaResp},
    {EvUCEReleaseA, SilmBiWaitCtigateResp_EvReleaseA},
    {kTimer, SilmBiWaitCtigateResp_EvTimeout},
    {kBargeInDefault, SilmBiHandleUnexpected},
};
constexpr sStateEvent SilmBIWaitBeginConfRespActionTable[] = {
    {EvUCESetupAck, SilmBiWaitRoutingResp_EvRoutingResp},
    {EvUCEMWCInfoA, SilmBiWaitBeginConfResp_EvBeginConfResp},
    {EvUCEReleaseA, SilmBiWaitBeginConfResp_EvReleaseA},
    {EvUCERoutingResponse, SilmBiWaitBeginConfResp_EvRoutingResp},
    {EvUCESetupCommon, SilmBiWaitBeginConfResp_EvSetupCommon},
    {kTimer, SilmBiWaitBeginConfResp_EvTimeout},
    {kBargeInDefault, SilmBiHandleUnexpected},
};
constexpr sStateEvent SilmBIWaitBargeInRespActionTable[] = {
    {EvUCEMWCInfoA, SilmBiWaitBargeInResp_EvBargeInResp},
    {EvUCEMWCInfoB, SilmBiWaitBargeInResp_EvBargeInResp},
    {EvUCEReleaseA, SilmBiWaitBargeInResp_EvReleaseA},
    {kTimer, SilmBiWaitBargeinResp_EvTimeout},
    {kBargeInDefault, SilmBiHandleUnexpected},
};
static_assert(actionTableIsValid(SilmBIIdleActionTable, kBargeInDefault));
static_assert(actionTableIsValid(SilmBIWaitRoutingRespActionTable, kBargeInDefault));
static_assert(actionTableIsValid(SilmBIFailureActionTable, kBargeInDefault));
static_assert(actionTableIsValid(SilmBIWaitSetupAckActionTable, kBargeInDefault));
static_assert(actionTableIsValid(SilmBIWaitCtigateRespActionTable, kBargeInDefault));
static_assert(actionTableIsValid(SilmBIWaitBeginConfRespActionTable, kBargeInDefault));
static_assert(actionTableIsValid(SilmBIWaitBargeInRespActionTable, kBargeInDefault));

const sStateEvent SilmBiFsmTable[] = {
    {SILM_BI_IDLE, SilmBIIdleActionTable},
    {SILM_BI_WAIT_COLLECT_AGENT_DN, SilmSupCmnCollectAgentDNTable},
    {SILM_BI_WAIT_ROUTING_RESP, SilmBIWaitRoutingRespActionTable},
    {SILM_BI_FAILURE, SilmBIFailureActionTable},
    {SILM_BI_WAIT_SETUP_ACK, SilmBIWaitSetupAckActionTable},
    {SILM_BI_WAIT_CTIGATE_RESP, SilmBIWaitCtigateRespActionTable},
    {SILM_BI_WAIT_BEGIN_CONF_RESP, SilmBIWaitBeginConfRespActionTable},
    {SILM_BI_WAIT_BARGEIN_RESP, SilmBIWaitBargeInRespActionTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
}  // namespace

const cStateEventMachine silmBargeInFsm(SilmBiFsmTable, "Silm BargeIn FSM", kBargeInDefault, SilmBiHandleUnexpected);

int SilmBiHandleUnexpected(void* event, void*)
{
    const auto* e = static_cast<UceEvent*>(event);
    SilmTraceInfo("Got unexpected event %s in state %s ",
                     e != nullptr ? eventIdToStr(static_cast<eUceEventID>(e->get_event_id())) : "(none)",
                     m_gpSilmBiSvcContext != nullptr ? SilmBIStateIdToString(m_gpSilmBiSvcContext->getCurrentState())
                                                     : "Unknown BargeIn Supervisor state");
    return -1;
}
}  // namespace silmService
