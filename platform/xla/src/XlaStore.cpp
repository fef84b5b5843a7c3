// The translation and registration files of the node and the command
// transaction of the calling thread.
#include "XlaStore.h"

#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalStmt.h"
#include "DalStmtCache.h"
#include "VytPaths.h"
#include "XlaData.h"
#include "XlaDb.h"
#include "XlaRegFold.h"
#include "XlaTouched.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace XLA
{
namespace
{
// Run once on every new connection, before any schema of the modules.
// The translation file is read through a memory map: a look-up of a file
// larger than the connection's page cache (100,000 endpoints are tens of
// MB) then reads its pages from the system's cache in place, with no system
// call and copy per page. The registration file, written many times a
// second, is not: with the map a storm of registrations fell behind.
// Temporary data stays in memory: every command of a group runs in a
// savepoint of the group's transaction, and a statement journal in a file
// (each command's first change of a page the group had already changed)
// cost a registration some twenty writes to a temporary file.
const char* const kOpened =
    "PRAGMA main.synchronous=NORMAL; PRAGMA main.mmap_size=1073741824; PRAGMA temp_store=MEMORY";
// The same for a process whose statement journals are kept in memory in one
// piece (xlaJournalInOnePiece): temporary data has the library's own place,
// whose journals stay in memory up to the piece's size.
const char* const kOpenedJournalInOnePiece =
    "PRAGMA main.synchronous=NORMAL; PRAGMA main.mmap_size=1073741824; PRAGMA temp_store=FILE";
// Set once by the process's main, before any connection is opened.
std::atomic<bool> gJournalInOnePiece{false};

const char* openedText()
{
    return gJournalInOnePiece.load(std::memory_order_relaxed) ? kOpenedJournalInOnePiece : kOpened;
}

struct sCommand
{
    bool m_open = false;      // the thread is inside a command
    sqlite3* m_db = nullptr;  // its transaction's connection, once begun
    bool m_nested = false;    // a savepoint inside the group's transaction
    // The command began the group's transaction and holds no savepoint: the
    // transaction holds nothing before it, so its undo is the transaction's.
    bool m_first = false;
    int64_t m_changes = 0;    // the connection's changed rows when that savepoint began
};
thread_local sCommand tCommand;

// Writers (cXlaWrite) of the thread whose statements are still open.
thread_local int tOpenWrites = 0;

// The next writer of the thread raises (xlaRaiseOnNextWrite).
thread_local bool tRaiseOnWrite = false;

struct sGroup
{
    bool m_open = false;      // the thread is inside a command group
    sqlite3* m_db = nullptr;  // the group's transaction, once begun
    bool m_lost = false;      // that transaction ended under the group
};
thread_local sGroup tGroup;

thread_local uint64_t tWriteEpoch = 1;
thread_local uint64_t tWriteCommits = 0;

// Transaction control on kept statements (each REGISTER runs several). A
// transaction begun or ended, or any rollback, starts a new write epoch.
// The row changes of a transaction begun here are noted from its begin to
// its end (XlaTouched.h).
bool storeExec(sqlite3* db, const char* sql)
{
    const bool begin = std::strncmp(sql, "BEGIN", 5) == 0;
    const bool commit = !begin && std::strncmp(sql, "COMMIT", 6) == 0;
    if (begin || commit || std::strncmp(sql, "ROLLBACK", 8) == 0)
        ++tWriteEpoch;
    const bool ok = DAL::dalRun(db, sql);
    if (!ok)
        ++tWriteEpoch;
    else if (commit)
        ++tWriteCommits;
    if (begin && ok)
        xlaTouchBegin(db);
    else if (sqlite3_get_autocommit(db) != 0)
        xlaTouchEnd(db);
    return ok;
}

bool storeAttached(sqlite3* db)
{
    const char* file = sqlite3_db_filename(db, "reg");
    return file != nullptr && *file != '\0';
}

// Attaches the registration file as "reg" (a new connection, or one whose
// attach failed before).
bool attachRegistrations(sqlite3* db)
{
    if (storeAttached(db))
        return true;
    DAL::cDalStmt st(db, "ATTACH DATABASE ?1 AS reg");
    if (!st.bind(xlaRegistrationDbPath()) || !st.run())
        return false;
    // A new file's pages as the data layer's own files have them (taken
    // only by a file with no page yet): a registration writes a row or two
    // in each of a dozen of its tables at every commit.
    static const std::string kPageSize = "PRAGMA reg.page_size=" + std::to_string(DAL::kDalPageBytes);
    storeExec(db, kPageSize.c_str());
    storeExec(db, "PRAGMA reg.journal_mode=WAL");
    storeExec(db, "PRAGMA reg.synchronous=NORMAL");
    // A file of an older build's narrow tables is moved into the tables the
    // schemas make. A move that failed is reported and leaves the file as it
    // was, the schemas not run on it: the file is let go, and the next
    // connection asked for tries again.
    if (!xlaFoldRegistrations(db))
    {
        DAL::dalRun(db, "DETACH DATABASE reg");
        return false;
    }
    return true;
}
} // namespace

namespace
{
// XLA_REG_DB_FILE's text ("" when unset: both name no file of their own).
std::string registrationFileVariable()
{
    const char* env = std::getenv("XLA_REG_DB_FILE");
    return env != nullptr ? env : "";
}

// The registration file's path beside the translation file's.
const std::string& registrationDbPath(const std::string& translation)
{
    // Kept with the variable's text and the translation path it was made from.
    struct sKept
    {
        bool m_valid = false;
        std::string m_file;
        std::string m_translation;
        std::string m_path;
        uint64_t m_task = 0;  // the task its variable was last read in
    };
    thread_local sKept kept;
    // The variable's text, compared by where it stands in the environment
    // instead of a search by name at every look-up.
    thread_local vyt::cKeptEnvPath tFile{"XLA_REG_DB_FILE", &registrationFileVariable};
    // Within one task of the thread (DalChangeWatch.h) the variable is read
    // once, as the translation path's are (xlaDbPath): a change of it is
    // seen by the next task; a thread in no task reads it every time.
    const uint64_t task = DAL::dalCurrentTask();
    if (kept.m_valid && task != 0 && task == kept.m_task && kept.m_translation == translation)
        return kept.m_path;
    kept.m_task = task;
    const std::string& file = tFile.get();
    if (kept.m_valid && kept.m_file == file && kept.m_translation == translation)
        return kept.m_path;
    kept.m_file = file;
    kept.m_translation = translation;
    if (!file.empty())
    {
        kept.m_path = file;
    }
    else
    {
        const std::size_t slash = translation.rfind('/');
        kept.m_path = (slash == std::string::npos ? std::string() : translation.substr(0, slash + 1)) + "registrations.db";
    }
    kept.m_valid = true;
    return kept.m_path;
}
} // namespace

const std::string& xlaRegistrationDbPath() { return registrationDbPath(xlaDbPath()); }

bool xlaJournalInOnePiece(int bytes)
{
    if (bytes < 65536 || sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, bytes) != SQLITE_OK)
        return false;
    gJournalInOnePiece.store(true, std::memory_order_relaxed);
    return true;
}

bool xlaJournalIsInOnePiece() { return gJournalInOnePiece.load(std::memory_order_relaxed); }

sqlite3* xlaConnection(const char* schemaSql) { return xlaConnectionAt(xlaDbPath(), schemaSql); }

namespace
{
// The thread's last connections made ready here, by path and schema text:
// the registration file attached and the schema run, each stays so (the
// thread's connections stay open to its end, and the file is never
// detached), so that a look-up asking again (a registration asks some
// twenty times) is answered without the data layer's two look-ups and the
// attach check.
struct sReadyConnection
{
    std::string m_path;
    const char* m_schema = nullptr;
    sqlite3* m_db = nullptr;
};
constexpr int kReadyConnections = 8;
thread_local sReadyConnection tReady[kReadyConnections];
thread_local int tReadyNext = 0;
} // namespace

sqlite3* xlaConnectionAt(const std::string& path, const char* schemaSql)
{
    for (const sReadyConnection& r : tReady)
        if (r.m_db != nullptr && r.m_schema == schemaSql && r.m_path == path)
            return r.m_db;
    sqlite3* db = DAL::dalThreadConnection(path, openedText());
    if (db == nullptr || !attachRegistrations(db))
        return nullptr;
    if (schemaSql != nullptr && DAL::dalThreadConnection(path, schemaSql) == nullptr)
        return nullptr;
    sReadyConnection& r = tReady[tReadyNext];
    tReadyNext = (tReadyNext + 1) % kReadyConnections;
    r.m_path = path;
    r.m_schema = schemaSql;
    r.m_db = db;
    return db;
}

namespace
{
// The group's transaction on the connection, begun at its first write:
// false when it cannot begin, is on another file, or was lost.
bool groupJoined(sqlite3* db)
{
    if (tGroup.m_db == nullptr)
    {
        if (!storeExec(db, "BEGIN IMMEDIATE"))
            return false;
        tGroup.m_db = db;
        return true;
    }
    if (tGroup.m_db != db)
        return false;
    if (sqlite3_get_autocommit(db) != 0)
        tGroup.m_lost = true;  // rolled back by the library (I/O error, full disk)
    return !tGroup.m_lost;
}

// Undoes what the grouped command wrote: back to its savepoint, or for the
// group's first command the group's whole transaction, which the group's
// next write begins again. False when the transaction was lost already.
bool undoGroupedCommand(sqlite3* db, bool first)
{
    if (sqlite3_get_autocommit(db) != 0)
        return false;
    if (!first)
    {
        storeExec(db, "ROLLBACK TO xla_command");
        storeExec(db, "RELEASE xla_command");
        return true;
    }
    storeExec(db, "ROLLBACK");
    if (tGroup.m_db == db)
        tGroup.m_db = nullptr;
    return true;
}
} // namespace

sqlite3* xlaWriteConnection(const char* schemaSql)
{
    sqlite3* db = xlaConnection(schemaSql);
    if (db == nullptr)
        return nullptr;
    if (!tCommand.m_open)
    {
        // A write outside a command but inside a group joins the group.
        if (tGroup.m_open && !groupJoined(db))
            return nullptr;
        return db;
    }
    if (tCommand.m_db == db)
        return db;
    if (tCommand.m_db != nullptr)
        return nullptr;  // the command's transaction is on another file
    if (tGroup.m_open)
    {
        // The group's first writing command begins its transaction and needs
        // no savepoint (a savepoint and its release cost two statements).
        const bool first = tGroup.m_db == nullptr;
        if (!groupJoined(db) || (!first && !storeExec(db, "SAVEPOINT xla_command")))
            return nullptr;
        tCommand.m_nested = true;
        tCommand.m_first = first;
        tCommand.m_changes = sqlite3_total_changes64(db);
    }
    else if (!storeExec(db, "BEGIN IMMEDIATE"))
        return nullptr;
    tCommand.m_db = db;
    return db;
}

void xlaCommandOpen()
{
    if (tCommand.m_db != nullptr)
        xlaCommandRollback();
    tCommand.m_open = true;
}

bool xlaCommandCommit()
{
    const sCommand command = tCommand;
    tCommand = sCommand{};
    sqlite3* db = command.m_db;
    if (db == nullptr)
        return true;
    if (command.m_nested)
    {
        if (command.m_first ? sqlite3_get_autocommit(db) == 0 : storeExec(db, "RELEASE xla_command"))
            return true;
        if (!undoGroupedCommand(db, command.m_first))
            tGroup.m_lost = true;
        return false;
    }
    if (storeExec(db, "COMMIT"))
        return true;
    if (sqlite3_get_autocommit(db) == 0)
        storeExec(db, "ROLLBACK");
    return false;
}

void xlaCommandRollback()
{
    const sCommand command = tCommand;
    tCommand = sCommand{};
    sqlite3* db = command.m_db;
    if (db == nullptr || sqlite3_get_autocommit(db) != 0)
    {
        if (db != nullptr && command.m_nested)
            tGroup.m_lost = true;
        return;
    }
    if (command.m_nested)
        undoGroupedCommand(db, command.m_first);
    else
        storeExec(db, "ROLLBACK");
}

bool xlaCommandWriting() { return tCommand.m_db != nullptr || tGroup.m_db != nullptr; }

uint64_t xlaWriteEpoch() { return tWriteEpoch; }

uint64_t xlaWriteCommits() { return tWriteCommits; }

void xlaGroupOpen()
{
    if (tCommand.m_db != nullptr)
        xlaCommandRollback();
    tCommand = sCommand{};
    if (tGroup.m_open)
        xlaGroupRollback();
    tGroup = sGroup{};
    tGroup.m_open = true;
}

bool xlaGroupCommit()
{
    if (tCommand.m_db != nullptr)
        xlaCommandRollback();
    const sGroup group = tGroup;
    tGroup = sGroup{};
    sqlite3* db = group.m_db;
    if (db == nullptr)
        return true;
    if (group.m_lost || sqlite3_get_autocommit(db) != 0)
    {
        if (sqlite3_get_autocommit(db) == 0)
            storeExec(db, "ROLLBACK");
        return false;
    }
    if (storeExec(db, "COMMIT"))
        return true;
    if (sqlite3_get_autocommit(db) == 0)
        storeExec(db, "ROLLBACK");
    return false;
}

void xlaGroupRollback()
{
    if (tCommand.m_db != nullptr)
        xlaCommandRollback();
    const sGroup group = tGroup;
    tGroup = sGroup{};
    if (group.m_db != nullptr && sqlite3_get_autocommit(group.m_db) == 0)
        storeExec(group.m_db, "ROLLBACK");
}

bool xlaGroupIsOpen() { return tGroup.m_open; }

// Both files are in write-ahead-log mode on the thread's connection: while
// its log index shows no commit, the generation needs no reading of the
// change events.
uint64_t xlaTranslationGeneration()
{
    if (xlaCommandWriting())
        return 0;
    const std::string& path = xlaDbPath();
    return DAL::dalDataGeneration(path, DAL::dalThreadConnection(path, openedText()), "main");
}

uint64_t xlaRegistrationGeneration()
{
    if (xlaCommandWriting())
        return 0;
    sqlite3* db = xlaConnection(nullptr);
    return DAL::dalDataGeneration(xlaRegistrationDbPath(), db, "reg");
}

// A look-up's: within a task of the thread the log indexes are read at its
// first look-up (and after a commit of this process), as the change events
// and the paths' variables are.
uint64_t xlaTranslationGeneration(sqlite3* db, const std::string& path)
{
    return xlaCommandWriting() ? 0 : DAL::dalTaskDataGeneration(path, db, "main");
}

uint64_t xlaRegistrationGeneration(sqlite3* db, const std::string& path)
{
    return xlaCommandWriting() ? 0 : DAL::dalTaskDataGeneration(registrationDbPath(path), db, "reg");
}

cXlaWrite::cXlaWrite(const char* schemaSql) { start(schemaSql, false); }

cXlaWrite::cXlaWrite(const char* schemaSql, eXlaOneStatement) { start(schemaSql, true); }

void xlaRaiseOnNextWrite() { tRaiseOnWrite = true; }

void cXlaWrite::start(const char* schemaSql, bool oneStatement)
{
    if (tRaiseOnWrite)
    {
        tRaiseOnWrite = false;
        throw std::runtime_error("translation write raised on request");
    }
    sqlite3* db = xlaWriteConnection(schemaSql);
    if (db == nullptr)
        return;
    // Inside a transaction (a command's, a seeding's) the statements nest in
    // it; alone they take the write lock at once (no read-then-write upgrade
    // to fail).
    m_nested = sqlite3_get_autocommit(db) == 0;
    // The first writer of a grouped command that has changed nothing yet
    // needs no savepoint of its own: undoing it is undoing the command so
    // far, and the command's savepoint stays open for what follows.
    m_onCommand = m_nested && tOpenWrites == 0 && tCommand.m_nested && tCommand.m_db == db &&
                  sqlite3_total_changes64(db) == tCommand.m_changes;
    m_deferred = oneStatement && m_nested && !m_onCommand;
    if (m_deferred)
        m_changes = sqlite3_total_changes64(db);
    m_open = m_onCommand || m_deferred || storeExec(db, m_nested ? "SAVEPOINT xla_write" : "BEGIN IMMEDIATE");
    if (m_open)
    {
        m_db = db;
        ++tOpenWrites;
    }
}

cXlaWrite::~cXlaWrite()
{
    if (m_open)
        finish(false);
}

bool cXlaWrite::severalStatements()
{
    if (!m_open || !m_deferred)
        return m_open;
    m_deferred = false;
    if (storeExec(m_db, "SAVEPOINT xla_write"))
        return true;
    m_open = false;
    --tOpenWrites;
    return false;
}

int cXlaWrite::finish(bool success)
{
    if (!m_open)
        return 1;
    m_open = false;
    --tOpenWrites;
    if (m_deferred)
    {
        if (success)
            return 0;
        // A failed statement left nothing; rows changed before a failure
        // cannot be undone alone: the transaction goes whole.
        if (sqlite3_total_changes64(m_db) != m_changes && sqlite3_get_autocommit(m_db) == 0)
            storeExec(m_db, "ROLLBACK");
        return 1;
    }
    if (m_onCommand)
    {
        if (success)
            return 0;
        // The command's transaction may have been lost meanwhile (its
        // commit then fails as it would have). The group's first command has
        // no savepoint: its transaction is undone whole and stays the
        // command's, begun again by its next write.
        if (sqlite3_get_autocommit(m_db) == 0)
        {
            if (!tCommand.m_first)
                storeExec(m_db, "ROLLBACK TO xla_command");
            else
            {
                storeExec(m_db, "ROLLBACK");
                tGroup.m_db = nullptr;
                tCommand.m_db = nullptr;
                tCommand.m_nested = false;
                tCommand.m_first = false;
            }
        }
        return 1;
    }
    if (success && storeExec(m_db, m_nested ? "RELEASE xla_write" : "COMMIT"))
        return 0;
    if (m_nested)
    {
        storeExec(m_db, "ROLLBACK TO xla_write");
        storeExec(m_db, "RELEASE xla_write");
    }
    else if (sqlite3_get_autocommit(m_db) == 0)
        storeExec(m_db, "ROLLBACK");
    return 1;
}
} // namespace XLA
