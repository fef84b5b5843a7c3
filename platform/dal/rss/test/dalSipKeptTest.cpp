// SIP credentials kept in the process while their table is unchanged: a
// look-up repeated reads nothing, every committed write to the table (this
// process's or another's) is seen by the next look-up, writes to other
// tables keep the entries, and a thread inside a transaction of its own
// reads its own writes. A pass over the whole table keeps every entry
// ahead of its first look-up.
#include "DalDb.h"
#include "DalTableChange.h"
#include "RssSip.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

// A pass over the whole table keeps every entry: their first look-ups read
// nothing and answer what a read would; a missing entry is still answered
// as missing (from the database: the pass keeps only what it found); a
// write of the table makes the next look-ups read again, until the next
// pass.
TEST_F(DalSipKept, APassKeepsEveryEntryAheadOfItsFirstLookUp)
{
    const RSS::sSubSipSeed more[] = {
        {"1001", kRealm, "bob", "b-pass"},
        {"1002", "other.example", "carol", "c-pass"},
        {"1003", kRealm, "dave", ""},
    };
    ASSERT_EQ(RSS::rssSeedSubSips(more, 3), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssKeepEverySubSipNow(), 4);
    EXPECT_EQ(readsOf([] {
                  EXPECT_EQ(password("1000"), "first");
                  EXPECT_EQ(password("1001"), "b-pass");
                  EXPECT_EQ(password("1003"), "");
                  RSS::SubSip rec{};
                  std::snprintf(rec.m_key, sizeof rec.m_key, "1002");
                  ASSERT_EQ(RSS::SubSipTblModifier::readSubSipEntry(rec), RSS::RSS_OK);
                  EXPECT_STREQ(rec.m_realm, "other.example");
                  EXPECT_STREQ(rec.m_userName, "carol");
                  EXPECT_STREQ(rec.m_password, "c-pass");
              }),
              0u);
    EXPECT_EQ(readsOf([] { EXPECT_EQ(password("1999"), "-"); }), 1u);
    EXPECT_EQ(readsOf([] { EXPECT_EQ(password("1999"), "-"); }), 0u);

    // Each write after a pass, and what the next look-ups answer (each
    // from the database).
    const struct
    {
        const char* name;
        const char* sql;
        const char* then1001;
    } cases[] = {
        {"password changed", "UPDATE rss_sub_sip SET password = 'changed' WHERE dn = '1001'", "changed"},
        {"removed", "DELETE FROM rss_sub_sip WHERE dn = '1001'", "-"},
        {"another entry changed", "UPDATE rss_sub_sip SET password = 'x' WHERE dn = '1002'", "b-pass"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        exec("INSERT OR REPLACE INTO rss_sub_sip VALUES('1001', 'example.net', 'bob', 'b-pass')");
        ASSERT_GT(RSS::rssKeepEverySubSipNow(), 0);
        ASSERT_EQ(readsOf([] { EXPECT_EQ(password("1001"), "b-pass"); }), 0u);
        exec(c.sql);
        EXPECT_EQ(readsOf([&c] { EXPECT_EQ(password("1001"), c.then1001); }), 1u);
        EXPECT_EQ(readsOf([] { EXPECT_EQ(password("1000"), "first"); }), 1u);
    }
}

// Rows a pass read under a generation that a write moved on are never
// answered: the pass keeps them under the generation taken before it, and
// a look-up after the write reads the new entry.
TEST_F(DalSipKept, APassOfAnOlderGenerationIsNotAnswered)
{
    ASSERT_EQ(RSS::rssKeepEverySubSipNow(), 1);
    exec("UPDATE rss_sub_sip SET password = 'second' WHERE dn = '1000'");
    EXPECT_EQ(password("1000"), "second");
    ASSERT_EQ(RSS::rssKeepEverySubSipNow(), 1);
    EXPECT_EQ(readsOf([] { EXPECT_EQ(password("1000"), "second"); }), 0u);
    // An empty table keeps nothing, and its missing entries are answered
    // as missing.
    exec("DELETE FROM rss_sub_sip");
    EXPECT_EQ(RSS::rssKeepEverySubSipNow(), 0);
    EXPECT_EQ(password("1000"), "-");
}

// The library's thread makes the pass once asked, and again after a write
// that a look-up found. In a child process: the thread, once started,
// stays for the process's life.
TEST_F(DalSipKept, TheThreadKeepsEveryEntryAndFollowsWrites)
{
    constexpr int kEntries = 600;
    std::vector<std::string> dns;
    std::vector<RSS::sSubSipSeed> seeds;
    for (int i = 0; i < kEntries; ++i)
        dns.push_back(std::to_string(2000 + i));
    for (const std::string& dn : dns)
        seeds.push_back({dn.c_str(), kRealm, "u", "p1"});
    ASSERT_EQ(RSS::rssSeedSubSips(seeds.data(), seeds.size()), RSS::RSS_OK);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Each try looks an entry not looked up under this generation up (a
        // look-up keeps its own entry whatever the thread did): the pass was
        // made once one reads nothing. Up to 30 s.
        auto passSeen = [&dns](const char* expected) {
            for (const std::string& dn : dns)
            {
                const uint64_t before = RSS::rssSipDatabaseReads();
                if (password(dn.c_str()) != expected)
                    return false;
                if (RSS::rssSipDatabaseReads() == before)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        };
        RSS::rssKeepEverySubSip();
        if (!passSeen("p1"))
            ::_exit(1);
        // A write of the whole table; the look-up that finds the table moved
        // on asks for the next pass.
        exec("UPDATE rss_sub_sip SET password = 'p2'");
        if (!passSeen("p2"))
            ::_exit(2);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no pass after the start, 2: none after the write";
}

// A read gives the whole entry, field by field, the same from the database
// and from the kept outcome; a key without its terminator is refused
// without a read; the system entries by exact port, and the trusted flag
// from the host's any-port entry.
TEST_F(DalSipKept, AKeptReadGivesWhatTheDatabaseReadGave)
{
    const std::string longText(200, 'x');  // cut to its field, as it was read
    ASSERT_EQ(RSS::rssSeedSubSip("1001", "other.example", "bob", "b-pass"), RSS::RSS_OK);
    exec(("INSERT INTO rss_sub_sip VALUES('1002', '" + longText + "', 'carol', '" + longText + "')").c_str());
    const struct
    {
        const char* dn;
        int rc;
        const char* realm;
        const char* user;
    } cases[] = {
        {"1000", RSS::RSS_OK, kRealm, "alice"},
        {"1001", RSS::RSS_OK, "other.example", "bob"},
        {"1002", RSS::RSS_OK, nullptr, "carol"},
        {"1999", RSS::RSS_NO_SUCH_SUBSCRIBER, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dn);
        RSS::SubSip read{};
        std::snprintf(read.m_key, sizeof read.m_key, "%s", c.dn);
        RSS::SubSip kept = read;
        EXPECT_EQ(readsOf([&read, &c] { EXPECT_EQ(RSS::SubSipTblModifier::readSubSipEntry(read), c.rc); }), 1u);
        EXPECT_EQ(readsOf([&kept, &c] { EXPECT_EQ(RSS::SubSipTblModifier::readSubSipEntry(kept), c.rc); }), 0u);
        EXPECT_EQ(std::memcmp(&read, &kept, sizeof read), 0);
        EXPECT_STREQ(read.m_userName, c.user);
        if (c.realm != nullptr)
            EXPECT_STREQ(read.m_realm, c.realm);
        else
            EXPECT_EQ(std::string(read.m_realm), longText.substr(0, sizeof read.m_realm - 1));
    }
    RSS::SubSip unterminated{};
    std::memset(unterminated.m_key, '1', sizeof unterminated.m_key);
    EXPECT_EQ(readsOf([&unterminated] {
                  EXPECT_EQ(RSS::SubSipTblModifier::readSubSipEntry(unterminated), RSS::RSS_BAD_ARGUMENT);
              }),
              0u);

    ASSERT_EQ(RSS::rssSeedSysSip("192.0.2.8", 0, true, "lr", "lu", "lp", "rr", "ru", "rp"), RSS::RSS_OK);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        RSS::SysSip sys{};
        std::snprintf(sys.m_hostKey, sizeof sys.m_hostKey, "192.0.2.8");
        sys.m_port = 5062;
        EXPECT_EQ(RSS::SysSipTblModifier::readSysSipEntry(sys), RSS::RSS_NO_SUCH_SUBSCRIBER);
        EXPECT_TRUE(RSS::SysSipTblModifier::isSysSipEntryTrusted(sys));
        sys.m_port = 0;
        EXPECT_EQ(RSS::SysSipTblModifier::readSysSipEntry(sys), RSS::RSS_OK);
        EXPECT_STREQ(sys.m_trusted, "1");
        EXPECT_STREQ(sys.m_localPassword, "lp");
        EXPECT_STREQ(sys.m_remoteUserName, "ru");
    }
}

// The look-ups follow the node database wherever it is set: another file
// (dalSetDbPath, or DAL_DB_FILE when none is set) answers its own entries,
// never the ones kept from the first file, and a write there is seen.
TEST_F(DalSipKept, TheLookUpsFollowTheDatabasePath)
{
    ASSERT_EQ(password("1000"), "first");
    const std::string first = DAL::dalDbPath();
    DAL::dalSetDbPath(m_dir + "/second.db");
    EXPECT_EQ(password("1000"), "-");
    ASSERT_EQ(RSS::rssSeedSubSip("1000", kRealm, "alice", "second-file"), RSS::RSS_OK);
    EXPECT_EQ(password("1000"), "second-file");
    exec("UPDATE rss_sub_sip SET password = 'changed' WHERE dn = '1000'");
    EXPECT_EQ(password("1000"), "changed");
    DAL::dalSetDbPath(first);
    EXPECT_EQ(password("1000"), "first");

    DAL::dalSetDbPath("");
    const char* const before = std::getenv("DAL_DB_FILE");
    const std::string saved = before != nullptr ? before : "";
    ASSERT_EQ(::setenv("DAL_DB_FILE", (m_dir + "/second.db").c_str(), 1), 0);
    EXPECT_EQ(password("1000"), "changed");
    ASSERT_EQ(::setenv("DAL_DB_FILE", first.c_str(), 1), 0);
    EXPECT_EQ(password("1000"), "first");
    if (before != nullptr)
        ::setenv("DAL_DB_FILE", saved.c_str(), 1);
    else
        ::unsetenv("DAL_DB_FILE");
    DAL::dalSetDbPath(first);
}
