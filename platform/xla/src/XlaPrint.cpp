// The print of the translation tables: the whole of both files, or table
// by table as each table modifier prints its own.
#include "XlaPrint.h"

#include "DalStmt.h"
#include "XlaCodeTbl.h"
#include "XlaRoutingTbl.h"
#include "XlaServiceTbl.h"
#include "XlaStore.h"
#include "XlaZoneTbl.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace XLA
{
namespace
{
// Whether the table exists in its file (a table no write has made yet
// prints its heading only).
bool tableExists(sqlite3* db, const std::string& schema, const std::string& name)
{
    const std::string sql = "SELECT 1 FROM " + schema + ".sqlite_master WHERE type = 'table' AND name = ?1";
    DAL::cDalStmt st(db, sql.c_str());
    return st.bind(name.c_str()) && st.step() == DAL::cDalStmt::STEP_ROW;
}

void printTables(std::ostream& out, std::initializer_list<const char*> tables)
{
    for (const char* table : tables)
        xlaPrintTable(out, table);
}

void printKeptRows(std::ostream& out, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        xlaPrintKeptRows(out, name);
}
} // namespace

void xlaPrintTable(std::ostream& out, const char* table)
{
    out << "== " << table << "\n";
    sqlite3* db = xlaConnection(nullptr);
    const std::string full = table;
    const std::size_t dot = full.find('.');
    if (db == nullptr || dot == std::string::npos || !tableExists(db, full.substr(0, dot), full.substr(dot + 1)))
        return;
    // The names are this library's own, never outside input.
    const std::string sql = "SELECT * FROM " + full;
    DAL::cDalStmt st(db, sql.c_str());
    const bool tokens = full == "main.xla_access_token";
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

void xlaPrintKeptRows(std::ostream& out, const char* name)
{
    out << "== " << name << "\n";
    sqlite3* db = xlaConnection(nullptr);
    if (db == nullptr || !tableExists(db, "main", "xla_row"))
        return;
    DAL::cDalStmt st(db, "SELECT key, length(image) FROM xla_row WHERE tbl = ?1 ORDER BY key");
    if (!st.bind(name))
        return;
    while (st.step() == DAL::cDalStmt::STEP_ROW)
    {
        char key[256];
        st.columnText(0, key);
        out << key << "|" << st.columnInt(1) << " bytes\n";
    }
}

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
        xlaPrintTable(out, table.c_str());
    return true;
}

// ---- each modifier's own tables ----------------------------------------------------------------

void XlaZoneTblModifier::print(std::ostream& out)
{
    printTables(out, {"main.xla_endpoint", "main.xla_endpoint_ext", "main.xla_endpoint_sess", "main.xla_endpoint_text",
                      "main.xla_endpoint_class", "main.xla_alias", "main.xla_device", "main.xla_feature",
                      "main.xla_access_token", "reg.xla_endpoint_reg", "reg.xla_contact",
                      "main.xla_endpoint_prov"});
}

void XlaE164DestTblModifier::print(std::ostream& out) { printTables(out, {"main.xla_route"}); }

void XlaTODDestTblModifier::print(std::ostream& out)
{
    printTables(out, {"main.xla_tod_day", "main.xla_tod_periods"});
}

void XlaE164DnTblModifier::print(std::ostream& out) { printTables(out, {"main.xla_code", "main.xla_code_dp", "main.xla_code_index_entry"}); }

void XlaOfficeCodeTblModifier::print(std::ostream& out) { printKeptRows(out, {"office_code", "home_dn"}); }

void XlaE164PrefixTblModifier::print(std::ostream& out) { printKeptRows(out, {"e164_prefix"}); }

void XlaPNPCodeTblModifier::print(std::ostream& out) { printKeptRows(out, {"pnp_loc_code", "pnp_code"}); }

void XlaCosCpcOliAni2TblModifier::print(std::ostream& out)
{
    printKeptRows(out, {"cos_map", "oli_cos", "default_cpc_cos"});
}

void XlaOrigDestTblModifier::print(std::ostream& out) { printTables(out, {"main.xla_orig_route"}); }

void XlaCallingLocationTblModifier::print(std::ostream& out) { printKeptRows(out, {"calling_location"}); }

void XlaRateAreaTblModifier::print(std::ostream& out) { printKeptRows(out, {"rate_area"}); }

void XlaEnumTblModifier::print(std::ostream& out) { printKeptRows(out, {"operator_enum"}); }

void XlaCodeProcessingTblModifier::print(std::ostream& out) { printKeptRows(out, {"code_process"}); }
} // namespace XLA
