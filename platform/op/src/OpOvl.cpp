// Response-time overload estimator of one process.
#include "OpOvl.h"
#include "OpOvlPending.h"
#include "OpSpinLock.h"
#include "OpTime.h"
#include "VytClock.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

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
using tContextName = cOpOvlPending::tName;
static_assert(OP_OVL_CONTEXT_NAME_SIZE == cOpOvlPending::kNameSize);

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
    // Begun events by context name, oldest first.
    cOpOvlPending pending;
    std::array<std::string, OP_OVL_MAX_COUNTERS + 1> counterNames;
};

sOvlState& ovl()
{
    static sOvlState s_state;
    return s_state;
}

std::array<std::atomic<std::uint64_t>, OP_OVL_MAX_COUNTERS + 1> g_counts{};
std::atomic<OpOvlClock_t> g_clock{nullptr};

// The monotonic clock plus the node's moved-clock offset (0 on a node
// without one): a node test moves the response times with the node's time.
std::int64_t nowNs()
{
    const OpOvlClock_t clock = g_clock.load();
    return clock != nullptr ? clock() : gethrtime() + vyt::movedClockOffsetNs();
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

// Caller holds the mutex.
void dropPending(sOvlState& s, const tContextName& name)
{
    const std::int32_t event = s.pending.find(name);
    if (event >= 0)
        s.pending.remove(event);
}

// Brings the estimate to the time now: begun events older than the answer
// time-out will not be answered and are dropped without a sample; when no
// sample came within the quiet period, nothing shows the process is slow any
// more, so the average is forgotten (and overload ends). Caller holds the mutex.
void refresh(sOvlState& s, std::int64_t now)
{
    for (std::int32_t e = s.pending.oldest(); e >= 0 && now - s.pending.beginOf(e) > kAnswerTimeoutNs;
         e = s.pending.oldest())
        s.pending.remove(e);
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
    s.pending.clear();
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
        s.pending.remove(s.pending.oldest());
    s.pending.add(name, now);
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
    const std::int32_t event = s.pending.find(name);
    if (event < 0)
        return 0;
    std::int64_t sampleUs = (now - s.pending.beginOf(event)) / 1000;
    if (sampleUs < 0)
        sampleUs = 0;
    s.pending.remove(event);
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
