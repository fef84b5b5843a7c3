// The media-server stand-in in the engine: requests raised as event 47 in a
// call, answers seen by a scripted model that stands for the incoming half
// call (1) and the associator (3).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "SvcMsUtil.h"
#include "SvcServicesContext.h"
#include "UceCtxTimerData.h"
#include "UceSvcModel.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceMsRequest.h"
#include "UceTestEngine.h"
#include "VytPaths.h"
#include "VytTestDirs.h"
#include "XlaCallTypes.h"

namespace {
struct sAnswer
{
    uceModelID_t owner;
    int32_t event;
    int32_t kind;
    uint8_t responseByte;
    int32_t index;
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
        int32_t index = 0;
        std::memcpy(&index, ev->get_data() + 12, sizeof index);
        answers.push_back({ev->get_owner_model_id(), ev->get_event_id(), kind, ev->get_data()[8], index});
    }
    std::function<void(UceDistributor*)> action;
    std::vector<sAnswer> answers;
};

// Stands for the CSTA service's A side (model 119): its answers go to the
// scripted model's list.
class cCstaSide : public UceSvcModel
{
public:
    explicit cCstaSide(cScripted& into) : UceSvcModel(119, 10), m_into(into) {}
    void process(UceEvent* event, UceDistributor* d) override { m_into.process(event, d); }
    const char* get_service_name() override { return "CSTA-A"; }

private:
    cScripted& m_into;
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

// Raises a digit-generation request of the CSTA service's A side (type,
// the play-DTMF digits in a buffer the service owns from then on).
void cstaRequest(UceDistributor* d, int32_t type, int32_t index, const char* digits = nullptr)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMediaSrvrReq);
    h->set_owner_model_id(58);
    uint8_t* data = h->get_data();
    const int32_t count = 1;
    const int32_t requester = 119;
    std::memcpy(data, &count, 4);
    std::memcpy(data + 8, &type, 4);
    data[12] = 1;
    std::memcpy(data + 16, &requester, 4);
    data[20] = 1;
    std::memcpy(data + 24, &index, 4);
    if (digits != nullptr) {
        const int32_t leg = 1;
        std::memcpy(data + 36, &leg, 4);
        char* buffer = new char[33]();
        std::strncpy(buffer, digits, 32);
        std::memcpy(data + 40, &buffer, sizeof buffer);
    }
    ASSERT_EQ(h.raise_event_on_distr(d), 0);
}

cSvcMsContext* callMs()
{
    cSvcMsContext* ms = nullptr;
    return UceRWcontext->getMediaServerContext(ms) == 1 ? ms : nullptr;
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
        s_cstaSide = new cCstaSide(s_model);
        ASSERT_EQ(s_engine->serviceHost().register_service(s_cstaSide), 0);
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
    static inline cCstaSide* s_cstaSide = nullptr;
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

// The CSTA service's digit generation: a conference of both legs is begun
// (the call's media-server state in conference, each leg offered the other
// party's SDP), modified, played (the digit buffer freed here) and released,
// each answered at once to the requesting model with its response type and
// the request's service index; a play outside the conference fails.
TEST_F(MediaSrvTest, DigitGenerationRequestsOfTheCstaService)
{
    struct Case { const char* name; int32_t type; int32_t index; const char* digits; int32_t answer; uint8_t success; bool inConference; };
    const Case cases[] = {
        {"begin", 7, 0, nullptr, 8, 1, true},       {"modify", 13, 0, nullptr, 14, 1, true},
        {"play", 23, 0, "123#", 23, 1, true},       {"release", 18, 2, nullptr, 19, 1, false},
        {"play after the release", 23, 0, "9", 23, 0, false},
    };
    inCall([](UceDistributor*) {
        cSdpNegotiator b;
        b.clear();
        b.setRawSDP("v=0\r\nc=IN IP4 127.0.0.2\r\nm=audio 40002 RTP/AVP 0\r\n");
        *UceRWcontext->getSdpNegotiator(1) = b;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_model.answers.clear();
        bool inConference = false;
        std::string legA;
        inCall([&](UceDistributor* d) { cstaRequest(d, c.type, c.index, c.digits); });
        inCall([&](UceDistributor*) {
            cSvcMsContext* ms = callMs();
            inConference = ms != nullptr && ms->isInConference();
            sMsGatewayInfo info;
            if (ms != nullptr && ms->getLegInfo(info, 0) == 1) {
                char text[256] = {};
                info.m_sdpNegotiator.getRawSDP(text, sizeof text);
                legA = text;
            }
        });
        ASSERT_EQ(s_model.answers.size(), 1u);
        EXPECT_EQ(s_model.answers[0].owner, 119);
        EXPECT_EQ(s_model.answers[0].event, EvUCEMediaSrvrResp);
        EXPECT_EQ(s_model.answers[0].kind, c.answer);
        EXPECT_EQ(s_model.answers[0].responseByte, c.success);
        EXPECT_EQ(s_model.answers[0].index, c.index);
        EXPECT_EQ(inConference, c.inConference);
        if (c.inConference) {
            EXPECT_NE(legA.find("127.0.0.2"), std::string::npos) << "leg A is offered the B party's SDP";
        }
    }
}

namespace {
// Stands for the conference shell (model 17): its answers go to the
// scripted model's list.
class cShellSide : public UceSvcModel
{
public:
    explicit cShellSide(cScripted& into) : UceSvcModel(17, 12), m_into(into) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        std::memcpy(&last, ev->get_data(), sizeof last);
        m_into.process(event, d);
    }
    const char* get_service_name() override { return "SHELL"; }
    sMediaSrvrResp last;

private:
    cScripted& m_into;
};

struct sItem
{
    int32_t type;
    int32_t index;
    bool response;
    std::vector<std::pair<uint32_t, int32_t>> words;  // further {offset, value}
};

// Raises a request of the conference shell (or of another requesting
// model) of up to four items.
void shellRequest(UceDistributor* d, const std::vector<sItem>& items, int32_t requester = 17)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMediaSrvrReq);
    h->set_owner_model_id(58);
    uint8_t* data = h->get_data();
    const int32_t count = static_cast<int32_t>(items.size());
    std::memcpy(data, &count, 4);
    for (size_t n = 0; n < items.size(); ++n) {
        uint8_t* item = data + 8 + n * 648;
        const int32_t one = 1;
        std::memcpy(item, &items[n].type, 4);
        std::memcpy(item + 4, &one, 4);
        std::memcpy(item + 8, &requester, 4);
        item[12] = items[n].response ? 1 : 0;
        std::memcpy(item + 16, &items[n].index, 4);
        for (const auto& [at, v] : items[n].words) std::memcpy(item + at, &v, 4);
    }
    ASSERT_EQ(h.raise_event_on_distr(d), 0);
}

// The port the circuit offers leg `leg`, 0 without one.
int legPort(int leg)
{
    cSvcMsContext* ms = callMs();
    sMsGatewayInfo info;
    if (ms == nullptr || ms->getLegInfo(info, leg) != 1) return 0;
    char text[512] = {};
    info.m_sdpNegotiator.getRawSDP(text, sizeof text);
    const char* m = std::strstr(text, "m=audio ");
    if (m == nullptr || std::strstr(text, "c=IN IP4 127.0.0.1") == nullptr) return 0;
    return std::atoi(m + 8);
}

// Whether a loopback UDP port is free (nobody has it bound).
bool portFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

// Stands for a silent-monitoring service (the on-demand supervisor 222,
// the agent's B leg 198): keeps its answers.
class cSilmSide : public UceSvcModel
{
public:
    cSilmSide(uceModelID_t id, cScripted& into) : UceSvcModel(id, 12), m_into(into) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        sSvcMsResponse r;
        std::memcpy(static_cast<void*>(&r), ev->get_data(), sizeof r);
        r.m_digits[sizeof r.m_digits - 1] = '\0';
        got.push_back(r.m_resp);
        digits.emplace_back(r.m_digits);
        m_into.process(event, d);
    }
    const char* get_service_name() override { return "SILM"; }
    std::vector<sMediaSrvrResp> got;
    std::vector<std::string> digits;

private:
    cScripted& m_into;
};

class MediaSrvCircuitTest : public MediaSrvTest
{
protected:
    static void SetUpTestSuite()
    {
        MediaSrvTest::SetUpTestSuite();
        s_shell = new cShellSide(s_model);
        ASSERT_EQ(s_engine->serviceHost().register_service(s_shell), 0);
        s_supervisor = new cSilmSide(222, s_model);
        s_leg = new cSilmSide(198, s_model);
        ASSERT_EQ(s_engine->serviceHost().register_service(s_supervisor), 0);
        ASSERT_EQ(s_engine->serviceHost().register_service(s_leg), 0);
        s_controller = new cSilmSide(189, s_model);
        ASSERT_EQ(s_engine->serviceHost().register_service(s_controller), 0);
    }
    static inline cSilmSide* s_controller = nullptr;
    static inline cShellSide* s_shell = nullptr;
    static inline cSilmSide* s_supervisor = nullptr;
    static inline cSilmSide* s_leg = nullptr;
};

std::string actionsLog()
{
    std::ifstream in(vyt::logDir() + "/mediasrv-actions.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

// The shell's circuit: created with port B, port A added and modified,
// music on hold played and stopped, then released; each request answered
// to model 17 with its correlation value and the circuit. The ports are
// loopback sockets of the service's own while they exist.
TEST_F(MediaSrvCircuitTest, CircuitRequestsOfTheConferenceShell)
{
    struct Case
    {
        const char* name;
        std::vector<sItem> items;
        int32_t index;  // -1 no answer
        uint8_t success;
        bool inConference;
    };
    const Case cases[] = {
        {"create with port B", {{26, 2, true, {{604, 2}}}}, 2, 1, true},
        {"add port A", {{28, 7, true, {{220, 0}}}}, 7, 1, true},
        {"modify port A inactive", {{30, 17, true, {{24, 0}, {32, 0}}}}, 17, 1, true},
        {"play music on hold", {{2, 23, true, {{24, 940}}}}, 23, 1, true},
        {"stop music on hold", {{17, 28, true, {}}}, 28, 1, true},
        {"release", {{32, 29, false, {{24, 0}}}, {32, 29, true, {{24, 1}}}}, 29, 1, false},
        {"add without a circuit", {{28, 6, true, {{220, 1}}}}, 6, 0, false},
        {"add naming a circuit the call does not hold", {{28, 8, true, {{220, 1}, {608, 'm' | 's' << 8 | '7' << 16}}}}, 8, 0,
         false},
        {"delete without an answer asked", {{32, 21, false, {{24, 0}}}}, -1, 0, false},
        {"delete without a circuit", {{32, 22, true, {{24, 1}}}}, 22, 0, false},
    };
    std::string circuit;
    int ports[2] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_model.answers.clear();
        inCall([&](UceDistributor* d) { shellRequest(d, c.items); });
        bool inConference = false;
        int now[2] = {};
        std::string named;  // the conference circuit the call's media-server context names
        std::string kept[2];  // the legs' circuits the call's record keeps
        int16_t keptGateway[2] = {-1, -1};
        inCall([&](UceDistributor*) {
            cSvcMsContext* ms = callMs();
            inConference = ms != nullptr && ms->isInConference() && UceRWcontext->isMediaServerActive();
            if (ms != nullptr && ms->getGwIndex() > 0) named = ms->getGwCircuitId();
            now[0] = legPort(0);
            now[1] = legPort(1);
            for (int leg : {0, 1}) {
                char id[16] = {};
                if (UceRWcontext->getLegMsGateway(leg, keptGateway[leg], id) == 0) kept[leg] = id;
            }
        });
        EXPECT_EQ(inConference, c.inConference);
        EXPECT_EQ(!named.empty(), c.inConference);
        for (int leg : {0, 1}) {
            SCOPED_TRACE(leg);
            if (!c.inConference) {
                EXPECT_TRUE(kept[leg].empty()) << "the record keeps no circuit without one";
            } else if (now[leg] != 0) {
                EXPECT_EQ(kept[leg], named) << "the leg's circuit kept in the call's record";
                EXPECT_EQ(keptGateway[leg], 1);
            }
        }
        if (!named.empty() && !circuit.empty()) {
            EXPECT_EQ(named, circuit);
        }
        if (c.index < 0) {
            EXPECT_TRUE(s_model.answers.empty());
            continue;
        }
        ASSERT_EQ(s_model.answers.size(), 1u);
        EXPECT_EQ(s_model.answers[0].owner, 17);
        EXPECT_EQ(s_model.answers[0].event, EvUCEMediaSrvrResp);
        EXPECT_EQ(s_shell->last.m_serviceIndex, c.index);
        EXPECT_EQ(s_shell->last.m_success, c.success);
        if (c.success == 0) continue;
        if (circuit.empty()) circuit = s_shell->last.m_gwCircuitId;
        EXPECT_FALSE(circuit.empty());
        EXPECT_EQ(circuit, s_shell->last.m_gwCircuitId) << "one circuit for the call";
        if (c.inConference) {
            for (int leg : {0, 1})
                if (now[leg] != 0) {
                    ports[leg] = now[leg];
                    EXPECT_FALSE(portFree(now[leg])) << "leg " << leg << " port is held";
                }
        }
    }
    ASSERT_NE(ports[0], 0);
    ASSERT_NE(ports[1], 0);
    EXPECT_TRUE(portFree(ports[0]) && portFree(ports[1])) << "the release closed both ports";
    EXPECT_NE(actionsLog().find(" circuit refused-delete - B 22 17"), std::string::npos) << actionsLog();
}

// A call that ends with its circuit in place leaves no port behind.
TEST_F(MediaSrvCircuitTest, TheCallsEndClosesItsCircuit)
{
    int port = 0;
    inCall([](UceDistributor* d) { shellRequest(d, {{26, 1, true, {{604, 1}}}}); });
    inCall([&](UceDistributor*) { port = legPort(0); });
    ASSERT_NE(port, 0);
    EXPECT_FALSE(portFree(port));
    inCall([](UceDistributor* d) { raiseRelease(d); });
    EXPECT_TRUE(portFree(port));
}

// Silent monitoring's requests: the supervisor's circuit created (party 1:
// port A) and deleted at once with its ports; a monitoring tone to the
// agent's port, an intercept and the announcement circuit's change answered
// to the requesting model with the request's index; the three-item stop of
// an intercept answered once (only its last item asks) and a four-item
// request taken whole; an unknown kind answered as failed. Each item is
// recorded; no item is read as an intercept variable list.
TEST_F(MediaSrvCircuitTest, SilentMonitoringRequests)
{
    struct Case
    {
        const char* name;
        cSilmSide* by;
        std::vector<sItem> items;
        std::vector<int32_t> indexes;  // of the answers, in order
        uint8_t success;
        const char* logged;
    };
    const Case cases[] = {
        {"supervisor circuit", s_supervisor, {{26, 3, true, {{604, 1}, {28, 2}, {32, 1}}}}, {3}, 1, " circuit create ms"},
        {"tone to the agent's port", s_leg, {{36, 2, true, {{24, 977}, {28, 1}, {32, 1}}}}, {2}, 1, " tone B 977 198"},
        {"intercept", s_leg, {{1, 1, true, {{24, 960}}}}, {1}, 1, " intercept 960 198"},
        {"announcement circuit", s_leg, {{13, 6, true, {{24, 4}}}}, {6}, 1, " modify-announcement 4 198"},
        {"stop intercept", s_leg, {{4, 9, false, {}}, {18, 8, false, {}}, {22, 8, true, {}}}, {8}, 1, " release 22 198"},
        {"four items", s_leg, {{1, 1, true, {{24, 1}}}, {1, 2, true, {{24, 2}}}, {1, 3, true, {{24, 3}}}, {1, 4, true, {{24, 4}}}},
         {1, 2, 3, 4}, 1, " intercept 4 198"},
        {"unknown kind", s_leg, {{99, 5, true, {}}}, {5}, 0, " refused 99 198"},
        {"circuit deleted", s_supervisor, {{34, 8, true, {}}}, {8}, 1, " circuit release ms"},
    };
    int port = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.by->got.clear();
        const int32_t model = c.by == s_supervisor ? 222 : 198;
        inCall([&](UceDistributor* d) { shellRequest(d, c.items, model); });
        ASSERT_EQ(c.by->got.size(), c.indexes.size());
        for (size_t i = 0; i < c.indexes.size(); ++i) {
            EXPECT_EQ(c.by->got[i].m_serviceIndex, c.indexes[i]);
            EXPECT_EQ(c.by->got[i].m_success, c.success);
        }
        EXPECT_NE(actionsLog().find(c.logged), std::string::npos) << actionsLog();
        if (std::string(c.name) == "supervisor circuit") {
            EXPECT_NE(std::string(c.by->got[0].m_gwCircuitId), "");
            EXPECT_EQ(c.by->got[0].m_gwIndex, 1);
            inCall([&](UceDistributor*) { port = legPort(0); });
            ASSERT_NE(port, 0);
            EXPECT_FALSE(portFree(port));
        }
    }
    EXPECT_NE(actionsLog().find(" clear-signals 0 198"), std::string::npos);
    EXPECT_NE(actionsLog().find(" release 18 198"), std::string::npos);
    EXPECT_TRUE(portFree(port)) << "the deletion closed the supervisor's port";
}

// A supervisor's port on the agent's circuit, which another call (often
// another engine) holds: the add-port item names the circuit (offset 608);
// the port is this call's, in that circuit, its SDP offered to the leg it
// faces; removing it, or the call's end, takes the port alone: the circuit
// is the other call's and is never recorded as released here.
TEST_F(MediaSrvCircuitTest, ASupervisorsPortJoinsTheCircuitTheRequestNames)
{
    // "ms77" as the item's text.
    const int32_t named = 'm' | 's' << 8 | '7' << 16 | '7' << 24;
    struct Case
    {
        const char* name;
        bool endCall;  // else the port is removed
        const char* removed;
    };
    for (const Case& c : {Case{"removed", false, " circuit delete ms77 A 7 222"},
                          Case{"the call ends", true, " circuit delete ms77 - 0 17"}}) {
        SCOPED_TRACE(c.name);
        m_call = false;
        s_supervisor->got.clear();
        inCall([&](UceDistributor* d) { shellRequest(d, {{28, 4, true, {{220, 0}, {608, named}}}}, 222); });
        ASSERT_EQ(s_supervisor->got.size(), 1u);
        EXPECT_EQ(s_supervisor->got[0].m_serviceIndex, 4);
        EXPECT_EQ(s_supervisor->got[0].m_success, 1);
        EXPECT_EQ(std::string(s_supervisor->got[0].m_gwCircuitId), "ms77");
        int port = 0;
        bool conference = false;
        inCall([&](UceDistributor*) {
            cSvcMsContext* ms = callMs();
            conference = ms != nullptr && ms->isInConference() && UceRWcontext->isMediaServerActive() &&
                         ms->m_circuitType == cSvcMsContext::kCircuitConference &&
                         std::string(ms->getGwCircuitId()) == "ms77";
            port = legPort(0);
        });
        EXPECT_TRUE(conference) << "the call's media-server state names the circuit";
        ASSERT_NE(port, 0);
        EXPECT_FALSE(portFree(port));
        EXPECT_NE(actionsLog().find(" circuit add ms77 A 4 222"), std::string::npos) << actionsLog();

        if (c.endCall) {
            inCall([](UceDistributor* d) { raiseRelease(d); });
        } else {
            s_supervisor->got.clear();
            inCall([](UceDistributor* d) { shellRequest(d, {{32, 7, true, {{24, 0}}}}, 222); });
            ASSERT_EQ(s_supervisor->got.size(), 1u);
            EXPECT_EQ(s_supervisor->got[0].m_success, 1);
            inCall([&](UceDistributor*) {
                cSvcMsContext* ms = callMs();
                EXPECT_TRUE(ms == nullptr || (!ms->isInConference() && ms->m_circuitType == cSvcMsContext::kCircuitNone));
            });
        }
        EXPECT_TRUE(portFree(port));
        EXPECT_NE(actionsLog().find(c.removed), std::string::npos) << actionsLog();
        EXPECT_EQ(actionsLog().find(" circuit release ms77"), std::string::npos) << "the other call's circuit stays";
    }
}

// The conference controller's (model 189) barge-in circuit on a call that
// still has the shell's monitoring circuit: a circuit of its own (its own
// id, its own talking ports of A and B), answered to the controller; its
// release leaves the shell's circuit, its ports and the call's conference
// state alone; the call's end closes what is left.
TEST_F(MediaSrvCircuitTest, TheControllersCircuitStandsBesideTheShells)
{
    m_call = false;
    s_model.answers.clear();
    s_controller->got.clear();
    inCall([](UceDistributor* d) { shellRequest(d, {{26, 1, true, {{604, 1}}}, {28, 2, true, {{220, 1}}}}); });
    ASSERT_EQ(s_model.answers.size(), 2u);
    const std::string shellCircuit = s_shell->last.m_gwCircuitId;
    int shellPort = 0;
    inCall([&](UceDistributor*) { shellPort = legPort(0); });
    ASSERT_NE(shellPort, 0);

    inCall([](UceDistributor* d) { shellRequest(d, {{26, 1, true, {{604, 1}}}, {28, 2, true, {{220, 1}}}}, 189); });
    ASSERT_EQ(s_controller->got.size(), 2u);
    for (const sMediaSrvrResp& r : s_controller->got) {
        EXPECT_EQ(r.m_success, 1);
        EXPECT_NE(std::string(r.m_gwCircuitId), shellCircuit) << "the controller got the shell's circuit";
    }
    const std::string conference = s_controller->got[0].m_gwCircuitId;
    int talking[2] = {};
    std::string sdp;
    inCall([&](UceDistributor*) {
        talking[0] = legPort(0);
        talking[1] = legPort(1);
        sMsGatewayInfo info;
        char text[512] = {};
        if (callMs()->getLegInfo(info, 0) == 1) info.m_sdpNegotiator.getRawSDP(text, sizeof text);
        sdp = text;
    });
    EXPECT_NE(talking[0], shellPort);
    EXPECT_FALSE(portFree(talking[0]) || portFree(talking[1]));
    EXPECT_NE(sdp.find("a=sendrecv"), std::string::npos) << "not a talking port\n" << sdp;
    EXPECT_NE(actionsLog().find(" circuit create " + conference + " A 1 189"), std::string::npos) << actionsLog();
    EXPECT_NE(actionsLog().find(" circuit add " + conference + " B 2 189"), std::string::npos) << actionsLog();

    inCall([](UceDistributor* d) { shellRequest(d, {{34, 4, false, {}}}, 189); });
    EXPECT_TRUE(portFree(talking[0]) && portFree(talking[1]));
    EXPECT_FALSE(portFree(shellPort)) << "the shell's circuit went with the controller's";
    bool inConference = false;
    inCall([&](UceDistributor*) {
        inConference = callMs()->isInConference() && UceRWcontext->isMediaServerActive();
    });
    EXPECT_TRUE(inConference) << "the shell's circuit no longer marks the call";
    EXPECT_NE(actionsLog().find(" circuit release " + conference + " - 4 189"), std::string::npos) << actionsLog();
    EXPECT_EQ(actionsLog().find(" circuit release " + shellCircuit + " "), std::string::npos) << actionsLog();

    inCall([](UceDistributor* d) { raiseRelease(d); });
    EXPECT_TRUE(portFree(shellPort));
}

// A supervisor's collection of the agent's number: prompt 912 recorded,
// answered once with the queue's next entry as the digits (in order); with
// nothing entered ("-" or an empty queue) it is left without answer.
TEST_F(MediaSrvCircuitTest, ASupervisorsCollectionIsAnsweredWithTheQueuedDigits)
{
    const std::string queue = vyt::logDir() + "/mediasrv-digits.queue";
    std::ofstream(queue, std::ios::trunc) << "2002#\n-\n2003\n";
    const std::vector<sItem> collect = {{5, 4, true, {{28, 912}, {24, 2}}}};
    struct Case
    {
        const char* entered;  // null: no answer
    };
    for (const Case& c : {Case{"2002#"}, Case{nullptr}, Case{"2003"}, Case{nullptr}}) {
        SCOPED_TRACE(c.entered != nullptr ? c.entered : "nothing");
        s_supervisor->got.clear();
        s_supervisor->digits.clear();
        inCall([&](UceDistributor* d) { shellRequest(d, collect, 222); });
        if (c.entered == nullptr) {
            EXPECT_TRUE(s_supervisor->got.empty());
            continue;
        }
        ASSERT_EQ(s_supervisor->got.size(), 1u);
        EXPECT_EQ(s_supervisor->got[0].m_success, 1);
        EXPECT_EQ(s_supervisor->got[0].m_serviceIndex, 4);
        EXPECT_EQ(s_supervisor->digits[0], c.entered);
    }
    EXPECT_NE(actionsLog().find(" collect 912 222"), std::string::npos) << actionsLog();
    EXPECT_EQ(actionsLog().find("2002#"), std::string::npos) << "digits are never logged";
    std::filesystem::remove(queue);
}
