// Request checks of the call-control handlers.
#include "CtigateRequestChecks.h"

#include "CstaAgentStates.h"
#include "CstaAppSessionRecord.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaEnums.h"
#include "CstaHeartBeat.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateCpThread.h"
#include "CtigateEvent.h"
#include "CtigateOutgoing.h"
#include "MlhgTbl.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The characters GenerateDigits (and a MakeCall's post-dial digits) may
// carry: the twelve keys of a phone, the pause "," and "&", which ends the
// string.
constexpr const char* DIGITS_SUPPORTED = "0123456789*#,&";

std::string numberOf(const sCstaDeviceInfo& d)
{
    return std::string(d.deviceID.getDn());
}
} // namespace

// Builds the negative answer and hangs it on the event; sending it is left to whoever handles the
// event's outgoing message. The device, invoke ID and connection handle taken from the event tie
// the answer to the request. With a null event it does nothing, and a null value is sent as an
// empty text.
void RejectApplicationRequest(cCtigateEvent* event, int categoryTag, const char* value)
{
    cCstaFctTrace fct("RejectApplicationRequest");
    if (event == nullptr)
        return;
    auto response = std::make_unique<cCtigateApplResponse>(event->m_activeDevice.deviceID.m_dn, event->m_invokeId,
                                                           event->m_connHdl);
    auto error = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
    const char* category = GetCSTATags().GetStringFromId(categoryTag);
    // If the error element or the category name cannot be obtained, the answer is still attached,
    // only without the error content.
    if (error != nullptr && category != nullptr)
    {
        error->SetData(category, value != nullptr ? value : "");
        response->setCstaEvResponsePtr(std::move(error));
    }
    event->attach(std::move(response), CTIGATE_OUT_APPL_RESPONSE);
    CSTA_INF("[%s:%d] Service rejected due to %s", event->m_cstaCtxId, event->m_seqId, value != nullptr ? value : "");
}

// Checks the characters first and then the place of "&", which may stand only at the end. "12#,&"
// passes, while "12&3" and "12&&" fail because something follows the first "&". The limit of 32
// characters is applied by CstaRequestGenerateDigits, not here.
bool isValidGeneratedDigits(const char* digits)
{
    if (digits == nullptr || !isValidString(digits, DIGITS_SUPPORTED))
        return false;
    const char* amp = std::strchr(digits, '&');
    if (amp != nullptr && amp[1] != '\0')
    {
        CSTA_ERR("GenerateDigits string has characters after & in %s", digits);
        return false;
    }
    return true;
}

bool CstaInvalidDeviceIDRej(const char* deviceId, cCtigateEvent* event)
{
    // A null or empty number is no error here, so callers can pass optional fields without testing
    // them first.
    if (deviceId == nullptr || deviceId[0] == '\0' || isValidDeviceID(deviceId))
        return false;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidDeviceID");
    return true;
}

bool deviceHasPausedMessage(const char* dn, cCtigateEvent* event)
{
    if (!cCtigateCpThread::dnHasPausedMsg(dn))
        return false;
    // The refusal has the state category, as the number itself is valid and only its paused
    // message stands in the way.
    RejectApplicationRequest(event, CTIGATE_ERR_STATE, "invalidDeviceState");
    return true;
}

// Picks the second number to test by the event, then tests it together with the target one-number
// device. Events outside the switch return false with neither number looked at. Returns true when
// a refusal has been attached.
bool CstaRequestInvalidDevicIDsRej(cCtigateEvent* event)
{
    cCtigateEvent& e = *event;
    std::string second;
    switch (e.m_eventId)
    {
    case EvCstaDivertRequest:
    case EvCstaSingleStepTransferRequest:
    case EvCstaGroupPickupCallRequest:
        second = e.m_newDestinationDevice.c_str();
        break;
    case EvCstaMakeCallRequest:
    case EvCstaJoinCallRequest:
        second = numberOf(e.m_calledDevice);
        break;
    case EvCstaConsultRequest:
        // The consulted number is read from the request's element, so its visual separators must
        // come off before the validity test. For an event from another source the number stays
        // empty and passes.
        if (e.m_sourceKind == CTIGATE_SOURCE_REQUEST && e.m_pElement != nullptr)
        {
            e.m_pElement->GetData("consultedDevice", second);
            VString v{std::string_view(second)};
            CstaRemoveVisualSeparatorsFromDn(v, false);
            second = v.c_str();
        }
        break;
    default:
        return false;
    }
    // The short-circuit matters: once the first number is refused the second is not tested, so
    // only one refusal is attached.
    if (CstaInvalidDeviceIDRej(e.m_onsTargetDevice.c_str(), event) || CstaInvalidDeviceIDRej(second.c_str(), event))
        return true;
    if (std::strchr(e.m_onsTargetDevice.c_str(), '#') != nullptr)
    {
        CSTA_ERR("CstaRequestInvalidDevicIDsRej: OND cannot contain a # as it is assumed to be Account or AuthCode");
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidDestination");
        return true;
    }
    return false;
}

// Returns true when the number lacks the CSTA service. A MakeCall from a number that is no local
// subscriber is told the calling device is invalid; a local one without the service, or any other
// request, gets a privilege violation.
bool CstaSvcNotAssignedRej(const char* dn, cCtigateEvent* event)
{
    cCstaFctTrace fct("CstaSvcNotAssignedRej");
    if (CstaServiceProvisionedForDN(dn))
        return false;
    const bool makeCall = event != nullptr && event->m_eventId == EvCstaMakeCallRequest;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION,
                             makeCall && !isLocalSubscriber(dn) ? "invalidCallingDeviceID"
                                                                : "privilegeViolationSpecifiedDevice");
    return true;
}

bool CstaRequestCallingIdInvalidPhantomLine(cCtigateEvent* event)
{
    const sCstaDeviceInfo& calling = event->m_callingDevice;
    if (!CstaDevicePhantomLine(calling.deviceID.m_dn))
        return false;
    // primeDn holds a line key only while m_isCstaUID is 0, so the flag is tested before the text
    // is read.
    if (calling.m_isCstaUID != 0 || calling.uKeyOrUID.primeDn[0] == '\0')
        CSTA_INF("No primeDn provided - invalid");
    else
    {
        VString key{std::string_view(uceGetText(calling.uKeyOrUID.primeDn, 32))};
        CstaGetServiceID(key);
        if (std::strcmp(key.c_str(), calling.deviceID.m_dn) != 0)
            return false;
        CSTA_INF("primeDn invalid. same as phantom line");
    }
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "privilegeViolationSpecifiedDevice");
    return true;
}

// Applies to one kind of application connection only; others pass before any call is looked up.
bool CstaMakeCallOverTwoCallLimitRej(cCtigateEvent* event)
{
    const cCtigateEvent& e = *event;
    if (!CstaConnectionRecord::isConnectionHandleForPelantrova(e.m_connHdl))
        return false;
    std::vector<cCstaCallContext> calls;
    cCstaCallContext::getCstaCallContextsForDevice(calls, e.m_callingDevice.deviceID.m_dn, e.m_cstaCtxId);
    CSTA_INF("[%s:%d] CstaRequestMakeCall: Checking for Pelantrova with numCalls=%d.", e.m_cstaCtxId, e.m_seqId,
             static_cast<int>(calls.size()));
    if (calls.size() != 2)
        return false;
    for (const cCstaCallContext& c : calls)
    {
        const int32_t state = c.m_connectionState;
        // With two calls listed, each must be null or held for a new call to pass. Two held calls
        // pass; one held and one connected call give resourceBusy.
        if (state == CSTA_NULL || state == CSTA_HOLD || state == CSTA_HOLDONHELD)
            continue;
        CSTA_INF("[%s:%d] CstaRequestMakeCall: Rejecting MakeCall for Pelantrova because existing call in %d",
                 e.m_cstaCtxId, e.m_seqId, state);
        RejectApplicationRequest(event, CTIGATE_ERR_RESOURCE, "resourceBusy");
        return true;
    }
    return false;
}

// Here true means the MakeCall may go on, the opposite of the checks whose names end in Rej. On
// false the refusal is already attached and the caller drops the context. keyId must not be null,
// as it goes into strcmp.
bool CstaCheckIfPossibleMakeCallRequestFromLine(const char* ctxId, const char* callingDn, const char* keyId,
                                                cCtigateEvent* event)
{
    bool auditSent = false, keyMismatch = false;
    const bool found = cCstaCallContext::deviceDNHasCalls(callingDn, ctxId, false, auditSent, keyMismatch, keyId, true);
    // This case is settled before the key mismatch: a call from the primary line itself goes on
    // even if the look-up has also set keyMismatch.
    if (found && std::strcmp(callingDn, keyId) == 0)
    {
        CSTA_INF("MakeCall request from primary line which has an active call already (from the primary line as "
                 "well). Let's try with 3PCC setup...");
        return true;
    }
    if (keyMismatch)
    {
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithDevice");
        return false;
    }
    CSTA_INF("MakeCall request for dn that does not participates in hanged call.");
    return true;
}

bool CstaInvalidGenerateDigitsRej(const char* digits, cCtigateEvent* event)
{
    if (isValidGeneratedDigits(digits))
        return false;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidParameterValue");
    return true;
}

bool CstaRejectParticipationType(cCtigateEvent* event)
{
    const cCtigateEvent& e = *event;
    constexpr int SILENT = 2;
    // Type 0 is refused in each case. Another type needs a reported call ID, except the silent
    // one: type 1 without a call ID is refused, type 2 without one passes.
    if (e.m_participationType != 0 && (e.m_cstaReportedCallId[0] != '\0' || e.m_participationType == SILENT))
        return false;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidParticipationType");
    return true;
}

bool CstaCheckIfCallBackSvcNotProvsioned(const char* dn, cCtigateEvent* event)
{
    // One of the two call-back services is enough to pass; a null number is refused.
    if (dn != nullptr && (CstaIsDeviceAssignedCCNR(dn) || CstaIsDeviceAssignedCCBS(dn)))
        return false;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithDevice");
    return true;
}

bool CstaInvalidCallBackTargetDevice(const char* target, cCtigateEvent* event)
{
    // Besides a valid number, the words "ccb" and "CCB" are taken as a target. The comparison is
    // exact, so a mixed spelling such as "Ccb" has to pass as a device ID. The null test comes
    // first because strcmp needs a real string.
    if (target != nullptr &&
        (isValidDeviceID(target) || std::strcmp(target, "ccb") == 0 || std::strcmp(target, "CCB") == 0))
        return false;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidDeviceID");
    return true;
}

namespace
{
// The refusal of a Deflect, or null when it passes.
const char* deflectRefusal(const cCtigateEvent& e)
{
    const char* pilot = e.m_activeDevice.deviceID.m_dn;
    // The rules below concern hunt group pilots only. Another device, or a number of 30 or more
    // characters, passes without a group look-up.
    if (std::strlen(pilot) >= 30 || !cCstaAgentStateEvent::isMlhgGroup(pilot))
        return nullptr;
    MLHG::MlhgData group{};
    const int rc = MLHG::MlhgTblModifier::getMlhg(pilot, group);
    if (rc != MLHG::MLHG_OK)
    {
        CSTA_INF("Deflect request rejected.  MLHG data invalid.  Return code = %d.", rc);
        return "generic";
    }
    int32_t state = 0;
    const int stateRc = cCstaCallContext::getConnectionState(e.m_cstaCtxId, state);
    // Outside manual hunting a deflect passes only for a pilot that is itself a member of a hunt
    // group, and only if its call is not known to be queued. An unreadable state counts as not
    // queued here, whereas for a manual group it is refused further down.
    if (group.huntSequence != MLHG::MLHG_HUNT_SEQUENCE_MANUAL)
    {
        if (cCstaAgentStateEvent::isMlhgMember(pilot) && (stateRc != 0 || state != CSTA_QUEUED))
        {
            CSTA_INF("CstaDeflectReqReject() - The deflecting device is a Master MLHG Pilot. Allow DeflectCall");
            return nullptr;
        }
        return "serviceNotSupported";
    }
    if (stateRc != 0)
    {
        CSTA_INF("Deflect request rejected.  Connection state invalid.  Return code = %d.", stateRc);
        return "generic";
    }
    CstaAppSessionRecord session;
    if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(e.m_connHdl, session) != 0)
        session.m_appSessionID[0] = '\0';
    const std::string requesting(session.m_appSessionID, strnlen(session.m_appSessionID, sizeof session.m_appSessionID));
    char controlling[11] = {};
    bool otherSession = false;
    if (cHeartBeatCore::getInstance().heartBeatIsControllingApp(pilot, controlling))
    {
        CSTA_INF("HEART-BEAT: CstaDeflectReqReject() - Pilot DN belongs to Controlling App with sessionID %s.  "
                 "Deflect requested through sessionId %s",
                 controlling, requesting.c_str());
        if (requesting != controlling)
        {
            CSTA_INF("HEART-BEAT: CstaDeflectReqReject() - Sending negative response.");
            otherSession = true;
        }
    }
    else
        CSTA_INF("HEART-BEAT: CstaDeflectReqReject() - Pilot DN does not belongs to Controlling App.");
    // The state is judged before the session result is used, so it decides the error: a call that
    // is not queued gets requestIncompatibleWithActiveConnection even if another session controls
    // the pilot. Only a queued call can get the privilege violation.
    if (state != CSTA_QUEUED)
        return "requestIncompatibleWithActiveConnection";
    return otherSession ? "privilegeViolationSpecifiedDevice" : nullptr;
}
} // namespace

bool CstaDeflectReqReject(int32_t requestKind, cCtigateEvent* event)
{
    // CstaPerformRequest calls this for each request kind it admits, so kinds other than Deflect
    // must return here.
    if (requestKind != CSTA_REQ_DEFLECT)
        return false;
    const char* refusal = deflectRefusal(*event);
    if (refusal == nullptr)
        return false;
    CSTA_INF("Deflect request rejected.  Conn handle: %d, reason: %s", event->m_connHdl, refusal);
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, refusal);
    return true;
}

// Refuses requests that would join or switch calls held on different contacts of one device, and
// an AnswerCall where several contacts could be meant. Returns true when a refusal has been
// attached; kinds outside the switch pass.
bool CstaMultipleContactRejReq(int32_t requestKind, cCtigateEvent* event)
{
    cCtigateEvent& e = *event;
    switch (requestKind)
    {
    case CSTA_REQ_RECONNECTCALL:
    case CSTA_REQ_ALTERNATECALL:
    case CSTA_REQ_TRANSFERCALL:
    case CSTA_REQ_CONFERENCECALL:
    case CSTA_REQ_ADD2CONFERENCE:
    {
        // The device's context in the other call: the request's other
        // connection when it names both, else looked up in the other call.
        char partner[17] = {};
        if (e.m_cstaHeldCtxId[0] != '\0' && e.m_cstaActiveCtxId[0] != '\0')
        {
            const bool onActive = std::strcmp(e.m_cstaCtxId, e.m_cstaActiveCtxId) == 0;
            // Copies the context the request does not run on: the held one if it runs on the
            // active one, otherwise the active one. Sixteen bytes go into a zeroed array of 17, so
            // the text stays terminated.
            std::memcpy(partner, onActive ? e.m_cstaHeldCtxId : e.m_cstaActiveCtxId, sizeof partner - 1);
        }
        else
        {
            const std::string engineCall = cCtigateEvent::ctxToStr(e.m_cstaCallContextId);
            const char* key = e.m_activeDevice.m_isCstaUID == 0 ? e.m_activeDevice.uKeyOrUID.primeDn : nullptr;
            // An empty line key is passed as null, so that the look-up is not given an empty text
            // as a key.
            if (cCstaCallContext::getCstaCallContextID(engineCall.c_str(), e.m_activeDevice.deviceID.m_dn, partner,
                                                       nullptr, key != nullptr && key[0] != '\0' ? key : nullptr) != 0)
                partner[0] = '\0';
        }
        char address[64] = {}, partnerAddress[64] = {};
        uint16_t port = 0, partnerPort = 0;
        cCstaCallContext::getContactIPAddress(e.m_cstaCtxId, address, sizeof address, port);
        // Without a partner context the partner's address stays empty and its port 0, and the
        // comparison runs against those values.
        if (partner[0] != '\0')
            cCstaCallContext::getContactIPAddress(partner, partnerAddress, sizeof partnerAddress, partnerPort);
        CSTA_DET("CstaMultipleContactRejReq: cstaCtxId=%s,partnerCstaCtxID=%s,contactIPAddress=%s,"
                 "partnerContactIPAddress=%s,contactPort=%d,partnerContactPort=%d",
                 e.m_cstaCtxId, partner, address, partnerAddress, port, partnerPort);
        // Address and port must both match. Two contacts at one address with ports 5060 and 5062
        // count as different devices and the request is refused.
        if (std::strcmp(address, partnerAddress) == 0 && port == partnerPort)
            return false;
        CSTA_INF("CstaMultipleContactRejReq:Request rejected because of multiple call on the device without hanging "
                 "up.");
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "notSameDevice");
        return true;
    }
    case CSTA_REQ_ANSWERCALL:
    {
        constexpr int32_t CCFLAG_ONS_ANSWER_ALLOWED = 0x2000;
        int32_t flags = 0;
        cCstaCallContext::getCstaFlag(e.m_cstaCtxId, flags);
        std::string ons;
        cCstaCallContext::getOnsDevice(e.m_cstaCtxId, ons);
        std::string tested = e.m_activeDevice.deviceID.m_dn;
        // On a call with a one-number device, that device's contacts are counted instead of the
        // active device's. If bit 0x2000 is set on the call, the answer passes without a count.
        if (ons.size() > 1)
        {
            if ((flags & CCFLAG_ONS_ANSWER_ALLOWED) != 0)
                return false;
            VString id{std::string_view(ons)};
            CstaGetServiceID(id);
            tested = id.c_str();
        }
        if (!DeviceHasMultipleContacts(tested.c_str()))
            return false;
        CSTA_INF("CstaMultipleContactRejReq:Multiple contacts - not supported for AnswerCall");
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithActiveDevice");
        return true;
    }
    default:
        return false;
    }
}

bool SilmSvcNotAssignedRej(cCtigateEvent* event)
{
    cCstaFctTrace fct("SilmSvcNotAssignedRej");
    const cCtigateEvent& e = *event;
    // A ChangeConnectionInformation asks its mode by the flow direction,
    // any other request by its participation type.
    sSilmRequest asked;
    asked.m_changeConnectionInformation = e.m_eventId == EvCstaChangeConnectionInformationRequest;
    asked.m_flowDirection = e.m_flowDirection;
    asked.m_participationType = e.m_participationType;
    bool allowed = SilmSupervisorSvcProvisionedForDN(e.m_callingDevice.deviceID.m_dn, asked);
    // The called device needs the agent service only when the request names a call. It is not
    // asked once the supervisor check of the calling device has failed.
    if (allowed && e.m_cstaReportedCallId[0] != '\0')
        allowed = SilmAgentSvcProvisionedForDN(e.m_calledDevice.deviceID.m_dn, asked);
    if (allowed)
        return false;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "privilegeViolationSpecifiedDevice");
    return true;
}

bool CstaRejectMonitoringPartyONS(cCtigateEvent* event)
{
    const cCtigateEvent& e = *event;
    const char* value = nullptr;
    if (!e.m_onsTargetDevice.IsEmpty() && !ONSActiveOnDn(e.m_activeDevice.deviceID.m_dn))
        value = "privilegeViolationSpecifiedDevice";
    // This test comes second and overwrites the value, so a request that fails both reports
    // invalidActiveDeviceID. Collecting the value first and refusing once at the end keeps it to a
    // single answer.
    if (e.m_cstaReportedCallId[0] == '\0' && !e.m_onsDevice.IsEmpty())
    {
        CSTA_ERR("Reject JoinCall request without callId because monitored device has OND");
        value = "invalidActiveDeviceID";
    }
    if (value == nullptr)
        return false;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, value);
    return true;
}
