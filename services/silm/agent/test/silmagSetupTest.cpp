// The agent service at call set-up on the in-process engine: the calling
// agent's leg model starts (and ends the agent service); a call whose
// calling party is no agent starts nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SilmEventQueue.h"
#include "SilmSettings.h"
#include "SvcServiceActivity.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmagLegModel.h"
#include "silmagModel.h"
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
    bool isServiceAssigned(const char* dn, int32_t service) override
    {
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
        started = host->initiate_service(CSILMAG_model_id);
        agentRuns = svcUtility::isServiceStarted(CSILMAG_model_id);
        legState = svcUtility::isServiceActive(d, CSILMA_model_id) ? host->get_service_state(CSILMA_model_id) : -1;
        if (legState != -1) host->terminate_service(CSILMA_model_id);
    }
    UceFSModel* host = nullptr;
    int started = -1;
    bool agentRuns = true;
    int legState = -1;
};

class SilmAgSetupTest : public cSilmAgEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        SilmSetServiceDataReader(&s_agents);
        startEngine(&s_half);
        s_half.host = &host();
        addModel(SilmAgCreateController());
        addModel(SilmAgCreateLegA());
    }
    static void TearDownTestSuite()
    {
        SilmSetServiceDataReader(nullptr);
        stopEngine();
    }
    void call(const char* calling)
    {
        cUceSetup setup{};
        setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, calling);
        setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_calledParty.m_e164.m_digits, "2003");
        newCall(setup, 0x7D);
    }

    static inline cSetupHalf s_half;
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
