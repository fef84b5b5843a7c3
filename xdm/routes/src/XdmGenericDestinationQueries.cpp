// The generic destination model's queries and counts: destinations with
// the largest route-list attributes of their routes, route lists (one per
// destination, signalling and bearer, "next" queries stepping to the next
// bearer, signalling, destination), counts by attributes and plan and plan
// by plan.
#include "XdmGenericDestinationModel.h"

#include "XdmCode.h"
#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmRouteDestination.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"

#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
// These codes go back to the caller. The number of the reply text is passed to failWith
// separately: an unknown query type returns 35, while its text is number 436.
constexpr XdmCatalogEnum kGqBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kGqBadQuery = static_cast<XdmCatalogEnum>(35);
constexpr XdmCatalogEnum kGqBadControls = static_cast<XdmCatalogEnum>(36);
constexpr XdmCatalogEnum kGqBadName = static_cast<XdmCatalogEnum>(32);
constexpr XdmCatalogEnum kGqUnknownDestination = static_cast<XdmCatalogEnum>(421);
constexpr XdmCatalogEnum kGqUnknownPlan = static_cast<XdmCatalogEnum>(430);
// Query type 2 asks for the entry after the given one. validateQuery and countList test the same
// value as a plain 2, so a change here has to reach them too.
constexpr int32_t kGqNext = 2;

// One integer or text column of a result row.
int32_t rowInt(const char* row, int offset)
{
    // The copy goes through memcpy because a column inside a char buffer need not be aligned for
    // an int32_t. The offset is not checked here; the row loops make sure that a whole row lies
    // within the returned bytes.
    int32_t v = 0;
    std::memcpy(&v, row + offset, sizeof v);
    return v;
}
void rowText(char* field, std::size_t size, const char* row, int offset, int width)
{
    // Clearing the field first means the copied text is terminated whatever its length. strnlen
    // stops at the column width because a full column carries no terminator: 68 characters going
    // into a 68-byte field are cut to 67. The size must be at least 1, as size - 1 would wrap at
    // 0.
    std::memset(field, 0, size);
    const std::size_t n = ::strnlen(row + offset, static_cast<std::size_t>(width));
    std::memcpy(field, row + offset, n < size - 1 ? n : size - 1);
}

// The destination view: DEST_ID, DEST_NAME[68], ATTRIBUTES, NUMBER_PLAN_ID,
// CAC[16], the largest route-list attributes, MIN, MAX, IS_DEFAULT.
const cDBEntryFormat kDestinationView[] = {
    {DB_COL_INT32, 4}, {DB_COL_TEXT, 68}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4}, {DB_COL_TEXT, 16},
    {DB_COL_INT32, 4}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
};
// The route-list view: DEST_ID, SIGNALING, BEARER, ATTRIBUTES (route),
// DEST_NAME[68], ATTRIBUTES (destination), NUMBER_PLAN_ID: 92 bytes.
const cDBEntryFormat kRouteListView[] = {
    {DB_COL_INT32, 4}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
    {DB_COL_TEXT, 68}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
};

const char* gqKeyword() { return xdmCategoryName(XDM_MODEL_E164_DESTINATION); }

// The condition and the ordering of a statement about to run.
void traceStatement(const char* fn, const std::string& where, const char* order)
{
    // The condition is traced with its question marks; the bound values do not appear in it.
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, where.c_str());
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 69, order);
}

// One result record as a query made it.
void traceThis(const char* fn, int line, const XdmGenericDestination_t& r)
{
    // The casts give the variadic format call plain ints, whatever width the record's fields have.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> dest(id=%d,name=%s),np(id=%d,name=%s),signaling=%d,bearer=%d,destAttrs=%d,"
                     "routeListAttrs=%d,carrCode=%s,eod(min=%d,max=%d)",
                     fn, line, static_cast<int>(r.m_id), r.m_name, static_cast<int>(r.m_numberPlanId), r.m_numberPlanName,
                     static_cast<int>(r.m_signaling), static_cast<int>(r.m_bearer),
                     static_cast<int>(r.m_destinationAttributes), static_cast<int>(r.m_attributes),
                     r.m_carrierAccessCode, static_cast<int>(r.m_eddMin), static_cast<int>(r.m_eddMax));
}
} // namespace

// Decodes the payload, converts it, lets setQuery take the query controls and then copies the
// destination's key fields into the model. The conversion has to come before any value is used,
// and both refusals happen before the copying, so a refused payload leaves the destination fields
// as they were.
XdmCatalogEnum XdmGenericDestination::parseQuery(const void* payload, int32_t length)
{
    auto record = std::make_unique<XdmQueryRouteDestination_t>();
    if (!xdmDecodeExact(*record, payload, length, 23, "XdmGenericDestination::parseQuery"))
        return kGqBadPayload;
    record->xlaConvert();
    if (setQuery(record.get()) != 0)
    {
        XDM_TRACE_CATALOG("XdmGenericDestination::parseQuery", XDM_LEVEL_ERROR, 36);
        return kGqBadControls;
    }
    const XdmGenericDestination_t& d = record->m_destination;
    m_destinationId = d.m_id;
    m_destinationName = d.m_name;
    m_numberPlanId = d.m_numberPlanId;
    m_numberPlanName = d.m_numberPlanName;
    m_signaling = d.m_signaling;
    m_bearer = d.m_bearer;
    m_destinationAttributes = d.m_destinationAttributes;
    m_attributes = d.m_attributes;
    m_objectBytes = XdmGenericDestination_t::IMAGE_SIZE;
    return XDM_CAT_SUCCESS;
}

// The count record has no destination fields of its own, so general ones carry them: the object
// type holds the destination attributes, the first alternative value and name hold the numbering
// plan, and the second alternative value holds the query type that countList branches on.
XdmCatalogEnum XdmGenericDestination::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmGenericDestination::parseCount"))
        return kGqBadPayload;
    m_context = record.m_context;
    m_destinationAttributes = record.m_objectType;
    m_numberPlanId = record.m_altValue[0];
    m_numberPlanName = record.m_altName[0];
    m_queryType = record.m_altValue[1];
    return XDM_CAT_SUCCESS;
}

// Types 0 and 3 need no key. Types 1 and 2 start from a destination, so a valid name or a valid id
// must be there, and either one is enough. identify runs first because the refusal texts quote
// m_identifier.
XdmCatalogEnum XdmGenericDestination::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (m_queryType == 0 || m_queryType == 3)
        return XDM_CAT_SUCCESS;
    if (m_queryType == 1 || m_queryType == 2)
        return validateName(m_destinationName, XDM_NO_DEFAULT) || validateId(m_destinationId, XDM_NO_DEFAULT)
                   ? XDM_CAT_SUCCESS
                   : failWith(kGqBadName, 1071, gqKeyword());
    return failWith(kGqBadQuery, 436, m_queryType, -m_identifier);
}

// Looks the plan's name up by the record's plan id. A plan that cannot be found leaves an empty
// name and does not fail the record. The id is passed as a local copy, so nothing populate does to
// it reaches the record. The unary minus on an AucString yields its C string.
void XdmGenericDestination::setPlanName(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmGenericDestination_t& record)
{
    int32_t plan = record.m_numberPlanId;
    AucString name(68);
    if (XdmModel::populate(platform, database, plan, name, XDM_MODEL_NUMBERING_PLAN, nullptr) != XDM_CAT_SUCCESS)
        name.clear(false);
    record.setNumberPlan(-name, 0);
}

// Signalling or bearer at -3 selects the destination query; otherwise route lists are queried. A
// value of -2 therefore still asks for route lists but adds no condition on its column, while -1
// and above are compared with the column. Earlier results are cleared first, because both queries
// append to m_results.
XdmCatalogEnum XdmGenericDestination::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    clearQuery();
    return m_signaling != -3 && m_bearer != -3 ? queryRouteLists(platform, database, count)
                                               : queryDestinations(platform, database, count);
}

// Resolves the given destination and plan, builds one condition with its binds, runs the select
// and turns the rows into records, then writes the reply. An unresolved destination does not stop
// the query, since its name may be a pattern or may be missing altogether.
XdmCatalogEnum XdmGenericDestination::queryDestinations(XdmPlatform& platform, XdmDatabaseServer& database,
                                                        int32_t& count)
{
    count = 0;
    const bool planNamed = m_numberPlanId >= 1 || m_numberPlanName.length() > 0;
    AucString condition(96);
    // The id and name are kept because populate receives the members themselves and may change
    // them; after a failure the condition must be built from what the caller gave.
    const int32_t givenId = m_destinationId;
    AucString givenName(68);
    givenName = m_destinationName;
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        m_destinationId = givenId;
        m_destinationName = givenName;
        // With the destination unresolved, the plan still has to be looked up by itself. A plan
        // that was given but is unknown ends the query, because going on without it would answer
        // for other plans.
        if (planNamed &&
            XdmCode::populatePlan(platform, database, m_numberPlanId, m_numberPlanName, m_numberPlanType) !=
                XDM_CAT_SUCCESS)
        {
            AucString plan(96);
            XdmModel::identify(plan, m_numberPlanId, m_numberPlanName);
            identify();
            // The refusal goes out through write as well, with zero rows, so the caller still gets
            // a reply.
            return write(platform, database, 0, failWith(kGqUnknownPlan, 430, -plan, -m_identifier), nullptr);
        }
    }
    // The neutral first term lets each later condition start with " and ". Binds are pushed in the
    // same order as their question marks are added, and this pairing has to hold for every new
    // condition.
    std::string where = "1 = 1";
    DBBindList binds;
    // The comma operator keeps the condition and its bind under one if, so neither can be added
    // without the other.
    if (planNamed && m_numberPlanName.length() > 0)
        where += " and dt.NUMBER_PLAN_ID = ?", binds.push_back(static_cast<int>(m_numberPlanId));
    // An id takes precedence over a name. For a next query the comparison is "greater than", which
    // together with the ordering by DEST_ID and the limit of one row gives the following
    // destination: with ids 3, 7 and 9 stored and 7 given, the answer is 9.
    if (m_destinationId >= 1)
    {
        where += m_queryType == kGqNext ? " and dt.DEST_ID > ?" : " and dt.DEST_ID = ?";
        binds.push_back(static_cast<int>(m_destinationId));
    }
    else if (m_destinationName.length() > 0)
    {
        // A percent sign makes the name a pattern ('_' stays a plain character).
        DBBindValue value;
        where += " and " + xdmNameTest("dt.DEST_NAME", -m_destinationName, value);
        binds.push_back(std::move(value));
    }
    // Zero is a real attribute value and is compared; a negative value means that no attributes
    // were asked for.
    if (m_destinationAttributes >= 0)
        where += " and dt.ATTRIBUTES = ?", binds.push_back(static_cast<int>(m_destinationAttributes));
    // Types 1 to 3 answer with one row; type 0 lists whatever matches.
    const bool single = m_queryType >= 1 && m_queryType <= 3;
    static const char* const order = "dt.DEST_ID";
    // The outer join keeps destinations that have no routes, and coalesce gives those 0 as their
    // route-list attributes. Grouping folds a destination's routes into one row, so a column added
    // to the select also has to go into the group by.
    const std::string select =
        "select dt.DEST_ID, dt.DEST_NAME, dt.ATTRIBUTES, dt.NUMBER_PLAN_ID, dt.CAC, coalesce(MAX(rt.ATTRIBUTES), 0),"
        " dt.MIN_DEST_DIGITS, dt.MAX_DEST_DIGITS, coalesce(dt.IS_DEFAULT, 0) from E164_DEST_T dt left outer join"
        " E164_ROUTE_T rt on rt.DEST_ID = dt.DEST_ID where " +
        where +
        " group by dt.DEST_ID, dt.DEST_NAME, dt.ATTRIBUTES, dt.NUMBER_PLAN_ID, dt.CAC, dt.MIN_DEST_DIGITS,"
        " dt.MAX_DEST_DIGITS, dt.IS_DEFAULT order by " + order +
        (single ? " limit 1" : "");
    // Counted without the join, which would count a destination once for each of its routes. This
    // works because the condition names columns of dt and none of rt. Both statements share one
    // bind list, so they need the same question marks in the same order.
    const std::string counting = "select count(*) from E164_DEST_T dt where " + where;
    DBQueryDescriptor view;
    view.initialize(kDestinationView, 9);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t status = 0;
    traceStatement("XdmGenericDestination::queryDestinations", where, order);
    // The returned buffer is owned here and freed as an array. The mode one past
    // XDM_QUERY_ONE_ROW_LAST lies outside the one-row modes and is used for the full list.
    std::unique_ptr<char[]> data(database.query(bytes, rows, status, view, select.c_str(), counting.c_str(),
                                                single ? XDM_QUERY_ONE_ROW_FIRST : XDM_QUERY_ONE_ROW_LAST + 1, binds));
    platform.addDatabaseAccessCount(1);
    if (status == 0)
    {
        platform.statistics().addQueried(XDM_MODEL_E164_DESTINATION, rows);
        XDM_TRACE_CATALOG("XdmGenericDestination::addDestinations", XDM_LEVEL_FLOW, 60, static_cast<int>(rows));
        // Rows reported without a buffer are traced but leave the status alone; the loop below
        // then has nothing to read and adds no records.
        if (data == nullptr && rows > 0)
        {
            XDM_TRACE_CATALOG("XdmGenericDestination::addDestinations", XDM_LEVEL_ERROR, 3);
            XDM_TRACE_CATALOG("XdmGenericDestination::queryDestinations", XDM_LEVEL_ERROR, 1065, gqKeyword());
        }
        // A row is read only if it lies completely within the returned bytes. At 112 bytes a row,
        // 300 bytes give two records, since the third would need 336.
        for (int32_t i = 0; data != nullptr && i < rows && (i + 1) * view.rowWidth() <= bytes; ++i)
        {
            const char* row = data.get() + static_cast<std::ptrdiff_t>(i) * view.rowWidth();
            auto record = std::make_unique<XdmGenericDestination_t>();
            // Fields the view lacks keep the record's defaults as translation values.
            record->xlaConvert();
            // The offsets are the running sums of the widths in kDestinationView: 4 + 68 puts the
            // attributes at 72, the plan at 76, the access code at 80, and 80 + 16 puts the
            // route-list attributes at 96. A change to the view moves every offset after it.
            record->m_id = rowInt(row, 0);
            rowText(record->m_name, sizeof record->m_name, row, 4, 68);
            record->m_destinationAttributes = static_cast<int16_t>(rowInt(row, 72));
            record->m_numberPlanId = rowInt(row, 76);
            rowText(record->m_carrierAccessCode, sizeof record->m_carrierAccessCode, row, 80, 16);
            record->m_attributes = static_cast<int16_t>(rowInt(row, 96));
            record->m_eddMin = rowInt(row, 100);
            record->m_eddMax = rowInt(row, 104);
            record->m_isDefault = rowInt(row, 108) != 0;
            traceThis("XdmGenericDestination::parseDestination", __LINE__, *record);
            // This is a lookup of its own for each row, as the view returns just the plan's id.
            setPlanName(platform, database, *record);
            m_results.add(std::move(record));
        }
    }
    else
    {
        identify();
        XDM_TRACE_CATALOG("XdmGenericDestination::queryDestinations", XDM_LEVEL_FLOW, 1027, gqKeyword(),
                          -m_identifier);
    }
    // A destination query that finds nothing is no failure.
    if (rows == 0)
        status = 0;
    // The records hold copies of the row data, so the buffer can go before the reply is sized and
    // written.
    data.reset();
    count = sizeQuery();
    return write(platform, database, rows, static_cast<XdmCatalogEnum>(status), nullptr);
}

// Resolves the destination if one is given, turns the given key parts into conditions and runs the
// select, for a next query several times with ever shorter keys. Rows become records as in
// queryDestinations, but a database status other than 0 reaches the reply even when no row was
// found.
XdmCatalogEnum XdmGenericDestination::queryRouteLists(XdmPlatform& platform, XdmDatabaseServer& database,
                                                      int32_t& count)
{
    count = 0;
    // A route-list query works on the route table's category and the
    // route-list file tag for its duration: its statistics and downloaded
    // rows are routes, and reference counts count the list's routes. Both
    // are set back on every way out.
    struct sRouteCategory
    {
        // The guard holds a reference to the model, so it has to stay a local of the query.
        XdmGenericDestination& m_model;
        explicit sRouteCategory(XdmGenericDestination& model) : m_model(model)
        {
            m_model.setModelType(XDM_MODEL_E164_ROUTE);
            m_model.m_fileTag = ROUTE_LIST_FILE;
        }
        ~sRouteCategory() { restore(); }
        // Sets fixed values instead of remembered ones, so it can run twice: once by hand before
        // the reply and again from the destructor.
        void restore()
        {
            m_model.setModelType(XDM_MODEL_E164_DESTINATION);
            m_model.m_fileTag = GENERIC_DEST_FILE;
        }
    } routeCategory(*this);
    // Without an id and a name the query covers the lists of all destinations. A destination that
    // was given must resolve, unlike in queryDestinations, and a failure other than an unknown
    // plan is reported as an unknown destination.
    if (m_destinationId >= 1 || m_destinationName.length() > 0)
    {
        AucString condition(96);
        const XdmCatalogEnum loaded = populate(platform, database, condition);
        if (loaded != XDM_CAT_SUCCESS)
        {
            // Needed by hand here, because the destructor would run only after write in the return
            // statement had finished.
            routeCategory.restore();
            return write(platform, database, 0, loaded == kGqUnknownPlan ? kGqUnknownPlan : kGqUnknownDestination,
                         nullptr);
        }
    }
    struct sKey
    {
        const char* m_column;
        int32_t m_value;
    };
    // The keys must be pushed in the order of the order by clause, destination, signalling,
    // bearer, since the stepping of a next query drops them from the end.
    std::vector<sKey> keys;
    if (m_destinationId >= 1)
        keys.push_back({"rt.DEST_ID", m_destinationId});
    if (m_signaling >= -1)
        keys.push_back({"rt.SIGNALING", m_signaling});
    if (m_bearer >= -1)
        keys.push_back({"rt.BEARER", m_bearer});
    const bool single = m_queryType >= 1 && m_queryType <= 3;
    DBQueryDescriptor view;
    view.initialize(kRouteListView, 7);
    int32_t bytes = 0;
    int32_t rows = 0;
    std::unique_ptr<char[]> data;
    int32_t status = 0;
    // Condition j holds the first n - j + 1 keys, the last one "above" for
    // a next query.
    const std::size_t conditions = keys.empty() ? 1 : keys.size();
    // For a next query on destination 5, signalling 1, bearer 2, the first pass asks for
    // destination 5, signalling 1 and a bearer above 2; the second for destination 5 and a
    // signalling above 1; the third for a destination above 5. Each pass runs only if the one
    // before gave no row, so the result is the next list in sort order.
    for (std::size_t j = 0; j < conditions; ++j)
    {
        std::string where = "rt.DEST_ID = dt.DEST_ID";
        // The counting statement reads the route table alone, so it gets the key tests but not the
        // join, which names dt.
        std::string counted = "1 = 1";
        DBBindList binds;
        const std::size_t used = keys.empty() ? 0 : keys.size() - j;
        for (std::size_t k = 0; k < used; ++k)
        {
            const bool last = k + 1 == used;
            const std::string test =
                std::string(" and ") + keys[k].m_column + (last && m_queryType == kGqNext ? " > ?" : " = ?");
            where += test;
            counted += test;
            binds.push_back(static_cast<int>(keys[k].m_value));
        }
        static const char* const order = "rt.DEST_ID, rt.SIGNALING, rt.BEARER";
        // Grouping folds the routes of one list that share their attributes into a single row, so
        // the result holds lists and not single routes.
        const std::string select =
            "select rt.DEST_ID, rt.SIGNALING, rt.BEARER, rt.ATTRIBUTES, dt.DEST_NAME, dt.ATTRIBUTES,"
            " dt.NUMBER_PLAN_ID from E164_ROUTE_T rt, E164_DEST_T dt where " +
            where +
            " group by rt.DEST_ID, rt.BEARER, rt.SIGNALING, rt.ATTRIBUTES, dt.DEST_NAME, dt.ATTRIBUTES,"
            " dt.NUMBER_PLAN_ID order by " + order +
            (single ? " limit 1" : "");
        const std::string counting = "select count(*) from E164_ROUTE_T rt where " + counted;
        traceStatement("XdmGenericDestination::queryRouteLists", where, order);
        // Storing the new buffer frees the one from the previous pass.
        data.reset(database.query(bytes, rows, status, view, select.c_str(), counting.c_str(),
                                  single ? XDM_QUERY_ONE_ROW_FIRST : XDM_QUERY_ONE_ROW_LAST + 1, binds));
        platform.addDatabaseAccessCount(1);
        // Queries other than next are done after the first pass. A next query stops at the first
        // pass that returns exactly one row without an error.
        if (m_queryType != kGqNext || (rows == 1 && status == 0))
            break;
    }
    // A failed query reports no rows, whatever count the call left behind, and skips the
    // statistics and the unpacking.
    if (status != 0)
        rows = 0;
    else
    {
        platform.statistics().addQueried(XDM_MODEL_E164_ROUTE, rows);
        XDM_TRACE_CATALOG("XdmGenericDestination::addRouteLists", XDM_LEVEL_FLOW, 60, static_cast<int>(rows));
        if (data == nullptr && rows > 0)
        {
            XDM_TRACE_CATALOG("XdmGenericDestination::addRouteLists", XDM_LEVEL_ERROR, 3);
            XDM_TRACE_CATALOG("XdmGenericDestination::queryRouteLists", XDM_LEVEL_ERROR, 1065,
                              xdmCategoryName(XDM_MODEL_E164_ROUTE));
        }
        for (int32_t i = 0; data != nullptr && i < rows && (i + 1) * view.rowWidth() <= bytes; ++i)
        {
            const char* row = data.get() + static_cast<std::ptrdiff_t>(i) * view.rowWidth();
            auto record = std::make_unique<XdmGenericDestination_t>();
            // Fields the view lacks keep the record's defaults as translation values.
            record->xlaConvert();
            record->m_id = rowInt(row, 0);
            record->m_signaling = static_cast<int16_t>(rowInt(row, 4));
            record->m_bearer = static_cast<int16_t>(rowInt(row, 8));
            record->m_attributes = static_cast<int16_t>(rowInt(row, 12));
            rowText(record->m_name, sizeof record->m_name, row, 16, 68);
            record->m_destinationAttributes = static_cast<int16_t>(rowInt(row, 84));
            record->m_numberPlanId = rowInt(row, 88);
            traceThis("XdmGenericDestination::parseRouteList", __LINE__, *record);
            setPlanName(platform, database, *record);
            m_results.add(std::move(record));
        }
        // The counting statement counts routes while the records are lists, so the row number for
        // the reply is taken from the collected results.
        if (data != nullptr)
            rows = sizeQuery();
    }
    data.reset();
    count = sizeQuery();
    // The route category and file tag go back before the reply is written.
    routeCategory.restore();
    return write(platform, database, rows, static_cast<XdmCatalogEnum>(status), nullptr);
}

// Types 2 and 3 count plan by plan and are handed to countPlan. Otherwise this counts the
// destinations that match the attributes, plan and access code given, and puts the number into the
// reply text.
XdmCatalogEnum XdmGenericDestination::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    if (m_queryType == 3 || m_queryType == 2)
        return countPlan(platform, database, count, m_queryType == 3);
    count = 0;
    std::string where = "1 = 1";
    DBBindList binds;
    if (m_destinationAttributes >= 0)
        where += " and ATTRIBUTES = ?", binds.push_back(static_cast<int>(m_destinationAttributes));
    // Failing to find a plan is traced and does not end the count, as a count without a plan is
    // allowed; the condition below is added when the plan id is above 0.
    if (XdmCode::populatePlan(platform, database, m_numberPlanId, m_numberPlanName, m_numberPlanType) !=
        XDM_CAT_SUCCESS)
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Did not find NP (%d,%s)", "XdmGenericDestination::countList",
                         __LINE__, m_numberPlanId, -m_numberPlanName);
    if (m_numberPlanId > 0)
        where += " and NUMBER_PLAN_ID = ?", binds.push_back(static_cast<int>(m_numberPlanId));
    if (m_carrierAccessCode.length() > 0)
        where += " and CAC = ?", binds.push_back(std::string(-m_carrierAccessCode));
    int32_t counted = 0;
    XDM_TRACE_CATALOG("XdmGenericDestination::countList", XDM_LEVEL_FLOW, 70, where.c_str());
    // The joined string is a temporary that lives until the end of this full expression, so its C
    // string stays valid during the call.
    const bool read =
        xdmCountBound(platform, database, ("select count(*) from E164_DEST_T where " + where).c_str(), binds, counted);
    count = read ? counted : 0;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), gqKeyword());
    XDM_TRACE_CATALOG("XdmGenericDestination::countList", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return read ? XDM_CAT_SUCCESS : kGqUnknownDestination;
}

// Settles which plan to count, then counts its destinations. With plans A, B and C, a first count
// without a plan takes A, a next count from A takes B, and a next count from C finds none. The
// chosen plan stays in the members, from where countUpdate returns it for the following step.
XdmCatalogEnum XdmGenericDestination::countPlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count,
                                                bool first)
{
    count = 0;
    const bool given = m_numberPlanId >= 1 || m_numberPlanName.length() > 0;
    bool found = false;
    if (first && given)
        found = XdmModel::populate(platform, database, m_numberPlanId, m_numberPlanName, XDM_MODEL_NUMBERING_PLAN,
                                   nullptr) == XDM_CAT_SUCCESS;
    else
    {
        // A single space is the starting point when no plan was given, so the lowest name above it
        // comes first. An empty text marks a given plan that could not be resolved and keeps the
        // select from running, which would otherwise start again at the beginning.
        std::string after = " ";
        if (given && XdmModel::populate(platform, database, m_numberPlanId, m_numberPlanName,
                                        XDM_MODEL_NUMBERING_PLAN, nullptr) == XDM_CAT_SUCCESS)
            after = -m_numberPlanName;
        else if (given)
            after.clear();
        int32_t id = 0;
        if (!after.empty())
            traceStatement("XdmGenericDestination::countPlan", "NUMBER_PLAN_NAME > ?", "NUMBER_PLAN_NAME");
        if (!after.empty() &&
            xdmCountBound(platform, database,
                          "select NUMBER_PLAN_ID from NUMBER_PLAN_T where NUMBER_PLAN_NAME > ? order by"
                          " NUMBER_PLAN_NAME limit 1",
                          {after}, id))
        {
            // The old name is cleared before the lookup so that the new id alone decides which
            // plan is loaded and its name is filled in afresh.
            m_numberPlanId = id;
            m_numberPlanName.clear(false);
            found = XdmModel::populate(platform, database, m_numberPlanId, m_numberPlanName, XDM_MODEL_NUMBERING_PLAN,
                                       nullptr) == XDM_CAT_SUCCESS;
            if (found && !first)
            {
                AucString plan(96);
                XdmModel::identify(plan, m_numberPlanId, m_numberPlanName);
                XDM_TRACE_CATALOG("XdmGenericDestination::countNext", XDM_LEVEL_FLOW, 1023, "numbering plan", -plan);
            }
        }
    }
    // Reached when a given plan is unknown and also when stepping finds no further plan, so a
    // caller walking through the plans sees this code at the end.
    if (!found)
    {
        AucString plan(96);
        XdmModel::identify(plan, m_numberPlanId, m_numberPlanName);
        return failWith(XDM_CAT_NOT_FOUND, 1027, "numbering plan", -plan);
    }
    std::string where = "NUMBER_PLAN_ID = ?";
    DBBindList binds = {static_cast<int>(m_numberPlanId)};
    if (m_destinationAttributes >= 0)
        where += " and ATTRIBUTES = ?", binds.push_back(static_cast<int>(m_destinationAttributes));
    int32_t counted = 0;
    XDM_TRACE_CATALOG("XdmGenericDestination::countPlan", XDM_LEVEL_FLOW, 70, where.c_str());
    if (!xdmCountBound(platform, database, ("select count(*) from E164_DEST_T where " + where).c_str(), binds, counted))
        return failWith(XDM_CAT_NOT_FOUND, 1026);
    count = counted;
    return XDM_CAT_SUCCESS;
}

// Puts the plan that countPlan settled on into the reply record, so the caller can send it back
// with a next count. The other query types have no plan to hand on.
XdmCatalogEnum XdmGenericDestination::countUpdate(XdmPlatform&, XdmCount_t& record)
{
    if (m_queryType != 2 && m_queryType != 3)
        return XDM_CAT_SUCCESS;
    record.m_altValue[0] = m_numberPlanId;
    std::memset(record.m_altName[0], 0, sizeof record.m_altName[0]);
    // The copy stops one byte short of the field, and the memset before it supplies the
    // terminator.
    std::memcpy(record.m_altName[0], -m_numberPlanName,
                ::strnlen(-m_numberPlanName, sizeof record.m_altName[0] - 1));
    return XDM_CAT_SUCCESS;
}
// Turns a buffer of fixed-width rows into results. No buffer with no rows is a valid empty answer,
// while no buffer with a row count is an error. Records added before a bad row stay in m_results.
XdmCatalogEnum XdmGenericDestination::addQuery(const char* rows, int32_t totalBytes, int32_t rowCount,
                                               XdmDatabaseServer& database, XdmPlatform& platform)
{
    const char* fn = "XdmGenericDestination::addQuery";
    if (rows == nullptr)
    {
        if (rowCount != 0)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 3);
            return static_cast<XdmCatalogEnum>(3);
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 60, 0);
        return XDM_CAT_SUCCESS;
    }
    // The width follows the current model type, which queryRouteLists switches to routes for its
    // duration. A width of 0 or less takes no rows, and a partial row at the end is left out.
    const int32_t width = database.getTotalBytes(static_cast<short>(m_modelType));
    // For a query command this is the same -3 test as in query, so rows are read in the layout of
    // the table that was asked. Other commands deliver destination rows.
    const bool destinationRows = m_commandType != XDM_COMMAND_QUERY || m_signaling == -3 || m_bearer == -3;
    for (int32_t taken = 0, offset = 0; width > 0 && taken < rowCount && offset + width <= totalBytes;
         ++taken, offset += width)
    {
        const char* row = rows + offset;
        if (destinationRows)
        {
            // The caller gets code 3 for a failure, whatever code assignQuery returned.
            if (assignQuery(row, database, platform) != XDM_CAT_SUCCESS)
                return static_cast<XdmCatalogEnum>(3);
            continue;
        }
        auto record = std::make_unique<XdmGenericDestination_t>();
        if (!record->setRoute(row))
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1066, xdmCategoryName(m_modelType));
            return static_cast<XdmCatalogEnum>(3);
        }
        if (takeRouteRow(platform, database, *record))
            m_results.add(std::move(record));
    }
    return XDM_CAT_SUCCESS;
}

// Reduces route rows to one record per list by comparing each row with the one before, so the rows
// of a list must arrive next to each other. For rows (7,1,2), (7,1,2), (7,1,3) as destination,
// signalling and bearer, the first is kept, the second dropped, and the third kept with the
// destination data remembered from the first.
bool XdmGenericDestination::takeRouteRow(XdmPlatform& platform, XdmDatabaseServer& database,
                                         XdmGenericDestination_t& record)
{
    // The memory of the previous row is a member, not a local, so it carries over from one
    // addQuery call to the next.
    sPreviousRouteRow& previous = m_previousRoute;
    const bool sameDestination = previous.m_set && previous.m_destinationId == record.m_id;
    if (sameDestination && previous.m_signaling == record.m_signaling && previous.m_bearer == record.m_bearer)
    {
        // A further route of the list the previous row gave.
        XDM_TRACE_CATALOG("XdmGenericDestination::addQuery", XDM_LEVEL_FLOW, 67);
        return false;
    }
    if (!sameDestination)
    {
        // The remembered data is emptied before the lookup, so a destination that cannot be loaded
        // does not pass on the name and plan of the one before it.
        std::memset(previous.m_name, 0, sizeof previous.m_name);
        previous.m_destinationAttributes = 0;
        previous.m_numberPlanId = 0;
        if (m_rowCompletion)
        {
            // The stored destination is read once per run of its rows; further lists of the same
            // destination use the remembered values.
            XdmGenericDestination_t stored;
            AucString noName(68);
            if (populate(platform, database, record.m_id, noName, stored) == XDM_CAT_SUCCESS)
            {
                std::memcpy(previous.m_name, stored.m_name, sizeof previous.m_name);
                previous.m_destinationAttributes = stored.m_destinationAttributes;
                previous.m_numberPlanId = stored.m_numberPlanId;
                record.set(previous.m_name, previous.m_destinationAttributes, previous.m_numberPlanId, nullptr, "");
                setPlanName(platform, database, record);
            }
            else
                XDM_TRACE_CATALOG("XdmGenericDestination::addQuery", XDM_LEVEL_WARNING, 1028,
                                  xdmCategoryName(m_modelType), static_cast<int>(record.m_id));
        }
    }
    else
    {
        // Another list of the same destination: what that destination gave.
        record.set(previous.m_name, previous.m_destinationAttributes, previous.m_numberPlanId, nullptr, "");
        setPlanName(platform, database, record);
    }
    // The key is remembered even when the destination lookup failed, because the comparison with
    // the next row depends on it.
    previous.m_set = true;
    previous.m_destinationId = record.m_id;
    previous.m_signaling = record.m_signaling;
    previous.m_bearer = record.m_bearer;
    return true;
}

// Unpacks one destination row, completes it and adds it to the results. A missing row or one the
// record cannot unpack adds nothing.
XdmCatalogEnum XdmGenericDestination::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    auto record = std::make_unique<XdmGenericDestination_t>();
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmGenericDestination::assignQuery", XDM_LEVEL_ERROR, 1066, xdmCategoryName(m_modelType));
        return static_cast<XdmCatalogEnum>(1066);
    }
    // The route-list attributes of the destination's routes, and the plan's
    // name unless in a data download.
    int32_t attributes = 0;
    // The value is taken over only if the read succeeds; otherwise the record keeps the attributes
    // it already has.
    if (xdmCountBound(platform, database, "select ATTRIBUTES from E164_ROUTE_T where DEST_ID = ? limit 1",
                      {static_cast<int>(record->m_id)}, attributes))
        record->m_attributes = static_cast<int16_t>(attributes);
    if (m_rowCompletion)
        setPlanName(platform, database, *record);
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
