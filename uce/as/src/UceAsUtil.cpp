// Helpers of the associator's actions.
#include "UceAsUtil.h"

#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "OpTime.h"
#include "UceASModel.h"
#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceDistributor.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaTranslate.h"

namespace {
// Raises the event the handle holds, its data written.
int raiseHeld(UceEventHandle<UceCallEvent>& h, UceDistributor* d, eUceEventID event, uceModelID_t owner)
{
    const int rc = h.raise_event_on_distr(d);
    if (rc != 0) AS_TRACE(2, "AS (%s) event %d for model %d could not be raised", asCtx(), event, owner);
    return rc;
}
}  // namespace

int asRaise(UceDistributor* d, eUceEventID event, uceModelID_t owner, const void* data, std::size_t size)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(event);
    h->set_owner_model_id(owner);
    if (data != nullptr && size > 0)
        h->write_data(0, data, static_cast<uint32_t>(size < UCE_EVENT_DATA_SIZE ? size : UCE_EVENT_DATA_SIZE));
    return raiseHeld(h, d, event, owner);
}

int asRaiseRelease(UceDistributor* d, eUceEventID event, uceModelID_t owner, const cUceRelease& rel)
{
    // The body goes straight into the event, its services-processed word cleared there.
    static_assert(UCE_RELEASE_BODY_SIZE <= UCE_EVENT_DATA_SIZE);
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(event);
    h->set_owner_model_id(owner);
    const uint64_t cleared = 0;
    h->write_data(0, reinterpret_cast<const uint8_t*>(&rel) + sizeof(cUceBaseMsg), UCE_RELEASE_BODY_SIZE);
    h->write_data(0x20, &cleared, sizeof cleared);
    return raiseHeld(h, d, event, owner);
}

void asPutBack(UceDistributor* d) { d->get_cntx_handler()->request_cntxt_handling(UCE_CTX_PUT, UCE_AS_MODEL_ID); }

void asDeleteContext(UceDistributor* d)
{
    d->get_cntx_handler()->request_cntxt_handling(UCE_CTX_DELETE, UCE_AS_MODEL_ID);
}

void asCount(int (cUceStatistics::*counter)())
{
    if (UceStatistics != nullptr) (UceStatistics->*counter)();
}

bool generateEmptyAsRouteRespEv(UceDistributor* d, cUceRWCallContext* ctx)
{
    XLA::XlaRouteList* routes = ctx->getRoutingResults();
    if (routes == nullptr || routes->getNumRoutes() < 1) return false;
    AS_TRACE(5, "AS (%s)rcvd [%d] num. of AIN SCP routes\n", asCtx(), routes->getNumRoutes());
    XLA::XlaTransReplyMsg reply;
    reply.m_routeList = *routes;
    if (const XLA::XlaCallInfo* info = ctx->getCallInfo()) reply.m_callInfo = *info;
    reply.m_returnCode = 0;
    if (asRaise(d, EvUCERoutingResponse, UCE_AS_MODEL_ID, &reply, sizeof reply) != 0) return false;
    ctx->setASstate(UCE_AS_ROUTE_PENDING);
    return true;
}

// The time of day as the record's answer time takes it (wibGettimeofday: on
// a node's moved clock too), so that a record's start, answer and release
// come from one clock.
wibtimeval_s asNow()
{
    timeval tv{};
    wibGettimeofday(&tv);
    wibtimeval_s t;
    t.tv_sec = static_cast<int32_t>(tv.tv_sec);
    t.tv_usec = static_cast<int32_t>(tv.tv_usec);
    return t;
}
