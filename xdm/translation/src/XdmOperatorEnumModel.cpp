// The operator ENUM model: parsing, rules, look-up, commands, queries,
// counts, route references, translation row and partner copies.
#include "XdmOperatorEnumModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// Refusal codes. Most equal the message number given beside them to failWith, but the two are
// separate values: kOeUnknown answers 956 while its text is message 1027. Keep both in step when a
// rule changes.
constexpr auto kOeBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kOeUnknown = static_cast<XdmCatalogEnum>(956);
constexpr auto kOeNoKey = static_cast<XdmCatalogEnum>(957);
constexpr auto kOeBadId = static_cast<XdmCatalogEnum>(958);
constexpr auto kOeBadName = static_cast<XdmCatalogEnum>(959);
constexpr auto kOeBadZone = static_cast<XdmCatalogEnum>(960);
constexpr auto kOeBadSort = static_cast<XdmCatalogEnum>(961);
constexpr auto kOeBadDirection = static_cast<XdmCatalogEnum>(962);
constexpr auto kOeExists = static_cast<XdmCatalogEnum>(965);
constexpr auto kOeRenameDefault = static_cast<XdmCatalogEnum>(1280);
constexpr auto kOeRemoveDefault = static_cast<XdmCatalogEnum>(1281);
// Number under which translate broadcasts the partner copy of a row. Sender and receiver must
// agree on it.
constexpr uint32_t kOeMsgPropagate = 0x10006B2;
// The REFERENCE_TYPE of E164_ROUTE_T that makes REFERENCE_UNIQUE_ID an operator ENUM id.
// countReferences binds both, because the same id under another type points to something else.
constexpr int32_t kOeRouteToEnum = 7;

const char* oeKeyword() { return xdmCategoryName(XDM_MODEL_OPERATOR_ENUM); }
// An empty text and "_" both count as not given. "_" is how a request says to keep what is stored,
// so it must not reach a look-up or a column as a real value.
bool oeGiven(const AucString& text) { return text.length() > 0 && std::strcmp(-text, "_") != 0; }
} // namespace

// The clear at the end sets the row id back to 0, while the row's server id keeps the -1 set here,
// as clear does not touch it.
XdmOperatorEnum::XdmOperatorEnum()
{
    setModelType(XDM_MODEL_OPERATOR_ENUM);
    m_fileName = "OpEnumFile";
    m_row.m_id = -1;
    m_row.m_enumServerId = -1;
    XdmOperatorEnum::clear(false);
}

// With derived false only the members of this class are reset, and m_id and m_name stay as they
// are. With true the frame's members are cleared too.
void XdmOperatorEnum::clear(bool derived)
{
    m_tier0Zone.clear(false);
    m_serverId = 0;
    m_serverName.clear(false);
    m_newName.clear(false);
    m_updateFlags = 0;
    m_default = false;
    m_results.clear();
    m_row.m_id = 0;
    std::memset(m_row.m_tier0Zone, 0, sizeof m_row.m_tier0Zone);
    if (derived)
        XdmModel::clear(true);
}

// The arguments after catalog fill that message's placeholders, so their number and types must
// match it. Pass C strings (-text), not AucString objects, which cannot go through a variable
// argument list reliably. The reply text goes into m_reply.
XdmCatalogEnum XdmOperatorEnum::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    const XdmCatalogEnum r = xdmRefuse(m_reply, "XdmOperatorEnum", result, catalog, arguments);
    va_end(arguments);
    return r;
}

// For refusals that have no catalogue message of their own. The format must hold exactly one %s.
// The text is cut at 255 characters, then used for both the reply and the trace.
XdmCatalogEnum XdmOperatorEnum::failText(XdmCatalogEnum result, const char* format, const char* value)
{
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmOperatorEnum", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

// ---- parsing ------------------------------------------------------------------------------------

XdmCatalogEnum XdmOperatorEnum::parseCreate(const void* payload, int32_t length)
{
    XdmOperatorEnum_t r;
    // A payload that does not decode returns before any member is assigned, so the model keeps its
    // former values.
    if (!xdmDecodeExact(r, payload, length, 20, "XdmOperatorEnum::parseCreate"))
        return kOeBadPayload;
    m_id = r.m_id;
    m_name = xdmFieldText(r.m_name).c_str();
    m_tier0Zone = xdmFieldText(r.m_tier0Zone).c_str();
    m_serverName = xdmFieldText(r.m_serverName).c_str();
    m_serverId = r.m_serverId;
    m_context = r.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> id=%d,name=%s,tier0Zone=%s,enumServer(id=%d,name=%s),ctx=%d",
                     "XdmOperatorEnum::parseCreate", __LINE__, static_cast<int>(m_id), -m_name, -m_tier0Zone,
                     static_cast<int>(m_serverId), -m_serverName, static_cast<int>(m_context));
    // Runs after id and name are set, because later refusals quote m_identifier.
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::parseModify(const void* payload, int32_t length)
{
    XdmModifyOperatorEnum_t r;
    if (!xdmDecodeExact(r, payload, length, 20, "XdmOperatorEnum::parseModify"))
        return kOeBadPayload;
    m_id = r.m_id;
    m_name = xdmFieldText(r.m_name).c_str();
    m_tier0Zone = xdmFieldText(r.m_tier0Zone).c_str();
    m_serverName = xdmFieldText(r.m_serverName).c_str();
    m_serverId = r.m_serverId;
    // The new name and the flags exist only in this request. populate reads the flags to decide
    // whether zone and server come from the request or from the stored row; modify reads the new
    // name to decide on a rename.
    m_newName = xdmFieldText(r.m_newName).c_str();
    m_updateFlags = r.m_updateFlags;
    m_context = r.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL,
                     "%s:%d> id=%d,name=%s,newName=%s,tier0Zone=%s,enumServer(id=%d,name=%s),updFlags=%d,ctx=%d",
                     "XdmOperatorEnum::parseModify", __LINE__, static_cast<int>(m_id), -m_name, -m_newName,
                     -m_tier0Zone, static_cast<int>(m_serverId), -m_serverName, static_cast<int>(m_updateFlags),
                     static_cast<int>(m_context));
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::parseRemove(const void* payload, int32_t length)
{
    XdmOperatorEnumId_t r;
    if (!xdmDecodeExact(r, payload, length, 20, "XdmOperatorEnum::parseRemove"))
        return kOeBadPayload;
    // A removal names only the row. Zone and server are loaded by populate, which takes them from
    // the database while m_updateFlags is 0, as clear leaves it.
    m_id = r.m_id;
    m_name = xdmFieldText(r.m_name).c_str();
    m_context = r.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> id=%d, name=%s, ctx=%d", "XdmOperatorEnum::parseRemove", __LINE__,
                     static_cast<int>(m_id), -m_name, static_cast<int>(m_context));
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::parseQuery(const void* payload, int32_t length)
{
    // The size of one record in the reply. query replaces it with the width of a table row while
    // it adds rows and then puts this value back.
    m_objectBytes = XdmOperatorEnum_t::IMAGE_SIZE;
    XdmQueryOperatorEnum_t r;
    if (!xdmDecodeExact(r, payload, length, 20, "XdmOperatorEnum::parseQuery"))
        return kOeBadPayload;
    // Refused query controls end the parse with 36 before the search criteria are taken.
    if (setQuery(&r) != 0)
    {
        XDM_TRACE_CATALOG("XdmOperatorEnum::parseQuery", XDM_LEVEL_ERROR, 36);
        return static_cast<XdmCatalogEnum>(36);
    }
    // The criteria sit in a nested record, but the context belongs to the query itself.
    m_id = r.m_criteria.m_id;
    m_name = xdmFieldText(r.m_criteria.m_name).c_str();
    m_tier0Zone = xdmFieldText(r.m_criteria.m_tier0Zone).c_str();
    m_context = r.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> id=%d,name=%s,tier0Zone=%s,ctx=%d", "XdmOperatorEnum::parseQuery",
                     __LINE__, static_cast<int>(m_id), -m_name, -m_tier0Zone, static_cast<int>(m_context));
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::parseCount(const void* payload, int32_t length)
{
    XdmCount_t r;
    if (!xdmDecodeExact(r, payload, length, 25, "XdmOperatorEnum::parseCount"))
        return kOeBadPayload;
    // The general count request has no zone field, so its restriction name carries the zone. An
    // empty one counts all rows. No identifier is built here; validateCount quotes the zone
    // instead.
    m_tier0Zone = xdmFieldText(r.m_restrictionName).c_str();
    m_context = r.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> tier0Zone=%s", "XdmOperatorEnum::parseCount", __LINE__,
                     -m_tier0Zone);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateOperatorEnum_t r;
    if (!xdmDecodeExact(r, payload, length, 26, "XdmOperatorEnum::parsePropagate"))
        return kOeBadPayload;
    // The copied command is kept apart from m_commandType, and the row arrives ready made. m_id,
    // m_name and the other request members are not filled, so propagate must work from m_row,
    // m_subCommand and m_updateFlags alone.
    m_subCommand = static_cast<XdmCommandCategoryEnum>(r.m_commandCategory);
    m_context = r.m_context;
    m_row = r.row();
    m_updateFlags = static_cast<int32_t>(r.m_flags);
    XDM_TRACE_CATALOG("XdmOperatorEnum::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// ---- rules ----------------------------------------------------------------------------------------

XdmCatalogEnum XdmOperatorEnum::validateTier0Zone(const char* zone)
{
    // Sixteen bytes hold the binary form of either address family. The addresses themselves are
    // not used: inet_pton returns 1 only for a well-formed one, and that is the reason to refuse.
    // The address tests come before the name rule so that the reply can say which kind was given.
    unsigned char address[16];
    if (inet_pton(AF_INET, zone, address) == 1)
        return failText(kOeBadZone, "tier0Zone %s is invalid. IPV4 is not allowed", zone);
    if (inet_pton(AF_INET6, zone, address) == 1)
        return failText(kOeBadZone, "tier0Zone %s is invalid. IPV6 is not allowed", zone);
    AucString text(0);
    text = zone;
    // The empty zone is tested here by itself, so its refusal does not depend on how validateName
    // treats an empty text.
    if (*zone == '\0' || !XdmModel::validateName(text, XDM_NO_DEFAULT))
        return failText(kOeBadZone, "tier0Zone %s is invalid", zone);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // modify calls this too, after populate has merged the request with the stored row, so on that
    // path the rules see the values about to be written.
    identify();
    // A new row gets its id from the sequence in create, so a create that brings one, say 7, is
    // refused with 958. A modify may bring 0 when it names the row by name; only a negative id is
    // refused.
    if ((m_commandType == XDM_COMMAND_CREATE && m_id != 0) || (m_commandType == XDM_COMMAND_MODIFY && m_id < 0))
        return failWith(kOeBadId, 958, -m_identifier);
    if (!XdmModel::validateName(m_name, XDM_NO_DEFAULT))
        return failWith(kOeBadName, 959, -m_identifier);
    const XdmCatalogEnum zone = validateTier0Zone(-m_tier0Zone);
    if (zone != XDM_CAT_SUCCESS)
        return zone;
    // "_" means keep the name and is checked as an empty one. The empty name has to pass:
    // parseCreate never fills m_newName, and a modify without a rename has none either.
    AucString newName(68);
    newName = std::strcmp(-m_newName, "_") == 0 ? "" : -m_newName;
    if (!XdmModel::validateName(newName, XDM_ALLOW_DEFAULT))
        return failWith(kOeBadName, 959, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // One usable key is enough: an id from 1 up, or a valid name. With an id the name is not
    // checked. Id 0 with an empty name answers 957.
    if (m_id >= 1 || (m_name.length() > 0 && XdmModel::validateName(m_name, XDM_NO_DEFAULT)))
        return XDM_CAT_SUCCESS;
    return failWith(kOeNoKey, 957, -m_identifier);
}

XdmCatalogEnum XdmOperatorEnum::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // Name and zone are optional here, because an empty one adds no condition to the query.
    if (!XdmModel::validateName(m_name, XDM_ALLOW_DEFAULT))
        return failWith(kOeBadName, 959, -m_identifier);
    if (!XdmModel::validateName(m_tier0Zone, XDM_ALLOW_DEFAULT))
        return failWith(kOeBadZone, 960, -m_identifier);
    // Of the values let through, query treats only 1 as sorting by name; the others sort by id.
    if (m_sortType < -1 || m_sortType > 3)
        return failWith(kOeBadSort, 961, -m_identifier);
    // Only direction 1 sorts descending in query; -1 and 0 both ascend.
    if (m_sorting.m_direction < -1 || m_sorting.m_direction > 1)
        return failWith(kOeBadDirection, 962, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (!XdmModel::validateName(m_tier0Zone, XDM_ALLOW_DEFAULT))
        return failWith(kOeBadZone, 960, -m_tier0Zone);
    return XDM_CAT_SUCCESS;
}

// ---- look-ups ---------------------------------------------------------------------------------------

bool XdmOperatorEnum::getEnumServer(AucString& name, int32_t& id, XdmPlatform& platform, XdmDatabaseServer& database)
{
    // "_" is cleared first, so that the look-up goes by the id alone instead of searching for a
    // server of that name. Both parameters are references: a caller that gives only a name relies
    // on id being filled.
    if (std::strcmp(-name, "_") == 0)
        name.clear(false);
    if (XdmModel::populate(platform, database, id, name, XDM_MODEL_ENUM_SERVER, nullptr) == XDM_CAT_SUCCESS)
        return true;
    XDM_TRACE_CATALOG("XdmOperatorEnum::getEnumServer", XDM_LEVEL_WARNING, 957, -name);
    return false;
}

XdmCatalogEnum XdmOperatorEnum::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    // Either key will do, and after this call both m_id and m_name describe the stored row. The
    // identifier is rebuilt on both paths because the texts that follow quote it.
    if (XdmModel::populate(platform, database, m_id, m_name, XDM_MODEL_OPERATOR_ENUM, nullptr) != XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kOeUnknown, 1027, oeKeyword(), -m_identifier);
    }
    identify();
    sXdmCondition byId;
    // The second read goes by the resolved id alone, so that it must give exactly one row; another
    // count is answered as unknown.
    byId.add("OPERATOR_ENUM_INDEX = ?", static_cast<int>(m_id));
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_OPERATOR_ENUM, "OPERATOR_ENUM_T", byId,
                                                "", nullptr, bytes, rows, code);
    XdmOperatorEnum_t stored;
    if (data == nullptr || rows != 1 || !stored.set(data.get()))
        return failWith(kOeUnknown, 1027, oeKeyword(), -m_identifier);
    // The request's zone survives only when its flag is set and it is not "_"; otherwise the
    // stored one replaces it. A flagged empty zone is kept, and validateTier0Zone then refuses it
    // in modify.
    if (!((m_updateFlags & UPDATE_ZONE) != 0 && std::strcmp(-m_tier0Zone, "_") != 0))
        m_tier0Zone = xdmFieldText(stored.m_tier0Zone).c_str();
    // The same choice for the server, which needs its flag and an id from 1 up or a real name.
    // When the stored id is taken the name is cleared, because a leftover name would contradict
    // the id in the look-up below. A flag with id 0 and name "_" therefore keeps the stored
    // server.
    if (!((m_updateFlags & UPDATE_SERVER) != 0 && (m_serverId >= 1 || oeGiven(m_serverName))))
    {
        m_serverId = stored.m_serverId;
        m_serverName.clear(false);
    }
    m_default = stored.m_default;
    if (!getEnumServer(m_serverName, m_serverId, platform, database))
        return kOeUnknown;
    condition = ("OPERATOR_ENUM_INDEX = " + std::to_string(m_id)).c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                                XdmBaseRef_t* references)
{
    // Both records are needed. The casts below are not checked, so the caller must pass the
    // operator ENUM record and its own reference type.
    if (record == nullptr || references == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    auto* counts = static_cast<XdmOperatorEnumRef_t*>(references);
    const int32_t id = static_cast<XdmOperatorEnum_t*>(record)->m_id;
    // A query reports the real number of routes; other commands only need to know whether there is
    // one. With 12 routes a query gets 12 and a remove gets 1. The limit stands inside the
    // subselect, since on the outer count it would limit the single result row and not the rows
    // counted.
    const std::string limit = m_commandType == XDM_COMMAND_QUERY ? "" : " limit 1";
    int32_t routes = 0;
    if (!xdmCountBound(platform, database,
                       ("select count(*) from (select 1 from E164_ROUTE_T where REFERENCE_TYPE = ? and"
                        " REFERENCE_UNIQUE_ID = ?" + limit + ")")
                           .c_str(),
                       {static_cast<int>(kOeRouteToEnum), static_cast<int>(id)}, routes))
        return XDM_CAT_FAILURE;
    counts->m_counters[0] = routes;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    // countReferences reads only the id of the record, so a temporary one with that id is enough.
    XdmOperatorEnum_t self;
    self.m_id = m_id;
    XdmOperatorEnumRef_t counts;
    // A count that fails blocks as a reference would.
    const XdmCatalogEnum counted = countReferences(platform, database, &self, &counts);
    const int32_t total = counted != XDM_CAT_SUCCESS ? 1 : counts.m_counters[0];
    if (total > 0)
    {
        xdmCatalogReply(m_reply, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, oeKeyword(),
                        xdmCategoryName(XDM_MODEL_E164_ROUTE));
        XDM_TRACE_CATALOG("XdmOperatorEnum::parentReferences", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    }
    // The total itself is returned as the result code. remove compares it with XDM_CAT_SUCCESS, so
    // this works only while no references and success are the same value, 0.
    return static_cast<XdmCatalogEnum>(total);
}

// ---- commands -------------------------------------------------------------------------------------

XdmCatalogEnum XdmOperatorEnum::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    // The look-up writes into its id and name arguments. Locals take that, so that a name already
    // in use leaves m_id and m_name as requested.
    int32_t found = 0;
    AucString name(16);
    name = m_name;
    if (XdmModel::populate(platform, database, found, name, XDM_MODEL_OPERATOR_ENUM, nullptr) == XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kOeExists, 965, -m_identifier);
    }
    // Fills m_serverId when the request gave only a server name. The insert stores the id alone,
    // so this has to come first.
    if (!getEnumServer(m_serverName, m_serverId, platform, database))
        return XDM_CAT_BAD_RECORD_SIZE;
    int32_t id = 0;
    // The sequence value is read first, and without it the insert is not tried. The format string
    // gives the types of the bound values in order, so columns, placeholders, format and list must
    // change together.
    const bool inserted =
        xdmCountBound(platform, database, "select SEQ_OPERATOR_ENUM_INDEX.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into OPERATOR_ENUM_T(OPERATOR_ENUM_INDEX, OPERATOR_ENUM_NAME,"
                              " OPERATOR_ENUM_TIER0_ZONE_NAME, ENUM_SERVER_INDEX) values(?, ?, ?, ?)",
                              "%d%s%s%d",
                              {static_cast<int>(id), std::string(-m_name), std::string(-m_tier0Zone),
                               static_cast<int>(m_serverId)}) == 1;
    if (!inserted)
    {
        // A failed insert is told apart here: 46 when no id is left, otherwise 42.
        if (database.availableId(platform, XDM_MODEL_OPERATOR_ENUM) != XDM_CAT_SUCCESS)
            return failWith(static_cast<XdmCatalogEnum>(46), 46);
        return failWith(static_cast<XdmCatalogEnum>(42), 1049, oeKeyword(), -m_identifier);
    }
    // The id is taken over only once the row exists, and the identifier is rebuilt so that trace
    // and reply show it.
    m_id = id;
    identify();
    XDM_TRACE_CATALOG("XdmOperatorEnum::create", XDM_LEVEL_FLOW, 1044, oeKeyword(), -m_identifier);
    // The database comes first, so that translation never gets a row that could not be stored.
    // Result 75 tells the caller that the insert had worked and the translation step had not.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(75), 1052, oeKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_OPERATOR_ENUM, 1);
    xdmCatalogReply(m_reply, 1038, oeKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    AucString condition(0);
    // Loads the stored row first. Values the request leaves out are then the stored ones, and the
    // update below can write all columns in one statement.
    XdmCatalogEnum result = populate(platform, database, condition);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // A rename needs a real new name that differs from the stored one. populate has filled m_name
    // by now, so this also holds when the request gave only the id.
    bool rename = oeGiven(m_newName) && std::strcmp(-m_newName, -m_name) != 0;
    if (rename)
    {
        if (m_default)
            return failWith(kOeRenameDefault, 1280, -m_identifier);
        int32_t taken = 0;
        if (xdmCountBound(platform, database, "select count(*) from OPERATOR_ENUM_T where OPERATOR_ENUM_NAME = ?",
                          {std::string(-m_newName)}, taken) &&
            taken >= 1)
            return failWith(static_cast<XdmCatalogEnum>(43), 965, -m_newName);
    }
    identify();
    // Runs after populate, because a request that leaves out the zone would fail the zone rule
    // before the stored zone is filled in.
    result = validateCreate(platform, database, false);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // Nothing to change is a success without touching the database, the translation server or the
    // modified count.
    if (m_updateFlags == 0 && !rename)
        return XDM_CAT_SUCCESS;
    const std::string name = rename ? -m_newName : -m_name;
    if (database.executeBound(platform,
                              "update OPERATOR_ENUM_T set OPERATOR_ENUM_TIER0_ZONE_NAME = ?, ENUM_SERVER_INDEX = ?,"
                              " OPERATOR_ENUM_NAME = ? where OPERATOR_ENUM_INDEX = ?",
                              "%s%d%s%d",
                              {std::string(-m_tier0Zone), static_cast<int>(m_serverId), name,
                               static_cast<int>(m_id)}) != 1)
        return failWith(static_cast<XdmCatalogEnum>(43), 1050, oeKeyword(), -m_identifier);
    // The member follows only after the update has succeeded, so an earlier refusal still quotes
    // the old name.
    if (rename)
        m_name = name.c_str();
    identify();
    XDM_TRACE_CATALOG("XdmOperatorEnum::modify", XDM_LEVEL_FLOW, 1047, oeKeyword(), -m_identifier);
    // translate puts only id, zone and server into the row, so a pure rename sends unchanged
    // values with flags of 0.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(76), 1053, oeKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_OPERATOR_ENUM, 1);
    xdmCatalogReply(m_reply, 1039, oeKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    AucString condition(0);
    const XdmCatalogEnum result = populate(platform, database, condition);
    if (result != XDM_CAT_SUCCESS)
        return result;
    identify();
    // The default row is protected before references are counted, so its refusal is 1281 whether
    // or not routes use it.
    if (m_default)
        return failWith(kOeRemoveDefault, 1281, -m_identifier);
    // parentReferences has already written the reply that names the route, so only the code is
    // returned.
    if (parentReferences(platform, database) != XDM_CAT_SUCCESS)
        return static_cast<XdmCatalogEnum>(1057);
    if (database.executeBound(platform, "delete from OPERATOR_ENUM_T where OPERATOR_ENUM_INDEX = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(static_cast<XdmCatalogEnum>(536), 1051, oeKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmOperatorEnum::remove", XDM_LEVEL_FLOW, 1048, oeKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(77), 1054, oeKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_OPERATOR_ENUM, 1);
    xdmCatalogReply(m_reply, 1040, oeKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- queries ----------------------------------------------------------------------------------------

XdmCatalogEnum XdmOperatorEnum::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmOperatorEnum::query";
    count = 0;
    clearQuery();
    const bool descending = m_sorting.m_direction == 1;
    // Query type 2 asks for the row after the given key. The key is then compared strictly, and
    // the sort direction decides which side counts as after. With id 5 ascending the condition is
    // OPERATOR_ENUM_INDEX > 5; descending it is < 5.
    const bool next = m_queryType == 2;
    const char* numberOp = next ? (descending ? "<" : ">") : "=";
    sXdmCondition c;
    std::string order;
    if (m_sortType != 1)
    {
        order = std::string("OPERATOR_ENUM_INDEX") + (descending ? " DESC" : "");
        if (m_id > 0)
            c.add((std::string("OPERATOR_ENUM_INDEX ") + numberOp + " ?").c_str(), static_cast<int>(m_id));
        if (m_name.length() > 0)
            c.addName("OPERATOR_ENUM_NAME", -m_name);
    }
    else
    {
        order = std::string("OPERATOR_ENUM_NAME") + (descending ? " DESC" : "");
        if (m_name.length() > 0 && next)
            c.add(descending ? "OPERATOR_ENUM_NAME < ?" : "OPERATOR_ENUM_NAME > ?", std::string(-m_name));
        else if (m_name.length() > 0)
            c.addName("OPERATOR_ENUM_NAME", -m_name);
        // The id holds beside a name except for the next row by name (which
        // has another id); without a name it names the row.
        if (m_id >= 1 && (!next || m_name.length() == 0))
            c.add("OPERATOR_ENUM_INDEX = ?", static_cast<int>(m_id));
    }
    // The zone restricts both sort orders, so stepping with type 2 stays within the zone.
    if (m_tier0Zone.length() > 0)
        c.addName("OPERATOR_ENUM_TIER0_ZONE_NAME", -m_tier0Zone);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, c.m_where.c_str());
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 69, order.c_str());
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // Query types 1 to 3 read one row (the next one for type 2).
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_OPERATOR_ENUM, "OPERATOR_ENUM_T", c,
                                                order, &m_paging, bytes, rows, code, m_queryType);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && rows > 0)
    {
        // The buffer holds rows in the table's width, not in the record's. The size is switched
        // for addQuery and restored below even when it fails, because the reply is written in
        // record images.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_OPERATOR_ENUM);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, oeKeyword());
            result = static_cast<XdmCatalogEnum>(3);
        }
        m_objectBytes = XdmOperatorEnum_t::IMAGE_SIZE;
    }
    else if (code != 0)
        // The database server's code: 1026 when a list finds no row (a
        // query of one row answers 0 then).
        result = static_cast<XdmCatalogEnum>(code);
    count = sizeQuery();
    return write(platform, database, rows, result, nullptr);
}

XdmCatalogEnum XdmOperatorEnum::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    // Running out of memory becomes a result code here instead of an exception.
    std::unique_ptr<XdmOperatorEnum_t> record(new (std::nothrow) XdmOperatorEnum_t());
    if (record == nullptr)
        return static_cast<XdmCatalogEnum>(1065);
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmOperatorEnum::assignQuery", XDM_LEVEL_ERROR, 1066, oeKeyword());
        return static_cast<XdmCatalogEnum>(1066);
    }
    // The table keeps only the server's id, so its name is looked up when completion is asked for.
    // The id is copied because the look-up may write to it. A server that is not found leaves the
    // name as it was, and the row is still added.
    if (m_rowCompletion && record->m_serverId >= 0)
    {
        int32_t id = record->m_serverId;
        AucString name(68);
        if (XdmModel::populate(platform, database, id, name, XDM_MODEL_ENUM_SERVER, nullptr) == XDM_CAT_SUCCESS)
            std::snprintf(record->m_serverName, sizeof record->m_serverName, "%s", -name);
    }
    // The result list takes over ownership; record is empty afterwards.
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    sXdmCondition c;
    if (m_tier0Zone.length() > 0)
        c.addName("OPERATOR_ENUM_TIER0_ZONE_NAME", -m_tier0Zone);
    int32_t rows = 0;
    const bool counted = xdmCountWhere(platform, database, "OPERATOR_ENUM_T", c, rows);
    // A failed count reports 0, and the reply is written in both cases, so only the result code
    // tells an empty table from a failure.
    count = counted ? rows : 0;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), oeKeyword());
    // A count that cannot be taken answers as the database server's count
    // does then (1026).
    return counted ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
}

int XdmOperatorEnum::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    if (record == nullptr)
        return 0;
    // A nonzero answer of the record's write becomes 0 and zero becomes 1. A null record gives 0
    // without writing.
    return static_cast<XdmOperatorEnum_t*>(record)->write(file) ? 0 : 1;
}

// ---- translation ------------------------------------------------------------------------------------

XdmCatalogEnum XdmOperatorEnum::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Without an active translation server the database change stands alone and counts as done.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    m_row = XLA::XlaTblEnumData{};
    // With a record the row comes from it and is created, whatever the current command is. Without
    // one the row comes from the model's members, and the command in progress decides.
    if (record != nullptr)
    {
        const auto* r = static_cast<const XdmOperatorEnum_t*>(record);
        m_row.m_id = r->m_id;
        // The precision bounds the read as well as the copy, so a zone field that fills all 128
        // characters needs no terminator.
        std::snprintf(m_row.m_tier0Zone, sizeof m_row.m_tier0Zone, "%.128s", r->m_tier0Zone);
        m_row.m_enumServerId = r->m_serverId;
    }
    else
    {
        m_row.m_id = m_id;
        std::snprintf(m_row.m_tier0Zone, sizeof m_row.m_tier0Zone, "%.128s", -m_tier0Zone);
        m_row.m_enumServerId = m_serverId;
    }
    const XdmCommandCategoryEnum command = record != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    XdmCatalogEnum result = static_cast<XdmCatalogEnum>(5);
    const auto flags = static_cast<XLA::XlaTblEnumData::UpdtFlag>(m_updateFlags);
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_row, flags); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return result;
    }
    // Partners get a copy only of a command that worked here and only when there are at least two
    // nodes. Rows handed in as records are not broadcast.
    if (result != XDM_CAT_SUCCESS || record != nullptr || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateOperatorEnum_t copy;
    copy.set(command, platform.getOrigin(), m_row, flags);
    std::vector<unsigned char> image(XdmPropagateOperatorEnum_t::IMAGE_SIZE);
    // The copy is sent only when its image has exactly the expected size. A broadcast that fails
    // leaves out the trace but not the success, since the local change is already made.
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateOperatorEnum_t::IMAGE_SIZE &&
        platform.broadcastMessage(kOeMsgPropagate, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmOperatorEnum::translate", XDM_LEVEL_FLOW, 1126, oeKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOperatorEnum::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    // Applies a partner's copy from m_row as parsePropagate left it. Neither the database nor
    // broadcastMessage is used here, so a copy is not sent on again. A command other than the
    // three below answers 5.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const auto flags = static_cast<XLA::XlaTblEnumData::UpdtFlag>(m_updateFlags);
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG("XdmOperatorEnum::propagate", XDM_LEVEL_FLOW, 1112, oeKeyword());
        return server->create(platform, m_row);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG("XdmOperatorEnum::propagate", XDM_LEVEL_FLOW, 1113, oeKeyword());
        return server->modify(platform, m_row, flags);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG("XdmOperatorEnum::propagate", XDM_LEVEL_FLOW, 1114, oeKeyword());
        return server->remove(platform, m_row);
    default: return static_cast<XdmCatalogEnum>(5);
    }
}
} // namespace XDM
