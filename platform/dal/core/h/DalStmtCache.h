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
//
// Most callers pass the same constant text every time (a transaction's
// BEGIN, SAVEPOINT, COMMIT): lend first looks for the statement last lent
// for a text at that address, taken only when the statement's own text is
// the same (a buffer used again for another text finds the map as before).
#pragma once

#include <cstddef>
#include <cstdint>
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
    // The same for a NUL-terminated text, first by its address.
    sqlite3_stmt* lend(const char* sql);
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
    // The statement last lent for a text at an address, by a slot of the
    // address; the slots are emptied whenever a statement is finalized.
    struct sByAddress
    {
        const char* m_text = nullptr;
        sqlite3_stmt* m_stmt = nullptr;
        sCachedStmt* m_entry = nullptr;  // its m_byStmt entry (stable: a node of the map)
    };
    static constexpr std::size_t kByAddress = 16;  // a power of two
    static std::size_t addressSlot(const char* text)
    {
        const auto a = reinterpret_cast<std::uintptr_t>(text);
        return static_cast<std::size_t>((a ^ (a >> 6)) & (kByAddress - 1));
    }
    void forgetAddresses();

    std::size_t m_limit;
    std::unordered_map<std::string, sqlite3_stmt*, sHash, std::equal_to<>> m_byText;
    std::unordered_map<sqlite3_stmt*, sCachedStmt> m_byStmt;
    sByAddress m_byAddress[kByAddress];
};

// Runs one statement without values (a transaction's BEGIN, COMMIT,
// SAVEPOINT, ...) through cache, or the calling thread's statements of db
// when cache is null; through sqlite3_exec when neither keeps statements.
// True when it completed.
bool dalRun(sqlite3* db, const char* sql, cDalStmtCache* cache = nullptr);
} // namespace DAL
