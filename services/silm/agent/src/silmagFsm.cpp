// The agent idle machine and its handlers (silmagFsm.h).
#include "silmagFsm.h"

#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmException.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmSvcContext.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "UceAsTrace.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
constexpr int SILM_AG_DEFAULT_EVENT = 198;

constexpr sStateEvent SilmAgIdleActionTbl[] = {
    {EvUCEMWCInfoA, SilmAgIdleMWCInfo},
    {EvUCEMWCInfoB, SilmAgIdleMWCInfo},
    {SILM_AG_DEFAULT_EVENT, SilmAgHandleUnexpected},
};
constexpr sStateEvent SilmAgFsmTable[] = {
    {SILM_AG_IDLE, SilmAgIdleActionTbl},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
static_assert(actionTableIsValid(SilmAgIdleActionTbl, SILM_AG_DEFAULT_EVENT));
static_assert(stateTableIsValid(SilmAgFsmTable, SILM_AG_DEFAULT_EVENT));

uceModelID_t legModelOf(int side)
{
    return side == 0 ? CSILMA_model_id : CSILMB_model_id;
}

template <class T>
void raiseOrThrow(T& message, uceModelID_t model, UceDistributor* distributor, const char* failure)
{
    message.setDestination(model);
    if (SilmMWCIInterface::raise(message, distributor, false) != SILM_RC_SUCCESS) throw SilmException(failure);
}

void answerHandover(const cSilmHandoverReqEv& request, int32_t code)
{
    cSilmHandoverRespEv resp;
    resp.setRespCode(code);
    resp.setDestination(request.getOriginatorInfo());
    if (SilmMWCIInterface::send(resp) != SILM_RC_SUCCESS) throw SilmException("FAILED sending HandoverResp message!");
}

void answerMonitorRequest(const cSilmStartMonitorReqEv& request, int32_t code, const char* failure)
{
    if (SilmMWCIInterface::buildAndSendMonitorResp(code, CSILMAG_model_id, request.getSource()) != SILM_RC_SUCCESS)
        throw SilmException(failure);
}

// The other leg's context of an intermediate call, when `source` is one of its legs.
template <class T>
bool forwardToOtherLeg(T& message, const char* failure)
{
    sCommonContextId other{};
    char alias[16] = {};
    if (!SilmGetAdjacentContext(other, alias, message.getSrcCtxId())) return false;
    message.setDestination(CSILMAG_model_id, other, alias);
    if (SilmMWCIInterface::send(message) != SILM_RC_SUCCESS) throw SilmException(failure);
    return true;
}

void startMonitorRequest(const sUceMWCInfo& data, UceDistributor* distributor)
{
    cSilmStartMonitorReqEv request(&data);
    const cMsgSubDn target = request.getTargetDn().m_subDn[0];
    const std::string number(target.getDn());
    SilmTraceInfo("Processing request for monitorType(%d),target Dn(%s)", request.getMonitorType(), number.c_str());
    int side = 0;
    if (!SilmGetCallSideByDn(target, side)) {
        SilmTraceInfo("Cannot retrieve party's %s call side.Rejecting request...", number.c_str());
        answerMonitorRequest(request, CSILM_MONITOR_NOT_ALLOWED, "FAILED sending Monitor Resp");
        return;
    }
    if (!SilmIsAgentSvcRunningForSide(distributor, side)) {
        answerMonitorRequest(request, CSILM_MONITOR_NOT_ALLOWED, "FAILED sending MonitorResp message!");
        return;
    }
    raiseOrThrow(request, legModelOf(side), distributor, "FAILED raising MonitorReq");
}

void handoverRequest(const sUceMWCInfo& data, UceDistributor* distributor)
{
    cSilmHandoverReqEv request(&data);
    if (forwardToOtherLeg(request, "FAILED forwarding HandoverReq!")) return;
    SilmTraceInfo("Processing handover request from context (%s)  ", ctxToStr(request.getSrcCtxId()));
    int side = 0;
    if (!SilmGetAgentSvcSide(distributor, side)) {
        answerHandover(request, SilmIsCallStateStable() ? CSILM_SUCCESS : CSILM_UNSTABLE_CALL);
        return;
    }
    raiseOrThrow(request, legModelOf(side), distributor, "FAILED raising HandoverReq!");
}

void notification(const sUceMWCInfo& data, UceDistributor* distributor)
{
    cSilmNotificationEv note(&data);
    if (forwardToOtherLeg(note, "FAILED forwarding Notification!")) return;
    if (note.getType() == SILM_NOTIF_CONFERENCE_INFO) {
        SilmTraceInfo("Start_Agent notification received.");
        // The A party by its selected number, or else its internal display.
        sSilmSubDnInfo aSide{};
        sAssociatedDevice device;
        if (!SilmGetSubscriberDnByCallSide(aSide, device, 0) || aSide.m_subDn[0].isNull())
            throw SilmException("Cannot get A-side Dn.");
        cUceSetup* setup = nullptr;
        if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr)
            throw SilmException("Cannot retrieve the buffered setup message.");
        auto validator =
            SilmSvcValidator::CreateAgentInitiationValidator(distributor, setup, std::string(aSide.m_subDn[0].getDn()));
        if (validator == nullptr || validator->Validate() != SILM_VALID) return;
        auto* host = dynamic_cast<UceFSModel*>(distributor->get_feature_segment());
        if (host == nullptr) throw SilmException("Cannot retrieve the FS pointer.");
        if (host->initiate_service(CSILMA_model_id) != 0) throw SilmException("Cannot start child model service.");
        raiseOrThrow(note, CSILMA_model_id, distributor, "FAILED raising NotificationReq");
        return;
    }
    if (SilmIsSideMerged(0) && SilmIsAgentSvcRunningForSide(distributor, 1))
        raiseOrThrow(note, CSILMB_model_id, distributor, "FAILED raising NotificationReq");
    else if (SilmIsSideMerged(1) && SilmIsAgentSvcRunningForSide(distributor, 0))
        raiseOrThrow(note, CSILMA_model_id, distributor, "FAILED raising NotificationReq");
}
} // namespace

const cStateEventMachine silmAgentFsm(SilmAgFsmTable, "SilmAgent Controller State Machine", SILM_AG_DEFAULT_EVENT);

int SilmAgHandleUnexpected(void*, void*)
{
    SilmTraceWarning("SilmAgentSvcModel::Got Unexpected event for processing");
    return -1;
}

int SilmAgIdleMWCInfo(void*, void* second)
{
    auto* distributor = static_cast<UceDistributor*>(second);
    try {
        SilmAgentCtrlContext context;
        sUceMWCInfo data{};
        if (!SilmGetMWCInfoData(data, distributor))
            throw SilmException("SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
        switch (data.m_multiWayCallInfoType) {
        case UCE_MWCI_SILM_BEGIN_CONF_REQ: startMonitorRequest(data, distributor); break;
        case UCE_MWCI_SILM_HANDOVER_REQ: handoverRequest(data, distributor); break;
        case UCE_MWCI_SILM_NOTIFICATION: notification(data, distributor); break;
        default:
            SilmTraceWarning("MWCInfo type(%d) is not handled.Ignoring...",
                             static_cast<int>(data.m_multiWayCallInfoType));
            break;
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

void SilmAgCtrProcessEventInFailover(UceEvent*, UceDistributor* distributor)
{
    try {
        sUceMWCInfo data{};
        if (!SilmGetMWCInfoData(data, distributor))
            throw SilmException("SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
        if (data.m_multiWayCallInfoType == UCE_MWCI_SILM_BEGIN_CONF_REQ) {
            cSilmStartMonitorReqEv request(&data);
            const std::string number(request.getTargetDn().m_subDn[0].getDn());
            SilmTraceInfo("Received request for monitorType(%d),target Dn(%s) during failover. Reject!",
                          request.getMonitorType(), number.c_str());
            answerMonitorRequest(request, CSILM_UNSTABLE_CALL, "FAILED sending Monitor Resp");
        } else if (data.m_multiWayCallInfoType == UCE_MWCI_SILM_HANDOVER_REQ) {
            cSilmHandoverReqEv request(&data);
            SilmTraceInfo("Processing handover request from sourceContext (%s) during failover. Reject!",
                          ctxToStr(request.getSrcCtxId()));
            answerHandover(request, CSILM_UNSTABLE_CALL);
        } else {
            SilmTraceWarning("MWCInfo type(%d) is not handled during failover.Ignoring...",
                             static_cast<int>(data.m_multiWayCallInfoType));
        }
    } catch (const SilmException& e) {
        e.Log();
    }
}
} // namespace silmService
