// Handlers of the applications' call-control requests on the call-engine
// road: MakeCall, ClearConnection and the common admission of a request.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaPostDialDigits.h"
#include "CstaServicesPermittedFacts.h"
#include "CstaServicesPermittedRules.h"
#include "CstaSysStatus.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUceRequest.h"
#include "CstaUtils.h"
#include "CstaXml.h"
#include "CtigateContextMarks.h"
#include "CtigateCpThread.h"
#include "CtigateEvent.h"
#include "CtigateFirstParty.h"
#include "CtigateRequestChecks.h"
#include "CtigateRequestFields.h"
#include "CstaHeartBeat.h"
#include "CtigateUceTimeout.h"
#include "OpOvl.h"
#include "SdalSvcData.h"
#include "SsalConfData.h"
#include "CstaVytData.h"
#include "CtigateOutgoing.h"
#include "cSmNetworkInterfaces.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int32_t CCFLAG_MAKECALL_PAUSED = 0x20000;
constexpr std::size_t MAX_GENERATED_DIGITS = 32;
constexpr int32_t CCFLAG_NO_RESPONSE = 0x4;
constexpr int32_t CTIGATE_ANSWER_RECALL_TIMEOUT_MS = 15000;
constexpr int32_t CCFLAG2_SEAMLESS_HANDOVER = 0x8000;
constexpr int32_t CCFLAG2_CLEAR_WHOLE_CALL = 0x80000;

// A switch conference whose call has the reported call id (text).
bool inSwitchConference(const std::string& callId)
{
    if (callId.size() != 32)
        return false;
    SSAL::sConfData conf;
    unsigned char bin[16] = {};
    cCstaCallContext::reportedCallIdStringToBin(callId.c_str(), bin);
    std::memcpy(conf.m_confContext.m_name, bin, sizeof conf.m_confContext.m_name);
    return SSAL::SsalConfDataModifier::getConfDataEntry(conf) == SSAL::SSAL_OK;
}

// A pending node shutdown refuses a new call while the partner's primary
// address is not in fail-over. The operation table (in memory) is asked
// first: the addresses are read from the settings only when it refuses.
bool refusedForShutdown()
{
    if (doesOperationTableAllowNewTransaction())
        return false;
    cSmNetworkInterfaces interfaces("CstaAddress");
    interfaces.load();
    return !interfaces.getFailoverFlag(cSmNetworkInterfaces::REMOTE_PRIM);
}

void dropContext(const cCtigateEvent& e)
{
    if (cCstaCallContext::delCstaCallContextFromSharedMemory(e.m_cstaCtxId) != 0)
        CSTA_ERR("[%s:%d] CstaRequestMakeCall: Failed to remove context entry.", e.m_cstaCtxId, e.m_seqId);
    else
        CSTA_INF("[%s:%d] CstaRequestMakeCall: Context entry removed successfully.", e.m_cstaCtxId, e.m_seqId);
}

// Deletes the context a refused call-starting request came with, traced
// under the handler's name.
void dropAs(const char* handler, const cCtigateEvent& e)
{
    if (cCstaCallContext::delCstaCallContextFromSharedMemory(e.m_cstaCtxId) != 0)
        CSTA_ERR("[%s:%d] %s: Failed to remove context entry.", e.m_cstaCtxId, e.m_seqId, handler);
    else
        CSTA_INF("[%s:%d] %s: Context entry removed successfully.", e.m_cstaCtxId, e.m_seqId, handler);
}

// An overloaded node refuses new calls: the system status is set before the
// answer.
bool overloadRefused(const char* handler, cCtigateEvent* e)
{
    if (OpOvl_reject_new_call() == 0)
        return false;
    cSysStatus::setSysStatus(CSTA_STATUS_OVERLOAD_REACHED, true);
    RejectApplicationRequest(e, CTIGATE_ERR_RESOURCE, "networkBusy");
    dropAs(handler, *e);
    return true;
}

constexpr int32_t CTIGATE_JOINCALL_TIMEOUT_MS = 30000;
constexpr int32_t CCFLAG_SILENT_JOIN = 0x100000;
constexpr int32_t FLOW_RECEIVE = 2, FLOW_TRANSMIT_RECEIVE = 3;

int rejectAndDrop(cCtigateEvent* e, int category, const char* value)
{
    RejectApplicationRequest(e, category, value);
    dropContext(*e);
    return CTIGATE_RESULT_NO_CHANGE;
}

// The mark of a held call that is the device's only call: the services
// permitted an application provisioned for consultation on hold sees for it
// include ConsultationCall.
constexpr int32_t kConsultationHoldMark = 0x10000;

// Attaches the call-engine request of the event and starts its timer.
// An alternate on its way to the engine marks both its calls (the held one
// the request runs on, and the active one it names) until it is answered;
// a refusal takes the marks off again.
void markAlternateInProgress(const cCtigateEvent& e)
{
    if (e.m_eventId != EvCstaAlternateRequest || e.m_pElement == nullptr)
        return;
    std::string callId;
    e.m_pElement->GetData("activeCall/callID", callId);
    const char* key = e.m_activeDevice.m_isCstaUID == 0 ? e.m_activeDevice.uKeyOrUID.primeDn : "";
    char international[64] = {};
    if (key[0] != '\0')
        CstaGetInternationalNumFormat(key, international, nullptr, false, nullptr);
    const char* lineKey = international[0] != '\0' ? international : nullptr;
    char active[17] = {};
    if (callId.empty() || cCstaCallContext::getCstaCallContextIDFromReportedID(
                              callId.c_str(), e.m_activeDevice.deviceID.m_dn, active, nullptr, lineKey, false) != 0)
        return;
    CSTA_DET("Set CCFLAG2_ALTERNATE_INPROGRESS flag on active context %s and held context %s", active, e.m_cstaCtxId);
    for (const char* id : {static_cast<const char*>(active), static_cast<const char*>(e.m_cstaCtxId)})
    {
        int32_t bits = CCFLAG2_ALTERNATE_INPROGRESS;
        cCstaCallContext::setCstaFlag(id, bits, true);
    }
}

void toEngine(cCtigateEvent* e, int32_t kind, const char* name, int32_t timerMs = CTIGATE_UCE_REQUEST_TIMEOUT_MS)
{
    e->attach(std::make_unique<cCtigateUceRequest>(*e, static_cast<uint32_t>(getReqSeqId()), kind),
              CTIGATE_OUT_UCE_REQUEST);
    markAlternateInProgress(*e);
    if (CtigateStartUceRequestTimer(e->m_cstaCtxId, timerMs))
        CSTA_DET("[%s:%d] Timer set for %s request", e->m_cstaCtxId, e->m_seqId, name);
}
} // namespace

// True (and the refusal attached) when the services permitted stored with
// the call do not take the request.
bool CstaRejRequestPermitted(int32_t kind, const char* name, cCtigateEvent* e)
{
    if (e->m_pElement == nullptr)
        return false;
    unsigned tag = static_cast<unsigned>(e->m_pElement->GetTagId());
    const bool onActive = kind == CSTA_REQ_ALTERNATECALL || kind == CSTA_REQ_TRANSFERCALL ||
                          kind == CSTA_REQ_CONFERENCECALL || kind == CSTA_REQ_ADD2CONFERENCE;
    const char* ctxId = onActive && e->m_cstaActiveCtxId[0] != '\0' ? e->m_cstaActiveCtxId : e->m_cstaCtxId;
    if (ctxId != e->m_cstaCtxId)
        CSTA_INF("ServicesPermitted check from ctxId %s instead of %s because of request %s", ctxId, e->m_cstaCtxId,
                 name);
    int32_t state = 0, flags2 = 0, stored = 0;
    cCstaCallContext::getConnectionState(e->m_cstaCtxId, state);
    cCstaCallContext::getCstaFlag(e->m_cstaCtxId, flags2, true);
    if (kind == CSTA_REQ_ACCEPTCALL && state == CSTA_OFFERED)
    {
        CSTA_INF("CstaRejRequestPermitted::Accept call allowed in offered state");
        return false;
    }
    if (tag == static_cast<unsigned>(GetCSTATags().GetIdFromString("AlternateCall")) && state == CSTA_ALERTING)
    {
        CSTA_INF("CstaRejRequestPermitted::AlternateCall allowed in alerting state as AnswerCalll");
        return false;
    }
    if (kind == CSTA_REQ_SINGLESTEPTRANSFERCALL && CtigateGetPrivateItem(*e->m_pElement, "seamlessHandover") == "true")
        tag = 2434;
    cCstaCallContext::getServicesPermitted(ctxId, stored);
    if (CheckRequestInStoredServicesPermitted(tag, stored))
        return false;
    // The stored services are every application's; a consultation from a
    // held call is offered only to the applications provisioned for it (the
    // event filter adds it to what they see), so it is taken from them.
    int32_t flags = 0;
    if (kind == CSTA_REQ_CONSULTCALL && cCstaCallContext::getCstaFlag(ctxId, flags) == 0 &&
        (flags & kConsultationHoldMark) != 0 && CstaVytData::GetConsultationCallOnHold(e->m_connHdl))
    {
        CSTA_INF("ConsultationCall from the held call of ctxId %s: the application consults on hold", ctxId);
        return false;
    }
    CSTA_INF("Request rejected because request %u not found in stored servicesPermitted 0x%x from ctxId %s with "
             "ccflags2=0x%x.",
             tag, static_cast<unsigned>(stored), ctxId, static_cast<unsigned>(flags2));
    if ((flags2 & 0x6000) != 0)
        RejectApplicationRequest(e, CTIGATE_ERR_RESOURCE, "resourceBusy");
    else
        RejectApplicationRequest(e, CTIGATE_ERR_OPERATION, "requestIncompatibleWithConnection");
    return true;
}

// The admission of a call-control request on a call: the refusal checks,
// then the phone (first-party control) or the call engine.
int CstaPerformRequest(cCtigateEvent* e, int32_t kind, const char* name)
{
    // The checks every call-control request passes, in this order.
    if ((kind != CSTA_REQ_CALLBACKCALLRELATED && kind != CSTA_REQ_CALLBACKNONCALLRELATED &&
         CstaRequestIncompatibleWithOnsCallRej(e, kind)) ||
        CstaDeflectReqReject(kind, e) || CstaMultipleContactRejReq(kind, e) || CstaConnOnSecondaryLine(e) ||
        CstaRejRequestPermitted(kind, name, e))
        return CTIGATE_RESULT_NO_CHANGE;
    switch (CstaChooseFirstParty(e, kind))
    {
    case FIRST_PARTY_SENT: return CTIGATE_RESULT_SAVE_AND_SEND;
    case FIRST_PARTY_REFUSED: return CTIGATE_RESULT_NO_CHANGE;
    default: break;
    }
    int32_t state = 0;
    cCstaCallContext::getConnectionState(e->m_cstaCtxId, state);
    // The answer of a call-back recall waits longer.
    if (kind == CSTA_REQ_ANSWERCALL && state == CSTA_INITIATED)
    {
        e->attach(std::make_unique<cCtigateUceRequest>(*e, static_cast<uint32_t>(getReqSeqId()), kind),
                  CTIGATE_OUT_UCE_REQUEST);
        if (CtigateStartUceRequestTimer(e->m_cstaCtxId, CTIGATE_ANSWER_RECALL_TIMEOUT_MS))
            CSTA_DET("[%s:%d] Timer set for Answer Call request for callback recall", e->m_cstaCtxId, e->m_seqId);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    toEngine(e, kind, name);
    return CTIGATE_RESULT_NO_CHANGE;
}

int CstaRequestMakeCall(cCtigateEvent* event, cCstaCallContext*)
{
    cCtigateEvent& e = *event;
    const char* calling = e.m_callingDevice.deviceID.m_dn;
    if (CstaRequestInvalidDevicIDsRej(event) || CstaSvcNotAssignedRej(calling, event) ||
        CstaRequestCallingIdInvalidPhantomLine(event) || deviceHasPausedMessage(calling, event))
    {
        dropContext(e);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    if (refusedForShutdown())
    {
        CSTA_INF("CstaRequestMakeCall: Rejecting MakeCall because node shutdown is pending");
        return rejectAndDrop(event, CTIGATE_ERR_OPERATION, "generic");
    }
    if (OpOvl_reject_new_call() != 0)
    {
        cSysStatus::setSysStatus(CSTA_STATUS_OVERLOAD_REACHED, true);
        return rejectAndDrop(event, CTIGATE_ERR_RESOURCE, "networkBusy");
    }

    if (e.m_eventId == EvCstaMakeCallRequest && CstaRequestIncompatibleWithOnsCallRej(event, CSTA_REQ_MAKECALL))
    {
        dropContext(e);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    int32_t flags = 0;
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, flags);
    // The device's kept facts (read once while the data stay unchanged).
    const bool onsRoad = SpOnsActive(calling) && !e.m_onsTargetDevice.IsEmpty();
    if (!onsRoad && !SpMultipleContacts(calling) && e.m_eventId == EvCstaMakeCallRequest)
    {
        bool auditSent = false, keyMismatch = false;
        const bool paused = (flags & CCFLAG_MAKECALL_PAUSED) != 0;
        const bool hasCall = cCstaCallContext::deviceDNHasCalls(calling, e.m_cstaCtxId, !paused, auditSent,
                                                                keyMismatch, nullptr, false);
        if (hasCall && auditSent && !paused)
        {
            int32_t bits = CCFLAG_MAKECALL_PAUSED;
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
            return CTIGATE_RESULT_PAUSE;
        }
        (void)keyMismatch;
        if (hasCall && CstaMakeCallOverTwoCallLimitRej(event))
        {
            dropContext(e);
            return CTIGATE_RESULT_NO_CHANGE;
        }
    }
    const char* key = e.m_activeDevice.m_isCstaUID == 0 ? e.m_activeDevice.uKeyOrUID.primeDn : "";
    if (e.m_eventId == EvCstaMakeCallRequest && std::strlen(key) > 1 && (flags & CCFLAG_MAKECALL_PAUSED) != 0 &&
        !CstaCheckIfPossibleMakeCallRequestFromLine(e.m_cstaCtxId, calling, key, event))
    {
        dropContext(e);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    if (!e.m_onsTargetDevice.IsEmpty())
        CSTA_INF("MakeCall with ONS device (%s)", e.m_onsTargetDevice.c_str());
    cCstaCallContext::setConnectionState(e.m_cstaCtxId, CSTA_NULL);
    cCstaCallContext::setCalledDeviceDN(e.m_cstaCtxId, e.m_calledDevice.deviceID.m_dn);
    cCstaCallContext::setCallingDeviceDN(e.m_cstaCtxId, calling);
    cCstaCallContext::setMediaType(e.m_cstaCtxId, e.m_mediaType);
    if (e.m_eventId == EvCstaMakeCallRequest && e.m_pElement != nullptr)
    {
        std::string digits = CtigateGetPrivateItem(*e.m_pElement, "postDialDigits");
        if (!digits.empty())
        {
            for (char& c : digits)
                if (c == ';')
                    c = ',';
            if (!isValidGeneratedDigits(digits.c_str()))
            {
                CSTA_ERR("[%s:%d] CstaRequestMakeCall: Rejected because invalid postDial digits '%s'", e.m_cstaCtxId,
                         e.m_seqId, digits.c_str());
                return rejectAndDrop(event, CTIGATE_ERR_OPERATION, "generic");
            }
            // Sent into the call once it is answered.
            AddPostDialDigits(e.m_cstaCtxId, digits.c_str());
        }
    }
    switch (CstaChooseMakeCallRoad(event))
    {
    case FIRST_PARTY_SENT: return CTIGATE_RESULT_SAVE_AND_SEND;
    case FIRST_PARTY_REFUSED:
        RemovePostDialDigits(e.m_cstaCtxId);
        dropContext(e);
        return CTIGATE_RESULT_NO_CHANGE;
    default: break;
    }
    toEngine(event, CSTA_REQ_MAKECALL, "MakeCall");
    return CTIGATE_RESULT_NO_CHANGE;
}

int CstaRequestClearConnection(cCtigateEvent* event, cCstaCallContext*)
{
    cCtigateEvent& e = *event;
    const std::string dev = e.m_activeDevice.deviceID.m_dn;
    std::string callId;
    if (e.m_pElement != nullptr)
        e.m_pElement->GetData("connectionToBeCleared/callID", callId);
    // A member of a switch conference that is no CSTA device is released
    // through the conference.
    if (!CstaServiceProvisionedForDN(dev.c_str()) && inSwitchConference(callId))
    {
        CSTA_INF("Clear connection request for releasing the non Csta LC member %s", dev.c_str());
        return CstaPerformRequest(event, CSTA_REQ_CLEARCONNECTION, "Clear Connection");
    }
    if (CstaClearConnOnSecondaryLine(event))
        return CTIGATE_RESULT_NO_CHANGE;
    // A connection in seamless handover is cleared only by a handover clear,
    // and a handover clear acts only on such a connection.
    int32_t flags2 = 0;
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, flags2, true);
    const bool handover =
        e.m_pElement != nullptr && CtigateGetPrivateItem(*e.m_pElement, "seamlessHandover") == "true";
    if (handover && (flags2 & CCFLAG2_SEAMLESS_HANDOVER) == 0)
    {
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidConnectionID");
        return CTIGATE_RESULT_NO_CHANGE;
    }
    if (!handover && (flags2 & CCFLAG2_SEAMLESS_HANDOVER) != 0)
    {
        RejectApplicationRequest(event, CTIGATE_ERR_STATE, "invalidConnectionState");
        return CTIGATE_RESULT_NO_CHANGE;
    }
    // A hunt group under an application's heartbeat control is cleared only
    // by its controlling application on a call of the group.
    if (cHeartBeatCore::getInstance().heartBeatClearConnReqReject(event))
        return CTIGATE_RESULT_NO_CHANGE;
    // The device's contexts of the call to clear (by its reported call id,
    // as the store keeps them per device), not all its calls.
    std::vector<cCstaCallContext> contexts;
    cCstaCallContext::getCstaCallContextsOfDeviceCall(contexts, dev.c_str(), callId.c_str());
    const bool sba = CstaVytData::getCstaEnableSharedBridgedAppearances(e.m_connHdl);
    int r = CTIGATE_RESULT_NO_CHANGE;
    int i = 0;
    for (const cCstaCallContext& c : contexts)
    {
        char rcid[33];
        cCstaCallContext::reportedCallIdBinToString(c.m_reportedCallId, rcid);
        CSTA_DET("checking call %d of %d for device %s reportedId(%s) eventId(%s) uceCtx(%s) uceAlias(%s)\n", ++i,
                 static_cast<int>(contexts.size()), dev.c_str(), rcid, callId.c_str(), c.m_uceCallContextId,
                 c.m_uceAlias);
        char* prime = e.m_activeDevice.m_isCstaUID == 0 ? e.m_activeDevice.uKeyOrUID.primeDn : nullptr;
        const std::string key = prime != nullptr ? std::string(uceGetText(prime, 32)) : std::string();
        if (callId != rcid || key != c.m_keyId || !cCstaCallContext::CompareONDStrings(c.m_onsDevice, e.m_onsDevice.c_str()) ||
            (c.m_flags2 & CCFLAG_NO_RESPONSE) != 0)
            continue;
        if (e.outgoing() != nullptr)
        {
            e.outgoing()->send(nullptr, 0);
            e.attach(nullptr, CTIGATE_OUT_NONE);
        }
        // Without a line key the engine clears the whole call: so when the
        // call has no other line here, when a non-SBA application clears a
        // ringing line, or when the request was found without a key.
        const bool alertingLine = !sba && c.m_connectionState == CSTA_ALERTING && c.m_keyId[0] != '\0';
        const bool wholeCall = (c.m_flags2 & CCFLAG2_CLEAR_WHOLE_CALL) != 0;
        if (!key.empty() || alertingLine || wholeCall)
        {
            std::vector<cCstaCallContext> lines;
            cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(dev.c_str(), c.m_reportedCallId, lines);
            if ((lines.size() == 1 || alertingLine || wholeCall) && prime != nullptr)
            {
                prime[0] = '\0';
                int32_t bits = CCFLAG2_CLEAR_WHOLE_CALL;
                cCstaCallContext::removeCstaFlag(c.m_cstaCtxId, bits, true);
                CSTA_INF("Removing primeDN from request so that CSTA-SVC clears the entire call.");
            }
        }
        CstaCopyText(e.m_cstaCtxId, sizeof e.m_cstaCtxId, c.m_cstaCtxId);
        std::memset(&e.m_cstaCallContextId, 0, sizeof e.m_cstaCallContextId);
        std::memcpy(e.m_cstaCallContextId.contextName, c.m_cstaCtxId, strnlen(c.m_cstaCtxId, 16));
        e.m_cstaCallContextId.contextType = 90;
        std::memcpy(e.m_uceCallContextId.contextName, cCtigateEvent::strToCtx(c.m_uceCallContextId), 16);
        e.m_callSide = c.m_callSide;
        r = CstaPerformRequest(event, CSTA_REQ_CLEARCONNECTION, "Clear Connection");
    }
    return r;
}

// Requests on one connection that go to the call engine as they are.
int CstaRequestHold(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestHold");
    return CstaPerformRequest(event, CSTA_REQ_HOLDCALL, "Hold");
}

int CstaRequestRetrieve(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestRetrieve");
    // A held call is taken back only while the device's other calls are
    // ringing or held too.
    cCstaCallContext copy;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(event->m_cstaCtxId, copy) != 0)
        copy = cCstaCallContext{};
    cCstaCallContext::tDevStates legs;
    cCstaCallContext::getConnectionState(copy.m_deviceDN, legs, copy.m_onsDevice, copy.m_contactIPAddress,
                                         copy.m_contactPort, event->m_cstaCtxId, nullptr);
    if (copy.m_connectionState != CSTA_HOLD && copy.m_connectionState != CSTA_HOLDONHELD)
    {
        CSTA_INF("RetrieveCall rejected because retrieveed call leg found in state other than hold");
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithActiveDevice");
        return CTIGATE_RESULT_NO_CHANGE;
    }
    for (const auto& leg : legs)
    {
        CSTA_DET("RetrieveCall checking dn %s call leg state %d", copy.m_deviceDN, leg.second);
        if (leg.second != CSTA_ALERTING && leg.second != CSTA_HOLD && leg.second != CSTA_HOLDONHELD)
        {
            CSTA_INF("RetrieveCall rejected because call leg found in state other than hold");
            RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithActiveDevice");
            return CTIGATE_RESULT_NO_CHANGE;
        }
    }
    return CstaPerformRequest(event, CSTA_REQ_RETRIEVECALL, "Retrieve");
}

int CstaRequestAnswer(cCtigateEvent* event, cCstaCallContext* ctx)
{
    cCstaFctTrace fct("CstaRequestAnswer");
    CSTA_DET("[%s] CstaRequestAnswer: FSM State: (%d).\n", event->m_cstaCtxId,
             ctx != nullptr ? ctx->m_connectionState : 0);
    // The shared checks (one-number device, contacts) come in their order
    // inside the common admission.
    return CstaPerformRequest(event, CSTA_REQ_ANSWERCALL, "AnswerCall");
}

int CstaRequestGenerateDigits(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestGenerateDigits");
    const std::string digits = event->GetDigitsSeq();
    CSTA_DET("[%s:%d] CstaRequestGenerateDigits for device %s", event->m_cstaCtxId, event->m_seqId,
             event->m_activeDevice.deviceID.m_dn);
    // The configured flash-transfer sequence goes as a hook flash.
    if (GenerateDigitsForFlashTransfer(digits.c_str()))
    {
        event->m_generateDigits = true;
        return CstaPerformRequest(event, CSTA_REQ_GENERATEDIGITS, "Generate Digits");
    }
    if (CstaInvalidGenerateDigitsRej(digits.c_str(), event))
        return CTIGATE_RESULT_NO_CHANGE;
    if (digits.empty() || digits.size() > MAX_GENERATED_DIGITS)
    {
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidParameterValue");
        return CTIGATE_RESULT_NO_CHANGE;
    }
    return CstaPerformRequest(event, CSTA_REQ_GENERATEDIGITS, "Generate Digits");
}

int CstaRequestDeflect(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestDeflect");
    // The hunt-group rules of a deflect are among the shared checks of the
    // common admission, after the deflect's own.
    if (CstaRequestInvalidDevicIDsRej(event))
        return CTIGATE_RESULT_NO_CHANGE;
    // A deflect on behalf of another device (its service id in the vendor
    // data) waits until that device has no call.
    const std::string privateSid =
        event->m_pElement != nullptr ? CtigateGetPrivateItem(*event->m_pElement, "serviceId") : std::string();
    if (!privateSid.empty())
    {
        const std::string sid = ctireq::serviceId(privateSid);
        CSTA_INF("CstaRequestDeflect received with private sid %s which is serviceId %s", privateSid.c_str(),
                 sid.c_str());
        // Its calls as the device's connection states give them: one per
        // call, isolated legs and inactive shared appearances left out. A
        // device the store does not know goes on untraced.
        cCstaCallContext::tDevStates calls;
        if (cCstaCallContext::getConnectionState(sid.c_str(), calls, nullptr, nullptr, 0, "", nullptr) == 0)
        {
            if (!calls.empty())
            {
                CSTA_INF("CstaRequestDeflect rejected because serviceID %s has %d call(s)", sid.c_str(),
                         static_cast<int>(calls.size()));
                RejectApplicationRequest(event, CTIGATE_ERR_STATE, "invalidConnectionState");
                return CTIGATE_RESULT_NO_CHANGE;
            }
            CSTA_INF("CstaRequestDeflect NOT rejected because serviceID %s has no calls", sid.c_str());
        }
    }
    // A deflect without re-offer must name a one-number device.
    const bool noReOffer = event->m_pElement != nullptr && ctireq::hasVendorItem(*event->m_pElement, "noReOffer");
    if (noReOffer && event->m_onsTargetDevice.IsEmpty())
    {
        CSTA_INF("CstaRequestDeflect rejected because noReOffer private data sent with no OND");
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "privilegeViolationSpecifiedDevice");
        return CTIGATE_RESULT_NO_CHANGE;
    }
    if (RejectOnInvalidEPIDInTarget(event, "Deflect"))
        return CTIGATE_RESULT_NO_CHANGE;
    if (event->m_newDestinationDevice.IsEmpty())
    {
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidDestination");
        return CTIGATE_RESULT_NO_CHANGE;
    }
    return CstaPerformRequest(event, CSTA_REQ_DEFLECT, "Divert Call");
}

int CstaRequestJoinCall(cCtigateEvent* event, cCstaCallContext*)
{
    constexpr const char* NAME = "CstaRequestJoinCall";
    cCtigateEvent& e = *event;
    const char* calling = e.m_callingDevice.deviceID.m_dn;
    if (CstaRejectParticipationType(event) || CstaSvcNotAssignedRej(calling, event) ||
        CstaRejectMonitoringPartyONS(event) || CstaRequestInvalidDevicIDsRej(event) || SilmSvcNotAssignedRej(event) ||
        CstaRequestCallingIdInvalidPhantomLine(event))
    {
        dropAs(NAME, e);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    if (overloadRefused(NAME, event))
        return CTIGATE_RESULT_NO_CHANGE;
    CSTA_DET("ONS device is (%s)", e.m_onsTargetDevice.c_str());
    cCstaCallContext::setConnectionState(e.m_cstaCtxId, CSTA_NULL);
    cCstaCallContext::setCalledDeviceDN(e.m_cstaCtxId, e.m_calledDevice.deviceID.m_dn);
    cCstaCallContext::setCallingDeviceDN(e.m_cstaCtxId, calling);
    if (e.m_participationType == 2)
    {
        int32_t bits = CCFLAG_SILENT_JOIN;
        cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
        cCstaCallContext::setParticipationType(e.m_cstaCtxId, 2);
        cCstaCallContext::setFlowDirection(e.m_cstaCtxId, FLOW_RECEIVE);
        CSTA_DET("In joincall req the flowdirection is set to Receive");
    }
    else
    {
        cCstaCallContext::setParticipationType(e.m_cstaCtxId, 1);
        cCstaCallContext::setFlowDirection(e.m_cstaCtxId, FLOW_TRANSMIT_RECEIVE);
        CSTA_INF("In joincall req the flowdirection is set to Transmit & Receive");
    }
    toEngine(event, CSTA_REQ_JOINCALL, "JoinCall", CTIGATE_JOINCALL_TIMEOUT_MS);
    return CTIGATE_RESULT_NO_CHANGE;
}

int CstaRequestCallBackNonCallRelated(cCtigateEvent* event, cCstaCallContext*)
{
    constexpr const char* NAME = "CstaRequestCallBackNonCallRelated";
    cCtigateEvent& e = *event;
    const char* calling = e.m_callingDevice.deviceID.m_dn;
    if (CstaInvalidCallBackTargetDevice(e.m_callBackTargetDevice.deviceID.m_dn, event) ||
        CstaSvcNotAssignedRej(calling, event) || CstaCheckIfCallBackSvcNotProvsioned(calling, event))
    {
        dropAs(NAME, e);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    if (overloadRefused(NAME, event))
        return CTIGATE_RESULT_NO_CHANGE;
    cCstaCallContext::setConnectionState(e.m_cstaCtxId, CSTA_NULL);
    cCstaCallContext::setCallingDeviceDN(e.m_cstaCtxId, calling);
    toEngine(event, CSTA_REQ_CALLBACKNONCALLRELATED, "CallBackNonCallRelated");
    return CTIGATE_RESULT_NO_CHANGE;
}

int CstaRequestPickupCall(cCtigateEvent* event, cCstaCallContext*)
{
    constexpr const char* NAME = "CstaRequestPickupCall";
    constexpr int32_t GROUP_PICKUP = 22;
    cCtigateEvent& e = *event;
    const std::string active = e.m_activeDevice.deviceID.m_dn;
    CSTA_INF("CstaRequestPickupCall:to %s ", active.c_str());
    e.m_callingDevice.deviceID.setDn(active.c_str());
    if (CstaRequestInvalidDevicIDsRej(event) || CstaSvcNotAssignedRej(active.c_str(), event) ||
        CstaRequestCallingIdInvalidPhantomLine(event) || deviceHasPausedMessage(active.c_str(), event))
    {
        dropAs(NAME, e);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    const std::string dn16 = active.substr(0, 16);
    const auto noCallToPickUp = [&] {
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "privilegeViolationPickUpDevice");
        if (cCstaCallContext::delCstaCallContextFromSharedMemory(e.m_cstaCtxId) != 0)
            CSTA_ERR("[%s:%d] CstaRequestPickupCall: Failed to remove context entry.", e.m_cstaCtxId, e.m_seqId);
        else
            CSTA_INF("[%s:%d] CstaRequestPickupCall: Context entry removed successfully.No entry in ringing list",
                     e.m_cstaCtxId, e.m_seqId);
        return CTIGATE_RESULT_NO_CHANGE;
    };
    // The pickup services of the subscriber data.
    constexpr int32_t PICKUP_SERVICE_A = 92, PICKUP_SERVICE_B = 91;
    if (!SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn16.c_str(), PICKUP_SERVICE_A, 0) &&
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn16.c_str(), PICKUP_SERVICE_B, 0))
    {
        CSTA_INF("SDAL readServiceData for cpu service failed, DN = %s ", active.c_str());
        return noCallToPickUp();
    }
    CSTA_INF("SDAL readServiceData for cpu service ok, DN = %s", active.c_str());
    if (ringingListGetCalls(getCpuId(active.c_str()), getBGid(active.c_str())) <= 0)
        return noCallToPickUp();
    if (refusedForShutdown())
    {
        CSTA_INF("CstaRequestPickupCall: Rejecting CstaRequestPickupCall because node shutdown is pending");
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "generic");
        dropAs(NAME, e);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    if (overloadRefused(NAME, event))
        return CTIGATE_RESULT_NO_CHANGE;
    if (CstaRequestIncompatibleWithOnsCallRej(event, GROUP_PICKUP))
    {
        dropAs(NAME, e);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    CSTA_INF("Group pick up send uce request");
    toEngine(event, GROUP_PICKUP, "Group Pickup");
    return CTIGATE_RESULT_NO_CHANGE;
}
