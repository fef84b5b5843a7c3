// cSipShmTable<T>: the store's pattern for pooled objects found by key: a
// typed pool (cDynShm<T>) and its hash table in the store's segment
// (cHashTableDynShm<T>), both shared by every process of the node. Objects
// are allocated, constructed by their owner (who gives them their key),
// entered under that key, found by key or by index and freed by key.
//
// A refused insert (duplicate or full) rebuilds the table once from the
// pool's elements in use, leaving out the element being entered, and tries
// again: a table that lost or kept stale entries heals itself. An insert
// that still fails returns the element to its pool.
//
// Results are cSipShmData::eReturnCode values. Each table operation holds
// the table's own lock, allocation and free the pool's free-list lock; a
// find followed by a use is not atomic (the owners' type mutexes are for
// that).
#pragma once

#include "OpLog.h"
#include "sipDynShm.h"
#include "sipDynShmDynStr.h"
#include "sipHashTableDynShm.h"
#include "sipShm.h"
#include "sipShmPublish.h"
#include "sipShmTexts.h"
#include "sipTrace.h"

#include <cerrno>
#include <cstdio>

template <typename T>
class cSipShmTable
{
public:
    using eRc = cSipShmData::eReturnCode;

    // entity: the object's word in traces ("CallAppl"); tableName: the
    // table's ("m_sipcall_appl_table").
    cSipShmTable(cDynShm<T>& pool, cHashTableDynShm<T>& table, const char* entity, const char* tableName)
        : m_pool(pool), m_table(table), m_entity(entity), m_tableName(tableName)
    {
    }

    cDynShm<T>& pool() { return m_pool; }
    cHashTableDynShm<T>& table() { return m_table; }
    // The kind's own trace words (null: the pattern's throughout).
    void setTexts(const sSipShmTexts* texts) { m_texts = texts; }
    const sSipShmTexts* texts() const { return m_texts; }

    // A free element for an object with that key (the key is only checked:
    // the owner constructs the object and gives it its key); null with
    // OUT_OF_RANGE for an empty key, INTERNAL_ERROR when none is free.
    T* allocate(const char* key, int& rc, const char* fn)
    {
        if (key == nullptr || *key == 0)
        {
            rc = cSipShmData::OUT_OF_RANGE;
            SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL Key received", fn);
            return nullptr;
        }
        T* t = allocate(rc, fn);
        if (t != nullptr)
            SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Allocated %s: index [%d] address [%p] Key: %s ", fn, m_entity,
                      m_pool.GetClassIndex(t), static_cast<void*>(t), key);
        return t;
    }

    // A free element without a key check.
    T* allocate(int& rc, const char* fn)
    {
        cDynShmPtr h;
        m_pool.Alloc(h);
        T* t = h.m_index < 0 ? nullptr : m_pool.GetClassPtr(h.m_index);
        if (t == nullptr)
        {
            if (h.m_index >= 0)
                m_pool.Free(h);
            rc = cSipShmData::INTERNAL_ERROR;
            if (!say(&sSipShmTexts::allocFail, fn, -1, nullptr, nullptr))
                SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to remove Node from the %s pool", fn, m_entity);
            return nullptr;
        }
        rc = cSipShmData::SUCCESS;
        return t;
    }

    // Enters the object under its key. On failure the element goes back to
    // its pool: the owner must not use the object afterwards.
    void insert(T* t, int& rc, const char* fn)
    {
        const int index = t == nullptr ? -1 : m_pool.GetClassIndex(t);
        if (index < 0)
        {
            rc = cSipShmData::INTERNAL_ERROR;
            SIP_TRACE(SIP_TRC_ERROR, "(%s) %s is NULL or not in its pool", fn, m_entity);
            return;
        }
        rc = insertWithRebuild(index, fn);
        if (rc != cSipShmData::SUCCESS)
        {
            m_pool.Free(handleOf(index));
            return;
        }
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Hash table insert for %s: index [%d] address [%p] Key: %s, hash table count = %d",
                  fn, m_entity, index, static_cast<void*>(t), cHashKeyOf<T>::get(t), static_cast<int>(m_table.size()));
    }

    // Inserts the element of that index with one rebuild (the result
    // code; the element stays allocated whatever the outcome). detailed
    // forces the lines on, tagged with the call's trace id (the operation
    // of a traced call).
    int insertWithRebuild(int index, const char* fn, bool detailed = false, uint32_t traceId = 0)
    {
        const cDynShmPtr h = handleOf(index);
        int result = m_table.ulSipHashInsert(h);
        if (result == SIP_HASH_DUPLICATE || result == SIP_HASH_FULL)
        {
            const sFreeListInfo info = m_pool.freeList().GetFreeListInfo();
            SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceId,
                           "(%s) Hash table insert failed with %d. Hash table count = %d. Free list in-use count = %d. "
                           "Rebuilding hash table from free list.",
                           fn, result, static_cast<int>(m_table.size()), m_pool.capacity() - info.m_numFree);
            rebuild(index, fn, true, detailed, traceId);
            result = m_table.ulSipHashInsert(h);
        }
        if (result < 0)
        {
            const T* t = m_pool.GetClassPtr(index);
            return cSipShmData::handleHashInsertError(result, t != nullptr ? cHashKeyOf<T>::get(t) : nullptr,
                                                      detailed, traceId);
        }
        // Constructed, keyed and entered: the walkers of the pool may read it.
        sipShmMarks::publish(m_pool.type(), index);
        return cSipShmData::SUCCESS;
    }

    // Refills the table from the pool's elements in use, except `skip`
    // (their marks are left as they are: a rebuild enters no new object).
    // Each element the refill could not enter again is traced; a rebuild
    // that recovers from an error is itself traced and reported to the
    // operator log with the counts before and after (the fill of a table
    // set up anew at attach is none).
    void rebuild(int skip, const char* fn = "rebuildHashTableFromFreeList", bool recovery = true,
                 bool detailed = false, uint32_t traceId = 0)
    {
        const int oldCount = static_cast<int>(m_table.size());
        int handed = 0;
        const int entered = m_table.rebuild([&](auto enter) {
            for (int index = 0; index < m_pool.capacity(); ++index)
                if (index != skip && m_pool.freeList().IsInUse(index))
                {
                    ++handed;
                    enter(handleOf(index));
                }
        });
        for (int failed = entered < 0 ? 0 : handed - entered; failed > 0; --failed)
            SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceId, "(%s) Failed HashInsert after resetting Hash Table.", fn);
        if (!recovery)
            return;
        static const char* const rebuilt =
            "The hash table for list %s was rebuilt to recover from an error (old count=%d, new count=%d).";
        const int newCount = static_cast<int>(m_table.size());
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceId, rebuilt, dynShmName(m_pool.type()), oldCount, newCount);
        // Each list's rebuilds are an event of their own.
        OpLogReportKeyed("src/sipShm", __LINE__, 25, 2, 2295762, dynShmName(m_pool.type()), rebuilt,
                         dynShmName(m_pool.type()), oldCount, newCount);
    }

    // checkKey false: the key goes to the table as it is (the table refuses
    // a null key, an empty one is looked up), for the kinds whose find does
    // not check it.
    T* findByKey(const char* key, int& rc, const char* fn, bool checkKey = true)
    {
        if (checkKey && (key == nullptr || *key == 0))
        {
            rc = cSipShmData::OUT_OF_RANGE;
            if (!say(&sSipShmTexts::findNull, fn, -1, nullptr, nullptr))
                SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL Key received", fn);
            return nullptr;
        }
        if (!say(&sSipShmTexts::findUsing, fn, -1, nullptr, key))
            SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Key (%s) is being used", fn, key != nullptr ? key : "");
        const cDynShmPtr h = m_table.pSipHashFind(key);
        T* t = h.m_index < 0 ? nullptr : inUse(h.m_index);
        if (t == nullptr)
        {
            // An entry whose element is gone is a fault of the table.
            rc = cSipShmData::NO_ENTRY;
            if (!say(h.m_index < 0 ? &sSipShmTexts::findMissing : &sSipShmTexts::findNoAddr, fn, h.m_index, nullptr,
                     key))
                SIP_TRACE(h.m_index < 0 ? SIP_TRC_INFO : SIP_TRC_ERROR,
                          "(%s) Failed to find the hash entry in %s for key[%s]", fn, m_tableName,
                          key != nullptr ? key : "");
            return nullptr;
        }
        rc = cSipShmData::SUCCESS;
        say(&sSipShmTexts::findFound, fn, h.m_index, t, key);
        return t;
    }

    // The object at that index when it is in use (NO_ENTRY otherwise,
    // OUT_OF_RANGE beyond the pool).
    T* findByIndex(int index, int& rc, const char* fn)
    {
        if (index < 0 || index >= m_pool.capacity())
        {
            rc = cSipShmData::OUT_OF_RANGE;
            if (!say(&sSipShmTexts::indexMissing, fn, index, nullptr, nullptr))
                SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) idx (%d) is NOT found", fn, index);
            return nullptr;
        }
        T* t = inUse(index);
        rc = t != nullptr ? cSipShmData::SUCCESS : cSipShmData::NO_ENTRY;
        if (t != nullptr)
        {
            if (!say(&sSipShmTexts::indexFound, fn, index, t, nullptr))
                SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) idx (%d) is found", fn, index);
        }
        else if (!say(&sSipShmTexts::indexMissing, fn, index, nullptr, nullptr))
            SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) idx (%d) is NOT found", fn, index);
        return t;
    }

    // Removes the key's entry and frees its element.
    int freeByKey(const char* key, const char* fn)
    {
        if (key == nullptr || *key == 0)
        {
            if (!say(&sSipShmTexts::freeNull, fn, -1, nullptr, nullptr))
                SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL Key received", fn);
            return cSipShmData::OUT_OF_RANGE;
        }
        cDynShmPtr removed;
        m_table.pSipHashDelete(key, removed);
        T* t = removed.m_index < 0 ? nullptr : inUse(removed.m_index);
        if (t == nullptr)
        {
            if (!say(&sSipShmTexts::freeMissing, fn, removed.m_index, nullptr, key))
                SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to delete the hash entry in %s for key[%s]", fn, m_tableName,
                          key);
            return cSipShmData::NO_ENTRY;
        }
        if (!say(&sSipShmTexts::freeDone, fn, removed.m_index, t, key))
            SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Deallocated %s: index [%d] address [%p] Key: %s ", fn, m_entity,
                      removed.m_index, static_cast<void*>(t), key);
        m_pool.Free(handleOf(removed.m_index));
        return cSipShmData::SUCCESS;
    }

    // Removes the key's entry and frees its element when that entry is the
    // element of that index (the find and the removal under one hold of the
    // table's lock). matched: false, with nothing changed, when the key
    // names no entry or another element's.
    int freeByKeyAt(const char* key, int index, const char* fn, bool& matched)
    {
        matched = key != nullptr && *key != 0 && m_table.pSipHashDeleteIndex(key, index);
        if (!matched)
            return cSipShmData::NO_ENTRY;
        T* t = inUse(index);
        if (t == nullptr)
        {
            if (!say(&sSipShmTexts::freeMissing, fn, index, nullptr, key))
                SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to delete the hash entry in %s for key[%s]", fn, m_tableName,
                          key);
            return cSipShmData::NO_ENTRY;
        }
        if (!say(&sSipShmTexts::freeDone, fn, index, t, key))
            SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Deallocated %s: index [%d] address [%p] Key: %s ", fn, m_entity, index,
                      static_cast<void*>(t), key);
        m_pool.Free(handleOf(index));
        return cSipShmData::SUCCESS;
    }

    // Frees an element that has no entry (or whose entry is already gone).
    int freeByIndex(int index)
    {
        if (index < 0 || index >= m_pool.capacity())
            return cSipShmData::OUT_OF_RANGE;
        return m_pool.Free(handleOf(index)) == 0 ? cSipShmData::SUCCESS : cSipShmData::NO_ENTRY;
    }

private:
    cDynShmPtr handleOf(int index) const { return cDynShmPtr{index, m_pool.type()}; }

    // The kind's own line for the slot; false: the pattern's line is due.
    bool say(sSipShmText sSipShmTexts::*slot, const char* fn, int index, const void* ptr, const char* key) const
    {
        return sipShmSay(m_texts, slot, fn, index, ptr, key);
    }

    T* inUse(int index)
    {
        if (index < 0 || index >= m_pool.capacity())
            return nullptr;
        return m_pool.GetInUsePtr(index);
    }

    cDynShm<T>& m_pool;
    cHashTableDynShm<T>& m_table;
    const char* m_entity;
    const char* m_tableName;
    const sSipShmTexts* m_texts = nullptr;
};

// Hash keys of element types that keep their key in a text of their own or
// give it through getKey() (a text or a string).
inline const char* sipShmKeyText(const char* key) { return key; }
template <typename S>
inline const char* sipShmKeyText(const S& key) requires requires { key.c_str(); }
{
    return key.c_str();
}

// The segment of one of the store's tables (a key table, the hot-desking
// records; what: its name), made or attached at `bytes`; null when it cannot
// be had, the refusal noted for the start-up's report
// (sipShmNoteSetupFailure) and errno kept. A segment there made for a smaller
// table is made afresh when no process maps it; while processes of the other
// sizes map it, the note names both sizes and those processes.
void* sipShmTableSegment(t_dynShmEnum type, int block, uint64_t bytes, const char* what);

// What a keyed pool is built from.
struct sSipShmPoolParams
    {
    t_dynShmEnum type;
    int count;               // elements (rounded up to a multiple of 10)
    int strPoolElemSize;     // string bytes per element; 0 none
    uint64_t tableCount;     // the hash table is sized for this many
    bool caseSensitive;      // key hashing; keys always compare exactly
    const char* lockName;    // the table lock's key file and number
    int lockNumber;
    const char* entity;      // trace words (cSipShmTable)
    const char* tableName;
    // Whether an element in use is this instance's, read from its data
    // alone; none: every element is taken as this instance's.
    bool (*ownElement)(const void* element) = nullptr;
};


// A typed pool and its hash table beside it (block DYN_SHM_TABLE_BLOCK of
// the pool's type), attached by every process of the node, any of them may
// map them at any address. Handles carry the pool type, which finds the
// pool (two pools may hold one element type: the context ranges, endpoint
// and host records).
template <typename T>
class cSipShmKeyedPool
{
public:
    using sParams = sSipShmPoolParams;

    cSipShmKeyedPool() = default;
    cSipShmKeyedPool(const cSipShmKeyedPool&) = delete;
    // Bytes of one element of the pool.
    static constexpr int elementSize() { return cDynShm<T>::elementSize(); }
    cSipShmKeyedPool& operator=(const cSipShmKeyedPool&) = delete;

    // Builds the pool and attaches its table, creating what is missing.
    // owner: the elements in use get this process's vtables back (the
    // instance that owns the segments). A table that is new, of another size
    // or beside a pool that started afresh is laid out anew and refilled
    // from the pool. False (traced) when the table cannot be had.
    bool attach(const sParams& p, bool owner)
    {
        m_params = p;
        m_pool = p.strPoolElemSize > 0 ? new cDynShmDynStr<T>(p.count, p.strPoolElemSize, p.type)
                                       : new cDynShm<T>(p.type, p.count);
        const bool attached = attachTable(owner);
        const int err = errno;   // why the table was not had
        // After the owner's restore: the elements in use are whole again.
        sipShmMarks::attach(p.type, m_pool->capacity(), m_pool->freeList(), owner);
        errno = err;
        return attached;
    }

    // A reader's view (the dump mode): pool and table of another process
    // mapped read-only, nothing created or repaired; false when there is no
    // table to read.
    bool attachReadOnly(const sParams& p)
    {
        m_params = p;
        m_pool = p.strPoolElemSize > 0
                     ? new cDynShmDynStr<T>(p.count, p.strPoolElemSize, p.type, sDynShmReader{})
                     : new cDynShm<T>(p.type, p.count, sDynShmReader{});
        if (p.type >= 0 && p.type < DYN_SHM_NUM_FREE_LIST_TYPES)
            s_pools[p.type] = m_pool;
        m_keyed = new cSipShmTable<T>(*m_pool, m_table, p.entity, p.tableName);
        m_keyed->setTexts(sipShmTextsOf(p.type));
        m_bytes = cHashTableDynShm<T>::bytesFor(p.tableCount);
        const void* mem = getDynShmReadOnly(p.type, DYN_SHM_TABLE_BLOCK, m_bytes);
        m_mem = nullptr;
        if (mem == nullptr || !m_table.attach(const_cast<void*>(mem), &resolve, true))
        {
            SIP_TRACE(SIP_TRC_ERROR, "%s: no table to read", p.tableName);
            return false;
        }
        m_table.attachLock(p.lockName, p.lockNumber);
        return true;
    }

private:
    bool attachTable(bool owner)
    {
        const sParams& p = m_params;
        if (p.type >= 0 && p.type < DYN_SHM_NUM_FREE_LIST_TYPES)
            s_pools[p.type] = m_pool;
        if (m_table.attachLock(p.lockName, p.lockNumber) != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "%s: lock %s cannot be attached", p.tableName, p.lockName);
            return false;
        }
        m_bytes = cHashTableDynShm<T>::bytesFor(p.tableCount);
        m_mem = sipShmTableSegment(p.type, DYN_SHM_TABLE_BLOCK, m_bytes, p.tableName);
        if (m_mem == nullptr)
        {
            const int err = errno;
            SIP_TRACE(SIP_TRC_ERROR, "%s: its segment cannot be had", p.tableName);
            errno = err;
            return false;
        }
        m_keyed = new cSipShmTable<T>(*m_pool, m_table, p.entity, p.tableName);
        m_keyed->setTexts(sipShmTextsOf(p.type));
        if (owner && m_pool->layoutKept())
        {
            if (p.ownElement != nullptr && sipShmSiblingRuns())
                restoreOwnInUse(p.ownElement);
            else
                m_pool->restoreInUse();
        }
        if (!m_table.attach(m_mem, &resolve) || !m_pool->layoutKept() ||
            m_table.tableSize() != ulFindTableSize(p.tableCount))
        {
            if (!resetTable())
                return false;
            // A table set up anew takes the pool's elements: no error to
            // recover from.
            m_keyed->rebuild(-1, "rebuildHashTableFromFreeList", false);
        }
        return true;
    }

    // The restore step over the elements in use that are this instance's.
    int restoreOwnInUse(bool (*own)(const void*))
    {
        int restored = 0;
        if constexpr (std::is_constructible_v<T, sDynShmRestore>)
            for (int index = 0; index < m_pool->capacity(); ++index)
            {
                if (!m_pool->freeList().IsInUse(index))
                    continue;
                T* t = m_pool->GetClassPtr(index);
                if (t == nullptr || !own(t))
                    continue;
                ::new (static_cast<void*>(t)) T(sDynShmRestore{});
                ++restored;
            }
        return restored;
    }

public:
    bool attached() const { return m_keyed != nullptr; }
    cDynShm<T>& pool() { return *m_pool; }
    cHashTableDynShm<T>& table() { return m_table; }
    cSipShmTable<T>& keyed() { return *m_keyed; }
    const sParams& params() const { return m_params; }

    // Lays the table out anew, empty: false when it has no room.
    bool resetTable()
    {
        return m_table.init(m_params.tableCount, m_mem, m_bytes, m_params.caseSensitive, &resolve) != 0;
    }

    // Frees every element in use (each first handed to `before`, given its
    // index and address) and empties the table: the number of indexes
    // visited.
    template <typename Before>
    int releaseAll(Before before)
    {
        const int limit = m_params.count < m_pool->capacity() ? m_params.count : m_pool->capacity();
        for (int index = 0; index < limit; ++index)
        {
            if (!m_pool->freeList().IsInUse(index))
                continue;
            if (T* t = m_pool->GetClassPtr(index))
                before(index, t);
            m_pool->Free(cDynShmPtr{index, m_pool->type()});
        }
        m_table.resetHashTable();
        return limit < 0 ? 0 : limit;
    }
    int releaseAll()
    {
        return releaseAll([](int, T*) {});
    }

private:
    static T* resolve(const cDynShmPtr& h)
    {
        if (h.m_type < 0 || h.m_type >= DYN_SHM_NUM_FREE_LIST_TYPES || s_pools[h.m_type] == nullptr)
            return nullptr;
        return s_pools[h.m_type]->GetClassPtr(h.m_index);
    }

    inline static cDynShm<T>* s_pools[DYN_SHM_NUM_FREE_LIST_TYPES] = {};
    sParams m_params{};
    cDynShm<T>* m_pool = nullptr;  // never freed: other threads may hold elements
    cHashTableDynShm<T> m_table;
    cSipShmTable<T>* m_keyed = nullptr;
    void* m_mem = nullptr;
    uint64_t m_bytes = 0;
};

// ---- The operations of cSipShmData over a keyed pool ----------------------
// A null pool (no store) fails every operation with NO_RESOURCE.

// Enters an allocated element with one rebuild; a failure frees it.
template <typename T>
void enterWithRebuild(cSipShmKeyedPool<T>& kp, T* t, int& rc, const char* fn, const char* entity)
{
    const int index = kp.pool().GetClassIndex(t);
    if (index < 0)
    {
        rc = cSipShmData::INTERNAL_ERROR;
        if (!sipShmSay(kp.keyed().texts(), &sSipShmTexts::insertNoIndex, fn, -1, nullptr, nullptr))
            SIP_TRACE(SIP_TRC_ERROR, "(%s) GetClassIndex returned cDynShmPtr::NULL", fn);
        return;
    }
    rc = kp.keyed().insertWithRebuild(index, fn);
    if (rc != cSipShmData::SUCCESS)
    {
        kp.pool().Free(cDynShmPtr{index, kp.pool().type()});
        return;
    }
    if (!sipShmSay(kp.keyed().texts(), &sSipShmTexts::insertDone, fn, index, t, cHashKeyOf<T>::get(t),
                   static_cast<int>(kp.table().size())))
        SIP_TRACE(SIP_TRC_MEM_MGT,
                  "(%s) Hash table insert for %s: index [%d] address [%p] Key: %s, hash table count = %d", fn, entity,
                  index, static_cast<void*>(t), cHashKeyOf<T>::get(t), static_cast<int>(kp.table().size()));
}

template <typename T>
T* allocateIn(cSipShmKeyedPool<T>* kp, const char* key, int& rc, const char* fn)
{
    if (kp == nullptr)
    {
        rc = cSipShmData::NO_RESOURCE;
        return nullptr;
    }
    return kp->keyed().allocate(key, rc, fn);
}

template <typename T>
void insertIn(cSipShmKeyedPool<T>* kp, T* appl, int& rc, const char* fn, const char* entity)
{
    if (kp == nullptr)
    {
        rc = cSipShmData::NO_RESOURCE;
        return;
    }
    if (appl == nullptr)
    {
        rc = cSipShmData::INTERNAL_ERROR;
        if (!sipShmSay(kp->keyed().texts(), &sSipShmTexts::insertNull, fn, -1, nullptr, nullptr))
            SIP_TRACE(SIP_TRC_ERROR, "(%s) pSip%s is NULL", fn, entity);
        return;
    }
    enterWithRebuild(*kp, appl, rc, fn, entity);
}

template <typename T>
T* findIn(cSipShmKeyedPool<T>* kp, const char* key, int& rc, const char* fn)
{
    if (kp == nullptr)
    {
        rc = cSipShmData::NO_RESOURCE;
        return nullptr;
    }
    return kp->keyed().findByKey(key, rc, fn);
}

// NO_ENTRY for an index not in use, also beyond the pool.
template <typename T>
T* findIndexIn(cSipShmKeyedPool<T>* kp, int32_t index, int& rc, const char* fn)
{
    if (kp == nullptr)
    {
        rc = cSipShmData::NO_RESOURCE;
        return nullptr;
    }
    T* t = kp->keyed().findByIndex(index, rc, fn);
    if (t == nullptr)
        rc = cSipShmData::NO_ENTRY;
    return t;
}

template <typename T>
int freeIn(cSipShmKeyedPool<T>* kp, const char* key, const char* fn)
{
    return kp == nullptr ? cSipShmData::NO_RESOURCE : kp->keyed().freeByKey(key, fn);
}

// Frees the element t itself: its key's entry goes with it when the table
// files t there; an entry of the key that names another element (a newer
// object under the same key) stays, and so does that element. An element
// in use under no entry is freed by its index. OUT_OF_RANGE for t outside
// the pool, NO_ENTRY when t is not in use.
template <typename T>
int freeElementIn(cSipShmKeyedPool<T>* kp, T* t, const char* fn)
{
    if (kp == nullptr)
        return cSipShmData::NO_RESOURCE;
    const int index = t == nullptr ? -1 : kp->pool().GetClassIndex(t);
    if (index < 0 || index >= kp->pool().capacity())
        return cSipShmData::OUT_OF_RANGE;
    if (!kp->pool().freeList().IsInUse(index))
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) element %d is not in use: nothing freed", fn, index);
        return cSipShmData::NO_ENTRY;
    }
    // The key is copied: the element may be handed out again once freed.
    char key[256] = {};
    if (const char* own = cHashKeyOf<T>::get(t); own != nullptr)
        std::snprintf(key, sizeof key, "%s", own);
    bool matched = false;
    const int rc = kp->keyed().freeByKeyAt(key, index, fn, matched);
    if (matched)
        return rc;
    SIP_TRACE(SIP_TRC_ERROR, "(%s) element %d is filed under no key [%s]: freed by its index", fn, index, key);
    return kp->keyed().freeByIndex(index);
}
