// The call fixture's node: started and seeded for a suite, its pools, store,
// records and logs read for the checks after a call, the phones' sipp runs.
#include "uagateCallFixture.h"

#include <cstdlib>
#include <spawn.h>

// Runs a node of its own in a temporary folder for a suite and plays the phones against it with
// sipp. startCallNode writes the configuration, seeds the databases, starts the processes, probes
// the SIP port and records what the idle node holds; SetUp compares against that record before a
// test runs. A test takes markNode before its calls, runs runCall or runPhones, and hands the mark
// to one of the expect methods, which wait for the node to return to it. The node's state is
// static, so one node at a time is current, and hooks, hosts and ports must be in place before the
// steps that read them.
extern char** environ;

namespace uagatecall
{
// The hooks are read while the node starts, so a suite sets them before startCallNode; one left
// empty is skipped. This one's text goes into the seed file, after the fixture's own lines.
std::function<std::string()> UagateCall::s_extraSeed;
std::function<std::string()> UagateCall::s_extraNode;
std::string UagateCall::s_transportArgs;
std::function<void()> UagateCall::s_beforeStart;
std::string UagateCall::s_treatmentsFrom;
// Holds subscriber numbers, not phone indexes: 2002 in the set gives the second phone's endpoint
// line the extra attrs field.
std::set<int> UagateCall::s_mustRegister;
std::string UagateCall::s_dir;
// Empty means that the last start succeeded; any text makes SetUp fail every test of the suite
// with it.
std::string UagateCall::s_startFailures;
// The idle counts mean something only while s_idleTaken is true; startCallNode clears that flag
// first, so counts of an earlier node are not compared with a new one.
tPoolCounts UagateCall::s_idlePools{};
int UagateCall::s_idleStoredCalls = 0;
bool UagateCall::s_idleTaken = false;
std::string UagateCall::s_lastTest;
pid_t UagateCall::s_node = -1;
uint16_t UagateCall::s_port = 0;
// Index n belongs to number 2001 + n in the seed. The ports are zero until startCallNodeSteps
// reserves them.
uint16_t UagateCall::s_phonePort[UagateCall::kPhones] = {};
std::string UagateCall::s_phoneHost[UagateCall::kPhones] = {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"};
std::string UagateCall::s_nodeHost = "127.0.0.1";
// When set, its text takes the place of the default engine lines in node.conf. The start still
// waits for a process named uce1, and then for each name in s_extraEngines.
std::function<std::string()> UagateCall::s_engineNode;
std::vector<std::string> UagateCall::s_extraEngines;

void UagateCall::TearDownTestSuite()
{
    uagatenode::stopNode(s_node);
    keepNodeDir(s_dir);
    // A suite's tests may point this process's data access at its node's
    // database; the next suite's node is seeded through its own folder,
    // which a path left set here would override.
    DAL::dalSetDbPath("");
}

// Does nothing unless the variable is set and not empty. The copy goes into a subfolder named
// after the node's folder, so suites do not mix: /keep and /tmp/uagatecall.x give
// /keep/uagatecall.x.
void UagateCall::keepNodeDir(const std::string& dir)
{
    if (const char* keep = std::getenv("UAGATECALL_KEEP_NODE"); keep != nullptr && *keep != '\0')
    {
        // File by file: one that cannot be copied (a server's socket, a file
        // gone meanwhile) is left out, and the rest still kept.
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path to = fs::path(keep) / fs::path(dir).filename();
        fs::create_directories(to, ec);
        for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        {
            // An error of the walk itself lands in ec and ends the loop; an error of a single
            // entry lands here and costs just that entry.
            std::error_code one;
            const fs::path target = to / fs::relative(it->path(), dir, one);
            if (it->is_directory(one))
                fs::create_directories(target, one);
            else if (it->is_regular_file(one))
                fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, one);
        }
    }
}

// A fatal failure here makes gtest skip the test body, so no test runs on a node that did not
// start or that still holds an earlier test's call.
void UagateCall::SetUp()
{
    if (!s_startFailures.empty())
        FAIL() << "the node of the suite did not start:\n" << s_startFailures;
    // The name is swapped before the early return below, so that the next test can still name this
    // one as the source of a leak.
    const std::string earlier = s_lastTest;
    s_lastTest = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!s_idleTaken)
        return;
    // The result of the wait is not used: callsLeft is asked once more for the text to print, and
    // a call freed at the last moment then lets the test go on.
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

// An ASSERT only returns from the function it stands in, so the steps live in a function of their
// own and their failures are caught here as text. SetUp reports that text in each test, where a
// failure during suite set-up would be tied to no test.
void UagateCall::startCallNode(const std::string& extraConfig)
{
    // A node's own mark, taken once it has settled; what it holds beyond
    // that comes of the test that started it, if one did.
    s_idleTaken = false;
    // Null when no test is running, as during the set-up of a suite; the name then stays empty and
    // SetUp speaks of the node's start instead.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    s_lastTest = test != nullptr ? test->name() : "";
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        startCallNodeSteps(extraConfig);
    }
    // Emptied first, so that a suite that starts well does not inherit the failures of an earlier
    // one.
    s_startFailures.clear();
    for (int i = 0; i < failures.size(); ++i)
    {
        const ::testing::TestPartResult& r = failures.GetTestPartResult(i);
        s_startFailures += std::string(r.file_name() != nullptr ? r.file_name() : "") + ":" +
                           std::to_string(r.line_number()) + ": " + r.message() + "\n";
    }
}

// The order matters: the ports are chosen before the configuration and the seed that carry them,
// and all files exist before the node starts. A failed ASSERT leaves before takeIdleMark, so
// s_idleTaken stays false.
void UagateCall::startCallNodeSteps(const std::string& extraConfig)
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
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // replaceEngineLines reads it back. s_transportArgs follows the program path with no blank
    // added here. The three engine lines are matched by their text in replaceEngineLines: change
    // them in both places.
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
    // The port written here is the one startSipp sends to. The store sizes and the key base come
    // from the same helper that later tells this process where to find the node's shared memory.
    std::ofstream(s_dir + "/etc/config") << "Vyt/Trace/SIP = 0xffff\n"
                                         << "Vyt/Trace/UCE = 0xffff\n"
                                         << "Quv/Sip/IpPort = " << s_port << "\n"
                                         << "SipAddress/1/IPv4 = 127.0.0.1\n"
                                         << "SipAddress/Failover = VytFalse\n"
                                         << "Quv/Main/Cluster = VytFalse\n"
                                         << "Quv/Sip/NumberOfProcessThread = 2\n"
                                         << "Quv/Sip/sip_max_calls = 200\n"
                                         << uagatenode::storeSizes() << uagatenode::keyBaseLine() << extraConfig;
    std::filesystem::copy_file(MEDIASRV_PLUGIN, s_dir + "/callp/lib/services/libmediasrv.so");
    seedSubscribers();
    // Runs when the configuration and the databases are written and no process has started yet, so
    // it can still change any file that the node reads at its start.
    if (s_beforeStart)
        s_beforeStart();
    ::setenv("QUV_HOME", s_dir.c_str(), 1);
    s_node = uagatenode::startNode(s_dir);
    ASSERT_GT(s_node, 0);
    ASSERT_TRUE(uagatenode::waitReady("uce1")) << readFile(s_dir + "/log/vytnode.log");
    for (const std::string& engine : s_extraEngines)
        ASSERT_TRUE(uagatenode::waitReady(engine.c_str())) << readFile(s_dir + "/log/vytnode.log");
    ASSERT_TRUE(uagatenode::waitReady("uagate11")) << readFile(s_dir + "/log/vytnode.log");
    // Must come before the first poolCounts below: from here on this process looks for the pools
    // under the node's own shared memory keys.
    sipSetShmKeyBase(uagatenode::ownKeyBase());
    // An answered OPTIONS shows the SIP port open; the start-up reports
    // uagate wrote before it are in the operator log by then, so the
    // checks after a call see only what the call caused. On a loaded
    // machine the first OPTIONS may go unanswered while uagate still
    // opens its port: the probe is repeated until one is answered
    // (bounded).
    int probed = -1;
    std::string probeOut;
    // Taken before the first probe, so that the wait after the loop has a state to return to that
    // no probe has touched.
    const tPoolCounts beforeProbe = poolCounts();
    // The loop ends with the first sipp run that exits with 0. The attempts share one output file
    // name, so each output is added to probeOut before the next attempt starts.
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

// Also called by SetUp after it has found a leak, which makes the leaked objects part of the new
// idle state.
void UagateCall::takeIdleMark()
{
    s_idlePools = poolCounts();
    s_idleStoredCalls = storedCalls();
    s_idleTaken = true;
}

// An empty result means idle. The comparison is for equality, so a pool that holds fewer objects
// than at the mark is reported too. Three in use against two at the mark reads "=3 (idle 2)" after
// the pool's name.
std::string UagateCall::callsLeft()
{
    std::string text;
    const tPoolCounts now = poolCounts();
    for (const t_dynShmEnum type : kCallPools)
        if (now[type] != s_idlePools[type])
            text += std::string(dynShmStr[type]) + "=" + std::to_string(now[type]) + " (idle " +
                    std::to_string(s_idlePools[type]) + ") ";
    // poolCounts keeps the UPDATE handlers in the slot after the last pool, so the number of pool
    // types is also their index.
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

// Needs s_dir and the phone ports already set. For n = 0 it writes endpoint 1, alias and
// subscriber 2001, and a contact at s_phoneHost[0] and s_phonePort[0].
void UagateCall::seedSubscribers()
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
    // The suite gets either these built-in treatments or those of the sample file, never both.
    // From the sample, only lines that begin with "intercept " are taken, so its endpoints and
    // subscribers cannot clash with the phones seeded above.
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
    // Closed by hand, because xlaSeedFile opens the file by its name, and lines still in the
    // stream's buffer would be missing from it.
    out.close();
    ::setenv("XLA_DB_FILE", (s_dir + "/data/translation.db").c_str(), 1);
    ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
    std::string error;
    ASSERT_EQ(XLA::xlaSeedFile(seed, error), 0) << error;
    ::unsetenv("XLA_DB_FILE");
    ::unsetenv("DAL_DB_FILE");
}

// The counters are read one after the other while the node runs, so the result is no snapshot of a
// single moment. That is why the checks poll it until it settles.
tPoolCounts UagateCall::poolCounts()
{
    tPoolCounts counts{};
    const sDynShmStatus* status = dynShmStatusForReader();
    for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
        counts[i] = status[i].m_elementsInUse;
    counts[DYN_SHM_NUM_FREE_LIST_TYPES] = dynShmUpdateHandlersForReader();
    return counts;
}

// One-sided on purpose: with a mark of {5, 2}, {4, 2} counts as back and {5, 3} does not. An
// object that was held at the mark and freed during the call is no leak.
bool UagateCall::poolsBack(const tPoolCounts& mark, const tPoolCounts& now)
{
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] > mark[i])
            return false;
    return true;
}

std::string UagateCall::describe(const tPoolCounts& counts)
{
    std::string text;
    for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
        text += std::string(dynShmStr[i]) + "=" + std::to_string(counts[i]) + " ";
    text += "UPDATE handlers=" + std::to_string(counts[DYN_SHM_NUM_FREE_LIST_TYPES]);
    return text;
}

// Returns -1 when the pipe, the child or the opening of the store fails, so a caller cannot take a
// failure for an empty store.
int UagateCall::storedCalls()
{
    // A process keeps the engine store it opened first until it ends: this
    // one would go on reading the store of the first suite's node. A child
    // that has opened none reads the store of the node running now.
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(fds[0]);
        void* handle = nullptr;
        int slots = 0, used = 0, total = 0;
        // Stays -1 unless the store opens; the parent then receives the same value that it uses
        // for its own failures.
        int count = -1;
        if (VytCtxNamesSetup(UCE_CONTEXT_TYPE_CALL, 0, 0, &handle, &slots, &used, &total) == 0)
        {
            std::free(handle);
            count = total;
        }
        // The child leaves through _exit, which runs no exit handlers and flushes no stdio buffers
        // copied from the test process; otherwise buffered test output could appear twice.
        const bool written = ::write(fds[1], &count, sizeof count) == sizeof count;
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent has closed its copy of the write end by now. Without that, a child that died
    // before writing would leave the read below waiting for ever instead of seeing the end of the
    // pipe.
    int count = -1;
    if (pid < 0 || ::read(fds[0], &count, sizeof count) != sizeof count)
        count = -1;
    ::close(fds[0]);
    // Collects the child. The function is called from polling loops, which would otherwise leave a
    // zombie for each round.
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return count;
}

// Rows come in the order of their id, so the row at index n is the first one written after a mark
// that counted n records. A database that does not exist yet gives an empty list, since a
// read-only open does not create it.
std::vector<sCdrRow> UagateCall::cdrRows()
{
    std::vector<sCdrRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((s_dir + "/data/cdr.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        // The node may be writing a record at this moment; the read then waits up to two seconds
        // for the lock instead of failing at once.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT kind, orig_dn, dest_dn, start_sec, answer_sec, release_sec, duration_sec, "
                               "complete FROM usc_cdr ORDER BY id",
                               -1, &st, nullptr) == SQLITE_OK)
        {
            while (sqlite3_step(st) == SQLITE_ROW)
            {
                // A NULL column gives a null pointer, from which no std::string may be built. The
                // text is copied because sqlite's pointer is only good until the next step.
                auto text = [&](int i) {
                    const unsigned char* t = sqlite3_column_text(st, i);
                    return t != nullptr ? std::string(reinterpret_cast<const char*>(t)) : std::string();
                };
                rows.push_back({text(0), text(1), text(2), sqlite3_column_int64(st, 3),
                                sqlite3_column_int64(st, 4), sqlite3_column_int64(st, 5),
                                sqlite3_column_int64(st, 6), sqlite3_column_int64(st, 7)});
            }
        }
        // Both calls accept null, and a failed open can still leave a handle to close, so the
        // clean-up runs on every path.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

std::string UagateCall::operatorLog()
{
    return readFile(s_dir + "/log/operator.log");
}

// A test can shift the node's clock through the file read here. The offset is in nanoseconds:
// 90000000000 moves the result by 90 s. Times in call records must be compared with this clock,
// not with the machine's.
std::time_t UagateCall::nodeTime()
{
    std::int64_t offset = 0;
    if (!vyt::movedClockRead(s_dir + "/run/test-clock", offset))
        offset = 0;
    return std::time(nullptr) + static_cast<std::time_t>(offset / 1000000000);
}

// Take it right before the calls to be checked: whatever happens between the mark and the check is
// charged to them.
sNodeMark UagateCall::markNode()
{
    sNodeMark mark;
    mark.pools = poolCounts();
    mark.storedCalls = storedCalls();
    mark.records = cdrRows().size();
    mark.operatorLogSize = operatorLog().size();
    char stamp[64];
    // The last character of the stamp is left off. If no stamp could be formatted the text is
    // empty, and every line then passes the time comparison in operatorLogSince.
    const std::size_t length = vyt::formatTimeStamp(stamp, sizeof stamp);
    mark.operatorLogStamp.assign(stamp, length > 0 ? length - 1 : 0);
    mark.at = nodeTime();
    return mark;
}

// A line counts when it lies beyond the size at the mark and its stamp is not earlier than the
// mark's. The second test drops lines that were stamped before the mark but reached the file after
// it. The stamps are compared as text from the start of the line.
std::string UagateCall::operatorLogSince(const sNodeMark& mark)
{
    const std::string log = operatorLog();
    std::istringstream lines(log.size() > mark.operatorLogSize ? log.substr(mark.operatorLogSize) : "");
    // Matches the end of a line such as " ... repeated 3 more times in 60 s". Such a summary may
    // count messages from before the mark, so it is not charged to the call.
    static const std::regex summary(R"( \.\.\. repeated [0-9]+ more times? in [0-9]+ s$)");
    std::string since;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, mark.operatorLogStamp.size(), mark.operatorLogStamp) >= 0 &&
            !std::regex_search(line, summary))
            since += line + "\n";
    return since;
}

// The condition is asked once more after the deadline, so it is evaluated at least once even with
// a timeout of 0, and a change during the last sleep still counts. The timeout does not interrupt
// a condition that is slow itself.
bool UagateCall::waitFor(const std::function<bool()>& condition, int timeoutMs)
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

// An empty result means that the numbers agree. The two are read at different moments, so a busy
// node can differ briefly; expectAllPublished waits for that to pass.
std::string UagateCall::unpublishedPools()
{
    std::string text;
    const sDynShmStatus* status = dynShmStatusForReader();
    for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
    {
        // Overflow blocks are never published: their marks only name takers.
        if (i == DYN_SHM_OVERFLOW)
            continue;
        const int published = sipShmMarks::publishedForReader(static_cast<t_dynShmEnum>(i));
        // A negative count is no number to compare with, so such a pool is passed over.
        if (published >= 0 && published != status[i].m_elementsInUse)
            text += std::string(dynShmStr[i]) + ": " + std::to_string(status[i].m_elementsInUse) + " in use, " +
                    std::to_string(published) + " published ";
    }
    return text;
}

void UagateCall::expectAllPublished()
{
    waitFor([] { return unpublishedPools().empty(); }, 5000);
    EXPECT_EQ(unpublishedPools(), "");
}

void UagateCall::expectPoolsBack(const sNodeMark& before)
{
    waitFor([&] { return poolsBack(before.pools, poolCounts()); });
    EXPECT_TRUE(poolsBack(before.pools, poolCounts()))
        << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts());
    expectAllPublished();
}

// For exactly one call since the mark. The texts in expectedErrors are allowed, not required: a
// listed error that does not appear is no failure.
void UagateCall::expectCallCleared(const sNodeMark& before, const sExpectedRecord& expected,
                                   std::initializer_list<const char*> expectedErrors)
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
        // Records are only appended to the list, so with three rows at the mark the call's own
        // record is rows[3].
        const sCdrRow& r = rows[before.records];
        EXPECT_EQ(r.kind, "final");
        EXPECT_EQ(r.orig, expected.orig);
        EXPECT_EQ(r.dest, expected.dest);
        // One second of slack at both ends, since these are whole seconds taken by different
        // processes.
        EXPECT_GE(r.startSec, before.at - 1);
        EXPECT_GE(r.releaseSec, r.startSec);
        EXPECT_LE(r.releaseSec, now + 1);
        if (expected.answered)
        {
            EXPECT_GE(r.answerSec, r.startSec);
            EXPECT_LE(r.answerSec, r.releaseSec);
            // Whole seconds can differ by one from a duration measured more finely: answered at
            // 10.9 and released at 12.1 gives 12 - 10 = 2, while 1.2 s rounds down to 1.
            EXPECT_NEAR(r.durationSec, r.releaseSec - r.answerSec, 1);
        }
        else
        {
            EXPECT_EQ(r.answerSec, 0) << "an unanswered call has no answer time";
        }
        // Only the low byte is compared, so 300 (256 + 44) counts as 44. For an answered call
        // expected.cause is not looked at.
        EXPECT_EQ(r.complete & 0xFF, expected.answered ? 44 : expected.cause);
    }

    std::string unexpected;
    std::istringstream lines(operatorLogSince(before));
    // The blank after the digit keeps two-digit severities out: " sev=3 " matches, " sev=12 " does
    // not.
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

// For several calls that may end in any order. Each entry reads "2001->2002 44": caller, called
// number and the low byte of the completion code. As a multiset it also counts equal calls. Times
// are not checked here.
void UagateCall::expectCallsCleared(const sNodeMark& before, std::multiset<std::string> expected,
                                    std::initializer_list<const char*> expectedErrors)
{
    waitFor([&] {
        // The wait asks for equal pools, the check below only for no more than before. If a pool
        // ends up lower than at the mark, the wait runs to its timeout and the check can still
        // pass.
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
    {
        if (!std::regex_search(line, std::regex(" sev=[0-3] ")))
            continue;
        bool known = false;
        for (const char* text : expectedErrors)
            known = known || line.find(text) != std::string::npos;
        if (!known)
            errors += line + "\n";
    }
    EXPECT_EQ(errors, "") << "errors in the operator log during the calls";
}

// The name picks the output and message files, so phones that run at the same time need different
// names. ownPort selects the host and the media ports as well.
sSipp UagateCall::startSipp(const char* scenario, const char* name, uint16_t ownPort, const std::string& extra,
                            int sippSeconds)
{
    sSipp run;
    run.out = s_dir + "/" + name + ".out";
    run.messages = s_dir + "/" + name + ".msg";
    // Names are reused from call to call; without this the messages of an earlier run could be
    // read as those of a run that wrote none.
    std::filesystem::remove(run.messages);
    const std::string cmd = uagatenode::sippCommand(
        scenario[0] == '/' ? std::string(scenario) : std::string(UAGATE_SIPP_DIR) + "/" + scenario, ownPort,
        s_port, run.out,
        sippPortOptions(ownPort) + " -trace_msg -message_file " + run.messages + " " + extra,
        sippSeconds, sippSeconds + 10, phoneHostOf(ownPort), s_nodeHost);
    run.pid = spawn(cmd);
    return run;
}

// The shell is replaced by the command through exec, so the returned pid and its exit status are
// the command's own. The text must therefore be one simple command. Returns -1 when nothing could
// be started.
pid_t UagateCall::spawn(const std::string& cmd)
{
    const std::string line = "exec " + cmd;
    // Spawned, not forked: this process, which carries the sanitizers'
    // runtime and the instrumented libraries, is large, and a fork copies its
    // page tables only for the shell to drop them at its exec.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose id is its own pid. finish and stop
    // rely on this when they signal -pid to reach the children of sipp too.
    posix_spawnattr_setpgroup(&attr, 0);
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(line.c_str()),
                          nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attr);
    return pid;
}

// Gives the exit status, or -1 when the process was ended by a signal or had to be killed at the
// timeout. The process is collected here, so call it once for a run.
int UagateCall::finish(sSipp& run, int timeoutMs)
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

void UagateCall::stop(sSipp& run, uint16_t port)
{
    ::kill(run.pid, SIGTERM);
    ::kill(-run.pid, SIGTERM);
    finish(run, 20000);
    // The leader may be gone while another process of its group still holds the port. The next
    // sipp on that port could not bind it, so the rest of the group is killed if the port stays
    // taken.
    if (!waitFor([port] { return !portTaken(port); }, 20000))
        ::kill(-run.pid, SIGKILL);
    waitFor([port] { return !portTaken(port); }, 5000);
}

// The callee starts first and must be bound before the caller sends, or the INVITE would find no
// one at its port. Without a callee scenario only the caller runs, and the callee's fields keep
// their initial values.
sCallRun UagateCall::runCall(const char* calleeScenario, const char* callerScenario,
                             const std::string& callerExtra, int seconds, const std::string& calleeExtra,
                             uint16_t calleePort)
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
    // Longer than the limits that startSipp passes on, so that sipp can normally end by itself: 30
    // s gives it 30 and 40, and finish kills it only after 50.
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

// Phones start from the last to the first, so that phones[0], the one to begin the call, starts
// once all others listen. Status and log come back in the order given.
UagateCall::sPhonesRun UagateCall::runPhones(const std::vector<sPhone>& phones, int seconds)
{
    sPhonesRun run;
    std::vector<sSipp> sipps(phones.size());
    for (std::size_t n = phones.size(); n-- > 0;)
    {
        const sPhone& p = phones[n];
        sipps[n] = startSipp(p.scenario, p.name, p.port, p.extra, seconds);
        // The first phone is not waited for, as no phone is started after it.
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

// Checks, in the callee's log, that the node confirmed the answer and then hung up within the same
// dialog. ACK and BYE must carry the INVITE's Call-ID, the node's tag in From and the callee's tag
// in To.
void UagateCall::expectCrossedAnswerEnded(const std::string& calleeLog)
{
    const auto invite = messagesStartingWith(calleeLog, "INVITE ");
    // A 200 may answer other requests too, so only those to the INVITE are kept. There may be
    // several, since a 200 is sent again until its ACK arrives.
    const auto ok = answersTo(messagesStartingWith(calleeLog, "SIP/2.0 200"), "INVITE");
    const auto ack = messagesStartingWith(calleeLog, "ACK ");
    const auto bye = messagesStartingWith(calleeLog, "BYE ");
    ASSERT_EQ(invite.size(), 1u) << calleeLog;
    ASSERT_FALSE(ok.empty()) << calleeLog;
    ASSERT_EQ(ack.size(), 1u) << calleeLog;
    ASSERT_EQ(bye.size(), 1u) << calleeLog;
    const std::string calleeTag = tagOf(header(ok.front(), "To"));
    const std::string nodeTag = tagOf(header(invite.front(), "From"));
    const long inviteSeq = std::atol(header(invite.front(), "CSeq").c_str());
    for (const std::string& m : {ack.front(), bye.front()})
    {
        EXPECT_EQ(header(m, "Call-ID"), header(invite.front(), "Call-ID")) << m;
        EXPECT_EQ(tagOf(header(m, "From")), nodeTag) << m;
        EXPECT_EQ(tagOf(header(m, "To")), calleeTag) << m;
    }
    EXPECT_EQ(std::atol(header(ack.front(), "CSeq").c_str()), inviteSeq);
    // The ACK repeats the number of the INVITE, while the BYE is a new request and needs a higher
    // one: INVITE 1, ACK 1, BYE 2. atol stops at the blank before the method name.
    EXPECT_GT(std::atol(header(bye.front(), "CSeq").c_str()), inviteSeq);
}

void UagateCall::expectPhonesPassed(const sCallRun& call, bool withCallee)
{
    EXPECT_EQ(call.callerStatus, 0) << call.report;
    EXPECT_EQ(repeatedContentLength(call.aLog), "") << call.report;
    if (withCallee)
    {
        EXPECT_EQ(call.calleeStatus, 0) << call.report;
        EXPECT_EQ(repeatedContentLength(call.bLog), "") << call.report;
    }
}

// Returns the first line of the first received message that has more than one Content-Length
// header, or an empty text. Messages that sipp sent itself are not looked at.
std::string UagateCall::repeatedContentLength(const std::string& log)
{
    static const std::string received = "message received";
    for (std::size_t at = log.find(received); at != std::string::npos; at = log.find(received, at + 1))
    {
        const std::size_t start = log.find("\n\n", at);
        if (start == std::string::npos)
            break;
        // The headers end at the first empty line, in either style of line end. npos is the
        // largest value, so min picks the one that was found; if neither was, the rest of the log
        // is taken.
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
            // In a line without a colon the search runs on into a later line; this test keeps such
            // a name from being counted.
            if (headers.find(':', lineStart) < lineEnd)
            {
                // SIP allows blanks before the colon and any case in header names, and "l" is the
                // short form of Content-Length, so all of these must count as the same header.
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

bool UagateCall::listening(uint16_t port)
{
    for (int waited = 0; waited < 30000; waited += 20)
    {
        if (portTaken(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool UagateCall::portTaken(uint16_t port)
{
    return uagatenode::udpPortBound(port);
}

// A phone keeps its media ports for the life of the test program, so repeated calls do not use up
// new ones. operator[] creates a missing entry as 0, which marks it as not yet reserved.
uint16_t UagateCall::mediaPortFor(uint16_t phonePort)
{
    static std::map<uint16_t, uint16_t> ports;
    uint16_t& media = ports[phonePort];
    if (media == 0)
        media = uagatenode::reservedPorts(3);
    return media;
}

std::string UagateCall::sippPortOptions(uint16_t phonePort)
{
    const uint16_t media = mediaPortFor(phonePort);
    // For media port 40000 this gives "-mp 40000 -cp 40001". With media and control ports of its
    // own, a sipp does not compete for them with another one running beside it.
    return "-mp " + std::to_string(media) + " -cp " + std::to_string(media + 1);
}

// Pass the pid that was logged before the process was brought down; the first different one ends
// the wait. Returns -1 if none is logged within about 30 s.
pid_t UagateCall::waitRestarted(const std::string& name, pid_t old)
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

std::string UagateCall::logs()
{
    return "--- vytnode.log\n" + readFile(s_dir + "/log/vytnode.log") + "--- uagate traces (tail)\n" +
           tail(uagateTraces(s_dir)) + "--- callcored trace (tail)\n" +
           tail(readFile(s_dir + "/log/uce1.trc"));
}

std::string UagateCall::tail(const std::string& text)
{
    return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
}

// The file is read completely before it is opened for writing, which empties it. The program line
// is matched by its beginning, as a path follows, the aliases as whole lines. The new lines go to
// the end.
void UagateCall::replaceEngineLines(const std::string& file, const std::string& engines)
{
    std::istringstream in(readFile(file));
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("program uce1 ", 0) != 0 && line != "alias ucebk1 backup uce1" &&
            line != "alias ucerr roundrobin ucebk1")
            kept += line + "\n";
    std::ofstream(file) << kept << engines;
}

// A port that belongs to none of the phones gets the loopback address.
std::string UagateCall::phoneHostOf(uint16_t port)
{
    for (int n = 0; n < kPhones; ++n)
        if (s_phonePort[n] == port)
            return s_phoneHost[n];
    return "127.0.0.1";
}

// The log grows with each start, so the last match is the current process: pid 100 and later 140
// gives 140. The name goes into the pattern as it is and must hold no regex characters. Returns -1
// if it never started.
pid_t lastLoggedPid(const std::string& log, const std::string& name)
{
    const std::regex started("started " + name + " \\(pid ([0-9]+)\\)");
    pid_t pid = -1;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), started); it != std::sregex_iterator(); ++it)
        pid = static_cast<pid_t>(std::atol((*it)[1].str().c_str()));
    return pid;
}

// Uses sqlite's backup interface rather than a file copy, so that the copy is consistent even
// while another process writes to the source. An empty result means success, otherwise it tells
// what failed.
std::string copyDatabase(const std::string& from, const std::string& to)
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
            // -1 asks for all remaining pages in one step. A busy or locked database is tried
            // again after 10 ms; SQLITE_DONE or a real error ends the loop.
            while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(10);
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                error = from + " -> " + to + ": " + sqlite3_errstr(rc);
        }
    }
    // The backup is finished by now, as it must be before its connections are closed. If the
    // source did not open, dst is still null, which sqlite3_close accepts.
    sqlite3_close(dst);
    sqlite3_close(src);
    return error;
}
} // namespace uagatecall
