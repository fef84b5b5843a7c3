// The agent service at call set-up on the in-process engine: the calling
// agent's leg model starts (and ends the agent service); a call whose
// calling party is no agent starts nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SilmEventQueue.h"
#include "SilmSettings.h"
#include "SvcServiceActivity.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmagLegModel.h"
#include "silmagModel.h"
#include "silmagPlainLines.h"
#include "silmagTestEngine.h"

using namespace silmService;

namespace
{
// 2001 is an agent (service 69, active); nobody else has the service.
class cSetupAgents : public cSilmServiceDataReader
{
public:
    bool readAgent(const char* dn, sSilmAgentSvcSettings& out) override
    {
        out = sSilmAgentSvcSettings{};
        out.m_status = 1;
        return std::string(dn) == "2001";
    }
    bool readSupervisor(const char*, sSilmSupervisorSvcSettings&) override { return false; }
    // The store of 2009 fails with something that is no standard exception.
    bool isServiceAssigned(const char* dn, int32_t service) override
    {
        if (std::string(dn) == "2009") throw 2009;
        return service == SILM_AGENT_SERVICE && std::string(dn) == "2001";
    }
    bool readBgMaxSupervisors(int32_t, int32_t&) override { return false; }
};

// The incoming half call: starts the agent service at set-up and notes
// what runs on the call afterwards.
class cSetupHalf : public UceAbstractModel
{
public:
    cSetupHalf() : UceAbstractModel(1, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event->get_event_id() != EvUCESetupCommon) return;
        if (viaOutgoing) {
            // The outgoing half call's turn: the agent service starts there.
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(EvUCEFacilityB);
            ev->set_owner_model_id(2);
            ev.raise_event_on_distr(d);
            return;
        }
        started = host->initiate_service(CSILMAG_model_id);
        agentRuns = svcUtility::isServiceStarted(CSILMAG_model_id);
        legState = svcUtility::isServiceActive(d, CSILMA_model_id) ? host->get_service_state(CSILMA_model_id) : -1;
        if (legState != -1) host->terminate_service(CSILMA_model_id);
    }
    UceFSModel* host = nullptr;
    int started = -1;
    bool agentRuns = true;
    int legState = -1;
    bool viaOutgoing = false;
};

// The outgoing half call: starts the agent service when the incoming one
// hands the call on, so that the agent is looked for on the B side.
class cSetupOutgoing : public UceAbstractModel
{
public:
    cSetupOutgoing() : UceAbstractModel(2, 63) {}
    void process(UceEvent* event, UceDistributor*) override
    {
        if (event->get_event_id() == EvUCEFacilityB) started = host->initiate_service(CSILMAG_model_id);
    }
    UceFSModel* host = nullptr;
    int started = -1;
};

class SilmAgSetupTest : public cSilmAgEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        SilmSetServiceDataReader(&s_agents);
        startEngine(&s_half);
        s_half.host = &host();
        s_out.host = &host();
        ASSERT_EQ(s_engine->distributor().register_perma_segment(2, &s_out), 0);
        addModel(SilmAgCreateController());
        addModel(SilmAgCreateLegA());
    }
    static void TearDownTestSuite()
    {
        SilmSetServiceDataReader(nullptr);
        s_engine->distributor().register_perma_segment(2, nullptr);
        stopEngine();
    }
    void call(const char* calling, const char* called = "2003")
    {
        cUceSetup setup{};
        setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, calling);
        if (called != nullptr) {
            setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
            std::strcpy(setup.m_calledParty.m_e164.m_digits, called);
        }
        s_half.started = s_out.started = -1;
        newCall(setup, 0x7D);
    }

    static inline cSetupHalf s_half;
    static inline cSetupOutgoing s_out;
    static inline cSetupAgents s_agents;
};
} // namespace

TEST_F(SilmAgSetupTest, CallingAgentsLegStartsInItsPlace)
{
    call("2001");
    EXPECT_EQ(s_half.started, 0);
    EXPECT_FALSE(s_half.agentRuns);
    EXPECT_EQ(s_half.legState, 0x0101);
    EXPECT_EQ(SilmQueueTable::size(), 0);  // the leg's queue went with it
}

TEST_F(SilmAgSetupTest, NoAgentNoLeg)
{
    call("2002");
    EXPECT_EQ(s_half.started, 3);
    EXPECT_FALSE(s_half.agentRuns);
    EXPECT_EQ(s_half.legState, -1);
}

// The model's lines of a set-up it cannot serve are plain traces: a failure
// that is no standard exception (the call set-up is refused with 3, not left
// to the engine), and a B-side agent without a called or selected number.
TEST_F(SilmAgSetupTest, SetupFailureLinesArePlainTraces)
{
    std::string text;
    {
        cSilmPlainLines lines("silmag_setup_plain");
        call("2009");
        text = lines.since();
    }
    EXPECT_EQ(s_half.started, 3);
    EXPECT_NE(text.find("SilmAgentSvcModel::initiate() - An unhandled exception occured"), std::string::npos) << text;

    s_half.viaOutgoing = true;
    {
        cSilmPlainLines lines("silmag_setup_plain");
        call("2002", nullptr);
        text = lines.since();
    }
    s_half.viaOutgoing = false;
    EXPECT_EQ(s_out.started, 3);
    EXPECT_NE(text.find("SilmAgentSvcModel::Cannot retrieve B_SIDE selected dn."), std::string::npos) << text;
    EXPECT_NE(text.find("SilmAgentSvcModel::B side Agent "), std::string::npos) << text;
}
