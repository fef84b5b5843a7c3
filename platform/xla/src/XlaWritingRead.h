// One look-up's last answer kept inside the calling thread's own write
// transaction, for what the files' generations do not cover (a file, or an
// endpoint's rows, the transaction has changed: generation 0), where a
// command reads the same rows several times. The answer stays good while
// the thread's write epoch is the one it was read under (no savepoint
// rolled back, the transaction not ended) and none of what it reads
// changed since (Reads, below: by default any row of the connection).
#pragma once

#include "XlaStore.h"
#include "XlaTouched.h"

#include <sqlite3.h>

#include <cstdint>

namespace XLA
{
// What an answer reads, asked whether any of it changed after the
// thread's change serial (XlaTouched.h) or the connection's count of
// changed rows were as they are kept.
struct sXlaReadsAnyRow
{
    template <typename Key>
    static bool changed(sqlite3* db, const Key&, uint64_t, int64_t changes)
    {
        return changes != sqlite3_total_changes64(db);
    }
};
// Rows of the translation file alone.
struct sXlaReadsTranslation
{
    template <typename Key>
    static bool changed(sqlite3* db, const Key&, uint64_t serial, int64_t)
    {
        return xlaFileTouchedSince(db, XLA_FILE_TRANSLATION, serial);
    }
};
// The rows of one endpoint (the key) in the registration file's tables of
// the mask (1 << eXlaEndpointRows).
template <unsigned Tables>
struct sXlaReadsEndpointRows
{
    static bool changed(sqlite3* db, int32_t epId, uint64_t serial, int64_t)
    {
        return xlaRowsTouchedSince(db, Tables, epId, serial);
    }
};

template <typename Key, typename Row, typename Reads = sXlaReadsAnyRow>
struct sXlaWritingRead
{
    sqlite3* m_db = nullptr;
    uint64_t m_epoch = 0;
    uint64_t m_serial = 0;
    int64_t m_changes = -1;
    Key m_key{};
    Row m_row{};

    // The kept answer for key, if it is still good on db.
    const Row* find(sqlite3* db, const Key& key) const
    {
        if (m_db != db || !(m_key == key) || m_epoch != xlaWriteEpoch() || sqlite3_get_autocommit(db) != 0 ||
            Reads::changed(db, key, m_serial, m_changes))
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
        m_serial = xlaTouchSerial();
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
template <typename Key, typename Row, int N = 4, typename Reads = sXlaReadsAnyRow>
struct sXlaWritingReads
{
    sXlaWritingRead<Key, Row, Reads> m_slots[N];
    int m_next = 0;

    const Row* find(sqlite3* db, const Key& key) const
    {
        for (const sXlaWritingRead<Key, Row, Reads>& slot : m_slots)
            if (const Row* row = slot.find(db, key))
                return row;
        return nullptr;
    }
    template <typename Fill>
    void keep(sqlite3* db, const Key& key, Fill fill)
    {
        for (sXlaWritingRead<Key, Row, Reads>& slot : m_slots)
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
