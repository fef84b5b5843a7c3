// One look-up's last answer kept inside the calling thread's own write
// transaction, where the files' generations keep nothing (generation 0) yet
// a command reads the same rows several times. The answer stays good while
// the thread's write epoch and its connection's count of changed rows are
// those it was read under: no row changed, no savepoint rolled back, the
// transaction not ended.
#pragma once

#include "XlaStore.h"

#include <sqlite3.h>

#include <cstdint>

namespace XLA
{
template <typename Key, typename Row>
struct sXlaWritingRead
{
    sqlite3* m_db = nullptr;
    uint64_t m_epoch = 0;
    int64_t m_changes = -1;
    Key m_key{};
    Row m_row{};

    // The kept answer for key, if it is still good on db.
    const Row* find(sqlite3* db, const Key& key) const
    {
        if (m_db != db || !(m_key == key) || m_epoch != xlaWriteEpoch() || m_changes != sqlite3_total_changes64(db) ||
            sqlite3_get_autocommit(db) != 0)
            return nullptr;
        return &m_row;
    }
    // The same, copied into row; false when nothing good is kept.
    bool find(sqlite3* db, const Key& key, Row& row) const
    {
        const Row* kept = find(db, key);
        if (kept == nullptr)
            return false;
        row = *kept;
        return true;
    }
    // Keeps an answer read on db just now; outside a transaction nothing.
    template <typename Fill>
    void keep(sqlite3* db, const Key& key, Fill fill)
    {
        if (sqlite3_get_autocommit(db) != 0)
            return;
        m_db = nullptr;
        fill(m_row);
        m_db = db;
        m_epoch = xlaWriteEpoch();
        m_changes = sqlite3_total_changes64(db);
        m_key = key;
    }
    void keep(sqlite3* db, const Key& key, const Row& row)
    {
        keep(db, key, [&row](Row& out) { out = row; });
    }
};

// A few such answers under different keys (a command asks for one
// endpoint's rows and for those of another key in turn), the oldest
// replaced first.
template <typename Key, typename Row, int N = 4>
struct sXlaWritingReads
{
    sXlaWritingRead<Key, Row> m_slots[N];
    int m_next = 0;

    const Row* find(sqlite3* db, const Key& key) const
    {
        for (const sXlaWritingRead<Key, Row>& slot : m_slots)
            if (const Row* row = slot.find(db, key))
                return row;
        return nullptr;
    }
    template <typename Fill>
    void keep(sqlite3* db, const Key& key, Fill fill)
    {
        for (sXlaWritingRead<Key, Row>& slot : m_slots)
            if (slot.m_db == db && slot.m_key == key)
            {
                slot.keep(db, key, fill);
                return;
            }
        m_slots[m_next].keep(db, key, fill);
        m_next = (m_next + 1) % N;
    }
};
} // namespace XLA
