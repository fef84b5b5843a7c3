// The monitoring session's tables (silmagEvFsm.h): one action table per
// session state, rows as local event number -> handler in table order, the
// default row (24) last.
#include "silmagEvFsm.h"

#include <iterator>

#include "silmagEvFsmHandlers.h"
#include "silmagSessionEvents.h"

namespace silmService
{
namespace
{
constexpr int kSessionDefault = SilmAgLocalEvent(EvSilmAgUnexpected);
constexpr int kStartTag = SilmAgLocalEvent(EvSilmAgStartTag);
constexpr int kCircuitUpdate = SilmAgLocalEvent(EvSilmAgCircuitUpdate);
constexpr int kCheckMonitors = SilmAgLocalEvent(EvSilmAgCheckMonitors);
constexpr int kStartMonitor = SilmAgLocalEvent(EvSilmAgStartMonitor);
constexpr int kStopMonitor = SilmAgLocalEvent(EvSilmAgStopMonitor);
constexpr int kSessionSuspend = SilmAgLocalEvent(EvSilmAgSuspend);
constexpr int kSessionResume = SilmAgLocalEvent(EvSilmAgResume);
constexpr int kCallEnd = SilmAgLocalEvent(EvSilmAgCallEnd);
constexpr int kRestartWithCircuit = SilmAgLocalEvent(EvSilmAgRestartWithCircuit);
constexpr int kRestartWithExtCircuit = SilmAgLocalEvent(EvSilmAgRestartWithExtCircuit);
constexpr int kSvcTerminateResp = SilmAgLocalEvent(EvSilmAgSvcTerminateResp);
constexpr int kCShellResponse = SilmAgLocalEvent(EvSilmAgCShellResponse);
constexpr int kSsalResponse = SilmAgLocalEvent(EvSilmAgSsalResponse);
constexpr int kSsalTimeout = SilmAgLocalEvent(EvSilmAgSsalTimeout);
constexpr int kBridgeResponse = SilmAgLocalEvent(EvSilmAgCBridgeResponse);
constexpr int kInfoResp = SilmAgLocalEvent(EvSilmAgInfoResp);
constexpr int kCShellError = SilmAgLocalEvent(EvSilmAgCShellError);
constexpr int kMsgTimeout = SilmAgLocalEvent(EvSilmAgMsgTimeout);
constexpr int kSessionInitialTone = SilmAgLocalEvent(EvSilmAgInitialToneTimeout);
constexpr int kSessionPeriodicTone = SilmAgLocalEvent(EvSilmAgPeriodicToneTimeout);

constexpr sStateEvent SilmAgEvIdleActionTable[] = {
    {kSessionDefault, SilmAgEvIgnoreEvent},
};
constexpr sStateEvent SilmAgEvWaitForRequestActionTable[] = {
    {kStartTag, SilmAgWaitForRequest_EvStartTag},
    {kCheckMonitors, SilmAgWaitForRequestEv_EvCheckMonitors},
    {kStartMonitor, SilmAgWaitForRequestEv_StartMonitor},
    {kCallEnd, SilmAgWaitForRequestEv_CallEnd},
    {kSessionSuspend, SilmAgEvIgnoreEvent},
    {kSessionResume, SilmAgEvIgnoreEvent},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmStartTagWaitMediaDoneActionTable[] = {
    {kCShellResponse, SilmAgTagWaitStartIntcMedia_EvCShellResp},
    {kCallEnd, SilmAgTagWaitStartMediaDone_EvCallEnd},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmCheckMonWaitMediaDoneActionTable[] = {
    {kCShellResponse, SilmAgCheckMonWaitStartIntcMedia_EvCShellResp},
    {kCallEnd, SilmAgCheckMonWaitStartMediaDone_EvCallEnd},
    {kMsgTimeout, SilmNoTagWaitCircuitInfoResp_EvMsgTimeout},
    {kInfoResp, SilmAgCheckMonWaitStartIntcMedia_EvInfoResp},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmStartMonWaitMediaDoneActionTable[] = {
    {kCShellResponse, SilmAgStartMonWaitStartIntcMedia_EvCShellResp},
    {kCallEnd, SilmAgStartMonWaitStartMediaDone_EvCallEnd},
    {kMsgTimeout, SilmNoTagWaitCircuitInfoResp_EvMsgTimeout},
    {kInfoResp, SilmAgStartMonWaitStartMediaDone_EvInfoResp},
    {kCShellError, SilmAgStartMonWaitStartMediaDone_EvCShellRespError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagActiveActionTable[] = {
    {kCallEnd, SilmAgTagActive_EvCallEnd},
    {kStartMonitor, SilmAgTagActive_EvStartMonitor},
    {kCheckMonitors, SilmAgTagActive_EvCheckMonitors},
    {kSessionSuspend, SilmAgTagActive_EvSuspend},
    {kCShellError, SilmTagActive_EvShellError},
    {kRestartWithCircuit, SilmAgTagActive_EvRestartWithCircuit},
    {kRestartWithExtCircuit, SilmAgTagSuspended_EvRestartWithExtCircuit},
    {kSessionInitialTone, SilmAg_InitialToneTimeout},
    {kSessionPeriodicTone, SilmAg_PeriodicToneTimeout},
    {kCircuitUpdate, SilmAgTagActive_EvCircuitUpdate},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagSuspendedActionTable[] = {
    {kCallEnd, SilmAgTagActive_EvCallEnd},
    {kSessionResume, SilmAgTagSuspended_EvResume},
    {kSessionSuspend, SilmAgTagSuspended_EvSuspend},
    {kStartMonitor, SilmAgTagSuspended_EvStartMonitor},
    {kRestartWithExtCircuit, SilmAgTagSuspended_EvRestartWithExtCircuit},
    {kRestartWithCircuit, SilmAgTagSuspended_EvRestartWithCircuit},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagWaitCircuitInfoRespActionTable[] = {
    {kInfoResp, SilmTagWaitCircuitInfoResp_EvInfoResp},
    {kCallEnd, SilmWaitCircuitInfoResp_EvCallEnd},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kMsgTimeout, SilmTagWaitCircuitInfoResp_EvMsgTimeout},
    {kRestartWithCircuit, SilmTagWaitCircuitInfoResp_EvRestartWithCircuit},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagInMonWaitModifyBridgeActiveRespActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kBridgeResponse, SilmAgTagInMonWaitModifyActiveBridgeResp_EvBridgeResp},
    {kSessionSuspend, SilmAgTagInMonWaitModifyActiveBridgeResp_EvSuspend},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagInMonWaitModifyBridgeInactiveRespActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kBridgeResponse, SilmAgTagInMonWaitModifyInactiveBridgeResp_EvBridgeResp},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagInMonWaitConfBridgeDeleteResponseActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kBridgeResponse, SilmAgTagInMonWaitConfBridgeDelete_EvBridgeResp},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagMonitoringActiveActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kStartMonitor, SilmAgTagInMonitor_EvStartMonitor},
    {kSessionSuspend, SilmAgTagInMonitor_EvSuspend},
    {kStopMonitor, SilmAgTagInMonitor_EvStopMonitor},
    {kRestartWithExtCircuit, SilmAgTagInMonitorSuspended_EvRestartWithExtCircuit},
    {kRestartWithCircuit, SilmAgTagInMonitor_EvRestartWithCircuit},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kSessionInitialTone, SilmAg_InitialToneTimeout},
    {kSessionPeriodicTone, SilmAg_PeriodicToneTimeout},
    {kCircuitUpdate, SilmAgTagInMonitor_EvCircuitUpdate},
    {kCheckMonitors, SilmAgTagInMonitor_EvCheckMonitors},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagMonitoringSuspendedActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kSessionResume, SilmAgTagInMonitorSuspended_EvResume},
    {kStopMonitor, SilmAgTagInMonitorSuspended_EvStopMonitor},
    {kSessionSuspend, SilmAgTagInMonitorSuspended_EvSuspend},
    {kRestartWithExtCircuit, SilmAgTagInMonitorSuspended_EvRestartWithExtCircuit},
    {kRestartWithCircuit, SilmAgTagInMonitorSuspended_EvRestartWithCircuit},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagWaitConfBridgeCreateResponseActionTable[] = {
    {kBridgeResponse, SilmTagWaitConfBridgeCreateResp_EvBridgeResp},
    {kCallEnd, SilmWaitConfBridgeCreateResp_EvCallEnd},
    {kRestartWithCircuit, SilmTagWaitConfBridgeCreateResp_EvRestartWithCircuit},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagWaitSsalCreateResponseActionTable[] = {
    {kSsalResponse, SilmAgTagWaitSsalCreate_EvSsalResponse},
    {kCallEnd, SilmAgTagWaitSsalCreate_EvCallEnd},
    {kSsalTimeout, SilmAgTagWaitSsalCreate_EvSsalTimeout},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmWaitHandoverResponseActionTable[] = {
    {SilmAgLocalEvent(EvSilmAgHandoverResp), SilmWaitHandoverResponse_EvHandoverResp},
    {kCallEnd, SilmWaitHandoverResponse_EvCallEnd},
    {kMsgTimeout, SilmWaitHandoverResponse_EvMsgTimeout},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmNoTagWaitConfBridgeCreateResponseActionTable[] = {
    {kBridgeResponse, SilmNoTagWaitConfBridgeCreateResp_EvBridgeResp},
    {kCallEnd, SilmNoTagWaitConfBridgeCreateResp_EvCallEnd},
    {kRestartWithCircuit, SilmNoTagWaitConfBridgeCreateResp_EvRestartWithCircuit},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmMonitoringActiveActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kStartMonitor, SilmAgInMonitor_EvStartMonitor},
    {kSessionSuspend, SilmAgInMonitor_EvSuspend},
    {kStopMonitor, SilmAgInMonitor_EvStopMonitor},
    {kRestartWithExtCircuit, SilmAgInMonitor_EvRestartWithExtCircuit},
    {kRestartWithCircuit, SilmAgInMonitor_EvRestartWithCircuit},
    {kSessionInitialTone, SilmAg_InitialToneTimeout},
    {kSessionPeriodicTone, SilmAg_PeriodicToneTimeout},
    {kCircuitUpdate, SilmAgInMonitor_EvCircuitUpdate},
    {kCShellError, SilmAgNoTagInMonitor_EvShellError},
    {kCheckMonitors, SilmAgInMonitor_EvCheckMonitors},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmMonitoringSuspendedActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kSessionResume, SilmAgNotagInMonitorSuspended_EvResume},
    {kStopMonitor, SilmAgNoTagInMonitorSuspended_EvStopMonitor},
    {kSessionSuspend, SilmAgNoTagInMonitorSuspended_EvSuspend},
    {kRestartWithExtCircuit, SilmAgInMonitor_EvRestartWithExtCircuit},
    {kRestartWithCircuit, SilmAgInMonitorSuspended_EvRestartWithCircuit},
    {kCShellError, SilmAgNoTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmInMonWaitModifyBridgeInactiveRespActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kBridgeResponse, SilmAgNoTagInMonWaitModifyInactiveBridgeResp_EvBridgeResp},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmNoTagInMonWaitModifyBridgeActiveRespActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kBridgeResponse, SilmAgNoTagInMonWaitModifyActiveBridgeResp_EvBridgeResp},
    {kSessionSuspend, SilmAgNoTagInMonWaitModifyActiveBridgeResp_EvSuspend},
    {kSessionInitialTone, SilmAg_InitialToneTimeout},
    {kSessionPeriodicTone, SilmAg_PeriodicToneTimeout},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmInMonWaitConfBridgeDeleteResponseActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kBridgeResponse, SilmAgNoTagInMonWaitConfBridgeDelete_EvBridgeResp},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmNoTagWaitSsalCreateResponseActionTable[] = {
    {kSsalResponse, SilmAgNoTagWaitSsalCreate_EvSsalResponse},
    {kCallEnd, SilmAgNoTagWaitSsalCreate_EvCallEnd},
    {kSsalTimeout, SilmAgWaitSsalCreate_EvSsalTimeout},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmNoTagWaitCircuitInfoRespActionTable[] = {
    {kInfoResp, SilmNoTagWaitCircuitInfoResp_EvInfoResp},
    {kCallEnd, SilmWaitCircuitInfoResp_EvCallEnd},
    {kMsgTimeout, SilmNoTagWaitCircuitInfoResp_EvMsgTimeout},
    {kRestartWithCircuit, SilmNoTagWaitCircuitInfoResp_EvRestartWithCircuit},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTerminatingWaitStopMediaDoneActionTable[] = {
    {kCShellResponse, SilmAgTerminatingWaitStopMediaDone_EvCShellResp},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTerminatingWaitDeleteBridgeRespActionTable[] = {
    {kBridgeResponse, SilmAgTerminatingWaitDeleteBridgeResp_EvBridgeResp},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTerminatingWaitStopMediaOrBridgeRespTable[] = {
    {kCShellResponse, SilmAgTerminatingWaitStopMediaOrBridgeResp_EvCShellResp},
    {kBridgeResponse, SilmAgTerminatingWaitStopMediaOrBridgeResp_EvBridgeResp},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
// A restart on another service's circuit: the bridge deleted, the old
// interception stopped (tagged, then untagged).
constexpr sStateEvent SilmTagRestartWithOtherCircuitWaitStopMediaDoneActionTable[] = {
    {kCallEnd, SilmAgTagActive_EvCallEnd},
    {kCShellResponse, SilmAgTagRestartWithOtherCircuit_EvCShellResp},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagRestartWithOtherCircuitWaitConfBridgeDeleteActionTable[] = {
    {kCallEnd, SilmAgTagActive_EvCallEnd},
    {kBridgeResponse, SilmAgTagRestartWithOtherCircuit_EvBridgeResp},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmNoTagRestartWithOtherCircuitWaitStopMediaDoneActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kCShellResponse, SilmAgNoTagRestartWithOtherCircuit_EvCShellResp},
    {kCShellError, SilmAgNoTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmNoTagRestartWithOtherCircuitWaitConfBridgeDeleteActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kBridgeResponse, SilmAgNoTagRestartWithOtherCircuit_EvBridgeResp},
    {kCShellError, SilmAgNoTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
// A restart on the session's own circuit: the old bridge and the new
// interception answered in either order.
constexpr sStateEvent SilmTagRestartWithOwnCircuitWaitConfBridgeDeleteActionTable[] = {
    {kCallEnd, SilmAgTagActive_EvCallEnd},
    {kBridgeResponse, SilmAgTagRestartWithOwnCircuit_EvBridgeResp},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagRestartWithOwnCircuitWaitStartMediaOrBridgeRespActionTable[] = {
    {kCallEnd, SilmAgTagActive_EvCallEnd},
    {kBridgeResponse, SilmAgTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvBridgeResp},
    {kCShellError, SilmAgTagInMonitor_EvShellError},
    {kCShellResponse, SilmAgTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvCShellResp},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmNoTagRestartWithOwnCircuitWaitConfBridgeDeleteActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kBridgeResponse, SilmAgNoTagRestartWithOwnCircuit_EvBridgeResp},
    {kCShellError, SilmAgNoTagInMonitor_EvShellError},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeRespActionTable[] = {
    {kCallEnd, SilmAgInMonitor_EvCallEnd},
    {kCShellError, SilmAgNoTagInMonitor_EvShellError},
    {kBridgeResponse, SilmAgNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvBridgeResp},
    {kCShellResponse, SilmAgNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvCShellResp},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
// A service's termination asked for, and the circuit update it announced.
constexpr sStateEvent SilmTagRestartWaitSvcTerminateRespActionTable[] = {
    {kSvcTerminateResp, SilmAgTagWaitSvcTerminateResp_EvSvcTerminateResp},
    {kMsgTimeout, SilmAgTagWaitSvcTerminateResp_EvTimeout},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmNoTagRestartWaitSvcTerminateRespActionTable[] = {
    {kSvcTerminateResp, SilmAgWaitSvcTerminateResp_EvSvcTerminateResp},
    {kMsgTimeout, SilmAgWaitSvcTerminateResp_EvTimeout},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagWaitCircuitUpdateActionTable[] = {
    {kCircuitUpdate, SilmAgTagWaitCircuitUpdate_EvCircuitUpdate},
    {kCallEnd, SilmAgTagWaitCircuitUpdate_EvCallEnd},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmWaitCircuitUpdateActionTable[] = {
    {kCircuitUpdate, SilmAgWaitCircuitUpdate_EvCircuitUpdate},
    {kCallEnd, SilmAgWaitCircuitUpdate_EvCallEnd},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
// The bridge being created when a restart came: its answer collected.
constexpr sStateEvent SilmStartTagWaitMediaDoneWaitBridgeRespActionTable[] = {
    {kBridgeResponse, SilmAgTagWaitMediaDoneWaitBridgeResp_EvBridgeResp},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmCheckMonWaitMediaDoneWaitBridgeRespActionTable[] = {
    {kBridgeResponse, SilmAgCheckMonWaitMediaDoneWaitBridgeResp_EvBridgeResp},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmTagWaitSsalRemoveHungEntryResponseActionTable[] = {
    {kSsalResponse, SilmTagWaitSsalRemoveHungEntryResponse_EvSsalResponse},
    {kSsalTimeout, SilmTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmNoTagWaitSsalRemoveHungEntryResponseActionTable[] = {
    {kSsalResponse, SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalResponse},
    {kSsalTimeout, SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
constexpr sStateEvent SilmWaitSsalRemoveResponseActionTable[] = {
    {kSsalResponse, SilmWaitSsalRemove_EvSsalResponse},
    {kCallEnd, SilmWaitSsalRemove_EvCallEnd},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};

constexpr sStateEvent SilmAgFailoverTable[] = {
    {SilmAgLocalEvent(EvSilmAgFailover), SilmAgFailover_EvFailover},
    {kSessionInitialTone, SilmAgEvIgnoreEvent},
    {kSessionPeriodicTone, SilmAgEvIgnoreEvent},
    {kSessionDefault, SilmAgFailover_EvUnexpected},
};

static_assert(actionTableIsValid(SilmAgFailoverTable, kSessionDefault));
}  // namespace

constexpr sStateEvent SilmEventFsmTable[] = {
    {SilmIdle, SilmAgEvIdleActionTable},
    {SilmWaitForRequest, SilmAgEvWaitForRequestActionTable},
    {SilmStartTagWaitMediaDone, SilmStartTagWaitMediaDoneActionTable},
    {SilmStartTagWaitMediaDoneWaitBridgeResp, SilmStartTagWaitMediaDoneWaitBridgeRespActionTable},
    {SilmCheckMonWaitMediaDone, SilmCheckMonWaitMediaDoneActionTable},
    {SilmCheckMonWaitMediaDoneWaitBridgeResp, SilmCheckMonWaitMediaDoneWaitBridgeRespActionTable},
    {SilmStartMonWaitMediaDone, SilmStartMonWaitMediaDoneActionTable},
    {SilmTagActive, SilmTagActiveActionTable},
    {SilmTagSuspended, SilmTagSuspendedActionTable},
    {SilmTagWaitConfBridgeCreateResponse, SilmTagWaitConfBridgeCreateResponseActionTable},
    {SilmTagWaitSsalCreateResponse, SilmTagWaitSsalCreateResponseActionTable},
    {SilmTagWaitCircuitInfoResp, SilmTagWaitCircuitInfoRespActionTable},
    {SilmTagInMonWaitModifyBridgeActiveResp, SilmTagInMonWaitModifyBridgeActiveRespActionTable},
    {SilmTagInMonWaitModifyBridgeInactiveResp, SilmTagInMonWaitModifyBridgeInactiveRespActionTable},
    {SilmTagInMonWaitConfBridgeDeleteResponse, SilmTagInMonWaitConfBridgeDeleteResponseActionTable},
    {SilmTagRestartWithOtherCircuitWaitStopMediaDone, SilmTagRestartWithOtherCircuitWaitStopMediaDoneActionTable},
    {SilmTagRestartWithOtherCircuitWaitConfBridgeDelete, SilmTagRestartWithOtherCircuitWaitConfBridgeDeleteActionTable},
    {SilmTagRestartWithOwnCircuitWaitConfBridgeDelete, SilmTagRestartWithOwnCircuitWaitConfBridgeDeleteActionTable},
    {SilmTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp, SilmTagRestartWithOwnCircuitWaitStartMediaOrBridgeRespActionTable},
    {SilmTagWaitSsalRemoveHungEntryResponse, SilmTagWaitSsalRemoveHungEntryResponseActionTable},
    {SilmTagMonitoringActive, SilmTagMonitoringActiveActionTable},
    {SilmTagMonitoringSuspended, SilmTagMonitoringSuspendedActionTable},
    {SilmTagRestartWaitSvcTerminateResp, SilmTagRestartWaitSvcTerminateRespActionTable},
    {SilmTagWaitCircuitUpdate, SilmTagWaitCircuitUpdateActionTable},
    {SilmWaitHandoverResponse, SilmWaitHandoverResponseActionTable},
    {SilmNoTagWaitConfBridgeCreateResponse, SilmNoTagWaitConfBridgeCreateResponseActionTable},
    {SilmMonitoringActive, SilmMonitoringActiveActionTable},
    {SilmMonitoringSuspended, SilmMonitoringSuspendedActionTable},
    {SilmNoTagWaitSsalCreateResponse, SilmNoTagWaitSsalCreateResponseActionTable},
    {SilmNoTagWaitCircuitInfoResp, SilmNoTagWaitCircuitInfoRespActionTable},
    {SilmInMonWaitModifyBridgeInactiveResp, SilmInMonWaitModifyBridgeInactiveRespActionTable},
    {SilmNoTagInMonWaitModifyBridgeActiveResp, SilmNoTagInMonWaitModifyBridgeActiveRespActionTable},
    {SilmInMonWaitConfBridgeDeleteResponse, SilmInMonWaitConfBridgeDeleteResponseActionTable},
    {SilmNoTagRestartWithOtherCircuitWaitStopMediaDone, SilmNoTagRestartWithOtherCircuitWaitStopMediaDoneActionTable},
    {SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete, SilmNoTagRestartWithOtherCircuitWaitConfBridgeDeleteActionTable},
    {SilmNoTagRestartWithOwnCircuitWaitConfBridgeDelete, SilmNoTagRestartWithOwnCircuitWaitConfBridgeDeleteActionTable},
    {SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp, SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeRespActionTable},
    {SilmNoTagRestartWaitSvcTerminateResp, SilmNoTagRestartWaitSvcTerminateRespActionTable},
    {SilmNoTagWaitSsalRemoveHungEntryResponse, SilmNoTagWaitSsalRemoveHungEntryResponseActionTable},
    {SilmTerminatingWaitStopMediaDone, SilmTerminatingWaitStopMediaDoneActionTable},
    {SilmTerminatingWaitDeleteBridgeResp, SilmTerminatingWaitDeleteBridgeRespActionTable},
    {SilmTerminatingWaitStopMediaOrBridgeResp, SilmTerminatingWaitStopMediaOrBridgeRespTable},
    {SilmWaitSsalRemoveResponse, SilmWaitSsalRemoveResponseActionTable},
    {SilmWaitCircuitUpdate, SilmWaitCircuitUpdateActionTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
static_assert(stateTableIsValid(SilmEventFsmTable, kSessionDefault));
static_assert(std::size(SilmEventFsmTable) == SILM_SESSION_STATES + 1, "every session state has its row");

constexpr sStateEvent SilmAgFailoverFsmTable[] = {
    {1, SilmAgFailoverTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
static_assert(stateTableIsValid(SilmAgFailoverFsmTable, kSessionDefault));
}  // namespace silmService
