// A call of the test's own for the silent-monitoring core: a call context
// with a services context, the in-process engine (manual clock) whose
// service host holds the plug-in's models, and the events raised on its
// distributor. After each test the event pool and the queue table are whole.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SilmEventQueue.h"
#include "SilmFakeReader.h"
#include "SilmModels.h"
#include "SilmSvcContext.h"
#include "SvcServicesContext.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceTestEngine.h"
#include "cUceRWCallContext.h"

struct sSilmRaised
{
    int32_t id = 0;
    int32_t owner = 0;
    std::vector<uint8_t> data;
    bool agentEvent = false;  // raised as the agent services' event class
};

// A model that holds id 224 before the plug-in registers.
class cSilmSquatter : public UceSvcModel
{
public:
    cSilmSquatter() : UceSvcModel(224, 100) {}
    const char* get_service_name() override { return "SQUATTER"; }
};

class SilmCallTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_engine = new cUceTestEngine("uce1", "", true);
        s_squatter = new cSilmSquatter();
        ASSERT_EQ(s_engine->serviceHost().register_service(s_squatter, false), 0);
        silmService::SilmInitService(&s_engine->serviceHost());
    }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    void SetUp() override
    {
        m_pool = GlobalPool.getfreecount();
        m_saved = UceRWcontext;
        m_savedName = UceCurrCtxname;
        UceRWcontext = &m_own;
        m_svc = new cServicesContext();
        m_own.setServicesContext(m_svc);
        setCall(1);
    }
    void TearDown() override
    {
        if (m_ms != nullptr) {
            m_own.setMediaServerContext(nullptr);
            delete m_ms;
            m_ms = nullptr;
        }
        raised();
        for (uceModelID_t id : {silmService::CSILMA_model_id, silmService::CSILMB_model_id})
            if (host()->slot_of(id) != -1) host()->terminate_service(id);
        silmService::SilmQueueTable::eraseCall(UceCurrCtxname);
        m_own.freeContext();
        UceRWcontext = m_saved;
        UceCurrCtxname = m_savedName;
        EXPECT_EQ(GlobalPool.getfreecount(), m_pool);
        EXPECT_EQ(silmService::SilmQueueTable::size(), 0);
        EXPECT_EQ(silmService::m_gpSilmServiceContext, nullptr);
        EXPECT_EQ(silmService::m_gpSilmAgentSvcContext, nullptr);
        EXPECT_EQ(silmService::m_gpSilmSupervisorContext, nullptr);
    }
    // Names the current call.
    static void setCall(uint8_t n)
    {
        std::memset(&UceCurrCtxname, 0, sizeof UceCurrCtxname);
        UceCurrCtxname.contextName[0] = n;
        UceCurrCtxname.contextType = 55;
    }
    // The call's media-server context, made on first use.
    cSvcMsContext& ms()
    {
        if (m_ms == nullptr) {
            m_ms = new cSvcMsContext();
            m_own.setMediaServerContext(m_ms);
        }
        return *m_ms;
    }
    UceDistributor* d() { return &s_engine->distributor(); }
    UceFSModel* host() { return &s_engine->serviceHost(); }
    std::vector<sSilmRaised> raised()
    {
        std::vector<sSilmRaised> seen;
        UceEvent* ev = nullptr;
        while (s_engine->distributor().event_stack().pop(ev))
            if (ev != nullptr) {
                sSilmRaised r{ev->get_event_id(), ev->get_owner_model_id(), {}};
                if (auto* call = dynamic_cast<UceCallEvent*>(ev))
                    r.data.assign(call->get_data(), call->get_data() + UCE_EVENT_DATA_SIZE);
                else if (auto* svc = dynamic_cast<silmService::SilmAgSvcEvent*>(ev)) {
                    r.data.assign(svc->get_data(), svc->get_data() + UCE_EVENT_DATA_SIZE);
                    r.agentEvent = true;
                }
                seen.push_back(std::move(r));
                delete ev;
            }
        return seen;
    }

    static cUceTestEngine* s_engine;
    static cSilmSquatter* s_squatter;
    cUceRWCallContext* m_saved = nullptr;
    sCommonContextId m_savedName{};
    cUceRWCallContext m_own;
    cServicesContext* m_svc = nullptr;
    cSvcMsContext* m_ms = nullptr;
    int32_t m_pool = 0;
};
inline cUceTestEngine* SilmCallTest::s_engine = nullptr;
inline cSilmSquatter* SilmCallTest::s_squatter = nullptr;

// The test call with the service data of the test's own.
class SilmReaderCallTest : public SilmCallTest
{
protected:
    void SetUp() override
    {
        SilmCallTest::SetUp();
        silmService::SilmSetServiceDataReader(&m_reader);
    }
    void TearDown() override
    {
        silmService::SilmSetServiceDataReader(nullptr);
        SilmCallTest::TearDown();
    }
    cSilmFakeReader m_reader;
};
