// What the leg handlers share (silmagLegSupport.h).
#include "silmagLegSupport.h"

#include <algorithm>
#include <cstring>

#include "SilmAgentFsmState.h"
#include "SilmCallData.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmTrace.h"
#include "UceCmsInfo.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmagLegMachines.h"

namespace silmService
{
namespace leg
{
UceDistributor* dist(void* distributor)
{
    return static_cast<UceDistributor*>(distributor);
}

UceEvent* event(void* event)
{
    return static_cast<UceEvent*>(event);
}

int eventId(void* ev)
{
    return ev != nullptr ? static_cast<int>(event(ev)->get_event_id()) : 0;
}

SilmAgentSvcContext& context()
{
    if (m_gpSilmAgentSvcContext == nullptr) throw SilmException("No agent context for the leg handler");
    return *m_gpSilmAgentSvcContext;
}

int side()
{
    return m_gpSilmAgentSvcContext != nullptr ? m_gpSilmAgentSvcContext->side() : 0;
}

int sessionState()
{
    const SilmAgentSvcContext* c = m_gpSilmAgentSvcContext;
    return c != nullptr && c->fsmState != nullptr ? c->fsmState->getLocalState() : 0;
}

void postpone()
{
    context().eventQueued = true;
}

void unpostpone()
{
    if (m_gpSilmAgentSvcContext != nullptr) m_gpSilmAgentSvcContext->eventQueued = false;
}

void previous(int state)
{
    context().overridePreviousState(static_cast<uint8_t>(state));
}

bool ind2(uint64_t bit)
{
    return UceRWcontext != nullptr && UceRWcontext->checkStatusIndication2(bit);
}

bool ind3(uint64_t bit)
{
    return UceRWcontext != nullptr && UceRWcontext->checkStatusIndication3(bit);
}

bool held()
{
    return SilmIsCallOnHold();
}

std::unique_ptr<sUceMWCInfo> mwci(void* distributor, const char* failure)
{
    auto info = std::make_unique<sUceMWCInfo>();
    if (!SilmGetMWCInfoData(*info, dist(distributor))) throw SilmException(failure);
    return info;
}

bool csta(void* ev, sCstaView& out)
{
    auto* call = ev != nullptr ? dynamic_cast<UceCallEvent*>(event(ev)) : nullptr;
    if (call == nullptr) return false;
    const uint8_t* data = call->get_data();
    std::memcpy(&out.m_type, data, sizeof out.m_type);
    std::memcpy(&out.m_side, data + 4, sizeof out.m_side);
    std::memcpy(&out.m_action, data + 8, sizeof out.m_action);
    out.m_stillHeld = data[12];
    return true;
}

std::unique_ptr<UceCallEvent> cmsEmbeddedEvent(bool traced)
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO) {
        if (traced) SilmTraceInfo("Current message is not a CMSInfo.");
        return nullptr;
    }
    const auto* cms = reinterpret_cast<const cUceCmsInfo*>(UceCurrentMsg);
    uint32_t size = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms->m_items, &size));
    int32_t id = 0;
    if (item == nullptr || size < sizeof id) {
        if (traced) SilmTraceInfo("Encapsulated event is not a UCE event.");
        return nullptr;
    }
    std::unique_ptr<UceCallEvent> embedded(new UceCallEvent());
    if (embedded == nullptr) return nullptr;
    std::memcpy(&id, item, sizeof id);
    embedded->set_event_id(static_cast<eUceEventID>(id));
    std::memcpy(embedded->get_data(), item + sizeof id,
                std::min<size_t>(size - sizeof id, UCE_EVENT_DATA_SIZE));
    return embedded;
}

int cmsIndication()
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO) return -1;
    return reinterpret_cast<const cUceCmsInfo*>(UceCurrentMsg)->m_indication;
}

int raise(void* distributor, int id)
{
    return RaiseSilmAgEvent(dist(distributor), id);
}

int raise(void* distributor, int id, const void* payload, size_t size)
{
    return RaiseSilmAgEvent(dist(distributor), id, payload, size);
}

void raiseOrThrow(void* distributor, int id, const char* failure)
{
    if (raise(distributor, id) != 0) throw SilmException(failure);
}

void refuseEarly(const sUceMWCInfo& info)
{
    cSilmStartMonitorReqEv request(&info);
    SilmAgLegRoutines().beginConfReqEarlyCall(request);
}

void refuseInProgress(const sUceMWCInfo& info)
{
    cSilmStartMonitorReqEv request(&info);
    SilmAgLegRoutines().monitorReqSilmInProgress(request);
}

void refuseHeld(const sUceMWCInfo& info)
{
    cSilmStartMonitorReqEv request(&info);
    if (SilmMWCIInterface::buildAndSendMonitorResp(CSILM_ERROR_CALL_HOLD, request.getSource()) != SILM_RC_SUCCESS)
        SilmTraceError("Cannot send monitor Resp NACK");
}
void passHandoverReq(const sUceMWCInfo& info, void* distributor)
{
    cSilmHandoverReqEv request(&info);
    SilmAgLegRoutines().handoverReq(request, dist(distributor));
}

void raiseHandoverResp(const sUceMWCInfo& info, void* distributor)
{
    SilmTraceInfo("Handover Resp received.");
    raiseOrThrow(distributor, EvHandoverResp, info, "Unable to raise EvSilmAgHandoverResp");
}

void raiseInfoResp(const sUceMWCInfo& info, void* distributor)
{
    SilmTraceInfo("SilmInfoResp received.");
    raiseOrThrow(distributor, EvInfoResp, info, "Unable to raise EvSilmAgInfoResp");
}

int restartIntoConference(const sUceMWCInfo& info, void* distributor)
{
    const sMwciConfereeAdd& added = info.m_mwciSpeData.m_confereeAdd;
    if (!SilmAgLegRoutines().storeLcsCircuitInfo(info.m_conferenceId, added.m_connectionId))
        SilmTraceError("Unable to retrieve the conf. circuit info. Monitoring will fail!");
    sRestartExtData restart;
    restart.m_reason = kRestartIntoConference;
    restart.m_onDemand = added.m_flag;
    raiseOrThrow(distributor, EvRestartWithExtCircuit, restart, "Unable to raise EvSilmAgRestartWithExtCircuit");
    previous(bySide(SilmAInLargeConference, SilmBInLargeConference));
    return bySide(SilmALargeConfInProgress, SilmBLargeConfInProgress);
}

int endForTransfer(void* distributor, const char* failure)
{
    SilmTraceInfo("Terminating because of transfer.");
    raiseOrThrow(distributor, EvCallEnd, failure);
    return bySide(SilmATerminating, SilmBTerminating);
}
} // namespace leg
} // namespace silmService
