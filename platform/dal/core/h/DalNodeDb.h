// The calling thread's connection to the node database through the engine
// contract (DalBackend.h), on the engine the node's settings choose
// (dalDbTarget): what code written for either engine uses in place of the
// SQLite thread connection of DalDb.h.
//
// On SQLite it is the thread connection of DalDb.h itself (the same
// transaction, the same file, its change counters), so code on the contract
// and code still on that connection see each other's writes as before. On
// PostgreSQL it is a connection of the thread's own, made at first use and
// again when the settings name another server, in a forked child (which
// never uses its parent's) and after it was lost (the statement that learnt
// it failed; the next look-up connects anew).
#pragma once

#include "DalBackend.h"
#include "DalStmt.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace DAL
{
// The connection, with the schema SQL run on it once (constant text of the
// caller's own, known by its address; written for both engines, see
// DalBackend.h); null when it cannot be made or the schema does not run.
cDalConnection* dalNodeConnection(const char* schemaSql);
// The same with a schema text for each engine: sqliteSql on SQLite (which
// may hold what only SQLite takes, a trigger), serverSql on a server.
cDalConnection* dalNodeConnection(const char* sqliteSql, const char* serverSql);

// The generation under which a look-up on db (a connection of
// dalNodeConnection) may keep the rows it reads (DalKeptRows.h), taken
// before the query: on SQLite dalReadGeneration of the file (DalChangeWatch.h);
// on PostgreSQL 0, nothing kept (the server's writes are not followed yet).
uint64_t dalNodeReadGeneration(cDalConnection* db);

// The SQLite file of db (a connection of dalNodeConnection); empty on a
// server. Good while db is.
const std::string& dalNodeFile(cDalConnection* db);

// Whether the table exists on db: 1 yes, 0 no, -1 the question failed.
int dalNodeHasTable(cDalConnection* db, const char* table);

// Whether the node's settings name a server (DAL_DB_URL), as the calling
// thread's node connection reads them: a few comparisons, no look at the
// environment most of the time.
bool dalNodeOnServer();

// Waits until the calling thread can connect to the node database's
// server, for a program that cannot start without it and may be started
// before the server is up: tries at once, then again after 100 ms, the
// wait doubling up to 2 s, and says each try that failed ("waiting for the
// database ...") through say. True at once on SQLite and when a connection
// was made; false once limit has passed without one.
bool dalNodeWaitForServer(std::chrono::milliseconds limit, const std::function<void(const std::string&)>& say);

// How long a program of the node waits at its start for the node
// database's server: the node starts its programs together, and the server
// may come up after them (a machine booting, the server restarting).
constexpr std::chrono::milliseconds kDalNodeStartWait{60000};

// The start-up wait of a program of the node, before its first use of the
// node database: dalNodeWaitForServer for kDalNodeStartWait, each line
// written to standard output after "<prefix>: " (flushed at once) and
// handed to also when given. Nothing is said and nothing waited for on
// SQLite. The program registers with the node only after it: until then
// the node's stop reaches it as SIGTERM, which ends it while it waits.
bool dalNodeWaitAtStart(const char* prefix, const std::function<void(const std::string&)>& also = {});

// Ends the calling thread's connections to a server (its statements with
// them); the next look-up connects anew. SQLite's thread connection stays.
void dalNodeEndConnections();

// Runs write(), which returns whether its statements ran, in a write
// transaction of db: its own, committed when write() succeeds and rolled
// back when not, or the caller's when one is open (left to the caller).
// True when the writes ran (and were committed when the transaction is
// its own).
template <typename tWrite>
bool dalNodeWrite(cDalConnection* db, tWrite&& write)
{
    if (db == nullptr)
        return false;
    if (db->inTransaction())
        return write();
    if (!db->begin())
        return false;
    if (!write())
    {
        db->rollback();
        return false;
    }
    return db->commit();
}

// A statement of constant SQL text on a connection of dalNodeConnection.
// On SQLite it is the data layer's statement of DalStmt.h on the thread
// connection, in the form asked for (plain, kept, answered from memory:
// see there), with all it does (kept statements, the thread's read
// captures told). On PostgreSQL it is prepared at the first use of the text
// on the connection and kept by its text, lent to one user at a time (a second user of
// the same text meanwhile gets one of its own), given back reset; the
// answered form reads the server each time.
class cDalNodeStmt
{
public:
    enum eForm
    {
        PLAIN,
        KEPT,
        ANSWERED,
    };
    cDalNodeStmt(cDalConnection* db, const char* sql, eForm form = PLAIN);
    ~cDalNodeStmt();
    cDalNodeStmt(const cDalNodeStmt&) = delete;
    cDalNodeStmt& operator=(const cDalNodeStmt&) = delete;

    bool ok() const { return m_sqlite ? m_sqlite->ok() : m_stmt != nullptr; }
    // On a server, the statement itself, for a caller that binds by
    // position and reads what the steps above do not (null on SQLite and
    // when it did not prepare); good while this object is.
    cDalStatement* serverStatement() const { return m_sqlite ? nullptr : m_stmt; }

    // The steps a query of the data layer repeats (as DalStmt.h has them):
    // binds to ?1, ?2, ... in order (integers, texts), false when the
    // statement did not prepare; a step (FAILED then); a run of one that
    // returns no rows; the columns, a text copied into a field of size
    // bytes, cut to fit and NUL-terminated; a reset to bind and step anew.
    template <typename... T>
    bool bind(const T&... values)
    {
        if (m_sqlite)
            return m_sqlite->bind(values...);
        return m_stmt != nullptr && m_stmt->bindAll(values...);
    }
    // Binds bytes as a blob to the pos'th placeholder, after bind (the
    // plain and kept forms).
    bool bindBlob(int pos, const void* data, std::size_t size);
    eDalRow step();
    bool run() { return step() == eDalRow::DONE; }
    void reset();
    int columnInt(int col) const
    {
        return m_sqlite ? m_sqlite->columnInt(col) : static_cast<int>(m_stmt->columnInt64(col));
    }
    int64_t columnInt64(int col) const { return m_sqlite ? m_sqlite->columnInt64(col) : m_stmt->columnInt64(col); }
    // Whether a column of the row is NULL, and the bytes of its text (the
    // plain and kept forms).
    bool columnIsNull(int col) const;
    std::size_t columnBytes(int col) const;
    void columnText(int col, char* field, std::size_t size) const;
    // A column's whole text, and a blob column's bytes (the plain and kept
    // forms; good until the next step or reset).
    std::string columnString(int col) const;
    std::string_view columnBlob(int col) const;
    // Rows inserted, updated or deleted by the statement's last run.
    int64_t changes() const;
    template <std::size_t N>
    void columnText(int col, char (&field)[N]) const
    {
        columnText(col, field, N);
    }

private:
    std::optional<cDalStmt> m_sqlite;       // SQLite: the data layer's statement
    sqlite3* m_sqliteDb = nullptr;          // SQLite: its connection
    cDalStatement* m_stmt = nullptr;        // PostgreSQL: the statement used
    bool* m_lent = nullptr;                 // the kept statement's mark, when it is one
    std::unique_ptr<cDalStatement> m_own;  // one of its own, when the kept one was lent
};
} // namespace DAL
