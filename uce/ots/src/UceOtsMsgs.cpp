// Call-engine messages of the outgoing half call to the B side: the routed
// SETUP, SETUPCONFIRM, RELEASE and RELEASEACK; and the internal release that
// a half call keeps for the call.
#include "UceOtsModel.h"
#include "UceOtsSetupSteps.h"

#include <cstring>

#include "SvcSetupHelpers.h"
#include "UceCmnUtils.h"
#include "SvcUtility.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceStatistics.h"
#include "UceTrace.h"
#include "XlaCallTypes.h"
#include "OpRtt.h"
#include "cNegotTraceManager.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

// Builds the messages for leg 1 out of the current call context, gives them a header through
// fillHeader and hands them to uceSendToLeg; the functions return 0 once the send is accepted and
// 1 otherwise. The SETUP is a copy of the buffered one that is then adjusted step by step, so
// later steps see what earlier ones set or cleared. A buffered RELEASE is edited where it lies,
// and a PROGRESS is relayed from the message now being handled. The work rests on the global
// UceRWcontext and partly on static message buffers, so a send must finish before the next one
// starts.
#define OTS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr int32_t kTransferRecall = 3;
constexpr int32_t kTransferParkRecall = 6;
constexpr int32_t kRingingRecall = 3;
constexpr uint64_t kIndEmergencyCall = 0x400000;
constexpr uint64_t kInd4ResetNg911Data = 0x40000;
constexpr uint64_t kParamNg911 = 1ull << 3;
constexpr uint64_t kExt2Ng911Data = (1ull << 38) | (1ull << 39);
constexpr uint64_t kExt3Ng911Data = 1ull << 55;
// Counted in bytes from the start of the cUceSetup object, base message included, unlike
// kSetupBody, which counts from behind the base message.
constexpr uint32_t kNg911DataByte = 8441;
// Upper limit for the bytes taken over from a received PROGRESS; the later PDU check uses the
// number really copied, which can be smaller.
constexpr uint32_t kProgressCopy = 7232;
constexpr int32_t kCfvService = 12;
constexpr int32_t kCfvFeature = 308;
constexpr uint32_t kSetupBody = 9628;
constexpr uint64_t kParamReason = UCE_MSGPARAM_RELEASE_REASON;
constexpr uint32_t kMaxPdu = cUcePduInfo::kCapacity;
constexpr uint64_t kInd2SipqSide = 0x20000;
constexpr uint64_t kInd3PhoneCfda = 0x800000;
constexpr uint32_t kMediaVideo = 0x2;

const char* ctxName() { return ctxToStr(UceCurrCtxname); }

// The external-call class mark of a SETUP set or cleared; the class-mark
// parameter stays while any class mark is left.
void setExternalClassMark(cUceSetup& out, bool external)
{
    if (external) {
        out.m_classMarks.classmarks |= UCE_CLASSMARK_EXTERNAL_CALL;
        out.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CLASS_MARK;
        return;
    }
    out.m_classMarks.classmarks &= ~UCE_CLASSMARK_EXTERNAL_CALL;
    if (out.m_classMarks.classmarks == 0) out.m_existingMsgParametersExt2 &= ~UCE_MSGPARAM_EXT2_CLASS_MARK;
}

// The common header of a message to the B side.
template <typename T>
void fillHeader(T& msg, int32_t type)
{
    // The 1 is the B leg, the same leg number that the uceSendToLeg calls use. B's call
    // information is read at the time of the call, so the context must already be the one of this
    // call.
    uceFillLegHeader(msg, type, 1, UceRWcontext->getBSideCallInfo());
}

}  // namespace

// Works on two SETUPs: the buffered one, which serves as the source for the helper steps, and the
// copy that is sent. Conditions on what A asked for are read from the buffered one where the copy
// has already lost the flag. This function itself changes the buffered SETUP in a single place,
// where stale NG911 data are dropped.
int sendOtsUceSetupMsg(UceCallEvent*, UceDistributor*)
{
    OTS_TRACE(4, "OTS(%s):  sendOtsUceSetupMsg -- Send Setup message to SM", ctxName());
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* buffered = nullptr;
    // Both a nonzero result and a null pointer end the attempt. Nothing has been handed to the
    // signalling manager by then, so refusedSends stays as it is.
    if (ctx->getBufferedOutgoingSetupMsg(buffered) != 0 || buffered == nullptr) {
        OTS_TRACE(2, "OTS:  Error retrieving buffered Setup msg from ctx");
        return 1;
    }
    // A new SETUP (cUceSetup()) with the buffered one's body.
    static cUceSetup out;
    // The static object still holds the last SETUP sent. The range named here is the one the
    // memcpy below fills, 9628 bytes from the end of cUceBaseMsg, so both must change together or
    // old bytes of another call could go out.
    uceZeroAround(out, sizeof(cUceBaseMsg), sizeof(cUceBaseMsg) + kSetupBody);
    out.m_messageId = UCE_MSGTYPE_SETUP;
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + sizeof(cUceBaseMsg),
                reinterpret_cast<const uint8_t*>(buffered) + sizeof(cUceBaseMsg), kSetupBody);
    fillHeader(out, UCE_MSGTYPE_SETUP);
    // A SETUP starts B's leg: it names no context of B's signalling manager,
    // not even the one an earlier attempt of a rerouted call left behind.
    out.m_destContext = sCommonContextId{};
    out.m_existingMsgParameters |= 0x1;
    out.m_processedBy = 0;
    // The kind is that of leg 0: B's signalling manager learns what sort of side it is connected
    // with, not its own kind.
    out.m_smType = ctx->getLegSignalingManagerType(0);
    // Sets bit 0 of this byte and keeps its other bits as they came from the buffered SETUP.
    if (ctx->is3pccCallType()) reinterpret_cast<uint8_t*>(&out)[3496] |= 0x1;
    svcUtility::setUceCtxLangId(1);
    // This step can only add the mark. When the call is not external, a mark that came with the
    // buffered SETUP stays.
    if (svcUtility::ExternalCall(1, false)) setExternalClassMark(out, true);
    // A blind transfer towards a SIP-Q side: the class mark follows where
    // the B side now is (a transfer of kind 2/3 or 2/4 keeps it as it came).
    if (hasParam(*buffered, UCE_MSGPARAM_EXT1_BT_IND) && ctx->checkStatusIndication2(kInd2SipqSide) &&
        !(buffered->m_bt.m_ctSecondCallType == 2 &&
          (buffered->m_bt.m_transferSubKind == 3 || buffered->m_bt.m_transferSubKind == 4))) {
        OTS_TRACE(5, "Blind transfer to SIPQ, update external call classmark");
        setExternalClassMark(out, svcUtility::isOutgoingSideOffnet(-1));
    }
    // The transfer values of the A side's SETUP never go on to B.
    out.m_existingMsgParametersExt &= ~UCE_MSGPARAM_EXT1_BT_IND;
    populatePduInfo(out, buffered, ctx->is3pccCallType());
    // The A side's session description as the call keeps it now (a new
    // offer of A replaces the one of its SETUP).
    const cSdpNegotiator* aSdp = ctx->isLocalContextOk() ? ctx->getSdpNegotiatorObj(0, false) : nullptr;
    // A true withSdp implies a non-null aSdp; the copy here and the video check below use the
    // pointer on the strength of that.
    const bool withSdp = aSdp != nullptr && aSdp->isSdpPresent();
    if (withSdp) {
        OTS_TRACE(5, "OTS:  Getting SDP from A-Side of UCE ctx");
        const unsigned size = aSdp->getObjectSize();
        // The smaller of the two sizes is copied, so an object larger than the field cannot
        // overwrite the members behind it.
        std::memcpy(&out.m_sdpNegotiator, aSdp, size <= sizeof out.m_sdpNegotiator ? size : sizeof out.m_sdpNegotiator);
        // The dump reads the whole description: only while the negotiator's
        // trace (its line flag 2) writes it.
        if (OpRttTstFlag(negotTrcManager.facilityId(), 2) != 0) {
            aSdp->displaySDPData();
            aSdp->displaySDPRawData();
        }
    } else {
        OTS_TRACE(5, "OTS:  There is no SDP available for Setup message");
    }
    if (ctx->getLegSignalingManagerType(0) == UCE_CLCC_SM) {
        otsContentLegCallingParty(out);
        populateLIMime(buffered, &out);
    }
    addReleasePduToSetupMsg(buffered, &out);
    otsHotDesking(buffered, out);
    // Second call types 3 and 6 both end up with ringing type 3; for other types the value that is
    // already in the copy stays.
    if (hasParam(*buffered, UCE_MSGPARAM_EXT1_BT_IND) &&
        (buffered->m_bt.m_ctSecondCallType == kTransferRecall || buffered->m_bt.m_ctSecondCallType == kTransferParkRecall)) {
        out.m_drInfo.m_distinctiveRingingType = kRingingRecall;
        OTS_TRACE(5, "OTS:  SIP Recall Distinctive Ringing Type = %d", out.m_drInfo.m_distinctiveRingingType);
    }
    if (withSdp && (aSdp->getMediaType() & kMediaVideo) != 0)
        OTS_TRACE(5, "OTS:  MediaType contains video = %d", 1);
    out.setFeatureStatus(kCfvService, kCfvFeature);
    if (ctx->checkStatusIndication3(kInd3PhoneCfda)) handlePhoneCFDA(out);
    if (out.m_calledIsSipUrl != 0) {
        out.m_accountAuth = XLA::XLA_AUTH_SVC_BASED_ON_EP;
        OTS_TRACE(5, "OTS:  Set m_accountAuth to XLA_AUTH_SVC_BASED_ON_EP for Called Party = SIPURL");
    }
    otsPreWanIndex(out);
    if (svcUtility::isBsideSIPNNIPrivNW()) {
        // The parameter bit announces m_setupOptionBits: the NG911 check below looks at it before
        // it reads the option bits. An option bit is therefore set together with its parameter.
        out.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
        out.m_setupOptionBits |= UCE_SETUP_BITS_SIPNNI_PRIVNW;
        OTS_TRACE(5, "OTS:  Set m_SIPNNI_PrivNW to TRUE for SIPNNI Private Network call");
    } else {
        OTS_TRACE(5, "OTS:  Not SIPNNI Private Network call");
    }
    // An emergency call skips the clean-up in the other branch and so keeps NG911 data that came
    // with the buffered SETUP.
    if (ctx->checkStatusIndication(kIndEmergencyCall)) {
        out.m_setupOptionBits |= UCE_SETUP_BITS_EMERGENCY_CALL;
        out.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
        OTS_TRACE(5, "OTS: Set Emergency call m_emergencyCall");
    } else if (hasParam(*buffered, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
               (buffered->m_setupOptionBits & UCE_SETUP_BITS_NG911_REQUEST_URI) != 0) {
        // NG911 data of an earlier emergency attempt do not belong to this call.
        for (cUceSetup* setup : {buffered, &out}) {
            reinterpret_cast<uint8_t*>(setup)[kNg911DataByte] = 0;
            setup->m_setupOptionBits &= ~UCE_SETUP_BITS_NG911_REQUEST_URI;
            setup->m_existingMsgParametersExt3 &= ~UCE_MSGPARAM_EXT3_NG911_CALL;
        }
        OTS_TRACE(5, "OTS: Reset UCE_MSGPARAM_EXT3_NG911_CALL for non-NG911 call");
    }
    otsDistinctiveRinging(buffered, out);
    if (hasParam(out, UCE_MSGPARAM_EXT2_FOCUS)) {
        // The field may be filled to its last byte without a terminator. The array is one byte
        // longer and zeroed, and strnlen stops at the field's end, so the trace gets a terminated
        // string in either case.
        char contact[sizeof out.m_focusContact + 1] = {};
        std::memcpy(contact, out.m_focusContact, ::strnlen(out.m_focusContact, sizeof out.m_focusContact));
        OTS_TRACE(5, "OTS: Send isFocus=%d and confContact=%s to SM, m_external_conference=%d", out.m_isFocus, contact,
                  out.m_external_conference);
    }
    // Independent of the emergency branch above and applied to the copy alone: the parameter bits
    // go, which withdraws the announcement of the data, while the bytes themselves are left in the
    // body.
    if (ctx->checkStatusIndication4(kInd4ResetNg911Data)) {
        OTS_TRACE(5, "OTS:  RESET_NG911_DATA");
        out.m_existingMsgParameters &= ~kParamNg911;
        out.m_existingMsgParametersExt3 &= ~(kExt3Ng911Data | UCE_MSGPARAM_EXT3_NG911_CALL);
        out.m_existingMsgParametersExt2 &= ~kExt2Ng911Data;
    }
    otsRecordingLegPrecedence(out);
    traceCallingParty(out);
    OTS_TRACE(5, "OTS:  SIP Distinctive Ringing Type field = %d", out.m_drInfo.m_distinctiveRingingType);
    otsSubscriberCallTrace(out);
    cMsgHostAddressPort subaddress{};
    // Success is 1 here, not 0 as with getBufferedOutgoingSetupMsg. With another result the
    // subaddress copied from the buffered SETUP stays.
    if (ctx->getPartySubaddress(subaddress, 0) == 1) {
        out.m_callingPartySubAddress = subaddress;
        OTS_TRACE(5, "OTS:  Set Calling Party Subaddress using A-side of ctx");
    }
    if (ctx->checkStatusIndication(UCE_IND_NO_LONG_CALL_AUDIT)) {
        out.m_existingMsgParameters |= UCE_MSGPARAM_NO_LONG_CALL_AUDIT;
        OTS_TRACE(5, "OTS: Set UCE_MSGPARAM_NO_LONG_CALL_AUDIT");
    }
    // The length is asked for at the send itself, when parameters and fields have their final
    // values.
    if (uceSendToLeg(1, &out, out.sendLength(), "UceSetup", "src/uceOtsFsmRoutines", 2) != 0) {
        ++gOtsCounts.refusedSends;
        OTS_TRACE(2, "OTS:  Error sending Setup message to SM: %s.  errno: %d", ctx->getLegSignalingManagerAlias(1),
                  ___VytErrno);
        return 1;
    }
    // Reached only after an accepted send, so a refused SETUP does not count as an outgoing half
    // call.
    if (UceStatistics != nullptr) UceStatistics->addNumOutgoingHalfCalls();
    return 0;
}

int sendOtsUceSetupConfirmMsg(UceCallEvent*, UceDistributor*)
{
    OTS_TRACE(5, "OTS(%s): Processing request to send setup confirm msg to Signal Manager", ctxName());
    cUceSetupConfirm confirm;
    fillHeader(confirm, UCE_MSGTYPE_SETUPCONFIRM);
    // The parameter bit and m_smType belong together; the kind given is again that of the A leg.
    confirm.m_existingMsgParameters |= UCE_MSGPARAM_SM_TYPE;
    confirm.m_smType = UceRWcontext->getLegSignalingManagerType(0);
    confirm.m_processedBy = 0;
    if (uceSendToLeg(1, &confirm, confirm.sendLength(), "UceSetupConf", "src/uceOtsFsmRoutines", 3) == 0) return 0;
    ++gOtsCounts.refusedSends;
    OTS_TRACE(2, "OTS(%s): Error sending setup confirm message to Signaling manager: %s. errno: %d", ctxName(),
              UceRWcontext->getLegSignalingManagerAlias(1), ___VytErrno);
    return 1;
}

// The call's buffered RELEASE goes to B completed in place (the release
// reason replaced only when one is given); without one a new RELEASE with
// reason 2 and cause 58. The SETUP's PDU may replace the PDU.
int sendOtsUceReleaseMsg(UceCallEvent*, UceDistributor*, int32_t reason)
{
    constexpr int32_t kNewReason = UCE_RELEASE_REASON_TIMEOUT;
    constexpr int32_t kNewCause = 58;
    constexpr uint64_t kInd2ReleaseToRecordingLeg = 0x400000;
    OTS_TRACE(5, "OTS(%s): Processing request to send ReleaseMsg to Signal Manager", ctxName());
    cUceRWCallContext* ctx = UceRWcontext;
    cUceRelease* rel = nullptr;
    if (!ctx->isReleaseMsgBuffered() || ctx->getBufferedReleaseMsg(rel) != 0 || rel == nullptr) {
        static cUceRelease fresh;
        // The static message is renewed each time it is used, so that nothing of an earlier call's
        // release remains in it.
        uceRenew(fresh);
        fresh.m_internalReleaseReason = kNewReason;
        fresh.m_causeValue = kNewCause;
        fresh.m_location = 1;
        fresh.m_existingMsgParameters |= kParamReason | UCE_MSGPARAM_CAUSE_VALUE;
        fresh.m_pduLength = 0;
        rel = &fresh;
    }
    rel->m_existingMsgParameters |= UCE_MSGPARAM_SM_TYPE;
    rel->m_processedBy = 0;
    // An overlong PDU is cut to the capacity and still sent, unlike in a PROGRESS, where it is
    // left out. The cut must come before sendLength is asked.
    if (rel->m_pduLength > kMaxPdu) {
        ++gOtsCounts.droppedPdus;
        OTS_TRACE(2, "OTS(%s):  Error copying PDU data for release msg size is larger than max, size: %d.", ctxName(),
                  static_cast<int>(rel->m_pduLength));
        rel->m_pduLength = kMaxPdu;
    }
    // Set ahead of the send, so the indication stands whether or not the signalling manager takes
    // the message.
    if (ctx->getLegSignalingManagerType(0) == UCE_SRS_SM) ctx->setStatusIndication2(kInd2ReleaseToRecordingLeg);
    // NONE means that the reason in the message stands. With no buffered RELEASE, NONE gives
    // reason 2 with cause 58, and another reason gives that reason, still with cause 58.
    if (reason != UCE_RELEASE_REASON_NONE) {
        rel->m_existingMsgParameters |= kParamReason;
        rel->m_internalReleaseReason = reason;
    }
    fillHeader(*rel, UCE_MSGTYPE_RELEASE);
    rel->m_smType = ctx->getLegSignalingManagerType(0);
    OTS_TRACE(5, "OTS(%s): Sent ReleaseMsg to SM with internal reason: %d, cause value:%d.", ctxName(),
              rel->m_internalReleaseReason, rel->m_causeValue);
    OTS_TRACE(5, "OTS(%s): B-Side SM [%d], A-Side SM [%d] ", ctxName(), ctx->getLegSignalingManagerType(1),
              ctx->getLegSignalingManagerType(0));
    rel->m_existingMsgParameters |= UCE_MSGPARAM_LOCATION;
    OTS_TRACE(5, "OTS(%s): Location populated by UCE: %d", ctxName(), rel->m_location);
    // Must run before sendLength, because it can exchange the PDU and the length sent has to fit
    // the final one.
    copySetupPduToRelease(rel);
    rel->m_processedBy = 0;
    if (uceSendToLeg(1, rel, rel->sendLength(), "UceRelease", "src/uceOtsFsmRoutines", 2) == 0) return 0;
    ++gOtsCounts.refusedSends;
    OTS_TRACE(2, "OTS(%s): Error Processing request to send ReleaseMsg to Signal Manager %s, errno: %d", ctxName(),
              ctx->getLegSignalingManagerAlias(1), ___VytErrno);
    return 1;
}

// Takes the reason as given, with no exception for NONE as in the RELEASE. The kind is that of leg
// 1, B's own, where the other messages here name the A leg.
int sendOtsUceReleaseAckMsg(UceCallEvent*, UceDistributor*, int32_t reason)
{
    OTS_TRACE(5, "OTS(%s): Processing request to send ReleaseAck msg to Signal Manager", ctxName());
    cUceReleaseAck ack;
    fillHeader(ack, UCE_MSGTYPE_RELEASEACK);
    ack.m_internalReleaseReason = reason;
    ack.m_smType = UceRWcontext->getLegSignalingManagerType(1);
    ack.m_existingMsgParameters |= UCE_MSGPARAM_SM_TYPE | kParamReason;
    ack.m_pduLength = 0;
    ack.m_processedBy = 0;
    // With m_pduLength at 0 there is no variable part, so the fixed length is the whole message.
    if (uceSendToLeg(1, &ack, cUceReleaseAck::kFixedLength, "UceReleaseAck", "src/uceOtsFsmRoutines", 3) == 0)
        return 0;
    ++gOtsCounts.refusedSends;
    OTS_TRACE(2, "OTS(%s): Error sending ReleaseAck message to Signaling manager: %s. errno: %d ", ctxName(),
              UceRWcontext->getLegSignalingManagerAlias(1), ___VytErrno);
    return 1;
}

int sendOtsUceProgressMsg()
{
    OTS_TRACE(5, "OTS(%s): Processing request to send progress msg to Signal Manager", ctxName());
    // There is no stored PROGRESS to fall back on: unless the message now being handled is one,
    // the call ends with 1 and no counter moves.
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_PROGRESS) return 1;
    static cUceProgress out;
    uceZero(out);
    // A received length of 500 copies 500 bytes and leaves the rest zero; one of 8000 copies 7232.
    const uint32_t n = UceCurrentMsglen < kProgressCopy ? UceCurrentMsglen : kProgressCopy;
    uceCopyIn(out, UceCurrentMsg, n);
    // Follows the copy because the copied bytes begin with the header of the received message,
    // which is addressed to this side and not to B.
    fillHeader(out, UCE_MSGTYPE_PROGRESS);
    out.m_smType = UceRWcontext->getLegSignalingManagerType(0);
    out.m_processedBy = 0;
    // The PDU must fit the capacity and also lie wholly within the n bytes copied; ending one byte
    // past n is enough to lose it. The capacity check comes first and keeps a huge length out of
    // the sum.
    if (out.m_pduLength > kMaxPdu || cUceProgress::kPduOffset + out.m_pduLength > n) {
        ++gOtsCounts.droppedPdus;
        OTS_TRACE(2, "OTS(%s):  Error copying PDU data for Progress msg.  Size is larger than max.  Size=%d.", ctxName(),
                  out.m_pduLength);
        // The PROGRESS still goes out, just without its PDU.
        out.m_pduLength = 0;
        out.m_pduAux = 0;
    }
    if (uceSendToLeg(1, &out, out.sendLength(), "UceProgress", "src/uceOtsFsmRoutines", UCE_SEND_NOT_REPORTED) == 0)
        return 0;
    ++gOtsCounts.refusedSends;
    OTS_TRACE(2, "OTS(%s): Error sending progress message to Signaling manager: %s. errno: %d", ctxName(),
              UceRWcontext->getLegSignalingManagerAlias(1), ___VytErrno);
    return 1;
}
