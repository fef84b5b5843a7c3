// The road of a delayed store write of the agent's on-demand conference
// through the in-process engine: the store's completion comes back to the
// writing model of the call as event 23 and the agent continues it with the
// event's data; a store that never completes sends the agent its own
// time-out event when the update time runs out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DalDb.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"
#include "silmagOutsideCalls.h"

using namespace silmService;

namespace
{
constexpr uceModelID_t kAgent = 69;
constexpr int32_t kAgentSsalTimeout = 112;

// Stands for the agent service: writes its conference entry and continues
// the write on the store's answer or on its time-out.
class cAgent : public UceSvcModel
{
public:
    cAgent() : UceSvcModel(kAgent, 10) {}
    void process(UceEvent* event, UceDistributor*) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        events.push_back(ev->get_event_id());
        if (ev->get_event_id() == EvUCEInfoResponse)
            results.push_back(SilmAgContinueOdSsalTransaction(handle, ev->get_data()));
        else if (ev->get_event_id() == kAgentSsalTimeout)
            results.push_back(SilmAgContinueOdSsalTransaction(handle, nullptr));
    }
    const char* get_service_name() override { return "AGENT"; }

    // The agent's conference, its first participant the agent in this call.
    int write(uint32_t confId)
    {
        SSAL::sConfData c;
        c.m_confId = confId;
        std::snprintf(c.m_confDn, sizeof c.m_confDn, "%d*%u", kAgent, confId);
        std::strncpy(c.m_initiator.m_participantDn, "2002", sizeof c.m_initiator.m_participantDn - 1);
        c.m_initiator.m_agent = 1;
        c.m_initiator.m_modelId = kAgent;
        std::memcpy(c.m_initiator.m_callContext.m_name, UceCurrCtxname.contextName, 16);
        c.m_initiator.m_callContext.m_type = UceCurrCtxname.contextType;
        std::strncpy(c.m_initiator.m_uceAlias, My_alias_with_backup, sizeof c.m_initiator.m_uceAlias);
        return SSAL::SsalSilmConfModifier::addConfDataEntry(c, kAgent, kAgentSsalTimeout, handle, 1000);
    }

    SSAL::SsalTransHandle handle = 0;
    std::vector<int32_t> events;
    std::vector<int> results;
};

class cScripted : public UceAbstractModel
{
public:
    cScripted() : UceAbstractModel(1, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event->get_event_id() == EvUCEFacilityA && action) action(d);
    }
    std::function<void(UceDistributor*)> action;
};

class SilmAgStoreRoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_engine = new cUceTestEngine("uce1", "", true);
        DAL::dalSetDbPath(s_engine->nodeDir() + "/node.db");
        s_engine->distributor().register_perma_segment(1, &s_model);
        ASSERT_EQ(s_engine->serviceHost().register_service(s_agent), 0);
    }
    static void TearDownTestSuite()
    {
        s_engine->distributor().register_perma_segment(1, nullptr);
        delete s_engine;
    }
    void TearDown() override
    {
        SSAL::setSilmWriteMode(SSAL::SSAL_SILM_WRITE_DONE);
        EXPECT_EQ(SSAL::silmPendingTransactions(), 0);
    }

    void inNewCall(std::function<void(UceDistributor*)> action)
    {
        cUceSetup setup{};
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext.contextName[0] = 0x5D;
        setup.m_sourceContext.contextName[1] = ++s_calls;
        setup.m_sourceAliasName.set("uagate11");
        s_model.action = nullptr;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        s_model.action = std::move(action);
        cUceFacility f;
        f.m_messageId = UCE_MSGTYPE_FACILITY;
        f.m_destContext = s_engine->lastContext();
        f.m_sourceAliasName.set("uagate11");
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength()));
        s_model.action = nullptr;
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cScripted s_model;
    static inline cAgent* s_agent = new cAgent();
    static inline uint8_t s_calls = 0;
};

bool conferenceExists(uint32_t id)
{
    SSAL::sConfData entry;
    return SSAL::SsalConfDataModifier::getConfDataEntry(id, entry) == SSAL::SSAL_OK;
}
} // namespace

// Delayed: the completion reaches the agent model of the call as event 23,
// and continuing with the event's data writes the conference.
TEST_F(SilmAgStoreRoadTest, CompletionReachesTheWriterAsItsInformationResponse)
{
    SSAL::setSilmWriteMode(SSAL::SSAL_SILM_WRITE_DELAY);
    s_agent->events.clear();
    s_agent->results.clear();
    int first = -1;
    inNewCall([&](UceDistributor*) { first = s_agent->write(701); });
    ASSERT_EQ(first, SSAL::SSAL_TRANS_DELAYED);
    EXPECT_FALSE(conferenceExists(701));
    ASSERT_TRUE(s_engine->receiveOne(30000));
    EXPECT_EQ(s_agent->events, std::vector<int32_t>{EvUCEInfoResponse});
    EXPECT_EQ(s_agent->results, std::vector<int>{SSAL::SSAL_TRANS_DONE});
    EXPECT_TRUE(conferenceExists(701));
    SSAL::SsalConfDataModifier::removeConfData(701);
}

// Held: no completion; when the update time runs out the agent gets its
// store time-out event, and continuing on it fails the write.
TEST_F(SilmAgStoreRoadTest, HeldWriteEndsWithTheAgentsTimeout)
{
    SSAL::setSilmWriteMode(SSAL::SSAL_SILM_WRITE_HOLD);
    s_agent->events.clear();
    s_agent->results.clear();
    int first = -1;
    inNewCall([&](UceDistributor*) { first = s_agent->write(702); });
    ASSERT_EQ(first, SSAL::SSAL_TRANS_DELAYED);
    ASSERT_TRUE(s_engine->advanceClock(1000));
    ASSERT_TRUE(s_engine->receiveOne(30000));
    EXPECT_EQ(s_agent->events, std::vector<int32_t>{kAgentSsalTimeout});
    EXPECT_EQ(s_agent->results, std::vector<int>{SSAL::SSAL_TRANS_FAILED});
    EXPECT_FALSE(conferenceExists(702));
}
