// The in-process engine of the agent tests: a node database of its own, a
// model of the test's own in place of the incoming half call (perma segment
// 1), the agent side's models registered with the service host, and calls
// set up and driven by messages from a signalling manager.
#pragma once

#include <gtest/gtest.h>

#include "DalDb.h"
#include "SilmModels.h"
#include "UceFacility.h"
#include "UceSetup.h"
#include "UceTestEngine.h"

class cSilmAgEngineTest : public ::testing::Test
{
protected:
    static void startEngine(UceAbstractModel* half)
    {
        s_engine = new cUceTestEngine("uce1", "", true);
        DAL::dalSetDbPath(s_engine->nodeDir() + "/node.db");
        s_engine->distributor().register_perma_segment(1, half);
    }
    static void stopEngine()
    {
        s_engine->distributor().register_perma_segment(1, nullptr);
        delete s_engine;
        s_engine = nullptr;
    }
    static UceFSModel& host() { return s_engine->serviceHost(); }
    // Registers a model of the agent side (the host keeps it).
    static void addModel(silmService::cSilmSvcModel* model)
    {
        ASSERT_EQ(host().register_service(model, false), 0);
        model->setmyFSptr(&host());
    }
    // A new call from the signalling manager: the SETUP as given, with a
    // context name of its own; the call's context.
    static sCommonContextId newCall(cUceSetup& setup, uint8_t family)
    {
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext.contextName[0] = family;
        setup.m_sourceContext.contextName[1] = ++s_calls;
        setup.m_sourceAliasName.set("uagate11");
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        return s_engine->lastContext();
    }
    // A facility on the call, which the half call's model sees as EvUCEFacilityA.
    static void facility(const sCommonContextId& call)
    {
        cUceFacility f;
        f.m_messageId = UCE_MSGTYPE_FACILITY;
        f.m_destContext = call;
        f.m_sourceAliasName.set("uagate11");
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength()));
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline uint8_t s_calls = 0;
};
