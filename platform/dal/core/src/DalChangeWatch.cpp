// Change generations of database files: from the log index of a file
// looked at through a connection in write-ahead-log mode, else from one
// inotify instance per process, with a watch on the directory of each file
// looked at without a stamp, its events read (without blocking) at every
// generation asked for.
#include "DalChangeWatch.h"
#include "DalWalStamp.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <pthread.h>

namespace DAL
{
namespace
{
// One watched database file.
struct sWatched
{
    int m_wd = -1;
    std::string m_base;  // the file's name in its directory
    uint64_t m_generation = 0;
    // The file's log-index stamp as read last (before its generation was
    // taken): while it stays the same, nothing was committed since.
    bool m_stamped = false;
    DAL::sDalWalStamp m_stamp;
};

struct sWatchState
{
    std::mutex m_mutex;
    int m_fd = -1;
    uint64_t m_counter = 0;  // last generation handed out, for every file
    std::map<std::string, sWatched> m_files;  // by the path as asked for
    int64_t m_drainedAtNs = 0;     // when the events were last read (monotonic)
    uint64_t m_drainedCommits = 0;  // gCommits as it was then
};

// Commits of this process's connections so far.
std::atomic<uint64_t> gCommits{0};

// Moves of a generation other than by a file's new log-index stamp (its
// events read, lost events, a watch gone, a fork): a thread's kept answer
// for a path and a stamp (sStampMemo) stands only while this stays.
std::atomic<uint64_t> gMovedApart{0};

// The calling thread's last answers for stamped files: the same path with
// the same stamp has the same generation, without the lock and the map.
struct sStampMemo
{
    std::string m_path;
    sDalWalStamp m_stamp;
    uint64_t m_generation = 0;
    uint64_t m_movedApart = 0;
    bool m_valid = false;
};
constexpr int kStampMemos = 4;
struct sStampMemos
{
    sStampMemo m_memos[kStampMemos];
    int m_next = 0;
    // The thread's memos are gone (its thread-local objects are being
    // destroyed): a look-up made later, from another object's destructor,
    // neither reads nor keeps one.
    bool m_ended = false;
    ~sStampMemos() { m_ended = true; }
};
thread_local sStampMemos tStampMemos;

const sStampMemo* memoOf(const std::string& path, const sDalWalStamp& stamp)
{
    if (tStampMemos.m_ended)
        return nullptr;
    const uint64_t moved = gMovedApart.load(std::memory_order_acquire);
    for (const sStampMemo& m : tStampMemos.m_memos)
        if (m.m_valid && m.m_movedApart == moved && m.m_stamp == stamp && m.m_path == path)
            return &m;
    return nullptr;
}

// Kept after the answer was made under the lock (moved: gMovedApart as read
// under it, before the answer).
void keepMemo(const std::string& path, const sDalWalStamp& stamp, uint64_t generation, uint64_t moved)
{
    if (tStampMemos.m_ended)
        return;
    sStampMemo* slot = nullptr;
    for (sStampMemo& m : tStampMemos.m_memos)
        if (m.m_valid && m.m_path == path)
            slot = &m;
    if (slot == nullptr)
    {
        slot = &tStampMemos.m_memos[tStampMemos.m_next];
        tStampMemos.m_next = (tStampMemos.m_next + 1) % kStampMemos;
        slot->m_path = path;
    }
    slot->m_stamp = stamp;
    slot->m_generation = generation;
    slot->m_movedApart = moved;
    slot->m_valid = true;
}

// The calling thread's generations taken in its task (dalTaskDataGeneration):
// one per file, with what it was taken under.
struct sTaskGeneration
{
    uint64_t m_task = 0;  // 0: none
    uint64_t m_commits = 0;
    sqlite3* m_db = nullptr;
    const char* m_schema = nullptr;  // by address: the callers' constant names
    uint64_t m_generation = 0;
    std::size_t m_pathSize = 0;
    char m_path[240] = {};
};
constexpr int kTaskGenerations = 4;

// The calling thread's task (0: none) and its generations, in one object
// (one look-up of the thread's storage). Plain data (no destructor), so that
// a look-up made while the thread's objects are being destroyed finds it
// whole.
struct sTaskState
{
    uint64_t m_task = 0;
    sTaskGeneration m_generations[kTaskGenerations];
    int m_next = 0;
};
// Initial-exec (as every hot thread variable of the data layer, which is
// linked by the programs that use it): reached on every look-up without a
// call to the TLS resolver.
[[gnu::tls_model("initial-exec")]] thread_local sTaskState tTaskState;

// The task and commit count of the thread's last read of the events.
[[gnu::tls_model("initial-exec")]] thread_local uint64_t tTaskDrained = 0;
[[gnu::tls_model("initial-exec")]] thread_local uint64_t tCommitsDrained = 0;

// How long the events may stay unread for dalRecentDataGeneration.
constexpr int64_t kRecentNs = 1000000;

int64_t monotonicNs()
{
    struct timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Never destroyed: threads may still ask while the process ends.
sWatchState& state()
{
    static sWatchState* s = new sWatchState;
    return *s;
}

// Taken around fork so that the child finds the state consistent; the
// child drops the parent's instance (its queue is shared with the parent,
// whose reads would take the child's events) and watches anew.
void beforeFork() { state().m_mutex.lock(); }
void afterForkParent() { state().m_mutex.unlock(); }
void afterForkChild()
{
    sWatchState& s = state();
    if (s.m_fd >= 0)
        ::close(s.m_fd);
    s.m_fd = -1;
    s.m_files.clear();
    s.m_drainedAtNs = 0;
    ++s.m_counter;
    // The forking thread's generations of its task are the parent's.
    for (sTaskGeneration& g : tTaskState.m_generations)
        g.m_task = 0;
    gMovedApart.fetch_add(1, std::memory_order_acq_rel);
    s.m_mutex.unlock();
}

// The names of the directory that belong to the database file: the file,
// its write-ahead log and its rollback journal. The shared-memory index is
// not data (readers write it too).
bool belongsTo(const char* name, const std::string& base)
{
    const std::size_t n = base.size();
    if (std::strncmp(name, base.c_str(), n) != 0)
        return false;
    const char* rest = name + n;
    return *rest == '\0' || std::strcmp(rest, "-wal") == 0 || std::strcmp(rest, "-journal") == 0;
}

// Reads every queued event and moves the generation of the files they
// concern. Called with the mutex held.
void drainEvents(sWatchState& s)
{
    alignas(struct inotify_event) char buffer[8192];
    for (;;)
    {
        const ssize_t got = ::read(s.m_fd, buffer, sizeof buffer);
        if (got <= 0)
        {
            if (got < 0 && errno == EINTR)
                continue;
            return;  // EAGAIN: the queue is empty
        }
        for (ssize_t at = 0; at < got;)
        {
            const auto* ev = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
            if ((ev->mask & IN_Q_OVERFLOW) != 0)
            {
                // Events were lost: every file may have changed.
                for (auto& [path, w] : s.m_files)
                    w.m_generation = ++s.m_counter;
                gMovedApart.fetch_add(1, std::memory_order_acq_rel);
                continue;
            }
            const bool gone = (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0;
            for (auto it = s.m_files.begin(); it != s.m_files.end();)
            {
                if (it->second.m_wd != ev->wd)
                {
                    ++it;
                    continue;
                }
                if (gone)
                {
                    // The directory itself went: watched again at the next
                    // look-up, under a new generation.
                    it = s.m_files.erase(it);
                    gMovedApart.fetch_add(1, std::memory_order_acq_rel);
                    continue;
                }
                if (ev->len != 0 && belongsTo(ev->name, it->second.m_base))
                {
                    it->second.m_generation = ++s.m_counter;
                    gMovedApart.fetch_add(1, std::memory_order_acq_rel);
                }
                ++it;
            }
        }
    }
}

// throughConnection: asked through a connection whose stamp could not be
// read just now (stamp null).
uint64_t generationOf(const std::string& path, bool recent, const sDalWalStamp* stamp,
                      bool throughConnection = false);
} // namespace

uint64_t dalDataGeneration(const std::string& path) { return generationOf(path, false, nullptr); }

uint64_t dalDataGeneration(const std::string& path, sqlite3* db, const char* schema)
{
    // Read before the events are: a commit after it moves the next stamp.
    sDalWalStamp stamp;
    const bool stamped = dalWalStamp(db, schema, stamp);
    return generationOf(path, false, stamped ? &stamp : nullptr, true);
}

uint64_t dalTaskDataGeneration(const std::string& path, sqlite3* db, const char* schema)
{
    sTaskState& state = tTaskState;
    const uint64_t task = state.m_task;
    if (task == 0)
        return dalDataGeneration(path, db, schema);
    // Read before the generation is taken: a commit after this moves the
    // count, and the next look-up takes it again.
    const uint64_t commits = gCommits.load(std::memory_order_acquire);
    // The file's slot of this task: its generation while this process
    // committed nothing since it was taken. A move of the generation by the
    // events (read by another look-up) is not followed within the task: the
    // kept rows of an older generation than others moved on to are found by
    // none and not kept (DalKeptRows.h).
    sTaskGeneration* slot = nullptr;
    for (sTaskGeneration& g : state.m_generations)
        if (g.m_task == task && g.m_db == db && g.m_schema == schema && g.m_pathSize == path.size() &&
            std::memcmp(g.m_path, path.data(), path.size()) == 0)
        {
            if (g.m_commits == commits)
                return g.m_generation;
            slot = &g;
            break;
        }
    const uint64_t generation = dalDataGeneration(path, db, schema);
    if (generation == 0 || path.size() > sizeof sTaskGeneration::m_path)
        return generation;
    if (slot == nullptr)
    {
        slot = &state.m_generations[state.m_next];
        state.m_next = (state.m_next + 1) % kTaskGenerations;
        slot->m_pathSize = path.size();
        std::memcpy(slot->m_path, path.data(), path.size());
    }
    slot->m_task = task;
    slot->m_commits = commits;
    slot->m_db = db;
    slot->m_schema = schema;
    slot->m_generation = generation;
    return generation;
}

uint64_t dalReadGeneration(const std::string& path, sqlite3* db)
{
    if (db == nullptr || sqlite3_get_autocommit(db) == 0)
        return 0;
    return dalDataGeneration(path, db, "main");
}

uint64_t dalRecentDataGeneration(const std::string& path) { return generationOf(path, true, nullptr); }

bool dalLookAtFile(const std::string& path, sqlite3* db, sDalFileLook& look)
{
    look = sDalFileLook{};
    look.m_stamped = db != nullptr && dalWalStamp(db, "main", look.m_wal);
    if (!look.m_stamped)
        look.m_events = dalRecentDataGeneration(path);
    return look.m_stamped || look.m_events != 0;
}

void dalNoteCommit() { gCommits.fetch_add(1, std::memory_order_acq_rel); }

void dalTaskBegin()
{
    static std::atomic<uint64_t> tasks{0};
    tTaskState.m_task = tasks.fetch_add(1, std::memory_order_relaxed) + 1;
}

void dalTaskEnd() { tTaskState.m_task = 0; }

uint64_t dalCurrentTask() { return tTaskState.m_task; }

namespace
{
uint64_t generationOf(const std::string& path, bool recent, const sDalWalStamp* stamp, bool throughConnection)
{
    if (path.empty())
        return 0;
    static const bool hooked = [] { return ::pthread_atfork(beforeFork, afterForkParent, afterForkChild) == 0; }();
    if (!hooked)
        return 0;
    if (stamp != nullptr)
        if (const sStampMemo* m = memoOf(path, *stamp))
            return m->m_generation;
    sWatchState& s = state();
    std::lock_guard<std::mutex> lock(s.m_mutex);
    // Read under the lock: every move apart is made under it too.
    const uint64_t moved = gMovedApart.load(std::memory_order_acquire);
    auto known = s.m_files.find(path);
    if (stamp != nullptr)
    {
        // The stamp read last stands for the file's commits: the same stamp,
        // no commit since and the generation stays; another, a commit since
        // (in a task or not) and a new generation, with no event read. A
        // file first looked at through its stamp is not watched: its log
        // index tells every commit, and a watch would cost every write of
        // any process to its directory an event queued for this one.
        if (known == s.m_files.end())
        {
            sWatched w;
            w.m_stamp = *stamp;
            w.m_stamped = true;
            w.m_generation = ++s.m_counter;
            known = s.m_files.emplace(path, w).first;
        }
        sWatched& w = known->second;
        if (!w.m_stamped || w.m_stamp != *stamp)
        {
            w.m_stamp = *stamp;
            w.m_stamped = true;
            w.m_generation = ++s.m_counter;
        }
        keepMemo(path, *stamp, w.m_generation, moved);
        return w.m_generation;
    }
    if (throughConnection && known != s.m_files.end() && known->second.m_wd < 0 && known->second.m_stamped)
    {
        // A file told by its stamp until now whose stamp cannot be read just
        // now (a writer changing the index header): a new generation, and
        // the stamp read next another. Not watched for that: a watch would
        // stay for the process's life.
        known->second.m_stamped = false;
        known->second.m_generation = ++s.m_counter;
        gMovedApart.fetch_add(1, std::memory_order_acq_rel);
        return known->second.m_generation;
    }
    if (s.m_fd < 0)
    {
        s.m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (s.m_fd < 0)
            return 0;
    }
    // The commits are counted before the events are read: one after that
    // count makes the next recent look-up read them again.
    const uint64_t commits = gCommits.load(std::memory_order_acquire);
    const int64_t now = recent ? monotonicNs() : 0;
    const bool taskRead = tTaskState.m_task != 0 && tTaskDrained == tTaskState.m_task && tCommitsDrained == commits;
    const bool recentRead =
        recent && commits == s.m_drainedCommits && now - s.m_drainedAtNs < kRecentNs && s.m_drainedAtNs != 0;
    if (!taskRead && !recentRead)
    {
        drainEvents(s);
        s.m_drainedCommits = commits;
        s.m_drainedAtNs = recent ? now : monotonicNs();
        tTaskDrained = tTaskState.m_task;
        tCommitsDrained = commits;
        known = s.m_files.find(path);  // the directory may have gone
    }
    if (known != s.m_files.end() && known->second.m_wd >= 0)
        return known->second.m_generation;

    // Watched from the first look without a stamp on: the file's directory,
    // for its writes (a file not in log mode, or looked at without a
    // connection), and its files created, removed or renamed (the file
    // replaced at its path).
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty())
        return 0;
    const int wd = ::inotify_add_watch(s.m_fd, dir.c_str(),
                                       IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (wd < 0)
        return 0;
    if (known == s.m_files.end())
        known = s.m_files.emplace(path, sWatched{}).first;
    sWatched& w = known->second;
    w.m_wd = wd;
    w.m_base = base;
    // What changed while it was not watched is not known: a new generation,
    // for the stamped look-ups of every thread too.
    w.m_generation = ++s.m_counter;
    gMovedApart.fetch_add(1, std::memory_order_acq_rel);
    return w.m_generation;
}
} // namespace
} // namespace DAL
