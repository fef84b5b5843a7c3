// The endpoint location model: commands on ENDPOINT_LOCATION_T.
#include "XdmEndpointLocationModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseLimits.h"
#include "XdmDatabaseServer.h"
#include "XdmDigitPair.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStringManip.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr short kLocationCategory = XDM_MODEL_ENDPOINT_LOCATION;
constexpr const char* kLocationTable = "ENDPOINT_LOCATION_T";
// The insert in create lists its values as id, name, code, and the row reads hand the same three
// columns to record.set, so the order here is shared by both and must change with them.
constexpr const char* kLocationColumns = "ENDPOINT_LOCATION_ID, NAME, CODE";
constexpr const char* kLocationUnassigned = "_Unassigned";

// Results handed back to the caller. Several are also cast to int and used as the message number
// of a reply or trace, so changing one of those changes both the result and the text looked up.
constexpr XdmCatalogEnum kLocationDecodeFailed = static_cast<XdmCatalogEnum>(3);
constexpr XdmCatalogEnum kLocationBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kLocationInsertFailed = static_cast<XdmCatalogEnum>(42);
constexpr XdmCatalogEnum kLocationUpdateFailed = static_cast<XdmCatalogEnum>(43);
constexpr XdmCatalogEnum kLocationNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kLocationStillUsed = static_cast<XdmCatalogEnum>(1057);
constexpr XdmCatalogEnum kLocationUnidentified = static_cast<XdmCatalogEnum>(1240);
constexpr XdmCatalogEnum kLocationInvalidName = static_cast<XdmCatalogEnum>(1241);
constexpr XdmCatalogEnum kLocationInvalidCode = static_cast<XdmCatalogEnum>(1242);
constexpr XdmCatalogEnum kLocationUnreadable = static_cast<XdmCatalogEnum>(1243);
constexpr XdmCatalogEnum kLocationNotFound = static_cast<XdmCatalogEnum>(1245);
constexpr XdmCatalogEnum kLocationPresent = static_cast<XdmCatalogEnum>(1248);
constexpr XdmCatalogEnum kLocationDeleteFailed = static_cast<XdmCatalogEnum>(1249);
// Plain message numbers for replies, traces and the decoding of payloads.
// kLocationCatalogRowUndecodable is the one that is also returned as a result, by assignQuery.
constexpr int kLocationCatalogCondition = 70;
constexpr int kLocationCatalogCounted = 59;
constexpr int kLocationCatalogBeforeDelete = 1022;
constexpr int kLocationCatalogCreated = 1044;
constexpr int kLocationCatalogModified = 1047;
constexpr int kLocationCatalogRemoved = 1048;
constexpr int kLocationCatalogInsertFailed = 1049;
constexpr int kLocationCatalogUpdateFailed = 1050;
constexpr int kLocationCatalogDeleteFailed = 1051;
constexpr int kLocationCatalogReferenced = 1056;
constexpr int kLocationCatalogRowsRefused = 1064;
constexpr int kLocationCatalogRowUndecodable = 1066;
constexpr int kLocationCatalogReplyTrace = 1192;
constexpr int kLocationCatalogText = 1193;
constexpr int kLocationCatalogParseCreate = 20;
constexpr int kLocationCatalogParseModify = 21;
constexpr int kLocationCatalogParseRemove = 22;
constexpr int kLocationCatalogParseQuery = 23;
constexpr int kLocationCatalogParseCount = 25;

const char* locationKeyword() { return xdmCategoryName(kLocationCategory); }

// Decides whether a name or code may take part in a search condition. Empty text and "_Unassigned"
// do not; a lone "_" does and is compared literally.
bool isGivenLocationText(const AucString& text)
{
    return text.length() > 0 && std::strcmp(-text, kLocationUnassigned) != 0;
}

// Decides whether a name or code counts as left out when a request is validated or a change is
// filled in. It is not the reverse of isGivenLocationText: "_" is absent here but given there, and
// "_Unassigned" is the other way round.
bool isAbsentLocationText(const AucString& text) { return text.length() == 0 || std::strcmp(-text, "_") == 0; }

// The condition on one location: by name and code, else by id; false when
// neither.
bool locationCondition(int32_t id, const AucString& name, const AucString& code, std::string& where,
                       DBBindList& binds, AucString& readable)
{
    // Holds the trace wording only; snprintf cuts a longer text at 127 characters, which leaves
    // the statement itself unaffected.
    char text[128];
    // The pair of name and code wins over the id, and half a pair is ignored. With id 7, name
    // "Lab" and code "12" the condition is on "Lab" and "12" and the 7 is not looked at; with id
    // 7, "Lab" and no code it is on id 7; with id 0, "Lab" and no code there is no condition at
    // all.
    if (isGivenLocationText(name) && isGivenLocationText(code))
    {
        where = "NAME = ? and CODE = ?";
        // The order of the values must follow the order of the placeholders in the condition
        // above.
        binds = {std::string(-name), std::string(-code)};
        std::snprintf(text, sizeof(text), "NAME = %s and CODE = %s", XdmStringManip::quote(-name).c_str(),
                      XdmStringManip::quote(-code).c_str());
    }
    else if (id >= 1)
    {
        where = "ENDPOINT_LOCATION_ID = ?";
        binds = {static_cast<int>(id)};
        std::snprintf(text, sizeof(text), "ENDPOINT_LOCATION_ID = %d", static_cast<int>(id));
    }
    else
        return false;
    // Reached only when a condition was built; on the false return the three outputs are left as
    // the caller passed them.
    readable = text;
    return true;
}
} // namespace

XdmEndpointLocation::XdmEndpointLocation()
{
    setModelType(kLocationCategory);
    // The false keeps the reset to this class's own fields and the query state, without running
    // the base's clear.
    XdmEndpointLocation::clear(false);
}

void XdmEndpointLocation::clear(bool derived)
{
    m_locationId = 0;
    m_locationName = "";
    m_locationCode = "";
    m_newName = "";
    m_newCode = "";
    m_descending = false;
    // Runs whatever derived says, so results of an earlier query do not outlast a clear.
    clearQuery();
    if (derived)
        XdmModel::clear(derived);
}

// Empty text is refused with false and the name already held stays, so this cannot be used to
// blank the name; clear does that.
bool XdmEndpointLocation::setEndpointLocationName(const AucString& name)
{
    if (name.length() == 0)
        return false;
    m_locationName = name;
    return true;
}

// Follows the same rule as the name: empty text is refused and the old code is kept.
bool XdmEndpointLocation::setEndpointLocationCode(const AucString& code)
{
    if (code.length() == 0)
        return false;
    m_locationCode = code;
    return true;
}

XdmCatalogEnum XdmEndpointLocation::identify(AucString& out, const int32_t& id, const AucString& name)
{
    return XdmModel::identify(out, id, name);
}

// Rebuilds the text that replies and traces use for this location from the current id and name. It
// is not refreshed by itself, so it has to be called again after either of them changes; the code
// plays no part in it.
XdmCatalogEnum XdmEndpointLocation::identify() { return identify(m_identifier, m_locationId, m_locationName); }

// Length is checked whatever the strictness. Under XDM_ALLOW_DEFAULT that is the only check, so
// empty text and "_" pass; otherwise those two are refused.
bool XdmEndpointLocation::validateEndpointLocationName(const AucString& name, int strictness)
{
    XDM_TRACE_CATALOG("XdmEndpointLocation::validateEndpointLocationName", XDM_LEVEL_FLOW, kLocationCatalogText,
                      -name);
    if (name.length() > XDM_LOCATION_NAME_MAX)
        return false;
    if (strictness == XDM_ALLOW_DEFAULT)
        return true;
    return !isAbsentLocationText(name);
}

bool XdmEndpointLocation::validateEndpointLocationCode(const AucString& code, int strictness)
{
    XDM_TRACE_CATALOG("XdmEndpointLocation::validateEndpointLocationCode", XDM_LEVEL_FLOW, kLocationCatalogText,
                      -code);
    // Absent codes are settled here by strictness alone and do not reach the digit rule, which
    // therefore only sees text that was meant as a code.
    if (isAbsentLocationText(code))
        return strictness == XDM_ALLOW_DEFAULT;
    // The code is judged against the ten decimal digits and XDM_LOCATION_CODE_MAX. The string is
    // created with the capacity of a character set first and filled afterwards.
    AucString digits(XdmDigitPair::CHARACTER_SET_CAPACITY);
    digits = "0123456789";
    const XdmDigitPair rule(0, XDM_LOCATION_CODE_MAX, digits);
    return validateCode(-code, code.length(), rule, strictness);
}

// Loads one location in two steps: count the matches, then read the row under the same condition
// and the same bound values. The id, name and code are both search keys and results: they are
// overwritten with the stored values on success and keep what the caller passed on every failure.
XdmCatalogEnum XdmEndpointLocation::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                             AucString& name, AucString& code, AucString& condition)
{
    const char* fn = "XdmEndpointLocation::populate";
    std::string where;
    DBBindList binds;
    AucString readable(128);
    if (!locationCondition(id, name, code, where, binds, readable))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, static_cast<int>(kLocationUnidentified), -name);
        return kLocationUnidentified;
    }
    const std::string count = std::string("select count(*) from ") + kLocationTable + " where " + where;
    int32_t counted = 0;
    // Exactly one match is required. A count that failed, no match and several matches all end as
    // kLocationNotFound, so a caller cannot tell them apart by the result.
    if (!xdmCountBound(platform, database, count.c_str(), binds, counted) || counted != 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, static_cast<int>(kLocationNotFound), -readable);
        return kLocationNotFound;
    }
    const std::string select =
        std::string("select ") + kLocationColumns + " from " + kLocationTable + " where " + where;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code1 = 0;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, kLocationCategory, select.c_str(), nullptr,
                                                XDM_QUERY_ONE_ROW_FIRST, binds, bytes, rows, code1);
    // The row can still be missing although the count found it, for example when it was deleted
    // between the two statements.
    if (data == nullptr || rows < 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, static_cast<int>(kLocationUnreadable), -readable);
        return kLocationUnreadable;
    }
    XdmEndpointLocation_t record;
    // The width is tested before the decoding because set receives only a pointer and no length; a
    // short buffer must not reach it.
    if (bytes < xdmRowWidth(database, kLocationCategory) || !record.set(data.get()))
        return kLocationDecodeFailed;
    // When the search was by name and code, this is where the caller learns the real id.
    id = record.getEndpointLocationId();
    name = record.getEndpointLocationName();
    code = record.getEndpointLocationCode();
    condition = -readable;
    return XDM_CAT_SUCCESS;
}

// Works on the object's own fields, so after success they hold the stored row rather than what the
// request carried. Every failure of the detailed lookup is reported as kLocationNotFound.
XdmCatalogEnum XdmEndpointLocation::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    const XdmCatalogEnum result =
        populate(platform, database, m_locationId, m_locationName, m_locationCode, condition);
    // Done before the result is examined, so that the identifier matches the freshly loaded fields
    // on success and the requested ones in the trace of a failure.
    identify();
    if (result != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmEndpointLocation::populate", XDM_LEVEL_WARNING, static_cast<int>(kLocationNotFound),
                          -m_identifier);
        return kLocationNotFound;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointLocation::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    const char* fn = "XdmEndpointLocation::create";
    AucString condition(128);
    // The lookup writes into its arguments, so it gets copies and the requested name and code stay
    // untouched. The id stays 0, which leaves the pair of name and code as the only way to find an
    // existing location.
    int32_t foundId = 0;
    AucString foundName(20);
    foundName = m_locationName;
    AucString foundCode(8);
    foundCode = m_locationCode;
    identify();
    if (populate(platform, database, foundId, foundName, foundCode, condition) == XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kLocationPresent), -m_identifier);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, XDM_CAT_TEXT, -m_reply);
        return kLocationPresent;
    }
    // Name and code are bound; the id is the sequence's next value.
    const std::string insert = std::string("insert into ") + kLocationTable + " (" + kLocationColumns + ") values (" +
                               database.getSequence(kLocationCategory) + ".NEXTVAL, ?, ?)";
    // One list serves the insert and the read of the new id below; both statements take name first
    // and code second.
    const DBBindList values = {std::string(-m_locationName), std::string(-m_locationCode)};
    int32_t changed = 0;
    int32_t id = 0;
    XdmCatalogEnum made =
        database.executeBound(platform, fn, insert.c_str(), "%s%s", values, XDM_CAT_INSERT_FAILED, changed);
    const std::string read =
        std::string("select ENDPOINT_LOCATION_ID from ") + kLocationTable + " where NAME = ? and CODE = ?";
    // The sequence value is not returned by the insert, so the new id is fetched by name and code.
    // The count helper is used here to read a single number, and an id below 1 makes the create
    // fail even though the insert succeeded.
    if (made == XDM_CAT_SUCCESS && (!xdmCountBound(platform, database, read.c_str(), values, id) || id < 1))
        made = XDM_CAT_INSERT_FAILED;
    if (made == XDM_CAT_SUCCESS)
    {
        // The id is stored only once it is known to be good, and the identifier is rebuilt because
        // it was made before there was an id.
        m_locationId = id;
        identify();
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kLocationCatalogCreated, locationKeyword(), -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    // Asked only after a failure, to separate having no id left from any other reason for the
    // failed insert.
    if (database.availableId(platform, kLocationCategory) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kLocationNoIdLeft));
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, XDM_CAT_TEXT, -m_reply);
        return kLocationNoIdLeft;
    }
    xdmCatalogReply(m_reply, kLocationCatalogInsertFailed, locationKeyword(), -m_identifier);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return kLocationInsertFailed;
}

// Loads the stored location, checks the new values, fills in those left out, makes sure the
// resulting pair is free and then updates by id. Afterwards the object still holds the old name
// and code, and the messages name the location by them.
XdmCatalogEnum XdmEndpointLocation::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    const char* fn = "XdmEndpointLocation::modify";
    AucString condition(128);
    // Must come before the new values are completed: the defaults are taken from the stored name
    // and code, and the update needs the stored id even when the request gave only name and code.
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
        return kLocationNotFound;
    identify();
    // Checks the new name and code only while the command type is XDM_COMMAND_MODIFY; under
    // another type the same call would check the current ones strictly.
    const XdmCatalogEnum valid = validateCreate(platform, database, true);
    if (valid != XDM_CAT_SUCCESS)
        return valid;
    // A new value left out means keep the old one. With "Lab" and "12" stored, a new name "_" and
    // a new code "15" become "Lab" and "15".
    if (isAbsentLocationText(m_newName))
        m_newName = m_locationName;
    if (isAbsentLocationText(m_newCode))
        m_newCode = m_locationCode;
    const std::string count = std::string("select count(*) from ") + kLocationTable + " where NAME = ? and CODE = ?";
    int32_t taken = 0;
    if (!xdmCountBound(platform, database, count.c_str(), {std::string(-m_newName), std::string(-m_newCode)}, taken))
        return XDM_CAT_NOT_FOUND;
    // The location being changed is counted too. If both new values are left out, or equal the
    // stored ones, the pair matches this very row and the answer is kLocationPresent without an
    // update.
    if (taken == 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Name= %s, Code= %s", fn, __LINE__, -m_newName, -m_newCode);
        xdmCatalogReply(m_reply, static_cast<int>(kLocationPresent), -m_newName);
        return kLocationPresent;
    }
    const std::string assignment = std::string("NAME = ") + XdmStringManip::quote(-m_newName) +
                                   ", CODE = " + XdmStringManip::quote(-m_newCode);
    char where[64];
    std::snprintf(where, sizeof(where), "ENDPOINT_LOCATION_ID = %d", static_cast<int>(m_locationId));
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kLocationCatalogCondition, assignment.c_str());
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kLocationCatalogCondition, where);
    // Every value bound (the texts above are for the trace only).
    const std::string update =
        std::string("update ") + kLocationTable + " set NAME = ?, CODE = ? where ENDPOINT_LOCATION_ID = ?";
    int32_t changed = 0;
    // The format string has one entry for each bound value, in the order of the placeholders: two
    // texts, then the id. Adding a column means changing all three together.
    if (database.executeBound(platform, fn, update.c_str(), "%s%s%d",
                              {std::string(-m_newName), std::string(-m_newCode), static_cast<int>(m_locationId)},
                              XDM_CAT_UPDATE_FAILED, changed) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kLocationCatalogUpdateFailed, locationKeyword(), -m_identifier);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return kLocationUpdateFailed;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_DETAIL, kLocationCatalogModified, locationKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Success means that no endpoint refers to the location. It reads m_locationId, so the location
// has to be loaded first if the request identified it by name and code.
XdmCatalogEnum XdmEndpointLocation::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmEndpointLocationRef_t reference;
    // A count that was not made refuses the change: the location may be in use.
    const XdmCatalogEnum counted = countReferences(platform, database, m_locationId, reference);
    if (counted != XDM_CAT_SUCCESS)
        return counted;
    if (reference.m_count < 1)
        return XDM_CAT_SUCCESS;
    // The command type selects only the wording of the reply; the result is kLocationStillUsed in
    // both cases.
    const bool removing = m_commandType == XDM_COMMAND_REMOVE;
    xdmCatalogReply(m_reply, removing ? static_cast<int>(kLocationStillUsed) : kLocationCatalogReferenced,
                    locationKeyword(), xdmCategoryName(XDM_MODEL_ENDPOINT));
    XDM_TRACE_CATALOG("XdmEndpointLocation::parentReferences", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return kLocationStillUsed;
}

XdmCatalogEnum XdmEndpointLocation::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    const char* fn = "XdmEndpointLocation::remove";
    identify();
    AucString condition(128);
    // Besides proving that the location exists, this fills in the id used below. A request with id
    // 0, name "Lab" and code "12" would otherwise count references to, and delete, id 0.
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kLocationNotFound), -m_identifier);
        return kLocationNotFound;
    }
    // Comes before the delete, so a location that is still referenced, or whose references could
    // not be counted, is left in place.
    const XdmCatalogEnum referenced = parentReferences(platform, database);
    if (referenced != XDM_CAT_SUCCESS)
        return referenced;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kLocationCatalogBeforeDelete, locationKeyword(), -condition);
    AucString table(32);
    table = kLocationTable;
    AucString where(48);
    where = "ENDPOINT_LOCATION_ID = %s";
    if (database.removeEx(platform, table, m_locationId, where, true) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kLocationCatalogDeleteFailed, locationKeyword(), -m_identifier);
        return kLocationDeleteFailed;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kLocationCatalogRemoved, locationKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointLocation::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                                    XdmEndpointLocationRef_t& reference)
{
    // Cleared first so that the early returns leave a count of zero and not one from an earlier
    // call.
    reference.clear();
    // A query does not need the count, so the database is not asked and the answer is zero
    // references, whatever the table holds.
    if (m_commandType == XDM_COMMAND_QUERY)
        return XDM_CAT_SUCCESS;
    int32_t found = 0;
    // A count that could not be made answers as the database's counts do:
    // nothing found (the location itself was found).
    if (!xdmEndpointReferences(platform, database, "ENDPOINT_LOCATION_ID", id, found))
        return XDM_CAT_NOT_FOUND;
    reference.m_count = found;
    return XDM_CAT_SUCCESS;
}

// Entry for callers that hold only base pointers. A null pointer or an object of another type
// makes the cast yield null and is answered with kLocationDecodeFailed; otherwise the typed
// overload does the counting.
XdmCatalogEnum XdmEndpointLocation::countReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                    XdmBase_t* object, XdmBaseRef_t* reference)
{
    auto* location = dynamic_cast<XdmEndpointLocation_t*>(object);
    auto* counts = dynamic_cast<XdmEndpointLocationRef_t*>(reference);
    if (location == nullptr || counts == nullptr)
    {
        XDM_TRACE_CATALOG("XdmEndpointLocation::countReferences", XDM_LEVEL_ERROR,
                          static_cast<int>(kLocationDecodeFailed));
        return kLocationDecodeFailed;
    }
    return countReferences(platform, database, location->getEndpointLocationId(), *counts);
}

// Builds one filter from whichever of id, name and code are given, joined by "and"; unlike
// populate, a single one is enough. With id 0, "Lab" and "12" it becomes "NAME = ? and CODE = ?",
// and with none given the whole table is listed.
XdmCatalogEnum XdmEndpointLocation::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmEndpointLocation::query";
    clearQuery();
    count = 0;
    std::string where;
    DBBindList binds;
    // Any id other than 0 restricts the search, a negative one included. Each of these three steps
    // adds its text and its value together, which keeps placeholders and binds in step.
    if (m_locationId != 0)
    {
        where = "ENDPOINT_LOCATION_ID = ?";
        binds.emplace_back(static_cast<int>(m_locationId));
    }
    if (isGivenLocationText(m_locationName))
    {
        where += where.empty() ? "NAME = ?" : " and NAME = ?";
        binds.emplace_back(std::string(-m_locationName));
    }
    if (isGivenLocationText(m_locationCode))
    {
        where += where.empty() ? "CODE = ?" : " and CODE = ?";
        binds.emplace_back(std::string(-m_locationCode));
    }
    const std::string filter = where.empty() ? std::string() : " where " + where;
    const std::string select = std::string("select ") + kLocationColumns + " from " + kLocationTable + filter +
                               " order by NAME" + (m_descending ? " desc" : "");
    // Uses the same filter, and so the same binds, as the select; a difference between the two
    // would make the count disagree with the rows.
    const std::string counting = std::string("select count(*) from ") + kLocationTable + filter;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // A query type that is zero or negative is replaced by the value just above
    // XDM_QUERY_ONE_ROW_LAST, outside the one-row types that end there.
    const int32_t queryType = m_queryType > 0 ? m_queryType : XDM_QUERY_ONE_ROW_LAST + 1;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, kLocationCategory, select.c_str(),
                                                counting.c_str(), queryType, binds, bytes, rows, code);
    // The code filled in by the read becomes the result, and count keeps the 0 set at the start.
    if (data == nullptr)
        return static_cast<XdmCatalogEnum>(code);
    platform.statistics().addQueried(kLocationCategory, rows);
    // Replaces the image size that parseQuery stored, because the buffer handed to addQuery holds
    // rows in the width of the database.
    m_objectBytes = xdmRowWidth(database, kLocationCategory);
    if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kLocationCatalogRowsRefused, rows, locationKeyword());
        return kLocationDecodeFailed;
    }
    // Taken from the collected results and not from rows, since assignQuery can leave a row out.
    count = sizeQuery();
    return XDM_CAT_SUCCESS;
}

// Turns one database row into a result object. Ownership moves into m_results, and a row that
// cannot be decoded is reported as an error.
XdmCatalogEnum XdmEndpointLocation::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    auto record = std::make_unique<XdmEndpointLocation_t>();
    if (!record->set(row))
    {
        XDM_TRACE_CATALOG("XdmEndpointLocation::assignQuery", XDM_LEVEL_ERROR, kLocationCatalogRowUndecodable,
                          locationKeyword());
        return static_cast<XdmCatalogEnum>(kLocationCatalogRowUndecodable);
    }
    // A row with an id below 1 is dropped without an error; the object is freed on return and the
    // other rows are unaffected.
    if (record->getEndpointLocationId() >= 1)
        m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// Counts the whole table; the object's name and code do not narrow it. On failure count is 0 and
// no reply is written.
XdmCatalogEnum XdmEndpointLocation::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    const std::string statement = std::string("select count(*) from ") + kLocationTable;
    int32_t counted = 0;
    if (!xdmCountBound(platform, database, statement.c_str(), {}, counted))
        return kLocationNotFound;
    count = counted;
    xdmCatalogReply(m_reply, kLocationCatalogCounted, static_cast<int>(count), locationKeyword());
    XDM_TRACE_CATALOG("XdmEndpointLocation::countList", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointLocation::refuse(XdmCatalogEnum result, const char* function, bool withIdentifier,
                                            AucDebugLevelEnum level)
{
    if (withIdentifier)
        identify();
    // The reply names the whole location, or just the value that was refused: the name for
    // kLocationInvalidName, the code for every other result.
    const char* subject = withIdentifier ? -m_identifier
                                         : (result == kLocationInvalidName ? -m_locationName : -m_locationCode);
    xdmCatalogReply(m_reply, static_cast<int>(result), subject);
    XDM_TRACE_CATALOG(function, level, kLocationCatalogReplyTrace, static_cast<int>(result), -m_reply);
    return result;
}

// The name is checked first and the first failure ends the check, so when both are wrong the reply
// speaks only of the name.
XdmCatalogEnum XdmEndpointLocation::validateNameAndCode(const AucString& name, const AucString& code, int strictness,
                                                        const char* function)
{
    if (!validateEndpointLocationName(name, strictness))
    {
        xdmCatalogReply(m_reply, static_cast<int>(kLocationInvalidName), -name);
        XDM_TRACE_CATALOG(function, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return kLocationInvalidName;
    }
    if (!validateEndpointLocationCode(code, strictness))
    {
        xdmCatalogReply(m_reply, static_cast<int>(kLocationInvalidCode), -code);
        XDM_TRACE_CATALOG(function, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return kLocationInvalidCode;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointLocation::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // A modify request may leave new values out, so defaults are allowed there. A create must
    // supply both name and code, and empty text or "_" is refused.
    if (m_commandType == XDM_COMMAND_MODIFY)
        return validateNameAndCode(m_newName, m_newCode, XDM_ALLOW_DEFAULT, "XdmEndpointLocation::validateCreate");
    return validateNameAndCode(m_locationName, m_locationCode, XDM_NO_DEFAULT, "XdmEndpointLocation::validateCreate");
}

XdmCatalogEnum XdmEndpointLocation::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // Both name and code have to be present and valid; an id alone does not pass.
    return validateNameAndCode(m_locationName, m_locationCode, XDM_NO_DEFAULT, "XdmEndpointLocation::validateRemove");
}

// One good key is enough. A valid name is accepted without looking at the code, a name that is too
// long is excused by a valid code, and with no valid code the reply blames the code if one was
// given, otherwise the name. With neither given the query is accepted as a listing of everything.
XdmCatalogEnum XdmEndpointLocation::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    const char* fn = "XdmEndpointLocation::validateQuery";
    const bool nameGiven = m_locationName.length() > 0;
    const bool codeGiven = m_locationCode.length() > 0;
    if (nameGiven && validateEndpointLocationName(m_locationName, XDM_ALLOW_DEFAULT))
        return XDM_CAT_SUCCESS;
    if (codeGiven)
    {
        // A valid code answers for an invalid name.
        if (validateEndpointLocationCode(m_locationCode, XDM_ALLOW_DEFAULT))
            return XDM_CAT_SUCCESS;
        return refuse(kLocationInvalidCode, fn, true, XDM_LEVEL_WARNING);
    }
    if (nameGiven)
        return refuse(kLocationInvalidName, fn, true, XDM_LEVEL_WARNING);
    return XDM_CAT_SUCCESS;
}

// Stricter than the query check in that both values must pass, though either may be left out. The
// reply carries just the offending value, without the identifier.
XdmCatalogEnum XdmEndpointLocation::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    const char* fn = "XdmEndpointLocation::validateCount";
    if (!validateEndpointLocationName(m_locationName, XDM_ALLOW_DEFAULT))
        return refuse(kLocationInvalidName, fn, false, XDM_LEVEL_FLOW);
    if (!validateEndpointLocationCode(m_locationCode, XDM_ALLOW_DEFAULT))
        return refuse(kLocationInvalidCode, fn, false, XDM_LEVEL_FLOW);
    return XDM_CAT_SUCCESS;
}

// Shared by create and remove, whose payloads have the same layout. The fields are assigned only
// after the decoding succeeded, so a bad payload leaves the object as it was.
XdmCatalogEnum XdmEndpointLocation::parseObject(const void* payload, int32_t length, int catalog,
                                                const char* function)
{
    XdmEndpointLocation_t record;
    if (!xdmDecodeExact(record, payload, length, catalog, function))
        return kLocationBadPayload;
    m_locationId = record.getEndpointLocationId();
    m_locationName = record.getEndpointLocationName();
    m_locationCode = record.getEndpointLocationCode();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> location(id=%d, name=%s, code=%s)", function, __LINE__,
                     static_cast<int>(m_locationId), -m_locationName, -m_locationCode);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointLocation::parseCreate(const void* payload, int32_t length)
{
    return parseObject(payload, length, kLocationCatalogParseCreate, "XdmEndpointLocation::parseCreate");
}

XdmCatalogEnum XdmEndpointLocation::parseRemove(const void* payload, int32_t length)
{
    return parseObject(payload, length, kLocationCatalogParseRemove, "XdmEndpointLocation::parseRemove");
}

// Has its own record type because the payload carries the current name and code, which find the
// location, next to the new ones. New values may arrive empty or as "_"; modify completes them
// from the stored row.
XdmCatalogEnum XdmEndpointLocation::parseModify(const void* payload, int32_t length)
{
    XdmModifyEndpointLocation_t record;
    if (!xdmDecodeExact(record, payload, length, kLocationCatalogParseModify, "XdmEndpointLocation::parseModify"))
        return kLocationBadPayload;
    m_locationId = record.getEndpointLocationId();
    m_locationName = record.getEndpointLocationName();
    m_locationCode = record.getEndpointLocationCode();
    m_newName = record.getEndpointLocationNewName();
    m_newCode = record.getEndpointLocationNewCode();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> location(id=%d, name=%s, code=%s), new(name=%s,code=%s)",
                     "XdmEndpointLocation::parseModify", __LINE__, static_cast<int>(m_locationId), -m_locationName,
                     -m_locationCode, -m_newName, -m_newCode);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointLocation::parseQuery(const void* payload, int32_t length)
{
    XdmQueryEndpointLocation_t record;
    if (!xdmDecodeExact(record, payload, length, kLocationCatalogParseQuery, "XdmEndpointLocation::parseQuery"))
        return kLocationBadPayload;
    m_objectBytes = XdmEndpointLocation_t::IMAGE_SIZE;
    setQuery(&record);
    // Only a sort direction of 1 gives descending order; every other value sorts by name
    // ascending.
    m_descending = record.m_sortDirection == 1;
    // The search keys come from the location embedded in the query record; a key left at 0 or
    // empty does not restrict the search.
    m_locationId = record.m_object.getEndpointLocationId();
    m_locationName = record.m_object.getEndpointLocationName();
    m_locationCode = record.m_object.getEndpointLocationCode();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> objSize=%d, location(id=%d, name=%s, code=%s)",
                     "XdmEndpointLocation::parseQuery", __LINE__, static_cast<int>(m_objectBytes),
                     static_cast<int>(m_locationId), -m_locationName, -m_locationCode);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointLocation::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, kLocationCatalogParseCount, "XdmEndpointLocation::parseCount"))
        return kLocationBadPayload;
    // The restriction goes through setName and is read back with getName; m_locationName and
    // m_locationCode are not set from this payload.
    setName(record.m_restrictionName);
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> name=%s", "XdmEndpointLocation::parseCount", __LINE__, getName());
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
