// The pools' shared status segment and the layout stamps of the pool types.
#include "sipDynShmStatus.h"

#include "sipCmnTraceAt.h"
#include "sipShmKey.h"

#include <cerrno>
#include <cstring>
#include <atomic>
#include <mutex>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace
{
const char* const SRC = "sipDynShmStatus";
constexpr unsigned TRC_WARN = 16;
constexpr unsigned TRC_DETAIL = 32;
// The first word of a segment that getDynShm has just created.
constexpr int32_t SEGMENT_JUST_CREATED = -2;
// Element blocks 1-10, string-pool blocks 11-20 and the table block of a type.
constexpr int LAST_BLOCK_OF_TYPE = DYN_SHM_TABLE_BLOCK;

// FNV-1a of the build id; never 0 (0 reads as "no stamp").
uint32_t stampOf(const char* id)
{
    uint32_t h = 2166136261u;
    for (const char* p = id; *p != 0; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return h == 0 ? 1 : h;
}

sDynShmStatus gLocalStatus[DYN_SHM_NUM_FREE_LIST_TYPES];
sDynShmStatusBlock* gStatusBlock = nullptr;
std::mutex gStatusMutex;
// This process's heap counts: its slot of the shared segment, or a local one.
sDynShmHeapCount gLocalHeapCount{};
std::atomic<sDynShmHeapCount*> gHeapCount{&gLocalHeapCount};
} // namespace

extern const char* const gSipBuildId;

sDynShmStatus* dynShmStatus = gLocalStatus;
uint32_t gDynShmBuildStamp = stampOf(gSipBuildId);

bool dynShmAttachStatus()
{
    std::lock_guard<std::mutex> g(gStatusMutex);
    if (gStatusBlock != nullptr)
        return true;
    // A failure is the caller's to report (errno tells why).
    void* p = getDynShm(DYN_SHM_SPECIAL_21, 0, sizeof(sDynShmStatusBlock), true);
    if (p == nullptr)
        return false;
    auto* block = static_cast<sDynShmStatusBlock*>(p);
    // A fresh segment carries only the creation mark: start it empty.
    if (block->m_status[0].m_blocksAllocated == SEGMENT_JUST_CREATED)
        std::memset(block, 0, sizeof(*block));
    gStatusBlock = block;
    dynShmStatus = block->m_status;
    return true;
}

namespace
{
// The status segment as its key names it now, mapped read-only. A reader
// may outlive the node whose figures it shows (a display left running while
// the node is stopped and started again, or started before it): each call
// asks which segment the key names (one shmget) and maps a new one in place
// of the one it had. The mapping before is let go only at the next change,
// so a caller still reading the previous answer is not cut off.
std::mutex gReaderMutex;
const sDynShmStatusBlock* statusBlockForReader()
{
    static int mappedId = -1;
    static const void* mapped = nullptr;
    static const void* retired = nullptr;
    std::lock_guard<std::mutex> g(gReaderMutex);
    const int id = dynShmIdOf(DYN_SHM_SPECIAL_21, 0, sizeof(sDynShmStatusBlock));
    if (id == mappedId)
        return static_cast<const sDynShmStatusBlock*>(mapped);
    if (retired != nullptr)
        ::shmdt(retired);
    retired = mapped;
    mapped = nullptr;
    mappedId = -1;
    if (id < 0)
        return nullptr;
    const void* p = attachDynShmReadOnly(id, DYN_SHM_SPECIAL_21, 0);
    if (p == nullptr)
        return nullptr;
    mapped = p;
    mappedId = id;
    return static_cast<const sDynShmStatusBlock*>(mapped);
}
} // namespace

const sDynShmStatus* dynShmStatusForReader()
{
    const sDynShmStatusBlock* mapped = statusBlockForReader();
    return mapped != nullptr ? mapped->m_status : dynShmStatus;
}

void dynShmStartHeapCounts(int32_t instanceKey)
{
    sDynShmHeapCount* slot = &gLocalHeapCount;
    const bool attached = dynShmAttachStatus();
    if (!attached && instanceKey != 0)
        SIPCMN_TRACE_AT(SRC, TRC_WARN, "no status segment for the heap counts of instance %d: counted in this process "
                        "only: %s", instanceKey, std::strerror(errno));
    if (attached && instanceKey != 0)
    {
        std::lock_guard<std::mutex> g(gStatusMutex);
        sDynShmHeapCount* free = nullptr;
        for (sDynShmHeapCount& c : gStatusBlock->m_heap)
        {
            const int32_t key = std::atomic_ref<int32_t>(c.m_instanceKey).load(std::memory_order_acquire);
            if (key == instanceKey)
            {
                free = &c;
                break;
            }
            if (free == nullptr && key == 0)
                free = &c;
        }
        if (free == nullptr)
            SIPCMN_TRACE_AT(SRC, TRC_WARN, "no heap count slot for instance %d: counted in this process only",
                            instanceKey);
        else
        {
            // Another process of the node claims its slot under its own lock:
            // the key is taken only if still free or already this one's.
            int32_t expected = 0;
            std::atomic_ref<int32_t> key(free->m_instanceKey);
            if (key.compare_exchange_strong(expected, instanceKey, std::memory_order_acq_rel) ||
                expected == instanceKey)
                slot = free;
        }
    }
    std::atomic_ref<int32_t>(slot->m_updateHandlers).store(0, std::memory_order_release);
    gHeapCount.store(slot, std::memory_order_release);
}

void dynShmCountUpdateHandler(int delta)
{
    sDynShmHeapCount* slot = gHeapCount.load(std::memory_order_acquire);
    std::atomic_ref<int32_t>(slot->m_updateHandlers).fetch_add(delta, std::memory_order_acq_rel);
}

int32_t dynShmUpdateHandlersForReader()
{
    const sDynShmStatusBlock* mapped = statusBlockForReader();
    if (mapped == nullptr)
    {
        // No segment under the key (the node's segments were removed): this
        // process's own counts, as the status records fall back to its own
        // records, those of every instance it counted in its segment.
        const sDynShmHeapCount* own = gHeapCount.load(std::memory_order_acquire);
        if (own == &gLocalHeapCount)
            return std::atomic_ref<int32_t>(gLocalHeapCount.m_updateHandlers).load();
        std::lock_guard<std::mutex> g(gStatusMutex);
        mapped = gStatusBlock;
    }
    int32_t sum = 0;
    for (const sDynShmHeapCount& c : mapped->m_heap)
        // A load only: the segment is mapped read-only here.
        sum += std::atomic_ref<int32_t>(const_cast<int32_t&>(c.m_updateHandlers)).load(std::memory_order_acquire);
    return sum;
}

bool dynShmLayoutMatches(t_dynShmEnum type, int elemSize, int maxElem, int strPoolElemSize)
{
    if (type < 0 || type >= DYN_SHM_NUM_FREE_LIST_TYPES)
        return true;
    const void* p = getDynShmReadOnly(DYN_SHM_SPECIAL_21, 0, sizeof(sDynShmStatusBlock));
    if (p == nullptr)
        return true;
    const sDynShmLayout stamp = static_cast<const sDynShmStatusBlock*>(p)->m_layout[type];
    ::shmdt(p);
    return stamp.m_elemSize == 0 || (stamp.m_elemSize == elemSize && stamp.m_maxElem == maxElem &&
                                     stamp.m_strPoolElemSize == strPoolElemSize &&
                                     stamp.m_build == gDynShmBuildStamp);
}

bool removeDynShm(t_dynShmEnum type, int block)
{
    const int id = ::shmget(sipGetShmKey(dynShmKeyIndex(type, block)), 0, 0);
    if (id < 0)
        return true;
    if (::shmctl(id, IPC_RMID, nullptr) != 0)
    {
        SIPCMN_TRACE_AT(SRC, TRC_WARN, "removeDynShm %d %d: %s", static_cast<int>(type), block, std::strerror(errno));
        return false;
    }
    return true;
}

bool dynShmCheckLayout(t_dynShmEnum type, int elemSize, int maxElem, int strPoolElemSize)
{
    if (type < 0 || type >= DYN_SHM_NUM_FREE_LIST_TYPES || !dynShmAttachStatus())
        return true;
    std::lock_guard<std::mutex> g(gStatusMutex);
    sDynShmLayout& stamp = gStatusBlock->m_layout[type];
    const sDynShmLayout wanted{elemSize, maxElem, strPoolElemSize, gDynShmBuildStamp};
    if (stamp.m_elemSize == 0)
    {
        stamp = wanted;
        return true;
    }
    if (stamp.m_elemSize == elemSize && stamp.m_maxElem == maxElem && stamp.m_strPoolElemSize == strPoolElemSize &&
        stamp.m_build == wanted.m_build)
        return true;
    SIPCMN_TRACE_AT(SRC, TRC_DETAIL,
                    "%s: layout changed (element %d -> %d bytes, %d -> %d elements, strings %d -> %d, build %08x -> "
                    "%08x): starting fresh",
                    dynShmName(type), stamp.m_elemSize, elemSize, stamp.m_maxElem, maxElem, stamp.m_strPoolElemSize,
                    strPoolElemSize, stamp.m_build, wanted.m_build);
    for (int block = 0; block <= LAST_BLOCK_OF_TYPE; ++block)
        removeDynShm(type, block);
    std::memset(&gStatusBlock->m_status[type], 0, sizeof(sDynShmStatus));
    stamp = wanted;
    return false;
}
