// Forwarding to voice mail when the no-answer time is over (or at once):
// either the associator translates the rewritten SETUP again, or the called
// side is released with a RELEASE that names the voice-mail number.
#include "VmForward.h"
#include "VmFsm.h"

#include "SdalMemSlot.h"
#include "SvcRouting.h"
#include "UceEvent.h"

#include <cstring>

namespace
{
// Marks the called number's memory-slot record (service 85) as forwarded to
// voice mail; a failed write is traced and counted.
void markMemSlot(const char* called)
{
    SDAL::SdalMemSlotUpdate update;
    // The one buffer is both the key for the read and the image for the write. The number and
    // service must be in place before sdalReadMemSlotRecord, which gets nothing else to find the
    // record by.
    auto* hdr = reinterpret_cast<SDAL::sSvcData*>(update.m_data);
    std::memcpy(hdr->m_dn, called, ::strnlen(called, SDAL::SDAL_DN_SIZE - 1));  // the rest stays 0
    hdr->m_serviceNumber = SDAL::SDAL_SVC_MEM_SLOT;
    (void)SDAL::sdalReadMemSlotRecord(update.m_data, SDAL::SDAL_MEM_SLOT_RECORD_SIZE);  // a missing record starts empty
    // Set after the read, which would otherwise overwrite it. The other bytes go back as they were
    // read.
    update.m_data[SDAL::SDAL_MEM_SLOT_VM_FORWARD_AT] = 1;
    update.m_length = SDAL::SDAL_MEM_SLOT_RECORD_SIZE;
    // A failure here does not hold up the forwarding, since the caller gets no result.
    if (SDAL::sdalModMemSlotData(update, true) != SDAL::SDAL_OK) {
        ++gVmFailures.sdalWrites;
        VM_TRACE(2, "VM: the memory-slot record of %s could not be written", called);
    }
}
} // namespace

// Returns 0 on each path, so the result does not tell a forwarded call from one left alone. The
// tests that can stop the forwarding come before rewriteSetup; from there on the function runs
// through to the bookkeeping.
int VMhandleTimerExpires(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    const int id = static_cast<UceEvent*>(event)->get_event_id();
    VM_TRACE(4, "VM: VMhandleTimerExpires for my event: %s",
             id == EvVMTimerExpires ? "EvVMTimerExpires" : id == EvVMTimerExpiresNoRel ? "EvVMTimerExpiresNoRel"
                                                                                       : "Unknown Event ID");
    VM_TRACE(3, "VM: Get outgoing Setup");
    sVmCall call;
    if (!vmCalledNumberCheck(call) || call.svc == nullptr) return 0;
    VM_TRACE(4, "VM: Called Party from Setup: %s", call.called);
    if (vmIsHandover(call.setup)) {
        VM_TRACE(4, "VM: Handover,so continue and do not forward...");
        return 0;
    }
    sVmPcSpecificData data;
    vmUtility::getVmContext(data);
    SDAL::sVmForwardData svc;
    if (!svcUtility::readVmForwardData(call.called, vmUtility::getCalledPtyBgId(), svc)) return 0;
    char target[VM_NUMBER_SIZE] = {};
    // The array starts zeroed and the copy stops one byte short, so the target stays terminated
    // even if the stored number fills it.
    std::strncpy(target, svc.m_vmNumber, sizeof target - 1);
    VM_TRACE(4, "VM: VM Target: %s", target);
    // Read once because it decides twice: which target is tried here and whether the call is
    // forwarded at once further down.
    const bool unregistered = UceRWcontext->checkStatusIndication3(UCE_IND3_SUB_UNREGISTERED);
    // The lookup of another target runs for an unregistered subscriber, or when no
    // address-complete was noted and a no-answer time is set. With 20 seconds and m_addrComplete 0
    // it is tried; with 0 seconds and a registered subscriber it is skipped.
    if ((unregistered || (data.m_addrComplete == 0 && svc.m_noAnswerSeconds != 0)) &&
        svcUtility::FindRNAUnreachableTarget(call.called, target, sizeof target))
        VM_TRACE(4, "VM: Using CFD Target: %s", target);
    const int32_t check = vmForwardCheck(call.called, target, true);
    // Zero lets the forwarding go on. Any other value ends it here, and 20 also runs
    // vmRefusedRequest on the distributor.
    if (check != 0) {
        if (check == 20) vmRefusedRequest(d);
        return 0;
    }
    if (vmIsSrsLeg(call.setup)) {
        VM_TRACE(3, "VM: SRS leg, so block forwarding");
        return 0;
    }
    vmUtility::rewriteSetup(call.setup, target, call.called, 2);
    markMemSlot(call.called);
    // A no-answer time of 0 means at once unless the CFBL service interacts. With 20 seconds, a
    // registered subscriber and EvVMTimerExpires the result is false; the same call with
    // EvVMTimerExpiresNoRel gives true.
    const bool atOnce = (svc.m_noAnswerSeconds == 0 && !vmUtility::doesFWDSvcInteractWithVM(VM_SVC_CFBL, call.called)) ||
                        unregistered || id == EvVMTimerExpiresNoRel;
    if (atOnce) {
        VM_TRACE(4, "VM: Immediately forward call and do NOT send B-side Release Msg.");
        vmUtility::raiseCallEvent(d, EvUceTranslateDigits, VM_AS, nullptr);
    } else {
        VM_TRACE(4, "VM: VM timer (%d)", static_cast<int>(svc.m_noAnswerSeconds));
        cUceRelease rel;
        rel.m_smType = 0;
        // This reason together with cause 19 is the pair by which
        // VMSVCmodel::preprocessReleaseRequest recognises the service's own release and ends the
        // service. Change both places together.
        rel.m_internalReleaseReason = VM_REASON_REDIRECTION;
        rel.m_causeValue = 19;
        vmSetRedirectionNumber(rel, target);
        if (!svcUtility::isUrl(target))
            VM_TRACE(4, "VM: Include redirection number: %s in EvUCEReleaseReqS for Voicemail Don't Answer.", target);
        // The presence bits make the fields count: without VM_REL_HAS_REASON, reasonOf() in the
        // service model yields -1 and the redirection is not recognised.
        rel.m_existingMsgParameters |= VM_REL_HAS_REASON | VM_REL_HAS_CAUSE | VM_REL_HAS_SM_TYPE;
        // The release is buffered before the event is raised. If buffering fails, that is counted
        // and the event still goes out.
        if (UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)) != 0) {
            ++gVmFailures.dataWrites;
            VM_TRACE(2, "VM: the forwarding release could not be buffered");
        }
        VM_TRACE(6, "VM: Raising Event EvUCEReleaseReqS on Distributor");
        vmUtility::raiseCallEvent(d, EvUCEReleaseReqS, VM_AS, &rel);
    }
    // Both branches share this bookkeeping, which runs after their event has been raised.
    // BK_STOP_MLHG is added just for a no-answer time of 0.
    uint32_t steps = vmUtility::BK_COUNT | vmUtility::BK_CLEAR_SETUP | vmUtility::BK_STOP_SERVICES |
                     vmUtility::BK_VIA_FWD | vmUtility::BK_PROGRESS | vmUtility::BK_CAC_MARK | vmUtility::BK_TIMER |
                     vmUtility::BK_FWD_PARTY | vmUtility::BK_CDR;
    if (svc.m_noAnswerSeconds == 0) steps |= vmUtility::BK_STOP_MLHG;
    vmUtility::forwardBookkeeping(d, call.setup, target, call.called, steps);
    return 0;
}
