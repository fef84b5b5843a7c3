// The arena stand-in and the process locks: allocation by offset inside the
// file, a full arena, attach from another process, refused attaches, file
// modes, and the recover hook after a holder killed inside the lock.
#include "StorMmapArena.h"
#include "SyncRwlock.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <new>
#include <set>

namespace
{
// Each test gets its files from a directory made for the process, so names need to differ only
// between tests.
class StorTest : public ::testing::Test
{
protected:
    std::string m_dir = vyttest::makeTempDirForProcess("stor_test");
    std::string path(const char* name) const { return m_dir + "/" + name; }
};

// Permission bits only; 0 when the file cannot be examined, which fails a comparison with 0660.
mode_t modeOf(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST_F(StorTest, AllocatesInsideTheAreaNeverAtZeroAndReusesFreedBlocks)
{
    STOR::MmapArena arena(path("a").c_str());
    ASSERT_TRUE(arena.create(true, true, 64 * 1024));
    EXPECT_EQ(modeOf(path("a")), 0660u);
    std::set<std::uint32_t> seen;
    // One byte is rounded up to 8, and 5000 exceeds the 4096-byte limit of the size lists, so both
    // kinds of block are carved here.
    for (std::size_t bytes : {1u, 8u, 24u, 3048u, 5000u})
    {
        const std::uint32_t off = arena.allocate(bytes);
        EXPECT_NE(off, 0u);
        EXPECT_TRUE(arena.contains(off, bytes));
        EXPECT_TRUE(seen.insert(off).second);
    }
    const std::uint32_t a = arena.allocate(24);
    arena.deallocate(a);
    // 20 rounds up to 24, so the request looks in the list that a was just put on.
    EXPECT_EQ(arena.allocate(20), a);   // same size class
    const std::uint32_t big = arena.allocate(6000);
    arena.deallocate(big);
    // 5500 rounds up to 5504, which the freed 6000-byte block can hold.
    EXPECT_EQ(arena.allocate(5500), big);  // large blocks: first fit
    // a + 8 lies inside a's payload, so the supposed prefix is payload bytes without a live tag.
    // Offset 0 is refused earlier, by the lower bound.
    EXPECT_THROW(arena.deallocate(a + 8), std::runtime_error);
    EXPECT_THROW(arena.deallocate(0), std::runtime_error);
    EXPECT_TRUE(arena.check());
}

TEST_F(StorTest, FullArenaThrowsBeforeAnythingChanges)
{
    STOR::MmapArena arena(path("full").c_str());
    ASSERT_TRUE(arena.create(true, true, 8192));
    std::uint64_t before = 0;
    try
    {
        for (;;)
        {
            // Read before each attempt, so after the throw it holds the total from just before the
            // failing call. In an area of 8192 bytes, 29 blocks of 208 bytes with prefix fit after
            // the header, which makes 5800 bytes in use.
            before = arena.bytesInUse();
            arena.allocate(200);
        }
    }
    catch (const std::bad_alloc&)
    {
    }
    EXPECT_EQ(arena.bytesInUse(), before);
    EXPECT_TRUE(arena.check());
}

TEST_F(StorTest, AnotherProcessAttachesAndSeesTheSameBlocks)
{
    STOR::MmapArena arena(path("shared").c_str());
    ASSERT_TRUE(arena.create(true, true, 64 * 1024));
    const std::uint32_t off = arena.allocate(16);
    std::strcpy(static_cast<char*>(arena.getBaseAddr()) + off, "hello");
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The child maps the file anew instead of using the inherited arena, so only the offset is
        // shared, not an address.
        STOR::MmapArena other(path("shared").c_str());
        if (!other.attach(true, 0))
            _exit(2);
        char* text = static_cast<char*>(other.getBaseAddr()) + off;
        if (std::strcmp(text, "hello") != 0)
            _exit(3);
        std::strcpy(text, "world");
        const std::uint32_t next = other.allocate(16);
        // _exit keeps the child from running the fixture's cleanup or further tests. The codes 2,
        // 3 and 4 tell which step failed.
        _exit(next == off ? 4 : 0);
    }
    int status = 0;
    // Waiting here also orders the accesses: the child has written "world" before the parent reads
    // it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_STREQ(static_cast<char*>(arena.getBaseAddr()) + off, "world");
    // The child's block came from the shared allocator: ours is a third one.
    EXPECT_NE(arena.allocate(16), off);
}

TEST_F(StorTest, AttachRefusesMissingOrDamagedFiles)
{
    STOR::MmapArena missing(path("none").c_str());
    EXPECT_FALSE(missing.attach(true, 0));
    vyttest::writeFile(path("junk"), std::string(8192, 'x'));
    STOR::MmapArena junk(path("junk").c_str());
    EXPECT_FALSE(junk.attach(true, 0));
    {
        STOR::MmapArena good(path("good").c_str());
        ASSERT_TRUE(good.create(true, true, 8192));
        // Overwrites m_magic and m_size of the allocator but not the file's own header, so
        // peekFile() accepts the file and the refusal comes from the later check in attach().
        std::memset(good.getBaseAddr(), 0x5a, 16);  // the allocator's header
    }
    STOR::MmapArena damaged(path("good").c_str());
    EXPECT_FALSE(damaged.attach(true, 0));
}

TEST_F(StorTest, ExistingFileKeepsItsSizeAndUnconditionalCreateEmptiesInPlace)
{
    STOR::MmapArena first(path("keep").c_str());
    ASSERT_TRUE(first.create(true, true, 16384));
    const std::uint32_t off = first.allocate(100);
    STOR::MmapArena second(path("keep").c_str());
    // The configured 65536 gives way to the existing 16384, and the 104 bytes of the first block
    // stay in use.
    ASSERT_TRUE(second.create(false, true, 65536));
    EXPECT_EQ(second.getSize(), first.getSize());
    EXPECT_GT(second.bytesInUse(), 0u);  // kept
    ASSERT_TRUE(second.create(true, true, 65536));
    EXPECT_EQ(first.bytesInUse(), 0u);  // the first mapping sees the emptied allocator
    // m_top is back at the first block, so the same request gets the same offset.
    EXPECT_EQ(first.allocate(100), off);
}

TEST_F(StorTest, LockRecoverHookRunsAfterAHolderWasKilled)
{
    const std::string lockPath = path("lockFile");
    SYNC::RwlockProcess lock(lockPath.c_str(), 0, true);
    ASSERT_TRUE(lock.isOpen());
    EXPECT_EQ(modeOf(lockPath), 0660u);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0)
    {
        SYNC::RwlockProcess mine(lockPath.c_str(), 1, true);
        mine.writeLock();
        const char c = 'x';
        (void)!::write(ready[1], &c, 1);
        for (;;)
            ::pause();
    }
    char c = 0;
    // Blocks until the child holds the lock; killing it sooner could leave no dead holder to
    // recover from.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    int recovered = 0;
    lock.setRecover([&recovered] { ++recovered; });
    {
        SYNC::getWriteLock guard(lock);
        // The hook has already run when the guard's constructor returns.
        EXPECT_EQ(recovered, 1);
    }
    {
        SYNC::getReadLock guard(lock);
    }
    // The earlier takeover left the lock in order, so an ordinary lock call does not run the hook
    // again.
    EXPECT_EQ(recovered, 1);
    EXPECT_EQ(lock.recoveries(), 1u);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(StorTest, ThreadedLockExcludesThreads)
{
    // The threads share one lock object, and so its in-process lock.
    SYNC::RwlockThrProcess lock(path("thr").c_str(), 0, true);
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
            {
                SYNC::getWriteLock guard(lock);
                // A plain int: without exclusion, increments could be lost and the total fall
                // short of 4 * 2000 = 8000.
                ++counter;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(counter, 8000);
}
} // namespace
