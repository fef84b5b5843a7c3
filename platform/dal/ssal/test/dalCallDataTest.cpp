// Call-engine data of the node database: the subscriber-service record found
// by id or index, subscriber ids and business groups, assigned services of
// numbers, profiles and business groups, attaching the tables, and the
// removal of a call's shared-appearance data at its end.
#include "BgApi.h"
#include "DalCachedTbl.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalCallData.h"
#include "VytTestDirs.h"
#include "dalNodeEngine.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Seeds a full subscriber record and a profile into the node database, then checks what the call
// engine's lookups return for them and which code an unknown or malformed key gets. The base
// fixture opens the database before the seeding, so a test starts with those two rows and adds the
// services, impact level or call data it needs. Lookups give a code as return value and the data
// through an argument, so the tests check both, including what a failed lookup leaves behind. Call
// data is keyed by 16 raw bytes, assigned services by a key text plus a base type.
class DalCallDataTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        daltest::cNodeEngineTest::SetUp();
        // A skip raised in the base set-up only returns from that function, so control comes back
        // here. Without this check the seeding below would still run and fail for a test that is
        // meant to be skipped.
        if (IsSkipped())
            return;
        RSS::SubscriberSvc rec;
        // Index 12 and the id set next are two keys of one row. The tests look it up by either,
        // and the impact level is seeded by the index but read by the id.
        rec.m_SubscriberIndex = 12;
        std::strcpy(rec.m_SubscriberID, "4930100");
        std::strcpy(rec.m_SubscriberDN, "+4930100");
        std::strcpy(rec.m_Status, "1");
        std::strcpy(rec.m_RateAreaId, "7");
        std::strcpy(rec.m_ClassOfServiceId, "3");
        rec.m_LanguageId = 44;
        // The group is stored as text here, while getSubSvcBgId hands it out as the number 250.
        std::strcpy(rec.m_BusinessGroupId, "250");
        rec.m_External = 1;
        std::strcpy(rec.m_TimeZone, "Europe/Berlin");
        std::strcpy(rec.m_Department, "Sales");
        rec.m_NumberingPlanId = 9;
        rec.m_applyInterceptTreatment = 1;
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        // A profile without a business group.
        ASSERT_EQ(RSS::rssSeedSubscriber(13, "profileA"), RSS::RSS_OK);
    }
};
DAL_ON_BOTH_ENGINES(DalCallDataTest);
} // namespace

TEST_P(DalCallDataTest, RecordFoundByIdOrByIndex)
{
    // Just the id is filled in, so index 12 and the other values have to come from the row.
    RSS::SubscriberSvc byId;
    std::strcpy(byId.m_SubscriberID, "4930100");
    ASSERT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(byId), RSS::RSS_OK);
    EXPECT_EQ(byId.m_SubscriberIndex, 12);
    EXPECT_STREQ(byId.m_RateAreaId, "7");
    EXPECT_STREQ(byId.m_ClassOfServiceId, "3");
    EXPECT_EQ(byId.m_LanguageId, 44);
    EXPECT_EQ(byId.m_External, 1);
    EXPECT_STREQ(byId.m_TimeZone, "Europe/Berlin");
    EXPECT_EQ(byId.m_NumberingPlanId, 9);
    EXPECT_EQ(byId.m_applyInterceptTreatment, 1);

    RSS::SubscriberSvc byIndex;
    byIndex.m_SubscriberIndex = 12;
    ASSERT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(byIndex), RSS::RSS_OK);
    EXPECT_STREQ(byIndex.m_SubscriberID, "4930100");
    EXPECT_STREQ(byIndex.m_Department, "Sales");

    // The id wins over the index; unknown ids leave the record as it was.
    RSS::SubscriberSvc missing;
    std::strcpy(missing.m_SubscriberID, "4930999");
    missing.m_SubscriberIndex = 12;
    // Index 12 does exist, so this code shows that an id that is not found does not fall back to
    // the index.
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(missing), RSS::RSS_NO_SUCH_SUBSCRIBER);
    EXPECT_EQ(missing.m_SubscriberIndex, 12);
    // The seeded status is "1"; an empty one shows that nothing of row 12 was copied into the
    // record.
    EXPECT_STREQ(missing.m_Status, "");

    RSS::SubscriberSvc neither;
    // With no key at all the request itself is refused, which callers can tell from a key that
    // matches no row.
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(neither), RSS::RSS_BAD_ARGUMENT);
    RSS::SubscriberSvc unterminated;
    // Filling the whole array leaves no terminating zero, so using it as a string would run past
    // the field. The lookup has to refuse such an id before it uses it as text.
    std::memset(unterminated.m_SubscriberID, '1', sizeof(unterminated.m_SubscriberID));
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(unterminated), RSS::RSS_BAD_ARGUMENT);
}

TEST_P(DalCallDataTest, SubscriberIdAndBusinessGroup)
{
    char id[42];
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubscriberIdFromIndex(12, id, sizeof(id)), RSS::RSS_OK);
    EXPECT_STREQ(id, "4930100");
    char small[4];
    // "4930100" needs 8 bytes with its terminator and the buffer has 4. The call refuses instead
    // of handing out a cut id, which could name another subscriber.
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubscriberIdFromIndex(12, small, sizeof(small)), RSS::RSS_BAD_ARGUMENT);
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubscriberIdFromIndex(99, id, sizeof(id)), RSS::RSS_NO_SUCH_SUBSCRIBER);

    int32_t bg = 0;
    EXPECT_EQ(RSS::SubSvcTblModifier::getSubSvcBgId("4930100", bg), RSS::RSS_OK);
    EXPECT_EQ(bg, 250);
    EXPECT_EQ(RSS::SubSvcTblModifier::getSubSvcBgId("profileA", bg), RSS::RSS_OK);
    // bg still held 250 from the lookup before, so -1 is written by this call: a subscriber
    // without a group is a success with -1, not an error.
    EXPECT_EQ(bg, -1);
    EXPECT_EQ(RSS::SubSvcTblModifier::getSubSvcBgId("4930999", bg), RSS::RSS_NO_SUCH_SUBSCRIBER);
    // 42 characters need 43 bytes with the terminator. An id of that length is a bad argument,
    // while a short unknown one is just not found.
    EXPECT_EQ(RSS::SubSvcTblModifier::getSubSvcBgId(std::string(42, '1').c_str(), bg), RSS::RSS_BAD_ARGUMENT);
    // Put into the statement as text, this would make the condition true for every row. Being not
    // found shows it is compared as a plain id.
    EXPECT_EQ(RSS::SubSvcTblModifier::getSubSvcBgId("' OR 1=1 --", bg), RSS::RSS_NO_SUCH_SUBSCRIBER);
}

// A subscriber's impact level is read once one was provisioned; without
// the table or the subscriber there is none.
TEST_P(DalCallDataTest, ImpactLevelOfASubscriber)
{
    int32_t level = 99;
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcImpactLevel("4930100", level), RSS::RSS_NO_SUCH_SUBSCRIBER);
    // 99 is a marker no seeding uses; it must survive, since a failed read leaves the caller's
    // value alone.
    EXPECT_EQ(level, 99);
    ASSERT_EQ(RSS::rssSeedSubscriberImpactLevel(12, 4), RSS::RSS_OK);
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcImpactLevel("4930100", level), RSS::RSS_OK);
    EXPECT_EQ(level, 4);
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcImpactLevel("4930999", level), RSS::RSS_NO_SUCH_SUBSCRIBER);
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcImpactLevel("", level), RSS::RSS_BAD_ARGUMENT);
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcImpactLevel("' OR 1=1 --", level), RSS::RSS_NO_SUCH_SUBSCRIBER);
    EXPECT_EQ(RSS::rssSeedSubscriberImpactLevel(-1, 4), RSS::RSS_BAD_ARGUMENT);
}

TEST_P(DalCallDataTest, AssignedServicesInTheirOrder)
{
    // Position 2 is seeded before position 1, so reading 12 and then 46 shows that the order comes
    // from the position and not from the order of writing.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("4930100", 0, 2, 46), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("4930100", 0, 1, 12), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("17", 1, 1, 61), SDAL::SDAL_OK);

    // m_baseType keeps its default here, which selects the rows seeded with base type 0.
    SDAL::ServicesAssigned dn;
    std::strcpy(dn.m_key, "4930100");
    ASSERT_EQ(SDAL::SdalSvcDataModifier::readServicesAssignedToDn(dn), SDAL::SDAL_OK);
    ASSERT_EQ(dn.m_count, 2);
    EXPECT_EQ(dn.m_serviceId[0], 12);
    EXPECT_EQ(dn.m_serviceId[1], 46);

    SDAL::ServicesAssigned profile;
    std::strcpy(profile.m_key, "17");
    profile.m_baseType = 1;
    ASSERT_EQ(SDAL::SdalSvcDataModifier::readServicesAssignedToDn(profile), SDAL::SDAL_OK);
    ASSERT_EQ(profile.m_count, 1);
    EXPECT_EQ(profile.m_serviceId[0], 61);

    SDAL::ServicesAssigned none;
    std::strcpy(none.m_key, "17");   // a number 17 has no services, the profile has
    // No assigned service is a success with a count of 0, so callers must look at m_count and not
    // just at the code.
    ASSERT_EQ(SDAL::SdalSvcDataModifier::readServicesAssignedToDn(none), SDAL::SDAL_OK);
    EXPECT_EQ(none.m_count, 0);

    SDAL::ServicesAssigned bad;
    bad.m_baseType = 2;
    std::strcpy(bad.m_key, "1");
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServicesAssignedToDn(bad), SDAL::SDAL_BAD_ARGUMENT);
    // The text table is indexed by the return code itself, so its entries have to stay in the
    // order of the codes.
    EXPECT_STREQ(SDAL::SDAL_RETURN_CODE_TEXT[SDAL::SDAL_BAD_ARGUMENT], "SDAL_BAD_ARGUMENT");
    EXPECT_EQ(SDAL::sdalSeedServiceAssigned(std::string(17, '1').c_str(), 0, 1, 1), SDAL::SDAL_BAD_ARGUMENT);

    ASSERT_EQ(BGAPI::bgSeedServiceAssigned(250, 1, 70), 0);
    BGAPI::BgServicesAssigned bg;
    ASSERT_EQ(BGAPI::BgApi::readServicesAssignedToBg(250, bg), 0);
    ASSERT_EQ(bg.m_count, 1);
    EXPECT_EQ(bg.m_serviceId[0], 70);
    // bg still holds the one service of group 250; the count of 0 shows that the read resets the
    // record for a group without any.
    EXPECT_EQ(BGAPI::BgApi::readServicesAssignedToBg(251, bg), 0);
    EXPECT_EQ(bg.m_count, 0);
    EXPECT_EQ(BGAPI::BgApi::readServicesAssignedToBg(-1, bg), 1);
}

// The tables are attached to the node's SQLite file: on that engine only.
class DalCallDataFileTest : public DalCallDataTest
{
};
// An instantiation covers a whole suite, so the SQLite-only test needs a suite of its own. The
// tests of the parent class do not run again here, because TEST_P registers a test under the suite
// it names.
INSTANTIATE_TEST_SUITE_P(Engines, DalCallDataFileTest, ::testing::Values(DAL::eDalEngine::SQLITE),
                         daltest::engineName);

TEST_P(DalCallDataFileTest, TablesAttachWhileTheDatabaseOpens)
{
    EXPECT_TRUE(SDAL::CachedTbl::attach());
    EXPECT_TRUE(SSAL::CachedTbl::attach());
    EXPECT_TRUE(RSS::CachedTbl::attach());
    EXPECT_TRUE(BCID::CachedTbl::attach());
    EXPECT_TRUE(NDAL::CachedTbl::attach());
    EXPECT_TRUE(E911DAL::CachedTbl::attach());
    EXPECT_TRUE(RSS::CachedTbl::detach());
    // "plain" is a regular file, so a path that uses it as a directory cannot be opened. E911DAL
    // attached successfully above, so the failure also shows that attach goes by the path now set
    // and not by its earlier success.
    vyttest::writeFile(m_dir + "/plain", "x");
    DAL::dalSetDbPath(m_dir + "/plain/node.db");
    EXPECT_FALSE(E911DAL::CachedTbl::attach());
}

// The end of every call asks to remove its call data. While the table is
// empty that costs no write: a writer holding the database does not hold up
// the call's end. Rows another connection adds are still found and removed.
TEST_P(DalCallDataTest, CallDataRemovedAtACallsEndWithoutAWriteWhileThereIsNone)
{
    // The id is raw bytes with zeros in the middle, so it has to be copied and compared by its
    // size; a string function would stop after the first byte.
    uint8_t context[16] = {};
    context[0] = 0x4A;
    context[15] = 0x07;
    constexpr int32_t kStatus = 5;

    ASSERT_EQ(SSAL::SsalCallDataModifier::removeCallDatabyContextId(context, kStatus),
              SSAL::SSAL_CALL_DATA_NOT_PRESENT);
    if (GetParam() == DAL::eDalEngine::SQLITE)
    {
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open_v2((m_dir + "/node.db").c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // IMMEDIATE takes the write lock at once, whereas a plain BEGIN would take none until its
        // first write. While it is held, a removal that tried to write would be blocked and could
        // not return "not present".
        ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(SSAL::SsalCallDataModifier::removeCallDatabyContextId(context, kStatus),
                  SSAL::SSAL_CALL_DATA_NOT_PRESENT)
            << "an empty table needs no write lock";
        // The lock has to be released before the other thread adds its row, or that write would be
        // held up in turn.
        ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(writer);
    }

    // A row added on another thread's connection is seen by the next removal.
    SSAL::sCallData record;
    std::memcpy(record.m_contextName, context, sizeof context);
    record.m_contextType = 1;
    std::strcpy(record.m_firstNumber, "2001");
    std::strcpy(record.m_secondNumber, "2002");
    record.m_callStatus = kStatus;
    int added = -1;
    // The thread writes its result through the reference, so added may be read only after the
    // join. It starts at -1, which would fail the check if the thread had not stored a code.
    std::thread other([&] { added = SSAL::SsalCallDataModifier::addCallDataEntry(record, false); });
    other.join();
    ASSERT_EQ(added, SSAL::SSAL_OK);
    // The two or so removals before found the table empty; that finding must not be kept past
    // another connection's write, or this row would stay behind.
    EXPECT_EQ(SSAL::SsalCallDataModifier::removeCallDatabyContextId(context, kStatus), SSAL::SSAL_OK);
    std::vector<SSAL::sCallData> left;
    ASSERT_EQ(SSAL::SsalCallDataModifier::readCallDatabyContextId(context, left), SSAL::SSAL_OK);
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(SSAL::SsalCallDataModifier::removeCallDatabyContextId(context, kStatus),
              SSAL::SSAL_CALL_DATA_NOT_PRESENT);
}

namespace
{
// A context's call data come in the order they were written; a record
// written again is a new one, last; removal by status leaves the others.
TEST_P(DalCallDataTest, ACallsDataComeInTheOrderWrittenAndARecordWrittenAgainIsLast)
{
    uint8_t context[16] = {};
    context[3] = 0x99;
    const auto write = [&](const char* first, const char* second, int32_t status, int32_t flag) {
        SSAL::sCallData record;
        std::memcpy(record.m_contextName, context, sizeof context);
        record.m_contextType = 2;
        std::strcpy(record.m_firstNumber, first);
        std::strcpy(record.m_secondNumber, second);
        record.m_callStatus = status;
        record.m_flag = flag;
        return SSAL::SsalCallDataModifier::addCallDataEntry(record, false);
    };
    // Turns the rows into one text such as " 2001>2002/1/0" (first number, second number, status,
    // flag), so a single comparison covers order, number of rows and content. A "!" after a row
    // marks a wrong context or type, and "failed" stands for a read that returned an error.
    const auto read = [&] {
        std::vector<SSAL::sCallData> rows;
        if (SSAL::SsalCallDataModifier::readCallDatabyContextId(context, rows) != SSAL::SSAL_OK)
            return std::string("failed");
        std::string out;
        for (const SSAL::sCallData& r : rows)
        {
            out += std::string(" ") + r.m_firstNumber + ">" + r.m_secondNumber + "/" + std::to_string(r.m_callStatus) +
                   "/" + std::to_string(r.m_flag);
            if (std::memcmp(r.m_contextName, context, sizeof context) != 0 || r.m_contextType != 2)
                out += "!";
        }
        return out;
    };
    ASSERT_EQ(write("2001", "2002", 1, 0), SSAL::SSAL_OK);
    ASSERT_EQ(write("2003", "2004", 2, 0), SSAL::SSAL_OK);
    ASSERT_EQ(write("2005", "2006", 1, 0), SSAL::SSAL_OK);
    EXPECT_EQ(read(), " 2001>2002/1/0 2003>2004/2/0 2005>2006/1/0");
    // The same context and number pair as the first record, with another status and flag. It
    // replaces that record instead of adding a fourth, so status and flag are not part of what
    // identifies it.
    ASSERT_EQ(write("2001", "2002", 2, 1), SSAL::SSAL_OK);
    EXPECT_EQ(read(), " 2003>2004/2/0 2005>2006/1/0 2001>2002/2/1");
    // Status 2 now matches two rows, 2003>2004 and the rewritten 2001>2002, whose earlier status 1
    // no longer counts. Only 2005>2006 with status 1 remains.
    EXPECT_EQ(SSAL::SsalCallDataModifier::removeCallDatabyContextId(context, 2), SSAL::SSAL_OK);
    EXPECT_EQ(read(), " 2005>2006/1/0");
}
} // namespace
