// The origin route model: the key and destination checks, create, modify,
// remove, translation data and partner copies.
#include "XdmOriginRouteModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmGenericDestinationModel.h"
#include "XdmModelRows.h"
#include "XdmOriginDestinationModel.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmRateAreaModel.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// Each value here is a result code handed back to the caller, while the reply text is picked by a
// separate catalog number. They often match (579 with text 579), but not always: a failed update
// returns 43 with text 1050, and a failed insert uses 1049 for both.
constexpr XdmCatalogEnum kOrBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kOrNotServed = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kOrUpdateFailed = static_cast<XdmCatalogEnum>(43);
constexpr XdmCatalogEnum kOrDeleteFailed = static_cast<XdmCatalogEnum>(44);
constexpr XdmCatalogEnum kOrNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kOrTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum kOrTranslationModify = static_cast<XdmCatalogEnum>(76);
constexpr XdmCatalogEnum kOrTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr XdmCatalogEnum kOrMediaServerNotAllowed = static_cast<XdmCatalogEnum>(484);
constexpr XdmCatalogEnum kOrMediaServerNeeded = static_cast<XdmCatalogEnum>(485);
constexpr XdmCatalogEnum kOrUnknownRoute = static_cast<XdmCatalogEnum>(577);
constexpr XdmCatalogEnum kOrExists = static_cast<XdmCatalogEnum>(578);
constexpr XdmCatalogEnum kOrBadObject = static_cast<XdmCatalogEnum>(579);
constexpr XdmCatalogEnum kOrBadDestination = static_cast<XdmCatalogEnum>(580);
constexpr XdmCatalogEnum kOrBadType = static_cast<XdmCatalogEnum>(581);
constexpr XdmCatalogEnum kOrBadCircuit = static_cast<XdmCatalogEnum>(582);
constexpr XdmCatalogEnum kOrUnknownOrigin = static_cast<XdmCatalogEnum>(583);
constexpr XdmCatalogEnum kOrUnknownRateArea = static_cast<XdmCatalogEnum>(806);
constexpr XdmCatalogEnum kOrInsertFailed = static_cast<XdmCatalogEnum>(1049);
// The two destination types a route may store. They choose the lookup in populateDestination and
// the rules in validateDestination, so another type needs a branch in both as well as in
// validateDestinationType.
constexpr int32_t kOrGeneric = 3;
constexpr int32_t kOrMediaGateway = 10;

const char* orKeyword() { return xdmCategoryName(XDM_MODEL_ORIGIN_ROUTE); }
} // namespace

// Passing false resets only the fields of this class, since the base part has just been
// constructed.
XdmOriginRoute::XdmOriginRoute()
{
    setModelType(XDM_MODEL_ORIGIN_ROUTE);
    m_fileName = "OrDestFile";
    XdmOriginRoute::clear(false);
}

// Resets the key, the destination and the translation state to "not given". The negative values
// matter: rate area group -2 means no group was named, while -1 is the real default group.
// Destination type -2 makes populate take the stored type.
void XdmOriginRoute::clear(bool derived)
{
    if (derived)
        XdmModel::clear(true);
    m_id = 0;
    m_origDestId = 0;
    m_origDestName.clear(false);
    m_raGroupId = 0;
    m_raGroup = -2;
    m_raName.clear(false);
    m_destId = 0;
    m_destName.clear(false);
    m_destType = -2;
    m_isup = -1;
    m_isDefault = false;
    m_updateFlags = 0;
    m_selection.clear();
    m_entry = XLA::XlaTblOrigDest{};
    m_results.clear();
}

// Formats the catalog text into m_reply, traces it and hands back result unchanged, so callers can
// write "return failWith(...)". The variadic arguments must match the conversions of that catalog
// entry in type and order, which is why callers cast enums and narrow integers. Text beyond 255
// characters is cut. The parameter catalog stays a plain int because va_start needs a last named
// parameter that default promotion leaves alone.
XdmCatalogEnum XdmOriginRoute::failWith(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmOriginRoute", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

// Builds m_identifier from whichever parts are known, for example
// "(12)OrigDest[...]Rate[...]Dest[...]", or "NoObject" when none is. The text is a snapshot: it
// must be rebuilt after the id or the names change, or later replies show the old values.
XdmCatalogEnum XdmOriginRoute::identify()
{
    std::string out;
    char piece[160];
    if (m_id >= 1)
        out += "(" + std::to_string(m_id) + ")";
    AucString text(128);
    if (XdmModel::identify(text, m_origDestId, m_origDestName) == XDM_CAT_SUCCESS)
    {
        std::snprintf(piece, sizeof(piece), "OrigDest[%s]", -text);
        out += piece;
    }
    AucString none(4);
    if (XdmRateArea::identify(text, 0, m_raGroupId, m_raGroup, m_raName, none) == XDM_CAT_SUCCESS)
    {
        std::snprintf(piece, sizeof(piece), "Rate[%s]", -text);
        out += piece;
    }
    // The destination is optional here because a remove command carries none, so an empty one
    // leaves no "Dest[]" piece behind.
    if (m_destId >= 1 || m_destName.length() > 0)
    {
        XdmDestination::identify(text, m_destId, m_destName, m_destType);
        std::snprintf(piece, sizeof(piece), "Dest[%s]", -text);
        out += piece;
    }
    m_identifier = out.empty() ? "NoObject" : out.c_str();
    return out.empty() ? XDM_CAT_NOT_FOUND : XDM_CAT_SUCCESS;
}

// Types 3 and 10 pass in both modes. The values -3 to -1 pass only with XDM_ALLOW_DEFAULT, where
// they mean "keep the stored type": -2 is accepted for a modify but refused for a create, and 5 is
// refused for both.
bool XdmOriginRoute::validateDestinationType(int32_t type, int allowDefault)
{
    return type == kOrGeneric || type == kOrMediaGateway ||
           (allowDefault == XDM_ALLOW_DEFAULT && type >= -3 && type <= -1);
}

// Copies the decoded record into the fields without judging them; the validate methods do that
// later. A payload that does not decode returns before a field is touched.
XdmCatalogEnum XdmOriginRoute::parseCreate(const void* payload, int32_t length)
{
    XdmOriginRoute_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmOriginRoute::parseCreate"))
        return kOrBadPayload;
    record.xlaConvert();
    m_id = record.m_id;
    m_origDestId = record.m_originDestinationId;
    m_origDestName = record.m_originDestinationName;
    m_raGroupId = record.m_raGroupId;
    m_raGroup = record.m_raGroup;
    m_raName = record.m_raName;
    m_destId = record.m_destinationId;
    m_destName = record.m_destinationName;
    m_destType = record.m_destinationType;
    m_isup = static_cast<int16_t>(record.m_isupCircuitCode);
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> id=%d,origDest(id=%d,name=%s),ra(id=%d,group=%d,name=%s),dest(id=%d,name=%s,type=%d),"
                     "isupCircuitCode=%d",
                     "XdmOriginRoute::parseCreate", __LINE__, static_cast<int>(m_id), static_cast<int>(m_origDestId),
                     -m_origDestName, static_cast<int>(m_raGroupId), static_cast<int>(m_raGroup), -m_raName,
                     static_cast<int>(m_destId), -m_destName, static_cast<int>(m_destType), static_cast<int>(m_isup));
    return XDM_CAT_SUCCESS;
}

// A remove needs only the key, so the destination fields keep the values clear gave them and
// populate later fills them from the stored row.
XdmCatalogEnum XdmOriginRoute::parseRemove(const void* payload, int32_t length)
{
    XdmRemoveOriginRoute_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmOriginRoute::parseRemove"))
        return kOrBadPayload;
    m_id = record.m_id;
    m_origDestId = record.m_originDestinationId;
    m_origDestName = record.m_originDestinationName;
    m_raGroupId = record.m_raGroupId;
    m_raGroup = record.m_raGroup;
    m_raName = record.m_raName;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d,origDest(id=%d,name=%s),ra(id=%d,group=%d,name=%s),ctx=%d",
                     "XdmOriginRoute::parseRemove", __LINE__, static_cast<int>(m_id), static_cast<int>(m_origDestId),
                     -m_origDestName, static_cast<int>(m_raGroupId), static_cast<int>(m_raGroup), -m_raName,
                     static_cast<int>(m_context));
    return XDM_CAT_SUCCESS;
}

// Reads a copy sent by a partner. The finished translation entry goes straight into m_entry, and
// the key and destination fields stay unset, so only propagate can work from this state. The
// command to repeat goes into m_subCommand, not m_commandType.
XdmCatalogEnum XdmOriginRoute::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateOriginRoute_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmOriginRoute::parsePropagate"))
        return kOrBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_entry = record.route();
    m_updateFlags = static_cast<int32_t>(record.m_flags);
    XDM_TRACE_CATALOG("XdmOriginRoute::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// Checks the form of the fields without reading the database. Checks run in the order origin, rate
// area, type, destination, and the first failure decides the reply. A name is looked at only when
// no id of 1 or more is given.
XdmCatalogEnum XdmOriginRoute::validateCommon(int allowDefault)
{
    AucString text(96);
    if (m_origDestId < 1 && !validateName(m_origDestName, XDM_NO_DEFAULT))
    {
        XdmModel::identify(text, m_origDestId, m_origDestName);
        return failWith(kOrBadObject, 579, "origin destination", -text);
    }
    if (!validateRateArea())
    {
        AucString none(4);
        XdmRateArea::identify(text, 0, m_raGroupId, m_raGroup, m_raName, none);
        return failWith(kOrBadObject, 579, "rate area", -text);
    }
    if (!validateDestinationType(m_destType, allowDefault))
        return failWith(kOrBadType, 581, StrDestinationType(static_cast<int16_t>(m_destType)));
    // A modify may leave the destination out, because populate then supplies the stored one. A
    // create has no row to fall back on and must name it.
    if (allowDefault != XDM_ALLOW_DEFAULT && m_destId < 1 && !validateName(m_destName, XDM_NO_DEFAULT))
    {
        XdmModel::identify(text, m_destId, m_destName);
        return failWith(kOrBadObject, 579, StrDestinationType(static_cast<int16_t>(m_destType)), -text);
    }
    return XDM_CAT_SUCCESS;
}

// One usable form is enough: a group id, a group number or a name. A name is tested with defaults
// allowed, unlike the names of origins and destinations.
bool XdmOriginRoute::validateRateArea() const
{
    return m_raGroupId > 0 || XdmRateArea::validateGroup(m_raGroup, m_raGroupId) ||
           validateName(m_raName, XDM_ALLOW_DEFAULT);
}

// Only carrier origins keep a circuit code; for other origin types it is forced to -1, whatever
// the command said. For a carrier, 0 to 15 pass and a negative value passes when defaults are
// allowed, so 15 and -1 are accepted by create and modify but 16 is refused. The origin type must
// be read first, so this runs after the key is resolved.
XdmCatalogEnum XdmOriginRoute::validateIsup(int32_t originType, int allowDefault)
{
    if (originType != XdmOriginDestination::TYPE_CARRIER)
    {
        m_isup = -1;
        return XDM_CAT_SUCCESS;
    }
    if ((m_isup >= 0 && m_isup <= 15) || (m_isup < 0 && allowDefault == XDM_ALLOW_DEFAULT))
        return XDM_CAT_SUCCESS;
    return failWith(kOrBadCircuit, 582, static_cast<int>(m_isup));
}

XdmCatalogEnum XdmOriginRoute::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    return validateCommon(XDM_NO_DEFAULT);
}

// With an id the row is found without origin or rate area, so just the destination type is
// checked. Without one, origin and rate area form the key and the full check applies, with
// defaults allowed.
XdmCatalogEnum XdmOriginRoute::validateModify(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (m_id < 1)
        return validateCommon(XDM_ALLOW_DEFAULT);
    if (!validateDestinationType(m_destType, XDM_ALLOW_DEFAULT))
        return failWith(kOrBadType, 581, StrDestinationType(static_cast<int16_t>(m_destType)));
    return XDM_CAT_SUCCESS;
}

// An id is enough to find the row. Otherwise origin and rate area must both be usable, since
// together they select the route.
XdmCatalogEnum XdmOriginRoute::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (m_id >= 1)
        return XDM_CAT_SUCCESS;
    AucString text(96);
    if (m_origDestId < 1 && !validateName(m_origDestName, XDM_NO_DEFAULT))
    {
        XdmModel::identify(text, m_origDestId, m_origDestName);
        return failWith(kOrBadObject, 579, "origin destination", -text);
    }
    if (!validateRateArea())
    {
        AucString none(4);
        XdmRateArea::identify(text, 0, m_raGroupId, m_raGroup, m_raName, none);
        return failWith(kOrBadObject, 579, "rate area", -text);
    }
    return XDM_CAT_SUCCESS;
}

// Resolves the origin and the rate area to the numbers that key the route table. It must run
// before a statement binds m_origDestId or m_raGroup, because a command may have given only names.
// An absent part gives 579, while one that was named but cannot be resolved gives 583 for the
// origin or 806 for the rate area.
XdmCatalogEnum XdmOriginRoute::getCondition(XdmPlatform& platform, XdmDatabaseServer& database)
{
    AucString text(96);
    XdmModel::identify(text, m_origDestId, m_origDestName);
    if (m_origDestId < 1 && m_origDestName.length() == 0)
        return failWith(kOrBadObject, 579, "origin destination", -text);
    if (XdmModel::populate(platform, database, m_origDestId, m_origDestName, XDM_MODEL_ORIGIN_DESTINATION, nullptr) !=
        XDM_CAT_SUCCESS)
        return failWith(kOrUnknownOrigin, 583, -text);
    AucString none(4);
    XdmRateArea::identify(text, 0, m_raGroupId, m_raGroup, m_raName, none);
    // Nothing at all was named. For example, group id 0, group -2 and an empty name fail here,
    // group -1 passes below without a read, and group 7 goes on to the lookup.
    if (m_raGroupId < 1 && m_raGroup < -1 && m_raName.length() == 0)
        return failWith(kOrBadObject, 579, "rate area", -text);
    // The default group -1 stands for every caller without a rate area of
    // its own: it needs no row.
    if (m_raGroup == -1 && m_raGroupId < 1 && m_raName.length() == 0)
        return XDM_CAT_SUCCESS;
    int32_t raId = 0;
    AucString npaNxx(16);
    if (XdmRateArea::populate(platform, database, raId, m_raGroupId, m_raGroup, m_raName, npaNxx, nullptr) !=
        XDM_CAT_SUCCESS)
        return failWith(kOrUnknownRateArea, 806, -text);
    return XDM_CAT_SUCCESS;
}

// Media gateway destinations are resolved through the circuit model, the others through the
// destination model. This has to precede validateDestination, which binds m_destId in its gateway
// query.
XdmCatalogEnum XdmOriginRoute::populateDestination(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if (m_destType == kOrMediaGateway)
        return XdmModel::populate(platform, database, m_destId, m_destName, XDM_MODEL_MEDIA_GATEWAY_CIRCUIT, nullptr);
    return XdmDestination::populate(platform, database, m_destId, m_destName, m_destType, nullptr);
}

// Decides whether the destination suits the type of origin. A generic destination must not be a
// media server for a carrier origin and must be one for a media server origin; other origins are
// refused. A media gateway circuit is accepted only for a media server origin, and only if its
// gateway meets the conditions in the query below.
XdmCatalogEnum XdmOriginRoute::validateDestination(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   int32_t originType)
{
    AucString text(96);
    XdmDestination::identify(text, m_destId, m_destName, m_destType);
    if (m_destType == kOrGeneric)
    {
        // Just the result of this read counts: a failure ends the check with its own code, and the
        // plan value is not used further.
        int32_t plan = 0;
        const XdmCatalogEnum read = XdmGenericDestination::getNumberPlan(platform, database, m_destId, m_destName, plan);
        if (read != XDM_CAT_SUCCESS)
            return read;
        const bool mediaServer = XdmGenericDestination::isMediaServer(platform, database, m_destId, m_destName);
        // Refreshes m_identifier so that the replies 484 and 485 name the destination as it is now
        // resolved.
        identify();
        if (originType == XdmOriginDestination::TYPE_CARRIER)
            return mediaServer ? failWith(kOrMediaServerNotAllowed, 484, -m_identifier) : XDM_CAT_SUCCESS;
        if (originType == XdmOriginDestination::TYPE_MEDIA_SERVER)
            return mediaServer ? XDM_CAT_SUCCESS : failWith(kOrMediaServerNeeded, 485, -m_identifier);
        return failWith(kOrBadObject, 579, StrDestinationType(static_cast<int16_t>(m_destType)), -text);
    }
    if (m_destType == kOrMediaGateway)
    {
        if (originType != XdmOriginDestination::TYPE_MEDIA_SERVER)
            return failWith(kOrBadObject, 579, StrDestinationType(static_cast<int16_t>(m_destType)), -text);
        // xdmCountBound serves here to fetch a single integer, not a count: the gateway index that
        // the next query binds. A failed read gives 580, whereas a gateway that does not qualify
        // gives 579.
        int32_t gateway = 0;
        if (!xdmCountBound(platform, database, "select MG_INDEX from MEDIA_GATEWAY_CIRCUIT where UNIQUE_INDEX = ?",
                           {static_cast<int>(m_destId)}, gateway))
            return failWith(kOrBadDestination, 580, StrDestinationType(static_cast<int16_t>(m_destType)), -text);
        int32_t serving = 0;
        if (xdmCountBound(platform, database,
                          "select count(*) from MEDIA_GATEWAY where MG_INDEX = ? and MEDIA_GATEWAY_TYPE = 2"
                          " and MG_USAGE_TYPE = 3",
                          {static_cast<int>(gateway)}, serving) &&
            serving > 0)
            return XDM_CAT_SUCCESS;
        return failWith(kOrBadObject, 579, StrDestinationType(static_cast<int16_t>(m_destType)), -text);
    }
    return XDM_CAT_SUCCESS;
}

// Finds exactly one route and loads its row. An id takes precedence over origin and rate area. The
// clause is kept in m_selection, because modify reuses it for its update, and the stored
// destination values go to row so that populate can weigh them against the command.
XdmCatalogEnum XdmOriginRoute::populateRoute(XdmPlatform& platform, XdmDatabaseServer& database,
                                             AucString& condition, sRouteRow& row)
{
    DBBindList key;
    if (m_id >= 1)
    {
        m_selection = "ORIG_DEST_ROUTE_SEL_ID = ?";
        key = {static_cast<int>(m_id)};
    }
    else
    {
        const XdmCatalogEnum keyed = getCondition(platform, database);
        if (keyed != XDM_CAT_SUCCESS)
            return keyed;
        m_selection = "ORIG_DEST_ID = ? and RA_GROUP = ?";
        key = {static_cast<int>(m_origDestId), static_cast<int>(m_raGroup)};
    }
    condition = m_selection.c_str();
    int32_t rows = 0;
    // A failed count, no row and several rows are treated alike, so the single value reads that
    // follow can rely on one matching row.
    if (!xdmCountBound(platform, database, ("select count(*) from ORIG_DEST_ROUTE_SEL_T where " + m_selection).c_str(),
                       key, rows) ||
        rows != 1)
        return kOrUnknownRoute;
    const std::string head = "select %s from ORIG_DEST_ROUTE_SEL_T where " + m_selection;
    // Reads one column per query with the same key. The column name has to be put into the text
    // because SQL parameters can stand only for values; the key values themselves stay bound.
    auto column = [&](const char* name, int32_t& value) {
        char select[256];
        std::snprintf(select, sizeof(select), head.c_str(), name);
        return xdmCountBound(platform, database, select, key, value);
    };
    // The values are read into locals first, so a failed column leaves the id, origin and group of
    // the command unchanged.
    int32_t id = 0;
    int32_t origin = 0;
    int32_t group = 0;
    if (!column("ORIG_DEST_ROUTE_SEL_ID", id) || !column("ORIG_DEST_ID", origin) || !column("RA_GROUP", group) ||
        !column("DEST_ID", row.m_destId) || !column("DEST_TYPE", row.m_destType) || !column("ISUP_CIC", row.m_isup) ||
        !column("coalesce(IS_DEFAULT, 0)", row.m_isDefault))
        return kOrUnknownRoute;
    // A command that gave only an id now gets its origin, and one that gave only the key gets its
    // id. Modify and remove depend on both: the origin for its type, the id for the delete.
    m_id = id;
    m_origDestId = origin;
    // A route found by its id whose command named no rate area: the stored
    // group's rate area (its group id and name; the default group -1 has no
    // row of its own).
    const bool rateAreaNamed = m_raGroupId >= 1 || m_raGroup >= -1 ||
                               (m_raName.length() > 0 && std::strcmp(-m_raName, "_") != 0);
    // This must follow the test above. With group -2 in the command and 5 in the row, testing
    // afterwards would see 5 >= -1, take the rate area as named and skip the lookup of its name.
    m_raGroup = group;
    if (!rateAreaNamed)
    {
        m_raName.clear(false);
        if (group != -1)
        {
            int32_t raId = 0;
            AucString npaNxx(16);
            const XdmCatalogEnum area =
                XdmRateArea::populate(platform, database, raId, m_raGroupId, m_raGroup, m_raName, npaNxx, nullptr);
            if (area != XDM_CAT_SUCCESS)
                return area;
        }
    }
    return XDM_CAT_SUCCESS;
}

// Replaces the reply of a failed lookup with the unknown route text, so even an origin that failed
// with 583 is reported as 577. Call identify first, since the text comes from m_identifier.
XdmCatalogEnum XdmOriginRoute::notFound(XdmCatalogEnum found)
{
    // A destination that cannot be resolved keeps its own answer: the route
    // was found.
    if (found == kOrBadDestination)
        return found;
    return failWith(kOrUnknownRoute, 577, -m_identifier);
}

// Merges the stored route into the command: what the command left out comes from the row, and what
// it gave stays and sets an update flag. Those flags later tell the translation server which parts
// to change.
XdmCatalogEnum XdmOriginRoute::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    sRouteRow row;
    const XdmCatalogEnum found = populateRoute(platform, database, condition, row);
    if (found != XDM_CAT_SUCCESS)
        return found;
    const int32_t destId = row.m_destId;
    const int32_t destType = row.m_destType;
    const int32_t isup = row.m_isup;
    const int32_t isDefault = row.m_isDefault;
    // A name of "_" counts as no name, just like an empty one. The name is then cleared so that
    // the stored id alone decides the lookup.
    if (m_destId < 1 && (m_destName.length() == 0 || std::strcmp(-m_destName, "_") == 0))
    {
        m_destId = destId;
        m_destName.clear(false);
    }
    else
        m_updateFlags |= UPDATE_DESTINATION;
    // A negative type means the command did not choose one, so with -2 given and 10 stored the
    // route stays at 10.
    if (m_destType < 0)
        m_destType = destType;
    else
        m_updateFlags |= UPDATE_DESTINATION;
    if (populateDestination(platform, database) != XDM_CAT_SUCCESS)
    {
        AucString text(96);
        XdmDestination::identify(text, m_destId, m_destName, m_destType);
        failWith(kOrBadDestination, 580, StrDestinationType(static_cast<int16_t>(m_destType)), -text, -m_identifier);
        return kOrBadDestination;
    }
    // Only values below -1 mean "keep the stored code". With 7 stored, a command value of -2
    // leaves 7, while -1 replaces it and sets the circuit flag.
    if (m_isup < -1)
        m_isup = static_cast<int16_t>(isup);
    else
        m_updateFlags |= UPDATE_CIRCUIT;
    m_isDefault = isDefault != 0;
    return XDM_CAT_SUCCESS;
}

// Resolves the key, checks that it is free, checks circuit and destination, then inserts the row
// and passes it to translation. The steps build on each other: the duplicate check needs resolved
// numbers, and the circuit and destination checks need the type of the resolved origin.
XdmCatalogEnum XdmOriginRoute::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* server)
{
    // A command without a rate area creates the route of the default group. Left at -2, it would
    // be refused by getCondition.
    if (m_raGroupId == 0 && m_raGroup == -2 && m_raName.length() == 0)
        m_raGroup = -1;
    const XdmCatalogEnum keyed = getCondition(platform, database);
    if (keyed != XDM_CAT_SUCCESS)
        return keyed;
    identify();
    int32_t taken = 0;
    // A failed count is a failure, never a route written blind.
    if (!xdmCountBound(platform, database,
                       "select count(*) from ORIG_DEST_ROUTE_SEL_T where ORIG_DEST_ID = ? and RA_GROUP = ?",
                       {static_cast<int>(m_origDestId), static_cast<int>(m_raGroup)}, taken))
        return failWith(XDM_CAT_NOT_FOUND, 1026);
    if (taken > 0)
        return failWith(kOrExists, 578, -m_identifier);
    const int32_t originType = XdmOriginDestination::retrieveType(platform, database, m_origDestId);
    const XdmCatalogEnum circuit = validateIsup(originType, XDM_ALLOW_DEFAULT);
    if (circuit != XDM_CAT_SUCCESS)
        return circuit;
    if (populateDestination(platform, database) != XDM_CAT_SUCCESS)
    {
        AucString text(96);
        XdmDestination::identify(text, m_destId, m_destName, m_destType);
        return failWith(kOrBadDestination, 580, StrDestinationType(static_cast<int16_t>(m_destType)), -text);
    }
    const XdmCatalogEnum fits = validateDestination(platform, database, originType);
    if (fits != XDM_CAT_SUCCESS)
        return fits;
    // The sequence value is drawn before the insert, and && skips the insert when that fails.
    // Success means exactly one row written.
    int32_t id = 0;
    const bool inserted =
        xdmCountBound(platform, database, "select ORIG_DEST_ROUTE_SEL_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into ORIG_DEST_ROUTE_SEL_T(ORIG_DEST_ROUTE_SEL_ID, ORIG_DEST_ID, RA_GROUP,"
                              " DEST_ID, DEST_TYPE, ISUP_CIC, IS_DEFAULT) values(?, ?, ?, ?, ?, ?, 0)",
                              "%d%d%d%d%d%d",
                              {static_cast<int>(id), static_cast<int>(m_origDestId), static_cast<int>(m_raGroup),
                               static_cast<int>(m_destId), static_cast<int>(m_destType),
                               static_cast<int>(m_isup)}) == 1;
    if (!inserted)
    {
        // Asked only after a failure, to tell exhausted ids (46) from another insert problem
        // (1049).
        if (database.availableId(platform, XDM_MODEL_ORIGIN_ROUTE) != XDM_CAT_SUCCESS)
            return failWith(kOrNoIdLeft, 46);
        return failWith(kOrInsertFailed, 1049, orKeyword(), -m_identifier);
    }
    // The identifier is rebuilt because the earlier one had no new id in it, and the trace and
    // replies below should show it.
    m_id = id;
    identify();
    XDM_TRACE_CATALOG("XdmOriginRoute::create", XDM_LEVEL_FLOW, 1044, orKeyword(), -m_identifier);
    // The row is already written at this point, so the separate code tells the caller that the
    // translation step failed and not the insert.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kOrTranslationCreate, 1052, orKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_ORIGIN_ROUTE, 1);
    xdmCatalogReply(m_reply, 1038, orKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginRoute::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* server)
{
    // The test on m_id matters. For a route addressed by id, setting -1 here would make
    // populateRoute take the rate area as named and not load the name of the stored one.
    if (m_id < 1 && m_raGroupId == 0 && m_raGroup == -2 && m_raName.length() == 0)
        m_raGroup = -1;
    AucString condition(96);
    const XdmCatalogEnum found = populate(platform, database, condition);
    // Runs before the result is tested because notFound puts m_identifier into its reply.
    identify();
    if (found != XDM_CAT_SUCCESS)
        return notFound(found);
    const int32_t originType = XdmOriginDestination::retrieveType(platform, database, m_origDestId);
    const XdmCatalogEnum circuit = validateIsup(originType, XDM_ALLOW_DEFAULT);
    if (circuit != XDM_CAT_SUCCESS)
        return circuit;
    const XdmCatalogEnum fits = validateDestination(platform, database, originType);
    if (fits != XDM_CAT_SUCCESS)
        return fits;
    // The bind list must match the clause: three new values plus the id, or three plus origin and
    // group. The choice rests on m_selection because populate has filled m_id by now even when the
    // route was found by its key. Anything but one updated row is a failure.
    if (database.executeBound(platform,
                              ("update ORIG_DEST_ROUTE_SEL_T set DEST_ID = ?, DEST_TYPE = ?, ISUP_CIC = ? where " +
                               m_selection)
                                  .c_str(),
                              m_id >= 1 && m_selection == "ORIG_DEST_ROUTE_SEL_ID = ?" ? "%d%d%d%d" : "%d%d%d%d%d",
                              m_selection == "ORIG_DEST_ROUTE_SEL_ID = ?"
                                  ? DBBindList{static_cast<int>(m_destId), static_cast<int>(m_destType),
                                               static_cast<int>(m_isup), static_cast<int>(m_id)}
                                  : DBBindList{static_cast<int>(m_destId), static_cast<int>(m_destType),
                                               static_cast<int>(m_isup), static_cast<int>(m_origDestId),
                                               static_cast<int>(m_raGroup)}) != 1)
        return failWith(kOrUpdateFailed, 1050, orKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmOriginRoute::modify", XDM_LEVEL_FLOW, 1047, orKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kOrTranslationModify, 1053, orKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_ORIGIN_ROUTE, 1);
    xdmCatalogReply(m_reply, 1039, orKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginRoute::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* server)
{
    // As in modify, a command with neither id nor rate area means the route of group -1, not all
    // routes of the origin.
    if (m_id < 1 && m_raGroupId == 0 && m_raGroup == -2 && m_raName.length() == 0)
        m_raGroup = -1;
    AucString condition(96);
    const XdmCatalogEnum found = populate(platform, database, condition);
    identify();
    if (found != XDM_CAT_SUCCESS)
        return notFound(found);
    // The delete can use the id alone, because populateRoute has stored it even for a route found
    // by origin and rate area.
    if (database.executeBound(platform, "delete from ORIG_DEST_ROUTE_SEL_T where ORIG_DEST_ROUTE_SEL_ID = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(kOrDeleteFailed, 1051, orKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmOriginRoute::remove", XDM_LEVEL_FLOW, 1048, orKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kOrTranslationRemove, 1054, orKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_ORIGIN_ROUTE, 1);
    xdmCatalogReply(m_reply, 1040, orKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Passes the route to the local translation server and then, if that worked, copies it to the
// partners. Without an active server there is nothing to do and the result is success. With no
// record, the operation comes from m_commandType, which must therefore match the calling method.
XdmCatalogEnum XdmOriginRoute::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    XdmCommandCategoryEnum command = m_commandType;
    if (record != nullptr)
    {
        // A supplied record is loaded as a create whatever the current command is, and it is not
        // sent on to the partners.
        const auto* r = static_cast<const XdmOriginRoute_t*>(record);
        m_entry = XLA::XlaTblOrigDest{r->m_originDestinationId, static_cast<int16_t>(r->m_raGroup),
                                      r->m_destinationType, r->m_destinationId,
                                      static_cast<int16_t>(r->m_isupCircuitCode)};
        command = XDM_COMMAND_CREATE;
    }
    else
        m_entry = XLA::XlaTblOrigDest{m_origDestId, static_cast<int16_t>(m_raGroup), m_destType, m_destId, m_isup};
    XdmCatalogEnum result = kOrNotServed;
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_entry); break;
    case XDM_COMMAND_MODIFY:
        result = server->modify(platform, m_entry, static_cast<XLA::XlaTblOrigDest::UpdtFlag>(m_updateFlags));
        break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_entry); break;
    default: return kOrNotServed;
    }
    // Partners get a copy only of a change that succeeded here, and only when the node breadth is
    // at least 2.
    if (record != nullptr || result != XDM_CAT_SUCCESS || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateOriginRoute_t copy;
    copy.set(m_commandType, platform.getOrigin(), m_entry, static_cast<XLA::XlaTblOrigDest::UpdtFlag>(m_updateFlags));
    std::vector<unsigned char> image(XdmPropagateOriginRoute_t::IMAGE_SIZE);
    // The image must fill its fixed size exactly before it is sent. A copy that could not be built
    // or sent only misses its trace line; the result stays success because the local change is in
    // place.
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateOriginRoute_t::IMAGE_SIZE &&
        platform.broadcastMessage(XDM_MSG_PROPAGATE_ORIGIN_ROUTE, image.data(), static_cast<int32_t>(image.size()),
                                  false))
        XDM_TRACE_CATALOG("XdmOriginRoute::translate", XDM_LEVEL_FLOW, 1126, orKeyword());
    return XDM_CAT_SUCCESS;
}

// Applies a partner's copy to the local translation server. It works from the m_entry,
// m_subCommand and m_updateFlags that parsePropagate filled, so that must run first. It does not
// touch the database and sends no further copy, which keeps a change from circling between nodes.
XdmCatalogEnum XdmOriginRoute::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const char* fn = "XdmOriginRoute::propagate";
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, orKeyword());
        return server->create(platform, m_entry);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, orKeyword());
        return server->modify(platform, m_entry, static_cast<XLA::XlaTblOrigDest::UpdtFlag>(m_updateFlags));
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, orKeyword());
        return server->remove(platform, m_entry);
    default: return kOrNotServed;
    }
}
} // namespace XDM
