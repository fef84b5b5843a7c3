// The hunt-group manager's status messages and the outside events of hunt
// groups through the system-management stage, on the manual-clock timer
// host: the fields read at their places in the raw bodies, changes of a
// group's membership merged into one capabilities event, and the deletion
// of a group. The agent events themselves are left to the agent tests.
#include "CstaACDRecords.h"
#include "CstaAgentStates.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaMonitorRecord.h"
#include "CstaMsgTypes.h"
#include "CstaStoreFiles.h"
#include "CstaSystemManagerT.h"
#include "CstaTags.h"
#include "CstaTimers.h"
#include "CstaVytData.h"
#include "CtigateTestProcess.h"
#include "CtigateTestStores.h"
#include "CtigateTraceFile.h"
#include "DalDb.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalFeatureSvcData.h"
#include "SdalSvcData.h"
#include "TtudMessages.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTimerHost.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
constexpr const char* SELF = "ctihgrouptest";
constexpr int32_t APP = 5;

class CstaHuntGroupStatus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ctigatetest::startTestProcess("ctigate_huntgroups", SELF, s_dir, s_host));
    }
    static void TearDownTestSuite() { ctigatetest::stopTestProcess(s_host); }
    void SetUp() override
    {
        // Each test starts with empty stores and a node database of its own.
        CstaRemoveInstanceStoreFiles(11);
        attachStores<CstaConnectionRecord, CstaMonitorRecord, CstaACDAgentRecord, CstaACDGroupRecord,
                     cCstaCallContext>(11);
        DAL::dalSetDbPath(s_dir + "/node" + std::to_string(++s_tests) + ".db");
        CstaConnectionRecord r;
        r.m_connHandle = APP;
        r.m_connType = CONN_TYPE_TTUD;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_remoteAddr.ip.setIPAddress("127.0.0.7");
        std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", SELF);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        int index = 0;
        for (const char* dn : {"7000", "7100", "7001", "7002"})
            ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
        ASSERT_EQ(MLHG::mlhgSeedGroup("7000", 1), MLHG::MLHG_OK);
        ASSERT_EQ(MLHG::mlhgSeedGroup("7100", 1), MLHG::MLHG_OK);
        ASSERT_EQ(MLHG::mlhgSeedMember("7000", "7001", true), MLHG::MLHG_OK); // an agent
        ASSERT_EQ(MLHG::mlhgSeedMember("7100", "7001", true), MLHG::MLHG_OK);
        ASSERT_EQ(MLHG::mlhgSeedMember("7000", "7002", false), MLHG::MLHG_OK); // a member only
        ASSERT_EQ(MLHG::mlhgSetTerminalStatus("7001", 0), MLHG::MLHG_OK);
    }
    void TearDown() override
    {
        // A group change still pending runs its course before the next test.
        expire(10000);
        drain();
        CstaMonitorRecord::detachStore();
        CstaACDAgentRecord::detachStore();
        CstaACDGroupRecord::detachStore();
        cCstaCallContext::detachStore();
        CstaConnectionRecord::detachStore();
    }

    // A platform message of that kind with that body, through the stage.
    void platform(int32_t kind, const std::string& body)
    {
        cMessage m;
        auto* w = new tsMessageWrapper();
        m.SetData(new tsMessageWrapperParameter(w), sizeof *w);
        w->m_msgType = kind;
        w->m_payload = body.data();
        w->m_payloadLength = static_cast<int32_t>(body.size());
        m_stage.messageHandler(m, nullptr);
    }
    static void put(std::string& body, std::size_t at, const std::string& text)
    {
        if (body.size() < at + text.size())
            body.resize(at + text.size(), '\0');
        body.replace(at, text.size(), text);
    }
    static void putWord(std::string& body, std::size_t at, int32_t value)
    {
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &value, 4);
        put(body, at, bytes);
    }
    // A make-busy message of the manager: pilot, agent, status word.
    static std::string makeBusy(const char* pilot, const char* agent, int32_t status)
    {
        std::string body(68, '\0');
        put(body, 0, pilot);
        put(body, 31, agent);
        putWord(body, 64, status);
        return body;
    }
    // An outside event of a hunt group (types 5-7).
    static std::string outside(int32_t type, const char* dn, const char* secondary, uint8_t state)
    {
        sCstaOutsideEvent e{};
        e.m_type = type;
        std::snprintf(e.m_dn, sizeof e.m_dn, "%s", dn);
        std::snprintf(e.m_secondaryDn, sizeof e.m_secondaryDn, "%s", secondary);
        e.m_regChange = state;
        return std::string(reinterpret_cast<const char*>(&e), sizeof e);
    }
    static int32_t state(const char* dn)
    {
        CstaACDAgentRecord r;
        return CstaACDAgentRecord::getCstaACDAgentRecordFromMemory(dn, r) == 0 ? r.m_agentState : -1;
    }
    static void monitor(const char* xref, const char* dn)
    {
        CstaMonitorRecord m(xref);
        std::snprintf(m.m_deviceDN, sizeof m.m_deviceDN, "%s", dn);
        m.m_connHandle = APP;
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    }
    static bool monitored(const char* dn)
    {
        bool on = false;
        CstaMonitorRecord::isDNMonitored(dn, on);
        return on;
    }
    // The texts sent to the application's connection since the last call.
    static std::vector<std::string> drain()
    {
        std::vector<std::string> texts;
        for (;;)
        {
            VytComMsg_t m{};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&m, &info, VYT_COM_NOWAIT, 0, SRS_TTUD_OUT_MSG) != VytSuccess)
                return texts;
            std::string body(static_cast<const char*>(m.data), static_cast<std::size_t>(m.length));
            std::free(m.data);
            texts.push_back(body.substr(TTUD_OUT_HEAD_SIZE));
        }
    }
    static int count(const std::vector<std::string>& texts, const char* what)
    {
        int n = 0;
        for (const std::string& t : texts)
            n += t.find(what) != std::string::npos ? 1 : 0;
        return n;
    }
    // Moves the clock and runs the expiries it produces.
    static void expire(int32_t ms)
    {
        ASSERT_EQ(vyttest::advanceTimerHost(ms), 0);
        for (;;)
        {
            VytComMsg_t m{};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&m, &info, VYT_COM_WAIT, 300, VYT_MSG_TM_NOTIFY_TIMER) != VytSuccess)
                return;
            CstaHandleTimerExpiry(m.data, static_cast<int32_t>(m.length));
            std::free(m.data);
        }
    }

    cSystemManagerT m_stage;
    static inline std::string s_dir;
    static inline pid_t s_host = -1;
    static inline int s_tests = 0;
};
} // namespace

// Each field of the manager's status messages and of the outside events is
// read at its own place in the body: a pilot or a status word read as the
// agent, or an agent read off by a byte, would evaluate no agent at all.
TEST_F(CstaHuntGroupStatus, TheFieldsAreReadAtTheirPlacesInTheBody)
{
    platform(SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON, makeBusy("7000", "7001", MLHG::MLHG_HUNT_MAKE_BUSY));
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_NOT_READY);
    platform(SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF, makeBusy("7000", "7001", 0));
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);
    EXPECT_EQ(state("7000"), -1) << "the pilot is no agent";

    // Post-call work: the agent at +31 only.
    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("7001", MLHG::MLHG_POST_CALL_WORK), MLHG::MLHG_OK);
    std::string post(62, '\0');
    put(post, 0, "7002");
    put(post, 31, "7001");
    platform(SRS_MLHG_AGENT_POST_CALL_STATE_ON, post);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_WORK);
    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("7001", 0), MLHG::MLHG_OK);
    platform(SRS_MLHG_AGENT_POST_CALL_STATE_OFF, post);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);

    // Parallel ringing: the kind at +0, the pilot at +4, the list at +40.
    std::string ringing;
    putWord(ringing, 0, 3);
    put(ringing, 4, "7000");
    put(ringing, 40, std::string("7002,7001") + '\0');
    platform(SRS_MLHG_PARALLEL_CALL_CPULIST, ringing);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_BUSY);
    std::string ended = ringing;
    putWord(ended, 0, 0);
    platform(SRS_MLHG_PARALLEL_CALL_CPULIST, ended);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);

    // Stopping the hunt changes no state.
    platform(SRS_MLHG_AGENT_STOP_HUNT_ON, makeBusy("7000", "7001", MLHG::MLHG_HUNT_MAKE_BUSY));
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);

    // An outside event: the DN at +4, the group at +37, the state at +70;
    // the make-busy state evaluated is the table's.
    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("7001", MLHG::MLHG_HUNT_MAKE_BUSY), MLHG::MLHG_OK);
    platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(5, "7001", "7000", 1));
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_NOT_READY);
    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("7001", 0), MLHG::MLHG_OK);
    platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(5, "7001", "7000", 0));
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);
    EXPECT_TRUE(drain().empty()) << "the agent's device has no monitoring word: no events";
}

// Each status kind and each stop-hunt kind of the manager, and each outside
// event of a hunt group, is traced by its name as the stage hands it on,
// whatever the evaluation makes of it.
TEST_F(CstaHuntGroupStatus, EachManagerMessageIsTracedByItsName)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctihgrouptrace", CSTA_TRC_ERR | CSTA_TRC_INF | CSTA_TRC_DET));
    const struct
    {
        int32_t kind;
        const char* name;
    } kinds[] = {
        {SRS_MLHG_AGENT_STOP_HUNT_ON, "SRS_MLHG_AGENT_STOP_HUNT_ON"},
        {SRS_MLHG_AGENT_STOP_HUNT_OFF, "SRS_MLHG_AGENT_STOP_HUNT_OFF"},
        {SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON, "SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON"},
        {SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF, "SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF"},
        {SRS_MLHG_AGENT_POST_CALL_STATE_ON, "SRS_MLHG_AGENT_POST_CALL_STATE_ON"},
        {SRS_MLHG_AGENT_POST_CALL_STATE_OFF, "SRS_MLHG_AGENT_POST_CALL_STATE_OFF"},
        {SRS_MLHG_AGENT_ATTENDANT_STATUS_ON, "SRS_MLHG_AGENT_ATTENDANT_STATUS_ON"},
        {SRS_MLHG_AGENT_ATTENDANT_STATUS_OFF, "SRS_MLHG_AGENT_ATTENDANT_STATUS_OFF"},
    };
    for (const auto& k : kinds)
    {
        trace.mark();
        platform(k.kind, makeBusy("7000", "7001", 0));
        const std::string text = trace.since();
        EXPECT_NE(text.find(std::string("LVL1: processIncomingMsg: received ") + k.name + "\n"), std::string::npos)
            << k.name << "\n" << text;
    }
    // The outside events of hunt groups reach the agent states through the
    // same dispatch.
    for (const int32_t type : {5, 6, 7})
    {
        trace.mark();
        platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(type, "7002", "7100", 0));
        const std::string text = trace.since();
        EXPECT_NE(text.find("LVL1: processIncomingMsg: received SRS_CSTA_MSG_OUTSIDEEVENT\n"), std::string::npos)
            << type << "\n" << text;
        EXPECT_NE(text.find("LVL1: processIncomingSoapMsg:Received SRS_CSTA_MSG_OUTSIDEEVENT/"), std::string::npos)
            << type << "\n" << text;
    }
    cCtigateTraceFile::quiet();
}

// Bodies shorter than their fields are read no further than they reach: a
// message cut before its agent evaluates nobody, an agent cut by the end of
// the body is not another agent, a short outside event is dropped.
TEST_F(CstaHuntGroupStatus, ShortBodiesAreReadNoFurtherThanTheyReach)
{
    std::string cut = makeBusy("7000", "7001", MLHG::MLHG_HUNT_MAKE_BUSY);
    platform(SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON, cut.substr(0, 31));
    EXPECT_EQ(state("7001"), -1);
    platform(SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON, cut.substr(0, 33));
    EXPECT_EQ(state("7001"), -1) << "\"70\" is no agent";
    EXPECT_EQ(state("70"), -1);
    std::string ringing;
    putWord(ringing, 0, 3);
    put(ringing, 4, "7000");
    put(ringing, 40, "7001");  // the list runs to the end of the body, unterminated
    platform(SRS_MLHG_PARALLEL_CALL_CPULIST, ringing);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_BUSY);
    platform(SRS_MLHG_PARALLEL_CALL_CPULIST, std::string(2, '\0'));
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_BUSY) << "no kind: nothing read";
    const std::string event = outside(5, "7001", "7000", 1);
    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("7001", MLHG::MLHG_HUNT_MAKE_BUSY), MLHG::MLHG_OK);
    platform(SRS_CSTA_MSG_OUTSIDEEVENT, event.substr(0, event.size() - 1));
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_BUSY);
}

// Changes of a group's membership (an agent's state in the group set from
// outside, an agent deleted from it) within three seconds of each other
// give its monitors one capabilities-changed event, three seconds after the
// last; another group's change is its own.
TEST_F(CstaHuntGroupStatus, GroupChangesCloseTogetherGiveOneCapabilitiesEvent)
{
    monitor("11M7000", "7000");
    monitor("11M7100", "7100");
    platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(5, "7001", "7000", 1));
    expire(1000);
    platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(6, "7001", "7000", 0));
    expire(1000);
    platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(5, "7001", "7100", 0));
    expire(1900);
    EXPECT_EQ(count(drain(), "DeviceCapsChangedEvent"), 0) << "three seconds after the last change";
    expire(200);
    std::vector<std::string> texts = drain();
    ASSERT_EQ(count(texts, "DeviceCapsChangedEvent"), 1);
    EXPECT_EQ(count(texts, ">7000<"), 1);
    expire(1000);
    texts = drain();
    ASSERT_EQ(count(texts, "DeviceCapsChangedEvent"), 1);
    EXPECT_EQ(count(texts, ">7100<"), 1);
    expire(10000);
    EXPECT_EQ(count(drain(), "DeviceCapsChangedEvent"), 0);
}

// A deleted group takes its monitors and its group record with it; its
// agents keep their records and monitors. An agent deleted from a group
// while it stays an agent loses its monitors (and with the last of them its
// record, as the monitor store ends it) but nothing else; one that is no
// agent any more loses its record as well.
TEST_F(CstaHuntGroupStatus, ADeletedGroupTakesItsMonitorsAndRecord)
{
    monitor("11M7000", "7000");
    monitor("11M7001", "7001");
    CstaACDGroupRecord group;
    std::snprintf(group.m_acdGroupID, sizeof group.m_acdGroupID, "7000");
    ASSERT_EQ(CstaACDGroupRecord::putCstaACDGroupRecordIntoMemoryAsync(group), 0);
    platform(SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF, makeBusy("7000", "7001", 0));
    ASSERT_EQ(state("7001"), CSTA_AGENT_STATE_READY);

    platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(7, "7000", "", 0));
    std::vector<std::string> texts = drain();
    EXPECT_EQ(count(texts, "MonitorStop"), 1);
    EXPECT_EQ(count(texts, ">11M7000<"), 1);
    EXPECT_FALSE(monitored("7000"));
    CstaACDGroupRecord gone;
    EXPECT_NE(CstaACDGroupRecord::getCstaACDGroupRecordFromMemory("7000", gone), 0);
    EXPECT_TRUE(monitored("7001"));
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);

    // Deleted from one group, still an agent in 7100: its monitor ends.
    platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(6, "7001", "7000", 0));
    texts = drain();
    EXPECT_EQ(count(texts, ">11M7001<"), 1);
    EXPECT_FALSE(monitored("7001"));
    // Without a monitor the record is all the agent has: it stays.
    platform(SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON, makeBusy("7100", "7001", MLHG::MLHG_HUNT_MAKE_BUSY));
    ASSERT_EQ(state("7001"), CSTA_AGENT_STATE_NOT_READY);
    platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(6, "7001", "7100", 0));
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_NOT_READY);
    // No agent any more: the record goes, the monitor too.
    monitor("11M7001", "7001");
    ASSERT_EQ(MLHG::mlhgSeedMember("7000", "7001", false), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("7100", "7001", false), MLHG::MLHG_OK);
    platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(6, "7001", "7100", 0));
    EXPECT_FALSE(monitored("7001"));
    EXPECT_EQ(state("7001"), -1);
    EXPECT_EQ(count(drain(), ">11M7001<"), 1);
}

// A hunt group's night service through the stage: a manual change comes as
// outside event 8 (on at byte 70), an automatic one as its own message; an
// OFF counts as on while the group's record still has the notice's own
// night-service bit (bit 0 manual, bit 1 automatic); only changes of the
// reported state become DoNotDisturb events. A group nobody monitors and
// without a record is reported without a record being made for it.
TEST_F(CstaHuntGroupStatus, NightServiceChangesOfAGroupBecomeDoNotDisturbEvents)
{
    monitor("11M7000", "7000");
    const struct
    {
        const char* name;
        const char* record;  // active word, flags word
        bool manual;
        bool on;
        const char* reported;  // the event's flag, none when nothing is reported
    } cases[] = {
        {"manual OFF, manual bit set", "0,1", true, false, "true"},
        {"manual ON, already reported on", "0,1", true, true, nullptr},
        {"manual OFF, no bit", "0,0", true, false, "false"},
        {"automatic OFF, only the manual bit", "0,1", false, false, nullptr},
        {"automatic OFF, automatic bit set", "0,2", false, false, "true"},
        {"automatic ON, already on", "0,0", false, true, nullptr},
        {"automatic OFF, no bit", "0,0", false, false, "false"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDAL::sdalSeedServiceData("7000", SDAL::SDAL_SVC_NIGHT_SERVICE, c.record), SDAL::SDAL_OK);
        if (c.manual)
            platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(8, "7000", "", c.on ? 1 : 0));
        else
            platform(c.on ? SRS_MLHG_AUTO_NIGHT_SERVICE_ON : SRS_MLHG_AUTO_NIGHT_SERVICE_OFF, std::string("7000", 5));
        const std::vector<std::string> texts = drain();
        if (c.reported == nullptr)
        {
            EXPECT_EQ(count(texts, "DoNotDisturbEvent"), 0);
            continue;
        }
        ASSERT_EQ(count(texts, "DoNotDisturbEvent"), 1);
        EXPECT_EQ(count(texts, (std::string("<doNotDisturbOn>") + c.reported + "</doNotDisturbOn>").c_str()), 1);
        EXPECT_EQ(count(texts, "DNDResume"), 0) << "night service has no snooze";
        int32_t stored = 0;
        ASSERT_EQ(CstaACDGroupRecord::getNightSvcStatus("7000", stored), 0);
        EXPECT_EQ(stored, std::string(c.reported) == "true" ? 1 : 2);
    }

    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctinightservicetrace", CSTA_TRC_ERR | CSTA_TRC_INF));
    ASSERT_FALSE(monitored("7100"));
    platform(SRS_CSTA_MSG_OUTSIDEEVENT, outside(8, "7100", "", 1));
    const std::string text = trace.since();
    EXPECT_NE(text.find("LVL1: error reading Night Svc Status. m_device: 7100, rc: "), std::string::npos) << text;
    EXPECT_NE(text.find("LVL1: m_device: 7100\n"), std::string::npos) << "the event is built: " << text;
    int32_t stored = 0;
    EXPECT_NE(CstaACDGroupRecord::getNightSvcStatus("7100", stored), 0) << "no record made";
    cCtigateTraceFile::quiet();
}
