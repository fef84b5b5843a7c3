// The print of the translation tables.
#include "XlaPrint.h"

#include "DalStmt.h"
#include "XlaStore.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace XLA
{
bool xlaPrintTables(std::ostream& out)
{
    sqlite3* db = xlaConnection(nullptr);
    if (db == nullptr)
        return false;
    std::vector<std::string> tables;
    for (const char* schema : {"main", "reg"})
    {
        const std::string sql =
            std::string("SELECT name FROM ") + schema + ".sqlite_master WHERE type = 'table' ORDER BY name";
        DAL::cDalStmt st(db, sql.c_str());
        while (st.step() == DAL::cDalStmt::STEP_ROW)
        {
            char name[128];
            st.columnText(0, name);
            tables.push_back(std::string(schema) + "." + name);
        }
    }
    for (const std::string& table : tables)
    {
        out << "== " << table << "\n";
        // The names come from the files' own catalogues.
        const std::string sql = "SELECT * FROM " + table;
        DAL::cDalStmt st(db, sql.c_str());
        const bool tokens = table == "main.xla_access_token";
        while (st.step() == DAL::cDalStmt::STEP_ROW)
        {
            const int columns = sqlite3_column_count(st.get());
            for (int c = 0; c < columns; ++c)
            {
                const unsigned char* v = sqlite3_column_text(st.get(), c);
                const std::string value = v == nullptr ? "" : reinterpret_cast<const char*>(v);
                out << (c == 0 ? "" : "|") << (tokens && c == 0 ? std::string(value.size(), '*') : value);
            }
            out << "\n";
        }
    }
    return true;
}
} // namespace XLA
