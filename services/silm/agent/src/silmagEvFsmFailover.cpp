// The failover machine and the removal of a hung store entry
// (silmagEvFsmHandlers.h).
#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmSsalData.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagOutsideCalls.h"
#include "silmagSessionEvents.h"

namespace silmService
{
namespace
{
constexpr eSilmErrorCode kFailoverError = static_cast<eSilmErrorCode>(3);

int failoverHungEntryRemoved(void* event, void* distributor, int next)
{
    SilmAgentSvcContext* agent = m_gpSilmAgentSvcContext;
    if (agent == nullptr) return -1;
    int32_t handle = agent->getSsalTransactionHandle();
    const int rc = SilmSsalInterface::continueTransaction(handle, true, SilmAgEventData(event), true);
    agent->setSsalTransactionHandle(handle);
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Ssal transaction is delayed. keep waiting");
        return -1;
    }
    if (rc == SILM_SSAL_DONE) {
        sCheckMonitors check;
        check.init();
        if (RaiseSilmAgEvent(static_cast<UceDistributor*>(distributor), check) != 0)
            SilmTraceError("FAILED raising local silm event CheckMonitors");
    } else {
        SilmTraceError("SSAL FAILED removing supervisor DN");
    }
    return next;
}
}  // namespace

int SilmAgFailover_EvFailover(void* event, void*)
{
    SilmTraceInfo("SilmAgFailover_EvFailover");
    const uceModelID_t owner = event != nullptr ? static_cast<UceEvent*>(event)->get_owner_model_id() : 0;
    const int released = SilmAgReleaseLeftBridges(owner, UceCurrCtxname);
    SilmTraceInfo("%d bridges of model %d released.", released, static_cast<int>(owner));
    // The agent's number as the store keys its entries.
    std::string number;
    if (UceRWcontext != nullptr) {
        cMsgSubDn dn;
        dn.setDnNull();
        if (UceRWcontext->getSelectedDn(dn, SilmGetCallSideByModelId(owner)) != 0)
            number.assign(dn.m_dn, ::strnlen(dn.m_dn, sizeof dn.m_dn));
    }
    const uint32_t confId = SilmSsalInterface::findOdConfId(number, UceCurrCtxname);
    SilmAgErrorMonitorsInFailover(number, confId, kFailoverError);
    return -1;
}

int SilmAgFailover_EvUnexpected(void* event, void* distributor)
{
    SilmTraceWarning("SilmAgFailover_EvUnexpected");
    return SilmAgEvIgnoreEvent(event, distributor);
}

int SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalResponse(void* event, void* distributor)
{
    SilmTraceInfo("SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalResponse");
    return failoverHungEntryRemoved(event, distributor, SilmWaitForRequest);
}
int SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout");
    return failoverHungEntryRemoved(event, distributor, SilmWaitForRequest);
}
int SilmTagWaitSsalRemoveHungEntryResponse_EvSsalResponse(void* event, void* distributor)
{
    SilmTraceInfo("SilmTagWaitSsalRemoveHungEntryResponse_EvSsalResponse");
    return failoverHungEntryRemoved(event, distributor, SilmTagActive);
}
int SilmTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout");
    return failoverHungEntryRemoved(event, distributor, SilmTagActive);
}
int SilmWaitSsalRemove_EvSsalResponse(void*, void*)
{
    SilmTraceInfo("SilmWaitSsalRemove_EvSsalResponse");
    return -1;
}
int SilmWaitSsalRemove_EvCallEnd(void*, void*)
{
    SilmTraceInfo("SilmWaitSsalRemove_EvCallEnd");
    return -1;
}
}  // namespace silmService
