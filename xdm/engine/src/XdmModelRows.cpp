// Bound reads shared by the models of small named objects.
#include "XdmModelRows.h"

#include "AucPaging.h"

#include "XdmDatabaseLimits.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace XDM
{
// Turns conditions into bound SQL reads and catalogue entries into reply texts. Callers collect
// tests in an sXdmCondition; from() renders them behind the table name, and the reads ending in
// Where put a select in front and pass m_binds along. Question marks and binds match by position,
// so text and values must grow in the same order. Table, column and order texts are pasted into
// the statement as they stand. Row reads look up the category's descriptor first and, without one,
// return before the database is asked.
void xdmCatalogReplyFormatted(AucString& reply, int number, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, number);
    // A text longer than 255 characters is cut to fit; the terminator is written either way.
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(number)], arguments);
    va_end(arguments);
    reply = text;
}

void xdmCatalogReplyPlain(AucString& reply, int number) { reply = xdmCatalogPlain(number).c_str(); }

// The caller starts and ends the argument list; it is used up here and cannot be read again
// afterwards.
XdmCatalogEnum xdmRefuse(AucString& reply, const char* model, XdmCatalogEnum result, int number, va_list arguments)
{
    char text[256];
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(number)], arguments);
    reply = text;
    XDM_TRACE_CATALOG(model, XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

bool xdmCountBound(XdmPlatform& platform, XdmDatabaseServer& database, const char* statement, const DBBindList& binds,
                   int32_t& count)
{
    // Zeroed first, so a failed read leaves 0; the return value tells that from a real 0.
    count = 0;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> row(
        database.query(bytes, rows, code, xdmIntegerDescriptor(), statement, nullptr, XDM_QUERY_ONE_ROW_FIRST, binds));
    // Counted before the result is checked, so failed reads are counted too.
    platform.addDatabaseAccessCount(1);
    // A count(*) yields one row even when nothing matches, whereas a plain column select without a
    // match has none and ends here as a failure.
    if (row == nullptr || rows != 1 || bytes < static_cast<int32_t>(sizeof(count)))
        return false;
    std::memcpy(&count, row.get(), sizeof(count));
    return true;
}

// Catches SoftwareException alone; an exception of another type reaches the caller.
int32_t xdmHasTable(XdmDatabaseServer& database, const char* table)
{
    SolidODBCDatabase* connection = database.getConnection();
    if (connection == nullptr || table == nullptr)
        return -1;
    try
    {
        return connection->hasTable(0, table) ? 1 : 0;
    }
    catch (const SoftwareException&)
    {
        return -1;
    }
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
    // Preset so that the early return below hands back defined values.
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

// Terms are joined without parentheses, so a test containing "or" must bring its own: after "a =
// ?", adding "b = ? or c = ?" would read as (a and b) or c.
void sXdmCondition::add(const char* test) { m_where += (m_where.empty() ? "" : " and ") + std::string(test); }

// The test must hold exactly one question mark, or later values shift to the wrong places.
void sXdmCondition::add(const char* test, DBBindValue value)
{
    add(test);
    m_binds.push_back(std::move(value));
}

std::string xdmNameTest(const char* column, const std::string& name, DBBindValue& value)
{
    if (name.find('%') == std::string::npos)
    {
        value = DBBindValue(name);
        return std::string(column) + " = ?";
    }
    // Escapes everything special to LIKE except '%': "a_b%" becomes "a\_b%", which matches "a_b1"
    // but not "axb1".
    std::string pattern;
    for (char c : name)
    {
        if (c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    value = DBBindValue(pattern);
    return std::string(column) + " like ? escape '\\'";
}

void sXdmCondition::addName(const char* column, const std::string& name)
{
    DBBindValue value;
    const std::string test = xdmNameTest(column, name, value);
    add(test.c_str(), std::move(value));
}

void sXdmCondition::add(const sXdmCondition& other)
{
    // Without this, joining an empty condition would leave a dangling " and ".
    if (other.m_where.empty())
        return;
    add(other.m_where.c_str());
    // Appended in the same order as the text: "a = ?" with 1 plus "b = ? and c = ?" with 2, 3
    // binds 1, 2, 3.
    m_binds.insert(m_binds.end(), other.m_binds.begin(), other.m_binds.end());
}

std::string sXdmCondition::from(const char* table) const
{
    return std::string(" from ") + table + (m_where.empty() ? "" : " where " + m_where);
}

bool xdmCountWhere(XdmPlatform& platform, XdmDatabaseServer& database, const char* table, const sXdmCondition& c,
                   int32_t& count)
{
    return xdmCountBound(platform, database, ("select count(*)" + c.from(table)).c_str(), c.m_binds, count);
}

// No order is given, so when several rows match, the database decides which one is read.
bool xdmIntWhere(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, const char* table,
                 const sXdmCondition& c, int32_t& value)
{
    return xdmCountBound(platform, database, ("select " + std::string(column) + c.from(table) + " limit 1").c_str(),
                         c.m_binds, value);
}

std::unique_ptr<char[]> xdmRowsWhere(XdmPlatform* platform, XdmDatabaseServer& database, short category,
                                     const char* table, const sXdmCondition& c, const std::string& order,
                                     const AucPaging* paging, int32_t& bytes, int32_t& rows, int32_t& code,
                                     int32_t queryType)
{
    bytes = 0;
    rows = 0;
    code = XDM_CAT_NOT_FOUND;
    const DBQueryDescriptor* descriptor =
        database.getConfiguration() != nullptr ? database.getConfiguration()->getQueryDescriptor(category) : nullptr;
    if (descriptor == nullptr)
        return nullptr;
    std::string select = "select *" + c.from(table) + (order.empty() ? "" : " order by " + order);
    // The page: whole numbers only, never a command's text.
    if (paging != nullptr && paging->m_size > 0)
        select += " limit " + std::to_string(paging->m_size) + " offset " +
                  std::to_string(paging->m_start > 0 ? paging->m_start : 0);
    // The count statement has the same condition, so the same binds fit both, but no limit: it
    // counts matches beyond the page too.
    std::unique_ptr<char[]> data(database.query(bytes, rows, code, *descriptor, select.c_str(),
                                                ("select count(*)" + c.from(table)).c_str(), queryType,
                                                c.m_binds));
    if (platform != nullptr)
        platform->addDatabaseAccessCount(1);
    return data;
}

bool xdmEndpointReferences(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, int32_t id,
                           int32_t& count)
{
    // The inner select stops at the first match and the outer count still returns one row, as
    // xdmCountBound requires: 500 referring endpoints give 1, none gives 0.
    const std::string statement =
        std::string("select count(*) from (select 1 from ENDPOINT_T where ") + column + " = ? limit 1)";
    return xdmCountBound(platform, database, statement.c_str(), {static_cast<int>(id)}, count);
}
} // namespace XDM
