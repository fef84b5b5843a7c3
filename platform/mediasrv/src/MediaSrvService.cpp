// The media-server service (model 58), a stand-in without media: it answers
// the engine's media-server requests as a media server would (see README.md).
#include <cstdlib>
#include <cstring>

#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "VytTm.h"
#include "XlaCallTypes.h"

namespace {
constexpr uceModelID_t kMediaServer = 58;
constexpr uceModelPrio_t kPriority = 300;
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kAssociator = 3;
constexpr int32_t kActionApply = 2;
constexpr uint32_t kActionOffset = 0;
constexpr uint32_t kRequesterOffset = 8;
constexpr uint32_t kVarListOffset = 32;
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
        auto* ev = static_cast<UceCallEvent*>(event);
        switch (ev->get_event_id()) {
        case EvUCEMediaSrvrReq: request(ev, d); break;
        case EvUCEMediaSrvrResp:  // the play time is over
            raise(d, EvUCEMediaSrvrResp, kAssociator, kResponseCompleted, 1);
            break;
        case EvUCEReleaseA:
        case EvUCEReleaseB: raise(d, EvUCEReleaseAckMS, kAssociator); break;
        default: MS_TRACE(4, "MS: event %d ignored", ev->get_event_id()); break;
        }
    }
    const char* get_service_name() override { return "MEDIA_SERVER"; }

private:
    static void request(UceCallEvent* ev, UceDistributor* d)
    {
        uint8_t* data = ev->get_data();
        // The receiver owns the intercept variable list of every request.
        XLA::XlaIntcptVarList* vars = nullptr;
        std::memcpy(&vars, data + kVarListOffset, sizeof vars);
        std::memset(data + kVarListOffset, 0, sizeof vars);
        delete vars;
        const int32_t action = readInt(data, kActionOffset);
        const int32_t requester = readInt(data, kRequesterOffset);
        if (action != kActionApply) {
            MS_TRACE(5, "MS: release action %d of model %d", action, requester);
            return;
        }
        if (requester == kIts) {
            raise(d, EvUCEMSAddressComplete, kIts);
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
