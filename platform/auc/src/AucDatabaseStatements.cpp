// The framework's database server: look-ups, changes and queries of the
// categories' tables.
#include "AucDatabaseServer.h"

#include "AucText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
constexpr int kStatementSize = 2048;
constexpr int kColumnsSize = 1024;

// The statement that ran, for a caller that asked for it (size: in the
// buffer's capacity, out the text's length).
void copyStatement(const char* sql, char* buffer, int& size)
{
    if (buffer == nullptr || size <= 0)
        return;
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", sql);
    size = static_cast<int>(std::strlen(buffer));
}

DBQueryDescriptor oneColumn(eDBColumnType type, int width)
{
    cDBEntryFormat f{type, width};
    DBQueryDescriptor d;
    d.initialize(&f, 1);
    return d;
}
} // namespace

bool AucDatabaseServer::hasLike(const char* text)
{
    if (text == nullptr)
        return false;
    char quote = '\0';
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (quote != '\0')
        {
            if (*p == quote)
                quote = '\0';
            continue;
        }
        if (*p == '\'' || *p == '"')
        {
            quote = *p;
            continue;
        }
        const bool startsWord = p == text || (std::isalnum(static_cast<unsigned char>(p[-1])) == 0 && p[-1] != '_');
        if (startsWord && strncasecmp(p, "like", 4) == 0 && std::isalnum(static_cast<unsigned char>(p[4])) == 0 &&
            p[4] != '_')
            return true;
    }
    return false;
}

bool AucDatabaseServer::retrieveName(char* name, int32_t id, short category, int capacity)
{
    if (name == nullptr || capacity < 1)
        return false;
    name[0] = '\0';
    if (!validate(category) || !m_connection || *m_configuration->getSymbolName(category) == '\0')
        return false;
    char sql[kStatementSize];
    char condition[256];
    std::snprintf(condition, sizeof(condition), "%s = ?", m_configuration->getIdName(category));
    if (!writeSelect(sql, sizeof(sql), m_configuration->getTableName(category),
                     m_configuration->getSymbolName(category), condition, nullptr, nullptr, nullptr))
        return false;
    try
    {
        int rows = 0;
        m_connection->setFetchSize(1);
        m_connection->get(m_module, sql, oneColumn(DB_COL_TEXT, capacity), name, rows, {id});
        return rows == 1;
    }
    catch (const SoftwareException& e)
    {
        handleException(e, "AucDatabaseServer::retrieveName", false);
        return false;
    }
}

bool AucDatabaseServer::retrieveIdentifier(int32_t& id, const char* name, short category)
{
    id = 0;
    if (name == nullptr || !validate(category) || !m_connection || *m_configuration->getSymbolName(category) == '\0')
        return false;
    char sql[kStatementSize];
    char condition[256];
    std::snprintf(condition, sizeof(condition), "%s = ?", m_configuration->getSymbolName(category));
    if (!writeSelect(sql, sizeof(sql), m_configuration->getTableName(category), m_configuration->getIdName(category),
                     condition, nullptr, nullptr, nullptr))
        return false;
    try
    {
        int rows = 0;
        m_connection->setFetchSize(1);
        m_connection->get(m_module, sql, oneColumn(DB_COL_INT32, 4), &id, rows, {name});
        return rows == 1;
    }
    catch (const SoftwareException& e)
    {
        handleException(e, "AucDatabaseServer::retrieveIdentifier", false);
        id = 0;
        return false;
    }
}

bool AucDatabaseServer::retrieveIdentifier(int32_t& id, short category, const char* condition)
{
    id = 0;
    if (!validate(category))
        return false;
    const DBQueryDescriptor d = oneColumn(DB_COL_INT32, 4);
    char sql[kStatementSize];
    int32_t rows = 0;
    if (!writeSelect(sql, sizeof(sql), m_configuration->getTableName(category), m_configuration->getIdName(category),
                     condition, nullptr, nullptr, nullptr) ||
        !query(rows, reinterpret_cast<char*>(&id), 1, d, sql) || rows != 1)
    {
        id = 0;
        return false;
    }
    return true;
}

bool AucDatabaseServer::retrieveValue(int32_t& value, short category, const char* column, const char* condition,
                                      const char* further)
{
    char sql[kStatementSize];
    int32_t rows = 0;
    return validate(category) && aucGiven(column) &&
           writeSelect(sql, sizeof(sql), m_configuration->getTableName(category), column, condition, further,
                       nullptr, nullptr) &&
           query(rows, reinterpret_cast<char*>(&value), 1, oneColumn(DB_COL_INT32, 4), sql) && rows == 1;
}

bool AucDatabaseServer::retrieveValue(long long& value, short category, const char* column, const char* condition,
                                      const char* further)
{
    char sql[kStatementSize];
    int32_t rows = 0;
    int64_t v = 0;
    const bool ok = validate(category) && aucGiven(column) &&
                    writeSelect(sql, sizeof(sql), m_configuration->getTableName(category), column, condition,
                                further, nullptr, nullptr) &&
                    query(rows, reinterpret_cast<char*>(&v), 1, oneColumn(DB_COL_INT64, 8), sql) && rows == 1;
    if (ok)
        value = v;
    return ok;
}

bool AucDatabaseServer::retrieveValue(char* value, int capacity, short category, const char* column,
                                      const char* condition, const char* further)
{
    if (value == nullptr || capacity < 1)
        return false;
    value[0] = '\0';
    char sql[kStatementSize];
    int32_t rows = 0;
    const bool ok = validate(category) && aucGiven(column) &&
                    writeSelect(sql, sizeof(sql), m_configuration->getTableName(category), column, condition,
                                further, nullptr, nullptr) &&
                    query(rows, value, 1, oneColumn(DB_COL_TEXT, capacity), sql) && rows == 1;
    if (!ok)
        value[0] = '\0';
    return ok;
}

bool AucDatabaseServer::retrieveValue(char* buffer, int& length, int size, short category, const char* column,
                                      const char* condition, const char* further)
{
    length = 0;
    char sql[kStatementSize];
    if (buffer == nullptr || size < 0 || !validate(category) || !aucGiven(column) || !m_connection ||
        !writeSelect(sql, sizeof(sql), m_configuration->getTableName(category), column, condition, further, nullptr,
                     nullptr))
        return false;
    try
    {
        return m_connection->getLongRawDataLocal(m_module, sql, buffer, size, length);
    }
    catch (const SoftwareException& e)
    {
        handleException(e, "AucDatabaseServer::retrieveValue", false);
        length = 0;
        return false;
    }
}

bool AucDatabaseServer::retrieveCount(int32_t& count, const char* statement)
{
    int32_t rows = 0;
    int32_t v = 0;
    if (!aucGiven(statement) || !query(rows, reinterpret_cast<char*>(&v), 1, oneColumn(DB_COL_INT32, 4), statement) ||
        rows != 1)
        return false;
    count = v;
    return true;
}

bool AucDatabaseServer::retrieveCount(int32_t& count, short category, const char* conditionB,
                                      const char* conditionA, const char* tables)
{
    if (!aucGiven(tables) && !validate(category))
        return false;
    std::string condition;
    if (aucGiven(conditionA))
        condition = conditionA;
    if (aucGiven(conditionB))
        condition = condition.empty() ? std::string(conditionB) : "(" + condition + ") AND (" + conditionB + ")";
    char sql[kStatementSize];
    return writeCount(sql, sizeof(sql), aucGiven(tables) ? tables : m_configuration->getTableName(category),
                      condition.c_str()) &&
           retrieveCount(count, sql);
}

bool AucDatabaseServer::availableId(short category)
{
    if (!validate(category) || *m_configuration->getSequenceName(category) == '\0' || !m_connection)
        return false;
    try
    {
        const DBQueryDescriptor d = oneColumn(DB_COL_INT64, 8);
        int64_t current = 0;
        int rows = 0;
        m_connection->setFetchSize(1);
        m_connection->get(m_module, "SELECT VALUE FROM DB_SEQUENCE_T WHERE NAME = ?", d, &current, rows,
                          {m_configuration->getSequenceName(category)});
        const int64_t next = rows == 1 ? current + 1 : 1;
        if (next > INT_MAX)
            return false;
        // A row that already holds the next value (seeded outside the
        // sequence) would make the next create collide.
        char sql[kStatementSize];
        std::snprintf(sql, sizeof(sql), "SELECT count(0) FROM %s WHERE %s = ?", m_configuration->getTableName(category),
                      m_configuration->getIdName(category));
        int32_t used = 0;
        m_connection->get(m_module, sql, oneColumn(DB_COL_INT32, 4), &used, rows, {next});
        return rows == 1 && used == 0;
    }
    catch (const SoftwareException& e)
    {
        handleException(e, "AucDatabaseServer::availableId", false);
        return false;
    }
}

bool AucDatabaseServer::change(const char* statement, bool permission)
{
    if (!m_connection || !aucGiven(statement))
        return false;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        clearException();
        try
        {
            return m_connection->executeWithBindLocal(m_module, statement, "", {}) > 0;
        }
        catch (const SoftwareException& e)
        {
            handleException(e, "AucDatabaseServer::change", false);
            if (attempt > 0 || !retry(permission))
                return false;
        }
    }
    return false;
}

bool AucDatabaseServer::create(int32_t& id, const char* /*name*/, short category, const char* values,
                               const char* columns, bool flag)
{
    id = 0;
    char sql[kStatementSize];
    if (!validate(category) ||
        !writeInsert(sql, sizeof(sql), m_configuration->getTableName(category), columns, values) ||
        !change(sql, flag))
        return false;
    // The new row's identifier, read back on the same connection: the row
    // of the rowid it was given (a server's the identity its session drew
    // last, lastval).
    const bool server = m_connection != nullptr && m_connection->engine() == DAL::eDalEngine::POSTGRES;
    std::snprintf(sql, sizeof(sql), "SELECT %s FROM %s WHERE rowid = %s", m_configuration->getIdName(category),
                  m_configuration->getTableName(category), server ? "lastval()" : "last_insert_rowid()");
    int32_t rows = 0;
    return query(rows, reinterpret_cast<char*>(&id), 1, oneColumn(DB_COL_INT32, 4), sql) && rows == 1;
}

bool AucDatabaseServer::create(short category, const char* values, const char* columns)
{
    char sql[kStatementSize];
    return validate(category) &&
           writeInsert(sql, sizeof(sql), m_configuration->getTableName(category), columns, values) &&
           change(sql, m_allowRetry);
}

bool AucDatabaseServer::create(short category, const char* columns, const char* values, const char* returning,
                               char* buffer, int& size)
{
    (void)returning;
    char sql[kStatementSize];
    if (!validate(category) ||
        !writeInsert(sql, sizeof(sql), m_configuration->getTableName(category), columns, values) ||
        !change(sql, m_allowRetry))
        return false;
    copyStatement(sql, buffer, size);
    return true;
}

bool AucDatabaseServer::create(const char* statement, bool flag) { return change(statement, flag); }

bool AucDatabaseServer::modify(short category, const char* assignments, const char* condition)
{
    int size = 0;
    return modify(category, assignments, condition, nullptr, size);
}

bool AucDatabaseServer::modify(short category, const char* assignments, const char* condition, char* buffer,
                               int& size)
{
    char sql[kStatementSize];
    if (!validate(category) || hasLike(condition) ||
        !writeUpdate(sql, sizeof(sql), m_configuration->getTableName(category), assignments, condition) ||
        !change(sql, m_allowRetry))
        return false;
    copyStatement(sql, buffer, size);
    return true;
}

bool AucDatabaseServer::modify(const char* statement, bool flag) { return !hasLike(statement) && change(statement, flag); }

bool AucDatabaseServer::remove(short category, const char* condition)
{
    char sql[kStatementSize];
    return validate(category) && !hasLike(condition) &&
           writeDelete(sql, sizeof(sql), m_configuration->getTableName(category), condition) &&
           change(sql, m_allowRetry);
}

bool AucDatabaseServer::remove(const char* statement, bool flag) { return !hasLike(statement) && change(statement, flag); }

bool AucDatabaseServer::query(int32_t& rows, char* buffer, int expected, const DBQueryDescriptor& descriptor,
                              const char* statement)
{
    rows = 0;
    clearException();
    if (!m_connection || buffer == nullptr || expected < 1 || !aucGiven(statement))
        return false;
    try
    {
        int read = 0;
        m_connection->setFetchSize(expected);
        m_connection->get(m_module, statement, descriptor, buffer, read);
        rows = read;
        return true;
    }
    catch (const SoftwareException& e)
    {
        handleException(e, "AucDatabaseServer::query", false);
        return false;
    }
}

char* AucDatabaseServer::query(int32_t& rows, int32_t& bytes, bool& complete, short category, const char* tables,
                               const char* columns, const char* condition, const char* order, const char* grouping,
                               const AucPaging* paging, int limit)
{
    rows = 0;
    bytes = 0;
    complete = false;
    const DBQueryDescriptor* descriptor = validate(category) ? m_configuration->getQueryDescriptor(category) : nullptr;
    if (descriptor == nullptr || !m_connection)
        return nullptr;
    char configured[kColumnsSize];
    if (!aucGiven(columns))
    {
        if (!m_configuration->getColumnNames(category, configured, sizeof(configured)))
            return nullptr;
        columns = configured;
    }
    char sql[kStatementSize];
    if (!writeSelect(sql, sizeof(sql), aucGiven(tables) ? tables : m_configuration->getTableName(category), columns,
                     condition, order, grouping, paging))
        return nullptr;
    const int most = limit > 0 ? std::min(limit, MAXIMUM_QUERY_ROWS) : MAXIMUM_QUERY_ROWS;
    const int width = descriptor->rowWidth();
    const int chunk = std::min(most, 256);
    std::vector<char> data;
    int total = 0;
    try
    {
        int read = 0;
        bool first = true;
        for (;;)
        {
            const int want = std::min(chunk, most - total);
            m_connection->setFetchSize(want);
            data.resize(static_cast<std::size_t>(total + want) * static_cast<std::size_t>(width));
            char* at = data.data() + static_cast<std::size_t>(total) * static_cast<std::size_t>(width);
            if (first)
                m_connection->getFirst(m_module, sql, *descriptor, at, read);
            else
                m_connection->getNext(m_module, *descriptor, at, read);
            first = false;
            total += read;
            if (read < want)
            {
                complete = true;
                break;
            }
            if (total >= most)
                break;
        }
    }
    catch (const SoftwareException& e)
    {
        handleException(e, "AucDatabaseServer::query", false);
        return nullptr;
    }
    rows = total;
    bytes = total * width;
    if (total == 0)
        return nullptr;
    char* out = new char[static_cast<std::size_t>(bytes)];
    std::memcpy(out, data.data(), static_cast<std::size_t>(bytes));
    return out;
}
