// Forwarding to voice mail when the called side releases as busy, absent or
// not responding, or with a failure: the called side's release becomes a
// service release towards voice mail, or is passed on unchanged.
#include "VmForward.h"
#include "VmFsm.h"

#include "SvcCallServices.h"
#include "SvcVoiceMail.h"
#include "UceFSModel.h"

namespace
{
// Turns a busy or failure release from the called side into a service release that carries the
// call to voice mail. Both handlers stop the no-answer timer, check the call, fetch the target and
// validate it. On success they rewrite the SETUP, raise the release towards the outgoing half call
// and do the bookkeeping, in that order. Otherwise the called side's release goes on, with a
// refusal written into it when validation gives 20. The current RELEASE is edited in place, so its
// cause has to be read before that point.
int16_t ownState(UceDistributor* d)
{
    UceServiceHost* host = d->get_feature_segment();
    return host != nullptr ? host->get_service_state(VM_SVC_ID) : 0;
}

// The service release towards voice mail: the current RELEASE with cause 17
// and release reason 9, buffered, and EvUCEReleaseS for the outgoing half
// call.
void releaseTowardsVoiceMail(UceDistributor* d, cUceRelease* rel, const char* target, bool withRedirection)
{
    // Stands in when there is no current RELEASE. It lives only until this function returns,
    // whereas a given rel is changed directly.
    cUceRelease own;
    if (rel == nullptr) rel = &own;
    if (withRedirection) {
        vmSetRedirectionNumber(*rel, target);
        VM_TRACE(4, "VM: FRN1457 Include redirection number: %s in EvUCEReleaseReqS for Voicemail Busy Line.", target);
    }
    // Adds the two bits and keeps the others, among them those of fields the called side had
    // already filled in.
    rel->m_existingMsgParameters |= VM_REL_HAS_REASON | VM_REL_HAS_CAUSE;
    rel->m_internalReleaseReason = VM_REASON_FWD_BUSY;
    rel->m_causeValue = 17;
    // The release is buffered before the event is raised. A failure is only counted and traced,
    // and the event still goes out with rel.
    if (UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(rel)) != 0) {
        ++gVmFailures.dataWrites;
        VM_TRACE(2, "VM: the forwarding release could not be buffered");
    }
    VM_TRACE(6, "VM: Raising Event EvUCEReleaseS on Distributor");
    vmUtility::raiseCallEvent(d, EvUCEReleaseS, VM_OTS, rel);
}

} // namespace

// Voice mail gives way to CFBL, and for cause 18 also to RICC; only then is a target looked up.
// All paths return 0.
int VMhandleReleaseBusy(void*, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    VM_TRACE(4, "VM: VMhandleReleaseBusy");
    vmStopTimer();
    VM_TRACE(4, "VM: Get Buffered Outgoing Setup Msg");
    sVmCall call;
    if (!vmCalledNumberCheck(call)) {
        vmUtility::reraiseReleaseB(d);
        return 0;
    }
    VM_TRACE(4, "VM: Called Party from Setup: %s", call.called);
    if (vmUtility::doesFWDSvcInteractWithVM(VM_SVC_CFBL, call.called)) {
        VM_TRACE(4, "VM: CFBL is active. Raising Event EvUCEReleaseB on Distributor");
        vmUtility::reraiseReleaseB(d);
        return 0;
    }
    cUceRelease* current = vmCurrentRelease();
    // A null current release needs no test here, because vmCauseOf turns it into -1, which matches
    // neither 18 nor 20.
    if (vmCauseOf(current) == 18) {
        VM_TRACE(4, "VM: Cause Value is UCE_CAUSE_NO_USER_RESPONDING - SIP 480");
        if (vmUtility::doesRICCSvcInteractWithVM(d, call.called)) {
            vmUtility::reraiseReleaseBNoUserResponding(d);
            return 0;
        }
    }
    char target[VM_NUMBER_SIZE];
    if (!vmVoiceMailTarget(call, target)) {
        VM_TRACE(6, "VM: readCFVMServiceData for VM Failed. Raising Event EvUCEReleaseB on Distributor");
        vmUtility::reraiseReleaseB(d);
        return 0;
    }
    VM_TRACE(4, "VM: Valid VM  service data, continue");
    // The voice-mail number is only the first choice. For cause 20 before address complete, the
    // lookup may put another destination into target. This 20 is a release cause and has nothing
    // to do with the validation result 20 below.
    if (ownState(d) == VMWaitAddrCompl && vmCauseOf(current) == 20 &&
        svcUtility::FindRNAUnreachableTarget(call.called, target, sizeof target))
        VM_TRACE(4, "VM: Sub Absent, so use CFD Destination (%s)", target);
    // Runs after the possible change of target, so that the number checked is the one the call
    // will be sent to.
    const int32_t check = vmForwardCheck(call.called, target, true);
    if (check == 0) {
        // One busy leg of simultaneous ringing must not forward the whole call, so its release is
        // just passed on.
        if (vmIsSrsLeg(call.setup)) {
            vmUtility::reraiseReleaseB(d);
            return 0;
        }
        svcUtility::updateSubsMemorySlots(false, true, 0, false);
        // The SETUP has to name the new target before the release is raised, since that event
        // starts the move to voice mail.
        vmUtility::rewriteSetup(call.setup, target, call.called, 1);
        releaseTowardsVoiceMail(d, current, target, true);
        vmUtility::forwardBookkeeping(d, call.setup, target, call.called,
                                      vmUtility::BK_COUNT | vmUtility::BK_CLEAR_SETUP | vmUtility::BK_VIA_FWD |
                                          vmUtility::BK_PROGRESS | vmUtility::BK_STOP_SERVICES |
                                          vmUtility::BK_FWD_PARTY | vmUtility::BK_CDR);
        return 0;
    }
    if (check == 20) {
        int32_t cause = 0;
        int32_t reason = 0;
        vmRefusal(cause, reason);
        VM_TRACE(4, "VM: Raise a ReleaseB");
        SDAL::sSvcData pnp;
        std::memcpy(pnp.m_dn, call.called, sizeof pnp.m_dn);
        pnp.m_serviceNumber = VM_SVC_PNP;
        char text[48] = {};
        // The outcome of this lookup changes only the trace; the refusal is written into the
        // release either way.
        if (SDAL::sdalReadServiceText(pnp.m_dn, VM_SVC_PNP, text, sizeof text) == SDAL::SDAL_OK &&
            std::atoi(text) == 1) {
            VM_TRACE(4, "VM: PnP is ACTIVE");
            // This node keeps no precedence levels: a called party is never
            // preemptable, and the refusal is written as for a routine call.
            VM_TRACE(4, "VM: NotPreemptable, so play BNEA");
        }
        vmWriteRefusalIntoRelease(cause, reason);
    }
    // Reached for 20 and for other non-zero results alike; only the former has changed the
    // release.
    vmUtility::reraiseReleaseB(d);
    return 0;
}

// Follows the busy handler but asks neither CFBL nor RICC, so those services do not hold back a
// forwarding on failure.
int VMhandleReleaseFailure(void*, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    VM_TRACE(4, "VM: VMhandleReleaseFailure");
    vmStopTimer();
    VM_TRACE(4, "VM: Get outgoing setup message");
    sVmCall call;
    if (!vmCalledNumberCheck(call)) {
        vmUtility::reraiseReleaseB(d);
        return 0;
    }
    VM_TRACE(4, "VM: Called Party from Setup: %s", call.called);
    char target[VM_NUMBER_SIZE];
    if (!vmVoiceMailTarget(call, target)) {
        VM_TRACE(3, "VM: readCFVMServiceData for VM Failed. Raising Event EvUCEReleaseB on Distributor");
        vmUtility::reraiseReleaseB(d);
        return 0;
    }
    cUceRelease* current = vmCurrentRelease();
    // The null test must come before undetectedUnreachable, which takes the release by reference.
    // As with busy, the other destination is considered only while waiting for address complete.
    if (ownState(d) == VMWaitAddrCompl && current != nullptr && svcUtility::undetectedUnreachable(*current) &&
        svcUtility::FindRNAUnreachableTarget(call.called, target, sizeof target))
        VM_TRACE(4, "VM: Unreachable Sub, so use CFD Destination (%s)", target);
    const int32_t check = vmForwardCheck(call.called, target, true);
    if (check == 0) {
        // Unlike a busy release, a failure forwards whatever leg it came
        // from, a leg of simultaneous ringing too.
        svcUtility::updateSubsMemorySlots(false, true, 0, false);
        vmUtility::rewriteSetup(call.setup, target, call.called, 1);
        // No redirection number goes into the release here, unlike on busy, and the bookkeeping
        // below leaves out BK_PROGRESS.
        releaseTowardsVoiceMail(d, current, target, false);
        vmUtility::forwardBookkeeping(d, call.setup, target, call.called,
                                      vmUtility::BK_COUNT | vmUtility::BK_CLEAR_SETUP | vmUtility::BK_STOP_SERVICES |
                                          vmUtility::BK_VIA_FWD | vmUtility::BK_FWD_PARTY | vmUtility::BK_CDR);
        return 0;
    }
    return vmRefusedPassOn(d, check);
}
