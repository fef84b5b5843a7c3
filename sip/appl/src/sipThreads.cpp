// Queues, thread registry, parse thread, process threads and thread monitor
// of the SIP signalling manager.
#include "sipThreads.h"

#include "OpLog.h"
#include "OpOperationMode.h"
#include "VytNm.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnGeneric.h"
#include "sipCmnThreads.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipHash.h"
#include "sipInit.h"
#include "sipQMessageDelete.h"
#include "sipShm.h"
#include "sipTimer.h"
#include "sipTimerTxData.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"

#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

cQuvThrQueue gParseQueue;
cQuvThrQueue gGarbageCollectQueue;
cQuvThrQueue gContextSendQueue;
cQuvThrQueue gAudit;
// Array with one queue per process thread. It stays null until set_max_threads has set up all the
// queues, so readers outside the process threads test it first.
cQuvThrQueue* gProcessQueue = nullptr;
int32_t gMaxParseQueues = 1;
std::atomic<bool> gShuttingDown{false};
std::atomic<bool> bThreadShutDown{false};
// While set, the parse and process steps discard each message they take instead of handling it.
std::atomic<bool> memCleanup{false};

// Guards the thread registry, both the list and the creation of its records. The life stamps are
// atomic and are written without it.
std::mutex cThreadMon::smInstanceMutex;
// The monitor's latest clock reading in milliseconds. Workers copy it as their sign of life, so
// stamps and checks use the same clock.
std::atomic<int64_t> cThreadMon::nextThreadCheck{0};
// One number of nanoseconds instead of a timespec, so a reader cannot see the seconds of one
// setting with the nanoseconds of another.
std::atomic<int64_t> cThreadMon::s_sleepNs{1000000000LL};

namespace
{
constexpr int64_t kNsPerSecond = 1000000000LL;

std::vector<cThreadInfo*>& records()
{
    static std::vector<cThreadInfo*> all;
    return all;
}

// The caller must hold smInstanceMutex. Thread ids are compared with pthread_equal because
// pthread_t is an opaque type.
cThreadInfo* findLocked(pthread_t tid)
{
    for (cThreadInfo* info : records())
        if (pthread_equal(info->m_tid, tid))
            return info;
    return nullptr;
}

int64_t clockMs()
{
    sipCmnControl.updateClockTime();
    return sipCmnControl.getClockTime();
}

// Renews the sign of life of a worker before it waits on its queue.
void stampAlive(cThreadInfo* self)
{
    // Before the monitor's first reading this stores 0, which checkThreads takes as "no stamp yet"
    // and does not count as late.
    self->m_lastAlive.store(cThreadMon::nextThreadCheck.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

int restartThreadCallback(cThreadInfo*)
{
    return 0;
}
} // namespace

// Hands out the list itself without locking, so a caller has to hold smInstanceMutex while using
// it.
std::vector<cThreadInfo*>& cThreadMon::registry()
{
    return records();
}

// A new thread and the thread that started it can get here in either order, one through this
// method and one through enter. Whoever comes first creates the record and the other finds it by
// thread id, so there is one record per thread.
cThreadInfo* cThreadMon::registerSelf(const char* name)
{
    std::lock_guard<std::mutex> lock(smInstanceMutex);
    cThreadInfo* info = findLocked(pthread_self());
    if (info == nullptr)
    {
        info = new cThreadInfo;
        info->m_tid = pthread_self();
        info->m_name = name != nullptr ? name : "";
        // Starts with the current time and not 0, so the thread is watched from the start and has
        // a full interval before it counts as late.
        info->m_lastAlive.store(clockMs());
        records().push_back(info);
    }
    return info;
}

cThreadInfo* cThreadMon::enter(pthread_t tid, int kind, void* (*entry)(void*), int (*restart)(cThreadInfo*), void* arg,
                               const std::string& name)
{
    std::lock_guard<std::mutex> lock(smInstanceMutex);
    cThreadInfo* info = findLocked(tid);
    if (info == nullptr)
    {
        info = new cThreadInfo;
        info->m_tid = tid;
        info->m_name = name;
        info->m_lastAlive.store(clockMs());
        records().push_back(info);
    }
    // Filled in even when the thread has already registered itself, because registerSelf does not
    // know these values.
    info->m_kind = kind;
    info->m_entry = entry;
    info->m_restart = restart;
    info->m_arg = arg;
    return info;
}

// Deletes the records that the workers stamp through their own pointers, so it may run only when
// no registered thread is active any more.
void cThreadMon::clear()
{
    std::lock_guard<std::mutex> lock(smInstanceMutex);
    for (cThreadInfo* info : records())
        delete info;
    records().clear();
}

timespec cThreadMon::sleepTime()
{
    const int64_t ns = s_sleepNs.load(std::memory_order_relaxed);
    // Splits the total into whole seconds and the rest: 1500000000 becomes 1 s and 500000000 ns.
    return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

void cThreadMon::setSleepTime(const timespec& t)
{
    s_sleepNs.store(static_cast<int64_t>(t.tv_sec) * kNsPerSecond + t.tv_nsec, std::memory_order_relaxed);
}

// Returns false if a thread has not renewed its stamp within limitMs, and lists the late ones in
// report with their name, the current time and their stamp. The report is cleared first, so it is
// empty when all is well.
bool cThreadMon::checkThreads(int64_t limitMs, int64_t nowMs, std::string& report)
{
    report.clear();
    // Only tries the lock, so the monitor cannot hang on a mutex held by a blocked thread. If the
    // registry is busy, this check is skipped and counts as passed.
    std::unique_lock<std::mutex> lock(smInstanceMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return true;
    bool allAlive = true;
    for (const cThreadInfo* info : records())
    {
        const int64_t stamp = info->m_lastAlive.load(std::memory_order_relaxed);
        // With a limit of 6000 and the time at 100000, a stamp of 93000 is late by this test,
        // while 94000 is exactly on the limit and passes. A stamp of 0 or one ahead of the clock
        // is not judged.
        if (stamp != 0 && stamp < nowMs && nowMs - stamp > limitMs)
        {
            char line[160];
            std::snprintf(line, sizeof line, " %s(%d,%lu,%lu)", info->m_name.c_str(), info->m_active,
                          static_cast<unsigned long>(nowMs), static_cast<unsigned long>(stamp));
            report += line;
            allAlive = false;
        }
    }
    return allAlive;
}

// Turns the configured time into the interval in force. A value of 0 or less gives 30000 without
// an exit on error, and values below 6000 are raised to 6000.
cThreadMon::sInterval cThreadMon::deriveInterval(int32_t configuredMs)
{
    sInterval r{configuredMs, true, {0, 0}};
    if (configuredMs <= 0)
    {
        r.intervalMs = 30000;
        r.exitOnError = false;
    }
    else if (configuredMs < 6000)
        r.intervalMs = 6000;
    // Workers wait half an interval at most, so an idle one renews its stamp before the interval
    // is over. For 7500 the half is 3750, stored as 3 s and 750000000 ns.
    const int32_t half = r.intervalMs / 2;
    r.sleep.tv_sec = half / 1000;
    r.sleep.tv_nsec = static_cast<long>(half % 1000) * 1000000L;
    return r;
}

// Gives an absolute point in time, not a duration, so it has to be computed anew before each wait.
timespec sipNextDeadline()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec sleep = cThreadMon::sleepTime();
    now.tv_sec += sleep.tv_sec;
    now.tv_nsec += sleep.tv_nsec;
    // One carry is enough, since both nanosecond parts are below one second: 0.7 s and 0.5 s make
    // 1 s and 200000000 ns.
    if (now.tv_nsec >= kNsPerSecond)
    {
        now.tv_sec += 1;
        now.tv_nsec -= kNsPerSecond;
    }
    return now;
}

void sipFreeMsgBlockAndStruct(quv_msg_block_t* block)
{
    if (block == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipFreeMsgBlockAndStruct(): pMsgBlock=NULL");
        return;
    }
    // The record goes first, while the block still leads to it. The pointer is then cleared so
    // that the block is not returned with the address of a deleted record. A block without a
    // record is fine, as delete ignores null.
    delete static_cast<sip_msg_struct_t*>(block->m_data);
    block->m_data = nullptr;
    cQuvThrQueue::quvThrQueueFreeMsgBlock(block);
}

// Takes over the record in both outcomes: the queue has it after a successful send, and a failed
// send deletes it here. The caller must not touch rec after the call, whatever the status says.
int sipQueueRecord(cQuvThrQueue& queue, uint32_t id, sip_msg_struct_t* rec, const char* what, bool highPriority)
{
    const int status = queue.SendMsg(id, rec, sizeof(sip_msg_struct_t), highPriority);
    if (status != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "%s SendMsg failed, status=%d", what, status);
        delete rec;
    }
    return status;
}

// ---- queue selection --------------------------------------------------------------

int sipHashThread(const char* text, int queues)
{
    // With one queue or none there is nothing to choose, and this also keeps a zero out of the
    // division below.
    if (queues < 2)
        return 0;
    // The division is unsigned, so the result lies in 0 to queues - 1: a hash of 10 with 4 queues
    // gives 2. Equal texts give the same thread.
    return static_cast<int>(ulSipMapString(text != nullptr ? text : "") % static_cast<uint32_t>(queues));
}

namespace
{
// The user part of the request URI up to the first semicolon, so "4711;x=1" and "4711" hash alike.
// A response has no request URI and gives an empty text.
std::string requestUriUser(cSip* sip)
{
    const cSipParserInfo* pi = sip->getParserInfo();
    if (pi == nullptr || pi->isResponse)
        return {};
    const sSipUri_spi_t& uri = pi->requestUri.sipUri;
    int n = 0;
    // The text is bounded by its length, which has to be tested before the character is read.
    while (n < uri.userLength && uri.userText[n] != ';')
        ++n;
    return std::string(uri.userText, static_cast<size_t>(n));
}

bool isRequest(cSip* sip)
{
    return sip->getParserInfo() != nullptr && !sip->isResponse();
}

// A stored thread number is used only when it names a process queue.
int checkedThread(int thread, int queues, const char* what)
{
    // With 4 queues only 0 to 3 are valid. Anything else is traced and becomes -1, which callers
    // treat as no stored thread.
    if (thread >= 0 && thread < queues)
        return thread;
    SIP_TRACE(SIP_TRC_ERROR, "getThreadId: %s holds thread %d outside 0..%d; using the hash thread", what, thread,
              queues - 1);
    return -1;
}

// With a method, the key is built as if the message had that method, which lets a CANCEL find the
// transaction of its INVITE. With null, the message's own key is used.
cSipTransactionBase* findTransaction(cSip* sip, const char* method)
{
    if (pSipTimerTxData == nullptr)
        return nullptr;
    std::string key;
    if (method != nullptr)
        getTxId(sip, method, key);
    else
        getTxId(sip, key);
    int rc = 0;
    return pSipTimerTxData->findTransactionByKey(key.c_str(), &rc);
}
} // namespace

// Chooses the process queue, or SIP_THREAD_IGNORE to drop the message. What is already known comes
// first: the transaction's thread, then in most cases that of the call context, and the hash of
// the called user for new requests. This keeps related messages on one thread. rec may be null;
// then no context is stored and no 481 is sent.
int getThreadId(eSipMsgId msgId, cSip* sip, int queues, sip_msg_struct_t* rec)
{
    const bool traced = rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec != nullptr ? rec->m_traceCallId : 0;
    const std::string user = requestUriUser(sip);
    const int hashThread = sipHashThread(user.c_str(), queues);
    const bool request = isRequest(sip);

    if (request && msgId == SIP_MSG_SUBSCRIBE)
    {
        int status = -1;
        if (CheckOperationMode(19, &status) && status == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "getThreadId: ignore SUBSCRIBE msg while Shutting Down mode.");
            return SIP_THREAD_IGNORE;
        }
    }

    // The call context of the Call-ID: a call of the other process group is
    // not served here.
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByCallId(sip->getCallId(), rc, true);
    if (ctx != nullptr && rc == 5)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "getThreadId:Context found in other proc context table with call ID %s. Exiting.",
                       sip->getCallId().c_str());
        return SIP_THREAD_IGNORE;
    }
    // Stored for the later steps even if the thread is then taken from the transaction or the
    // hash.
    if (ctx != nullptr && rec != nullptr)
        rec->pSipCtx = ctx;
    const int ctxThread =
        ctx != nullptr ? checkedThread(static_cast<int>(ctx->getThreadId()), queues, "call context") : -1;

    // A CANCEL should reach the thread that has the INVITE it cancels. If that transaction is not
    // found, the hash serves: a CANCEL carries the request URI of its INVITE, so both give the
    // same number.
    if (msgId == SIP_MSG_CANCEL)
    {
        if (queues < 2)
            return 0;
        cSipTransactionBase* tx = findTransaction(sip, "INVITE");
        if (tx == nullptr)
            tx = findTransaction(sip, nullptr);
        if (tx != nullptr)
        {
            const int thread = checkedThread(tx->m_threadId, queues, "transaction");
            if (thread >= 0)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "TXn found w/ thread Id (%d)", thread);
                return thread;
            }
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "getThreadId: CANCEL  message - because of glare, test for epType. return %d", hashThread);
        return hashThread;
    }

    // Comes before the choice by method, so a message of a known transaction, such as a
    // retransmission, stays on its thread. A stored thread outside the range falls through to the
    // rules below.
    if (cSipTransactionBase* tx = findTransaction(sip, nullptr))
    {
        const int thread = checkedThread(tx->m_threadId, queues, "transaction");
        if (thread >= 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Transaction [%p] found returning thread Id: %d",
                           static_cast<void*>(tx), thread);
            return thread;
        }
    }
    // The dialog step joins here once dialogs carry their process thread in
    // the shared-memory store.
    if (msgId == SIP_MSG_NOTIFY && ctxThread >= 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "returning thread_id: %d from context[%p]", ctxThread,
                       static_cast<void*>(ctx));
        return ctxThread;
    }

    // These methods are spread by hash. For OPTIONS, SUBSCRIBE and PUBLISH that holds even if a
    // call context was found above.
    switch (msgId)
    {
    case SIP_MSG_OPTIONS:
    case SIP_MSG_SUBSCRIBE:
    case SIP_MSG_NOTIFY:
    case SIP_MSG_PUBLISH:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "new %s message will be sent to thread_id: %d",
                       getString(msgId), hashThread);
        return hashThread;
    default:
        break;
    }

    if (ctxThread >= 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "returning thread_id: %d from context[%p] for msgId[%d]",
                       ctxThread, static_cast<void*>(ctx), static_cast<int>(msgId));
        return ctxThread;
    }
    // A response or an ACK without a transaction and a context belongs to nothing known here, and
    // neither may be answered in SIP, so both are dropped.
    if (!request || msgId == SIP_MSG_ACK)
        return SIP_THREAD_IGNORE;
    // These two make sense only inside an existing call, so the sender gets a 481 straight from
    // here and no process thread is involved.
    if (msgId == SIP_MSG_INFO || msgId == SIP_MSG_BYE)
    {
        if (rec != nullptr)
            sipSendBadRequestResp("SIP/2.0 481 Call/Transaction Does Not Exist", rec, sip, "Call does not exist.");
        return SIP_THREAD_IGNORE;
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Out-of-dialog message will be sent to thread_id: %d", hashThread);
    return hashThread;
}

// ---- parse thread -----------------------------------------------------------------

void sipParseOneMessage(quv_msg_block_t* block)
{
    // Owns the block from here on: each path either frees it together with its record or forwards
    // it to a process queue. The caller must not use it afterwards.
    auto* rec = static_cast<sip_msg_struct_t*>(block->m_data);
    // Comes first, so during a memory cleanup nothing is parsed and no new objects are created.
    if (memCleanup.load())
    {
        SIP_TRACE(SIP_TRC_INFO, "Dumptool reset SM: Discard Message in parsequeue");
        sipFreeMsgBlockAndStruct(block);
        return;
    }
    if (rec == nullptr)
    {
        cQuvThrQueue::quvThrQueueFreeMsgBlock(block);
        return;
    }
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    rec->m_transaction = nullptr;
    rec->pSipObject = new cSip;
    cSdpNegotiator* sdp = nullptr;
    cSms* sms = nullptr;
    tSippContentControlInfo* qsig = nullptr;
    char* text = nullptr;
    bool sdpState = false;
    bool isupState = false;
    bool qsigFound = false;
    const int rc = mtSipParseMsg(rec->pSipObject, &sdp, &sms, &qsig, &text, &sdpState, &isupState, &qsigFound, rec);
    // The results are stored in the record before the parse result is tested, so the failure path
    // leaves none of them behind in local variables.
    rec->pSdpObject = sdp;
    rec->pSmsObject = sms;
    rec->pSipp = qsig;
    // Replaces the three low bits and keeps the others. Flags of 0x17 with SDP and QSIG found but
    // no ISUP become 0x10 | 0x01 | 0x04 = 0x15.
    rec->m_flags = static_cast<uint8_t>((rec->m_flags & ~0x07) | (sdpState ? 0x01 : 0) | (isupState ? 0x02 : 0) |
                                        (qsigFound ? 0x04 : 0));
    if (rc != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Parse failed. Calling sipFreeMsgBlockAndStruct()");
        sipFreeMsgBlockAndStruct(block);
        return;
    }
    const eSipMsgId msgId = sipGetMsgID(rec->pSipObject, false);
    const int thread = getThreadId(msgId, rec->pSipObject, gMaxProcessQueues, rec);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Received SIP %s [ID=%d] Thread Id:%d", getString(msgId),
                   static_cast<int>(msgId), thread);
    // Catches SIP_THREAD_IGNORE as well as any number without a queue, so the index below is
    // valid.
    if (thread < 0 || thread >= gMaxProcessQueues || gProcessQueue == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "sipParseThread Ignoring this msg.");
        sipFreeMsgBlockAndStruct(block);
        return;
    }
    // Only OPTIONS requests go ahead of the other messages; a response to an OPTIONS keeps normal
    // priority.
    const bool high = msgId == SIP_MSG_OPTIONS && !rec->pSipObject->isResponse();
    // The same block moves on to the process queue without a new one being made. If that fails, it
    // is still owned here and has to be freed.
    if (gProcessQueue[thread].ForwardMsg(block, rec, sizeof(sip_msg_struct_t), high) != 0)
        sipFreeMsgBlockAndStruct(block);
}

void* sipParseThread(void* name)
{
    cThreadInfo* self = cThreadMon::registerSelf(static_cast<const char*>(name));
    for (;;)
    {
        // Stamped on every round before the wait. The wait ends at the deadline at the latest, so
        // even an idle thread keeps its stamp fresh, while one stuck in a message does not.
        stampAlive(self);
        const timespec deadline = sipNextDeadline();
        int rc = 0;
        quv_msg_block_t* block = gParseQueue.RecvMsg(deadline, rc);
        if (block == nullptr)
            continue;
        // An empty heartbeat has done its work by ending the wait, which leads to a new stamp;
        // only the block has to be freed.
        if (block->m_msgType == SIPQ_HEARTBEAT && block->m_data == nullptr)
        {
            cQuvThrQueue::quvThrQueueFreeMsgBlock(block);
            continue;
        }
        sipParseOneMessage(block);
    }
    return nullptr;
}

// ---- process threads --------------------------------------------------------------

void sipProcessOneMessage(int queue, quv_msg_block_t* block)
{
    auto* rec = static_cast<sip_msg_struct_t*>(block->m_data);
    if (memCleanup.load())
    {
        SIP_TRACE(SIP_TRC_INFO, "Dump rest SM: Clean memory in processqueue");
        sipFreeMsgBlockAndStruct(block);
        return;
    }
    // Messages without a record are internal orders told apart by their type. Only the block is
    // freed for them.
    if (rec == nullptr)
    {
        switch (block->m_msgType)
        {
        case SIPQ_HEARTBEAT:
            // The timers run on the monitor's heartbeat, about every 100 ms, so a process thread
            // that is held up also delays expiry checks.
            cSipTimer::checkForExpiry();
            break;
        case SIPQ_TX_TABLE_CLEANUP:
            if (pSipTimerTxData != nullptr)
                pSipTimerTxData->cleanUpHashTable(true);
            break;
        case SIPQ_TRANSIENT_CALLS_AFTER_SYNC:
            break;
        default:
            SIP_TRACE(SIP_TRC_ERROR, "pSipMsgStruct is null");
            break;
        }
        cQuvThrQueue::quvThrQueueFreeMsgBlock(block);
        return;
    }
    // Gives the handlers a way back from the record to its block, needed when they keep both
    // beyond this call.
    rec->pMsgBlock = block;
    // 0 means that the handler is done and both block and record are freed here. Any other value
    // means that they have been taken over, and they must not be touched again.
    const int disposition = sipControl.dispatchQueueMessage(queue, block->m_msgType, rec);
    if (disposition == 0)
        sipFreeMsgBlockAndStruct(block);
}

void* sipProcessThread(void* queueNumber)
{
    // The queue number travels in the pointer value itself; it is not an address and must not be
    // dereferenced. Each thread serves just its own queue.
    const int queue = static_cast<int>(reinterpret_cast<intptr_t>(queueNumber));
    char name[32];
    std::snprintf(name, sizeof name, "ProcessThread_%d", queue);
    cThreadInfo* self = cThreadMon::registerSelf(name);
    for (;;)
    {
        stampAlive(self);
        const timespec deadline = sipNextDeadline();
        int rc = 0;
        quv_msg_block_t* block = gProcessQueue[queue].RecvMsg(deadline, rc);
        if (block != nullptr)
            sipProcessOneMessage(queue, block);
    }
    return nullptr;
}

// ---- thread start -----------------------------------------------------------------

int set_max_threads(int& parseQueues, int& processQueues)
{
    // init_threads passes gMaxProcessQueues itself as the second argument, so these assignments
    // change the global count at once, before the queues exist.
    parseQueues = 1;
    processQueues = 1;
    if (GetTotalActiveCPUs() < 1)
    {
        sipStartupAlarm(6, "Failed to start: unknown number of CPUs.uagate is shutting down");
        std::exit(-81);
    }
    processQueues = sipControl.m_numberOfProcessThread < 1 ? 1 : sipControl.m_numberOfProcessThread;
    auto* queues = new (std::nothrow) cQuvThrQueue[static_cast<size_t>(processQueues)];
    if (queues == nullptr)
        return 1;
    for (int i = 0; i < processQueues; ++i)
        queues[i].initMsgQueues(sipCmnControl.getMaxMsgQueueSize());
    // Published only after each queue is initialized, so whoever finds the pointer set can use the
    // whole array.
    gProcessQueue = queues;
    gMaxProcessQueues = processQueues;
    return 0;
}

// Sets up the queues, then starts the process threads, the parse thread and the monitor. The order
// ensures that the queues exist before the parser forwards to them. A failed process thread ends
// the program; a failure of the parse thread or monitor is counted, so the result is 0 to 2.
int init_threads()
{
    init_adding_thread_mutex();
    if (set_max_threads(gMaxParseQueues, gMaxProcessQueues) != 0)
    {
        sipStartupAlarm(6, "Failed to setup internal process thread queues.uagate is shutting down");
        std::exit(-81);
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    // Detached, because the threads are not joined; the system releases their resources when they
    // end.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);

    int processFailures = 0;
    for (int k = 0; k < gMaxProcessQueues; ++k)
    {
        pthread_t tid{};
        // Passes the number by value. The address of k would be wrong, as the loop changes k while
        // the new thread starts.
        void* arg = reinterpret_cast<void*>(static_cast<intptr_t>(k));
        if (pthread_create(&tid, &attr, sipProcessThread, arg) != 0)
        {
            ++processFailures;
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "ProcessThread_%d", k);
        cThreadMon::enter(tid, 3, sipProcessThread, restartThreadCallback, arg, name);
        const int index = sip_pthread_set(tid);
        if (index > 0 && index < WIB_SPI__NUM_THREADS)
            initNbbCtxForThread(index);
        if (k == 0)
            gFirstProcessThreadId = index;
    }
    // Fatal, since messages hashed to a queue without a thread would never be handled.
    if (processFailures != 0)
    {
        sipStartupAlarm(6, "Failed to start process threads.uagate is shutting down");
        std::exit(-78);
    }

    int failures = 0;
    // Static, because the new thread may read the name after this function has returned.
    static char parseName[16];
    std::snprintf(parseName, sizeof parseName, "parseThr%02d", 1);
    pthread_t parseTid{};
    if (pthread_create(&parseTid, &attr, sipParseThread, parseName) != 0)
        ++failures;
    else
    {
        cThreadMon::enter(parseTid, 3, sipParseThread, restartThreadCallback, parseName, parseName);
        const int index = sip_pthread_set(parseTid);
        if (index > 0 && index < WIB_SPI__NUM_THREADS)
            initNbbCtxForThread(index);
    }
    pthread_t monitorTid{};
    if (pthread_create(&monitorTid, &attr, uagateThreadMonitor, reinterpret_cast<void*>(10000)) != 0)
        ++failures;
    pthread_attr_destroy(&attr);
    return failures;
}

// ---- thread monitor ---------------------------------------------------------------

void* uagateThreadMonitor(void*)
{
    int64_t previous = clockMs();
    SIP_TRACE(SIP_TRC_INFO, "start uagateThreadMonitor, clock time=%lu", static_cast<unsigned long>(previous));
    // Start value that differs from an ordinary setting, so the first round derives the interval
    // from the configuration.
    int32_t inForce = 999999;
    bool exitOnError = true;
    int32_t interval = 999999;
    while (!bThreadShutDown.load())
    {
        const int32_t configured = sipControl.m_threadCheckTimer.load();
        if (configured != inForce)
        {
            const cThreadMon::sInterval d = cThreadMon::deriveInterval(configured);
            interval = d.intervalMs;
            inForce = configured;
            // Once a setting of 0 or less has switched the exit off, it stays off for the life of
            // this thread, even if a positive value follows.
            if (!d.exitOnError)
                exitOnError = false;
            cThreadMon::setSleepTime(d.sleep);
            SIP_TRACE(SIP_TRC_INFO, "Check interval %d  exitOnError %d", interval, exitOnError ? 1 : 0);
        }
        previous = clockMs();
        cThreadMon::nextThreadCheck.store(previous);
        // An interval of 10000 gives 100 cycles of 100 ms, with the middle at cycle 50.
        const int cycles = interval / 100;
        const int half = interval / 200;
        int counter = 0;
        for (int n = 0; n < cycles; ++n)
        {
            if (bThreadShutDown.load())
            {
                SIP_TRACE(SIP_TRC_INFO, "uagateThreadMonitor exit");
                return nullptr;
            }
            for (int q = 0; q < gMaxProcessQueues && gProcessQueue != nullptr; ++q)
            {
                const int status = gProcessQueue[q].SendMsg(SIPQ_HEARTBEAT, nullptr, 0);
                if (status != 0)
                    SIP_TRACE(SIP_TRC_ERROR, "gProcessQueue SendMsg failed, status=%d", status);
            }
            // The parse thread needs only a wake-up to renew its stamp, so two heartbeats per
            // interval are enough, at cycles 0 and 50 in that example. The process queues get one
            // each cycle because it drives their timers.
            if (n == 0 || n == half)
            {
                const int status = gParseQueue.SendMsg(SIPQ_HEARTBEAT, nullptr, 0);
                if (status != 0)
                    SIP_TRACE(SIP_TRC_ERROR, "gParseQueue SendMsg failed, status=%d", status);
            }
            g_sip_time = static_cast<int32_t>(std::time(nullptr));
            const int64_t now = clockMs();
            cThreadMon::nextThreadCheck.store(now);
            // A clock set back, or a gap of 1000 ms or more between cycles, means that this thread
            // itself was held up or the time was changed. The stamps would then say little about
            // the workers, so the interval starts over without a check.
            if (now < previous || now - previous > 999)
            {
                SIP_TRACE(SIP_TRC_ERROR,
                          "Restarting thread monitor interval due to cycle delay, nextThreadCheck=%lu, "
                          "prevThreadCheck=%lu, intervalCycles=%d, n=%d, cnt100ms=%d",
                          static_cast<unsigned long>(now), static_cast<unsigned long>(previous), cycles, n, counter);
                OpLogReport("uagate", __LINE__, 2, 4, 0,
                            "Restarting thread monitor interval due to cycle delay, nextThreadCheck=%lu, "
                            "prevThreadCheck=%lu, intervalCycles=%d, n=%d, cnt100ms=%d",
                            static_cast<unsigned long>(now), static_cast<unsigned long>(previous), cycles, n,
                            counter);
                break;
            }
            if (counter == 10)
            {
                sipStampOwnStatus();
                std::string report;
                // False means that at least one worker is late. The report then names the threads
                // for the alarm text.
                if (!cThreadMon::checkThreads(interval, now, report))
                {
                    char text[512];
                    std::snprintf(text, sizeof text, "Thread locked(%ds-%d):%s; Restarting uagate.", interval / 1000,
                                  n, report.c_str());
                    SIP_TRACE(SIP_TRC_ERROR, "%s", text);
                    if (exitOnError)
                    {
                        if (VytNmChangeAliasMembership(VYT_NM_ALIAS_RELEASE) != 0)
                            SIP_TRACE(SIP_TRC_ERROR, "Unable to release alias");
                        // Asked again just before the abort, so that a shutdown begun in the
                        // meantime is not turned into one.
                        if (!bThreadShutDown.load())
                        {
                            sipStartupAlarm(6, text);
                            std::abort();
                        }
                    }
                }
                counter = 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ++counter;
            // Taken before the sleep, so the next comparison covers the whole cycle, sleep
            // included; normally that is a little over 100 ms.
            previous = now;
        }
    }
    return nullptr;
}
