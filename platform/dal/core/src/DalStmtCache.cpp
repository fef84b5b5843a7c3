// Prepared statements of one connection kept by their SQL text.
#include "DalStmtCache.h"

#include "DalDb.h"

#include <sqlite3.h>

namespace DAL
{
sqlite3_stmt* cDalStmtCache::lend(std::string_view sql)
{
    const auto it = m_byText.find(sql);
    if (it == m_byText.end())
        return nullptr;
    sCachedStmt& e = m_byStmt[it->second];
    if (e.m_lent)
        return nullptr;
    e.m_lent = true;
    return it->second;
}

// Finds a kept statement by the text's address first, then by the text itself. Null means either
// unknown or already lent, so the caller must be ready to prepare its own.
sqlite3_stmt* cDalStmtCache::lend(const char* sql)
{
    if (sql == nullptr)
        return nullptr;
    sByAddress& slot = m_byAddress[addressSlot(sql)];
    // The same address may hold other text by now, so the text is compared too before the slot is
    // used.
    if (slot.m_text == sql && slot.m_entry->m_sql == sql)
    {
        if (slot.m_entry->m_lent)
            return nullptr;
        slot.m_entry->m_lent = true;
        return slot.m_stmt;
    }
    const std::string_view text(sql);
    const auto it = m_byText.find(text);
    if (it == m_byText.end())
        return nullptr;
    const auto e = m_byStmt.find(it->second);
    if (e == m_byStmt.end() || e->second.m_lent)
        return nullptr;
    e->second.m_lent = true;
    // The slot points into m_byStmt, so it must be forgotten before it is used again once that
    // entry is erased.
    slot = sByAddress{sql, it->second, &e->second};
    return it->second;
}

void cDalStmtCache::forgetAddresses()
{
    for (sByAddress& slot : m_byAddress)
        slot = sByAddress{};
}

// On true the cache owns the statement, already marked lent; on false it stays the caller's to
// finalize. A second statement for a text whose first is still lent is refused here.
bool cDalStmtCache::keepLent(std::string_view sql, sqlite3_stmt* st)
{
    if (st == nullptr || m_byText.find(sql) != m_byText.end() || m_byStmt.count(st) != 0)
        return false;
    // With a limit of 3 and one statement lent, two are finalized and the new one makes two; with
    // all three lent, nothing is freed and the new one is refused.
    if (m_byText.size() >= m_limit)
    {
        // Start anew, keeping the statements that are lent (a caller still
        // steps them or reads their rows).
        for (auto it = m_byStmt.begin(); it != m_byStmt.end();)
        {
            if (it->second.m_lent)
            {
                ++it;
                continue;
            }
            // The text index goes first, since its key is looked up through the entry erased
            // below.
            m_byText.erase(m_byText.find(std::string_view(it->second.m_sql)));
            sqlite3_finalize(it->first);
            it = m_byStmt.erase(it);
        }
        forgetAddresses();
        if (m_byText.size() >= m_limit)
            return false;
    }
    m_byText.emplace(std::string(sql), st);
    m_byStmt.emplace(st, sCachedStmt{std::string(sql), true});
    return true;
}

bool cDalStmtCache::giveBack(sqlite3_stmt* st)
{
    const auto it = m_byStmt.find(st);
    if (it == m_byStmt.end())
        return false;
    sqlite3_reset(st);
    // A reset alone keeps the bound values, which the next borrower would inherit.
    sqlite3_clear_bindings(st);
    it->second.m_lent = false;
    return true;
}

// Lent statements are finalized as well, so no caller may still be using one.
void cDalStmtCache::clear()
{
    forgetAddresses();
    for (auto& [st, e] : m_byStmt)
        sqlite3_finalize(st);
    m_byStmt.clear();
    m_byText.clear();
}

bool dalRun(sqlite3* db, const char* sql, cDalStmtCache* cache)
{
    if (db == nullptr || sql == nullptr)
        return false;
    if (cache == nullptr)
        cache = dalThreadStatementCache(db);
    if (cache == nullptr)
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = cache->lend(sql);
    if (st == nullptr)
    {
        // Text holding only blanks or a comment prepares to null with SQLITE_OK, and counts as a
        // failure.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK || st == nullptr)
        {
            sqlite3_finalize(st);
            return false;
        }
        if (!cache->keepLent(sql, st))
        {
            const bool done = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_finalize(st);
            return done;
        }
    }
    int rc = sqlite3_step(st);
    while (rc == SQLITE_ROW)  // a PRAGMA answers with its value
        rc = sqlite3_step(st);
    // Given back whether the run succeeded or failed; rc already holds the outcome.
    cache->giveBack(st);
    return rc == SQLITE_DONE;
}
} // namespace DAL
