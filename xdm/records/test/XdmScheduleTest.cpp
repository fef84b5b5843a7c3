// Time destination, weekly and day schedule records: layouts, rows, the
// three day-schedule requests told apart by length, day slots, day codes,
// counters, dumps and the list fillers.
#include "XdmRecordTestUtil.h"
#include "XdmSchedule.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

static_assert(sizeof(XdmTimeDestination_t) == 48);
static_assert(sizeof(XdmQueryTimeDestination_t) == 120);
static_assert(sizeof(XdmTimeDestinationRef_t) == 40);
static_assert(sizeof(XdmSchedule_t) == 80);
static_assert(sizeof(XdmWeeklySchedule_t) == 80);
static_assert(sizeof(XdmQueryWeeklySchedule_t) == 128);
static_assert(sizeof(XdmWeeklyScheduleRef_t) == 16);
static_assert(sizeof(XdmDaySchedule_t) == 56);
static_assert(sizeof(XdmAssignDaySchedule_t) == 320);
static_assert(sizeof(XdmModifyDaySchedule_t) == 328);
static_assert(sizeof(XdmUnassignDaySchedule_t) == 48);
static_assert(sizeof(XdmRemoveDaySchedule_t) == 56);
static_assert(sizeof(XdmQueryDaySchedule_t) == 144);
static_assert(sizeof(XdmDayScheduleRef_t) == 24);

TEST(XdmSchedule, Offsets)
{
    XdmTimeDestination_t t;
    xdmtest::expectOffsets(t, {{&t.m_id, 12}, {t.m_name, 16}, {t.m_newName, 32}});
    XdmWeeklySchedule_t w;
    xdmtest::expectOffsets(w, {{&w.m_id, 12}, {w.m_name, 16}, {&w.m_day, 32}, {&w.m_timeDestinationId, 36},
                               {w.m_timeDestinationName, 40}, {&w.m_dayScheduleId, 56}, {w.m_dayScheduleName, 60}});
    XdmQueryWeeklySchedule_t qw;
    xdmtest::expectOffsets(qw, {{&qw.m_timeDestinationId, 100}, {qw.m_timeDestinationName, 104}, {&qw.m_day, 120}});
    XdmDaySchedule_t d;
    xdmtest::expectOffsets(d, {{&d.m_id, 12}, {d.m_name, 16}, {&d.m_timeDestinationId, 32},
                               {d.m_timeDestinationName, 36}, {&d.m_minutes, 52}});
    XdmModifyDaySchedule_t m;
    xdmtest::expectOffsets(m, {{&m.m_timeDestinationId, 12}, {m.m_timeDestinationName, 16},
                               {&m.m_days[0].m_nodeId, 44}, {m.m_days[0].m_nodeName, 48},
                               {&m.m_days[8].m_nodeId, 300}, {&m.m_modifyType, 320}});
    XdmUnassignDaySchedule_t u;
    xdmtest::expectOffsets(u, {{&u.m_timeDestinationId, 12}, {u.m_timeDestinationName, 16}, {&u.m_days[0], 32},
                               {&u.m_days[8], 40}});
    XdmRemoveDaySchedule_t r;
    xdmtest::expectOffsets(r, {{&r.m_id, 12}, {r.m_name, 16}, {&r.m_timeDestinationId, 32},
                               {r.m_timeDestinationName, 36}});
    XdmQueryDaySchedule_t qd;
    xdmtest::expectOffsets(qd, {{&qd.m_id, 100}, {qd.m_name, 104}, {&qd.m_timeDestinationId, 120},
                                {qd.m_timeDestinationName, 124}});
    XdmTimeDestinationRef_t tr;
    XdmDayScheduleRef_t dr;
    xdmtest::expectOffsets(tr, {{&tr.m_counters[0], 12}, {&tr.m_counters[6], 36}});
    xdmtest::expectOffsets(dr, {{&dr.m_periodSchedules, 12}, {&dr.m_weeklyEntries, 16}});
}

TEST(XdmSchedule, RequestsAreToldApartByLength)
{
    XdmNodePair_t days[9];
    days[2].set(5, "weekday");
    XdmAssignDaySchedule_t a;
    a.set(3, "td", days, 1);
    XdmModifyDaySchedule_t m;
    m.set(3, "td", days, 1);
    XdmUnassignDaySchedule_t u;
    u.setDay(2, true);
    const std::vector<unsigned char> ai = imageOf(a), mi = imageOf(m), ui = imageOf(u);
    const struct
    {
        const std::vector<unsigned char>* image;
        int length;
        bool assign;
        bool modify;
        bool unassign;
    } cases[] = {{&ai, 320, true, false, false}, {&mi, 328, false, true, false}, {&ui, 48, false, false, true}};
    for (const auto& k : cases)
    {
        XdmAssignDaySchedule_t ra;
        XdmModifyDaySchedule_t rm;
        XdmUnassignDaySchedule_t ru;
        EXPECT_EQ(ra.set(k.image->data(), k.length), k.assign) << k.length;
        EXPECT_EQ(rm.set(k.image->data(), k.length), k.modify) << k.length;
        EXPECT_EQ(ru.set(k.image->data(), k.length), k.unassign) << k.length;
    }
    std::vector<unsigned char> seven(mi);
    const int16_t modifyType = 7;
    std::memcpy(seven.data() + 320, &modifyType, 2);
    XdmModifyDaySchedule_t back;
    ASSERT_TRUE(back.set(seven.data(), 328));
    EXPECT_EQ(back.m_modifyType, 4);
    EXPECT_EQ(back.m_days[2].m_nodeId, 5);
    EXPECT_STREQ(back.m_days[2].m_nodeName, "weekday");
    EXPECT_EQ(back.m_days[2].m_context, 0);
}

TEST(XdmSchedule, DaySlotsZeroToEight)
{
    const struct
    {
        int16_t slot;
        bool accepted;
    } cases[] = {{0, true}, {8, true}, {9, false}, {-1, false}};
    for (const auto& k : cases)
    {
        XdmAssignDaySchedule_t a;
        EXPECT_EQ(a.setDay(k.slot, 4, "d"), k.accepted) << k.slot;
        XdmUnassignDaySchedule_t u;
        EXPECT_EQ(u.setDay(k.slot, true), k.accepted) << k.slot;
    }
    XdmAssignDaySchedule_t a;
    a.setDay(8, 4, "sat");
    EXPECT_EQ(a.m_days[8].m_nodeId, 4);
    EXPECT_TRUE(a.setDestination(6, "td"));
    EXPECT_STREQ(a.m_timeDestinationName, "td");
}

TEST(XdmSchedule, DayCodesAndRows)
{
    XdmWeeklySchedule_t w;
    XdmQueryWeeklySchedule_t q;
    EXPECT_EQ(w.m_day, 1);
    EXPECT_EQ(q.m_day, 1);
    const struct
    {
        int16_t gui;
        int16_t xla;
    } days[] = {{1, -1}, {2, 0}, {8, 6}};
    for (const auto& k : days)
    {
        w.m_day = q.m_day = k.gui;
        w.xlaConvert();
        q.xlaConvert();
        EXPECT_EQ(w.m_day, k.xla);
        EXPECT_EQ(q.m_day, k.xla);
        w.guiConvert();
        EXPECT_EQ(w.m_day, k.gui);
    }

    std::vector<char> row(32, 0);
    const int32_t ints[] = {4, 3, 7, 9};
    std::memcpy(row.data(), &ints[0], 4);
    std::memcpy(row.data() + 4, "monday", 6);
    std::memcpy(row.data() + 20, &ints[1], 12);
    w.set(0, nullptr, 1, 0, "td", 0, "ds", 5);
    ASSERT_TRUE(w.set(row.data()));
    EXPECT_EQ(w.m_id, 4);
    EXPECT_EQ(w.m_day, 3);
    EXPECT_EQ(w.getTimeDestination(), 7);
    EXPECT_EQ(w.getDay(), 9);
    EXPECT_STREQ(w.m_timeDestinationName, "");
    EXPECT_STREQ(w.m_dayScheduleName, "");
    EXPECT_EQ(w.m_context, 5);
    w.setDay("weekday");
    w.setTimeDestination("office");
    EXPECT_EQ(dumpOf(w), "\t<WeekSched\n\t\tid=\"4\" name=\"monday\" day=\"3\" \n\t\ttdId=\"7\" tdName=\"office\" "
                         "\n\t\tdId=\"9\" dName=\"weekday\" >\n\t</WeekSched>\n");
    XdmWeeklySchedule_t wb;
    ASSERT_TRUE(wb.set(imageOf(w).data(), 80));
    EXPECT_STREQ(wb.m_dayScheduleName, "weekday");

    XdmDaySchedule_t d;
    d.setTimeDestination("x");
    ASSERT_TRUE(d.set(row.data()));  // id, name, time destination 3, minutes 7
    EXPECT_EQ(d.getTimeDestination(), 3);
    EXPECT_EQ(d.m_minutes, 7);
    EXPECT_STREQ(d.m_timeDestinationName, "");
    EXPECT_EQ(dumpOf(d), "\t<DaySched\n\t\tid=\"4\" name=\"monday\" \n\t\ttdId=\"3\" tdName=\"\" min=\"7\" "
                         ">\n\t</DaySched>\n");

    XdmTimeDestination_t t;
    t.set(0, nullptr, "renamed", 2);
    ASSERT_TRUE(t.set(row.data()));
    EXPECT_STREQ(t.m_newName, "renamed");
    EXPECT_EQ(dumpOf(t), "\t<TimeDest\n\t\tid=\"4\" name=\"monday\" >\n\t</TimeDest>\n");
    EXPECT_FALSE(t.set(static_cast<const char*>(nullptr)));
}

TEST(XdmSchedule, CountersCopyEachFromItsOwnOffset)
{
    XdmTimeDestinationRef_t r;
    r.set(1, 2, 3, 4, 5, 6, 7);
    XdmTimeDestinationRef_t copy;
    copy.set(r);
    XdmTimeDestinationRef_t back;
    ASSERT_TRUE(back.set(imageOf(r).data(), 40));
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(copy.m_counters[i], i + 1);
        EXPECT_EQ(back.m_counters[i], i + 1);
    }
    XdmDayScheduleRef_t d;
    d.set(3, 4);
    XdmDayScheduleRef_t db;
    ASSERT_TRUE(db.set(imageOf(d).data(), 24));
    EXPECT_EQ(db.m_weeklyEntries, 4);
}

TEST(XdmSchedule, Fillers)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"timeDestinationId", "3"}, {"timeDestinationName", "office"}, {"week", "1,0,5"},
                        {"weekId", "10,11,12"}, {"weekName", "a,b"}, {"modifyType", "9"}, {"id", "4"},
                        {"name", "n"}, {"minutes", "600"}, {"day", "2"}, {"blockSize", "7"}, {"context", "6"}})
        s.setParameterValue(n, v);
    XdmUnassignDaySchedule_t u;
    for (int i = 0; i < 9; ++i)
        u.setDay(static_cast<int16_t>(i), true);
    ASSERT_TRUE(s.get(u));
    const bool flags[] = {true, false, true, true, true, true, true, true, true};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(u.m_days[i], flags[i]) << i;
    EXPECT_EQ(u.m_context, 6);

    XdmModifyDaySchedule_t m;
    ASSERT_TRUE(s.get(m));
    EXPECT_EQ(m.m_modifyType, 9);
    EXPECT_EQ(m.m_days[2].m_nodeId, 12);
    EXPECT_STREQ(m.m_days[1].m_nodeName, "b");
    EXPECT_STREQ(m.m_days[2].m_nodeName, "");
    EXPECT_EQ(m.m_days[3].m_nodeId, 0);
    XdmAssignDaySchedule_t a;
    ASSERT_TRUE(s.get(a));
    EXPECT_EQ(a.m_days[0].m_nodeId, 10);
    EXPECT_STREQ(a.m_timeDestinationName, "office");

    XdmDaySchedule_t d;
    XdmRemoveDaySchedule_t r;
    XdmQueryDaySchedule_t qd;
    XdmQueryWeeklySchedule_t qw;
    XdmTimeDestination_t t;
    XdmQueryTimeDestination_t qt;
    ASSERT_TRUE(s.get(d) && s.get(r) && s.get(qd) && s.get(qw) && s.get(t) && s.get(qt));
    EXPECT_EQ(d.m_minutes, 600);
    EXPECT_EQ(r.m_timeDestinationId, 3);
    EXPECT_EQ(qd.m_blockSize, 7);
    EXPECT_EQ(qw.m_day, 2);
    EXPECT_EQ(t.m_id, 4);
    EXPECT_STREQ(qt.m_name, "n");
}
