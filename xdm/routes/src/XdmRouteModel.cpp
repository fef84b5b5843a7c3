// The route base: routing-object kinds, identity texts and resolution.
#include "XdmRouteModel.h"

#include "XdmCatalog.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmKeywords.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// The last two of these codes are also traced as catalog message numbers, so changing one changes
// both the result and the text.
constexpr XdmCatalogEnum kRtNotServed = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kRtNotSipEndpoint = static_cast<XdmCatalogEnum>(194);
constexpr XdmCatalogEnum kRtUnresolved = static_cast<XdmCatalogEnum>(1027);
constexpr int kRtCatalogUnknownOperation = 1123;
// firstObjectAfter has the same value written out in its EP_TYPE condition; the two must stay
// equal, or the walk would offer endpoints that populate refuses.
constexpr int kRtSipEndpointType = 3;
} // namespace

// The base has no look-up of its own for a whole route: it replies with the message type and
// returns kRtNotServed.
XdmCatalogEnum XdmRoute::populate(XdmPlatform&, XdmDatabaseServer&, AucString&)
{
    xdmCatalogReply(m_reply, kRtCatalogUnknownOperation, static_cast<int>(m_messageType));
    XDM_TRACE_CATALOG("XdmRoute::populate", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return kRtNotServed;
}

// The result -1 doubles as the test for an unknown type in validateType, populate, getNext and
// firstObjectAfter. A type added here becomes valid in all of them, but the walks reach it only if
// its value lies within 0 to 7.
int32_t XdmRoute::getRouteCategory(int32_t type)
{
    switch (type)
    {
    case TYPE_SIP_ENDPOINT: return XDM_MODEL_ENDPOINT;
    case TYPE_MEDIA_GATEWAY: return XDM_MODEL_MEDIA_GATEWAY_CIRCUIT;
    case TYPE_OPERATOR_ENUM: return XDM_MODEL_OPERATOR_ENUM;
    default: return -1;
    }
}

// The second argument has no effect, so a type of -1 is refused whatever is passed.
bool XdmRoute::validateType(int32_t type, int /*allowDefault*/) { return getRouteCategory(type) >= 0; }

// Builds the text used in traces. With T as the type's text, id 12, number 3 and name gw give
// T(gw,<12,3>), or gw(<12,3>) when the type is -1. Id 12 alone gives T(12) or 12, and number 3
// without an id gives T(3) or 3.
XdmCatalogEnum XdmRoute::identify(AucString& text, int32_t id, int32_t number, const AucString& name, int32_t type)
{
    if (type < -1)
        return XdmModel::identify(text, id, name);
    const bool typed = type != -1;
    std::string out = typed ? StrRouteObjectType(static_cast<int16_t>(type)) : "";
    std::string key;
    char buffer[48];
    if (id > 0)
    {
        if (number < 1)
            std::snprintf(buffer, sizeof(buffer), "%d", id);
        else
            std::snprintf(buffer, sizeof(buffer), "<%d,%d>", id, number);
        key = buffer;
    }
    else if (number >= 1)
        key = std::to_string(number);
    const bool named = name.length() > 0;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (named && !key.empty())
        out = typed ? out + "(" + -name + "," + key + ")" : std::string(-name) + "(" + key + ")";
    else if (!key.empty())
        out = typed ? out + "(" + key + ")" : key;
    else if (named)
        out = typed ? out + "(" + -name + ")" : std::string(-name);
    else
    {
        // The text is set in this case too, so populate can trace it without looking at the
        // result.
        out = "NoObject";
        result = XDM_CAT_NOT_FOUND;
    }
    text = out.c_str();
    return result;
}

// Resolves an object from its id, number or name. For a type with a route category, id and number
// are the same value and the category argument is ignored; for other types the category argument
// decides and number is not used.
XdmCatalogEnum XdmRoute::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& number,
                                  AucString& name, int32_t type, int32_t category, AucString* condition)
{
    const char* fn = "XdmRoute::populate";
    AucString text(160);
    // Built before the look-up can change the arguments, so the warnings show the object as it was
    // asked for.
    identify(text, id, number, name, type);
    if (condition != nullptr)
        condition->clear(false);
    const int32_t routeCategory = getRouteCategory(type);
    if (routeCategory < 0)
    {
        if (XdmModel::populate(platform, database, id, name, category, condition) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, static_cast<int>(kRtUnresolved), xdmCategoryName(category), -text);
            return kRtUnresolved;
        }
        return XDM_CAT_SUCCESS;
    }
    const char* keyword = xdmCategoryName(routeCategory);
    // Id 12 with number 12 passes, 12 with 13 is a contradiction and is refused before the
    // database is asked.
    if (id >= 1 && number >= 1 && id != number)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, static_cast<int>(kRtUnresolved), keyword, -text);
        return kRtUnresolved;
    }
    // The number stands in for a missing id: id 0 and number 7 look up 7. Working on a copy leaves
    // id and number untouched when the look-up fails.
    int32_t value = id < 1 && number > 0 ? number : id;
    if (XdmModel::populate(platform, database, value, name, routeCategory, condition) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, static_cast<int>(kRtUnresolved), keyword, -text);
        return kRtUnresolved;
    }
    id = value;
    number = value;
    // The row may exist in ENDPOINT_T with another type, so the type is checked separately. Id and
    // number are already filled in when this check refuses.
    if (type == TYPE_SIP_ENDPOINT)
    {
        int32_t count = 0;
        if (!xdmCountBound(platform, database, "select count(*) from ENDPOINT_T where EP_ID = ? and EP_TYPE = ?",
                           {static_cast<int>(id), kRtSipEndpointType}, count) ||
            count != 1)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, static_cast<int>(kRtNotSipEndpoint), -text);
            return kRtNotSipEndpoint;
        }
    }
    return XDM_CAT_SUCCESS;
}
namespace
{
// Outcomes of reading the first routing object after an id.
enum eRouteWalkRead
{
    ROUTE_WALK_NONE,            // no row, or its name could not be read
    ROUTE_WALK_FOUND,           // id and name filled
    ROUTE_WALK_CIRCUIT_FAILED,  // a circuit found and named, its circuit id not read
};

// The first routing object of the type, in the order of its id column: the
// first of all without `after`, else the first whose id is above it. A media
// gateway circuit keeps no name of its own: it carries its gateway's MG_NAME
// (through MG_INDEX), a point and its MG_CIRCUIT_ID, the form in which a
// circuit is resolved by name.
eRouteWalkRead firstObjectAfter(XdmPlatform& platform, XdmDatabaseServer& database, int32_t type, const int32_t* after,
                                int32_t& id, AucString& name)
{
    // Types without a category count as having no object, which lets the walks run over values
    // that getRouteCategory does not know.
    const int32_t category = XdmRoute::getRouteCategory(type);
    if (category < 0)
        return ROUTE_WALK_NONE;
    const short c = static_cast<short>(category);
    const std::string table = database.getTable(c);
    const std::string idColumn = database.getId(c);
    std::vector<std::string> terms;
    DBBindList binds;
    if (after != nullptr)
    {
        terms.push_back(idColumn + " > ?");
        binds.emplace_back(static_cast<int>(*after));
    }
    // A fixed condition without a placeholder, so the bind list still matches the question marks.
    // After id 40 the clause is the id column > ? and EP_TYPE = 3, bound to 40.
    if (type == XdmRoute::TYPE_SIP_ENDPOINT)
        terms.push_back("EP_TYPE = 3");
    std::string where;
    for (const std::string& term : terms)
        where += (where.empty() ? " where " : " and ") + term;
    int32_t found = 0;
    // xdmCountBound serves here to read a single integer, the lowest matching id, rather than a
    // count.
    if (!xdmCountBound(platform, database,
                       ("select " + idColumn + " from " + table + where + " order by " + idColumn + " limit 1").c_str(),
                       binds, found))
        return ROUTE_WALK_NONE;
    AucString text(128);
    if (type != XdmRoute::TYPE_MEDIA_GATEWAY)
    {
        if (database.retrieveName(text, found, platform, c) != XDM_CAT_SUCCESS)
            return ROUTE_WALK_NONE;
        // Id and name are written once both are known, so ROUTE_WALK_NONE leaves the caller's
        // values alone.
        id = found;
        name = text;
        return ROUTE_WALK_FOUND;
    }
    int32_t gateway = 0;
    if (!xdmCountBound(platform, database, ("select MG_INDEX from " + table + " where " + idColumn + " = ?").c_str(),
                       {static_cast<int>(found)}, gateway) ||
        database.retrieveValue(text, "MG_NAME", ("MG_INDEX = " + std::to_string(gateway)).c_str(), platform,
                               static_cast<short>(XDM_MODEL_MEDIA_GATEWAY)) != XDM_CAT_SUCCESS)
        return ROUTE_WALK_NONE;
    // Set before the circuit id is read, so ROUTE_WALK_CIRCUIT_FAILED still hands back the id,
    // with the gateway's name alone.
    id = found;
    name = text;
    AucString circuit(68);
    char condition[48];
    std::snprintf(condition, sizeof(condition), "%s = %d", idColumn.c_str(), found);
    if (database.retrieveValue(circuit, "MG_CIRCUIT_ID", condition, platform, c) != XDM_CAT_SUCCESS)
        return ROUTE_WALK_CIRCUIT_FAILED;
    // Gateway gw1 and circuit id 2 give gw1.2.
    name = (std::string(-text) + "." + -circuit).c_str();
    return ROUTE_WALK_FOUND;
}

// Resets the position at the end of a walk. Because type becomes -1, passing these values to
// getNext again starts over from the first object.
XdmCatalogEnum walkEnd(int32_t& id, int32_t& number, AucString& name, int32_t& type)
{
    type = -1;
    id = 0;
    number = 0;
    name.clear(false);
    return XDM_CAT_NOT_FOUND;
}
} // namespace

// Without a type, finds the first object of the lowest type the filter admits; the filter must
// have eight entries, 0 to 7. With a type, an object already identified is just resolved,
// otherwise the first of that type is taken, and the filter's entries are not consulted.
XdmCatalogEnum XdmRoute::getFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& number,
                                  AucString& name, int32_t& type, const bool* filter)
{
    if (filter == nullptr)
        return XDM_CAT_NOT_FOUND;
    if (type < 0)
    {
        for (int32_t t = 0; t <= 7; ++t)
        {
            if (!filter[t])
                continue;
            const eRouteWalkRead read = firstObjectAfter(platform, database, t, nullptr, id, name);
            if (read == ROUTE_WALK_NONE)
                continue;
            type = t;
            number = id;
            // A circuit whose id could not be read ends the search as not found, with type, id and
            // number set to it; later types are not tried.
            return read == ROUTE_WALK_FOUND ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
        }
        return walkEnd(id, number, name, type);
    }
    if (id > 0 || number > 0 || name.length() > 0)
        return populate(platform, database, id, number, name, type, -1) == XDM_CAT_SUCCESS ? XDM_CAT_SUCCESS
                                                                                            : XDM_CAT_NOT_FOUND;
    const eRouteWalkRead read = firstObjectAfter(platform, database, type, nullptr, id, name);
    if (read == ROUTE_WALK_NONE)
        return XDM_CAT_NOT_FOUND;
    number = id;
    return read == ROUTE_WALK_FOUND ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
}

// Steps to the next higher id within the type, then through the later types the filter admits. The
// filter is not applied to the current type. From type 2 with no further object, types 3 to 7 are
// tried.
XdmCatalogEnum XdmRoute::getNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& number,
                                 AucString& name, int32_t& type, const bool* filter)
{
    if (filter == nullptr)
        return XDM_CAT_NOT_FOUND;
    if (type < 0)
        return getFirst(platform, database, id, number, name, type, filter);
    if (id >= 1 || number >= 1 || name.length() > 0)
    {
        // The look-up gets a copy of the name, so the caller's name stays until the next object
        // replaces it.
        AucString given(128);
        given = name;
        if (populate(platform, database, id, number, given, type, -1) != XDM_CAT_SUCCESS ||
            getRouteCategory(type) < 0)
            return XDM_CAT_NOT_FOUND;
        // Keeps the lower bound apart from id, which the read overwrites.
        const int32_t current = id;
        const eRouteWalkRead read = firstObjectAfter(platform, database, type, &current, id, name);
        if (read != ROUTE_WALK_NONE)
        {
            number = id;
            return read == ROUTE_WALK_FOUND ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
        }
    }
    // Also reached directly when a type is given without any object; the walk then goes on to the
    // types after it.
    for (int32_t t = type + 1; t <= 7; ++t)
    {
        type = t;
        id = 0;
        number = 0;
        name.clear(false);
        // Here a circuit whose id could not be read is passed over and the loop goes on. Id and
        // name may have been filled by then, which is why each round clears them first.
        if (filter[t] && firstObjectAfter(platform, database, t, nullptr, id, name) == ROUTE_WALK_FOUND)
        {
            number = id;
            return XDM_CAT_SUCCESS;
        }
    }
    return walkEnd(id, number, name, type);
}
} // namespace XDM
