// The call detail record and its client: record layout defaults and helpers,
// one database row per record sent (with its call-forwarding rows), the
// half-call release record, failed writes counted, and records written by
// the client's writer thread in bursts, never by the sender.
#include "UscCDRClient.h"
#include "UscPlatform.h"
#include "OpRtt.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <utility>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <atomic>
#include <fstream>
#include <sstream>

namespace
{
// The call_id column of a record whose context name is text, padded with
// zero bytes to its 16 (the column holds the 16 bytes in hexadecimal).
std::string name(const char* text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < 16; ++i)
    {
        const auto b = static_cast<unsigned char>(i < std::strlen(text) ? text[i] : 0);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

class CdrClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("cdr");
        ASSERT_FALSE(m_dir.empty());
        m_path = m_dir + "/cdr.db";
        ::setenv("CDR_DB_FILE", m_path.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("CDR_DB_FILE"); }

    // Runs a query on a connection of its own; the first column of each row.
    std::vector<std::string> column(const char* sql)
    {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        if (sqlite3_open(m_path.c_str(), &db) == SQLITE_OK)
        {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW)
                {
                    const unsigned char* t = sqlite3_column_text(st, 0);
                    out.emplace_back(t != nullptr ? reinterpret_cast<const char*>(t) : "");
                }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }

    std::string m_dir;
    std::string m_path;
};
} // namespace

TEST(UscCDR, ClearedRecordHasNoIdsAndUnknownParties)
{
    UscCDR cdr;
    cdr.setDestDN("4930111");
    cdr.m_flags = USC_CDR_FLAG_NO_MORE_CDRS;
    cdr.clearCDR();
    EXPECT_STREQ(cdr.getDestDN(), "");
    EXPECT_EQ(cdr.m_flags, 0u);
    EXPECT_EQ(cdr.getGlobalCallIDSequence(), -1);
    EXPECT_EQ(cdr.getGlobalThreadIDSequence(), -1);
    EXPECT_EQ(cdr.m_origPartyId, USC_PARTY_UNKNOWN);
}

// The format code's version index, and the attempt indicator that reads a
// stored 10 as 13 in the version-5 format only.
TEST(UscCDR, VersionOfTheFormatCodeAndTheAttemptItReads)
{
    const std::pair<int16_t, int32_t> versions[] = {{70, 10}, {80, 2},  {81, 11}, {90, 3},  {91, 12},
                                                    {93, 4},  {100, 5}, {101, 6}, {102, 7}, {110, 8},
                                                    {120, 9}, {2570, 1}, {0, 0},  {99, 0},  {-1, 0}};
    UscCDR cdr;
    for (const auto& [code, version] : versions)
    {
        cdr.m_recordType = code;
        EXPECT_EQ(cdr.getCDRVersion(), version) << code;
    }
    cdr.setAttempt(10);
    cdr.m_recordType = 100;
    EXPECT_EQ(cdr.getAttemptIndicator(), 13);
    cdr.m_recordType = 101;
    EXPECT_EQ(cdr.getAttemptIndicator(), 10);
    cdr.m_recordType = 100;
    cdr.setAttempt(4);
    EXPECT_EQ(cdr.getAttemptIndicator(), 4);
}

TEST(UscCDR, TextsAreCutToTheirFieldAndDurationNeverNegative)
{
    UscCDR cdr;
    cdr.setCustomer(std::string(40, '7').c_str());
    EXPECT_EQ(std::string(cdr.m_customer).size(), 15u);
    cdr.setEgressSIPEndpoint(std::string(60, 'h').c_str());
    EXPECT_EQ(std::string(cdr.getEgressSIPEndpoint()).size(), 48u);
    cdr.setForwardDN(nullptr);
    EXPECT_STREQ(cdr.getForwardDN(), "");

    cdr.setCallDuration({100, 900000}, {160, 100000});
    EXPECT_EQ(cdr.m_duration.tv_sec, 59);
    EXPECT_EQ(cdr.m_duration.tv_usec, 200000);
    cdr.setCallDuration({160, 0}, {100, 0});
    EXPECT_EQ(cdr.m_duration.tv_sec, 0);
    EXPECT_EQ(cdr.m_duration.tv_usec, 0);
}

// One set indicator is cleared; several bits or a bit that is not set
// change nothing and leave the level-4 line in the platform trace while its
// switch is on, nothing while it is off.
TEST(UscCDR, OnlyOneSetCallEventIndicatorIsClearedAndARefusalIsTraced)
{
    char dir[] = "/tmp/cdr_traceXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    ::setenv("VYT_LOG_DIR", dir, 1);
    ASSERT_EQ(OpRttInit(-1, "cdrtrace"), 0);
    OpRttReopen();
    const auto traced = [] {
        std::ifstream in(OpRttTraceFilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string refusal = "hence no event is removed.";
    struct sRow
    {
        uint32_t set, unset, left;
        bool cleared, tracedLine;
    } rows[] = {
        {0x10000, 0, 0x10000, false, false},             // nothing asked
        {0x10000 | 0x4, 0x10000, 0x4, true, false},      // one set bit
        {0x10000 | 0x4, 0x10000 | 0x4, 0x10004, false, true}, // two bits
        {0x4, 0x10000, 0x4, false, true},                // a bit not set
    };
    UscPlatform::setTrace(true);
    for (const sRow& row : rows)
    {
        UscCDR cdr;
        cdr.setCallEventIndicators(row.set);
        const std::size_t before = traced().size();
        EXPECT_EQ(cdr.unsetCallEventIndicators(row.unset), row.cleared) << row.set << " " << row.unset;
        EXPECT_EQ(cdr.getCallEventIndicators(), row.left) << row.set << " " << row.unset;
        const std::string line = traced().substr(before);
        EXPECT_EQ(line.find(refusal) != std::string::npos, row.tracedLine) << line;
        if (row.tracedLine)
        {
            char bits[64];
            std::snprintf(bits, sizeof bits, "( %X ) to remove", row.unset);
            EXPECT_NE(line.find(bits), std::string::npos) << line;
        }
    }
    UscPlatform::setTrace(false);
    UscCDR cdr;
    cdr.setCallEventIndicators(0x4);
    const std::size_t before = traced().size();
    EXPECT_FALSE(cdr.unsetCallEventIndicators(0x10000));
    EXPECT_EQ(traced().size(), before);
}

TEST_F(CdrClientTest, EachSendIsOneRowWithItsKindFieldsAndRecord)
{
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    UscCDR cdr;
    std::strcpy(cdr.m_callId, "CALL-1");
    cdr.setDestDN("4930222");
    cdr.setOrigDN("4930111");
    cdr.setAttempt(USC_ATTEMPT_COMPLETED);
    cdr.setComplete(16);
    cdr.setGlobalCallIDSequence(42);
    ASSERT_TRUE(client.sendIntermediateCDR(cdr));
    ASSERT_TRUE(client.sendLongDurationCDR(cdr));
    std::vector<UscCallForwardCdr> cf(2);
    std::strcpy(cf[0].m_forwardingDN, "4930222");
    std::strcpy(cf[1].m_forwardingDN, "4930333");
    ASSERT_TRUE(client.sendCDR(cdr, cf));
    ASSERT_TRUE(client.flush());

    EXPECT_EQ(column("SELECT kind FROM usc_cdr ORDER BY id"),
              (std::vector<std::string>{"intermediate", "long", "final"}));
    EXPECT_EQ(column("SELECT dest_dn || '/' || orig_dn || '/' || complete || '/' || gid_seq FROM usc_cdr WHERE id=3"),
              (std::vector<std::string>{"4930222/4930111/16/42"}));
    EXPECT_EQ(column("SELECT length(record) FROM usc_cdr WHERE id=1"), (std::vector<std::string>{"1432"}));
    EXPECT_EQ(column("SELECT forwarding_dn FROM usc_cf_cdr WHERE cdr_id=3 ORDER BY id"),
              (std::vector<std::string>{"4930222", "4930333"}));
}

namespace
{
// The bytes as hexadecimal digits, as SQLite's hex() gives them.
std::string hexOf(const void* data, std::size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto b = static_cast<const unsigned char*>(data)[i];
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}
} // namespace

// Every column of every kind of row as it is stored, with its type (quote()
// tells text from blob and integer): texts are the fields up to their
// terminator (a full field whole), the record is its whole image.
TEST_F(CdrClientTest, EveryColumnIsStoredWithItsTypeAndValue)
{
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    UscCDR cdr;
    const unsigned char callName[16] = {0x05, 0, 0, 0, 0xFF, 0x01, 0x6B, 0x26, 0, 0, 0, 0, 0, 0, 0, 0x01};
    std::memcpy(cdr.m_callId, callName, sizeof callName);
    cdr.setOrigDN("2001");
    cdr.setDestDN("");
    std::memset(cdr.m_ani, 'a', sizeof cdr.m_ani);   // full, no terminator
    cdr.setAttempt(USC_ATTEMPT_NO_ANSWER);
    cdr.setComplete(16);
    cdr.m_startTime = {1767000000, 5};
    cdr.m_answerTimeSec = 5000000000LL;
    cdr.m_releaseTimeSec = -3;
    cdr.m_duration = {2, 250000};
    cdr.m_origPartyId = USC_PARTY_ORIGINATING;
    std::memcpy(cdr.m_gidNode, "node1", 5);
    cdr.setGlobalCallIDSequence(4711);
    cdr.setIngressSIPEndpoint("192.0.2.10:5060");
    cdr.m_flags = 0x80000001u;
    std::vector<UscCallForwardCdr> cf(1);
    std::strcpy(cf[0].m_forwardingDN, "2002");
    std::memset(cf[0].m_forwardedToDN, '9', sizeof cf[0].m_forwardedToDN);
    cf[0].m_reason = 3;
    ASSERT_TRUE(client.sendCDR(cdr, cf));
    ASSERT_TRUE(client.sendQosCDR(cdr, "MOS=4.1", true));
    UscHalfCallRlsCDR rls;
    const unsigned char ref[16] = {1, 0, 2};
    rls.setContextRef(ref);
    rls.setReleasingNumber("2001");
    ASSERT_TRUE(client.sendHalfCallRlsCDR(rls));
    ASSERT_TRUE(client.flush());

    EXPECT_EQ(column("SELECT quote(kind) || '|' || typeof(sent_at) || '|' || quote(call_id) || '|' ||"
                     " quote(orig_dn) || '|' || quote(dest_dn) || '|' || quote(ani) || '|' || quote(attempt) || '|' ||"
                     " quote(complete) || '|' || quote(start_sec) || '|' || quote(answer_sec) || '|' ||"
                     " quote(release_sec) || '|' || quote(duration_sec) || '|' || quote(duration_usec) || '|' ||"
                     " quote(orig_party_id) || '|' || quote(term_party_id) || '|' || quote(gid_node) || '|' ||"
                     " quote(gid_seq) || '|' || quote(tid_node) || '|' || quote(tid_seq) || '|' || quote(ingress) ||"
                     " '|' || quote(egress) || '|' || quote(flags) || '|' || typeof(record) FROM usc_cdr"),
              (std::vector<std::string>{"'final'|integer|'05000000FF016B260000000000000001'|'2001'|''|"
                                        "'aaaaaaaaaaaaaaaa'|3|16|1767000000|5000000000|-3|2|250000|900|999|'node1'|"
                                        "4711|''|-1|'192.0.2.10:5060'|''|2147483649|blob"}));
    EXPECT_EQ(column("SELECT hex(record) FROM usc_cdr"), (std::vector<std::string>{hexOf(&cdr, sizeof cdr)}));
    EXPECT_EQ(column("SELECT quote(forwarding_dn) || '|' || quote(forwarded_to_dn) || '|' || quote(reason)"
                     " FROM usc_cf_cdr"),
              (std::vector<std::string>{"'2002'|'" + std::string(32, '9') + "'|3"}));
    EXPECT_EQ(column("SELECT quote(call_id) || '|' || quote(gid_node) || '|' || quote(gid_seq) || '|' ||"
                     " quote(source) || '|' || quote(report) FROM usc_qos_cdr"),
              (std::vector<std::string>{"'05000000FF016B260000000000000001'|'node1'|4711|'media-server'|'MOS=4.1'"}));
    EXPECT_EQ(column("SELECT quote(context_ref) || '|' || quote(release_sec) || '|' || quote(releasing_number) ||"
                     " '|' || quote(trunk_id) FROM usc_hc_rls_cdr"),
              (std::vector<std::string>{"X'01000200000000000000000000000000'|0|'2001'|''"}));
}

// The engine's context names are binary (the context's index first, often
// with zero bytes): each call's column is its whole name, not the text up
// to the first zero byte, which was the same for every call.
TEST_F(CdrClientTest, TheCallIdIsTheWholeBinaryContextName)
{
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    UscCDR cdr;
    const unsigned char names[2][16] = {{0x05, 0x00, 0x00, 0x00, 0xFF, 0x01, 0x6B, 0x26, 0, 0, 0, 0, 0, 0, 0, 0x01},
                                        {0x06, 0x00, 0x00, 0x00, 0xFF, 0x01, 0x6B, 0x26, 0, 0, 0, 0, 0, 0, 0, 0x02}};
    for (const auto& n : names)
    {
        std::memcpy(cdr.m_callId, n, sizeof cdr.m_callId);
        ASSERT_TRUE(client.sendCDR(cdr));
        ASSERT_TRUE(client.sendQosCDR(cdr, "MOS=4", false));
    }
    ASSERT_TRUE(client.flush());
    const std::vector<std::string> expected{"05000000FF016B260000000000000001", "06000000FF016B260000000000000002"};
    EXPECT_EQ(column("SELECT call_id FROM usc_cdr ORDER BY id"), expected);
    EXPECT_EQ(column("SELECT call_id FROM usc_qos_cdr ORDER BY id"), expected);
}

TEST_F(CdrClientTest, HalfCallReleaseRecordIsStored)
{
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    UscHalfCallRlsCDR rec;
    const unsigned char ref[16] = {'c', 't', 'x'};
    rec.setContextRef(ref);
    ASSERT_TRUE(rec.setReleaseTimeNow());
    rec.setReleasingNumber("4930555");
    rec.setTrunkId("12");
    rec.setTrunkMember("3");
    ASSERT_TRUE(client.sendHalfCallRlsCDR(rec));
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column("SELECT releasing_number || ',' || trunk_id || ',' || trunk_member FROM usc_hc_rls_cdr"),
              (std::vector<std::string>{"4930555,12,3"}));
}

TEST_F(CdrClientTest, QualityOfServiceReportIsStoredWithItsCall)
{
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    UscCDR cdr;
    UscCDR::copy(cdr.m_callId, sizeof cdr.m_callId, "call-7");
    ASSERT_TRUE(client.sendQosCDR(cdr, "PS=1'); DROP TABLE usc_cdr;--", false));
    ASSERT_TRUE(client.sendQosCDR(cdr, "MOS=4", true));
    EXPECT_FALSE(client.sendQosCDR(cdr, "", true));
    EXPECT_FALSE(client.sendQosCDR(cdr, nullptr, true));
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column("SELECT call_id || '|' || source || '|' || report FROM usc_qos_cdr ORDER BY id"),
              (std::vector<std::string>{name("call-7") + "|release|PS=1'); DROP TABLE usc_cdr;--",
                                        name("call-7") + "|media-server|MOS=4"}));
    EXPECT_EQ(column("SELECT count(*) FROM usc_cdr"), (std::vector<std::string>{"0"}));
}

TEST_F(CdrClientTest, FailedWritesAreCounted)
{
    UscCDRClient notReady;
    UscCDR cdr;
    EXPECT_FALSE(notReady.sendCDR(cdr));

    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    // The table vanishes under the client: the insert fails and nothing is
    // half written.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE usc_cdr", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::vector<UscCallForwardCdr> cf(1);
    EXPECT_TRUE(client.sendCDR(cdr, cf));
    EXPECT_FALSE(client.flush());
    EXPECT_EQ(client.failedRecords(), 1u);
    EXPECT_TRUE(column("SELECT id FROM usc_cf_cdr").empty());

    // A file that cannot be opened: initialize fails and so does every send.
    vyttest::writeFile(m_dir + "/plain", "x");
    ::setenv("CDR_DB_FILE", (m_dir + "/plain/cdr.db").c_str(), 1);
    UscCDRClient broken;
    EXPECT_FALSE(broken.initialize(true));
    EXPECT_FALSE(broken.sendLongDurationCDR(cdr));
}

namespace
{
// Holds the CDR database's write lock from a connection of its own.
class cWriteLock
{
public:
    explicit cWriteLock(const std::string& path)
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~cWriteLock() { release(); }
    void release()
    {
        if (m_db == nullptr)
            return;
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};
} // namespace

// The sender never writes: while another holds the database's write lock,
// every kind of record is taken at once (a write on the sender's thread
// would wait for the lock and then fail); the writer stores them when the
// lock goes, the records that queued meanwhile in one transaction a batch.
TEST_F(CdrClientTest, TheSenderNeverWritesTheDatabase)
{
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    client.setBatch(4);
    cWriteLock lock(m_path);
    UscCDR cdr;
    UscHalfCallRlsCDR rls;
    std::vector<UscCallForwardCdr> cf(1);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(client.sendCDR(cdr));
        ASSERT_TRUE(client.sendCDR(cdr, cf));
        ASSERT_TRUE(client.sendIntermediateCDR(cdr));
        ASSERT_TRUE(client.sendLongDurationCDR(cdr));
        ASSERT_TRUE(client.sendHalfCallRlsCDR(rls));
        ASSERT_TRUE(client.sendQosCDR(cdr, "MOS=4", true));
    }
    EXPECT_TRUE(client.hasUncommitted());
    EXPECT_EQ(column("SELECT count(*) FROM usc_cdr"), (std::vector<std::string>{"0"}));
    lock.release();
    ASSERT_TRUE(client.flush());
    EXPECT_FALSE(client.hasUncommitted());
    EXPECT_EQ(column("SELECT (SELECT count(*) FROM usc_cdr) || '/' || (SELECT count(*) FROM usc_cf_cdr) || '/' ||"
                     " (SELECT count(*) FROM usc_hc_rls_cdr) || '/' || (SELECT count(*) FROM usc_qos_cdr)"),
              (std::vector<std::string>{"12/3/3/3"}));
    // 18 records, at most 4 a transaction; the first burst may have been
    // taken alone before the others queued.
    EXPECT_LE(client.commits(), 1u + (17u + 3u) / 4u);
    EXPECT_EQ(client.lostRecords() + client.failedRecords() + client.droppedRecords(), 0u);
}

// A full queue refuses the record and counts it; the sender goes on at once,
// and what was queued is still written.
TEST_F(CdrClientTest, AFullQueueRefusesAndCountsWithoutWaiting)
{
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    client.setQueueLimit(5);
    cWriteLock lock(m_path);
    UscCDR cdr;
    int taken = 0;
    for (int i = 0; i < 9; ++i)
        taken += client.sendCDR(cdr) ? 1 : 0;
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(client.droppedRecords(), 4u);
    lock.release();
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column("SELECT count(*) FROM usc_cdr"), (std::vector<std::string>{"5"}));
    EXPECT_TRUE(client.sendCDR(cdr)) << "room again once written";
    client.terminate();
    EXPECT_EQ(column("SELECT count(*) FROM usc_cdr"), (std::vector<std::string>{"6"}));
    EXPECT_FALSE(client.sendCDR(cdr)) << "a terminated client takes nothing";
}

// A record whose rows cannot all be written fails alone: none of its rows
// stay, and the records of the batch before and after it are kept.
TEST_F(CdrClientTest, FailedRecordInABatchLeavesTheOthers)
{
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON usc_cf_cdr WHEN NEW.forwarding_dn = 'bad'"
                           " BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    client.setBatch(10);
    UscCDR cdr;
    std::vector<UscCallForwardCdr> good(1), bad(2);
    std::strcpy(good[0].m_forwardingDN, "good");
    std::strcpy(bad[0].m_forwardingDN, "fine");
    std::strcpy(bad[1].m_forwardingDN, "bad");
    UscCDR::copy(cdr.m_callId, sizeof cdr.m_callId, "first");
    ASSERT_TRUE(client.sendCDR(cdr, good));
    UscCDR::copy(cdr.m_callId, sizeof cdr.m_callId, "refused");
    EXPECT_TRUE(client.sendCDR(cdr, bad));
    UscCDR::copy(cdr.m_callId, sizeof cdr.m_callId, "last");
    ASSERT_TRUE(client.sendCDR(cdr));
    EXPECT_FALSE(client.flush());
    EXPECT_EQ(client.failedRecords(), 1u);
    EXPECT_EQ(column("SELECT call_id FROM usc_cdr ORDER BY id"), (std::vector<std::string>{name("first"), name("last")}));
    EXPECT_EQ(column("SELECT forwarding_dn FROM usc_cf_cdr ORDER BY id"), (std::vector<std::string>{"good"}));
    EXPECT_EQ(client.lostRecords(), 0u);
}

// Records kept in the node database file itself are never batched: that
// file's write lock is also what the other threads' transactions wait for.
TEST_F(CdrClientTest, RecordsInTheNodeDatabaseAreCommittedOneByOne)
{
    ::setenv("DAL_DB_FILE", m_path.c_str(), 1);
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    client.setBatch(64);
    UscCDR cdr;
    {
        cWriteLock lock(m_path);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(client.sendCDR(cdr));
    }
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column("SELECT count(*) FROM usc_cdr"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(client.commits(), 3u);
    ::unsetenv("DAL_DB_FILE");
}

// The retention keeps the newest records of each table up to its count, with
// the call-forwarding rows of the records kept only, and drops the records
// older than its age, in the commits of the batches.
TEST_F(CdrClientTest, RetentionKeepsTheNewestRecordsAndDropsTheOld)
{
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    client.setBatch(3);
    client.setRetention(5, 0);
    UscCDR cdr;
    UscHalfCallRlsCDR rls;
    for (int i = 1; i <= 12; ++i)
    {
        std::vector<UscCallForwardCdr> cf(1);
        std::snprintf(cf[0].m_forwardingDN, sizeof cf[0].m_forwardingDN, "f%d", i);
        UscCDR::copy(cdr.m_callId, sizeof cdr.m_callId, ("c" + std::to_string(i)).c_str());
        ASSERT_TRUE(client.sendCDR(cdr, cf));
        ASSERT_TRUE(client.sendHalfCallRlsCDR(rls));
    }
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column("SELECT call_id FROM usc_cdr ORDER BY id"),
              (std::vector<std::string>{name("c8"), name("c9"), name("c10"), name("c11"), name("c12")}));
    EXPECT_EQ(column("SELECT forwarding_dn FROM usc_cf_cdr ORDER BY id"),
              (std::vector<std::string>{"f8", "f9", "f10", "f11", "f12"}));
    EXPECT_EQ(column("SELECT count(*) FROM usc_hc_rls_cdr"), (std::vector<std::string>{"5"}));
    EXPECT_EQ(client.lostRecords(), 0u);

    // Records of two hours ago, beside the ones just sent.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DELETE FROM usc_cdr; DELETE FROM usc_cf_cdr; DELETE FROM usc_qos_cdr;"
                           "INSERT INTO usc_cdr(kind, sent_at, call_id, record)"
                           " VALUES('final', strftime('%s', 'now') - 7200, 'old1', x'00'),"
                           "       ('final', strftime('%s', 'now') - 7100, 'old2', x'00');"
                           "INSERT INTO usc_cf_cdr(cdr_id, forwarding_dn) SELECT id, call_id FROM usc_cdr;"
                           "INSERT INTO usc_qos_cdr(sent_at, source, report)"
                           " VALUES(strftime('%s', 'now') - 7200, 'release', 'old')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    client.setRetention(0, 3600);
    UscCDR::copy(cdr.m_callId, sizeof cdr.m_callId, "new");
    ASSERT_TRUE(client.sendCDR(cdr));
    ASSERT_TRUE(client.sendQosCDR(cdr, "MOS=4", false));
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column("SELECT call_id FROM usc_cdr"), (std::vector<std::string>{name("new")}));
    EXPECT_EQ(column("SELECT count(*) FROM usc_cf_cdr"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(column("SELECT report FROM usc_qos_cdr"), (std::vector<std::string>{"MOS=4"}));

    // Without a limit nothing goes.
    client.setRetention(0, 0);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(client.sendCDR(cdr));
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column("SELECT count(*) FROM usc_cdr"), (std::vector<std::string>{"9"}));
}

// A retention set anew holds every table from the next commit on, also the
// tables that commit does not write; the tables a burst writes are held at
// its commit, the others keep their rows.
TEST_F(CdrClientTest, ANewRetentionHoldsTheTablesNotWrittenSince)
{
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    client.setRetention(0, 0);
    UscCDR cdr;
    UscHalfCallRlsCDR rls;
    std::vector<UscCallForwardCdr> cf(1);
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE(client.sendCDR(cdr, cf));
        ASSERT_TRUE(client.sendHalfCallRlsCDR(rls));
        ASSERT_TRUE(client.sendQosCDR(cdr, "MOS=4", false));
    }
    ASSERT_TRUE(client.flush());
    const char* const counts = "SELECT (SELECT count(*) FROM usc_cdr) || '/' || (SELECT count(*) FROM usc_cf_cdr) ||"
                               " '/' || (SELECT count(*) FROM usc_hc_rls_cdr) || '/' || (SELECT count(*) FROM usc_qos_cdr)";
    EXPECT_EQ(column(counts), (std::vector<std::string>{"6/6/6/6"}));

    client.setRetention(3, 0);
    ASSERT_TRUE(client.sendHalfCallRlsCDR(rls));
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column(counts), (std::vector<std::string>{"3/3/3/3"}));

    // Only the table written is held: 4 half-call records kept of 3 + 1, the
    // rest as they were.
    client.setRetention(4, 0);
    ASSERT_TRUE(client.sendHalfCallRlsCDR(rls));
    ASSERT_TRUE(client.flush());
    ASSERT_TRUE(client.sendHalfCallRlsCDR(rls));
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column(counts), (std::vector<std::string>{"3/3/4/3"}));
    ASSERT_TRUE(client.sendQosCDR(cdr, "MOS=4", false));
    ASSERT_TRUE(client.sendCDR(cdr, cf));
    ASSERT_TRUE(client.sendCDR(cdr));
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column(counts), (std::vector<std::string>{"4/3/4/4"}));
    EXPECT_EQ(client.lostRecords() + client.failedRecords(), 0u);
}

// When a burst is due: never empty; at once on a full batch, a flush or the
// stop, or when it began after the writer had been idle for the delay;
// otherwise once its first record has waited the delay.
TEST(UscCDRClientBurst, DueOnAFullBatchTheDelayAnIdleWriterOrAHurry)
{
    const std::int64_t ms = 1000000;
    const std::int64_t first = 5000 * ms;
    struct sCase
    {
        std::size_t queued;
        std::size_t batch;
        std::int64_t waitedNs;     // since the first record
        std::int64_t idleBeforeNs; // from the last burst's end to the first record (-1: never a burst)
        bool hurry;
        bool due;
    } const cases[] = {
        {0, 256, 100 * ms, 100 * ms, true, false},  // nothing to commit, whatever asks
        {1, 256, 0, 1 * ms, false, false},          // the delay runs
        {255, 256, 20 * ms - 1, 0, false, false},
        {1, 256, 0, 20 * ms - 1, false, false},     // the writer was busy lately
        {1, 256, 0, -5 * ms, false, false},         // came during the last burst
        {256, 256, 0, 0, false, true},              // a full batch
        {300, 256, 0, 0, false, true},
        {1, 256, 20 * ms, 0, false, true},          // the delay is over
        {1, 256, 25 * ms, 0, false, true},
        {1, 256, 0, 20 * ms, false, true},          // after an idle delay: at once
        {1, 256, 0, -1, false, true},               // the first burst ever
        {3, 256, 0, 0, true, true},                 // flush or stop
        {1, 1, 0, 0, false, true},                  // a batch of one commits each record
    };
    for (const sCase& c : cases)
    {
        UscCDRClient::sBurst b;
        b.m_queued = c.queued;
        b.m_batch = c.batch;
        b.m_firstQueuedNs = first;
        b.m_lastBurstNs = c.idleBeforeNs == -1 ? UscCDRClient::NEVER : first - c.idleBeforeNs;
        b.m_delayNs = 20 * ms;
        b.m_hurry = c.hurry;
        EXPECT_EQ(UscCDRClient::burstDue(b, first + c.waitedNs), c.due)
            << c.queued << "/" << c.batch << " after " << c.waitedNs << " ns, idle before " << c.idleBeforeNs
            << " ns, hurry " << c.hurry;
    }
    // No delay: what is queued commits at once.
    UscCDRClient::sBurst b;
    b.m_queued = 1;
    b.m_batch = 256;
    b.m_firstQueuedNs = 7;
    b.m_lastBurstNs = 7;
    EXPECT_TRUE(UscCDRClient::burstDue(b, 7));
}

namespace
{
// The writer's clock in the tests below: it moves only when a test moves it.
std::atomic<std::int64_t> gTestNowNs{1000000000};
std::int64_t testNow() { return gTestNowNs.load(); }

// A client on the test clock whose writer has just committed one record
// (the first, which an idle writer commits at once): the records sent next
// gather in a burst.
class CdrBurstTest : public CdrClientTest
{
protected:
    void SetUp() override
    {
        CdrClientTest::SetUp();
        ASSERT_TRUE(m_client.initialize(true));
        m_client.setClock(&testNow);
        m_client.setCommitDelay(kDelayMs);
        m_client.setBatch(256);
        ASSERT_TRUE(m_client.sendCDR(m_cdr));
        ASSERT_TRUE(commitsReach(1)) << "an idle writer commits a lone record at once";
        ASSERT_TRUE(vyttest::waitUntil([&] { return !m_client.hasUncommitted(); }, 10000));
        ASSERT_EQ(m_client.burstWaits(), 0u);
    }
    void TearDown() override
    {
        m_client.terminate();
        CdrClientTest::TearDown();
    }
    void moveClock(int ms)
    {
        gTestNowNs.fetch_add(static_cast<std::int64_t>(ms) * 1000000);
        m_client.clockMoved();
    }
    // Waits until the writer waits for its burst to fill once more than
    // `before` times: it has looked at the clock and the burst is not due.
    bool writerWaitsAgain(std::uint64_t before)
    {
        return vyttest::waitUntil([&] { return m_client.burstWaits() > before; }, 10000);
    }
    bool commitsReach(std::uint64_t n)
    {
        return vyttest::waitUntil([&] { return m_client.commits() >= n; }, 10000);
    }
    std::string rows() { return column("SELECT count(*) FROM usc_cdr").at(0); }

    static constexpr int kDelayMs = 50;
    UscCDRClient m_client;
    UscCDR m_cdr;
};
} // namespace

// The records of a delay make one commit, woken once: none commits before
// its burst's first record has waited the delay, all do when it has.
TEST_F(CdrBurstTest, ABurstCommitsOnceItsFirstRecordWaitedTheDelay)
{
    const std::uint64_t wakes = m_client.writerWakes();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_client.sendCDR(m_cdr));
    ASSERT_TRUE(writerWaitsAgain(0));
    moveClock(kDelayMs - 1);
    ASSERT_TRUE(writerWaitsAgain(m_client.burstWaits()));
    ASSERT_TRUE(m_client.sendCDR(m_cdr)) << "joins the burst without a wake-up";
    EXPECT_EQ(m_client.commits(), 1u);
    EXPECT_TRUE(m_client.hasUncommitted());
    EXPECT_EQ(rows(), "1");
    moveClock(1);
    ASSERT_TRUE(commitsReach(2));
    ASSERT_TRUE(vyttest::waitUntil([&] { return !m_client.hasUncommitted(); }, 10000));
    EXPECT_EQ(rows(), "5");
    EXPECT_EQ(m_client.commits(), 2u);
    EXPECT_EQ(m_client.writerWakes(), wakes + 1) << "one wake-up for the burst, not one a record";

    // The next burst, begun within the delay of the last one, waits the
    // delay from its own first record.
    moveClock(kDelayMs - 1);
    ASSERT_TRUE(m_client.sendCDR(m_cdr));
    ASSERT_TRUE(writerWaitsAgain(m_client.burstWaits()));
    EXPECT_EQ(m_client.commits(), 2u);
    moveClock(kDelayMs);
    ASSERT_TRUE(commitsReach(3));
    EXPECT_EQ(rows(), "6");
    EXPECT_EQ(m_client.writerWakes(), wakes + 2);

    // A record after the writer was idle for the delay is not held back.
    moveClock(kDelayMs);
    const std::uint64_t waits = m_client.burstWaits();
    ASSERT_TRUE(m_client.sendCDR(m_cdr));
    ASSERT_TRUE(commitsReach(4));
    EXPECT_EQ(rows(), "7");
    EXPECT_EQ(m_client.burstWaits(), waits);
}

// A full batch commits at once, without waiting for the delay; what is left
// over waits for it.
TEST_F(CdrBurstTest, AFullBatchCommitsWithoutWaitingForTheDelay)
{
    m_client.setBatch(4);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(m_client.sendCDR(m_cdr));
    ASSERT_TRUE(commitsReach(3));
    ASSERT_TRUE(vyttest::waitUntil([&] { return rows() == "9"; }, 10000));
    const std::uint64_t waits = m_client.burstWaits();
    ASSERT_TRUE(writerWaitsAgain(waits));
    EXPECT_EQ(m_client.commits(), 3u) << "the two left wait for the delay";
    EXPECT_TRUE(m_client.hasUncommitted());
    moveClock(kDelayMs);
    ASSERT_TRUE(commitsReach(4));
    EXPECT_EQ(rows(), "11");
    EXPECT_EQ(m_client.lostRecords() + m_client.failedRecords() + m_client.droppedRecords(), 0u);
}

// flush and the stop do not wait for the delay: what is queued is committed.
TEST_F(CdrBurstTest, FlushAndStopCommitWhatIsQueued)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_client.sendCDR(m_cdr));
    ASSERT_TRUE(writerWaitsAgain(0));
    ASSERT_TRUE(m_client.flush());
    EXPECT_EQ(rows(), "4");
    EXPECT_EQ(m_client.commits(), 2u);

    UscHalfCallRlsCDR rls;
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(m_client.sendCDR(m_cdr));
        ASSERT_TRUE(m_client.sendHalfCallRlsCDR(rls));
    }
    ASSERT_TRUE(writerWaitsAgain(m_client.burstWaits()));
    m_client.terminate();
    EXPECT_EQ(rows(), "9");
    EXPECT_EQ(column("SELECT count(*) FROM usc_hc_rls_cdr"), (std::vector<std::string>{"5"}));
    EXPECT_EQ(m_client.commits(), 3u);
    EXPECT_FALSE(m_client.hasUncommitted());
}

// The records waiting for the delay count against the queue's limit: the
// ones beyond are refused and counted, those taken are committed.
TEST_F(CdrBurstTest, RecordsWaitingForTheDelayFillTheQueue)
{
    m_client.setQueueLimit(5);
    int taken = 0;
    for (int i = 0; i < 9; ++i)
        taken += m_client.sendCDR(m_cdr) ? 1 : 0;
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(m_client.droppedRecords(), 4u);
    ASSERT_TRUE(writerWaitsAgain(0));
    EXPECT_EQ(m_client.commits(), 1u);
    moveClock(kDelayMs);
    ASSERT_TRUE(commitsReach(2));
    EXPECT_EQ(rows(), "6");
    EXPECT_TRUE(m_client.sendCDR(m_cdr)) << "room again once committed";
    EXPECT_EQ(m_client.droppedRecords(), 4u);
}

// Without a delay (or with a batch of one) what is queued commits at once,
// as before the delay existed.
TEST_F(CdrBurstTest, NoDelayCommitsWhatIsQueuedAtOnce)
{
    m_client.setCommitDelay(0);
    ASSERT_TRUE(m_client.sendCDR(m_cdr));
    ASSERT_TRUE(commitsReach(2));
    m_client.setCommitDelay(kDelayMs);
    m_client.setBatch(1);
    ASSERT_TRUE(m_client.sendCDR(m_cdr));
    ASSERT_TRUE(commitsReach(3));
    EXPECT_EQ(rows(), "3");
    EXPECT_EQ(m_client.burstWaits(), 0u);
}

// A new CDR file holds about nine records a page (fewer log frames a burst); a
// file made before keeps its pages and its records.
TEST_F(CdrClientTest, ANewFileHasLargePagesAndAnOldOneKeepsItsOwn)
{
    {
        UscCDRClient client;
        ASSERT_TRUE(client.initialize(true));
        ASSERT_TRUE(client.sendCDR(UscCDR()));
        ASSERT_TRUE(client.flush());
    }
    EXPECT_EQ(column("PRAGMA page_size"), (std::vector<std::string>{"16384"}));
    EXPECT_EQ(column("PRAGMA journal_mode"), (std::vector<std::string>{"wal"}));

    m_path = m_dir + "/old.db";
    ::setenv("CDR_DB_FILE", m_path.c_str(), 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_size=4096; PRAGMA journal_mode=WAL; CREATE TABLE before(x)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    UscCDRClient client;
    ASSERT_TRUE(client.initialize(true));
    ASSERT_TRUE(client.sendCDR(UscCDR()));
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(column("PRAGMA page_size"), (std::vector<std::string>{"4096"}));
    EXPECT_EQ(column("SELECT count(*) FROM usc_cdr"), (std::vector<std::string>{"1"}));
}
