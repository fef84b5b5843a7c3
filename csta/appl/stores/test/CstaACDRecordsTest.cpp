// The ACD agent and group record stores, and their end with a device's
// last monitor.
#include "CstaACDRecords.h"
#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaMonitorRecord.h"
#include "CstaNoAddressSpace.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CtigateTraceFile.h"
#include "DalDb.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <functional>
#include <string>
#include <vector>

namespace
{
CstaACDAgentRecord agent(const char* id, const char* group = "")
{
    CstaACDAgentRecord r;
    std::strcpy(r.m_acdAgentID, id);
    std::strcpy(r.m_acdGroup, group);
    return r;
}

CstaACDGroupRecord group(const char* id)
{
    CstaACDGroupRecord r;
    std::strcpy(r.m_acdGroupID, id);
    return r;
}

class CstaACDRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("ctigate_acd");
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        attach();
        SetCstaReplicationSink([this](const sRemoteMethodCall& c) { sent.push_back(c); });
    }
    void TearDown() override
    {
        SetCstaReplicationSink(nullptr);
        CstaACDAgentRecord::detachStore();
        CstaACDGroupRecord::detachStore();
        CstaMonitorRecord::detachStore();
    }
    static void attach()
    {
        CstaACDAgentRecord::detachStore();
        CstaACDGroupRecord::detachStore();
        CstaMonitorRecord::detachStore();
        for (int (*rebuild)() : {CstaACDAgentRecord::rebuildMappingObjects, CstaACDGroupRecord::rebuildMappingObjects,
                                 CstaMonitorRecord::rebuildMappingObjects})
            ASSERT_EQ(rebuild(), 0);
    }
    std::vector<sRemoteMethodCall> sent;
};
} // namespace

TEST_F(CstaACDRecords, AgentFieldsKeepTheirLimitsAndOnlyDoneChangesAreSent)
{
    CstaACDAgentRecord a = agent("1000");
    ASSERT_EQ(CstaACDAgentRecord::putCstaACDAgentRecordIntoMemory(a), 0);
    EXPECT_EQ(CstaACDAgentRecord::putCstaACDAgentRecordIntoMemory(a), 4);
    int32_t calls = -1;
    ASSERT_EQ(CstaACDAgentRecord::getNumGroupCalls("1000", calls), 0);
    EXPECT_EQ(calls, 0);
    CstaACDAgentRecord got;
    ASSERT_EQ(CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("1000", got), 0);
    EXPECT_EQ(got.m_agentCause, CSTA_AGENT_CAUSE_NOT_SUPPORTED);

    const std::string longGroup(40, 'g');
    ASSERT_EQ(CstaACDAgentRecord::setACDGroup("1000", longGroup), 0);
    std::string stored;
    ASSERT_EQ(CstaACDAgentRecord::getACDGroup("1000", stored), 0);
    EXPECT_EQ(stored, longGroup.substr(0, 30));

    struct
    {
        int rc;
        int expected;
        const char* what;
    } cases[] = {
        {CstaACDAgentRecord::setACDStateInfo("2000", 1, 2, 0), -1, "state of an unknown agent"},
        {CstaACDAgentRecord::setNumGroupCalls("2000", 3), -1, "calls of an unknown agent"},
        {CstaACDAgentRecord::delCstaACDAgentRecordFromMemory("2000"), 1, "delete of an unknown agent"},
        {CstaACDAgentRecord::setACDStateInfo("1000", 1, 2, 0), 0, "state"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rc, c.expected) << c.what;
    std::string unchanged = "kept";
    EXPECT_EQ(CstaACDAgentRecord::getACDGroup("2000", unchanged), -1);
    EXPECT_EQ(unchanged, "kept");
    std::vector<int> methods;
    for (const auto& c : sent)
        methods.push_back(c.methodId);
    EXPECT_EQ(methods, (std::vector<int>{ACD_AGENT_PUT, ACD_AGENT_SET_GROUP, ACD_AGENT_SET_STATE_INFO}));
    // The group goes out whole; the partner keeps the same 30 characters.
    EXPECT_EQ(sent[1].params[1].asText(), longGroup);
}

// A rebuild that can map no file of the store collects nothing and says
// so: its count line still comes, with no records.
TEST_F(CstaACDRecords, ARebuildThatCanMapNoFileStillCountsWhatItCollected)
{
    CstaACDAgentRecord a = agent("1000");
    ASSERT_EQ(CstaACDAgentRecord::putCstaACDAgentRecordIntoMemory(a), 0);
    CstaACDAgentRecord::detachStore();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cCtigateTraceFile trace;
            if (!trace.start("ctiacdrebuild", CSTA_TRC_ERR | CSTA_TRC_INF))
                ::_exit(2);
            cstaLeaveNoAddressSpace();
            CstaACDAgentRecord::rebuildMappingObjects();
            const std::string lines = trace.since();
            ::_exit(lines.find("LVL1: total objects=0") != std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Every operation of the agent store writes its entry and exit lines at
// FCT, the replicating forms around their local ones.
TEST_F(CstaACDRecords, AgentOperationsTraceTheirEntryAndExit)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctiacdfcttrace", CSTA_TRC_ERR | CSTA_TRC_FCT));
    CstaACDAgentRecord a = agent("1000");
    std::string group;
    int32_t calls = 0;
    CstaACDAgentRecord got;
    std::list<CstaACDAgentRecord> all;
    int count = 0;
    struct sCase
    {
        std::vector<const char*> names;
        std::function<void()> run;
    } cases[] = {
        {{"putCstaACDAgentRecordIntoMemory", "putCstaACDAgentRecordIntoMemoryAsync"},
         [&] { CstaACDAgentRecord::putCstaACDAgentRecordIntoMemory(a); }},
        {{"getCstaACDAgentRecordFromMemory"}, [&] { CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("1000", got); }},
        {{"getAllCstaACDAgentRecordsFromMemory"},
         [&] { CstaACDAgentRecord::getAllCstaACDAgentRecordsFromMemory(all, count); }},
        {{"getACDGroup"}, [&] { CstaACDAgentRecord::getACDGroup("2000", group); }},
        {{"getNumGroupCalls"}, [&] { CstaACDAgentRecord::getNumGroupCalls("1000", calls); }},
        {{"setACDGroup", "setACDGroupAsync"}, [&] { CstaACDAgentRecord::setACDGroup("1000", "5000"); }},
        {{"setACDStateInfo", "setACDStateInfoAsync"}, [&] { CstaACDAgentRecord::setACDStateInfo("1000", 1, 2, 0); }},
        {{"setNumGroupCalls", "setNumGroupCallsAsync"}, [&] { CstaACDAgentRecord::setNumGroupCalls("2000", 1); }},
        {{"delCstaACDAgentRecordFromMemory", "delCstaACDAgentRecordFromMemoryAsync"},
         [&] { CstaACDAgentRecord::delCstaACDAgentRecordFromMemory("1000"); }},
        {{"delAllCstaACDAgentRecords", "delAllCstaACDAgentRecordsAsync"},
         [] { CstaACDAgentRecord::delAllCstaACDAgentRecords(); }},
        {{"rebuildMappingObjects"}, [] { CstaACDAgentRecord::rebuildMappingObjects(); }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.names.front());
        trace.mark();
        c.run();
        const std::string traced = trace.since();
        std::size_t entered = 0;
        for (const char* name : c.names)
        {
            const std::string tail = std::string("): ") + name + "\n";
            const std::size_t in = traced.find(": ==>> ENTERING(");
            EXPECT_NE(in, std::string::npos) << traced;
            const std::size_t entry = traced.find(tail, entered);
            ASSERT_NE(entry, std::string::npos) << name << "\n" << traced;
            EXPECT_NE(traced.rfind(": ==>> ENTERING(", entry), std::string::npos) << traced;
            EXPECT_NE(traced.find(tail, entry + tail.size()), std::string::npos) << "its exit line\n" << traced;
            entered = entry + tail.size();
        }
        EXPECT_NE(traced.find(": <<== EXITING("), std::string::npos) << traced;
    }
    cCtigateTraceFile::quiet();
}

TEST_F(CstaACDRecords, ThePartnerAppliesAgentAndGroupChangesAndRecordsSurviveARestart)
{
    CstaACDAgentRecord a = agent("1000", "HG1");
    ASSERT_EQ(CstaACDAgentRecord::putCstaACDAgentRecordIntoMemory(a), 0);
    ASSERT_EQ(CstaACDAgentRecord::setACDStateInfo("1000", 3, 4, CSTA_AGENT_CAUSE_AUTOWORK), 0);
    CstaACDGroupRecord g = group("HG1");
    ASSERT_EQ(CstaACDGroupRecord::putCstaACDGroupRecordIntoMemory(g), 0);
    ASSERT_EQ(CstaACDGroupRecord::setNightSvcStatus("HG1", CSTA_NIGHT_SERVICE_ACTIVE), 0);
    const std::vector<sRemoteMethodCall> changes = sent;

    ASSERT_EQ(CstaACDAgentRecord::delAllCstaACDAgentRecordsAsync(), 0);
    ASSERT_EQ(CstaACDGroupRecord::delAllCstaACDGroupRecordsAsync(), 0);
    cstaControl.m_mateLogicalName = "ctigate12";
    cReplicationT receiver;
    for (const sRemoteMethodCall& c : changes)
    {
        const std::string wire = CstaSerializeCall(c);
        VytComMsgInfo_t from{};
        std::strcpy(from.senderName, "ctigate12");
        EXPECT_TRUE(receiver.handle(&from, 0x10014B5, wire.data(), wire.size())) << c.methodId;
    }
    attach();
    CstaACDAgentRecord got;
    ASSERT_EQ(CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("1000", got), 0);
    EXPECT_EQ(got.m_agentState, 3);
    EXPECT_EQ(got.m_pendingAgentState, 4);
    EXPECT_EQ(got.m_agentCause, CSTA_AGENT_CAUSE_AUTOWORK);
    int32_t night = 0;
    ASSERT_EQ(CstaACDGroupRecord::getNightSvcStatus("HG1", night), 0);
    EXPECT_EQ(night, CSTA_NIGHT_SERVICE_ACTIVE);
    EXPECT_EQ(CstaACDGroupRecord::getNightSvcStatus("HG2", night), -1);
    EXPECT_EQ(CstaACDGroupRecord::setNightSvcStatusAsync("HG2", 1), -1);

    // A record of the wrong type or with a missing parameter is refused.
    const sRemoteMethodCall bad[] = {
        {CSTA_REPL_OBJ_ACD_AGENT, ACD_AGENT_SET_STATE_INFO,
         {sRemoteMethodPara::Text("1000"), sRemoteMethodPara::Int(1), sRemoteMethodPara::Int(1),
          sRemoteMethodPara::Int(1)}},
        {CSTA_REPL_OBJ_ACD_GROUP, ACD_GROUP_PUT, {sRemoteMethodPara::Record(RMP_ACD_AGENT_RECORD, &a, sizeof a)}},
        {CSTA_REPL_OBJ_ACD_GROUP, ACD_GROUP_SET_NIGHT_SERVICE, {sRemoteMethodPara::Text("HG1")}},
    };
    EXPECT_FALSE(CstaACDAgentRecord::applyReplicated(bad[0]));
    EXPECT_FALSE(CstaACDGroupRecord::applyReplicated(bad[1]));
    EXPECT_FALSE(CstaACDGroupRecord::applyReplicated(bad[2]));
}

// A store whose file cannot be mapped (here: no address space left) gives
// up its rebuild at once, where it used to retry the mapping for ever under
// its write lock; so does the group store.
TEST_F(CstaACDRecords, AStoreThatCannotBeMappedFailsItsRebuild)
{
    CstaACDAgentRecord a = agent("1000", "HG1");
    ASSERT_EQ(CstaACDAgentRecord::putCstaACDAgentRecordIntoMemoryAsync(a), 0);
    CstaACDGroupRecord g = group("HG1");
    ASSERT_EQ(CstaACDGroupRecord::putCstaACDGroupRecordIntoMemoryAsync(g), 0);
    CstaACDAgentRecord::detachStore();
    CstaACDGroupRecord::detachStore();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cstaLeaveNoAddressSpace();
            const int agents = CstaACDAgentRecord::rebuildMappingObjects();
            const int groups = CstaACDGroupRecord::rebuildMappingObjects();
            CstaACDAgentRecord got;
            const int found = CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("1000", got);
            ::_exit(agents == -1 && groups == -1 && found == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CstaACDRecords, TheLastMonitorOfADeviceEndsItsAgentOrGroupRecord)
{
    CstaACDAgentRecord a = agent("1000", "HG1");
    CstaACDGroupRecord g = group("HG1");
    ASSERT_EQ(CstaACDAgentRecord::putCstaACDAgentRecordIntoMemoryAsync(a), 0);
    ASSERT_EQ(CstaACDGroupRecord::putCstaACDGroupRecordIntoMemoryAsync(g), 0);
    struct
    {
        const char* id;
        const char* dn;
    } monitors[] = {{"11A", "1000"}, {"11B", "1000"}, {"11G", "HG1"}};
    for (const auto& m : monitors)
    {
        CstaMonitorRecord r(m.id);
        std::strcpy(r.m_deviceDN, m.dn);
        r.m_connHandle = -1;
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(r), 0);
    }
    CstaACDAgentRecord gotAgent;
    CstaACDGroupRecord gotGroup;
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory("11A"), 0);
    EXPECT_EQ(CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("1000", gotAgent), 0) << "another monitor remains";
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory("11B"), 0);
    EXPECT_EQ(CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("1000", gotAgent), 1);
    EXPECT_EQ(CstaACDGroupRecord::getCstaACDGroupRecordFromMemory("HG1", gotGroup), 0);
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory("11G"), 0);
    EXPECT_EQ(CstaACDGroupRecord::getCstaACDGroupRecordFromMemory("HG1", gotGroup), 1);
}
