// Subscriber records kept for the rest of a message: the answers are the
// library's (by id, by index, none, bad arguments, business groups), a
// commit of the data layer or the next message reads afresh, a write from
// outside the data layer is seen by the next message, and a thread in no
// task keeps nothing. It leaves out the library's own reads.
#include "DalChangeWatch.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "UceSubscriberReads.h"
#include "UceTestNodeDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

namespace
{
RSS::SubscriberSvc subscriber(int32_t index, const char* id, const char* bg, const char* rateArea = "1")
{
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = index;
    std::strcpy(rec.m_SubscriberID, id);
    std::strcpy(rec.m_SubscriberDN, id);
    std::strcpy(rec.m_BusinessGroupId, bg);
    std::strcpy(rec.m_RateAreaId, rateArea);
    std::strcpy(rec.m_Status, "1");
    return rec;
}

RSS::SubscriberSvc byId(const char* id)
{
    RSS::SubscriberSvc rec;
    std::strcpy(rec.m_SubscriberID, id);
    return rec;
}

RSS::SubscriberSvc byIndex(int32_t index)
{
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = index;
    return rec;
}

class UceSubscriberReadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(subscriber(1, "2001", "12")), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(subscriber(2, "2002", "")), RSS::RSS_OK);
        DAL::dalTaskBegin();
    }
    void TearDown() override { DAL::dalTaskEnd(); }

    // A write to the node database by a writer outside the data layer.
    void writeOutside(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((m_node.dir() + "/node.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    cUceTestNodeDir m_node{"ucesubreads_"};
};
} // namespace

// Each look-up, asked twice in one message, answers as the library does:
// the result, the record it fills (whole) or leaves as it was.
TEST_F(UceSubscriberReadsTest, RepeatedReadsAnswerAsTheLibrary)
{
    struct sCase
    {
        const char* what;
        RSS::SubscriberSvc asked;
    };
    RSS::SubscriberSvc untouched = byId("2999");
    std::strcpy(untouched.m_Department, "kept by the caller");
    RSS::SubscriberSvc cut;
    std::memset(cut.m_SubscriberID, '7', sizeof cut.m_SubscriberID);   // no text: no NUL in the field
    RSS::SubscriberSvc idOverIndex = byId("2002");
    idOverIndex.m_SubscriberIndex = 1;
    const sCase cases[] = {
        {"by id", byId("2001")},
        {"by index", byIndex(2)},
        {"the id before the index", idOverIndex},
        {"unknown id: the record stays as it was", untouched},
        {"unknown index", byIndex(77)},
        {"neither id nor index", byIndex(-1)},
        {"an id that is no text", cut},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        RSS::SubscriberSvc library = c.asked;
        const int libraryRc = RSS::SubSvcTblModifier::readSubSvcEntry(library);
        for (int round = 0; round < 2; ++round) {
            RSS::SubscriberSvc kept = c.asked;
            EXPECT_EQ(uceReadSubscriber(kept), libraryRc);
            EXPECT_EQ(std::memcmp(&kept, &library, sizeof kept), 0) << "round " << round;
        }
    }
}

// The business group from a kept record is read as the library reads it;
// arguments the library refuses are refused the same way.
TEST_F(UceSubscriberReadsTest, BusinessGroupAsTheLibraryReadsIt)
{
    struct sCase
    {
        const char* dn;
        const char* bg;   // seeded; null: the subscriber is not seeded
    };
    const std::string longDn(RSS::RSS_SUBSCRIBER_ID_SIZE, '5');
    const sCase cases[] = {
        {"3001", "12"}, {"3002", ""}, {"3003", "7x"}, {"3004", "-3"}, {"3005", "2147483647"},
        {"3006", "2147483648"}, {"3007", " 8"}, {"3999", nullptr}, {"", nullptr}, {longDn.c_str(), nullptr},
    };
    int32_t index = 10;
    for (const sCase& c : cases) {
        if (c.bg != nullptr) {
            ASSERT_EQ(RSS::rssSeedSubscriberSvc(subscriber(index++, c.dn, c.bg)), RSS::RSS_OK);
        }
    }
    DAL::dalTaskBegin();
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string("dn ") + c.dn);
        int32_t libraryBg = 99;
        const int libraryRc = RSS::SubSvcTblModifier::getSubSvcBgId(c.dn, libraryBg);
        // First without a record kept, then after the record was read.
        for (int round = 0; round < 2; ++round) {
            int32_t bg = 99;
            EXPECT_EQ(uceReadSubscriberBgId(c.dn, bg), libraryRc);
            EXPECT_EQ(bg, libraryBg);
            if (c.dn[0] != '\0' && std::strlen(c.dn) < RSS::RSS_SUBSCRIBER_ID_SIZE) {
                RSS::SubscriberSvc rec = byId(c.dn);
                uceReadSubscriber(rec);
            }
        }
    }
    int32_t bg = 99;
    EXPECT_EQ(uceReadSubscriberBgId(nullptr, bg), RSS::RSS_BAD_ARGUMENT);
    EXPECT_EQ(bg, 99);
}

// What makes a kept answer old: a commit of the data layer (a change of the
// record, a new subscriber) is seen by the next read at once; a write from
// outside the data layer by the next message; a thread in no task reads the
// library every time. More subscribers than the answers kept stay right.
TEST_F(UceSubscriberReadsTest, ChangedDataIsSeenByTheNextReadOrMessage)
{
    RSS::SubscriberSvc rec = byId("2001");
    ASSERT_EQ(uceReadSubscriber(rec), RSS::RSS_OK);
    EXPECT_STREQ(rec.m_RateAreaId, "1");
    RSS::SubscriberSvc none = byId("2010");
    ASSERT_EQ(uceReadSubscriber(none), RSS::RSS_NO_SUCH_SUBSCRIBER);

    ASSERT_EQ(RSS::rssSeedSubscriberSvc(subscriber(1, "2001", "13", "5")), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(subscriber(10, "2010", "")), RSS::RSS_OK);
    rec = byId("2001");
    ASSERT_EQ(uceReadSubscriber(rec), RSS::RSS_OK);
    EXPECT_STREQ(rec.m_RateAreaId, "5");
    int32_t bg = 0;
    ASSERT_EQ(uceReadSubscriberBgId("2001", bg), RSS::RSS_OK);
    EXPECT_EQ(bg, 13);
    none = byId("2010");
    EXPECT_EQ(uceReadSubscriber(none), RSS::RSS_OK);

    // The same message keeps its answer; the next one sees the write.
    writeOutside("UPDATE rss_subscriber SET rate_area = '6', bg_id = '14' WHERE subscriber_id = '2001'");
    rec = byId("2001");
    ASSERT_EQ(uceReadSubscriber(rec), RSS::RSS_OK);
    EXPECT_STREQ(rec.m_RateAreaId, "5");
    DAL::dalTaskBegin();
    rec = byId("2001");
    ASSERT_EQ(uceReadSubscriber(rec), RSS::RSS_OK);
    EXPECT_STREQ(rec.m_RateAreaId, "6");
    ASSERT_EQ(uceReadSubscriberBgId("2001", bg), RSS::RSS_OK);
    EXPECT_EQ(bg, 14);

    DAL::dalTaskEnd();
    writeOutside("UPDATE rss_subscriber SET rate_area = '7' WHERE subscriber_id = '2001'");
    rec = byId("2001");
    ASSERT_EQ(uceReadSubscriber(rec), RSS::RSS_OK);
    EXPECT_STREQ(rec.m_RateAreaId, "7");

    DAL::dalTaskBegin();
    for (int32_t i = 0; i < 6; ++i)
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(subscriber(20 + i, std::to_string(4000 + i).c_str(), std::to_string(i).c_str())),
                  RSS::RSS_OK);
    for (int round = 0; round < 2; ++round)
        for (int32_t i = 0; i < 6; ++i) {
            RSS::SubscriberSvc r = byIndex(20 + i);
            ASSERT_EQ(uceReadSubscriber(r), RSS::RSS_OK);
            EXPECT_EQ(r.m_SubscriberID, std::to_string(4000 + i));
            ASSERT_EQ(uceReadSubscriberBgId(std::to_string(4000 + i).c_str(), bg), RSS::RSS_OK);
            EXPECT_EQ(bg, i);
        }
}
