// Events that the outgoing half call raises for the associator.
#include "UceOtsModel.h"

#include <cstring>

#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceStatistics.h"
#include "UceTrace.h"

namespace {
constexpr uceModelID_t kAssociator = 3;
constexpr uint32_t kReasonOffset = 44;

int raiseToAssociator(UceDistributor* d, eUceEventID id, const int32_t* reason = nullptr)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(id);
    h->set_owner_model_id(kAssociator);
    if (reason != nullptr) std::memcpy(h->get_data() + kReasonOffset, reason, sizeof *reason);
    if (h.raise_event_on_distr(d) != 0) {
        ++gOtsCounts.lostRaises;
        UCE_TRACE(UCE_TRC_OTHER, 2, "OTS(%s): event %s could not be raised", ctxToStr(UceCurrCtxname), eventIdToStr(id));
    }
    return 0;
}
}  // namespace

int sendOtsUceAddressCompleteEvent(UceCallEvent*, UceDistributor* d)
{
    if (UceStatistics != nullptr) UceStatistics->addNumCallsReachAddrCompl();
    return raiseToAssociator(d, EvUCEAddrCompl);
}

int sendOtsUceAnswerEvent(UceCallEvent*, UceDistributor* d)
{
    if (UceStatistics != nullptr) UceStatistics->addNumCallsReachAnswer();
    return raiseToAssociator(d, EvUCEAnswer);
}

int sendOtsUceReleaseBAckEvent(UceCallEvent*, UceDistributor* d) { return raiseToAssociator(d, EvUCEReleaseAckB); }

int sendOtsUceReleaseRequestBEvent(UceCallEvent*, UceDistributor* d, int32_t reason)
{
    if (UceStatistics != nullptr) UceStatistics->addNumBkwdRelease();
    return raiseToAssociator(d, EvUCEReleaseReqB, &reason);
}
