// A message sent by the framework goes through the engine's own receive:
// the engine starts the agent service for the call the message names and
// hands the information to model 69, which takes it from an engine and
// refuses the same from a signalling manager. The other engine process and
// the agent's machines are left out.
#include <gtest/gtest.h>

#include "SilmMwciInterface.h"
#include "SilmModels.h"
#include "SilmSvcContext.h"
#include "UceFakeSm.h"
#include "UceGlobals.h"
#include "UceTestEngine.h"

using namespace silmService;

TEST(SilmEngineRoadTest, StartMonitoringReachesTheAgentServiceOfTheCall)
{
    cUceTestEngine engine("uce1", "", true);
    SilmInitService(&engine.serviceHost());
    UceAbstractModel* model = nullptr;
    ASSERT_EQ(engine.serviceHost().get_service_instance(CSILMAG_model_id, model), 0);
    auto* agent = dynamic_cast<SilmAgentSvcModel*>(model);
    ASSERT_NE(agent, nullptr);

    cUceFakeSm sm("uagate11");
    cUceSetup setup = sm.makeSetup(0x51, 0, 0);
    ASSERT_TRUE(engine.deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
    const sCommonContextId call = engine.lastContext();

    // The supervisor's side: a request addressed to model 69 of that call,
    // sent to this engine's alias.
    sCommonContextId supervisorCall{};
    supervisorCall.contextName[0] = 0x52;
    supervisorCall.contextType = 55;
    const sCommonContextId saved = UceCurrCtxname;
    UceCurrCtxname = supervisorCall;
    cSilmStartMonitorReqEv request;
    request.setMonitorType(SILM_MONITOR_CONTINUOUS);
    request.setDestination(CSILMAG_model_id, call, My_alias_with_backup);
    ASSERT_EQ(SilmMWCIInterface::send(request), SILM_RC_SUCCESS);
    UceCurrCtxname = saved;
    ASSERT_TRUE(engine.receiveOne(30000));
    EXPECT_EQ(engine.lastEventId(), EvUCEMWCInfoA);
    EXPECT_EQ(engine.lastOwner(), CSILMAG_model_id);
    EXPECT_TRUE(engine.lastContext().sameName(call));
    EXPECT_NE(agent->initiatedWith(), nullptr);  // the message started the service
    EXPECT_EQ(agent->takenMessages(), 1);
    EXPECT_EQ(agent->refusedMessages(), 0);

    // The same request claimed by a signalling manager is refused.
    cUceMultiWayCallInfo forged;
    sm.fillHeader(*reinterpret_cast<cUceBaseMsg*>(&forged), UCE_MSGTYPE_MWC_INFO, call, CSILMAG_model_id, 0x51);
    request.mapTo(&forged.m_info);
    forged.m_info.m_multiWayCallInfoType = UCE_MWCI_SILM_BEGIN_CONF_REQ;
    ASSERT_TRUE(engine.deliver(UCE_VYT_MSGTYPE_CALL, &forged, 7488));
    EXPECT_EQ(engine.lastOwner(), CSILMAG_model_id);
    EXPECT_EQ(agent->takenMessages(), 1);
    EXPECT_EQ(agent->refusedMessages(), 1);
}
