// A subscriber's record read with its public-number indicator and presence
// flag: one statement for a record not kept yet, the side values as their own
// readers give them, a write of another process seen by the very next read.
#include "DalDb.h"
#include "RssSubscriber.h"
#include "VytTestDirs.h"
#include "dalOtherProcess.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
using daltest::countStatement;
using daltest::writeFromOtherProcess;

class RssSubscriberSide : public ::testing::Test
{
protected:
    void SetUp() override { DAL::dalSetDbPath(vyttest::makeTempDirForProcess("rss_side_") + "/node.db"); }
    void TearDown() override { DAL::dalSetDbPath(""); }
};

struct sRead
{
    int rc = -1;
    std::string dn;
    int presence = -1;
    int publicNumber = -1;
};

sRead result(int rc, const RSS::SubscriberSvc& rec)
{
    sRead r;
    r.rc = rc;
    r.dn = rec.m_SubscriberDN;
    r.presence = rec.m_PresenceFlag;
    r.publicNumber = rec.m_PublicNumber;
    return r;
}

sRead readById(const char* id)
{
    RSS::SubscriberSvc rec;
    std::strcpy(rec.m_SubscriberID, id);
    const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    return result(rc, rec);
}

sRead readByIndex(int32_t index)
{
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = index;
    const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    return result(rc, rec);
}
} // namespace

TEST_F(RssSubscriberSide, ARecordIsReadWithItsSideDataInOneStatement)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(31, "4989700131"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberPresence("4989700131", 1), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberNumber("4989700131", true, ""), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriber(32, "4989700132"), RSS::RSS_OK);
    const std::string full(RSS::RSS_SUBSCRIBER_ID_SIZE - 1, '5');
    const std::string longer = full + "9";
    const std::string seed = "INSERT INTO rss_subscriber(subscriber_index, subscriber_id, subscriber_dn)"
                             " VALUES(33, '" + longer + "', '4989700133');"
                             "INSERT INTO rss_subscriber_presence VALUES('" + full + "', 1);"
                             "INSERT INTO rss_subscriber_number VALUES('" + longer + "', 1, '')";
    ASSERT_TRUE(writeFromOtherProcess(DAL::dalDbPath(), seed.c_str()));

    static const char* const kNothing = "SELECT 1";
    sqlite3* db = DAL::dalThreadConnection(DAL::dalDbPath(), kNothing);
    ASSERT_NE(db, nullptr);
    // The tables are made before the count (their making is not a read).
    uint8_t flag = 0;
    ASSERT_EQ(RSS::rssReadPublicNumber("4989700131", flag), RSS::RSS_OK);
    int privacy = 0;
    ASSERT_EQ(RSS::SubSvcTblModifier::readEpProfilePrivacy(31, privacy), RSS::RSS_NO_SUCH_SUBSCRIBER);
    struct sCase
    {
        int32_t index;
        const char* dn;
        int presence;
        int publicNumber;
        int statements;  // at the first look-up
    };
    const sCase cases[] = {
        {31, "4989700131", 1, 1, 1},
        {32, "4989700132", 0, 0, 1},
        // The cut id "555...5" has the presence row, not the number row.
        {33, "4989700133", 1, 0, 3},
    };
    for (const sCase& c : cases)
    {
        int statements = 0;
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countStatement, &statements);
        const sRead r = readByIndex(c.index);
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        ASSERT_EQ(r.rc, RSS::RSS_OK) << c.index;
        EXPECT_EQ(r.dn, c.dn) << c.index;
        EXPECT_EQ(r.presence, c.presence) << c.index;
        EXPECT_EQ(r.publicNumber, c.publicNumber) << c.index;
        EXPECT_EQ(statements, c.statements) << c.index;
        // The presence flag's own reader is answered alike.
        uint8_t presence = 9;
        ASSERT_EQ(RSS::rssReadPresenceFlag(c.index == 33 ? full.c_str() : c.dn, presence), RSS::RSS_OK);
        EXPECT_EQ(presence, c.presence) << c.index;
    }
}

// A write of another process to a side table is seen by the next read of
// the record, by id and by index, and by the presence flag's own reader; a
// look-up that finds nothing leaves the caller's record as it was.
TEST_F(RssSubscriberSide, AWriteOfAnotherProcessToASideTableIsSeenAtOnce)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(41, "4989700141"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberPresence("4989700141", 1), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberNumber("4989700141", true, ""), RSS::RSS_OK);
    sRead r = readById("4989700141");
    ASSERT_EQ(r.rc, RSS::RSS_OK);
    EXPECT_EQ(r.presence, 1);
    EXPECT_EQ(r.publicNumber, 1);

    struct sChange
    {
        const char* sql;
        int presence;
        int publicNumber;
    };
    const sChange changes[] = {
        {"UPDATE rss_subscriber_number SET public_number = 0 WHERE subscriber_id = '4989700141'", 1, 0},
        {"INSERT OR REPLACE INTO rss_subscriber_number VALUES('4989700141', 7, '')", 1, 1},
        {"UPDATE rss_subscriber_presence SET presence = 0 WHERE subscriber_id = '4989700141'", 0, 1},
        {"DELETE FROM rss_subscriber_number", 0, 0},
        {"INSERT INTO rss_subscriber_presence VALUES('other', 1)", 0, 0},
        {"INSERT OR REPLACE INTO rss_subscriber_presence VALUES('4989700141', 5)", 1, 0},
        {"DELETE FROM rss_subscriber_presence", 0, 0},
    };
    for (const sChange& c : changes)
    {
        ASSERT_TRUE(writeFromOtherProcess(DAL::dalDbPath(), c.sql)) << c.sql;
        for (const sRead& got : {readById("4989700141"), readByIndex(41)})
        {
            ASSERT_EQ(got.rc, RSS::RSS_OK) << c.sql;
            EXPECT_EQ(got.dn, "4989700141") << c.sql;
            EXPECT_EQ(got.presence, c.presence) << c.sql;
            EXPECT_EQ(got.publicNumber, c.publicNumber) << c.sql;
        }
        uint8_t flag = 9;
        ASSERT_EQ(RSS::rssReadPresenceFlag("4989700141", flag), RSS::RSS_OK);
        EXPECT_EQ(flag, c.presence) << c.sql;
    }

    ASSERT_TRUE(writeFromOtherProcess(DAL::dalDbPath(), "DELETE FROM rss_subscriber WHERE subscriber_index = 41"));
    RSS::SubscriberSvc gone;
    std::strcpy(gone.m_SubscriberID, "4989700141");
    std::strcpy(gone.m_SubscriberDN, "untouched");
    gone.m_PresenceFlag = 7;
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(gone), RSS::RSS_NO_SUCH_SUBSCRIBER);
    EXPECT_STREQ(gone.m_SubscriberDN, "untouched");
    EXPECT_EQ(gone.m_PresenceFlag, 7);
    EXPECT_EQ(readByIndex(41).rc, RSS::RSS_NO_SUCH_SUBSCRIBER);
}
