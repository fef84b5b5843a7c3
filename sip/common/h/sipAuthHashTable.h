// cHashTable<T>: fixed-capacity hash table of entries keyed by the text in
// the entry's `m_key` field (a NUL-terminated char array). The table only
// references its entries; it never allocates or frees them.
//
// Nodes come from a free list made at init, so the table never allocates
// after start-up and a full table is an answer (-3), not an allocation
// failure. The table's lock is a semaphore object
// (tSipAuthTableSem) that callers take around each operation through
// lock()/unlock(); the table's own functions do not lock.
#pragma once

#include "sipAuthSem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <strings.h>

// Results of ulSipHashInsert.
constexpr long SIP_HASH_STORED = 1;
constexpr long SIP_HASH_DUPLICATE = -2;
constexpr long SIP_HASH_FULL = -3;
constexpr long SIP_HASH_NOT_READY = -4;

template <typename T>
struct cHashNode
{
    T* m_entry = nullptr;
    cHashNode* m_next = nullptr;
};

// One bucket's chain (also used for the chain of free nodes).
template <typename T>
class cHashLL
{
public:
    cHashNode<T>* m_head = nullptr;

    // The node of the key (exact or case-blind comparison) or null.
    cHashNode<T>* findLLEntry(const char* key, bool caseSensitive) const
    {
        for (cHashNode<T>* n = m_head; n != nullptr; n = n->m_next)
            if (n->m_entry != nullptr && sameKey(n->m_entry->m_key, key, caseSensitive))
                return n;
        return nullptr;
    }

    // Unlinks and returns the node of the key, or null.
    cHashNode<T>* removeFromLL(const char* key, bool caseSensitive)
    {
        cHashNode<T>** link = &m_head;
        while (*link != nullptr)
        {
            cHashNode<T>* n = *link;
            if (n->m_entry != nullptr && sameKey(n->m_entry->m_key, key, caseSensitive))
            {
                *link = n->m_next;
                n->m_next = nullptr;
                return n;
            }
            link = &n->m_next;
        }
        return nullptr;
    }

    // Unlinks and returns the node that references exactly this entry.
    cHashNode<T>* removeEntryFromLL(const T* entry)
    {
        cHashNode<T>** link = &m_head;
        while (*link != nullptr)
        {
            cHashNode<T>* n = *link;
            if (n->m_entry == entry)
            {
                *link = n->m_next;
                n->m_next = nullptr;
                return n;
            }
            link = &n->m_next;
        }
        return nullptr;
    }

    // Pushes a node at the head of the chain; with entry set the node is
    // made to reference it, with null it is cleared (returned to the free
    // chain).
    void addToLL(cHashNode<T>* node, T* entry)
    {
        if (node == nullptr)
            return;
        node->m_entry = entry;
        node->m_next = m_head;
        m_head = node;
    }

    cHashNode<T>* popFront()
    {
        cHashNode<T>* n = m_head;
        if (n != nullptr)
        {
            m_head = n->m_next;
            n->m_next = nullptr;
        }
        return n;
    }

    static bool sameKey(const char* a, const char* b, bool caseSensitive)
    {
        return caseSensitive ? std::strcmp(a, b) == 0 : strcasecmp(a, b) == 0;
    }
};

template <typename T>
class cHashTable
{
public:
    cHashTable() = default;
    cHashTable(const cHashTable&) = delete;
    cHashTable& operator=(const cHashTable&) = delete;
    ~cHashTable()
    {
        delete[] m_buckets;
        delete[] m_nodes;
        m_sem.sem_close();
    }

    // Capacity and bucket count := the first prime of the list not below
    // size (the largest listed prime for bigger sizes). Allocates the
    // buckets and as many free nodes. Returns 0, or -1 when already
    // initialised or the size is not positive.
    int init(long size, bool caseSensitive)
    {
        if (m_buckets != nullptr || size <= 0)
            return -1;
        m_capacity = primeNotBelow(size);
        m_caseSensitive = caseSensitive;
        m_buckets = new cHashLL<T>[m_capacity];
        m_nodes = new cHashNode<T>[m_capacity];
        for (long i = m_capacity - 1; i >= 0; --i)
            m_free.addToLL(&m_nodes[i], nullptr);
        m_count = 0;
        return 0;
    }

    // Lock of the table: negative on failure.
    int attachLock(const char* name, int number) { return m_sem.sem_attach(name, number); }
    int lock() { return m_sem.writeLock(); }
    int unlock() { return m_sem.writeUnlock(); }

    // 1 stored, -2 key already present, -3 table full, -4 not initialised.
    long ulSipHashInsert(T* entry)
    {
        if (m_buckets == nullptr || entry == nullptr)
            return SIP_HASH_NOT_READY;
        cHashLL<T>& b = m_buckets[bucketOf(entry->m_key)];
        if (b.findLLEntry(entry->m_key, m_caseSensitive) != nullptr)
            return SIP_HASH_DUPLICATE;
        cHashNode<T>* n = m_free.popFront();
        if (n == nullptr)
            return SIP_HASH_FULL;
        b.addToLL(n, entry);
        ++m_count;
        return SIP_HASH_STORED;
    }

    // The entry of the key, or null.
    T* find(const char* key) const
    {
        if (m_buckets == nullptr || key == nullptr)
            return nullptr;
        cHashNode<T>* n = m_buckets[bucketOf(key)].findLLEntry(key, m_caseSensitive);
        return n != nullptr ? n->m_entry : nullptr;
    }

    // Removes the key; returns the entry it referenced, or null.
    T* remove(const char* key)
    {
        if (m_buckets == nullptr || key == nullptr || m_count <= 0)
            return nullptr;
        cHashNode<T>* n = m_buckets[bucketOf(key)].removeFromLL(key, m_caseSensitive);
        return release(n);
    }

    // Removes the key only while it still references this very entry (a
    // newer entry stored under the same key stays). True when removed.
    bool removeEntry(const T* entry)
    {
        if (m_buckets == nullptr || entry == nullptr || m_count <= 0)
            return false;
        cHashNode<T>* n = m_buckets[bucketOf(entry->m_key)].removeEntryFromLL(entry);
        return release(n) != nullptr;
    }

    // Removes up to count keys (0 = all), walking the buckets in index
    // order and each chain in order. Returns the number removed.
    long removeInBucketOrder(long count)
    {
        if (m_buckets == nullptr)
            return 0;
        if (count <= 0)
            count = m_count;
        long removed = 0;
        for (long b = 0; b < m_capacity && removed < count; ++b)
            while (removed < count && m_buckets[b].m_head != nullptr)
            {
                release(m_buckets[b].popFront());
                ++removed;
            }
        return removed;
    }

    long count() const { return m_count; }
    long capacity() const { return m_capacity; }
    long bucketCount() const { return m_capacity; }
    // Chain of one bucket (index below bucketCount()).
    const cHashLL<T>& bucket(long i) const { return m_buckets[i]; }
    bool isCaseSensitive() const { return m_caseSensitive; }

    // Bucket of a key: the library's string hash (see sipHash.h) over the
    // key, lower-cased first when the table is not case-sensitive.
    long bucketOf(const char* key) const;

    static long primeNotBelow(long size)
    {
        static constexpr long primes[] = {53,    97,    193,   389,    769,    1543,   3079,    6151,    12289,
                                          20011, 24593, 49157, 98317,  196613, 393241, 786433, 1572869};
        for (long p : primes)
            if (p >= size)
                return p;
        return primes[sizeof(primes) / sizeof(primes[0]) - 1];
    }

private:
    T* release(cHashNode<T>* n)
    {
        if (n == nullptr)
            return nullptr;
        T* e = n->m_entry;
        m_free.addToLL(n, nullptr);
        --m_count;
        return e;
    }

    cHashLL<T>* m_buckets = nullptr;
    cHashNode<T>* m_nodes = nullptr;
    cHashLL<T> m_free;
    long m_capacity = 0;
    long m_count = 0;
    bool m_caseSensitive = true;
    tSipAuthTableSem m_sem{};
};

// Case-blind tables hash the lower-case key so that keys equal but for case
// meet in one bucket.
uint32_t sipAuthKeyHash(const char* key, bool caseSensitive);

template <typename T>
long cHashTable<T>::bucketOf(const char* key) const
{
    return static_cast<long>(sipAuthKeyHash(key, m_caseSensitive) % static_cast<uint32_t>(m_capacity));
}
