// Rows read from a database file and kept for the next look-ups while the
// file stays unchanged (its change generation, DalChangeWatch.h, is the
// same). Every row kept belongs to one generation: a look-up under another
// generation finds nothing, and the first row kept under a newer one drops
// the older rows. Safe on every thread; rows are copied in and out. With a
// hash and a comparison that take other forms of the key (is_transparent),
// rows are found by those forms too, without a key made for the look-up.
//
// The table is sized for its limit at the first row kept, so that keeping
// rows never grows it: a growth copies every bucket under the lock the
// look-ups of all threads wait on (tens of milliseconds at 50,000 rows and
// more, while every thread of the process stops). Many rows dropped at once
// are freed after the lock is let go, by the thread that dropped them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace DAL
{
template <typename Key, typename Row, typename Hash = std::hash<Key>, typename Equal = std::equal_to<Key>>
class cDalKeptRows
{
public:
    // At most limit rows; when full, every row is dropped and the rows of
    // the look-ups after refill it.
    explicit cDalKeptRows(std::size_t limit) : m_limit(limit) {}

    // Copies the row of the key into row: true when one is kept under the
    // generation (generation 0: nothing is ever kept).
    template <typename K = Key>
    bool find(uint64_t generation, const K& key, Row& row) const
    {
        if (generation == 0)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation)
            return false;
        const auto it = m_rows.find(key);
        if (it == m_rows.end())
            return false;
        row = it->second;
        return true;
    }

    // Calls use(row) with the row of the key, under the lock (use must not
    // look up or keep rows itself): true when one is kept under the
    // generation. For rows too large to copy out whole.
    template <typename F>
    bool use(uint64_t generation, const Key& key, F&& use) const
    {
        if (generation == 0)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation)
            return false;
        const auto it = m_rows.find(key);
        if (it == m_rows.end())
            return false;
        use(it->second);
        return true;
    }

    // Keeps the row, read after generation was taken. A row of an older
    // generation than the rows kept is not kept (it may be stale already).
    void keep(uint64_t generation, const Key& key, const Row& row)
    {
        if (generation == 0)
            return;
        tRows dropped;  // freed after the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation < m_generation)
            return;
        if (generation != m_generation || m_rows.size() >= m_limit)
        {
            dropLocked(dropped);
            m_generation = generation;
        }
        if (!m_sized)
        {
            m_rows.reserve(m_limit);
            m_sized = true;
        }
        m_rows.insert_or_assign(key, row);
    }

    // The rows move on to a newer generation whose changes are known: only
    // the rows of the keys given (the ones those changes touched) are
    // dropped, the others stay good. Nothing happens for a generation that
    // is not newer than the rows'.
    template <typename Keys>
    void advance(uint64_t generation, const Keys& changed)
    {
        if (generation == 0)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation <= m_generation)
            return;
        for (const Key& key : changed)
            m_rows.erase(key);
        m_generation = generation;
    }

    // As advance, and of the keys checked (pairs of a key and what changed
    // of it) only the rows stale(row, what) finds out of date are dropped,
    // in the same step (no look-up sees the newer generation with such a
    // row still kept).
    template <typename Keys, typename Checks, typename Stale>
    void advance(uint64_t generation, const Keys& changed, const Checks& checked, Stale&& stale)
    {
        if (generation == 0)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation <= m_generation)
            return;
        for (const Key& key : changed)
            m_rows.erase(key);
        for (const auto& [key, what] : checked)
        {
            const auto it = m_rows.find(key);
            if (it != m_rows.end() && stale(it->second, what))
                m_rows.erase(it);
        }
        m_generation = generation;
    }

    // Every row dropped on the move to a newer generation (its changes are
    // not known one by one).
    void dropAll(uint64_t generation)
    {
        if (generation == 0)
            return;
        tRows dropped;  // freed after the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation <= m_generation)
            return;
        dropLocked(dropped);
        m_generation = generation;
    }

    // The generation the rows belong to.
    uint64_t generation() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_generation;
    }

    // The table's buckets (sized once, for the limit, at the first row).
    std::size_t buckets() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rows.bucket_count();
    }

private:
    using tRows = std::unordered_map<Key, Row, Hash, Equal>;

    // Few rows are cleared in place (the buckets stay); many move into
    // dropped, freed by the caller after the lock, and the table is sized
    // again for the limit.
    void dropLocked(tRows& dropped)
    {
        if (m_rows.size() < kClearedInPlace)
        {
            m_rows.clear();
            return;
        }
        dropped.swap(m_rows);
        m_rows.reserve(m_limit);
    }

    static constexpr std::size_t kClearedInPlace = 4096;
    mutable std::mutex m_mutex;
    std::size_t m_limit;
    uint64_t m_generation = 0;
    bool m_sized = false;
    tRows m_rows;
};
} // namespace DAL
