// The registration file's upgrade from its narrow tables (XlaRegFold.h).
#include "XlaRegFold.h"

#include "DalStmt.h"
#include "OpLog.h"
#include "XlaRegTables.h"

#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace XLA
{
namespace
{
constexpr int kLogFacility = 0;
constexpr unsigned kEvtFoldFailed = 0x3A0001;

// Whether each part of the file is in the narrow tables: the bindings when
// xla_contact lacks its folded columns, the endpoint registrations when any
// of their three tables is there and xla_endpoint_reg lacks its folded
// columns (a part already folded is never moved again, whatever else is
// left beside it). 1 when the part is narrow, 0 when not, -1 when the file
// cannot be read.
const char* const kContactsNarrow =
    "SELECT EXISTS (SELECT 1 FROM reg.sqlite_master WHERE type = 'table' AND name = 'xla_contact')"
    " AND NOT EXISTS (SELECT 1 FROM pragma_table_info('xla_contact', 'reg') WHERE name = 'status')";
const char* const kEndpointsNarrow =
    "SELECT EXISTS (SELECT 1 FROM reg.sqlite_master WHERE type = 'table' AND name IN"
    " ('xla_endpoint_reg', 'xla_endpoint_serving', 'xla_endpoint_aor'))"
    " AND NOT EXISTS (SELECT 1 FROM pragma_table_info('xla_endpoint_reg', 'reg') WHERE name = 'aor')";

int narrow(sqlite3* db, const char* sql)
{
    DAL::cDalStmt st(db, sql);
    if (st.step() != DAL::cDalStmt::STEP_ROW)
        return -1;
    return st.columnInt(0) != 0 ? 1 : 0;
}

// The moves, in order. The narrow tables are made first where the file
// lacks one (a file of a build before it: every row of it takes the
// defaults), so that the joins find each. Dropping a table drops its
// indexes and triggers; the schemas then make those of the folded tables.
const char* const kContactFold[] = {
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_ext(binding_id INTEGER PRIMARY KEY,"
    " conn_id INTEGER NOT NULL DEFAULT -1, conn_path INTEGER NOT NULL DEFAULT 0,"
    " contact_uri TEXT NOT NULL DEFAULT '', contact_attrs INTEGER NOT NULL DEFAULT 0,"
    " location_domain TEXT NOT NULL DEFAULT '', srtp_mode INTEGER NOT NULL DEFAULT 0,"
    " value1 INTEGER NOT NULL DEFAULT 0, value2 INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_dev(binding_id INTEGER PRIMARY KEY,"
    " number TEXT NOT NULL DEFAULT '', host_name TEXT NOT NULL DEFAULT '', aor TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_mac(binding_id INTEGER PRIMARY KEY, mac TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_reg(binding_id INTEGER PRIMARY KEY,"
    " priority INTEGER NOT NULL DEFAULT 0, expiration INTEGER NOT NULL DEFAULT 0,"
    " call_id_crc INTEGER NOT NULL DEFAULT 0, type INTEGER NOT NULL DEFAULT 0,"
    " uuid TEXT NOT NULL DEFAULT '', ttl INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_stamp(binding_id INTEGER PRIMARY KEY, stamp INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_fork(binding_id INTEGER PRIMARY KEY, fork INTEGER NOT NULL DEFAULT -1)",
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_cseq(binding_id INTEGER PRIMARY KEY, cseq INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_status(binding_id INTEGER PRIMARY KEY,"
    " status INTEGER NOT NULL DEFAULT 0)",
    // A binding: its row with each side row's values, the column's default
    // where a side row is missing.
    "CREATE TABLE reg.xla_contact_folded(" XLA_CONTACT_TABLE_COLUMNS ")",
    "INSERT INTO reg.xla_contact_folded(binding_id, ep_id, host, port, associated_ep_id, conn_id, conn_path,"
    " contact_uri, contact_attrs, location_domain, srtp_mode, value1, value2, number, host_name, aor, mac,"
    " priority, expiration, call_id_crc, type, uuid, ttl, stamp, fork, cseq, status)"
    " SELECT c.binding_id, c.ep_id, c.host, c.port, c.associated_ep_id, IFNULL(x.conn_id, -1),"
    " IFNULL(x.conn_path, 0), IFNULL(x.contact_uri, ''), IFNULL(x.contact_attrs, 0),"
    " IFNULL(x.location_domain, ''), IFNULL(x.srtp_mode, 0), IFNULL(x.value1, 0), IFNULL(x.value2, 0),"
    " IFNULL(d.number, ''), IFNULL(d.host_name, ''), IFNULL(d.aor, ''), IFNULL(m.mac, ''),"
    " IFNULL(r.priority, 0), IFNULL(r.expiration, 0), IFNULL(r.call_id_crc, 0), IFNULL(r.type, 0),"
    " IFNULL(r.uuid, ''), IFNULL(r.ttl, 0), IFNULL(s.stamp, 0), IFNULL(f.fork, -1), IFNULL(q.cseq, 0),"
    " IFNULL(t.status, 0) FROM reg.xla_contact c"
    " LEFT JOIN reg.xla_contact_ext x ON x.binding_id = c.binding_id"
    " LEFT JOIN reg.xla_contact_dev d ON d.binding_id = c.binding_id"
    " LEFT JOIN reg.xla_contact_mac m ON m.binding_id = c.binding_id"
    " LEFT JOIN reg.xla_contact_reg r ON r.binding_id = c.binding_id"
    " LEFT JOIN reg.xla_contact_stamp s ON s.binding_id = c.binding_id"
    " LEFT JOIN reg.xla_contact_fork f ON f.binding_id = c.binding_id"
    " LEFT JOIN reg.xla_contact_cseq q ON q.binding_id = c.binding_id"
    " LEFT JOIN reg.xla_contact_status t ON t.binding_id = c.binding_id",
    "DROP TABLE reg.xla_contact",
    "DROP TABLE reg.xla_contact_ext",
    "DROP TABLE reg.xla_contact_dev",
    "DROP TABLE reg.xla_contact_mac",
    "DROP TABLE reg.xla_contact_reg",
    "DROP TABLE reg.xla_contact_stamp",
    "DROP TABLE reg.xla_contact_fork",
    "DROP TABLE reg.xla_contact_cseq",
    "DROP TABLE reg.xla_contact_status",
    "ALTER TABLE reg.xla_contact_folded RENAME TO xla_contact",
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_change(ep_id INTEGER PRIMARY KEY, stamp INTEGER NOT NULL DEFAULT 0)",
    // The bindings' cached lists are of tables no longer there: a new
    // stamp for every endpoint that had one.
    "UPDATE reg.xla_contact_change SET stamp = random()",
};

const char* const kEndpointFold[] = {
    "CREATE TABLE IF NOT EXISTS reg.xla_endpoint_reg(ep_id INTEGER PRIMARY KEY, registered INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE IF NOT EXISTS reg.xla_endpoint_serving(ep_id INTEGER PRIMARY KEY,"
    " cluster_node INTEGER NOT NULL DEFAULT 0, ttl INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS reg.xla_endpoint_aor(ep_id INTEGER PRIMARY KEY, aor TEXT NOT NULL DEFAULT '')",
    // An endpoint with a row in any of its three tables: registered unless
    // its state row says not (as the look-ups read a missing one), no
    // serving process without a serving row.
    "CREATE TABLE reg.xla_endpoint_reg_folded(" XLA_ENDPOINT_REG_TABLE_COLUMNS ")",
    "INSERT INTO reg.xla_endpoint_reg_folded(ep_id, registered, aor, cluster_node, ttl)"
    " SELECT e.ep_id, IFNULL(r.registered, 1), IFNULL(o.aor, ''), v.cluster_node, v.ttl FROM"
    " (SELECT ep_id FROM reg.xla_endpoint_reg UNION SELECT ep_id FROM reg.xla_endpoint_serving"
    " UNION SELECT ep_id FROM reg.xla_endpoint_aor) e"
    " LEFT JOIN reg.xla_endpoint_reg r ON r.ep_id = e.ep_id"
    " LEFT JOIN reg.xla_endpoint_aor o ON o.ep_id = e.ep_id"
    " LEFT JOIN reg.xla_endpoint_serving v ON v.ep_id = e.ep_id",
    "DROP TABLE reg.xla_endpoint_reg",
    "DROP TABLE reg.xla_endpoint_serving",
    "DROP TABLE reg.xla_endpoint_aor",
    "ALTER TABLE reg.xla_endpoint_reg_folded RENAME TO xla_endpoint_reg",
};

bool run(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// One part's move when the part is still narrow (another process may have
// moved it while this one waited for the file).
template <std::size_t N>
bool foldPart(sqlite3* db, const char* narrowSql, const char* const (&steps)[N], std::string& error)
{
    const int found = narrow(db, narrowSql);
    if (found < 0)
        error = sqlite3_errmsg(db);
    if (found <= 0)
        return found == 0;
    for (const char* sql : steps)
        if (!run(db, sql, error))
            return false;
    return true;
}
} // namespace

bool xlaFoldRegistrations(sqlite3* db)
{
    if (narrow(db, kContactsNarrow) == 0 && narrow(db, kEndpointsNarrow) == 0)
        return true;
    std::string error;
    bool ok = run(db, "BEGIN IMMEDIATE", error);
    if (ok)
    {
        ok = foldPart(db, kContactsNarrow, kContactFold, error) && foldPart(db, kEndpointsNarrow, kEndpointFold, error) &&
             run(db, "COMMIT", error);
        if (!ok && sqlite3_get_autocommit(db) == 0)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (!ok)
        OpLogReport(__FILE__, __LINE__, kLogFacility, 1, kEvtFoldFailed,
                    "Registration file %s: cannot move its bindings into the current tables (%s); left as it was",
                    sqlite3_db_filename(db, "reg"), error.c_str());
    return ok;
}
} // namespace XLA
