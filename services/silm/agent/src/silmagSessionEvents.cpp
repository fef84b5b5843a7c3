// Raising the monitoring session's events and the session machine's
// default rows (silmagSessionEvents.h, silmagEvFsm.h).
#include "silmagSessionEvents.h"

#include "SilmAgentFsmState.h"
#include "SilmException.h"
#include "SilmNames.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "silmagEvFsm.h"
#include "silmagLegMachines.h"

namespace silmService
{
namespace
{
template <class Record>
int raiseSessionPayload(UceDistributor* distributor, int id, const Record& data)
{
    return RaiseSilmAgEvent(distributor, id, &data, sizeof data);
}

const char* sessionEventName(const void* event)
{
    if (event == nullptr) return "(none)";
    return SilmAgEventIdToString(static_cast<const UceEvent*>(event)->get_event_id());
}
}  // namespace

int RaiseSilmAgEvent(UceDistributor* d, const sStartTagData& data)
{
    return raiseSessionPayload(d, EvSilmAgStartTag, data);
}
int RaiseSilmAgEvent(UceDistributor* d, const sCircuitUpdateData& data)
{
    return raiseSessionPayload(d, EvSilmAgCircuitUpdate, data);
}
int RaiseSilmAgEvent(UceDistributor* d, const sCheckMonitors& data)
{
    return raiseSessionPayload(d, EvSilmAgCheckMonitors, data);
}
int RaiseSilmAgEvent(UceDistributor* d, const sSuspendData& data)
{
    return raiseSessionPayload(d, EvSilmAgSuspend, data);
}
int RaiseSilmAgEvent(UceDistributor* d, const sResumeData& data)
{
    return raiseSessionPayload(d, EvSilmAgResume, data);
}
int RaiseSilmAgEvent(UceDistributor* d, const sRestartExtData& data)
{
    return raiseSessionPayload(d, EvSilmAgRestartWithExtCircuit, data);
}
int RaiseSilmAgEvent(UceDistributor* d, const sRestartData& data)
{
    return raiseSessionPayload(d, EvSilmAgRestartWithCircuit, data);
}
int RaiseSilmAgEvent(UceDistributor* d, const sUceCshResp& data)
{
    return raiseSessionPayload(d, EvSilmAgCShellResponse, data);
}
int RaiseSilmAgEvent(UceDistributor* d, const ::sUceBridgeResp& data)
{
    return raiseSessionPayload(d, EvSilmAgCBridgeResponse, data);
}
int RaiseSilmAgEvent(UceDistributor* d, const sUceCshError& data)
{
    return raiseSessionPayload(d, EvSilmAgCShellError, data);
}
int RaiseSilmAgEvent(UceDistributor* d, const sSvcTerminateRespData& data)
{
    return raiseSessionPayload(d, EvSilmAgSvcTerminateResp, data);
}
int RaiseSilmAgSsalResponse(UceDistributor* d, const void* area)
{
    return RaiseSilmAgEvent(d, EvSilmAgSsalResponse, area, UCE_EVENT_DATA_SIZE);
}
int RaiseSilmAgEvent(UceDistributor* d, int eventId, const sUceMWCInfo& data)
{
    return raiseSessionPayload(d, eventId, data);
}

const uint8_t* SilmAgEventData(const void* event)
{
    const auto* local = dynamic_cast<const SilmAgSvcEvent*>(static_cast<const UceEvent*>(event));
    return local != nullptr ? local->get_data() : nullptr;
}

int SilmAgEvIgnoreEvent(void* event, void*)
{
    SilmTraceInfo("Ignoring event %s", sessionEventName(event));
    return -1;
}

int SilmAgEvHandleUnexpected(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgEvHandleUnexpected");
    try {
        SilmAgentSvcContext* context = m_gpSilmAgentSvcContext;
        if (context == nullptr || context->fsmState == nullptr)
            throw SilmException("SilmAgEvHandleUnexpected: no agent context.");
        if (context->fsmState->isLocalStateStable())
            return SilmAgEvIgnoreEvent(event, distributor);
        // The leg model files the event after this handler.
        context->eventQueued = true;
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}
}  // namespace silmService
