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
// kind is "final", "intermediate" or "long". A failed write is a failed
// send. The client is used from the call engine's one thread.
//
// Batches (setBatch, off by default): records are written at once into an
// open transaction that is committed when it holds the batch's number of
// records, when a send finds it older than the batch's age, and whenever the
// owner calls flush (the call engine does before it waits for its next
// message, and flushIfDue with each message). So readers see a record at
// the latest when the engine falls idle or the age has passed; a crash of
// the process loses the records of the open transaction (at most one batch,
// usually well under the age), and a commit that fails loses them too: both
// are counted (lostRecords), the first being the one the next start cannot
// count. A failed write of a record is still its failed send.
//
// Retention: at each commit the oldest records beyond the newest
// "Quv/Cdr/KeepRecords" (default 1,000,000; 0 keeps any number) and those
// sent more than "Quv/Cdr/KeepHours" ago (default 0: no age limit) are
// deleted, with their call-forwarding rows, in the same transaction; each of
// the three record tables is held to the count on its own. The settings are
// read at initialize; setRetention changes them. The freed room of the file
// is reused by the records that follow, so the file stops growing once the
// retention is reached. A basic call stores one record of about 2 kB in the
// file (its 1,432-byte image and the columns beside it): the default count
// holds the file near 2 GB.
#pragma once

#include "UscCDR.h"

#include <cstdint>
#include <string>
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
    // Opens the CDR database (created when missing); threaded: reserved (the
    // client is used by one thread). True when the database can be written.
    bool initialize(bool threaded);
    void terminate();
    bool isInitialized() const { return m_initialized; }

    // Each returns true when the record was stored.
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

    // Records per transaction (1: each send commits, the default; also when
    // the records go to the node database file) and the longest time a
    // record waits for its commit.
    void setBatch(int records, int maxAgeMs);
    // Records kept at most (0: any number) and their longest age in seconds
    // (0: any age); applied from the next commit on.
    void setRetention(std::int64_t records, std::int64_t seconds);
    static constexpr std::int64_t DEFAULT_KEEP_RECORDS = 1000000;

    // Commits the open transaction; false when its records were lost.
    bool flush();
    // Commits when the open transaction is older than the batch's age.
    void flushIfDue();
    bool hasUncommitted() const { return m_uncommitted > 0; }
    // Records reported as sent whose transaction failed to commit.
    std::uint64_t lostRecords() const { return m_lost; }

private:
    bool store(const char* kind, const UscCDR& cdr, const std::vector<UscCallForwardCdr>* cfList);
    // Opens the transaction of the batch when none is open; the connection.
    sqlite3* begin();
    // After a record was written (ok) or not: commits when the batch is full
    // or old, or when batches are off. The send's result.
    bool finish(sqlite3* db, bool ok);
    bool commit(sqlite3* db);
    // Deletes what the retention no longer keeps (inside the transaction).
    void prune(sqlite3* db);

    bool m_initialized = false;
    std::string m_path;
    int m_batchRecords = 1;
    std::int64_t m_batchAgeNs = 0;
    int m_uncommitted = 0;            // records written in the open transaction
    std::int64_t m_openedNs = 0;      // when it was opened
    std::uint64_t m_lost = 0;
    std::int64_t m_keepRecords = DEFAULT_KEEP_RECORDS;
    std::int64_t m_keepSeconds = 0;
};
