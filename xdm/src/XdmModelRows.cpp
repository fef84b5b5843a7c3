// Bound reads shared by the models of small named objects.
#include "XdmModelRows.h"

#include "XdmDatabaseLimits.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace XDM
{
void xdmCatalogReply(AucString& reply, int number, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, number);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(number)], arguments);
    va_end(arguments);
    reply = text;
}

bool xdmCountBound(XdmPlatform& platform, XdmDatabaseServer& database, const char* statement, const DBBindList& binds,
                   int32_t& count)
{
    count = 0;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> row(
        database.query(bytes, rows, code, xdmIntegerDescriptor(), statement, nullptr, XDM_QUERY_ONE_ROW_FIRST, binds));
    platform.addDatabaseAccessCount(1);
    if (row == nullptr || rows != 1 || bytes < static_cast<int32_t>(sizeof(count)))
        return false;
    std::memcpy(&count, row.get(), sizeof(count));
    return true;
}

int32_t xdmRowWidth(XdmDatabaseServer& database, short category)
{
    const DBQueryDescriptor* descriptor =
        database.getConfiguration() != nullptr ? database.getConfiguration()->getQueryDescriptor(category) : nullptr;
    return descriptor != nullptr ? descriptor->rowWidth() : 0;
}

std::unique_ptr<char[]> xdmReadBound(XdmPlatform& platform, XdmDatabaseServer& database, short category,
                                     const char* select, const char* count, int32_t queryType,
                                     const DBBindList& binds, int32_t& bytes, int32_t& rows, int32_t& code)
{
    bytes = 0;
    rows = 0;
    code = XDM_CAT_NOT_FOUND;
    const DBQueryDescriptor* descriptor =
        database.getConfiguration() != nullptr ? database.getConfiguration()->getQueryDescriptor(category) : nullptr;
    if (descriptor == nullptr)
        return nullptr;
    std::unique_ptr<char[]> data(database.query(bytes, rows, code, *descriptor, select, count, queryType, binds));
    platform.addDatabaseAccessCount(1);
    return data;
}

bool xdmEndpointReferences(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, int32_t id,
                           int32_t& count)
{
    const std::string statement =
        std::string("select count(*) from (select 1 from ENDPOINT_T where ") + column + " = ? limit 1)";
    return xdmCountBound(platform, database, statement.c_str(), {static_cast<int>(id)}, count);
}
} // namespace XDM
