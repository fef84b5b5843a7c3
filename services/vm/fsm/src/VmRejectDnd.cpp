// Forwarding to voice mail when the called party declines the call as busy
// or is in do-not-disturb (the switch's or the phone's), each only when the
// subscriber enabled it: the SETUP is rewritten to the voice-mail number and
// translated again.
#include "VmForward.h"
#include "VmFsm.h"

#include "SvcCallServices.h"
#include "SvcUtility.h"
#include "SvcVoiceMail.h"
#include "UceFSModel.h"

namespace
{
// Forwards a call to voice mail after a decline or do-not-disturb by adding redirecting data to
// the buffered SETUP and handing it on with the new target. Each handler checks the call, the
// subscriber's setting, the voice-mail number and the validation result, in that order, before it
// changes the SETUP. When a check fails, the called side's release goes on or is issued anew. The
// handlers differ in where the release comes from: the switch's do-not-disturb works from the
// buffered one, the other two from a release by the called side.
constexpr int32_t kRedirectBusy = 1;
constexpr int32_t kRedirectDnd = 12;

// Records the redirection in the SETUP before setupForwardingData receives it together with the
// new target. The subscriber's own redirection info is set first, under the called number.
void redirectAndForward(UceDistributor* d, const sVmCall& call, const char* target, int32_t reason)
{
    cMsgSubDn dn;
    dn.setDn(call.called);
    svcUtility::setRedirInfoForSubs(dn, reason, false);
    vmUtility::markRedirectingParty(*call.setup, call.called);
    // The counter is tested before it is raised, so the original reason is written only once. A
    // first forwarding on do-not-disturb sets both reasons to 12 and the counter to 1; a later one
    // on busy changes only the latest reason to 1 and makes the counter 2.
    if (call.setup->m_redirectingInfo.redirectCounter == 0) call.setup->m_redirectingInfo.m_origRedirectingReason = reason;
    call.setup->m_redirectingInfo.redirectReason = reason;
    ++call.setup->m_redirectingInfo.redirectCounter;
    vmUtility::setupForwardingData(d, call.setup, target, call.called);
}
// The called side released: unless it is a simultaneous-ringing leg (its
// release passed on, false), its release is acknowledged and the call
// forwarded with `reason`. A decline updates the subscriber's memory slots
// before the forwarding, a do-not-disturb phone after it.
bool acknowledgeAndForward(UceDistributor* d, const sVmCall& call, const char* target, int32_t reason,
                           bool slotsFirst)
{
    // The false result lets the phone handler leave its timer and context alone; the reject
    // handler ends the same way in both cases and ignores it.
    if (vmIsSrsLeg(call.setup)) {
        vmUtility::reraiseReleaseB(d);
        return false;
    }
    vmUtility::sendReleaseAckToB(VM_REASON_DEFAULT);
    if (slotsFirst) svcUtility::updateSubsMemorySlots(false, true, 0, false);
    redirectAndForward(d, call, target, reason);
    if (!slotsFirst) svcUtility::updateSubsMemorySlots(false, true, 0, false);
    return true;
}
} // namespace

int VMhandleFwdOnReject(void*, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    VM_TRACE(4, "VM: VMhandleFwdOnReject");
    // Stopped before any check, so no path out of this handler leaves the no-answer timer able to
    // expire.
    vmStopTimer();
    sVmCall call;
    if (!vmCalledNumberCheck(call)) {
        vmUtility::reraiseReleaseB(d);
        return 0;
    }
    VM_TRACE(4, "VM: Called Party from Setup: %s", call.called);
    if (!svcUtility::isVMFwdOnReject(call.called)) {
        vmUtility::reraiseReleaseB(d);
        VM_TRACE(4, "VM: Forward On Reject is not enabled");
        return 0;
    }
    // Active CFBL takes precedence over voice mail, so the release is passed on for it.
    if (vmUtility::doesFWDSvcInteractWithVM(VM_SVC_CFBL, call.called)) {
        vmUtility::reraiseReleaseB(d);
        VM_TRACE(4, "VM: CFBL is active. Raising Event EvUCEReleaseB on Distributor");
        return 0;
    }
    char target[VM_NUMBER_SIZE];
    if (!vmVoiceMailTarget(call, target)) {
        VM_TRACE(6, "VM: readCFVMServiceData for VM Failed. Raising Event EvUCEReleaseB on Distributor");
        vmUtility::reraiseReleaseB(d);
        return 0;
    }
    const int32_t check = vmForwardCheck(call.called, target, false);
    if (check == 0) {
        acknowledgeAndForward(d, call, target, kRedirectBusy, true);
        return 0;
    }
    // A refusal is sent as a new release request with its own cause and reason, while other
    // non-zero results pass the original release on.
    if (check == 20) {
        vmRefusedRequest(d);
        return 0;
    }
    vmUtility::reraiseReleaseB(d);
    return 0;
}

// Needs a buffered release and ends without sending anything if there is none. Once that release
// is read, each path ends in a forwarding, a refusal or a release request that repeats its reason
// and cause.
int VMhandleFwdOnDNDSystem(void*, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    VM_TRACE(4, "VM: VMhandleFwdOnDNDSystem");
    cUceRelease* buffered = nullptr;
    if (UceRWcontext->getBufferedReleaseMsg(buffered) != 0 || buffered == nullptr) {
        VM_TRACE(4, "VM: No buffered release message!!!!!!!!!!");
        return 0;
    }
    // Reason and cause are copied out before the checks, with defaults where the release lacks
    // them; the -1 of vmCauseOf becomes 0.
    const int32_t reason = (buffered->m_existingMsgParameters & VM_REL_HAS_REASON) != 0
                               ? buffered->m_internalReleaseReason
                               : VM_REASON_DEFAULT;
    const int32_t cause = vmCauseOf(buffered) >= 0 ? buffered->m_causeValue : 0;
    // Returns 0 so that a failing check can reissue the release and leave the handler in one
    // statement.
    auto reissue = [&] {
        vmUtility::sendReleaseRequestS(d, reason, cause);
        return 0;
    };
    sVmCall call;
    if (!vmCalledNumberCheck(call) || call.svc == nullptr) return reissue();
    VM_TRACE(4, "VM: Called Party from Setup: %s", call.called);
    if (!svcUtility::isVMFwdOnDND(call.called)) {
        VM_TRACE(4, "VM: Forward On DND is not enabled");
        return reissue();
    }
    sVmPcSpecificData data;
    vmUtility::getVmContext(data);
    char target[VM_NUMBER_SIZE];
    if (!vmVoiceMailTarget(call, target)) return reissue();
    const int32_t check = vmForwardCheck(call.called, target, false);
    if (check == 0) {
        // A simultaneous-ringing leg is never forwarded on its own, even when validation allowed
        // it.
        if (vmIsSrsLeg(call.setup)) return reissue();
        redirectAndForward(d, call, target, kRedirectDnd);
        svcUtility::updateSubsMemorySlots(false, true, 0, false);
        if (d->stop_service(VM_SVC_MLHG_TSMB) == 0)
            VM_TRACE(4, "VM: Stopped MLHGTSMB service since forwarding immediately.");
        vmUtility::forgetTimer(data);
        vmUtility::setVmContext(data);
        return 0;
    }
    if (check == 20) {
        UceRWcontext->setStatusIndication3(VM_IND3_FWD_REFUSED);
        // Makes the same choice of cause as vmRefusal: UA type 3 gives 18, others 480. Keep the
        // two in step.
        vmUtility::sendReleaseRequestS(d, VM_REASON_FWD_REFUSED, vmUtility::readUAType(0) == 3 ? 18 : 480);
        return 0;
    }
    return reissue();
}

// Unlike the reject handler, this one does not stop the timer on entry; it does so only after the
// call has been forwarded.
int VMhandleFwdOnDNDPhone(void*, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    VM_TRACE(4, "VM: VMhandleFwdOnDNDPhone");
    sVmCall call;
    if (!vmCalledNumberCheck(call) || call.svc == nullptr) {
        vmUtility::reraiseReleaseB(d);
        return 0;
    }
    VM_TRACE(4, "VM: Called Party from Setup: %s", call.called);
    if (!svcUtility::isVMFwdOnDND(call.called)) {
        VM_TRACE(4, "VM: Forward On DND is not enabled");
        vmUtility::reraiseReleaseB(d);
        return 0;
    }
    // Only cause 18 brings in the RICC check. If that service interacts with voice mail, the
    // release goes on in its no-user-responding form and nothing is forwarded.
    if (vmCauseOf(vmCurrentRelease()) == 18) {
        VM_TRACE(4, "VM: Cause Value is UCE_CAUSE_NO_USER_RESPONDING - SIP 480");
        if (vmUtility::doesRICCSvcInteractWithVM(d, call.called)) {
            vmUtility::reraiseReleaseBNoUserResponding(d);
            return 0;
        }
    }
    sVmPcSpecificData data;
    vmUtility::getVmContext(data);
    char target[VM_NUMBER_SIZE];
    if (!vmVoiceMailTarget(call, target)) {
        vmUtility::reraiseReleaseB(d);
        return 0;
    }
    const int32_t check = vmForwardCheck(call.called, target, false);
    if (check == 0) {
        if (!acknowledgeAndForward(d, call, target, kRedirectDnd, false)) return 0;
        // The id comes from the copy read before forwarding. A simultaneous-ringing leg has
        // returned by now, so its stored timer is untouched.
        if (vmUtility::timerRuns(data)) vmUtility::cancelTimer(data.m_timerId);
        vmUtility::forgetTimer(data);
        vmUtility::setVmContext(data);
        return 0;
    }
    // For 20 the refusal is written into the release first; for other values the release goes on
    // as it was.
    return vmRefusedPassOn(d, check);
}
