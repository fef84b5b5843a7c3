// The node's IPC key range: its base, and the removal of the semaphore sets
// and lock pages ended processes left in it.
#include "VytNodeKeyRange.h"

#include "VytPaths.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string_view>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vyt::node
{
namespace
{
constexpr uint32_t INDEX_BITS = KEY_RANGE_SIZE - 1;
// The store's semaphore sets: 0 value, 1 open count (10000 while nobody has
// the set open, less one for each process that has it), 2 set-up lock.
constexpr int STORE_SET_SIZE = 3;
constexpr int STORE_NOBODY_OPEN = 10000;

bool inRange(uint32_t key, uint32_t base) { return (key & ~INDEX_BITS) == base; }

// Whether the process is known to have ended: no such process, or a zombie
// (its other threads may still be ending). 0 (a process the kernel cannot
// name in this pid namespace) is not.
bool processGone(pid_t pid)
{
    if (pid <= 0)
        return false;
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    char line[512];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // "pid (comm) state ...": the command may hold spaces and parentheses.
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return close != nullptr && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

// Whether the process is ending: its main thread a zombie (other threads may
// still run and map its memory) or its exit begun.
bool processEnding(const std::string& procDir, const char* pid)
{
    std::FILE* f = std::fopen((procDir + "/" + pid + "/stat").c_str(), "r");
    if (f == nullptr)
        return false;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // "pid (comm) state ppid pgrp session tty tpgid flags ...": the command
    // may hold spaces and parentheses.
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    if (close == nullptr || close[1] != ' ')
        return false;
    const char state = close[2];
    unsigned long flags = 0;
    constexpr unsigned long PF_EXITING_FLAG = 0x4;
    const bool haveFlags = std::sscanf(close + 3, " %*d %*d %*d %*d %*d %lu", &flags) == 1;
    return state == 'Z' || state == 'X' || (haveFlags && (flags & PF_EXITING_FLAG) != 0);
}

// How many mappings of the segments (their ids) the memory of the process
// holds: its maps name each "/SYSV<key in hex>" with the segment's id as the
// inode, one line (and one attachment the kernel counts) a mapping. Read
// through each of its threads: a zombie main thread has no memory, a thread
// still running has. 0 for a memory that cannot be read.
std::size_t mappingsOf(const std::string& procDir, const char* pid, const std::vector<int>& ids)
{
    const std::string tasks = procDir + "/" + pid + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr)
        return 0;
    std::size_t found = 0;
    bool memoryRead = false;   // the threads share one memory: one read tells
    while (const dirent* e = memoryRead ? nullptr : ::readdir(dir))
    {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::FILE* f = std::fopen((tasks + "/" + e->d_name + "/maps").c_str(), "r");
        if (f == nullptr)
            continue;
        char line[1024];
        while (std::fgets(line, sizeof line, f) != nullptr)
        {
            memoryRead = true;
            unsigned long inode = 0;
            if (std::strstr(line, "/SYSV") == nullptr || std::sscanf(line, "%*s %*s %*s %*s %lu", &inode) != 1)
                continue;
            for (const int id : ids)
                found += inode == static_cast<unsigned long>(id) ? 1 : 0;
        }
        std::fclose(f);
    }
    ::closedir(dir);
    return found;
}

// Whether the process is one of the node's: the environment it started with
// (what the daemon gives each program, and what a child a program forks
// inherits; an orphan of an earlier run of the node has it too) names a
// program (VYT_LOGICAL_NAME) of the node's directory and id. A reader
// started by hand or by a test has no program name.
bool processOfNode(const std::string& procDir, const char* pid, const sNodeIdentity& node)
{
    std::FILE* f = std::fopen((procDir + "/" + pid + "/environ").c_str(), "r");
    if (f == nullptr)
        return false;
    std::string env;
    char chunk[4096];
    constexpr std::size_t MOST = 1u << 20;
    for (std::size_t n = 0; env.size() < MOST && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        env.append(chunk, n);
    std::fclose(f);
    const std::string dir = "VYT_NODE_DIR=" + node.dir;
    const std::string id = "VYT_NODE_ID=" + std::to_string(node.id);
    bool named = false;
    bool dirMatches = false;
    bool idMatches = false;
    for (std::size_t at = 0; at < env.size();)
    {
        std::size_t end = env.find('\0', at);
        if (end == std::string::npos)
            end = env.size();
        const std::string_view entry(env.data() + at, end - at);
        named = named || (entry.size() > 17 && entry.substr(0, 17) == "VYT_LOGICAL_NAME=");
        dirMatches = dirMatches || entry == dir;
        idMatches = idMatches || entry == id;
        at = end + 1;
    }
    return named && dirMatches && idMatches;
}

// The ids of a kernel list (/proc/sysvipc/shm or sem) whose key lies in the range.
std::vector<int> idsInRange(const char* list, uint32_t base)
{
    std::vector<int> ids;
    std::FILE* f = std::fopen(list, "r");
    if (f == nullptr)
        return ids;
    char line[512];
    (void)std::fgets(line, sizeof line, f);   // the heading
    while (std::fgets(line, sizeof line, f) != nullptr)
    {
        long long key = 0;
        int id = -1;
        if (std::sscanf(line, "%lld %d", &key, &id) == 2 && id >= 0 && inRange(static_cast<uint32_t>(key), base))
            ids.push_back(id);
    }
    std::fclose(f);
    return ids;
}

// What holds the segments (their ids) of the range: whether a process that
// is ending or one of the node's maps one, and how many of their mappings
// the memories of the machine's processes show.
struct sHolders
{
    bool waited = false;
    std::size_t shown = 0;
};

sHolders holdersOf(const std::string& procDir, const std::vector<int>& ids, const sNodeIdentity& node)
{
    sHolders holders;
    DIR* proc = ::opendir(procDir.c_str());
    if (proc == nullptr)
        return holders;
    while (const dirent* e = ::readdir(proc))
    {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        const std::size_t mappings = mappingsOf(procDir, e->d_name, ids);
        holders.shown += mappings;
        holders.waited = holders.waited ||
                         (mappings != 0 && (processEnding(procDir, e->d_name) ||
                                            (!node.dir.empty() && processOfNode(procDir, e->d_name, node))));
    }
    ::closedir(proc);
    return holders;
}

union uSemArg
{
    int val;
    semid_ds* buf;
    unsigned short* array;
};

// Whether a set may go: no live process changed it last, nobody has it open.
bool setIsStale(int id)
{
    semid_ds ds{};
    uSemArg arg{};
    arg.buf = &ds;
    if (::semctl(id, 0, IPC_STAT, arg) != 0)
        return false;
    const int count = static_cast<int>(ds.sem_nsems);
    for (int n = 0; n < count; ++n)
    {
        const int pid = ::semctl(id, n, GETPID);
        if (pid < 0 || !processGone(pid))
            return false;
    }
    // The last changers are gone, yet a process that opened the set before
    // them may still have it open: the store's count says so.
    if (count == STORE_SET_SIZE)
    {
        const int open = ::semctl(id, 1, GETVAL);
        if (open != 0 && open != STORE_NOBODY_OPEN)
            return false;
    }
    return true;
}

// The key of a lock page name of this user ("sipsem.<uid>.<8 hex digits>"),
// or false.
bool pageKey(const char* name, uint32_t& key)
{
    char prefix[32];
    const int len = std::snprintf(prefix, sizeof prefix, "sipsem.%u.", static_cast<unsigned>(::getuid()));
    if (len <= 0 || std::strncmp(name, prefix, static_cast<size_t>(len)) != 0)
        return false;
    const char* hex = name + len;
    if (std::strlen(hex) != 8 || std::strspn(hex, "0123456789abcdef") != 8)
        return false;
    key = static_cast<uint32_t>(std::strtoul(hex, nullptr, 16));
    return true;
}
} // namespace

uint32_t keyRangeOfDir(const std::string& nodeDir, int nodeId)
{
    static_assert(KEY_RANGE_SIZE == 0x80000u, "node 2's range follows node 1's");
    return vyt::nodeKeyBaseOfDir(nodeDir, nodeId);
}

uint32_t nodeKeyRange(const std::string& configured, const std::string& nodeDir, int nodeId)
{
    if (configured.empty())
        return keyRangeOfDir(nodeDir, nodeId);
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(configured.c_str(), &end, 0);
    if (errno != 0 || end == configured.c_str() || *end != '\0' || configured[0] == '-' || v == 0 ||
        v > UINT32_MAX || (v & INDEX_BITS) != 0)
        return 0;
    return static_cast<uint32_t>(v);
}

sKeyRangeSweep sweepKeyRange(uint32_t base, const std::string& pageDir)
{
    sKeyRangeSweep sweep;
    if (base == 0 || (base & INDEX_BITS) != 0)
        return sweep;
    for (const int id : idsInRange("/proc/sysvipc/sem", base))
    {
        if (!setIsStale(id))
            ++sweep.kept;
        else if (::semctl(id, 0, IPC_RMID) == 0)
            ++sweep.sets;
    }
    // The pages last: a page whose set is gone (just now or before) goes too.
    if (DIR* dir = ::opendir(pageDir.c_str()))
    {
        std::vector<std::string> stale;
        while (const dirent* e = ::readdir(dir))
        {
            uint32_t key = 0;
            if (!pageKey(e->d_name, key) || !inRange(key, base))
                continue;
            if (::semget(static_cast<key_t>(key), 0, 0) < 0 && errno == ENOENT)
                stale.emplace_back(e->d_name);
            else
                ++sweep.kept;
        }
        ::closedir(dir);
        for (const std::string& name : stale)
            if (::unlink((pageDir + "/" + name).c_str()) == 0)
                ++sweep.pages;
    }
    return sweep;
}

bool awaitNodeHolders(uint32_t base, const sNodeIdentity& node, int timeoutMs, const std::string& procDir)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const std::vector<int> ids = idsInRange("/proc/sysvipc/shm", base);
        std::size_t attached = 0;
        for (const int id : ids)
        {
            shmid_ds ds{};
            if (::shmctl(id, IPC_STAT, &ds) == 0)
                attached += ds.shm_nattch;
        }
        if (attached == 0)
            return true;
        // A segment still mapped is waited for while a process that is
        // ending or one of the node's (a program, what it forked, one of an
        // earlier run not yet ended) maps it, or while a mapping the kernel
        // counts shows in no process's memory: that of a process whose last
        // thread has let go of its memory, which is being torn down (by that
        // thread, or by a reader of the process's /proc files that held the
        // memory for a moment and so tears it down itself, after the process
        // has been reaped). A live reader outside the node (a test, the dump
        // mode) is none of these.
        const sHolders holders = holdersOf(procDir, ids, node);
        if (!holders.waited && holders.shown >= attached)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        ::usleep(10000);
    }
}

std::string describeSweep(uint32_t base, const sKeyRangeSweep& sweep)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "IPC key range 0x%08x: removed %d semaphore sets, %d lock pages; %d in use kept",
                  static_cast<unsigned>(base), sweep.sets, sweep.pages, sweep.kept);
    return text;
}
} // namespace vyt::node
