// The SETUPREQUEST of a request that starts a call: the call engine sets the
// call up on the calling device's behalf, originated by the CSTA service.
#include "CstaUceRequest.h"

#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CtigateEvent.h"
#include "CtigateUserData.h"
#include "OpRttCallTrace.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "UceMsgParam.h"

#include <cstring>
#include <string>

namespace
{
// The 3PCC indicator word as the CSTA service reads it.
constexpr uint32_t INDICATOR_AUTO_ANSWER = 20;
constexpr uint32_t INDICATOR_IM_ONLY = 0x200;
constexpr uint32_t INDICATOR_NO_MS_RINGBK = 0x800;
constexpr uint32_t INDICATOR_JOIN_PARTICIPATION = 0x4000;
// Presence word of the 3PCC block.
constexpr uint32_t PRESENT_ONS_TARGET = 0x100;
constexpr uint32_t PRESENT_MEDIA_TYPE = 0x400;
constexpr uint8_t EXT2_CONSULTATION_CALL = 0x40;
constexpr int32_t SM_TYPE_CSTA = 3;
constexpr int32_t E164_HOME_DN = 1;
constexpr uint16_t PDU_CONTROL = 0xEFEF;
constexpr const char* DELAY_FOR_AUTO_ANSWER = "wiB/CSTA/DelayForAutoAnswer";

std::string withoutSeparators(const std::string& number)
{
    VString v{std::string_view(number)};
    CstaRemoveVisualSeparatorsFromDn(v, false);
    return v.c_str();
}

std::string requestText(const cCtigateEvent& e, const char* path)
{
    std::string v;
    if (e.m_pElement != nullptr)
        e.m_pElement->GetData(path, v);
    return v;
}

// A one-number device of the mobile client (its service record exists) is
// addressed as a home DN.
bool isMobileClientNumber(const std::string& number)
{
    SDAL::sMobileClientSvcData data;
    CstaCopyText(data.m_hdr.m_dn, sizeof data.m_hdr.m_dn, number.substr(0, 15).c_str());
    data.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
    return SDAL::SdalSvcDataModifier::readServiceData(&data, sizeof data, 0) == SDAL::SDAL_OK;
}

// The prime line of a keyset that starts the call (no one-number target):
// its own number, or for a call-back the line its request named.
void setPrimeDn(cUceSetup& s, const cCtigateEvent& e, int32_t kind)
{
    RSS::SubscriberSvc entry;
    const std::string calling = std::string(e.m_callingDevice.deviceID.getDn()).substr(0, 41);
    CstaCopyText(entry.m_SubscriberID, sizeof entry.m_SubscriberID, calling.c_str());
    // Whether the entry reads and whether it is a keyset (the keyset mark of
    // the subscriber's access data): both kept with the subscriber's flags,
    // every MakeCall asks.
    CstaCacheSubscriberFlags& flags = CstaCacheSubscriberFlags::get_instance();
    if (entry.m_SubscriberID[0] == '\0' || !flags.readOf(entry.m_SubscriberID))
    {
        CSTA_INF("cCtigateUceRequest: subscriber entry of %s not read, no prime DN", calling.c_str());
        return;
    }
    if (!e.m_onsTargetDevice.IsEmpty() || !flags.keysetOf(entry.m_SubscriberID))
        return;
    std::string prime = calling;
    if (kind == CSTA_REQ_CALLBACKNONCALLRELATED)
    {
        const char* line = e.m_callingDevice.m_isCstaUID == 0 ? e.m_callingDevice.uKeyOrUID.primeDn : "";
        if (line[0] == '\0')
            return;
        VString id{std::string_view(line, ::strnlen(line, 32))};
        CstaGetServiceID(id);
        prime = id.c_str();
    }
    if (prime.empty())
        return;
    s.m_subscriberDn.setDn(prime.c_str());
    setParam(s, UCE_MSGPARAM_EXT1_SUBSCRIBER_DN);
    CSTA_INF("primeDN set to %s", prime.c_str());
}

void setAutoAnswer(cUceSetup& s)
{
    s.m_autoAnswerDelay = CstaVytData::GetInt(DELAY_FOR_AUTO_ANSWER);
    s.m_3pccIndicator |= INDICATOR_AUTO_ANSWER;
}
} // namespace

// A SIP URI into an address element: a leading "sip:" is skipped, the rest
// split at its "@" into user and domain.
void setGenericAddressElementAsSIPUri(const char* device, sUceGenericAddressElement& element, const char* label)
{
    std::string uri = device != nullptr ? device : "";
    if (uri.rfind("sip:", 0) == 0)
        uri.erase(0, 4);
    const std::size_t at = uri.find('@');
    const std::string user = at == std::string::npos ? uri : uri.substr(0, at);
    const std::string domain = at == std::string::npos ? std::string() : uri.substr(at + 1);
    element.init();
    element.setUri(user, domain);
    CSTA_INF("Set %s with sip uri userName=\"%s\" domain=\"%s\"", label, element.m_url.m_user, element.m_url.m_host);
    element.m_addressType = 4;
}

void cCtigateUceRequest::buildSetup(cCtigateEvent& e)
{
    m_setup = std::make_unique<cUceSetup>(UCE_MSGTYPE_SETUPREQUEST);
    cUceSetup& s = *m_setup;
    s.m_sourceContext = e.m_cstaCallContextId;
    std::memcpy(s.m_sourceAliasName.aliasName, "ctigate_G1", sizeof "ctigate_G1");
    int traceId = 0, detailed = 0;
    getCombinedTrcId(OpRttCstaCallTrid, &traceId, &detailed);
    s.m_traceFlag = OpRttCstaCallTrid != 0 ? 1 : 0;
    s.m_traceId = setCombinedTrcId(OpRttCstaCallTrid, OpRttDetailedTraceFlag ? 1 : 0);
    s.m_callSide = 0;
    s.m_existingMsgParameters |= 7;
    s.m_smType = SM_TYPE_CSTA;

    if (e.m_appCallbackID[0] != '\0')
    {
        s.m_publicDn.setDn(e.m_appCallbackID);
        s.m_existingMsgParameters |= UCE_MSGPARAM_CHARGE_NUMBER;
        CSTA_INF("1710 cCtigateUceRequest: (cUceSetup) MakeCall Request appCallbackID:%s", e.m_appCallbackID);
        if (e.m_appCallbackName[0] != '\0')
        {
            CstaCopyText(s.m_appCallbackName, sizeof s.m_appCallbackName, e.m_appCallbackName);
            CSTA_INF("1710 cCtigateUceRequest: (cUceSetup) MakeCall Request appCallbackName:%s", e.m_appCallbackName);
        }
    }

    int32_t stored = 0;
    cCstaCallContext::getCstaRequestType(e.m_cstaCtxId, stored);
    std::string called;
    switch (stored)
    {
    case EvCstaMakeCallRequest:
        called = requestText(e, "calledDirectoryNumber");
        break;
    case EvCstaJoinCallRequest:
        called = e.m_calledDevice.deviceID.m_dn;
        break;
    case EvCstaConsultRequest:
        called = requestText(e, "consultedDevice");
        break;
    case EvCstaCallBackNonCallRelatedRequest:
        called = requestText(e, "targetDevice");
        break;
    case EvCstaGroupPickupCallRequest:
        setAutoAnswer(s);
        CSTA_INF("cCtigateUceRequest: sending cUceSetup with Auto answer for Group Pickup Request");
        break;
    default:
        CSTA_ERR("cCtigateUceRequest: sending cUceSetup with RequestType not "
                 "MakeCall/ConsultationCall/JoinCall/CallBackNonCallRelated");
        break;
    }
    if (!called.empty())
    {
        if (IsDeviceStringSIPUri(called.c_str()))
            setGenericAddressElementAsSIPUri(called.c_str(), s.m_calledParty,
                                             "cCtigateUceRequest: (cUceSetup) SetupRequest calledDevice");
        else
            s.m_calledParty.setE164Address(withoutSeparators(called).substr(0, 31), 0, 0);
        s.m_calledPartyReceived = 1;
    }

    s.m_callingParty.m_address.setE164Address(std::string(e.m_callingDevice.deviceID.getDn()).substr(0, 31));
    s.m_callingParty.m_address.m_e164.m_addressType = E164_HOME_DN;
    CSTA_DET("[%s] cCtigateUceRequest: (cUceSetup) set Calling Party(%s) ", e.m_cstaCtxId,
             e.m_callingDevice.deviceID.m_dn);
    s.m_3pccCallType = UCE_3PCC_CALL_TYPE_CSTA;
    // The calling device is a subscriber of this node (its CSTA service was
    // checked): the engine authorises the call and starts its services on
    // the subscriber, as for a call the subscriber dials. The message
    // library's default (none) makes the engine refuse the call once the
    // calling device answers.
    s.m_accountAuth = UCE_ACCOUNT_AUTH_SUBSCRIBER;

    // The application's JSON travels as one item of the set-up's tunnelled
    // data, bounded; what it says is the engine's to check.
    const std::string json = e.m_pElement != nullptr ? CtigateGetPrivateItem(*e.m_pElement, "json") : std::string();
    if (!json.empty())
    {
        bool added = false;
        if (json.size() <= CTIGATE_SETUP_JSON_MAX && s.m_pduInfo.init(s.m_pduLength, PDU_CONTROL) == PDU_OK &&
            s.m_pduInfo.addPduItem(cUcePduInfo::PDU_JSON_OBJECT, json.c_str(),
                                   static_cast<uint32_t>(json.size() + 1)) == PDU_OK)
        {
            s.m_pduLength = s.m_pduInfo.length();
            s.m_jsonInPdu = 1;
            added = true;
            CSTA_INF("cCtigateUceRequest: add the JSON body to Uce PDU with size =%d", static_cast<int>(json.size()));
        }
        if (!added)
            CSTA_INF("cCtigateUceRequest: failed to add the JSON  body to Uce PDU");
    }

    if (stored == EvCstaConsultRequest)
    {
        // The consultation carries the application's user data to the
        // consulted party; bad user data is reported and left out.
        sApplicationData data;
        if (CtigateReadUserData(e.m_pElement, data) == CTIGATE_USERDATA_CARRIED)
        {
            s.m_applicationData = data;
            setParam(s, UCE_MSGPARAM_EXT2_USER_DATA);
        }
        setAutoAnswer(s);
    }
    else if (stored != EvCstaJoinCallRequest && e.getMakeCallAutoOriginate())
        setAutoAnswer(s);
    if (stored == EvCstaJoinCallRequest)
    {
        if (e.m_autoOriginateDoNotPrompt)
        {
            setAutoAnswer(s);
            CSTA_DET("[%s] cCtigateUceRequest: UCE_3PCC_INDICATOR_AUTO_ANSWER set (DO NOT PROMPT)", e.m_cstaCtxId);
        }
        else
            CSTA_INF("[%s] cCtigateUceRequest: UCE_3PCC_INDICATOR_AUTO_ANSWER set (PROMPT)", e.m_cstaCtxId);
        s.m_3pccMediaType = 1;
        s.m_newDestinationFlags |= PRESENT_MEDIA_TYPE;
        CSTA_DET("JoinCall get default mediatype = MEDIA_TYPE_AUDIO");
    }
    if (stored == EvCstaConsultRequest)
    {
        char address[128] = {};
        uint16_t port = 0;
        if (cCstaCallContext::getContactIPAddress(e.m_cstaActiveCtxId, address, sizeof address, port) == 0 &&
            address[0] != '\0')
        {
            s.m_connectAddress.m_host.setHostAddress(address);
            s.m_connectAddress.setPort(port);
        }
    }
    if (e.m_mediaType == CTIGATE_MEDIA_MESSAGE)
    {
        s.m_3pccIndicator |= INDICATOR_IM_ONLY;
        CSTA_INF("[%s] cCtigateUceRequest: (cUceSetup) UCE_3PCC_INDICATOR_IM_ONLY set", e.m_cstaCtxId);
    }
    if (e.m_mediaType != 0)
    {
        s.m_3pccMediaType = static_cast<uint32_t>(e.m_mediaType);
        s.m_newDestinationFlags |= PRESENT_MEDIA_TYPE;
    }
    s.m_3pccIndicator |= INDICATOR_NO_MS_RINGBK;
    CSTA_DET("[%s] cCtigateUceRequest: (cUceSetup) UCE_3PCC_INDICATOR_NO_MS_RINGBK set", e.m_cstaCtxId);

    if (!e.m_onsTargetDevice.IsEmpty())
    {
        const char* target = e.m_onsTargetDevice.c_str();
        if (IsDeviceStringSIPUri(target))
        {
            cCstaCallContext::setOriginallyDialedOND(e.m_cstaCtxId, target);
            setGenericAddressElementAsSIPUri(target, s.m_newDestination,
                                             "cCtigateUceRequest: (cUceSetup) SetupRequest calledDevice");
        }
        else
        {
            const std::string digits = withoutSeparators(target);
            cCstaCallContext::setOriginallyDialedOND(e.m_cstaCtxId, digits.c_str());
            CSTA_INF("Target OND sent with GNF as %s changed to %s", target, digits.c_str());
            s.m_newDestination.setE164Address(digits.substr(0, 31), 0, 0);
            if (isMobileClientNumber(digits))
            {
                CSTA_INF("OND %s is an YRVO device, setting E164AddressType to HOME_DN", digits.c_str());
                s.m_newDestination.m_e164.m_addressType = E164_HOME_DN;
            }
            CSTA_INF("[%s] cCtigateUceRequest: (cUceSetup) onsDevice -FRN2297: %s", e.m_cstaCtxId, digits.c_str());
        }
        s.m_newDestinationFlags |= PRESENT_ONS_TARGET;
    }

    setPrimeDn(s, e, m_kind);

    if (stored == EvCstaConsultRequest)
    {
        s.m_bitwiseData[0] |= EXT2_CONSULTATION_CALL;
        s.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
        CSTA_INF("Set Consultation Call indicator in UceSetup UCE_MSGPARAM_EXT2_BITWISEDATA(m_isCstaConsultationCall.");
    }
    else if (m_kind == CSTA_REQ_JOINCALL)
    {
        // The engine's CSTA service starts a join, not a MakeCall.
        s.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_3PCC_ELEMENT;
        if (e.m_participationType == 1)
            s.m_3pccIndicator |= INDICATOR_JOIN_PARTICIPATION;
        CSTA_INF("FRN10697: m_cstaReportedCallId=(%s)", e.m_cstaReportedCallId);
        // The monitored call's reported call id goes along as a context of its
        // own: the engine's CSTA service reports a barge-in under it, so the
        // supervisor's leg names the call the application monitors.
        if (e.m_cstaReportedCallId[0] != '\0')
        {
            cCstaCallContext::reportedCallIdStringToBin(e.m_cstaReportedCallId, s.m_monitoredCallId.contextName);
            s.m_monitoredCallId.contextType = 55;
            s.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_BARGE_IN_CONTEXT;
        }
        char monitored[17] = {};
        const char* key = e.m_calledDevice.m_isCstaUID == 0 && e.m_calledDevice.uKeyOrUID.primeDn[0] != '\0'
                              ? e.m_calledDevice.uKeyOrUID.primeDn
                              : nullptr;
        if (cCstaCallContext::getCstaCallContextIDFromReportedID(e.m_cstaReportedCallId, e.m_calledDevice.deviceID.m_dn,
                                                                 monitored, nullptr, key, false) != 0)
            CSTA_ERR("Could not retrieve the cstaContextID of the monitored device");
        else
        {
            char uceCtx[33] = {};
            char alias[16] = {};
            if (cCstaCallContext::getUceCallContextId(monitored, uceCtx, sizeof uceCtx) != 0 ||
                cCstaCallContext::getUceAlias(monitored, alias) != 0)
                CSTA_ERR("Could not retrieve the uceCtxID and aliasName of the monitored device");
            else
            {
                std::memcpy(s.m_joinContext.contextName, cCtigateEvent::strToCtx(uceCtx), 16);
                s.m_joinContext.contextType = 55;
                std::memcpy(s.m_joinAlias.aliasName, alias, sizeof alias);
            }
        }
    }
    else if (m_kind == CSTA_REQ_CALLBACKNONCALLRELATED)
        s.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_CALL_BACK;
    s.m_svcInitRequest.m_startService = 1;
    s.m_svcInitRequest.m_startServiceId = CSTA_SETUP_ORIGINATING_SERVICE;
    m_length = static_cast<int32_t>(sizeof(cUceSetup));
}
