// The provisioning database server's query forms: row buffers by statement,
// by table configuration, by category (paged, limited or with a hint).
#include "XdmDatabaseServer.h"

#include "XdmDatabaseLimits.h"
#include "XdmServerTrace.h"

#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
bool oneRowType(int32_t type) { return type >= XDM_QUERY_ONE_ROW_FIRST && type <= XDM_QUERY_ONE_ROW_LAST; }
} // namespace

char* XdmDatabaseServer::query(int32_t& bytes, int32_t& rows, int32_t& code, const DBQueryDescriptor& descriptor,
                               const char* select, const char* count, int32_t queryType, const DBBindList& binds)
{
    rows = 0;
    bytes = descriptor.rowWidth();
    int32_t failure = oneRowType(queryType) ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
    std::unique_ptr<char[]> buffer;
    try
    {
        if (bytes <= 0 || getConnection() == nullptr || select == nullptr)
        {
            failure = XDM_CAT_NOT_FOUND;
            throw SoftwareException(DBSQLLAYER_BAD_DESCRIPTOR, "no row layout, connection or statement");
        }
        int32_t expected = 1;
        if (!oneRowType(queryType))
        {
            int32_t counted = 0;
            int read = 0;
            if (count == nullptr)
                throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "no count statement");
            getConnection()->setFetchSize(1);
            getConnection()->get(getSoftwareModule(), count, xdmIntegerDescriptor(), &counted, read, binds);
            XDM_TRACE_CATALOG("XdmDatabaseServer::query", XDM_LEVEL_FLOW, XDM_CAT_QUERY_COUNT, counted);
            if (read != 1 || counted <= 0)
                throw SoftwareException(DBSQLLAYER_GENERAL, "nothing counted");
            expected = counted;
        }
        bytes *= expected;
        buffer.reset(new char[static_cast<std::size_t>(bytes)]());
        int read = 0;
        getConnection()->setFetchSize(expected);
        getConnection()->get(getSoftwareModule(), select, descriptor, buffer.get(), read, binds);
        if (read > 0)
        {
            rows = read;
            code = XDM_CAT_SUCCESS;
            return buffer.release();
        }
    }
    catch (const SoftwareException& e)
    {
        if (e.getErrorNumber() != DBSQLLAYER_GENERAL)
            XDM_TRACE_CATALOG("XdmDatabaseServer::query", XDM_LEVEL_WARNING, XDM_CAT_EXCEPTION, e.getErrorText());
    }
    XDM_TRACE_CATALOG("XdmDatabaseServer::query", XDM_LEVEL_WARNING, XDM_CAT_QUERY_FAILED,
                      select != nullptr ? select : "");
    bytes = 0;
    rows = 0;
    code = failure;
    return nullptr;
}

char* XdmDatabaseServer::queryFailed(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, XdmCatalogEnum failure,
                                     const char* name)
{
    XDM_TRACE_CATALOG("XdmDatabaseServer::query", XDM_LEVEL_WARNING, XDM_CAT_QUERY_FAILED, name != nullptr ? name : "");
    rows = 0;
    bytes = 0;
    code = failure;
    return nullptr;
}

char* XdmDatabaseServer::query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, const AucTableConfiguration& table,
                               const char* condition, const char* order, int32_t maximumRows, bool allowRetry)
{
    rows = 0;
    bytes = 0;
    if (maximumRows < 1)
        return nullptr;
    const bool saved = getAllowRetry();
    setAllowRetry(allowRetry);
    char columns[XDM_COLUMNS_SIZE];
    char select[XDM_SELECT_SIZE];
    std::unique_ptr<char[]> buffer;
    bool ok = false;
    if (table.getQueryDescriptor() != nullptr && table.getColumnNames(columns, sizeof(columns)) &&
        writeSelect(select, sizeof(select), table.getTableName(), columns, condition, order, nullptr, nullptr))
    {
        bytes = table.getTotalBytes() * maximumRows;
        buffer.reset(new char[static_cast<std::size_t>(bytes)]());
        // Rows read before a failure are still answered.
        ok = AucDatabaseServer::query(rows, buffer.get(), maximumRows, *table.getQueryDescriptor(), select) ||
             rows > 0;
    }
    setAllowRetry(saved);
    if (ok)
    {
        code = XDM_CAT_SUCCESS;
        return buffer.release();
    }
    return queryFailed(rows, bytes, code, XDM_CAT_NOT_FOUND, table.getTableName());
}

char* XdmDatabaseServer::categoryQuery(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, short category,
                                       const char* tables, const char* columns, const char* condition,
                                       const char* order, const AucPaging* paging, int32_t limit, bool allowRetry,
                                       bool traced)
{
    const bool saved = getAllowRetry();
    setAllowRetry(allowRetry);
    // The switch the query runs with, not the caller's.
    if (traced)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> second XDM query. allowRetry: %d, disconnected: %d",
                         "XdmDatabaseServer::query", __LINE__, static_cast<int>(getAllowRetry()),
                         static_cast<int>(isDisconnected()));
    bool complete = false;
    char* buffer = AucDatabaseServer::query(rows, bytes, complete, category, tables, columns, condition, order,
                                            nullptr, paging, limit);
    setAllowRetry(saved);
    if (complete || (buffer != nullptr && rows > 0))
    {
        code = XDM_CAT_SUCCESS;
        return buffer;
    }
    delete[] buffer;
    return queryFailed(rows, bytes, code, XDM_CAT_NOT_FOUND, tables);
}

char* XdmDatabaseServer::query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, short category,
                               const char* tables, const char* columns, const char* condition, const char* order,
                               const AucPaging* paging, int32_t queryType)
{
    return categoryQuery(rows, bytes, code, category, tables, columns, condition, order, paging,
                         oneRowType(queryType) ? 1 : 0, true, true);
}

char* XdmDatabaseServer::query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, short category,
                               const char* condition, const char* order, const AucPaging* paging, int32_t queryType)
{
    XDM_TRACE_CATALOG("XdmDatabaseServer::query", XDM_LEVEL_FLOW, XDM_CAT_TEXT, "first XDM query");
    return query(rows, bytes, code, category, getTable(category), "", condition, order, paging, queryType);
}

char* XdmDatabaseServer::query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, const DBQueryDescriptor& descriptor,
                               const char* tables, const char* columns, const char* condition, const char* order,
                               const AucPaging* paging, int32_t& queryType)
{
    const int32_t rowSize = bytes;
    const bool single = queryType == 2 || queryType == 3;
    XdmCatalogEnum failure = single ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
    rows = 0;
    std::unique_ptr<char[]> buffer;
    char select[XDM_SELECT_SIZE];
    char counter[XDM_SELECT_SIZE];
    int32_t counted = 0;
    if (rowSize <= 0)
        failure = XDM_CAT_NOT_FOUND;
    else if (writeSelect(select, sizeof(select), tables, columns, condition, order, nullptr, paging) &&
             writeCount(counter, sizeof(counter), tables, condition) &&
             retrieveCount(counted, counter) == XDM_CAT_SUCCESS && counted > 0)
    {
        const int32_t expected = single ? 1 : counted;
        bytes = rowSize * expected;
        buffer.reset(new char[static_cast<std::size_t>(bytes)]());
        if (AucDatabaseServer::query(rows, buffer.get(), expected, descriptor, select) && rows > 0)
        {
            code = XDM_CAT_SUCCESS;
            return buffer.release();
        }
        if (getLastErrorNumber() != 0)
            XDM_TRACE_CATALOG("XdmDatabaseServer::query", XDM_LEVEL_ERROR, XDM_CAT_EXCEPTION, getLastErrorText());
    }
    return queryFailed(rows, bytes, code, failure, tables);
}

char* XdmDatabaseServer::query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, short category,
                               const char* tables, const char* condition, const char* order, int32_t maximumRows,
                               bool allowRetry)
{
    return categoryQuery(rows, bytes, code, category, tables, "", condition, order, nullptr, maximumRows,
                         allowRetry, false);
}

char* XdmDatabaseServer::query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, short category,
                               const char* condition, const char* hintOrOrder, const AucPaging* paging, bool hint,
                               int32_t& queryType)
{
    if (!hint || queryType != 2)
        return query(rows, bytes, code, category, getTable(category), "", condition, hintOrOrder, paging, queryType);
    rows = 0;
    bytes = 0;
    const DBQueryDescriptor* descriptor =
        getConfiguration() != nullptr ? getConfiguration()->getQueryDescriptor(category) : nullptr;
    char columns[XDM_COLUMNS_SIZE];
    std::unique_ptr<char[]> buffer;
    if (descriptor == nullptr || !getConfiguration()->getColumnNames(category, columns, sizeof(columns)))
        XDM_TRACE_CATALOG("XdmDatabaseServer::query", XDM_LEVEL_WARNING, XDM_CAT_EXCEPTION, getTable(category));
    else
    {
        // The hint orders the rows by its index; the dialect of the node
        // database drops it.
        const std::string select = std::string("select ") + (hintOrOrder != nullptr ? hintOrOrder : "") + " " +
                                   columns + " from " + getTable(category) + " where " +
                                   (condition != nullptr ? condition : "");
        bytes = descriptor->rowWidth();
        buffer.reset(new char[static_cast<std::size_t>(bytes)]());
        if (AucDatabaseServer::query(rows, buffer.get(), 1, *descriptor, select.c_str()) && rows > 0)
        {
            code = XDM_CAT_SUCCESS;
            return buffer.release();
        }
        if (getLastErrorNumber() != 0)
            XDM_TRACE_CATALOG("XdmDatabaseServer::query", XDM_LEVEL_WARNING, XDM_CAT_EXCEPTION, getLastErrorText());
    }
    return queryFailed(rows, bytes, code, XDM_CAT_SUCCESS, getTable(category));
}
} // namespace XDM
