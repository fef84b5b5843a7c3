// cshUtility's raising half: start the conference shell on the call when it
// is not running, then raise the request for it. Compiled into the service
// plug-ins (the archive svccshraise), which find the call engine in
// callcored.
#include "SvcCshUtility.h"

#include "UceDistributor.h"
#include "UceEvent.h"

namespace
{
int raiseRequest(UceDistributor* distributor, int32_t kind, int32_t requester, uint32_t flags)
{
    if (distributor == nullptr) return 0;
    const sUceCshReq req = cshUtility::makeRequest(kind, requester, flags);
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEConfShellReq);
    ev->set_owner_model_id(CSH_MODEL_ID);
    ev->set_data(req);
    return ev.raise_event_on_distr(distributor) == 0 ? 1 : 0;
}
} // namespace

namespace cshUtility
{
int StartInterceptingMedia(UceDistributor* distributor, int32_t requester, uint32_t flags)
{
    if (distributor == nullptr) return 0;
    // A shell already running on the call refuses the second start; the
    // request then reaches the running one.
    distributor->start_service(CSH_MODEL_ID);
    return raiseRequest(distributor, 1, requester, flags);
}

int StopInterceptingMedia(UceDistributor* distributor, int32_t requester, uint32_t flags)
{
    return raiseRequest(distributor, 2, requester, flags);
}
} // namespace cshUtility
