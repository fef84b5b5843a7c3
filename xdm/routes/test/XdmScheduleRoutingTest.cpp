// Time destinations provisioned by commands: day schedules made of periods,
// assigned to weekdays, and the routes a call gets on a moved clock (across
// a period edge and a change of weekday). Refusals write nothing; an
// assignment refused at a later weekday leaves no weekday assigned, in the
// database or the translation data.
#include "XdmCatalogMatch.h"
#include "XdmRoutingFixture.h"

#include "OpTime.h"
#include "XdmDayScheduleModel.h"
#include "XdmPeriodScheduleModel.h"
#include "XdmSchedule.h"
#include "XdmTimeDestinationModel.h"
#include "XdmTracing.h"
#include "XdmNothrowFault.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

using namespace routingtest;

namespace
{
// Monday 1 January 2024, 00:00 UTC.
constexpr uint32_t kMonday = 1704067200u;
// Seconds. As kMonday is a midnight, kMonday + n * kDay is the midnight n days later: two days on
// is Wednesday 00:00, six days on is Sunday 00:00, and kMonday - 1 is the last second of the
// Sunday before.
constexpr uint32_t kDay = 86400u;

// Each test starts with the time destination "office", which has two day schedules without periods
// or weekdays, and with prefix 7 pointing at it, so no call gets a route before a test creates
// periods and assigns days. The helpers send commands for "office" alone; a test that needs a
// second time destination fills its records itself.
class XdmScheduleRoutingTest : public cRoutingTest
{
protected:
    // The zone is set before anything else, so local time and the UTC arithmetic on kMonday agree:
    // 11:59 in a period is 11:59 after kMonday. tzset() makes the C library take up the changed
    // variable. The order of the rest matters too: the destinations and the time destination come
    // first, then the id read back, then what refers to that id.
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // A skip or a fatal failure in the base SetUp returns from that function only, so it has
        // to be asked for here. Without the check the commands below would run on a fixture that
        // was not set up.
        cRoutingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two destinations: mornings to gw1, afternoons to gw2.
        auto morning = routeList("morning", {{1, 301, 0, "1"}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*morning)), XDM_CAT_SUCCESS) << m_reply;
        auto afternoon = routeList("afternoon", {{1, 302, 0, "2"}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*afternoon)), XDM_CAT_SUCCESS)
            << m_reply;
        XdmTimeDestination_t td;
        // Id 0 leaves the number to the provisioning, which is why the id is read back from the
        // table below instead of being assumed.
        td.set(0, "office", "", 0);
        ASSERT_EQ(run<XDM::XdmTimeDestination>(XDM_COMMAND_CREATE, imageOf(td)), XDM_CAT_SUCCESS) << m_reply;
        // Has to stand before the two day() calls and the code record, which all pass m_timeDest
        // on; with the initial 0 they would not name "office".
        m_timeDest = id("select DEST_ID from E164_TIME_DEST_T where DEST_NAME = 'office'");
        day("workday");
        day("weekend");
        // The code goes straight into the translation data, not through a command, and so leaves
        // no row in E164_CODE_T. Tests that need a stored client of the time destination insert
        // such a row themselves. The lengths 2 to 15 admit the four digits "7123" that at() dials.
        XLA::XlaCodeRecord c;
        c.m_prefix = "7";
        c.m_destType = XLA::XLA_DEST_TIME;
        c.m_destId = m_timeDest;
        c.m_minLen = 2;
        c.m_maxLen = 15;
        ASSERT_EQ(XLA::xlaProvisionCode(c), 0);
    }
    // GoogleTest calls this after a failed test as well, so the moment set by at() is taken back
    // in that case too. The clock is set by a free function and does not belong to the fixture
    // object; left alone, it would carry over into the next test in the process.
    void TearDown() override
    {
        wibTimeSetTestClock(0);
        cRoutingTest::TearDown();
    }

    // count() hands back the one integer a statement selects, so the same read serves for an id as
    // for a total. The statement should select a single value.
    int32_t id(const std::string& statement) { return count(statement); }
    // The new day schedule has no periods and starts with 0 minutes; DS_MINUTES then follows the
    // periods created and removed. An ASSERT in here ends only this helper: the test is marked as
    // failed, but the caller goes on with its next line.
    void day(const char* name)
    {
        XdmDaySchedule_t d;
        d.set(0, name, m_timeDest, "", 0, 0);
        ASSERT_EQ(run<XDM::XdmDaySchedule>(XDM_COMMAND_CREATE, imageOf(d)), XDM_CAT_SUCCESS) << m_reply;
    }
    // The start text is used twice, as the period's name and as its start, so the period from
    // 12:00 is the row with PS_NAME '12:00', and a later modify with the same start finds it
    // again. The day schedule and the destination go by name with id 0, the time destination by id
    // with an empty name. The code is returned instead of asserted, so that a test can expect a
    // refusal.
    XdmCatalogEnum period(XdmCommandCategoryEnum operation, const char* day, const char* start, const char* stop,
                          const char* destination)
    {
        XdmPeriodSchedule_t p;
        p.set(0, start, 0, day, m_timeDest, "", start, stop, 0, destination, 0);
        return run<XDM::XdmPeriodSchedule>(operation, imageOf(p));
    }
    // The day schedule for management days (2 Sunday .. 8 Saturday).
    XdmCatalogEnum assign(const char* day, std::initializer_list<int> days)
    {
        // One command carries all the weekdays. The slot number is the day itself, so {3, 5} fills
        // slots 3 and 5 for Monday and Wednesday, and the slots not filled keep their initial
        // state and name no day schedule. Because it is one command, a refusal at one day covers
        // the others in it.
        XdmAssignDaySchedule_t a;
        a.m_timeDestinationId = m_timeDest;
        for (int d : days)
            a.m_days[d].set(0, day);
        return run<XDM::XdmDaySchedule>(XDM_COMMAND_MODIFY, imageOf(a));
    }
    // Counts the rows of every time destination together, one for each assigned weekday, so a
    // fully assigned "office" on its own gives 7.
    int32_t weekdays() { return count("select count(*) from E164_DEST_SCHEDULE_T"); }
    // Moves the clock first, since the route depends on the moment of the call. The clock stays
    // there until the next at(). The answer is the endpoint, a colon and the digits sent on:
    // "301:17123" is endpoint 301 from the "morning" list with its "1" put in front of the dialled
    // 7123. A call without a route gives "rc" and the reason number.
    std::string at(uint32_t when, const char* dialled = "7123")
    {
        wibTimeSetTestClock(when);
        return routed(dialled);
    }

    // Id of "office", assigned by the database and read in SetUp; the helpers above pass it in
    // every record they build.
    int32_t m_timeDest = 0;
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmScheduleRoutingTest);

// Follows one complete week through its life: day schedules filled to a whole day, assigned,
// called at the edges of periods and days, changed while assigned, and at last unassigned for a
// single day. Each stage builds on what the stage before has stored, so the order of the blocks
// matters.
TEST_P(XdmScheduleRoutingTest, ACallFollowsTheClockAcrossPeriodsAndWeekdays)
{
    // Two halves complete a day; one period alone does not.
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "11:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    // The stop minute belongs to the period: 00:00 to 11:59 is minute 0 to minute 719, which makes
    // 719 - 0 + 1 = 720.
    EXPECT_EQ(count("select DS_MINUTES from E164_DAY_SCHEDULE_T where DS_NAME = 'workday'"), 720);
    // With 720 of 1440 minutes covered, the day schedule has hours without a destination, and the
    // assignment is refused with 555. The same assignment goes through further down, once the
    // second half is there.
    EXPECT_EQ(assign("workday", {3}), static_cast<XdmCatalogEnum>(555));
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "12:00", "23:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;
    // The second half adds minutes 720 to 1439, again 720, and brings the total to the 1440
    // minutes of a day.
    EXPECT_EQ(count("select DS_MINUTES from E164_DAY_SCHEDULE_T where DS_NAME = 'workday'"), 1440);
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "weekend", "00:00", "23:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;

    ASSERT_EQ(assign("workday", {3, 4, 5, 6, 7}), XDM_CAT_SUCCESS) << m_reply;
    // Sunday and Saturday complete the week begun with Monday to Friday: 5 + 2 = 7 rows, which the
    // completeness check below then accepts.
    ASSERT_EQ(assign("weekend", {2, 8}), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(weekdays(), 7);
    AucString reply(96);
    AucString name(16);
    name = "office";
    EXPECT_EQ(XDM::XdmTimeDestination::validateCompleteness(m_platform, m_database, reply, name, m_timeDest),
              XDM_CAT_SUCCESS);

    // The last minute of the morning period. One minute more is 12:00:00, the first second of the
    // afternoon period, so the next two calls stand on either side of the edge with no gap between
    // them.
    const uint32_t monday1159 = kMonday + 11 * 3600 + 59 * 60;
    EXPECT_EQ(at(monday1159), "301:17123");
    EXPECT_EQ(at(monday1159 + 60), "302:27123");
    // Sunday (six days on) has the weekend schedule all day.
    EXPECT_EQ(at(monday1159 + 6 * kDay), "302:27123");
    // One second before and exactly at Monday's midnight. The first still falls on Sunday and uses
    // "weekend" (302), the second uses "workday" from 00:00 (301), so the weekday changes at 00:00
    // and not a minute later.
    EXPECT_EQ(at(kMonday - 1), "302:27123");
    EXPECT_EQ(at(kMonday), "301:17123");

    // A period of an assigned day schedule keeps its times, but its
    // destination changes, and calls follow it.
    ASSERT_EQ(period(XDM_COMMAND_MODIFY, "workday", "00:00", "11:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(at(kMonday), "302:27123");
    // Changing the stop of a period whose day schedule is assigned is refused with 565; ending at
    // 11:30 would leave the minutes from 11:31 to 11:59 uncovered. The modify below passes the
    // stored 11:59 again and is accepted, so only the destination changes.
    EXPECT_EQ(period(XDM_COMMAND_MODIFY, "workday", "00:00", "11:30", "morning"), static_cast<XdmCatalogEnum>(565));
    ASSERT_EQ(period(XDM_COMMAND_MODIFY, "workday", "00:00", "11:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(at(kMonday), "301:17123");

    // Unassigning Monday: the call finds no route that day.
    XdmUnassignDaySchedule_t off;
    off.m_timeDestinationId = m_timeDest;
    // The flags use the same day numbers as assign(), so slot 3 is Monday. Flags that are not set
    // leave their weekdays assigned.
    off.m_days[3] = true;
    ASSERT_EQ(run<XDM::XdmDaySchedule>(XDM_COMMAND_MODIFY, imageOf(off)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(at(kMonday), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
    // Tuesday uses the same day schedule as Monday did. That it still routes shows that the
    // unassign took away one weekday entry and not the day schedule or its periods.
    EXPECT_EQ(at(kMonday + kDay), "301:17123");
    EXPECT_EQ(weekdays(), 6);
}

// Sets one period in the middle of the day and tries others against it. As both end minutes belong
// to a period, sharing a single minute is already an overlap.
TEST_P(XdmScheduleRoutingTest, PeriodRefusals)
{
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "08:00", "16:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    struct sCase
    {
        const char* m_start;
        const char* m_stop;
        // The catalogue code expected: in the table below 575 goes with an overlap and 572 with
        // times that make no valid period.
        XdmCatalogEnum m_result;
    };
    // The stored period covers minutes 480 to 1019. 16:00 is minute 960 and lies inside it; a stop
    // at 08:00 shares minute 480 with it. 24:00 is refused because a day ends at 23:59, and 9:61
    // because of its minutes, before any question of overlap.
    const sCase cases[] = {
        {"16:00", "17:00", static_cast<XdmCatalogEnum>(575)},  // overlaps the end
        {"07:00", "08:00", static_cast<XdmCatalogEnum>(575)},  // overlaps the start
        {"23:00", "24:00", static_cast<XdmCatalogEnum>(572)},
        {"18:00", "17:00", static_cast<XdmCatalogEnum>(572)},  // stop before start
        {"9:61", "10:00", static_cast<XdmCatalogEnum>(572)},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(period(XDM_COMMAND_CREATE, "workday", c.m_start, c.m_stop, "morning"), c.m_result) << c.m_start;
        // Checked after each case and not once at the end, so a refusal that still wrote a row is
        // reported with the start that caused it.
        EXPECT_EQ(count("select count(*) from E164_PERIOD_SCHEDULE_T"), 1) << c.m_start;
    }
    // 08:00 to 16:59 is 1019 - 480 + 1 = 540. The five refused periods have added nothing to the
    // sum.
    EXPECT_EQ(count("select DS_MINUTES from E164_DAY_SCHEDULE_T where DS_NAME = 'workday'"), 540);
    // Removing the period gives its minutes back.
    XdmRemovePeriodSchedule_t gone;
    // The removal names the period by name, day schedule, time destination and start. It goes
    // through because "workday" is not assigned to a weekday here.
    gone.set(0, "08:00", 0, "workday", m_timeDest, "", "08:00", 0);
    ASSERT_EQ(run<XDM::XdmPeriodSchedule>(XDM_COMMAND_REMOVE, imageOf(gone)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select DS_MINUTES from E164_DAY_SCHEDULE_T where DS_NAME = 'workday'"), 0);
}

// Shows that a command for several weekdays is carried out whole or not at all, in the tables and
// in the translation data, and then what holds a time destination back from being removed.
TEST_P(XdmScheduleRoutingTest, AnAssignmentRefusedAtALaterWeekdayLeavesNothing)
{
    // A single period can fill the whole day as well: minutes 0 to 1439 are 1440, enough for an
    // assignment.
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "23:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(assign("workday", {5}), XDM_CAT_SUCCESS) << m_reply;  // Wednesday
    // Monday and Tuesday are assigned and translated before Wednesday is
    // refused as assigned already.
    EXPECT_EQ(assign("workday", {3, 4, 5}), static_cast<XdmCatalogEnum>(542));
    // The one row is the Wednesday of the first command. The Monday and Tuesday of the refused
    // command are gone, and the calls below find no route on those two days while Wednesday still
    // routes, so the translation data was taken back with the rows.
    EXPECT_EQ(weekdays(), 1);
    EXPECT_EQ(at(kMonday), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
    EXPECT_EQ(at(kMonday + kDay), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
    EXPECT_EQ(at(kMonday + 2 * kDay), "301:17123");

    // The time destination cannot go while a DN code routes to it; with
    // the code gone it goes with its schedules.
    sql("insert into E164_CODE_T(CODE, CODE_ID, DEST_ID, DEST_TYPE) values('7', 1, " + std::to_string(m_timeDest) +
        ", 17)");
    // Commits the inserted code on its own, so that the row does not hang on the outcome of the
    // remove command that follows.
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmTimeDestination_t td;
    // The id alone names the time destination; the name stays empty. The same record serves for
    // the refused and for the accepted removal.
    td.set(m_timeDest, "", "", 0);
    EXPECT_EQ(run<XDM::XdmTimeDestination>(XDM_COMMAND_REMOVE, imageOf(td)), static_cast<XdmCatalogEnum>(537));
    // The refused removal has not touched the schedules: the Wednesday is still assigned.
    EXPECT_EQ(weekdays(), 1);
    sql("delete from E164_CODE_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    ASSERT_EQ(run<XDM::XdmTimeDestination>(XDM_COMMAND_REMOVE, imageOf(td)), XDM_CAT_SUCCESS) << m_reply;
    // The removal takes the dependent rows with it: the weekday, both day schedules (including
    // "weekend", which was never assigned) and the period.
    EXPECT_EQ(weekdays(), 0);
    EXPECT_EQ(count("select count(*) from E164_DAY_SCHEDULE_T"), 0);
    EXPECT_EQ(count("select count(*) from E164_PERIOD_SCHEDULE_T"), 0);
    // Prefix 7 was put into the translation data by SetUp and has not been withdrawn, so the call
    // still meets the code; it ends without a route because the time destination behind it has
    // gone.
    EXPECT_EQ(at(kMonday + 2 * kDay), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
}

// Compares the routing before a loss of data with the routing after a download. The provisioning
// tables are left alone, so they are the source from which translateAll() fills the emptied
// translation tables again.
TEST_P(XdmScheduleRoutingTest, DataDownloadAfterAWipeRebuildsTheSameRouting)
{
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "11:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "12:00", "23:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;
    // All seven weekdays get the same day schedule, so the route depends only on the time of day.
    ASSERT_EQ(assign("workday", {2, 3, 4, 5, 6, 7, 8}), XDM_CAT_SUCCESS) << m_reply;
    const uint32_t morning = kMonday + 9 * 3600;
    const uint32_t afternoon = kMonday + 15 * 3600;
    // These stop the test if the commands did not route in the first place; the comparison after
    // the download would have nothing to compare with.
    ASSERT_EQ(at(morning), "301:17123");
    ASSERT_EQ(at(afternoon), "302:27123");

    // The translation data is lost (the endpoints and codes stay).
    sqlite3* db = nullptr;
    // Opened for writing but without the create flag, so a wrong path makes the open fail instead
    // of leaving an empty new database in which the deletes could not be told from a real wipe.
    ASSERT_EQ(sqlite3_open_v2(XLA::xlaDbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DELETE FROM xla_route; DELETE FROM xla_row; DELETE FROM xla_tod_day;"
                           " DELETE FROM xla_tod_periods;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(db);
    // Proves that the wipe took effect. Without it the checks at the end could pass on entries
    // that had never been deleted.
    EXPECT_EQ(at(morning), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));

    // The download in the provisioning server's order.
    AucString order(8);
    XDM::XdmGenericDestination destinations;
    XDM::XdmGenericRoute routes;
    XDM::XdmTimeDestination times;
    XDM::XdmDaySchedule days;
    XDM::XdmPeriodSchedule periods;
    XDM::XdmSchedule weekly;
    // The element type is spelled out because the compiler cannot deduce one list type from six
    // different pointer types. Through the base pointer the same call reaches each model's own
    // download.
    for (XDM::XdmModel* model : std::initializer_list<XDM::XdmModel*>{&destinations, &routes, &times, &days,
                                                                      &periods, &weekly})
    {
        m_translation.beginCommand();
        // An EXPECT, not an ASSERT: after a failed download the loop still reaches endCommand()
        // and closes what beginCommand() opened. The null condition at the end asks for all rows
        // of the model.
        EXPECT_EQ(model->translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS)
            << model->getModelType();
        m_translation.endCommand(true);
    }
    EXPECT_EQ(at(morning), "301:17123");
    EXPECT_EQ(at(afternoon), "302:27123");
}

// A period's translation entry is its time destination, day schedule,
// period id, destination and start minute (its stop stays with the
// provisioning), written alike by the command and by a data download.
TEST_P(XdmScheduleRoutingTest, APeriodsTranslationEntryNamesItsIdAndStart)
{
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "11:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "12:00", "23:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;
    // Part of each expected entry. The id is read once, as neither the wipe nor the download below
    // changes the provisioning tables.
    const int32_t day = id("select DS_ID from E164_DAY_SCHEDULE_T where DS_NAME = 'workday'");
    // Reads the table directly, on a connection of its own for each call, so that it can be used
    // before and after the wipe. The checks inside are EXPECTs because an ASSERT returns without a
    // value, which a lambda with a result cannot do. Sorting by start gives the rows a fixed order
    // to compare.
    const auto entries = [&] {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(XLA::xlaDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT time_dest_id, schedule_id, period_id, dest_id, start FROM xla_tod_periods"
                                     " ORDER BY start",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        // A statement that could not be prepared stays null; the loop is then skipped and an empty
        // list returned, which differs from the two entries expected.
        while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
        {
            std::string row;
            // Joins the five columns with slashes, the start minute last, so the afternoon entry
            // ends in "/720". The first column gets no slash before it.
            for (int c = 0; c < 5; ++c)
                row += (c == 0 ? "" : "/") + std::to_string(sqlite3_column_int(st, c));
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
        return rows;
    };
    // Builds the same text from the provisioning side. The ids are looked up by name, not written
    // down, because the database hands them out; a period is found by its start text, since
    // period() uses that as its name.
    const auto expected = [&](const char* start, int minute, const char* destination) {
        return std::to_string(m_timeDest) + "/" + std::to_string(day) + "/" +
               std::to_string(id(std::string("select PS_ID from E164_PERIOD_SCHEDULE_T where PS_NAME = '") + start +
                                 "'")) +
               "/" + std::to_string(id(std::string("select DEST_ID from E164_DEST_T where DEST_NAME = '") +
                                       destination + "'")) +
               "/" + std::to_string(minute);
    };
    // In order of start, like the query in entries(): 00:00 is minute 0 and 12:00 is 12 * 60 =
    // 720.
    const std::vector<std::string> want = {expected("00:00", 0, "morning"), expected("12:00", 720, "afternoon")};
    EXPECT_EQ(entries(), want);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(XLA::xlaDbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Empties the period entries alone, so the second comparison can succeed only with entries the
    // download has written.
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM xla_tod_periods;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(db);
    AucString order(8);
    XDM::XdmPeriodSchedule periods;
    m_translation.beginCommand();
    EXPECT_EQ(periods.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_EQ(entries(), want) << "the download writes the same entries";
}

// Asks for time destinations through queries and through the static walk, and expects both to give
// them in the same order.
TEST_P(XdmScheduleRoutingTest, TimeDestinationQueriesAndWalk)
{
    XdmTimeDestination_t home;
    home.set(0, "home", "", 0);
    ASSERT_EQ(run<XDM::XdmTimeDestination>(XDM_COMMAND_CREATE, imageOf(home)), XDM_CAT_SUCCESS) << m_reply;
    // Sends one query and turns the outcome into text: the names found joined with commas, or "rc"
    // and the code when it was refused. An accepted query without records therefore gives an empty
    // text, which differs from a refusal such as "rc1026".
    auto ask = [&](int16_t queryType, int32_t id, const char* name) {
        XdmQueryTimeDestination_t q;
        q.set(queryType, id, name, 0);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmTimeDestination model;
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, nullptr, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        std::string out = r == XDM_CAT_SUCCESS ? "" : "rc" + std::to_string(r);
        // firstQuery() and nextQuery() step through the records held by the model, so the names
        // have to be copied before the model goes out of scope at the end of the lambda.
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
            out += (out.empty() ? "" : ",") + std::string(static_cast<XdmTimeDestination_t*>(b)->m_name);
        return out;
    };
    // "office" comes first because SetUp created it before "home"; the list is not in alphabetical
    // order.
    EXPECT_EQ(ask(0, 0, ""), "office,home");
    // '%' stands for any run of characters, so "of%" finds "office" and leaves "home" out.
    EXPECT_EQ(ask(0, 0, "of%"), "office");
    // In a pattern '_' stands for itself; a list that finds nothing answers
    // the database's 1026, a next query past the last one answers nothing.
    EXPECT_EQ(ask(0, 0, "o_%"), "rc1026");
    EXPECT_EQ(ask(0, 0, "nowhere"), "rc1026");
    // Type 2 asks for the one after the time destination named. After "home" there is none, which
    // counts as success with no record; after "office" comes "home".
    EXPECT_EQ(ask(2, 0, "home"), "");
    EXPECT_EQ(ask(2, 0, "office"), "home");
    // Type 1 asks for one time destination by name, and an unknown name is refused with 534,
    // unlike the list above with its 1026. Type 5 in the next line is no type this query serves
    // and gives 34.
    EXPECT_EQ(ask(1, 0, "nowhere"), "rc534");
    EXPECT_EQ(ask(5, 0, ""), "rc34");

    // Both variables are input and output of the walk. Starting with id 0 and an empty name asks
    // for the very first; each call then leaves the place it reached, and getNext() goes on from
    // there until it no longer answers success.
    int32_t id = 0;
    AucString name(68);
    std::string walked;
    for (XdmCatalogEnum r = XDM::XdmTimeDestination::getFirst(m_platform, m_database, id, name);
         r == XDM_CAT_SUCCESS; r = XDM::XdmTimeDestination::getNext(m_platform, m_database, id, name))
        walked += std::string(-name) + " ";
    EXPECT_EQ(walked, "office home ");
}

// What refers to a time destination: its schedules (each 0 or 1 outside a
// query, none read during one) and the clients routed to it, exact per kind
// for a query; the record form the provisioning client calls takes the
// record's id and refuses a missing record with 3.
TEST_P(XdmScheduleRoutingTest, TimeDestinationReferencesOfItsIdAndOfARecord)
{
    // One complete period and two assigned weekdays make the schedule side of the references; the
    // inserts below add the clients.
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "23:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(assign("workday", {3, 4}), XDM_CAT_SUCCESS) << m_reply;
    const std::string td = std::to_string(m_timeDest);
    sql("insert into E164_CODE_T(CODE, CODE_ID, DEST_ID, DEST_TYPE) values('71', 1, " + td + ", 17)");
    sql("insert into E164_CODE_T(CODE, CODE_ID, DEST_ID, DEST_TYPE) values('72', 2, " + td + ", 17)");
    // Together with the two codes above this gives three clients of two kinds. The kinds without a
    // row here have to come out as 0.
    sql("insert into CODE_PROCESSING_T(CODE_PROCESSING_INDEX, NAME, NOA, RETRANSLATE, DEST_TYPE, DEST_ID)"
        " values(7, 'byTime', 0, 0, 17, " + td + ")");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);

    // Expected client counts of one command type: the sum and then the four kinds it is made of.
    struct sClients
    {
        XdmCommandCategoryEnum m_command;
        int32_t m_total, m_dnCodes, m_homeDns, m_prefixes, m_codeProcesses;
    };
    // The counts depend on the command. A query counts exactly, 2 codes and 1 code process, in
    // total 3. For a removal each kind only says whether there is one, so the two codes count as 1
    // and the total is 1 + 1 = 2.
    const sClients clients[] = {{XDM_COMMAND_QUERY, 3, 2, 0, 0, 1}, {XDM_COMMAND_REMOVE, 2, 1, 0, 0, 1}};
    for (const sClients& c : clients)
    {
        // Starting from -1 makes a counter that was never written stand out; with 0 the two kinds
        // that are expected to be empty would pass unnoticed.
        int32_t total = -1, dnCodes = -1, homeDns = -1, prefixes = -1, codeProcesses = -1;
        ASSERT_EQ(XDM::XdmTimeDestination::countClients(m_platform, m_database, c.m_command, m_timeDest, total,
                                                        dnCodes, homeDns, prefixes, codeProcesses),
                  XDM_CAT_SUCCESS);
        EXPECT_EQ(total, c.m_total) << c.m_command;
        EXPECT_EQ(dnCodes, c.m_dnCodes) << c.m_command;
        EXPECT_EQ(homeDns, c.m_homeDns) << c.m_command;
        EXPECT_EQ(prefixes, c.m_prefixes) << c.m_command;
        EXPECT_EQ(codeProcesses, c.m_codeProcesses) << c.m_command;
        // The shorter overload gives just the total, which must agree with that of the longer one
        // for both command types.
        int32_t shortTotal = -1;
        ASSERT_EQ(XDM::XdmTimeDestination::countClients(m_platform, m_database, c.m_command, m_timeDest, shortTotal),
                  XDM_CAT_SUCCESS);
        EXPECT_EQ(shortTotal, c.m_total) << c.m_command;
    }

    XdmTimeDestination_t record;
    record.set(m_timeDest, "office", "", 0);
    // Old values put into the counters before the call. A slot that countReferences() did not
    // write would still show 9, which matters most for the query, where every slot is expected to
    // be 0.
    const int32_t stale[7] = {9, 9, 9, 9, 9, 9, 9};
    struct sRefs
    {
        XdmCommandCategoryEnum m_command;
        int32_t m_counts[7];
    };
    // For a removal, slots 3 to 6 repeat the client kinds of the table above as 1, 0, 0, 1. The
    // query line is all zeros although the rows exist.
    const sRefs refs[] = {{XDM_COMMAND_REMOVE, {1, 1, 1, 1, 0, 0, 1}}, {XDM_COMMAND_QUERY, {0, 0, 0, 0, 0, 0, 0}}};
    for (const sRefs& c : refs)
    {
        XDM::XdmTimeDestination model;
        // The command type has to be set before the count, because it decides whether the
        // references are read at all.
        model.setCommandType(c.m_command);
        XdmTimeDestinationRef_t byRecord;
        byRecord.set(stale);
        ASSERT_EQ(model.countReferences(m_platform, m_database, &record, &byRecord), XDM_CAT_SUCCESS);
        // The form that takes the id must fill the seven slots exactly as the form that takes the
        // record.
        XdmTimeDestinationRef_t byId;
        ASSERT_EQ(model.countReferences(m_platform, m_database, m_timeDest, byId), XDM_CAT_SUCCESS);
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ(byRecord.m_counters[i], c.m_counts[i]) << c.m_command << " slot " << i;
            EXPECT_EQ(byId.m_counters[i], c.m_counts[i]) << c.m_command << " slot " << i;
        }
    }
    // A missing record and a missing place for the counts are both refused with 3; neither is read
    // or written through.
    XDM::XdmTimeDestination model;
    XdmTimeDestinationRef_t counts;
    EXPECT_EQ(model.countReferences(m_platform, m_database, nullptr, &counts), static_cast<XdmCatalogEnum>(3));
    EXPECT_EQ(model.countReferences(m_platform, m_database, &record, nullptr), static_cast<XdmCatalogEnum>(3));
}

// A query's records are written as their elements and go with clear; a
// rename without a new name (which validation refuses) leaves the name as
// it is.
TEST_P(XdmScheduleRoutingTest, TimeDestinationClearAndARenameWithoutName)
{
    // Type 0 with an empty name lists everything, here the single "office" of SetUp.
    XdmQueryTimeDestination_t q;
    q.set(0, 0, "", 0);
    std::vector<unsigned char> image = imageOf(q);
    XDM::XdmTimeDestination model;
    ASSERT_EQ(model.processCommand(m_platform, m_database, nullptr, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS);
    ASSERT_EQ(model.sizeQuery(), 1);
    // The answer file gets the record's element; nothing without a record.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Without a record the function reports 0, and the position in the file stays at 0, so not
    // even an empty element was written.
    EXPECT_EQ(model.writeQuery(file, nullptr, nullptr), 0);
    EXPECT_EQ(std::ftell(file), 0L);
    EXPECT_EQ(model.writeQuery(file, model.firstQuery(), nullptr), 1);
    // C requires repositioning between writing to a stream and reading from it; this also takes
    // the read back to the start of the text.
    std::rewind(file);
    char text[512] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    const std::string written(text, n);
    EXPECT_NE(written.find("<TimeDest"), std::string::npos) << written;
    EXPECT_NE(written.find("office"), std::string::npos) << written;
    // The records go with the clear, so a pointer taken from firstQuery() earlier must not be used
    // after this line.
    model.clear(false);
    EXPECT_EQ(model.sizeQuery(), 0);
    EXPECT_EQ(model.firstQuery(), nullptr);

    XdmTimeDestination_t unnamed;
    // The third argument, the new name of a rename, is left empty here.
    unnamed.set(m_timeDest, "office", "", 0);
    image = imageOf(unnamed);
    XDM::XdmTimeDestination rename;
    // Calls parseModify() and modify() directly. The ordinary way through processCommand() would
    // stop the command at validation, before modify() was reached.
    rename.setCommandType(XDM_COMMAND_MODIFY);
    ASSERT_EQ(rename.parseModify(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    EXPECT_EQ(rename.modify(m_platform, m_database, nullptr), XDM_CAT_SUCCESS);
    // The step was not run as a whole command, so the test commits for itself before it reads the
    // row.
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(count("select count(*) from E164_TIME_DEST_T where DEST_NAME = 'office' and DEST_ID = " +
                    std::to_string(m_timeDest)),
              1);
}

// Queries and counts of the weekday rows over two time destinations: "office" with all seven days
// and "shop" with its Sunday alone, eight rows together. The uneven sizes make it visible which
// time destination an answer came from.
TEST_P(XdmScheduleRoutingTest, WeeklyScheduleQueriesAndCounts)
{
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "23:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "weekend", "00:00", "23:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(assign("workday", {3, 4, 5, 6, 7}), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(assign("weekend", {2, 8}), XDM_CAT_SUCCESS) << m_reply;
    // A second time destination, its Sunday only.
    XdmTimeDestination_t td;
    td.set(0, "shop", "", 0);
    ASSERT_EQ(run<XDM::XdmTimeDestination>(XDM_COMMAND_CREATE, imageOf(td)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t shop = id("select DEST_ID from E164_TIME_DEST_T where DEST_NAME = 'shop'");
    // The next and first queries below go from one time destination to the following one by id, so
    // the test rests on "shop" having the larger id.
    ASSERT_GT(shop, m_timeDest);
    XdmDaySchedule_t d;
    // The fixture's helpers fill in the id of "office", so the records for "shop" are written out
    // here: a day schedule, one period for the whole day and the assignment of Sunday.
    d.set(0, "allday", shop, "", 0, 0);
    ASSERT_EQ(run<XDM::XdmDaySchedule>(XDM_COMMAND_CREATE, imageOf(d)), XDM_CAT_SUCCESS) << m_reply;
    XdmPeriodSchedule_t p;
    p.set(0, "00:00", 0, "allday", shop, "", "00:00", "23:59", 0, "morning", 0);
    ASSERT_EQ(run<XDM::XdmPeriodSchedule>(XDM_COMMAND_CREATE, imageOf(p)), XDM_CAT_SUCCESS) << m_reply;
    XdmAssignDaySchedule_t a;
    a.m_timeDestinationId = shop;
    a.m_days[2].set(0, "allday");
    ASSERT_EQ(run<XDM::XdmDaySchedule>(XDM_COMMAND_MODIFY, imageOf(a)), XDM_CAT_SUCCESS) << m_reply;

    // A command on the weekly model: "time destination/day schedule@day"
    // per row, days as the client sees them.
    auto command = [this](XdmCommandCategoryEnum operation, const std::vector<unsigned char>& image,
                          std::vector<std::string>* rows, int32_t* counted = nullptr) {
        XDM::XdmSchedule model;
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration,
                                                           0, image.data(), static_cast<int32_t>(image.size()),
                                                           operation);
        m_translation.endCommand(false);
        // Takes the model's answer text over into the fixture, where run() leaves its own, so the
        // messages behind the assertions below show the reply of this command.
        m_reply = model.getReply();
        if (rows != nullptr)
        {
            rows->clear();
            for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
            {
                auto* w = static_cast<XdmWeeklySchedule_t*>(b);
                // Changes the record in place to the day numbers of the client, so it has to come
                // before m_day is read: a Sunday then prints as "@2".
                model.guiConvert(w);
                rows->push_back(std::string(w->m_timeDestinationName) + "/" + w->m_dayScheduleName + "@" +
                                std::to_string(w->m_day));
            }
        }
        if (counted != nullptr)
        {
            int32_t n = -1;
            *counted = model.countList(m_platform, m_database, n) == XDM_CAT_SUCCESS ? n : -1;
        }
        return result;
    };
    // Sends one weekly query and leaves the rows found in the caller's list, which command()
    // empties first, so no rows of an earlier query remain after a refusal.
    auto query = [&](int16_t type, int32_t timeDest, const char* name, int16_t day, std::vector<std::string>& rows) {
        XdmQueryWeeklySchedule_t q;
        q.set(type, timeDest, name, day, 0);
        return command(XDM_COMMAND_QUERY, imageOf(q), &rows);
    };
    using tRows = std::vector<std::string>;
    std::vector<std::string> rows;
    // The Sundays of every time destination, in time destination order.
    ASSERT_EQ(query(0, 0, "", 2, rows), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows, (tRows{"office/weekend@2", "shop/allday@2"}));
    ASSERT_EQ(query(1, 0, "office", 1, rows), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows.size(), 1u) << "one row of the time destination";
    ASSERT_EQ(query(0, 0, "office", 1, rows), XDM_CAT_SUCCESS);
    // Day 1 picks no single weekday (2 is Sunday, 8 is Saturday), so the list has all seven rows
    // of "office", beginning with Sunday. In the query of type 1 before it, the same day number
    // gave one row only.
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows.front(), "office/weekend@2");
    EXPECT_EQ(rows[1], "office/workday@3");
    // After Saturday, the next time destination's first day.
    ASSERT_EQ(query(2, m_timeDest, "", 8, rows), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows, (tRows{"shop/allday@2"}));
    // Type 2 goes on from the day given: after Monday (3) comes Tuesday (4) of the same time
    // destination.
    ASSERT_EQ(query(2, m_timeDest, "", 3, rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"office/workday@4"}));
    // Type 3 asks for exactly one row, by time destination and day. It does not move on to another
    // day when the row is missing, as the Monday below shows.
    ASSERT_EQ(query(3, shop, "", 2, rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"shop/allday@2"}));
    EXPECT_EQ(query(3, shop, "", 3, rows), XDM_CAT_NOT_FOUND) << "shop has no Monday";
    EXPECT_TRUE(rows.empty());
    // A time destination that does not exist: the query still runs.
    ASSERT_EQ(query(0, 0, "nosuch", 2, rows), XDM_CAT_SUCCESS);
    // The same two Sundays as in the query without a name: an unknown name does not narrow this
    // list. The count further down refuses the same name with 534.
    EXPECT_EQ(rows.size(), 2u);
    // Refusals.
    EXPECT_EQ(query(5, 0, "", 1, rows), static_cast<XdmCatalogEnum>(34));
    // A quote in a name is refused with 32 and never reaches a lookup. The day 12 in the next line
    // lies beyond Saturday's 8 and gives 35.
    EXPECT_EQ(query(0, 0, "of'fice", 1, rows), static_cast<XdmCatalogEnum>(32));
    EXPECT_EQ(query(0, 0, "", 12, rows), static_cast<XdmCatalogEnum>(35));
    XdmWeeklySchedule_t w;
    // This model only answers questions about weekday rows; they come into being through the
    // modify command of the day schedule, as in assign(). A create here is not served and gives 5.
    EXPECT_EQ(command(XDM_COMMAND_CREATE, imageOf(w), nullptr), static_cast<XdmCatalogEnum>(5));

    // Counts: all, of one time destination, the walk of time destinations.
    auto count = [&](int16_t queryType, int16_t timeDest, const char* name, int32_t& n, XdmCount_t* back = nullptr) {
        XdmCount_t c;
        // For this model the first alternative value carries the query type; the others are set to
        // 0 by the initializer. The id of the time destination travels in the record's object
        // type, a 16-bit field, which is why the callers cast it.
        int32_t alt[XDM_ALT_ENTRIES] = {queryType};
        c.set(timeDest, 0, name, alt, nullptr, 0);
        XDM::XdmSchedule model;
        model.setCommandType(XDM_COMMAND_COUNT);
        const std::vector<unsigned char> image = imageOf(c);
        XdmCatalogEnum result = model.parse(image.data(), static_cast<int32_t>(image.size()));
        // The count runs only on a record that was parsed without a refusal; otherwise the refusal
        // is the result and n keeps its former value.
        if (result == XDM_CAT_SUCCESS)
            result = model.countList(m_platform, m_database, n);
        // countUpdate() writes into the record which time destination was counted, its id as the
        // object type and its name as the restriction. A caller can put that id into the next
        // count and so walk from one time destination to the next.
        if (back != nullptr)
        {
            back->set(c);
            model.countUpdate(m_platform, *back);
        }
        return result;
    };
    int32_t n = -1;
    EXPECT_EQ(count(0, 0, "", n), XDM_CAT_SUCCESS);
    // All rows of both time destinations, 7 + 1.
    EXPECT_EQ(n, 8);
    EXPECT_EQ(count(0, 0, "shop", n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(count(0, 0, "nosuch", n), static_cast<XdmCatalogEnum>(534));
    XdmCount_t back;
    // Type 3 counts the first time destination and type 2 the one after the id given. Together
    // they make a walk: "office" with 7, then "shop" with 1, then XDM_CAT_NOT_FOUND.
    EXPECT_EQ(count(3, 0, "", n, &back), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 7) << "the first time destination is complete";
    EXPECT_EQ(back.m_objectType, m_timeDest);
    EXPECT_STREQ(back.m_restrictionName, "office");
    EXPECT_EQ(count(2, static_cast<int16_t>(m_timeDest), "", n, &back), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(back.m_restrictionName, "shop");
    EXPECT_EQ(count(2, static_cast<int16_t>(shop), "", n), XDM_CAT_NOT_FOUND) << "after the last";
}

// The same kinds of question for day schedules: "office" has two, created in the order "workday",
// "weekend", and "shop" has one. The lists and the next queries follow that order.
TEST_P(XdmScheduleRoutingTest, DayScheduleQueriesChecksAndReferences)
{
    XdmTimeDestination_t td;
    td.set(0, "shop", "", 0);
    ASSERT_EQ(run<XDM::XdmTimeDestination>(XDM_COMMAND_CREATE, imageOf(td)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t shop = id("select DEST_ID from E164_TIME_DEST_T where DEST_NAME = 'shop'");
    XdmDaySchedule_t d;
    d.set(0, "allday", shop, "", 0, 0);
    ASSERT_EQ(run<XDM::XdmDaySchedule>(XDM_COMMAND_CREATE, imageOf(d)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t workday = id("select DS_ID from E164_DAY_SCHEDULE_T where DS_NAME = 'workday'");
    const int32_t weekend = id("select DS_ID from E164_DAY_SCHEDULE_T where DS_NAME = 'weekend'");

    auto query = [this](int16_t type, int32_t dayId, const char* name, int32_t timeDest, const char* timeDestName,
                        std::vector<std::string>& rows) {
        XdmQueryDaySchedule_t q;
        q.set(type, dayId, name, timeDest, timeDestName, 0);
        const std::vector<unsigned char> image = imageOf(q);
        // The model is kept in the lambda instead of using run(), because the records found belong
        // to it and are read from it after the command.
        XDM::XdmDaySchedule model;
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration,
                                                           0, image.data(), static_cast<int32_t>(image.size()),
                                                           XDM_COMMAND_QUERY);
        m_translation.endCommand(false);
        rows.clear();
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* r = static_cast<XdmDaySchedule_t*>(b);
            rows.push_back(std::string(r->m_timeDestinationName) + "/" + r->m_name);
        }
        return result;
    };
    using tRows = std::vector<std::string>;
    std::vector<std::string> rows;
    ASSERT_EQ(query(0, 0, "work%", m_timeDest, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"office/workday"}));
    ASSERT_EQ(query(0, 0, "work_ay", 0, "", rows), XDM_CAT_NOT_FOUND) << "'_' stands for itself";
    // The time destination can be given by name as well; its two day schedules come in the order
    // of their creation.
    ASSERT_EQ(query(0, 0, "", 0, "office", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"office/workday", "office/weekend"}));
    ASSERT_EQ(query(2, weekend, "", m_timeDest, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"shop/allday"})) << "after the last of a time destination, the next one's first";
    ASSERT_EQ(query(2, workday, "", m_timeDest, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"office/weekend"}));
    // Type 3 with an id answers that day schedule itself, where type 2 with the same id answered
    // the one after it.
    ASSERT_EQ(query(3, workday, "", m_timeDest, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"office/workday"}));
    // Named instead of numbered: the look-up gives the id the next or
    // first query starts from.
    ASSERT_EQ(query(2, 0, "workday", m_timeDest, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"office/weekend"}));
    ASSERT_EQ(query(3, 0, "weekend", 0, "office", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"office/weekend"}));
    ASSERT_EQ(query(4, 0, "", 0, "", rows), XDM_CAT_SUCCESS);
    // Type 4 lists all day schedules of all time destinations, 2 + 1.
    EXPECT_EQ(rows.size(), 3u);
    // Here an unknown time destination is refused with 534, while the weekly query above ignored
    // such a name.
    EXPECT_EQ(query(0, 0, "", 0, "nosuch", rows), static_cast<XdmCatalogEnum>(534));
    EXPECT_EQ(query(5, 0, "", 0, "", rows), static_cast<XdmCatalogEnum>(34));

    // Counts of the time destination's day schedules, and a refused type.
    auto count = [this](int16_t queryType, int16_t timeDest, int32_t& n) {
        XdmCount_t c;
        int32_t alt[XDM_ALT_ENTRIES] = {queryType};
        c.set(timeDest, 0, "", alt, nullptr, 0);
        const std::vector<unsigned char> image = imageOf(c);
        XDM::XdmDaySchedule model;
        // Follows the steps of a count command by hand: set the type, parse, validate, count. The
        // first step that refuses ends the chain and its code is the result.
        model.setCommandType(XDM_COMMAND_COUNT);
        XdmCatalogEnum result = model.parse(image.data(), static_cast<int32_t>(image.size()));
        if (result == XDM_CAT_SUCCESS)
            result = model.valid(m_platform, m_database, false);
        if (result == XDM_CAT_SUCCESS)
            result = model.countList(m_platform, m_database, n);
        return result;
    };
    int32_t n = -1;
    EXPECT_EQ(count(0, static_cast<int16_t>(m_timeDest), n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(count(3, 0, n), XDM_CAT_SUCCESS);
    // Type 3 again stands for the first time destination, "office", so the day schedule of "shop"
    // is not in the 2.
    EXPECT_EQ(n, 2) << "the first time destination's";
    EXPECT_EQ(count(9, 0, n), static_cast<XdmCatalogEnum>(552));

    // References: its periods and weekdays, none read for a query.
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "23:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    // One model is used for all the reference counts below; only its command type changes, and
    // with it whether the tables are read.
    XDM::XdmDaySchedule model;
    model.setCommandType(XDM_COMMAND_REMOVE);
    XdmDayScheduleRef_t refs;
    ASSERT_EQ(model.countReferences(m_platform, m_database, workday, refs), XDM_CAT_SUCCESS);
    EXPECT_EQ(refs.m_periodSchedules, 1);
    // The period refers to "workday" already, but no weekday does until the assignment in the next
    // line. Each of the two counters is judged by itself.
    EXPECT_EQ(refs.m_weeklyEntries, 0);
    ASSERT_EQ(assign("workday", {3, 4}), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(model.countReferences(m_platform, m_database, workday, refs), XDM_CAT_SUCCESS);
    EXPECT_EQ(refs.m_weeklyEntries, 1) << "whether, not how many";
    model.setCommandType(XDM_COMMAND_QUERY);
    ASSERT_EQ(model.countReferences(m_platform, m_database, workday, refs), XDM_CAT_SUCCESS);
    // The period and the two weekdays are still stored. The sum is 0 because a query does not read
    // the references, and values left in refs by the call before are overwritten.
    EXPECT_EQ(refs.m_periodSchedules + refs.m_weeklyEntries, 0);
    ASSERT_EQ(model.countReferences(m_platform, m_database, weekend, refs), XDM_CAT_SUCCESS);
    EXPECT_EQ(refs.m_periodSchedules + refs.m_weeklyEntries, 0);
}

// Works with four periods: two of "workday", one of "weekend" and one of "shop". Each has its own
// text in the lists below, so a wrong order or a wrong neighbour shows by name.
TEST_P(XdmScheduleRoutingTest, PeriodScheduleQueriesChecksAndCounts)
{
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "11:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "12:00", "23:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "weekend", "00:00", "23:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;
    XdmTimeDestination_t td;
    td.set(0, "shop", "", 0);
    ASSERT_EQ(run<XDM::XdmTimeDestination>(XDM_COMMAND_CREATE, imageOf(td)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t shop = id("select DEST_ID from E164_TIME_DEST_T where DEST_NAME = 'shop'");
    XdmDaySchedule_t d;
    d.set(0, "allday", shop, "", 0, 0);
    ASSERT_EQ(run<XDM::XdmDaySchedule>(XDM_COMMAND_CREATE, imageOf(d)), XDM_CAT_SUCCESS) << m_reply;
    XdmPeriodSchedule_t p;
    p.set(0, "00:00", 0, "allday", shop, "", "00:00", "23:59", 0, "morning", 0);
    ASSERT_EQ(run<XDM::XdmPeriodSchedule>(XDM_COMMAND_CREATE, imageOf(p)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t workday = id("select DS_ID from E164_DAY_SCHEDULE_T where DS_NAME = 'workday'");
    const int32_t weekend = id("select DS_ID from E164_DAY_SCHEDULE_T where DS_NAME = 'weekend'");

    // "time destination/day schedule/start/destination" per period.
    auto query = [this](int16_t type, int32_t dayId, const char* dayName, int32_t start, int32_t timeDest,
                        const char* timeDestName, std::vector<std::string>& rows, const char* name = "") {
        XdmQueryPeriodSchedule_t q;
        // A start of -1 means that none is given. It cannot be 0, because 0 is the real start
        // 00:00, which the next queries below use.
        q.set(type, 0, name, dayId, dayName, start, timeDest, timeDestName, 0);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmPeriodSchedule model;
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration,
                                                           0, image.data(), static_cast<int32_t>(image.size()),
                                                           XDM_COMMAND_QUERY);
        m_translation.endCommand(false);
        rows.clear();
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* r = static_cast<XdmPeriodSchedule_t*>(b);
            rows.push_back(std::string(r->m_timeDestinationName) + "/" + r->m_dayName + "/" + r->m_startTime + "/" +
                           r->m_destinationName);
        }
        return result;
    };
    using tRows = std::vector<std::string>;
    const std::string morning = "office/workday/00:00/morning";
    const std::string noon = "office/workday/12:00/afternoon";
    const std::string weekendAll = "office/weekend/00:00/afternoon";
    const std::string shopAll = "shop/allday/00:00/morning";
    std::vector<std::string> rows;
    ASSERT_EQ(query(0, 0, "workday", -1, m_timeDest, "", rows), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows, (tRows{morning, noon}));
    ASSERT_EQ(query(0, 0, "", -1, 0, "office", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{morning, noon, weekendAll}));
    ASSERT_EQ(query(0, 0, "w%", -1, 0, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{morning, noon, weekendAll})) << "a pattern of day schedule names";
    // Start 720 is 12:00. Only one period of "office" begins there, so the answer is a single row
    // although no day schedule is named.
    ASSERT_EQ(query(1, 0, "", 720, m_timeDest, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{noon}));
    ASSERT_EQ(query(3, workday, "", 720, 0, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{noon}));
    // Next: within the day schedule, then the time destination's next day
    // schedule, then the next time destination.
    ASSERT_EQ(query(2, workday, "", 0, 0, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{noon}));
    // 12:00 is the last period of "workday", so the next one is the first period of "weekend".
    ASSERT_EQ(query(2, workday, "", 720, 0, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{weekendAll}));
    ASSERT_EQ(query(2, weekend, "", 0, 0, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{shopAll}));
    ASSERT_EQ(query(4, 0, "", -1, 0, "", rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows.size(), 4u);
    // An unknown type has its own code in this model, 574, not the 34 of the other two.
    EXPECT_EQ(query(5, 0, "", -1, 0, "", rows), static_cast<XdmCatalogEnum>(574));
    // A period is named by its start, so a name has to be a time of day; "25:00" is none and is
    // refused with 569.
    EXPECT_EQ(query(0, 0, "", -1, 0, "", rows, "25:00"), static_cast<XdmCatalogEnum>(569));

    auto count = [this](int16_t queryType, int16_t timeDest, const char* dayName, const char* destination, int32_t& n,
                        XdmCount_t* back = nullptr) {
        XdmCount_t c;
        // Unlike the other two models, this one takes the query type from the third value. The
        // first two places belong to the day schedule and the destination, given here by name with
        // id 0.
        int32_t alt[XDM_ALT_ENTRIES] = {0, 0, queryType};
        char names[XDM_ALT_ENTRIES][68] = {};
        // snprintf() cuts a longer text to the 68 bytes of the place and still ends it with a null
        // character.
        std::snprintf(names[0], sizeof names[0], "%s", dayName);
        std::snprintf(names[1], sizeof names[1], "%s", destination);
        c.set(timeDest, 0, "", alt, names, 0);
        const std::vector<unsigned char> image = imageOf(c);
        XDM::XdmPeriodSchedule model;
        model.setCommandType(XDM_COMMAND_COUNT);
        XdmCatalogEnum result = model.parse(image.data(), static_cast<int32_t>(image.size()));
        if (result == XDM_CAT_SUCCESS)
            result = model.valid(m_platform, m_database, false);
        if (result == XDM_CAT_SUCCESS)
            result = model.countList(m_platform, m_database, n);
        if (back != nullptr)
        {
            back->set(c);
            model.countUpdate(m_platform, *back);
        }
        return result;
    };
    int32_t n = -1;
    EXPECT_EQ(count(0, static_cast<int16_t>(m_timeDest), "", "", n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 3);
    // Time destination 0 sets no limit, so the two periods that lead to "morning" are one of
    // "office" and one of "shop". With the id of "office" in the next count, one of them is left.
    EXPECT_EQ(count(0, 0, "", "morning", n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(count(0, static_cast<int16_t>(m_timeDest), "", "morning", n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(count(0, static_cast<int16_t>(m_timeDest), "weekend", "", n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 1);
    XdmCount_t back;
    // As with the weekly model, type 3 starts the walk and type 2 continues it, and the record
    // brings back the name of the time destination counted: 3 periods for "office", then 1 for
    // "shop".
    EXPECT_EQ(count(3, 0, "", "", n, &back), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(back.m_restrictionName, "office");
    EXPECT_EQ(count(2, static_cast<int16_t>(m_timeDest), "", "", n, &back), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(back.m_restrictionName, "shop");
    EXPECT_EQ(count(3, 0, "weekend", "", n), static_cast<XdmCatalogEnum>(571)) << "no day schedule per time destination";
    // A walk over time destinations cannot be narrowed to a destination either; that has its own
    // code, 573.
    EXPECT_EQ(count(3, 0, "", "morning", n), static_cast<XdmCatalogEnum>(573));
    EXPECT_EQ(count(-5, 0, "", "", n), XDM_CAT_SUCCESS) << "a negative type counts all";
    EXPECT_EQ(n, 4);
}

// A download under a condition loads only the weekday rows it names: of a
// day schedule assigned to all seven days, one day routes again.
TEST_P(XdmScheduleRoutingTest, AWeeklyDownloadUnderAConditionLoadsOnlyTheDaysItNames)
{
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "23:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(assign("workday", {2, 3, 4, 5, 6, 7, 8}), XDM_CAT_SUCCESS) << m_reply;
    // Places one call at 09:00 on each of the seven days from Monday to Sunday and counts those
    // that reach the "morning" endpoint. It can be run again after every change to the translation
    // data.
    auto routedDays = [&] {
        int days = 0;
        for (uint32_t d = 0; d < 7; ++d)
            days += at(kMonday + d * 86400u + 9 * 3600) == "301:17123" ? 1 : 0;
        return days;
    };
    ASSERT_EQ(routedDays(), 7);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(XLA::xlaDbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Only the weekday and period entries are deleted. The routes of the destinations stay, so the
    // downloads below need no destination or route model.
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM xla_tod_day; DELETE FROM xla_tod_periods;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(db);
    ASSERT_EQ(routedDays(), 0);

    // The condition is built from the smallest day number stored, not from a fixed one, so the
    // test does not depend on how weekdays are numbered in the table. The string has to outlive
    // the loop, which holds only a pointer to its text.
    const std::string first =
        "SCH_DAY = " + std::to_string(count("select min(SCH_DAY) from E164_DEST_SCHEDULE_T"));
    AucString order(8);
    XDM::XdmDaySchedule days;
    XDM::XdmPeriodSchedule periods;
    XDM::XdmSchedule weekly;
    // Pairs each model with its condition. The pair types are spelled out so that all three
    // elements have the same type, with a base class pointer. Days and periods load completely,
    // the weekly rows under the condition.
    for (auto [model, condition] : {std::make_pair<XDM::XdmModel*, const char*>(&days, nullptr),
                                    std::make_pair<XDM::XdmModel*, const char*>(&periods, nullptr),
                                    std::make_pair<XDM::XdmModel*, const char*>(&weekly, first.c_str())})
    {
        m_translation.beginCommand();
        EXPECT_EQ(model->translateAll(m_platform, m_database, &m_translation, order, condition), XDM_CAT_SUCCESS)
            << model->getModelType();
        m_translation.endCommand(true);
    }
    // The day schedule and its period are complete again, yet only one weekday points to them, so
    // six of the seven calls still find no route.
    EXPECT_EQ(routedDays(), 1);
}

namespace
{
// What a step traced, with the inspection on.
template <class TRun>
std::string scheduleTraced(TRun&& step)
{
    // Inspection is switched on just for the step, and the trace is taken from standard output.
    // GoogleTest allows one capture of standard output at a time, so steps must not be nested. The
    // step's own result has to leave through a variable it captures, because the text is what is
    // returned.
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    step();
    std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    return traced;
}
// The start of a catalogue line of a function at a level.
std::string scheduleLine(const char* function, AucDebugLevelEnum level)
{
    // The number in brackets is derived from the level, so no test writes it down. The closing
    // "::" limits a match: with "XdmPeriodSchedule::remove" a longer method name beginning the
    // same way does not fit, while the class name alone fits a line of any of its methods.
    return "(" + std::to_string(XDM::XdmTracing::getDebugFlag(level)) + "): " + function + "::";
}
} // namespace

TEST_P(XdmScheduleRoutingTest, TimeDestinationTraces)
{
    XdmTimeDestination_t home;
    home.set(0, "home", "", 0);
    ASSERT_EQ(run<XDM::XdmTimeDestination>(XDM_COMMAND_CREATE, imageOf(home)), XDM_CAT_SUCCESS) << m_reply;
    // A query shows what it was asked; a next query names the time
    // destination it starts from.
    XdmQueryTimeDestination_t q;
    // Type 2 with the name "office": the time destination the query starts from, for which it then
    // answers the one after.
    q.set(2, 0, "office", 0);
    const std::vector<unsigned char> image = imageOf(q);
    std::string traced = scheduleTraced([&] {
        XDM::XdmTimeDestination model;
        EXPECT_EQ(model.processCommand(m_platform, m_database, nullptr, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  XDM_CAT_SUCCESS);
    });
    EXPECT_NE(traced.find("XdmTimeDestination::parseQuery:"), std::string::npos) << traced;
    // Shows the values as they arrived, with the id still 0, so the line is written before the
    // name is looked up.
    EXPECT_NE(traced.find("> id=0,name=office,ctx=0"), std::string::npos) << traced;
    EXPECT_NE(traced.find(scheduleLine("XdmTimeDestination::query", AUC_DEBUG_INFO)), std::string::npos) << traced;
    EXPECT_TRUE(xdmTracedCatalog(traced, 1023)) << traced;

    // A rename ends with its reply traced.
    XdmTimeDestination_t rename;
    rename.set(0, "home", "house", 0);
    // Starts with a code that is not success, so a step that never set it could not pass the check
    // below.
    XdmCatalogEnum renamed = XDM_CAT_NOT_FOUND;
    traced = scheduleTraced([&] { renamed = run<XDM::XdmTimeDestination>(XDM_COMMAND_MODIFY, imageOf(rename)); });
    ASSERT_EQ(renamed, XDM_CAT_SUCCESS) << m_reply;
    std::size_t last = std::string::npos;
    // Goes on to the last line that modify() traced at this level, since it may write several. The
    // check below then looks only at the text from that line on.
    for (std::size_t at = traced.find(scheduleLine("XdmTimeDestination::modify", AUC_DEBUG_INFO));
         at != std::string::npos; at = traced.find(scheduleLine("XdmTimeDestination::modify", AUC_DEBUG_INFO), at + 1))
        last = at;
    ASSERT_NE(last, std::string::npos) << traced;
    EXPECT_EQ(traced.find(" identified\n", last), std::string::npos)
        << "the last line is the reply's\n" << traced;

    // A walk from a time destination that is not there says so.
    int32_t id = 0;
    AucString name(68);
    // getFirst() takes a name as its starting point too; with an unknown one it answers
    // XDM_CAT_NOT_FOUND instead of beginning at the first time destination.
    name = "nowhere";
    XdmCatalogEnum first = XDM_CAT_SUCCESS;
    traced = scheduleTraced([&] { first = XDM::XdmTimeDestination::getFirst(m_platform, m_database, id, name); });
    EXPECT_EQ(first, XDM_CAT_NOT_FOUND);
    EXPECT_NE(traced.find(scheduleLine("XdmTimeDestination::getFirst", AUC_DEBUG_ERROR)), std::string::npos)
        << traced;
}

TEST_P(XdmScheduleRoutingTest, APeriodsDestinationIsItsIdAndItsRefusalsAreTraced)
{
    const int32_t morning = destinationId("morning");
    ASSERT_GT(morning, 0);
    // The destination's id names it, whatever name comes with it (the
    // look-up is only traced).
    struct sCase
    {
        const char* m_start;
        const char* m_stop;
        int32_t m_destId;
        const char* m_destName;
        XdmCatalogEnum m_result;
        // The destination id expected in the stored row, or 0 where the period is refused and
        // there is no row.
        int32_t m_stored;
    };
    // With an id given, the name does not decide: "morning"'s id with an unknown name is accepted.
    // With id 0 the name has to be found. An id that does not exist and an unknown name without an
    // id both end with 421. The times of the cases do not overlap, so no case is refused because
    // of another.
    const sCase cases[] = {
        {"00:00", "05:59", morning, "nosuch", XDM_CAT_SUCCESS, morning},
        {"06:00", "06:59", 0, "morning", XDM_CAT_SUCCESS, morning},
        {"07:00", "07:59", 999, "", static_cast<XdmCatalogEnum>(421), 0},
        {"08:00", "08:59", 0, "nosuch", static_cast<XdmCatalogEnum>(421), 0},
    };
    for (const sCase& c : cases)
    {
        XdmPeriodSchedule_t p;
        p.set(0, c.m_start, 0, "workday", m_timeDest, "", c.m_start, c.m_stop, c.m_destId, c.m_destName, 0);
        XdmCatalogEnum result = XDM_CAT_SUCCESS;
        const std::string traced =
            scheduleTraced([&] { result = run<XDM::XdmPeriodSchedule>(XDM_COMMAND_CREATE, imageOf(p)); });
        EXPECT_EQ(result, c.m_result) << c.m_start << ": " << m_reply;
        // max() over no rows gives null, which coalesce() turns into 0, so a refused period can be
        // compared in the same way as a stored one.
        EXPECT_EQ(count(std::string("select coalesce(max(PS_DEST_ID), 0) from E164_PERIOD_SCHEDULE_T where PS_NAME = '") +
                        c.m_start + "'"),
                  c.m_stored)
            << c.m_start;
        // The warning belongs to the failed look-up of the name, not to the refusal: it appears
        // for the first case, which succeeds, as well as for the last, which does not. The id in
        // it is the one the command gave.
        if (std::strcmp(c.m_destName, "nosuch") == 0)
            EXPECT_NE(traced.find("> Warning: Unable to Populate destination with DestId= " + std::to_string(c.m_destId) +
                                  ", DestName= nosuch and DestType= 3"),
                      std::string::npos)
                << traced;
    }

    // A refused period is traced at level 2; so is the reply of a removal
    // that finds no period, and a query shows its start as text and minute.
    XdmCatalogEnum refused = XDM_CAT_SUCCESS;
    std::string traced = scheduleTraced(
        [&] { refused = period(XDM_COMMAND_CREATE, "workday", "10:00", "09:00", "morning"); });
    EXPECT_EQ(refused, static_cast<XdmCatalogEnum>(572));
    EXPECT_NE(traced.find(scheduleLine("XdmPeriodSchedule", AUC_DEBUG_ERROR)), std::string::npos) << traced;
    XdmRemovePeriodSchedule_t gone;
    // Only a start is given, and no period of "workday" begins at 12:00; the stored ones begin at
    // 00:00 and 06:00.
    gone.set(0, "", 0, "workday", m_timeDest, "", "12:00", 0);
    traced = scheduleTraced([&] { refused = run<XDM::XdmPeriodSchedule>(XDM_COMMAND_REMOVE, imageOf(gone)); });
    EXPECT_NE(refused, XDM_CAT_SUCCESS);
    EXPECT_NE(traced.find(scheduleLine("XdmPeriodSchedule::remove", AUC_DEBUG_ERROR)), std::string::npos) << traced;
    EXPECT_NE(traced.find("> The period cannot be found"), std::string::npos) << traced;
    XdmQueryPeriodSchedule_t q;
    // The start is passed as text here. The parsed query traces both forms, 06:00 and 6 * 60 =
    // 360.
    q.set(0, 0, "", 0, "workday", "06:00", m_timeDest, "", 0);
    const std::vector<unsigned char> image = imageOf(q);
    traced = scheduleTraced([&] {
        XDM::XdmPeriodSchedule model;
        // Parsing alone produces the line, so no query is run.
        model.parseQuery(image.data(), static_cast<int32_t>(image.size()));
    });
    EXPECT_NE(traced.find(",start(06:00,min=360),ctx=0"), std::string::npos) << traced;
}

// Only parses the query; the database is not asked. The time destination was given by id, so its
// name in the trace is empty, and "workday" is still without its id.
TEST_P(XdmScheduleRoutingTest, ADayScheduleQueryTracesWhatItWasAsked)
{
    XdmQueryDaySchedule_t q;
    q.set(0, 0, "workday", m_timeDest, "", 0);
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmDaySchedule model;
    XdmCatalogEnum parsed = XDM_CAT_NOT_FOUND;
    const std::string traced =
        scheduleTraced([&] { parsed = model.parseQuery(image.data(), static_cast<int32_t>(image.size())); });
    ASSERT_EQ(parsed, XDM_CAT_SUCCESS);
    EXPECT_NE(traced.find("> id=0,name=workday,timeDest(id=" + std::to_string(m_timeDest) + ",name=),ctx=0"),
              std::string::npos)
        << traced;
}

TEST_P(XdmScheduleRoutingTest, APeriodForAnAssignedDayScheduleIsRefusedByItsReplyAlone)
{
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "weekend", "00:00", "23:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;
    // Assigned to Sunday only; one weekday is enough to lock the periods of the day schedule.
    ASSERT_EQ(assign("weekend", {2}), XDM_CAT_SUCCESS) << m_reply;
    // A create refused because its day schedule is assigned answers 576 and
    // writes no trace line of the refusal; a removal of one of its periods
    // is refused the same way but traced.
    XdmCatalogEnum refused = XDM_CAT_SUCCESS;
    std::string traced =
        scheduleTraced([&] { refused = period(XDM_COMMAND_CREATE, "weekend", "00:30", "00:59", "morning"); });
    EXPECT_EQ(refused, static_cast<XdmCatalogEnum>(576));
    // The reply names both objects with their ids in brackets. The ids follow from the order in
    // SetUp: "office" is the first time destination and "weekend" the second day schedule, so
    // creating another one before them would change this text.
    EXPECT_EQ(m_reply, "Day schedule office(1)/UNUSED[weekend(2)] is assigned to a weekday");
    EXPECT_EQ(traced.find("> Day schedule office(1)/UNUSED[weekend(2)] is assigned"), std::string::npos) << traced;
    XdmRemovePeriodSchedule_t gone;
    gone.set(0, "00:00", 0, "weekend", m_timeDest, "", "00:00", 0);
    traced = scheduleTraced([&] { refused = run<XDM::XdmPeriodSchedule>(XDM_COMMAND_REMOVE, imageOf(gone)); });
    EXPECT_EQ(refused, static_cast<XdmCatalogEnum>(576));
    EXPECT_NE(traced.find(scheduleLine("XdmPeriodSchedule", AUC_DEBUG_ERROR)), std::string::npos) << traced;
    // The refused create has added no period, and the refused removal has taken none away.
    EXPECT_EQ(count("select count(*) from E164_PERIOD_SCHEDULE_T"), 1);
}

// The time text of a period: exactly five characters HH:MM, hours 00 to 23,
// minutes 00 to 59; the empty text only where the default is allowed.
TEST(XdmPeriodScheduleTime, ATimeTextIsExactlyHoursColonMinutes)
{
    struct sCase
    {
        const char* m_text;
        bool m_valid;
    };
    // 19:59, 20:00, 23:59 and 29:00 stand at the edges where the second hour digit allowed depends
    // on the first. " 8:00", "+8:00" and "08:+5" have the right length and would pass a number
    // conversion that skips blanks and accepts signs, so every place has to be checked for a
    // digit.
    const sCase cases[] = {
        {"00:00", true},  {"08:30", true},  {"19:59", true},  {"20:00", true},  {"23:59", true},
        {"24:00", false}, {"29:00", false}, {"12:60", false}, {"8:00", false},  {"08:0", false},
        {" 8:00", false}, {"+8:00", false}, {"08:+5", false}, {"8:000", false}, {"08-00", false},
        {"0800", false},  {"1a:00", false}, {"08:00 ", false}, {"_", false},    {"", false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(XDM::XdmPeriodSchedule::validateTime(c.m_text, XDM::XdmModel::XDM_NO_DEFAULT), c.m_valid)
            << '"' << c.m_text << '"';
    EXPECT_TRUE(XDM::XdmPeriodSchedule::validateTime("", XDM::XdmModel::XDM_ALLOW_DEFAULT));
    // Allowing the default admits the empty text and nothing else; a text that is present has to
    // meet the same form.
    EXPECT_FALSE(XDM::XdmPeriodSchedule::validateTime("8:00", XDM::XdmModel::XDM_ALLOW_DEFAULT));
}

TEST(XdmPeriodScheduleTime, TheModelCarriesItsFileTag)
{
    // Compares the length of the tag only, 15 characters here.
    EXPECT_EQ(XDM::XdmPeriodSchedule().lengthFile(), static_cast<int32_t>(std::strlen("PeriodSchedFile")));
}

TEST(XdmDayScheduleModel, TheModelCarriesItsFileTag)
{
    // As for the period model, the length is compared: 12 characters.
    EXPECT_EQ(XDM::XdmDaySchedule().lengthFile(), static_cast<int32_t>(std::strlen("DaySchedFile")));
}

// A row without memory for its answer record answers 3, traced at level 1,
// and lists nothing; with memory the row is answered.
TEST_P(XdmScheduleRoutingTest, ADayScheduleRowWithoutMemoryForItsAnswerAnswersThree)
{
    // Lays out a database row by hand: a 4-byte id, then 16 bytes for the name from offset 4, and
    // the remaining 8 bytes zero. memcpy() places the id without asking for any alignment of the
    // buffer.
    std::vector<char> row(28, 0);
    const int32_t id = 5;
    std::memcpy(row.data(), &id, sizeof id);
    std::snprintf(row.data() + 4, 16, "%s", "weekday");
    XDM::XdmDaySchedule model;
    XdmCatalogEnum refused = XDM_CAT_SUCCESS;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    {
        // The allocation failure lasts as long as this object, so the inner block limits it to the
        // one call. The same row is answered further down, after the block has ended.
        const cXdmNothrowFault noMemory;
        refused = model.assignQuery(row.data(), m_database, m_platform);
    }
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(refused, static_cast<XdmCatalogEnum>(3));
    EXPECT_NE(traced.find("(" + std::to_string(XDM::XdmTracing::getDebugFlag(AUC_DEBUG_CRITICAL)) +
                          "): XdmDaySchedule::assignQuery:"),
              std::string::npos)
        << traced;
    // A refused row leaves no half-made record in the list, so the next call starts from 0 and
    // brings it to 1.
    EXPECT_EQ(model.sizeQuery(), 0);
    ASSERT_EQ(model.assignQuery(row.data(), m_database, m_platform), XDM_CAT_SUCCESS);
    ASSERT_EQ(model.sizeQuery(), 1);
    const auto* answer = static_cast<const XdmDaySchedule_t*>(model.firstQuery());
    EXPECT_EQ(answer->m_id, 5);
    EXPECT_STREQ(answer->m_name, "weekday");
}

// A command that gives its times as text only (both minutes unassigned):
// each text must be exactly HH:MM, else the period is refused and nothing
// is written.
TEST_P(XdmScheduleRoutingTest, APeriodGivenByTimeTextsOnlyNeedsExactTimes)
{
    // Sends a create that has to get its minutes from the texts. set() works them out itself, so
    // both are put back to -1 afterwards; changing them before set() would have no effect.
    auto byText = [this](const char* start, const char* stop) {
        XdmPeriodSchedule_t p;
        p.set(0, start, 0, "workday", m_timeDest, "", start, stop, 0, "morning", 0);
        p.m_startMinute = -1;
        p.m_stopMinute = -1;
        return run<XDM::XdmPeriodSchedule>(XDM_COMMAND_CREATE, imageOf(p));
    };
    struct sCase
    {
        const char* m_start;
        const char* m_stop;
    };
    // Each pair has one text that is not exact: a digit short in "7:00" and "19:0", a sign among
    // five characters in "+21:0", a blank at the end of "21:30 ". The other text of each pair is
    // correct, so that one alone causes the refusal.
    const sCase refused[] = {{"7:00", "07:30"}, {"18:00", "19:0"}, {"20:00", "+21:0"}, {"21:00", "21:30 "}};
    for (const sCase& c : refused)
    {
        EXPECT_EQ(byText(c.m_start, c.m_stop), static_cast<XdmCatalogEnum>(572)) << c.m_start << "-" << c.m_stop;
        EXPECT_EQ(count("select count(*) from E164_PERIOD_SCHEDULE_T"), 0) << c.m_start;
    }
    ASSERT_EQ(byText("08:00", "16:59"), XDM_CAT_SUCCESS) << m_reply;
    // Reads both times as one integer. A minute of the day is at most 1439, so the stop never
    // reaches into the part multiplied by 10000: 480 * 10000 + 1019 = 4801019.
    EXPECT_EQ(count("select PS_START_TIME * 10000 + PS_STOP_TIME from E164_PERIOD_SCHEDULE_T where PS_NAME = '08:00'"),
              480 * 10000 + 1019);
    EXPECT_EQ(count("select DS_MINUTES from E164_DAY_SCHEDULE_T where DS_NAME = 'workday'"), 540);
}

// A refused period names the period and its day schedule in the reply (with
// a catalogue whose 572 and 569 show their argument), and a refused removal
// is traced by the check and again by the remove.
TEST_P(XdmScheduleRoutingTest, APeriodsRefusalNamesItAndARemovalsIsTracedTwice)
{
    // The node's catalogue with 569 and 572 made to show their argument.
    const std::string file = "shown.cat";
    {
        // Copies the catalogue line by line and replaces the text of two entries: "572", its tab
        // and then just "%s". The block ends before the file is read, so the output stream is
        // closed and its contents are written by then.
        std::ifstream in(std::string(XDM_CATALOG_DIR) + "/" + XDM::XdmCatalogFile);
        std::ofstream out(m_dir + "/" + file);
        for (std::string line; std::getline(in, line);)
            out << (line.rfind("569\t", 0) == 0 || line.rfind("572\t", 0) == 0 ? line.substr(0, 4) + "%s" : line)
                << '\n';
    }
    ASSERT_TRUE(XDM::XdmCatalogList.read(m_dir.c_str(), file.c_str(), XDM::XdmCatalogEntries));
    EXPECT_EQ(period(XDM_COMMAND_CREATE, "workday", "23:00", "24:00", "morning"), static_cast<XdmCatalogEnum>(572));
    // With the text reduced to its argument, the reply starts with the period's name and an
    // opening bracket, and the day schedule follows somewhere behind.
    EXPECT_EQ(m_reply.rfind("23:00[", 0), 0u) << m_reply;
    EXPECT_NE(m_reply.find("workday"), std::string::npos) << m_reply;

    XdmRemovePeriodSchedule_t gone;
    // Neither a name nor a start is given, so nothing says which period is meant, and the removal
    // is refused with 569.
    gone.set(0, "", 0, "workday", m_timeDest, "", "", 0);
    XdmCatalogEnum refused = XDM_CAT_SUCCESS;
    const std::string traced =
        scheduleTraced([&] { refused = run<XDM::XdmPeriodSchedule>(XDM_COMMAND_REMOVE, imageOf(gone)); });
    EXPECT_EQ(refused, static_cast<XdmCatalogEnum>(569));
    ASSERT_FALSE(m_reply.empty());
    const std::string check = scheduleLine("XdmPeriodSchedule", AUC_DEBUG_ERROR);
    // The second line is told from the first by the method's name. The reply text is then searched
    // from that place on, so finding it in the first line would not count.
    const std::string again = scheduleLine("XdmPeriodSchedule::validateRemove", AUC_DEBUG_ERROR);
    EXPECT_NE(traced.find(check), std::string::npos) << traced;
    const std::size_t second = traced.find(again);
    ASSERT_NE(second, std::string::npos) << traced;
    EXPECT_NE(traced.find(m_reply, second), std::string::npos) << traced;
}

// A query that names a period by its id with a start that is not the
// stored one: the look-up identifies the period (and then refuses the
// start), and the query, which builds no condition of its own for type 4,
// answers that period alone.
TEST_P(XdmScheduleRoutingTest, AQueryOfAnIdentifiedPeriodAnswersItEvenWhenItsStartDiffers)
{
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "11:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "12:00", "23:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;
    const int32_t noon = id("select PS_ID from E164_PERIOD_SCHEDULE_T where PS_NAME = '12:00'");
    XdmQueryPeriodSchedule_t q;
    // 13 * 60 is 780, while the stored start of the period is 720; the id is right and the start
    // is not.
    q.set(4, noon, "", 0, "", 13 * 60, 0, "", 0);
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmPeriodSchedule model;
    m_translation.beginCommand();
    const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                       image.data(), static_cast<int32_t>(image.size()),
                                                       XDM_COMMAND_QUERY);
    m_translation.endCommand(false);
    ASSERT_EQ(result, XDM_CAT_SUCCESS) << model.getReply();
    std::vector<int32_t> ids;
    for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        ids.push_back(static_cast<XdmPeriodSchedule_t*>(b)->m_id);
    // Two periods are stored, and a query of type 4 without an id lists all of them, so the single
    // id shows that the identified period narrowed the answer.
    EXPECT_EQ(ids, std::vector<int32_t>{noon});
}

// Failures of the node itself during a day schedule command are traced at
// their own levels, not at the level of the refused values: minutes that
// cannot be read and a reference refusal as warnings (2), a sequence with no
// id left as an error (1).
TEST_P(XdmScheduleRoutingTest, ADayScheduleTracesTheNodesOwnFailuresAtTheirLevels)
{
    const int32_t weekend = id("select DS_ID from E164_DAY_SCHEDULE_T where DS_NAME = 'weekend'");
    // The remove finds the day schedule, its minutes cannot be read.
    m_database.getConnection()->injectFailuresOn(DBSQLLAYER_EXECUTION, "select DS_MINUTES from E164_DAY_SCHEDULE_T",
                                                 1);
    XdmRemoveDaySchedule_t gone;
    // Named by name and time destination. The injected failure hits the read of the minutes, after
    // the day schedule has been found.
    gone.set(0, "weekend", m_timeDest, "", 0);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    std::string traced = scheduleTraced([&] { result = run<XDM::XdmDaySchedule>(XDM_COMMAND_REMOVE, imageOf(gone)); });
    EXPECT_EQ(result, static_cast<XdmCatalogEnum>(544));
    EXPECT_EQ(m_reply, "Day schedule office(1)/UNUSED[weekend(2)] cannot be read");
    EXPECT_NE(traced.find(scheduleLine("XdmDaySchedule", AUC_DEBUG_ERROR)), std::string::npos) << traced;
    // The day schedule is still there: a removal that cannot read what it needs removes nothing.
    EXPECT_EQ(id("select count(*) from E164_DAY_SCHEDULE_T where DS_ID = " + std::to_string(weekend)), 1);

    // What refers to the day schedule, for a remove.
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "weekend", "00:00", "23:59", "afternoon"), XDM_CAT_SUCCESS) << m_reply;
    XDM::XdmDaySchedule model;
    model.setCommandType(XDM_COMMAND_REMOVE);
    // The check is called directly, without a parsed command, so the id and the command type have
    // to be set by hand first.
    model.setId(weekend);
    traced = scheduleTraced([&] { result = model.parentReferences(m_platform, m_database); });
    EXPECT_EQ(result, static_cast<XdmCatalogEnum>(1));
    EXPECT_STREQ(model.getReply(), "day schedule cannot be removed: referred to by period schedule");
    EXPECT_NE(traced.find(scheduleLine("XdmDaySchedule", AUC_DEBUG_ERROR)), std::string::npos) << traced;

    // The sequence of day schedule ids is at its end.
    sql("update DB_SEQUENCE_T set VALUE = 2147483647 where NAME = 'E164_DAY_SCHEDULE_T_DS_ID_SEQ'");
    XdmDaySchedule_t d;
    d.set(0, "holiday", m_timeDest, "", 0, 0);
    // The largest value of a signed 32-bit id has been used, so there is no next one. The create
    // answers 46, and no row for "holiday" is written.
    traced = scheduleTraced([&] { result = run<XDM::XdmDaySchedule>(XDM_COMMAND_CREATE, imageOf(d)); });
    EXPECT_EQ(result, static_cast<XdmCatalogEnum>(46));
    EXPECT_EQ(m_reply, "The object already exists");
    EXPECT_NE(traced.find(scheduleLine("XdmDaySchedule", AUC_DEBUG_CRITICAL)), std::string::npos) << traced;
    EXPECT_EQ(id("select count(*) from E164_DAY_SCHEDULE_T where DS_NAME = 'holiday'"), 0);
}

// The translation step of a weekday assignment goes ahead only for what the
// command names: an unassign for a weekday it flags, an assign or reassign
// for a day schedule id; anything else is not served (5) and the
// translation data is not asked.
TEST_P(XdmScheduleRoutingTest, ADayScheduleTranslatesOnlyAWeekdayChangeTheCommandNames)
{
    // With translation switched on, the code 5 below comes from the step itself finding nothing it
    // can serve, not from translation being turned off.
    m_translation.setTranslationActive(true);
    struct sCase
    {
        const char* m_what;
        std::vector<unsigned char> m_image;
    };
    XdmUnassignDaySchedule_t none;
    none.m_timeDestinationId = m_timeDest;
    XdmAssignDaySchedule_t unnamed;
    unnamed.m_timeDestinationId = m_timeDest;
    // The name is there but its id is 0. In a whole command the id would be known before the
    // translation; here translate() follows directly on the parse.
    unnamed.m_days[3].set(0, "workday");
    const sCase cases[] = {
        {"an unassign that flags no weekday", imageOf(none)},
        {"an assign whose day schedule has no id yet", imageOf(unnamed)},
    };
    for (const sCase& c : cases)
    {
        XDM::XdmDaySchedule model;
        model.setCommandType(XDM_COMMAND_MODIFY);
        // Only the parse comes before translate(), so the step sees exactly what the record names.
        ASSERT_EQ(model.parseModify(c.m_image.data(), static_cast<int32_t>(c.m_image.size())), XDM_CAT_SUCCESS)
            << c.m_what;
        m_translation.beginCommand();
        EXPECT_EQ(model.translate(m_platform, &m_translation, nullptr), static_cast<XdmCatalogEnum>(5)) << c.m_what;
        m_translation.endCommand(false);
    }
}

// The stored period was counted but its row cannot be read. A modify that
// names the period by id, start and day schedule has nothing left to fill
// in, so the value it could not read is the stored start: 566, replied. A modify by id alone answers the failed read
// itself, not 566.
TEST_P(XdmScheduleRoutingTest, APeriodWhoseRowCannotBeReadIsAnsweredByTheReadThatFailed)
{
    ASSERT_EQ(period(XDM_COMMAND_CREATE, "workday", "00:00", "11:59", "morning"), XDM_CAT_SUCCESS) << m_reply;
    const int32_t first = id("select PS_ID from E164_PERIOD_SCHEDULE_T where PS_NAME = '00:00'");
    // A piece of the statement that reads the whole row. The statement that counts the period does
    // not contain it, so the period is still found and only the read after that fails.
    const char* rowRead = "* from E164_PERIOD_SCHEDULE_T where PS_ID";

    XdmPeriodSchedule_t named;
    // Id, start and day schedule are all given, and only the destination is to change.
    named.set(first, "00:00", 0, "workday", m_timeDest, "", "00:00", "", 0, "afternoon", 0);
    // Prepared anew before each command: the 1 stands for a single failure, which the command that
    // follows uses up.
    m_database.getConnection()->injectFailuresOn(DBSQLLAYER_EXECUTION, rowRead, 1);
    EXPECT_EQ(run<XDM::XdmPeriodSchedule>(XDM_COMMAND_MODIFY, imageOf(named)), static_cast<XdmCatalogEnum>(566));
    EXPECT_NE(m_reply.find("the stored start cannot be read"), std::string::npos) << m_reply;
    EXPECT_NE(m_reply.find("00:00"), std::string::npos) << m_reply;  // the period it names

    XdmPeriodSchedule_t byId;
    // The id is the only thing that names the period, so its start and day schedule have to come
    // from the row, and the command cannot go on without it.
    byId.set(first, "", 0, "", 0, "", "", "", 0, "afternoon", 0);
    m_database.getConnection()->injectFailuresOn(DBSQLLAYER_EXECUTION, rowRead, 1);
    const XdmCatalogEnum failed = run<XDM::XdmPeriodSchedule>(XDM_COMMAND_MODIFY, imageOf(byId));
    EXPECT_NE(failed, XDM_CAT_SUCCESS);
    EXPECT_NE(failed, static_cast<XdmCatalogEnum>(566));
    // The stored destination is still "morning", although both failed commands asked for
    // "afternoon".
    EXPECT_EQ(count("select PS_DEST_ID from E164_PERIOD_SCHEDULE_T where PS_ID = " + std::to_string(first)),
              id("select DEST_ID from E164_DEST_T where DEST_NAME = 'morning'"));

    // Nothing injected: the same modify is carried out.
    EXPECT_EQ(run<XDM::XdmPeriodSchedule>(XDM_COMMAND_MODIFY, imageOf(byId)), XDM_CAT_SUCCESS) << m_reply;
}
