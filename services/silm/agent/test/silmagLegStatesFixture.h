// The leg states on calls of the in-process engine: a leg put in a state
// with its table, the call's indications and buffered SETUP as a case
// needs, one call-engine event handed to the leg model as the engine hands
// it to a subscriber, and what came of it: the leg's next state, the state
// it returns to, the session's local events (with their payloads), the
// session routines called, and whether the event was postponed.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SilmAgentFsmState.h"
#include "SilmEventQueue.h"
#include "SilmPcData.h"
#include "SilmSvcContext.h"
#include "SvcServiceActivity.h"
#include "UceCmsInfo.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"
#include "silmagLegEvents.h"
#include "silmagLegMachines.h"
#include "silmagLegModel.h"
#include "silmagLegRoutines.h"
#include "silmagLegSupport.h"
#include "SilmMwciInterface.h"
#include "silmagTestEngine.h"

namespace silmtest
{
using namespace silmService;

// A model of the call: it sees the session's local events before the leg
// model does and runs the test's step on the half call's facility.
class cLegRecorder : public UceAbstractModel
{
public:
    explicit cLegRecorder(uceModelID_t id) : UceAbstractModel(id, 63) {}
    int handle_preprocess(uceModelID_t, eUceEventID event, UceDistributor* d) override
    {
        auto* local = dynamic_cast<SilmAgSvcEvent*>(d->get_current_event());
        if (local == nullptr) return 0;
        // The payload as far as a monitoring message reaches.
        sessionEvents.push_back({event, std::vector<uint8_t>(local->get_data(), local->get_data() + SILM_MWCI_DATA_SIZE)});
        // The leg alone is under test: what it asks of the session is
        // recorded and taken here, the session's own machine not run.
        return consumeSession ? 1 : 0;
    }
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event->get_event_id() == EvUCESetupCommon && startLeg != 0) started = host->initiate_service(startLeg);
        if (event->get_event_id() == EvUCEFacilityA && step) step(d);
        if (event->get_event_id() == EvUCEMWCInfoA || event->get_event_id() == EvUCEMWCInfoB) {
            auto* call = dynamic_cast<UceCallEvent*>(event);
            int32_t type = 0;
            if (call != nullptr) std::memcpy(&type, call->get_data() + offsetof(sUceMWCInfo, m_multiWayCallInfoType), 4);
            mwciTypes.push_back(type);
        }
    }
    std::vector<int32_t> mwciTypes;
    bool consumeSession = true;
    UceFSModel* host = nullptr;
    uceModelID_t startLeg = 0;
    int started = -1;
    std::function<void(UceDistributor*)> step;
    std::vector<std::pair<int, std::vector<uint8_t>>> sessionEvents;
};

// What the session routines were asked, and what they answer.
struct sRoutineLog
{
    std::vector<std::string> calls;
    bool extCircuit = false;
    bool storeLcs = true;
    bool hasSupervisors = false;
    int handoverNotification = 1;
    int handoverToPartner = 1;
    int cmsNext = -1;
    bool has(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
};
inline sRoutineLog g_log;

inline sSilmAgLegRoutines recordingRoutines()
{
    sSilmAgLegRoutines r = SilmAgDefaultLegRoutines();
    r.beginConfReqEarlyCall = [](const cSilmStartMonitorReqEv&) { g_log.calls.push_back("early"); };
    r.monitorReqSilmInProgress = [](const cSilmStartMonitorReqEv&) { g_log.calls.push_back("inProgress"); };
    r.monitoringStatusChange = [](const cSilmNotificationEv&, UceDistributor*) { g_log.calls.push_back("statusChange"); return 1; };
    r.supervisorSecStatusChange = [](const cSilmNotificationEv&, UceDistributor*) { g_log.calls.push_back("secStatus"); return 1; };
    r.monitoringHandoverNotification = [](const cSilmNotificationEv&, UceDistributor*, bool restart) {
        g_log.calls.push_back(restart ? "handoverNotification restart" : "handoverNotification");
        return g_log.handoverNotification;
    };
    r.handoverReq = [](const cSilmHandoverReqEv&, UceDistributor*) { g_log.calls.push_back("handoverReq"); return 1; };
    r.speEvent = [](UceDistributor*, UceEvent*) { g_log.calls.push_back("spe"); return 1; };
    r.whisperInfo = [](const cMwcInfoWhisperInfo&, UceDistributor*) { g_log.calls.push_back("whisper"); return 1; };
    r.cmsInfoForMwci = [](int side, UceEvent*, UceDistributor*, bool active) {
        g_log.calls.push_back(std::string("cms") + (side == 0 ? "A" : "B") + (active ? " active" : ""));
        return g_log.cmsNext;
    };
    r.mediaInfoEvent = [](UceEvent*, UceDistributor*) { g_log.calls.push_back("media"); return 1; };
    r.mediaInfoEventTransient = [](UceEvent*, UceDistributor*) { g_log.calls.push_back("mediaTransient"); return 1; };
    r.storeLcsCircuitInfo = [](uint32_t confId, const sConnectionId&) {
        g_log.calls.push_back("storeLcs " + std::to_string(confId));
        if (g_log.storeLcs && m_gpSilmAgentSvcContext != nullptr) m_gpSilmAgentSvcContext->area().m_lcsSsalConfId = confId;
        return g_log.storeLcs;
    };
    r.storeAgentConnectionId = [](const cMwcInfoWhisperInfo&) { g_log.calls.push_back("storeConnection"); return true; };
    r.isExtCircuitActiveOnCall = []() { return g_log.extCircuit; };
    r.hasSupervisors = [](bool) { return g_log.hasSupervisors; };
    r.hasOnDemandSupervisors = [](bool) { return g_log.hasSupervisors; };
    r.hasContinuousSupervisors = []() { return false; };
    r.suspendMonitors = [](int cause, int, const sCommonContextId&) {
        g_log.calls.push_back("suspend " + std::to_string(cause));
        return 1;
    };
    r.handoverToPartnerSide = [](UceDistributor*, int side, uceModelID_t model) {
        g_log.calls.push_back("toPartner " + std::to_string(side) + " " + std::to_string(model));
        return g_log.handoverToPartner;
    };
    r.handoverToContext = [](const sCommonContextId&, const sAliasName&, uceModelID_t) { g_log.calls.push_back("toContext"); return 1; };
    r.forgetSupervisors = [](UceDistributor*) { g_log.calls.push_back("forget"); };
    r.updateMergedPartnerMonitoringStatus = [](UceDistributor*, bool) { g_log.calls.push_back("partnerStatus"); };
    r.restartToneTimers = []() { g_log.calls.push_back("restartTones"); };
    r.cancelInitialToneTimer = []() { g_log.calls.push_back("cancelInitialTone"); };
    r.cancelPeriodicToneTimer = []() { g_log.calls.push_back("cancelPeriodicTone"); };
    return r;
}

// What an event did to the leg.
struct sOutcome
{
    int state = -1;      // the leg's state after it; -1 the leg is over
    int previous = -1;   // the state the leg returns to
    uint8_t fsmType = 0;
    bool postponed = false;
    std::vector<std::pair<int, std::vector<uint8_t>>> sessionEvents;
    std::vector<int> sessionIds() const
    {
        std::vector<int> ids;
        for (const auto& e : sessionEvents) ids.push_back(e.first);
        return ids;
    }
    template <class T>
    T payload(size_t i = 0) const
    {
        T out{};
        if (i < sessionEvents.size()) std::memcpy(&out, sessionEvents[i].second.data(), sizeof out);
        return out;
    }
};

// How the call looks for the case.
struct sCallSetting
{
    uint64_t ind2 = 0;
    uint64_t ind3 = 0;
    bool transfer = false;      // the buffered SETUP is a blind transfer's
    int32_t itsState = 5;
    int session = 1;            // the session's state
};

class cSilmAgLegStatesTest : public cSilmAgEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        startEngine(&s_half);
        s_engine->distributor().register_perma_segment(2, &s_out);
        s_half.host = &host();
        addModel(SilmAgCreateLegA());
        addModel(SilmAgCreateLegB());
    }
    static void TearDownTestSuite()
    {
        s_engine->distributor().register_perma_segment(2, nullptr);
        stopEngine();
    }
    void SetUp() override
    {
        g_log = sRoutineLog{};
        SilmAgLegRoutines() = recordingRoutines();
    }
    void TearDown() override
    {
        SilmAgLegRoutines() = SilmAgDefaultLegRoutines();
        EXPECT_EQ(SilmQueueTable::size(), 0);
    }

    static std::unique_ptr<SilmAgentSvcContext> legContext(uceModelID_t leg)
    {
        if (leg == CSILMA_model_id) return std::make_unique<SilmAgentASvcContext>(true);
        return std::make_unique<SilmAgentBSvcContext>(true);
    }

    // A call on which the leg starts, then put in `state` with its table.
    void startCall(uceModelID_t leg, int state, uint8_t fsmType, const sCallSetting& setting = {})
    {
        m_leg = leg;
        m_setting = setting;
        g_log.calls.clear();
        s_half.mwciTypes.clear();
        s_out.mwciTypes.clear();
        s_half.startLeg = leg;
        cUceSetup setup{};
        m_call = newCall(setup, 0x6F);
        s_half.startLeg = 0;
        ASSERT_EQ(s_half.started, 0);
        onCall([&](UceDistributor*) {
            ASSERT_EQ(host().set_service_state(m_leg, static_cast<int16_t>((state << 8) | setting.session)), 0);
            auto context = legContext(m_leg);
            context->setfsmType(fsmType);
            context->flush();
        });
    }
    // Ends the leg's service if it still runs; nothing of it may stay.
    void endCall()
    {
        onCall([&](UceDistributor* d) {
            if (svcUtility::isServiceStarted(m_leg) || svcUtility::isServiceActive(d, m_leg)) host().terminate_service(m_leg);
        });
        EXPECT_EQ(SilmQueueTable::size(), 0);
    }
    void onCall(std::function<void(UceDistributor*)> step)
    {
        s_half.step = std::move(step);
        cSilmAgEngineTest::facility(m_call);
        s_half.step = nullptr;
    }

    // Hands a call event with `data` to the leg model under the case's call
    // settings; `message` (optional) is the current message meanwhile.
    sOutcome give(eUceEventID id, uceModelID_t owner, const void* data, size_t size, const cUceBaseMsg* message = nullptr)
    {
        sOutcome out;
        for (int e = SILM_AG_FIRST_EVENT; e <= SILM_AG_LAST_EVENT; ++e)
            s_engine->distributor().register_for_preprocessing(m_leg, e, &s_half, false);
        s_half.sessionEvents.clear();
        onCall([&](UceDistributor*) {
            UceRWcontext->setStatusIndication2(m_setting.ind2);
            UceRWcontext->setStatusIndication3(m_setting.ind3);
            UceRWcontext->setITSstate(m_setting.itsState);
            // The call keeps a pointer to its buffered SETUP: it outlives the call.
            static cUceSetup setup;
            setup = cUceSetup{};
            setup.m_messageId = UCE_MSGTYPE_SETUP;
            if (m_setting.transfer) {
                auto* raw = reinterpret_cast<uint8_t*>(&setup);
                raw[80] |= 0x80;
                const int32_t blind = 2;
                std::memcpy(raw + 1668, &blind, sizeof blind);
            }
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        });
        // An event with a message of its own goes to the leg model at once
        // (its handlers read the message); any other is raised for the leg
        // model as its owner, so that it is the distributor's current event.
        onCall([&](UceDistributor* d) {
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(id);
            ev->set_owner_model_id(message != nullptr ? owner : m_leg);
            if (data != nullptr) std::memcpy(ev->get_data(), data, std::min<size_t>(size, UCE_EVENT_DATA_SIZE));
            if (message == nullptr) {
                ASSERT_EQ(ev.raise_event_on_distr(d), 0);
                return;
            }
            UceAbstractModel* leg = nullptr;
            ASSERT_EQ(host().get_service_instance(m_leg, leg), 0);
            cUceBaseMsg* kept = UceCurrentMsg;
            const uint32_t keptLength = UceCurrentMsglen;
            UceCurrentMsg = const_cast<cUceBaseMsg*>(message);
            UceCurrentMsglen = 16088;
            static_cast<UceSvcModel*>(leg)->process(ev.get(), d);
            UceCurrentMsg = kept;
            UceCurrentMsglen = keptLength;
        });
        onCall([&](UceDistributor*) {
            UceRWcontext->clearStatusIndication2(m_setting.ind2);
            UceRWcontext->clearStatusIndication3(m_setting.ind3);
        });
        for (int e = SILM_AG_FIRST_EVENT; e <= SILM_AG_LAST_EVENT; ++e)
            s_engine->distributor().deregister_for_preprocessing(m_leg, e, &s_half, false);
        out.sessionEvents = s_half.sessionEvents;
        onCall([&](UceDistributor* d) {
            if (!svcUtility::isServiceStarted(m_leg) && !svcUtility::isServiceActive(d, m_leg)) return;
            out.state = host().get_service_state(m_leg) >> 8;
            auto context = legContext(m_leg);
            out.previous = context->getpreviousGlobalState();
            out.fsmType = context->getfsmType();
            out.postponed = SilmAgentSvcEventQueue::get().hasUceCallEvents();
        });
        return out;
    }
    // A local event of the session raised for the leg model, with its
    // payload, run by the session's machine; the session's state after it.
    int local(int id, const void* payload = nullptr, size_t size = 0)
    {
        for (int e = SILM_AG_FIRST_EVENT; e <= SILM_AG_LAST_EVENT; ++e)
            s_engine->distributor().register_for_preprocessing(m_leg, e, &s_half, false);
        s_half.sessionEvents.clear();
        s_half.consumeSession = false;
        onCall([&](UceDistributor* d) {
            auto context = legContext(m_leg);
            ASSERT_EQ(RaiseSilmAgEvent(d, id, payload, size), 0);
        });
        s_half.consumeSession = true;
        for (int e = SILM_AG_FIRST_EVENT; e <= SILM_AG_LAST_EVENT; ++e)
            s_engine->distributor().deregister_for_preprocessing(m_leg, e, &s_half, false);
        int state = -1;
        onCall([&](UceDistributor* d) {
            if (svcUtility::isServiceStarted(m_leg) || svcUtility::isServiceActive(d, m_leg))
                state = host().get_service_state(m_leg) & 0xFF;
        });
        return state;
    }
    // Multi-way call information of `type` as event 25 (A) or 26 (B).
    sOutcome mwci(int32_t type, eUceEventID id, const std::function<void(sUceMWCInfo&)>& fill = nullptr)
    {
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_multiWayCallInfoType = type;
        if (type == UCE_MWCI_SILM_BEGIN_CONF_REQ) {
            // An on-demand request (its monitor type is checked on decoding).
            const int32_t onDemand = 2;
            std::memcpy(reinterpret_cast<uint8_t*>(info.get()) + 1128 - SILM_MWCI_DATA_AT, &onDemand, sizeof onDemand);
        }
        if (fill) fill(*info);
        return give(id, id == EvUCEMWCInfoA ? 1 : 2, info.get(), sizeof *info);
    }
    // A monitoring notification of `type`.
    sOutcome notification(int32_t type, eUceEventID id, int32_t security = 0, int32_t monitorType = 2)
    {
        cSilmNotificationEv note;
        note.setType(type);
        note.setCallSecStatus(security);
        note.setMonitorType(monitorType);
        sUceMWCInfo info = note.getrawData();
        return give(id, id == EvUCEMWCInfoA ? 1 : 2, &info, sizeof info);
    }
    // CSTA information: type, side, action, still held.
    static std::vector<uint8_t> cstaData(int32_t type, int32_t side, int32_t action, uint8_t stillHeld = 0)
    {
        std::vector<uint8_t> data(16, 0);
        std::memcpy(data.data(), &type, 4);
        std::memcpy(data.data() + 4, &side, 4);
        std::memcpy(data.data() + 8, &action, 4);
        data[12] = stillHeld;
        return data;
    }
    sOutcome csta(int32_t type, int32_t side, int32_t action, uint8_t stillHeld = 0)
    {
        const auto data = cstaData(type, side, action, stillHeld);
        return give(EvUCECstaInfo, 1, data.data(), data.size());
    }

    uceModelID_t m_leg = 0;
    sCommonContextId m_call{};
    sCallSetting m_setting;
    static inline cLegRecorder s_half{1};
    static inline cLegRecorder s_out{2};
};

using EvIds = std::vector<int>;
constexpr uint64_t kCstaHandover = 0x2000000000000ULL;
constexpr uint64_t kHeldA = 0x80000ULL;
} // namespace silmtest
