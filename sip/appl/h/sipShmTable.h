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

#include "sipDynShm.h"
#include "sipHashTableDynShm.h"
#include "sipShm.h"
#include "sipTrace.h"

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
    // code; the element stays allocated whatever the outcome).
    int insertWithRebuild(int index, const char* fn)
    {
        const cDynShmPtr h = handleOf(index);
        int result = m_table.ulSipHashInsert(h);
        if (result == SIP_HASH_DUPLICATE || result == SIP_HASH_FULL)
        {
            const sFreeListInfo info = m_pool.freeList().GetFreeListInfo();
            SIP_TRACE(SIP_TRC_ERROR,
                      "(%s) Hash table insert failed with %d. Hash table count = %d. Free list in-use count = %d. "
                      "Rebuilding hash table from free list.",
                      fn, result, static_cast<int>(m_table.size()), m_pool.capacity() - info.m_numFree);
            rebuild(index);
            result = m_table.ulSipHashInsert(h);
        }
        if (result < 0)
        {
            const T* t = m_pool.GetClassPtr(index);
            return cSipShmData::handleHashInsertError(result, t != nullptr ? cHashKeyOf<T>::get(t) : nullptr);
        }
        return cSipShmData::SUCCESS;
    }

    // Refills the table from the pool's elements in use, except `skip`.
    void rebuild(int skip)
    {
        m_table.rebuild([&](auto enter) {
            for (int index = 0; index < m_pool.capacity(); ++index)
                if (index != skip && m_pool.freeList().IsInUse(index))
                    enter(handleOf(index));
        });
    }

    T* findByKey(const char* key, int& rc, const char* fn)
    {
        if (key == nullptr || *key == 0)
        {
            rc = cSipShmData::OUT_OF_RANGE;
            SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL Key received", fn);
            return nullptr;
        }
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Key (%s) is being used", fn, key);
        const cDynShmPtr h = m_table.pSipHashFind(key);
        T* t = h.m_index < 0 ? nullptr : inUse(h.m_index);
        if (t == nullptr)
        {
            // An entry whose element is gone is a fault of the table.
            rc = cSipShmData::NO_ENTRY;
            SIP_TRACE(h.m_index < 0 ? SIP_TRC_INFO : SIP_TRC_ERROR, "(%s) Failed to find the hash entry in %s for key[%s]",
                      fn, m_tableName, key);
            return nullptr;
        }
        rc = cSipShmData::SUCCESS;
        return t;
    }

    // The object at that index when it is in use (NO_ENTRY otherwise,
    // OUT_OF_RANGE beyond the pool).
    T* findByIndex(int index, int& rc, const char* fn)
    {
        if (index < 0 || index >= m_pool.capacity())
        {
            rc = cSipShmData::OUT_OF_RANGE;
            SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) idx (%d) is NOT found", fn, index);
            return nullptr;
        }
        T* t = inUse(index);
        rc = t != nullptr ? cSipShmData::SUCCESS : cSipShmData::NO_ENTRY;
        if (t != nullptr)
            SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) idx (%d) is found", fn, index);
        else
            SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) idx (%d) is NOT found", fn, index);
        return t;
    }

    // Removes the key's entry and frees its element.
    int freeByKey(const char* key, const char* fn)
    {
        if (key == nullptr || *key == 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL Key received", fn);
            return cSipShmData::OUT_OF_RANGE;
        }
        cDynShmPtr removed;
        m_table.pSipHashDelete(key, removed);
        T* t = removed.m_index < 0 ? nullptr : inUse(removed.m_index);
        if (t == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to delete the hash entry in %s for key[%s]", fn, m_tableName, key);
            return cSipShmData::NO_ENTRY;
        }
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Deallocated %s: index [%d] address [%p] Key: %s ", fn, m_entity,
                  removed.m_index, static_cast<void*>(t), key);
        m_pool.Free(handleOf(removed.m_index));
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

    T* inUse(int index)
    {
        if (index < 0 || index >= m_pool.capacity() || !m_pool.freeList().IsInUse(index))
            return nullptr;
        return m_pool.GetClassPtr(index);
    }

    cDynShm<T>& m_pool;
    cHashTableDynShm<T>& m_table;
    const char* m_entity;
    const char* m_tableName;
};
