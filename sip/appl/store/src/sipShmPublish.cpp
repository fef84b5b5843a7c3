// The publish mark of pooled objects: see sipShmPublish.h.
#include "sipShmPublish.h"

#include "sipTrace.h"

#include "sipDynShm.h"
#include "sipShmKey.h"

#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{
// How long a withdrawal waits for the pins of walkers before it takes them
// for dead: far above the longest walk of one object (a dump and a trace).
constexpr auto kPinWaitLimit = std::chrono::seconds(2);
} // namespace

void cSipShmPublishMark::publish() noexcept
{
    // The element was withdrawn before it was taken (or never published), so
    // no walker holds it and the pins are 0; an object entered again (a new
    // key) is published already, and the pins of its walkers are kept. The
    // taker's name goes: the element holds a whole object now.
    std::atomic_ref<uint32_t> w = word();
    uint32_t value = w.load(std::memory_order_relaxed);
    while (!w.compare_exchange_weak(value, (value & kPins) | kPublished, std::memory_order_release,
                                    std::memory_order_relaxed))
    {
    }
}

void cSipShmPublishMark::take(uint32_t taker) noexcept
{
    // A free element is unpublished; a name an earlier taker left (it died
    // before the free list handed the element out) is replaced.
    const uint32_t name = (taker << kTakerShift) & kTaker;
    std::atomic_ref<uint32_t> w = word();
    uint32_t value = w.load(std::memory_order_relaxed);
    while (!w.compare_exchange_weak(value, (value & kPins) | name, std::memory_order_release,
                                    std::memory_order_relaxed))
    {
    }
}

uint32_t cSipShmPublishMark::takenBy() const noexcept
{
    return (word().load(std::memory_order_acquire) & kTaker) >> kTakerShift;
}

void cSipShmPublishMark::withdraw() noexcept
{
    std::atomic_ref<uint32_t> w = word();
    uint32_t value = w.fetch_and(kPins, std::memory_order_acq_rel);
    if ((value & kPins) == 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + kPinWaitLimit;
    for (unsigned spins = 0;; ++spins)
    {
        value = w.load(std::memory_order_acquire);
        if ((value & kPins) == 0)
            return;
        if (spins % 64 == 63 && std::chrono::steady_clock::now() > deadline)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:Pooled object still pinned by %u walkers after %d s: the pins are dropped",
                      static_cast<unsigned>(value & kPins), static_cast<int>(kPinWaitLimit.count()));
            w.store(0, std::memory_order_release);
            return;
        }
        std::this_thread::yield();
    }
}

void cSipShmPublishMark::restore(bool inUse) noexcept
{
    std::atomic_ref<uint32_t> w = word();
    if (!inUse)
        w.store(0, std::memory_order_release);
    else if ((w.load(std::memory_order_acquire) & kTaker) == 0)
        w.fetch_or(kPublished, std::memory_order_acq_rel);
}

bool cSipShmPublishMark::pin() noexcept
{
    std::atomic_ref<uint32_t> w = word();
    uint32_t value = w.load(std::memory_order_relaxed);
    for (;;)
    {
        if ((value & kPublished) == 0 || (value & kPins) == kPins)
            return false;
        if (w.compare_exchange_weak(value, value + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
}

void cSipShmPublishMark::unpin() noexcept
{
    // Never below none: a withdrawal that dropped dead pins may have cleared
    // this one's too.
    std::atomic_ref<uint32_t> w = word();
    uint32_t value = w.load(std::memory_order_relaxed);
    while ((value & kPins) != 0 &&
           !w.compare_exchange_weak(value, value - 1, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

bool cSipShmPublishMark::published() const noexcept
{
    return (word().load(std::memory_order_acquire) & kPublished) != 0;
}

uint32_t cSipShmPublishMark::pins() const noexcept
{
    return word().load(std::memory_order_acquire) & kPins;
}

// ---- The marks of the other pools ----------------------------------------

namespace
{
// This process's view of each type's marks: written under gMarksLock once
// per attach, read by any thread without it.
struct sPoolMarks
{
    std::atomic<cSipShmPublishMark*> m_marks{nullptr};
    std::atomic<int> m_count{0};
};
sPoolMarks gPoolMarks[DYN_SHM_NUM_FREE_LIST_TYPES];
std::mutex gMarksLock;

// The first word getDynShm writes into a segment it has just made.
constexpr uint32_t kSegmentJustMade = 0xfffffffeu;

// The marks a type's segment has room for (it may be larger than the pool
// now: made for another size); 0 when there is none.
size_t segmentMarks(t_dynShmEnum type)
{
    const int id = ::shmget(sipGetShmKey(dynShmKeyIndex(type, kSipShmMarkBlock)), 0, 0);
    shmid_ds info{};
    if (id < 0 || ::shmctl(id, IPC_STAT, &info) != 0)
        return 0;
    return info.shm_segsz / sizeof(cSipShmPublishMark);
}

void withdrawBeforeFree(t_dynShmEnum type, int index)
{
    if (cSipShmPublishMark* mark = sipShmMarks::at(type, index))
        mark->withdraw();
}

std::atomic<uint32_t> gTaker{0};

void nameTakerBeforeTake(t_dynShmEnum type, int index)
{
    if (cSipShmPublishMark* mark = sipShmMarks::at(type, index))
        mark->take(gTaker.load(std::memory_order_relaxed));
}
} // namespace

void sipShmMarks::setTaker(int instanceKey)
{
    gTaker.store(static_cast<uint32_t>(instanceKey) & 0xffu, std::memory_order_relaxed);
}

uint32_t sipShmMarks::taker()
{
    return gTaker.load(std::memory_order_relaxed);
}

bool sipShmMarks::attach(t_dynShmEnum type, int capacity, const cFreeList& freeList, bool restore)
{
    if (type < 0 || type >= DYN_SHM_NUM_FREE_LIST_TYPES || capacity <= 0)
        return false;
    std::lock_guard<std::mutex> g(gMarksLock);
    const unsigned long bytes = static_cast<unsigned long>(capacity) * sizeof(cSipShmPublishMark);
    void* mem = getDynShm(type, kSipShmMarkBlock, bytes, true);
    if (mem == nullptr)
        mem = getDynShm(type, kSipShmMarkBlock, bytes, false);
    if (mem == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Publish marks of pool %s cannot be had: its audits see none of it",
                  dynShmName(type));
        return false;
    }
    auto* marks = static_cast<cSipShmPublishMark*>(mem);
    const bool fresh = *static_cast<const uint32_t*>(mem) == kSegmentJustMade;
    if (restore || fresh)
    {
        for (int index = 0; index < capacity; ++index)
            marks[index].restore(index < freeList.size() && freeList.IsInUse(index));
        // Marks beyond the pool (a segment made for more) hold no object.
        const size_t room = segmentMarks(type);
        for (size_t index = static_cast<size_t>(capacity); index < room; ++index)
            marks[index].restore(false);
    }
    gPoolMarks[type].m_count.store(0, std::memory_order_release);
    gPoolMarks[type].m_marks.store(marks, std::memory_order_release);
    gPoolMarks[type].m_count.store(capacity, std::memory_order_release);
    gDynShmBeforeFree.store(&withdrawBeforeFree, std::memory_order_release);
    gDynShmBeforeTake.store(&nameTakerBeforeTake, std::memory_order_release);
    return true;
}

cSipShmPublishMark* sipShmMarks::at(int type, int index)
{
    if (type < 0 || type >= DYN_SHM_NUM_FREE_LIST_TYPES || index < 0)
        return nullptr;
    const sPoolMarks& p = gPoolMarks[type];
    if (index >= p.m_count.load(std::memory_order_acquire))
        return nullptr;
    cSipShmPublishMark* marks = p.m_marks.load(std::memory_order_acquire);
    return marks != nullptr ? &marks[index] : nullptr;
}

void sipShmMarks::publish(int type, int index)
{
    if (cSipShmPublishMark* mark = at(type, index))
        mark->publish();
}

int sipShmMarks::unpublishedInUse(t_dynShmEnum type, const cFreeList& freeList)
{
    int hidden = 0;
    for (int index = 0; index < freeList.size(); ++index)
        if (freeList.IsInUse(index))
        {
            const cSipShmPublishMark* mark = at(type, index);
            if (mark == nullptr || !mark->published())
                ++hidden;
        }
    return hidden;
}

int sipShmMarks::publishedForReader(t_dynShmEnum type)
{
    const size_t count = segmentMarks(type);
    const int id = count == 0 ? -1 : ::shmget(sipGetShmKey(dynShmKeyIndex(type, kSipShmMarkBlock)), 0, 0);
    if (id < 0)
        return -1;
    const void* mem = ::shmat(id, nullptr, SHM_RDONLY);
    if (mem == reinterpret_cast<void*>(-1))
        return -1;
    // The marks are read as words: a reader maps them without writing.
    const auto* words = static_cast<const uint32_t*>(mem);
    int published = 0;
    for (size_t i = 0; i < count; ++i)
        if ((__atomic_load_n(&words[i], __ATOMIC_ACQUIRE) & cSipShmPublishMark::kPublished) != 0)
            ++published;
    ::shmdt(mem);
    return published;
}
