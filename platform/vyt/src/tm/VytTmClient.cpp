// The VytTm* calls. On a node (VYT_TM_SERVICE_NAME has a queue) the timers
// live in the node daemon's timer service. A timer addressed to this process
// itself (see VytTm.h) is named by the process from a block of numbers the
// daemon leased to it and is created and cancelled with one-way messages;
// every other call is a request to the daemon. Without a daemon, the
// STAND-ALONE mode: a timer service on a thread of this process, delivering
// expiries through VytComSendMessage (see VytTm.h).
#include "VytClock.h"
#include "VytCom.h"
#include "VytTmComSink.h"
#include "VytPaths.h"
#include "VytTmProtocol.h"
#include "../com/VytComProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace vyt::tm
{
namespace
{
constexpr int kRequestTimeoutMs = 2000;

struct sStandAlone
{
    cMonotonicClock m_clock;
    cComSink m_sink;
    cVytTimerService m_service{m_clock, m_sink, vyt::nodeId()};
    cVytTimerThread m_thread{m_service, m_clock};
};

enum class eMode
{
    Unknown,
    Daemon,
    StandAlone
};

std::mutex gModeMutex;
// Set once (under gModeMutex, with gStandAlone before it); read without the
// lock once set.
std::atomic<eMode> gMode{eMode::Unknown};
sStandAlone* gStandAlone = nullptr;  // lives until the process ends

[[gnu::noinline]] eMode settleMode()
{
    std::lock_guard<std::mutex> g(gModeMutex);
    if (gMode.load(std::memory_order_relaxed) == eMode::Unknown)
    {
        VytComQueueInfo_t qi{};
        const int savedErrno = VytErrno;
        if (VytComQueueInfo(VYT_TM_SERVICE_NAME, &qi) == VytSuccess && qi.state >= VYT_COM_QUEUE_DIRECT)
        {
            gMode.store(eMode::Daemon, std::memory_order_release);
        }
        else
        {
            gStandAlone = new sStandAlone();
            gMode.store(eMode::StandAlone, std::memory_order_release);
        }
        VytErrno = savedErrno;
    }
    return gMode.load(std::memory_order_relaxed);
}

eMode mode()
{
    const eMode known = gMode.load(std::memory_order_acquire);
    return known != eMode::Unknown ? known : settleMode();
}

// One request to the daemon's service; 0 or an error number, reply filled.
int request(std::int32_t type, const void* body, std::int32_t length, sTmReply& reply)
{
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, length, const_cast<void*>(body)};
    VytComMsg_t answer{0, 0, static_cast<std::int32_t>(sizeof(reply)), &reply};
    if (VytComSendReceive(VYT_TM_SERVICE_NAME, &msg, kRequestTimeoutMs, &answer) != VytSuccess)
        return VytErrno;
    if (answer.length != static_cast<std::int32_t>(sizeof(reply)))
        return VYT_EINVAL;
    return reply.m_errno;
}

// ---- timers of the process itself, without a round trip ----------------------

constexpr std::uint32_t kBlockSize = 16384;                    // numbers per lease
constexpr std::int64_t kSecondNs = 1000000000LL;
constexpr std::int64_t kLeaseRetryNs = kSecondNs;              // after a refused lease: requests meanwhile
constexpr std::int64_t kOwnCheckNs = kSecondNs;                // how long "addressed to me" is trusted
constexpr std::int64_t kSweepEveryNs = 10 * kSecondNs;
constexpr std::int64_t kLostAfterNs = 300 * kSecondNs;         // one-shot whose expiry never came
constexpr std::int64_t kKeepBlockNs = 600 * kSecondNs;         // used-up blocks still recognised

std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kSecondNs + ts.tv_nsec;
}

bool fastExpiryFilter(const char* body, std::int32_t length);

// The calling thread defers its one-way messages to the next flush.
thread_local bool tDeferOneWay = false;
// Deferred messages sent together at most (one batch message).
constexpr int kBatchMax = 32;
// How long deferred messages may wait for more to join them (the deferred
// creates carry their age, so the wait does not make them fire late).
constexpr std::int64_t kHoldNs = 2000000;
constexpr std::int64_t kMsNs = 1000000;

// A timer made on the fast path whose expiry was not handed out yet.
struct sOwnLive
{
    std::int64_t m_deadline = 0;
    std::uint16_t m_receiver = 0;   // index of the receiver's name (cOwnTimers::m_receivers)
    bool m_repeat = false;
};

// The live timers of the fast path by number, found without hashing: the
// numbers come in sequence from the leased blocks, so a number names its
// slot (number modulo the slot count) and consecutive timers sit side by
// side. A timer still live when a number kSlots later wants its slot (a
// long timer among many short ones) leaves that number to a small map.
class cLiveTable
{
public:
    sOwnLive* find(std::uint32_t number)
    {
        if (!m_slots.empty())
        {
            sSlot& s = m_slots[number & (kSlots - 1)];
            if (s.m_number == number)
                return &s.m_live;
        }
        if (m_overflow.empty())
            return nullptr;
        const auto it = m_overflow.find(number);
        return it == m_overflow.end() ? nullptr : &it->second;
    }
    // number is not in the table (numbers are never 0 and never reused
    // while live).
    sOwnLive& add(std::uint32_t number)
    {
        if (m_slots.empty())
            m_slots.resize(kSlots);
        sSlot& s = m_slots[number & (kSlots - 1)];
        if (s.m_number != 0)
            return m_overflow[number] = sOwnLive{};
        s.m_number = number;
        s.m_live = sOwnLive{};
        return s.m_live;
    }
    void drop(std::uint32_t number)
    {
        if (!m_slots.empty())
        {
            sSlot& s = m_slots[number & (kSlots - 1)];
            if (s.m_number == number)
            {
                s.m_number = 0;
                return;
            }
        }
        if (!m_overflow.empty())
            m_overflow.erase(number);
    }
    // Drops every timer for which drop(timer) says so; how many.
    template <class tPred>
    int dropIf(tPred&& drop)
    {
        int n = 0;
        for (sSlot& s : m_slots)
            if (s.m_number != 0 && drop(s.m_live))
            {
                s.m_number = 0;
                ++n;
            }
        for (auto it = m_overflow.begin(); it != m_overflow.end();)
            if (drop(it->second))
            {
                it = m_overflow.erase(it);
                ++n;
            }
            else
                ++it;
        return n;
    }
    void clear()
    {
        for (sSlot& s : m_slots)
            s.m_number = 0;
        m_overflow.clear();
    }

private:
    static constexpr std::uint32_t kSlots = 16384;   // a power of two
    struct sSlot
    {
        std::uint32_t m_number = 0;   // 0: free
        sOwnLive m_live;
    };
    std::vector<sSlot> m_slots;   // made at the first timer
    std::unordered_map<std::uint32_t, sOwnLive> m_overflow;
};

class cOwnTimers
{
public:
    // -1: not for this path (the caller makes a request); else 0 or an error number.
    int create(const char* receiver, int kind, std::int32_t durationMs, int option, const void* userData,
               VytTmTimerId& id)
    {
        // What the daemon would refuse it answers itself.
        if (receiver[0] == '\0' || durationMs < 0 || ((option & VYT_TM_OPT_REPEAT) != 0 && durationMs == 0))
            return -1;
        std::lock_guard<std::mutex> g(m_mutex);
        const std::int64_t now = nowNs();
        refresh();
        if (!addressedToMe(receiver, now))
            return -1;
        const int receiverIndex = internReceiver(receiver);
        if (receiverIndex < 0 || !haveNumber(now))
            return -1;
        const std::uint32_t number = m_next++;
        if (m_next - m_blocks.back().m_first >= m_blocks.back().m_count)
            m_blocks.back().m_retired = now;   // used up: the next create leases anew
        // Stamped with the time it was sent: it may wait in the daemon's
        // ring until the daemon's next wake-up (see oneWay). A deferred one
        // is stamped again when its batch goes.
        sTmCreateIdAtReq req{};
        stamp(req, 0, now);
        sTmCreateIdReq& c = req.m_create;
        c.m_timerId = makeId(number);
        std::memcpy(c.m_timer.m_receiver, receiver, strnlen(receiver, VYT_TM_MAX_RECEIVER));
        c.m_timer.m_kind = kind;
        c.m_timer.m_durationMs = durationMs;
        c.m_timer.m_option = option;
        if (userData != nullptr)
            std::memcpy(c.m_timer.m_userData, userData, VYT_TM_USER_DATA_SIZE);
        // Known before the daemon can fire it.
        sOwnLive& live = m_live.add(number);
        live.m_deadline = now + std::int64_t(durationMs) * 1000000;
        live.m_repeat = (option & VYT_TM_OPT_REPEAT) != 0;
        live.m_receiver = static_cast<std::uint16_t>(receiverIndex);
        // Sent (or deferred) under the lock: no thread sends a number of
        // this block after the request for the next block, which ends this
        // one at the daemon (the deferred ones go before that request).
        const int err = tDeferOneWay ? deferCreate(req, number, live.m_deadline)
                                     : oneWay(VYT_MSG_TM_CREATE_ID_AT, &req, sizeof(req), live.m_deadline);
        if (err != 0)
        {
            m_live.drop(number);
            return err;
        }
        id = c.m_timerId;
        if (now >= m_nextSweep)
            sweep(now);
        return 0;
    }

    // -1: not a timer of this path; else 0 or VYT_EINVAL.
    int cancel(const VytTmTimerId& id)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        refresh();
        std::uint32_t number = 0;
        if (!mine(id, number))
            return -1;
        const sOwnLive* live = m_live.find(number);
        if (live == nullptr)
            return VYT_EINVAL;   // its expiry was handed out, or it was cancelled before
        if (!addressedToMe(m_receivers[live->m_receiver].c_str(), nowNs()))
            return -1;           // its expiry no longer comes here: the daemon decides
        const std::int64_t due = live->m_deadline;
        m_live.drop(number);
        // A create still deferred never goes: the daemon hears of neither.
        if (undefer(number))
            return 0;
        // Should the daemon fire it before this arrives, or this not arrive,
        // the expiry is dropped here (fastExpiryFilter). It need not reach
        // the daemon before the timer is due.
        cancelAtDaemon(id, due);
        return 0;
    }

    // After a request cancelled the timer (another process's timer of this
    // block is cancelled by request too).
    void forget(const VytTmTimerId& id)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        refresh();
        std::uint32_t number = 0;
        if (mine(id, number))
            m_live.drop(number);
    }

    // Forgets the timers addressed to receiver; how many there were.
    int forgetReceiver(const char* receiver)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        refresh();
        return m_live.dropIf([this, receiver](const sOwnLive& live) { return m_receivers[live.m_receiver] == receiver; });
    }

    // Sends the deferred messages of every thread: 0 or an error number
    // (their timers are then forgotten: they were never created).
    int flush()
    {
        // Nothing deferred (the count changes under the mutex only): no
        // message to send, and nothing to start again after a fork that
        // the next call under the mutex would not start again itself.
        if (m_batchCount.load(std::memory_order_acquire) == 0)
            return 0;
        std::lock_guard<std::mutex> g(m_mutex);
        refresh();
        return flushLocked();
    }

    // The deferred one-way messages not yet sent.
    int deferred() { return m_batchCount.load(std::memory_order_acquire); }

    // Milliseconds until the deferred messages should go: -1 when there are
    // none, 0 when now. They wait at most kHoldNs after the first of them,
    // and a deferred create no longer than its own duration.
    int dueMs()
    {
        if (m_batchCount.load(std::memory_order_acquire) == 0)
            return -1;
        std::lock_guard<std::mutex> g(m_mutex);
        refresh();
        if (m_batchCount == 0)
            return -1;
        const std::int64_t now = nowNs();
        // Rounded up: the hold is a wish; rounded down: a create's duration is a limit.
        std::int64_t due = (m_batchFirstNs + kHoldNs - now + kMsNs - 1) / kMsNs;
        for (const sDeferredCreate& c : m_batchCreates)
            due = std::min(due, (c.m_dueNs - now) / kMsNs);
        return due <= 0 ? 0 : static_cast<int>(due);
    }

    // true: drop the expiry (its timer was cancelled here).
    bool filter(const VytTmNotifyMsg& msg)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        refresh();
        std::uint32_t number = 0;
        if (!mine(msg.m_timerId, number))
            return false;
        if (const sOwnLive* live = m_live.find(number))
        {
            if (!live->m_repeat)
                m_live.drop(number);   // handed out: a cancel from now on finds it expired
            return false;
        }
        // Cancelled here while the expiry was on its way. A repeating timer
        // is cancelled again (the first cancel may not have arrived).
        cancelAtDaemon(msg.m_timerId, 0);
        return true;
    }

private:
    struct sBlock
    {
        std::uint32_t m_first = 0;
        std::uint32_t m_count = 0;
        std::int64_t m_retired = 0;   // when it was used up; 0 while in use
    };
    struct sOwn
    {
        std::string m_receiver;
        bool m_own = false;
        std::int64_t m_checked = 0;
    };

    // State of another registration or of the parent process (after fork) is
    // not this process's: start again.
    void refresh()
    {
        const int pid = vyt::com::ownPid();
        const std::uint64_t generation = vyt::com::registrationGeneration();
        if (pid == m_pid && generation == m_generation)
            return;
        m_pid = pid;
        m_generation = generation;
        m_live.clear();
        m_blocks.clear();
        m_own.clear();
        m_receivers.clear();
        m_leaseRetry = 0;
        m_mayWait = -1;
        m_batch.clear();
        m_batchCount = 0;
        m_batchCreates.clear();
    }

    VytTmTimerId makeId(std::uint32_t number) const
    {
        VytTmTimerId id = m_idTemplate;
        std::memcpy(&id.m_bytes[4], &number, 4);
        return id;
    }

    // Index of receiver in m_receivers (added when new); -1 when the table
    // is full (the timer is then made by request). A process addresses its
    // timers to a few names only: its own and its backup aliases.
    int internReceiver(const char* receiver)
    {
        for (std::size_t i = 0; i < m_receivers.size(); ++i)
            if (m_receivers[i] == receiver)
                return static_cast<int>(i);
        if (m_receivers.size() >= kMaxReceivers)
            return -1;
        m_receivers.emplace_back(receiver);
        return static_cast<int>(m_receivers.size() - 1);
    }

    // The id is of a block leased to this process (in use or used up lately).
    bool mine(const VytTmTimerId& id, std::uint32_t& number) const
    {
        if (m_blocks.empty() || std::memcmp(id.m_bytes, m_idTemplate.m_bytes, 4) != 0)
            return false;
        number = VytTmTimerNumber(id);
        for (auto b = m_blocks.rbegin(); b != m_blocks.rend(); ++b)
            if (number - b->m_first < b->m_count)
                return true;
        return false;
    }

    // An expiry to receiver reaches this process: its own logical name, or a
    // backup alias that delivers to it now. Kept for a second.
    bool addressedToMe(const char* receiver, std::int64_t now)
    {
        for (sOwn& o : m_own)
            if (o.m_receiver == receiver && now - o.m_checked < kOwnCheckNs)
                return o.m_own;
        const bool own = lookUpOwn(receiver);
        for (sOwn& o : m_own)
            if (o.m_receiver == receiver)
            {
                o.m_own = own;
                o.m_checked = now;
                return own;
            }
        if (m_own.size() >= 64)
            m_own.clear();
        m_own.push_back(sOwn{receiver, own, now});
        return own;
    }

    static bool lookUpOwn(const char* receiver)
    {
        const std::string me = vyt::com::ownName();
        if (me.empty())
            return false;
        if (me == receiver)
            return true;
        const int savedErrno = VytErrno;
        VytComAliasInfo_t* info = nullptr;
        bool own = false;
        if (VytComAliasInfo(receiver, &info) == VytSuccess && info != nullptr)
        {
            if (info->kind == VYT_COM_ALIAS_BACKUP)
            {
                // The member a message to the alias goes to: the primary while
                // it runs, else the secondary.
                const VytComAliasMember_t* target = nullptr;
                for (int role : {VYT_COM_ROLE_PRIMARY, VYT_COM_ROLE_SECONDARY})
                    for (int i = 0; i < info->count && target == nullptr; ++i)
                        if (info->member[i].role == role && info->member[i].state == VYT_COM_MEMBER_RUNNING)
                            target = &info->member[i];
                own = target != nullptr && me == target->name;
            }
            std::free(info);
        }
        VytErrno = savedErrno;
        return own;
    }

    // A number of the block in use, leasing a new block when it is used up.
    bool haveNumber(std::int64_t now)
    {
        if (!m_blocks.empty() && m_blocks.back().m_retired == 0)
            return true;
        if (now < m_leaseRetry)
            return false;
        // The deferred numbers of the block belong before its end.
        flushLocked();
        sTmLeaseReq req{static_cast<std::int32_t>(kBlockSize)};
        sTmReply reply{};
        const int savedErrno = VytErrno;
        const int rc = request(VYT_MSG_TM_LEASE_REQ, &req, sizeof(req), reply);
        VytErrno = savedErrno;
        const std::uint32_t first = VytTmTimerNumber(reply.m_timerId);
        if (rc != 0 || reply.m_count <= 0 || static_cast<std::uint32_t>(reply.m_count) > kBlockSize || first == 0 ||
            reply.m_timerId.m_bytes[2] != VYT_TM_ID_FLAG)
        {
            m_leaseRetry = now + kLeaseRetryNs;   // e.g. not registered: requests until then
            return false;
        }
        if (!m_blocks.empty() && std::memcmp(reply.m_timerId.m_bytes, m_idTemplate.m_bytes, 4) != 0)
        {
            m_blocks.clear();   // another node's daemon: old blocks say nothing any more
            m_live.clear();
        }
        m_idTemplate = reply.m_timerId;
        std::memset(&m_idTemplate.m_bytes[4], 0, 4);
        m_blocks.push_back(sBlock{first, static_cast<std::uint32_t>(reply.m_count), 0});
        m_next = first;
        vyt::com::setExpiryFilter(&fastExpiryFilter);
        return true;
    }

    // dueNs: the timer's deadline (monotonic clock), 0 when not known.
    void cancelAtDaemon(const VytTmTimerId& id, std::int64_t dueNs)
    {
        sTmIdReq req{id};
        const int savedErrno = VytErrno;
        oneWay(VYT_MSG_TM_CANCEL_ONEWAY, &req, sizeof(req), dueNs);
        VytErrno = savedErrno;
    }

    // A one-way message: deferred when the calling thread defers (sent with
    // the batch when it is full), else sent after the deferred ones (the
    // daemon sees every message in the order made). dueNs (monotonic clock;
    // 0: at once): the message need not reach the daemon before then, so
    // that it goes without waking the daemon when the daemon wakes by then
    // anyway. 0 or an error number.
    int oneWay(std::int32_t type, const void* body, std::int32_t length, std::int64_t dueNs)
    {
        if (!mayWait())
            dueNs = 0;
        if (!tDeferOneWay)
        {
            flushLocked();
            return sendOneWay(type, const_cast<void*>(body), length, dueNs);
        }
        appendDeferred(type, body, length, nowNs(), dueNs);
        return ++m_batchCount >= kBatchMax ? flushLocked() : 0;
    }

    // Whether the one-way messages may wait in the daemon's ring until it
    // wakes: not on a node with a moved clock that this process does not
    // run on (started outside the node), whose stamps cannot say what the
    // moved clock read when they were made.
    bool mayWait()
    {
        if (m_mayWait < 0)
            m_mayWait = vyt::movedClockActive() || ::access(vyt::movedClockDefaultPath().c_str(), F_OK) != 0 ? 1 : 0;
        return m_mayWait == 1;
    }

    // Stamps a create that waited ageNs here and goes at sentNs (monotonic
    // clock), with the moved clock's offset (-1: none).
    static void stamp(sTmCreateIdAtReq& req, std::int64_t ageNs, std::int64_t sentNs)
    {
        req.m_ageNs = ageNs;
        req.m_sentNs = sentNs;
        req.m_clockOffsetNs = vyt::movedClockActive() ? vyt::movedClockOffsetNs() : -1;
    }

    // A deferred create of timer number, made as req says and due at dueNs.
    int deferCreate(const sTmCreateIdAtReq& req, std::uint32_t number, std::int64_t dueNs)
    {
        const std::size_t at =
            appendDeferred(VYT_MSG_TM_CREATE_ID_AT, &req, sizeof(req), req.m_sentNs, mayWait() ? dueNs : 0);
        m_batchCreates.push_back(sDeferredCreate{number, at, req.m_sentNs, dueNs});
        return ++m_batchCount >= kBatchMax ? flushLocked() : 0;
    }

    // Takes the deferred create of timer number out of the batch: false when
    // there is none (it went, or it was not deferred).
    bool undefer(std::uint32_t number)
    {
        for (auto c = m_batchCreates.begin(); c != m_batchCreates.end(); ++c)
        {
            if (c->m_number != number)
                continue;
            constexpr std::size_t kHead = 2 * sizeof(std::int32_t);
            constexpr std::size_t kEntry = kHead + sizeof(sTmCreateIdAtReq);
            m_batch.erase(c->m_offset - kHead, kEntry);
            for (auto later = c + 1; later != m_batchCreates.end(); ++later)
                if (later->m_offset > c->m_offset)
                    later->m_offset -= kEntry;
            m_batchCreates.erase(c);
            --m_batchCount;
            return true;
        }
        return false;
    }

    // Adds an entry, made at now and due at dueNs, to the batch; where its
    // body starts.
    std::size_t appendDeferred(std::int32_t type, const void* body, std::int32_t length, std::int64_t now,
                               std::int64_t dueNs)
    {
        if (m_batchCount == 0)
        {
            m_batchFirstNs = now;
            m_batchDueNs = dueNs;
        }
        else
            m_batchDueNs = std::min(m_batchDueNs, dueNs);
        const std::int32_t head[2] = {type, length};
        m_batch.append(reinterpret_cast<const char*>(head), sizeof head);
        const std::size_t at = m_batch.size();
        m_batch.append(static_cast<const char*>(body), static_cast<std::size_t>(length));
        return at;
    }

    // The deferred messages as one (a single one as itself).
    int flushLocked()
    {
        if (m_batchCount == 0)
            return 0;
        // Each deferred create says how long it waited here and when it
        // went, so that neither the wait here nor one in the daemon's ring
        // makes it fire late.
        const std::int64_t now = nowNs();
        for (const sDeferredCreate& c : m_batchCreates)
        {
            sTmCreateIdAtReq req;
            std::memcpy(&req, m_batch.data() + c.m_offset, sizeof req);
            stamp(req, std::max<std::int64_t>(0, now - c.m_madeNs), now);
            std::memcpy(m_batch.data() + c.m_offset, &req, sizeof req);
        }
        int err = 0;
        if (m_batchCount == 1)
        {
            std::int32_t head[2];
            std::memcpy(head, m_batch.data(), sizeof head);
            err = sendOneWay(head[0], m_batch.data() + sizeof head, head[1], m_batchDueNs);
        }
        else
            err = sendOneWay(VYT_MSG_TM_BATCH_ONEWAY, m_batch.data(), static_cast<std::int32_t>(m_batch.size()),
                             m_batchDueNs);
        if (err != 0)
            for (const sDeferredCreate& c : m_batchCreates)
                m_live.drop(c.m_number);
        m_batch.clear();
        m_batchCount = 0;
        m_batchCreates.clear();
        return err;
    }

    // A message to the daemon that gets no answer; 0 or an error number. With
    // no answer to wait for, nothing else paces the sender: while the
    // daemon's queue is full, this waits for room (up to the time-out of a
    // request), as a request would have waited for its answer. dueNs as for
    // oneWay: the daemon publishes when it wakes next (its earliest deadline
    // at most), and a message not due before then goes into its ring
    // without waking it; the daemon takes it at that wake-up, before it
    // delivers the expiries due then. In the ring it outlives this process.
    static int sendOneWay(std::int32_t type, const void* body, std::int32_t length, std::int64_t dueNs)
    {
        VytComMsg_t msg{type, VYT_COM_MSG_VERSION, length, const_cast<void*>(body)};
        vyt::com::sWireHdr hdr;
        vyt::com::initHeader(hdr, vyt::com::WIRE_KIND_MESSAGE, msg, VYT_COM_WAIT);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
        if (vyt::com::sendToName(VYT_TM_SERVICE_NAME, hdr, body, &deadline, dueNs) == VytSuccess)
            return 0;
        return VytErrno;
    }

    // Forgets one-shot timers whose expiry never came (the daemon refused
    // them, or a fail-over sent it elsewhere) and blocks used up long ago.
    void sweep(std::int64_t now)
    {
        m_nextSweep = now + kSweepEveryNs;
        m_live.dropIf([now](const sOwnLive& live) { return !live.m_repeat && now - live.m_deadline > kLostAfterNs; });
        while (m_blocks.size() > 1 && m_blocks.front().m_retired != 0 && now - m_blocks.front().m_retired > kKeepBlockNs)
            m_blocks.pop_front();
    }

    std::mutex m_mutex;
    int m_pid = 0;
    std::uint64_t m_generation = 0;
    VytTmTimerId m_idTemplate{};
    std::deque<sBlock> m_blocks;           // oldest first; the last is in use unless retired
    std::uint32_t m_next = 0;
    std::int64_t m_leaseRetry = 0;
    std::int64_t m_nextSweep = 0;
    int m_mayWait = -1;                    // mayWait: -1 not looked at yet
    cLiveTable m_live;   // created here, expiry not handed out yet
    static constexpr std::size_t kMaxReceivers = 256;
    std::vector<std::string> m_receivers;   // the receivers of the timers made here
    std::vector<sOwn> m_own;
    struct sDeferredCreate
    {
        std::uint32_t m_number;   // the timer's
        std::size_t m_offset;     // of its sTmCreateIdAtReq in m_batch
        std::int64_t m_madeNs;
        std::int64_t m_dueNs;     // its first expiry
    };
    std::string m_batch;                          // deferred messages (VYT_MSG_TM_BATCH_ONEWAY body)
    std::atomic<int> m_batchCount{0};             // changed under m_mutex only
    std::int64_t m_batchFirstNs = 0;              // when the first of them was made
    std::int64_t m_batchDueNs = 0;                // the earliest time one of them is due (0: at once)
    std::vector<sDeferredCreate> m_batchCreates;  // the deferred creates
};

cOwnTimers& ownTimers()
{
    static cOwnTimers* t = new cOwnTimers;   // never destroyed: receives may run during exit
    return *t;
}

bool fastExpiryFilter(const char* body, std::int32_t length)
{
    if (length != static_cast<std::int32_t>(sizeof(VytTmNotifyMsg)))
        return false;
    VytTmNotifyMsg msg;
    std::memcpy(&msg, body, sizeof(msg));
    return ownTimers().filter(msg);
}
} // namespace
} // namespace vyt::tm

using namespace vyt::tm;

VytResult_t VytTmInit(void)
{
    mode();
    return VytSuccess;
}

VytResult_t VytTmFastInit(void) { return VytTmInit(); }

VytResult_t VytTmCreateTimerInto(VytTmTimerId* id, const char* receiver, int kind, std::int32_t durationMs,
                                 int option, const void* userData)
{
    if (id == nullptr || receiver == nullptr || strnlen(receiver, VYT_TM_MAX_RECEIVER) >= VYT_TM_MAX_RECEIVER)
        return vytFail(VYT_EINVAL);
    VytTmTimerId newId{};
    int rc = 0;
    if (mode() == eMode::StandAlone)
    {
        rc = gStandAlone->m_service.create(receiver, kind, durationMs, option, userData, newId);
    }
    else if ((rc = ownTimers().create(receiver, kind, durationMs, option, userData, newId)) < 0)
    {
        ownTimers().flush();
        sTmCreateReq req{};
        std::memcpy(req.m_receiver, receiver, strnlen(receiver, VYT_TM_MAX_RECEIVER));
        req.m_kind = kind;
        req.m_durationMs = durationMs;
        req.m_option = option;
        if (userData != nullptr)
            std::memcpy(req.m_userData, userData, VYT_TM_USER_DATA_SIZE);
        sTmReply reply{};
        rc = request(VYT_MSG_TM_CREATE_REQ, &req, sizeof(req), reply);
        newId = reply.m_timerId;
    }
    if (rc != 0)
        return vytFail(rc);
    *id = newId;
    return VytSuccess;
}

VytResult_t VytTmCreateTimer(VytTmTimerId** id, const char* receiver, int kind, std::int32_t durationMs, int option,
                             const void* userData)
{
    if (id == nullptr)
        return vytFail(VYT_EINVAL);
    // The id handed back is allocated first, so that a failed allocation
    // never leaves a timer behind that nobody can cancel.
    auto* copy = static_cast<VytTmTimerId*>(std::malloc(sizeof(VytTmTimerId)));
    if (copy == nullptr)
        return vytFail(VYT_TM_ENOSPC);
    const VytResult_t rc = VytTmCreateTimerInto(copy, receiver, kind, durationMs, option, userData);
    if (rc != VytSuccess)
    {
        std::free(copy);
        return rc;
    }
    *id = copy;
    return VytSuccess;
}

VytResult_t VytTmCancelTimer(const VytTmTimerId* id)
{
    if (id == nullptr)
        return vytFail(VYT_EINVAL);
    int rc = 0;
    if (mode() == eMode::StandAlone)
    {
        rc = gStandAlone->m_service.cancel(*id);
    }
    else
    {
        rc = ownTimers().cancel(*id);
        if (rc < 0)
        {
            ownTimers().flush();
            sTmIdReq req{*id};
            sTmReply reply{};
            rc = request(VYT_MSG_TM_CANCEL_REQ, &req, sizeof(req), reply);
            if (rc == 0)
                ownTimers().forget(*id);
        }
    }
    return rc == 0 ? VytSuccess : vytFail(rc);
}

VytResult_t VytTmCheckTimer(const VytTmTimerId* id, VytTmTimerInfo_t** info)
{
    if (id == nullptr)
        return vytFail(VYT_EINVAL);
    sTmReply reply{};
    int rc = 0;
    if (mode() == eMode::StandAlone)
    {
        rc = gStandAlone->m_service.check(*id, reply.m_info);
    }
    else
    {
        ownTimers().flush();
        sTmIdReq req{*id};
        rc = request(VYT_MSG_TM_CHECK_REQ, &req, sizeof(req), reply);
    }
    if (rc != 0)
        return vytFail(rc);
    if (info != nullptr)
    {
        auto* copy = static_cast<VytTmTimerInfo_t*>(std::malloc(sizeof(VytTmTimerInfo_t)));
        if (copy == nullptr)
            return vytFail(VYT_TM_ENOSPC);
        *copy = reply.m_info;
        *info = copy;
    }
    return VytSuccess;
}

VytResult_t VytTmCancelAll(const char* receiver, int selector)
{
    if (receiver == nullptr || strnlen(receiver, VYT_TM_MAX_RECEIVER) >= VYT_TM_MAX_RECEIVER)
        return vytFail(VYT_EINVAL);
    int rc = 0;
    if (mode() == eMode::StandAlone)
    {
        rc = gStandAlone->m_service.cancelAll(receiver) > 0 ? 0 : VYT_ENOENT;
    }
    else
    {
        // Expiries of this process's own timers that are on their way are
        // dropped from now on; the daemon cancels the rest.
        const int forgotten = ownTimers().forgetReceiver(receiver);
        ownTimers().flush();
        sTmCancelAllReq req{};
        std::memcpy(req.m_receiver, receiver, strnlen(receiver, VYT_TM_MAX_RECEIVER));
        req.m_selector = selector;
        sTmReply reply{};
        rc = request(VYT_MSG_TM_CANCELALL_REQ, &req, sizeof(req), reply);
        if (rc == VYT_ENOENT && forgotten > 0)
            rc = 0;
    }
    return rc == 0 ? VytSuccess : vytFail(rc);
}

VytResult_t VytTmDeferOneWay(int on)
{
    if (on == 0 && tDeferOneWay)
    {
        tDeferOneWay = false;
        return VytTmFlush();
    }
    tDeferOneWay = on != 0;
    return VytSuccess;
}

int VytTmDeferredCount(void)
{
    return mode() == eMode::Daemon ? ownTimers().deferred() : 0;
}

int VytTmDeferredDueMs(void)
{
    return mode() == eMode::Daemon ? ownTimers().dueMs() : -1;
}

VytResult_t VytTmFlush(void)
{
    if (mode() != eMode::Daemon)
        return VytSuccess;
    const int rc = ownTimers().flush();
    return rc == 0 ? VytSuccess : vytFail(rc);
}
