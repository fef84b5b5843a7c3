// Block tables of the shared-memory pools of a process. Each pool records
// every block it attaches (gSetShmGlobalData): the element size and the
// elements per block of its object type, and the block's base and end
// address in this process. Handles (cSipShmPtr) turn indexes into addresses
// through them. The tables are process-local; each entry is written once,
// before any object of its block is handed out, and read without a lock.
#pragma once

#include "sipDynShmFreeList.h"
#include "sipDynShmPtr.h"
#include "sipShmPtr.h"
#include "sipDynShmStatus.h"
#include "sipDynShmUtils.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// Object types (eSipObjectType codes) and blocks the tables have room for.
constexpr int SIP_SHM_NUM_OBJ_TYPES = 22;
constexpr int SIP_SHM_NUM_BLOCKS = 10;
// String-pool types of the string-pool address table.
constexpr int SIP_STR_POOL_NUM_TYPES = 20;

// One recorded block.
struct t_gShmParms
{
    int32_t Enum;           // object type
    int32_t classSize;      // bytes per object
    int32_t numElemPerBlk;  // objects per block
    int32_t blockNum;       // 0 .. 9
    void* addr;             // the block's first object in this process
};

extern int32_t gShmClassSize[SIP_SHM_NUM_OBJ_TYPES];
extern int32_t gShmElemPerBlk[SIP_SHM_NUM_OBJ_TYPES];
extern char* gShmBaseAddrArray[SIP_SHM_NUM_OBJ_TYPES][SIP_SHM_NUM_BLOCKS];
extern char* gShmBaseAddrArrayEnd[SIP_SHM_NUM_OBJ_TYPES][SIP_SHM_NUM_BLOCKS];
// String-pool block addresses of this process, by block and pool type.
extern char* gStrPoolBaseAddrArray[SIP_SHM_NUM_BLOCKS][SIP_STR_POOL_NUM_TYPES];

// Records one block. A type outside 0 .. 21, a block outside 0 .. 9, a
// non-positive size or count is refused (flag-1 trace): false.
bool gSetShmGlobalData(t_gShmParms p);

// Detail of pools, strings and handles (trace flag 32) and warnings of the
// shared-memory code (flag 16).
constexpr unsigned SIPCMN_TRC_SHM_WARN = 16;
constexpr unsigned SIPCMN_TRC_POOL_DETAIL = 32;

// Trace line of the pool templates ("[sipDynShm_line] ...").
void sipDynShmTrace(unsigned flag, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
#define SIP_DYNSHM_TRACE(flag, ...) sipDynShmTrace((flag), __LINE__, __VA_ARGS__)

// cDynShm<T>: a typed pool of objects in shared memory. Its capacity is
// rounded up to a multiple of 10 and split over ten blocks; block b is the
// segment (type, b + 1) of getDynShm, created by the first process that
// needs it and attached on demand by the others. Which elements are in use
// is kept by the pool's free list (block 0 of the type), under its
// cross-process lock. Element index = block x elements per block + element.
template <typename T>
class cDynShm
{
public:
    cDynShm(t_dynShmEnum type, int capacity)
        : m_type(type), m_capacity(((capacity > 0 ? capacity : 1) + 9) / 10 * 10),
          m_elemPerBlk(m_capacity / 10), m_freeList(type, m_capacity)
    {
        for (auto& b : m_blocks)
            b.store(nullptr, std::memory_order_relaxed);
    }
    cDynShm(const cDynShm&) = delete;
    cDynShm& operator=(const cDynShm&) = delete;

    int capacity() const { return m_capacity; }
    int elemPerBlk() const { return m_elemPerBlk; }

    // Takes a free element: the handle gets its index and the pool type, or
    // index -1 when none is free or its block cannot be had.
    void Alloc(cDynShmPtr& handle)
    {
        handle.m_index = -1;
        handle.m_type = m_type;
        if (m_freeList.lockFreeList() != 1)
        {
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc: Lock failed", name());
            return;
        }
        cListElement e;
        m_freeList.Pop(e);
        if (e.m_block == DYN_SHM_EMPTY && m_freeList.ResetFreeList() == 1)
            m_freeList.Pop(e);
        Alloc(handle, e);
        if (m_freeList.unlockFreeList() != 1)
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc: Unlock failed", name());
    }

    // Gives the element back: the free list's push result (0 done), -1 for a
    // null handle or a failed lock.
    int Free(const cDynShmPtr& handle)
    {
        if (handle.m_index < 0)
        {
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "Free: Class is NULL!!!");
            return -1;
        }
        if (m_freeList.lockFreeList() != 1)
        {
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Free: Lock failed", name());
            return -1;
        }
        const int rc = m_freeList.Push(handle.m_index);
        if (rc == 0)
        {
            --dynShmStatus[m_type].m_elementsInUse;
            SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "Free: Elements in use=%d, blocks allocated=%d",
                  dynShmStatus[m_type].m_elementsInUse, dynShmStatus[m_type].m_blocksAllocated);
        }
        if (m_freeList.unlockFreeList() != 1)
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Free: unlock failed", name());
        return rc;
    }

    // The element's address in this process, or null (index out of range,
    // or an element that nobody allocated in a block not attached here).
    T* GetClassPtr(int index)
    {
        if (index < 0 || index >= m_capacity)
        {
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "GetElement: Index out of range: index=%d, size=%d", index,
                  m_capacity);
            return nullptr;
        }
        const int block = index / m_elemPerBlk;
        const int element = index % m_elemPerBlk;
        char* base = m_blocks[block].load(std::memory_order_acquire);
        if (base == nullptr)
        {
            cListElement e;
            e.m_block = block;
            e.m_offset = element;
            m_freeList.GetNextAndPrev(e);
            if (e.m_next != DYN_SHM_IN_USE || e.m_prev != DYN_SHM_IN_USE)
                return nullptr;
            base = attachBlock(block, false);
            if (base == nullptr)
                return nullptr;
        }
        return reinterpret_cast<T*>(base + static_cast<std::size_t>(element) * sizeof(T));
    }

private:
    void Alloc(cDynShmPtr& handle, const cListElement& e)
    {
        if (e.m_block == DYN_SHM_EMPTY || e.m_block < 0 || e.m_block >= 10)
        {
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc(int): Pop failed (empty table)", name());
            return;
        }
        if (m_blocks[e.m_block].load(std::memory_order_acquire) == nullptr && attachBlock(e.m_block, true) == nullptr)
        {
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc(int): Get new block failed", name());
            m_freeList.Push(e.m_block * m_elemPerBlk + e.m_offset);
            return;
        }
        handle.m_index = e.m_block * m_elemPerBlk + e.m_offset;
        handle.m_type = m_type;
        ++dynShmStatus[m_type].m_elementsInUse;
        SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "%s: Alloc: Elements in use=%d, blocks allocated=%d", name(),
              dynShmStatus[m_type].m_elementsInUse, dynShmStatus[m_type].m_blocksAllocated);
    }

    // Creates or attaches the segment of a block, once per process: several
    // threads may find the same block missing at once.
    char* attachBlock(int block, bool create)
    {
        std::lock_guard<std::mutex> g(m_attachMutex);
        char* base = m_blocks[block].load(std::memory_order_acquire);
        if (base != nullptr)
            return base;
        const unsigned long bytes = static_cast<unsigned long>(m_elemPerBlk) * sizeof(T);
        base = static_cast<char*>(getDynShm(m_type, block + 1, bytes, create));
        if (base == nullptr)
            return nullptr;
        const int32_t objType = sipShmObjTypeOfPool(m_type);
        if (objType >= 0)
            gSetShmGlobalData({objType, static_cast<int32_t>(sizeof(T)), m_elemPerBlk, block, base});
        m_blocks[block].store(base, std::memory_order_release);
        dynShmStatus[m_type].m_blocksAllocated = ++m_numBlocks;
        SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "New block added #%d: num blocks=%d", block, m_numBlocks);
        return base;
    }

    const char* name() const { return dynShmName(m_type); }

    t_dynShmEnum m_type;
    int m_capacity;
    int m_elemPerBlk;
    cFreeList m_freeList;
    std::atomic<char*> m_blocks[10];
    std::mutex m_attachMutex;
    int m_numBlocks = 0;
};

