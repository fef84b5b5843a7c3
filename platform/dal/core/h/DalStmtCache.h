// Prepared statements of one connection kept by their SQL text, for
// statements whose text is built at run time (the kept statements of
// DalDb.h are known by the address of constant text).
//
// A statement is lent to one user at a time: lend gives the kept statement
// of a text (null when none is kept or it is lent already: the user then
// prepares one of its own and may keep it), giveBack resets it for the next
// user. The cache finalizes what it keeps.
//
// The cache holds at most `limit` statements: when a new one finds it full,
// every statement not lent is finalized and the cache starts anew, so texts
// made once (values pasted into SQL) cannot grow it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace DAL
{
class cDalStmtCache
{
public:
    explicit cDalStmtCache(std::size_t limit = 256) : m_limit(limit < 1 ? 1 : limit) {}
    ~cDalStmtCache() { clear(); }
    cDalStmtCache(const cDalStmtCache&) = delete;
    cDalStmtCache& operator=(const cDalStmtCache&) = delete;

    // The kept statement of the text, lent to the caller; null when none is
    // kept or it is lent.
    sqlite3_stmt* lend(std::string_view sql);
    // Keeps st (prepared from sql), lent to the caller: true when kept,
    // false when the caller keeps ownership (the text is kept already, or
    // the cache is full of lent statements).
    bool keepLent(std::string_view sql, sqlite3_stmt* st);
    // A lent statement back: reset, its bindings cleared. False when st is
    // not the cache's (the caller finalizes it).
    bool giveBack(sqlite3_stmt* st);
    // Finalizes every kept statement (none may be lent).
    void clear();
    std::size_t size() const { return m_byText.size(); }

private:
    struct sCachedStmt
    {
        std::string m_sql;
        bool m_lent = false;
    };
    // Texts are looked up without being copied.
    struct sHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::size_t m_limit;
    std::unordered_map<std::string, sqlite3_stmt*, sHash, std::equal_to<>> m_byText;
    std::unordered_map<sqlite3_stmt*, sCachedStmt> m_byStmt;
};

// Runs one statement without values (a transaction's BEGIN, COMMIT,
// SAVEPOINT, ...) through cache, or the calling thread's statements of db
// when cache is null; through sqlite3_exec when neither keeps statements.
// True when it completed.
bool dalRun(sqlite3* db, const char* sql, cDalStmtCache* cache = nullptr);
} // namespace DAL
