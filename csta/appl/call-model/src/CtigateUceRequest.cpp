// The call-engine request of an application's call-control request: the
// marshalled CSTA request to the engine instance of the call, and the
// sending of both forms.
#include "CstaUceRequest.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CstaAgentStates.h"
#include "CtigateEvent.h"
#include "CtigateRequestFields.h"
#include "CtigateUserData.h"
#include "OpOvl.h"

#include <cstring>
#include <string>

namespace
{
constexpr int32_t CCFLAG2_CNIM_CALL = 0x800;
constexpr int32_t CCFLAG_SILENT_MONITORING = 0x100000;
constexpr int32_t UR_FLAG_EXTERNAL_OND = 0x2000;
constexpr int32_t UR_REQ_ASSOCIATE_DATA = 40;
constexpr const char* UR_ALT_DESTINATION = "altDestination=";

bool urHasVendorItem(const cCtigateEvent& e, const char* item)
{
    return e.m_pElement != nullptr && ctireq::hasVendorItem(*e.m_pElement, item);
}

bool urFromHex(const std::string& hex, std::string& out)
{
    return ctireq::fromHexBinary(hex, out);
}

std::string withoutSeparators(const char* number)
{
    VString v{std::string_view(number != nullptr ? number : "")};
    CstaRemoveVisualSeparatorsFromDn(v, false);
    return v.c_str();
}

// The request's user data as application data of the request (elements
// 18-21); bad user data is reported and left out, the request goes on.
void urCarryUserData(const cCtigateEvent& e, cCstaRequest& r)
{
    sApplicationData data;
    if (CtigateReadUserData(e.m_pElement, data) == CTIGATE_USERDATA_CARRIED)
        r.setGUID(data);
}

// The leg of a silently monitoring device: the engine is told the device
// (remote device), the line its request names by key id (as a service id,
// in the called device) and, for a clear, the call its request names by
// UID (the partner context).
void urMonitoringLeg(const cCtigateEvent& e, const char* devicePath, const char* request, cCstaRequest& r,
                     bool withUid)
{
    r.setRemoteDevice(e.m_activeDevice.deviceID.m_dn);
    if (e.m_pElement == nullptr)
        return;
    const pugi::xml_node device = e.m_pElement->GetNode(devicePath);
    const std::string key = device.attribute(ctireq::KEY_ID_ATTRIBUTE).value();
    if (!key.empty())
    {
        const std::string sid = ctireq::serviceId(key);
        r.setCalledDevice(sid.c_str());
        CSTA_INF("%s request has keyId %s sent as serviceId %s ", request, key.c_str(), sid.c_str());
    }
    const std::string uid = device.attribute("uid").value();
    if (withUid && !uid.empty())
    {
        sCommonContextId call{};
        std::memcpy(call.contextName, cCtigateEvent::strToCtx(uid.c_str()), sizeof call.contextName);
        r.setPartnerContext(call);
        CSTA_INF("ClearConnection request has UID %s", uid.c_str());
    }
}

// The new destination of a deflect or transfer (remote device): as the
// application wrote it without visual separators, or the event's new
// destination when it wrote none; for a target naming a one-number device
// the event's new destination (its service id), which is also the
// one-number device when the application named that device itself.
void urNewDestination(const cCtigateEvent& e, const std::string& destination, const std::string& ond,
                      cCstaRequest& r)
{
    if (ond.empty())
    {
        const std::string stripped = withoutSeparators(destination.c_str());
        if (!destination.empty())
            CSTA_INF("New Deflect/SST target sent with GNF as %s changed to %s", destination.c_str(),
                     stripped.c_str());
        r.setRemoteDevice(destination.empty() ? e.m_newDestinationDevice.c_str() : stripped.c_str());
        return;
    }
    r.setRemoteDevice(e.m_newDestinationDevice.c_str());
    if (destination == ond)
    {
        r.setOnsDevice(e.m_newDestinationDevice.c_str());
        CSTA_INF("New Deflect/SST ONS and OND same from application, sending both as %s",
                 e.m_newDestinationDevice.c_str());
    }
}

std::string withoutSipScheme(const char* text)
{
    std::string s = text != nullptr ? text : "";
    if (s.rfind("sip:", 0) == 0)
        s.erase(0, 4);
    return s;
}
} // namespace

bool CtigateIsSetupRequestKind(int32_t kind)
{
    return kind == CSTA_REQ_MAKECALL || kind == CSTA_REQ_GROUPPICKUP || kind == CSTA_REQ_JOINCALL ||
           kind == CSTA_REQ_CALLBACKNONCALLRELATED;
}

cCtigateUceRequest::cCtigateUceRequest(cCtigateEvent& event, uint32_t requestId, int32_t kind)
    : cCtigateOutgoingMsg("", CSTA_NO_INVOKE_ID, 0), m_kind(kind)
{
    CstaCopyText(m_cstaCtxId, sizeof m_cstaCtxId, event.m_cstaCtxId);
    ucectxToStr(event.m_uceCallContextId.contextName, m_uceCtxText);
    if (CtigateIsSetupRequestKind(kind))
        buildSetup(event);
    else
        buildRequest(event, requestId);
}

cCtigateUceRequest::~cCtigateUceRequest() = default;

void cCtigateUceRequest::buildRequest(cCtigateEvent& e, uint32_t requestId)
{
    const cCstaFctTrace fct("cCtigateUceRequest::buildRequest");
    m_request = std::make_unique<cCstaRequest>();
    cCstaRequest& r = *m_request;
    char alias[16] = {};
    cCstaCallContext::getUceAlias(e.m_cstaCtxId, alias);
    CstaCopyText(m_destAlias, sizeof m_destAlias, alias);
    int32_t side = 0, flags = 0, flags2 = 0;
    cCstaCallContext::getCallSide(e.m_cstaCtxId, side);
    const bool haveFlags = cCstaCallContext::getCstaFlag(e.m_cstaCtxId, flags) == 0;
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, flags2, true);
    if ((flags2 & CCFLAG2_CNIM_CALL) != 0)
        m_callSide = side == 0 ? CSTA_MODEL_CNIM_A_SIDE : CSTA_MODEL_CNIM_B_SIDE;
    else
        m_callSide = side == 0 ? CSTA_MODEL_A_SIDE : CSTA_MODEL_B_SIDE;

    if (!e.m_onsTargetDevice.IsEmpty())
    {
        const std::string target = withoutSeparators(e.m_onsTargetDevice.c_str());
        CSTA_DET("Target OND sent with GNF as %s changed to %s", e.m_onsTargetDevice.c_str(), target.c_str());
        r.setOnsDevice(target.c_str());
    }
    else
    {
        CSTA_INF("Setting target OND to blank");
        r.setOnsDevice("");
    }
    r.setRequestId(requestId);
    r.setRequest(m_kind);
    if (m_kind == CSTA_REQ_ACCEPTCALL)
        r.setCalledDevice(e.m_activeDevice.deviceID.m_dn);
    else if (m_kind != CSTA_REQ_CLEARCONNECTION && m_kind != CSTA_REQ_RECONNECTCALL)
        r.setCalledDevice(e.m_calledDevice.deviceID.m_dn);

    // An external one-number device alternates through the engine's own
    // request.
    if (m_kind == CSTA_REQ_ALTERNATECALL && (flags & UR_FLAG_EXTERNAL_OND) != 0)
        r.setRequest(CSTA_REQ_OND_ALTERNATECALL);

    switch (m_kind)
    {
    case CSTA_REQ_ACCEPTCALL:
        if (urHasVendorItem(e, "noReOffer"))
        {
            r.setRequest(CSTA_REQ_ACCEPTCALL_NO_REOFFER);
            CSTA_INF("Setting request to ACCEPTCALL_NO_REOFFER");
        }
        if (e.m_pElement != nullptr)
        {
            const std::string name = CtigateGetPrivateItem(*e.m_pElement, "callerName").substr(0, 32);
            if (!name.empty())
            {
                r.setGenDigits(name.c_str());
                CSTA_INF("Setting digitSeq for app provided CallerName to %s in AcceptCall", name.c_str());
            }
        }
        break;
    case UR_REQ_ASSOCIATE_DATA:
    {
        // The associated device's name and the alternative destination.
        std::string device;
        std::string name;
        std::string text;
        if (e.m_pElement != nullptr)
        {
            e.m_pElement->GetData("associatedDevice", device);
            name = e.m_pElement->GetNode("associatedDevice").attribute("name").value();
            std::string hex;
            if (e.m_pElement->GetData("callQualifyingData", hex) && urFromHex(hex, text) &&
                text.compare(0, std::strlen(UR_ALT_DESTINATION), UR_ALT_DESTINATION) == 0)
                text.erase(0, std::strlen(UR_ALT_DESTINATION));
        }
        CSTA_INF("Received AssociateData request with dn(%s) name(%s) display(%s) and callQualifyingNum(%s)",
                 device.c_str(), name.c_str(), name.c_str(), text.c_str());
        r.setGenDigits(name.substr(0, 32).c_str());
        if (text.size() >= 2)
            r.setAssociatedData2(text.c_str());
        break;
    }
    case CSTA_REQ_ALTERNATECALL:
    case CSTA_REQ_TRANSFERCALL:
    case CSTA_REQ_CONFERENCECALL:
    case 12:
    {
        r.setPartnerContext(e.m_partnerContextId);
        char partnerText[33];
        ucectxToStr(e.m_partnerContextId.contextName, partnerText);
        char partner[17] = {};
        const char* key = e.m_activeDevice.m_isCstaUID != 0 ? nullptr : e.m_activeDevice.uKeyOrUID.primeDn;
        if (cCstaCallContext::getCstaCallContextID(partnerText, e.m_activeDevice.deviceID.m_dn, partner, nullptr,
                                                   key != nullptr && key[0] != '\0' ? key : nullptr) == 0)
        {
            char partnerAlias[16] = {};
            cCstaCallContext::getUceAlias(partner, partnerAlias);
            CstaCopyText(m_partnerAlias, sizeof m_partnerAlias, partnerAlias);
            r.setPartnerUceName(m_partnerAlias);
            int32_t partnerSide = 0;
            cCstaCallContext::getCallSide(partner, partnerSide);
            r.setPartnerCallSide(partnerSide);
        }
        if (m_kind == CSTA_REQ_ALTERNATECALL && (flags & CCFLAG_EXT_OND) != 0)
            r.setRequest(28);
        if (m_kind == CSTA_REQ_TRANSFERCALL)
        {
            int32_t active = 0, held = 0;
            cCstaCallContext::getMediaType(e.m_cstaActiveCtxId, active);
            cCstaCallContext::getMediaType(e.m_cstaHeldCtxId, held);
            const int32_t media = (active | held) != 0 ? (active | held) : 1;
            CSTA_INF("TransferCall: MediaType = %d", media);
            r.setMediaType(media);
        }
        break;
    }
    case CSTA_REQ_DEFLECT:
    {
        // The new destination as the application gave it, without visual
        // separators (its one-number form when it named one).
        std::string destination;
        std::string endpoint;
        if (e.m_pElement != nullptr)
        {
            e.m_pElement->GetData("newDestination", destination);
            endpoint = e.m_pElement->GetNode("newDestination").attribute("epid").value();
        }
        r.setEPID(endpoint.substr(0, CSTA_REQ_EPID_LEN - 1).c_str());
        const std::string ond =
            e.m_pElement != nullptr ? e.m_pElement->GetNode("newDestination").attribute("ond").value() : "";
        urNewDestination(e, destination, ond, r);
        const bool targetOnd = !ond.empty();
        if (targetOnd && urHasVendorItem(e, "noReOffer"))
        {
            r.setRequest(CSTA_REQ_DEFLECT_NO_REOFFER);
            CSTA_INF("Setting request to CSTA_REQ_DEFLECT_NO_REOFFER");
        }
        if (e.m_pElement != nullptr && CtigateGetPrivateItem(*e.m_pElement, "deflectAnswerMode") == "Auto-Answer")
        {
            r.setRequest(CSTA_REQ_DEFLECT_AUTO_ANSWER);
            CSTA_INF("Setting request to CSTA_REQ_DEFLECT_AUTO_ANSWER");
        }
        // A hunt group deflecting: whether the call stays in the group.
        if (cCstaAgentStateEvent::isMlhgGroup(e.m_activeDevice.deviceID.m_dn))
            r.setDeflectToPilot(cCstaAgentStateEvent::isMlhgMember(e.m_newDestinationDevice.c_str(),
                                                                   e.m_activeDevice.deviceID.m_dn, false));
        break;
    }
    case CSTA_REQ_SINGLESTEPTRANSFERCALL:
    case CSTA_REQ_TRANSFERTOVM:
    {
        // The transferred-to device as the application gave it, without
        // visual separators; with a one-number device the service id, and
        // a handover between the devices of one one-number service.
        std::string destination;
        std::string endpoint;
        std::string ond;
        if (e.m_pElement != nullptr)
        {
            e.m_pElement->GetData("transferredTo", destination);
            const auto target = e.m_pElement->GetNode("transferredTo");
            endpoint = target.attribute("epid").value();
            ond = target.attribute("ond").value();
        }
        r.setEPID(endpoint.substr(0, CSTA_REQ_EPID_LEN - 1).c_str());
        if (m_kind == CSTA_REQ_SINGLESTEPTRANSFERCALL)
            urCarryUserData(e, r);
        // The application's JSON goes with the transfer, bounded as a
        // set-up's; what it says is the engine's to check.
        const std::string json = e.m_pElement != nullptr ? CtigateGetPrivateItem(*e.m_pElement, "json") : "";
        if (!json.empty() && json.size() <= CTIGATE_SETUP_JSON_MAX)
            r.setJsonBody(json);
        else if (!json.empty())
            CSTA_INF("cCtigateUceRequest: JSON body of %zu bytes not sent with the transfer", json.size());
        urNewDestination(e, destination, ond, r);
        if (ond.empty() || m_kind != CSTA_REQ_SINGLESTEPTRANSFERCALL)
            break;
        const bool autoAnswer =
            e.m_pElement != nullptr && CtigateGetPrivateItem(*e.m_pElement, "handoverAnswerMode") == "Auto-Answer";
        if (e.m_pElement != nullptr && CtigateGetPrivateItem(*e.m_pElement, "seamlessHandover") == "true")
        {
            r.setRequest(autoAnswer ? CSTA_REQ_SEAMLESS_HANDOVER_AUTO : CSTA_REQ_SEAMLESS_HANDOVER);
            CSTA_INF("%s", autoAnswer ? "Setting request to CSTA_REQ_SEAMLESS_HANDOVER_AUTO"
                                      : "Setting request to CSTA_REQ_SEAMLESS_HANDOVER");
        }
        else if (autoAnswer)
        {
            r.setRequest(CSTA_REQ_SILENT_HANDOVER_AUTO);
            CSTA_INF("Setting request to CSTA_REQ_SILENT_HANDOVER_AUTO");
        }
        else
        {
            r.setRequest(CSTA_REQ_SILENT_HANDOVER);
            CSTA_DET("Setting request to CSTA_REQ_SILENT_HANDOVER");
        }
        break;
    }
    case CSTA_REQ_OND_CONSULTCALL:
    {
        // The consulted device as the application named it, and the
        // one-number device this call was dialled to.
        std::string consulted;
        if (e.m_pElement != nullptr)
            e.m_pElement->GetData("consultedDevice", consulted);
        r.setRemoteDevice(withoutSeparators(consulted.c_str()).c_str());
        char dialled[33] = {};
        cCstaCallContext::getOriginallyDialedOND(e.m_cstaCtxId, dialled);
        r.setOnsDevice(dialled);
        urCarryUserData(e, r);
        break;
    }
    case CSTA_REQ_RETRIEVECALL:
        if ((flags & CCFLAG_EXT_OND_CONSULTATION) != 0)
            r.setRequest(30);
        break;
    case CSTA_REQ_GENERATEDIGITS:
    {
        const std::string digits = e.GetDigitsSeq().substr(0, 32);
        r.setGenDigits(digits.c_str());
        if (e.m_generateDigits)
            r.setHookFlash(true);
        break;
    }
    case CSTA_REQ_CLEARCONNECTION:
    {
        if (!haveFlags)
            CSTA_ERR("Could not retrieve the flags from the context ");
        if ((flags & CCFLAG_SILENT_MONITORING) != 0)
            urMonitoringLeg(e, "connectionToBeCleared/deviceID", "ClearConnection", r, true);
        if (e.m_pElement != nullptr)
        {
            if (CtigateGetPrivateItem(*e.m_pElement, "seamlessHandover") == "true")
            {
                r.setRequest(CSTA_REQ_CANCEL_SEAMLESS_HANDOVER);
                CSTA_INF("Setting request to CSTA_REQ_CANCEL_SEAMLESS_HANDOVER");
            }
            std::string reason;
            e.m_pElement->GetData("reason", reason);
            int32_t state = 0;
            cCstaCallContext::getConnectionState(e.m_cstaCtxId, state);
            if (reason == "busy" && (state == CSTA_OFFERED || state == CSTA_NULL))
            {
                r.setClearWithBusy(true);
                CSTA_INF("%s", state == CSTA_NULL
                                   ? "Setting clearConnection request to have ClearWithBusy in CSTA_NULL"
                                   : "Setting clearConnection request to have ClearWithBusy");
            }
        }
        r.setTargetDevice(e.m_activeDevice);
        break;
    }
    case CSTA_REQ_RECONNECTCALL:
        if (!haveFlags)
            CSTA_ERR("Could not retrieve the flags from the context ");
        if ((flags & CCFLAG_SILENT_MONITORING) != 0)
            urMonitoringLeg(e, "heldCall/deviceID", "ReconnectCall", r, false);
        break;
    case 14:
        r.setMediaType(e.m_mediaType);
        r.setFlowDirection(e.m_flowDirection);
        if ((flags & CCFLAG_SILENT_MONITORING) != 0)
            r.setTargetDevice(e.m_activeDevice);
        break;
    default:
        break;
    }
    // The target device (element 1) goes only with a clear and with a
    // monitoring leg's change: the engine reads it for nothing else.
}

int cCtigateUceRequest::send(cCtigateEvent* event, int64_t)
{
    // The application request the message carries: a hold that drops it
    // has it answered at once.
    const char* invokeId = event != nullptr ? event->m_invokeId : nullptr;
    if (event != nullptr)
    {
        cCstaCallContext::setInvokeID(event->m_cstaCtxId, event->m_invokeId);
        CSTA_DET("Setting invokeID %s in context %s", event->m_invokeId, event->m_cstaCtxId);
        int32_t bits = CCFLAG_NOTRECEIVED_RESP | CCFLAG_NOTRECEIVED_EVENT;
        cCstaCallContext::setCstaFlagAsync(event->m_cstaCtxId, bits);
        if (m_kind == CSTA_REQ_TRANSFERCALL && event->m_cstaActiveCtxId[0] != '\0')
        {
            cCstaCallContext::setInvokeID(event->m_cstaActiveCtxId, event->m_invokeId);
            CSTA_INF("Also for TransferRequest setting invokeID %s in context %s", event->m_invokeId,
                     event->m_cstaActiveCtxId);
        }
    }
    if (m_setup != nullptr)
    {
        char source[33];
        ucectxToStr(reinterpret_cast<const unsigned char*>(m_setup->m_sourceContext.contextName), source);
        CSTA_INF("m_reqType=%s, m_messageId=%d(%d), m_sourceContext.contextName=%.16s, calling=%s",
                 getApplicationRequestIdString(m_kind), m_setup->m_messageId, m_length,
                 m_setup->m_sourceContext.contextName, m_setup->m_callingParty.m_address.m_e164.m_digits);
        OpOvl_note_begin_event(4, m_cstaCtxId, 0);
        if (CstaVytMessage::CstaSendVytMsgToUce(SRS_UCE_MSG_TYPE, m_setup.get(), m_length,
                                                invokeId != nullptr && *invokeId != '\0' ? m_cstaCtxId : nullptr,
                                                invokeId) != 0)
        {
            CSTA_WRN("Call to CstaVytMessage::CstaSendVytMsgToUce() failed.");
            return 0;
        }
        return 1;
    }
    if (m_request == nullptr)
        return 0;
    char text[CSTA_REQ_DEVICE_TEXT_LEN] = {};
    if (m_request->getCalledDevice(text, sizeof text))
        m_request->setCalledDevice(withoutSipScheme(text).c_str());
    if (m_request->getRemoteDevice(text, sizeof text))
        m_request->setRemoteDevice(withoutSipScheme(text).c_str());
    if (m_request->getOnsDevice(text, sizeof text))
        m_request->setOnsDevice(withoutSipScheme(text).c_str());
    // A ClearConnection is not shed by the hold of messages to a busy
    // engine: dropped, it would leave its call up on the phones. The
    // request is printed once, as the request it is, before it goes.
    if (CstaVytMessage::CstaSendRequestToUce(m_destAlias, m_cstaCtxId, m_uceCtxText, m_callSide, *m_request,
                                             invokeId, m_kind != CSTA_REQ_CLEARCONNECTION,
                                             "Sending cCstaRequest") != 0)
    {
        CSTA_ERR("Call to CstaVytMessage::CstaSendVytMsgToUce() failed.");
        return 0;
    }
    return 1;
}
