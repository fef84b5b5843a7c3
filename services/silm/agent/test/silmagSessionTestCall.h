// A call of the in-process engine on which an agent leg runs, for the tests
// of the monitoring session: the leg's session put in a state, session
// events raised for the leg as its handlers raise them, and what the leg
// then holds (session state, postponed events) read back. A model of the
// test's own plays the half calls and the associator and records the
// session events it sees before the leg does.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "SilmAgentFsmState.h"
#include "SilmEventQueue.h"
#include "SilmMwciBase.h"
#include "SilmSvcContext.h"
#include "SvcBridgeUtility.h"
#include "SvcCshUtility.h"
#include "SvcServiceActivity.h"
#include "UceGlobals.h"
#include "silmagLegModel.h"
#include "silmagSessionEvents.h"
#include "silmagTestEngine.h"

class cSilmSessionRecorder : public UceAbstractModel
{
public:
    explicit cSilmSessionRecorder(uceModelID_t id) : UceAbstractModel(id, 63) {}
    struct sSeen
    {
        int m_id;
        uceModelID_t m_owner;
        std::vector<uint8_t> m_data;  // the first 64 bytes
    };
    // A request of the session to the conference shell or the bridge service.
    struct sRequest
    {
        int m_event;
        int32_t m_kind;
        int32_t m_third;  // shell: the flags; bridge: the bridge id; media server: the first item's kind
    };
    int handle_preprocess(uceModelID_t, eUceEventID event, UceDistributor* d) override
    {
        if (event == EvUCEConfShellReq || event == EvUCEBridgeReq || event == EvUCEMediaSrvrReq) {
            int32_t words[3] = {};
            std::memcpy(words, static_cast<UceCallEvent*>(d->get_current_event())->get_data(), sizeof words);
            requests.push_back({event, words[0], words[2]});
            return 0;
        }
        auto* local = dynamic_cast<silmService::SilmAgSvcEvent*>(d->get_current_event());
        if (local != nullptr) {
            seen.push_back({event, local->get_owner_model_id(),
                            std::vector<uint8_t>(local->get_data(), local->get_data() + 64)});
            if (beforeLocal) beforeLocal();
        }
        return 0;
    }
    void process(UceEvent* event, UceDistributor* d) override
    {
        if ((event->get_event_id() == EvUCEMWCInfoA || event->get_event_id() == EvUCEMWCInfoB) && onMwci) {
            onMwci(event, d);
            return;
        }
        if (event->get_event_id() == EvUCESetupCommon && startLeg != 0) started = host->initiate_service(startLeg);
        if (event->get_event_id() == EvUCEFacilityA && step) step(d);
    }
    int count(int id) const
    {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [id](const sSeen& s) { return s.m_id == id; }));
    }
    UceFSModel* host = nullptr;
    uceModelID_t startLeg = 0;
    int started = -1;
    std::function<void(UceDistributor*)> step;
    // A multi-way call information the half call owns.
    std::function<void(UceEvent*, UceDistributor*)> onMwci;
    // Runs before the leg model handles a session event.
    std::function<void()> beforeLocal;
    std::vector<sSeen> seen;
    std::vector<sRequest> requests;
};

class cSilmSessionTest : public cSilmAgEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        startEngine(&s_half);
        s_half.host = &host();
        addModel(silmService::SilmAgCreateLegA());
        addModel(silmService::SilmAgCreateLegB());
    }
    static void TearDownTestSuite() { stopEngine(); }
    void TearDown() override
    {
        endLeg();
        EXPECT_EQ(silmService::SilmQueueTable::size(), 0);
    }

    // A new call on which the leg of `leg` starts at set-up.
    void startCall(uceModelID_t leg)
    {
        endLeg();
        m_leg = leg;
        s_half.startLeg = leg;
        cUceSetup setup{};
        m_call = newCall(setup, 0x5E);
        s_half.startLeg = 0;
        ASSERT_EQ(s_half.started, 0);
        // The recorder sees the call's session events before the legs.
        onCall([](UceDistributor* d) {
            for (int id = silmService::EvSilmAgNull; id <= silmService::EvSilmAgUnexpected; ++id)
                for (uceModelID_t leg : {silmService::CSILMA_model_id, silmService::CSILMB_model_id})
                    ASSERT_EQ(d->register_for_preprocessing(leg, id, &s_half, false), 0);
            ASSERT_EQ(d->register_for_preprocessing(CSH_MODEL_ID, EvUCEConfShellReq, &s_half, false), 0);
            ASSERT_EQ(d->register_for_preprocessing(BRIDGE_MODEL_ID, EvUCEBridgeReq, &s_half, false), 0);
            ASSERT_EQ(d->register_for_preprocessing(silmService::MEDIA_SERVER_model_id, EvUCEMediaSrvrReq, &s_half, false),
                      0);
        });
        s_half.seen.clear();
        s_half.requests.clear();
    }
    // Runs a step on the call, inside an event of the call.
    void onCall(std::function<void(UceDistributor*)> step)
    {
        s_half.step = std::move(step);
        facility(m_call);
        s_half.step = nullptr;
    }
    // Runs a step inside an event of another call of the engine.
    void onCallOf(const sCommonContextId& call, std::function<void(UceDistributor*)> step)
    {
        s_half.step = std::move(step);
        facility(call);
        s_half.step = nullptr;
    }
    // Another call of the engine, kept by a B leg of its own: a
    // supervisor's, say. endOtherCall ends its leg.
    sCommonContextId otherCall()
    {
        s_half.startLeg = silmService::CSILMB_model_id;
        cUceSetup setup{};
        const sCommonContextId call = newCall(setup, 0x5F);
        s_half.startLeg = 0;
        return call;
    }
    void endOtherCall(const sCommonContextId& call)
    {
        onCallOf(call, [](UceDistributor*) { host().terminate_service(silmService::CSILMB_model_id); });
    }
    // Runs a step with the leg's agent context current (written back after).
    void withLeg(std::function<void(silmService::SilmAgentSvcContext&, UceDistributor*)> step)
    {
        onCall([&](UceDistributor* d) {
            auto context = legContext();
            step(*context, d);
            context->flush();
        });
    }
    std::unique_ptr<silmService::SilmAgentSvcContext> legContext() const
    {
        if (m_leg == silmService::CSILMA_model_id) return std::make_unique<silmService::SilmAgentASvcContext>(true);
        return std::make_unique<silmService::SilmAgentBSvcContext>(true);
    }
    // Puts the leg in a combined state, with the leg table by fsmType.
    void putSession(int global, int local, uint8_t fsmType = 1)
    {
        withLeg([&](silmService::SilmAgentSvcContext& context, UceDistributor*) {
            ASSERT_EQ(host().set_service_state(m_leg, static_cast<int16_t>((global << 8) | local)), 0);
            context.setfsmType(fsmType);
        });
    }
    // Raises a session event for the leg as a handler of the leg does.
    void raiseForLeg(std::function<int(UceDistributor*)> raise)
    {
        withLeg([&](silmService::SilmAgentSvcContext&, UceDistributor* d) { ASSERT_EQ(raise(d), 0); });
    }
    void raiseForLeg(int id)
    {
        raiseForLeg([id](UceDistributor* d) { return silmService::RaiseSilmAgEvent(d, id); });
    }
    bool legRunning()
    {
        bool running = false;
        onCall([&](UceDistributor* d) {
            running = svcUtility::isServiceStarted(m_leg) || svcUtility::isServiceActive(d, m_leg);
        });
        return running;
    }
    // The session state (-1 when the leg's service is over).
    int sessionState()
    {
        if (!legRunning()) return -1;
        int state = -1;
        onCall([&](UceDistributor*) { state = host().get_service_state(m_leg) & 0xFF; });
        return state;
    }
    // The session events the leg holds postponed, oldest first.
    std::vector<int> postponed()
    {
        std::vector<int> ids;
        if (!legRunning()) return ids;
        withLeg([&](silmService::SilmAgentSvcContext&, UceDistributor*) {
            // Session events (98-122) wait in the call-event list.
            const auto& events = silmService::SilmAgentSvcEventQueue::get().callList().events();
            for (auto it = events.rbegin(); it != events.rend(); ++it)
                if (it->m_id >= 98 && it->m_id <= 122) ids.push_back(it->m_id);
        });
        return ids;
    }
    // The kinds of the monitoring messages the engine sent to itself since
    // the last look, in order.
    static std::vector<int32_t> ownMessageKinds()
    {
        std::vector<int32_t> kinds;
        sUceReceived got;
        while (s_engine->takeOwnSent(got))
            if (got.body.size() > silmService::SILM_MWCI_TYPE_AT + 4) {
                int32_t kind = 0;
                std::memcpy(&kind, got.body.data() + silmService::SILM_MWCI_TYPE_AT, sizeof kind);
                kinds.push_back(kind);
            }
        return kinds;
    }
    void endLeg()
    {
        if (m_leg == 0) return;
        if (legRunning()) onCall([&](UceDistributor*) { host().terminate_service(m_leg); });
        m_leg = 0;
    }

    uceModelID_t m_leg = 0;
    sCommonContextId m_call{};
    static inline cSilmSessionRecorder s_half{1};
};
