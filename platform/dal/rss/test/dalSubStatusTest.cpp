// The registration status of a subscriber's endpoint, written and read back
// in a new node file and in one made with the table keyed by row number
// beside its key: every write (a new row, a change with the state flags, a
// change that keeps them) reads back the same in both, and each endpoint
// keeps a row of its own.
#include "DalDb.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

namespace
{
// The table as files made before the current layout have it.
const char* const kRowNumberedTable =
    "CREATE TABLE rss_sub_status(subscriber_index INTEGER NOT NULL, endpoint_index INTEGER NOT NULL,"
    " state_flags INTEGER NOT NULL DEFAULT 0, update_mask INTEGER NOT NULL DEFAULT 0,"
    " contact_registered INTEGER NOT NULL DEFAULT 0, application_type INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(subscriber_index, endpoint_index))";

bool makeFile(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

int64_t rowsOf(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    int64_t rows = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM rss_sub_status", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        rows = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

RSS::SubStatus statusOf(int32_t flags, uint64_t mask)
{
    RSS::SubStatus s;
    s.m_stateFlags = flags;
    s.m_updateMask = mask;
    return s;
}
} // namespace

TEST(DalSubStatus, WritesReadBackAlikeInANewFileAndInOneMadeBefore)
{
    struct sLayout
    {
        const char* m_name;
        const char* m_madeBefore;  // null: the data layer makes the file
    };
    const sLayout layouts[] = {{"new", nullptr}, {"row-numbered", kRowNumberedTable}};
    struct sWrite
    {
        RSS::SubStatus m_status;
        bool m_registered;
        int32_t m_type;
        int32_t m_flagsRead;  // the flags stored after the write
    };
    // A new row with the flags, a change with them, a change whose mask does
    // not name them (the stored flags stay), a change back to unregistered.
    const sWrite writes[] = {{statusOf(0x41, 0x2), true, 5, 0x41},
                             {statusOf(0x401, 0x1000000000000002ULL), true, 6, 0x401},
                             {statusOf(0x77, 0x4), false, 7, 0x401},
                             {statusOf(0, 0x2), false, 8, 0}};
    for (const sLayout& layout : layouts)
    {
        SCOPED_TRACE(layout.m_name);
        const std::string dir = vyttest::makeTempDirForProcess(std::string("dalsubstatus_") + layout.m_name + "_");
        ASSERT_FALSE(dir.empty());
        const std::string path = dir + "/node.db";
        if (layout.m_madeBefore != nullptr)
        {
            ASSERT_TRUE(makeFile(path, layout.m_madeBefore));
        }
        DAL::dalSetDbPath(path);
        for (const sWrite& w : writes)
        {
            ASSERT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(w.m_status, 12, 34, w.m_registered,
                                                                             w.m_type),
                      RSS::RSS_OK);
            RSS::SubStatus read;
            bool registered = !w.m_registered;
            int32_t type = 0;
            ASSERT_EQ(RSS::SubStatusTblModifier::readRSSRegistrationStatus(12, 34, read, registered, type),
                      RSS::RSS_OK);
            EXPECT_EQ(read.m_stateFlags, w.m_flagsRead);
            EXPECT_EQ(read.m_updateMask, w.m_status.m_updateMask);
            EXPECT_EQ(registered, w.m_registered);
            EXPECT_EQ(type, w.m_type);
        }
        // Another endpoint of the subscriber and another subscriber of the
        // endpoint's index are rows of their own.
        ASSERT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(statusOf(1, 0x2), 12, 35, true, 1),
                  RSS::RSS_OK);
        ASSERT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(statusOf(1, 0x2), 13, 34, true, 1),
                  RSS::RSS_OK);
        EXPECT_EQ(rowsOf(path), 3);
        RSS::SubStatus read;
        bool registered = false;
        int32_t type = 0;
        ASSERT_EQ(RSS::SubStatusTblModifier::readRSSRegistrationStatus(12, 34, read, registered, type), RSS::RSS_OK);
        EXPECT_EQ(type, 8);
        EXPECT_EQ(RSS::SubStatusTblModifier::readRSSRegistrationStatus(14, 34, read, registered, type),
                  RSS::RSS_NO_SUCH_SUBSCRIBER);
        DAL::dalSetDbPath("");
    }
}

// A row another connection made is the one a write changes: it is changed
// in place (no second row), its flags kept by a write whose mask does not
// name them and replaced by one whose mask does.
TEST(DalSubStatus, AWriteChangesTheRowAnotherConnectionMade)
{
    const std::string dir = vyttest::makeTempDirForProcess("dalsubstatus_other_");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/node.db";
    DAL::dalSetDbPath(path);
    ASSERT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(statusOf(1, 0x2), 20, 1, true, 1), RSS::RSS_OK);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO rss_sub_status VALUES(21, 1, 9, 4, 0, 2)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    struct sCase
    {
        const char* m_name;
        RSS::SubStatus m_status;
        bool m_registered;
        int32_t m_flagsRead;
    };
    const sCase cases[] = {{"mask without the state", statusOf(0x30, 0x4), true, 9},
                           {"mask with the state", statusOf(0x30, 0x2), false, 0x30}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        ASSERT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(c.m_status, 21, 1, c.m_registered, 3),
                  RSS::RSS_OK);
        RSS::SubStatus read;
        bool registered = !c.m_registered;
        int32_t type = 0;
        ASSERT_EQ(RSS::SubStatusTblModifier::readRSSRegistrationStatus(21, 1, read, registered, type), RSS::RSS_OK);
        EXPECT_EQ(read.m_stateFlags, c.m_flagsRead);
        EXPECT_EQ(read.m_updateMask, c.m_status.m_updateMask);
        EXPECT_EQ(registered, c.m_registered);
        EXPECT_EQ(type, 3);
        EXPECT_EQ(rowsOf(path), 2);
    }
    // And a row the other connection removes is made again by the next write.
    ASSERT_EQ(sqlite3_exec(other, "DELETE FROM rss_sub_status WHERE subscriber_index = 21", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(statusOf(0x5, 0x4), 21, 1, true, 4), RSS::RSS_OK);
    RSS::SubStatus read;
    bool registered = false;
    int32_t type = 0;
    ASSERT_EQ(RSS::SubStatusTblModifier::readRSSRegistrationStatus(21, 1, read, registered, type), RSS::RSS_OK);
    EXPECT_EQ(read.m_stateFlags, 0) << "a new row without the state in its mask starts with none";
    EXPECT_TRUE(registered);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(rowsOf(path), 2);
    sqlite3_close(other);
    DAL::dalSetDbPath("");
}
