// A prepared statement that finalizes itself, with the binding, stepping and
// column-copy steps every query of the data layers repeats. The kept form
// borrows the thread's statement of the text (dalThreadStatement) and only
// resets it: for queries on a hot path.
#pragma once

#include "DalDb.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace DAL
{
class cDalStmt
{
public:
    // Outcome of one step.
    enum eStep
    {
        STEP_ROW,
        STEP_DONE,
        STEP_FAILED,
    };

    cDalStmt(sqlite3* db, const char* sql)
    {
        if (db != nullptr && sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    enum eKept
    {
        KEPT
    };
    cDalStmt(sqlite3* db, const char* sql, eKept) : m_stmt(dalThreadStatement(db, sql)), m_kept(true) {}
    ~cDalStmt()
    {
        if (!m_kept)
            sqlite3_finalize(m_stmt);
        else if (m_stmt != nullptr)
        {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    cDalStmt(const cDalStmt&) = delete;
    cDalStmt& operator=(const cDalStmt&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

    // Binds the values to ?1, ?2, ... in order (integers, texts; a text is
    // copied). False when the statement did not prepare or a bind failed.
    template <typename... T>
    bool bind(const T&... values)
    {
        if (m_stmt == nullptr)
            return false;
        int i = 0;
        return (bindOne(++i, values) && ...);
    }

    eStep step()
    {
        const int rc = m_stmt != nullptr ? sqlite3_step(m_stmt) : SQLITE_MISUSE;
        return rc == SQLITE_ROW ? STEP_ROW : rc == SQLITE_DONE ? STEP_DONE : STEP_FAILED;
    }
    // Runs a statement that returns no rows: true when it completed.
    bool run() { return step() == STEP_DONE; }

    int columnInt(int col) const { return sqlite3_column_int(m_stmt, col); }
    int64_t columnInt64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    // Copies a text column into a field of size bytes, cut to fit and
    // NUL-terminated.
    void columnText(int col, char* field, std::size_t size) const
    {
        if (size == 0)
            return;
        const unsigned char* text = sqlite3_column_text(m_stmt, col);
        const int len = sqlite3_column_bytes(m_stmt, col);
        std::size_t n = (text == nullptr || len < 0) ? 0 : static_cast<std::size_t>(len);
        if (n > size - 1)
            n = size - 1;
        if (n != 0)
            std::memcpy(field, text, n);
        field[n] = '\0';
    }
    template <std::size_t N>
    void columnText(int col, char (&field)[N]) const
    {
        columnText(col, field, N);
    }

private:
    bool bindOne(int i, int v) { return sqlite3_bind_int(m_stmt, i, v) == SQLITE_OK; }
    bool bindOne(int i, int64_t v) { return sqlite3_bind_int64(m_stmt, i, v) == SQLITE_OK; }
    bool bindOne(int i, const char* v) { return sqlite3_bind_text(m_stmt, i, v, -1, SQLITE_TRANSIENT) == SQLITE_OK; }
    bool bindOne(int i, const std::string& v)
    {
        return sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    template <std::size_t N>
    bool bindOne(int i, const char (&v)[N])
    {
        return bindOne(i, static_cast<const char*>(v));
    }

    sqlite3_stmt* m_stmt = nullptr;
    bool m_kept = false;
};
} // namespace DAL
