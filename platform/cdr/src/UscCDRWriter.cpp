// The CDR client's writer thread: the records sent, a burst at a time, each
// burst in one transaction of the CDR database.
#include "UscCDRClient.h"
#include "UscCDRStore.h"

#include "DalDb.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iterator>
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

// The writer's prepared statements on its connection, kept by the data
// layer for the thread and looked up once per connection here; the values
// of a record are bound without a copy (the record outlives its statement's
// run, and the bindings are cleared at the end of each burst).
struct UscCDRClient::sStatements
{
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    sqlite3_stmt* m_call = nullptr;
    sqlite3_stmt* m_cf = nullptr;
    sqlite3_stmt* m_halfCall = nullptr;
    sqlite3_stmt* m_qos = nullptr;
    sqlite3_stmt* m_byCount[std::size(kKeptTables)] = {};
    sqlite3_stmt* m_byAge[std::size(kKeptTables)] = {};
    sqlite3_stmt* m_cfOrphans = nullptr;
    // The call's context name as the call_id column's digits, bound from here.
    char m_callIdText[32] = {};
    // Per kept table, the id of its last row this burst added (0: none).
    std::int64_t m_lastId[std::size(kKeptTables)] = {};
    // The retention as the last prune applied it: every table is held to it
    // at the first commit and at the first after it changes.
    std::uint64_t m_retentionSeen = 0;
    bool m_pruned = false;

    // The statement of the constant text, kept in *slot once prepared (a
    // failed one is prepared again at its next use).
    sqlite3_stmt* get(sqlite3_stmt*& slot, const char* sql)
    {
        if (slot == nullptr)
            slot = DAL::dalThreadStatement(m_db, sql);
        return slot;
    }
    // Forgets the statements of another connection.
    void use(sqlite3* db)
    {
        if (db == m_db)
            return;
        *this = sStatements();
        m_db = db;
    }
    // Clears the bound values of the statements a burst used.
    void unbind()
    {
        for (sqlite3_stmt* st : {m_call, m_cf, m_halfCall, m_qos})
            if (st != nullptr)
                sqlite3_clear_bindings(st);
    }
};

namespace
{
const char* const kBegin = "BEGIN IMMEDIATE";
const char* const kCommit = "COMMIT";
const char* const kInsertCall =
    "INSERT INTO usc_cdr(kind, sent_at, call_id, orig_dn, dest_dn, ani, attempt, complete,"
    " start_sec, answer_sec, release_sec, duration_sec, duration_usec, orig_party_id,"
    " term_party_id, gid_node, gid_seq, tid_node, tid_seq, ingress, egress, flags, record)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18,"
    " ?19, ?20, ?21, ?22, ?23)";
const char* const kInsertCf = "INSERT INTO usc_cf_cdr(cdr_id, forwarding_dn, forwarded_to_dn, reason)"
                              " VALUES(?1, ?2, ?3, ?4)";
const char* const kInsertHalfCall = "INSERT INTO usc_hc_rls_cdr(sent_at, context_ref, release_sec, release_usec,"
                                    " releasing_number, trunk_id, trunk_member) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
const char* const kInsertQos = "INSERT INTO usc_qos_cdr(sent_at, call_id, gid_node, gid_seq, source, report)"
                               " VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
const char* const kCfOrphans =
    "DELETE FROM usc_cf_cdr WHERE cdr_id < coalesce((SELECT min(id) FROM usc_cdr), 9223372036854775807)";

// Runs a statement without values to its end and resets it; true when it completed.
bool runToEnd(sqlite3_stmt* st)
{
    if (st == nullptr)
        return false;
    int rc = sqlite3_step(st);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE;
}

// Binds a text field of the record as it stands (up to its terminator or
// its end), without a copy.
template <std::size_t N>
bool bindField(sqlite3_stmt* st, int i, const char (&field)[N])
{
    return sqlite3_bind_text(st, i, field, static_cast<int>(::strnlen(field, N)), SQLITE_STATIC) == SQLITE_OK;
}

bool bindInt(sqlite3_stmt* st, int i, int v) { return sqlite3_bind_int(st, i, v) == SQLITE_OK; }
bool bindInt64(sqlite3_stmt* st, int i, std::int64_t v) { return sqlite3_bind_int64(st, i, v) == SQLITE_OK; }

// The call's context name (16 bytes, binary: its first bytes are the
// context's index, often zero) as 32 hexadecimal digits, the form the
// operator's tools show a context name in.
void contextNameDigits(const char (&name)[16], char (&out)[32])
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < 16; ++i)
    {
        const auto b = static_cast<unsigned char>(name[i]);
        out[2 * i] = kDigits[b >> 4];
        out[2 * i + 1] = kDigits[b & 0x0F];
    }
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
    sStatements statements;
    // The burst being written; its room goes back to the queue at the next
    // swap, so neither side allocates at a steady rate.
    std::vector<sPending> burst;
    for (;;)
    {
        if (!waitForBurst(lock))
            break;
        // The burst: what is queued, at most a batch; the records sent while
        // it is written join the next one, without a wake-up of their own.
        const std::size_t batch = static_cast<std::size_t>(m_batchRecords);
        const std::size_t n = std::min(m_queue.size(), batch);
        if (n == m_queue.size())
            burst.swap(m_queue);   // no copy, and no allocation on this thread
        else
        {
            const auto end = m_queue.begin() + static_cast<std::ptrdiff_t>(n);
            burst.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(end));
            m_queue.erase(m_queue.begin(), end);
            // The records left behind came after the burst began: their
            // wait is counted from now.
            m_queuedSince = now();
        }
        lock.unlock();
        writeBurst(burst, statements);
        burst.clear();
        // The room of a batch, made here: the queue this becomes at the next
        // swap takes a batch without growing under the senders' lock.
        if (burst.capacity() < batch)
            burst.reserve(batch);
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

bool UscCDRClient::begin(sStatements& st)
{
    for (;;)
    {
        if (runToEnd(st.get(st.m_begin, kBegin)))
            return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        // Stopping: one more try, then the records are given up.
        if (m_stopping)
            return runToEnd(st.get(st.m_begin, kBegin));
        m_wake.wait_for(lock, kRetryPause, [this] { return m_stopping; });
    }
}

void UscCDRClient::writeBurst(std::vector<sPending>& burst, sStatements& st)
{
    sqlite3* db = DAL::dalThreadConnection(m_path, kSchema);
    st.use(db);
    if (db == nullptr || !begin(st))
    {
        m_lost.fetch_add(burst.size());
        return;
    }
    std::fill(std::begin(st.m_lastId), std::end(st.m_lastId), 0);
    std::size_t written = 0;
    for (const sPending& record : burst)
    {
        if (write(db, st, record))
            ++written;
        else
            m_failed.fetch_add(1);
        if (sqlite3_get_autocommit(db) != 0)
        {
            // The database ended the transaction: what it held is gone.
            m_lost.fetch_add(written);
            written = 0;
            if (!begin(st))
            {
                st.unbind();
                m_lost.fetch_add(burst.size());
                return;
            }
        }
    }
    // The burst's records are freed after this: nothing stays bound to them.
    st.unbind();
    std::int64_t keepRecords = 0;
    std::int64_t keepSeconds = 0;
    std::uint64_t retentionSet = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        keepRecords = m_keepRecords;
        keepSeconds = m_keepSeconds;
        retentionSet = m_retentionSet;
    }
    if (written > 0)
    {
        if (!st.m_pruned || retentionSet != st.m_retentionSeen)
        {
            // Every table, the ones this burst did not write as well.
            st.m_pruned = false;
            st.m_retentionSeen = retentionSet;
        }
        prune(db, st, keepRecords, keepSeconds);
    }
    if (runToEnd(st.get(st.m_commit, kCommit)))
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

// Runs one retention delete with its bound limit; the rows it deleted
// (0 when it failed: a failed statement deletes nothing).
std::int64_t runDelete(sqlite3* db, sqlite3_stmt* st, std::int64_t limit)
{
    if (st == nullptr || !bindInt64(st, 1, limit))
        return 0;
    const bool done = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return done ? sqlite3_changes64(db) : 0;
}
} // namespace

void UscCDRClient::prune(sqlite3* db, sStatements& st, std::int64_t keepRecords, std::int64_t keepSeconds)
{
    if (keepRecords == 0 && keepSeconds == 0)
        return;
    // Ids grow with time: the oldest rows are the lowest ids, deleted as a
    // range of the table's own order (no scan of the rows kept). A failed
    // statement deletes nothing and leaves the records of the batch alone.
    // By count, a table has rows to delete only when its highest id passed
    // the count: the highest id is the one this burst's last row of it got
    // (a new row's id is one above the table's highest), and a table the
    // burst did not write was held to the count when it was last written
    // (at the first commit, and the first after the retention changes,
    // every table is).
    const bool everyTable = !st.m_pruned;
    const std::int64_t oldest = static_cast<std::int64_t>(std::time(nullptr)) - keepSeconds;
    const std::vector<sPruneSql>& sql = pruneSql();
    bool callRowsGone = false;
    for (std::size_t t = 0; t < sql.size(); ++t)
    {
        std::int64_t gone = 0;
        if (keepRecords > 0 && (everyTable || st.m_lastId[t] > keepRecords))
            gone += runDelete(db, st.get(st.m_byCount[t], sql[t].m_byCount.c_str()), keepRecords);
        if (keepSeconds > 0)
            gone += runDelete(db, st.get(st.m_byAge[t], sql[t].m_byAge.c_str()), oldest);
        if (t == KEPT_CALL && gone > 0)
            callRowsGone = true;
    }
    // The call-forwarding rows of the call records deleted go with them.
    if (everyTable || callRowsGone)
        runToEnd(st.get(st.m_cfOrphans, kCfOrphans));
    st.m_pruned = true;
}

namespace
{
bool writeHalfCall(sqlite3_stmt* st, std::int64_t sentAt, const UscHalfCallRlsCDR& rec)
{
    if (st == nullptr)
        return false;
    const bool ok = bindInt64(st, 1, sentAt) &&
                    sqlite3_bind_blob(st, 2, rec.getContextRef(), 16, SQLITE_STATIC) == SQLITE_OK &&
                    bindInt(st, 3, rec.getReleaseTime().tv_sec) && bindInt(st, 4, rec.getReleaseTime().tv_usec) &&
                    sqlite3_bind_text(st, 5, rec.getReleasingNumber(), -1, SQLITE_STATIC) == SQLITE_OK &&
                    sqlite3_bind_text(st, 6, rec.getTrunkId(), -1, SQLITE_STATIC) == SQLITE_OK &&
                    sqlite3_bind_text(st, 7, rec.getTrunkMember(), -1, SQLITE_STATIC) == SQLITE_OK &&
                    sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

bool writeQos(sqlite3_stmt* st, char (&callIdText)[32], std::int64_t sentAt, const UscCDR& cdr,
              const std::string& report, bool fromMediaServer)
{
    if (st == nullptr)
        return false;
    contextNameDigits(cdr.m_callId, callIdText);
    const bool ok =
        bindInt64(st, 1, sentAt) && sqlite3_bind_text(st, 2, callIdText, 32, SQLITE_STATIC) == SQLITE_OK &&
        bindField(st, 3, cdr.m_gidNode) && bindInt(st, 4, cdr.m_gidSequence) &&
        sqlite3_bind_text(st, 5, fromMediaServer ? "media-server" : "release", -1, SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_text(st, 6, report.data(), static_cast<int>(report.size()), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

// The record's row: its columns, then its whole image.
bool writeCallRow(sqlite3_stmt* st, char (&callIdText)[32], const char* kind, std::int64_t sentAt, const UscCDR& cdr)
{
    if (st == nullptr)
        return false;
    contextNameDigits(cdr.m_callId, callIdText);
    const bool ok =
        sqlite3_bind_text(st, 1, kind, -1, SQLITE_STATIC) == SQLITE_OK && bindInt64(st, 2, sentAt) &&
        sqlite3_bind_text(st, 3, callIdText, 32, SQLITE_STATIC) == SQLITE_OK && bindField(st, 4, cdr.m_origDN) &&
        bindField(st, 5, cdr.m_destDN) && bindField(st, 6, cdr.m_ani) && bindInt(st, 7, cdr.m_attempt) &&
        bindInt(st, 8, cdr.m_complete) && bindInt64(st, 9, cdr.m_startTime.tv_sec) &&
        bindInt64(st, 10, cdr.m_answerTimeSec) && bindInt64(st, 11, cdr.m_releaseTimeSec) &&
        bindInt(st, 12, cdr.m_duration.tv_sec) && bindInt(st, 13, cdr.m_duration.tv_usec) &&
        bindInt(st, 14, cdr.m_origPartyId) && bindInt(st, 15, cdr.m_termPartyId) && bindField(st, 16, cdr.m_gidNode) &&
        bindInt(st, 17, cdr.m_gidSequence) && bindField(st, 18, cdr.m_tidNode) && bindInt(st, 19, cdr.m_tidSequence) &&
        bindField(st, 20, cdr.m_ingressSIPEndpoint) && bindField(st, 21, cdr.m_egressSIPEndpoint) &&
        bindInt64(st, 22, static_cast<std::int64_t>(cdr.m_flags)) &&
        sqlite3_bind_blob(st, 23, &cdr, sizeof(cdr), SQLITE_STATIC) == SQLITE_OK && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

bool writeCfRow(sqlite3_stmt* st, std::int64_t cdrId, const UscCallForwardCdr& cf)
{
    if (st == nullptr)
        return false;
    const bool ok = bindInt64(st, 1, cdrId) && bindField(st, 2, cf.m_forwardingDN) &&
                    bindField(st, 3, cf.m_forwardedToDN) && bindInt(st, 4, cf.m_reason) &&
                    sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}
} // namespace

bool UscCDRClient::write(sqlite3* db, sStatements& st, const sPending& record)
{
    switch (record.m_table)
    {
    case sPending::HALF_CALL:
        if (!writeHalfCall(st.get(st.m_halfCall, kInsertHalfCall), record.m_sentAt, record.m_halfCall))
            return false;
        st.m_lastId[KEPT_HALF_CALL] = sqlite3_last_insert_rowid(db);
        return true;
    case sPending::QOS:
        if (!writeQos(st.get(st.m_qos, kInsertQos), st.m_callIdText, record.m_sentAt, record.m_cdr, record.m_report,
                      record.m_fromMediaServer))
            return false;
        st.m_lastId[KEPT_QOS] = sqlite3_last_insert_rowid(db);
        return true;
    case sPending::CALL: break;
    }
    // A record is all its rows or none: the rows of a failed one go, those
    // of the burst stay (one statement undoes itself).
    const bool several = record.m_withCf && !record.m_cf.empty();
    if (several && !exec(db, "SAVEPOINT usc_record"))
        return false;
    bool ok = writeCallRow(st.get(st.m_call, kInsertCall), st.m_callIdText, record.m_kind, record.m_sentAt, record.m_cdr);
    const std::int64_t cdrId = ok ? sqlite3_last_insert_rowid(db) : 0;
    for (std::size_t i = 0; ok && several && i < record.m_cf.size(); ++i)
        ok = writeCfRow(st.get(st.m_cf, kInsertCf), cdrId, record.m_cf[i]);
    if (several && ok)
        ok = exec(db, "RELEASE usc_record");
    else if (several && sqlite3_get_autocommit(db) == 0)
    {
        exec(db, "ROLLBACK TO usc_record");
        exec(db, "RELEASE usc_record");
    }
    if (ok)
        st.m_lastId[KEPT_CALL] = cdrId;
    return ok;
}
