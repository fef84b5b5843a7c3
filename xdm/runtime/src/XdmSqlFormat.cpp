// Select and count statements and column lists in caller buffers.
#include "XdmSqlFormat.h"

#include "AucText.h"

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
// Copies the text when it fits with its zero byte; otherwise empties the
// buffer and answers false.
bool place(char* buffer, int size, const std::string& text)
{
    if (size < 1)
        return false;
    if (text.size() + 1 > static_cast<std::size_t>(size))
    {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}
} // namespace

bool XdmSqlFormat::writeSelect(char* buffer, int size, const char* table, const char* columns,
                               const char* condition, const char* order, const char* grouping)
{
    if (buffer == nullptr)
        return false;
    std::string s = aucGiven(columns) ? std::string("select ") + columns : std::string("select *");
    if (aucGiven(table))
        s += std::string(" from ") + table;
    if (aucGiven(condition))
        s += std::string(" where ") + condition;
    if (aucGiven(grouping))
        s += std::string(" group by ") + grouping;
    if (aucGiven(order))
        s += std::string(" order by ") + order;
    return place(buffer, size, s);
}

bool XdmSqlFormat::writeSelect(char* buffer, int size, const char* table, const DBQueryDescriptor& descriptor,
                               const char* condition, const char* order, const char* grouping)
{
    if (buffer == nullptr)
        return false;
    char columns[1024];
    if (!writeColumns(columns, sizeof(columns), descriptor))
    {
        if (size > 0)
            buffer[0] = '\0';
        return false;
    }
    return writeSelect(buffer, size, table, columns, condition, order, grouping);
}

bool XdmSqlFormat::writeCount(char* buffer, int size, const char* table, const char* condition,
                              const char* distinct)
{
    if (buffer == nullptr || !aucGiven(table))
        return false;
    std::string s = aucGiven(distinct) ? std::string("select count (distinct ") + distinct + ") from " + table
                                    : std::string("select count (0) from ") + table;
    if (aucGiven(condition))
        s += std::string(" where ") + condition;
    return place(buffer, size, s);
}

bool XdmSqlFormat::writeColumns(char* buffer, int size, const DBQueryDescriptor& descriptor)
{
    if (buffer == nullptr || size < 1)
        return false;
    std::string s;
    for (int i = 1; i <= descriptor.numberOfColumns(); ++i)
    {
        if (i > 1)
            s += ", ";
        s += descriptor.getDBColumnName(i);
    }
    return place(buffer, size, s);
}
} // namespace XDM
