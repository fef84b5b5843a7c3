// The contact bindings of endpoints kept for the next look-ups
// (library-internal). Every write of a binding's rows, by any process,
// stamps the endpoint's row of reg.xla_contact_change with a new random
// value in the same transaction (triggers of the registration file). A
// binding list is kept with the file generation it was read under and the
// endpoint's stamp read before it: under the same generation it is good as
// it is; under a newer one the endpoint's stamp alone is read again, and the
// list stays good while the stamp is the same. A write to one endpoint so
// leaves the other endpoints' lists kept. At most limit lists are kept:
// when full, the list used least recently makes room for a new one, so that
// a node with more endpoints than that keeps the lists of the ones that
// register and are called most.
#pragma once

#include "XlaContactList.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace XLA
{
class cXlaKeptContacts
{
public:
    explicit cXlaKeptContacts(std::size_t limit) : m_limit(limit) {}

    // Calls use(rows) under the lock with the endpoint's list kept under
    // the generation of the file at path: true when there is one.
    template <typename F>
    bool use(const std::string& path, uint64_t generation, int32_t epId, F&& use) const
    {
        if (generation == 0)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_rows.find(epId);
        if (path != m_path || it == m_rows.end() || it->second->m_generation != generation)
            return false;
        touch(it->second);
        use(it->second->m_rows);
        return true;
    }

    // As use, for a list kept under an older generation whose endpoint
    // stamp is still stamp (read after generation was taken): the list is
    // good under generation from now on.
    template <typename F>
    bool confirm(const std::string& path, uint64_t generation, int32_t epId, int64_t stamp, F&& use)
    {
        if (generation == 0)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_rows.find(epId);
        if (path != m_path || it == m_rows.end() || it->second->m_stamp != stamp)
            return false;
        if (it->second->m_generation < generation)
            it->second->m_generation = generation;
        touch(it->second);
        use(it->second->m_rows);
        return true;
    }

    // As use, for a list whose endpoint stamp is still stamp as read inside
    // the thread's write transaction (where the file has no generation of
    // its own): the list is what that transaction reads, and stays kept
    // under the generation it had.
    template <typename F>
    bool useStamped(const std::string& path, int32_t epId, int64_t stamp, F&& use) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_rows.find(epId);
        if (path != m_path || it == m_rows.end() || it->second->m_stamp != stamp)
            return false;
        touch(it->second);
        use(it->second->m_rows);
        return true;
    }

    // Whether a list of the endpoint is kept for the file at path, under any
    // generation (one a stamp could confirm).
    bool holds(const std::string& path, int32_t epId) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return path == m_path && m_rows.find(epId) != m_rows.end();
    }

    // Keeps the list read after generation and stamp were taken, as the
    // most recently used. For another file every list is dropped first;
    // when full, the least recently used list gives way to it.
    void keep(const std::string& path, uint64_t generation, int32_t epId, int64_t stamp, std::vector<XlaContact> rows)
    {
        if (generation == 0 || m_limit == 0)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (path != m_path)
        {
            m_rows.clear();
            m_order.clear();
            m_path = path;
        }
        auto it = m_rows.find(epId);
        if (it == m_rows.end())
        {
            if (m_rows.size() >= m_limit)
            {
                // The least recent entry is taken over: no allocation.
                const tOrder::iterator last = std::prev(m_order.end());
                m_rows.erase(last->m_epId);
                last->m_epId = epId;
                it = m_rows.emplace(epId, last).first;
            }
            else
            {
                m_order.emplace_back();
                m_order.back().m_epId = epId;
                it = m_rows.emplace(epId, std::prev(m_order.end())).first;
            }
        }
        touch(it->second);
        sKeptRows& entry = *it->second;
        entry.m_generation = generation;
        entry.m_stamp = stamp;
        entry.m_rows = std::move(rows);
    }

    // How many lists are kept.
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rows.size();
    }

private:
    struct sKeptRows
    {
        int32_t m_epId = 0;
        uint64_t m_generation = 0;
        int64_t m_stamp = 0;
        std::vector<XlaContact> m_rows;
    };
    // Most recently used first.
    using tOrder = std::list<sKeptRows>;

    // The entry becomes the most recently used (under the lock).
    void touch(tOrder::iterator entry) const
    {
        if (entry != m_order.begin())
            m_order.splice(m_order.begin(), m_order, entry);
    }

    const std::size_t m_limit;
    mutable std::mutex m_mutex;
    std::string m_path;
    mutable tOrder m_order;
    std::unordered_map<int32_t, tOrder::iterator> m_rows;
};
} // namespace XLA
