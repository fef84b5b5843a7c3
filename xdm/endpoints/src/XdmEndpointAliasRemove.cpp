// The endpoint alias model's remove and query commands: one alias by id, a
// list or every alias of an endpoint, the references of subscriber
// profiles, list and single queries. Every value is bound.
#include "XdmEndpointAliasModel.h"

#include "DbMap.h"
#include "XdmCommand.h"
#include "XdmDatabaseConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"
#include "XdmTranslationServer.h"

#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr short kEpRemoveCategory = XDM_MODEL_ENDPOINT_ALIAS;
constexpr XdmCatalogEnum kEpRemoveNodeMissing = static_cast<XdmCatalogEnum>(194);
constexpr XdmCatalogEnum kEpRemoveTranslation = static_cast<XdmCatalogEnum>(77);
constexpr XdmCatalogEnum kEpRemoveUnread = static_cast<XdmCatalogEnum>(323);
constexpr XdmCatalogEnum kEpRemoveTooMany = static_cast<XdmCatalogEnum>(325);
constexpr XdmCatalogEnum kEpRemoveIncomplete = static_cast<XdmCatalogEnum>(326);
constexpr XdmCatalogEnum kEpRemoveReferenced = static_cast<XdmCatalogEnum>(327);

constexpr int kEpRemoveCatalogNotFound = 293;
constexpr int kEpRemoveCatalogNodeMissing = 295;
constexpr int kEpRemoveCatalogNodeUnread = 297;
constexpr int kEpRemoveCatalogQueryFailed = 298;
constexpr int kEpRemoveCatalogRowRefused = 299;
constexpr int kEpRemoveCatalogTooMany = 306;
constexpr int kEpRemoveCatalogDone = 313;
constexpr int kEpRemoveCatalogRemoved = 314;
constexpr int kEpRemoveCatalogNotRemoved = 315;
constexpr int kEpRemoveCatalogNotTranslated = 316;
constexpr int kEpRemoveCatalogListRemoved = 317;
constexpr int kEpRemoveCatalogListKept = 318;
constexpr int kEpRemoveCatalogListDone = 319;
constexpr int kEpRemoveCatalogListAll = 320;
constexpr int kEpRemoveCatalogListIncomplete = 321;
constexpr int kEpRemoveCatalogListNotTranslated = 322;
constexpr int kEpRemoveCatalogNamesMissing = 61;
constexpr int kEpRemoveCatalogReferencedRemove = 1057;
constexpr int kEpRemoveCatalogReferenced = 1056;
constexpr int kEpRemoveCatalogLookupFailed = 1027;
constexpr int kEpRemoveCatalogFound = 1024;

std::string epRemoveLower(const char* text)
{
    std::string out = text != nullptr ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool epRemoveReadInteger(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& select,
                      const DBBindList& binds, int32_t& out)
{
    DBQueryDescriptor descriptor;
    const cDBEntryFormat format{DB_COL_INT32, 4};
    descriptor.initialize(&format, 1);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> row(database.query(bytes, rows, code, descriptor, select.c_str(), nullptr, 1, binds));
    platform.addDatabaseAccessCount(1);
    if (row == nullptr || rows < 1)
        return false;
    std::memcpy(&out, row.get(), sizeof out);
    return true;
}

// Rows of ALIAS_T in the category's layout by a bound condition; rows 0 and
// code 1026 when none.
std::unique_ptr<char[]> epRemoveQueryRows(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& where,
                                       const DBBindList& binds, const char* order, int32_t limit, int32_t offset,
                                       int32_t& bytes, int32_t& rows, int32_t& code)
{
    bytes = 0;
    rows = 0;
    code = XDM_CAT_NOT_FOUND;
    const AucDatabaseConfiguration* configuration = database.getConfiguration();
    const DBQueryDescriptor* descriptor =
        configuration != nullptr ? configuration->getQueryDescriptor(kEpRemoveCategory) : nullptr;
    char columns[1024];
    if (descriptor == nullptr || !configuration->getColumnNames(kEpRemoveCategory, columns, sizeof columns))
        return nullptr;
    const std::string condition = where.empty() ? std::string() : " where " + where;
    std::string select = std::string("select ") + columns + " from ALIAS_T" + condition;
    if (order != nullptr)
        select += std::string(" order by ") + order;
    std::string window;
    if (limit > 0)
        window = " limit " + std::to_string(limit) + " offset " + std::to_string(offset > 0 ? offset : 0);
    select += window;
    const std::string count = "select count(*) from (select 1 from ALIAS_T" + condition + window + ")";
    std::unique_ptr<char[]> data(
        database.query(bytes, rows, code, *descriptor, select.c_str(), count.c_str(), 4, binds));
    platform.addDatabaseAccessCount(1);
    return data;
}
} // namespace

XdmCatalogEnum XdmEndpointAlias::removeRows(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& removed)
{
    removed = database.executeBound(platform, "delete from ALIAS_T where ALIAS_ID = ?", nullptr, {static_cast<int>(m_aliasId)},
                                 true);
    return removed > 0 ? XDM_CAT_SUCCESS : XDM_CAT_DELETE_FAILED;
}

XdmCatalogEnum XdmEndpointAlias::countReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                 int32_t aliasId, XdmAliasRef_t& references)
{
    const char* fn = "XdmEndpointAlias::countReferences";
    references.clear();
    if (getCommandType() == XDM_COMMAND_QUERY)
        return XDM_CAT_SUCCESS;
    const char* statement =
        "select count(*) from " DBMAP_SUBSCRIBER_PROFILE_TABLE " where " DBMAP_SUBSCRIBER_PROFILE_ALIAS_ID " = ?";
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, XDM_CAT_TEXT, statement);
    int32_t count = 0;
    if (!xdmCountBound(platform, database, statement, {static_cast<int>(aliasId)}, count))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 45, aliasId);
        return XDM_CAT_FAILURE;
    }
    references.m_references = count;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointAlias::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmAliasRef_t references;
    // A failed count counts as no reference.
    if (countReferences(platform, database, m_aliasId, references) != XDM_CAT_SUCCESS ||
        references.m_references < 1)
        return XDM_CAT_SUCCESS;
    xdmCatalogReply(m_reply,
                    getCommandType() == XDM_COMMAND_REMOVE ? kEpRemoveCatalogReferencedRemove
                                                           : kEpRemoveCatalogReferenced,
                    "endpoint alias", "subscriber profile");
    XDM_TRACE_CATALOG("XdmEndpointAlias::parentReferences", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return static_cast<XdmCatalogEnum>(references.m_references);
}

XdmCatalogEnum XdmEndpointAlias::removeSingleton(XdmPlatform& platform, XdmDatabaseServer& database,
                                                 XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpointAlias::removeSingleton";
    identify();
    DBQueryDescriptor descriptor;
    const cDBEntryFormat format[] = {{DB_COL_TEXT, 133}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4}};
    descriptor.initialize(format, 3);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> row(database.query(bytes, rows, code, descriptor,
                                               "select ALIAS, ALIAS_TYPE, coalesce(EP_ID, 0) from ALIAS_T where "
                                               "ALIAS_ID = ? limit 1",
                                               nullptr, 1, {static_cast<int>(m_aliasId)}));
    platform.addDatabaseAccessCount(1);
    if (row == nullptr || rows < 1)
    {
        xdmCatalogReply(m_reply, kEpRemoveCatalogNotFound, -m_identifier, m_aliasId);
        return traceReply(fn, kEpRemoveUnread, false);
    }
    XdmAlias_t alias;
    alias.m_aliasId = m_aliasId;
    std::snprintf(alias.m_aliasName, sizeof alias.m_aliasName, "%.131s", row.get());
    int32_t type = 0;
    std::memcpy(&type, row.get() + 133, sizeof type);
    std::memcpy(&m_nodeId, row.get() + 137, sizeof m_nodeId);
    alias.m_aliasType = static_cast<int16_t>(type);
    alias.m_nodeId = m_nodeId;
    m_aliasName = alias.m_aliasName;
    m_aliasType = type;
    addAliasIdToList(alias);
    identify();
    if (parentReferences(platform, database) != XDM_CAT_SUCCESS)
        return traceReply(fn, kEpRemoveReferenced, false);
    int32_t removed = 0;
    if (removeRows(platform, database, removed) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kEpRemoveCatalogNotRemoved, -m_identifier);
        return traceReply(fn, kEpRemoveIncomplete, false);
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpRemoveCatalogRemoved, -m_identifier);
    if (translate(platform, translation, nullptr) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kEpRemoveCatalogNotTranslated, -m_identifier);
        return traceReply(fn, kEpRemoveTranslation, false);
    }
    platform.statistics().addRemoved(kEpRemoveCategory, 1);
    xdmCatalogReply(m_reply, kEpRemoveCatalogDone, -m_identifier);
    incrementSubscriberSequenceId(platform, database);
    return traceReply(fn, XDM_CAT_SUCCESS, true);
}

XdmCatalogEnum XdmEndpointAlias::removeList(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpointAlias::removeList";
    const bool named = m_nodeId != 0 || m_nodeName.length() > 0;
    if (named && populateParent(platform, database, m_nodeId, m_nodeName) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kEpRemoveCatalogNodeMissing, -m_nodeName);
        return traceReply(fn, kEpRemoveNodeMissing, false);
    }
    if (m_aliasIds.size() == 0 && named)
    {
        AucString condition(64);
        condition = ("EP_ID = " + std::to_string(m_nodeId)).c_str();
        const XdmCatalogEnum loaded = retrieveSet(platform, database, condition);
        if (loaded != XDM_CAT_SUCCESS && loaded != XDM_CAT_NOT_FOUND)
        {
            xdmCatalogReply(m_reply, kEpRemoveCatalogNodeUnread, -m_nodeName);
            return traceReply(fn, loaded, false);
        }
    }
    const int32_t total = m_aliasIds.size();
    // The translation data change at most 6 aliases at a time: a longer
    // list is refused before any row goes.
    if (total > MAX_SIP_ALIASES)
    {
        xdmCatalogReply(m_reply, kEpRemoveCatalogTooMany, -m_nodeName, total, MAX_SIP_ALIASES);
        return traceReply(fn, kEpRemoveTooMany, false);
    }
    m_reply = "";
    int32_t removedCount = 0;
    for (int32_t i = 0; i < total; ++i)
    {
        const XdmAliasId& alias = m_aliasIds.at(i);
        m_aliasType = alias.m_type;
        const std::string low = epRemoveLower(-alias.m_name);
        m_aliasName = low.c_str();
        std::string where = "lower(ALIAS) = ?";
        DBBindList binds = {low};
        if (m_aliasType != -1)
        {
            where += " and ALIAS_TYPE = ?";
            binds.emplace_back(static_cast<int>(m_aliasType));
        }
        if (m_nodeId != 0)
        {
            where += " and EP_ID = ?";
            binds.emplace_back(static_cast<int>(m_nodeId));
        }
        else
            where += " and EP_ID is null";
        if (!epRemoveReadInteger(platform, database, "select ALIAS_ID from ALIAS_T where " + where + " limit 1", binds,
                              m_aliasId))
            continue;
        if (parentReferences(platform, database) != XDM_CAT_SUCCESS)
            continue;
        int32_t removed = 0;
        if (removeRows(platform, database, removed) == XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpRemoveCatalogListRemoved, -alias.m_name, -m_nodeName);
            ++removedCount;
        }
        else
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpRemoveCatalogListKept, -alias.m_name, -m_nodeName);
    }
    if (removedCount != total)
    {
        if (m_reply.length() == 0)
            xdmCatalogReply(m_reply, kEpRemoveCatalogListIncomplete, total, -m_nodeName);
        return traceReply(fn, kEpRemoveIncomplete, false);
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpRemoveCatalogListAll, removedCount, -m_nodeName);
    if (translate(platform, translation, nullptr) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kEpRemoveCatalogListNotTranslated, removedCount, -m_nodeName);
        return traceReply(fn, kEpRemoveTranslation, false);
    }
    platform.statistics().addRemoved(kEpRemoveCategory, removedCount);
    xdmCatalogReply(m_reply, kEpRemoveCatalogListDone, removedCount, -m_nodeName);
    incrementSubscriberSequenceId(platform, database);
    return traceReply(fn, XDM_CAT_SUCCESS, true);
}

XdmCatalogEnum XdmEndpointAlias::queryList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmEndpointAlias::queryList";
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    const int32_t limit = m_paging.m_size;
    const int32_t offset = m_paging.m_start;
    auto add = [&](const std::string& where, const DBBindList& binds) {
        int32_t bytes = 0;
        int32_t rows = 0;
        int32_t read = 0;
        std::unique_ptr<char[]> data =
            epRemoveQueryRows(platform, database, where, binds, "ALIAS_ID", limit, offset, bytes, rows, read);
        if (data == nullptr)
            return read == XDM_CAT_NOT_FOUND;
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpRemoveCatalogQueryFailed, rows);
            return false;
        }
        return true;
    };
    if (m_names.empty())
    {
        std::string where;
        DBBindList binds;
        if (m_nodeAccAuth >= 1 && m_nodeAccAuth <= 3)
        {
            where = "EP_ID in (select EP_ID from ENDPOINT_T where ACCOUNT_AUTH = ?)";
            binds.emplace_back(static_cast<int>(m_nodeAccAuth));
        }
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Condition: %s", fn, __LINE__, where.c_str());
        if (!add(where, binds))
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpRemoveCatalogQueryFailed, 0);
    }
    else
    {
        int32_t found = 0;
        for (const std::string& name : m_names)
        {
            m_nodeName = name.c_str();
            // A percent sign makes the name a pattern ("_" stays a plain character).
            DBBindValue value;
            const std::string where =
                "EP_ID in (select EP_ID from ENDPOINT_T where " + xdmNameTest("EP_NAME", name, value) + ")";
            const int32_t before = m_queryList.size();
            if (add(where, {value}) && m_queryList.size() > before)
                ++found;
            else
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpRemoveCatalogQueryFailed, 0);
        }
        if (found == static_cast<int32_t>(m_names.size()))
            platform.statistics().addQueried(kEpRemoveCategory, found);
        else
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kEpRemoveCatalogNamesMissing, found,
                              static_cast<int>(m_names.size()));
            code = kEpRemoveUnread;
        }
    }
    count = m_queryList.size();
    return write(platform, database, count, code, nullptr);
}

XdmCatalogEnum XdmEndpointAlias::querySingleton(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmEndpointAlias::querySingleton";
    count = 0;
    if (m_nodeId < 1 && m_names.size() == 1)
    {
        m_nodeName = m_names.front().c_str();
        if (populateParent(platform, database, m_nodeId, m_nodeName) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpRemoveCatalogLookupFailed, "endpoint", -m_nodeName);
            return write(platform, database, 0, kEpRemoveUnread, nullptr);
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_DETAIL, kEpRemoveCatalogFound, -m_nodeName, m_nodeId);
    }
    std::string where;
    DBBindList binds;
    auto join = [&](const char* clause, const DBBindValue& value) {
        if (!where.empty())
            where += " and ";
        where += clause;
        binds.push_back(value);
    };
    if (m_nodeId >= 1)
        join("EP_ID = ?", static_cast<int>(m_nodeId));
    if (m_aliasType >= 0)
        join("ALIAS_TYPE = ?", static_cast<int>(m_aliasType));
    if (m_aliasId < 1 && m_aliasName.length() > 0)
    {
        char normalised[XDM_ALIAS_TEXT_SIZE + 1] = {};
        std::snprintf(normalised, sizeof normalised, "%s", -m_aliasName);
        trimAndNormalizeAlias(normalised, std::strlen(normalised), sizeof normalised);
        const std::string first = epRemoveLower(-m_aliasName);
        const std::string second = epRemoveLower(normalised);
        std::string lookup = first == second ? "lower(ALIAS) = ?" : "(lower(ALIAS) = ? or lower(ALIAS) = ?)";
        DBBindList lookupBinds = {first};
        if (first != second)
            lookupBinds.emplace_back(second);
        if (m_aliasType >= 0)
        {
            lookup += " and ALIAS_TYPE = ?";
            lookupBinds.emplace_back(static_cast<int>(m_aliasType));
        }
        if (!epRemoveReadInteger(platform, database, "select ALIAS_ID from ALIAS_T where " + lookup + " limit 1",
                              lookupBinds, m_aliasId))
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpRemoveCatalogLookupFailed, "endpoint alias", -m_aliasName);
            return write(platform, database, 0, kEpRemoveUnread, nullptr);
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpRemoveCatalogFound, -m_aliasName, m_aliasId);
    }
    const char* order = nullptr;
    if (m_queryType == 2)
    {
        join("ALIAS_ID > ?", static_cast<int>(m_aliasId));
        order = "ALIAS_ID";
    }
    else if (m_queryType == 3)
    {
        join("ALIAS_ID > ?", 0);
        order = "ALIAS_ID";
    }
    else
        join("ALIAS_ID = ?", static_cast<int>(m_aliasId));
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = epRemoveQueryRows(platform, database, where, binds, order, 1, 0, bytes, rows, code);
    if (data != nullptr && rows == 1)
    {
        if (addQuery(data.get(), bytes, rows, database, platform) == XDM_CAT_SUCCESS)
            platform.statistics().addQueried(kEpRemoveCategory, 1);
        else
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpRemoveCatalogRowRefused, m_aliasId);
    }
    if (code == XDM_CAT_NOT_FOUND)
        code = XDM_CAT_SUCCESS;
    count = m_queryList.size();
    return write(platform, database, count, static_cast<XdmCatalogEnum>(code), nullptr);
}
} // namespace XDM
