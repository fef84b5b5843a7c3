// A prepared statement that gives itself back (or finalizes itself), with
// the binding, stepping and column-copy steps every query of the data layers
// repeats. The kept form
// borrows the thread's statement of the text (dalThreadStatement) and only
// resets it: for queries on a hot path. The answered form is a kept statement
// of a read-only query whose rows come from the thread's memory while the
// file stays unchanged (DalAnswered.h): warm look-ups do not touch the file.
#pragma once

#include "DalAnswered.h"
#include "DalDb.h"
#include "DalStmtCache.h"
#include "DalTableChangeStamp.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

    // On a thread connection (DalDb.h) the statement is lent from the
    // connection's statements kept by text (DalStmtCache.h) and given back
    // reset; on another connection it is prepared and finalized. Every form
    // tells the thread's open read captures (DalTableChangeStamp.h).
    cDalStmt(sqlite3* db, const char* sql)
    {
        if (db == nullptr || sql == nullptr)
            return;
        dalNoteStatementRead(db, sql);
        m_cache = dalThreadStatementCache(db);
        if (m_cache != nullptr && (m_stmt = m_cache->lend(sql)) != nullptr)
            return;
        const unsigned flags = m_cache != nullptr ? static_cast<unsigned>(SQLITE_PREPARE_PERSISTENT) : 0U;
        if (sqlite3_prepare_v3(db, sql, -1, flags, &m_stmt, nullptr) != SQLITE_OK)
        {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
        if (m_cache != nullptr && !m_cache->keepLent(sql, m_stmt))
            m_cache = nullptr;  // not kept: finalized at the end
    }
    enum eKept
    {
        KEPT
    };
    cDalStmt(sqlite3* db, const char* sql, eKept) : m_stmt(dalThreadStatement(db, sql)), m_kept(true) {}
    // A read-only query (SELECT) whose callers read its rows with the column
    // members below only (not through get()).
    enum eAnswered
    {
        ANSWERED
    };
    cDalStmt(sqlite3* db, const char* sql, eAnswered)
        : m_stmt(dalThreadStatement(db, sql)), m_kept(true), m_db(db), m_sql(sql), m_answered(true)
    {
    }
    ~cDalStmt()
    {
        if (m_cache != nullptr)
            m_cache->giveBack(m_stmt);
        else if (!m_kept)
            sqlite3_finalize(m_stmt);
        else if (m_stmt != nullptr && !m_answered)
        {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
        // An answered statement is bound and stepped only when its rows are
        // read from the file, and reset then (DalAnswered.h).
    }
    cDalStmt(const cDalStmt&) = delete;
    cDalStmt& operator=(const cDalStmt&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

    // Binds the values to ?1, ?2, ... in order (integers, texts; a text is
    // copied). False when the statement did not prepare or a bind failed.
    // The answered form only notes them: they are bound when the rows are
    // read from the file (a failed bind then fails the step).
    template <typename... T>
    bool bind(const T&... values)
    {
        if (m_stmt == nullptr)
            return false;
        int i = 0;
        return (bindOne(++i, values) && ...);
    }

    // Makes the statement ready to be bound and stepped anew.
    void reset()
    {
        if (m_stmt == nullptr)
            return;
        if (!m_answered)
        {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
        m_key.clear();
        m_rows.reset();
        m_next = 0;
        m_row = nullptr;
        m_stepped = false;
    }

    eStep step()
    {
        if (m_answered)
            return stepAnswered();
        const int rc = m_stmt != nullptr ? sqlite3_step(m_stmt) : SQLITE_MISUSE;
        return rc == SQLITE_ROW ? STEP_ROW : rc == SQLITE_DONE ? STEP_DONE : STEP_FAILED;
    }
    // Runs a statement that returns no rows: true when it completed.
    bool run() { return step() == STEP_DONE; }

    int columnInt(int col) const
    {
        return m_answered ? static_cast<int>(static_cast<uint64_t>(value(col).m_int)) : sqlite3_column_int(m_stmt, col);
    }
    int64_t columnInt64(int col) const { return m_answered ? value(col).m_int : sqlite3_column_int64(m_stmt, col); }
    // Copies a text column into a field of size bytes, cut to fit and
    // NUL-terminated.
    void columnText(int col, char* field, std::size_t size) const
    {
        if (size == 0)
            return;
        const unsigned char* text = nullptr;
        int len = 0;
        if (m_answered)
        {
            const std::string& t = value(col).m_text;
            text = reinterpret_cast<const unsigned char*>(t.data());
            len = static_cast<int>(t.size());
        }
        else
        {
            text = sqlite3_column_text(m_stmt, col);
            len = sqlite3_column_bytes(m_stmt, col);
        }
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
    // The bound values, in order, as the answered form's key: a tag, then
    // the value: 'i' a 32-bit integer, 'l' a 64-bit one, 'n' null, 't' a
    // text of up to 255 bytes after its length byte, 'T' a longer text
    // after its 64-bit length. Short enough for most keys to stay in the
    // string's own buffer. bindFromKey binds them back.
    void keyInt(int64_t v)
    {
        if (v >= INT32_MIN && v <= INT32_MAX)
        {
            const int32_t n = static_cast<int32_t>(v);
            m_key.push_back('i');
            m_key.append(reinterpret_cast<const char*>(&n), sizeof n);
        }
        else
        {
            m_key.push_back('l');
            m_key.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }
    void keyText(const char* v, std::size_t n)
    {
        if (n <= 255)
        {
            m_key.push_back('t');
            m_key.push_back(static_cast<char>(static_cast<unsigned char>(n)));
        }
        else
        {
            const uint64_t len = n;
            m_key.push_back('T');
            m_key.append(reinterpret_cast<const char*>(&len), sizeof len);
        }
        m_key.append(v, n);
    }
    static bool bindFromKey(sqlite3_stmt* stmt, const std::string& key)
    {
        std::size_t at = 0;
        int i = 0;
        const auto take = [&](void* to, std::size_t n) {
            if (key.size() - at < n)
                return false;
            std::memcpy(to, key.data() + at, n);
            at += n;
            return true;
        };
        while (at < key.size())
        {
            const char tag = key[at++];
            ++i;
            int rc = SQLITE_MISUSE;
            if (tag == 'i')
            {
                int32_t v = 0;
                if (!take(&v, sizeof v))
                    return false;
                rc = sqlite3_bind_int(stmt, i, v);
            }
            else if (tag == 'l')
            {
                int64_t v = 0;
                if (!take(&v, sizeof v))
                    return false;
                rc = sqlite3_bind_int64(stmt, i, v);
            }
            else if (tag == 'n')
                rc = sqlite3_bind_null(stmt, i);
            else if (tag == 't' || tag == 'T')
            {
                uint64_t n = 0;
                unsigned char shortLen = 0;
                if (tag == 't' ? !take(&shortLen, 1) : !take(&n, sizeof n))
                    return false;
                if (tag == 't')
                    n = shortLen;
                if (key.size() - at < n)
                    return false;
                rc = sqlite3_bind_text(stmt, i, key.data() + at, static_cast<int>(n), SQLITE_TRANSIENT);
                at += n;
            }
            if (rc != SQLITE_OK)
                return false;
        }
        return true;
    }
    bool bindOne(int i, int v)
    {
        if (!m_answered)
            return sqlite3_bind_int(m_stmt, i, v) == SQLITE_OK;
        keyInt(v);
        return true;
    }
    bool bindOne(int i, int64_t v)
    {
        if (!m_answered)
            return sqlite3_bind_int64(m_stmt, i, v) == SQLITE_OK;
        keyInt(v);
        return true;
    }
    bool bindOne(int i, const char* v)
    {
        if (m_answered)
        {
            if (v == nullptr)
                m_key.push_back('n');
            else
                keyText(v, std::strlen(v));
            return true;
        }
        return sqlite3_bind_text(m_stmt, i, v, -1, SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool bindOne(int i, const std::string& v)
    {
        if (!m_answered)
            return sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        keyText(v.data(), v.size());
        return true;
    }
    template <std::size_t N>
    bool bindOne(int i, const char (&v)[N])
    {
        return bindOne(i, static_cast<const char*>(v));
    }

    // The next row of the answered form, its rows taken at the first step.
    eStep stepAnswered()
    {
        if (m_stmt == nullptr)
            return STEP_FAILED;
        if (!m_stepped)
        {
            m_stepped = true;
            m_rows = dalAnsweredRows(m_db, m_stmt, m_sql, m_key, &cDalStmt::bindFromKey);
        }
        if (m_rows == nullptr)
            return STEP_FAILED;
        if (m_next >= m_rows->rows())
        {
            m_row = nullptr;
            return STEP_DONE;
        }
        m_row = &m_rows->m_values[m_next * static_cast<std::size_t>(m_rows->m_columns)];
        ++m_next;
        return STEP_ROW;
    }
    // A column of the current row; an empty value past the columns or
    // without a row (as SQLite gives NULL then).
    const sDalValue& value(int col) const
    {
        static const sDalValue kNone;
        if (m_row == nullptr || m_rows == nullptr || col < 0 || col >= m_rows->m_columns)
            return kNone;
        return m_row[col];
    }

    sqlite3_stmt* m_stmt = nullptr;
    cDalStmtCache* m_cache = nullptr;  // the lender of m_stmt, if any
    bool m_kept = false;
    sqlite3* m_db = nullptr;
    const char* m_sql = nullptr;
    bool m_answered = false;
    bool m_stepped = false;
    std::string m_key;
    std::shared_ptr<const sDalRows> m_rows;
    std::size_t m_next = 0;
    const sDalValue* m_row = nullptr;
};
} // namespace DAL
