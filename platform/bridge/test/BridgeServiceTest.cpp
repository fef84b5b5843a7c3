// The bridge stand-in in the engine: requests raised through bridgeUtility
// by scripted service models of a call, answers (event 96) seen by them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SvcBridgeUtility.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"

namespace
{
struct sSeen
{
    uceModelID_t model;
    sUceBridgeResp resp;
};
std::vector<sSeen> g_seen;

// A service of the call that asks for bridges and keeps their answers.
class cRequester : public UceSvcModel
{
public:
    explicit cRequester(uceModelID_t id) : UceSvcModel(id, 10), m_id(id) {}
    void process(UceEvent* event, UceDistributor*) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        if (ev->get_event_id() == EvUCEBridgeResp) g_seen.push_back({m_id, ev->data_as<sUceBridgeResp>()});
    }
    const char* get_service_name() override { return "REQUESTER"; }

private:
    uceModelID_t m_id;
};

// Stands for the half call (1) and the associator (3): runs the test's
// action inside the call, counts the release acknowledgements it gets.
class cScripted : public UceAbstractModel
{
public:
    cScripted() : UceAbstractModel(1, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event->get_event_id() == EvUCEFacilityA && action) action(d);
        if (event->get_event_id() == EvUCEReleaseAckA || event->get_event_id() == EvUCEReleaseAckB) ++acks;
    }
    std::function<void(UceDistributor*)> action;
    int acks = 0;
};

sConnectionId connection(const char* text)
{
    sConnectionId c{};
    std::strncpy(c.m_id, text, sizeof c.m_id - 1);
    return c;
}

class BridgeServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("bridge.") + "/";
        std::filesystem::copy_file(BRIDGE_PLUGIN, dir + "libbridge.so");
        s_engine = new cUceTestEngine("uce1", dir, false);
        s_engine->distributor().register_perma_segment(1, &s_model);
        s_engine->distributor().register_perma_segment(3, &s_model);
        ASSERT_EQ(s_engine->serviceHost().register_service(new cRequester(69)), 0);
        ASSERT_EQ(s_engine->serviceHost().register_service(new cRequester(222)), 0);
    }
    static void TearDownTestSuite()
    {
        s_engine->distributor().register_perma_segment(1, nullptr);
        s_engine->distributor().register_perma_segment(3, nullptr);
        delete s_engine;
    }
    void SetUp() override { g_seen.clear(); }

    // Runs `action` inside the test's call (a new call on the first use).
    void inCall(std::function<void(UceDistributor*)> action, uint8_t callNo = 1)
    {
        if (m_calls[callNo].contextType == 0) {
            cUceSetup setup;
            setup.m_messageId = UCE_MSGTYPE_SETUP;
            setup.m_sourceContext.contextName[0] = 0x5B;
            setup.m_sourceContext.contextName[1] = callNo;
            setup.m_sourceAliasName.set("uagate11");
            s_model.action = nullptr;
            ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
            m_calls[callNo] = s_engine->lastContext();
            g_seen.clear();
        }
        s_model.action = std::move(action);
        cUceFacility f;
        f.m_messageId = UCE_MSGTYPE_FACILITY;
        f.m_destContext = m_calls[callNo];
        f.m_sourceAliasName.set("uagate11");
        f.m_callSide = 0;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength()));
        s_model.action = nullptr;
    }
    // The one answer the last action got.
    sSeen only()
    {
        EXPECT_EQ(g_seen.size(), 1u);
        sSeen s{};
        if (!g_seen.empty()) s = g_seen.back();
        g_seen.clear();
        return s;
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cScripted s_model;
    sCommonContextId m_calls[4]{};
};
} // namespace

// A bridge's life: created between two circuits, changed by its owner (the
// modes and whisper, or only the connection id), refused to another model,
// deleted; each request answered to its requester with its response type,
// the bridge id and the result; the call's bridges are what CheckBridge
// lists for the owner.
TEST_F(BridgeServiceTest, CreateModifyDeleteAnsweredToTheRequester)
{
    uint32_t id = 0;
    inCall([](UceDistributor* d) {
        EXPECT_TRUE(bridgeUtility::CreateBridge(d, 69, "ms1", 1, 1, "ms2", 1, 3, false, connection("ms1-A")));
    });
    sSeen s = only();
    EXPECT_EQ(s.model, 69);
    EXPECT_EQ(s.resp.m_respType, BRIDGE_RESP_CREATE);
    EXPECT_EQ(s.resp.m_result, BRIDGE_SUCCESS);
    id = static_cast<uint32_t>(s.resp.m_bridgeId);
    ASSERT_NE(id, 0u);
    inCall([&](UceDistributor*) {
        std::vector<uint32_t> ids{77};
        bridgeUtility::CheckBridge(69, ids);
        EXPECT_EQ(ids, std::vector<uint32_t>{id});
        bridgeUtility::CheckBridge(222, ids);
        EXPECT_TRUE(ids.empty());
    });

    struct Step { const char* name; std::function<bool(UceDistributor*)> send; uceModelID_t to; int32_t type; int32_t result; };
    const Step steps[] = {
        {"modify", [&](UceDistributor* d) { return bridgeUtility::ModifyBridge(d, 69, id, 0, 0, true, connection("c2")); },
         69, BRIDGE_RESP_MODIFY, BRIDGE_SUCCESS},
        {"connection id only", [&](UceDistributor* d) { return bridgeUtility::ModifyBridge(d, 69, id, true, connection("c3")); },
         69, BRIDGE_RESP_MODIFY, BRIDGE_SUCCESS},
        {"not the owner", [&](UceDistributor* d) { return bridgeUtility::DeleteBridge(d, 222, id); }, 222,
         BRIDGE_RESP_DELETE, BRIDGE_ERR_NOT_OWNER},
        {"unknown bridge", [&](UceDistributor* d) { return bridgeUtility::ModifyBridge(d, 69, id + 100, 1, 1, false, connection("")); },
         69, BRIDGE_RESP_MODIFY, BRIDGE_ERR_NO_SUCH_BRIDGE},
        {"delete", [&](UceDistributor* d) { return bridgeUtility::DeleteBridge(d, 69, id); }, 69, BRIDGE_RESP_DELETE,
         BRIDGE_SUCCESS},
        {"release after the delete", [&](UceDistributor* d) { return bridgeUtility::ReleaseBridgeRequest(d, 69, id); }, 69,
         BRIDGE_RESP_RELEASE, BRIDGE_ERR_NO_SUCH_BRIDGE},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        inCall([&](UceDistributor* d) {
            EXPECT_TRUE(step.send(d));
            if (std::string(step.name) == "connection id only") {
                const sBridgeRecord* b = bridgeUtility::findBridge(id, UceCurrCtxname);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->m_legA.m_mode, 0) << "the modes of the modify before";
                EXPECT_TRUE(b->m_whisper);
                EXPECT_STREQ(b->m_connectionId.m_id, "c2");
            }
        });
        s = only();
        EXPECT_EQ(s.model, step.to);
        EXPECT_EQ(s.resp.m_respType, step.type);
        EXPECT_EQ(s.resp.m_bridgeId, static_cast<int32_t>(step.name == std::string("unknown bridge") ? id + 100 : id));
        EXPECT_EQ(s.resp.m_result, step.result);
    }
    EXPECT_EQ(bridgeUtility::bridgesOfCall(&m_calls[1]), 0);
}

// Requests that cannot be served: a circuit missing, an unknown kind, more
// bridges than a call may have; a bridge released without a request (the
// failover's path) is gone at once; bridges of another call stay apart.
TEST_F(BridgeServiceTest, RefusalsLimitsAndDirectRelease)
{
    inCall([](UceDistributor* d) {
        EXPECT_TRUE(bridgeUtility::CreateBridge(d, 69, "", 1, 1, "ms2", 1, 1, false, connection("")));
    });
    sSeen s = only();
    EXPECT_EQ(s.resp.m_respType, BRIDGE_RESP_CREATE);
    EXPECT_EQ(s.resp.m_result, BRIDGE_ERR_BAD_CIRCUIT);
    EXPECT_EQ(s.resp.m_bridgeId, 0);

    inCall([](UceDistributor* d) {
        sUceBridgeReq req;
        req.m_kind = 9;
        req.m_requester = 69;
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(EvUCEBridgeReq);
        ev->set_owner_model_id(BRIDGE_MODEL_ID);
        ev->set_data(req);
        EXPECT_EQ(ev.raise_event_on_distr(d), 0);
    });
    s = only();
    EXPECT_EQ(s.resp.m_result, BRIDGE_ERR_BAD_REQUEST);

    std::vector<int32_t> results;
    inCall([](UceDistributor* d) {
        for (int i = 0; i <= BRIDGE_MAX_PER_CALL; ++i)
            EXPECT_TRUE(bridgeUtility::CreateBridge(d, 69, "ms1", 1, 1, "ms9", 1, 1, false, connection("")));
    });
    for (const sSeen& seen : g_seen) results.push_back(seen.resp.m_result);
    ASSERT_EQ(results.size(), static_cast<size_t>(BRIDGE_MAX_PER_CALL + 1));
    EXPECT_EQ(results.back(), BRIDGE_ERR_TOO_MANY);
    EXPECT_EQ(bridgeUtility::bridgesOfCall(&m_calls[1]), BRIDGE_MAX_PER_CALL);
    g_seen.clear();

    inCall([](UceDistributor* d) {
        EXPECT_TRUE(bridgeUtility::CreateBridge(d, 222, "ms5", 1, 1, "ms6", 1, 1, false, connection("")));
    }, 2);
    ASSERT_EQ(only().resp.m_result, BRIDGE_SUCCESS);

    inCall([](UceDistributor*) {
        std::vector<uint32_t> ids;
        bridgeUtility::CheckBridge(69, ids);
        ASSERT_EQ(ids.size(), static_cast<size_t>(BRIDGE_MAX_PER_CALL));
        for (uint32_t id : ids) EXPECT_TRUE(bridgeUtility::ReleaseBridge(id, UceCurrCtxname));
        EXPECT_FALSE(bridgeUtility::ReleaseBridge(ids.front(), UceCurrCtxname));
    });
    EXPECT_TRUE(g_seen.empty()) << "a direct release is not answered";
    EXPECT_EQ(bridgeUtility::bridgesOfCall(&m_calls[1]), 0);
    EXPECT_EQ(bridgeUtility::bridgesOfCall(&m_calls[2]), 1);
    EXPECT_EQ(bridgeUtility::dropCallBridges(m_calls[2]), 1);
    EXPECT_EQ(bridgeUtility::bridgesOfCall(nullptr), 0);
}

// A call that ends with bridges on it (its sides' release acknowledgements
// reach the associator) loses them; the acknowledgement still reaches the
// associator, and another call's bridges stay.
TEST_F(BridgeServiceTest, TheCallsEndReleasesItsBridges)
{
    inCall([](UceDistributor* d) {
        EXPECT_TRUE(bridgeUtility::CreateBridge(d, 69, "ms1", 1, 1, "ms2", 1, 1, false, connection("")));
        EXPECT_TRUE(bridgeUtility::CreateBridge(d, 69, "ms1", 1, 1, "ms3", 1, 1, false, connection("")));
    }, 3);
    inCall([](UceDistributor* d) {
        EXPECT_TRUE(bridgeUtility::CreateBridge(d, 222, "ms7", 1, 1, "ms8", 1, 1, false, connection("")));
    }, 2);
    ASSERT_EQ(bridgeUtility::bridgesOfCall(&m_calls[3]), 2);
    s_model.acks = 0;
    inCall([](UceDistributor* d) {
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(EvUCEReleaseAckA);
        ev->set_owner_model_id(3);
        EXPECT_EQ(ev.raise_event_on_distr(d), 0);
    }, 3);
    EXPECT_EQ(s_model.acks, 1);
    EXPECT_EQ(bridgeUtility::bridgesOfCall(&m_calls[3]), 0);
    EXPECT_EQ(bridgeUtility::bridgesOfCall(&m_calls[2]), 1);
    bridgeUtility::dropCallBridges(m_calls[2]);
}
