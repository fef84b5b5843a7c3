// The endpoint model's queries: a list (by filters or by names, '%' a
// pattern in a name), one endpoint or the next one, the endpoints
// associated with one, and the candidate endpoints of a business group;
// every value a bound parameter. The rows become answer records through
// assignQuery; a list without names, the associated endpoints and the
// candidates are read one page at a time when the command asks for pages.
#include "XdmEndpointModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointReply.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"

#include <string>

namespace XDM
{
namespace
{
constexpr int kQueryCatalogRowsRefused = 1065;
constexpr int kQueryCatalogEndpointRefused = 208;
constexpr int kQueryCatalogCondition = 70;
constexpr int kQueryCatalogOrder = 69;

const char* queryKeyword() { return xdmCategoryName(XDM_MODEL_ENDPOINT); }

void conjoin(std::string& where, const std::string& part)
{
    if (!part.empty())
        where += (where.empty() ? "" : " and ") + part;
}

// A name with '%' is a pattern ('_' stands for itself); any other name is
// compared whole.
std::string nameCondition(const std::string& name, DBBindList& binds)
{
    DBBindValue value;
    std::string test = xdmNameTest("EP_NAME", name, value);
    binds.push_back(std::move(value));
    return test;
}
} // namespace

std::string XdmEndpoint::operationalStateCondition(int32_t state)
{
    switch (state)
    {
    case 1: return "REG_STATE = 0";
    case 2: return "REG_STATE = 1 and (ATTRIBUTES3 & 8388608) = 0";
    case 3: return "REG_STATE = 1 and (ATTRIBUTES3 & 8388608) <> 0";
    case 4: return "REG_STATE = 0 and (ATTRIBUTES4 & 8192) <> 0";
    case 5: return "REG_STATE = 1 and (ATTRIBUTES4 & 8192) <> 0";
    default: return "";
    }
}

std::string XdmEndpoint::timerCondition(int32_t value, const char* column, DBBindList& binds)
{
    if (value == -1)
        return std::string(column) + " <> 0";
    if (value >= 0)
    {
        binds.emplace_back(value);
        return std::string(column) + " = ?";
    }
    return "";
}

XdmCatalogEnum XdmEndpoint::readQuery(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& where,
                                      const std::string& order, const DBBindList& binds, int32_t queryType,
                                      int32_t& rows, bool paged, eRefusedRow refused)
{
    const char* fn = "XdmEndpoint::readQuery";
    const std::string filter = where.empty() ? std::string() : " where " + where;
    std::string select = "select * from ENDPOINT_T" + filter + (order.empty() ? "" : " order by " + order);
    const std::string counting = "select count(*) from ENDPOINT_T" + filter;
    if (refused != REFUSED_ROW_LISTED)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kQueryCatalogCondition, where.c_str());
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kQueryCatalogOrder, order.c_str());
    }
    int32_t bytes = 0;
    int32_t code = 0;
    rows = 0;
    if (paged && m_paging.m_size > 0)
    {
        // One page of the rows (whole numbers only, never a command's
        // text); the total count is that of every row of the condition.
        select += " limit " + std::to_string(m_paging.m_size) + " offset " +
                  std::to_string(m_paging.m_start > 0 ? m_paging.m_start : 0);
        int32_t total = 0;
        if (m_paging.m_totalCount <= 0 && xdmCountBound(platform, database, counting.c_str(), binds, total))
            m_paging.m_totalCount = total;
    }
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_ENDPOINT, select.c_str(),
                                                counting.c_str(), queryType, binds, bytes, rows, code);
    if (data == nullptr)
    {
        rows = 0;
        return code == XDM_CAT_NOT_FOUND ? XDM_CAT_SUCCESS : static_cast<XdmCatalogEnum>(code);
    }
    m_objectBytes = xdmRowWidth(database, XDM_MODEL_ENDPOINT);
    if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
    {
        // The rows already taken stay in the answer; the read itself
        // succeeded, so only the associated and candidate reads fail on it.
        if (refused == REFUSED_ROW_SINGLE)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kQueryCatalogEndpointRefused, static_cast<int>(m_id));
        else
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kQueryCatalogRowsRefused, queryKeyword());
        if (refused == REFUSED_ROW_FAILS)
            return XDM_CAT_EXCEPTION;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    clearQuery();
    count = 0;
    switch (m_queryEpType)
    {
    case 0:
        // A list for the sub-command 0; every other one asks for one
        // endpoint (2: the one after a given one).
        return m_queryType != 0 ? querySingleton(platform, database, count) : queryList(platform, database, count);
    case 1: return queryAssociatedEndpoint(platform, database, count);
    case 2: return queryCandidateEndpoints(platform, database, m_businessGroupId, count);
    default: return xdmEndpointRefuse(m_reply, "XdmEndpoint::query", xdmResult(267), 267);
    }
}

XdmCatalogEnum XdmEndpoint::queryList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmEndpoint::queryList";
    const char* direction = m_sorting.m_direction == 1 ? " desc" : "";
    std::string order;
    const std::string type = m_type < -2 ? "" : std::string("EP_TYPE") + direction + ", ";
    switch (m_sortType)
    {
    case 2: order = type + "ACCOUNT_AUTH" + direction; break;
    case 4: order = type + "REG_STATE" + direction; break;
    case 0: order = type + "EP_ID" + direction; break;
    default: order = (m_type < -2 ? "" : "EP_TYPE, ") + std::string("EP_ID"); break;
    }
    DBBindList common;
    std::string base;
    if (m_type == 98)
        conjoin(base, "EP_TYPE in (0, 1, 2)");
    else if (m_type >= 0)
    {
        conjoin(base, "EP_TYPE = ?");
        common.emplace_back(m_type);
    }
    if (m_accountAuth >= 0)
    {
        conjoin(base, "ACCOUNT_AUTH = ?");
        common.emplace_back(m_accountAuth);
    }
    std::string filters = base;
    DBBindList filterBinds = common;
    conjoin(filters, operationalStateCondition(m_opStateFilter));
    conjoin(filters, timerCondition(m_outCallTimer, "OCST", filterBinds));
    conjoin(filters, timerCondition(m_proxyBypassTimer, "PBST", filterBinds));
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (m_names.empty())
    {
        std::string where = base;
        DBBindList binds = common;
        if (m_associatedServer)
            conjoin(where, "ASSOCIATED_SERVER <> 0");
        if (m_vip == 1)
            conjoin(where, "VIP = 1");
        conjoin(where, operationalStateCondition(m_opStateFilter));
        conjoin(where, timerCondition(m_outCallTimer, "OCST", binds));
        conjoin(where, timerCondition(m_proxyBypassTimer, "PBST", binds));
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> WHERE:%s, ORDER:%s", fn, __LINE__, where.c_str(), order.c_str());
        int32_t rows = 0;
        result = readQuery(platform, database, where, order, binds, XDM_QUERY_ONE_ROW_LAST + 1, rows, true,
                           REFUSED_ROW_LISTED);
    }
    else
    {
        int32_t found = 0;
        for (const std::string& name : m_names)
        {
            // The model's name follows the list: after it, the last name.
            m_name = name.c_str();
            DBBindList binds;
            std::string where = nameCondition(name, binds);
            binds.insert(binds.end(), filterBinds.begin(), filterBinds.end());
            conjoin(where, filters);
            int32_t rows = 0;
            if (readQuery(platform, database, where, order, binds, XDM_QUERY_ONE_ROW_LAST + 1, rows, false,
                          REFUSED_ROW_LISTED) == XDM_CAT_SUCCESS &&
                rows > 0)
                ++found;
        }
        if (found == static_cast<int32_t>(m_names.size()))
            platform.statistics().addQueried(XDM_MODEL_ENDPOINT, found);
        else
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 61, static_cast<int>(found), static_cast<int>(m_names.size()));
            result = xdmResult(194);
        }
    }
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmEndpoint::querySingleton(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmEndpoint::querySingleton";
    if (m_names.size() > 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 30);
        return xdmResult(30);
    }
    if (m_names.size() == 1)
        m_name = m_names.front().c_str();
    if (m_id > 0 || m_name.length() > 0)
    {
        if (XdmModel::populate(platform, database, m_id, m_name, XDM_MODEL_ENDPOINT, nullptr) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1027, queryKeyword(), getName());
            return xdmResult(194);
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1024, getName(), static_cast<int>(m_id));
    }
    const bool next = m_queryType == 2;
    std::string where;
    DBBindList binds;
    if (m_type >= 0)
    {
        conjoin(where, "EP_TYPE = ?");
        binds.emplace_back(m_type);
    }
    if (m_id > 0)
    {
        conjoin(where, next ? "EP_ID > ?" : "EP_ID = ?");
        binds.emplace_back(m_id);
    }
    const std::string order = m_queryType == 1 ? "" : m_type < -2 ? "EP_ID" : "EP_TYPE, EP_ID";
    int32_t rows = 0;
    XdmCatalogEnum result =
        readQuery(platform, database, where, order, binds, m_queryType, rows, false, REFUSED_ROW_SINGLE);
    if (next && m_type >= 0 && (result != XDM_CAT_SUCCESS || rows != 1))
    {
        // The first endpoint of the next type.
        clearQuery();
        result = readQuery(platform, database, "EP_TYPE > ?", order, {DBBindValue(m_type)}, m_queryType, rows,
                           false, REFUSED_ROW_SINGLE);
    }
    if (result == XDM_CAT_SUCCESS && rows == 1)
        platform.statistics().addQueried(XDM_MODEL_ENDPOINT, 1);
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmEndpoint::queryAssociatedEndpoint(XdmPlatform& platform, XdmDatabaseServer& database,
                                                    int32_t& count)
{
    const char* fn = "XdmEndpoint::queryAssociatedEndpoint";
    if (m_names.size() > 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 30);
        return xdmResult(30);
    }
    std::string where = "EP_TYPE = 3 and ACCOUNT_AUTH <> 1";
    DBBindList binds;
    if (m_names.size() == 1)
    {
        m_name = m_names.front().c_str();
        DBBindList nameBinds;
        const std::string name = nameCondition(m_names.front(), nameBinds);
        where += " and ASSOC_EP_ID in (select EP_ID from ENDPOINT_T where " + name +
                 " and EP_TYPE = 3 and ACCOUNT_AUTH <> 1)";
        binds = nameBinds;
    }
    // The sub-command is the read's query type: 1 to 3 read one row.
    int32_t rows = 0;
    const XdmCatalogEnum result =
        readQuery(platform, database, where, associatedOrder(), binds, m_queryType, rows, true, REFUSED_ROW_FAILS);
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmEndpoint::queryCandidateEndpoints(XdmPlatform& platform, XdmDatabaseServer& database,
                                                    int32_t businessGroupId, int32_t& count)
{
    if (businessGroupId < 1)
        return xdmEndpointRefuse(m_reply, "XdmEndpoint::queryCandidateEndpoints", xdmResult(262), 262);
    // A branch office without a representative excludes no endpoint (a
    // NULL in a "not in" list would exclude every one).
    const std::string where = "EP_TYPE = 3 and ACCOUNT_AUTH <> 1 and EP_ID not in (select REPRESENTATIVE_EP_ID from"
                              " BRANCH_OFFICE_T where REPRESENTATIVE_EP_ID is not null) and PROFILE_ID in (select"
                              " SUBSCRIBER_INDEX from SUBSCRIBER_PROFILE_T where BUSINESS_GROUP_INDEX = ?)";
    int32_t rows = 0;
    const XdmCatalogEnum result =
        readQuery(platform, database, where, associatedOrder(), {DBBindValue(businessGroupId)}, m_queryType, rows, true,
                  REFUSED_ROW_FAILS);
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

std::string XdmEndpoint::associatedOrder() const
{
    const char* direction = m_sorting.m_direction == 1 ? " desc" : "";
    switch (m_sortType)
    {
    case 2: return std::string("ACCOUNT_AUTH") + direction;
    case 3: return std::string("EP_NAME") + direction;
    case 0: return std::string("EP_ID") + direction;
    default: return "EP_ID";
    }
}

XdmCatalogEnum XdmEndpoint::countUpdate(XdmPlatform& platform, XdmCount_t& count)
{
    if (m_countKind == 2 || m_countKind == 3)
    {
        count.m_objectType = static_cast<int16_t>(m_type >= -3 && m_type <= -1 ? m_type : m_type + 1);
        return XDM_CAT_SUCCESS;
    }
    return XdmNode::countUpdate(platform, count);
}
} // namespace XDM
