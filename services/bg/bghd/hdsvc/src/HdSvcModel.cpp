// The hot-desking call model: start and stop per call, the set-ups it takes
// over, the re-raise that lets them go on.
#include "HdSvcModel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "AhdFsm.h"
#include "HdCallData.h"
#include "SvcServicesContext.h"
#include "UceRelease.h"

// Takes over the set-up events of a call's half calls and associator, and re-raises them once hot
// desking has done its part. initiate sets the waiting state and registers for the set-ups.
// handle_preprocess turns each one it takes into a service event, process runs that through HDFSM,
// and PostSetupEvent puts the set-up back for its owner. The set-up type travels between those two
// ends in hdSetupType, a global that holds one value at a time, so a later set-up overwrites it.
int32_t hdSetupType = 0;
// PostSetupEvent adds one to lostSetups for each set-up it could not re-raise.
sHdFailureCounts gHdFailures;

namespace
{
// These owners match the cases in handle_preprocess. An owner added here without a case there
// would be observed, but its set-ups would pass through untouched.
constexpr uceModelID_t kSetupOwners[] = {AHD_ITS, AHD_OTS, AHD_AS};

} // namespace

// Puts "HDSVC::" before the text, so callers leave the prefix out; direct AHD_TRACE calls spell it
// themselves.
void hdSvcTrace(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ahdTraceV(level, "HDSVC::", format, args);
    va_end(args);
}

// Returns null both when the context lookup fails and when it succeeds without a pointer, so
// callers need one null test. nullText words the second case only.
cServicesContext* hdServices(const char* routine, const char* nullText)
{
    cServicesContext* svc = nullptr;
    if (UceRWcontext->getServicesContext(svc) != 0) {
        hdSvcTrace(2, "%s: Services Context Not Valid", routine);
        return nullptr;
    }
    if (svc == nullptr) hdSvcTrace(3, "%s: %s", routine, nullText);
    return svc;
}

void setHdSrsFlag()
{
    AHD_TRACE(6, "HDSVC::setHdSrsFlag: Set HD SRS flag");
    cServicesContext* svc = hdServices("setHdSrsFlag", "Null service context");
    if (svc == nullptr) return;
    sHdPcSpecificData hd;
    svc->getHdPcData(hd);
    // OR-ing into the record just read keeps the flags already set; writing a fresh record would
    // drop them.
    hd.m_hdFlags |= HD_FLAG_STARTED_BY_SRS;
    svc->setHdPcData(hd);
}

// Returns 1 when the set-up is queued again and 0 when it is lost and a release is attempted
// instead.
int PostSetupEvent(void* distributor, eUceEventID event, uceModelID_t owner)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    AHD_TRACE(6, "HDSVC::PostSetupEvent: continue the call");
    AHD_TRACE(6, hdSetupType != 0 ? "HDSVC::PostSetupEvent: UCESetupCot" : "HDSVC::PostSetupEvent: UCESetup");
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(event);
    ev->set_owner_model_id(owner);
    // Written at offset 0, where handle_preprocess reads the type from, so the set-up goes on with
    // the type it arrived with.
    ev->write_data(0, &hdSetupType, sizeof hdSetupType);
    if (ev.raise_event_on_distr(d) == 0) return 1;
    // No call event is free: the set-up would be lost and the call stall.
    ++gHdFailures.lostSetups;
    hdSvcTrace(2, "PostSetupEvent: the set-up for model %d could not be re-raised, the call is released", owner);
    // This event does not come from the call event pool, so it can still be made when that pool is
    // empty.
    auto* lost = new hdSvcEvent(static_cast<eUceEventID>(EvHDReleaseLostSetup), HD_SVC_ID);
    UceEventStack<UceEvent>* stack = handle::get_stack(d);
    if (stack == nullptr || !stack->push(lost)) {
        // A successful push hands the event to the stack; after a failed one it still belongs here
        // and must be freed.
        delete lost;
        hdSvcTrace(2, "PostSetupEvent: the release could not be queued");
    }
    return 0;
}

void HDSVCModel::reset_from_ctxt() { hdSvcTrace(6, "reset_from_ctxt: called but not used."); }

// Registering and deregistering must name the same owners, event and model, so both go through
// this one loop.
void HDSVCModel::observe(UceDistributor* d, bool on)
{
    for (uceModelID_t owner : kSetupOwners) {
        if (on)
            d->register_for_preprocessing(owner, EvUCESetupCommon, this, false);
        else
            d->deregister_for_preprocessing(owner, EvUCESetupCommon, this, false);
    }
}

// Returns 0 when started, 2 when the half calls are at work, and 3 for every other refusal. The
// refusals come before observe, so a refused start leaves no registration behind.
int HDSVCModel::initiate(UceDistributor* d)
{
    AHD_TRACE(6, "HDSVC::initiate: Initiating Service");
    if (d == nullptr) {
        hdSvcTrace(2, "initiate: Invalid input Distributor Pointer");
        return 3;
    }
    if (m_host == nullptr || state() != HDIdle) {
        AHD_TRACE(2, "HDSVC::initiate: ERROR.. Service already active");
        return 3;
    }
    const sServiceInitList* list = d->getServiceInitList();
    // The count must be exactly 1 before entry[0] is read; a list with several services does not
    // mark the call as started by SRS.
    if (list != nullptr && list->count == 1 && list->entry[0].action == UCE_SVC_ACTION_START &&
        list->entry[0].serviceId == HD_SVC_ID) {
        AHD_TRACE(4, "HDSVC::initiate: SVC initiated from SRS");
        setHdSrsFlag();
    }
    uceModelID_t pic = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(pic, picEvent);
    if (UceRWcontext->checkStatusIndication2(HD_IND2_CONT_SILM_SUPERVISOR) && pic == AHD_AS) {
        AHD_TRACE(4, "HDSVC::initiate: The B-Side of the HD service should not initiate for the Continuous SILM "
                     "supervisor's leg");
        return 3;
    }
    if (pic == AHD_ITS || pic == AHD_OTS) {
        AHD_TRACE(6, "HDSVC::initiate: Incorrect Point In Call.. Service Not Initiated");
        return 2;
    }
    // The state is stored before registering because handle_preprocess ignores set-ups while the
    // service is idle.
    if (m_host->set_service_state(HD_SVC_ID, HDWaitForSetup) != 0) {
        hdSvcTrace(3, "initiate: Failed to update State(HDWaitForSetup) in Context");
        return 3;
    }
    AHD_TRACE(4, "HDSVC::initiate: Initiated to State HDWaitForSetup");
    observe(d, true);
    // Point in call 0 runs the originating part and AHD_AS the terminating part; with another
    // value the service just waits for a set-up.
    if (pic == 0)
        HDstartRemoteOrgServices(d);
    else if (pic == AHD_AS)
        HDstartRemoteTermServices(d);
    return 0;
}

// Removes the registrations and leaves the stored service state alone.
int HDSVCModel::terminate(UceDistributor* d)
{
    if (d == nullptr) {
        hdSvcTrace(2, "terminate: Invalid input Distributor Pointer");
        return 3;
    }
    observe(d, false);
    AHD_TRACE(4, "HDSVC::terminate: Successful");
    return 0;
}

// Returns 1 when the set-up is taken over, which obliges the service to re-raise it later through
// PostSetupEvent, and 0 when the set-up carries on to its owner.
int HDSVCModel::handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d)
{
    AHD_TRACE(4, "HDSVC::handle_preprocess: PreProcessing Model %d Event %d in %s", owner, event, d->get_my_vyt_name());
    const int16_t st = state();
    if (st == HDIdle) {
        AHD_TRACE(6, "HDSVC::handle_preprocess: Invalid Service State");
        return 0;
    }
    if (event != EvUCESetupCommon) {
        hdSvcTrace(6, "handle_preprocess: unknown Event %d for Hot Desking", event);
        return 0;
    }
    if (const auto* current = static_cast<const UceCallEvent*>(d->get_current_event()))
        std::memcpy(&hdSetupType, current->get_data(), sizeof hdSetupType);
    int local = -1;
    // The half calls' set-ups are taken in HDWaitForSetup, the associator's in HDWaitForSetupAs.
    // For example, in HDWaitForSetup an AHD_OTS set-up becomes EvHDSetupOts, while an AHD_AS one
    // returns 0 and goes on.
    int16_t takingState = HDWaitForSetup;
    switch (owner) {
    case AHD_ITS: local = EvHDSetupIts; break;
    case AHD_OTS: local = EvHDSetupOts; break;
    case AHD_AS:
        local = EvHDSetupAs;
        takingState = HDWaitForSetupAs;
        break;
    default:
        AHD_TRACE(6, "HDSVC::handle_preprocess: Invalid Point in Call for EvUCESetupCommon Event");
        return 0;
    }
    AHD_TRACE(6, "HDSVC::handle_preprocess: PreProcessing Event EvUCESetupCommon in %s", d->get_my_vyt_name());
    if (st != takingState) {
        AHD_TRACE(6, owner == AHD_AS ? "HDSVC::handle_preprocess: Continue if state is not HD wait for setup AS"
                                     : "HDSVC::handle_preprocess: Continue if state is not HD wait for setup");
        return 0;
    }
    UceEventHandle<hdSvcEvent> ev;
    ev->set_event_id(static_cast<eUceEventID>(local));
    // If the service event cannot be raised, nothing would re-raise the set-up later, so it is let
    // through.
    if (ev.raise_event_on_distr(d) != 0) return 0;
    AHD_TRACE(6, local == EvHDSetupIts   ? "HDSVC::handle_preprocess: Raising HD event EvHDSetupIts"
                 : local == EvHDSetupOts ? "HDSVC::handle_preprocess: Raising HD event EvHDSetupOts"
                                         : "HDSVC::handle_preprocess: Raising HD event EvHDSetupAs");
    return 1;
}

void HDSVCModel::handle_postprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d)
{
    AHD_TRACE(6, "HDSVC::handle_postprocess: PostProcessing Model %d registered Event %d in %s", owner, event,
              d->get_my_vyt_name());
}

// Runs one service event through HDFSM and applies the result: above 0 is the new state, 0 ends
// the service, and below 0 keeps the present state.
void HDSVCModel::process(UceEvent* event, UceDistributor* d)
{
    if (event == nullptr || m_host == nullptr) return;
    const int16_t st = state();
    const int id = event->get_event_id();
    // Tested ahead of the range checks so that a lost set-up releases the call whatever state the
    // service is in.
    if (id == EvHDReleaseLostSetup) {
        ahdReleaseCall(d, 41);
        return;
    }
    // Event and state are both bounded before HDFSM gets them.
    if (id < 0 || id >= HD_EVENT_COUNT || st < 0 || st >= HD_STATE_COUNT) {
        AHD_TRACE(6, "HDSVC::process: Unknown event sent for processing, ignore");
        return;
    }
    AHD_TRACE(4, "HDSVC::process: Processing my Event %d in %s", id, d->get_my_vyt_name());
    const int next = HDFSM.exe(st, id, event, d);
    if (next > 0) {
        if (m_host->set_service_state(HD_SVC_ID, static_cast<int16_t>(next)) != 0)
            hdSvcTrace(3, "process: Failed to update State in Context");
        else
            AHD_TRACE(4, "HDSVC::process: State Changed to %d", next);
    } else if (next == 0) {
        if (m_host->terminate_service(HD_SVC_ID) != 0) hdSvcTrace(3, "process: Failed to Terminate Service");
    } else {
        AHD_TRACE(4, "HDSVC::process: new state %d is less than '0' hence no state change", next);
    }
}
