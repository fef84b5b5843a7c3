// Spare parse states. Every received message needs one cSipParserInfo
// (14 KB of records); ending one and making it anew costs about a sixth
// of the message's parse, most of it on records the message never
// used, and allocates again each of its longer texts. A message's end
// therefore empties its state in place (cSipParserInfo::reset: the message
// buffer and Via entries freed, only the records the message used emptied,
// their texts' buffers kept up to a bound); the next parse takes that state
// as it is and binds it to its own thread's context.
// A message is often parsed on one thread and ended on another: the spares
// are shared, under a lock, and bounded. Built without reuse under
// AddressSanitizer, so that it still sees every record's lifetime.
#include "spiParserStates.h"

#include "headerFields.h"

#include <mutex>
#include <new>

namespace
{
constexpr bool kReused = kSpiRecordsReused;

// States kept at most (16 KB each).
constexpr unsigned kSpares = 64;

// Spare states, made and ready for a parse (their context aside).
struct sSpares
{
    std::mutex lock;
    cSipParserInfo* states[kSpares] = {};
    unsigned count = 0;
};

// Never destroyed: a message ended while the process exits still finds it.
sSpares& spares()
{
    static auto* s = new sSpares;
    return *s;
}

void endState(cSipParserInfo* pi) noexcept
{
    pi->~cSipParserInfo();
    spiPoolFree(pi, sizeof(cSipParserInfo));
}
} // namespace

cSipParserInfo* spiTakeParserInfo(void* ctx)
{
    cSipParserInfo* pi = nullptr;
    if (kReused)
    {
        sSpares& all = spares();
        std::lock_guard<std::mutex> g(all.lock);
        if (all.count != 0)
            pi = all.states[--all.count];
    }
    if (pi != nullptr)
    {
        pi->bindContext(ctx);
        return pi;
    }
    void* mem = spiPoolAlloc(sizeof(cSipParserInfo));
    return new (mem) cSipParserInfo(ctx);
}

void spiGiveParserInfo(cSipParserInfo* pi) noexcept
{
    if (pi == nullptr)
        return;
    if (!kReused)
    {
        endState(pi);
        return;
    }
    // Emptied here, where the message's records were just used, rather
    // than by the next parse, which often runs on another thread: that
    // parse then touches only what it fills in.
    pi->reset();
    {
        sSpares& all = spares();
        std::lock_guard<std::mutex> g(all.lock);
        if (all.count < kSpares)
        {
            all.states[all.count++] = pi;
            return;
        }
    }
    endState(pi);
}

unsigned spiSpareParserInfos() noexcept
{
    sSpares& all = spares();
    std::lock_guard<std::mutex> g(all.lock);
    return all.count;
}
