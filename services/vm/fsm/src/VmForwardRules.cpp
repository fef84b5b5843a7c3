// The rules the forwarding handlers share.
#include "VmForward.h"

#include <string_view>

#include "SvcRouting.h"
#include "SvcUtility.h"
#include "SvcVoiceMail.h"

// Holds the steps that the forwarding handlers share, from reading the call to writing a refusal.
// A handler first fills an sVmCall from the buffered SETUP, then fetches the voice-mail number,
// then has the pair of numbers validated. A result of 0 lets it forward, 20 makes it refuse with a
// cause and reason of its own, and other results leave the release to go on. The helpers share the
// buffered messages and the stored VM context, so several of them change the call as well as
// answering a question.
bool vmCalledNumberCheck(sVmCall& call)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx == nullptr || ctx->getBufferedOutgoingSetupMsg(call.setup) != 0 || call.setup == nullptr) return false;
    // The result is not tested here, so call.svc may still be null when this function returns
    // true; handlers that need it check it themselves.
    ctx->getServicesContext(call.svc);
    if (!vmUtility::calledNumber(call.called)) return false;
    const int32_t secondCall = vmField<int32_t>(call.setup, VM_SETUP_SECOND_CALL_TYPE);
    return secondCall != 3 && secondCall != 6;
}

bool vmIsHandover(const cUceSetup* setup)
{
    if (setup == nullptr || UceRWcontext->checkStatusIndication3(VM_IND3_NO_HANDOVER_CHECK)) return false;
    // The presence bit decides first, so the handover kind counts only when the SETUP carries
    // transfer information.
    if ((vmField<uint64_t>(setup, VM_SETUP_PRESENCE2) & VM_SETUP2_HAS_TRANSFER_INFO) == 0) return false;
    const int32_t kind = vmField<int32_t>(setup, VM_SETUP_HANDOVER_KIND);
    return vmField<int32_t>(setup, VM_SETUP_SECOND_CALL_TYPE) == 2 && (kind == 3 || kind == 4);
}

bool vmIsSrsLeg(const cUceSetup* setup)
{
    return setup != nullptr && vmField<int32_t>(setup, VM_SETUP_SM_TYPE) == UCE_SRS_SM;
}

// Hands back the validation result unchanged, because callers tell 0, 20 and other values apart.
// The flag has no effect on the result.
int32_t vmForwardCheck(const char* called, const char* target, bool /*flag*/)
{
    const int32_t rc = svcUtility::validateFwdExecution(called, target);
    if (rc != 0) VM_TRACE(4, "VM: Forwarding is not allowed: %d", static_cast<int>(rc));
    return rc;
}

// Besides filling both outputs it marks the call as refused, so call it only when the refusal will
// really be sent.
void vmRefusal(int32_t& cause, int32_t& reason)
{
    UceRWcontext->setStatusIndication3(VM_IND3_FWD_REFUSED);
    cause = vmUtility::readUAType(0) == 3 ? 18 : 480;
    reason = VM_REASON_FWD_REFUSED;
}

cUceRelease* vmCurrentRelease()
{
    // The message id is checked before the cast. The result points at the current message itself,
    // so writing through it changes that message in place.
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_RELEASE) return nullptr;
    return reinterpret_cast<cUceRelease*>(UceCurrentMsg);
}

// Gives -1 for a null release or one without a cause, so callers can compare with 18 or 20 without
// testing first.
int32_t vmCauseOf(const cUceRelease* release)
{
    if (release == nullptr || (release->m_existingMsgParameters & VM_REL_HAS_CAUSE) == 0) return -1;
    return release->m_causeValue;
}

void vmWriteRefusalIntoRelease(int32_t cause, int32_t reason)
{
    cUceRelease* rel = vmCurrentRelease();
    if (rel == nullptr && UceRWcontext->getBufferedReleaseMsg(rel) != 0) rel = nullptr;
    if (rel == nullptr) return;
    rel->m_causeValue = cause;
    rel->m_internalReleaseReason = reason;
    // The presence bits must go with the values: vmCauseOf, for one, ignores a cause whose bit is
    // not set.
    rel->m_existingMsgParameters |= VM_REL_HAS_REASON | VM_REL_HAS_CAUSE;
    VM_TRACE(4, "VM: Setting Info for AS, Cause = %d, Reason = %d", static_cast<int>(cause), static_cast<int>(reason));
    if (UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(rel)) != 0) {
        ++gVmFailures.dataWrites;
        VM_TRACE(2, "VM: the refused release could not be buffered");
    }
}

void vmStopTimer()
{
    sVmPcSpecificData data;
    if (!vmUtility::getVmContext(data) || !vmUtility::timerRuns(data)) return;
    // Cancelling needs the stored id, so it comes before forgetting it; the final store is what
    // makes the change last, as data is a local object.
    vmUtility::cancelTimer(data.m_timerId);
    vmUtility::forgetTimer(data);
    vmUtility::setVmContext(data);
}

void vmSetRedirectionNumber(cUceRelease& release, const char* target)
{
    sUceGenericAddressElement& number = release.m_redirectionNumber;
    if (svcUtility::isUrl(target)) {
        std::string_view text(target);
        // Each scheme is tried in turn on what is left, so "tel:5550100" becomes "5550100"; text
        // that is nothing but a scheme stays as it is.
        for (std::string_view scheme : {"sip:", "sips:", "tel:"})
            if (text.size() > scheme.size() && text.substr(0, scheme.size()) == scheme) text.remove_prefix(scheme.size());
        number.init();
        number.set(text);
    } else {
        number.setE164Address(std::string_view(target));
        vmSetField<int32_t>(&number, 40, 0);
    }
    vmSetField<uint64_t>(&release, VM_REL_PRESENCE2, vmField<uint64_t>(&release, VM_REL_PRESENCE2) | VM_REL2_HAS_REDIRECTION);
}

int vmRefusedPassOn(UceDistributor* distributor, int32_t check)
{
    if (check == 20) {
        int32_t cause = 0;
        int32_t reason = 0;
        // The refusal is written before the release is raised again, so that the release already
        // carries it by then.
        vmRefusal(cause, reason);
        vmWriteRefusalIntoRelease(cause, reason);
    }
    vmUtility::reraiseReleaseB(distributor);
    return 0;
}

void vmRefusedRequest(UceDistributor* distributor)
{
    int32_t cause = 0;
    int32_t reason = 0;
    vmRefusal(cause, reason);
    // The reason goes before the cause here, the reverse of vmRefusal; both are int32_t, so a swap
    // would compile unnoticed.
    vmUtility::sendReleaseRequestS(distributor, reason, cause);
}

bool vmVoiceMailTarget(const sVmCall& call, char (&target)[VM_NUMBER_SIZE])
{
    SDAL::sVmForwardData svc;
    if (!svcUtility::readVmForwardData(call.called, vmUtility::getCalledPtyBgId(), svc)) return false;
    std::memset(target, 0, sizeof target);
    // Copying one byte less than the zeroed buffer holds keeps the terminator; a longer number is
    // cut.
    std::strncpy(target, svc.m_vmNumber, sizeof target - 1);
    return true;
}
