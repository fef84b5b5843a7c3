// Call-backs: GetCallBack, CancelCallBack and the reports of the
// call-completion service, each a state loop over its object.
#include "CstaCallback.h"

#include "CcsMessages.h"
#include "CstaMessage.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "CtigateRequestFields.h"
#include "UceDisplay.h"

#include <cstring>
#include <string>

namespace
{
constexpr int32_t CB_TAG_GET_CALLBACK_RESPONSE = 1761;
constexpr int32_t CB_TAG_CANCEL_CALLBACK_RESPONSE = 2560;
constexpr int32_t CB_TAG_DEVICE = 1544;
constexpr int32_t CBR_TAG_ORIGINATING_DEVICE = 569;
constexpr int32_t CBR_TAG_TARGET_DEVICE = 2901;
constexpr int32_t CB_TAG_LIST = 3101;
constexpr int32_t CB_TAG_LIST_ITEM = 3102;
constexpr int32_t CB_TAG_NON_CALL_RELATED = 3103;

const char* cbName(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

std::string requestText(const tsMessageWrapper& w, int tag)
{
    std::string v;
    if (w.m_element != nullptr)
        w.m_element->GetData(cbName(tag), v);
    return v;
}

std::string serviceIdText(const std::string& device)
{
    VString v{std::string_view(device)};
    if (!v.IsEmpty())
        CstaGetServiceID(v);
    return v.c_str();
}

void sendToApplication(cElementBase& element, int32_t handle, const char* invokeId, const std::string& device)
{
    CstaVytMessage::CstaSendXMLToApplication(element, handle, CSTA_APP_RESPONSE, invokeId, device.c_str(), -1, nullptr);
}
} // namespace

// ---- GetCallBack ------------------------------------------------------------------------------

class cCstaGetCallBack : public cCstaCallback
{
public:
    void process() override
    {
        while (m_state != CB_STATE_FINAL)
            switch (m_state)
            {
            case CB_STATE_NULL: initialize(); break;
            case CB_STATE_INITIALIZED: validateOriginator(); break;
            case CB_STATE_ORIGINATOR_VALIDATED: SetState(CB_STATE_TARGET_VALIDATED); break;
            case CB_STATE_TARGET_VALIDATED: insertPending(); break;
            case CB_STATE_REQUEST_STORED: sendRequest(); return;
            case CB_STATE_AWAITING_RESPONSE:
                processResponse();
                if (m_state != CB_STATE_FINAL)
                    return;
                break;
            default:
                CSTA_ERR("Get Callback object is in unexpected state (%d); bailing out.", m_state);
                SetState(CB_STATE_FINAL);
                break;
            }
    }

private:
    void initialize()
    {
        CstaCopyText(m_invokeID, sizeof m_invokeID, m_msgWrapper->m_invokeId);
        m_connectionHandle = m_msgWrapper->m_connHandle;
        m_originatingDn = serviceIdText(requestText(*m_msgWrapper, CB_TAG_DEVICE));
        m_targetDevice_FQN = std::to_string(m_connectionHandle);
        m_requestType = CCS_REQ_GET_LIST;
        SetState(CB_STATE_INITIALIZED);
    }
    void sendRequest()
    {
        if (!sendInfoRequest())
        {
            sendError(cstatag::Operation, "generic");
            SetState(CB_STATE_FINAL);
            return;
        }
        SetState(CB_STATE_AWAITING_RESPONSE);
        VytTmTimerId timer{};
        if (startRequestTimer(timer))
            insertTimer(timer);
    }
    void processResponse()
    {
        cancelRequestTimer();
        const auto* list = static_cast<const unsigned char*>(m_msgWrapper->m_payload);
        if (m_msgWrapper->m_msgType != CCS_LIST_RESPONSE || list == nullptr ||
            m_msgWrapper->m_payloadLength < static_cast<int32_t>(CCS_LIST_ENTRIES) ||
            ccsGetInt(list, CCS_LIST_RESP_TYPE) != CCS_RSP_DONE)
        {
            sendError(cstatag::Operation, "generic");
            SetState(CB_STATE_FINAL);
            return;
        }
        auto response = cElementBase::Create(CB_TAG_GET_CALLBACK_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4);
        if (response == nullptr)
        {
            SetState(CB_STATE_FINAL);
            return;
        }
        const std::string originator = originatorFqn();
        // Only the entries the message holds are read.
        const int32_t held = static_cast<int32_t>(
            (static_cast<std::size_t>(m_msgWrapper->m_payloadLength) - CCS_LIST_ENTRIES) / CCS_LIST_ENTRY_SIZE);
        const int32_t count = std::min(ccsGetInt(list, CCS_LIST_COUNT), held);
        CSTA_INF("cCstaGetCallBack::processResponse ()--The originatorFQN=%s, The number of the target devices is %d",
                 originator.c_str(), count);
        pugi::xml_node items = response->AddElement(cbName(CB_TAG_LIST));
        for (int32_t i = 1; i <= count; ++i)
        {
            const unsigned char* entry = list + CCS_LIST_ENTRIES + static_cast<std::size_t>(i - 1) * CCS_LIST_ENTRY_SIZE;
            const std::string target =
                ccsGetText(entry, CCS_LIST_ENTRY_TARGET, CCS_LIST_ENTRY_SIZE - CCS_LIST_ENTRY_TARGET);
            CSTA_INF("cCstaGetCallBack::processResponse ()--Target Device(%d):The targetDeviceFQN=%s", i,
                     target.c_str());
            sCisDisplayInfo display;
            std::memcpy(&display, entry, sizeof display);
            pugi::xml_node item = items.append_child(cbName(CB_TAG_LIST_ITEM));
            item.append_child(cbName(CBR_TAG_ORIGINATING_DEVICE)).text().set(originator.c_str());
            item.append_child(cbName(CBR_TAG_TARGET_DEVICE))
                .text()
                .set(targetDeviceText(getTargetDisplayInfo(display, target, false), target).c_str());
            item.append_child(cbName(CB_TAG_NON_CALL_RELATED)).text().set("false");
        }
        sendToApplication(*response, m_connectionHandle, m_invokeID, m_originatingDn);
        SetState(CB_STATE_FINAL);
    }
};

// ---- CancelCallBack ---------------------------------------------------------------------------

class cCstaCancelCallback : public cCstaCallback
{
public:
    void process() override
    {
        while (m_state != CB_STATE_FINAL)
            switch (m_state)
            {
            case CB_STATE_NULL: initialize(); break;
            case CB_STATE_INITIALIZED: validateOriginator(); break;
            case CB_STATE_ORIGINATOR_VALIDATED:
                if (m_cancelAll)
                    sendRequest();
                else
                    SetState(CB_STATE_TARGET_VALIDATED);
                break;
            case CB_STATE_TARGET_VALIDATED: insertPending(); break;
            case CB_STATE_REQUEST_STORED: sendRequest(); return;
            case CB_STATE_AWAITING_RESPONSE:
                processResponse();
                if (m_state != CB_STATE_RECEIVED_RESPONSE && m_state != CB_STATE_FINAL)
                    return;
                break;
            case CB_STATE_RECEIVED_RESPONSE: sendEvent(); break;
            default:
                CSTA_ERR("Cancel Callback object is in unexpected state (%d); bailing out.", m_state);
                SetState(CB_STATE_FINAL);
                break;
            }
    }

private:
    void initialize()
    {
        CstaCopyText(m_invokeID, sizeof m_invokeID, m_msgWrapper->m_invokeId);
        m_connectionHandle = m_msgWrapper->m_connHandle;
        m_originatingDn = serviceIdText(requestText(*m_msgWrapper, CBR_TAG_ORIGINATING_DEVICE));
        // A keyset cancels the call-backs its line key set: the key's own
        // service id is the originator the service knows.
        if (m_msgWrapper->m_element != nullptr && isKeyset(m_originatingDn.c_str()))
        {
            const ctireq::sRequestDevice originating = ctireq::requestDevice(*m_msgWrapper->m_element, cbName(CBR_TAG_ORIGINATING_DEVICE));
            if (!originating.keyId.empty())
                m_originatingKeyId = serviceIdText(originating.keyId);
        }
        m_cancelAll = false;
        const std::string target = requestText(*m_msgWrapper, CBR_TAG_TARGET_DEVICE);
        if (!target.empty())
        {
            char fqn[64] = {};
            CstaGetInternationalNumFormat(target.c_str(), fqn, nullptr, true, nullptr);
            m_targetDevice_FQN = fqn;
        }
        m_cancelAll = m_targetDevice_FQN.empty();
        m_requestType = m_cancelAll ? CCS_REQ_CANCEL_ALL : CCS_REQ_CANCEL_ONE;
        SetState(CB_STATE_INITIALIZED);
        CSTA_INF("CancelCallBack: originator %s, key %s, target %s, request type %d, handle %d, invoke id %s",
                 m_originatingDn.c_str(), m_originatingKeyId.c_str(), m_targetDevice_FQN.c_str(), m_requestType,
                 m_connectionHandle, m_invokeID);
    }
    void sendRequest()
    {
        if (!sendInfoRequest())
        {
            sendError(cstatag::Operation, "generic");
            SetState(CB_STATE_FINAL);
            return;
        }
        SetState(CB_STATE_AWAITING_RESPONSE);
        if (m_cancelAll)
            return;
        VytTmTimerId timer{};
        if (startRequestTimer(timer))
            insertTimer(timer);
    }
    void processResponse()
    {
        if (!m_cancelAll)
        {
            cancelRequestTimer();
            const unsigned char* body = m_msgWrapper->m_msgType == CCS_MSG_INFO_RESPONSE ? getCcsEvent() : nullptr;
            if (body == nullptr || ccsGetInt(body, CCS_RSP_TYPE) != CCS_RSP_DONE)
            {
                sendError(cstatag::Operation, "generic");
                SetState(CB_STATE_FINAL);
                return;
            }
            m_ccsEvent = body;
        }
        auto response = cElementBase::Create(CB_TAG_CANCEL_CALLBACK_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4);
        if (response != nullptr)
            sendToApplication(*response, m_connectionHandle, m_invokeID, m_originatingDn);
        m_callbackSet = false;
        SetState(m_cancelAll ? CB_STATE_FINAL : CB_STATE_RECEIVED_RESPONSE);
    }

    bool m_cancelAll = false;
};

// ---- reports of the call-completion service ---------------------------------------------------

class cCstaCallbackEvent : public cCstaCallback
{
public:
    void process() override
    {
        while (m_state != CB_STATE_FINAL)
            switch (m_state)
            {
            case CB_STATE_NULL: initialize(); break;
            case CB_STATE_INITIALIZED: sendEvent(); break;
            default:
                CSTA_ERR("Callback Event object is in unexpected state (%d); bailing out.", m_state);
                SetState(CB_STATE_FINAL);
                break;
            }
    }

private:
    void initialize()
    {
        const unsigned char* body = getCcsEvent();
        if (body == nullptr)
        {
            SetState(CB_STATE_FINAL);
            return;
        }
        decodeCcsEvent(body, m_originatingDn, m_targetDevice_FQN);
        m_ccsEvent = body;
        switch (ccsGetInt(body, CCS_RSP_TYPE))
        {
        case CCS_RSP_SET:
            m_callbackSet = true;
            SetState(CB_STATE_INITIALIZED);
            break;
        case CCS_RSP_CANCELLED:
        case CCS_RSP_CANCELLED_2:
            m_callbackSet = false;
            SetState(CB_STATE_INITIALIZED);
            break;
        default: SetState(CB_STATE_FINAL); break;
        }
    }
};

// ---- finding the object of a message -----------------------------------------------------------

cCstaCallback* cCstaCallback::getCallbackObject(tsMessageWrapper& w)
{
    switch (w.m_msgType)
    {
    case CSTATAG_GETCALLBACK: return new cCstaGetCallBack();
    case CSTATAG_CANCELCALLBACK: return new cCstaCancelCallback();
    case CCS_MSG_INFO_RESPONSE:
    case CCS_LIST_RESPONSE: return getCallbackObjectFromInfoResponse(w);
    default: CSTA_ERR("received unexpected messages type (%d)", w.m_msgType); return nullptr;
    }
}

cCstaCallback* cCstaCallback::getCallbackObjectFromInfoResponse(tsMessageWrapper& w)
{
    if (w.m_msgType != CCS_MSG_INFO_RESPONSE && w.m_msgType != CCS_LIST_RESPONSE)
    {
        CSTA_ERR("received unexpected message type (%d)", w.m_msgType);
        return nullptr;
    }
    const auto* m = static_cast<const unsigned char*>(w.m_payload);
    std::string originator, second;
    if (w.m_msgType == CCS_MSG_INFO_RESPONSE)
    {
        if (m == nullptr ||
            w.m_payloadLength < static_cast<int32_t>(CCS_OFF_BODY + CCS_RSP_TARGET + CCS_RSP_TARGET_SIZE))
        {
            CSTA_ERR("info response of %d bytes dropped", w.m_payloadLength);
            return nullptr;
        }
        decodeCcsEvent(m + CCS_OFF_BODY, originator, second);
    }
    else
    {
        if (m == nullptr || w.m_payloadLength < static_cast<int32_t>(CCS_LIST_ENTRIES))
        {
            CSTA_ERR("call-back list of %d bytes dropped", w.m_payloadLength);
            return nullptr;
        }
        originator = ccsGetText(m, CCS_LIST_ORIG_DN, CCS_LIST_ORIG_DN_SIZE);
        second = ccsGetText(m, CCS_LIST_CONN_HANDLE, CCS_LIST_CONN_HANDLE_SIZE);
        CSTA_INF("getCallBack Response: respType: %d, The originatingDn: %s, The connectionHandle: %s ",
                 ccsGetInt(m, CCS_LIST_RESP_TYPE), originator.c_str(), second.c_str());
    }
    const std::string key = originator + second;
    CSTA_INF("Looking for >%s<", key.c_str());
    const auto it = m_pendingCallbacks.find(key);
    if (it != m_pendingCallbacks.end())
    {
        CSTA_INF("Found callback request!");
        return it->second;
    }
    if (w.m_msgType == CCS_MSG_INFO_RESPONSE)
        return new cCstaCallbackEvent();
    CSTA_ERR("getCallBack Response: Cannot find the cCstaGetCallBack object in the pending map. Return NULL");
    return nullptr;
}

void cCstaCallback::processIncomingMsg(tsMessageWrapper& w)
{
    cCstaFctTrace fct("cCstaCallback::processIncomingMsg");
    cCstaCallback* object = getCallbackObject(w);
    if (object == nullptr)
        return;
    object->processMsg(w);
    // The answer's buffers belong to the message: nothing of it is kept.
    object->m_msgWrapper = nullptr;
    object->m_ccsEvent = nullptr;
    if (object->m_state == CB_STATE_FINAL)
        delete object;
}
