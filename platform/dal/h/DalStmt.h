// A prepared statement that finalizes itself.
#pragma once

#include <sqlite3.h>

namespace DAL
{
class cDalStmt
{
public:
    cDalStmt(sqlite3* db, const char* sql)
    {
        if (db != nullptr && sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    ~cDalStmt() { sqlite3_finalize(m_stmt); }
    cDalStmt(const cDalStmt&) = delete;
    cDalStmt& operator=(const cDalStmt&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};
} // namespace DAL
