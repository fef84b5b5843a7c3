// FACILITY between the legs in the outgoing half call: forwarded from the A
// side to the B side, raised from the B side to the associator with a loop
// guard; the answer time of a transferred call; the FACILITY messages to B.
#include "UceOtsHandlers.h"
#include "UceOtsModel.h"

#include <cstring>

#include "UceEnumNames.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceItsCdr.h"
#include "UceLegMsg.h"
#include "UceRelease.h"
#include "UceTrace.h"
#include "VytTypes.h"
#include "cUceRWCallContext.h"

// The two handlers take their input from the current message, not from the event, and act on its
// call info type: 0 and 1 update the call's CDR when both identifiers are present, 2 sets the
// answer time. The A-side handler then passes the message on to B's signalling manager. The B-side
// handler first advances the loop counter, and either raises the facility event for the associator
// or, on a loop, asks for a release instead. Both message senders go through one helper that
// counts refused sends.
#define OTS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uint64_t kExt2Gid = 1ull << 27;
constexpr uint64_t kExt2Tid = 1ull << 28;
constexpr uint64_t kInd2XfrOccurred = 0x200000000ull;
constexpr uint64_t kInd2CdrClosed = 0x8;
constexpr int32_t kCallTypeAnswer = 2;
constexpr int32_t kCallTypeLast = 4;
constexpr int32_t kCauseTemporaryFailure = 41;
constexpr uint32_t kMaxPdu = cUcePduInfo::kCapacity;

const char* ctxName() { return ctxToStr(UceCurrCtxname); }
UceCallEvent* callEvent(void* e) { return static_cast<UceCallEvent*>(e); }
UceDistributor* distributorOf(void* d) { return static_cast<UceDistributor*>(d); }

// Null unless the current message is a FACILITY that reaches at least to its PDU, so the fixed
// fields can be read through the result. The PDU's own length is not checked here.
const cUceFacility* currentFacility()
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_FACILITY ||
        UceCurrentMsglen < cUceFacility::kPduOffset)
        return nullptr;
    return reinterpret_cast<const cUceFacility*>(UceCurrentMsg);
}

// Both bits are needed: with only bit 27 set the masked value is 1 << 27, which differs from the
// pair, and the result is false.
bool hasIds(const cUceFacility& f) { return (f.m_existingMsgParametersExt2 & (kExt2Gid | kExt2Tid)) == (kExt2Gid | kExt2Tid); }

const char* ctKind(int32_t type) { return type == 0 ? "Primary" : "Secondary"; }

void setAnswerTime()
{
    UceRWcontext->getCDR().setAnswerTimeOnce();
}

// True only when both marks are set. The B-side handler then leaves the record's answer time and
// identifiers as they are.
bool transferClosedRecord()
{
    return UceRWcontext->checkStatusIndication2(kInd2XfrOccurred) && UceRWcontext->checkStatusIndication2(kInd2CdrClosed);
}

int sendFacilityToB(const cUceFacility& out)
{
    // Turns a nonzero send result into 1 and counts it, so both senders report a refusal alike.
    if (uceSendToLeg(1, &out, out.sendLength(), "UceFacility", "src/uceOtsFsmRoutines", 2) == 0) return 0;
    ++gOtsCounts.refusedSends;
    return 1;
}
}  // namespace

int sendOtsUceFacilityMsg()
{
    OTS_TRACE(5, "OTS(%s): Processing request to send facility msg to Signal Manager", ctxName());
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_FACILITY) return 1;
    // Static and therefore reused: without the zeroing, a short message would be followed by the
    // tail of an earlier, longer one.
    static cUceFacility out;
    uceZero(out);
    // Caps the copy at the struct's size; n also serves below as the limit for the PDU check.
    const uint32_t n = UceCurrentMsglen < sizeof out ? UceCurrentMsglen : static_cast<uint32_t>(sizeof out);
    uceCopyIn(out, UceCurrentMsg, n);
    // Must follow the copy, which brings in the header of the received message; in the other order
    // B's addressing would be overwritten.
    uceFillLegHeader(out, UCE_MSGTYPE_FACILITY, 1, UceRWcontext->getBSideCallInfo());
    out.m_smType = UceRWcontext->getLegSignalingManagerType(0);
    out.m_processedBy = 0;
    // The PDU must fit the capacity and lie within the bytes copied. If it started at offset 1000,
    // a message of n = 1100 claiming 200 PDU bytes would need 1200 and lose its PDU.
    if (out.m_pduLength > kMaxPdu || cUceFacility::kPduOffset + out.m_pduLength > n) {
        ++gOtsCounts.droppedPdus;
        OTS_TRACE(2, "OTS(%s):  Error copying PDU data.  Facility msg size is larger than max.  Size=%d.", ctxName(),
                  out.m_pduLength);
        // Only the PDU is given up; the fixed fields still go to B.
        out.m_pduLength = 0;
    }
    if (sendFacilityToB(out) != 0) {
        OTS_TRACE(2, "OTS(%s): Error sending UceFacility message to Signaling manager: %s. errno: %d", ctxName(),
                  UceRWcontext->getLegSignalingManagerAlias(1), ___VytErrno);
        return 1;
    }
    return 0;
}

int sendOtsUceFacilityMsg(const sTIDData& tid, const sGIDData& gid)
{
    OTS_TRACE(5, "OTS(%s):  sendOtsUceFacilityMsg -- Send a UceFaility message with CDR data to SIP-Q", ctxName());
    cUceFacility out;
    uceFillLegHeader(out, UCE_MSGTYPE_FACILITY, 1, UceRWcontext->getBSideCallInfo());
    out.m_existingMsgParameters |= 0x1;
    out.m_smType = UceRWcontext->getLegSignalingManagerType(0);
    out.m_gidData = gid;
    // An identifier block and its presence bit are set together, since a check such as hasIds
    // ignores both blocks when either bit is missing.
    out.m_existingMsgParametersExt2 |= kExt2Gid;
    // The precision stops the read after 12 characters, so the node name needs no terminator.
    OTS_TRACE(5, "OTS(%s):  Set UceFacility message with GID Node (%.12s) and GID Sequence (%d)", ctxName(), gid.m_node,
              gid.globalCallIDSequence);
    out.m_tidData = tid;
    out.m_existingMsgParametersExt2 |= kExt2Tid;
    OTS_TRACE(5, "OTS(%s):  Set UceFacility message with TID Node (%.12s) and TID Sequence (%d)", ctxName(), tid.m_node,
              tid.threadIDSequence);
    // This message carries the identifiers alone, without a PDU.
    out.m_pduLength = 0;
    if (sendFacilityToB(out) != 0) {
        OTS_TRACE(2, "OTS(%s):  state(%s)  Error sending UceFacility message to SM", ctxName(),
                  otsStateToStr(UceRWcontext->getOTSstate()));
        return 1;
    }
    OTS_TRACE(5, "OTS:  Sent UceFacility message to ctx=%s, cs=%d, alias=%s", ctxToStr(out.m_destContext),
              out.m_callSide, UceRWcontext->getLegSignalingManagerAlias(1));
    return 0;
}

namespace ots {
// Returns 0 even when the message could not be sent to B; the sender traces and counts a refused
// send.
int handleOtsUceFacilityA(void*, void* dp)
{
    OTS_TRACE(5, "OTS(%s): handleOtsUceFacilityA Processing UceFacilityA event.", ctxName());
    if (const cUceFacility* fac = currentFacility()) {
        const int32_t type = fac->m_facilityCallInfoType;
        if (type == 0 || type == 1) {
            OTS_TRACE(5, "OTS: FRN2010 handleOtsUceFacilityA :%s callType = %d callStatus = %d", ctKind(type), type,
                      fac->m_callStatus);
            if (hasIds(*fac)) {
                const UscCDR& cdr = UceRWcontext->getCDR();
                OTS_TRACE(5, "OTS(%s): FRN2010, Current CDR, OrigDN = %s and destDN = %s", ctxName(), cdr.getOrigDN(),
                          cdr.getDestDN());
                OTS_TRACE(5, "OTS(%s): FRN2010, received facilityInfo and updating CDR with TIDNode = %.12s and TIDSequence = %d",
                          ctxName(), fac->m_tidData.m_node, fac->m_tidData.threadIDSequence);
                facilityCtComp_updateCDR(*fac, distributorOf(dp), false, true);
            } else {
                OTS_TRACE(5, "OTS: FRN2010 handleOtsUceFacilityA: ERROR: GID/TID are NOT set for ctComp(primary/secondary)");
            }
        } else if (type == kCallTypeAnswer) {
            OTS_TRACE(5, "ITS: FRN2010; set answerTime at transferred node");
            setAnswerTime();
        }
    }
    // Outside the type checks on purpose of flow: a FACILITY of another type, or one without
    // identifiers, is still forwarded.
    sendOtsUceFacilityMsg();
    return 0;
}

// Returns 1 only when the loop guard has asked for a release, otherwise 0.
int handleOtsUceFacilityB(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    OTS_TRACE(5, "OTS(%s): handleOtsUceFacilityB Processing UceFacilityB event.", ctxName());
    const cUceFacility* fac = currentFacility();
    if (fac == nullptr) {
        OTS_TRACE(5, "OTS(%s): messageID != UCE_MSGTYPE_FACILITY", ctxName());
    } else if (fac->m_facilityCallInfoType <= kCallTypeLast) {
        cUceRWCallContext* ctx = UceRWcontext;
        // A message with a type above 4 never gets here: it does not advance the counter and goes
        // straight to the associator event.
        ctx->incrementFacLoopCounter();
        if (ctx->isFacInLoop()) {
            // Starts the count afresh, so the next FACILITY is not measured against the count that
            // has just tripped the guard.
            ctx->resetFacLoopCounter();
            // Buffers a RELEASE with cause 41 in the call context before raising the request, and
            // does not count it as a backward release.
            sendOtsUceReleaseRequestSEvent(ev, d, UCE_RELEASE_REASON_NONE, false, kCauseTemporaryFailure, true);
            OTS_TRACE(2, "OTS: Detected Loop, release call");
            // Leaves before the facility event is raised; handing the message on would keep the
            // loop going.
            return 1;
        }
        const int32_t type = fac->m_facilityCallInfoType;
        if (type == kCallTypeAnswer) {
            // The A-side handler sets the answer time without this test; here a closed record
            // after a transfer keeps the time it has.
            if (transferClosedRecord()) {
                OTS_TRACE(5, "OTS:  XFR_OCCURRED AND CDR CLOSED; do not set call answer time at transit node");
            } else {
                OTS_TRACE(5, "OTS: FRN2010; set answerTime at transit node");
                setAnswerTime();
            }
        } else if (type == 0 || type == 1) {
            OTS_TRACE(5, "OTS: handleOtsUceFacilityB :%s callType = %d callStatus = %d", ctKind(type), type,
                      fac->m_callStatus);
            if (!hasIds(*fac)) {
                OTS_TRACE(5, "OTS: FRN2010 TID/GID is not present in the Facility msg");
            } else {
                const UscCDR& cdr = ctx->getCDR();
                OTS_TRACE(5, "OTS(%s): FRN2010, Current CDR, OrigDN = %s and destDN=%s ", ctxName(), cdr.getOrigDN(),
                          cdr.getDestDN());
                OTS_TRACE(5, "OTS(%s): FRN2010, received MWCInfo and updating CDR with TIDNode = %.12s and TIDSequence = %d",
                          ctxName(), fac->m_tidData.m_node, fac->m_tidData.threadIDSequence);
                if (transferClosedRecord())
                    OTS_TRACE(3, "OTS:  XFR_OCCURRED AND CDR CLOSED - never expected them in a facility CDR message!!");
                else
                    facilityCtComp_updateCDR(*fac, d, false, false);
            }
        }
    }
    // Also reached when the current message is not a FACILITY or the record was left unchanged, so
    // the associator still gets the event.
    sendOtsUceFacilityEvent(ev, d);
    return 0;
}
}  // namespace ots
