// The feature-toggle application of a subscriber: its subscriptions, the
// toggle services behind the access codes, and the NOTIFYs of the state.
#include "sipToggleApp.h"

#include "OpLog.h"
#include "QuvVytCom.h"
#include "RssKeysetInfo.h"
#include "RssSubscriber.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "XlaContactAddr.h"
#include "XlaTranslator.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipHash.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipContactList.h"
#include "sipLinkedList.h"
#include "sipXlaInterface.h"
#include "sipWarningHeader.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
constexpr int32_t kMwciType = 25;
// Size of the MWCI buffer. sendMwciMsgToUce sends the full size whichever layout it fills in, so
// the offsets used there have to stay below it.
constexpr int kMwciLength = 7488;
// This value and the two below stand at offset 124 of the MWCI buffer and tell its kinds apart:
// sendMwciMsgToUce writes 156 for a toggle and 193 for a hook flash, and processHookFlashResponse
// accepts nothing but 194.
constexpr int32_t kMwciToggleKey = 156;
constexpr int32_t kMwciHookFlashInvoke = 193;
constexpr int32_t kMwciHookFlashResponse = 194;
// The service numbers come from the translation of the access code. They are kept as m_toggleType
// and come back in the services' answers, so one numbering ties request, subscription and answer
// together.
constexpr int32_t kSvcMakeBusy = 124;
constexpr int32_t kSvcStopHunt = 125;
constexpr int32_t kSvcHookFlash = 147;
constexpr int32_t kSvcPrivacy = 211;
constexpr int32_t kSvcSilmWhisper = 224;
constexpr int32_t kSvcSilmBargeIn = 226;
constexpr int32_t kSvcCidSuppression = 251;
// An access code translates to 254, while the service and the subscription work with 251;
// sendEventToUceServices swaps one for the other.
constexpr int32_t kSvcCidSuppressionCode = 254;
constexpr int32_t kCallCompleted = 0x1800;
// The partner-node operation that carries a toggle subscription whole (after
// its 200, and every live one on a bulk synchronisation).
constexpr int32_t kTogOpSubscription = eOpCCScanSubscriptionData; // 7

// Copies text into a fixed field, cuts it when too long and terminates it: size 4 and "12345" give
// "123". The size must be at least 1, because size - 1 would otherwise wrap round to a huge
// number.
void togCopy(char* to, std::size_t size, const std::string& text)
{
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

cSipDialogBase* togDialogOf(cSipEvent& event)
{
    // Handler type 1 is a dialog. A missing sender or one of another kind gives null, which
    // process_event reports as an error.
    cSipEventHandler* sender = event.m_sourceHandler;
    if (sender == nullptr || sender->handlerType() != 1)
        return nullptr;
    return dynamic_cast<cSipDialogBase*>(sender);
}

XLA::ContactAddrType togAddrTypeOf(const cSipDialogBase* dialog)
{
    // Anything but a dialog marked IPv6 counts as IPv4, a null dialog included, so a warning
    // header can be built in any case.
    return dialog != nullptr && dialog->m_contactAddrIPver == XLA::CONTACT_ADDR_IPV6 ? XLA::CONTACT_ADDR_IPV6
                                                                                      : XLA::CONTACT_ADDR_IPV4;
}

bool togOwnDialog(const cSipDialogBase* dialog)
{
    // True when the creator of the dialog and this process have the same role: flag set in the
    // active process, or flag clear in the other one. In the two mixed cases the dialog belongs to
    // the other side. The dialog must not be null.
    return ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
}

// The SUBSCRIBE transaction of the dialog is marked as logged: the error
// response is reported here, not again by the transaction layer.
void togMarkLogged(cSipDialogBase* dialog)
{
    if (dialog != nullptr)
        if (cSipTransactionBase* tx = dialog->findTransactionByMethod("SUBSCRIBE"))
            tx->m_opLogged = true;
}

constexpr const char* kTogSrc = "sipToggleApp";

// The refusal is traced with the module and line before its text, as the
// operator log's report of it.
void togOpLog(unsigned int eventId, const std::string& text, cSipDialogBase* dialog)
{
    // The text holds the dialled access code and the DN, both taken from the request. It is passed
    // as an argument to "%s" and not as the format itself, so a percent sign in it is printed and
    // not interpreted.
    SIP_TRACE(SIP_TRC_ERROR, "[%s_%d] %s", kTogSrc, __LINE__, text.c_str());
    OpLogReport("uagate", __LINE__, 34, 1, eventId, "%s", text.c_str());
    // A dialog with the VIP flag is reported a second time, under 39 instead of 34.
    if (dialog != nullptr && dialog->flag(DLG_VIP_CALL))
        OpLogReport("uagate", __LINE__, 39, 1, eventId, "%s", text.c_str());
    togMarkLogged(dialog);
}

// Turns a service's answer into on or off. Caller-id suppression and privacy are on when the
// feature state is exactly 1. The other services are on when bit 1 or bit 2 of the status is set:
// status 2, 4 or 6 is on, while 1 and 8 are off.
bool togInvoked(const sToggleMessage& m)
{
    if (m.m_serviceId == kSvcCidSuppression || m.m_serviceId == kSvcPrivacy)
        return m.m_featureState == 1;
    return (m.m_status & 0x06) != 0;
}
} // namespace

// ---- creation and look-up ---------------------------------------------------------

cSipToggleApp::cSipToggleApp() noexcept : m_subIndex(0), m_traceId(0), m_traceFlag(0), m_hookFlashPending(0)
{
    // The constructor runs by placement new on a record taken from shared memory, so the members
    // are set explicitly and do not depend on what the memory held before.
    m_subList.init("ToggleSubscriptions");
    m_toggleEvent[0] = '\0';
    m_branch[0] = '\0';
    m_dn[0] = '\0';
    setKey("");
}

// Takes a free record from shared memory, constructs the application in it, gives it its key and
// enters it in the hash table. The key is the subscriber index in decimal, so index 42 is filed
// under "42". Null is returned when no record is free or the insertion fails.
cSipToggleApp* getNewToggleApp(int32_t subIndex)
{
    const std::string key = std::to_string(subIndex);
    int rc = 0;
    cSipToggleApp* app = cSipShmData::getNewToggleApp(key.c_str(), rc);
    if (app == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "  Failed to 'new' toggleapp\n");
        return nullptr;
    }
    ::new (static_cast<void*>(app)) cSipToggleApp();
    // Has to follow the construction, which resets the key, and precede the insertion, which files
    // the record by it.
    app->setKey(key.c_str());
    app->m_subIndex = subIndex;
    cSipShmData::insertToggleAppList(app, rc);
    if (rc != cSipShmData::SUCCESS)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure; rc = %d", rc);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "Address = %p key = %s ", static_cast<void*>(app), key.c_str());
    return app;
}

// Finds the application that will take a SUBSCRIBE. The From user is looked up in the subscriber
// table and the index found there is the key, so the subscriptions of one subscriber share one
// application, whichever device they come from. An unknown subscriber or a failed creation gives
// null.
cSipEventHandler* sipToggleAppForSubscribe(const std::string& fromUser, bool traced, uint32_t traceId)
{
    RSS::SubscriberSvc svc;
    togCopy(svc.m_SubscriberID, sizeof svc.m_SubscriberID, fromUser);
    if (RSS::SubSvcTblModifier::readSubSvcEntry(svc) != RSS::RSS_OK)
        return nullptr;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Received Toggle subscription request for DN=%s, SubIdx=%d",
                   fromUser.c_str(), svc.m_SubscriberIndex);
    int rc = 0;
    cSipToggleApp* app = cSipShmData::findToggleAppByKey(svc.m_SubscriberIndex, rc);
    // A look-up that reports an error is treated like one that found nothing, and a new
    // application is made.
    if (app == nullptr || rc != 0)
        app = getNewToggleApp(svc.m_SubscriberIndex);
    if (app == nullptr)
        return nullptr;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: getNewToggleApp: pToggleApp[0x%p] with index",
                   static_cast<void*>(app));
    return app;
}

void sipInstallToggleAppHandler()
{
    // Links to shared-memory objects are kept as a type and an index, and this function turns such
    // an object back into an event handler. The cast goes through cSipToggleApp first because the
    // cSipEventHandler part need not lie at the start of the object.
    sipSetShmHandlerOf(SIP_OBJ_TOGGLE_APP, [](void* object) -> cSipEventHandler* {
        return static_cast<cSipToggleApp*>(object);
    });
}

cSubscription* cSipToggleApp::findSubscription(uint32_t toggleKeyId)
{
    // The key is the checksum of the dialog's Call-ID. processSubscribe stores it in m_dialogIdx,
    // and it goes out and comes back as m_toggleKeyId.
    return cSubscription::findSubWithKey(static_cast<int>(toggleKeyId), &m_subList);
}

void cSipToggleApp::printToggleAppData() const
{
    SIP_TRACE(SIP_TRC_INFO, "Toggle Object Data\n DN =%s SUBIDX = %s branch =%s\r\n", m_dn, getKey(), m_branch);
}

// ---- answers and NOTIFYs ----------------------------------------------------------

void cSipToggleApp::sendNXX(int32_t sendEvent, const char* code, const std::string& headers, const std::string& body,
                            cSipDialogBase* dialog)
{
    // Without a dialog there is nothing to answer through, so the callers may pass on the result
    // of getDialog unchecked.
    if (dialog == nullptr)
        return;
    cMidDialogSendMsgData data;
    data.m_methodOrCode = code;
    // The answers of this class belong to a SUBSCRIBE, and m_branch ties them to its transaction.
    // validateSubscription stores the branch, so it has to run before an answer is sent from here.
    data.m_cseqMethod = "SUBSCRIBE";
    data.m_branch = m_branch;
    data.m_headers = headers;
    if (!body.empty())
        data.setBody(body.c_str(), body.size());
    data.m_traceId = static_cast<int32_t>(m_traceId);
    data.m_detailedTrace = m_traceFlag != 0;
    // The event carries a pointer to a local object, which is gone once this method returns.
    generateAndProcessEvent(dialog, sendEvent, &data, nullptr);
}

void cSipToggleApp::send2XX(int expires, cSipDialogBase* dialog)
{
    // The header tells the device how long the subscription lasts. Zero or a negative number is
    // written as 0, so 120 gives "Expires: 120" and -5 gives "Expires: 0".
    std::string headers = "Expires: ";
    if (expires <= 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Expires header set to 0 in 2XX response to SUBSCRIBE message.\n");
        headers += "0";
    }
    else
        headers += std::to_string(expires);
    headers += "\r\n";
    sendNXX(cSipEvent::eSend2XX, "200", headers, "", dialog);
}

void cSipToggleApp::sendRefusal(int32_t sendEvent, const char* code, const char* warning, cSipDialogBase* dialog)
{
    // 399 is SIP's code for a miscellaneous warning; the readable reason for the refusal travels
    // in its text. The address family of the header follows the dialog's contact.
    std::string line;
    constructWarningHeader(line, 399, warning, togAddrTypeOf(dialog), true);
    sendNXX(sendEvent, code, line, "", dialog);
}

// Sends the toggle state to one device and then updates the partner node. The caller supplies
// state and event as they are to appear in the XML; "terminated" also ends the subscription on the
// device's side through the Subscription-state header. A null subscription or dialog is ignored.
void cSipToggleApp::buildAndSendNotify(cSubscription* sub, cSipDialogBase* dialog, const char* state,
                                       const char* event)
{
    if (sub == nullptr || dialog == nullptr)
        return;
    const std::string id = dialog->getLocalTargetUri();
    SIP_TRACE(SIP_TRC_INFO, "(%s) event for id = %s event = %s", getKey(), id.c_str(), event);
    std::string body = "<?xml version=\"1.0\"?>\r\n"
                       "<keyset-toggle xmlns=\"urn:ietf:params:xml:ns:keyset-toggle\" version=\"";
    // The document version is the count before this NOTIFY, so it grows by one with each NOTIFY of
    // the subscription and lets the device tell new from old.
    body += std::to_string(sub->m_notifyIdx);
    body += "\">\r\n  <toggle id=\"" + id + "\">  <state kt-state=\"" + state + "\" kt-event=\"" + event +
            "\" kt-status=\"accepted\"></state>\r\n  <duration>1</duration>\r\n  </toggle>\r\n</keyset-toggle>\r\n\r\n";
    // Raised before the synchronisation at the end, so the partner is updated from a count that
    // already names the next version.
    ++sub->m_notifyIdx;
    // The last state sent is remembered, because a later monitor request for a silent-monitoring
    // key is answered from it. Any state but "idle" counts as invoked.
    sub->m_invoked = std::strcmp(state, "idle") != 0;
    std::string headers = "Event: " + std::string(sub->m_eventStr) + "\r\n";
    if (std::strcmp(state, "terminated") == 0)
        headers += "Subscription-state: terminated\r\n";
    else
    {
        // The difference is taken in signed 64 bits, since unsigned arithmetic would turn a past
        // expiry into a huge number. Expiry 1000 at time 940 gives 60; at time 1010 it gives -10,
        // written as 0.
        const int64_t left = static_cast<int64_t>(sub->m_expiryTime) - g_sip_time;
        headers += "Subscription-state: active;expires=" + std::to_string(left > 0 ? left : 0) + "\r\n";
    }
    headers += "Accept: " + std::string(sub->m_eventStr) + "\r\nContent-Type: application/keyset-toggle+xml\r\n";
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    data.m_headers = headers;
    data.setBody(body.c_str(), body.size());
    data.m_traceId = static_cast<int32_t>(m_traceId);
    data.m_detailedTrace = m_traceFlag != 0;
    data.m_isNotify = true;
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
    // The partner learns of every NOTIFY, the final one too (its removal
    // follows).
    toggleAppBulkSync(eOpSendNotifyIndex, sub);
}

// Tells the devices subscribed to one toggle service about its new state and clears out expired
// subscriptions on the way. For make-busy the access code has to match as well; for the other
// services the type alone decides. The application itself may be released in here, so the caller
// should not use its members afterwards without knowing that it still exists.
void cSipToggleApp::sendNotifyToAllContacts(int32_t toggleType, const char* ruriUser, const char* state,
                                            const char* event)
{
    SIP_TRACE(SIP_TRC_INFO, "(%s) There is/are %d Toggle subs for this DN. Toggle type = %d:%s, requestUri = %s",
              getKey(), m_subList.count(), toggleType, cSubscription::toggleTypeName(toggleType), ruriUser);
    cSubscription* sub = m_subList.first();
    for (int left = m_subList.count(); sub != nullptr && left > 0; --left)
    {
        // Fetched in advance, because the current subscription may be removed in this turn and its
        // link could not be followed any more.
        cSubscription* next = m_subList.nextOf(sub);
        // A subscription counts as expired in the very second of its expiry time: expiry 500 at
        // time 500 is removed and not notified.
        if (sub->m_expiryTime <= static_cast<uint32_t>(g_sip_time))
        {
            // True means the last subscription went and this application was freed with it, so the
            // method must leave without touching a member.
            if (endToggleSubscription(sub, true))
                return;
        }
        else if (sub->m_toggleType != toggleType)
            SIP_TRACE(SIP_TRC_INFO, "(%s) toggle type not equal. linkList Sub toggle type = %s", getKey(),
                      cSubscription::toggleTypeName(sub->m_toggleType));
        else if (toggleType == kSvcMakeBusy && std::strcmp(sub->m_dn, ruriUser) != 0)
            SIP_TRACE(SIP_TRC_INFO, "(%s) requestUris don't match. Sub DN = %s", getKey(), sub->m_dn);
        else
            buildAndSendNotify(sub, sub->getDialog(), state, event);
        sub = next;
    }
}

// Sets one state on the subscriber's subscriptions of the same toggle type, the toggled one
// included. This is how a toggle from one phone makes the other phones' subscriptions pending as
// well, until the service answers. The comparison is by type; the access codes appear in the trace
// but do not decide.
void cSipToggleApp::setSubStateForSameAccessCode(cSubscription* toggled, int32_t state)
{
    SIP_TRACE(SIP_TRC_INFO, "(%s) There is/are %d Toggle subs for this DN. Toggle type = %s. ", getKey(),
              m_subList.count(), cSubscription::toggleTypeName(toggled->m_toggleType));
    cSubscription* sub = m_subList.first();
    for (int left = m_subList.count(); sub != nullptr && left > 0; --left, sub = m_subList.nextOf(sub))
    {
        if (sub->m_toggleType == toggled->m_toggleType)
        {
            sub->setSubscriptionState(static_cast<cSubscription::eSubState>(state));
            SIP_TRACE(SIP_TRC_INFO, "(%s) Match. Toggled Sub DN = %s. linkList Sub = %s. Sub State set to %s.",
                      getKey(), toggled->m_dn, sub->m_dn, cSubscription::stateName(state));
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "(%s) Doesn't match. Toggled Sub DN = %s. linkList Sub = %s", getKey(),
                      toggled->m_dn, sub->m_dn);
    }
}

// Records the outcome of sending a request to a service. On success the state becomes pending
// until processUceResponse sees the answer: for a toggle on the subscriptions of the same type,
// for a monitor request on this one alone. On failure no answer will come, so this subscription
// goes back to active.
void cSipToggleApp::updateSubState(bool toggleRequest, cSubscription* sub, int sendResult)
{
    if (sendResult != 0)
    {
        sub->setSubscriptionState(cSubscription::eActive);
        return;
    }
    SIP_TRACE(SIP_TRC_INFO,
              "(%s) Msg sent to UCE. Don't handle further requests till UCE responds. Sub state(s) is ePending.",
              getKey());
    if (toggleRequest)
        setSubStateForSameAccessCode(sub, cSubscription::ePending);
    else
        sub->setSubscriptionState(cSubscription::ePending);
}

// Removes a subscription and releases the application when none is left. A true result means this
// object is gone, so the caller must not touch it again. With two subscriptions, ending the first
// returns false and ending the second returns true. A null subscription skips the removal and just
// performs the check for an empty list.
bool cSipToggleApp::endToggleSubscription(cSubscription* sub, bool sync)
{
    if (sub != nullptr)
    {
        cSipDialogBase* dialog = sub->getDialog();
        // A subscription whose dialog belongs to the other process is left in the list. One
        // without a dialog has no such owner and is removed.
        if (dialog == nullptr || togOwnDialog(dialog))
        {
            // The partner is told before the removal, since the message is built from the
            // subscription.
            if (sync)
                toggleAppBulkSync(eOpDeleteSubscription, sub);
            cSubscription::removeSubscription(sub, &m_subList);
        }
    }
    if (m_subList.count() > 0)
        return false;
    // A copy, because the key lies inside the record that is about to be freed and is still needed
    // for the trace.
    const std::string key = getKey();
    if (cSipShmData::freeToggleAppByKey(key.c_str()) != cSipShmData::SUCCESS)
        SIP_TRACE(SIP_TRC_ERROR, "ToggleApp free failed - key = %s", key.c_str());
    return true;
}

// ---- SUBSCRIBE ----------------------------------------------------------------------

int cSipToggleApp::validateSubscription(sip_msg_struct_t* rec, cSipDialogBase* dialog, cSubscription* sub)
{
    // Checks a SUBSCRIBE and, when it passes, records its event and branch for the answers to
    // come. A result of 1 means the request is finished and the application may have been freed.
    if (cSubscription::verifySubscription(rec, dialog, sub, PACKAGE, ACCEPT_SUBTYPE,
                                          sipControl.m_start.minExpiresToggle))
    {
        if (sub != nullptr)
            endToggleSubscription(sub, true);
        else
        {
            // The dialog is detached from this application first, because the last call may free
            // the application and the dialog would keep a link to it.
            dialog->removeParent();
            dialog->terminate(nullptr);
            endToggleSubscription(nullptr, true);
        }
        return 1;
    }
    cSip* sip = rec->pSipObject;
    std::string event = sip->getParserInfo()->event.param;
    SIP_TRACE(SIP_TRC_INFO, "The incoming event type is %s", event.c_str());
    // A request marked "toggle" is reported to the devices as "invoke-request"; other values, such
    // as "monitor", are kept. The stored text is used for kt-event in later NOTIFYs.
    if (event == "toggle")
        event = "invoke-request";
    togCopy(m_toggleEvent, sizeof m_toggleEvent, event);
    // sendNXX needs this branch to answer the SUBSCRIBE, at once or later when the service has
    // replied.
    togCopy(m_branch, sizeof m_branch, sipdlg::topViaBranch(*sip));
    return 0;
}

// Handles a new, refreshing or ending SUBSCRIBE. The subscription is found or created, its expiry
// set, and the request passed to the service behind the access code. In many cases the 200 is not
// sent here but in the service's handler or, once the answer has arrived, in processUceResponse.
// The result is 0 when the request was dealt with and 1 when it was refused.
int cSipToggleApp::processSubscribe(sip_msg_struct_t* rec, cSipDialogBase* dialog)
{
    cSip* sip = rec->pSipObject;
    // The device is looked for by the contact host and port its dialog
    // took from the top Contact, the same pair a new subscription records:
    // a Contact without port (or with maddr) then finds its subscription
    // on every refresh.
    const std::string ruriUser = sipRequestUriUser(sip);
    cSubscription* sub = cSubscription::findTogSubByEpAddr(dialog->getContactHost(),
                                                           static_cast<uint16_t>(dialog->m_contactPort),
                                                           ruriUser.c_str(), &m_subList);
    // A refusal may have released the application: nothing more here.
    if (validateSubscription(rec, dialog, sub) != 0)
        return 1;
    // Without an Expires header the request counts as one for 3600 seconds.
    const int32_t requested = sip->expiresExists() ? sip->getExpiresDeltaSeconds() : 3600;
    const int granted = cSubscription::getRandomizedExpireTime(requested, sipControl.m_start.minExpiresToggle);
    SIP_TRACE(SIP_TRC_INFO, "Randomized expires value = %d", granted);
    // A granted time of 0 ends the subscription. The 200 goes first, then the final NOTIFY, and
    // the removal comes last because the NOTIFY still needs the subscription.
    if (granted == 0)
    {
        send2XX(0, dialog);
        if (sub != nullptr)
        {
            sub->setSubscriptionState(cSubscription::eTerminated);
            buildAndSendNotify(sub, dialog, "terminated", m_toggleEvent);
            endToggleSubscription(sub, true);
        }
        else
        {
            // There is no subscription to notify, so just the dialog is ended. It is detached
            // first, as the application may be freed right after.
            dialog->removeParent();
            dialog->terminate(nullptr);
            endToggleSubscription(nullptr, true);
        }
        return 0;
    }
    // Remembered for the failure path at the end, where it decides whether the partner is told of
    // the removal.
    const bool created = sub == nullptr;
    if (created)
    {
        sub = cSubscription::createNewSubscription(dialog->getContactHost(), static_cast<uint16_t>(dialog->m_contactPort),
                                                   &m_subList);
        if (sub == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "TOGGLE: Failed to create a subscription");
            // The refusal is sent while dialog and application still exist. The dialog is then
            // detached and ended, and the application released if it has no other subscription.
            sendRefusal(cSipEvent::eSend5XX, "500", "Failed to allocate a new Subscription Resource for Toggle.",
                        dialog);
            dialog->removeParent();
            dialog->terminate(nullptr);
            endToggleSubscription(nullptr, false);
            return 1;
        }
        // Two different numbers are kept: m_dn of the application is the subscriber, from the From
        // header, while the subscription's DN is the access code, from the Request-URI.
        togCopy(m_dn, sizeof m_dn, sipFromUriUser(sip));
        sub->setDn(ruriUser.c_str());
        // The checksum of the Call-ID serves as toggle key id: the service returns it and
        // findSubscription uses it to find the way back to this subscription.
        sub->m_dialogIdx = static_cast<int32_t>(calculateCheckSum(dialog->getCallId()));
        // The parent is stored as type and index instead of as an address; the index refers to
        // this node's table, and decodeToggleApp sets its own on the partner.
        sub->m_parent.Set(SIP_OBJ_TOGGLE_APP, cSipShmPtr::GetIndex(SIP_OBJ_TOGGLE_APP, this));
        sub->setDialog(dialog);
        sub->setEventStr(sip->getParserInfo()->event.package.c_str());
        SIP_TRACE(SIP_TRC_INFO, "pD->getCallId() %s, pSub->getDialogIndex() %d", dialog->getCallId(),
                  sub->getDialogIndex());
        sub->setSubscriptionState(cSubscription::eActive);
    }
    // Set before the service is called, because the NOTIFYs and 200s sent from there work out
    // their times from the subscription.
    sub->setExpiry(static_cast<uint32_t>(g_sip_time), granted);
    // Zero covers a request already refused and removed by a service handler, so neither the
    // subscription nor this object may be used after it.
    if (sendEventToUceServices(rec, dialog, sub) == 0)
        return 0;
    // A non-zero result leaves the answer to this place. The refusal goes out before the removal,
    // which may free the application.
    sendRefusal(cSipEvent::eSend4XX, "404", "TOGGLE: Access Code Translation failed, or send to MLHG/fsn failed.",
                dialog);
    endToggleSubscription(sub, !created);
    return 1;
}

// ---- events ---------------------------------------------------------------------------

int cSipToggleApp::process_event(cSipEvent& event)
{
    // The lock covers the whole handling of an event. A non-zero result means it was not obtained,
    // and the event is then not handled.
    if (cSipShmData::lockToggleApp())
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) toggle lock not had", getKey());
        return 1;
    }
    // Releases the lock on whichever return is taken. It calls a static function and uses no
    // member, because this object may have been freed while the event was handled.
    struct sUnlock
    {
        ~sUnlock() { cSipShmData::unlockToggleApp(); }
    } unlock;
    m_stateTime = g_sip_time;
    const int32_t id = event.m_eventId;
    if (id == cSipEvent::eUceNotify)
    {
        sip_msg_struct_t* rec = static_cast<sip_msg_struct_t*>(event.m_data);
        // The record must hold a full toggle message before it is copied. The copy also avoids
        // reading the structure from a buffer that may not be aligned for it.
        if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(sizeof(sToggleMessage)))
            return 1;
        sToggleMessage answer;
        std::memcpy(&answer, rec->pMsg, sizeof answer);
        return processUceResponse(answer);
    }
    if (id == cSipEvent::eSubscriptionExpired)
    {
        cSubscription* sub = m_subList.first();
        // The event's pointer is merely compared with the list entries and not followed, so an
        // expiry for a subscription already removed has no effect.
        for (int left = m_subList.count(); sub != nullptr && left > 0; --left, sub = m_subList.nextOf(sub))
            if (sub == event.m_data)
            {
                cSipDialogBase* dialog = sub->getDialog();
                // Both nodes may hold the subscription, but it is ended by the process its dialog
                // belongs to, which then tells the partner.
                if (dialog != nullptr && togOwnDialog(dialog))
                    endToggleSubscription(sub, true);
                // The list has changed and the application may be gone, so the walk must not
                // continue.
                break;
            }
        return 0;
    }
    // Both tests rely on the order of the event enumeration: a value inserted into one of the
    // ranges would be taken for a request or a response.
    const bool request = id == cSipEvent::eRequest || (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived);
    const bool response = id >= cSipEvent::eRequestAck && id <= cSipEvent::e6XXResponse;
    if (!request && !response)
        return 0;
    SIP_TRACE(SIP_TRC_INFO, "A network event received\n");
    cSipDialogBase* dialog = togDialogOf(event);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Event Sender is not a dialog\n");
        return 1;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr)
        return 1;
    // Kept in the application, because the answers and NOTIFYs that follow are sent without this
    // record at hand and still have to appear in the same trace.
    m_traceId = rec->m_traceCallId;
    m_traceFlag = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0 ? 1 : 0;
    // For a response, the CSeq method names the request it answers, which is how responses to
    // NOTIFY are recognised below.
    const std::string method = sipdlg::cseqMethod(*sip);
    if (request)
    {
        if (method == "SUBSCRIBE")
        {
            SIP_TRACE(SIP_TRC_INFO, "Received SUBSCRIBE request\n");
            return processSubscribe(rec, dialog);
        }
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unknown request received %d\n", static_cast<int>(sipGetMsgID(sip, false)));
        return 1;
    }
    if (id != cSipEvent::eRequestAck && !sip->isResponse())
        return 1;
    if (id == cSipEvent::eRequestAck || strcasecmp(method.c_str(), "NOTIFY") != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unknown response received\n");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "received response to a NOTIFY \n");
    cSubscription* sub = cSubscription::findSubWithDialog(dialog, &m_subList);
    const int status = sip->getStatusCode();
    // With 481 the device says it does not know the subscription; 500 is treated alike. Other
    // codes, errors included, leave the subscription in place.
    if (sub != nullptr && (status == 481 || status == 500))
        endToggleSubscription(sub, true);
    return 0;
}

// Passes a service's answer to the application it is for. The first 4 bytes of the record are the
// application's key, so 4 bytes are enough here; process_event checks the full size of the message
// before using the rest.
void sipHandleToggleMsg(sip_msg_struct_t* rec)
{
    int32_t key = 0;
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 4)
        return;
    std::memcpy(&key, rec->pMsg, sizeof key);
    SIP_TRACE(SIP_TRC_INFO, "Received a toggle message with key = %d", key);
    int rc = 0;
    // The main thread queued the answer for an application it found; one
    // that has gone since is dropped without a word.
    cSipToggleApp* app = cSipShmData::findToggleAppByKey(key, rc);
    if (app == nullptr)
        return;
    generateAndProcessEvent(app, cSipEvent::eUceNotify, rec, nullptr);
}

// ---- the toggle services ------------------------------------------------------------

int cSipToggleApp::sendVytMsg(const void* msg, int length, const char* alias)
{
    // The const is cast away because the data pointer of the message structure is not const.
    VytComMsg_t out{SRS_TOGGLE_MSG, VYT_COM_MSG_VERSION, length, const_cast<void*>(msg)};
    return QuvVytComSendMessage(alias, &out, 2, 0);
}

// Fills a zeroed MWCI buffer field by field and sends it to the engine through the given call. The
// result is 0 on success and 1 on failure. Which of the two layouts is used depends on
// m_hookFlashPending, so a hook flash must set that flag before calling.
int cSipToggleApp::sendMwciMsgToUce(cSipContext* ctx, const sToggleMessage& msg)
{
    std::vector<unsigned char> b(kMwciLength, 0);
    auto put = [&b](std::size_t at, const void* v, std::size_t n) { std::memcpy(b.data() + at, v, n); };
    put(0, &kMwciType, 4);
    const bool hookFlash = m_hookFlashPending != 0;
    if (hookFlash)
    {
        // In the hook-flash layout the index, service and key stand at 1096, 1100 and 1104. The
        // toggle layout starts 8 bytes earlier, at 1088, and has the one-byte request in between,
        // so the same offset means different things in the two: 1096 is the index here and the
        // request below.
        const int32_t one = 1;
        put(72, &one, 4);
        put(76, &kSvcHookFlash, 4);
        put(124, &kMwciHookFlashInvoke, 4);
        put(1096, &msg.m_subIndex, 4);
        put(1100, &msg.m_serviceId, 4);
        put(1104, &msg.m_toggleKeyId, 4);
    }
    else
    {
        put(124, &kMwciToggleKey, 4);
        put(1088, &msg.m_subIndex, 4);
        put(1092, &msg.m_serviceId, 4);
        // A single byte is written; offsets 1097 to 1099 keep the zeros of the fresh buffer.
        put(1096, &msg.m_request, 1);
        put(1100, &msg.m_toggleKeyId, 4);
        put(1104, &msg.m_node, 2);
        put(1116, &msg.m_featureState, 4);
    }
    // sipSendUceMsg returning non-zero is a failure and becomes 1, the value the callers test for.
    const int rc = ctx->sipSendUceMsg(kMwciType, b.data(), kMwciLength, 0, nullptr, nullptr) ? 1 : 0;
    SIP_TRACE(SIP_TRC_INFO, "(%s) Sent %s - retval = %d", getKey(),
              hookFlash ? "UCE_MWCI_HOOK_FLASH_INVOKE" : "UCE_MWCI_TOGGLE_KEY", rc);
    return rc;
}

// Finds out which service the access code stands for and starts it. The code is translated with
// the subscriber's own numbering data, the service number found is stored in the subscription, and
// the matching handler takes over. A non-zero result makes processSubscribe answer 404 and remove
// the subscription; zero means the handler has answered or will do so when the service replies.
int cSipToggleApp::sendEventToUceServices(sip_msg_struct_t* rec, cSipDialogBase* dialog, cSubscription* sub)
{
    cSip* sip = rec->pSipObject;
    // The remote target is taken over while the dialog is being set up; a confirmed dialog keeps
    // the one it has.
    if (dialog->getDialogState() != DIALOG_CONFIRMED)
        dialog->updateRemoteTarget();
    sToggleMessage msg{};
    // "monitor" asks for the state alone and gives 0. Any other value, a missing one included,
    // counts as a toggle and gives 1.
    msg.m_request = sip->getParserInfo()->event.param == "monitor" ? 0 : 1;
    msg.m_toggleKeyId = static_cast<uint32_t>(sub->m_dialogIdx);
    msg.m_node = sipCmnControl.getOwnAliasName() == "uagate_G1" ? 1 : 2;
    SIP_TRACE(SIP_TRC_INFO, "MyAlias  %s, toggleKeyId %u\n", sipCmnControl.getOwnAliasName().c_str(),
              msg.m_toggleKeyId);
    // Works on a copy, so the subscription keeps the access code in the form in which it arrived;
    // later look-ups compare with that form.
    std::string accessCode = sub->m_dn;
    checkForPercentSignInUrlUser(accessCode);
    // m_dn is set when a subscription is created; until then the From user of the request stands
    // in for it.
    const std::string dn = m_dn[0] != '\0' ? std::string(m_dn) : sipFromUriUser(sip);
    SIP_TRACE(SIP_TRC_INFO, "Toggle::toggleStatus - accessCode  %s, DN %s\n", accessCode.c_str(), dn.c_str());
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*sip));
    // Logs the refusal and yields 1. It sends no SIP answer itself, since processSubscribe does
    // that for a non-zero result.
    auto refuse = [&]() {
        char text[600];
        std::snprintf(text, sizeof text,
                      "Invalid SUBSCRIBE message received with invalid Feature Toggle access_code=%s from DN=%s "
                      "device=%s:%d",
                      accessCode.c_str(), dn.c_str(), contact.host.c_str(), contact.port);
        togOpLog(2559411, text, dialog);
        return 1;
    };
    RSS::SubscriberSvc svc;
    togCopy(svc.m_SubscriberID, sizeof svc.m_SubscriberID, dn);
    if (RSS::SubSvcTblModifier::readSubSvcEntry(svc) != RSS::RSS_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SubSvcTblModifier::readSubSvcEntry failed for dn = %s", dn.c_str());
        return refuse();
    }
    XLA::AnalyzeE164DnRequestMsg req;
    togCopy(req.m_digits, sizeof req.m_digits, accessCode);
    // The code is translated as if the subscriber had dialled it, so numbering plan, class of
    // service and rate area come from the subscriber's record. atoi turns an identifier without
    // leading digits into 0.
    req.m_origInfo.m_npid = svc.m_NumberingPlanId;
    req.m_origInfo.m_classOfService = static_cast<int16_t>(std::atoi(svc.m_ClassOfServiceId));
    req.m_origInfo.m_rateArea = static_cast<int16_t>(std::atoi(svc.m_RateAreaId));
    togCopy(req.m_callingLocation, sizeof req.m_callingLocation, svc.m_CallingLocation);
    SIP_TRACE(SIP_TRC_INFO,
              "Toggle::toggleStatus - Got subIdx=%d, dn=%s, npId=%d, cos=%d, rateArea=%d, callingLocId=%d\n",
              svc.m_SubscriberIndex, dn.c_str(), svc.m_NumberingPlanId, req.m_origInfo.m_classOfService,
              req.m_origInfo.m_rateArea, std::atoi(svc.m_CallingLocation));
    XLA::AnalyzeE164DnReplyMsg reply;
    if (XLA::XlaTranslator::analyzeE164Dn(req, reply) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "XLA Translation failed for access_code %s on DN %s\n", accessCode.c_str(),
                  dn.c_str());
        return refuse();
    }
    // An access code must lead to a service. A number that can be translated but leads elsewhere,
    // such as to a phone, is refused.
    if (reply.m_routeKind != XLA::XLA_ROUTE_SVC)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL Route Object or no SVC_ROUTEs\n");
        return refuse();
    }
    SIP_TRACE(SIP_TRC_INFO, "Toggle::toggleStatus - access_code %s has %d SVC associated with it\n",
              accessCode.c_str(), reply.m_serviceId);
    // Stored before the handlers run, because they mark the pending subscriptions by this type.
    sub->m_toggleType = reply.m_serviceId;
    msg.m_serviceId = reply.m_serviceId;
    msg.m_subIndex = svc.m_SubscriberIndex;
    switch (reply.m_serviceId)
    {
    case kSvcSilmWhisper:
    case kSvcSilmBargeIn:
        return processSILM_MWCI(msg, sub);
    case kSvcPrivacy:
        return processPrivacy(msg, sub, rec);
    case kSvcCidSuppressionCode:
    {
        // Both the message and the subscription change to 251. The answer then comes back with
        // 251, and sendNotifyToAllContacts would skip a subscription that still held 254.
        msg.m_serviceId = kSvcCidSuppression;
        sub->m_toggleType = kSvcCidSuppression;
        const int rc = processCIDSuppression(msg, sub);
        // A result of 1 is logged as a refusal and passed on as 1; other results go back unlogged.
        return rc == 1 ? refuse() : rc;
    }
    case kSvcMakeBusy:
    case kSvcStopHunt:
    {
        // The translation yields the pilot DN of the hunt group, which the group service needs
        // along with the subscriber.
        togCopy(msg.m_pilotDn, sizeof msg.m_pilotDn, reply.m_dn);
        SIP_TRACE(SIP_TRC_INFO, "Toggle::toggleStatus - pilot DN = %s\n", msg.m_pilotDn);
        // No 200 is sent at this point. The device gets its answer from processUceResponse once
        // the group service has replied.
        const int rc = sendVytMsg(&msg, sizeof msg, SIP_MLHG_ALIAS);
        updateSubState(msg.m_request != 0, sub, rc);
        return rc == 1 ? refuse() : rc;
    }
    case kSvcHookFlash:
        // Hook flash exists in PSAP mode alone. In other modes the code falls through and is
        // refused like an unknown service.
        if (sipCmnControl.isPSAPmodeEnabled())
        {
            togCopy(msg.m_pilotDn, sizeof msg.m_pilotDn, reply.m_dn);
            SIP_TRACE(SIP_TRC_INFO, "Toggle::HookFlash Request for DN = %s\n", msg.m_pilotDn);
            return processHookFlash_MWCI(msg, sub);
        }
        [[fallthrough]];
    default:
        SIP_TRACE(SIP_TRC_ERROR, "invalid service ID %d.\n", reply.m_serviceId);
        return refuse();
    }
}

// Sends a caller-id suppression request to the feature service. While an earlier request is
// pending, nothing more is sent and the device just gets its 200. Otherwise the 200 waits for the
// service's answer, and a failed send comes back as a non-zero result that the caller turns into a
// refusal.
int cSipToggleApp::processCIDSuppression(sToggleMessage& msg, cSubscription* sub)
{
    msg.m_featureState = 0;
    SIP_TRACE(SIP_TRC_INFO, "the CIDSU event to fsn is %s", msg.m_request != 0 ? "toggle" : "monitor");
    if (sub->m_subscr_state == cSubscription::ePending)
    {
        send2XX(sub->m_duration, sub->getDialog());
        return 0;
    }
    const int rc = sendVytMsg(&msg, sizeof msg, "fsnlocal");
    updateSubState(msg.m_request != 0, sub, rc);
    return rc;
}

// Reads or switches the privacy of a keyset line. Unlike the other services, it knows the present
// state from the keyset table, so it sends the 200 here, without waiting. processUceResponse
// leaves out the 200 for privacy for that reason.
int cSipToggleApp::processPrivacy(sToggleMessage& msg, cSubscription* sub, sip_msg_struct_t* rec)
{
    cSipDialogBase* dialog = sub->getDialog();
    int rc = 0;
    cSipLineApp* line = cSipShmData::findLineAppByKey(m_dn, rc);
    if (line == nullptr)
    {
        // The request is answered here, so the result is 0; a non-zero one would make
        // processSubscribe send a 404 on top of it.
        sendRefusal(cSipEvent::eSend4XX, "403", "TOGGLE PRIVACY: DN is not a keyset.", dialog);
        SIP_TRACE(SIP_TRC_INFO, "(%s) Line App not found. This DN is not a keyset.", getKey());
        endToggleSubscription(sub, false);
        return 0;
    }
    RSS::KeysetInfo keyset;
    // The keyset table is read by subscriber index, used as the profile id.
    keyset.m_profileId = msg.m_subIndex;
    if (RSS::KeysetInfoTblModifier::readKeysetInfoEntry(keyset) != RSS::RSS_OK)
        return 0;
    SIP_TRACE(SIP_TRC_INFO, "(%s) RSS isKeysetPrivateLine = %d", getKey(), keyset.m_privateLine);
    const bool isPrivate = keyset.m_privateLine != 0;
    const char* state = isPrivate ? "invoked" : "idle";
    msg.m_featureState = isPrivate ? 1 : 0;
    SIP_TRACE(SIP_TRC_INFO, "the status is %s, event is %s", state, m_toggleEvent);
    if (msg.m_request == 0)
    {
        // A monitor request needs no service: the 200 goes first, then the partner is updated, and
        // the NOTIFY carries the state read from the table.
        send2XX(sub->m_duration, dialog);
        toggleAppBulkSync(kTogOpSubscription, sub);
        buildAndSendNotify(sub, dialog, state, m_toggleEvent);
        return 0;
    }
    // A toggle is still under way, and a second one would be based on a state about to change. The
    // refresh is confirmed and nothing is sent.
    if (sub->m_subscr_state == cSubscription::ePending)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Subscription state = ePending. Don't send anything to UCE", getKey());
        send2XX(sub->m_duration, dialog);
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) Subscription state is not ePending. Send msg to UCE", getKey());
    // The service is told the state wanted, which is the opposite of the present one: a private
    // line sends 0, a line that is not private sends 1.
    msg.m_featureState = isPrivate ? 0 : 1;
    // A line that is not private and whose call the subscribing device is
    // bridged into: the engine that holds the bridge takes the request
    // through that call. Otherwise the feature-status service takes it.
    cSipContext* bridgedCall = nullptr;
    if (!isPrivate && rec != nullptr && rec->pSipObject != nullptr)
    {
        // The lock function returns 0 when the lock was taken. That is remembered so that a lock
        // not obtained is not released below.
        const bool locked = !cSipShmData::lockLineApp();
        if (const cSipKeysetLineCall* call = line->getCallInvolvedInBridge(*rec->pSipObject); call != nullptr)
            bridgedCall = call->getCallContext();
        if (locked)
            cSipShmData::unlockLineApp();
    }
    const int sent = bridgedCall != nullptr ? sendMwciMsgToUce(bridgedCall, msg)
                                            : sendVytMsg(&msg, sizeof msg, "fsnlocal");
    // The request went nowhere, so no subscription becomes pending and the caller refuses the
    // SUBSCRIBE.
    if (sent != 0)
        return sent;
    SIP_TRACE(SIP_TRC_INFO, "(%s) Msg sent to UCE. Don't handle further requests till UCE responds.", getKey());
    // The 200 just confirms the subscription. The NOTIFY with the new state follows when the
    // service has answered.
    setSubStateForSameAccessCode(sub, cSubscription::ePending);
    send2XX(sub->m_duration, dialog);
    return 0;
}

namespace
{
// Whether the context is a completed call, neither recorded nor held,
// whose application dialog leads to host and port: a silent-monitoring key
// acts on the talking call of the device only.
bool togCallAtDevice(cSipContext* ctx, const char* host, uint16_t port, const char* who)
{
    if (ctx->m_recordingSessionNeeded != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) this call (%s:%d) is being recorded. ctx = %p, recording = %d", who,
                  host != nullptr ? host : "", port, static_cast<void*>(ctx), ctx->m_recordingSessionNeeded);
        return false;
    }
    // The call must be in the completed state and must not be on hold.
    if (ctx->getCallState() != kCallCompleted || ctx->m_bits.m_callHoldState != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) wrong Ctx state (%s) in this call (%s:%d).", who,
                  sipStateName(ctx->getCallState()), host != nullptr ? host : "", port);
        return false;
    }
    cSipDialogBase* d = ctx->getApplicationDialog();
    // Host and port must both match those of the call's dialog. The hosts are compared as text, so
    // two spellings of one address do not match. A null host matches nothing.
    if (d == nullptr || host == nullptr || std::strcmp(d->getContactHost(), host) != 0 || d->m_contactPort != port)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) device not in this call (%s:%d)", who, host != nullptr ? host : "", port);
        return false;
    }
    return true;
}

// The one completed call of this process's contexts whose application
// dialog leads to host and port (a call the device made: the calling side's
// session is not recorded on its endpoint); null when none or several.
cSipContext* togOneCallOfDevice(const char* host, uint16_t port, const char* who)
{
    // This process's own contexts: the lower table for instance group 1.
    const bool lower = getSipGroupId() == 1;
    cSipContext* found = nullptr;
    int count = 0;
    // The search stops at the second match, since two calls are already too many to choose from.
    for (int32_t i = 0; i < cSipShmData::contextsPerRange() && count < 2; ++i)
    {
        if (!cSipShmData::isContextInUse(i, lower))
            continue;
        int rc = 0;
        cSipContext* ctx = cSipShmData::findContextByIndexAndRange(i, lower, rc);
        // Tested here as well as in togCallAtDevice, so that contexts in other states are passed
        // over without a trace line for each.
        if (ctx == nullptr || ctx->getCallState() != kCallCompleted)
            continue;
        if (!togCallAtDevice(ctx, host, port, who))
            continue;
        ++count;
        found = ctx;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) %d completed call(s) of the device %s:%d", who, count, host != nullptr ? host : "",
              port);
    return count == 1 ? found : nullptr;
}

// The one completed, unrecorded call of the endpoint record whose
// application dialog leads to host and port; null when none or several.
cSipContext* togOneCallAt(cUagateEndPointInfo* ep, const char* host, uint16_t port, const char* who)
{
    cSipContext* found = nullptr;
    int count = 0;
    for (const sSipSessionRow& row : ep->m_sessionTable.session)
    {
        // Only the voice sessions are looked at. Their type also tells in which half of the
        // context table the index is to be read: low for the lower range, high for the other.
        if (row.type != SIP_EP_SESSION_VOICE_LOW && row.type != SIP_EP_SESSION_VOICE_HIGH)
            continue;
        int rc = 0;
        cSipContext* ctx =
            cSipShmData::findContextByIndexAndRange(row.ctxIndex, row.type == SIP_EP_SESSION_VOICE_LOW, rc);
        // The session row may name a context that cannot be found; it is skipped and the other
        // rows still count.
        if (ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) Could not find context for index = %d", who, row.ctxIndex);
            continue;
        }
        if (!togCallAtDevice(ctx, host, port, who))
            continue;
        ++count;
        found = ctx;
        SIP_TRACE(SIP_TRC_INFO, "(%s) Completed session - Count %d idx %d", who, count, row.ctxIndex);
    }
    // With several matching calls it is not clear which one the key is meant for, so the result is
    // the same as for none.
    return count == 1 ? found : nullptr;
}
} // namespace

namespace
{
// The active call of a number that the subscription's device takes part
// in, or null.
cSipContext* togActiveCallOfNumber(const char* number, cSubscription* sub)
{
    int rc = 0;
    // An empty number is not looked up at all and ends as no call found.
    cUagateEndPointInfo* ep = number[0] != '\0' ? cSipShmData::findEndPoint(number, rc) : nullptr;
    cSipContext* match = nullptr;
    cSipContext* examined = nullptr;
    return ep != nullptr && findActiveCallForSpecificendpoint(ep, sub, match, examined) == 0 ? match : nullptr;
}

// The one active call of the DN: for a keyset, over the line's contacts
// (a contact's own number first, then the numbers registered at its
// device); exactly one call found counts.
cSipContext* togActiveCallOf(const char* dn, cSubscription* sub, const char* who)
{
    // A plain number has one endpoint to ask; a keyset line is shared by several phones, so its
    // contacts have to be searched.
    if (!isKeysetNumber(dn))
    {
        cSipContext* ctx = togActiveCallOfNumber(dn, sub);
        if (ctx != nullptr)
            SIP_TRACE(SIP_TRC_INFO, "(%s) Found ENDPINFO from DeviceList .", who);
        return ctx;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) The DN=%s is belonging to a KEYSET.", who, dn);
    cLinkedList<cSipContactList> contacts;
    cSipContext* found = nullptr;
    int count = 0;
    if (getLineContactList(dn, &contacts, nullptr) == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) %d:Contacts are valid.", who, contacts.count());
        int left = contacts.count();
        for (cSipContactList* c = contacts.front(); c != nullptr && left > 0; c = c->m_next, --left)
        {
            if (cSipContext* ctx = togActiveCallOfNumber(c->m_number, sub))
            {
                found = ctx;
                ++count;
                // A call on a contact's own number ends the whole search. A call found through the
                // device's other numbers ends just the inner loop, so later contacts can still
                // raise the count: one such call at each of two phones gives 2 and the result is
                // null.
                break;
            }
            // Declared inside the loop, so each contact starts with an empty list; its entries are
            // deleted before the next turn.
            cLinkedList<cSipContactList> device;
            if (getDeviceContactList(c->m_contact.m_host, static_cast<unsigned short>(c->m_contact.m_port), &device) ==
                0)
            {
                SIP_TRACE(SIP_TRC_INFO, "(%s) %d:Registered Numbers at the current device are valid.", who,
                          device.count());
                int n = device.count();
                for (cSipContactList* d = device.front(); d != nullptr && n > 0; d = d->m_next, --n)
                    if (cSipContext* ctx = togActiveCallOfNumber(d->m_number, sub))
                    {
                        found = ctx;
                        ++count;
                        break;
                    }
            }
            while (cSipContactList* d = device.removeFront())
                delete d;
        }
    }
    // The contacts are deleted on the failure path too, where the count is still 0 and the result
    // is null.
    while (cSipContactList* c = contacts.removeFront())
        delete c;
    return count == 1 ? found : nullptr;
}
} // namespace

// Handles a silent-monitoring key, whisper or barge-in. A monitor request is answered at once; a
// toggle needs the one call in which the subscribing phone takes part, and the engine is asked
// through that call. After a successful send the 200 waits for processUceResponse.
int cSipToggleApp::processSILM_MWCI(sToggleMessage& msg, cSubscription* sub)
{
    cSipDialogBase* dialog = sub->getDialog();
    if (msg.m_request == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) SILMC_BI_SID or SILMC_WH_SID Monitor request", getKey());
        send2XX(sub->m_duration, dialog);
        toggleAppBulkSync(kTogOpSubscription, sub);
        // The state comes from the last NOTIFY sent on this subscription, because no service is
        // asked.
        buildAndSendNotify(sub, dialog, sub->m_invoked ? "invoked" : "idle", m_toggleEvent);
        return 0;
    }
    int rc = 0;
    cUagateEndPointInfo* ep = cSipShmData::findEndPoint(m_dn, rc);
    cSipContext* ctx = nullptr;
    if (ep != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Found EndPointInfo", getKey());
        // The endpoint of the subscriber is asked first, with the phone given by the address and
        // port stored in the subscription.
        ctx = togOneCallAt(ep, sub->m_epAddr, sub->m_epPort, getKey());
    }
    // A supervisor's call is one the phone made, which its endpoint does
    // not list.
    if (ctx == nullptr)
        ctx = togOneCallOfDevice(sub->m_epAddr, sub->m_epPort, getKey());
    // Without a single matching call there is nothing to act on. The subscription is kept and the
    // device is told that the key is idle.
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) No active call on line %s", getKey(), m_dn);
        send2XX(sub->m_duration, dialog);
        buildAndSendNotify(sub, dialog, "idle", m_toggleEvent);
        return 0;
    }
    const int sent = sendMwciMsgToUce(ctx, msg);
    // From here until the answer the subscriber's keys of this type are pending. A failed send
    // leaves their states alone and lets the caller refuse.
    if (sent == 0)
        setSubStateForSameAccessCode(sub, cSubscription::ePending);
    return sent;
}

// Starts a hook flash on the active call of the subscriber's DN. One request at a time is allowed
// for the application, guarded by m_hookFlashPending. The device gets its 200 and a first NOTIFY
// before the engine is asked; the outcome reaches it through processHookFlashResponse.
int cSipToggleApp::processHookFlash_MWCI(sToggleMessage& msg, cSubscription* sub)
{
    cSipDialogBase* dialog = sub->getDialog();
    if (m_hookFlashPending != 0 && dialog != nullptr)
    {
        // Refused and ended here, so the result is 0 and processSubscribe adds no second answer.
        sendRefusal(cSipEvent::eSend4XX, "403", "HOOK FLASH: There is an ongoing HookFlash Request for this DN", dialog);
        endToggleSubscription(sub, true);
        return 0;
    }
    if (m_dn[0] == '\0')
        return 0;
    cSipContext* ctx = togActiveCallOf(m_dn, sub, getKey());
    // A null result stands for no active call and also for several on a keyset, since the flash
    // has to go to one definite call.
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Hook Flash request for DN=%s rejected....not active call", getKey(), m_dn);
        sendRefusal(cSipEvent::eSend4XX, "403", "HOOK FLASH: There is no active call for this DN", dialog);
        endToggleSubscription(sub, true);
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) Hook Flash request for DN=%s accepted", getKey(), m_dn);
    send2XX(sub->m_duration, dialog);
    toggleAppBulkSync(kTogOpSubscription, sub);
    buildAndSendNotify(sub, dialog, "invoked", "flashhook");
    // Set before the send, because sendMwciMsgToUce chooses the hook-flash layout by this flag.
    m_hookFlashPending = 1;
    const int sent = sendMwciMsgToUce(ctx, msg);
    if (sent == 0)
        setSubStateForSameAccessCode(sub, cSubscription::ePending);
    return sent;
}

// Applies a service's answer. Result 0 is a refusal, except for privacy. An answer whose key fits
// no subscription is a change made elsewhere and goes to the devices of the pilot DN. An answer to
// a pending request yields the 200, where still owed, and the NOTIFY. For make-busy with result 1,
// request 1 and status 4, the pending device gets its 200, and the devices with the same access
// code then get "invoked" with event "invoke-request".
int cSipToggleApp::processUceResponse(const sToggleMessage& answer)
{
    const char* state = togInvoked(answer) ? "invoked" : "idle";
    // The service's pilot DN fills its 32 bytes without a terminator at
    // most: the text is taken to the field's end.
    const std::string pilot(answer.m_pilotDn, strnlen(answer.m_pilotDn, sizeof answer.m_pilotDn));
    // Caller-id suppression and privacy report their state as the feature
    // state; the other services as status bits.
    if (answer.m_serviceId == kSvcCidSuppression || answer.m_serviceId == kSvcPrivacy)
        SIP_TRACE(SIP_TRC_INFO, "UceToggleMessage:Result => %d, featStat = %d state: %s, type = %d:%s, toggleKeyId = %u",
                  answer.m_result, answer.m_featureState, state, answer.m_serviceId,
                  cSubscription::toggleTypeName(answer.m_serviceId), answer.m_toggleKeyId);
    else
        SIP_TRACE(SIP_TRC_INFO, "UceToggleMessage:Result => %d, toggle->status: %d state: %s, type = %d:%s, "
                                "toggleKeyId = %d, pilotDN = %s",
                  answer.m_result, answer.m_status, state, answer.m_serviceId,
                  cSubscription::toggleTypeName(answer.m_serviceId), static_cast<int>(answer.m_toggleKeyId),
                  pilot.c_str());
    cSubscription* sub = findSubscription(answer.m_toggleKeyId);
    const bool toggleRequest = answer.m_request != 0;
    const char* event = toggleRequest ? "invoke-request" : "monitor";
    if (answer.m_result == 0 && answer.m_serviceId != kSvcPrivacy)
    {
        // The refusal has no subscription to go to, so there is nothing to answer.
        if (sub == nullptr)
            return 0;
        // The pending state is lifted before the refusal is sent, on the same subscriptions on
        // which it was set: those of the same type for a toggle, this one for a monitor request.
        if (toggleRequest)
            setSubStateForSameAccessCode(sub, cSubscription::eActive);
        else
            sub->setSubscriptionState(cSubscription::eActive);
        if (cSipDialogBase* dialog = sub->getDialog())
        {
            if (answer.m_serviceId == kSvcSilmWhisper || answer.m_serviceId == kSvcSilmBargeIn)
                sendRefusal(cSipEvent::eSend4XX, "403",
                            "TOGGLE: DN is either not in SILM mode, or not configured for SILM feature.", dialog);
            else if (answer.m_serviceId == kSvcCidSuppression)
                sendRefusal(cSipEvent::eSend4XX, "403", "TOGGLE: DN is not configured for CID Suppression feature.",
                            dialog);
            else
            {
                std::string device = dialog->getContactHost();
                // Port 0 is left out, so the log shows "host" alone or "host:5060".
                if (dialog->m_contactPort != 0)
                    device += ":" + std::to_string(dialog->m_contactPort);
                char text[400];
                std::snprintf(text, sizeof text,
                              "Invalid Feature Toggle configuration on non-MLHG subscriber. DN=%s device=%s", sub->m_dn,
                              device.c_str());
                togOpLog(2559412, text, dialog);
                sendRefusal(cSipEvent::eSend4XX, "403",
                            "TOGGLE: DN is either not in MLHG, or not configured for MLHG feature.", dialog);
            }
        }
        if (std::strcmp(m_toggleEvent, "monitor") == 0)
            endToggleSubscription(sub, false);
        return 0;
    }
    // For make-busy the pilot DN of the answer is compared with each subscription's access code;
    // for other services the type alone selects the devices.
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "No toggleKeyId sent from UCE. This is meant for all Subscriptions of %s",
                  pilot.c_str());
        sendNotifyToAllContacts(answer.m_serviceId, pilot.c_str(), state, event);
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "toggleKeyId sent from UCE. Sub state: %s. Toggle event: %s",
              cSubscription::stateName(sub->m_subscr_state), m_toggleEvent);
    // Nothing was waiting for this answer, so no 200 is owed; the state is just passed on to the
    // devices.
    if (sub->m_subscr_state != cSubscription::ePending)
    {
        sendNotifyToAllContacts(answer.m_serviceId, sub->m_dn, state, m_toggleEvent);
        return 0;
    }
    if (toggleRequest)
        setSubStateForSameAccessCode(sub, cSubscription::eActive);
    else
        sub->setSubscriptionState(cSubscription::eActive);
    // Privacy has had its 200 in processPrivacy; a second final answer to the same SUBSCRIBE must
    // not follow.
    if (answer.m_serviceId != kSvcPrivacy)
        send2XX(sub->m_duration, sub->getDialog());
    toggleAppBulkSync(kTogOpSubscription, sub);
    if (toggleRequest)
    {
        // A copy, because sendNotifyToAllContacts may remove expired subscriptions, this one
        // included, while it still compares with the text.
        const std::string dn = sub->m_dn;
        // A toggle changes the state for all phones sharing the service, so they are all told; a
        // monitor request concerns just the device that asked.
        sendNotifyToAllContacts(answer.m_serviceId, dn.c_str(), state, event);
    }
    else
        buildAndSendNotify(sub, sub->getDialog(), state, event);
    return 0;
}

int cSipToggleApp::processHookFlashResponse(sip_msg_struct_t* rec, cSipContext* ctx)
{
    // Reads a 4-byte value at an offset and gives 0 when the record is missing or too short:
    // offset 1104 needs at least 1108 bytes. Because 0 is not the response kind, such a record is
    // dropped by the test that follows.
    auto word = [rec](int at) {
        int32_t v = 0;
        if (rec != nullptr && rec->pMsg != nullptr && rec->m_msgLength >= at + 4)
            std::memcpy(&v, rec->pMsg + at, 4);
        return v;
    };
    if (word(124) != kMwciHookFlashResponse)
        return 0;
    const int32_t result = word(1092);
    SIP_TRACE(SIP_TRC_INFO,
              "NG911: rcvd UCE_MWCI_HOOK_FLASH_RESP[%s], update Client Side with the Hook Flash Status, sipContext = "
              "[0x%p] \n",
              result == 1 ? "Success" : "Failure", static_cast<void*>(ctx));
    // Without a request under way the response has no one waiting for it.
    if (m_hookFlashPending == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "NG911: There is NO HookFlash Request");
        return 0;
    }
    // The key is read from offset 1104, where sendMwciMsgToUce put it in the hook-flash layout.
    cSubscription* sub = findSubscription(static_cast<uint32_t>(word(1104)));
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NG911: update Client Side with the Hook Flash Status...failed");
        // The subscription has gone in the meantime; the call removes nothing but frees the
        // application if its list is empty.
        endToggleSubscription(nullptr, false);
        return 0;
    }
    cSipDialogBase* dialog = sub->getDialog();
    // Results 1 and 2 tell the device that the key is idle again, and 3 that the flash is still
    // on. The subscription stays in these cases.
    if (result == 1 || result == 2)
        buildAndSendNotify(sub, dialog, "idle", "flashhook");
    else if (result == 3)
        buildAndSendNotify(sub, dialog, "invoked", "flashhook");
    else
    {
        buildAndSendNotify(sub, dialog, "idle", "flashhook");
        // Cleared before the subscription is ended, because that may free this object.
        m_hookFlashPending = 0;
        endToggleSubscription(sub, true);
    }
    return 0;
}

// ---- partner node ---------------------------------------------------------------------

void cSipToggleApp::setKey(const char* key)
{
    // The base class stores the text, and the index is then read from the stored copy so that both
    // agree. Just a whole number from 0 to INT32_MAX changes m_subIndex: "123" sets 123, while
    // "12a" leaves the index as it was because the end pointer does not reach the terminator.
    cSipShmKeyedRecord::setKey(key);
    char* end = nullptr;
    const char* k = cSipShmKeyedRecord::getKey();
    const long index = std::strtol(k, &end, 10);
    if (end != k && *end == '\0' && index >= 0 && index <= INT32_MAX)
        m_subIndex = static_cast<int32_t>(index);
}

namespace
{
bool togPutText(char*& cursor, int& length, int& written, int16_t tag, const char* text, int field, int longest)
{
    // The room is tested against the longest possible item and not the actual one, so whether a
    // record fits does not depend on its texts. The caller must pass a length that covers the
    // 4-byte header and the full field.
    if (length < longest)
    {
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", length, tag, longest);
        return false;
    }
    // Counts the text with its terminator and limits it to the field: "monitor" gives 8, and with
    // the header the item takes 12 bytes, by which the cursor and both counters move.
    const int n = static_cast<int>(strnlen(text, static_cast<std::size_t>(field - 1))) + 1;
    sipItemPutI16(cursor, tag);
    sipItemPutI16(cursor + 2, static_cast<int16_t>(n));
    std::memcpy(cursor + 4, text, static_cast<std::size_t>(n - 1));
    cursor[4 + n - 1] = '\0';
    cursor += 4 + n;
    length -= 4 + n;
    written += 4 + n;
    return true;
}
} // namespace

// Writes the application's own data as a row of tagged items. On entry length is the room
// available, on success it is the number of bytes written; on failure it keeps its old value,
// although the cursor may have moved. The subscriber index has to come first, since
// decodeToggleApp accepts nothing else there.
int cSipToggleApp::encodeToggleApp(char*& cursor, int& length)
{
    printToggleAppData();
    int written = 0;
    int room = length;
    // The index item takes 8 bytes: 2 for the tag, 2 for the length and 4 for the value.
    if (room < 8)
    {
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", room, TAG_SUB_INDEX, 8);
        return 1;
    }
    sipItemPutI16(cursor, TAG_SUB_INDEX);
    sipItemPutI16(cursor + 2, 4);
    std::memcpy(cursor + 4, &m_subIndex, 4);
    cursor += 8;
    room -= 8;
    written += 8;
    if (!togPutText(cursor, room, written, TAG_EVENT, m_toggleEvent, TOGGLE_EVENT_SIZE, 38) ||
        !togPutText(cursor, room, written, TAG_BRANCH, m_branch, BRANCH_SIZE, 133) ||
        !togPutText(cursor, room, written, TAG_DN, m_dn, DN_SIZE, 36))
        return 1;
    // The base class adds its state time behind the application's items; the decoder passes that
    // item back to the base class.
    if (cSipBaseAppl::encode(cursor, written, room) != 0)
        return 1;
    length = written;
    return 0;
}

// Sends the application's own record to the partner, without subscriptions. toggleAppBulkSync
// calls it first, so that the partner has the application before a subscription arrives for it.
int cSipToggleApp::setupSyncHeader()
{
    char* buffer = static_cast<char*>(std::calloc(1, SYNC_BUFFER));
    if (buffer == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "MEMORY ALLOCATION FAILED.");
        return 1;
    }
    const cSyncHeader header{eDataToggleApp, eOpSendToggleApp, 0};
    std::memcpy(buffer, &header, sizeof header);
    char* cursor = buffer + sizeof header;
    int length = SYNC_BUFFER - static_cast<int>(sizeof header);
    if (encodeToggleApp(cursor, length) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Toggle Sync encoding error.");
        std::free(buffer);
        return 1;
    }
    // The buffer passes to the queue and is not freed here any more; the error path above still
    // owns it and frees it. The length counts the header as well as the items.
    sipEncodeDecode::addToSyncQueue(buffer, static_cast<int>(sizeof header) + length, false);
    return 0;
}

int cSipToggleApp::bulkSync()
{
    // Takes the lock itself, as it is an entry from outside. toggleAppBulkSync does not, because
    // process_event calls it indirectly with the lock already held.
    if (cSipShmData::lockToggleApp())
        return 1;
    const int rc = toggleAppBulkSync(kTogOpSubscription, nullptr);
    cSipShmData::unlockToggleApp();
    return rc;
}

// Brings the partner up to date with one subscription or, when sub is null, with the whole list.
// The op tells the partner what to do with it. If the application's record could not be sent, the
// subscriptions are not sent either.
int cSipToggleApp::toggleAppBulkSync(int32_t op, cSubscription* sub)
{
    if (setupSyncHeader() != 0)
        return 1;
    SIP_TRACE(SIP_TRC_INFO, "Start syncing subscription information");
    // Each subscription record starts with these 20 bytes: 12 of header and 8 for the subscriber
    // index item, with its tag at 12, its length at 14 and its value at 16. decodeToggleApp reads
    // that item to find the application.
    char prefix[20];
    const cSyncHeader header{eDataToggleApp, op, 0};
    std::memcpy(prefix, &header, sizeof header);
    sipItemPutI16(prefix + 12, TAG_SUB_INDEX);
    sipItemPutI16(prefix + 14, 4);
    std::memcpy(prefix + 16, &m_subIndex, 4);
    cSubscription::sipSubscriptionSync(static_cast<eSyncOp>(op), sub, prefix, sizeof prefix, &m_subList);
    return 0;
}

// Applies one record from the partner: first the subscriber index, then the application's fields
// and at most one subscription, which must come last. An unknown application is created unless the
// record is a removal. The result is 1 when the start of the record is unusable or the lock is not
// obtained, else 0.
int cSipToggleApp::decodeToggleApp(const char* items, int len, int32_t op)
{
    sipEncodeDecode::Header item{};
    if (items == nullptr || len < 8)
        return 1;
    // Copied out, since items in the byte stream need not be aligned.
    std::memcpy(&item, items, sizeof item);
    if (item.meTag != TAG_SUB_INDEX || item.miLen != 4)
    {
        SIP_TRACE(SIP_TRC_ERROR, "eTagToggleAppIndex is old Toggle Key tag.");
        return 1;
    }
    int32_t subIndex = 0;
    std::memcpy(&subIndex, items + 4, 4);
    SIP_TRACE(SIP_TRC_INFO, "Toggle Sub index = %d", subIndex);
    if (cSipShmData::lockToggleApp())
        return 1;
    // Releases the lock on each way out; like the one in process_event it uses no member of the
    // application, which may be freed below.
    struct sUnlock
    {
        ~sUnlock() { cSipShmData::unlockToggleApp(); }
    } unlock;
    int rc = 0;
    cSipToggleApp* app = cSipShmData::findToggleAppByKey(subIndex, rc);
    // A removal must not create an application just to delete it again.
    if ((app == nullptr || rc != 0) && op != eOpDeleteSubscription)
        app = getNewToggleApp(subIndex);
    else if (rc != 0)
        app = nullptr;
    // Nothing to apply it to (a removal of an unknown application, or no
    // room for a new one): the record is dropped.
    if (app == nullptr)
        return 0;
    // The index item has been read: 4 bytes of header and 4 of value.
    int consumed = 8;
    const char* cursor = items + 8;
    while (consumed + 4 <= len)
    {
        std::memcpy(&item, cursor, sizeof item);
        // An item must lie inside the record. With len 20 and 8 bytes consumed, a length of 8 ends
        // exactly at 20 and is accepted; 9 would run past the end and stops the decoding.
        if (item.miLen < 0 || consumed + 4 + item.miLen > len)
            break;
        if (item.meTag == cSipBaseAppl::TAG_STATE_TIME)
        {
            // The base class moves cursor and consumed past its item itself, so they are not
            // advanced here.
            app->cSipBaseAppl::decode(cursor, len, consumed);
            continue;
        }
        if (item.meTag == TAG_DN || item.meTag == TAG_BRANCH || item.meTag == TAG_EVENT)
        {
            char* field = item.meTag == TAG_DN ? app->m_dn : item.meTag == TAG_BRANCH ? app->m_branch : app->m_toggleEvent;
            const int size = item.meTag == TAG_DN ? DN_SIZE : item.meTag == TAG_BRANCH ? BRANCH_SIZE : TOGGLE_EVENT_SIZE;
            // The text may fill the item without a terminator, so its length is limited by the
            // item; togCopy then cuts it to the field and terminates it.
            togCopy(field, static_cast<std::size_t>(size),
                    std::string(cursor + 4, strnlen(cursor + 4, static_cast<std::size_t>(item.miLen))));
            SIP_TRACE(SIP_TRC_INFO, "%s = %s",
                      item.meTag == TAG_DN ? "Toggle App DN" : item.meTag == TAG_BRANCH ? "Toggle App Branch"
                                                                                         : "Toggle App Event string",
                      field);
            cursor += 4 + item.miLen;
            consumed += 4 + item.miLen;
            continue;
        }
        if (item.meTag != cSubscription::eTagKeyDataSubscriptions)
        {
            // An unknown item is skipped by its length, so the items behind it can still be read.
            SIP_TRACE(SIP_TRC_ERROR, "UNKNOWN TAG %d of len %d Rcvd", item.meTag, item.miLen);
            cursor += 4 + item.miLen;
            consumed += 4 + item.miLen;
            continue;
        }
        // Only the item's header is stepped over; the subscription decoder reads the content from
        // there.
        cursor += 4;
        consumed += 4;
        int total = len;
        cSubscription* sub = cSubscription::decodeSubscriptionOrDialog(total, consumed, cursor,
                                                                       static_cast<eSyncOp>(op), item,
                                                                       &app->m_subList, true);
        // When no subscription came out, the application is freed if its list is empty. This and
        // the removal below pass false for sync, as the change came from the partner and must not
        // be sent back.
        if (sub == nullptr)
            app->endToggleSubscription(nullptr, false);
        else if (op == eOpDeleteSubscription)
            app->endToggleSubscription(sub, false);
        else
        {
            // Links are set with this node's own index, because the record may lie at another
            // place in the partner's table. The dialog gets the same parent, so that its events
            // reach this application.
            sub->m_parent.Set(SIP_OBJ_TOGGLE_APP, cSipShmPtr::GetIndex(SIP_OBJ_TOGGLE_APP, app));
            if (cSipDialogBase* dialog = sub->getDialog())
                dialog->m_parent.Set(SIP_OBJ_TOGGLE_APP, cSipShmPtr::GetIndex(SIP_OBJ_TOGGLE_APP, app));
        }
        // The application may have been freed above, so the loop must not go on to use it.
        break;
    }
    return 0;
}

void sipToggleHookFlashResponse(int32_t key, sip_msg_struct_t* rec, cSipContext* ctx)
{
    int rc = 0;
    // The key is the subscriber index. A response for an application that is gone, or that has no
    // hook flash under way, is dropped.
    cSipToggleApp* app = cSipShmData::findToggleAppByKey(key, rc);
    if (app != nullptr && app->m_hookFlashPending != 0)
        app->processHookFlashResponse(rec, ctx);
}
