// The continuous supervisor after a fail-over (silmsupContinuousFailover.h).
#include "silmsupContinuousFailover.h"

#include "OpLog.h"
#include "SilmCallData.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMwciInterface.h"
#include "SilmServiceHelpers.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousCommon.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousRelease.h"
#include "silmsupFailover.h"

namespace silmService
{
namespace
{
constexpr int32_t kAssociatorReleasing = 7;

SilmCOSupervisorFailoverContext& failover()
{
    // The global can hold a context of another type, so the cast is checked on each use. A null
    // global also yields null from the cast and ends in the same exception.
    auto* context = dynamic_cast<SilmCOSupervisorFailoverContext*>(m_gpSilmSupervisorContext);
    if (context == nullptr) throw SilmException("No continuous fail-over context is loaded");
    return *context;
}

// The clean-up runs as a chain: the store entry is removed, then the supervisor's port is taken
// off the circuit, then the call is released. Steps that wait for an answer return the state to
// wait in, and the handler of that answer starts the next step.
int cleanUp(void* distributor)
{
    return SilmCoFailoverDeleteSSAL(distributor);
}

int releaseCall(void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    // When the associator is already releasing, the release under way is acknowledged instead of a
    // second one being requested. Without a call context that state is unknown, and the service
    // release is requested. Both ways return 0, also when the acknowledgement could not be raised.
    if (UceRWcontext != nullptr && UceRWcontext->getASstate() == kAssociatorReleasing) {
        UceEventHandle<UceCallEvent> ack;
        ack->set_event_id(EvUCEReleaseAckA);
        ack->set_owner_model_id(3);
        if (ack.raise_event_on_distr(d) != 0) SilmTraceError("The release acknowledgement could not be raised");
        return 0;
    }
    SilmTraceInfo("Releasing the call.");
    SilmRequestServiceRelease(d, SILM_CO_FAILOVER_RELEASE_CAUSE, SILM_CO_FAILOVER_RELEASE_REASON);
    return 0;
}
}  // namespace

int SilmCoFailover_EvUnexpected(void* event, void* distributor)
{
    const auto* e = static_cast<UceEvent*>(event);
    // The event is used for the trace only, with -1 standing for a null event; the clean-up itself
    // does not depend on it.
    SilmTraceInfo("Failover: event %d starts the clean-up", e != nullptr ? e->get_event_id() : -1);
    return cleanUp(distributor);
}

int SilmCoFailoverDeleteSSAL(void* distributor)
{
    SilmCOSupervisorFailoverContext& context = failover();
    // The handle of the store request is filled in by the call below. The helper then gets the
    // result and handle together with both ways to go on: the state to wait in and the port
    // removal as the next step.
    int32_t handle = -1;
    const int rc = SilmSsalInterface::removeContSupervisor(context.getSupervisorDn(), context.getAgentDn(), handle);
    return SilmSupFailoverStoreAsked(rc, handle, context.getSilmCoFailoverSvcData(), SILM_CO_WAIT_SSAL_RESP,
                                     SilmCoFailoverDeletePortFromCirquit, distributor);
}

int SilmCoFailoverDeletePortFromCirquit(void* distributor)
{
    cSilmRemovePortFromCirquitMediaServerReq request;
    // The answer is needed because the state returned below waits for it, and the release of the
    // call follows only from that answer.
    request.setResponseRequired(true);
    request.setSvcIndex(SILM_CO_DELETE_PORT_INDEX);
    SilmMediaServerInterface::raise(request, SilmSupDistributorOf(distributor));
    return SILM_CO_WAIT_MS_RESP;
}

// The port removal's answer. A refusal is asked once more: the supervisor's
// port may otherwise stay on the agent's circuit after the call is gone; a
// second refusal is reported. The call is released either way.
int SilmCoFailover_WaitMSResp_EvMSResp(void* event, void* distributor)
{
    // The answer starts zeroed, so one that is not filled in has m_success 0 and is handled as a
    // refusal.
    sMediaSrvrResp answer{};
    SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer);
    if (answer.m_success != 0) {
        SilmTraceInfo("MS Response success.");
        return releaseCall(distributor);
    }
    SilmTraceInfo("MS response failure.");
    // The state serves as the retry counter. A refusal in SILM_CO_WAIT_MS_RESP sends the request
    // again and moves to the second waiting state; a refusal there falls through to the report. At
    // most one repeat is sent, so the service cannot loop on a media server that keeps refusing.
    if (failover().getCurrentState() != SILM_CO_FAILOVER_WAIT_MS_RESP_AGAIN) {
        SilmCoFailoverDeletePortFromCirquit(distributor);
        return SILM_CO_FAILOVER_WAIT_MS_RESP_AGAIN;
    }
    SilmTraceError("The supervisor's port could not be removed from the monitoring circuit");
    OpLogReport("silmsupContinuousFailover", __LINE__, 29, 2, 0x320050,
                "SILM: the port of supervisor %s could not be removed from the circuit of agent %s",
                failover().getSupervisorDn().c_str(), failover().getAgentDn().c_str());
    return releaseCall(distributor);
}

int SilmCoFailover_WaitSSALResp_EvSSALResp(void* event, void* distributor)
{
    // The leading true marks a real answer, where the timeout handler passes false. Both hand over
    // the same next step, the port removal.
    return SilmSupFailoverStoreAnswered(true, event, failover().getSilmCoFailoverSvcData(), true,
                                        SilmCoFailoverDeletePortFromCirquit, distributor);
}

int SilmCoFailover_WaitSSALResp_EvTimeout(void* event, void* distributor)
{
    return SilmSupFailoverStoreAnswered(false, event, failover().getSilmCoFailoverSvcData(), true,
                                        SilmCoFailoverDeletePortFromCirquit, distributor);
}

namespace
{
// A circuit request of the message answered: 1; another message 0;
// unreadable data -1.
int answerInfoRequest(void* event)
{
    size_t size = 0;
    const sUceMWCInfo* data = SilmGetMWCInfoData(static_cast<UceEvent*>(event), size);
    if (data == nullptr) {
        SilmTraceError("SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
        return -1;
    }
    if (SilmCoMwciType(data) != UCE_MWCI_SILM_INFO_REQ) return 0;
    try {
        // An exception from the processing is logged and the request still counts as answered, so
        // a failed reply does not by itself make the active state start the clean-up.
        SilmCoProcessCirquitInfoReqInFailover(cSilmInfoReqEv(data, size));
    } catch (const SilmException& e) {
        e.Log();
    }
    return 1;
}
}  // namespace

int SilmCoFailover_Active_EvMWCInfo(void* event, void* distributor)
{
    const int answered = answerInfoRequest(event);
    // Only a message that is not a circuit request starts the clean-up. An answered request and
    // unreadable data both return -1 in place of a next state, so monitoring goes on.
    return answered == 0 ? cleanUp(distributor) : -1;
}

int SilmCoFailover_Suspended_EvMWCInfo(void* event, void* distributor)
{
    const int answered = answerInfoRequest(event);
    if (answered < 0) return -1;
    // Unlike in the active state, an answered request is followed by the clean-up here. The reply
    // goes out first, while the port is still on the circuit; only unreadable data leaves the
    // service as it is.
    if (answered == 1) SilmTraceInfo("Terminating the service.");
    return cleanUp(distributor);
}

int SilmCoFailover_EvReleaseAckA(void*, void* distributor)
{
    // The event is marked as consumed before the clean-up starts, because the chain raises its own
    // EvUCEReleaseAckA at the end if the associator is still releasing.
    failover().consumeMessage = true;
    return cleanUp(distributor);
}

int SilmCoFailover_BargeInSession_EvUnexpected(void*, void*)
{
    // This state ends directly with 0: neither the store entry nor the port is removed here, and
    // no release is requested. The audit timeout of the session takes the same way.
    SilmTraceInfo("Failover: the barge-in session ends");
    return 0;
}

int SilmCoFailover_Active_EvAuditTimeout(void*, void* distributor)
{
    VytTmTimerId timer{};
    const int32_t ms = SilmSettings::SilmGetCSilmHealthCheckTimer(SilmSupDistributorOf(distributor), true);
    // A period of 0 or less starts no timer and gives the same warning as a failed start. The
    // timer is armed again on each timeout, which keeps the check recurring while the call is
    // monitored. As the id is local, the timer cannot be stopped through the context later.
    if (ms > 0 && SilmStartTimer(CSILM_CONT_model_id, SILM_CO_HEALTH_CHECK_EVENT, timer, ms))
        SilmTraceInfo("Healthcheck timer started.The timer id is not stored though.");
    else
        SilmTraceWarning("Failed starting the healthcheck timer.");
    return -1;
}

int SilmCoFailover_Suspended_EvAuditTimeout(void*, void* distributor)
{
    // A suspended service does not arm the check again: the first timeout ends it through the
    // clean-up.
    return cleanUp(distributor);
}

int SilmCoFailover_BargeInSession_EvAuditTimeout(void* event, void* distributor)
{
    return SilmCoFailover_BargeInSession_EvUnexpected(event, distributor);
}

void SilmCoProcessCirquitInfoReqInFailover(const cSilmInfoReqEv& request)
{
    // A request of an unknown type gets no response at all, whereas a known request from another
    // model is answered below with success false and zeroed circuit data.
    if (request.getRequestType() != 0) {
        SilmTraceWarning("Not responding to unknwown request type %d.", static_cast<int>(request.getRequestType()));
        return;
    }
    sSilmMediaServerInfo ms{};
    bool success = false;
    if (request.getRequestorModel() == CSILM_CONT_model_id) {
        // The engine that took the call over has no media-server state: the
        // circuit of leg 0 as the call's record keeps it.
        success = SilmGetMediaServerConferenceCircuitInfoInFailover(ms, 0);
        if (!success) SilmTraceError("Failed retrieving the circuit info from the RW context.");
    } else {
        SilmTraceInfo("Not sending circuit info to requestor %d.", static_cast<int>(request.getRequestorModel()));
        ms = {};
    }
    // The response is sent to the request's source also when the lookup failed, so the requestor
    // learns of the failure from the success flag.
    if (SilmMWCIInterface::buildAndSendCirquitInfoResp(success, ms, request.getSource()) != SILM_RC_SUCCESS)
        SilmTraceWarning("Could not send Cirquit info resp");
}
}  // namespace silmService
