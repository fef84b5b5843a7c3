// The provisioning platform adapter on a node directory of its own (no node
// daemon): identity from the process name, roles, broadcast identity,
// broadcasts that skip the own node and go on past a failed node, a
// command's broadcasts held until its data is kept or dropped with it, the
// primary role from backup status, statistics sent as their record, timers,
// the SIP-process registry over the shared table.
#include "OpTime.h"
#include "ShmSipProcessTbl.h"
#include "ShmTestEnv.h"
#include "VytNm.h"
#include "XdmPlatform.h"

#include <gtest/gtest.h>

#include <sstream>

#include <fstream>
#include <iterator>
#include <regex>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using XDM::XdmPlatform;

namespace
{
class XdmPlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/xdmplatXXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        m_dir = templ;
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        for (const char* name : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_NODE_FILE", "VYT_NODE_ID", "VYT_RESTARTED",
                                 "VYT_CFG_FILE", "VYT_LOGICAL_NAME"})
            ::unsetenv(name);
    }
    void TearDown() override
    {
        VytComUnregister();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string m_dir;
};
} // namespace

TEST_F(XdmPlatformTest, IdentityFromTheProcessName)
{
    struct sCase
    {
        const char* process;
        const char* broadcast;
        int origin;
        int node;
    };
    const sCase cases[] = {{"Xdm21Handler", "Xdm", 21, 2}, {"Xdm1", "Xdm", 1, 1}, {"Prov", "Prov", 0, 0},
                           {"7abc", "", 7, 7},                {"AVeryLongProcessNameX2", "AVeryLongProces", 2, 2}};
    for (const sCase& c : cases)
    {
        XdmPlatform p;
        p.setProcess(c.process);
        ASSERT_TRUE(p.initialize(AUC_ROLE_CLIENT)) << c.process;
        EXPECT_STREQ(p.getBroadcast(), c.broadcast) << c.process;
        EXPECT_EQ(p.getOrigin(), c.origin) << c.process;
        EXPECT_EQ(p.getNode(), c.node) << c.process;
        EXPECT_TRUE(p.notifyReady());   // a client never calls the node manager
    }
    XdmPlatform other;
    other.setRole(static_cast<AucPlatformRoleEnum>(3));
    EXPECT_FALSE(other.notifyReady());
}

TEST_F(XdmPlatformTest, BroadcastIdentityIsCompletedOnce)
{
    XdmPlatform p;
    ASSERT_TRUE(p.initialize(AUC_ROLE_CLIENT));
    ASSERT_TRUE(p.initializeBroadcast("TwentyCharacterNames", 3, 0));
    EXPECT_STREQ(p.getBroadcast(), "TwentyCharacter");
    EXPECT_EQ(p.getNodeBreadth(), 3);
    EXPECT_EQ(p.getOrigin(), 1);   // the own node
    ASSERT_TRUE(p.initializeBroadcast("Other", 5, 9));
    EXPECT_STREQ(p.getBroadcast(), "TwentyCharacter");
    EXPECT_EQ(p.getNodeBreadth(), 3);
    EXPECT_EQ(p.getOrigin(), 1);
}

TEST_F(XdmPlatformTest, BroadcastSkipsTheOwnNodeAndGoesOnPastFailures)
{
    ::setenv("VYT_LOGICAL_NAME", "Xdm2", 1);
    XdmPlatform p;
    p.setProcess("Xdm2");
    ASSERT_TRUE(p.initialize(AUC_ROLE_HANDLER));
    ASSERT_TRUE(p.registerMessages(false));
    p.setNodeBreadth(3);
    const char payload[] = "config";
    // Nodes 1 and 3 have no process: both sends fail, both are tried and counted.
    EXPECT_FALSE(p.broadcastMessage(0x100065C, payload, sizeof(payload), false));
    EXPECT_EQ(p.getErrorCount(), 2);
    char buffer[64];
    int32_t type = 0;
    int32_t length = sizeof(buffer);
    EXPECT_FALSE(p.receiveMessage(static_cast<char*>(nullptr), type, buffer, length, 0, 0));   // nothing for itself
    EXPECT_FALSE(p.broadcastMessage(0x100065C, payload, sizeof(payload), true));
    AucString sender(68);
    length = sizeof(buffer);
    ASSERT_TRUE(p.receiveMessage(sender, type, buffer, length, 1000, 0));
    EXPECT_EQ(type, 0x100065C);
    EXPECT_EQ(length, static_cast<int32_t>(sizeof(payload)));
    EXPECT_STREQ(buffer, "config");
    EXPECT_STREQ(-sender, "Xdm2");
    // A single node: nothing to send without the own node.
    p.setNodeBreadth(1);
    EXPECT_TRUE(p.broadcastMessage(0x100065C, payload, sizeof(payload), false));
    // A message larger than the buffer is taken and refused, never cut.
    ASSERT_EQ(p.postMessage("Xdm2", 0x1000600, payload, sizeof(payload), false), 0);
    length = 4;
    EXPECT_FALSE(p.receiveMessage(static_cast<char*>(nullptr), type, buffer, length, 1000, 0));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(p.postMessage(nullptr, 1, payload, 1, false), 0);
    EXPECT_NE(p.postMessage("NoSuchProcess", 1, payload, 1, false), 0);

    // Statistics travel as their record.
    AucString self(16);
    self = "Xdm2";
    p.addCommandCount(3);
    ASSERT_TRUE(p.calculateStatistics(self));
    unsigned char image[XdmStatistics_t::IMAGE_SIZE];
    length = sizeof(image);
    ASSERT_TRUE(p.receiveMessage(static_cast<char*>(nullptr), type, image, length, 1000, 0));
    EXPECT_EQ(type, XDM::XDM_MSG_STATISTICS);
    XdmStatistics_t record;
    ASSERT_TRUE(record.set(image, length));
    EXPECT_EQ(record.m_commandCount, 3);
    EXPECT_TRUE(p.terminate());
}

// A target process the node does not run is logged once per sending
// place: an audit that sends to it every minute does not fill the operator
// log; another place still gets its line.
TEST_F(XdmPlatformTest, AnAbsentTargetIsLoggedOncePerSendingPlace)
{
    ::setenv("VYT_LOGICAL_NAME", "Xdm2", 1);
    XdmPlatform p;
    p.setProcess("Xdm2");
    ASSERT_TRUE(p.initialize(AUC_ROLE_HANDLER));
    ASSERT_TRUE(p.registerMessages(false));
    const char payload[] = "audit";
    const auto lines = [this] {
        OpLogFlush();
        std::ifstream in(m_dir + "/log/operator.log");
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        int n = 0;
        for (std::size_t at = log.find("Target process not found"); at != std::string::npos;
             at = log.find("Target process not found", at + 1))
            ++n;
        return n;
    };
    const struct
    {
        int32_t line;
        int logged;  // lines in the log after the send
    } sends[] = {{100, 1}, {100, 1}, {100, 1}, {200, 2}, {100, 2}};
    for (const auto& s : sends)
    {
        ASSERT_NE(p.postMessage("prm1", 1, payload, sizeof(payload), false), 0);
        p.vytErrorHandler("audit", s.line, XDM::XDM_VYT_INTRANODE);
        EXPECT_EQ(lines(), s.logged) << s.line;
    }
    // Each entry is the report of the failed send as it stands, nothing after
    // the error number.
    std::ifstream in(m_dir + "/log/operator.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::regex entry(
        "evt=0x350021 Failed to send an intranode message from function audit at line (100|200)\\. Target process not "
        "found\\. \\(error [0-9]+\\)\n");
    const std::string log = text.str();
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), entry), std::sregex_iterator()), 2) << log;
}

TEST_F(XdmPlatformTest, ACommandsBroadcastsGoOnlyWhenItsDataIsKept)
{
    ::setenv("VYT_LOGICAL_NAME", "Xdm2", 1);
    XdmPlatform p;
    p.setProcess("Xdm2");
    ASSERT_TRUE(p.initialize(AUC_ROLE_HANDLER));
    ASSERT_TRUE(p.registerMessages(false));
    p.setNodeBreadth(2);
    char buffer[64];
    int32_t type = 0;
    int32_t length = sizeof(buffer);
    auto nothingCame = [&] {
        length = sizeof(buffer);
        return !p.receiveMessage(static_cast<char*>(nullptr), type, buffer, length, 100, 0);
    };
    // A rolled-back command: its broadcasts never go.
    p.holdBroadcasts();
    EXPECT_TRUE(p.broadcastMessage(0x100057E, "first", 6, true));
    EXPECT_TRUE(nothingCame()) << "held while the command runs";
    p.releaseBroadcasts(false);
    EXPECT_TRUE(nothingCame()) << "dropped with the command's data";
    // A kept command: its broadcasts go after it, in their order.
    p.holdBroadcasts();
    EXPECT_TRUE(p.broadcastMessage(0x100057E, "one", 4, true));
    EXPECT_TRUE(p.broadcastMessage(0x100057F, "two", 4, true));
    EXPECT_TRUE(nothingCame());
    p.releaseBroadcasts(true);
    for (const auto& [want, text] : {std::pair{0x100057E, "one"}, std::pair{0x100057F, "two"}})
    {
        length = sizeof(buffer);
        ASSERT_TRUE(p.receiveMessage(static_cast<char*>(nullptr), type, buffer, length, 1000, 0));
        EXPECT_EQ(type, want);
        EXPECT_STREQ(buffer, text);
    }
    // After the command, broadcasts go at once again (node 1 has no
    // process: that send fails, the own node's goes).
    EXPECT_FALSE(p.broadcastMessage(0x100057E, "now", 4, true));
    length = sizeof(buffer);
    ASSERT_TRUE(p.receiveMessage(static_cast<char*>(nullptr), type, buffer, length, 1000, 0));
    EXPECT_STREQ(buffer, "now");
    EXPECT_TRUE(p.terminate());
}

TEST_F(XdmPlatformTest, PrimaryOnlyForTheWholeName)
{
    XdmPlatform p;
    p.setProcess("Xdm1");
    ASSERT_TRUE(p.initialize(AUC_ROLE_CLIENT));
    struct sCase
    {
        const char* primary;
        bool isPrimary;
    };
    const sCase cases[] = {{"Xdm1", true}, {"Xdm12", false}, {"Xdm1@node2", true}, {"Xdm", false}, {"", false},
                           {"Xdm2", false}};
    for (const sCase& c : cases)
    {
        VytComBackupStatusMsg_t status{};
        std::strcpy(status.aliasName, "Xdm");
        std::strcpy(status.primary, c.primary);
        std::strcpy(status.secondary, "Xdm1");
        p.setBackupStatus(status);
        EXPECT_EQ(p.isPrimary(), c.isPrimary) << c.primary;
    }
    // An alias the platform cannot describe leaves the role as it was.
    p.determinePrimary("NoSuchAlias");
    EXPECT_FALSE(p.isPrimary());
}

// The statistics counters and session times set and read through the
// adapter are those of its embedded statistics, category by category.
TEST_F(XdmPlatformTest, CountersAndTimesGoToTheEmbeddedStatistics)
{
    using Set = void (XdmPlatform::*)(int, int32_t);
    using Get = int32_t (XdmPlatform::*)(int) const;
    using Read = int32_t (XDM::XdmStatistics::*)(int) const;
    struct sCounter
    {
        const char* name;
        Set set;
        Set add;
        Get get;
        Read read;
    };
    const sCounter counters[] = {
        {"initial total", &XdmPlatform::setInitialTotal, &XdmPlatform::addInitialTotal, &XdmPlatform::getInitialTotal,
         &XDM::XdmStatistics::getInitialTotal},
        {"final total", &XdmPlatform::setFinalTotal, &XdmPlatform::addFinalTotal, &XdmPlatform::getFinalTotal,
         &XDM::XdmStatistics::getFinalTotal},
        {"created", &XdmPlatform::setCreated, &XdmPlatform::addCreated, &XdmPlatform::getCreated,
         &XDM::XdmStatistics::getCreated},
        {"modified", &XdmPlatform::setModified, &XdmPlatform::addModified, &XdmPlatform::getModified,
         &XDM::XdmStatistics::getModified},
        {"removed", &XdmPlatform::setRemoved, &XdmPlatform::addRemoved, &XdmPlatform::getRemoved,
         &XDM::XdmStatistics::getRemoved},
        {"queried", &XdmPlatform::setQueried, &XdmPlatform::addQueried, &XdmPlatform::getQueried,
         &XDM::XdmStatistics::getQueried},
    };
    int32_t base = 10;
    for (const sCounter& c : counters)
    {
        XdmPlatform p;
        (p.*c.set)(36, base);
        (p.*c.add)(36, 5);
        (p.*c.add)(71, 1);   // outside the categories: ignored
        (p.*c.set)(-1, 9);
        EXPECT_EQ((p.*c.get)(36), base + 5) << c.name;
        EXPECT_EQ((p.statistics().*c.read)(36), base + 5) << c.name;
        EXPECT_EQ((p.*c.get)(71), 0) << c.name;
        EXPECT_EQ((p.*c.get)(-1), 0) << c.name;
        // Only its own counter moved.
        for (const sCounter& other : counters)
            if (&other != &c)
                EXPECT_EQ((p.*other.get)(36), 0) << c.name << " moved " << other.name;
        base += 10;
    }
    XdmPlatform p;
    p.setCommandCount(4);
    p.addCommandCount(2);
    p.setErrorCount(3);
    p.setDatabaseAccessCount(7);
    p.addDatabaseAccessCount(1);
    p.setTranslationAccessCount(11);
    EXPECT_EQ(p.getCommandCount(), 6);
    EXPECT_EQ(p.getErrorCount(), 3);
    EXPECT_EQ(p.getDatabaseAccessCount(), 8);
    EXPECT_EQ(p.getTranslationAccessCount(), 11);
    EXPECT_EQ(p.statistics().getCommandCount(), 6);
    wibTimeSetTestClock(5000);
    p.setSessionStartTime();
    wibTimeSetTestClock(5042);
    EXPECT_EQ(p.getSessionStartTime(), 5000U);
    EXPECT_EQ(p.getSessionElapsedTime(), 42U);
    wibTimeSetTestClock(5050);
    EXPECT_EQ(p.getSessionCurrentTime(), 5050U);
    p.setSessionElapsedTime();
    EXPECT_EQ(p.statistics().getSessionStartTime(), 5000U);
    wibTimeSetTestClock(0);
}

// A message received into strings: the sender's name and the payload's
// text, the length that of the message.
TEST_F(XdmPlatformTest, AMessageIsReceivedIntoStrings)
{
    ::setenv("VYT_LOGICAL_NAME", "Xdm2", 1);
    XdmPlatform p;
    p.setProcess("Xdm2");
    ASSERT_TRUE(p.initialize(AUC_ROLE_HANDLER));
    ASSERT_TRUE(p.registerMessages(false));
    ASSERT_TRUE(p.sendMessage("Xdm2", 0x1000664, "queue report", 13, false));
    AucString sender(68);
    AucString text(64);
    int32_t type = 0;
    int32_t length = 64;
    ASSERT_TRUE(p.receiveMessage(sender, type, text, length, 1000, 0));
    EXPECT_STREQ(-sender, "Xdm2");
    EXPECT_EQ(type, 0x1000664);
    EXPECT_STREQ(-text, "queue report");
    EXPECT_EQ(length, 13);
    // A message longer than the room given is taken but not handed on.
    ASSERT_TRUE(p.sendMessage("Xdm2", 0x1000664, "too long for it", 16, false));
    char name[XdmPlatform::NAME_SIZE] = {};
    length = 8;
    text = "old";
    EXPECT_FALSE(p.receiveMessage(name, type, text, length, 1000, 0));
    EXPECT_STREQ(-text, "");
    EXPECT_TRUE(p.terminate());
}

TEST_F(XdmPlatformTest, TimersAndEvents)
{
    ::setenv("VYT_LOGICAL_NAME", "XdmTimer1", 1);
    XdmPlatform p;
    p.setProcess("XdmTimer1");
    ASSERT_TRUE(p.initialize(AUC_ROLE_HANDLER));
    ASSERT_TRUE(p.registerMessages(true));
    VytTmTimerId id{};
    ASSERT_TRUE(p.startTimer(id, 30, true));
    EXPECT_TRUE(p.checkTimer(id));
    EXPECT_TRUE(p.stopTimer(id));
    EXPECT_FALSE(p.stopTimer(id));
    EXPECT_FALSE(p.event(-1, "x", 0));
    EXPECT_FALSE(p.event(XDM::XDM_EVENT_ENTRIES, "x", 0));
    EXPECT_TRUE(p.event(2, "database", 0));
    EXPECT_TRUE(p.aswoRegister(AUC_ROLE_CLIENT, "XdmTimer1"));
    EXPECT_TRUE(p.aswoRegister(AUC_ROLE_HANDLER, "XdmTimer1"));   // no manager: traced, still true
    EXPECT_TRUE(p.terminate());
}

// The SIP-process registry over the shared table: counts up and down, an
// unknown or empty name refused, the walk newest first, and nothing without
// a mapped table.
TEST(XdmPlatformSipProcess, RegistryCountsWalksAndRefuses)
{
    XdmPlatform p;
    XDM::ShmCachedTbl::detach();
    EXPECT_FALSE(p.registerSipProcess("uagate11"));  // no table mapped
    EXPECT_EQ(p.getFirstSipProcess(), nullptr);

    shmtest::cShmTestNode node;
    XDM::ShmCachedTbl::setThreadedApp(false);
    ASSERT_TRUE(XDM::ShmCachedTbl::create(true));
    struct sCase
    {
        bool registering;
        const char* name;
        bool result;
        int count;  // of "uagate11" afterwards, -1 when absent
    };
    const sCase cases[] = {
        {true, nullptr, false, -1},   {true, "", false, -1},      {false, "uagate11", false, -1},
        {true, "uagate11", true, 1},  {true, "uagate11", true, 2}, {false, "uagate11", true, 1},
        {false, "uagate11", true, 0}, {false, "uagate11", true, 0}, {false, "", false, 0},
        {true, "uagate22", true, 0},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(c.registering ? p.registerSipProcess(c.name) : p.unregisterSipProcess(c.name), c.result)
            << (c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(XDMI::SIPPROCESSTBL->count("uagate11"), c.count);
    }
    // Every name, newest first, whatever its count.
    std::vector<std::string> walked;
    for (const char* name = p.getFirstSipProcess(); name != nullptr; name = p.getNextSipProcess())
        walked.emplace_back(name);
    EXPECT_EQ(walked, (std::vector<std::string>{"uagate22", "uagate11"}));
    XDM::ShmCachedTbl::setThreadedApp(true);
}
