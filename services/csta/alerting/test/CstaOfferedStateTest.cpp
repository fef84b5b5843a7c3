// The B side's Offered state inside a call of the in-process engine: the
// application's answers (clear, accept, deflect) and the offered delay,
// the accept made on the application's behalf, the deflect to a
// one-number device with its binding, and the one-number service's static
// routing from the mobile client to the desk, the cell and voice mail.
// Events and responses reach the fake "ctigate_G1"; what the plug-in asks
// of the inbound one-number service is read off the distributor.
#include <gtest/gtest.h>

#include "CstaInCallFixture.h"
#include "CstaOffered.h"
#include "CstaOnsTable.h"
#include "CstaProcessing.h"
#include "CstaRelease.h"
#include "CstaServiceRequests.h"
#include "CstaSetupStates.h"
#include "CstaTimers.h"
#include "CstaTraceFile.h"
#include "CstaYrvo.h"
#include "SdalCallForwardDefault.h"
#include "SsalOneNumberSvc.h"
#include "SvcFeatureStatus.h"
#include "SvcOnsDevices.h"
#include "VytTm.h"

namespace
{
constexpr uint64_t kSubUnregistered = 0x800;  // status indication 3: the desk is not registered
// 2002's one-number service: active, inbound-outbound, its desk device 2006.
constexpr const char* kOnsService = "2006|1|0|0";

// A request the plug-in raised for another service of the call.
struct sRaised
{
    int32_t id;
    int32_t owner;
    int32_t onsRequest;  // -1 unless a one-number-service request
};

// The answer the application sees: accepted with a cause, refused with a
// category and text, or none.
struct sAnswer
{
    int32_t category;  // -1 accepted, -2 none
    const char* text;
    int32_t cause;
};

class CstaOfferedStateTest : public cCstaInCallFixture
{
protected:
    static void SetUpTestSuite()
    {
        // 2001 calls 2002, the one-number-service user (the B side); 2003 a
        // plain target (also the user's mobile client where a test says
        // so); 2004 reached only while registered; 5999 untranslatable.
        ASSERT_NO_FATAL_FAILURE(startEngine("cstaoffered_",
                                            "endpoint 1 8 auth=1 public=2001 sub=2001\nalias 2001 1\nsubscriber 2001 2001\n"
                                            "endpoint 2 8 auth=1 public=2002 sub=2002\nalias 2002 2\nsubscriber 2002 2002\n"
                                            "endpoint 3 8\nalias 2003 3\nendpoint 4 8 attrs=0x1000\nalias 2004 4\n"
                                            "endpoint 6 8\nalias 2006 6\nendpoint 7 8\nalias 2007 7\n"
                                            "code 0 2 endpoint 0 4 4\n"));
        // 2002 is monitored; its one-number service is inbound-outbound.
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, 0, 97), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2002", 97, "1,1,2"), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_ONS_DESK_DEVICE, kOnsService), SDAL::SDAL_OK);
        s_tag = 0x20;
    }
    void TearDown() override
    {
        g_cstaDelayAtONSOfferedState = 2000;
        for (const auto& [dn, service] : std::initializer_list<std::pair<const char*, int32_t>>{
                 {"2002", SVC_ONS_MOBILE_WIFI_SERVICE}, {"2003", SVC_ONS_MOBILE_DESK_SERVICE},
                 {"2003", SVC_ONS_MOBILE_CELL_SERVICE}, {"2002", SVC_CF_VOICE_MAIL_SERVICE},
                 {"2002", SVC_CFW_IMMEDIATE_SERVICE}, {"2002", SVC_DND_SERVICE},
                 {"2003", SVC_ONS_ROUTING_TIMERS_SERVICE}})
            SDAL::sdalSeedServiceData(dn, service, "");
        SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_ONS_DESK_DEVICE, kOnsService);
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("2003");
    }

    // The B side offered: 2001 calls 2002, Offered after `previous`, the
    // offered timer running, a buffered SETUP to 2002, nothing else set.
    static cUceSetup& offered(int32_t previous = CSTA_DELIVERED)
    {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_calledParty.setE164Address("2002");
        setup.m_bDoNotForward = 1;
        setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_DO_NOT_FWD;
        EXPECT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        UceRWcontext->clearBufferedReleaseMsg();
        UceRWcontext->clearStatusIndication3(kSubUnregistered | 0x100);
        UceRWcontext->clearStatusIndication4(UCE_IND4_VIRTUAL_DESK);
        UceRWcontext->clearStatusIndication(UCE_IND_ESR_YRVO_AUTOPILOT);
        UceRWcontext->clearAssociatedDevice(1);
        for (sCstaaPcSpecificData& side : svc_data->m_side)
        {
            side.m_flags = 0;
            side.m_flags2 = 0;
        }
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        for (auto [role, dn] : {std::pair<int32_t, const char*>{CSTA_A_PARTY, "2001"}, {CSTA_B_PARTY, "2002"},
                                {CSTA_LAST_REDIRECTING, "2002"}})
        {
            side.m_device[role].init();
            side.m_device[role].infoAvailability = 1;
            side.m_device[role].deviceID.setDn(dn);
        }
        side.m_device[CSTA_NEW_DESTINATION].init();
        side.m_remoteAddr.init();
        side.m_currentState = CSTA_B_OFFERED;
        side.m_previousState = previous;
        side.m_mlhgAction = 0;
        sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
        common.m_no_ReOffer = 0;
        common.m_aSideActive = 0;
        common.m_forwardCount = 0;
        common.m_yrvoCurrentTarget = CSTA_YRVO_NONE;
        for (char* field : {common.m_yrvoDeskDn, common.m_yrvoOnsSubscriber})
            std::memset(field, 0, 16);
        std::memset(common.m_yrvoCellNumber, 0, sizeof common.m_yrvoCellNumber);
        std::memset(common.m_yrvoVmDn, 0, sizeof common.m_yrvoVmDn);
        std::memset(common.m_yrvoOnsOnd, 0, sizeof common.m_yrvoOnsOnd);
        EXPECT_EQ(CstaCreateTimer(CSTA_B_MODEL_ID, CSTA_EV_CSTA_TIMEOUT, 60000), 0);
        return setup;
    }
    static void agent(int32_t type = 2)
    {
        sAssociatedDevice device;
        device.init();
        device.m_type = type;
        device.m_number.m_numInfo.m_number.setDn("2002");
        ASSERT_EQ(UceRWcontext->setAssociatedDevice(device, 1), 1);
    }
    // `request` as the event's CSTA request (with clear-with-busy when asked).
    static void request(int32_t kind, uint32_t id, bool clearWithBusy = false)
    {
        current(kind, id);
        if (clearWithBusy)
            CstaGetCurrMsgCstaReq()->setClearWithBusy(true);
    }
    static bool timerRunning() { return VytTmTimerNumber(g_pCstaSvcCtx->m_timerId) != 0; }

    static std::vector<sRaised> raisedOn(UceDistributor* d)
    {
        std::vector<sRaised> out;
        std::vector<UceEvent*> events;
        UceEvent* ev = nullptr;
        while (d->event_stack().pop(ev))
            events.push_back(ev);
        for (auto it = events.rbegin(); it != events.rend(); ++it)
        {
            UceEvent* e = *it;
            sRaised r{e->get_event_id(), e->get_owner_model_id(), -1};
            auto* call = dynamic_cast<UceCallEvent*>(e);
            if (call && r.id == EvUCECstaInfo)
            {
                auto info = std::make_unique<sCstaInfoData>();
                std::memcpy(static_cast<void*>(info.get()), call->get_data(), sizeof(sCstaInfoData));
                if (info->m_CstaInfoType == CSTAINFO_TYPE_ONS_REQUEST)
                {
                    sCstaOnsRequestData data;
                    std::memcpy(static_cast<void*>(&data), info->m_data, sizeof data);
                    r.onsRequest = data.m_request;
                }
            }
            out.push_back(r);
            d->event_stack().push(e);
        }
        return out;
    }
    // The one-number-service requests raised so far in this run.
    static std::vector<int32_t> onsRequests(UceDistributor* d)
    {
        std::vector<int32_t> out;
        for (const sRaised& r : raisedOn(d))
            if (r.owner == CSTA_ONS_INBOUND_MODEL_ID && r.onsRequest >= 0)
                out.push_back(r.onsRequest);
        return out;
    }
    static bool raised(UceDistributor* d, int32_t id)
    {
        for (const sRaised& r : raisedOn(d))
            if (r.id == id)
                return true;
        return false;
    }
    static std::string text(const char* field, size_t n) { return std::string(field, strnlen(field, n)); }

    // Everything that reached the fake signalling manager: the answer (and
    // never a second one), then the events in their order.
    static void expectOutcome(const sAnswer& a, const std::vector<sEv>& events)
    {
        std::vector<std::unique_ptr<cCstaResponse>> responses;
        std::vector<sEv> got;
        sUceReceived msg;
        while (s_ctigate->receiveSent(msg))
        {
            const uint8_t* cursor = msg.body.data();
            size_t remaining = msg.body.size();
            if (msg.platformType == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
            {
                auto rsp = std::make_unique<cCstaResponse>();
                EXPECT_TRUE(rsp->Unflatten(cursor, remaining));
                responses.push_back(std::move(rsp));
                continue;
            }
            if (msg.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
                continue;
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
                got.push_back(e);
            }
        }
        ASSERT_EQ(responses.size(), a.category == -2 ? 0u : 1u) << "one answer per request";
        if (a.category != -2)
        {
            int32_t v = -1;
            if (a.category == -1)
            {
                EXPECT_FALSE(responses[0]->getCstaResultCategory(v)) << "accepted";
                EXPECT_TRUE(responses[0]->getCause(v));
                EXPECT_EQ(v, a.cause);
            }
            else
            {
                EXPECT_TRUE(responses[0]->getCstaResultCategory(v));
                EXPECT_EQ(v, a.category);
                char value[64] = {};
                EXPECT_TRUE(responses[0]->getCstaResultValue(value, sizeof value));
                EXPECT_STREQ(value, a.text);
            }
        }
        ASSERT_EQ(got.size(), events.size());
        for (size_t i = 0; i < events.size(); ++i)
        {
            SCOPED_TRACE("event " + std::to_string(i));
            EXPECT_EQ(got[i].event, events[i].event);
            EXPECT_EQ(got[i].cause, events[i].cause);
            EXPECT_EQ(got[i].state, events[i].state);
        }
    }
};

constexpr sAnswer kNoAnswer{-2, nullptr, 0};
constexpr sAnswer accepted(int32_t cause) { return {-1, nullptr, cause}; }
constexpr sAnswer refused(int32_t category, const char* text) { return {category, text, 0}; }
constexpr const char* kPrivilege = "privilegeViolationSpecifiedDevice";
}  // namespace


// Every request kind in Offered, from an application on a desk that is not
// one-number routed: where the side goes, what the application is told,
// what the inbound one-number service is asked and what is reported.
TEST_F(CstaOfferedStateTest, RequestTable)
{
    struct sCase
    {
        const char* name;
        int32_t kind;
        bool clearWithBusy;
        const char* ons;  // remote address: destination, or ONS of a pair
        const char* ond;  // OND of the pair (null: plain)
        bool unregistered;
        int next;
        sAnswer answer;
        std::vector<int32_t> onsRequests;
        std::vector<sEv> events;
        bool timerAfter;
    } cases[] = {
        {"clear", CSTA_REQ_CLEARCONNECTION, false, nullptr, nullptr, false, CSTA_RELEASING, accepted(2), {}, {}, true},
        {"clear with busy", CSTA_REQ_CLEARCONNECTION, true, nullptr, nullptr, false, CSTA_RELEASING, accepted(2), {}, {},
         true},
        {"hold", CSTA_REQ_HOLDCALL, false, nullptr, nullptr, false, -1, refused(0, kPrivilege), {}, {}, true},
        {"seamless handover", CSTA_REQ_SEAMLESS_HANDOVER, false, nullptr, nullptr, false, -1, refused(0, kPrivilege), {},
         {}, true},
        {"cancel handover", CSTA_REQ_CANCEL_SEAMLESS_HANDOVER, false, nullptr, nullptr, false, -1, refused(0, kPrivilege),
         {}, {}, true},
        {"beyond the kinds", CSTA_REQ_MAX, false, nullptr, nullptr, false, -1, refused(0, kPrivilege), {}, {}, true},
        {"accept", CSTA_REQ_ACCEPTCALL, false, "2002", nullptr, false, CSTA_DELIVERED, accepted(2),
         {CSTA_REQ_ACCEPTCALL}, {}, false},
        {"accept of another ONS", CSTA_REQ_ACCEPTCALL, false, "2003", nullptr, false, CSTA_DELIVERED,
         refused(0, "generic"), {CSTA_REQ_ACCEPTCALL}, {}, false},
        {"accept, desk unregistered", CSTA_REQ_ACCEPTCALL, false, "2002", nullptr, true, CSTA_B_OFFERED,
         refused(3, "resourceOutOfService"), {}, {}, true},
        {"accept without re-offer, desk unregistered", CSTA_REQ_ACCEPTCALL_NO_REOFFER, false, "2002", nullptr, true,
         CSTA_DELIVERED, refused(3, "resourceOutOfService"), {CSTA_REQ_ACCEPTCALL_NO_REOFFER}, {}, false},
        {"deflect", CSTA_REQ_DEFLECT, false, "2003", nullptr, false, CSTA_DELIVERED, accepted(2), {44},
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, false},
        {"deflect to nowhere", CSTA_REQ_DEFLECT, false, "5999", nullptr, false, CSTA_B_OFFERED,
         refused(0, "invalidDestination"), {}, {}, true},
        {"deflect to nowhere, no re-offer", CSTA_REQ_DEFLECT_NO_REOFFER, false, "5999", nullptr, false, CSTA_DELIVERED,
         refused(0, "invalidDestination"), {CSTA_REQ_ACCEPTCALL}, {}, false},
        {"deflect to an unregistered OND", CSTA_REQ_DEFLECT, false, "2002", "2004", false, CSTA_B_OFFERED,
         refused(3, "resourceOutOfService"), {}, {}, true},
        {"deflect of the ONS to itself", CSTA_REQ_DEFLECT, false, "2002", "2002", false, CSTA_DELIVERED, accepted(2),
         {CSTA_REQ_ACCEPTCALL}, {}, false},
        {"static routing asked, none possible", CSTA_REQ_YRVO_START_STATIC_ROUTING, false, nullptr, nullptr, false,
         CSTA_DELIVERED, kNoAnswer, {CSTA_REQ_ACCEPTCALL}, {}, false},
    };
    g_cstaDelayAtONSOfferedState = 2500;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
            cUceSetup& setup = offered();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            if (c.ond)
                side.m_remoteAddr.setOnsOnd(c.ons, c.ond);
            else if (c.ons)
                side.m_remoteAddr.setDest(c.ons);
            if (c.unregistered)
                UceRWcontext->setStatusIndication3(kSubUnregistered);
            request(c.kind, 80, c.clearWithBusy);
            EXPECT_EQ(CstaBOfferedRequest(e, d), c.next);
            EXPECT_EQ(onsRequests(d), c.onsRequests);
            EXPECT_EQ(timerRunning(), c.timerAfter);
            if (c.kind == CSTA_REQ_CLEARCONNECTION)
            {
                // The release carries user busy only when the application
                // cleared with busy.
                cUceRelease* release = nullptr;
                ASSERT_EQ(UceRWcontext->getBufferedReleaseMsg(release), 0);
                ASSERT_NE(release, nullptr);
                EXPECT_EQ(release->m_causeValue, c.clearWithBusy ? 17 : 16);
            }
            if (c.next == CSTA_DELIVERED)
            {
                EXPECT_EQ(side.m_previousState, CSTA_B_OFFERED) << "a later return comes back to the offer";
            }
            if (c.kind == CSTA_REQ_ACCEPTCALL && c.next == CSTA_B_OFFERED)
            {
                EXPECT_TRUE(side.m_flags2 & CSTA2_REOFFER_NO_AUTOPILOT);
            }
            if (!c.events.empty())
            {
                // The diverted call: both sides marked, the SETUP forwardable
                // again (no binding for a desk without OND).
                EXPECT_TRUE(svc_data->m_side[0].m_flags & CSTA_DEFLECT);
                EXPECT_TRUE(side.m_flags & CSTA_FORWARD_IN_PROGRESS);
                EXPECT_EQ(setup.m_bDoNotForward, 0);
                EXPECT_TRUE(UceRWcontext->checkStatusIndication3(0x100));
            }
            const bool released = raised(d, EvUCEReleaseReqB) || raised(d, EvUCEReleaseReqA) ||
                                  raised(d, EvUCEReleaseReqS);
            EXPECT_EQ(released, c.next == CSTA_RELEASING);
            CstaStopTimer();
        });
        expectOutcome(c.answer, c.events);
    }
}

// An event without a CSTA request changes nothing and is not answered.
TEST_F(CstaOfferedStateTest, NoRequestIsNotAnswered)
{
    inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
        offered();
        pending(CSTA_REQ_ACCEPTCALL, 81);
        cUceBaseMsg* saved = UceCurrentMsg;
        UceCurrentMsg = nullptr;
        CstaReadCurrentRequest();
        UceCurrentMsg = saved;
        EXPECT_EQ(CstaBOfferedRequest(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_TRUE(onsRequests(d).empty());
        EXPECT_TRUE(timerRunning()) << "the offer still runs";
        CstaStopTimer();
    });
    expectOutcome(kNoAnswer, {});
}

// A distributed hunt-group agent must answer without re-offer: its plain
// ACCEPTCALL and its DEFLECT to a bound OND are refused and become the
// offered time-out, an accept without re-offer (31) for the agent; a
// parallel-ringing member may not deflect without OND. An unregistered
// agent that accepts without re-offer is released for a re-hunt.
TEST_F(CstaOfferedStateTest, DistributedAgentAnswers)
{
    struct sCase
    {
        const char* name;
        int32_t kind;
        const char* ond;
        int32_t mlhgAction;
        bool unregistered;
        sAnswer answer;
        std::vector<int32_t> onsRequests;
        bool rehunt;
        std::vector<sEv> events;
    } cases[] = {
        {"accept", CSTA_REQ_ACCEPTCALL, nullptr, 0, false, refused(0, kPrivilege), {CSTA_REQ_ACCEPTCALL_NO_REOFFER},
         false, {}},
        {"accept without re-offer", CSTA_REQ_ACCEPTCALL_NO_REOFFER, nullptr, 0, false, accepted(2),
         {CSTA_REQ_ACCEPTCALL_NO_REOFFER}, false, {}},
        {"accept without re-offer, unregistered", CSTA_REQ_ACCEPTCALL_NO_REOFFER, nullptr, 0, true,
         refused(3, "resourceOutOfService"), {}, true, {}},
        {"deflect to a bound OND", CSTA_REQ_DEFLECT, "2003", 0, false, refused(0, kPrivilege),
         {CSTA_REQ_ACCEPTCALL_NO_REOFFER}, false, {}},
        {"deflect without OND, parallel ringing", CSTA_REQ_DEFLECT, nullptr, MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING,
         false, refused(0, kPrivilege), {CSTA_REQ_ACCEPTCALL_NO_REOFFER}, false, {}},
        {"deflect without OND", CSTA_REQ_DEFLECT, nullptr, 0, false, accepted(2), {44}, false,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
            offered();
            ASSERT_NO_FATAL_FAILURE(agent());
            g_pCstaSvcCtx->m_mlhgAction = c.mlhgAction;
            if (c.ond)
                g_pCstaSvcCtx->m_remoteAddr.setOnsOnd("2002", c.ond);
            else
                g_pCstaSvcCtx->m_remoteAddr.setDest(c.kind == CSTA_REQ_DEFLECT ? "2003" : "2002");
            if (c.unregistered)
                UceRWcontext->setStatusIndication3(kSubUnregistered);
            request(c.kind, 82);
            CstaBOfferedRequest(e, d);
            EXPECT_EQ(onsRequests(d), c.onsRequests);
            EXPECT_EQ(raised(d, EvUCEReleaseReqS), c.rehunt);
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_no_ReOffer != 0, c.kind != CSTA_REQ_ACCEPTCALL && c.kind != CSTA_REQ_DEFLECT
                                                                 ? true
                                                                 : c.answer.category >= 0);
            CstaStopTimer();
        });
        expectOutcome(c.answer, c.events);
    }
}

// The accept the plug-in makes itself when the offered delay runs out:
// kind 24, the state before the offer back; refused when the user has a
// call on its one-number device already: FAILED (cause 15) on the B side and
// on a monitored A side, the B leg released, CONNECTIONCLEARED, Idle (1).
TEST_F(CstaOfferedStateTest, OfferedTimeoutAcceptsOrRefusesAnExistingOndCall)
{
    for (bool ondCall : {false, true})
    {
        SCOPED_TRACE(ondCall ? "call on the OND" : "no call on the OND");
        ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_ONS_DESK_DEVICE, ondCall ? "2006|1|0|0|1" : kOnsService),
                  SDAL::SDAL_OK);
        inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
            offered(CSTA_IDLE);
            g_pCstaSvcCommonCtx->m_aSideActive = 1;
            g_pCstaSvcCtx->m_currentEvent = CSTA_EV_CSTA_TIMEOUT;
            EXPECT_EQ(CstaBOfferedOrYrvoTimeout(e, d), CSTA_IDLE);
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_no_ReOffer, 1);
            if (ondCall)
            {
                EXPECT_TRUE(onsRequests(d).empty());
                EXPECT_TRUE(raised(d, EvUCEReleaseReqB) || raised(d, EvUCEReleaseReqS));
            }
            else
            {
                EXPECT_EQ(onsRequests(d), std::vector<int32_t>{24});
                EXPECT_EQ(g_pCstaSvcCtx->m_currentState, CSTA_IDLE);
                EXPECT_EQ(g_pCstaSvcCtx->m_previousState, CSTA_B_OFFERED);
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags2 & CSTA2_DONT_TERMINATE_FOR_ONS)
                    << "the offer came from Idle: the side stays for the one-number service";
            }
            g_pCstaSvcCommonCtx->m_aSideActive = 0;
        });
        if (ondCall)
            expectOutcome(kNoAnswer, {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED},
                                      {CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED},
                                      {CSTA_EVENT_CONNECTIONCLEARED, 15, CSTA_STATE_NULL}});
        else
            expectOutcome(kNoAnswer, {});
    }
}

// An ACCEPTCALL for a call from the called user's own one-number device:
// FAILED (cause 15), the B leg released, Releasing, no answer.
TEST_F(CstaOfferedStateTest, AcceptOfACallFromTheUsersOwnOnd)
{
    inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
        offered();
        std::strcpy(g_pCstaSvcCtx->m_device[CSTA_A_PARTY].OND.m_address, "2002");
        g_pCstaSvcCtx->m_remoteAddr.setDest("2002");
        request(CSTA_REQ_ACCEPTCALL, 83);
        EXPECT_EQ(CstaBOfferedRequest(e, d), CSTA_RELEASING);
        EXPECT_TRUE(onsRequests(d).empty());
        EXPECT_TRUE(raised(d, EvUCEReleaseReqB) || raised(d, EvUCEReleaseReqS));
        EXPECT_FALSE(timerRunning());
    });
    expectOutcome(kNoAnswer, {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED}});
}

// A deflect to a one-number device binds it to the ONS in the one-number-
// service table; an OND bound to another ONS is refused ("invalidDeviceID")
// and the call offered again, the table unchanged.
TEST_F(CstaOfferedStateTest, DeflectToAOndBindsIt)
{
    struct sCase
    {
        const char* name;
        const char* boundTo;  // the OND's binding before the request
        sAnswer answer;
        std::vector<int32_t> onsRequests;
        const char* boundAfter;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"free OND", nullptr, accepted(2), {CSTA_REQ_DEFLECT}, "2002", CSTA_DELIVERED,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}},
        {"OND of another ONS", "2007", refused(0, "invalidDeviceID"), {}, "2007", CSTA_B_OFFERED, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.boundTo)
        {
            SSAL::sOneNumberSvc entry;
            std::strcpy(entry.m_ond, "2003");
            std::strcpy(entry.m_ons, c.boundTo);
            ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(entry), SSAL::SSAL_OK);
        }
        inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
            offered();
            // The user's calls are on its desk device now.
            std::strcpy(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND.m_address, "2006");
            g_pCstaSvcCtx->m_remoteAddr.setOnsOnd("2002", "2003");
            request(CSTA_REQ_DEFLECT, 84);
            EXPECT_EQ(CstaBOfferedRequest(e, d), c.next);
            EXPECT_EQ(onsRequests(d), c.onsRequests);
            EXPECT_EQ(timerRunning(), c.next == CSTA_B_OFFERED) << "re-offered after a refusal only";
            CstaStopTimer();
        });
        expectOutcome(c.answer, c.events);
        SSAL::sOneNumberSvc entry;
        std::strcpy(entry.m_ond, "2003");
        const int rc = SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry);
        ASSERT_EQ(rc, SSAL::SSAL_OK);
        EXPECT_STREQ(entry.m_ons, c.boundAfter);
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("2003");
    }
}

// A deflect the plug-in itself decides (no application waits for an
// answer) goes on to the inbound one-number service also when the local
// destination check refuses the target or its OND's binding: DIVERTED is
// reported and the call is not offered again.
TEST_F(CstaOfferedStateTest, APlugInDeflectGoesOnWhereTheCheckRefusesIt)
{
    struct sCase
    {
        const char* name;
        const char* dest;
        const char* ond;      // OND of the pair (null: plain)
        const char* boundTo;  // the OND's binding before the deflect
    } cases[] = {
        {"target the translation does not know", "5999", nullptr, nullptr},
        {"OND bound to another ONS", "2002", "2003", "2007"},
    };
    g_cstaDelayAtONSOfferedState = 2500;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.boundTo)
        {
            SSAL::sOneNumberSvc entry;
            std::strcpy(entry.m_ond, c.ond);
            std::strcpy(entry.m_ons, c.boundTo);
            ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(entry), SSAL::SSAL_OK);
        }
        std::vector<int32_t> asked;
        inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
            offered();
            if (c.ond)
            {
                std::strcpy(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND.m_address, "2006");
                g_pCstaSvcCtx->m_remoteAddr.setOnsOnd(c.dest, c.ond);
            }
            else
                g_pCstaSvcCtx->m_remoteAddr.setDest(c.dest);
            CstaProcessDeflectInOffered(e, d, CSTA_REQ_DEFLECT, false);
            asked = onsRequests(d);
            EXPECT_FALSE(timerRunning()) << "not offered again";
            EXPECT_NE(g_pCstaSvcCtx->m_currentState, CSTA_B_OFFERED);
            CstaStopTimer();
        });
        EXPECT_EQ(asked.size(), 1u);
        expectOutcome(kNoAnswer, {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}});
        if (c.boundTo)
            SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(c.ond);
    }
}

// A plug-in deflect whose check stored the target as the new destination
// and then refused it (too many deflects while offered) goes on with that
// target: the DIVERTED sent to the application names it as the new
// destination, and the role keeps it.
TEST_F(CstaOfferedStateTest, APlugInDeflectRefusedAfterTheTargetWasStoredNamesIt)
{
    inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
        offered();
        g_pCstaSvcCommonCtx->m_forwardCount = CSTA_MAX_OFFERED_DEFLECTS;
        g_pCstaSvcCtx->m_remoteAddr.setDest("2003");
        CstaProcessDeflectInOffered(e, d, CSTA_REQ_DEFLECT, false);
        EXPECT_EQ(onsRequests(d), std::vector<int32_t>{44}) << "the called party has no OND: without binding";
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].getDnUri(false)), "2003");
        CstaStopTimer();
    });
    std::vector<std::string> destinations;
    sUceReceived msg;
    while (s_ctigate->receiveSent(msg))
    {
        if (msg.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
            continue;
        const uint8_t* cursor = msg.body.data();
        size_t remaining = msg.body.size();
        int32_t kind = 0;
        ASSERT_TRUE(CstaUnflattenBundleHead(cursor, remaining, kind));
        while (remaining > 0)
        {
            cCstaEventElement ev;
            ASSERT_TRUE(ev.Unflatten(cursor, remaining));
            int32_t event = -1;
            ev.getEvent(event);
            sCstaDeviceInfo device;
            device.init();
            if (event == CSTA_EVENT_DIVERTED && ev.getNewDestinationDevice(device))
                destinations.emplace_back(device.getDnUri(false));
        }
    }
    EXPECT_EQ(destinations, std::vector<std::string>{"2003"});
}

namespace
{
// 2002's mobile client 2003 (its desk 2002, its cell 2007) and voice mail
// 2006 after 30 s.
void seedMobileClient()
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SVC_ONS_MOBILE_WIFI_SERVICE, "2003"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SVC_ONS_MOBILE_DESK_SERVICE, "2002"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SVC_ONS_MOBILE_CELL_SERVICE, "2007,1"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SVC_CF_VOICE_MAIL_SERVICE, "30,1,2006"), SDAL::SDAL_OK);
}
}  // namespace

// When the static routing of the user's call may start, and what it
// collects: the mobile client, desk, cell and voice mail, the desk's
// registration; a distributed agent ignores immediate forwarding and
// do-not-disturb but never routes to the cell.
TEST_F(CstaOfferedStateTest, StaticRoutingStart)
{
    struct sCase
    {
        const char* name;
        std::vector<std::tuple<const char*, int32_t, const char*>> seeds;
        uint64_t flags2;
        bool agent;
        bool unregistered;
        bool started;
        const char* yrvo;
        const char* cell;
        const char* voiceMail;
        uint64_t flagsSet;
        uint64_t flags2Set;
    } cases[] = {
        {"started", {}, 0, false, false, true, "2003", "2007", "2006", CSTA_YRVO_CAN_ROUTE_TO_CELL, 0},
        {"re-offer at the desk", {}, CSTA2_REOFFER_NO_AUTOPILOT, false, false, false, "", "", "", 0, 0},
        {"no mobile client", {{"2002", SVC_ONS_MOBILE_WIFI_SERVICE, ""}}, 0, false, false, false, "", "", "", 0, 0},
        {"immediate forwarding", {{"2002", SVC_CFW_IMMEDIATE_SERVICE, "1"}}, 0, false, false, false, "", "", "", 0, 0},
        {"immediate forwarding, agent", {{"2002", SVC_CFW_IMMEDIATE_SERVICE, "1"}}, 0, true, false, true, "2003", "2007",
         "2006", CSTA_YRVO_AUTOPILOT_HUNT_AGT, 0},
        {"do not disturb", {{"2002", SVC_DND_SERVICE, "1"}}, 0, false, false, false, "", "", "", 0, 0},
        {"no desk", {{"2003", SVC_ONS_MOBILE_DESK_SERVICE, ""}}, 0, false, false, false, "2003", "2007", "2006",
         CSTA_YRVO_CAN_ROUTE_TO_CELL, 0},
        {"cell not routed to", {{"2003", SVC_ONS_MOBILE_CELL_SERVICE, "2007"}}, 0, false, false, true, "2003", "2007",
         "2006", 0, 0},
        {"cell untranslatable", {{"2003", SVC_ONS_MOBILE_CELL_SERVICE, "5999,1"}}, 0, false, false, true, "2003", "",
         "2006", 0, 0},
        {"voice mail not enabled", {{"2002", SVC_CF_VOICE_MAIL_SERVICE, "30,0,2006"}}, 0, false, false, true, "2003",
         "2007", "", CSTA_YRVO_CAN_ROUTE_TO_CELL, 0},
        {"desk unregistered", {}, 0, false, true, true, "2003", "2007", "2006", CSTA_YRVO_CAN_ROUTE_TO_CELL,
         CSTA2_YRVO_DESK_UNREGISTERED},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(seedMobileClient());
        for (const auto& [dn, service, value] : c.seeds)
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, service, value), SDAL::SDAL_OK);
        inSide(1, CSTA_B_OFFERED, [&](UceEvent*, UceDistributor*) {
            offered();
            CstaStopTimer();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags2 = c.flags2 | (c.unregistered ? 0 : CSTA2_YRVO_DESK_UNREGISTERED);
            if (c.agent)
            {
                ASSERT_NO_FATAL_FAILURE(agent());
            }
            if (c.unregistered)
                UceRWcontext->setStatusIndication3(kSubUnregistered);
            cMsgPubDn called{};
            called.setDn("2002");
            sSvcDn mobile;
            EXPECT_EQ(CstaYrvoStartStaticRouting(called, &mobile), c.started);
            const sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
            EXPECT_EQ((side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING) != 0, c.started);
            EXPECT_EQ(text(common.m_yrvoOnsSubscriber, 16), c.yrvo);
            EXPECT_EQ(text(common.m_yrvoCellNumber, 31), c.cell);
            EXPECT_EQ(text(common.m_yrvoVmDn, 128), c.voiceMail);
            EXPECT_EQ(side.m_flags & (CSTA_YRVO_CAN_ROUTE_TO_CELL | CSTA_YRVO_AUTOPILOT_HUNT_AGT), c.flagsSet);
            if (c.started)
            {
                EXPECT_EQ(text(common.m_yrvoDeskDn, 16), "2002");
                EXPECT_EQ(side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED, c.flags2Set)
                    << "a registered desk clears what an earlier start set";
                EXPECT_FALSE(UceRWcontext->checkStatusIndication4(UCE_IND4_VIRTUAL_DESK)) << "no virtual desk here";
            }
        });
        TearDown();
    }
}

// An unregistered desk with the virtual-desk setting: the called party's
// forwarding destination serves as the desk unless it is the cell itself;
// without a virtual desk the desk is marked unregistered and the virtual-desk
// indication cleared, with one the unregistered mark stays as it was.
TEST_F(CstaOfferedStateTest, StaticRoutingStartWithAVirtualDesk)
{
    struct sCase
    {
        const char* name;
        bool option;
        const char* forwarding;  // CFD data of 2002
        uint64_t flags2Before;
        bool virtualDesk;
        const char* deskDn;
        uint64_t flags2After;
    } cases[] = {
        {"forwarding destination used", true, "1,2001", 0, true, "2001", 0},
        {"an earlier unregistered mark stays", true, "1,2001", CSTA2_YRVO_DESK_UNREGISTERED, true, "2001",
         CSTA2_YRVO_DESK_UNREGISTERED},
        {"destination is the cell", true, "1,2007", 0, false, "", CSTA2_YRVO_DESK_UNREGISTERED},
        {"forwarding not active", true, "0,2001", 0, false, "", CSTA2_YRVO_DESK_UNREGISTERED},
        {"setting off", false, "1,2001", 0, false, "", CSTA2_YRVO_DESK_UNREGISTERED},
    };
    const bool savedOption = g_YRVOVirtualDeskPhoneOption;
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, 0, SDAL::SDAL_SVC_CFD), SDAL::SDAL_OK);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(seedMobileClient());
        ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_CFD, c.forwarding), SDAL::SDAL_OK);
        g_YRVOVirtualDeskPhoneOption = c.option;
        inSide(1, CSTA_B_OFFERED, [&](UceEvent*, UceDistributor*) {
            offered();
            CstaStopTimer();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
            side.m_flags2 = c.flags2Before;
            std::memset(common.m_yrvoVirtualDeskFqn, 0, sizeof common.m_yrvoVirtualDeskFqn);
            UceRWcontext->setStatusIndication3(kSubUnregistered);
            if (!c.virtualDesk)
                UceRWcontext->setStatusIndication4(UCE_IND4_VIRTUAL_DESK);  // from an earlier start
            cMsgPubDn called{};
            called.setDn("2002");
            sSvcDn mobile;
            EXPECT_TRUE(CstaYrvoStartStaticRouting(called, &mobile));
            EXPECT_EQ(UceRWcontext->checkStatusIndication4(UCE_IND4_VIRTUAL_DESK), c.virtualDesk);
            EXPECT_EQ(side.m_flags2 & ~CSTA2_YRVO_STATIC_ROUTING, c.flags2After);
            EXPECT_EQ(text(common.m_yrvoCellNumber, 31), "2007");
            EXPECT_EQ(text(common.m_yrvoOnsOnd, 32), c.deskDn);
            EXPECT_EQ(text(common.m_yrvoVirtualDeskFqn, 31), c.deskDn);
        });
        TearDown();
    }
    g_YRVOVirtualDeskPhoneOption = savedOption;
    SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_CFD, "");
    SDAL::sdalRemoveServiceAssigned("2002", 0, SDAL::SDAL_SVC_CFD);
}

// One step of the static routing from each target, in Offered and in
// Delivered: the next target, whether the routing goes on, the call handed
// back to the desk (accept-call, Idle) or deflected, a distributed agent's
// call released for a re-hunt.
TEST_F(CstaOfferedStateTest, RouteToNextTarget)
{
    const uint64_t sr = CSTA2_YRVO_STATIC_ROUTING;
    const uint64_t cell = CSTA_YRVO_CAN_ROUTE_TO_CELL;
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t target;
        const char* desk;
        uint64_t flags;
        uint64_t flags2;
        const char* voiceMail;       // the routing's voice-mail target
        const char* voiceMailTimer;  // 2002's voice-mail service data
        bool noReoffer;
        int result;
        int32_t targetAfter;
        bool routingAfter;
        std::vector<int32_t> onsRequests;
        bool autopilot;  // UCE_IND_ESR_YRVO_AUTOPILOT set
        bool rehunt;
    } cases[] = {
        {"O: mobile, call not for the desk", 36, CSTA_YRVO_YRVO, "2009", cell, sr, "", "", false, -1, CSTA_YRVO_YRVO,
         true, {}, false, false},
        {"O: mobile, desk registered, no cell", 36, CSTA_YRVO_YRVO, "2002", 0, sr, "", "", false, 1, CSTA_YRVO_DESK,
         false, {CSTA_REQ_ACCEPTCALL}, false, false},
        {"O: mobile, desk registered, no cell, no re-offer", 36, CSTA_YRVO_YRVO, "2002", 0, sr, "", "", true, 1,
         CSTA_YRVO_DESK, false, {CSTA_REQ_ACCEPTCALL_NO_REOFFER}, false, false},
        {"O: mobile, auto-pilot to the cell after the desk", 36, CSTA_YRVO_YRVO, "2002", cell, sr, "2006", "30,1,2006",
         false, 1, CSTA_YRVO_DESK, true, {CSTA_REQ_ACCEPTCALL}, true, false},
        {"O: mobile, voice mail before the desk timer", 36, CSTA_YRVO_YRVO, "2002", cell, sr, "2006", "10,1,2006",
         false, 1, CSTA_YRVO_DESK, false, {CSTA_REQ_ACCEPTCALL}, false, false},
        {"O: mobile reached, desk unregistered, agent", 36, CSTA_YRVO_YRVO, "2002", CSTA_YRVO_AUTOPILOT_HUNT_AGT,
         sr | CSTA2_YRVO_DESK_UNREGISTERED | CSTA2_YRVO_YRVO_REACHED, "", "", false, -1, CSTA_YRVO_DESK, false, {},
         false, true},
        {"O: mobile, desk unregistered", 36, CSTA_YRVO_YRVO, "2002", 0, sr | CSTA2_YRVO_DESK_UNREGISTERED, "", "", false,
         1, CSTA_YRVO_DESK, false, {CSTA_REQ_ACCEPTCALL}, false, false},
        {"O: desk, mobile reached", 36, CSTA_YRVO_DESK, "2002", cell, sr | CSTA2_YRVO_YRVO_REACHED, "2006", "", false, -1,
         CSTA_YRVO_NONE, false, {}, false, false},
        {"O: desk, on to the cell", 36, CSTA_YRVO_DESK, "2002", cell, sr, "2006", "", false, -1, CSTA_YRVO_CELL, true,
         {CSTA_REQ_DEFLECT}, false, false},
        {"O: desk, on to the cell, no voice mail", 36, CSTA_YRVO_DESK, "2002", cell, sr, "", "", false, -1,
         CSTA_YRVO_CELL, false, {CSTA_REQ_DEFLECT}, false, false},
        {"O: cell, on to voice mail", 36, CSTA_YRVO_CELL, "2002", cell, sr, "2006", "", false, -1, CSTA_YRVO_VM, false,
         {44}, false, false},
        {"O: cell, no voice mail", 36, CSTA_YRVO_CELL, "2002", cell, sr, "", "", false, -1, CSTA_YRVO_NONE, false, {},
         false, false},
        {"O: none", 36, CSTA_YRVO_NONE, "2002", cell, sr, "2006", "", false, -1, CSTA_YRVO_NONE, false, {}, false, false},
        {"D: mobile, desk unregistered, nothing to route to", 5, CSTA_YRVO_YRVO, "2002", 0,
         sr | CSTA2_YRVO_DESK_UNREGISTERED, "", "", false, -1, CSTA_YRVO_NONE, false, {}, false, false},
        {"D: desk, mobile reached on a cell-capable device", 5, CSTA_YRVO_DESK, "2002", cell,
         sr | CSTA2_YRVO_YRVO_REACHED | CSTA2_YRVO_CELL_CAPABLE_DEVICE, "", "", false, -1, CSTA_YRVO_NONE, false, {},
         false, false},
        {"D: desk, on to the cell", 5, CSTA_YRVO_DESK, "2002", cell, sr, "2006", "", false, -1, CSTA_YRVO_CELL, true, {},
         false, false},
        {"another state", 12, CSTA_YRVO_DESK, "2002", cell, sr, "2006", "", false, -1, CSTA_YRVO_DESK, true, {}, false,
         false},
    };
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SVC_ONS_ROUTING_TIMERS_SERVICE, "20000,8000,8000"), SDAL::SDAL_OK);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SVC_CF_VOICE_MAIL_SERVICE, c.voiceMailTimer), SDAL::SDAL_OK);
        inSide(1, c.state == 5 ? CSTA_DELIVERED : CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
            offered();
            CstaStopTimer();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_currentState = c.state == 5 ? CSTA_DELIVERED : CSTA_B_OFFERED;
            side.m_flags = c.flags;
            side.m_flags2 = c.flags2;
            if (c.flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT)
            {
                ASSERT_NO_FATAL_FAILURE(agent());
            }
            sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
            common.m_yrvoCurrentTarget = c.target;
            common.m_no_ReOffer = c.noReoffer ? 1 : 0;
            std::strcpy(common.m_yrvoDeskDn, c.desk);
            std::strcpy(common.m_yrvoOnsSubscriber, "2003");
            std::strcpy(common.m_yrvoCellNumber, "2007");
            std::strcpy(common.m_yrvoVmDn, c.voiceMail);
            side.m_remoteAddr.setOnsOnd("2002", "2003");
            EXPECT_EQ(CstaYrvoRouteToNextTarget(e, d, c.state), c.result);
            EXPECT_EQ(common.m_yrvoCurrentTarget, c.targetAfter);
            EXPECT_EQ((side.m_flags2 & sr) != 0, c.routingAfter);
            EXPECT_EQ(onsRequests(d), c.onsRequests);
            EXPECT_EQ(UceRWcontext->checkStatusIndication(UCE_IND_ESR_YRVO_AUTOPILOT), c.autopilot);
            EXPECT_EQ(raised(d, EvUCEReleaseReqS), c.rehunt);
            if (c.result == CSTA_IDLE)
            {
                // Handed back to the desk: kept for the re-offer.
                EXPECT_EQ(side.m_currentState, CSTA_IDLE);
                EXPECT_EQ(side.m_previousState, CSTA_B_OFFERED);
                EXPECT_TRUE(side.m_flags2 & CSTA2_DONT_TERMINATE_FOR_ONS);
            }
            if (c.targetAfter == CSTA_YRVO_NONE)
            {
                EXPECT_TRUE(side.m_remoteAddr.isNull()) << "no target left";
            }
            CstaStopTimer();
        });
        takeEvents();
        expectNoResponse();
    }
}

// The offered delay of a mobile-client user runs out: the static routing
// starts and the call is deflected, without an answer, to the mobile client
// (DIVERTED, the mobile client bound to the user); an application's
// ACCEPTCALL does the same and is answered. The user is found by the called
// entry's DN also when that entry carries a SIP URI as well. A call with a
// resource priority is accepted at the desk instead.
TEST_F(CstaOfferedStateTest, OfferedCallRoutedToTheMobileClient)
{
    for (const bool withUri : {false, true})
    for (int32_t kind : {0, static_cast<int>(CSTA_REQ_ACCEPTCALL)})
    {
        SCOPED_TRACE(kind ? "accept" : "offered time-out");
        SCOPED_TRACE(withUri ? "called entry with a SIP URI" : "called entry with a DN only");
        ASSERT_NO_FATAL_FAILURE(seedMobileClient());
        inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
            offered();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_remoteAddr.setDest("2002");
            if (withUri)
            {
                sCstaDeviceInfo& called = side.m_device[CSTA_B_PARTY];
                ASSERT_EQ(called.deviceID.getDn(), "2002");
                called.FQN[0] = '\0';
                called.m_display.sipUriInfoIncluded = 1;
                called.m_display.m_sipUri.setUri("sip:alice@example.test");
            }
            int next = 0;
            if (kind)
            {
                request(kind, 85);
                next = CstaBOfferedRequest(e, d);
            }
            else
                next = CstaBOfferedOrYrvoTimeout(e, d);
            EXPECT_EQ(next, CSTA_DELIVERED);
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_yrvoCurrentTarget, CSTA_YRVO_YRVO);
            EXPECT_TRUE(side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING);
            EXPECT_EQ(onsRequests(d), std::vector<int32_t>{CSTA_REQ_DEFLECT});
            EXPECT_EQ(side.m_previousState, CSTA_B_OFFERED);
        });
        expectOutcome(kind ? accepted(2) : kNoAnswer, {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}});
        SSAL::sOneNumberSvc entry;
        std::strcpy(entry.m_ond, "2003");
        ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry), SSAL::SSAL_OK);
        if (!withUri)
            EXPECT_STREQ(entry.m_ons, "2002");
        TearDown();
    }
}

// The routing the offered time-out starts rings the mobile client first: its
// alerting starts the subscriber's WiFi timer, read for the mobile client
// the routing found, on the called side's model.
TEST_F(CstaOfferedStateTest, TheMobileClientAlertingStartsTheRoutingsWiFiTimer)
{
    ASSERT_NO_FATAL_FAILURE(seedMobileClient());
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SVC_ONS_ROUTING_TIMERS_SERVICE, "20000,8000,9000"), SDAL::SDAL_OK);
    std::string text;
    inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
        offered();
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_remoteAddr.setDest("2002");
        ASSERT_EQ(CstaBOfferedOrYrvoTimeout(e, d), CSTA_DELIVERED);
        ASSERT_EQ(g_pCstaSvcCommonCtx->m_yrvoCurrentTarget, CSTA_YRVO_YRVO);
        {
            const cCstaTraceFile trace("cstayrvowifialerting");
            CstaYrvoStartRingTimerForYrvoOrCell(d);
            text = trace.since();
        }
        EXPECT_NE(CstaTimerMark(side.m_timerId), 0u);
        CstaStopTimer();
    });
    EXPECT_NE(text.find("CstaCreateTimer: TriggerEvent: "), std::string::npos) << text;
    EXPECT_NE(text.find("duration: 8000"), std::string::npos) << text;
    EXPECT_NE(text.find("] CstaYrvoStartWiFiTimer: Started 8000 second WiFi timer"), std::string::npos) << text;
    EXPECT_NE(text.find("] CstaYrvoStartRingTimerForYrvoOrCell: Yrvo dn is alerting. Started Twifi"), std::string::npos)
        << text;
    takeEvents();
    drain();
}

// The DIVERTED of a static routing's offer to the mobile client (not the
// desk) tells the applications that a deflect elsewhere is blocked, unless
// the user is an auto-pilot hunt agent queued in manual mode.
TEST_F(CstaOfferedStateTest, TheMobileClientsDivertedBlocksOtherDeflects)
{
    struct sCase
    {
        const char* name;
        uint64_t flags;
        bool blocked;
    } cases[] = {
        {"a mobile-client user", 0, true},
        {"an auto-pilot agent queued in manual mode", CSTA_YRVO_AUTOPILOT_HUNT_AGT | CSTA_QUEUE_MANUAL_MODE, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(seedMobileClient());
        inSide(1, CSTA_B_OFFERED, [&](UceEvent* e, UceDistributor* d) {
            offered();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags |= c.flags;
            side.m_remoteAddr.setDest("2002");
            EXPECT_EQ(CstaBOfferedOrYrvoTimeout(e, d), CSTA_DELIVERED);
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_yrvoCurrentTarget, CSTA_YRVO_YRVO);
        });
        int diverted = 0;
        takeEvents([&](const cCstaEventElement& ev) {
            int32_t kind = -1, info = 0;
            ev.getEvent(kind);
            if (kind != CSTA_EVENT_DIVERTED)
                return;
            ++diverted;
            ev.getEventInfo(info);
            EXPECT_EQ((info & 0x20000) != 0, c.blocked);
        });
        EXPECT_EQ(diverted, 1);
        TearDown();
    }
}

// Call forwarding to the one-number device: with a target the call is
// deflected there without re-offer (DIVERTED, the OND bound to the user, a
// hunt group's overflow or night-service mark dropped, the caller shown with
// the display the B side is shown); without one the
// one-number service accepts it, an unregistered distributed agent's call
// is released for a re-hunt, a call from the user's own OND is refused.
TEST_F(CstaOfferedStateTest, ForwardingToTheOnd)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        const char* target;
        int32_t mlhgAction;
        bool agent;
        bool unregistered;
        const char* callerOnd;
        int result;
        std::vector<int32_t> onsRequests;
        std::vector<sEv> events;
        bool rehunt;
        bool bound;
        bool huntMarkAfter;
    } cases[] = {
        {"target", CSTA_IDLE, "2003", 0, false, false, "", -1, {CSTA_REQ_DEFLECT_NO_REOFFER},
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, false, true, true},
        {"target, night service", CSTA_B_HUNT_GROUP_ROUTING, "2003", MLHG_ACTION_NIGHTSVC_MANUAL, false, false, "", -1,
         {CSTA_REQ_DEFLECT_NO_REOFFER}, {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, false, true, false},
        {"target, plain hunt", CSTA_B_HUNT_GROUP_ROUTING, "2003", MLHG_ACTION_HUNT, false, false, "", -1,
         {CSTA_REQ_DEFLECT_NO_REOFFER}, {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, false, true, true},
        {"untranslatable target", CSTA_IDLE, "5999", 0, false, false, "", -1, {}, {}, false, false, true},
        {"no target", CSTA_IDLE, "", 0, false, false, "", -1, {CSTA_REQ_ACCEPTCALL_NO_REOFFER}, {}, false, false, true},
        {"no target, unregistered agent", CSTA_IDLE, "", 0, true, true, "", -1, {}, {}, true, false, true},
        {"no target, call from the user's OND", CSTA_IDLE, "", 0, false, false, "2002", CSTA_RELEASING, {},
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED}}, false, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, c.state, [&](UceEvent* e, UceDistributor* d) {
            offered(CSTA_IDLE);
            CstaStopTimer();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_currentState = c.state;
            side.m_mlhgAction = c.mlhgAction;
            svc_data->m_side[0].m_flags = CSTA_MLHG_CALL;
            side.m_flags = CSTA_MLHG_CALL;
            std::strcpy(side.m_device[CSTA_A_PARTY].OND.m_address, c.callerOnd);
            if (c.agent)
            {
                ASSERT_NO_FATAL_FAILURE(agent());
            }
            if (c.unregistered)
                UceRWcontext->setStatusIndication3(kSubUnregistered);
            g_pCstaSvcCommonCtx->m_no_ReOffer = 1;
            sSvcDnUri target;
            std::strcpy(target.m_dnUri, c.target);
            ASSERT_NO_FATAL_FAILURE(showSidesApart());
            EXPECT_EQ(CstaProcessCFSOND(e, d, target), c.result);
            clearSideDisplays();
            EXPECT_EQ(onsRequests(d), c.onsRequests);
            EXPECT_EQ(raised(d, EvUCEReleaseReqS) || raised(d, EvUCEReleaseReqB), c.rehunt || c.result == CSTA_RELEASING)
                << "released for a re-hunt or cleared";
            if (!c.huntMarkAfter)
            {
                EXPECT_FALSE(side.m_flags & CSTA_MLHG_CALL);
                EXPECT_FALSE(svc_data->m_side[0].m_flags & CSTA_MLHG_CALL) << "in both contexts";
            }
            if (c.bound)
            {
                EXPECT_TRUE(side.m_flags & CSTA_DEFLECT);
                EXPECT_TRUE(svc_data->m_side[0].m_flags & CSTA_FORWARD_IN_PROGRESS);
                // The caller as the B side is shown it, not the user's own
                // identity.
                EXPECT_EQ(shownNumber(CSTA_A_PARTY), kSideShown[0]);
            }
        });
        expectOutcome(kNoAnswer, c.events);
        SSAL::sOneNumberSvc entry;
        std::strcpy(entry.m_ond, "2003");
        EXPECT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK, c.bound);
        TearDown();
    }
}

// A hunt group offers the call to a user whose calls forward to the one-
// number device: no OFFERED, the call deflected to the device without
// re-offer.
TEST_F(CstaOfferedStateTest, HuntGroupOfferForwardedToTheOnd)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2003|1|0|1"), SDAL::SDAL_OK);
    inSide(1, CSTA_B_HUNT_GROUP_ROUTING, [&](UceEvent* e, UceDistributor* d) {
        offered(CSTA_IDLE);
        CstaStopTimer();
        g_pCstaSvcCtx->m_currentState = CSTA_B_HUNT_GROUP_ROUTING;
        cstaInfo(e, CSTAINFO_TYPE_ONS, {{8, 1}});
        std::strcpy(reinterpret_cast<char*>(dynamic_cast<UceCallEvent*>(e)->get_data() + 142), "2002");
        EXPECT_EQ(CstaBHuntGroupRoutingCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCommonCtx->m_no_ReOffer, 1);
        EXPECT_EQ(onsRequests(d), std::vector<int32_t>{CSTA_REQ_DEFLECT_NO_REOFFER});
        EXPECT_FALSE(timerRunning()) << "no offered delay";
    });
    expectOutcome(kNoAnswer, {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}});
}

// The desk's new leg of an accepted one-number-service call whose mobile
// client's auto-pilot is to go on: the static routing starts again and the
// call is accepted at the desk (the side kept in Idle, previously Offered);
// when it cannot start the leg is a plain call to the desk. The mark is
// cleared either way.
TEST_F(CstaOfferedStateTest, AutoPilotGoesOnAtTheDesksNewLeg)
{
    constexpr uint64_t kEsrAcceptedOns = 0x2000000000ull;
    for (bool mobileClient : {true, false})
    {
        SCOPED_TRACE(mobileClient ? "mobile client" : "no mobile client");
        if (mobileClient)
        {
            ASSERT_NO_FATAL_FAILURE(seedMobileClient());
        }
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            offered(CSTA_IDLE);
            CstaStopTimer();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_currentState = CSTA_IDLE;
            side.m_previousState = 0;
            // The new leg is for the user's desk 2002.
            UceRWcontext->setSelectedDn("2002", 1);
            UceRWcontext->setStatusIndication(kEsrAcceptedOns | UCE_IND_ESR_YRVO_AUTOPILOT);
            EXPECT_EQ(CstaBIdleSetup(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_FALSE(UceRWcontext->checkStatusIndication(UCE_IND_ESR_YRVO_AUTOPILOT));
            UceRWcontext->clearStatusIndication(kEsrAcceptedOns);
            if (mobileClient)
            {
                EXPECT_EQ(onsRequests(d), std::vector<int32_t>{CSTA_REQ_ACCEPTCALL});
                EXPECT_EQ(g_pCstaSvcCommonCtx->m_yrvoCurrentTarget, CSTA_YRVO_DESK);
                EXPECT_EQ(side.m_previousState, CSTA_B_OFFERED);
                EXPECT_TRUE(side.m_flags2 & CSTA2_DONT_TERMINATE_FOR_ONS);
                EXPECT_TRUE(side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING);
            }
            else
            {
                EXPECT_TRUE(onsRequests(d).empty());
                EXPECT_FALSE(side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING);
            }
        });
        takeEvents();
        expectNoResponse();
        TearDown();
    }
}

// A hunt group's member that had the call on its one-number device gives it
// back (the service's release request): the device's binding to the member
// goes with it, a binding of the device to another user stays.
TEST_F(CstaOfferedStateTest, OndBindingRemovedWhenTheDevicesPartEnds)
{
    // The call's associated device leaves with the binding when it is the
    // device, and stays when it is another.
    for (const auto& binding : {std::pair<const char*, const char*>{"2002", "2003"}, {"2007", "2009"}})
    {
        const char* boundTo = binding.first;
        const char* assocDn = binding.second;
        SCOPED_TRACE(boundTo);
        SSAL::sOneNumberSvc entry;
        std::strcpy(entry.m_ond, "2003");
        std::strcpy(entry.m_ons, boundTo);
        ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(entry), SSAL::SSAL_OK);
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            offered();
            CstaStopTimer();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_currentState = CSTA_DELIVERED;
            std::strcpy(side.m_device[CSTA_B_PARTY].OND.m_address, "2003");
            sAssociatedDevice device;
            device.init();
            device.m_type = 3;
            device.m_number.m_numInfo.m_number.setDn(assocDn);
            ASSERT_NE(UceRWcontext->setAssociatedDevice(device, 1), 0);
            cUceRelease release;
            release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
            release.releaseReason = 22;  // the hunt group's no answer
            release.m_causeValue = 16;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            EXPECT_EQ(CstaBHandleReleaseReqS(e, d), CSTA_B_HUNT_GROUP_IDLE);
            UceRWcontext->clearBufferedReleaseMsg();
            EXPECT_EQ(UceRWcontext->hasAssociatedDevice(1), std::string(assocDn) != "2003");
            UceRWcontext->clearAssociatedDevice(1);
        });
        takeEvents();
        std::strcpy(entry.m_ons, "");
        const bool kept = SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK;
        EXPECT_EQ(kept, std::string(boundTo) == "2007");
        TearDown();
    }
}
