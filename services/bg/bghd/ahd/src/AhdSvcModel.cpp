// Start and stop of a log-on or log-off service in a call, the routing
// response it takes over, the release it watches and the mapping of its
// events onto the machine.
#include "AhdSvcModel.h"

#include <cstring>
#include <string>

#include "AhdCfv.h"
#include "AhdFsm.h"
#include "AhdRecord.h"
#include "AhdSvcEvent.h"

namespace
{
// The log-off service waiting for the routing response it re-raised.
int activateForwarding(UceDistributor* d)
{
    AHD_TRACE(4, "DHD::handle_preprocess: Got DHD Routing response to activate cfv.");
    cServicesContext* svc = nullptr;
    const int rc = ahdServicesContext(svc);
    if (rc != 0) {
        AHD_TRACE(rc == 1 ? 2 : 3, rc == 1 ? "DHD::handle_preprocess: Services Context Not Valid"
                                           : "DHD::handle_preprocess: svcContext ptr NULL");
        return 0;
    }
    sAhdPcSpecificData rec;
    svc->getAhdPcData(rec);
    // The length is bounded by the field, so a number without a terminator is not read past its
    // end.
    startAcfv(std::string(rec.m_homeDn, ::strnlen(rec.m_homeDn, sizeof rec.m_homeDn)), d);
    return 0;
}
} // namespace

void cAhdSvcModelBase::reset_from_ctxt()
{
    AHD_TRACE(6, m_model == AHD_SVC_ID ? "AHD::reset_from_ctxt: called but not used."
                                       : "DHD::reset_from_ctxt: called but not used");
}

// The two halves must name the same models, events and flag, so that terminate() takes back
// exactly what initiate() registered. Routing responses are met in preprocessing, releases in
// postprocessing.
void cAhdSvcModelBase::observe(UceDistributor* d, bool on)
{
    if (on) {
        d->register_for_preprocessing(AHD_AS, EvUCERoutingResponse, this, false);
        d->register_for_postprocessing(AHD_ITS, EvUCEReleaseA, this, false);
    } else {
        d->deregister_for_preprocessing(AHD_AS, EvUCERoutingResponse, this, false);
        d->deregister_for_postprocessing(AHD_ITS, EvUCEReleaseA, this, false);
    }
}

// Returns 0 when the service waits for its routing response, 2 when the call is at another point,
// and 3 on a null distributor, a missing host, a service not idle or a state that could not be
// stored.
int cAhdSvcModelBase::initiate(UceDistributor* d)
{
    const char* name = ahdName(m_model);
    AHD_TRACE(6, "%s::initiate: Initiating Service", name);
    if (d == nullptr) {
        AHD_TRACE(2, "%s::initiate: Invalid input Distributor Pointer in initiate Method", name);
        return 3;
    }
    if (m_host == nullptr || state() != AHDIdle) {
        AHD_TRACE(2, "%s::initiate: ERROR.. Service already active", name);
        return 3;
    }
    uceModelID_t pic = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(pic, picEvent);
    if (pic != AHD_AS) {
        AHD_TRACE(6, "%s::initiate: Incorrect Point In Call.. Service Not Initiated", name);
        return 2;
    }
    // The state is stored before registering, so a failure here leaves no registration behind and
    // the first routing response finds a waiting service.
    if (m_host->set_service_state(m_model, AHDWtForRoutingResponse) != 0) {
        AHD_TRACE(m_model == AHD_SVC_ID ? 6 : 3,
                  m_model == AHD_SVC_ID
                      ? "AHD::initiate: Failed to update Service Context with State (AHDWaitRoutingResponse)"
                      : "DHD::initiate: Failed to update State in Service Context with (DHDWaitRoutingResponse)");
        return 3;
    }
    AHD_TRACE(4, m_model == AHD_SVC_ID ? "AHD::initiate: Initiated to State %d (AHDWaitRoutingResponse)"
                                       : "DHD::initiate: Initiated to State %d DHDWaitRoutingResponse",
              AHDWtForRoutingResponse);
    observe(d, true);
    AHD_TRACE(6, "%s::initiate: Registered for Events in Initiate Method", name);
    return 0;
}

// A null distributor returns before anything is undone. Otherwise the recorded timer is cancelled,
// so that no time-out is left to come for an ended service, and the registrations are taken back;
// the service state is not changed here.
int cAhdSvcModelBase::terminate(UceDistributor* d)
{
    if (d == nullptr) {
        AHD_TRACE(2, "%s::terminate: Invalid input Distributor Pointer in terminate Method", ahdName(m_model));
        return 3;
    }
    cancelTimer();
    observe(d, false);
    AHD_TRACE(4, m_model == AHD_SVC_ID ? "AHD::terminate: Successful termination of AHD Service model"
                                       : "DHD::terminate: Successful termination of DHD Service Model");
    return 0;
}

// Turns the engine's routing response into the model's own event. 1 is returned only when that
// event was raised; every other path returns 0, including the one that starts forwarding.
int cAhdSvcModelBase::handle_preprocess(uceModelID_t, eUceEventID event, UceDistributor* d)
{
    const char* name = ahdName(m_model);
    if (event != EvUCERoutingResponse) {
        AHD_TRACE(6, "%s::handle_preprocess: PreProcessing Unregistered Event %d in %s", name, event,
                  d->get_my_vyt_name());
        return 0;
    }
    const int16_t st = state();
    // A log-off can see two routing responses: the first starts the dialogue, the second,
    // re-raised after the log-off, goes to forwarding. This test must come before the next one,
    // which would reject that state.
    if (m_model == DHD_SVC_ID && st == AHDWtForCfvRoutingResponse) return activateForwarding(d);
    if (m_model == DHD_SVC_ID && st != AHDWtForRoutingResponse) {
        AHD_TRACE(3, "DHD::handle_preprocess: Invalid state %d for routing response", st);
        return 0;
    }
    UceEventHandle<ahdSvcEvent> ev;
    ev->set_owner_model_id(m_model);
    ev->set_event_id(static_cast<eUceEventID>(m_model == AHD_SVC_ID ? EvAHDRoutingResponse : EvDHDRoutingResponse));
    const auto* current = static_cast<const UceCallEvent*>(d->get_current_event());
    // AHDhandleRoutingResponse reads the dialled digits from this copy. Without a current event
    // the reply stays as the new event holds it.
    if (current != nullptr) std::memcpy(&ev->reply(), current->get_data(), sizeof(XLA::XlaTransReplyMsg));
    if (ev.raise_event_on_distr(d) != 0) {
        ++gAhdFailures.raises;
        AHD_TRACE(2, "%s::handle_preprocess: the routing response could not be raised", name);
        return 0;
    }
    AHD_TRACE(6, m_model == AHD_SVC_ID ? "AHD::handle_preprocess: Raising AHD event EvAHDRoutingResponse"
                                       : "DHD::handle_preprocess: Raising DHD event EvDHDRoutingResponse");
    return 1;
}

void cAhdSvcModelBase::handle_postprocess(uceModelID_t, eUceEventID event, UceDistributor* d)
{
    if (event != EvUCEReleaseA) {
        AHD_TRACE(6, "%s::handle_postprocess: PostProcessing Unregistered Event %d in %s", ahdName(m_model), event,
                  d->get_my_vyt_name());
        return;
    }
    UceEventHandle<ahdSvcEvent> ev;
    ev->set_owner_model_id(m_model);
    // Both models raise this same id and differ in the owner; the machine has an entry for it only
    // in AHDWtForMediaServerResp.
    ev->set_event_id(static_cast<eUceEventID>(EvAHDReleaseReqA));
    if (ev.raise_event_on_distr(d) != 0) {
        ++gAhdFailures.raises;
        return;
    }
    AHD_TRACE(6, "%s::handle_postprocess: Raising event EvAHDReleaseReqA", ahdName(m_model));
}

// Maps an engine event to the machine's numbering, runs the machine and carries out its result.
// Events without a mapping change nothing.
void cAhdSvcModelBase::process(UceEvent* event, UceDistributor* d)
{
    if (event == nullptr || m_host == nullptr) return;
    const char* name = ahdName(m_model);
    const int16_t st = state();
    const int id = event->get_event_id();
    // The log-on model's line keeps its wide gap before the engine's alias.
    AHD_TRACE(4,
              m_model == AHD_SVC_ID ? "AHD::process(%s): Processing my Event %d at state %s in                  %s"
                                    : "DHD::process(%s): Processing my Event %d at state %s in %s",
              ctxToStr(UceCurrCtxname), id, AHDStateIdToStr(st), d->get_my_vyt_name());
    // -1 stands for an event the machine does not know; a log-on keeps it for EvUCEInfoResponse,
    // which a log-off drops at once.
    int local = -1;
    // The media server's event has one id for both services, so the model decides which entry of
    // the machine it meets.
    if (id == EvUCEMediaSrvrResp)
        local = m_model == AHD_SVC_ID ? EvAHDMediaSrvrResp : EvDHDMediaSrvrResp;
    else if (id == EvUCEInfoResponse && m_model == DHD_SVC_ID) {
        AHD_TRACE(6, "DHD::process: Got event EvUCEInfoResponse - ignore");
        return;
    } else if (id >= 0 && id <= EvAHDUnexpected && id != EvUCEInfoResponse)
        local = id;
    if (local == EvAHDReleaseReqA) AHD_TRACE(6, "%s::process: Got event EvAHDReleaseReqA", name);
    if (local == EvAHDTimeOut && m_model == AHD_SVC_ID) AHD_TRACE(6, "AHD::process: Got event EvAHDTimeOut");
    if (local == EvDHDTimeOut && m_model == DHD_SVC_ID) AHD_TRACE(6, "DHD::process: Got event EvDHDTimeOut");
    // The stored state is checked too, so the machine is never entered with a state outside 0 to
    // AHD_STATE_COUNT - 1.
    if (local < 0 || st < 0 || st >= AHD_STATE_COUNT) {
        AHD_TRACE(6, "%s::process: Got unknown event - ignore", name);
        return;
    }
    AHD_TRACE(4, "%s::process: Processing my Event %d in %s", name, local, d->get_my_vyt_name());
    const int next = AHDFSM.exe(st, local, event, d);
    // A result above 0 is the next state and is stored even when it equals the present one; 0 ends
    // the service, so no handler can move to a state numbered 0; below 0 nothing changes.
    if (next > 0) {
        if (m_host->set_service_state(m_model, static_cast<int16_t>(next)) != 0)
            AHD_TRACE(3, "%s::process: Failed to update State in Context", name);
        else
            AHD_TRACE(4, "%s::process: State Changed to %d", name, next);
    } else if (next == 0) {
        if (m_host->terminate_service(m_model) != 0) AHD_TRACE(3, "%s::process: Failed to Terminate Service", name);
    } else {
        AHD_TRACE(4, "%s::process: new state %d is less than '0' hence no state change", name, next);
    }
}
