// Shared by the tests of the CSTA plug-in's areas (services/csta/*/test).
// A call of the in-process engine for handler tests of the CSTA plug-in:
// the plug-in's core on the engine's service host, a fake "ctigate_G1"
// whose messages the tests decode, and a probe service that runs a test's
// code inside the call (on a FACILITY addressed to it, or as pre-processor
// of an event raised for a half call). Each suite derives its own fixture.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CstaCallId.h"
#include "CstaClearConnection.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEntry.h"
#include "CstaFakeCtigateClient.h"
#include "CstaFsm.h"
#include "CstaMarshalled.h"
#include "CstaHuntGroupStates.h"
#include "CstaMlhg.h"
#include "CstaOnsInfo.h"
#include "CstaModels.h"
#include "CstaPcData.h"
#include "CstaSilm.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaTransferResponse.h"
#include "CstaTransferStates.h"
#include "DalDb.h"
#include "SdalSvcData.h"
#include "SsalConfData.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceEvent.h"
#include "UceFacility.h"
#include "UceFakeSm.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr uceModelID_t kProbeModel = 60;
constexpr const char* kCaller = "5552301";
// Status indication 3 of the call: which side is held.
constexpr uint64_t kASideHeld = 0x80000;
constexpr uint64_t kBSideHeld = 0x100000;

using Body = std::function<void(UceEvent*, UceDistributor*)>;

// A service of the call that runs the test's code inside it: on a FACILITY
// addressed to it, or as a pre-processor of an event raised for a half call
// (so that the distributor names that half call as the event's owner).
class cProbe : public UceSvcModel
{
public:
    cProbe() : UceSvcModel(kProbeModel, 10) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (action)
            action(event, d);
    }
    int handle_preprocess(uceModelID_t, eUceEventID, UceDistributor* d) override
    {
        if (pre)
            pre(d->get_current_event(), d);
        return 0;
    }
    Body action;
    Body pre;
};

struct sEv
{
    int32_t event;
    int32_t cause;
    int32_t state;
};

// The message that cstaMakeCurrentRequest makes the current one.
inline std::vector<uint8_t>& cstaRequestMessage()
{
    static std::vector<uint8_t> message;
    return message;
}

// Makes the request the current message of the event (read as the event's
// CSTA request) for the rest of the body that inSide runs.
inline bool cstaMakeCurrentRequest(cCstaRequest& req)
{
    VArray bytes(1);
    req.Flatten(bytes);
    std::vector<uint8_t>& message = cstaRequestMessage();
    message.assign(bytes.GetBaseAddr(), bytes.GetBaseAddr() + bytes.UsedBufferSize());
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(message.data());
    UceCurrentMsglen = bytes.UsedBufferSize();
    return CstaReadCurrentRequest();
}

class cCstaInCallFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // 2005 distributes calls as an ACD.
        ASSERT_NO_FATAL_FAILURE(startEngine("cstatransfer_", "endpoint 1 8 auth=1 public=2001 sub=2001\nalias 2001 1\n"
                                                             "endpoint 5 8 attrs4=4096\nalias 2005 5\nendpoint 3 8\nalias 2003 3\n"));
        // A hunt-group agent with the CSTA service, phone type 2.
        ASSERT_EQ(SDAL::sdalSeedServiceData("2006", SDAL::SDAL_SVC_CSTA, "1,0,2"), SDAL::SDAL_OK);
    }
    // The suite's translation data (`seed`, in the seed file's form) and
    // node database in a fresh directory of the process, then the engine
    // with the plug-in and the probe on its service host, the fake
    // signalling manager and the caller.
    static void startEngine(const char* dirPrefix, const std::string& seed)
    {
        const std::string dir = vyttest::makeTempDirForProcess(dirPrefix);
        XLA::xlaSetDbPath(dir + "/translation.db");
        DAL::dalSetDbPath(dir + "/node.db");
        std::ofstream(dir + "/seed.txt") << seed;
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(dir + "/seed.txt", error), 0) << error;
        s_engine = new cUceTestEngine("uce1", "", true);
        s_ctigate = new cCstaFakeCtigate(CSTA_FAKE_CTIGATE);
        ASSERT_TRUE(s_ctigate->ready());
        InitUCEService(&s_engine->serviceHost());
        s_probe = new cProbe;
        ASSERT_EQ(s_engine->serviceHost().register_service(s_probe), 0);
        ASSERT_TRUE(uceSeedSubscriber(901, kCaller, ""));
    }
    static void TearDownTestSuite()
    {
        delete s_ctigate;
        delete s_engine;
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath("");
    }
    void SetUp() override
    {
        s_probe->action = nullptr;
        s_probe->pre = nullptr;
        drain();
        cUceSetup setup = uceSubscriberSetup(++s_tag, kCaller);
        setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_calledParty.m_e164.m_digits, "5559999");
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_ctx = s_engine->lastContext();
    }

    static void drain()
    {
        sUceReceived stale;
        while (s_ctigate->receiveSent(stale))
            ;
    }
    // The side's block as the side model selects it (event bundling off
    // unless the suite keeps the state the side model gives), then the
    // body; the record is stored back into the call afterwards.
    static void select(int32_t side, int32_t state, UceEvent* e, UceDistributor* d)
    {
        svc_context = nullptr;
        UceRWcontext->getServicesContext(svc_context);
        ASSERT_TRUE(CstaInitContext(side, e, state, d));
        if (s_bundlingOff)
            svc_data->m_common.m_bundlingState = CSTA_BUNDLING_OFF;
    }
    void inSide(int32_t side, int32_t state, const Body& body)
    {
        bool ran = false;
        s_probe->action = [&](UceEvent* e, UceDistributor* d) {
            ran = true;
            // A request made current by the body (cstaMakeCurrentRequest) is the current
            // message only while the body runs.
            cUceBaseMsg* const message = UceCurrentMsg;
            const uint32_t length = UceCurrentMsglen;
            select(side, state, e, d);
            body(e, d);
            if (UceCurrentMsg == reinterpret_cast<cUceBaseMsg*>(cstaRequestMessage().data()))
            {
                UceCurrentMsg = message;
                UceCurrentMsglen = length;
            }
            svc_context->setCstaPcData(svc_data);
        };
        cUceFacility f;
        auto& h = *reinterpret_cast<cUceBaseMsg*>(&f);
        h.m_messageId = UCE_MSGTYPE_FACILITY;
        h.m_sourceContext.contextName[0] = 0x55;
        h.m_destContext = m_ctx;
        h.m_sourceAliasName.set("uagate11");
        h.m_callSide = kProbeModel;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength()));
        s_probe->action = nullptr;
        ASSERT_TRUE(ran);
    }
    // Runs `body` while the distributor processes `eventId` for half call
    // `owner` (1 incoming, 2 outgoing, 3 associator); the owner itself does
    // not get the event.
    void asOwner(int32_t side, int32_t state, uceModelID_t owner, int32_t eventId, const Body& prepare,
                 const Body& body, const std::function<void(UceCallEvent&)>& fill = nullptr)
    {
        bool ran = false;
        inSide(side, state, [&](UceEvent* e, UceDistributor* d) {
            prepare(e, d);
            // 1: registered already by an earlier run on this call.
            ASSERT_LE(d->register_for_preprocessing(owner, eventId, s_probe, false), 1);
            s_probe->pre = [&](UceEvent* ev, UceDistributor* dist) {
                if (ran)
                    return;
                ran = true;
                select(side, state, ev, dist);
                body(ev, dist);
                svc_context->setCstaPcData(svc_data);
                dist->block_current_event_processing();
            };
            UceEventHandle<UceCallEvent> raised;
            ASSERT_TRUE(raised.get());
            raised->set_event_id(static_cast<eUceEventID>(eventId));
            raised->set_owner_model_id(owner);
            if (fill)
                fill(*raised.get());
            ASSERT_EQ(raised.raise_event_on_distr(d), 0);
        });
        s_probe->pre = nullptr;
        ASSERT_TRUE(ran);
    }

    // Every event the engine sent the fake signalling manager so far, up to
    // a mark behind them (receiveSent: however late a loaded machine
    // relays them, none is left behind and no quiet wait is needed); `each`
    // sees every decoded element.
    static std::vector<sEv> takeEvents(const std::function<void(const cCstaEventElement&)>& each = nullptr)
    {
        std::vector<sEv> out;
        sUceReceived got;
        while (s_ctigate->receiveSent(got))
        {
            if (got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
                continue;
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            int32_t kind = 0;
            EXPECT_TRUE(CstaUnflattenBundleHead(cursor, remaining, kind));
            while (remaining > 0)
            {
                cCstaEventElement ev;
                if (!ev.Unflatten(cursor, remaining))
                {
                    ADD_FAILURE() << "bundle does not decode";
                    break;
                }
                sEv e{-1, -1, -1};
                ev.getEvent(e.event);
                ev.getCause(e.cause);
                ev.getState(e.state);
                out.push_back(e);
                if (each)
                    each(ev);
            }
        }
        return out;
    }
    static void expectEvents(const std::vector<sEv>& want)
    {
        const auto got = takeEvents();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
        {
            SCOPED_TRACE("event " + std::to_string(i));
            EXPECT_EQ(got[i].event, want[i].event);
            EXPECT_EQ(got[i].cause, want[i].cause);
            EXPECT_EQ(got[i].state, want[i].state);
        }
    }
    // The next response of the fake CTI server; the wait only bounds a
    // response that never comes (a loaded machine can take seconds).
    // The next response that reaches the fake ctigate within `timeoutMs`;
    // anything else it receives meanwhile (a bundle of events an earlier
    // step's flush timer sent late, a message of another kind) is passed by.
    static bool takeResponse(cCstaResponse& rsp, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            sUceReceived got;
            if (left.count() <= 0 || !s_ctigate->receive(got, static_cast<int>(left.count())))
                return false;
            if (got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
                continue;
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            if (rsp.Unflatten(cursor, remaining) && remaining == 0)
                return true;
        }
    }
    // The next response is a refusal of the category with the text.
    static void expectRefusal(cCstaResponse& rsp, const char* text, int32_t category)
    {
        ASSERT_TRUE(takeResponse(rsp));
        int32_t v = -1;
        EXPECT_TRUE(rsp.getCstaResultCategory(v));
        EXPECT_EQ(v, category);
        char got[64] = {};
        EXPECT_TRUE(rsp.getCstaResultValue(got, sizeof got));
        EXPECT_STREQ(got, text);
    }
    static void expectRefused(const char* text, int32_t category, int32_t request)
    {
        cCstaResponse rsp;
        ASSERT_NO_FATAL_FAILURE(expectRefusal(rsp, text, category));
        int32_t v = -1;
        EXPECT_TRUE(rsp.getRequest(v));
        EXPECT_EQ(v, request);
    }
    static void expectAccepted(int32_t cause)
    {
        cCstaResponse rsp;
        ASSERT_TRUE(takeResponse(rsp));
        int32_t v = -1;
        EXPECT_FALSE(rsp.getCstaResultCategory(v));
        EXPECT_TRUE(rsp.getCause(v));
        EXPECT_EQ(v, cause);
    }
    static void expectNoResponse()
    {
        sUceReceived none;
        while (s_ctigate->receiveSent(none))
            EXPECT_NE(none.platformType, static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL)) << "no response";
    }
    // Marks the side as answering an application's request.
    static void pending(int32_t request, uint32_t id)
    {
        g_pCstaSvcCtx->m_request = request;
        g_pCstaSvcCtx->m_requestId = id;
        g_pCstaSvcCtx->m_sourceContext = {};
        g_pCstaSvcCtx->m_sourceContext.contextName[0] = 0x77;
        g_pCstaSvcCtx->m_sourceContext.contextType = UCE_CONTEXT_TYPE_CSTA;
    }
    // Makes `request` the current message (a CSTA request) of the event for
    // the rest of the body, and the side's pending one.
    static void current(int32_t request, uint32_t id)
    {
        cCstaRequest req;
        sCommonContextId source{};
        source.contextName[0] = 0x77;
        source.contextType = UCE_CONTEXT_TYPE_CSTA;
        req.setsourceContext(source);
        sAliasName alias{};
        alias.set(CSTA_CTIGATE_ALIAS);
        req.setsourceAliasName(alias);
        req.setcallSide(CSTA_A_MODEL_ID);
        req.setRequest(request);
        req.setRequestId(id);
        EXPECT_TRUE(cstaMakeCurrentRequest(req));
        pending(request, id);
    }
    // A fresh transfer picture of the side: flags, D1's side, held parties.
    static void transfer(uint64_t flags, int32_t transferringSide, uint64_t held3 = 0, uint64_t flags2 = 0)
    {
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_flags = flags;
        side.m_flags2 = flags2;
        side.m_transferringSide = transferringSide;
        side.m_currentCstaCause = 0;
        for (int32_t r = 0; r < CSTA_LAST_DEVICE; ++r)
        {
            side.m_device[r].init();
            side.m_device[r].infoAvailability = 1;
            side.m_device[r].deviceID.setDn("20" + std::to_string(r));
        }
        UceRWcontext->clearStatusIndication3(kASideHeld | kBSideHeld | 0x40 | 0x2000000000000ull);
        UceRWcontext->setStatusIndication3(held3);
        UceRWcontext->clearBufferedReleaseMsg();
    }
    // Internal displays that tell the two call sides apart: call side 0
    // shows kSideShown[0], call side 1 kSideShown[1]; cleared again after.
    static constexpr const char* kSideShown[2] = {"5551001", "5552002"};
    static void showSidesApart()
    {
        for (const int32_t callSide : {0, 1})
        {
            sUceDisplayInfo display;
            display.init();
            display.m_number.m_numInfo.m_number.setDn(kSideShown[callSide]);
            ASSERT_NE(UceRWcontext->setInternalDisplay(display, static_cast<uceModelID_t>(callSide)), 0);
        }
    }
    static void clearSideDisplays()
    {
        for (const int32_t callSide : {0, 1})
        {
            sUceDisplayInfo empty;
            empty.init();
            UceRWcontext->setInternalDisplay(empty, static_cast<uceModelID_t>(callSide));
        }
    }
    // The number the role's display shows.
    static std::string shownNumber(int32_t role)
    {
        return std::string(g_pCstaSvcCtx->m_device[role].m_display.m_numInfo.m_number.getDn());
    }
    // The current event carries this CSTA information.
    static void cstaInfo(UceEvent* e, int32_t kind, std::initializer_list<std::pair<size_t, int32_t>> words)
    {
        auto* call = dynamic_cast<UceCallEvent*>(e);
        ASSERT_NE(call, nullptr);
        std::memset(call->get_data(), 0, sizeof(sCstaInfoData));
        std::memcpy(call->get_data(), &kind, sizeof kind);
        for (const auto& [at, value] : words)
            std::memcpy(call->get_data() + at, &value, sizeof value);
    }
    // The raised event carries multi-way call information of `type`.
    static void mwcInfo(UceCallEvent& call, int32_t type, int32_t responseCode = 0, bool answered = true)
    {
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_multiWayCallInfoType = type;
        info->m_mwciSpeData.m_transferResult.m_responseCode = responseCode;
        info->m_mwciSpeData.m_transferResult.m_transferToAnswered = answered ? 1 : 0;
        std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info);
    }
    // Runs `body` on multi-way call information of `type` raised by the A
    // half call (event 25).
    void onMwcInfo(int32_t side, const Body& prepare, const Body& body, int32_t type, int32_t responseCode = 0)
    {
        asOwner(side, CSTA_WAIT_TRANSFER_RESP, 1, EvUCEMWCInfoA, prepare, body,
                [&](UceCallEvent& call) { mwcInfo(call, type, responseCode); });
    }
    static std::vector<int32_t> raisedIds(UceDistributor* d)
    {
        std::vector<int32_t> out;
        std::vector<UceEvent*> events;
        UceEvent* ev = nullptr;
        while (d->event_stack().pop(ev))
            events.push_back(ev);
        // The queue is first-in first-out: put the events back in the order
        // they were taken so that reading them leaves the queue as it was.
        for (UceEvent* e : events)
        {
            out.push_back(e->get_event_id());
            d->event_stack().push(e);
        }
        return out;
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cCstaFakeCtigate* s_ctigate = nullptr;
    static inline cProbe* s_probe = nullptr;
    static inline uint8_t s_tag = 0x40;
    static inline bool s_bundlingOff = true;
    sCommonContextId m_ctx{};
};

[[maybe_unused]] sCommonContextId contextOf(uint8_t first)
{
    sCommonContextId c{};
    c.contextName[0] = first;
    c.contextType = 55;
    return c;
}
}  // namespace
