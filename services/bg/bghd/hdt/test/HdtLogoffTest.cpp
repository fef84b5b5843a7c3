// The automatic log-off of hot desking: the groups' log-off times, the
// choice of the next log-off and the log-off of a group's sessions in pages,
// on a node database of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BgApi.h"
#include "DalDb.h"
#include "HdUtils.h"
#include "HdtLogoff.h"
#include "HdtTrace.h"
#include "RssSubscriber.h"
#include "SdalHotDesk.h"
#include "UceBaseMsg.h"
#include "VytTestDirs.h"

namespace
{
class HdtLogoffTest : public ::testing::Test
{
protected:
    void SetUp() override { DAL::dalSetDbPath(vyttest::makeTempDirForProcess("hdt_") + "/node.db"); }
    void TearDown() override { DAL::dalSetDbPath(""); }

    static HdtBgList listOf(const std::vector<std::pair<int32_t, int32_t>>& groups)
    {
        HdtBgList list;
        for (const auto& [bg, tod] : groups) list.m_entries[static_cast<std::size_t>(list.m_count++)] = {bg, tod};
        return list;
    }
    // A home number of group bg with its session at a remote number.
    static void session(int index, const std::string& home, const std::string& remote, int32_t bg)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, home.c_str());
        std::strcpy(rec.m_SubscriberDN, home.c_str());
        std::strcpy(rec.m_BusinessGroupId, std::to_string(bg).c_str());
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        ASSERT_EQ(SDAL::sdalSeedHotDesk(home.c_str(), SDAL::SDAL_SVC_HDH, "", ""), 0);
        ASSERT_EQ(SDAL::sdalSeedHotDesk(remote.c_str(), SDAL::SDAL_SVC_HDR, "", ""), 0);
        ASSERT_EQ(HdUtils::hdLogon(home, remote, sCommonContextId{}, "test"), HdUtils::HD_DONE);
    }
};
} // namespace

TEST_F(HdtLogoffTest, LogoffTimeOfAGroup)
{
    const struct
    {
        const char* text;
        int32_t tod;
    } cases[] = {{"18:00", 1080}, {"00:00", 1440}, {"23:59", 1439}, {"00:01", 1}, {"-1", -1}, {"", -1},
                 {"24:00", -1},   {"12:60", -1},   {"1:30", -1},    {"12:30x", -1}, {"ab:cd", -1}};
    for (const auto& c : cases) EXPECT_EQ(hdtLogoffTod(c.text), c.tod) << c.text;
    EXPECT_EQ(hdtLogoffTod(nullptr), -1);
}

// The next log-off: the nearest time still to come today, else tomorrow's
// first; every group of that time is due, however many share it.
TEST_F(HdtLogoffTest, NextLogoffTakesEveryGroupDue)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> groups;
        int32_t now;
        int32_t minutes;
        std::vector<int32_t> due;
    } cases[] = {
        {"none", {}, 600, 0, {}},
        {"the nearest later today", {{5, 1080}, {6, 720}, {7, 1200}}, 600, 120, {6}},
        {"midnight counts as the end of the day", {{5, 1440}}, 1410, 30, {5}},
        {"midnight again right after it", {{5, 1440}}, 0, 1440, {5}},
        {"after midnight, before the first choice", {{5, 1080}, {6, 30}}, 1110, 360, {6}},
        {"a time equal to now is tomorrow's", {{5, 600}}, 600, 1440, {5}},
        {"eleven groups share the time",
         {{1, 900}, {2, 900}, {3, 900}, {4, 900}, {5, 900}, {6, 900}, {7, 900}, {8, 900}, {9, 900}, {10, 900}, {11, 900}},
         600, 300, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sHdtNextLogoff next = hdtChooseNext(listOf(c.groups), c.now);
        EXPECT_EQ(next.m_minutes, c.minutes);
        EXPECT_EQ(next.m_bgIds, c.due);
    }
}

// The list holds the groups with the hot-desking service and a log-off
// time, in the order of their ids.
TEST_F(HdtLogoffTest, ListOfGroupsWithAutomaticLogoff)
{
    ASSERT_EQ(BGAPI::bgSeedServiceEntry(7, HDT_BG_SERVICE, "18:00"), 0);
    ASSERT_EQ(BGAPI::bgSeedServiceEntry(3, HDT_BG_SERVICE, "00:00"), 0);
    ASSERT_EQ(BGAPI::bgSeedServiceEntry(4, HDT_BG_SERVICE, "-1"), 0);  // automatic log-off off
    ASSERT_EQ(BGAPI::bgSeedServiceEntry(5, 84, "whatever"), 0);        // no hot desking
    HdtBgList list;
    hdtCreateListOfBgs(list);
    ASSERT_EQ(list.m_count, 2);
    EXPECT_EQ(list.m_entries[0].m_bgId, 3);
    EXPECT_EQ(list.m_entries[0].m_tod, 1440);
    EXPECT_EQ(list.m_entries[1].m_bgId, 7);
    EXPECT_EQ(list.m_entries[1].m_tod, 1080);
}

// At most HDT_MAX_BGS groups are listed: the walk stops there and says so.
TEST_F(HdtLogoffTest, TheListEndsAtItsLimitAndSaysSo)
{
    for (int32_t bg = 1; bg <= HDT_MAX_BGS + 1; ++bg)
        ASSERT_EQ(BGAPI::bgSeedServiceEntry(bg, HDT_BG_SERVICE, "18:00"), 0) << bg;
    OpRttInit(-1, "hdt_list_test");
    ASSERT_EQ(OpRttRegFacility(&gHdtTrid, "HDTMR"), 0);
    OpRttSetFacilityMask(gHdtTrid, HDT_TRC_INFO | HDT_TRC_WARNING | HDT_TRC_ERROR);
    OpRttReopen();
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();  // lines of earlier runs
    auto list = std::make_unique<HdtBgList>();
    hdtCreateListOfBgs(*list);
    OpRttReopen();
    const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    OpRttDeRegFacility(gHdtTrid);
    gHdtTrid = -1;
    ASSERT_EQ(list->m_count, HDT_MAX_BGS);
    EXPECT_EQ(list->m_entries[HDT_MAX_BGS - 1].m_bgId, HDT_MAX_BGS);
    EXPECT_NE(trace.find("HDT::hdtCreateListOfBgs: bgCount =6000 exceed HDT_MAX_BGS "), std::string::npos);
    EXPECT_EQ(trace.find("Bgid=6001"), std::string::npos);  // the 6001st is not asked for
}

// A group's sessions are logged off across pages (more than one page of
// active sessions); the sessions of another group stay.
TEST_F(HdtLogoffTest, GroupLogoffReadsEveryPage)
{
    const int inGroup = HDT_PAGE_ROWS + 1;
    for (int i = 0; i < inGroup; ++i) session(i + 1, "3" + std::to_string(10000 + i), "4" + std::to_string(10000 + i), 5);
    session(inGroup + 1, "39999", "49999", 6);
    EXPECT_EQ(hdtBgTableUtil(5), inGroup);
    EXPECT_FALSE(HdUtils::isHdSessionActive("310000"));
    EXPECT_FALSE(HdUtils::isHdSessionActive("3" + std::to_string(10000 + inGroup - 1)));
    EXPECT_TRUE(HdUtils::isHdSessionActive("39999"));
    EXPECT_EQ(hdtBgTableUtil(5), 0);
    EXPECT_EQ(hdtBgTableUtil(6), 1);
}
