// provseed as a program: endpoints made in batches of one transaction each
// (PROVSEED_BATCH), a batch with a failing endpoint rolled back whole while
// the batches before it stay, progress after each batch, endpoints already
// there accepted again, and the seeding's alias index gone at the end.
#include "VytTestDirs.h"
#include "VytTestRun.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
using sRun = vyttest::sCommandRun;

// provseed over the node database with the endpoints on standard input.
sRun seed(const std::string& database, const std::string& endpoints, int batch)
{
    const std::string command = "printf '%s\\n' '" + endpoints + "' | PROVSEED_BATCH=" + std::to_string(batch) +
                                " '" PROVSEED_PROGRAM "' '" XDM_CATALOG_DIR "' '" + database + "' - 2>/dev/null";
    return vyttest::runCommand(command);
}

// The rows of a query, one line each, columns joined by '|'.
std::string rows(const std::string& database, const char* sql)
{
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
            {
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                {
                    const unsigned char* text = sqlite3_column_text(st, c);
                    out += (c > 0 ? "|" : "") + std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "");
                }
                out += "\n";
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

constexpr const char* kAliases = "select ALIAS, EP_ID from ALIAS_T order by ALIAS";
constexpr const char* kSeedingIndex = "select name from sqlite_master where name = 'PROVSEED_ALIAS_LOWER'";

TEST(Provseed, EndpointsAreMadeInBatchesAndAFailingBatchIsRolledBackWhole)
{
    const std::string dir = vyttest::makeTempDirForProcess("provseed.");
    const std::string database = dir + "/node.db";

    // Three endpoints in batches of two: a line after each batch.
    sRun run = seed(database, "300001:1:dynamic 300002:2:dynamic 300003:3:dynamic", 2);
    EXPECT_EQ(run.m_status, 0);
    EXPECT_EQ(run.m_output, "provseed: 2 of 3 endpoints\nprovseed: 3 of 3 endpoints\n");
    EXPECT_EQ(rows(database, kAliases), "300001|1\n300002|2\n300003|3\n");
    EXPECT_EQ(rows(database, kSeedingIndex), "");

    struct sCase
    {
        const char* m_what;
        const char* m_endpoints;
        int m_status;
        const char* m_progress;
        const char* m_aliases;
    };
    const sCase cases[] = {
        {"endpoints already there are accepted", "300001:1:dynamic 300003:3:dynamic", 0,
         "provseed: 2 of 2 endpoints\n", "300001|1\n300002|2\n300003|3\n"},
        // The first batch stays; the second made 300005 before 300002's
        // other id failed it: 300005 goes with it, 300006 is never made.
        {"a failing batch is rolled back, the ones before it stay",
         "300004:4:dynamic 300001:1:dynamic 300005:5:dynamic 300002:9:dynamic 300006:6:dynamic", 1,
         "provseed: 2 of 5 endpoints\n", "300001|1\n300002|2\n300003|3\n300004|4\n"},
        {"a first batch that fails leaves nothing", "300007:7:dynamic 300003:8:dynamic", 1, "",
         "300001|1\n300002|2\n300003|3\n300004|4\n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        run = seed(database, c.m_endpoints, 2);
        EXPECT_EQ(run.m_status, c.m_status);
        EXPECT_EQ(run.m_output, c.m_progress);
        EXPECT_EQ(rows(database, kAliases), c.m_aliases);
        EXPECT_EQ(rows(database, kSeedingIndex), "") << "the seeding's alias index outlived the run";
    }
    // The samples' profile is made by the first run only.
    EXPECT_EQ(rows(database, "select count(*) from SUBSCRIBER_PROFILE_T where SUBSCRIBER_INDEX = 1"), "1\n");
    std::filesystem::remove_all(dir);
}
} // namespace
