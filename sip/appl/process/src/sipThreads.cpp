// Queues, thread registry, parse thread, process threads and thread monitor
// of the SIP signalling manager.
#include "sipThreads.h"
#include "sipIntakeRoute.h"
#include "sipInFlight.h"
#include "OpTime.h"
#include "sipDialogEntry.h"
#include "sipDialogBase.h"
#include "sipResMon.h"

#include "OpLog.h"
#include "aliasList.h"
#include "OpOperationMode.h"
#include "QuvVytCom.h"
#include "VytNm.h"
#include "DalChangeWatch.h"
#include "VytPaths.h"
#include "VytTm.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipSsoDocument.h"
#include "sipCmnGeneric.h"
#include "sipCmnThreads.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipHash.h"
#include "sipInit.h"
#include "sipInterNodeComm.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipQMessageDelete.h"
#include "sipRefusedInvites.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipStrayAnswer.h"
#include "sipSubscription.h"
#include "sipSyncBundle.h"
#include "sipTimer.h"
#include "sipTimerTxData.h"
#include "sipRegistrationAppl.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipViaParts.h"
#include "sipBaseAuth.h"
#include "sipBaseCallpAppl.h"
#include "sipEvent.h"
#include "sipLinkedList.h"
#include "sipOvlHandler.h"
#include "sipUph.h"
#include "sipShmAudit.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "cMsgIPAddress.h"
#include "sipCmnTxUtils.h"
#include "sipCmnEpXla.h"
#include "sipCmnUtils.h"
#include "uriOffsets.h"

#include <sys/inotify.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <algorithm>
#include <list>
#include <memory>
#include <string_view>
#include <thread>

cQuvThrQueue gParseQueue;
cQuvThrQueue gGarbageCollectQueue;
cQuvThrQueue gContextSendQueue;
cQuvThrQueue gAudit;
cQuvThrQueue* gProcessQueue = nullptr;
int32_t gMaxParseQueues = 1;
std::atomic<bool> gShuttingDown{false};
std::atomic<bool> bThreadShutDown{false};
std::atomic<bool> memCleanup{false};

int sipBacklogLength()
{
    int longest = gParseQueue.getQueueLength();
    for (int q = 0; gProcessQueue != nullptr && q < gMaxProcessQueues; ++q)
        longest = std::max(longest, gProcessQueue[q].getQueueLength());
    return longest;
}

namespace
{
// The parse threads started (init_threads); each waits on gParseQueue.
std::atomic<int> gParseThreadsStarted{0};
} // namespace

bool sipWorkersIdle()
{
    if (gParseQueue.getQueueLength() != 0 || gParseQueue.sleepers() < gParseThreadsStarted.load())
        return false;
    for (int q = 0; gProcessQueue != nullptr && q < gMaxProcessQueues; ++q)
        if (gProcessQueue[q].getQueueLength() != 0 || gProcessQueue[q].sleepers() < 1)
            return false;
    return true;
}

int sipThreadBacklogLength(int queue)
{
    if (gProcessQueue == nullptr || queue < 0 || queue >= gMaxProcessQueues)
        return sipBacklogLength();
    return std::max(gParseQueue.getQueueLength(), gProcessQueue[queue].getQueueLength());
}

std::mutex cThreadMon::smInstanceMutex;
std::atomic<int64_t> cThreadMon::nextThreadCheck{0};
std::atomic<int64_t> cThreadMon::s_sleepNs{5000000000LL};

namespace
{
constexpr int64_t kNsPerSecond = 1000000000LL;

// The registry, made on its first use together with the workers' sleep
// time of one second.
std::vector<cThreadInfo*>& records()
{
    static std::vector<cThreadInfo*>& all = *[] {
        cThreadMon::setSleepTime(timespec{1, 0});
        return new std::vector<cThreadInfo*>;
    }();
    return all;
}

cThreadInfo* findLocked(pthread_t tid)
{
    for (cThreadInfo* info : records())
        if (pthread_equal(info->m_tid, tid))
            return info;
    return nullptr;
}

// The process's tick clock, which a moved node clock leaves alone: the
// monitor watches the threads' progress in real time.
int64_t clockMs()
{
    sipCmnControl.updateClockTime();
    return sipCmnControl.getTickTime();
}

// Renews the sign of life of a worker before it waits on its queue.
void stampAlive(cThreadInfo* self)
{
    self->m_lastAlive.store(cThreadMon::nextThreadCheck.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

int restartThreadCallback(cThreadInfo*)
{
    return 0;
}

// A new record of a thread: its id, name, tick rate and creation time.
cThreadInfo* newRecordLocked(pthread_t tid, const std::string& name)
{
    auto* info = new cThreadInfo;
    info->m_tid = tid;
    info->m_name = name;
    const long perSecond = sysconf(_SC_CLK_TCK);
    info->m_ticksPerSec = perSecond > 0 ? perSecond : 0;
    info->m_msPerTick = perSecond > 0 ? static_cast<int32_t>(1000 / perSecond) : 10;
    pthread_attr_init(&info->m_attr);
    info->m_lastAlive.store(clockMs());
    records().push_back(info);
    return info;
}
} // namespace

void sipPrepareThreadAttributes(pthread_attr_t& attr)
{
    pthread_attr_init(&attr);
    pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
}

std::vector<cThreadInfo*>& cThreadMon::registry()
{
    return records();
}

cThreadInfo* cThreadMon::registerSelf(const char* name)
{
    std::lock_guard<std::mutex> lock(smInstanceMutex);
    cThreadInfo* info = findLocked(pthread_self());
    if (info == nullptr)
        info = newRecordLocked(pthread_self(), name != nullptr ? name : "");
    return info;
}

cThreadInfo* cThreadMon::enter(pthread_t tid, int kind, void* (*entry)(void*), int (*restart)(cThreadInfo*), void* arg,
                               const std::string& name, const pthread_attr_t* attr)
{
    std::lock_guard<std::mutex> lock(smInstanceMutex);
    cThreadInfo* info = findLocked(tid);
    if (info == nullptr)
        info = newRecordLocked(tid, name);
    info->m_kind = kind;
    info->m_entry = entry;
    info->m_restart = restart;
    info->m_arg = arg;
    // A copy of the attributes as they were set (the object holds no
    // storage of its own beyond its scope and the other plain settings).
    if (attr != nullptr)
        info->m_attr = *attr;
    info->m_word = 0;
    return info;
}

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
    return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

void cThreadMon::setSleepTime(const timespec& t)
{
    s_sleepNs.store(static_cast<int64_t>(t.tv_sec) * kNsPerSecond + t.tv_nsec, std::memory_order_relaxed);
}

bool cThreadMon::checkThreads(int64_t limitMs, int64_t nowMs, std::string& report)
{
    report.clear();
    std::unique_lock<std::mutex> lock(smInstanceMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return true;
    bool allAlive = true;
    for (const cThreadInfo* info : records())
    {
        const int64_t stamp = info->m_lastAlive.load(std::memory_order_relaxed);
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
    const int32_t half = r.intervalMs / 2;
    r.sleep.tv_sec = half / 1000;
    r.sleep.tv_nsec = static_cast<long>(half % 1000) * 1000000L;
    return r;
}

timespec sipNextDeadline()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec sleep = cThreadMon::sleepTime();
    now.tv_sec += sleep.tv_sec;
    now.tv_nsec += sleep.tv_nsec;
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
    delete static_cast<sip_msg_struct_t*>(block->m_data);
    block->m_data = nullptr;
    cQuvThrQueue::quvThrQueueFreeMsgBlock(block);
}

int sipQueueRecord(cQuvThrQueue& queue, uint32_t id, sip_msg_struct_t* rec, const char* what, bool highPriority)
{
    const int status = queue.SendMsg(id, rec, sizeof(sip_msg_struct_t), highPriority);
    if (status != 0)
    {
        // "gProcessQueue SendMsg SIPQ_UCE_MSG failed, status=1"; a bare
        // queue message name gets the "SendMsg" after it.
        if (std::strstr(what, "SendMsg") != nullptr)
            SIP_TRACE(SIP_TRC_ERROR, "%s failed, status=%d", what, status);
        else
            SIP_TRACE(SIP_TRC_ERROR, "%s SendMsg failed, status=%d", what, status);
        delete rec;
    }
    return status;
}

// ---- queue selection --------------------------------------------------------------

int sipHashThread(const char* text, int queues)
{
    if (queues < 2)
        return 0;
    return static_cast<int>(ulSipMapString(text != nullptr ? text : "") % static_cast<uint32_t>(queues));
}

namespace
{
// Takes a leading "sip:" or "sips:" (any case) off the URI text with more
// after it; false (the text as it was) when it has neither.
bool dropSipScheme(std::string_view& uri)
{
    if (uri.size() > 4 && strncasecmp(uri.data(), "sip:", 4) == 0)
        uri.remove_prefix(4);
    else if (uri.size() > 5 && strncasecmp(uri.data(), "sips:", 5) == 0)
        uri.remove_prefix(5);
    else
        return false;
    return true;
}
} // namespace

int sipNewCallThreadOfText(const char* text, uint32_t length, int queues)
{
    if (text == nullptr)
        return -1;
    const std::string_view all(text, length);
    const std::string_view line = all.substr(0, all.find('\n'));
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return -1;
    std::string_view uri = line.substr(space + 1);
    if (!dropSipScheme(uri))
        return -1;
    // The user part ends at the '@'; a blank, header, password or end of
    // the URI before it shows none.
    const std::size_t at = uri.find_first_of("@ \t\r>?:");
    if (at == std::string_view::npos || at == 0 || uri[at] != '@')
        return -1;
    const std::string_view user = uri.substr(0, std::min(at, uri.find(';')));
    thread_local std::string key;
    key.assign(user);
    return sipHashThread(key.c_str(), queues);
}

namespace
{
// A character a To URI's user may hold for the scan before the parse: the
// unreserved ones and those of RFC 3261's user-unreserved but ';' and '?'
// (no escape, parameter or header).
bool plainUserChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || std::strchr("-_.!~*'()&=+$,/", c) != nullptr;
}

// The value of the header line [line, eol) when it is a To header ("To" or
// "t", any case, blanks, ':'); empty otherwise.
std::string_view toValueOf(std::string_view line)
{
    std::size_t i = 0;
    if (line.size() >= 2 && (line[0] | 0x20) == 't' && (line[1] | 0x20) == 'o')
        i = 2;
    else if (!line.empty() && (line[0] | 0x20) == 't')
        i = 1;
    else
        return {};
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i >= line.size() || line[i] != ':')
        return {};
    return line.substr(i + 1);
}
} // namespace

int sipRegisterThreadOfText(const char* text, uint32_t length, int queues)
{
    if (text == nullptr || length < 9 || std::memcmp(text, "REGISTER ", 9) != 0)
        return -1;
    const std::string_view all(text, length);
    std::string_view to;
    bool sawTo = false;
    std::size_t at = all.find('\n');
    while (at != std::string_view::npos && at + 1 < all.size())
    {
        const std::size_t start = at + 1;
        const std::size_t next = all.find('\n', start);
        std::string_view line = all.substr(start, next == std::string_view::npos ? all.size() - start : next - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;  // the empty line: the headers end
        const bool folded = next != std::string_view::npos && next + 1 < all.size() &&
                            (all[next + 1] == ' ' || all[next + 1] == '\t');
        const std::string_view value = toValueOf(line);
        if (value.data() != nullptr)
        {
            // A second To or a folded one: the parse decides.
            if (sawTo || folded)
                return -1;
            sawTo = true;
            to = value;
        }
        at = next;
    }
    if (!sawTo || to.find('"') != std::string_view::npos)
        return -1;
    // The URI: in angle brackets, or the whole value up to its parameters.
    const std::size_t open = to.find('<');
    std::string_view uri = open != std::string_view::npos ? to.substr(open + 1) : to;
    while (!uri.empty() && (uri.front() == ' ' || uri.front() == '\t'))
        uri.remove_prefix(1);
    if (!dropSipScheme(uri))
        return -1;
    std::size_t n = 0;
    while (n < uri.size() && plainUserChar(uri[n]))
        ++n;
    if (n == 0 || n >= uri.size() || uri[n] != '@')
        return -1;
    thread_local std::string key;
    key.assign(uri.substr(0, n));
    return sipHashThread(key.c_str(), queues);
}

namespace
{
std::string requestUriUser(cSip* sip)
{
    const cSipParserInfo* pi = sip->getParserInfo();
    if (pi == nullptr || pi->isResponse)
        return {};
    const sSipUri_spi_t& uri = pi->requestUri.sipUri;
    int n = 0;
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
    if (thread >= 0 && thread < queues)
        return thread;
    SIP_TRACE(SIP_TRC_ERROR, "getThreadId: %s holds thread %d outside 0..%d; using the hash thread", what, thread,
              queues - 1);
    return -1;
}

// The transaction key of a received message (of the method's request when a
// method is given). Its room is kept by the thread from message to message:
// building the key allocates nothing once it has grown.
const char* transactionKey(cSip* sip, const char* method)
{
    thread_local std::string key;
    if (method != nullptr)
        getTxId(sip, method, key);
    else
        getTxId(sip, key);
    return key.c_str();
}
} // namespace

cSipTransactionBase* sipFindTransaction(cSip* sip, const char* method)
{
    if (pSipTimerTxData == nullptr)
        return nullptr;
    int rc = 0;
    return pSipTimerTxData->findTransactionByKey(transactionKey(sip, method), &rc);
}

int sipFindTransactionThread(cSip* sip, const char* method)
{
    return pSipTimerTxData != nullptr ? pSipTimerTxData->transactionThreadByKey(transactionKey(sip, method)) : -1;
}

int sipFindMessageTransactionThread(cSip* sip, sip_msg_struct_t* rec)
{
    if (rec == nullptr)
        return sipFindTransactionThread(sip, nullptr);
    rec->m_dispatchTx = nullptr;
    rec->m_dispatchTxThread = -1;
    if (pSipTimerTxData == nullptr)
        return -1;
    const int thread =
        pSipTimerTxData->transactionThreadByKey(transactionKey(sip, nullptr), rec->m_dispatchTx, rec->m_dispatchTxMark);
    rec->m_dispatchTxThread = thread;
    return thread;
}

cSipTransactionBase* sipMessageTransaction(sip_msg_struct_t* rec, cSip* sip)
{
    if (pSipTimerTxData == nullptr)
        return nullptr;
    // A transaction is freed on its owner thread only: on that thread,
    // while its mark holds (none of its transactions handed out was freed,
    // none taken out of the table since the dispatcher's look-up), the one
    // found then is still filed under the key.
    if (rec != nullptr && rec->m_dispatchTx != nullptr && sipCmnControl.isMultiThreaded() &&
        rec->m_dispatchTxThread == sipGetSelfThreadIdx() &&
        pSipTimerTxData->stillFiledSince(rec->m_dispatchTxThread, rec->m_dispatchTxMark))
    {
        cSipTransactionBase* tx = rec->m_dispatchTx;
        rec->m_dispatchTx = nullptr;
        tx->m_dispatched.fetch_sub(1, std::memory_order_relaxed);
        return tx;
    }
    int rc = 0;
    return pSipTimerTxData->findTransactionByKey(transactionKey(sip, nullptr), &rc);
}

bool challengeUnknownRegister(sip_msg_struct_t* rec, eSipMsgId msgId)
{
    if (msgId != SIP_MSG_REGISTER || !sipCmnControl.isAuthEnabled() || rec == nullptr || rec->pSipObject == nullptr)
        return false;
    // The realm a known subscriber's challenge carries: the node's address
    // the request was sent to.
    char local[51] = {};
    rec->m_localAddr.m_addr.getIPAddressText(local, sizeof local);
    std::string challenge;
    if (!cSipBaseAuth().challengeUnknownOriginator(rec, local, challenge))
        return false;
    if (const sipp_via* top = sipparts::via(*rec->pSipObject, 0); top != nullptr && top->host.port != 0)
        rec->m_remoteAddr.m_port = static_cast<uint16_t>(top->host.port);
    sipSendResponseTextToTransport(rec, challenge);
    return true;
}

int getThreadId(eSipMsgId msgId, cSip* sip, int queues, sip_msg_struct_t* rec)
{
    const bool traced = rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec != nullptr ? rec->m_traceCallId : 0;
    // The function lines: one on the way in, one on every way out.
    SIP_CALL_TRACE(SIP_TRC_ENTRY_EXIT, traced, traceId, "%s_%d =>ENTER %s", "sipThreads", __LINE__, "getThreadId");
    struct sExit
    {
        bool m_traced;
        uint32_t m_traceId;
        ~sExit()
        {
            SIP_CALL_TRACE(SIP_TRC_ENTRY_EXIT, m_traced, m_traceId, "%s_%d <=EXIT %s", "sipThreads", __LINE__,
                           "getThreadId");
        }
    } exitTrace{traced, traceId};
    const bool request = isRequest(sip);
    // A REGISTER's Request-URI names the registrar's domain, not a user:
    // its thread is the hash of the address of record (the To URI's user),
    // so that the registrations of different subscribers spread over the
    // threads and those of one subscriber keep their order on one.
    const std::string user = request && msgId == SIP_MSG_REGISTER ? sipToUriUser(sip) : requestUriUser(sip);
    const int hashThread = sipHashThread(user.c_str(), queues);

    if (request && msgId == SIP_MSG_SUBSCRIBE)
    {
        int status = -1;
        if (CheckOperationMode(19, &status) && status == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "getThreadId: ignore SUBSCRIBE msg while Shutting Down mode.");
            return SIP_THREAD_IGNORE;
        }
    }

    // The stop-trace feature code ends every trace of the process.
    if (request && msgId == SIP_MSG_INVITE && isStopTraceRequest(sip, traceId, traced))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: Received STOP TRACE REQUEST. Stopping rtt trace...");
        return SIP_THREAD_STOP_TRACE;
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
    if (ctx != nullptr && rec != nullptr)
    {
        rec->pSipCtx = ctx;
        rec->epId = ctx->getEpId();
        rec->profileId = ctx->getEpProfileId();
        if (ctx->m_bits.m_xlaAttrsSubTrusted != 0)
            rec->m_flags2 |= sip_msg_struct_t::FLAG2_TRUSTED;
        if (ctx->getApplKind() != SIP_APPL_NONE)
            setEpType(rec, ctx);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                       "getThreadId:Copying the endPoint ID(%d) from context to the pSipMsgStr. Provisioned as Sub "
                       "trustred=%d",
                       rec->epId, ctx->m_bits.m_xlaAttrsSubTrusted != 0 ? 1 : 0);
    }
    const int ctxThread =
        ctx != nullptr ? checkedThread(static_cast<int>(ctx->getThreadId()), queues, "call context") : -1;

    if (msgId == SIP_MSG_CANCEL)
    {
        if (queues < 2)
            return 0;
        int owner = sipFindTransactionThread(sip, "INVITE");
        if (owner < 0)
            owner = sipFindTransactionThread(sip, nullptr);
        if (owner >= 0)
        {
            const int thread = checkedThread(owner, queues, "transaction");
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

    if (const int owner = sipFindMessageTransactionThread(sip, rec); owner >= 0)
    {
        const int thread = checkedThread(owner, queues, "transaction");
        if (thread >= 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Transaction [%p] found returning thread Id: %d",
                           rec != nullptr ? static_cast<void*>(rec->m_dispatchTx) : nullptr, thread);
            return thread;
        }
    }
    // An in-dialog message goes to the thread that owns its dialog (a
    // subscription dialog has no call context to tell it).
    {
        // The look-up key's room is kept by the thread from message to message:
        // building the key allocates nothing once it has grown.
        thread_local std::string key;
        sipCalculateDialogId(msgId, sip, key);
        int dialogRc = 0;
        cSipDialogBase* dialog = key.empty() ? nullptr : cSipShmData::findDialogByKey(key.c_str(), dialogRc);
        if (rec != nullptr)
            rec->m_dispatchDialog = dialog;
        const int thread = dialog != nullptr ? checkedThread(static_cast<int>(dialog->m_threadIndex), queues, "dialog")
                                             : -1;
        if (thread >= 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Dialog [%p] found returning thread Id: %d",
                           static_cast<void*>(dialog), thread);
            return thread;
        }
    }
    if (msgId == SIP_MSG_NOTIFY && ctxThread >= 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "returning thread_id: %d from context[%p]", ctxThread,
                       static_cast<void*>(ctx));
        return ctxThread;
    }

    // Requests that start something of their own go to the hash thread;
    // the line names them by their method.
    const char* method = nullptr;
    switch (msgId)
    {
    case SIP_MSG_OPTIONS: method = "OPTIONS"; break;
    case SIP_MSG_SUBSCRIBE: method = "SUBSCRIBE"; break;
    case SIP_MSG_NOTIFY: method = "NOTIFY"; break;
    case SIP_MSG_PUBLISH: method = "PUBLISH"; break;
    default: break;
    }
    if (method != nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "new %s message will be sent to thread_id: %d", method,
                       hashThread);
        return hashThread;
    }

    if (ctxThread >= 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "returning thread_id: %d from context[%p] for msgId[%d]",
                       ctxThread, static_cast<void*>(ctx), static_cast<int>(msgId));
        return ctxThread;
    }
    if (!request || msgId == SIP_MSG_ACK)
        return SIP_THREAD_IGNORE;
    if (isSessionSpecificRequest(msgId))
    {
        if (rec != nullptr)
            sipAnswerRequestOfNoCall(rec, sip, "Call does not exist.");
        return SIP_THREAD_IGNORE;
    }
    if (rec != nullptr)
    {
        char reason[SIP_REASON_SIZE] = {};
        if (!determineOriginatingEndpoint(rec, reason))
        {
            if (!challengeUnknownRegister(rec, msgId))
                sipSendBadRequestResp("SIP/2.0 403 Forbidden", rec, sip, reason);
            return SIP_THREAD_IGNORE;
        }
        if (!determineResponsibleDomain(rec, reason))
        {
            sipSendBadRequestResp("SIP/2.0 404 Not Found", rec, sip, reason);
            return SIP_THREAD_IGNORE;
        }
    }
    // An INVITE with Replaces of a Call-ID of its own is served by the
    // thread of the call it names, which the takeover works on.
    if (msgId == SIP_MSG_INVITE && sip->replacesExists() && sip->parseReplaces() == 0)
    {
        int namedRc = 0;
        const cSipContext* named =
            cSipShmData::findContextByCallId(sip->getParserInfo()->replaces.callIdText, namedRc, false);
        const int thread =
            named != nullptr ? checkedThread(static_cast<int>(named->getThreadId()), queues, "replaced call") : -1;
        if (thread >= 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INVITE with Replaces goes to thread_id %d of call %s",
                           thread, sip->getParserInfo()->replaces.callIdText.c_str());
            return thread;
        }
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Out-of-dialog message will be sent to thread_id: %d", hashThread);
    return hashThread;
}

// ---- originating endpoint and responsible domain ------------------------------------

namespace
{
constexpr int32_t kEpSubscriber = 1;
constexpr int32_t kEpQsigGateway = 3;
constexpr int32_t kEpEndpoint = 4;
constexpr uint32_t kAttrTrusted = 0x2000;
constexpr uint32_t kAttr3Vip = 0x8000;
constexpr std::size_t kHomeDnMax = 29;

// Up to six alias texts of one endpoint search.
struct sAliases
{
    std::string text[XLA::XLA_MAX_ALIASES];
    int count = 0;

    void clear()
    {
        for (std::string& t : text)
            t.clear();
        count = 0;
    }
    void add(const std::string& t)
    {
        if (count < XLA::XLA_MAX_ALIASES && !t.empty())
            text[count++] = t;
    }
    // Adds what an alias helper set (0, 1 or 2 texts).
    void addPair(int n, const std::string& a, const std::string& b)
    {
        if (n >= 1)
            add(a);
        if (n >= 2)
            add(b);
    }
    // withRegistered false: the endpoint's registered state is not read
    // (the reply keeps a fresh reply's).
    bool lookUp(XLA::XlaEpInfoReplyMsg& reply, bool withRegistered) const
    {
        if (count == 0)
            return false;
        const char* p[XLA::XLA_MAX_ALIASES] = {};
        for (int i = 0; i < count; ++i)
            p[i] = text[i].c_str();
        reply = XLA::XlaEpInfoReplyMsg{};
        return getEpstateFromXLA(p, count, reply, withRegistered) == 0;
    }
    const char* at(int i) const { return text[i].c_str(); }
};

std::string uriText(const char* p, int32_t length)
{
    return p != nullptr && length > 0 ? std::string(p, static_cast<std::size_t>(length)) : std::string();
}

std::string requestUriHostOf(cSip* sip)
{
    const cSipParserInfo* pi = sip->getParserInfo();
    return pi != nullptr ? uriText(pi->requestUri.sipUri.hostText, pi->requestUri.sipUri.hostLength) : std::string();
}

bool hasContact(cSip* sip)
{
    const cSipParserInfo* pi = sip->getParserInfo();
    return pi != nullptr && pi->contact.present && pi->contact.count > 0 && pi->contact.items[0] != nullptr;
}

std::string topViaHostOf(cSip* sip)
{
    std::string alias;
    std::string host;
    const int n = sipSetAliasBasedOnVia(sip, 0, alias, host);
    return n == 2 ? host : alias;
}

// The subscriber's Contact check is skipped for requests that carry none,
// for the mobile client's NOTIFY, for an unsubscribe and for a REGISTER.
bool contactCheckSkipped(cSip* sip, eSipMsgId id, bool traced, uint32_t traceId)
{
    if (!hasContact(sip))
        return true;
    if (sip->eventExists() && strcasecmp(sip->getEventType().c_str(), "x-brandel-mobile") == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Notify with X-brandel-mobile type");
        return true;
    }
    // A REGISTER's Contacts are what it asks to bind: a first registration
    // from a new address is in no binding yet (the digest check, not the
    // address, tells the subscriber).
    if (id == SIP_MSG_REGISTER)
        return true;
    return id == SIP_MSG_SUBSCRIBE && sip->expiresExists() && sip->getExpiresDeltaSeconds() == 0;
}

void copyEndpoint(sip_msg_struct_t* rec, const XLA::XlaEpInfoReplyMsg& reply, int32_t type)
{
    rec->epType = type;
    rec->epId = reply.m_epId;
    rec->profileId = reply.m_epProfileId;
    if (reply.m_publicNumber[0] != '\0')
        sipCopyHomeDn(rec->defaultHomeDn, reply.m_publicNumber);
    rec->epAttrs = static_cast<int32_t>(reply.m_attributes);
    rec->epAttrs2 = reply.m_attributes2;
    rec->epAttrs3 = static_cast<int32_t>(reply.m_attributes3);
    rec->accountAuth = reply.m_accountAuth;
    if ((reply.m_attributes & kAttrTrusted) != 0)
        rec->m_flags2 |= sip_msg_struct_t::FLAG2_TRUSTED;
    else
        rec->m_flags2 &= static_cast<uint8_t>(~sip_msg_struct_t::FLAG2_TRUSTED);
    if ((reply.m_attributes4 & XLA::EP_ATTR4_ANALYSE_USER_WITH_HOST) != 0)
        rec->m_flags2 |= sip_msg_struct_t::FLAG2_ANALYSE_USER_WITH_HOST;
    else
        rec->m_flags2 &= static_cast<uint8_t>(~sip_msg_struct_t::FLAG2_ANALYSE_USER_WITH_HOST);
}
} // namespace

namespace
{
// The user of a From or To header's URI (a tel URI's number).
std::string uriUserOf(const sFromToHeader_spi_t& header)
{
    if (!header.present)
        return std::string();
    if (header.uri.telUri != nullptr)
        return header.uri.telUri->number;
    return uriText(header.uri.sipUri.userText, header.uri.sipUri.userLength);
}
} // namespace

std::string sipFromUriUser(cSip* sip)
{
    const cSipParserInfo* pi = sip != nullptr ? sip->getParserInfo() : nullptr;
    return pi != nullptr ? uriUserOf(pi->from) : std::string();
}

std::string sipFromUriHost(cSip* sip)
{
    const cSipParserInfo* pi = sip != nullptr ? sip->getParserInfo() : nullptr;
    return pi != nullptr && pi->from.present ? uriText(pi->from.uri.sipUri.hostText, pi->from.uri.sipUri.hostLength)
                                             : std::string();
}

std::string sipToUriUser(cSip* sip)
{
    const cSipParserInfo* pi = sip != nullptr ? sip->getParserInfo() : nullptr;
    return pi != nullptr ? uriUserOf(pi->to) : std::string();
}

std::string sipRequestUriUser(cSip* sip)
{
    return sip != nullptr ? requestUriUser(sip) : std::string();
}

void sipTrimBlanks(std::string& s)
{
    const std::size_t first = s.find_first_not_of(" \t");
    s = first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

void sipCopyHomeDn(char* out, const char* dn)
{
    const std::size_t n = strnlen(dn, kHomeDnMax);
    std::memcpy(out, dn, n);
    out[n] = '\0';
}

bool isMsgContactInEpContactList(cSip* sip, uint32_t epId, XLA::XlaContact& binding)
{
    if (sip == nullptr)
        return false;
    // An anonymous caller whose identity the asserted identity gives is
    // taken whatever its Contact says (or whether it has one).
    std::string host;
    int port = 0;
    if (hasContact(sip))
    {
        host = sip->getTopContactHost();
        port = sip->getNameAddrPort(sip->getParserInfo()->contact.items[0]);
        if (port == 0)
            port = protocolDefaultPortInt(sip->getTopContactTransport());
    }
    std::string user = sipFromUriUser(sip);
    sipTrimBlanks(user);
    if (strcasecmp(user.c_str(), "anonymous") == 0 && sipControl.m_paiAuthEnabled != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: sipObjFromUser= %s. EpType determined from PAI.", user.c_str());
        return true;
    }
    if (epId == 0 || host.empty())
        return false;
    XLA::XlaContactListReqMsg request;
    // The requester's name is made once a thread (again only if the
    // instance key changes), not formatted for every INVITE.
    thread_local int namedKey = -1;
    thread_local char requester[sizeof request.m_requester] = {};
    if (namedKey != gUagateKey || requester[0] == '\0')
    {
        std::snprintf(requester, sizeof requester, "uagate%d", gUagateKey);
        namedKey = gUagateKey;
    }
    std::memcpy(request.m_requester, requester, sizeof requester);
    request.m_epId = static_cast<int32_t>(epId);
    // The thread's reply buffer: a fresh one would clear room for 300
    // contacts on every INVITE.
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(request, reply) != 1 || reply.m_returnCode != 0 || reply.m_numContacts < 1)
        return false;
    const int count = std::min(reply.m_numContacts, XLA::XLA_MAX_CONTACTS);
    for (int i = 0; i < count; ++i)
    {
        const XLA::XlaContact& c = reply.m_contacts[i];
        if (strcasecmp(c.m_host, host.c_str()) == 0 && c.m_port == port)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Found Host and port matching at index %d", i);
            binding = c;
            return true;
        }
    }
    return false;
}

bool determineOriginatingEndpoint(sip_msg_struct_t* rec, char* reason)
{
    if (rec == nullptr || rec->pSipObject == nullptr)
    {
        std::snprintf(reason, SIP_REASON_SIZE, "Missing internal Message structure.");
        return false;
    }
    cSip* sip = rec->pSipObject;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    delete rec->m_xlaEpInfo;
    rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
    XLA::XlaEpInfoReplyMsg& reply = *rec->m_xlaEpInfo;
    const bool qsig = (rec->m_flags & sip_msg_struct_t::FLAG_QSIG_STATE) != 0;
    const eSipMsgId id = sipGetMsgID(sip, false);
    // What a REGISTER's handling reads of the endpoint found here is its id
    // and its attributes, never its registered state (the registration it
    // makes is the registrar's): the look-up spares that read for it.
    const bool withRegistered = id != SIP_MSG_REGISTER;

    // Subscriber by its From user.
    const std::string user = sipFromUriUser(sip);
    const std::string userAtHost = user + "@" + sipFromUriHost(sip);
    sAliases aliases;
    aliases.add(user);
    aliases.add(userAtHost);
    // Both texts as they are, the user empty when the From URI has none (an
    // empty text is no alias to look for).
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Aliases to determine subscriber type of endpoint <%s>, <%s>.",
                   user.c_str(), userAtHost.c_str());
    int32_t type = 0;
    int failure = 1;  // 0 no reason text, 1 not configured, 2 type unknown
    if (aliases.lookUp(reply, withRegistered) && reply.m_accountAuth == 1)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Endpoint type found is subscriber, epId <%d>.", reply.m_epId);
        bool confirmed = true;
        if (contactCheckSkipped(sip, id, traced, traceId))
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "There is no Contact header to enforce the EP founding.");
        else
        {
            XLA::XlaContact binding;
            confirmed = isMsgContactInEpContactList(sip, static_cast<uint32_t>(reply.m_epId), binding);
            if (confirmed)
            {
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "EP is also confirmed based on its Contact header.");
                rec->m_index1 = binding.m_bindingId;
                rec->m_index2 = binding.m_associatedEpId;
            }
            else
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                               "EP Contact header does not exist in DB's contact bindings. It is not a subscriber. "
                               "continue for other EP types.");
        }
        if (confirmed)
        {
            if ((reply.m_attributes3 & kAttr3Vip) != 0)
            {
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Setting VIP status to true.");
                rec->m_flags |= sip_msg_struct_t::FLAG_VIP;
            }
            type = kEpSubscriber;
        }
    }

    if (type == 0)
    {
        // Another endpoint by the hosts of the request.
        aliases.clear();
        std::string a;
        std::string b;
        const std::string ruriHost = requestUriHostOf(sip);
        if (sipparts::viaCount(*sip) == 1 && !ruriHost.empty() && !cMsgIPAddress::isValid(ruriHost.c_str()))
            aliases.add(ruriHost);
        aliases.addPair(sipSetAliasBasedOnTopContact(sip, a, b), a, b);
        aliases.addPair(sipSetAliasBasedOnBottomVia(sip, a, b), a, b);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                       "Aliases to determine none subscriber type of endpoint <%s>, <%s>, <%s>, <%s>, <%s>, <%s>.",
                       aliases.at(0), aliases.at(1), aliases.at(2), aliases.at(3), aliases.at(4), aliases.at(5));
        bool found = aliases.lookUp(reply, withRegistered);
        bool unreliable = false;
        if (!found && sipCmnControl.auth().m_cleanAuthentication)
            failure = 0;
        else if (!found && sipparts::viaCount(*sip) <= 1)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "There is not enough info to find the EP.");
        else if (!found)
        {
            // The Vias above the bottom one, from the one next to it up to
            // the top (index 0 is the top Via).
            aliases.clear();
            const bool both = sipCmnControl.auth().m_centralSbcSupport != 0;
            for (int v = sipparts::viaCount(*sip) - 2; v >= 0 && aliases.count < XLA::XLA_MAX_ALIASES; --v)
            {
                const int n = sipSetAliasBasedOnVia(sip, v, a, b);
                if (n == 0 || a.empty())
                    break;
                aliases.add(a);
                if (n == 2 && both)
                    aliases.add(b);
            }
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                           "Aliases to determine endpoint. Based on unreliable VIA info <%s>, <%s>, <%s>, <%s>, <%s>, "
                           "<%s>.",
                           aliases.at(0), aliases.at(1), aliases.at(2), aliases.at(3), aliases.at(4), aliases.at(5));
            found = aliases.lookUp(reply, withRegistered);
            unreliable = true;
            if (!found)
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Did not find endpoint.");
        }
        if (found && reply.m_accountAuth == 1)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                           unreliable ? "Error: while looking for non-subscriber EP type, XLA indicates of subscriber. "
                                        "epId <%d>."
                                      : "Error: while looking for non subscriber EP type, XLA indicates of a "
                                        "subscriber. epId <%d>.",
                           reply.m_epId);
            failure = 2;
        }
        else if (found)
        {
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, unreliable ? "EP is found. epId <%d>" : "EP is found. epId <%d>.",
                           reply.m_epId);
            if (unreliable && reply.m_attributes == 0)
            {
                SIP_TRACE(SIP_TRC_INFO, "Accepting call from unstrusted endpoint id %d", reply.m_epId);
                OpLogReport(__FILE_NAME__, __LINE__, 2, 2, 0x230190, "Accepting call from unstrusted endpoint id %d",
                            reply.m_epId);
            }
            // Only an endpoint recognised by the request's own hosts gives
            // its associated endpoint; the Vias above the bottom one are
            // written by whoever forwarded the request.
            if (!unreliable)
                rec->m_index2 = reply.m_associatedEpId;
            type = qsig ? kEpQsigGateway : kEpEndpoint;
        }
    }

    if (type == 0)
    {
        if (rec->pSipCtx != nullptr)
        {
            rec->epId = rec->pSipCtx->getEpId();
            rec->profileId = rec->pSipCtx->getEpProfileId();
            setEpType(rec, rec->pSipCtx);
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                           "Returning endpoint id <%d> belonging to profile id <%d> and endpoint type <%d>.", rec->epId,
                           rec->profileId, rec->epType);
            return true;
        }
        if (failure != 0)
        {
            std::string contactHost = hasContact(sip) ? sip->getTopContactHost() : std::string();
            std::snprintf(reason, SIP_REASON_SIZE,
                          failure == 1 ? "Originating Endpoint is not configured or registered on system. Check "
                                         "provisioning of %s, %s, %s, %s."
                                       : "Cannot determine Originating endpoint type. Check provisioning of %s, %s, %s, "
                                         "%s.",
                          user.c_str(), contactHost.c_str(), topViaHostOf(sip).c_str(), requestUriHostOf(sip).c_str());
        }
        return false;
    }
    copyEndpoint(rec, reply, type);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "Returning EpId <%d>, profile Id <%d>, EpType <%d>, XLA defaultHomeDn <%s>,\n Attrs <%d>, Attrs2 "
                   "<%d>, Attrs3 <%d>, accountAuth <%d>, maxSess <%d>, origMaxSess <%d>, termMaxSess <%d>,isTrusted=%d",
                   rec->epId, rec->profileId, rec->epType, rec->defaultHomeDn, rec->epAttrs,
                   static_cast<int>(rec->epAttrs2), rec->epAttrs3, rec->accountAuth, reply.m_maxSess,
                   reply.m_origMaxSess, reply.m_termMaxSess, (rec->m_flags2 & sip_msg_struct_t::FLAG2_TRUSTED) != 0);
    return rec->epId != 0;
}

bool determineResponsibleDomain(sip_msg_struct_t* rec, char* reason)
{
    if (rec == nullptr || rec->pSipObject == nullptr)
    {
        std::snprintf(reason, SIP_REASON_SIZE, "Missing internal Message structure.");
        return false;
    }
    if (!sipCmnControl.m_verifyResponsibleDomains)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "VYT Parms Quv/Sip/VerifyResponsibleDomains is disabled.");
        return true;
    }
    cSip* sip = rec->pSipObject;
    const cSipParserInfo* pi = sip->getParserInfo();
    std::string maddr;
    if (pi != nullptr)
    {
        const sUriOffsets& o = pi->requestUri.offsets;
        const sUriSpan span = o.maddr;
        if (o.text != nullptr && span.offset >= 0 && span.length > 0 && span.offset + span.length <= o.textLength)
            maddr.assign(o.text + span.offset, static_cast<std::size_t>(span.length));
    }
    std::list<std::string> own = sipCmnControl.getSipOwnDomainList();
    if (!maddr.empty())
    {
        std::string m = maddr;
        if (searchList(m, own))
            return true;
        std::snprintf(reason, SIP_REASON_SIZE, "maddr unrecognized");
        return false;
    }
    std::string host = requestUriHostOf(sip);
    std::list<std::string> responsible = sipCmnControl.texts().responsibleDomains;
    if (!searchList(host, own) && !searchList(host, responsible))
    {
        rec->m_flags2 |= sip_msg_struct_t::FLAG2_DOMAIN_NOT_SERVED;
        SIP_TRACE(SIP_TRC_DETAIL, "Domain [%s] does not exist on the YOC domain list.", host.c_str());
    }
    return true;
}

bool sipMtlsCheckApplies(const sip_msg_struct_t* rec)
{
    return rec != nullptr && sipCmnControl.m_identityVerification && rec->m_transport == WIB_TT_TLS &&
           rec->m_connHdl.m_server2server && rec->m_commonName != nullptr && rec->m_commonNameLength > 0;
}

bool sipVerifyMtlsIdentity(sip_msg_struct_t* rec)
{
    cSip* sip = rec->pSipObject;
    const std::string commonName(rec->m_commonName, static_cast<std::size_t>(rec->m_commonNameLength));
    const std::string viaHost = sip != nullptr ? sipparts::viaHostPort(*sip, 0).host : std::string();
    if (viaHost == commonName)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "Identity Verification is successful. Top-via header <%s> matches Common Name passed by TTUD.",
                  viaHost.c_str());
        return true;
    }
    SIP_TRACE(SIP_TRC_INFO, "Top-via header <%s> does NOT match Common name passed by TTUD <%s>.", viaHost.c_str(),
              commonName.c_str());
    SIP_TRACE(SIP_TRC_INFO, "Alias to determine Common Name endpoint <%s>.", commonName.c_str());
    XLA::XlaEpInfoReplyMsg named;
    bool accepted = false;
    if (getEpstateFromXLA(commonName, named) != 0)
        SIP_TRACE(SIP_TRC_INFO, "Identity Verification is UNSUCCESSFUL. Common Name endpoint info is NOT retrieved.");
    else
    {
        aliasList viaAliases;
        addTopVia2AliasList(sip, viaAliases, 0);
        viaAliases.m_searchOrder = 1;
        SIP_TRACE(SIP_TRC_INFO, "Alias to determine Top Via endpoint <%s>.", viaHost.c_str());
        XLA::XlaEpInfoReplyMsg sender;
        if (getEpstateFromXLA(&viaAliases, sender) != 0)
            SIP_TRACE(SIP_TRC_INFO,
                      "Identity Verification is UNSUCCESSFUL. Top-via header endpoint info is NOT retrieved.");
        else if (sender.m_epId == named.m_epId)
        {
            SIP_TRACE(SIP_TRC_INFO, "Endpoint match found between Common name and Top-via header info. EpId is <%d>.",
                      static_cast<int>(named.m_epId));
            return true;
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "Identity Verification is UNSUCCESSFUL. Endpoint info for Common Name Ep and "
                                    "Top-Via header Ep do NOT match.");
        // A subscriber connected without a proxy between: its own endpoint.
        if (rec->epType == kEpSubscriber && sip != nullptr && sipparts::viaCount(*sip) == 1)
        {
            SIP_TRACE(SIP_TRC_INFO, "Identity Verification for directly connected MTLS sub");
            if (static_cast<uint32_t>(rec->epId) == static_cast<uint32_t>(named.m_epId))
            {
                SIP_TRACE(SIP_TRC_INFO, "MTLS-Sub match found between Common name and subscriber EpId [%d]",
                          rec->epId);
                accepted = true;
            }
        }
    }
    if (accepted)
        return true;
    sipSendBadRequestResp("SIP/2.0 403 Forbidden", rec, nullptr,
                          "Failure in Identity Verification between Common Name and Top-Via header");
    char text[256];
    std::snprintf(text, sizeof text, "Certificate Subject Field does not match top VIA header host for msg %s",
                  sip != nullptr ? sipEventId2sipMethod(sipGetMsgID(sip, false)) : "");
    sipRaiseAlarm(217, 9, sipControl.m_hostText.c_str(), "UAGATE", sipControl.m_myLogicalName.c_str(), text);
    return false;
}

void setEpType(sip_msg_struct_t* rec, cSipContext* ctx)
{
    if (rec == nullptr || ctx == nullptr)
        return;
    switch (ctx->getApplKind())
    {
    case SIP_APPL_BASIC_CALL:
    case SIP_APPL_KEYSET_LINE: rec->epType = kEpSubscriber; break;
    case SIP_APPL_QSIG: rec->epType = kEpQsigGateway; break;
    default: rec->epType = kEpEndpoint; break;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "pSipMsgStruct->epType = %d", rec->epType);
}

// ---- parse thread -----------------------------------------------------------------

namespace
{
// The parse thread's name, for its traces (the thread is given it at start).
thread_local const char* tParseThreadName = "parseThr01";

constexpr int32_t kEpAttr3MtlsSupport = 0x2000000;

// Answers 403 with the text, traces and logs it.
void refuseForMtls(sip_msg_struct_t* rec, const char* text)
{
    sipSendBadRequestResp("SIP/2.0 403 Forbidden", rec, nullptr, text);
    SIP_TRACE(SIP_TRC_ERROR, "%s", text);
    OpLogReport("uagate", __LINE__, 34, 2, 0x2301AF, "%s", text);
}
} // namespace

const char* sipPartnerUagateAlias(int key)
{
    switch (key)
    {
    case 11:
    case 12: return "uagate_G2";
    case 21:
    case 22: return "uagate_G1";
    default: return "";
    }
}

void sipTellPartnerToStopTraces(uint32_t traceId, bool traced)
{
    if (cInterNodeComm::mcInterNodeComm == nullptr || !cInterNodeComm::mcInterNodeComm->IsAbleToSend())
        return;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "INFO: Inform stop rtt trace request to partner node.");
    const char* partner = sipPartnerUagateAlias(gUagateKey);
    if (partner[0] == '\0')
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Invalid gUagateKey value %d", gUagateKey);
    VytComMsg_t msg{static_cast<int32_t>(SIP_STOP_RTT_TRACE), VYT_COM_MSG_VERSION, 0, nullptr};
    if (QuvVytComSendMessage(partner, &msg, 2, static_cast<int>(traceId)) != 0)
    {
        static const char* const text = "Unable to communicate with partner node; Failed to stop RTT trace.";
        SIP_TRACE(SIP_TRC_ERROR, "%s", text);
        OpLogReport("uagate", __LINE__, 29, 3, 0x230168, "%s", text);
    }
}

bool sipAdmitByMtlsProvisioning(sip_msg_struct_t* rec)
{
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr)
        return true;
    const int vias = sipparts::viaCount(*sip);
    const sipp_via* top = sipparts::via(*sip, 0);
    if (top == nullptr)
        return true;
    const std::string topHost = sipparts::text(top->host.text);
    char text[SIP_REASON_SIZE];
    // A provisioned endpoint that speaks TLS must do so on a mutual-TLS
    // connection: the record's own attribute word when the endpoint sent it
    // directly, the word of the endpoint its top Via names when proxied.
    if (sipparts::text(top->transport) == "TLS")
    {
        int32_t attrs3 = rec->epAttrs3;
        if (vias > 1)
        {
            const sipparts::sHostPort hp = sipparts::viaHostPort(*sip, 0);
            const std::string aliases[2] = {hp.host + ":" + std::to_string(hp.port), hp.host};
            XLA::XlaEpInfoReplyMsg reply;
            attrs3 = getEpstateFromXLA(aliases, 2, reply) == 0 ? static_cast<int32_t>(reply.m_attributes3) : 0;
        }
        if ((rec->m_flags2 & sip_msg_struct_t::FLAG2_MTLS) == 0 && (attrs3 & kEpAttr3MtlsSupport) != 0)
        {
            std::snprintf(text, sizeof text,
                          "Subscriber or Endpoint %s:%d must establish MTLS connection when provisioned for MTLS "
                          "Support.",
                          topHost.c_str(), static_cast<int>(top->host.port));
            refuseForMtls(rec, text);
            return false;
        }
    }
    // A proxy in front of such an endpoint must mark the hop as mutual TLS.
    if (vias > 1 && !topHost.empty() && (rec->epAttrs3 & kEpAttr3MtlsSupport) != 0)
    {
        const sipp_via* bottom = sipparts::via(*sip, vias - 1);
        std::string mark = bottom != nullptr ? sipparts::text(bottom->xTramoTransport) : std::string();
        for (char& ch : mark)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (mark != "mtls")
        {
            std::snprintf(text, sizeof text,
                          "Proxy Subscriber or Endpoint %s:%d must have x-tramo-transport=mtls tag in its Via header "
                          "and transport type must be TLS, when provisioned for MTLS Support.",
                          bottom != nullptr ? sipparts::text(bottom->host.text).c_str() : "",
                          bottom != nullptr ? static_cast<int>(bottom->host.port) : 0);
            refuseForMtls(rec, text);
            return false;
        }
    }
    return true;
}

namespace
{
// Parses a received message and picks its thread (see sipParseOneMessage);
// a message whose thread is selfQueue (the calling process thread's queue)
// is not forwarded: its block is returned for the caller to handle, in the
// place it holds among the thread's messages. Null: forwarded, answered or
// freed.
quv_msg_block_t* parseMessage(quv_msg_block_t* block, int selfQueue)
{
    auto* rec = static_cast<sip_msg_struct_t*>(block->m_data);
    if (memCleanup.load())
    {
        SIP_TRACE(SIP_TRC_INFO, "Dumptool reset SM: Discard Message in parsequeue");
        sipFreeMsgBlockAndStruct(block);
        return nullptr;
    }
    if (rec == nullptr)
    {
        cQuvThrQueue::quvThrQueueFreeMsgBlock(block);
        return nullptr;
    }
    // Every message taken on is framed by the two PERF lines, whatever way
    // it leaves the thread.
    struct sPerfFrame
    {
        sPerfFrame() { SIP_TRACE(SIP_TRC_PERF, "PERF :BEGIN PARSE Thread Processing"); }
        ~sPerfFrame() { SIP_TRACE(SIP_TRC_PERF, "PERF :END PARSE thread Processing"); }
        sPerfFrame(const sPerfFrame&) = delete;
        sPerfFrame& operator=(const sPerfFrame&) = delete;
    } perf;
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
    rec->pSdpObject = sdp;
    rec->pSmsObject = sms;
    rec->pSipp = qsig;
    rec->m_flags = static_cast<uint8_t>((rec->m_flags & ~0x07) | (sdpState ? 0x01 : 0) | (isupState ? 0x02 : 0) |
                                        (qsigFound ? 0x04 : 0));
    if (rc != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Parse failed. Calling sipFreeMsgBlockAndStruct()");
        sipFreeMsgBlockAndStruct(block);
        return nullptr;
    }
    const eSipMsgId msgId = sipGetMsgID(rec->pSipObject, false);
    const int thread = getThreadId(msgId, rec->pSipObject, gMaxProcessQueues, rec);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "Received SIP %s [ID=%d] from:%s:%d, Thread Id:%d, Tx Id:%p, Dialog Id:%p, epId:%d, epType:%d",
                   getString(msgId), static_cast<int>(msgId), sipTraceAddress(rec->m_remoteAddr.m_addr).m_text,
                   static_cast<int>(rec->m_remoteAddr.m_port),
                   thread, static_cast<void*>(rec->m_transaction), static_cast<void*>(rec->m_eventHandler), rec->epId,
                   rec->epType);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "SIP Message received on ntwk intf[%s:%d]",
                   sipTraceAddress(rec->m_localAddr.m_addr).m_text, static_cast<int>(rec->m_localAddr.m_port));
    // An ACK or a response is not admitted again: neither the mutual-TLS
    // checks nor the originating endpoint apply to it.
    const bool request = !rec->pSipObject->isResponse() && msgId != SIP_MSG_ACK;
    if (request && !sipAdmitByMtlsProvisioning(rec))
    {
        sipFreeMsgBlockAndStruct(block);
        return nullptr;
    }
    if (request && sipCmnControl.auth().m_enableSSOAuthentication)
    {
        if (rec->pSipObject->isXVamexAccessExists())
            rec->m_flags2 |= sip_msg_struct_t::FLAG2_ACCESS_TOKEN;
        // A single-sign-on document goes with the record to the server
        // transaction, which checks it in place of the digest.
        sipTakeSsoDocument(*rec);
    }
    if (thread == SIP_THREAD_IGNORE)
    {
        // A keyset line call copied from the partner may hold its line with
        // neither dialog nor context here.
        checkForSyncedKLCwithNoDialog(sipFromUriUser(rec->pSipObject), false);
        // A 2xx to an INVITE of no call here is acknowledged and its dialog
        // ended (sipStrayAnswer.h); anything else is dropped.
        if (rec->pSipObject->isResponse() && sipEndStrayInviteAnswer(rec) == 0)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "sipParseThread: answer of no call acknowledged and ended");
        else
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "sipParseThread Ignoring this msg.");
        sipFreeMsgBlockAndStruct(block);
        return nullptr;
    }
    if (thread == SIP_THREAD_STOP_TRACE)
    {
        sipTellPartnerToStopTraces(traceId, traced);
        stopActiveRttTrace(traceId, traced);
        sipSendBadRequestResp("SIP/2.0 487 Request Terminated", rec, rec->pSipObject, nullptr);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "LVL1:calling sipFreeMsgBlockAndStruct()");
        sipFreeMsgBlockAndStruct(block);
        return nullptr;
    }
    if (thread < 0 || thread >= gMaxProcessQueues || gProcessQueue == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:[%s] sipParseThread Unable to get call context.",
                       tParseThreadName);
        sipFreeMsgBlockAndStruct(block);
        return nullptr;
    }
    if (request)
    {
        char reason[SIP_REASON_SIZE] = {};
        if ((rec->epId == 0 || rec->epType == 0) && !determineOriginatingEndpoint(rec, reason))
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Failed to determine originating endpoint for message.");
            if (challengeUnknownRegister(rec, msgId))
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "REGISTER of an unknown originator challenged.");
            else if (msgId == SIP_MSG_SUBSCRIBE && !sipCmnControl.m_authResponseEveryone)
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                               "INFO:UAGATE does not send 403 cause VYT AuthResponseEveryone is VytFalse.");
            else
                sipSendBadRequestResp("SIP/2.0 403 Forbidden", rec, rec->pSipObject, reason);
            sipFreeMsgBlockAndStruct(block);
            return nullptr;
        }
        if (msgId == SIP_MSG_NOTIFY && !determineResponsibleDomain(rec, reason))
        {
            sipSendBadRequestResp("SIP/2.0 404 Not Found", rec, rec->pSipObject, reason);
            sipFreeMsgBlockAndStruct(block);
            return nullptr;
        }
    }
    // A response of a provisioned endpoint takes its server-to-server mark
    // here, off the process thread: a look-up by the endpoint id the call's
    // context gave above, before any of the call's handling reads the mark.
    if (rec->pSipObject->isResponse() && rec->epId != 0)
        updateServerToServer(rec);
    if (!sipInFlightEnter(rec))
    {
        // Another copy of this INVITE is on its way: it is answered, this
        // copy is absorbed.
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Copy of an INVITE on its way absorbed.");
        sipFreeMsgBlockAndStruct(block);
        return nullptr;
    }
    if (thread == selfQueue)
        return block;
    const bool high = msgId == SIP_MSG_OPTIONS && !rec->pSipObject->isResponse();
    if (gProcessQueue[thread].ForwardMsg(block, rec, sizeof(sip_msg_struct_t), high) != 0)
    {
        sipInFlightLeave(rec);
        sipFreeMsgBlockAndStruct(block);
    }
    return nullptr;
}
} // namespace

void sipParseOneMessage(quv_msg_block_t* block)
{
    parseMessage(block, -1);
}

namespace
{
// A received message parsed and routed as one task of the data files
// (DalChangeWatch.h): its look-ups of the translation data read the change
// events and the environment once. A thread already in a task (a process
// thread) stays in its own; the task ends with the message, so that what
// the thread does next is not held to it.
void parseAsTask(quv_msg_block_t* block)
{
    const bool own = DAL::dalCurrentTask() == 0;
    if (own)
        DAL::dalTaskBegin();
    sipParseOneMessage(block);
    if (own)
        DAL::dalTaskEnd();
}
} // namespace

namespace
{
// A repeat of a refused INVITE that was queued for parsing before its first
// copy was refused: answered as the intake answers it, without a parse.
bool answeredAsRepeat(quv_msg_block_t* block)
{
    const auto* rec = static_cast<const sip_msg_struct_t*>(block->m_data);
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0 || rec->pMsg[0] != 'I' ||
        !sipAnswerRefusedRepeat(std::string_view(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength)),
                                rec->m_connHdl.m_connId, static_cast<int64_t>(gethrtime())))
        return false;
    sipFreeMsgBlockAndStruct(block);
    return true;
}
} // namespace

namespace
{
// A REGISTER whose thread its text shows goes to that process thread
// unparsed: the thread parses it itself, so that the request crosses from
// the main loop to its process thread once, never through the parse
// thread (two more queue operations and, whenever the parse thread ran
// dry, its sleep and wake-up). One subscriber's REGISTERs keep their order:
// each goes to its address of record's queue in the order received.
bool queuedUnparsed(sip_msg_struct_t* rec)
{
    if (!gIntakeRoute.enabled() || gProcessQueue == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0)
        return false;
    const int thread =
        sipRegisterThreadOfText(rec->pMsg, static_cast<uint32_t>(rec->m_msgLength), gMaxProcessQueues);
    if (thread < 0 || thread >= gMaxProcessQueues)
        return false;
    // Refused (the queue full): the record takes the other road.
    return gProcessQueue[thread].SendMsg(SIPQ_INGRESS_UNPARSED, rec, sizeof(sip_msg_struct_t)) == 0;
}
} // namespace

void sipProcessQueueBlock(int queue, quv_msg_block_t* block)
{
    if (block->m_msgType == SIPQ_INGRESS_UNPARSED)
    {
        block->m_msgType = SIPQ_INGRESS_MSG;
        block = parseMessage(block, queue);
        if (block == nullptr)
            return;
    }
    sipProcessOneMessage(queue, block);
}

int sipTakeIngress(sip_msg_struct_t* rec, bool highPriority)
{
    if (queuedUnparsed(rec))
        return 0;
    if (gIntakeRoute.parseHere())
    {
        if (quv_msg_block_t* block = cQuvThrQueue::quvThrQueueAllocMsgBlock(); block != nullptr)
        {
            block->m_data = rec;
            block->m_length = sizeof(sip_msg_struct_t);
            block->m_msgType = SIPQ_INGRESS_MSG;
            block->m_transId = cQuvThrQueue::getNextTransId();
            parseAsTask(block);
            return 0;
        }
    }
    gIntakeRoute.handedOver();
    const int status = sipQueueRecord(gParseQueue, SIPQ_INGRESS_MSG, rec, "gParseQueue SendMsg SIPQ_INGRESS_MSG",
                                      highPriority);
    if (status != 0)
        gIntakeRoute.parsed();
    return status;
}

void* sipParseThread(void* name)
{
    if (name != nullptr)
        tParseThreadName = static_cast<const char*>(name);
    cThreadInfo* self = cThreadMon::registerSelf(static_cast<const char*>(name));
    for (;;)
    {
        stampAlive(self);
        const timespec deadline = sipNextDeadline();
        int rc = 0;
        quv_msg_block_t* block = gParseQueue.RecvMsg(deadline, rc);
        if (block == nullptr)
            continue;
        if (block->m_msgType == SIPQ_HEARTBEAT && block->m_data == nullptr)
        {
            cQuvThrQueue::quvThrQueueFreeMsgBlock(block);
            continue;
        }
        // Read before: a forwarded block is the process thread's at once.
        const bool handed = block->m_msgType == SIPQ_INGRESS_MSG;
        if (handed && answeredAsRepeat(block))
        {
            gIntakeRoute.parsed();
            continue;
        }
        parseAsTask(block);
        if (handed)
            gIntakeRoute.parsed();
    }
    return nullptr;
}

// ---- process threads --------------------------------------------------------------

namespace
{
// The thread's local event list: the events an UPDATE handler held, moved
// here once it is idle again and replayed before the next queue message.
cLinkedList<cSipEvent>& localEvents()
{
    thread_local cLinkedList<cSipEvent> list("sipProcessThread::l_event_queue");
    return list;
}

// The UPDATE-handler drain: an idle handler of the call without an UPDATE
// of its own in progress gives its held events to the local list.
void drainUph(cSipContext* ctx)
{
    cSipBaseCallpAppl* appl = ctx != nullptr ? ctx->getSipAppl() : nullptr;
    cSipUPH** cell = appl != nullptr ? appl->getUphCell() : nullptr;
    cSipUPH* uph = cell != nullptr ? *cell : nullptr;
    if (uph != nullptr && uph->getState() == cSipUPH::IDLE && !uph->isAsyncUpdateInProgress() &&
        uph->queuedEvents() > 0)
        uph->moveQueue(localEvents());
}

void processMessage(int queue, quv_msg_block_t* block, bool counted)
{
    // The SDP records of the calls this message touches are packed again
    // when it is done: a call waiting for its next event keeps them small.
    cSdpRecordScope sdpRecords;
    // What its handling copies to the partner (a leg answered: its context,
    // endpoint record, application and dialog) leaves as one message, read
    // there whole or not at all.
    cSipSyncBundleScope partnerCopies;
    auto* rec = static_cast<sip_msg_struct_t*>(block->m_data);
    // The lines about a call's message carry its trace (read before the
    // handling: a handler may keep the record).
    const bool ofCall = rec != nullptr && sipQueueMessageOfCall(block->m_msgType);
    const bool traced = ofCall && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = ofCall ? rec->m_traceCallId : 0;
    if (memCleanup.load())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Dump rest SM: Clean memory in processqueue");
        sipInFlightLeave(rec);
        sipFreeMsgBlockAndStruct(block);
        return;
    }
    if (rec == nullptr)
    {
        switch (block->m_msgType)
        {
        case SIPQ_HEARTBEAT:
            checkForTimerExpiries();
            // Registrations of this thread whose registrar did not answer.
            cSipRegistrationAppl::expireWaiting(queue);
            break;
        case SIPQ_TX_TABLE_CLEANUP:
            if (pSipTimerTxData != nullptr)
                pSipTimerTxData->cleanUpHashTable(true);
            break;
        case SIPQ_TRANSIENT_CALLS_AFTER_SYNC:
            handleTransientCallsDueToSync(queue);
            break;
        default:
            SIP_TRACE(SIP_TRC_ERROR, "pSipMsgStruct is null");
            break;
        }
        cQuvThrQueue::quvThrQueueFreeMsgBlock(block);
        return;
    }
    rec->pMsgBlock = block;
    if (block->m_msgType == SIPQ_INGRESS_MSG && rec->m_recvTime > 0)
    {
        const int64_t now = static_cast<int64_t>(gethrtime());
        cSipOvlHandler::noteQueueWait(now - rec->m_recvTime, now);
    }
    SIP_CALL_TRACE(SIP_TRC_PERF, traced, traceId, "PERF :BEGIN PROCESS Thread Processing MsgId:%u", block->m_msgType);
    // Read before the handling: a handler may keep the block.
    const bool networkMessage = block->m_msgType == SIPQ_INGRESS_MSG;
    cSipContext* ctx = nullptr;
    // Processed: the INVITE's transaction and context answer its later
    // copies (a record kept by its call is processed as well).
    sipInFlightLeave(rec);
    const int disposition = sipControl.dispatchQueueMessage(queue, block->m_msgType, rec, &ctx, counted);
    drainUph(ctx);
    // A record the context made open outside a message (its SETUP's context
    // is made by another thread) packs with the others.
    if (ctx != nullptr)
        cSdpRecordScope::noteOpened(ctx, ctx->m_sdpMsg);
    if (networkMessage)
        SIP_CALL_TRACE(SIP_TRC_PERF, traced, traceId, "PERF :END PROCESS Thread processing MsgId");
    else
        SIP_CALL_TRACE(SIP_TRC_PERF, traced, traceId, "PERF :END PROCESS Thread processing Msgid");
    if (disposition == 0)
    {
        // A network message's block is its handler's: it is freed here
        // without the line of a message the thread itself cleans up.
        if (!networkMessage)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "calling sipCleanupMemory() to clean up memory.");
        sipFreeMsgBlockAndStruct(block);
    }
}
} // namespace

void sipProcessOneMessage(int queue, quv_msg_block_t* block)
{
    processMessage(queue, block, true);
}

int sipReplayLocalEvents(int queue)
{
    int replayed = 0;
    cLinkedList<cSipEvent>& list = localEvents();
    while (list.count() > 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Local queue has events");
        cSipEvent* event = list.removeFront();
        if (event == nullptr)
            break;
        auto* rec = static_cast<sip_msg_struct_t*>(event->m_data);
        event->m_data = nullptr;
        event->m_queued = false;
        deleteEvent(event);
        quv_msg_block_t* block = rec != nullptr ? rec->pMsgBlock : nullptr;
        if (block == nullptr)
            continue;
        processMessage(queue, block, false);
        ++replayed;
    }
    return replayed;
}

void* sipProcessThread(void* queueNumber)
{
    const int queue = static_cast<int>(reinterpret_cast<intptr_t>(queueNumber));
    char name[32];
    std::snprintf(name, sizeof name, "ProcessThread_%d", queue);
    cThreadInfo* self = cThreadMon::registerSelf(name);
    // The timer creates and cancels of the messages handled reach the node
    // daemon together: when the queue has nothing more for the thread (it
    // is about to wait), or after a bounded number of messages, so that a
    // busy thread sends one batch for many messages and wakes the daemon
    // once for them.
    constexpr int kMaxMessagesPerTimerBatch = 32;
    VytTmDeferOneWay(1);
    int unflushed = 0;
    for (;;)
    {
        DAL::dalTaskBegin();
        sipReplayLocalEvents(queue);
        if (unflushed >= kMaxMessagesPerTimerBatch || gProcessQueue[queue].getQueueLength() == 0)
        {
            VytTmFlush();
            unflushed = 0;
        }
        stampAlive(self);
        const timespec deadline = sipNextDeadline();
        int rc = 0;
        quv_msg_block_t* block = gProcessQueue[queue].RecvMsg(deadline, rc);
        if (block != nullptr)
        {
            // One message, one read of the data files' change events.
            DAL::dalTaskBegin();
            sipProcessQueueBlock(queue, block);
            ++unflushed;
        }
    }
    return nullptr;
}

// ---- thread start -----------------------------------------------------------------

int set_max_threads(int& parseQueues, int& processQueues)
{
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
    gProcessQueue = queues;
    gMaxProcessQueues = processQueues;
    return 0;
}

int init_threads()
{
    {
        std::lock_guard<std::mutex> lock(cThreadMon::smInstanceMutex);
        cThreadMon::registry();
    }
    init_adding_thread_mutex();
    if (set_max_threads(gMaxParseQueues, gMaxProcessQueues) != 0)
    {
        sipStartupAlarm(6, "Failed to setup internal process thread queues.uagate is shutting down");
        std::exit(-81);
    }
    pthread_attr_t attr;
    sipPrepareThreadAttributes(attr);
    // A thread of the table gets its thread index and its own parser
    // context right after it is entered in the registry.
    auto indexThread = [](pthread_t tid) {
        const int index = sip_pthread_set(tid);
        if (index > 0 && index < WIB_SPI__NUM_THREADS)
            initNbbCtxForThread(index);
        return index;
    };

    // The audit thread first: passes of the shared-memory audit, one at a
    // time; the process cannot run without it.
    sipInstallAuditHooks();
    gAudit.initMsgQueues(sipCmnControl.getMaxMsgQueueSize());
    static char auditName[] = "Audit";
    pthread_t auditTid{};
    if (pthread_create(&auditTid, &attr, sipAuditThread, auditName) != 0)
    {
        sipStartupAlarm(6, "Failed to start process Audit thread.uagate is shutting down");
        std::exit(-72);
    }
    cThreadMon::enter(auditTid, 3, sipAuditThread, nullptr, auditName, auditName, &attr);
    const int auditIndex = indexThread(auditTid);
    SIP_TRACE(SIP_TRC_INFO, "init_threads: Audit thread NBB ctx initialized, thread index %d", auditIndex);

    int processFailures = 0;
    for (int k = 0; k < gMaxProcessQueues; ++k)
    {
        pthread_t tid{};
        void* arg = reinterpret_cast<void*>(static_cast<intptr_t>(k));
        if (pthread_create(&tid, &attr, sipProcessThread, arg) != 0)
        {
            ++processFailures;
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "ProcessThread_%d", k);
        cThreadMon::enter(tid, 3, sipProcessThread, restartThreadCallback, arg, name, &attr);
        const int index = indexThread(tid);
        if (k == 0)
            gFirstProcessThreadId = index;
    }
    if (processFailures != 0)
    {
        sipStartupAlarm(6, "Failed to start process threads.uagate is shutting down");
        std::exit(-78);
    }

    int failures = 0;
    static char parseName[16];
    std::snprintf(parseName, sizeof parseName, "parseThr%02d", 1);
    pthread_t parseTid{};
    if (pthread_create(&parseTid, &attr, sipParseThread, parseName) != 0)
        ++failures;
    else
    {
        cThreadMon::enter(parseTid, 3, sipParseThread, restartThreadCallback, parseName, parseName, &attr);
        indexThread(parseTid);
        gParseThreadsStarted.fetch_add(1);
        // With a parse thread beside it, the main loop parses its messages
        // itself while it has time to spare.
        gIntakeRoute.enable(true);
    }
    pthread_t resMonTid{};
    if (pthread_create(&resMonTid, &attr, sipResourceMonitorThread, nullptr) != 0)
        ++failures;
    pthread_t monitorTid{};
    if (pthread_create(&monitorTid, &attr, uagateThreadMonitor, reinterpret_cast<void*>(10000)) != 0)
        ++failures;
    pthread_t watcherTid{};
    if (sipControl.m_solution == 12 && pthread_create(&watcherTid, &attr, sipZookeeperThread, nullptr) != 0)
        ++failures;
    pthread_attr_destroy(&attr);
    return failures;
}

// ---- thread monitor ---------------------------------------------------------------

void* uagateThreadMonitor(void*)
{
    {
        std::lock_guard<std::mutex> lock(cThreadMon::smInstanceMutex);
        cThreadMon::registry();
    }
    int64_t previous = clockMs();
    SIP_TRACE(SIP_TRC_INFO, "start uagateThreadMonitor, clock time=%lu", static_cast<unsigned long>(previous));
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
            // The interval in force is what was derived: a configured value
            // that is raised to the shortest interval, or 0, is derived (and
            // traced) again at every interval start.
            inForce = d.intervalMs;
            if (!d.exitOnError)
                exitOnError = false;
            cThreadMon::setSleepTime(d.sleep);
            SIP_TRACE(SIP_TRC_INFO, "Check interval %d  exitOnError %d", interval, exitOnError ? 1 : 0);
        }
        previous = clockMs();
        cThreadMon::nextThreadCheck.store(previous);
        SIP_TRACE(SIP_TRC_INFO, "startIntervalTime=%lu, interval=%d", static_cast<unsigned long>(previous), interval);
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
            if (n == 0 || n == half)
            {
                const int status = gParseQueue.SendMsg(SIPQ_HEARTBEAT, nullptr, 0);
                if (status != 0)
                    SIP_TRACE(SIP_TRC_ERROR, "gParseQueue SendMsg failed, status=%d", status);
                // A long audit must not pile heartbeats up behind it.
                if (gAudit.getQueueLength() <= 24)
                {
                    const int auditStatus = gAudit.SendMsg(SIPQ_HEARTBEAT, nullptr, 0);
                    if (auditStatus != 0)
                        SIP_TRACE(SIP_TRC_ERROR, "gAudit SendMsg failed, status=%d", auditStatus);
                }
            }
            g_sip_time = static_cast<int32_t>(wibTime());
            const int64_t now = clockMs();
            cThreadMon::nextThreadCheck.store(now);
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
                sipRefusedInvitesTick(static_cast<int64_t>(gethrtime()));
                sipStampOwnStatus();
                std::string report;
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
            previous = now;
        }
    }
    return nullptr;
}

// ---- cluster control files --------------------------------------------------------

namespace
{
const char* const kClearCalls = "clearcalls.txt";
const char* const kBlockCalls = "blockcalls.txt";
const char kCleared[] = "All calls have been cleared";

bool sameName(const char* name, const char* wanted)
{
    return std::strncmp(name, wanted, 15) == 0;
}

std::string confirmationFile(bool own)
{
    const bool first = gUagateKey == 11;
    return (own == first) ? "callscleared11.txt" : "callscleared22.txt";
}
} // namespace

std::string sipClusterControlDir()
{
    return vyt::nodeDir() + "/etc/platform/";
}

bool sipReadFileContents(const std::string& dir, const char* file, const char* expected)
{
    const std::string path = dir + file;
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipZKThread on uagate%d: file %s NOT read. errno=%s", gUagateKey, path.c_str(),
                  std::strerror(errno));
        return false;
    }
    char line[100] = {};
    if (std::fgets(line, sizeof line, f) == nullptr)
        line[0] = '\0';
    std::fclose(f);
    line[std::strcspn(line, "\n")] = '\0';
    SIP_TRACE(SIP_TRC_INFO, "sipZKThread on uagate%d: file %s read. buffer=%s", gUagateKey, file, line);
    return std::strcmp(line, expected) == 0;
}

void sipClusterControlEvent(const std::string& dir, const char* name, uint32_t mask)
{
    SIP_TRACE(SIP_TRC_INFO, "sipZKThread on uagate%d: %s changed", gUagateKey, name);
    if (sameName(name, kClearCalls))
    {
        SIP_TRACE(SIP_TRC_INFO, "sipZKThread on uagate%d: IN_MOVED_TO (%d) for %s.", gUagateKey,
                  static_cast<int>(mask), name);
        if (!sipReadFileContents(dir, kClearCalls, "Clear all calls"))
            return;
        // Every call is released as a call is ended from here: its ends
        // hear of it (487, cause 16), on the thread that owns the call.
        cSipShmData::sipReleaseCallsForZooKeeper();
        const int ownNumber = gUagateKey == 11 ? 11 : 22;
        if (FILE* f = std::fopen((dir + confirmationFile(true)).c_str(), "w"))
        {
            std::fwrite(kCleared, 1, sizeof kCleared, f);
            std::fclose(f);
            SIP_TRACE(SIP_TRC_INFO, "sipZKThread on uagate%d: file callscleared%d.txt created and written.",
                      gUagateKey, ownNumber);
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "sipZKThread on uagate%d: file callscleared%d.txt could not be opened.",
                      gUagateKey, ownNumber);
        if (::access((dir + confirmationFile(false)).c_str(), F_OK) == 0)
        {
            std::remove((dir + kClearCalls).c_str());
            SIP_TRACE(SIP_TRC_INFO, "sipZKThread on uagate%d: file clearcalls.txt deleted.", gUagateKey);
        }
        else
            SIP_TRACE(SIP_TRC_ERROR,
                      "sipZKThread on uagate%d: Don't delete clearcalls.txt. Other Sip hasn't created it's "
                      "callsCleared file.",
                      gUagateKey);
        return;
    }
    if (!sameName(name, kBlockCalls))
        return;
    if ((mask & IN_DELETE) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "sipZKThread on uagate%d: blockcalls.txt file DELETED. Calls no longer restricted by ZK.",
                  gUagateKey);
        sipControl.m_blockNewCalls = false;
    }
    else if ((mask & IN_MOVED_TO) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "sipZKThread on uagate%d: blockcalls.txt file IN_MOVED_TO.", gUagateKey);
        if (!sipReadFileContents(dir, kBlockCalls, "Block all new calls"))
            return;
        sipControl.m_blockNewCalls = true;
        SIP_TRACE(SIP_TRC_INFO, "sipZKThread on uagate%d: calls restricted, and callsCleared files removed if present.",
                  gUagateKey);
        std::remove((dir + "callscleared11.txt").c_str());
        std::remove((dir + "callscleared22.txt").c_str());
    }
}

void* sipZookeeperThread(void*)
{
    SIP_TRACE(SIP_TRC_INFO, "start sipZKThread");
    const std::string dir = sipClusterControlDir();
    int fd = ::inotify_init();
    if (fd < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipZKThread: inotify_init failed, err=%s(%d).", std::strerror(errno), errno);
        while ((fd = ::inotify_init()) < 0)
        {
            if (bThreadShutDown.load())
                return nullptr;
            std::this_thread::sleep_for(std::chrono::seconds(20));
        }
        SIP_TRACE(SIP_TRC_INFO, "sipZKThread: inotify_init previously failed, and is now successful.");
    }
    const int wd = ::inotify_add_watch(fd, dir.c_str(), IN_DELETE | IN_MOVED_TO);
    SIP_TRACE(SIP_TRC_INFO, "sipZKThread: watch of %s: %d", dir.c_str(), wd);
    alignas(inotify_event) char buffer[16389];
    for (;;)
    {
        SIP_TRACE(SIP_TRC_INFO, "sipZKThread on uagate%d: reading file for zkWd = %d, fdWatch = %d ", gUagateKey, wd,
                  fd);
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "sipZKThread: read <= 0. watchLength = %d, fdWatch = %d, error = %d",
                      static_cast<int>(n), fd, errno);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (bThreadShutDown.load())
            {
                ::close(fd);
                return nullptr;
            }
            continue;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;)
        {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            if (ev->len > 0)
                sipClusterControlEvent(dir, ev->name, ev->mask);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            // The controller writes its files in steps: a second between
            // events, and one more after the last, lets it finish.
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

void checkForSyncedKLCwithNoDialog(const std::string& user, bool clear)
{
    SIP_TRACE(SIP_TRC_INFO, "(%s) Request is for a Line App with key = %s", "checkForSyncedKLCwithNoDialog",
              user.c_str());
    int rc = 0;
    cSipLineApp* line = cSipShmData::findLineAppByKey(user.c_str(), rc);
    if (line == nullptr)
        return;
    // A thread that already holds the line table goes on under its hold.
    const bool locked = !cSipShmData::lockLineApp();
    if (!locked && !cSipShmData::holdsLineApp())
    {
        SIP_TRACE(SIP_TRC_ERROR, "checkForSyncedKLCwithNoDialog: line %s could not be locked", user.c_str());
        return;
    }
    // A call copied from the partner may have neither dialog nor context
    // here: it would hold the line for ever.
    for (int i = 0; i < line->m_callCount && i < cSipLineApp::MAX_CALLS;)
    {
        const std::string key(line->m_calls[i].callKey, strnlen(line->m_calls[i].callKey, cSipLineApp::CALL_KEY_SIZE));
        cSipKeysetLineCall* call = cSipShmData::findKeysetLineCallByKey(key.c_str(), rc);
        const bool dialog = call != nullptr && call->getActiveDialogIndex() >= 0 &&
                            cSipShmData::findDialogByIndex(call->getActiveDialogIndex(), rc) != nullptr;
        // The call's own link to its context decides: a context that merely
        // bears the same Call-ID is not the call's.
        const bool context = call != nullptr && call->getCallContext() != nullptr;
        if (dialog || context)
        {
            ++i;
            continue;
        }
        SIP_TRACE(SIP_TRC_INFO, "checkForSyncedKLCwithNoDialog: line %s: call %s without dialog or context removed%s",
                  user.c_str(), key.c_str(), clear ? " (network request)" : "");
        // The line's own removal frees the call's record, makes an emptied
        // line idle and tells its watchers (when asked to).
        if (!line->removeCall(key.c_str(), false, clear))
            ++i;
    }
    if (locked)
        cSipShmData::unlockLineApp();
}

// ---- audit thread and clean-up after synchronisation ---------------------------------

namespace
{
// The release request of the audit: the object's kind, its pool index (for
// endpoint records) and its address in this process.
struct sAuditRelease
{
    int32_t kind;
    int32_t index;
    void* object;
};

thread_local cThreadInfo* tAuditSelf = nullptr;
} // namespace

int sipPostAuditRelease(int64_t thread, eAuditObj kind, void* object, int32_t index)
{
    if (gProcessQueue == nullptr || gMaxProcessQueues < 1)
        return -1;
    // An object of no thread of this process is released by thread 0.
    const int queue = thread >= 0 && thread < gMaxProcessQueues ? static_cast<int>(thread) : 0;
    const sAuditRelease request{kind, index, object};
    auto* rec = new sip_msg_struct_t(reinterpret_cast<const char*>(&request), sizeof request, 0, false);
    // The audit reports a failed send itself, with this status: the record
    // is not the receiver's then and goes here.
    const int status = gProcessQueue[queue].SendMsg(SIPQ_AUDIT_RELEASE, rec, sizeof(sip_msg_struct_t));
    if (status != 0)
        delete rec;
    return status;
}

void sipAuditReleaseFromQueue(const sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "Internal SHM Audit Thread has Requested Releasing an object");
    sAuditRelease request{};
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength != static_cast<int32_t>(sizeof request))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Audit release request of a wrong size dropped");
        return;
    }
    std::memcpy(&request, rec->pMsg, sizeof request);
    cSipAuditShmInternal::sipAuditReleaseSipObject(static_cast<eAuditObj>(request.kind), request.object,
                                                   request.index);
}

bool sipQueueAuditPass(bool timerDriven)
{
    auto* rec = new sip_msg_struct_t(nullptr, 0, 0, false);
    return sipQueueRecord(gAudit, timerDriven ? SIPQ_AUDIT_TIMER : SIPQ_AUDIT_NOW, rec, "gAudit SendMsg") == 0;
}

void sipInstallAuditHooks()
{
    sSipAuditHooks hooks;
    hooks.postRelease = sipPostAuditRelease;
    hooks.stamp = [] {
        if (tAuditSelf != nullptr)
            stampAlive(tAuditSelf);
    };
    hooks.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    hooks.shuttingDown = [] { return bThreadShutDown.load(); };
    hooks.queuePass = sipQueueAuditPass;
    cSipAuditShmInternal::setHooks(hooks);
}

void sipAuditOneMessage(quv_msg_block_t* block)
{
    if (memCleanup.load())
        SIP_TRACE(SIP_TRC_INFO, "Dumptool reset SM: Discard message in Auditqueue");
    else if (bThreadShutDown.load())
        SIP_TRACE(SIP_TRC_INFO, "Shutting down in progress. Do not Audit SHM");
    else if (block->m_msgType == SIPQ_AUDIT_TIMER || block->m_msgType == SIPQ_AUDIT_NOW)
    {
        SIP_TRACE(SIP_TRC_PERF, "PERF :BEGIN SHM-AUDIT Thread Processing");
        cSipAuditShmInternal audit;
        audit.startAudit(block->m_msgType == SIPQ_AUDIT_TIMER);
        SIP_TRACE(SIP_TRC_PERF, "PERF :END SHM-AUDIT Thread Processing");
    }
    if (block->m_data != nullptr)
        sipFreeMsgBlockAndStruct(block);
    else
        cQuvThrQueue::quvThrQueueFreeMsgBlock(block);
}

void* sipAuditThread(void*)
{
    tAuditSelf = cThreadMon::registerSelf("Audit");
    for (;;)
    {
        stampAlive(tAuditSelf);
        const timespec deadline = sipNextDeadline();
        int rc = 0;
        quv_msg_block_t* block = gAudit.RecvMsg(deadline, rc);
        if (block != nullptr)
            sipAuditOneMessage(block);
    }
    return nullptr;
}

int sipQueueTransientCallsClearing()
{
    int queued = 0;
    for (int q = 0; gProcessQueue != nullptr && q < gMaxProcessQueues; ++q)
    {
        const int status = gProcessQueue[q].SendMsg(SIPQ_TRANSIENT_CALLS_AFTER_SYNC, nullptr, 0, true);
        if (status == 0)
            ++queued;
        else
            SIP_TRACE(SIP_TRC_ERROR, "gProcessQueue SendMsg SIPQ_TRANSIENT_CALLS_AFTER_SYNC failed, status=%d", status);
    }
    return queued;
}

int handleTransientCallsDueToSync(int queue)
{
    int count = 0;
    for (int32_t index = 0; index < cSipShmData::contextsPerRange(); ++index)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, true);
        if (ctx == nullptr || rc != 0 || ctx->getThreadId() != queue || ctx->getCallState() > 0x17FF)
            continue;
        SIP_TRACE(SIP_TRC_INFO, "clearTransientCalls: Context %d will be cleared", index);
        cSip empty;
        ctx->sipReleaseCall(&empty, 16, 0, 16, 0, std::string());
        ctx->setCallState(eTerminated, false);
        ctx->sipPerformCleanup(false, false, true);
        ++count;
    }
    SIP_TRACE(SIP_TRC_INFO, "clearTransientCalls: %d contexts cleared", count);
    return count;
}
