// A record store with one text key per record: the records live in the
// record-store file pool (they survive a restart), a map in memory finds
// them by key, and a reader-writer lock guards both. Readers get copies.
//
// Results: put 0, 1 no block, 4 key already stored (the stored record stays
// as it was); get and delete 0 or 1 (no such key); the field access of
// withRecord 0 or -1 (no such key); rebuild 0 or -1 (a file cannot be
// mapped).
#pragma once

#include "CstaMemBlockPool.h"
#include "CstaTrace.h"

#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>

// The names a store's traces give its misses and its rebuild (null: the
// generic "<what> = <key>" form): the label before the key of a look-up or
// delete that finds nothing, the same for a field access (withRecord), and
// the record class and key field that the rebuild's traces name.
struct sKeyedStoreTexts
{
    const char* lookupLabel = nullptr;
    const char* fieldLabel = nullptr;
    const char* recordClass = nullptr;
    const char* keyField = nullptr;
};

template <class T>
class cKeyedStore
{
public:
    using tKeyOf = std::string (*)(const T&);
    // Ends each text field of a stored record within its array.
    using tTerminate = void (*)(T&);

    // baseName: the files' name stem; what: the record kind in traces.
    // indexEmptyKeys false: a record found in the files with an empty key
    // stays in its block unindexed.
    cKeyedStore(const char* baseName, const char* what, tKeyOf keyOf, tTerminate terminate,
                bool indexEmptyKeys = true, sKeyedStoreTexts texts = {})
        : m_pool(baseName, sizeof(T), [](void* at) { new (at) T(); }), m_what(what), m_keyOf(keyOf),
          m_terminate(terminate), m_indexEmptyKeys(indexEmptyKeys), m_texts(texts)
    {
    }

    void setInstance(int instance) { m_pool.setInstance(instance); }

    int put(const T& record)
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        void* at = m_pool.allocateBlock();
        if (at == nullptr)
            return 1;
        auto* stored = static_cast<T*>(at);
        std::memcpy(static_cast<void*>(stored), &record, sizeof(T));
        m_terminate(*stored);
        if (!m_byKey.emplace(m_keyOf(*stored), stored).second)
        {
            // The agent and group stores name their keys as their records do.
            if (std::strcmp(m_what, "ACDAgent") == 0)
                CSTA_ERR("CstaACDAgentRecord error (KEY_DUPLICATED), agentID = %s", m_keyOf(*stored).c_str());
            else if (std::strcmp(m_what, "ACDGroup") == 0)
                CSTA_ERR("CstaACDGroupRecord error (KEY_DUPLICATED), groupID=%s", m_keyOf(*stored).c_str());
            else
                CSTA_ERR("%s error (KEY_DUPLICATED), key = %s", m_what, m_keyOf(*stored).c_str());
            m_pool.freeBlock(stored);
            return 4;
        }
        return 0;
    }

    int get(const std::string& key, T& out)
    {
        return access(key, false, m_texts.lookupLabel,
                      [&](T& r) { std::memcpy(static_cast<void*>(&out), &r, sizeof(T)); }) == 0
                   ? 0
                   : 1;
    }

    // Copies of every record in key order; count is set to their number.
    int getAll(std::list<T>& out, int& count)
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        count = 0;
        for (const auto& entry : m_byKey)
        {
            out.push_back(*entry.second);
            ++count;
        }
        return 0;
    }

    int del(const std::string& key)
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        auto it = m_byKey.find(key);
        if (it == m_byKey.end())
        {
            traceMiss(m_texts.lookupLabel, key);
            return 1;
        }
        T* r = it->second;
        m_byKey.erase(it);
        m_pool.freeBlock(r);
        return 0;
    }

    int delAll()
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_pool.freeAll();
        m_byKey.clear();
        return 0;
    }

    // Runs f on the stored record under the lock (exclusive when change).
    template <class F>
    int withRecord(const std::string& key, bool change, F f)
    {
        return access(key, change, m_texts.fieldLabel, f);
    }

    // Calls f with each record in key order under the lock (exclusive when change).
    template <class F>
    void forEach(bool change, F f)
    {
        std::unique_lock<std::shared_mutex> wlock(m_lock, std::defer_lock);
        std::shared_lock<std::shared_mutex> rlock(m_lock, std::defer_lock);
        change ? wlock.lock() : rlock.lock();
        for (const auto& entry : m_byKey)
            f(*entry.second);
    }

    // Indexes the records found in the files (at start); a record whose key
    // is already indexed stays in its block unindexed. -1 when a file cannot
    // be mapped at all: the index stays empty.
    int rebuild()
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_byKey.clear();
        // Each failed pass removed one damaged file: go on until every file
        // that is left is mapped.
        int total = 0;
        if (!m_pool.openStore())
        {
            // Nothing could be collected: the count says so all the same.
            traceTotal(total);
            return -1;
        }
        m_pool.forEachInUse([&](void* at) {
            T* r = static_cast<T*>(at);
            m_terminate(*r);
            ++total;
            if (!m_indexEmptyKeys && m_keyOf(*r).empty())
                return;
            if (m_byKey.emplace(m_keyOf(*r), r).second)
                return;
            if (m_texts.recordClass != nullptr)
                CSTA_ERR("%s::rebuildMappingObjects() error inserting into keyMap1 for %s=%s", m_texts.recordClass,
                         m_texts.keyField != nullptr ? m_texts.keyField : "key", m_keyOf(*r).c_str());
            else
                CSTA_ERR("%s::rebuildMappingObjects() error inserting key %s", m_what, m_keyOf(*r).c_str());
        });
        traceTotal(total);
        return 0;
    }

    void detach()
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_byKey.clear();
        m_pool.detach();
    }

private:
    template <class F>
    int access(const std::string& key, bool change, const char* label, F f)
    {
        std::unique_lock<std::shared_mutex> wlock(m_lock, std::defer_lock);
        std::shared_lock<std::shared_mutex> rlock(m_lock, std::defer_lock);
        change ? wlock.lock() : rlock.lock();
        auto it = m_byKey.find(key);
        if (it == m_byKey.end())
        {
            traceMiss(label, key);
            return -1;
        }
        f(*it->second);
        return 0;
    }
    void traceTotal(int total) const
    {
        if (m_texts.recordClass != nullptr)
            CSTA_INF("total objects=%d", total);
        else
            CSTA_INF("%s: total objects=%d", m_what, total);
    }
    void traceMiss(const char* label, const std::string& key) const
    {
        if (label != nullptr)
            CSTA_DET("OBJECT NOT FOUND, %s%s", label, key.c_str());
        else
            CSTA_DET("OBJECT NOT FOUND, %s = %s", m_what, key.c_str());
    }

    cMemBlockPool m_pool;
    const char* m_what;
    tKeyOf m_keyOf;
    tTerminate m_terminate;
    bool m_indexEmptyKeys;
    sKeyedStoreTexts m_texts;
    std::shared_mutex m_lock;
    std::map<std::string, T*> m_byKey;
};
