// The test key ranges: a range whose claiming process died without its
// clean-up is swept, with its segments and semaphores, by the next process
// that picks a range; a live process's range is left alone; a range is
// claimed empty and given up whole, whatever index made its objects.
#include "sipShmTestRange.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A range base inside the test space that no process id picks first (the
// pick starts at the slot of its process id and walks on).
uint32_t freeBase()
{
    for (uint32_t slot = kSipShmTestRangeSlots - 1; slot > 0; --slot)
    {
        const uint32_t base = sipShmTestRangeBase(slot);
        if (::shmget(static_cast<key_t>(base | 0x7FFFFu), 0, 0) < 0)
            return base;
    }
    return 0;
}

// In a child: claims the range, makes two segments and a semaphore, then
// either ends at once (dead claim) or waits on the pipe (live claim).
pid_t leaveRange(uint32_t base, bool stayAlive, int (&fds)[2])
{
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const bool ok = ::shmget(static_cast<key_t>(base | 0x7FFFFu), 1, IPC_CREAT | IPC_EXCL | 0600) >= 0 &&
                        ::shmget(static_cast<key_t>(base | 1001u), 4096, IPC_CREAT | 0600) >= 0 &&
                        ::shmget(static_cast<key_t>(base | 2001u), 4096, IPC_CREAT | 0600) >= 0 &&
                        ::semget(static_cast<key_t>(base | 400u), 1, IPC_CREAT | 0600) >= 0;
        char c = ok ? 'y' : 'n';
        (void)!::write(fds[1], &c, 1);
        while (stayAlive)
            ::pause(); // until the test kills it
        ::_exit(0);
    }
    char c = 0;
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    return pid;
}

bool segmentThere(uint32_t key)
{
    return ::shmget(static_cast<key_t>(key), 0, 0) >= 0;
}
} // namespace

TEST(SipShmTestRange, ARangeLeftByADeadProcessIsSweptAndALiveOneKept)
{
    const uint32_t deadBase = freeBase();
    ASSERT_NE(deadBase, 0u);
    int deadPipe[2];
    // The child is reaped only right before the sweep: until then it is a
    // zombie, alive to every other test process's sweep (tests run in
    // parallel, and each sweeps at its first range pick).
    const pid_t dead = leaveRange(deadBase, false, deadPipe);
    ASSERT_GT(dead, 0);

    uint32_t liveBase = 0;
    for (uint32_t slot = (deadBase >> 19) % kSipShmTestRangeSlots - 1; slot > 0 && liveBase == 0; --slot)
    {
        const uint32_t base = sipShmTestRangeBase(slot);
        if (!segmentThere(base | 0x7FFFFu))
            liveBase = base;
    }
    ASSERT_NE(liveBase, 0u);
    int livePipe[2];
    const pid_t live = leaveRange(liveBase, true, livePipe);
    ASSERT_GT(live, 0);
    // The live child ends with the test, also when an assertion ends it early.
    struct sReaper
    {
        pid_t pid;
        ~sReaper()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{live};

    ASSERT_TRUE(segmentThere(deadBase | 1001u));
    ::waitpid(dead, nullptr, 0);
    // Ours or a parallel test process's sweep: the dead range goes.
    sipShmTestSweepDeadRanges();
    EXPECT_FALSE(segmentThere(deadBase | 1001u));
    EXPECT_FALSE(segmentThere(deadBase | 2001u));
    EXPECT_FALSE(segmentThere(deadBase | 0x7FFFFu));
    EXPECT_LT(::semget(static_cast<key_t>(deadBase | 400u), 0, 0), 0);
    EXPECT_TRUE(segmentThere(liveBase | 1001u));
    EXPECT_TRUE(segmentThere(liveBase | 0x7FFFFu));
    EXPECT_GE(::semget(static_cast<key_t>(liveBase | 400u), 0, 0), 0);

    // The live child ends and its range is removed by hand here.
    ::kill(live, SIGKILL);
    for (uint32_t index : {1001u, 2001u, 0x7FFFFu})
        ::shmctl(::shmget(static_cast<key_t>(liveBase | index), 0, 0), IPC_RMID, nullptr);
    ::semctl(::semget(static_cast<key_t>(liveBase | 400u), 0, 0), 0, IPC_RMID);
    for (int fd : {deadPipe[0], deadPipe[1], livePipe[0], livePipe[1]})
        ::close(fd);
}

// A range whose claiming test died while a process it started (a node) still
// maps a segment there is in use: the sweep leaves it and no other test
// claims it, until nothing maps it any more.
TEST(SipShmTestRange, ARangeStillMappedAfterItsClaimantDiedIsNotTakenOver)
{
    const uint32_t saved = sipGetShmKeyBase();
    const uint32_t base = freeBase();
    ASSERT_NE(base, 0u);
    int fds[2];
    const pid_t dead = leaveRange(base, false, fds);
    ASSERT_GT(dead, 0);
    // This process plays the node that outlived its test: it maps the segment
    // while the claimant is still a zombie (alive to the sweeps of parallel
    // test processes), so no sweep ever sees the range dead and unmapped.
    void* mapped = ::shmat(::shmget(static_cast<key_t>(base | 1001u), 0, 0), nullptr, 0);
    ASSERT_NE(mapped, reinterpret_cast<void*>(-1));
    ::waitpid(dead, nullptr, 0);

    sipShmTestSweepDeadRanges();
    EXPECT_TRUE(segmentThere(base | 0x7FFFFu)) << "the claim stays";
    EXPECT_TRUE(segmentThere(base | 2001u));
    EXPECT_FALSE(sipShmTestClaimRange(base));
    // Without the claim (a sweep of an older build removed it), a new claim
    // is not kept either.
    ::shmctl(::shmget(static_cast<key_t>(base | 0x7FFFFu), 0, 0), IPC_RMID, nullptr);
    EXPECT_FALSE(sipShmTestClaimRange(base));
    EXPECT_FALSE(segmentThere(base | 0x7FFFFu));

    ::shmdt(mapped);
    sipShmTestSweepDeadRanges(); // nothing claims it now: a plain leftover
    EXPECT_TRUE(sipShmTestClaimRange(base)) << "once unmapped, the range is free again";
    sipSetShmKeyBase(base);
    sipShmTestRemoveRange();
    // The process's own range again: the later tests' segments go there, not
    // into the top range a later pick of a free range takes.
    sipSetShmKeyBase(saved);
    for (uint32_t index : {1001u, 2001u, 0x7FFFFu})
        ::shmctl(::shmget(static_cast<key_t>(base | index), 0, 0), IPC_RMID, nullptr);
    ::semctl(::semget(static_cast<key_t>(base | 400u), 0, 0), 0, IPC_RMID);
    for (int fd : fds)
        ::close(fd);
}

namespace
{
// The keys of the range's segments and sets, as the kernel lists them
// ("s<index>" and "m<index>" in hex, the claim "s7ffff").
std::string rangeObjects(uint32_t base)
{
    std::string found;
    for (const char* list : {"/proc/sysvipc/shm", "/proc/sysvipc/sem"})
        if (FILE* f = std::fopen(list, "r"))
        {
            char line[512];
            (void)std::fgets(line, sizeof line, f);
            long long key = 0;
            while (std::fgets(line, sizeof line, f) != nullptr)
                if (std::sscanf(line, "%lld", &key) == 1 && (static_cast<uint32_t>(key) & ~0x7FFFFu) == base)
                {
                    char one[16];
                    std::snprintf(one, sizeof one, "%s%x ", list[15] == 'h' ? "s" : "m",
                                  static_cast<uint32_t>(key) & 0x7FFFFu);
                    found += one;
                }
            std::fclose(f);
        }
    return found;
}

// Leaves, from a process that ends at once, a store's node segment (index
// 1), a segment and a set at indexes the pools' list does not name, and
// with claim the range's claim. The process is waited for but not reaped:
// a zombie, alive to every other test process's sweep (tests run in
// parallel, and each sweeps at its first range pick), until the caller
// reaps it.
pid_t leaveStoreObjects(uint32_t base, bool claim)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const bool ok = (!claim || ::shmget(static_cast<key_t>(base | 0x7FFFFu), 1, IPC_CREAT | IPC_EXCL | 0600) >= 0) &&
                        ::shmget(static_cast<key_t>(base | 1u), 8192, IPC_CREAT | 0600) >= 0 &&
                        ::shmget(static_cast<key_t>(base | 0x12345u), 4096, IPC_CREAT | 0600) >= 0 &&
                        ::semget(static_cast<key_t>(base | 0x2000u), 3, IPC_CREAT | 0600) >= 0;
        ::_exit(ok ? 0 : 1);
    }
    siginfo_t ended{};
    EXPECT_TRUE(pid > 0 && ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) == 0 &&
                ended.si_code == CLD_EXITED && ended.si_status == 0);
    return pid;
}

// A range of the test space that holds nothing at all, from the top down
// (the picks start at the slot of their process id and walk on); 0 when
// none is.
uint32_t emptyBase()
{
    for (uint32_t slot = kSipShmTestRangeSlots - 1; slot > 0; --slot)
        if (rangeObjects(sipShmTestRangeBase(slot)).empty())
            return sipShmTestRangeBase(slot);
    return 0;
}
} // namespace

// What a process left in a range it claimed and died in, or in a range it
// gave up without removing its node segment: the next claimant starts on
// the claim alone (a node segment left there marks the range as the node's
// of another directory, and that node's uagate then refuses to start), and
// gives the range up whole.
TEST(SipShmTestRange, ARangeIsClaimedEmptyAndGivenUpWhole)
{
    const uint32_t saved = sipGetShmKeyBase();
    for (const bool deadClaim : {true, false})
    {
        SCOPED_TRACE(deadClaim ? "claim of a dead process" : "no claim");
        const uint32_t base = emptyBase();
        ASSERT_NE(base, 0u);
        const pid_t maker = leaveStoreObjects(base, deadClaim);
        const std::string left = rangeObjects(base);
        // Reaped only now: a parallel sweep of the dead claim from here on
        // leaves this claim the same empty range.
        ::waitpid(maker, nullptr, 0);
        ASSERT_EQ(left, deadClaim ? "s7ffff s1 s12345 m2000 " : "s1 s12345 m2000 ");
        ASSERT_TRUE(sipShmTestClaimRange(base));
        EXPECT_EQ(rangeObjects(base), "s7ffff ");

        sipSetShmKeyBase(base);
        ASSERT_GE(::shmget(static_cast<key_t>(base | 1u), 8192, IPC_CREAT | 0600), 0);
        ASSERT_GE(::semget(static_cast<key_t>(base | 0x2000u), 3, IPC_CREAT | 0600), 0);
        sipShmTestRemoveRange();
        EXPECT_EQ(rangeObjects(base), "");
        sipSetShmKeyBase(saved);
    }
}

// A range whose claim another live process holds is that process's, whatever
// this process's key base says (it gave the range up earlier, and the other
// process claimed it since): its removal here leaves it whole.
TEST(SipShmTestRange, ARangeAnotherLiveProcessHoldsIsNotRemovedFromHere)
{
    const uint32_t saved = sipGetShmKeyBase();
    const uint32_t base = emptyBase();
    ASSERT_NE(base, 0u);
    int fds[2];
    const pid_t live = leaveRange(base, true, fds);
    ASSERT_GT(live, 0);
    struct sReaper
    {
        pid_t pid;
        ~sReaper()
        {
            if (pid > 0)
            {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{live};
    const std::string held = rangeObjects(base);
    ASSERT_NE(held.find("s7ffff"), std::string::npos) << held;

    sipSetShmKeyBase(base);
    sipShmTestRemoveRange();
    EXPECT_EQ(rangeObjects(base), held);
    EXPECT_FALSE(sipShmTestClaimRange(base));
    EXPECT_EQ(rangeObjects(base), held);

    // Its holder gone, the range goes from here.
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    reaper.pid = -1;
    sipShmTestRemoveRange();
    EXPECT_EQ(rangeObjects(base), "");
    sipSetShmKeyBase(saved);
    for (int fd : fds)
        ::close(fd);
}
