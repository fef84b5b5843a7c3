// Period schedule records and the time-of-day conversion: both directions
// as tables, each form filling the other, copies choosing their form, and
// the long destination name only a script writes.
#include "XdmPeriodSchedule.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

static_assert(sizeof(XdmPeriodSchedule_t) == 152);
static_assert(sizeof(XdmRemovePeriodSchedule_t) == 96);
static_assert(sizeof(XdmQueryPeriodSchedule_t) == 184);
static_assert(sizeof(XdmPeriodScheduleRef_t) == 16);

TEST(XdmPeriodSchedule, MinuteOfATimeText)
{
    const struct
    {
        const char* text;
        int minute;
    } cases[] = {{"07:30", 450}, {"7:5", 425},  {"24:00", 1440}, {"25:70", 1570}, {"10", 600},
                 {"abc", 0},     {"_", -1},     {"", -1},        {nullptr, -1},   {"1:x", 60}};
    for (const auto& k : cases)
        EXPECT_EQ(XdmConvertMinute(k.text), k.minute) << (k.text ? k.text : "null");
    // A huge hour part is bounded, never overflows (the sanitizer tree
    // would stop here otherwise).
    (void)XdmConvertMinute("99999999999999999999:99999999999999999999");
}

TEST(XdmPeriodSchedule, TextOfAMinute)
{
    const struct
    {
        int minute;
        const char* text;
    } cases[] = {{450, "07:30"}, {0, "00:00"}, {1439, "23:59"}, {6000, "100:00"}, {-1, ""}};
    for (const auto& k : cases)
    {
        char buffer[16];
        std::memset(buffer, 'x', sizeof(buffer));
        XdmConvertMinute(buffer, k.minute);
        EXPECT_STREQ(buffer, k.text) << k.minute;
        EXPECT_EQ(buffer[15], '\0');
    }
    XdmConvertMinute(nullptr, 5);
}

TEST(XdmPeriodSchedule, Offsets)
{
    XdmPeriodSchedule_t p;
    xdmtest::expectOffsets(p, {{&p.m_id, 12}, {p.m_name, 16}, {&p.m_dayId, 32}, {p.m_dayName, 36},
                               {&p.m_timeDestinationId, 52}, {p.m_timeDestinationName, 56}, {p.m_startTime, 72},
                               {p.m_stopTime, 88}, {&p.m_startMinute, 104}, {&p.m_stopMinute, 108},
                               {&p.m_destinationId, 112}, {p.m_destinationName, 116}});
    XdmRemovePeriodSchedule_t r;
    xdmtest::expectOffsets(r, {{&r.m_id, 12}, {r.m_name, 16}, {&r.m_dayId, 32}, {r.m_dayName, 36},
                               {&r.m_timeDestinationId, 52}, {r.m_timeDestinationName, 56}, {r.m_startTime, 72},
                               {&r.m_startMinute, 88}});
    XdmQueryPeriodSchedule_t q;
    xdmtest::expectOffsets(q, {{&q.m_id, 100}, {q.m_name, 104}, {&q.m_dayId, 120}, {q.m_dayName, 124},
                               {q.m_startTime, 140}, {&q.m_startMinute, 156}, {&q.m_timeDestinationId, 160},
                               {q.m_timeDestinationName, 164}});
    EXPECT_EQ(p.m_startMinute, -1);
    EXPECT_EQ(r.m_startMinute, -1);
    EXPECT_EQ(q.m_startMinute, -1);
}

TEST(XdmPeriodSchedule, EachFormFillsTheOther)
{
    XdmPeriodSchedule_t p;
    p.set(1, "day", 2, "ds", 3, "td", "08:00", "17:30", 4, "gw", 5);
    EXPECT_EQ(p.m_startMinute, 480);
    EXPECT_EQ(p.m_stopMinute, 1050);

    const struct
    {
        int32_t start;
        int32_t stop;
        const char* startText;
        const char* stopText;
        int32_t startCopied;
        int32_t stopCopied;
        const char* startTextCopied;
        const char* stopTextCopied;
    } copies[] = {{480, -1, "", "", 480, -1, "08:00", ""}, {-1, -1, "08:00", "09:00", 480, 540, "08:00", "09:00"}};
    for (const auto& k : copies)
    {
        XdmPeriodSchedule_t from;
        xdmCopyText(from.m_startTime, k.startText);
        xdmCopyText(from.m_stopTime, k.stopText);
        from.m_startMinute = k.start;
        from.m_stopMinute = k.stop;
        for (int viaImage = 0; viaImage < 2; ++viaImage)
        {
            XdmPeriodSchedule_t to;
            if (viaImage)
                ASSERT_TRUE(to.set(imageOf(from).data(), 152));
            else
                ASSERT_TRUE(to.set(from));
            EXPECT_EQ(to.m_startMinute, k.startCopied);
            EXPECT_EQ(to.m_stopMinute, k.stopCopied);
            EXPECT_STREQ(to.m_startTime, k.startTextCopied);
            EXPECT_STREQ(to.m_stopTime, k.stopTextCopied);
        }
    }

    const struct
    {
        const char* text;
        int32_t minute;
        const char* textAfter;
        int32_t minuteAfter;
    } removes[] = {{"", 600, "10:00", 600}, {"10:00", 5, "10:00", 600}};
    for (const auto& k : removes)
    {
        XdmRemovePeriodSchedule_t r;
        xdmCopyText(r.m_startTime, k.text);
        r.m_startMinute = k.minute;
        XdmRemovePeriodSchedule_t back;
        ASSERT_TRUE(back.set(imageOf(r).data(), 96));
        EXPECT_STREQ(back.m_startTime, k.textAfter);
        EXPECT_EQ(back.m_startMinute, k.minuteAfter);

        XdmQueryPeriodSchedule_t q;
        xdmCopyText(q.m_startTime, k.text);
        q.m_startMinute = k.minute;
        q.setBlock(0, 0, 12);
        XdmQueryPeriodSchedule_t qb;
        ASSERT_TRUE(qb.set(imageOf(q).data(), 184));
        EXPECT_STREQ(qb.m_startTime, k.textAfter);
        EXPECT_EQ(qb.m_startMinute, k.minuteAfter);
        EXPECT_EQ(qb.m_blockSize, 12);
    }
}

TEST(XdmPeriodSchedule, RowAndDump)
{
    std::vector<char> row(40, 0);
    const int32_t ints[] = {9, 2, 480, 1050, 6, 3};
    std::memcpy(row.data(), &ints[0], 4);
    std::memcpy(row.data() + 4, "work", 4);
    std::memcpy(row.data() + 20, &ints[1], 20);
    XdmPeriodSchedule_t p;
    p.set(0, nullptr, 0, "ds", 0, "td", nullptr, nullptr, 0, "gw", 7);
    ASSERT_TRUE(p.set(row.data()));
    EXPECT_STREQ(p.m_startTime, "08:00");
    EXPECT_STREQ(p.m_stopTime, "17:30");
    EXPECT_EQ(p.getDay(), 2);
    EXPECT_EQ(p.getDestination(), 6);
    EXPECT_EQ(p.getTimeDestination(), 3);
    for (const char* emptied : {p.m_dayName, p.m_timeDestinationName, p.m_destinationName})
        EXPECT_STREQ(emptied, "");
    EXPECT_EQ(p.m_context, 7);
    p.setDestination("a-destination-of-20c");
    EXPECT_STREQ(p.m_destinationName, "a-destination-o");
    EXPECT_EQ(dumpOf(p), "\t<PeriodSched\n\t\tid=\"9\" name=\"work\" \n\t\tdId=\"2\" dName=\"\" \n\t\ttdId=\"3\" "
                         "tdName=\"\" \n\t\tgdId=\"6\" gdName=\"a-destination-o\" \n\t\tstart=\"08:00\" "
                         "stop=\"17:30\" startM=\"480\" stopM=\"1050\" >\n\t</PeriodSched>\n");
}

TEST(XdmPeriodSchedule, FillersStoreBothFormsAsGiven)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"startTime", "08:00"}, {"startMinute", "5"}, {"stopTime", "09:00"},
                        {"destinationName", "a-destination-of-20c"}, {"blockSize", "3"}, {"context", "4"}})
        s.setParameterValue(n, v);
    XdmPeriodSchedule_t p;
    ASSERT_TRUE(s.get(p));
    EXPECT_EQ(p.m_startMinute, 5);
    EXPECT_STREQ(p.m_startTime, "08:00");
    EXPECT_STREQ(p.m_destinationName, "a-destination-of-20c");
    XdmPeriodSchedule_t received;
    ASSERT_TRUE(received.set(imageOf(p).data(), 152));
    EXPECT_STREQ(received.m_destinationName, "a-destination-o");
    EXPECT_EQ(received.m_startMinute, 5);  // a minute given: the texts follow it
    EXPECT_STREQ(received.m_startTime, "00:05");

    XdmRemovePeriodSchedule_t r;
    XdmQueryPeriodSchedule_t q;
    ASSERT_TRUE(s.get(r) && s.get(q));
    EXPECT_EQ(r.m_startMinute, 5);
    EXPECT_EQ(r.m_context, 4);
    EXPECT_EQ(q.m_blockSize, 3);
    EXPECT_STREQ(q.m_startTime, "08:00");
}
