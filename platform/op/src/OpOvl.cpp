// Response-time overload estimator of one process.
#include "OpOvl.h"
#include "OpSpinLock.h"
#include "OpTime.h"

#include <array>
#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
// Exponential average: each sample weighs 1/8.
constexpr std::int64_t kWeightShift = 3;
// In overload, one new call of this many goes through.
constexpr unsigned kAdmitOneOf = 4;
// A begun event older than this is not answered any more.
constexpr std::int64_t kAnswerTimeoutNs = std::int64_t{OP_OVL_ANSWER_TIMEOUT_S} * 1'000'000'000;
// With no sample for this long the average is forgotten.
constexpr std::int64_t kQuietNs = std::int64_t{OP_OVL_QUIET_S} * 1'000'000'000;

// A context name: a fixed number of bytes, kept by value (no heap text).
using tContextName = std::array<char, OP_OVL_CONTEXT_NAME_SIZE>;

struct sContextNameHash
{
    std::size_t operator()(const tContextName& name) const
    {
        return std::hash<std::string_view>{}(std::string_view(name.data(), name.size()));
    }
};

using tOrder = std::list<std::pair<tContextName, std::int64_t>>;
using tPending = std::unordered_map<tContextName, tOrder::iterator, sContextNameHash>;

struct sOvlState
{
    cOpSpinMutex mutex;   // taken per call by the receiving and the processing thread
    std::string program;
    int kind = 0;
    std::int64_t highUs = 2000000;
    std::int64_t lowUs = 1000000;
    std::int64_t averageUs = 0;
    bool haveSample = false;
    std::int64_t lastSampleNs = 0;
    int state = 0;
    unsigned rejectTurn = 0;
    // Begun events, oldest first, and the same by context name.
    tOrder order;
    tPending pending;
    // The nodes of forgotten events, taken again by the next events: a
    // process that answers as fast as it is asked allocates nothing here.
    tOrder spareOrder;
    std::vector<tPending::node_type> sparePending;
    std::array<std::string, OP_OVL_MAX_COUNTERS + 1> counterNames;
};

sOvlState& ovl()
{
    static sOvlState s_state;
    return s_state;
}

std::array<std::atomic<std::uint64_t>, OP_OVL_MAX_COUNTERS + 1> g_counts{};
std::atomic<OpOvlClock_t> g_clock{nullptr};

std::int64_t nowNs()
{
    const OpOvlClock_t clock = g_clock.load();
    return clock != nullptr ? clock() : gethrtime();
}

// Context names are binary ids (an index may hold zero bytes): all bytes count.
bool takeName(const char* name, tContextName* out)
{
    if (name == nullptr)
        return false;
    std::memcpy(out->data(), name, out->size());
    return true;
}

// Caller holds the mutex.
void updateState(sOvlState& s)
{
    if (s.state == 0 && s.averageUs > s.highUs)
        s.state = 1;
    else if (s.state != 0 && s.averageUs < s.lowUs)
        s.state = 0;
}

// Forgets the begun event; its nodes are kept for the next. Caller holds
// the mutex.
void forget(sOvlState& s, tPending::iterator it)
{
    s.spareOrder.splice(s.spareOrder.end(), s.order, it->second);
    s.sparePending.push_back(s.pending.extract(it));
}

// The oldest begun event; there is one. Caller holds the mutex.
tPending::iterator oldest(sOvlState& s)
{
    return s.pending.find(s.order.front().first);
}

// Remembers a begun event, on spare nodes where there are. Caller holds the
// mutex; no event of that name is remembered.
void remember(sOvlState& s, const tContextName& name, std::int64_t now)
{
    if (s.spareOrder.empty())
    {
        s.order.emplace_back(name, now);
    }
    else
    {
        s.order.splice(s.order.end(), s.spareOrder, s.spareOrder.begin());
        s.order.back() = {name, now};
    }
    const auto at = std::prev(s.order.end());
    if (s.sparePending.empty())
    {
        s.pending.emplace(name, at);
        return;
    }
    tPending::node_type node = std::move(s.sparePending.back());
    s.sparePending.pop_back();
    node.key() = name;
    node.mapped() = at;
    s.pending.insert(std::move(node));
}

// Caller holds the mutex.
void dropPending(sOvlState& s, const tContextName& name)
{
    const auto it = s.pending.find(name);
    if (it != s.pending.end())
        forget(s, it);
}

// Brings the estimate to the time now: begun events older than the answer
// time-out will not be answered and are dropped without a sample; when no
// sample came within the quiet period, nothing shows the process is slow any
// more, so the average is forgotten (and overload ends). Caller holds the mutex.
void refresh(sOvlState& s, std::int64_t now)
{
    while (!s.order.empty() && now - s.order.front().second > kAnswerTimeoutNs)
        forget(s, oldest(s));
    if (s.haveSample && now - s.lastSampleNs > kQuietNs)
    {
        s.averageUs = 0;
        s.haveSample = false;
        updateState(s);
    }
}
} // namespace

int OpOvl_initialize(const char* programName, int kind)
{
    sOvlState& s = ovl();
    std::lock_guard<cOpSpinMutex> lock(s.mutex);
    s.program = programName != nullptr ? std::string(programName, strnlen(programName, 64)) : "";
    s.kind = kind;
    s.averageUs = 0;
    s.haveSample = false;
    s.lastSampleNs = 0;
    s.state = 0;
    s.rejectTurn = 0;
    s.order.clear();
    s.pending.clear();
    s.spareOrder.clear();
    s.sparePending.clear();
    return 0;
}

int OpOvl_note_begin_event(int /*eventType*/, const char* contextName, int /*overloadValue*/)
{
    tContextName name;
    if (!takeName(contextName, &name))
        return 1;
    const std::int64_t now = nowNs();
    sOvlState& s = ovl();
    std::lock_guard<cOpSpinMutex> lock(s.mutex);
    refresh(s, now);
    dropPending(s, name);
    if (s.pending.size() >= static_cast<std::size_t>(OP_OVL_MAX_PENDING))
        forget(s, oldest(s));
    remember(s, name, now);
    return 0;
}

int OpOvl_note_end_event(int /*eventType*/, const char* contextName)
{
    tContextName name;
    if (!takeName(contextName, &name))
        return 1;
    const std::int64_t now = nowNs();
    sOvlState& s = ovl();
    std::lock_guard<cOpSpinMutex> lock(s.mutex);
    refresh(s, now);
    const auto it = s.pending.find(name);
    if (it == s.pending.end())
        return 0;
    std::int64_t sampleUs = (now - it->second->second) / 1000;
    if (sampleUs < 0)
        sampleUs = 0;
    forget(s, it);
    if (!s.haveSample)
    {
        s.averageUs = sampleUs;
        s.haveSample = true;
    }
    else
    {
        s.averageUs += (sampleUs - s.averageUs) >> kWeightShift;
    }
    s.lastSampleNs = now;
    updateState(s);
    return 0;
}

int OpOvl_forget_event(const char* contextName)
{
    tContextName name;
    if (!takeName(contextName, &name))
        return 1;
    sOvlState& s = ovl();
    std::lock_guard<cOpSpinMutex> lock(s.mutex);
    dropPending(s, name);
    return 0;
}

int OpOvl_get_ovl_state()
{
    const std::int64_t now = nowNs();
    sOvlState& s = ovl();
    std::lock_guard<cOpSpinMutex> lock(s.mutex);
    refresh(s, now);
    return s.state;
}

int OpOvl_reject_new_call()
{
    const std::int64_t now = nowNs();
    sOvlState& s = ovl();
    std::lock_guard<cOpSpinMutex> lock(s.mutex);
    refresh(s, now);
    if (s.state == 0)
        return 0;
    // Let one call of kAdmitOneOf through to keep measuring.
    s.rejectTurn = (s.rejectTurn + 1) % kAdmitOneOf;
    return s.rejectTurn == 0 ? 0 : 1;
}

int OpOvl_define_counter(int counter, const char* text)
{
    if (counter < 1 || counter > OP_OVL_MAX_COUNTERS)
        return 1;
    sOvlState& s = ovl();
    std::lock_guard<cOpSpinMutex> lock(s.mutex);
    s.counterNames[counter] = text != nullptr ? std::string(text, strnlen(text, 128)) : "";
    return 0;
}

int OpOvl_increment_count(int counter)
{
    if (counter < 1 || counter > OP_OVL_MAX_COUNTERS)
        return 1;
    g_counts[counter].fetch_add(1, std::memory_order_relaxed);
    return 0;
}

std::uint64_t OpOvl_get_count(int counter)
{
    if (counter < 1 || counter > OP_OVL_MAX_COUNTERS)
        return 0;
    return g_counts[counter].load(std::memory_order_relaxed);
}

int OpOvl_set_thresholds(std::int64_t highUs, std::int64_t lowUs)
{
    if (lowUs <= 0 || highUs <= lowUs)
        return 1;
    sOvlState& s = ovl();
    std::lock_guard<cOpSpinMutex> lock(s.mutex);
    s.highUs = highUs;
    s.lowUs = lowUs;
    updateState(s);
    return 0;
}

std::int64_t OpOvl_get_response_time_us()
{
    const std::int64_t now = nowNs();
    sOvlState& s = ovl();
    std::lock_guard<cOpSpinMutex> lock(s.mutex);
    refresh(s, now);
    return s.averageUs;
}

void OpOvl_set_clock(OpOvlClock_t clock) { g_clock.store(clock); }
