// The database object on a server (WibDatabase.h): the same reads, writes
// and transactions through the engine contract of the data layer.
#include "DbColumns.h"
#include "DbServer.h"
#include "DbSqlDialect.h"
#include "WibDatabase.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

const char* dbServerSchema()
{
    static const std::string kSchema = std::string(gDbEngineSchema) + ";" + gDbSequenceSchema;
    return kSchema.c_str();
}

namespace
{
bool bindOnServer(DAL::cDalStatement* st, const DBBindList& binds)
{
    int i = 0;
    for (const DBBindValue& v : binds)
    {
        ++i;
        bool ok = false;
        switch (v.m_kind)
        {
        case DBBindValue::KIND_INT: ok = st->bindInt64(i, v.m_int); break;
        case DBBindValue::KIND_REAL:
        {
            // The server reads the text as the number its column takes.
            char text[32];
            std::snprintf(text, sizeof(text), "%.17g", v.m_real);
            ok = st->bindText(i, text);
            break;
        }
        case DBBindValue::KIND_TEXT: ok = st->bindText(i, v.m_text); break;
        default: ok = st->bindNull(i); break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Column c of a server statement's current row, as dbPutField reads it.
struct sServerColumn
{
    const DAL::cDalStatement* m_st;
    int m_c;
    int64_t int64() const { return m_st->columnInt64(m_c); }
    double real() const { return std::strtod(std::string(m_st->columnText(m_c)).c_str(), nullptr); }
    std::string_view text() const { return m_st->columnText(m_c); }
    std::string_view blob() const { return m_st->columnBlob(m_c); }
};
} // namespace

DAL::cDalConnection* SolidODBCDatabase::serverHandle()
{
    if (m_ownServer != nullptr && m_ownServerPid != ::getpid())
    {
        // A forked child makes a connection of its own.
        closeOwnServer();
        if (!openOwnServer())
            return nullptr;
    }
    if (m_ownServer != nullptr)
        return m_ownServer.get();
    // A lost connection is made anew, its statements ended with it: the
    // open cursor's goes first.
    if (m_serverCursor != nullptr && !m_serverCursor->m_db->connected())
        releaseOnServer(m_serverCursor);
    return DAL::dalNodeConnection(dbServerSchema());
}

void SolidODBCDatabase::failOnServer(DAL::cDalConnection* db, int errorNumber, const char* what)
{
    std::string text = what;
    if (db == nullptr)
        throw SoftwareException(DBSQLLAYER_CONNECTION_DOWN, text + ": the database server cannot be reached");
    text += ": ";
    text += db->lastError();
    throw SoftwareException(db->connected() ? errorNumber : DBSQLLAYER_CONNECTION_LOST, text);
}

bool SolidODBCDatabase::openOwnServer()
{
    std::string error;
    std::unique_ptr<DAL::cDalConnection> db = DAL::dalConnect(DAL::dalDbTarget(), &error);
    if (db == nullptr || !db->applySchema(dbServerSchema()))
        return false;
    m_ownServer = std::move(db);
    m_ownServerPid = ::getpid();
    return true;
}

void SolidODBCDatabase::closeOwnServer()
{
    if (m_ownServer != nullptr && m_ownServerPid != ::getpid())
    {
        // A forked child never uses, nor ends, its parent's session: what
        // the parent's connection and its statements hold is left as it is.
        (void)m_serverCursor.release();
        for (auto& [text, kept] : m_ownServerStmts)
            (void)kept.m_stmt.release();
        m_ownServerStmts.clear();
        (void)m_ownServer.release();
        return;
    }
    // Statements end before their connection.
    m_serverCursor.reset();
    m_ownServerStmts.clear();
    m_ownServer.reset();
}

std::unique_ptr<SolidODBCDatabase::sServerStmt> SolidODBCDatabase::prepareOnServer(const char* sql,
                                                                                   const DBBindList& binds, int extra)
{
    checkFault(sql);
    DAL::cDalConnection* db = serverHandle();
    if (db == nullptr)
        throw SoftwareException(DBSQLLAYER_CONNECTION_DOWN, "the database server cannot be reached");
    std::string text;
    if (sql == nullptr || !dbRewriteDialect(sql, text) || !dbRewriteForServer(text))
        throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "statement cannot be taken");
    auto st = std::make_unique<sServerStmt>();
    st->m_db = db;
    if (dbHasNextval(text))
    {
        // The sequence moves inside the statement's own transaction; the
        // statement is made for this run only (the value is in its text).
        beginOnServer(db);
        if (!dbExpandNextval(db, text))
            failOnServer(db, DBSQLLAYER_EXECUTION, "sequence value cannot be taken");
        st->m_once = db->prepare(text.c_str());
        st->m_stmt = st->m_once.get();
    }
    else if (m_ownServer != nullptr)
    {
        auto it = m_ownServerStmts.find(std::string_view(text));
        if (it == m_ownServerStmts.end() || it->second.m_stmt == nullptr)
        {
            std::unique_ptr<DAL::cDalStatement> made = db->prepare(text.c_str());
            if (made != nullptr)
                it = m_ownServerStmts.insert_or_assign(text, sServerKept{std::move(made), false}).first;
        }
        if (it != m_ownServerStmts.end() && !it->second.m_lent)
        {
            it->second.m_lent = true;
            st->m_lent = &it->second.m_lent;
            st->m_stmt = it->second.m_stmt.get();
        }
        else if (it != m_ownServerStmts.end())
        {
            // Lent to an open cursor: one of its own for this run.
            st->m_once = db->prepare(text.c_str());
            st->m_stmt = st->m_once.get();
        }
    }
    else
    {
        st->m_node = std::make_unique<DAL::cDalNodeStmt>(db, text.c_str());
        st->m_stmt = st->m_node->serverStatement();
    }
    if (st->m_stmt == nullptr)
        failOnServer(db, DBSQLLAYER_BAD_STATEMENT, "prepare");
    if (st->m_stmt->parameterCount() != static_cast<int>(binds.size()) + extra || !bindOnServer(st->m_stmt, binds))
    {
        releaseOnServer(st);
        throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "bound values do not match the statement");
    }
    return st;
}

void SolidODBCDatabase::releaseOnServer(std::unique_ptr<sServerStmt>& st)
{
    if (st == nullptr)
        return;
    if (st->m_lent != nullptr)
    {
        st->m_stmt->reset();
        *st->m_lent = false;
    }
    // A statement of the thread's node connection goes back to it reset.
    st.reset();
}

void SolidODBCDatabase::beginOnServer(DAL::cDalConnection* db)
{
    if (!db->inTransaction() && !db->begin())
        failOnServer(db, DBSQLLAYER_EXECUTION, "begin");
}

void SolidODBCDatabase::readRowsOnServer(const DBQueryDescriptor& desc, void* buffer, int& rowCount)
{
    rowCount = 0;
    if (desc.columns() < 1 || buffer == nullptr)
    {
        releaseOnServer(m_serverCursor);
        throw SoftwareException(DBSQLLAYER_BAD_DESCRIPTOR, "no descriptor or buffer");
    }
    auto* out = static_cast<unsigned char*>(buffer);
    while (rowCount < m_fetch)
    {
        DAL::cDalStatement* st = m_serverCursor->m_stmt;
        DAL::cDalConnection* db = m_serverCursor->m_db;
        const DAL::eDalRow rc = st->step();
        if (rc == DAL::eDalRow::DONE)
        {
            releaseOnServer(m_serverCursor);
            return;
        }
        if (rc != DAL::eDalRow::ROW)
        {
            releaseOnServer(m_serverCursor);
            failOnServer(db, DBSQLLAYER_EXECUTION, "step");
        }
        if (st->columnCount() < desc.columns())
        {
            releaseOnServer(m_serverCursor);
            throw SoftwareException(DBSQLLAYER_BAD_DESCRIPTOR, "query has fewer columns than the entry format");
        }
        unsigned char* row = out + static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(desc.rowWidth());
        for (int c = 0; c < desc.columns(); ++c)
        {
            dbPutField(sServerColumn{st, c}, desc.column(c), row);
            row += desc.column(c).m_width;
        }
        ++rowCount;
    }
}

bool SolidODBCDatabase::runOnServer(std::unique_ptr<sServerStmt> st, int64_t* changes)
{
    try
    {
        beginOnServer(st->m_db);
    }
    catch (...)
    {
        releaseOnServer(st);
        throw;
    }
    const bool ok = st->m_stmt->run();
    if (changes != nullptr)
        *changes = st->m_stmt->changes();
    releaseOnServer(st);
    return ok;
}

bool SolidODBCDatabase::getLongRawOnServer(const char* sql, void* buffer, int size, int& length,
                                           const DBBindList& binds)
{
    std::unique_ptr<sServerStmt> st = prepareOnServer(sql, binds, 0);
    const DAL::eDalRow rc = st->m_stmt->step();
    if (rc != DAL::eDalRow::ROW)
    {
        DAL::cDalConnection* db = st->m_db;
        releaseOnServer(st);
        if (rc == DAL::eDalRow::DONE)
            return false;
        failOnServer(db, DBSQLLAYER_EXECUTION, "step");
    }
    const std::string_view b = st->m_stmt->columnBlob(0);
    const std::size_t n = b.size() < static_cast<std::size_t>(size) ? b.size() : static_cast<std::size_t>(size);
    if (n != 0)
        std::memcpy(buffer, b.data(), n);
    length = static_cast<int>(n);
    releaseOnServer(st);
    return true;
}

bool SolidODBCDatabase::bulkOnServer(const char* sql, const DBBulkDataDescriptor& rows, int rowCount)
{
    std::unique_ptr<sServerStmt> st = prepareOnServer(sql, rows.row(0), 0);
    try
    {
        beginOnServer(st->m_db);
    }
    catch (...)
    {
        releaseOnServer(st);
        throw;
    }
    bool ok = true;
    for (int r = 0; r < rowCount && ok; ++r)
    {
        if (r > 0)
        {
            st->m_stmt->reset();
            ok = rows.row(r).size() == rows.row(0).size() && bindOnServer(st->m_stmt, rows.row(r));
        }
        ok = ok && st->m_stmt->run();
    }
    releaseOnServer(st);
    return ok;
}

void SolidODBCDatabase::endOnServer(bool commit)
{
    DAL::cDalConnection* db = serverHandle();
    if (db == nullptr)
        throw SoftwareException(DBSQLLAYER_CONNECTION_DOWN, "the database server cannot be reached");
    if (!db->inTransaction())
        return;
    if (commit ? !db->commit() : !db->rollback())
        failOnServer(db, DBSQLLAYER_EXECUTION, commit ? "commit" : "rollback");
}

bool SolidODBCDatabase::hasTable(int module, const char* table)
{
    return hasCatalogueEntry(module, table, onServer() ? "SELECT count(0) FROM pg_catalog.pg_tables"
                                                         " WHERE schemaname = current_schema() AND tablename = lower(?)"
                                                       : "SELECT count(0) FROM sqlite_master"
                                                         " WHERE type = 'table' AND name = ?");
}

bool SolidODBCDatabase::hasIndex(int module, const char* index)
{
    return hasCatalogueEntry(module, index, onServer() ? "SELECT count(0) FROM pg_catalog.pg_indexes"
                                                         " WHERE schemaname = current_schema() AND indexname = lower(?)"
                                                       : "SELECT count(0) FROM sqlite_master"
                                                         " WHERE type = 'index' AND name = ?");
}

std::set<std::string> SolidODBCDatabase::tableNames(int module)
{
    constexpr int kWidth = 256;   // longer than any name the schema makes
    constexpr int kRows = 64;
    cDBEntryFormat one{DB_COL_TEXT, kWidth};
    DBQueryDescriptor named;
    named.initialize(&one, 1);
    std::vector<char> rows(static_cast<std::size_t>(kRows) * kWidth);
    std::set<std::string> names;
    const int fetch = m_fetch;
    m_fetch = kRows;
    try
    {
        int n = 0;
        getFirst(module,
                 onServer() ? "SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = current_schema()"
                            : "SELECT name FROM sqlite_master WHERE type = 'table'",
                 named, rows.data(), n);
        while (n > 0)
        {
            for (int i = 0; i < n; ++i)
            {
                std::string name = rows.data() + static_cast<std::size_t>(i) * kWidth;
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                names.insert(std::move(name));
            }
            getNext(module, named, rows.data(), n);
        }
    }
    catch (...)
    {
        m_fetch = fetch;
        throw;
    }
    m_fetch = fetch;
    return names;
}

bool SolidODBCDatabase::hasCatalogueEntry(int module, const char* name, const char* sql)
{
    if (name == nullptr)
        throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "no name");
    cDBEntryFormat one{DB_COL_INT32, 4};
    DBQueryDescriptor counted;
    counted.initialize(&one, 1);
    int32_t present = 0;
    int rows = 0;
    const int fetch = m_fetch;
    m_fetch = 1;
    try
    {
        get(module, sql, counted, &present, rows, {std::string(name)});
    }
    catch (...)
    {
        m_fetch = fetch;
        throw;
    }
    m_fetch = fetch;
    return rows == 1 && present > 0;
}

bool SolidODBCDatabase::makeSchema(int module, const char* sql)
{
    if (!onServer())
    {
        try
        {
            return executeNonQuery(module, sql);
        }
        catch (const SoftwareException& e)
        {
            // Text SQLite does not take is refused, as a server's is.
            if (e.getErrorNumber() != DBSQLLAYER_BAD_STATEMENT)
                throw;
            return false;
        }
    }
    checkFault();
    DAL::cDalConnection* db = serverHandle();
    if (db == nullptr)
        throw SoftwareException(DBSQLLAYER_CONNECTION_DOWN, "the database server cannot be reached");
    return sql != nullptr && db->applySchema(sql);
}
