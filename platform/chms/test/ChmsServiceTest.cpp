// The hold service in the engine: a phone's own hold offer and the plain
// offer that takes the hold back are reported to the call's services as
// CSTA information of type 17 raised for the call-management service (231,
// scripted here); the call's held indications follow. A hold an
// application made is not taken back by a plain offer of its holder.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "UceCsta.h"
#include "UceFSModel.h"
#include "UceHoldServices.h"
#include "UceMediaInfo.h"
#include "UceSvcModel.h"
#include "UceTestCall.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"
#include "cUceRWCallContext.h"

namespace
{
// What the call-management service was given: "<side> hold|retrieve[ held]".
std::vector<std::string> gReports;

class cCms : public UceSvcModel
{
public:
    cCms() : UceSvcModel(231, 100) {}
    const char* get_service_name() override { return "CMS"; }
    void process(UceEvent* event, UceDistributor*) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        if (ev->get_event_id() != EvUCECstaInfo) return;
        sUceChmsInfo info{};
        std::memcpy(&info, ev->get_data(), sizeof info);
        if (info.m_CstaInfoType != CSTAINFO_TYPE_CHMS) {
            gReports.push_back("kind " + std::to_string(info.m_CstaInfoType));
            return;
        }
        gReports.push_back(std::to_string(info.m_activeSide) +
                           (info.m_chmsType == UCE_CHMS_HOLD ? " hold" : " retrieve") +
                           (info.m_chmsHeld != 0 ? " held" : ""));
    }
};

// The half calls pass a side's media information on towards the other side
// as the engine's do: A's (event 11 at the incoming half call) to the
// outgoing one, B's (event 12 at the outgoing half call) to the incoming one.
class cHalfCalls : public cUceTestHalfCalls
{
public:
    void seen(UceEvent* event) override
    {
        auto* ev = dynamic_cast<UceCallEvent*>(event);
        if (ev == nullptr || m_distributor == nullptr) return;
        const bool fromA = ev->get_event_id() == EvUCEMediaInfoA && ev->get_owner_model_id() == 1;
        const bool fromB = ev->get_event_id() == EvUCEMediaInfoB && ev->get_owner_model_id() == 2;
        if (!fromA && !fromB) return;
        UceEventHandle<UceCallEvent> on;
        on->set_event_id(ev->get_event_id());
        on->set_owner_model_id(fromA ? 2 : 1);
        on->write_data(0, ev->get_data(), cUceMediaInfo::kBodySize);
        ASSERT_EQ(on.raise_event_on_distr(m_distributor), 0);
    }
    UceDistributor* m_distributor = nullptr;
};

class ChmsServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("chms.") + "/";
        std::filesystem::copy_file(CHMS_PLUGIN, dir + "libchms.so");
        s_engine = new cUceTestEngine("uce1", dir, true);
        s_calls.attach(*s_engine);
        s_calls.m_distributor = &s_engine->distributor();
        ASSERT_EQ(s_engine->serviceHost().register_service(new cCms()), 0);
    }
    static void TearDownTestSuite()
    {
        cUceTestHalfCalls::detach(*s_engine);
        delete s_engine;
    }
    void SetUp() override { gReports.clear(); }

    // Runs `action` inside the test's call, made with the hold service
    // started on first use.
    void inCall(std::function<void(UceDistributor*)> action)
    {
        m_call.run(*s_engine, s_calls, std::move(action), [](UceDistributor*) {
            if (s_engine->serviceHost().get_service_state(UCE_CHMS_MODEL_ID) <= 0) {
                ASSERT_EQ(s_engine->serviceHost().initiate_service(UCE_CHMS_MODEL_ID), 0);
            }
        });
    }
    // A side's phone sends the engine its media information.
    void phone(int side, int32_t purpose, int32_t action)
    {
        inCall([](UceDistributor*) {});
        static cUceMediaInfo info;
        info = cUceMediaInfo();
        info.m_messageId = UCE_MSGTYPE_MEDIAINFO;
        info.m_destContext = m_call.context();
        info.m_sourceAliasName.set("uagate11");
        info.m_callSide = side;
        info.m_purpose = purpose;
        info.m_action = action;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &info, info.sendLength()));
    }
    // A service of the call sends a side's phone an offer as if from the
    // other side (the conference shell does so).
    static void serviceOffer(UceDistributor* d, int towards, int32_t purpose)
    {
        UceEventHandle<UceCallEvent> h;
        h->set_event_id(towards == 1 ? EvUCEMediaInfoA : EvUCEMediaInfoB);
        h->set_owner_model_id(towards == 1 ? 2 : 1);
        const int32_t action = eActionRequest;
        h->write_data(offsetof(cUceMediaInfo, m_purpose) - sizeof(cUceBaseMsg), &purpose, 4);
        h->write_data(offsetof(cUceMediaInfo, m_action) - sizeof(cUceBaseMsg), &action, 4);
        ASSERT_EQ(h.raise_event_on_distr(d), 0);
    }
    // An application's hold or retrieve handed to the service.
    static void application(UceDistributor* d, int side, int32_t type)
    {
        sUceChmsRequest request{};
        request.m_type = type;
        request.m_activeSide = side;
        request.m_appHold = 1;
        UceEventHandle<UceCallEvent> h;
        h->set_event_id(EvUCETpccReq);
        h->set_owner_model_id(UCE_CHMS_MODEL_ID);
        h->write_data(0, &request, sizeof request);
        ASSERT_EQ(h.raise_event_on_distr(d), 0);
    }
    // Which sides the call counts as held ("A", "B", "AB" or "").
    std::string held()
    {
        std::string sides;
        inCall([&](UceDistributor*) {
            if (UceRWcontext->checkStatusIndication3(UCE_IND3_A_SIDE_HELD)) sides += "A";
            if (UceRWcontext->checkStatusIndication3(UCE_IND3_B_SIDE_HELD)) sides += "B";
        });
        return sides;
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cHalfCalls s_calls;
    cUceTestCall m_call{0x6C};
};
}  // namespace

// Offers and answers of both sides, in turn: only an offer that holds a
// party not yet held, or takes back the hold its side made, is reported.
TEST_F(ChmsServiceTest, APhonesOwnHoldAndRetrieveAreReportedToTheCall)
{
    struct sStep
    {
        const char* what;
        int side;
        int32_t purpose, action;
        std::vector<std::string> reports;
        const char* held;
    };
    const sStep steps[] = {
        {"B offers plainly", 1, ePurposeDefault, eActionRequest, {}, ""},
        {"B answers a hold", 1, ePurposeHold, eActionAck, {}, ""},
        {"B holds A", 1, ePurposeHold, eActionRequest, {"1 hold"}, "A"},
        {"B's hold offer again", 1, ePurposeHold, eActionRequest, {}, "A"},
        {"A, held, offers plainly", 0, ePurposeDefault, eActionRequest, {}, "A"},
        {"B refuses an offer", 1, ePurposeDefault, eActionNack, {}, "A"},
        {"B takes A back", 1, ePurposeDefault, eActionRequest, {"1 retrieve"}, ""},
        {"B offers plainly again", 1, ePurposeDefault, eActionRequest, {}, ""},
        {"A holds B", 0, ePurposeHold, eActionRequest, {"0 hold"}, "B"},
        {"B, held, holds A too", 1, ePurposeHold, eActionRequest, {"1 hold held"}, "AB"},
        {"A takes B back, itself held", 0, ePurposeDefault, eActionRequest, {"0 retrieve held"}, "A"},
        {"B takes A back", 1, ePurposeDefault, eActionRequest, {"1 retrieve"}, ""},
    };
    for (const sStep& s : steps) {
        SCOPED_TRACE(s.what);
        gReports.clear();
        phone(s.side, s.purpose, s.action);
        EXPECT_EQ(gReports, s.reports);
        EXPECT_EQ(held(), s.held);
    }
}

// Offers a service of the call sends the phones hold and take back nothing,
// whoever they seem to come from.
TEST_F(ChmsServiceTest, AServicesOfferToAPhoneIsNoHold)
{
    phone(1, ePurposeHold, eActionRequest);
    ASSERT_EQ(held(), "A");
    gReports.clear();
    inCall([](UceDistributor* d) {
        serviceOffer(d, 0, ePurposeDefault);  // towards A, as if B's
        serviceOffer(d, 1, ePurposeHold);     // towards B, as if A's
    });
    EXPECT_TRUE(gReports.empty());
    EXPECT_EQ(held(), "A");
    phone(1, ePurposeDefault, eActionRequest);
    EXPECT_EQ(gReports, (std::vector<std::string>{"1 retrieve"}));
}

// A's hold made by an application stays when A's phone offers plainly; the
// application's retrieve takes it back.
TEST_F(ChmsServiceTest, AnApplicationsHoldIsNotTakenBackByAPlainOffer)
{
    inCall([](UceDistributor* d) { application(d, 0, UCE_CHMS_HOLD); });
    EXPECT_EQ(held(), "B");
    gReports.clear();
    phone(0, ePurposeDefault, eActionRequest);
    EXPECT_TRUE(gReports.empty());
    EXPECT_EQ(held(), "B");
    inCall([](UceDistributor* d) { application(d, 0, UCE_CHMS_RETRIEVE); });
    EXPECT_EQ(held(), "");
}
