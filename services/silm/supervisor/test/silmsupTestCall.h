// The supervisor tests' call of the in-process engine: a half call and an
// associator of the test's own, services of the test's own that only run
// and record what reaches them (the media server, the CSTA side, another
// supervisor), and a step run on the call with the continuous supervisor's
// context loaded, as model 225 runs its handlers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <functional>
#include <utility>
#include <vector>

#include "SilmSupervisorContext.h"
#include "SvcMsUtil.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceSvcModel.h"
#include "silmagTestEngine.h"

// A service that runs once started (unless told to refuse) and records the
// events it owns with the start of their data.
class cSilmSupRecorder : public UceSvcModel
{
public:
    explicit cSilmSupRecorder(uceModelID_t id) : UceSvcModel(id, 350) {}
    int initiate(UceDistributor*) override { return refuseStart ? 3 : host->set_service_state(get_model_id(), 1); }
    void process(UceEvent* event, UceDistributor*) override
    {
        const auto* call = dynamic_cast<UceCallEvent*>(event);
        events.push_back(event->get_event_id());
        data.emplace_back(call != nullptr ? call->get_data() : nullptr,
                          call != nullptr ? call->get_data() + 8 + 648 * 4 : nullptr);
    }
    const char* get_service_name() override { return "RECORDER"; }
    // The media-server requests received: each item's request type and
    // service index, in order.
    std::vector<std::pair<int32_t, int32_t>> requests() const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& d : data) {
            if (d.size() < 8 + 648) continue;
            int32_t count = 0;
            std::memcpy(&count, d.data(), 4);
            for (int32_t i = 0; i < count && i < 4; ++i) {
                int32_t type = 0, index = 0;
                std::memcpy(&type, d.data() + 8 + 648 * i, 4);
                std::memcpy(&index, d.data() + 8 + 648 * i + 16, 4);
                out.push_back({type, index});
            }
        }
        return out;
    }
    void clear()
    {
        events.clear();
        data.clear();
    }
    UceFSModel* host = nullptr;
    bool refuseStart = false;
    std::vector<int> events;
    std::vector<std::vector<uint8_t>> data;
};

// A perma model of the call (the half call, the associator): records its
// events and the kinds of the monitoring messages raised to it; at the
// set-up starts the services listed; runs the test's step on a facility.
class cSilmSupPerma : public UceAbstractModel
{
public:
    explicit cSilmSupPerma(uceModelID_t id) : UceAbstractModel(id, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        const int id = event->get_event_id();
        events.push_back(id);
        if (id == EvUCEMWCInfoA || id == EvUCEMWCInfoB) {
            int32_t kind = 0;
            std::memcpy(&kind, dynamic_cast<UceCallEvent*>(event)->get_data() + 44, sizeof kind);
            kinds.push_back(kind);
            if (kind == UCE_MWCI_TOGGLE_KEY) {
                // The toggle-key answer's status and result (data offsets 1028, 1032).
                const uint8_t* body = dynamic_cast<UceCallEvent*>(event)->get_data();
                int32_t status = 0;
                std::memcpy(&status, body + 1028, sizeof status);
                toggles.push_back({status, body[1032] != 0});
            }
            if (kind == UCE_MWCI_SPE) {
                // The security-status request's kind and secure flag (data offsets 1008, 1012).
                const uint8_t* body = dynamic_cast<UceCallEvent*>(event)->get_data();
                int32_t speType = 0;
                std::memcpy(&speType, body + 1008, sizeof speType);
                spes.push_back({speType, body[1012] != 0});
            }
        }
        if (id == EvUCEMediaInfoB) {
            // Whether the media information marks a secure-RTP call.
            uint64_t ext2 = 0;
            std::memcpy(&ext2,
                        dynamic_cast<UceCallEvent*>(event)->get_data() +
                            (offsetof(cUceMediaInfo, m_existingMsgParametersExt2) - sizeof(cUceBaseMsg)),
                        sizeof ext2);
            mediaSecure.push_back((ext2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0);
        }
        if (id == EvUCESetupCommon && host != nullptr)
            for (uceModelID_t m : startAtSetup) host->initiate_service(m);
        if (id == EvUCEFacilityA && step) step(d);
    }
    int count(int id) const { return static_cast<int>(std::count(events.begin(), events.end(), id)); }
    void clear()
    {
        events.clear();
        kinds.clear();
        toggles.clear();
        spes.clear();
        mediaSecure.clear();
    }
    UceFSModel* host = nullptr;
    std::vector<uceModelID_t> startAtSetup;
    std::function<void(UceDistributor*)> step;
    std::vector<int> events;
    std::vector<int32_t> kinds;
    std::vector<std::pair<int32_t, bool>> toggles;
    std::vector<std::pair<int32_t, bool>> spes;
    std::vector<bool> mediaSecure;
};

class cSilmSupCallTest : public cSilmAgEngineTest
{
protected:
    // The engine with the half call of the test; the recorders registered.
    static void startSupEngine(std::initializer_list<cSilmSupRecorder*> recorders)
    {
        startEngine(&s_half);
        s_half.host = &host();
        for (cSilmSupRecorder* r : recorders) {
            r->host = &host();
            ASSERT_EQ(host().register_service(r, false), 0);
        }
    }
    // Runs a step on the call (as the half call's facility).
    static void onCall(const sCommonContextId& call, const std::function<void(UceDistributor*)>& step)
    {
        s_half.step = step;
        facility(call);
        s_half.step = nullptr;
    }
    // Runs a step with the continuous supervisor's context loaded (agent
    // 2002); the context is written back after the step.
    static void onSupervisor(const sCommonContextId& call, const std::function<void(UceDistributor*)>& step)
    {
        onCall(call, [&](UceDistributor* d) {
            silmService::SilmCOSupervisorContext context(true);
            context.sup().m_agentTargetDn.m_subDn[0].setDn("2002");
            step(d);
        });
    }
    // Event 48 carrying a media-server answer (success, service index,
    // collected digits).
    static UceCallEvent msAnswer(bool success, int32_t index, const char* digits = "")
    {
        sSvcMsResponse answer{};
        answer.m_resp.m_respKind = 1;
        answer.m_resp.m_success = success ? 1 : 0;
        answer.m_resp.m_serviceIndex = index;
        std::strncpy(answer.m_digits, digits, sizeof answer.m_digits - 1);
        UceCallEvent event;
        event.set_event_id(EvUCEMediaSrvrResp);
        event.write_data(0, &answer, sizeof answer);
        return event;
    }
    static inline cSilmSupPerma s_half{1};
};
