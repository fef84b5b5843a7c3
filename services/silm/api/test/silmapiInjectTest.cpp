// A monitoring application's operation reaches the API conference through
// the test injector (libuceinject, loaded into the engine's service host as
// callcored loads it): an operation request raised as event 85 is answered
// to the model the request names.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "UceInjectScript.h"
#include "silmapiRoad.h"

using namespace silmService;

namespace
{
class SilmApiInjectTest : public SilmApiRoadTest
{
protected:
    static void SetUpTestSuite()
    {
        startApiEngine();
        s_plugin = dlopen(INJECT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_plugin, nullptr) << dlerror();
        auto init = reinterpret_cast<void (*)(UceFSModel*)>(dlsym(s_plugin, "InitUCEService"));
        ASSERT_NE(init, nullptr);
        init(&host());
    }
    static void TearDownTestSuite()
    {
        stopApiEngine();  // the host frees the injector's model first
        if (s_plugin != nullptr) dlclose(s_plugin);
    }
    static inline void* s_plugin = nullptr;
};
}  // namespace

TEST_F(SilmApiInjectTest, AnInjectedOperationIsAnsweredToItsRequestor)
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
