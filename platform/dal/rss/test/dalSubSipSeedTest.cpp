// subsipseed as a program: credentials written in batches of one
// transaction each (PROVSEED_BATCH), progress after each batch, a batch
// whose write fails rolled back whole while the batches before it stay,
// and a malformed file writing nothing.
#include "VytTestDirs.h"
#include "VytTestRun.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
using sRun = vyttest::sCommandRun;

// subsipseed over the database with the lines as its password file.
sRun seed(const std::string& dir, const std::string& lines, int batch)
{
    const std::string list = dir + "/passwords";
    std::FILE* f = std::fopen(list.c_str(), "w");
    if (f == nullptr)
        return {};
    std::fputs(lines.c_str(), f);
    std::fclose(f);
    const std::string command = "DAL_DB_FILE='" + dir + "/node.db' PROVSEED_BATCH=" + std::to_string(batch) + " '" +
                                SUBSIPSEED_PROGRAM + "' example.net '" + list + "' 2>/dev/null";
    return vyttest::runCommand(command);
}

// The subscribers' numbers and passwords, one line each.
std::string credentials(const std::string& database)
{
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select dn, user_name, password from rss_sub_sip order by dn", -1, &st,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < 3; ++c)
                    out += reinterpret_cast<const char*>(sqlite3_column_text(st, c)) + std::string(c < 2 ? "|" : "\n");
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

bool exec(const std::string& database, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

TEST(Subsipseed, CredentialsAreWrittenInBatchesAndAFailingBatchIsRolledBackWhole)
{
    const std::string dir = vyttest::makeTempDirForProcess("subsipseed.");
    const std::string database = dir + "/node.db";

    // Three subscribers in batches of two: a line after each batch.
    sRun run = seed(dir, "400001 a1\n# comment\n\n400002 a2\n400003 a3\n", 2);
    EXPECT_EQ(run.m_status, 0);
    EXPECT_EQ(run.m_output, "subsipseed: 2 of 3 subscribers\nsubsipseed: 3 of 3 subscribers\n"
                            "subsipseed: 3 subscribers' credentials written (realm example.net)\n");
    EXPECT_EQ(credentials(database), "400001|400001|a1\n400002|400002|a2\n400003|400003|a3\n");

    // The database refuses 400006: the batch holding it fails.
    ASSERT_TRUE(exec(database, "CREATE TRIGGER refuse BEFORE INSERT ON rss_sub_sip WHEN NEW.dn = '400006'"
                               " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    struct sCase
    {
        const char* m_what;
        const char* m_lines;
        int m_status;
        const char* m_progress;
        const char* m_credentials;
    };
    const sCase cases[] = {
        {"a second run replaces the passwords", "400001 b1\n400002 b2\n", 0,
         "subsipseed: 2 of 2 subscribers\nsubsipseed: 2 subscribers' credentials written (realm example.net)\n",
         "400001|400001|b1\n400002|400002|b2\n400003|400003|a3\n"},
        // The first batch stays; the second wrote 400005 before 400006
        // failed it: 400005 goes with it, 400007 is never written.
        {"a failing batch is rolled back, the ones before it stay", "400003 c3\n400004 c4\n400005 c5\n400006 c6\n400007 c7\n",
         1, "subsipseed: 2 of 5 subscribers\n",
         "400001|400001|b1\n400002|400002|b2\n400003|400003|c3\n400004|400004|c4\n"},
        {"a malformed line writes nothing", "400008 d8\n400009\n", 1, "",
         "400001|400001|b1\n400002|400002|b2\n400003|400003|c3\n400004|400004|c4\n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        run = seed(dir, c.m_lines, 2);
        EXPECT_EQ(run.m_status, c.m_status);
        EXPECT_EQ(run.m_output, c.m_progress);
        EXPECT_EQ(credentials(database), c.m_credentials);
    }
    std::filesystem::remove_all(dir);
}
} // namespace
