// The data layer's wait for another connection's lock: its pauses between
// tries, a writer that gets the lock once the holder commits, and one that
// gives up when the lock stays held past its wait.
#include "DalBusyWait.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <thread>

namespace
{
sqlite3* openWal(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS t(x INTEGER)", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

int run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
} // namespace

TEST(DalBusyWaitTest, PausesDoubleFromFiftyMicrosecondsThenStayAtTwoMilliseconds)
{
    const struct
    {
        int tries;
        int pauseUs;
    } cases[] = {{0, 50}, {1, 100}, {2, 200}, {3, 400}, {4, 800}, {5, 2000}, {6, 2000}, {1000, 2000}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(DAL::dalBusyPauseUs(c.tries), c.pauseUs) << c.tries;
    }
}

TEST(DalBusyWaitTest, AWriterWaitsForTheHoldersCommitOrGivesUpAfterItsWait)
{
    const std::string dir = vyttest::makeTempDir("dalbusy_");
    const std::string path = dir + "/busy.db";
    sqlite3* holder = openWal(path);
    sqlite3* writer = openWal(path);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(writer, nullptr);

    ASSERT_EQ(run(holder, "BEGIN IMMEDIATE; INSERT INTO t VALUES(1)"), SQLITE_OK);
    DAL::dalSetBusyWait(writer, 0);
    EXPECT_EQ(run(writer, "BEGIN IMMEDIATE"), SQLITE_BUSY) << "no wait: busy at once";
    DAL::dalSetBusyWait(writer, 30);
    EXPECT_EQ(run(writer, "BEGIN IMMEDIATE"), SQLITE_BUSY) << "the lock held past the wait";

    // Held while the writer starts to wait, then committed: the writer
    // takes the lock and sees the holder's row.
    DAL::dalSetBusyWait(writer, 20000);
    int began = SQLITE_ERROR;
    std::thread waiting([&] { began = run(writer, "BEGIN IMMEDIATE; INSERT INTO t VALUES(2); COMMIT"); });
    ASSERT_EQ(run(holder, "COMMIT"), SQLITE_OK);
    waiting.join();
    EXPECT_EQ(began, SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(holder, "SELECT COUNT(*) FROM t", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2);
    sqlite3_finalize(st);
    sqlite3_close(writer);
    sqlite3_close(holder);
    vyttest::removeDir(dir);
}
