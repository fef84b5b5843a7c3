// Call-engine messages of the incoming half call to the A side: SETUPACK,
// RELEASE (new, forwarded, or whichever applies), RELEASEACK, and the B-side
// FACILITY, ADDRCOMPL and ANSWER passed on to A.
#include "UceItsModel.h"

#include <cstring>

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceEnumNames.h"
#include "UceFacility.h"
#include "SvcServicesContext.h"
#include "SvcSetupHelpers.h"
#include "SvcUtility.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "OpRtt.h"
#include "cNegotTraceManager.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr int32_t kCfvService = 12;
constexpr int32_t kCfvFeature = 308;
constexpr uint64_t kExt1SlaveIndex = 0x80000;
constexpr uint64_t kParamReasonCause = 0x60000;
constexpr uint64_t kParamLocation = 0x100000;
constexpr uint64_t kParamReason = 0x20000;
constexpr uint64_t kExt2ClassMark = 0x8000;
constexpr uint64_t kInd3CallAnswered = 0x40;
// The largest PDU a message to the A side carries: a full area for the
// B side's ADDRCOMPL, PROGRESS and ANSWER, one byte less for a FACILITY.
constexpr uint32_t kMaxPdu = cUcePduInfo::kCapacity;
constexpr uint32_t kMaxFacilityPdu = cUcePduInfo::kCapacity - 1;
constexpr uceModelID_t kAssociator = 3;

// The common header of a message to the A side.
template <typename T>
void fillHeader(T& msg, int32_t type)
{
    uceFillLegHeader(msg, type, 0, UceRWcontext->getASideCallInfo());
}

// Sends to the A side's signalling manager; 0 sent. A refusal is counted.
int sendToA(const void* msg, uint32_t length, const char* name, int severity = 2)
{
    if (uceSendToLeg(0, msg, length, name, "src/uceItsFsmRoutines", severity) == 0) return 0;
    ++gItsCounts.refusedSends;
    return 1;
}

// The lawful-interception slave index of an A leg of type SRS.
template <typename T>
void setSlaveIndex(T& msg, uint32_t offset)
{
    if (UceRWcontext->getLegSignalingManagerType(0) != UCE_SRS_SM) return;
    msg.m_existingMsgParametersExt |= kExt1SlaveIndex;
    const int32_t slave = UceRWcontext->getLeaSlaveIndex();
    std::memcpy(reinterpret_cast<uint8_t*>(&msg) + offset, &slave, sizeof slave);
}

// Copies the PDU of a source message (its length field at lengthOffset, its
// data at dataOffset, `available` bytes received) into `out`; a PDU longer
// than `largest`, or one beyond the bytes at hand, is left out, traced and
// counted; a copied one is traced with `copied` when given.
template <typename T>
void copyPdu(T& out, const uint8_t* src, uint32_t available, uint32_t largest = kMaxPdu,
             const char* copied = nullptr)
{
    uint32_t n = 0;
    if (available >= T::kPduLengthOffset + 4) std::memcpy(&n, src + T::kPduLengthOffset, sizeof n);
    out.m_pduLength = 0;
    if (n == 0) return;
    if (n > largest || T::kPduOffset + n > available) {
        ++gItsCounts.droppedPdus;
        if (out.m_messageId == UCE_MSGTYPE_FACILITY)
            ITS_TRACE(2, "ITS(%s):state(%s): Error: Current message (Facility) PDU size is wrong (%d)!", itsCtx(),
                      itsState(), static_cast<int>(n));
        else
            ITS_TRACE(2, "ITS(%s):state(%s): PDU of %u bytes left out of message %d", itsCtx(), itsState(), n,
                      out.m_messageId);
        return;
    }
    out.m_pduLength = n;
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + T::kPduOffset, src + T::kPduOffset, n);
    if (copied != nullptr) ITS_TRACE(5, "%s", copied);
}

// Copies a whole SDP negotiator object into a message's SDP area.
void copySdp(sUceSdpArea& area, const cSdpNegotiator& sdp)
{
    const unsigned size = sdp.getObjectSize();
    std::memcpy(&area, &sdp, size <= sizeof area ? size : sizeof area);
}

void dumpSdp(const sUceSdpArea& area)
{
    itsDumpSdp(*reinterpret_cast<const cSdpNegotiator*>(&area));
}

// The source of a forwarded B-side message: the first buffered message, or
// the message being processed; null when it is not of `type`. With nothing
// buffered there is no source, unless `currentWhenNoneBuffered` takes the
// message being processed instead (as the list itself gives it).
const uint8_t* sourceOf(bool fromBuffer, int32_t type, uint32_t& available, int32_t* found = nullptr,
                        bool currentWhenNoneBuffered = false)
{
    cUceBaseMsg* msg = nullptr;
    if (fromBuffer) {
        if (UceRWcontext->getBuffMsgList().getNextMsg(msg) != 0 && !currentWhenNoneBuffered) msg = nullptr;
        if (msg != nullptr && msg == UceCurrentMsg)
            available = UceCurrentMsglen;
        else
            available = msg != nullptr ? uceBufferedMsgSize(msg->m_messageId) : 0;
    } else {
        msg = UceCurrentMsg;
        available = UceCurrentMsglen;
    }
    // The type of the message there is (-1 none): a discard names it.
    if (found != nullptr) *found = msg != nullptr && available >= sizeof(cUceBaseMsg) ? msg->m_messageId : -1;
    if (msg == nullptr || available < sizeof(cUceBaseMsg) || msg->m_messageId != type) return nullptr;
    return reinterpret_cast<const uint8_t*>(msg);
}

// The B leg's class marks for a message to the A side, with the external
// call mark when the outgoing side is outside the own network; present in
// the message when any is set.
template <typename T>
void putClassMarks(T& out, bool external, const char* message)
{
    constexpr int32_t kClassMarkExternalCall = 4;
    int32_t marks = UceRWcontext->getClassMarks(1);
    if (external) {
        marks |= kClassMarkExternalCall;
        ITS_TRACE(5, "ITS:  External Call Classmark set in %s", message);
    }
    if (marks != 0) {
        out.m_existingMsgParametersExt2 |= kExt2ClassMark;
        out.m_classMarks.classmarks = static_cast<uint32_t>(marks);
    }
}

// B's FACILITY forwarded to A: its body up to the four bytes before the PDU
// length, the B leg's signalling type, the B leg's class marks, the PDU.
// The source is the first buffered message, or, with nothing buffered or
// when asked, the message being processed.
int forwardFacilityToA(bool fromBuffer)
{
    constexpr uint32_t kFacilityBodyEnd = 636;
    uint32_t available = 0;
    const uint8_t* src = sourceOf(fromBuffer, UCE_MSGTYPE_FACILITY, available, nullptr, true);
    if (src == nullptr) {
        ITS_TRACE(3, "ITS:  Message is NOT a %s.  Discarding.", "UceFacility");
        return 1;
    }
    static cUceFacility out;
    uceZero(out);
    const uint32_t body = kFacilityBodyEnd < available ? kFacilityBodyEnd : available;
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + sizeof(cUceBaseMsg), src + sizeof(cUceBaseMsg),
                body - sizeof(cUceBaseMsg));
    fillHeader(out, UCE_MSGTYPE_FACILITY);
    out.m_smType = UceRWcontext->getLegSignalingManagerType(1);
    putClassMarks(out, svcUtility::ExternalCall(0, false), "Facility");
    copyPdu(out, src, available, kMaxFacilityPdu);
    out.m_processedBy = 0;
    const int rc = sendToA(&out, out.sendLength(), "UceFacility");
    ITS_TRACE(5, "ITS(%s):state(%s): sendUceFacilityMsg", itsCtx(), itsState());
    if (rc != 0) {
        ITS_TRACE(2, "ITS(%s): state(%s):  Error sending Facility message to SM", itsCtx(), itsState());
        return 1;
    }
    return 0;
}
}  // namespace

// The dump reads the whole description: it is done only while the
// negotiator's trace (its line flag 2) is on.
void itsDumpSdp(const cSdpNegotiator& sdp)
{
    if (!sdp.isSdpPresent() || OpRttTstFlag(negotTrcManager.facilityId(), 2) == 0) return;
    sdp.displaySDPData();
    sdp.displaySDPRawData();
}

int sendUceSetupAckMsg(UceCallEvent*, UceDistributor*)
{
    cUceSetupAck ack;
    fillHeader(ack, UCE_MSGTYPE_SETUPACK);
    if (UceROcontext != nullptr) {
        const auto* setup = reinterpret_cast<const uint8_t*>(static_cast<const cUceSetup*>(UceROcontext));
        int32_t value = 0;
        if ((setup[80] & 0x80) != 0) {
            std::memcpy(&value, setup + 1668, sizeof value);
            ITS_TRACE(5, "ITS:  This is CT-related second call (%d)", value);
            ack.m_ctSecondCallType = value;
            std::memcpy(&ack.m_callSide, setup + 1628, sizeof ack.m_callSide);
        } else if ((setup[97] & 0x08) != 0) {
            std::memcpy(&ack.m_callSide, setup + 4932, sizeof ack.m_callSide);
        }
    }
    ack.m_smType = UceRWcontext->getLegSignalingManagerType(1);
    setSlaveIndex(ack, 140);
    ack.setFeatureStatus(kCfvService, kCfvFeature);
    ack.m_processedBy = 0;
    ack.m_pduLength = 0;
    const int rc = sendToA(&ack, ack.sendLength(), "UceSetupAck");
    ITS_TRACE(5, "ITS(%s):  sendUceSetupAckMsg", itsCtx());
    if (rc != 0) ITS_TRACE(2, "ITS:  Error sending SetupAck Message to SM");
    return rc;
}

int sendUceReleaseMsgNew(UceCallEvent*, UceDistributor*, int32_t reason, int32_t cause)
{
    static cUceRelease rel;
    uceRenew(rel);
    fillHeader(rel, UCE_MSGTYPE_RELEASE);
    rel.m_internalReleaseReason = reason;
    rel.m_causeValue = cause;
    rel.m_existingMsgParameters |= kParamReasonCause | kParamLocation;
    ITS_TRACE(5, "ITS(%s): B-Side SM [%d], A-Side SM [%d] ", itsCtx(), UceRWcontext->getLegSignalingManagerType(1),
              UceRWcontext->getLegSignalingManagerType(0));
    ITS_TRACE(5, "ITS(%s): Location populated by UCE: %d", itsCtx(), rel.m_location);
    rel.m_smType = UceRWcontext->getLegSignalingManagerType(1);
    setSlaveIndex(rel, 540);
    rel.m_processedBy = 0;
    rel.m_pduLength = 0;
    UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
    ITS_TRACE(5, "ITS(%s):state(%s): Release message to SM with internal reason: %d cause value: %d", itsCtx(),
              itsState(), reason, cause);
    if (sendToA(&rel, rel.sendLength(), "UceRelease") != 0) {
        ITS_TRACE(2, "ITS(%s): state(%s):  Error sending Release message to SM", itsCtx(), itsState());
        return 1;
    }
    return 0;
}

int sendUceReleaseMsgFwd(UceCallEvent*, UceDistributor*, int32_t reason)
{
    static cUceRelease rel;
    uceRenew(rel);
    bool pduDropped = false;
    if (uceCopyBufferedRelease(rel, 3500, pduDropped)) {
        ITS_TRACE(5, "ITS(%s):state(%s): retrieved buffered rel msg cause value: %d.", itsCtx(), itsState(),
                  rel.m_causeValue);
        if (pduDropped) {
            ++gItsCounts.droppedPdus;
            ITS_TRACE(2, "ITS(%s):state(%s): sendUceReleaseMsgFwd -- Error: pdu length too big. Not used.", itsCtx(),
                      itsState());
        }
    } else {
        rel.m_internalReleaseReason = reason;
        rel.m_causeValue = 1;
        rel.m_existingMsgParameters |= kParamReasonCause;
        rel.m_pduLength = 0;
    }
    fillHeader(rel, UCE_MSGTYPE_RELEASE);
    rel.m_smType = UceRWcontext->getLegSignalingManagerType(1);
    setSlaveIndex(rel, 540);
    rel.m_existingMsgParameters |= kParamLocation;
    ITS_TRACE(5, "ITS(%s):state(%s): Release message to SM with reason code: %d, cause value: %d", itsCtx(),
              itsState(), rel.m_internalReleaseReason, rel.m_causeValue);
    ITS_TRACE(5, "ITS(%s):state(%s): Release messsage parameters bit map=%llx, ext1=%llx, ext2=%llx", itsCtx(),
              itsState(), static_cast<unsigned long long>(rel.m_existingMsgParameters),
              static_cast<unsigned long long>(rel.m_existingMsgParametersExt),
              static_cast<unsigned long long>(rel.m_existingMsgParametersExt2));
    rel.setFeatureStatus(kCfvService, kCfvFeature);
    rel.m_processedBy = 0;
    if (sendToA(&rel, rel.sendLength(), "UceRelease") != 0) {
        ITS_TRACE(2, "ITS(%s): state(%s):  Error sending Release message to SM", itsCtx(), itsState());
        return 1;
    }
    return 0;
}

int sendUceReleaseMsg(UceCallEvent* event, UceDistributor* d)
{
    if (UceRWcontext->isReleaseMsgBuffered()) return sendUceReleaseMsgFwd(event, d, UCE_RELEASE_REASON_NONE);
    return sendUceReleaseMsgNew(event, d, UCE_RELEASE_REASON_NONE, 41);
}

namespace {
int sendReleaseAck(int32_t reason, bool toSender)
{
    cUceReleaseAck ack;
    fillHeader(ack, UCE_MSGTYPE_RELEASEACK);
    if (toSender && UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
        ack.m_destContext = UceCurrentMsg->m_sourceContext;
    ack.m_internalReleaseReason = reason;
    ack.m_smType = UceRWcontext->getLegSignalingManagerType(1);
    ack.m_existingMsgParameters |= kParamReason;
    ack.m_pduLength = 0;
    ack.setFeatureStatus(kCfvService, kCfvFeature);
    ack.m_processedBy = 0;
    const int rc = sendToA(&ack, cUceReleaseAck::kFixedLength, "UceReleaseAck", 3);
    ITS_TRACE(5, "ITS(%s):state(%s): sendUceReleaseAckMsg", itsCtx(), itsState());
    if (rc != 0) ITS_TRACE(2, "ITS(%s): state(%s):  Error sending Release Ack message to SM", itsCtx(), itsState());
    return rc;
}
}  // namespace

int sendUceReleaseAckMsg(UceCallEvent*, UceDistributor*, int32_t reason)
{
    return sendReleaseAck(reason, false);
}

int sendUceReleaseAckToSender(UceCallEvent*, UceDistributor*, int32_t reason)
{
    return sendReleaseAck(reason, true);
}

int sendUceFacilityMsg(UceCallEvent*, UceDistributor*, bool fromBuffer)
{
    return forwardFacilityToA(fromBuffer);
}

int sendItsUceFacilityMsg(const sTIDData& tid, const sGIDData& gid)
{
    constexpr int32_t kFacilityNone = 7;
    constexpr uint64_t kExt2Gid = 0x8000000;
    constexpr uint64_t kExt2Tid = 0x10000000;
    ITS_TRACE(5, "ITS(%s):  sendItsUceFacilityMsg -- Send a UceFaility message with CDR data to SIP-Q", itsCtx());
    cUceFacility out;
    out.m_facilityCallInfoType = kFacilityNone;
    fillHeader(out, UCE_MSGTYPE_FACILITY);
    out.m_existingMsgParameters |= 0x1;
    out.m_smType = UceRWcontext->getLegSignalingManagerType(1);
    out.m_gidData = gid;
    out.m_existingMsgParametersExt2 |= kExt2Gid;
    ITS_TRACE(5, "ITS(%s):  Set UceFacility message with GID Node (%.12s) and GID Sequence (%d)", itsCtx(), gid.m_node,
              gid.globalCallIDSequence);
    out.m_tidData = tid;
    out.m_existingMsgParametersExt2 |= kExt2Tid;
    ITS_TRACE(5, "ITS(%s):  Set UceFacility message with TID Node (%.12s) and TID Sequence (%d)", itsCtx(), tid.m_node,
              tid.threadIDSequence);
    out.m_processedBy = 0;
    out.m_pduLength = 0;
    if (sendToA(&out, out.sendLength(), "UceFacility") != 0) {
        ITS_TRACE(2, "ITS(%s):  state(%s)  Error sending UceFacility message to SM", itsCtx(), itsState());
        return 1;
    }
    ITS_TRACE(5, "ITS:  Sent UceFacility message to ctx=%s, cs=%d, alias=%s", ctxToStr(out.m_destContext),
              out.m_callSide, UceRWcontext->getLegSignalingManagerAlias(0));
    return 0;
}

int handleIts3pccUceAddrCompl(const cUceAddrCompl* acm, UceDistributor* d)
{
    constexpr uint64_t kIndRingbackApplied = 0x10000;
    constexpr uint32_t kRingbackTone = 909;
    ITS_TRACE(5, "ITS(%s): state(%s):  Enter handleIts3pccUceAddrCompl", itsCtx(), itsState());
    if (acm == nullptr) {
        ITS_TRACE(2, "ITS:  Null message pointer");
        return 1;
    }
    ITS_TRACE(5, "ITS:  AddressComplete  farEndRingback=%d, m_eventType=%d", acm->m_farEndRingBack, acm->m_eventType);
    cUceRWCallContext* ctx = UceRWcontext;
    if (acm->m_farEndRingBack != 0) {
        if (!ctx->checkStatusIndication3(UCE_IND3_SDPANSPEND_IGNOREREDIR)) {
            ITS_TRACE(5, "ITS:  No ACK pending, Party already connected to remote media, farEndRingBack true");
            return 0;
        }
        ITS_TRACE(5, "ITS:  UCE_MSGPARAM_EXT2_SECURE_RTP_CALL set in MediaINFO!");
        const bool display = (acm->m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) != 0;
        return sendIts3pccUceMediaInfoMsg(*reinterpret_cast<const cSdpNegotiator*>(&acm->m_sdpNegotiator),
                                          display ? &acm->m_displayInfo : nullptr, acm->m_pduLength,
                                          reinterpret_cast<const uint8_t*>(&acm->m_pduInfo),
                                          (acm->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0);
    }
    if (ctx->checkStatusIndication(kIndRingbackApplied))
        ITS_TRACE(5, "ITS:  Media Server is already playing ringback tone for this call");
    else
        sendMSRingbackReq(d, 1, kRingbackTone, false);
    return 0;
}

int sendUceAddressCompleteMsg(UceCallEvent*, UceDistributor* d, bool fromBuffer)
{
    constexpr uint64_t kIndAddrComplSeen = 0x2;
    constexpr uint64_t kIndRingbackWanted = 0x8000;
    constexpr uint64_t kIndRingbackApplied = 0x10000;
    constexpr uint64_t kInd2FarEndRingBack = 0x4;
    constexpr uint64_t kInd2AnsweredMark = 0x4000;
    constexpr uint64_t kInd2RenegotiateSdpOnAnswer = 0x80000000ull;
    constexpr uint64_t kInd2KeepMsConnection = 0x2000000000000000ull;
    constexpr uint64_t kInd3MergedASide = 0x4000000;
    constexpr uint32_t kAcmSuppressed = 0x8;
    constexpr uint32_t kRingbackTone = 909;
    constexpr uint32_t kBodyEnd = 1148;
    ITS_TRACE(5, "ITS(%s): State(%s):  sendUceAddressCompleteMsg entered", itsCtx(), itsState());
    ITS_TRACE(5, fromBuffer ? "ITS:  Using buffered UceAddrCompl message" : "ITS:  Using current message (UceCurrentMsg)");
    uint32_t available = 0;
    int32_t found = -1;
    const uint8_t* src = sourceOf(fromBuffer, UCE_MSGTYPE_ADDRCOMPL, available, &found);
    // Nothing buffered: nothing to send.
    if (found < 0) return 1;
    if (src == nullptr || available < cUceAddrCompl::kPduOffset) {
        ITS_TRACE(2, "ITS:  The message=%d is not AddrCompl.  Discarding.", found);
        return 1;
    }
    // The source's far-end ringback mark may be set below (models that read
    // the message later in the same cycle see it).
    auto& in = *reinterpret_cast<cUceAddrCompl*>(const_cast<uint8_t*>(src));
    cUceRWCallContext* ctx = UceRWcontext;
    ctx->setStatusIndication(kIndAddrComplSeen);
    if ((in.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_BITWISEDATA) != 0 && (in.m_bitwiseData & kAcmSuppressed) != 0) {
        ITS_TRACE(5, "ITS:  FRN6458  Message suppression requested -- not send to SM-A");
        return 0;
    }
    if (ctx->checkStatusIndication3(kInd3MergedASide)) {
        ITS_TRACE(5, "ITS:  A-side of call is merged.  Cannot send AddrCompl message toward A.");
        return 0;
    }
    if (ctx->is3pccCallType() || ctx->checkStatusIndication2(kInd2AnsweredMark)) {
        ITS_TRACE(5, "ITS:  A-side has already been answered.  Cannot send AddrCompl message to SM.");
        return handleIts3pccUceAddrCompl(&in, d);
    }
    static cUceAddrCompl out;
    uceRenew(out);
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + sizeof(cUceBaseMsg), src + sizeof(cUceBaseMsg),
                kBodyEnd - sizeof(cUceBaseMsg));
    fillHeader(out, UCE_MSGTYPE_ADDRCOMPL);
    out.m_eventType = in.m_eventType;
    ITS_TRACE(5, "ITS:  UceAddrCompl EventType=%d", out.m_eventType);
    out.m_smType = ctx->getLegSignalingManagerType(1);
    putClassMarks(out, svcUtility::isOutgoingSideOffnet(-1), "address complete");
    copyPdu(out, src, available, kMaxPdu, "ITS:  Copy PDU from buffered UceAddress Complete message");
    bool sdpDone = false;
    if (ctx->checkStatusIndication2(kInd2KeepMsConnection)) {
        cSvcMsContext* ms = nullptr;
        if (ctx->getMediaServerContext(ms) != 1 || ms == nullptr) {
            ITS_TRACE(3, "ITS:  Media Server Service ctx does not exist");
        } else if (!ms->copySdpNegotiatorFromMSCtx(&out.m_sdpNegotiator, 0)) {
            ITS_TRACE(3, "ITS:  Failed to obtain SDP from MS svc ctx");
        } else {
            in.m_farEndRingBack = 1;
            ITS_TRACE(5, "ITS:  FRN6458 Populated AddrCompl SDP from MS svc ctx");
            if (!ctx->checkStatusIndication(kIndRingbackApplied)) sendMSRingbackReq(d, 1, kRingbackTone, true);
            sdpDone = true;
        }
    }
    if (!sdpDone && in.m_farEndRingBack == 0 && !ctx->checkStatusIndication(kIndRingbackApplied)) {
        if (ctx->checkStatusIndication(kIndRingbackWanted) && ctx->checkStatusIndication2(kInd2RenegotiateSdpOnAnswer)) {
            ITS_TRACE(5, "ITS:  Requesting MSS to play ringback tone");
            sendMSRingbackReq(d, 1, kRingbackTone, false);
        }
        sdpDone = true;
    }
    if (!sdpDone) {
        const cSdpNegotiator* b = ctx->isLocalContextOk() ? ctx->getSdpNegotiatorObj(1, false) : nullptr;
        const auto& inSdp = *reinterpret_cast<const cSdpNegotiator*>(&in.m_sdpNegotiator);
        if (b != nullptr && b->isSdpPresent()) {
            ITS_TRACE(5, "ITS:  Use SDP from B-Side of UCE ctx");
            copySdp(out.m_sdpNegotiator, *b);
        } else if (inSdp.isSdpPresent()) {
            ITS_TRACE(5, "ITS:  Use SDP from AddrCompl Message");
            copySdp(out.m_sdpNegotiator, inSdp);
        } else {
            out.m_farEndRingBack = 0;
            ITS_TRACE(5, "ITS:  There is no SDP available for AddrCompl message.  Set farEndRingback=false.");
        }
        dumpSdp(out.m_sdpNegotiator);
        if (in.m_farEndRingBack != 0) {
            ctx->setStatusIndication2(kInd2FarEndRingBack);
            ITS_TRACE(5, "ITS:  Setting UCE_IND2_FAR_END_RING_BACK status indication");
        }
    }
    out.setFeatureStatus(12, 308);
    out.m_processedBy = 0;
    if (sendToA(&out, out.sendLength(), "UceAddrCompl") != 0) {
        ITS_TRACE(2, "ITS:  Error sending AddrCompl Message to SM");
        return 1;
    }
    ITS_TRACE(5, "ITS:  Sent AddrCompl message to SM");
    return 0;
}

int sendUceAnswerMsg(UceCallEvent* event, UceDistributor* d, bool fromBuffer)
{
    constexpr uint64_t kInd2RedirectionInProg = 0x80;
    constexpr uint64_t kInd2AnsweredMark = 0x4000;
    constexpr uint64_t kInd2MediaInfoReqPendingA = 0x8000000000ull;
    constexpr uint64_t kInd2KeepMsConnection = 0x2000000000000000ull;
    constexpr uint64_t kInd3DummyAnswer = 0x8000;
    constexpr uint64_t kInd3MergedASide = 0x4000000;
    constexpr uint64_t kExt3DummyAnswer = 0x200;
    constexpr uint64_t kExt3NoRenegotiation = 1ull << 46;
    ITS_TRACE(5, "ITS(%s): State(%s):  sendUceAnswerMsg entered", itsCtx(), itsState());
    ITS_TRACE(5, fromBuffer ? "ITS:  Using buffered Answer message" : "ITS:  Using current message (UceCurrentMsg)");
    uint32_t available = 0;
    int32_t found = -1;
    const uint8_t* src = sourceOf(fromBuffer, UCE_MSGTYPE_ANSWER, available, &found);
    // No message at all (an empty buffered list): nothing to send.
    if (found < 0) return 1;
    if (src == nullptr || available < cUceAnswer::kPduOffset) {
        ITS_TRACE(3, "ITS:  Message=%d is NOT an Answer.  Discarding.", found);
        return 1;
    }
    const auto& in = *reinterpret_cast<const cUceAnswer*>(src);
    cUceRWCallContext* ctx = UceRWcontext;
    ctx->clearStatusIndication2(kInd2RedirectionInProg);
    ITS_TRACE(5, "ITS:  Cleared UCE_IND2_REDIRECTION_IN_PROG status indication flag");
    bool mediaServerSdp = false;
    if (ctx->checkStatusIndication2(kInd2KeepMsConnection)) {
        sendMSRelease(d, 1, false);
        ctx->clearStatusIndication2(kInd2KeepMsConnection);
        ITS_TRACE(5, "ITS: Cleared KEEP_MS_CONNECTION flag in ctx");
        mediaServerSdp = true;
    } else {
        sendMSRingbackRelease(d, 1, false);
    }
    if (ctx->checkStatusIndication3(kInd3MergedASide)) {
        ITS_TRACE(5, "ITS:  A-side of call is merged.  Cannot send Answer message toward A.");
        return 0;
    }
    if (ctx->is3pccCallType() || ctx->checkStatusIndication2(kInd2AnsweredMark)) {
        ITS_TRACE(5, "ITS:  A-side has already answered.  Cannot send Answer message to SM.");
        return handleIts3pccUceAnswer(&in, event, d);
    }
    // A new ANSWER (cUceAnswer()) with the received one's body.
    static cUceAnswer out;
    uceZeroAround(out, sizeof(cUceBaseMsg), cUceAnswer::kPduLengthOffset - 8);
    out.m_messageId = cUceAnswer::kMessageType;
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + sizeof(cUceBaseMsg), src + sizeof(cUceBaseMsg),
                cUceAnswer::kPduLengthOffset - 8 - sizeof(cUceBaseMsg));
    fillHeader(out, UCE_MSGTYPE_ANSWER);
    out.m_smType = ctx->getLegSignalingManagerType(1);
    putClassMarks(out, svcUtility::isOutgoingSideOffnet(-1), "Answer");
    // The SDP: the media server's while it stayed in the call, else the
    // context's (A's own for a dummy answer, else B's), else the ANSWER's own.
    bool sdpDone = false;
    if (mediaServerSdp) {
        cSvcMsContext* ms = nullptr;
        if (ctx->getMediaServerContext(ms) != 1 || ms == nullptr)
            ITS_TRACE(3, "ITS:  Media Server Service ctx does not exist");
        else if (!ms->copySdpNegotiatorFromMSCtx(&out.m_sdpNegotiator, 0))
            ITS_TRACE(3, "ITS:  Failed to obtain SDP from MS svc ctx");
        else {
            ITS_TRACE(5, "ITS:  FRN6458 Populated Answer SDP from MS svc ctx");
            sdpDone = true;
        }
    }
    if (!sdpDone) {
        uceModelID_t side = 1;
        if (ctx->checkStatusIndication3(kInd3DummyAnswer)) {
            out.m_existingMsgParametersExt3 |= kExt3DummyAnswer;
            ctx->clearStatusIndication3(kInd3DummyAnswer);
            ITS_TRACE(5, "ITS:  Set GENERATE_DUMMY_ANSWER flag in Answer message");
            side = 0;
        }
        if (ctx->checkStatusIndication(UCE_IND_NO_LONG_CALL_AUDIT)) {
            out.m_existingMsgParameters |= UCE_MSGPARAM_NO_LONG_CALL_AUDIT;
            ITS_TRACE(5, "ITS:  Set UCE_MSGPARAM_NO_LONG_CALL_AUDIT");
        }
        const cSdpNegotiator* own = ctx->isLocalContextOk() ? ctx->getSdpNegotiatorObj(side, false) : nullptr;
        const auto& inSdp = *reinterpret_cast<const cSdpNegotiator*>(&in.m_sdpNegotiator);
        if (own != nullptr && own->isSdpPresent()) {
            ITS_TRACE(5, "ITS:  Get SDP from %s of UCE ctx", side == 0 ? "A-side" : "B-side");
            copySdp(out.m_sdpNegotiator, *own);
        } else if (inSdp.isSdpPresent()) {
            ITS_TRACE(5, "ITS:  Copy SDP from buffered Answer message");
            copySdp(out.m_sdpNegotiator, inSdp);
        } else {
            ITS_TRACE(3, "ITS:  There is no SDP available for outgoing Answer message");
        }
    }
    dumpSdp(out.m_sdpNegotiator);
    copyPdu(out, src, available, kMaxPdu, "ITS:  Copy PDU from buffered Answer message");
    out.m_processedBy = 0;
    if (sendToA(&out, out.sendLength(), "UceAnswer") != 0) {
        ITS_TRACE(2, "ITS:  Error sending Answer Message to SM");
        return 1;
    }
    sendUceEventToModels(event, d, EvUCEConnEstablished, kAssociator);
    ctx->setStatusIndication3(kInd3CallAnswered);
    ITS_TRACE(5, "ITS:  Setting CALL_ANSWERED status indication");
    if ((out.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP) != 0 &&
        (out.m_existingMsgParametersExt3 & kExt3NoRenegotiation) == 0) {
        ITS_TRACE(5, "ITS:  Set A_UCE_MEDIAINFO_REQ_PENDING");
        ctx->setStatusIndication2(kInd2MediaInfoReqPendingA);
        svcUtility::sendMediaRenegotiationCstaInfo(d, 0, 0);
    }
    return 0;
}

int handleIts3pccUceAnswer(const cUceAnswer* answer, UceCallEvent* event, UceDistributor* d)
{
    constexpr uint64_t kInd3SdpAnswerPending = 0x400;
    constexpr uint64_t kInd3ServiceSendsReinvite = 0x20000000;
    constexpr uint64_t kInd4CpuGroupCsta = 0x100000000ull;
    ITS_TRACE(5, "ITS(%s): state(%s):  Enter handleIts3pccUceAnswer", itsCtx(), itsState());
    if (answer == nullptr) {
        ITS_TRACE(2, "ITS:  Null message pointer");
        return 1;
    }
    cUceRWCallContext* ctx = UceRWcontext;
    int result = 1;
    bool renegotiate = true;
    if (ctx->checkStatusIndication3(kInd3SdpAnswerPending)) {
        ITS_TRACE(5, "ITS:  Send MediaInfo(Default,Ack) to SM-A to close INVITE sequence");
        const bool display = (answer->m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) != 0;
        result = sendIts3pccUceMediaInfoMsg(*reinterpret_cast<const cSdpNegotiator*>(&answer->m_sdpNegotiator),
                                            display ? &answer->m_displayInfo : nullptr, answer->m_pduLength,
                                            reinterpret_cast<const uint8_t*>(&answer->m_pduInfo),
                                            (answer->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0);
        if (result != 0) {
            ITS_TRACE(3, "ITS:  Failed to send MediaInfo(Default,Ack) to SM-A.  Cannot start media renegotiation.");
            renegotiate = false;
        }
    }
    if (renegotiate && !ctx->checkStatusIndication3(kInd3ServiceSendsReinvite)) {
        ITS_TRACE(5, "ITS:  Send MwcInfo(MediaInfoReq) to SM-A to trigger media renegotiation");
        result = itsSendMwciMediaReqFromUceAnswer(answer, d);
    } else if (ctx->checkStatusIndication3(kInd3ServiceSendsReinvite)) {
        ITS_TRACE(5, "UCE_IND3_SERVICE_SENDS_REINVITE is set.  ITS must not start media renegotiation.");
        ctx->clearStatusIndication3(kInd3ServiceSendsReinvite);
        // The service renegotiates the media itself: nothing failed here, so
        // the answered call is not released for it.
        if (renegotiate) result = 0;
    }
    sendUceEventToModels(event, d, EvUCEConnEstablished, kAssociator);
    ctx->setStatusIndication3(kInd3CallAnswered);
    ITS_TRACE(5, "ITS:  UCE_IND3_CALL_ANSWERED is set");
    if (ctx->checkStatusIndication4(kInd4CpuGroupCsta)) {
        ITS_TRACE(5, "ITS:  CPUGroup csta is done!");
        ctx->clearStatusIndication4(kInd4CpuGroupCsta);
        return 0;
    }
    return result;
}

int sendUceProgressMsg(UceCallEvent*, UceDistributor* d, bool fromBuffer)
{
    constexpr uint64_t kIndRingbackApplied = 0x10000;
    constexpr int32_t kEventCallForwarded = 2;
    constexpr uint64_t kInd3MergedASide = 0x4000000;
    constexpr uint64_t kInd2AnsweredMark = 0x4000;
    constexpr uint64_t kInd2FarEndRingBack = 0x4;
    constexpr uint32_t kBodyEnd = 1024;
    constexpr uint64_t kInd2KeepMsConnection = 0x2000000000000000ull;
    ITS_TRACE(5, "ITS(%s): State(%s):  Entering sendUceProgressMsg", itsCtx(), itsState());
    ITS_TRACE(5, fromBuffer ? "ITS:  Using buffered Progress Message" : "ITS:  Using current message (UceCurrentMsg)");
    uint32_t available = 0;
    int32_t found = -1;
    const uint8_t* src = sourceOf(fromBuffer, UCE_MSGTYPE_PROGRESS, available, &found);
    // Nothing buffered: nothing to send.
    if (found < 0) return 1;
    if (src == nullptr || available < cUceProgress::kPduOffset) {
        ITS_TRACE(3, "ITS:  Message=%d is NOT a Progress.  Discarding.", found);
        return 1;
    }
    const auto& in = *reinterpret_cast<const cUceProgress*>(src);
    ITS_TRACE(5, "ITS:  UceProgress with eventType=%d, farEndRingback=%d", in.m_eventType, in.m_farEndRingBack);
    cUceRWCallContext* ctx = UceRWcontext;
    if (in.m_eventType == kEventCallForwarded && (in.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_BITWISEDATA) != 0 &&
        (in.m_bitwiseData & 0x1) != 0) {
        ITS_TRACE(5, "ITS:  Progress message with EventType=CALL_FORWARDED and no181Needed.  Do not send to SM.");
        return 0;
    }
    if (ctx->checkStatusIndication3(kInd3MergedASide)) {
        ITS_TRACE(5, "ITS:  A-side of call is merged.  Cannot send Progress message toward A.");
        return 0;
    }
    if (ctx->is3pccCallType() || ctx->checkStatusIndication2(kInd2AnsweredMark)) {
        const bool ringback = ctx->checkStatusIndication(kIndRingbackApplied);
        ITS_TRACE(5, "ITS:  A-side has already been answered.  Cannot send Progress message to SM. Ringback Applied: %d",
                  ringback ? 1 : 0);
        if (ctx->getITSstate() == ItsWaitAnswer && ringback) {
            ITS_TRACE(5, "ITS:  Address complete is received and ringback is applied, so ignore Progress message");
            return 0;
        }
        ITS_TRACE(5, "ITS: Sending Release to MS for Ringback tone");
        sendMSRingbackRelease(d, 1, false);
        return handleIts3pccUceProgress(&in);
    }
    static cUceProgress out;
    uceRenew(out);
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + sizeof(cUceBaseMsg), src + sizeof(cUceBaseMsg),
                kBodyEnd - sizeof(cUceBaseMsg));
    fillHeader(out, UCE_MSGTYPE_PROGRESS);
    out.m_eventType = in.m_eventType;
    out.m_smType = ctx->getLegSignalingManagerType(1);
    putClassMarks(out, svcUtility::ExternalCall(0, false), "Progress");
    copyPdu(out, src, available, kMaxPdu, "ITS:  Copy PDU from Progress Message");
    // Early media: the media server's SDP while it stays in the call (the
    // A side then hears it, not B), else the context's B side, else B's own.
    bool msSdp = false;
    if (out.m_farEndRingBack != 0 && out.m_eventType != kEventCallForwarded &&
        ctx->checkStatusIndication2(kInd2KeepMsConnection)) {
        cSvcMsContext* ms = nullptr;
        if (ctx->getMediaServerContext(ms) != 1 || ms == nullptr) {
            ITS_TRACE(3, "ITS:  Media Server Service ctx does not exist");
        } else if (!ms->copySdpNegotiatorFromMSCtx(&out.m_sdpNegotiator, 0)) {
            ITS_TRACE(3, "ITS:  Failed to obtain SDP from MS svc ctx");
        } else {
            ITS_TRACE(5, "ITS:  FRN6458 Populated Progres SDP from MS svc ctx");
            msSdp = true;
        }
    }
    if (!msSdp && out.m_farEndRingBack != 0 && out.m_eventType != kEventCallForwarded) {
        const cSdpNegotiator* b = ctx->isLocalContextOk() ? ctx->getSdpNegotiatorPtr(1) : nullptr;
        const auto& inSdp = *reinterpret_cast<const cSdpNegotiator*>(&in.m_sdpNegotiator);
        if (b != nullptr && b->isSdpPresent()) {
            ITS_TRACE(5, "ITS:  Copy SDP from B-side of UCE ctx");
            std::memcpy(&out.m_sdpNegotiator, b, sizeof out.m_sdpNegotiator);
        } else if (inSdp.isSdpPresent()) {
            ITS_TRACE(5, "ITS:  Copy SDP from Progress message");
            out.m_sdpNegotiator = in.m_sdpNegotiator;
        } else {
            ITS_TRACE(5, "ITS:  No SDP available for outgoing Progress Message.  Set farEndRingback to false.");
            out.m_farEndRingBack = 0;
        }
        if (reinterpret_cast<const cSdpNegotiator*>(&out.m_sdpNegotiator)->isSdpPresent())
            ctx->setStatusIndication2(kInd2FarEndRingBack);
    }
    dumpSdp(out.m_sdpNegotiator);
    out.m_processedBy = 0;
    if (sendToA(&out, out.sendLength(), "UceProgress", 3) != 0) {
        ITS_TRACE(2, "ITS:  Error sending Progress Message to SM");
        return 1;
    }
    ITS_TRACE(5, "ITS:  Sent Progress Message to SM");
    return 0;
}
