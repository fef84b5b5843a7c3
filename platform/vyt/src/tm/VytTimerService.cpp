/*
 * Keeps a node's timers in memory, hands the due ones to a sink and answers timer requests that
 * arrive as messages. A timer sits in two tables under m_mutex, m_timers by number and
 * m_byDeadline by expiry, tied by m_pos, and both must change together. Adding a timer calls
 * m_wake, which makes the runner thread look again at the earliest deadline before it sleeps.
 * m_runMutex covers both collecting and delivering due timers, and where both locks are needed it
 * is taken before m_mutex. Numbers come either from create or from a block leased to a holder,
 * which then names its own timers through createWithId.
 */
#include "VytTmProtocol.h"
#include "VytClock.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <ctime>

namespace vyt::tm
{
namespace
{
// A receiver name that fits with its ending NUL, and a duration a timer can
// run: never negative, and not 0 for a repeating timer.
bool validTimer(const char* receiver, std::int32_t durationMs, int option)
{
    // strnlen stops at the field size, so a name without a NUL in that range counts as too long
    // instead of being read further. check relies on this limit when it copies the name into its
    // fixed field.
    if (receiver == nullptr || receiver[0] == '\0' || strnlen(receiver, VYT_TM_MAX_RECEIVER) >= VYT_TM_MAX_RECEIVER)
        return false;
    return durationMs >= 0 && ((option & VYT_TM_OPT_REPEAT) == 0 || durationMs != 0);
}

// The caller's user data, or zeros when it gives none.
void setUserData(std::uint8_t* to, const void* from)
{
    if (from != nullptr)
        std::memcpy(to, from, VYT_TM_USER_DATA_SIZE);
    else
        std::memset(to, 0, VYT_TM_USER_DATA_SIZE);
}

// A request body of exactly one tReq, copied out (it may sit at any address).
template <class tReq>
bool readRequest(const void* body, std::int32_t length, tReq& req)
{
    // A longer body is refused as well as a shorter one, so a request of another layout is not
    // read as this one.
    if (body == nullptr || length != static_cast<std::int32_t>(sizeof(req)))
        return false;
    std::memcpy(&req, body, sizeof(req));
    return true;
}

// A fixed-size text field that holds its ending NUL.
template <std::size_t tSize>
bool ended(const char (&text)[tSize])
{
    return strnlen(text, tSize) < tSize;
}
} // namespace

std::int64_t cMonotonicClock::nowNs() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Adds the node's moved offset to the monotonic time. When the offset is advanced by 10 s, a timer
// with 8 s left is already due at the next runDue.
std::int64_t cNodeClock::nowNs() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec + vyt::movedClockOffsetNs();
}

cVytTimerService::cVytTimerService(const iClock& clock, iTimerSink& sink, int nodeId, std::size_t maxTimers)
    : m_clock(clock), m_sink(sink), m_nodeId(nodeId), m_max(maxTimers)
{
}

// Byte 1 holds the node and bytes 4 to 7 the number in the machine's byte order. ownNumber
// compares byte 1 with the whole m_nodeId, so only node ids from 0 to 255 are recognised again.
VytTmTimerId cVytTimerService::makeId(std::uint32_t number) const
{
    VytTmTimerId id{};
    id.m_bytes[1] = static_cast<std::uint8_t>(m_nodeId);
    id.m_bytes[2] = VYT_TM_ID_FLAG;
    std::memcpy(&id.m_bytes[4], &number, 4);
    return id;
}

// Accepts only ids that carry this node and the flag, and refuses number 0, which no timer has.
// Nothing is looked up here: a true result does not mean that the timer is running.
bool cVytTimerService::ownNumber(const VytTmTimerId& id, std::uint32_t& number) const
{
    if (id.m_bytes[1] != m_nodeId || id.m_bytes[2] != VYT_TM_ID_FLAG)
        return false;
    number = VytTmTimerNumber(id);
    return number != 0;
}

int cVytTimerService::create(const char* receiver, int kind, std::int32_t durationMs, int option,
                             const void* userData, VytTmTimerId& id)
{
    if (!validTimer(receiver, durationMs, option))
        return VYT_EINVAL;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_timers.size() >= m_max)
            return VYT_TM_ENOSPC;
        // The next number not in use and in no process's block; 0 is never a timer.
        std::uint32_t number = m_lastNumber;
        // Counting goes on from the last number given out, so a number just freed is not taken
        // again at once. After 0xFFFFFFFF the increment wraps to 0, which is skipped, and the
        // search goes on at 1.
        do
            ++number;
        while (number == 0 || m_timers.count(number) != 0 || leased(number));
        m_lastNumber = number;
        insertLocked(number, receiver, kind, durationMs, option, userData);
        id = makeId(number);
    }
    // Both callbacks run after m_mutex is released, since a callback that asks this service for
    // anything under that lock would lock it a second time.
    if (m_wake)
        m_wake();
    if (m_onChange)
        m_onChange(id, true);
    return 0;
}

// The caller holds m_mutex and has checked the arguments and that the number is free. A timer of
// 5000 ms whose request waited 2 s gets a deadline 3 s from now; after a wait of 9 s only 5 s
// count, so it is due at once.
void cVytTimerService::insertLocked(std::uint32_t number, const char* receiver, int kind, std::int32_t durationMs,
                                    int option, const void* userData, std::int64_t ageNs)
{
    const std::int64_t durationNs = std::int64_t(durationMs) * 1000000;
    // The time the request waited counts, but never past the timer's own.
    const std::int64_t waited = ageNs <= 0 ? 0 : ageNs < durationNs ? ageNs : durationNs;
    sTimer t;
    t.m_receiver = receiver;
    t.m_kind = kind;
    t.m_option = option;
    t.m_durationMs = durationMs;
    t.m_deadline = m_clock.nowNs() + durationNs - waited;
    setUserData(t.m_userData, userData);
    // The position is kept so that a cancel can remove exactly this entry, even when other timers
    // share its deadline.
    t.m_pos = m_byDeadline.emplace(t.m_deadline, number);
    m_timers.emplace(number, std::move(t));
}

bool cVytTimerService::leased(std::uint32_t number) const
{
    // Few holders (the node's processes): a look at each block.
    for (const auto& [holder, l] : m_leases)
        if (number - l.m_first < l.m_count)
            return true;
    return false;
}

// Reserves count consecutive numbers for holder and returns the first. create skips them from then
// on, and only this holder can start timers with them through createWithId.
int cVytTimerService::lease(const char* holder, std::uint32_t count, std::uint32_t& first)
{
    if (holder == nullptr || holder[0] == '\0' || strnlen(holder, VYT_TM_MAX_RECEIVER) >= VYT_TM_MAX_RECEIVER ||
        count == 0 || count > (1u << 20))
        return VYT_EINVAL;
    std::lock_guard<std::mutex> g(m_mutex);
    // The holder's previous block is given up: every create the holder took
    // from it came before this request, on the same connection.
    m_leases.erase(holder);
    if (m_leases.size() >= 4096)
        return VYT_TM_ENOSPC;
    // From the next number on, the first run of count numbers that holds no
    // 0, no running timer and nothing of another block. Bounded: after a
    // full turn of the number space there is no such run.
    std::uint32_t start = m_lastNumber + 1;
    // Wider than the numbers themselves: a 32-bit count would wrap before it could exceed the
    // limit tested in the loop.
    std::uint64_t looked = 0;
    for (;;)
    {
        if (looked > 0xFFFFFFFFull)
            return VYT_TM_ENOSPC;
        // Catches a run that would wrap round. With start 0xFFFFFFF0 and count 32 the last number
        // would be 15, so the 16 numbers up to the end are counted as looked at and the search
        // restarts at 1.
        if (start == 0 || start + count - 1 < start)
        {
            looked += start == 0 ? 1 : 0u - start;
            start = 1;   // the run would pass 0
            continue;
        }
        // On a hit the search jumps past the number in use, as no run that contains it can do.
        // With start 5, count 10 and 8 taken, n stops at 3 and the next start is 9.
        std::uint32_t n = 0;
        while (n < count && m_timers.count(start + n) == 0 && !leased(start + n))
            ++n;
        if (n == count)
            break;
        looked += n + 1;
        start += n + 1;
    }
    m_leases[holder] = sLease{start, count};
    // The next create or lease starts looking behind this block.
    m_lastNumber = start + count - 1;
    first = start;
    return 0;
}

// Starts a timer under an id the holder chose from its leased block. handleRequest sends no answer
// for these creates and drops the result, so m_refused is where a refusal shows.
int cVytTimerService::createWithId(const char* holder, const VytTmTimerId& id, const char* receiver, int kind,
                                   std::int32_t durationMs, int option, const void* userData, std::int64_t ageNs)
{
    std::uint32_t number = 0;
    if (holder == nullptr || !ownNumber(id, number) || !validTimer(receiver, durationMs, option))
    {
        std::lock_guard<std::mutex> g(m_mutex);
        ++m_refused;
        return VYT_EINVAL;
    }
    {
        std::lock_guard<std::mutex> g(m_mutex);
        const auto l = m_leases.find(holder);
        int rc = 0;
        // The number must lie in the block the holder has now and must not be running. A number
        // from a block given up by a newer lease is refused, unless the new block covers it too.
        if (l == m_leases.end() || number - l->second.m_first >= l->second.m_count || m_timers.count(number) != 0)
            rc = VYT_EINVAL;
        else if (auto& ahead = l->second.m_cancelledAhead; !ahead.empty())
        {
            // Cancelled by another process before it came: it never runs.
            const auto c = std::find(ahead.begin(), ahead.end(), number);
            if (c != ahead.end())
            {
                // The note is used up and the create counts as done: no timer is inserted, and
                // neither m_wake nor m_onChange is called.
                ahead.erase(c);
                return 0;
            }
        }
        else if (m_timers.size() >= m_max)
            rc = VYT_TM_ENOSPC;
        if (rc != 0)
        {
            ++m_refused;
            return rc;
        }
        insertLocked(number, receiver, kind, durationMs, option, userData, ageNs);
    }
    if (m_wake)
        m_wake();
    if (m_onChange)
        m_onChange(id, true);
    return 0;
}

std::uint64_t cVytTimerService::refusedCreates() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_refused;
}

// Takes over a timer with its id and an absolute deadline on m_clock, replacing one that runs
// under the same number. A deadline already past is delivered by the next runDue. m_onChange is
// not called, and m_lastNumber stays as it is; seedNumbers sets that.
int cVytTimerService::adopt(const VytTmTimerId& id, const char* receiver, int kind, std::int32_t durationMs,
                            int option, const void* userData, std::int64_t deadlineNs)
{
    std::uint32_t number = 0;
    if (!ownNumber(id, number) || !validTimer(receiver, durationMs, option))
        return VYT_EINVAL;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        const auto old = m_timers.find(number);
        if (old != m_timers.end())
        {
            m_byDeadline.erase(old->second.m_pos);
            m_timers.erase(old);
        }
        else if (m_timers.size() >= m_max)
            return VYT_TM_ENOSPC;
        sTimer t;
        t.m_receiver = receiver;
        t.m_kind = kind;
        t.m_option = option;
        t.m_durationMs = durationMs;
        t.m_deadline = deadlineNs;
        setUserData(t.m_userData, userData);
        t.m_pos = m_byDeadline.emplace(t.m_deadline, number);
        m_timers.emplace(number, std::move(t));
    }
    if (m_wake)
        m_wake();
    return 0;
}

std::vector<VytTmTimerId> cVytTimerService::timerIds() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<VytTmTimerId> ids;
    ids.reserve(m_timers.size());
    for (const auto& [number, t] : m_timers)
        ids.push_back(makeId(number));
    return ids;
}

// The next create tries last + 1 first and still skips numbers that are running or leased.
void cVytTimerService::seedNumbers(std::uint32_t last)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_lastNumber = last;
}

int cVytTimerService::cancel(const VytTmTimerId& id)
{
    std::uint32_t number = 0;
    if (!ownNumber(id, number))
        return VYT_EINVAL;
    {
        // Waits for a delivery round in progress. After a return of 0 the timer is not delivered
        // any more; if the round took a one-shot timer first, it is gone from the table and the
        // cancel fails.
        std::lock_guard<std::mutex> run(m_runMutex);
        std::lock_guard<std::mutex> g(m_mutex);
        const auto it = m_timers.find(number);
        if (it == m_timers.end())
            return VYT_EINVAL;  // expired or cancelled before
        m_byDeadline.erase(it->second.m_pos);
        m_timers.erase(it);
    }
    if (m_onChange)
        m_onChange(id, false);
    return 0;
}

// A cancel from one process can overtake the create sent by another. When the id is not running
// and lies in another holder's block, the number is noted there, and createWithId then drops the
// late create. The caller still gets VYT_EINVAL.
int cVytTimerService::cancelFrom(const char* sender, const VytTmTimerId& id)
{
    const int rc = cancel(id);
    std::uint32_t number = 0;
    if (rc != VYT_EINVAL || sender == nullptr || !ownNumber(id, number))
        return rc;
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_timers.count(number) != 0)
        return rc;   // made meanwhile: that one runs, this cancel came first
    // The sender's own block is passed over, because its create and its cancel arrive in the order
    // it sent them.
    for (auto& [holder, l] : m_leases)
        if (number - l.m_first < l.m_count && holder != sender)
        {
            auto& ahead = l.m_cancelledAhead;
            if (std::find(ahead.begin(), ahead.end(), number) == ahead.end())
            {
                // The list is bounded by dropping the oldest note. It needs the bound because a
                // timer that is already over looks the same here as one not yet created, so its
                // number is noted too.
                if (ahead.size() >= kMaxCancelledAhead)
                    ahead.erase(ahead.begin());
                ahead.push_back(number);
            }
        }
    return rc;
}

int cVytTimerService::check(const VytTmTimerId& id, VytTmTimerInfo_t& info) const
{
    std::uint32_t number = 0;
    if (!ownNumber(id, number))
        return VYT_EINVAL;
    std::lock_guard<std::mutex> g(m_mutex);
    const auto it = m_timers.find(number);
    if (it == m_timers.end())
        return VYT_EINVAL;
    const sTimer& t = it->second;
    std::memset(&info, 0, sizeof(info));
    info.m_timerId = id;
    // The name is shorter than the field, and the memset above supplies its ending NUL.
    std::memcpy(info.m_receiver, t.m_receiver.data(), t.m_receiver.size());
    info.m_kind = t.m_kind;
    info.m_option = t.m_option;
    info.m_durationMs = t.m_durationMs;
    // Rounded down to whole milliseconds: 1.9 ms left reads as 1, and a timer that is overdue but
    // not yet run reads as 0.
    const std::int64_t left = (t.m_deadline - m_clock.nowNs()) / 1000000;
    info.m_remainingMs = left < 0 ? 0 : static_cast<std::int32_t>(left);
    std::memcpy(info.m_userData, t.m_userData, VYT_TM_USER_DATA_SIZE);
    return 0;
}

// Cancels the timers whose receiver matches the name exactly and returns how many there were. The
// ids are collected first so that m_onChange runs with both locks released.
int cVytTimerService::cancelAll(const char* receiver)
{
    if (receiver == nullptr)
        return 0;
    std::vector<VytTmTimerId> ended;
    {
        std::lock_guard<std::mutex> run(m_runMutex);
        std::lock_guard<std::mutex> g(m_mutex);
        for (auto it = m_timers.begin(); it != m_timers.end();)
        {
            if (it->second.m_receiver == receiver)
            {
                m_byDeadline.erase(it->second.m_pos);
                ended.push_back(makeId(it->first));
                it = m_timers.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
    if (m_onChange)
        for (const VytTmTimerId& id : ended)
            m_onChange(id, false);
    return static_cast<int>(ended.size());
}

// Delivers what is due and returns how many deliveries succeeded. The sink and m_onChange are
// called with m_runMutex held, so neither may call cancel, cancelAll or runDue on this thread: it
// would wait for itself.
int cVytTimerService::runDue()
{
    struct sDue
    {
        std::string m_receiver;
        VytTmNotifyMsg m_msg;
    };
    std::lock_guard<std::mutex> run(m_runMutex);
    std::vector<sDue> due;
    std::vector<VytTmTimerId> ended;   // one-shot timers that expired
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // The time is read once for the round. A repeating timer gets a deadline after this time,
        // so the loop meets it once and comes to an end.
        const std::int64_t now = m_clock.nowNs();
        while (!m_byDeadline.empty() && m_byDeadline.begin()->first <= now)
        {
            const std::uint32_t number = m_byDeadline.begin()->second;
            m_byDeadline.erase(m_byDeadline.begin());
            auto it = m_timers.find(number);
            if (it == m_timers.end())
                continue;
            sTimer& t = it->second;
            sDue d;
            d.m_receiver = t.m_receiver;
            std::memcpy(d.m_msg.m_userData, t.m_userData, VYT_TM_USER_DATA_SIZE);
            d.m_msg.m_timerId = makeId(number);
            due.push_back(d);
            if ((t.m_option & VYT_TM_OPT_REPEAT) != 0)
            {
                // Next period from the planned expiry; a late expiry does not
                // make the periods that were missed come in a burst.
                const std::int64_t period = std::int64_t(t.m_durationMs) * 1000000;
                // With a period of 100 ms and a deadline at 1000 ms, a round at 1030 sets 1100 and
                // keeps the rhythm. A round at 1250 finds 1100 already past and sets 1350, with
                // one delivery for the whole delay.
                std::int64_t next = t.m_deadline + period;
                if (next <= now)
                    next = now + period;
                t.m_deadline = next;
                t.m_pos = m_byDeadline.emplace(next, number);
            }
            else
            {
                m_timers.erase(it);
                ended.push_back(d.m_msg.m_timerId);
            }
        }
    }
    // Delivery without the timer lock: create and check stay possible, while
    // cancel waits for m_runMutex so that it never races with a delivery.
    int delivered = 0;
    for (const sDue& d : due)
    {
        if (m_sink.deliver(d.m_receiver.c_str(), d.m_msg) == 0)
            ++delivered;
        else
        {
            // A failed delivery is counted and not repeated. A one-shot timer has left the tables
            // by then; a repeating one comes again with its next period.
            std::lock_guard<std::mutex> g(m_mutex);
            ++m_failed;
        }
    }
    // The end of a one-shot timer is reported after its delivery was tried, whether or not that
    // succeeded.
    if (m_onChange)
        for (const VytTmTimerId& id : ended)
            m_onChange(id, false);
    return delivered;
}

std::int64_t cVytTimerService::nextDeadlineNs() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_byDeadline.empty() ? -1 : m_byDeadline.begin()->first;
}

std::size_t cVytTimerService::size() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_timers.size();
}

std::uint64_t cVytTimerService::failedDeliveries() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_failed;
}

// Returns false for an unknown type or a malformed body, with nothing done for that request. A
// well-formed request that fails still returns true: the error number travels in the reply, or is
// dropped for the kinds without an answer.
bool cVytTimerService::handleRequest(std::int32_t type, const void* body, std::int32_t length, const char* sender,
                                     std::string& reply)
{
    // Requests come from any process of the node: check every size and text.
    reply.clear();
    sTmReply r{};
    switch (type)
    {
    case VYT_MSG_TM_CREATE_ID:
    {
        sTmCreateIdReq req;
        if (!readRequest(body, length, req) || !ended(req.m_timer.m_receiver))
            return false;
        createWithId(sender, req.m_timerId, req.m_timer.m_receiver, req.m_timer.m_kind, req.m_timer.m_durationMs,
                     req.m_timer.m_option, req.m_timer.m_userData);
        return true;   // no answer
    }
    case VYT_MSG_TM_CREATE_ID_AGED:
    {
        sTmCreateIdAgedReq req;
        if (!readRequest(body, length, req) || !ended(req.m_create.m_timer.m_receiver) || req.m_ageNs < 0)
            return false;
        const sTmCreateIdReq& c = req.m_create;
        createWithId(sender, c.m_timerId, c.m_timer.m_receiver, c.m_timer.m_kind, c.m_timer.m_durationMs,
                     c.m_timer.m_option, c.m_timer.m_userData, req.m_ageNs);
        return true;   // no answer
    }
    case VYT_MSG_TM_CREATE_ID_AT:
    {
        sTmCreateIdAtReq req;
        if (!readRequest(body, length, req) || !ended(req.m_create.m_timer.m_receiver) || req.m_ageNs < 0 ||
            req.m_sentNs < 0)
            return false;
        // The time since it was sent on this clock: none for a stamp ahead
        // of it, nor on a clock that does not read the stamps (a host of
        // tests, whose moved clock may stand far ahead of them).
        std::int64_t sent = 0;
        std::int64_t age = req.m_ageNs;
        const std::int64_t now = m_clock.nowNs();
        // Adds the time since sending to the age the request already carries. With a stamp of
        // 1000, an offset of 500 and now at 2000, sent is 1500 and 500 is added. If the sum
        // overflows, the age becomes the largest value, which insertLocked cuts down to the
        // timer's duration.
        if (m_clock.readsSendStamps() &&
            !__builtin_add_overflow(req.m_sentNs, req.m_clockOffsetNs > 0 ? req.m_clockOffsetNs : 0, &sent) &&
            sent < now && __builtin_add_overflow(age, now - sent, &age))
            age = INT64_MAX;
        const sTmCreateIdReq& c = req.m_create;
        createWithId(sender, c.m_timerId, c.m_timer.m_receiver, c.m_timer.m_kind, c.m_timer.m_durationMs,
                     c.m_timer.m_option, c.m_timer.m_userData, age);
        return true;   // no answer
    }
    case VYT_MSG_TM_CANCEL_ONEWAY:
    {
        sTmIdReq req;
        if (!readRequest(body, length, req))
            return false;
        // Plain cancel, not cancelFrom: an id that is not running leaves no note against a later
        // create.
        cancel(req.m_timerId);
        return true;   // no answer
    }
    case VYT_MSG_TM_BATCH_ONEWAY:
        // Each request handed over passes through this same switch under the batch's sender, so
        // its size and texts are checked like those of a single message.
        return forEachBatched(body, length, [&](std::int32_t t, const void* b, std::int32_t n) {
            return handleRequest(t, b, n, sender, reply);
        });   // no answer
    case VYT_MSG_TM_LEASE_REQ:
    {
        sTmLeaseReq req;
        if (!readRequest(body, length, req))
            return false;
        std::uint32_t first = 0;
        r.m_errno = req.m_count > 0 ? lease(sender, static_cast<std::uint32_t>(req.m_count), first) : VYT_EINVAL;
        if (r.m_errno == 0)
        {
            // The holder gets the first id and the count, and derives the other ids of the block
            // from them.
            r.m_timerId = makeId(first);
            r.m_count = req.m_count;
        }
        break;
    }
    case VYT_MSG_TM_CREATE_REQ:
    {
        sTmCreateReq req;
        if (!readRequest(body, length, req) || !ended(req.m_receiver))
            return false;
        r.m_errno = create(req.m_receiver, req.m_kind, req.m_durationMs, req.m_option, req.m_userData, r.m_timerId);
        break;
    }
    case VYT_MSG_TM_CANCEL_REQ:
    case VYT_MSG_TM_CHECK_REQ:
    {
        sTmIdReq req;
        if (!readRequest(body, length, req))
            return false;
        r.m_errno = type == VYT_MSG_TM_CANCEL_REQ ? cancelFrom(sender, req.m_timerId) : check(req.m_timerId, r.m_info);
        break;
    }
    case VYT_MSG_TM_CANCELALL_REQ:
    {
        sTmCancelAllReq req;
        if (!readRequest(body, length, req) || !ended(req.m_receiver))
            return false;
        r.m_count = cancelAll(req.m_receiver);
        r.m_errno = r.m_count > 0 ? 0 : VYT_ENOENT;
        break;
    }
    default:
        return false;
    }
    reply.assign(reinterpret_cast<const char*>(&r), sizeof(r));
    return true;
}

// ---- runner thread ----------------------------------------------------------------

cVytTimerThread::cVytTimerThread(cVytTimerService& service, const iClock& clock)
    : m_service(service), m_clock(clock)
{
    // Set before the thread starts, and cleared in the destructor only after the join, so that a
    // later create does not call into a destroyed object.
    m_service.setWakeup([this] { wake(); });
    m_thread = std::thread([this] { run(); });
}

cVytTimerThread::~cVytTimerThread()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
    m_service.setWakeup(nullptr);
}

void cVytTimerThread::wake()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // The flag keeps a wake that comes while the thread is busy in runDue; a notification
        // alone would be lost when nobody waits.
        m_woken = true;
    }
    m_cv.notify_all();
}

void cVytTimerThread::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop)
    {
        // Released for the service calls, so that wake does not have to wait until a round of
        // deliveries is over.
        lock.unlock();
        m_service.runDue();
        const std::int64_t next = m_service.nextDeadlineNs();
        lock.lock();
        if (m_stop)
            break;
        // A timer may have been added after next was read, so next may be too late. The loop looks
        // again instead of sleeping on it.
        if (m_woken)
        {
            m_woken = false;
            continue;
        }
        // No timer is left, so only a wake or the stop ends the sleep.
        if (next < 0)
        {
            m_cv.wait(lock, [this] { return m_stop || m_woken; });
        }
        else
        {
            const std::int64_t waitNs = next - m_clock.nowNs();
            // A deadline reached meanwhile needs no wait, and the loop goes straight to runDue.
            if (waitNs > 0)
                m_cv.wait_for(lock, std::chrono::nanoseconds(waitNs), [this] { return m_stop || m_woken; });
        }
        m_woken = false;
    }
}
} // namespace vyt::tm
