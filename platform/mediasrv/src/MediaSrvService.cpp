// The media-server service (model 58), a stand-in without media: it answers
// the engine's media-server requests as a media server would (see README.md).
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "MediaSrvCircuit.h"
#include "MediaSrvCsta.h"
#include "MediaSrvDigits.h"
#include "MediaSrvRecord.h"
#include "MediaSrvSilm.h"
#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceMsRequest.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "VytTm.h"
#include "XlaCallTypes.h"

namespace {
constexpr uceModelID_t kMediaServer = 58;
constexpr uceModelPrio_t kPriority = 300;
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kAssociator = 3;
constexpr uceModelID_t kFirstServiceModel = 5;
constexpr int32_t kActionPlay = 1;  // music on hold
constexpr int32_t kActionApply = 2;
constexpr uint32_t kResponseByteOffset = 8;
constexpr int32_t kResponseCompleted = 1;
constexpr const char* kPlayTimeKey = "Quv/MediaServer/PlayTimeMs";

#define MS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

int32_t readInt(const uint8_t* data, uint32_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, data + offset, sizeof v);
    return v;
}

void raise(UceDistributor* d, eUceEventID id, uceModelID_t owner, int32_t responseKind = 0, uint8_t responseByte = 0)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(id);
    h->set_owner_model_id(owner);
    std::memcpy(h->get_data(), &responseKind, sizeof responseKind);
    h->get_data()[kResponseByteOffset] = responseByte;
    if (h.raise_event_on_distr(d) != 0) MS_TRACE(2, "MS: event %d for model %d could not be raised", id, owner);
}

// The play time of an announcement in milliseconds (0: none).
int32_t playTime()
{
    int32_t ms = 0;
    if (g_uceReadRegistryInt == nullptr || !g_uceReadRegistryInt(kPlayTimeKey, &ms) || ms < 0) return 0;
    return ms;
}

// The end of the play time comes back as event 48 for this service.
bool startPlayTimer(int32_t ms)
{
    sUceTimerUserData data{};
    data.modelId = kMediaServer;
    data.eventId = EvUCEMediaSrvrResp;
    std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
    VytTmTimerId* id = nullptr;
    const bool ok = VytTmCreateTimer(&id, My_alias_with_backup, 0, ms, 0, &data) == 0 && id != nullptr;
    std::free(id);
    return ok;
}

class cMediaSrvService : public UceSvcModel
{
public:
    cMediaSrvService() : UceSvcModel(kMediaServer, kPriority) {}

    void process(UceEvent* event, UceDistributor* d) override
    {
        // What this event records is written once it is handled.
        MediaSrv::cRecordBatch batch;
        auto* ev = static_cast<UceCallEvent*>(event);
        switch (ev->get_event_id()) {
        case EvUCEMediaSrvrReq: request(ev, d); break;
        case EvUCEMediaSrvrResp:  // the play time is over
            raise(d, EvUCEMediaSrvrResp, kAssociator, kResponseCompleted, 1);
            break;
        case EvUCEReleaseA:
        case EvUCEReleaseB:
            MediaSrv::dropCallCircuit();
            raise(d, EvUCEReleaseAckMS, kAssociator);
            break;
        default: MS_TRACE(4, "MS: event %d ignored", ev->get_event_id()); break;
        }
    }
    const char* get_service_name() override { return "MEDIA_SERVER"; }

private:
    // Takes each action of the request (the count at offset 0, clamped to
    // 1..3); the receiver owns, and frees, every intercept variable list.
    static void request(UceCallEvent* ev, UceDistributor* d)
    {
        uint8_t* data = ev->get_data();
        int32_t count = readInt(data, 0);
        // A silent-monitoring request may carry one more item than the others.
        const int32_t most =
            MediaSrv::isSilmRequest(data + UCE_MS_REQUEST_ACTIONS_OFFSET) ? MediaSrv::SILM_MAX_ITEMS : UCE_MS_REQUEST_MAX_ACTIONS;
        if (count < 1 || count > most) {
            MS_TRACE(3, "MS: request with %d actions, taken as %d", count, count < 1 ? 1 : most);
            count = count < 1 ? 1 : most;
        }
        for (int32_t n = 0; n < count; ++n) {
            sUceMsAction action;
            uint8_t* at = data + UCE_MS_REQUEST_ACTIONS_OFFSET + n * sizeof(sUceMsAction);
            // The CSTA service's items have their own layout: the pointer
            // position holds a digit buffer or plain words, never a list.
            // Silent monitoring's items carry no intercept variable list.
            if (MediaSrv::isSilmRequest(at)) {
                MediaSrv::takeSilmRequest(at, d);
                continue;
            }
            if (MediaSrv::isCircuitRequest(at)) {
                MediaSrv::takeCircuitRequest(at, d);
                continue;
            }
            if (MediaSrv::isCstaRequest(at)) {
                MediaSrv::takeCstaRequest(at, d);
                continue;
            }
            std::memcpy(&action, at, sizeof action);
            std::memset(at + offsetof(sUceMsAction, m_vars), 0, sizeof action.m_vars);
            delete action.m_vars;
            take(action, d);
        }
    }
    static void take(const sUceMsAction& action, UceDistributor* d)
    {
        if (action.m_actionCode != kActionApply && action.m_actionCode != kActionPlay) {
            MS_TRACE(5, "MS: release action %d of model %d", action.m_actionCode, action.m_requester);
            MediaSrv::record("release", action.m_interceptId, action.m_requester);
            return;
        }
        MediaSrv::record("play", action.m_interceptId, action.m_requester);
        if (action.m_requester == kIts) {
            raise(d, EvUCEMSAddressComplete, kIts);
            return;
        }
        // A service that asks for a treatment of its own (a confirmation or
        // an error announcement of a feature-code call) gets the answer.
        if (action.m_requester >= kFirstServiceModel && action.m_requester != kMediaServer) {
            MediaSrv::answerService(action, d);
            return;
        }
        const int32_t ms = playTime();
        if (ms > 0 && startPlayTimer(ms)) return;
        raise(d, EvUCEMediaSrvrResp, kAssociator, kResponseCompleted, 1);
    }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    host->register_service(new cMediaSrvService(), false);
}
