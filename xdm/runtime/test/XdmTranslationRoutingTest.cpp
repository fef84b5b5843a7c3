// The translation server's destination, route, schedule and origin-route
// changes over the real translation file: the two-call create of an empty
// destination, a refused route list that is not hidden, the category
// filter of the removal, the day-schedule modify types, the number codes,
// the mapping of the library's answers and the answers to a library that
// raises.
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmConfiguration.h"
#include "XdmPlatform.h"
#include "XdmStatistics.h"
#include "XdmTracing.h"
#include "XdmTranslationServer.h"
#include "XlaData.h"
#include "XlaStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>

using XDM::XdmTranslationServer;

namespace
{
// Gives each test its own node and an initialised server. The tests change data through the server
// and then read the translation file directly with SQLite, so a wrong answer and a wrong row are
// noticed separately.
class XdmTranslationRouting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration and the cache action are set before initialize. The assertion stops a
        // test from running against a server that did not start.
        m_server.setConfiguration(&m_configuration);
        m_server.setCacheAction(XDM::XDM_CACHE_CREATE);
        ASSERT_TRUE(m_server.initialize());
    }
    void TearDown() override { m_server.terminate(); }

    static XLA::XlaTblRouteList routes(std::initializer_list<int32_t> endpoints)
    {
        XLA::XlaTblRouteList list;
        for (int32_t ep : endpoints)
        {
            // The endpoint id doubles as the route index.
            list.m_routes[list.m_count].m_referenceNumber = ep;
            // The count is also the index of the next free entry, so it goes up only after the
            // entry is filled. Because endpoint and route index are equal, an index of 15 in a
            // later call means the route to endpoint 15.
            list.m_routes[list.m_count].m_referenceType = XLA::XlaTblRoute::REF_SIP_ENDPOINT;
            list.m_routes[list.m_count].m_routeIndex = ep;
            std::strcpy(list.m_routes[list.m_count].m_insertDigits, "49");
            ++list.m_count;
        }
        return list;
    }
    // The endpoints of the destination's routes in order, as call
    // processing reads them.
    static std::string routesOf(uint32_t destId)
    {
        // Uses a read-only connection of its own, so what it returns has really reached the file.
        // An empty result stands for no routes, but also for a file that could not be opened.
        sqlite3* db = nullptr;
        std::string out;
        if (sqlite3_open_v2(XLA::xlaDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT ep_id FROM xla_route WHERE list_id = ?1 ORDER BY seq", -1, &st, nullptr);
            // The id is unsigned with 32 bits; binding it as a 64-bit value keeps large ids from
            // turning negative.
            sqlite3_bind_int64(st, 1, destId);
            while (sqlite3_step(st) == SQLITE_ROW)
                out += (out.empty() ? "" : ",") + std::to_string(sqlite3_column_int(st, 0));
            // The statement has to be finalised before its connection is closed.
            sqlite3_finalize(st);
        }
        // Stands outside the condition because SQLite usually hands out a handle even when opening
        // fails, and that handle needs closing too.
        sqlite3_close_v2(db);
        return out;
    }
    int32_t accesses()
    {
        // Reads the platform's counter into a fresh object; a test compares two readings to see
        // whether a call touched the translation data.
        XDM::XdmStatistics s;
        m_platform.getStatistics(s);
        return s.getTranslationAccessCount();
    }

    // Members are built in this order and destroyed in reverse, so the node exists before the
    // server and outlasts it, as do the configuration and the platform the server works with.
    shmtest::cShmTestNode m_node;
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XdmTranslationServer m_server;
};
} // namespace

// Follows destination 502 through its life: the routes go from 11,12 to 13, then 13,14,15, then
// 13,15, then 13,16. Each step starts from the routes the previous one left, so the calls cannot
// be reordered.
TEST_F(XdmTranslationRouting, DestinationsAndTheirRouteLists)
{
    XLA::XlaTblRouteList empty;
    // A destination without routes is a valid create, not an invalid key.
    EXPECT_EQ(m_server.create(m_platform, 501u, empty, "d501"), XDM_CAT_SUCCESS);
    EXPECT_EQ(routesOf(501), "");
    XLA::XlaTblRouteList two = routes({11, 12});
    EXPECT_EQ(m_server.create(m_platform, 502u, two, "d502"), XDM_CAT_SUCCESS);
    EXPECT_EQ(routesOf(502), "11,12");
    // The same destination again: the library's conflict maps to 187.
    EXPECT_EQ(m_server.create(m_platform, 502u, two, "d502"), XDM::XDM_CAT_TRANSLATION_CONFLICT);
    // A new route list, then routes appended and one removed.
    XLA::XlaTblRouteList three = routes({13});
    // With flag 0x4 the given list replaces the old one: 11 and 12 are gone, not joined by 13.
    EXPECT_EQ(m_server.modify(m_platform, 502u, three, 0x4u), XDM_CAT_SUCCESS);
    EXPECT_EQ(routesOf(502), "13");
    XLA::XlaTblRouteList more = routes({14, 15});
    // This overload takes a flag where the other takes a name: it adds to an existing destination
    // and so meets no conflict, and the new routes follow the old ones.
    EXPECT_EQ(m_server.create(m_platform, 502u, more, true), XDM_CAT_SUCCESS);
    EXPECT_EQ(routesOf(502), "13,14,15");
    XLA::XlaTblRouteList fourteen = routes({14});
    // Only the listed route goes; its neighbours keep their order.
    EXPECT_EQ(m_server.remove(m_platform, 502u, fourteen, false), XDM_CAT_SUCCESS);
    EXPECT_EQ(routesOf(502), "13,15");
    // Here the number is the new endpoint and the index the new place; the index of the route to
    // be changed is passed separately.
    XLA::XlaTblRoute second;
    second.m_referenceNumber = 16;
    second.m_routeIndex = 16;
    // The route held at index 15 moves to index 16 with its new endpoint.
    EXPECT_EQ(m_server.modify(m_platform, 502u, 0, -1, 15u, second, 0u), XDM_CAT_SUCCESS);
    EXPECT_EQ(routesOf(502), "13,16");
    // No route is held at index 5, so the change is refused and nothing is added in its place.
    EXPECT_EQ(m_server.modify(m_platform, 502u, 0, -1, 5u, second, 0u), XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED);
    // A route list refused for an unknown destination is the answer, even
    // with the destination flags set.
    EXPECT_EQ(m_server.modify(m_platform, 599u, three, 0x8u), XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED);
    // Removal: only category 9 removes, and another counts nothing.
    const int32_t before = accesses();
    // The answer is success although nothing was removed. A caller that passes the wrong category
    // learns nothing from the result; the unchanged access count and the remaining routes show it.
    EXPECT_EQ(m_server.remove(m_platform, 502u, XDM_MODEL_IP_DESTINATION), XDM_CAT_SUCCESS);
    EXPECT_EQ(accesses(), before);
    EXPECT_EQ(routesOf(502), "13,16");
    EXPECT_EQ(m_server.remove(m_platform, 502u, XDM_MODEL_E164_DESTINATION), XDM_CAT_SUCCESS);
    // Removing the destination takes its routes along.
    EXPECT_EQ(routesOf(502), "");
    // The matching category does reach the library, so a second removal is reported as a failure.
    EXPECT_EQ(m_server.remove(m_platform, 502u, XDM_MODEL_E164_DESTINATION), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
}

TEST_F(XdmTranslationRouting, DayScheduleModifyTypes)
{
    XLA::XlaTblDaySchedule schedule{71, 81};
    ASSERT_EQ(m_server.create(m_platform, schedule, "day"), XDM_CAT_SUCCESS);
    struct Case
    {
        int32_t type;
        XdmCatalogEnum answer;
    };
    // The rows run in this order on the same day, and each depends on the state left by the one
    // before. Type 2 assigns the day, so the second 2 conflicts and 9 succeeds; after type 3 the
    // day is free again, so another 3 and a reassignment by type 1 are refused.
    const Case cases[] = {
        {2, XDM_CAT_SUCCESS},                            // assign
        {2, XDM::XDM_CAT_TRANSLATION_CONFLICT},          // assigned already
        {9, XDM_CAT_SUCCESS},                            // reassign an assigned day
        {3, XDM_CAT_SUCCESS},                            // unassign
        {3, XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED},     // not assigned
        {1, XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED},     // reassign an unassigned day
    };
    // All cases use day 2 of the one schedule created above.
    for (const Case& c : cases)
        EXPECT_EQ(m_server.modify(m_platform, 2, schedule, c.type), c.answer) << c.type;
    // Type 2 is valid in itself; it is the day number 9 that makes the key invalid. This differs
    // from the refusals above, where the day exists but is in the wrong state.
    EXPECT_EQ(m_server.modify(m_platform, 9, schedule, 2), XDM::XDM_CAT_TRANSLATION_INVALID) << "no such day";
    EXPECT_EQ(m_server.remove(m_platform, schedule), XDM_CAT_SUCCESS);
    // The first removal succeeded with the day unassigned; the second finds no schedule.
    EXPECT_EQ(m_server.remove(m_platform, schedule), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
}

TEST_F(XdmTranslationRouting, TimeDestinationsPeriodsAndOriginRoutes)
{
    EXPECT_EQ(m_server.create(m_platform, 91u, "tod"), XDM_CAT_SUCCESS);
    // Id 0 is refused as an invalid key, not as a failed create.
    EXPECT_EQ(m_server.create(m_platform, 0u, "tod"), XDM::XDM_CAT_TRANSLATION_INVALID);
    // The flag selects the overload for time destinations; with a category in its place the call
    // would remove an ordinary destination.
    EXPECT_EQ(m_server.remove(m_platform, 91u, true), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, 91u, true), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
    XLA::XlaTblPeriodSchedule period{91, 5, 40, 502, 100};
    EXPECT_EQ(m_server.create(m_platform, period), XDM_CAT_SUCCESS);
    // Only the destination changes. The other values stay the same, so the modify finds the period
    // just created; no test here creates destination 503, and the change is accepted all the same.
    period.m_destId = 503;
    EXPECT_EQ(m_server.modify(m_platform, period), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, period), XDM_CAT_SUCCESS);
    // A modify never creates: once the period is removed, the same call is refused.
    EXPECT_EQ(m_server.modify(m_platform, period), XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED);
    // The origin destination is created before the route that names it by id 61 and removed after
    // it.
    EXPECT_EQ(m_server.createOriginDestination(m_platform, 61u), XDM_CAT_SUCCESS);
    XLA::XlaTblOrigDest route;
    route.m_origDestId = 61;
    route.m_origin = 3;
    EXPECT_EQ(m_server.create(m_platform, route), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.modify(m_platform, route, 1u), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, route), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, route), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
    EXPECT_EQ(m_server.removeOriginDestination(m_platform, 61u), XDM_CAT_SUCCESS);
    // Inactive: nothing is written, and the answer is 0.
    m_server.setTranslationActive(false);
    // With translation switched off, success says nothing about the data: the call is answered
    // without a write. Code that relies on the row has to know whether translation is active.
    EXPECT_EQ(m_server.createOriginDestination(m_platform, 0u), XDM_CAT_SUCCESS);
    // Switched on again before the fixture terminates the server.
    m_server.setTranslationActive(true);
}

TEST_F(XdmTranslationRouting, NumberCodesAndTheirFixedRemovalCodes)
{
    XLA::XlaTblE164Code dn;
    dn.m_npid = 1;
    std::strcpy(dn.m_digits, "4930");
    dn.m_destType = 4;  // ENDPOINT
    dn.m_destId = 11;
    EXPECT_EQ(m_server.create(m_platform, dn), XDM_CAT_SUCCESS);
    // The same number plan and digits a second time are a conflict; the first row stays as it was.
    EXPECT_EQ(m_server.create(m_platform, dn), XDM::XDM_CAT_TRANSLATION_CONFLICT);
    {
        // The code is a row of call translation.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(XLA::xlaDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // Reads the row by its key, the plan id and the digits.
        sqlite3_prepare_v2(db, "SELECT dest_id, min_len, max_len FROM xla_code WHERE npid = 1 AND prefix = '4930'", -1,
                           &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 11);
        // The test sets no lengths, so 1 and 31 are what a code gets when none are given.
        EXPECT_EQ(sqlite3_column_int(st, 1), 1);
        EXPECT_EQ(sqlite3_column_int(st, 2), 31);
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
    }
    // The digits stay the same and only the destination changes, from 11 to 12, so the existing
    // row is updated.
    dn.m_destId = 12;
    EXPECT_EQ(m_server.modify(m_platform, dn, 0u), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, dn), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, dn), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
    // Removing and modifying a missing code fail with different entries, each naming its own
    // operation.
    EXPECT_EQ(m_server.modify(m_platform, dn, 0u), XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED);
    XLA::XlaTblE164PrefixCode prefix;
    std::strcpy(prefix.m_digits, "0x");
    EXPECT_EQ(m_server.create(m_platform, prefix), XDM::XDM_CAT_TRANSLATION_INVALID) << "not digits";
    // The same object is corrected and used again; the refused create left nothing behind that
    // would now conflict.
    std::strcpy(prefix.m_digits, "00");
    EXPECT_EQ(m_server.create(m_platform, prefix), XDM_CAT_SUCCESS);
    XLA::XlaTblOfficeCode office;
    std::strcpy(office.m_code, "OC1");
    EXPECT_EQ(m_server.create(m_platform, office), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.create(m_platform, office), XDM::XDM_CAT_TRANSLATION_CONFLICT);
    EXPECT_EQ(m_server.remove(m_platform, office), XDM_CAT_SUCCESS);
    XLA::XlaTblHomeDn range;
    range.m_officeId = 3;
    // The range is held as its first and last number in text form, not as a count.
    std::strcpy(range.m_first, "1000");
    std::strcpy(range.m_last, "1999");
    EXPECT_EQ(m_server.create(m_platform, range), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.modify(m_platform, range, 0u), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, range), XDM_CAT_SUCCESS);
    // The removals of location codes, extensions and calling locations
    // answer 75 when refused; the others 77.
    XLA::XlaTblPNPLocCode location;
    std::strcpy(location.m_code, "L1");
    XLA::XlaTblPNPCode extension;
    std::strcpy(extension.m_code, "L1");
    std::strcpy(extension.m_extension, "22");
    XLA::XlaTblCallingLocation calling;
    calling.m_id = 4;
    // None of the three exists yet, so each removal is refused. The answer is the entry that
    // elsewhere means a failed create, so a caller must not infer the operation from the code.
    EXPECT_EQ(m_server.remove(m_platform, location), XDM::XDM_CAT_TRANSLATION_CREATE_FAILED);
    EXPECT_EQ(m_server.remove(m_platform, extension), XDM::XDM_CAT_TRANSLATION_CREATE_FAILED);
    EXPECT_EQ(m_server.remove(m_platform, calling), XDM::XDM_CAT_TRANSLATION_CREATE_FAILED);
    // The range was removed above, so this is the same kind of refusal with the usual removal
    // entry, for comparison.
    EXPECT_EQ(m_server.remove(m_platform, range), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
    // Once the rows exist, the creates succeed. The extension carries the same code L1 as the
    // location, which is created before it.
    EXPECT_EQ(m_server.create(m_platform, location), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.create(m_platform, extension), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.create(m_platform, calling), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, calling), XDM_CAT_SUCCESS);
}

TEST_F(XdmTranslationRouting, ServiceRegionsAndTranslationAuxiliaries)
{
    // An intercept's treatments become the rows call processing reads, in
    // priority order.
    XLA::XlaTblTrtList none;
    // The intercept starts with an empty list; its treatments are added one by one below.
    ASSERT_EQ(m_server.create(m_platform, 41u, none, "i41"), XDM_CAT_SUCCESS);
    for (int32_t id : {1, 2})
    {
        XLA::XlaTblTrt t;
        t.m_id = id;
        t.m_type = 1;
        // Treatment 1 gets announcement 101 and treatment 2 gets 102, so the announcements read
        // back show which treatment stands where.
        t.m_announcement = 100 + id;
        ASSERT_EQ(m_server.create(m_platform, 41u, t), XDM_CAT_SUCCESS) << id;
    }
    auto announcements = [] {
        sqlite3* db = nullptr;
        std::string out;
        sqlite3_open_v2(XLA::xlaDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT announcement FROM xla_intercept WHERE intercept_id = 41 ORDER BY seq", -1, &st,
                           nullptr);
        // If the prepare fails, the statement stays null; the check then skips the loop, and
        // finalising a null statement does nothing.
        while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
            out += (out.empty() ? "" : ",") + std::to_string(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
        return out;
    };
    EXPECT_EQ(announcements(), "101,102");
    // Treatments are kept by position: the first moves last, then the one
    // now first goes and the other closes the gap.
    EXPECT_EQ(m_server.prioritize(m_platform, 41u, 1u, 9u), XDM_CAT_SUCCESS);
    // Position 9 lies beyond the two treatments and counts as the end, so 101 now stands behind
    // 102.
    EXPECT_EQ(announcements(), "102,101");
    // The 1 is a position, not a treatment id: it removes 102, which is treatment 2 but stood
    // first after the move. Read as an id, it would have removed 101.
    EXPECT_EQ(m_server.remove(m_platform, 41u, 1u), XDM_CAT_SUCCESS);
    EXPECT_EQ(announcements(), "101");
    // One treatment is left, so position 2 no longer exists. A source position without a treatment
    // is refused, while a target past the end, as above, is not.
    EXPECT_EQ(m_server.remove(m_platform, 41u, 2u), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
    EXPECT_EQ(m_server.prioritize(m_platform, 41u, 7u, 1u), XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED);
    EXPECT_EQ(m_server.remove(m_platform, 41u), XDM_CAT_SUCCESS);
    // The treatments go with their intercept; no separate removal is needed.
    EXPECT_EQ(announcements(), "");
    // The empty default class of service is never written: 0 each time.
    XLA::XlaTblDefaultCpcCos empty;
    EXPECT_EQ(m_server.create(m_platform, empty, "", 0), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.modify(m_platform, empty), XDM_CAT_SUCCESS);
    // Even the removal of an empty entry succeeds, though no such row exists. The filled entry
    // below is refused in the same situation, so the early answer depends on the content alone.
    EXPECT_EQ(m_server.remove(m_platform, empty), XDM_CAT_SUCCESS);
    XLA::XlaTblDefaultCpcCos real{3, 4};
    EXPECT_EQ(m_server.remove(m_platform, real), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
    EXPECT_EQ(m_server.create(m_platform, real, "c", 1), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, real), XDM_CAT_SUCCESS);
    // The told member: a rate area, its conflict and its removal.
    XLA::XlaTblRateArea area;
    area.m_rateArea = 5;
    EXPECT_EQ(m_server.create(m_platform, area), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.create(m_platform, area), XDM::XDM_CAT_TRANSLATION_CONFLICT);
    EXPECT_EQ(m_server.modify(m_platform, area), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, area), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, area), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
    // Operator ENUM removals are mapped; a code process with too many
    // operations is an invalid key.
    XLA::XlaTblEnumData operatorEnum;
    operatorEnum.m_id = 6;
    // Tried before the create on purpose: the refusal gets the removal entry, unlike the fixed
    // answer for location codes and extensions.
    EXPECT_EQ(m_server.remove(m_platform, operatorEnum), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
    EXPECT_EQ(m_server.create(m_platform, operatorEnum), XDM_CAT_SUCCESS);
    XLA::XlaTblCodeProcessEntry process;
    // Five operations are too many for one entry. The check comes before any write, so the same
    // object with one operation can be created right after.
    process.m_count = 5;
    EXPECT_EQ(m_server.create(m_platform, 8, process), XDM::XDM_CAT_TRANSLATION_INVALID);
    process.m_count = 1;
    EXPECT_EQ(m_server.create(m_platform, 8, process), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, 8, process), XDM_CAT_SUCCESS);
    XLA::XlaTblLocalTollExchange exchange;
    exchange.m_localTollId = 2;
    std::strcpy(exchange.m_areaCode, "030");
    // The exchange is named by its toll id, area code and first code together; the removal passes
    // the same object.
    std::strcpy(exchange.m_firstCode, "55");
    EXPECT_EQ(m_server.create(m_platform, exchange), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, exchange), XDM_CAT_SUCCESS);
    XLA::XlaTblDomainCode domain;
    std::strcpy(domain.m_code, "example.org");
    EXPECT_EQ(m_server.create(m_platform, domain), XDM_CAT_SUCCESS);
    // A domain code follows the same pattern as the digit codes: a duplicate is a conflict, and a
    // second removal is refused.
    EXPECT_EQ(m_server.create(m_platform, domain), XDM::XDM_CAT_TRANSLATION_CONFLICT);
    EXPECT_EQ(m_server.remove(m_platform, domain), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.remove(m_platform, domain), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
}

// A library that raises inside a change: the default class-of-service
// members answer with their own exception entry in place of the failure
// trace; the rate area (told in full) maps the failed answer and traces its
// failure entry.
TEST_F(XdmTranslationRouting, ARaisingLibraryEndsEachMemberWithItsOwnTraceAndResult)
{
    // The checks below compare the words of the traced entries, so the catalogue has to be loaded
    // here; the test must not depend on another one having done it.
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    XLA::XlaTblDefaultCpcCos row{3, 4};
    // The row must exist, or the calls below could fail for lack of it and not because of the
    // raised exception.
    ASSERT_EQ(m_server.create(m_platform, row, "c", 1), XDM_CAT_SUCCESS);
    // The trace of one call and its answer.
    auto raising = [](const std::function<XdmCatalogEnum()>& call, XdmCatalogEnum& answer) {
        // Inspect mode sends the trace to standard output, where it can be captured. It is
        // switched off again before returning, so the calls between the cases stay silent.
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        // Armed directly before the call, so that no other write uses up the exception.
        XLA::xlaRaiseOnNextWrite();
        answer = call();
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        return traced;
    };
    auto lines = [](const std::string& traced, const char* pattern) {
        const std::regex line(pattern);
        // Counts the matches by walking from the first to the default-built iterator, which marks
        // the end.
        return std::distance(std::sregex_iterator(traced.begin(), traced.end(), line), std::sregex_iterator());
    };
    // The bracketed number at the start of each pattern is the level's flag, so the patterns fix
    // the level as well as the words: 2 for the modify, 1 for the removal. The source line number
    // is left open as [0-9]+, so edits to the server do not break the test.
    const struct
    {
        const char* m_member;
        std::function<XdmCatalogEnum()> m_call;
        XdmCatalogEnum m_answer;
        const char* m_own;        // the member's trace of the exception
        const char* m_failure;    // the failure entry it must not write
    } cases[] = {
        {"modify", [&] { return m_server.modify(m_platform, row); }, XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED,
         R"(\(2\): XdmTranslationServer::change::[0-9]+> Exception while changing the default class of service)",
         "not changed in the translation data"},
        {"remove", [&] { return m_server.remove(m_platform, row); }, XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED,
         R"(\(1\): XdmTranslationServer::change::[0-9]+> Exception while removing the default class of service)",
         "not removed from the translation data"},
    };
    for (const auto& c : cases)
    {
        XdmCatalogEnum answer = XDM_CAT_SUCCESS;
        const std::string traced = raising(c.m_call, answer);
        EXPECT_EQ(answer, c.m_answer) << c.m_member;
        // Exactly one line is expected from the member's own handler. The general failure entry
        // must be missing, or one event would be reported twice.
        EXPECT_EQ(lines(traced, c.m_own), 1) << c.m_member << ": " << traced;
        EXPECT_EQ(lines(traced, c.m_failure), 0) << c.m_member << ": " << traced;
        // The mapping of library answers must not run either: after an exception there is no
        // answer to interpret, and the result is chosen by the member itself.
        EXPECT_EQ(lines(traced, "XdmTranslationServer::interpretResponse"), 0) << c.m_member << ": " << traced;
    }
    // The row is still there: neither change reached the library.
    EXPECT_EQ(m_server.remove(m_platform, row), XDM_CAT_SUCCESS);
    XLA::XlaTblRateArea area;
    area.m_rateArea = 5;
    XdmCatalogEnum answer = XDM_CAT_SUCCESS;
    // The exception is armed anew for this call; the removal just before it succeeded because the
    // earlier ones had been used up.
    const std::string traced = raising([&] { return m_server.create(m_platform, area); }, answer);
    EXPECT_EQ(answer, XDM::XDM_CAT_TRANSLATION_CREATE_FAILED);
    // Here the ordinary failure entry is the expected one, at flag 2, the opposite of the two
    // cases above.
    EXPECT_EQ(lines(traced, R"(\(2\): XdmTranslationServer::change::[0-9]+> rate area not created in the translation data)"), 1) << traced;
}
