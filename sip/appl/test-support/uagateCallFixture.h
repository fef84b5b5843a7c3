// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// Calls end to end: a node of the transport process, uagate and callcored
// started by vytnode on loopback, and sipp processes playing the phones of
// subscribers 2001-2004. The fixture starts one node per test program; the
// helpers read what sipp sent and received, and check after a call that the
// node let go of it: no call context in the engine's store, every pool of
// uagate back to its count, one call record, no new error in the operator log.
// Each test starts once the node holds no call of an earlier one (see SetUp).
// The fixture's code is in uagateCallFixture.cpp and uagateSippLog.cpp,
// compiled once into the library uagate_call_fixture that every program of
// these tests links (a program defines only VYT_CLOCK_PROGRAM, for
// advanceClock).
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
#include <string_view>
#include <thread>
#include <vector>

namespace uagatecall
{
using uagatenode::freePort;
using uagatenode::readFile;
using uagatenode::uagateTraces;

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
// A callee's 200 that crossed the node's CANCEL: the scenario
// call_uas_answer_crosses_cancel.xml sends it before its answer to the
// CANCEL ("answer-first") or after it ("cancel-first"), and answers the
// CANCEL 200 or 481. kAnswerCrossings: each order with each answer.
struct sAnswerCrossing
{
    const char* order;
    const char* cancelAnswer;
    // The scenario's -set options.
    std::string options() const { return std::string("-set order ") + order + " -set code " + cancelAnswer; }
    bool refused() const { return std::string_view(cancelAnswer) == "481"; }
};
inline constexpr sAnswerCrossing kAnswerCrossings[] = {
    {"answer-first", "200"}, {"answer-first", "481"}, {"cancel-first", "200"}, {"cancel-first", "481"}};

struct sCallRun
{
    int callerStatus = -1; // sipp's exit status, 0 when its scenario passed
    int calleeStatus = -1; // not run: no callee
    std::string aLog; // the messages on A's leg
    std::string bLog; // and on B's
    std::string report; // sipp's outputs and the node's logs, for a failure
};

pid_t lastLoggedPid(const std::string& log, const std::string& name);

class UagateCall : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startCallNode(""); }
    // With UAGATECALL_KEEP_NODE set to a folder, the node's folder (its
    // logs, traces and stores) is copied there once the node is stopped, to
    // read after the run.
    static void TearDownTestSuite();

    // The node's folder copied to UAGATECALL_KEEP_NODE, when it is set.
    static void keepNodeDir(const std::string& dir);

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
    void SetUp() override;

    // Starts the node with the common configuration plus the lines of
    // extraConfig ("key = value\n" each): a fixture of its own calls it
    // from its SetUpTestSuite to run calls under other settings. What goes
    // wrong is kept for SetUp to report.
    static void startCallNode(const std::string& extraConfig);

    static void startCallNodeSteps(const std::string& extraConfig);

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
    static void takeIdleMark();

    // The call objects the node holds beyond its idle mark, as "name=now
    // (idle n)" each; "" when none.
    static std::string callsLeft();

    // Subscribers 2001-2004 in the translation and subscriber data, each
    // phone at a loopback port of its own: 2001 calls from its port, the
    // others are reached at theirs. A number nobody has gets the
    // unassigned-number intercept (2), whose one treatment releases the call;
    // so do the congestion intercept (322) of a call the node has no room
    // for and the temporary-failure intercept (320) of a call whose called
    // side never acknowledged its set-up (a process killed), with their
    // causes (503 to the caller).
    static void seedSubscribers();

    static tPoolCounts poolCounts();

    // Whether every pool of uagate is back to the mark's count or below it:
    // an object still in use at the mark (a call's kept 2xx in the overflow
    // pool, the context of the test before's last request) goes when its
    // transaction ends, whenever that is. Anything above the mark is
    // something this exchange left.
    static bool poolsBack(const tPoolCounts& mark, const tPoolCounts& now);

    static std::string describe(const tPoolCounts& counts);

    // Names of the engine's call contexts in the node's context store.
    static int storedCalls();

    // Every call record the engine wrote, oldest first.
    static std::vector<sCdrRow> cdrRows();

    static std::string operatorLog();

    // The node's time of day in seconds: this process's, plus the node's
    // moved clock when it runs on one (its records are stamped so).
    static std::time_t nodeTime();

    // Taken before a call, for expectCallCleared after it.
    static sNodeMark markNode();

    // The operator-log lines since the mark: after the file's size then, and
    // stamped at or after it (a program writes its queued lines in batches,
    // so a line it logged before the mark may reach the file after it). The
    // summary of a burst of repeated reports ("... repeated N more times in
    // S s") is left out: it comes up to seconds after the burst, whose first
    // lines were written when it began (in an earlier test, or seen here).
    static std::string operatorLogSince(const sNodeMark& mark);

    // Waits (bounded) until the condition holds. The bound is time on the
    // clock: a condition that itself takes seconds (a whole call) is tried
    // until the bound has passed, not a number of times.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000);

    // The pools whose walkers (the audits, the partner sync) see other
    // objects than the pool has in use: an object made but never published
    // is hidden from its audit for good. Empty when every pool that keeps
    // publish marks agrees (the overflow pool's marks only name takers: left out).
    static std::string unpublishedPools();

    static void expectAllPublished();

    // Waits (bounded) until every pool of uagate is back to the mark's
    // count, and checks it: the end of an exchange that leaves no call.
    static void expectPoolsBack(const sNodeMark& before);

    // The checks after every call: the engine's store holds no context of
    // it, every pool of uagate is back to its count, exactly one call record
    // with the expected parties, times and cause was written, and the
    // operator log got no error line (severity 1-3) but those the call is
    // expected to cause (texts in expectedErrors).
    static void expectCallCleared(const sNodeMark& before, const sExpectedRecord& expected,
                                  std::initializer_list<const char*> expectedErrors = {});

    // The checks after an exchange of several engine calls (a transfer): no
    // call context is left in the engine's store, uagate's pools are back
    // and each engine call wrote one record, given as "<orig>-><dest>
    // <complete cause>" in any order; no error in the operator log.
    static void expectCallsCleared(const sNodeMark& before, std::multiset<std::string> expected);

    // Starts sipp on the scenario from its own port, in the background (a
    // scenario of the SIP tests by its name, another one by its full path).
    static sSipp startSipp(const char* scenario, const char* name, uint16_t ownPort, const std::string& extra,
                           int sippSeconds);

    // Runs the shell command in the background, the leader of a process
    // group of its own. The shell execs the command's first program (the
    // time bound), so that a signal to the pid reaches it and it passes the
    // signal on to sipp; a signal to the group reaches whatever else the
    // command started. (A signal to a shell that waits for the command
    // would leave sipp running on its port.)
    static pid_t spawn(const std::string& cmd);

    // Waits for the sipp run to end; its exit status, -1 when it had to be
    // killed.
    static int finish(sSipp& run, int timeoutMs);

    // Stops a sipp run that is still going, with every process it started,
    // and waits (bounded) until its port is free again.
    static void stop(sSipp& run, uint16_t port);

    // A call from 2001 with the caller's scenario (callerExtra: sipp options
    // such as "-s 2002"), answered by 2002's scenario when calleeScenario is
    // given; both run to their end (sipp gives up after `seconds`).
    // The callee answers at its own port (2002's) unless another is given,
    // with the sipp options calleeExtra.
    static sCallRun runCall(const char* calleeScenario, const char* callerScenario, const std::string& callerExtra,
                            int seconds = 30, const std::string& calleeExtra = "", uint16_t calleePort = 0);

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
    static sPhonesRun runPhones(const std::vector<sPhone>& phones, int seconds = 40);

    // Both phones' scenarios ran to their end as written, and every message
    // the node sent them was framed once.
    static void expectPhonesPassed(const sCallRun& call, bool withCallee = true);

    // A callee's 200 that crossed the node's CANCEL (the callee's message
    // log): acknowledged once and ended with one BYE, both in the dialog
    // the 200 opened (the node's From tag, the callee's To tag), the ACK
    // with the INVITE's CSeq number, the BYE with a higher one.
    static void expectCrossedAnswerEnded(const std::string& calleeLog);

    // The start line of the first received message of a sipp message log
    // that carries more than one Content-Length (a peer may frame such a
    // message either way); "" when there is none.
    static std::string repeatedContentLength(const std::string& log);

    // Waits until something listens on the UDP port of the callee (a loaded
    // machine may take seconds to start sipp).
    static bool listening(uint16_t port);

    // Whether a socket holds the UDP port. Read from the kernel's tables,
    // not tried with a socket of the test's own: such a probe, bound for a
    // moment while sipp starts, would make sipp's bind fail.
    static bool portTaken(uint16_t port);

    // The media port sipp is given (-mp) when it runs from the phone port:
    // sipp binds it and the port two above it. A block of three ports of
    // this process's own (see uagatenode::reservedPorts) for each phone
    // port, chosen at the first run from it: phones that run at the same
    // time never share one, and no other process is given one between two
    // runs. 0 when none is free.
    static uint16_t mediaPortFor(uint16_t phonePort);

    // sipp's own ports besides the phone port: the media ports of the phone
    // port's block, and its control port (-cp) the one between them. (Left
    // to itself sipp takes the first free control port from 8888 on, a
    // range every sipp on the machine shares.)
    static std::string sippPortOptions(uint16_t phonePort);

    // Waits (bounded) until vytnode has started the program anew.
    static pid_t waitRestarted(const std::string& name, pid_t old);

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

    static std::string logs();
    static std::string tail(const std::string& text);

    // Further translation records of a fixture of its own (called once the
    // ports are chosen).
    static std::function<std::string()> s_extraSeed;
    // Further lines of the node file (programs, aliases) of a fixture of
    // its own.
    static std::function<std::string()> s_extraNode;
    // Further options of the transport process (" --tls-cert ..." of a
    // suite that takes TLS).
    static std::string s_transportArgs;
    // Run after the seeding, before the node starts (a suite's own data).
    static std::function<void()> s_beforeStart;
    // A translation-data file whose intercept records the node gets instead
    // of the fixture's own (a suite that runs the treatments of the
    // `make run` node: its sample translation data).
    static std::string s_treatmentsFrom;
    // Numbers of 2001-2004 whose endpoints must register to be called (the
    // registration-required attribute in the translation data, as the
    // `make run` node's DYNAMIC subscribers have it).
    static std::set<int> s_mustRegister;
    static std::string s_dir;
    static std::string s_startFailures;  // what went wrong when the suite's node started
    // The call objects of the node with no call going (see takeIdleMark),
    // and the name of the test that ran last on it.
    static tPoolCounts s_idlePools;
    static int s_idleStoredCalls;
    static bool s_idleTaken;
    static std::string s_lastTest;
    static pid_t s_node;
    static uint16_t s_port;
    static constexpr int kPhones = 4;
    // The SIP port of the phone of 2001 + i.
    static uint16_t s_phonePort[kPhones];
    // The loopback address each phone uses (a fixture of its own may place
    // them apart before the node starts).
    static std::string s_phoneHost[kPhones];
    // The address the phones send to (the node's SIP address).
    static std::string s_nodeHost;
    // The call engines' lines of the node file (programs and the aliases
    // "ucebk<n>" and "ucerr") in place of the one engine "uce1" and its
    // aliases; the further engines the start waits for.
    static std::function<std::string()> s_engineNode;
    static std::vector<std::string> s_extraEngines;
    static void replaceEngineLines(const std::string& file, const std::string& engines);
    static std::string phoneHostOf(uint16_t port);
};

// The process id vytnode last logged for the program ("started NAME (pid N)"
// or "restarted NAME (pid N)"), -1 when there is none.
pid_t lastLoggedPid(const std::string& log, const std::string& name);

// The time of day, in seconds, at which sipp logged the first message of
// its message log whose first line starts with the text; -1 without one.
double loggedAt(const std::string& log, const std::string& start);

// A whole copy of an SQLite file of a node into another node's folder: what
// its write-ahead log holds included (a copy of the file alone would miss
// every write not yet checkpointed). An error text, or "".
std::string copyDatabase(const std::string& from, const std::string& to);

// Sends one UDP datagram from a socket of its own to host:port (a phone's
// sipp, to wake a scenario waiting for a request): false when it did not go
// whole.
bool sendDatagram(const std::string& text, const std::string& host, uint16_t port);

// The value of the first header line of a message that is `name` (any case)
// and a colon ("" when it has none). A plain scan of the lines: the tests
// read headers of every message of long sipp logs while they wait.
std::string header(const std::string& msg, const std::string& name);

// Wakes a caller's call held by call_uac_until_message.xml: a MESSAGE to the
// caller's phone at its address (loopback unless given) and port with the
// Call-ID and To of the 200 the caller got (its BYE takes that To, so it
// carries the dialog's tags). False when the datagram did not go.
bool wakeHeldCall(const std::string& answer, uint16_t callerPort, const std::string& callerHost = "127.0.0.1");

// The messages of one side's message log whose first line starts with the
// text (a request's method or a response's "SIP/2.0 <code>"). A received
// response whose Call-ID is in no message this side sent answers no request
// of it: it is a late repeat meant for the sipp that had the port before
// (the node repeats an unacknowledged final answer) and is passed over;
// requests of the node all count (it may open a dialog of its own). A message
// repeated byte for byte is a retransmission (either side resends over UDP
// when the other is slow to answer): it is listed once.
std::vector<std::string> messagesStartingWith(const std::string& log, const std::string& start);

// The responses among those whose CSeq names the method.
std::vector<std::string> answersTo(const std::vector<std::string>& responses, const std::string& method);

std::string tagOf(const std::string& value);

// Sends a phone's sipp (at host:port) an INFO in its call's dialog (the
// Call-ID of the first `method` request it sent or took), with the header
// lines `extra`: the scenarios that wait for it take their next step (hang
// up, hold, retrieve, press a key). False when it could not be sent.
inline bool tell(const std::string& messages, const std::string& method, const std::string& host, uint16_t port,
                 const std::string& extra = "")
{
    const auto first = messagesStartingWith(readFile(messages), method + " ");
    if (first.empty())
        return false;
    static int told = 0;
    const std::string n = std::to_string(++told);
    const std::string text = "INFO sip:phone@" + host + ":" + std::to_string(port) + " SIP/2.0\r\n" +
                             "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-told" + n + "\r\n" +
                             "From: <sip:test@127.0.0.1>;tag=told\r\nTo: <sip:phone@" + host + ">\r\n" +
                             "Call-ID: " + header(first.front(), "Call-ID") + "\r\nCSeq: " + n +
                             " INFO\r\nMax-Forwards: 70\r\n" + extra + "Content-Length: 0\r\n\r\n";
    return sendDatagram(text, host, port);
}
// A phone's sipp told in the dialog of its call's INVITE.
inline bool tell(const std::string& messages, const std::string& host, uint16_t port)
{
    return tell(messages, "INVITE", host, port);
}
} // namespace uagatecall

