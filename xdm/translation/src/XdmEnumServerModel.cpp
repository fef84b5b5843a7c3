// The ENUM server model: look-ups, rules, create, modify, remove, queries,
// counts, references and the notices to the ENUM look-up process.
#include "XdmEnumServerModel.h"

#include "AucPaging.h"
#include "OpLog.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmNode.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"

#include "VytTypes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// Each value is the result code handed back to the caller. The text shown to the user is picked by
// a separate catalogue number given to failWith, and the two can differ: kEsNotStored is 42, but
// its text is 1049.
constexpr auto kEsBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kEsNotServed = static_cast<XdmCatalogEnum>(5);
constexpr auto kEsNoMemory = static_cast<XdmCatalogEnum>(3);
constexpr auto kEsUnknown = static_cast<XdmCatalogEnum>(989);
constexpr auto kEsNoneNamed = static_cast<XdmCatalogEnum>(990);
constexpr auto kEsBadKey = static_cast<XdmCatalogEnum>(991);
constexpr auto kEsBadSortType = static_cast<XdmCatalogEnum>(992);
constexpr auto kEsBadSortDirection = static_cast<XdmCatalogEnum>(993);
constexpr auto kEsExists = static_cast<XdmCatalogEnum>(996);
constexpr auto kEsNotRemoved = static_cast<XdmCatalogEnum>(997);
constexpr auto kEsBadCacheSize = static_cast<XdmCatalogEnum>(1002);
constexpr auto kEsBadPrimary = static_cast<XdmCatalogEnum>(1003);
constexpr auto kEsBadSecondary = static_cast<XdmCatalogEnum>(1004);
constexpr auto kEsAddressUsed = static_cast<XdmCatalogEnum>(1005);
constexpr auto kEsTooMany = static_cast<XdmCatalogEnum>(1006);
constexpr auto kEsReferenced = static_cast<XdmCatalogEnum>(1057);
constexpr auto kEsBadName = static_cast<XdmCatalogEnum>(1070);
constexpr auto kEsNotStored = static_cast<XdmCatalogEnum>(42);
// One result serves two refusals in modify: a new name that is already taken (text 996) and an
// update that did not change exactly one row (text 1050).
constexpr auto kEsNotChanged = static_cast<XdmCatalogEnum>(43);
constexpr auto kEsNoIdLeft = static_cast<XdmCatalogEnum>(46);
// The ENUM server's command messages: 0x10006C9 + operation.
constexpr int32_t kMsgEnumServerCreate = 0x10006C9;
constexpr int32_t kMsgEnumServerModify = 0x10006CA;
// The operations are not consecutive: create is offset 0, modify offset 1 and remove offset 3, so
// a remove number must not be derived by counting on from modify.
constexpr int32_t kMsgEnumServerRemove = 0x10006CC;

const char* esKeyword() { return xdmCategoryName(XDM_MODEL_ENUM_SERVER); }
bool esGiven(const AucString& text) { return text.length() > 0; }
// A lone underscore in a modify request means "leave the stored value as it is". populate swaps it
// for the stored value, and until then it must not be checked or compared as an address.
bool esKeep(const AucString& text) { return std::strcmp(-text, "_") == 0; }
// The placeholder name "_Unassigned" counts as no name, so look-ups and queries do not filter on
// it.
bool esNamed(const AucString& name) { return esGiven(name) && std::strcmp(-name, "_Unassigned") != 0; }
// A secondary address that is empty or 0.0.0.0 means none.
bool esAbsent(const AucString& address) { return !esGiven(address) || std::strcmp(-address, "0.0.0.0") == 0; }
} // namespace

XdmEnumServer::XdmEnumServer()
{
    setModelType(XDM_MODEL_ENUM_SERVER);
    m_fileName = "EnumServerFile";
    // The qualified call fixes which clear runs. Passing false resets just the fields of this
    // class and leaves the base class state alone.
    XdmEnumServer::clear(false);
}

// Returns the object to its defaults, with a cache size of 1 and no stored results. The base class
// is reset too only when derived is true.
void XdmEnumServer::clear(bool derived)
{
    // Server names are stored in 68 characters (the frame keeps 16).
    m_name.setCapacity(68);
    m_primary.clear(false);
    m_secondary.clear(false);
    m_cacheSize = 1;
    m_newName.clear(false);
    m_lookupTold = false;
    m_results.clear();
    if (derived)
        XdmModel::clear(true);
}

// Writes the catalogue text into m_reply and hands the result code back, so a rule can refuse in
// one return statement. The variadic arguments must match what the catalogue text expects in order
// and type, which is why callers pass -text (a char pointer) and cast numbers to int.
XdmCatalogEnum XdmEnumServer::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    xdmRefuse(m_reply, "XdmEnumServer", result, catalog, arguments);
    va_end(arguments);
    return result;
}

// Rebuilds m_identifier, the label used in replies and traces, from the current id and name. It
// has to be called again whenever either of them changes, or later messages carry the old label.
XdmCatalogEnum XdmEnumServer::identify() { return XdmModel::identify(m_identifier, m_id, m_name); }

// ---- look-ups ---------------------------------------------------------------------------------

XdmCatalogEnum XdmEnumServer::find(XdmPlatform& platform, XdmDatabaseServer& database)
{
    // When both id and name are given, both go into the condition, so an id paired with another
    // server's name finds nothing.
    sXdmCondition c;
    if (m_id > 0)
        c.add("ENUM_SERVER_INDEX = ?", static_cast<int>(m_id));
    if (esNamed(m_name))
        c.add("ENUM_SERVER_NAME = ?", std::string(-m_name));
    int32_t rows = 0;
    // An empty condition is refused before any read, since it would not single out a server. The
    // count must be exactly 1; zero matches, several matches and a failed count all give the same
    // result.
    if (c.m_where.empty() || !xdmCountWhere(platform, database, "ENUM_SERVER_T", c, rows) || rows != 1)
        return kEsUnknown;
    int32_t bytes = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmRowsWhere(&platform, database, XDM_MODEL_ENUM_SERVER, "ENUM_SERVER_T", c, "", nullptr, bytes, rows, code);
    XdmEnumServer_t row;
    // The row was counted a moment ago but could not be read back. The result tells whether the
    // look-up went by name alone (998) or had an id (999).
    if (data == nullptr || rows != 1 || !row.set(data.get()))
        return m_id < 1 ? static_cast<XdmCatalogEnum>(998) : static_cast<XdmCatalogEnum>(999);
    // Id and name are overwritten only on success, so a caller that gave just one of them now
    // holds both. Callers that still need the request's own values must save them first, as
    // uniqueIp does.
    m_id = row.m_id;
    m_name = xdmFieldText(row.m_name).c_str();
    return XDM_CAT_SUCCESS;
}

// Completes a modify request from the stored row: fields marked as "keep" take the stored value,
// the others stay as requested. On success condition holds the row's key, for example
// "ENUM_SERVER_INDEX = 7" for id 7; it is empty when find fails.
XdmCatalogEnum XdmEnumServer::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    condition.clear(false);
    const XdmCatalogEnum found = find(platform, database);
    // Done before the result is tested, so that a caller reporting a failure has a current label.
    identify();
    if (found != XDM_CAT_SUCCESS)
        return found;
    condition = ("ENUM_SERVER_INDEX = " + std::to_string(m_id)).c_str();
    sXdmCondition byId;
    byId.add("ENUM_SERVER_INDEX = ?", static_cast<int>(m_id));
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmRowsWhere(&platform, database, XDM_MODEL_ENUM_SERVER, "ENUM_SERVER_T", byId, "", nullptr, bytes, rows, code);
    XdmEnumServer_t row;
    if (data == nullptr || rows != 1 || !row.set(data.get()))
        return static_cast<XdmCatalogEnum>(1000);
    if (esKeep(m_primary))
        m_primary = xdmFieldText(row.m_primary).c_str();
    // A negative cache size is the numeric form of "keep"; validateModify lets -1 through for this
    // purpose.
    if (m_cacheSize < 0)
        m_cacheSize = row.m_cacheSize;
    if (esKeep(m_secondary))
        m_secondary = xdmFieldText(row.m_secondary).c_str();
    // The addresses can be compared fully only after the merge. Take a stored primary A and
    // secondary B, and a request with primary "_" and secondary A: uniqueIp sees "_" against A and
    // skips this server's own row, so it passes, but the merged pair is A and A and is refused
    // here.
    if (std::strcmp(-m_primary, -m_secondary) == 0)
        return failWith(kEsAddressUsed, 1005, -m_primary, -m_secondary, -m_name);
    return XDM_CAT_SUCCESS;
}

// Tells whether the requested addresses are free, meaning that no other server uses them as
// primary or secondary. It also returns false when the check itself cannot be completed, so a
// database failure blocks the change. Command types other than create and modify get false.
bool XdmEnumServer::uniqueIp(XdmPlatform& platform, XdmDatabaseServer& database)
{
    // find replaces m_id and m_name with the stored values, so the request's values are put back
    // afterwards. The stored id is kept apart, because a modify needs it to leave its own row out
    // of the search.
    const int32_t givenId = m_id;
    AucString givenName(68);
    givenName = m_name;
    const bool found = find(platform, database) == XDM_CAT_SUCCESS;
    const int32_t storedId = m_id;
    m_id = givenId;
    m_name = givenName;
    const bool absent = esAbsent(m_secondary);
    // Two equal addresses clash within the request itself. Two "_" marks are equal as text too,
    // but they mean that nothing changes, so they are let through.
    if (std::strcmp(-m_primary, -m_secondary) == 0 && !esKeep(m_primary))
        return false;
    sXdmCondition c;
    // The condition has two placeholders while add supplies one bind, so the address is pushed a
    // second time. Binds must follow the order of the placeholders across the whole condition.
    auto usedBy = [&](const AucString& address) {
        c.add("(ENUM_SERVER_PRIM_IP = ? or ENUM_SERVER_SEC_IP = ?)", std::string(-address));
        c.m_binds.push_back(std::string(-address));
    };
    if (m_commandType == XDM_COMMAND_CREATE)
    {
        c.add("ENUM_SERVER_NAME <> ?", std::string(-m_name));
        if (absent)
            usedBy(m_primary);
        else
        {
            // Four placeholders need four binds in the order primary, secondary, primary,
            // secondary. add supplies the first and the insert below the other three.
            c.add("(ENUM_SERVER_PRIM_IP in (?, ?) or ENUM_SERVER_SEC_IP in (?, ?))", std::string(-m_primary));
            c.m_binds.insert(c.m_binds.end(),
                             {std::string(-m_secondary), std::string(-m_primary), std::string(-m_secondary)});
        }
    }
    else if (m_commandType == XDM_COMMAND_MODIFY)
    {
        // Without a stored row there is no id to exclude, so the server's own addresses could not
        // be told from those of another server.
        if (!found)
            return false;
        const bool keepPrimary = esKeep(m_primary);
        const bool keepSecondary = esKeep(m_secondary);
        // Nothing new is requested, so there is nothing to search for.
        if (keepPrimary && keepSecondary)
            return true;
        c.add("ENUM_SERVER_INDEX <> ?", static_cast<int>(storedId));
        if (keepPrimary)
        {
            // Primary kept and secondary dropped: no new address comes into use. An absent
            // secondary must not be searched for, as several servers may have none.
            if (absent)
                return true;
            usedBy(m_secondary);
        }
        else if (keepSecondary || absent)
            usedBy(m_primary);
        else
        {
            c.add("(ENUM_SERVER_PRIM_IP in (?, ?) or ENUM_SERVER_SEC_IP in (?, ?))", std::string(-m_primary));
            c.m_binds.insert(c.m_binds.end(),
                             {std::string(-m_secondary), std::string(-m_primary), std::string(-m_secondary)});
        }
    }
    else
        return false;
    XDM_TRACE_CATALOG("XdmEnumServer::uniqueIp", XDM_LEVEL_FLOW, 70, c.m_where.c_str());
    int32_t n = 0;
    // The inner limit stops at the first match, so n is 0 or 1 and only its being zero matters. A
    // failed count makes the whole expression false.
    return xdmCountBound(platform, database,
                         ("select count(*) from (select 1" + c.from("ENUM_SERVER_T") + " limit 1)").c_str(), c.m_binds,
                         n) &&
           n == 0;
}

// ---- parsing and rules ------------------------------------------------------------------------

XdmCatalogEnum XdmEnumServer::parseCreate(const void* payload, int32_t length)
{
    XdmEnumServer_t record;
    // The fields are copied only after the payload has decoded; on a bad payload the object keeps
    // its earlier values.
    if (!xdmDecodeExact(record, payload, length, 20, "XdmEnumServer::parseCreate"))
        return kEsBadPayload;
    m_id = record.m_id;
    m_name = xdmFieldText(record.m_name).c_str();
    m_primary = xdmFieldText(record.m_primary).c_str();
    m_secondary = xdmFieldText(record.m_secondary).c_str();
    m_cacheSize = record.m_cacheSize;
    m_context = record.m_context;
    m_newName = xdmFieldText(record.m_newName).c_str();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> id=%d,name=%s,newName=%s,primaryIpAddress=%s,secondaryIpAddress=%s,cacheSize=%d,ctx=%d",
                     "XdmEnumServer::parseCreate", __LINE__, m_id, -m_name, -m_newName, -m_primary, -m_secondary,
                     static_cast<int>(m_cacheSize), m_context);
    identify();
    return XDM_CAT_SUCCESS;
}

// A removal needs only the key, so it decodes the shorter id record, and addresses and cache size
// are left untouched.
XdmCatalogEnum XdmEnumServer::parseRemove(const void* payload, int32_t length)
{
    XdmEnumServerId_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmEnumServer::parseRemove"))
        return kEsBadPayload;
    m_id = record.m_id;
    m_name = xdmFieldText(record.m_name).c_str();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d, name=%s, ctx=%d", "XdmEnumServer::parseRemove", __LINE__,
                     static_cast<int>(m_id), -m_name, static_cast<int>(m_context));
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEnumServer::parseQuery(const void* payload, int32_t length)
{
    // The object size is set before decoding, so it holds the image size even when the payload is
    // rejected.
    m_objectBytes = XdmEnumServer_t::IMAGE_SIZE;
    XdmQueryEnumServer_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmEnumServer::parseQuery"))
        return kEsBadPayload;
    if (setQuery(&record) != 0)
        return static_cast<XdmCatalogEnum>(36);
    m_id = record.m_criteria.m_id;
    m_name = xdmFieldText(record.m_criteria.m_name).c_str();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> objSize=%d, id=%d, name=%s", "XdmEnumServer::parseQuery", __LINE__,
                     static_cast<int>(m_objectBytes), static_cast<int>(m_id), -m_name);
    identify();
    return XDM_CAT_SUCCESS;
}

// Only the name restriction and the context are taken over. No id is read, and the label is not
// rebuilt.
XdmCatalogEnum XdmEnumServer::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmEnumServer::parseCount"))
        return kEsBadPayload;
    m_name = xdmFieldText(record.m_restrictionName).c_str();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> name=%s", "XdmEnumServer::parseCount", __LINE__, -m_name);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEnumServer::validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    identify();
    if (!validateNameLength(m_name) || !XdmModel::validateName(m_name, XDM_ALLOW_DEFAULT))
        return failWith(kEsBadName, 1070, -m_name, esKeyword());
    if (!XdmNode::validateIp(-m_primary, false, XDM_ALLOW_DEFAULT) || !esGiven(m_primary) ||
        std::strcmp(-m_primary, "0.0.0.0") == 0)
        return failWith(kEsBadPrimary, 1003, -m_primary, -m_name);
    if (!validateCacheSize(m_cacheSize))
        return failWith(kEsBadCacheSize, 1002, static_cast<int>(m_cacheSize), -m_name);
    if (!XdmNode::validateIp(-m_secondary, false, XDM_ALLOW_DEFAULT))
        return failWith(kEsBadSecondary, 1004, -m_secondary, -m_name);
    // Comes last because it is the only rule here that reads the database, and it compares
    // addresses whose form has already been checked.
    if (!uniqueIp(platform, database))
        return failWith(kEsAddressUsed, 1005, -m_primary, -m_secondary, -m_name);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEnumServer::validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    identify();
    if ((!esKeep(m_primary) && !XdmNode::validateIp(-m_primary, false, XDM_ALLOW_DEFAULT)) ||
        std::strcmp(-m_primary, "0.0.0.0") == 0)
        return failWith(kEsBadPrimary, 1003, -m_primary, -m_name);
    // -1 is accepted besides the valid sizes because it asks for the stored size to be kept.
    if (!validateCacheSize(m_cacheSize) && m_cacheSize != -1)
        return failWith(kEsBadCacheSize, 1002, static_cast<int>(m_cacheSize), -m_name);
    if (!esKeep(m_secondary) && !XdmNode::validateIp(-m_secondary, false, XDM_ALLOW_DEFAULT))
        return failWith(kEsBadSecondary, 1004, -m_secondary, -m_name);
    if (!uniqueIp(platform, database))
        return failWith(kEsAddressUsed, 1005, -m_primary, -m_secondary, -m_name);
    // The new name may have at most 31 characters; one of 32 is refused. An empty name or "_"
    // means no renaming, as modify decides later.
    if (!XdmModel::validateName(m_newName, XDM_ALLOW_DEFAULT) || m_newName.length() > 31)
        return failWith(kEsBadName, 1070, -m_newName, -m_name);
    return XDM_CAT_SUCCESS;
}

// One usable key is enough: an id of 1 or more passes without a look at the name, and otherwise
// the name must be valid. Whether the server exists is left to remove.
XdmCatalogEnum XdmEnumServer::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (m_id >= 1 || (esGiven(m_name) && XdmModel::validateName(m_name, XDM_NO_DEFAULT)))
        return XDM_CAT_SUCCESS;
    return failWith(kEsBadKey, 991, -m_identifier);
}

XdmCatalogEnum XdmEnumServer::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (!XdmModel::validateSortType(static_cast<int16_t>(m_sortType), XDM_ALLOW_DEFAULT))
        return failWith(kEsBadSortType, 992, static_cast<int>(m_sortType));
    if (!XdmModel::validateSortDirection(static_cast<int16_t>(m_sorting.m_direction), XDM_ALLOW_DEFAULT))
        return failWith(kEsBadSortDirection, 993, static_cast<int>(m_sorting.m_direction));
    return XDM_CAT_SUCCESS;
}

// ---- commands ---------------------------------------------------------------------------------

XdmCatalogEnum XdmEnumServer::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    int32_t servers = 0;
    // A count that cannot be read is treated like a full table, so no server is added while the
    // limit cannot be checked.
    if (!xdmCountBound(platform, database, "select count(*) from ENUM_SERVER_T", {}, servers) ||
        servers >= MAX_SERVERS)
        return failWith(kEsTooMany, 1006);
    const int32_t givenId = m_id;
    // Here success is the refusal: the server is already stored. find has just loaded the stored
    // id and name, so the label is rebuilt to name the existing server.
    if (find(platform, database) == XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kEsExists, 996, -m_identifier);
    }
    m_id = givenId;
    int32_t id = 0;
    // The new id comes from the sequence, not from the request. If no number can be drawn, the &&
    // skips the insert. The letters in the format string must match the binds one for one, and
    // exactly one inserted row counts as success.
    const bool inserted =
        xdmCountBound(platform, database, "select SEQ_ENUM_SERVER_INDEX.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into ENUM_SERVER_T(ENUM_SERVER_INDEX, ENUM_SERVER_NAME, ENUM_SERVER_PRIM_IP,"
                              " ENUM_SERVER_SEC_IP, ENUM_SERVER_CACHE_SIZE) values(?, ?, ?, ?, ?)",
                              "%d%s%s%s%d",
                              {static_cast<int>(id), std::string(-m_name), std::string(-m_primary),
                               std::string(-m_secondary), static_cast<int>(m_cacheSize)}) == 1;
    identify();
    if (!inserted)
    {
        // Tells the two causes of a failed insert apart: no free id left, or a row that could not
        // be stored.
        if (database.availableId(platform, XDM_MODEL_ENUM_SERVER) != XDM_CAT_SUCCESS)
            return failWith(kEsNoIdLeft, 46);
        return failWith(kEsNotStored, 1049, esKeyword(), -m_identifier);
    }
    // The id is taken over only once the row exists, and before translate, whose message carries
    // m_id.
    m_id = id;
    identify();
    XDM_TRACE_CATALOG("XdmEnumServer::create", XDM_LEVEL_FLOW, 1044, esKeyword(), -m_identifier);
    // The result is not tested: the row is already stored, so a notice that cannot be sent does
    // not turn the create into a failure. modify and remove do the same.
    translate(platform, server, nullptr);
    platform.addCreated(XDM_MODEL_ENUM_SERVER, 1);
    xdmCatalogReply(m_reply, 1038, esKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEnumServer::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    AucString condition(48);
    // Must run before the update, which writes all columns. Without the merge, an "_" or a -1 from
    // the request would be stored as a literal value.
    const XdmCatalogEnum found = populate(platform, database, condition);
    if (found != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmEnumServer::modify", XDM_LEVEL_WARNING, 48, -m_identifier);
        return found;
    }
    const bool renaming = esGiven(m_newName) && !esKeep(m_newName);
    if (renaming)
    {
        // The count covers the whole table, including the row being changed, so a new name equal
        // to the current one is refused as well.
        int32_t taken = 0;
        if (xdmCountBound(platform, database, "select count(*) from ENUM_SERVER_T where ENUM_SERVER_NAME = ?",
                          {std::string(-m_newName)}, taken) &&
            taken >= 1)
            return failWith(kEsNotChanged, 996, -m_newName);
    }
    // The row is addressed by id, so it is still found while its name changes. m_name keeps the
    // old name afterwards, and the label and the notice both rely on that: the message carries the
    // old name and the new name side by side.
    if (database.executeBound(platform,
                              "update ENUM_SERVER_T set ENUM_SERVER_PRIM_IP = ?, ENUM_SERVER_CACHE_SIZE = ?,"
                              " ENUM_SERVER_SEC_IP = ?, ENUM_SERVER_NAME = ? where ENUM_SERVER_INDEX = ?",
                              "%s%d%s%s%d",
                              {std::string(-m_primary), static_cast<int>(m_cacheSize), std::string(-m_secondary),
                               std::string(renaming ? -m_newName : -m_name), static_cast<int>(m_id)}) != 1)
        return failWith(kEsNotChanged, 1050, esKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmEnumServer::modify", XDM_LEVEL_FLOW, 1047, esKeyword(), -m_identifier);
    translate(platform, server, nullptr);
    platform.addModified(XDM_MODEL_ENUM_SERVER, 1);
    xdmCatalogReply(m_reply, 1039, esKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEnumServer::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    // find fills in the missing half of the key. The delete and the reference check need the id
    // even when the request gave only a name.
    const XdmCatalogEnum found = find(platform, database);
    identify();
    if (found != XDM_CAT_SUCCESS)
        return found;
    // A server still used by an operator ENUM stays. parentReferences has already written the
    // reply text, so only the result code is returned here.
    if (parentReferences(platform, database) > 0)
        return kEsReferenced;
    if (database.executeBound(platform, "delete from ENUM_SERVER_T where ENUM_SERVER_INDEX = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(kEsNotRemoved, 997, -m_identifier);
    XDM_TRACE_CATALOG("XdmEnumServer::remove", XDM_LEVEL_FLOW, 1048, esKeyword(), -m_identifier);
    translate(platform, server, nullptr);
    platform.addRemoved(XDM_MODEL_ENUM_SERVER, 1);
    xdmCatalogReply(m_reply, 1040, esKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Sends the change to the look-up process as a packed record, chosen by the command type. A failed
// send still returns success; it shows in m_lookupTold, the reply text and the operations log.
XdmCatalogEnum XdmEnumServer::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Assumed true at first and taken back only when a send fails, so it stays true when
    // translation is inactive and no notice is due.
    m_lookupTold = true;
    if (server == nullptr || !server->getTranslationActive())
    {
        XDM_TRACE_CATALOG("XdmEnumServer::translate", XDM_LEVEL_FLOW, 84);
        return XDM_CAT_SUCCESS;
    }
    // A call with a record sends nothing; the commands in this class pass null to get their notice
    // out.
    if (record != nullptr)
        return XDM_CAT_SUCCESS;
    const char* verb = "Create";
    bool sent = false;
    int catalog = 1007;
    switch (m_commandType)
    {
    case XDM_COMMAND_CREATE:
    case XDM_COMMAND_MODIFY:
    {
        const bool create = m_commandType == XDM_COMMAND_CREATE;
        verb = create ? "Create" : "Modify";
        catalog = create ? 1007 : 1008;
        XdmEnumServer_t image;
        image.set(m_id, -m_name, -m_primary, -m_secondary, m_cacheSize, -m_newName, m_context);
        std::vector<unsigned char> bytes(XdmEnumServer_t::IMAGE_SIZE);
        // The message goes out only if packing filled exactly the image size, so a partly packed
        // record is never sent.
        sent = image.image(bytes.data(), static_cast<int>(bytes.size())) == XdmEnumServer_t::IMAGE_SIZE &&
               platform.sendMessage(LOOKUP_ALIAS, create ? kMsgEnumServerCreate : kMsgEnumServerModify, bytes.data(),
                                    static_cast<int32_t>(bytes.size()), false);
        break;
    }
    case XDM_COMMAND_REMOVE:
    {
        verb = "Remove";
        catalog = 1009;
        // The row is already deleted, so just id, name and context are sent.
        XdmEnumServerId_t image;
        image.set(m_id, -m_name, m_context);
        std::vector<unsigned char> bytes(XdmEnumServerId_t::IMAGE_SIZE);
        sent = image.image(bytes.data(), static_cast<int>(bytes.size())) == XdmEnumServerId_t::IMAGE_SIZE &&
               platform.sendMessage(LOOKUP_ALIAS, kMsgEnumServerRemove, bytes.data(),
                                    static_cast<int32_t>(bytes.size()), false);
        break;
    }
    default: return kEsNotServed;
    }
    if (!sent)
    {
        m_lookupTold = false;
        xdmCatalogReply(m_reply, catalog, esKeyword(), -m_identifier);
        OpLogReport("src/XdmEnumServer", __LINE__, 27, 1, 0x35000A,
                    "%s %s %s : DLP process could not be notified. VytError: %d", verb, esKeyword(), -m_identifier,
                    ___VytErrno);
    }
    return XDM_CAT_SUCCESS;
}

// ---- queries, counts and references -------------------------------------------------------------

XdmCatalogEnum XdmEnumServer::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    clearQuery();
    const int direction = m_sorting.m_direction;
    // Direction 1 sorts by falling id and 0 by rising id; other values leave the order open.
    const std::string order =
        direction == 1 ? "ENUM_SERVER_INDEX DESC" : direction == 0 ? "ENUM_SERVER_INDEX" : "";
    // Query type 0 filters by name if one is given, 1 by name, id or both, 2 continues from an id,
    // and 3 asks for the first server only. With no condition added, nothing narrows the read.
    sXdmCondition c;
    bool firstOnly = false;
    switch (m_queryType)
    {
    case 0:
        if (esNamed(m_name))
            c.add("ENUM_SERVER_NAME = ?", std::string(-m_name));
        break;
    case 1:
        if (esNamed(m_name))
        {
            c.add("ENUM_SERVER_NAME = ?", std::string(-m_name));
            if (m_id > 0)
                c.add("ENUM_SERVER_INDEX = ?", static_cast<int>(m_id));
        }
        else if (m_id > 0)
            c.add("ENUM_SERVER_INDEX = ?", static_cast<int>(m_id));
        else
            c.add("ENUM_SERVER_INDEX > 0");
        break;
    // Pages onward from the last id seen, which is itself left out. With id 40, a rising query
    // returns ids from 41 up and a falling one ids from 39 down; other directions page like the
    // rising one.
    case 2: c.add(direction == 1 ? "ENUM_SERVER_INDEX < ?" : "ENUM_SERVER_INDEX > ?", static_cast<int>(m_id)); break;
    case 3:
        c.add("ENUM_SERVER_INDEX > 0");
        firstOnly = true;
        break;
    default: break;
    }
    AucPaging first;
    first.m_start = 0;
    first.m_size = 1;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_ENUM_SERVER, "ENUM_SERVER_T", c, order,
                                                firstOnly ? &first : nullptr, bytes, rows, code);
    if (data == nullptr || rows < 1)
    {
        // Finding no rows is not an error in itself: the query succeeds with zero entries, unless
        // a name was asked for, which gives kEsNoneNamed. Other codes are passed on unchanged.
        if (code == XDM_CAT_NOT_FOUND || code == 0)
            return write(platform, database, 0, esNamed(m_name) ? kEsNoneNamed : XDM_CAT_SUCCESS, nullptr);
        return write(platform, database, 0, static_cast<XdmCatalogEnum>(code), nullptr);
    }
    if (firstOnly && rows > 1)
        rows = 1;
    platform.statistics().addQueried(XDM_MODEL_ENUM_SERVER, rows);
    // While the rows are being added, the object size must be the width of a database row. It goes
    // back to the image size before the result is tested, so every later write works with the
    // image size.
    m_objectBytes = xdmRowWidth(database, XDM_MODEL_ENUM_SERVER);
    const XdmCatalogEnum added = addQuery(data.get(), bytes, rows, database, platform);
    m_objectBytes = XdmEnumServer_t::IMAGE_SIZE;
    if (added != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmEnumServer::query", XDM_LEVEL_ERROR, 1064, rows, esKeyword());
        return write(platform, database, 0, kEsNoMemory, nullptr);
    }
    count = sizeQuery();
    return write(platform, database, count, XDM_CAT_SUCCESS, nullptr);
}

XdmCatalogEnum XdmEnumServer::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    // The record is owned locally until it is filled, then moved into m_results. A null or
    // unreadable row adds nothing.
    auto record = std::make_unique<XdmEnumServer_t>();
    if (row == nullptr || !record->set(row))
        return static_cast<XdmCatalogEnum>(1066);
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEnumServer::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    sXdmCondition c;
    // Tests for any given name, not esNamed, so "_Unassigned" is searched for here like other
    // names.
    if (esGiven(m_name))
        c.addName("ENUM_SERVER_NAME", -m_name);
    int32_t n = 0;
    const bool counted = xdmCountWhere(platform, database, "ENUM_SERVER_T", c, n);
    count = counted ? n : 0;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), esKeyword());
    return counted ? XDM_CAT_SUCCESS : XDM_CAT_FAILURE;
}

// A query gets the true number of references, while other commands stop at the first one and get 0
// or 1. With five references a query returns 5 and a removal 1. A failed count also shows as 1 in
// a query.
int32_t XdmEnumServer::countOperatorEnums(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id)
{
    int32_t n = 0;
    const char* statement =
        m_commandType == XDM_COMMAND_QUERY
            ? "select count(*) from OPERATOR_ENUM_T where ENUM_SERVER_INDEX = ?"
            : "select count(*) from (select 1 from OPERATOR_ENUM_T where ENUM_SERVER_INDEX = ? limit 1)";
    // An unreadable count blocks a removal as a reference would.
    if (!xdmCountBound(platform, database, statement, {static_cast<int>(id)}, n))
        return 1;
    return n;
}

XdmCatalogEnum XdmEnumServer::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                              XdmBaseRef_t* reference)
{
    auto* server = dynamic_cast<XdmEnumServer_t*>(record);
    auto* counts = dynamic_cast<XdmEnumServerRef_t*>(reference);
    // A null pointer and a record of the wrong type both end up as null after the cast, so one
    // test covers both.
    if (server == nullptr || counts == nullptr)
        return kEsNoMemory;
    counts->clear();
    counts->m_counters[0] = countOperatorEnums(platform, database, server->m_id);
    return XDM_CAT_SUCCESS;
}

// Returns the number of references cast to the result type, not a real result code, so callers
// should compare it with zero. The reply text is written only when there is at least one
// reference.
XdmCatalogEnum XdmEnumServer::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const int32_t n = countOperatorEnums(platform, database, m_id);
    if (n >= 1)
    {
        xdmCatalogReply(m_reply, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, esKeyword(), "operator ENUM");
        XDM_TRACE_CATALOG("XdmEnumServer::parentReferences", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    }
    return static_cast<XdmCatalogEnum>(n);
}

void XdmEnumServer::guiConvert(XdmBase_t* record)
{
    if (auto* server = dynamic_cast<XdmEnumServer_t*>(record))
        server->guiConvert();
}

void XdmEnumServer::clearCounts(XdmBaseRef_t* reference)
{
    if (auto* counts = dynamic_cast<XdmEnumServerRef_t*>(reference))
        counts->clear();
}

// Returns the number of records written, 1 or 0; a wrong record type, a missing file and a failed
// write all give 0.
int XdmEnumServer::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    auto* server = dynamic_cast<XdmEnumServer_t*>(record);
    return server != nullptr && file != nullptr && server->write(file) ? 1 : 0;
}
} // namespace XDM
