// The silent-monitoring data of the call-data library: continuous
// supervisor lists, monitoring conferences and the transactions of their
// writes (done at once, failed, or delayed with a completion message or a
// time-out for the writer), and one-number bindings; on both engines.
#include "DalDb.h"
#include "SsalOneNumberSvc.h"
#include "SsalSilmData.h"
#include "UceInfoRequest.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTimerHost.h"
#include "VytTm.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace SSAL;

namespace
{
constexpr const char* kAlias = "ssalsilmtest";
constexpr int32_t kModel = 69;
constexpr int32_t kTimeoutEvent = 112;

sSsalContextId call(uint8_t n)
{
    sSsalContextId c;
    c.m_name[0] = 0x5A;
    c.m_name[1] = n;
    c.m_type = 55;
    return c;
}

sContSilmData contEntry(const char* agent, const char* supervisor, uint8_t callNo)
{
    sContSilmData e;
    std::strncpy(e.m_agentKey, agent, sizeof e.m_agentKey - 1);
    std::strncpy(e.m_supervisorDn, supervisor, sizeof e.m_supervisorDn - 1);
    std::strncpy(e.m_uceAlias, kAlias, sizeof e.m_uceAlias);
    e.m_context = call(callNo);
    return e;
}

sParticipant party(const char* number, uint8_t callNo, bool agent)
{
    sParticipant p;
    std::strncpy(p.m_participantDn, number, sizeof p.m_participantDn - 1);
    std::strncpy(p.m_uceAlias, kAlias, sizeof p.m_uceAlias);
    p.m_callContext = call(callNo);
    p.m_agent = agent ? 1 : 0;
    p.m_modelId = agent ? 69 : 222;
    return p;
}

sConfData conference(uint32_t id, const char* agent, uint8_t callNo)
{
    sConfData c;
    c.m_confId = id;
    std::snprintf(c.m_confDn, sizeof c.m_confDn, "69*%u", id);
    c.m_initiator = party(agent, callNo, true);
    return c;
}

std::vector<std::string> supervisorsOf(const char* agent)
{
    SsalList<sContSilmData> list;
    std::vector<std::string> out;
    if (SsalContSilmDataModifier::readSilmMonitEntryList(agent, list) != SSAL_OK)
        return out;
    for (const sContSilmData& e : list)
        out.push_back(e.m_supervisorDn);
    return out;
}

std::vector<std::string> participantsOf(uint32_t confId)
{
    SsalList<sParticipant> list;
    std::vector<std::string> out;
    if (SsalConfDataModifier::confDataGetParticipants(confId, list) != SSAL_OK)
        return out;
    for (const sParticipant& p : list)
        out.push_back(std::string(p.m_participantDn) + (p.m_agent == 1 ? "*" : ""));
    return out;
}

class SsalSilmTest : public daltest::cNodeEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("ssalsilm.");
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        for (const char* name : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_NODE_FILE", "VYT_RESTARTED"})
            ::unsetenv(name);
        ::setenv("VYT_NODE_ID", "1", 1);
        // The timer service is chosen once per process: the host comes first.
        s_timerHost = vyttest::forkManualClockTimerHost();
        ASSERT_GT(s_timerHost, 0);
        ASSERT_TRUE(vyttest::waitTimerHostUp());
        ::setenv("VYT_LOGICAL_NAME", kAlias, 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess);
        DAL::dalSetDbPath(dir + "/node.db");
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        if (s_timerHost > 0)
        {
            ::kill(s_timerHost, SIGKILL);
            ::waitpid(s_timerHost, nullptr, 0);
        }
    }
    void SetUp() override
    {
        daltest::cNodeEngineTest::SetUp();
        setSilmWriteMode(SSAL_SILM_WRITE_DONE);
    }
    void TearDown() override
    {
        setSilmWriteMode(SSAL_SILM_WRITE_DONE);
        EXPECT_EQ(silmPendingTransactions(), 0) << "a transaction stays pending";
        daltest::cNodeEngineTest::TearDown();
    }

    // The next message for this process within 30 s: its type and body.
    static bool receive(int32_t& type, std::vector<uint8_t>& body)
    {
        body.assign(16384, 0);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 2, 30000, 0) != VytSuccess)
            return false;
        type = msg.type;
        body.resize(static_cast<size_t>(msg.length));
        return true;
    }
    // The store's completion message: the information response for the
    // writing model in the writer's call; what its event carries (the
    // message from offset 72 on).
    static sSsalTransAnswer completion(const sSsalContextId& expectCall)
    {
        int32_t type = 0;
        std::vector<uint8_t> body;
        sSsalTransAnswer done;
        done.m_completion.m_handle = 0;
        if (!receive(type, body) || type != static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL) ||
            body.size() != sizeof(cUceInfoResponse))
        {
            ADD_FAILURE() << "no completion";
            return done;
        }
        cUceInfoResponse resp;
        std::memcpy(static_cast<void*>(&resp), body.data(), sizeof resp);
        EXPECT_EQ(resp.m_messageId, UCE_MSGTYPE_INFO_RESPONSE);
        EXPECT_EQ(resp.infoRequestorID, kModel);
        EXPECT_EQ(resp.m_InfoType, SSAL_INFO_SILM_TRANSACTION);
        EXPECT_EQ(std::memcmp(resp.m_destContext.contextName, expectCall.m_name, 16), 0);
        std::memcpy(&done, body.data() + offsetof(cUceInfoResponse, infoRequestorID), sizeof done);
        return done;
    }

    static inline pid_t s_timerHost = -1;
};
DAL_ON_BOTH_ENGINES(SsalSilmTest);
} // namespace

// A continuous list keeps its supervisors in order, one per call: a second
// add from the same call replaces the first; flags change in place; a
// removal names the call; other agents' lists stay apart.
TEST_P(SsalSilmTest, ContinuousListsAddReplaceFlagAndRemove)
{
    SsalTransHandle h = 0;
    for (const auto& [sup, callNo] : std::vector<std::pair<const char*, uint8_t>>{{"3001", 1}, {"3002", 2}, {"3003", 1}})
    {
        sAddSilmData add;
        add.m_entry = contEntry("2002", sup, callNo);
        ASSERT_EQ(SsalContSilmDataModifier::addSilmMonitEntry(add, 225, 99, h, 1000), SSAL_TRANS_DONE);
    }
    sAddSilmData other;
    other.m_entry = contEntry("2009", "3009", 9);
    ASSERT_EQ(SsalContSilmDataModifier::addSilmMonitEntry(other, 225, 99, h, 1000), SSAL_TRANS_DONE);
    EXPECT_EQ(supervisorsOf("2002"), (std::vector<std::string>{"3002", "3003"}));

    ASSERT_EQ(SsalContSilmDataModifier::setSecurityAttribute("2002", call(2), true, true), SSAL_OK);
    ASSERT_EQ(SsalContSilmDataModifier::setWhisperAttribute("2002", call(1), true, true), SSAL_OK);
    EXPECT_EQ(SsalContSilmDataModifier::setWhisperAttribute("2002", call(7), true, true), SSAL_CALL_DATA_NOT_PRESENT);
    SsalList<sContSilmData> list;
    ASSERT_EQ(SsalContSilmDataModifier::readSilmMonitEntryList("2002", list), SSAL_OK);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.front().m_secure, 1);
    EXPECT_EQ(list.front().m_whisper, 0);
    EXPECT_EQ(std::string(list.front().m_uceAlias, 12), "ssalsilmtest");

    const sContSilmData gone = contEntry("2002", "3002", 2);
    EXPECT_EQ(SsalContSilmDataModifier::removeSilmMonitEntry(gone, 225, 99, h, kAlias, call(2), 1000), SSAL_TRANS_DONE);
    EXPECT_EQ(SsalContSilmDataModifier::removeSilmMonitEntry(gone, 225, 99, h, kAlias, call(2), 1000),
              SSAL_TRANS_FAILED) << "nothing left of that call";
    const sContSilmData last = contEntry("2002", "3003", 1);
    EXPECT_EQ(SsalContSilmDataModifier::removeSilmMonitEntry(last, 225, 99, h, kAlias, call(1), 1000), SSAL_TRANS_DONE);
    EXPECT_EQ(SsalContSilmDataModifier::readSilmMonitEntryList("2002", list), SSAL_CALL_DATA_NOT_PRESENT);
    EXPECT_EQ(supervisorsOf("2009"), (std::vector<std::string>{"3009"}));
    EXPECT_EQ(SsalContSilmDataModifier::removeSilmMonitEntry(other.m_entry, 225, 99, h, kAlias, call(9), 1000),
              SSAL_TRANS_DONE);
    // A key is data, never part of the statement; an empty key reads nothing.
    EXPECT_EQ(SsalContSilmDataModifier::readSilmMonitEntryList("x' OR '1'='1", list), SSAL_CALL_DATA_NOT_PRESENT);
    EXPECT_EQ(SsalContSilmDataModifier::readSilmMonitEntryList("", list), SSAL_BAD_ARGUMENT);
}

// A monitoring conference: created with the agent first, supervisors added
// and found by number and call, a flag rewritten, a supervisor deleted; the
// agent's deletion removes the conference. A used id or an unknown
// conference refuses the write.
TEST_P(SsalSilmTest, MonitoringConferenceLifecycle)
{
    SsalTransHandle h = 0;
    ASSERT_EQ(SsalSilmConfModifier::addConfDataEntry(conference(4711, "2002", 1), kModel, kTimeoutEvent, h, 1000),
              SSAL_TRANS_DONE);
    EXPECT_EQ(SsalSilmConfModifier::addConfDataEntry(conference(4711, "2005", 5), kModel, kTimeoutEvent, h, 1000),
              SSAL_TRANS_FAILED) << "the id is in use";
    sParticipant sup = party("3001", 2, false);
    sup.m_confId = 4711;
    ASSERT_EQ(SsalSilmConfModifier::confDataAddParticipant(sup, 222, 99, h, kAlias, call(2), 1000), SSAL_TRANS_DONE);
    sParticipant nowhere = sup;
    nowhere.m_confId = 4712;
    EXPECT_EQ(SsalSilmConfModifier::confDataAddParticipant(nowhere, 222, 99, h, kAlias, call(2), 1000),
              SSAL_TRANS_FAILED);
    EXPECT_EQ(participantsOf(4711), (std::vector<std::string>{"2002*", "3001"}));

    sParticipant found = party("3001", 2, false);
    ASSERT_EQ(SsalSilmConfModifier::getParticipant(found), SSAL_OK);
    EXPECT_EQ(found.m_confId, 4711u);
    EXPECT_EQ(found.m_modelId, 222);
    sParticipant otherCall = party("3001", 3, false);
    EXPECT_EQ(SsalSilmConfModifier::getParticipant(otherCall), SSAL_CALL_DATA_NOT_PRESENT);
    found.m_secure = 1;
    ASSERT_EQ(SsalSilmConfModifier::confDataModifyParticipant(found, true), SSAL_OK);
    sParticipant again = party("3001", 2, false);
    ASSERT_EQ(SsalSilmConfModifier::getParticipant(again), SSAL_OK);
    EXPECT_EQ(again.m_secure, 1);

    EXPECT_EQ(SsalSilmConfModifier::confDataDeleteParticipant(sup, 222, 99, h, kAlias, call(2), 1000, 2),
              SSAL_TRANS_DONE);
    EXPECT_EQ(SsalSilmConfModifier::confDataDeleteParticipant(sup, 222, 99, h, kAlias, call(2), 1000, 2),
              SSAL_TRANS_FAILED);
    EXPECT_EQ(participantsOf(4711), (std::vector<std::string>{"2002*"}));
    sParticipant agent = party("2002", 1, true);
    agent.m_confId = 4711;
    EXPECT_EQ(SsalSilmConfModifier::confDataDeleteParticipant(agent, kModel, kTimeoutEvent, h, kAlias, call(1), 1000, 2),
              SSAL_TRANS_DONE);
    sConfData entry;
    EXPECT_EQ(SsalConfDataModifier::getConfDataEntry(4711, entry), SSAL_CALL_DATA_NOT_PRESENT);
    EXPECT_EQ(SsalConfDataModifier::getNrOfParticipants(4711), 0);
}

// Delayed writes: the store answers 1 with a handle and sends the writer
// its completion; continuing with it applies the write (delay) or fails it
// (delay-fail), and a failing store (fail) writes nothing and keeps no
// handle.
TEST_P(SsalSilmTest, DelayedWritesCompleteByTheirMessage)
{
    struct Case { const char* name; eSilmWriteMode mode; int first; int last; bool written; };
    const Case cases[] = {
        {"delay", SSAL_SILM_WRITE_DELAY, SSAL_TRANS_DELAYED, SSAL_TRANS_DONE, true},
        {"delay-fail", SSAL_SILM_WRITE_DELAY_FAIL, SSAL_TRANS_DELAYED, SSAL_TRANS_FAILED, false},
        {"fail", SSAL_SILM_WRITE_FAIL, SSAL_TRANS_FAILED, SSAL_TRANS_FAILED, false},
    };
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        setSilmWriteMode(c.mode);
        SsalTransHandle h = 0;
        ++id;
        ASSERT_EQ(SsalSilmConfModifier::addConfDataEntry(conference(id, "2002", 1), kModel, kTimeoutEvent, h, 1000),
                  c.first);
        sConfData entry;
        EXPECT_EQ(SsalConfDataModifier::getConfDataEntry(id, entry), SSAL_CALL_DATA_NOT_PRESENT) << "not yet";
        if (c.first == SSAL_TRANS_DELAYED)
        {
            ASSERT_NE(h, 0u);
            const sSsalTransAnswer done = completion(call(1));
            EXPECT_EQ(done.m_addressee, kModel);
            EXPECT_EQ(done.m_completion.m_handle, h);
            sSsalTransAnswer otherKind = done;
            otherKind.m_infoType = REQ_SESSION_COUNT;
            EXPECT_EQ(SsalSilmConfModifier::confDataContinueTransaction(h, SSAL_TRANS_ACTION_RESPONSE, &otherKind,
                                                                        nullptr, 1000, 1200),
                      SSAL_TRANS_FAILED) << "an answer of another kind";
            SsalTransHandle wrong = h + 1000;
            EXPECT_EQ(SsalSilmConfModifier::confDataContinueTransaction(wrong, SSAL_TRANS_ACTION_RESPONSE, &done, nullptr,
                                                                        1000, 1200),
                      SSAL_TRANS_FAILED) << "a completion of another handle";
            EXPECT_EQ(silmPendingTransactions(), 1);
            EXPECT_EQ(SsalSilmConfModifier::confDataContinueTransaction(h, SSAL_TRANS_ACTION_RESPONSE, &done, nullptr,
                                                                        1000, 1200),
                      c.last);
            EXPECT_EQ(h, 0u);
            // The time-out that may still come belongs to no transaction.
            SsalTransHandle late = done.m_completion.m_handle;
            EXPECT_EQ(SsalSilmConfModifier::confDataContinueTransaction(late, SSAL_TRANS_ACTION_TIMEOUT, nullptr,
                                                                        nullptr, 1000, 1200),
                      SSAL_TRANS_FOREIGN_TIMEOUT);
        }
        else
            EXPECT_EQ(h, 0u);
        EXPECT_EQ(SsalConfDataModifier::getConfDataEntry(id, entry) == SSAL_OK, c.written);
        SsalConfDataModifier::removeConfData(id);
    }
}

// A store that never completes: the writer's time-out event comes when the
// update time runs out (a timer for the writer's model, event and call), and
// continuing on it fails the write and forgets it.
TEST_P(SsalSilmTest, HeldWriteEndsWithTheWritersTimeout)
{
    setSilmWriteMode(SSAL_SILM_WRITE_HOLD);
    sAddSilmData add;
    add.m_entry = contEntry("2002", "3001", 4);
    SsalTransHandle h = 0;
    ASSERT_EQ(SsalContSilmDataModifier::addSilmMonitEntry(add, 225, 99, h, 1000), SSAL_TRANS_DELAYED);
    ASSERT_EQ(vyttest::advanceTimerHost(1000), 0);
    int32_t type = 0;
    std::vector<uint8_t> body;
    ASSERT_TRUE(receive(type, body));
    ASSERT_EQ(type, VYT_MSG_TM_NOTIFY_TIMER);
    ASSERT_GE(body.size(), sizeof(VytTmNotifyMsg));
    int16_t model = 0, event = 0;
    std::memcpy(&model, body.data(), 2);
    std::memcpy(&event, body.data() + 2, 2);
    EXPECT_EQ(model, 225);
    EXPECT_EQ(event, 99);
    EXPECT_EQ(std::memcmp(body.data() + 4, call(4).m_name, 16), 0);
    EXPECT_EQ(SsalContSilmDataModifier::contSilmDataContinueTransaction(h, SSAL_TRANS_ACTION_TIMEOUT, nullptr, 1000, 1200),
              SSAL_TRANS_FAILED);
    EXPECT_EQ(supervisorsOf("2002"), std::vector<std::string>{});
}

// The devices bound to a one-number-service number, in the order they were
// bound; other numbers' bindings and bad numbers give none.
TEST_P(SsalSilmTest, OneNumberBindingsReadByTheirNumber)
{
    for (const auto& [ond, ons] : std::vector<std::pair<const char*, const char*>>{
             {"2101", "5000"}, {"2102", "5001"}, {"2103", "5000"}})
    {
        sOneNumberSvc rec;
        std::strncpy(rec.m_ond, ond, sizeof rec.m_ond - 1);
        std::strncpy(rec.m_ons, ons, sizeof rec.m_ons - 1);
        ASSERT_EQ(SsalOneNumberSvcModifier::writeOneNumberSvcEntry(rec), SSAL_OK);
    }
    std::vector<sOneNumberSvc> found;
    ASSERT_EQ(SsalOneNumberSvcModifier::readOneNumberSvcByOns("5000", found), SSAL_OK);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_STREQ(found[0].m_ond, "2101");
    EXPECT_STREQ(found[1].m_ond, "2103");
    EXPECT_STREQ(found[1].m_ons, "5000");
    // A device bound again is bound anew: last of its number's.
    sOneNumberSvc again;
    std::strncpy(again.m_ond, "sip:2101", sizeof again.m_ond - 1);
    std::strncpy(again.m_ons, "5000", sizeof again.m_ons - 1);
    ASSERT_EQ(SsalOneNumberSvcModifier::writeOneNumberSvcEntry(again), SSAL_OK);
    EXPECT_EQ(SsalOneNumberSvcModifier::addOneNumberSvcEntry(again), SSAL_ENTRY_EXISTS);
    found.clear();
    ASSERT_EQ(SsalOneNumberSvcModifier::readOneNumberSvcByOns("5000", found), SSAL_OK);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_STREQ(found[0].m_ond, "2103");
    EXPECT_STREQ(found[1].m_ond, "2101");
    found.clear();
    EXPECT_EQ(SsalOneNumberSvcModifier::readOneNumberSvcByOns("5002", found), SSAL_CALL_DATA_NOT_PRESENT);
    EXPECT_EQ(SsalOneNumberSvcModifier::readOneNumberSvcByOns("", found), SSAL_BAD_ARGUMENT);
    const std::string tooLong(SSAL_ONS_SIZE, '5');
    EXPECT_EQ(SsalOneNumberSvcModifier::readOneNumberSvcByOns(tooLong.c_str(), found), SSAL_BAD_ARGUMENT);
    EXPECT_TRUE(found.empty());
    const std::string longKey(SSAL_SILM_NUMBER_SIZE, '2');
    SsalList<sContSilmData> list;
    EXPECT_EQ(SsalContSilmDataModifier::readSilmMonitEntryList(longKey.c_str(), list), SSAL_BAD_ARGUMENT);
}
