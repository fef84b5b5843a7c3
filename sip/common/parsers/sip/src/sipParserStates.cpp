// Spare parse states. Every received message needs one cSipParserInfo
// (14 KB of records); making one from nothing allocates again each of its
// longer texts (the Call-ID, the request URI, the To tag) and its body and
// Content-Type records. A message's end therefore takes those out of the
// state, ends the state as its destructor does (its message buffer, Via
// entries and other records are freed as before), makes a new state in the
// same block at once and gives it the emptied texts and records; the next
// parse takes that state as it is and binds it to its own thread's context.
// A message is often parsed on one thread and ended on another: the spares
// are shared, under a lock, and bounded. Built without reuse under
// AddressSanitizer, so that it still sees every record's lifetime.
#include "spiParserStates.h"

#include "headerFields.h"

#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace
{
constexpr bool kReused = kSpiRecordsReused;

// States kept at most (16 KB each), and the largest text buffer kept: a
// message with a very long value does not pin its buffer.
constexpr unsigned kSpares = 64;
constexpr std::size_t kKeptCapacity = 2048;

// What a state leaves to the next one, its texts empty.
struct sLeft
{
    std::string callId, requestUri, toTag;
    sBody_spi* body = nullptr;
    sMediaEntry_spi* contentType = nullptr;
};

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

void keep(std::string& to, std::string& from) noexcept
{
    if (from.capacity() <= kKeptCapacity)
    {
        to = std::move(from);
        to.clear();
    }
}

void emptyText(std::string& text) noexcept
{
    if (text.capacity() > kKeptCapacity)
        std::string().swap(text);
    else
        text.clear();
}

void empty(sBody_spi& b) noexcept
{
    for (std::string* t : {&b.type, &b.subtype, &b.text, &b.partHeaders})
        emptyText(*t);
    b.cidResult = 0;
    b.cidIndex = -1;
}

void empty(sMediaEntry_spi& m) noexcept
{
    for (std::string* t : {&m.type, &m.subtype, &m.boundary, &m.smimeType, &m.name, &m.rawHeader})
        emptyText(*t);
}

// A record slot's content, or else the state's spare, emptied.
template <typename R>
R* leftRecord(R*& slot, R*& spare) noexcept
{
    R*& from = slot != nullptr ? slot : spare;
    R* r = from;
    from = nullptr;
    if (r != nullptr)
        empty(*r);
    return r;
}

void endBlock(void* block) noexcept
{
    spiPoolFree(block, sizeof(cSipParserInfo));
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
        pi->~cSipParserInfo();
        endBlock(pi);
        return;
    }
    sLeft left;
    keep(left.callId, pi->callId.text);
    keep(left.requestUri, pi->requestUri.offsetsText);
    keep(left.toTag, pi->to.toTag);
    left.body = leftRecord(pi->body.items[0], pi->spareBody);
    left.contentType = leftRecord(pi->contentType.items[0], pi->spareContentType);
    pi->~cSipParserInfo();
    // The next state is made here, where the old one's memory was just
    // read, rather than by the next parse, which often runs on another
    // thread: that parse then touches only what it fills in.
    pi = new (static_cast<void*>(pi)) cSipParserInfo(nullptr);
    pi->callId.text = std::move(left.callId);
    pi->requestUri.offsetsText = std::move(left.requestUri);
    pi->to.toTag = std::move(left.toTag);
    pi->spareBody = left.body;
    pi->spareContentType = left.contentType;
    {
        sSpares& all = spares();
        std::lock_guard<std::mutex> g(all.lock);
        if (all.count < kSpares)
        {
            all.states[all.count++] = pi;
            return;
        }
    }
    pi->~cSipParserInfo();
    endBlock(pi);
}

unsigned spiSpareParserInfos() noexcept
{
    sSpares& all = spares();
    std::lock_guard<std::mutex> g(all.lock);
    return all.count;
}
