// The continuous supervisor's set-up towards the agent on a call of the
// in-process engine, over a shared store of the test's own: the circuit is
// asked of the agent's first supervisor (or its stale entry handed to the
// waiting state at once); the agent's sessions are asked one after the
// other until one takes the begin-conference request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "SilmCallData.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "UceAnswer.h"
#include "UceGlobals.h"
#include "UceSvcModel.h"
#include "VytCtx.h"
#include "cUceRWCallContext.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousSetup.h"
#include "silmsupFakeStore.h"
#include "silmsupTestCall.h"

using namespace silmService;

namespace
{
sCommonContextId callOf(uint8_t tag, bool stored)
{
    sCommonContextId id{};
    id.contextName[0] = tag;
    id.contextType = 55;
    if (stored) {
        const uint8_t record[4] = {1};
        EXPECT_EQ(VytCtxPutContextNoReplication(id.contextName, 16, 55, sizeof record, record), 0);
    }
    return id;
}

class SilmSupSetupTest : public cSilmSupCallTest
{
protected:
    static void SetUpTestSuite()
    {
        startSupEngine({s_continuous});
        s_half.startAtSetup = {CSILM_CONT_model_id};
        SilmSetStoreAccess(&s_store);
    }
    static void TearDownTestSuite()
    {
        // The half call of the next suite starts only what that suite asks for.
        s_half.startAtSetup.clear();
        SilmSetStoreAccess(nullptr);
        stopEngine();
    }
    void SetUp() override
    {
        cUceSetup setup;
        m_call = newCall(setup, 0x5F);
        s_store = cSilmFakeStore{};
        s_continuous->clear();
        while (s_engine->takeOwnSent(m_sent)) {
        }
    }
    void onSupervisor(const std::function<void(UceDistributor*)>& step)
    {
        cSilmSupCallTest::onSupervisor(m_call, [&](UceDistributor* d) {
            step(d);
            SilmStopTimer(m_gpSilmCoSvcContext->sup().m_supervisorTimerId);
        });
    }
    // A continuous supervisor's entry of the agent's list.
    static cSilmSubscriberEntry supervisorEntry(const std::string& number, const sCommonContextId& call)
    {
        cSilmSubscriberEntry e;
        e.populate(number, false, false, cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, call, My_alias_with_backup);
        return e;
    }
    // The monitoring messages the engine sent to itself: kind and call.
    std::vector<std::pair<int32_t, uint8_t>> sent()
    {
        std::vector<std::pair<int32_t, uint8_t>> out;
        while (s_engine->takeOwnSent(m_sent))
            out.push_back({m_sent.at<int32_t>(124), m_sent.at<sCommonContextId>(24).contextName[0]});
        return out;
    }

    static inline cSilmSupRecorder* s_continuous = new cSilmSupRecorder(CSILM_CONT_model_id);
    static inline cSilmFakeStore s_store;
    sCommonContextId m_call{};
    sUceReceived m_sent;
};
} // namespace

// The circuit is asked of the agent's first supervisor; alone in the list
// (or without a list) nothing is asked; a first supervisor whose call is
// gone is handed at once to the waiting state's time-out.
TEST_F(SilmSupSetupTest, TheCircuitIsAskedOfTheAgentsFirstSupervisor)
{
    struct sCase
    {
        const char* name;
        int others;           // supervisors listed before this one
        bool firstStored;     // the first supervisor's call exists
        bool asked;
        bool requestSent;
        bool timeoutRaised;
    };
    const sCase cases[] = {
        {"another supervisor", 1, true, true, true, false},
        {"its call is gone", 1, false, true, false, true},
        {"alone", 0, true, false, false, false},
        {"no list", -1, true, false, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        bool asked = !c.asked;
        onSupervisor([&](UceDistributor* d) {
            const std::string own = SilmSupervisorCtxGetSupervisorDn();
            if (c.others >= 1) s_store.list.push_back(supervisorEntry("2005", callOf(c.firstStored ? 0xE1 : 0xE2, c.firstStored)));
            if (c.others >= 0) s_store.list.push_back(supervisorEntry(own, m_call));
            asked = SilmCoRequestCircuitInfo(nullptr, d);
        });
        EXPECT_EQ(asked, c.asked);
        using tSent = std::vector<std::pair<int32_t, uint8_t>>;
        const tSent expected = c.requestSent ? tSent{{UCE_MWCI_SILM_INFO_REQ, 0xE1}} : tSent{};
        EXPECT_EQ(sent(), expected);
        EXPECT_EQ(std::count(s_continuous->events.begin(), s_continuous->events.end(), 100), c.timeoutRaised ? 1 : 0);
    }
}

// The agent's sessions are asked in turn: the first that takes the request
// is remembered, the next call goes on after it, and after the last there
// is nothing more to ask.
TEST_F(SilmSupSetupTest, TheAgentsSessionsAreAskedInTurn)
{
    std::vector<bool> results;
    std::vector<int32_t> indexes;
    onSupervisor([&](UceDistributor* d) {
        sSilmSessionInfo& sessions = m_gpSilmCoSvcContext->sup().m_sessionInfo;
        sessions.m_numberOfSessions = 3;
        sessions.m_sessionContext[0] = callOf(0xF0, false);  // its call is gone: the send fails
        sessions.m_sessionContext[1] = callOf(0xF1, true);
        sessions.m_sessionContext[2] = callOf(0xF2, true);
        for (const bool first : {true, false, false}) {
            results.push_back(SilmCoRequestBeginConf(nullptr, d, first));
            indexes.push_back(m_gpSilmCoSvcContext->sup().m_sessionInfoIndex);
        }
    });
    EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2, 2}));
    EXPECT_EQ(sent(), (std::vector<std::pair<int32_t, uint8_t>>{{UCE_MWCI_SILM_BEGIN_CONF_REQ, 0xF1},
                                                                 {UCE_MWCI_SILM_BEGIN_CONF_REQ, 0xF2}}));
    SetUp();
    bool none = true;
    onSupervisor([&](UceDistributor* d) { none = SilmCoRequestBeginConf(nullptr, d, true); });
    EXPECT_FALSE(none) << "no sessions";
}

// A supervisor whose agent's number was collected after a prompt is
// answered with a dummy SDP that asks its side for a new exchange once the
// call stands, and waits for that exchange: without the request its phone
// never offers its media again and no port is ever made.
TEST_F(SilmSupSetupTest, ASupervisorPromptedForTheNumberIsAnsweredAskingForItsMediaAgain)
{
    int next = -1;
    bool renegotiateMarked = false;
    uint64_t answerExt2 = 0;
    uint64_t answerExt3 = 0;
    bool waitsForMedia = false;
    onSupervisor([&](UceDistributor* d) {
        next = SilmCoCollectDigitsAppliedRaiseAnswer(nullptr, d);
        waitsForMedia = (m_gpSilmCoSvcContext->co().m_flags1 & SILM_CO_F1_ESTABLISH_WAIT_MI_DEFREQ) != 0;
        renegotiateMarked = UceRWcontext->checkStatusIndication2(0x80000000ull);
        cUceBaseMsg* answer = nullptr;
        if (SilmGetBufferedAnswer(answer) && answer != nullptr) {
            answerExt2 = reinterpret_cast<cUceAnswer*>(answer)->m_existingMsgParametersExt2;
            answerExt3 = reinterpret_cast<cUceAnswer*>(answer)->m_existingMsgParametersExt3;
        }
    });
    EXPECT_EQ(next, SILM_CO_WAIT_MEDIA_INFO);
    EXPECT_TRUE(renegotiateMarked);
    EXPECT_NE(answerExt2 & UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP, 0u);
    EXPECT_NE(answerExt3 & UCE_MSGPARAM_EXT3_DUMMY_ANSWER, 0u);
    EXPECT_TRUE(waitsForMedia);
}
