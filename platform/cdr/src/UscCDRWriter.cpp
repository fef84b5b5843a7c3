// The CDR client's writer thread: the records sent, a burst at a time, each
// burst in one transaction of the CDR database.
#include "UscCDRClient.h"
#include "UscCDRStore.h"

#include "DalDb.h"
#include "DalStmt.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace usccdr;

namespace
{
// Pause before a busy or locked database is tried again.
constexpr auto kRetryPause = std::chrono::milliseconds(20);

// A new CDR file is made with pages of 16 KiB, about nine records each:
// a burst then appends one log frame per nine records (two writes each)
// and the checkpoint copies as few pages, where pages of 4 KiB cost one
// frame per two records. An existing file keeps the pages it has, and the
// node database file (records kept there) is left to the data layer.
void makeNewFile(const std::string& path)
{
    struct stat st{};
    if (path == DAL::dalDbPath() || (::stat(path.c_str(), &st) == 0 && st.st_size > 0))
        return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK)
    {
        sqlite3_busy_timeout(db, 2000);
        // Setting the log mode writes the file's first page, with this size;
        // a file another process made meanwhile keeps its own.
        sqlite3_exec(db, "PRAGMA page_size=16384; PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}
} // namespace

void UscCDRClient::writerLoop()
{
    makeNewFile(m_path);
    sqlite3* db = DAL::dalThreadConnection(m_path, kSchema);
    // In WAL mode a commit then survives a crash of the process without a
    // disk flush of its own; the log is flushed at each checkpoint.
    if (db != nullptr)
        exec(db, "PRAGMA synchronous=NORMAL");
    std::unique_lock<std::mutex> lock(m_mutex);
    m_opened = db != nullptr;
    m_started = true;
    m_exited = db == nullptr;
    m_done.notify_all();
    if (db == nullptr)
        return;
    for (;;)
    {
        if (!waitForBurst(lock))
            break;
        // The burst: what is queued, at most a batch; the records sent while
        // it is written join the next one, without a wake-up of their own.
        const std::size_t batch = static_cast<std::size_t>(m_batchRecords);
        std::deque<sPending> burst;
        const std::size_t n = std::min(m_queue.size(), batch);
        if (n == m_queue.size())
            burst.swap(m_queue);   // no copy, and no allocation on this thread
        else
        {
            for (std::size_t i = 0; i < n; ++i)
            {
                burst.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
            // The records left behind came after the burst began: their
            // wait is counted from now.
            m_queuedSince = now();
        }
        lock.unlock();
        writeBurst(burst);
        lock.lock();
        m_lastBurstNs = now();
        m_uncommitted -= n;
        m_finished += n;
        m_done.notify_all();
    }
    m_exited = true;
    m_done.notify_all();
}

bool UscCDRClient::burstDue(const sBurst& burst, std::int64_t nowNs)
{
    if (burst.m_queued == 0)
        return false;
    if (burst.m_hurry || burst.m_queued >= burst.m_batch || nowNs - burst.m_firstQueuedNs >= burst.m_delayNs)
        return true;
    // The writer was idle for the delay before this burst began: the rate is
    // too low for a burst to gather, and the record is not held back.
    return burst.m_lastBurstNs == NEVER || burst.m_firstQueuedNs - burst.m_lastBurstNs >= burst.m_delayNs;
}

std::int64_t UscCDRClient::now() const
{
    return m_clock != nullptr ? m_clock() : nowNs();
}

bool UscCDRClient::waitForBurst(std::unique_lock<std::mutex>& lock)
{
    // Idle: the next send wakes the writer (the sends after it do not).
    if (m_queue.empty())
    {
        m_writerIdle = true;
        m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        m_writerIdle = false;
    }
    // The burst fills until a batch is queued (whose send wakes the writer)
    // or its first record has waited the delay; a flush or the stop end
    // the wait. The clock is looked at again at each wake-up and at the
    // deadline it gave.
    for (;;)
    {
        if (m_queue.empty())
            return false;   // stopping, nothing left
        sBurst burst;
        burst.m_queued = m_queue.size();
        burst.m_batch = static_cast<std::size_t>(m_batchRecords);
        burst.m_firstQueuedNs = m_queuedSince;
        burst.m_lastBurstNs = m_lastBurstNs;
        burst.m_delayNs = m_commitDelayNs;
        burst.m_hurry = m_stopping || m_flushing > 0;
        const std::int64_t t = now();
        if (burstDue(burst, t))
            return true;
        m_burstWaits.fetch_add(1);
        const std::int64_t left = m_queuedSince + m_commitDelayNs - t;
        m_wake.wait_for(lock, std::chrono::nanoseconds(left));
    }
}

bool UscCDRClient::begin(sqlite3* db)
{
    for (;;)
    {
        if (exec(db, "BEGIN IMMEDIATE"))
            return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        // Stopping: one more try, then the records are given up.
        if (m_stopping)
            return exec(db, "BEGIN IMMEDIATE");
        m_wake.wait_for(lock, kRetryPause, [this] { return m_stopping; });
    }
}

void UscCDRClient::writeBurst(std::deque<sPending>& burst)
{
    sqlite3* db = DAL::dalThreadConnection(m_path, kSchema);
    if (db == nullptr || !begin(db))
    {
        m_lost.fetch_add(burst.size());
        return;
    }
    std::size_t written = 0;
    for (const sPending& record : burst)
    {
        if (write(db, record))
            ++written;
        else
            m_failed.fetch_add(1);
        if (sqlite3_get_autocommit(db) != 0)
        {
            // The database ended the transaction: what it held is gone.
            m_lost.fetch_add(written);
            written = 0;
            if (!begin(db))
            {
                m_lost.fetch_add(burst.size());
                return;
            }
        }
    }
    std::int64_t keepRecords = 0;
    std::int64_t keepSeconds = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        keepRecords = m_keepRecords;
        keepSeconds = m_keepSeconds;
    }
    if (written > 0)
        prune(db, keepRecords, keepSeconds);
    if (exec(db, "COMMIT"))
    {
        m_commits.fetch_add(1);
        return;
    }
    if (sqlite3_get_autocommit(db) == 0)
        exec(db, "ROLLBACK");
    m_lost.fetch_add(written);
}

namespace
{
// The retention's two deletes of one table, built once (and prepared once a
// connection).
struct sPruneSql
{
    std::string m_byCount;
    std::string m_byAge;
};

const std::vector<sPruneSql>& pruneSql()
{
    static const std::vector<sPruneSql> all = [] {
        std::vector<sPruneSql> v;
        for (const char* table : kKeptTables)
        {
            const std::string t = table;
            // Below the first row young enough; every row when none is.
            v.push_back({"DELETE FROM " + t + " WHERE id <= (SELECT max(id) FROM " + t + ") - ?1",
                         "DELETE FROM " + t + " WHERE id < coalesce((SELECT id FROM " + t +
                             " WHERE sent_at >= ?1 ORDER BY id LIMIT 1), (SELECT max(id) + 1 FROM " + t + "))"});
        }
        return v;
    }();
    return all;
}
} // namespace

void UscCDRClient::prune(sqlite3* db, std::int64_t keepRecords, std::int64_t keepSeconds)
{
    if (keepRecords == 0 && keepSeconds == 0)
        return;
    // Ids grow with time: the oldest rows are the lowest ids, deleted as a
    // range of the table's own order (no scan of the rows kept). A failed
    // statement deletes nothing and leaves the records of the batch alone.
    const std::int64_t oldest = static_cast<std::int64_t>(std::time(nullptr)) - keepSeconds;
    for (const sPruneSql& table : pruneSql())
    {
        if (keepRecords > 0)
        {
            DAL::cDalStmt st(db, table.m_byCount.c_str(), DAL::cDalStmt::KEPT);
            if (st.bind(keepRecords))
                st.run();
        }
        if (keepSeconds > 0)
        {
            DAL::cDalStmt st(db, table.m_byAge.c_str(), DAL::cDalStmt::KEPT);
            if (st.bind(oldest))
                st.run();
        }
    }
    exec(db, "DELETE FROM usc_cf_cdr WHERE cdr_id < coalesce((SELECT min(id) FROM usc_cdr), 9223372036854775807)");
}

namespace
{
bool writeHalfCall(sqlite3* db, std::int64_t sentAt, const UscHalfCallRlsCDR& rec)
{
    DAL::cDalStmt st(db,
                     "INSERT INTO usc_hc_rls_cdr(sent_at, context_ref, release_sec, release_usec,"
                     " releasing_number, trunk_id, trunk_member) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     DAL::cDalStmt::KEPT);
    return st.bind(sentAt) && sqlite3_bind_blob(st.get(), 2, rec.getContextRef(), 16, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_int(st.get(), 3, rec.getReleaseTime().tv_sec) == SQLITE_OK &&
           sqlite3_bind_int(st.get(), 4, rec.getReleaseTime().tv_usec) == SQLITE_OK &&
           sqlite3_bind_text(st.get(), 5, rec.getReleasingNumber(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_text(st.get(), 6, rec.getTrunkId(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_text(st.get(), 7, rec.getTrunkMember(), -1, SQLITE_TRANSIENT) == SQLITE_OK && st.run();
}

bool writeQos(sqlite3* db, std::int64_t sentAt, const UscCDR& cdr, const std::string& report, bool fromMediaServer)
{
    DAL::cDalStmt st(db,
                     "INSERT INTO usc_qos_cdr(sent_at, call_id, gid_node, gid_seq, source, report)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                     DAL::cDalStmt::KEPT);
    return st.bind(sentAt, contextNameText(cdr.m_callId), text(cdr.m_gidNode), static_cast<int>(cdr.m_gidSequence),
                   fromMediaServer ? "media-server" : "release", report.c_str()) &&
           st.run();
}

bool writeCall(sqlite3* db, const char* kind, std::int64_t sentAt, const UscCDR& cdr,
               const std::vector<UscCallForwardCdr>* cfList)
{
    DAL::cDalStmt st(db,
                     "INSERT INTO usc_cdr(kind, sent_at, call_id, orig_dn, dest_dn, ani, attempt, complete,"
                     " start_sec, answer_sec, release_sec, duration_sec, duration_usec, orig_party_id,"
                     " term_party_id, gid_node, gid_seq, tid_node, tid_seq, ingress, egress, flags, record)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18,"
                     " ?19, ?20, ?21, ?22, ?23)",
                     DAL::cDalStmt::KEPT);
    bool ok = st.bind(kind, sentAt, contextNameText(cdr.m_callId), text(cdr.m_origDN), text(cdr.m_destDN), text(cdr.m_ani),
                      static_cast<int>(cdr.m_attempt), static_cast<int>(cdr.m_complete),
                      static_cast<int64_t>(cdr.m_startTime.tv_sec), static_cast<int64_t>(cdr.m_answerTimeSec),
                      static_cast<int64_t>(cdr.m_releaseTimeSec), static_cast<int>(cdr.m_duration.tv_sec),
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
                return false;
        }
    }
    return ok;
}
} // namespace

bool UscCDRClient::write(sqlite3* db, const sPending& record)
{
    switch (record.m_table)
    {
    case sPending::HALF_CALL: return writeHalfCall(db, record.m_sentAt, record.m_halfCall);
    case sPending::QOS: return writeQos(db, record.m_sentAt, record.m_cdr, record.m_report, record.m_fromMediaServer);
    case sPending::CALL: break;
    }
    // A record is all its rows or none: the rows of a failed one go, those
    // of the burst stay (one statement undoes itself).
    const bool several = record.m_withCf && !record.m_cf.empty();
    if (several && !exec(db, "SAVEPOINT usc_record"))
        return false;
    const bool ok = writeCall(db, record.m_kind, record.m_sentAt, record.m_cdr, record.m_withCf ? &record.m_cf : nullptr);
    if (several && ok)
        return exec(db, "RELEASE usc_record");
    if (several && sqlite3_get_autocommit(db) == 0)
    {
        exec(db, "ROLLBACK TO usc_record");
        exec(db, "RELEASE usc_record");
    }
    return ok;
}
