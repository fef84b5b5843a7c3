// The media-server stand-in in the engine: requests raised as event 47 in a
// call, answers seen by a scripted model that stands for the incoming half
// call (1) and the associator (3).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "UceCtxTimerData.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceMsRequest.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"
#include "XlaCallTypes.h"

namespace {
struct sAnswer
{
    uceModelID_t owner;
    int32_t event;
    int32_t kind;
    uint8_t responseByte;
};

class cScripted : public UceAbstractModel
{
public:
    cScripted() : UceAbstractModel(3, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        if (ev->get_event_id() == EvUCEFacilityA) {
            if (action) action(d);
            return;
        }
        int32_t kind = 0;
        std::memcpy(&kind, ev->get_data(), sizeof kind);
        answers.push_back({ev->get_owner_model_id(), ev->get_event_id(), kind, ev->get_data()[8]});
    }
    std::function<void(UceDistributor*)> action;
    std::vector<sAnswer> answers;
};

// Raises a media-server request (action, requesting model) with a new
// intercept variable list that the service owns from then on.
void request(UceDistributor* d, int32_t action, int32_t requester)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMediaSrvrReq);
    h->set_owner_model_id(58);
    uint8_t* data = h->get_data();
    const int32_t count = 1;
    std::memcpy(data, &count, 4);
    sUceMsAction a{};
    a.m_actionCode = action;
    a.m_marker1 = 1;
    a.m_requester = requester;
    a.m_kind = 1;
    a.m_vars = new XLA::XlaIntcptVarList();
    a.m_vars->add(1, "announcement");
    std::memcpy(data + UCE_MS_REQUEST_ACTIONS_OFFSET, &a, sizeof a);
    ASSERT_EQ(h.raise_event_on_distr(d), 0);
}

void raiseRelease(UceDistributor* d)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEReleaseA);
    h->set_owner_model_id(58);
    ASSERT_EQ(h.raise_event_on_distr(d), 0);
}

class MediaSrvTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("mediasrv.") + "/";
        std::filesystem::copy_file(MEDIASRV_PLUGIN, dir + "libmediasrv.so");
        s_engine = new cUceTestEngine("uce1", dir, true);
        s_engine->distributor().register_perma_segment(1, &s_model);
        s_engine->distributor().register_perma_segment(3, &s_model);
    }
    static void TearDownTestSuite()
    {
        s_engine->distributor().register_perma_segment(1, nullptr);
        s_engine->distributor().register_perma_segment(3, nullptr);
        delete s_engine;
    }
    void SetUp() override { s_model.answers.clear(); }

    // Runs `action` inside a new call (a FACILITY for the scripted model).
    void inCall(std::function<void(UceDistributor*)> action)
    {
        if (!m_call) {
            cUceSetup setup;
            setup.m_messageId = UCE_MSGTYPE_SETUP;
            setup.m_sourceContext.contextName[0] = 0x5A;
            setup.m_sourceAliasName.set("uagate11");
            s_model.action = nullptr;
            ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
            m_ctx = s_engine->lastContext();
            m_call = true;
            s_model.answers.clear();
        }
        s_model.action = std::move(action);
        cUceFacility f;
        f.m_messageId = UCE_MSGTYPE_FACILITY;
        f.m_destContext = m_ctx;
        f.m_sourceAliasName.set("uagate11");
        f.m_callSide = 0;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength()));
        s_model.action = nullptr;
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cScripted s_model;
    sCommonContextId m_ctx{};
    bool m_call = false;
};
}  // namespace

// A ringback of the incoming half call is answered at once with event 78; an
// announcement of the associator with event 48, completed and successful;
// release actions get no answer; a RELEASE gets event 68 for the associator.
TEST_F(MediaSrvTest, AnswersByRequest)
{
    struct Case { int32_t action; int32_t requester; std::vector<int32_t> events; };
    const Case cases[] = {
        {2, 1, {EvUCEMSAddressComplete}}, {2, 3, {EvUCEMediaSrvrResp}}, {4, 1, {}}, {18, 3, {}}, {22, 1, {}},
    };
    for (const Case& c : cases) {
        s_model.answers.clear();
        inCall([&](UceDistributor* d) { request(d, c.action, c.requester); });
        std::vector<int32_t> events;
        for (const sAnswer& a : s_model.answers) events.push_back(a.event);
        EXPECT_EQ(events, c.events) << c.action << "/" << c.requester;
        for (const sAnswer& a : s_model.answers) {
            EXPECT_EQ(a.owner, a.event == EvUCEMSAddressComplete ? 1 : 3);
            if (a.event == EvUCEMediaSrvrResp) {
                EXPECT_EQ(a.kind, 1);
                EXPECT_EQ(a.responseByte, 1);
            }
        }
    }
    s_model.answers.clear();
    inCall([](UceDistributor* d) { raiseRelease(d); });
    ASSERT_EQ(s_model.answers.size(), 1u);
    EXPECT_EQ(s_model.answers[0].event, EvUCEReleaseAckMS);
    EXPECT_EQ(s_model.answers[0].owner, 3);
}

// With a play time the associator's answer comes when it is over.
TEST_F(MediaSrvTest, AnnouncementAnsweredAfterItsPlayTime)
{
    auto* saved = g_uceReadRegistryInt;
    g_uceReadRegistryInt = [](const char* key, int32_t* v) {
        if (std::string(key) != "Quv/MediaServer/PlayTimeMs") return false;
        *v = 3000;
        return true;
    };
    inCall([](UceDistributor* d) { request(d, 2, 3); });
    g_uceReadRegistryInt = saved;
    EXPECT_TRUE(s_model.answers.empty());
    ASSERT_TRUE(s_engine->advanceClock(3000));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    ASSERT_EQ(s_model.answers.size(), 1u);
    EXPECT_EQ(s_model.answers[0].event, EvUCEMediaSrvrResp);
    EXPECT_EQ(s_model.answers[0].owner, 3);
    EXPECT_EQ(s_model.answers[0].responseByte, 1);
}
