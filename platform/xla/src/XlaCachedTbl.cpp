// Create and detach of the translation data: the tables and kept rows the
// provisioning load fills are emptied before it loads them again.
#include "XlaStore.h"
#include "XlaTranslate.h"

#include "DalStmt.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace XLA
{
namespace
{
std::mutex gLoadedMutex;
std::set<std::string>& loadedTables()
{
    static auto* tables = new std::set<std::string>;
    return *tables;
}

std::set<std::string>& loadedRowKinds()
{
    static auto* kinds = new std::set<std::string>;
    return *kinds;
}

bool loadedTableName(const char* name)
{
    if (name == nullptr || *name == '\0' || std::strlen(name) > 64)
        return false;
    for (const char* c = name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)) == 0 && *c != '_')
            return false;
    return true;
}

// The schema ("main" or "reg") holding the table; empty when neither does.
std::string loadedTableSchema(sqlite3* db, const std::string& table)
{
    for (const char* schema : {"main", "reg"})
    {
        const std::string sql = std::string("SELECT 1 FROM ") + schema + ".sqlite_master WHERE type = 'table' AND name = ?1";
        DAL::cDalStmt st(db, sql.c_str());
        if (st.bind(table) && st.step() == DAL::cDalStmt::STEP_ROW)
            return schema;
    }
    return std::string();
}
} // namespace

bool CachedTbl::addLoadedTable(const char* table)
{
    if (!loadedTableName(table))
        return false;
    std::lock_guard<std::mutex> lock(gLoadedMutex);
    loadedTables().insert(table);
    return true;
}

bool CachedTbl::addLoadedRows(const char* kind)
{
    if (!loadedTableName(kind))
        return false;
    std::lock_guard<std::mutex> lock(gLoadedMutex);
    loadedRowKinds().insert(kind);
    return true;
}

namespace
{
bool execute(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The kept rows of one kind emptied; the DN codes: the code rows the DN
// code writer marked (with their dial-plan kinds), the marks and the
// code-index entries (only that writer writes them).
bool emptyRows(sqlite3* db, const std::string& kind)
{
    if (kind == "dn_code")
    {
        const std::string schema = loadedTableSchema(db, "xla_code_dn");
        if (schema.empty())
            return true;
        const std::string marks = schema + ".xla_code_dn";
        for (const char* table : {"xla_code", "xla_code_dp"})
        {
            const std::string t = schema + "." + table;
            if (!loadedTableSchema(db, table).empty() &&
                !execute(db, "DELETE FROM " + t + " WHERE EXISTS (SELECT 1 FROM " + marks + " m WHERE m.npid = " + t +
                                 ".npid AND m.prefix = " + t + ".prefix)"))
                return false;
        }
        if (!loadedTableSchema(db, "xla_code_index_entry").empty() &&
            !execute(db, "DELETE FROM " + schema + ".xla_code_index_entry"))
            return false;
        return execute(db, "DELETE FROM " + marks);
    }
    const std::string schema = loadedTableSchema(db, "xla_row");
    if (schema.empty())
        return true;  // nothing kept yet
    DAL::cDalStmt st(db, ("DELETE FROM " + schema + ".xla_row WHERE tbl = ?1").c_str());
    return st.bind(kind) && st.step() == DAL::cDalStmt::STEP_DONE;
}

constexpr const char* kLoadStateSchema = "CREATE TABLE IF NOT EXISTS xla_load_state (id INTEGER PRIMARY KEY, complete INTEGER)";
} // namespace

bool CachedTbl::isLoadComplete()
{
    sqlite3* db = xlaConnection(kLoadStateSchema);
    if (db == nullptr)
        return false;
    DAL::cDalStmt st(db, "SELECT complete FROM xla_load_state WHERE id = 1");
    return st.step() == DAL::cDalStmt::STEP_ROW && st.columnInt(0) != 0;
}

bool CachedTbl::setLoadComplete(bool complete)
{
    cXlaWrite write(kLoadStateSchema);
    if (write.db() == nullptr)
        return false;
    DAL::cDalStmt st(write.db(), "INSERT OR REPLACE INTO xla_load_state (id, complete) VALUES (1, ?1)");
    if (!st.bind(complete ? 1 : 0) || st.step() != DAL::cDalStmt::STEP_DONE)
        return false;
    return write.finish(true) == 0;
}

bool CachedTbl::create(bool /*threaded*/)
{
    std::set<std::string> tables;
    std::set<std::string> kinds;
    {
        std::lock_guard<std::mutex> lock(gLoadedMutex);
        tables = loadedTables();
        kinds = loadedRowKinds();
    }
    cXlaWrite write(kLoadStateSchema);
    if (write.db() == nullptr)
        return false;
    // A load begins: the data is not complete until it has finished.
    if (sqlite3_exec(write.db(), "DELETE FROM xla_load_state", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    for (const std::string& table : tables)
    {
        const std::string schema = loadedTableSchema(write.db(), table);
        if (schema.empty())
            continue;  // not made yet: nothing to empty
        // The names are plain identifiers of this library (addLoadedTable).
        const std::string sql = "DELETE FROM " + schema + "." + table;
        if (sqlite3_exec(write.db(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    for (const std::string& kind : kinds)
        if (!emptyRows(write.db(), kind))
            return false;
    return write.finish(true) == 0;
}

bool CachedTbl::detach()
{
    xlaCommandRollback();
    return true;
}
} // namespace XLA
