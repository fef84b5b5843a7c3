// The CSTA service's digit-generation requests (see MediaSrvCsta.h). No
// media flows on this node: the conference offers each leg the SDP the other
// party has now, so the parties' media stays where it is, and digits are not
// heard; the call's media-server state says that the legs are joined.
#include "MediaSrvCsta.h"

#include <cstring>
#include <string>

#include "SvcServicesContext.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceTrace.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace MediaSrv
{
namespace
{
constexpr int32_t kCstaA = 119;
constexpr int32_t kCstaB = 120;
constexpr size_t kTypeAt = 0;       // within an item
constexpr size_t kRequesterAt = 8;
constexpr size_t kIndexAt = 16;
constexpr size_t kDtmfLegAt = 28;
constexpr size_t kDtmfDigitsAt = 32;
constexpr size_t kDtmfBufferSize = 33;
constexpr int32_t kBeginConf = 7;
constexpr int32_t kModifyConnection = 13;
constexpr int32_t kRelease = 18;
constexpr int32_t kPlayDtmf = 23;

#define MS_CSTA_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

int32_t word(const uint8_t* item, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, item + at, sizeof v);
    return v;
}

void answer(UceDistributor* d, int32_t requester, int32_t type, bool success, int32_t index)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMediaSrvrResp);
    h->set_owner_model_id(requester);
    uint8_t* data = h->get_data();
    std::memcpy(data, &type, sizeof type);
    data[8] = success ? 1 : 0;
    std::memcpy(data + 12, &index, sizeof index);
    if (h.raise_event_on_distr(d) != 0)
        MS_CSTA_TRACE(2, "MS: answer %d for model %d could not be raised", type, requester);
}


bool beginConference()
{
    cSvcMsContext* ms = callMsContext(true);
    if (ms == nullptr || UceRWcontext == nullptr)
        return false;
    ms->setInConference(true);
    for (int leg = 0; leg < 2; ++leg)
        if (cSdpNegotiator* other = UceRWcontext->getSdpNegotiator(leg == 0 ? 1 : 0))
            ms->setLegSdp(leg, *other);
    return true;
}
} // namespace

cSvcMsContext* callMsContext(bool create)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx == nullptr)
        return nullptr;
    cSvcMsContext* ms = nullptr;
    if (ctx->getMediaServerContext(ms) == 1 && ms != nullptr)
        return ms;
    if (!create)
        return nullptr;
    // The call context owns it from here: its deletion frees it.
    ms = new cSvcMsContext();
    ctx->setMediaServerContext(ms);
    return ms;
}

bool isCstaRequest(const uint8_t* item)
{
    const int32_t requester = word(item, kRequesterAt);
    return requester == kCstaA || requester == kCstaB;
}

void takeCstaRequest(uint8_t* item, UceDistributor* d)
{
    const int32_t type = word(item, kTypeAt);
    const int32_t requester = word(item, kRequesterAt);
    const int32_t index = word(item, kIndexAt);
    switch (type) {
    case kBeginConf: {
        const bool ok = beginConference();
        MS_CSTA_TRACE(4, "MS: conference of both legs for model %d %s", requester, ok ? "begun" : "refused");
        answer(d, requester, 8, ok, index);
        return;
    }
    case kModifyConnection:
        answer(d, requester, 14, callMsContext(false) != nullptr, index);
        return;
    case kPlayDtmf: {
        char* digits = nullptr;
        std::memcpy(&digits, item + kDtmfDigitsAt, sizeof digits);
        std::memset(item + kDtmfDigitsAt, 0, sizeof digits);
        const std::string text = digits != nullptr ? std::string(digits, strnlen(digits, kDtmfBufferSize)) : "";
        delete[] digits;
        cSvcMsContext* ms = callMsContext(false);
        const bool ok = ms != nullptr && ms->isInConference() && !text.empty();
        MS_CSTA_TRACE(4, "MS: DTMF \"%s\" towards leg %d %s", text.c_str(), word(item, kDtmfLegAt),
                      ok ? "played" : "not played");
        answer(d, requester, 23, ok, index);
        return;
    }
    case kRelease:
        if (cSvcMsContext* ms = callMsContext(false))
            ms->setInConference(false);
        answer(d, requester, 19, true, index);
        return;
    default:
        MS_CSTA_TRACE(3, "MS: request type %d of model %d not served", type, requester);
        return;
    }
}
} // namespace MediaSrv
