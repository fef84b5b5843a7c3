// The provisioning handler in-process: the command-line table, command ids
// to category and operation, the inactive process, senders of the platform's
// control messages, control payloads checked before they are read,
// configuration changes, the restart update, the status report, and the
// fatal-signal handler ending the process, SIP-process registrations in the
// shared table.
#include "ShmSipProcessTbl.h"
#include "ShmTestEnv.h"
#include "XdmCommand.h"
#include "VytTestDirs.h"
#include "XdmHandlerBase.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using XDM::XdmHandlerBase;

namespace
{
struct sLine
{
    std::vector<const char*> argv;
    bool accepted;
};

bool run(XdmHandlerBase& h, std::vector<const char*> argv)
{
    argv.insert(argv.begin(), "xdm_test_handler");
    return h.processArguments(static_cast<int>(argv.size()), argv.data());
}
} // namespace

TEST(XdmHandler, CommandLineTable)
{
    const sLine lines[] = {
        {{"-executable", "prov", "-id", "Xdm1"}, true},
        {{"-id=Xdm1", "-executable=prov", "-peer", "Xdm2", "-group", "Xdm", "-partner", "XdmP", "-breadth", "2",
          "-d", "-trace", "-translate", "5", "-cache", "go"},
         true},
        {{"-executable", "prov"}, false},                              // no id
        {{"-id", "Xdm1"}, false},                                      // no executable
        {{"-executable", "prov", "-id", "Xdm1", "-client", "1"}, false}, // not a handler option
        {{"-executable", "prov", "-id", "Xdm1", "-bogus", "x"}, false},
        {{"stray", "-executable", "prov", "-id", "Xdm1"}, false},
    };
    for (const sLine& l : lines)
    {
        XdmHandlerBase h;
        EXPECT_EQ(run(h, l.argv), l.accepted) << (l.argv.size() > 1 ? l.argv[1] : "");
    }
    XdmHandlerBase h;
    // Recognised options take effect even on a refused line.
    EXPECT_FALSE(run(h, {"-executable", "prov", "-id", "Xdm7", "-cache", "Attach", "-translate", "0", "-x", "1"}));
    EXPECT_STREQ(h.getProcess(), "Xdm7");
    EXPECT_EQ(h.getCacheAction(), XDM::XDM_CACHE_UNSET);   // values compared exactly
    EXPECT_FALSE(h.getTranslationActive());
    struct sCache
    {
        const char* value;
        XDM::XdmCacheActionEnum action;
    };
    for (const sCache& c : {sCache{"create", XDM::XDM_CACHE_CREATE}, sCache{"attach", XDM::XDM_CACHE_ATTACH},
                            sCache{"go", XDM::XDM_CACHE_GO}, sCache{"", XDM::XDM_CACHE_UNSET}})
    {
        XdmHandlerBase g;
        ASSERT_TRUE(run(g, {"-executable", "p", "-id", "X1", "-cache", c.value, "-translate", "abc"}));
        EXPECT_EQ(g.getCacheAction(), c.action) << c.value;
        EXPECT_FALSE(g.getTranslationActive());
    }
    XdmHandlerBase longName;
    const std::string name(200, 'n');
    ASSERT_TRUE(run(longName, {"-executable", "p", "-id", name.c_str()}));
    EXPECT_EQ(std::string(longName.getProcess()), name.substr(0, 127));
    XDM::XdmTracing::setInspect(false);
}

TEST(XdmHandler, NamesSetAndReadAsStrings)
{
    struct sCase
    {
        std::string given;
        std::string process; // as kept: at most 127 characters
        std::string peer;    // as kept: at most 15 characters
    };
    const sCase cases[] = {
        {"Xdm2", "Xdm2", "Xdm2"},
        {"", "", ""},
        {std::string(200, 'p'), std::string(127, 'p'), std::string(15, 'p')},
    };
    for (const sCase& c : cases)
    {
        XdmHandlerBase h;
        AucString given(0);
        given = c.given.c_str();
        h.setProcess(given);
        h.setPeer(given);
        AucString process(0);
        AucString peer(0);
        h.getProcess(process);
        h.getPeer(peer);
        EXPECT_EQ(std::string(-process), c.process) << c.given.size();
        EXPECT_EQ(std::string(-peer), c.peer) << c.given.size();
        EXPECT_STREQ(h.getProcess(), c.process.c_str());
    }
}

TEST(XdmHandler, CommandIdsDecode)
{
    struct sId
    {
        int32_t id;
        int32_t category;
        int32_t operation;
    };
    const sId ids[] = {{0x1000579, 0, 0},   {0x100063D, 28, 0}, {0x100064B, 30, 0}, {0x1000651, 30, 6},
                       {0x1000667, 31, 0},  {0x10006F2, 50, 6}, {0x1000652, -1, -1}, {0x1000666, -1, -1},
                       {0x10006F3, -1, -1}, {0x1000578, -1, -1}};
    for (const sId& c : ids)
    {
        const int32_t index = c.id - XDM::XDM_MSG_COMMAND_BASE;
        EXPECT_EQ(XdmHandlerBase::getModelType(index, c.id, nullptr, 0), c.category) << std::hex << c.id;
        EXPECT_EQ(XdmHandlerBase::getCommandType(index, c.id, nullptr, 0), c.operation) << std::hex << c.id;
    }
    // The count command: category from the payload; a wrong payload counts category 0.
    XdmCount_t count;
    count.m_objectType = 71;
    unsigned char image[XdmCount_t::IMAGE_SIZE];
    ASSERT_EQ(count.image(image, sizeof(image)), XdmCount_t::IMAGE_SIZE);
    const int32_t index = XDM::XDM_MSG_COUNT - XDM::XDM_MSG_COMMAND_BASE;
    EXPECT_EQ(XdmHandlerBase::getModelType(index, XDM::XDM_MSG_COUNT, image, sizeof(image)), 71);
    EXPECT_EQ(XdmHandlerBase::getCommandType(index, XDM::XDM_MSG_COUNT, image, sizeof(image)), 6);
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(XdmHandlerBase::getModelType(index, XDM::XDM_MSG_COUNT, image, sizeof(image) - 1), 0);
    const std::string trace = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    // The refused count record's warning, as the line reads.
    EXPECT_NE(trace.find(": XdmHandlerBase::getModelType:"), std::string::npos) << trace;
    EXPECT_NE(trace.find("> Warning: XdmCount_t.set returned false\n"), std::string::npos) << trace;
}

TEST(XdmHandler, InactiveRefusedSendersAndPayloads)
{
    XdmHandlerBase h;
    int32_t id = 0x1000579;
    // A command without a model is answered by nothing and is no failure.
    EXPECT_EQ(h.processMessage("tester", id, nullptr, 0), 0);
    const unsigned char off = 0;
    const unsigned char on = 1;
    id = XDM::XDM_MSG_ACTIVATE;
    EXPECT_EQ(h.processMessage("tester", id, &off, 1), 0);
    EXPECT_FALSE(h.getActive());
    const int32_t errors = h.getPlatform().getErrorCount();
    for (int32_t refused : {0x1000579, XDM::XDM_MSG_CALCULATE_STATISTICS, XDM::XDM_MSG_STATUS_UPDATE})
    {
        id = refused;
        EXPECT_EQ(h.processMessage("tester", id, nullptr, 0), XDM::XDM_CAT_INACTIVE) << std::hex << refused;
    }
    EXPECT_EQ(h.getPlatform().getErrorCount(), errors + 3);
    id = XDM::XDM_MSG_ACTIVATE;
    EXPECT_EQ(h.processMessage("tester", id, &off, 1), 0);   // stays inactive
    EXPECT_FALSE(h.getActive());
    EXPECT_EQ(h.processMessage("tester", id, nullptr, 0), XDM::XDM_CAT_BAD_REQUEST);   // empty payload
    EXPECT_EQ(h.processMessage("tester", id, &on, 1), 0);
    EXPECT_TRUE(h.getActive());
    // The platform's shutdown and restart requests only from the node daemon.
    for (int32_t control : {XDM::XDM_MSG_PLATFORM_SHUTDOWN, XDM::XDM_MSG_PLATFORM_RESTART})
    {
        id = control;
        const int32_t values[2] = {1, 10};
        EXPECT_EQ(h.processMessage("tester", id, values, sizeof(values)), XDM::XDM_CAT_BAD_REQUEST);
        EXPECT_EQ(id, control);
    }
    // A timer notification without a body is skipped.
    id = XDM::XDM_MSG_PLATFORM_TIMER;
    EXPECT_EQ(h.processMessage("tester", id, nullptr, 0), 0);
    // SIP-process registration: exactly 32 bytes with a name that ends in its field.
    id = XDM::XDM_MSG_REGISTER_SIP_PROCESS;
    XdmSipRegister_t reg;
    reg.set(true, "uagate11", 0, 0);
    unsigned char image[XdmSipRegister_t::IMAGE_SIZE + 1] = {};
    ASSERT_EQ(reg.image(image, sizeof(image)), XdmSipRegister_t::IMAGE_SIZE);
    EXPECT_EQ(h.processMessage("tester", id, image, XdmSipRegister_t::IMAGE_SIZE + 1), XDM::XDM_CAT_BAD_REQUEST);
    EXPECT_EQ(h.processMessage("tester", id, image, XdmSipRegister_t::IMAGE_SIZE - 1), XDM::XDM_CAT_BAD_REQUEST);
    unsigned char unterminated[XdmSipRegister_t::IMAGE_SIZE];
    std::memcpy(unterminated, image, sizeof(unterminated));
    std::memset(unterminated + 13, 'u', 16);
    EXPECT_EQ(h.processMessage("tester", id, unterminated, sizeof(unterminated)), XDM::XDM_CAT_BAD_REQUEST);
    // A configuration key that does not end within its payload is refused.
    id = XDM::XDM_MSG_CONFIGURATION_UPDATE;
    const char key[] = {'Q', 'u', 'v'};
    EXPECT_EQ(h.processMessage("tester", id, key, sizeof(key)), XDM_CAT_FAILURE);
}

TEST(XdmHandler, RestartEndsTheLoopOnlyWhenConfigured)
{
    XdmHandlerBase h;
    const int32_t values[2] = {3, 20};
    int32_t id = XDM::XDM_MSG_PLATFORM_RESTART;
    // The flag is off by default: nothing happens.
    EXPECT_EQ(h.onMessageUpdateProcessRestart("vytnode", id, values, sizeof(values)), 0);
    EXPECT_EQ(id, XDM::XDM_MSG_PLATFORM_RESTART);
}

TEST(XdmHandler, StatusReport)
{
    XdmHandlerBase h;
    h.setProcess("XdmStatus1");
    AucString report(6144);
    h.getStatusReport(report);
    const std::string text = -report;
    for (const char* line : {"VYT Queue Report: \n", "\tQueue Information is unavailable. Please try again.\n",
                             "\tProcess is Active\n", "\tProcess peer is (Not initialized)\n",
                             "\tDatabase interface is inactive\n", "\tDatabase interface is disconnected\n",
                             "\tFailed DB commands will be retried (Default)\n", "\tCommit type value is Commit Both"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(XdmHandler, ConfigurationChangesAndRestartFollowTheStore)
{
    const std::string dir = vyttest::makeTempDirForProcess("xdmhandlercfg_");
    const std::string file = dir + "/config";
    ::setenv("VYT_CFG_FILE", file.c_str(), 1);
    std::ofstream(file) << "Quv/Xdm/Breadth = 1\nQuv/Xdm/ProcessRestartFlag = VytTrue\n";
    XdmHandlerBase h;
    ASSERT_TRUE(h.getConfiguration().read());
    std::ofstream(file, std::ios::trunc) << "Quv/Xdm/Breadth = 3\nQuv/Xdm/ProcessRestartFlag = VytTrue\n";
    // The platform's notice on a single node: applied, not forwarded.
    const char key[] = "Quv/Xdm/Breadth";
    int32_t id = XDM::XDM_MSG_PLATFORM_CONFIGURATION;
    EXPECT_EQ(h.processMessage("vytnode", id, key, sizeof(key)), 0);
    EXPECT_EQ(h.getConfiguration().getBreadth(), 3);
    // A key neither in the table nor the framework's is not applied.
    const char other[] = "Quv/Other/Key";
    id = XDM::XDM_MSG_CONFIGURATION_UPDATE;
    EXPECT_EQ(h.processMessage("Xdm2", id, other, sizeof(other)), XDM_CAT_FAILURE);
    // With the restart flag on, the restart update ends the loop like a terminate.
    const int32_t values[2] = {3, 20};
    id = XDM::XDM_MSG_PLATFORM_RESTART;
    EXPECT_EQ(h.onMessageUpdateProcessRestart("vytnode", id, values, sizeof(values)), 0);
    EXPECT_EQ(id, XDM::XDM_MSG_TERMINATE);
    id = XDM::XDM_MSG_PLATFORM_RESTART;
    EXPECT_EQ(h.onMessageUpdateProcessRestart("vytnode", id, values, 4), XDM::XDM_CAT_BAD_REQUEST);   // too short
    ::unsetenv("VYT_CFG_FILE");
}

TEST(XdmHandler, AFatalSignalEndsTheProcessAfterItsCore)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);   // no core files from the test
        std::signal(SIGSEGV, XDM::XdmSignalHandler);
        ::raise(SIGSEGV);
        ::_exit(0);   // reached only when the handler let the process go on
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

// A SIP-process registration reaches the shared table: a first-hand one
// (origin 0) is marked and passed on, a passed-on one (origin 1) only
// recorded; a withdrawal counts down; without a mapped table the result is
// the failure code and nothing is recorded.
TEST(XdmHandler, SipProcessRegistrationWritesTheSharedTable)
{
    XdmHandlerBase h;
    struct sCase
    {
        bool registering;
        int16_t origin;
        int expected;
        int count;
    };
    auto send = [&h](bool registering, int16_t origin) {
        XdmSipRegister_t reg;
        reg.set(registering, "uagate11", origin, 0);
        unsigned char image[XdmSipRegister_t::IMAGE_SIZE] = {};
        EXPECT_EQ(reg.image(image, sizeof(image)), XdmSipRegister_t::IMAGE_SIZE);
        int32_t id = XDM::XDM_MSG_REGISTER_SIP_PROCESS;
        return h.processMessage("uagate11", id, image, sizeof(image));
    };
    XDM::ShmCachedTbl::detach();
    EXPECT_EQ(send(true, 0), XDM_CAT_FAILURE);

    shmtest::cShmTestNode node;
    XDM::ShmCachedTbl::setThreadedApp(false);
    ASSERT_TRUE(XDM::ShmCachedTbl::create(true));
    const sCase cases[] = {
        {false, 0, XDM_CAT_FAILURE, -1}, {true, 0, 0, 1}, {true, 1, 0, 2}, {false, 1, 0, 1}, {false, 0, 0, 0},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(send(c.registering, c.origin), c.expected) << c.registering << " " << c.origin;
        EXPECT_EQ(XDMI::SIPPROCESSTBL->count("uagate11"), c.count);
    }
    XDM::ShmCachedTbl::setThreadedApp(true);
}

TEST(XdmHandler, PartnerCopiesOnlyFromThePeerOnAnotherNode)
{
    struct sCase
    {
        const char* sender;
        bool accepted;
    };
    // This process: broadcast name "Xdm", node 1 of 2.
    const sCase cases[] = {
        {"Xdm2", true},       {"Xdm2@node2", true}, {"Xdm1", false},  // itself
        {"Xdm3", false},      {"Xdm", false},       {"Xdm2x", false}, {"tester", false},
        {"XdmRegistrar2", false}, {"", false},      {nullptr, false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(XdmHandlerBase::isPartnerSender(c.sender, "Xdm", 2, 1), c.accepted)
            << (c.sender != nullptr ? c.sender : "null");
    EXPECT_FALSE(XdmHandlerBase::isPartnerSender("Xdm2", "Xdm", 1, 1));  // a single node has no partner
}

TEST(XdmHandler, ATracingThatCannotStartIsReportedToTheOperatorLog)
{
    const std::string dir = vyttest::makeTempDir("xdmtrace.");
    ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
    {
        // No process name yet: the trace file has no name to take.
        XdmHandlerBase h;
        EXPECT_FALSE(h.initializeTrace());
        EXPECT_FALSE(XDM::XdmTracing::getTrace());
    }
    OpLogFlush();
    std::ifstream in(dir + "/operator.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("runs without tracing"), std::string::npos) << log;
    ::unsetenv("VYT_LOG_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
