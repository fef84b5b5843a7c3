// The node database path and the per-thread connections to database files.
#include "DalDb.h"

#include "DalBusyWait.h"
#include "DalChangeWatch.h"
#include "DalStmtCache.h"
#include "DalTableChange.h"
#include "DalTableChangeStamp.h"
#include "VytPaths.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace DAL
{
namespace
{
// The log's pages at which a commit copies it back into the file.
constexpr int kCheckpointPages = 1000;
std::mutex gPathMutex;
std::string gDbPath;
// Moves at every dalSetDbPath: each thread's kept path is made again.
std::atomic<uint64_t> gDbPathSetCount{0};

std::string builtDbPath()
{
    {
        std::lock_guard<std::mutex> lock(gPathMutex);
        if (!gDbPath.empty())
            return gDbPath;
    }
    const char* env = std::getenv("DAL_DB_FILE");
    if (env != nullptr && *env != '\0')
        return env;
    return vyt::nodeDir() + "/data/node.db";
}

// Connections of one thread, closed when the thread ends.
struct sConnection
{
    sqlite3* m_db = nullptr;
    std::set<const char*> m_schemas;  // schema texts already run on it (by address)
    std::map<const char*, sqlite3_stmt*> m_stmts;  // kept statements by SQL text
    std::unique_ptr<cDalStmtCache> m_byText;       // kept statements of texts built at run time
    sDalTableNotes* m_notes = nullptr;             // watched tables its transactions change
};
// The last look-ups of the thread (path, schema text, connection): a hot
// path asks for the same few connections again and again. A call's
// look-ups go round more than four of them (translation, registration and
// node files under their readers' schema texts), which a shorter list
// would send to the map every time.
struct sRecent
{
    std::string m_path;
    const char* m_schema = nullptr;
    sqlite3* m_db = nullptr;
};
constexpr int kRecent = 8;

// The thread's kept statements last found, by connection and text address
// (a slot each, the later find in a slot replaces the earlier): a writer's
// command steps the same few dozen statements each time, and a hit spares
// the walk over the connections and the statement map. Statements are
// finalized only as the thread ends, when the slots are emptied first.
struct sKeptHit
{
    sqlite3* m_db = nullptr;
    const char* m_sql = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};
constexpr std::size_t kKeptHits = 128;  // a power of two

std::size_t keptHitSlot(const sqlite3* db, const char* sql)
{
    const auto text = reinterpret_cast<std::uintptr_t>(sql);
    const auto conn = reinterpret_cast<std::uintptr_t>(db);
    return static_cast<std::size_t>((text ^ (text >> 7) ^ (conn >> 4)) & (kKeptHits - 1));
}

struct sThreadConnections
{
    std::map<std::string, sConnection> m_conns;
    sRecent m_recent[kRecent];
    int m_recentNext = 0;
    sKeptHit m_hits[kKeptHits];
    // The connection whose statements by text were last asked for.
    sqlite3* m_lastCacheDb = nullptr;
    cDalStmtCache* m_lastCache = nullptr;
    ~sThreadConnections()
    {
        for (sRecent& r : m_recent)
            r.m_db = nullptr;
        for (sKeptHit& h : m_hits)
            h = sKeptHit{};
        m_lastCacheDb = nullptr;
        m_lastCache = nullptr;
        for (auto& [path, c] : m_conns)
        {
            for (auto& [sql, stmt] : c.m_stmts)
                sqlite3_finalize(stmt);
            c.m_byText.reset();
            sqlite3_close_v2(c.m_db);
            dalTableNotesFree(c.m_notes);
        }
    }
};
// Some kilobytes: not of the initial-exec model (the space a program keeps
// for such variables is small); each look-up reaches it once.
thread_local sThreadConnections tConnections;

// The files whose write-ahead log a thread of this process copies back
// (dalSetOwnCheckpointer), by their canonical path; one entry a thread.
std::mutex gOwnCheckpointsLock;
std::vector<std::string> gOwnCheckpoints;
std::atomic<int> gOwnCheckpointCount{0};
// Moves at every change of the list: a thread's kept answer is asked again.
std::atomic<uint64_t> gOwnCheckpointsChanges{0};

std::string canonicalPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// Whether a thread of this process copies the log of the schema's file back.
bool checkpointedElsewhere(sqlite3* db, const char* schema)
{
    if (gOwnCheckpointCount.load(std::memory_order_acquire) == 0)
        return false;
    const char* file = sqlite3_db_filename(db, schema);
    if (file == nullptr || *file == '\0')
        return false;
    // The answer for the file's name (SQLite keeps the text while the file is
    // attached) is kept by the thread until the list changes: the canonical
    // path costs a look at each directory of the path.
    struct sKept
    {
        std::string m_file;
        uint64_t m_changes = ~uint64_t{0};
        bool m_elsewhere = false;
    };
    thread_local sKept kept;
    const uint64_t changes = gOwnCheckpointsChanges.load(std::memory_order_acquire);
    if (kept.m_changes == changes && kept.m_file == file)
        return kept.m_elsewhere;
    const std::string name = canonicalPath(file);
    bool elsewhere = false;
    {
        const std::lock_guard<std::mutex> hold(gOwnCheckpointsLock);
        elsewhere = std::find(gOwnCheckpoints.begin(), gOwnCheckpoints.end(), name) != gOwnCheckpoints.end();
    }
    kept.m_file = file;
    kept.m_changes = changes;
    kept.m_elsewhere = elsewhere;
    return elsewhere;
}

// After every commit to the write-ahead log: the counters of the watched
// tables it changed move (DalTableChange.h), the change watch learns that
// this process wrote (its look-ups read the file's events at once), and the
// log is checkpointed as SQLite's own hook does (at 1,000 pages, whatever
// their size: a commit writes as many pages of a small size as of a large
// one, and a page's look-up in the log's index goes through every copy of
// it the log holds). A file whose log a thread of this process copies back
// is left to that thread, so that the committing thread does not stop for
// the copy and its two syncs, until the log reaches ten times the mark (the
// thread does not keep up).
int afterCommit(void* notes, sqlite3* db, const char* schema, int pages)
{
    dalTableNotesAfterCommit(static_cast<sDalTableNotes*>(notes));
    dalNoteCommit();
    if (pages >= kCheckpointPages && (pages >= kCheckpointPages * 10 || !checkpointedElsewhere(db, schema)))
        sqlite3_wal_checkpoint(db, schema);
    return SQLITE_OK;
}

// One set-up step, run again while it finds another process holding the
// file (see dalPrepareConnection) and the wait's time is not over.
bool runRetryingBusy(sqlite3* db, const char* sql, int busyWaitMs, bool wantWal)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyWaitMs);
    for (;;)
    {
        bool wal = !wantWal;
        // Only the journal-mode step reads its answer: a schema's own
        // statements may answer rows of their own (a pragma's value).
        const auto readMode = [](void* out, int columns, char** values, char**) {
            if (columns > 0 && values[0] != nullptr)
                *static_cast<bool*>(out) =
                    sqlite3_stricmp(values[0], "wal") == 0 || sqlite3_stricmp(values[0], "memory") == 0;
            return 0;
        };
        const int rc = sqlite3_exec(db, sql, wantWal ? +readMode : nullptr, &wal, nullptr);
        // A journal mode that could not be changed is answered with the old
        // mode, not with an error (a database in memory keeps its own).
        if (rc == SQLITE_OK && wal)
            return true;
        if ((rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) ||
            std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

sqlite3* openThreadConnection(const std::string& path, const char* schemaSql);

// Creates the directory of a file path when it is missing (one level).
void ensureParentDir(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return;
    const std::string dir = path.substr(0, slash);
    struct stat st{};
    if (stat(dir.c_str(), &st) == 0)
        return;
    ensureParentDir(dir);
    (void)mkdir(dir.c_str(), 0750);
}
} // namespace

void dalSetDbPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gPathMutex);
    gDbPath = path;
    gDbPathSetCount.fetch_add(1, std::memory_order_release);
}

const std::string& dalDbPath()
{
    // Within one task of the thread (DalChangeWatch.h) the environment is
    // checked once, at its first look-up: a change of a variable is seen by
    // the next task, a dalSetDbPath at once; a thread in no task checks it
    // at every call.
    struct sKept
    {
        vyt::cKeptEnvPath m_path{"DAL_DB_FILE", &builtDbPath};
        uint64_t m_task = 0;      // the task the variables were last checked in
        uint64_t m_setCount = 0;  // gDbPathSetCount as it was then
        const std::string* m_kept = nullptr;
    };
    thread_local sKept tKept;
    const uint64_t task = dalCurrentTask();
    const uint64_t setCount = gDbPathSetCount.load(std::memory_order_acquire);
    if (task != 0 && tKept.m_kept != nullptr && task == tKept.m_task && setCount == tKept.m_setCount)
        return *tKept.m_kept;
    tKept.m_kept = &tKept.m_path.get(setCount);
    tKept.m_task = task;
    tKept.m_setCount = setCount;
    return *tKept.m_kept;
}

sqlite3* dalThreadConnection(const std::string& path, const char* schemaSql)
{
    if (path.empty())
        return nullptr;
    for (const sRecent& r : tConnections.m_recent)
        if (r.m_db != nullptr && r.m_schema == schemaSql && r.m_path == path)
            return r.m_db;
    sqlite3* db = openThreadConnection(path, schemaSql);
    if (db != nullptr)
    {
        sRecent& r = tConnections.m_recent[tConnections.m_recentNext];
        tConnections.m_recentNext = (tConnections.m_recentNext + 1) % kRecent;
        r.m_path = path;
        r.m_schema = schemaSql;
        r.m_db = db;
    }
    return db;
}

namespace
{
constexpr int kBusyWaitMs = 10000;

sqlite3* openThreadConnection(const std::string& path, const char* schemaSql)
{
    auto it = tConnections.m_conns.find(path);
    if (it == tConnections.m_conns.end())
    {
        ensureParentDir(path);
        sqlite3* db = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK)
        {
            sqlite3_close_v2(db);
            return nullptr;
        }
        // A writer waits out another's commit: on a loaded disk a commit's
        // flush can take seconds, and a short wait fails the write (a call's
        // reference, a registration) although nothing is wrong.
        dalSetBusyWait(db, kBusyWaitMs);
        // Readers and the provisioning writer work side by side in WAL mode.
        if (!dalPrepareConnection(db, nullptr, kBusyWaitMs))
        {
            sqlite3_close_v2(db);
            return nullptr;
        }
        sDalTableNotes* notes = dalWatchOwnConnection(db, path);
        it = tConnections.m_conns.emplace(path, sConnection{db, {}, {}, nullptr, notes}).first;
    }
    sConnection& c = it->second;
    // Each module's schema runs once per connection (several modules share a file).
    if (schemaSql != nullptr && c.m_schemas.count(schemaSql) == 0)
    {
        if (!runRetryingBusy(c.m_db, schemaSql, kBusyWaitMs, false))
            return nullptr;
        c.m_schemas.insert(schemaSql);
    }
    return c.m_db;
}
} // namespace

void dalSetOwnCheckpointer(const std::string& path, bool own)
{
    if (path.empty())
        return;
    const std::string name = canonicalPath(path);
    const std::lock_guard<std::mutex> hold(gOwnCheckpointsLock);
    if (own)
        gOwnCheckpoints.push_back(name);
    else if (const auto it = std::find(gOwnCheckpoints.begin(), gOwnCheckpoints.end(), name);
             it != gOwnCheckpoints.end())
        gOwnCheckpoints.erase(it);
    gOwnCheckpointCount.store(static_cast<int>(gOwnCheckpoints.size()), std::memory_order_release);
    gOwnCheckpointsChanges.fetch_add(1, std::memory_order_acq_rel);
}

sDalTableNotes* dalWatchOwnConnection(sqlite3* db, const std::string& path)
{
    if (db == nullptr)
        return nullptr;
    sDalTableNotes* notes = dalTableNotesSet(db, path);
    sqlite3_wal_hook(db, afterCommit, notes);
    return notes;
}

bool dalPrepareConnection(sqlite3* db, const char* schemaSql, int busyWaitMs)
{
    // The page size first: it only takes hold on a file with no page yet.
    static const std::string kSetUp =
        "PRAGMA page_size=" + std::to_string(kDalPageBytes) + "; PRAGMA journal_mode=WAL";
    return db != nullptr && runRetryingBusy(db, kSetUp.c_str(), busyWaitMs, true) &&
           (schemaSql == nullptr || runRetryingBusy(db, schemaSql, busyWaitMs, false));
}

sqlite3_stmt* dalThreadStatement(sqlite3* db, const char* sql)
{
    if (db == nullptr || sql == nullptr)
        return nullptr;
    dalNoteStatementRead(db, sql);
    sThreadConnections& conns = tConnections;
    sKeptHit& hit = conns.m_hits[keptHitSlot(db, sql)];
    if (hit.m_sql == sql && hit.m_db == db)
        return hit.m_stmt;
    for (auto& [path, c] : conns.m_conns)
    {
        if (c.m_db != db)
            continue;
        auto it = c.m_stmts.find(sql);
        if (it == c.m_stmts.end())
        {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            {
                sqlite3_finalize(stmt);
                return nullptr;
            }
            it = c.m_stmts.emplace(sql, stmt).first;
        }
        hit = sKeptHit{db, sql, it->second};
        return it->second;
    }
    return nullptr;
}

sqlite3* dalThreadConnectionIfOpen(const std::string& path)
{
    const auto it = tConnections.m_conns.find(path);
    return it != tConnections.m_conns.end() ? it->second.m_db : nullptr;
}

cDalStmtCache* dalThreadStatementCache(sqlite3* db)
{
    if (db == nullptr)
        return nullptr;
    sThreadConnections& conns = tConnections;
    if (conns.m_lastCacheDb == db)
        return conns.m_lastCache;
    for (auto& [path, c] : conns.m_conns)
    {
        if (c.m_db != db)
            continue;
        if (!c.m_byText)
            c.m_byText = std::make_unique<cDalStmtCache>();
        conns.m_lastCacheDb = db;
        conns.m_lastCache = c.m_byText.get();
        return conns.m_lastCache;
    }
    return nullptr;
}
} // namespace DAL
