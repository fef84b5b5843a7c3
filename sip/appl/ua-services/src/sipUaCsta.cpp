// The user-agent CSTA application: ctigate's requests and events as
// out-of-dialog NOTIFYs to phones, phones' NOTIFYs as requests to ctigate,
// and the exchange table that joins a phone's NOTIFY to ctigate's answer.
#include "sipUaCsta.h"

#include "headerFields.h"
#include "OpLog.h"
#include "VytCom.h"
#include "XdmClient.h"
#include "XlaContactList.h"
#include "aliasList.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnEpXla.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipContact.h"
#include "sipContactList.h"
#include "sipContextInfo.h"
#include "sipDialogMsg.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipHashTable.h"
#include "sipLinkedList.h"
#include "sipMsg.h"
#include "sipMsgDialogData.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipPlatformRecord.h"
#include "sipRecordBody.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipWarningHeader.h"
#include "sipXlaInterface.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <strings.h>

namespace
{
// Carries CSTA XML between ctigate and phones in both directions. A phone's NOTIFY gets a server
// transaction and an object stored here under a short key; the key travels to ctigate as the
// invoke id, and ctigate's answer brings it back to find the object and the waiting transaction. A
// request from ctigate uses an object with an empty key that stays outside the table and is
// reached through its client transaction's parent link. Both kinds end in freeApplication, which
// deletes the object, so callers must not touch it afterwards.
cHashTable<cSipUaCsta> m_sipUaCsta_table;
// Serialises this process's work on the table. It is not recursive, and addUaCstaApp holds it
// while it calls the two clean-up functions, so those must not take it themselves. Where the
// table's own lock is needed too, this mutex is taken first.
std::mutex m_sipUaCsta_LL_mutex;
// Runs from 10000 to 59999, which fits 16 bits, so the four-digit key loses nothing and keys
// repeat only after 50000 exchanges.
uint16_t hashKeyCounter = 10000;
bool uacLockAttached = false;

constexpr const char* kUacSrc = "sipUaCsta";
// Contact attribute of the uaCSTA capability in the provisioning data.
constexpr int32_t kUacContactAttr = 256;

int64_t uacNow()
{
    return sipCmnControl.getClockTime();
}

// Four hexadecimal digits of the value, least significant first.
void uacHexKey(char* out, uint32_t value)
{
    // For example 10000 is 0x2710 and gives "0172". Bits above the lowest 16 are dropped, and the
    // target needs five bytes with the terminator.
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 4; ++i)
        out[i] = kDigits[(value >> (4 * i)) & 0xF];
    out[4] = '\0';
}

// The CSTA body of a received message: its text when the body is CSTA XML.
bool uacCstaBody(const sip_msg_struct_t* rec, std::string& xml)
{
    const std::string type = sipRecordContentType(rec);
    if (type != "application/csta+xml")
        return false;
    xml = sipRecordBody(rec);
    // An empty body counts as no CSTA body, even under the right content type.
    return !xml.empty();
}

void uacRemoveUnlocked(const char* key)
{
    if (key == nullptr || key[0] == '\0')
        return;
    // This takes the entry out of the table but leaves the object alive: freeApplication goes on
    // to use the object and deletes it itself.
    cSipUaCsta* removed = m_sipUaCsta_table.deleteUnlocked(key);
    if (removed != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "removeUaCstaAppbyKey: key=[%s] for pUaCstaApp=%p", key, static_cast<void*>(removed));
    else
        SIP_TRACE(SIP_TRC_ERROR, "Failed to delete entry in m_sipUaCsta_table for key[%s]", key);
}

// The stale report of one entry.
void uacReportStale(const cSipUaCsta* app, int64_t now)
{
    char text[512];
    std::snprintf(text, sizeof text, "UACSTA audit removed stale entry. key = %s, time in list = %lld, DN %s, call-ID %s ",
                  app->m_key, static_cast<long long>(now - app->m_createTime), app->m_requestInfo.m_dn,
                  app->m_callId);
    SIP_RESULT_TRACE(SIP_TRC_ERROR, "%s", text);
    OpLogReport(kUacSrc, __LINE__, 3, 2, 2294270, "%s", text);
}

// Deletes an entry already out of the table.
void uacDeleteDetached(cSipUaCsta* app)
{
    // The transaction may outlive the application, so its parent link is cleared first; otherwise
    // its next event would go to a deleted object.
    if (app->m_tx != nullptr)
        app->m_tx->m_parent.Set(static_cast<cSipEventHandler*>(nullptr));
    app->m_tx = nullptr;
    delete app;
}
// Visits at most `visits` entries bucket by bucket in chain order; an entry
// for which drop is true is taken out and deleted, and the walk goes on
// with the entry that followed it. The caller holds the table's locks.
template <typename tDrop>
void uacWalk(uint32_t visits, tDrop drop)
{
    uint32_t seen = 0;
    for (uint32_t b = 0; b < m_sipUaCsta_table.tableSize() && seen < visits; ++b)
    {
        cHashLL_entry<cSipUaCsta>* e = m_sipUaCsta_table.bucket(b).first;
        while (e != nullptr && seen < visits)
        {
            // The successor is read before the entry is dropped, because taking the entry out may
            // free it.
            cHashLL_entry<cSipUaCsta>* next = e->next;
            cSipUaCsta* app = e->datum;
            ++seen;
            // The object is deleted only once the table has let go of it. If the removal fails,
            // the table still points at the object, so it must stay alive.
            if (app != nullptr && drop(app) && m_sipUaCsta_table.deleteObjectUnlocked(app))
                uacDeleteDetached(app);
            e = next;
        }
    }
}
} // namespace

// ---- the object ------------------------------------------------------------------------

void cSipUaCsta::init()
{
    // Puts the object in the state of a transient one: no transaction and an empty key. It
    // overwrites m_tx without clearing that transaction's parent link, so it must not run on an
    // object that is still linked. The creation time set here is what the stale audit measures
    // from.
    m_requestInfo = cUaCstaRequestInfo();
    m_tx = nullptr;
    m_host[0] = '\0';
    m_port = 5060;
    m_transport = 0;
    m_callId[0] = '\0';
    m_conn = cConnHdl();
    m_createTime = uacNow();
    m_key[0] = '\0';
    m_msgType = UACSTA_REQUEST;
}

// Clears the back link as well, so that a plain delete, as sipHandleUaCstaMsg does, leaves no
// transaction pointing at the object.
cSipUaCsta::~cSipUaCsta()
{
    if (m_tx != nullptr)
        m_tx->m_parent.Set(static_cast<cSipEventHandler*>(nullptr));
    m_tx = nullptr;
}

void cSipUaCsta::setKey(const char* key)
{
    sipRecordCopyText(m_key, sizeof m_key, key);
}

// Lets a transaction take itself out of the application. Just the pointer is dropped, and only
// when it is the current transaction; processUaCstaResponse later sees the null and ends the
// exchange without sending.
void cSipUaCsta::removeChild(cSipEventHandler* child)
{
    if (child == nullptr || child->handlerType() != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "removeChild: Not a TX pointer");
        return;
    }
    if (child == static_cast<cSipEventHandler*>(m_tx))
        m_tx = nullptr;
}

// ---- the table --------------------------------------------------------------------------

int cSipUaCsta::sipUaCstaAppInit()
{
    std::lock_guard<std::mutex> guard(m_sipUaCsta_LL_mutex);
    // The lock is attached once per process, while the steps after this block run at every start.
    if (!uacLockAttached)
    {
        if (m_sipUaCsta_table.attachLock("m_sipUaCsta_table_mutex", SIP_UACSTA_TABLE_SEM_INDEX) < 0)
            SIP_TRACE(SIP_TRC_ERROR, "Failed to attach the lock of m_sipUaCsta_table");
        uacLockAttached = true;
    }
    // A new start forgets every exchange.
    if (m_sipUaCsta_table.isInitialized())
    {
        // The objects are deleted one by one before the table is reset, since that is what
        // detaches their transactions.
        uacWalk(m_sipUaCsta_table.size(), [](cSipUaCsta*) { return true; });
        m_sipUaCsta_table.resetUnlocked();
    }
    hashKeyCounter = 10000;
    // Returns 1 for success and 0 for failure, the reverse of addUaCstaApp.
    return m_sipUaCsta_table.init(TABLE_SIZE, true) == 0 ? 1 : 0;
}

int32_t cSipUaCsta::entryCount()
{
    return static_cast<int32_t>(m_sipUaCsta_table.size());
}

uint32_t cSipUaCsta::tableSize()
{
    return m_sipUaCsta_table.tableSize();
}

// Returns null both for an empty key and for a key not in the table. A found entry stays in the
// table; taking it out is the business of freeApplication or the audit.
cSipUaCsta* cSipUaCsta::findUaCstaAppByKey(const char* key)
{
    if (key == nullptr || key[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "key passed is set to NULL ");
        return nullptr;
    }
    cSipUaCsta* app = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_sipUaCsta_LL_mutex);
        app = m_sipUaCsta_table.pSipHashFind(key);
    }
    if (app != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "Found UA CSTA application entry [key=%s] = 0x%p", key, static_cast<void*>(app));
    else
        SIP_TRACE(SIP_TRC_INFO, "Failed to find [%s] in UA CSTA application hash table ", key);
    return app;
}

void cSipUaCsta::removeUaCstaAppbyKey(const char* key, bool locked)
{
    if (key == nullptr || key[0] == '\0')
        return;
    // With locked set, the caller already holds both locks. Taking the mutex a second time in the
    // same thread would deadlock.
    if (locked)
    {
        uacRemoveUnlocked(key);
        return;
    }
    std::lock_guard<std::mutex> guard(m_sipUaCsta_LL_mutex);
    // A table lock that cannot be had leaves the entry in place.
    if (m_sipUaCsta_table.lockTable() != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to delete entry in m_sipUaCsta_table for key[%s]", key);
        return;
    }
    uacRemoveUnlocked(key);
    m_sipUaCsta_table.unlockTable();
}

// Returns 1 only when the entry was stale and is now gone, which tells addUaCstaApp that the same
// key is free again. A missing entry, a live one and a failed lock all give 0.
int cSipUaCsta::cleanUpUaCstaHashTableEntry(const char* key)
{
    cSipUaCsta* app = m_sipUaCsta_table.pSipHashFind(key);
    if (app == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Hash Table entry for key %s not found", key);
        return 0;
    }
    const int64_t now = uacNow();
    // The comparison is inclusive: an entry whose age is exactly STALE_MS is kept, and it becomes
    // stale one clock unit later.
    if (app->m_createTime + STALE_MS >= now)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "cSipUaCsta Hash Table for key %s is not stale. Created at t = %lld, curr time = %lld", key, static_cast<long long>(app->m_createTime),
                  static_cast<long long>(now));
        return 0;
    }
    // The report reads the key, DN and call-ID from the object, so it has to come before the
    // deletion.
    uacReportStale(app, now);
    if (m_sipUaCsta_table.lockTable() != 0)
        return 0;
    const bool removed = m_sipUaCsta_table.deleteObjectUnlocked(app);
    m_sipUaCsta_table.unlockTable();
    if (!removed)
        return 0;
    uacDeleteDetached(app);
    return 1;
}

int cSipUaCsta::cleanUpUaCstaHashTable()
{
    // The time is read once, so all entries are judged against the same moment however long the
    // walk takes.
    const int64_t now = uacNow();
    const uint32_t before = m_sipUaCsta_table.size();
    SIP_TRACE(SIP_TRC_INFO, "cSipUaCsta Hash Table has %d entries at t = %lld",
              static_cast<int>(before), static_cast<long long>(now));
    if (m_sipUaCsta_table.lockTable() != 0)
        return 0;
    int removed = 0;
    uint32_t visits = 0;
    // The walk is bounded by the size read before the lock was taken. The callback only judges and
    // reports; uacWalk removes and deletes the entry after a true result, so the report can still
    // read it.
    uacWalk(before, [&](cSipUaCsta* app) {
        // A short pause every 200 visits keeps the lock from being held in
        // one stretch over a full table.
        if (visits % 200 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++visits;
        if (app->m_createTime + STALE_MS >= now)
            return false;
        uacReportStale(app, now);
        ++removed;
        return true;
    });
    m_sipUaCsta_table.unlockTable();
    char text[200];
    std::snprintf(text, sizeof text, "UACSTA audit removed %d stale entries, leaving %d entries in the table at %lld",
                  removed, static_cast<int>(m_sipUaCsta_table.size()), static_cast<long long>(now));
    SIP_RESULT_TRACE(SIP_TRC_INFO, "%s", text);
    OpLogReport(kUacSrc, __LINE__, 2, 2, 2294280, "%s", text);
    return removed;
}

// Stores the object under its key in up to two attempts. A result of 0 means the table now refers
// to the object. Any other result leaves it with the caller, who must delete it. The key may be
// replaced on the way, so callers must read m_key after this call and not keep an earlier copy.
int cSipUaCsta::addUaCstaApp(cSipUaCsta* app)
{
    SIP_TRACE(SIP_TRC_INFO, "addUaCstaApp: Add key=[%s] for pUaCstaApp=%p count=%d time:%lld", app->m_key, static_cast<void*>(app), static_cast<int>(m_sipUaCsta_table.size()),
              static_cast<long long>(uacNow()));
    std::lock_guard<std::mutex> guard(m_sipUaCsta_LL_mutex);
    // A full table is swept for stale entries before the insert. When the sweep frees nothing, the
    // new exchange is refused rather than a live one pushed out.
    if (m_sipUaCsta_table.size() >= static_cast<uint32_t>(TABLE_SIZE))
    {
        if (cleanUpUaCstaHashTable() == 0)
        {
            SIP_RESULT_TRACE(SIP_TRC_ERROR, "Hash table clean up removed NO entries.");
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "Hash table clean up was successful.");
    }
    int rc = m_sipUaCsta_table.ulSipHashInsert(app);
    if (rc == SIP_HASH_STORED)
        return 0;
    if (rc != SIP_HASH_DUPLICATE)
    {
        SIP_RESULT_TRACE(SIP_TRC_DETAIL, "Error has occurred during UaCstaApp insertion. (rc = %d)", rc);
        return 1;
    }
    SIP_TRACE(SIP_TRC_ERROR, "Duplicate Entry found for key [%s]", app->m_key);
    // The key is taken. If its holder is stale, the holder is removed and the new object keeps the
    // key it came with.
    if (cleanUpUaCstaHashTableEntry(app->m_key) == 1)
    {
        rc = m_sipUaCsta_table.ulSipHashInsert(app);
        if (rc == SIP_HASH_STORED)
            return 0;
        SIP_RESULT_TRACE(SIP_TRC_ERROR, "2nd attempt to insert cSipUaCsta into hash list failed (rc = %d).", rc);
        return 1;
    }
    // The holder is still live, so the newcomer changes its key instead. This can be done because
    // the object is not in the table yet; changing the key of a stored entry would leave it filed
    // under the old one. There is one such retry, and a second clash is a failure.
    app->getNewUaCstaKey();
    rc = m_sipUaCsta_table.ulSipHashInsert(app);
    if (rc != SIP_HASH_STORED)
    {
        SIP_RESULT_TRACE(SIP_TRC_ERROR, "retry to insert cSipUaCsta into hash list failed (rv = %d).", rc);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "retry to insert the cSipUaCsta into hash list worked!");
    return 0;
}

void cSipUaCsta::getNewUaCstaKeyBasedOnCounter()
{
    // Wraps before use: after 59999 the counter holds 60000, and the next call starts again at
    // 10000. The key for 59999, which is 0xEA5F, reads "F5AE".
    if (hashKeyCounter > 59999)
        hashKeyCounter = 10000;
    uacHexKey(m_key, hashKeyCounter);
    SIP_TRACE(SIP_TRC_INFO, "INFO: new UaCsta key = %s hashCounter=%x", m_key,
              hashKeyCounter);
    ++hashKeyCounter;
}

void cSipUaCsta::getNewUaCstaKey()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // Only the lowest 16 bits of the clock survive, so there are 65536 possible keys and they
    // overlap those of the counter. A clash is therefore possible, and addUaCstaApp checks the
    // insert again after calling this.
    uacHexKey(m_key, static_cast<uint32_t>(ticks));
    SIP_TRACE(SIP_TRC_INFO, "INFO: new UaCsta key = %s", m_key);
}

void cSipUaCsta::resetKeyCounter()
{
    hashKeyCounter = 10000;
}

// Ends the object. It first leaves the table, so that no later search finds it, then the
// transaction loses its parent link, then the object deletes itself. It must have been created
// with new. A transient object passes its empty key and skips the table step. The key may point
// into the object, since it is not read after the delete.
void cSipUaCsta::freeApplication(const char* key)
{
    if (key != nullptr && key[0] != '\0')
        removeUaCstaAppbyKey(key, false);
    if (m_tx != nullptr)
        m_tx->m_parent.Set(static_cast<cSipEventHandler*>(nullptr));
    m_tx = nullptr;
    delete this;
}

// ---- ctigate's messages ----------------------------------------------------------------

const char* cSipUaCsta::errorText(int32_t code)
{
    // The text goes into the Warning header of a 500 answer to the phone. The same codes go the
    // other way: processNotifyResponse sets 2, 3 and 4 for ctigate, and processUaCstaResetFlag
    // sets 5.
    switch (code)
    {
    case 1: return "Csta detected error in transport.";
    case 2: return "CSTA UA timeout detected.";
    case 3: return "CSTA UA request cancelled.";
    case 4: return "CSTA UA detected Generic error.";
    case 5: return "CSTA UA flag disabled.";
    default: return "CSTA UA error.";
    }
}

int cSipUaCsta::sendToCtigate(const cUaCstaMsg& msg)
{
    // The platform message points into this string, so the string has to live until the send call
    // has returned.
    std::string body = msg.encode();
    VytComMsg_t out{static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(body.size()), body.data()};
    return VytComSendMessage(SIP_CTIGATE_ALIAS, &out, 2) == VytSuccess ? 0 : 1;
}

void cSipUaCsta::sipHandleUaCstaMsg(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cUaCstaMsg is NULL");
        return;
    }
    cUaCstaMsg msg;
    if (!msg.decode(reinterpret_cast<const unsigned char*>(rec->pMsg), rec->m_msgLength))
    {
        SIP_TRACE(SIP_TRC_ERROR, "cUaCstaMsg of %d bytes dropped",
                  rec->m_msgLength);
        return;
    }
    cSipUaCsta* app = nullptr;
    // Answers belong to an exchange that a phone opened, and their invoke id is the table key that
    // processNotify sent out. Everything else starts work of its own and gets a new object with an
    // empty key.
    if (msg.m_type == UACSTA_RESPONSE || msg.m_type == UACSTA_ERROR)
        app = findUaCstaAppByKey(msg.m_info.m_invokeId);
    else
        app = new cSipUaCsta();
    SIP_TRACE(SIP_TRC_INFO, "sipHandleUaCstaMsg: UA CSTA application entry = %p", static_cast<void*>(app));
    if (app == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could not find or allocate a new usCsta Application instance");
        return;
    }
    // This must be read before the call below, because processing an answer deletes the object.
    const bool keyed = app->m_key[0] != '\0';
    const bool waits = app->processUaCstaMsg(msg);
    // A transient object that does not wait for a phone's answer ends here;
    // a keyed one has freed itself when its exchange ended.
    if (!keyed && !waits)
        delete app;
}

bool cSipUaCsta::processUaCstaMsg(cUaCstaMsg& msg)
{
    // The result tells sipHandleUaCstaMsg whether to leave the object alone. True means that it
    // waits for a phone's answer, sits in the table or has already been deleted; false means that
    // a transient object is finished.
    if (!sipCmnControl.m_uaCstaEnable)
    {
        // The feature is off: every message clears the device's attribute.
        // An answer to a phone's waiting NOTIFY is not passed on.
        if (m_key[0] != '\0')
        {
            processUaCstaResetFlag(msg);
            return true;
        }
        processUaCstaResetFlag(msg);
        return false;
    }
    switch (msg.m_type)
    {
    case UACSTA_REQUEST: return processUaCstaRequest(msg);
    case UACSTA_EVENT: processUaCstaEvent(msg); return false;
    case UACSTA_RESET_FLAG: processUaCstaResetFlag(msg); return false;
    case UACSTA_RESPONSE:
    // The object is gone when this call returns, so nothing here may use a member after it.
    case UACSTA_ERROR: processUaCstaResponse(msg); return true;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Received CSTA Unknown message");
        return false;
    }
}

namespace
{
// Takes the contact's address and connection into the object.
void uacTakeContact(cSipUaCsta& app, const cSipContact& c)
{
    // The values are copied because the contact list they come from is freed before the exchange
    // ends.
    sipRecordCopyText(app.m_host, sizeof app.m_host, c.m_host);
    app.m_port = c.m_port;
    app.m_transport = xlaTransport2ttudTransport(c.m_contactAttr);
    app.m_conn.m_connId = c.m_connId;
    app.m_conn.m_connPath = c.m_connPath;
    app.m_conn.m_server2server = c.m_server2server;
}

void uacFreeList(cLinkedList<cSipContactList>& list)
{
    // Both callers run this on their failure path too, because a failed lookup may have left
    // entries in the list.
    while (cSipContactList* e = list.removeFront())
        delete e;
}
} // namespace

bool cSipUaCsta::processUaCstaRequest(cUaCstaMsg& msg)
{
    m_requestInfo = msg.m_info;
    m_msgType = UACSTA_REQUEST;
    SIP_TRACE(SIP_TRC_INFO, "UaCsta Request with primeDN=%s, selectedDN=%s  received", m_requestInfo.m_primeDn, m_requestInfo.m_dn);
    char line[33];
    // The prime DN names the line whose contacts are wanted; without one the selected DN stands
    // in. For example, prime 100 with selected 205 looks up the contacts of 100.
    sipRecordCopyText(line, sizeof line, m_requestInfo.m_primeDn[0] != '\0' ? m_requestInfo.m_primeDn : m_requestInfo.m_dn);
    cLinkedList<cSipContactList> list("uaCstaContacts");
    if (getLineContactList(line, &list, nullptr) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "getLineContactList failed for DN %s", line);
        uacFreeList(list);
        return false;
    }
    const int count = list.count();
    bool sent = false;
    // A request expects one answer, so it goes to one phone. A single contact is clear; with
    // several, only a keyset number may proceed, and then the first contact is used. No contact at
    // all also ends without sending: a number that is not a keyset takes the outer error branch, a
    // keyset the inner one.
    if (count == 1 || isKeysetNumber(m_requestInfo.m_dn))
    {
        cSipContactList* first = list.front();
        if (first == nullptr)
            SIP_TRACE(SIP_TRC_ERROR, "pEP is NULL");
        else
        {
            uacTakeContact(*this, first->m_contact);
            SIP_TRACE(SIP_TRC_INFO, "processUaCstaRequest: Host=%s, Port=%d, Type=%d, ConnectionHandler=0x%x-%d", m_host, m_port, m_transport, static_cast<unsigned>(m_conn.m_connId),
                      m_conn.m_connPath);
            // True makes the caller keep this object until the phone's answer or a timeout; after
            // false the caller deletes it.
            sent = sipBuildAndSendUaCstaNotify(msg);
        }
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "Multiple Contacts %d and not a keyset", count);
    uacFreeList(list);
    return sent;
}

void cSipUaCsta::processUaCstaEvent(cUaCstaMsg& msg)
{
    m_requestInfo = msg.m_info;
    m_msgType = UACSTA_EVENT;
    cLinkedList<cSipContactList> list("uaCstaContacts");
    if (getLineContactList(msg.m_info.m_dn, &list, nullptr) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "processVytEvent: getLineContactList failed for DN %s", msg.m_info.m_dn);
        uacFreeList(list);
        return;
    }
    const int count = list.count();
    SIP_TRACE(SIP_TRC_INFO, "processVytEvent: There are %d Contacts", count);
    bool lookupFailed = true;
    // The first contact's address decides whether the prime device can be determined. If that
    // lookup succeeds, the event goes just to contacts marked prime; if it fails, all contacts get
    // it.
    if (cSipContactList* first = list.front())
    {
        std::string host = first->m_contact.m_host;
        std::string primeAoR;
        int profile = 0;
        int epId = 0;
        lookupFailed = getPrimeAoRforDevice(host, first->m_contact.m_port, primeAoR, profile, epId, nullptr) != 0;
    }
    int visited = 0;
    for (cSipContactList* e = list.front(); e != nullptr && visited < count; e = e->m_next, ++visited)
    {
        if (!lookupFailed && !e->m_prime)
            continue;
        // The same object is pointed at one contact after another. That works because an event's
        // NOTIFY leaves no link between its transaction and this object.
        uacTakeContact(*this, e->m_contact);
        SIP_TRACE(SIP_TRC_INFO, "processVytEvent: Host=%s, Port=%d, Type=%d, ConnHdl=%d", m_host, m_port, m_transport, m_conn.m_connId);
        sipBuildAndSendUaCstaNotify(msg);
    }
    uacFreeList(list);
}

// Builds and sends one out-of-dialog NOTIFY to the host, port and connection held in the object.
// The caller must have set those, m_requestInfo and m_msgType beforehand. It returns false only
// when no transaction could be had, and then nothing was sent.
bool cSipUaCsta::sipBuildAndSendUaCstaNotify(cUaCstaMsg& msg)
{
    char callId[129] = {};
    getNewCallId(callId, sizeof callId);
    std::string tag;
    getNewTag(tag);
    const XLA::ContactAddrType addrType = getContactTypeForHost(m_host, true);
    // The route starts as the contact's own address; routeThruProxy may replace it below. The
    // request URI and the To header keep naming the phone either way.
    sipRouteInfo route;
    route.host = m_host;
    route.port = static_cast<uint16_t>(m_port);
    route.transportType = m_transport;
    route.connHdl = m_conn;
    char user[33];
    sipRecordCopyText(user, sizeof user, m_requestInfo.m_primeDn[0] != '\0' ? m_requestInfo.m_primeDn : m_requestInfo.m_dn);

    cSipContact contact;
    std::list<std::string> routes;
    bool proxy = false;
    std::string target;
    bool registered = false;
    // A registered contact supplies its own URI as the request target and may be routed through a
    // proxy. Without one the request goes directly to the address in the object, and the target is
    // put together below.
    if (getContactFromList(user, m_host, m_port, true, contact, false, 0, 0) == 0)
    {
        registered = true;
        cSipContactList entry;
        entry.m_contact = contact;
        bool allowed = true;
        proxy = routeThruProxy(&entry, false, route, proxy, false, 0, routes, allowed, nullptr);
        target = contact.m_contactUri;
    }
    const std::string portPart = m_port != 0 ? ":" + std::to_string(m_port) : "";
    // Without a URI of its own the contact is addressed as the user at its
    // host and port, naming a connection-oriented transport.
    if (target.empty())
    {
        const char* transportParam = m_transport == WIB_TT_TLS   ? ";transport=tls"
                                     : m_transport == WIB_TT_TCP ? ";transport=tcp"
                                                                 : "";
        // User 4711 on port 5070 over TCP gives sip:4711@host:5070;transport=tcp. A port of 0
        // leaves out the colon and number, and any transport but TLS and TCP leaves out the
        // parameter.
        target = "sip:" + std::string(user) + "@" + sipUriHost(m_host) + portPart + transportParam;
    }

    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(callId, nullptr, "NOTIFY", getSipGroupId());
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Transaction resource issue.  NOTIFY not sent.");
        return false;
    }
    tx->m_txType = SIP_TX_NONINV_CLIENT;
    auto* out = new cSipMsg();
    out->m_host = route.host;
    out->m_port = route.port;
    // A route transport of 3 is not used as it stands; the contact's own transport takes its
    // place.
    out->m_transportType = route.transportType == 3 ? m_transport : route.transportType;
    out->m_connHdl = route.connHdl;
    out->m_xlaAddrType = addrType;
    // An appliance writes the Via for the address type of the target host.
    if (sipCmnControl.getAsSipAppliance() && (addrType == XLA::CONTACT_ADDR_IPV4 || addrType == XLA::CONTACT_ADDR_IPV6))
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s_%d] FRN9647: Setting VIA addr type from [%d] to [%d]", kUacSrc, __LINE__,
                  out->m_viaAddrTypeIPver, static_cast<int>(addrType));
        out->m_viaAddrTypeIPver = addrType;
    }
    // Taken from the message after routing, so that the transaction and its message agree on
    // connection, transport and target.
    tx->m_connHdl = out->m_connHdl;
    tx->m_transportType = out->m_transportType;
    tx->m_extraReport = sipGetVipStatusFromXla(user);
    std::snprintf(tx->m_targetHost, sizeof tx->m_targetHost, "%s", out->m_host.c_str());
    tx->m_targetPort = out->m_port;

    // The From names the user in this node's own Via domain for the
    // connection's server-to-server flag and the target's address type.
    const std::string from = "sip:" + std::string(user) + "@" +
                             sipUriHost(localViaDomain(m_conn.m_server2server, addrType == XLA::CONTACT_ADDR_IPV6
                                                                                    ? addrType
                                                                                    : XLA::CONTACT_ADDR_IPV4));
    // The To names the user at the contact with a plain sip URI, over TLS
    // too: the transport alone makes no sips URI (RFC 5630).
    const std::string to = "sip:" + std::string(user) + "@" + sipUriHost(m_host) + portPart;
    // The Contact names this node for the DN, on the application's
    // connection and transport.
    std::string ownUri;
    sipBuildLocalTargetUri(ownUri, false, msg.m_info.m_dn[0] != '\0' ? msg.m_info.m_dn : nullptr, m_conn,
                           out->contactAddrType(), static_cast<transportType_t>(m_transport));
    const std::string contactHdr = "<" + ownUri + ">";
    cSipMsgDialogData dd;
    dd.transportType = out->m_transportType;
    dd.connHdl = out->m_connHdl;
    dd.callId = callId;
    SIP_TRACE(SIP_TRC_INFO, "Call ID = %s", callId);
    dd.localTag = tag.c_str();
    dd.localUri = from.c_str();
    dd.localContact = contactHdr.c_str();
    dd.remoteUri = to.c_str();
    dd.remoteTarget = target.c_str();
    // Outside appliance mode the Via names this node by the address type of
    // the phone's registered contact.
    if (registered && !sipCmnControl.getAsSipAppliance())
        out->m_xlaAddrType = XLA::XlaContact::getContactAddrType(contact.m_contactAttr);
    SIP_TRACE(SIP_TRC_INFO, "Request Line = NOTIFY %s SIP/2.0", target.c_str());
    out->buildRequestMandatoryPart(&dd, "NOTIFY", tx->m_branch, 1, sRSeq{}, 0, nullptr, false);
    // A route of two or more proxies goes in loose Route headers, outermost
    // proxy first, where central-SBC routing is configured.
    if (routes.size() >= 2)
        sipAddLooseRoute2ClientSideRequest(out, routes, false);
    // The message type chooses the Event header and, further down, whether the answer will be
    // awaited.
    const bool event = m_msgType == UACSTA_EVENT;
    out->addHeader("Event", event ? "b2buaCSTA" : "uaCSTA");
    out->sipAddMaxForward(70);
    out->sipAddContentType("application/csta+xml");
    SIP_TRACE(SIP_TRC_INFO, "Len = %d", static_cast<int>(msg.m_xml.size()));
    SIP_TRACE(SIP_TRC_INFO,
              "sipBuildAndSendUaCstaNotify: Host=%s, Port=%d, Type=%d, ConnectionHandler=0x%x-%d, Proxy=%s", out->m_host.c_str(), out->m_port, out->m_transportType,
              static_cast<unsigned>(out->m_connHdl.m_connId), out->m_connHdl.m_connPath, proxy ? "TRUE" : "FALSE");
    out->sipAddContentLength(static_cast<int>(msg.m_xml.size()), true);
    out->addBody(msg.m_xml);
    out->m_msgId = SIP_MSG_TYPE_NOTIFY;
    // The answer to an event reaches no application.
    if (!event)
    {
        // Both links are in place before the send, so that an answer or a timeout finds this
        // object. An event sets neither, which lets the caller delete its object as soon as the
        // sending is done.
        tx->m_parent.Set(this);
        m_tx = tx;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Body = %s", msg.m_xml.c_str());
    generateAndProcessEvent(tx, cSipEvent::eSendRequest, out, nullptr);
    return true;
}

void cSipUaCsta::processUaCstaResponse(cUaCstaMsg& msg)
{
    // The phone's transaction has already gone, so there is nothing left to answer and the
    // exchange just ends.
    if (m_tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "tx pointer is null. UaCsta application cannot send response");
        freeApplication(m_key);
        return;
    }
    // Error code 0 becomes 200. Any other code becomes 500 with a Warning that carries the
    // matching text: code 2, for instance, gives "CSTA UA timeout detected."
    const bool ok = msg.m_errorCode == 0;
    const int status = ok ? 200 : 500;
    std::string headers;
    if (!ok)
        constructWarningHeader(headers, 399, errorText(msg.m_errorCode), XLA::CONTACT_ADDR_IPV4, true);
    headers += "Call-ID: " + std::string(m_callId) + "\r\n";
    std::string body;
    // XML is passed on with a 500 as well as with a 200; without XML the answer has neither body
    // nor content type.
    if (!msg.m_xml.empty())
    {
        SIP_TRACE(SIP_TRC_INFO, "Content Len set to %d",
                  static_cast<int>(msg.m_xml.size()));
        headers += "Content-Type: application/csta+xml\r\n";
        body = msg.m_xml;
    }
    auto* answer = new cSipMsg();
    // A local copy of the pointer is needed, because freeApplication deletes the object while the
    // transaction still has to send.
    cSipTransactionBase* tx = m_tx;
    // Until the send event is raised the answer belongs to this method, so a failure here deletes
    // it together with the application.
    if (tx->sendResponse(status, answer, headers.c_str(), body.empty() ? nullptr : body.c_str(), 0) != 0)
    {
        delete answer;
        freeApplication(m_key);
        return;
    }
    answer->m_transportType = tx->m_transportType;
    answer->m_connHdl = tx->m_connHdl;
    SIP_TRACE(SIP_TRC_DETAIL, "Body = %s", body.c_str());
    // The application leaves before the transaction sends: the answer is
    // its last act.
    char key[KEY_SIZE];
    // The copied key does not depend on the object that freeApplication is about to delete.
    sipRecordCopyText(key, sizeof key, m_key);
    freeApplication(key);
    generateAndProcessEvent(tx, ok ? cSipEvent::eSend2XX : cSipEvent::eSend5XX, answer, nullptr);
}

void cSipUaCsta::processUaCstaResetFlag(cUaCstaMsg& msg)
{
    XLA::XlaContactListReqMsg req;
    std::snprintf(req.m_requester, sizeof req.m_requester, "%s", "uagate11");
    // The contacts are looked up by the endpoint key in the message, not by a DN.
    req.m_epId = msg.m_epKey;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(req, reply) != 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "xlaGetContactList != XLA::XLAMSG_HANDLING_COMPLETED");
        return;
    }
    if (reply.m_returnCode != XLA::XLA_RC_FOUND)
    {
        SIP_TRACE(SIP_TRC_ERROR, "xlaGetContactList returnCode != XLA::XLA_ZNRC_SUCCESS");
        return;
    }
    if (reply.m_numContacts <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "contactNumber from xlaGetContactList <= 0");
        return;
    }
    // The count was checked to be above zero, so the index is valid. The attribute is cleared on
    // the last contact of the list only.
    const XLA::XlaContact& last = reply.m_contacts[reply.m_numContacts - 1];
    XdmEndpointContact_t contact;
    // Starting from unassigned fields, the record names just the binding and the one attribute to
    // change.
    contact.setUnassigned();
    contact.m_id = last.m_bindingId;
    contact.setAttribute(kUacContactAttr, false);
    // The guard lasts until the method returns, so the client stays locked during the message to
    // ctigate as well.
    std::lock_guard<std::mutex> clientLock(XdmClient::lock());
    XdmClient& client = XdmClient::processClient();
    XdmAck_t ack{};
    const int rc = client.modifyEndpointContact(contact, ack);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: [%s:%d] Failed to update uaCsta falg via XDM, rc=%d", kUacSrc, __LINE__, rc);
    else
        SIP_TRACE(SIP_TRC_INFO, "uaCsta flag reset successful via XDM for dn %s",
                  msg.m_info.m_dn);
    // With the feature on, this was an ordinary reset and needs no reply. With it off, the message
    // may have been a request, an event or an answer, and ctigate is told code 5 with the original
    // request data, whether or not the update succeeded.
    if (sipCmnControl.m_uaCstaEnable)
        return;
    cUaCstaMsg err;
    err.m_type = UACSTA_ERROR;
    err.m_errorCode = 5;
    err.m_info = msg.m_info;
    SIP_TRACE(SIP_TRC_DETAIL,
              "sending uaCsta error response UACSTA_SIP_ERR_UACSTA_FLAG_DISABLED to ctigate");
    sendToCtigate(err);
}

// ---- phones' NOTIFYs and answers ----------------------------------------------------------

void cSipUaCsta::sipHandleUaCSTANotify(sip_msg_struct_t* rec)
{
    // Opens an exchange for a phone's NOTIFY: server transaction, application, table entry, links
    // between the two, and then the event that brings the message to process_event. The
    // application is linked only after it is in the table, so a failed insert can delete it
    // without touching the transaction.
    cSip* sip = rec->pSipObject;
    const std::string branch = sipdlg::topViaBranch(*sip);
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(sip->getCallId().c_str(), branch.c_str(),
                                                                     "NOTIFY", getSipGroupId());
    // Without a transaction the NOTIFY is dropped and no response is sent from here.
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Transaction resource issue.  Consume NOTIFY message.");
        return;
    }
    tx->m_txType = SIP_TX_NONINV_SERVER;
    tx->m_connHdl = rec->m_connHdl;
    const sipdlg::sTopVia via = sipdlg::topVia(*sip);
    // The transport named in the topmost Via wins; the one noted in the record is used when no Via
    // is present.
    tx->m_transportType = via.present ? enumTransportType(via.transport.c_str()) : rec->m_transport;
    auto* app = new cSipUaCsta();
    SIP_TRACE(SIP_TRC_INFO, "sipHandleUaCSTANotify: New uaCSTA application sipUaCsta=[%p]", static_cast<void*>(app));
    // The key must be set before the insert, because the table files the object under it.
    app->getNewUaCstaKeyBasedOnCounter();
    if (addUaCstaApp(app) != 0)
    {
        SIP_RESULT_TRACE(SIP_TRC_ERROR, "Hash table insert failure.");
        delete app;
        char text[sizeof "UACSTA table insert failed to add new request with key %s. Request will be rejected." +
                  SIP_TX_KEY_MAX + 1];
        // The text is built before tx->free because it reads the transaction's key. The array is
        // sized for the format string plus the longest key.
        std::snprintf(text, sizeof text,
                      "UACSTA table insert failed to add new request with key %s. Request will be rejected.",
                      tx->m_key.c_str());
        SIP_RESULT_TRACE(SIP_TRC_ERROR, "%s", text);
        OpLogReport(kUacSrc, __LINE__, 20, 2, 2294290, "%s", text);
        char warning[100];
        std::snprintf(warning, sizeof warning, "Failed to  Allocate a New %s Resource.", "CSipUaCsta");
        // The transaction is given up first; the 503 is then sent from the received record without
        // it.
        tx->free(false);
        sipSendBadRequestResp("SIP/2.0 503 Service Unavailable", rec, sip, warning);
        return;
    }
    tx->m_parent.Set(app);
    app->m_tx = tx;
    SIP_TRACE(SIP_TRC_INFO, "sipHandleUaCSTANotify: Linked new transaction=[%p] to new uaCSTA application=[%p]", static_cast<void*>(tx), static_cast<void*>(app));
    sSipEventData data;
    data.m_msg = rec;
    data.m_handler = nullptr;
    data.m_transaction = tx;
    // Raised on the transaction; the parent link set above leads on to process_event and from
    // there to processNotify, which may delete the application. It is therefore not used again
    // here.
    generateAndProcessEvent(tx, getEventId(sip), &data, tx);
}

int cSipUaCsta::process_event(cSipEvent& event)
{
    const int32_t id = event.m_eventId;
    SIP_TRACE(SIP_TRC_DETAIL, "Received event %d", id);
    // Two separate ranges of event ids count as network events: the generic request and response
    // ids, and the ids from eUpdateReceived to eByeReceived. The comparisons depend on the order
    // of the enumeration.
    const bool network = (id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
                         (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived);
    if (network)
    {
        SIP_TRACE(SIP_TRC_INFO, "UaCsta application received Network event");
        // Within the network ranges an id from eUpdateReceived upwards is also a request, so it is
        // tested here before the response check. The message itself is examined too, because only
        // a NOTIFY is handled.
        if (id == cSipEvent::eRequest || id >= cSipEvent::eUpdateReceived)
        {
            const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
            cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
            if (sip != nullptr && sipGetMsgID(sip, false) == SIP_MSG_NOTIFY)
            {
                SIP_TRACE(SIP_TRC_INFO, "Received NOTIFY request\n");
                // The object may have been deleted when this returns, so only the return statement
                // may follow. The same holds for the two calls to processNotifyResponse below.
                processNotify(event);
            }
            else
                SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unsupported request received\n");
            return 0;
        }
        if (id >= cSipEvent::e1XXResponse)
            processNotifyResponse(event);
        return 0;
    }
    // A timeout takes the same path as a final response, so ctigate hears of it and the object is
    // freed.
    if (id >= cSipEvent::eTimerExpired && id <= cSipEvent::eDialogTimeout)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received timeout event");
        processNotifyResponse(event);
    }
    return 0;
}

namespace
{
// Whether the sender of the NOTIFY may act for the user: its From user (the
// identity the digest check verified when authentication is on) is that
// user, or the endpoint the main thread found for the message is the
// user's endpoint.
bool sentForOwnNumber(const sip_msg_struct_t& rec, cSip* sip, const std::string& user)
{
    // A match of the From user settles it without a lookup; letter case is ignored.
    if (strcasecmp(sipFromUriUser(sip).c_str(), user.c_str()) == 0)
        return true;
    // An id of zero or less names no endpoint. Without this check it could match a reply whose id
    // is also zero.
    if (rec.epId <= 0)
        return false;
    aliasList aliases;
    aliases.setAlias(0, user.c_str());
    XLA::XlaEpInfoReplyMsg reply;
    // The user is resolved to an endpoint id and compared with the sender's. This lets a phone act
    // for another number of its own endpoint, while a failed lookup counts as no match.
    return getEpstateFromXLA(&aliases, reply, nullptr, false) == 0 && reply.m_epId == rec.epId;
}
} // namespace

void cSipUaCsta::refuseNotify(const char* warning)
{
    // Ends the exchange with a 403 and the given text as Warning, in the same order as
    // processUaCstaResponse: take the transaction, prepare the answer, free the application, then
    // send. It uses m_callId, so processNotify has to store that first.
    if (m_tx == nullptr)
    {
        freeApplication(m_key);
        return;
    }
    std::string headers;
    constructWarningHeader(headers, 399, warning, XLA::CONTACT_ADDR_IPV4, true);
    headers += "Call-ID: " + std::string(m_callId) + "\r\n";
    auto* answer = new cSipMsg();
    cSipTransactionBase* tx = m_tx;
    if (tx->sendResponse(403, answer, headers.c_str(), nullptr, 0) != 0)
    {
        delete answer;
        freeApplication(m_key);
        return;
    }
    answer->m_transportType = tx->m_transportType;
    answer->m_connHdl = tx->m_connHdl;
    char key[KEY_SIZE];
    sipRecordCopyText(key, sizeof key, m_key);
    freeApplication(key);
    generateAndProcessEvent(tx, cSipEvent::eSend4XX, answer, nullptr);
}

void cSipUaCsta::processNotify(cSipEvent& event)
{
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec->pSipObject;
    // Stored before any check, because both a refusal and the later answer from ctigate write it
    // into their headers.
    sipRecordCopyText(m_callId, sizeof m_callId, sip->getCallId().c_str());
    const std::string user = sipRequestUriUser(sip);
    // A user of 31 characters is still accepted; one of 32, or an empty one, ends the exchange
    // here.
    if (user.empty() || user.size() > 31)
    {
        SIP_TRACE(SIP_TRC_ERROR, "UaCstaApp Cannot handle user len");
        freeApplication(m_key);
        return;
    }
    // The CSTA request acts for the Request-URI user: only that user's own
    // phone may send it.
    if (!sentForOwnNumber(*rec, sip, user))
    {
        SIP_TRACE(SIP_TRC_ERROR, "UaCstaApp NOTIFY for %s from %s refused",
                  user.c_str(), sipFromUriUser(sip).c_str());
        refuseNotify("Not allowed to act for this user.");
        return;
    }
    m_requestInfo = cUaCstaRequestInfo();
    sipRecordCopyText(m_requestInfo.m_dn, sizeof m_requestInfo.m_dn, user.c_str());
    // The table key goes out as the invoke id, and ctigate's answer must return it unchanged for
    // sipHandleUaCstaMsg to find this object. It is read now because addUaCstaApp may have
    // replaced the first key.
    sipRecordCopyText(m_requestInfo.m_invokeId, sizeof m_requestInfo.m_invokeId, m_key);
    m_requestInfo.m_serviceCode = 0;
    m_requestInfo.m_connHandle = -1;
    SIP_TRACE(SIP_TRC_INFO, "user = %s", user.c_str());
    cUaCstaMsg out;
    out.m_type = UACSTA_REQUEST;
    out.m_errorCode = 0;
    out.m_epKey = 0;
    out.m_info = m_requestInfo;
    // A NOTIFY without CSTA XML is still forwarded, with empty XML.
    if (uacCstaBody(rec, out.m_xml))
        SIP_TRACE(SIP_TRC_INFO, "UaCstaApp received len=%d, xml=%s, type=%d",
                  static_cast<int>(out.m_xml.size()) + 1, out.m_xml.c_str(), 4);
    else
        SIP_TRACE(SIP_TRC_INFO, "xml data not available");
    SIP_TRACE(SIP_TRC_INFO, "sending uaCsta msg to ctigate : buffer_len=%d \nXML= %s", static_cast<int>(out.encode().size()), out.m_xml.c_str());
    // If the message cannot be sent, no answer will come, so the object is freed at once.
    // Otherwise it stays in the table until the answer, a timeout event or the stale audit ends
    // it.
    if (sendToCtigate(out) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "UaCstaApp Cannot send CSTA message key:%s",
                  m_key);
        freeApplication(m_key);
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "sending uaCsta msg to ctigate : invokeId=%s \nXML= %s", m_requestInfo.m_invokeId, out.m_xml.c_str());
}

void cSipUaCsta::processNotifyResponse(cSipEvent& event)
{
    cUaCstaMsg out;
    // The result starts as an error, and only a successful 2xx turns it into a response. The other
    // branches just choose the code.
    out.m_type = UACSTA_ERROR;
    const int32_t id = event.m_eventId;
    if (id >= cSipEvent::e1XXResponse && id <= cSipEvent::e6XXResponse)
    {
        const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
        const int code = sip != nullptr ? sip->getStatusCode() : 0;
        // A provisional response ends nothing: the object is kept, because the final response is
        // still due. A missing message gives code 0, passes this test and is reported as error 4.
        if (code >= 100 && code < 200)
        {
            SIP_TRACE(SIP_TRC_INFO, "Provisional response received, exit and do nothing");
            return;
        }
        // Every 2xx but 202 is the phone's answer.
        if (code >= 200 && code < 300 && code != 202)
        {
            SIP_TRACE(SIP_TRC_INFO, "Received sip 200 OK");
            out.m_type = UACSTA_RESPONSE;
            out.m_errorCode = 0;
            // The result is not checked: a 2xx without a CSTA body is still a response, with empty
            // XML.
            uacCstaBody(rec, out.m_xml);
        }
        else if (code == 487)
        {
            SIP_TRACE(SIP_TRC_INFO, "Received sip 487");
            out.m_errorCode = 3;
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "Error response received.");
            out.m_errorCode = 4;
        }
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "Received sip Timeout");
        out.m_errorCode = 2;
    }
    out.m_epKey = 0;
    // The request data saved at the start goes back unchanged, so ctigate can match the result to
    // its request by the invoke id.
    out.m_info = m_requestInfo;
    SIP_TRACE(SIP_TRC_INFO, "sending uaCsta msg to ctigate : invokeId=%s",
              m_requestInfo.m_invokeId);
    if (sendToCtigate(out) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "uaCsta answer to ctigate not sent, errorNo=%d", ___VytErrno);
    // The exchange ends even when ctigate could not be reached. For a request from ctigate the key
    // is empty, so there is no table entry to remove. This must stay the last statement, since it
    // deletes the object.
    freeApplication(m_key);
}
