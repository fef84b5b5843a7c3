// The agent machines. The leg tables and their unexpected-event handlers
// are the agent area's (silmagLegMachines.h); the session tables are filled
// by the agent services, until then every state takes the default row, which
// keeps the state (-1) and leaves the event to the engine.
#include "SilmAgentFsmState.h"
#include "silmagHandoverResponse.h"
#include "silmagLegMachines.h"

#include "SilmTrace.h"

namespace silmService
{
namespace
{
int keepState(void*, void*)
{
    return -1;
}
int SilmAgEvHandleUnexpected(void*, void*)
{
    SilmTraceInfo("SilmEvent: event taken by the default row");
    return -1;
}

constexpr sStateEvent kLocalDefault[] = {{SILM_LOCAL_DEFAULT_EVENT, keepState}};
static_assert(actionTableIsValid(kLocalDefault, SILM_LOCAL_DEFAULT_EVENT));

// The wait for a hand-over answer (local event numbers: id - 98).
constexpr sStateEvent SilmWaitHandoverResponseActionTable[] = {
    {114 - SILM_AG_FIRST_EVENT, SilmWaitHandoverResponse_EvHandoverResp},
    {106 - SILM_AG_FIRST_EVENT, SilmWaitHandoverResponse_EvCallEnd},
    {117 - SILM_AG_FIRST_EVENT, SilmWaitHandoverResponse_EvMsgTimeout},
    {SILM_LOCAL_DEFAULT_EVENT, SilmAgEvHandleUnexpected}};
static_assert(actionTableIsValid(SilmWaitHandoverResponseActionTable, SILM_LOCAL_DEFAULT_EVENT));

constexpr sStateEvent SilmEventFsmTable[] = {{0, kLocalDefault},
                                             {leg::kSessionWaitHandoverResponse, SilmWaitHandoverResponseActionTable},
                                             {STATE_TABLE_END, DUMMY_STATE_TABLE}};
constexpr sStateEvent SilmAgFailoverFsmTable[] = {{0, kLocalDefault}, {STATE_TABLE_END, DUMMY_STATE_TABLE}};
static_assert(stateTableIsValid(SilmEventFsmTable, SILM_LOCAL_DEFAULT_EVENT));
}  // namespace

const cStateEventMachine silmAgentAGlobalActiveFsm(SilmAActiveFsmTable, "SilmA Active UceEvent FSM",
                                                   SILM_LEG_DEFAULT_EVENT, SilmAHandleUnexpected);
const cStateEventMachine silmAgentAGlobalInactiveFsm(SilmAInactiveFsmTable, "SilmA Inactive UceEvent FSM",
                                                     SILM_LEG_DEFAULT_EVENT, SilmAHandleUnexpected);
const cStateEventMachine silmAgentBGlobalActiveFsm(SilmBActiveFsmTable, "SilmB Active UceEvent FSM",
                                                   SILM_LEG_DEFAULT_EVENT, SilmBHandleUnexpected);
const cStateEventMachine silmAgentBGlobalInactiveFsm(SilmBInactiveFsmTable, "SilmB Inactive UceEvent FSM",
                                                     SILM_LEG_DEFAULT_EVENT, SilmBHandleUnexpected);
const cStateEventMachine silmAgentLocalEventFsm(SilmEventFsmTable, "SilmEvent FSM", SILM_LOCAL_DEFAULT_EVENT,
                                                SilmAgEvHandleUnexpected);
const cStateEventMachine silmAgentFailoverFsm(SilmAgFailoverFsmTable, "SilmA Failover FSM",
                                              SILM_LOCAL_DEFAULT_EVENT, SilmAgEvHandleUnexpected);
cSilmAgentAStateEventMachine silmAgentAFsm(&silmAgentAGlobalActiveFsm, &silmAgentLocalEventFsm);
cSilmAgentBStateEventMachine silmAgentBFsm(&silmAgentBGlobalActiveFsm, &silmAgentLocalEventFsm);
}  // namespace silmService
