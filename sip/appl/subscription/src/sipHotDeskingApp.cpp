// The hot-desking application: a phone's "keyset-toggle" subscription to
// HDlogonToggle, answered and notified with the user's hot-desking state.
#include "sipHotDeskingApp.h"

#include "XlaContactAddr.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnVytComSepList.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDynShmData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipFeatureNotificationApp.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "sipWarningHeader.h"
#include "UceInformation.h"
#include "VytCom.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace
{
constexpr const char* kHdPackage = "keyset-toggle";
constexpr const char* kHdSubtype = "keyset-toggle+xml";

// The subscription of a pool index, or null when none is in use there.
cSubscription* hdSubscriptionAt(int32_t index)
{
    if (index < 0 || pSipDynShmData == nullptr || pSipDynShmData->m_subscription == nullptr)
        return nullptr;
    cDynShm<cSubscription>* pool = pSipDynShmData->m_subscription;
    if (index >= pool->capacity() || !pool->freeList().IsInUse(index))
        return nullptr;
    return pool->GetClassPtr(index);
}

cSipDialogBase* hdDialogOf(const cSubscription* s)
{
    return s != nullptr ? s->getDialog() : nullptr;
}

// Raises a send event on the dialog with the record (the dialog keeps what
// it must; the record is the caller's).
void hdRaise(cSipDialogBase* dialog, int32_t eventId, cMidDialogSendMsgData& data)
{
    if (dialog != nullptr)
        generateAndProcessEvent(dialog, eventId, &data, nullptr);
}
} // namespace

cSipHotDeskingApp::cSipHotDeskingApp() noexcept : m_subscription(-1), m_toggleEvent{}, m_terminatingNotifySeq(0)
{
    cSipShmKeyedRecord::setKey("");
}

cSipHotDeskingApp::cSipHotDeskingApp(sDynShmRestore r) noexcept
    : cSipEventHandler(r),
      // The key and list links are kept by copying them onto themselves.
      cSipShmKeyedRecord<cSipHotDeskingApp, 32>(*static_cast<cSipShmKeyedRecord<cSipHotDeskingApp, 32>*>(this)),
      cSipBaseAppl(r)
{
}

void cSipHotDeskingApp::init(const char* key)
{
    m_stateTime = g_sip_time;
    cSipShmKeyedRecord::setKey(key);
    m_subscription = -1;
    m_toggleEvent[0] = '\0';
    m_terminatingNotifySeq = 0;
    m_parent.Init();
}

void cSipHotDeskingApp::setToggleEvent(const char* event)
{
    std::strncpy(m_toggleEvent, event, TOGGLE_EVENT_MAX);
    m_toggleEvent[TOGGLE_EVENT_MAX] = '\0';
}

cSubscription* cSipHotDeskingApp::getSubscription() const
{
    return hdSubscriptionAt(m_subscription);
}

cSipHotDeskingApp* getNewHotDeskingApp(const std::string& fromDn)
{
    cSipHotDeskingApp* app = getHotDeskingFromFreePool(fromDn.c_str());
    if (app == nullptr)
        return nullptr;
    ::new (static_cast<void*>(app)) cSipHotDeskingApp();
    app->init(fromDn.c_str());
    int rc = 0;
    cSipShmData::insertHotDeskingAppList(app, rc);
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure; rc = %d", rc);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "HotDesking-INFO(%d): New HotDeskingApp - key (fromDn) = [%s]", sipGetSelfThreadIdx(),
              app->getKey());
    return app;
}

int cSipHotDeskingApp::process_event(cSipEvent& event)
{
    m_stateTime = g_sip_time;
    const int32_t id = event.m_eventId;
    if (id == cSipEvent::eUceNotify)
    {
        const auto* rec = static_cast<const sip_msg_struct_t*>(event.m_data);
        if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(offsetof(cUceInformation, m_pduLength)))
        {
            SIP_TRACE(SIP_TRC_ERROR, "UCE Information has no body.");
            return -1;
        }
        cUceInformation info;
        std::memcpy(static_cast<void*>(&info), rec->pMsg, offsetof(cUceInformation, m_pduLength));
        const sUceInfoHotDesking& hd = info.m_data.m_hotDesking;
        setToggleEvent("invoke-request");
        const char* ktState = hd.m_hotDeskingStatus == SIP_HOT_DESKING_INVOKED ? "invoked" : "idle";
        const std::string display(hd.m_number, strnlen(hd.m_number, sizeof hd.m_number));
        if ((hd.m_subtype & 0xFF) != 0 || !display.empty())
        {
            SIP_TRACE(SIP_TRC_INFO, "UCE Information has display number.");
            sendNotify("active", ktState, display.c_str());
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "UCE Information does not have display number.");
        return 0;
    }
    const bool request = id == cSipEvent::eRequest || (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived);
    const bool response = id >= cSipEvent::e1XXResponse && id <= cSipEvent::e6XXResponse;
    if (!request && !response && id != cSipEvent::eRequestAck)
        return -1;
    SIP_TRACE(SIP_TRC_INFO, "A network event received by HotDesking");
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Event Sender is not a dialog");
        return -1;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr)
        return -1;
    if (request)
    {
        if (sipGetMsgID(sip, false) == SIP_MSG_SUBSCRIBE)
        {
            setToggleEvent("monitor");
            return handleSubscribe(rec, dialog);
        }
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unknown request received %d", static_cast<int>(sip->getMethodToken()));
        return -1;
    }
    if (id == cSipEvent::eRequestAck || strcasecmp(sipdlg::cseqMethod(*sip).c_str(), "NOTIFY") != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unknown response received");
        return -1;
    }
    cSubscription* s = getSubscription();
    if (id >= cSipEvent::e2XXResponse && s != nullptr && s->m_subscr_state == cSubscription::eTerminated &&
        m_terminatingNotifySeq != 0 && sipdlg::cseqNumber(*sip) == m_terminatingNotifySeq)
        removeSubscription(s);  // the application is gone: the trace below reads none of it
    SIP_TRACE(SIP_TRC_INFO, "received response to a NOTIFY - ignore");
    return 0;
}

int cSipHotDeskingApp::handleSubscribe(sip_msg_struct_t* rec, cSipDialogBase* dialog)
{
    const int32_t state = dialog->getDialogState();
    if (state != DIALOG_TRYING && state != DIALOG_CONFIRMED)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Dialog state neither eTRYING or eCONFIRMED.");
        return -1;
    }
    if (verifySubscriptionRequest(rec, dialog) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Initial Subscription request verification failed.");
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "Initial Subscription request verification successful.");
    if (state == DIALOG_TRYING)
        validateSubscription(rec->pSipObject, dialog);
    else
        renewOrCancel(rec->pSipObject, dialog);
    return 0;
}

int cSipHotDeskingApp::verifySubscriptionRequest(sip_msg_struct_t* rec, cSipDialogBase* dialog)
{
    cSubscription* s = getSubscription();
    if (s == nullptr)
        return 0;
    if (cSubscription::verifySubscription(rec, dialog, s, kHdPackage, kHdSubtype, MIN_EXPIRES))
    {
        removeSubscription(s);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "Incoming event type %s", rec->pSipObject->getEventType().c_str());
    return 0;
}

void cSipHotDeskingApp::sendSubscribeAnswer(cSip* sip, cSipDialogBase* dialog, int duration)
{
    sipAnswerInDialog(dialog, sip, "200", "SUBSCRIBE", "Expires: " + std::to_string(duration) + "\r\n");
}

void cSipHotDeskingApp::validateSubscription(cSip* sip, cSipDialogBase* dialog)
{
    const bool hasExpires = sip->expiresExists();
    int duration = cSubscription::getRandomizedExpireTime(hasExpires ? sip->getExpiresDeltaSeconds() : -1, MIN_EXPIRES);
    cSubscription* s = getSubscription();
    if (hasExpires && duration == 0)
    {
        sipAnswerInDialog(dialog, sip, "200", "SUBSCRIBE");
        if (s == nullptr)
            dialog->terminate(nullptr);
        SIP_TRACE(SIP_TRC_INFO, "expires = 0, so remove subscription and HD object for this dn %s", getKey());
        removeSubscription(s);
        return;
    }
    if (s == nullptr)
    {
        s = getNewSubscription();
        if (s == nullptr)
        {
            std::string warning;
            constructWarningHeader(warning, 399, "Failed to allocate a new Subscription Resource.",
                                   dialog->m_contactAddrIPver == 3 ? XLA::CONTACT_ADDR_IPV6 : XLA::CONTACT_ADDR_IPV4,
                                   true);
            sipAnswerInDialog(dialog, sip, "500", "SUBSCRIBE", warning);
            dialog->terminate(nullptr);
            removeSubscription(nullptr);
            return;
        }
        m_subscription = pSipDynShmData->getSubscriptionIndex(s);
        s->m_parent.Set(this);
        s->setDn(getKey());
        s->setEventStr(sip->getEventType().c_str());
        const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*sip));
        s->setEpAddr(contact.host.c_str());
        s->m_epPort = static_cast<uint16_t>(contact.port);
        s->m_isClient = false;
        s->setDialog(dialog);
        s->setSubscriptionState(cSubscription::eActive);
        SIP_TRACE(SIP_TRC_INFO, "HotDesking-INFO: A subscription didn't exist, created one 0x%p for this dn %s",
                  static_cast<void*>(s), getKey());
    }
    dialog->updateRemoteTarget();
    if (!hasExpires)
    {
        SIP_TRACE(SIP_TRC_INFO, "HotDesking-INFO(%d): Expires Header is NULL.Setting default value to 3600.",
                  sipGetSelfThreadIdx());
        duration = DEFAULT_EXPIRES;
    }
    s->setExpiry(static_cast<uint32_t>(g_sip_time), duration);
    sendSubscribeAnswer(sip, dialog, duration);
    sipConstructAndSendSvcReqToFSN(getKey(), SIP_FSN_HOT_DESKING_SID);
}

void cSipHotDeskingApp::renewOrCancel(cSip* sip, cSipDialogBase* dialog)
{
    const bool hasExpires = sip->expiresExists();
    const int duration =
        hasExpires ? cSubscription::getRandomizedExpireTime(sip->getExpiresDeltaSeconds(), MIN_EXPIRES) : DEFAULT_EXPIRES;
    cSubscription* s = getSubscription();
    if (s == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No Subscription for a dialog in CONFIRMED state. Treat Like a new subscription.");
        validateSubscription(sip, dialog);
        return;
    }
    s->setExpiry(static_cast<uint32_t>(g_sip_time), duration);
    sendSubscribeAnswer(sip, dialog, duration);
    s->setSubscriptionState(duration != 0 ? cSubscription::eActive : cSubscription::eTerminated);
    sipConstructAndSendSvcReqToFSN(getKey(), SIP_FSN_HOT_DESKING_SID);
}

void cSipHotDeskingApp::processFsnSDALResponse(const VytComMsg_t* msg)
{
    // The answer's fields: result at 148, hot-desking state byte at 184,
    // hot-desking data text from 186.
    constexpr int32_t kResultAt = 148;
    constexpr int32_t kStateAt = 184;
    constexpr int32_t kDataAt = 186;
    int32_t result = 0;
    const bool readable = msg != nullptr && msg->data != nullptr && msg->length > kDataAt;
    if (readable)
        std::memcpy(&result, static_cast<const char*>(msg->data) + kResultAt, sizeof result);
    if (readable && msg->type == SRS_FSN_SVC_RESPONSE && result == 2)
    {
        const auto* body = static_cast<const char*>(msg->data);
        SIP_TRACE(SIP_TRC_INFO,
                  "Received VYT message: SRS_FSN_SVC_RESPONSE for Subscriber %s and reading hot desking service data "
                  "from FSN",
                  getKey());
        const char* ktState = body[kStateAt] != 0 ? "invoked" : "idle";
        const std::string homeDn(body + kDataAt, strnlen(body + kDataAt, static_cast<std::size_t>(msg->length - kDataAt)));
        if (cSubscription* s = getSubscription())
            sendNotify(cSubscription::stateName(s->m_subscr_state), ktState, homeDn.c_str());
        return;
    }
    SIP_TRACE(SIP_TRC_ERROR, "FSN::readServiceData failed. response code = %d ", result);
    removeSubscription(getSubscription());
}

std::string cSipHotDeskingApp::buildKeysetHotDeskingBody(const std::string& toggleId, const char* ktState,
                                                         const char* homeDn, const char* ktEvent,
                                                         const char* ktStatus) const
{
    std::string b = "<?xml version=\"1.0\"?>\r\n";
    b += "<keyset-toggle xmlns=\"urn:ietf:params:xml:ns:keyset-toggle\"\r\n";
    b += "  <toggle id=\"" + toggleId + "\">\r\n";
    b += std::string("  <state kt-state=\"") + ktState + "\" kt-event=\"" + ktEvent + "\" kt-status=\"" + ktStatus +
         "\"></state>\r\n";
    b += "  <duration>1</duration>\r\n";
    b += std::string("  <remote-dn>") + getKey() + "</remote-dn>\r\n";
    b += std::string("  <home-dn>") + homeDn + "</home-dn>\r\n";
    b += "  </toggle>\r\n";
    b += "</keyset-toggle>\r\n\r\n";
    return b;
}

std::string cSipHotDeskingApp::buildNotifyHeaders(const std::string& event, const char* subState, int expires,
                                                  const std::string& accept, const std::string& body)
{
    std::string h = "Event: " + event + "\r\n";
    h += std::string("Subscription-state:") + subState + ";expires=" + std::to_string(expires < 1 ? 0 : expires) +
         "\r\n";
    if (!accept.empty())
        h += "Accept: " + accept + "\r\n";
    // The dialog layer writes the request's Max-Forwards and the body's
    // length itself.
    if (!body.empty())
        constructContentTypeHeader(h, "application", kHdSubtype, "", "");
    else
        SIP_TRACE(SIP_TRC_INFO, "Msg has no body; contentlength=0");
    return h;
}

void cSipHotDeskingApp::sendNotify(const char* subState, const char* ktState, const char* homeDn)
{
    cSubscription* s = getSubscription();
    cSipDialogBase* dialog = hdDialogOf(s);
    if (s == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "HotDesking %s: no subscription or dialog to notify", getKey());
        return;
    }
    if (dialog->getDialogState() != DIALOG_CONFIRMED)
    {
        // The target keeps the scheme the dialog took from the SUBSCRIBE
        // (sips when its request URI, top Record-Route or Contact was one): a
        // TLS connection alone does not make it a sips URI.
        const bool sips = sipdlg::uriPartsView(sipdlg::stripBracketsView(dialog->localTargetUriView())).sips;
        dialog->setLocalTargetURI(getKey(), sips, false, "");
    }
    const std::string toggleId = dialog->getLocalTargetUri();
    SIP_TRACE(SIP_TRC_INFO, "The outgoing id is %s, and event is %s", toggleId.c_str(), m_toggleEvent);
    const std::string body = buildKeysetHotDeskingBody(toggleId, ktState, homeDn, m_toggleEvent, "accepted");
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    data.m_headers = buildNotifyHeaders(s->m_eventStr, subState, s->m_duration, s->m_eventStr, body);
    data.setBody(body.c_str(), body.size());
    data.m_transport = dialog->m_transportType;
    data.m_isNotify = true;
    hdRaise(dialog, cSipEvent::eSendRequest, data);
    // The dialog numbered the NOTIFY with its next local CSeq.
    if (std::strcmp(subState, cSubscription::stateName(cSubscription::eTerminated)) == 0)
        m_terminatingNotifySeq = dialog->m_localSeqNum;
}

void cSipHotDeskingApp::removeSubscription(cSubscription* subscription)
{
    const int32_t index = sipShmHotDeskingIndexOf(this);
    SIP_TRACE(SIP_TRC_INFO, "(%s) Removing HotDesking App for index: %d, FromDn=%s", "removeSubscription", index,
              getKey());
    if (subscription != nullptr)
    {
        if (cSipDialogBase* dialog = hdDialogOf(subscription))
            dialog->terminate(nullptr);
        freeSubscription(subscription);
    }
    m_subscription = -1;
    const std::string key = getKey();
    if (cSipShmData::freeHotDeskingAppByKey(key.c_str()) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "HotDesking App cannot be removed for index: %d", index);
}

cSipHotDeskingApp* sipFindHotDeskingApp(const char* dn)
{
    int rc = 0;
    cSipHotDeskingApp* app = dn != nullptr && dn[0] != '\0' ? cSipShmData::findHotDeskingAppByKey(dn, rc) : nullptr;
    // Both instances of the node share the records: the one that uses a
    // record gives it its own vtable first (the restore keeps every field).
    if (app != nullptr)
        ::new (static_cast<void*>(app)) cSipHotDeskingApp(sDynShmRestore{});
    return app;
}

int sipHotDeskingUceInformation(sip_msg_struct_t* rec)
{
    constexpr std::size_t kFlagAt = offsetof(cUceInformation, m_data) + offsetof(sUceInfoHotDesking, m_subtype);
    constexpr std::size_t kNumberAt = offsetof(cUceInformation, m_data) + offsetof(sUceInfoHotDesking, m_number);
    constexpr std::size_t kKeyAt = offsetof(cUceInformation, m_data) + offsetof(sUceInfoHotDesking, m_hotDeskingNumber);
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(kKeyAt + 32))
        return 1;
    const char* body = rec->pMsg;
    std::string key;
    if (body[kFlagAt] != 0 || body[kNumberAt] != '\0')
        key.assign(body + kKeyAt, strnlen(body + kKeyAt, 32));
    SIP_TRACE(SIP_TRC_INFO, "UCE Information is for HotDesking DN=[%s]", key.c_str());
    cSipHotDeskingApp* app = sipFindHotDeskingApp(key.c_str());
    if (app == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to find the HotDesking Group for the key[%s].", key.c_str());
        return 1;
    }
    generateAndProcessEvent(app, cSipEvent::eUceNotify, rec, nullptr);
    return 0;
}

int sipHotDeskingFsnAnswer(const char* dn, sip_msg_struct_t* rec)
{
    cSipHotDeskingApp* app = sipFindHotDeskingApp(dn);
    if (app == nullptr || rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipProcessThread: Unable to find HotDesking application for the DN=%s.",
                  dn != nullptr ? dn : "");
        return 1;
    }
    VytComMsg_t view{SRS_FSN_SVC_RESPONSE, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
    app->processFsnSDALResponse(&view);
    return 0;
}

int sipHotDeskingDialogThread(const char* dn)
{
    int rc = 0;
    const cSipHotDeskingApp* app =
        dn != nullptr && dn[0] != '\0' ? cSipShmData::findHotDeskingAppByKey(dn, rc) : nullptr;
    const cSipDialogBase* dialog = app != nullptr ? hdDialogOf(app->getSubscription()) : nullptr;
    return dialog != nullptr ? static_cast<int>(dialog->m_threadIndex) : -1;
}

cSipEventHandler* sipHotDeskingForSubscribe(const std::string& fromDn, eSipObjectType& type)
{
    cSipHotDeskingApp* app = sipFindHotDeskingApp(fromDn.c_str());
    if (app == nullptr)
        app = getNewHotDeskingApp(fromDn);
    if (app == nullptr)
        return nullptr;
    SIP_TRACE(SIP_TRC_INFO, "INFO: HotDesking application [0x%p] is used for DN=%s", static_cast<void*>(app),
              fromDn.c_str());
    // The records are no pool: the dialog refers to the application by its
    // address.
    type = SIP_OBJ_NONE;
    return app;
}
