// Set-up of the node's segment by the two instances of a pair, each in a
// process of its own: who initialises the call tables, what a restart keeps,
// how long a standby waits, and that a slow active sibling keeps its calls.
#include "sipCmnShm.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipInit.h"
#include "sipShm.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace
{
constexpr int32_t kPerRange = 20;

std::string initFileText()
{
    std::ifstream in(sipShmInitFilePath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets the instance up in this (child) process.
bool setUp(int32_t key, bool cluster = false)
{
    gUagateKey = key;
    sipControl.m_cluster = cluster;
    sSipShmSettings settings;
    settings.calls = 2 * kPerRange;
    sSipShmConfig config{};
    cSipBaseShmData sizing(settings, 0, 0);
    sizing.setupShmTableParams(config);
    return cSipInit::sipSetupShm(key, false, config) == 0;
}

bool hasCall(const char* callId)
{
    int rc = 0;
    return cSipShmData::findContextByCallId(callId, rc, true) != nullptr;
}

bool newCall(const char* callId)
{
    int rc = 0;
    return cSipShmData::getNewContext(callId, rc, false, 0) != nullptr;
}

// Runs fn in a child that stays alive (a running instance) until released.
class cRunningInstance
{
public:
    template <typename F>
    explicit cRunningInstance(F fn)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::close(ready[0]);
            ::close(release[1]);
            const char ok = fn() ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            char c = 0;
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char ok = 0;
        m_ok = ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~cRunningInstance()
    {
        if (m_pid <= 0)
            return;
        ::close(m_release);
        waitChild(m_pid);
    }
    bool ok() const { return m_ok; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_ok = false;
};

class ShmSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cSipInit::s_standbyWaitSec = 192;
        // Every case starts on an empty system; the range stays claimed
        // (without its claim another test process could take it meanwhile).
        sipShmTestClearRange();
        sipShmTestRemoveRangeObjects(sipGetShmKeyBase());
        std::remove(sipShmInitFilePath().c_str());
    }
    // The node's segment is not among the pools' segments that the
    // environment removes at the end.
    static void TearDownTestSuite() { sipShmTestRemoveShm(1); }
};

TEST_F(ShmSetup, ActiveInitialisesAnEmptySystemAndASimplexRestartKeepsTheCalls)
{
    ASSERT_EQ(inChild([] {
                  if (!setUp(11) || gpOwnStatus->state != 3 || gpOwnStatus->subState != 2 ||
                      gpOwnStatus != &pSipShmHeader->status[0])
                      return false;
                  return newCall("kept@call");
              }),
              0);
    EXPECT_EQ(initFileText(), std::string("shm initialized", 16));
    EXPECT_EQ(inChild([] { return setUp(11) && hasCall("kept@call"); }), 0);
}

// A store sized beyond its two context ranges is refused, and the set-up
// keeps the reason for the start-up to report.
TEST_F(ShmSetup, AStoreBeyondItsContextRangesIsRefusedWithTheReason)
{
    EXPECT_EQ(inChild([] {
                  gUagateKey = 11;
                  sSipShmSettings settings;
                  settings.calls = 524300;
                  sSipShmConfig config{};
                  cSipBaseShmData sizing(settings, 0, 0);
                  sizing.setupShmTableParams(config);
                  return cSipInit::sipSetupShm(11, false, config) != 0 &&
                         sipShmSetupFailure().find("262150 contexts per range") != std::string::npos;
              }),
              0);
}

TEST_F(ShmSetup, ClusterRestartKeepsTheCallsOnlyWhileTheSiblingIsFresh)
{
    ASSERT_EQ(inChild([] { return setUp(11, true) && newCall("fresh@call"); }), 0);
    struct Case
    {
        int32_t siblingAgeSec;
        bool kept;
    };
    for (const Case c : {Case{10, true}, Case{181, false}})
    {
        ASSERT_EQ(inChild([c] {
                      // The sibling's stamp, as a running standby would leave it.
                      if (cSipInit::sipAttachShm() != 0 || pSipShmHeader == nullptr)
                          return false;
                      pSipShmHeader->status[1].accessSec = static_cast<int32_t>(std::time(nullptr)) - c.siblingAgeSec;
                      return setUp(11, true) && hasCall("fresh@call") == c.kept && (c.kept || newCall("fresh@call"));
                  }),
                  0)
            << c.siblingAgeSec;
    }
}

TEST_F(ShmSetup, StandbyFirstMarksTheSegmentAndWaitsForTheActiveToInitialise)
{
    int standbyStatus = -1;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The standby sees the active's calls once it is through.
        const bool ok = setUp(22) && gpOwnStatus == &pSipShmHeader->status[1] && gpOwnStatus->normalMode == 1 &&
                        hasCall("active@call");
        ::_exit(ok ? 0 : 1);
    }
    // The standby created the segment and said so in the init file.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (initFileText() != std::string("init shm", 9) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(initFileText(), std::string("init shm", 9));
    cRunningInstance active([] {
        if (!setUp(11) || !newCall("active@call"))
            return false;
        sipMarkOwnStatusSynchronised();
        return gpOwnStatus->state == 5;
    });
    ASSERT_TRUE(active.ok());
    standbyStatus = waitChild(pid);
    EXPECT_EQ(standbyStatus, 0);
    EXPECT_EQ(initFileText(), std::string("shm initialized", 16));
}

TEST_F(ShmSetup, StandbyAloneGivesUpWaitingAndInitialises)
{
    cSipInit::s_standbyWaitSec = 1;
    EXPECT_EQ(inChild([] { return setUp(22) && newCall("standby@call"); }), 0);
    EXPECT_EQ(initFileText(), std::string("shm initialized", 16));
}

// A slow active sibling (set up, not yet synchronised, alive and stamping)
// keeps its calls when the standby stops waiting.
TEST_F(ShmSetup, StandbyNeverWipesTheCallsOfALiveActive)
{
    cRunningInstance active([] { return setUp(11, true) && newCall("live@call"); });
    ASSERT_TRUE(active.ok());
    cSipInit::s_standbyWaitSec = 1;
    EXPECT_EQ(inChild([] { return setUp(22, true) && gpOtherStatus->state == 3 && hasCall("live@call"); }), 0);
}

// Whether neither status record of the segment was ever written.
bool recordsUntouched()
{
    static const sSipProcStatus blank{};
    return std::memcmp(&pSipShmHeader->status[0], &blank, sizeof blank) == 0 &&
           std::memcmp(&pSipShmHeader->status[1], &blank, sizeof blank) == 0;
}

// An instance of a key outside the pairs runs active without a record of
// its own: on an empty system it initialises the tables at once (no wait
// for a sibling) and leaves both records unwritten.
TEST_F(ShmSetup, AnInstanceOutsideThePairsStartsActiveWithoutARecord)
{
    // A standby would give up waiting after a second: the case would pass
    // the wait, not stay in it.
    cSipInit::s_standbyWaitSec = 1;
    EXPECT_EQ(inChild([] {
                  return setUp(31) && gpOwnStatus == nullptr && gpOtherStatus == nullptr && recordsUntouched() &&
                         newCall("unpaired@call");
              }),
              0);
    EXPECT_EQ(initFileText(), std::string("shm initialized", 16));
}

// Beside a running active instance the set-up tables and their calls stay,
// the pair's records are not written, and its stop keeps the init file.
TEST_F(ShmSetup, AnInstanceOutsideThePairsKeepsTheCallsAndRecordsOfARunningPair)
{
    cRunningInstance active([] { return setUp(11) && newCall("paired@call"); });
    ASSERT_TRUE(active.ok());
    cSipInit::s_standbyWaitSec = 1;
    EXPECT_EQ(inChild([] {
                  if (cSipInit::sipAttachShm() != 0 || pSipShmHeader == nullptr)
                      return false;
                  sSipProcStatus before[2];
                  std::memcpy(before, pSipShmHeader->status, sizeof before);
                  if (!setUp(31) || gpOwnStatus != nullptr || !hasCall("paired@call"))
                      return false;
                  cSipInit::sipEmptyInitFileAtStop();
                  return std::memcmp(before, pSipShmHeader->status, sizeof before) == 0 &&
                         initFileText() == std::string("shm initialized", 16);
              }),
              0);
}

TEST(ShmSetupDecision, ActiveInitialisesOnlyWhatIsNotKnownToBeSetUp)
{
    const int32_t now = 100000;
    struct Case
    {
        const char* text;
        bool created;
        bool cluster;
        int32_t siblingStamp;
        bool init;
    };
    const Case cases[] = {
        {"", false, false, now, true},
        {"init shm", false, false, now, true},
        {"shm initialize", false, false, now, true},
        {"shm initialized", true, false, now, true},
        {"shm initialized", false, false, 0, false},
        {"shm initialized", false, true, now - 180, false},
        {"shm initialized", false, true, now - 181, true},
    };
    for (const Case& c : cases)
    {
        sSipProcStatus other{};
        other.accessSec = c.siblingStamp;
        EXPECT_EQ(sipActiveMustInitShm(c.text, c.created, c.cluster, now, other), c.init)
            << c.text << " created " << c.created << " cluster " << c.cluster;
    }
}

TEST(ShmSetupDecision, SignsOfLifeOfTheSibling)
{
    const int32_t now = static_cast<int32_t>(std::time(nullptr));
    const int32_t self = static_cast<int32_t>(::getpid());
    // A process id that is certainly gone: a reaped child's.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    waitChild(gone);
    struct Case
    {
        int32_t pid;
        int32_t state;
        int32_t stamp;
        bool alive;
    };
    const Case cases[] = {
        {0, 3, now, false},
        {static_cast<int32_t>(gone), 3, now, false},
        {self, 1, 0, true},
        {self, 3, now - 5, true},
        {self, 3, now - 181, false},
        {self, 4, 0, false},
    };
    for (const Case& c : cases)
    {
        sSipProcStatus st{};
        st.pid = c.pid;
        st.state = c.state;
        st.accessSec = c.stamp;
        EXPECT_EQ(sipSiblingShowsLife(st, now), c.alive) << c.pid << " " << c.state << " " << c.stamp;
    }
}

TEST(ShmSetupKeyBase, ConfiguredOrOnePerNode)
{
    const uint32_t saved = sipGetShmKeyBase();
    const std::string cfg = std::string(std::getenv("VYT_NODE_DIR")) + "/etc/config";
    std::filesystem::create_directories(std::filesystem::path(cfg).parent_path());
    std::remove(cfg.c_str());
    ::setenv("VYT_CFG_FILE", cfg.c_str(), 1);
    ASSERT_TRUE(sipSetShmKeyBaseForNode(1));
    const uint32_t node1 = sipGetShmKeyBase();
    ASSERT_TRUE(sipSetShmKeyBaseForNode(2));
    EXPECT_NE(sipGetShmKeyBase(), node1);
    std::ofstream(cfg) << "Quv/Sip/ShmKeyBase = 0x12380000\n";
    ASSERT_TRUE(sipSetShmKeyBaseForNode(1));
    EXPECT_EQ(sipGetShmKeyBase(), 0x12380000u);
    std::ofstream(cfg) << "Quv/Sip/ShmKeyBase = 0x12380001\n";
    EXPECT_FALSE(sipSetShmKeyBaseForNode(1));
    EXPECT_EQ(sipGetShmKeyBase(), 0x12380000u);
    std::remove(cfg.c_str());
    ::unsetenv("VYT_CFG_FILE");
    sipSetShmKeyBase(saved);
}

// Without a configured base the node's directory chooses it: two node
// directories of one machine get two ranges, one directory however it is
// spelled gets one; node 2 of a directory differs from node 1. The stamp in
// the segment (of the directory alone) tells the nodes apart even where two
// ranges meet.
TEST(ShmSetupKeyBase, TheNodesDirectoryChoosesTheBase)
{
    const uint32_t saved = sipGetShmKeyBase();
    const std::string savedDir = std::getenv("VYT_NODE_DIR");
    const std::string root = savedDir + "/nodes";
    const std::string dirs[2] = {root + "/a", root + "/b"};
    uint32_t bases[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        std::filesystem::create_directories(dirs[i] + "/etc");
        ::setenv("VYT_NODE_DIR", dirs[i].c_str(), 1);
        ASSERT_TRUE(sipSetShmKeyBaseForNode(1));
        bases[i] = sipGetShmKeyBase();
        EXPECT_EQ(bases[i] & static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX), 0u);
        EXPECT_EQ(bases[i], sipShmKeyBaseOfNode(dirs[i], 1));
    }
    EXPECT_NE(bases[0], bases[1]);
    ::setenv("VYT_NODE_DIR", (root + "/b/../a/.").c_str(), 1);
    ASSERT_TRUE(sipSetShmKeyBaseForNode(1));
    EXPECT_EQ(sipGetShmKeyBase(), bases[0]);
    ASSERT_TRUE(sipSetShmKeyBaseForNode(2));
    EXPECT_NE(sipGetShmKeyBase(), bases[0]);
    EXPECT_NE(sipGetShmKeyBase(), bases[1]);

    EXPECT_EQ(sipNodeStamp(dirs[0]), sipNodeStamp(root + "/b/../a"));
    EXPECT_NE(sipNodeStamp(dirs[0]), sipNodeStamp(dirs[1]));
    ::setenv("VYT_NODE_DIR", savedDir.c_str(), 1);
    sipSetShmKeyBase(saved);
}

// A node's range made from its directory never meets a range the tests take
// for themselves (tests run beside nodes: a test that took a node's range
// wiped its segments, or left a segment of its own stamp that the node then
// refused as another directory's). Every test range is tried against both
// nodes of many directories.
TEST(ShmSetupKeyBase, ANodesRangeNeverMeetsATestRange)
{
    const uint32_t rangeMask = ~static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX);
    std::set<uint32_t> testRanges;
    for (uint32_t slot = 0; slot < 2 * kSipShmTestRangeSlots; ++slot)
        testRanges.insert(sipShmTestRangeBase(slot));
    for (const uint32_t base : testRanges)
    {
        EXPECT_TRUE(sipShmTestKeyInTestRanges(base)) << std::hex << base;
        EXPECT_TRUE(sipShmTestKeyInTestRanges(base | static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX))) << std::hex << base;
    }
    for (int i = 0; i < 4000; ++i)
        for (const int32_t node : {1, 2})
        {
            const uint32_t base = sipShmKeyBaseOfNode("/srv/pair-" + std::to_string(i) + "/node", node);
            ASSERT_EQ(testRanges.count(base & rangeMask), 0u) << std::hex << base << " node " << node;
            ASSERT_FALSE(sipShmTestKeyInTestRanges(base)) << std::hex << base;
        }
}
} // namespace
