// Requests of the CSTA sides to other services of the call, raised as call
// events on the call's distributor and addressed by model id.
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "UceDistributor.h"
#include "UceEvent.h"

namespace
{
constexpr const char* kSrc = "cstaServiceRequests";
constexpr uceModelID_t kVoiceMailForwarding = 84;
}

void sendCstaInfoReqToVm(UceDistributor* distributor)
{
    if (!distributor)
        return;
    UceEventHandle<UceCallEvent> handle;
    handle->set_event_id(EvUCECstaInfo);
    handle->set_owner_model_id(kVoiceMailForwarding);
    handle.raise_event_on_distr(distributor);
    CSTA_TRACE(CSTA_LVL_DETAIL, "SendCstaInfoReqToVm: Raising CSTA info event to VM.");
}
