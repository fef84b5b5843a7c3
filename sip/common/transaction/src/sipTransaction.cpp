// Transactions: creation, keys and ids, small accessors, staleness and
// release; the id map and the library's trace facility.
#include "OpLog.h"
#include "OpRtt.h"
#include "sipCmnControl.h"
#include "sipCmnThreads.h"
#include "sipCmnTxUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsg.h"
#include "sipMsgTxData.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

// Creates, files, looks up and destroys SIP transactions. getNewTransaction() checks the thread,
// prepares an object with init() and setKey(), and has file() enter it first in the hash table of
// pSipTimerTxData and then, by number, in TxIndexMap. free() undoes this on the owning thread and
// ends by deleting the object. The id map and its spare nodes are shared between threads under
// TxIndexMapMutex, while a transaction belongs to the thread recorded in m_threadId. The timer
// helpers are also what the client handlers start and stop their timers with.
#define SIPTX_SRC "sipTransaction"

// Maps an id to the key text and not to the object, so an id that outlives its transaction leads
// to a failed lookup instead of a dangling pointer.
tTxIndexMap TxIndexMap;
pthread_mutex_t TxIndexMapMutex = PTHREAD_MUTEX_INITIALIZER;
// The last index handed out; init() raises it atomically, so the first transaction gets 1.
int32_t cSipTransactionBase::m_cur_index = 0;
int cSipTxTrace::rttTraceId = -1;

// These three tables are indexed by m_retransCount, and the entry goes to startTimer() as a timer
// type, not as milliseconds. At count 3, for example, timer A is started with type 3 and timer E
// with type 7. An entry left out would become 0, the type used for the first interval.
const int cSipTransactionBase::sm_tmr_a_vals[SIP_TX_MAX_RETRANS] = {0, 1, 2, 3, 4, 5, 5, 5, 5, 5};
const int cSipTransactionBase::sm_tmr_e_vals[SIP_TX_MAX_RETRANS] = {0, 1, 2, 7, 7, 7, 7, 7, 7, 7};
const int cSipTransactionBase::sm_tmr_g_vals[SIP_TX_MAX_RETRANS] = {0, 1, 2, 7, 7, 7, 7, 7, 7, 7};

namespace
{
// One hook for the whole process, read and written without a lock; while it is null,
// releaseResourcesAfterChallenge() does nothing.
tReleaseResourcesAfterChallenge s_releaseAfterChallenge = nullptr;

// The nodes of the id map that freed transactions left, with the room of
// their key texts, taken again by the next transactions (under
// TxIndexMapMutex): a steady load files its transactions without a heap
// allocation. Kept up to this many.
constexpr std::size_t kSpareTxNodes = 4096;
std::vector<tTxIndexMap::node_type> g_spareTxNodes;

// Files the key of a transaction under its id unless the id is filed
// already. Caller holds TxIndexMapMutex. The map is sized at the first
// transaction for the live transactions of a busy node (kTxIndexReserved):
// a growth copies every bucket under the mutex every process thread takes
// for each transaction, stopping them all for tens of milliseconds at
// 100,000 transactions and more (at 20,000 registrations/s, transactions
// kept 32 s after their answer: 640,000 live).
void fileTxKey(int id, const char* key)
{
    if (TxIndexMap.bucket_count() < kTxIndexReserved)
        TxIndexMap.reserve(kTxIndexReserved);
    if (g_spareTxNodes.empty())
    {
        // emplace() leaves an entry that exists already untouched, so this path and the one with a
        // spare node both keep the first key filed under an id.
        TxIndexMap.emplace(id, std::string(key));
        return;
    }
    tTxIndexMap::node_type node = std::move(g_spareTxNodes.back());
    g_spareTxNodes.pop_back();
    // The key of a node may be changed only while the node is outside the map. The text is
    // assigned into the string the node already holds, which is how its room gets used again.
    node.key() = id;
    node.mapped().assign(key);
    auto filed = TxIndexMap.insert(std::move(node));
    // A refused insert hands the node back in its result; without this step it would be destroyed
    // with the result and the reserve would lose it.
    if (!filed.inserted)
        g_spareTxNodes.push_back(std::move(filed.node));
}

// Takes the entry out of the id map, keeping its node for the next
// transaction. Caller holds TxIndexMapMutex.
void unfileTxKey(tTxIndexMap::iterator it)
{
    // extract() unlinks the entry without freeing it. With 4095 nodes in reserve one more is taken
    // in; at 4096 the entry is erased and its memory given back.
    if (g_spareTxNodes.size() < kSpareTxNodes)
        g_spareTxNodes.push_back(TxIndexMap.extract(it));
    else
        TxIndexMap.erase(it);
}

struct sTxInit
{
    // Runs during static initialisation. The -1 in rttTraceId is a constant initialiser, set
    // before any constructor runs, so it cannot overwrite the id registered here.
    sTxInit() { cSipTxTrace::rttTxInitRtt(); }
} s_txInit;

int selfThreadIdx()
{
    return sipCmnControl.isMultiThreaded() ? sipGetSelfThreadIdx() : 0;
}

// The calling thread is a process thread (always true without threads).
bool onProcessThread(unsigned eventId)
{
    if (!sipCmnControl.isMultiThreaded())
        return true;
    const long self = static_cast<long>(sip_pthread_self());
    // The range is half open: with a first id of 10 and 4 queues, threads 10 to 13 pass and 14 is
    // refused.
    if (self >= gFirstProcessThreadId && self < static_cast<long>(gFirstProcessThreadId) + gMaxProcessQueues)
        return true;
    SIPTX_TRACE(SIP_TX_TRC_ERROR,
                "SIP Transaction allocation tried from incorrect thread. current tid[%d] gFirstProcessThreadId[%d] "
                "gMaxProcessQueues[%d]",
                static_cast<int>(self), gFirstProcessThreadId, gMaxProcessQueues);
    // The event id comes from the caller. The two forms of getNewTransaction() pass different
    // ones, so the report tells which of them was refused.
    OpLogReport(SIPTX_SRC, __LINE__, 29, 3, eventId,
                "SIP Transaction allocation tried from incorrect thread. current tid[%d] gFirstProcessThreadId[%d] "
                "gMaxProcessQueues[%d]",
                static_cast<int>(self), gFirstProcessThreadId, gMaxProcessQueues);
    return false;
}

void copyText(char* out, size_t size, const char* text)
{
    sipCopyText(out, static_cast<int>(size), text);
}
} // namespace

// ---- trace ------------------------------------------------------------------------

void cSipTxTrace::rttTxInitRtt()
{
    const char* name = OpRttGetProcessName(static_cast<int>(::getpid()));
    char process[32];
    copyText(process, sizeof(process), name != nullptr ? name : "");
    OpRttInit(-1, process);
    // The flag names belong to the registered facility, so without it there is nothing to attach
    // them to and the function returns.
    if (OpRttRegFacility(&rttTraceId, "SIP_TX") != 0)
        return;
    OpRttRegFlag(rttTraceId, SIP_TX_TRC_ERROR, "ERROR");
    OpRttRegFlag(rttTraceId, SIP_TX_TRC_INFO, "INFO");
    OpRttRegFlag(rttTraceId, SIP_TX_TRC_ENTRY_EXIT, "ENTRY_EXIT");
    OpRttRegFlag(rttTraceId, SIP_TX_TRC_DETAIL, "IN_DETAIL");
}

// Formats one trace line with source and line number in front. A call trace is written whatever
// the flags say; otherwise the flag must be on, and that test comes first so that a disabled trace
// costs no formatting. Text beyond the 4096 byte buffer is cut off.
void sipTxTrace(unsigned flag, bool callTrace, int callTraceId, const char* src, int line, const char* format, ...)
{
    if (!callTrace && !sipCmnFlagOn(cSipTxTrace::rttTraceId, flag))
        return;
    char text[4096];
    int n = std::snprintf(text, sizeof(text), "[%s_%d] ", src, line);
    // snprintf() returns the length it would have needed, so a prefix that failed or did not fit
    // would put text + n outside the buffer. Then the message is written from the start instead.
    if (n < 0 || n >= static_cast<int>(sizeof(text)))
        n = 0;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text + n, sizeof(text) - static_cast<size_t>(n), format, ap);
    va_end(ap);
    // The finished text goes through "%s" because it may contain percent signs, for instance from
    // a key, which must not be read as formats again.
    CommonCallTrace(cSipTxTrace::rttTraceId, flag, callTrace ? 1 : 0, callTrace ? 1 : 0, callTraceId, 0, 0, "%s",
                    text);
}

// ---- hooks and keys -----------------------------------------------------------------

void sipSetReleaseResourcesAfterChallenge(tReleaseResourcesAfterChallenge fn)
{
    s_releaseAfterChallenge = fn;
}

void releaseResourcesAfterChallenge(sip_msg_struct_t* request, cSipTransactionBase* tx)
{
    if (s_releaseAfterChallenge != nullptr)
        s_releaseAfterChallenge(request, tx);
}

void sipTxInitTxMapIndexMutex()
{
    pthread_mutex_init(&TxIndexMapMutex, nullptr);
}

// Copies the key while the mutex is held, since another thread may take the entry out right after
// the unlock. When the id is not filed, key keeps its old content, so callers must look at the
// result.
bool sipTxKeyOfId(int id, std::string& key)
{
    pthread_mutex_lock(&TxIndexMapMutex);
    auto it = TxIndexMap.find(id);
    const bool found = it != TxIndexMap.end();
    if (found)
        key = it->second;
    pthread_mutex_unlock(&TxIndexMapMutex);
    return found;
}

// ---- object -------------------------------------------------------------------------

cSipTransactionBase::cSipTransactionBase()
{
    // An m_expiry of 0 means "not running" to the destructor, startTimer() and stopTimer(), so the
    // timers need a defined state even before init() is called.
    timerA.init();
    timerB.init();
    timerPBS.init();
    timerNS.init();
    timerTLS.init();
}

cSipTransactionBase::~cSipTransactionBase()
{
    // A running timer was started with a pointer to this object as its handler. The destructor
    // only reports that; stopping the timers is the work of free(), which therefore has to come
    // first for a transaction in use.
    if (timerA.m_expiry != 0 || timerB.m_expiry != 0 || timerPBS.m_expiry != 0 || timerNS.m_expiry != 0 ||
        timerTLS.m_expiry != 0)
    {
        const int cur = sipCmnControl.isMultiThreaded() ? sipGetSelfThreadIdx() : -1;
        const int own = sipCmnControl.isMultiThreaded() ? m_threadId : -1;
        SIPTX_TRACE(SIP_TX_TRC_ERROR,
                    "Timers still running on the transaction getting freed. threadId = %d, current threadId = %d, TX "
                    "%u, key=%s, type=%d, state=%d, create time=%lld, timerA=%lld, timerB=%lld, timerPBS=%lld, "
                    "timerNS=%lld, timerTLS=%lld",
                    own, cur, m_txId, m_key.c_str(), m_txType, m_state, static_cast<long long>(m_createTime),
                    static_cast<long long>(timerA.m_expiry), static_cast<long long>(timerB.m_expiry),
                    static_cast<long long>(timerPBS.m_expiry), static_cast<long long>(timerNS.m_expiry),
                    static_cast<long long>(timerTLS.m_expiry));
        OpLogReport(SIPTX_SRC, __LINE__, 29, 3, 2298762,
                    "Timers still running on the transaction getting freed. threadId = %d, current threadId = %d, TX "
                    "%u, key=%s, type=%d, state=%d, create time=%lld, timerA=%lld, timerB=%lld, timerPBS=%lld, "
                    "timerNS=%lld, timerTLS=%lld",
                    own, cur, m_txId, m_key.c_str(), m_txType, m_state, static_cast<long long>(m_createTime),
                    static_cast<long long>(timerA.m_expiry), static_cast<long long>(timerB.m_expiry),
                    static_cast<long long>(timerPBS.m_expiry), static_cast<long long>(timerNS.m_expiry),
                    static_cast<long long>(timerTLS.m_expiry));
    }
    // free() has released both and set them to null by now, so this has an effect only for an
    // object deleted in another way.
    delete m_sentMsg;
    std::free(m_headers);
}

// Gives a new object its starting values and makes the calling thread its owner. The pointers are
// set to null without releasing what they held, and the timers are reset without being stopped, so
// this is for fresh objects and not for reusing one that has been in service.
void cSipTransactionBase::init()
{
    m_parent.Init();
    m_prev = m_next = nullptr;
    m_state = SIP_TX_INIT;
    m_txType = SIP_TX_UNKNOWN;
    m_count = 0;
    m_vias.clear();
    m_topViaTransport[0] = m_topViaHost[0] = '\0';
    m_topViaPort = 5060;
    m_branch[0] = m_toTag[0] = m_timeStamp[0] = m_targetHost[0] = m_method[0] = m_cseq[0] = '\0';
    m_key.clear();
    m_targetPort = 0;
    m_retransCount = 0;
    timerA.init();
    timerB.init();
    timerPBS.init();
    timerNS.init();
    timerTLS.init();
    m_sentMsg = nullptr;
    m_headers = nullptr;
    m_routeData = nullptr;
    m_transportType = 3;
    // A placeholder until file() draws the real id.
    m_txId = 0xFFFFFFFFu;
    m_msgId = 176;
    m_remoteTarget.clear();
    m_authInfo.clear();
    m_allVias.clear();
    m_extraReport = m_opLogged = m_queuedCancel = m_isolatedForCancel = false;
    m_traceIdText[0] = '\0';
    m_ocsTimer = m_pbsTimer = m_nonInvTimer = 0;
    // fetch_add() returns the value before the addition, hence the + 1. The atomic access is
    // needed because transactions are created on several threads at once.
    m_index = std::atomic_ref<int32_t>(m_cur_index).fetch_add(1) + 1;
    // isStaleTransaction() measures the age from here.
    m_createTime = sipCmnControl.getClockTime();
    // free() refuses to work on any other thread than this one.
    m_threadId = selfThreadIdx();
}

// Takes null as an empty key and cuts a longer one to SIP_TX_KEY_MAX characters. It has to run
// before file(), which enters the transaction in both containers.
void cSipTransactionBase::setKey(const char* key)
{
    const char* const text = key != nullptr ? key : "";
    m_key.assign(text, ::strnlen(text, static_cast<std::size_t>(SIP_TX_KEY_MAX)));
}

// Makes a prepared transaction findable. The hash table comes first because it can refuse; an id
// is drawn and mapped only after that, so a failure leaves nothing behind to undo. keyForm changes
// only how the failure is reported.
bool cSipTransactionBase::file(bool keyForm)
{
    if (pSipTimerTxData == nullptr || pSipTimerTxData->insertTransactionList(this) != 0)
    {
        if (keyForm)
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "Unable add a new transaction to the transaction table");
            OpLogReport(SIPTX_SRC, __LINE__, 29, 3, 2298767, "Unable add a new transaction to the transaction table");
        }
        else
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "Hash table insert failure");
        }
        return false;
    }
    m_txId = static_cast<uint32_t>(sipCmnControl.m_transactionIdCounter.fetchAdd());
    pthread_mutex_lock(&TxIndexMapMutex);
    fileTxKey(static_cast<int>(m_txId), m_key.c_str());
    const int size = static_cast<int>(TxIndexMap.size());
    pthread_mutex_unlock(&TxIndexMapMutex);
    SIPTX_TRACE(SIP_TX_TRC_DETAIL, "added TX(%p): Id=%d, mapSize=%d, thread=%d", static_cast<void*>(this),
                static_cast<int>(m_txId), size, m_threadId);
    return true;
}

// Creates a transaction from the parts of its key and returns it filed, or null when the thread is
// wrong or the table refuses it. A null branch is replaced by a generated one, and groupId matters
// only in that case.
cSipTransactionBase* cSipTransactionBase::getNewTransaction(const char* callId, const char* branch,
                                                            const char* method, int groupId)
{
    if (!onProcessThread(2298768))
        return nullptr;
    // Declared outside the if, because branch may point into it until the copy into m_branch
    // below.
    char newBranch[129];
    if (branch == nullptr)
    {
        getNewBranch(newBranch, sizeof(newBranch), groupId);
        branch = newBranch;
    }
    // Built in a text of the thread's own, whose room stays for the next.
    thread_local std::string key;
    sipBuildTxKey(callId, branch, method, key);
    auto* tx = new cSipTransactionBase();
    tx->init();
    tx->setKey(key.c_str());
    copyText(tx->m_method, sizeof(tx->m_method), method);
    copyText(tx->m_branch, sizeof(tx->m_branch), branch);
    if (!tx->file(false))
    {
        // Nothing else knows the object yet, so a plain delete is enough; free() would look for
        // table and map entries that were not made.
        delete tx;
        return nullptr;
    }
    return tx;
}

// The same for a key that is already built. No branch is passed in, so m_branch stays empty, and
// keepAnswerData() refuses a transaction in that state.
cSipTransactionBase* cSipTransactionBase::getNewTransaction(const std::string& key, const char* method)
{
    if (!onProcessThread(2298765))
        return nullptr;
    auto* tx = new cSipTransactionBase();
    tx->init();
    tx->setKey(key.c_str());
    copyText(tx->m_method, sizeof(tx->m_method), method);
    if (!tx->file(true))
    {
        delete tx;
        return nullptr;
    }
    return tx;
}

// Removes the events addressed to this transaction from the list of the current thread. That is
// the right list because free() has already made sure that it runs on the owner's thread.
void cSipTransactionBase::dropQueuedEvents()
{
    cLinkedList<cSipEvent>* list = cSipEventLists::listOf(sipListThreadIndex());
    if (list == nullptr)
        return;
    // An event still waiting for this transaction would reach freed memory.
    for (cSipEvent* e = list->front(); e != nullptr;)
    {
        // Read before the event can be removed and disposed of, after which e must not be touched.
        cSipEvent* next = e->m_next;
        if (e->topHandler() == static_cast<cSipEventHandler*>(this))
        {
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: dropping queued event %d of freed Tx %p", e->m_eventId,
                        static_cast<void*>(this));
            list->remove(e);
            // A message to send was to become this transaction's: it goes
            // with the event.
            if (e->m_eventId >= cSipEvent::eSendRequest && e->m_eventId <= cSipEvent::eSend6XX)
            {
                delete static_cast<cSipMsg*>(e->m_data);
                e->m_data = nullptr;
            }
            e->m_queued = false;
            disposeEvent(e);  // a delivery still under way deletes it itself
        }
        e = next;
    }
}

// Ends the life of a transaction; after it returns, the caller must not use the pointer. locked
// says that the caller already holds the lock of the hash table, which is then neither taken nor
// released here. Two cases leave the object allocated: a call from a foreign thread, which changes
// nothing, and a timer that cannot be cleared.
void cSipTransactionBase::free(bool locked)
{
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: free TXn key=%s", m_key.c_str());
    if (sipCmnControl.isMultiThreaded())
    {
        const int cur = sipGetSelfThreadIdx();
        // The timers and the event list are handled without a lock of their own here, so only the
        // owning thread may take the transaction apart.
        if (cur != m_threadId)
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR,
                        "Freeing SIP transaction aborted because transaction threadId = %d while the current threadId "
                        "= %d, TX %u, key=%s, type=%d, state=%d, create time=%lld",
                        m_threadId, cur, m_txId, m_key.c_str(), m_txType, m_state, static_cast<long long>(m_createTime));
            OpLogReport(SIPTX_SRC, __LINE__, 29, 3, 2298763,
                        "Freeing SIP transaction aborted because transaction threadId = %d while the current threadId "
                        "= %d, TX %u, key=%s, type=%d, state=%d, create time=%lld",
                        m_threadId, cur, m_txId, m_key.c_str(), m_txType, m_state, static_cast<long long>(m_createTime));
            return;
        }
    }
    if (pSipTimerTxData != nullptr)
    {
        // Only this object's entry: a newer transaction filed under the same
        // key stays.
        cHashTable<cSipTransactionBase>& t = pSipTimerTxData->table();
        if (!locked && t.lockTable() != 0)
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "Failed to delete TXn in m_tx_table for key[%s]", m_key.c_str());
            // Whoever found it with the old mark looks it up again.
            pSipTimerTxData->noteUnfiled(m_threadId);
        }
        else
        {
            // Under the lock the dispatchers hand it out under: a record on
            // its way with it looks it up again.
            if (m_dispatched.load(std::memory_order_relaxed) != 0)
                pSipTimerTxData->noteUnfiled(m_threadId);
            if (!t.deleteObjectUnlocked(this))
                SIPTX_TRACE(SIP_TX_TRC_ERROR, "Failed to delete TXn in m_tx_table for key[%s]", m_key.c_str());
            if (!locked)
                t.unlockTable();
        }
    }
    SIPTX_TRACE(SIP_TX_TRC_INFO, "Deleting sent message=%p routeData=%p headers=%p", static_cast<void*>(m_sentMsg),
                static_cast<void*>(m_routeData), static_cast<void*>(m_headers));
    delete m_sentMsg;
    m_sentMsg = nullptr;
    std::free(m_headers);
    m_headers = nullptr;
    if (cSipEventHandler* parent = m_parent.Get())
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Attempting to remove Parent %p from Tx %p", static_cast<void*>(parent),
                    static_cast<void*>(this));
        // The parent has to forget this child before the memory goes, or it would keep a dangling
        // pointer.
        parent->removeChild(this);
    }
    else
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Tx (%p) does not have parent.", static_cast<void*>(this));
    }
    m_state = SIP_TX_TERMINATED;
    pthread_mutex_lock(&TxIndexMapMutex);
    auto it = TxIndexMap.find(static_cast<int>(m_txId));
    // The key is compared as well because fileTxKey() does not replace an entry. Should the id
    // counter come round to a number still in use, the entry belongs to the other transaction and
    // must stay.
    if (it != TxIndexMap.end() && it->second == m_key.view())
        unfileTxKey(it);
    const int size = static_cast<int>(TxIndexMap.size());
    pthread_mutex_unlock(&TxIndexMapMutex);
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Freed the TXn=%p Id=%d mapSize=%d", static_cast<void*>(this),
                static_cast<int>(m_txId), size);

    static const char* const names[] = {"Releasing timer-A", "Releasing timer-B",
                                        "Releasing Proxy Bypass Supervision timer", "Releasing Node Switchover timer",
                                        "Releasing TLS Connection timer"};
    // Same order as names above and as the result codes in the reports below.
    cSipTimer* timers[] = {&timerA, &timerB, &timerPBS, &timerNS, &timerTLS};
    int rc[5] = {};
    bool failed = false;
    for (int i = 0; i < 5; ++i)
    {
        // A timer that is not running keeps the result 0 and so counts as no failure.
        if (timers[i]->m_expiry == 0)
            continue;
        SIPTX_TRACE(SIP_TX_TRC_INFO, "%s", names[i]);
        rc[i] = timers[i]->clear(locked);
        failed = failed || rc[i] < 0;
    }
    // A timer that could not be cleared may still fire with this object as its handler, so the
    // memory is kept. By now the transaction is out of both containers, has no message and is in
    // the terminated state.
    if (failed)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR,
                    "TX-ERROR: Error detected during timer cleanup. Transaction %p not freed. Key:%s, timerA_RC:%d, "
                    "timerB_RC:%d, timerPBS_RC:%d, timerNS_RC:%d, timerTLS_RC:%d",
                    static_cast<void*>(this), m_key.c_str(), rc[0], rc[1], rc[2], rc[3], rc[4]);
        OpLogReport(SIPTX_SRC, __LINE__, 29, 3, 2298764,
                    "TX-ERROR: Error detected during timer cleanup. Transaction %p not freed. Key:%s, timerA_RC:%d, "
                    "timerB_RC:%d, timerPBS_RC:%d, timerNS_RC:%d, timerTLS_RC:%d",
                    static_cast<void*>(this), m_key.c_str(), rc[0], rc[1], rc[2], rc[3], rc[4]);
        return;
    }
    // Comes after the timers, so that an event queued by one of them up to this point is removed
    // too.
    dropQueuedEvents();
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Deleting Transaction %p", static_cast<void*>(this));
    delete this;
}

// Cuts the link to the parent from this side only; the parent's own list is changed by its
// removeChild(). With startFreeTimer set, an idle timerB is started, so that a transaction without
// a parent still has something that ends it. An already running timerB is left alone, and an
// unknown type gets no timer.
void cSipTransactionBase::removeParent(bool startFreeTimer)
{
    if (startFreeTimer && m_txType < SIP_TX_UNKNOWN && m_txType >= 0 && timerB.m_expiry == 0)
    {
        startTimer(timerB, cSipTimer::eT1x64, SIP_TX_TIMER_X);
        SIPTX_TRACE(SIP_TX_TRC_INFO, "Setting Tx Free timer as no timer is running when call is being torn down.");
    }
    m_parent.Init();
}

// Starts a timer, or restarts it from the beginning if it runs. One timer object serves several
// purposes, timerB for example B, F, D, K and X, so appType travels along as a pointer-sized
// number to tell them apart on expiry. ms gives the length for the variable type.
void cSipTransactionBase::startTimer(cSipTimer& timer, int durationType, int appType, int ms)
{
    if (timer.m_expiry != 0)
        timer.clear();
    timer.set(static_cast<cSipTimer::eTimerType>(durationType), reinterpret_cast<void*>(static_cast<intptr_t>(appType)),
              this, ms);
    timer.m_msgId = m_msgId;
}

void cSipTransactionBase::stopTimer(cSipTimer& timer)
{
    if (timer.m_expiry != 0)
        timer.clear();
}

// ---- accessors --------------------------------------------------------------------

void cSipTransactionBase::getCallId(std::string& out) const
{
    const std::string_view key = m_key.view();
    const std::size_t colon = key.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return;
    out.assign(key.data(), colon);
}

// The top Via is held in fields of its own, so index 0 answers from there and the others from the
// list. Index 0 still needs m_count to be above 0, otherwise the result is null.
const char* cSipTransactionBase::getViaHost(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return index == 0 ? m_topViaHost : m_vias[index].m_host.c_str();
}

const char* cSipTransactionBase::getViaProtocol(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return index == 0 ? m_topViaTransport : m_vias[index].m_protocol;
}

// Unlike the host and the protocol, the port for index 0 does not depend on m_count: before a Via
// is stored it is the 5060 from init(). Other indexes out of range give 0.
uint16_t cSipTransactionBase::getViaPort(int index) const
{
    if (index == 0)
        return m_topViaPort;
    if (index < 0 || index >= m_count)
        return 0;
    return m_vias[index].m_port;
}

// Builds the URI text, for example "sips:bob@h:5061" for a secure target. A null user drops the
// "bob@" part, and port 0 drops the colon and number.
void cSipTransactionBase::setRemoteTarget(bool secure, const char* user, const char* host, int port)
{
    std::string target = secure ? "sips:" : "sip:";
    if (user != nullptr)
    {
        target += user;
        target += '@';
    }
    target += host != nullptr ? host : "";
    if (port != 0)
    {
        target += ':';
        target += std::to_string(port);
    }
    m_remoteTarget = target;
}

void cSipTransactionBase::updateTxIfData(cSipTransactionBase* tx, cSipMsgTxData* data)
{
    if (tx == nullptr || data == nullptr)
        return;
    data->transportType = tx->m_transportType;
    data->cseqNumber = tx->m_cseq;
    data->method = tx->m_method;
    data->toHeader = tx->m_to.c_str();
    data->fromHeader = tx->m_from.c_str();
    data->timestamp = tx->m_timeStamp;
    // The message still belongs to the transaction, which deletes it in free().
    data->requestMsg = tx->m_sentMsg;
    data->msgIdFromTx = tx->m_msgId;
    data->ttudMid = static_cast<int32_t>(tx->m_txId);
    data->viaCount = tx->m_count;
    for (int i = 0; i < tx->m_count && i < SIP_TX_MAX_VIAS; ++i)
        data->vias[i] = tx->m_vias[i].m_text.c_str();
    SIPTX_TRACE(SIP_TX_TRC_DETAIL, "Successfully saved data from txn ptr into txn interface object");
}

// Tells whether a transaction has outlived its use, judged by age and state. Created at 1000000,
// it is not stale up to 1032999. From 1033000 it is stale if it was never started, is terminated
// or has a state out of range; in any other state it becomes stale at 1096001.
bool cSipTransactionBase::isStaleTransaction() const
{
    const int64_t now = sipCmnControl.getClockTime();
    if (m_createTime + 32999 >= now)
        return false;
    if (m_state == SIP_TX_INIT || m_state == SIP_TX_TERMINATED || m_state > SIP_TX_CONFIRMED || m_state < 0)
        return true;
    return now - m_createTime > 96000;
}
