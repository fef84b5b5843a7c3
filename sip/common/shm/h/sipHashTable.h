// cHashTable<T>: process-local table of objects by text key, with a fixed
// capacity chosen at init. Buckets are chains (cHashLL<T>) of links
// (cHashLL_entry<T>); every link comes from a free list filled at init, so
// insert and delete never allocate. The table stores pointers; it never owns
// or frees the objects.
//
// Keys: T owns its key, a NUL-terminated text that cHashKeyOf<T>::get reads
// (by default the member m_key). Keys are unique and compared byte for byte;
// in the folded mode (caseSensitive false) letters are folded to upper case
// for the hash only, so keys differing in case share a bucket but stay
// different keys.
//
// Locking: ulSipHashInsert, pSipHashFind and pSipHashDelete each hold the
// table's lock for their whole run: the semaphore m_mutex attached by the
// owner before init, or, for a table that only this process's threads use
// (useProcessLock), a mutex of the process, which costs no semaphore look-up. The chain operations and the *Unlocked helpers take no lock:
// an owner that sweeps or audits its table takes the lock itself
// (lockTable/unlockTable) and calls only those while holding it, because the
// System V lock is not re-entrant.
#pragma once

#include "OpLog.h"
#include "sipCmnTrace.h"
#include "sipKeyHash.h"
#include "sipMutex.h"
#include "sipSem.h"

#include <pthread.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// Results of ulSipHashInsert.
constexpr int SIP_HASH_STORED = 1;
constexpr int SIP_HASH_LOCK_FAILED = -1;
constexpr int SIP_HASH_DUPLICATE = -2;
constexpr int SIP_HASH_FULL = -3;
constexpr int SIP_HASH_NO_ENTRY = -4;

// Where a table finds the key of its element type; specialise it for a type
// whose key member has another name.
template <typename T>
struct cHashKeyOf
{
    static const char* get(const T* t) { return t->m_key; }
};

// Bucket count for a requested number of elements: the first listed prime
// not below it, 1 beyond the list.
uint32_t ulFindTableSize(uint64_t elements);

// The operator-log record of a damaged chain (facility 29, severity 2,
// event 0x272711).
void sipHashReportError(const void* chain, int line, const char* function, const char* message, int count,
                        const void* p1, const void* p2, const void* p3);
// The same for a table of pool elements in shared memory (cHashTableDynShm:
// event 0x272712).
void sipDynShmHashReportError(const void* chain, int line, const char* function, const char* message, int count);

template <typename T>
struct cHashLL_entry
{
    cHashLL_entry* prev = nullptr;
    cHashLL_entry* next = nullptr;
    T* datum = nullptr;   // null while on the free list
};

template <typename T>
class cHashLL
{
public:
    using tEntry = cHashLL_entry<T>;

    tEntry* first = nullptr;
    tEntry* last = nullptr;
    int32_t count = 0;

    void clear()
    {
        first = nullptr;
        last = nullptr;
        count = 0;
    }

    // Appends the entry at the end, holding datum.
    void addToLL(tEntry* entry, T* datum)
    {
        if (entry == nullptr)
            return;
        if (first == nullptr)
        {
            entry->datum = datum;
            entry->prev = nullptr;
            entry->next = nullptr;
            first = entry;
            last = entry;
        }
        else if (last == nullptr)
        {
            reportError(__LINE__, "addToLL", "last element is null", entry);
            for (tEntry* p = first; p != nullptr; p = p->next)
                reportError(__LINE__, "addToLL", "list dump", p, p->next, p->prev);
            return;
        }
        else
        {
            entry->datum = datum;
            entry->prev = last;
            entry->next = nullptr;
            last->next = entry;
            last = entry;
        }
        ++count;
    }

    // The datum whose key equals the text, or null.
    T* findLLEntry(const char* key) const
    {
        if (key == nullptr)
        {
            reportError(__LINE__, "findLLEntry", "null pointer");
            return nullptr;
        }
        if (first == nullptr)
            return nullptr;
        if (first == last)
            return (first->datum != nullptr && equal(first->datum, key)) ? first->datum : nullptr;
        for (tEntry* p = first; p != nullptr; p = p->next)
        {
            if (p->datum == nullptr)
            {
                reportError(__LINE__, "findLLEntry", "datum is null", p);
                return nullptr;
            }
            if (equal(p->datum, key))
                return p->datum;
        }
        return nullptr;
    }

    // Unlinks the entry whose datum has the key and returns it (still
    // holding its datum), or null.
    tEntry* removeFromLL(const char* key)
    {
        if (key == nullptr)
        {
            reportError(__LINE__, "removeFromLL", "datum is null");
            return nullptr;
        }
        tEntry* p = first;
        while (p != nullptr && !(p->datum != nullptr && equal(p->datum, key)))
            p = p->next;
        return p != nullptr ? unlink(p) : nullptr;
    }

    // Unlinks the entry holding exactly this datum, or gives null.
    tEntry* removeDatumFromLL(const T* datum)
    {
        tEntry* p = first;
        while (p != nullptr && p->datum != datum)
            p = p->next;
        return p != nullptr ? unlink(p) : nullptr;
    }

    // Takes the first entry off the chain (the free list's take).
    tEntry* removeFrontLL()
    {
        if (first == nullptr)
            return nullptr;
        if (first->next == nullptr && first != last)
        {
            reportError(__LINE__, "removeFrontLL", "first->next is null", first, first->next, last);
            return nullptr;
        }
        tEntry* p = first;
        first = p->next;
        if (first != nullptr)
            first->prev = nullptr;
        else
            last = nullptr;
        p->next = nullptr;
        p->prev = nullptr;
        --count;
        return p;
    }

    void reportError(int line, const char* function, const char* message, const void* p1 = nullptr,
                     const void* p2 = nullptr, const void* p3 = nullptr) const
    {
        sipHashReportError(this, line, function, message, count, p1, p2, p3);
    }

private:
    static bool equal(const T* datum, const char* key) { return std::strcmp(cHashKeyOf<T>::get(datum), key) == 0; }

    tEntry* unlink(tEntry* p)
    {
        if (first == last)
        {
            first = nullptr;
            last = nullptr;
        }
        else if (p == first)
        {
            if (p->next == nullptr)
            {
                reportError(__LINE__, "removeFromLL", "first->next is null", p);
                return nullptr;
            }
            p->next->prev = nullptr;
            first = p->next;
        }
        else if (p == last)
        {
            if (p->prev == nullptr)
            {
                reportError(__LINE__, "removeFromLL", "last->prev is null", first, p);
                return nullptr;
            }
            p->prev->next = nullptr;
            last = p->prev;
        }
        else
        {
            if (p->prev == nullptr)
            {
                reportError(__LINE__, "removeFromLL", "p->prev is null", p, first, last);
                return nullptr;
            }
            if (p->next == nullptr)
            {
                reportError(__LINE__, "removeFromLL", "p->next is null", p, first, last);
                return nullptr;
            }
            p->prev->next = p->next;
            p->next->prev = p->prev;
        }
        p->prev = nullptr;
        p->next = nullptr;
        --count;
        return p;
    }
};

template <typename T>
class cHashTable
{
public:
    using tEntry = cHashLL_entry<T>;

    cHashTable() = default;
    cHashTable(const cHashTable&) = delete;
    cHashTable& operator=(const cHashTable&) = delete;
    ~cHashTable()
    {
        std::free(m_entries);
        std::free(m_buckets);
        if (m_mutex.m_key != 0)
            m_mutex.sem_close();
    }

    // Attaches the table's lock by key-file name and index (before init).
    int attachLock(const char* name, int index) { return shm_mutex_init(&m_mutex, name, index); }
    // The table's lock is a mutex of this process instead (before init): the
    // table's memory is this process's own, so only its threads can meet on
    // it and no semaphore set is needed.
    void useProcessLock() { m_processLock = true; }
    bool hasProcessLock() const { return m_processLock; }

    // Sets the table up for `elements` objects: the bytes taken by buckets
    // and entries, or 0 when memory is short or the table is set up already.
    uint64_t init(uint64_t elements, bool caseSensitive)
    {
        if (m_initialized)
            return 0;
        m_caseSensitive = caseSensitive;
        ulTableSize = ulFindTableSize(elements);
        sipCmnTrace(SIPCMN_TRC_INFO, "[%s_%d] Elements=%d, TableSize=%d", "sipHashTable", __LINE__,
                    static_cast<int>(elements), static_cast<int>(ulTableSize));
        const uint64_t bucketBytes = sizeof(cHashLL<T>) * static_cast<uint64_t>(ulTableSize);
        const uint64_t entryBytes = sizeof(tEntry) * static_cast<uint64_t>(ulTableSize);
        m_buckets = static_cast<cHashLL<T>*>(std::calloc(ulTableSize, sizeof(cHashLL<T>)));
        m_entries = static_cast<tEntry*>(std::calloc(ulTableSize, sizeof(tEntry)));
        if (m_buckets == nullptr || m_entries == nullptr)
        {
            std::free(m_buckets);
            std::free(m_entries);
            m_buckets = nullptr;
            m_entries = nullptr;
            ulTableSize = 0;
            return 0;
        }
        m_initialized = true;
        m_freeList.clear();
        for (uint32_t i = 0; i < ulTableSize; ++i)
            m_freeList.addToLL(&m_entries[i], nullptr);
        // The same table in every process and run: keys land in the same
        // buckets everywhere.
        unsigned int seed = 0x2FC75547u;
        for (uint32_t& w : m_randTable)
            w = static_cast<uint32_t>(rand_r(&seed));
        for (uint32_t i = 0; i < ulTableSize; ++i)
            m_buckets[i].clear();
        ulInserted = 0;
        return bucketBytes + entryBytes;
    }

    // Drops every entry and the table's memory so that init may run again
    // (the lock stays attached). The caller holds the lock or is alone.
    void resetUnlocked()
    {
        std::free(m_buckets);
        std::free(m_entries);
        m_buckets = nullptr;
        m_entries = nullptr;
        m_freeList.clear();
        m_initialized = false;
        ulTableSize = 0;
        ulInserted = 0;
    }

    // 1 inserted; -1 lock failed; -2 key present; -3 full; -4 no free entry.
    int ulSipHashInsert(T* object)
    {
        if (!m_initialized || object == nullptr)
            return SIP_HASH_NO_ENTRY;
        if (lockTable() != 0)
        {
            sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] Failed shm_mutex_lock", "sipHashTable", __LINE__);
            return SIP_HASH_LOCK_FAILED;
        }
        const int rc = insertUnlocked(object);
        unlockTable();
        return rc;
    }

    // The object with that key, or null (also when the lock fails).
    T* pSipHashFind(const char* key)
    {
        if (!m_initialized || lockTable() != 0)
            return nullptr;
        T* t = findUnlocked(key);
        unlockTable();
        return t;
    }

    // Takes the object with that key out and returns it, or null.
    T* pSipHashDelete(const char* key)
    {
        if (!m_initialized || lockTable() != 0)
            return nullptr;
        T* t = deleteUnlocked(key);
        unlockTable();
        return t;
    }

    // ---- for owners holding the lock ---------------------------------------
    // 0 or -1, as shm_mutex_lock.
    int lockTable()
    {
        if (m_processLock)
            return ::pthread_mutex_lock(&m_processMutex) == 0 ? 0 : -1;
        return shm_mutex_lock(&m_mutex, __LINE__);
    }
    int unlockTable()
    {
        if (m_processLock)
            return ::pthread_mutex_unlock(&m_processMutex) == 0 ? 0 : -1;
        return shm_mutex_unlock(&m_mutex, __LINE__);
    }

    int insertUnlocked(T* object)
    {
        if (ulInserted >= ulTableSize)
        {
            sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] Failed ulInserted (%d) >= ulTableSize (%d)", "sipHashTable",
                        __LINE__, static_cast<int>(ulInserted), static_cast<int>(ulTableSize));
            return SIP_HASH_FULL;
        }
        const char* key = cHashKeyOf<T>::get(object);
        cHashLL<T>& chain = m_buckets[bucketOf(key)];
        if (chain.findLLEntry(key) != nullptr)
            return SIP_HASH_DUPLICATE;
        tEntry* e = m_freeList.removeFrontLL();
        if (e == nullptr)
        {
            sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] Failed to removeFrontLL()", "sipHashTable", __LINE__);
            return SIP_HASH_NO_ENTRY;
        }
        chain.addToLL(e, object);
        ++ulInserted;
        return SIP_HASH_STORED;
    }

    T* findUnlocked(const char* key) const
    {
        if (!m_initialized)
            return nullptr;
        return m_buckets[bucketOf(key)].findLLEntry(key);
    }

    T* deleteUnlocked(const char* key)
    {
        if (!m_initialized || ulInserted == 0)
            return nullptr;
        return release(m_buckets[bucketOf(key)].removeFromLL(key));
    }

    // Removes the key only while it still names this very object (a newer
    // object filed under the same key stays). True when removed.
    bool deleteObjectUnlocked(const T* object)
    {
        if (!m_initialized || object == nullptr || ulInserted == 0)
            return false;
        return release(m_buckets[bucketOf(cHashKeyOf<T>::get(object))].removeDatumFromLL(object)) != nullptr;
    }

    // Removes up to count objects (0 = all), bucket by bucket from the
    // front of each chain: the number removed.
    uint32_t deleteInBucketOrderUnlocked(uint32_t count)
    {
        if (!m_initialized)
            return 0;
        if (count == 0)
            count = ulInserted;
        uint32_t removed = 0;
        for (uint32_t b = 0; b < ulTableSize && removed < count; ++b)
            while (removed < count && m_buckets[b].first != nullptr)
            {
                if (release(m_buckets[b].removeFrontLL()) == nullptr)
                    break;   // a damaged chain was reported; leave it
                ++removed;
            }
        return removed;
    }

    // ---- reading ---------------------------------------------------------------
    // Every key byte (folded to upper case first in the folded mode) adds
    // the salt word it picks: h += salt[(h ^ byte) & 0xFF]; the bucket is h
    // modulo the table size. The empty key is in bucket 0.
    uint32_t bucketOf(const char* key) const
    {
        if (key == nullptr || *key == 0 || ulTableSize == 0)
            return 0;
        uint32_t h = 0;
        if (m_caseSensitive)
            h = sipTableHash(m_randTable, key, std::strlen(key));
        else
        {
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p != 0; ++p)
                h += m_randTable[(static_cast<unsigned>(std::toupper(*p)) ^ h) & 0xFFu];
        }
        return h % ulTableSize;
    }
    uint32_t size() const { return ulInserted; }
    uint32_t tableSize() const { return ulTableSize; }
    bool isInitialized() const { return m_initialized; }
    bool isCaseSensitive() const { return m_caseSensitive; }
    const cHashLL<T>& bucket(uint32_t i) const { return m_buckets[i]; }
    const cHashLL<T>& freeList() const { return m_freeList; }
    cSemaphore& mutex() { return m_mutex; }

private:
    T* release(tEntry* e)
    {
        if (e == nullptr)
            return nullptr;
        T* t = e->datum;
        --ulInserted;
        m_freeList.addToLL(e, nullptr);
        return t;
    }
    uint32_t m_randTable[256] = {};
    cSemaphore m_mutex{};
    pthread_mutex_t m_processMutex = PTHREAD_MUTEX_INITIALIZER;
    bool m_processLock = false;
    bool m_caseSensitive = true;
    bool m_initialized = false;
    uint32_t ulTableSize = 0;
    uint32_t ulInserted = 0;
    cHashLL<T> m_freeList;
    tEntry* m_entries = nullptr;
    cHashLL<T>* m_buckets = nullptr;
};
