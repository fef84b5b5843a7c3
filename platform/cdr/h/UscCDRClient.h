// The call-detail-record client: sends the records of calls. Every record
// sent becomes one row of the node's CDR database, "<node>/data/cdr.db"
// (SQLite, WAL; the environment variable CDR_DB_FILE names another file):
//
//   usc_cdr(id INTEGER PRIMARY KEY, kind TEXT, sent_at INTEGER (Unix seconds),
//           call_id, orig_dn, dest_dn, ani, attempt, complete, start_sec,
//           answer_sec, release_sec, duration_sec, duration_usec,
//           orig_party_id, term_party_id, gid_node, gid_seq, tid_node, tid_seq,
//           ingress, egress, flags, record BLOB)
//   usc_cf_cdr(id, cdr_id, forwarding_dn, forwarded_to_dn, reason)
//   usc_hc_rls_cdr(id, sent_at, context_ref, release_sec, release_usec,
//                  releasing_number, trunk_id, trunk_member)
//   usc_qos_cdr(id, sent_at, call_id, gid_node, gid_seq, source, report)
//
// kind is "final", "intermediate" or "long"; call_id is the call's context
// name, its 16 bytes as 32 hexadecimal digits. The client is used from the
// call engine's one thread; the records are written by a writer thread of
// the client's own, so a send never waits for the database.
//
// Writer: a send copies the record into a bounded queue (QUEUE_LIMIT
// records not yet committed, setQueueLimit) and returns at once: true when
// queued; false when the client is not initialized or the queue is full
// (the record is refused and counted, droppedRecords; the call goes on).
// The writer commits bursts: the first record sent while it is idle wakes
// it (the sends that follow cost no wake-up), and it commits what is
// queued in one transaction once a batch is queued (setBatch, 256 in the
// call engine) or once the burst's first record has waited the commit
// delay ("Quv/Cdr/CommitMs", default DEFAULT_COMMIT_MS; setCommitDelay),
// whichever comes first: at a steady rate one commit and one wake-up
// carry the records of a whole delay, not one each. A record that comes
// after the writer has been idle for the delay or more commits at once (a
// lone call's record waits for nothing), and so does each record with a
// batch of 1. Readers see a record within the delay and one commit of its
// send; the records sent during a commit make the next burst. flush and terminate do not wait for the delay. A database that is
// busy or locked is waited for and tried again; the records stay queued
// meanwhile. A kill of the process loses what is not yet committed: the
// records queued (those of the last delay, at most a batch) and the burst
// in flight (at most a batch), so at most two batches; only when the
// writer is behind, up to the queue limit. A record whose rows cannot all
// be written fails alone (failedRecords: none of its rows stay, the rest
// of its burst commits); a commit that fails loses its burst
// (lostRecords). flush waits until every record sent before it is written
// or given up; terminate writes what is queued and stops the writer.
//
// Retention: at each commit the oldest records beyond the newest
// "Quv/Cdr/KeepRecords" (default 1,000,000; 0 keeps any number) and those
// sent more than "Quv/Cdr/KeepHours" ago (default 0: no age limit) are
// deleted, with their call-forwarding rows, in the same transaction; each of
// the three record tables is held to the count on its own, at the commits
// that add rows to it (every table at the first commit and at the first
// after setRetention). The settings are
// read at initialize; setRetention changes them. The freed room of the file
// is reused by the records that follow, so the file stops growing once the
// retention is reached. A basic call stores one record of about 1.7 kB in
// the file (its 1,432-byte image and the columns beside it; about 2 kB in
// a file made with pages of 4 KiB, before new files had pages of 16 KiB):
// the default count holds the file near 1.7 GB (2 GB).
#pragma once

#include "UscCDR.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

// One call-forwarding record that goes with a call's record.
struct UscCallForwardCdr
{
    char m_forwardingDN[32] = {};
    char m_forwardedToDN[32] = {};
    int32_t m_reason = 0;
};

// The record of one released half call.
class UscHalfCallRlsCDR
{
public:
    // Copies the 16-byte context reference.
    void setContextRef(const unsigned char* ref16);
    const unsigned char* getContextRef() const { return m_contextRef; }
    // Takes the current time; false (time stays empty) when none can be taken.
    bool setReleaseTimeNow();
    const wibtimeval_s& getReleaseTime() const { return m_releaseTime; }
    void setReleasingNumber(const char* dn) { UscCDR::copy(m_releasingNumber, sizeof(m_releasingNumber), dn); }
    const char* getReleasingNumber() const { return m_releasingNumber; }
    void setTrunkId(const char* t) { UscCDR::copy(m_trunkId, sizeof(m_trunkId), t); }
    const char* getTrunkId() const { return m_trunkId; }
    void setTrunkMember(const char* t) { UscCDR::copy(m_trunkMember, sizeof(m_trunkMember), t); }
    const char* getTrunkMember() const { return m_trunkMember; }

private:
    unsigned char m_contextRef[16] = {};
    wibtimeval_s m_releaseTime;
    char m_releasingNumber[64] = {};
    char m_trunkId[12] = {};
    char m_trunkMember[12] = {};
};

class UscCDRClient
{
public:
    UscCDRClient() = default;
    UscCDRClient(const UscCDRClient&) = delete;
    UscCDRClient& operator=(const UscCDRClient&) = delete;
    ~UscCDRClient();

    // Starts the writer, which opens the CDR database (created when
    // missing); threaded: reserved (the client is used by one thread). True
    // when the database can be written.
    bool initialize(bool threaded);
    void terminate();
    bool isInitialized() const { return m_initialized; }

    // Each returns true when the record was queued for the writer.
    bool sendCDR(const UscCDR& cdr);
    bool sendCDR(const UscCDR& cdr, const std::vector<UscCallForwardCdr>& cfList);
    bool sendIntermediateCDR(const UscCDR& cdr);
    bool sendIntermediateCDR(const UscCDR& cdr, const std::vector<UscCallForwardCdr>& cfList);
    bool sendLongDurationCDR(const UscCDR& cdr);
    bool sendHalfCallRlsCDR(const UscHalfCallRlsCDR& rec);
    // A quality-of-service report of the call of `cdr`: source "release" (a
    // report carried by a release) or "media-server"; the report is stored as
    // text, never interpreted. False for a null or empty report.
    bool sendQosCDR(const UscCDR& cdr, const char* report, bool fromMediaServer);

    // The database file: CDR_DB_FILE, else "<node directory>/data/cdr.db".
    static std::string dbPath();

    // Records per transaction at most (1: each record commits alone; also
    // when the records go to the node database file, whose writer must not
    // hold other threads' transactions back).
    void setBatch(int records);
    // The longest a record waits for its burst to fill before the writer
    // commits it, in milliseconds (0: what is queued commits at once);
    // initialize reads it from "Quv/Cdr/CommitMs" (0-1000).
    void setCommitDelay(int ms);
    static constexpr int DEFAULT_COMMIT_MS = 20;
    static constexpr int MAX_COMMIT_MS = 1000;
    // The writer's clock, monotonic nanoseconds (tests give one of their
    // own; null: the system's). After moving it, clockMoved makes the
    // writer look at it again.
    using tClock = std::int64_t (*)();
    void setClock(tClock clock);
    void clockMoved();
    // Records kept at most (0: any number) and their longest age in seconds
    // (0: any age); applied from the next commit on.
    void setRetention(std::int64_t records, std::int64_t seconds);
    static constexpr std::int64_t DEFAULT_KEEP_RECORDS = 1000000;
    // Records sent and not yet committed, at most; a send beyond is refused.
    void setQueueLimit(std::size_t records);
    static constexpr std::size_t QUEUE_LIMIT = 4096;

    // Waits until every record sent before is written or given up; false
    // when a record given up since the previous flush (or since the start)
    // was not stored, however early the writer gave it up.
    bool flush();
    // Records sent and not yet committed.
    bool hasUncommitted() const;
    // Records refused because the queue was full.
    std::uint64_t droppedRecords() const { return m_dropped.load(); }
    // Records whose rows could not be written.
    std::uint64_t failedRecords() const { return m_failed.load(); }
    // Records written whose transaction failed to commit.
    std::uint64_t lostRecords() const { return m_lost.load(); }
    // Transactions committed.
    std::uint64_t commits() const { return m_commits.load(); }
    // Sends that woke the writer (at most one a burst, and one for a batch
    // filled while the writer waits for it).
    std::uint64_t writerWakes() const { return m_wakes.load(); }
    // Times the writer began to wait for a burst to fill (again after each
    // look at its clock).
    std::uint64_t burstWaits() const { return m_burstWaits.load(); }

    // The queued burst as the writer weighs it.
    struct sBurst
    {
        std::size_t m_queued = 0;
        std::size_t m_batch = 1;
        std::int64_t m_firstQueuedNs = 0;   // when its first record came
        std::int64_t m_lastBurstNs = NEVER; // when the writer's last burst ended
        std::int64_t m_delayNs = 0;
        bool m_hurry = false;               // a flush or the stop waits
    };
    static constexpr std::int64_t NEVER = INT64_MIN;
    // Whether the writer commits the burst now: a batch is queued, its first
    // record has waited the delay, it came after the writer had been idle
    // for the delay or more (a lone record is not held back), or a flush or
    // the stop asks for it. Never an empty one.
    static bool burstDue(const sBurst& burst, std::int64_t nowNs);

private:
    // One record sent, as the writer stores it. A call's record is copied
    // once, from the sender's into the queue's slot.
    struct sPending
    {
        enum eTable
        {
            CALL,
            HALF_CALL,
            QOS,
        } m_table = CALL;
        const char* m_kind = "";          // of a call's record
        std::int64_t m_sentAt = 0;        // Unix seconds
        UscCDR m_cdr;
        bool m_withCf = false;
        std::vector<UscCallForwardCdr> m_cf;
        UscHalfCallRlsCDR m_halfCall;
        std::string m_report;
        bool m_fromMediaServer = false;

        sPending() = default;
        // A call's record of the kind, with its call-forwarding records or none.
        sPending(const char* kind, std::int64_t sentAt, const UscCDR& cdr, const std::vector<UscCallForwardCdr>* cf)
            : m_kind(kind), m_sentAt(sentAt), m_cdr(cdr), m_withCf(cf != nullptr)
        {
            if (cf != nullptr && !cf->empty())
                m_cf = *cf;
        }
        // A half call's release record.
        sPending(std::int64_t sentAt, const UscHalfCallRlsCDR& rec) : m_table(HALF_CALL), m_sentAt(sentAt), m_halfCall(rec)
        {
        }
        // A quality-of-service report of the call of cdr.
        sPending(std::int64_t sentAt, const UscCDR& cdr, const char* report, bool fromMediaServer)
            : m_table(QOS), m_sentAt(sentAt), m_cdr(cdr), m_report(report), m_fromMediaServer(fromMediaServer)
        {
        }
    };
    // The writer's statements of its connection, prepared once (writer thread).
    struct sStatements;
    // Queues one record for the writer, built in its queue slot from the
    // arguments (sPending's constructors); the send's result.
    template <typename... T>
    bool hand(const T&... parts);
    // Under m_mutex: whether a record may be queued (counts a refusal).
    bool mayQueue();
    // Under m_mutex, after a record was queued: whether the writer is to be woken.
    bool queued();
    void wakeWriter();
    // The writer thread: opens the database, then writes bursts until stopped.
    void writerLoop();
    // One burst in one transaction (writer thread).
    void writeBurst(std::vector<sPending>& burst, sStatements& st);
    // Writes one record's rows (writer thread); false when they could not all be written.
    bool write(sqlite3* db, sStatements& st, const sPending& record);
    // Waits (lock held) until the queued burst is due; false when none is
    // queued and the writer is to stop.
    bool waitForBurst(std::unique_lock<std::mutex>& lock);
    std::int64_t now() const;
    // Opens the transaction, waiting for a busy database; false when given up.
    bool begin(sStatements& st);
    // Deletes what the retention no longer keeps (inside the transaction).
    void prune(sqlite3* db, sStatements& st, std::int64_t keepRecords, std::int64_t keepSeconds);

    bool m_initialized = false;
    std::string m_path;
    std::thread m_writer;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;   // records queued, or stop
    std::condition_variable m_done;   // a burst done, or the writer started
    std::vector<sPending> m_queue;    // swapped with the writer's burst: both keep their room
    std::size_t m_uncommitted = 0;    // queued and in flight
    std::uint64_t m_handed = 0;       // records queued so far
    std::uint64_t m_finished = 0;     // of them written or given up
    bool m_stopping = false;
    bool m_writerIdle = false;        // the writer waits for a first record
    bool m_started = false;
    bool m_opened = false;
    bool m_exited = false;            // the writer has ended
    std::size_t m_queueLimit = QUEUE_LIMIT;
    int m_batchRecords = 1;
    std::int64_t m_commitDelayNs = static_cast<std::int64_t>(DEFAULT_COMMIT_MS) * 1000000;
    std::int64_t m_queuedSince = 0;   // the clock when the queued burst's first record came
    std::int64_t m_lastBurstNs = NEVER; // the clock when the last burst was written
    int m_flushing = 0;               // flushes waiting: the burst is due at once
    tClock m_clock = nullptr;
    std::int64_t m_keepRecords = DEFAULT_KEEP_RECORDS;
    std::int64_t m_keepSeconds = 0;
    std::uint64_t m_retentionSet = 0; // moves at each setRetention
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_failed{0};
    std::atomic<std::uint64_t> m_lost{0};
    // Failed plus lost records as the last flush reported them (under m_mutex).
    std::uint64_t m_troubleReported = 0;
    std::atomic<std::uint64_t> m_commits{0};
    std::atomic<std::uint64_t> m_wakes{0};
    std::atomic<std::uint64_t> m_burstWaits{0};
};
