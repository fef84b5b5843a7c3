// The monitoring session's tables (silmagEvFsm.h): one action table per
// session state, rows as local event number -> handler in table order, the
// default row (24) last. A state whose handlers are not in this build takes
// only its default row.
#include "silmagEvFsm.h"

#include <iterator>

#include "silmagSessionEvents.h"

namespace silmService
{
namespace
{
constexpr int kSessionDefault = SilmAgLocalEvent(EvSilmAgUnexpected);
constexpr int kSessionSuspend = SilmAgLocalEvent(EvSilmAgSuspend);
constexpr int kSessionResume = SilmAgLocalEvent(EvSilmAgResume);
constexpr int kSessionInitialTone = SilmAgLocalEvent(EvSilmAgInitialToneTimeout);
constexpr int kSessionPeriodicTone = SilmAgLocalEvent(EvSilmAgPeriodicToneTimeout);

constexpr sStateEvent SilmAgEvIdleActionTable[] = {
    {kSessionDefault, SilmAgEvIgnoreEvent},
};
constexpr sStateEvent SilmAgEvWaitForRequestActionTable[] = {
    {kSessionSuspend, SilmAgEvIgnoreEvent},
    {kSessionResume, SilmAgEvIgnoreEvent},
    {kSessionDefault, SilmAgEvHandleUnexpected},
};
// The states whose own rows are not built yet.
constexpr sStateEvent SilmAgEvDefaultOnlyActionTable[] = {
    {kSessionDefault, SilmAgEvHandleUnexpected},
};

constexpr sStateEvent SilmAgFailoverTable[] = {
    {kSessionInitialTone, SilmAgEvIgnoreEvent},
    {kSessionPeriodicTone, SilmAgEvIgnoreEvent},
    {kSessionDefault, SilmAgEvIgnoreEvent},
};

static_assert(actionTableIsValid(SilmAgEvIdleActionTable, kSessionDefault));
static_assert(actionTableIsValid(SilmAgEvWaitForRequestActionTable, kSessionDefault));
static_assert(actionTableIsValid(SilmAgFailoverTable, kSessionDefault));
}  // namespace

constexpr sStateEvent SilmEventFsmTable[] = {
    {SilmIdle, SilmAgEvIdleActionTable},
    {SilmWaitForRequest, SilmAgEvWaitForRequestActionTable},
    {SilmStartTagWaitMediaDone, SilmAgEvDefaultOnlyActionTable},
    {SilmStartTagWaitMediaDoneWaitBridgeResp, SilmAgEvDefaultOnlyActionTable},
    {SilmCheckMonWaitMediaDone, SilmAgEvDefaultOnlyActionTable},
    {SilmCheckMonWaitMediaDoneWaitBridgeResp, SilmAgEvDefaultOnlyActionTable},
    {SilmStartMonWaitMediaDone, SilmAgEvDefaultOnlyActionTable},
    {SilmTagActive, SilmAgEvDefaultOnlyActionTable},
    {SilmTagSuspended, SilmAgEvDefaultOnlyActionTable},
    {SilmTagWaitConfBridgeCreateResponse, SilmAgEvDefaultOnlyActionTable},
    {SilmTagWaitSsalCreateResponse, SilmAgEvDefaultOnlyActionTable},
    {SilmTagWaitCircuitInfoResp, SilmAgEvDefaultOnlyActionTable},
    {SilmTagInMonWaitModifyBridgeActiveResp, SilmAgEvDefaultOnlyActionTable},
    {SilmTagInMonWaitModifyBridgeInactiveResp, SilmAgEvDefaultOnlyActionTable},
    {SilmTagInMonWaitConfBridgeDeleteResponse, SilmAgEvDefaultOnlyActionTable},
    {SilmTagRestartWithOtherCircuitWaitStopMediaDone, SilmAgEvDefaultOnlyActionTable},
    {SilmTagRestartWithOtherCircuitWaitConfBridgeDelete, SilmAgEvDefaultOnlyActionTable},
    {SilmTagRestartWithOwnCircuitWaitConfBridgeDelete, SilmAgEvDefaultOnlyActionTable},
    {SilmTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp, SilmAgEvDefaultOnlyActionTable},
    {SilmTagWaitSsalRemoveHungEntryResponse, SilmAgEvDefaultOnlyActionTable},
    {SilmTagMonitoringActive, SilmAgEvDefaultOnlyActionTable},
    {SilmTagMonitoringSuspended, SilmAgEvDefaultOnlyActionTable},
    {SilmTagRestartWaitSvcTerminateResp, SilmAgEvDefaultOnlyActionTable},
    {SilmTagWaitCircuitUpdate, SilmAgEvDefaultOnlyActionTable},
    {SilmWaitHandoverResponse, SilmAgEvDefaultOnlyActionTable},
    {SilmNoTagWaitConfBridgeCreateResponse, SilmAgEvDefaultOnlyActionTable},
    {SilmMonitoringActive, SilmAgEvDefaultOnlyActionTable},
    {SilmMonitoringSuspended, SilmAgEvDefaultOnlyActionTable},
    {SilmNoTagWaitSsalCreateResponse, SilmAgEvDefaultOnlyActionTable},
    {SilmNoTagWaitCircuitInfoResp, SilmAgEvDefaultOnlyActionTable},
    {SilmInMonWaitModifyBridgeInactiveResp, SilmAgEvDefaultOnlyActionTable},
    {SilmNoTagInMonWaitModifyBridgeActiveResp, SilmAgEvDefaultOnlyActionTable},
    {SilmInMonWaitConfBridgeDeleteResponse, SilmAgEvDefaultOnlyActionTable},
    {SilmNoTagRestartWithOtherCircuitWaitStopMediaDone, SilmAgEvDefaultOnlyActionTable},
    {SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete, SilmAgEvDefaultOnlyActionTable},
    {SilmNoTagRestartWithOwnCircuitWaitConfBridgeDelete, SilmAgEvDefaultOnlyActionTable},
    {SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp, SilmAgEvDefaultOnlyActionTable},
    {SilmNoTagRestartWaitSvcTerminateResp, SilmAgEvDefaultOnlyActionTable},
    {SilmNoTagWaitSsalRemoveHungEntryResponse, SilmAgEvDefaultOnlyActionTable},
    {SilmTerminatingWaitStopMediaDone, SilmAgEvDefaultOnlyActionTable},
    {SilmTerminatingWaitDeleteBridgeResp, SilmAgEvDefaultOnlyActionTable},
    {SilmTerminatingWaitStopMediaOrBridgeResp, SilmAgEvDefaultOnlyActionTable},
    {SilmWaitSsalRemoveResponse, SilmAgEvDefaultOnlyActionTable},
    {SilmWaitCircuitUpdate, SilmAgEvDefaultOnlyActionTable},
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
