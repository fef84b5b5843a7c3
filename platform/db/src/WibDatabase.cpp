// The database access layer over the node database.
#include "WibDatabase.h"

#include "DalBusyWait.h"
#include "DalDb.h"
#include "DalStmtCache.h"
#include "DbColumns.h"
#include "DbServer.h"
#include "DbSqlDialect.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

// Runs SQL text with bound values against the node's SQLite file or a database server, and copies
// result rows into packed caller buffers laid out by a descriptor. On the SQLite path prepare()
// rewrites the text, lends or makes a statement and binds it; the caller steps it and hands it
// back through release(). Data changes open a transaction when none is open, and it stays open
// until commit() or rollback(). getFirst() leaves a cursor that getNext() continues. Connections,
// statement caches and transactions belong to the object after openOwnConnection(), otherwise to
// the calling thread.
const char* const gDbEngineSchema =
    "CREATE TABLE IF NOT EXISTS UCE_CALLP_TIMEOUT(TIMERNAME TEXT PRIMARY KEY, TIMERVALUE INTEGER);"
    "CREATE TABLE IF NOT EXISTS E164_IP_DEST_T(DEST_NAME TEXT NOT NULL, DEST_ID INTEGER NOT NULL,"
    " DEST_TYPE INTEGER, DEST_SERVICE INTEGER)";

namespace
{

// With the width limit below, a row takes at most 64 * 1,048,576 = 67,108,864 bytes, well inside
// an int.
constexpr int kMaxColumns = 64;
constexpr int kMaxWidth = 1 << 20;

sqlite3* connection() { return DAL::dalThreadConnection(DAL::dalDbPath(), gDbEngineSchema); }

// Binds the values in list order to parameters 1, 2, 3 and so on, stopping at the first refusal. A
// kind other than integer, real or text becomes NULL. The number of values is not compared with
// the statement here; prepare() and the bulk loop do that.
bool bindAll(sqlite3_stmt* st, const DBBindList& binds)
{
    int i = 0;
    for (const DBBindValue& v : binds)
    {
        ++i;
        int rc = SQLITE_OK;
        switch (v.m_kind)
        {
        case DBBindValue::KIND_INT: rc = sqlite3_bind_int64(st, i, v.m_int); break;
        case DBBindValue::KIND_REAL: rc = sqlite3_bind_double(st, i, v.m_real); break;
        case DBBindValue::KIND_TEXT:
            // SQLITE_TRANSIENT makes SQLite copy the text: a cursor from getFirst() is still
            // stepped by getNext() after the caller's bind list may be gone.
            rc = sqlite3_bind_text(st, i, v.m_text.data(), static_cast<int>(v.m_text.size()), SQLITE_TRANSIENT);
            break;
        default: rc = sqlite3_bind_null(st, i); break;
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// Column c of a statement's current row, as dbPutField reads it.
struct sSqliteColumn
{
    sqlite3_stmt* m_st;
    int m_c;
    int64_t int64() const { return sqlite3_column_int64(m_st, m_c); }
    double real() const { return sqlite3_column_double(m_st, m_c); }
    std::string_view text() const
    {
        // The text is fetched before its length, because fetching may convert the value and the
        // byte count must be that of the converted form. The view holds only until the statement
        // is stepped or reset. NULL gives an empty view.
        const unsigned char* t = sqlite3_column_text(m_st, m_c);
        return t != nullptr ? std::string_view(reinterpret_cast<const char*>(t),
                                               static_cast<std::size_t>(sqlite3_column_bytes(m_st, m_c)))
                            : std::string_view();
    }
    std::string_view blob() const
    {
        // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come
        // out as an empty view.
        const void* b = sqlite3_column_blob(m_st, m_c);
        return b != nullptr ? std::string_view(static_cast<const char*>(b),
                                               static_cast<std::size_t>(sqlite3_column_bytes(m_st, m_c)))
                            : std::string_view();
    }
};

// Guards the creation and deletion of gDatabase, not the calls made on the object afterwards.
std::mutex gManagerMutex;
std::unique_ptr<SolidODBCDatabase> gDatabase;
} // namespace

// Checks and copies the entry format and adds up the row width. Fields lie back to back without
// padding: an INT32 of width 4, a TEXT of 20 and an INT64 of 8 make a row of 32 bytes.
void DBQueryDescriptor::initialize(const cDBEntryFormat* format, int columns)
{
    m_format.clear();
    m_names.clear();
    m_rowWidth = 0;
    if (format == nullptr || columns < 1 || columns > kMaxColumns)
        throw SoftwareException(DBSQLLAYER_BAD_DESCRIPTOR, "bad entry format");
    for (int i = 0; i < columns; ++i)
    {
        const cDBEntryFormat& f = format[i];
        bool ok = false;
        switch (f.m_columnType)
        {
        case DB_COL_INT32:
        case DB_COL_NUMBER: ok = f.m_width >= 4 && f.m_width <= 64; break;
        case DB_COL_INT64: ok = f.m_width == 8; break;
        case DB_COL_FLOAT: ok = f.m_width == 4; break;
        case DB_COL_TEXT:
        case DB_COL_RAW: ok = f.m_width >= 1 && f.m_width <= kMaxWidth; break;
        default: break;
        }
        if (!ok)
        {
            // Columns accepted before the bad one are dropped, so a caller that catches the error
            // does not keep half a format.
            m_format.clear();
            throw SoftwareException(DBSQLLAYER_BAD_DESCRIPTOR, "bad column in entry format");
        }
        m_format.push_back(f);
        m_rowWidth += f.m_width;
    }
    // Gives each column an empty name, so that setting a name later only needs a range check.
    m_names.assign(m_format.size(), std::string());
}

// Columns count from 1 here, while the list counts from 0; a number out of range is ignored.
void DBQueryDescriptor::setDBColumnName(int column, const std::string& name)
{
    if (column >= 1 && column <= columns())
        m_names[static_cast<std::size_t>(column - 1)] = name;
}

// The pointer refers to the stored string, so it holds only until that name is set again or the
// descriptor is initialized anew or destroyed.
const char* DBQueryDescriptor::getDBColumnName(int column) const
{
    if (column < 1 || column > columns())
        return "";
    return m_names[static_cast<std::size_t>(column - 1)].c_str();
}

// Each check uses up one pending fault before it throws: with a count of 2 the next two checks
// throw and the third passes.
void SolidODBCDatabase::checkFault()
{
    if (m_faultCount > 0)
    {
        --m_faultCount;
        throw SoftwareException(m_faultErrno, "injected failure");
    }
}

// A general fault goes first. The text fault's count drops only when the statement contains the
// given text, compared case-sensitively and before any rewriting.
void SolidODBCDatabase::checkFault(const char* sql)
{
    checkFault();
    if (m_textFaultCount > 0 && sql != nullptr && std::strstr(sql, m_textFault.c_str()) != nullptr)
    {
        --m_textFaultCount;
        throw SoftwareException(m_textFaultErrno, "injected statement failure");
    }
}

sqlite3* SolidODBCDatabase::handle() { return m_own != nullptr ? m_own : connection(); }

// Looks at the connection's latest result, so it has to be asked before another call is made on
// that connection. The mask cuts an extended code to its primary one: a unique violation, 2067
// (0x813), becomes 0x13 = 19, SQLITE_CONSTRAINT.
bool SolidODBCDatabase::lastFailureRefusedTheData()
{
    if (onServer())
    {
        DAL::cDalConnection* db = serverHandle();
        return db != nullptr && db->lastFailureRefusedData();
    }
    sqlite3* db = handle();
    return db != nullptr && (sqlite3_errcode(db) & 0xff) == SQLITE_CONSTRAINT;
}

// Always leaves by throwing, so code after a call to it is not reached. SQLite's message is added
// when there is a connection.
void SolidODBCDatabase::fail(int errorNumber, const char* what)
{
    sqlite3* db = handle();
    std::string text = what;
    if (db != nullptr)
    {
        text += ": ";
        text += sqlite3_errmsg(db);
    }
    throw SoftwareException(errorNumber, text);
}

// Drops whatever the object held before, then opens the server or the file at path. After a failed
// file open m_own stays null, and handle() gives the thread's connection again.
bool SolidODBCDatabase::openOwnConnection(const std::string& path)
{
    // The order matters: the cursor goes back to the list or cache that keeps it, those finalize
    // their statements, and only then is the connection closed and its notes freed.
    closeCursor();
    closeOwnServer();
    clearByAddress();
    m_ownStmts.reset();
    sqlite3_close_v2(m_own);
    m_own = nullptr;
    DAL::dalTableNotesFree(m_ownNotes);
    m_ownNotes = nullptr;
    if (DAL::dalNodeOnServer())
        return openOwnServer();
    sqlite3* db = nullptr;
    if (!path.empty())
    {
        // The node's data directory may not exist yet on a fresh node.
        std::error_code ec;
        // The error code is not looked at, since a directory that could not be made shows up as a
        // failed open just below.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    }
    if (path.empty() ||
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
    {
        // SQLite may hand out a handle even when the open fails, and it must be closed; closing
        // null does nothing.
        sqlite3_close_v2(db);
        return false;
    }
    DAL::dalSetBusyWait(db, 2000);
    // The node's programs open the file together when they start: each
    // set-up step waits out the others (a failed open ends the program).
    constexpr int kStartWaitMs = 10000;
    if (!DAL::dalPrepareConnection(db, gDbEngineSchema, kStartWaitMs) ||
        !DAL::dalPrepareConnection(db, gDbSequenceSchema, kStartWaitMs))
    {
        sqlite3_close_v2(db);
        return false;
    }
    // The connection is stored only once both schemas have run, so a half-prepared one is never
    // used.
    m_own = db;
    m_ownNotes = DAL::dalWatchOwnConnection(db, path);
    return true;
}

// The object's own connection gets its cache at first use; a thread's connection uses the cache
// kept with that thread.
DAL::cDalStmtCache* SolidODBCDatabase::statementCache(sqlite3* db)
{
    if (m_own != nullptr)
    {
        if (!m_ownStmts)
            m_ownStmts = std::make_unique<DAL::cDalStmtCache>();
        return m_ownStmts.get();
    }
    return DAL::dalThreadStatementCache(db);
}

// Returns a statement with its values bound, which the caller must give to release(). It is looked
// for by address, then by text, and otherwise rewritten and compiled. Kept statements are found
// under the caller's original text, so a repeated text skips the rewrite. `extra` counts the
// parameters the caller binds itself.
sqlite3_stmt* SolidODBCDatabase::prepare(const char* sql, const DBBindList& binds, int extra, bool keptText)
{
    checkFault(sql);
    sqlite3* db = handle();
    if (db == nullptr)
        throw SoftwareException(DBSQLLAYER_CONNECTION_DOWN, "database cannot be opened");
    if (sql == nullptr)
        throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "statement cannot be taken");
    // Texts made once are kept by address on the object's own connection
    // only: the thread connections' statements are the threads' own.
    const bool byAddress = keptText && db == m_own;
    sqlite3_stmt* st = byAddress ? lendByAddress(db, sql) : nullptr;
    // A text made once that is not kept yet goes to the address list while
    // it has room, and to the text cache when it has none.
    const bool toAddress = byAddress && st == nullptr && m_byAddress.size() < kKeptByAddressLimit;
    DAL::cDalStmtCache* cache = statementCache(db);
    if (st == nullptr && !toAddress && cache != nullptr)
        st = cache->lend(std::string_view(sql));
    if (st == nullptr)
    {
        std::string text;
        if (!dbRewriteDialect(sql, text))
            throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "statement cannot be taken");
        // "values(SEQ.NEXTVAL)" becomes, say, "values(7)". Keeping that statement under the
        // original text would insert 7 again on the next run. As the number is taken inside the
        // transaction, a rollback gives it back.
        const bool sequence = dbHasNextval(text);
        if (sequence)
        {
            // The sequence moves inside the statement's own transaction.
            beginIfNeeded();
            if (!dbExpandNextval(db, text))
                throw SoftwareException(DBSQLLAYER_EXECUTION, "sequence value cannot be taken");
        }
        // The flag tells SQLite that the statement will be held for long, which is true only of
        // those that go into the list or the cache.
        const unsigned flags = sequence ? 0U : static_cast<unsigned>(SQLITE_PREPARE_PERSISTENT);
        if (sqlite3_prepare_v3(db, text.c_str(), -1, flags, &st, nullptr) != SQLITE_OK || st == nullptr)
        {
            sqlite3_finalize(st);
            fail(DBSQLLAYER_BAD_STATEMENT, "prepare");
        }
        // A statement with a sequence value is made for this run only.
        if (!sequence && !(toAddress && keepByAddress(db, sql, st)) && cache != nullptr)
            (void)cache->keepLent(std::string_view(sql), st);
    }
    // With two bound values and extra = 1 the statement must have exactly three parameters. A
    // mismatch is refused here, because SQLite would run an unbound parameter as NULL.
    if (sqlite3_bind_parameter_count(st) != static_cast<int>(binds.size()) + extra || !bindAll(st, binds))
    {
        release(st);
        throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "bound values do not match the statement");
    }
    return st;
}

// Finds a kept statement by the address of its text and by its connection. Null means that the
// caller has to get one elsewhere: nothing is kept, the entry is in use, or its text has changed.
sqlite3_stmt* SolidODBCDatabase::lendByAddress(sqlite3* db, const char* sql)
{
    for (auto it = m_byAddress.begin(); it != m_byAddress.end(); ++it)
    {
        if (it->m_sql != sql || it->m_db != db)
            continue;
        if (it->m_lent)
            return nullptr;
        // The first test compared pointers; this one compares characters with the copy taken when
        // the statement was kept, since a buffer can be refilled at the same address.
        if (it->m_text != sql)
        {
            // The text at this address changed: its statement is stale.
            sqlite3_finalize(it->m_st);
            m_byAddress.erase(it);
            return nullptr;
        }
        it->m_lent = true;
        return it->m_st;
    }
    return nullptr;
}

// On true the list owns the statement and will finalize it; on false it remains the caller's. A
// second statement for a text whose first is still lent is refused here, and prepare() then offers
// it to the text cache.
bool SolidODBCDatabase::keepByAddress(sqlite3* db, const char* sql, sqlite3_stmt* st)
{
    if (m_byAddress.size() >= kKeptByAddressLimit)
        return false;
    for (const sKeptByAddress& e : m_byAddress)
        if (e.m_sql == sql && e.m_db == db)
            return false;  // kept already, lent to an earlier user
    m_byAddress.push_back(sKeptByAddress{sql, std::string(sql), db, st, true});
    return true;
}

bool SolidODBCDatabase::giveBackByAddress(sqlite3_stmt* st)
{
    for (sKeptByAddress& e : m_byAddress)
    {
        if (e.m_st != st)
            continue;
        // Without the reset an unfinished query would keep its read lock, and the next user would
        // continue in the middle of its rows.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        e.m_lent = false;
        return true;
    }
    return false;
}

// Finalizes lent entries too, so the cursor must be given back first and the connection closed
// afterwards.
void SolidODBCDatabase::clearByAddress()
{
    for (sKeptByAddress& e : m_byAddress)
        sqlite3_finalize(e.m_st);
    m_byAddress.clear();
}

// Ends one use of a statement from prepare(): it returns to the address list or to the text cache,
// and is finalized when neither takes it. Null is accepted.
void SolidODBCDatabase::release(sqlite3_stmt* st)
{
    if (st == nullptr || giveBackByAddress(st))
        return;
    // The cache of the statement's own connection: the node database path
    // may have changed since the statement was prepared.
    sqlite3* db = sqlite3_db_handle(st);
    DAL::cDalStmtCache* cache = m_own != nullptr && db == m_own ? m_ownStmts.get() : DAL::dalThreadStatementCache(db);
    if (cache == nullptr || !cache->giveBack(st))
        sqlite3_finalize(st);
}

// The caller holds a bare pointer, so when the begin fails the statement is given back here before
// the error goes on.
void SolidODBCDatabase::beginFor(sqlite3_stmt* st)
{
    try
    {
        beginIfNeeded();
    }
    catch (...)
    {
        release(st);
        throw;
    }
}

// Copies up to m_fetch rows, so the buffer must hold m_fetch * rowWidth() bytes. A full batch
// leaves the cursor open, the end of the rows closes it. With m_fetch 100, 250 rows arrive as 100,
// 100 and 50; 200 rows need a third call that delivers 0.
void SolidODBCDatabase::readRows(const DBQueryDescriptor& desc, void* buffer, int& rowCount)
{
    rowCount = 0;
    if (desc.columns() < 1 || buffer == nullptr)
        throw SoftwareException(DBSQLLAYER_BAD_DESCRIPTOR, "no descriptor or buffer");
    auto* out = static_cast<unsigned char*>(buffer);
    while (rowCount < m_fetch)
    {
        const int rc = sqlite3_step(m_cursor);
        if (rc == SQLITE_DONE)
        {
            closeCursor();
            return;
        }
        if (rc != SQLITE_ROW)
        {
            closeCursor();
            fail(DBSQLLAYER_EXECUTION, "step");
        }
        // Surplus query columns are ignored; only missing ones are an error.
        if (sqlite3_column_count(m_cursor) < desc.columns())
        {
            closeCursor();
            throw SoftwareException(DBSQLLAYER_BAD_DESCRIPTOR, "query has fewer columns than the entry format");
        }
        // Row 3 of a 32-byte layout starts at byte 96. The factors are widened first so that the
        // product is not computed in int.
        unsigned char* row = out + static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(desc.rowWidth());
        for (int c = 0; c < desc.columns(); ++c)
        {
            dbPutField(sSqliteColumn{m_cursor, c}, desc.column(c), row);
            row += desc.column(c).m_width;
        }
        ++rowCount;
    }
}

SolidODBCDatabase::~SolidODBCDatabase()
{
    closeCursor();
    closeOwnServer();
    clearByAddress();
    m_ownStmts.reset();
    sqlite3_close_v2(m_own);
    DAL::dalTableNotesFree(m_ownNotes);
}

// Clearing m_cursor keeps a second call from giving the same statement back twice.
void SolidODBCDatabase::closeCursor()
{
    releaseOnServer(m_serverCursor);
    release(m_cursor);
    m_cursor = nullptr;
}

// Delivers a single batch: rows beyond m_fetch are dropped with the cursor. A cursor left by an
// earlier getFirst() is closed too.
void SolidODBCDatabase::get(int /*module*/, const char* sql, const DBQueryDescriptor& desc, void* buffer,
                            int& rowCount, const DBBindList& binds)
{
    closeCursor();
    if (onServer())
    {
        m_serverCursor = prepareOnServer(sql, binds, 0);
        readRowsOnServer(desc, buffer, rowCount);
    }
    else
    {
        m_cursor = prepare(sql, binds, 0);
        readRows(desc, buffer, rowCount);
    }
    closeCursor();
}

// Like get(), but the cursor stays open for getNext() unless the rows ended within this batch.
void SolidODBCDatabase::getFirst(int /*module*/, const char* sql, const DBQueryDescriptor& desc, void* buffer,
                                 int& rowCount, const DBBindList& binds)
{
    closeCursor();
    if (onServer())
    {
        m_serverCursor = prepareOnServer(sql, binds, 0);
        readRowsOnServer(desc, buffer, rowCount);
        return;
    }
    m_cursor = prepare(sql, binds, 0);
    readRows(desc, buffer, rowCount);
}

// A row count of 0 tells the caller that the rows are finished. The open cursor decides which
// engine is read.
void SolidODBCDatabase::getNext(int /*module*/, const DBQueryDescriptor& desc, void* buffer, int& rowCount)
{
    checkFault();
    rowCount = 0;
    if (m_serverCursor != nullptr)
    {
        readRowsOnServer(desc, buffer, rowCount);
        return;
    }
    if (m_cursor == nullptr)
        return;   // the query has delivered all its rows
    readRows(desc, buffer, rowCount);
}

// Reads the first column of the first row. A value of 5000 bytes with size 4096 is cut, and length
// says 4096. False means no row; true with length 0 means a NULL or empty value.
bool SolidODBCDatabase::getLongRawDataLocal(int /*module*/, const char* sql, void* buffer, int size, int& length,
                                            const DBBindList& binds)
{
    length = 0;
    if (buffer == nullptr || size < 0)
        throw SoftwareException(DBSQLLAYER_BAD_DESCRIPTOR, "no buffer");
    if (onServer())
        return getLongRawOnServer(sql, buffer, size, length, binds);
    sqlite3_stmt* st = prepare(sql, binds, 0);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW)
    {
        release(st);
        if (rc == SQLITE_DONE)
            return false;
        fail(DBSQLLAYER_EXECUTION, "step");
    }
    const void* b = sqlite3_column_blob(st, 0);
    int n = b != nullptr ? sqlite3_column_bytes(st, 0) : 0;
    if (n > size)
        n = size;
    if (n > 0)
        std::memcpy(buffer, b, static_cast<std::size_t>(n));
    length = n;
    // Given back only after the copy, because the reset ends the life of the blob pointer.
    release(st);
    return true;
}

// Autocommit is on exactly when no transaction is open, so later statements join the first one's.
// IMMEDIATE takes the write lock at once: waiting for another writer happens here and not halfway
// through the work.
void SolidODBCDatabase::beginIfNeeded()
{
    sqlite3* db = handle();
    if (db != nullptr && sqlite3_get_autocommit(db) != 0 &&
        !DAL::dalRun(db, "BEGIN IMMEDIATE", statementCache(db)))
        fail(DBSQLLAYER_EXECUTION, "begin");
}

// A failed step gives false, while a failed prepare or begin throws. Either way the transaction is
// not ended here; that is left to commit() or rollback().
bool SolidODBCDatabase::executeNonQuery(int /*module*/, const char* sql, const DBBindList& binds)
{
    if (onServer())
        return runOnServer(prepareOnServer(sql, binds, 0));
    sqlite3_stmt* st = prepare(sql, binds, 0);
    beginFor(st);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    release(st);
    return ok;
}

// The data fills the parameter after the listed values: with two binds it is number 3.
bool SolidODBCDatabase::executeNonQueryLongRaw(int /*module*/, const char* sql, const void* data, int length,
                                               const DBBindList& binds)
{
    if (length < 0 || (data == nullptr && length != 0))
        return false;
    if (onServer())
    {
        std::unique_ptr<sServerStmt> st = prepareOnServer(sql, binds, 1);
        if (!st->m_stmt->bindBlob(static_cast<int>(binds.size()) + 1, data, static_cast<std::size_t>(length)))
        {
            releaseOnServer(st);
            return false;
        }
        return runOnServer(std::move(st));
    }
    sqlite3_stmt* st = prepare(sql, binds, 1);
    if (sqlite3_bind_blob(st, static_cast<int>(binds.size()) + 1, data, length, SQLITE_TRANSIENT) != SQLITE_OK)
    {
        release(st);
        return false;
    }
    beginFor(st);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    release(st);
    return ok;
}

// Runs one statement for each row and stops at the first failure. Rows already stored stay in the
// open transaction, so the caller must roll back to be rid of them.
bool SolidODBCDatabase::executeBulkNonQuery(int /*module*/, const char* sql, const DBBulkDataDescriptor& rows,
                                            int rowCount)
{
    if (rowCount < 0 || rowCount > rows.rows())
        return false;
    // Returns before row 0 is touched, as there may be none.
    if (rowCount == 0)
        return true;
    if (onServer())
        return bulkOnServer(sql, rows, rowCount);
    sqlite3_stmt* st = prepare(sql, rows.row(0), 0);
    beginFor(st);
    bool ok = true;
    for (int r = 0; r < rowCount && ok; ++r)
    {
        // prepare() has already bound row 0. Later rows must have as many values as it, since a
        // cleared parameter left unbound would be stored as NULL.
        if (r > 0)
        {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            ok = rows.row(r).size() == rows.row(0).size() && bindAll(st, rows.row(r));
        }
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
    }
    release(st);
    return ok;
}

void SolidODBCDatabase::commit(int /*module*/)
{
    checkFault();
    closeCursor();
    // The injected failure comes before the real commit, so the transaction is still open and can
    // be rolled back.
    if (m_commitFaultCount > 0)
    {
        --m_commitFaultCount;
        throw SoftwareException(m_commitFaultErrno, "injected commit failure");
    }
    if (onServer())
    {
        endOnServer(true);
        return;
    }
    sqlite3* db = handle();
    if (db == nullptr)
        throw SoftwareException(DBSQLLAYER_CONNECTION_DOWN, "database cannot be opened");
    // With no transaction open there is nothing to commit, and the call succeeds.
    if (sqlite3_get_autocommit(db) == 0 && !DAL::dalRun(db, "COMMIT", statementCache(db)))
        fail(DBSQLLAYER_EXECUTION, "commit");
}

void SolidODBCDatabase::rollback(int /*module*/)
{
    checkFault();
    // The cursor goes first, as a rollback can abort a query that is still being read.
    closeCursor();
    if (onServer())
    {
        endOnServer(false);
        return;
    }
    sqlite3* db = handle();
    if (db == nullptr)
        throw SoftwareException(DBSQLLAYER_CONNECTION_DOWN, "database cannot be opened");
    if (sqlite3_get_autocommit(db) == 0 && !DAL::dalRun(db, "ROLLBACK", statementCache(db)))
        fail(DBSQLLAYER_EXECUTION, "rollback");
}

// Gives up some durability of the latest commits for speed. It is refused inside a transaction,
// where SQLite does not allow the change and where a server would undo the setting on rollback.
bool SolidODBCDatabase::setSynchronousNormal()
{
    if (onServer())
    {
        DAL::cDalConnection* db = serverHandle();
        return db != nullptr && !db->inTransaction() && db->execute("SET synchronous_commit TO off");
    }
    sqlite3* db = handle();
    return db != nullptr && sqlite3_get_autocommit(db) != 0 &&
           sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Zero or a negative number is stored but leaves the connection's wait as it was; 5 seconds become
// 5000 ms on either engine.
void SolidODBCDatabase::setReadWriteTimeout(int /*module*/, int seconds)
{
    m_rwTimeout = seconds;
    if (onServer())
    {
        // A writer waits for another's write lock at most that long, as
        // SQLite's busy time-out has it (the lock a server's writers take
        // at begin, DalBackend.h).
        DAL::cDalConnection* db = serverHandle();
        if (db != nullptr && seconds > 0)
            (void)db->execute(("SET lock_timeout = " + std::to_string(seconds * 1000)).c_str());
        return;
    }
    if (sqlite3* db = handle(); db != nullptr && seconds > 0)
        DAL::dalSetBusyWait(db, seconds * 1000);
}

void SolidODBCDatabase::setQueryTimeout(int /*module*/, int seconds) { m_queryTimeout = seconds; }

// Checks first that the calling thread gets a connection, and returns null if not. The object is
// made on the first success and shared by later callers; it remains owned here, so they must not
// delete it.
SolidODBCDatabase* WIBDatabaseManager::getDatabase()
{
    std::lock_guard<std::mutex> lock(gManagerMutex);
    if (DAL::dalNodeOnServer() ? DAL::dalNodeConnection(dbServerSchema()) == nullptr : connection() == nullptr)
        return nullptr;
    if (!gDatabase)
        gDatabase = std::make_unique<SolidODBCDatabase>();
    return gDatabase.get();
}

// Destroys the shared object, so pointers from getDatabase() must no longer be in use. A later
// getDatabase() makes a new one.
void WIBDatabaseManager::freeMemory()
{
    std::lock_guard<std::mutex> lock(gManagerMutex);
    gDatabase.reset();
}
