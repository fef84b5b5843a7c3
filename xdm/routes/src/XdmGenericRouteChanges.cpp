// The generic route model's changes of stored routes: the resolution of one
// route, modify, set (a route moved to a free index) and remove of one
// route, of listed routes or of a whole list.
#include "XdmGenericRouteModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmGenericDestinationModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmRouteDestination.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace XDM
{
namespace
{
// These are returned to the caller, while failWith takes the reply text's number as its second
// argument. One code can thus go out with several texts: kGrcNotModified is used with 494, 502,
// 501 and others, depending on the step that failed.
constexpr XdmCatalogEnum kGrcBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kGrcInvalid = static_cast<XdmCatalogEnum>(32);
constexpr XdmCatalogEnum kGrcBadIndex = static_cast<XdmCatalogEnum>(34);
constexpr XdmCatalogEnum kGrcBadCode = static_cast<XdmCatalogEnum>(35);
constexpr XdmCatalogEnum kGrcUnknownDestination = static_cast<XdmCatalogEnum>(421);
constexpr XdmCatalogEnum kGrcRouteListsNotUpdated = static_cast<XdmCatalogEnum>(425);
constexpr XdmCatalogEnum kGrcListUnreadable = static_cast<XdmCatalogEnum>(468);
constexpr XdmCatalogEnum kGrcUnknownRoute = static_cast<XdmCatalogEnum>(473);
constexpr XdmCatalogEnum kGrcIndexTaken = static_cast<XdmCatalogEnum>(474);
constexpr XdmCatalogEnum kGrcNotModified = static_cast<XdmCatalogEnum>(477);
constexpr XdmCatalogEnum kGrcNotRemoved = static_cast<XdmCatalogEnum>(478);
constexpr XdmCatalogEnum kGrcUnknownLocalToll = static_cast<XdmCatalogEnum>(1259);

const char* grcKeyword() { return xdmCategoryName(XDM_MODEL_E164_ROUTE); }
} // namespace

// Spreads the decoded record over the model: the route itself goes to m_route, the list it belongs
// to into the destination, signalling, bearer and attribute members. Fields the caller left open
// keep their marker values here; modify fills them from the stored row.
XdmCatalogEnum XdmGenericRoute::parseModify(const void* payload, int32_t length)
{
    auto record = std::make_unique<XdmModifyRouteDestination_t>();
    if (!xdmDecodeExact(*record, payload, length, 21, "XdmGenericRoute::parseModify"))
        return kGrcBadPayload;
    record->xlaConvert();
    m_route.set(record->m_route);
    m_uniqueId = record->m_route.m_uniqueId;
    m_destinationId = record->m_destination.m_id;
    m_destinationName = record->m_destination.m_name;
    m_signaling = record->m_destination.m_signaling;
    m_bearer = record->m_destination.m_bearer;
    m_attributes = record->m_destination.m_attributes;
    m_context = record->m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL,
                     "%s:%d> unique=%d,route %d: name=%s,dest(id=%d,name=%s),sig=%d,bearer=%d,attrs=%d,ref(id=%d,"
                     "num=%d,type=%d),del=%d,ins=%s,noa=%d,ltId=%d,ctx=%d",
                     "XdmGenericRoute::parseModify", __LINE__, m_uniqueId, m_route.m_id, m_route.m_name,
                     m_destinationId, -m_destinationName, m_signaling, m_bearer, static_cast<int>(m_attributes),
                     m_route.m_referenceId, m_route.m_referenceNumber, m_route.m_referenceType,
                     static_cast<int>(m_route.m_digitsToDelete), m_route.m_digitsToInsert, m_route.m_natureOfAddress,
                     m_route.m_localTollId, m_context);
    return XDM_CAT_SUCCESS;
}

// Takes the route to move and the index it should get. The present index goes to m_route.m_id,
// where populate looks for it, and the wanted one to m_newIndex, so the two stay apart until the
// update.
XdmCatalogEnum XdmGenericRoute::parseSet(const void* payload, int32_t length)
{
    XdmPrioritizeRoute_t record;
    if (!xdmDecodeExact(record, payload, length, 24, "XdmGenericRoute::parseSet"))
        return kGrcBadPayload;
    record.xlaConvert();
    m_uniqueId = record.m_uniqueId;
    // The unique id is kept twice: populate selects by the one in m_route, while the remove path
    // tests m_uniqueId.
    m_route.m_uniqueId = record.m_uniqueId;
    std::memcpy(m_route.m_name, record.m_name, sizeof m_route.m_name);
    m_destinationId = record.m_destinationId;
    m_destinationName = record.m_destinationName;
    m_signaling = record.m_signaling;
    m_bearer = record.m_bearer;
    m_route.m_id = record.m_routeIndex;
    m_route.m_referenceId = record.m_referenceId;
    m_route.m_referenceNumber = record.m_referenceNumber;
    std::memcpy(m_route.m_referenceName, record.m_referenceName, sizeof m_route.m_referenceName);
    m_route.m_referenceType = record.m_referenceType;
    m_newIndex = record.m_newRouteIndex;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL,
                     "%s:%d> unique=%d,name=%s,dest(id=%d,name=%s),sig=%d,bearer=%d,route %d,ref(id=%d,num=%d,name=%s,"
                     "type=%d),newRoute=%d,ctx=%d",
                     "XdmGenericRoute::parseSet", __LINE__, static_cast<int>(m_uniqueId), m_route.m_name,
                     static_cast<int>(m_destinationId), -m_destinationName, static_cast<int>(m_signaling),
                     static_cast<int>(m_bearer), static_cast<int>(m_route.m_id), static_cast<int>(m_route.m_referenceId),
                     static_cast<int>(m_route.m_referenceNumber), m_route.m_referenceName,
                     static_cast<int>(m_route.m_referenceType), static_cast<int>(m_newIndex), m_context);
    XDM_TRACE_CATALOG("XdmGenericRoute::parseSet", XDM_LEVEL_DETAIL, 17);
    return XDM_CAT_SUCCESS;
}

// Takes the list's key, the optional unique id, the whole-list flag and the listed index and name
// pairs. Which of these decides is settled later, in validateRemove and remove.
XdmCatalogEnum XdmGenericRoute::parseRemove(const void* payload, int32_t length)
{
    auto record = std::make_unique<XdmRemoveRouteDestination_t>();
    if (!xdmDecodeExact(*record, payload, length, 22, "XdmGenericRoute::parseRemove"))
        return kGrcBadPayload;
    record->xlaConvert();
    m_destinationId = record->m_destination.m_id;
    m_destinationName = record->m_destination.m_name;
    m_signaling = record->m_destination.m_signaling;
    m_bearer = record->m_destination.m_bearer;
    m_attributes = record->m_destination.m_attributes;
    m_uniqueId = record->m_uniqueRouteId;
    m_route.m_uniqueId = record->m_uniqueRouteId;
    m_wholeList = record->m_removeAll;
    m_context = record->m_context;
    // At most the 64 pairs the record holds.
    m_routeCount = record->m_count;
    // m_routeCount keeps the number as sent, and only the copying is limited to the array. A count
    // of 70 copies 64 pairs but is still seen as 70 by validateRemove, which refuses it; a
    // negative count copies none.
    const int32_t taken = record->m_count < 0 ? 0 : (record->m_count > MAX_ROUTES ? MAX_ROUTES : record->m_count);
    for (int32_t i = 0; i < taken; ++i)
    {
        auto route = std::make_unique<XdmGenericRoute_t>();
        route->m_id = record->m_routes[i].m_nodeId;
        std::memcpy(route->m_name, record->m_routes[i].m_nodeName, sizeof route->m_name);
        // The copied name may fill its field completely, so the last byte is set to end it.
        route->m_name[sizeof route->m_name - 1] = '\0';
        m_routes.add(std::move(route));
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> dest(id=%d,name=%s),sig=%d,bearer=%d,unique=%d,routes=%d,all=%d,ctx=%d",
                     "XdmGenericRoute::parseRemove", __LINE__, m_destinationId, -m_destinationName, m_signaling,
                     m_bearer, m_uniqueId, static_cast<int>(m_routeCount), m_wholeList ? 1 : 0, m_context);
    return XDM_CAT_SUCCESS;
}

// ---- resolution --------------------------------------------------------------------------------
XdmCatalogEnum XdmGenericRoute::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    // Finds one stored route from whatever was given. It builds a selection from the strongest key
    // present, insists that exactly one row matches and then reads the fields the caller left
    // open. The selection stays in m_selection, its values and its format, which the read and
    // update helpers below use, so populate has to run before them.
    const char* fn = "XdmGenericRoute::populate";
    condition.clear(false);
    m_selection.clear();
    m_selectionValues.clear();
    m_selectionFormat.clear();
    // A destination that does not resolve is no failure yet, since a unique id or a route name can
    // find the row without it.
    const bool destinationResolved =
        XdmGenericDestination::populate(platform, database, m_destinationId, m_destinationName, nullptr) ==
        XDM_CAT_SUCCESS;
    AucString referenceName(128);
    referenceName = m_route.m_referenceName;
    // The type is checked first, and the routing object is looked up only if it is valid. The
    // lookup works on a separate name buffer, which is copied back after success.
    const bool referenceResolved =
        validateType(m_route.m_referenceType, XDM_NO_DEFAULT) &&
        XdmRoute::populate(platform, database, m_route.m_referenceId, m_route.m_referenceNumber, referenceName,
                           m_route.m_referenceType, XDM_MODEL_E164_ROUTE, nullptr) == XDM_CAT_SUCCESS;
    if (referenceResolved)
        std::snprintf(m_route.m_referenceName, sizeof m_route.m_referenceName, "%s", -referenceName);
    // Signalling and bearer count as given from -1 upwards; lower values mean that the caller left
    // them open.
    const bool listGiven = destinationResolved && m_signaling >= -1 && m_bearer >= -1;
    const DBBindList list = {static_cast<int>(m_destinationId), static_cast<int>(m_signaling),
                             static_cast<int>(m_bearer)};
    // The keys are tried in a fixed order: unique id, route name, list with index, list with
    // routing object. The first one present decides alone, so with unique id 12 and a name both
    // given the selection is "UNIQUE_ID = ?" with 12, and the name is not compared.
    if (m_route.m_uniqueId >= 1)
    {
        m_selection = "UNIQUE_ID = ?";
        m_selectionValues = {static_cast<int>(m_route.m_uniqueId)};
        m_selectionFormat = "%d";
    }
    else if (m_route.m_name[0] != '\0')
    {
        m_selection = "ROUTE_NAME = ?";
        m_selectionValues = {std::string(m_route.m_name)};
        m_selectionFormat = "%s";
    }
    else if (!listGiven)
        return kGrcUnknownRoute;
    else if (m_route.m_id >= 1)
    {
        // Text, values and format describe the same binds, here four question marks, four values
        // and four "%d". A condition added to one has to be added to the other two at the same
        // place.
        m_selection = "DEST_ID = ? and SIGNALING = ? and BEARER = ? and ROUTE_ID = ?";
        m_selectionValues = list;
        m_selectionValues.push_back(static_cast<int>(m_route.m_id));
        m_selectionFormat = "%d%d%d%d";
    }
    else if (!referenceResolved)
        return kGrcUnknownRoute;
    else
    {
        // The last resort needs the list and a resolved routing object, both of whose id and type
        // go into the condition.
        m_selection = "DEST_ID = ? and SIGNALING = ? and BEARER = ? and REFERENCE_UNIQUE_ID = ? and REFERENCE_TYPE = ?";
        m_selectionValues = list;
        m_selectionValues.push_back(static_cast<int>(m_route.m_referenceId));
        m_selectionValues.push_back(static_cast<int>(m_route.m_referenceType));
        m_selectionFormat = "%d%d%d%d%d";
    }
    condition = m_selection.c_str();
    // The identity of what was given, for the traces below.
    identify();
    int32_t count = 0;
    const std::string counting = "select count(*) from E164_ROUTE_T where " + m_selection;
    // A count of 0 means there is no such route, and 2 or more that the key is ambiguous. Both are
    // refused, because the helpers read and change whatever the selection matches.
    if (!xdmCountBound(platform, database, counting.c_str(), m_selectionValues, count) || count != 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 57, count);
        return kGrcUnknownRoute;
    }
    // What was not given comes from the row, column by column; a column
    // that cannot be read is traced and the others are still read.
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // Reads one integer column of the selected row into a field of any integer type. A failure is
    // recorded in result through the captured reference and does not leave populate, so later
    // columns are still filled for the caller's messages.
    auto column = [&](const char* name, int catalog, auto& field) {
        int32_t value = 0;
        const std::string select = std::string("select ") + name + " from E164_ROUTE_T where " + m_selection;
        if (!xdmCountBound(platform, database, select.c_str(), m_selectionValues, value))
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, catalog, -m_identifier);
            result = kGrcUnknownRoute;
            return false;
        }
        field = static_cast<std::remove_reference_t<decltype(field)>>(value);
        return true;
    };
    // Only open fields are read. A given value stays even where the stored row differs, and modify
    // relies on this to tell new values from old ones.
    if (m_route.m_uniqueId < 1)
        column("UNIQUE_ID", 492, m_route.m_uniqueId);
    m_uniqueId = m_route.m_uniqueId;
    if (m_route.m_name[0] == '\0' && !readRouteName(platform, database, m_route.m_name, sizeof m_route.m_name))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 493, -m_identifier);
        result = kGrcUnknownRoute;
    }
    if (m_route.m_id < 1)
        column("ROUTE_ID", 494, m_route.m_id);
    // The destination id is taken from the row, and the name is cleared so that a given name that
    // did not resolve cannot take part in the second lookup.
    if (!destinationResolved && column("DEST_ID", 495, m_destinationId))
    {
        m_destinationName.clear(false);
        if (XdmGenericDestination::populate(platform, database, m_destinationId, m_destinationName, nullptr) !=
            XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 495, -m_identifier);
            result = kGrcUnknownDestination;
        }
    }
    if (m_signaling < -1)
        column("SIGNALING", 496, m_signaling);
    if (m_bearer < -1)
        column("BEARER", 497, m_bearer);
    // The list attributes go with the route to a modify.
    int32_t attributes = 0;
    // A failed read is not reported and leaves m_attributes as the caller set it.
    const std::string readAttributes = "select ATTRIBUTES from E164_ROUTE_T where " + m_selection;
    if (xdmCountBound(platform, database, readAttributes.c_str(), m_selectionValues, attributes))
        m_attributes = static_cast<int16_t>(attributes);
    if (!referenceResolved)
    {
        // The three columns are joined by ||, so the first that cannot be read ends the method;
        // without the complete key the routing object could not be looked up.
        if (!column("REFERENCE_UNIQUE_ID", 498, m_route.m_referenceId) ||
            !column("REFERENCE_ID", 499, m_route.m_referenceNumber) ||
            !column("REFERENCE_TYPE", 500, m_route.m_referenceType))
            return kGrcUnknownRoute;
        // The name given before did not lead to the object, so it is emptied and filled again from
        // the stored key.
        referenceName.clear(false);
        if (XdmRoute::populate(platform, database, m_route.m_referenceId, m_route.m_referenceNumber, referenceName,
                               m_route.m_referenceType, XDM_MODEL_E164_ROUTE, nullptr) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 479, -referenceName, static_cast<int>(m_route.m_referenceId),
                              static_cast<int>(m_route.m_referenceNumber), StrRouteObjectType(m_route.m_referenceType));
            return kGrcUnknownDestination;
        }
        std::snprintf(m_route.m_referenceName, sizeof m_route.m_referenceName, "%s", -referenceName);
    }
    // Still an error if one of the earlier columns failed, even though the remaining fields were
    // filled.
    return result;
}

// Reads one integer column of the route populate selected. Without a selection the statement would
// end in an empty where clause, so it is refused. The column name becomes part of the statement
// text and is not bound; the callers here pass literals.
bool XdmGenericRoute::readRouteNumber(XdmPlatform& platform, XdmDatabaseServer& database, const char* column,
                                      int32_t& value)
{
    if (m_selection.empty())
        return false;
    const std::string select = std::string("select ") + column + " from E164_ROUTE_T where " + m_selection;
    return xdmCountBound(platform, database, select.c_str(), m_selectionValues, value);
}

// Reads one text column as a fixed-width field of the given size, directly into the caller's
// buffer. The buffer is written only if exactly one row with the full width came back, so a
// failure leaves it unchanged.
bool XdmGenericRoute::readRouteText(XdmPlatform& platform, XdmDatabaseServer& database, const char* column,
                                    char* name, std::size_t size)
{
    cDBEntryFormat text{DB_COL_TEXT, static_cast<int>(size)};
    DBQueryDescriptor descriptor;
    descriptor.initialize(&text, 1);
    const std::string select = std::string("select ") + column + " from E164_ROUTE_T where " + m_selection;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> row(database.query(bytes, rows, code, descriptor, select.c_str(), nullptr,
                                               XDM_QUERY_ONE_ROW_FIRST, m_selectionValues));
    platform.addDatabaseAccessCount(1);
    if (row == nullptr || rows != 1 || bytes < static_cast<int32_t>(size))
        return false;
    std::memcpy(name, row.get(), size);
    // A text as wide as the field arrives without a terminator, so the last byte is given up for
    // it.
    name[size - 1] = '\0';
    return true;
}

// Runs an update or delete on the selected route. The head's values come first and the selection's
// after them, as the where clause follows the head: "set ROUTE_ID = ?" with 5 on "UNIQUE_ID = ?"
// with 12 runs with the format "%d%d" and the values 5, 12. Callers compare the result with 1, so
// the -1 for a missing selection counts as a failure.
int32_t XdmGenericRoute::runOnSelection(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& head,
                                        const char* format, DBBindList values)
{
    if (m_selection.empty())
        return -1;
    const std::string statement = head + " where " + m_selection;
    const std::string bindFormat = std::string(format) + m_selectionFormat;
    values.insert(values.end(), m_selectionValues.begin(), m_selectionValues.end());
    return database.executeBound(platform, statement.c_str(), bindFormat.c_str(), values);
}

// ---- modify ------------------------------------------------------------------------------------
XdmCatalogEnum XdmGenericRoute::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* server)
{
    // Finds the route, fills the open fields from its row, validates the complete route, updates
    // the row and then brings the translation side along. The given routing object name is kept
    // aside because populate may overwrite the one in m_route.
    AucString referenceName(128);
    referenceName = m_route.m_referenceName;
    // True if the caller named the route by its list and routing object alone. It has to be worked
    // out before populate, which fills in the unique id, name and index tested here.
    bool byReference = false;
    if (m_route.m_uniqueId < 1 && m_route.m_name[0] == '\0' && m_route.m_id < 1)
        byReference = validateName(referenceName, XDM_NO_DEFAULT) || m_route.m_referenceId >= 1 ||
                      m_route.m_referenceNumber >= 1 || validateType(m_route.m_referenceType, XDM_NO_DEFAULT);
    const char* fn = "XdmGenericRoute::modify";
    AucString condition(256);
    XdmCatalogEnum found = populate(platform, database, condition);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> populate=%d, route=%d", fn, __LINE__, static_cast<int>(found),
                     m_route.m_id);
    // The given index may be the target and not the present place. For a route stored at index 2,
    // named by its routing object and sent with index 5, the first lookup finds no row at 5; the
    // second, with the index set to 0, finds the row by its object. The wanted 5 is then put back,
    // and the update moves the route there.
    if (found != XDM_CAT_SUCCESS && m_route.m_id >= 1)
    {
        // Named by its list and routing object, with the index it moves to.
        const int32_t wanted = m_route.m_id;
        m_route.m_id = 0;
        found = populate(platform, database, condition);
        if (found == XDM_CAT_SUCCESS)
            byReference = true;
        // populate has filled in the stored index or left 0, so the wanted one is restored in
        // either case; the error text below uses it too.
        m_route.m_id = wanted;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> populate=%d, route=%d, refKey=%d", fn, __LINE__,
                         static_cast<int>(found), m_route.m_id, byReference ? 1 : 0);
    }
    identify();
    if (found != XDM_CAT_SUCCESS)
        return failWith(kGrcUnknownDestination, 1027, grcKeyword(), -m_identifier);
    // What the command leaves open comes from the stored row, each value
    // read on its own; the first that cannot be read refuses the modify with
    // the reply of its column.
    int32_t stored = 0;
    // Read from the database even if the caller gave an index, since m_route.m_id may already hold
    // the target.
    if (!readRouteNumber(platform, database, "ROUTE_ID", stored))
        return failWith(kGrcNotModified, 494, -m_identifier);
    // The translation route is found at the stored index.
    m_priorIndex = static_cast<uint32_t>(stored);
    if (m_route.m_id == 0)
        m_route.m_id = stored;
    // The open marker differs from field to field. Here a negative value is open, and 0 is a real
    // request to delete no digits.
    if (m_route.m_digitsToDelete < 0)
    {
        if (!readRouteNumber(platform, database, "DIGITS_TO_DELETE", stored))
            return failWith(kGrcNotModified, 502, -m_identifier);
        m_route.m_digitsToDelete = static_cast<decltype(m_route.m_digitsToDelete)>(stored);
    }
    // A single underscore stands for "not given". An empty text is a real value and is written as
    // it is.
    if (std::strcmp(m_route.m_digitsToInsert, "_") == 0 &&
        !readRouteText(platform, database, "DIGITS_TO_INSERT", m_route.m_digitsToInsert,
                       sizeof m_route.m_digitsToInsert))
        return failWith(kGrcNotModified, 501, -m_identifier);
    // For this field -1 is a value that gets stored; open starts at -2.
    if (m_route.m_natureOfAddress < -1)
    {
        if (!readRouteNumber(platform, database, "NOA", stored))
            return failWith(kGrcNotModified, 503, -m_identifier);
        m_route.m_natureOfAddress = static_cast<decltype(m_route.m_natureOfAddress)>(stored);
    }
    // Here, unlike the nature of address above, -1 already means open.
    if (m_route.m_cacSignaling < 0)
    {
        if (!readRouteNumber(platform, database, "CAC_SIGNALING", stored))
            return failWith(kGrcNotModified, 504, -m_identifier);
        m_route.m_cacSignaling = static_cast<decltype(m_route.m_cacSignaling)>(stored);
    }
    if (m_route.m_outDigitPulsing < -1)
    {
        if (!readRouteNumber(platform, database, "OUTGOING_DIGIT_PULSING", stored))
            return failWith(kGrcNotModified, 472, -m_identifier);
        m_route.m_outDigitPulsing = static_cast<decltype(m_route.m_outDigitPulsing)>(stored);
    }
    // Checked only now, so that the rules are applied to the complete route and not to one with
    // open fields.
    const XdmCatalogEnum valid = validateCreate(platform, database, false);
    if (valid != XDM_CAT_SUCCESS)
        return valid;
    // A new index (only a route named by its routing object moves) must be
    // free in the list: the translation list is keyed by it.
    int32_t taken = 0;
    // An unchanged index is not checked, because the count would find the route itself. A count
    // that cannot be read is refused in the same way as a taken index.
    if (byReference && static_cast<uint32_t>(m_route.m_id) != m_priorIndex &&
        (!xdmCountBound(platform, database,
                        "select count(*) from E164_ROUTE_T where DEST_ID = ? and SIGNALING = ? and BEARER = ?"
                        " and ROUTE_ID = ?",
                        {static_cast<int>(m_destinationId), static_cast<int>(m_signaling),
                         static_cast<int>(m_bearer), static_cast<int>(m_route.m_id)},
                        taken) ||
         taken != 0))
    {
        AucString position(192);
        identify(position, m_destinationId, m_destinationName, m_signaling, m_bearer, m_route.m_id);
        return failWith(kGrcIndexTaken, 475, -position);
    }
    // A route named by its routing object keeps that object, so the media server check is needed
    // only when the update writes the object.
    if (!byReference)
    {
        AucString text(160);
        XdmRoute::identify(text, m_route.m_referenceId, m_route.m_referenceNumber, referenceName,
                           m_route.m_referenceType);
        const XdmCatalogEnum media = XdmGenericDestination::validateMediaServer(
            platform, database, m_destinationId, m_route.m_referenceType, -text, m_reply);
        if (media != XDM_CAT_SUCCESS)
            return media;
    }
    // With neither an id nor a name the stored local toll becomes -1, so leaving it out removes
    // the link instead of keeping the old one. Otherwise the id and name must resolve, and the
    // resolved id is stored.
    if (m_route.m_localTollId < 1 && m_route.m_localTollName[0] == '\0')
        m_route.m_localTollId = -1;
    else
    {
        AucString toll(31);
        toll = m_route.m_localTollName;
        int32_t tollId = m_route.m_localTollId;
        if (XdmModel::populate(platform, database, tollId, toll, XDM_MODEL_LOCAL_TOLL, nullptr) != XDM_CAT_SUCCESS)
            return failWith(kGrcUnknownLocalToll, 1259);
        m_route.m_localTollId = tollId;
    }
    const XdmGenericRoute_t& r = m_route;
    // A route named by its routing object keeps that object and takes the
    // given index; any other route keeps its index and takes the object.
    const std::string head =
        byReference ? std::string("update E164_ROUTE_T set ROUTE_ID = ?,")
                    : std::string("update E164_ROUTE_T set REFERENCE_UNIQUE_ID = ?, REFERENCE_ID = ?, REFERENCE_TYPE = ?,");
    DBBindList values;
    if (byReference)
        values = {static_cast<int>(r.m_id)};
    else
        values = {static_cast<int>(r.m_referenceId), static_cast<int>(r.m_referenceNumber),
                  static_cast<int>(r.m_referenceType)};
    // The order has to follow the set list in the statement. The prefixed and local-numbers flags
    // appear twice because each "case when ? >= 0 then ?" uses one value for the test and one for
    // the assignment; a negative flag keeps the stored column.
    const DBBindList rest = {
        static_cast<int>(r.m_digitsToDelete),  std::string(r.m_digitsToInsert),
        static_cast<int>(r.m_natureOfAddress), static_cast<int>(r.m_cacSignaling),
        static_cast<int>(r.m_outDigitPulsing), static_cast<int>(r.m_localTollId),
        static_cast<int>(r.m_prefixed),        static_cast<int>(r.m_prefixed),
        std::string(r.m_subscriberPrefix),     std::string(r.m_nationalPrefix),
        std::string(r.m_internationalPrefix),  static_cast<int>(r.m_localNumbersOnly),
        static_cast<int>(r.m_localNumbersOnly)};
    values.insert(values.end(), rest.begin(), rest.end());
    // The formats cover the head and the common columns, and runOnSelection appends those of the
    // selection. By reference that is 1 + 13 = 14 entries, otherwise 3 + 13 = 16. A new column
    // needs its place in the text, the value list and both formats.
    const int32_t changed = runOnSelection(
        platform, database,
        head + " DIGITS_TO_DELETE = ?, DIGITS_TO_INSERT = ?, NOA = ?, CAC_SIGNALING = ?, OUTGOING_DIGIT_PULSING = ?,"
               " LTID = ?, PREFIXED = case when ? >= 0 then ? else PREFIXED end, SUBS_PREFIX = ?, NAT_PREFIX = ?,"
               " INT_PREFIX = ?, LOCAL_NUMBERS_ONLY = case when ? >= 0 then ? else LOCAL_NUMBERS_ONLY end",
        byReference ? "%d%d%s%d%d%d%d%d%d%s%s%s%d%d" : "%d%d%d%d%s%d%d%d%d%d%d%s%s%s%d%d", values);
    if (changed != 1)
        return failWith(kGrcNotModified, 1050, grcKeyword(), -m_identifier);
    // Only a route named by its routing object moves to another index.
    if (!byReference)
        m_route.m_id = static_cast<int32_t>(m_priorIndex);
    XDM_TRACE_CATALOG("XdmGenericRoute::modify", XDM_LEVEL_FLOW, 1047, grcKeyword(), -m_identifier);
    // The translation side follows once exactly one row was changed; it finds the route by
    // m_priorIndex. The modified counter and the success reply come after both steps have
    // succeeded.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kGrcNotModified, 1053, grcKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_E164_ROUTE, 1);
    xdmCatalogReply(m_reply, 1039, grcKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmGenericRoute::modify", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return XDM_CAT_SUCCESS;
}

// ---- set -----------------------------------------------------------------------------------------
XdmCatalogEnum XdmGenericRoute::validateSet(XdmPlatform& platform, XdmDatabaseServer&, bool)
{
    // Accepts four ways to name the route: by name, by unique id, by list and index, or by list
    // and routing object, the last with a valid type and a name, id or number. These match the
    // keys populate can select by. The new index is required in any case.
    AucString name(16);
    name = m_route.m_name;
    AucString referenceName(128);
    referenceName = m_route.m_referenceName;
    const bool list = (validateName(m_destinationName, XDM_NO_DEFAULT) || m_destinationId >= 1) &&
                      XdmGenericDestination::validateSignaling(m_signaling, XDM_ALLOW_DEFAULT) &&
                      XdmGenericDestination::validateBearer(m_bearer, platform.getMarket(), XDM_ALLOW_DEFAULT);
    const bool named = validateName(name, XDM_NO_DEFAULT) || m_route.m_uniqueId >= 1 ||
                       (list && XdmGenericDestination::validateRoute(m_route.m_id, XDM_NO_DEFAULT)) ||
                       (list && validateType(m_route.m_referenceType, XDM_NO_DEFAULT) &&
                        (validateName(referenceName, XDM_NO_DEFAULT) || m_route.m_referenceId >= 1 ||
                         m_route.m_referenceNumber >= 1));
    if (!named)
        return failWith(kGrcInvalid, 1071, grcKeyword());
    if (!XdmGenericDestination::validateRoute(m_newIndex, XDM_NO_DEFAULT))
        return failWith(kGrcBadIndex, 489, m_newIndex, -m_identifier);
    return XDM_CAT_SUCCESS;
}

// A set is nothing but a move to another index.
XdmCatalogEnum XdmGenericRoute::set(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    return prioritize(platform, database, server);
}

// Moves a route to a free index: find it, make sure the target is free, update the row, then the
// translation side. Routes are not swapped or shifted, so moving a route from 2 to 3 while another
// route holds 3 is refused.
XdmCatalogEnum XdmGenericRoute::prioritize(XdmPlatform& platform, XdmDatabaseServer& database,
                                           XdmTranslationServer* server)
{
    AucString condition(256);
    const XdmCatalogEnum found = populate(platform, database, condition);
    identify();
    if (found != XDM_CAT_SUCCESS)
        return failWith(kGrcUnknownRoute, 1027, grcKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmGenericRoute::prioritize", XDM_LEVEL_FLOW, 1023, grcKeyword(), -m_identifier);
    // Moving a route to its own index succeeds without an update and is not counted as a
    // modification. This also has to come before the check below, which would find the route
    // itself at the target.
    if (m_newIndex == m_route.m_id)
    {
        XDM_TRACE_CATALOG("XdmGenericRoute::prioritize", XDM_LEVEL_FLOW, 523, -m_identifier);
        xdmCatalogReply(m_reply, 523, -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    // The count must be read and be 0; a failed read is treated like a taken index.
    int32_t taken = 0;
    if (!xdmCountBound(platform, database,
                       "select count(*) from E164_ROUTE_T where DEST_ID = ? and SIGNALING = ? and BEARER = ?"
                       " and ROUTE_ID = ?",
                       {static_cast<int>(m_destinationId), static_cast<int>(m_signaling), static_cast<int>(m_bearer),
                        static_cast<int>(m_newIndex)},
                       taken) ||
        taken != 0)
    {
        AucString position(192);
        identify(position, m_destinationId, m_destinationName, m_signaling, m_bearer, m_newIndex);
        return failWith(kGrcIndexTaken, 475, -position);
    }
    // If the route was selected by its index, the selection still names the old one after this
    // update and no longer matches the moved row, so nothing may be read through it from here on.
    if (runOnSelection(platform, database, "update E164_ROUTE_T set ROUTE_ID = ?", "%d",
                       {static_cast<int>(m_newIndex)}) != 1)
        return failWith(kGrcNotModified, 526, -m_identifier, m_newIndex);
    XDM_TRACE_CATALOG("XdmGenericRoute::prioritize", XDM_LEVEL_FLOW, 525, -m_identifier, m_newIndex);
    // m_route.m_id still holds the index before the move, and m_newIndex the one after it.
    // translate gets the old place through m_priorIndex, as it does in modify.
    m_priorIndex = static_cast<uint32_t>(m_route.m_id);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kGrcNotModified, 527, -m_identifier, m_newIndex);
    platform.addModified(XDM_MODEL_E164_ROUTE, 1);
    xdmCatalogReply(m_reply, 524, -m_identifier, m_newIndex);
    XDM_TRACE_CATALOG("XdmGenericRoute::prioritize", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return XDM_CAT_SUCCESS;
}

// ---- remove --------------------------------------------------------------------------------------
XdmCatalogEnum XdmGenericRoute::validateRemove(XdmPlatform& platform, XdmDatabaseServer&, bool)
{
    // A unique id names one route, so asking for the whole list as well contradicts it and is
    // refused. Nothing else is checked in this case, because populate finds the row by the id
    // alone.
    if (m_uniqueId >= 1)
        return m_wholeList ? failWith(kGrcInvalid, 519, m_uniqueId) : XDM_CAT_SUCCESS;
    if (!validateName(m_destinationName, XDM_NO_DEFAULT) && !validateId(m_destinationId, XDM_NO_DEFAULT))
        return failWith(kGrcInvalid, 1071, xdmCategoryName(XDM_MODEL_E164_DESTINATION));
    if (!XdmGenericDestination::validateSignaling(m_signaling, XDM_ALLOW_DEFAULT))
        return failWith(kGrcBadCode, 433, StrSignaling(static_cast<int16_t>(m_signaling)), -m_identifier);
    if (!XdmGenericDestination::validateBearer(m_bearer, platform.getMarket(), XDM_ALLOW_DEFAULT))
        return failWith(kGrcBadCode, 482, StrBearer(static_cast<int16_t>(m_bearer)), -m_identifier);
    // With no routes listed, the caller has to ask for the whole list explicitly, so that a
    // forgotten list is not taken for a request to empty it.
    if (m_routeCount <= 0)
        return m_wholeList || m_uniqueId != 0 ? XDM_CAT_SUCCESS : failWith(kGrcInvalid, 520);
    // This compares the number as sent; m_routes itself holds no more than MAX_ROUTES entries, so
    // its size could not show the excess.
    if (m_routeCount > MAX_ROUTES)
    {
        AucString destination(96);
        XdmGenericDestination::identify(destination, m_destinationId, m_destinationName);
        return failWith(kGrcInvalid, 448, MAX_ROUTES, -destination);
    }
    // An entry needs a name or a valid index. All entries are checked before the first delete, so
    // one bad entry refuses the whole request.
    for (int32_t i = 0; i < m_routes.size(); ++i)
    {
        AucString name(16);
        name = m_routes.at(i).m_name;
        if (!validateName(name, XDM_NO_DEFAULT) && !XdmGenericDestination::validateRoute(m_routes.at(i).m_id, XDM_NO_DEFAULT))
            return failWith(kGrcInvalid, 480, m_routeCount);
    }
    return XDM_CAT_SUCCESS;
}

// Chooses among three ways to remove. A unique id comes first and needs no destination. Otherwise
// the destination must resolve, and then listed routes take precedence over the whole list.
XdmCatalogEnum XdmGenericRoute::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* server)
{
    if (m_uniqueId > 0)
        return removeOne(platform, database, server);
    if (XdmGenericDestination::populate(platform, database, m_destinationId, m_destinationName, nullptr) !=
        XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kGrcUnknownDestination, 1027, xdmCategoryName(XDM_MODEL_E164_DESTINATION), -m_identifier);
    }
    return m_routes.size() > 0 ? removeListed(platform, database, server) : removeList(platform, database, server);
}

// The common end of the three removals, called once the rows are deleted. It updates the
// translation side, counts the removal and lets the destination recount its lists. The callers
// must have set m_routes and m_wholeList to describe what was removed.
XdmCatalogEnum XdmGenericRoute::finishRemoval(XdmPlatform& platform, XdmDatabaseServer& database,
                                              XdmTranslationServer* server, int32_t removed,
                                              int translationFailed)
{
    identify();
    // translationFailed is the text number for a failure and also tells the callers apart: 470
    // comes from the two list removals, 1054 from removeOne. The texts take different arguments,
    // hence the two calls.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return translationFailed == 470 ? failWith(kGrcNotRemoved, 470, -m_identifier)
                                        : failWith(kGrcNotRemoved, translationFailed, grcKeyword(), -m_identifier);
    // A whole list gone from both stores is traced with its count before
    // the destination recounts its lists (which may still refuse).
    if (m_wholeList)
        XDM_TRACE_CATALOG("XdmGenericRoute::remove", XDM_LEVEL_FLOW, 467, removed, -m_identifier);
    platform.addRemoved(XDM_MODEL_E164_ROUTE, removed);
    // The recount works on a destination model of its own, which needs just the id and name. A
    // failure here is reported with a separate code, as the routes are already gone and counted.
    XdmGenericDestination destination;
    destination.setDestination(m_destinationId, -m_destinationName);
    destination.identify();
    if (destination.updateRouteLists(platform, database) != XDM_CAT_SUCCESS)
        return failWith(kGrcRouteListsNotUpdated, 429, -m_identifier);
    // One route by its unique id answers for itself.
    if (translationFailed == 470)
    {
        XDM_TRACE_CATALOG("XdmGenericRoute::remove", XDM_LEVEL_FLOW, 467, removed, -m_identifier);
        xdmCatalogReply(m_reply, 467, removed, -m_identifier);
    }
    return XDM_CAT_SUCCESS;
}

// Removes the route with the given unique id. populate fills in the rest of the route and its
// list, which finishRemoval needs for the translation side and for the recount.
XdmCatalogEnum XdmGenericRoute::removeOne(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    AucString condition(256);
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
        return failWith(kGrcNotRemoved, 1028, grcKeyword(), m_uniqueId);
    identify();
    XDM_TRACE_CATALOG("XdmGenericRoute::remove", XDM_LEVEL_FLOW, 1023, grcKeyword(), -m_identifier);
    // m_routes takes ownership of its entries, so the completed route is handed over as a separate
    // copy.
    auto copy = std::make_unique<XdmGenericRoute_t>();
    copy->set(m_route);
    // The delete has no values of its own, so the format and list are empty and the selection
    // supplies all binds.
    if (runOnSelection(platform, database, "delete from E164_ROUTE_T", "", {}) != 1)
        return failWith(kGrcNotRemoved, 1051, grcKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmGenericRoute::remove", XDM_LEVEL_FLOW, 1048, grcKeyword(), -m_identifier);
    // From here the model has the same shape that removeListed leaves: the removed routes in
    // m_routes, no whole-list flag and no unique id.
    m_routes.clear();
    m_routes.add(std::move(copy));
    m_wholeList = false;
    m_uniqueId = 0;
    const XdmCatalogEnum done = finishRemoval(platform, database, server, 1, 1054);
    if (done == XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmGenericRoute::remove", XDM_LEVEL_FLOW, 1040, grcKeyword(), -m_identifier);
        xdmCatalogReply(m_reply, 1040, grcKeyword(), -m_identifier);
    }
    return done;
}

// Deletes the listed routes one after the other, then replaces the list by the complete records
// populate has read and passes it to finishRemoval. The first route that cannot be found or
// deleted ends the loop with a refusal.
XdmCatalogEnum XdmGenericRoute::removeListed(XdmPlatform& platform, XdmDatabaseServer& database,
                                             XdmTranslationServer* server)
{
    // Collected apart from m_routes, which the loop is still reading.
    XdmOwnedList<XdmGenericRoute_t> removed;
    for (int32_t i = 0; i < m_routes.size(); ++i)
    {
        // Without this the unique id filled in for the previous route would win in populate and
        // select that route again.
        m_route.clear();
        m_route.m_id = m_routes.at(i).m_id;
        std::memcpy(m_route.m_name, m_routes.at(i).m_name, sizeof m_route.m_name);
        m_route.m_referenceType = -2;
        identify();
        XDM_TRACE_CATALOG("XdmGenericRoute::remove", XDM_LEVEL_DETAIL, 1023, grcKeyword(), -m_identifier);
        AucString condition(256);
        // With both a name and an index in a pair, populate selects by the name. Deleting anything
        // other than exactly one row counts as a failure.
        if (populate(platform, database, condition) != XDM_CAT_SUCCESS ||
            runOnSelection(platform, database, "delete from E164_ROUTE_T", "", {}) != 1)
            return failWith(kGrcNotRemoved, 1051, grcKeyword(), -m_identifier);
        XDM_TRACE_CATALOG("XdmGenericRoute::remove", XDM_LEVEL_FLOW, 1048, grcKeyword(), -m_identifier);
        auto copy = std::make_unique<XdmGenericRoute_t>();
        copy->set(m_route);
        removed.add(std::move(copy));
    }
    // The pairs as sent carry an index and a name; what goes on to the translation side are the
    // full routes, including their unique ids and routing objects.
    m_routes.clear();
    for (int32_t i = 0; i < removed.size(); ++i)
    {
        auto copy = std::make_unique<XdmGenericRoute_t>();
        copy->set(removed.at(i));
        m_routes.add(std::move(copy));
    }
    m_wholeList = false;
    m_uniqueId = 0;
    m_route.clear();
    m_route.m_referenceType = -2;
    return finishRemoval(platform, database, server, removed.size(), 470);
}

// Empties one list, given by destination, signalling and bearer. This repeats the whole-list check
// of validateRemove, because the delete below has no condition on single routes.
XdmCatalogEnum XdmGenericRoute::removeList(XdmPlatform& platform, XdmDatabaseServer& database,
                                           XdmTranslationServer* server)
{
    identify();
    if (!m_wholeList)
        return failWith(kGrcNotRemoved, 522);
    const DBBindList key = {static_cast<int>(m_destinationId), static_cast<int>(m_signaling),
                            static_cast<int>(m_bearer)};
    // The rows are counted first, since the number goes into the reply and also serves to check
    // the delete.
    int32_t count = 0;
    if (!xdmCountBound(platform, database,
                       "select count(*) from E164_ROUTE_T where DEST_ID = ? and SIGNALING = ? and BEARER = ?", key,
                       count))
        return failWith(kGrcListUnreadable, 468, 0, -m_identifier);
    // An empty list is a success with 0 routes removed. It ends here, so neither the translation
    // side nor the recount of the destination is touched.
    if (count == 0)
    {
        XDM_TRACE_CATALOG("XdmGenericRoute::remove", XDM_LEVEL_FLOW, 467, 0, -m_identifier);
        xdmCatalogReply(m_reply, 467, 0, -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    // The delete has to remove exactly the number counted. If the list held 4 routes and another
    // number was deleted, because rows came or went in between, the removal is refused.
    if (database.executeBound(platform, "delete from E164_ROUTE_T where DEST_ID = ? and SIGNALING = ? and BEARER = ?",
                              "%d%d%d", key) != count)
        return failWith(kGrcNotRemoved, 469, -m_identifier);
    return finishRemoval(platform, database, server, count, 470);
}
} // namespace XDM
