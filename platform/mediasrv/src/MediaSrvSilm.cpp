// The silent-monitoring services' requests (see MediaSrvSilm.h).
#include "MediaSrvSilm.h"

#include <cstdio>
#include <cstring>

#include "MediaSrvCircuit.h"
#include "MediaSrvDigits.h"
#include "MediaSrvRecord.h"
#include "SvcServicesContext.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceTrace.h"

namespace MediaSrv
{
// Named (not anonymous): the plug-in is built in unity files.
namespace silm
{
constexpr size_t kTypeAt = 0, kRequesterAt = 8, kResponseAt = 12, kIndexAt = 16, kDataAt = 24, kToPortAt = 32,
                 kPortSideAt = 28, kPromptAt = 28, kPatternsAt = 33;
constexpr int32_t kSilmModels[] = {68, 69, 197, 198, 222, 223, 224, 225, 226, 244};

enum : int32_t
{
    kPlayIntercept = 1,
    kClearSignals = 4,
    kCollectDigits = 5,
    kModifyAnnouncementCircuit = 13,
    kReleaseKeep = 18,
    kRelease = 22,
    kCreateCircuit = 26,
    kAddPort = 28,
    kModifyPort = 30,
    kRemovePort = 32,
    kDeleteCircuit = 34,
    kPlayInterceptToPort = 36,
};

#define MS_SILM_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

int32_t word(const uint8_t* item, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, item + at, sizeof v);
    return v;
}

void answer(const uint8_t* item, UceDistributor* d, bool ok)
{
    if (item[kResponseAt] == 0) return;
    sMediaSrvrResp resp;
    resp.m_respKind = 1;
    resp.m_success = ok ? 1 : 0;
    resp.m_errorCode = ok ? 0 : 1;
    resp.m_serviceIndex = word(item, kIndexAt);
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMediaSrvrResp);
    h->set_owner_model_id(static_cast<uceModelID_t>(word(item, kRequesterAt)));
    h->write_data(0, &resp, sizeof resp);
    if (h.raise_event_on_distr(d) != 0) MS_SILM_TRACE(2, "MS: answer for model %d could not be raised", word(item, kRequesterAt));
}
} // namespace silm

bool isSilmRequest(const uint8_t* item)
{
    const int32_t requester = silm::word(item, silm::kRequesterAt);
    for (int32_t m : silm::kSilmModels)
        if (m == requester) return true;
    return false;
}

void takeSilmRequest(const uint8_t* item, UceDistributor* d)
{
    const int32_t type = silm::word(item, silm::kTypeAt);
    const int32_t requester = silm::word(item, silm::kRequesterAt);
    switch (type) {
    case silm::kCreateCircuit:
    case silm::kAddPort:
    case silm::kModifyPort:
    case silm::kRemovePort:
    case silm::kDeleteCircuit:
        takeCircuitRequest(item, d);
        return;
    case silm::kPlayIntercept:
        record(item[silm::kToPortAt] != 0 ? "intercept-port" : "intercept", silm::word(item, silm::kDataAt), requester);
        break;
    case silm::kPlayInterceptToPort: {
        char action[32];
        std::snprintf(action, sizeof action, "tone %s", silm::word(item, silm::kPortSideAt) == 1 ? "B" : "A");
        record(action, silm::word(item, silm::kDataAt), requester);
        break;
    }
    case silm::kClearSignals: record("clear-signals", 0, requester); break;
    case silm::kReleaseKeep:
    case silm::kRelease: record("release", type, requester); break;
    case silm::kModifyAnnouncementCircuit: record("modify-announcement", silm::word(item, silm::kDataAt), requester); break;
    case silm::kCollectDigits: {
        // The patterns are texts of at most 15 characters in 16-byte slots.
        char first[17] = {};
        std::memcpy(first, item + silm::kPatternsAt, 16);
        record("collect", silm::word(item, silm::kPromptAt), requester);
        MS_SILM_TRACE(5, "MS: digit collection of model %d, first pattern %s", requester, first);
        // The user's digits are the answer: the queue's next entry.
        if (item[silm::kResponseAt] != 0)
            answerCollection(d, static_cast<uceModelID_t>(requester), silm::word(item, silm::kIndexAt));
        return;
    }
    default:
        MS_SILM_TRACE(3, "MS: request type %d of model %d not served", type, requester);
        record("refused", type, requester);
        silm::answer(item, d, false);
        return;
    }
    silm::answer(item, d, true);
}
} // namespace MediaSrv
