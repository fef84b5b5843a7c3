// VMCodeSvcModel: start and stop of a feature-code service for the code
// call, the routing response it takes and the release it watches.
#include "VmCodeSvcModel.h"

#include <cstring>

#include "SvcServicesContext.h"
#include "VmObservers.h"
#include "VmSvcEvent.h"

#include <iterator>
#include <string>

namespace
{
// Bit 11 of the activation data's flags. Setting it turns 0x003 into 0x803 and clearing it gives
// 0x003 again.
constexpr uint32_t kAcfvActive = 0x800;

// The deactivation watches the first two rows only.
constexpr sVmObserver kCodeObservers[] = {
    {true, VM_AS, EvUCERoutingResponse},
    {false, VM_AS, EvUCEReleaseReqA},
    {false, VM_ITS, EvUCEReleaseB},
    {false, VM_OTS, EvUCEReleaseB},
};
// observe() passes this as the length of the table, so the order of the rows matters: a row moved
// into the first two places would be watched by the deactivation too.
constexpr std::size_t kDeactivationObservers = 2;

// Marks the activation as running in the call (or not).
void markActivation(cServicesContext* svc, bool on)
{
    // Both structures are fetched into local copies, changed by one bit and stored back; without
    // the set calls the change would be lost. The caller must pass a context that is not null.
    sAcfvPcSpecificData acfv;
    svc->getAcfvPcData(acfv);
    acfv.m_flags = on ? (acfv.m_flags | kAcfvActive) : (acfv.m_flags & ~kAcfvActive);
    svc->setAcfvPcData(acfv);
    // The common flag word is shared with other services: VMSVCmodel::initiate sets
    // SVC_CFBusy_ACTIVE in it. That is why a single bit is changed and the rest kept.
    sCmnPcData cmn;
    svc->getCmnPcData(cmn);
    cmn.m_flags = on ? (cmn.m_flags | SVC_ACFX_ACTIVE) : (cmn.m_flags & ~SVC_ACFX_ACTIVE);
    svc->setCmnPcData(cmn);
}

// The state's trace name, after the service: "ACFVMWaitRoutingResponse".
std::string codeStateName(const sVmCodeKind& kind, int16_t state)
{
    switch (state) {
    case VMCodeIdle: return std::string(kind.name) + "Idle";
    case VMCodeWaitRoutingResponse: return std::string(kind.name) + "WaitRoutingResponse";
    case VMCodeWaitMsResponse: return std::string(kind.name) + "WaitMSResponse";
    default: return "UNKNOWN State";
    }
}
} // namespace

void VMCodeSvcModel::reset_from_ctxt() { VM_TRACE(4, "%s: reset_from_ctxt being called, but not used.", m_kind.name); }

bool VMCodeSvcModel::observe(UceDistributor* d, bool on)
{
    // The same rows and count serve for registering and removing, so terminate() takes away what
    // initiate() asked for.
    return vmObserve(d, this, kCodeObservers, m_kind.activation ? std::size(kCodeObservers) : kDeactivationObservers,
                     on);
}

// The two kinds differ in the event class alone. The event carries just an id, so data the machine
// needs has to be stored in the call's context beforehand. A failed raise is counted and gives
// false.
bool VMCodeSvcModel::raise(UceDistributor* d, int event)
{
    int rc = 3;
    if (m_kind.activation) {
        UceEventHandle<acfvmSvcEvent> h;
        h->set_event_id(static_cast<eUceEventID>(event));
        rc = h.raise_event_on_distr(d);
    } else {
        UceEventHandle<dcfvmSvcEvent> h;
        h->set_event_id(static_cast<eUceEventID>(event));
        rc = h.raise_event_on_distr(d);
    }
    if (rc != 0) ++gVmFailures.raises;
    return rc == 0;
}

// The tests that can refuse the call come before the first change, so an early return leaves
// nothing to undo.
int VMCodeSvcModel::initiate(UceDistributor* d)
{
    VM_TRACE(4, "%s: Initiating Service", m_kind.name);
    cServicesContext* svc = nullptr;
    // The order of the tests counts: svc is filled by getServicesContext and can be looked at only
    // after that call. The context is required for the deactivation as well, although only the
    // activation writes to it.
    if (d == nullptr || m_host == nullptr || state() != VMCodeIdle || UceRWcontext->getServicesContext(svc) != 0 ||
        svc == nullptr)
        return 3;
    VM_TRACE(4, "%s: Get the PIC", m_kind.name);
    uceModelID_t picModel = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(picModel, picEvent);
    if (picModel != VM_AS) {
        VM_TRACE(3, "%s: Incorrect Point In Call.. Service Not Initiated", m_kind.name);
        return 2;
    }
    if (!m_kind.activation) VM_TRACE(4, "%s: Setting state and registering for events", m_kind.name);
    // The state is set before the observers are registered, because the activation ignores a
    // routing response that finds it in another state.
    if (m_host->set_service_state(m_kind.model, VMCodeWaitRoutingResponse) != 0) return 3;
    VM_TRACE(4, "%s: Initiated to State %d %sWaitRoutingResponse", m_kind.name, VMCodeWaitRoutingResponse, m_kind.name);
    // A failed registration is traced, and the service still counts as started.
    if (!observe(d, true)) VM_TRACE(2, "%s: an observer could not be registered", m_kind.name);
    if (m_kind.activation) {
        markActivation(svc, true);
        VM_TRACE(4, "%s: Registered for Events in Initiate Method", m_kind.name);
        VM_TRACE(4, "%s: Set the SVC_ACFX_ACTIVE flag!", m_kind.name);
        UceRWcontext->setStatusIndication2(VM_IND2_READING_CALLING_NUMBER);
    }
    VM_TRACE(4, "%s: Service Initiated", m_kind.name);
    return 0;
}

int VMCodeSvcModel::terminate(UceDistributor* d)
{
    if (d == nullptr) return 3;
    // The observers go first, so they are removed even when the activation then returns 3 for lack
    // of a services context.
    observe(d, false);
    if (m_kind.activation) {
        cServicesContext* svc = nullptr;
        if (UceRWcontext->getServicesContext(svc) != 0 || svc == nullptr) return 3;
        markActivation(svc, false);
        VM_TRACE(4, "%s: SVC_ACFX_ACTIVE flag reset.", m_kind.name);
    }
    VM_TRACE(4, "%s: terminate successful", m_kind.name);
    return 0;
}

// Returns 1 when the routing response has been answered with the service's own event and 0 for
// other events. An activation that is no longer waiting for the response also returns 0 and raises
// nothing.
int VMCodeSvcModel::handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* d)
{
    const int16_t now = state();
    const std::string st = codeStateName(m_kind, now);
    VM_TRACE(6, "%s: PreProcessing Model %d Event %d in %s", m_kind.name, model, event, st.c_str());
    if (event != EvUCERoutingResponse) {
        if (m_kind.activation)
            VM_TRACE(4, "%s: PreProcessing Unregistered Event %d in %s", m_kind.name, event, st.c_str());
        else
            VM_TRACE(4, "%s: PreProcessing Unregistered Event in %s", m_kind.name, st.c_str());
        return 0;
    }
    if (m_kind.activation && now != VMCodeWaitRoutingResponse) return 0;
    if (m_kind.activation)
        VM_TRACE(4, "%s: PreProcessing Event EvUCERoutingResponse in %s", m_kind.name, st.c_str());
    if (m_kind.activation) {
        // The routing response is kept with the activation's data.
        cServicesContext* svc = nullptr;
        const auto* ev = static_cast<const UceCallEvent*>(d->get_current_event());
        // Without a current event or a context the copy is skipped, but the machine's event is
        // still raised below.
        if (ev != nullptr && UceRWcontext->getServicesContext(svc) == 0 && svc != nullptr) {
            sAcfvPcSpecificData acfv;
            svc->getAcfvPcData(acfv);
            // The copy has to be made before raise(), which passes on an id and no body. Its
            // length is that of the destination, so the event's data must hold at least that many
            // bytes.
            std::memcpy(acfv.m_routingResponse, ev->get_data(), sizeof acfv.m_routingResponse);
            svc->setAcfvPcData(acfv);
        }
    }
    VM_TRACE(4, "%s: Raising %s event Ev%sRoutingResponse.", m_kind.name, m_kind.name, m_kind.name);
    raise(d, EvVMCodeRoutingResponse);
    return 1;
}

void VMCodeSvcModel::handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* d)
{
    const std::string st = codeStateName(m_kind, state());
    if (!m_kind.activation) VM_TRACE(6, "%s: PostProcessing Model %d Event %d in %s", m_kind.name, model, event, st.c_str());
    // EvUCEReleaseReqA ends both kinds; EvUCEReleaseB counts for the activation alone, in step
    // with the two extra rows of kCodeObservers.
    if (event == EvUCEReleaseReqA || (m_kind.activation && event == EvUCEReleaseB)) {
        VM_TRACE(4, "%s: Raising %s event Ev%sRelease.", m_kind.name, m_kind.name, m_kind.name);
        raise(d, EvVMCodeRelease);
        return;
    }
    if (m_kind.activation)
        VM_TRACE(4, "%s: PostProcessing Unregistered Event %d in %s", m_kind.name, event, st.c_str());
    else
        VM_TRACE(4, "%s: PostProcessing Unregistered Event in %s", m_kind.name, st.c_str());
}

void VMCodeSvcModel::process(UceEvent* event, UceDistributor* d)
{
    if (event == nullptr || m_host == nullptr) return;
    int id = event->get_event_id();
    if (id == EvUCEInfoResponse) {
        VM_TRACE(4, "%s: Got EvUCEInfoResponse in Process Method", m_kind.name);
        return;
    }
    if (id == EvUCEMediaSrvrResp) {
        VM_TRACE(4, "%s: Got EvUCEMediaSrvrResp in Process Method", m_kind.name);
        // The media server's answer gets the machine's own id here, ahead of the range check, so
        // that it is handled like a local event.
        id = EvVMCodeMsResponse;
    }
    const int16_t st = state();
    // State and event together select the machine's entry, so both must lie within their counts
    // before exe() is called.
    if (id < 0 || id >= VM_CODE_EVENT_COUNT || st < 0 || st >= VM_CODE_STATE_COUNT) {
        VM_TRACE(3, "%s: Unknown Event sent for Processing, discarding.", m_kind.name);
        return;
    }
    VM_TRACE(4, "%s: Processing my Event %d in %s", m_kind.name, id, codeStateName(m_kind, st).c_str());
    // A positive result is the next state, 0 ends the service and a negative one leaves the state
    // as it is. A result equal to VMCodeWaitMsResponse, for example, is stored as the new state.
    const int next = machine().exe(st, id, event, d);
    if (next > 0) {
        if (m_host->set_service_state(m_kind.model, static_cast<int16_t>(next)) == 0)
            VM_TRACE(4, "%s: State Changed to %d", m_kind.name, next);
    } else if (next == 0) {
        if (m_host->terminate_service(m_kind.model) == 0) VM_TRACE(4, "%s: Terminated Service", m_kind.name);
    }
}
