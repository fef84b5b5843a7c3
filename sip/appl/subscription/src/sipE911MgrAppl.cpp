// The emergency location manager's relay between SIP peers and the
// location process: PUBLISH and SUBSCRIBE from the network, NOTIFY, PUBLISH
// and OPTIONS for the location process, their answers, the response timer,
// and the copy of an object's subscription to the partner node.
#include "sipE911MgrAppl.h"

#include "OpLog.h"
#include "VytCom.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogParent.h"
#include "sipDialogSendData.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsg.h"
#include "sipMsgDialogData.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipPlatformRecord.h"
#include "sipRecordBody.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipDynShmData.h"
#include "headerFields.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipWarningHeader.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr const char* kE911Src = "sipE911MgrAppl";
// Data type of the partner messages and the key item's tag.
constexpr int32_t kE911DataType = 11;
constexpr int16_t kE911KeyTag = 10000;
// Operation codes of the sync header. The key-only message goes out with the first; a subscription
// message carries 7 or 8, and on 8 decodeE911MgrApp ends the subscription instead of linking it.
constexpr int32_t kE911OpNone = 39;
constexpr int32_t kE911OpPassedOn = 7;
constexpr int32_t kE911OpRemoved = 8;

// Copies at most width - 1 characters and writes no terminator. The caller must pass a zero-filled
// record of at least at + width bytes, whose untouched last byte then ends the text. A field of
// width 10 takes up to 9 characters; a longer text is cut, and a null text leaves the field empty.
void e911PutText(std::string& b, int at, int width, const char* text)
{
    if (text != nullptr)
        std::memcpy(&b[static_cast<std::size_t>(at)], text,
                    strnlen(text, static_cast<std::size_t>(width - 1)));
}

// Takes the text up to its NUL or, if the field is filled to the last byte, exactly width
// characters. There is no length check here: the caller must already know that at + width lies
// within the record.
std::string e911Field(const unsigned char* p, int at, int width)
{
    const auto* t = reinterpret_cast<const char*>(p + at);
    return std::string(t, strnlen(t, static_cast<std::size_t>(width)));
}

// The network side of a PUBLISH or OPTIONS request record (the two share
// its layout): the connection, transport, host and port to send to, and
// the request URI.
struct sE911Peer
{
    cConnHdl conn;
    int32_t transport;
    std::string host;
    uint16_t port;
    std::string uri;
};

// Reads by the PUBLISH offsets for both kinds of record, so a change to either layout must be made
// to both. The callers have passed the dispatcher's length check before they come here.
sE911Peer e911PeerOf(const unsigned char* p)
{
    sE911Peer peer{};
    peer.conn.m_connId = sipRecordWord(p, ldp::PUB_CONN_ID);
    peer.conn.m_connPath = sipRecordWord(p, ldp::PUB_CONN_PATH);
    peer.conn.m_server2server = p[ldp::PUB_CONN_FLAG] != 0;
    peer.transport = sipRecordWord(p, ldp::PUB_TRANSPORT);
    peer.host = e911Field(p, ldp::PUB_HOST, ldp::PUB_HOST_LEN);
    // Copied bytewise because a record field need not be aligned for a 16-bit read; the bytes stay
    // in host order, as processPublishFromNetwork writes them.
    std::memcpy(&peer.port, p + ldp::PUB_PORT, 2);
    peer.uri = e911Field(p, ldp::PUB_RURI, ldp::PUB_RURI_LEN);
    return peer;
}

// Transport code of the location process's records: 0 UDP, 1 TCP, 2 TLS.
int32_t e911TransportCode(const std::string& viaTransport)
{
    return enumTransportType(viaTransport.c_str());
}

// Through the node's send gate: the record is traced, a full queue of the
// location process is waited on for a bounded time, and a refused send is
// traced and reported to the operator log.
int e911SendLdp(uint32_t type, std::string& body)
{
    // Any refusal becomes 1, so callers need only tell 0 (handed over) from anything else.
    return sipVytComSendMessage(static_cast<int>(type), SIP_LDP_ALIAS, reinterpret_cast<unsigned char*>(body.data()),
                                static_cast<int>(body.size()), 0, false) == 0
               ? 0
               : 1;
}

// What an answer code turns into on the SIP side: the status line's number, the event fed to the
// dialog or transaction, and the Warning text. Status and event must agree, as 403 with the 4XX
// event.
struct sLdpCode
{
    int status;
    int32_t event;
    const char* warning;
};

sLdpCode e911CodeOf(int32_t code)
{
    switch (code)
    {
    case cSipE911MgrAppl::LDP_SUCCESS: return {200, cSipEvent::eSend2XX, ""};
    case cSipE911MgrAppl::LDP_GENERIC_ERROR: return {500, cSipEvent::eSend5XX, "LDP detected generic error."};
    case cSipE911MgrAppl::LDP_NOT_AUTHORIZED: return {403, cSipEvent::eSend4XX, "LDP detected not authorized request."};
    case cSipE911MgrAppl::LDP_TIMEOUT: return {500, cSipEvent::eSend5XX, "LDP timeout detected."};
    case cSipE911MgrAppl::LDP_XML_PARSE_ERROR: return {488, cSipEvent::eSend4XX, "LDP detected XML Parsing error."};
    // Any other code of the location process is a failure of its own: the
    // request is answered as a server error.
    default: return {500, cSipEvent::eSend5XX, "LDP error."};
    }
}

// The subscription's dialog belongs to this process group (or is gone).
bool e911OwnDialog(const cSubscription* sub)
{
    // The subscription must not be null. A dialog counts as own when its created-by-active flag
    // equals this process's role: flag set in the active process, or flag clear in the other one.
    // With the flag set and activeProcess false the dialog belongs to the other group.
    cSipDialogBase* d = sub->getDialog();
    return d == nullptr || ((d->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
}
} // namespace

// ---- the object ----------------------------------------------------------------------

void cSipE911MgrAppl::init()
{
    m_tx = nullptr;
    m_dlg = nullptr;
    m_ldpReqId = 0;
    m_lastNotify = false;
    m_viaBranch[0] = '\0';
    m_msgKind = LDP_NONE;
    std::memset(&m_ldpTimerId, 0, sizeof m_ldpTimerId);
    m_timerRunning = false;
    m_createTime = sipCmnControl.getClockTime();
    m_subscriptionList.init("cSipE911MgrAppl::m_subscription");
    m_key[0] = '\0';
}

// Takes back the timer and clears the parent of the transaction and the dialog, so that neither
// keeps a pointer to freed memory. This body does not take the object out of the table: an object
// that was inserted has to pass through freeApplication before it is deleted.
cSipE911MgrAppl::~cSipE911MgrAppl()
{
    if (m_timerRunning)
        cancelResponseTimer();
    if (m_tx != nullptr)
        m_tx->m_parent.Set(static_cast<cSipEventHandler*>(nullptr));
    if (m_dlg != nullptr)
        m_dlg->m_parent.Set(static_cast<cSipEventHandler*>(nullptr));
    m_tx = nullptr;
    m_dlg = nullptr;
}

// The key is what the table, the response timer and the location process's answers use to find the
// object, so it is set before the object is inserted and must stay unchanged while it is in the
// table. A key too long for the field is cut.
void cSipE911MgrAppl::setKey(const char* key)
{
    sipRecordCopyText(m_key, sizeof m_key, key);
}

// Forgets a child that is going away, so that later code, such as the destructor, does not reach
// through a stale pointer. Handler type 0 is taken as a transaction and 1 as a dialog; a child
// that is not the one held here changes nothing.
void cSipE911MgrAppl::removeChild(cSipEventHandler* child)
{
    if (child == nullptr)
        return;
    if (child->handlerType() == 0)
    {
        auto* tx = dynamic_cast<cSipTransactionBase*>(child);
        if (tx == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "removeChild: Not a TX pointer");
            return;
        }
        if (tx == m_tx)
        {
            m_tx = nullptr;
            SIP_TRACE(SIP_TRC_INFO, "Child Removed");
        }
    }
    else if (child->handlerType() == 1 && child == static_cast<cSipEventHandler*>(m_dlg))
        m_dlg = nullptr;
}

// Takes the object out of the table and cuts its links in both directions, but does not delete it:
// the callers here follow with a delete. Afterwards m_tx and m_dlg are null, so whoever still
// needs the transaction must keep its own copy of the pointer first.
void cSipE911MgrAppl::freeApplication(const char* key)
{
    if (m_inTableFlag)
        removeE911MgrAppbyKey(key, false);
    if (m_tx != nullptr)
        m_tx->m_parent.Set(static_cast<cSipEventHandler*>(nullptr));
    if (m_dlg != nullptr)
        m_dlg->m_parent.Set(static_cast<cSipEventHandler*>(nullptr));
    m_tx = nullptr;
    m_dlg = nullptr;
}

cSubscription* cSipE911MgrAppl::dialogSubscription()
{
    return cSubscription::findSubWithDialog(m_dlg, &m_subscriptionList);
}

// Ends one subscription, or with null merely checks whether any is left. True means the list is
// empty and the object has left the table: the caller must delete it and touch no member
// afterwards. With two subscriptions the first call leaves a count of 1 and returns false. A
// subscription whose dialog belongs to the other process group stays in the list.
bool cSipE911MgrAppl::endE911Subscription(cSubscription* subscription, bool sync)
{
    if (subscription != nullptr && e911OwnDialog(subscription))
    {
        // The partner is told before the removal, because the message is made from the
        // subscription itself.
        if (sync)
            e911ApplBulkSync(subscription, kE911OpRemoved);
        cSubscription::removeSubscription(subscription, &m_subscriptionList);
    }
    if (m_subscriptionList.count() == 0 && m_inTableFlag)
    {
        if (m_timerRunning)
            cancelResponseTimer();
        freeApplication(m_key);
        return true;
    }
    return false;
}

const char* cSipE911MgrAppl::getMessageString(int32_t kind)
{
    switch (kind)
    {
    case LDP_PUBLISH_REQ: return "PUBLISH request";
    case LDP_PUBLISH_RSP: return "PUBLISH response";
    case LDP_NOTIFY_REQ: return "NOTIFY request";
    case LDP_NOTIFY_RSP: return "NOTIFY response";
    case LDP_SUBSCRIBE_REQ: return "SUBSCRIBE request";
    case LDP_SUBSCRIBE_RSP: return "SUBSCRIBE response";
    case LDP_OPTIONS_REQ: return "OPTIONS request";
    case LDP_OPTIONS_RSP: return "OPTIONS response";
    default: return "UNKOWN MESSAGE";
    }
}

void cSipE911MgrAppl::startResponseTimer()
{
    // A nonzero result means no timer. The timer is given the key and not the object's address, so
    // an expiry that comes after the object has gone ends in a failed lookup in
    // sipHandleE911MgrTimer.
    if (sipVytTmCreateFastTimer(SIP_TIMER_LDP_RESPONSE, SIP_LDP_RESPONSE_MS, m_ldpTimerId,
                                nullptr, m_key, true))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could NOT start timer waiting for LDP response");
        return;
    }
    // Set only once the timer exists; the cancelling code and the expiry check in process_event
    // both rely on this flag.
    m_timerRunning = true;
}

void cSipE911MgrAppl::cancelResponseTimer()
{
    sipVytTmCancelFastTimer(SIP_TIMER_LDP_RESPONSE, m_ldpTimerId);
    m_timerRunning = false;
}

// ---- responses to the location process ---------------------------------------------------

void cSipE911MgrAppl::sendResponseToLDP(sipLdpMessages kind, int32_t code, const char* key, int32_t reqId)
{
    uint32_t type = 0;
    if (kind == LDP_PUBLISH_RSP || kind == LDP_NOTIFY_RSP)
    {
        // The zero fill matters twice: it ends the key text and leaves the key field empty when
        // key is null.
        std::string b(ldp::RSP_SIZE, '\0');
        if (key != nullptr)
            e911PutText(b, ldp::RSP_KEY, 128, key);
        sipRecordPutWord(b, ldp::RSP_REQ_ID, reqId);
        sipRecordPutWord(b, ldp::RSP_CODE, code);
        type = kind == LDP_PUBLISH_RSP ? SRS_LDP_PUBLISH_RSP : SRS_LDP_NOTIFY_RSP;
        e911SendLdp(type, b);
    }
    else if (kind == LDP_OPTIONS_RSP)
    {
        // The OPTIONS answer has no key field, just the request id at offset 0 and the code at
        // offset 4. The location process has to match it by the id alone.
        std::string b(ldp::OPTRSP_SIZE, '\0');
        sipRecordPutWord(b, 0, reqId);
        sipRecordPutWord(b, 4, code);
        type = SRS_LDP_OPTIONS_RSP;
        e911SendLdp(type, b);
    }
    SIP_TRACE(SIP_TRC_INFO, "sending response [%d] to LDP: response code is [%d]", static_cast<int>(type), code);
}

// ---- messages of the location process ------------------------------------------------------

void cSipE911MgrAppl::sipHandleE911MgrMsg(sip_msg_struct_t* msg, uint32_t type)
{
    // Dispatches a record by its type. Requests of the location process start a new object or, for
    // NOTIFY, go to the one found by key; its answers go to the object whose request carried that
    // key.
    const auto* p = msg != nullptr ? reinterpret_cast<const unsigned char*>(msg->pMsg) : nullptr;
    const int32_t length = p != nullptr ? msg->m_msgLength : 0;
    if (p == nullptr || length <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: NULL data received from LDP\n");
        return;
    }
    // Every field read lies within the record: a shorter one is dropped.
    auto tooShort = [&](int need) {
        if (length >= need)
            return false;
        SIP_TRACE(SIP_TRC_ERROR, "LDP message 0x%x of %d bytes dropped",
                  type, length);
        return true;
    };
    switch (type)
    {
    case SRS_LDP_PUBLISH_REQ:
    {
        // PUB_DOC is the offset where the document starts, so this check covers every fixed field
        // before it; an absent document is dealt with through its length field below.
        if (tooShort(ldp::PUB_DOC))
            return;
        auto* app = new cSipE911MgrAppl();
        SIP_TRACE(SIP_TRC_INFO, "sipHandleE911MgrMsg: E911 Manager application entry = %p. Received %s", static_cast<void*>(app), getMessageString(LDP_PUBLISH_REQ));
        if (sipRecordWord(p, ldp::PUB_DOC_LEN) == 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "sipHandleE911MgrMsg: either size of xml data or xml data itself is null");
            // Answered with the key out of the record, since the new object has not been given one
            // yet. It is not in the table either, so a plain delete is enough.
            sendResponseToLDP(LDP_PUBLISH_RSP, LDP_XML_PARSE_ERROR, e911Field(p, ldp::PUB_KEY, 127).c_str(),
                              sipRecordWord(p, ldp::PUB_REQ_ID));
            delete app;
            return;
        }
        // The object looks after itself from here on and deletes itself when no transaction can be
        // had, so app must not be used after this call.
        app->processPublishRequest(p, length);
        return;
    }
    case SRS_LDP_PUBLISH_RSP:
    {
        if (tooShort(ldp::RSP_SIZE))
            return;
        const std::string key = e911Field(p, ldp::RSP_KEY, 128);
        cSipE911MgrAppl* app = findE911MgrAppByKey(key.c_str());
        if (app == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Could not find an E911 Manager Application instance for this sipcontext %s", key.c_str());
            return;
        }
        SIP_TRACE(SIP_TRC_INFO, "Received %s", getMessageString(LDP_PUBLISH_RSP));
        // Answering a PUBLISH ends with the object deleting itself; app is not valid after this
        // call.
        app->processVytResponse(sipRecordWord(p, ldp::RSP_CODE));
        return;
    }
    case SRS_LDP_NOTIFY_REQ:
    {
        if (tooShort(ldp::NOT_DOC))
            return;
        const std::string key = e911Field(p, ldp::NOT_KEY, 128);
        cSipE911MgrAppl* app = findE911MgrAppByKey(key.c_str());
        if (app == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Could not find an E911 Manager Application instance for this sipcontext %s", key.c_str());
            return;
        }
        if (sipRecordWord(p, ldp::NOT_DOC_LEN) == 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "sipHandleE911MgrMsg: either size of xml data or xml data itself is null");
            sendResponseToLDP(LDP_NOTIFY_RSP, LDP_XML_PARSE_ERROR, key.c_str(), sipRecordWord(p, ldp::NOT_REQ_ID));
            // A NOTIFY without a document ends the subscription of the current dialog. The object
            // goes too if that was its last one, and stays for the others if not.
            if (app->endE911Subscription(app->dialogSubscription(), true))
                delete app;
            return;
        }
        app->processNotifyRequest(p, length);
        return;
    }
    case SRS_LDP_SUBSCRIBE_RSP:
    {
        // The code is the last field read from this record, and it takes 4 bytes.
        if (tooShort(ldp::SUBRSP_CODE + 4))
            return;
        const std::string key = e911Field(p, 0, 128);
        cSipE911MgrAppl* app = findE911MgrAppByKey(key.c_str());
        if (app == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Could not find an E911 Manager Application instance for this sipcontext %s", key.c_str());
            return;
        }
        app->processVytResponse(sipRecordWord(p, ldp::SUBRSP_CODE));
        return;
    }
    case SRS_LDP_OPTIONS_REQ:
    {
        if (tooShort(ldp::OPT_SIZE))
            return;
        auto* app = new cSipE911MgrAppl();
        SIP_TRACE(SIP_TRC_INFO, "sipHandleE911MgrMsg: E911 Manager application entry = %p. Received %s", static_cast<void*>(app), getMessageString(LDP_OPTIONS_REQ));
        app->processOptionsRequest(p, length);
        return;
    }
    default: return;
    }
}

// Turns an expired timer into an event for the object. No object under the key means the exchange
// is already over and the expiry is dropped.
void cSipE911MgrAppl::sipHandleE911MgrTimer(const char* key, const void* note)
{
    cSipE911MgrAppl* app = findE911MgrAppByKey(key);
    if (app == nullptr)
        return;
    cSipEvent event;
    event.m_eventId = cSipEvent::eTimerExpired;
    event.m_data = const_cast<void*>(note);
    // Handling the expiry can delete the object, so nothing may follow that uses app.
    app->process_event(event);
}

// ---- PUBLISH from the network ------------------------------------------------------------

void cSipE911MgrAppl::sipHandleE911MgrPublish(sip_msg_struct_t* msg)
{
    cSip* sip = msg->pSipObject;
    const sipdlg::sTopVia via = sipdlg::topVia(*sip);
    const std::string callId = sip->getCallId();
    // The order from here on is transaction, object, table entry, parent link, event. Each step
    // needs the one before it, and a failure undoes just what has been done so far.
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(callId.c_str(), via.branch.c_str(), "PUBLISH",
                                                                     getSipGroupId());
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Transaction resource issue.  Consume PUBLISH message.");
        return;
    }
    tx->m_txType = SIP_TX_NONINV_SERVER;
    tx->m_connHdl = msg->m_connHdl;
    // The top Via decides the transport of the answer; without a Via the transport the record came
    // in with is used.
    tx->m_transportType = via.present ? enumTransportType(via.transport.c_str()) : msg->m_transport;
    sipRecordCopyText(tx->m_targetHost, sizeof tx->m_targetHost, via.host.c_str());
    tx->m_targetPort = static_cast<uint16_t>(via.port);
    char tag[129] = {};
    g_callid_generator.generateCallId(tag, sizeof tag);
    // The generated text is cut to its first 32 characters to serve as the To tag.
    tag[32] = '\0';
    sipRecordCopyText(tx->m_toTag, sizeof tx->m_toTag, tag);

    auto* app = new cSipE911MgrAppl();
    SIP_TRACE(SIP_TRC_INFO, "sipHandleE911MgrPublish: New E911 Manager application sipE911MgrAppl=[%p]", static_cast<void*>(app));
    // The key is the checksum of the Call-ID. It travels in the record to the location process and
    // comes back in the answer, which is how the answer finds this object.
    app->setKey(checksumKey(callId.c_str()).c_str());
    app->m_tx = tx;
    app->m_msgKind = LDP_PUBLISH_REQ;
    if (addWithRetry(app) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure. retryFlag = %d", 0);
        // Cleared before the delete so that the destructor leaves the transaction alone; its key
        // is still traced below and it is freed there.
        app->m_tx = nullptr;
        delete app;
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: cSipE911MgrAppl hash table is full. Transaction key: %s", tx->m_key.c_str());
        SIP_TRACE(SIP_TRC_ERROR, "E911 Manager hash table full. Transaction key: %s", tx->m_key.c_str());
        OpLogReport(kE911Src, __LINE__, 20, 2, 2294350, "E911 Manager hash table full. Transaction key: %s", tx->m_key.c_str());
        char warning[100];
        std::snprintf(warning, sizeof warning, "Failed to  Allocate a New %s Resource.", "cSipE911MgrAppl");
        tx->free(false);
        // The refusal is built from the received message, because the transaction has just been
        // freed.
        sipSendBadRequestResp("SIP/2.0 503 Service Unavailable", msg, sip, warning);
        return;
    }
    // Linked only after the insert has succeeded, so a failed insert leaves no parent pointer to
    // undo.
    tx->m_parent.Set(app);
    SIP_TRACE(SIP_TRC_INFO, "sipHandleE911MgrPublish: Linked new transaction=[%p] to new E911 Manager application=[%p]", static_cast<void*>(tx), static_cast<void*>(app));
    sSipEventData data;
    data.m_msg = msg;
    data.m_transaction = tx;
    // The event goes to the transaction, not straight to the object. The object sees the PUBLISH
    // when the event reaches its process_event, which calls processPublishFromNetwork.
    generateAndProcessEvent(tx, getEventId(sip), &data, tx);
}

void cSipE911MgrAppl::processPublishFromNetwork(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    const std::string body = sipRecordBody(rec);
    if (rec == nullptr || rec->pSipObject == nullptr || body.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "XML data not available");
        // Without a document the location process is not asked at all. The request is answered as
        // if it had reported a parse error, that is with 488, and the object is deleted in that
        // call.
        processVytResponse(LDP_XML_PARSE_ERROR);
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "E911 Application received len=%d, type=%d, xml=%s",
              static_cast<int>(body.size()), rec->m_xmlBodyKind, body.c_str());
    const sipdlg::sTopVia via = sipdlg::topVia(*rec->pSipObject);
    SIP_TRACE(SIP_TRC_INFO, "TopViaHost=%s", via.host.c_str());
    // The three extra zero bytes keep the document terminated in the record. A body of 200 bytes
    // makes a record of PUB_DOC + 203 bytes, while the length field below still says 200.
    std::string b(static_cast<std::size_t>(ldp::PUB_DOC) + body.size() + 3, '\0');
    e911PutText(b, ldp::PUB_HOST, ldp::PUB_HOST_LEN, via.host.c_str());
    const uint16_t port = static_cast<uint16_t>(via.port);
    std::memcpy(&b[ldp::PUB_PORT], &port, 2);
    sipRecordPutWord(b, ldp::PUB_TRANSPORT, e911TransportCode(via.transport));
    sipRecordPutWord(b, ldp::PUB_CONN_ID, rec->m_connHdl.m_connId);
    sipRecordPutWord(b, ldp::PUB_CONN_PATH, rec->m_connHdl.m_connPath);
    b[ldp::PUB_CONN_FLAG] = rec->m_connHdl.m_server2server ? 1 : 0;
    // The location process must return this key unchanged: findE911MgrAppByKey looks the object up
    // with it when the answer arrives.
    e911PutText(b, ldp::PUB_KEY, ldp::PUB_KEY_LEN, m_key);
    e911PutText(b, ldp::PUB_ALIAS, ldp::PUB_ALIAS_LEN, sipCmnControl.getOwnAliasName().c_str());
    sipRecordPutWord(b, ldp::PUB_DOC_LEN, static_cast<int32_t>(body.size()));
    std::memcpy(&b[ldp::PUB_DOC], body.data(), body.size());
    if (e911SendLdp(SRS_LDP_PUBLISH_REQ, b) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "E911 Manager app Cannot send LDP message key:%s", m_key);
        freeApplication(m_key);
        delete this;
        return;
    }
    // Started only after the record is on its way. Every wait for the location process is bounded
    // by this timer, whose expiry is handled as an LDP_TIMEOUT answer.
    startResponseTimer();
    SIP_TRACE(SIP_TRC_INFO, "sending PUBLISH msg to ldp");
}

// ---- SUBSCRIBE from the network ----------------------------------------------------------

void cSipE911MgrAppl::processSubscribe(sip_msg_struct_t* msg, cSip* sip, cSipDialogBase* dialog)
{
    // Serves the first SUBSCRIBE of a dialog as well as later ones. A later one finds its
    // subscription again through the dialog and skips the creation, but is still passed to the
    // location process and has its expiry renewed.
    m_dlg = dialog;
    const sipdlg::sTopVia via = sipdlg::topVia(*sip);
    // Kept because the answer is sent much later, from processVytResponse, when this request is no
    // longer at hand; the branch ties that answer to this SUBSCRIBE.
    sipRecordCopyText(m_viaBranch, sizeof m_viaBranch, via.branch.c_str());
    m_msgKind = LDP_SUBSCRIBE_REQ;
    cSubscription* sub = cSubscription::findSubWithDialog(dialog, &m_subscriptionList);
    // A nonzero result means the request was not accepted. Its subscription is ended, and with sub
    // null the call below merely frees the object if it has no other subscription.
    if (cSubscription::verifySubscription(msg, dialog, sub, "reg", "reginfo+xml", 0))
    {
        if (endE911Subscription(sub, true))
            delete this;
        return;
    }
    if (sub == nullptr)
    {
        const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*sip));
        sub = cSubscription::createNewSubscription(contact.host.c_str(), static_cast<uint16_t>(contact.port),
                                                   &m_subscriptionList);
        if (sub == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "E911: Failed to create a subscription");
            cMidDialogSendMsgData data;
            data.setViaInfoAndAddDefContentLenHdr(sip, "500");
            data.m_cseqMethod = "SUBSCRIBE";
            const XLA::ContactAddrType kind = getContactTypeForHost(dialog->getContactHost(), false);
            constructWarningHeader(data.m_headers, 399, "Failed to allocate a new Subscription Resource for E911 Manager.",
                                   kind == XLA::CONTACT_ADDR_IPV6 ? kind : XLA::CONTACT_ADDR_IPV4, true);
            // The 500 goes out through the dialog first and the dialog is terminated after it; the
            // other way round there would be no dialog left to answer on.
            generateAndProcessEvent(dialog, cSipEvent::eSend5XX, &data, nullptr);
            dialog->terminate(nullptr);
            if (endE911Subscription(nullptr, true))
                delete this;
            return;
        }
        SIP_TRACE(SIP_TRC_INFO, "E911 Info: subscription index = %d",
                  pSipDynShmData != nullptr ? pSipDynShmData->getSubscriptionIndex(sub) : -1);
        sub->m_parent.Set(this);
        // Without this link findSubWithDialog would not find the subscription for a later
        // SUBSCRIBE, NOTIFY or response.
        sub->setDialog(dialog);
        sub->setSubscriptionState(cSubscription::eActive);
        sub->m_isClient = false;
        std::string event;
        // The event package is taken only if the header is there and parses; otherwise the
        // subscription gets an empty event text.
        if (sip->getParserInfo() != nullptr && sip->parseEvent() == 0 && sip->getParserInfo()->event.present)
            event = sip->getParserInfo()->event.package;
        sub->setEventStr(event.c_str());
    }
    std::string b(ldp::SUB_SIZE, '\0');
    e911PutText(b, ldp::SUB_HOST, 128, via.present ? via.host.c_str() : "");
    const uint16_t port = static_cast<uint16_t>(via.port);
    std::memcpy(&b[ldp::SUB_PORT], &port, 2);
    sipRecordPutWord(b, ldp::SUB_TRANSPORT, e911TransportCode(via.transport));
    sipRecordPutWord(b, ldp::SUB_CONN_ID, msg->m_connHdl.m_connId);
    sipRecordPutWord(b, ldp::SUB_CONN_PATH, msg->m_connHdl.m_connPath);
    e911PutText(b, ldp::SUB_KEY, 128, m_key);
    // The alias field is 10 bytes wide, so at most 9 characters of the node's alias are sent.
    e911PutText(b, ldp::SUB_ALIAS, 10, sipCmnControl.getOwnAliasName().c_str());
    if (e911SendLdp(SRS_LDP_SUBSCRIBE_REQ, b) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "E911 Manager app Cannot send LDP message SUBSCRIBE key:%s", m_key);
        if (endE911Subscription(sub, true))
            delete this;
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "sending SUBSCRIBE msg to ldp");
    // A new SUBSCRIBE can arrive while the answer to an earlier one is still awaited. The old
    // timer must be cancelled first, because starting another overwrites m_ldpTimerId and the old
    // one could no longer be cancelled.
    if (m_timerRunning)
        cancelResponseTimer();
    startResponseTimer();
    // Set before the sync so that the partner's copy is made from a subscription that already
    // carries its new expiry.
    sub->setExpiry(static_cast<uint32_t>(g_sip_time), SUBSCRIPTION_SECONDS);
    e911ApplBulkSync(sub, kE911OpPassedOn);
}

// ---- NOTIFY, PUBLISH and OPTIONS of the location process ------------------------------------

void cSipE911MgrAppl::processNotifyRequest(const unsigned char* p, int32_t length)
{
    // Both values are stored, not just used here: processResponse needs the id to answer the
    // location process and the flag to decide whether the subscription ends with this NOTIFY.
    m_ldpReqId = sipRecordWord(p, ldp::NOT_REQ_ID);
    m_lastNotify = p[ldp::NOT_LAST] != 0;
    if (m_dlg == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "E911 Info: Could NOT retrieve Dialog for Notify Request");
        sendResponseToLDP(LDP_NOTIFY_RSP, LDP_GENERIC_ERROR, m_key, m_ldpReqId);
        freeApplication(m_key);
        delete this;
        return;
    }
    if (dialogSubscription() == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "E911 Info: Could NOT retrieve Subscription for Notify Request");
        // The location process is answered before the clean-up, since the answer needs the key and
        // the request id held by this object.
        sendResponseToLDP(LDP_NOTIFY_RSP, LDP_GENERIC_ERROR, m_key, m_ldpReqId);
        m_dlg->terminate(nullptr);
        if (endE911Subscription(nullptr, true))
            delete this;
        return;
    }
    // The document is read within the record, up to its NUL.
    const int32_t declared = sipRecordWord(p, ldp::NOT_DOC_LEN);
    // The document ends at its first NUL or at the end of the record, whichever comes first; the
    // declared length is merely traced. With 500 bytes of room and a NUL at offset 300 the
    // document has 300 bytes. The dispatcher has checked the length against NOT_DOC, so room is
    // not below 0.
    const int room = length - ldp::NOT_DOC;
    const auto* docText = reinterpret_cast<const char*>(p + ldp::NOT_DOC);
    const std::string doc(docText, strnlen(docText, static_cast<std::size_t>(room > 0 ? room : 0)));
    std::string headers = "Event: reg\r\n";
    // The last NOTIFY tells the peer that the subscription is over; on this side it ends only when
    // the response or a timeout reaches processResponse.
    if (m_lastNotify)
    {
        SIP_TRACE(SIP_TRC_INFO, "Last Notify Message being sent");
        headers += "Subscription-state: terminated\r\n";
    }
    else
        headers += "Subscription-state: active;expires=0\r\n";
    headers += "Content-Type: application/reginfo+xml\r\n";
    SIP_TRACE(SIP_TRC_DETAIL, "NOTIFY document of %d bytes (record says %d)", static_cast<int>(doc.size()), declared);
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    data.m_headers = headers;
    // The line end added here belongs to the body and is counted in its size: a document of 300
    // bytes is sent as 302.
    const std::string body = doc + "\r\n";
    data.setBody(body.c_str(), body.size());
    data.m_isNotify = true;
    // Set before the event is fed in, because processResponse and the timeout traces judge by this
    // value which request an answer belongs to. It replaces the SUBSCRIBE kind left by
    // processSubscribe.
    m_msgKind = LDP_NOTIFY_REQ;
    generateAndProcessEvent(m_dlg, cSipEvent::eSendRequest, &data, nullptr);
}

void cSipE911MgrAppl::processPublishRequest(const unsigned char* p, int32_t length)
{
    m_ldpReqId = sipRecordWord(p, ldp::PUB_REQ_ID);
    const sE911Peer peer = e911PeerOf(p);
    // Null means that the location process has already been sent its error answer and that nothing
    // is in the table, so all that is left is to delete the object.
    cSipTransactionBase* tx = getAndPopulateTransaction(LDP_PUBLISH_RSP, peer.conn, m_ldpReqId, peer.transport,
                                                        peer.host.c_str(), peer.port);
    if (tx == nullptr)
    {
        delete this;
        return;
    }
    auto* msg = new cSipMsg();
    buildCommonRequest(msg, LDP_PUBLISH_REQ, peer.uri.c_str(), tx);
    const int room = length - ldp::PUB_DOC;
    const auto* docText = reinterpret_cast<const char*>(p + ldp::PUB_DOC);
    const std::string doc(docText, strnlen(docText, static_cast<std::size_t>(room > 0 ? room : 0)));
    msg->addHeader("Event", "reg");
    msg->sipAddContentType("application/reginfo+xml");
    // The length is that of the document sent.
    msg->sipAddContentLength(static_cast<int>(doc.size()), true);
    // The body comes last, after the two content headers; for a PUBLISH buildCommonRequest leaves
    // the message open for them.
    msg->addBody(doc);
    m_msgKind = LDP_PUBLISH_REQ;
    generateAndProcessEvent(tx, cSipEvent::eSendRequest, msg, nullptr);
}

void cSipE911MgrAppl::processOptionsRequest(const unsigned char* p, int32_t)
{
    m_ldpReqId = sipRecordWord(p, ldp::OPT_REQ_ID);
    const sE911Peer peer = e911PeerOf(p);
    cSipTransactionBase* tx = getAndPopulateTransaction(LDP_OPTIONS_RSP, peer.conn, m_ldpReqId, peer.transport,
                                                        peer.host.c_str(), peer.port);
    if (tx == nullptr)
    {
        delete this;
        return;
    }
    // Same course as for a PUBLISH, but without a document: buildCommonRequest closes the message
    // itself. The message goes along with the send event and is not freed here.
    auto* msg = new cSipMsg();
    buildCommonRequest(msg, LDP_OPTIONS_REQ, peer.uri.c_str(), tx);
    m_msgKind = LDP_OPTIONS_REQ;
    generateAndProcessEvent(tx, cSipEvent::eSendRequest, msg, nullptr);
}

cSipTransactionBase* cSipE911MgrAppl::getAndPopulateTransaction(sipLdpMessages rspKind, const cConnHdl& conn,
                                                                 int32_t reqId, int32_t transport, const char* host,
                                                                 int port)
{
    // Creates the client transaction for an outgoing request, files this object under a key made
    // from the new Call-ID, and links the two. On any failure it answers the location process with
    // a generic error and returns null; the caller then has only the object to delete.
    const char* method = rspKind == LDP_PUBLISH_RSP ? "PUBLISH" : "OPTIONS";
    char callId[129] = {};
    getNewCallId(callId, sizeof callId);
    char branch[129] = {};
    getNewBranch(branch, sizeof branch, getSipGroupId());
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(callId, branch, method, getSipGroupId());
    if (tx != nullptr)
    {
        // The key must be in place before addWithRetry, which files the object in the table.
        setKey(checksumKey(callId).c_str());
        m_tx = tx;
        tx->m_txType = SIP_TX_NONINV_CLIENT;
        tx->m_connHdl = conn;
        tx->m_transportType = transport;
        sipRecordCopyText(tx->m_targetHost, sizeof tx->m_targetHost, host);
        tx->m_targetPort = static_cast<uint16_t>(port);
        if (addWithRetry(this) == 0)
        {
            // As with a received PUBLISH, the transaction learns its parent only when the object
            // is in the table.
            tx->m_parent.Set(this);
            SIP_TRACE(SIP_TRC_INFO, "Linked new transaction=[%p] to new E911 Manager application=[%p]", static_cast<void*>(tx), static_cast<void*>(this));
            return tx;
        }
        SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure: table full. Transaction key: %s retryFlag = false", tx->m_key.c_str());
        SIP_TRACE(SIP_TRC_ERROR, "E911 Manager hash table full. Transaction key: %s", tx->m_key.c_str());
        OpLogReport(kE911Src, __LINE__, 20, 2, 2294350, "E911 Manager hash table full. Transaction key: %s", tx->m_key.c_str());
        // Forgotten before it is freed, so that the destructor, which runs soon after in the
        // caller, does not reach into a freed transaction.
        m_tx = nullptr;
        tx->free(false);
    }
    SIP_TRACE(SIP_TRC_ERROR, "Transaction or Application resource issue. %s not sent.", method);
    sendResponseToLDP(rspKind, LDP_GENERIC_ERROR, m_key, reqId);
    return nullptr;
}

void cSipE911MgrAppl::buildCommonRequest(cSipMsg* msg, sipLdpMessages kind, const char* requestUri,
                                         cSipTransactionBase* tx)
{
    // Nothing is built and the message stays as it was if either is missing. Otherwise this writes
    // the part common to both requests: destination, addresses, tags and the mandatory headers.
    if (requestUri == nullptr || tx == nullptr)
        return;
    const char* method = kind == LDP_PUBLISH_REQ ? "PUBLISH" : "OPTIONS";
    std::string uri = requestUri;
    // Turns a "sips:" URI into a "sip:" one by removing the character three places on:
    // "sips:bob@gw" becomes "sip:bob@gw". Only the first occurrence is changed. It must come
    // before the user is cut out below, which counts on a four-character scheme.
    const std::size_t sips = uri.find("sips:");
    if (sips != std::string::npos)
        uri.erase(sips + 3, 1);
    std::string tag;
    getNewTag(tag);
    SIP_TRACE(SIP_TRC_INFO, "Request Line = %s %s SIP/2.0", method, uri.c_str());
    msg->m_transportType = tx->m_transportType;
    // The message takes its destination and connection from the transaction, so both go out the
    // same way.
    msg->m_host = tx->m_targetHost;
    msg->m_port = tx->m_targetPort;
    msg->m_connHdl = tx->m_connHdl;
    const XLA::ContactAddrType addrType = getContactTypeForHost(tx->m_targetHost, false);
    msg->m_xlaAddrType = addrType;
    const XLA::ContactAddrType ipVer = getIPversion4Tamrel(tx->m_targetHost, addrType);
    if (ipVer == XLA::CONTACT_ADDR_IPV4 || ipVer == XLA::CONTACT_ADDR_IPV6)
        msg->m_viaAddrTypeIPver = ipVer;
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "setHostAddrIPver bad IP type=[%d]. current addrTypeIPver=[%d]. A correct IP version is "
                  "needed for FRN9647.", static_cast<int>(ipVer), msg->m_viaAddrTypeIPver);
    // The From user: the URI's characters from the fifth up to the first "@".
    std::string user;
    // For "sip:alice@gw" the "@" is at index 9, so 5 characters from index 4 give "alice". For
    // "sip:@gw" it is at 4, the test fails, and the From is written with the address alone.
    const std::size_t at = uri.find('@');
    if (at != std::string::npos && at > 4)
        user = uri.substr(4, at - 4);
    const char* own = sipCmnControl.getIpAddrDotted(tx->m_connHdl, addrType == XLA::CONTACT_ADDR_IPV6
                                                                        ? addrType
                                                                        : XLA::CONTACT_ADDR_IPV4);
    const std::string ownAddr = own != nullptr ? own : "";
    const bool tls = tx->m_transportType == WIB_TT_TLS;
    // The To scheme follows the transport and a port of 0 is left out: host gw with port 5061 over
    // TLS gives "sips:gw:5061", and with port 0 over TCP "sip:gw". The From below keeps "sip:" for
    // every transport.
    const std::string to = std::string(tls ? "sips:" : "sip:") + tx->m_targetHost +
                           (tx->m_targetPort != 0 ? ":" + std::to_string(tx->m_targetPort) : "");
    const std::string from = "sip:" + (user.empty() ? std::string() : user + "@") + ownAddr;
    // The Contact names this node on the transaction's connection and
    // transport.
    std::string ownUri;
    sipBuildLocalTargetUri(ownUri, false, nullptr, tx->m_connHdl, msg->contactAddrType(),
                           static_cast<transportType_t>(tx->m_transportType));
    const std::string contact = "<" + ownUri + ">";
    std::string callId;
    tx->getCallId(callId);
    SIP_TRACE(SIP_TRC_INFO, "Call ID = %s", callId.c_str());
    // The Via names this node for the destination's address type; an
    // appliance names it for the destination's IP version instead.
    if (sipCmnControl.getAsSipAppliance())
        SIP_TRACE(SIP_TRC_INFO, "FRN9647: Setting VIA addr type from [%d] to [%d]", static_cast<int>(addrType), static_cast<int>(msg->m_viaAddrTypeIPver));
    // Filled from strings local to this method, which have to stay alive and unchanged until
    // buildRequestMandatoryPart has returned.
    cSipMsgDialogData dd;
    dd.transportType = tx->m_transportType;
    dd.connHdl = tx->m_connHdl;
    dd.callId = callId.c_str();
    dd.localTag = tag.c_str();
    dd.localUri = from.c_str();
    dd.localContact = contact.c_str();
    dd.remoteUri = to.c_str();
    dd.remoteTarget = uri.c_str();
    msg->buildRequestMandatoryPart(&dd, method, tx->m_branch, 1, sRSeq{}, 0, nullptr, false);
    msg->sipAddMaxForward(70);
    // An OPTIONS request has no body and is closed here. A PUBLISH must stay open, as its caller
    // still adds the Event and content headers and the document.
    if (kind == LDP_OPTIONS_REQ)
        msg->buildEndOfMessage();
    msg->m_msgId = kind == LDP_PUBLISH_REQ ? SIP_MSG_TYPE_PUBLISH : SIP_MSG_TYPE_OPTIONS;
    // The transaction takes over the host as the message holds it after building, cut to the size
    // of its field.
    snprintf(tx->m_targetHost, sizeof tx->m_targetHost, "%s", msg->m_host.c_str());
}

// ---- events ----------------------------------------------------------------------------

int cSipE911MgrAppl::process_event(cSipEvent& event)
{
    // Sorts events into network requests, network responses, timeouts and expired subscriptions;
    // others are ignored. The result is 0 except when a SUBSCRIBE does not come from a dialog.
    // Most handlers can delete the object, so no member may be used once one has returned.
    const int32_t id = event.m_eventId;
    // These tests rely on the order of the event enumerators; an event added in between would
    // change which branch handles it.
    const bool network = (id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
                         (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived);
    if (network)
    {
        SIP_TRACE(SIP_TRC_INFO, "E911 Manager application [%p] received Network event [%d]", static_cast<void*>(this), id);
        // Within the network events, eRequest and the second range are requests; what lies between
        // eRequest and e6XXResponse is taken as a response.
        if (id == cSipEvent::eRequest || id >= cSipEvent::eUpdateReceived)
        {
            sip_msg_struct_t* rec = sipNetworkRecordOf(event);
            cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
            const eSipMsgId msgId = sip != nullptr && sip->getParserInfo() != nullptr ? sipGetMsgID(sip, false)
                                                                                     : SIP_MSGID_NONE;
            if (msgId == SIP_MSG_PUBLISH)
            {
                SIP_TRACE(SIP_TRC_INFO, "Received PUBLISH request");
                // The object may be gone when this returns, which is why only a fixed text is
                // traced after it.
                processPublishFromNetwork(event);
                SIP_TRACE(SIP_TRC_INFO, "Finished handling PUBLISHfromNetwork");
            }
            else if (msgId == SIP_MSG_SUBSCRIBE)
            {
                SIP_TRACE(SIP_TRC_INFO, "Received SUBSCRIBE request");
                // The SUBSCRIBE reaches the object through its dialog, so the sender of the event
                // is the dialog to subscribe on.
                auto* dialog = dynamic_cast<cSipDialogBase*>(event.m_sourceHandler);
                if (dialog == nullptr)
                {
                    SIP_TRACE(SIP_TRC_ERROR, "ERROR: Event Sender is not a dialog");
                    return 1;
                }
                processSubscribe(rec, sip, dialog);
            }
            else
                SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unsupported request received");
            return 0;
        }
        SIP_TRACE(SIP_TRC_INFO, "Received response");
        processResponse(event);
        return 0;
    }
    if (id >= cSipEvent::eTimerExpired && id <= cSipEvent::eDialogTimeout)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received timeout event.Event [%d]", id);
        if (id == cSipEvent::eTimerExpired)
        {
            // The first 4 bytes of the note are read as a word with the timer's id in its upper
            // half: 0x00050001 gives 5. The cast to unsigned keeps the shift from dragging a sign
            // along. Without a note the word stays 0.
            int32_t word = 0;
            if (event.m_data != nullptr)
                std::memcpy(&word, event.m_data, 4);
            // A timer that was cancelled after it had fired is not the
            // current wait's.
            if ((static_cast<uint32_t>(word) >> 16) == static_cast<uint32_t>(SIP_TIMER_LDP_RESPONSE) &&
                m_timerRunning)
            {
                // Cleared first because the timer has already fired: neither processVytResponse
                // nor the destructor has anything left to cancel.
                m_timerRunning = false;
                SIP_TRACE(SIP_TRC_ERROR, "LDP did not respond to %s in 4 seconds.", getMessageString(m_msgKind));
                processVytResponse(LDP_TIMEOUT);
            }
        }
        else if (id == cSipEvent::eTxTimeout)
            processResponse(event);
        return 0;
    }
    if (id == cSipEvent::eSubscriptionExpired)
    {
        // The pointer is only compared until it turns up in this object's own list, so an expiry
        // for a subscription that has already been removed is ignored. The count bounds the walk
        // even if the links do not end.
        auto* expired = static_cast<cSubscription*>(event.m_data);
        int32_t n = 0;
        for (cSubscription* s = m_subscriptionList.first(); s != nullptr && n < m_subscriptionList.count();
             s = cDynShmLinkedList<cSubscription>::nextOf(s), ++n)
            if (s == expired)
            {
                // Only a subscription of this process group is ended and reported to the partner.
                // The loop must stop here, as both the element and the object may be gone.
                if (endE911Subscription(s, e911OwnDialog(s)))
                    delete this;
                break;
            }
    }
    return 0;
}

void cSipE911MgrAppl::processResponse(cSipEvent& event)
{
    // The generic error stands for whatever is not singled out below, among them 202, 404 or an
    // event without a message.
    int32_t code = LDP_GENERIC_ERROR;
    const int32_t id = event.m_eventId;
    if (id >= cSipEvent::eTimerExpired && id <= cSipEvent::eDialogTimeout)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received sip Timeout");
        code = LDP_TIMEOUT;
    }
    else
    {
        const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
        const int status = sip != nullptr ? sip->getStatusCode() : 0;
        // A provisional response is not the exchange's answer: the final
        // one is awaited.
        if (status >= 100 && status < 200)
            return;
        if (status >= 200 && status < 300 && status != 202)
        {
            SIP_TRACE(SIP_TRC_INFO, "Received 200 OK for request %s. My key is [%s]", getMessageString(m_msgKind), m_key);
            code = LDP_SUCCESS;
        }
        else if (status == 403)
        {
            SIP_TRACE(SIP_TRC_INFO, "Received sip 403 - Authentication Error");
            code = LDP_NOT_AUTHORIZED;
        }
        else if (status == 415)
        {
            SIP_TRACE(SIP_TRC_INFO, "Received sip 415 - Parser Error");
            code = LDP_XML_PARSE_ERROR;
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "Error response received is unkown [%d].",
                      static_cast<int>(sip != nullptr && sip->getParserInfo() != nullptr ? sipGetMsgID(sip, false)
                                                                                        : SIP_MSGID_NONE));
    }
    // The kind of the request last sent decides who gets the answer and whether the object
    // survives it. PUBLISH and OPTIONS are single exchanges and end the object; after a NOTIFY it
    // normally lives on.
    switch (m_msgKind)
    {
    case LDP_NOTIFY_REQ:
        sendResponseToLDP(LDP_NOTIFY_RSP, code, m_key, m_ldpReqId);
        if (code != LDP_SUCCESS || m_lastNotify)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Received 200 OK for last NOTIFY in the serie or Received error/timeout");
            // Comes after the answer to the location process, which uses the key and the request
            // id of this object.
            if (endE911Subscription(dialogSubscription(), true))
                delete this;
        }
        return;
    case LDP_OPTIONS_REQ:
        sendResponseToLDP(LDP_OPTIONS_RSP, code, m_key, m_ldpReqId);
        freeApplication(m_key);
        delete this;
        return;
    case LDP_PUBLISH_REQ:
        sendResponseToLDP(LDP_PUBLISH_RSP, code, m_key, m_ldpReqId);
        freeApplication(m_key);
        delete this;
        return;
    // With a SUBSCRIBE pending there is no request of the location process to answer, so a
    // response or transaction timeout changes nothing.
    default: return;
    }
}

// Turns the location process's verdict, or one made up locally on a timeout or a missing document,
// into the SIP answer. A PUBLISH is answered on its transaction and the object ends with it; a
// SUBSCRIBE is answered on its dialog and the object stays for the NOTIFYs if the answer is 200.
void cSipE911MgrAppl::processVytResponse(int32_t code)
{
    SIP_TRACE(SIP_TRC_INFO, "Response Code to process is %d", code);
    if (code != LDP_TIMEOUT && m_timerRunning)
        cancelResponseTimer();
    // A SUBSCRIBE needs the dialog, every other kind the transaction. If the one needed has gone,
    // removeChild has cleared it, nobody can be answered, and the object is wound up.
    if (m_msgKind == LDP_SUBSCRIBE_REQ ? m_dlg == nullptr : m_tx == nullptr)
    {
        if (m_msgKind == LDP_SUBSCRIBE_REQ)
            SIP_TRACE(SIP_TRC_ERROR, "Dialog pointer is null. E911 Manager application cannot send response");
        else
            SIP_TRACE(SIP_TRC_ERROR, "tx pointer is null. E911 Manager application cannot send response");
        // The subscription ends with the object.
        while (cSubscription* sub = m_subscriptionList.first())
        {
            // Guards against an endless loop: a subscription of the other process group is not
            // removed, so the count stays at, say, 1 and the loop stops. The result of
            // endE911Subscription is not needed, as the object is deleted below in any case.
            const int32_t before = m_subscriptionList.count();
            endE911Subscription(sub, true);
            if (m_subscriptionList.count() >= before)
                break;
        }
        freeApplication(m_key);
        delete this;
        return;
    }
    const sLdpCode c = e911CodeOf(code);
    std::string headers;
    // Only failures carry a Warning header; the text comes from the code table, for instance 488
    // with the parsing error text.
    if (code != LDP_SUCCESS)
        constructWarningHeader(headers, 399, c.warning, XLA::CONTACT_ADDR_IPV4, true);
    if (m_msgKind == LDP_SUBSCRIBE_REQ)
    {
        cMidDialogSendMsgData data;
        data.m_methodOrCode = std::to_string(c.status);
        data.m_cseqMethod = "SUBSCRIBE";
        // The branch saved by processSubscribe, since the request itself is no longer available.
        // The "Expires: 0" below is sent with a 200 as well as with a refusal.
        data.m_branch = m_viaBranch;
        data.m_headers = headers + "Expires: 0\r\n";
        generateAndProcessEvent(m_dlg, c.event, &data, nullptr);
        // A refused SUBSCRIBE leaves no subscription behind. This has to follow the answer, which
        // still needs the dialog.
        if (c.status != 200)
        {
            if (endE911Subscription(dialogSubscription(), true))
                delete this;
        }
        return;
    }
    std::string callId;
    m_tx->getCallId(callId);
    SIP_TRACE(SIP_TRC_INFO, "Call ID = %s", callId.c_str());
    headers += "Call-ID: " + callId + "\r\n";
    auto* answer = new cSipMsg();
    // Copied because freeApplication clears m_tx and the object is deleted before the transaction
    // is used for the last time.
    cSipTransactionBase* tx = m_tx;
    if (tx->sendResponse(c.status, answer, headers.c_str(), nullptr, 0) != 0)
    {
        // Until the event below takes the message along it belongs to this method, so a failed
        // build has to free it here.
        delete answer;
        freeApplication(m_key);
        delete this;
        return;
    }
    answer->m_transportType = tx->m_transportType;
    answer->m_connHdl = tx->m_connHdl;
    // The object is unlinked and deleted before the answer is fed in, so whatever the transaction
    // does with it can no longer reach this object. After the delete only the locals tx, c and
    // answer may be used.
    freeApplication(m_key);
    delete this;
    generateAndProcessEvent(tx, c.event, answer, nullptr);
}

// ---- partner node ----------------------------------------------------------------------------

int cSipE911MgrAppl::encodeSync(char* buf, int room) const
{
    // The key message is the sync header, a 4-byte item header and the whole key field. If
    // KEY_SIZE were 128, that would be 12 + 4 + 128 = 144 bytes. Returns this size, or -1 for an
    // empty key or too little room, with nothing written.
    const int need = static_cast<int>(sizeof(cSyncHeader)) + 4 + KEY_SIZE;
    if (m_key[0] == '\0' || buf == nullptr || room < need)
        return -1;
    const cSyncHeader header{kE911DataType, kE911OpNone, 0};
    std::memcpy(buf, &header, sizeof header);
    const int16_t tag = kE911KeyTag;
    const int16_t len = KEY_SIZE;
    // The fixed offsets 12, 14 and 16 count on a sync header of exactly 12 bytes; changing
    // cSyncHeader means changing them here and in e911ApplBulkSync.
    std::memcpy(buf + 12, &tag, 2);
    std::memcpy(buf + 14, &len, 2);
    std::memset(buf + 16, 0, KEY_SIZE);
    // At most KEY_SIZE - 1 characters are copied, so the field keeps a NUL from the fill above.
    std::memcpy(buf + 16, m_key, strnlen(m_key, KEY_SIZE - 1));
    SIP_TRACE(SIP_TRC_INFO, "buffer size1 = %d", need);
    SIP_TRACE(SIP_TRC_INFO, "about to send %d number of bytes", need);
    return need;
}

int cSipE911MgrAppl::syncToPartner() const
{
    const int room = static_cast<int>(sizeof(cSyncHeader)) + 4 + KEY_SIZE;
    auto* buf = static_cast<char*>(std::calloc(1, static_cast<std::size_t>(room)));
    if (buf == nullptr)
        return 1;
    const int len = encodeSync(buf, room);
    if (len < 0)
    {
        std::free(buf);
        return 1;
    }
    // From here the buffer is left to the queue; it is freed in this method only when the encoding
    // fails.
    sipEncodeDecode::addToSyncQueue(buf, len, false);
    return 0;
}

// Sends two messages, first the object's key and then the subscription. True means failure here:
// the key message could not be made and the subscription was not sent.
bool cSipE911MgrAppl::e911ApplBulkSync(cSubscription* subscription, int32_t operation)
{
    if (syncToPartner() != 0)
        return true;
    // The subscription's message: header, the key with its NUL, then the
    // subscription's items appended by the subscription itself.
    char prefix[12 + 4 + KEY_SIZE] = {};
    const cSyncHeader header{kE911DataType, operation, 0};
    std::memcpy(prefix, &header, sizeof header);
    const int16_t tag = kE911KeyTag;
    // Unlike in the key message, only the used part of the key is sent, with its NUL: a key of 32
    // characters gives a length of 33 and a prefix of 16 + 33 = 49 bytes.
    const auto keyLen = static_cast<int16_t>(strnlen(m_key, KEY_SIZE - 1) + 1);
    std::memcpy(prefix + 12, &tag, 2);
    std::memcpy(prefix + 14, &keyLen, 2);
    std::memcpy(prefix + 16, m_key, static_cast<std::size_t>(keyLen));
    SIP_TRACE(SIP_TRC_INFO, "Start syncing subscription information");
    cSubscription::sipSubscriptionSync(static_cast<eSyncOp>(operation), subscription, prefix, 16 + keyLen,
                                       &m_subscriptionList);
    return false;
}

// Applies a partner message to this node's copy. The items begin with the key item, so the sync
// header must already be stripped. Returns 0 when the message was taken and 1 when it has no
// usable key or no object can be had for it.
int cSipE911MgrAppl::decodeE911MgrApp(const char* items, int len, int operation)
{
    SIP_TRACE(SIP_TRC_INFO, "decoding %d number of bytes from synching node",
              len);
    sipEncodeDecode::Header h{};
    if (items == nullptr || len < 4)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: the eTagE911ApplKey is not present return with error");
        return 1;
    }
    std::memcpy(&h, items, sizeof h);
    // The key item comes first: the whole field in a key message, the key
    // and its NUL in a subscription message; never longer than the field.
    if (h.meTag != kE911KeyTag || h.miLen <= 0 || h.miLen > KEY_SIZE || len < 4 + h.miLen)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: the eTagE911ApplKey is not present return with error");
        return 1;
    }
    // The cursor and the consumed count must move together: the bounds checks use only the count.
    int consumed = 0;
    cSipE911MgrAppl* app = nullptr;
    const char* cursor = items;
    while (consumed + 4 <= len)
    {
        std::memcpy(&h, cursor, sizeof h);
        SIP_TRACE(SIP_TRC_INFO, "decode: hdr.meTag = %d, iLen =%d, piLen =%d", h.meTag, h.miLen, len);
        // Negative lengths, and items running beyond the message, end it.
        if (h.miLen < 0 || consumed + 4 + h.miLen > len)
            return app != nullptr ? 0 : 1;
        if (h.meTag == kE911KeyTag)
        {
            char key[KEY_SIZE] = {};
            // The copy is limited to the field and the last byte is then set to NUL, so a key item
            // further on in the message cannot overrun it either.
            std::memcpy(key, cursor + 4, static_cast<std::size_t>(std::min<int>(h.miLen, KEY_SIZE)));
            key[KEY_SIZE - 1] = '\0';
            SIP_TRACE(SIP_TRC_INFO, "received eTagE911ApplKey");
            SIP_TRACE(SIP_TRC_INFO, "E911Mgr key = %s", key);
            if (key[0] == '\0')
                return 1;
            // An object already under this key is reused, so the key message and the subscription
            // message that follows it end up on the same one.
            app = findE911MgrAppByKey(key);
            if (app == nullptr)
                app = newApp(nullptr, key);
            if (app == nullptr)
                return 1;
            cursor += 4 + h.miLen;
            consumed += 4 + h.miLen;
            continue;
        }
        if (h.meTag == cSubscription::eTagKeyDataSubscriptions && app != nullptr)
        {
            // Only the 4-byte item header is skipped; the decoder gets the cursor at the item's
            // content, with its header in h.
            cursor += 4;
            consumed += 4;
            int total = len;
            cSubscription* sub = cSubscription::decodeSubscriptionOrDialog(
                total, consumed, cursor, static_cast<eSyncOp>(operation), h, &app->m_subscriptionList, false);
            if (sub != nullptr)
            {
                if (operation == kE911OpRemoved)
                {
                    // Called without sync, as this removal came from the partner and must not be
                    // sent back to it.
                    if (app->endE911Subscription(sub, false))
                        delete app;
                }
                else if (cSipDialogBase* d = sub->getDialog())
                {
                    // A dialog copied here has an empty parent: it names the
                    // object by address and under its kind, as the resolver's
                    // dialog does, so that the dialog's timers and audits
                    // treat it as the location manager's.
                    sipAdoptParentByAddress(d->m_parent, app, SIP_OBJ_E911_MGR);
                    sub->m_parent.Set(app);
                    SIP_TRACE(SIP_TRC_INFO, "SetType(m_objType %d)", static_cast<int>(d->m_parent.GetType()));
                }
                else
                    sub->m_parent.Set(app);
            }
            // One subscription is taken per message; whatever follows its item is not read.
            return 0;
        }
        // An unknown item is stepped over by its own length: one with 20 bytes of content moves
        // the cursor on by 24.
        cursor += 4 + h.miLen;
        consumed += 4 + h.miLen;
    }
    return 0;
}

// Gives the handler for a dialog's registration subscription, looked up by the dialog's key; null
// if there is no dialog or no object. The object is not tied to the dialog here: processSubscribe
// does that when the SUBSCRIBE itself arrives.
cSipEventHandler* sipResolveRegSubscribe(cSipDialogBase* dialog, bool traced, uint32_t traceId)
{
    if (dialog == nullptr)
        return nullptr;
    cSipE911MgrAppl* app = getNewE911MgrApp(dialog->getKey(), nullptr);
    if (app == nullptr)
        return nullptr;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: Returning a cSipE911MgrApp object (%p)",
                   static_cast<void*>(app));
    return app;
}
