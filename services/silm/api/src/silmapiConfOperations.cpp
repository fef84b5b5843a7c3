// The API monitoring conference's operations (event 85) and its exchange of
// add-parties and remove-parties requests with the API leg of the monitored
// call (states 1, 3, 4 and 6, and the circuit's creation and deletion
// answered in state 2).
//
// Every wait for the leg's add-parties answer is supervised; a time-out ends
// the conference, which the CTI side learns from the release report (the
// operation itself is not answered). An add-parties
// operation while a monitored call is in the conference is refused and the
// conference keeps its monitored call.
#include <cstring>

#include "SilmCallData.h"
#include "SilmMediaInterfaces.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcConfImpact.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "cUceRWCallContext.h"
#include "silmapiConference.h"
#include "silmapiExoRequest.h"
#include "silmapiImpact.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"
#include "silmsupPending.h"

namespace silmService
{
SilmApiCSvcContext& SilmApiCCurrentContext()
{
    if (g_pSilmApiCSvcContext == nullptr) throw SilmException("No API conference context is loaded");
    return *g_pSilmApiCSvcContext;
}

cSilmPendingPair SilmApiCPendingPair()
{
    SilmApiCSvcContext& context = SilmApiCCurrentContext();
    return cSilmPendingPair(context.conf().m_successHandler, context.conf().m_failureHandler);
}

void SilmApiCStopTimer()
{
    VytTmTimerId& id = SilmApiCCurrentContext().conf().m_msgTimerId;
    if (!SilmIsTimerRunning(id) || !SilmStopTimer(id)) SilmTraceWarning("Supervisor timer could not be stopped!");
    id = {};
}

namespace
{
void consume() { SilmApiCCurrentContext().consumeMessage = true; }


// The answer of the pending operation, success (0) or failure (1).
void answer(UceDistributor* distributor, int32_t code)
{
    SilmcApiSendApiBIResponse(distributor, SilmApiCCurrentContext().getPendingRequestorModel(), SilmCApiGetSilmOperationTypeResp(),
                              code);
}


void startTimer(int32_t ms, const char* failure)
{
    if (!SilmStartSupervisorTimer(ms)) SilmTraceInfo("%s", failure);
}

// Sends the add-parties request to the partner and supervises the answer.
bool sendAddParties()
{
    if (SilmApiCSendAddPartiesReq(SilmApiCCurrentContext().getPartnerSvcDestination()) != 1) return false;
    startTimer(SILM_API_C_ADD_PARTIES_TIMER_MS, "Could not start the SILM_API_C_ADDPARTIES_REQ_TIMER  timer");
    return true;
}

sSilmExoRequest requestOf(void* event)
{
    const auto* call = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    if (call == nullptr) throw SilmException("No operation request in the event");
    const cExoBargeInReqResp body(call->get_data());
    sSilmExoRequest request{};
    request.m_operationType = body.getType();
    request.m_requestorModel = body.getRequestorModel();
    request.m_responseRequired = body.getResponseRequired();
    request.m_impactCallParties = body.getImpactCallParties();
    for (int leg = 0; leg < 3; ++leg) request.m_portMode[leg] = body.getMode(leg);
    request.m_partnerContext = body.getPartnerContext();
    body.getPartnerAlias(request.m_partnerAlias);
    return request;
}

void traceModes()
{
    const sSilmBargeInOperationData& op = SilmApiCCurrentContext().getBargeInOperationData();
    SilmTraceInfo("Connection modes in request (%d,%d,%d)", op.m_portMode[0], op.m_portMode[1], op.m_portMode[2]);
}
}  // namespace

void SilmApiCRegisterPendingRoutines()
{
    for (tSilmPendingHandler routine :
         {SilmApiC_ExoBargeIn_BeginConfSuccess, SilmApiC_ExoBargeIn_BeginConfFailure, SilmApiC_ExoBargeIn_EndConfSuccess,
          SilmApiC_ExoBargeIn_EndConfFailure, SilmApiC_InConference_HoldReq_MSRspSuccess,
          SilmApiC_InConference_HoldReq_MSRspFailure, SilmApiC_Holding_RetrieveReq_MSRspSuccess,
          SilmApiC_Holding_RetrieveReq_MSRspFailure})
        SilmSupRegisterPendingRoutine(routine);
}

int SilmcApiSendApiBIResponse(UceDistributor* distributor, uceModelID_t requestor, int32_t answerType, int32_t code)
{
    if (code == SILMON_RESULT_SUCCESS && !SilmApiCCurrentContext().isApiResponseRequired()) return 1;
    cExoBargeInReqResp body;
    body.setType(answerType);
    body.setResponseCode(code);
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEExoBargeIn);
    ev->set_owner_model_id(requestor);
    ev->write_data(0, body.bytes(), cExoBargeInReqResp::kSize);
    if (ev.raise_event_on_distr(distributor) != 0) SilmTraceError("The operation's answer could not be raised");
    SilmTraceInfo("Sent operation(%d), response(%d) to model %d", answerType, code, static_cast<int>(requestor));
    SilmApiCCurrentContext().clearExoRequestData();
    return 1;
}

int32_t SilmCApiGetSilmOperationTypeResp()
{
    switch (SilmApiCCurrentContext().getPendingOperationType()) {
    case SILM_OP_BEGIN_CONF_REQ:
    case SILM_OP_ADD_PARTIES_REQ:
    case SILM_OP_REM_PARTIES_REQ:
    case SILM_OP_END_CONF_REQ: return SilmApiCCurrentContext().getPendingOperationType() + 1;
    default: return SILM_OP_UNDEFINED;
    }
}

int SilmApiC_WaitForApiReq_ExoBargeIn(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_WaitForApiReq_ExoBargeIn");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    consume();
    SilmApiCCurrentContext().storeExoRequestData(requestOf(event));
    switch (SilmApiCCurrentContext().getPendingOperationType()) {
    case SILM_OP_ADD_PARTIES_REQ:
        SilmTraceInfo("ADD_PARTIES_REQ received");
        if (sendAddParties()) return SILM_API_C_WAIT_ADD_PARTY_RESP;
        SilmTraceInfo("Failed Sending AddPartiesReq");
        answer(distributor, SILMON_RESULT_FAILURE);
        return -1;
    case SILM_OP_BEGIN_CONF_REQ:
        SilmTraceInfo("BEGIN_CONF_REQ received");
        traceModes();
        if (!SilmApiCCurrentContext().isImpactCallPartiesSet()) SilmApiCCurrentContext().clearPartnerServiceCtx();
        startTimer(SILM_API_C_MS_REQUEST_TIMER_MS, "Could not start the MS_REQUEST_TIMER_VALUE timer");
        SilmMediaServerInterface::createSilmApiCCirquit(distributor, SilmApiCCurrentContext().getExoReqConnectionMode(2));
        SilmApiCPendingPair().clear();
        SilmApiCPendingPair().set(SilmApiC_ExoBargeIn_BeginConfSuccess, SilmApiC_ExoBargeIn_BeginConfFailure);
        return SILM_API_C_WAIT_MS_RESP;
    case SILM_OP_END_CONF_REQ:
        SilmTraceInfo("END_CONF_REQ while out of conference.Rejecting...");
        answer(distributor, SILMON_RESULT_FAILURE);
        return -1;
    default:
        SilmTraceInfo("Handle UNDEFINED_OPERATION_TYPE");
        answer(distributor, SILMON_RESULT_FAILURE);
        return -1;
    }
}

int SilmApiC_ExoBargeIn_BeginConfSuccess(void*, void* second)
{
    SilmTraceInfo("SilmApiC_ExoBargeIn_BeginConfSuccess");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmApiCStopTimer();
    sSilmMediaServerInfo circuit{};
    if (!SilmGetMediaServerConferenceCircuitInfo(circuit)) {
        SilmTraceInfo("Failed retrieveing the circuit info.");
        answer(distributor, SILMON_RESULT_FAILURE);
        return SILM_API_C_WAIT_FOR_API_REQ;
    }
    SilmApiCCurrentContext().conf().m_supervisorCircuit = circuit;
    char text[sizeof circuit.m_circuit.m_circuitId + 1] = {};
    std::memcpy(text, circuit.m_circuit.m_circuitId, sizeof circuit.m_circuit.m_circuitId);
    SilmTraceInfo("Media server circuit created successfully with circuit id = %s gwindex =%d", text,
                  circuit.m_gwIndex);
    if (!SilmApiCCurrentContext().isImpactCallPartiesSet()) {
        answer(distributor, SILMON_RESULT_SUCCESS);
        return SILM_API_C_IN_CONFERENCE;
    }
    SilmTraceInfo("API Barge In ImpactCallParties set. Raise ADD_PARTY_REQ)");
    if (sendAddParties()) {
        SilmTraceInfo(" Raising ADD_PARTY_REQ to SILMC_API_BI_model_id");
        return SILM_API_C_WAIT_ADD_PARTY_RESP;
    }
    SilmTraceInfo("Failed BEGIN_CONF_RESP(fSILMON_RESULT_FAILURE)");
    answer(distributor, SILMON_RESULT_FAILURE);
    return SILM_API_C_WAIT_FOR_API_REQ;
}

int SilmApiC_ExoBargeIn_BeginConfFailure(void*, void* second)
{
    SilmTraceInfo("SilmApiC_ExoBargeIn_BeginConfFailure");
    SilmApiCStopTimer();
    answer(SilmApiDistributorOf(second), SILMON_RESULT_FAILURE);
    return 0;
}

int SilmApiCSendAddPartiesReq(const sSilmSendRecvInfo& destination)
{
    // The monitored call must be a live call of an engine of this node or its partner.
    if (!SilmIsEngineAlias(destination.m_alias, sizeof destination.m_alias) || !SilmIsDestinationValid(destination)) {
        SilmTraceError("The monitored call of the request is not a live call.");
        return 2;
    }
    sSilmSubDnInfo numbers{};
    sAssociatedDevice device{};
    sUceDisplayInfo display{};
    if (!SilmGetSubscriberDnByCallSide(numbers, device, 0) || UceRWcontext == nullptr ||
        UceRWcontext->getInternalDisplay(display, 0) != 1) {
        SilmTraceInfo("FAILED retrieving A side info.");
        return 2;
    }
    cSilmApiAddPartiesReq request;
    request.setSupervisorAssocDevice(device);
    request.setSupervisorDnInfo(numbers);
    request.setSupervisorDisplayInfo(display);
    request.setSupervisorCircuitInfo(SilmApiCCurrentContext().conf().m_supervisorCircuit);
    request.setSupervisorImpactLevel(UceRWcontext->getImpactLevel(0));
    cMsgSubDn target;
    if (UceRWcontext->getSelectedDn(target, 1) == 0) {
        SilmTraceInfo("FAILED retrieving B side selected Dn.");
        return 2;
    }
    request.setTargetDn(target);
    request.setConnectionModeA(SilmApiCCurrentContext().getExoReqConnectionMode(0));
    request.setConnectionModeB(SilmApiCCurrentContext().getExoReqConnectionMode(1));
    request.setDestination(destination);
    return SilmMWCIInterface::send(request);
}

int SilmApiC_WaitAddPartyResp_MWCInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_WaitAddPartyResp_MWCInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        size_t size = 0;
        const sUceMWCInfo* data = nullptr;
        SilmApiReadMwci(event, data, size, SILM_API_C_MWCI_READ_FAILURE);
        if (data->m_multiWayCallInfoType != UCE_MWCI_SILM_ADD_PARTY_RESP) {
            SilmTraceInfo("MWCI is not UCE_MWCI_SILM_ADD_PARTY_RESP. Ignore");
            return -1;
        }
        SilmApiCStopTimer();
        const cSilmApiAddPartiesResp response(data, size);
        if (response.getResponseCode() != CSILM_SUCCESS) {
            answer(distributor, SILMON_RESULT_FAILURE);
            return SilmApiCCurrentContext().conf().m_supervisorCircuit.m_hasCircuit != 0 ? SILM_API_C_IN_CONFERENCE
                                                                      : SILM_API_C_WAIT_FOR_API_REQ;
        }
        SilmTraceInfo("ADD_PARTIES RESP(CSILM_SUCCESS). Sending SILMON_RESULT_SUCCESS");
        SilmApiCStoreConferencedCallInfo(response);
        answer(distributor, SILMON_RESULT_SUCCESS);
        SilmApiCNotifyInConference(distributor);
        return SILM_API_C_IN_CONFERENCE;
    } catch (const SilmMediaServerException& e) {
        e.Log();
        return -1;
    }
}

void SilmApiCStoreConferencedCallInfo(const cSilmApiAddPartiesResp& response)
{
    sSilmApiCView& view = SilmApiCCurrentContext().conf();
    view.m_otherUceCtx = response.getPartnerUceCtx();
    view.m_otherAssocDevice = response.getPartnerAssocDevice();
    view.m_otherDn = response.getPartnerDnInfo();
    view.m_otherDisplay = response.getPartnerDisplayInfo();
    view.m_monitoredCstaCallId = response.getCSTA_CallID();
    view.m_otherCallSecure = response.getPartnerCallSecure();
    if (SilmApiIsSecurityZoneNotificationEnabled()) {
        view.m_callImpactLevel = response.getPartnerABLowerLevel();
        svcUtility::saveConfImpactLevelInSvcData(view.m_callImpactLevel, 1);
    }
    SilmApiCCurrentContext().storePartnerServiceCtx(response.getSource());
}

int SilmApiC_WaitAddPartiesResp_Timeout(void*, void* second)
{
    SilmTraceInfo("SilmApiC_WaitAddPartiesResp_Timeout");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmApiCCurrentContext().conf().m_msgTimerId = {};
    // No answer to the operation: the release report tells the CTI side
    // that the conference is gone.
    SilmApiCNotifyReleaseAck(distributor);
    if (SilmIsConfCircuitActive() && SilmApiCDeleteConferenceCircuit(distributor) != 1)
        SilmTraceInfo("FAILED sending DeleteConf request to MSS.");
    SilmRaiseReleaseEvent(distributor, 3, EvUCEReleaseReqS);
    return 0;
}

int SilmApiC_InConference_ExoBargeIn(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_InConference_ExoBargeIn");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    consume();
    const bool hadPartner = SilmApiCCurrentContext().hasPartnerService();
    const sSilmSendRecvInfo partner = SilmApiCCurrentContext().getPartnerSvcDestination();
    try {
        SilmApiCCurrentContext().storeExoRequestData(requestOf(event));
        switch (SilmApiCCurrentContext().getPendingOperationType()) {
        case SILM_OP_ADD_PARTIES_REQ:
            SilmTraceInfo("ADD_PARTIES_REQ received");
            if (hadPartner) {
                SilmApiCCurrentContext().storePartnerServiceCtx(partner);
                throw SilmException("AddPartiesReq while already in conference with partner.");
            }
            traceModes();
            if (sendAddParties()) return SILM_API_C_WAIT_ADD_PARTY_RESP;
            SilmApiCCurrentContext().clearPartnerServiceCtx();
            throw SilmException("FAILED sending AddPartiesReq to partner service.");
        case SILM_OP_END_CONF_REQ:
            SilmTraceInfo("END_CONF_REQ received");
            if (hadPartner) {
                if (SilmApiCSendRemPartiesReq(!SilmApiCCurrentContext().isImpactCallPartiesSet()) == 1)
                    return SILM_API_C_WAIT_REM_PARTIES_RESP;
                throw SilmException("FAILED sending RemPartiesReq to partner service.");
            }
            if (SilmApiCDeleteConferenceCircuit(distributor) == 1) {
                SilmApiCPendingPair().clear();
                SilmApiCPendingPair().set(SilmApiC_ExoBargeIn_EndConfSuccess, SilmApiC_ExoBargeIn_EndConfFailure);
                return SILM_API_C_WAIT_MS_RESP;
            }
            SilmTraceInfo("FAILED deleting the circuit.");
            answer(distributor, SILMON_RESULT_FAILURE);
            return 0;
        case SILM_OP_REM_PARTIES_REQ:
            SilmTraceInfo("REM_PARTIES_REQ received");
            if (!hadPartner) throw SilmException("RemPartiesReq while no partner service exists.");
            if (SilmApiCSendRemPartiesReq(SilmApiCCurrentContext().isImpactCallPartiesSet()) == 1) return SILM_API_C_WAIT_REM_PARTIES_RESP;
            SilmTraceInfo("FAILED sending RemPartiesResp to partner.");
            answer(distributor, SILMON_RESULT_FAILURE);
            return -1;
        default: throw SilmException("Request not valid in this state.");
        }
    } catch (const SilmException& e) {
        e.Log();
        answer(distributor, SILMON_RESULT_FAILURE);
        SilmApiCCurrentContext().clearExoRequestData();
        return -1;
    }
}

int SilmApiCSendRemPartiesReq(bool doNotRevert)
{
    cSilmApiRemPartiesReq request;
    request.setDoNotRevert(doNotRevert);
    request.setDestination(SilmApiCCurrentContext().getPartnerSvcDestination());
    const int sent = SilmMWCIInterface::send(request);
    if (sent == SILM_RC_SUCCESS) SilmApiCCurrentContext().clearPartnerServiceCtx();
    return sent;
}

int SilmApiC_RemPartiesResp_MWCInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_RemPartiesResp_MWCInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        size_t size = 0;
        const sUceMWCInfo* data = nullptr;
        SilmApiReadMwci(event, data, size, SILM_API_C_MWCI_READ_FAILURE);
        if (data->m_multiWayCallInfoType != 132) {
            SilmTraceInfo("MWCI is not REM_PARTIES_RESP");
            return -1;
        }
        const cSilmApiRemPartiesResp response(data, size);
        SilmApiCNotifyOutOfConference(distributor);
        if (SilmApiCCurrentContext().getPendingOperationType() == SILM_OP_REM_PARTIES_REQ) {
            const bool ok = response.getResponseCode() == CSILM_SUCCESS;
            SilmTraceInfo("REM_PARTIES_RESP.Sending SILMON_RESULT_%s", ok ? "SUCCESS" : "FAILURE");
            answer(distributor, ok ? SILMON_RESULT_SUCCESS : SILMON_RESULT_FAILURE);
            return SILM_API_C_IN_CONFERENCE;
        }
        if (SilmApiCDeleteConferenceCircuit(distributor) != 1)
            throw SilmMediaServerException("Failed sending DLCX request", SILM_API_C_DELETE_CIRCUIT_INDEX);
        SilmApiCPendingPair().clear();
        SilmApiCPendingPair().set(SilmApiC_ExoBargeIn_EndConfSuccess, SilmApiC_ExoBargeIn_EndConfFailure);
        return SILM_API_C_WAIT_MS_RESP;
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
}

int SilmApiC_ExoBargeIn_EndConfSuccess(void*, void* second)
{
    SilmTraceInfo("SilmApiC_ExoBargeIn_EndConfSuccess");
    answer(SilmApiDistributorOf(second), SILMON_RESULT_SUCCESS);
    svcUtility::clearConfImpactLevelInSvcData(1);
    return 0;
}

int SilmApiC_ExoBargeIn_EndConfFailure(void*, void* second)
{
    SilmTraceInfo("SilmApiC_ExoBargeIn_EndConfFailure");
    answer(SilmApiDistributorOf(second), SILMON_RESULT_FAILURE);
    svcUtility::clearConfImpactLevelInSvcData(1);
    return 0;
}
}  // namespace silmService
