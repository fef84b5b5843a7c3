// The API tests' calls of the in-process engine: a supervisor's call (2004
// towards 2002) and a monitored call (2001 - 2002), the API leg and the API
// conference registered, and services of the test's own that only run and
// record what reaches them in place of the conference shell (17), the bridge
// service (22), the media server (58), call merge (95), the CSTA side
// (119, 120), the call-management model (231) and the application's
// requesting model (240). The monitoring messages the engine sends to
// another call come back to the test process (the engine's own alias), which
// hands each on to the engine as the receiving call's engine would get it.
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "SilmEventQueue.h"
#include "SilmMessages.h"
#include "SilmSupervisorContext.h"
#include "SvcBridgeUtility.h"
#include "SvcCshUtility.h"
#include "UceEvent.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "cUceRWCallContext.h"
#include "silmapiConference.h"
#include "silmapiExoRequest.h"
#include "silmapiLeg.h"
#include "silmsupTestCall.h"

class cSilmApiCallTest : public cSilmSupCallTest
{
protected:
    static constexpr uceModelID_t kRequestor = 240;

    // The engine's service host keeps the services registered with it and
    // frees them with it: each engine gets recorders of its own.
    // bridgeStandIn: the bridge service is the stand-in plug-in the test
    // loads, not a recorder.
    static void startApiEngine(bool bridgeStandIn = false)
    {
        s_shell = new cSilmSupRecorder(CSH_MODEL_ID);
        s_bridge = bridgeStandIn ? nullptr : new cSilmSupRecorder(22);
        s_ms = new cSilmSupRecorder(58);
        s_merge = new cSilmSupRecorder(95);
        s_cstaA = new cSilmSupRecorder(119);
        s_cstaB = new cSilmSupRecorder(120);
        s_cms = new cSilmSupRecorder(231);
        s_requestor = new cSilmSupRecorder(kRequestor);
        if (bridgeStandIn)
            startSupEngine({s_shell, s_ms, s_merge, s_cstaA, s_cstaB, s_cms, s_requestor});
        else
            startSupEngine({s_shell, s_bridge, s_ms, s_merge, s_cstaA, s_cstaB, s_cms, s_requestor});
        s_half.startAtSetup = {17, 58, 95, 119, 120, 231, kRequestor};
        if (!bridgeStandIn) s_half.startAtSetup.push_back(22);
        s_engine->distributor().register_perma_segment(2, &s_ots);
        s_engine->distributor().register_perma_segment(3, &s_assoc);
        addModel(new silmService::cSilmApiLegModel());
        addModel(new silmService::cSilmApiConferenceModel());
        silmService::SilmApiCRegisterPendingRoutines();
    }
    static void stopApiEngine()
    {
        s_engine->distributor().register_perma_segment(2, nullptr);
        s_engine->distributor().register_perma_segment(3, nullptr);
        stopEngine();
    }
    static void clearRecords()
    {
        for (cSilmSupRecorder* r : {s_shell, s_bridge, s_ms, s_merge, s_cstaA, s_cstaB, s_cms, s_requestor})
            if (r != nullptr) r->clear();
        s_half.clear();
        s_ots.clear();
        s_assoc.clear();
        drainMail();
    }

    // A call of two parties, answered.
    static sCommonContextId newAnsweredCall(const char* a, const char* b)
    {
        cUceSetup setup;
        const sCommonContextId call = newCall(setup, 0x4D);
        onCall(call, [&](UceDistributor*) {
            UceRWcontext->setSelectedDn(a, 0);
            if (b != nullptr) UceRWcontext->setSelectedDn(b, 1);
            UceRWcontext->setASstate(5);
        });
        return call;
    }
public:
    static UceFSModel& hostForTests() { return host(); }
    // Runs a step on the call (as the half call's facility) from a facility
    // whose bytes at the given offsets hold the given words.
    static void runWithFacilityBytes(const sCommonContextId& call, std::initializer_list<std::pair<size_t, int32_t>> words,
                                     const std::function<void(UceDistributor*)>& step)
    {
        cUceFacility f;
        f.m_messageId = UCE_MSGTYPE_FACILITY;
        f.m_destContext = call;
        f.m_sourceAliasName.set("uagate11");
        for (const auto& w : words) std::memcpy(reinterpret_cast<uint8_t*>(&f) + w.first, &w.second, sizeof w.second);
        s_half.step = step;
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength()));
        s_half.step = nullptr;
    }

protected:
    // Raises an event for a model on the call.
    static void raiseOn(const sCommonContextId& call, int id, uceModelID_t owner, const void* data = nullptr,
                        size_t size = 0)
    {
        onCall(call, [&](UceDistributor* d) {
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(static_cast<eUceEventID>(id));
            ev->set_owner_model_id(owner);
            if (size != 0) ev->write_data(0, data, static_cast<uint32_t>(size));
            ASSERT_EQ(ev.raise_event_on_distr(d), 0);
        });
    }
    static int16_t stateOf(const sCommonContextId& call, uceModelID_t model)
    {
        int16_t state = -1;
        onCall(call, [&](UceDistributor*) { state = host().get_service_state(model); });
        return state;
    }
    // Reads the leg's (or the conference's) record of the call.
    template <class Read>
    static void withLeg(const sCommonContextId& call, Read read)
    {
        onCall(call, [&](UceDistributor*) {
            silmService::SilmApiABSvcContext leg(true);
            read(leg);
        });
    }
    template <class Read>
    static void withConference(const sCommonContextId& call, Read read)
    {
        onCall(call, [&](UceDistributor*) {
            silmService::SilmApiCSvcContext conf(true);
            read(conf);
        });
    }

    // Moves the clock and hands the engine the timer messages that fall due
    // (those of earlier calls among them) until `done` holds; its last answer.
    static bool advanceUntil(int32_t ms, const std::function<bool()>& done)
    {
        EXPECT_TRUE(s_engine->advanceClock(ms));
        for (int message = 0; message < 16 && !done(); ++message)
            if (!s_engine->receiveOne(30000)) break;
        return done();
    }

    // ---- messages between calls ----
    static void drainMail()
    {
        sUceReceived r;
        while (s_engine->takeOwnSent(r)) {
        }
    }
    // The next message the engine sent (waited for: it is sent before the
    // engine's step returns); false when none came within the bound.
    static bool nextMail(sUceReceived& out, int timeoutMs = 5000) { return s_engine->takeOwnMessage(out, timeoutMs); }
    static int32_t kindOf(const sUceReceived& m) { return m.at<int32_t>(124); }
    // Every message sent since the last look: their MWCI types.
    static std::vector<int32_t> mailKinds(std::vector<sUceReceived>* keep = nullptr)
    {
        std::vector<int32_t> kinds;
        sUceReceived r;
        while (s_engine->takeOwnSent(r)) {
            kinds.push_back(kindOf(r));
            if (keep != nullptr) keep->push_back(r);
        }
        return kinds;
    }
    // Hands every message on, and those they cause, until none is left:
    // their kinds with the impact level a notification carries.
    static std::vector<std::pair<int32_t, int32_t>> routeAll()
    {
        std::vector<std::pair<int32_t, int32_t>> seen;
        sUceReceived r;
        for (int i = 0; i < 32 && s_engine->takeOwnSent(r); ++i) {
            seen.emplace_back(kindOf(r), r.at<int32_t>(1200));
            handOn(r);
        }
        return seen;
    }
    static void handOn(const sUceReceived& m)
    {
        ASSERT_TRUE(s_engine->deliver(m.platformType, m.body.data(), static_cast<uint32_t>(m.body.size()), "uce1"));
    }
    // Takes the next message, checks its kind and hands it on.
    static void expectAndHandOn(int32_t kind, sUceReceived* out = nullptr)
    {
        sUceReceived m;
        ASSERT_TRUE(nextMail(m)) << "no message of kind " << kind;
        ASSERT_EQ(kindOf(m), kind);
        handOn(m);
        if (out != nullptr) *out = m;
    }

    // ---- answers of the services standing in ----
    static void shellAnswers(const sCommonContextId& call, int32_t error, int event = EvUCEConfShellResp)
    {
        sUceCshResp resp{};
        resp.m_respType = 1;
        resp.m_errorCode = error;
        raiseOn(call, event, silmService::SILMAB_API_BI_model_id, &resp, sizeof resp);
    }
    static void bridgeAnswers(const sCommonContextId& call, int32_t type, int32_t result, int32_t id = 7)
    {
        sUceBridgeResp resp;
        resp.m_respType = type;
        resp.m_bridgeId = id;
        resp.m_result = result;
        raiseOn(call, EvUCEBridgeResp, silmService::SILMAB_API_BI_model_id, &resp, sizeof resp);
    }
    static void mediaServerAnswers(const sCommonContextId& call, uceModelID_t model, bool success, int32_t index)
    {
        UceCallEvent answer = msAnswer(success, index);
        raiseOn(call, EvUCEMediaSrvrResp, model, answer.get_data(), sizeof(sSvcMsResponse));
    }
    // An application's operation for the supervisor's call.
    static silmService::cExoBargeInReqResp operation(int32_t type, const sCommonContextId& monitored, bool impact = true,
                                                     bool answer = true)
    {
        silmService::cExoBargeInReqResp op;
        op.setType(type);
        op.setRequestorModel(kRequestor);
        op.setResponseRequired(answer);
        op.setImpactCallParties(impact);
        op.setPartnerContext(monitored);
        op.setPartnerAlias("uce1");
        return op;
    }
    static void operate(const sCommonContextId& supervisor, const silmService::cExoBargeInReqResp& op)
    {
        raiseOn(supervisor, EvUCEExoBargeIn, silmService::SILMC_API_BI_model_id, op.bytes(),
                silmService::cExoBargeInReqResp::kSize);
    }
    // The answers the requesting model got: {answer type, code}.
    static std::vector<std::pair<int32_t, int32_t>> answers()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& d : s_requestor->data) {
            const silmService::cExoBargeInReqResp a(d.data());
            out.emplace_back(a.getType(), a.getResponseCode());
        }
        s_requestor->clear();
        return out;
    }
    // The media-server conference circuit the shell made on the call.
    static void callHasConferenceCircuit(const sCommonContextId& call, cSvcMsContext& ms, const char* circuit)
    {
        ms.setInConference(true);
        ms.setGwCircuit(4, circuit);
        ms.m_circuitType = cSvcMsContext::kCircuitConference;
        onCall(call, [&](UceDistributor*) {
            UceRWcontext->setMediaServerContext(&ms);
            UceRWcontext->setMediaServerActive(true);
        });
    }
    static void dropConferenceCircuit(const sCommonContextId& call)
    {
        onCall(call, [&](UceDistributor*) {
            UceRWcontext->setMediaServerContext(nullptr);
            UceRWcontext->setMediaServerActive(false);
        });
    }
    // The CSTA information the CTI side got: {model, silent-monitoring type, reporting device}.
    struct sReport
    {
        uceModelID_t model;
        int32_t type;
        int32_t cause;
        int32_t device;
        bool operator==(const sReport&) const = default;
    };
    static std::vector<sReport> reports()
    {
        std::vector<sReport> out;
        for (cSilmSupRecorder* r : {s_cstaA, s_cstaB, s_cms}) {
            for (const auto& d : r->data) {
                int32_t type = 0, cause = 0, device = 0;
                std::memcpy(&type, d.data() + 8, 4);
                std::memcpy(&cause, d.data() + 12, 4);
                std::memcpy(&device, d.data() + 108, 4);
                out.push_back({r->get_model_id(), type, cause, device});
            }
            r->clear();
        }
        return out;
    }
    // The media information raised to the half calls: {event, owner, purpose, action}.
    struct sMediaInfo
    {
        int event;
        uceModelID_t owner;
        int32_t purpose;
        int32_t action;
        bool operator==(const sMediaInfo&) const = default;
    };

    static inline cSilmSupPerma s_ots{2};
    static inline cSilmSupPerma s_assoc{3};
    static inline cSilmSupRecorder* s_shell = nullptr;
    static inline cSilmSupRecorder* s_bridge = nullptr;
    static inline cSilmSupRecorder* s_ms = nullptr;
    static inline cSilmSupRecorder* s_merge = nullptr;
    static inline cSilmSupRecorder* s_cstaA = nullptr;
    static inline cSilmSupRecorder* s_cstaB = nullptr;
    static inline cSilmSupRecorder* s_cms = nullptr;
    static inline cSilmSupRecorder* s_requestor = nullptr;
};
