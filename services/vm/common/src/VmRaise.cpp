// vmUtility: the call events the voice-mail service raises and the
// bookkeeping of a forwarding to voice mail.
#include "VmUtility.h"

#include "SvcCallServices.h"
#include "SvcStatistics.h"
#include "SvcUtility.h"
#include "UceLegMsg.h"
#include "VmSvcEvent.h"

namespace
{
// Number of leading bytes of a cUceRelease that are left out when the release is copied into an
// event.
constexpr uint32_t kVmBodyOffset = 72;
} // namespace

bool vmUtility::postVmEvent(eUceEventID event, UceDistributor* distributor, eUceEventID extra)
{
    VM_TRACE(6, "VMUTILITY: postVmEvent");
    // The event goes through vmRaiseLocal, not raiseCallEvent, so it lands on the distributor's
    // event stack as a vmSvcEvent.
    return vmRaiseLocal(distributor, event, extra);
}

// Common path for the call events below. The owner is the model the event is raised for, and a
// null release gives an event without data. A failed raise is counted and traced here, so callers
// may ignore the result.
bool vmUtility::raiseCallEvent(UceDistributor* distributor, eUceEventID event, uceModelID_t owner,
                               const cUceRelease* release)
{
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(event);
    ev->set_owner_model_id(owner);
    // The event data starts with the byte at kVmBodyOffset, so the length shrinks by the same
    // amount; copying the full size would read past the end of the release.
    if (release != nullptr)
        ev->write_data(0, reinterpret_cast<const uint8_t*>(release) + kVmBodyOffset,
                       static_cast<uint32_t>(sizeof(cUceRelease) - kVmBodyOffset));
    if (ev.raise_event_on_distr(distributor) == 0) return true;
    ++gVmFailures.raises;
    VM_TRACE(2, "VM: could not raise event %d for model %d", static_cast<int>(event), static_cast<int>(owner));
    return false;
}

void vmUtility::sendReleaseRequestS(UceDistributor* distributor, int32_t reason, int32_t cause)
{
    cUceRelease rel;
    rel.m_internalReleaseReason = reason;
    rel.m_causeValue = cause;
    rel.m_location = 4;
    // The flags are or-ed in so that bits set by the constructor survive.
    rel.m_existingMsgParameters |= VM_REL_HAS_REASON | VM_REL_HAS_CAUSE | VM_REL_HAS_LOCATION;
    // The release is buffered before the event is raised. When buffering fails, the failure is
    // counted and the event still goes out with the same release as its data.
    if (UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)) != 0) {
        ++gVmFailures.dataWrites;
        VM_TRACE(2, "VM: the release request could not be buffered");
    }
    raiseCallEvent(distributor, EvUCEReleaseReqS, VM_AS, &rel);
}

void vmUtility::reraiseSetup(int32_t setupType, UceDistributor* distributor)
{
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCESetupCommon);
    ev->set_owner_model_id(VM_OTS);
    // The data of this event is just the four-byte setup type at offset 0, not a SETUP message.
    ev->write_data(0, &setupType, sizeof setupType);
    VM_TRACE(4, "VMUTILITY: Re-raising Setup Event (%d) to OTS", static_cast<int>(setupType));
    if (ev.raise_event_on_distr(distributor) != 0) ++gVmFailures.raises;
}

void vmUtility::reraiseReleaseB(UceDistributor* distributor)
{
    VM_TRACE(4, "VM: Raise ReleaseB to OTS");
    // Without a release the event carries no cause; reraiseReleaseBNoUserResponding is the variant
    // that supplies one.
    raiseCallEvent(distributor, EvUCEReleaseB, VM_OTS, nullptr);
}

void vmUtility::reraiseReleaseBNoUserResponding(UceDistributor* distributor)
{
    cUceRelease rel;
    // Cause 18 is "no user responding"; only the cause is filled in and flagged, no release
    // reason.
    rel.m_causeValue = 18;
    rel.m_existingMsgParameters |= VM_REL_HAS_CAUSE;
    VM_TRACE(4, "VML: Raising Event EvUCEReleaseB with UCE_CAUSE_NO_USER_RESPONDING on Distributor");
    raiseCallEvent(distributor, EvUCEReleaseB, VM_OTS, &rel);
}

bool vmUtility::sendReleaseAckToB(int32_t reason)
{
    cUceReleaseAck ack;
    uceFillLegHeader(ack, UCE_MSGTYPE_RELEASEACK, 1, 1);
    ack.m_internalReleaseReason = reason;
    ack.m_smType = UceRWcontext->getLegSignalingManagerType(1);
    ack.m_existingMsgParameters |= UCE_MSGPARAM_SM_TYPE | VM_REL_HAS_REASON;
    // No variable part follows: the PDU length is 0 and just the fixed length of the message is
    // sent.
    ack.m_pduLength = 0;
    if (uceSendToLeg(1, &ack, cUceReleaseAck::kFixedLength, "UceReleaseAck", "services/vm", 3) == 0) return true;
    // Unlike a failed raise, this failure is not added to gVmFailures; the caller learns of it
    // from the result.
    VM_TRACE(2, "VM: the release acknowledgement to the called side could not be sent");
    return false;
}

int32_t vmUtility::readUAType(int side)
{
    sCtxPnPData pnp;
    UceRWcontext->getPnPData(pnp);
    // Side 0 selects the first entry and any other value the second, so the index cannot leave the
    // two entries used here.
    return pnp.uaType[side == 0 ? 0 : 1];
}

void vmUtility::markRedirectingParty(cUceSetup& setup, const char* called)
{
    // The number first called stays the original called party of a call
    // forwarded before; otherwise it is the called subscriber.
    if ((setup.m_existingMsgParameters & UCE_MSGPARAM_ORIG_CALLED_PARTY) == 0 ||
        setup.m_origCalledParty.m_numberPresent == 0) {
        setup.m_origCalledParty.m_numInfo.m_number.setDn(called);
        setup.m_origCalledParty.m_numberPresent = 1;
        setup.m_existingMsgParameters |= UCE_MSGPARAM_ORIG_CALLED_PARTY;
    }
    // The redirecting party is replaced on each forwarding. Forwarded first by 100 and then by
    // 200, a call keeps 100 as original called party and has 200 as redirecting party.
    setup.m_redirectingParty.m_numInfo.m_number.setDn(called);
    setup.m_redirectingParty.m_numberPresent = 1;
    setup.m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_PARTY | UCE_MSGPARAM_REDIRECTING_INFO;
}

void vmUtility::rewriteSetup(cUceSetup* setup, const char* target, const char* called, int32_t reason)
{
    cMsgSubDn dn;
    dn.setDn(called);
    svcUtility::setRedirInfoForSubs(dn, reason, false);
    markRedirectingParty(*setup, called);
    // This test must come before the counter is raised. With counter 0 the reason also becomes the
    // original reason and the counter goes to 1; at the next forwarding the counter is 1, so the
    // original reason stays and only redirectReason changes.
    if (setup->m_redirectingInfo.redirectCounter == 0) setup->m_redirectingInfo.m_origRedirectingReason = reason;
    setup->m_redirectingInfo.redirectReason = reason;
    // markRedirectingParty has already flagged the redirecting information as present.
    // saveVmBgContext takes that flag together with a counter other than 0 as the sign of an
    // earlier redirection.
    ++setup->m_redirectingInfo.redirectCounter;
    // A target that cannot be set is only traced; the charge data below is still written.
    if (!svcUtility::updateFwdCalledParty(*setup, target, false, 0, 1))
        VM_TRACE(2, "VM: the voice-mail target %s cannot be the called party", target);
    svcUtility::updateFwdCharge(*setup, called);
    // The forwarding subscriber, not the caller or the target, becomes the charge number.
    setup->m_chargeNumber.setDn(called);
    setup->m_existingMsgParameters |= UCE_MSGPARAM_CHARGE_NUMBER;
}

// Runs the steps whose bits are set, in the fixed order below whatever the caller combines. The
// setup may be null, which skips BK_CLEAR_SETUP; the forwarding number is needed for BK_FWD_PARTY
// and BK_CDR, the target for BK_CDR. A failed step does not stop the later ones.
void vmUtility::forwardBookkeeping(UceDistributor* distributor, cUceSetup* setup, const char* target,
                                   const char* forwarding, uint32_t steps)
{
    cUceRWCallContext* ctx = UceRWcontext;
    // A missing statistics object counts as a failure, just like a counter that cannot be
    // incremented.
    if ((steps & BK_COUNT) != 0 && (UceSvcStatistics == nullptr || !UceSvcStatistics->incrementServiceCounter("SrvCFVoiceMail"))) {
        ++gVmFailures.recordUpdates;
        VM_TRACE(2, "VM: counter SrvCFVoiceMail could not be counted");
    }
    if ((steps & BK_CLEAR_SETUP) != 0 && setup != nullptr) {
        // The presence bit and the 40-byte block are cleared together, so the flag does not
        // announce an emptied block.
        setup->m_existingMsgParameters &= ~VM_SETUP_CLEARED_BIT;
        std::memset(reinterpret_cast<uint8_t*>(setup) + VM_SETUP_CLEARED_BLOCK, 0, 40);
    }
    if ((steps & BK_STOP_SERVICES) != 0) distributor->stop_initiated_services(1, VM_SVC_ID);
    if ((steps & BK_STOP_MLHG) != 0 && distributor->stop_service(VM_SVC_MLHG_TSMB) == 0)
        VM_TRACE(4, "VM: Stopped MLHGTSMB service since Don't Answer timer is zero - forwarding immediately.");
    if ((steps & BK_VIA_FWD) != 0) ctx->setInitiatedViaFwd();
    if ((steps & BK_PROGRESS) != 0) ctx->setStatusIndication3(UCE_IND3_CF_PROGRESS_NEEDED);
    if ((steps & BK_CAC_MARK) != 0) {
        ctx->clearStatusIndication2(VM_IND2_CLEARED_ON_FWD);
        // The subscriber index is reset only while the reroute mark is set. Clearing the mark
        // afterwards keeps a second run from resetting the index again.
        if (ctx->checkStatusIndication(VM_IND1_CAC_REROUTE)) {
            ctx->setPreWANSubscriberIndex(0);
            ctx->clearStatusIndication(VM_IND1_CAC_REROUTE);
        }
    }
    if ((steps & BK_TIMER) != 0) {
        // The whole record is read, changed and written back, so its other fields keep their
        // values. Without a services context the step is skipped.
        sVmPcSpecificData data;
        if (getVmContext(data)) {
            forgetTimer(data);
            setVmContext(data);
        }
    }
    if ((steps & BK_FWD_PARTY) != 0) {
        ctx->setForwardingIndication(VM_FWD_INDICATION);
        ctx->setRedirectingNumber(forwarding);
    }
    if ((steps & BK_CDR) != 0) {
        cServicesContext* svc = nullptr;
        UscCallForwardCdr record;
        // A number longer than its field is cut to the field size less one.
        std::strncpy(record.m_forwardingDN, forwarding, sizeof record.m_forwardingDN - 1);
        std::strncpy(record.m_forwardedToDN, target, sizeof record.m_forwardedToDN - 1);
        record.m_reason = 0x40;
        // When the services context cannot be had, the second call is not made; both cases count
        // as one failed record update.
        if (ctx->getServicesContext(svc) != 0 || !svcUtility::setCfCdrDataInSvcsCtx(svc, record)) {
            ++gVmFailures.recordUpdates;
            VM_TRACE(2, "VM: the forwarding could not be added to the call record");
        }
    }
}

// Prepares a buffered SETUP for the voice-mail target and starts its translation. Unlike
// rewriteSetup it leaves the redirecting party, reason and counter in the SETUP alone.
void vmUtility::setupForwardingData(UceDistributor* distributor, cUceSetup* setup, const char* target,
                                    const char* forwarding)
{
    VM_TRACE(4, "VM: setupForwardingData");
    if (!svcUtility::updateFwdCalledParty(*setup, target, false, 0, 1))
        VM_TRACE(2, "VM: the voice-mail target %s cannot be the called party", target);
    svcUtility::updateFwdCharge(*setup, forwarding);
    setup->m_chargeNumber.setDn(forwarding);
    setup->m_existingMsgParameters |= UCE_MSGPARAM_CHARGE_NUMBER;
    // The event has no data of its own, so the called party and the charge number are put into the
    // SETUP before it is raised.
    raiseCallEvent(distributor, EvUceTranslateDigits, VM_AS, nullptr);
    // BK_TIMER and BK_STOP_MLHG are left out: a stored no-answer timer is not touched on this
    // path.
    forwardBookkeeping(distributor, setup, target, forwarding,
                       BK_COUNT | BK_CLEAR_SETUP | BK_STOP_SERVICES | BK_VIA_FWD | BK_PROGRESS | BK_CAC_MARK |
                           BK_FWD_PARTY | BK_CDR);
}
