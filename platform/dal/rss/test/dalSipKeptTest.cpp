// SIP credentials kept in the process while their table is unchanged: a
// look-up repeated reads nothing, every committed write to the table (this
// process's or another's) is seen by the next look-up, writes to other
// tables keep the entries, and a thread inside a transaction of its own
// reads its own writes.
#include "DalDb.h"
#include "DalTableChange.h"
#include "RssSip.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* kRealm = "example.net";

class DalSipKept : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDir("dalsipkept_");
        ASSERT_FALSE(m_dir.empty());
        DAL::dalSetDbPath(m_dir + "/node.db");
        ASSERT_EQ(RSS::rssSeedSubSip("1000", kRealm, "alice", "first"), RSS::RSS_OK);
    }
    void TearDown() override
    {
        DAL::dalSetDbPath("");
        vyttest::removeDir(m_dir);
    }

    // SQL on the thread's connection of the data layer.
    static void exec(const char* sql)
    {
        sqlite3* db = DAL::dalThreadConnection(DAL::dalDbPath(), nullptr);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    // The password of the entry of dn, or "-" when there is none.
    static std::string password(const char* dn)
    {
        RSS::SubSip rec{};
        std::snprintf(rec.m_key, sizeof rec.m_key, "%s", dn);
        const int rc = RSS::SubSipTblModifier::readSubSipEntry(rec);
        if (rc == RSS::RSS_NO_SUCH_SUBSCRIBER)
            return "-";
        return rc == RSS::RSS_OK ? std::string(rec.m_password) : "failure " + std::to_string(rc);
    }
    // The database reads that fn made.
    template <typename F>
    static uint64_t readsOf(F&& fn)
    {
        const uint64_t before = RSS::rssSipDatabaseReads();
        fn();
        return RSS::rssSipDatabaseReads() - before;
    }

    std::string m_dir;
};
} // namespace

TEST_F(DalSipKept, ARepeatedLookUpReadsNothing)
{
    EXPECT_EQ(readsOf([] { EXPECT_EQ(password("1000"), "first"); }), 1u);
    EXPECT_EQ(readsOf([] {
                  for (int i = 0; i < 3; ++i)
                      EXPECT_EQ(password("1000"), "first");
              }),
              0u);
    // A missing entry is kept as missing.
    EXPECT_EQ(readsOf([] { EXPECT_EQ(password("1999"), "-"); }), 1u);
    EXPECT_EQ(readsOf([] { EXPECT_EQ(password("1999"), "-"); }), 0u);
    // The system entries too, by host and port.
    ASSERT_EQ(RSS::rssSeedSysSip("192.0.2.7", 5060, true, "", "", "", "r", "u", "p"), RSS::RSS_OK);
    RSS::SysSip sys{};
    std::snprintf(sys.m_hostKey, sizeof sys.m_hostKey, "192.0.2.7");
    sys.m_port = 5060;
    EXPECT_EQ(readsOf([&sys] {
                  EXPECT_EQ(RSS::SysSipTblModifier::readSysSipEntry(sys), RSS::RSS_OK);
                  EXPECT_TRUE(RSS::SysSipTblModifier::isSysSipEntryTrusted(sys));
              }),
              2u);
    EXPECT_EQ(readsOf([&sys] {
                  EXPECT_EQ(RSS::SysSipTblModifier::readSysSipEntry(sys), RSS::RSS_OK);
                  EXPECT_STREQ(sys.m_remotePassword, "p");
                  EXPECT_TRUE(RSS::SysSipTblModifier::isSysSipEntryTrusted(sys));
              }),
              0u);
}

// Each write, made after the entries of 1000 (found) and 1999 (missing)
// were kept, and what the next look-ups answer.
TEST_F(DalSipKept, EveryCommittedWriteIsSeenByTheNextLookUp)
{
    const struct
    {
        const char* name;
        const char* sql;
        const char* then1000;
        const char* then1999;
    } cases[] = {
        {"password changed", "UPDATE rss_sub_sip SET password = 'second' WHERE dn = '1000'", "second", "-"},
        {"replaced", "INSERT OR REPLACE INTO rss_sub_sip VALUES('1000', 'example.net', 'alice', 'third')", "third",
         "-"},
        {"removed", "DELETE FROM rss_sub_sip WHERE dn = '1000'", "-", "-"},
        {"table emptied", "DELETE FROM rss_sub_sip", "-", "-"},
        {"added", "INSERT INTO rss_sub_sip VALUES('1999', 'example.net', 'bob', 'new')", "first", "new"},
        {"in a transaction", "BEGIN; UPDATE rss_sub_sip SET password = 'fourth' WHERE dn = '1000'; COMMIT",
         "fourth", "-"},
        {"rolled back", "BEGIN; UPDATE rss_sub_sip SET password = 'lost' WHERE dn = '1000'; ROLLBACK", "first",
         "-"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM rss_sub_sip");
        ASSERT_EQ(RSS::rssSeedSubSip("1000", kRealm, "alice", "first"), RSS::RSS_OK);
        ASSERT_EQ(password("1000"), "first");
        ASSERT_EQ(password("1999"), "-");
        exec(c.sql);
        EXPECT_EQ(password("1000"), c.then1000);
        EXPECT_EQ(password("1999"), c.then1999);
    }
}

TEST_F(DalSipKept, WritesToOtherTablesKeepTheEntries)
{
    ASSERT_EQ(password("1000"), "first");
    const uint64_t before = DAL::dalTableGeneration(DAL::dalDbPath(), "rss_sub_sip");
    ASSERT_NE(before, 0u);
    exec("CREATE TABLE IF NOT EXISTS other(k INTEGER PRIMARY KEY, v TEXT)");
    exec("INSERT INTO other(v) VALUES('a'); DELETE FROM other");
    ASSERT_EQ(RSS::rssSeedSysSip("192.0.2.7", 0, false, "", "", "", "", "", ""), RSS::RSS_OK);
    EXPECT_EQ(DAL::dalTableGeneration(DAL::dalDbPath(), "rss_sub_sip"), before);
    EXPECT_EQ(readsOf([] { EXPECT_EQ(password("1000"), "first"); }), 0u);
    // A table nobody watches has no generation: nothing of it is kept.
    EXPECT_EQ(DAL::dalTableGeneration(DAL::dalDbPath(), "other"), 0u);
}

// The provisioning tool, a process of its own, writes the table: the
// look-up after it ended reads the new entry.
TEST_F(DalSipKept, AWriteOfAnotherProcessIsSeen)
{
    ASSERT_EQ(password("1000"), "first");
    const std::string list = m_dir + "/passwords";
    std::FILE* f = std::fopen(list.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("1000 fromtool\n", f);
    std::fclose(f);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::setenv("DAL_DB_FILE", DAL::dalDbPath().c_str(), 1);
        ::execl(SUBSIPSEED_PROGRAM, SUBSIPSEED_PROGRAM, kRealm, list.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(password("1000"), "fromtool");
}

// Inside its own transaction a thread reads what it wrote, not the kept
// entry; what it rolls back is not kept either.
TEST_F(DalSipKept, InsideATransactionTheThreadReadsItsOwnWrites)
{
    ASSERT_EQ(password("1000"), "first");
    exec("BEGIN; UPDATE rss_sub_sip SET password = 'pending' WHERE dn = '1000'");
    EXPECT_EQ(password("1000"), "pending");
    exec("ROLLBACK");
    EXPECT_EQ(password("1000"), "first");
}
