// cHashTableDynShm<T>: a table of pool elements by text key that lives in
// shared memory and is used by every process of the node. The table stores
// element handles (index and pool type), never addresses, and links its
// entries and buckets by position, so any process may map it at any address.
// The key is read from the element itself (cHashKeyOf<T>), found through the
// resolver the owner gives (index to address in this process).
//
// Shared layout, placed by init at the start of the memory given:
//   header (random table, size P, inserted count, free-entry chain)
//   P entries of 24 bytes {prev, next, handle, spare}
//   P buckets of 24 bytes {first, last, count, spare}
// Free entries are handed out first in, first out. The random table that
// mixes the key bytes is drawn from the cryptographic source when the table
// is set up, so crafted keys cannot be aimed at one bucket.
//
// Locking: the table's own cross-process lock (attachLock, in every process)
// is held by insert, find, delete and reset. The count of entries is also
// read without it (a word written only under the lock): a find in a table
// that has no entry answers at once. A damaged chain is reported and
// the walk stops; a link outside the table is never followed.
#pragma once

#include "sipCmnTrace.h"
#include "sipDynShmPtr.h"
#include "sipHashTable.h"
#include "sipKeyHash.h"
#include "sipMutex.h"
#include "sipSem.h"

#include <openssl/rand.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>

struct sDynShmHashEntry
{
    int32_t prev;
    int32_t next;
    cDynShmPtr handle;
    int32_t spare[2];
};
static_assert(sizeof(sDynShmHashEntry) == 24);

struct sDynShmHashBucket
{
    int32_t first;
    int32_t last;
    int32_t count;
    int32_t spare[3];
};
static_assert(sizeof(sDynShmHashBucket) == 24);

struct sDynShmHashHeader
{
    uint32_t m_magic;
    uint32_t m_tableSize;
    uint32_t m_inserted;
    int32_t m_freeFirst;
    int32_t m_freeLast;
    int32_t m_freeCount;
    uint32_t m_caseSensitive;
    uint32_t m_spare;
    uint32_t m_randTable[256];
};

constexpr uint32_t SIP_DYNSHM_HASH_MAGIC = 0x48534854u;  // "THSH"

// The words of a table's refused inserts. A table that stands in the store
// for a pointer table of its kind (specialised for that element type) says
// what the pointer table says: a key already present is answered without a
// line, and a free list with nothing to give is "Failed to removeFrontLL()".
template <typename T>
struct cHashTableDynShmWords
{
    static constexpr bool traceDuplicate = true;
    static constexpr const char* noFreeEntry = "removeFrontLL() failed.";
};

template <typename T>
class cHashTableDynShm
{
public:
    // Index to address of an element in this process (null when it does not
    // resolve).
    using tResolve = T* (*)(const cDynShmPtr&);

    cHashTableDynShm() = default;
    cHashTableDynShm(const cHashTableDynShm&) = delete;
    cHashTableDynShm& operator=(const cHashTableDynShm&) = delete;
    // Closes this process's use of the lock; the shared table stays.
    ~cHashTableDynShm()
    {
        if (m_lockAttached)
            m_sem.sem_close();
    }

    // Attaches the table's lock by key-file name and index: 0 or -1.
    int attachLock(const char* name, int index)
    {
        const int rc = shm_mutex_init(&m_sem, name, index);
        m_lockAttached = rc == 0;
        return rc;
    }

    // Bytes a table for `count` elements takes.
    static uint64_t bytesFor(uint64_t count)
    {
        return sizeof(sDynShmHashHeader) + uint64_t{ulFindTableSize(count)} * 48u;
    }

    // Lays a new, empty table for `count` elements into mem: the bytes used,
    // or 0 when `bytes` is too small (the table is then not usable).
    uint64_t init(uint64_t count, void* mem, uint64_t bytes, bool caseSensitive, tResolve resolve)
    {
        m_resolve = resolve;
        m_hdr = nullptr;
        m_readOnly = false;
        const uint64_t need = bytesFor(count);
        // Too little room: 0, and the table stays unusable.
        if (mem == nullptr || bytes < need)
            return 0;
        auto* hdr = static_cast<sDynShmHashHeader*>(mem);
        std::memset(hdr, 0, sizeof(*hdr));
        hdr->m_tableSize = ulFindTableSize(count);
        hdr->m_caseSensitive = caseSensitive ? 1 : 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(hdr->m_randTable), sizeof(hdr->m_randTable)) != 1)
        {
            std::random_device device;
            for (uint32_t& w : hdr->m_randTable)
                w = device();
        }
        m_hdr = hdr;
        resetUnlocked();
        hdr->m_magic = SIP_DYNSHM_HASH_MAGIC;
        traceReset(__LINE__);
        return need;
    }

    // Uses a table that another process (or an earlier run) laid into mem:
    // false when mem holds none. readOnly: mem is mapped read-only (a
    // reader): the table only finds; insert, delete, reset and rebuild
    // refuse.
    bool attach(void* mem, tResolve resolve, bool readOnly = false)
    {
        m_resolve = resolve;
        m_readOnly = readOnly;
        auto* hdr = static_cast<sDynShmHashHeader*>(mem);
        m_hdr = (hdr != nullptr && hdr->m_magic == SIP_DYNSHM_HASH_MAGIC) ? hdr : nullptr;
        return m_hdr != nullptr;
    }

    bool isInitialized() const { return m_hdr != nullptr; }
    uint32_t tableSize() const { return m_hdr != nullptr ? m_hdr->m_tableSize : 0; }
    uint32_t size() const { return m_hdr != nullptr ? inserted() : 0; }

    // Empties the table: every entry free, every bucket empty.
    void resetHashTable()
    {
        if (m_hdr == nullptr || m_readOnly)
            return;
        if (shm_mutex_lock(&m_sem, __LINE__) != 0)
        {
            trace(__LINE__, "Failed shm_mutex_lock");
            return;
        }
        resetUnlocked();
        shm_mutex_unlock(&m_sem, __LINE__);
        traceReset(__LINE__);
    }

    // Enters the element under its key: 1 inserted; -1 lock failed or no
    // table; -3 full (whatever the key); -2 key present; -4 no free entry
    // (or no key). A refusal is traced once the lock is given back.
    int ulSipHashInsert(const cDynShmPtr& handle)
    {
        if (m_hdr == nullptr || m_readOnly)
            return SIP_HASH_LOCK_FAILED;
        const T* element = m_resolve(handle);
        const char* key = element != nullptr ? cHashKeyOf<T>::get(element) : nullptr;
        if (key == nullptr)
            return SIP_HASH_NO_ENTRY;
        if (shm_mutex_lock(&m_sem, __LINE__) != 0)
        {
            trace(__LINE__, "Failed shm_mutex_lock");
            return SIP_HASH_LOCK_FAILED;
        }
        sRefusal refusal;
        const int rc = insertUnlocked(handle, key, refusal);
        shm_mutex_unlock(&m_sem, __LINE__);
        switch (rc)
        {
        case SIP_HASH_FULL:
            sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] Failed ulInserted (%d) >= ulTableSize (%d)", "sipHashTableDynShm",
                        __LINE__, static_cast<int>(refusal.inserted), static_cast<int>(refusal.tableSize));
            break;
        case SIP_HASH_DUPLICATE:
            if (cHashTableDynShmWords<T>::traceDuplicate)
                sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] Found entry when didn't expect to find one: index=%d, key=%s",
                            "sipHashTableDynShm", __LINE__, refusal.foundIndex, key);
            break;
        case SIP_HASH_NO_ENTRY:
            trace(__LINE__, cHashTableDynShmWords<T>::noFreeEntry);
            break;
        default:
            break;
        }
        return rc;
    }

    // The handle entered under the key; index -1 when none.
    cDynShmPtr pSipHashFind(const char* key)
    {
        cDynShmPtr found;
        if (key == nullptr)
        {
            trace(__LINE__, "key is null");
            return found;
        }
        if (m_hdr == nullptr)
        {
            trace(__LINE__, "Failed shm_mutex_lock");
            return found;
        }
        // No entry at the moment of the read: the key is absent, as a find
        // under the lock that ran just then would say. A key entered later
        // is one this find could not have waited for.
        if (inserted() == 0)
            return found;
        // A failed lock answers "none"; the lock reports its own failure.
        if (shm_mutex_lock(&m_sem, __LINE__) != 0)
            return found;
        const int32_t e = findInBucket(bucketOf(key), key);
        if (e >= 0)
            found = entries()[e].handle;
        shm_mutex_unlock(&m_sem, __LINE__);
        return found;
    }

    // Removes the key's entry and writes its handle into `removed` (left as
    // it is when the key is absent): the result of giving the lock back (0,
    // or -1 when that failed), or -1 when the lock could not be had. Callers
    // see by the handle whether an entry went.
    int pSipHashDelete(const char* key, cDynShmPtr& removed)
    {
        if (key == nullptr || m_hdr == nullptr || m_readOnly)
            return SIP_HASH_LOCK_FAILED;
        // A failed lock leaves the caller's handle as it is; the lock reports
        // its own failure.
        if (shm_mutex_lock(&m_sem, __LINE__) != 0)
            return SIP_HASH_LOCK_FAILED;
        // An empty table has nothing to look for.
        if (inserted() != 0)
        {
            const uint32_t b = bucketOf(key);
            const int32_t e = findInBucket(b, key);
            if (e >= 0)
            {
                removed = entries()[e].handle;
                unlink(buckets()[b], e);
                pushFree(e);
                setInserted(inserted() - 1);
            }
        }
        return shm_mutex_unlock(&m_sem, __LINE__);
    }

    // Removes the key's entry only when it holds the element of that index,
    // finding and removing under one hold of the lock: whether it was
    // removed (an absent key, or one entered for another element, is left).
    bool pSipHashDeleteIndex(const char* key, int32_t index)
    {
        if (key == nullptr || m_hdr == nullptr || m_readOnly)
            return false;
        if (shm_mutex_lock(&m_sem, __LINE__) != 0)
        {
            trace(__LINE__, "Failed shm_mutex_lock");
            return false;
        }
        const uint32_t b = bucketOf(key);
        const int32_t e = findInBucket(b, key);
        const bool ours = e >= 0 && entries()[e].handle.m_index == index;
        if (ours)
        {
            unlink(buckets()[b], e);
            pushFree(e);
            setInserted(inserted() - 1);
        }
        shm_mutex_unlock(&m_sem, __LINE__);
        return ours;
    }

    // Empties the table and enters again, under one hold of its lock, every
    // handle that forEach hands to its callback (keys that resolve to
    // nothing, duplicates and handles beyond the table's room are left
    // out): the number entered, or -1 when the lock failed.
    template <typename ForEach>
    int rebuild(ForEach forEach)
    {
        if (m_hdr == nullptr || m_readOnly || shm_mutex_lock(&m_sem, __LINE__) != 0)
        {
            trace(__LINE__, "Failed shm_mutex_lock");
            return -1;
        }
        resetUnlocked();
        int entered = 0;
        forEach([&](const cDynShmPtr& handle) {
            const T* element = m_resolve(handle);
            const char* key = element != nullptr ? cHashKeyOf<T>::get(element) : nullptr;
            sRefusal refusal;
            if (key != nullptr && insertUnlocked(handle, key, refusal) == SIP_HASH_STORED)
                ++entered;
        });
        shm_mutex_unlock(&m_sem, __LINE__);
        // The refill began with emptying the table, which is told as any
        // reset is.
        traceReset(__LINE__);
        return entered;
    }

    // h += m_randTable[(byte ^ h) & 0xFF] over the key's bytes, upper-cased
    // in the folded mode. The table is shared: every process and run that
    // attaches it must hash alike.
    uint32_t bucketOf(const char* key) const
    {
        uint32_t h = 0;
        if (m_hdr->m_caseSensitive != 0)
        {
            h = sipTableHash(m_hdr->m_randTable, key, std::strlen(key));
        }
        else
        {
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p != 0; ++p)
                h += m_hdr->m_randTable[(static_cast<unsigned>(std::toupper(*p)) ^ h) & 0xFFu];
        }
        return h % m_hdr->m_tableSize;
    }

private:
    // What a refused insert found, for its line after the unlock.
    struct sRefusal
    {
        int32_t foundIndex = -1;  // element index of the entry with the key
        uint32_t inserted = 0;
        uint32_t tableSize = 0;
    };

    // The insert itself, under the lock: a full table refuses before the
    // key is looked for, then a key present, then a free list without a
    // usable front.
    int insertUnlocked(const cDynShmPtr& handle, const char* key, sRefusal& refusal)
    {
        if (inserted() >= m_hdr->m_tableSize)
        {
            refusal.inserted = inserted();
            refusal.tableSize = m_hdr->m_tableSize;
            return SIP_HASH_FULL;
        }
        const uint32_t b = bucketOf(key);
        if (const int32_t found = findInBucket(b, key); found >= 0)
        {
            refusal.foundIndex = entries()[found].handle.m_index;
            return SIP_HASH_DUPLICATE;
        }
        const int32_t e = popFree();
        if (e < 0)
            return SIP_HASH_NO_ENTRY;
        entries()[e].handle = handle;
        linkBack(buckets()[b], e);
        setInserted(inserted() + 1);
        return SIP_HASH_STORED;
    }

    // The count of entries, read and written as one word: finds read it
    // without the lock, every change is made under it.
    uint32_t inserted() const
    {
        return std::atomic_ref<uint32_t>(m_hdr->m_inserted).load(std::memory_order_acquire);
    }
    void setInserted(uint32_t n)
    {
        std::atomic_ref<uint32_t>(m_hdr->m_inserted).store(n, std::memory_order_release);
    }

    sDynShmHashEntry* entries() const { return reinterpret_cast<sDynShmHashEntry*>(m_hdr + 1); }
    sDynShmHashBucket* buckets() const
    {
        return reinterpret_cast<sDynShmHashBucket*>(entries() + m_hdr->m_tableSize);
    }
    bool valid(int32_t e) const { return e >= 0 && static_cast<uint32_t>(e) < m_hdr->m_tableSize; }

    void resetUnlocked()
    {
        const int32_t n = static_cast<int32_t>(m_hdr->m_tableSize);
        sDynShmHashEntry* en = entries();
        for (int32_t i = 0; i < n; ++i)
        {
            en[i].prev = i - 1;
            en[i].next = i + 1 < n ? i + 1 : -1;
            en[i].handle = cDynShmPtr{};
        }
        m_hdr->m_freeFirst = n > 0 ? 0 : -1;
        m_hdr->m_freeLast = n - 1;
        m_hdr->m_freeCount = n;
        sDynShmHashBucket* bu = buckets();
        for (int32_t i = 0; i < n; ++i)
            bu[i] = sDynShmHashBucket{-1, -1, 0, {}};
        setInserted(0);
    }

    // Walks a bucket for the key; -1 when absent or the chain is damaged.
    int32_t findInBucket(uint32_t b, const char* key) const
    {
        const sDynShmHashBucket& bu = buckets()[b];
        int32_t e = bu.first;
        for (uint32_t steps = 0; e != -1; ++steps)
        {
            if (!valid(e) || steps >= m_hdr->m_tableSize)
            {
                sipDynShmHashReportError(&bu, __LINE__, "findLLEntry", "bucket chain is damaged", bu.count);
                return -1;
            }
            // An entry without an element, or an element without a key, is
            // reported; the walk goes on, so that the entries behind it are
            // still found.
            const cDynShmPtr& handle = entries()[e].handle;
            const T* element = handle.m_index >= 0 ? m_resolve(handle) : nullptr;
            const char* elementKey = element != nullptr ? cHashKeyOf<T>::get(element) : nullptr;
            if (handle.m_index < 0)
                sipDynShmHashReportError(&bu, __LINE__, "findLLEntry", "pointer to element is null", bu.count);
            else if (element == nullptr)
                sipDynShmHashReportError(&bu, __LINE__, "findLLEntry", "class pointer is null", bu.count);
            else if (elementKey == nullptr || elementKey[0] == '\0')
                sipDynShmHashReportError(&bu, __LINE__, "findLLEntry", "no key in element", bu.count);
            else if (std::strcmp(elementKey, key) == 0)
                return e;
            e = entries()[e].next;
        }
        return -1;
    }

    void linkBack(sDynShmHashBucket& bu, int32_t e)
    {
        sDynShmHashEntry* en = entries();
        en[e].next = -1;
        en[e].prev = bu.last;
        if (valid(bu.last))
            en[bu.last].next = e;
        else
            bu.first = e;
        bu.last = e;
        ++bu.count;
    }

    void unlink(sDynShmHashBucket& bu, int32_t e)
    {
        sDynShmHashEntry* en = entries();
        if (valid(en[e].prev))
            en[en[e].prev].next = en[e].next;
        else
            bu.first = en[e].next;
        if (valid(en[e].next))
            en[en[e].next].prev = en[e].prev;
        else
            bu.last = en[e].prev;
        --bu.count;
    }

    int32_t popFree()
    {
        const int32_t e = m_hdr->m_freeFirst;
        if (!valid(e))
            return -1;
        m_hdr->m_freeFirst = entries()[e].next;
        if (valid(m_hdr->m_freeFirst))
            entries()[m_hdr->m_freeFirst].prev = -1;
        else
            m_hdr->m_freeLast = -1;
        --m_hdr->m_freeCount;
        return e;
    }

    // Freed entries go to the back: they are reused last.
    void pushFree(int32_t e)
    {
        sDynShmHashEntry* en = entries();
        en[e].handle = cDynShmPtr{};
        en[e].next = -1;
        en[e].prev = m_hdr->m_freeLast;
        if (valid(m_hdr->m_freeLast))
            en[m_hdr->m_freeLast].next = e;
        else
            m_hdr->m_freeFirst = e;
        m_hdr->m_freeLast = e;
        ++m_hdr->m_freeCount;
    }

    // Every emptying of the table (a new layout, a reset, a refill) is told
    // with the number of entries it now has free.
    void traceReset(int line) const
    {
        sipCmnTrace(SIPCMN_TRC_INFO, "[%s_%d] Reset hash table of %d entries", "sipHashTableDynShm", line,
                    static_cast<int>(m_hdr->m_tableSize));
    }

    static void trace(int line, const char* text)
    {
        sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] %s", "sipHashTableDynShm", line, text);
    }

    sDynShmHashHeader* m_hdr = nullptr;
    bool m_readOnly = false;
    tResolve m_resolve = nullptr;
    cSemaphore m_sem{};
    bool m_lockAttached = false;
};
