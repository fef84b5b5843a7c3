// The large-conference application: SIP subscriptions to large conferences
// relayed with the management portal, in both directions, and the copy of
// the application to the partner node.
#include "sipLConfApp.h"

#include "DvpcdalConference.h"
#include "OpLog.h"
#include "QuvVytCom.h"
#include "UceMsgConvert.h"
#include "VytCom.h"
#include "XlaContactAddr.h"
#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnEpXla.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDynShmData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipWarningHeader.h"
#include "sipXlaInterface.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <strings.h>

namespace
{
// Operations of the subscription data in kind-17 messages.
constexpr eSyncOp kLcOpSubscriptionData = eOpCCScanSubscriptionData;  // 7: add or update
// When a record with this operation arrives from the partner, decodeLConfApp looks the application
// up but does not create it, so a late removal cannot bring back an application that has already
// gone.
constexpr eSyncOp kLcOpDeleteSubscription = eOpDeleteSubscription;
constexpr eSyncOp kLcOpNotifyCounter = eOpSendNotifyIndex;

// Eight seconds: how long processDvpSubscribe lets the focus take to send its last NOTIFY after a
// SUBSCRIBE with Expires 0. After that the portal is told of the end without it.
constexpr int32_t kLcFinalTimerMs = 8000;
// Upper bound both for a raw portal message and for the buffer MsgConvert writes into. A message
// of 60000 bytes is still taken, one of 60001 is refused.
constexpr int32_t kLcDvpMaxData = 60000;
constexpr int kLcSyncRecordSize = 374;
// Room for the sync header and the tagged key that setUpSyncData puts before the subscription
// data. The key takes at most KEY_SIZE - 2 characters plus its item header, so a larger KEY_SIZE
// needs a larger value here.
constexpr unsigned long kLcSyncPrefixSize = 144;

// The message record's per-call trace settings.
bool lcTraced(const sip_msg_struct_t* rec)
{
    return rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
}

// Reads a word in the host's byte order. It copies the bytes instead of casting a pointer because
// the offset need not be aligned. An offset with fewer than four bytes left yields 0, so a caller
// sees the same value as for a zero-filled field.
int32_t lcWord(const std::vector<unsigned char>& b, std::size_t at)
{
    int32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.data() + at, 4);
    return v;
}
// The caller must pass an offset with four bytes left in the buffer. The callers here use record
// offsets on buffers allocated at the record's full size.
void lcPutWord(std::vector<unsigned char>& b, std::size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}
// Takes a fixed-width text field up to its first NUL, its width or the end of the buffer,
// whichever comes first. A field filled to its last byte without a NUL is therefore still read
// whole and not beyond.
std::string lcText(const std::vector<unsigned char>& b, std::size_t at, std::size_t width)
{
    if (at >= b.size())
        return {};
    const auto* p = reinterpret_cast<const char*>(b.data() + at);
    return std::string(p, strnlen(p, std::min(width, b.size() - at)));
}
// Writes no NUL itself: it keeps at most width - 1 characters and relies on the buffer having been
// zero-filled. In a field 16 wide a text of 20 characters keeps its first 15, and the sixteenth
// byte stays 0.
void lcPutText(std::vector<unsigned char>& b, std::size_t at, std::size_t width, const std::string& text)
{
    const std::size_t n = std::min(text.size(), width - 1);
    std::memcpy(b.data() + at, text.data(), n);
}

// A portal record of the queued message, zero-filled up to the record's full
// size: a shortened message reads as zeros beyond its end.
std::vector<unsigned char> lcRecord(const sip_msg_struct_t* rec, std::size_t size)
{
    std::vector<unsigned char> b(size, 0);
    if (rec != nullptr && rec->pMsg != nullptr && rec->m_msgLength > 0)
        std::memcpy(b.data(), rec->pMsg, std::min(size, static_cast<std::size_t>(rec->m_msgLength)));
    return b;
}

// The bytes of a notify record that are sent: the fixed fields and the
// body with its NUL. The platform carries at most VYT_COM_MAX_MSG_LEN bytes,
// so the whole 103148-byte record never fits; a longer body is cut (its
// length word says what was sent).
int32_t lcNotifyLength(std::vector<unsigned char>& b)
{
    int32_t body = lcWord(b, dvpnot::BODY_LENGTH);
    // The room leaves one byte for the NUL, so the longest body gives a result of exactly
    // VYT_COM_MAX_MSG_LEN: BODY + room + 1. A body one byte longer is cut to room, and both its
    // length word and its closing NUL are rewritten to match.
    const int32_t room = VYT_COM_MAX_MSG_LEN - dvpnot::BODY - 1;
    if (body < 0)
        body = 0;
    if (body > room)
    {
        body = room;
        lcPutWord(b, dvpnot::BODY_LENGTH, body);
        b[static_cast<std::size_t>(dvpnot::BODY + body)] = 0;
    }
    return dvpnot::BODY + body + 1;
}

// The subscriptions of a list in order, at most its count, stopping at a
// missing link.
std::vector<cSubscription*> lcSubscriptions(cDynShmLinkedList<cSubscription>& list)
{
    // The pointers are collected before anything is done with them, so a caller may end
    // subscriptions while it walks the result; following the links during removal would read an
    // element that has just left the list. The count also bounds the walk should the links form a
    // ring.
    std::vector<cSubscription*> out;
    cSubscription* s = list.first();
    for (int32_t n = 0; s != nullptr && n < list.count(); ++n, s = cDynShmLinkedList<cSubscription>::nextOf(s))
        out.push_back(s);
    return out;
}

// True when the dialog was created by a process in the same role as this one: flag set and this
// process active, or flag clear and this process not active. Subscriptions of the other group are
// left for the partner to end.
bool lcOwnGroup(const cSipDialogBase* dialog)
{
    return ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
}

// User and host of a URI text.
void lcUserHost(const std::string& uri, std::string& user, std::string& host)
{
    const sipdlg::sUriParts p = sipdlg::uriParts(uri);
    user = p.user;
    host = p.host;
}

// Address version 3 stands for IPv6. A null dialog and any other version fall back to IPv4.
XLA::ContactAddrType lcAddrType(const cSipDialogBase* dialog)
{
    return dialog != nullptr && dialog->m_contactAddrIPver == 3 ? XLA::CONTACT_ADDR_IPV6 : XLA::CONTACT_ADDR_IPV4;
}

// The void pointer must first become a cSipLConfApp pointer, the type it was stored as. The
// conversion to the base class then adjusts the address if the base does not lie at the start of
// the object; a direct cast to cSipEventHandler would skip that.
cSipEventHandler* lcHandlerOf(void* object)
{
    return static_cast<cSipLConfApp*>(object);
}
} // namespace

// ---- object ------------------------------------------------------------------------------

cSipLConfApp::cSipLConfApp() noexcept
{
    // The object starts with an empty key, under which sipFindLConfApp finds nothing.
    // getNewLConfApp calls init again with the real key before it inserts the element.
    init("");
}

cSipLConfApp::cSipLConfApp(sDynShmRestore r) noexcept
    : cSipEventHandler(r), cSipBaseAppl(r),
      // The list links and the subscription list are kept by copying them
      // onto themselves.
      cDynShmListObject<cSipLConfApp>(*static_cast<cDynShmListObject<cSipLConfApp>*>(this)),
      m_subscription_list(*&m_subscription_list)
{
}

// Brings an element to its starting state under the given key. The list links are cleared without
// unlinking, so it must run before the element is inserted, never on one that is already in a
// list. m_isExternal starts false, and creators set it after getNewLConfApp returns.
void cSipLConfApp::init(const char* key)
{
    m_parent.Init();
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    m_subscription_list.init("cLConfApp::m_subscription_list");
    m_traceId = 0;
    m_traceFlag = false;
    std::memset(m_key, 0, sizeof m_key);
    setKey(key);
    m_isExternal = false;
    std::memset(m_confData, 0, sizeof m_confData);
    std::memset(m_viaBranch, 0, sizeof m_viaBranch);
    std::memset(&m_finalTimerId, 0, sizeof m_finalTimerId);
    m_finalTimerRunning = false;
    m_stateTime = g_sip_time;
}

void cSipLConfApp::setKey(const char* key)
{
    // At most 127 characters copied, the last two places cleared: a longer
    // key keeps its first 126 characters.
    std::memset(m_key, 0, sizeof m_key);
    if (key != nullptr)
        std::strncpy(m_key, key, KEY_SIZE - 1);
    m_key[KEY_SIZE - 2] = '\0';
    m_key[KEY_SIZE - 1] = '\0';
}

// The pool index identifies the application wherever a pointer would not do: in m_parent of its
// dialogs and subscriptions, and as the name of the final timer. It is -1 while the shared memory
// is not attached.
int cSipLConfApp::getIndex()
{
    return pSipDynShmData != nullptr ? pSipDynShmData->getLConfIndex(this) : -1;
}

// Keeps the top Via branch of the latest request, because its response may be sent much later,
// once the portal has answered and the request is no longer at hand. There is one place per
// application, so a newer request replaces the older branch. Clearing first and copying at most
// BRANCH_SIZE - 1 characters keeps the text terminated.
void cSipLConfApp::setViaBranch(const std::string& branch)
{
    std::memset(m_viaBranch, 0, sizeof m_viaBranch);
    std::strncpy(m_viaBranch, branch.c_str(), BRANCH_SIZE - 1);
}

// Takes an element from the free pool, constructs it in place, gives it its key and enters it in
// the hash table. The key must be set before the insertion, since lookups go by it. The result is
// null when the pool is empty or the insertion fails, and callers must expect both.
cSipLConfApp* getNewLConfApp(const char* key)
{
    cSipLConfApp* app = getLConfFromFreePool(key);
    if (app == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "  Failed to 'new' lConfApp\n");
        return nullptr;
    }
    ::new (static_cast<void*>(app)) cSipLConfApp();
    app->init(key);
    int rc = 0;
    cSipShmData::insertLConfAppList(app, rc);
    if (rc != 0)
    {
        // The store gave the element back to its pool.
        SIP_TRACE(SIP_TRC_ERROR, "LConf Error: Hash table insert failure; rc = %d", rc);
        return nullptr;
    }
    return app;
}

// Null and empty keys are turned away before the table is searched, so callers may pass on a key
// they failed to derive, such as the empty text lcDialogKey gives for an unknown index, and simply
// get null.
cSipLConfApp* sipFindLConfApp(const char* key)
{
    if (key == nullptr || key[0] == '\0')
        return nullptr;
    int rc = 0;
    cSipLConfApp* app = cSipShmData::findLConfAppByKey(key, rc);
    return rc == 0 ? app : nullptr;
}

// Registers how a stored object of type SIP_OBJ_LCONF_APP is turned into its event handler. That
// is the type put into m_parent of the dialogs and subscriptions made here.
void sipLConfInstallHandler()
{
    sipSetShmHandlerOf(SIP_OBJ_LCONF_APP, lcHandlerOf);
}

void cSipLConfApp::sipFreeAppl()
{
    // The timer is cancelled before the element is freed. Its expiry finds the application by pool
    // index, and by then that index could belong to another conference.
    if (m_finalTimerRunning)
    {
        sipVytTmCancelFastTimer(static_cast<eSipMsgId>(SIP_TIMER_FINAL_HANDLING), m_finalTimerId);
        m_finalTimerRunning = false;
    }
    // The key is copied because m_key lies in the element being freed, and the trace below still
    // prints it.
    const std::string key = m_key;
    if (cSipShmData::freeLConfAppByKey(key.c_str()) == 0)
        SIP_TRACE(SIP_TRC_INFO, "LConf INFO: application of key %s freed", key.c_str());
}

// ---- events -----------------------------------------------------------------------------

namespace
{
// The table lock is no recursive mutex: an event raised on an application
// while the thread already handles one (a dialog's queued event processed
// from within a send) must not take it again.
thread_local int tlLConfLockDepth = 0;

// Scoped hold on the application table for the current thread. The depth counter lets only the
// outermost guard take the lock; nested guards leave locked false and do nothing at their end.
// With process_event running inside process_event, the depth goes 0, 1, 2, 1, 0 and the lock is
// taken and released once.
struct sLConfLock
{
    bool locked = false;
    sLConfLock()
    {
        if (tlLConfLockDepth++ == 0)
            locked = !cSipShmData::lockLConfApp();
    }
    ~sLConfLock()
    {
        // Released by the guard that took it, and before the depth falls back to zero, so the
        // counter and the lock agree for the next guard on this thread.
        if (locked)
            cSipShmData::unlockLConfApp();
        --tlLConfLockDepth;
    }
    sLConfLock(const sLConfLock&) = delete;
    sLConfLock& operator=(const sLConfLock&) = delete;
};
} // namespace

// Single entry for whatever reaches an application: SIP requests and responses from its dialogs,
// portal messages, the final timer and subscription expiry. The table lock is held for the whole
// handling, including events raised from inside it. A result of 0 means the event was handled.
int cSipLConfApp::process_event(cSipEvent& event)
{
    const sLConfLock lock;
    m_stateTime = g_sip_time;
    // Copied now because the check at the end must look the application up by key after a handler
    // may have released the memory that m_key lies in.
    const std::string key = m_key;
    const int32_t id = event.m_eventId;
    int result = 0;
    // The handlers below may free the application: nothing of it is read
    // after them.
    if ((id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
        (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived))
        result = processNetworkEvent(event);
    else if (id == cSipEvent::eTimerExpired)
        result = processNotifySupervisionTimerExpired();
    else if (id == cSipEvent::eSubscriptionExpired)
    {
        // The pointer carried by the event is only compared with the subscriptions still in the
        // list, not followed. An expiry that arrives after its subscription was removed therefore
        // matches nothing and has no effect.
        for (cSubscription* s : lcSubscriptions(m_subscription_list))
        {
            if (s != event.m_data)
                continue;
            cSipDialogBase* dialog = s->getDialog();
            // An expiry is acted on only by the process whose group the dialog belongs to, so the
            // two processes do not both end the same subscription.
            if (dialog != nullptr && lcOwnGroup(dialog))
                endLConfSubscription(s, true);
            break;
        }
    }
    else if (id == SIP_EVENT_DVP_NOTIFY)
        result = processDvpNotify(event);
    else if (id == SIP_EVENT_DVP_SUBSCRIBE)
        result = processDvpSubscribe(event);
    else if (id == SIP_EVENT_DVP_SUBSCRIBE_ACK || id == SIP_EVENT_DVP_SUBSCRIBE_NACK)
        result = processDvpSubscribeAckNack(event, id == SIP_EVENT_DVP_SUBSCRIBE_ACK);
    else if (id == SIP_EVENT_DVP_NOTIFY_ACK || id == SIP_EVENT_DVP_NOTIFY_NACK)
        result = processDvpNotifyAckNack(event, id == SIP_EVENT_DVP_NOTIFY_ACK);
    else
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unknown event %d received\n", id);
        result = 1;
    }
    // A handler may have freed the application: its fields are cleared only
    // while the table still holds it.
    if (sipFindLConfApp(key.c_str()) == this)
    {
        m_traceId = 0;
        m_traceFlag = false;
    }
    return result;
}

int cSipLConfApp::processNetworkEvent(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (rec != nullptr)
    {
        // The trace settings are kept in the object so that sendNotify, send2XX and the responses
        // built further down can stamp them on what they send. process_event clears them again
        // once the event is done.
        m_traceId = rec->m_traceCallId;
        m_traceFlag = lcTraced(rec);
    }
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    if (dialog == nullptr || sip == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "ERROR: Event Sender is not a dialog\n");
        return 1;
    }
    const int32_t id = event.m_eventId;
    // Requests are told apart by their method and not by the event id, because several ids can
    // carry one. Only SUBSCRIBE and NOTIFY are served here.
    if (id == cSipEvent::eRequest || (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived))
    {
        const eSipMsgId method = sipGetMsgID(sip, false);
        if (method == SIP_MSG_SUBSCRIBE)
            return processSubscribe(rec, sip, static_cast<int>(m_traceId), m_traceFlag, dialog);
        if (method == SIP_MSG_NOTIFY)
            return processNotify(rec, sip, static_cast<int>(m_traceId), m_traceFlag, dialog);
        SIP_TRACE(SIP_TRC_INFO, "ERROR: Unknown request received %s\n", sipdlg::cseqMethod(*sip).c_str());
        return 1;
    }
    if (id < cSipEvent::e1XXResponse || id > cSipEvent::e6XXResponse)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unknown response received\n");
        return 1;
    }
    cSubscription* s = cSubscription::findSubWithDialog(dialog, &m_subscription_list);
    const std::string method = sipdlg::cseqMethod(*sip);
    if (strcasecmp(method.c_str(), "NOTIFY") == 0)
    {
        // A response for which no subscription is left: the dialog has no further use and is
        // terminated, and the call with null frees the application if its list is empty.
        if (s == nullptr)
        {
            dialog->terminate(nullptr);
            endLConfSubscription(nullptr, true);
            return 0;
        }
        // A response with Expires 0 confirms the last NOTIFY, so the portal gets an
        // acknowledgement and the subscription ends. A 481 means the peer no longer knows the
        // subscription: the portal gets a refusal and it ends as well. Other final responses are
        // passed on as acknowledgements and leave the subscription in place; a 1XX is ignored.
        if (sip->expiresExists() && sip->getExpiresDeltaSeconds() == 0)
        {
            // The portal is told first, because the message is built from the subscription and its
            // dialog, which the next call removes, possibly together with this application.
            sendNotifyAckNackToDVP(s, true);
            endLConfSubscription(s, true);
        }
        else if (sip->getStatusCode() == 481)
        {
            sendNotifyAckNackToDVP(s, false);
            endLConfSubscription(s, true);
        }
        else if (id != cSipEvent::e1XXResponse)
            sendNotifyAckNackToDVP(s, true);
        return 0;
    }
    if (strcasecmp(method.c_str(), "SUBSCRIBE") == 0)
    {
        // A provisional response settles nothing, so the portal waits for the final one.
        if (id == cSipEvent::e1XXResponse)
            return 0;
        if (s == nullptr)
        {
            dialog->terminate(nullptr);
            endLConfSubscription(nullptr, true);
            return 0;
        }
        // Sent while the subscription still exists, since its dialog index is how the portal
        // recognises the answer. With any status but 200, for example 404, the portal gets a
        // refusal, and dialog and subscription are then given up.
        sendSubscribeAckNackToDVP(s, sip);
        if (sip->getStatusCode() != 200)
        {
            dialog->terminate(nullptr);
            endLConfSubscription(s, true);
        }
        return 0;
    }
    SIP_TRACE(SIP_TRC_ERROR, "Unknown response received\n");
    return 1;
}

// ---- SUBSCRIBE from a party -----------------------------------------------------------------

int cSipLConfApp::processSubscribe(sip_msg_struct_t* rec, cSip* sip, int traceId, bool traceFlag,
                                   cSipDialogBase* dialog)
{
    std::string lineDn = sipFromUriUser(sip);
    sipTrimBlanks(lineDn);
    std::string primeDn;
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*sip));
    // The prime number is looked up from the device's Contact host and port, and only for a keyset
    // line. For other lines it stays empty in the portal message.
    if (isKeysetNumber(lineDn.c_str()))
    {
        std::string host = contact.host;
        int profile = 0;
        int epId = 0;
        getPrimeAoRforDevice(host, contact.port, primeDn, profile, epId, nullptr);
    }
    std::string toUser = sipToUriUser(sip);
    sipTrimBlanks(toUser);
    cSubscription* s = cSubscription::findSubWithDialog(dialog, &m_subscription_list);
    // A true result stops the request here. With s null, the call that follows still frees an
    // application that was created just for this request and has no subscriptions.
    if (cSubscription::verifySubscription(rec, dialog, s, "conference", "conference-info+xml", 0))
    {
        endLConfSubscription(s, true);
        return 1;
    }
    setViaBranch(sipdlg::topViaBranch(*sip));
    // Without an Expires header the subscription gets 3600 seconds. An explicit Expires of 0 is an
    // unsubscribe and must not be mixed up with a header that is absent.
    const unsigned expires = sip->expiresExists() ? static_cast<unsigned>(sip->getExpiresDeltaSeconds()) : 3600u;
    if (expires == 0)
    {
        // The unsubscribe of an external conference is not answered here: it goes to the portal as
        // action 1, and the response follows the portal's acknowledgement. If the subscription is
        // already gone, the portal has nothing to end, so a 200 is sent directly.
        if (m_isExternal)
        {
            if (s != nullptr)
                sendMsgToDVP(s->m_dialogIdx, primeDn, lineDn, toUser, rec, 0, false);
            else
            {
                send2XX("200", sip, 0, dialog);
                dialog->terminate(nullptr);
                endLConfSubscription(nullptr, true);
            }
            return 0;
        }
        send2XX("200", sip, 0, dialog);
        if (s != nullptr)
        {
            // The order matters. The subscriber first gets its 200, then a closing NOTIFY whose
            // zero expiry is written as a terminated state, and then the portal is told. The
            // subscription ends last, because that may free both it and the application.
            sendNotify(s->m_eventStr, 0, ACCEPT, std::string(), dialog);
            sendMsgToDVP(s->m_dialogIdx, primeDn, lineDn, toUser, rec, 0, false);
            endLConfSubscription(s, true);
        }
        else
        {
            dialog->terminate(nullptr);
            endLConfSubscription(nullptr, true);
        }
        return 0;
    }
    const int index = dialog->getIndex();
    if (s != nullptr)
    {
        // A refresh of an external conference goes to the portal as action 2 and is answered when
        // the portal replies. Otherwise the portal is not involved: the 200 is sent here and the
        // new expiry is recorded below.
        if (m_isExternal)
            sendMsgToDVP(index, primeDn, lineDn, toUser, rec, expires, true);
        else
            send2XX("200", sip, expires, dialog);
    }
    else
    {
        s = cSubscription::createNewSubscription(contact.host.c_str(), static_cast<uint16_t>(contact.port),
                                                 &m_subscription_list);
        if (s == nullptr)
        {
            // This may free the application, so the method returns straight after it without
            // touching any member.
            createSubFailed(sip, traceId, traceFlag, dialog);
            return 1;
        }
        s->m_parent.Set(SIP_OBJ_LCONF_APP, getIndex());
        s->setDialog(dialog);
        // The dialog's pool index is the number the portal sees. It goes out in the INDEX field,
        // and the portal's later messages bring it back so that findSubWithKey can find this
        // subscription.
        s->m_dialogIdx = index;
        s->setDn(lineDn.c_str());
        s->m_isClient = false;
        s->setSubscriptionState(cSubscription::eActive);
        s->setEventStr(sip->getEventType().c_str());
        dialog->setSubscriberDn(lineDn);
        sendMsgToDVP(index, primeDn, lineDn, toUser, rec, expires, false);
        if (!m_isExternal)
            send2XX("200", sip, expires, dialog);
    }
    // The expiry is set before the copy to the partner is queued, so that the copy is made from
    // the renewed subscription. This is reached for new and refreshed subscriptions alike,
    // external ones still awaiting the portal's answer included.
    s->setExpiry(static_cast<uint32_t>(g_sip_time), static_cast<int32_t>(expires));
    lconfBulkSync(s, kLcOpSubscriptionData);
    return 0;
}

// Answers a SUBSCRIBE that found no free subscription with 500 and a Warning of code 399, then
// gives up the dialog. The application is freed if it has no other subscriptions, so the caller
// must not use it afterwards.
void cSipLConfApp::createSubFailed(cSip* request, int traceId, bool traceFlag, cSipDialogBase* dialog)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, traceFlag, static_cast<uint32_t>(traceId),
                   "(%s) Failed to create a subscription for received SUBSCRIBE message", m_key);
    cMidDialogSendMsgData data;
    data.setViaInfoAndAddDefContentLenHdr(request, "500");
    data.m_cseqMethod = "SUBSCRIBE";
    constructWarningHeader(data.m_headers, 399, "Failed to allocate a new Subscription Resource for Large Conference.",
                           lcAddrType(dialog), true);
    data.m_traceId = traceId;
    data.m_detailedTrace = traceFlag;
    generateAndProcessEvent(dialog, cSipEvent::eSend5XX, &data, nullptr);
    dialog->terminate(nullptr);
    endLConfSubscription(nullptr, true);
}

// Appends to out, so headers already there are kept. The method argument may also be a status
// code, as send2XX passes; Event and Subscription-state are written for NOTIFY alone. For a
// NOTIFY, expires 300 gives "active;expires=300" and expires 0 gives
// "terminated;reason=noresource".
void cSipLConfApp::buildHeaders(std::string& out, const std::string& body, const char* event, unsigned expires,
                                const char* accept, const char* method)
{
    out += "Expires: " + std::to_string(expires) + "\r\n";
    if (method != nullptr && std::strncmp(method, "NOTIFY", 6) == 0)
    {
        // The dialog layer writes the request's Max-Forwards.
        out += std::string("Event: ") + (event != nullptr ? event : "") + "\r\n";
        if (expires != 0)
            out += "Subscription-state: active;expires=" + std::to_string(expires) + "\r\n";
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "Expires header set to 0 in a Notify Message\n");
            out += "Subscription-state: terminated;reason=noresource\r\n";
        }
    }
    if (accept != nullptr && accept[0] != '\0')
        out += std::string("Accept: ") + accept + "\r\n";
    // The content headers are written only for a non-empty body, and the length is the byte count
    // of the same text that sendNotify hands to setBody.
    if (!body.empty())
        out += std::string("Content-Type: ") + BODY_TYPE + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    else
        SIP_TRACE(SIP_TRC_INFO, "msg has no body; contentlength=0");
}

// Answers a SUBSCRIBE that is still at hand: the Via data come straight from the request. Answers
// that had to wait for the portal cannot do this and use the saved branch instead.
int cSipLConfApp::send2XX(const char* status, cSip* request, unsigned expires, cSipDialogBase* dialog)
{
    cMidDialogSendMsgData data;
    data.setViaInfoAndAddDefContentLenHdr(request, status);
    data.m_cseqMethod = "SUBSCRIBE";
    buildHeaders(data.m_headers, std::string(), request->getEventType().c_str(), expires, ACCEPT, status);
    data.m_traceId = static_cast<int32_t>(m_traceId);
    data.m_detailedTrace = m_traceFlag;
    generateAndProcessEvent(dialog, cSipEvent::eSend2XX, &data, nullptr);
    return 0;
}

// Sends a NOTIFY inside the dialog. An expires of 0 makes it the closing one, but the subscription
// itself is not touched: ending it is up to the caller, and must come after this call because the
// dialog is still needed.
int cSipLConfApp::sendNotify(const char* event, unsigned expires, const char* accept, const std::string& body,
                             cSipDialogBase* dialog)
{
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    buildHeaders(data.m_headers, body, event, expires, accept, "NOTIFY");
    if (!body.empty())
        data.setBody(body.c_str(), body.size());
    data.m_traceId = static_cast<int32_t>(m_traceId);
    data.m_detailedTrace = m_traceFlag;
    data.m_isNotify = true;
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
    return 0;
}

// Rebuilds where a late 200 to a NOTIFY goes, since the request has gone by then. The branch is
// the one saved by setViaBranch, and the host is the dialog's next hop or, failing that, its
// contact host.
void cSipLConfApp::buildNotifyResponse(cMidDialogSendMsgData& data, cSipDialogBase* dialog)
{
    data.m_cseqMethod = "NOTIFY";
    data.m_methodOrCode = "200";
    data.m_branch = m_viaBranch;
    data.m_host = dialog->getNextHopHost();
    if (data.m_host.empty())
        data.m_host = dialog->getContactHost();
    // The first usable port wins. A next hop port of 0 with an endpoint port of 5070 gives 5070;
    // if neither is above 0, the SIP default 5060 is used.
    const int32_t port = dialog->getNextHopPort() > 0 ? dialog->getNextHopPort() : dialog->getEndpointPort();
    data.m_port = static_cast<uint16_t>(port > 0 ? port : 5060);
    data.m_transport = dialog->m_transportType;
}

// ---- NOTIFY of a focus ----------------------------------------------------------------------

int cSipLConfApp::processNotify(sip_msg_struct_t* rec, cSip* sip, int traceId, bool traceFlag,
                                cSipDialogBase* dialog)
{
    (void)traceId;
    (void)traceFlag;
    const bool hasExpires = sip->expiresExists();
    // A negative value is clamped to 0 before the conversion to unsigned, where -1 would otherwise
    // become a lifetime of 4294967295 seconds.
    unsigned expires = hasExpires ? static_cast<unsigned>(std::max(0, sip->getExpiresDeltaSeconds())) : 0u;
    // The awaited last NOTIFY has come, so the supervision started by processDvpSubscribe is
    // called off. The value is also 0 when the header is absent, so such a NOTIFY stops the timer
    // too.
    if (expires == 0 && m_finalTimerRunning)
    {
        sipVytTmCancelFastTimer(static_cast<eSipMsgId>(SIP_TIMER_FINAL_HANDLING), m_finalTimerId);
        m_finalTimerRunning = false;
    }
    cSubscription* s = cSubscription::findSubWithDialog(dialog, &m_subscription_list);
    if (s == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No Subscription found for dialog %x !", m_key,
                  static_cast<unsigned>(dialog->getIndex()));
        return 1;
    }
    if (cSubscription::verifySubscription(rec, dialog, s, "conference", "conference-info+xml", 0))
    {
        endLConfSubscription(s, true);
        return 1;
    }
    if (!hasExpires)
    {
        // Subscription-State token 227: terminated.
        const bool terminated =
            sip->subStateExists() && sip->getParserInfo() != nullptr && sip->getParserInfo()->subState.state == 227;
        // Without an Expires header, the lifetime is what is left of the recorded expiry. The
        // difference is taken in 64 bits with sign: an expiry 120 seconds ahead gives 120, while
        // one 5 seconds past gives -5 and so 0, rather than a huge unsigned number.
        const int64_t left = static_cast<int64_t>(s->m_expiryTime) - g_sip_time;
        expires = !terminated && left > 0 ? static_cast<unsigned>(left) : 0u;
    }
    setViaBranch(sipdlg::topViaBranch(*sip));
    // With expires 0 this call ends the subscription and may free the application, so nothing of
    // either is used after it.
    sendNotifyMsgToDVP(s, rec, sip, expires);
    return 0;
}

// ---- ending -----------------------------------------------------------------------------

bool cSipLConfApp::endLConfSubscription(cSubscription* sub, bool synchronise)
{
    if (sub != nullptr)
    {
        cSipDialogBase* dialog = sub->getDialog();
        // A subscription without a dialog may always be removed. One whose dialog belongs to the
        // other process group stays in the list, and by staying there it also keeps the
        // application alive.
        if (dialog == nullptr || lcOwnGroup(dialog))
        {
            // The removal is copied to the partner while the subscription is still listed.
            // Afterwards there would be no data to send, and setupSyncHeader frees an application
            // whose list is empty.
            if (synchronise)
                lconfBulkSync(sub, kLcOpDeleteSubscription);
            cSubscription::removeSubscription(sub, &m_subscription_list);
        }
    }
    if (m_subscription_list.count() > 0)
        return false;
    sipFreeAppl();
    return true;
}

// The focus did not send its last NOTIFY in time, so the portal gets one made up here for each
// subscription, with state 2, the value sendNotifyMsgToDVP also uses for a terminated one. Without
// it the portal would keep waiting for the end.
int cSipLConfApp::processNotifySupervisionTimerExpired()
{
    m_finalTimerRunning = false;
    // The key is copied because ending the last subscription frees the application, and the loop
    // still refers to the key.
    const std::string key = m_key;
    for (cSubscription* s : lcSubscriptions(m_subscription_list))
    {
        std::vector<unsigned char> b(dvpnot::SIZE, 0);
        lcPutWord(b, dvpnot::KIND, DVP_NOTIFY_MSG);
        std::string contact = key;
        if (m_isExternal)
        {
            cSipDialogBase* dialog = s->getDialog();
            std::string user;
            std::string host;
            // For a dialog this node opened on the portal's request, the conference is the remote
            // target. For the other dialogs the conference is the side the peer subscribed to,
            // which is the local target.
            if (dialog != nullptr)
                lcUserHost(dialog->getDialogType() == DIALOG_TYPE_OZMI_SUBSCRIBE ? dialog->getRemoteTarget()
                                                                                 : dialog->getLocalTargetUri(),
                           user, host);
            contact = dvpContact(user, host);
        }
        lcPutText(b, dvpnot::CONTACT, 129, contact);
        b[dvpnot::EXTERNAL] = 1;
        lcPutWord(b, dvpnot::STATE, 2);
        lcPutWord(b, dvpnot::INDEX, s->m_dialogIdx);
        std::memcpy(b.data() + dvpnot::CONF_DATA, m_confData, CONF_DATA_SIZE);
        if (sendDvp(b.data(), lcNotifyLength(b), nullptr) != 0)
            SIP_TRACE(SIP_TRC_INFO, "(%s) Failed to send DVP_NOTIFY_MSG to DVP", key.c_str());
        // True means the application went with its last subscription, so the loop must not go on
        // to read m_confData or the list.
        if (endLConfSubscription(s, true))
            break;
    }
    return 0;
}

// Prepares a dialog for the SUBSCRIBE this node is about to send: owner, transport, route set,
// next hop and peer address. It must run before the dialog's URIs are built, because the IP
// version stored here decides which local address they name.
void cSipLConfApp::setSubscribeDialogData(cSipDialogBase* dialog, sipRouteInfo& route,
                                          const std::vector<std::string>& routes)
{
    dialog->m_parent.Set(SIP_OBJ_LCONF_APP, getIndex());
    route.transportType = xlaTransport2ttudTransport(static_cast<unsigned long>(route.attr));
    dialog->setConnHdl(route.connHdl);
    dialog->m_transportType = route.transportType;
    // The IP version the focus's address speaks (on an appliance, that of
    // its host): the dialog's own messages name this node in it. Only IPv4
    // and IPv6 are taken (the setter traces another).
    const XLA::ContactAddrType hostType =
        versionToContactType(cMsgIPAddress::getIPAddressVersion(route.host.c_str()), true, route.host);
    dialog->m_remoteTargetSet.setAddrTypeIPver(getIPversion4Tamrel(route.host, hostType));
    // A route list with a single entry is not stored as a route set; the next hop below then comes
    // from the route's own host and port.
    if (routes.size() >= 2)
        dialog->setLooseRouteSet(routes);
    // A port given by the route wins. Otherwise transport type 2 gets 5061, the standard port for
    // SIP over TLS, and the others get 5060.
    const int port = route.port > 0 ? route.port : (route.transportType == 2 ? 5061 : 5060);
    dialog->setNextHop(route.host, port);
    if (!route.host.empty())
    {
        dialog->setContactHost(route.host.c_str(), route.host.size());
        dialog->m_contactPort = static_cast<uint16_t>(port);
        // The peer's address type: that of the host itself on an appliance,
        // else the dialog's IP version (the local URI names this node in
        // it).
        const int32_t contactType = sipCmnControl.getAsSipAppliance()
                                        ? static_cast<int32_t>(getContactTypeForHost(route.host.c_str(), true))
                                        : dialog->m_remoteTargetSet.m_addrTypeIPver;
        // Any other address type is traced and the dialog keeps the version it had, because
        // lcAddrType would read an unknown value as IPv4.
        if (contactType == XLA::CONTACT_ADDR_IPV4 || contactType == XLA::CONTACT_ADDR_IPV6)
            dialog->m_contactAddrIPver = contactType;
        else
            SIP_TRACE(SIP_TRC_ERROR, "(%s) address type %d of %s not taken", m_key, contactType, route.host.c_str());
    }
}

// ---- portal messages out --------------------------------------------------------------------

std::string cSipLConfApp::dvpContact(const std::string& user, const std::string& host)
{
    // A user made up of hexadecimal digits and the characters # ( ) * + - counts as a number and
    // stands alone, so "5551234" stays as it is. Anything else gets its host: user "room" at host
    // "focus" becomes "room@focus". An empty user is not a number and yields "@" followed by the
    // host.
    const bool number = !user.empty() && std::all_of(user.begin(), user.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || std::strchr("#()*+-", c) != nullptr;
    });
    if (number)
        return user;
    return user + "@" + host;
}

// The failure text is a format string whose one %s receives the application key; null leaves the
// trace to the caller. It returns 0 when the message was handed over and 1 when not. Since it
// reads m_key, it must not be called once the application may be gone.
int cSipLConfApp::sendDvp(const void* data, int32_t length, const char* failure)
{
    VytComMsg_t msg{SRS_DVP_MSGTYPE, 16, length, const_cast<void*>(data)};
    if (QuvVytComSendMessage(SIP_DVP_ALIAS, &msg, 2, 0) != 0)
    {
        if (failure != nullptr)
            SIP_TRACE(SIP_TRC_ERROR, failure, m_key);
        return 1;
    }
    return 0;
}

int cSipLConfApp::sendMsgToDVP(int index, const std::string& primeDn, const std::string& lineDn,
                               const std::string& toUser, sip_msg_struct_t* rec, unsigned expires, bool refresh)
{
    std::vector<unsigned char> b(dvpsub::SIZE, 0);
    lcPutWord(b, dvpsub::KIND, DVP_SUBSCRIBE_MSG);
    // The action is 1 to end, 2 to refresh and 0 to subscribe. Expires 0 is tested first, so an
    // unsubscribe is sent as 1 even when the refresh flag is set.
    lcPutWord(b, dvpsub::ACTION, expires == 0 ? 1 : refresh ? 2 : 0);
    lcPutWord(b, dvpsub::INDEX, index);
    if (m_isExternal)
    {
        // Both address elements in the E.164 form (type 1, digits, then the
        // words 0, 0, 0, 4).
        for (const auto& [at, digits] : {std::pair<int32_t, const std::string*>{dvpsub::LOCAL, &lineDn},
                                         std::pair<int32_t, const std::string*>{dvpsub::REMOTE, &toUser}})
        {
            // Just the type word, the digits and the last word are written; the three zero words
            // between them come from the zero-filled buffer. The 32-byte digit field keeps at most
            // 31 digits, so its NUL remains.
            lcPutWord(b, static_cast<std::size_t>(at), 1);
            lcPutText(b, static_cast<std::size_t>(at) + 4, 32, *digits);
            lcPutWord(b, static_cast<std::size_t>(at) + 48, 4);
        }
        // The endpoint id comes from the message record when that has one. Otherwise it is looked
        // up by the line number and the Contact host, on copies, because the lookup takes its
        // arguments as modifiable strings.
        int32_t epId = rec != nullptr ? rec->epId : 0;
        if (epId <= 0 && rec != nullptr && rec->pSipObject != nullptr)
        {
            std::string user = lineDn;
            std::string host = sipdlg::uriParts(sipdlg::topContact(*rec->pSipObject)).host;
            int response = 0;
            int attributes = 0;
            int profile = 0;
            int id = 0;
            sipGetEpInfoFromXla(user, host, response, attributes, id, profile, nullptr);
            epId = id;
        }
        lcPutWord(b, dvpsub::EP_ID, epId);
        lcPutWord(b, dvpsub::EXPIRES, static_cast<int32_t>(expires));
    }
    else
    {
        lcPutText(b, dvpsub::PRIME_DN, 16, primeDn);
        lcPutText(b, dvpsub::LINE_DN, 16, lineDn);
    }
    std::string user;
    std::string host;
    if (rec != nullptr && rec->pSipObject != nullptr)
        lcUserHost(sipdlg::requestUri(*rec->pSipObject), user, host);
    lcPutText(b, dvpsub::CONTACT, 129, dvpContact(user, host));
    b[dvpsub::EXTERNAL] = m_isExternal ? 1 : 0;
    // The portal's conference data are not interpreted here. They are kept as last received in a
    // subscribe or its acknowledgement and handed back unchanged in each message to the portal
    // built from this application.
    std::memcpy(b.data() + dvpsub::CONF_DATA, m_confData, CONF_DATA_SIZE);
    return sendDvp(b.data(), dvpsub::SIZE, "(%s) Unable to send SUBSCRIBE VYT Message to DVP ");
}

// Passes the focus's answer to our SUBSCRIBE on to the portal; a status of 200 counts as success
// and any other as refusal. A null subscription or response sends nothing and still returns 0.
int cSipLConfApp::sendSubscribeAckNackToDVP(cSubscription* sub, cSip* response)
{
    if (sub == nullptr || response == nullptr)
        return 0;
    std::vector<unsigned char> b(dvpsub::SIZE, 0);
    const bool ok = response->getStatusCode() == 200;
    lcPutWord(b, dvpsub::KIND, ok ? DVP_SUBSCRIBE_ACK : DVP_SUBSCRIBE_NACK);
    const bool hasExpires = response->expiresExists();
    const int32_t expires = hasExpires ? response->getExpiresDeltaSeconds() : 0;
    // An Expires header of 0 marks the end with action 1. A header of 1800 gives action 0 and
    // expires 1800; without the header both are 0, so the portal can tell a confirmed end from an
    // answer that named no lifetime.
    lcPutWord(b, dvpsub::ACTION, hasExpires && expires == 0 ? 1 : 0);
    lcPutWord(b, dvpsub::EXPIRES, hasExpires && expires > 0 ? expires : 0);
    lcPutWord(b, dvpsub::INDEX, sub->m_dialogIdx);
    std::string user;
    std::string host;
    if (cSipDialogBase* dialog = sub->getDialog())
        lcUserHost(dialog->getRemoteTarget(), user, host);
    lcPutText(b, dvpsub::CONTACT, 129, dvpContact(user, host));
    b[dvpsub::EXTERNAL] = 1;
    std::memcpy(b.data() + dvpsub::CONF_DATA, m_confData, CONF_DATA_SIZE);
    return sendDvp(b.data(), dvpsub::SIZE, "(%s) Unable to send SUBSCRIBE ACK/NACK Message to DVP ");
}

// Reports how a subscriber answered a NOTIFY. Callers must send this before they end the
// subscription, since the contact and the index are read from it. A null subscription is accepted
// and sends nothing.
int cSipLConfApp::sendNotifyAckNackToDVP(cSubscription* sub, bool acknowledged)
{
    if (sub == nullptr)
        return 0;
    std::vector<unsigned char> b(dvpnot::SIZE, 0);
    lcPutWord(b, dvpnot::KIND, acknowledged ? DVP_NOTIFY_ACK : DVP_NOTIFY_NACK);
    std::string user;
    std::string host;
    if (cSipDialogBase* dialog = sub->getDialog())
        lcUserHost(dialog->getLocalTargetUri(), user, host);
    lcPutText(b, dvpnot::CONTACT, 129, dvpContact(user, host));
    b[dvpnot::EXTERNAL] = m_isExternal ? 1 : 0;
    lcPutWord(b, dvpnot::INDEX, sub->m_dialogIdx);
    std::memcpy(b.data() + dvpnot::CONF_DATA, m_confData, CONF_DATA_SIZE);
    return sendDvp(b.data(), lcNotifyLength(b), "(%s) Unable to send NOTIFY ACK/NACK Message to DVP ");
}

int cSipLConfApp::sendNotifyMsgToDVP(cSubscription* sub, sip_msg_struct_t* rec, cSip* request, unsigned expires)
{
    std::vector<unsigned char> b(dvpnot::SIZE, 0);
    lcPutWord(b, dvpnot::KIND, DVP_NOTIFY_MSG);
    b[dvpnot::EXTERNAL] = 1;
    // State 2 tells the portal that the subscription has ended, 0 that it goes on. It follows from
    // the lifetime worked out in processNotify, whether that came from the header or from the
    // recorded expiry.
    lcPutWord(b, dvpnot::STATE, expires == 0 ? 2 : 0);
    lcPutWord(b, dvpnot::INDEX, sub->m_dialogIdx);
    std::memcpy(b.data() + dvpnot::CONF_DATA, m_confData, CONF_DATA_SIZE);
    lcPutWord(b, dvpnot::EXPIRES, static_cast<int32_t>(expires));
    cSipDialogBase* dialog = sub->getDialog();
    std::string user;
    std::string host;
    if (dialog != nullptr)
        lcUserHost(dialog->getRemoteTarget(), user, host);
    lcPutText(b, dvpnot::CONTACT, 129, dvpContact(user, host));
    (void)rec;
    if (request != nullptr && request->getNumBodies() > 0 && request->getBody(0) != nullptr)
    {
        const std::string& body = request->getBody(0)->text;
        // One byte of the field is kept for the NUL. This is the limit of the record;
        // lcNotifyLength then applies the limit of the platform message, which may shorten the
        // body further.
        const std::size_t n = std::min<std::size_t>(body.size(), dvpnot::BODY_ROOM - 1);
        std::memcpy(b.data() + dvpnot::BODY, body.data(), n);
        lcPutWord(b, dvpnot::BODY_LENGTH, static_cast<int32_t>(n));
    }
    // If the portal could not be reached, nothing more is done: no response goes to the focus and
    // the subscription stays as it was.
    if (sendDvp(b.data(), lcNotifyLength(b), "(%s) Unable to send NOTIFY VYT Message to DVP ") != 0)
        return 1;
    if (expires == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Notify terminated on Server side", m_key);
        if (dialog != nullptr)
        {
            cMidDialogSendMsgData data;
            // A closing NOTIFY is answered here and not after the portal's acknowledgement,
            // because the subscription is removed just below and processDvpNotifyAckNack could no
            // longer find it. The response must precede the removal, which may free the
            // application.
            buildNotifyResponse(data, dialog);
            data.m_traceId = static_cast<int32_t>(m_traceId);
            data.m_detailedTrace = m_traceFlag;
            generateAndProcessEvent(dialog, cSipEvent::eSend2XX, &data, nullptr);
        }
        endLConfSubscription(sub, true);
    }
    return 0;
}

// ---- portal messages in ---------------------------------------------------------------------

const char* cSipLConfApp::convertIndication(int32_t indication)
{
    switch (indication)
    {
    case DVPROC::DVP_SUB_NOTIFY: return "DVP_SUB_NOTIFY";
    case DVPROC::DVP_SUB_NOT_FOUND: return "DVP_SUB_NOT_FOUND";
    case DVPROC::DVP_REMOVE_TERMINATED: return "DVP_REMOVE_TERMINATED";
    case DVPROC::DVP_REMOVE_NO_RESOURCE: return "DVP_REMOVE_NO_RESOURCE";
    case DVPROC::DVP_REMOVE_NOT_FOUND: return "DVP_REMOVE_NOT_FOUND";
    default: return "indication out of range";
    }
}

// Sends a portal NOTIFY on to the subscribers. For an external conference the record concerns one
// subscription, named by its index. Otherwise it carries one body and a list of entries, each with
// a subscription key and an indication, and each subscriber gets its own version of the body.
int cSipLConfApp::processDvpNotify(cSipEvent& event)
{
    const auto* rec = static_cast<const sip_msg_struct_t*>(event.m_data);
    m_traceId = rec != nullptr ? rec->m_traceCallId : 0;
    m_traceFlag = lcTraced(rec);
    const std::vector<unsigned char> b = lcRecord(rec, dvpnot::SIZE);
    if (m_isExternal)
    {
        const int32_t key = lcWord(b, dvpnot::INDEX);
        SIP_TRACE(SIP_TRC_INFO, "(%s) Notify to external conference - subscription index = %d", m_key, key);
        cSubscription* s = cSubscription::findSubWithKey(key, &m_subscription_list);
        if (s == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) did not find subscription for key[%d]", m_key, key);
            return 0;
        }
        sendSIPNotify(s, rec);
        return 0;
    }
    // The same field has two meanings: here it is the number of entries, while in a message for an
    // external conference sendSIPNotify reads an indication from it. The range check comes before
    // the loop because the count determines how far the entries are read.
    const int32_t count = lcWord(b, dvpnot::STATE);
    if (count < 1 || count > dvpnot::MAX_ENTRIES)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LConf Info: Invalid number of subscriptions [%d] found in DVP Notify message", count);
        // An application without subscriptions (one made for this very
        // message) would be left for the audit: it ends here.
        if (m_subscription_list.count() == 0)
            endLConfSubscription(nullptr, false);
        return 1;
    }
    const int32_t bodyLength = lcWord(b, dvpnot::BODY_LENGTH);
    std::string portalBody;
    if (bodyLength > 0)
    {
        const auto* p = reinterpret_cast<const char*>(b.data() + dvpnot::BODY);
        // The body ends at its length word, at the field's size or at the first NUL, whichever
        // comes first, so a length word larger than the field cannot lead past it.
        portalBody.assign(p, strnlen(p, std::min<std::size_t>(static_cast<std::size_t>(bodyLength), dvpnot::BODY_ROOM)));
    }
    std::vector<DVPROC::sSubscription> notFound;
    // The body for one subscriber, written by the conference data library.
    std::vector<char> out;
    // Cleared by an entry with an unknown indication. Later entries then send no NOTIFY and the
    // counters are not copied to the partner, but subscriptions that are due to end are still
    // ended.
    bool sending = true;
    const std::string key = m_key;
    for (int32_t i = 0; i < count; ++i)
    {
        DVPROC::sSubscription entry{};
        // The entry is copied out because its place in the byte buffer need not be aligned for the
        // structure, and because its indication may be changed below without altering the received
        // data.
        std::memcpy(&entry, b.data() + dvpnot::ENTRIES + i * sizeof entry, sizeof entry);
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) entry %d: %s for key %d", key.c_str(), i, convertIndication(entry.m_indication),
                  entry.m_key);
        cSubscription* s = cSubscription::findSubWithKey(entry.m_key, &m_subscription_list);
        if (s == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) did not find subscription for key[%d]", key.c_str(), entry.m_key);
            // Only an entry that wanted a NOTIFY is sent back as not found, so the portal can drop
            // it. A removal of an unknown subscription is already fulfilled and needs no answer.
            if (entry.m_indication == DVPROC::DVP_SUB_NOTIFY)
            {
                entry.m_indication = DVPROC::DVP_SUB_NOT_FOUND;
                notFound.push_back(entry);
            }
            continue;
        }
        cSipDialogBase* dialog = s->getDialog();
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "LConf Info: Sender does not have a dialog\n");
            continue;
        }
        unsigned expires = 0;
        if (entry.m_indication == DVPROC::DVP_SUB_NOTIFY)
        {
            // The large buffer is allocated for the first subscriber that needs it and reused for
            // the others, so a message made up of removals does not allocate it at all.
            if (out.empty())
                out.resize(dvpnot::SIZE);
            DVPCDAL::updateXML(portalBody.c_str(), entry, out.data(), out.size());
            // The NOTIFY states the subscription's granted duration, not what is left of it. A
            // duration of 0 or less makes it a closing NOTIFY, and the check at the end of the
            // loop then ends the subscription.
            expires = static_cast<unsigned>(std::max(0, s->m_duration));
            if (sending)
                sendNotify(s->m_eventStr, expires, ACCEPT, std::string(out.data()), dialog);
        }
        else if (entry.m_indication >= DVPROC::DVP_SUB_NOT_FOUND && entry.m_indication <= DVPROC::DVP_REMOVE_NOT_FOUND)
        {
            SIP_TRACE(SIP_TRC_INFO, "REMOVE received. set expires = 0\n");
            if (sending)
                sendNotify(s->m_eventStr, 0, ACCEPT, std::string(), dialog);
        }
        else
        {
            SIP_TRACE(SIP_TRC_ERROR, "Unexpected Notify message type in DVP message\n");
            sending = false;
            if (endLConfSubscription(s, true))
                break;
            continue;
        }
        // A removal leaves expires at 0 and always ends the subscription. A NOTIFY does so only if
        // its duration is 0 or its expiry has been reached: at time 1000, an expiry of 1000 ends
        // it and 1001 keeps it. If the application went with it, the loop stops.
        if (expires == 0 || s->m_expiryTime <= static_cast<uint32_t>(g_sip_time))
            if (endLConfSubscription(s, true))
                break;
    }
    if (!notFound.empty())
    {
        SIP_TRACE(SIP_TRC_INFO, "LConf Info: Sending DVP_NOTIFY_MSG to DVP");
        std::vector<unsigned char> reply(dvpnot::SIZE, 0);
        lcPutWord(reply, dvpnot::KIND, DVP_NOTIFY_MSG);
        lcPutText(reply, dvpnot::CONTACT, 129, key);
        // The number of entries goes into the state field, as in the portal's own message. It
        // cannot exceed the count received, which was checked against MAX_ENTRIES, so the entries
        // fit into the reply.
        lcPutWord(reply, dvpnot::STATE, static_cast<int32_t>(notFound.size()));
        std::memcpy(reply.data() + dvpnot::ENTRIES, notFound.data(), notFound.size() * sizeof(DVPROC::sSubscription));
        // The message is sent directly and not through sendDvp, which reads m_key: the loop above
        // may have freed the application. For the same reason the reply uses the copied key and no
        // member.
        VytComMsg_t msg{SRS_DVP_MSGTYPE, 16, lcNotifyLength(reply), reply.data()};
        if (QuvVytComSendMessage(SIP_DVP_ALIAS, &msg, 2, 0) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "Failed to send VYT DVP_NOTIFY_MSG to DVP ");
    }
    // The application may be gone (its last subscription ended): it is
    // looked up again by its key.
    cSipLConfApp* still = sipFindLConfApp(key.c_str());
    if (still != this)
        return 0;
    // An application left without subscriptions is freed, which covers one created just to report
    // unknown entries. Otherwise the NOTIFYs sent above have moved the dialogs' counters, and the
    // partner gets the new ones so that it could carry on the sequence.
    if (m_subscription_list.count() == 0)
        endLConfSubscription(nullptr, true);
    else if (sending)
        lconfBulkSync(nullptr, kLcOpNotifyCounter);
    return 0;
}

// Sends the portal's NOTIFY to the one subscriber of an external conference. It returns 1 while
// the subscription goes on or when its dialog is gone, and 0 once it has been ended, in which case
// the application may be gone too.
int cSipLConfApp::sendSIPNotify(cSubscription* sub, const sip_msg_struct_t* rec)
{
    const std::vector<unsigned char> b = lcRecord(rec, dvpnot::SIZE);
    cSipDialogBase* dialog = sub->getDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Sender does not have a dialog !", m_key);
        return 1;
    }
    const int32_t indication = lcWord(b, dvpnot::STATE);
    if (indication == DVPROC::DVP_SUB_NOTIFY)
    {
        const unsigned expires = static_cast<unsigned>(std::max(0, sub->m_duration));
        const int32_t length = lcWord(b, dvpnot::BODY_LENGTH);
        std::string body;
        if (length > 0)
        {
            const auto* p = reinterpret_cast<const char*>(b.data() + dvpnot::BODY);
            body.assign(p, strnlen(p, std::min<std::size_t>(static_cast<std::size_t>(length), dvpnot::BODY_ROOM)));
        }
        sendNotify(sub->m_eventStr, expires, ACCEPT, body, dialog);
        // The subscription outlives this NOTIFY only with a positive duration and an expiry still
        // ahead. Otherwise control falls through to the end of the method, as it does after a
        // removal and after an unknown indication, the latter without a NOTIFY.
        if (expires != 0 && sub->m_expiryTime > static_cast<uint32_t>(g_sip_time))
            return 1;
    }
    else if (indication >= DVPROC::DVP_SUB_NOT_FOUND && indication <= DVPROC::DVP_REMOVE_NOT_FOUND)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) REMOVE received. set expires = 0\n", m_key);
        sendNotify(sub->m_eventStr, 0, ACCEPT, std::string(), dialog);
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Unexpected Notify message type in DVP message\n", m_key);
    SIP_TRACE(SIP_TRC_INFO, "(%s) Notify terminated on Client side", m_key);
    endLConfSubscription(sub, true);
    return 0;
}

// Completes the SUBSCRIBE that processSubscribe left unanswered for an external conference. The
// response is rebuilt from the saved Via branch and the dialog's peer address, with 200 for an
// acknowledgement and 404 for a refusal.
int cSipLConfApp::processDvpSubscribeAckNack(cSipEvent& event, bool acknowledged)
{
    const auto* rec = static_cast<const sip_msg_struct_t*>(event.m_data);
    const std::vector<unsigned char> b = lcRecord(rec, dvpsub::SIZE);
    const int32_t index = lcWord(b, dvpsub::INDEX);
    cSubscription* s = cSubscription::findSubWithKey(index, &m_subscription_list);
    if (s == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No Subscription found for index %d !", m_key, index);
        return 1;
    }
    // The portal's conference data replace the stored ones before anything else is done, so that
    // they are kept and returned in later messages even if the dialog turns out to be gone.
    std::memcpy(m_confData, b.data() + dvpsub::CONF_DATA, CONF_DATA_SIZE);
    cSipDialogBase* dialog = s->getDialog();
    if (dialog == nullptr)
    {
        // Without its dialog the SUBSCRIBE cannot be answered any more.
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Sender does not have a dialog !", m_key);
        return 1;
    }
    cMidDialogSendMsgData data;
    data.m_cseqMethod = "SUBSCRIBE";
    data.m_methodOrCode = acknowledged ? "200" : "404";
    // The subscriber is told the lifetime the portal granted, which may differ from the one it
    // asked for.
    data.m_headers = "Event: conference \r\nExpires: " + std::to_string(lcWord(b, dvpsub::EXPIRES)) + "\r\n";
    data.m_branch = m_viaBranch;
    data.m_host = dialog->getNextHopHost().empty() ? dialog->getContactHost() : dialog->getNextHopHost();
    const int32_t port = dialog->getNextHopPort() > 0 ? dialog->getNextHopPort() : dialog->getEndpointPort();
    data.m_port = static_cast<uint16_t>(port > 0 ? port : 5060);
    data.m_transport = dialog->m_transportType;
    data.m_traceId = rec != nullptr ? static_cast<int32_t>(rec->m_traceCallId) : 0;
    data.m_detailedTrace = lcTraced(rec);
    generateAndProcessEvent(dialog, acknowledged ? cSipEvent::eSend2XX : cSipEvent::eSend4XX, &data, nullptr);
    // Action 0 marks the acknowledgement of a subscription that goes on. Its copy to the partner
    // is made again here, now that the portal's conference data are known.
    if (acknowledged && lcWord(b, dvpsub::ACTION) == 0)
        lconfBulkSync(s, kLcOpSubscriptionData);
    return 0;
}

// Completes a NOTIFY of the focus that processNotify relayed without answering. Subscription and
// dialog must both still exist, since the response is addressed from the dialog.
int cSipLConfApp::processDvpNotifyAckNack(cSipEvent& event, bool acknowledged)
{
    const auto* rec = static_cast<const sip_msg_struct_t*>(event.m_data);
    const std::vector<unsigned char> b = lcRecord(rec, dvpnot::SIZE);
    const int32_t index = lcWord(b, dvpnot::INDEX);
    cSubscription* s = cSubscription::findSubWithKey(index, &m_subscription_list);
    if (s == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No Subscription found for index %d !", m_key, index);
        return 1;
    }
    cSipDialogBase* dialog = s->getDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Sender does not have a dialog !", m_key);
        return 1;
    }
    cMidDialogSendMsgData data;
    buildNotifyResponse(data, dialog);
    int32_t eventId = cSipEvent::eSend2XX;
    if (!acknowledged)
    {
        // For a refusal the portal supplies the status: a code word of 481 is sent as "481" and
        // replaces the 200 that buildNotifyResponse had set.
        const int32_t code = lcWord(b, dvpnot::CODE);
        data.m_methodOrCode = std::to_string(code);
        eventId = cSipEvent::eSend4XX;
    }
    data.m_traceId = rec != nullptr ? static_cast<int32_t>(rec->m_traceCallId) : 0;
    data.m_detailedTrace = lcTraced(rec);
    generateAndProcessEvent(dialog, eventId, &data, nullptr);
    return 0;
}

// Sends a SUBSCRIBE to a focus on the portal's request. The index and the action choose between
// ending a known subscription, refreshing one, and opening a new one with its dialog addressed
// from the record. Each way ends in the same send step, and an end also starts the final timer.
int cSipLConfApp::processDvpSubscribe(cSipEvent& event)
{
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    const std::vector<unsigned char> b = lcRecord(rec, dvpsub::SIZE);
    std::memcpy(m_confData, b.data() + dvpsub::CONF_DATA, CONF_DATA_SIZE);
    int32_t expires = lcWord(b, dvpsub::EXPIRES);
    const int32_t action = lcWord(b, dvpsub::ACTION);
    const int32_t index = lcWord(b, dvpsub::INDEX);
    const std::string contact = lcText(b, dvpsub::CONTACT, 129);
    cSubscription* s = nullptr;
    cSipDialogBase* dialog = nullptr;
    bool isNew = false;
    if (action == 1 && index >= 0)
    {
        s = cSubscription::findSubWithKey(index, &m_subscription_list);
        dialog = s != nullptr ? s->getDialog() : nullptr;
        // An end always goes out with Expires 0, whatever lifetime the record carries.
        expires = 0;
    }
    else if (index >= 0 && (s = cSubscription::findSubWithKey(index, &m_subscription_list)) != nullptr)
        dialog = s->getDialog();
    else if (action != 1)
    {
        // Reached with index -1 and also with an index that is no longer known, unless the action
        // is an end. The dialog is the one sipLConfPortalMessage created and left in the record's
        // event handler.
        isNew = true;
        dialog = rec != nullptr ? sipDialogOf(rec->m_eventHandler) : nullptr;
        const int32_t epId = lcWord(b, dvpsub::EP_ID);
        const std::string localUser = lcText(b, dvpsub::LOCAL_USER, 64);
        const std::string remoteUserRec = lcText(b, dvpsub::REMOTE_USER, 64);
        const bool e164 = lcWord(b, dvpsub::REMOTE) == 1;
        sipRouteInfo route;
        bool proxy = false;
        std::list<std::string> routeList;
        std::string remoteHost;
        int remotePort = 0;
        if (e164)
        {
            // A focus given by number has no address of its own, so a route without a host is as
            // bad as no route. The check comes before a subscription is created, so only the
            // dialog and the empty application have to be given up. The partner has not heard of
            // them, hence no copy.
            if (!getRouteAndProxyData(static_cast<unsigned>(epId), route, proxy, routeList, true) || route.host.empty())
            {
                SIP_TRACE(SIP_TRC_ERROR, "(%s) Unable to get E164 Dialog Route Data for epid %d", m_key, epId);
                if (dialog != nullptr)
                    dialog->terminate(nullptr);
                endLConfSubscription(nullptr, false);
                return 1;
            }
            s = cSubscription::createNewSubscription(route.host.c_str(), route.port, &m_subscription_list);
            if (s == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "(%s) Unable to allocate Subscription for E164 %s", m_key, contact.c_str());
                if (dialog != nullptr)
                    dialog->terminate(nullptr);
                endLConfSubscription(nullptr, false);
                return 1;
            }
            remoteHost = route.host;
            remotePort = route.port;
        }
        else
        {
            remoteHost = lcText(b, dvpsub::REMOTE_DOMAIN, 128);
            remotePort = lcWord(b, dvpsub::REMOTE_PORT);
            s = cSubscription::createNewSubscription(remoteHost.c_str(), static_cast<uint16_t>(remotePort),
                                                     &m_subscription_list);
            if (s == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "(%s) Unable to allocate Subscription for SIP URL %s", m_key, contact.c_str());
                if (dialog != nullptr)
                    dialog->terminate(nullptr);
                endLConfSubscription(nullptr, false);
                return 1;
            }
        }
        // The subscription just created has to go again. Having no dialog yet, it passes the group
        // check in endLConfSubscription and is removed, and the application with it if nothing
        // else is listed.
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "(%s) Unable to find Dialog from cNetworkSideData", m_key);
            endLConfSubscription(s, false);
            return 1;
        }
        s->m_parent.Set(SIP_OBJ_LCONF_APP, getIndex());
        s->setDialog(dialog);
        s->m_dialogIdx = dialog->getIndex();
        s->m_isClient = true;
        s->setSubscriptionState(cSubscription::eActive);
        s->setEventStr("conference");
        // For a number the route was already fetched above; for a SIP URL it is fetched here,
        // after the subscription exists. A failure therefore has to remove the subscription as
        // well.
        if (!e164 && !getRouteAndProxyData(static_cast<unsigned>(epId), route, proxy, routeList, true))
        {
            SIP_TRACE(SIP_TRC_ERROR, "(%s) Unable to get SIP URL Dialog Route Data for epid %d", m_key, epId);
            endLConfSubscription(s, false);
            return 1;
        }
        // A SIP URL's own host and port stand where the route names none
        // (the focus listens where the portal says).
        if (!e164 && route.host.empty())
            route.host = remoteHost;
        // The portal's port is taken only together with the portal's host. With no host in the
        // route and a remote port of 5070 the next hop is that host at 5070; if the route names a
        // different host, its missing port is left to the transport's default.
        if (!e164 && route.port == 0 && remotePort > 0 && route.host == remoteHost)
            route.port = static_cast<uint16_t>(remotePort);
        // Must come before the address type is read below: this call stores the peer's IP version
        // in the dialog, and the local URI is built for that version.
        setSubscribeDialogData(dialog, route, std::vector<std::string>(routeList.begin(), routeList.end()));
        // A focus reached by number is addressed by its route's user when
        // the route names one.
        const std::string routeUser(route.registeredAoR, strnlen(route.registeredAoR, sizeof route.registeredAoR));
        const std::string remoteUser = e164 && !routeUser.empty() ? routeUser : remoteUserRec;
        const XLA::ContactAddrType addrType = lcAddrType(dialog);
        // An IPv6 address stands in brackets in a URI.
        const std::string uriHost = sipUriHost(remoteHost);
        if (e164)
            dialog->setLocalUri(localUser.c_str(), sipUriHost(localViaDomain(false, addrType)).c_str(),
                                static_cast<uint16_t>(route.port));
        else
            dialog->setLocalUri(localUser.c_str(), sipUriHost(lcText(b, dvpsub::LOCAL_DOMAIN, 128)).c_str(),
                                static_cast<uint16_t>(lcWord(b, dvpsub::LOCAL_PORT)));
        dialog->setRemoteUri(remoteUser.c_str(), uriHost.c_str(), static_cast<uint16_t>(remotePort));
        // The focus is named by the portal's remote user.
        dialog->setRemoteDisplayName(remoteUserRec);
        // The request URI names the focus's user and host; the requests go
        // to the dialog's peer host and port (below).
        std::string target = "sip:" + remoteUser + "@" + uriHost;
        if (target.size() > 256)
            target.resize(256);
        // Our Contact is a sips URI when the SUBSCRIBE's request URI (the
        // remote target) is one; the route's entries are sip URIs. A focus
        // reached over TLS at a sip URI gets a sip Contact.
        dialog->setLocalTargetURI(localUser, sipdlg::uriPartsView(target).sips, false, "");
        dialog->setSubscriberDn(remoteUserRec);
        dialog->setRemoteTarget(target);
    }
    if (dialog == nullptr || s == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No dialog for confContact %s", m_key, contact.c_str());
        return 1;
    }
    // The expiry is counted from the moment of sending. For an end, expires is 0 and the
    // subscription is due at once, but it stays listed so that the focus's last NOTIFY can still
    // be matched to it.
    s->setExpiry(static_cast<uint32_t>(g_sip_time), expires);
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "SUBSCRIBE";
    data.m_headers = "Expires: " + std::to_string(expires) + "\r\nEvent: conference \r\nAccept: " +
                     std::string(BODY_TYPE) + "\r\nAllow: NOTIFY\r\n";
    if (dialog->getContactHost()[0] != '\0')
    {
        // To the dialog's peer (the focus's route, or where the focus's
        // Contact moved it), whatever its request URI names; a route set,
        // when the dialog has one, still decides.
        data.m_host = dialog->getContactHost();
        data.m_port = static_cast<uint16_t>(dialog->getEndpointPort());
        data.m_useGivenDest = true;
    }
    data.m_transport = dialog->m_transportType;
    data.m_traceId = rec != nullptr ? static_cast<int32_t>(rec->m_traceCallId) : 0;
    data.m_detailedTrace = lcTraced(rec);
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
    if (expires == 0 && !m_finalTimerRunning)
    {
        // The timer carries the pool index as text, which sipLConfFinalTimerExpired reads back.
        // The flag is set only if the timer really started, so that sipFreeAppl and processNotify
        // do not cancel one that does not exist. A second end while it runs does not start
        // another.
        const std::string name = std::to_string(getIndex());
        m_finalTimerRunning = !sipVytTmCreateFastTimer(static_cast<eSipMsgId>(SIP_TIMER_FINAL_HANDLING), kLcFinalTimerMs,
                                                       m_finalTimerId, nullptr, name.c_str(), false);
    }
    if (isNew)
        lconfBulkSync(s, kLcOpSubscriptionData);
    return 0;
}

// ---- partner node -----------------------------------------------------------------------

int cSipLConfApp::encodeLConfApp(char*& cursor, int& length)
{
    int used = 0;
    struct sItem
    {
        int16_t tag;
        const void* value;
        int16_t size;
    };
    const sItem items[] = {
        {TAG_KEY, m_key, KEY_SIZE},
        {TAG_EXTERNAL, &m_isExternal, 1},
        {TAG_CONF_DATA, m_confData, CONF_DATA_SIZE},
        {TAG_VIA_BRANCH, m_viaBranch, BRANCH_SIZE},
    };
    for (const sItem& item : items)
    {
        // Each item needs four bytes for its tag and length besides its value, so the one-byte
        // external flag takes five. The check comes before the write, so a short buffer stops the
        // encoding between two items.
        if (length < item.size + 4)
        {
            SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", length, item.tag,
                      item.size + 4);
            return 1;
        }
        sipEncodeDecode::encodeObj(cursor, length, item.value, item.size, item.tag, used);
    }
    int baseUsed = 0;
    return cSipBaseAppl::encode(cursor, baseUsed, length);
}

// Queues the application's own record for the partner. Any result but 0 means that nothing was
// queued. With an empty subscription list the application is freed instead, so after a failure the
// caller must not use it.
int cSipLConfApp::setupSyncHeader()
{
    if (m_subscription_list.count() == 0)
    {
        const std::string key = m_key;
        if (cSipShmData::freeLConfAppByKey(key.c_str()) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "LConf App cannot be removed");
        return 1;
    }
    auto* buffer = static_cast<char*>(std::calloc(kLcSyncRecordSize, 1));
    if (buffer == nullptr)
        return 1;
    const cSyncHeader header{eDataLConfApp, eOpSendLConfAppData, 0};
    std::memcpy(buffer, &header, sizeof header);
    char* cursor = buffer + sizeof header;
    int room = kLcSyncRecordSize - static_cast<int>(sizeof header);
    // Until it has been queued the buffer belongs to this method, so a failed encoding has to free
    // it here.
    if (encodeLConfApp(cursor, room) != 0)
    {
        std::free(buffer);
        SIP_TRACE(SIP_TRC_INFO, "LConf INFO: handleSyncMsg: BULK Sync encoding error");
        return 1;
    }
    sipEncodeDecode::addToSyncQueue(buffer, static_cast<int>(cursor - buffer), false);
    return 0;
}

// Builds the prefix for subscription records: the sync header with the operation, then the
// application's key, by which the partner finds the application. The length handed on is what was
// actually written, not the size of the buffer.
void cSipLConfApp::setUpSyncData(eSyncOp op, unsigned long size, cSubscription* sub)
{
    std::vector<char> prefix(size, 0);
    const cSyncHeader header{eDataLConfApp, op, 0};
    std::memcpy(prefix.data(), &header, sizeof header);
    char* cursor = prefix.data() + sizeof header;
    int room = static_cast<int>(size - sizeof header);
    int used = 0;
    // At most KEY_SIZE - 2 characters, which is exactly what setKey keeps, so the partner looks up
    // the same key.
    sipEncodeDecode::encodeStr(cursor, room, m_key, KEY_SIZE - 2, TAG_KEY, used);
    cSubscription::sipSubscriptionSync(op, sub, prefix.data(), static_cast<int>(cursor - prefix.data()),
                                       &m_subscription_list);
}

// Sends the application's record first and the subscription data after it, so the partner knows
// the external flag and the conference data by the time the subscriptions arrive. True means
// nothing was sent, possibly because the application had no subscriptions and was freed.
bool cSipLConfApp::lconfBulkSync(cSubscription* sub, eSyncOp op)
{
    if (setupSyncHeader() != 0)
        return true;
    setUpSyncData(op, kLcSyncPrefixSize, sub);
    return false;
}

// Takes the table lock itself because, unlike the copies made while handling an event, it does not
// run under the guard of process_event. With no single subscription named, the whole list is
// handed over.
int cSipLConfApp::bulkSync()
{
    const sLConfLock lock;
    lconfBulkSync(nullptr, kLcOpSubscriptionData);
    return 0;
}

// Applies a record from the partner to the local copy of the application, creating it if needed.
// The consumed count and the cursor must advance together: one is the position within the record,
// the other the address, and both are passed on to the nested decoders.
int cSipLConfApp::decodeLConfApp(const char*& cursor, int& totalLength, eSyncOp op)
{
    sipEncodeDecode::Header item{};
    if (totalLength < static_cast<int>(sizeof item))
        return 1;
    std::memcpy(&item, cursor, sizeof item);
    // The key must come first and must fit into the record, since the items after it cannot be
    // assigned to an application without it. This is checked before the lock is taken.
    if (item.meTag != TAG_KEY || item.miLen <= 0 || item.miLen + static_cast<int>(sizeof item) > totalLength)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: the eTagLConfKey is not present return with error");
        return 1;
    }
    const sLConfLock lock;
    char key[KEY_SIZE] = {};
    sipEncodeDecode::decodeStr(key, cursor + sizeof item, item.miLen, KEY_SIZE - 1);
    int consumed = static_cast<int>(sizeof item) + item.miLen;
    cursor += consumed;
    cSipLConfApp* app = sipFindLConfApp(key);
    if (app == nullptr && op != kLcOpDeleteSubscription)
        app = getNewLConfApp(key);
    if (app == nullptr)
        return 1;
    while (consumed + static_cast<int>(sizeof item) <= totalLength)
    {
        std::memcpy(&item, cursor, sizeof item);
        const int itemSize = static_cast<int>(sizeof item) + item.miLen;
        // An item with a negative length, or one reaching past the end of the record, stops the
        // decoding; the items before it have already been applied. With 10 bytes left, for
        // example, an item announcing 20 bytes of value is not read.
        if (item.miLen < 0 || consumed + itemSize > totalLength)
            break;
        const char* value = cursor + sizeof item;
        if (item.meTag == TAG_EXTERNAL && item.miLen >= 1)
            app->m_isExternal = value[0] != 0;
        else if (item.meTag == TAG_CONF_DATA)
            std::memcpy(app->m_confData, value, std::min<int>(item.miLen, CONF_DATA_SIZE));
        else if (item.meTag == TAG_VIA_BRANCH)
            sipEncodeDecode::decodeStr(app->m_viaBranch, value, item.miLen, BRANCH_SIZE);
        else if (item.meTag == cSipBaseAppl::TAG_STATE_TIME)
        {
            int offset = consumed;
            app->cSipBaseAppl::decode(cursor, totalLength, offset);
            // The base class moves the position itself. If it has not moved, the loop would see
            // the same item again without end, so the decoding stops.
            if (offset <= consumed)
                break;
            consumed = offset;
            continue;
        }
        else if (item.meTag == cSubscription::eTagKeyDataSubscriptions)
        {
            // The item header is skipped first, because the decoder gets it as a separate argument
            // and expects the cursor at the value. The subscription data are the last thing read
            // from a record, so the loop ends after them.
            cursor += sizeof item;
            consumed += static_cast<int>(sizeof item);
            cSubscription* s = cSubscription::decodeSubscriptionOrDialog(totalLength, consumed, cursor, op, item,
                                                                         &app->m_subscription_list, false);
            // The removal came from the partner, so it is not copied back to it. It may free the
            // application; the loop is left right after it without using app again.
            if (s != nullptr && op == kLcOpDeleteSubscription)
                app->endLConfSubscription(s, false);
            else if (s != nullptr)
            {
                // The owner is entered again with this node's own pool index, so that events on
                // the decoded subscription and its dialog find the application here.
                s->m_parent.Set(SIP_OBJ_LCONF_APP, app->getIndex());
                if (cSipDialogBase* dialog = s->getDialog())
                    dialog->m_parent.Set(SIP_OBJ_LCONF_APP, app->getIndex());
            }
            break;
        }
        else if (item.meTag != TAG_KEY)
            SIP_TRACE(SIP_TRC_ERROR, "UNKNOWN TAG %d of len %d Rcvd", item.meTag, item.miLen);
        cursor += itemSize;
        consumed += itemSize;
    }
    return 0;
}

// ---- resolver and process thread ---------------------------------------------------------------

cSipEventHandler* sipLConfForSubscribe(const std::string& toUser, cSipDialogBase* dialog, eSipObjectType& type)
{
    std::string key = toUser;
    bool external = false;
    if ((sipControl.m_selectiveTransfer || sipCmnControl.getAsSipAppliance()) &&
        !DVPCDAL::isSccConference(toUser.c_str()))
    {
        // Without a dialog the key is empty. Nothing is then found or created, and the result is
        // null.
        key = dialog != nullptr ? dialog->getKey() : "";
        external = true;
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "Subscribe request for a SCC Conference");
    SIP_TRACE(SIP_TRC_INFO, "LConf INFO: key [Conf_ID] = %s", key.c_str());
    cSipLConfApp* app = sipFindLConfApp(key.c_str());
    if (app == nullptr && !key.empty())
    {
        app = getNewLConfApp(key.c_str());
        if (app != nullptr)
            app->m_isExternal = external;
    }
    if (app == nullptr)
        return nullptr;
    SIP_TRACE(SIP_TRC_INFO, "LConf INFO: LConf application [0x%p] is used for DN=%s", static_cast<void*>(app),
              toUser.c_str());
    type = SIP_OBJ_LCONF_APP;
    return app;
}

namespace
{
// The key of the dialog of that pool index (empty when there is none).
std::string lcDialogKey(int32_t index)
{
    // A negative index, such as the -1 of a request that has no dialog yet, is not looked up and
    // gives the empty key.
    int rc = 0;
    cSipDialogBase* dialog = index >= 0 ? cSipShmData::findDialogByIndex(index, rc) : nullptr;
    return dialog != nullptr ? std::string(dialog->getKey()) : std::string();
}
} // namespace

// Runs on a queued portal message: works out the application's key, finds or creates the
// application and raises the matching event on it. Notify messages and subscribe messages have
// different layouts, so the id must be known before any field is read. The result is 0 once the
// event was raised.
int sipLConfPortalMessage(uint32_t id, sip_msg_struct_t* rec)
{
    if (rec == nullptr)
        return 1;
    if (id == SIPQ_DVP_NOTIFY_MSG || id == SIPQ_DVP_NOTIFY_ACK_MSG || id == SIPQ_DVP_NOTIFY_NACK_MSG)
    {
        // Only the fixed fields are needed to choose the application, so this copy stops shortly
        // after the start of the entries. The handler makes its own copy at full size.
        const std::vector<unsigned char> b = lcRecord(rec, dvpnot::ENTRIES + 4);
        const bool external = b[dvpnot::EXTERNAL] != 0;
        // An external conference is keyed by its dialog, which the index leads to. For a local one
        // the contact field holds the conference number itself, the same key sipLConfForSubscribe
        // uses.
        const std::string key = external ? lcDialogKey(lcWord(b, dvpnot::INDEX)) : lcText(b, dvpnot::CONTACT, 129);
        if (key.empty())
        {
            SIP_TRACE(SIP_TRC_ERROR, "LConf Error: Empty confContact key received from dvp. Exit application");
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "LConf Info: received a DVP NOTIFY message with key = %s", key.c_str());
        cSipLConfApp* app = nullptr;
        int rc = 0;
        if (id == SIPQ_DVP_NOTIFY_MSG)
        {
            app = sipFindLConfApp(key.c_str());
            if (app == nullptr)
            {
                // Created even though nobody subscribed here. For a local conference
                // processDvpNotify can then send the entries back as not found, so the portal
                // learns that its subscriptions are out of date, and it frees the application
                // again. Acknowledgements do not create one.
                app = getNewLConfApp(key.c_str());
                if (app != nullptr)
                {
                    app->m_isExternal = external;
                    SIP_TRACE(SIP_TRC_ERROR, "LConf Error: unable to find LConf App for key %s  Dummy Appl created",
                              key.c_str());
                }
            }
        }
        else
            app = cSipShmData::findLConfAppByKey(key.c_str(), rc);
        if (app == nullptr)
        {
            // A NOTIFY that could not make its application says so at the
            // info level; an acknowledgement without one is an error.
            SIP_TRACE(id == SIPQ_DVP_NOTIFY_MSG ? SIP_TRC_INFO : SIP_TRC_ERROR,
                      "Unable to find / create LConf application for key = %s", key.c_str());
            return 1;
        }
        const int32_t eventId = id == SIPQ_DVP_NOTIFY_MSG       ? SIP_EVENT_DVP_NOTIFY
                                : id == SIPQ_DVP_NOTIFY_ACK_MSG ? SIP_EVENT_DVP_NOTIFY_ACK
                                                                : SIP_EVENT_DVP_NOTIFY_NACK;
        generateAndProcessEvent(app, eventId, rec, nullptr);
        return 0;
    }
    if (id == SIPQ_DVP_SUBSCRIBE_MSG)
    {
        const std::vector<unsigned char> b = lcRecord(rec, dvpsub::SIZE);
        const int32_t index = lcWord(b, dvpsub::INDEX);
        const std::string contact = lcText(b, dvpsub::CONTACT, 129);
        SIP_TRACE(SIP_TRC_INFO, "LConf Info: received a DVP SUBSCRIBE message action %d for confContact = %s ",
                  lcWord(b, dvpsub::ACTION), contact.c_str());
        std::string key;
        bool newDialog = false;
        cSipDialogBase* made = nullptr;
        // Only subscribes for external conferences are served. For others the key stays empty, no
        // application is found and the message ends in the error below.
        if (b[dvpsub::EXTERNAL] != 0)
        {
            if (index == -1)
            {
                char callId[129] = {};
                getNewCallId(callId, sizeof callId);
                char tag[257] = {};
                getNewTag(tag, sizeof tag);
                // The dialog key is the Call-ID and the local tag joined by a colon. The same two
                // values are set on the dialog below, so that key and identity agree.
                const std::string dialogKey = std::string(callId) + ":" + tag;
                made = getNewDialog(dialogKey.c_str(), DIALOG_TYPE_OZMI_SUBSCRIBE);
                if (made == nullptr)
                {
                    SIP_TRACE(SIP_TRC_ERROR, "(%s) Unable to allocate Dialog for E164 %s", "sipProcessThread",
                              contact.c_str());
                    return 1;
                }
                made->setCallId(callId);
                made->setLocalTag(tag);
                // The new dialog travels in the record to processDvpSubscribe, which has no index
                // to find it by.
                rec->m_eventHandler = made;
                key = made->getKey();
                newDialog = true;
            }
            else
                key = lcDialogKey(index);
        }
        cSipLConfApp* app = sipFindLConfApp(key.c_str());
        if (app == nullptr && newDialog)
        {
            app = getNewLConfApp(key.c_str());
            if (app != nullptr)
                app->m_isExternal = true;
        }
        if (app == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Unable to find LConf application for SIPQ_DVP_SUBSCRIBE_MSG key %s", key.c_str());
            // A dialog made for the request serves nobody.
            if (made != nullptr)
                made->terminate(nullptr);
            return 1;
        }
        generateAndProcessEvent(app, SIP_EVENT_DVP_SUBSCRIBE, rec, nullptr);
        return 0;
    }
    if (id == SIPQ_DVP_SUBSCRIBE_ACK_MSG || id == SIPQ_DVP_SUBSCRIBE_NACK_MSG)
    {
        const std::vector<unsigned char> b = lcRecord(rec, dvpsub::SIZE);
        const std::string contact = lcText(b, dvpsub::CONTACT, 129);
        SIP_TRACE(SIP_TRC_INFO, "LConf Info: received a DVP SUBSCRIBE ACK/NACK message with confContact = %s",
                  contact.c_str());
        // An external conference is found through the dialog index this node sent with the
        // SUBSCRIBE, a local one by the contact. An index whose dialog has since gone gives an
        // empty key, and the answer is dropped.
        const std::string key = b[dvpsub::EXTERNAL] != 0 ? lcDialogKey(lcWord(b, dvpsub::INDEX)) : contact;
        if (key.empty())
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "LConf Error: Empty confContact key received from DVP_SUBSCRIBE_ACK_NACK. Exit application");
            return 1;
        }
        cSipLConfApp* app = sipFindLConfApp(key.c_str());
        if (app == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Unable to find LConf application for SIPQ_DVP_SUBSCRIBE_ACK_NACK key = %s",
                      key.c_str());
            return 1;
        }
        generateAndProcessEvent(app, id == SIPQ_DVP_SUBSCRIBE_ACK_MSG ? SIP_EVENT_DVP_SUBSCRIBE_ACK
                                                                      : SIP_EVENT_DVP_SUBSCRIBE_NACK,
                                rec, nullptr);
        return 0;
    }
    return 1;
}

// Turns the expiry of the final timer into an event on its application. The timer carries a pool
// index and not a pointer, so an application that was freed meanwhile is reported as not found.
int sipLConfFinalTimerExpired(sip_msg_struct_t* rec)
{
    // The timer's user data: the type word, then the application's pool
    // index as decimal text.
    char name[17] = {};
    // At most 16 characters are copied into 17 zeroed bytes, so the text is always terminated.
    // After the four bytes of the type word, the text "12" leads to the application with index 12.
    if (rec != nullptr && rec->pMsg != nullptr && rec->m_msgLength >= 4)
        std::memcpy(name, rec->pMsg + 4, static_cast<std::size_t>(std::min<int32_t>(16, rec->m_msgLength - 4)));
    const int32_t index = static_cast<int32_t>(std::strtol(name, nullptr, 10));
    int rc = 0;
    cSipLConfApp* app = cSipShmData::findLConfAppByIndex(index, rc);
    if (app == nullptr || rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LConf Error: unable to find LConf App for Index %d ", "sipProcessThread", index);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) Found LConfApp %s for index %d", "sipProcessThread", app->getKey(), index);
    generateAndProcessEvent(app, cSipEvent::eTimerExpired, rec, nullptr);
    return 0;
}

// Takes a raw portal message, converts it if needed, maps its kind to a queue id and passes it to
// the process queue. The conference itself is handled later by sipLConfPortalMessage; nothing of
// an application is touched here.
void sipLConfRoutePortalMessage(const void* data, int32_t length)
{
    if (data == nullptr || length < 1 || length > kLcDvpMaxData)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Message has invalid data length: size=%d", length);
        OpLogReport("uagate", __LINE__, 29, 2, 0x23008c, "Message has invalid data length: size=%d", length);
        return;
    }
    std::vector<unsigned char> converted(static_cast<std::size_t>(kLcDvpMaxData));
    uint32_t convertedLength = 0;
    // Any result other than OK leaves the message as it came, which is the normal case for one
    // that needs no conversion. After a conversion both the pointer and the length must change,
    // since the kind is read from the new data.
    if (MsgConvert(static_cast<uint32_t>(SRS_DVP_MSGTYPE), data, static_cast<uint32_t>(length), converted.data(),
                   static_cast<uint32_t>(converted.size()), &convertedLength) == MSG_CONVERT_RC_OK)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "An uncompress was required for this DVP message");
        data = converted.data();
        length = static_cast<int32_t>(convertedLength);
    }
    int32_t kind = 0;
    if (length >= 4)
        std::memcpy(&kind, data, sizeof kind);
    uint32_t id = 0;
    switch (kind)
    {
    case DVP_NOTIFY_MSG: id = SIPQ_DVP_NOTIFY_MSG; break;
    case DVP_NOTIFY_ACK: id = SIPQ_DVP_NOTIFY_ACK_MSG; break;
    case DVP_NOTIFY_NACK: id = SIPQ_DVP_NOTIFY_NACK_MSG; break;
    case DVP_SUBSCRIBE_MSG: id = SIPQ_DVP_SUBSCRIBE_MSG; break;
    case DVP_SUBSCRIBE_ACK: id = SIPQ_DVP_SUBSCRIBE_ACK_MSG; break;
    case DVP_SUBSCRIBE_NACK: id = SIPQ_DVP_SUBSCRIBE_NACK_MSG; break;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Received UNKNOWN DVP message %d from VYT Dispatcher !", "sipMainThread", kind);
        return;
    }
    // Without a process queue there is nobody to hand the message to, and it is dropped before a
    // record is allocated for it.
    if (gProcessQueue == nullptr)
        return;
    auto* rec = new sip_msg_struct_t(static_cast<const char*>(data), static_cast<unsigned long>(length), 0, false);
    rec->m_platformMsg.type = SRS_DVP_MSGTYPE;
    // Once queued, the record belongs to the receiving side and must not be used here any more. If
    // the queue refuses it, it is still owned here and is deleted below.
    const int status = gProcessQueue[0].SendMsg(id, rec, sizeof(sip_msg_struct_t), false);
    if (status != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "gProcessQueue Send DVP Msg to SIP appl failed, status=%d", status);
        delete rec;
    }
}
