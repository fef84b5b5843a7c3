// Test helper without a test framework (tests, benchmarks): an IPC key
// range of the process's own, and the removal of every segment, semaphore
// and lock page of the range in use.
#pragma once

#include "sipSem.h"
#include "sipShmKey.h"
#include "sipDynShmUtils.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include <dirent.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

inline void sipShmTestClearRange();
inline void sipShmTestRemoveRange();

// The test key ranges: 0x80000000 to 0xBFFFFFFF, 2048 ranges of 0x80000
// keys. A node without a configured base takes its ranges at 0xC0000000 and
// above (made from its directory), the scripts' and node fixtures' nodes
// theirs at 0x40000000 to 0x7FFFFFFF: a test's range never meets a node's.
constexpr uint32_t kSipShmTestRangeSlots = 0x800;

inline uint32_t sipShmTestRangeBase(uint32_t slot)
{
    return 0x80000000u | ((slot % kSipShmTestRangeSlots) << 19);
}

inline bool sipShmTestKeyInTestRanges(uint32_t key) { return (key & 0xC0000000u) == 0x80000000u; }

// The kernel's lists of segments and semaphore sets (/proc/sysvipc/shm,
// /proc/sysvipc/sem): key, id and, for a segment, how many processes map it.
struct sSipShmTestIpcObject
{
    uint32_t key;
    int id;
    unsigned long attached;
};

inline std::vector<sSipShmTestIpcObject> sipShmTestIpcObjects(bool segments)
{
    std::vector<sSipShmTestIpcObject> out;
    if (FILE* f = std::fopen(segments ? "/proc/sysvipc/shm" : "/proc/sysvipc/sem", "r"))
    {
        char line[512];
        (void)std::fgets(line, sizeof line, f); // the heading
        while (std::fgets(line, sizeof line, f) != nullptr)
        {
            long long key = 0;
            int id = 0;
            unsigned long attached = 0;
            if (segments ? std::sscanf(line, "%lld %d %*o %*u %*d %*d %lu", &key, &id, &attached) == 3
                         : std::sscanf(line, "%lld %d", &key, &id) == 2)
                out.push_back({static_cast<uint32_t>(key), id, attached});
        }
        std::fclose(f);
    }
    return out;
}

// Whether a process still maps a segment of the range: a node that outlived
// the test that started it (killed before its clean-up) keeps its segments
// mapped, and a range taken over under it would meet that node's store.
inline bool sipShmTestRangeMapped(uint32_t base)
{
    const uint32_t rangeMask = ~static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX);
    for (const sSipShmTestIpcObject& seg : sipShmTestIpcObjects(true))
        if ((seg.key & rangeMask) == base && seg.attached != 0)
            return true;
    return false;
}

// Removes every segment (one still mapped goes when its last process lets
// go), semaphore set and lock page of the range but its claim, whatever
// index made them, as the kernel lists them. The claim is its holder's to
// remove, last, so that the range is never unclaimed while anything of it is
// left. A store keeps its node header at index 1, beside the pools' indexes:
// left behind, it marks the range as the node's of another directory to
// every later uagate given the range, which then refuses to start.
inline void sipShmTestRemoveRangeObjects(uint32_t base)
{
    const uint32_t rangeMask = ~static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX);
    const uint32_t claimKey = base | static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX);
    for (const sSipShmTestIpcObject& seg : sipShmTestIpcObjects(true))
        if ((seg.key & rangeMask) == base && seg.key != claimKey)
            ::shmctl(seg.id, IPC_RMID, nullptr);
    for (const sSipShmTestIpcObject& set : sipShmTestIpcObjects(false))
        if ((set.key & rangeMask) == base)
        {
            ::semctl(set.id, 0, IPC_RMID);
            sipSemRemoveLockPage(static_cast<int>(set.key));
        }
    // The lock pages whose sets are gone already ("sipsem.<uid>.<key>").
    char prefix[32];
    const int len = std::snprintf(prefix, sizeof prefix, "sipsem.%u.", static_cast<unsigned>(::getuid()));
    std::vector<uint32_t> pages;
    if (DIR* dir = ::opendir("/dev/shm"))
    {
        while (const dirent* e = ::readdir(dir))
        {
            const char* hex = e->d_name + len;
            if (std::strncmp(e->d_name, prefix, static_cast<std::size_t>(len)) == 0 && std::strlen(hex) == 8 &&
                std::strspn(hex, "0123456789abcdef") == 8)
            {
                const auto key = static_cast<uint32_t>(std::strtoul(hex, nullptr, 16));
                if ((key & rangeMask) == base)
                    pages.push_back(key);
            }
        }
        ::closedir(dir);
    }
    for (uint32_t key : pages)
        sipSemRemoveLockPage(static_cast<int>(key));
}

// The range's claim: a one-byte segment at its last index, made exclusively,
// so that two processes starting together never take the same range (the
// segments and semaphores a test makes come later, and not every test makes
// the ones looked for below). A claim whose maker has died is taken over
// once everything it left in the range is removed. What a claimed range
// still holds (a process that lost its claim, or never cleaned up, left it
// there) goes at the claim: the claimant starts on an empty range.
inline bool sipShmTestClaimRange(uint32_t base)
{
    const key_t key = static_cast<key_t>(base | static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX));
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (const int made = ::shmget(key, 1, IPC_CREAT | IPC_EXCL | 0600); made >= 0)
        {
            if (!sipShmTestRangeMapped(base))
            {
                sipShmTestRemoveRangeObjects(base);
                return true;
            }
            ::shmctl(made, IPC_RMID, nullptr); // unclaimed, yet in use: left alone
            return false;
        }
        const int id = ::shmget(key, 0, 0);
        shmid_ds ds{};
        if (id < 0 || ::shmctl(id, IPC_STAT, &ds) != 0)
            return false;
        if (::kill(ds.shm_cpid, 0) == 0 || errno != ESRCH)
            return false; // its maker is alive
        if (sipShmTestRangeMapped(base))
            return false; // a process its maker started still uses it
        // The dead claim by its id: one another process made meanwhile (it
        // took the range over first) has another.
        sipShmTestRemoveRangeObjects(base);
        ::shmctl(id, IPC_RMID, nullptr);
    }
    return false;
}

// Whether a claim segment's maker is gone.
inline bool sipShmTestMakerGone(key_t claimKey)
{
    const int id = ::shmget(claimKey, 0, 0);
    shmid_ds ds{};
    return id >= 0 && ::shmctl(id, IPC_STAT, &ds) == 0 && ::kill(ds.shm_cpid, 0) != 0 && errno == ESRCH;
}

// Removes the ranges whose claim's maker has died, with every segment no
// process maps and every semaphore in them. A test process killed before
// its clean-up leaves its whole range behind, and a range is taken over
// only by the next process whose id picks that slot: without this sweep
// such leftovers pile up, run after run, until the system's segment limit
// refuses the segments of every new test. From the kernel's lists; the
// range pick sweeps once per process, and only the test ranges.
inline void sipShmTestSweepDeadRanges()
{
    const uint32_t rangeMask = ~static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX);
    std::set<uint32_t> dead;
    std::vector<sSipShmTestIpcObject> segments;
    for (const sSipShmTestIpcObject& seg : sipShmTestIpcObjects(true))
    {
        if (!sipShmTestKeyInTestRanges(seg.key))
            continue;
        segments.push_back(seg);
        if ((seg.key & static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX)) == static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX) &&
            sipShmTestMakerGone(static_cast<key_t>(seg.key)))
            dead.insert(seg.key & rangeMask);
    }
    // A range a process still maps is in use (a node that outlived its test):
    // neither swept nor given to another test.
    for (const sSipShmTestIpcObject& seg : segments)
        if (seg.attached != 0)
            dead.erase(seg.key & rangeMask);
    if (dead.empty())
        return;
    for (const sSipShmTestIpcObject& seg : segments)
        if (seg.attached == 0 && dead.count(seg.key & rangeMask) != 0 &&
            (seg.key & static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX)) != static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX))
            ::shmctl(seg.id, IPC_RMID, nullptr);
    for (const sSipShmTestIpcObject& set : sipShmTestIpcObjects(false))
        if (dead.count(set.key & rangeMask) != 0)
            ::semctl(set.id, 0, IPC_RMID);
    // The claims last, each only while its maker is still gone (another
    // process may have taken the range over meanwhile).
    for (uint32_t base : dead)
    {
        const key_t claim = static_cast<key_t>(base | static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX));
        if (sipShmTestMakerGone(claim))
            ::shmctl(::shmget(claim, 0, 0), IPC_RMID, nullptr);
    }
}

// Chooses, claims and sets a test key range nobody uses, the first free one
// from the slot of the process id on. False when every range is taken.
inline bool sipShmTestPickRange()
{
    static bool swept = false;
    if (!swept)
        sipShmTestSweepDeadRanges();
    swept = true;
    uint32_t slot = static_cast<uint32_t>(::getpid()) % kSipShmTestRangeSlots;
    for (uint32_t tries = 0; tries < kSipShmTestRangeSlots; ++tries, slot = (slot + 1) % kSipShmTestRangeSlots)
    {
        const uint32_t base = sipShmTestRangeBase(slot);
        // A range in use by another process shows its lock segment or lock.
        if (::shmget(static_cast<key_t>(base | 3u), 0, 0) >= 0 || ::semget(static_cast<key_t>(base | 400u), 0, 0) >= 0)
            continue;
        if (!sipShmTestClaimRange(base))
            continue;
        if (!sipSetShmKeyBase(base))
            return false;
        // What a process that never cleaned up left in the range goes first.
        sipShmTestClearRange();
        return true;
    }
    return false;
}

inline void sipShmTestRemoveShm(int index)
{
    const int id = ::shmget(sipGetShmKey(index), 0, 0);
    if (id >= 0)
        ::shmctl(id, IPC_RMID, nullptr);
}

// Every index the pools can have used in the range in use: segments of types
// 0..23 with blocks 0..22 (free list, element, string and table blocks, the
// second table of the QSIG type, the hot-desking records) and the block of
// publish marks, the special ones, and every semaphore index below 1024.
inline void sipShmTestClearRange()
{
    for (int type = 0; type <= 23; ++type)
    {
        for (int block = 0; block <= 22; ++block)
            sipShmTestRemoveShm((type + 1) * 1000 + block);
        sipShmTestRemoveShm((type + 1) * 1000 + DYN_SHM_MARK_BLOCK);
    }
    sipShmTestRemoveShm(2);
    sipShmTestRemoveShm(3);
    for (int index = 1; index < 1024; ++index)
    {
        const int id = ::semget(sipGetShmKey(index), 0, 0);
        if (id >= 0)
            ::semctl(id, 0, IPC_RMID);
        sipSemRemoveLockPage(sipGetShmKey(index));
    }
}

// Whether the range's claim is another process's that still runs: the range
// is that process's, whatever this one's key base says.
inline bool sipShmTestRangeHeldElsewhere(uint32_t base)
{
    const int id = ::shmget(static_cast<key_t>(base | static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX)), 0, 0);
    shmid_ds ds{};
    if (id < 0 || ::shmctl(id, IPC_STAT, &ds) != 0 || ds.shm_cpid == ::getpid())
        return false;
    return ::kill(ds.shm_cpid, 0) == 0 || errno != ESRCH;
}

// Whether this process made the range's claim.
inline bool sipShmTestRangeClaimedHere(uint32_t base)
{
    const int id = ::shmget(static_cast<key_t>(base | static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX)), 0, 0);
    shmid_ds ds{};
    return id >= 0 && ::shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_cpid == ::getpid();
}

// The range in use, every object of it whatever index made it, and its claim
// last. A range another live process has claimed since (this process gave
// it up before, or never had it) is left alone.
inline void sipShmTestRemoveRange()
{
    const uint32_t base = sipGetShmKeyBase();
    if (sipShmTestRangeHeldElsewhere(base))
        return;
    const int claim = ::shmget(static_cast<key_t>(base | static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX)), 0, 0);
    sipShmTestClearRange();
    sipShmTestRemoveRangeObjects(base);
    if (claim >= 0)
        ::shmctl(claim, IPC_RMID, nullptr);
}
