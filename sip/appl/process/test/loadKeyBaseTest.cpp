// The IPC key range the load scripts give their node (set_key_base of
// scripts/load-common.sh): a range in which a shared-memory segment or a
// semaphore of the machine has a key, or which another load script holds,
// is passed over for the next free one; a range that is free again is
// taken again.
#include "VytTestDirs.h"
#include "VytTestRun.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr unsigned kFirstKey = 0x40000000u;
constexpr unsigned kRangeShift = 19;  // 0x80000 keys a range

unsigned baseOf(unsigned range) { return kFirstKey | ((range & 0x7FFu) << kRangeShift); }

class LoadKeyBase : public ::testing::Test
{
protected:
    void SetUp() override { m_dir = vyttest::makeTempDirForProcess("loadkeys."); }
    void TearDown() override
    {
        release();
        std::filesystem::remove_all(m_dir);
    }
    // Removes the segment, the semaphore and the lock the test made.
    void release()
    {
        if (m_shmId >= 0)
            ::shmctl(m_shmId, IPC_RMID, nullptr);
        if (m_semId >= 0)
            ::semctl(m_semId, 0, IPC_RMID);
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_shmId = m_semId = m_lockFd = -1;
    }

    // The key base set_key_base picks from the range given (-1 when it
    // failed), the locks of this test's own directory.
    long pick(unsigned range)
    {
        const std::string cmd = "KEY_LOCK_DIR='" + m_dir + "' bash -c 'LOAD_NAME=test; source \"" SW_SOURCE_DIR
                                "/scripts/load-common.sh\"; set_key_base " +
                                std::to_string(range) + " && echo $KEY_BASE'";
        const vyttest::sCommandRun run = vyttest::runCommand(cmd);
        if (run.m_status != 0 || run.m_output.empty())
            return -1;
        return std::strtol(run.m_output.c_str(), nullptr, 16);
    }
    // The range of a key base.
    static unsigned rangeOf(long base) { return (static_cast<unsigned>(base) >> kRangeShift) & 0x7FFu; }

    std::string m_dir;
    int m_shmId = -1;
    int m_semId = -1;
    int m_lockFd = -1;
};

TEST_F(LoadKeyBase, ARangeInUseIsPassedOverForTheNextFreeOne)
{
    enum eOccupant
    {
        kSegment,
        kSemaphore,
        kOtherScript
    };
    for (const eOccupant occupant : {kSegment, kSemaphore, kOtherScript})
    {
        SCOPED_TRACE(occupant);
        // A range free at the moment, near the one this process's id picks.
        const long free = pick(static_cast<unsigned>(::getpid()) + 97u * occupant);
        ASSERT_GT(free, 0);
        const unsigned range = rangeOf(free);
        ASSERT_EQ(pick(range), free) << "a free range is taken as it is";
        // Something of another node in it, not at its first key.
        const key_t key = static_cast<key_t>(baseOf(range) + 0x123);
        switch (occupant)
        {
        case kSegment:
            m_shmId = ::shmget(key, 4096, IPC_CREAT | IPC_EXCL | 0600);
            ASSERT_GE(m_shmId, 0);
            break;
        case kSemaphore:
            m_semId = ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
            ASSERT_GE(m_semId, 0);
            break;
        case kOtherScript:
        {
            char name[16];
            std::snprintf(name, sizeof name, "%08x", baseOf(range));
            m_lockFd = ::open((m_dir + "/" + name).c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(m_lockFd, 0);
            ASSERT_EQ(::flock(m_lockFd, LOCK_EX | LOCK_NB), 0);
            break;
        }
        }
        // Other test processes take and give back ranges meanwhile: the two
        // picks are compared again until they are made on the same state.
        long next = 0;
        long after = 0;
        for (int attempt = 0; attempt < 5 && (attempt == 0 || next != after); ++attempt)
        {
            next = pick(range);
            after = pick(range + 1);
        }
        ASSERT_GT(next, 0);
        EXPECT_NE(next, free);
        EXPECT_EQ(next, after) << "the first free range after it";
        // Once the occupant is gone the range is free again.
        release();
        EXPECT_EQ(pick(range), free);
    }
}
} // namespace
