// The generic route model's queries and counts: routes by name, by list, by
// unique id or by routing object, gathered into route-list records, with
// "next" queries stepping to the following bearer, signalling, destination
// (by routing object: signalling, destination, object, type), lists read a
// page at a time;
// counts of matching routes or of a destination's route lists.
#include "XdmGenericRouteModel.h"

#include "XdmCode.h"
#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmGenericDestinationModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// Catalog numbers used as results: 4 when either parser cannot decode its payload, 35 from
// validateQuery, 36 when setQuery refuses the record's controls, 473 when countList cannot read
// its count.
constexpr XdmCatalogEnum kRqBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kRqBadCode = static_cast<XdmCatalogEnum>(35);
constexpr XdmCatalogEnum kRqBadControls = static_cast<XdmCatalogEnum>(36);
constexpr XdmCatalogEnum kRqUnknownRoute = static_cast<XdmCatalogEnum>(473);
// Query type 2 steps past the keys given. Types 1 and 3 read one row, apart from the "_Unassigned"
// case of type 3, and types below 1 read a page.
constexpr int32_t kRqNext = 2;

const char* rqKeyword() { return xdmCategoryName(XDM_MODEL_E164_ROUTE); }

// A where clause and its bind values, grown together so that the question marks and the binds stay
// in the same order.
struct sCondition
{
    // The always-true start lets each test begin with " and " and makes a condition with no tests
    // select every route.
    std::string m_where = "1 = 1";
    DBBindList m_binds;
    // The test must hold one question mark, because one value is pushed with it. Adding "DEST_ID =
    // ?" with 7 to a new condition gives "1 = 1 and DEST_ID = ?" and the single bind 7.
    void add(const char* test, DBBindValue value)
    {
        m_where += std::string(" and ") + test;
        m_binds.push_back(std::move(value));
    }
};
} // namespace

// Decodes the request record and spreads its filters over the members that validateQuery and query
// read later. A payload that does not decode leaves those members untouched.
XdmCatalogEnum XdmGenericRoute::parseQuery(const void* payload, int32_t length)
{
    auto record = std::make_unique<XdmQueryRouteDestination_t>();
    if (!xdmDecodeExact(*record, payload, length, 23, "XdmGenericRoute::parseQuery"))
        return kRqBadPayload;
    // Has to run before the fields are copied below, since the members must hold the converted
    // values.
    record->xlaConvert();
    // Starts as the size of the record's image; query replaces it with the database row width once
    // it has rows to hand on.
    m_objectBytes = XdmRouteDestination_t::IMAGE_SIZE;
    if (setQuery(record.get()) != 0)
    {
        XDM_TRACE_CATALOG("XdmGenericRoute::parseQuery", XDM_LEVEL_ERROR, 36);
        return kRqBadControls;
    }
    m_route.set(record->m_route);
    // Kept beside m_route because the list and unique-id queries compare UNIQUE_ID with this
    // member, while ROUTE_ID is compared with m_route.m_id.
    m_uniqueId = record->m_route.m_uniqueId;
    m_destinationId = record->m_destination.m_id;
    m_destinationName = record->m_destination.m_name;
    m_numberPlanId = record->m_destination.m_numberPlanId;
    m_numberPlanName = record->m_destination.m_numberPlanName;
    m_signaling = record->m_destination.m_signaling;
    m_bearer = record->m_destination.m_bearer;
    m_attributes = record->m_destination.m_attributes;
    // Zero keys a list query by UNIQUE_ID, any other value by ROUTE_ID.
    m_sortType = record->m_sortingType;
    // Unary minus on an AucString yields its C text for the %s; the casts give the variable
    // arguments the plain int that %d expects.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> queryType=%d,sort=%d,unique=%d,route %d: name=%s,dest(id=%d,name=%s),np(id=%d,name=%s),"
                     "sig=%d,bearer=%d,attrs=%d,ref(id=%d,num=%d,name=%s,type=%d),odp=%d",
                     "XdmGenericRoute::parseQuery", __LINE__, static_cast<int>(m_queryType),
                     static_cast<int>(m_sortType), static_cast<int>(m_uniqueId), static_cast<int>(m_route.m_id),
                     m_route.m_name, static_cast<int>(m_destinationId), -m_destinationName,
                     static_cast<int>(m_numberPlanId), -m_numberPlanName, static_cast<int>(m_signaling),
                     static_cast<int>(m_bearer), static_cast<int>(m_attributes), static_cast<int>(m_route.m_referenceId),
                     static_cast<int>(m_route.m_referenceNumber), m_route.m_referenceName,
                     static_cast<int>(m_route.m_referenceType), static_cast<int>(m_route.m_outDigitPulsing));
    return XDM_CAT_SUCCESS;
}

// Unpacks the general count record, whose numbered slots carry this model's filters. countUpdate
// writes the walk's position back into slots 0, 2, 3 and 7 and names 0 and 3, so the slot numbers
// in the two methods must stay in step.
XdmCatalogEnum XdmGenericRoute::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmGenericRoute::parseCount"))
        return kRqBadPayload;
    m_route.m_id = record.m_restrictionValue;
    m_destinationId = record.m_altValue[0];
    m_destinationName = record.m_altName[0];
    // Signalling, bearer and object type arrive in the caller's coding and are converted here,
    // because the later range tests and SQL conditions work on the converted values.
    m_signaling = XlaSignaling(static_cast<int16_t>(record.m_altValue[8]));
    m_bearer = XlaBearer(static_cast<int16_t>(record.m_altValue[1]));
    m_route.m_referenceType = static_cast<int16_t>(XlaRouteObjectType(static_cast<int16_t>(record.m_altValue[2])));
    m_route.m_referenceId = record.m_altValue[3];
    m_route.m_referenceNumber = record.m_altValue[7];
    // Cuts a longer name to the field's size and always ends it with a zero.
    std::snprintf(m_route.m_referenceName, sizeof m_route.m_referenceName, "%s", record.m_altName[3]);
    // The two flags are numbers in the record: 1 or more sets them, 0 or a negative value does
    // not.
    m_countLists = record.m_altValue[4] >= 1;
    m_countByDestination = record.m_altValue[6] >= 1;
    m_queryType = record.m_altValue[5];
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL,
                     "%s:%d> countType=%d,route %d,dest(id=%d,name=%s),sig=%d,bearer=%d,ref(id=%d,num=%d,name=%s,"
                     "type=%d),lists=%d,byDest=%d,ctx=%d",
                     "XdmGenericRoute::parseCount", __LINE__, static_cast<int>(m_queryType),
                     static_cast<int>(m_route.m_id), static_cast<int>(m_destinationId), -m_destinationName,
                     static_cast<int>(m_signaling), static_cast<int>(m_bearer), static_cast<int>(m_route.m_referenceId),
                     static_cast<int>(m_route.m_referenceNumber), m_route.m_referenceName,
                     static_cast<int>(m_route.m_referenceType), m_countLists ? 1 : 0, m_countByDestination ? 1 : 0,
                     m_context);
    XDM_TRACE_CATALOG("XdmGenericRoute::parseCount", XDM_LEVEL_DETAIL, 18);
    return XDM_CAT_SUCCESS;
}

// Refuses a query before any database work. The type has only an upper bound, so 0 and below pass
// and are read as a page. Which bearers are accepted depends on the platform's market.
XdmCatalogEnum XdmGenericRoute::validateQuery(XdmPlatform& platform, XdmDatabaseServer&, bool)
{
    if (m_queryType >= 4)
        return failWith(kRqBadCode, 491, m_queryType, -m_identifier);
    if (!XdmGenericDestination::validateSignaling(m_signaling, XDM_ALLOW_DEFAULT))
        return failWith(kRqBadCode, 433, StrSignaling(static_cast<int16_t>(m_signaling)), -m_identifier);
    if (!XdmGenericDestination::validateBearer(m_bearer, platform.getMarket(), XDM_ALLOW_DEFAULT))
        return failWith(kRqBadCode, 482, StrBearer(static_cast<int16_t>(m_bearer)), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Resolves the filters to ids, builds one condition, or for a "next" query a series of them, reads
// until one yields a row, and gathers the rows into the results. The outcome, including a filter
// that fails to resolve, goes out through write.
XdmCatalogEnum XdmGenericRoute::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmGenericRoute::query";
    clearQuery();
    count = 0;
    // A filter that does not resolve answers its own look-up's code.
    if (m_destinationId >= 1 || m_destinationName.length() > 0)
    {
        // The look-up completes the id and name pair. The conditions below test only
        // m_destinationId, so a destination given by name alone must be resolved before they are
        // built.
        const XdmCatalogEnum found =
            XdmGenericDestination::populate(platform, database, m_destinationId, m_destinationName, nullptr);
        if (found != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1028, -m_destinationName, m_destinationId);
            return write(platform, database, 0, found, nullptr);
        }
    }
    // A plan name of "_" counts as no name: without an id it is not looked up, and the plan test
    // is then left out of the conditions.
    if ((m_numberPlanId >= 1 || (m_numberPlanName.length() > 0 && std::strcmp(-m_numberPlanName, "_") != 0)))
    {
        int32_t type = 0;
        const XdmCatalogEnum found =
            XdmCode::populatePlan(platform, database, m_numberPlanId, m_numberPlanName, type);
        if (found != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1028, -m_numberPlanName, m_numberPlanId);
            return write(platform, database, 0, found, nullptr);
        }
    }
    AucString referenceName(128);
    referenceName = m_route.m_referenceName;
    // The object is looked up only when the type is 0 or more and an id, number or name comes with
    // it. A type on its own skips the look-up and still filters by REFERENCE_TYPE further down.
    if (m_route.m_referenceType >= 0 &&
        (m_route.m_referenceId >= 1 || m_route.m_referenceNumber >= 1 || referenceName.length() > 0))
    {
        const XdmCatalogEnum found =
            XdmRoute::populate(platform, database, m_route.m_referenceId, m_route.m_referenceNumber, referenceName,
                               m_route.m_referenceType, XDM_MODEL_E164_ROUTE, nullptr);
        if (found != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 473);
            return write(platform, database, 0, found, nullptr);
        }
    }
    // One of four forms is chosen. A name wins over everything else. Without one, object type -3
    // means no routing object was given: signalling and bearer both other than -3 select a list,
    // otherwise the unique id is used. For example, type -3 with signalling 2 and bearer -3 goes
    // by unique id. Any other object type goes by routing object.
    const bool next = m_queryType == kRqNext;
    const bool byName = m_route.m_name[0] != '\0';
    // Query type 3 with the name "_Unassigned" asks for every route.
    const bool everyRoute = byName && m_queryType == 3 && std::strcmp(m_route.m_name, "_Unassigned") == 0;
    const bool byList = !byName && m_route.m_referenceType == -3 && m_signaling != -3 && m_bearer != -3;
    const bool byUnique = !byName && m_route.m_referenceType == -3 && !byList;
    // The plan is tested through the destination table. The test is added to each condition, so a
    // "next" query that moves on to another destination stays within the plan.
    auto plan = [&](sCondition& c) {
        if (m_numberPlanId > 0)
            c.add("DEST_ID in (select DEST_ID from E164_DEST_T where NUMBER_PLAN_ID = ?)",
                  static_cast<int>(m_numberPlanId));
    };
    // The conditions in the order a "next" query tries them.
    std::vector<sCondition> conditions;
    // The sort must begin with the keys that a "next" query steps through; only then is the first
    // row past the given position the nearest one.
    std::string order;
    if (byName)
    {
        order = "ROUTE_NAME";
        sCondition c;
        // Strictly greater, so the route named in the request is not answered again: after "B"
        // among A, B and C comes C.
        if (next)
            c.add("ROUTE_NAME > ?", std::string(m_route.m_name));
        else if (!everyRoute)
        {
            // A percent sign makes the name a pattern ('_' stays a plain character).
            DBBindValue value;
            // xdmNameTest supplies both the test and its value, so it has to run before the value
            // is moved into the condition.
            const std::string test = xdmNameTest("ROUTE_NAME", m_route.m_name, value);
            c.add(test.c_str(), std::move(value));
        }
        plan(c);
        conditions.push_back(c);
    }
    else if (byList)
    {
        // The chosen key serves as the last sort column and as the column that "next" compares, so
        // the two cannot drift apart.
        const bool byIndex = m_sortType != 0;
        const char* key = byIndex ? "ROUTE_ID" : "UNIQUE_ID";
        order = std::string("DEST_ID, SIGNALING, BEARER, ") + key;
        // A list keyed by index and a route named by its unique id only: the
        // index is that route's.
        if (byIndex && m_route.m_id < 1 && m_uniqueId >= 1)
        {
            int32_t index = 0;
            // If no index is read, m_route.m_id stays below 1: a "next" query then starts at the
            // list's first index, and other types add no index test.
            if (xdmCountBound(platform, database, "select ROUTE_ID from E164_ROUTE_T where UNIQUE_ID = ?",
                              {static_cast<int>(m_uniqueId)}, index))
                m_route.m_id = index;
            else
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No route index read for unique id %d", fn, __LINE__,
                                 static_cast<int>(m_uniqueId));
        }
        const int32_t value = byIndex ? m_route.m_id : m_uniqueId;
        sCondition c;
        if (m_destinationId >= 1)
            c.add("DEST_ID = ?", static_cast<int>(m_destinationId));
        // In these filters -1 is a value to match and anything lower means no filter. Signalling
        // -2 therefore still selects the list form but adds no SIGNALING test.
        if (m_signaling >= -1)
            c.add("SIGNALING = ?", static_cast<int>(m_signaling));
        if (m_bearer >= -1)
            c.add("BEARER = ?", static_cast<int>(m_bearer));
        if (m_route.m_outDigitPulsing >= 0)
            c.add("OUTGOING_DIGIT_PULSING = ?", static_cast<int>(m_route.m_outDigitPulsing));
        // A "next" query compares even when the value is 0, which finds the first route of the
        // list; other types take 0 as no key given.
        if (next)
            c.add((std::string(key) + " > ?").c_str(), static_cast<int>(value));
        else if (value > 0)
            c.add((std::string(key) + " = ?").c_str(), static_cast<int>(value));
        plan(c);
        conditions.push_back(c);
        // Each further condition drops the lowest key and steps the one above it. From destination
        // 5, signalling 1, bearer 2, index 3 the tries are: index above 3 in that list, bearer
        // above 2 under 5 and 1, signalling above 1 under 5, then destination above 5. The sort
        // makes the row found the first of its list.
        if (next)
        {
            // The following bearer, signalling, destination.
            if (m_bearer >= -1)
            {
                sCondition b;
                b.add("DEST_ID = ?", static_cast<int>(m_destinationId));
                b.add("SIGNALING = ?", static_cast<int>(m_signaling));
                b.add("BEARER > ?", static_cast<int>(m_bearer));
                plan(b);
                conditions.push_back(b);
            }
            if (m_signaling >= -1)
            {
                sCondition g;
                g.add("DEST_ID = ?", static_cast<int>(m_destinationId));
                g.add("SIGNALING > ?", static_cast<int>(m_signaling));
                plan(g);
                conditions.push_back(g);
            }
            // Without a destination there is no position to step from, so this last condition is
            // left out.
            if (m_destinationId > 0)
            {
                sCondition d;
                d.add("DEST_ID > ?", static_cast<int>(m_destinationId));
                plan(d);
                conditions.push_back(d);
            }
        }
    }
    else if (byUnique)
    {
        order = "UNIQUE_ID";
        sCondition c;
        // A unique id of 0 starts a "next" query at the lowest id; for the other types it adds no
        // test, so the page or the single-row limit alone bounds the read.
        if (next)
            c.add("UNIQUE_ID > ?", static_cast<int>(m_uniqueId));
        else if (m_uniqueId > 0)
            c.add("UNIQUE_ID = ?", static_cast<int>(m_uniqueId));
        plan(c);
        conditions.push_back(c);
    }
    else
    {
        // The sort runs from the slowest-changing key to the fastest, the reverse of the order in
        // which the "next" conditions below step.
        order = "REFERENCE_TYPE, REFERENCE_UNIQUE_ID, DEST_ID, SIGNALING, BEARER";
        sCondition c;
        if (m_route.m_referenceType >= -1)
            c.add("REFERENCE_TYPE = ?", static_cast<int>(m_route.m_referenceType));
        if (m_route.m_referenceId >= 1)
            c.add("REFERENCE_UNIQUE_ID = ?", static_cast<int>(m_route.m_referenceId));
        if (m_destinationId > 0)
            c.add("DEST_ID = ?", static_cast<int>(m_destinationId));
        if (m_signaling >= -1)
            c.add("SIGNALING = ?", static_cast<int>(m_signaling));
        if (m_route.m_outDigitPulsing >= 0)
            c.add("OUTGOING_DIGIT_PULSING = ?", static_cast<int>(m_route.m_outDigitPulsing));
        // The bearer is the innermost key, so it is the first to step. A bearer of -3 puts no real
        // bound on it and finds the first bearer under the other keys.
        if (next)
            c.add("BEARER > ?", static_cast<int>(m_bearer));
        else if (m_bearer >= -1)
            c.add("BEARER = ?", static_cast<int>(m_bearer));
        plan(c);
        conditions.push_back(c);
        if (next)
        {
            // The following signalling, destination, routing object, type:
            // each level keeps the keys above it.
            const int32_t type = m_route.m_referenceType;
            const int32_t object = m_route.m_referenceId;
            // Adds the equality tests for the keys that stay fixed at one level. The key being
            // stepped must be left out, because "= 9" and "> 9" on the same column can never both
            // hold.
            auto keys = [&](sCondition& k, bool withObject, bool withDestination) {
                if (type >= -1)
                    k.add("REFERENCE_TYPE = ?", static_cast<int>(type));
                if (withObject && object >= 1)
                    k.add("REFERENCE_UNIQUE_ID = ?", static_cast<int>(object));
                if (withDestination && m_destinationId > 0)
                    k.add("DEST_ID = ?", static_cast<int>(m_destinationId));
            };
            // From type 1, object 9, destination 5, signalling 2 the tries after the bearer are:
            // signalling above 2 with the rest fixed, destination above 5 for type 1 and object 9,
            // object above 9 for type 1, then type above 1. A key that was not given has no
            // position, so its step is skipped.
            if (m_signaling >= -1)
            {
                sCondition g;
                keys(g, true, true);
                g.add("SIGNALING > ?", static_cast<int>(m_signaling));
                plan(g);
                conditions.push_back(g);
            }
            if (m_destinationId > 0)
            {
                sCondition d;
                keys(d, true, false);
                d.add("DEST_ID > ?", static_cast<int>(m_destinationId));
                plan(d);
                conditions.push_back(d);
            }
            if (object >= 1)
            {
                sCondition o;
                keys(o, false, false);
                o.add("REFERENCE_UNIQUE_ID > ?", static_cast<int>(object));
                plan(o);
                conditions.push_back(o);
            }
            if (type >= -1)
            {
                sCondition t;
                t.add("REFERENCE_TYPE > ?", static_cast<int>(type));
                plan(t);
                conditions.push_back(t);
            }
        }
    }
    // Asking for every route is type 3 too, but must not be cut to one row, so it is paged like
    // the types below 1.
    const bool single = m_queryType >= 1 && m_queryType <= 3 && !everyRoute;
    std::unique_ptr<char[]> data;
    int32_t rows = 0;
    int32_t bytes = 0;
    int32_t code = 0;
    for (const sCondition& c : conditions)
    {
        // One row for a single, next or first query; the command's page
        // else (whole numbers only).
        std::string page = single ? " limit 1" : "";
        // Size 20 and start 40 give " limit 20 offset 40". A negative start counts as 0, and a
        // size of 0 or less reads all matching rows.
        if (!single && m_paging.m_size > 0)
            page = " limit " + std::to_string(m_paging.m_size) + " offset " +
                   std::to_string(m_paging.m_start > 0 ? m_paging.m_start : 0);
        // The select and the count share one where clause, so the same bind list fits both
        // statements.
        const std::string select = "select * from E164_ROUTE_T where " + c.m_where + " order by " + order + page;
        const std::string counting = "select count(*) from E164_ROUTE_T where " + c.m_where;
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, c.m_where.c_str());
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 69, order.c_str());
        data = xdmReadBound(platform, database, XDM_MODEL_E164_ROUTE, select.c_str(), counting.c_str(),
                            single ? XDM_QUERY_ONE_ROW_FIRST : XDM_QUERY_ONE_ROW_LAST + 1, c.m_binds, bytes, rows,
                            code);
        // Types other than "next" have a single condition and stop after it. A "next" query goes
        // on to the wider condition until one gives a row, so the order in which the conditions
        // were pushed decides the answer.
        if (!next || (rows == 1 && data != nullptr))
            break;
    }
    if (data != nullptr && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_E164_ROUTE, rows);
        // The rows are in the table's width, not the record size that parseQuery set, so the width
        // is changed before they are handed to addQuery.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_E164_ROUTE);
        // A failure here is only traced; the reply still goes out with what was gathered.
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, rqKeyword());
    }
    // A query that finds nothing is no failure.
    if (rows == 0)
        code = 0;
    // Taken from the gathered results and not from rows, because assignQuery can fold several rows
    // into one record.
    count = sizeQuery();
    return write(platform, database, count, static_cast<XdmCatalogEnum>(code), nullptr);
}

// Turns one database row into a route-list record, fills in the names the row lacks, and either
// joins its route to an earlier record of the same list or adds the record to the results.
XdmCatalogEnum XdmGenericRoute::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    auto record = std::make_unique<XdmRouteDestination_t>();
    // A missing row or one the record cannot take is an exception; nothing is added for it.
    if (row == nullptr || !record->set(row, true))
    {
        XDM_TRACE_CATALOG("XdmGenericRoute::assignQuery", XDM_LEVEL_ERROR, 1066, rqKeyword());
        return XDM_CAT_EXCEPTION;
    }
    // These names are an extra: when a look-up fails, the name is left unfilled and the row is
    // still kept. The local toll below is stricter.
    if (m_rowCompletion)
    {
        // A copy is passed, so the look-up works on the local id and not on the record's own.
        int32_t id = record->m_destination.m_id;
        AucString name(68);
        if (XdmGenericDestination::populate(platform, database, id, name, nullptr) == XDM_CAT_SUCCESS)
        {
            record->setDestination(-name);
            // The plan the query named (its name resolved by the query).
            if (m_numberPlanId > 0 && m_numberPlanName.length() > 0)
                record->setNumberPlan(-m_numberPlanName, m_numberPlanId);
        }
        XdmGenericRoute_t& r = record->m_routes[0];
        AucString reference(128);
        if (XdmRoute::populate(platform, database, r.m_referenceId, r.m_referenceNumber, reference, r.m_referenceType,
                               XDM_MODEL_E164_ROUTE, nullptr) == XDM_CAT_SUCCESS)
            record->setReference(-reference, 0);
    }
    XdmGenericRoute_t& route = record->m_routes[0];
    // Done whether or not row completion is on. A toll id of 0 or less means none; one that cannot
    // be resolved drops the whole row with not found.
    if (route.m_localTollId > 0)
    {
        int32_t toll = route.m_localTollId;
        AucString name(31);
        if (XdmModel::populate(platform, database, toll, name, XDM_MODEL_LOCAL_TOLL, nullptr) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmGenericRoute::assignQuery", XDM_LEVEL_WARNING, 1026, rqKeyword());
            return XDM_CAT_NOT_FOUND;
        }
        std::snprintf(route.m_localTollName, sizeof route.m_localTollName, "%s", -name);
    }
    // A route joins the first earlier record of its list with room left.
    for (int32_t i = 0; i < m_results.size(); ++i)
    {
        // The results give only const access, but the record has to grow in place, so the const is
        // cast away.
        auto& earlier = const_cast<XdmRouteDestination_t&>(m_results.at(i));
        if (earlier.m_destination.m_id == record->m_destination.m_id &&
            earlier.m_destination.m_signaling == record->m_destination.m_signaling &&
            earlier.m_destination.m_bearer == record->m_destination.m_bearer && earlier.m_count < MAX_ROUTES)
        {
            // The index is below MAX_ROUTES by the test above. The route already carries its toll
            // name, which is why that look-up comes before this search. The row's own record is
            // freed on return.
            earlier.m_routes[earlier.m_count++].set(route);
            return XDM_CAT_SUCCESS;
        }
    }
    // Ownership passes to the results, so record must not be used after this.
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// Counts in one of three ways: a destination's stored number of route lists, a walk step through
// countObject for types 2 and 3, or the routes matching all the filters given.
XdmCatalogEnum XdmGenericRoute::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    // Types 2 and 3 are kept out because countObject has its own handling of the lists flag,
    // moving to a destination first.
    if (m_countLists && m_queryType != 2 && m_queryType != 3)
    {
        // The destination's own number of route lists: the look-up's or the
        // read's result is the count's.
        const XdmCatalogEnum resolved =
            XdmGenericDestination::populate(platform, database, m_destinationId, m_destinationName, nullptr);
        if (resolved != XDM_CAT_SUCCESS)
            return resolved;
        return xdmCountBound(platform, database, "select ROUTE_LISTS from E164_DEST_T where DEST_ID = ?",
                             {static_cast<int>(m_destinationId)}, count)
                   ? XDM_CAT_SUCCESS
                   : XDM_CAT_NOT_FOUND;
    }
    // True only when a destination was given and resolved, so the DEST_ID test below uses an id
    // that was found. It runs before countObject, which therefore sees an id completed from a
    // name.
    const bool destination =
        (m_destinationId >= 1 || m_destinationName.length() > 0) &&
        XdmGenericDestination::populate(platform, database, m_destinationId, m_destinationName, nullptr) ==
            XDM_CAT_SUCCESS;
    // Type 3 starts the walk, type 2 moves it on.
    if (m_queryType == 2 || m_queryType == 3)
        return countObject(platform, database, count, m_queryType == 3);
    sCondition c;
    if (m_route.m_id > 0)
        c.add("ROUTE_ID = ?", static_cast<int>(m_route.m_id));
    if (destination)
        c.add("DEST_ID = ?", static_cast<int>(m_destinationId));
    if (m_signaling >= -1)
        c.add("SIGNALING = ?", static_cast<int>(m_signaling));
    if (m_bearer >= -1)
        c.add("BEARER = ?", static_cast<int>(m_bearer));
    if (m_route.m_referenceType >= -1)
        c.add("REFERENCE_TYPE = ?", static_cast<int>(m_route.m_referenceType));
    AucString reference(128);
    reference = m_route.m_referenceName;
    // The type has its own test above, so a type whose object is not resolved is counted by type
    // alone.
    if (m_route.m_referenceType >= 0 &&
        XdmRoute::populate(platform, database, m_route.m_referenceId, m_route.m_referenceNumber, reference,
                           m_route.m_referenceType, XDM_MODEL_E164_ROUTE, nullptr) == XDM_CAT_SUCCESS)
        c.add("REFERENCE_UNIQUE_ID = ?", static_cast<int>(m_route.m_referenceId));
    int32_t counted = 0;
    const bool read = xdmCountBound(platform, database,
                                    ("select count(*) from E164_ROUTE_T where " + c.m_where).c_str(), c.m_binds, counted);
    // The reply says how many were counted, none when the count failed.
    count = read ? counted : 0;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), rqKeyword());
    XDM_TRACE_CATALOG("XdmGenericRoute::countList", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return read ? XDM_CAT_SUCCESS : kRqUnknownRoute;
}
// Takes one step of a walk and counts the routes there: over routing objects when neither flag is
// set, otherwise over destinations. The position found stays in the members, from which
// countUpdate copies it into the record, so a caller can send that record back to take the next
// step.
XdmCatalogEnum XdmGenericRoute::countObject(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count,
                                            bool first)
{
    count = 0;
    // A walk accepts no route index, signalling or bearer. Each refusal has one text number for
    // the first step and another for the next, such as 506 and 511 here.
    if (m_route.m_id >= 1)
        return failWith(XDM_CAT_NOT_FOUND, first ? 506 : 511, static_cast<int>(m_route.m_id));
    if (m_signaling >= -1)
        return failWith(XDM_CAT_NOT_FOUND, first ? 507 : 512, StrSignaling(static_cast<int16_t>(m_signaling)));
    if (m_bearer >= -1)
        return failWith(XDM_CAT_NOT_FOUND, first ? 508 : 513, StrBearer(static_cast<int16_t>(m_bearer)));
    const bool destinationGiven = m_destinationId >= 1 || m_destinationName.length() > 0;
    if (!m_countLists && !m_countByDestination)
    {
        // A walk over routing objects cannot be narrowed to a destination.
        if (destinationGiven)
            return failWith(XDM_CAT_NOT_FOUND, first ? 509 : 514);
        AucString name(128);
        name = m_route.m_referenceName;
        // The member is 16 bits wide and the walk works on a 32-bit type, so a local carries it
        // and is written back afterwards.
        int32_t type = m_route.m_referenceType;
        const XdmCatalogEnum found =
            first ? XdmRoute::getFirst(platform, database, m_route.m_referenceId, m_route.m_referenceNumber, name,
                                       type, m_typeFilter)
                  : XdmRoute::getNext(platform, database, m_route.m_referenceId, m_route.m_referenceNumber, name,
                                      type, m_typeFilter);
        m_route.m_referenceType = static_cast<int16_t>(type);
        std::snprintf(m_route.m_referenceName, sizeof m_route.m_referenceName, "%s", -name);
        // The reply tells the count also when the walk is over (0).
        int32_t counted = 0;
        // No count is read when the step found no object. An object without routes is a success
        // with 0, while the end of the walk gives not found with 0, so callers must look at the
        // result and not only at the count.
        const bool read =
            found == XDM_CAT_SUCCESS &&
            xdmCountBound(platform, database,
                          "select count(*) from E164_ROUTE_T where REFERENCE_TYPE = ? and REFERENCE_UNIQUE_ID = ?",
                          {static_cast<int>(type), static_cast<int>(m_route.m_referenceId)}, counted);
        count = read ? counted : 0;
        xdmCatalogReply(m_reply, 59, static_cast<int>(count), rqKeyword());
        XDM_TRACE_CATALOG("XdmGenericRoute::countObject", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
        return read ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
    }
    // The other way round, a walk over destinations refuses every kind of routing object filter.
    if (m_route.m_referenceType >= 0 || m_route.m_referenceId >= 1 || m_route.m_referenceNumber >= 1 ||
        m_route.m_referenceName[0] != '\0')
        return failWith(XDM_CAT_NOT_FOUND, first ? 510 : 515);
    AucString destination(96);
    // Destinations are sought above this id, so 0 starts at the lowest one when none was given.
    int32_t after = 0;
    if (destinationGiven)
    {
        if (XdmGenericDestination::populate(platform, database, m_destinationId, m_destinationName, nullptr) !=
            XDM_CAT_SUCCESS)
        {
            // A destination to count from that is not there is traced at
            // level 4, as the count's other replies are.
            XdmGenericDestination::identify(destination, m_destinationId, m_destinationName);
            xdmCatalogReply(m_reply, 1027, xdmCategoryName(XDM_MODEL_E164_DESTINATION), -destination);
            XDM_TRACE_CATALOG("XdmGenericRoute::countObject", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
            return XDM_CAT_NOT_FOUND;
        }
        // The search is for ids strictly above, so the first step goes one lower to land on the
        // destination itself: 7 gives 6 and finds 7. The next step keeps 7 and finds, say, 12 if 8
        // to 11 do not exist.
        if (first)
            after = m_destinationId - 1;
        else
            after = m_destinationId;
    }
    int32_t id = 0;
    if (!xdmCountBound(platform, database, "select DEST_ID from E164_DEST_T where DEST_ID > ? order by DEST_ID limit 1",
                       {static_cast<int>(after)}, id))
        return failWith(XDM_CAT_NOT_FOUND, 1026);
    m_destinationId = id;
    // The old name belongs to the previous destination; it is emptied so that the look-up goes by
    // the new id and fills in the matching name.
    m_destinationName.clear(false);
    if (XdmGenericDestination::populate(platform, database, m_destinationId, m_destinationName, nullptr) !=
        XDM_CAT_SUCCESS)
        return failWith(XDM_CAT_NOT_FOUND, 1026);
    int32_t counted = 0;
    // With both flags set the lists flag wins. It reads the number stored with the destination,
    // while the other branch counts the route rows.
    const bool read =
        m_countLists
            ? xdmCountBound(platform, database, "select ROUTE_LISTS from E164_DEST_T where DEST_ID = ?",
                            {static_cast<int>(m_destinationId)}, counted)
            : xdmCountBound(platform, database, "select count(*) from E164_ROUTE_T where DEST_ID = ?",
                            {static_cast<int>(m_destinationId)}, counted);
    if (!read)
        return failWith(XDM_CAT_NOT_FOUND, 1029, xdmCategoryName(XDM_MODEL_E164_DESTINATION), -m_destinationName,
                        m_destinationId);
    // Set only now, so each failure above leaves the 0 from the start of the method.
    count = counted;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), rqKeyword());
    XDM_TRACE_CATALOG("XdmGenericRoute::countObject", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return XDM_CAT_SUCCESS;
}

// Copies the walk's new position into the count record. Other count types have no position and
// leave the record as it is.
XdmCatalogEnum XdmGenericRoute::countUpdate(XdmPlatform&, XdmCount_t& record)
{
    if (m_queryType != 2 && m_queryType != 3)
        return XDM_CAT_SUCCESS;
    // The same test as in countObject, so the slots written match the kind of walk that was taken.
    if (!m_countLists && !m_countByDestination)
    {
        // Turns the object type back into the caller's coding, the reverse of the conversion in
        // parseCount.
        record.m_altValue[2] = GuiRouteObjectType(m_route.m_referenceType);
        record.m_altValue[3] = m_route.m_referenceId;
        record.m_altValue[7] = m_route.m_referenceNumber;
        // Clearing the whole field first removes what is left of a longer old name; copying at
        // most one byte less than its size keeps the closing zero.
        std::memset(record.m_altName[3], 0, sizeof record.m_altName[3]);
        std::memcpy(record.m_altName[3], m_route.m_referenceName,
                    ::strnlen(m_route.m_referenceName, sizeof record.m_altName[3] - 1));
        return XDM_CAT_SUCCESS;
    }
    record.m_altValue[0] = m_destinationId;
    std::memset(record.m_altName[0], 0, sizeof record.m_altName[0]);
    std::memcpy(record.m_altName[0], -m_destinationName, ::strnlen(-m_destinationName, sizeof record.m_altName[0] - 1));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
