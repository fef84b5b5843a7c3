// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// Calls end to end: a node of the transport process, uagate and callcored
// started by vytnode on loopback, and sipp processes playing the phones of
// subscribers 2001-2004. The fixture starts one node per test program; the
// helpers read what sipp sent and received, and check after a call that the
// node let go of it: no call context in the engine's store, every pool of
// uagate back to its count, one call record, no new error in the operator log.
// Each test starts once the node holds no call of an earlier one (see SetUp).
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "DalDb.h"
#include "UceBaseMsg.h"
#include "VytClock.h"
#include "VytCtx.h"
#include "VytLineFile.h"
#include "VytTestDirs.h"
#include "XlaSeed.h"
#include "sipDynShmStatus.h"
#include "sipShmPublish.h"
#include "uagateNodeHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace uagatecall
{
using uagatenode::freePort;
using uagatenode::readFile;

// Elements in use of every pool type of uagate, as the dump mode reads them.
// The last entry counts the live UPDATE handlers (process heap, not a pool).
using tPoolCounts = std::array<int32_t, DYN_SHM_NUM_FREE_LIST_TYPES + 1>;

// One row of the node's call records.
struct sCdrRow
{
    std::string kind, orig, dest;
    int64_t startSec = 0, answerSec = 0, releaseSec = 0, durationSec = 0;
    int64_t complete = 0; // the release cause in the low byte
};

// What the node held before a call, for the checks after it.
struct sNodeMark
{
    tPoolCounts pools{};
    int storedCalls = 0;
    std::size_t records = 0;
    std::size_t operatorLogSize = 0;
    std::string operatorLogStamp;  // "YYYY-MM-DD hh:mm:ss.uuuuuu" of the mark
    std::time_t at = 0;
};

// The call record a call must leave: its parties, whether it was answered
// and its release cause.
struct sExpectedRecord
{
    const char* orig = "2001";
    const char* dest = "2002";
    bool answered = false;
    // The release cause of a call ended before the answer; an answered call
    // that either side ends normally is recorded as completed (44).
    int cause = 16;
};

// One sipp process running in the background.
struct sSipp
{
    pid_t pid = -1;
    std::string out;      // its standard output and error
    std::string messages; // every message it sent and received
};

// One call between the phones of 2001 (A) and 2002 (B), run to its end.
struct sCallRun
{
    int callerStatus = -1; // sipp's exit status, 0 when its scenario passed
    int calleeStatus = -1; // not run: no callee
    std::string aLog; // the messages on A's leg
    std::string bLog; // and on B's
    std::string report; // sipp's outputs and the node's logs, for a failure
};

inline pid_t lastLoggedPid(const std::string& log, const std::string& name);

class UagateCall : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startCallNode(""); }
    // With UAGATECALL_KEEP_NODE set to a folder, the node's folder (its
    // logs, traces and stores) is copied there once the node is stopped, to
    // read after the run.
    static void TearDownTestSuite()
    {
        uagatenode::stopNode(s_node);
        keepNodeDir(s_dir);
        // A suite's tests may point this process's data access at its node's
        // database; the next suite's node is seeded through its own folder,
        // which a path left set here would override.
        DAL::dalSetDbPath("");
    }

    // The node's folder copied to UAGATECALL_KEEP_NODE, when it is set.
    static void keepNodeDir(const std::string& dir)
    {
        if (const char* keep = std::getenv("UAGATECALL_KEEP_NODE"); keep != nullptr && *keep != '\0')
        {
            std::error_code ec;
            const std::string to = std::string(keep) + "/" + std::filesystem::path(dir).filename().string();
            std::filesystem::create_directories(to, ec);
            std::filesystem::copy(dir, to, std::filesystem::copy_options::recursive, ec);
        }
    }

    // A node that did not start fails every test of the suite. (A failure
    // inside SetUpTestSuite would only mark them skipped, and a run would
    // report them as not run rather than failed.)
    //
    // A test starts on a node that holds no call of an earlier one: the
    // objects of a call come free a little after its last message (seconds
    // after it on a loaded machine), and a test's mark taken before they
    // have would count them, then miss them once freed. The set-up waits
    // (bounded) until the call objects are back to what the node held when
    // it had started; a call that stays is a leak of an earlier test, and
    // fails this one, naming it.
    void SetUp() override
    {
        if (!s_startFailures.empty())
            FAIL() << "the node of the suite did not start:\n" << s_startFailures;
        const std::string earlier = s_lastTest;
        s_lastTest = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (!s_idleTaken)
            return;
        waitFor([] { return callsLeft().empty(); }, kIdleWaitMs);
        const std::string left = callsLeft();
        if (!left.empty())
        {
            // Counted from here on, so that one leak fails one test, not
            // every test after it.
            takeIdleMark();
            FAIL() << "the node still holds a call of "
                   << (earlier.empty() ? std::string("its start (the probe)") : "the earlier test " + earlier) << ", "
                   << kIdleWaitMs << " ms after it ended: " << left;
        }
    }

    // Starts the node with the common configuration plus the lines of
    // extraConfig ("key = value\n" each): a fixture of its own calls it
    // from its SetUpTestSuite to run calls under other settings. What goes
    // wrong is kept for SetUp to report.
    static void startCallNode(const std::string& extraConfig)
    {
        // A node's own mark, taken once it has settled; what it holds beyond
        // that comes of the test that started it, if one did.
        s_idleTaken = false;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        s_lastTest = test != nullptr ? test->name() : "";
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            startCallNodeSteps(extraConfig);
        }
        s_startFailures.clear();
        for (int i = 0; i < failures.size(); ++i)
        {
            const ::testing::TestPartResult& r = failures.GetTestPartResult(i);
            s_startFailures += std::string(r.file_name() != nullptr ? r.file_name() : "") + ":" +
                               std::to_string(r.line_number()) + ": " + r.message() + "\n";
        }
    }

    static void startCallNodeSteps(const std::string& extraConfig)
    {
        s_dir = vyttest::makeTempDirForProcess("uagatecall.");
        std::filesystem::create_directories(s_dir + "/etc");
        std::filesystem::create_directories(s_dir + "/data");
        std::filesystem::create_directories(s_dir + "/callp/lib/services");
        s_port = freePort();
        ASSERT_NE(s_port, 0);
        // The phones bind their ports again for every call: ports no other
        // socket can be given in between.
        for (uint16_t& port : s_phonePort)
        {
            port = uagatenode::reservedPort();
            ASSERT_NE(port, 0);
        }
        std::ofstream(s_dir + "/etc/node.conf")
            << "node 1\nshutdown-timeout 8000\n"
            << "program ttudProc1 " << TRANSPORT_PROGRAM << s_transportArgs << "\nalias ttudGroup1 backup ttudProc1\n"
            << "program uce1 " << CALLCORED_PROGRAM << " -a ucebk1\n"
            << "alias ucebk1 backup uce1\nalias ucerr roundrobin ucebk1\n"
            << "program uagate11 " << UAGATE_PROGRAM << " -i 11 -a uagate_G1\n"
            << "alias uagate_G1 backup uagate11 uagate12@2\n"
            << (s_extraNode ? s_extraNode() : std::string());
        if (s_engineNode)
            replaceEngineLines(s_dir + "/etc/node.conf", s_engineNode());
        std::ofstream(s_dir + "/etc/config") << "Vyt/Trace/UAGATE = 0xffff\n"
                                             << "Vyt/Trace/UCE = 0xffff\n"
                                             << "Quv/Sip/IpPort = " << s_port << "\n"
                                             << "SipAddress/1/IPv4 = 127.0.0.1\n"
                                             << "SipAddress/Failover = VytFalse\n"
                                             << "Quv/Main/Cluster = VytFalse\n"
                                             << "Quv/Sip/NumberOfProcessThread = 2\n"
                                             << "Quv/Sip/sip_max_calls = 200\n"
                                             << uagatenode::keyBaseLine() << extraConfig;
        std::filesystem::copy_file(MEDIASRV_PLUGIN, s_dir + "/callp/lib/services/libmediasrv.so");
        seedSubscribers();
        if (s_beforeStart)
            s_beforeStart();
        ::setenv("QUV_HOME", s_dir.c_str(), 1);
        s_node = uagatenode::startNode(s_dir);
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(uagatenode::waitReady("uce1")) << readFile(s_dir + "/log/vytnode.log");
        for (const std::string& engine : s_extraEngines)
            ASSERT_TRUE(uagatenode::waitReady(engine.c_str())) << readFile(s_dir + "/log/vytnode.log");
        ASSERT_TRUE(uagatenode::waitReady("uagate11")) << readFile(s_dir + "/log/vytnode.log");
        sipSetShmKeyBase(uagatenode::ownKeyBase());
        // An answered OPTIONS shows the SIP port open; the start-up reports
        // uagate wrote before it are in the operator log by then, so the
        // checks after a call see only what the call caused. On a loaded
        // machine the first OPTIONS may go unanswered while uagate still
        // opens its port: the probe is repeated until one is answered
        // (bounded).
        int probed = -1;
        std::string probeOut;
        const tPoolCounts beforeProbe = poolCounts();
        for (int attempt = 0; attempt < 4 && probed != 0; ++attempt)
        {
            sSipp probe = startSipp("call_probe.xml", "probe", s_phonePort[0], "", 5);
            probed = finish(probe, 20000);
            probeOut += readFile(probe.out);
        }
        ASSERT_EQ(probed, 0) << probeOut << logs();
        // A probe that went unanswered may still reach uagate late (its
        // retransmissions): the first test's mark must not count the
        // objects those leave for a moment, so the node is let settle back
        // to what it held before probing (bounded; a node that keeps other
        // objects goes on as it is).
        waitFor([&] { return poolCounts() == beforeProbe; }, 40000);
        takeIdleMark();
    }

    // How long a test's set-up waits for the calls of the one before it to
    // be freed: beyond the longest a transaction of a call outlives it (64
    // times T1 of 250 ms) on a loaded machine.
    static constexpr int kIdleWaitMs = 40000;

    // The pools that hold a call's objects (besides the UPDATE handlers):
    // state-machine contexts, call applications, dialogs, session timers.
    // The others (registrations, subscriptions, keysets and lines, end
    // points) may stay from one test to the next on purpose.
    static constexpr std::array<t_dynShmEnum, 9> kCallPools = {
        DYN_SHM_SM_CONTEXT0, DYN_SHM_SM_CONTEXT1, DYN_SHM_CALL_APPL, DYN_SHM_NNI_APPL,   DYN_SHM_QSIG_APPL,
        DYN_SHM_DIALOG_BASE, DYN_SHM_DIALOG_PROXY, DYN_SHM_OVERFLOW, DYN_SHM_SESSION_TIMER};

    // What the node holds with no call going: taken once it has started and
    // settled.
    static void takeIdleMark()
    {
        s_idlePools = poolCounts();
        s_idleStoredCalls = storedCalls();
        s_idleTaken = true;
    }

    // The call objects the node holds beyond its idle mark, as "name=now
    // (idle n)" each; "" when none.
    static std::string callsLeft()
    {
        std::string text;
        const tPoolCounts now = poolCounts();
        for (const t_dynShmEnum type : kCallPools)
            if (now[type] != s_idlePools[type])
                text += std::string(dynShmStr[type]) + "=" + std::to_string(now[type]) + " (idle " +
                        std::to_string(s_idlePools[type]) + ") ";
        constexpr int handlers = DYN_SHM_NUM_FREE_LIST_TYPES;
        if (now[handlers] != s_idlePools[handlers])
            text += "UPDATE handlers=" + std::to_string(now[handlers]) + " (idle " +
                    std::to_string(s_idlePools[handlers]) + ") ";
        const int stored = storedCalls();
        if (stored != s_idleStoredCalls)
            text += "call contexts in the engine's store=" + std::to_string(stored) + " (idle " +
                    std::to_string(s_idleStoredCalls) + ")";
        return text;
    }

    // Subscribers 2001-2004 in the translation and subscriber data, each
    // phone at a loopback port of its own: 2001 calls from its port, the
    // others are reached at theirs. A number nobody has gets the
    // unassigned-number intercept (2), whose one treatment releases the call;
    // so do the congestion intercept (322) of a call the node has no room
    // for and the temporary-failure intercept (320) of a call whose called
    // side never acknowledged its set-up (a process killed), with their
    // causes (503 to the caller).
    static void seedSubscribers()
    {
        const std::string seed = s_dir + "/subscribers.seed";
        std::ofstream out(seed);
        for (int n = 0; n < kPhones; ++n)
        {
            const int number = 2001 + n;
            out << "endpoint " << n + 1 << " 8 auth=1"
                << (s_mustRegister.count(number) != 0 ? " attrs=4096" : "") << " public=" << number
                << " sub=" << number << "\n"
                << "alias " << number << " " << n + 1 << "\n"
                << "contact " << n + 1 << " " << n + 1 << " " << s_phoneHost[n] << " " << s_phonePort[n] << "\n"
                << "subscriber " << number << " " << number << "\n";
        }
        out << "code 0 2 endpoint 0 4 4\n";
        if (s_treatmentsFrom.empty())
            out << "intercept 2 1 release 1\n"
                << "intercept 322 1 release 42\n"
                << "intercept 320 1 release 41\n";
        else
        {
            std::ifstream sample(s_treatmentsFrom);
            ASSERT_TRUE(sample.good()) << s_treatmentsFrom;
            for (std::string line; std::getline(sample, line);)
                if (line.rfind("intercept ", 0) == 0)
                    out << line << "\n";
        }
        if (s_extraSeed)
            out << s_extraSeed();
        out.close();
        ::setenv("XLA_DB_FILE", (s_dir + "/data/translation.db").c_str(), 1);
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(seed, error), 0) << error;
        ::unsetenv("XLA_DB_FILE");
        ::unsetenv("DAL_DB_FILE");
    }

    static tPoolCounts poolCounts()
    {
        tPoolCounts counts{};
        const sDynShmStatus* status = dynShmStatusForReader();
        for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
            counts[i] = status[i].m_elementsInUse;
        counts[DYN_SHM_NUM_FREE_LIST_TYPES] = dynShmUpdateHandlersForReader();
        return counts;
    }

    // Whether every pool of uagate is back to the mark's count or below it:
    // an object still in use at the mark (a call's kept 2xx in the overflow
    // pool, the context of the test before's last request) goes when its
    // transaction ends, whenever that is. Anything above the mark is
    // something this exchange left.
    static bool poolsBack(const tPoolCounts& mark, const tPoolCounts& now)
    {
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] > mark[i])
                return false;
        return true;
    }

    static std::string describe(const tPoolCounts& counts)
    {
        std::string text;
        for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
            text += std::string(dynShmStr[i]) + "=" + std::to_string(counts[i]) + " ";
        text += "UPDATE handlers=" + std::to_string(counts[DYN_SHM_NUM_FREE_LIST_TYPES]);
        return text;
    }

    // Names of the engine's call contexts in the node's context store.
    static int storedCalls()
    {
        void* handle = nullptr;
        int slots = 0, used = 0, total = 0;
        if (VytCtxNamesSetup(UCE_CONTEXT_TYPE_CALL, 0, 0, &handle, &slots, &used, &total) != 0)
            return -1;
        std::free(handle);
        return total;
    }

    // Every call record the engine wrote, oldest first.
    static std::vector<sCdrRow> cdrRows()
    {
        std::vector<sCdrRow> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((s_dir + "/data/cdr.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT kind, orig_dn, dest_dn, start_sec, answer_sec, release_sec, duration_sec, "
                                   "complete FROM usc_cdr ORDER BY id",
                                   -1, &st, nullptr) == SQLITE_OK)
            {
                while (sqlite3_step(st) == SQLITE_ROW)
                {
                    auto text = [&](int i) {
                        const unsigned char* t = sqlite3_column_text(st, i);
                        return t != nullptr ? std::string(reinterpret_cast<const char*>(t)) : std::string();
                    };
                    rows.push_back({text(0), text(1), text(2), sqlite3_column_int64(st, 3),
                                    sqlite3_column_int64(st, 4), sqlite3_column_int64(st, 5),
                                    sqlite3_column_int64(st, 6), sqlite3_column_int64(st, 7)});
                }
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }

    static std::string operatorLog() { return readFile(s_dir + "/log/operator.log"); }

    // The node's time of day in seconds: this process's, plus the node's
    // moved clock when it runs on one (its records are stamped so).
    static std::time_t nodeTime()
    {
        std::int64_t offset = 0;
        if (!vyt::movedClockRead(s_dir + "/run/test-clock", offset))
            offset = 0;
        return std::time(nullptr) + static_cast<std::time_t>(offset / 1000000000);
    }

    // Taken before a call, for expectCallCleared after it.
    static sNodeMark markNode()
    {
        sNodeMark mark;
        mark.pools = poolCounts();
        mark.storedCalls = storedCalls();
        mark.records = cdrRows().size();
        mark.operatorLogSize = operatorLog().size();
        char stamp[64];
        const std::size_t length = vyt::formatTimeStamp(stamp, sizeof stamp);
        mark.operatorLogStamp.assign(stamp, length > 0 ? length - 1 : 0);
        mark.at = nodeTime();
        return mark;
    }

    // The operator-log lines since the mark: after the file's size then, and
    // stamped at or after it (a program writes its queued lines in batches,
    // so a line it logged before the mark may reach the file after it). The
    // summary of a burst of repeated reports ("... repeated N more times in
    // S s") is left out: it comes up to seconds after the burst, whose first
    // lines were written when it began (in an earlier test, or seen here).
    static std::string operatorLogSince(const sNodeMark& mark)
    {
        const std::string log = operatorLog();
        std::istringstream lines(log.size() > mark.operatorLogSize ? log.substr(mark.operatorLogSize) : "");
        static const std::regex summary(R"( \.\.\. repeated [0-9]+ more times? in [0-9]+ s$)");
        std::string since;
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, mark.operatorLogStamp.size(), mark.operatorLogStamp) >= 0 &&
                !std::regex_search(line, summary))
                since += line + "\n";
        return since;
    }

    // Waits (bounded) until the condition holds. The bound is time on the
    // clock: a condition that itself takes seconds (a whole call) is tried
    // until the bound has passed, not a number of times.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition();
    }

    // The pools whose walkers (the audits, the partner sync) see other
    // objects than the pool has in use: an object made but never published
    // is hidden from its audit for good. Empty when every pool that keeps
    // publish marks agrees.
    static std::string unpublishedPools()
    {
        std::string text;
        const sDynShmStatus* status = dynShmStatusForReader();
        for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
        {
            const int published = sipShmMarks::publishedForReader(static_cast<t_dynShmEnum>(i));
            if (published >= 0 && published != status[i].m_elementsInUse)
                text += std::string(dynShmStr[i]) + ": " + std::to_string(status[i].m_elementsInUse) + " in use, " +
                        std::to_string(published) + " published ";
        }
        return text;
    }

    static void expectAllPublished()
    {
        waitFor([] { return unpublishedPools().empty(); }, 5000);
        EXPECT_EQ(unpublishedPools(), "");
    }

    // Waits (bounded) until every pool of uagate is back to the mark's
    // count, and checks it: the end of an exchange that leaves no call.
    static void expectPoolsBack(const sNodeMark& before)
    {
        waitFor([&] { return poolsBack(before.pools, poolCounts()); });
        EXPECT_TRUE(poolsBack(before.pools, poolCounts()))
            << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts());
        expectAllPublished();
    }

    // The checks after every call: the engine's store holds no context of
    // it, every pool of uagate is back to its count, exactly one call record
    // with the expected parties, times and cause was written, and the
    // operator log got no error line (severity 1-3) but those the call is
    // expected to cause (texts in expectedErrors).
    static void expectCallCleared(const sNodeMark& before, const sExpectedRecord& expected,
                                  std::initializer_list<const char*> expectedErrors = {})
    {
        // The record and the freed objects come a little after the last
        // message on the wire (seconds after it on a loaded machine).
        waitFor(
            [&] {
                return storedCalls() == before.storedCalls && poolsBack(before.pools, poolCounts()) &&
                       cdrRows().size() > before.records;
            },
            30000);
        EXPECT_EQ(storedCalls(), before.storedCalls) << "a call context is left in the store";
        EXPECT_TRUE(poolsBack(before.pools, poolCounts()))
            << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts());
        expectAllPublished();

        const std::time_t now = nodeTime();
        const std::vector<sCdrRow> rows = cdrRows();
        EXPECT_EQ(rows.size(), before.records + 1) << "one call record per call";
        if (rows.size() > before.records)
        {
            const sCdrRow& r = rows[before.records];
            EXPECT_EQ(r.kind, "final");
            EXPECT_EQ(r.orig, expected.orig);
            EXPECT_EQ(r.dest, expected.dest);
            EXPECT_GE(r.startSec, before.at - 1);
            EXPECT_GE(r.releaseSec, r.startSec);
            EXPECT_LE(r.releaseSec, now + 1);
            if (expected.answered)
            {
                EXPECT_GE(r.answerSec, r.startSec);
                EXPECT_LE(r.answerSec, r.releaseSec);
                EXPECT_NEAR(r.durationSec, r.releaseSec - r.answerSec, 1);
            }
            else
            {
                EXPECT_EQ(r.answerSec, 0) << "an unanswered call has no answer time";
            }
            EXPECT_EQ(r.complete & 0xFF, expected.answered ? 44 : expected.cause);
        }

        std::string unexpected;
        std::istringstream lines(operatorLogSince(before));
        const std::regex error(" sev=[0-3] ");
        for (std::string line; std::getline(lines, line);)
        {
            if (!std::regex_search(line, error))
                continue;
            bool known = false;
            for (const char* text : expectedErrors)
                known = known || line.find(text) != std::string::npos;
            if (!known)
                unexpected += line + "\n";
        }
        EXPECT_EQ(unexpected, "") << "errors in the operator log during the call";
    }

    // The checks after an exchange of several engine calls (a transfer): no
    // call context is left in the engine's store, uagate's pools are back
    // and each engine call wrote one record, given as "<orig>-><dest>
    // <complete cause>" in any order; no error in the operator log.
    static void expectCallsCleared(const sNodeMark& before, std::multiset<std::string> expected)
    {
        waitFor([&] {
            return storedCalls() == before.storedCalls && poolCounts() == before.pools &&
                   cdrRows().size() >= before.records + expected.size();
        });
        EXPECT_EQ(storedCalls(), before.storedCalls) << "a call context is left in the store";
        expectPoolsBack(before);
        const std::vector<sCdrRow> rows = cdrRows();
        std::multiset<std::string> records;
        for (std::size_t i = before.records; i < rows.size(); ++i)
        {
            EXPECT_EQ(rows[i].kind, "final");
            records.insert(rows[i].orig + "->" + rows[i].dest + " " + std::to_string(rows[i].complete & 0xFF));
        }
        EXPECT_EQ(records, expected);
        std::string errors;
        std::istringstream lines(operatorLogSince(before));
        for (std::string line; std::getline(lines, line);)
            if (std::regex_search(line, std::regex(" sev=[0-3] ")))
                errors += line + "\n";
        EXPECT_EQ(errors, "") << "errors in the operator log during the calls";
    }

    // Starts sipp on the scenario from its own port, in the background (a
    // scenario of the SIP tests by its name, another one by its full path).
    static sSipp startSipp(const char* scenario, const char* name, uint16_t ownPort, const std::string& extra,
                           int sippSeconds)
    {
        sSipp run;
        run.out = s_dir + "/" + name + ".out";
        run.messages = s_dir + "/" + name + ".msg";
        std::filesystem::remove(run.messages);
        const std::string cmd = uagatenode::sippCommand(
            scenario[0] == '/' ? std::string(scenario) : std::string(UAGATE_SIPP_DIR) + "/" + scenario, ownPort,
            s_port, run.out,
            sippPortOptions(ownPort) + " -trace_msg -message_file " + run.messages + " " + extra,
            sippSeconds, sippSeconds + 10, phoneHostOf(ownPort), s_nodeHost);
        run.pid = spawn(cmd);
        return run;
    }

    // Runs the shell command in the background, the leader of a process
    // group of its own. The shell execs the command's first program (the
    // time bound), so that a signal to the pid reaches it and it passes the
    // signal on to sipp; a signal to the group reaches whatever else the
    // command started. (A signal to a shell that waits for the command
    // would leave sipp running on its port.)
    static pid_t spawn(const std::string& cmd)
    {
        const std::string line = "exec " + cmd;
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setpgid(0, 0);
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0)
            ::setpgid(pid, pid);  // set on both sides: whichever runs first
        return pid;
    }

    // Waits for the sipp run to end; its exit status, -1 when it had to be
    // killed.
    static int finish(sSipp& run, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            int status = 0;
            if (::waitpid(run.pid, &status, WNOHANG) == run.pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(run.pid, SIGKILL);
        ::kill(-run.pid, SIGKILL);
        ::waitpid(run.pid, nullptr, 0);
        return -1;
    }

    // Stops a sipp run that is still going, with every process it started,
    // and waits (bounded) until its port is free again.
    static void stop(sSipp& run, uint16_t port)
    {
        ::kill(run.pid, SIGTERM);
        ::kill(-run.pid, SIGTERM);
        finish(run, 20000);
        if (!waitFor([port] { return !portTaken(port); }, 20000))
            ::kill(-run.pid, SIGKILL);
        waitFor([port] { return !portTaken(port); }, 5000);
    }

    // A call from 2001 with the caller's scenario (callerExtra: sipp options
    // such as "-s 2002"), answered by 2002's scenario when calleeScenario is
    // given; both run to their end (sipp gives up after `seconds`).
    // The callee answers at its own port (2002's) unless another is given,
    // with the sipp options calleeExtra.
    static sCallRun runCall(const char* calleeScenario, const char* callerScenario, const std::string& callerExtra,
                            int seconds = 30, const std::string& calleeExtra = "", uint16_t calleePort = 0)
    {
        sCallRun run;
        sSipp callee;
        const uint16_t calleeAt = calleePort != 0 ? calleePort : s_phonePort[1];
        if (calleeScenario != nullptr)
        {
            callee = startSipp(calleeScenario, "callee", calleeAt, calleeExtra, seconds);
            if (!listening(calleeAt))
                ADD_FAILURE() << "the callee's sipp does not listen\n" << readFile(callee.out);
        }
        sSipp caller = startSipp(callerScenario, "caller", s_phonePort[0], callerExtra, seconds);
        const int boundMs = (seconds + 20) * 1000;
        run.callerStatus = finish(caller, boundMs);
        run.aLog = readFile(caller.messages);
        run.report = "--- caller\n" + readFile(caller.out) + run.aLog;
        if (calleeScenario != nullptr)
        {
            run.calleeStatus = finish(callee, boundMs);
            run.bLog = readFile(callee.messages);
            run.report += "--- callee\n" + readFile(callee.out) + run.bLog;
        }
        run.report += logs();
        return run;
    }

    // One phone of a call of several (runPhones): its sipp scenario, port
    // and options.
    struct sPhone
    {
        const char* name;
        const char* scenario;
        uint16_t port;
        std::string extra;
    };
    struct sPhonesRun
    {
        std::vector<int> status;      // sipp's exit status of each phone, 0 passed
        std::vector<std::string> log; // the messages of each phone
        std::string report;           // sipp's outputs and the node's logs, for a failure
    };
    // Runs the phones to their ends: all but the first listen first, then
    // the first places its call (sipp gives up after `seconds`).
    static sPhonesRun runPhones(const std::vector<sPhone>& phones, int seconds = 40)
    {
        sPhonesRun run;
        std::vector<sSipp> sipps(phones.size());
        for (std::size_t n = phones.size(); n-- > 0;)
        {
            const sPhone& p = phones[n];
            sipps[n] = startSipp(p.scenario, p.name, p.port, p.extra, seconds);
            if (n > 0 && !listening(p.port))
                ADD_FAILURE() << p.name << "'s sipp does not listen\n" << readFile(sipps[n].out);
        }
        for (std::size_t n = 0; n < phones.size(); ++n)
        {
            run.status.push_back(finish(sipps[n], (seconds + 20) * 1000));
            run.log.push_back(readFile(sipps[n].messages));
            run.report += std::string("--- ") + phones[n].name + "\n" + readFile(sipps[n].out) + run.log.back();
        }
        run.report += logs();
        return run;
    }

    // Both phones' scenarios ran to their end as written, and every message
    // the node sent them was framed once.
    static void expectPhonesPassed(const sCallRun& call, bool withCallee = true)
    {
        EXPECT_EQ(call.callerStatus, 0) << call.report;
        EXPECT_EQ(repeatedContentLength(call.aLog), "") << call.report;
        if (withCallee)
        {
            EXPECT_EQ(call.calleeStatus, 0) << call.report;
            EXPECT_EQ(repeatedContentLength(call.bLog), "") << call.report;
        }
    }

    // The start line of the first received message of a sipp message log
    // that carries more than one Content-Length (a peer may frame such a
    // message either way); "" when there is none.
    static std::string repeatedContentLength(const std::string& log)
    {
        static const std::string received = "message received";
        for (std::size_t at = log.find(received); at != std::string::npos; at = log.find(received, at + 1))
        {
            const std::size_t start = log.find("\n\n", at);
            if (start == std::string::npos)
                break;
            const std::size_t headersEnd = std::min(log.find("\r\n\r\n", start + 2), log.find("\n\n", start + 2));
            const std::string headers = log.substr(start + 2, headersEnd == std::string::npos ? std::string::npos
                                                                                            : headersEnd - start - 2);
            int count = 0;
            std::size_t lineStart = 0;
            while (lineStart < headers.size())
            {
                std::size_t lineEnd = headers.find('\n', lineStart);
                if (lineEnd == std::string::npos)
                    lineEnd = headers.size();
                std::string name = headers.substr(lineStart, headers.find(':', lineStart) - lineStart);
                if (headers.find(':', lineStart) < lineEnd)
                {
                    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                        name.pop_back();
                    for (char& c : name)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (name == "content-length" || name == "l")
                        ++count;
                }
                lineStart = lineEnd + 1;
            }
            if (count > 1)
                return headers.substr(0, headers.find('\n'));
        }
        return "";
    }

    // Waits until something listens on the UDP port of the callee (a loaded
    // machine may take seconds to start sipp).
    static bool listening(uint16_t port)
    {
        for (int waited = 0; waited < 30000; waited += 20)
        {
            if (portTaken(port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Whether a socket holds the UDP port. Read from the kernel's tables,
    // not tried with a socket of the test's own: such a probe, bound for a
    // moment while sipp starts, would make sipp's bind fail.
    static bool portTaken(uint16_t port) { return uagatenode::udpPortBound(port); }

    // The media port sipp is given (-mp) when it runs from the phone port:
    // sipp binds it and the port two above it. A block of three ports of
    // this process's own (see uagatenode::reservedPorts) for each phone
    // port, chosen at the first run from it: phones that run at the same
    // time never share one, and no other process is given one between two
    // runs. 0 when none is free.
    static uint16_t mediaPortFor(uint16_t phonePort)
    {
        static std::map<uint16_t, uint16_t> ports;
        uint16_t& media = ports[phonePort];
        if (media == 0)
            media = uagatenode::reservedPorts(3);
        return media;
    }

    // sipp's own ports besides the phone port: the media ports of the phone
    // port's block, and its control port (-cp) the one between them. (Left
    // to itself sipp takes the first free control port from 8888 on, a
    // range every sipp on the machine shares.)
    static std::string sippPortOptions(uint16_t phonePort)
    {
        const uint16_t media = mediaPortFor(phonePort);
        return "-mp " + std::to_string(media) + " -cp " + std::to_string(media + 1);
    }

    // Waits (bounded) until vytnode has started the program anew.
    static pid_t waitRestarted(const std::string& name, pid_t old)
    {
        for (int waited = 0; waited < 30000; waited += 20)
        {
            const pid_t now = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), name);
            if (now > 0 && now != old)
                return now;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

#ifdef VYT_CLOCK_PROGRAM
    // Moves the clock of a node started with "test-clock" in its node file
    // (suites whose target names the clock program).
    static bool advanceClock(int seconds)
    {
        const std::string cmd = std::string(VYT_CLOCK_PROGRAM) + " advance " + std::to_string(seconds) + " > " +
                                s_dir + "/vytclock.out 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
#endif

    static std::string logs()
    {
        return "--- vytnode.log\n" + readFile(s_dir + "/log/vytnode.log") + "--- uagate.trc (tail)\n" +
               tail(readFile(s_dir + "/log/uagate.trc")) + "--- callcored trace (tail)\n" +
               tail(readFile(s_dir + "/log/uce1.trc"));
    }
    static std::string tail(const std::string& text)
    {
        return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
    }

    // Further translation records of a fixture of its own (called once the
    // ports are chosen).
    static inline std::function<std::string()> s_extraSeed;
    // Further lines of the node file (programs, aliases) of a fixture of
    // its own.
    static inline std::function<std::string()> s_extraNode;
    // Further options of the transport process (" --tls-cert ..." of a
    // suite that takes TLS).
    static inline std::string s_transportArgs;
    // Run after the seeding, before the node starts (a suite's own data).
    static inline std::function<void()> s_beforeStart;
    // A translation-data file whose intercept records the node gets instead
    // of the fixture's own (a suite that runs the treatments of the
    // `make run` node: its sample translation data).
    static inline std::string s_treatmentsFrom;
    // Numbers of 2001-2004 whose endpoints must register to be called (the
    // registration-required attribute in the translation data, as the
    // `make run` node's DYNAMIC subscribers have it).
    static inline std::set<int> s_mustRegister;
    static inline std::string s_dir;
    static inline std::string s_startFailures;  // what went wrong when the suite's node started
    // The call objects of the node with no call going (see takeIdleMark),
    // and the name of the test that ran last on it.
    static inline tPoolCounts s_idlePools{};
    static inline int s_idleStoredCalls = 0;
    static inline bool s_idleTaken = false;
    static inline std::string s_lastTest;
    static inline pid_t s_node = -1;
    static inline uint16_t s_port = 0;
    static constexpr int kPhones = 4;
    // The SIP port of the phone of 2001 + i.
    static inline uint16_t s_phonePort[kPhones] = {};
    // The loopback address each phone uses (a fixture of its own may place
    // them apart before the node starts).
    static inline std::string s_phoneHost[kPhones] = {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"};
    // The address the phones send to (the node's SIP address).
    static inline std::string s_nodeHost = "127.0.0.1";
    // The call engines' lines of the node file (programs and the aliases
    // "ucebk<n>" and "ucerr") in place of the one engine "uce1" and its
    // aliases; the further engines the start waits for.
    static inline std::function<std::string()> s_engineNode;
    static inline std::vector<std::string> s_extraEngines;
    static void replaceEngineLines(const std::string& file, const std::string& engines)
    {
        std::istringstream in(readFile(file));
        std::string kept;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("program uce1 ", 0) != 0 && line != "alias ucebk1 backup uce1" &&
                line != "alias ucerr roundrobin ucebk1")
                kept += line + "\n";
        std::ofstream(file) << kept << engines;
    }
    static std::string phoneHostOf(uint16_t port)
    {
        for (int n = 0; n < kPhones; ++n)
            if (s_phonePort[n] == port)
                return s_phoneHost[n];
        return "127.0.0.1";
    }
};

// The process id vytnode last logged for the program ("started NAME (pid N)"
// or "restarted NAME (pid N)"), -1 when there is none.
inline pid_t lastLoggedPid(const std::string& log, const std::string& name)
{
    const std::regex started("started " + name + " \\(pid ([0-9]+)\\)");
    pid_t pid = -1;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), started); it != std::sregex_iterator(); ++it)
        pid = static_cast<pid_t>(std::atol((*it)[1].str().c_str()));
    return pid;
}

// The time of day, in seconds, at which sipp logged the first message of
// its message log whose first line starts with the text; -1 without one.
inline double loggedAt(const std::string& log, const std::string& start)
{
    const std::size_t pos = log.find("\n" + start);
    if (pos == std::string::npos)
        return -1;
    // Each message follows a line "----...---- YYYY-MM-DD hh:mm:ss.uuuuuu"
    // and a line that says whether it was sent or received.
    const std::size_t stamp = log.rfind("----- ", pos);
    int h = 0, m = 0;
    double sec = 0;
    if (stamp == std::string::npos ||
        std::sscanf(log.c_str() + stamp + 6, "%*d-%*d-%*d %d:%d:%lf", &h, &m, &sec) != 3)
        return -1;
    return h * 3600.0 + m * 60.0 + sec;
}

// A whole copy of an SQLite file of a node into another node's folder: what
// its write-ahead log holds included (a copy of the file alone would miss
// every write not yet checkpointed). An error text, or "".
inline std::string copyDatabase(const std::string& from, const std::string& to)
{
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    std::string error;
    if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        error = from + ": " + sqlite3_errmsg(src);
    else if (sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        error = to + ": " + sqlite3_errmsg(dst);
    else
    {
        sqlite3_busy_timeout(src, 5000);
        sqlite3_busy_timeout(dst, 5000);
        sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
        if (backup == nullptr)
            error = to + ": " + sqlite3_errmsg(dst);
        else
        {
            int rc = SQLITE_OK;
            while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(10);
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                error = from + " -> " + to + ": " + sqlite3_errstr(rc);
        }
    }
    sqlite3_close(dst);
    sqlite3_close(src);
    return error;
}

// Sends one UDP datagram from a socket of its own to host:port (a phone's
// sipp, to wake a scenario waiting for a request): false when it did not go
// whole.
inline bool sendDatagram(const std::string& text, const std::string& host, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    const bool sent = ::inet_pton(AF_INET, host.c_str(), &to.sin_addr) == 1 &&
                      ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                          static_cast<ssize_t>(text.size());
    ::close(fd);
    return sent;
}

// The value of the first header line of a message that is `name` (any case)
// and a colon ("" when it has none). A plain scan of the lines: the tests
// read headers of every message of long sipp logs while they wait.
inline std::string header(const std::string& msg, const std::string& name)
{
    for (std::size_t at = 0; at < msg.size();)
    {
        const bool named = msg.size() - at > name.size() && msg[at + name.size()] == ':' &&
                           std::equal(name.begin(), name.end(), msg.begin() + static_cast<std::ptrdiff_t>(at),
                                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                                  std::tolower(static_cast<unsigned char>(b)); });
        if (named)
        {
            std::size_t from = at + name.size() + 1;
            while (from < msg.size() && (msg[from] == ' ' || msg[from] == '\t'))
                ++from;
            return msg.substr(from, msg.find_first_of("\r\n", from) - from);
        }
        const std::size_t next = msg.find('\n', at);
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    return std::string();
}

// Wakes a caller's call held by call_uac_until_message.xml: a MESSAGE to the
// caller's phone at its address (loopback unless given) and port with the
// Call-ID and To of the 200 the caller got (its BYE takes that To, so it
// carries the dialog's tags). False when the datagram did not go.
inline bool wakeHeldCall(const std::string& answer, uint16_t callerPort, const std::string& callerHost = "127.0.0.1")
{
    const std::string callId = header(answer, "Call-ID");
    const std::string wake = "MESSAGE sip:2001@127.0.0.1:" + std::to_string(callerPort) + " SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-wake-" + callId + "\r\n"
                             "From: <sip:test@127.0.0.1>;tag=wake\r\nTo: " + header(answer, "To") + "\r\n"
                             "Call-ID: " + callId + "\r\nCSeq: 1 MESSAGE\r\nContent-Length: 0\r\n\r\n";
    return sendDatagram(wake, callerHost, callerPort);
}

// The messages of one side's message log whose first line starts with the
// text (a request's method or a response's "SIP/2.0 <code>"). A received
// response whose Call-ID is in no message this side sent answers no request
// of it: it is a late repeat meant for the sipp that had the port before
// (the node repeats an unacknowledged final answer) and is passed over;
// requests of the node all count (it may open a dialog of its own). A message
// repeated byte for byte is a retransmission (either side resends over UDP
// when the other is slow to answer): it is listed once.
inline std::vector<std::string> messagesStartingWith(const std::string& log, const std::string& start)
{
    // Each entry of the log: a line "----- <time>", a line saying whether
    // the message was sent or received, then the message.
    struct sLogEntry
    {
        bool sent;
        std::string text;
    };
    std::vector<sLogEntry> entries;
    const std::string text = "\n" + log;
    std::size_t pos = text.find("\n-----");
    while (pos != std::string::npos)
    {
        const std::size_t next = text.find("\n-----", pos + 1);
        const std::string block = text.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        const std::size_t kindEnd = block.find('\n', block.find('\n') + 1);
        const std::string kind = block.substr(0, kindEnd);
        std::size_t body = kindEnd == std::string::npos ? std::string::npos : block.find_first_not_of("\r\n", kindEnd);
        if (body != std::string::npos)
            entries.push_back({kind.find("message sent") != std::string::npos, block.substr(body)});
        pos = next;
    }
    std::vector<std::string> ownCalls;
    for (const sLogEntry& e : entries)
        if (e.sent)
            ownCalls.push_back(header(e.text, "Call-ID"));
    std::vector<std::string> found;
    for (sLogEntry& e : entries)
    {
        if (e.text.compare(0, start.size(), start) != 0)
            continue;
        if (!e.sent && e.text.compare(0, 8, "SIP/2.0 ") == 0 &&
            std::find(ownCalls.begin(), ownCalls.end(), header(e.text, "Call-ID")) == ownCalls.end())
            continue;
        while (!e.text.empty() && (e.text.back() == '\n' || e.text.back() == '\r'))
            e.text.pop_back();
        if (std::find(found.begin(), found.end(), e.text) == found.end())
            found.push_back(std::move(e.text));
    }
    return found;
}

// The responses among those whose CSeq names the method.
inline std::vector<std::string> answersTo(const std::vector<std::string>& responses, const std::string& method)
{
    std::vector<std::string> found;
    for (const std::string& m : responses)
        if (header(m, "CSeq").find(method) != std::string::npos)
            found.push_back(m);
    return found;
}

inline std::string tagOf(const std::string& value)
{
    const std::regex tag(";tag=([^;> \t]+)");
    std::smatch m;
    return std::regex_search(value, m, tag) ? m[1].str() : std::string();
}
} // namespace uagatecall
