// The calling thread's connection to the node database on the chosen
// engine, and its kept statements.
#include "DalNodeDb.h"

#include "DalChangeWatch.h"
#include "DalDb.h"
#include "VytPaths.h"

#include <sqlite3.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace DAL
{
namespace
{
// The process's id, asked of the kernel once and again in a forked child
// (a look-up compares it several times a call: a system call each time
// otherwise).
std::atomic<pid_t> gPid{0};

pid_t processId()
{
    pid_t pid = gPid.load(std::memory_order_relaxed);
    if (pid != 0)
        return pid;
    static const bool kForgotInChild =
        ::pthread_atfork(nullptr, nullptr, [] { gPid.store(0, std::memory_order_relaxed); }) == 0;
    pid = ::getpid();
    if (kForgotInChild)
        gPid.store(pid, std::memory_order_relaxed);
    return pid;
}

struct sKeptStmt
{
    std::unique_ptr<cDalStatement> m_stmt;
    bool m_lent = false;
};

struct sNodeConnection
{
    std::string m_key;            // the engine and where it is
    std::string m_path;           // SQLite: the file
    sqlite3* m_sqlite = nullptr;  // SQLite: the thread connection it is
    std::unique_ptr<cDalConnection> m_conn;
    std::set<const char*> m_schemas;  // PostgreSQL: schema texts run (by address)
    // PostgreSQL: the statements kept, by their text (a text made at run
    // time may reuse another's address).
    std::map<std::string, sKeptStmt, std::less<>> m_stmts;
    pid_t m_pid = processId();
};

// A connection made by the parent of this forked process is never used,
// nor ended, here: its statements and its end would act on the parent's
// session. What it holds is left as it is.
void abandon(sNodeConnection& c)
{
    for (auto& [sql, kept] : c.m_stmts)
        (void)kept.m_stmt.release();
    c.m_stmts.clear();
    (void)c.m_conn.release();
}

struct sThreadNode
{
    std::vector<std::unique_ptr<sNodeConnection>> m_conns;
    // The server setting, kept: a single node names none, and its look-ups
    // (several a call) go on to the file of dalDbPath as before.
    vyt::cKeptEnvPath m_url{"DAL_DB_URL", [] {
                                const char* url = std::getenv("DAL_DB_URL");
                                return std::string(url != nullptr ? url : "");
                            }};
    ~sThreadNode()
    {
        // Statements end before their connection.
        for (auto& c : m_conns)
        {
            if (c->m_pid != processId())
                abandon(*c);
            c->m_stmts.clear();
        }
    }
};
thread_local sThreadNode tNode;

sNodeConnection* find(const std::string& key)
{
    for (auto it = tNode.m_conns.begin(); it != tNode.m_conns.end(); ++it)
    {
        sNodeConnection& c = **it;
        if (c.m_key != key)
            continue;
        if (c.m_pid == processId())
            return &c;
        abandon(c);
        tNode.m_conns.erase(it);
        return nullptr;
    }
    return nullptr;
}

sNodeConnection* add(std::string key, std::unique_ptr<cDalConnection> conn, sqlite3* sqlite)
{
    auto c = std::make_unique<sNodeConnection>();
    c->m_key = std::move(key);
    c->m_sqlite = sqlite;
    c->m_conn = std::move(conn);
    tNode.m_conns.push_back(std::move(c));
    return tNode.m_conns.back().get();
}

cDalConnection* sqliteConnection(sThreadNode& node, const std::string& path, const char* schemaSql)
{
    // The thread connection runs the schema once itself; its wrapper is
    // found by the connection (no text made on this path: a call looks
    // several times).
    sqlite3* db = dalThreadConnection(path, schemaSql);
    if (db == nullptr)
        return nullptr;
    for (const auto& c : node.m_conns)
        if (c->m_sqlite == db && c->m_pid == processId())
            return c->m_conn.get();
    std::erase_if(tNode.m_conns, [db](const auto& c) { return c->m_sqlite == db; });
    sNodeConnection* c = add("sqlite\n" + path, dalSqliteOver(db, path), db);
    c->m_path = path;
    return c->m_conn.get();
}

cDalConnection* pgConnection(const sDalDbTarget& target, const char* schemaSql)
{
    const std::string key = "postgres\n" + target.m_conninfo + "\n" + target.m_passwordFile;
    sNodeConnection* c = find(key);
    if (c != nullptr && !c->m_conn->connected())
    {
        // Lost (the server restarted, or another took its place): made
        // anew, its statements and schemas with it.
        std::erase_if(tNode.m_conns, [c](const auto& p) { return p.get() == c; });
        c = nullptr;
    }
    if (c == nullptr)
    {
        std::unique_ptr<cDalConnection> conn = dalConnect(target, nullptr);
        if (conn == nullptr)
            return nullptr;
        c = add(key, std::move(conn), nullptr);
    }
    if (schemaSql != nullptr && c->m_schemas.count(schemaSql) == 0)
    {
        if (!c->m_conn->applySchema(schemaSql))
            return nullptr;
        c->m_schemas.insert(schemaSql);
    }
    return c->m_conn.get();
}

sNodeConnection* ofConnection(const cDalConnection* db)
{
    for (auto& c : tNode.m_conns)
        if (c->m_conn.get() == db)
            return c.get();
    return nullptr;
}
} // namespace

cDalConnection* dalNodeConnection(const char* schemaSql) { return dalNodeConnection(schemaSql, schemaSql); }

cDalConnection* dalNodeConnection(const char* sqliteSql, const char* serverSql)
{
    sThreadNode& node = tNode;
    if (node.m_url.get().empty())
        return sqliteConnection(node, dalDbPath(), sqliteSql);
    return pgConnection(dalDbTarget(), serverSql);
}

bool dalNodeOnServer() { return !tNode.m_url.get().empty(); }

uint64_t dalNodeReadGeneration(cDalConnection* db)
{
    const sNodeConnection* c = db != nullptr ? ofConnection(db) : nullptr;
    return c != nullptr && c->m_sqlite != nullptr ? dalReadGeneration(c->m_path, c->m_sqlite) : 0;
}

const std::string& dalNodeFile(cDalConnection* db)
{
    static const std::string kNone;
    const sNodeConnection* c = db != nullptr ? ofConnection(db) : nullptr;
    return c != nullptr && c->m_sqlite != nullptr ? c->m_path : kNone;
}

int dalNodeHasTable(cDalConnection* db, const char* table)
{
    if (db == nullptr || table == nullptr)
        return -1;
    if (db->engine() == eDalEngine::SQLITE)
    {
        cDalNodeStmt st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
        const eDalRow rc = st.bind(table) ? st.step() : eDalRow::FAILED;
        return rc == eDalRow::ROW ? 1 : rc == eDalRow::DONE ? 0 : -1;
    }
    // The server keeps unquoted names in lower case.
    std::string folded(table);
    for (char& ch : folded)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    cDalNodeStmt st(db, "SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND tablename = ?1");
    const eDalRow rc = st.bind(folded) ? st.step() : eDalRow::FAILED;
    return rc == eDalRow::ROW ? 1 : rc == eDalRow::DONE ? 0 : -1;
}

bool dalNodeWaitForServer(std::chrono::milliseconds limit, const std::function<void(const std::string&)>& say)
{
    if (!dalNodeOnServer())
        return true;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::milliseconds pause(100);
    for (int tries = 1;; ++tries)
    {
        const cDalConnection* db = dalNodeConnection(nullptr);
        if (db != nullptr && db->connected())
        {
            if (tries > 1 && say)
                say("the database answers (try " + std::to_string(tries) + ")");
            return true;
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (waited >= limit)
        {
            if (say)
                say("the database did not answer within " + std::to_string(limit.count()) + " ms (" +
                    std::to_string(tries) + " tries)");
            return false;
        }
        const std::chrono::milliseconds next = std::min(pause, limit - waited);
        if (say)
            say("waiting for the database (no connection to its server, try " + std::to_string(tries) +
                "); next try in " + std::to_string(next.count()) + " ms");
        std::this_thread::sleep_for(next);
        pause = std::min(pause * 2, std::chrono::milliseconds(2000));
    }
}

bool dalNodeWaitAtStart(const char* prefix, const std::function<void(const std::string&)>& also)
{
    return dalNodeWaitForServer(kDalNodeStartWait, [&](const std::string& line) {
        std::printf("%s: %s\n", prefix != nullptr ? prefix : "", line.c_str());
        std::fflush(stdout);
        if (also)
            also(line);
    });
}

void dalNodeEndConnections()
{
    std::erase_if(tNode.m_conns, [](const auto& c) {
        if (c->m_sqlite != nullptr)
            return false;
        if (c->m_pid != processId())
            abandon(*c);
        c->m_stmts.clear();
        return true;
    });
}

cDalNodeStmt::cDalNodeStmt(cDalConnection* db, const char* sql, eForm form)
{
    sNodeConnection* c = db != nullptr && sql != nullptr ? ofConnection(db) : nullptr;
    if (c == nullptr)
        return;
    if (c->m_sqlite != nullptr)
    {
        m_sqliteDb = c->m_sqlite;
        if (form == ANSWERED)
            m_sqlite.emplace(c->m_sqlite, sql, cDalStmt::ANSWERED);
        else if (form == KEPT)
            m_sqlite.emplace(c->m_sqlite, sql, cDalStmt::KEPT);
        else
            m_sqlite.emplace(c->m_sqlite, sql);
        return;
    }
    auto it = c->m_stmts.find(std::string_view(sql));
    if (it == c->m_stmts.end())
        it = c->m_stmts.emplace(sql, sKeptStmt{}).first;
    sKeptStmt& kept = it->second;
    if (kept.m_stmt == nullptr)
        kept.m_stmt = db->prepare(sql);
    if (kept.m_stmt == nullptr)
        return;
    if (!kept.m_lent)
    {
        kept.m_lent = true;
        m_lent = &kept.m_lent;
        m_stmt = kept.m_stmt.get();
        return;
    }
    m_own = db->prepare(sql);
    m_stmt = m_own.get();
}

cDalNodeStmt::~cDalNodeStmt()
{
    if (m_stmt != nullptr)
        m_stmt->reset();
    if (m_lent != nullptr)
        *m_lent = false;
}

bool cDalNodeStmt::bindBlob(int pos, const void* data, std::size_t size)
{
    if (m_sqlite)
    {
        // A blob of no bytes is a blob, not NULL.
        static const char kNone = 0;
        return m_sqlite->get() != nullptr &&
               sqlite3_bind_blob64(m_sqlite->get(), pos, size != 0 ? data : &kNone, size, SQLITE_TRANSIENT) ==
                   SQLITE_OK;
    }
    return m_stmt != nullptr && m_stmt->bindBlob(pos, data, size);
}

std::string cDalNodeStmt::columnString(int col) const
{
    if (m_sqlite)
    {
        const unsigned char* text = m_sqlite->get() != nullptr ? sqlite3_column_text(m_sqlite->get(), col) : nullptr;
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text), columnBytes(col)) : std::string();
    }
    return m_stmt != nullptr ? std::string(m_stmt->columnText(col)) : std::string();
}

std::string_view cDalNodeStmt::columnBlob(int col) const
{
    if (m_sqlite)
    {
        const void* data = m_sqlite->get() != nullptr ? sqlite3_column_blob(m_sqlite->get(), col) : nullptr;
        return data != nullptr ? std::string_view(static_cast<const char*>(data), columnBytes(col)) : std::string_view();
    }
    return m_stmt != nullptr ? m_stmt->columnBlob(col) : std::string_view();
}

eDalRow cDalNodeStmt::step()
{
    if (m_sqlite)
    {
        switch (m_sqlite->step())
        {
        case cDalStmt::STEP_ROW: return eDalRow::ROW;
        case cDalStmt::STEP_DONE: return eDalRow::DONE;
        default: return eDalRow::FAILED;
        }
    }
    return m_stmt != nullptr ? m_stmt->step() : eDalRow::FAILED;
}

void cDalNodeStmt::reset()
{
    if (m_sqlite)
        m_sqlite->reset();
    else if (m_stmt != nullptr)
        m_stmt->reset();
}

bool cDalNodeStmt::columnIsNull(int col) const
{
    if (m_sqlite)
        return m_sqlite->get() != nullptr && sqlite3_column_type(m_sqlite->get(), col) == SQLITE_NULL;
    return m_stmt == nullptr || m_stmt->columnIsNull(col);
}

std::size_t cDalNodeStmt::columnBytes(int col) const
{
    if (m_sqlite)
    {
        const int n = m_sqlite->get() != nullptr ? sqlite3_column_bytes(m_sqlite->get(), col) : 0;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return m_stmt != nullptr ? m_stmt->columnText(col).size() : 0;
}

int64_t cDalNodeStmt::changes() const
{
    if (m_sqlite)
        return m_sqliteDb != nullptr ? sqlite3_changes64(m_sqliteDb) : 0;
    return m_stmt != nullptr ? m_stmt->changes() : 0;
}

void cDalNodeStmt::columnText(int col, char* field, std::size_t size) const
{
    if (m_sqlite)
    {
        m_sqlite->columnText(col, field, size);
        return;
    }
    if (size == 0)
        return;
    const std::string_view text = m_stmt != nullptr ? m_stmt->columnText(col) : std::string_view();
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n != 0)
        std::memcpy(field, text.data(), n);
    field[n] = '\0';
}
} // namespace DAL
