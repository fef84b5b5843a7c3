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
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/shm.h>
#include <type_traits>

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

// Trace line of the pool templates ("[source_line] ...": "sipDynShm" for a
// plain pool, "sipDynShmDynStr" for one whose elements own strings).
void sipDynShmTrace(unsigned flag, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// sipCmnTraceOn out of line: the pool templates' hot members stay small
// enough to be inlined where they are used.
bool sipDynShmTraceOn(unsigned flag);
#define SIP_DYNSHM_TRACE(flag, ...)                                                                            \
    (sipDynShmTraceOn((flag)) ? sipDynShmTrace((flag), traceSource(), __LINE__, __VA_ARGS__) : void())

// cDynShm<T>: a typed pool of objects in shared memory. Its capacity is
// rounded up to a multiple of 10 and split over ten blocks; block b is the
// segment (type, b + 1) of getDynShm, created by the first process that
// needs it and attached on demand by the others. Which elements are in use
// is kept by the pool's free list (block 0 of the type), under its
// cross-process lock. Element index = block x elements per block + element.
// A pool of capacity 0 hands nothing out. A pool built by a program that
// lays the type out differently from the one that made the segments starts
// them afresh (dynShmCheckLayout).
// Tag of a reader's view of a pool (the dump mode): every segment that
// exists is attached read-only, nothing is created, written or removed, and
// Alloc and Free refuse.
struct sDynShmReader
{
    explicit sDynShmReader() = default;
};

// Called by every cDynShm<T>::Free before the element goes back, with its
// type and index (process-local, null when unset): the store's publish
// marks withdraw the element there, so no walker reads it once it is free.
using tDynShmBeforeFree = void (*)(t_dynShmEnum type, int index);
inline std::atomic<tDynShmBeforeFree> gDynShmBeforeFree{nullptr};

// Called by cDynShm<T>::Alloc and AllocAt, under the free list's lock, with
// the type and index of the free element they are about to take (null when
// unset): the store marks the element as taken by this process before the
// free list hands it out, so that an element a process took and died with
// before it made anything of it is known as that process's at its next start.
using tDynShmBeforeTake = void (*)(t_dynShmEnum type, int index);
inline std::atomic<tDynShmBeforeTake> gDynShmBeforeTake{nullptr};

template <typename T>
class cDynShm
{
public:
    cDynShm(t_dynShmEnum type, int capacity) : cDynShm(type, capacity, 0, 0, false) {}
    cDynShm(t_dynShmEnum type, int capacity, sDynShmReader) : cDynShm(type, capacity, 0, 0, true) {}

protected:
    // A pool whose elements also own strPoolElemSize bytes of a string
    // block each (block b + 11 of the type, beside element block b + 1).
    cDynShm(t_dynShmEnum type, int capacity, int strPoolElemSize, int ovflBlockSize, bool readOnly)
        : m_type(type), m_capacity(capacity > 0 ? (capacity + 9) / 10 * 10 : 0), m_elemPerBlk(m_capacity / 10),
          m_strPoolElemSize(strPoolElemSize > 0 ? strPoolElemSize : 0), m_ovflBlockSize(ovflBlockSize),
          m_readOnly(readOnly),
          m_layoutKept(readOnly ? dynShmLayoutMatches(type, static_cast<int>(sizeof(T)), m_capacity,
                                                      m_strPoolElemSize)
                                : checkLayout(type, m_capacity, m_strPoolElemSize)),
          m_freeList(type, m_capacity > 0 ? m_capacity : 1, readOnly)
    {
        if (m_strPoolElemSize == 0)
            SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "cDynShm<T>::cDynShm numElem %d key %d m_maxElem %d\n", capacity,
                             static_cast<int>(type), m_capacity);
        for (auto& b : m_blocks)
            b.store(nullptr, std::memory_order_relaxed);
        // Blocks that other processes (or an earlier run) made are attached
        // now; the others are made when first needed.
        for (int block = 0; block < 10 && m_capacity > 0; ++block)
            if (attachBlock(block, false, false) != nullptr)
            {
                if (m_strPoolElemSize > 0)
                    SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "New block added: num blocks=%d", m_numBlocks);
                else
                    SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "Attatched to block #%d.\n", block);
            }
            else if (m_strPoolElemSize > 0 && m_type >= 0 && m_type < SIP_STR_POOL_NUM_TYPES)
            {
                // No block yet: the texts of this type name no string block
                // of it until one is made (a cell of an earlier pool of the
                // type would name segments that are gone).
                gStrPoolBaseAddrArray[block][m_type] = nullptr;
            }
        if (m_strPoolElemSize > 0)
            SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "cDynShmDynStr<T>::cDynShmDynStr Attatched to %d blocks.\n",
                             m_numBlocks);
        else
            SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "Attatched to %d blocks.\n", m_numBlocks);
        if (!m_readOnly)
            InitShmStatus();
    }
public:
    cDynShm(const cDynShm&) = delete;
    cDynShm& operator=(const cDynShm&) = delete;

    // Bytes of one element of the pool (the size report of the store).
    static constexpr int elementSize() { return static_cast<int>(sizeof(T)); }
    int capacity() const { return m_capacity; }
    int elemPerBlk() const { return m_elemPerBlk; }
    int numBlocks() const { return m_numBlocks; }
    // String bytes per element; 0 for a pool without strings.
    int strPoolElemSize() const { return m_strPoolElemSize; }
    t_dynShmEnum type() const { return m_type; }
    // False when the segments of an earlier layout were dropped at
    // construction (a reader: when they hold another layout).
    bool layoutKept() const { return m_layoutKept; }
    bool readOnly() const { return m_readOnly; }
    cFreeList& freeList() { return m_freeList; }

    // Writes the type's status record from the free list (the history rings
    // are left as they are).
    void InitShmStatus()
    {
        if (!dynShmAttachStatus())
        {
            const int error = errno;
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "InitShmStatus: failed to attach to shared memory: %s",
                             std::strerror(error));
            std::exit(1);
        }
        const sFreeListInfo info = m_freeList.GetFreeListInfo();
        sDynShmStatus& st = dynShmStatus[m_type];
        st.m_blocksAllocated = m_numBlocks;
        st.m_maxBlocks = 10;
        st.m_elementsInUse = m_capacity > 0 ? m_capacity - info.m_numFree : 0;
        st.m_elementsInBlock = m_elemPerBlk;
        st.m_strPoolHistoryNext = 0;
        st.m_ovflHistoryNext = 0;
        st.m_strPoolElemSize = m_strPoolElemSize;
        st.m_ovflBlockSize = m_strPoolElemSize > 0 ? m_ovflBlockSize : 0;
        SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL,
                         "InitShmStatus: blocksAllocated=%d, maxBlocks=%d, elementsInUse=%d, elementsInBlock=%d",
                         st.m_blocksAllocated, st.m_maxBlocks, st.m_elementsInUse, st.m_elementsInBlock);
    }

    // Takes a free element: the handle gets its index and the pool type, or
    // index -1 when none is free or its block cannot be had.
    void Alloc(cDynShmPtr& handle)
    {
        handle.m_index = -1;
        handle.m_type = m_type;
        if (m_capacity == 0)
        {
            tracePopFailed();
            return;
        }
        if (m_freeList.lockFreeList() != 1)
        {
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc: Lock failed", name());
            return;
        }
        cListElement e;
        beforeTake(m_freeList.headIndex());
        m_freeList.Pop(e);
        if (e.m_block == DYN_SHM_EMPTY && m_freeList.ResetFreeList() == 1)
        {
            beforeTake(m_freeList.headIndex());
            m_freeList.Pop(e);
        }
        Alloc(handle, e);
        if (m_freeList.unlockFreeList() != 1)
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc: Unlock failed", name());
    }

    // Takes the free element of that index (both nodes keep a call at the
    // same index): the handle gets it; an index out of range empties the
    // handle; an element in use, or whose block cannot be had, leaves the
    // handle as the caller set it (it presets it empty).
    void AllocAt(cDynShmPtr& handle, int index)
    {
        if (index < 0 || index >= m_capacity)
        {
            handle.m_index = -1;
            handle.m_type = m_type;
            return;
        }
        if (m_freeList.lockFreeList() != 1)
        {
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc(int): Lock failed", name());
            return;
        }
        cListElement e;
        beforeTake(index);
        m_freeList.Pop(index, e);
        Alloc(handle, e);
        if (m_freeList.unlockFreeList() != 1)
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc(int): Unlock failed", name());
    }

    // Gives the element back: the free list's push result (0 done), -1 for a
    // null handle, an index outside the pool or a failed lock.
    int Free(const cDynShmPtr& handle)
    {
        if (handle.m_index < 0)
        {
            if (m_strPoolElemSize > 0)
                SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Free: Class is NULL!!!", name());
            else
                SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "Free: Class is NULL!!!");
            return -1;
        }
        // An index beyond the pool names no element: nothing is resolved or
        // released, and the free list refuses it (with its own line).
        const bool inPool = handle.m_index < m_capacity;
        // Walkers are turned away (and those holding it let go) before the
        // element can be taken again; outside the list's lock, as it may wait.
        if (const tDynShmBeforeFree beforeFree = gDynShmBeforeFree.load(std::memory_order_acquire);
            beforeFree != nullptr && inPool)
            beforeFree(m_type, handle.m_index);
        // An element that keeps texts in blocks of another pool gives them
        // back (no walker reads it any more). The element may hold no
        // object (one taken and never made): the type's function reads the
        // memory as it lies.
        if constexpr (requires(void* element) { T::releasePooledTexts(element); })
            if (char* held = inPool ? blockAddr(handle.m_index) : nullptr; held != nullptr)
                T::releasePooledTexts(held);
        if (m_freeList.lockFreeList() != 1)
        {
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Free: Lock failed", name());
            return -1;
        }
        char* addr = inPool ? blockAddr(handle.m_index) : nullptr;
        SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "index=%d, ptr=%p", handle.m_index, static_cast<void*>(addr));
        if constexpr (requires(T* t) { t->m_strPool; })
            if (m_strPoolElemSize > 0 && addr != nullptr)
                releaseStrings(reinterpret_cast<T*>(addr)->m_strPool);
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

    // The free-list record of an index; block -1 when out of range.
    cListElement GetElement(int index)
    {
        cListElement e;
        if (index < 0 || index >= m_capacity)
        {
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "GetElement: Index out of range: index=%d, size=%d", index,
                  m_capacity);
            return e;
        }
        e.m_block = index / m_elemPerBlk;
        e.m_offset = index % m_elemPerBlk;
        if (index >= m_freeList.size())
        {
            m_freeList.GetNextAndPrev(e);
            return e;
        }
        // The list's record of the index itself (the list's blocks are the
        // pool's: the same index).
        const cListElement r = m_freeList.recordAt(index);
        e.m_next = r.m_next;
        e.m_prev = r.m_prev;
        return e;
    }

    // The free-list record of an element address of this process; block -1
    // when the address is not the start of an element of an attached block.
    cListElement GetElement(const T* p)
    {
        cListElement e;
        const auto addr = reinterpret_cast<std::uintptr_t>(p);
        for (int block = 0; block < 10 && p != nullptr; ++block)
        {
            const auto base = reinterpret_cast<std::uintptr_t>(m_blocks[block].load(std::memory_order_acquire));
            if (base == 0 || addr < base || addr >= base + static_cast<std::uintptr_t>(m_elemPerBlk) * sizeof(T))
                continue;
            if ((addr - base) % sizeof(T) != 0)
                break;
            e.m_block = block;
            e.m_offset = static_cast<int32_t>((addr - base) / sizeof(T));
            m_freeList.GetNextAndPrev(e);
            return e;
        }
        SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "GetElement (ptr): Block could not be found for pointer");
        return e;
    }

    // Address to index; -1 for null or an address outside the pool.
    int GetClassIndex(const T* p)
    {
        if (p == nullptr)
            return -1;
        const cListElement e = GetElement(p);
        return e.m_block < 0 ? -1 : e.m_block * m_elemPerBlk + e.m_offset;
    }

    // The handle gets the index when that element is in use and its block is
    // attached in this process, else -1; its type is the pool's.
    void FindClassPtr(cDynShmPtr& handle, int index)
    {
        handle.m_type = m_type;
        handle.m_index = -1;
        if (index < 0 || index >= m_capacity)
            return;
        const cListElement e = GetElement(index);
        if (e.m_next == DYN_SHM_IN_USE && m_blocks[e.m_block].load(std::memory_order_acquire) != nullptr)
            handle.m_index = index;
    }

    // The element's address when the free list marks it in use, else null:
    // what IsInUse followed by GetClassPtr answer, from one read of the
    // element's record (a look-up many times a message). An index out of
    // range takes that way (and is traced as they trace it).
    T* GetInUsePtr(int index)
    {
        if (index < 0 || index >= m_capacity || index >= m_freeList.size())
            return m_freeList.IsInUse(index) ? GetClassPtr(index) : nullptr;
        const cListElement r = m_freeList.recordAt(index);
        if (r.m_next != DYN_SHM_IN_USE)
            return nullptr;
        const int block = index / m_elemPerBlk;
        char* base = m_blocks[block].load(std::memory_order_acquire);
        if (base == nullptr)
        {
            if (r.m_prev != DYN_SHM_IN_USE)
                return nullptr;
            // A block found this way is reported by a plain pool only; its
            // string block is made when nobody made it yet.
            base = attachBlock(block, false, m_strPoolElemSize == 0, nullptr, true);
            if (base == nullptr)
                return nullptr;
        }
        return reinterpret_cast<T*>(base + static_cast<std::size_t>(index % m_elemPerBlk) * sizeof(T));
    }

    // The element's address in this process, or null (index out of range,
    // or an element that nobody allocated in a block not attached here).
    T* GetClassPtr(int index)
    {
        const cListElement e = GetElement(index);
        if (e.m_block < 0)
            return nullptr;
        char* base = m_blocks[e.m_block].load(std::memory_order_acquire);
        if (base == nullptr)
        {
            if (e.m_next != DYN_SHM_IN_USE || e.m_prev != DYN_SHM_IN_USE)
                return nullptr;
            base = attachBlock(e.m_block, false, m_strPoolElemSize == 0, nullptr, true);
            if (base == nullptr)
                return nullptr;
        }
        return reinterpret_cast<T*>(base + static_cast<std::size_t>(e.m_offset) * sizeof(T));
    }

    // The restore step (the constructor taking sDynShmRestore, run in place)
    // over every element in use whose block is attached: the number of
    // elements restored. For the instance that owns the segments, once, when
    // it attaches to segments of an earlier run; a type without the step
    // restores nothing.
    int restoreInUse()
    {
        int restored = 0;
        if (m_readOnly)
            return 0;
        if constexpr (std::is_constructible_v<T, sDynShmRestore>)
            for (int index = 0; index < m_capacity; ++index)
            {
                char* addr = blockAddr(index);
                if (addr != nullptr && m_freeList.IsInUse(index))
                {
                    new (addr) T(sDynShmRestore{});
                    ++restored;
                }
            }
        return restored;
    }

private:
    static bool checkLayout(t_dynShmEnum type, int maxElem, int strPoolElemSize)
    {
        return dynShmCheckLayout(type, static_cast<int>(sizeof(T)), maxElem, strPoolElemSize);
    }

    // Records what the freed element's strings held (the status rings) and
    // gives its overflow blocks back.
    template <typename P>
    void releaseStrings(P& pool)
    {
        sDynShmStatus& st = dynShmStatus[m_type];
        const int next = st.m_strPoolHistoryNext >= 0 && st.m_strPoolHistoryNext < DYN_SHM_HISTORY_SIZE
                             ? st.m_strPoolHistoryNext : 0;
        st.m_strPoolHistory[next] = pool.GetNumStrPoolAllocated();
        st.m_strPoolHistoryNext = (next + 1) % DYN_SHM_HISTORY_SIZE;
        const int ovfl = st.m_ovflHistoryNext >= 0 && st.m_ovflHistoryNext < DYN_SHM_HISTORY_SIZE
                             ? st.m_ovflHistoryNext : 0;
        st.m_ovflHistory[ovfl] = pool.GetNumOverflowAllocated();
        st.m_ovflHistoryNext = (ovfl + 1) % DYN_SHM_HISTORY_SIZE;
        pool.FreeOverflow();
    }

    // Address of an index whose block is attached here, else null.
    char* blockAddr(int index) const
    {
        char* base = m_blocks[index / m_elemPerBlk].load(std::memory_order_acquire);
        return base == nullptr ? nullptr : base + static_cast<std::size_t>(index % m_elemPerBlk) * sizeof(T);
    }

    // The take hook for the free element of that index; nothing for an
    // element in use (a damaged chain's head: Pop refuses it, and its
    // owner's mark stays as it is).
    void beforeTake(int32_t index)
    {
        if (index < 0 || index >= m_capacity || m_freeList.IsInUse(index))
            return;
        if (const tDynShmBeforeTake hook = gDynShmBeforeTake.load(std::memory_order_acquire))
            hook(m_type, index);
    }

    void Alloc(cDynShmPtr& handle, const cListElement& e)
    {
        if (e.m_block == DYN_SHM_EMPTY || e.m_block < 0 || e.m_block >= 10)
        {
            tracePopFailed();
            return;
        }
        bool stringsFailed = false;
        if (m_blocks[e.m_block].load(std::memory_order_acquire) == nullptr &&
            attachBlock(e.m_block, true, true, &stringsFailed) == nullptr)
        {
            // A missing string block has been reported as such already.
            if (!stringsFailed && m_strPoolElemSize > 0)
                SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc: Get new block failed", name());
            else if (!stringsFailed)
                SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc(int): Get new block failed", name());
            // The element goes back: a block that cannot be made must not
            // cost the pool its elements.
            m_freeList.Push(e.m_block * m_elemPerBlk + e.m_offset);
            return;
        }
        handle.m_index = e.m_block * m_elemPerBlk + e.m_offset;
        handle.m_type = m_type;
        char* addr = blockAddr(handle.m_index);
        SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "index=%d, ptr=%p", handle.m_index, static_cast<void*>(addr));
        // An element with its own strings gets them set up empty; the rest
        // of the element is its owner's business.
        if constexpr (requires(T* t) { t->m_strPool; })
            if (m_strPoolElemSize > 0)
                reinterpret_cast<T*>(addr)->m_strPool.InitPool(handle.m_index, m_strPoolElemSize, m_type,
                                                               m_elemPerBlk);
        // A list member starts unlinked.
        if constexpr (requires(T* t) { t->prev.m_index; t->next.m_index; })
        {
            reinterpret_cast<T*>(addr)->prev = cDynShmPtr{};
            reinterpret_cast<T*>(addr)->next = cDynShmPtr{};
        }
        ++dynShmStatus[m_type].m_elementsInUse;
        dynShmStatus[m_type].m_blocksAllocated = m_numBlocks;
        SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "%s: Alloc: Elements in use=%d, blocks allocated=%d", name(),
              dynShmStatus[m_type].m_elementsInUse, dynShmStatus[m_type].m_blocksAllocated);
    }

    // Creates (create) or attaches a block's segment, once per process:
    // several threads may find the same block missing at once. The string
    // block beside it is created too with create or createStrings (an
    // element in use whose process has not made its string block yet).
    // stringsFailed (when given) is set when the element block was had but
    // its string block was not.
    char* attachBlock(int block, bool create, bool report, bool* stringsFailed = nullptr, bool createStrings = false)
    {
        std::lock_guard<std::mutex> g(m_attachMutex);
        char* base = m_blocks[block].load(std::memory_order_acquire);
        if (base != nullptr)
            return base;
        const unsigned long bytes = static_cast<unsigned long>(m_elemPerBlk) * sizeof(T);
        base = static_cast<char*>(segment(block + 1, bytes, create));
        if (base == nullptr)
            return nullptr;
        if (m_strPoolElemSize > 0)
        {
            const unsigned long strBytes = static_cast<unsigned long>(m_elemPerBlk) * m_strPoolElemSize;
            char* strings = static_cast<char*>(segment(block + 11, strBytes, create || createStrings));
            if (strings == nullptr)
            {
                SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc: Get new string pool block failed", name());
                if (stringsFailed != nullptr)
                    *stringsFailed = true;
                // The element block is not kept without its strings: this
                // mapping goes, and the next attempt maps it again.
                ::shmdt(base);
                return nullptr;
            }
            if (m_type >= 0 && m_type < SIP_STR_POOL_NUM_TYPES)
                gStrPoolBaseAddrArray[block][m_type] = strings;
        }
        const int32_t objType = sipShmObjTypeOfPool(m_type);
        if (objType >= 0)
            gSetShmGlobalData({objType, static_cast<int32_t>(sizeof(T)), m_elemPerBlk, block, base});
        m_blocks[block].store(base, std::memory_order_release);
        ++m_numBlocks;
        if (report && m_strPoolElemSize > 0)
            SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "New block added: num blocks=%d", m_numBlocks);
        else if (report)
            SIP_DYNSHM_TRACE(SIPCMN_TRC_POOL_DETAIL, "New block added #%d: num blocks=%d", block, m_numBlocks);
        return base;
    }

    // No free element to take (a pool with texts names the plain Alloc).
    void tracePopFailed() const
    {
        if (m_strPoolElemSize > 0)
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc: Pop failed (empty table)", name());
        else
            SIP_DYNSHM_TRACE(SIPCMN_TRC_SHM_WARN, "%s: Alloc(int): Pop failed (empty table)", name());
    }

    // A block's segment; a reader's view maps what exists, read-only (the
    // pointer is never written through).
    void* segment(int block, unsigned long bytes, bool create)
    {
        if (m_readOnly)
            return const_cast<void*>(getDynShmReadOnly(m_type, block, bytes));
        return getDynShm(m_type, block, bytes, create);
    }

    const char* name() const { return dynShmName(m_type); }
    const char* traceSource() const { return m_strPoolElemSize > 0 ? "sipDynShmDynStr" : "sipDynShm"; }

    t_dynShmEnum m_type;
    int m_capacity;
    int m_elemPerBlk;
    int m_strPoolElemSize;
    int m_ovflBlockSize;
    bool m_readOnly;
    bool m_layoutKept;
    cFreeList m_freeList;
    std::atomic<char*> m_blocks[10];
    std::mutex m_attachMutex;
    int m_numBlocks = 0;
};
