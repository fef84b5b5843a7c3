// Session statistics: per-category counters and their bounds, the printed
// lines (read in inspect mode), the moved clock, and the statistics record
// with its slot order and exact image size.
#include "OpTime.h"
#include "XdmStatistics.h"
#include "XdmTracing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using XDM::XdmStatistics;

TEST(XdmStatistics, CountersPerCategory)
{
    XdmStatistics s;
    s.addCreated(5, 3);
    s.addCreated(5, 3);
    EXPECT_EQ(s.getCreated(5), 6);
    // Numbers outside the categories must do no harm: adding to them is accepted silently, and
    // reading -1 or 80 gives 0. Category 70 below is still a valid one.
    s.addCreated(71, 1);
    s.addCreated(-1, 1);
    EXPECT_EQ(s.getCreated(80), 0);
    EXPECT_EQ(s.getCreated(-1), 0);
    s.setQueried(70, 4);
    EXPECT_EQ(s.getQueried(70), 4);
    s.addDatabaseAccessCount(2);
    s.addDatabaseAccessCount(3);
    EXPECT_EQ(s.getDatabaseAccessCount(), 5);
    // Clearing resets the counters of the categories and the session totals alike.
    EXPECT_TRUE(s.clear());
    EXPECT_EQ(s.getCreated(5), 0);
    EXPECT_EQ(s.getDatabaseAccessCount(), 0);
}

TEST(XdmStatistics, PrintedLinesAndTimes)
{
    // The clock is set before initialize, which starts the session. Moved from 1000 to 1042 before
    // printing, it gives the elapsed 42.
    wibTimeSetTestClock(1000);
    XdmStatistics s;
    ASSERT_TRUE(s.initialize());
    // The pairs choose the wording: a start of 0 prints "12 new", 7 and 9 print as (start, end),
    // and the equal 7 and 7 of category 1 are expected to print no line.
    s.setInitialTotal(0, 0);
    s.setFinalTotal(0, 12);
    s.setInitialTotal(1, 7);
    s.setFinalTotal(1, 7);
    s.setInitialTotal(7, 7);
    s.setFinalTotal(7, 9);
    s.addCreated(60, 5);   // counted, never printed
    s.addRemoved(8, 2);
    s.addCommandCount(3);
    wibTimeSetTestClock(1042);
    // The lines go to standard output only in inspect mode, so it is on just around the capture.
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s.print());
    const std::string out = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    const std::vector<std::string> expected = {"12 new endpoint objects in the database",
                                               "(7,9) E164 route objects in the database at session (start, end)",
                                               "2 IP destination objects removed", "3 commands executed",
                                               "Elapsed time: 42"};
    for (const std::string& line : expected)
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("endpoint alias objects"), std::string::npos);
    EXPECT_EQ(out.find("customer"), std::string::npos);
    EXPECT_EQ(out.find("errors detected"), std::string::npos);
    EXPECT_EQ(s.getSessionElapsedTime(), 42u);
    // The test clock outlives this test's objects and would otherwise stay at 1042 for the tests
    // that follow.
    wibTimeSetTestClock(0);
}

// Slots are counted from 1 in these comments and from 0 in the array: slot 15 is m_counts[14].
TEST(XdmStatistics, RecordSlotsAndImage)
{
    XdmStatistics s;
    s.addCreated(36, 4);    // calling location: slot 15
    s.addQueried(29, 6);    // PNP location code: slot 13
    s.addCreated(60, 9);    // no slot
    s.addErrorCount(2);
    XdmStatistics_t r;
    s.get(r);
    EXPECT_EQ(r.m_counts[14].m_created, 4);
    EXPECT_EQ(r.m_counts[12].m_queried, 6);
    // The sum over all slots shows that the 9 of category 60 landed nowhere, not even in a wrong
    // slot.
    int total = 0;
    for (const XdmNodeCount_t& c : r.m_counts)
        total += c.m_created;
    EXPECT_EQ(total, 4);
    EXPECT_EQ(r.m_errorCount, 2);
    // The record's own counts are passed as the source, so set must cope with source and target
    // being the same array; the 4 is still expected in the image.
    r.set(17, "done", r.m_counts, 1, 2, 3, 4, "start", "now", 9);
    r.m_context = 5;
    // One byte more than the image, so that the oversized set below can be tried on real memory.
    unsigned char image[XdmStatistics_t::IMAGE_SIZE + 1];
    ASSERT_EQ(r.image(image, sizeof(image)), XdmStatistics_t::IMAGE_SIZE);
    // The fields sit at their image offsets.
    int32_t at = 0;
    std::memcpy(&at, image + 1152, 4);
    EXPECT_EQ(at, 1);
    // The counts start at 272 with 40 bytes each, and the created count is at byte 20 of its slot:
    // 272 + 560 + 20 = 852. memcpy avoids any demand on alignment.
    std::memcpy(&at, image + 272 + 14 * 40 + 20, 4);
    EXPECT_EQ(at, 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(image + 1296), "now");
    uint32_t elapsed = 0;
    std::memcpy(&elapsed, image + 1424, 4);
    EXPECT_EQ(elapsed, 9u);
    XdmStatistics_t back;
    // The size must match exactly; one byte less or more is refused.
    EXPECT_FALSE(back.set(image, XdmStatistics_t::IMAGE_SIZE - 1));
    EXPECT_FALSE(back.set(image, XdmStatistics_t::IMAGE_SIZE + 1));
    EXPECT_FALSE(back.set(nullptr, XdmStatistics_t::IMAGE_SIZE));
    ASSERT_TRUE(back.set(image, XdmStatistics_t::IMAGE_SIZE));
    EXPECT_EQ(back.m_returnCode, 17);
    EXPECT_STREQ(back.m_returnMessage, "done");
    // The context was 5 in the source record; it does not travel in the image.
    EXPECT_EQ(back.m_context, 0);
    EXPECT_EQ(back.m_counts[14].m_created, 4);
    EXPECT_EQ(back.m_translationAccessCount, 4);
    EXPECT_STREQ(back.m_currentTime, "now");
    EXPECT_EQ(back.m_elapsedTime, 9u);
    const std::string longTime(200, 't');
    // The start time is cut to 127 characters, and a null current time keeps the old text.
    back.set(0, "", back.m_counts, 0, 0, 0, 0, longTime.c_str(), nullptr, 0);
    EXPECT_EQ(std::string(back.m_startTime), longTime.substr(0, 127));
    EXPECT_STREQ(back.m_currentTime, "now");
}
