// SvcMsUtil's requests (SvcMsUtil.h). Compiled into the service plug-ins
// (the archive svcmsraise), which find the call engine in callcored.
#include "SvcMsUtil.h"

#include <cstring>

#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceMsRequest.h"

namespace
{
constexpr uceModelID_t kMediaServer = 58;

// Raises one media server request that carries a single play action, and answers true only when
// the distributor took the event with result 0.
bool raiseRequest(UceDistributor* d, int32_t model, int32_t id, int32_t serviceIndex, bool collect)
{
    if (d == nullptr) return false;
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEMediaSrvrReq);
    ev->set_owner_model_id(kMediaServer);
    const int32_t count = 1;
    ev->write_data(0, &count, sizeof count);
    sUceMsAction action{};
    action.m_actionCode = 2;  // play
    action.m_requester = model;
    action.m_requestFlag = 1;  // an answer is wanted
    action.m_kind = 1;
    action.m_interceptId = id;
    const int32_t words[2] = {serviceIndex, collect ? 1 : 0};
    // Both words go in by byte offset, the service index first and the collect flag right behind
    // it; they must be in place before the action is written to the event.
    std::memcpy(reinterpret_cast<uint8_t*>(&action) + SVC_MS_ACTION_SERVICE_INDEX, words, sizeof words);
    ev->write_data(UCE_MS_REQUEST_ACTIONS_OFFSET, &action, sizeof action);
    return ev.raise_event_on_distr(d) == 0;
}
} // namespace

// The announcement travels as the action's intercept id; the unnamed flag has no effect on the
// request.
bool SvcMsUtil::collectDigits(UceDistributor* d, int32_t model, int32_t announcement, bool, int32_t serviceIndex)
{
    return raiseRequest(d, model, announcement, serviceIndex, true);
}

// Differs from collectDigits only in the collect word, which is 0 here.
bool SvcMsUtil::requestTreatment(UceDistributor* d, int32_t model, int32_t treatment, int32_t serviceIndex)
{
    return raiseRequest(d, model, treatment, serviceIndex, false);
}
