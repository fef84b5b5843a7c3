// The CDR database's tables and small helpers shared by the client and its
// writer (inside the library).
#pragma once

#include "DalStmtCache.h"

#include <sqlite3.h>

#include <cstdint>
#include <ctime>

namespace usccdr
{
inline const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS usc_cdr("
    " id INTEGER PRIMARY KEY, kind TEXT NOT NULL, sent_at INTEGER NOT NULL,"
    " call_id TEXT, orig_dn TEXT, dest_dn TEXT, ani TEXT, attempt INTEGER, complete INTEGER,"
    " start_sec INTEGER, answer_sec INTEGER, release_sec INTEGER, duration_sec INTEGER, duration_usec INTEGER,"
    " orig_party_id INTEGER, term_party_id INTEGER, gid_node TEXT, gid_seq INTEGER, tid_node TEXT,"
    " tid_seq INTEGER, ingress TEXT, egress TEXT, flags INTEGER, record BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS usc_cf_cdr("
    " id INTEGER PRIMARY KEY, cdr_id INTEGER NOT NULL, forwarding_dn TEXT, forwarded_to_dn TEXT, reason INTEGER);"
    "CREATE TABLE IF NOT EXISTS usc_hc_rls_cdr("
    " id INTEGER PRIMARY KEY, sent_at INTEGER NOT NULL, context_ref BLOB NOT NULL, release_sec INTEGER,"
    " release_usec INTEGER, releasing_number TEXT, trunk_id TEXT, trunk_member TEXT);"
    "CREATE TABLE IF NOT EXISTS usc_qos_cdr("
    " id INTEGER PRIMARY KEY, sent_at INTEGER NOT NULL, call_id TEXT, gid_node TEXT, gid_seq INTEGER,"
    " source TEXT NOT NULL, report TEXT NOT NULL);"
    // The retention deletes the call-forwarding rows of the records it deletes.
    "CREATE INDEX IF NOT EXISTS usc_cf_cdr_cdr_id ON usc_cf_cdr(cdr_id)";

// The tables the retention holds to its count and age, by their own ids,
// and their places in kKeptTables.
inline const char* const kKeptTables[] = {"usc_cdr", "usc_hc_rls_cdr", "usc_qos_cdr"};
enum eKeptTable
{
    KEPT_CALL = 0,
    KEPT_HALF_CALL = 1,
    KEPT_QOS = 2,
};

// One statement without rows, prepared once per connection and kept.
inline bool exec(sqlite3* db, const char* sql)
{
    return DAL::dalRun(db, sql);
}

inline std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
} // namespace usccdr
