// The database access layer: the process's database object over the node
// database (the SQLite file of the data-access layer, see DalDb.h, or the
// server the node's settings name, DalBackend.h), row reads
// into caller buffers described by an entry format, statement execution,
// transactions and time-outs. Failures of the SQL layer are thrown as
// SoftwareException; statement execution answers false when the database
// refused the statement.
//
// Values are never pasted into SQL text: a statement's "?" placeholders take
// the values of a DBBindList, in order.
//
// Row buffers (packed rows): each row is the columns of the entry format one
// after the other, each `width` bytes: DB_COL_INT32 and DB_COL_NUMBER a host
// int32 in the first 4 bytes of a field of at least 4 (the rest zero: the
// provisioning tables declare some integer columns wider), DB_COL_INT64 a
// host int64 (width 8), DB_COL_FLOAT a host float (width 4), DB_COL_TEXT a
// text cut to width - 1 characters and NUL-terminated, DB_COL_RAW raw bytes
// zero-filled.
//
// Statements pass through the dialect rewrite of DbSqlDialect.h (hints,
// rownum, SEQ.NEXTVAL) before they are prepared. Prepared statements are
// kept per connection by their text (DalStmtCache.h) and reset after use,
// so a statement run again is neither rewritten nor parsed again; one that
// takes a sequence value is prepared anew each time (the value is part of
// its text).
// On an object's own connection, the statements of texts made once
// (executeKeptWithBindLocal) are kept by the text's address instead, the
// text compared on each hit.
//
// Connections: by default the calling thread's shared connection to the node
// database (DAL::dalThreadConnection on SQLite, DAL::dalNodeConnection on a
// server); openOwnConnection gives one object a connection of its own, so
// that its transaction commits where it opened and the thread's other
// readers never run inside it. One database per node: there is no primary
// and secondary database to choose between (a server's standby is the
// server's own business).
//
// On a server the statements are the same text (the dialect rewrite and
// the "?" placeholders are taken by both engines); what differs is the
// engines' own (DalBackend.h): a statement that fails inside a transaction
// leaves it good only for rollback (its commit fails and rolls back), and
// the texts made once are kept by their text, not their address.
//
// The tables of the call engine are created when missing:
//   UCE_CALLP_TIMEOUT(TIMERNAME TEXT PRIMARY KEY, TIMERVALUE INTEGER)
//   E164_IP_DEST_T(DEST_NAME TEXT, DEST_ID INTEGER, DEST_TYPE INTEGER,
//                  DEST_SERVICE INTEGER), the provisioning table's shape
#pragma once

#include "DalBackend.h"
#include "DalNodeDb.h"
#include "DalStmtCache.h"
#include "DalTableChange.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Error numbers of the SQL layer.
enum eDBErrorNumber : int
{
    DBSQLLAYER_OK = 0,
    DBSQLLAYER_GENERAL = 1,
    DBSQLLAYER_BAD_STATEMENT = 2,
    DBSQLLAYER_BAD_DESCRIPTOR = 3,
    DBSQLLAYER_CONNECTION_DOWN = 4,
    DBSQLLAYER_CONNECTION_LOST = 5,
    DBSQLLAYER_NO_CURSOR = 6,
    DBSQLLAYER_EXECUTION = 7,
};

class SoftwareException
{
public:
    SoftwareException(int errorNumber, std::string text) : m_errorNumber(errorNumber), m_text(std::move(text)) {}
    int getErrorNumber() const { return m_errorNumber; }
    const char* getErrorText() const { return m_text.c_str(); }

private:
    int m_errorNumber;
    std::string m_text;
};

enum eDBColumnType : int32_t
{
    DB_COL_INT32 = 1,
    DB_COL_NUMBER = 2,
    DB_COL_TEXT = 3,
    DB_COL_INT64 = 4,
    DB_COL_RAW = 5,
    DB_COL_FLOAT = 6,
};

// The database layer's bind marker and the column name of a generic count.
#define SQL_BIND_SYMBOL_RULE "?"
#define SQL_GENERIC_COUNT "SQL_GENERIC_COUNT"

// One column of a row buffer.
struct cDBEntryFormat
{
    int32_t m_columnType = DB_COL_INT32;
    int32_t m_width = 4;
};

// A bound value.
struct DBBindValue
{
    enum eKind
    {
        KIND_NULL,
        KIND_INT,
        KIND_TEXT,
        KIND_REAL,
    };
    DBBindValue() = default;
    DBBindValue(int64_t v) : m_kind(KIND_INT), m_int(v) {}
    DBBindValue(int v) : m_kind(KIND_INT), m_int(v) {}
    DBBindValue(const char* t) : m_kind(t != nullptr ? KIND_TEXT : KIND_NULL), m_text(t != nullptr ? t : "") {}
    DBBindValue(std::string t) : m_kind(KIND_TEXT), m_text(std::move(t)) {}
    // A double-precision value (the bind format's "%g").
    static DBBindValue number(double v)
    {
        DBBindValue b;
        b.m_kind = KIND_REAL;
        b.m_real = v;
        return b;
    }

    eKind m_kind = KIND_NULL;
    int64_t m_int = 0;
    double m_real = 0;
    std::string m_text;
};
using DBBindList = std::vector<DBBindValue>;

// The columns of a query's rows, checked once.
class DBQueryDescriptor
{
public:
    // Throws SoftwareException (DBSQLLAYER_BAD_DESCRIPTOR) for a null format,
    // a column count below 1 or above 64, an unknown type or a bad width.
    void initialize(const cDBEntryFormat* format, int columns);
    int columns() const { return static_cast<int>(m_format.size()); }
    const cDBEntryFormat& column(int i) const { return m_format[static_cast<std::size_t>(i)]; }
    int rowWidth() const { return m_rowWidth; }
    // Column names, numbered from 1 (optional; "" for a column without one
    // or outside 1..numberOfColumns). initialize clears them.
    int numberOfColumns() const { return columns(); }
    void setDBColumnName(int column, const std::string& name);
    const char* getDBColumnName(int column) const;

private:
    std::vector<cDBEntryFormat> m_format;
    std::vector<std::string> m_names;
    int m_rowWidth = 0;
};

// The rows of a bulk statement: one bind list per row.
class DBBulkDataDescriptor
{
public:
    void addRow(DBBindList row) { m_rows.push_back(std::move(row)); }
    int rows() const { return static_cast<int>(m_rows.size()); }
    const DBBindList& row(int i) const { return m_rows[static_cast<std::size_t>(i)]; }

private:
    std::vector<DBBindList> m_rows;
};

class SolidODBCDatabase
{
public:
    SolidODBCDatabase() = default;
    ~SolidODBCDatabase();

    // A connection of this object's own to the database file at path (WAL,
    // a busy time-out, the engine tables and the sequence table created);
    // false when the file cannot be opened. A second call reopens. On a node
    // whose settings name a server, a connection of its own to that server
    // (path is not used); false when it cannot be made.
    bool openOwnConnection(const std::string& path);
    bool hasOwnConnection() const { return m_own != nullptr || m_ownServer != nullptr; }
    SolidODBCDatabase(const SolidODBCDatabase&) = delete;
    SolidODBCDatabase& operator=(const SolidODBCDatabase&) = delete;

    // The engine this object's statements go to.
    DAL::eDalEngine engine() const { return onServer() ? DAL::eDalEngine::POSTGRES : DAL::eDalEngine::SQLITE; }
    // Whether the table, or the index, of that name exists, the name
    // compared as the engine keeps it (a server keeps unquoted names in
    // lower case). Throws SoftwareException when the question fails.
    bool hasTable(int module, const char* table);
    bool hasIndex(int module, const char* index);
    // The names of every table, in lower case: one question for a caller
    // that checks many (on SQLite, where names are compared without regard
    // to case, and on a server, which keeps unquoted names in lower case).
    // Throws SoftwareException when the question fails.
    std::set<std::string> tableNames(int module);
    // Runs one statement that makes a table or an index ("CREATE TABLE IF
    // NOT EXISTS ...", "CREATE INDEX ..."), written as SQLite reads it: on a
    // server as the data layer makes a module's tables (DalBackend.h,
    // applySchema: 64-bit integers, a rowid, quoted names in lower case),
    // inside the open transaction when there is one. False when refused.
    bool makeSchema(int module, const char* sql);

    // Rows per fetch of the following reads (at least 1).
    void setFetchSize(int rows) { m_fetch = rows < 1 ? 1 : rows; }
    int fetchSize() const { return m_fetch; }

    // Reads at most fetchSize rows into buffer (room for that many rows of the
    // descriptor); rowCount: rows read. Throws SoftwareException.
    void get(int module, const char* sql, const DBQueryDescriptor& desc, void* buffer, int& rowCount,
             const DBBindList& binds = {});
    // The same on the node-local data.
    void getLocal(int module, const char* sql, const DBQueryDescriptor& desc, void* buffer, int& rowCount,
                  const DBBindList& binds = {})
    {
        get(module, sql, desc, buffer, rowCount, binds);
    }
    // A cursor: the first rows of the query, then the next rows of it.
    void getFirst(int module, const char* sql, const DBQueryDescriptor& desc, void* buffer, int& rowCount,
                  const DBBindList& binds = {});
    void getNext(int module, const DBQueryDescriptor& desc, void* buffer, int& rowCount);
    // The first column of the first row as raw bytes (at most size); false
    // when there is no row. length: the bytes copied.
    bool getLongRawDataLocal(int module, const char* sql, void* buffer, int size, int& length,
                             const DBBindList& binds = {});

    // Statement execution inside the current transaction (opened by the first
    // statement): false when the database refused the statement.
    bool executeNonQuery(int module, const char* sql, const DBBindList& binds = {});
    // data is bound after binds, as a blob.
    bool executeNonQueryLongRaw(int module, const char* sql, const void* data, int length,
                                const DBBindList& binds = {});
    bool executeBulkNonQuery(int module, const char* sql, const DBBulkDataDescriptor& rows, int rowCount);

    // Bound reads and writes: bindFormat names each value's kind in order,
    // "%g" a number (bound as a double), "%d" an integer, "%s" a text; a
    // format that does not match the values throws DBSQLLAYER_BAD_STATEMENT.
    // The read returns the rows read (at most fetchSize, the row limit), the
    // write the rows it inserted, changed or deleted.
    int getWithBindLocal(int module, const char* sql, const DBQueryDescriptor& desc, void* buffer,
                         const char* bindFormat, const DBBindList& values);
    int executeWithBindLocal(int module, const char* sql, const char* bindFormat, const DBBindList& values);
    // The same for a statement text made once and kept unchanged while the
    // process runs (at the same address): its prepared statement is found
    // by the text's address, the text compared on a hit, instead of by
    // hashing the whole text. A text that changed at that address is
    // prepared anew.
    int executeKeptWithBindLocal(int module, const char* sql, const char* bindFormat, const DBBindList& values);

    void commit(int module);
    void commitLocal(int module) { commit(module); }
    void rollback(int module);
    void rollbackLocal(int module) { rollback(module); }

    // Commits of this connection at SQLite's synchronous level NORMAL (WAL
    // keeps the file consistent; a power cut may lose the last commits), on
    // a server without waiting for the commit to reach its disk
    // (synchronous_commit off: a crash of the server may lose the last
    // commits, never its consistency): false inside an open transaction or
    // when the database refused.
    bool setSynchronousNormal();
    // How long a write waits for another connection's write lock (SQLite's
    // busy time-out, a server's lock_timeout) before it fails.
    void setReadWriteTimeout(int module, int seconds);
    void setQueryTimeout(int module, int seconds);
    int readWriteTimeout() const { return m_rwTimeout; }
    int queryTimeout() const { return m_queryTimeout; }

    // Whether the last statement that failed on this connection was refused
    // for the data it wrote (a constraint or a trigger's abort), not by a
    // failing or busy database.
    bool lastFailureRefusedTheData();

    // Fault injection for tests: the next `count` calls that reach the SQL
    // layer throw SoftwareException(errorNumber).
    void injectFailures(int errorNumber, int count)
    {
        m_faultErrno = errorNumber;
        m_faultCount = count;
    }
    // The next `count` statements whose text holds `fragment` throw
    // SoftwareException(errorNumber) when they are prepared; other
    // statements run (one step of a command fails, the steps around it not).
    void injectFailuresOn(int errorNumber, const std::string& fragment, int count)
    {
        m_textFaultErrno = errorNumber;
        m_textFault = fragment;
        m_textFaultCount = count;
    }
    // The next `count` commits throw SoftwareException(errorNumber) instead
    // of committing (the caller rolls the transaction back), as a commit
    // refused by a full disk would.
    void injectCommitFailures(int errorNumber, int count)
    {
        m_commitFaultErrno = errorNumber;
        m_commitFaultCount = count;
    }

private:
    // A statement on a server, lent for one run.
    struct sServerStmt
    {
        std::unique_ptr<DAL::cDalNodeStmt> m_node;   // kept by its text on the thread's node connection
        std::unique_ptr<DAL::cDalStatement> m_once;  // made for this run
        DAL::cDalStatement* m_stmt = nullptr;        // the statement run
        bool* m_lent = nullptr;                      // the mark of the own connection's kept statement
        DAL::cDalConnection* m_db = nullptr;         // its connection
    };
    // A statement of the own server connection, kept by its text.
    struct sServerKept
    {
        std::unique_ptr<DAL::cDalStatement> m_stmt;
        bool m_lent = false;
    };

    // Whether this object's statements go to a server: its own connection
    // is one, or it has none and the node's settings name one.
    bool onServer() const { return m_ownServer != nullptr || (m_own == nullptr && DAL::dalNodeOnServer()); }
    // The server connection: the own one, or the thread's node connection
    // (the tables made); null when it cannot be made.
    DAL::cDalConnection* serverHandle();
    // Throws what failed on db (null: it cannot be reached), as lost when
    // the server's connection is.
    [[noreturn]] static void failOnServer(DAL::cDalConnection* db, int errorNumber, const char* what);
    std::unique_ptr<sServerStmt> prepareOnServer(const char* sql, const DBBindList& binds, int extra);
    void releaseOnServer(std::unique_ptr<sServerStmt>& st);
    void beginOnServer(DAL::cDalConnection* db);
    void readRowsOnServer(const DBQueryDescriptor& desc, void* buffer, int& rowCount);
    // The statement's run with its binds; releases it, throwing as execute
    // does when it failed. changes: the rows it wrote.
    bool runOnServer(std::unique_ptr<sServerStmt> st, int64_t* changes = nullptr);
    bool getLongRawOnServer(const char* sql, void* buffer, int size, int& length, const DBBindList& binds);
    bool bulkOnServer(const char* sql, const DBBulkDataDescriptor& rows, int rowCount);
    // Whether the catalogue query sql (one "?", the name) counts the name.
    bool hasCatalogueEntry(int module, const char* name, const char* sql);
    bool openOwnServer();
    void closeOwnServer();
    void endOnServer(bool commit);

    sqlite3* handle();
    [[noreturn]] void fail(int errorNumber, const char* what);
    // A statement of the text with the values bound, kept or prepared; its
    // user hands it back with release. keptText: sql is a text made once
    // (executeKeptWithBindLocal), looked up by its address first.
    sqlite3_stmt* prepare(const char* sql, const DBBindList& binds, int extra, bool keptText = false);
    // The statement kept for the text at sql's address on db, lent to the
    // caller; null when none is kept, it is lent, or the text changed.
    sqlite3_stmt* lendByAddress(sqlite3* db, const char* sql);
    // Keeps st (prepared from sql on db, lent to the caller) by sql's
    // address; false when there is no room (the caller keeps it).
    bool keepByAddress(sqlite3* db, const char* sql, sqlite3_stmt* st);
    // A statement kept by address back: reset, its bindings cleared. False
    // when st is not one of them.
    bool giveBackByAddress(sqlite3_stmt* st);
    // Finalizes the statements kept by address (none may be lent).
    void clearByAddress();
    int executeBound(int module, const char* sql, const char* bindFormat, const DBBindList& values, bool keptText);
    void release(sqlite3_stmt* st);
    // Opens the transaction for a prepared statement; on failure the
    // statement is released before the exception goes on.
    void beginFor(sqlite3_stmt* st);
    DAL::cDalStmtCache* statementCache(sqlite3* db);
    void checkFault();
    // checkFault, then the fault of a statement by its text.
    void checkFault(const char* sql);
    void beginIfNeeded();
    void readRows(const DBQueryDescriptor& desc, void* buffer, int& rowCount);
    void closeCursor();

    int m_fetch = 1;
    int m_rwTimeout = 0;
    int m_queryTimeout = 0;
    int m_faultErrno = 0;
    int m_faultCount = 0;
    int m_textFaultErrno = 0;
    int m_textFaultCount = 0;
    std::string m_textFault;
    int m_commitFaultErrno = 0;
    int m_commitFaultCount = 0;
    sqlite3_stmt* m_cursor = nullptr;
    sqlite3* m_own = nullptr;
    std::unique_ptr<DAL::cDalStmtCache> m_ownStmts;  // kept statements of the own connection
    DAL::sDalTableNotes* m_ownNotes = nullptr;       // the watched tables its transactions change

    // A statement kept by the address of its text made once; m_text is
    // the text it was prepared from, compared on each hit.
    struct sKeptByAddress
    {
        const char* m_sql = nullptr;
        std::string m_text;
        sqlite3* m_db = nullptr;
        sqlite3_stmt* m_st = nullptr;
        bool m_lent = false;
    };
    // Few texts are made once (the registration writes): a short list,
    // searched in order.
    static constexpr std::size_t kKeptByAddressLimit = 8;
    std::vector<sKeptByAddress> m_byAddress;

    // On a server: the own connection, its kept statements, the open cursor.
    std::unique_ptr<DAL::cDalConnection> m_ownServer;
    int m_ownServerPid = 0;  // the process that made it (a forked child makes its own)
    std::map<std::string, sServerKept, std::less<>> m_ownServerStmts;
    std::unique_ptr<sServerStmt> m_serverCursor;
};

class WIBDatabaseManager
{
public:
    // The process's database object (created on first use); null when the
    // node database cannot be opened. Throws nothing.
    static SolidODBCDatabase* getDatabase();
    // Frees the database object.
    static void freeMemory();
};
