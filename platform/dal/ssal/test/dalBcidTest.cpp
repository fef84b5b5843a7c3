// Call references: unique across processes that take them at the same time
// and across a restart of a process; taken in blocks large enough that the
// references of many calls leave the rows kept from the file answered.
#include "BcidGen.h"
#include "DalAnswered.h"
#include "DalBackend.h"
#include "DalDb.h"
#include "SdalCstaAppOper.h"
#include "VytTestDirs.h"
#include "dalPgServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

// Two processes take references at once, then a third (a restart) goes on:
// no reference is handed out twice. With alreadyTaken this process takes one
// before the two start (they are forked with its connection).
void takeAcrossProcessesAndRestarts(bool alreadyTaken)
{
    std::set<int32_t> seen;
    int32_t id = 0;
    if (alreadyTaken) {
        BCID::GenBcidModifier::setLeaseSize(3);
        ASSERT_EQ(BCID::GenBcidModifier::GetNextBcid(id), 0);
        seen.insert(id);
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t a = taker(fds[1]);
    const pid_t b = taker(fds[1]);
    ::close(fds[1]);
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
}
} // namespace

TEST(BcidTest, UniqueAcrossProcessesAndRestarts)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("bcid_") + "/node.db");
    takeAcrossProcessesAndRestarts(false);
    DAL::dalSetDbPath("");
}

// The same with the node database on a PostgreSQL server (DAL_DB_URL); the
// processes forked with this one's connection make their own.
TEST(BcidTest, UniqueAcrossProcessesAndRestartsOnAServer)
{
    const daltest::sPgServer& server = daltest::pgServer();
    if (!server.m_up) {
        GTEST_SKIP() << "no throw-away PostgreSQL server: " << server.m_why;
    }
    {
        DAL::sDalDbTarget target{DAL::eDalEngine::POSTGRES, "", server.m_conninfo, server.m_passwordFile};
        std::string error;
        auto db = DAL::dalConnect(target, &error);
        ASSERT_NE(db, nullptr) << error;
        ASSERT_TRUE(db->execute("DROP TABLE IF EXISTS bcid_seq")) << db->lastError();
    }
    ::setenv("DAL_DB_URL", server.m_conninfo.c_str(), 1);
    ::setenv("DAL_DB_PASSWORD_FILE", server.m_passwordFile.c_str(), 1);
    takeAcrossProcessesAndRestarts(true);
    ::unsetenv("DAL_DB_URL");
    ::unsetenv("DAL_DB_PASSWORD_FILE");
}

// The references of thousands of calls (two to four each) come from one
// block: no commit to the node database between them, so a row read on
// every call stays answered from memory all along.
TEST(BcidTest, TheReferencesOfThousandsOfCallsLeaveKeptRowsAnswered)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("bcid_kept_") + "/node.db");
    ASSERT_EQ(SDAL::sdalSeedCstaAppBgAccess("127.0.0.5", 7), SDAL::SDAL_CSTA_OK);
    // A process of its own, with the block size a process starts with.
    const pid_t pid = ::fork();
    if (pid == 0) {
        BCID::GenBcidModifier::setLeaseSize(BCID::GenBcidModifier::kDefaultLeaseSize);
        std::vector<int32_t> groups;
        int32_t id = 0;
        if (BCID::GenBcidModifier::GetNextBcid(id) != 0 ||
            SDAL::sdalReadCstaAppBgAccess("127.0.0.5", groups) != SDAL::SDAL_CSTA_OK)
            ::_exit(2);
        const DAL::sDalAnsweredCounts before = DAL::dalAnsweredCounts();
        constexpr int kCalls = 5000;
        for (int call = 0; call < kCalls; ++call) {
            for (int i = 0; i < 4; ++i)
                if (BCID::GenBcidModifier::GetNextBcid(id) != 0) ::_exit(3);
            if (SDAL::sdalReadCstaAppBgAccess("127.0.0.5", groups) != SDAL::SDAL_CSTA_OK || groups.size() != 1)
                ::_exit(4);
        }
        const DAL::sDalAnsweredCounts after = DAL::dalAnsweredCounts();
        ::_exit(after.m_fromFile == before.m_fromFile && after.m_fromMemory - before.m_fromMemory == kCalls ? 0 : 5);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no first reference or record, 3: a reference refused, 4: a read failed, "
                                         "5: the record was read from the file again";
    DAL::dalSetDbPath("");
}
