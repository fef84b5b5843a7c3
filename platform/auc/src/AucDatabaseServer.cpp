// The framework's database server: connection, transaction end, retry,
// database role and the statement writers.
#include "AucDatabaseServer.h"

#include "AucText.h"

#include "DalDb.h"
#include "VytCfg.h"
#include "VytPaths.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace
{
// A statement that cannot be written: the buffer emptied, false.
bool refuse(char* buffer, int size)
{
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    return false;
}

// Appends printf output to the statement being written; false (and the
// buffer emptied) when it does not fit.
class cStatementWriter
{
public:
    cStatementWriter(char* buffer, int size) : m_buffer(buffer), m_size(size)
    {
        m_ok = buffer != nullptr && size > 0;
        if (m_ok)
            buffer[0] = '\0';
    }
    cStatementWriter& add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!m_ok)
            return *this;
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(m_buffer + m_used, static_cast<std::size_t>(m_size - m_used), format, ap);
        va_end(ap);
        if (n < 0 || n >= m_size - m_used)
            m_ok = false;
        else
            m_used += n;
        return *this;
    }
    bool done()
    {
        if (!m_ok && m_buffer != nullptr && m_size > 0)
            m_buffer[0] = '\0';
        return m_ok;
    }

private:
    char* m_buffer;
    int m_size;
    int m_used = 0;
    bool m_ok;
};
} // namespace

AucDatabaseServer::~AucDatabaseServer() { AucDatabaseServer::terminate(); }

void AucDatabaseServer::clear()
{
    m_lastErrorNumber = 0;
    m_lastErrorText.clear();
    m_localDb = false;
}

void AucDatabaseServer::setConfiguration(std::unique_ptr<AucDatabaseConfiguration> configuration)
{
    m_configuration = std::move(configuration);
}

bool AucDatabaseServer::connect()
{
    auto connection = std::make_unique<SolidODBCDatabase>();
    if (!connection->openOwnConnection(DAL::dalDbPath()))
        return false;
    if (m_configuration)
    {
        try
        {
            // Only missing tables are created: a read of the catalogue does
            // not wait for another connection's open transaction. The
            // catalogue is read once for every table of the schema.
            const std::set<std::string> present = connection->tableNames(m_module);
            for (const AucDatabaseConfiguration::sTableSchema& t : m_configuration->schema())
            {
                std::string name = t.m_table;
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (present.count(name) == 0 && !connection->makeSchema(m_module, t.m_create.c_str()))
                    return false;
            }
            connection->commit(m_module);
        }
        catch (const SoftwareException& e)
        {
            handleException(e, "AucDatabaseServer::connect", false);
            return false;
        }
    }
    m_owned = std::move(connection);
    m_connection = m_owned.get();
    return true;
}

void AucDatabaseServer::useConnection(SolidODBCDatabase* connection)
{
    m_owned.reset();
    m_connection = connection;
}

bool AucDatabaseServer::initialize()
{
    m_active = connect();
    return m_active;
}

void AucDatabaseServer::terminate()
{
    if (m_owned)
    {
        try
        {
            m_owned->rollback(m_module);   // what a command left open is never committed by default
        }
        catch (const SoftwareException&)
        {
        }
    }
    m_connection = nullptr;
    m_owned.reset();
    m_active = false;
}

bool AucDatabaseServer::commit(bool success)
{
    if (!m_connection)
        return false;
    try
    {
        if (success)
            m_connection->commit(m_module);
        else
            m_connection->rollback(m_module);
        return true;
    }
    catch (const SoftwareException& e)
    {
        handleException(e, success ? "AucDatabaseServer::commit" : "AucDatabaseServer::rollback", false);
        if (success)
            rollback();   // a transaction that cannot commit must not stay open
        return false;
    }
}

bool AucDatabaseServer::rollback()
{
    if (!m_connection)
        return false;
    try
    {
        m_connection->rollback(m_module);
        return true;
    }
    catch (const SoftwareException& e)
    {
        handleException(e, "AucDatabaseServer::rollback", false);
        return false;
    }
}

int AucDatabaseServer::getDbRoleType(bool /*refresh*/)
{
    int32_t primary = 1;
    (void)VytCfgGetParamValue("Quv/Xdm/PrimaryDbNode", &primary, 1);
    if (primary != 1 && primary != 2)
        primary = 1;
    return vyt::nodeId() == primary ? 0 : 1;
}

bool AucDatabaseServer::validate(short category) const
{
    return m_configuration != nullptr && m_configuration->getTable(category) != nullptr &&
           *m_configuration->getTableName(category) != '\0';
}

void AucDatabaseServer::clearException()
{
    m_lastErrorNumber = 0;
    m_lastErrorText.clear();
}

void AucDatabaseServer::handleException(const SoftwareException& e, const char* operation, bool /*retrying*/)
{
    m_lastErrorNumber = e.getErrorNumber();
    m_lastErrorText = std::string(operation != nullptr ? operation : "") + ": " + e.getErrorText();
}

bool AucDatabaseServer::retry(bool permission)
{
    if (!permission || !m_allowRetry)
        return false;
    if (m_lastErrorNumber != DBSQLLAYER_CONNECTION_DOWN && m_lastErrorNumber != DBSQLLAYER_CONNECTION_LOST)
        return false;
    m_active = connect();
    return m_active;
}

bool AucDatabaseServer::writeSelect(char* buffer, int size, const char* tables, const char* columns,
                                    const char* condition, const char* order, const char* grouping,
                                    const AucPaging* paging) const
{
    if (!aucGiven(tables))
        return refuse(buffer, size);
    cStatementWriter w(buffer, size);
    w.add("SELECT %s FROM %s", aucGiven(columns) ? columns : "*", tables);
    if (aucGiven(condition))
        w.add(" WHERE %s", condition);
    if (aucGiven(grouping))
        w.add(" GROUP BY %s", grouping);
    if (aucGiven(order))
        w.add(" ORDER BY %s", order);
    if (paging != nullptr && (paging->m_size > 0 || paging->m_start > 0))
        w.add(" LIMIT %d OFFSET %d", paging->m_size > 0 ? paging->m_size : -1,
              paging->m_start > 0 ? paging->m_start : 0);
    return w.done();
}

bool AucDatabaseServer::writeInsert(char* buffer, int size, const char* table, const char* columns,
                                    const char* values) const
{
    if (!aucGiven(table) || !aucGiven(values))
        return refuse(buffer, size);
    cStatementWriter w(buffer, size);
    if (aucGiven(columns))
        w.add("INSERT INTO %s (%s) VALUES (%s)", table, columns, values);
    else
        w.add("INSERT INTO %s VALUES (%s)", table, values);
    return w.done();
}

bool AucDatabaseServer::writeUpdate(char* buffer, int size, const char* table, const char* assignments,
                                    const char* condition) const
{
    if (!aucGiven(table) || !aucGiven(assignments))
        return refuse(buffer, size);
    cStatementWriter w(buffer, size);
    w.add("UPDATE %s SET %s", table, assignments);
    if (aucGiven(condition))
        w.add(" WHERE %s", condition);
    return w.done();
}

bool AucDatabaseServer::writeDelete(char* buffer, int size, const char* table, const char* condition) const
{
    if (!aucGiven(table))
        return refuse(buffer, size);
    cStatementWriter w(buffer, size);
    w.add("DELETE FROM %s", table);
    if (aucGiven(condition))
        w.add(" WHERE %s", condition);
    return w.done();
}

bool AucDatabaseServer::writeCount(char* buffer, int size, const char* tables, const char* condition) const
{
    if (!aucGiven(tables))
        return refuse(buffer, size);
    cStatementWriter w(buffer, size);
    w.add("SELECT count(0) FROM %s", tables);
    if (aucGiven(condition))
        w.add(" WHERE %s", condition);
    return w.done();
}
