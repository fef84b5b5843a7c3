// The music-on-hold services in the engine: a party's hold asks the
// conference shell for its circuit, the shell's answer leads to the play
// request for the media server, the retrieve stops the interception. The
// shell (17) and the media server (58) are scripted here; the held party's
// media changes are raised as the engine sees them entering.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MohService.h"
#include "SvcCshUtility.h"
#include "UceFSModel.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTestCall.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"

namespace
{
struct sSeen
{
    int32_t model;  // the scripted model that got it
    int32_t event;
    std::vector<uint8_t> data;
    int32_t word(uint32_t at) const
    {
        int32_t v = 0;
        std::memcpy(&v, data.data() + at, sizeof v);
        return v;
    }
};
std::vector<sSeen> gSeen;
bool gShellRefuses = false;
bool gPlayFails = false;

void answer(UceDistributor* d, int32_t event, int32_t owner, const void* data, uint32_t size)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(static_cast<eUceEventID>(event));
    h->set_owner_model_id(owner);
    h->write_data(0, data, size);
    ASSERT_EQ(h.raise_event_on_distr(d), 0);
}

// The conference shell: answers each request at once.
class cShell : public UceSvcModel
{
public:
    cShell() : UceSvcModel(17, 348) {}
    const char* get_service_name() override { return "SHELL"; }
    int initiate(UceDistributor*) override { return 0; }
    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        gSeen.push_back({17, ev->get_event_id(), {ev->get_data(), ev->get_data() + 64}});
        sUceCshReq req;
        std::memcpy(&req, ev->get_data(), sizeof req);
        sUceCshResp resp;
        resp.m_respType = req.m_requestKind;
        resp.m_errorCode = gShellRefuses && req.m_requestKind == 1 ? 2 : 0;
        answer(d, EvUCEConfShellResp, req.m_requester, &resp, sizeof resp);
    }
};

// The media server: answers the play request, given back its index.
class cMediaServer : public UceSvcModel
{
public:
    cMediaServer() : UceSvcModel(58, 300) {}
    const char* get_service_name() override { return "MS"; }
    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        gSeen.push_back({58, ev->get_event_id(), {ev->get_data(), ev->get_data() + 8 + 648}});
        sMediaSrvrResp resp;
        resp.m_respKind = 1;
        resp.m_success = gPlayFails ? 0 : 1;
        std::memcpy(&resp.m_serviceIndex, ev->get_data() + 8 + 16, 4);
        int32_t requester = 0;
        std::memcpy(&requester, ev->get_data() + 8 + 8, 4);
        answer(d, EvUCEMediaSrvrResp, requester, &resp, sizeof resp);
    }
};

// The half calls and the associator: see what reaches them.
class cHalfCalls : public cUceTestHalfCalls
{
public:
    void seen(UceEvent* event) override
    {
        if (event->get_event_id() == EvUCEMediaInfoA) ++mediaFromA;
    }
    int mediaFromA = 0;
};

class MohServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("moh.") + "/";
        std::filesystem::copy_file(MOH_PLUGIN, dir + "libmoh.so");
        s_engine = new cUceTestEngine("uce1", dir, true);
        s_calls.attach(*s_engine);
        ASSERT_EQ(s_engine->serviceHost().register_service(new cShell()), 0);
        ASSERT_EQ(s_engine->serviceHost().register_service(new cMediaServer()), 0);
    }
    static void TearDownTestSuite()
    {
        cUceTestHalfCalls::detach(*s_engine);
        delete s_engine;
    }
    void SetUp() override
    {
        gSeen.clear();
        gShellRefuses = false;
        gPlayFails = false;
    }

    // Runs `action` inside the test's call (a FACILITY for the scripted
    // models), made on first use.
    void inCall(std::function<void(UceDistributor*)> action) { m_call.run(*s_engine, s_calls, std::move(action)); }
    // A media change of a side's party as it enters the engine (A's at the
    // incoming half call, B's at the outgoing one).
    static void party(UceDistributor* d, int side, int32_t purpose, int32_t action)
    {
        UceEventHandle<UceCallEvent> h;
        h->set_event_id(side == 0 ? EvUCEMediaInfoA : EvUCEMediaInfoB);
        h->set_owner_model_id(side == 0 ? 1 : 2);
        const uint32_t at = offsetof(cUceMediaInfo, m_purpose) - 72;
        h->write_data(at, &purpose, 4);
        h->write_data(offsetof(cUceMediaInfo, m_action) - 72, &action, 4);
        ASSERT_EQ(h.raise_event_on_distr(d), 0);
    }
    int16_t state()
    {
        int16_t st = -1;
        inCall([&](UceDistributor*) { st = s_engine->serviceHost().get_service_state(MOH_SVC_A); });
        return st;
    }
    std::vector<std::string> seen() const
    {
        std::vector<std::string> out;
        for (const sSeen& s : gSeen) out.push_back(std::to_string(s.event) + "@" + std::to_string(s.model));
        return out;
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cHalfCalls s_calls;
    cUceTestCall m_call{0x5B};
};
} // namespace

// The hold is in place once B has answered it: the shell is asked to
// intercept (start, requester 151, B renegotiated first); its answer brings
// the play request of announcement 940 towards side B. A's next default
// offer stops the interception and reaches the half call again after the
// stop, once; the service is back where it began.
TEST_F(MohServiceTest, HoldPlaysMusicAndRetrieveStopsIt)
{
    inCall([](UceDistributor*) { ASSERT_EQ(s_engine->serviceHost().initiate_service(MOH_SVC_A), 0); });
    EXPECT_EQ(state(), MohIdle);
    // A's hold offer alone starts nothing.
    inCall([](UceDistributor* d) { party(d, 0, ePurposeHold, eActionRequest); });
    EXPECT_TRUE(gSeen.empty());
    inCall([](UceDistributor* d) { party(d, 1, ePurposeHold, eActionAck); });
    ASSERT_EQ(seen(), (std::vector<std::string>{"92@17", "47@58"}));
    EXPECT_EQ(gSeen[0].word(0), 1) << "start";
    EXPECT_EQ(gSeen[0].word(4), MOH_SVC_A);
    EXPECT_EQ(gSeen[0].word(8), 0x040) << "the held party first";
    EXPECT_EQ(gSeen[1].word(8 + 0), MOH_ITEM_PLAY);
    EXPECT_EQ(gSeen[1].word(8 + 8), MOH_SVC_A);
    EXPECT_EQ(gSeen[1].word(8 + 24), MOH_ANNOUNCEMENT);
    EXPECT_EQ(gSeen[1].word(8 + 28), 1) << "the music goes to the other party";
    EXPECT_EQ(state(), MohPlaying);
    // Further hold answers and A's answers change nothing.
    gSeen.clear();
    inCall([](UceDistributor* d) {
        party(d, 1, ePurposeHold, eActionAck);
        party(d, 0, ePurposeDefault, eActionAck);
    });
    EXPECT_TRUE(gSeen.empty());
    s_calls.mediaFromA = 0;
    inCall([](UceDistributor* d) { party(d, 0, ePurposeDefault, eActionRequest); });
    ASSERT_EQ(seen(), (std::vector<std::string>{"92@17"}));
    EXPECT_EQ(gSeen[0].word(0), 2) << "stop";
    EXPECT_EQ(s_calls.mediaFromA, 1) << "the retrieving offer reaches the half call once, after the stop";
    EXPECT_EQ(state(), MohIdle);
    inCall([](UceDistributor*) { EXPECT_EQ(s_engine->serviceHost().terminate_service(MOH_SVC_A), 0); });
}

// A refusal of the shell leaves the service idle without music; a failed
// play request stops the interception it asked for.
TEST_F(MohServiceTest, RefusalsEndTheAttempt)
{
    struct sCase
    {
        const char* what;
        bool shellRefuses;
        bool playFails;
        std::vector<std::string> seen;
    };
    const sCase cases[] = {
        {"shell refuses", true, false, {"92@17"}},
        {"play fails", false, true, {"92@17", "47@58", "92@17"}},
    };
    inCall([](UceDistributor*) { ASSERT_EQ(s_engine->serviceHost().initiate_service(MOH_SVC_A), 0); });
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        gSeen.clear();
        gShellRefuses = c.shellRefuses;
        gPlayFails = c.playFails;
        inCall([](UceDistributor* d) { party(d, 1, ePurposeHold, eActionAck); });
        EXPECT_EQ(seen(), c.seen);
        EXPECT_EQ(state(), MohIdle);
    }
    inCall([](UceDistributor*) { EXPECT_EQ(s_engine->serviceHost().terminate_service(MOH_SVC_A), 0); });
}
