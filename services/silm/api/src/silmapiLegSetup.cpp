// The API leg's conference set-up: the conference shell hands the call's
// media over, a bridge joins the call's circuit to the supervisor's and the
// leg follows the call's events in conference (states 2, 3 and 5).
#include <cstring>

#include "SilmCallData.h"
#include "SilmMediaInterfaces.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcBridgeUtility.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceFSModel.h"
#include "cUceRWCallContext.h"
#include "silmapiImpact.h"
#include "silmapiLeg.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"

namespace silmService
{
namespace
{
constexpr uint32_t kStopForHandover = 4;
constexpr uint32_t kStopAndDelete = 0;
constexpr int32_t kErrorCircuitShared = 5;
constexpr int32_t kBridgeCreated = 1;
constexpr int32_t kModeSendReceive = 1;
constexpr int32_t kBridgeCreateFailed = 7;

struct sRegistration
{
    uceModelID_t owner;
    int event;
};
constexpr sRegistration kCallEvents[] = {
    {1, EvUCEMediaInfoB}, {2, EvUCEMediaInfoA}, {1, EvUCEMWCInfoA}, {2, EvUCEMWCInfoB}};

sUceCshResp readShellAnswer(UceDistributor* distributor)
{
    sUceCshResp answer{};
    if (!SilmGetCShellRespData(answer, distributor)) throw SilmException("FAILED retrieving the ConfShellResp data.");
    return answer;
}

void nackAndReportOut(int32_t code, UceDistributor* distributor)
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    if (SilmApiABSendAddPartiesResp(code, context.getPartnerSvcDestination()) != 1)
        SilmTraceInfo("FAILED sending AddPartiesResp(Nack).");
    SilmApiABNotifyOutOfConference(distributor);
}

std::string circuitText(const sSilmMediaServerInfo& info)
{
    char text[sizeof info.m_circuit.m_circuitId + 1] = {};
    std::memcpy(text, info.m_circuit.m_circuitId, sizeof info.m_circuit.m_circuitId);
    return text;
}
}  // namespace

sUceBridgeResp SilmApiReadBridgeAnswer(UceDistributor* distributor)
{
    sUceBridgeResp answer{};
    if (!SilmGetBridgeRespData(answer, distributor)) throw SilmException("FAILED retrieving the ConfBridgeResp data.");
    return answer;
}

int SilmApiABWaitCShCreateResp_CShResp(void*, void* second)
{
    SilmTraceInfo("SilmApiABWaitCShCreateResp_CShResp");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    bool handoverAsked = false;
    try {
        SilmApiABSvcContext& context = SilmApiABCurrentContext();
        const sUceCshResp answer = readShellAnswer(distributor);
        if (answer.m_errorCode != 0 && answer.m_errorCode != kErrorCircuitShared)
            throw SilmException("CShell response not Success.Rejecting request....");
        context.ab().m_flags |= SILM_API_F_CIRCUIT_OWNED;
        handoverAsked = true;
        if (SilmCShellInterface::sendStopInterceptingMedia(distributor, kStopForHandover) == 1)
            return SILM_API_AB_WAIT_CONF_HANDOVER_RESP;
        throw SilmException("Unable to send StopInterceptingMedia(Handover) request!");
    } catch (const SilmException& e) {
        e.Log();
        nackAndReportOut(CSILM_MONITOR_NOT_ALLOWED, distributor);
        if (handoverAsked) {
            SilmTraceInfo("Deleting the conf circuit");
            SilmCShellInterface::sendStopInterceptingMedia(distributor, kStopAndDelete);
        }
        return 0;
    }
}

int SilmApiABWaitConfHandoverResp_CShResp(void*, void* second)
{
    SilmTraceInfo("SilmApiABWaitCShHandoverResp_CShResp");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        const sUceCshResp answer = readShellAnswer(distributor);
        if (answer.m_errorCode != 0) throw SilmException("CShell response not Success.Rejecting request....");
        if (SilmApiABSendCreateBridgeReq(distributor) != 1) throw SilmException("FAILED sending CreateBridge request.");
        SilmApiABSubscribeForCallEvents(distributor);
        return SILM_API_AB_WAIT_BRIDGE_CREATE_RESP;
    } catch (const SilmException& e) {
        e.Log();
        nackAndReportOut(CSILM_MONITOR_NOT_ALLOWED, distributor);
        return 0;
    }
}

int SilmApiABSendCreateBridgeReq(UceDistributor* distributor)
{
    sSilmMediaServerInfo call{};
    if (!SilmGetMediaServerConferenceCircuitInfo(call)) {
        SilmTraceInfo("FAILED getting the MS info.");
        return 2;
    }
    const sSilmMediaServerInfo& supervisor = SilmApiABCurrentContext().ab().m_supervisorCircuit;
    const bool sent = bridgeUtility::CreateBridge(distributor, SILMAB_API_BI_model_id, circuitText(call).c_str(),
                                                  call.m_gwIndex, SILM_API_MODE_CONFERENCE, circuitText(supervisor).c_str(),
                                                  supervisor.m_gwIndex, SILM_API_MODE_CONFERENCE, false, sConnectionId{});
    return sent ? 1 : 2;
}

int SilmApiABWaitBridgeCreateResp_BridgeSvcResp(void*, void* second)
{
    SilmTraceInfo("SilmApiABWaitBridgeCreateResp_BridgeSvcResp");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        SilmApiABSvcContext& context = SilmApiABCurrentContext();
        const sUceBridgeResp answer = SilmApiReadBridgeAnswer(distributor);
        if (answer.m_respType != kBridgeCreated) {
            SilmTraceInfo("Received BridgeResp of type %d.Ignoring...", answer.m_respType);
            return -1;
        }
        if (answer.m_result != 0) throw SilmException("FAILED creating the conference bridge");
        context.ab().m_bridgeId = answer.m_bridgeId;
        SilmTraceInfo("Stored bridge id %d", answer.m_bridgeId);
        SilmApiABSendNotificationToMergedPartnerIfApplicable(SILM_API_NOTIF_IN_CONFERENCE);
        SilmApiABInitiateSecurityZoneLevel(distributor);
        if (SilmApiABSendAddPartiesResp(CSILM_SUCCESS, context.getPartnerSvcDestination()) != 1) {
            SilmTraceInfo("FAILED sending AddPartiesResp(Ack).");
            return 0;
        }
        SilmApiABNotifyInConference(distributor);
        for (int side = 0; side < 2; ++side)
            if (SilmApiABConnectionUpdateRequired(side)) SilmApiABRaiseMediaRenegotiation(side, distributor);
        return SILM_API_AB_IN_CONFERENCE;
    } catch (const SilmException& e) {
        e.Log();
        nackAndReportOut(kBridgeCreateFailed, distributor);
        // The circuit the shell still holds is asked back before it is given up.
        return SilmApiABDeleteConfResources(distributor);
    }
}

bool SilmApiABSubscribeForCallEvents(UceDistributor* distributor)
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    UceAbstractModel* leg = SilmApiLegInstance(distributor);
    bool all = leg != nullptr;
    for (const sRegistration& r : kCallEvents) {
        if (!all) break;
        all = distributor->register_for_preprocessing(r.owner, r.event, leg, false) == 0;
    }
    if (!all) {
        SilmTraceWarning("Failed to register for Call Events.");
        return false;
    }
    context.ab().m_flags |= SILM_API_F_REGISTERED_FOR_CALL_EVENTS;
    SilmTraceInfo("Registered for Call Events.");
    return true;
}

bool SilmApiABUnsubscriberForCallEvents(UceDistributor* distributor)
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    if ((context.ab().m_flags & SILM_API_F_REGISTERED_FOR_CALL_EVENTS) == 0) {
        SilmTraceWarning("Model has not subscribed for call events.");
        return true;
    }
    UceAbstractModel* leg = SilmApiLegInstance(distributor);
    if (leg == nullptr) return false;
    for (const sRegistration& r : kCallEvents)
        if (distributor->deregister_for_preprocessing(r.owner, r.event, leg, false) != 0) return false;
    SilmTraceInfo("Deregistered for Call Events.");
    context.ab().m_flags &= static_cast<uint8_t>(~SILM_API_F_REGISTERED_FOR_CALL_EVENTS);
    return true;
}

bool SilmApiABConnectionUpdateRequired(int side)
{
    const int32_t requested = SilmApiABCurrentContext().getLegPermanentConnMode(side);
    int32_t present = SILM_API_MODE_CONFERENCE;
    if (!SilmGetLegCnfPortMode(side, &present)) return false;
    if (present == requested || (present == kModeSendReceive && requested == SILM_API_MODE_CONFERENCE)) return false;
    SilmTraceInfo("Connection update required.%d-side connection mode = %d, requested mode = %d", side, present,
                  requested);
    return true;
}

int SilmApiABRaiseMediaRenegotiation(int side, UceDistributor* distributor)
{
    const uint64_t pending = side == 0 ? SILM_API_IND2_RENEGOTIATION_A : SILM_API_IND2_RENEGOTIATION_B;
    if (UceRWcontext != nullptr && UceRWcontext->checkStatusIndication2(pending)) {
        SilmTraceWarning("Media negotiation for side %d already pending.", side);
        return 0;
    }
    cSilmMWCIMediaInfoRequest request;
    request.setDestination(side);
    SilmMWCIInterface::raise(request, distributor, false);
    return 1;
}
}  // namespace silmService
