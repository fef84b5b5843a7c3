// The agent machines. The leg tables and their unexpected-event handlers
// are the agent area's (silmagLegMachines.h), so are the session and failover
// tables and their default handler (silmagEvFsm.h).
#include "SilmAgentFsmState.h"
#include "silmagEvFsm.h"
#include "silmagLegMachines.h"

namespace silmService
{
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
