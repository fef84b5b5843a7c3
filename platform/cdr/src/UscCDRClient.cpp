// The CDR client: one row per record sent, in the node's CDR database.
#include "UscCDRClient.h"

#include "DalDb.h"
#include "DalStmt.h"
#include "VytCfg.h"
#include "VytPaths.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
const char* const kSchema =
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

// The tables the retention holds to its count and age, by their own ids.
const char* const kKeptTables[] = {"usc_cdr", "usc_hc_rls_cdr", "usc_qos_cdr"};

// A text field of the record as a terminated string (the field may be full).
template <std::size_t N>
std::string text(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
} // namespace

void UscHalfCallRlsCDR::setContextRef(const unsigned char* ref16)
{
    if (ref16 != nullptr)
        std::memcpy(m_contextRef, ref16, sizeof(m_contextRef));
}

bool UscHalfCallRlsCDR::setReleaseTimeNow()
{
    struct timeval tv{};
    if (::gettimeofday(&tv, nullptr) != 0)
        return false;
    m_releaseTime.tv_sec = static_cast<int32_t>(tv.tv_sec);
    m_releaseTime.tv_usec = static_cast<int32_t>(tv.tv_usec);
    return true;
}

std::string UscCDRClient::dbPath()
{
    const char* env = std::getenv("CDR_DB_FILE");
    if (env != nullptr && *env != '\0')
        return env;
    return vyt::nodeDir() + "/data/cdr.db";
}

bool UscCDRClient::initialize(bool /*threaded*/)
{
    m_path = dbPath();
    sqlite3* db = DAL::dalThreadConnection(m_path, kSchema);
    m_initialized = db != nullptr;
    // In WAL mode a commit then survives a crash of the process without a
    // disk flush of its own; the log is flushed at each checkpoint.
    if (m_initialized) exec(db, "PRAGMA synchronous=NORMAL");
    std::int32_t records = 0;
    std::int32_t hours = 0;
    VytCfgGetParamValue("Quv/Cdr/KeepRecords", &records, static_cast<std::int32_t>(DEFAULT_KEEP_RECORDS));
    VytCfgGetParamValue("Quv/Cdr/KeepHours", &hours, 0);
    setRetention(records, static_cast<std::int64_t>(hours) * 3600);
    return m_initialized;
}

void UscCDRClient::setRetention(std::int64_t records, std::int64_t seconds)
{
    m_keepRecords = records < 0 ? 0 : records;
    m_keepSeconds = seconds < 0 ? 0 : seconds;
}

void UscCDRClient::prune(sqlite3* db)
{
    if (m_keepRecords == 0 && m_keepSeconds == 0)
        return;
    // Ids grow with time: the oldest rows are the lowest ids, deleted as a
    // range of the table's own order (no scan of the rows kept). A failed
    // statement deletes nothing and leaves the records of the batch alone.
    const std::int64_t oldest = static_cast<std::int64_t>(std::time(nullptr)) - m_keepSeconds;
    for (const char* table : kKeptTables)
    {
        const std::string t = table;
        if (m_keepRecords > 0)
        {
            const std::string sql = "DELETE FROM " + t + " WHERE id <= (SELECT max(id) FROM " + t + ") - ?1";
            DAL::cDalStmt st(db, sql.c_str());
            if (st.bind(m_keepRecords))
                st.run();
        }
        if (m_keepSeconds > 0)
        {
            // Below the first row young enough; every row when none is.
            const std::string sql = "DELETE FROM " + t + " WHERE id < coalesce((SELECT id FROM " + t +
                                    " WHERE sent_at >= ?1 ORDER BY id LIMIT 1), (SELECT max(id) + 1 FROM " + t + "))";
            DAL::cDalStmt st(db, sql.c_str());
            if (st.bind(oldest))
                st.run();
        }
    }
    exec(db, "DELETE FROM usc_cf_cdr WHERE cdr_id < coalesce((SELECT min(id) FROM usc_cdr), 9223372036854775807)");
}

void UscCDRClient::terminate()
{
    flush();
    m_initialized = false;
}

void UscCDRClient::setBatch(int records, int maxAgeMs)
{
    flush();
    m_batchRecords = records < 1 ? 1 : records;
    // Records kept in the node database itself share its connection with
    // the other data of this thread, whose own transactions cannot sit
    // inside an open batch: each record is committed then.
    if (dbPath() == DAL::dalDbPath())
        m_batchRecords = 1;
    m_batchAgeNs = static_cast<std::int64_t>(maxAgeMs < 0 ? 0 : maxAgeMs) * 1000000;
}

sqlite3* UscCDRClient::begin()
{
    if (!m_initialized)
        return nullptr;
    sqlite3* db = DAL::dalThreadConnection(m_path, kSchema);
    if (db == nullptr)
        return nullptr;
    if (sqlite3_get_autocommit(db) != 0)
    {
        // No transaction open. Records still counted in one were taken back
        // by the database (a failed write that ends the whole transaction).
        m_lost += static_cast<std::uint64_t>(m_uncommitted);
        m_uncommitted = 0;
        if (!exec(db, "BEGIN IMMEDIATE"))
            return nullptr;
        m_openedNs = nowNs();
    }
    return db;
}

bool UscCDRClient::commit(sqlite3* db)
{
    const int records = m_uncommitted;
    m_uncommitted = 0;
    if (sqlite3_get_autocommit(db) == 0 && records > 0)
        prune(db);
    if (sqlite3_get_autocommit(db) == 0 && exec(db, "COMMIT"))
        return true;
    if (sqlite3_get_autocommit(db) == 0)
        exec(db, "ROLLBACK");
    m_lost += static_cast<std::uint64_t>(records);
    return records == 0;
}

bool UscCDRClient::finish(sqlite3* db, bool ok)
{
    if (ok)
        ++m_uncommitted;
    if (m_uncommitted >= m_batchRecords || nowNs() - m_openedNs >= m_batchAgeNs ||
        sqlite3_get_autocommit(db) != 0)
    {
        if (!commit(db))
        {
            if (ok)
                --m_lost;   // this record's loss is its failed send
            return false;
        }
    }
    return ok;
}

bool UscCDRClient::flush()
{
    if (m_uncommitted == 0 || !m_initialized)
        return true;
    sqlite3* db = DAL::dalThreadConnection(m_path, kSchema);
    if (db == nullptr)
    {
        m_lost += static_cast<std::uint64_t>(m_uncommitted);
        m_uncommitted = 0;
        return false;
    }
    return commit(db);
}

void UscCDRClient::flushIfDue()
{
    if (m_uncommitted > 0 && nowNs() - m_openedNs >= m_batchAgeNs)
        flush();
}

bool UscCDRClient::store(const char* kind, const UscCDR& cdr, const std::vector<UscCallForwardCdr>* cfList)
{
    sqlite3* db = begin();
    if (db == nullptr)
        return false;
    // A record is all its rows or none: the rows of a failed one go, those
    // of the batch stay (one statement undoes itself).
    const bool several = cfList != nullptr && !cfList->empty();
    if (several && !exec(db, "SAVEPOINT usc_record"))
        return finish(db, false);
    DAL::cDalStmt st(db,
                     "INSERT INTO usc_cdr(kind, sent_at, call_id, orig_dn, dest_dn, ani, attempt, complete,"
                     " start_sec, answer_sec, release_sec, duration_sec, duration_usec, orig_party_id,"
                     " term_party_id, gid_node, gid_seq, tid_node, tid_seq, ingress, egress, flags, record)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18,"
                     " ?19, ?20, ?21, ?22, ?23)",
                     DAL::cDalStmt::KEPT);
    bool ok = st.bind(kind, static_cast<int64_t>(std::time(nullptr)), text(cdr.m_callId), text(cdr.m_origDN),
                      text(cdr.m_destDN), text(cdr.m_ani), static_cast<int>(cdr.m_attempt),
                      static_cast<int>(cdr.m_complete), static_cast<int64_t>(cdr.m_startTime.tv_sec),
                      static_cast<int64_t>(cdr.m_answerTimeSec), static_cast<int64_t>(cdr.m_releaseTimeSec),
                      static_cast<int>(cdr.m_duration.tv_sec),
                      static_cast<int>(cdr.m_duration.tv_usec), static_cast<int>(cdr.m_origPartyId),
                      static_cast<int>(cdr.m_termPartyId), text(cdr.m_gidNode), static_cast<int>(cdr.m_gidSequence),
                      text(cdr.m_tidNode), static_cast<int>(cdr.m_tidSequence), text(cdr.m_ingressSIPEndpoint),
                      text(cdr.m_egressSIPEndpoint), static_cast<int64_t>(cdr.m_flags)) &&
              sqlite3_bind_blob(st.get(), 23, &cdr, sizeof(cdr), SQLITE_TRANSIENT) == SQLITE_OK && st.run();
    if (ok && cfList != nullptr)
    {
        const int64_t cdrId = sqlite3_last_insert_rowid(db);
        for (const UscCallForwardCdr& cf : *cfList)
        {
            DAL::cDalStmt cs(db,
                             "INSERT INTO usc_cf_cdr(cdr_id, forwarding_dn, forwarded_to_dn, reason)"
                             " VALUES(?1, ?2, ?3, ?4)",
                             DAL::cDalStmt::KEPT);
            if (!cs.bind(cdrId, text(cf.m_forwardingDN), text(cf.m_forwardedToDN), static_cast<int>(cf.m_reason)) ||
                !cs.run())
            {
                ok = false;
                break;
            }
        }
    }
    if (several && ok)
        ok = exec(db, "RELEASE usc_record");
    else if (several && sqlite3_get_autocommit(db) == 0)
    {
        exec(db, "ROLLBACK TO usc_record");
        exec(db, "RELEASE usc_record");
    }
    return finish(db, ok);
}

bool UscCDRClient::sendCDR(const UscCDR& cdr) { return store("final", cdr, nullptr); }

bool UscCDRClient::sendCDR(const UscCDR& cdr, const std::vector<UscCallForwardCdr>& cfList)
{
    return store("final", cdr, &cfList);
}

bool UscCDRClient::sendIntermediateCDR(const UscCDR& cdr) { return store("intermediate", cdr, nullptr); }

bool UscCDRClient::sendIntermediateCDR(const UscCDR& cdr, const std::vector<UscCallForwardCdr>& cfList)
{
    return store("intermediate", cdr, &cfList);
}

bool UscCDRClient::sendLongDurationCDR(const UscCDR& cdr) { return store("long", cdr, nullptr); }

bool UscCDRClient::sendHalfCallRlsCDR(const UscHalfCallRlsCDR& rec)
{
    sqlite3* db = begin();
    if (db == nullptr)
        return false;
    DAL::cDalStmt st(db,
                     "INSERT INTO usc_hc_rls_cdr(sent_at, context_ref, release_sec, release_usec,"
                     " releasing_number, trunk_id, trunk_member) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     DAL::cDalStmt::KEPT);
    const bool ok = st.bind(static_cast<int64_t>(std::time(nullptr))) &&
           sqlite3_bind_blob(st.get(), 2, rec.getContextRef(), 16, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_int(st.get(), 3, rec.getReleaseTime().tv_sec) == SQLITE_OK &&
           sqlite3_bind_int(st.get(), 4, rec.getReleaseTime().tv_usec) == SQLITE_OK &&
           sqlite3_bind_text(st.get(), 5, rec.getReleasingNumber(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_text(st.get(), 6, rec.getTrunkId(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_text(st.get(), 7, rec.getTrunkMember(), -1, SQLITE_TRANSIENT) == SQLITE_OK && st.run();
    return finish(db, ok);
}

bool UscCDRClient::sendQosCDR(const UscCDR& cdr, const char* report, bool fromMediaServer)
{
    if (report == nullptr || report[0] == '\0')
        return false;
    sqlite3* db = begin();
    if (db == nullptr)
        return false;
    DAL::cDalStmt st(db,
                     "INSERT INTO usc_qos_cdr(sent_at, call_id, gid_node, gid_seq, source, report)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                     DAL::cDalStmt::KEPT);
    const bool ok = st.bind(static_cast<int64_t>(std::time(nullptr)), text(cdr.m_callId), text(cdr.m_gidNode),
                   static_cast<int>(cdr.m_gidSequence), fromMediaServer ? "media-server" : "release", report) &&
           st.run();
    return finish(db, ok);
}
