// System V IPC key ranges of a test's own nodes: 0x80000 keys from a base.
// A node's SIP store keeps its segments and semaphore sets under base |
// index, each set's lock in the page "/dev/shm/sipsem.<uid>.<8 hex digits of
// the key>". The node fixtures take their ranges at 0x40000000-0x7FFFFFFF,
// claimed by a one-byte segment at the last index (0x7FFFF) made
// exclusively, so that two test processes never take one range.
//
// Read from the kernel's lists (/proc/sysvipc/shm and sem), so that a
// removal takes every object of the range whatever index made it, and
// touches nothing outside it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vyttest
{
constexpr uint32_t kKeyRangeSize = 0x80000u;
constexpr uint32_t kKeyRangeClaimIndex = 0x7FFFFu;
constexpr uint32_t kNodeKeyRangeFirst = 0x40000000u;   // the node fixtures' 2048 ranges
constexpr uint32_t kNodeKeyRangeSlots = 0x800u;

inline bool keyInRange(uint32_t key, uint32_t base) { return (key & ~(kKeyRangeSize - 1)) == base; }

struct sIpcObject
{
    uint32_t key = 0;
    int id = -1;
    unsigned long attached = 0;   // segments: processes mapping it
};

// The segments ("/proc/sysvipc/shm") or semaphore sets ("/proc/sysvipc/sem")
// whose key the test says it wants.
template <typename F>
std::vector<sIpcObject> ipcObjects(const char* list, F wanted)
{
    std::vector<sIpcObject> found;
    const bool segments = std::strstr(list, "shm") != nullptr;
    if (std::FILE* f = std::fopen(list, "r"))
    {
        char line[512];
        (void)std::fgets(line, sizeof line, f);   // the heading
        while (std::fgets(line, sizeof line, f) != nullptr)
        {
            long long key = 0;
            sIpcObject o;
            // shm: key shmid perms size cpid lpid nattch ...
            const int n = segments ? std::sscanf(line, "%lld %d %*o %*u %*d %*d %lu", &key, &o.id, &o.attached)
                                   : std::sscanf(line, "%lld %d", &key, &o.id);
            o.key = static_cast<uint32_t>(key);
            if (n >= 2 && wanted(o.key))
                found.push_back(o);
        }
        std::fclose(f);
    }
    return found;
}

inline std::vector<sIpcObject> segmentsInRange(uint32_t base)
{
    return ipcObjects("/proc/sysvipc/shm", [base](uint32_t k) { return keyInRange(k, base); });
}
inline std::vector<sIpcObject> setsInRange(uint32_t base)
{
    return ipcObjects("/proc/sysvipc/sem", [base](uint32_t k) { return keyInRange(k, base); });
}

// The name of the lock page of a key, without the directory.
inline std::string lockPageName(uint32_t key)
{
    char name[48];
    std::snprintf(name, sizeof name, "sipsem.%u.%08x", static_cast<unsigned>(::getuid()), static_cast<unsigned>(key));
    return name;
}

// Calls fn(name, key) for each lock page of this user in pageDir.
template <typename F>
void forEachLockPage(const std::string& pageDir, F fn)
{
    char prefix[32];
    const int len = std::snprintf(prefix, sizeof prefix, "sipsem.%u.", static_cast<unsigned>(::getuid()));
    DIR* dir = ::opendir(pageDir.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::pair<std::string, uint32_t>> pages;
    while (const dirent* e = ::readdir(dir))
    {
        const char* hex = e->d_name + len;
        if (std::strncmp(e->d_name, prefix, static_cast<size_t>(len)) == 0 && std::strlen(hex) == 8 &&
            std::strspn(hex, "0123456789abcdef") == 8)
            pages.emplace_back(e->d_name, static_cast<uint32_t>(std::strtoul(hex, nullptr, 16)));
    }
    ::closedir(dir);
    for (const auto& [name, key] : pages)
        fn(name, key);
}

// The lock pages of this user in the range (names in pageDir).
inline std::vector<std::string> lockPagesInRange(uint32_t base, const std::string& pageDir = "/dev/shm")
{
    std::vector<std::string> pages;
    forEachLockPage(pageDir, [&](const std::string& name, uint32_t key) {
        if (keyInRange(key, base))
            pages.push_back(name);
    });
    return pages;
}

// What a range holds, for a test's check and a failure's message.
struct sKeyRangeCount
{
    std::size_t segments = 0;
    std::size_t sets = 0;
    std::size_t pages = 0;
    bool empty() const { return segments == 0 && sets == 0 && pages == 0; }
    std::string text() const
    {
        return std::to_string(segments) + " segments, " + std::to_string(sets) + " semaphore sets, " +
               std::to_string(pages) + " lock pages";
    }
};

// besidesClaim leaves the claim segment out of the count.
inline sKeyRangeCount countKeyRange(uint32_t base, bool besidesClaim = false)
{
    sKeyRangeCount c;
    for (const sIpcObject& s : segmentsInRange(base))
        c.segments += !(besidesClaim && s.key == (base | kKeyRangeClaimIndex));
    c.sets = setsInRange(base).size();
    c.pages = lockPagesInRange(base).size();
    return c;
}

// Removes every segment (one still mapped goes when its last process lets
// go), semaphore set and lock page of the range, the claim with them.
inline void removeKeyRange(uint32_t base)
{
    if (base == 0)
        return;
    for (const sIpcObject& s : segmentsInRange(base))
        ::shmctl(s.id, IPC_RMID, nullptr);
    for (const sIpcObject& s : setsInRange(base))
        ::semctl(s.id, 0, IPC_RMID);
    for (const std::string& page : lockPagesInRange(base))
        ::unlink(("/dev/shm/" + page).c_str());
}

// The process that made the range's claim, 0 when there is none (or the
// kernel cannot name it here).
inline pid_t claimMaker(uint32_t base)
{
    const int id = ::shmget(static_cast<key_t>(base | kKeyRangeClaimIndex), 0, 0);
    shmid_ds ds{};
    return id >= 0 && ::shmctl(id, IPC_STAT, &ds) == 0 ? ds.shm_cpid : 0;
}

// Whether a process is known to have ended (no such process, or a zombie);
// 0, a process of another pid namespace, is not.
inline bool processEnded(pid_t pid)
{
    if (pid <= 0)
        return false;
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    char line[512] = "";
    if (std::FILE* f = std::fopen(path, "r"))
    {
        (void)std::fgets(line, sizeof line, f);
        std::fclose(f);
    }
    const char* close = std::strrchr(line, ')');
    return close != nullptr && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

// Claims the range for this process: its claim segment made exclusively.
// False when another process holds it.
inline bool claimKeyRange(uint32_t base)
{
    return ::shmget(static_cast<key_t>(base | kKeyRangeClaimIndex), 1, IPC_CREAT | IPC_EXCL | 0600) >= 0;
}

// Removes the claimed ranges whose claim's maker has ended and which no
// process maps, with their lock pages: a test process killed before its
// clean-up (a time-out, a crash, its whole session killed) leaves its whole
// range, and its successor takes another one, so without this such ranges
// pile up run after run. The node fixtures' ranges (0x40000000-0x7FFFFFFF),
// the store tests' (0x80000000-0xBFFFFFFF, where a pair fixture runs its
// second node) and those made from a node directory (0xC0000000 and up),
// which a test claims while its node runs; a range without a claim (a load
// script's, a node's of its own) is never touched. Once per process is
// enough (the range pick calls it).
inline void sweepEndedNodeKeyRanges()
{
    const auto inNodeRanges = [](uint32_t k) { return k >= kNodeKeyRangeFirst; };
    const std::vector<sIpcObject> segments = ipcObjects("/proc/sysvipc/shm", inNodeRanges);
    std::vector<uint32_t> ended;
    for (const sIpcObject& s : segments)
        if ((s.key & kKeyRangeClaimIndex) == kKeyRangeClaimIndex && processEnded(claimMaker(s.key & ~kKeyRangeClaimIndex)))
            ended.push_back(s.key & ~kKeyRangeClaimIndex);
    for (const uint32_t base : ended)
    {
        bool mapped = false;
        for (const sIpcObject& s : segments)
            mapped = mapped || (keyInRange(s.key, base) && s.attached != 0);
        // Looked at again just before: another process may have taken the
        // range over meanwhile.
        if (!mapped && processEnded(claimMaker(base)))
            removeKeyRange(base);
    }
    // The store tests' own sweep of their ranges leaves the lock pages: a
    // page of a store test range whose set is gone and whose range nobody
    // claims (their ranges are claimed for as long as they are used) goes.
    forEachLockPage("/dev/shm", [](const std::string& name, uint32_t key) {
        const uint32_t claim = (key & ~(kKeyRangeSize - 1)) | kKeyRangeClaimIndex;
        if ((key & 0xC0000000u) == 0x80000000u && ::semget(static_cast<key_t>(key), 0, 0) < 0 && errno == ENOENT &&
            ::shmget(static_cast<key_t>(claim), 0, 0) < 0 && errno == ENOENT)
            ::unlink(("/dev/shm/" + name).c_str());
    });
}

// Claims a node range no process uses (no object in it), the first from the
// slot on: its base, 0 when every range is taken. The claim is this
// process's until removeKeyRange.
inline uint32_t claimNodeKeyRange(uint32_t firstSlot)
{
    for (uint32_t i = 0; i < kNodeKeyRangeSlots; ++i)
    {
        const uint32_t base = kNodeKeyRangeFirst | (((firstSlot + i) % kNodeKeyRangeSlots) << 19);
        if (!countKeyRange(base).empty())
            continue;
        if (!claimKeyRange(base))
            continue;
        if (countKeyRange(base, true).empty())
            return base;
        // Another process began to use it: only the claim goes.
        ::shmctl(::shmget(static_cast<key_t>(base | kKeyRangeClaimIndex), 0, 0), IPC_RMID, nullptr);
    }
    return 0;
}

// Objects as a node's programs leave them, for the tests of their clean-up.

// Runs fn in a child process and waits for its end, so that what it made was
// made by a process that is gone. False when the child failed (fn false).
template <typename F>
bool inEndedProcess(F fn)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(fn() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

union uTestSemArg
{
    int val;
    semid_ds* buf;
    unsigned short* array;
};

// Makes (or opens) a set laid out as the SIP store's and set up as it sets
// one up: three semaphores, value, open count (10000 while nobody has the
// set open) and set-up lock, the values set under the lock (with undo).
// The set id, or -1.
inline int makeStoreSet(uint32_t key)
{
    const int id = ::semget(static_cast<key_t>(key), 3, IPC_CREAT | 0600);
    sembuf lock[] = {{2, 0, 0}, {2, 1, SEM_UNDO}};
    if (id < 0 || ::semop(id, lock, 2) != 0)
        return -1;
    if (::semctl(id, 1, GETVAL) == 0)
    {
        uTestSemArg arg{};
        arg.val = 0;
        ::semctl(id, 0, SETVAL, arg);
        arg.val = 10000;
        ::semctl(id, 1, SETVAL, arg);
    }
    sembuf unlock{2, -1, SEM_UNDO};
    return ::semop(id, &unlock, 1) == 0 ? id : -1;
}

// Counts this process as having the set open, given back when it ends.
inline bool openStoreSet(int id)
{
    sembuf op{1, -1, SEM_UNDO};
    return ::semop(id, &op, 1) == 0;
}

// A lock page of the key in dir.
inline bool makeLockPage(uint32_t key, const std::string& dir = "/dev/shm")
{
    const int fd = ::open((dir + "/" + lockPageName(key)).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A segment of the key, made by an ended process and mapped by none.
inline bool leaveSegment(uint32_t key)
{
    return inEndedProcess([key] { return ::shmget(static_cast<key_t>(key), 4096, IPC_CREAT | 0600) >= 0; });
}

// A store set opened and closed again by an ended process, with its lock page.
inline bool leaveStoreSet(uint32_t key, const std::string& pageDir = "/dev/shm")
{
    return inEndedProcess([key] {
               const int id = makeStoreSet(key);
               return id >= 0 && openStoreSet(id);
           }) &&
           makeLockPage(key, pageDir);
}
} // namespace vyttest
