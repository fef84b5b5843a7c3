// Context store across real processes: a record put in one process is read
// in another; concurrent puts and gets from several processes never tear a
// record; a process killed at random moments inside the store never wedges it.
#include "VytCtx.h"
#include "VytRunDirSuite.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// A record whose last 8 bytes hold a checksum of the rest, so that a reader
// can tell a torn record (half one put, half another) from a whole one.
std::uint64_t checksum(const unsigned char* p, std::size_t n)
{
    // The hash is taken modulo 2^64, and the multiply after each xor makes a byte's position
    // count, so the same bytes in another order give another sum.
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Equal seeds give equal records, so a seed alone fixes both length and content.
std::vector<unsigned char> makeRecord(std::uint32_t seed)
{
    // Sizes run from 64 to 8063 bytes: seed 0 gives 64, seed 1 gives 7983, seed 2 gives 7902.
    // Successive puts to one name therefore mostly change its length too.
    const std::size_t size = 64 + (seed * 7919u) % 8000u;
    std::vector<unsigned char> rec(size);
    // Stops 8 bytes short of the end, where the checksum goes.
    for (std::size_t i = 0; i + 8 < size; ++i)
        rec[i] = static_cast<unsigned char>(seed * 31u + i);
    const std::uint64_t sum = checksum(rec.data(), size - 8);
    std::memcpy(rec.data() + size - 8, &sum, 8);
    return rec;
}

bool wholeRecord(const void* data, int len)
{
    // Keeps len - 8 below from going negative; the shortest record made here has 64 bytes.
    if (len < 16)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t sum = 0;
    // Copied rather than read through a cast, since the record's length, and so this offset, need
    // not be a multiple of 8.
    std::memcpy(&sum, p + len - 8, 8);
    return sum == checksum(p, static_cast<std::size_t>(len) - 8);
}

class CtxProcessTest : public vyttest::cRunDirSuite<CtxProcessTest>
{
public:
    static constexpr const char* kDirPrefix = "vytctxp.";

protected:
    // Folds both ways a child can end into one number: its exit code, or 128 plus the signal, so
    // SIGKILL (9) gives 137. -1 means the wait itself failed.
    static int waitChild(pid_t pid)
    {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST_F(CtxProcessTest, RecordPutInOneProcessIsReadInAnother)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The length 11 counts the terminating zero, which the string comparison in the parent
        // relies on. The type's low byte 0x37 is 55, the plain type the parent reads with.
        const int rc = VytCtxPutContextNoReplication("shared-1", 8, static_cast<int>(0xC0000037u), 11,
                                                     "from child");
        ::_exit(rc);
    }
    ASSERT_EQ(waitChild(child), 0);
    int len = 0;
    // A null pointer asks the get for a buffer of its own, which the caller must free.
    void* data = nullptr;
    ASSERT_EQ(VytCtxGetContext("shared-1", 8, 55, &len, &data), 0);
    EXPECT_EQ(len, 11);
    EXPECT_STREQ(static_cast<char*>(data), "from child");
    std::free(data);

    // And the other way round: the child deletes what the parent wrote.
    ASSERT_EQ(VytCtxPutContextNoReplication("shared-2", 8, 55, 3, "pa"), 0);
    const pid_t deleter = ::fork();
    if (deleter == 0)
        ::_exit(VytCtxDeleteContext("shared-2", 8, 55));
    ASSERT_EQ(waitChild(deleter), 0);
    // Reset because the old pointer is freed, and a non-null one would be taken as the caller's
    // buffer.
    data = nullptr;
    EXPECT_EQ(VytCtxGetContext("shared-2", 8, 55, &len, &data), 1);
    EXPECT_EQ(VytErrno, VYT_ENOENT);
}

TEST_F(CtxProcessTest, ConcurrentPutsAndGetsNeverTear)
{
    constexpr int kNames = 8;
    constexpr int kWriters = 3;
    constexpr int kReaders = 3;
    constexpr int kRounds = 3000;
    auto nameOf = [](int i) { return "torn-" + std::to_string(i); };
    // Every name gets a record before the first fork, and nothing here deletes one, so a reader
    // may treat a failed get as an error.
    for (int i = 0; i < kNames; ++i)
    {
        const auto rec = makeRecord(static_cast<std::uint32_t>(i));
        ASSERT_EQ(VytCtxPutContextNoReplication(nameOf(i).c_str(), static_cast<int>(nameOf(i).size()), 55,
                                                static_cast<int>(rec.size()), rec.data()),
                  0);
    }
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            for (int r = 0; r < kRounds; ++r)
            {
                const int i = (r + w) % kNames;
                // Rounds stay below 100000, so no two writers share a seed: writer 1 uses 100000
                // to 102999.
                const auto rec = makeRecord(static_cast<std::uint32_t>(w * 100000 + r));
                if (VytCtxPutContextWithAttr(nameOf(i).c_str(), static_cast<int>(nameOf(i).size()), 55, nullptr,
                                             static_cast<int>(rec.size()), rec.data()) != 0)
                    ::_exit(2);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (int rd = 0; rd < kReaders; ++rd)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            for (int r = 0; r < kRounds; ++r)
            {
                // 3 and 8 have no common factor, so a reader visits all eight names, in another
                // order than the writers: reader 0 goes 0, 3, 6, 1, 4, 7, 2, 5.
                const int i = (r * 3 + rd) % kNames;
                int len = 0;
                void* data = nullptr;
                if (VytCtxGetContext(nameOf(i).c_str(), static_cast<int>(nameOf(i).size()), 55, &len, &data) != 0)
                    ::_exit(3);
                const bool whole = wholeRecord(data, len);
                std::free(data);
                if (!whole)
                    ::_exit(4);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // The exit code tells what failed: 2 a put, 3 a get, 4 a torn record.
    for (pid_t pid : children)
        EXPECT_EQ(waitChild(pid), 0);
}

TEST_F(CtxProcessTest, ProcessesKilledInsideTheStoreDoNotWedgeIt)
{
    for (int round = 0; round < 20; ++round)
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // The loop has no end; the parent's kill is what stops it.
            for (std::uint32_t r = 0;; ++r)
            {
                // Signals once, later in each round: at r = 50 in round 0, at 753 in round 19.
                if (r == 50u + static_cast<std::uint32_t>(round) * 37u)
                    (void)!::write(ready[1], "r", 1);
                const auto rec = makeRecord(r);
                const std::string name = "kill-" + std::to_string(r % 5);
                VytCtxPutContextWithAttr(name.c_str(), static_cast<int>(name.size()), 55, nullptr,
                                         static_cast<int>(rec.size()), rec.data());
                // Deletes reach all five names over 35 steps (r = 0, 7, 14, 21, 28 hit 0, 2, 4, 1,
                // 3), so the kill can also fall in a delete.
                if (r % 7 == 0)
                    VytCtxDeleteContext(name.c_str(), static_cast<int>(name.size()), 55);
            }
        }
        // Once it is busy in the store, kill it wherever it is.
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::kill(pid, SIGKILL);
        ::close(ready[0]);
        ::close(ready[1]);
        // Reaping the child first means the checks below run with no other writer.
        EXPECT_EQ(waitChild(pid), 128 + SIGKILL);
        // Every record left is whole, and the store still takes writes.
        for (int i = 0; i < 5; ++i)
        {
            const std::string name = "kill-" + std::to_string(i);
            int len = 0;
            void* data = nullptr;
            // A name may rightly be absent, as the child deletes some; any other error fails the
            // test.
            if (VytCtxGetContext(name.c_str(), static_cast<int>(name.size()), 55, &len, &data) == 0)
            {
                EXPECT_TRUE(wholeRecord(data, len)) << name;
                std::free(data);
            }
            else
            {
                EXPECT_EQ(VytErrno, VYT_ENOENT);
            }
        }
        const auto rec = makeRecord(999);
        ASSERT_EQ(VytCtxPutContextNoReplication("kill-check", 10, 55, static_cast<int>(rec.size()), rec.data()), 0);
    }
}
} // namespace
