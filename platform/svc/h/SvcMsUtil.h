// SvcMsUtil: a service's prompts, digit collections and treatments on the
// media server (model 58). Each request is one action of event 47 that
// carries, besides the announcement or treatment, the requesting service's
// model and a service index of the service's own choice; every answer (event
// 48 for the requesting model) carries that index back:
//   - a treatment is answered once when played;
//   - a prompt with digit collection is answered with response kind 1 as soon
//     as the prompt plays (the collection is under way), then with response
//     kind 2 and the collected digits when the user has entered them; a user
//     who enters nothing gets no second answer (the service supervises the
//     collection with a timer of its own).
#pragma once

#include <cstddef>
#include <cstdint>

#include "SvcServicesContext.h"

class UceDistributor;

// The service's words in a media-server action (sUceMsAction), in the bytes
// after the intercept variable list.
constexpr std::size_t SVC_MS_ACTION_SERVICE_INDEX = 40;  // int32
constexpr std::size_t SVC_MS_ACTION_COLLECT = 44;        // int32: 1 collect digits after the prompt

// Response kinds of a service's answer.
constexpr int32_t SVC_MS_RESP_UNDER_WAY = 1;
constexpr int32_t SVC_MS_RESP_FINAL = 2;

// The answer of event 48 to a service: the media server's answer, then the
// digits collected (terminated; empty for a treatment).
constexpr std::size_t SVC_MS_DIGITS_SIZE = 64;
struct sSvcMsResponse
{
    sMediaSrvrResp m_resp;
    char m_digits[SVC_MS_DIGITS_SIZE] = {};
};
static_assert(offsetof(sSvcMsResponse, m_digits) == 52);

class SvcMsUtil
{
public:
    // Plays prompt `announcement` and collects digits for `model` (the
    // flag asks for the prompt to be interruptible by the first digit; the
    // stand-in always allows it). True when the request was raised.
    static bool collectDigits(UceDistributor* distributor, int32_t model, int32_t announcement, bool interruptible,
                              int32_t serviceIndex);
    // Plays treatment `treatment` for `model`. True when raised.
    static bool requestTreatment(UceDistributor* distributor, int32_t model, int32_t treatment, int32_t serviceIndex);
};
