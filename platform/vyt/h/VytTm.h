// Timers (VytTm*): timers addressed to an alias or logical name, one-shot or
// repeating, whose expiry comes back as message VYT_MSG_TM_NOTIFY_TIMER
// (0x30001) carrying the creator's user data and the timer id.
//
// Results: 0 (VytSuccess) or 1 (VytFailure) with ___VytErrno set:
//   VYT_EINVAL (22)   bad argument; for cancel and check also "no such timer"
//                     (it expired, was cancelled, or was made on another node)
//   VYT_ENOENT (2)    VytTmCancelAll found no timer of that receiver
//   VYT_TM_ENOSPC     the service holds its maximum of timers
//   VYT_EINTR (4) and the other messaging errors: the timer service did not answer
//
// User data: every timer carries VYT_TM_USER_DATA_SIZE (20) bytes, copied from
// the userData argument at creation (null: 20 zero bytes). Callers that hand
// over a 24-byte block (model, event, 16-byte name, int32 type) get its first
// 20 bytes back; the trailing context type is not carried. So the expiry body
// is the 20 bytes followed by the 8-byte timer id at offset 20, which is where
// every reader looks for it.
//
// Option word (5th argument of VytTmCreateTimer): bit VYT_TM_OPT_REPEAT (0x2)
// makes the timer repeating with its duration as the period; every other bit
// is accepted and ignored. So 0 and 4 are one-shot, 2 and 6 repeating.
// A repeating timer runs until cancelled; when an expiry is delivered late,
// the next one is due one period after the delivery (no bursts of catch-up).
//
// The third argument of VytTmCreateTimer (the "kind") is kept and reported by
// VytTmCheckTimer; it has no effect.
//
// Timer id (8 bytes, copied by value): byte 0 is 0, byte 1 the id of the node
// whose timer service made the timer, byte 2 the flag VYT_TM_ID_FLAG (0x02),
// byte 3 is 0, bytes 4..7 the 32-bit timer number in host byte order (never
// 0). An all-zero id is never handed out and means "no timer".
//
// Where the timers live: in the node daemon, which delivers expiries through
// messaging, so that a timer outlives a restart of its creator, reaches the
// mate member of a backup alias after a fail-over, and can be cancelled and
// checked from any process of the node. Each call is then one request to the
// daemon (VytComSendReceive to VYT_TM_SERVICE_NAME, 2 s time-out), except for
// the timers a registered process addresses to itself.
//
// Timers addressed to the process itself (its logical name, or a backup
// alias whose messages go to it now: its primary while that runs, else its
// secondary) cost no round trip. The process names them from a block of
// numbers the daemon leases to its logical name (16384 at a time: one
// request per block), and create and cancel go to the daemon as one-way
// messages. The process keeps the ids of its timers whose expiry it has not
// received yet, so:
//   - VytTmCancelTimer succeeds while the expiry has not been taken out of the
//     process's queue, and then the expiry is never delivered: one that the
//     daemon sent before the cancel reached it is dropped by the receive
//     (VytComReceiveMessage) when it comes. Once the expiry was received,
//     cancel fails with VYT_EINVAL as before.
//   - With no answer to wait for, a create or cancel that finds the daemon's
//     queue full waits for room (up to 2 s, as long as a request may wait
//     for its answer) before it fails with VYT_EQFULL.
//   - VytTmCreateTimer reports the argument errors and a failed send at
//     once; a timer the daemon refuses later (its
//     maximum of timers reached) is counted and logged by the daemon, and
//     the process forgets it 300 s after its expiry was due.
//   - VytTmCheckTimer and VytTmCancelAll stay requests (they follow the
//     one-way messages sent before them); cancel-all also drops the expiries
//     on their way of the process's own timers to that receiver.
//   - A create or cancel whose timer is not due before the daemon wakes
//     anyway (the daemon tells its senders by when: its earliest deadline,
//     half a second at most) goes into the daemon's ring without waking it;
//     the daemon takes what its rings hold at each wake-up before it runs
//     the timers due, so that the timer traffic of short-lived timers costs
//     the daemon no wake-up of its own. In the ring a request outlives its
//     maker (a kill after the call loses nothing); a create counts from when
//     it was made. With the partner node up the daemon says so only for
//     sleeps of 10 ms, so that a new timer reaches the partner's mirror
//     about as soon as before. A process started outside a node that runs on
//     a moved clock always wakes the daemon.
//   - Another process cancels such a timer through the daemon as above (a
//     later cancel by the creator still succeeds: nothing is delivered
//     either way). A timer whose receiver stopped delivering to the process
//     (fail-over) is cancelled through the daemon.
// The ids keep the layout above and stay unique on the node; a timer
// outlives its creator as any other.
// A process that runs without a node daemon (started by hand: no queue named
// VYT_TM_SERVICE_NAME on the node when it first uses a timer call) gets the
// STAND-ALONE mode instead: the same calls served by a timer service on a
// thread of the process itself, delivering through VytComSendMessage; its
// timers end with the process and only that process can cancel them.
//
// userData must point to at least 20 readable bytes (or be null).
//
// Pairs of nodes: each daemon mirrors the timers it made to the partner's
// daemon over the pair link (on create, cancel, cancel-all and one-shot
// expiry; the whole list at each link-up). The partner keeps them as shadow
// timers that never fire while the link is up. When the link is lost, the
// shadow timers become live on the surviving node with their ids and the
// time left when they were mirrored: a one-shot timer that is overdue fires
// at once; a repeating one keeps its period, its next expiry being the first
// point of its period grid after the adoption (expiries of the grid that fell
// while the partner still ran were the partner's to deliver). They go to the
// same receiver name, which for a backup alias now resolves to the member of
// the surviving node. Cancel and check of a timer whose id names the partner
// node (byte 1) act on the shadow or adopted timer; cancelling a shadow while
// the link is up also cancels the partner's timer. Adopted timers stay with
// the node that adopted them when the partner comes back (no fail-back), and
// are not mirrored back: they are lost if this node is lost too. At each
// link-up the adopter names every timer it adopted since the last link-down
// (running, fired or cancelled) and the partner gives its own copy up, so a
// node that only stalled (stopped past the link's silence limit while its
// partner adopted its timers) fires none of them again; it holds its own
// timers from the moment it notices the stall until the partner has said so
// (or, should the partner not come back, for twice the silence limit). A daemon
// starts its timer numbers from a value taken from the wall clock, so that a
// restarted node does not hand out ids that the partner has adopted.
#pragma once

#include "VytTypes.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

constexpr int VYT_TM_USER_DATA_SIZE = 20;
constexpr int VYT_TM_OPT_REPEAT = 0x2;
constexpr std::uint8_t VYT_TM_ID_FLAG = 0x02;
constexpr int VYT_TM_MAX_RECEIVER = 64;    // receiver name with its NUL
constexpr int VYT_TM_ENOSPC = 28;

constexpr std::int32_t VYT_MSG_TM_NOTIFY_TIMER = 0x30001;

// Name under which the node daemon's timer service takes requests: the
// daemon's own logical name.
constexpr const char* VYT_TM_SERVICE_NAME = "vytnode";

struct VytTmTimerId
{
    std::uint8_t m_bytes[8];
};
static_assert(sizeof(VytTmTimerId) == 8);

// Node that made the timer (byte 1) and the timer number (bytes 4..7).
inline int VytTmTimerNode(const VytTmTimerId& id) { return id.m_bytes[1]; }
inline std::uint32_t VytTmTimerNumber(const VytTmTimerId& id)
{
    std::uint32_t n = 0;
    std::memcpy(&n, &id.m_bytes[4], 4);
    return n;
}

// User data as the provisioning framework names it: 20 bytes, often read as words.
union VytTmTimerMsg
{
    std::uint8_t m_bytes[VYT_TM_USER_DATA_SIZE];
    std::int32_t m_words[VYT_TM_USER_DATA_SIZE / 4];
};
static_assert(sizeof(VytTmTimerMsg) == 20);

// Body of the expiry message 0x30001 (28 bytes).
struct VytTmNotifyMsg
{
    std::uint8_t m_userData[VYT_TM_USER_DATA_SIZE];  //  0
    VytTmTimerId m_timerId;                           // 20
};
static_assert(sizeof(VytTmNotifyMsg) == 28);

// What VytTmCheckTimer reports (allocated by the platform, freed by the caller).
struct VytTmTimerInfo_t
{
    VytTmTimerId m_timerId;
    char m_receiver[VYT_TM_MAX_RECEIVER];
    std::int32_t m_kind;
    std::int32_t m_option;
    std::int32_t m_durationMs;
    std::int32_t m_remainingMs;   // until the next expiry
    std::uint8_t m_userData[VYT_TM_USER_DATA_SIZE];
};

extern "C" {

// Registers the process with the timer service (picks the daemon or the
// stand-alone mode). The other calls do it on first use.
VytResult_t VytTmInit(void);
// The same; there is one kind of timer.
VytResult_t VytTmFastInit(void);

// Creates a timer that sends 0x30001 to receiver after durationMs (and every
// durationMs after that when the option asks for repetition). *id receives a
// malloc'd copy of the new id (the caller frees it). durationMs >= 0; a
// repeating timer needs durationMs > 0.
VytResult_t VytTmCreateTimer(VytTmTimerId** id, const char* receiver, int kind, std::int32_t durationMs,
                             int option, const void* userData);
// The same, writing the new id into *id (nothing is allocated; *id is left
// as it was when the timer could not be made).
VytResult_t VytTmCreateTimerInto(VytTmTimerId* id, const char* receiver, int kind, std::int32_t durationMs,
                                 int option, const void* userData);
// Cancels a timer; VYT_EINVAL when it no longer runs.
VytResult_t VytTmCancelTimer(const VytTmTimerId* id);
// 0 while the timer runs; *info (may be null) receives a malloc'd
// VytTmTimerInfo_t that the caller frees.
VytResult_t VytTmCheckTimer(const VytTmTimerId* id, VytTmTimerInfo_t** info);
// Cancels every timer addressed to receiver; VYT_ENOENT when there was none.
// The selector (callers pass 2) is accepted and not interpreted.
VytResult_t VytTmCancelAll(const char* receiver, int selector);

// Batching of the one-way messages (creates and cancels of the process's own
// timers, see above). A thread that defers (on != 0) keeps its one-way
// messages until VytTmFlush, so that the timer work of one task (one message
// handled) reaches the daemon as one message and wakes it once; it must
// flush when the task is done. A batch also goes when it holds 32 messages,
// before any request to the daemon (requests still follow the one-way
// messages made before them) and before a one-way message of a thread that
// does not defer. A create whose batch then fails to go is forgotten (its
// expiry never comes; VytTmFlush reports the error). Turning deferral off
// flushes. In the stand-alone mode nothing is deferred.
VytResult_t VytTmDeferOneWay(int on);
// Sends the deferred one-way messages of every thread.
VytResult_t VytTmFlush(void);
// How many one-way messages are deferred and not yet sent (of every thread).
int VytTmDeferredCount(void);
// Milliseconds until the deferred one-way messages should be sent with
// VytTmFlush: -1 when none is deferred, 0 when now. A loop that would sleep
// with messages deferred may wait this long for more work first, so that one
// message carries the timer work of many tasks: the first deferred message
// waits a couple of milliseconds at most, and a create never past its
// timer's duration. A deferred create carries its age and the time it went,
// so that neither the wait here nor one in the daemon's ring makes it fire
// late.
int VytTmDeferredDueMs(void);

} // extern "C"

// ---------------------------------------------------------------------------
// The timer service itself, as the node daemon (or the stand-alone mode)
// hosts it.
namespace vyt::tm
{
// Time source of a timer service.
class iClock
{
public:
    virtual ~iClock() = default;
    virtual std::int64_t nowNs() const = 0;
    // Whether a sender's send stamp (CLOCK_MONOTONIC plus the offset of the
    // node's moved clock) reads on this clock, so that the time a create
    // spent on its way can be taken from it.
    virtual bool readsSendStamps() const { return true; }
};

// CLOCK_MONOTONIC: what nodes use.
class cMonotonicClock : public iClock
{
public:
    std::int64_t nowNs() const override;
};

// CLOCK_MONOTONIC plus the offset of the node's moved clock (VytClock.h;
// 0 on a node without one): what the node daemon's timer service runs on.
class cNodeClock : public iClock
{
public:
    std::int64_t nowNs() const override;
};

// A clock that moves only when told: for tests. A host of tests whose
// clock the tests move, while its senders stamp with the real one, says that
// the stamps are another clock's: its clock may stand ahead of them or behind.
class cManualClock : public iClock
{
public:
    explicit cManualClock(bool readsSendStamps = true) : m_readsSendStamps(readsSendStamps) {}
    bool readsSendStamps() const override { return m_readsSendStamps; }
    std::int64_t nowNs() const override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_now;
    }
    void advanceMs(std::int64_t ms)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_now += ms * 1000000;
    }
    void set(std::int64_t ns)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_now = ns;
    }

private:
    mutable std::mutex m_mutex;
    std::int64_t m_now = 0;
    bool m_readsSendStamps = true;
};

// Where expiries go. Returns 0 when delivered, else an error number. It is
// called without the service's timer lock but must not call back into the
// service.
class iTimerSink
{
public:
    virtual ~iTimerSink() = default;
    virtual int deliver(const char* receiver, const VytTmNotifyMsg& msg) = 0;
};

class cVytTimerService
{
public:
    cVytTimerService(const iClock& clock, iTimerSink& sink, int nodeId, std::size_t maxTimers = 1u << 20);

    // Each returns 0 or an error number (see the top of this file).
    int create(const char* receiver, int kind, std::int32_t durationMs, int option, const void* userData,
               VytTmTimerId& id);
    int cancel(const VytTmTimerId& id);
    // A cancel by sender: as cancel, and when the timer does not run and its
    // number lies in the block of another holder, that holder's create of
    // it, should it still come (deferred in the holder), is refused: a timer
    // cancelled from another process never fires. Still VYT_EINVAL then.
    int cancelFrom(const char* sender, const VytTmTimerId& id);
    int check(const VytTmTimerId& id, VytTmTimerInfo_t& info) const;
    // Number of timers cancelled.
    int cancelAll(const char* receiver);

    // Delivers every timer due by now; returns the number delivered.
    int runDue();
    // Deadline of the earliest timer, -1 when none runs.
    std::int64_t nextDeadlineNs() const;
    std::size_t size() const;
    // Expiries the sink refused.
    std::uint64_t failedDeliveries() const;

    // A block of count timer numbers for holder (a registered logical name),
    // replacing its previous block: none of them runs, is 0 or lies in the
    // block of another holder; *first the first. 0, VYT_EINVAL or VYT_TM_ENOSPC.
    int lease(const char* holder, std::uint32_t count, std::uint32_t& first);
    // Creates a timer with an id that holder took from its block. VYT_EINVAL
    // when the number is not in holder's block or runs already. ageNs: how
    // long ago holder made it (its request waited in holder); the first
    // expiry comes durationMs after that, and no earlier than now.
    int createWithId(const char* holder, const VytTmTimerId& id, const char* receiver, int kind,
                     std::int32_t durationMs, int option, const void* userData, std::int64_t ageNs = 0);
    // Creates with an id that were refused (they get no answer).
    std::uint64_t refusedCreates() const;

    // Serves one request of the client protocol (VytTmProtocol.h) from sender
    // (the name the messaging layer vouches for, "" when none): reply gets the
    // answer body, and stays empty for the messages that get no answer.
    // Returns false when the request is malformed (no answer is owed).
    bool handleRequest(std::int32_t type, const void* body, std::int32_t length, const char* sender,
                       std::string& reply);
    bool handleRequest(std::int32_t type, const void* body, std::int32_t length, std::string& reply)
    {
        return handleRequest(type, body, length, "", reply);
    }

    // Called after every change of the earliest deadline (create, cancel):
    // lets a runner thread wake up.
    void setWakeup(std::function<void()> wake) { m_wake = std::move(wake); }

    // Called (without the timer lock) after a timer was created (added true)
    // or ended by cancel, cancel-all or one-shot expiry (added false). Set
    // before the service is used; it must not cancel or create timers.
    void setChangeHook(std::function<void(const VytTmTimerId&, bool added)> hook) { m_onChange = std::move(hook); }
    // Takes a timer made elsewhere with its id (byte 1 must name this
    // service's node) and absolute deadline on this service's clock; replaces
    // a timer of the same id. 0 or VYT_EINVAL.
    int adopt(const VytTmTimerId& id, const char* receiver, int kind, std::int32_t durationMs, int option,
              const void* userData, std::int64_t deadlineNs);
    // Ids of the timers that run now.
    std::vector<VytTmTimerId> timerIds() const;
    // The next timer gets number last + 1 (0 skipped).
    void seedNumbers(std::uint32_t last);

private:
    struct sTimer
    {
        std::string m_receiver;
        std::int32_t m_kind;
        std::int32_t m_option;
        std::int32_t m_durationMs;
        std::int64_t m_deadline;
        std::uint8_t m_userData[VYT_TM_USER_DATA_SIZE];
        std::multimap<std::int64_t, std::uint32_t>::iterator m_pos;
    };
    struct sLease
    {
        std::uint32_t m_first;
        std::uint32_t m_count;
        // Numbers of the block cancelled by others before they ran (the
        // latest kMaxCancelledAhead).
        std::vector<std::uint32_t> m_cancelledAhead{};
    };
    static constexpr std::size_t kMaxCancelledAhead = 256;
    bool ownNumber(const VytTmTimerId& id, std::uint32_t& number) const;
    VytTmTimerId makeId(std::uint32_t number) const;
    // Under m_mutex: the number lies in some holder's block.
    bool leased(std::uint32_t number) const;
    // Under m_mutex: adds a timer (the caller checked the number and room).
    // ageNs as for createWithId.
    void insertLocked(std::uint32_t number, const char* receiver, int kind, std::int32_t durationMs, int option,
                      const void* userData, std::int64_t ageNs = 0);

    const iClock& m_clock;
    iTimerSink& m_sink;
    const int m_nodeId;
    const std::size_t m_max;
    // m_runMutex is held for a whole runDue and by cancel, so that a timer
    // whose cancel has returned is never delivered afterwards.
    mutable std::mutex m_runMutex;
    mutable std::mutex m_mutex;
    std::uint32_t m_lastNumber = 0;
    std::unordered_map<std::uint32_t, sTimer> m_timers;
    std::multimap<std::int64_t, std::uint32_t> m_byDeadline;
    std::uint64_t m_failed = 0;
    std::uint64_t m_refused = 0;
    std::unordered_map<std::string, sLease> m_leases;   // holder -> its block
    std::function<void()> m_wake;
    std::function<void(const VytTmTimerId&, bool)> m_onChange;
};

// Runs a timer service on a thread of its own, on the monotonic clock (or the
// given one): sleeps until the earliest deadline or the next change.
class cVytTimerThread
{
public:
    explicit cVytTimerThread(cVytTimerService& service, const iClock& clock);
    ~cVytTimerThread();
    cVytTimerThread(const cVytTimerThread&) = delete;
    cVytTimerThread& operator=(const cVytTimerThread&) = delete;
    void wake();

private:
    void run();
    cVytTimerService& m_service;
    const iClock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_woken = false;
    std::thread m_thread;
};
} // namespace vyt::tm
