// A monitored call set up through the real half calls and the associator of
// the in-process engine, with the CSTA plug-in's entry run on the engine's
// service host. The engine runs as "uagate11", so both signalling managers
// are the test process itself; the fake CSTA signalling manager
// ("ctigate_G1") receives the events and responses, decoded with the same
// message library. After each call the context store and the event pool are
// back where they started and no timer is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CstaEntry.h"
#include "CstaEventList.h"
#include "CtSvc.h"
#include "CstaFakeCtigateClient.h"
#include "CstaMarshalled.h"
#include "CstaDevices.h"
#include "CstaMlhg.h"
#include "CstaModels.h"
#include "CstaServiceRequests.h"
#include "CstaSilm.h"
#include "CstaStates.h"
#include "CstaCallStore.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalConfData.h"
#include "SsalOneNumberSvc.h"
#include "SvcOnsDevices.h"
#include "UceASModel.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceGlobals.h"
#include "UceCmsInfo.h"
#include "UceDisplay.h"
#include "UceInjectScript.h"
#include "UceItsModel.h"
#include "UceMsgConvert.h"
#include "UceOtsModel.h"
#include "UceProgress.h"
#include "UceParameterManagement.h"
#include "UceRelease.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "UceSvcStateInfo.h"
#include "UceTestEngine.h"
#include "VytCtx.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaTranslate.h"
#include "UceMediaInfo.h"
#include "cSdpNegotiator.h"

namespace
{
using namespace XLA;

constexpr const char* kMonitored = "5552100";
constexpr const char* kMonitoredB = "5552201";
constexpr const char* kPlain = "5552200";     // called only
constexpr const char* kPlainCaller = "5552102";

struct sSent;
std::multiset<std::string> drainSent(const std::function<bool(sSent&)>& take);

int16_t serviceState(const sCommonContextId& ctx, int32_t service)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0)
        return -1;
    cUceSVCStateInfo slots;
    std::memcpy(static_cast<void*>(&slots), record.data() + 2840, sizeof slots);
    for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT; ++i)
    {
        uint16_t state = 0;
        if (slots.get_service_ID(i) == service && slots.get_service_state(i, service, state))
            return static_cast<int16_t>(state);
    }
    return -1;
}

struct sSent
{
    std::vector<uint8_t> body;
    const cUceBaseMsg& hdr() const { return *reinterpret_cast<const cUceBaseMsg*>(body.data()); }
};

class CstaSetupRoadTest : public ::testing::Test
{
protected:
    // The plug-ins' directory, made once per process: the engine never
    // unloads a plug-in, so the engine of a later suite loads the same
    // files again rather than a second copy of each beside the first.
    static const std::string& pluginDir()
    {
        static const std::string dir = [] {
            const std::string d = vyttest::makeTempDirForProcess("cstaroad.") + "/";
            std::filesystem::copy_file(MEDIASRV_PLUGIN, d + "libmediasrv.so");
            std::filesystem::copy_file(TPCC_PLUGIN, d + "libtpcc.so");
            std::filesystem::copy_file(CHMS_PLUGIN, d + "libchms.so");
            std::filesystem::copy_file(INJECT_PLUGIN, d + "libuceinject.so");
            std::filesystem::copy_file(SCC_PLUGIN, d + "libscc.so");
            std::filesystem::copy_file(ONS_PLUGIN, d + "libons.so");
            std::filesystem::copy_file(CMS_PLUGIN, d + "libcms.so");
            std::filesystem::copy_file(CTSVC_PLUGIN, d + "libctsvc.so");
            return d;
        }();
        return dir;
    }
    static void SetUpTestSuite()
    {
        s_engine = new cUceTestEngine("uagate11", pluginDir(), true);
        s_ctigate = new cCstaFakeCtigate(CSTA_FAKE_CTIGATE);
        ASSERT_TRUE(s_ctigate->ready());
        UceDistributor& d = s_engine->distributor();
        d.register_perma_segment(0, &s_its);
        d.register_perma_segment(1, &s_its);
        d.register_perma_segment(2, &s_ots);
        d.register_perma_segment(3, &s_as);
        InitUCEService(&s_engine->serviceHost());
        std::filesystem::create_directories(s_engine->nodeDir() + "/data");
        subscriber(801, kMonitored, "1");
        subscriber(802, kPlainCaller, "1");
        subscriber(803, kMonitoredB, "1");
        for (const char* dn : {kMonitored, kMonitoredB})
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 0, 97), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, 97, "1,0,2"), SDAL::SDAL_OK);
        }
        endpoint(1, XLA_EP_TYPE_SUBSCRIBER, kMonitored);
        endpoint(2, XLA_EP_TYPE_SUBSCRIBER, kPlain);
        endpoint(3, XLA_EP_TYPE_SUBSCRIBER, kMonitoredB);
        endpoint(4, XLA_EP_TYPE_SUBSCRIBER, kPlainCaller);
        contact(2, 1, "127.0.0.1", 5070);
        contact(3, 2, "127.0.0.1", 5071);
        XlaCodeRecord c;
        c.m_prefix = "5552";
        c.m_destType = XLA_DEST_ENDPOINT;
        c.m_destId = 0;
        c.m_minLen = 7;
        c.m_maxLen = 7;
        c.m_callType = 0;
        ASSERT_EQ(xlaProvisionCode(c), 0);
    }
    static void TearDownTestSuite()
    {
        for (int id : {0, 1, 2, 3})
            s_engine->distributor().register_perma_segment(id, nullptr);
        delete s_ctigate;
        delete s_engine;
    }
    static void subscriber(int index, const char* dn, const char* status)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, dn);
        std::strcpy(rec.m_SubscriberDN, dn);
        std::strcpy(rec.m_Status, status);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    static void endpoint(int epId, int type, const char* alias)
    {
        Endpoint ep;
        ep.m_epId = epId;
        ASSERT_EQ(xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(xlaProvisionEndpointClass({epId, type, 0, 0, 0}), 0);
        ASSERT_EQ(xlaProvisionAlias(alias, XLA_ALIAS_KIND_NAME, epId), 0);
    }
    static void contact(int epId, int binding, const char* host, uint16_t port)
    {
        XlaContact c;
        c.m_bindingId = binding;
        std::strcpy(c.m_host, host);
        c.m_port = port;
        ASSERT_EQ(xlaProvisionContact(epId, c), 0);
    }

    void SetUp() override
    {
        m_calls = s_engine->storedCalls();
        m_aContext = sCommonContextId{};
        m_aContext.contextName[0] = 0xA1;
        m_aContext.contextType = 90;
        m_bContext = sCommonContextId{};
        m_bContext.contextName[0] = 0xB1;
        m_bContext.contextType = 90;
        sUceReceived stale;
        while (s_ctigate->receiveSent(stale))
            ;
    }
    void TearDown() override
    {
        EXPECT_EQ(s_engine->storedCalls(), m_calls);
        EXPECT_EQ(GlobalPool.getfreecount(), static_cast<int32_t>(UCE_EVENT_POOL_SIZE) - 1);
        EXPECT_EQ(CstaCallLocalCount(), 0u) << "nothing of the call left in the process";
        sSent left;
        EXPECT_FALSE(takeSent(left)) << "unexpected message " << left.hdr().m_messageId;
        ASSERT_TRUE(s_engine->advanceClock(UceCallCleanupTMO));
        EXPECT_FALSE(s_engine->receiveOneSent());
    }

    static bool take(sSent& out, int timeoutMs = 5000)
    {
        sUceReceived got;
        return s_engine->takeOwnMessage(got, timeoutMs) && whole(got, out);
    }
    // The next of the messages the steps so far sent the engine's queue:
    // false at once when none is left (the queue's count says so).
    static bool takeSent(sSent& out)
    {
        sUceReceived got;
        return s_engine->takeOwnSent(got) && whole(got, out);
    }
    // A message taken from the engine's queue, expanded as received.
    static bool whole(const sUceReceived& got, sSent& out)
    {
        alignas(8) static uint8_t full[UCE_MAX_MSG_SIZE];
        uint32_t n = 0;
        if (MsgConvert(UCE_VYT_MSGTYPE_CALL, got.body.data(), static_cast<uint32_t>(got.body.size()), full, sizeof full,
                       &n) == MSG_CONVERT_RC_OK)
            out.body.assign(full, full + n);
        else
            out.body = got.body;
        return out.body.size() >= sizeof(cUceBaseMsg);
    }
    std::multiset<std::string> sentInStep(size_t count)
    {
        std::multiset<std::string> got;
        for (size_t i = 0; i < count; ++i)
        {
            sSent m;
            if (!take(m))
            {
                ADD_FAILURE() << "message " << i << " of " << count << " missing";
                break;
            }
            const bool toA = m.hdr().m_destContext.sameName(m_aContext);
            got.insert(std::string(toA ? "A:" : "B:") + std::to_string(m.hdr().m_messageId));
        }
        return got;
    }
    template <typename T>
    void from(bool aSide, T& msg, int32_t type)
    {
        msg.m_messageId = type;
        msg.m_sourceContext = aSide ? m_aContext : m_bContext;
        msg.m_destContext = m_ctx;
        msg.m_sourceAliasName.set(my_logical_name);
        msg.m_callSide = aSide ? 0 : 1;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &msg, msg.sendLength()));
    }
    // A's SETUP from `calling` to `called`: SETUPACK to A and SETUP to B.
    void sendSetup(const char* called, const char* calling, const std::function<void(cUceSetup&)>& tweak = nullptr)
    {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext = m_aContext;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = UCE_SIP_SM;
        setup.m_accountAuth = 1;
        setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, calling);
        setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_calledParty.m_e164.m_digits, called);
        if (tweak)
            tweak(setup);
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_ctx = s_engine->lastContext();
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:2", "B:1"}));
    }
    // B acknowledges its SETUP, A confirms.
    void acknowledge()
    {
        cUceSetupAck setupAck;
        from(false, setupAck, UCE_MSGTYPE_SETUPACK);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:3"}));
        cUceSetupConfirm confirm;
        from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
    }
    // A releases (the SETUP acknowledged first unless it was); B
    // acknowledges the release; the call ends.
    void releaseByA(bool acknowledged = false)
    {
        if (!acknowledged)
            acknowledge();
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:15", "B:13"}));
        cUceReleaseAck ack;
        from(false, ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
    }

    // The events of the next bundle (the send-event timer is moved on when
    // the bundle waits for more).
    static std::vector<std::unique_ptr<cCstaEventElement>> takeEvents(int32_t& kind)
    {
        std::vector<std::unique_ptr<cCstaEventElement>> events;
        sUceReceived got;
        bool came = s_ctigate->receiveSent(got);
        if (!came)
        {
            EXPECT_TRUE(s_engine->advanceClock(3000));
            EXPECT_TRUE(s_engine->receiveOne(2000)) << "send-event timer";
            came = s_ctigate->receive(got, 2000);
        }
        if (!came || got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
            return events;
        const uint8_t* cursor = got.body.data();
        size_t remaining = got.body.size();
        if (!CstaUnflattenBundleHead(cursor, remaining, kind))
            return events;
        while (remaining > 0)
        {
            auto ev = std::make_unique<cCstaEventElement>();
            if (!ev->Unflatten(cursor, remaining))
                break;
            events.push_back(std::move(ev));
        }
        return events;
    }
    // The next response to a request.
    static bool takeResponse(cCstaResponse& rsp)
    {
        sUceReceived got;
        if (!s_ctigate->receive(got, 2000) || got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
            return false;
        const uint8_t* cursor = got.body.data();
        size_t remaining = got.body.size();
        return rsp.Unflatten(cursor, remaining) && remaining == 0;
    }
    bool sendRequest(int32_t kind, uint32_t id, const std::function<void(cCstaRequest&)>& tweak = nullptr,
                     int32_t model = CSTA_A_MODEL_ID)
    {
        cCstaRequest req;
        sCommonContextId source{};
        source.contextName[0] = 0x77;
        source.contextType = UCE_CONTEXT_TYPE_CSTA;
        req.setsourceContext(source);
        req.setdestContext(m_ctx);
        sAliasName alias{};
        alias.set(CSTA_CTIGATE_ALIAS);
        req.setsourceAliasName(alias);
        req.setcallSide(model);
        req.setRequest(kind);
        req.setRequestId(id);
        if (tweak)
            tweak(req);
        VArray bytes(1);
        req.Flatten(bytes);
        return s_engine->deliver(UCE_VYT_MSGTYPE_CALL, bytes.GetBaseAddr(), bytes.UsedBufferSize(), CSTA_CTIGATE_ALIAS);
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cCstaFakeCtigate* s_ctigate = nullptr;
    static inline cUceItsModel s_its;
    static inline cUceOtsModel s_ots;
    static inline UceASModel s_as;
    sCommonContextId m_ctx{};
    sCommonContextId m_aContext{};
    sCommonContextId m_bContext{};
    int m_calls = 0;
};
}  // namespace

// A monitored caller: at the associator's SETUP the A side reports
// SERVICEINITIATED (connection state initiated, cause 0); at the outgoing
// half call's SETUP it reports ORIGINATED (connected, cause 0) and moves to
// Originated; a caller without CSTA starts no side.
TEST_F(CstaSetupRoadTest, MonitoredCallerReportsInitiatedThenOriginated)
{
    sendSetup(kPlain, kMonitored);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_ORIGINATED);
    struct Expected
    {
        int32_t event;
        int32_t state;
    } expected[] = {{CSTA_EVENT_SERVICE_INITIATED, CSTA_STATE_INITIATED}, {CSTA_EVENT_ORIGINATED, CSTA_STATE_CONNECTED}};
    int32_t lastSequence = 0;
    for (const Expected& e : expected)
    {
        int32_t kind = -1;
        auto events = takeEvents(kind);
        ASSERT_EQ(events.size(), 1u) << e.event;
        EXPECT_EQ(kind, e.event);
        int32_t v = -1;
        EXPECT_TRUE(events[0]->getEvent(v));
        EXPECT_EQ(v, e.event);
        EXPECT_TRUE(events[0]->getState(v));
        EXPECT_EQ(v, e.state);
        EXPECT_TRUE(events[0]->getCause(v));
        EXPECT_EQ(v, 0);
        EXPECT_TRUE(events[0]->getSequenceNum(v));
        EXPECT_GT(v, lastSequence);
        lastSequence = v;
    }
    releaseByA();
}

// B's address complete reaches A: the A side reports DELIVERED of the called
// device (connected on A's connection, cause 0) and moves to Delivered.
TEST_F(CstaSetupRoadTest, AddressCompleteReportsDelivered)
{
    sendSetup(kPlain, kMonitored);
    int32_t kind = -1;
    ASSERT_EQ(takeEvents(kind).size(), 1u);
    ASSERT_EQ(takeEvents(kind).size(), 1u);
    acknowledge();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_DELIVERED);
    auto events = takeEvents(kind);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(kind, CSTA_EVENT_DELIVERED);
    int32_t v = -1;
    EXPECT_TRUE(events[0]->getState(v));
    EXPECT_EQ(v, CSTA_STATE_CONNECTED);
    EXPECT_TRUE(events[0]->getCause(v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(events[0]->getcallSide(v));
    EXPECT_EQ(v, 0);
    releaseByA(true);
}

// An OND consultation asked for through the CSTA signalling manager: the
// request (kind 27, id 8) is answered positively with cause 5 before the
// SERVICEINITIATED of the call.
TEST_F(CstaSetupRoadTest, OndConsultationIsAnsweredBeforeServiceInitiated)
{
    sendSetup(kPlain, kMonitored, [](cUceSetup& setup) {
        setup.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_OND_CONSULTATION;
        setup.m_ondcContext.contextName[0] = 0x42;
        setup.m_ondcContext.contextType = UCE_CONTEXT_TYPE_CSTA;
        setup.m_ondcDialableOnd.set("5553001");
    });
    cCstaResponse rsp;
    ASSERT_TRUE(takeResponse(rsp));
    int32_t v = -1;
    uint32_t id = 0;
    EXPECT_TRUE(rsp.getRequest(v));
    EXPECT_EQ(v, CSTA_REQ_OND_CONSULTCALL);
    EXPECT_TRUE(rsp.getRequestId(id));
    EXPECT_EQ(id, 8u);
    EXPECT_TRUE(rsp.getCause(v));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(rsp.m_destContext.contextName[0], 0x42);
    int32_t kind = -1;
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    EXPECT_EQ(kind, CSTA_EVENT_SERVICE_INITIATED);
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    EXPECT_EQ(kind, CSTA_EVENT_ORIGINATED);
    releaseByA();
}

TEST_F(CstaSetupRoadTest, UnmonitoredCallerStartsNoSide)
{
    sendSetup(kPlain, kPlainCaller);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1);
    sUceReceived none;
    EXPECT_FALSE(s_ctigate->receiveSent(none));
    releaseByA();
}

// Requests in Originated: CLEARCONNECTION releases the call through the
// associator and is answered positively (cause 3) once; requests the state
// does not take are refused with "privilegeViolationSpecifiedDevice".
TEST_F(CstaSetupRoadTest, OriginatedRequestTable)
{
    struct Case
    {
        int32_t request;
        int32_t category;
        const char* text;
    } refused[] = {{CSTA_REQ_HOLDCALL, CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice"},
                   {CSTA_REQ_TRANSFERCALL, CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice"}};
    sendSetup(kPlain, kMonitored);
    int32_t kind = -1;
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    acknowledge();
    uint32_t requestId = 40;
    for (const Case& c : refused)
    {
        ASSERT_TRUE(sendRequest(c.request, ++requestId));
        cCstaResponse rsp;
        ASSERT_TRUE(takeResponse(rsp)) << c.request;
        uint32_t id = 0;
        EXPECT_TRUE(rsp.getRequestId(id));
        EXPECT_EQ(id, requestId);
        int32_t v = -1;
        EXPECT_TRUE(rsp.getCstaResultCategory(v));
        EXPECT_EQ(v, c.category) << c.request;
        char text[64] = {};
        EXPECT_TRUE(rsp.getCstaResultValue(text, sizeof text));
        EXPECT_STREQ(text, c.text) << c.request;
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_ORIGINATED);
    }
    ASSERT_TRUE(sendRequest(CSTA_REQ_CLEARCONNECTION, 50));
    cCstaResponse rsp;
    ASSERT_TRUE(takeResponse(rsp));
    uint32_t id = 0;
    EXPECT_TRUE(rsp.getRequestId(id));
    EXPECT_EQ(id, 50u);
    int32_t v = -1;
    EXPECT_TRUE(rsp.getCause(v));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(rsp.getCstaResultCategory(v)) << "a positive response";
    sUceReceived none;
    EXPECT_FALSE(s_ctigate->receiveSent(none)) << "one response per request";
    EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:13", "B:13"}));
    cUceReleaseAck ackA, ackB;
    from(true, ackA, UCE_MSGTYPE_RELEASEACK);
    from(false, ackB, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
}

// A call-back request in Originated waits for the call-completion service
// under the supervision timer; with no answer within its time the request
// is answered "generic" (once) and the call released on both legs.
TEST_F(CstaSetupRoadTest, CallBackRequestWithoutCompletionServiceTimesOut)
{
    sendSetup(kPlain, kMonitored);
    int32_t kind = -1;
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    acknowledge();
    ASSERT_TRUE(sendRequest(CSTA_REQ_CALLBACKCALLRELATED, 61));
    sUceReceived none;
    EXPECT_FALSE(s_ctigate->receiveSent(none)) << "waiting for the completion service";
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE);
    ASSERT_TRUE(s_engine->advanceClock(5000));
    ASSERT_TRUE(s_engine->receiveOne(2000)) << "the supervision timer";
    cCstaResponse rsp;
    ASSERT_TRUE(takeResponse(rsp));
    uint32_t id = 0;
    EXPECT_TRUE(rsp.getRequestId(id));
    EXPECT_EQ(id, 61u);
    char text[64] = {};
    EXPECT_TRUE(rsp.getCstaResultValue(text, sizeof text));
    EXPECT_STREQ(text, "generic");
    EXPECT_FALSE(s_ctigate->receiveSent(none)) << "one response per request";
    EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:13", "B:13"}));
    cUceReleaseAck ackA, ackB;
    from(true, ackA, UCE_MSGTYPE_RELEASEACK);
    from(false, ackB, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
}

// A call-back request while the call alerts at the far end goes to the
// call-completion service exactly as in Originated: the side waits in 35
// under the supervision timer (no answer yet); with no answer within its
// time the request is answered "generic" (once) and both legs released.
TEST_F(CstaSetupRoadTest, CallBackRequestWhileDeliveredWaitsForTheCompletionService)
{
    sendSetup(kPlain, kMonitored);
    int32_t kind = -1;
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    acknowledge();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    ASSERT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_DELIVERED);
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    EXPECT_EQ(kind, CSTA_EVENT_DELIVERED);
    ASSERT_TRUE(sendRequest(CSTA_REQ_CALLBACKCALLRELATED, 62));
    sUceReceived none;
    EXPECT_FALSE(s_ctigate->receiveSent(none)) << "waiting for the completion service";
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE);
    ASSERT_TRUE(s_engine->advanceClock(5000));
    ASSERT_TRUE(s_engine->receiveOne(2000)) << "the supervision timer";
    cCstaResponse rsp;
    ASSERT_TRUE(takeResponse(rsp));
    uint32_t id = 0;
    EXPECT_TRUE(rsp.getRequestId(id));
    EXPECT_EQ(id, 62u);
    char text[64] = {};
    EXPECT_TRUE(rsp.getCstaResultValue(text, sizeof text));
    EXPECT_STREQ(text, "generic");
    EXPECT_FALSE(s_ctigate->receiveSent(none)) << "one response per request";
    EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:13", "B:13"}));
    cUceReleaseAck ackA, ackB;
    from(true, ackA, UCE_MSGTYPE_RELEASEACK);
    from(false, ackB, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
}

namespace
{
struct sSeen
{
    int32_t event = -1;
    int32_t state = -1;
    int32_t cause = -1;
    int32_t side = -1;
    // The devices a conference event names ("-" when it names none) and
    // its conference device id.
    std::string reporting = "-";
    std::string conferencing = "-";
    std::string added = "-";
    int32_t deviceId = -1;
};
std::string seenDevice(const cCstaEventElement& ev, bool (cCstaEventElement::*get)(sCstaDeviceInfo&) const)
{
    sCstaDeviceInfo d{};
    return (ev.*get)(d) ? std::string(d.getDnUri(false)) : "-";
}
std::vector<sSeen> seen(const std::vector<std::unique_ptr<cCstaEventElement>>& events)
{
    std::vector<sSeen> out;
    for (const auto& ev : events)
    {
        sSeen s;
        ev->getEvent(s.event);
        ev->getState(s.state);
        ev->getCause(s.cause);
        ev->getcallSide(s.side);
        s.reporting = seenDevice(*ev, &cCstaEventElement::getReportingDevice);
        s.conferencing = seenDevice(*ev, &cCstaEventElement::getConferencingDevice);
        s.added = seenDevice(*ev, &cCstaEventElement::getAddedPartyDevice);
        ev->getDeviceId(s.deviceId);
        out.push_back(s);
    }
    return out;
}
}  // namespace

// Monitored A calls monitored B: the B side follows the terminating SETUP
// silently; B's address complete reports DELIVERED on both sides (B's
// connection alerting, A's connected) and moves both to Delivered.
TEST_F(CstaSetupRoadTest, MonitoredCalledReportsDeliveredOnBothSides)
{
    sendSetup(kMonitoredB, kMonitored);
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_IDLE);
    std::vector<sSeen> all;
    int32_t kind = -1;
    for (int i = 0; i < 2; ++i)
        for (const sSeen& s : seen(takeEvents(kind)))
            all.push_back(s);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].event, CSTA_EVENT_SERVICE_INITIATED);
    EXPECT_EQ(all[1].event, CSTA_EVENT_ORIGINATED);
    acknowledge();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_DELIVERED);
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_DELIVERED);
    all.clear();
    while (all.size() < 2)
    {
        auto events = takeEvents(kind);
        if (events.empty())
            break;
        for (const sSeen& s : seen(events))
            all.push_back(s);
    }
    ASSERT_EQ(all.size(), 2u);
    std::multiset<std::string> got;
    for (const sSeen& s : all)
    {
        EXPECT_EQ(s.event, CSTA_EVENT_DELIVERED);
        EXPECT_EQ(s.cause, 0);
        got.insert(std::to_string(s.side) + ":" + std::to_string(s.state));
    }
    EXPECT_EQ(got, (std::multiset<std::string>{"0:" + std::to_string(CSTA_STATE_CONNECTED),
                                               "1:" + std::to_string(CSTA_STATE_ALERTING)}));
    releaseByA(true);
}

// The far end answers without alerting: ESTABLISHED straight from the B
// side's Idle and from the A side's Originated (both connected), both sides
// Established; A's release then moves both sides to Releasing.
TEST_F(CstaSetupRoadTest, AnswerWithoutAlertingReportsEstablished)
{
    sendSetup(kMonitoredB, kMonitored);
    int32_t kind = -1;
    size_t initial = 0;
    while (initial < 2)
    {
        auto events = takeEvents(kind);
        if (events.empty())
            break;
        initial += events.size();
    }
    ASSERT_EQ(initial, 2u);
    acknowledge();
    // An answer without an address complete carries the far end's media.
    static cUceAnswer answer;
    answer = cUceAnswer();
    cSdpNegotiator sdp;
    sdp.clear();
    sdp.setRawSDP("v=0\r\no=b 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\nm=audio 4002 RTP/AVP 0\r\n");
    std::memcpy(static_cast<void*>(&answer.m_sdpNegotiator), &sdp, sdp.getObjectSize());
    from(false, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_ESTABLISHED);
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_ESTABLISHED);
    std::vector<sSeen> all;
    while (all.size() < 2)
    {
        auto events = takeEvents(kind);
        if (events.empty())
            break;
        for (const sSeen& s : seen(events))
            all.push_back(s);
    }
    ASSERT_EQ(all.size(), 2u);
    for (const sSeen& s : all)
    {
        EXPECT_EQ(s.event, CSTA_EVENT_ESTABLISHED);
        EXPECT_EQ(s.state, CSTA_STATE_CONNECTED);
        EXPECT_EQ(s.cause, 0);
    }
    releaseByA(true);
}

// An established call (monitored A, plain B): the requests the state does
// not serve are refused with the state unchanged, CHANGECONNECTIONINFORMATION
// is acknowledged and reports the unchanged connection, a lone "&" of
// GENERATEDIGITS reports DIGITSGENERATED; CLEARCONNECTION is answered
// positively (cause 2), releases both legs with engine cause 16 and the
// side reports CONNECTIONCLEARED at the release's acknowledgement.
TEST_F(CstaSetupRoadTest, EstablishedRequestTable)
{
    sendSetup(kPlain, kMonitored);
    int32_t kind = -1;
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    acknowledge();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    static cUceAnswer answer;
    answer = cUceAnswer();
    from(false, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
    ASSERT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_ESTABLISHED);
    std::vector<sSeen> all;
    while (all.size() < 2)
    {
        auto events = takeEvents(kind);
        if (events.empty())
            break;
        for (const sSeen& s : seen(events))
            all.push_back(s);
    }
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].event, CSTA_EVENT_DELIVERED);
    EXPECT_EQ(all[1].event, CSTA_EVENT_ESTABLISHED);
    struct sCase
    {
        int32_t request;
        const char* digits;
        int32_t category;  // -1: positive
        const char* text;
        int32_t event;  // the event that follows, or -1
    } cases[] = {
        {CSTA_REQ_RETRIEVECALL, nullptr, CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice", -1},
        {CSTA_REQ_ALTERNATECALL, nullptr, CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice", -1},
        {CSTA_REQ_ANSWERCALL, nullptr, CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice", -1},
        {CSTA_REQ_CONFERENCECALL, nullptr, CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice", -1},
        {CSTA_REQ_GENERATEDIGITS, "12&3", CSTA_RESULT_OPERATION_ERRORS, "generic", -1},
        {CSTA_REQ_GENERATEDIGITS, "12A", CSTA_RESULT_OPERATION_ERRORS, "generic", -1},
        {CSTA_REQ_GENERATEDIGITS, "&", -1, nullptr, CSTA_EVENT_DIGITSGENERATED},
        {CSTA_REQ_CHANGECONNECTIONINFORMATION, nullptr, -1, nullptr, CSTA_EVENT_CALLINFORMATION},
    };
    uint32_t requestId = 60;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.request) + (c.digits ? std::string(" ") + c.digits : std::string()));
        ASSERT_TRUE(sendRequest(c.request, ++requestId, [&](cCstaRequest& r) {
            if (c.digits)
                r.setGenDigits(c.digits);
        }));
        cCstaResponse rsp;
        ASSERT_TRUE(takeResponse(rsp));
        uint32_t id = 0;
        EXPECT_TRUE(rsp.getRequestId(id));
        EXPECT_EQ(id, requestId);
        int32_t v = -1;
        if (c.category < 0)
        {
            EXPECT_FALSE(rsp.getCstaResultCategory(v)) << "a positive response";
            EXPECT_TRUE(rsp.getCause(v));
            EXPECT_EQ(v, 2);
        }
        else
        {
            EXPECT_TRUE(rsp.getCstaResultCategory(v));
            EXPECT_EQ(v, c.category);
            char text[64] = {};
            EXPECT_TRUE(rsp.getCstaResultValue(text, sizeof text));
            EXPECT_STREQ(text, c.text);
        }
        if (c.event >= 0)
        {
            auto events = seen(takeEvents(kind));
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].event, c.event);
        }
        sUceReceived none;
        EXPECT_FALSE(s_ctigate->receiveSent(none)) << "one response per request";
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_ESTABLISHED);
    }
    ASSERT_TRUE(sendRequest(CSTA_REQ_CLEARCONNECTION, 90));
    cCstaResponse rsp;
    ASSERT_TRUE(takeResponse(rsp));
    int32_t v = -1;
    EXPECT_FALSE(rsp.getCstaResultCategory(v)) << "a positive response";
    EXPECT_TRUE(rsp.getCause(v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_RELEASING);
    for (int leg = 0; leg < 2; ++leg)
    {
        sSent m;
        ASSERT_TRUE(take(m));
        ASSERT_EQ(m.hdr().m_messageId, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(reinterpret_cast<const cUceRelease*>(m.body.data())->m_causeValue, 16);
    }
    cUceReleaseAck ackA, ackB;
    from(true, ackA, UCE_MSGTYPE_RELEASEACK);
    from(false, ackB, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
    auto cleared = seen(takeEvents(kind));
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].event, CSTA_EVENT_CONNECTIONCLEARED);
    EXPECT_EQ(cleared[0].state, CSTA_STATE_NULL);
    EXPECT_EQ(cleared[0].cause, 3);
}

namespace
{
// The CONNECTIONCLEARED events of a call's end, as "reporting side:connection state".
std::multiset<std::string> clearedOf(const std::vector<sSeen>& all)
{
    std::multiset<std::string> got;
    for (const sSeen& s : all)
        if (s.event == CSTA_EVENT_CONNECTIONCLEARED)
            got.insert(std::to_string(s.side) + ":" + std::to_string(s.state));
    return got;
}
}  // namespace

// A monitored call A->B to its end, released by A or by B, before or after
// the answer: the side of the party that stays reports both parties'
// CONNECTIONCLEARED, the releasing party's side its own (cause 3, normal clearing)
// and ends its CSTA service with the call; nothing of the call is left in the
// process (the fixture's tear-down checks the call-local entries, the event
// pool, the context store and the timers).
TEST_F(CstaSetupRoadTest, MonitoredCallToItsEnd)
{
    struct sCase
    {
        const char* name;
        bool answered;
        bool byA;
        std::multiset<std::string> cleared;
    };
    const std::string null = std::to_string(CSTA_STATE_NULL);
    const std::string alerting = std::to_string(CSTA_STATE_ALERTING);
    const std::string connected = std::to_string(CSTA_STATE_CONNECTED);
    const sCase cases[] = {
        {"A releases while B rings", false, true, {"0:" + null, "1:" + alerting, "1:" + null}},
        {"A releases after the answer", true, true, {"0:" + null, "1:" + connected, "1:" + null}},
        // B's own release: A reports B's connection cleared, then its own.
        {"B refuses while ringing", false, false, {"0:" + connected, "0:" + null, "1:" + null}},
        {"B hangs up after the answer", true, false, {"0:" + connected, "0:" + null, "1:" + null}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sendSetup(kMonitoredB, kMonitored);
        int32_t kind = -1;
        size_t initial = 0;
        while (initial < 2)
        {
            auto events = takeEvents(kind);
            if (events.empty())
                break;
            initial += events.size();
        }
        ASSERT_EQ(initial, 2u) << "SERVICEINITIATED and ORIGINATED";
        acknowledge();
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        if (c.answered)
        {
            static cUceAnswer answer;
            answer = cUceAnswer();
            from(false, answer, UCE_MSGTYPE_ANSWER);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
            EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_ESTABLISHED);
            EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_ESTABLISHED);
        }
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        from(c.byA, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(2), c.byA ? (std::multiset<std::string>{"A:15", "B:13"})
                                       : (std::multiset<std::string>{"B:15", "A:13"}));
        cUceReleaseAck ack;
        from(!c.byA, ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
        // Everything the call reported, in its bundles: the call's alerting
        // (and answer) first, its clearing last.
        std::vector<sSeen> all;
        sUceReceived got;
        while (s_ctigate->receiveSent(got))
        {
            ASSERT_EQ(got.platformType, static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE));
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            ASSERT_TRUE(CstaUnflattenBundleHead(cursor, remaining, kind));
            while (remaining > 0)
            {
                cCstaEventElement ev;
                ASSERT_TRUE(ev.Unflatten(cursor, remaining));
                sSeen one;
                ev.getEvent(one.event);
                ev.getState(one.state);
                ev.getCause(one.cause);
                ev.getcallSide(one.side);
                all.push_back(one);
            }
        }
        size_t delivered = 0, established = 0;
        for (const sSeen& s : all)
        {
            delivered += s.event == CSTA_EVENT_DELIVERED;
            established += s.event == CSTA_EVENT_ESTABLISHED;
            if (s.event == CSTA_EVENT_CONNECTIONCLEARED)
            {
                EXPECT_EQ(s.cause, 3);
            }
            EXPECT_NE(s.event, CSTA_EVENT_FAILED) << "a normal clearing is no failure";
        }
        EXPECT_EQ(delivered, 2u);
        EXPECT_EQ(established, c.answered ? 2u : 0u);
        EXPECT_EQ(clearedOf(all), c.cleared);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().event, CSTA_EVENT_CONNECTIONCLEARED);
        EXPECT_EQ(CstaCallLocalCount(), 0u) << "pending bundles and buffers gone with the call";
    }
}

namespace
{
// Everything the engine sends while a step runs, by destination side and
// message type (none lost to a fixed count).
std::multiset<std::string> drainSent(const std::function<bool(sSent&)>& take)
{
    std::multiset<std::string> got;
    sSent m;
    while (take(m))
        got.insert(std::string(m.hdr().m_callSide == 0 ? "A:" : "B:") + std::to_string(m.hdr().m_messageId));
    return got;
}

// Stands in for the associator's routing of an application's call to its
// calling device: the engine's associator routes a SETUP REQUEST only from
// the selected DN of the A side, which nothing on this node sets yet.
class cRouteToCaller : public UceAbstractModel
{
public:
    cRouteToCaller() : UceAbstractModel(3, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event->get_event_id() != EvUCESetupRequest)
        {
            // Everything else is the associator's, when the test names it.
            if (m_passOn != nullptr)
                m_passOn->process(event, d);
            return;
        }
        if (m_startCompletionService)
            d->start_service(CSTA_CCS_MODEL_ID);
        UceRWcontext->setLegSignalingManagerAlias(0, my_logical_name);
        UceEventHandle<UceCallEvent> h;
        h->set_event_id(EvUCESetupCommon);
        h->set_owner_model_id(1);
        h.raise_event_on_distr(d);
    }
    static inline bool m_startCompletionService = false;
    static inline UceAbstractModel* m_passOn = nullptr;
};
}  // namespace

namespace
{
// Stands in for the call-completion service: a call-back request is
// answered through the incoming half call with the configured result.
class cCompletionService : public UceSvcModel
{
public:
    cCompletionService() : UceSvcModel(CSTA_CCS_MODEL_ID, 10) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* call = dynamic_cast<UceCallEvent*>(event);
        if (!call || event->get_event_id() != EvUCEMWCInfoA)
            return;
        int32_t type = 0;
        std::memcpy(&type, call->get_data() + 44, sizeof type);
        if (!m_active || type != UCE_MWCI_CALLBACK_REQ)
            return;
        ++m_requests;
        // The target of a call-back not related to a call leads the
        // request's type-specific area.
        sUceGenericAddressElement target;
        std::memcpy(static_cast<void*>(&target), call->get_data() + offsetof(sUceMWCInfo, m_mwciSpeData), sizeof target);
        char text[130] = {};
        target.get(text, sizeof text);
        m_target = text;
        auto info = std::make_unique<sUceMWCInfo>();
        info->m_multiWayCallInfoType = UCE_MWCI_CALLBACK_RESP;
        sMwciCallbackResp response{};
        response.m_result = m_result;
        std::memcpy(info->m_mwciSpeData.m_raw, &response, sizeof response);
        UceEventHandle<UceCallEvent> h;
        h->set_event_id(EvUCEMWCInfoA);
        h->set_owner_model_id(1);
        std::memcpy(h->get_data(), static_cast<const void*>(info.get()), sizeof *info);
        h.raise_event_on_distr(d);
    }
    bool m_active = false;
    std::string m_target;
    int32_t m_result = 5;
    int m_requests = 0;
};
}  // namespace

namespace
{
// An application's MakeCall: the calling leg routed by the stand-in router,
// then the call to B by the engine's associator.
class CstaMakeCallRoadTest : public CstaSetupRoadTest
{
protected:
    void TearDown() override
    {
        s_engine->distributor().register_perma_segment(3, &s_as);
        CstaSetupRoadTest::TearDown();
    }
    static bool takeAny(sSent& m) { return takeSent(m); }
    // The SETUP REQUEST from the monitored A to B; the SETUP to A follows.
    void request(uint8_t requester, uint64_t parameters = 0, int32_t expectedState = CSTA_A_MAKECALL,
                 const char* fromDevice = nullptr, uint32_t optionBits = 0)
    {
        static cRouteToCaller router;
        s_engine->distributor().register_perma_segment(3, &router);
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_messageId = UCE_MSGTYPE_SETUPREQUEST;
        setup.m_sourceContext.contextName[0] = requester;
        setup.m_sourceContext.contextType = UCE_CONTEXT_TYPE_CSTA;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = UCE_3PCC_SM;
        setup.m_callingParty.m_address.setE164Address(kMonitored);
        setup.m_calledParty.setE164Address(kPlain);
        setup.m_3pccCallType = UCE_3PCC_CALL_TYPE_CSTA;
        setup.m_accountAuth = 1;
        // The request's marks (join, call-back) in its third parameter word.
        setup.m_existingMsgParametersExt3 |= parameters;
        // The one-number device the call is to be made from.
        if (fromDevice != nullptr)
            uceSetText(setup.m_ondNumber.m_text, sizeof setup.m_ondNumber.m_text, fromDevice);
        // The request's option bits (a consultation call).
        if (optionBits != 0)
        {
            setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
            setup.m_setupOptionBits |= optionBits;
        }
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_ctx = s_engine->lastContext();
        // A call-back not related to a call consumes the SETUP: no leg.
        EXPECT_EQ(drainSent(takeAny), expectedState == CSTA_A_MAKECALL ? std::multiset<std::string>{"A:1"}
                                                                        : std::multiset<std::string>{})
            << "the SETUP to A";
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), expectedState);
    }
    // A acknowledges: its SETUPCONFIRM, and the request accepted (cause 1).
    void callingLegAcknowledged(uint8_t requester)
    {
        cUceSetupAck ack;
        ack.m_smType = UCE_SIP_SM;
        from(true, ack, UCE_MSGTYPE_SETUPACK);
        EXPECT_EQ(drainSent(takeAny), (std::multiset<std::string>{"A:3"})) << "A's SETUPCONFIRM";
        cCstaResponse rsp;
        ASSERT_TRUE(takeResponse(rsp));
        int32_t v = -1;
        EXPECT_TRUE(rsp.getRequest(v));
        EXPECT_EQ(v, CSTA_REQ_MAKECALL);
        EXPECT_TRUE(rsp.getCause(v));
        EXPECT_EQ(v, 1);
        EXPECT_EQ(rsp.m_destContext.contextName[0], requester) << "to the requester";
    }
    // One event of the kind in the next bundle; its cause.
    static int32_t expectEvent(int32_t wanted)
    {
        int32_t kind = -1;
        auto events = takeEvents(kind);
        EXPECT_EQ(events.size(), 1u) << wanted;
        EXPECT_EQ(kind, wanted);
        int32_t cause = -1;
        if (!events.empty())
            events[0]->getCause(cause);
        return cause;
    }
    // From the request to B ringing: SERVICEINITIATED on A's alerting,
    // ORIGINATED on A's answer (the SETUP to B), DELIVERED when B rings.
    void walkToDelivered(uint8_t requester)
    {
        request(requester);
        callingLegAcknowledged(requester);
        cUceAddrCompl acm;
        from(true, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_SVC_INITIATED);
        EXPECT_EQ(expectEvent(CSTA_EVENT_SERVICE_INITIATED), 1);
        s_engine->distributor().register_perma_segment(3, &s_as);
        static cUceAnswer answer;
        answer = cUceAnswer();
        from(true, answer, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(drainSent(takeAny), (std::multiset<std::string>{"B:1"})) << "the SETUP to B";
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_ORIGINATED);
        expectEvent(CSTA_EVENT_ORIGINATED);
        cUceSetupAck bAck;
        from(false, bAck, UCE_MSGTYPE_SETUPACK);
        drainSent(takeAny);
        cUceAddrCompl bAcm;
        from(false, bAcm, UCE_MSGTYPE_ADDRCOMPL);
        drainSent(takeAny);
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_DELIVERED);
        expectEvent(CSTA_EVENT_DELIVERED);
    }
    void releaseFromA()
    {
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(drainSent(takeAny), (std::multiset<std::string>{"A:15", "B:13"}));
        cUceReleaseAck relAck;
        from(false, relAck, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
    }
    static void setAlertTimer(int32_t ms)
    {
        uint32_t index = 0;
        ASSERT_TRUE(UceParameterManagement->isParameterStringExisting("Quv/Sip/AlertTimer", index));
        UceParameterManagement->setParameterIntegerValue(index, ms);
    }
};
}  // namespace

// A MakeCall from the one-number device the request names: the outbound
// one-number service tells the calling side which device that is, so the
// calling side binds it to the caller's number when the device alerts, for
// as long as the call lasts, and refuses the call at once when the device
// is bound to another subscriber.
TEST_F(CstaMakeCallRoadTest, AMakeCallFromAOneNumberDeviceBindsIt)
{
    constexpr const char* kDevice = "5552444";
    const auto drainCtigate = [] {
        sUceReceived got;
        while (s_ctigate->receiveSent(got) || (s_engine->advanceClock(3000) && s_engine->receiveOneSent()))
            ;
    };
    SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(kDevice);
    request(0x3D, 0, CSTA_A_MAKECALL, kDevice);
    callingLegAcknowledged(0x3D);
    cUceAddrCompl acm;
    from(true, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_SVC_INITIATED);
    SSAL::sOneNumberSvc entry;
    uceSetText(entry.m_ond, sizeof entry.m_ond, kDevice);
    EXPECT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry), SSAL::SSAL_OK)
        << "the device is bound for the call";
    EXPECT_STREQ(entry.m_ons, kMonitored);
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    from(true, rel, UCE_MSGTYPE_RELEASE);
    drainSent(takeAny);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
    drainCtigate();
    EXPECT_NE(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry), SSAL::SSAL_OK)
        << "the binding ends with the call";

    // A consultation from the device while its first call holds it bound to
    // the caller: the consultation goes on, and its end leaves the binding
    // to the first call.
    SSAL::sOneNumberSvc first;
    uceSetText(first.m_ond, sizeof first.m_ond, kDevice);
    uceSetText(first.m_ons, sizeof first.m_ons, kMonitored);
    ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(first), SSAL::SSAL_OK);
    request(0x3C, 0, CSTA_A_MAKECALL, kDevice, UCE_SETUP_BITS_CSTA_CONSULTATION);
    callingLegAcknowledged(0x3C);
    from(true, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_SVC_INITIATED);
    from(true, rel, UCE_MSGTYPE_RELEASE);
    drainSent(takeAny);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
    drainCtigate();
    uceSetText(entry.m_ond, sizeof entry.m_ond, kDevice);
    ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry), SSAL::SSAL_OK)
        << "the first call keeps the device bound";
    EXPECT_STREQ(entry.m_ons, kMonitored);
    SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(kDevice);

    // Bound to another subscriber: the calling side ends the call before
    // the calling device is called.
    SSAL::sOneNumberSvc other;
    uceSetText(other.m_ond, sizeof other.m_ond, kDevice);
    uceSetText(other.m_ons, sizeof other.m_ons, "5552998");
    ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(other), SSAL::SSAL_OK);
    cRouteToCaller::m_passOn = &s_as;
    request(0x3E, 0, -1, kDevice);
    cRouteToCaller::m_passOn = nullptr;
    drainCtigate();
    uceSetText(entry.m_ond, sizeof entry.m_ond, kDevice);
    ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry), SSAL::SSAL_OK);
    EXPECT_STREQ(entry.m_ons, "5552998") << "the other subscriber's binding stays";
    SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(kDevice);

    // Without a device named the call goes on as before and binds nothing.
    request(0x3F);
    callingLegAcknowledged(0x3F);
    from(true, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_SVC_INITIATED);
    EXPECT_NE(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry), SSAL::SSAL_OK);
    from(true, rel, UCE_MSGTYPE_RELEASE);
    drainSent(takeAny);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
    drainCtigate();
}

// An application's MakeCall as the CSTA signalling manager sends it (a
// SETUP REQUEST from the monitored A to B): the engine calls A first; A's
// SETUPACK answers the request positively (cause 1), A's alerting reports
// SERVICEINITIATED (cause 1), A's answer sends the call on to B: ORIGINATED,
// then DELIVERED when B rings. With "Quv/Sip/AlertTimer" at its default 0 no
// answer timer runs; A's release ends the call.
TEST_F(CstaMakeCallRoadTest, MakeCallWalksToDelivered)
{
    walkToDelivered(0x3C);
    ASSERT_TRUE(s_engine->advanceClock(60000));
    EXPECT_FALSE(s_engine->receiveOneSent()) << "no answer timer";
    releaseFromA();
}

// With "Quv/Sip/AlertTimer" set, an unanswered MakeCall call is released
// when the timer expires while B rings: both legs get their RELEASE.
TEST_F(CstaMakeCallRoadTest, AlertTimerReleasesAnUnansweredCall)
{
    setAlertTimer(4000);
    walkToDelivered(0x3E);
    setAlertTimer(0);
    ASSERT_TRUE(s_engine->advanceClock(4000));
    ASSERT_TRUE(s_engine->receiveOne(2000)) << "the answer timer";
    EXPECT_EQ(drainSent(takeAny), (std::multiset<std::string>{"A:13", "B:13"}));
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_RELEASING);
    cUceReleaseAck ackA, ackB;
    from(true, ackA, UCE_MSGTYPE_RELEASEACK);
    from(false, ackB, UCE_MSGTYPE_RELEASEACK);
    drainSent(takeAny);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
}

// An application's MakeCall carried to its answer and cleared by the
// application. After B's answer the engine asks A for fresh media and the
// side waits for the renegotiation: ESTABLISHED comes when it ends (A's new
// offer answered by B), or, with no end reported, when the 30,000 ms wait
// runs out, and the side is Established. CLEARCONNECTION is then answered
// positively (cause 2), moves the side to Releasing and releases both
// phones' legs with engine cause 16; their acknowledgements report
// CONNECTIONCLEARED and end the call.
TEST_F(CstaMakeCallRoadTest, MakeCallAnsweredAndClearedByTheApplication)
{
    auto withSdp = [](sUceSdpArea& area, const char* host) {
        auto& sdp = *reinterpret_cast<cSdpNegotiator*>(&area);
        sdp.clear();
        const std::string text = std::string("v=0\r\no=- 1 1 IN IP4 ") + host + "\r\ns=-\r\nc=IN IP4 " + host +
                                 "\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0\r\n";
        sdp.setRawSDP(text.c_str());
    };
    uint8_t requester = 0x38;
    for (const bool renegotiated : {true, false})
    {
        SCOPED_TRACE(renegotiated ? "media renegotiated" : "no end of the renegotiation");
        walkToDelivered(++requester);
        static cUceAnswer answer;
        answer = cUceAnswer();
        withSdp(answer.m_sdpNegotiator, "127.0.0.2");
        from(false, answer, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(drainSent(takeAny), (std::multiset<std::string>{"A:11", "A:25"})) << "B's answer, and A asked for fresh media";
        ASSERT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_ANSWERED_WAIT_FOR_MEDIA);
        sUceReceived early;
        EXPECT_FALSE(s_ctigate->receiveSent(early)) << "no ESTABLISHED before the media";
        if (renegotiated)
        {
            static cUceMediaInfo offer;
            offer = cUceMediaInfo();
            offer.m_action = eActionRequest;
            withSdp(offer.m_sdpNegotiator, "127.0.0.1");
            from(true, offer, UCE_MSGTYPE_MEDIAINFO);
            EXPECT_EQ(drainSent(takeAny), (std::multiset<std::string>{"B:11"})) << "A's offer to B";
            EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_ANSWERED_WAIT_FOR_MEDIA) << "B has not answered yet";
            static cUceMediaInfo ack;
            ack = cUceMediaInfo();
            ack.m_action = eActionAck;
            withSdp(ack.m_sdpNegotiator, "127.0.0.2");
            from(false, ack, UCE_MSGTYPE_MEDIAINFO);
            EXPECT_EQ(drainSent(takeAny), (std::multiset<std::string>{"A:11"})) << "B's answer to A";
        }
        else
        {
            ASSERT_TRUE(s_engine->advanceClock(29000));
            EXPECT_FALSE(s_engine->receiveOneSent()) << "still waiting at 29 s";
            ASSERT_TRUE(s_engine->advanceClock(1000));
            ASSERT_TRUE(s_engine->receiveOne(2000)) << "the media wait timer";
        }
        ASSERT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_ESTABLISHED);
        EXPECT_EQ(expectEvent(CSTA_EVENT_ESTABLISHED), 0);
        ASSERT_TRUE(sendRequest(CSTA_REQ_CLEARCONNECTION, 93));
        cCstaResponse rsp;
        ASSERT_TRUE(takeResponse(rsp));
        uint32_t id = 0;
        EXPECT_TRUE(rsp.getRequestId(id));
        EXPECT_EQ(id, 93u);
        int32_t v = -1;
        EXPECT_FALSE(rsp.getCstaResultCategory(v)) << "a positive response";
        EXPECT_TRUE(rsp.getCause(v));
        EXPECT_EQ(v, 2);
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_RELEASING);
        std::multiset<int32_t> legs;
        for (int leg = 0; leg < 2; ++leg)
        {
            sSent m;
            ASSERT_TRUE(take(m));
            ASSERT_EQ(m.hdr().m_messageId, UCE_MSGTYPE_RELEASE);
            legs.insert(m.hdr().m_callSide);
            EXPECT_EQ(reinterpret_cast<const cUceRelease*>(m.body.data())->m_causeValue, 16);
        }
        EXPECT_EQ(legs, (std::multiset<int32_t>{0, 1})) << "both phones' legs released";
        cUceReleaseAck ackA, ackB;
        from(true, ackA, UCE_MSGTYPE_RELEASEACK);
        from(false, ackB, UCE_MSGTYPE_RELEASEACK);
        drainSent(takeAny);
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
        int32_t kind = -1;
        auto cleared = seen(takeEvents(kind));
        ASSERT_EQ(cleared.size(), 1u);
        EXPECT_EQ(cleared[0].event, CSTA_EVENT_CONNECTIONCLEARED);
        EXPECT_EQ(cleared[0].state, CSTA_STATE_NULL);
        EXPECT_EQ(cleared[0].cause, 3);
        sUceReceived none;
        EXPECT_FALSE(s_ctigate->receiveSent(none)) << "one response per request";
    }
}

// A call-back not related to a call (a SETUP REQUEST marked as call-back):
// no leg is set up; the A side hands the request to the call-completion
// service and waits for its answer. A refusal is returned to the
// application with its error value and ends the call's context.
TEST_F(CstaMakeCallRoadTest, CallBackNonCallRelatedWaitsForTheCompletionService)
{
    static cCompletionService* completion = nullptr;
    if (!completion)
    {
        completion = new cCompletionService;
        ASSERT_EQ(s_engine->serviceHost().register_service(completion), 0);
    }
    completion->m_requests = 0;
    completion->m_active = true;
    cRouteToCaller::m_startCompletionService = true;
    request(0x3F, 1ull << 38, -1);
    cRouteToCaller::m_startCompletionService = false;
    EXPECT_EQ(completion->m_requests, 1) << "the request reached the completion service";
    const std::string plain(kPlain);
    ASSERT_GE(completion->m_target.size(), plain.size()) << completion->m_target;
    EXPECT_EQ(completion->m_target.substr(completion->m_target.size() - plain.size()), plain)
        << "the called party is the call-back target";
    cCstaResponse rsp;
    ASSERT_TRUE(takeResponse(rsp));
    char text[64] = {};
    EXPECT_TRUE(rsp.getCstaResultValue(text, sizeof text));
    EXPECT_STREQ(text, "invalidDeviceID");
    sUceReceived none;
    EXPECT_FALSE(s_ctigate->receiveSent(none)) << "one response per request";
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
    completion->m_active = false;
}

// A's release while the make-call leg is set up: before the SETUPACK the
// pending request is answered negatively ("generic", once); after it (the
// request already accepted) nothing more is answered. The side's release
// handling reports FAILED and CONNECTIONCLEARED; the call ends.
TEST_F(CstaMakeCallRoadTest, ReleaseInMakeCallAnswersThePendingRequest)
{
    for (const bool acknowledged : {false, true})
    {
        SCOPED_TRACE(acknowledged ? "after SETUPACK" : "before SETUPACK");
        request(0x3D);
        if (acknowledged)
            callingLegAcknowledged(0x3D);
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        drainSent(takeAny);
        s_engine->distributor().register_perma_segment(3, &s_as);
        if (!acknowledged)
        {
            cCstaResponse rsp;
            ASSERT_TRUE(takeResponse(rsp));
            int32_t v = -1;
            EXPECT_TRUE(rsp.getCstaResultCategory(v));
            EXPECT_EQ(v, CSTA_RESULT_OPERATION_ERRORS);
            char text[64] = {};
            EXPECT_TRUE(rsp.getCstaResultValue(text, sizeof text));
            EXPECT_STREQ(text, "generic");
            EXPECT_EQ(rsp.m_destContext.contextName[0], 0x3D);
        }
        // The side's release handling reports the make-call's end: FAILED
        // (cause 16) and CONNECTIONCLEARED (cause 3).
        std::vector<std::pair<int32_t, int32_t>> reported;
        for (int i = 0; i < 2; ++i)
        {
            int32_t kind = 0;
            for (auto& ev : takeEvents(kind))
            {
                int32_t event = -1, cause = -1;
                ev->getEvent(event);
                ev->getCause(cause);
                reported.emplace_back(event, cause);
            }
        }
        EXPECT_EQ(reported, (std::vector<std::pair<int32_t, int32_t>>{{CSTA_EVENT_FAILED, 16},
                                                                     {CSTA_EVENT_CONNECTIONCLEARED, 3}}));
        sUceReceived none;
        EXPECT_FALSE(s_ctigate->receiveSent(none)) << "one response per request";
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
    }
}

// The far end forwards the call before it rings (a PROGRESS of kind
// "forwarded" from B): the calling side reports DIVERTED with the forwarding
// cause; the ringing PROGRESS that follows reports DELIVERED; a network hold
// before the answer reports ESTABLISHED then HELD and the A side is Held.
TEST_F(CstaSetupRoadTest, ProgressOfTheFarEnd)
{
    sendSetup(kPlain, kMonitored);
    int32_t kind = -1;
    ASSERT_EQ(takeEvents(kind).size(), 1u);
    ASSERT_EQ(takeEvents(kind).size(), 1u);
    acknowledge();
    // The kinds of the next `count` events, however they are bundled.
    auto takeAll = [](std::vector<int32_t>& kinds, size_t count) {
        while (kinds.size() < count)
        {
            int32_t k = -1;
            auto events = takeEvents(k);
            if (events.empty())
                return;
            for (const auto& ev : events)
            {
                int32_t v = -1;
                ev->getEvent(v);
                kinds.push_back(v);
            }
        }
    };
    static cUceProgress progress;
    progress = cUceProgress();
    progress.m_eventType = 2;
    progress.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION;
    progress.m_redirectingReason = 1;
    from(false, progress, UCE_MSGTYPE_PROGRESS);
    drainSent([](sSent& m) { return CstaSetupRoadTest::takeSent(m); });
    std::vector<int32_t> kinds;
    takeAll(kinds, 1);
    EXPECT_EQ(kinds, (std::vector<int32_t>{CSTA_EVENT_DIVERTED}));
    progress = cUceProgress();
    progress.m_eventType = 1;
    from(false, progress, UCE_MSGTYPE_PROGRESS);
    drainSent([](sSent& m) { return CstaSetupRoadTest::takeSent(m); });
    kinds.clear();
    takeAll(kinds, 1);
    EXPECT_EQ(kinds, (std::vector<int32_t>{CSTA_EVENT_DELIVERED}));
    progress = cUceProgress();
    progress.m_eventType = 5;
    from(false, progress, UCE_MSGTYPE_PROGRESS);
    drainSent([](sSent& m) { return CstaSetupRoadTest::takeSent(m); });
    kinds.clear();
    takeAll(kinds, 2);
    EXPECT_EQ(kinds, (std::vector<int32_t>{CSTA_EVENT_ESTABLISHED, CSTA_EVENT_HELD}));
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_HELD);
    releaseByA(true);
}

namespace
{
// A monitored call A->B (both with the CSTA service) answered, then held and
// retrieved through the stand-in TPCC and hold services.
class CstaHoldRoadTest : public CstaSetupRoadTest
{
protected:
    void TearDown() override
    {
        if (s_registrySaved)
            g_uceReadRegistryInt = s_savedRegistry;
        s_registrySaved = false;
        CstaSetupRoadTest::TearDown();
    }
    // Every event of the bundles that come, until `count` arrived or none
    // comes any more (the send-event timer is moved on as needed).
    static std::vector<sSeen> events(size_t count)
    {
        std::vector<sSeen> all;
        while (all.size() < count)
        {
            sUceReceived got;
            bool came = s_ctigate->receiveSent(got);
            if (!came)
            {
                // A bundle still waiting goes out when its timer expires.
                if (!s_engine->advanceClock(3000) || !s_engine->receiveOneSent())
                    break;
                came = s_ctigate->receive(got, 2000);
            }
            if (!came)
                break;
            EXPECT_EQ(got.platformType, static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE));
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            int32_t kind = -1;
            if (!CstaUnflattenBundleHead(cursor, remaining, kind))
                break;
            while (remaining > 0)
            {
                auto ev = std::make_unique<cCstaEventElement>();
                if (!ev->Unflatten(cursor, remaining))
                    break;
                std::vector<std::unique_ptr<cCstaEventElement>> one;
                one.push_back(std::move(ev));
                all.push_back(seen(one)[0]);
            }
        }
        return all;
    }
    // "reporting side:event:connection state" of each event.
    static std::multiset<std::string> keys(const std::vector<sSeen>& all)
    {
        std::multiset<std::string> out;
        for (const sSeen& s : all)
            out.insert(std::to_string(s.side) + ":" + std::to_string(s.event) + ":" + std::to_string(s.state));
        return out;
    }
    static std::string key(int32_t side, int32_t event, int32_t state)
    {
        return std::to_string(side) + ":" + std::to_string(event) + ":" + std::to_string(state);
    }
    void answered()
    {
        sendSetup(kMonitoredB, kMonitored);
        ASSERT_EQ(events(2).size(), 2u) << "SERVICEINITIATED and ORIGINATED";
        acknowledge();
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        static cUceAnswer answer;
        answer = cUceAnswer();
        from(false, answer, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        ASSERT_EQ(events(4).size(), 4u) << "DELIVERED and ESTABLISHED on both sides";
        expectStates(CSTA_ESTABLISHED, CSTA_ESTABLISHED);
    }
    void expectStates(int16_t a, int16_t b)
    {
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), a);
        EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), b);
    }
    // The request's one response: its category (-1 positive) and text or
    // cause; nothing more for the request.
    static void expectResponse(uint32_t id, int32_t category, const char* text, int32_t cause = 2)
    {
        cCstaResponse rsp;
        ASSERT_TRUE(takeResponse(rsp)) << id;
        uint32_t got = 0;
        EXPECT_TRUE(rsp.getRequestId(got));
        EXPECT_EQ(got, id);
        int32_t v = -1;
        if (category < 0)
        {
            char refusal[64] = {};
            rsp.getCstaResultValue(refusal, sizeof refusal);
            EXPECT_FALSE(rsp.getCstaResultCategory(v)) << "a positive response to " << id << ", not " << refusal;
            EXPECT_TRUE(rsp.getCause(v));
            EXPECT_EQ(v, cause);
            return;
        }
        EXPECT_TRUE(rsp.getCstaResultCategory(v));
        EXPECT_EQ(v, category) << id;
        char value[64] = {};
        EXPECT_TRUE(rsp.getCstaResultValue(value, sizeof value));
        EXPECT_STREQ(value, text) << id;
    }
    // After a CSTA clear: what the engine sends is taken, both signalling
    // managers acknowledge the releases they were sent, and what follows is
    // taken too.
    void acknowledgeBothReleases()
    {
        sSent m;
        while (takeSent(m))
            ;
        cUceReleaseAck ackA, ackB;
        from(true, ackA, UCE_MSGTYPE_RELEASEACK);
        from(false, ackB, UCE_MSGTYPE_RELEASEACK);
        while (takeSent(m))
            ;
    }
    // B hangs up: both sides report CONNECTIONCLEARED of both parties and
    // the call ends.
    void releaseByB()
    {
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        from(false, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"B:15", "A:13"}));
        cUceReleaseAck ack;
        from(true, ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
        size_t cleared = 0;
        for (const sSeen& s : events(16))
            cleared += s.event == CSTA_EVENT_CONNECTIONCLEARED;
        EXPECT_EQ(cleared, 3u);
    }
    static void refuseTpcc(bool on)
    {
        s_refuse = on;
        if (!s_registrySaved)
            s_savedRegistry = g_uceReadRegistryInt;
        s_registrySaved = true;
        g_uceReadRegistryInt = [](const char* key, int32_t* v) {
            if (std::string(key) == "Quv/Tpcc/RefuseRequests")
            {
                *v = s_refuse ? 1 : 0;
                return true;
            }
            return s_savedRegistry ? s_savedRegistry(key, v) : false;
        };
    }
    static inline bool s_refuse = false;
    static inline bool s_registrySaved = false;
    static inline bool (*s_savedRegistry)(const char*, int32_t*) = nullptr;
};
}  // namespace

// A's application holds the call: the request goes to the TPCC service and
// is answered positively (cause 2) on its answer; the hold service then
// reports the hold, one HELD per side (A's connection on hold, B's
// connected), A Holding and B Held. The retrieve runs the same road back to
// Established with one RETRIEVED per side. B's hang-up ends the call.
TEST_F(CstaHoldRoadTest, HoldAndRetrieveFromTheCallingSide)
{
    answered();
    ASSERT_TRUE(sendRequest(CSTA_REQ_HOLDCALL, 71));
    expectResponse(71, -1, nullptr);
    EXPECT_EQ(keys(events(2)), (std::multiset<std::string>{key(0, CSTA_EVENT_HELD, CSTA_STATE_HOLD),
                                                            key(1, CSTA_EVENT_HELD, CSTA_STATE_CONNECTED)}));
    expectStates(CSTA_HOLDING, CSTA_HELD);
    ASSERT_TRUE(sendRequest(CSTA_REQ_RETRIEVECALL, 72));
    expectResponse(72, -1, nullptr);
    EXPECT_EQ(keys(events(2)), (std::multiset<std::string>{key(0, CSTA_EVENT_RETRIEVED, CSTA_STATE_CONNECTED),
                                                            key(1, CSTA_EVENT_RETRIEVED, CSTA_STATE_CONNECTED)}));
    expectStates(CSTA_ESTABLISHED, CSTA_ESTABLISHED);
    sUceReceived none;
    EXPECT_FALSE(s_ctigate->receiveSent(none)) << "one response per request";
    releaseByB();
}

// Both hold (double hold): B's hold while A holds keeps A Holding (HELD on
// hold) and moves B from Held to Holding; B's retrieve leaves it Held; A's
// retrieve ends the hold; B hangs up while A holds it.
TEST_F(CstaHoldRoadTest, DoubleHoldAndItsRetrieves)
{
    answered();
    ASSERT_TRUE(sendRequest(CSTA_REQ_HOLDCALL, 81));
    expectResponse(81, -1, nullptr);
    events(2);
    ASSERT_TRUE(sendRequest(CSTA_REQ_HOLDCALL, 82, nullptr, CSTA_B_MODEL_ID));
    expectResponse(82, -1, nullptr);
    EXPECT_EQ(keys(events(2)), (std::multiset<std::string>{key(0, CSTA_EVENT_HELD, CSTA_STATE_HOLD),
                                                            key(1, CSTA_EVENT_HELD, CSTA_STATE_HOLD)}));
    expectStates(CSTA_HOLDING, CSTA_HOLDING);
    ASSERT_TRUE(sendRequest(CSTA_REQ_RETRIEVECALL, 83, nullptr, CSTA_B_MODEL_ID));
    expectResponse(83, -1, nullptr);
    EXPECT_EQ(keys(events(2)), (std::multiset<std::string>{key(0, CSTA_EVENT_RETRIEVED, CSTA_STATE_HOLD),
                                                            key(1, CSTA_EVENT_RETRIEVED, CSTA_STATE_CONNECTED)}));
    expectStates(CSTA_HOLDING, CSTA_HELD);
    releaseByB();
}

// Refusals: a TPCC service that refuses answers the hold "resourceBusy" and
// nothing changes; requests each connected state does not take are refused
// with the state unchanged; ClearConnection from Held is answered with
// cause 3 and releases the call.
TEST_F(CstaHoldRoadTest, RefusalsInTheConnectedStates)
{
    answered();
    refuseTpcc(true);
    ASSERT_TRUE(sendRequest(CSTA_REQ_HOLDCALL, 91));
    expectResponse(91, CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
    EXPECT_TRUE(events(1).empty()) << "no HELD";
    expectStates(CSTA_ESTABLISHED, CSTA_ESTABLISHED);
    refuseTpcc(false);
    ASSERT_TRUE(sendRequest(CSTA_REQ_HOLDCALL, 92));
    expectResponse(92, -1, nullptr);
    events(2);
    struct sCase
    {
        int32_t model;
        int32_t request;
        int32_t category;
        const char* text;
    } cases[] = {
        {CSTA_A_MODEL_ID, CSTA_REQ_HOLDCALL, CSTA_RESULT_OPERATION_ERRORS, "featureAlreadySet"},
        {CSTA_A_MODEL_ID, CSTA_REQ_GENERATEDIGITS, CSTA_RESULT_OPERATION_ERRORS, "generic"},
        {CSTA_A_MODEL_ID, CSTA_REQ_SILENT_HANDOVER, CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection"},
        {CSTA_B_MODEL_ID, CSTA_REQ_RETRIEVECALL, CSTA_RESULT_OPERATION_ERRORS, "generic"},
        {CSTA_B_MODEL_ID, CSTA_REQ_GENERATEDIGITS, CSTA_RESULT_OPERATION_ERRORS, "generic"},
        {CSTA_B_MODEL_ID, CSTA_REQ_TRANSFERTOVM, CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection"},
    };
    uint32_t id = 93;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.request));
        ASSERT_TRUE(sendRequest(c.request, ++id, nullptr, c.model));
        expectResponse(id, c.category, c.text);
        expectStates(CSTA_HOLDING, CSTA_HELD);
    }
    ASSERT_TRUE(sendRequest(CSTA_REQ_CLEARCONNECTION, 120, nullptr, CSTA_B_MODEL_ID));
    expectResponse(120, -1, nullptr, 3);
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_RELEASING);
    acknowledgeBothReleases();
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
    events(16);
}

// B's release while ringing, by the release's reason and cause: the FAILED
// each side reports and the clearing of both ends. A busy B: B's side at
// the release request, A's (its own connection failed) at the release's
// acknowledgement, cause 15; busy with cause 21: cause 6 at the release
// request on both (A: the B party's connection connected), none later; a
// normal clearing: none.
TEST_F(CstaHoldRoadTest, CalledSideReleaseCauses)
{
    struct sCase
    {
        const char* name;
        int32_t reason;
        int32_t cause;
        std::multiset<std::string> failed;  // "reporting side:state:cause"
    } cases[] = {
        {"busy", 5, 17, {"0:4:15", "1:4:15"}},
        {"busy, call rejected", 5, 21, {"0:3:6", "1:4:6"}},
        {"normal clearing", 18, 16, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sendSetup(kMonitoredB, kMonitored);
        ASSERT_EQ(events(2).size(), 2u);
        acknowledge();
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        ASSERT_EQ(events(2).size(), 2u) << "DELIVERED on both sides";
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.releaseReason = c.reason;
        rel.m_causeValue = c.cause;
        from(false, rel, UCE_MSGTYPE_RELEASE);
        sSent m;
        while (takeSent(m))
            ;
        cUceReleaseAck ack;
        from(true, ack, UCE_MSGTYPE_RELEASEACK);
        while (takeSent(m))
            ;
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
        std::multiset<std::string> failed;
        size_t cleared = 0;
        for (const sSeen& s : events(16))
        {
            if (s.event == CSTA_EVENT_FAILED)
                failed.insert(std::to_string(s.side) + ":" + std::to_string(s.state) + ":" + std::to_string(s.cause));
            cleared += s.event == CSTA_EVENT_CONNECTIONCLEARED;
        }
        EXPECT_EQ(failed, c.failed);
        EXPECT_GE(cleared, 2u) << "each side's own clearing";
    }
}

namespace
{
// Information of the call's services raised into a running call by the
// injecting test service (a FACILITY from "ctigate_G1" carries the script;
// the service answers it there).
std::string eventsText(const std::vector<sSeen>& events)
{
    std::string out;
    for (const sSeen& s : events)
        out += std::to_string(s.event) + "/" + std::to_string(s.cause) + "/" + std::to_string(s.state) + " ";
    return out;
}

class CstaInjectedInfoRoadTest : public CstaHoldRoadTest
{
protected:
    // The service's answer: the number of events raised, or minus the line
    // of the script that was refused.
    int32_t inject(const cUceInjectScript& script)
    {
        static cUceFacility f;
        EXPECT_TRUE(script.facility(m_ctx, CSTA_CTIGATE_ALIAS, f));
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength(), CSTA_CTIGATE_ALIAS));
        sUceReceived got;
        if (!s_ctigate->receive(got, 2000) || got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
        {
            ADD_FAILURE() << "no answer: " << got.platformType << " " << got.body.size();
            return INT32_MIN;
        }
        alignas(8) static uint8_t full[UCE_MAX_MSG_SIZE];
        uint32_t n = 0;
        // A message sent whole does not convert; it is taken as it came.
        if (MsgConvert(UCE_VYT_MSGTYPE_CALL, got.body.data(), static_cast<uint32_t>(got.body.size()), full,
                       sizeof full, &n) != MSG_CONVERT_RC_OK)
        {
            n = static_cast<uint32_t>(std::min(got.body.size(), sizeof full));
            std::memcpy(full, got.body.data(), n);
        }
        if (n < cUceFacility::kFixedLength)
        {
            ADD_FAILURE() << "answer too short: " << n;
            return INT32_MIN;
        }
        const auto* answer = reinterpret_cast<const cUceFacility*>(full);
        EXPECT_EQ(answer->m_messageId, UCE_MSGTYPE_FACILITY);
        return answer->m_responseCode;
    }
    // Every event that comes until none comes any more, a waiting bundle
    // sent by moving its timer on.
    static std::vector<sSeen> allEvents()
    {
        std::vector<sSeen> all;
        for (;;)
        {
            sUceReceived got;
            if (!s_ctigate->receiveSent(got))
            {
                if (s_engine->advanceClock(3000) && s_engine->receiveOneSent())
                    continue;
                break;
            }
            if (got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
            {
                ADD_FAILURE() << "not an event bundle: " << got.platformType;
                continue;
            }
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            int32_t kind = -1;
            if (!CstaUnflattenBundleHead(cursor, remaining, kind))
                break;
            while (remaining > 0)
            {
                cCstaEventElement ev;
                if (!ev.Unflatten(cursor, remaining))
                    break;
                sSeen s;
                ev.getEvent(s.event);
                ev.getState(s.state);
                ev.getCause(s.cause);
                ev.getcallSide(s.side);
                all.push_back(s);
            }
        }
        return all;
    }
    // A monitored caller's call in Originated, its SERVICEINITIATED and
    // ORIGINATED taken.
    void originated()
    {
        sendSetup(kPlain, kMonitored);
        ASSERT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_ORIGINATED);
        ASSERT_EQ(allEvents().size(), 2u);
        acknowledge();
    }
    // One case: a fresh call in Originated, the information raised, the
    // events and the A side's next state (0: its service ended).
    template <typename Case>
    void run(const Case& c)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(originated());
        cUceInjectScript script;
        script.event(32, 231);
        c.body(script);
        EXPECT_EQ(inject(script), 1);
        EXPECT_EQ(eventsText(allEvents()), c.events);
        const int16_t state = serviceState(m_ctx, CSTA_A_MODEL_ID);
        if (c.state == 0)
        {
            EXPECT_LE(state, CSTA_IDLE) << "the A side's service ended";
        }
        else
        {
            EXPECT_EQ(state, c.state);
        }
        endCall();
    }
    // The call ends whatever state its A side is in.
    void endCall()
    {
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        sSent m;
        while (takeSent(m))
            ;
        cUceReleaseAck ack;
        from(false, ack, UCE_MSGTYPE_RELEASEACK);
        while (takeSent(m))
            ;
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
        allEvents();
    }
};

}  // namespace

// The injecting service refuses a wrong script whole (nothing raised; the
// answer names the line) and raises every event of a good one in order.
TEST_F(CstaInjectedInfoRoadTest, ScriptsAreTakenWholeOrNotAtAll)
{
    originated();
    const struct
    {
        const char* name;
        cUceInjectScript script;
        int32_t answer;
    } cases[] = {
        {"write before any event", cUceInjectScript().i32(0, 22), -1},
        {"event not allowed", cUceInjectScript().event(1, 119), -1},
        {"write outside the data", cUceInjectScript().event(32, 231).i32(0, 22).i32(9022, 1), -3},
        {"unknown command", cUceInjectScript().event(32, 231).raw("poke 0 1"), -2},
        {"bad hex", cUceInjectScript().event(32, 231).hex(0, "1g"), -2},
        {"empty", cUceInjectScript(), -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inject(c.script), c.answer);
        EXPECT_TRUE(allEvents().empty());
    }
    // Do-not-disturb twice (FAILED each time, the state kept), then a kind
    // the state does not take.
    cUceInjectScript two;
    two.event(32, 231).i32(0, CSTAINFO_TYPE_DND).event(32, 231).i32(0, CSTAINFO_TYPE_DND).event(32, 231).i32(0, 77);
    EXPECT_EQ(inject(two), 3);
    const auto got = allEvents();
    EXPECT_EQ(eventsText(got), "5/50/3 5/50/3 ") << "FAILED do-not-disturb, connected";
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_ORIGINATED);
    endCall();
}

namespace
{
struct sOriginatedInfoCase
{
    const char* name;
    std::function<void(cUceInjectScript&)> body;
    const char* events;
    int32_t state;
};
constexpr int32_t kMlhgActionAt = 8 + 216;  // in the CSTA information record
}  // namespace

// Each kind of CSTA information the Originated state takes, raised into a
// real call: the events reported for the calling device and the A side's
// next state.
TEST_F(CstaInjectedInfoRoadTest, OriginatedCstaInformation)
{
    const sOriginatedInfoCase cases[] = {
        {"routing-service mark", [](cUceInjectScript& s) { s.i32(0, CSTAINFO_TYPE_CRS).i32(136, 2); }, "",
         CSTA_A_ORIGINATED},
        {"blocked transfer", [](cUceInjectScript& s) { s.i32(0, CSTAINFO_TYPE_CALL_TRANSFER).i32(8, 1); }, "",
         CSTA_A_ORIGINATED},
        {"held by the hold service, B holding",
         [](cUceInjectScript& s) { s.i32(0, CSTAINFO_TYPE_CHMS).i32(4, 1); }, "3/2/2 4/0/3 9/0/5 ", CSTA_HELD},
        {"hold information not for this state",
         [](cUceInjectScript& s) { s.i32(0, CSTAINFO_TYPE_CHMS).i8(13, 1); }, "", CSTA_A_ORIGINATED},
        {"monitoring validation failed",
         [](cUceInjectScript& s) { s.i32(0, CSTAINFO_TYPE_SILENT_MONITOR).i32(8, 4).i32(16, 0); }, "5/6/4 ",
         CSTA_RELEASING},
        {"monitoring validation passed, no monitoring",
         [](cUceInjectScript& s) { s.i32(0, CSTAINFO_TYPE_SILENT_MONITOR).i32(8, 4).i32(16, 1); }, "",
         CSTA_A_ORIGINATED},
        {"barge-in of the application interface",
         [](cUceInjectScript& s) { s.i32(0, CSTAINFO_TYPE_SILENT_MONITOR).i32(8, 1).hex(28, "33").i32(44, 90); },
         "12/36/1 4/36/3 ", CSTA_CONFERENCING},
        {"monitoring release acknowledged",
         [](cUceInjectScript& s) { s.i32(0, CSTAINFO_TYPE_SILENT_MONITOR).i32(8, 9); }, "5/6/4 6/3/0 ", 0},
        {"unknown kind", [](cUceInjectScript& s) { s.i32(0, 77); }, "", CSTA_A_ORIGINATED},
    };
    for (const auto& c : cases)
        ASSERT_NO_FATAL_FAILURE(run(c));
}

// The hunt group's reports on an originated call, raised into a real call.
TEST_F(CstaInjectedInfoRoadTest, OriginatedHuntGroupInformation)
{
    auto mlhg = [](int32_t action) {
        return [action](cUceInjectScript& s) { s.i32(0, CSTAINFO_TYPE_MLHG).i32(kMlhgActionAt, action); };
    };
    const sOriginatedInfoCase cases[] = {
        {"hunt group queues", mlhg(3), "3/27/3 13/29/3 ", CSTA_HUNT_GROUP_QUEUED},
        {"hunt group queues by hand", mlhg(5), "3/27/3 13/30/3 ", CSTA_HUNT_GROUP_QUEUED},
        {"hunt group requeues", mlhg(10), "3/27/3 13/30/3 ", CSTA_HUNT_GROUP_QUEUED},
        {"hunt group takes the call", mlhg(1), "", CSTA_HUNT_GROUP_REDIRECT},
        {"first hunt only marks", mlhg(2), "", CSTA_A_ORIGINATED},
        {"hunt group overflows", mlhg(4), "3/27/3 ", CSTA_HUNT_GROUP_REDIRECT},
        {"hunt group reroute failed", mlhg(14), "8/17/3 ", CSTA_A_ORIGINATED},
        {"hunt group rings in parallel", mlhg(15), "3/27/3 8/28/3 ", CSTA_A_ORIGINATED},
        {"hunt group action not taken", mlhg(6), "", CSTA_A_ORIGINATED},
        {"hunt group action out of range", mlhg(19), "", CSTA_A_ORIGINATED},
    };
    for (const auto& c : cases)
        ASSERT_NO_FATAL_FAILURE(run(c));
}

// A throwback that rerouted a call to a monitored called device, raised by
// the A half call while the B side is idle: the B side reports DIVERTED
// (cause 17, null; the redirecting reason of the SETUP when it has one) and
// ends; other multi-way call information leaves it idle.
TEST_F(CstaInjectedInfoRoadTest, IdleBSideThrowbackRerouted)
{
    const struct
    {
        const char* name;
        int32_t type;
        bool redirected;
        const char* events;
        bool bEnds;
    } cases[] = {
        {"throwback rerouted", UCE_MWCI_SIPQ_CALLREROUTE_RR, false, "8/17/0 ", true},
        {"throwback rerouted, redirecting reason", UCE_MWCI_SIPQ_CALLREROUTE_RR, true, "8/10/0 ", true},
        {"other information", UCE_MWCI_CALL_TRANSFER_DENIED, false, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sendSetup(kMonitoredB, kMonitored, [&](cUceSetup& setup) {
            if (c.redirected)
            {
                setup.m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
                setup.m_redirectingInfo.redirectReason = 1;  // call forwarding busy
            }
        });
        ASSERT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_IDLE);
        ASSERT_EQ(allEvents().size(), 2u);
        acknowledge();
        cUceInjectScript script;
        script.event(EvUCEMWCInfoA, 1).i32(offsetof(sUceMWCInfo, m_multiWayCallInfoType), c.type);
        EXPECT_EQ(inject(script), 1);
        EXPECT_EQ(eventsText(allEvents()), c.events);
        if (c.bEnds)
        {
            EXPECT_LE(serviceState(m_ctx, CSTA_B_MODEL_ID), 0) << "the B side's service ended";
        }
        else
        {
            EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_IDLE);
        }
        endCall();
    }
}

// GENERATEDIGITS in an established call with the media-server plug-in and
// the real half calls: the conference is begun and answered, each party is
// asked to move its media (a MEDIAINFO to each side's signalling manager),
// both answers are taken by the CSTA side and carried to the media server,
// the digits are played and the request accepted, DIGITSGENERATED reports
// "12&" and the conference is released; the call then ends as usual.
TEST_F(CstaSetupRoadTest, GenerateDigitsThroughTheMediaServer)
{
    auto withSdp = [](sUceSdpArea& area, const char* host) {
        auto& sdp = *reinterpret_cast<cSdpNegotiator*>(&area);
        sdp.clear();
        const std::string text = std::string("v=0\r\no=- 1 1 IN IP4 ") + host + "\r\ns=-\r\nc=IN IP4 " + host +
                                 "\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0\r\n";
        sdp.setRawSDP(text.c_str());
    };
    sendSetup(kPlain, kMonitored, [&](cUceSetup& s) { withSdp(s.m_sdpNegotiator, "127.0.0.1"); });
    int32_t kind = -1;
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    EXPECT_EQ(takeEvents(kind).size(), 1u);
    acknowledge();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    static cUceAnswer answer;
    answer = cUceAnswer();
    withSdp(answer.m_sdpNegotiator, "127.0.0.2");
    from(false, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
    ASSERT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_ESTABLISHED);
    size_t connected = 0;
    while (connected < 2)
    {
        const size_t got = takeEvents(kind).size();
        if (got == 0)
            break;
        connected += got;
    }
    ASSERT_EQ(connected, 2u) << "DELIVERED and ESTABLISHED";
    ASSERT_TRUE(sendRequest(CSTA_REQ_GENERATEDIGITS, 90, [](cCstaRequest& r) { r.setGenDigits("12&"); }));
    EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:11", "B:11"})) << "each party asked to move its media";
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_GENDGTS_WAIT_FIRST_MEDIA_INF);
    for (bool aSide : {true, false})
    {
        static cUceMediaInfo ack;
        ack = cUceMediaInfo();
        ack.m_action = eActionAck;
        withSdp(ack.m_sdpNegotiator, aSide ? "127.0.0.1" : "127.0.0.2");
        from(aSide, ack, UCE_MSGTYPE_MEDIAINFO);
    }
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_GENDGTS_WAIT_CONF_RLS);
    cCstaResponse rsp;
    ASSERT_TRUE(takeResponse(rsp));
    int32_t v = -1;
    EXPECT_FALSE(rsp.getCstaResultCategory(v)) << "accepted";
    const std::vector<sSeen> all = seen(takeEvents(kind));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].event, CSTA_EVENT_DIGITSGENERATED);
    sSent left;
    while (takeSent(left))
        ;
    releaseByA(true);
}

namespace
{
// A transfer through the call-transfer service: the engine runs the
// service's messages to itself; the test plays the signalling managers of
// the three parties (A's, B's and the target's legs) and the CSTA
// signalling manager.
class CstaTransferRoadTest : public CstaHoldRoadTest
{
protected:
    static void SetUpTestSuite()
    {
        CstaSetupRoadTest::SetUpTestSuite();
        for (const char* dn : {kMonitored, kMonitoredB})
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, 55), SDAL::SDAL_OK);
    }
    void SetUp() override
    {
        CstaHoldRoadTest::SetUp();
        m_cContext = sCommonContextId{};
        m_cContext.contextName[0] = 0xC1;
        m_cContext.contextType = 90;
        m_a2Context = sCommonContextId{};
        m_a2Context.contextName[0] = 0xA2;
        m_a2Context.contextType = 90;
        m_toLegs.clear();
        m_mwciToLegs.clear();
        m_responses.clear();
        m_events.clear();
        m_elements.clear();
        m_transferInfo.clear();
        m_cmsRelays.clear();
    }
    bool isLeg(const sCommonContextId& c) const
    {
        return c.sameName(m_aContext) || c.sameName(m_bContext) || c.sameName(m_cContext) ||
               c.sameName(m_a2Context);
    }
    std::string legName(const sCommonContextId& c) const
    {
        return c.sameName(m_aContext)    ? "A"
               : c.sameName(m_bContext)  ? "B"
               : c.sameName(m_cContext)  ? "C"
               : c.sameName(m_a2Context) ? "A2"
                                         : "?";
    }
    // Runs what the engine sent to itself until it is quiet; what went to a
    // leg is recorded as "<leg>:<type>" (a SETUP towards the target, whose
    // leg does not exist yet, as "C:1"), with the engine context that sent it.
    void pump()
    {
        sSent m;
        while (takeSent(m))
        {
            const cUceBaseMsg& h = m.hdr();
            // A SETUP not from a leg is a half call's towards a new leg.
            const bool newSetup = h.m_messageId == UCE_MSGTYPE_SETUP && !isLeg(h.m_sourceContext);
            if (newSetup || isLeg(h.m_destContext))
            {
                m_toLegs.push_back({newSetup ? std::string("C:1") : legName(h.m_destContext) + ":" +
                                                                       std::to_string(h.m_messageId),
                                    h.m_sourceContext});
                if (h.m_messageId == UCE_MSGTYPE_MEDIAINFO && m.body.size() >= cUceMediaInfo::kFixedLength)
                    m_mediaToLegs.push_back(mediaSeen(legName(h.m_destContext),
                                                      *reinterpret_cast<const cUceMediaInfo*>(m.body.data())));
                if (h.m_messageId == UCE_MSGTYPE_MWC_INFO && m.body.size() >= cUceMultiWayCallInfo::kFixedLength)
                    m_mwciToLegs.push_back(
                        legName(h.m_destContext) + ":" +
                        std::to_string(reinterpret_cast<const cUceMultiWayCallInfo*>(m.body.data())
                                           ->m_info.m_multiWayCallInfoType));
                continue;
            }
            if (h.m_messageId == UCE_MSGTYPE_CSTA_INFO && m.body.size() >= sizeof(cCstaInformation))
                m_transferInfo.push_back(*reinterpret_cast<const cCstaInformation*>(m.body.data()));
            if (h.m_messageId == UCE_MSGTYPE_CMS_INFO && m.body.size() >= sizeof(cUceCmsInfo))
                m_cmsRelays.push_back(m.body);
            s_engine->deliver(UCE_VYT_MSGTYPE_CALL, m.body.data(), static_cast<uint32_t>(m.body.size()));
        }
    }
    // A, in the second call with the target, hangs up: A's release is
    // acknowledged, the target's leg released, and the second call ends.
    void aHangsUpInTheSecondCall(const sCommonContextId& second)
    {
        m_toLegs.clear();
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        fromLeg(m_aContext, second, 0, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(legMessages(), (std::multiset<std::string>{"A:15", "C:13"})) << "A and the target are in one call";
        cUceReleaseAck cAck;
        fromLeg(m_cContext, second, 1, cAck, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(serviceState(second, 55), -1) << "the second call is gone";
        collectCsta();
    }
    // The call-transfer information the first call got, in order: action,
    // cause and the model it went to.
    std::vector<std::string> transferInfo() const
    {
        std::vector<std::string> out;
        for (const cCstaInformation& i : m_transferInfo)
        {
            sCstaInfoData data{};
            if (!i.getCstaInfoData(data) || data.m_CstaInfoType != CSTAINFO_TYPE_CALL_TRANSFER)
                continue;
            int32_t action = -1, cause = -1;
            std::memcpy(&action, data.m_data, sizeof action);
            std::memcpy(&cause, data.m_data + 4, sizeof cause);
            // The record names D1's side; shown as the CSTA model it is for.
            const int32_t model = data.m_side == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID;
            out.push_back(std::to_string(model) + ":" + std::to_string(action) + ":" + std::to_string(cause) +
                          (i.m_destContext.sameName(m_ctx) ? "" : " elsewhere"));
        }
        return out;
    }
    // The transferring party B's side of the first call, told that the
    // second call is set up, reports B's TRANSFERRED (null, single-step
    // cause) and the blind-transfer FAILED (failed state), once each.
    void expectTransferringSideReportsTheSetUp() const
    {
        int transferred = 0, failed = 0;
        for (const sSeen& e : m_events)
        {
            if (e.side != 1)
                continue;
            if (e.event == CSTA_EVENT_TRANSFERRED)
            {
                ++transferred;
                EXPECT_EQ(e.state, CSTA_STATE_NULL);
                EXPECT_EQ(e.cause, 19);
            }
            if (e.event == CSTA_EVENT_FAILED)
            {
                ++failed;
                EXPECT_EQ(e.state, CSTA_STATE_FAILED);
            }
        }
        EXPECT_EQ(transferred, 1) << "B's TRANSFERRED, once";
        EXPECT_EQ(failed, 1) << "B's blind-transfer FAILED, once";
    }
    // The legs' messages seen since the last call, as a set.
    std::multiset<std::string> legMessages()
    {
        std::multiset<std::string> out;
        for (const auto& l : m_toLegs)
            out.insert(l.first);
        return out;
    }
    bool sentBy(const std::string& what, sCommonContextId& engineContext) const
    {
        for (const auto& l : m_toLegs)
            if (l.first == what)
            {
                engineContext = l.second;
                return true;
            }
        return false;
    }
    // A message of a leg to an engine context.
    template <typename T>
    void fromLeg(const sCommonContextId& leg, const sCommonContextId& engine, int32_t callSide, T& msg, int32_t type)
    {
        msg.m_messageId = type;
        msg.m_sourceContext = leg;
        msg.m_destContext = engine;
        msg.m_sourceAliasName.set(my_logical_name);
        msg.m_callSide = callSide;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &msg, msg.sendLength()));
        pump();
    }
    // Everything the CSTA signalling manager received until it is quiet:
    // responses and events (a waiting bundle is sent on by its timer).
    void collectCsta()
    {
        for (int idle = 0; idle < 2;)
        {
            sUceReceived got;
            if (!s_ctigate->receiveSent(got))
            {
                ++idle;
                if (!s_engine->advanceClock(3000) || !s_engine->receiveOneSent())
                    ++idle;
                pump();
                continue;
            }
            idle = 0;
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            if (got.platformType == static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
            {
                int32_t kind = -1;
                if (!CstaUnflattenBundleHead(cursor, remaining, kind))
                    continue;
                while (remaining > 0)
                {
                    std::vector<std::unique_ptr<cCstaEventElement>> one;
                    one.push_back(std::make_unique<cCstaEventElement>());
                    if (!one[0]->Unflatten(cursor, remaining))
                        break;
                    m_events.push_back(seen(one)[0]);
                    m_elements.push_back(std::move(one[0]));
                }
                continue;
            }
            auto rsp = std::make_unique<cCstaResponse>();
            if (rsp->Unflatten(cursor, remaining))
                m_responses.push_back(std::move(rsp));
        }
    }
    // Runs what the engine sends itself and what the signalling manager
    // gets until `call` has no CSTA side any more (a loaded machine passes
    // the engine's own messages on late); false when it stays.
    bool callEnds(const sCommonContextId& call)
    {
        for (int round = 0; round < 10 && serviceState(call, CSTA_A_MODEL_ID) != -1; ++round)
        {
            pump();
            collectCsta();
        }
        return serviceState(call, CSTA_A_MODEL_ID) == -1;
    }
    size_t eventsOf(int32_t event) const
    {
        return static_cast<size_t>(std::count_if(m_events.begin(), m_events.end(),
                                                 [&](const sSeen& s) { return s.event == event; }));
    }
    // A monitored A and B connected; B's application transfers A to the
    // target in one step: the transfer is answered positively (cause 19),
    // the second call is set up from A's leg towards the target.
    void transferToTarget(sCommonContextId& second)
    {
        answered();
        m_toLegs.clear();
        ASSERT_TRUE(sendRequest(CSTA_REQ_SINGLESTEPTRANSFERCALL, 101,
                                [](cCstaRequest& r) { r.setRemoteDevice(kPlain); }, CSTA_B_MODEL_ID));
        pump();
        collectCsta();
        ASSERT_EQ(m_responses.size(), 1u);
        uint32_t id = 0;
        int32_t v = -1;
        EXPECT_TRUE(m_responses[0]->getRequestId(id));
        EXPECT_EQ(id, 101u);
        char refusal[64] = {};
        m_responses[0]->getCstaResultValue(refusal, sizeof refusal);
        EXPECT_FALSE(m_responses[0]->getCstaResultCategory(v)) << "accepted, not " << refusal;
        EXPECT_TRUE(m_responses[0]->getCause(v));
        EXPECT_EQ(v, 19);
        ASSERT_TRUE(sentBy("C:1", second)) << "the second call's SETUP towards the target";
        EXPECT_FALSE(second.sameName(m_ctx));
        sCommonContextId ackBy{};
        ASSERT_TRUE(sentBy("A:2", ackBy)) << "A's leg now hears from the second call";
        EXPECT_TRUE(ackBy.sameName(second));
        EXPECT_EQ(transferInfo(), (std::vector<std::string>{"120:2:0"})) << "set-up reported to D1's side";
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_WAIT_TRANSFER_RESP);
        EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_WAIT_TRANSFER_RESP);
        m_toLegs.clear();
        m_transferInfo.clear();
    }

    // A consultation: the monitored B (D1) holds the monitored A (D2), who
    // called it, in the first call and calls D3 (the target) from another
    // leg of its own (A2) in a second call, which D3 answers (or where it
    // only rings, or which has not reached D3 yet: no address complete).
    // The first call is the test's call again afterwards.
    void consultation(sCommonContextId& second, bool d3Answers, bool d3Reached = true)
    {
        answered();
        ASSERT_TRUE(sendRequest(CSTA_REQ_HOLDCALL, 301, nullptr, CSTA_B_MODEL_ID));
        expectResponse(301, -1, nullptr);
        ASSERT_EQ(events(2).size(), 2u) << "HELD on both sides";
        expectStates(CSTA_HELD, CSTA_HOLDING);
        const sCommonContextId first = m_ctx;
        const sCommonContextId a = m_aContext;
        const sCommonContextId b = m_bContext;
        m_aContext = m_a2Context;
        m_bContext = m_cContext;
        sendSetup(kPlain, kMonitoredB);
        ASSERT_EQ(events(2).size(), 2u) << "SERVICEINITIATED and ORIGINATED of the consultation";
        acknowledge();
        size_t expected = 0;
        if (d3Reached)
        {
            cUceAddrCompl acm;
            from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
            expected = 1;
        }
        if (d3Answers)
        {
            static cUceAnswer answer;
            answer = cUceAnswer();
            auto& sdp = *reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator);
            sdp.clear();
            sdp.setRawSDP("v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\nm=audio 40000 "
                          "RTP/AVP 0\r\n");
            from(false, answer, UCE_MSGTYPE_ANSWER);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
            expected = 2;
        }
        EXPECT_EQ(events(expected).size(), expected) << "DELIVERED (and ESTABLISHED) of the consultation";
        if (d3Reached)
        {
            EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), d3Answers ? CSTA_ESTABLISHED : CSTA_DELIVERED);
        }
        second = m_ctx;
        m_ctx = first;
        m_aContext = a;
        m_bContext = b;
        m_toLegs.clear();
    }
    // After a join, D1's two legs acknowledge their release: the old leg of
    // the second call and the leg of the first call.
    void d1LegsAcknowledgeTheirRelease(const sCommonContextId& second)
    {
        cUceReleaseAck oldLeg;
        fromLeg(m_a2Context, second, 0, oldLeg, UCE_MSGTYPE_RELEASEACK);
        cUceReleaseAck d1Ack;
        fromLeg(m_bContext, m_ctx, 1, d1Ack, UCE_MSGTYPE_RELEASEACK);
    }
    // D1's application transfers D2 to D3: TransferCall on the held call,
    // naming the consultation call and D1's side in it.
    void transferCall(const sCommonContextId& second, uint32_t id)
    {
        ASSERT_TRUE(sendRequest(CSTA_REQ_TRANSFERCALL, id,
                                [&](cCstaRequest& r) {
                                    r.setPartnerContext(second);
                                    r.setPartnerCallSide(0);
                                },
                                CSTA_B_MODEL_ID));
        pump();
        collectCsta();
    }
    // The responses collected, as "<request id>:+<cause>" for a positive
    // one and "<request id>:<refusal>" for a negative one.
    std::vector<std::string> responses() const
    {
        std::vector<std::string> out;
        for (const auto& rsp : m_responses)
        {
            uint32_t got = 0;
            rsp->getRequestId(got);
            int32_t v = -1;
            char text[64] = {};
            if (rsp->getCstaResultCategory(v))
            {
                rsp->getCstaResultValue(text, sizeof text);
                out.push_back(std::to_string(got) + ":" + text);
            }
            else
            {
                rsp->getCause(v);
                out.push_back(std::to_string(got) + ":+" + std::to_string(v));
            }
        }
        return out;
    }

    // A MEDIAINFO to a leg as "<leg>:<action>:<acknowledgement asked>:<origin line>".
    static std::string mediaSeen(const std::string& leg, const cUceMediaInfo& m)
    {
        std::string origin = "-";
        const auto& sdp = *reinterpret_cast<const cSdpNegotiator*>(&m.m_sdpNegotiator);
        if (sdp.isSdpPresent())
        {
            char text[1024] = {};
            sdp.getRawSDP(text, sizeof text);
            const char* o = std::strstr(text, "o=");
            if (o != nullptr)
                origin.assign(o, std::strcspn(o, "\r\n"));
        }
        return leg + ":" + std::to_string(m.m_action) + ":" + std::to_string(m.m_ackNeeded) + ":" + origin;
    }

    sCommonContextId m_cContext{};
    sCommonContextId m_a2Context{};  // D1's leg of a consultation call
    std::vector<std::string> m_mediaToLegs;  // each MEDIAINFO sent to a leg (mediaSeen)
    std::vector<std::pair<std::string, sCommonContextId>> m_toLegs;
    std::vector<std::string> m_mwciToLegs;  // "<leg>:<information type>" of each one sent to a leg
    std::vector<std::unique_ptr<cCstaResponse>> m_responses;
    std::vector<sSeen> m_events;
    std::vector<std::unique_ptr<cCstaEventElement>> m_elements;  // the same events whole
    std::vector<cCstaInformation> m_transferInfo;
    std::vector<std::vector<uint8_t>> m_cmsRelays;  // call-management information the engine sent itself
};
}  // namespace

// A single-step transfer carried out by the call-transfer service: the
// target answers in the second call, A's leg gets the answer from there;
// the first call reports TRANSFERRED, leaves A's leg alone and releases only
// B's; both CSTA sides of the first call end. A then hangs up in the second
// call and that call ends too.
TEST_F(CstaTransferRoadTest, SingleStepTransferCompletesInTheSecondCall)
{
    sCommonContextId second{};
    transferToTarget(second);
    if (HasFatalFailure())
        return;
    cUceSetupAck ack;
    fromLeg(m_cContext, second, 1, ack, UCE_MSGTYPE_SETUPACK);
    // A's signalling manager takes the second call's acknowledgement as it
    // takes any: it confirms it.
    cUceSetupConfirm confirm;
    fromLeg(m_aContext, second, 0, confirm, UCE_MSGTYPE_SETUPCONFIRM);
    static cUceAnswer answer;
    answer = cUceAnswer();
    auto& sdp = *reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator);
    sdp.clear();
    sdp.setRawSDP("v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0\r\n");
    fromLeg(m_cContext, second, 1, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(legMessages().count("A:6"), 1u) << "A's leg is answered from the second call";
    sCommonContextId releasedBy{};
    ASSERT_TRUE(sentBy("B:13", releasedBy)) << "B's leg released";
    EXPECT_TRUE(releasedBy.sameName(m_ctx));
    EXPECT_EQ(legMessages().count("A:13"), 0u) << "A's leg stays up";
    cUceReleaseAck bAck;
    fromLeg(m_bContext, m_ctx, 1, bAck, UCE_MSGTYPE_RELEASEACK);
    collectCsta();
    // One TRANSFERRED for each party: the transferred party's, and the
    // transferring party's own (null), which its side reports with the
    // blind-transfer FAILED once the set-up report reaches it.
    ASSERT_EQ(eventsOf(CSTA_EVENT_TRANSFERRED), 2u);
    const auto transferred = std::find_if(m_events.begin(), m_events.end(),
                                          [](const sSeen& e) { return e.event == CSTA_EVENT_TRANSFERRED; });
    EXPECT_EQ(transferred->side, 0) << "reported by the transferred party's side";
    expectTransferringSideReportsTheSetUp();
    EXPECT_EQ(eventsOf(CSTA_EVENT_CONNECTIONCLEARED), 2u) << "each side leaves the first call";
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call is gone";
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), -1);
    aHangsUpInTheSecondCall(second);
}

// A phone's blind transfer (a REFER of B's phone: no CSTA mark): B's half
// call grants it, the second call is set up from A's leg and offers A's
// session description; the target's answer reaches A's leg from the second
// call, B's leg is told of the success and left alone (it leaves by
// itself), and the first call ends. A phone's consultation request is
// denied to its leg while the service runs.
TEST_F(CstaTransferRoadTest, APhonesBlindTransferCompletesAndItsLegHearsOfTheSuccess)
{
    answered();
    m_toLegs.clear();
    collectCsta();
    auto consult = std::make_unique<cUceMultiWayCallInfo>();
    auto request = std::make_unique<cUceMultiWayCallInfo>();
    request->m_info.m_multiWayCallInfoType = UCE_MWCI_BLIND_TRANSFER_REQ;
    request->m_info.m_mwciSpeData.m_blindTransferReq.m_destination.setE164Address(kPlain);
    fromLeg(m_bContext, m_ctx, 1, *request, UCE_MSGTYPE_MWC_INFO);
    EXPECT_EQ(m_mwciToLegs, (std::vector<std::string>{"B:" + std::to_string(UCE_MWCI_CALL_TRANSFER_ALLOWED)}));
    sCommonContextId second{};
    ASSERT_TRUE(sentBy("C:1", second)) << "the second call's SETUP towards the target";
    EXPECT_EQ(transferInfo(), std::vector<std::string>{}) << "no CSTA side is told";
    consult->m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_REQ;
    consult->m_info.m_mwciSpeData.m_transferReq.m_partnerContext = second;
    m_mwciToLegs.clear();
    fromLeg(m_bContext, m_ctx, 1, *consult, UCE_MSGTYPE_MWC_INFO);
    EXPECT_EQ(m_mwciToLegs, (std::vector<std::string>{"B:" + std::to_string(UCE_MWCI_CALL_TRANSFER_ALLOWED),
                                                      "B:" + std::to_string(UCE_MWCI_CALL_TRANSFER_DENIED)}))
        << "a second transfer while one runs is denied";
    cUceSetupAck ack;
    fromLeg(m_cContext, second, 1, ack, UCE_MSGTYPE_SETUPACK);
    cUceSetupConfirm confirm;
    fromLeg(m_aContext, second, 0, confirm, UCE_MSGTYPE_SETUPCONFIRM);
    m_toLegs.clear();
    m_mwciToLegs.clear();
    static cUceAnswer answer;
    answer = cUceAnswer();
    auto& sdp = *reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator);
    sdp.clear();
    sdp.setRawSDP("v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0\r\n");
    fromLeg(m_cContext, second, 1, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(legMessages().count("A:6"), 1u) << "A's leg is answered from the second call";
    EXPECT_EQ(m_mwciToLegs, (std::vector<std::string>{"B:" + std::to_string(UCE_MWCI_CALL_TRANSFER_SUCCESS)}));
    EXPECT_EQ(legMessages().count("B:13"), 0u) << "B's leg leaves by itself";
    EXPECT_EQ(legMessages().count("A:13"), 0u) << "A's leg stays up";
    EXPECT_TRUE(callEnds(m_ctx)) << "the first call is gone";
    aHangsUpInTheSecondCall(second);
}

// A phone's consultation transfer (a REFER with Replaces from D1's leg of
// the first call, naming the consultation call and D1's side there): the
// held D2 takes D1's place in the consultation call and is told so before
// D3's session description reaches it; D1's leg of the consultation call is
// released and D1's leg of the first call hears of the success (it answers
// the REFER and leaves by itself); the first call ends, D2 and D3 go on.
// While D3 still rings the same join is made, and D3's answer then reaches
// D2's leg.
TEST_F(CstaTransferRoadTest, APhonesConsultationTransferJoinsTheHeldPartyToTheConsultedOne)
{
    const std::string allowed = "B:" + std::to_string(UCE_MWCI_CALL_TRANSFER_ALLOWED);
    for (const bool d3Answered : {false, true})
    {
        SCOPED_TRACE(d3Answered ? "D3 answered" : "D3 rings");
        sCommonContextId second{};
        consultation(second, d3Answered);
        if (HasFatalFailure())
            return;
        m_mwciToLegs.clear();
        auto request = std::make_unique<cUceMultiWayCallInfo>();
        request->m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_REQ;
        request->m_info.m_mwciSpeData.m_transferReq.m_masterLegContext = m_ctx;
        request->m_info.m_mwciSpeData.m_transferReq.m_partnerContext = second;
        request->m_info.m_mwciSpeData.m_transferReq.m_partnerCallSide = 0;
        fromLeg(m_bContext, m_ctx, 1, *request, UCE_MSGTYPE_MWC_INFO);
        // D3 hears of the completion from its half call.
        EXPECT_EQ(m_mwciToLegs, (std::vector<std::string>{allowed, "A:" + std::to_string(UCE_MWCI_UPDATE_CTX_REQ),
                                                          "C:" + std::to_string(UCE_MWCI_CT_COMPLETE_SECONDARY),
                                                          "B:" + std::to_string(UCE_MWCI_CALL_TRANSFER_SUCCESS)}));
        sCommonContextId by{};
        ASSERT_TRUE(sentBy("A2:13", by)) << "D1's leg of the second call released";
        EXPECT_TRUE(by.sameName(second));
        ASSERT_TRUE(sentBy("A:25", by)) << "D2 told its new call";
        EXPECT_TRUE(by.sameName(second)) << "by the new call";
        const auto told = std::find_if(m_toLegs.begin(), m_toLegs.end(), [](const auto& l) { return l.first == "A:25"; });
        const auto offered =
            std::find_if(m_toLegs.begin(), m_toLegs.end(), [](const auto& l) { return l.first == "A:11"; });
        if (d3Answered)
        {
            ASSERT_NE(offered, m_toLegs.end()) << "D2 is offered D3's session description";
            EXPECT_TRUE(offered->second.sameName(second));
            EXPECT_LT(told - m_toLegs.begin(), offered - m_toLegs.begin()) << "told before the offer";
        }
        else
            EXPECT_EQ(offered, m_toLegs.end()) << "a ringing D3 has no session description to offer yet";
        EXPECT_EQ(legMessages().count("B:13"), 0u) << "D1's leg of the first call leaves by itself";
        EXPECT_EQ(legMessages().count("A:13"), 0u) << "D2's leg stays up";
        // D2's leg takes the update; D1's old leg acknowledges its release.
        m_toLegs.clear();
        auto answer = std::make_unique<cUceMultiWayCallInfo>();
        answer->m_info.m_multiWayCallInfoType = UCE_MWCI_UPDATE_CTX_RESP;
        answer->m_info.m_mwciSpeData.m_updateCtx.m_result = 1;
        fromLeg(m_aContext, second, 0, *answer, UCE_MSGTYPE_MWC_INFO);
        cUceReleaseAck oldLeg;
        fromLeg(m_a2Context, second, 0, oldLeg, UCE_MSGTYPE_RELEASEACK);
        EXPECT_TRUE(m_toLegs.empty()) << "nothing more to a leg";
        EXPECT_TRUE(callEnds(m_ctx)) << "the first call is gone";
        EXPECT_EQ(serviceState(m_ctx, 55), -1);
        EXPECT_NE(serviceState(second, 55), -1) << "the second call goes on";
        if (!d3Answered)
        {
            // D3 answers later: its answer reaches D2's leg, on its new call.
            static cUceAnswer d3Answer;
            d3Answer = cUceAnswer();
            fromLeg(m_cContext, second, 1, d3Answer, UCE_MSGTYPE_ANSWER);
            ASSERT_TRUE(sentBy("A:6", by)) << "D3's answer reaches D2's leg";
            EXPECT_TRUE(by.sameName(second));
        }
        aHangsUpInTheSecondCall(second);
    }
}

// The transferring phone gives up waiting for its transfer (its REFER
// timed out: the leg sends the time-out): the second call ends towards the
// target only, nothing reaches A's leg from there, and the first call goes
// on until B hangs up.
TEST_F(CstaTransferRoadTest, APhoneThatGivesUpEndsTheSecondCallTowardsTheTargetOnly)
{
    answered();
    m_toLegs.clear();
    collectCsta();
    auto request = std::make_unique<cUceMultiWayCallInfo>();
    request->m_info.m_multiWayCallInfoType = UCE_MWCI_BLIND_TRANSFER_REQ;
    request->m_info.m_mwciSpeData.m_blindTransferReq.m_destination.setE164Address(kPlain);
    fromLeg(m_bContext, m_ctx, 1, *request, UCE_MSGTYPE_MWC_INFO);
    sCommonContextId second{};
    ASSERT_TRUE(sentBy("C:1", second)) << "the second call's SETUP towards the target";
    cUceSetupAck ack;
    fromLeg(m_cContext, second, 1, ack, UCE_MSGTYPE_SETUPACK);
    m_toLegs.clear();
    m_mwciToLegs.clear();
    auto gaveUp = std::make_unique<cUceMultiWayCallInfo>();
    gaveUp->m_info.m_multiWayCallInfoType = UCE_MWCI_CT_TIME_OUT;
    fromLeg(m_bContext, m_ctx, 1, *gaveUp, UCE_MSGTYPE_MWC_INFO);
    EXPECT_EQ(legMessages(), (std::multiset<std::string>{"C:13"})) << "only the target is released";
    EXPECT_EQ(m_mwciToLegs, std::vector<std::string>{});
    cUceReleaseAck cAck;
    fromLeg(m_cContext, second, 1, cAck, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(second, 55), -1) << "the second call is gone";
    EXPECT_NE(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call goes on";
    m_toLegs.clear();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    fromLeg(m_bContext, m_ctx, 1, rel, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(legMessages(), (std::multiset<std::string>{"B:15", "A:13"})) << "A is released from the first call";
    cUceReleaseAck aAck;
    fromLeg(m_aContext, m_ctx, 0, aAck, UCE_MSGTYPE_RELEASEACK);
    EXPECT_TRUE(callEnds(m_ctx)) << "the first call is gone";
}

// The target refuses the second call (busy): the second call ends without
// a word to A's leg, which stays in the first call; the first call hears of
// the failure (call-transfer information, action 3, the target's cause) and
// goes on until B hangs up there.
TEST_F(CstaTransferRoadTest, ARefusedTargetLeavesTheTransferredPartyInTheFirstCall)
{
    sCommonContextId second{};
    transferToTarget(second);
    if (HasFatalFailure())
        return;
    cUceRelease busy;
    busy.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    busy.m_causeValue = 17;
    fromLeg(m_cContext, second, 1, busy, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(legMessages(), (std::multiset<std::string>{"C:15"})) << "nothing to A's leg from the second call";
    EXPECT_EQ(transferInfo(), (std::vector<std::string>{"120:3:17"})) << "the failure, with the target's cause";
    EXPECT_EQ(serviceState(second, CSTA_A_MODEL_ID), -1) << "the second call is gone";
    EXPECT_NE(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call goes on";
    collectCsta();
    // B's side takes the failure: B gets the call back (ESTABLISHED with
    // the recall cause for a busy target) and its side no longer waits for
    // the transfer.
    expectTransferringSideReportsTheSetUp();
    const auto back = std::find_if(m_events.begin(), m_events.end(), [](const sSeen& e) {
        return e.event == CSTA_EVENT_ESTABLISHED && e.side == 1;
    });
    ASSERT_NE(back, m_events.end()) << "B is given the call back";
    EXPECT_EQ(back->cause, 83);
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_ESTABLISHED) << "B's side is back in the call";
    m_toLegs.clear();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    fromLeg(m_bContext, m_ctx, 1, rel, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(legMessages(), (std::multiset<std::string>{"B:15", "A:13"})) << "A is released from the first call";
    cUceReleaseAck ack;
    fromLeg(m_aContext, m_ctx, 0, ack, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call is gone";
    collectCsta();
}

// A seamless hand-over of B's user to the user's other device (the target):
// the call-transfer service's set-up report brings the positive answer, the
// target's answer completes the hand-over in the first call (TRANSFERRED)
// and A's leg goes on in the second call.
TEST_F(CstaTransferRoadTest, SeamlessHandoverThroughTheCallTransferService)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SDAL::SDAL_SVC_CSTA, "1,1,2"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kMonitoredB, 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE,
                                            SDAL::SDAL_SVC_ONS_DESK_DEVICE),
              SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SDAL::SDAL_SVC_ONS_DESK_DEVICE, "5552209"), SDAL::SDAL_OK);
    answered();
    m_toLegs.clear();
    ASSERT_TRUE(sendRequest(CSTA_REQ_SEAMLESS_HANDOVER, 201,
                            [](cCstaRequest& r) {
                                r.setRemoteDevice(kMonitoredB);
                                r.setOnsDevice(kPlain);
                            },
                            CSTA_B_MODEL_ID));
    pump();
    collectCsta();
    ASSERT_EQ(m_responses.size(), 1u);
    char refusal[64] = {};
    m_responses[0]->getCstaResultValue(refusal, sizeof refusal);
    int32_t v = -1;
    EXPECT_FALSE(m_responses[0]->getCstaResultCategory(v)) << "accepted, not " << refusal;
    EXPECT_TRUE(m_responses[0]->getCause(v));
    EXPECT_EQ(v, 19);
    sCommonContextId second{};
    ASSERT_TRUE(sentBy("C:1", second)) << "the second call towards the target device";
    EXPECT_EQ(transferInfo(), (std::vector<std::string>{"120:2:0"}));
    m_toLegs.clear();
    cUceSetupAck ack;
    fromLeg(m_cContext, second, 1, ack, UCE_MSGTYPE_SETUPACK);
    cUceSetupConfirm confirm;
    fromLeg(m_aContext, second, 0, confirm, UCE_MSGTYPE_SETUPCONFIRM);
    static cUceAnswer answer;
    answer = cUceAnswer();
    auto& sdp = *reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator);
    sdp.clear();
    sdp.setRawSDP("v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0\r\n");
    fromLeg(m_cContext, second, 1, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(legMessages().count("A:6"), 1u) << "A's leg is answered from the second call";
    EXPECT_EQ(legMessages().count("A:13"), 0u) << "A's leg stays up";
    cUceReleaseAck bAck;
    fromLeg(m_bContext, m_ctx, 1, bAck, UCE_MSGTYPE_RELEASEACK);
    collectCsta();
    auto reported = [&](int32_t side, int32_t state) {
        return std::any_of(m_events.begin(), m_events.end(), [&](const sSeen& e) {
            return e.event == CSTA_EVENT_TRANSFERRED && e.side == side && e.state == state && e.cause == 2;
        });
    };
    EXPECT_TRUE(reported(1, CSTA_STATE_NULL)) << "the user's old device (D1) leaves the call";
    EXPECT_TRUE(reported(0, CSTA_STATE_CONNECTED)) << "the other party (D2) stays connected";
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), -1) << "the first call is gone";
    m_toLegs.clear();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    fromLeg(m_aContext, second, 0, rel, UCE_MSGTYPE_RELEASE);
    cUceReleaseAck cAck;
    fromLeg(m_cContext, second, 1, cAck, UCE_MSGTYPE_RELEASEACK);
    collectCsta();
    EXPECT_EQ(serviceState(second, CSTA_A_MODEL_ID), -1) << "the second call is gone";
    // B is an ordinary monitored subscriber again for the tests that follow.
    EXPECT_EQ(SDAL::sdalRemoveServiceAssigned(kMonitoredB, 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE), SDAL::SDAL_OK);
    EXPECT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SDAL::SDAL_SVC_CSTA, "1,0,2"), SDAL::SDAL_OK);
}

// A hand-over cancelled before the target answers (the cancel reaches the
// second call, as the first call's side sends it when a network transfer
// overtakes the hand-over): the call-transfer service ends the second call
// towards the target only; A's leg hears nothing from it and stays in the
// first call.
TEST_F(CstaTransferRoadTest, ACancelEndsTheSecondCallWithoutTheTransferredParty)
{
    sCommonContextId second{};
    transferToTarget(second);
    if (HasFatalFailure())
        return;
    cUceSetupAck ack;
    fromLeg(m_cContext, second, 1, ack, UCE_MSGTYPE_SETUPACK);
    m_toLegs.clear();
    static cUceMultiWayCallInfo cancel;
    cancel = cUceMultiWayCallInfo();
    cancel.m_info.m_multiWayCallInfoType = UCE_MWCI_CANCEL_HANDOVER;
    fromLeg(m_ctx, second, 0, cancel, UCE_MSGTYPE_MWC_INFO);
    EXPECT_EQ(legMessages(), (std::multiset<std::string>{"C:13"})) << "only the target is released";
    cUceReleaseAck cAck;
    fromLeg(m_cContext, second, 1, cAck, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(second, CSTA_A_MODEL_ID), -1) << "the second call is gone";
    EXPECT_NE(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call goes on";
    collectCsta();
    m_toLegs.clear();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    fromLeg(m_bContext, m_ctx, 1, rel, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(legMessages(), (std::multiset<std::string>{"B:15", "A:13"}));
    cUceReleaseAck aAck;
    fromLeg(m_aContext, m_ctx, 0, aAck, UCE_MSGTYPE_RELEASEACK);
    collectCsta();
}

// B holds A and transfers it in one step to a target that does not answer:
// when the call-transfer service's no-answer time is over, the target alone
// is released from the second call and the first call gets the transfer's
// time-out. The call goes back to B as it was: B's side reports its leaving
// the blocked transfer (CONNECTIONCLEARED cause 69, null), the recall
// (ESTABLISHED cause 82, on hold: the transfer does not retrieve) and HELD;
// A's side reports the failure and A held by B again. No leg of the first
// call is released; B's hang-up then ends the call.
TEST_F(CstaTransferRoadTest, AnUnansweredTransferTimesOutBackToTheHoldingParty)
{
    answered();
    ASSERT_TRUE(sendRequest(CSTA_REQ_HOLDCALL, 91, nullptr, CSTA_B_MODEL_ID));
    expectResponse(91, -1, nullptr);
    ASSERT_EQ(events(2).size(), 2u) << "HELD on both sides";
    expectStates(CSTA_HELD, CSTA_HOLDING);
    m_toLegs.clear();
    ASSERT_TRUE(sendRequest(CSTA_REQ_SINGLESTEPTRANSFERCALL, 92,
                            [](cCstaRequest& r) { r.setRemoteDevice(kPlain); }, CSTA_B_MODEL_ID));
    pump();
    collectCsta();
    ASSERT_EQ(m_responses.size(), 1u);
    int32_t v = -1;
    char refusal[64] = {};
    m_responses[0]->getCstaResultValue(refusal, sizeof refusal);
    EXPECT_FALSE(m_responses[0]->getCstaResultCategory(v)) << "accepted, not " << refusal;
    sCommonContextId second{};
    ASSERT_TRUE(sentBy("C:1", second)) << "the second call towards the target";
    cUceSetupAck ack;
    fromLeg(m_cContext, second, 1, ack, UCE_MSGTYPE_SETUPACK);
    cUceSetupConfirm confirm;
    fromLeg(m_aContext, second, 0, confirm, UCE_MSGTYPE_SETUPCONFIRM);
    cUceAddrCompl acm;
    fromLeg(m_cContext, second, 1, acm, UCE_MSGTYPE_ADDRCOMPL);
    collectCsta();
    // As the second call is set up, A's side of it reports the synchronising
    // TRANSFERRED (cause 95, null), and B's side of the first call, told of
    // the set-up, reports B's own TRANSFERRED and the blind-transfer FAILED.
    ASSERT_EQ(eventsOf(CSTA_EVENT_TRANSFERRED), 2u);
    const auto sync = std::find_if(m_events.begin(), m_events.end(),
                                   [](const sSeen& e) { return e.event == CSTA_EVENT_TRANSFERRED; });
    EXPECT_EQ(sync->side, 0);
    EXPECT_EQ(sync->cause, 95);
    EXPECT_EQ(sync->state, CSTA_STATE_NULL);
    expectTransferringSideReportsTheSetUp();
    m_toLegs.clear();
    m_events.clear();
    m_transferInfo.clear();
    ASSERT_TRUE(s_engine->advanceClock(CTSVC::kNoAnswerDefaultMs));
    ASSERT_TRUE(s_engine->receiveOneSent()) << "the no-answer time-out";
    pump();
    EXPECT_EQ(legMessages().count("C:13"), 1u) << "the target is released";
    for (const char* leg : {"A:13", "B:13", "A:15", "B:15"})
    {
        EXPECT_EQ(legMessages().count(leg), 0u) << leg << ": the parties stay in the first call";
    }
    cUceReleaseAck cAck;
    fromLeg(m_cContext, second, 1, cAck, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(second, 55), -1) << "the second call is gone";
    collectCsta();
    auto has = [&](int32_t side, int32_t event, int32_t state, int32_t cause) {
        return std::any_of(m_events.begin(), m_events.end(), [&](const sSeen& e) {
            return e.side == side && e.event == event && e.state == state && e.cause == cause;
        });
    };
    struct sCase
    {
        int32_t side, event, state, cause;
        const char* what;
    };
    const sCase expected[] = {
        {1, CSTA_EVENT_CONNECTIONCLEARED, CSTA_STATE_NULL, 69, "B leaves the blocked transfer"},
        {1, CSTA_EVENT_ESTABLISHED, CSTA_STATE_HOLD, 82, "the call is recalled to B, still holding"},
        {1, CSTA_EVENT_HELD, CSTA_STATE_HOLD, 82, "B holds A again"},
        {0, CSTA_EVENT_FAILED, CSTA_STATE_FAILED, 69, "A's side hears of the failure"},
        {0, CSTA_EVENT_DIVERTED, CSTA_STATE_CONNECTED, 82, "the transfer's target is left"},
        {0, CSTA_EVENT_ESTABLISHED, CSTA_STATE_CONNECTED, 82, "A is connected to B again"},
        {0, CSTA_EVENT_HELD, CSTA_STATE_CONNECTED, 82, "A held by B"},
    };
    for (const sCase& c : expected)
    {
        EXPECT_TRUE(has(c.side, c.event, c.state, c.cause)) << c.what;
    }
    std::vector<int32_t> bOrder;
    for (const sSeen& e : m_events)
        if (e.side == 1)
            bOrder.push_back(e.event);
    EXPECT_EQ(bOrder, (std::vector<int32_t>{CSTA_EVENT_CONNECTIONCLEARED, CSTA_EVENT_ESTABLISHED, CSTA_EVENT_HELD}))
        << "B's side: nothing else, in this order";
    EXPECT_EQ(eventsOf(CSTA_EVENT_TRANSFERRED), 0u);
    expectStates(CSTA_HELD, CSTA_HOLDING);
    m_toLegs.clear();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    fromLeg(m_bContext, m_ctx, 1, rel, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(legMessages(), (std::multiset<std::string>{"B:15", "A:13"}));
    cUceReleaseAck aAck;
    fromLeg(m_aContext, m_ctx, 0, aAck, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call is gone";
    EXPECT_EQ(serviceState(m_ctx, 55), -1);
    collectCsta();
}

// A consultation transfer: D1 (B) holds D2 (A) and consults D3 in a second
// call; its application's TransferCall joins D2 and D3 there. The
// call-transfer service releases D1's leg of the second call and puts D2's
// leg in its place, both calls hear of the completion (TRANSFERRED from D2's
// side of the first call and from D1's side of the second) and the first
// call ends towards D1 alone. D2 and D3 then talk in the second call: D2's
// hang-up there releases D3.
TEST_F(CstaTransferRoadTest, AConsultationTransferJoinsTheHeldPartyToTheConsultedOne)
{
    sCommonContextId second{};
    consultation(second, true);
    if (HasFatalFailure())
        return;
    transferCall(second, 302);
    sCommonContextId by{};
    ASSERT_TRUE(sentBy("A2:13", by)) << "D1's leg of the second call released";
    EXPECT_TRUE(by.sameName(second));
    ASSERT_TRUE(sentBy("B:13", by)) << "D1's leg of the first call released";
    EXPECT_TRUE(by.sameName(m_ctx));
    EXPECT_EQ(legMessages().count("A:13"), 0u) << "D2's leg stays up";
    ASSERT_TRUE(sentBy("A:11", by)) << "D2 is offered D3's session description";
    EXPECT_TRUE(by.sameName(second)) << "from the second call";
    m_toLegs.clear();
    d1LegsAcknowledgeTheirRelease(second);
    EXPECT_TRUE(m_toLegs.empty()) << "nothing more to a leg";
    collectCsta();
    struct sCase
    {
        int32_t side, state;
        const char* what;
    };
    const sCase transferred[] = {
        {0, CSTA_STATE_CONNECTED, "D2's side of the first call: D2 now connected to D3"},
        {0, CSTA_STATE_NULL, "D1's side of the second call: D1 left it"},
    };
    for (const sCase& c : transferred)
    {
        EXPECT_TRUE(std::any_of(m_events.begin(), m_events.end(), [&](const sSeen& e) {
            return e.event == CSTA_EVENT_TRANSFERRED && e.side == c.side && e.state == c.state;
        })) << c.what;
    }
    EXPECT_EQ(eventsOf(CSTA_EVENT_TRANSFERRED), 2u);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call is gone";
    EXPECT_EQ(serviceState(m_ctx, 55), -1);
    EXPECT_NE(serviceState(second, 55), -1) << "the second call goes on";
    EXPECT_NE(serviceState(second, CSTA_A_MODEL_ID), CSTA_ESTABLISHED) << "D1's side of the second call left it";
    aHangsUpInTheSecondCall(second);
}

// At the join D2 and D3 are offered each other's description at once. D3's
// answer, a description of a new version, reaches D2's leg while D2's own
// exchange is still open, and the leg refuses it (491): D2 is offered D3's
// new description once more, asking no acknowledgement (a leg keeps such an
// offer until its exchange ends). The refusal still reaches D3's leg. Only
// the first such refusal is made good; another kind of refusal never.
TEST_F(CstaTransferRoadTest, AnAnswerRefusedDuringTheJoinIsOfferedAgain)
{
    sCommonContextId second{};
    consultation(second, true);
    if (HasFatalFailure())
        return;
    transferCall(second, 303);
    ASSERT_TRUE(std::any_of(m_mediaToLegs.begin(), m_mediaToLegs.end(),
                            [](const std::string& m) { return m.rfind("A:0:0:o=- 1 1 ", 0) == 0; }))
        << "D2 is offered D3's description at the join";
    d1LegsAcknowledgeTheirRelease(second);
    collectCsta();

    static cUceMediaInfo answer;
    answer = cUceMediaInfo();
    answer.m_action = eActionRequest;
    answer.m_ackNeeded = 1;
    auto& sdp = *reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator);
    sdp.clear();
    sdp.setRawSDP("v=0\r\no=- 1 2 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\nm=audio 40002 "
                  "RTP/AVP 0\r\n");
    m_mediaToLegs.clear();
    fromLeg(m_cContext, second, 1, answer, UCE_MSGTYPE_MEDIAINFO);
    ASSERT_EQ(m_mediaToLegs, (std::vector<std::string>{"A:0:1:o=- 1 2 IN IP4 127.0.0.3"}))
        << "D3's answer goes on to D2's leg";

    const std::string nack = "C:" + std::to_string(eActionNack) + ":0:-";
    const struct
    {
        int32_t code;
        std::vector<std::string> sent;
        const char* what;
    } refusals[] = {
        {488, {nack}, "another refusal goes on to D3's leg alone"},
        {491, {"A:0:0:o=- 1 2 IN IP4 127.0.0.3", nack}, "D2 is offered D3's new description again"},
        {491, {nack}, "made good once"},
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE(r.what);
        static cUceMediaInfo refusal;
        refusal = cUceMediaInfo();
        refusal.m_action = eActionNack;
        refusal.m_ackNeeded = 0;
        refusal.m_sipResponseCode = r.code;
        refusal.m_causeValue = 31;
        m_mediaToLegs.clear();
        fromLeg(m_aContext, second, 0, refusal, UCE_MSGTYPE_MEDIAINFO);
        std::vector<std::string> sent = m_mediaToLegs;
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, r.sent) << "in any order";
    }
    EXPECT_NE(serviceState(second, 55), -1) << "the second call goes on";
    aHangsUpInTheSecondCall(second);
}

// A consultation transfer while the consulted party still rings (D3 has
// not answered the consultation call): D2 takes D1's place in the ringing
// call at once. D1's legs of both calls are released, D2's leg stays up, D3
// rings on; the application's request is taken and both calls report the
// transfer (TRANSFERRED from D2's side of the first call and from D1's side
// of the second); the first call ends. D3's answer then reaches D2's leg
// from the consultation call, and D2's hang-up there releases D3.
TEST_F(CstaTransferRoadTest, AConsultationTransferToARingingPartyJoinsTheHeldPartyToTheRingingCall)
{
    sCommonContextId second{};
    consultation(second, false);
    if (HasFatalFailure())
        return;
    transferCall(second, 303);
    sCommonContextId by{};
    ASSERT_TRUE(sentBy("A2:13", by)) << "D1's leg of the second call released";
    EXPECT_TRUE(by.sameName(second));
    ASSERT_TRUE(sentBy("B:13", by)) << "D1's leg of the first call released";
    EXPECT_TRUE(by.sameName(m_ctx));
    EXPECT_EQ(legMessages().count("A:13"), 0u) << "D2's leg stays up";
    EXPECT_EQ(legMessages().count("C:13"), 0u) << "D3 rings on";
    m_toLegs.clear();
    d1LegsAcknowledgeTheirRelease(second);
    EXPECT_TRUE(m_toLegs.empty()) << "nothing more to a leg";
    collectCsta();
    const auto answers = responses();
    EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                            [](const std::string& r) { return r.find(":+") == std::string::npos; }),
              0)
        << "no refusal: " << ::testing::PrintToString(answers);
    EXPECT_EQ(eventsOf(CSTA_EVENT_TRANSFERRED), 2u);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call is gone";
    EXPECT_EQ(serviceState(m_ctx, 55), -1);
    EXPECT_NE(serviceState(second, 55), -1) << "the consultation call goes on, ringing";

    // D3 answers: its answer (with its session description) goes to D2's leg.
    static cUceAnswer answer;
    answer = cUceAnswer();
    auto& sdp = *reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator);
    sdp.clear();
    sdp.setRawSDP("v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\nm=audio 40000 "
                  "RTP/AVP 0\r\n");
    m_toLegs.clear();
    fromLeg(m_cContext, second, 1, answer, UCE_MSGTYPE_ANSWER);
    ASSERT_TRUE(sentBy("A:6", by)) << "D3's answer reaches D2's leg";
    EXPECT_TRUE(by.sameName(second)) << "from the consultation call";
    EXPECT_EQ(legMessages().count("A2:6"), 0u) << "nothing to D1's old leg";
    aHangsUpInTheSecondCall(second);
}

// After the join the first call ends around D2's leg, which goes on in the
// consultation call: neither side of the first call reports its party
// leaving it (no FAILED, no CONNECTIONCLEARED); D1's side there ends with
// the completion, whose TRANSFERRED D1's side of the consultation call
// reports, and D2's side reports the one TRANSFERRED of the first call.
TEST_F(CstaTransferRoadTest, AfterTheJoinNoSideOfTheFirstCallReportsLeavingIt)
{
    sCommonContextId second{};
    consultation(second, true);
    if (HasFatalFailure())
        return;
    m_events.clear();
    transferCall(second, 305);
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), -1) << "D1's side of the first call ended with the completion";
    d1LegsAcknowledgeTheirRelease(second);
    collectCsta();
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call is gone";
    struct sCase
    {
        int32_t event;
        size_t count;
        const char* what;
    };
    const sCase expected[] = {
        {CSTA_EVENT_TRANSFERRED, 2, "D2's side of the first call and D1's of the second"},
        {CSTA_EVENT_FAILED, 0, "nobody failed"},
        {CSTA_EVENT_CONNECTIONCLEARED, 0, "D2 is still connected, to D3; D1's leaving is the TRANSFERRED"},
    };
    for (const sCase& c : expected)
    {
        EXPECT_EQ(eventsOf(c.event), c.count) << c.what;
    }
    EXPECT_TRUE(std::any_of(m_events.begin(), m_events.end(), [](const sSeen& e) {
        return e.event == CSTA_EVENT_TRANSFERRED && e.side == 0 && e.state == CSTA_STATE_CONNECTED;
    })) << "D2 reported connected to D3";
    aHangsUpInTheSecondCall(second);
}

// A denied consultation transfer gives D1's application its answer on the
// request it made (taken at once, then refused once, by its id) and leaves
// D1 holding D2 in the first call as before the request: its side takes
// requests as a holding side again. A consultation call that has not
// reached D3 yet (no address complete) is denied so. When D3 has answered,
// a second TransferCall on the same calls joins D2 and D3.
TEST_F(CstaTransferRoadTest, ADeniedConsultationTransferLeavesTheTransferringPartyHolding)
{
    sCommonContextId second{};
    consultation(second, false, false);
    if (HasFatalFailure())
        return;
    transferCall(second, 303);
    EXPECT_EQ(responses(), (std::vector<std::string>{"303:+8", "303:invalidDeviceState"}))
        << "the request taken, then refused once, both by its id";
    expectStates(CSTA_HELD, CSTA_HOLDING);
    EXPECT_NE(serviceState(second, CSTA_A_MODEL_ID), -1) << "the consultation goes on";
    EXPECT_EQ(eventsOf(CSTA_EVENT_TRANSFERRED), 0u);
    EXPECT_TRUE(m_toLegs.empty()) << "no leg hears of it";
    // D3 is reached and answers the consultation; D1's application transfers again.
    m_responses.clear();
    m_events.clear();
    m_toLegs.clear();
    static cUceAddrCompl acm;
    acm = cUceAddrCompl();
    fromLeg(m_cContext, second, 1, acm, UCE_MSGTYPE_ADDRCOMPL);
    m_toLegs.clear();
    static cUceAnswer answer;
    answer = cUceAnswer();
    auto& sdp = *reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator);
    sdp.clear();
    sdp.setRawSDP("v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\nm=audio 40000 "
                  "RTP/AVP 0\r\n");
    fromLeg(m_cContext, second, 1, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(legMessages().count("A2:6"), 1u) << "D1 hears D3's answer in the consultation";
    collectCsta();
    EXPECT_EQ(serviceState(second, CSTA_A_MODEL_ID), CSTA_ESTABLISHED);
    m_toLegs.clear();
    m_events.clear();
    transferCall(second, 304);
    EXPECT_EQ(responses(), (std::vector<std::string>{"304:+8"}));
    sCommonContextId by{};
    ASSERT_TRUE(sentBy("A2:13", by)) << "D1's leg of the second call released";
    EXPECT_TRUE(by.sameName(second));
    ASSERT_TRUE(sentBy("B:13", by)) << "D1's leg of the first call released";
    EXPECT_EQ(legMessages().count("A:13"), 0u) << "D2's leg stays up";
    m_toLegs.clear();
    d1LegsAcknowledgeTheirRelease(second);
    collectCsta();
    EXPECT_EQ(eventsOf(CSTA_EVENT_TRANSFERRED), 2u);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call is gone";
    aHangsUpInTheSecondCall(second);
}

namespace
{
constexpr const char* kConferrer = "5552300";

// Calls of a subscriber with the conference service (186), whose requests
// the stand-in conference service (platform/scc) takes. The plug-in sends
// its request to the engine's own alias, which here is the test process:
// the test relays it back as the node's transport would (or loses it).
class CstaConferenceRoadTest : public CstaHoldRoadTest
{
protected:
    struct sCall
    {
        sCommonContextId ctx{};
        sCommonContextId a{};
        sCommonContextId b{};
    };

    static void SetUpTestSuite()
    {
        CstaSetupRoadTest::SetUpTestSuite();
        subscriber(804, kConferrer, "1");
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kConferrer, 0, 0, 97), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kConferrer, 0, 1, 186), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(kConferrer, 97, "1,0,2"), SDAL::SDAL_OK);
        endpoint(5, XLA_EP_TYPE_SUBSCRIBER, kConferrer);
        contact(5, 3, "127.0.0.1", 5072);
        ASSERT_TRUE(SDAL::SdalSvcDataModifier::isServiceAssignedToDn(kConferrer, 186, 0));
    }
    // `caller` calls the conferrer, who answers; the signalling managers'
    // contexts carry `n`. `initial` CSTA events follow the SETUP, `connected`
    // the answer. (The conferrer is the called party: the fixture's SETUP
    // gives the calling side no directory number.)
    sCall call(const char* caller, uint8_t n, size_t initial, size_t connected)
    {
        m_aContext = sCommonContextId{};
        m_aContext.contextName[0] = static_cast<uint8_t>(0xA0 + n);
        m_aContext.contextType = 90;
        m_bContext = sCommonContextId{};
        m_bContext.contextName[0] = static_cast<uint8_t>(0xB0 + n);
        m_bContext.contextType = 90;
        sendSetup(kConferrer, caller);
        if (initial > 0)
        {
            EXPECT_EQ(events(initial).size(), initial) << "SERVICEINITIATED and ORIGINATED";
        }
        acknowledge();
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        static cUceAnswer answer;
        answer = cUceAnswer();
        from(false, answer, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        EXPECT_EQ(events(connected).size(), connected);
        EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_ESTABLISHED);
        return {m_ctx, m_aContext, m_bContext};
    }
    void use(const sCall& c)
    {
        m_ctx = c.ctx;
        m_aContext = c.a;
        m_bContext = c.b;
    }
    // The call's caller hangs up; whatever the plug-in reports is taken.
    void hangUp(const sCall& c)
    {
        use(c);
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:15", "B:13"}));
        cUceReleaseAck ack;
        from(false, ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
        events(16);
    }
    // The conference request on its way to the conference service: relayed
    // into the engine, or lost; false when none was sent.
    static bool relayConferenceRequest(bool deliver)
    {
        sUceReceived got;
        while (s_engine->takeOwnSent(got))
        {
            if (got.messageId() != UCE_MSGTYPE_MWC_INFO)
            {
                ADD_FAILURE() << "message " << got.messageId() << " instead of the conference request";
                continue;
            }
            if (deliver)
            {
                EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, got.body.data(),
                                              static_cast<uint32_t>(got.body.size())));
            }
            return true;
        }
        cCstaResponse rsp;
        if (takeResponse(rsp))
        {
            char refusal[64] = {};
            rsp.getCstaResultValue(refusal, sizeof refusal);
            ADD_FAILURE() << "the request was answered at once: " << refusal;
        }
        return false;
    }
    bool conferenceCall(uint32_t id, const sCall& held)
    {
        return sendRequest(
            CSTA_REQ_CONFERENCECALL, id,
            [&](cCstaRequest& r) {
                r.setPartnerContext(held.ctx);
                r.setPartnerCallSide(1);
            },
            CSTA_B_MODEL_ID);
    }
    // The conferrer's conference of its call `active` and the call it holds,
    // made by request `id`: accepted with cause 9, the `reported` events that
    // follow taken, the conferrer's side Conferencing.
    void conference(uint32_t id, const sCall& active, const sCall& held, size_t reported)
    {
        use(active);
        ASSERT_TRUE(conferenceCall(id, held));
        ASSERT_TRUE(relayConferenceRequest(true));
        expectResponse(id, -1, nullptr, 9);
        events(reported);
        ASSERT_EQ(serviceState(active.ctx, CSTA_B_MODEL_ID), CSTA_CONFERENCING);
    }
    static void setMaxMembers(int32_t n)
    {
        s_maxMembers = n;
        if (!s_registrySaved)
            s_savedRegistry = g_uceReadRegistryInt;
        s_registrySaved = true;
        g_uceReadRegistryInt = [](const char* key, int32_t* v) {
            if (std::string(key) == "Quv/Scc/MaxMembers")
            {
                *v = s_maxMembers;
                return true;
            }
            return s_savedRegistry ? s_savedRegistry(key, v) : false;
        };
    }
    static int conferencesOf(const sCommonContextId& ctx)
    {
        SSAL::sSsalContextId id;
        std::memcpy(id.m_name, ctx.contextName, sizeof id.m_name);
        id.m_type = ctx.contextType;
        SSAL::SsalList<SSAL::sConfData> entries;
        SSAL::SsalConfDataModifier::getConfDataEntry(id, entries);
        return entries.size();
    }
    // The numbers of the participants of the first conference of `ctx`, in
    // their order; empty when it has none.
    static std::vector<std::string> membersOf(const sCommonContextId& ctx)
    {
        SSAL::sSsalContextId id;
        std::memcpy(id.m_name, ctx.contextName, sizeof id.m_name);
        id.m_type = ctx.contextType;
        SSAL::SsalList<SSAL::sConfData> entries;
        SSAL::SsalList<SSAL::sParticipant> members;
        std::vector<std::string> numbers;
        if (SSAL::SsalConfDataModifier::getConfDataEntry(id, entries) != SSAL::SSAL_OK || entries.size() == 0 ||
            SSAL::SsalConfDataModifier::confDataGetParticipants(entries.front().m_confId, members) != SSAL::SSAL_OK)
            return numbers;
        for (const SSAL::sParticipant& p : members)
            numbers.emplace_back(p.m_participantDn);
        return numbers;
    }
    static inline int32_t s_maxMembers = 0;
};
}  // namespace

// The conferrer holds a call and talks to a second one; the conference
// service denies a conference of three members over its limit of two with
// reason 4 ("conferenceMemberLimitExceeded"), and one without a held call or
// with a held call it does not serve with reason 1; each request gets one
// answer, the side stays
// Established with nothing pending (the supervision time passes without
// another answer) and no conference entry is written.
TEST_F(CstaConferenceRoadTest, DeniedConferencesAreAnsweredOnce)
{
    const sCall held = call(kMonitored, 1, 2, 4);
    const sCall active = call(kPlainCaller, 2, 0, 2);
    sCall unknown = held;
    unknown.ctx.contextName[15] ^= 0x5A;
    const sCall none{};
    struct sCase
    {
        const char* name;
        int32_t maxMembers;
        const sCall* heldCall;
        int32_t category;
        const char* text;
    };
    const sCase cases[] = {
        {"over the member limit", 2, &held, CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS,
         "conferenceMemberLimitExceeded"},
        {"held call not served", 6, &unknown, CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice"},
        {"no held call", 6, &none, CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice"},
    };
    uint32_t id = 100;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        setMaxMembers(c.maxMembers);
        use(active);
        ASSERT_TRUE(conferenceCall(++id, *c.heldCall));
        ASSERT_TRUE(relayConferenceRequest(true));
        expectResponse(id, c.category, c.text);
        EXPECT_EQ(serviceState(active.ctx, CSTA_B_MODEL_ID), CSTA_ESTABLISHED);
        EXPECT_EQ(conferencesOf(active.ctx), 0);
        ASSERT_TRUE(s_engine->advanceClock(3000));
        sUceReceived none;
        EXPECT_FALSE(s_engine->receiveOneSent()) << "no supervision timer left";
        EXPECT_FALSE(s_ctigate->receiveSent(none)) << "one response per request";
    }
    hangUp(active);
    hangUp(held);
}

// A request the conference service never gets is answered when the
// supervision time (3,000 ms) runs out, and the side takes the next one:
// the conference of the conferrer, its partner and the held call's B is set
// up (one entry, three participants, the first the conferrer), answered
// positively with cause 9, reported CONFERENCED, and the side is
// Conferencing. When the conference call ends its entry goes.
TEST_F(CstaConferenceRoadTest, UnansweredRequestTimesOutThenTheConferenceIsMade)
{
    const sCall held = call(kMonitored, 1, 2, 4);
    const sCall active = call(kPlainCaller, 2, 0, 2);
    use(active);
    ASSERT_TRUE(conferenceCall(111, held));
    ASSERT_TRUE(relayConferenceRequest(false));
    ASSERT_TRUE(s_engine->advanceClock(3000));
    ASSERT_TRUE(s_engine->receiveOne(2000)) << "supervision timer";
    expectResponse(111, CSTA_RESULT_OPERATION_ERRORS, "generic");
    EXPECT_EQ(serviceState(active.ctx, CSTA_B_MODEL_ID), CSTA_ESTABLISHED);

    ASSERT_TRUE(conferenceCall(112, held));
    ASSERT_TRUE(relayConferenceRequest(true));
    expectResponse(112, -1, nullptr, 9);
    ASSERT_EQ(conferencesOf(active.ctx), 1);
    EXPECT_EQ(membersOf(active.ctx), (std::vector<std::string>{kConferrer, kPlainCaller, kMonitored}));
    const std::vector<sSeen> reported = events(2);
    EXPECT_EQ(keys(reported), (std::multiset<std::string>{key(0, CSTA_EVENT_CONFERENCED, CSTA_STATE_CONNECTED),
                                                            key(1, CSTA_EVENT_CONFERENCED, CSTA_STATE_CONNECTED)}));
    for (const sSeen& s : reported)
        EXPECT_EQ(s.cause, 9) << "conference";
    EXPECT_EQ(serviceState(active.ctx, CSTA_B_MODEL_ID), CSTA_CONFERENCING);
    hangUp(active);
    EXPECT_EQ(conferencesOf(active.ctx), 0) << "the conference ends with its call";
    hangUp(held);
}

// A phone in a call asks for a consultation transfer of that call and a
// held one towards a conference contact (an endpoint the translation data
// mark a conference focus): the conference service takes it as the
// conference of the two calls (one entry, the asking phone first). The
// phone's own leg is first pointed at the focus (a media request with the
// conference's data); only when the leg's new media request has been
// answered does it hear the acceptance and then the conference's progress,
// each with the focus; neither a transfer grant nor anything for the CSTA
// side goes out. Asked from the called side (the conferrer, the request
// reaching the outgoing half call) and from the calling side (the incoming
// one). A leg that refuses the change, or makes none in time, has the
// request refused as a transfer and no conference is left. The entry goes
// with the conference call.
TEST_F(CstaConferenceRoadTest, APhonesTransferTowardsAConferenceContactSetsUpTheConference)
{
    constexpr const char* kFocus = "7900";
    Endpoint focus;
    focus.m_epId = 9;
    focus.m_data.m_attributes4 = EP_ATTR4_CONFERENCE_FOCUS;
    ASSERT_EQ(xlaProvisionEndpoint(focus), 0);
    ASSERT_EQ(xlaProvisionAlias(kFocus, XLA_ALIAS_KIND_NAME, 9), 0);

    enum eLeg
    {
        CHANGES,
        REFUSES,
        SILENT,
    };
    const struct
    {
        const char* name;
        bool aSide;  // the phone asking is the calling side of the active call
        eLeg leg;
        std::vector<std::string> members;
    } cases[] = {
        {"called side", false, CHANGES, {kConferrer, kPlainCaller, kMonitored}},
        {"calling side", true, CHANGES, {kPlainCaller, kConferrer, kMonitored}},
        {"called side refuses the change", false, REFUSES, {}},
        {"calling side makes no change", true, SILENT, {}},
    };
    auto infoOf = [](const sSent& m) {
        return reinterpret_cast<const sUceMWCInfo*>(m.body.data() + sizeof(cUceBaseMsg) + 8);
    };
    uint8_t n = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sCall held = call(kMonitored, n++, 2, 4);
        const sCall active = call(kPlainCaller, n++, 0, 2);
        use(active);
        const sCommonContextId& leg = c.aSide ? m_aContext : m_bContext;
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_REQ;
        sMwciTransferReq& req = mwci->m_info.m_mwciSpeData.m_transferReq;
        req.m_masterLegContext = active.ctx;
        req.m_partnerContext = held.ctx;
        req.m_dnUri.set(kFocus, false);
        from(c.aSide, *mwci, UCE_MSGTYPE_MWC_INFO);

        sSent pointing;
        ASSERT_TRUE(take(pointing)) << "the media request";
        ASSERT_EQ(pointing.hdr().m_messageId, UCE_MSGTYPE_MWC_INFO);
        EXPECT_TRUE(pointing.hdr().m_destContext.sameName(leg)) << "to the phone's leg";
        ASSERT_GE(pointing.body.size(), sizeof(cUceBaseMsg) + 8 + sizeof(sUceMWCInfo));
        const sUceMWCInfo* request = infoOf(pointing);
        EXPECT_EQ(request->m_multiWayCallInfoType, UCE_MWCI_MEDIA_INFO_REQ);
        EXPECT_NE(request->m_mwciFlags1 & 0x2000000u, 0u) << "conference data present";
        EXPECT_EQ(request->m_adHocConferenceInfo.m_isFocus, 1);
        EXPECT_NE(request->m_adHocConferenceInfo.m_largeConferenceInstance, 0) << "the conference id";
        EXPECT_STREQ(request->m_adHocConferenceInfo.m_focusContactUser, kFocus);
        sSent early;
        EXPECT_FALSE(takeSent(early)) << "nothing accepted before the change";

        static cUceMediaInfo media;
        media = cUceMediaInfo();
        if (c.leg == SILENT)
        {
            ASSERT_TRUE(s_engine->advanceClock(9000));
            EXPECT_FALSE(s_engine->receiveOneSent()) << "still waiting at 9 s";
            ASSERT_TRUE(s_engine->advanceClock(1000));
            ASSERT_TRUE(s_engine->receiveOne(2000)) << "the wait for the change";
        }
        else
        {
            media.m_action = c.leg == CHANGES ? eActionRequest : eActionNack;
            from(c.aSide, media, UCE_MSGTYPE_MEDIAINFO);
        }
        if (c.leg == CHANGES)
        {
            sSent answered;
            ASSERT_TRUE(take(answered)) << "the leg's change answered";
            ASSERT_EQ(answered.hdr().m_messageId, UCE_MSGTYPE_MEDIAINFO) << "to the leg, not on to the far end";
            EXPECT_TRUE(answered.hdr().m_destContext.sameName(leg));
            EXPECT_EQ(reinterpret_cast<const cUceMediaInfo*>(answered.body.data())->m_action, eActionAck);
        }
        std::vector<int32_t> types;
        for (int i = 0; i < (c.leg == CHANGES ? 2 : 1); ++i)
        {
            sSent m;
            ASSERT_TRUE(take(m)) << "answer " << i;
            ASSERT_EQ(m.hdr().m_messageId, UCE_MSGTYPE_MWC_INFO);
            EXPECT_TRUE(m.hdr().m_destContext.sameName(leg)) << "to the phone's leg";
            const sUceMWCInfo* info = infoOf(m);
            types.push_back(info->m_multiWayCallInfoType);
            if (c.leg != CHANGES)
                continue;
            EXPECT_NE(info->m_mwciFlags1 & 0x2000000u, 0u) << "conference data present";
            EXPECT_EQ(info->m_adHocConferenceInfo.m_isFocus, 1);
            EXPECT_STREQ(info->m_adHocConferenceInfo.m_focusContactUser, kFocus);
        }
        if (c.leg == CHANGES)
        {
            EXPECT_EQ(types, (std::vector<int32_t>{UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, UCE_MWCI_NOTIFY_OK}));
            ASSERT_EQ(conferencesOf(active.ctx), 1);
            EXPECT_EQ(membersOf(active.ctx), c.members);
        }
        else
        {
            EXPECT_EQ(types, (std::vector<int32_t>{UCE_MWCI_CALL_TRANSFER_DENIED}));
            EXPECT_EQ(conferencesOf(active.ctx), 0) << "no conference left";
            ASSERT_TRUE(s_engine->advanceClock(10000));
            EXPECT_FALSE(s_engine->receiveOneSent()) << "no wait left";
        }
        sSent more;
        EXPECT_FALSE(takeSent(more)) << "nothing more towards the legs";
        sUceReceived none;
        EXPECT_FALSE(s_ctigate->receiveSent(none)) << "nothing for the CSTA side";

        hangUp(active);
        EXPECT_EQ(conferencesOf(active.ctx), 0) << "the conference ends with its call";
        hangUp(held);
    }
    ASSERT_EQ(xlaRemoveEndpoint(9), 0);
}

// A conference request whose supervision timer cannot start (the timer
// service refuses a timer without a receiver) is refused "generic" at once,
// before the conference service sees it: no request goes out, nothing waits,
// and the side takes the next request. Checked for a conference call from
// Established and an add to a running conference from Holding.
TEST_F(CstaConferenceRoadTest, UnsupervisedConferenceRequestsAreRefused)
{
    char saved[sizeof My_alias_with_backup];
    std::memcpy(saved, My_alias_with_backup, sizeof saved);
    auto withoutTimers = [&](const std::function<bool()>& send) {
        My_alias_with_backup[0] = '\0';
        const bool sent = send();
        std::memcpy(My_alias_with_backup, saved, sizeof saved);
        return sent;
    };
    auto nothingWaits = [&]() {
        sUceReceived got;
        EXPECT_FALSE(s_engine->takeOwnSent(got)) << "no conference request";
        ASSERT_TRUE(s_engine->advanceClock(3000));
        EXPECT_FALSE(s_engine->receiveOneSent()) << "no supervision timer";
        EXPECT_FALSE(s_ctigate->receiveSent(got)) << "one response per request";
    };
    const sCall held = call(kMonitored, 1, 2, 4);
    const sCall active = call(kPlainCaller, 2, 0, 2);
    use(active);
    ASSERT_TRUE(withoutTimers([&] { return conferenceCall(131, held); }));
    expectResponse(131, CSTA_RESULT_OPERATION_ERRORS, "generic");
    EXPECT_EQ(serviceState(active.ctx, CSTA_B_MODEL_ID), CSTA_ESTABLISHED);
    nothingWaits();

    ASSERT_TRUE(conferenceCall(132, held));
    ASSERT_TRUE(relayConferenceRequest(true));
    expectResponse(132, -1, nullptr, 9);
    events(2);
    ASSERT_EQ(conferencesOf(active.ctx), 1);

    const sCall third = call(kMonitoredB, 3, 2, 4);
    use(third);
    ASSERT_TRUE(sendRequest(CSTA_REQ_HOLDCALL, 133, nullptr, CSTA_B_MODEL_ID));
    expectResponse(133, -1, nullptr);
    events(2);
    ASSERT_EQ(serviceState(third.ctx, CSTA_B_MODEL_ID), CSTA_HOLDING);
    auto add = [&](uint32_t request) {
        return sendRequest(
            CSTA_REQ_ADD2CONFERENCE, request, [&](cCstaRequest& r) { r.setPartnerContext(active.ctx); },
            CSTA_B_MODEL_ID);
    };
    setMaxMembers(6);
    ASSERT_TRUE(withoutTimers([&] { return add(134); }));
    expectResponse(134, CSTA_RESULT_OPERATION_ERRORS, "generic");
    EXPECT_EQ(serviceState(third.ctx, CSTA_B_MODEL_ID), CSTA_HOLDING);
    nothingWaits();
    ASSERT_TRUE(add(135));
    ASSERT_TRUE(relayConferenceRequest(true));
    expectResponse(135, -1, nullptr, 9);
    events(3);
    hangUp(third);
    hangUp(active);
    hangUp(held);
}

// The conferrer's conference runs (conferrer, partner, held party); a third
// call's conferrer holds its caller and adds it to the conference. Over a
// limit of three members the service refuses ("conferenceMemberLimitExceeded"),
// the conference unchanged; with room the caller joins: the request is
// answered positively with cause 9, the caller stands first in the
// conference (its newest member) and every CSTA member hears CONFERENCED
// with the conferrer as the conferencing device (device 1) and the caller
// as the added party (device 3, the others 2). The caller's side reports it
// and takes part in the conference; the conferrer's side of that call ends
// (its party is in the conference call).
TEST_F(CstaConferenceRoadTest, HeldCallerAddedToARunningConference)
{
    const sCall held = call(kMonitored, 1, 2, 4);
    const sCall active = call(kPlainCaller, 2, 0, 2);
    ASSERT_NO_FATAL_FAILURE(conference(121, active, held, 2));
    SSAL::sSsalContextId id;
    std::memcpy(id.m_name, active.ctx.contextName, sizeof id.m_name);
    id.m_type = active.ctx.contextType;
    SSAL::SsalList<SSAL::sConfData> entries;
    ASSERT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(id, entries), SSAL::SSAL_OK);
    const uint32_t confId = entries.front().m_confId;

    const sCall third = call(kMonitoredB, 3, 2, 4);
    use(third);
    ASSERT_TRUE(sendRequest(CSTA_REQ_HOLDCALL, 122, nullptr, CSTA_B_MODEL_ID));
    expectResponse(122, -1, nullptr);
    events(2);
    ASSERT_EQ(serviceState(third.ctx, CSTA_B_MODEL_ID), CSTA_HOLDING);
    auto add = [&](uint32_t request) {
        return sendRequest(
            CSTA_REQ_ADD2CONFERENCE, request, [&](cCstaRequest& r) { r.setPartnerContext(active.ctx); },
            CSTA_B_MODEL_ID);
    };
    setMaxMembers(3);
    ASSERT_TRUE(add(123));
    ASSERT_TRUE(relayConferenceRequest(true));
    expectResponse(123, CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "conferenceMemberLimitExceeded");
    EXPECT_EQ(SSAL::SsalConfDataModifier::getNrOfParticipants(confId), 3);
    EXPECT_EQ(serviceState(third.ctx, CSTA_B_MODEL_ID), CSTA_HOLDING);

    setMaxMembers(6);
    ASSERT_TRUE(add(124));
    ASSERT_TRUE(relayConferenceRequest(true));
    expectResponse(124, -1, nullptr, 9);
    SSAL::SsalList<SSAL::sParticipant> members;
    ASSERT_EQ(SSAL::SsalConfDataModifier::confDataGetParticipants(confId, members), SSAL::SSAL_OK);
    std::vector<std::string> numbers;
    for (const SSAL::sParticipant& p : members)
        numbers.emplace_back(p.m_participantDn);
    EXPECT_EQ(numbers, (std::vector<std::string>{kMonitoredB, kConferrer, kPlainCaller, kMonitored}));
    const std::vector<sSeen> reported = events(3);
    EXPECT_EQ(keys(reported), (std::multiset<std::string>{key(0, CSTA_EVENT_CONFERENCED, CSTA_STATE_CONNECTED),
                                                            key(0, CSTA_EVENT_CONFERENCED, CSTA_STATE_CONNECTED),
                                                            key(1, CSTA_EVENT_CONFERENCED, CSTA_STATE_CONNECTED)}));
    std::map<std::string, int32_t> deviceIds;
    for (const sSeen& s : reported)
    {
        SCOPED_TRACE(s.reporting);
        EXPECT_EQ(s.cause, 9) << "conference";
        EXPECT_EQ(s.conferencing, kConferrer);
        EXPECT_EQ(s.added, kMonitoredB);
        deviceIds[s.reporting] = s.deviceId;
    }
    EXPECT_EQ(deviceIds, (std::map<std::string, int32_t>{{kConferrer, 1}, {kMonitored, 2}, {kMonitoredB, 3}}));
    EXPECT_EQ(serviceState(third.ctx, CSTA_A_MODEL_ID), CSTA_CONFERENCING);
    EXPECT_EQ(serviceState(third.ctx, CSTA_B_MODEL_ID), -1) << "the conferrer's side of the call ended";
    hangUp(third);
    hangUp(active);
    EXPECT_EQ(conferencesOf(active.ctx), 0);
    hangUp(held);
}

// A joining party without the CSTA service has no CSTA side to report the
// join: the conferrer's side, which asked, reports it to every CSTA member
// with itself as the conferencing device, and stays Holding.
TEST_F(CstaConferenceRoadTest, AJoiningPartyWithoutCstaIsReportedByTheConferrersSide)
{
    const sCall held = call(kMonitored, 1, 2, 4);
    const sCall active = call(kMonitoredB, 2, 2, 4);
    ASSERT_NO_FATAL_FAILURE(conference(141, active, held, 2));
    const sCall third = call(kPlainCaller, 3, 0, 2);
    use(third);
    ASSERT_TRUE(sendRequest(CSTA_REQ_HOLDCALL, 142, nullptr, CSTA_B_MODEL_ID));
    expectResponse(142, -1, nullptr);
    events(2);
    setMaxMembers(6);
    ASSERT_TRUE(sendRequest(
        CSTA_REQ_ADD2CONFERENCE, 143, [&](cCstaRequest& r) { r.setPartnerContext(active.ctx); }, CSTA_B_MODEL_ID));
    ASSERT_TRUE(relayConferenceRequest(true));
    expectResponse(143, -1, nullptr, 9);
    const std::vector<sSeen> reported = events(3);
    std::multiset<std::string> members;
    for (const sSeen& s : reported)
    {
        SCOPED_TRACE(s.reporting);
        EXPECT_EQ(s.event, CSTA_EVENT_CONFERENCED);
        EXPECT_EQ(s.cause, 9) << "conference";
        EXPECT_EQ(s.conferencing, kConferrer);
        members.insert(s.reporting);
    }
    EXPECT_EQ(members, (std::multiset<std::string>{kConferrer, kMonitored, kMonitoredB}));
    EXPECT_EQ(serviceState(third.ctx, CSTA_B_MODEL_ID), CSTA_HOLDING);
    hangUp(third);
    hangUp(active);
    hangUp(held);
}

// The conference runs; the application clears the conferrer's partner in
// the conference call (a CSTA clear: each half call hears the other side's
// release). The conference service sees the release, the conference's
// entry goes and the conferrer's side, which leaves the call's releases to
// the conference service while it is in conference, is told that its own
// party left: it reports its connection cleared and the call ends.
TEST_F(CstaConferenceRoadTest, AConferenceCallTheApplicationClearsEndsItsConference)
{
    const sCall held = call(kMonitored, 1, 2, 4);
    const sCall active = call(kMonitoredB, 2, 2, 4);
    ASSERT_NO_FATAL_FAILURE(conference(141, active, held, 3));
    ASSERT_EQ(conferencesOf(active.ctx), 1);

    ASSERT_TRUE(sendRequest(CSTA_REQ_CLEARCONNECTION, 142, nullptr, CSTA_A_MODEL_ID));
    expectResponse(142, -1, nullptr, 2);
    EXPECT_EQ(conferencesOf(active.ctx), 0) << "the conference ends with its call";
    acknowledgeBothReleases();
    const std::vector<sSeen> reported = events(16);
    EXPECT_EQ(std::count_if(reported.begin(), reported.end(),
                            [](const sSeen& e) { return e.side == 1 && e.event == CSTA_EVENT_CONNECTIONCLEARED; }),
              1)
        << "the conferrer's connection cleared";
    EXPECT_EQ(serviceState(active.ctx, CSTA_B_MODEL_ID), -1) << "call deleted";
    hangUp(held);
}

namespace
{
// The monitored called party 5552201 is a one-number-service number here:
// the inbound one-number service (libons from the service directory) holds
// its terminating SETUP back and offers the call to the B side.
class CstaOnsRoadTest : public CstaSetupRoadTest
{
protected:
    void SetUp() override
    {
        CstaSetupRoadTest::SetUp();
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kMonitoredB, 0, 1, CSTA_ONSB_MODEL_ID), SDAL::SDAL_OK);
    }
    void TearDown() override
    {
        SDAL::sdalRemoveServiceAssigned(kMonitoredB, 0, CSTA_ONSB_MODEL_ID);
        CstaSetupRoadTest::TearDown();
    }
    // A's SETUP to the ONS number: only the SETUPACK goes out, the B side
    // reports OFFERED and waits in Offered.
    void offeredCall(const char* calling = kPlainCaller)
    {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext = m_aContext;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = UCE_SIP_SM;
        setup.m_accountAuth = 1;
        setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, calling);
        setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_calledParty.m_e164.m_digits, kMonitoredB);
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_ctx = s_engine->lastContext();
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:2"})) << "the SETUP to B is held";
        EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_B_OFFERED);
        int32_t kind = -1;
        const std::vector<sSeen> events = seen(takeEvents(kind));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event, CSTA_EVENT_OFFERED);
        EXPECT_EQ(events[0].state, CSTA_STATE_OFFERED);
        EXPECT_EQ(events[0].side, 1);
    }
    // Every event still to come (a call's end reports FAILED or
    // CONNECTIONCLEARED after the release).
    std::vector<sSeen> remainingEvents()
    {
        std::vector<sSeen> all;
        for (;;)
        {
            sUceReceived got;
            if (!s_ctigate->receiveSent(got))
            {
                // A bundle may wait for its send-event timer.
                EXPECT_TRUE(s_engine->advanceClock(3000));
                if (!s_engine->receiveOneSent() || !s_ctigate->receive(got, 2000))
                    return all;
            }
            if (got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
                continue;
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            int32_t kind = -1;
            if (!CstaUnflattenBundleHead(cursor, remaining, kind))
                continue;
            while (remaining > 0)
            {
                cCstaEventElement ev;
                if (!ev.Unflatten(cursor, remaining))
                    break;
                sSeen one;
                ev.getEvent(one.event);
                ev.getState(one.state);
                ev.getCause(one.cause);
                ev.getcallSide(one.side);
                all.push_back(one);
            }
        }
    }
    // The B side's answer to a request: its category (-1 positive) and text.
    std::pair<int32_t, std::string> answerTo(uint32_t id)
    {
        cCstaResponse rsp;
        if (!takeResponse(rsp))
            return {-2, "no response"};
        uint32_t got = 0;
        EXPECT_TRUE(rsp.getRequestId(got));
        EXPECT_EQ(got, id);
        int32_t category = -1;
        char text[64] = {};
        if (rsp.getCstaResultCategory(category))
            rsp.getCstaResultValue(text, sizeof text);
        else
            category = -1;
        return {category, text};
    }
};
}  // namespace

// An application accepts the offered call: the held SETUP goes on to B, the
// B side is back in Idle, and B's alerting reports DELIVERED as for any call.
TEST_F(CstaOnsRoadTest, AcceptedCallGoesOnToTheDesk)
{
    offeredCall();
    ASSERT_TRUE(sendRequest(
        CSTA_REQ_ACCEPTCALL, 71, [](cCstaRequest& r) { r.setCalledDevice(kMonitoredB); }, CSTA_B_MODEL_ID));
    EXPECT_EQ(answerTo(71).first, -1);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:1"}));
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_IDLE);
    acknowledge();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_DELIVERED);
    int32_t kind = -1;
    const std::vector<sSeen> events = seen(takeEvents(kind));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, CSTA_EVENT_DELIVERED);
    releaseByA(true);
    EXPECT_FALSE(remainingEvents().empty()) << "the end of the call reported";
}

namespace
{
// The binding of one-number device `ond`: its ONS, or "" without one.
std::string ondBinding(const char* ond)
{
    SSAL::sOneNumberSvc entry;
    std::snprintf(entry.m_ond, sizeof entry.m_ond, "%s", ond);
    if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) != SSAL::SSAL_OK)
        return "";
    return entry.m_ons;
}
}  // namespace

// The application deflects the offered call to the user's one-number device
// 5552200: the device is bound to the ONS while the call runs on it, the
// call is re-routed there (the SETUP goes to 5552200's contact), and the
// binding goes when the call ends. A device bound to another ONS is refused
// ("invalidDeviceID"): nothing is re-routed, the call stays offered, and the
// other ONS keeps its binding.
TEST_F(CstaOnsRoadTest, DeflectToAOneNumberDeviceBindsItForTheCall)
{
    SSAL::sOneNumberSvc other;
    std::strcpy(other.m_ond, kPlain);
    std::strcpy(other.m_ons, "5552999");
    ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(other), SSAL::SSAL_OK);
    offeredCall();
    auto deflectToOnd = [](cCstaRequest& r) {
        r.setRemoteDevice(kMonitoredB);
        r.setOnsDevice(kPlain);
    };
    ASSERT_TRUE(sendRequest(CSTA_REQ_DEFLECT, 72, deflectToOnd, CSTA_B_MODEL_ID));
    EXPECT_EQ(answerTo(72), (std::pair<int32_t, std::string>{CSTA_RESULT_OPERATION_ERRORS, "invalidDeviceID"}));
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_B_OFFERED);
    EXPECT_EQ(ondBinding(kPlain), "5552999");
    sSent none;
    EXPECT_FALSE(takeSent(none)) << "nothing re-routed";

    ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(kPlain), SSAL::SSAL_OK);
    ASSERT_TRUE(sendRequest(CSTA_REQ_DEFLECT, 73, deflectToOnd, CSTA_B_MODEL_ID));
    EXPECT_EQ(answerTo(73).first, -1);
    EXPECT_EQ(ondBinding(kPlain), kMonitoredB);
    // A hears of the diversion; the SETUP goes to the device.
    std::multiset<std::string> sent;
    std::string called;
    for (int i = 0; i < 2; ++i)
    {
        sSent m;
        ASSERT_TRUE(take(m));
        const bool toA = m.hdr().m_destContext.sameName(m_aContext);
        sent.insert(std::string(toA ? "A:" : "B:") + std::to_string(m.hdr().m_messageId));
        if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP)
            called = reinterpret_cast<const cUceSetup*>(m.body.data())->m_calledParty.m_e164.m_digits;
    }
    EXPECT_EQ(sent, (std::multiset<std::string>{"A:7", "B:1"}));
    EXPECT_EQ(called, kPlain);
    int32_t kind = -1;
    const std::vector<sSeen> events = seen(takeEvents(kind));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].event, CSTA_EVENT_DIVERTED);
    releaseByA();
    EXPECT_FALSE(remainingEvents().empty()) << "the end of the call reported";
    EXPECT_EQ(ondBinding(kPlain), "") << "the binding ends with the call";
}

// Nobody answers the offer within the offered delay: without a mobile client
// the B side accepts the call itself and the SETUP goes on to the desk; for a
// user with a mobile client (5552200) static routing starts and the call is
// re-routed to the mobile client, the first target after the desk.
TEST_F(CstaOnsRoadTest, OfferedTimeOutGoesOnToTheNextTarget)
{
    struct sCase
    {
        const char* name;
        const char* mobile;
        std::multiset<std::string> sent;
        const char* called;
        const char* mobileBoundTo;  // the mobile client's binding while the call runs
    } cases[] = {
        {"no mobile client", nullptr, {"B:1"}, kMonitoredB, ""},
        {"mobile client", kPlain, {"A:7", "B:1"}, kPlain, kMonitoredB},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.mobile)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SVC_ONS_MOBILE_WIFI_SERVICE, c.mobile), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.mobile, SVC_ONS_MOBILE_DESK_SERVICE, kMonitoredB), SDAL::SDAL_OK);
        }
        offeredCall();
        ASSERT_TRUE(s_engine->advanceClock(2000));
        ASSERT_TRUE(s_engine->receiveOne(2000)) << "the offered delay";
        std::multiset<std::string> sent;
        std::string called;
        for (size_t i = 0; i < c.sent.size(); ++i)
        {
            sSent m;
            ASSERT_TRUE(take(m));
            const bool toA = m.hdr().m_destContext.sameName(m_aContext);
            sent.insert(std::string(toA ? "A:" : "B:") + std::to_string(m.hdr().m_messageId));
            if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP)
                called = reinterpret_cast<const cUceSetup*>(m.body.data())->m_calledParty.m_e164.m_digits;
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(called, c.called);
        EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_IDLE);
        EXPECT_EQ(ondBinding(kPlain), c.mobileBoundTo);
        sUceReceived none;
        EXPECT_FALSE(s_ctigate->receiveSent(none) && none.platformType == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
            << "no response: no request waits";
        releaseByA();
        EXPECT_FALSE(remainingEvents().empty()) << "the end of the call reported";
        EXPECT_EQ(ondBinding(kPlain), "");
        if (c.mobile)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SVC_ONS_MOBILE_WIFI_SERVICE, ""), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.mobile, SVC_ONS_MOBILE_DESK_SERVICE, ""), SDAL::SDAL_OK);
        }
    }
}

// The device a call was deflected to does not take it: the one-number
// service catches the device leg's release (busy, also before the device
// acknowledged the SETUP) or ends its ringing when the mobile client's ring
// time is over (no answer) before the associator would end the call, and
// offers the call again at the desk. The device's RELEASE is acknowledged
// whenever it comes. The B side reports OFFERED again and, when nobody
// answers the new offer, accepts it itself: a new SETUP goes to the desk.
// The device's binding is gone; the caller was never released.
TEST_F(CstaOnsRoadTest, AFailedDeviceBringsTheCallBackToTheDesk)
{
    struct sCase
    {
        const char* name;
        bool mobileClient;  // the device is the user's mobile client, with its ring time
        bool rings;  // the device acknowledges the SETUP and rings before it fails
    } cases[] = {{"device busy", false, true},
                 {"device busy before it acknowledged the SETUP", false, false},
                 {"no answer within the ring time", true, true}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.mobileClient)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SVC_ONS_MOBILE_WIFI_SERVICE, kPlain), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SVC_ONS_ROUTING_TIMERS_SERVICE, "20000,8000,20000"),
                      SDAL::SDAL_OK);
        }
        offeredCall();
        ASSERT_TRUE(sendRequest(
            CSTA_REQ_DEFLECT, 74,
            [](cCstaRequest& r) {
                r.setRemoteDevice(kMonitoredB);
                r.setOnsDevice(kPlain);
            },
            CSTA_B_MODEL_ID));
        EXPECT_EQ(answerTo(74).first, -1);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:7", "B:1"})) << "the SETUP to the device";
        ASSERT_EQ(ondBinding(kPlain), kMonitoredB);
        int32_t kind = -1;
        (void)takeEvents(kind);  // the diversion
        if (c.rings)
        {
            acknowledge();
            cUceAddrCompl acm;
            from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
            EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_DELIVERED);
            (void)takeEvents(kind);  // the device rings
        }
        if (!c.rings)
        {
            // A confirms its own SETUP; the busy device refuses at once: its
            // RELEASE carries the busy release reason, which leaves the
            // outgoing half call idle.
            cUceSetupConfirm confirm;
            from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
            cUceRelease busy;
            busy.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE | UCE_MSGPARAM_RELEASE_REASON;
            busy.m_causeValue = 17;
            busy.m_internalReleaseReason = UCE_RELEASE_REASON_BUSY;
            from(false, busy, UCE_MSGTYPE_RELEASE);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:15"})) << "only the device's release acknowledged";
        }
        else if (c.mobileClient)
        {
            ASSERT_TRUE(s_engine->advanceClock(8000));
            ASSERT_TRUE(s_engine->receiveOne(2000)) << "the mobile client's ring time";
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:13"})) << "the device's leg released";
            cUceReleaseAck ack;
            from(false, ack, UCE_MSGTYPE_RELEASEACK);
        }
        else
        {
            cUceRelease busy;
            busy.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
            busy.m_causeValue = 17;
            from(false, busy, UCE_MSGTYPE_RELEASE);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:15"})) << "only the device's release acknowledged";
        }
        EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_B_OFFERED) << "offered again";
        EXPECT_EQ(ondBinding(kPlain), "") << "the device is no longer bound to the call";
        sSent none;
        EXPECT_FALSE(takeSent(none)) << "the caller stays";

        // Nobody answers the new offer: the call goes on to the desk. When
        // A's first offer went to a device that rang, the engine asks A for
        // a new one before the SETUP.
        ASSERT_TRUE(s_engine->advanceClock(2000));
        ASSERT_TRUE(s_engine->receiveOne(2000)) << "the offered delay";
        if (c.rings)
        {
            sSent redirection;
            ASSERT_TRUE(take(redirection));
            EXPECT_TRUE(redirection.hdr().m_destContext.sameName(m_aContext));
            ASSERT_EQ(redirection.hdr().m_messageId, UCE_MSGTYPE_MWC_INFO);
            EXPECT_EQ(
                reinterpret_cast<const cUceMultiWayCallInfo*>(redirection.body.data())->m_info.m_multiWayCallInfoType,
                UCE_MWCI_REDIRECTION);
            static cUceMediaInfo offer;
            offer = cUceMediaInfo();
            offer.m_action = eActionMediaRedirectionAck;
            from(true, offer, UCE_MSGTYPE_MEDIAINFO);
        }
        sSent setup;
        ASSERT_TRUE(take(setup));
        EXPECT_FALSE(setup.hdr().m_destContext.sameName(m_aContext));
        ASSERT_EQ(setup.hdr().m_messageId, UCE_MSGTYPE_SETUP);
        EXPECT_STREQ(reinterpret_cast<const cUceSetup*>(setup.body.data())->m_calledParty.m_e164.m_digits, kMonitoredB);
        // The B side reported the device's failure, then the new offer.
        bool failed = false;
        bool offeredAgain = false;
        for (const sSeen& e : remainingEvents())
        {
            failed = failed || (e.event == CSTA_EVENT_FAILED && e.side == 1 && !offeredAgain);
            offeredAgain = offeredAgain || (e.event == CSTA_EVENT_OFFERED && e.state == CSTA_STATE_OFFERED && e.side == 1);
        }
        EXPECT_TRUE(failed) << "the device's failure reported";
        EXPECT_TRUE(offeredAgain) << "the desk reports the new offer";
        if (c.rings)
            releaseByA();
        else
        {
            // A confirmed its SETUP already: only the desk acknowledges.
            cUceSetupAck setupAck;
            from(false, setupAck, UCE_MSGTYPE_SETUPACK);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:3"}));
            releaseByA(true);
        }
        EXPECT_FALSE(remainingEvents().empty()) << "the end of the call reported";
        EXPECT_EQ(ondBinding(kPlain), "") << "the device's binding ends with the call";
        if (c.mobileClient)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SVC_ONS_MOBILE_WIFI_SERVICE, ""), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SVC_ONS_ROUTING_TIMERS_SERVICE, ""), SDAL::SDAL_OK);
        }
    }
}

// A device that takes the call keeps it: the mobile client answers within
// its ring time and the ring time running out later does nothing; a device
// that refuses the call (cause 21) ends it as its release says, with no
// re-offer.
TEST_F(CstaOnsRoadTest, ADeviceThatAnswersOrRefusesIsNotReoffered)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SVC_ONS_MOBILE_WIFI_SERVICE, kPlain), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SVC_ONS_ROUTING_TIMERS_SERVICE, "20000,8000,20000"), SDAL::SDAL_OK);
    for (const bool answers : {true, false})
    {
        SCOPED_TRACE(answers ? "answered" : "refused");
        offeredCall();
        ASSERT_TRUE(sendRequest(
            CSTA_REQ_DEFLECT, 75,
            [](cCstaRequest& r) {
                r.setRemoteDevice(kMonitoredB);
                r.setOnsDevice(kPlain);
            },
            CSTA_B_MODEL_ID));
        EXPECT_EQ(answerTo(75).first, -1);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:7", "B:1"}));
        acknowledge();
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        if (answers)
        {
            static cUceAnswer answer;
            answer = cUceAnswer();
            from(false, answer, UCE_MSGTYPE_ANSWER);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
            ASSERT_TRUE(s_engine->advanceClock(9000));
            while (s_engine->receiveOneSent())
                ;
            sSent none;
            EXPECT_FALSE(takeSent(none)) << "the answered device keeps the call";
            EXPECT_NE(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_B_OFFERED);
            EXPECT_EQ(ondBinding(kPlain), kMonitoredB);
            releaseByA(true);
        }
        else
        {
            cUceRelease refused;
            refused.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
            refused.m_causeValue = 21;
            from(false, refused, UCE_MSGTYPE_RELEASE);
            EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:13", "B:15"})) << "the call ends";
            cUceReleaseAck ack;
            from(true, ack, UCE_MSGTYPE_RELEASEACK);
            EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
        }
        EXPECT_FALSE(remainingEvents().empty()) << "the end of the call reported";
        // The next case starts without a binding, whatever this one left.
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(kPlain);
    }
    ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SVC_ONS_MOBILE_WIFI_SERVICE, ""), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData(kMonitoredB, SVC_ONS_ROUTING_TIMERS_SERVICE, ""), SDAL::SDAL_OK);
}

// A busy device is reported failed once: the device's release reports it
// (cause busy) and the service's release request that brings the call back
// to the desk adds no second FAILED; DIVERTED and the new offer follow.
TEST_F(CstaOnsRoadTest, ABusyDeviceIsReportedFailedOnce)
{
    offeredCall();
    ASSERT_TRUE(sendRequest(
        CSTA_REQ_DEFLECT, 76,
        [](cCstaRequest& r) {
            r.setRemoteDevice(kMonitoredB);
            r.setOnsDevice(kPlain);
        },
        CSTA_B_MODEL_ID));
    EXPECT_EQ(answerTo(76).first, -1);
    EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:7", "B:1"}));
    int32_t kind = -1;
    (void)takeEvents(kind);  // the diversion
    acknowledge();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    (void)takeEvents(kind);  // the device rings
    cUceRelease busy;
    busy.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
    busy.m_causeValue = 17;
    from(false, busy, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:15"}));
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_B_OFFERED) << "offered again";
    // The call goes on to the desk (A is asked for a new offer first).
    ASSERT_TRUE(s_engine->advanceClock(2000));
    ASSERT_TRUE(s_engine->receiveOne(2000)) << "the offered delay";
    sSent redirection;
    ASSERT_TRUE(take(redirection));
    ASSERT_EQ(redirection.hdr().m_messageId, UCE_MSGTYPE_MWC_INFO);
    static cUceMediaInfo offer;
    offer = cUceMediaInfo();
    offer.m_action = eActionMediaRedirectionAck;
    from(true, offer, UCE_MSGTYPE_MEDIAINFO);
    sSent setup;
    ASSERT_TRUE(take(setup));
    ASSERT_EQ(setup.hdr().m_messageId, UCE_MSGTYPE_SETUP);
    // What the B side reported of the device, up to the new offer.
    std::vector<std::string> reported;
    for (const sSeen& e : remainingEvents())
    {
        reported.push_back(std::to_string(e.event) + ":" + std::to_string(e.cause));
        if (e.event == CSTA_EVENT_OFFERED)
            break;
    }
    const std::string failedPrefix = std::to_string(CSTA_EVENT_FAILED) + ":";
    EXPECT_EQ(std::count_if(reported.begin(), reported.end(),
                            [&](const std::string& r) { return r.rfind(failedPrefix, 0) == 0; }),
              1)
        << ::testing::PrintToString(reported);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), failedPrefix + "15"), 1) << "busy";
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().rfind(std::to_string(CSTA_EVENT_OFFERED) + ":", 0), 0u) << "the new offer";
    releaseByA();
    EXPECT_FALSE(remainingEvents().empty()) << "the end of the call reported";
}

// A one-number device's binding to the user's ONS lasts as long as its part
// of the call: it is gone when a call ends in which the device rang or
// answered, whichever party ends it.
TEST_F(CstaOnsRoadTest, ADevicesBindingEndsWithTheCallItRangOrAnsweredIn)
{
    enum eEnd
    {
        CALLER_HANGS_UP_RINGING,
        CALLER_HANGS_UP_ANSWERED,
        DEVICE_REFUSES,
    };
    struct sCase
    {
        const char* name;
        eEnd end;
    } cases[] = {{"the caller gives up while the device rings", CALLER_HANGS_UP_RINGING},
                 {"the caller hangs up after the device answered", CALLER_HANGS_UP_ANSWERED},
                 {"the ringing device refuses the call", DEVICE_REFUSES}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        offeredCall();
        ASSERT_TRUE(sendRequest(
            CSTA_REQ_DEFLECT, 77,
            [](cCstaRequest& r) {
                r.setRemoteDevice(kMonitoredB);
                r.setOnsDevice(kPlain);
            },
            CSTA_B_MODEL_ID));
        EXPECT_EQ(answerTo(77).first, -1);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:7", "B:1"}));
        ASSERT_EQ(ondBinding(kPlain), kMonitoredB);
        acknowledge();
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_DELIVERED);
        switch (c.end)
        {
        case CALLER_HANGS_UP_ANSWERED:
        {
            static cUceAnswer answer;
            answer = cUceAnswer();
            from(false, answer, UCE_MSGTYPE_ANSWER);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
            EXPECT_EQ(ondBinding(kPlain), kMonitoredB) << "bound while the device is in the call";
            releaseByA(true);
            break;
        }
        case CALLER_HANGS_UP_RINGING:
            releaseByA(true);
            break;
        case DEVICE_REFUSES:
        {
            cUceRelease refused;
            refused.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
            refused.m_causeValue = 21;
            from(false, refused, UCE_MSGTYPE_RELEASE);
            EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:13", "B:15"})) << "the call ends";
            cUceReleaseAck ack;
            from(true, ack, UCE_MSGTYPE_RELEASEACK);
            EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "call deleted";
            break;
        }
        }
        EXPECT_FALSE(remainingEvents().empty()) << "the end of the call reported";
        EXPECT_EQ(ondBinding(kPlain), "") << "the binding ended with the call";
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(kPlain);
    }
}

namespace
{
// The call-management service between the two calls of a transfer: what a
// CSTA side raises for it as request-pending information is relayed to the
// transfer's other call (the information is raised into a call by the
// scripted injection service, as a CSTA side raises it).
class CstaCmsRelayRoadTest : public CstaTransferRoadTest
{
protected:
    // Raises a request-pending information for model 231 in `call`, as side
    // `side` raises it, and runs what the engine sends itself.
    void raisePending(const sCommonContextId& call, int32_t side, bool begin)
    {
        cUceInjectScript script;
        script.event(32, 231)
            .i32(0, CSTAINFO_TYPE_REQUEST_PENDING)
            .i32(4, side)
            .i8(8, begin ? 1 : 0)
            .i32(12, CSTA_REQ_SINGLESTEPTRANSFERCALL)
            .i32(20, CSTA_ESTABLISHED);
        static cUceFacility f;
        ASSERT_TRUE(script.facility(call, CSTA_CTIGATE_ALIAS, f));
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength(), CSTA_CTIGATE_ALIAS));
        sUceReceived got;
        ASSERT_TRUE(s_ctigate->receive(got, 2000)) << "the injection service's answer";
        pump();
    }
    // The relays seen as "<target>:<call side>:<indication>:<active side>:
    // <carried event>:<kind>:<begin>:<request>", the target "first" or
    // "second".
    std::vector<std::string> relays(const sCommonContextId& second) const
    {
        std::vector<std::string> out;
        for (const auto& body : m_cmsRelays)
        {
            auto cms = std::make_unique<cUceCmsInfo>();
            std::memcpy(static_cast<void*>(cms.get()), body.data(), sizeof *cms);
            uint32_t length = 0;
            const auto* item = static_cast<const uint8_t*>(
                encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms->m_items, &length));
            std::string carried = "none";
            if (item != nullptr && length >= 4 + sizeof(sCstaInfoData))
            {
                int32_t id = 0, kind = 0, request = 0;
                std::memcpy(&id, item, 4);
                std::memcpy(&kind, item + 4, 4);
                std::memcpy(&request, item + 4 + 12, 4);
                carried = std::to_string(id) + ":" + std::to_string(kind) + ":" + std::to_string(item[4 + 8]) + ":" +
                          std::to_string(request);
            }
            const std::string target = cms->m_destContext.sameName(m_ctx)    ? "first"
                                       : cms->m_destContext.sameName(second) ? "second"
                                                                             : "?";
            out.push_back(target + ":" + std::to_string(cms->m_callSide) + ":" + std::to_string(cms->m_indication) +
                          ":" + std::to_string(cms->activeSide) + ":" + carried);
        }
        return out;
    }
    // The hunt-group service's information `kind` to the called side of
    // `call` (for a decision: `action`, the pilot kHuntPilot and
    // `newDestination`), raised by the scripted injection service; runs what
    // the engine sends itself.
    void huntGroupInformation(const sCommonContextId& call, int32_t kind, int32_t action = 0,
                              const char* newDestination = "")
    {
        cUceInjectScript script;
        script.event(32, CSTA_B_MODEL_ID).i32(0, kind).i32(4, 1);
        if (kind == CSTAINFO_TYPE_MLHG)
        {
            script.text(8, 16, kHuntPilot).i32(8 + 216, action);
            if (newDestination[0] != '\0')
                script.text(8 + 20, 196, newDestination);
        }
        static cUceFacility f;
        ASSERT_TRUE(script.facility(call, CSTA_CTIGATE_ALIAS, f));
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength(), CSTA_CTIGATE_ALIAS));
        sUceReceived got;
        ASSERT_TRUE(s_ctigate->receive(got, 2000)) << "the injection service's answer";
        pump();
    }
    // The party data (item 4) of a relay: false when it carries none.
    static bool relayedParty(const std::vector<uint8_t>& body, sSynchronizationData& out)
    {
        auto cms = std::make_unique<cUceCmsInfo>();
        std::memcpy(static_cast<void*>(cms.get()), body.data(), sizeof *cms);
        uint32_t length = 0;
        const void* item = encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_SYNC_DATA, cms->m_items, &length);
        if (item == nullptr || length != sizeof out)
            return false;
        std::memcpy(static_cast<void*>(&out), item, sizeof out);
        return true;
    }
    // The transfer's target may ring as long as a test needs: the
    // call-transfer service's no-answer timer is off.
    static void targetRingsWithoutTimeOut()
    {
        if (!s_registrySaved)
            s_savedRegistry = g_uceReadRegistryInt;
        s_registrySaved = true;
        g_uceReadRegistryInt = [](const char* key, int32_t* v) {
            if (std::string(key) == CTSVC::kNoAnswerKey)
            {
                *v = 0;
                return true;
            }
            return s_savedRegistry ? s_savedRegistry(key, v) : false;
        };
    }
    static constexpr const char* kHuntPilot = "5552777";
};
}  // namespace

// Both directions while the second call is being set up: the first call's
// information goes to the second call (named by the call-transfer service's
// set-up report), the second call's to the first (named by its SETUP); each
// relay is one message for model 231 carrying the information whole. Both
// calls go on as before.
TEST_F(CstaCmsRelayRoadTest, RequestPendingReachesTheTransfersOtherCall)
{
    sCommonContextId second{};
    transferToTarget(second);
    if (HasFatalFailure())
        return;
    const std::string sst = std::to_string(CSTA_REQ_SINGLESTEPTRANSFERCALL);
    raisePending(m_ctx, 1, true);
    EXPECT_EQ(relays(second), (std::vector<std::string>{"second:231:3:1:32:7:1:" + sst}));
    m_cmsRelays.clear();
    raisePending(second, 0, false);
    EXPECT_EQ(relays(second), (std::vector<std::string>{"first:231:3:0:32:7:0:" + sst}));
    EXPECT_TRUE(legMessages().empty()) << "no leg hears of a relay";
    EXPECT_EQ(serviceState(m_ctx, CSTA_B_MODEL_ID), CSTA_WAIT_TRANSFER_RESP);
    EXPECT_NE(serviceState(second, CSTA_A_MODEL_ID), -1) << "the second call goes on";
    // The target refuses: the first call has no second call any more, and
    // nothing more is relayed from it.
    cUceRelease busy;
    busy.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    busy.m_causeValue = 17;
    fromLeg(m_cContext, second, 1, busy, UCE_MSGTYPE_RELEASE);
    collectCsta();
    ASSERT_TRUE(callEnds(second)) << "the second call is gone";
    m_cmsRelays.clear();
    raisePending(m_ctx, 1, false);
    EXPECT_TRUE(relays(second).empty()) << "a relay to a call that has gone";
    collectCsta();
    m_toLegs.clear();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    fromLeg(m_bContext, m_ctx, 1, rel, UCE_MSGTYPE_RELEASE);
    cUceReleaseAck ack;
    fromLeg(m_aContext, m_ctx, 0, ack, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call is gone";
    collectCsta();
}

// The hunt group's decision on its way to the second call's called side
// (the transfer's target is a pilot) goes to the first call as well, once,
// whole; there the transferred party's side reports the hunt group's
// queueing from the relay. The same decision in the first call itself is
// not relayed (its sides read it there); a TPCC answer a side of the first
// call passes to the service goes to the second call.
TEST_F(CstaCmsRelayRoadTest, HuntGroupDecisionsOfTheSecondCallReachTheFirst)
{
    sCommonContextId second{};
    transferToTarget(second);
    if (HasFatalFailure())
        return;
    collectCsta();
    m_events.clear();
    const auto queued = [](cUceInjectScript& s) {
        s.event(32, CSTA_B_MODEL_ID)
            .i32(0, CSTAINFO_TYPE_MLHG)
            .i32(4, 1)
            .text(8, 16, "5552777")
            .i32(8 + 216, MLHG_ACTION_QUEUE);
    };
    const auto injectInto = [&](const sCommonContextId& call) {
        cUceInjectScript script;
        queued(script);
        static cUceFacility f;
        ASSERT_TRUE(script.facility(call, CSTA_CTIGATE_ALIAS, f));
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength(), CSTA_CTIGATE_ALIAS));
        sUceReceived got;
        ASSERT_TRUE(s_ctigate->receive(got, 2000)) << "the injection service's answer";
        pump();
    };
    injectInto(second);
    const std::string mlhg = std::to_string(CSTAINFO_TYPE_MLHG);
    ASSERT_EQ(m_cmsRelays.size(), 1u);
    {
        auto cms = std::make_unique<cUceCmsInfo>();
        std::memcpy(static_cast<void*>(cms.get()), m_cmsRelays[0].data(), sizeof *cms);
        EXPECT_TRUE(cms->m_destContext.sameName(m_ctx)) << "to the first call";
        EXPECT_TRUE(cms->m_sourceContextId.sameName(second));
        EXPECT_EQ(cms->m_callSide, 231);
        EXPECT_EQ(cms->m_indication, CMS_IND_CSTA_INFO);
        EXPECT_EQ(cms->activeSide, 1);
        uint32_t length = 0;
        const auto* item = static_cast<const uint8_t*>(
            encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms->m_items, &length));
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(length, sizeof(int32_t) + sizeof(sCstaInfoData));
        int32_t id = 0, kind = 0, action = 0;
        std::memcpy(&id, item, 4);
        std::memcpy(&kind, item + 4, 4);
        std::memcpy(&action, item + 4 + 8 + 216, 4);
        EXPECT_EQ(id, EvUCECstaInfo);
        EXPECT_EQ(kind, CSTAINFO_TYPE_MLHG);
        EXPECT_EQ(action, MLHG_ACTION_QUEUE);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(item + 4 + 8)), "5552777");
    }
    collectCsta();
    std::multiset<int32_t> reported;
    for (const sSeen& e : m_events)
        reported.insert(e.event);
    EXPECT_EQ(reported.count(CSTA_EVENT_QUEUED), 1u) << "the transferred party's side reports the queueing";
    EXPECT_EQ(reported.count(CSTA_EVENT_DELIVERED), 1u);
    m_cmsRelays.clear();
    injectInto(m_ctx);
    EXPECT_TRUE(m_cmsRelays.empty()) << "the first call's sides read it themselves";
    collectCsta();
    // The TPCC service's answer, which a side of the first call passes to
    // the service, goes to the second call.
    {
        cUceInjectScript script;
        script.event(32, 231).i32(0, CSTAINFO_TYPE_TPCC_RESPONSE).i32(4, 0).i32(8, 4);
        static cUceFacility f;
        ASSERT_TRUE(script.facility(m_ctx, CSTA_CTIGATE_ALIAS, f));
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength(), CSTA_CTIGATE_ALIAS));
        sUceReceived got;
        ASSERT_TRUE(s_ctigate->receive(got, 2000));
        pump();
        ASSERT_EQ(m_cmsRelays.size(), 1u);
        auto cms = std::make_unique<cUceCmsInfo>();
        std::memcpy(static_cast<void*>(cms.get()), m_cmsRelays[0].data(), sizeof *cms);
        EXPECT_TRUE(cms->m_destContext.sameName(second));
        EXPECT_EQ(cms->activeSide, 0);
        m_cmsRelays.clear();
    }
    collectCsta();
    // The target refuses; the first call ends when B hangs up there.
    cUceRelease busy;
    busy.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    busy.m_causeValue = 17;
    fromLeg(m_cContext, second, 1, busy, UCE_MSGTYPE_RELEASE);
    collectCsta();
    ASSERT_TRUE(callEnds(second)) << "the second call is gone";
    m_toLegs.clear();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    fromLeg(m_bContext, m_ctx, 1, rel, UCE_MSGTYPE_RELEASE);
    cUceReleaseAck ack;
    fromLeg(m_aContext, m_ctx, 0, ack, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call is gone";
    collectCsta();
}

// The hunt group's decisions in the second call come to the first call
// with the party the second call reached (its called side's party data):
// the transferred party's side shows the pilot and the hunted member under
// that party's display, and takes the member a queued call is dequeued to
// and the member that answers a parallel hunt from it. A relay to the
// second call carries no party data.
TEST_F(CstaCmsRelayRoadTest, TheSecondCallsCalledPartyComesWithItsHuntGroupDecisions)
{
    constexpr const char* kMember = "5552778";
    constexpr const char* kOtherMember = "5552779";
    const std::string called = kPlain;  // the second call's called party
    targetRingsWithoutTimeOut();
    sCommonContextId second{};
    transferToTarget(second);
    if (HasFatalFailure())
        return;
    collectCsta();
    m_events.clear();
    m_elements.clear();
    struct sStep
    {
        const char* what;
        int32_t kind;
        int32_t action;
        const char* newDestination;
        int32_t cause;               // of the DIVERTED the transferred party's side reports
        std::string reportedDn;      // its new destination
        bool calledPartysDisplay;    // the new destination shown under the called party's display
        bool fromPilot;              // diverted from the pilot, shown under the called party's display
    };
    const sStep steps[] = {
        {"hunted to a member", CSTAINFO_TYPE_MLHG, MLHG_ACTION_HUNT, kMember, 28, kMember, true, true},
        {"dequeued", CSTAINFO_TYPE_MLHG, MLHG_ACTION_DEQUEUE, "", 28, called, true, false},
        {"hunted to another member", CSTAINFO_TYPE_MLHG, MLHG_ACTION_HUNT, kOtherMember, 28, kOtherMember, true,
         true},
        {"a parallel-rung member answered", CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED, 0, "", 28, called, false,
         false},
        {"hunted to the first member again", CSTAINFO_TYPE_MLHG, MLHG_ACTION_HUNT, kMember, 28, kMember, true, true},
        {"a simultaneously rung device answered", CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED, 0, "", 65, called, true,
         false},
    };
    for (const sStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        m_cmsRelays.clear();
        huntGroupInformation(second, step.kind, step.action, step.newDestination);
        ASSERT_EQ(m_cmsRelays.size(), 1u);
        auto party = std::make_unique<sSynchronizationData>();
        if (relayedParty(m_cmsRelays[0], *party))
        {
            EXPECT_EQ(std::string(party->internalDisplay.m_number.m_numInfo.m_number.getDn()), called)
                << "the party the second call reached";
        }
        else
        {
            ADD_FAILURE() << "the called party's data does not come with the information";
        }
        collectCsta();
        EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_TRANSFERRING);
        std::vector<const cCstaEventElement*> diverted;
        for (const auto& e : m_elements)
        {
            int32_t id = -1;
            if (e->getEvent(id) && id == CSTA_EVENT_DIVERTED)
                diverted.push_back(e.get());
        }
        ASSERT_EQ(diverted.size(), 1u);
        int32_t cause = -1;
        EXPECT_TRUE(diverted[0]->getCause(cause));
        EXPECT_EQ(cause, step.cause);
        sCstaDeviceInfo destination;
        ASSERT_TRUE(diverted[0]->getNewDestinationDevice(destination));
        EXPECT_EQ(std::string(destination.deviceID.getDn()), step.reportedDn);
        if (step.calledPartysDisplay)
        {
            EXPECT_EQ(std::string(destination.m_display.m_numInfo.m_number.getDn()), called)
                << "the new destination's display";
        }
        if (step.fromPilot)
        {
            sCstaDeviceInfo diverting;
            ASSERT_TRUE(diverted[0]->getDivertingDevice(diverting));
            EXPECT_EQ(std::string(diverting.deviceID.getDn()), kHuntPilot);
            EXPECT_EQ(std::string(diverting.m_display.m_numInfo.m_number.getDn()), called) << "the pilot's display";
        }
        m_events.clear();
        m_elements.clear();
    }
    // What the first call's side passes to the service goes to the second
    // call without party data.
    m_cmsRelays.clear();
    {
        cUceInjectScript script;
        script.event(32, 231).i32(0, CSTAINFO_TYPE_TPCC_RESPONSE).i32(4, 0).i32(8, 4);
        static cUceFacility f;
        ASSERT_TRUE(script.facility(m_ctx, CSTA_CTIGATE_ALIAS, f));
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength(), CSTA_CTIGATE_ALIAS));
        sUceReceived got;
        ASSERT_TRUE(s_ctigate->receive(got, 2000));
        pump();
    }
    ASSERT_EQ(m_cmsRelays.size(), 1u);
    auto none = std::make_unique<sSynchronizationData>();
    EXPECT_FALSE(relayedParty(m_cmsRelays[0], *none));
    collectCsta();
    cUceRelease busy;
    busy.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    busy.m_causeValue = 17;
    fromLeg(m_cContext, second, 1, busy, UCE_MSGTYPE_RELEASE);
    collectCsta();
    ASSERT_TRUE(callEnds(second)) << "the second call is gone";
    m_toLegs.clear();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    fromLeg(m_bContext, m_ctx, 1, rel, UCE_MSGTYPE_RELEASE);
    cUceReleaseAck ack;
    fromLeg(m_aContext, m_ctx, 0, ack, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the first call is gone";
    collectCsta();
}

// Within one call both CSTA sides read the information themselves: nothing
// is relayed.
TEST_F(CstaCmsRelayRoadTest, NothingIsRelayedWithoutATransfer)
{
    answered();
    m_toLegs.clear();
    raisePending(m_ctx, 1, true);
    EXPECT_TRUE(m_cmsRelays.empty());
    raisePending(m_ctx, 1, false);
    EXPECT_TRUE(m_cmsRelays.empty());
    collectCsta();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    fromLeg(m_bContext, m_ctx, 1, rel, UCE_MSGTYPE_RELEASE);
    cUceReleaseAck ack;
    fromLeg(m_aContext, m_ctx, 0, ack, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), -1) << "the call is gone";
    collectCsta();
}

namespace
{
constexpr const char* kSupervisor = "5552999";
constexpr int32_t kSilmModel = 226;  // the barge-in supervisor's monitoring model
constexpr int32_t kBargeInFromCsta = 2;
constexpr int32_t kFlowTransmit = 1;
constexpr int32_t kFlowBoth = 3;

// A monitored call that a supervisor's silent monitoring follows: the
// monitoring service's reports to the CSTA sides are raised by the scripted
// injection service (CSTA information 6 for model 231), its barge-in request
// to the conference controller (service 189, platform/scc) comes as the
// multi-way call information it sends. The controller's answer to the
// supervisor's call and its leg messages come back to the test as the
// engine's own messages.
class CstaSilmRoadTest : public CstaInjectedInfoRoadTest
{
protected:
    static sCommonContextId supervisorCall()
    {
        sCommonContextId c{};
        c.contextName[0] = 0x5C;
        c.contextName[1] = 0x01;
        c.contextType = 90;
        return c;
    }
    // The monitoring service's report `type` with `cause` to the call's
    // CSTA sides.
    void report(int32_t type, int32_t cause = 0)
    {
        cUceInjectScript s;
        s.event(32, 231).i32(0, CSTAINFO_TYPE_SILENT_MONITOR).i32(8, type).i32(12, cause);
        EXPECT_EQ(inject(s), 1);
    }
    // The barge-in request as the monitoring service sends it, to `to`.
    static std::unique_ptr<cUceMultiWayCallInfo> bargeInRequest(const sCommonContextId& into, int32_t targetSide,
                                                                 const char* targetDn, const char* supervisor,
                                                                 int32_t bargeInType = kBargeInFromCsta)
    {
        auto msg = std::make_unique<cUceMultiWayCallInfo>();
        msg->m_messageId = UCE_MSGTYPE_MWC_INFO;
        msg->m_sourceAliasName.set(my_logical_name);
        msg->m_callSide = 189;
        msg->m_svcInitRequest.m_startService = 1;
        msg->m_svcInitRequest.m_startServiceId = 189;
        msg->m_info.m_multiWayCallInfoType = UCE_MWCI_SCC_BARGEIN_REQ;
        sMwciSccBargeInReq& r = msg->m_info.m_mwciSpeData.m_sccBargeInReq;
        r.m_ctxToBargeIn = into;
        r.m_uceAlias.set(my_logical_name);
        r.m_bargeInType = bargeInType;
        r.m_targetSide = targetSide;
        r.m_targetDn.setDn(targetDn);
        r.m_requesterContext = supervisorCall();
        r.m_requesterAlias.set(my_logical_name);
        r.m_requesterModel = kSilmModel;
        r.m_supervisor.set(supervisor, false);
        return msg;
    }
    void deliverTo(const sCommonContextId& call, cUceMultiWayCallInfo& msg)
    {
        msg.m_destContext = call;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &msg, cUceMultiWayCallInfo::kFixedLength));
    }
    // A barge-in request that reaches a supervisor's own call, a plain call
    // from kPlainCaller (`family` names its legs), and names the answered
    // monitored call; the request the controller there passes on.
    struct sSupervisorsRequest
    {
        sCommonContextId monitored{}, monitoredA{}, monitoredB{}, supervisors{};
        std::unique_ptr<cUceMultiWayCallInfo> passed;
    };
    void throughTheSupervisorsCall(sSupervisorsRequest& road, int32_t side, const char* supervisor, uint8_t family,
                                   int32_t bargeInType = kBargeInFromCsta)
    {
        answered();
        report(SILMON_TYPE_SILM_IN_PROGRESS);
        road.monitored = m_ctx;
        road.monitoredA = m_aContext;
        road.monitoredB = m_bContext;
        m_aContext.contextName[0] = family;
        m_bContext.contextName[0] = static_cast<uint8_t>(family + 0x10);
        sendSetup(kPlain, kPlainCaller);
        acknowledge();
        road.supervisors = m_ctx;
        auto req = bargeInRequest(road.monitored, side, kMonitored, supervisor, bargeInType);
        sMwciSccBargeInReq& r = req->m_info.m_mwciSpeData.m_sccBargeInReq;
        r.m_requesterContext = sCommonContextId{};
        r.m_requesterAlias.set("");
        deliverTo(road.supervisors, *req);
        sSent forwarded;
        ASSERT_TRUE(take(forwarded, 2000));
        ASSERT_EQ(forwarded.hdr().m_messageId, UCE_MSGTYPE_MWC_INFO);
        ASSERT_GE(forwarded.body.size(), size_t{cUceMultiWayCallInfo::kFixedLength});
        road.passed = std::make_unique<cUceMultiWayCallInfo>();
        std::memcpy(static_cast<void*>(road.passed.get()), forwarded.body.data(), cUceMultiWayCallInfo::kFixedLength);
    }
    void checkCallerBargedIn(const sSupervisorsRequest& road);
    // The supervisor's call, then the monitored call, released.
    void endBoth(const sSupervisorsRequest& road)
    {
        releaseByA(true);
        m_ctx = road.monitored;
        m_aContext = road.monitoredA;
        m_bContext = road.monitoredB;
        endCall();
    }
    // The engine's own messages until none comes: the answers to the
    // supervisor's call (`to`) are kept in `answers`, what the controller
    // tells the controller of the supervisor's call (its circuit, call side
    // 189) in s_toldSupervisor, the media information sent to the
    // monitored call's legs (moving the phones onto the conference's
    // circuit) in s_legMedia, the rest in `rest`.
    static inline std::vector<sUceMWCInfo> s_toldSupervisor;
    static inline std::vector<sSent> s_legMedia;
    static void ownMessages(std::vector<sUceMWCInfo>& answers, std::vector<sSent>& rest,
                            const sCommonContextId& to = supervisorCall())
    {
        sSent m;
        while (takeSent(m))
        {
            if (m.hdr().m_messageId == UCE_MSGTYPE_MEDIAINFO)
            {
                s_legMedia.push_back(m);
                continue;
            }
            if (m.hdr().m_messageId == UCE_MSGTYPE_MWC_INFO && m.hdr().m_destContext.sameName(to) &&
                m.body.size() >= offsetof(cUceMultiWayCallInfo, m_info) + sizeof(sUceMWCInfo))
            {
                sUceMWCInfo info;
                std::memcpy(static_cast<void*>(&info), m.body.data() + offsetof(cUceMultiWayCallInfo, m_info),
                            sizeof info);
                if (m.hdr().m_callSide == 189)
                {
                    EXPECT_TRUE(m.hdr().m_sourceContext.isNull());
                    s_toldSupervisor.push_back(info);
                    continue;
                }
                EXPECT_EQ(m.hdr().m_callSide, kSilmModel);
                EXPECT_TRUE(m.hdr().m_sourceContext.isNull()) << "no sender context to answer with a release";
                answers.push_back(info);
                continue;
            }
            rest.push_back(m);
        }
    }
    static std::vector<SSAL::sParticipant> participantsOf(const sCommonContextId& ctx, uint32_t& confId)
    {
        SSAL::sSsalContextId id;
        std::memcpy(id.m_name, ctx.contextName, sizeof id.m_name);
        id.m_type = ctx.contextType;
        SSAL::SsalList<SSAL::sConfData> entries;
        std::vector<SSAL::sParticipant> out;
        confId = 0;
        if (SSAL::SsalConfDataModifier::getConfDataEntry(id, entries) != SSAL::SSAL_OK || entries.size() != 1)
            return out;
        confId = entries.begin()->m_confId;
        SSAL::SsalList<SSAL::sParticipant> ps;
        if (SSAL::SsalConfDataModifier::confDataGetParticipants(confId, ps) == SSAL::SSAL_OK)
            for (const SSAL::sParticipant& p : ps)
                out.push_back(p);
        return out;
    }
    static std::string numbers(const std::vector<SSAL::sParticipant>& ps)
    {
        std::string out;
        for (const SSAL::sParticipant& p : ps)
            out += std::string(uceGetText(p.m_participantDn, sizeof p.m_participantDn)) + "/" +
                   std::to_string(p.m_side) + " ";
        return out;
    }
    bool changeConnection(uint32_t id, int32_t flow, int32_t model = CSTA_A_MODEL_ID)
    {
        return sendRequest(
            CSTA_REQ_CHANGECONNECTIONINFORMATION, id,
            [&](cCstaRequest& r) {
                r.setMediaType(1);
                r.setFlowDirection(flow);
            },
            model);
    }
};
}  // namespace

// The supervisor of a silent monitoring barges in after the application
// asked for it: the A side waits for the change (29), the conference
// controller sets up the barge-in conference (the supervisor, the monitored
// caller's partner, the caller), both CSTA sides hear of it, the A side
// answers the request positively, reports the conference and is in
// Conferencing; the supervisor's call gets the conference's id. Then the
// application turns the supervisor's media to whisper through the
// controller (one positive answer) and the call ends: nothing is left of
// the conference.
TEST_F(CstaSilmRoadTest, BargeInThroughTheConferenceControllerThenWhisper)
{
    answered();
    report(SILMON_TYPE_SILM_IN_PROGRESS);
    expectStates(CSTA_SILM_IN_PROGRESS, CSTA_SILM_IN_PROGRESS);
    report(SILMON_TYPE_SILM_RESUME, 14);
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_IN_SILENT_MONITOR);
    allEvents();
    ASSERT_TRUE(changeConnection(41, kFlowBoth));
    EXPECT_EQ(serviceState(m_ctx, CSTA_A_MODEL_ID), CSTA_A_SILMON_CHANGE_CONINFO_IN_PROGRESS);

    auto req = bargeInRequest(m_ctx, 1, kMonitored, kSupervisor);
    deliverTo(m_ctx, *req);
    expectResponse(41, -1, "", 2);
    // The answer to the supervisor's call is taken before the engine runs
    // on (it would answer a message for a call it does not hold itself).
    std::vector<sUceMWCInfo> answers;
    std::vector<sSent> rest;
    s_legMedia.clear();
    s_toldSupervisor.clear();
    ownMessages(answers, rest);
    for (const sSent& m : rest)
        ADD_FAILURE() << "message " << m.hdr().m_messageId << " to a leg";
    // The conference's media: each monitored phone is offered its own
    // talking port of the media server's circuit, and the supervisor's
    // call is told the circuit for its own port.
    ASSERT_EQ(s_legMedia.size(), 2u);
    std::set<std::string> ports;
    for (const sSent& m : s_legMedia)
    {
        ASSERT_GE(m.body.size(), offsetof(cUceMediaInfo, m_sdpNegotiator) + sizeof(cSdpNegotiator));
        const bool toA = m.hdr().m_destContext.sameName(m_aContext);
        EXPECT_TRUE(toA || m.hdr().m_destContext.sameName(m_bContext)) << "media information to no leg of the call";
        auto sdp = std::make_unique<cSdpNegotiator>();
        std::memcpy(static_cast<void*>(sdp.get()), m.body.data() + offsetof(cUceMediaInfo, m_sdpNegotiator), sizeof *sdp);
        char text[512] = {};
        sdp->getRawSDP(text, sizeof text);
        const std::string raw(text);
        EXPECT_NE(raw.find("o=mediasrv "), std::string::npos) << raw;
        EXPECT_NE(raw.find("a=sendrecv"), std::string::npos) << "not a talking port\n" << raw;
        const auto at = raw.find("m=audio ");
        ports.insert(at == std::string::npos ? "" : raw.substr(at, raw.find(' ', at + 8) - at));
    }
    EXPECT_EQ(ports.size(), 2u) << "the parties share a port";
    ASSERT_EQ(s_toldSupervisor.size(), 1u);
    EXPECT_EQ(s_toldSupervisor[0].m_multiWayCallInfoType, UCE_MWCI_SCC_BARGEIN_RESP);
    EXPECT_EQ(std::string(s_toldSupervisor[0].m_mwciSpeData.m_sccBargeInResp.m_connectionId).rfind("ms", 0), 0u)
        << s_toldSupervisor[0].m_mwciSpeData.m_sccBargeInResp.m_connectionId;
    const auto seenNow = allEvents();
    EXPECT_EQ(eventsText(seenNow), "12/36/3 12/36/3 ") << "CONFERENCED for both monitored parties";
    expectStates(CSTA_CONFERENCING, CSTA_CONFERENCING);
    uint32_t confId = 0;
    const auto members = participantsOf(m_ctx, confId);
    EXPECT_EQ(numbers(members), std::string(kSupervisor) + "/0 " + kMonitoredB + "/1 " + kMonitored + "/0 ");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].m_multiWayCallInfoType, UCE_MWCI_SCC_BARGEIN_RESP);
    EXPECT_EQ(answers[0].m_mwciSpeData.m_sccBargeInResp.m_result, 0);
    EXPECT_EQ(answers[0].m_conferenceId, confId);
    EXPECT_NE(confId, 0u);
    EXPECT_EQ(s_toldSupervisor[0].m_conferenceId, confId);

    // Whisper: the application turns the media of the called party's
    // connection in the conference one way (the calling side has no number
    // of its own here, see the conference road test); the controller
    // answers through the called side's half call.
    ASSERT_TRUE(changeConnection(42, kFlowTransmit, CSTA_B_MODEL_ID));
    expectResponse(42, -1, "", 2);
    const auto info = allEvents();
    EXPECT_EQ(eventsText(info), "15/2/3 15/2/3 ") << "CALLINFORMATION for both monitored parties";
    expectStates(CSTA_CONFERENCING, CSTA_CONFERENCING);
    // A direction the controller does not know is refused by it: the
    // request is answered negatively, the conference stays.
    ASSERT_TRUE(changeConnection(43, 0, CSTA_B_MODEL_ID));
    expectResponse(43, 3, "generic");
    allEvents();
    expectStates(CSTA_CONFERENCING, CSTA_CONFERENCING);
    EXPECT_EQ(participantsOf(m_ctx, confId).size(), 3u);

    endCall();
    EXPECT_EQ(participantsOf(m_ctx, confId).size(), 0u) << "the conference ends with the call";
    EXPECT_EQ(confId, 0u);
}

// Barge-in requests the controller cannot carry out: each is answered to
// the supervisor's call with the failure and its reason; no conference is
// written, the CSTA sides hear nothing and stay in SilmInProgress. A second
// barge-in into a call that has one is refused and leaves the first.
TEST_F(CstaSilmRoadTest, RefusedBargeInsAreAnsweredAndChangeNothing)
{
    answered();
    report(SILMON_TYPE_SILM_IN_PROGRESS);
    expectStates(CSTA_SILM_IN_PROGRESS, CSTA_SILM_IN_PROGRESS);
    const struct
    {
        const char* name;
        int32_t side;
        const char* target;
        const char* supervisor;
        int32_t bargeInType;
        int32_t reason;
    } cases[] = {
        {"no such half call", 3, kMonitored, kSupervisor, kBargeInFromCsta, SCC_BARGEIN_BAD_REQUEST},
        {"no supervisor", 1, kMonitored, "", kBargeInFromCsta, SCC_BARGEIN_BAD_REQUEST},
        {"unknown barge-in type", 1, kMonitored, kSupervisor, 5, SCC_BARGEIN_BAD_REQUEST},
        {"the target is not that side's party", 2, kMonitored, kSupervisor, kBargeInFromCsta, SCC_BARGEIN_NO_CALL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto req = bargeInRequest(m_ctx, c.side, c.target, c.supervisor);
        req->m_info.m_mwciSpeData.m_sccBargeInReq.m_bargeInType = c.bargeInType;
        deliverTo(m_ctx, *req);
        std::vector<sUceMWCInfo> answers;
        std::vector<sSent> rest;
        ownMessages(answers, rest);
        EXPECT_TRUE(rest.empty());
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].m_multiWayCallInfoType, UCE_MWCI_SCC_BARGEIN_RESP);
        EXPECT_EQ(answers[0].m_mwciSpeData.m_sccBargeInResp.m_result, 1);
        EXPECT_EQ(answers[0].m_mwciSpeData.m_sccBargeInResp.m_reason, c.reason);
        EXPECT_EQ(answers[0].m_conferenceId, 0u);
        uint32_t confId = 0;
        EXPECT_TRUE(participantsOf(m_ctx, confId).empty());
        EXPECT_TRUE(allEvents().empty());
        expectStates(CSTA_SILM_IN_PROGRESS, CSTA_SILM_IN_PROGRESS);
    }
    // The called party is barged into; a second supervisor is refused.
    auto first = bargeInRequest(m_ctx, 2, kMonitoredB, kSupervisor);
    deliverTo(m_ctx, *first);
    std::vector<sUceMWCInfo> answers;
    std::vector<sSent> rest;
    ownMessages(answers, rest);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].m_mwciSpeData.m_sccBargeInResp.m_result, 0);
    allEvents();
    expectStates(CSTA_CONFERENCING, CSTA_CONFERENCING);
    uint32_t confId = 0;
    EXPECT_EQ(numbers(participantsOf(m_ctx, confId)),
              std::string(kSupervisor) + "/0 " + kMonitored + "/0 " + kMonitoredB + "/1 ");
    auto second = bargeInRequest(m_ctx, 1, kMonitored, "5552998");
    deliverTo(m_ctx, *second);
    answers.clear();
    ownMessages(answers, rest);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].m_mwciSpeData.m_sccBargeInResp.m_reason, SCC_BARGEIN_ALREADY_BRIDGED);
    uint32_t after = 0;
    EXPECT_EQ(numbers(participantsOf(m_ctx, after)),
              std::string(kSupervisor) + "/0 " + kMonitored + "/0 " + kMonitoredB + "/1 ");
    EXPECT_EQ(after, confId);
    EXPECT_TRUE(rest.empty());
    endCall();
    EXPECT_TRUE(participantsOf(m_ctx, after).empty());
}

// The barge-in supervisor's request names neither the supervisor nor a half
// call: the monitored party is the agent's model that answered (the calling
// side's leg, 197, or the agent's session, 69, with the calling party's
// number) and the supervisor is the caller of the call the request left;
// the barge-in is made as for a request that names both.
TEST_F(CstaSilmRoadTest, ASupervisorsRequestByTheAgentsLegBargesTheCallerIn)
{
    sSupervisorsRequest road;
    throughTheSupervisorsCall(road, 197, "", 0xA8);
    checkCallerBargedIn(road);
}

TEST_F(CstaSilmRoadTest, ASupervisorsRequestByTheAgentsSessionBargesTheCallerIn)
{
    sSupervisorsRequest road;
    throughTheSupervisorsCall(road, 69, "", 0xA9);
    checkCallerBargedIn(road);
}

// An on-demand supervisor names the agent's side by number: 0 the calling
// side (the monitored party here), asked from the phone's toggle key.
TEST_F(CstaSilmRoadTest, AnOndemandSupervisorsRequestBySideBargesTheCallerIn)
{
    constexpr int32_t kBargeInFromSilentPhone = 3;
    sSupervisorsRequest road;
    throughTheSupervisorsCall(road, 0, "", 0xAA, kBargeInFromSilentPhone);
    checkCallerBargedIn(road);
}

// The passed request names the supervisor's call's caller; the monitored
// call's conference holds it, its partner and the monitored party.
void CstaSilmRoadTest::checkCallerBargedIn(const sSupervisorsRequest& road)
{
    EXPECT_EQ(road.passed->m_info.m_mwciSpeData.m_sccBargeInReq.m_supervisor.get(), kPlainCaller);
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, road.passed.get(), cUceMultiWayCallInfo::kFixedLength));
    std::vector<sUceMWCInfo> answers;
    std::vector<sSent> rest;
    ownMessages(answers, rest, road.supervisors);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].m_mwciSpeData.m_sccBargeInResp.m_result, 0);
    uint32_t confId = 0;
    EXPECT_EQ(numbers(participantsOf(road.monitored, confId)),
              std::string(kPlainCaller) + "/0 " + kMonitoredB + "/1 " + kMonitored + "/0 ");
    allEvents();
    endBoth(road);
    EXPECT_TRUE(participantsOf(road.monitored, confId).empty());
}

// The request reaches the supervisor's own call (as the monitoring service
// sends it there) and names the monitored call: the controller there passes
// it on to the monitored call with a start of itself, naming the
// supervisor's call for the answer; the barge-in is made in the monitored
// call and answered to the supervisor's call.
TEST_F(CstaSilmRoadTest, ARequestInTheSupervisorsCallGoesOnToTheMonitoredCall)
{
    sSupervisorsRequest road;
    throughTheSupervisorsCall(road, 1, kSupervisor, 0xA7);
    const cUceMultiWayCallInfo* msg = road.passed.get();
    ASSERT_NE(msg, nullptr);
    EXPECT_TRUE(msg->m_destContext.sameName(road.monitored));
    EXPECT_TRUE(msg->m_sourceContext.isNull());
    EXPECT_EQ(msg->m_callSide, 189);
    EXPECT_EQ(msg->m_svcInitRequest.m_startService, 1);
    EXPECT_EQ(msg->m_svcInitRequest.m_startServiceId, 189);
    const sMwciSccBargeInReq& passed = msg->m_info.m_mwciSpeData.m_sccBargeInReq;
    EXPECT_TRUE(passed.m_requesterContext.sameName(road.supervisors));
    EXPECT_EQ(passed.m_requesterModel, kSilmModel);
    EXPECT_EQ(passed.m_supervisor.get(), kSupervisor) << "the supervisor named stays";
    uint32_t confId = 0;
    EXPECT_TRUE(participantsOf(road.supervisors, confId).empty()) << "nothing is bridged in the supervisor's call";
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, road.passed.get(), cUceMultiWayCallInfo::kFixedLength));
    std::vector<sUceMWCInfo> answers;
    std::vector<sSent> rest;
    ownMessages(answers, rest, road.supervisors);
    EXPECT_TRUE(rest.empty());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].m_mwciSpeData.m_sccBargeInResp.m_result, 0);
    EXPECT_EQ(participantsOf(road.monitored, confId).size(), 3u);
    EXPECT_EQ(answers[0].m_conferenceId, confId);
    allEvents();
    EXPECT_EQ(serviceState(road.monitored, CSTA_A_MODEL_ID), CSTA_CONFERENCING);
    // Both calls end; the conference goes with the monitored call.
    endBoth(road);
    EXPECT_TRUE(participantsOf(road.monitored, confId).empty());
}
