// The API monitoring conference with outside components loaded into the
// engine's service host as callcored loads them: the bridge stand-in
// (libbridge) joins and frees the monitored call's circuit, and a monitoring
// application's operation reaches the conference through the test injector
// (libuceinject) as event 85.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

#include "SvcBridgeUtility.h"
#include "UceInjectScript.h"
#include "silmapiRoad.h"

using namespace silmService;

namespace
{
void* loadPlugin(const char* path)
{
    void* plugin = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(plugin, nullptr) << dlerror();
    if (plugin == nullptr) return nullptr;
    auto init = reinterpret_cast<void (*)(UceFSModel*)>(dlsym(plugin, "InitUCEService"));
    EXPECT_NE(init, nullptr);
    if (init != nullptr) init(&cSilmApiCallTest::hostForTests());
    return plugin;
}

class SilmApiStandInTest : public SilmApiRoadTest
{
protected:
    static void SetUpTestSuite()
    {
        startApiEngine(true);
        for (const char* path : {BRIDGE_PLUGIN, INJECT_PLUGIN}) s_plugins.push_back(loadPlugin(path));
    }
    static void TearDownTestSuite()
    {
        stopApiEngine();  // the host frees the plug-ins' models first
        for (void* plugin : s_plugins)
            if (plugin != nullptr) dlclose(plugin);
        s_plugins.clear();
    }
    static inline std::vector<void*> s_plugins;
};
}  // namespace

// The bridge stand-in answers at once: the conference is up once the shell
// has handed the call's media over, and the bridge is gone once the parties
// are removed.
TEST_F(SilmApiStandInTest, TheBridgeStandInJoinsAndFreesTheMonitoredCall)
{
    beginToLeg();
    shellAnswers(m_monitored, 0);
    shellAnswers(m_monitored, 0);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
    std::vector<uint32_t> bridges;
    onCall(m_monitored, [&](UceDistributor*) { bridgeUtility::CheckBridge(SILMAB_API_BI_model_id, bridges); });
    EXPECT_EQ(bridges.size(), 1u);
    expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_RESP);
    EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_IN_CONFERENCE);

    operate(m_supervisor, operation(SILM_OP_REM_PARTIES_REQ, m_monitored, false));
    expectAndHandOn(131);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_CSH_STOP_RESP) << "the bridge is gone";
    onCall(m_monitored, [&](UceDistributor*) { bridgeUtility::CheckBridge(SILMAB_API_BI_model_id, bridges); });
    EXPECT_EQ(bridges.size(), 0u);
    shellAnswers(m_monitored, 0);
    mediaServerAnswers(m_monitored, SILMAB_API_BI_model_id, true, 1);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IDLE);
    expectAndHandOn(132);
    EXPECT_EQ(answers(), (std::vector<std::pair<int32_t, int32_t>>{{SILM_OP_BEGIN_CONF_RESP, 0},
                                                                   {SILM_OP_REM_PARTIES_RESP, 0}}));
}

TEST_F(SilmApiStandInTest, AnInjectedOperationIsAnsweredToItsRequestor)
{
    onCall(m_supervisor, [](UceDistributor*) {
        ASSERT_EQ(host().initiate_service(SILMC_API_BI_model_id), 0);
        host().initiate_service(UCE_INJECT_MODEL);
    });
    cUceInjectScript script;
    script.event(EvUCEExoBargeIn, SILMC_API_BI_model_id)
        .i32(cExoBargeInReqResp::kTypeAt, SILM_OP_END_CONF_REQ)
        .i32(cExoBargeInReqResp::kRequestorAt, kRequestor);
    cUceFacility facility;
    ASSERT_TRUE(script.facility(m_supervisor, "uagate11", facility));
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &facility, facility.sendLength()));
    EXPECT_EQ(answers(), (std::vector<std::pair<int32_t, int32_t>>{{SILM_OP_END_CONF_RESP, 1}}))
        << "no conference to end: refused";
    EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_WAIT_FOR_API_REQ);
}
