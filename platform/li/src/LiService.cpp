// The lawful-intercept service (model 74), a stand-in that intercepts
// nothing: started on a call, it takes the terminate requests (multi-way
// call information 164) raised towards the call's half calls and answers a
// terminate with 165 for the requesting model (see README.md).
#include <cstdio>
#include <cstring>
#include <string>

#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceCtxTimerData.h"
#include "LiInterception.h"
#include "LiSubjects.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "VytPaths.h"

namespace
{
constexpr uceModelID_t kLawfulIntercept = 74;
constexpr uceModelPrio_t kPriority = 400;
constexpr const char* kResultKey = "Quv/Li/TerminateResult";

// The terminate request's fields in the information's data (offset 1008 on).
constexpr size_t kSurveillanceAt = 1008, kRequestorAt = 1012, kSideAt = 1016;
constexpr size_t kResponseAt = 1008;
constexpr int32_t kSurveillanceTerminate = 1;
constexpr int32_t kSurveillanceReleaseLeas = 4;

// Where requests towards the half calls are raised: the sides (0, 1) and the
// half calls (1 incoming, 2 outgoing), each with both information events.
constexpr uceModelID_t kObservedOwners[] = {0, 1, 2};
constexpr int kObservedEvents[] = {EvUCEMWCInfoA, EvUCEMWCInfoB};

#define LI_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

int32_t word(const uint8_t* data, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, data + at, sizeof v);
    return v;
}

void record(const char* action, int32_t requester, int32_t side, int32_t result)
{
    const std::string path = vyt::logDir() + "/li-actions.log";
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s %s %d %d %d\n", ctxToStr(UceCurrCtxname), action, requester, side, result);
        std::fclose(f);
    }
}

// The answer of a terminate: 0 terminated, or the value of the setting.
int32_t terminateResult()
{
    int32_t v = 0;
    if (g_uceReadRegistryInt == nullptr || !g_uceReadRegistryInt(kResultKey, &v)) return 0;
    return v;
}

void answer(UceDistributor* d, int32_t requester, int32_t side, int32_t result)
{
    sUceMWCInfo info{};
    info.m_multiWayCallInfoType = UCE_MWCI_CALEA_TERMINATE_RESP;
    std::memcpy(reinterpret_cast<uint8_t*>(&info) + kResponseAt, &result, sizeof result);
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(side == 1 ? EvUCEMWCInfoB : EvUCEMWCInfoA);
    h->set_owner_model_id(static_cast<uceModelID_t>(requester));
    h->write_data(0, &info, sizeof info);
    if (h.raise_event_on_distr(d) != 0) LI_TRACE(2, "LI: terminate answer for model %d could not be raised", requester);
}

class cLiService : public UceSvcModel
{
public:
    cLiService() : UceSvcModel(kLawfulIntercept, kPriority) {}

    int initiate(UceDistributor* d) override
    {
        if (d == nullptr) return 3;
        for (uceModelID_t owner : kObservedOwners)
            for (int event : kObservedEvents)
                if (d->register_for_preprocessing(owner, event, this, true) != 0)
                    LI_TRACE(3, "LI: no observation of event %d at model %d", event, owner);
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        if (d == nullptr) return 3;
        for (uceModelID_t owner : kObservedOwners)
            for (int event : kObservedEvents) d->deregister_for_preprocessing(owner, event, this, true);
        return 0;
    }
    // A terminate request ends here (1): no other model sees it.
    int handle_preprocess(uceModelID_t, eUceEventID, UceDistributor* d) override { return take(d) ? 1 : 0; }
    // A request raised to this model itself.
    void process(UceEvent*, UceDistributor* d) override { take(d); }
    const char* get_service_name() override { return "LAWFUL_INTERCEPT"; }

private:
    static bool take(UceDistributor* d)
    {
        const auto* ev = d != nullptr ? dynamic_cast<const UceCallEvent*>(d->get_current_event()) : nullptr;
        if (ev == nullptr) return false;
        const uint8_t* data = ev->get_data();
        if (word(data, offsetof(sUceMWCInfo, m_multiWayCallInfoType)) != UCE_MWCI_CALEA_TERMINATE_REQ) return false;
        const int32_t kind = word(data, kSurveillanceAt);
        const int32_t requester = word(data, kRequestorAt);
        const int32_t side = word(data, kSideAt);
        if (kind == kSurveillanceReleaseLeas) {
            record("release-leas", requester, side, 0);
            return true;
        }
        if (kind != kSurveillanceTerminate || requester <= 0 || requester > UCE_MAX_MODEL_ID) {
            LI_TRACE(3, "LI: terminate request of kind %d from model %d not served", kind, requester);
            record("refused", requester, side, -1);
            return true;
        }
        const int32_t result = terminateResult();
        record("terminate", requester, side, result);
        answer(d, requester, side, result);
        return true;
    }
};
} // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    host->register_service(new cLiService(), false);
    host->register_service(liNewInterceptionService(), false);
    liRegisterSubjectsSetting();
}
