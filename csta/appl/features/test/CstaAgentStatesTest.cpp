// Hunt-group and agent look-ups from the subscriber and hunt-group data, the
// agent record's evaluation bookkeeping and its hunt-group call count.
#include "CstaACDRecords.h"
#include "CstaAgentState.h"
#include "CstaAgentStates.h"
#include "CstaMessage.h"
#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CstaUtils.h"
#include "CtigateEvent.h"
#include "CtigateTraceFile.h"
#include "DalDb.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace csta_agent_states_test
{
// Checks the agent-state code against a small set of subscribers and hunt groups seeded into a
// database in a temporary directory. The base fixture points the stores at that directory and
// seeds the data; the derived one also loads the CSTA tags, for the cases that build XML events or
// run whole evaluations. Agent records live in a store shared by the evaluation objects, so one
// object's update is what the next object, or the record helper, reads back. Many cases are
// sequences in which a step starts from the state the step before it left, so their order matters.
class CstaAgentStates : public ::testing::Test
{
protected:
    // The directory and the database path have to be set before the store is rebuilt and the
    // tables are seeded, as both are to land there. The store is detached first, so that the
    // rebuild does not go on with one attached earlier.
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("csta_agents");
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        CstaACDAgentRecord::detachStore();
        ASSERT_EQ(CstaACDAgentRecord::rebuildMappingObjects(), 0);
        int index = 0;
        // The subscribers get the indexes 1 to 5 in list order, 7000 being 1 and 7003 being 5. The
        // cases below that seed more use 9, 10, 20, 50 and 51, clear of these.
        for (const char* dn : {"7000", "7100", "7001", "7002", "7003"})
            ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
        ASSERT_EQ(MLHG::mlhgSeedGroup("7000", 4), MLHG::MLHG_OK);
        ASSERT_EQ(MLHG::mlhgSeedGroup("7100", 1), MLHG::MLHG_OK);
        // The last argument makes the member an agent. 7001 is one in 7000 but a plain member of
        // 7100, 7002 is a plain member of 7000, and 7003 is in no group, which makes it the
        // negative case throughout.
        ASSERT_EQ(MLHG::mlhgSeedMember("7000", "7001", true), MLHG::MLHG_OK);   // an agent
        ASSERT_EQ(MLHG::mlhgSeedMember("7100", "7001", false), MLHG::MLHG_OK);
        ASSERT_EQ(MLHG::mlhgSeedMember("7000", "7002", false), MLHG::MLHG_OK);  // a member only
    }
    void TearDown() override { CstaACDAgentRecord::detachStore(); }
    // Uses EXPECT because a fatal ASSERT needs a function returning void. When the DN has no
    // record the failure is noted and the caller goes on with a default record.
    static CstaACDAgentRecord record(const char* dn)
    {
        CstaACDAgentRecord r;
        EXPECT_EQ(CstaACDAgentRecord::getCstaACDAgentRecordFromMemory(dn, r), 0) << dn;
        return r;
    }
};

TEST_F(CstaAgentStates, PilotsMembersAndAgents)
{
    struct sCase
    {
        // 7999 is no subscriber at all, unlike 7003, which exists but has no group. Both must give
        // three times false, just as a null or an empty DN does.
        const char* dn;
        bool pilot, member, agent;
    } cases[] = {
        {"7000", true, false, false}, {"7100", true, false, false}, {"7001", false, true, true},
        {"7002", false, true, false}, {"7003", false, false, false}, {"7999", false, false, false},
        {nullptr, false, false, false}, {"", false, false, false},
    };
    for (const sCase& c : cases)
    {
        const char* shown = c.dn != nullptr ? c.dn : "(null)";
        EXPECT_EQ(cCstaAgentStateEvent::isMlhgGroup(c.dn), c.pilot) << shown;
        EXPECT_EQ(cCstaAgentStateEvent::isMlhgMember(c.dn), c.member) << shown;
        EXPECT_EQ(cCstaAgentStateEvent::isDnAgent(c.dn), c.agent) << shown;
    }
    // With a group named, membership is asked for that group alone: 7002 gives true for 7000 and
    // false for 7100, though the form without a group calls it a member.
    EXPECT_TRUE(cCstaAgentStateEvent::isMlhgMember("7001", "7100", false));
    EXPECT_TRUE(cCstaAgentStateEvent::isMlhgMember("7002", "7000", false));
    EXPECT_FALSE(cCstaAgentStateEvent::isMlhgMember("7002", "7100", false)) << "not in that group";
    EXPECT_FALSE(cCstaAgentStateEvent::isMlhgMember("7001", "7002", true)) << "the group is no pilot";
    EXPECT_FALSE(cCstaAgentStateEvent::isMlhgMember("7003", "7000", false));
    EXPECT_FALSE(cCstaAgentStateEvent::isMlhgMember(nullptr, "7000", true));
}

// As the main loop keeps them: one read per device and message, kept from
// one message to the next, and a change of the data seen at the next
// message.
TEST_F(CstaAgentStates, KeptFlagsFollowTheDataFromTheNextMessageOn)
{
    // The cache is one object for the whole process, so what is enabled here outlasts the case
    // unless it is disabled at the end. reset stands for the step from one message to the next.
    auto& cache = CstaCacheSubscriberFlags::get_instance();
    cache.enable(true);
    // This question is what puts the "no" for 7003 into the cache. Without it, the question after
    // the seeding would be the first one and would find the new group.
    EXPECT_FALSE(cCstaAgentStateEvent::isMlhgGroup("7003"));
    ASSERT_EQ(MLHG::mlhgSeedGroup("7003", 1), MLHG::MLHG_OK);
    EXPECT_FALSE(cCstaAgentStateEvent::isMlhgGroup("7003")) << "within a message the first answer stands";
    cache.reset();
    EXPECT_TRUE(cCstaAgentStateEvent::isMlhgGroup("7003")) << "the next message sees the new group";
    cache.reset();
    // Nothing changed before this second reset, so the answer has to come out the same: a reset
    // must not lose a flag that still holds.
    EXPECT_TRUE(cCstaAgentStateEvent::isMlhgGroup("7003"));
    EXPECT_TRUE(cCstaAgentStateEvent::isMlhgMember("7002"));
    // 7004 is new to both the data and the cache, and its group 7003 was itself made only in this
    // case.
    ASSERT_EQ(RSS::rssSeedSubscriber(9, "7004"), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("7003", "7004", false), MLHG::MLHG_OK);
    cache.reset();
    EXPECT_TRUE(cCstaAgentStateEvent::isMlhgMember("7004"));
    cache.enable(false);
    // Disabled, every question reads the data.
    ASSERT_EQ(RSS::rssSeedSubscriber(10, "7005"), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("7005", 1), MLHG::MLHG_OK);
    EXPECT_TRUE(cCstaAgentStateEvent::isMlhgGroup("7005"));
}

TEST_F(CstaAgentStates, LongDnsAreNotLookedUp)
{
    // 29 characters are looked up, 30 are not.
    const std::string p29(29, '8'), p30(30, '9');
    // Both DNs are seeded as subscribers and as pilots, so that the length alone can account for
    // the false answer for the longer one.
    ASSERT_EQ(RSS::rssSeedSubscriber(50, p29.c_str()), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriber(51, p30.c_str()), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup(p29.c_str(), 1), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup(p30.c_str(), 1), MLHG::MLHG_OK);
    EXPECT_TRUE(cCstaAgentStateEvent::isMlhgGroup(p29.c_str()));
    EXPECT_FALSE(cCstaAgentStateEvent::isMlhgGroup(p30.c_str()));
}

TEST_F(CstaAgentStates, TerminalStatusBits)
{
    // Two bits are set and the line-answered bit is not. getMlhgTermStatus answers twice: its
    // return value tells whether the status could be read, and the last argument whether the bit
    // asked for is set.
    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("7001", MLHG::MLHG_HUNT_MAKE_BUSY | MLHG::MLHG_TERM_BUSY), MLHG::MLHG_OK);
    bool set = false;
    EXPECT_TRUE(cCstaAgentStateEvent::getMlhgTermStatus("7001", MLHG::MLHG_HUNT_MAKE_BUSY, set));
    EXPECT_TRUE(set);
    // set is still true from the call before, so the false expected after this one shows that the
    // argument is written for a clear bit as well.
    EXPECT_TRUE(cCstaAgentStateEvent::getMlhgTermStatus("7001", MLHG::MLHG_LINE_ANSWERED, set));
    EXPECT_FALSE(set);
    // Preset to true, so that the false below has to come from the failing call itself.
    set = true;
    EXPECT_FALSE(cCstaAgentStateEvent::getMlhgTermStatus("7003", MLHG::MLHG_HUNT_MAKE_BUSY, set)) << "no member";
    EXPECT_FALSE(set);
    cCstaAgentStateEvent ev;
    EXPECT_TRUE(ev.checkLineAnsweredFlag("7003")) << "true also when the tables cannot tell";
    // The line-answered bit of 7001 is clear at this point, yet the check gives true: a true from
    // it must not be read as "the bit is set".
    EXPECT_TRUE(ev.checkLineAnsweredFlag("7001"));
}

// The agent's DN is kept when it has 1 to 30 characters; any other is
// dropped, and its line gives the DN's whole length (0 for none).
TEST_F(CstaAgentStates, AnAgentDnOutsideItsFieldIsTracedByItsLength)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctiagentdntrace", CSTA_TRC_ERR));
    const std::string d30(30, '4'), d31(31, '5'), d45(45, '6');
    // 30 and 31 lie on either side of the limit. 45 shows that the line gives the real length and
    // not that of a text cut to the field.
    const struct
    {
        const char* dn;
        const char* kept;
        const char* line;  // nullptr: no line
    } cases[] = {
        {"7001", "7001", nullptr},
        {d30.c_str(), d30.c_str(), nullptr},
        {d31.c_str(), "", "LVL1: saveAgentDevice: length(31)\n"},
        {d45.c_str(), "", "LVL1: saveAgentDevice: length(45)\n"},
        {"", "", "LVL1: saveAgentDevice: length(0)\n"},
        {nullptr, "", "LVL1: saveAgentDevice: length(0)\n"},
    };
    for (const auto& c : cases)
    {
        cCstaAgentStateEvent ev;
        // An old DN is put in first, so an empty field afterwards proves that a refused DN clears
        // the field instead of leaving 7002 standing.
        std::strcpy(ev.m_agentDevice, "7002");
        // The mark has to come right before the call: since then returns the text of this case
        // alone, without lines of the cases before it.
        trace.mark();
        ev.saveAgentDevice(c.dn);
        const std::string text = trace.since();
        const std::string dn = c.dn != nullptr ? c.dn : "(null)";
        EXPECT_STREQ(ev.m_agentDevice, c.kept) << dn;
        if (c.line != nullptr)
            EXPECT_NE(text.find(c.line), std::string::npos) << dn << "\n" << text;
        else
            EXPECT_EQ(text.find("saveAgentDevice"), std::string::npos) << dn << "\n" << text;
    }
    cCtigateTraceFile::quiet();
}

TEST_F(CstaAgentStates, InitialValues)
{
    cCstaAgentStateEvent ev;
    EXPECT_EQ(ev.m_agentMsg, CSTA_AGENT_MSG_NOT_SUPPORTED);
    EXPECT_EQ(ev.m_oldAgentState, CSTA_AGENT_STATE_NOT_SUPPORTED);
    EXPECT_EQ(ev.m_agentState, CSTA_AGENT_STATE_NOT_SUPPORTED);
    EXPECT_EQ(ev.m_pendingAgentState, CSTA_AGENT_STATE_NOT_SUPPORTED);
    EXPECT_EQ(ev.m_agentCause, CSTA_AGENT_CAUSE_NOT_SUPPORTED);
    EXPECT_STREQ(ev.m_agentDevice, "");
    EXPECT_STREQ(ev.m_mlhgGroup, "");
    EXPECT_STREQ(getAgentStateString(CSTA_AGENT_STATE_WORK), "agentWorkingAfterCall");
    // The code for "not supported" and a number outside the states, such as 99 below, both give an
    // empty string and not a null pointer, so the result can be used as text without a check.
    EXPECT_STREQ(getAgentStateString(CSTA_AGENT_STATE_NOT_SUPPORTED), "");
    EXPECT_STREQ(getAgentCauseString(CSTA_AGENT_CAUSE_AUTOWORK), "autoWork");
    EXPECT_STREQ(getAgentMessageString(CSTA_AGENT_MSG_NEW_CALL), "AgentMsgIn:CSTASvc:NEW_CALL ");
    EXPECT_STREQ(getAgentStateString(99), "");
}

TEST_F(CstaAgentStates, AnEvaluationReadsAndWritesTheAgentRecord)
{
    cCstaAgentStateEvent first;
    std::strcpy(first.m_agentDevice, "7001");
    first.m_agentMsg = CSTA_AGENT_MSG_NEW_CALL;
    // There is no record for 7001 yet: the call gives false and the old state keeps its initial
    // value. The record appears with updateAgentRecord further down.
    EXPECT_FALSE(first.getAgentRecord());
    EXPECT_EQ(first.m_oldAgentState, CSTA_AGENT_STATE_NOT_SUPPORTED);
    first.saveMlhgGroup("7000");
    EXPECT_STREQ(first.m_mlhgGroup, "7000");
    first.m_agentState = CSTA_AGENT_STATE_BUSY;
    first.m_pendingAgentState = CSTA_AGENT_STATE_READY;
    first.m_agentCause = CSTA_AGENT_CAUSE_NORMAL;
    first.m_numHGcalls = 2;
    first.updateAgentRecord(false);
    // Reads the record back from the store and not from the object, so the values compared are
    // those that were really written.
    CstaACDAgentRecord r = record("7001");
    EXPECT_STREQ(r.m_acdGroup, "7000");
    EXPECT_EQ(r.m_agentState, CSTA_AGENT_STATE_BUSY);
    EXPECT_EQ(r.m_pendingAgentState, CSTA_AGENT_STATE_READY);
    EXPECT_EQ(r.m_numGroupCalls, 2);

    // The stored group replaces the message's; a clear-call keeps its own.
    cCstaAgentStateEvent again;
    std::strcpy(again.m_agentDevice, "7001");
    // Differs from the stored 7000 on purpose: only then can one see whether the record's group or
    // the message's own one wins. The clear-call case below starts from the same 7100.
    std::strcpy(again.m_mlhgGroup, "7100");
    again.m_agentMsg = CSTA_AGENT_MSG_HMB_ON;
    EXPECT_TRUE(again.getAgentRecord());
    EXPECT_STREQ(again.m_mlhgGroup, "7000");
    EXPECT_EQ(again.m_oldAgentState, CSTA_AGENT_STATE_BUSY);
    EXPECT_EQ(again.m_numHGcalls, 2);
    cCstaAgentStateEvent clear;
    std::strcpy(clear.m_agentDevice, "7001");
    std::strcpy(clear.m_mlhgGroup, "7100");
    clear.m_agentMsg = CSTA_AGENT_MSG_CLEAR_CALL;
    EXPECT_TRUE(clear.getAgentRecord());
    EXPECT_STREQ(clear.m_mlhgGroup, "7100");

    // A group that is no pilot: the agent record's group, untested.
    cCstaAgentStateEvent other;
    std::strcpy(other.m_agentDevice, "7001");
    // This object never called getAgentRecord and its group was empty, so the 7000 expected next
    // can only have been fetched from the stored record by saveMlhgGroup.
    other.saveMlhgGroup("7003");
    EXPECT_STREQ(other.m_mlhgGroup, "7000");
    other.saveMlhgGroup(std::string(31, '1').c_str());
    EXPECT_STREQ(other.m_mlhgGroup, "7000") << "a group too long is ignored";

    // Ready: no group, no hunt-group calls, whatever was found.
    again.m_agentState = CSTA_AGENT_STATE_READY;
    again.m_pendingAgentState = CSTA_AGENT_STATE_NOT_SUPPORTED;
    again.m_agentCause = CSTA_AGENT_CAUSE_NORMAL;
    again.updateAgentRecord(true);
    r = record("7001");
    EXPECT_STREQ(r.m_acdGroup, "");
    EXPECT_EQ(r.m_numGroupCalls, 0);
    EXPECT_EQ(r.m_agentState, CSTA_AGENT_STATE_READY);
}

// An agent's events follow its monitoring only while its CSTA service is
// there and not denied; an inactive service still counts. An application
// may ask about or set the agent on the same condition.
TEST_F(CstaAgentStates, AnInactiveCstaServiceCountsADeniedOneDoesNot)
{
    // Monitoring needs both a status other than 2 and a second value of 1; admission depends on
    // the status alone. So "1,0,0" is admitted without being monitored, and "2,1,0" is refused
    // both.
    const struct
    {
        const char* record;     // status, monitoring, phone type
        bool monitored;
        bool admitted;
    } cases[] = {
        {"1,1,0", true, true},
        {"0,1,0", true, true},
        {"3,1,0", true, true},
        {"2,1,0", false, false},
        {"1,0,0", false, true},
        {"0,0,0", false, true},
    };
    // The service is assigned once, and the loop then replaces only its data, so the cases differ
    // in nothing but the record text.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("7001", 0, 1, CSTA_SVC_CSTA), 0);
    for (const auto& c : cases)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData("7001", CSTA_SVC_CSTA, c.record), 0);
        cCstaAgentStateEvent ev;
        std::strcpy(ev.m_agentDevice, "7001");
        ev.saveAgentMonitoredValue();
        EXPECT_EQ(ev.m_isAgentMonitored, c.monitored) << c.record;

        tsMessageWrapper w;
        cCstaAgentState request(w);
        std::string error;
        // checkApplDevice returns true when it refuses the device, hence the negation. An admitted
        // device must also leave the error text empty.
        EXPECT_EQ(request.checkApplDevice("7001", error), !c.admitted) << c.record;
        EXPECT_EQ(error, c.admitted ? "" : "privilegeViolationOnSpecifiedDevice") << c.record;
    }
}

TEST_F(CstaAgentStates, HuntGroupCallCount)
{
    // The steps run on one record and build on each other: 5, then 6, 0, still 0, then 2. The last
    // two steps are refused as a whole, so the count stays at 2 and is not raised to the largest
    // value.
    struct sStep
    {
        int32_t change;
        int value;
        int32_t expected;
    } steps[] = {
        {CSTA_HG_CALLS_SET, 5, 5},        // makes the record
        {CSTA_HG_CALLS_ADD, 1, 6},
        {CSTA_HG_CALLS_SUBTRACT, 6, 0},
        {CSTA_HG_CALLS_SUBTRACT, 1, 0},   // never below 0
        {CSTA_HG_CALLS_ADD, 2, 2},
        {3, 7, 2},                        // no such change
        {CSTA_HG_CALLS_ADD, INT32_MAX, 2}, // would overflow
    };
    for (const sStep& s : steps)
    {
        // 7002 is no agent, and its first step still makes a record: the count is kept per DN,
        // without asking for the agent flag.
        cCstaAgentStateEvent::modAgentRecordHGcalls("7002", s.change, s.value);
        EXPECT_EQ(record("7002").m_numGroupCalls, s.expected) << s.change << " " << s.value;
    }
    // 7003 has no record yet, so this shows that an unknown change is turned down before a record
    // is made, not merely left out of the sum.
    cCstaAgentStateEvent::modAgentRecordHGcalls("7003", 3, 1);
    CstaACDAgentRecord none;
    EXPECT_NE(CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("7003", none), 0) << "an invalid change makes none";
}
// Adds the CSTA tags and XML helpers to the seeded groups of the base fixture. The base SetUp has
// to be called explicitly, since this one overrides it; if the tags fail to load, the ASSERT
// returns before any data is seeded.
class CstaAgentEvents : public CstaAgentStates
{
protected:
    void SetUp() override
    {
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        CstaAgentStates::SetUp();
    }
    // An event that was not built gives an empty text, so a check for an element then fails with a
    // message instead of the case ending on a null pointer.
    static std::string text(const std::unique_ptr<cElementBase>& e)
    {
        std::string xml;
        if (e != nullptr)
            e->BuildToXML(xml, true);
        return xml;
    }
    // Expected numbers are worked out with the conversion function and not written out, so the
    // comparisons hold whatever prefix it puts before the DN.
    static std::string international(const char* dn)
    {
        char number[64] = {};
        CstaGetInternationalNumFormat(dn, number, nullptr, false, nullptr);
        return number;
    }
    static bool has(const std::string& xml, const std::string& what) { return xml.find(what) != std::string::npos; }
};

TEST_F(CstaAgentEvents, GroupAndPendingStateByEvent)
{
    cCstaAgentStateEvent ev;
    std::strcpy(ev.m_agentDevice, "7001");
    std::strcpy(ev.m_mlhgGroup, "7000");
    ev.m_agentCause = CSTA_AGENT_CAUSE_NORMAL;
    // Ready and not-ready events carry neither group nor pending state, even when one is set. A
    // working event shows only a pending ready. A busy event shows a pending work or not-ready
    // state, and nothing for "not supported".
    const struct
    {
        cCstaAgentStateEvent::eAgentEventKind kind;
        eCstaAgentState pending;
        bool group;
        const char* pendingText;   // null: none
    } cases[] = {
        {cCstaAgentStateEvent::AGENT_EVENT_READY, CSTA_AGENT_STATE_NOT_READY, false, nullptr},
        {cCstaAgentStateEvent::AGENT_EVENT_NOT_READY, CSTA_AGENT_STATE_READY, false, nullptr},
        {cCstaAgentStateEvent::AGENT_EVENT_WORK, CSTA_AGENT_STATE_NULL, true, nullptr},
        {cCstaAgentStateEvent::AGENT_EVENT_WORK, CSTA_AGENT_STATE_READY, true, "agentReady"},
        {cCstaAgentStateEvent::AGENT_EVENT_WORK, CSTA_AGENT_STATE_NOT_READY, true, nullptr},
        {cCstaAgentStateEvent::AGENT_EVENT_BUSY, CSTA_AGENT_STATE_NOT_SUPPORTED, true, nullptr},
        {cCstaAgentStateEvent::AGENT_EVENT_BUSY, CSTA_AGENT_STATE_WORK, true, "agentWorkingAfterCall"},
        {cCstaAgentStateEvent::AGENT_EVENT_BUSY, CSTA_AGENT_STATE_NOT_READY, true, "agentNotReady"},
    };
    for (const auto& c : cases)
    {
        // Only the pending state changes from case to case; the device, group and cause set above
        // stay in ev, so what is missing from the XML was left out by the event kind.
        ev.m_pendingAgentState = c.pending;
        const std::string xml = text(ev.buildAgentEvent(c.kind));
        EXPECT_TRUE(has(xml, "<agentDevice><deviceIdentifier>" + international("7001") + "<")) << xml;
        EXPECT_EQ(has(xml, "<acdGroup>"), c.group) << xml;
        // Looks for the bare name without a bracket, so that the element is missed in no form when
        // none is expected.
        EXPECT_EQ(has(xml, "pendingAgentState"), c.pendingText != nullptr) << xml;
        if (c.pendingText != nullptr)
        {
            EXPECT_TRUE(has(xml, std::string("<pendingAgentState>") + c.pendingText + "<")) << xml;
        }
        EXPECT_TRUE(has(xml, "<cause>normal</cause>")) << xml;
    }
}

TEST_F(CstaAgentEvents, MakeBusyPerGroup)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(20, "7200"), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("7200", 1), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("7200", "7001", true), MLHG::MLHG_OK);
    // The tables say false for 7000, true for 7100 and false for 7200. With the message's own flag
    // on for 7200, the expected entries are false, true and true.
    ASSERT_EQ(MLHG::mlhgSetMemberInfo("7000", "7001", "sales", false), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSetMemberInfo("7100", "7001", "support", true), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSetMemberInfo("7200", "7001", "night", false), MLHG::MLHG_OK);
    cCstaAgentStateEvent ev;
    std::strcpy(ev.m_agentDevice, "7001");
    ev.m_agentMsg = CSTA_AGENT_MSG_HMB_ON;
    ev.m_groupHMBStatus = true;
    const std::string second = international("7100");
    // The message's group is given in international form while the tables were seeded with the
    // short DN 7200; the entry for 7200 must be recognized as the message's own all the same.
    std::snprintf(ev.m_mlhgGroup, sizeof ev.m_mlhgGroup, "%s", international("7200").c_str());
    const std::string xml = text(ev.buildAgentEvent(cCstaAgentStateEvent::AGENT_EVENT_READY));
    const std::string entry = "<vex:makeBusyEntry><vex:pilot>";
    // The search text spans pilot, group text and flag in one piece, so it fixes the order of the
    // elements and ties each flag to its own group. The positions found serve for the order check
    // below.
    const std::size_t a = xml.find(entry + international("7000") + "</vex:pilot><vex:groupText>sales"
                                   "</vex:groupText><vex:makeBusy>false<");
    const std::size_t b = xml.find(entry + second + "</vex:pilot><vex:groupText>support</vex:groupText><vex:makeBusy>true<");
    const std::size_t c = xml.find(entry + international("7200") + "</vex:pilot><vex:groupText>night</vex:groupText>"
                                   "<vex:makeBusy>true<");
    EXPECT_NE(a, std::string::npos) << xml;
    EXPECT_NE(b, std::string::npos) << xml;
    EXPECT_NE(c, std::string::npos) << "the message's own group: " << xml;
    EXPECT_TRUE(a < b && b < c) << "in the manager's order: " << xml;
    // Outside a make-busy message the table's flag stands.
    ev.m_agentMsg = CSTA_AGENT_MSG_GET_STATE;
    EXPECT_TRUE(has(text(ev.buildAgentEvent(cCstaAgentStateEvent::AGENT_EVENT_READY)),
                    "night</vex:groupText><vex:makeBusy>false<"));
    // An agent in no group: no vendor extension at all.
    cCstaAgentStateEvent none;
    std::strcpy(none.m_agentDevice, "7003");
    EXPECT_FALSE(has(text(none.buildAgentEvent(cCstaAgentStateEvent::AGENT_EVENT_BUSY)), "extensions"));
}
// Evaluations of the agent's state from the manager's messages and the call
// model's connection changes (no monitoring word: no events, records only).
TEST_F(CstaAgentEvents, EvaluationsFollowTheMessages)
{
    // Gives -1 for a DN without a record, which lets the steps below tell "no record was made"
    // from a state that was stored.
    const auto state = [](const char* dn) {
        CstaACDAgentRecord r;
        return CstaACDAgentRecord::getCstaACDAgentRecordFromMemory(dn, r) == 0 ? r.m_agentState : -1;
    };
    const auto calls = [](const char* dn) {
        int32_t n = -1;
        CstaACDAgentRecord::getNumGroupCalls(dn, n);
        return n;
    };
    // Connection changes that do not count.
    cCstaAgentStateEvent::setAgentBusy("7001", "7000", EV_CSTA_TRANSFERRED, CSTA_NULL, nullptr);
    cCstaAgentStateEvent::setAgentBusy("7001", "7000", EV_CSTA_ESTABLISHED, CSTA_CONNECTED, nullptr);
    cCstaAgentStateEvent::setAgentBusy("7002", "7000", EV_CSTA_DELIVERED, CSTA_ALERTING, nullptr);
    EXPECT_EQ(state("7001"), -1);
    EXPECT_EQ(state("7002"), -1) << "a member that is no agent";
    // A new call makes the agent busy and counts a call of its group.
    cCstaAgentStateEvent::setAgentBusy("7001", "7000", EV_CSTA_DELIVERED, CSTA_ALERTING, nullptr);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_BUSY);
    EXPECT_EQ(calls("7001"), 1);
    // The connection is still in the connected state, so the agent stays busy and its call stays
    // counted. The same event with CSTA_NULL below frees the agent and takes the count from 1 back
    // to 0.
    cCstaAgentStateEvent::setAgentFree("7001", "7000", EV_CSTA_CONNECTION_CLEARED, CSTA_CONNECTED, nullptr);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_BUSY) << "a clearing not in Null does nothing";
    cCstaAgentStateEvent::setAgentFree("7001", "7000", EV_CSTA_CONNECTION_CLEARED, CSTA_NULL, nullptr);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);
    EXPECT_EQ(calls("7001"), 0);
    // Make-busy on and off from the manager.
    cCstaAgentStateEvent::processAgentMsg(CSTA_AGENT_MSG_HMB_ON, "7001", "7000", true, false);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_NOT_READY);
    cCstaAgentStateEvent::processAgentMsg(CSTA_AGENT_MSG_HMB_OFF, "7001", "7000", false, false);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);
    // Post-call work on for an agent that was not busy and whose terminal
    // reports none: it stays ready.
    cCstaAgentStateEvent::processAgentMsg(CSTA_AGENT_MSG_POST_CALL_ON, "7001", "", false, false);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);
    // The terminal reports post-call work: working after call.
    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("7001", MLHG::MLHG_POST_CALL_WORK), MLHG::MLHG_OK);
    cCstaAgentStateEvent::processAgentMsg(CSTA_AGENT_MSG_POST_CALL_ON, "7001", "", false, false);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_WORK);
    // Takes the bit back before the off message, so that the message and the terminal agree that
    // the work has ended.
    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("7001", 0), MLHG::MLHG_OK);
    cCstaAgentStateEvent::processAgentMsg(CSTA_AGENT_MSG_POST_CALL_OFF, "7001", "", false, false);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);
    // Parallel ringing makes the rung agents busy until it ends.
    cCstaAgentStateEvent::processParallelHGList("7002, ,7001 ,\t", "7000", CSTA_AGENT_MSG_PARALLEL_RINGING);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY) << "\"7001 \" with its blank is no agent";
    // Here 7001 stands between its commas without blanks and is found, although an entry holding
    // only a tab comes before it and the list ends in a comma.
    cCstaAgentStateEvent::processParallelHGList(",\t7001,", "7000", CSTA_AGENT_MSG_PARALLEL_RINGING);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_BUSY);
    cCstaAgentStateEvent::processParallelHGList("7001", "7000", CSTA_AGENT_MSG_PARALLEL_TERMINATE);
    EXPECT_EQ(state("7001"), CSTA_AGENT_STATE_READY);
    // The attendant flag gone: the record goes.
    ASSERT_EQ(MLHG::mlhgSeedMember("7000", "7001", false), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("7100", "7001", false), MLHG::MLHG_OK);
    cCstaAgentStateEvent::processAgentMsg(CSTA_AGENT_MSG_ATT_FLAG_OFF, "7001", "", false, false);
    EXPECT_EQ(state("7001"), -1);
}
} // namespace csta_agent_states_test
