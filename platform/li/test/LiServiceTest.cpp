// The lawful-intercept stand-in in the engine: started on a call, it takes
// the terminate requests raised towards the half calls and answers the
// requesting model; other information passes on to the half call.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LiSubjects.h"
#include "UceCtxTimerData.h"
#include "UceParameterManagement.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTestEngine.h"
#include "VytPaths.h"
#include "VytTestDirs.h"

namespace
{
struct sSeen
{
    uceModelID_t model;
    int32_t event;
    int32_t type;
    int32_t response;
};
std::vector<sSeen> g_seen;

void keep(uceModelID_t model, UceEvent* event)
{
    auto* ev = static_cast<UceCallEvent*>(event);
    if (ev->get_event_id() != EvUCEMWCInfoA && ev->get_event_id() != EvUCEMWCInfoB) return;
    int32_t type = 0, response = 0;
    std::memcpy(&type, ev->get_data() + offsetof(sUceMWCInfo, m_multiWayCallInfoType), 4);
    std::memcpy(&response, ev->get_data() + 1008, 4);
    g_seen.push_back({model, ev->get_event_id(), type, response});
}

// The agent's leg service that asks for the termination.
class cLeg : public UceSvcModel
{
public:
    explicit cLeg(uceModelID_t id) : UceSvcModel(id, 10), m_id(id) {}
    void process(UceEvent* event, UceDistributor*) override { keep(m_id, event); }
    const char* get_service_name() override { return "LEG"; }

private:
    uceModelID_t m_id;
};

// Stands for the incoming half call (1): runs the test's action, keeps the
// information that reaches it.
class cScripted : public UceAbstractModel
{
public:
    cScripted() : UceAbstractModel(1, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event->get_event_id() == EvUCEFacilityA) {
            if (action) action(d);
            return;
        }
        keep(1, event);
    }
    std::function<void(UceDistributor*)> action;
};

// A request raised as the monitoring raises it: towards the incoming half
// call, with the surveillance kind, the requester and its side.
void raiseRequest(UceDistributor* d, int32_t type, int32_t kind, int32_t requester, int32_t side)
{
    sUceMWCInfo info{};
    info.m_multiWayCallInfoType = type;
    uint8_t* raw = reinterpret_cast<uint8_t*>(&info);
    std::memcpy(raw + 1008, &kind, 4);
    std::memcpy(raw + 1012, &requester, 4);
    std::memcpy(raw + 1016, &side, 4);
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMWCInfoB);
    h->set_owner_model_id(1);
    h->write_data(0, &info, sizeof info);
    ASSERT_EQ(h.raise_event_on_distr(d), 0);
}

class LiServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("li.") + "/";
        std::filesystem::copy_file(LI_PLUGIN, dir + "libli.so");
        s_engine = new cUceTestEngine("uce1", dir, false);
        s_engine->distributor().register_perma_segment(1, &s_model);
        ASSERT_EQ(s_engine->serviceHost().register_service(new cLeg(197)), 0);
        ASSERT_EQ(s_engine->serviceHost().register_service(new cLeg(198)), 0);
    }
    static void TearDownTestSuite()
    {
        s_engine->distributor().register_perma_segment(1, nullptr);
        delete s_engine;
    }
    void SetUp() override { g_seen.clear(); }

    // A new call with the lawful-intercept service started on it.
    void newCall(bool withService, const char* calling = "", const char* called = "")
    {
        cUceSetup setup;
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_callingParty.m_address.m_addressType = 1;
        std::snprintf(setup.m_callingParty.m_address.m_e164.m_digits, 32, "%s", calling);
        setup.m_calledParty.m_addressType = 1;
        std::snprintf(setup.m_calledParty.m_e164.m_digits, 32, "%s", called);
        setup.m_sourceContext.contextName[0] = 0x5C;
        setup.m_sourceContext.contextName[1] = ++s_calls;
        setup.m_sourceAliasName.set("uagate11");
        s_model.action = nullptr;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_ctx = s_engine->lastContext();
        if (withService) inCall([](UceDistributor* d) { EXPECT_EQ(d->start_service(74), 0); });
        g_seen.clear();
    }
    void inCall(std::function<void(UceDistributor*)> action)
    {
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
    static inline uint8_t s_calls = 0;
    sCommonContextId m_ctx{};
};
} // namespace

// A terminate request is taken (the half call never sees it) and answered
// with 165 for the requesting leg on its side's event; the result is the
// setting's (0 terminated by default); a release of the intercepts is taken
// without an answer; other information passes on; without the service on
// the call the request reaches the half call unanswered.
TEST_F(LiServiceTest, TerminateRequestsTakenAndAnswered)
{
    auto* saved = g_uceReadRegistryInt;
    struct Case { const char* name; bool service; int32_t type; int32_t kind; int32_t requester; int32_t side;
                  int32_t setting; std::vector<sSeen> seen; };
    const Case cases[] = {
        {"terminate, side A", true, UCE_MWCI_CALEA_TERMINATE_REQ, 1, 197, 0, -1,
         {{197, EvUCEMWCInfoA, UCE_MWCI_CALEA_TERMINATE_RESP, 0}}},
        {"terminate, side B", true, UCE_MWCI_CALEA_TERMINATE_REQ, 1, 198, 1, -1,
         {{198, EvUCEMWCInfoB, UCE_MWCI_CALEA_TERMINATE_RESP, 0}}},
        {"refused by the setting", true, UCE_MWCI_CALEA_TERMINATE_REQ, 1, 197, 0, 3,
         {{197, EvUCEMWCInfoA, UCE_MWCI_CALEA_TERMINATE_RESP, 3}}},
        {"release of the intercepts", true, UCE_MWCI_CALEA_TERMINATE_REQ, 4, 197, 0, -1, {}},
        {"other information", true, UCE_MWCI_SILM_NOTIFICATION, 1, 197, 0, -1,
         {{1, EvUCEMWCInfoB, UCE_MWCI_SILM_NOTIFICATION, 1}}},
        {"no service on the call", false, UCE_MWCI_CALEA_TERMINATE_REQ, 1, 197, 0, -1,
         {{1, EvUCEMWCInfoB, UCE_MWCI_CALEA_TERMINATE_REQ, 1}}},
    };
    static int32_t s_setting = -1;
    g_uceReadRegistryInt = [](const char* key, int32_t* v) {
        if (std::string(key) != "Quv/Li/TerminateResult" || s_setting < 0) return false;
        *v = s_setting;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newCall(c.service);
        s_setting = c.setting;
        inCall([&](UceDistributor* d) { raiseRequest(d, c.type, c.kind, c.requester, c.side); });
        ASSERT_EQ(g_seen.size(), c.seen.size());
        for (size_t i = 0; i < c.seen.size(); ++i) {
            EXPECT_EQ(g_seen[i].model, c.seen[i].model);
            EXPECT_EQ(g_seen[i].event, c.seen[i].event);
            EXPECT_EQ(g_seen[i].type, c.seen[i].type);
            EXPECT_EQ(g_seen[i].response, c.seen[i].response);
        }
    }
    g_uceReadRegistryInt = saved;
    std::ifstream log(vyt::logDir() + "/li-actions.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" terminate 198 1 0"), std::string::npos) << text;
    EXPECT_NE(text.find(" release-leas 197 0 0"), std::string::npos) << text;
}

// The subjects of the setting: a side is intercepted when its number is
// listed (blanks around the numbers ignored, whole numbers compared); the
// interception service starts on such a call and records the subject's side.
TEST_F(LiServiceTest, SubjectsOfTheSettingAndTheInterceptionService)
{
    uint32_t index = 0;
    ASSERT_TRUE(UceParameterManagement->isParameterStringExisting(LI_SUBJECTS_KEY, index)) << "registered by the plug-in";
    UceParameterManagement->setParameterStringValue(index, " 2004 ,3100");
    const struct
    {
        const char* calling;
        const char* called;
        bool a, b;
    } cases[] = {
        {"2004", "2002", true, false}, {"2002", "3100", false, true}, {"200", "31000", false, false}, {"", "", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.calling) + " to " + c.called);
        newCall(false, c.calling, c.called);
        inCall([&](UceDistributor*) {
            EXPECT_EQ(svcUtility::isCallsideCaleaSubject(0), c.a);
            EXPECT_EQ(svcUtility::isCallsideCaleaSubject(1), c.b);
            EXPECT_FALSE(svcUtility::isCallsideCaleaSubject(2));
        });
    }
    newCall(false, "2004", "2002");
    inCall([](UceDistributor* d) { EXPECT_EQ(d->start_service(LI_INTERCEPTION_SERVICE), 0); });
    UceParameterManagement->setParameterStringValue(index, "");
    inCall([](UceDistributor*) { EXPECT_FALSE(svcUtility::isCallsideCaleaSubject(0)) << "nobody by default"; });
    std::ifstream log(vyt::logDir() + "/li-actions.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" intercept 61 0 0"), std::string::npos) << text;
}
