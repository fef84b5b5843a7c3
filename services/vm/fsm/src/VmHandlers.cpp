// The voice-mail machine's handlers that do not forward: set-up, address
// complete, answer, release, null and unexpected.
#include "VmForward.h"
#include "VmFsm.h"

#include "QuvMainParms.h"
#include "UceEnumNames.h"
#include "UceFSModel.h"

namespace
{
// Decides at set-up how a call is watched for voice mail, and ends that watch on answer or
// release. The set-up handler reads the called subscriber's data and either lets the call go,
// forwards at once or waits under a no-answer timer. Address complete then finds that timer
// running or starts one. The handlers share the VM context, which holds the timer id and the
// address-complete mark. Each returns the next state, 0 to end the service, or -1 for a null or
// unexpected event.
int16_t vmServiceState(UceDistributor* d, uceModelID_t id)
{
    UceServiceHost* host = d->get_feature_segment();
    return host != nullptr ? host->get_service_state(id) : 0;
}

// The SETUP goes on without supervision; the service ends.
int endWithoutSupervision(UceDistributor* d)
{
    vmUtility::reraiseSetup(vm_setup_event_id, d);
    return 0;
}

// Starts the no-answer timer and stores it; false when it did not start or
// the call has no services context.
bool startNoAnswerTimer(int32_t ms)
{
    sVmPcSpecificData data;
    // The context is read first, so no timer is started whose id could not be stored for a later
    // cancel.
    if (!vmUtility::getVmContext(data)) return false;
    VytTmTimerId id{};
    if (vmUtility::setTimer(id, ms, EvVMTimerExpires, VM_SVC_ID) != 0) return false;
    data.m_timerId = id;
    vmUtility::setVmContext(data);
    return true;
}
} // namespace

int VMhandleNull(void*, void*) { return -1; }
int VMhandleUnexpected(void*, void*) { return -1; }
int VMhandleAnswerNT(void*, void*) { return 0; }

// Works out the waiting time first and then picks a path: wait for expiry, forward now, or send
// the SETUP on and wait for address complete. A missing SETUP, called number or voice-mail record
// sends the SETUP on without supervision.
int VMhandleSetupEvent(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    VM_TRACE(4, "VM: VMhandleSetupEvent");
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        VM_TRACE(4, "VM: Null Setup, Idling service");
        return endWithoutSupervision(d);
    }
    char called[SDAL::SDAL_DN_SIZE];
    if (!vmUtility::calledNumber(called)) return endWithoutSupervision(d);
    VM_TRACE(3, "VM: Called Party from Setup: %s", called);
    SDAL::sVmForwardData svc;
    if (!svcUtility::readVmForwardData(called, -1, svc)) return endWithoutSupervision(d);
    VM_TRACE(4, "VM: Valid VM services data");
    int32_t seconds = svc.m_noAnswerSeconds;
    const int16_t srs = vmServiceState(d, VM_SVC_SRS);
    const int16_t srs2 = vmServiceState(d, VM_SVC_SRS2);
    const bool unregistered = UceRWcontext->checkStatusIndication3(UCE_IND3_SUB_UNREGISTERED);
    // With SRS running the wait is extended: 20 stored seconds and a timeout of 10 give 30, so the
    // timer gets 30000 ms. An unregistered subscriber with neither service active gets 0, which
    // leads to forwarding at once.
    if (srs != 0) {
        seconds += QuvMainParms.srCfdaTimeout;
        VM_TRACE(4,
                 "VM: SRS is running so extend VM Timeout value by %d seconds, start VM timer, and let SRS setup "
                 "forked legs.",
                 static_cast<int>(QuvMainParms.srCfdaTimeout));
    } else if (unregistered && srs2 == 0) {
        VM_TRACE(2, "VM: (%s) Unregistered EP and SRS is not Active.   Forward right away", ctxToStr(UceCurrCtxname));
        seconds = 0;
    }
    VM_TRACE(4, "VM: Timer Duration is %d seconds. ", static_cast<int>(seconds));
    // On this path the SETUP is not raised again, and the machine goes straight to waiting for
    // expiry. This is tested before the zero check, so it also takes a wait of 0 seconds.
    if ((srs != 0 || srs2 != 0) && unregistered) {
        if (!startNoAnswerTimer(seconds * 1000)) return endWithoutSupervision(d);
        VM_TRACE(6, "VM: Unreg sub with SRS active, start timer wait for Timer Expire.");
        return VMWaitTimerExpire;
    }
    // Zero comes from the stored value or from the unregistered case above. Active CFDA ends the
    // service, and CFBL sends the SETUP on with no timer started here.
    if (seconds == 0) {
        if (vmUtility::doesFWDSvcInteractWithVM(VM_SVC_CFDA, called)) return endWithoutSupervision(d);
        if (vmUtility::doesFWDSvcInteractWithVM(VM_SVC_CFBL, called)) {
            vmUtility::reraiseSetup(vm_setup_event_id, d);
            return VMWaitAddrCompl;
        }
        UceRWcontext->setStatusIndication3(UCE_IND3_CF_PROGRESS_NEEDED);
        VM_TRACE(2, "VM: Timer is zero, progress with orig called display needs to be sent");
        // The expiry handler is called directly instead of through a timer, and its result becomes
        // this handler's next state.
        return VMhandleTimerExpires(event, distributor);
    }
    VM_TRACE(2, "VM: Timer not zero");
    // A failed start does not stop the call: VMhandleAddrCompl starts a timer if none is running,
    // though with the stored seconds alone and no SRS extension.
    if (startNoAnswerTimer(seconds * 1000)) VM_TRACE(4, "VM: VM Timer Started");
    vmUtility::reraiseSetup(vm_setup_event_id, d);
    return VMWaitAddrCompl;
}

int VMhandleAddrCompl(void*, void*)
{
    VM_TRACE(4, "VM: VMhandleAddrCompl");
    sVmCall call;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(call.setup) != 0 || call.setup == nullptr ||
        !vmUtility::calledNumber(call.called) || UceRWcontext->getServicesContext(call.svc) != 0 ||
        call.svc == nullptr)
        return 0;
    VM_TRACE(6, "VM: Valid services context");
    if (vmUtility::doesFWDSvcInteractWithVM(VM_SVC_CFDA, call.called)) {
        VM_TRACE(6, "VM: CFDA is active, idle VM.");
        return 0;
    }
    sVmPcSpecificData data;
    vmUtility::getVmContext(data);
    data.m_addrComplete = 1;
    // Stored before the timer is looked at, so the mark is kept whichever way the handler goes on.
    vmUtility::setVmContext(data);
    VM_TRACE(6, "VM: Set VM context indication that Address Complete was received.");
    if (vmUtility::timerRuns(data)) {
        VM_TRACE(4, "VM: Timer is already running, wait for expiration.");
        return VMWaitTimerExpire;
    }
    SDAL::sVmForwardData svc;
    if (!svcUtility::readVmForwardData(call.called, vmUtility::getCalledPtyBgId(), svc)) return 0;
    VytTmTimerId id{};
    if (vmUtility::setTimer(id, svc.m_noAnswerSeconds * 1000, EvVMTimerExpires, VM_SVC_ID) != 0) return 0;
    data.m_timerId = id;
    // A second store is needed, because the new timer id was not yet known at the first one.
    vmUtility::setVmContext(data);
    return VMWaitTimerExpire;
}

int VMhandleAnswer(void*, void*)
{
    VM_TRACE(4, "VM: VMhandleAnswer");
    // Without this the timer could still expire and send an answered call to voice mail.
    vmStopTimer();
    return 0;
}

int VMhandleRelease(void*, void*)
{
    vmStopTimer();
    return 0;
}
