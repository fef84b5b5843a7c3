// The answers to a service's own prompts, digit collections and treatments
// (SvcMsUtil.h), and the digits a user "enters": a test or a phone's digits
// queued in <log directory>/mediasrv-digits.queue, one line per collection
// (taken from the front; an empty queue, or a line "-", enters nothing, so
// the collection is left without answer).
#pragma once

#include "UceDistributor.h"
#include "UceMsRequest.h"

namespace MediaSrv
{
void answerService(const sUceMsAction& action, UceDistributor* distributor);
// A silent-monitoring service's digit collection: answered once, with the
// queue's next entry as the digits, to `owner` with `serviceIndex`; left
// without answer when nothing is entered.
void answerCollection(UceDistributor* distributor, uceModelID_t owner, int32_t serviceIndex);
} // namespace MediaSrv
