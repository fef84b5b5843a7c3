// The endpoint provider model: commands on SERVICE_PROVIDER_T.
#include "XdmEndpointProviderModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseLimits.h"
#include "XdmModelRows.h"
#include "XdmDatabaseServer.h"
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
constexpr short kProviderCategory = XDM_MODEL_ENDPOINT_PROVIDER;
constexpr const char* kProviderTable = "SERVICE_PROVIDER_T";
// The order matters: create() lists its values the same way, the sequence's id first and the bound
// name second. A column added or moved here needs the matching change in that insert.
constexpr const char* kProviderColumns = "SERVICE_PROVIDER_ID, NAME";
// A placeholder name that isNamedProvider() treats like an empty one, so it never becomes a
// condition on NAME.
constexpr const char* kProviderUnassigned = "_Unassigned";

// The XdmCatalogEnum values are returned to the caller and the int values select message texts. A
// failed insert, for instance, returns 42 while its reply text is message 1049.
constexpr XdmCatalogEnum kProviderDecodeFailed = static_cast<XdmCatalogEnum>(3);
constexpr XdmCatalogEnum kProviderBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kProviderInsertFailed = static_cast<XdmCatalogEnum>(42);
constexpr XdmCatalogEnum kProviderUpdateFailed = static_cast<XdmCatalogEnum>(43);
constexpr XdmCatalogEnum kProviderNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kProviderStillUsed = static_cast<XdmCatalogEnum>(1057);
constexpr XdmCatalogEnum kProviderInvalidName = static_cast<XdmCatalogEnum>(1251);
constexpr XdmCatalogEnum kProviderUnreadable = static_cast<XdmCatalogEnum>(1252);
constexpr XdmCatalogEnum kProviderNotFound = static_cast<XdmCatalogEnum>(1254);
constexpr XdmCatalogEnum kProviderAlreadyPresent = static_cast<XdmCatalogEnum>(1256);
constexpr XdmCatalogEnum kProviderDeleteFailed = static_cast<XdmCatalogEnum>(1257);
constexpr int kProviderCatalogCondition = 70;
constexpr int kProviderCatalogCounted = 59;
constexpr int kProviderCatalogBeforeDelete = 1022;
constexpr int kProviderCatalogCreated = 1044;
constexpr int kProviderCatalogModified = 1047;
constexpr int kProviderCatalogRemoved = 1048;
constexpr int kProviderCatalogInsertFailed = 1049;
constexpr int kProviderCatalogUpdateFailed = 1050;
constexpr int kProviderCatalogDeleteFailed = 1051;
constexpr int kProviderCatalogReferenced = 1056;
constexpr int kProviderCatalogRowsRefused = 1064;
constexpr int kProviderCatalogRowUndecodable = 1066;
constexpr int kProviderCatalogReplyTrace = 1192;
constexpr int kProviderCatalogText = 1193;
constexpr int kProviderCatalogParseCreate = 20;
constexpr int kProviderCatalogParseModify = 21;
constexpr int kProviderCatalogParseRemove = 22;
constexpr int kProviderCatalogParseQuery = 23;
constexpr int kProviderCatalogParseCount = 25;

const char* providerKeyword() { return xdmCategoryName(kProviderCategory); }

// Tells whether a name can be used to find a row: "" and "_Unassigned" cannot, any other text can.
// The unary minus on an AucString yields its C text, as strcmp needs here.
bool isNamedProvider(const AucString& name) { return name.length() > 0 && std::strcmp(-name, kProviderUnassigned) != 0; }

// The condition on one provider: by name, else by id; false when neither.
bool providerCondition(int32_t id, const AucString& name, std::string& where, DBBindList& binds,
                       AucString& readable)
{
    // Room for the readable text only. A long name is cut there by snprintf, while the bind still
    // carries the name whole, so the lookup is not affected.
    char text[96];
    // The name takes precedence: with both a name and an id given, the id plays no part in the
    // condition. An id counts only from 1 upwards, so 0 with no usable name leaves nothing to
    // search by.
    if (isNamedProvider(name))
    {
        where = "NAME = ?";
        binds = {std::string(-name)};
        std::snprintf(text, sizeof(text), "NAME = %s", XdmStringManip::quote(-name).c_str());
    }
    else if (id >= 1)
    {
        where = "SERVICE_PROVIDER_ID = ?";
        binds = {static_cast<int>(id)};
        std::snprintf(text, sizeof(text), "SERVICE_PROVIDER_ID = %d", static_cast<int>(id));
    }
    else
        return false;
    readable = text;
    return true;
}
} // namespace

// The qualified call runs this class's own clear(), and false keeps it from clearing the base
// again, which its own constructor has already set up.
XdmEndpointProvider::XdmEndpointProvider()
{
    setModelType(kProviderCategory);
    XdmEndpointProvider::clear(false);
}

// Resets the provider's members and the query results. Pass true to reset the XdmModel part as
// well.
void XdmEndpointProvider::clear(bool derived)
{
    m_providerId = 0;
    m_providerName = "";
    m_newName = "";
    m_descending = false;
    clearQuery();
    if (derived)
        XdmModel::clear(derived);
}

// An empty name is refused and the name already held stays in place.
bool XdmEndpointProvider::setEndpointProviderName(const AucString& name)
{
    if (name.length() == 0)
        return false;
    m_providerName = name;
    return true;
}

XdmCatalogEnum XdmEndpointProvider::identify(AucString& out, const int32_t& id, const AucString& name)
{
    return XdmModel::identify(out, id, name);
}

// Rebuilds m_identifier from the id and name held at this moment. It does not follow later
// changes, so it has to be called again after either one changes and before the identifier is put
// in a reply.
XdmCatalogEnum XdmEndpointProvider::identify() { return identify(m_identifier, m_providerId, m_providerName); }

// The length limit holds at both strictness levels, and a name of exactly XDM_PROVIDER_NAME_MAX
// characters passes. With XDM_ALLOW_DEFAULT nothing else is checked, so "" and "_" are accepted;
// with any other strictness both are refused. Only the exact text "_" is meant, not names that
// merely begin with it.
bool XdmEndpointProvider::validateEndpointProviderName(const AucString& name, int strictness)
{
    XDM_TRACE_CATALOG("XdmEndpointProvider::validateEndpointProviderName", XDM_LEVEL_FLOW, kProviderCatalogText, -name);
    if (name.length() > XDM_PROVIDER_NAME_MAX)
        return false;
    if (strictness == XDM_ALLOW_DEFAULT)
        return true;
    return name.length() > 0 && std::strcmp(-name, "_") != 0;
}

// Finds one provider by name or id and hands back its row. id and name are both input and output:
// on success they are overwritten with the table's values, and on failure they and the condition
// are left alone.
XdmCatalogEnum XdmEndpointProvider::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                             AucString& name, AucString& condition)
{
    const char* fn = "XdmEndpointProvider::populate";
    std::string where;
    DBBindList binds;
    AucString readable(96);
    if (!providerCondition(id, name, where, binds, readable))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, static_cast<int>(kProviderInvalidName), -name);
        return kProviderInvalidName;
    }
    const std::string count = std::string("select count(*) from ") + kProviderTable + " where " + where;
    int32_t counted = 0;
    // Exactly one row must match. None, several, or a count that could not be made all give the
    // same answer, so the read below never has to choose between rows.
    if (!xdmCountBound(platform, database, count.c_str(), binds, counted) || counted != 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, static_cast<int>(kProviderNotFound), -readable);
        return kProviderNotFound;
    }
    const std::string select =
        std::string("select ") + kProviderColumns + " from " + kProviderTable + " where " + where;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // No counting statement is passed, because the count has just been made. The same binds serve
    // both statements, since they share one condition.
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, kProviderCategory, select.c_str(), nullptr,
                                                XDM_QUERY_ONE_ROW_FIRST, binds, bytes, rows, code);
    if (data == nullptr || rows < 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, static_cast<int>(kProviderUnreadable), -readable);
        return kProviderUnreadable;
    }
    XdmEndpointProvider_t record;
    // The size is tested before set() looks at the buffer, so a row shorter than the expected
    // width is never decoded.
    if (bytes < xdmRowWidth(database, kProviderCategory) || !record.set(data.get()))
        return kProviderDecodeFailed;
    id = record.getEndpointProviderId();
    name = record.getEndpointProviderName();
    condition = -readable;
    return XDM_CAT_SUCCESS;
}

// Works on the object's own id and name, so a command that named only one of them holds both
// afterwards. modify() and remove() rely on this to get the id they act on.
XdmCatalogEnum XdmEndpointProvider::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    const XdmCatalogEnum result = populate(platform, database, m_providerId, m_providerName, condition);
    // Called on failure as well, because the warning below prints the identifier.
    identify();
    if (result != XDM_CAT_SUCCESS)
    {
        // Whatever went wrong inside, an unreadable row included, the caller sees only that the
        // provider was not found.
        XDM_TRACE_CATALOG("XdmEndpointProvider::populate", XDM_LEVEL_WARNING, static_cast<int>(kProviderNotFound),
                          -m_identifier);
        return kProviderNotFound;
    }
    return XDM_CAT_SUCCESS;
}

// Looks for the name first, then inserts the row and reads its id back. m_providerId changes only
// once all of that has succeeded.
XdmCatalogEnum XdmEndpointProvider::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    const char* fn = "XdmEndpointProvider::create";
    AucString condition(96);
    // The lookup works on copies because populate() overwrites what it is given. The id starts at
    // 0 so that only the name can match; an id sent with the command is not searched for.
    int32_t foundId = 0;
    AucString foundName(12);
    foundName = m_providerName;
    identify();
    if (populate(platform, database, foundId, foundName, condition) == XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kProviderAlreadyPresent), -m_identifier);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, XDM_CAT_TEXT, -m_reply);
        return kProviderAlreadyPresent;
    }
    // The name is bound; the id is the sequence's next value.
    const std::string insert = std::string("insert into ") + kProviderTable + " (" + kProviderColumns + ") values (" +
                               database.getSequence(kProviderCategory) + ".NEXTVAL, ?)";
    int32_t changed = 0;
    int32_t id = 0;
    // "%s" describes the one bound value, the name; the id comes from the sequence inside the
    // statement.
    XdmCatalogEnum made = database.executeBound(platform, fn, insert.c_str(), "%s", {std::string(-m_providerName)},
                                                XDM_CAT_INSERT_FAILED, changed);
    // The insert does not hand back the id the sequence gave, so it is read by name. xdmCountBound
    // is used here to fetch a single integer, which is the id itself and not a number of rows.
    const std::string read = std::string("select SERVICE_PROVIDER_ID from ") + kProviderTable + " where NAME = ?";
    // The read happens only after a successful insert. If it fails or yields an id below 1, the
    // whole create is treated as a failed insert.
    if (made == XDM_CAT_SUCCESS &&
        (!xdmCountBound(platform, database, read.c_str(), {std::string(-m_providerName)}, id) || id < 1))
        made = XDM_CAT_INSERT_FAILED;
    if (made == XDM_CAT_SUCCESS)
    {
        m_providerId = id;
        // The first identifier was made before the id was known, so it is built again for the
        // trace.
        identify();
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kProviderCatalogCreated, providerKeyword(), -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    // Asked only after a failure, to pick the reply: if no id is available the answer is 46,
    // otherwise the general insert failure, 42.
    if (database.availableId(platform, kProviderCategory) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kProviderNoIdLeft));
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, XDM_CAT_TEXT, -m_reply);
        return kProviderNoIdLeft;
    }
    xdmCatalogReply(m_reply, kProviderCatalogInsertFailed, providerKeyword(), -m_identifier);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return kProviderInsertFailed;
}

// Renames a provider. The current row is found first, then the new name is checked, then looked up
// in the table, and only then is the row updated, by id.
XdmCatalogEnum XdmEndpointProvider::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    const char* fn = "XdmEndpointProvider::modify";
    AucString condition(96);
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
        return kProviderNotFound;
    identify();
    // validateCreate() also serves a rename: it checks m_newName when m_commandType is
    // XDM_COMMAND_MODIFY, so that type must be set before this call.
    const XdmCatalogEnum valid = validateCreate(platform, database, true);
    if (valid != XDM_CAT_SUCCESS)
        return valid;
    const std::string count = std::string("select count(*) from ") + kProviderTable + " where NAME = ?";
    int32_t taken = 0;
    // The outcome is kept apart from the number, since the final return depends on whether the
    // count could be made. The count covers the whole table, this provider's row included, so
    // renaming "A" to "A" finds 1 and is refused as already present.
    const bool counted = xdmCountBound(platform, database, count.c_str(), {std::string(-m_newName)}, taken);
    if (counted && taken == 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Name= %s", fn, __LINE__, -m_newName);
        xdmCatalogReply(m_reply, static_cast<int>(kProviderAlreadyPresent), -m_newName);
        return kProviderAlreadyPresent;
    }
    const std::string assignment = std::string("NAME = ") + XdmStringManip::quote(-m_newName);
    char where[64];
    std::snprintf(where, sizeof(where), "SERVICE_PROVIDER_ID = %d", static_cast<int>(m_providerId));
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kProviderCatalogCondition, assignment.c_str());
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kProviderCatalogCondition, where);
    // Both values bound (the texts above are for the trace only).
    const std::string update =
        std::string("update ") + kProviderTable + " set NAME = ? where SERVICE_PROVIDER_ID = ?";
    int32_t changed = 0;
    // The format and the bind list follow the order of the markers in the statement: the new name
    // as text, then the id as a number.
    if (database.executeBound(platform, fn, update.c_str(), "%s%d",
                              {std::string(-m_newName), static_cast<int>(m_providerId)}, XDM_CAT_UPDATE_FAILED,
                              changed) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kProviderCatalogUpdateFailed, providerKeyword(), -m_identifier);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return kProviderUpdateFailed;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_DETAIL, kProviderCatalogModified, providerKeyword(), -m_identifier);
    // The answer is the name check's: a new name that could not be checked
    // fails the command, and its transaction (the rename) is not kept.
    return counted ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
}

// Answers whether endpoints still refer to this provider; success means none do. It needs
// m_providerId to hold the real id, so populate() has to come first.
XdmCatalogEnum XdmEndpointProvider::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmEndpointProviderRef_t reference;
    // A count that was not made refuses the change: the provider may be in use.
    const XdmCatalogEnum counted = countReferences(platform, database, m_providerId, reference);
    if (counted != XDM_CAT_SUCCESS)
        return counted;
    if (reference.m_count < 1)
        return XDM_CAT_SUCCESS;
    // The command decides the wording only: 1057 for a removal, 1056 for anything else. The
    // returned status is the same in both cases.
    const bool removing = m_commandType == XDM_COMMAND_REMOVE;
    xdmCatalogReply(m_reply, removing ? static_cast<int>(kProviderStillUsed) : kProviderCatalogReferenced, providerKeyword(),
                 xdmCategoryName(XDM_MODEL_ENDPOINT));
    XDM_TRACE_CATALOG("XdmEndpointProvider::parentReferences", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return kProviderStillUsed;
}

// Deletes the provider once it is known to exist and to have no endpoints referring to it.
XdmCatalogEnum XdmEndpointProvider::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    const char* fn = "XdmEndpointProvider::remove";
    identify();
    AucString condition(96);
    // Must precede the reference check and the delete, which both use m_providerId; a command that
    // gave only a name has no id until this call fills it in.
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kProviderNotFound), -m_identifier);
        return kProviderNotFound;
    }
    // Any answer but success stops the removal, including the failure to make the count.
    const XdmCatalogEnum referenced = parentReferences(platform, database);
    if (referenced != XDM_CAT_SUCCESS)
        return referenced;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kProviderCatalogBeforeDelete, providerKeyword(), -condition);
    AucString table(32);
    table = kProviderTable;
    // The condition is a template with %s in the id's place, and the id is handed to removeEx
    // separately.
    AucString where(48);
    where = "SERVICE_PROVIDER_ID = %s";
    if (database.removeEx(platform, table, m_providerId, where, true) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_DETAIL, kProviderCatalogDeleteFailed, providerKeyword(), -m_identifier);
        return kProviderDeleteFailed;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kProviderCatalogRemoved, providerKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Reports references through the output record and keeps the status for whether the check could be
// made. A query skips the check, so its record stays cleared and says nothing about use.
XdmCatalogEnum XdmEndpointProvider::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                                    XdmEndpointProviderRef_t& reference)
{
    // Cleared before anything can return, so no path leaves an old count behind.
    reference.clear();
    if (m_commandType == XDM_COMMAND_QUERY)
        return XDM_CAT_SUCCESS;
    int32_t found = 0;
    // Existence only: at most one row.
    if (!xdmEndpointReferences(platform, database, "SERVICE_PROVIDER_ID", id, found))
        return kProviderNotFound;
    // Good for comparing with zero only; it is not the number of endpoints that use the provider.
    reference.m_count = found;
    return XDM_CAT_SUCCESS;
}

// The form for callers that hold base pointers. dynamic_cast yields null both for a null pointer
// and for an object of another type, so the one test below covers both before anything is
// dereferenced.
XdmCatalogEnum XdmEndpointProvider::countReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                    XdmBase_t* object, XdmBaseRef_t* reference)
{
    auto* provider = dynamic_cast<XdmEndpointProvider_t*>(object);
    auto* counts = dynamic_cast<XdmEndpointProviderRef_t*>(reference);
    if (provider == nullptr || counts == nullptr)
    {
        XDM_TRACE_CATALOG("XdmEndpointProvider::countReferences", XDM_LEVEL_ERROR, static_cast<int>(kProviderDecodeFailed));
        return kProviderDecodeFailed;
    }
    return countReferences(platform, database, provider->getEndpointProviderId(), *counts);
}

// Reads the providers that match the filters into the query results. The former results are
// dropped and the count is zeroed first, so a failed read reports none.
XdmCatalogEnum XdmEndpointProvider::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmEndpointProvider::query";
    clearQuery();
    count = 0;
    std::string where;
    DBBindList binds;
    // Here the id and name are combined, unlike in providerCondition(), where one excludes the
    // other. Id 7 with name "A" gives "SERVICE_PROVIDER_ID = ? and NAME = ?" with the binds 7 and
    // "A". Each bind is added along with its marker, which keeps the two in step.
    if (m_providerId != 0)
    {
        where = "SERVICE_PROVIDER_ID = ?";
        binds.emplace_back(static_cast<int>(m_providerId));
    }
    if (isNamedProvider(m_providerName))
    {
        where += where.empty() ? "NAME = ?" : " and NAME = ?";
        binds.emplace_back(std::string(-m_providerName));
    }
    // With neither filter set this stays empty and the whole table is read.
    const std::string filter = where.empty() ? std::string() : " where " + where;
    const std::string select = std::string("select ") + kProviderColumns + " from " + kProviderTable + filter +
                               " order by NAME" + (m_descending ? " desc" : "");
    // Shares the filter with the select, so both fit the same bind list and the total describes
    // the same rows.
    const std::string counting = std::string("select count(*) from ") + kProviderTable + filter;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // A query type of 0 or less means none was asked for. One past XDM_QUERY_ONE_ROW_LAST is used
    // then, which lies outside the range of one-row types.
    const int32_t queryType = m_queryType > 0 ? m_queryType : XDM_QUERY_ONE_ROW_LAST + 1;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, kProviderCategory, select.c_str(),
                                                counting.c_str(), queryType, binds, bytes, rows, code);
    // The code filled in by the read is the only account of why no data came back, so it becomes
    // the answer.
    if (data == nullptr)
        return static_cast<XdmCatalogEnum>(code);
    platform.statistics().addQueried(kProviderCategory, rows);
    // parseQuery() set this to the size of the record's image. The rows from the table have a
    // width of their own, which has to be in place before they are added.
    m_objectBytes = xdmRowWidth(database, kProviderCategory);
    if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kProviderCatalogRowsRefused, rows, providerKeyword());
        return kProviderDecodeFailed;
    }
    // Taken from the query list and not from rows, since assignQuery() leaves out rows whose id is
    // below 1.
    count = sizeQuery();
    return XDM_CAT_SUCCESS;
}

// Decodes one row and hands ownership of the record to m_results. A row that cannot be decoded is
// an error, while one with an id below 1 is dropped and still counts as success, so it does not
// end the query.
XdmCatalogEnum XdmEndpointProvider::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    auto record = std::make_unique<XdmEndpointProvider_t>();
    if (!record->set(row))
    {
        XDM_TRACE_CATALOG("XdmEndpointProvider::assignQuery", XDM_LEVEL_ERROR, kProviderCatalogRowUndecodable,
                          providerKeyword());
        return static_cast<XdmCatalogEnum>(kProviderCatalogRowUndecodable);
    }
    if (record->getEndpointProviderId() >= 1)
        m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// Counts every row of the table; neither the id nor the name held here narrows it. count is 0 when
// the statement fails.
XdmCatalogEnum XdmEndpointProvider::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    const std::string statement = std::string("select count(*) from ") + kProviderTable;
    int32_t counted = 0;
    if (!xdmCountBound(platform, database, statement.c_str(), {}, counted))
        return kProviderNotFound;
    count = counted;
    xdmCatalogReply(m_reply, kProviderCatalogCounted, static_cast<int>(count), providerKeyword());
    XDM_TRACE_CATALOG("XdmEndpointProvider::countList", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return XDM_CAT_SUCCESS;
}

// Checks the name that is about to be written: the new one for a rename, otherwise the provider's
// own. A rename is held to the length limit alone, whereas a create must also bring a name that is
// neither empty nor "_".
XdmCatalogEnum XdmEndpointProvider::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    const bool renaming = m_commandType == XDM_COMMAND_MODIFY;
    const AucString& name = renaming ? m_newName : m_providerName;
    if (validateEndpointProviderName(name, renaming ? XDM_ALLOW_DEFAULT : XDM_NO_DEFAULT))
        return XDM_CAT_SUCCESS;
    xdmCatalogReply(m_reply, static_cast<int>(kProviderInvalidName), -name);
    XDM_TRACE_CATALOG("XdmEndpointProvider::validateCreate", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return kProviderInvalidName;
}

// A removal must carry a real name. An id alone does not pass here, although populate() could find
// the row by it.
XdmCatalogEnum XdmEndpointProvider::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (validateEndpointProviderName(m_providerName, XDM_NO_DEFAULT))
        return XDM_CAT_SUCCESS;
    xdmCatalogReply(m_reply, static_cast<int>(kProviderInvalidName), -m_providerName);
    XDM_TRACE_CATALOG("XdmEndpointProvider::validateRemove", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return kProviderInvalidName;
}

// Shared by the query and count checks. An empty name is valid because it means no restriction,
// which leaves the length as the one ground for refusal.
XdmCatalogEnum XdmEndpointProvider::validateListName(int32_t level)
{
    if (validateEndpointProviderName(m_providerName, XDM_ALLOW_DEFAULT))
        return XDM_CAT_SUCCESS;
    // The reply quotes the identifier, so it is brought up to date first.
    identify();
    xdmCatalogReply(m_reply, static_cast<int>(kProviderInvalidName), -m_identifier);
    XDM_TRACE_CATALOG("XdmEndpointProvider::validateQuery", static_cast<AucDebugLevelEnum>(level), kProviderCatalogReplyTrace,
                      static_cast<int>(kProviderInvalidName), -m_reply);
    return kProviderInvalidName;
}

XdmCatalogEnum XdmEndpointProvider::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    return validateListName(XDM_LEVEL_FLOW);
}

XdmCatalogEnum XdmEndpointProvider::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    return validateListName(XDM_LEVEL_FLOW);
}

// Common to create and remove, which carry the same record. catalog and function only tell the
// decode and the trace which command is meant. The members change only after the payload has been
// accepted.
XdmCatalogEnum XdmEndpointProvider::parseObject(const void* payload, int32_t length, int catalog,
                                                const char* function)
{
    XdmEndpointProvider_t record;
    if (!xdmDecodeExact(record, payload, length, catalog, function))
        return kProviderBadPayload;
    m_providerId = record.getEndpointProviderId();
    m_providerName = record.getEndpointProviderName();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d, name=%s", function, __LINE__, static_cast<int>(m_providerId),
                     -m_providerName);
    return XDM_CAT_SUCCESS;
}

// The id in the record is stored but does not choose the new row's id; create() replaces it with
// the one from the sequence.
XdmCatalogEnum XdmEndpointProvider::parseCreate(const void* payload, int32_t length)
{
    return parseObject(payload, length, kProviderCatalogParseCreate, "XdmEndpointProvider::parseCreate");
}

XdmCatalogEnum XdmEndpointProvider::parseRemove(const void* payload, int32_t length)
{
    return parseObject(payload, length, kProviderCatalogParseRemove, "XdmEndpointProvider::parseRemove");
}

// The id and name say which provider to change, and the new name is kept apart in m_newName.
// modify() looks up the row by the former and must not lose the latter when populate() overwrites
// m_providerName.
XdmCatalogEnum XdmEndpointProvider::parseModify(const void* payload, int32_t length)
{
    XdmModifyEndpointProvider_t record;
    if (!xdmDecodeExact(record, payload, length, kProviderCatalogParseModify, "XdmEndpointProvider::parseModify"))
        return kProviderBadPayload;
    m_providerId = record.getEndpointProviderId();
    m_providerName = record.getEndpointProviderName();
    m_newName = record.getEndpointProviderNewName();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d, name=%s, newName=%s", "XdmEndpointProvider::parseModify",
                     __LINE__, static_cast<int>(m_providerId), -m_providerName, -m_newName);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointProvider::parseQuery(const void* payload, int32_t length)
{
    XdmQueryEndpointProvider_t record;
    if (!xdmDecodeExact(record, payload, length, kProviderCatalogParseQuery, "XdmEndpointProvider::parseQuery"))
        return kProviderBadPayload;
    m_objectBytes = XdmEndpointProvider_t::IMAGE_SIZE;
    setQuery(&record);
    // Only the value 1 asks for descending order; any other value sorts ascending.
    m_descending = record.m_sortDirection == 1;
    // The filters sit in the record nested in the query. An id of 0 and an empty name are left for
    // query() to read as no restriction.
    m_providerId = record.m_object.getEndpointProviderId();
    m_providerName = record.m_object.getEndpointProviderName();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> objSize=%d, id=%d, name=%s", "XdmEndpointProvider::parseQuery", __LINE__,
                     static_cast<int>(m_objectBytes), static_cast<int>(m_providerId), -m_providerName);
    return XDM_CAT_SUCCESS;
}

// Keeps the restriction name through setName() and the context for the reply. countList() counts
// the whole table whatever that name is.
XdmCatalogEnum XdmEndpointProvider::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, kProviderCatalogParseCount, "XdmEndpointProvider::parseCount"))
        return kProviderBadPayload;
    setName(record.m_restrictionName);
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> name=%s", "XdmEndpointProvider::parseCount", __LINE__, getName());
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
