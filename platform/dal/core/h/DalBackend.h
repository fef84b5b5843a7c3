// The database engine under the data layer, behind one small contract: the
// embedded SQLite file of a single node, or a PostgreSQL server (DalDbTarget
// below says which a node uses). What a caller may count on with either:
//
//   - SQL text is constant text of the caller's own; values go in only as
//     positional binds, written ?1, ?2, ... (or ? for the next one). Each
//     engine reads them its own way; nothing the caller binds is ever pasted
//     into SQL. Write SQL both engines take: standard types (INTEGER,
//     BIGINT, TEXT; a schema's INTEGER is 64-bit on both), "INSERT ...
//     ON CONFLICT (...) DO UPDATE/NOTHING", no engine's own functions.
//   - A statement is prepared once and run many times: bind, step until
//     DONE, reset (the binds are cleared), bind again. A column's text is
//     good until the next step or reset.
//   - Integers are 64-bit both ways; a NULL column reads as 0 or empty text
//     (columnIsNull tells it apart). Bytes go in and out as blobs (a BLOB
//     column in the schema text: PostgreSQL's bytea).
//   - Every table made by applySchema has a rowid, as SQLite's tables have
//     (PostgreSQL's a column of that name, numbered as rows are inserted):
//     "ORDER BY rowid" is the order of insertion on both. A row replaced is
//     a new row (delete it, then insert it, as SQLite's INSERT OR REPLACE
//     does); "INSERT ... ON CONFLICT DO UPDATE" keeps the rowid on both.
//     Not for a table with an INTEGER PRIMARY KEY column (SQLite's rowid is
//     that column) nor one made WITHOUT ROWID.
//   - begin/commit/rollback frame a write transaction. A statement that fails
//     inside one leaves it good only for rollback (PostgreSQL refuses every
//     statement after a failure, and its commit then fails and rolls back;
//     SQLite would go on: do not count on it).
//   - The change watch: a connection that watches a table (watchTable)
//     learns of every committed write of it by any connection, its own
//     included (changedTables). Every process that writes a watched table
//     names it with watchTable too: SQLite tells the writes of the data
//     layer's processes that watch the table (their connections move the
//     table's counter, DalTableChange.h), PostgreSQL those of every client
//     (a trigger on the table notifies at commit, LISTEN hears it). A table
//     is never missed; SQLite may now and then tell one not written (two
//     tables sharing a counter, a rolled-back write).
//   - A connection belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace DAL
{
enum class eDalEngine
{
    SQLITE,
    POSTGRES,
};

// Outcome of one step of a statement.
enum class eDalRow
{
    ROW,     // a row to read
    DONE,    // no more rows (or the statement returns none and completed)
    FAILED,  // it failed: lastError of its connection says why
};

// A prepared statement of one connection.
class cDalStatement
{
public:
    virtual ~cDalStatement() = default;

    // Binds a value to the pos'th placeholder (from 1). False when pos is
    // out of range (SQLite tells at once; PostgreSQL at the step, which
    // then fails).
    virtual bool bindInt64(int pos, int64_t value) = 0;
    virtual bool bindText(int pos, std::string_view value) = 0;
    virtual bool bindNull(int pos) = 0;
    virtual bool bindBlob(int pos, const void* data, std::size_t size) = 0;

    // The next row; the first step runs the statement with its binds.
    virtual eDalRow step() = 0;
    // Ready to be bound and stepped anew; the binds are cleared.
    virtual void reset() = 0;

    // The placeholders of the statement (the highest number of one).
    virtual int parameterCount() const = 0;

    virtual int columnCount() const = 0;
    virtual bool columnIsNull(int col) const = 0;
    virtual int64_t columnInt64(int col) const = 0;
    virtual std::string_view columnText(int col) const = 0;
    // The bytes of a blob column (empty for NULL), good as columnText's.
    virtual std::string_view columnBlob(int col) const = 0;
    // Rows inserted, updated or deleted by the last run of this statement.
    virtual int64_t changes() const = 0;

    // Binds the values to ?1, ?2, ... in order (integers, texts, null
    // texts as NULL).
    template <typename... T>
    bool bindAll(const T&... values)
    {
        int pos = 0;
        return (bindValue(++pos, values) && ...);
    }
    // Steps a statement that returns no rows: true when it completed.
    bool run() { return step() == eDalRow::DONE; }

private:
    bool bindValue(int pos, int value) { return bindInt64(pos, value); }
    bool bindValue(int pos, int64_t value) { return bindInt64(pos, value); }
    bool bindValue(int pos, std::string_view value) { return bindText(pos, value); }
    bool bindValue(int pos, const std::string& value) { return bindText(pos, value); }
    bool bindValue(int pos, const char* value) { return value != nullptr ? bindText(pos, value) : bindNull(pos); }
};

// One connection to the node's database.
class cDalConnection
{
public:
    virtual ~cDalConnection() = default;

    virtual eDalEngine engine() const = 0;

    // A statement of the SQL text (one statement); null when it does not
    // prepare (lastError says why).
    virtual std::unique_ptr<cDalStatement> prepare(const char* sql) = 0;
    // Runs SQL without values: schema statements, one or more separated
    // by ';'. True when all of it ran.
    virtual bool execute(const char* sql) = 0;
    // The same for the statements that make a module's tables ("CREATE
    // TABLE IF NOT EXISTS ..."), which programs starting together run at
    // once: one connection at a time makes them (PostgreSQL would otherwise
    // refuse the second maker of a table; SQLite's writers wait their turn).
    // SQLite's "WITHOUT ROWID" after a table's columns is taken by both
    // (PostgreSQL's tables have no row ids).
    virtual bool applySchema(const char* sql) = 0;

    // A write transaction: begin takes the right to write at once (a
    // second writer waits for it here, not at its first write).
    virtual bool begin() = 0;
    virtual bool commit() = 0;
    virtual bool rollback() = 0;
    virtual bool inTransaction() const = 0;

    // The change watch (see above). watchTable takes the name of an existing
    // table (letters, digits, '_'; at most 63 characters); false for another
    // name or when the table cannot be watched. changedTables gives the
    // watched tables written since its last call (each once, in no order),
    // waiting up to waitMs for a first one when there is none yet; false
    // when the connection is lost.
    virtual bool watchTable(const char* table) = 0;
    virtual bool changedTables(std::vector<std::string>& tables, int waitMs) = 0;

    // False once the connection is known lost (a server restarted or gone:
    // learnt from a statement that failed for it); SQLite's never is.
    virtual bool connected() const = 0;

    // What the last failure said (no secret is in it).
    virtual const std::string& lastError() const = 0;
    // Whether the last statement that failed was refused for the data it
    // wrote (a constraint, or on SQLite a trigger's abort), not by a failing
    // or busy database.
    virtual bool lastFailureRefusedData() const = 0;
};

// Where a node's database is, from the node's settings (the environment of
// its programs):
//   DAL_DB_URL            a PostgreSQL connection string ("host=... port=...
//                         dbname=... user=..." or "postgresql://..."): the
//                         node uses that server; unset or empty: the SQLite
//                         file of dalDbPath (DalDb.h), as a single node does
//   DAL_DB_PASSWORD_FILE  a file whose first line is the server's password
//                         (also read: libpq's own PGPASSWORD and PGPASSFILE);
//                         the password belongs in no other setting.
// Neither the connection string nor the password is ever logged.
struct sDalDbTarget
{
    eDalEngine m_engine = eDalEngine::SQLITE;
    std::string m_file;          // SQLite: the database file
    std::string m_conninfo;      // PostgreSQL: the connection string
    std::string m_passwordFile;  // PostgreSQL: the password's file, if any
};
sDalDbTarget dalDbTarget();

// A new connection to the target; null with *error set when it cannot be
// made.
std::unique_ptr<cDalConnection> dalConnect(const sDalDbTarget& target, std::string* error);

// The SQLite engine over a connection the caller owns and keeps open
// (a thread connection of DalDb.h, for code moving onto the contract):
// the returned object never closes it. path is its file (for the change
// watch).
std::unique_ptr<cDalConnection> dalSqliteOver(sqlite3* db, const std::string& path);

// The PostgreSQL engine's text of a statement: ?N and ? placeholders outside
// quotes and comments become $N. False for text with an unterminated quote
// or comment, a placeholder number of 0 or above 32766, or a named
// placeholder (:name, @name, $name).
bool dalPgPlaceholders(const char* sql, std::string& out);

// The PostgreSQL engine's text of a schema (what applySchema runs), as
// SQLite reads it: an INTEGER column is a BIGINT (64 bits), a REAL one a
// DOUBLE PRECISION (8 bytes), a BLOB column bytea, an AUTOINCREMENT key an
// identity, a quoted name is written in lower case (the name an unquoted
// one in any case is on the server); each table made gets its rowid
// column (see above), a table made WITHOUT ROWID none and without the
// option. False for text with an unbalanced parenthesis or an unterminated
// quote.
bool dalPgSchema(const char* sql, std::string& out);
} // namespace DAL
