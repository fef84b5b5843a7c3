// cSipKeyedHeapTable<T>: a process-memory table of applications found by
// key, of a fixed capacity, behind one mutex: the applications of the
// process that live outside the shared-memory store.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

template <typename T>
class cSipKeyedHeapTable
{
public:
    // Empties the table and sets its capacity; 0.
    int init(int32_t capacity)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
        m_capacity = capacity;
        m_ready = true;
        return 0;
    }
    bool ready() const { return m_ready; }
    int32_t capacity() const { return m_capacity; }
    int32_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int32_t>(m_entries.size());
    }
    // A new entry under the key: null before init, for an empty or taken
    // key, or when the table is full.
    T* add(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_ready || key.empty() || m_entries.count(key) != 0 ||
            static_cast<int32_t>(m_entries.size()) >= m_capacity)
            return nullptr;
        auto entry = std::make_unique<T>(key);
        T* out = entry.get();
        m_entries.emplace(key, std::move(entry));
        return out;
    }
    T* find(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(key);
        return it == m_entries.end() ? nullptr : it->second.get();
    }
    // Frees the entry: false when there was none.
    bool remove(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.erase(key) != 0;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<T>> m_entries;
    int32_t m_capacity = 0;
    bool m_ready = false;
};
