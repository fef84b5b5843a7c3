// VMSVCmodel: start and stop of the service for a call, its observers and
// the mapping of call-engine events to the machine's local events.
#include "VmSvcModel.h"

#include "SvcRouting.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "VmForward.h"
#include "VmFsm.h"
#include "VmObservers.h"
#include "VmSvcEvent.h"

#include <iterator>

namespace
{
// Rows with true are dealt with in handle_preprocess, those with false in handle_postprocess. A
// row whose first value is changed needs its case moved to the other method.
constexpr sVmObserver kObservers[] = {
    {true, VM_OTS, EvUCESetupCommon}, {false, VM_OTS, EvUCEAddrCompl}, {false, VM_OTS, EvUCEAnswer},
    {true, VM_OTS, EvUCEReleaseB},    {false, VM_ITS, EvUCEReleaseA},  {true, VM_AS, EvUCEReleaseReqS},
};

// The reason of a RELEASE body when it is marked present, else -1.
int32_t reasonOf(const cUceRelease* rel)
{
    return rel != nullptr && (rel->m_existingMsgParameters & VM_REL_HAS_REASON) != 0 ? rel->m_internalReleaseReason
                                                                                      : -1;
}

bool isDssCall(const cUceSetup* setup)
{
    // The DSS field is looked at only if its presence bit is set. The mask 0x11 tests bits 0 and
    // 4, so 0x10 counts as a DSS call and 0x02 does not.
    return (vmField<uint64_t>(setup, VM_SETUP_PRESENCE3) & VM_SETUP3_HAS_DSS) != 0 &&
           (vmField<int32_t>(setup, VM_SETUP_DSS) & 0x11) != 0;
}

void clearCacMark()
{
    // The mark is set in preprocessReleaseB while a CAC reroute is under way. Answer, release by
    // the A side and the end of the service drop it through this function.
    if (UceRWcontext->checkStatusIndication(VM_IND1_CAC_REROUTE)) UceRWcontext->clearStatusIndication(VM_IND1_CAC_REROUTE);
}
} // namespace

void VMSVCmodel::initialize() { UceAbstractModel::initialize(); }

void VMSVCmodel::reset_from_ctxt() { VM_TRACE(4, "VM: reset_from_ctxt being called, but not used."); }

bool VMSVCmodel::observe(UceDistributor* d, bool on)
{
    return vmObserve(d, this, kObservers, std::size(kObservers), on);
}

// Nothing in the call is changed until set_service_state, so the refusals before it need no
// cleaning up.
int VMSVCmodel::initiate(UceDistributor* d)
{
    VM_TRACE(4, "VM: Initiating Service");
    if (d == nullptr || m_host == nullptr) return 3;
    if (state() != VMIdle) {
        VM_TRACE(2, "VM: ERROR.. Service already active");
        return 3;
    }
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return 3;
    if (isDssCall(setup)) {
        VM_TRACE(4, "VM: DSS Call");
        return 2;
    }
    // Returning 0 here reports success with the state still idle and no observer registered.
    // VM_IND2_TANDEM_SVC overrides this and lets the service run.
    if (vmField<int32_t>(setup, VM_SETUP_TANDEM) == 2 && !UceRWcontext->checkStatusIndication2(VM_IND2_TANDEM_SVC)) {
        VM_TRACE(4, "VM: SVC runs in tandem switch. It will terminate!");
        return 0;
    }
    char called[SDAL::SDAL_DN_SIZE];
    if (!vmUtility::calledNumber(called)) return 2;
    SDAL::sVmForwardData svc;
    // Data that cannot be read is a failure, 3; data that is read but not active means the service
    // is not for this call, 2.
    if (!svcUtility::readVmForwardData(called, -1, svc)) {
        VM_TRACE(3, "VM: readCFVMServiceData for VM Failed.");
        return 3;
    }
    if (svc.m_status != SDAL::FWD_STATUS_ACTIVE) {
        VM_TRACE(4, "VM: VM Service not active.");
        return 2;
    }
    uceModelID_t picModel = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(picModel, picEvent);
    if (picModel != VM_AS) return 2;
    // The state must precede the observers: handle_preprocess skips a SETUP outside
    // VMWaitForEvent, and handle_postprocess drops events while the state is VMIdle.
    if (m_host->set_service_state(VM_SVC_ID, VMWaitForEvent) != 0) return 3;
    VM_TRACE(4, "VM: Initiated to State %d VMWaitForEvent", VMWaitForEvent);
    if (!observe(d, true)) VM_TRACE(2, "VM: an observer could not be registered");
    cServicesContext* svcCtx = nullptr;
    // The flag is an extra for other services; without a services context the start still
    // succeeds. The copy is read, changed and stored back so that the other flags survive.
    if (UceRWcontext->getServicesContext(svcCtx) == 0 && svcCtx != nullptr) {
        sCmnPcData cmn;
        svcCtx->getCmnPcData(cmn);
        cmn.m_flags |= SVC_CFBusy_ACTIVE;
        svcCtx->setCmnPcData(cmn);
        VM_TRACE(4, "VM: Setting SVC_CFBusy_ACTIVE flag in per call data");
    }
    VM_TRACE(4, "VM: Service Initiated");
    return 0;
}

int VMSVCmodel::terminate(UceDistributor* d)
{
    if (d == nullptr) return 3;
    // Removed first, so that the observed events no longer reach the service while its timer is
    // taken down.
    observe(d, false);
    sVmPcSpecificData data;
    if (vmUtility::getVmContext(data) && vmUtility::timerRuns(data)) {
        if (VytTmCancelTimer(&data.m_timerId) == 0)
            VM_TRACE(4, "VM: VM Timer Stopped.");
        else
            VM_TRACE(2, "VM: VM Timer Failed to Stop.");
        // The timer is forgotten even if cancelling failed, so a later stop does not work with an
        // old id. data is a local copy, hence the write back.
        vmUtility::forgetTimer(data);
        vmUtility::setVmContext(data);
    }
    clearCacMark();
    VM_TRACE(4, "VM: terminate successful");
    return 0;
}

void VMSVCmodel::endService()
{
    if (m_host != nullptr && m_host->terminate_service(VM_SVC_ID) == 0) VM_TRACE(4, "VM: Service Terminated ");
}

int VMSVCmodel::handle_preprocess(uceModelID_t, eUceEventID event, UceDistributor* d)
{
    const int16_t st = state();
    switch (event) {
    case EvUCESetupCommon: {
        // A SETUP seen in another state passes without a local event.
        if (st != VMWaitForEvent) return 0;
        const auto* ev = static_cast<const UceCallEvent*>(d->get_current_event());
        int32_t type = 0;
        if (ev != nullptr) std::memcpy(&type, ev->get_data(), sizeof type);
        // The first four bytes of the event's data go into this shared variable before the raise,
        // since vmRaiseLocal is given just an event id. Without a current event the value is 0.
        vm_setup_event_id = type;
        vmRaiseLocal(d, EvVMSetup);
        return 1;
    }
    case EvUCEReleaseB:
        return preprocessReleaseB(d);
    case EvUCEReleaseReqS:
        return preprocessReleaseRequest(d);
    default:
        return 0;
    }
}

// Sorts the called side's release by cause. The result is 1 where a busy, failure, reject,
// do-not-disturb or timer event is raised in its place, and 0 where the release goes on, with or
// without EvVMRelease.
int VMSVCmodel::preprocessReleaseB(UceDistributor* d)
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr && vmIsHandover(setup)) {
        VM_TRACE(4, "VM: Handover,so continue and do not forward...");
        return 0;
    }
    const cUceRelease* rel = vmCurrentRelease();
    if (rel == nullptr) {
        VM_TRACE(3, "VM: UceCurrentMsg->m_messageId != UCE_MSGTYPE_RELEASE");
        return 0;
    }
    const int32_t cause = vmCauseOf(rel);
    if (cause < 0) return 0;
    const int32_t reason = reasonOf(rel);
    switch (cause) {
    case 17:
    case 18:
    case 65:
        // Do-not-disturb has to be tested ahead of the shared path: cause 18 with VM_REASON_DND
        // raises EvVMFwdOnDND, while cause 18 with another reason is treated as busy, like 17 and
        // 65.
        if (cause == 18 && rel->m_internalReleaseReason == VM_REASON_DND) {
            vmRaiseLocal(d, EvVMFwdOnDND);
            return 1;
        }
        if (cause == 18) VM_TRACE(4, "VM: Release Cause is UCE_CAUSE_NO_USER_RESPONDING - SIP 480");
        if (cause == 65)
            VM_TRACE(4, "VM: Release Cause is UCE_CAUSE_BEARER_CAPABILITY_NOT_IMPLEMENTED - SIP 488 codec negotiation failure");
        vmRaiseLocal(d, EvVMReleaseBusy);
        return 1;
    case 20:
        vmRaiseLocal(d, EvVMReleaseBusy);
        return 1;
    case 21:
        // Cause 21 leads to voice mail only with the busy reason. Otherwise it passes without a
        // local event, unlike the default case, which raises EvVMRelease.
        if (reason != VM_REASON_BUSY) return 0;
        vmRaiseLocal(d, EvVMFwdOnReject);
        return 1;
    case 31:
        // Cause 31 has three outcomes: no reroute is forwarded as busy, a failed reroute is
        // forwarded as if the timer had expired, and a reroute still running is marked and waited
        // for.
        if (!svcUtility::isCACReroute(rel)) {
            VM_TRACE(4, "VM: Release due to CAC restriction. Forward to voice mail");
            vmRaiseLocal(d, EvVMReleaseBusy);
            return 1;
        }
        if (reason == VM_REASON_CAC_REROUTE_FAILED) {
            VM_TRACE(4, "VM: CAC reroute failed. Forward to voice mail");
            // Stopped before the expiry is raised by hand, so that the running timer does not
            // bring a second one.
            vmStopTimer();
            vmRaiseLocal(d, EvVMTimerExpires);
            return 1;
        }
        VM_TRACE(4, "VM: CAC rerouting. Wait for sucess");
        // While this mark stands, restartServiceForSubscriberReroute returns false, and an
        // address-complete ends the service instead of reaching the machine.
        UceRWcontext->setStatusIndication(VM_IND1_CAC_REROUTE);
        return 0;
    case 38:
    case 41:
    case 47:
        vmRaiseLocal(d, EvVMReleaseFailure);
        return 1;
    case 102:
        // A reroute returns 0 either way: over the WAN the timer starts afresh and the service
        // keeps waiting, otherwise the machine gets EvVMRelease. Cause 102 without this reason
        // counts as a failure.
        if (rel->m_internalReleaseReason == VM_REASON_REROUTE) {
            if (svcUtility::isWANReroute(rel)) {
                vmUtility::restartVMTimer();
            } else {
                VM_TRACE(4, "VM: Raising VM event EvVMRelease since Rerouting on SIP.");
                vmRaiseLocal(d, EvVMRelease);
            }
            return 0;
        }
        vmRaiseLocal(d, EvVMReleaseFailure);
        return 1;
    default:
        VM_TRACE(4, "VM: Release Cause is NOT one that requires action, continue..");
        vmRaiseLocal(d, EvVMRelease);
        return 0;
    }
}

int VMSVCmodel::preprocessReleaseRequest(UceDistributor* d)
{
    const auto* ev = static_cast<const UceCallEvent*>(d->get_current_event());
    if (ev == nullptr) return 0;
    // The event's buffer holds the RELEASE from its presence words on.
    cUceRelease rel;
    // The first 72 bytes of rel keep what its constructor gave them; the event supplies the
    // remaining sizeof rel - 72. The event's buffer must hold at least that much.
    std::memcpy(reinterpret_cast<uint8_t*>(&rel) + 72, ev->get_data(), sizeof rel - 72);
    const int32_t cause = vmCauseOf(&rel);
    if (cause < 0) return 0;
    const int32_t reason = reasonOf(&rel);
    // Cause and reason must both match in these tests. A reason not marked present reads as -1, so
    // cause 21 alone does not count as an expired timer.
    if (cause == 21 && reason == VM_REASON_NO_ANSWER_WAIT) {
        VM_TRACE(4, "VM: Raising EvVMTimerExpires");
        vmRaiseLocal(d, EvVMTimerExpires);
        return 1;
    }
    if (cause == 17 && reason == VM_REASON_MLHG_QUEUE) {
        // In VMWaitForEvent the NoRel variant makes VMhandleTimerExpires have the digits
        // translated at once, with no release to the called side. In other states the ordinary
        // expiry is raised.
        if (state() == VMWaitForEvent) {
            VM_TRACE(4, "VM: Raising EvVMTimerExpiresNoRel due to interaction between MLHG Queuing and Voicemail");
            vmRaiseLocal(d, EvVMTimerExpiresNoRel);
        } else {
            vmRaiseLocal(d, EvVMTimerExpires);
        }
        return 1;
    }
    // This is the pair VMhandleTimerExpires puts into its own release. The forwarding is already
    // on its way, so the service ends and 0 lets the release pass.
    if (cause == 19 && reason == VM_REASON_REDIRECTION) {
        VM_TRACE(4, "VM: Redirection in progress. Terminating");
        endService();
        return 0;
    }
    if (cause == 18 && reason == VM_REASON_DND) {
        VM_TRACE(4, "VM: Raising EvVMFwdOnDND due to DND");
        vmRaiseLocal(d, EvVMFwdOnDND);
        return 1;
    }
    return 0;
}

void VMSVCmodel::handle_postprocess(uceModelID_t, eUceEventID event, UceDistributor* d)
{
    const int16_t st = state();
    // An idle service, such as one that declined to run in a tandem call, must not feed events to
    // the machine.
    if (st == VMIdle) return;
    switch (event) {
    case EvUCEAddrCompl:
        // With the mark set, an address-complete belongs to the rerouted call: the reroute has
        // worked and voice mail is no longer wanted. Without it the machine is told in the usual
        // way.
        if (UceRWcontext->checkStatusIndication(VM_IND1_CAC_REROUTE)) {
            UceRWcontext->clearStatusIndication(VM_IND1_CAC_REROUTE);
            endService();
        } else {
            vmRaiseLocal(d, EvVMAddrCompl);
        }
        break;
    case EvUCEAnswer:
        clearCacMark();
        vmRaiseLocal(d, EvVMAnswer);
        break;
    case EvUCEReleaseA:
        clearCacMark();
        vmRaiseLocal(d, EvVMRelease);
        break;
    default:
        VM_TRACE(4, "VM: PostProcessing Unregistered Event %d in %s", static_cast<int>(event), vmStateName(st));
        break;
    }
}

void VMSVCmodel::process(UceEvent* event, UceDistributor* d)
{
    if (event == nullptr || m_host == nullptr) return;
    const int16_t st = state();
    const int id = event->get_event_id();
    // Handled ahead of the range check because it is not one of the machine's events. It restarts
    // the timer and leaves the state alone.
    if (id == EvUCECstaInfo) {
        VM_TRACE(4, "VM: Processing my Event %d in %s. Restarting VM timer...", id, vmStateName(st));
        vmUtility::restartVMTimer();
        return;
    }
    // exe() is entered with a known state and event only; ids of the call engine outside the local
    // range are dropped here.
    if (id < 0 || id >= VM_EVENT_COUNT || st < 0 || st >= VM_STATE_COUNT) {
        VM_TRACE(3, "VM: Unknown Event sent for Processing, discarding.");
        return;
    }
    // Above 0 is the next state, 0 ends the service and below 0 nothing changes.
    const int next = VMFSM.exe(st, id, event, d);
    if (next > 0) {
        if (m_host->set_service_state(VM_SVC_ID, static_cast<int16_t>(next)) == 0)
            VM_TRACE(4, "VM: State Changed to %d", next);
    } else if (next == 0) {
        if (m_host->terminate_service(VM_SVC_ID) == 0) VM_TRACE(4, "VM: Terminated Service");
    }
}

bool VMSVCmodel::restartServiceForSubscriberReroute()
{
    cUceRelease* rel = nullptr;
    // With no release buffered there is no reroute to wait for, so the answer is true.
    if (UceRWcontext->getBufferedReleaseMsg(rel) != 0 || rel == nullptr) return true;
    if (svcUtility::isWANReroute(rel)) return false;
    // Asked after the WAN test. The mark shows that a CAC reroute is still open, and false keeps
    // the running service for its outcome.
    if (UceRWcontext->checkStatusIndication(VM_IND1_CAC_REROUTE)) {
        VM_TRACE(4, "VM: CAC reroute on progress do not terminate yet...");
        return false;
    }
    VM_TRACE(4, "VM: Not a WAN Failure");
    return true;
}
