// The generic destination model's changes: load, create with the first
// route list, modify, remove with the reference check, translation data and
// the partner copy.
#include "XdmGenericDestinationModel.h"

#include "XdmCode.h"
#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmGenericRouteModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
// Values returned to the caller. The message number handed to failWith is separate and often
// differs: kGdcExists is 422 but is reported with message 423, and kGdcRouteNameTaken is 474 but
// goes out with 450 or 451.
constexpr XdmCatalogEnum kGdcNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kGdcInsertFailed = static_cast<XdmCatalogEnum>(42);
constexpr XdmCatalogEnum kGdcTranslationFailed = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum kGdcUnknownDestination = static_cast<XdmCatalogEnum>(421);
constexpr XdmCatalogEnum kGdcExists = static_cast<XdmCatalogEnum>(422);
constexpr XdmCatalogEnum kGdcRouteListsNotUpdated = static_cast<XdmCatalogEnum>(425);
constexpr XdmCatalogEnum kGdcNotRemoved = static_cast<XdmCatalogEnum>(426);
constexpr XdmCatalogEnum kGdcReferenced = static_cast<XdmCatalogEnum>(427);
constexpr XdmCatalogEnum kGdcUnknownPlan = static_cast<XdmCatalogEnum>(430);
constexpr XdmCatalogEnum kGdcRouteNameTaken = static_cast<XdmCatalogEnum>(474);
constexpr XdmCatalogEnum kGdcRoutesNotStored = static_cast<XdmCatalogEnum>(476);
constexpr XdmCatalogEnum kGdcNotModified = static_cast<XdmCatalogEnum>(477);
constexpr XdmCatalogEnum kGdcRoutesNotRemoved = static_cast<XdmCatalogEnum>(478);
constexpr XdmCatalogEnum kGdcUnknownLocalToll = static_cast<XdmCatalogEnum>(1259);
constexpr XdmCatalogEnum kGdcDefaultNotRenamed = static_cast<XdmCatalogEnum>(1280);
constexpr XdmCatalogEnum kGdcDefaultNotRemoved = static_cast<XdmCatalogEnum>(1281);
constexpr XdmCatalogEnum kGdcNotServed = static_cast<XdmCatalogEnum>(5);
// The row read with this list goes to XdmGenericDestination_t::set as raw bytes without any column
// description, so the order and number of columns must agree with the layout that set expects.
constexpr const char* kGdcDestColumns =
    "DEST_ID, DEST_NAME, ROUTE_LISTS, ATTRIBUTES, NUMBER_PLAN_ID, CAC, MIN_DEST_DIGITS, MAX_DEST_DIGITS, IS_DEFAULT";
// 21 columns but 20 placeholders: UNIQUE_ID is drawn from the sequence inside the statement, the
// rest is bound by insertRoutes. Column order, format string and bind list have to be changed
// together.
constexpr const char* kGdcRouteInsert =
    "insert into E164_ROUTE_T(UNIQUE_ID, ROUTE_ID, ROUTE_NAME, DEST_ID, BEARER, ATTRIBUTES, REFERENCE_ID,"
    " REFERENCE_TYPE, DIGITS_TO_DELETE, DIGITS_TO_INSERT, NOA, REFERENCE_UNIQUE_ID, SIGNALING, CAC_SIGNALING,"
    " OUTGOING_DIGIT_PULSING, LTID, PREFIXED, SUBS_PREFIX, NAT_PREFIX, INT_PREFIX, LOCAL_NUMBERS_ONLY)"
    " values(E164_ROUTE_T_ROUTE_ID_SEQ.NEXTVAL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// One conversion per placeholder, 20 in all. The strings are at positions 2, 9, 17, 18 and 19:
// route name, digits to insert and the three prefixes.
constexpr const char* kGdcRouteInsertFormat = "%d%s%d%d%d%d%d%d%s%d%d%d%d%d%d%d%s%s%s%d";

const char* kGdceyword() { return xdmCategoryName(XDM_MODEL_E164_DESTINATION); }

// Clears the whole field first, then copies at most size - 1 characters, so the result is
// terminated and leaves no old bytes behind it. A size of 7 keeps 6 characters; null text gives an
// empty field. The size must be at least 1, and text must not point into field, which is already
// zeroed when the copy starts.
void gdcCopyText(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text != nullptr)
        std::memcpy(field, text, ::strnlen(text, size - 1));
}

// The local-toll fields of a route before it is stored: 0, or 1259.
XdmCatalogEnum gdcNormalizeLocalToll(XdmPlatform& platform, XdmDatabaseServer& database, XdmGenericRoute_t& r)
{
    // Without a local toll id or name the route is an ordinary one: prefixes and flags that only
    // make sense with a local toll are cleared, the id becomes -1 for the LTID column, and the
    // digit manipulation the command gave is kept.
    if (r.m_localTollId < 1 && r.m_localTollName[0] == '\0')
    {
        r.m_subscriberPrefix[0] = r.m_nationalPrefix[0] = r.m_internationalPrefix[0] = '\0';
        r.m_prefixed = 0;
        r.m_localNumbersOnly = 0;
        r.m_localTollId = -1;
        return XDM_CAT_SUCCESS;
    }
    // With a local toll the route's own digit manipulation is dropped. What remains depends on
    // m_prefixed: a prefixed route keeps its three prefixes and gets nature of address 0, any
    // other loses the prefixes and gets -1.
    r.m_digitsToDelete = 0;
    r.m_digitsToInsert[0] = '\0';
    if (r.m_prefixed != 0)
        r.m_natureOfAddress = 0;
    else
    {
        r.m_subscriberPrefix[0] = r.m_nationalPrefix[0] = r.m_internationalPrefix[0] = '\0';
        r.m_natureOfAddress = -1;
    }
    // The lookup works on local copies, and the route takes over id and name only once it
    // succeeded. insertRoutes stores the id alone, so a local toll given by name has to be
    // resolved here before the insert.
    AucString name(31);
    name = r.m_localTollName;
    int32_t id = r.m_localTollId;
    if (XdmModel::populate(platform, database, id, name, XDM_MODEL_LOCAL_TOLL, nullptr) != XDM_CAT_SUCCESS)
        return kGdcUnknownLocalToll;
    r.m_localTollId = id;
    gdcCopyText(r.m_localTollName, sizeof r.m_localTollName, -name);
    return XDM_CAT_SUCCESS;
}
} // namespace

// Replaces the contents of routes with the stored routes of one list, identified by destination,
// signalling and bearer. True with an empty list means that no routes are stored. After false the
// list may hold some of the routes and must not be used.
bool readListRoutes(XdmPlatform& platform, XdmDatabaseServer& database, int32_t destId, int32_t signaling,
                    int32_t bearer, XdmOwnedList<XdmGenericRoute_t>& routes)
{
    routes.clear();
    const DBBindList key = {static_cast<int>(destId), static_cast<int>(signaling), static_cast<int>(bearer)};
    // Counting first separates an empty list, which is a valid answer, from a failed read: further
    // down, missing data is treated as an error.
    int32_t count = 0;
    if (!xdmCountBound(platform, database,
                       "select count(*) from E164_ROUTE_T where DEST_ID = ? and SIGNALING = ? and BEARER = ?", key,
                       count))
        return false;
    if (count == 0)
        return true;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmReadBound(
        platform, database, XDM_MODEL_E164_ROUTE,
        "select * from E164_ROUTE_T where DEST_ID = ? and SIGNALING = ? and BEARER = ? order by ROUTE_ID",
        "select count(*) from E164_ROUTE_T where DEST_ID = ? and SIGNALING = ? and BEARER = ?", 0, key, bytes, rows,
        code);
    // The buffer is cut into rows by this width, so it must be positive and the byte count must
    // cover all rows: 3 rows of width 200 need at least 600 bytes. More rows than MAX_ROUTES are
    // refused before any record is built.
    const int32_t width = xdmRowWidth(database, XDM_MODEL_E164_ROUTE);
    if (data == nullptr || width < 1 || rows > XdmGenericDestination::MAX_ROUTES || bytes < rows * width)
        return false;
    // The query orders by ROUTE_ID, so the list ends up in route index order. One row that set
    // refuses fails the whole read.
    for (int32_t i = 0; i < rows; ++i)
    {
        auto route = std::make_unique<XdmGenericRoute_t>();
        if (!route->set(data.get() + static_cast<std::ptrdiff_t>(i) * width))
            return false;
        routes.add(std::move(route));
    }
    return true;
}

// Loads one destination into record without touching the object's members. An id of 1 or more
// takes precedence and the name is then ignored. No usable key, a failed read, no row and a row
// that is too short all give kGdcUnknownDestination.
XdmCatalogEnum XdmGenericDestination::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                               const AucString& name, XdmGenericDestination_t& record,
                                               AucString* condition)
{
    std::string select = std::string("select ") + kGdcDestColumns + " from E164_DEST_T where ";
    DBBindList binds;
    char text[96];
    if (id >= 1)
    {
        select += "DEST_ID = ?";
        binds = {static_cast<int>(id)};
        std::snprintf(text, sizeof(text), "DEST_ID = %d", id);
    }
    else if (name.length() > 0)
    {
        select += "DEST_NAME = ?";
        binds = {std::string(-name)};
        // This text is for the caller's condition only and is cut to fit the buffer. The query
        // itself binds the name as a parameter, so the name never becomes part of the statement.
        std::snprintf(text, sizeof(text), "DEST_NAME = '%s'", -name);
    }
    else
        return kGdcUnknownDestination;
    // Filled before the read, so the caller has the text even when the destination is not found.
    if (condition != nullptr)
        *condition = text;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_E164_DESTINATION, select.c_str(),
                                                nullptr, XDM_QUERY_ONE_ROW_FIRST, binds, bytes, rows, code);
    if (data == nullptr || rows < 1 || bytes < xdmRowWidth(database, XDM_MODEL_E164_DESTINATION) ||
        !record.set(data.get()))
        return kGdcUnknownDestination;
    return XDM_CAT_SUCCESS;
}

// Merges the stored destination into the command held by this object: values the command left open
// are taken from the row, and the digit range flags are worked out anew. The condition is written
// only on success. create uses this as an existence check, modify and remove as their load.
XdmCatalogEnum XdmGenericDestination::populate(XdmPlatform& platform, XdmDatabaseServer& database,
                                               AucString& condition)
{
    XdmGenericDestination_t record;
    // The outcome is kept but not acted on until the number plan is resolved. create expects the
    // destination to be missing and still needs a resolved plan id for its insert, and an unknown
    // plan has to be reported in that case too.
    const XdmCatalogEnum found = populate(platform, database, m_destinationId, m_destinationName, record, nullptr);
    // A plan name of "_" counts as not given.
    const bool planGiven = m_numberPlanId >= 1 ||
                           (m_numberPlanName.length() > 0 && std::strcmp(-m_numberPlanName, "_") != 0);
    if (planGiven &&
        XdmCode::populatePlan(platform, database, m_numberPlanId, m_numberPlanName, m_numberPlanType) !=
            XDM_CAT_SUCCESS)
    {
        AucString plan(96);
        XdmModel::identify(plan, m_numberPlanId, m_numberPlanName);
        identify();
        return failWith(kGdcUnknownPlan, 430, -plan, -m_identifier);
    }
    if (found != XDM_CAT_SUCCESS)
        return found;
    m_destinationId = record.m_id;
    m_destinationName = record.m_name;
    // Without a plan in the command the stored one applies, and the type is derived from its id.
    if (!planGiven)
    {
        m_numberPlanId = record.m_numberPlanId;
        m_numberPlanType = XdmCode::getNumberPlanType(m_numberPlanId);
    }
    char text[48];
    std::snprintf(text, sizeof(text), "DEST_ID = %d", m_destinationId);
    condition = text;
    // The flag ends up set only for a real change. With 5 stored, a command value of 7 sets it, a
    // value of 5 leaves it clear, and a negative value means not given: the member becomes 5 and
    // the flag stays clear. The maximum follows the same rule.
    m_updateFlags &= ~UPDATE_EDD_MIN;
    if (m_eddMin >= 0 && m_eddMin != record.m_eddMin)
        m_updateFlags |= UPDATE_EDD_MIN;
    else if (m_eddMin < 0)
        m_eddMin = record.m_eddMin;
    m_updateFlags &= ~UPDATE_EDD_MAX;
    if (m_eddMax >= 0 && m_eddMax != record.m_eddMax)
        m_updateFlags |= UPDATE_EDD_MAX;
    else if (m_eddMax < 0)
        m_eddMax = record.m_eddMax;
    // Taken from the row whatever the command said; modify and remove rely on it to protect the
    // default destination.
    m_isDefault = record.m_isDefault;
    return XDM_CAT_SUCCESS;
}

// The statement has no destination in its condition, so a route name is compared with the routes
// of every destination and every list.
bool XdmGenericDestination::routeNameTaken(XdmPlatform& platform, XdmDatabaseServer& database, const char* name,
                                           bool& failed) const
{
    int32_t count = 0;
    failed = !xdmCountBound(platform, database, "select count(*) from E164_ROUTE_T where ROUTE_NAME = ?",
                            {std::string(name)}, count);
    return count > 0;
}

// Inserts the destination row and puts the new id into m_destinationId, which insertRoutes then
// writes into each route. It must therefore run before insertRoutes.
XdmCatalogEnum XdmGenericDestination::insertDestination(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const char* fn = "XdmGenericDestination::create";
    int32_t id = 0;
    // The id is drawn ahead of the insert instead of inside it, because it is needed afterwards
    // for the routes and the translation data. The && skips the insert if no id was obtained.
    const bool taken = xdmCountBound(platform, database, "select E164_DEST_T_DEST_ID_SEQ.NEXTVAL", {}, id);
    // ROUTE_LISTS starts at 1 when the command brings routes, since they share one signalling and
    // bearer and so form a single list, and at 0 otherwise. IS_DEFAULT is fixed to 0: a
    // destination created here is not a default one.
    const bool inserted =
        taken && database.executeBound(platform,
                                       "insert into E164_DEST_T(DEST_ID, DEST_NAME, ROUTE_LISTS, ATTRIBUTES,"
                                       " NUMBER_PLAN_ID, CAC, MIN_DEST_DIGITS, MAX_DEST_DIGITS, IS_DEFAULT)"
                                       " values(?, ?, ?, ?, ?, ?, ?, ?, 0)",
                                       "%d%s%d%d%d%s%d%d",
                                       {static_cast<int>(id), std::string(-m_destinationName),
                                        m_routes.size() > 0 ? 1 : 0, static_cast<int>(m_destinationAttributes),
                                        static_cast<int>(m_numberPlanId), std::string(-m_carrierAccessCode),
                                        static_cast<int>(m_eddMin), static_cast<int>(m_eddMax)}) == 1;
    if (!inserted)
    {
        // Finds the reason after the failure: if ids are still available the insert itself failed,
        // otherwise the id range is used up.
        if (database.availableId(platform, XDM_MODEL_E164_DESTINATION) == XDM_CAT_SUCCESS)
            return failWith(kGdcInsertFailed, 1049, kGdceyword(), -m_identifier);
        return failWith(kGdcNoIdLeft, 46);
    }
    // Set only after the row exists; the identifier is then rebuilt so that the trace and later
    // messages describe the new destination.
    m_destinationId = id;
    identify();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1044, kGdceyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Stores the routes in list order and stops at the first one that fails. inserted counts the rows
// written up to then.
XdmCatalogEnum XdmGenericDestination::insertRoutes(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   int32_t& inserted)
{
    inserted = 0;
    for (XdmGenericRoute_t* r = m_routes.first(); r != nullptr; r = m_routes.next())
    {
        // Bearer, signalling and attributes come from the destination object, not from the route,
        // so all rows of a list carry the same values. Mind the crossed names: m_referenceNumber
        // goes into REFERENCE_ID and m_referenceId into REFERENCE_UNIQUE_ID.
        const int32_t rows = database.executeBound(
            platform, kGdcRouteInsert, kGdcRouteInsertFormat,
            {static_cast<int>(r->m_id), std::string(r->m_name), static_cast<int>(m_destinationId),
             static_cast<int>(m_bearer), static_cast<int>(m_attributes), static_cast<int>(r->m_referenceNumber),
             static_cast<int>(r->m_referenceType), static_cast<int>(r->m_digitsToDelete),
             std::string(r->m_digitsToInsert), static_cast<int>(r->m_natureOfAddress),
             static_cast<int>(r->m_referenceId), static_cast<int>(m_signaling), static_cast<int>(r->m_cacSignaling),
             static_cast<int>(r->m_outDigitPulsing), static_cast<int>(r->m_localTollId),
             static_cast<int>(r->m_prefixed), std::string(r->m_subscriberPrefix), std::string(r->m_nationalPrefix),
             std::string(r->m_internationalPrefix), static_cast<int>(r->m_localNumbersOnly)});
        if (rows != 1)
        {
            if (database.availableId(platform, XDM_MODEL_E164_ROUTE) != XDM_CAT_SUCCESS)
                return failWith(kGdcNoIdLeft, 46);
            return failWith(kGdcRoutesNotStored, 454, -m_identifier, StrSignaling(static_cast<int16_t>(m_signaling)),
                            StrBearer(static_cast<int16_t>(m_bearer)), r->m_id);
        }
        XDM_TRACE_CATALOG("XdmGenericDestination::create", XDM_LEVEL_FLOW, 453, r->m_id, -m_identifier);
        ++inserted;
    }
    return XDM_CAT_SUCCESS;
}

// Runs in three stages: all checks on the destination and its routes, then the destination row
// followed by its routes, then the translation data. The checks come first so that a refused
// command has not written anything. Counters and the success reply are left to the very end.
XdmCatalogEnum XdmGenericDestination::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                             XdmTranslationServer* server)
{
    AucString condition(96);
    identify();
    const XdmCatalogEnum loaded = populate(platform, database, condition);
    // Here a successful load is the error, as the destination already exists. An unknown plan has
    // already set its reply inside populate; the remaining result, destination not found, is the
    // normal way on.
    if (loaded == XDM_CAT_SUCCESS)
        return failWith(kGdcExists, 423, -m_identifier);
    if (loaded == kGdcUnknownPlan)
        return kGdcUnknownPlan;
    // A new destination: the id given by the command is not used.
    m_destinationId = 0;
    identify();
    // The announced m_routeCount is checked along with the actual list, so a command that
    // announces too many routes is refused even if the list holds fewer.
    if (m_routes.size() > MAX_ROUTES || m_routeCount > MAX_ROUTES)
        return failWith(kGdcRoutesNotStored, 448, MAX_ROUTES, -m_identifier);
    // The list keeps the position of first() and next() itself, so nothing called in this loop may
    // walk m_routes the same way. The duplicate check further down uses at() with indexes and does
    // not disturb it.
    for (XdmGenericRoute_t* r = m_routes.first(); r != nullptr; r = m_routes.next())
    {
        // validateReference receives m_reply for its own message, which is why its result is
        // returned without failWith.
        const XdmCatalogEnum reference = XdmGenericRoute::validateReference(platform, database, 0, *r, m_reply);
        if (reference != XDM_CAT_SUCCESS)
            return reference;
        bool failed = false;
        if (r->m_name[0] != '\0' && routeNameTaken(platform, database, r->m_name, failed))
            return failWith(kGdcRouteNameTaken, 450, r->m_name);
        // Changes the route in place: insertRoutes and translate later work with the normalised
        // values, not with those of the command.
        if (gdcNormalizeLocalToll(platform, database, *r) != XDM_CAT_SUCCESS)
            return failWith(kGdcUnknownLocalToll, 1259);
    }
    // Route indexes are unique within the list (the translation list is
    // keyed by them): a second route of the same index is refused.
    for (int32_t i = 0; i < m_routes.size(); ++i)
        for (int32_t j = 0; j < i; ++j)
            if (m_routes.at(i).m_id == m_routes.at(j).m_id)
                return failWith(kGdcRouteNameTaken, 451, -m_identifier, StrSignaling(static_cast<int16_t>(m_signaling)),
                                StrBearer(static_cast<int16_t>(m_bearer)), m_routes.at(i).m_id);
    // First write of the command; everything above only reads the database or changes members.
    XdmCatalogEnum result = insertDestination(platform, database);
    if (result != XDM_CAT_SUCCESS)
        return result;
    int32_t inserted = 0;
    result = insertRoutes(platform, database, inserted);
    if (result != XDM_CAT_SUCCESS)
        return result;
    if (inserted != m_routes.size())
        return failWith(kGdcRoutesNotStored, 457, -m_identifier, inserted);
    XDM_TRACE_CATALOG("XdmGenericDestination::create", XDM_LEVEL_FLOW, 456, -m_identifier, inserted);
    // Translation data follows the database: it needs the id assigned by insertDestination, and
    // calls should not be routed to a destination whose rows could not be stored.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kGdcTranslationFailed, 458, -m_identifier, inserted);
    platform.addCreated(XDM_MODEL_E164_DESTINATION, 1);
    platform.addCreated(XDM_MODEL_E164_ROUTE, inserted);
    xdmCatalogReply(m_reply, 455, -m_identifier, inserted);
    return XDM_CAT_SUCCESS;
}

// Changes the attributes of one route list, in all its rows at once. Attribute bits the command
// did not name keep their stored value, and the merged result is left in m_attributes for
// translate and the reply.
XdmCatalogEnum XdmGenericDestination::updateListAttributes(XdmPlatform& platform, XdmDatabaseServer& database)
{
    // The low five update flags sit at the same positions as the attribute bits they stand for, so
    // they serve directly as the mask for the merge below.
    const int32_t listFlags = m_updateFlags & 0x1F;
    int32_t count = 0;
    const DBBindList key = {static_cast<int>(m_destinationId), static_cast<int>(m_signaling),
                            static_cast<int>(m_bearer)};
    // A list exists only through its route rows, so without rows there is nothing that could carry
    // the attributes.
    if (!xdmCountBound(platform, database,
                       "select count(*) from E164_ROUTE_T where DEST_ID = ? and SIGNALING = ? and BEARER = ?", key,
                       count) ||
        count < 1)
        return failWith(kGdcNotModified, 449, count, -m_identifier, StrSignaling(static_cast<int16_t>(m_signaling)),
                        StrBearer(static_cast<int16_t>(m_bearer)));
    int32_t stored = 0;
    // Stays the command's full value if the stored attributes cannot be read; the merge then does
    // not take place.
    int32_t attributes = m_attributes;
    // Reads the attribute value itself through the count helper, as the query yields one integer.
    // A single row is enough because insertRoutes and the update below give all rows of a list the
    // same attributes.
    if (xdmCountBound(platform, database,
                      "select ATTRIBUTES from E164_ROUTE_T where DEST_ID = ? and SIGNALING = ? and BEARER = ?"
                      " limit 1",
                      key, stored))
    {
        const char* fn = "XdmGenericDestination::modify";
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 463, -m_identifier, static_cast<int>(stored));
        // The two fallbacks to the local plan exclude each other.
        if ((m_attributes & 16) != 0 && (stored & 8) != 0)
        {
            // Without this the merge would keep both bits, since the command's mask need not cover
            // the old one. The branch below does the same the other way round.
            stored &= ~8;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                             "%s:%d> Unset Fallback to Local NP w Dialed Number: New Attrs=%d, unset bit %d of "
                             "retrieved attrs=%d",
                             fn, __LINE__, static_cast<int>(m_attributes), 3, static_cast<int>(stored));
        }
        else if ((m_attributes & 8) != 0 && (stored & 16) != 0)
        {
            stored &= ~16;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                             "%s:%d> Unset Fallback to Local NP w Modified Number: New Attrs=%d, unset bit %d of "
                             "retrieved attrs=%d",
                             fn, __LINE__, static_cast<int>(m_attributes), 4, static_cast<int>(stored));
        }
        // Example: stored 9, command attributes 16, mask 16. Bit 8 was cleared above, leaving 1,
        // and the merge gives 16 | 1 = 17. Had bit 8 stayed, the result would be 25 with both
        // fallbacks set.
        attributes = (m_attributes & listFlags) | (stored & ~listFlags);
    }
    else
        XDM_TRACE_CATALOG("XdmGenericDestination::modify", XDM_LEVEL_RESULT, 464, -m_identifier);
    if (database.executeBound(platform,
                              "update E164_ROUTE_T set ATTRIBUTES = ? where DEST_ID = ? and SIGNALING = ? and BEARER = ?",
                              "%d%d%d%d",
                              {static_cast<int>(attributes), static_cast<int>(m_destinationId),
                               static_cast<int>(m_signaling), static_cast<int>(m_bearer)}) < 1)
        return failWith(kGdcNotModified, 460, -m_identifier, StrSignaling(static_cast<int16_t>(m_signaling)),
                        StrBearer(static_cast<int16_t>(m_bearer)), StrRouteListAttributes(m_attributes));
    // modify sends m_attributes to the translation server afterwards, so it has to hold the merged
    // value that was stored, not the partial one from the command.
    m_attributes = static_cast<int16_t>(attributes);
    return XDM_CAT_SUCCESS;
}

// Applies up to two independent changes: the destination row (name, digit range) and the
// attributes of one route list. After either one the complete list is read back and handed to the
// translation server.
XdmCatalogEnum XdmGenericDestination::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                             XdmTranslationServer* server)
{
    AucString condition(96);
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kGdcUnknownDestination, 1027, kGdceyword(), -m_identifier);
    }
    identify();
    // An empty name, "_" and the current name all mean no rename, so repeating the present name
    // does not run into the check for existing names.
    const bool rename = m_newName.length() > 0 && std::strcmp(-m_newName, "_") != 0 &&
                        std::strcmp(-m_newName, -m_destinationName) != 0;
    if (rename)
    {
        if (m_isDefault)
            return failWith(kGdcDefaultNotRenamed, 1280, -m_identifier);
        int32_t taken = 0;
        // A count that fails refuses the rename just like a name in use.
        if (!xdmCountBound(platform, database, "select count(*) from E164_DEST_T where DEST_NAME = ?",
                           {std::string(-m_newName)}, taken) ||
            taken > 0)
            return failWith(kGdcExists, 423, -m_newName);
    }
    const bool destinationUpdate = rename || (m_updateFlags & (UPDATE_EDD_MIN | UPDATE_EDD_MAX)) != 0;
    if (destinationUpdate)
    {
        // One statement, the columns the command changes; the others keep
        // their stored values.
        const bool newMin = (m_updateFlags & UPDATE_EDD_MIN) != 0;
        const bool newMax = (m_updateFlags & UPDATE_EDD_MAX) != 0;
        // Each column has a switch and a value. If only the maximum changes to 10, the binds are 0
        // and the old minimum, 1 and 10, 0 and the new name, then the id: MIN_DEST_DIGITS and
        // DEST_NAME are set to themselves. Exactly one row must be affected.
        const int32_t changed = database.executeBound(
            platform,
            "update E164_DEST_T set MIN_DEST_DIGITS = case when ? = 1 then ? else MIN_DEST_DIGITS end,"
            " MAX_DEST_DIGITS = case when ? = 1 then ? else MAX_DEST_DIGITS end,"
            " DEST_NAME = case when ? = 1 then ? else DEST_NAME end where DEST_ID = ?",
            "%d%d%d%d%d%s%d",
            {newMin ? 1 : 0, static_cast<int>(m_eddMin), newMax ? 1 : 0, static_cast<int>(m_eddMax),
             rename ? 1 : 0, std::string(-m_newName), static_cast<int>(m_destinationId)});
        if (changed != 1)
            return failWith(kGdcNotModified, 449, 0, -m_identifier, StrSignaling(static_cast<int16_t>(m_signaling)),
                            StrBearer(static_cast<int16_t>(m_bearer)));
        // translate and the reply below work from m_destinationName, so it has to follow the
        // stored name.
        if (rename)
            m_destinationName = m_newName;
        // These two flags are done with; what remains in the low five bits concerns the route
        // list.
        m_updateFlags &= ~(UPDATE_EDD_MIN | UPDATE_EDD_MAX);
    }
    const bool listUpdate = (m_updateFlags & 0x1F) != 0;
    if (listUpdate)
    {
        const XdmCatalogEnum updated = updateListAttributes(platform, database);
        if (updated != XDM_CAT_SUCCESS)
            return updated;
    }
    // A command that changes nothing succeeds without a reply text, without counters and without
    // touching the translation data.
    if (!destinationUpdate && !listUpdate)
        return XDM_CAT_SUCCESS;
    // The translation list of the command's signalling and bearer is
    // replaced by what it is given: it is given the stored routes, so that a
    // rename or a new digit range keeps the routes the calls are routed to.
    if (!readListRoutes(platform, database, m_destinationId, m_signaling, m_bearer, m_routes))
        return failWith(kGdcNotModified, 449, 0, -m_identifier, StrSignaling(static_cast<int16_t>(m_signaling)),
                        StrBearer(static_cast<int16_t>(m_bearer)));
    // The name may have changed since the identifier was last built.
    identify();
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kGdcNotModified, 461, -m_identifier, StrSignaling(static_cast<int16_t>(m_signaling)),
                        StrBearer(static_cast<int16_t>(m_bearer)), StrRouteListAttributes(m_attributes));
    if (destinationUpdate)
    {
        platform.addModified(XDM_MODEL_E164_DESTINATION, 1);
        xdmCatalogReply(m_reply, 1039, kGdceyword(), -m_identifier);
    }
    if (listUpdate)
    {
        // Counted as one modification, however many route rows the list has.
        platform.addModified(XDM_MODEL_E164_ROUTE, 1);
        xdmCatalogReply(m_reply, 459, -m_identifier, StrSignaling(static_cast<int16_t>(m_signaling)),
                        StrBearer(static_cast<int16_t>(m_bearer)), StrRouteListAttributes(m_attributes));
    }
    return XDM_CAT_SUCCESS;
}

// Deletes the routes of all the destination's lists, then checks for references from elsewhere,
// then deletes the destination row and last the translation data. The order matters, because the
// reference check also counts routes.
XdmCatalogEnum XdmGenericDestination::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                             XdmTranslationServer* server)
{
    AucString condition(96);
    const XdmCatalogEnum loaded = populate(platform, database, condition);
    identify();
    if (loaded != XDM_CAT_SUCCESS)
        return failWith(kGdcUnknownDestination, 1027, kGdceyword(), -m_identifier);
    // Known only after populate, which takes the default mark from the stored row.
    if (m_isDefault)
        return failWith(kGdcDefaultNotRemoved, 1281, -m_identifier);
    // Only a negative result is a failure: a destination without routes deletes zero rows and goes
    // on.
    if (database.executeBound(platform, "delete from E164_ROUTE_T where DEST_ID = ?", "%d",
                              {static_cast<int>(m_destinationId)}) < 0)
        return failWith(kGdcRoutesNotRemoved, 466, -m_identifier);
    XDM_TRACE_CATALOG("XdmGenericDestination::remove", XDM_LEVEL_FLOW, 466, -m_identifier);
    // Has to run between the route deletion and the reference check, because that check reads the
    // ROUTE_LISTS column of this destination and a value left above zero would block the removal.
    if (updateRouteLists(platform, database) != XDM_CAT_SUCCESS)
        return failWith(kGdcRouteListsNotUpdated, 1050, kGdceyword(), -m_identifier);
    // The destination's own routes are gone by now, so they cannot count as references to it. The
    // reply was already set by parentReferences.
    if (parentReferences(platform, database) != XDM_CAT_SUCCESS)
        return kGdcReferenced;
    // Unlike with the routes, exactly one row is expected here.
    if (database.executeBound(platform, "delete from E164_DEST_T where DEST_ID = ?", "%d",
                              {static_cast<int>(m_destinationId)}) != 1)
        return failWith(kGdcNotRemoved, 1051, kGdceyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmGenericDestination::remove", XDM_LEVEL_FLOW, 1048, kGdceyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kGdcNotRemoved, 1054, kGdceyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_E164_DESTINATION, 1);
    xdmCatalogReply(m_reply, 1040, kGdceyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Entry for callers that hold base class pointers. A null pointer and a record of another type
// both end as null after the dynamic_cast and are refused before anything is counted.
XdmCatalogEnum XdmGenericDestination::countReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                      XdmBase_t* record, XdmBaseRef_t* reference)
{
    auto* destination = dynamic_cast<XdmGenericDestination_t*>(record);
    auto* counts = dynamic_cast<XdmGenericDestinationRef_t*>(reference);
    if (destination == nullptr || counts == nullptr)
    {
        XDM_TRACE_CATALOG("XdmGenericDestination::countReferences", XDM_LEVEL_WARNING, 3);
        return XDM_CAT_EXCEPTION;
    }
    return countReferences(platform, database, destination->m_id, destination->m_bearer, destination->m_signaling,
                           *counts);
}

// Fills one slot of reference per kind of referring row. The first query that fails ends the
// count, and the slots filled up to then are incomplete, so the counts are usable only on success.
XdmCatalogEnum XdmGenericDestination::countReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                      int32_t destId, int16_t bearer, int16_t signaling,
                                                      XdmGenericDestinationRef_t& reference)
{
    reference.clear();
    // A query reports how many rows refer; any other command only needs to
    // know whether one does, so each count stops at the first row.
    const bool inQuery = m_commandType == XDM_COMMAND_QUERY;
    // Also supplies the parenthesis that the statements below leave open. Outside a query the
    // subselect then ends in " limit 1)", which makes each such count 0 or 1.
    const std::string limit = inQuery ? ")" : " limit 1)";
    if (m_fileTag == ROUTE_LIST_FILE)
    {
        // A route-list record refers to the routes of its own list only.
        int32_t n = 0;
        const std::string statement =
            "select count(*) from (select 1 from E164_ROUTE_T where DEST_ID = ? and BEARER = ? and SIGNALING = ?" +
            limit;
        if (!xdmCountBound(platform, database, statement.c_str(),
                           {static_cast<int>(destId), XlaBearer(bearer), XlaSignaling(signaling)}, n))
        {
            XDM_TRACE_CATALOG("XdmGenericDestination::countReferences", XDM_LEVEL_WARNING, 45, statement.c_str());
            return XDM_CAT_NOT_FOUND;
        }
        // The only slot filled for a route list; the others stay as clear() left them.
        reference.m_counts[XdmGenericDestinationRef_t::ROUTES] = n;
        return XDM_CAT_SUCCESS;
    }
    struct sCount
    {
        // Index into m_counts of the result record, so the order of the table rows does not
        // matter.
        int m_slot;
        // Counted only outside a query command.
        bool m_outsideQuery;
        // The stored value itself, not a row count.
        bool m_value;
        // A row count ends inside its subselect and is completed by limit; a statement marked
        // m_value is complete and used as it stands.
        const char* m_statement;
    };
    // Each statement takes the destination id as its single parameter. A new entry has to keep to
    // that and leave its parenthesis open, unless it is marked as a value.
    static const sCount kCounts[] = {
        {XdmGenericDestinationRef_t::ROUTE_LISTS, true, true, "select ROUTE_LISTS from E164_DEST_T where DEST_ID = ?"},
        {XdmGenericDestinationRef_t::HOME_DNS, true, false,
         "select count(*) from (select 1 from E164_DN_T where DEST_TYPE = 3 and DEST_ID = ?"},
        {XdmGenericDestinationRef_t::PS_DEST, true, false,
         "select count(*) from (select 1 from E164_PERIOD_SCHEDULE_T where PS_DEST_ID = ?"},
        {XdmGenericDestinationRef_t::TREATMENTS, true, false,
         "select count(*) from (select 1 from TREATMENT_T where TRT_DEST_TYPE = 3 and TRT_DEST_ID = ?"},
        {XdmGenericDestinationRef_t::REROUTE_DEST, true, false,
         "select count(*) from (select 1 from NTM_TGRP_CTRL_T where REROUTE_DEST_ID = ?"},
        {XdmGenericDestinationRef_t::ROUTES, false, false,
         "select count(*) from (select 1 from E164_ROUTE_T where DEST_ID = ?"},
        {XdmGenericDestinationRef_t::DN_CODES, false, false,
         "select count(*) from (select 1 from E164_CODE_T where DEST_TYPE = 3 and DEST_ID = ?"},
        {XdmGenericDestinationRef_t::PREFIX_ACCESS_CODES, false, false,
         "select count(*) from (select 1 from PREFIX_ACCESS_CODE_T where PAC_DEST_TYPE = 3 and PAC_DEST_ID = ?"},
        {XdmGenericDestinationRef_t::ORIGIN_ROUTES, false, false,
         "select count(*) from (select 1 from ORIG_DEST_ROUTE_SEL_T where DEST_TYPE = 3 and DEST_ID = ?"},
        {XdmGenericDestinationRef_t::CODE_PROCESSES, false, false,
         "select count(*) from (select 1 from CODE_PROCESSING_T where DEST_TYPE = 3 and DEST_ID = ?"},
        {XdmGenericDestinationRef_t::DOC_DEST, false, false,
         "select count(*) from (select 1 from DOMAIN_CODE_T where DOC_DEST_TYPE = 3 and DOC_DEST_ID = ?"},
    };
    for (const sCount& c : kCounts)
    {
        // The skipped slots keep their cleared state, so in a query they do not mean that nothing
        // refers to the destination.
        if (c.m_outsideQuery && inQuery)
            continue;
        // The limit must not be added to a value statement, which has no open subselect.
        // ROUTE_LISTS can therefore be above 1 even where the row counts stop at 1.
        const std::string statement = c.m_value ? std::string(c.m_statement) : c.m_statement + limit;
        int32_t n = 0;
        if (!xdmCountBound(platform, database, statement.c_str(), {static_cast<int>(destId)}, n))
        {
            XDM_TRACE_CATALOG("XdmGenericDestination::countReferences", XDM_LEVEL_WARNING, 45, statement.c_str());
            return XDM_CAT_NOT_FOUND;
        }
        reference.m_counts[c.m_slot] = n;
    }
    return XDM_CAT_SUCCESS;
}

// Returns XDM_CAT_SUCCESS when nothing refers to the destination. Otherwise the reply is set and
// the sum of the counts is returned as the enum: it is not a catalogue number, and callers should
// only compare it with success.
XdmCatalogEnum XdmGenericDestination::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmGenericDestinationRef_t reference;
    // If the references cannot be counted, the destination is treated as referenced, so remove
    // stops instead of deleting it.
    if (countReferences(platform, database, m_destinationId, static_cast<int16_t>(m_bearer),
                        static_cast<int16_t>(m_signaling), reference) != XDM_CAT_SUCCESS)
        return failWith(kGdcReferenced, 45, "E164_DEST_T");
    struct sKind
    {
        int m_slot;
        const char* m_keyword;
    };
    // Code processes and domain codes count too: their rows would name a
    // removed destination.
    static const sKind kKinds[] = {
        {XdmGenericDestinationRef_t::ROUTES, "E164 route"},
        {XdmGenericDestinationRef_t::ROUTE_LISTS, "E164 route"},
        {XdmGenericDestinationRef_t::DN_CODES, "E164 DN code"},
        {XdmGenericDestinationRef_t::HOME_DNS, "home DN"},
        {XdmGenericDestinationRef_t::PREFIX_ACCESS_CODES, "E164 prefix"},
        {XdmGenericDestinationRef_t::PS_DEST, "period schedule"},
        {XdmGenericDestinationRef_t::TREATMENTS, "treatment"},
        {XdmGenericDestinationRef_t::REROUTE_DEST, "trunk group control"},
        {XdmGenericDestinationRef_t::ORIGIN_ROUTES, "origin route"},
        {XdmGenericDestinationRef_t::CODE_PROCESSES, "code process"},
        {XdmGenericDestinationRef_t::DOC_DEST, "domain code"},
    };
    int32_t sum = 0;
    std::string list;
    for (const sKind& k : kKinds)
    {
        const int32_t n = reference.m_counts[k.m_slot];
        if (n <= 0)
            continue;
        sum += n;
        // Two slots share the keyword "E164 route": with counts of 1 and 2 they add 3 to the sum
        // but appear once in the text. The test looks for a substring, so a new keyword contained
        // in an earlier one would be left out of the list.
        if (list.find(k.m_keyword) == std::string::npos)
            list += (list.empty() ? "" : ", ") + std::string(k.m_keyword);
    }
    // The result of failWith is dropped on purpose of the return below, which gives the sum; the
    // call is there for the reply.
    if (sum > 0)
        failWith(kGdcReferenced, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, kGdceyword(), list.c_str());
    return static_cast<XdmCatalogEnum>(sum);
}

// Brings the translation data in line with the database. Without a record it sends this object's
// members under the current command and passes the change on to the partner. With a record it
// sends that record as a create, without routes and without a partner copy.
XdmCatalogEnum XdmGenericDestination::translate(XdmPlatform& platform, XdmTranslationServer* server,
                                                XdmBase_t* record)
{
    // No active translation is not an error: the database change stands by itself.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    XLA::XlaTblRouteList list;
    // All bits set, so a modify declares every part of the list as changed.
    XLA::XlaTblRouteList::UpdtFlag flags = 0xFFFFFFFFu;
    uint32_t destId = static_cast<uint32_t>(m_destinationId);
    std::string name = -m_destinationName;
    if (record != nullptr)
    {
        const auto* d = static_cast<const XdmGenericDestination_t*>(record);
        destId = static_cast<uint32_t>(d->m_id);
        // The length is bounded by the field, so a name that fills it without a terminator is not
        // read past its end.
        name = std::string(d->m_name, ::strnlen(d->m_name, sizeof d->m_name));
        list.m_bearer = d->m_bearer;
        list.m_signalling = mapSignaling(d->m_signaling);
        list.m_attributes = d->m_attributes;
        list.m_eddMin = d->m_eddMin;
        list.m_eddMax = d->m_eddMax;
        gdcCopyText(list.m_carrier, 7, d->m_carrierAccessCode);
    }
    else
    {
        list.m_bearer = m_bearer;
        list.m_signalling = mapSignaling(m_signaling);
        list.m_attributes = m_attributes;
        list.m_eddMin = m_eddMin;
        list.m_eddMax = m_eddMax;
        gdcCopyText(list.m_carrier, 7, -m_carrierAccessCode);
        // A create's routes, or a modify's stored routes of the list (a
        // modify hands the whole list over: the translation list is replaced,
        // so its update flag says everything).
        if (m_routes.size() > XLA::XlaTblRouteList::MAX_ROUTES)
            return kGdcTranslationFailed;
        // m_count is both the next free index and the final number of routes, and relies on a new
        // list starting at zero. The size check above keeps the index inside the fixed array.
        for (int32_t i = 0; i < m_routes.size(); ++i)
            list.m_routes[list.m_count++] = XdmGenericRoute::translationRoute(m_routes.at(i));
    }
    XdmCatalogEnum result = kGdcNotServed;
    // A given record overrides the command type. Commands other than create, modify and remove
    // have no translation counterpart and are not served.
    switch (record != nullptr ? XDM_COMMAND_CREATE : m_commandType)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, destId, list, name.c_str()); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, destId, list, flags); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, destId, XDM_MODEL_E164_DESTINATION); break;
    default: return kGdcNotServed;
    }
    // The partner gets a copy only after the local server accepted the change, only for this
    // object's own command, and only if there is more than one node.
    if (result != XDM_CAT_SUCCESS || record != nullptr || platform.getNodeBreadth() <= 1)
        return result;
    auto copy = std::make_unique<XdmPropagateGenericDestination_t>();
    copy->set(m_commandType, platform.getOrigin(), destId, -m_destinationName, list, flags);
    std::vector<unsigned char> image(XdmPropagateGenericDestination_t::IMAGE_SIZE);
    // The message is sent only if the image has exactly the fixed size. A copy that is not sent
    // does not change the result, as the database and the local translation data are already
    // updated.
    if (copy->image(image.data(), static_cast<int>(image.size())) == XdmPropagateGenericDestination_t::IMAGE_SIZE &&
        platform.broadcastMessage(XDM_MSG_PROPAGATE_GENERIC_DESTINATION, image.data(),
                                  static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmGenericDestination::translate", XDM_LEVEL_FLOW, 1126, kGdceyword());
    return XDM_CAT_SUCCESS;
}

// Applies a change carried in the m_translation members to the local translation server, the
// counterpart of the copy built in translate. It neither writes to the database nor broadcasts, so
// a copy is not passed on again.
XdmCatalogEnum XdmGenericDestination::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    // The command that caused the change is in m_subCommand, not in m_commandType, which translate
    // uses.
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG("XdmGenericDestination::propagate", XDM_LEVEL_FLOW, 1112, kGdceyword());
        return server->create(platform, m_translationId, m_translationList, -m_destinationName);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG("XdmGenericDestination::propagate", XDM_LEVEL_FLOW, 1113, kGdceyword());
        return server->modify(platform, m_translationId, m_translationList, m_translationFlags);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG("XdmGenericDestination::propagate", XDM_LEVEL_FLOW, 1114, kGdceyword());
        return server->remove(platform, m_translationId, XDM_MODEL_E164_DESTINATION);
    default: return kGdcNotServed;
    }
}
} // namespace XDM
