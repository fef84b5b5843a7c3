// The API leg leaves the conference: the bridge is deleted, the circuit is
// given back to the conference shell or deleted, the sides renegotiate their
// media between themselves and a pending remove-parties request is answered
// (states 12, 6, 13 and, for the circuit's deletion, 7).
//
// A bridge deletion or a stop request the other side refuses is asked once
// more; refused again, the bridge is released at once or the circuit taken
// as no longer the leg's, the failure goes to the operator log and the
// release goes on, so that no supervisor stays joined to the call.
#include <cstring>

#include "OpLog.h"
#include "SilmCallData.h"
#include "SilmMediaInterfaces.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcBridgeUtility.h"
#include "SvcCallState.h"
#include "SvcCshUtility.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "silmapiLeg.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"

namespace silmService
{
namespace
{
constexpr uint32_t kStopAndHandBack = 8;
constexpr int32_t kBridgeDeleted = 3;
constexpr int32_t kBridgeReleased = 5;
constexpr int32_t kDeleteCircuitIndex = 1;
constexpr uint32_t kOpLogReleaseGivenUp = 0x320052;

sSilmApiABView& ab() { return SilmApiABCurrentContext().ab(); }
bool circuitOwned() { return (ab().m_flags & SILM_API_F_CIRCUIT_OWNED) != 0; }
void clearCircuitOwned() { ab().m_flags &= static_cast<uint8_t>(~SILM_API_F_CIRCUIT_OWNED); }

bool askedAgain(uint8_t bit)
{
    if ((ab().m_releaseRetries & bit) != 0) return false;
    ab().m_releaseRetries |= bit;
    return true;
}

// The bridge service refused the deletion: asked once more (true: wait for
// its answer), else the bridge is released at once and reported.
bool bridgeRefused(UceDistributor* distributor)
{
    const int32_t bridge = ab().m_bridgeId;
    if (bridge >= 0 && askedAgain(SILM_API_RETRY_BRIDGE_DELETE)) {
        SilmTraceWarning("The bridge %d was not deleted: asked again", bridge);
        if (SilmApiABSendDeleteBridgeReq(distributor) == 1) return true;
    }
    if (bridge >= 0) bridgeUtility::ReleaseBridge(static_cast<uint32_t>(bridge), UceCurrCtxname);
    SilmTraceError("The conference bridge %d could not be deleted: released", bridge);
    OpLogReport("silmapiLegRelease", __LINE__, 29, 2, kOpLogReleaseGivenUp,
                "SILM: the monitoring bridge %d of call %s could not be deleted and was released", bridge,
                ctxToStr(UceCurrCtxname));
    ab().m_bridgeId = -1;
    return false;
}

// The conference shell refused to stop: asked once more (true: wait for its
// answer), else the circuit is no longer taken as the leg's and reported.
bool shellRefused(UceDistributor* distributor)
{
    if (askedAgain(SILM_API_RETRY_SHELL_STOP)) {
        SilmTraceWarning("The conference shell did not stop: asked again");
        if (SilmCShellInterface::sendStopInterceptingMedia(distributor, kStopAndHandBack) == 1) return true;
    }
    SilmTraceError("The conference shell did not stop intercepting the call's media");
    OpLogReport("silmapiLegRelease", __LINE__, 29, 2, kOpLogReleaseGivenUp,
                "SILM: the conference shell of call %s did not give the monitoring circuit back",
                ctxToStr(UceCurrCtxname));
    clearCircuitOwned();
    return false;
}

enum class eAnswer
{
    Ignored,
    Done,
    Again,
};

eAnswer bridgeAnswer(UceDistributor* distributor)
{
    try {
        const sUceBridgeResp answer = SilmApiReadBridgeAnswer(distributor);
        if (answer.m_respType != kBridgeDeleted && answer.m_respType != kBridgeReleased) {
            SilmTraceInfo("Received BridgeResp of type %d.Ignoring...", answer.m_respType);
            return eAnswer::Ignored;
        }
        if (answer.m_result != 0) throw SilmException("FAILED deleting the conference bridge");
        ab().m_bridgeId = -1;
        return eAnswer::Done;
    } catch (const SilmException& e) {
        e.Log();
        return bridgeRefused(distributor) ? eAnswer::Again : eAnswer::Done;
    }
}

eAnswer shellAnswer(void* event, UceDistributor* distributor)
{
    try {
        const auto* e = static_cast<UceEvent*>(event);
        if (e != nullptr && e->get_event_id() == EvUCEConfShellError)
            throw SilmException("CShell response not Success.Rejecting request....");
        sUceCshResp answer{};
        if (!SilmGetCShellRespData(answer, distributor)) throw SilmException("FAILED retrieving the ConfShellResp data.");
        if (answer.m_errorCode != 0) throw SilmException("CShell response not Success.Rejecting request....");
        clearCircuitOwned();
        return eAnswer::Done;
    } catch (const SilmException& e) {
        e.Log();
        return shellRefused(distributor) ? eAnswer::Again : eAnswer::Done;
    }
}
}  // namespace

int SilmApiABDeleteConfResources(UceDistributor* distributor)
{
    bool bridgePending = false;
    if (ab().m_bridgeId >= 0) {
        bridgePending = true;
        if (SilmApiABSendDeleteBridgeReq(distributor) != 1) {
            SilmTraceInfo("FAILED sending DeleteBridge request.");
            ab().m_bridgeId = -1;
            bridgePending = false;
        }
    }
    bool circuitPending = false;
    if (circuitOwned()) {
        circuitPending = true;
        if (SilmCShellInterface::sendStopInterceptingMedia(distributor, kStopAndHandBack) != 1) {
            SilmTraceInfo("FAILED sending StopIntcpMedia to CSh.");
            clearCircuitOwned();
            circuitPending = false;
        }
    } else {
        SilmTraceInfo("Circuit is NOT owned by the SILMAPI model.");
    }
    // Only with both answers to come does the leg wait for them; a bridge
    // deletion alone is not awaited (its answer is buffered with the rest).
    if (bridgePending && circuitPending) return SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP;
    return SilmApiABDeleteOrHandoverCircuit(distributor);
}

int SilmApiABSendDeleteBridgeReq(UceDistributor* distributor)
{
    return bridgeUtility::DeleteBridge(distributor, SILMAB_API_BI_model_id, static_cast<uint32_t>(ab().m_bridgeId)) ? 1
                                                                                                                     : 2;
}

int SilmApiABDeleteOrHandoverCircuit(UceDistributor* distributor)
{
    if (circuitOwned()) {
        SilmTraceInfo("Waiting for ConfShell response.");
        return SILM_API_AB_WAIT_CSH_STOP_RESP;
    }
    cServicesContext* services = SilmApiABCurrentContext().getpServiceContext();
    if (cshUtility::getNumberOfOwners(services) == 0 && SilmApiABDeleteCircuit()) {
        cSilmDeleteCirquitMediaServerReq request;
        request.setSvcIndex(kDeleteCircuitIndex);
        SilmMediaServerInterface::raise(request, distributor);
        return SILM_API_AB_WAIT_MEDIA_SERVER_RESP;
    }
    if ((ab().m_flags & SILM_API_F_NO_REVERT) == 0) {
        SilmTraceInfo("Raising Media request.");
        cSilmMWCIMediaInfoRequest request;
        request.setDestination(0);
        SilmMWCIInterface::raise(request, distributor, false);
    }
    if ((ab().m_flags & SILM_API_F_REM_PARTIES_RESP_PENDING) != 0) SilmApiABSendRemPartiesResp(CSILM_SUCCESS);
    return 0;
}

bool SilmApiABDeleteCircuit()
{
    return !svcUtility::isCaleaEsCircuitActive();
}

int SilmApiABSendRemPartiesResp(int32_t code)
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    cSilmApiRemPartiesResp response;
    response.setResponseCode(code);
    response.setDestination(context.getPartnerSvcDestination());
    context.ab().m_flags &= static_cast<uint8_t>(~SILM_API_F_REM_PARTIES_RESP_PENDING);
    return SilmMWCIInterface::send(response);
}

int SilmApiABProcessMediaServerError(UceDistributor* distributor)
{
    // The sides' media information no longer passes through the leg: a
    // request handed back to its side reaches the other side at once.
    SilmApiABUnsubscriberForCallEvents(distributor);
    SilmApiAB_ErrorPartner(SILM_ERROR_SHELL_OR_BRIDGE);
    SilmApiABNotifyOutOfConference(distributor);
    return SilmApiABDeleteConfResources(distributor);
}

int SilmApiAB_ErrorPartner(int32_t code)
{
    cSilmErrorEv error;
    error.setErrorCode(code);
    error.setDestination(SilmApiABCurrentContext().getPartnerSvcDestination());
    return SilmMWCIInterface::send(error);
}

int SilmApiABWaitBridgeDeleteOrConfShellStopResp_BridgeSvcResp(void*, void* second)
{
    SilmTraceInfo("SilmApiABWaitBridgeDeleteOrConfShellStopResp_BridgeSvcResp");
    switch (bridgeAnswer(SilmApiDistributorOf(second))) {
    case eAnswer::Done: return SILM_API_AB_WAIT_CSH_STOP_RESP;
    default: return -1;
    }
}

int SilmApiABWaitBridgeDeleteOrConfShellStopResp_CShResp(void* event, void* second)
{
    SilmTraceInfo("SilmApiABWaitBridgeDeleteOrConfShellStopResp_CShResp");
    switch (shellAnswer(event, SilmApiDistributorOf(second))) {
    case eAnswer::Done: return SILM_API_AB_WAIT_BRIDGE_DELETE_RESP;
    default: return -1;
    }
}

int SilmApiABWaitBridgeDeleteResp_BridgeSvcResp(void*, void* second)
{
    SilmTraceInfo("SilmApiABWaitBridgeDeleteResp_BridgeSvcResp");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    switch (bridgeAnswer(distributor)) {
    case eAnswer::Done: return SilmApiABDeleteOrHandoverCircuit(distributor);
    default: return -1;
    }
}

int SilmApiABWaitConfShellStopResp_CShResp(void* event, void* second)
{
    SilmTraceInfo("SilmApiABWaitConfShellStopResp_CShResp");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    switch (shellAnswer(event, distributor)) {
    case eAnswer::Done: return SilmApiABDeleteOrHandoverCircuit(distributor);
    default: return -1;
    }
}
}  // namespace silmService
