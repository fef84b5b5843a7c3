// Call references: unique across processes that take them at the same time
// and across a restart of a process.
#include "BcidGen.h"
#include "DalDb.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kPerProcess = 300;

// Forks a process that takes kPerProcess references and writes them to a pipe.
pid_t taker(int fd)
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    BCID::GenBcidModifier::setLeaseSize(7);
    for (int i = 0; i < kPerProcess; ++i) {
        int32_t id = 0;
        if (BCID::GenBcidModifier::GetNextBcid(id) != 0) id = -1;
        if (::write(fd, &id, sizeof id) != sizeof id) ::_exit(2);
    }
    ::_exit(0);
}
} // namespace

TEST(BcidTest, UniqueAcrossProcessesAndRestarts)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("bcid_") + "/node.db");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t a = taker(fds[1]);
    const pid_t b = taker(fds[1]);
    ::close(fds[1]);
    std::set<int32_t> seen;
    int32_t id = 0;
    int count = 0;
    while (::read(fds[0], &id, sizeof id) == sizeof id) {
        ++count;
        EXPECT_GT(id, 0);
        EXPECT_TRUE(seen.insert(id).second) << "reference " << id << " handed out twice";
    }
    ::close(fds[0]);
    for (pid_t p : {a, b}) {
        int status = 0;
        ASSERT_EQ(::waitpid(p, &status, 0), p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(count, 2 * kPerProcess);
    // A process started afterwards (a restart) continues past every block.
    BCID::GenBcidModifier::setLeaseSize(5);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(BCID::GenBcidModifier::GetNextBcid(id), 0);
        EXPECT_TRUE(seen.insert(id).second) << "reference " << id << " handed out twice";
    }
    DAL::dalSetDbPath("");
}
