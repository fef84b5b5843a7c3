// Create and detach of the translation data: the tables the provisioning
// load fills are emptied before it loads them again.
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

namespace
{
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
    {
        std::lock_guard<std::mutex> lock(gLoadedMutex);
        tables = loadedTables();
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
    return write.finish(true) == 0;
}

bool CachedTbl::detach()
{
    xlaCommandRollback();
    return true;
}
} // namespace XLA
