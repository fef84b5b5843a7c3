// Change counters of watched tables in a shared page beside the database file.
#include "DalTableChange.h"

#include "DalDb.h"
#include "DalNodeDb.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace DAL
{
namespace
{
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kSlots = kPageSize / sizeof(uint64_t);
constexpr int kMaxWatched = 32;
// The generation: the mapping's serial above, the counter below.
constexpr int kSerialShift = 48;
constexpr uint64_t kCounterMask = (uint64_t{1} << kSerialShift) - 1;

// The watched table names, written once each and never removed.
std::array<std::atomic<const char*>, kMaxWatched> gWatched{};
std::atomic<int> gWatchedCount{0};
std::mutex gWatchMutex;

// The page's first slot counts the commits of the data layer's connections
// to the file (whatever they changed).
constexpr std::size_t kCommitSlot = 0;

// The table's counter in the page: a slot after the commit count chosen by
// its name (two tables sharing one only retire each other's rows now and
// then).
std::size_t slotOf(const char* table)
{
    uint32_t h = 2166136261U;
    for (const char* p = table; *p != '\0'; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 16777619U;
    return 1 + h % (kSlots - 1);
}

// The tables of the node database that calls and CTI sessions read on every
// message and that change seldom: watched in every process of the data
// layer from its start, so that a writer of any of them moves its counter
// whatever module it writes through.
constexpr const char* kBuiltInWatched[] = {
    "sdal_service_data",      "sdal_services_assigned",         "mlhg_member",
    "mlhg_group",             "fsn_static_feature",             "rss_subscriber_access",
    "rss_keyset",             "rss_subscriber_number",          "ndal_fqn",
    "rss_call_block",         "sdal_csta_app",                  "sdal_csta_app_soap",
    "sdal_csta_app_features", "sdal_csta_app_internal_service", "sdal_csta_app_options",
    "sdal_csta_app_bg_access", "sdal_hotdesk",                    "rss_subscriber",
    "rss_subscriber_presence", "sdal_csta_app_sip_uri",   "rss_ep_privacy",
};
static_assert(std::size(kBuiltInWatched) <= kMaxWatched);

void watchBuiltIn()
{
    static const bool kDone = [] {
        for (const char* table : kBuiltInWatched)
        {
            const int n = gWatchedCount.load(std::memory_order_relaxed);
            gWatched[static_cast<std::size_t>(n)].store(table, std::memory_order_release);
            gWatchedCount.store(n + 1, std::memory_order_release);
        }
        return true;
    }();
    (void)kDone;
}

int watchedIndex(const char* table)
{
    watchBuiltIn();
    const int n = gWatchedCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
    {
        const char* name = gWatched[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
        if (name != nullptr && std::strcmp(name, table) == 0)
            return i;
    }
    return -1;
}

// One mapping of a page file.
struct sMap
{
    uint64_t* m_counters = nullptr;
    uint64_t m_serial = 0;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

// The page of one database path: the current mapping. A mapping replaced
// (the file was made again) stays mapped, for readers still holding it.
struct sPage
{
    std::atomic<sMap*> m_map{nullptr};
    std::mutex m_mutex;                        // one remap at a time
    std::vector<std::unique_ptr<sMap>> m_all;  // every mapping made, the current one last
};

std::mutex gPagesMutex;
// The pages by path, for the process's whole life (threads may still read
// them while it ends).
std::map<std::string, std::unique_ptr<sPage>>& pages()
{
    static auto* p = new std::map<std::string, std::unique_ptr<sPage>>;
    return *p;
}
std::atomic<uint64_t> gSerial{0};

std::string pagePath(const std::string& dbPath) { return dbPath + "-tables"; }

std::unique_ptr<sMap> mapPage(const std::string& dbPath)
{
    const int fd = ::open(pagePath(dbPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    void* mem = MAP_FAILED;
    if (::fstat(fd, &st) == 0 &&
        (st.st_size >= static_cast<off_t>(kPageSize) || ::ftruncate(fd, static_cast<off_t>(kPageSize)) == 0))
        mem = ::mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mem == MAP_FAILED)
        return nullptr;
    auto m = std::make_unique<sMap>();
    m->m_counters = static_cast<uint64_t*>(mem);
    m->m_serial = gSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    m->m_dev = st.st_dev;
    m->m_ino = st.st_ino;
    return m;
}

sPage* pageOf(const std::string& dbPath)
{
    struct sLast
    {
        std::string m_path;
        sPage* m_page = nullptr;
    };
    thread_local sLast tLast;
    if (tLast.m_page != nullptr && tLast.m_path == dbPath)
        return tLast.m_page;
    std::lock_guard<std::mutex> lock(gPagesMutex);
    std::unique_ptr<sPage>& p = pages()[dbPath];
    if (!p)
        p = std::make_unique<sPage>();
    tLast.m_path = dbPath;
    tLast.m_page = p.get();
    return p.get();
}

// The page's current mapping, made when there is none yet; with recheck,
// made again when the file at the path is another one now (removed and
// made again with its database while this process ran).
sMap* currentMap(sPage& page, const std::string& dbPath, bool recheck)
{
    sMap* m = page.m_map.load(std::memory_order_acquire);
    if (m != nullptr && !recheck)
        return m;
    std::lock_guard<std::mutex> lock(page.m_mutex);
    m = page.m_map.load(std::memory_order_acquire);
    if (m != nullptr)
    {
        struct stat st{};
        if (::stat(pagePath(dbPath).c_str(), &st) == 0 && st.st_dev == m->m_dev && st.st_ino == m->m_ino)
            return m;
    }
    std::unique_ptr<sMap> fresh = mapPage(dbPath);
    if (!fresh)
        return m;
    page.m_all.push_back(std::move(fresh));
    m = page.m_all.back().get();
    page.m_map.store(m, std::memory_order_release);
    return m;
}

// Whether path is the node database of a node whose settings name a
// server: its tables are written there, the file's counters never move,
// and nothing may be kept under them.
bool onServer(const std::string& path) { return dalNodeOnServer() && path == dalDbPath(); }

uint64_t generationOf(const sMap& m, std::size_t slot)
{
    const uint64_t count = std::atomic_ref<uint64_t>(m.m_counters[slot]).load(std::memory_order_acquire);
    return (m.m_serial << kSerialShift) | ((count + 1) & kCounterMask);
}
} // namespace

bool dalWatchTable(const char* table)
{
    if (table == nullptr || *table == '\0')
        return false;
    watchBuiltIn();
    std::lock_guard<std::mutex> lock(gWatchMutex);
    if (watchedIndex(table) >= 0)
        return true;
    const int n = gWatchedCount.load(std::memory_order_relaxed);
    if (n >= kMaxWatched)
        return false;
    gWatched[static_cast<std::size_t>(n)].store(table, std::memory_order_release);
    gWatchedCount.store(n + 1, std::memory_order_release);
    return true;
}

uint64_t dalTableGeneration(const std::string& path, const char* table)
{
    if (path.empty() || table == nullptr || watchedIndex(table) < 0 || onServer(path))
        return 0;
    const sMap* m = currentMap(*pageOf(path), path, false);
    return m != nullptr ? generationOf(*m, slotOf(table)) : 0;
}

int dalTableSlot(const char* table)
{
    return table != nullptr && watchedIndex(table) >= 0 ? static_cast<int>(slotOf(table)) : -1;
}

uint64_t dalTableSlotGeneration(const std::string& path, int slot)
{
    if (path.empty() || slot <= 0 || static_cast<std::size_t>(slot) >= kSlots || onServer(path))
        return 0;
    const sMap* m = currentMap(*pageOf(path), path, false);
    return m != nullptr ? generationOf(*m, static_cast<std::size_t>(slot)) : 0;
}

uint64_t dalTableCommits(const std::string& path)
{
    if (path.empty() || onServer(path))
        return 0;
    const sMap* m = currentMap(*pageOf(path), path, false);
    return m != nullptr ? generationOf(*m, kCommitSlot) : 0;
}

struct sDalTableNotes
{
    std::string m_path;
    uint32_t m_changed = 0;  // watched tables (by index) changed in the open transaction

    // Moves the counters of the tables changed, then the commit count (a
    // reader that sees the count unchanged since it last looked knows that
    // no table counter moved meanwhile); before a commit that changed a
    // watched table the page is checked to be the file at the path.
    void move(bool recheck)
    {
        sMap* m = currentMap(*pageOf(m_path), m_path, recheck && m_changed != 0);
        if (m == nullptr)
            return;
        if (m_changed != 0)
        {
            const int n = gWatchedCount.load(std::memory_order_acquire);
            for (int i = 0; i < n; ++i)
                if ((m_changed & (1U << i)) != 0)
                {
                    const char* name = gWatched[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
                    std::atomic_ref<uint64_t>(m->m_counters[slotOf(name)]).fetch_add(1, std::memory_order_acq_rel);
                }
        }
        std::atomic_ref<uint64_t>(m->m_counters[kCommitSlot]).fetch_add(1, std::memory_order_acq_rel);
    }
};

namespace
{
void onRowChange(void* arg, int, const char* schema, const char* table, sqlite3_int64)
{
    if (schema == nullptr || table == nullptr || std::strcmp(schema, "main") != 0)
        return;
    const int i = watchedIndex(table);
    if (i >= 0)
        static_cast<sDalTableNotes*>(arg)->m_changed |= 1U << i;
}

// What a statement being prepared on this thread reads, while a caller of
// dalWatchedTablesOf asks.
struct sReadCapture
{
    std::vector<int> m_slots;
    bool m_all = true;  // every table read is a watched table of the main schema
};
thread_local sReadCapture* tCapture = nullptr;

// The connections' authorizer: allows everything. A DELETE of a watched
// table is made to delete row by row (SQLite's emptying of a whole table
// at once tells the row-change hook nothing), and the tables a statement
// reads are noted while dalWatchedTablesOf prepares it.
int authorize(void*, int action, const char* a3, const char*, const char* schema, const char*)
{
    if (action == SQLITE_DELETE && a3 != nullptr && watchedIndex(a3) >= 0)
        return SQLITE_IGNORE;  // the rows are still deleted, one by one
    if (action == SQLITE_READ && tCapture != nullptr)
    {
        const int slot = a3 != nullptr && schema != nullptr && std::strcmp(schema, "main") == 0 ? dalTableSlot(a3) : -1;
        if (slot < 0)
            tCapture->m_all = false;
        else if (std::find(tCapture->m_slots.begin(), tCapture->m_slots.end(), slot) == tCapture->m_slots.end())
            tCapture->m_slots.push_back(slot);
    }
    return SQLITE_OK;
}

int beforeCommit(void* arg)
{
    static_cast<sDalTableNotes*>(arg)->move(true);
    return 0;  // the commit goes on
}

void onRollback(void* arg)
{
    auto* notes = static_cast<sDalTableNotes*>(arg);
    notes->move(false);
    notes->m_changed = 0;
}
} // namespace

sDalTableNotes* dalTableNotesSet(sqlite3* db, const std::string& path)
{
    auto* notes = new sDalTableNotes;
    notes->m_path = path;
    sqlite3_update_hook(db, onRowChange, notes);
    sqlite3_commit_hook(db, beforeCommit, notes);
    sqlite3_rollback_hook(db, onRollback, notes);
    sqlite3_set_authorizer(db, authorize, nullptr);
    return notes;
}

bool dalWatchedTablesOf(sqlite3* db, const char* sql, std::vector<int>& slots)
{
    slots.clear();
    if (db == nullptr || sql == nullptr)
        return false;
    sReadCapture capture;
    tCapture = &capture;
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, 0, &stmt, &tail);
    tCapture = nullptr;
    sqlite3_finalize(stmt);
    // One statement only, that read something, every table of it watched.
    if (rc != SQLITE_OK || stmt == nullptr || (tail != nullptr && *tail != '\0') || !capture.m_all ||
        capture.m_slots.empty())
        return false;
    slots = std::move(capture.m_slots);
    return true;
}

void dalTableNotesAfterCommit(sDalTableNotes* notes)
{
    if (notes == nullptr)
        return;
    notes->move(false);
    notes->m_changed = 0;
}

void dalTableNotesFree(sDalTableNotes* notes) { delete notes; }
} // namespace DAL
