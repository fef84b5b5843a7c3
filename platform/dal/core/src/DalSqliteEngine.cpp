// The SQLite engine of the data layer's contract (DalBackend.h): a file of
// the node set up as the thread connections are (DalDb.h: page size,
// write-ahead logging, the busy wait, the counters of watched tables).
#include "DalBusyWait.h"
#include "DalDb.h"
#include "DalEngines.h"
#include "DalTableChange.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace DAL
{
namespace
{
// A writer waits out another's commit (as the thread connections do).
constexpr int kEngineBusyWaitMs = 10000;

// Table names as the change watch keeps them: for the process's life.
const char* keptName(const std::string& name)
{
    static std::mutex mutex;
    // The set is never deleted, so a name stays valid even while static objects are destroyed at
    // exit. Its nodes do not move on insert, so the pointers handed out stay good, and equal names
    // give the same pointer, which lets m_watched use the pointer as its key.
    static auto* names = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    return names->insert(name).first->c_str();
}

// A prepared statement, owned here and finalized at its end. Failure texts go into the
// connection's own m_error through a reference, so a statement must not outlive the connection
// object that prepared it. Parameter positions count from 1, columns from 0.
class cSqliteStatement final : public cDalStatement
{
public:
    cSqliteStatement(sqlite3_stmt* stmt, std::string& error) : m_stmt(stmt), m_error(error) {}
    ~cSqliteStatement() override { sqlite3_finalize(m_stmt); }

    bool bindInt64(int pos, int64_t value) override { return ok(sqlite3_bind_int64(m_stmt, pos, value)); }
    bool bindText(int pos, std::string_view value) override
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go as soon as
        // the bind returns.
        return ok(sqlite3_bind_text64(m_stmt, pos, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    bool bindNull(int pos) override { return ok(sqlite3_bind_null(m_stmt, pos)); }
    bool bindBlob(int pos, const void* data, std::size_t size) override
    {
        // A blob of no bytes is a blob, not NULL.
        static const char kNone = 0;
        // SQLite binds NULL for a null pointer whatever the size, and an empty buffer may have
        // one; the address of kNone stands in with size 0.
        return ok(sqlite3_bind_blob64(m_stmt, pos, size != 0 ? data : &kNone, size, SQLITE_TRANSIENT));
    }

    eDalRow step() override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return eDalRow::ROW;
        if (rc == SQLITE_DONE)
        {
            // SQLite keeps the count of the last write on the connection, so a SELECT run after an
            // UPDATE of 3 rows would read 3; a read-only statement reports 0 instead.
            m_changes = sqlite3_stmt_readonly(m_stmt) != 0 ? 0 : sqlite3_changes64(sqlite3_db_handle(m_stmt));
            return eDalRow::DONE;
        }
        m_error = sqlite3_errmsg(sqlite3_db_handle(m_stmt));
        return eDalRow::FAILED;
    }
    void reset() override
    {
        // The code returned here repeats the failure of the last step, which step() has already
        // reported, so it is dropped.
        sqlite3_reset(m_stmt);
        // A reset alone keeps the bound values; after the clearing, a position that is not bound
        // again reads as NULL, not as the previous run's value.
        sqlite3_clear_bindings(m_stmt);
    }

    int parameterCount() const override { return sqlite3_bind_parameter_count(m_stmt); }
    // Counts the columns of the current row: 0 before the first ROW and after DONE.
    int columnCount() const override { return sqlite3_data_count(m_stmt); }
    // Ask this before columnText or columnBlob: once SQLite has converted a value, its reported
    // type is undefined.
    bool columnIsNull(int col) const override { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    int64_t columnInt64(int col) const override { return sqlite3_column_int64(m_stmt, col); }
    std::string_view columnText(int col) const override
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        // The length is asked after the text, because the first call may convert the value to
        // UTF-8 and so change its size. The view points into SQLite's memory and ends with the
        // next step, reset or finalize. NULL and an empty text both give an empty view;
        // columnIsNull tells them apart.
        const int len = sqlite3_column_bytes(m_stmt, col);
        return text != nullptr && len > 0 ? std::string_view(text, static_cast<std::size_t>(len)) : std::string_view();
    }
    std::string_view columnBlob(int col) const override
    {
        const void* data = sqlite3_column_blob(m_stmt, col);
        const int len = sqlite3_column_bytes(m_stmt, col);
        if (data == nullptr || len <= 0)
            return {};
        return std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(len));
    }
    int64_t changes() const override { return m_changes; }

private:
    bool ok(int rc)
    {
        if (rc == SQLITE_OK)
            return true;
        m_error = sqlite3_errstr(rc);
        return false;
    }
    sqlite3_stmt* m_stmt;
    std::string& m_error;
    int64_t m_changes = 0;
};

class cSqliteConnection final : public cDalConnection
{
public:
    // owned: the connection closes db (and frees its notes) at its end.
    cSqliteConnection(sqlite3* db, std::string path, bool owned, sDalTableNotes* notes)
        : m_db(db), m_path(std::move(path)), m_owned(owned), m_notes(notes)
    {
    }
    ~cSqliteConnection() override
    {
        if (!m_owned)
            return;
        // The handle is closed before the notes made for it are freed.
        sqlite3_close_v2(m_db);
        dalTableNotesFree(m_notes);
    }

    eDalEngine engine() const override { return eDalEngine::SQLITE; }

    std::unique_ptr<cDalStatement> prepare(const char* sql) override
    {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        // SQL that is empty or only a comment compiles without an error but yields no statement,
        // hence the separate test for stmt.
        if (sql == nullptr || sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK ||
            stmt == nullptr)
        {
            m_error = sql == nullptr ? "no SQL" : sqlite3_errmsg(m_db);
            sqlite3_finalize(stmt);
            return nullptr;
        }
        // SQLite compiles just the first statement and leaves tail at the rest. "SELECT 1; "
        // passes, while "SELECT 1; SELECT 2" stops at the second S and is refused.
        while (*tail == ' ' || *tail == '\n' || *tail == '\t' || *tail == ';')
            ++tail;
        if (*tail != '\0')
        {
            m_error = "more than one statement";
            sqlite3_finalize(stmt);
            return nullptr;
        }
        // Positional placeholders only, as every engine takes them.
        for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i)
        {
            // The name is null for a bare ? and for a number the SQL skips: with ?1 and ?3 the
            // count is 3 and position 2 has no name. A numbered one reads "?3"; ":id" is refused.
            const char* name = sqlite3_bind_parameter_name(stmt, i);
            if (name != nullptr && name[0] != '?')
            {
                m_error = "a named placeholder";
                sqlite3_finalize(stmt);
                return nullptr;
            }
        }
        return std::make_unique<cSqliteStatement>(stmt, m_error);
    }
    bool execute(const char* sql) override
    {
        char* message = nullptr;
        // Runs each statement of the text in turn and stops at the first failure; outside a
        // transaction, the ones before it stay done.
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        m_error = message != nullptr ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        return false;
    }

    bool applySchema(const char* sql) override { return execute(sql); }

    // A write transaction takes the write lock at its start, as the call
    // references' leases do: two writers never deadlock half-way.
    bool begin() override { return execute("BEGIN IMMEDIATE"); }
    bool commit() override { return execute("COMMIT"); }
    // SQLite ends a transaction by itself on some errors, such as a full disk, and a ROLLBACK
    // would then fail; with none open this counts as success.
    bool rollback() override { return inTransaction() ? execute("ROLLBACK") : true; }
    bool inTransaction() const override { return sqlite3_get_autocommit(m_db) == 0; }

    bool watchTable(const char* table) override
    {
        if (!dalPlainTableName(table))
        {
            m_error = "not a table name";
            return false;
        }
        const char* name = keptName(table);
        if (!dalWatchTable(name))
        {
            m_error = "too many watched tables";
            return false;
        }
        // Starts from the present generation, so earlier writes are not reported. Watching a table
        // again keeps the generation already stored, and with it a change not yet told.
        m_watched.emplace(name, dalTableGeneration(m_path, name));
        return true;
    }
    bool changedTables(std::vector<std::string>& tables, int waitMs) override
    {
        tables.clear();
        // A wait of zero or less still makes one pass over the tables.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
        for (;;)
        {
            for (auto& [name, seen] : m_watched)
            {
                const uint64_t now = dalTableGeneration(m_path, name);
                if (now != seen)
                {
                    // Storing the generation here reports several writes between two calls as one
                    // change.
                    seen = now;
                    tables.emplace_back(name);
                }
            }
            // The counters move before a commit returns: a short poll
            // finds a write of another process as soon as it is made.
            if (!tables.empty() || std::chrono::steady_clock::now() >= end)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    bool connected() const override { return true; }
    const std::string& lastError() const override { return m_error; }
    // The low byte is the primary code: a unique violation, 2067, gives 19, SQLITE_CONSTRAINT.
    bool lastFailureRefusedData() const override { return (sqlite3_errcode(m_db) & 0xff) == SQLITE_CONSTRAINT; }

private:
    sqlite3* m_db;
    std::string m_path;
    bool m_owned;
    sDalTableNotes* m_notes;
    std::map<const char*, uint64_t> m_watched;  // by kept name: the generation last told
    std::string m_error;
};
} // namespace

std::unique_ptr<cDalConnection> dalSqliteOver(sqlite3* db, const std::string& path)
{
    if (db == nullptr)
        return nullptr;
    // The handle stays the caller's and must outlive this connection.
    return std::make_unique<cSqliteConnection>(db, path, false, nullptr);
}

std::unique_ptr<cDalConnection> dalSqliteConnect(const std::string& path, std::string* error)
{
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's lock on the handle, so threads must not use one connection at
    // the same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (path.empty() || sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK)
    {
        if (error != nullptr)
            *error = path.empty() ? "no database file" : std::string(sqlite3_errmsg(db)) + ": " + path;
        // A failed open usually still leaves a handle, which holds the message, so it is closed
        // after the text is copied; closing null does nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    dalSetBusyWait(db, kEngineBusyWaitMs);
    if (!dalPrepareConnection(db, nullptr, kEngineBusyWaitMs))
    {
        if (error != nullptr)
            *error = "cannot set up " + path + ": " + sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Made last, so the failure paths above have no notes to free.
    sDalTableNotes* notes = dalWatchOwnConnection(db, path);
    return std::make_unique<cSqliteConnection>(db, path, true, notes);
}
} // namespace DAL
