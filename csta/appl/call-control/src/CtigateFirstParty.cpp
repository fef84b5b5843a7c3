// The choice between first-party control of a call-control request (the
// request goes as CSTA XML to the phone through uagate) and control through
// the call engine, and the engine road's refusals of requests that only the
// phone can carry out.
#include "CtigateFirstParty.h"

#include "CstaCallContext.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateRequestFields.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CtigateContextMarks.h"
#include "CtigateCpThread.h"
#include "CtigateOutgoing.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateRequestChecks.h"
#include "CtigateUagateMsg.h"
#include "CstaEnums.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr int32_t CCFLAG_OND_CONTEXT = 0x2000;
constexpr int32_t CCFLAG_QUEUED_ANSWER = 0x20000000;
constexpr int32_t CCFLAG_CONSULT_HELD = 0x10000;

struct sAdmission
{
    int32_t kind = 0;
    int32_t state = 0;
    int32_t flags = 0;
    int32_t flags2 = 0;
    bool sba = false;
    std::string key; // the request's key id, as a service id when longer than one character
};

bool isAnswerRequest(const cCtigateEvent& e, const sAdmission& a)
{
    return a.kind == CSTA_REQ_ANSWERCALL && e.m_eventId == EvCstaAnswerCallRequest;
}

// The request the engine road refuses (step of the phone only), with the
// trace of the refusal; null when the engine may take it.
const char* engineRefusal(const cCtigateEvent& e, const sAdmission& a)
{
    if (isAnswerRequest(e, a) && (((a.flags & CCFLAG_QUEUED_ANSWER) != 0 && a.state == CSTA_QUEUED) ||
                                  ((a.flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && a.state == CSTA_ALERTING)))
        return "AnswerCall request for SBA. Do not follow 3PCC mechanism. Reject...";
    if (a.kind == CSTA_REQ_RETRIEVECALL && a.key.size() > 1 && a.sba && (a.flags2 & CCFLAG2_HOLDING_CTX) == 0)
        return "RetrieveCall request for SBA. Do not follow 3PCC mechanism. Reject...";
    if (a.kind == CSTA_REQ_GENERATEDIGITS && (a.flags & CCFLAG_LCS_MEMBER) != 0)
        return "Generate Digits request for Conference participant. Do not follow 3PCC mechanism. Reject...";
    return nullptr;
}

bool triesFirstParty(const cCtigateEvent& e, const sAdmission& a)
{
    if (cCtigateCpThread::m_completingPausedMessage || (a.flags & CCFLAG_OND_CONTEXT) != 0)
        return false;
    switch (a.kind)
    {
    case CSTA_REQ_ANSWERCALL: return isAnswerRequest(e, a);
    case CSTA_REQ_HOLDCALL: return true;
    case CSTA_REQ_GENERATEDIGITS:
        if (e.m_generateDigits)
        {
            CSTA_INF("CSTA_REQ_GENERATEDIGITS: CharactersToSend for FlashTransfer");
            return false;
        }
        return true;
    case CSTA_REQ_RETRIEVECALL: return a.key.size() > 1 && a.sba;
    default: return false;
    }
}

// A hold of a one-number device goes to the engine unless the device has the
// CSTA service (inactive counts, denied does not) of type 1 or 2.
bool onsHoldsThroughEngine(const std::string& ons)
{
    sCstaServiceData csta;
    if (!CstaServiceProvisionedForDN(ons.c_str(), &csta))
        return true;
    const int32_t type = csta.m_values.size() > 1 ? csta.m_values[1] : 0;
    return type != 1 && type != 2;
}
} // namespace

int CstaChooseFirstParty(cCtigateEvent* event, int32_t kind)
{
    cCtigateEvent& e = *event;
    sAdmission a;
    a.kind = kind;
    cCstaCallContext::getConnectionState(e.m_cstaCtxId, a.state);
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, a.flags);
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, a.flags2, true);
    a.sba = CstaVytData::getCstaEnableSharedBridgedAppearances(e.m_connHdl);
    std::string ons;
    cCstaCallContext::getOnsDevice(e.m_cstaCtxId, ons);
    const char* prime = e.m_activeDevice.m_isCstaUID == 0 ? e.m_activeDevice.uKeyOrUID.primeDn : "";
    a.key = std::string(prime, strnlen(prime, sizeof e.m_activeDevice.uKeyOrUID.primeDn));
    if (a.key.size() > 1)
        a.key = ctireq::serviceId(a.key);

    bool tryPhone = triesFirstParty(e, a);
    bool checkEngine = true;
    std::string target = e.m_activeDevice.deviceID.m_dn;
    const bool withOns = ons.size() > 1;
    if (withOns && (a.flags & CCFLAG_OND_CONTEXT) != 0)
        tryPhone = false;
    else if (withOns)
    {
        target = ctireq::serviceId(ons);
        if (kind == CSTA_REQ_HOLDCALL && onsHoldsThroughEngine(target))
        {
            tryPhone = false;
            checkEngine = false;
        }
    }
    if (tryPhone)
    {
        const std::string device = withOns ? target : (a.key.size() >= 2 ? a.key : target);
        CSTA_DET("Check for multiple contacts and uaCSTA support for Ons %s; Ond %s; keyId %s", ons.c_str(),
                 e.m_onsDevice.c_str(), a.key.c_str());
        const int valid =
            cCtigateUagateRequest::ValidateUagateRequest(e.m_activeDevice.deviceID.m_dn, device.c_str(), false);
        if (valid == cCtigateUagateRequest::UACSTA_REQUEST_PENDING)
        {
            CSTA_INF("A uaCSTA request already outstanding; rejecting the request");
            RejectApplicationRequest(event, CTIGATE_ERR_RESOURCE, "resourceBusy");
            return FIRST_PARTY_REFUSED;
        }
        if (valid == cCtigateUagateRequest::UACSTA_VALID)
        {
            CSTA_DET("Device supports uaCSTA; using UAGATE for processing");
            auto request = std::make_unique<cCtigateUagateRequest>(e);
            // The phone's refusal may not fall back to the engine when the
            // engine would refuse the request.
            if (engineRefusal(e, a) != nullptr)
                request->setFallBack(false);
            e.attach(std::move(request), CTIGATE_OUT_UAGATE_REQUEST);
            return FIRST_PARTY_SENT;
        }
        CSTA_DET("Device does not support uaCSTA; using UCE/CSTA-SVC");
    }
    if (checkEngine)
        if (const char* refusal = engineRefusal(e, a); refusal != nullptr)
        {
            CSTA_INF("%s", refusal);
            RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithActiveDevice");
            return FIRST_PARTY_REFUSED;
        }
    return FIRST_PARTY_ENGINE;
}

int CstaChooseMakeCallRoad(cCtigateEvent* event)
{
    cCtigateEvent& e = *event;
    const bool consult = e.m_eventId == EvCstaConsultRequest;
    if ((e.m_mediaType & 1) == 0 || (e.m_eventId != EvCstaMakeCallRequest && !consult) ||
        cCtigateCpThread::m_completingPausedMessage)
        return FIRST_PARTY_ENGINE;
    const char* calling = e.m_callingDevice.deviceID.m_dn;
    const char* prime = e.m_activeDevice.m_isCstaUID == 0 ? e.m_activeDevice.uKeyOrUID.primeDn : "";
    std::string line(prime, strnlen(prime, sizeof e.m_activeDevice.uKeyOrUID.primeDn));
    if (line.size() > 1)
        line = ctireq::serviceId(line);
    const std::string called = e.m_calledDevice.deviceID.m_dn;
    const bool sipUri = called.rfind("sip:", 0) == 0 || called.rfind("sips:", 0) == 0;

    bool possible = true;
    std::string device;
    if (consult)
    {
        const std::string ons = e.m_onsDevice.c_str();
        device = ons.size() > 1 ? ctireq::serviceId(ons) : (line.size() >= 2 ? line : std::string(calling));
    }
    else
    {
        std::string autoOriginate;
        if (e.m_pElement != nullptr)
            e.m_pElement->GetData("autoOriginate", autoOriginate);
        if (!e.m_onsTargetDevice.IsEmpty() || autoOriginate != "doNotPrompt")
            possible = false;
        device = line.size() > 1 ? line : std::string(calling);
    }
    if (possible)
    {
        const int valid = cCtigateUagateRequest::ValidateUagateRequest(calling, device.c_str(), sipUri);
        if (valid == cCtigateUagateRequest::UACSTA_REQUEST_PENDING)
        {
            CSTA_INF("A uaCSTA request already outstanding; rejecting the request");
            RejectApplicationRequest(event, CTIGATE_ERR_RESOURCE, "resourceBusy");
            return FIRST_PARTY_REFUSED;
        }
        possible = valid == cCtigateUagateRequest::UACSTA_VALID && e.m_appCallbackID[0] == '\0';
    }
    // The consulting call's contexts know a consultation is under way,
    // whichever road the consultation takes.
    if (consult)
        setCallContextsForConsultation(e);
    if (possible && !consult)
    {
        char international[64] = {};
        CstaGetInternationalNumFormat(e.m_activeDevice.deviceID.m_dn, international, &e, false, nullptr);
        CSTA_INF("uaCSTA Checking device %s", international);
        cCstaCallContext ons;
        if (international[0] != '\0' && cCstaCallContext::getONSFromOND(international, ons) == 0)
        {
            char rcid[33];
            cCstaCallContext::reportedCallIdBinToString(ons.m_reportedCallId, rcid);
            CSTA_INF("Device %s already used as an OND for %s in ctx %s and reportedCallId %s", international,
                     ons.m_deviceDN, ons.m_cstaCtxId, rcid);
            possible = false;
        }
        else if (cCstaCallContext::deviceDNHasCalls(calling, e.m_cstaCtxId))
        {
            CSTA_INF("Device %s already has a call so do not use uaCSTA", calling);
            possible = false;
        }
    }
    if (possible && consult)
    {
        // The application's user data (userData/string) goes to the
        // consulted party only through the call engine.
        const bool userData = e.m_pElement != nullptr && e.m_pElement->HasElement("userData");
        cCstaCallContext current;
        char uce[33] = {};
        cCstaCallContext::getUceCallContextId(e.m_cstaCtxId, uce, sizeof uce);
        if (userData)
            possible = false;
        else if (cCstaCallContext::getOtherCstaCtx(calling, uce, current) == 0)
        {
            CSTA_INF("Found existing context for Consult ctxId=%s", current.m_cstaCtxId);
            if ((current.m_flags & CCFLAG_CONSULT_HELD) != 0)
            {
                CSTA_INF("Not using uaCSTA since current call is on hold");
                possible = false;
            }
        }
    }
    if (possible && e.m_pElement != nullptr && !CtigateGetPrivateItem(*e.m_pElement, "json").empty())
    {
        CSTA_INF("Not using uaCSTA since request sent with JSON object");
        possible = false;
    }
    if (!possible)
    {
        CSTA_INF("Device does not support uaCSTA; processing using 3PCC");
        return FIRST_PARTY_ENGINE;
    }
    CSTA_INF("Device supports uaCSTA; using UAGATE for processing");
    auto request = std::make_unique<cCtigateUagateRequest>(e);
    // A call from another line than the device's own is not retried by the
    // engine when the phone refuses it.
    if (line.size() > 1 && line != e.m_activeDevice.deviceID.m_dn)
        request->setFallBack(false);
    e.attach(std::move(request), CTIGATE_OUT_UAGATE_REQUEST);
    return FIRST_PARTY_SENT;
}
