// The row store of the translation library (library-internal): rows of
// tables that no look-up reads yet, kept whole by table name and key.
#pragma once

#include "DalStmt.h"
#include "XlaDb.h"
#include "XlaStore.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace XLA
{
namespace rowstore
{
// Rows kept whole by table and key until look-ups of their own read them.
inline const char* const kRowSchema =
    "CREATE TABLE IF NOT EXISTS xla_row("
    " tbl TEXT NOT NULL,"
    " key TEXT NOT NULL,"
    " image BLOB NOT NULL,"
    " PRIMARY KEY(tbl, key));";

inline sqlite3* routingConnection(bool write)
{
    if (xlaConnection(xlaCodeSchema()) == nullptr)
        return nullptr;
    return write ? xlaWriteConnection(kRowSchema) : xlaConnection(kRowSchema);
}

// 1 there, 0 not, -1 failure.
inline int rowThere(sqlite3* db, const char* table, const std::string& key)
{
    DAL::cDalStmt st(db, "SELECT 1 FROM xla_row WHERE tbl = ?1 AND key = ?2", DAL::cDalStmt::KEPT);
    if (!st.bind(table, key))
        return -1;
    const DAL::cDalStmt::eStep rc = st.step();
    return rc == DAL::cDalStmt::STEP_ROW ? 1 : rc == DAL::cDalStmt::STEP_DONE ? 0 : -1;
}

inline bool rowWrite(sqlite3* db, const char* table, const std::string& key, const void* image, std::size_t size)
{
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_row(tbl, key, image) VALUES(?1, ?2, ?3)", DAL::cDalStmt::KEPT);
    if (!st.bind(table, key))
        return false;
    if (sqlite3_bind_blob(st.get(), 3, image, static_cast<int>(size), SQLITE_TRANSIENT) != SQLITE_OK)
        return false;
    return st.run();
}

inline bool rowDelete(sqlite3* db, const char* table, const std::string& key)
{
    DAL::cDalStmt st(db, "DELETE FROM xla_row WHERE tbl = ?1 AND key = ?2", DAL::cDalStmt::KEPT);
    return st.bind(table, key) && st.run();
}

// A row written only when new (create) or only when there (update).
template <typename R>
int32_t putRow(const char* table, const std::string& key, const R& row, bool create)
{
    cXlaWrite write(kRowSchema);
    if (write.db() == nullptr)
        return 2;
    const int there = rowThere(write.db(), table, key);
    if (there < 0)
        return write.finish(false) == 0 ? 2 : 2;
    if (create == (there == 1))
    {
        write.finish(false);
        return create ? 4 : 1;
    }
    return write.finish(rowWrite(write.db(), table, key, &row, sizeof row)) == 0 ? 0 : 2;
}

// A kept row changed in place: the stored image is read on the writing
// connection, handed to change, and written back. 0 written, 1 not there,
// 2 failure (or another size).
template <typename R, typename F>
int32_t changeRow(const char* table, const std::string& key, F change)
{
    cXlaWrite write(kRowSchema);
    if (write.db() == nullptr)
        return 2;
    DAL::cDalStmt st(write.db(), "SELECT image FROM xla_row WHERE tbl = ?1 AND key = ?2", DAL::cDalStmt::KEPT);
    if (!st.bind(table, key))
    {
        write.finish(false);
        return 2;
    }
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_DONE)
    {
        write.finish(false);
        return 1;
    }
    R row;
    if (rc != DAL::cDalStmt::STEP_ROW || sqlite3_column_bytes(st.get(), 0) != static_cast<int>(sizeof row))
    {
        write.finish(false);
        return 2;
    }
    std::memcpy(&row, sqlite3_column_blob(st.get(), 0), sizeof row);
    st.reset();
    change(row);
    return write.finish(rowWrite(write.db(), table, key, &row, sizeof row)) == 0 ? 0 : 2;
}

inline int32_t dropRow(const char* table, const std::string& key)
{
    cXlaWrite write(kRowSchema);
    if (write.db() == nullptr)
        return 2;
    const int there = rowThere(write.db(), table, key);
    if (there != 1)
    {
        write.finish(false);
        return there == 0 ? 1 : 2;
    }
    return write.finish(rowDelete(write.db(), table, key)) == 0 ? 0 : 2;
}

// A kept row read back: 0 read, 1 not there, 2 failure (or another size).
template <typename R>
int32_t getRow(const char* table, const std::string& key, R& row)
{
    sqlite3* db = routingConnection(false);
    if (db == nullptr)
        return 2;
    DAL::cDalStmt st(db, "SELECT image FROM xla_row WHERE tbl = ?1 AND key = ?2", DAL::cDalStmt::KEPT);
    if (!st.bind(table, key))
        return 2;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_DONE)
        return 1;
    if (rc != DAL::cDalStmt::STEP_ROW || sqlite3_column_bytes(st.get(), 0) != static_cast<int>(sizeof row))
        return 2;
    std::memcpy(&row, sqlite3_column_blob(st.get(), 0), sizeof row);
    return 0;
}

} // namespace rowstore
} // namespace XLA
