// The origin route model's queries and counts: routes by key (origin
// destination, rate-area group, destination), one route, the next route
// (then the routes of the following origin destinations) and the first
// route of a destination type (then of the following types); the result
// rows with their names; counts of all routes or of one origin
// destination's. Every command value reaches the database bound.
#include "XdmOriginRouteModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmRateAreaModel.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"
#include "XdmFieldText.h"

#include <cstdarg>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
// The codes are catalog numbers cast to the result enum. 36 and 579 are also written out below as
// the text number of the trace or reply, so a changed constant needs the matching literal changed
// too.
constexpr XdmCatalogEnum kOqBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kOqNoRecord = static_cast<XdmCatalogEnum>(3);
constexpr XdmCatalogEnum kOqCountFailed = static_cast<XdmCatalogEnum>(2);
constexpr XdmCatalogEnum kOqBadControls = static_cast<XdmCatalogEnum>(36);
constexpr XdmCatalogEnum kOqBadObject = static_cast<XdmCatalogEnum>(579);
constexpr XdmCatalogEnum kOqUnknownOrigin = static_cast<XdmCatalogEnum>(580);
// The three values must stay consecutive: query() treats the whole range from kOqSingle to
// kOqFirst as one-row queries.
constexpr int32_t kOqSingle = 1;
constexpr int32_t kOqNext = 2;
constexpr int32_t kOqFirst = 3;
constexpr const char* kOqTable = "ORIG_DEST_ROUTE_SEL_T";
// A next query depends on this order. It reads one row of those that lie beyond the given route,
// so only this sort makes that row the direct successor.
constexpr const char* kOqOrder = "ORIG_DEST_ID, ORIG_DEST_ROUTE_SEL_ID";

const char* oqKeyword() { return xdmCategoryName(XDM_MODEL_ORIGIN_ROUTE); }
} // namespace

// Decoding, conversion and query controls come first. A refusal there leaves the key fields
// untouched, so no half-read request reaches getFilter().
XdmCatalogEnum XdmOriginRoute::parseQuery(const void* payload, int32_t length)
{
    const char* fn = "XdmOriginRoute::parseQuery";
    m_objectBytes = XdmOriginRoute_t::IMAGE_SIZE;
    auto record = std::make_unique<XdmQueryOriginRoute_t>();
    if (!xdmDecodeExact(*record, payload, length, 23, fn))
        return kOqBadPayload;
    record->xlaConvert();
    if (setQuery(record.get()) != 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 36);
        return kOqBadControls;
    }
    m_id = record->m_id;
    m_origDestId = record->m_originDestinationId;
    m_origDestName = xdmFieldText(record->m_originDestinationName).c_str();
    m_raGroupId = record->m_raGroupId;
    m_raGroup = record->m_raGroup;
    m_raName = xdmFieldText(record->m_raName).c_str();
    m_destId = record->m_destinationId;
    m_destName = xdmFieldText(record->m_destinationName).c_str();
    m_destType = record->m_destinationType;
    // A unary minus on an AucString yields its C text, which is what the %s conversions need; the
    // object itself must not go through the variable arguments.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d,origDest(id=%d,name=%s),ra(id=%d,group=%d,name=%s),dest(id=%d,name=%s,type=%d)",
                     fn, __LINE__, static_cast<int>(m_id), static_cast<int>(m_origDestId), -m_origDestName,
                     static_cast<int>(m_raGroupId), static_cast<int>(m_raGroup), -m_raName,
                     static_cast<int>(m_destId), -m_destName, static_cast<int>(m_destType));
    return XDM_CAT_SUCCESS;
}

// Builds the condition for query() and, on the way, completes the key fields from the database.
// firstPass matters only to next and first queries, which query() may filter a second time with
// wider terms when the first read brings nothing.
XdmCatalogEnum XdmOriginRoute::getFilter(XdmPlatform& platform, XdmDatabaseServer& database, std::string& order,
                                         sXdmCondition& condition, bool firstPass)
{
    order = kOqOrder;
    // On the second pass the caller hands in the object that still holds the first pass's terms,
    // so they must be dropped before new ones are added.
    condition = sXdmCondition{};
    AucString none(4);
    AucString text(96);
    // The route of a single or next query is its own row: its destination
    // need not resolve, and the look-up's reply text is not kept.
    sRouteRow row;
    const auto findRoute = [&] {
        const std::string reply = -m_reply;
        AucString key(64);
        const XdmCatalogEnum found = populateRoute(platform, database, key, row);
        m_reply = reply.c_str();
        return found;
    };
    switch (m_queryType)
    {
    case kOqSingle:
    {
        const XdmCatalogEnum found = findRoute();
        if (found != XDM_CAT_SUCCESS)
            return found;
        condition.add("ORIG_DEST_ROUTE_SEL_ID = ?", DBBindValue(m_id));
        return XDM_CAT_SUCCESS;
    }
    // Take routes 10 and 12 of origin destination 5 and route 3 of origin destination 7. After
    // route 10 the first pass asks for origin 5 with an id above 10 and gets 12. After route 12 it
    // finds nothing, and the second pass asks for an origin above 5 and gets route 3, although its
    // id is lower.
    case kOqNext:
        if (firstPass)
        {
            // The route given, then those after it in its origin destination.
            const XdmCatalogEnum found = findRoute();
            if (found != XDM_CAT_SUCCESS)
                return found;
            // The type is not a term of the condition, so the next route may well have another
            // destination type.
            m_destType = row.m_destType;
            condition.add("ORIG_DEST_ID = ?", DBBindValue(m_origDestId));
            condition.add("ORIG_DEST_ROUTE_SEL_ID > ?", DBBindValue(m_id));
        }
        else
            condition.add("ORIG_DEST_ID > ?", DBBindValue(m_origDestId));
        return XDM_CAT_SUCCESS;
    case kOqFirst:
        // A negative type means none was given and adds no term. With type 2 the first pass asks
        // for type 2 and the second for types above 2. An origin destination that does not resolve
        // is left out here instead of refusing the query, and the second pass does not restrict
        // the origin at all.
        if (firstPass)
        {
            if (m_destType >= 0)
                condition.add("DEST_TYPE = ?", DBBindValue(m_destType));
            if ((m_origDestId >= 1 || m_origDestName.length() > 0) &&
                XdmModel::populate(platform, database, m_origDestId, m_origDestName, XDM_MODEL_ORIGIN_DESTINATION,
                                   nullptr) == XDM_CAT_SUCCESS)
                condition.add("ORIG_DEST_ID = ?", DBBindValue(m_origDestId));
        }
        else if (m_destType >= 0)
            condition.add("DEST_TYPE > ?", DBBindValue(m_destType));
        return XDM_CAT_SUCCESS;
    default:
        break;
    }
    // By key: whatever of origin destination, rate area and destination the
    // request gives.
    if (m_origDestId >= 1 || m_origDestName.length() > 0)
    {
        // The text is made before the look-up so that a refusal names the values the request gave.
        XdmModel::identify(text, m_origDestId, m_origDestName);
        if (XdmModel::populate(platform, database, m_origDestId, m_origDestName, XDM_MODEL_ORIGIN_DESTINATION,
                               nullptr) != XDM_CAT_SUCCESS)
            return failWith(kOqBadObject, 579, "origin destination", -text);
        condition.add("ORIG_DEST_ID = ?", DBBindValue(m_origDestId));
    }
    // Group -1 is a real value, the default group, so only numbers below -1 count as not given. An
    // id or a name is enough as well.
    if (m_raGroupId >= 1 || m_raGroup >= -1 || m_raName.length() > 0)
    {
        XdmRateArea::identify(text, 0, m_raGroupId, m_raGroup, m_raName, none);
        // The default group -1 has no rate area row of its own.
        const bool defaultGroup = m_raGroup == -1 && m_raGroupId < 1 && m_raName.length() == 0;
        // The look-up's rate area id and npaNxx are not used further. It is run to check the rate
        // area and to complete m_raGroup, the one value the condition binds even if the request
        // gave only an id or a name.
        int32_t raId = 0;
        AucString npaNxx(16);
        if (!defaultGroup && XdmRateArea::populate(platform, database, raId, m_raGroupId, m_raGroup, m_raName, npaNxx,
                                                   nullptr) != XDM_CAT_SUCCESS)
            return failWith(kOqBadObject, 579, "rate area", -text);
        condition.add("RA_GROUP = ?", DBBindValue(m_raGroup));
    }
    // A destination is looked at only together with its type; without a type, a given id or name
    // adds no term. A type alone selects the routes of that type.
    if (m_destType >= 0)
    {
        condition.add("DEST_TYPE = ?", DBBindValue(m_destType));
        if (m_destId >= 1 || m_destName.length() > 0)
        {
            XdmDestination::identify(text, m_destId, m_destName, m_destType);
            if (populateDestination(platform, database) != XDM_CAT_SUCCESS)
                return failWith(kOqBadObject, 579, StrDestinationType(static_cast<int16_t>(m_destType)), -text);
            condition.add("DEST_ID = ?", DBBindValue(m_destId));
        }
    }
    // A request without any key ends here with an empty condition, so the command's page alone
    // limits the rows.
    return XDM_CAT_SUCCESS;
}

// Filters, reads, turns the rows into records and hands them to write(), whose answer becomes the
// result. Finding no rows is not an error: write() then gets a count of 0 and a success result.
XdmCatalogEnum XdmOriginRoute::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmOriginRoute::query";
    clearQuery();
    count = 0;
    std::string order;
    sXdmCondition condition;
    XdmCatalogEnum result = getFilter(platform, database, order, condition, true);
    if (result != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return result;
    }
    // One row for a single, next or first query; the command's page else.
    AucPaging one;
    one.set(0, 0, 0, 1);
    const bool single = m_queryType >= kOqSingle && m_queryType <= kOqFirst;
    const AucPaging* paging = single ? &one : &m_paging;
    // The lambda captures condition and order by reference, so the second call reads with whatever
    // the second getFilter() put there.
    auto read = [&](int32_t& bytes, int32_t& rows) {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, condition.m_where.c_str());
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 69, order.c_str());
        int32_t code = 0;
        return xdmRowsWhere(&platform, database, XDM_MODEL_ORIGIN_ROUTE, kOqTable, condition, order, paging, bytes,
                            rows, code);
    };
    int32_t bytes = 0;
    int32_t rows = 0;
    std::unique_ptr<char[]> data = read(bytes, rows);
    if ((data == nullptr || rows == 0) && (m_queryType == kOqNext || m_queryType == kOqFirst))
    {
        // Nothing after the route in its origin destination, or none of the
        // type: the following origin destinations or types.
        result = getFilter(platform, database, order, condition, false);
        if (result == XDM_CAT_SUCCESS)
            data = read(bytes, rows);
        else
            data.reset();
    }
    if (data == nullptr)
        rows = 0;
    if (rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_ORIGIN_ROUTE, rows);
        // The buffer holds database rows, whose width can differ from the record's image.
        // m_objectBytes has the row width only while addQuery() works on the buffer and must be
        // back at IMAGE_SIZE before write() runs.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_ORIGIN_ROUTE);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, oqKeyword());
            result = kOqNoRecord;
        }
        m_objectBytes = XdmOriginRoute_t::IMAGE_SIZE;
    }
    count = rows;
    result = write(platform, database, count, result, nullptr);
    if (result != XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return result;
}

// Turns one raw row into a record in m_results. A name that cannot be looked up leaves the
// record's field as the row set it, and the record is still added.
XdmCatalogEnum XdmOriginRoute::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    auto record = std::make_unique<XdmOriginRoute_t>();
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmOriginRoute::assignQuery", XDM_LEVEL_ERROR, 1066, xdmCategoryName(m_modelType));
        return static_cast<XdmCatalogEnum>(1066);
    }
    if (m_rowCompletion)
    {
        // The names of what the row refers to (a data download needs none).
        int32_t origin = record->m_originDestinationId;
        AucString name(68);
        if (XdmModel::populate(platform, database, origin, name, XDM_MODEL_ORIGIN_DESTINATION, nullptr) ==
            XDM_CAT_SUCCESS)
            xdmCopyText(record->m_originDestinationName, -name);
        int32_t raId = 0;
        int32_t groupId = 0;
        int32_t group = record->m_raGroup;
        AucString raName(16);
        AucString npaNxx(16);
        // Negative groups are skipped because the default group has no rate area to name. The
        // look-up goes by the group number, as id and name start empty, and fills in both.
        if (group >= 0 &&
            XdmRateArea::populate(platform, database, raId, groupId, group, raName, npaNxx, nullptr) ==
                XDM_CAT_SUCCESS)
        {
            xdmCopyText(record->m_raName, -raName);
            record->m_raGroupId = groupId;
        }
        // A separate object does the look-up, because m_destId, m_destType and m_destName of this
        // one hold the query's own key and would be overwritten.
        XdmOriginRoute lookup;
        lookup.m_destId = record->m_destinationId;
        lookup.m_destType = record->m_destinationType;
        if (lookup.populateDestination(platform, database) == XDM_CAT_SUCCESS)
            xdmCopyText(record->m_destinationName, -lookup.m_destName);
    }
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// The count record is a general one: its restriction id and name stand for the origin destination
// here. With neither given, countList() counts the whole table.
XdmCatalogEnum XdmOriginRoute::parseCount(const void* payload, int32_t length)
{
    const char* fn = "XdmOriginRoute::parseCount";
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, fn))
        return kOqBadPayload;
    m_origDestId = record.m_restrictionValue;
    m_origDestName = xdmFieldText(record.m_restrictionName).c_str();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> origDest(id=%d,name=%s),ctx=%d", fn, __LINE__,
                     static_cast<int>(m_origDestId), -m_origDestName, static_cast<int>(m_context));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginRoute::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    sXdmCondition condition;
    if (m_origDestId >= 1 || m_origDestName.length() > 0)
    {
        if (XdmModel::populate(platform, database, m_origDestId, m_origDestName, XDM_MODEL_ORIGIN_DESTINATION,
                               nullptr) != XDM_CAT_SUCCESS)
            result = kOqUnknownOrigin;
        else
            condition.add("ORIG_DEST_ID = ?", DBBindValue(m_origDestId));
    }
    // The statement runs only if the origin destination resolved or none was given. Either failure
    // leaves count at 0.
    if (result == XDM_CAT_SUCCESS && !xdmCountWhere(platform, database, kOqTable, condition, count))
    {
        count = 0;
        result = kOqCountFailed;
    }
    // The reply is written on failure too and then states a count of 0; the result code alone
    // tells this from an empty table.
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), "origin route");
    XDM_TRACE_CATALOG("XdmOriginRoute::countList", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return result;
}

// A null record or one of another type is passed over silently.
void XdmOriginRoute::guiConvert(XdmBase_t* record)
{
    if (auto* route = dynamic_cast<XdmOriginRoute_t*>(record))
        route->guiConvert();
}

int XdmOriginRoute::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    auto* route = dynamic_cast<XdmOriginRoute_t*>(record);
    // The condition groups as (route given and written) ? 1 : 0, so the return value is the number
    // of records written.
    return route != nullptr && route->write(file) ? 1 : 0;
}
} // namespace XDM
