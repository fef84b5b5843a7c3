// Memory of negotiator objects made with new: one is made for nearly every
// received message with a body and freed with the message, often on another
// thread than the parsing one. A freed block is kept for the next object, on
// the freeing thread first and through a shared depot for the others,
// instead of a round trip through the allocator for 2.7 kB each time.
#include "cSdpNegotiator.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace
{
// False under AddressSanitizer: there every object's memory is freed and
// made anew, so that a use after its message was freed is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReused = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kReused = false;
#else
constexpr bool kReused = true;
#endif
#else
constexpr bool kReused = true;
#endif

constexpr std::size_t kThreadKept = 4;
constexpr std::size_t kShared = 64;

struct sBlock
{
    sBlock* next;
};

struct sThreadBlocks
{
    sBlock* head = nullptr;
    std::size_t count = 0;
    ~sThreadBlocks();
};

// Made once and never destroyed: threads may free objects while the
// process's static objects are being destroyed.
struct sDepot
{
    std::mutex lock;
    sBlock* head = nullptr;
    std::size_t count = 0;
};
sDepot& depot()
{
    static sDepot* d = new sDepot;
    return *d;
}

bool giveDepot(sBlock* b)
{
    sDepot& d = depot();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.count == kShared)
        return false;
    b->next = d.head;
    d.head = b;
    ++d.count;
    return true;
}

sBlock* takeDepot()
{
    sDepot& d = depot();
    std::lock_guard<std::mutex> guard(d.lock);
    sBlock* b = d.head;
    if (b != nullptr)
    {
        d.head = b->next;
        --d.count;
    }
    return b;
}

sThreadBlocks::~sThreadBlocks()
{
    while (head != nullptr)
    {
        sBlock* b = head;
        head = b->next;
        if (!giveDepot(b))
            ::operator delete(b);
    }
}

thread_local sThreadBlocks t_blocks;

void* take(std::size_t size) noexcept
{
    if (!kReused || size != sizeof(cSdpNegotiator))
        return nullptr;
    if (sBlock* b = t_blocks.head)
    {
        t_blocks.head = b->next;
        --t_blocks.count;
        return b;
    }
    return takeDepot();
}
} // namespace

void* cSdpNegotiator::operator new(std::size_t size)
{
    if (void* p = take(size))
        return p;
    return ::operator new(size);
}

void* cSdpNegotiator::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (void* p = take(size))
        return p;
    return ::operator new(size, std::nothrow);
}

void cSdpNegotiator::operator delete(void* p, std::size_t size) noexcept
{
    if (p == nullptr)
        return;
    if (kReused && size == sizeof(cSdpNegotiator))
    {
        auto* b = static_cast<sBlock*>(p);
        if (t_blocks.count < kThreadKept)
        {
            b->next = t_blocks.head;
            t_blocks.head = b;
            ++t_blocks.count;
            return;
        }
        if (giveDepot(b))
            return;
    }
    ::operator delete(p);
}
