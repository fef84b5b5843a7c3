// Multi-way call information (MWCI) in the incoming half call: what the
// other models raise for the A side goes to A's signalling manager (with a
// hop count against loops, redirections turned into media requests where A
// cannot take them); what A sends is acted on (transfer requests granted or
// denied, transfer state kept) and the rest passed on to the outgoing half call.
#include "UceItsHandlers.h"
#include "UceItsModel.h"

#include <cstring>

#include "SvcCallServices.h"
#include "SvcSetupHelpers.h"
#include "SvcUtility.h"
#include "UceAnswer.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceItsCdr.h"
#include "UceLegMsg.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceParameterManagement.h"
#include "UceRelease.h"
#include "UceTrace.h"
#include "VytTypes.h"
#include "XlaCallTypes.h"
#include "cUceRWCallContext.h"

// Trace levels used below: 2 for lost events, refused sends and a detected loop, 3 for transfer
// completions that lack their ids, 5 for normal flow.
#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
// Model ids, given as the owner when an event is raised: the first for events meant for this half
// call, the second for those meant for the outgoing one.
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kOts = 2;
// handleUceMWCInfoB_h323 tests the count before raising it: information arriving with 49 leaves
// with 50, and information arriving with 50 releases the call.
constexpr int32_t kMaxHopCount = 50;
constexpr int32_t kCauseTemporaryFailure = 41;
constexpr int32_t kCauseNotAcceptable = 65;
// The prefix of each bit below names the word it belongs to: kParam for m_existingMsgParameters,
// kExt2 and kExt3 for its extensions, kInd to kInd4 for the status indication words. Values repeat
// between words: kExt2Gid and kInd3MergedBSide are both 0x8000000, so a bit tested against the
// wrong word compiles and gives a wrong answer.
constexpr uint64_t kParamSent = 0x1;
constexpr uint64_t kParamSyncData = 0x200;
constexpr uint64_t kParamLocalImpactLevel = 0x2000000000ull;
constexpr uint64_t kParamCallImpactLevel = 0x4000000000ull;
constexpr uint64_t kInd2SecurityKeyUsed = 0x2;
constexpr uint64_t kInd2MediaInfoReqPendingA = 0x8000000000ull;
constexpr uint64_t kExt2Gid = 0x8000000;
constexpr uint64_t kExt2Tid = 0x10000000;
constexpr uint64_t kIndCtAlertingASide = 0x10000000000000ull;
constexpr uint64_t kInd2RedirectionInProg = 0x80;
constexpr uint64_t kInd2NewMediaReqSent = 0x400;
constexpr uint64_t kInd2AnsweredMark = 0x4000;
constexpr uint64_t kInd2CtOns = 0x20000;
constexpr uint64_t kInd2ASideSipQ = 0x10000;
constexpr uint64_t kExt3CtIds = 0x80000;
constexpr uint64_t kInd2RenegotiateSdpOnAnswer = 0x80000000ull;
constexpr uint64_t kInd2XfrOccurred = 0x200000000ull;
constexpr uint64_t kInd3MergedASide = 0x4000000;
constexpr uint64_t kInd3MergedBSide = 0x8000000;
constexpr uint64_t kInd4PsapCall = 0x800000;
constexpr uint64_t kInd4PsapCallingCtx = 0x1000000;
constexpr int32_t kClassMarkHoldNotAllowed = 0x100;
// Values of m_ctType for which a primary completion from B is dropped unless the A side is merged.
constexpr int32_t kTransferRecall = 3;
constexpr int32_t kTransferIntercept = 4;

UceCallEvent* callEvent(void* e) { return static_cast<UceCallEvent*>(e); }
UceDistributor* distributorOf(void* d) { return static_cast<UceDistributor*>(d); }
// Returns a copy. A change to it stays local until it is written back with set_data, and a copy
// taken earlier does not see a later change to the event.
sUceMWCInfo infoOf(const UceCallEvent* e) { return e->data_as<sUceMWCInfo>(); }
const char* typeName(int32_t type) { return mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)); }

// Copies the whole information into a new event. A failed raise is counted and traced but not
// returned, so callers go on as if the event had been delivered.
void raiseMwci(UceDistributor* d, eUceEventID id, uceModelID_t owner, const sUceMWCInfo& info)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(id);
    h->set_owner_model_id(owner);
    h->write_data(0, &info, sizeof info);
    if (h.raise_event_on_distr(d) != 0) {
        ++gItsCounts.lostRaises;
        ITS_TRACE(2, "ITS(%s): event %s could not be raised", itsCtx(), eventIdToStr(id));
    }
}

// Reads the information from the event again, so changes a handler made to its own local copy do
// not travel to the outgoing half call. Returns 0 even when the event was lost, which tells the
// state machine that the input was handled.
int passOnToOts(UceCallEvent* e, UceDistributor* d)
{
    raiseMwci(d, EvUCEMWCInfoA, kOts, infoOf(e));
    return 0;
}

void raiseDisplayUpdate(UceDistributor* d)
{
    static sUceMWCInfo update;
    SvcMwcUtil::initializeMwci(update, UCE_MWCI_DISPLAY_UPDATE);
    if (!SvcMwcUtil::sendMWCIEvent(kIts, update, d)) {
        ++gItsCounts.lostRaises;
        ITS_TRACE(2, "ITS(%s): display update could not be raised", itsCtx());
    }
}

// Sends an MWCI to the A side: the header of a message to A, B's kind,
// parameter bit 0 and the processed services cleared. 0 sent.
int sendMwciToA(cUceMultiWayCallInfo& msg)
{
    cUceRWCallContext* ctx = UceRWcontext;
    uceFillLegHeader(msg, UCE_MSGTYPE_MWC_INFO, 0, ctx->getASideCallInfo());
    // The message goes to leg 0 but carries the manager type of leg 1, so that A's manager learns
    // what kind of side the information comes from.
    msg.m_info.m_smType = ctx->getLegSignalingManagerType(1);
    msg.m_info.m_existingMsgParameters |= kParamSent;
    msg.m_info.m_processedServices = 0;
    if (uceSendToLeg(0, &msg, msg.sendLength(), "UceMwcInfo", "src/uceItsH323Fsm", 3) != 0) {
        ++gItsCounts.refusedSends;
        ITS_TRACE(2, "ITS(%s):  Error sending MWCI message to Signaling manager: %s.  errno: %d", itsCtx(),
                  ctx->getLegSignalingManagerAlias(0), ___VytErrno);
        return 1;
    }
    ITS_TRACE(5, "ITS:  Sending UceMwcInfo msg to ctx=%s, cs=%d, alias=%s", ctxToStr(msg.m_destContext), msg.m_callSide,
              ctx->getLegSignalingManagerAlias(0));
    return 0;
}

// A's synchronisation data of an MWCI being processed kept for the A side;
// the presence bit cleared in the message and the event.
void takeSyncData(UceCallEvent* e, bool keepSmType)
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_MWC_INFO ||
        UceCurrentMsglen < cUceMultiWayCallInfo::kFixedLength)
        return;
    auto* msg = reinterpret_cast<cUceMultiWayCallInfo*>(UceCurrentMsg);
    if ((msg->m_info.m_existingMsgParameters & kParamSyncData) != 0) {
        ITS_TRACE(5, "ITS:  Save SynchData from incoming MwcInfo message");
        // Read before the data are stored and put back afterwards if keepSmType is set, so that
        // A's manager type is the same after the call whatever the stored data did to it. The
        // handler before answer asks for this, the one after answer does not.
        const int32_t kind = UceRWcontext->getLegSignalingManagerType(0);
        svcUtility::setSynchronizationData(msg->m_syncData, 0);
        if (keepSmType) UceRWcontext->setLegSignalingManagerType(0, kind);
    }
    // Once the data are taken, the bit must go from both places. If it stayed in the event,
    // passOnToOts would announce data to the outgoing half call that were already consumed here.
    msg->m_info.m_existingMsgParameters &= ~kParamSyncData;
    sUceMWCInfo info = infoOf(e);
    info.m_existingMsgParameters &= ~kParamSyncData;
    e->set_data(info);
}

// Gives 2 when callStatus is 0 and m_secure is not 0, otherwise 1. For example callStatus 0 with
// m_secure 1 gives 2, while callStatus 1 with m_secure 1 gives 1.
void setSpeByte(const sUceMWCInfo& info)
{
    const sMwciCtComplete& ct = info.m_mwciSpeData.m_ctComplete;
    UceRWcontext->getCDR().m_secureMedia = (ct.callStatus != 0 || info.m_mwciSpeData.m_spe.m_secure == 0) ? 1 : 2;
}

// A transfer completion (types 30 and 31) from A.
int transferCompletion(UceCallEvent* e, UceDistributor* d, const char* handler, bool stable)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const sUceMWCInfo info = infoOf(e);
    const sMwciCtComplete& ct = info.m_mwciSpeData.m_ctComplete;
    int32_t marks = ctx->getClassMarks(0);
    // Only the lowest bit of m_noHold counts: 0x03 forbids hold, 0x02 allows it. The other class
    // marks survive, so marks of 0x105 become 0x005 when hold is allowed.
    if ((ct.m_noHold & 0x01) != 0) {
        marks |= kClassMarkHoldNotAllowed;
        ITS_TRACE(5, "ITS:  %s -- classMarks are received in ctComplete; set HOLD_NOT_ALLOWED", handler);
    } else {
        marks &= ~kClassMarkHoldNotAllowed;
        ITS_TRACE(5, "ITS:  %s -- classMarks are received in ctComplete; clear HOLD_NOT_ALLOWED ", handler);
    }
    ctx->setClassMarks(marks, 0);
    // A primary completion with callStatus 1 marks the A side as alerting. The mark is cleared in
    // sc_HandleUceMWCInfoA_h323 when the matching active information arrives.
    if (info.m_multiWayCallInfoType == UCE_MWCI_CT_COMPLETE_PRIMARY && ct.callStatus == 1) {
        ITS_TRACE(5, "ITS:  FRN3446 enhancement, setting UCE_IND_ALERTING_ASIDE");
        ctx->setStatusIndication(kIndCtAlertingASide);
    }
    // Returns before the call record is touched, so a local transfer does not go through
    // mwcInfoCtComp_updateCDR here.
    if (ct.isLocalTransfer != 0) {
        ITS_TRACE(5, "ITS:  Local Transfer has occurred.  Raise MWCI_CT_COMPLETE event to OTS.");
        return passOnToOts(e, d);
    }
    // Before answer the record is updated for each completion that gets this far; after answer
    // only while no transfer has been marked on the call.
    if (!stable || !ctx->checkStatusIndication2(kInd2XfrOccurred)) {
        // Both ids must be present. With only 0x8000000 set the masked value differs from
        // 0x18000000, so an error is traced and the record is left alone, but the completion is
        // still passed on or displayed below.
        if ((info.m_existingMsgParametersExt2 & (kExt2Gid | kExt2Tid)) == (kExt2Gid | kExt2Tid))
            mwcInfoCtComp_updateCDR(e, d, ctx->getASideAccountAuth() == XLA::XLA_AUTH_SVC_BASED_ON_SUBS, true);
        else if (stable)
            ITS_TRACE(3, "ITS:  %s -- Error:  GID/TID are NOT set for MWCI_CT_CCMPLETE", handler);
        else
            ITS_TRACE(3, "ITS:  %s  Error:  GID/TID are set NOT for MWCI_CT_COMPLETE", handler);
    }
    if (ctx->checkStatusIndication3(kInd3MergedBSide) || ct.m_passedOnToB != 0) return passOnToOts(e, d);
    // A transfer towards another node or a private network: the secondary
    // completion goes on to B, the primary one only updates the displays.
    if ((ctx->checkStatusIndication2(kInd2CtOns) || svcUtility::isBsideSIPNNIPrivNW()) &&
        info.m_multiWayCallInfoType == UCE_MWCI_CT_COMPLETE_SECONDARY)
        return passOnToOts(e, d);
    raiseDisplayUpdate(d);
    return 0;
}

void setAnswerTime()
{
    ITS_TRACE(5, "ITS:  Set answerTime at transferred node");
    UceRWcontext->getCDR().setAnswerTimeOnce();
}
}  // namespace

// Raises the denial as information from B, owned by this half call, instead of sending it to A
// directly. Where handleUceMWCInfoB_h323 takes the event, its default branch forwards the denial
// to A like any other information.
void updateITSCTDeniedEventInfo(UceDistributor* d)
{
    ITS_TRACE(5, "ITS(%s): The CT is not allowed, sending event to ITS", itsCtx());
    static sUceMWCInfo denied;
    SvcMwcUtil::initializeMwci(denied, UCE_MWCI_CALL_TRANSFER_DENIED);
    raiseMwci(d, EvUCEMWCInfoB, kIts, denied);
}

namespace its {
// Returns 0 when the information was sent, answered or dropped on purpose, and 1 when a loop was
// found or the send to A was refused. Most types go on to A; a case that returns early has dealt
// with the information itself.
int handleUceMWCInfoB_h323(void* ep, void* dp)
{
    UceCallEvent* e = callEvent(ep);
    UceDistributor* d = distributorOf(dp);
    cUceRWCallContext* ctx = UceRWcontext;
    static cUceMultiWayCallInfo msg;
    // The message is static and still holds what the previous call left in it, so it is renewed
    // before the new information is copied in.
    uceRenew(msg);
    msg.m_info = infoOf(e);
    // B's tunnelled data travel on with the information B sent.
    uceCopyReceivedMwciPdu(msg, 1, msg.m_info.m_multiWayCallInfoType);
    // A reference into the outgoing message: changes made through it below go to A, while the
    // event keeps what was raised.
    sUceMWCInfo& info = msg.m_info;
    ITS_TRACE(5, "ITS(%s):  handleUceMWCInfoB_h323 -- request type = %s", itsCtx(), typeName(info.m_multiWayCallInfoType));
    if (info.m_hopCount >= kMaxHopCount) {
        ITS_TRACE(2, "ITS(%s):  m_hopCount = %d, is bigger than UCE_MAX_MWCI_HOP_COUNT.  Loop detected!", itsCtx(),
                  info.m_hopCount);
        sendItsUceReleaseRequestSEvent(e, d, UCE_RELEASE_REASON_NONE, kCauseTemporaryFailure, true);
        ITS_TRACE(2, "ITS: Detected Loop, release call");
        return 1;
    }
    ++info.m_hopCount;
    ITS_TRACE(5, "ITS(%s):  m_UceMWCINfoData.m_hopCount = %d", itsCtx(), info.m_hopCount);
    // Tells whether this type may carry B's synchronisation data to A. Redirections and types
    // without a case of their own switch it off.
    bool addSync = true;
    switch (info.m_multiWayCallInfoType) {
    case UCE_MWCI_MEDIA_INFO_REQ:
        svcUtility::setMediaRenegotiationFlags(d, 0, e);
        // The emergency timing flag needs all three conditions: the B side is merged, the call is
        // marked as a PSAP call, and this context is not the PSAP calling one.
        if (ctx->checkStatusIndication3(kInd3MergedBSide) && !ctx->checkStatusIndication4(kInd4PsapCallingCtx) &&
            ctx->checkStatusIndication4(kInd4PsapCall)) {
            info.m_mwciFlags |= UCE_MWCI_FLAGS_EMERGENCY_SESSION_TIMING;
            ITS_TRACE(5, "ITS: Set m_useEmergencySessionTiming indication");
        }
        break;
    case UCE_MWCI_REDIRECTION: {
        addSync = false;
        // Three outcomes follow. With any of these conditions true, the redirection goes to A as a
        // media request; otherwise a SIP A side gets it unchanged, and an A side of another kind
        // gets nothing while the outgoing half call receives a refusal.
        const bool asMediaRequest = ctx->checkStatusIndication3(kInd3MergedASide) ||
                                    ctx->checkStatusIndication2(kInd2AnsweredMark) || ctx->is3pccCallType();
        if (!asMediaRequest && ctx->getLegSignalingManagerType(0) != UCE_SIP_SM) {
            // Remembers that the media must be renegotiated at answer, since the redirection is
            // refused now.
            ctx->setStatusIndication2(kInd2RenegotiateSdpOnAnswer);
            ITS_TRACE(5, "ITS:  handleUceMWCInfoB_h323 -- A-SIDE cannot process MWCI_REDIRECTION.  Send MediaInfo(RedirectionNack) to OTS");
            uint8_t body[1652] = {};
            const int32_t action = eActionMediaRedirectionNack;
            // The event body starts after the base message header, so the header's size is taken
            // off the field's offset in the full structure. The rest of the body stays zero.
            std::memcpy(body + offsetof(cUceMediaInfo, m_action) - sizeof(cUceBaseMsg), &action, sizeof action);
            UceEventHandle<UceCallEvent> h;
            h->set_event_id(EvUCEMediaInfoA);
            h->set_owner_model_id(kOts);
            h->write_data(0, body, sizeof body);
            if (h.raise_event_on_distr(d) != 0) ++gItsCounts.lostRaises;
            return 0;
        }
        if (asMediaRequest) {
            ITS_TRACE(5, "ITS(%s): state(%s):  Send MWCI_MEDIA_INFO_REQ instead of MWCI_REDIRECTION", itsCtx(), itsState());
            info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
            // The information now starts as a new request, so its count restarts: a redirection
            // that arrived with 7 was raised to 8 above and leaves with 0.
            info.m_hopCount = 0;
            ITS_TRACE(5, "ITS:  Setting UCE_IND2_NEW_MEDIA_REQ_SENT");
            ctx->setStatusIndication2(kInd2NewMediaReqSent);
        }
        ITS_TRACE(5, "ITS(%s):  Setting UCE_IND2_REDIRECTION_IN_PROG", itsCtx());
        // Set for both forms that reach A, the plain redirection and the media request made from
        // it, but not for the refused one, which has returned already.
        ctx->setStatusIndication2(kInd2RedirectionInProg);
        break;
    }
    case UCE_MWCI_CT_COMPLETE_PRIMARY: {
        const int32_t kind = info.m_mwciSpeData.m_ctComplete.m_ctType;
        if ((kind == kTransferRecall || kind == kTransferIntercept) && !ctx->checkStatusIndication3(kInd3MergedASide)) {
            ITS_TRACE(5, "Ignore UCE_MWCI_CT_COMPLETE_PRIMARY for recall/intercept");
            return 0;
        }
        break;
    }
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        // A SIP-Q A side learns the transfer's ids by a FACILITY.
        if (ctx->checkStatusIndication2(kInd2ASideSipQ) && !ctx->checkStatusIndication3(kInd3MergedASide) &&
            (info.m_existingMsgParametersExt3 & kExt3CtIds) != 0 && (info.m_existingMsgParametersExt2 & kExt2Tid) != 0)
            sendItsUceFacilityMsg(info.m_tidData, info.m_gidData);
        break;
    case UCE_MWCI_DISPLAY_UPDATE: break;
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
        ITS_TRACE(5, "FRN4886:  Clear Media Restiction Map -- Transfer answered");
        ctx->clearMediaRestrictions();
        break;
    case UCE_MWCI_TOGGLE_KEY:
        // Key toggles are handled by their own message, so nothing is sent to A as MWCI.
        svcUtility::sendKeyToggleMsg(&info.m_mwciSpeData.m_toggleKey, false);
        return 0;
    default: addSync = false; break;
    }
    // The data are attached if the A side is merged, B's data have changed since they were last
    // attached, and they could be read into the message. The presence bit is set only after that
    // read succeeded, so it never announces an empty field.
    if (addSync && ctx->checkStatusIndication3(kInd3MergedASide) && ctx->hasSynchDataChanged(1) &&
        ctx->getSynchronizationData(msg.m_syncData, 1) == 1) {
        info.m_existingMsgParameters |= kParamSyncData;
        // Without this reset the same data would be attached again to the next message of a type
        // that allows them.
        ctx->resetSynchDataChanged(1);
        ITS_TRACE(5, "ITS:  Added SynchData to outgoing MWCInfo message");
    }
    return sendMwciToA(msg);
}

// Forwards nothing to A. A media request is refused with 488 so that its sender gets an answer;
// other types are traced and dropped, and the result is 0 in both cases.
int i_handleUceMWCInfoB_h323(void* ep, void* dp)
{
    UceCallEvent* e = callEvent(ep);
    ITS_TRACE(5, "ITS:  i_handleUceMWCInfoB_h323");
    if (infoOf(e).m_multiWayCallInfoType == UCE_MWCI_MEDIA_INFO_REQ)
        svcUtility::sendMediaInfoNack(distributorOf(dp), kIts, ePurposeHold, kCauseNotAcceptable, 488);
    else
        ITS_TRACE(5, "ITS: State(%s):  Unexpected event id=%d", itsState(), e->get_event_id());
    return 0;
}

// A-side information before the call is answered. Transfer requests and media requests are
// refused, completions update the transfer state, a few types pass on to the outgoing half call
// and the rest are dropped with result 0.
int wac_HandleUceMWCInfoA_h323(void* ep, void* dp)
{
    UceCallEvent* e = callEvent(ep);
    UceDistributor* d = distributorOf(dp);
    sUceMWCInfo info = infoOf(e);
    const int32_t type = info.m_multiWayCallInfoType;
    ITS_TRACE(5, "ITS(%s):  wac_HandleUceMWCInfoA_h323 -- request type=%s", itsCtx(), typeName(type));
    takeSyncData(e, true);
    info = infoOf(e);   // without the synchronisation bit just cleared
    switch (type) {
    case UCE_MWCI_CALL_TRANSFER_REQ:
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        UceRWcontext->resetFacLoopCounter();
        ITS_TRACE(5, "ITS(%s):  Call Transfer not allowed in this state.  Reject.", itsCtx());
        // Denied without asking isTransferPossible, since no transfer is accepted in this state.
        updateITSCTDeniedEventInfo(d);
        return 0;
    case UCE_MWCI_MEDIA_INFO_REQ: {
        ITS_TRACE(5, "ITS:  wac_HandleUceMWCInfoA_h323 -- Cannot process MWCI_MEDIA_INFO_REQUEST before call is answered.  Send back MediaInfo(NACK)");
        bool use491 = false;
        int32_t code = 488;
        // The code stays 488 unless parameter management exists, the lookup succeeds and the value
        // read is true. The last operand is needed because a successful lookup may also deliver
        // false.
        if (UceParameterManagement != nullptr &&
            UceParameterManagement->getParameterStringValueAsBool("Quv/Main/send491ForMediaRequestBeforeAnswer", use491) &&
            use491) {
            code = 491;
            ITS_TRACE(5, "ITS:  Using 491 since VYT Parameter is set (Quv/Main/send491ForMediaRequestBeforeAnswer)");
        }
        svcUtility::sendMediaInfoNack(d, 0, ePurposeDefault, kCauseNotAcceptable, code);
        return 0;
    }
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        ITS_TRACE(5, "ITS:  wac_HandleUceMWCInfoA_h323 -- ctComplete, callType = %d callStatus = %d", type,
                  info.m_mwciSpeData.m_ctComplete.callStatus);
        return transferCompletion(e, d, "wac_HandleUceMWCInfoA_h323", false);
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
        ITS_TRACE(5, "ITS(%s):  The MWCI_CT_ACTIVE event is not allowed in this state", itsCtx());
        return 0;
    // Types 37 to 40 are passed on as they came, apart from the synchronisation bit that
    // takeSyncData may have cleared.
    case 37:
    case 38:
    case 39:
    case 40:
    case UCE_MWCI_DISPLAY_UPDATE: return passOnToOts(e, d);
    case UCE_MWCI_SPE:
        setSpeByte(info);
        return passOnToOts(e, d);
    default: return 0;
    }
}

// A-side information once transfers and media requests can be served. It differs from the handler
// before answer in asking whether a transfer is possible, passing media requests on, and accepting
// active, CDR and key toggle information.
int sc_HandleUceMWCInfoA_h323(void* ep, void* dp)
{
    UceCallEvent* e = callEvent(ep);
    UceDistributor* d = distributorOf(dp);
    cUceRWCallContext* ctx = UceRWcontext;
    sUceMWCInfo info = infoOf(e);
    const int32_t type = info.m_multiWayCallInfoType;
    ITS_TRACE(5, "ITS(%s):  sc_HandleUceMWCInfoA_h323 -- request type=%s", itsCtx(), typeName(type));
    takeSyncData(e, false);
    info = infoOf(e);   // without the synchronisation bit just cleared
    const sMwciCtComplete& ct = info.m_mwciSpeData.m_ctComplete;
    switch (type) {
    case UCE_MWCI_CALL_TRANSFER_REQ:
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        ctx->resetFacLoopCounter();
        // The two answers take different ways: a grant is sent straight to A's manager, a denial
        // is raised as an event. A refused send of the grant is counted in sendMwciToA, and the
        // handler still returns 0.
        if (svcUtility::isTransferPossible(0, d)) {
            ITS_TRACE(5, "ITS(%s):  CT Request is granted", itsCtx());
            static cUceMultiWayCallInfo allowed;
            uceRenew(allowed);
            allowed.m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_ALLOWED;
            if (sendMwciToA(allowed) == 0)
                ITS_TRACE(5, "ITS(%s):  Sent UceMwcInfo(%s) msg to SM-A", itsCtx(), typeName(UCE_MWCI_CALL_TRANSFER_ALLOWED));
        } else {
            updateITSCTDeniedEventInfo(d);
        }
        return 0;
    case UCE_MWCI_MEDIA_INFO_REQ:
        svcUtility::setMediaRenegotiationFlags(d, 0, e);
        return passOnToOts(e, d);
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        ITS_TRACE(5, "ITS:  sc_HandleUceMWCInfoA_h323 -- MWCI_CT_COMPLETE, callStatus = %d, isLocalTransfer = %d",
                  ct.callStatus, ct.isLocalTransfer);
        return transferCompletion(e, d, "sc_HandleUceMWCInfoA_h323", true);
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
        if (ctx->checkStatusIndication(kIndCtAlertingASide)) {
            ITS_TRACE(5, "ITS:  FRN3446 enhancement, clearing UCE_IND_ALERTING_ASIDE");
            ctx->clearStatusIndication(kIndCtAlertingASide);
        }
        // A local transfer has its answer time set whether or not a transfer is already marked on
        // the call. Below, for other transfers, that mark suppresses it.
        if (ct.isLocalTransfer != 0) {
            ITS_TRACE(5, "ITS:  Local Transfer has occurred.  Raise MWCI_CT_ACTIVE event to OTS.");
            setAnswerTime();
            return passOnToOts(e, d);
        }
        if (!ctx->checkStatusIndication2(kInd2XfrOccurred)) setAnswerTime();
        // With a merged B side the information itself goes on; otherwise the other side only gets
        // a display update, as at the end of transferCompletion.
        if (ctx->checkStatusIndication3(kInd3MergedBSide)) return passOnToOts(e, d);
        raiseDisplayUpdate(d);
        return 0;
    case UCE_MWCI_CT_ACTIVE_SECONDARY:
    case UCE_MWCI_IRM_REQUEST:
    case UCE_MWCI_DISPLAY_UPDATE:
    case UCE_MWCI_SIPQ_REQUEST:
    case UCE_MWCI_IRM_RESPONSE:
    case UCE_MWCI_PATH_REPLACEMENT_INVITE:
    case UCE_MWCI_HOOK_FLASH_INVOKE:
    case UCE_MWCI_HOOK_FLASH_INVOKE_RESP: return passOnToOts(e, d);
    case UCE_MWCI_CDR_INFO: {
        ITS_TRACE(5, "ITS:  sc_HandleUceMWCInfoA_h323 -- UCE_MWCI_CDR_INFO");
        // Read before the CDR handling, so the choice to pass the information on rests on the
        // state in which it arrived.
        const bool merged = ctx->checkStatusIndication3(kInd3MergedBSide);
        svcUtility::handleMWCICDRInfo(d, info, 0, nullptr, false, true);
        return merged ? passOnToOts(e, d) : 0;
    }
    case UCE_MWCI_SPE:
        setSpeByte(info);
        return passOnToOts(e, d);
    case UCE_MWCI_TOGGLE_KEY:
        // Clears bytes 20 to 23 of the data in the local copy before the toggle message is made
        // from it; the event keeps its own values.
        std::memset(info.m_mwciSpeData.m_raw + 20, 0, 4);
        svcUtility::sendKeyToggleMsg(&info.m_mwciSpeData.m_toggleKey, false);
        return 0;
    default: return 0;
    }
}
}  // namespace its

// Sends A a message built from a type and a release reason alone. Unlike sendMwciToA it does not
// set the manager type or the kParamSent bit. Returns 0 if sent and 1 if the send was refused.
int sendUceItsMultiWayCallInfoMsg(UceCallEvent*, UceDistributor*, int32_t type, int32_t releaseReason)
{
    ITS_TRACE(5, "ITS:  sendUceItsMultiWayCallInfoMsg -- Purpose=%s, ReleaseReason=%d", typeName(type), releaseReason);
    cUceRWCallContext* ctx = UceRWcontext;
    static cUceMultiWayCallInfo msg;
    uceZero(msg);
    uceFillLegHeader(msg, UCE_MSGTYPE_MWC_INFO, 0, ctx->getASideCallInfo());
    msg.m_traceFlag = 0;
    msg.m_info.m_multiWayCallInfoType = type;
    switch (type) {
    // These five types carry the slave index and the release reason. For any other type
    // releaseReason appears in the trace but not in the message.
    case UCE_MWCI_CLCC_SETUP_ACK:
    case UCE_MWCI_CLCC_RELEASE:
    case UCE_MWCI_CLCC_RELEASE_ACK:
    case UCE_MWCI_CLCC_ACM_RCVED:
    case UCE_MWCI_CLCC_ANM_RCVED:
        msg.m_info.m_mwciSpeData.m_clcc.m_liSlaveIndex = ctx->getLeaSlaveIndex();
        msg.m_info.m_mwciSpeData.m_clcc.m_releaseReason = releaseReason;
        break;
    default:
        break;
    }
    msg.m_info.m_processedServices = 0;
    if (uceSendToLeg(0, &msg, msg.sendLength(), "UceMwcInfo", "src/uceItsH323Fsm", 3) != 0) {
        ++gItsCounts.refusedSends;
        ITS_TRACE(2, "ITS:  Failed sending UceMwcInfo(%s)", typeName(type));
        return 1;
    }
    ITS_TRACE(5, "ITS:  Sent UceMwcInfo(%s)", typeName(type));
    return 0;
}

// Turns an answer into a media request towards A. Returns 1 for a null answer or a refused send,
// and in both cases leaves the status indications unchanged.
int itsSendMwciMediaReqFromUceAnswer(const cUceAnswer* answer, UceDistributor* d)
{
    ITS_TRACE(5, "ITS(%s): State(%s):  Enter itsSendMwciMediaReqFromUceAnswer", itsCtx(), itsState());
    if (answer == nullptr) {
        ITS_TRACE(5, "ITS:  Null message pointer");
        return 1;
    }
    cUceRWCallContext* ctx = UceRWcontext;
    static cUceMultiWayCallInfo msg;
    uceRenew(msg);
    sUceMWCInfo& info = msg.m_info;
    info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    // Each optional field is copied together with its presence bit, so the receiver can tell a
    // missing value from a zero one. An answer with only kParamCallImpactLevel set yields a
    // request with that level and no display information or local level.
    if ((answer->m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) != 0) {
        info.m_displayInfo = answer->m_displayInfo;
        info.m_existingMsgParameters |= UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
        ITS_TRACE(5, "ITS:  Copied DisplayInfo from Answer to MWCI message");
    }
    if ((answer->m_existingMsgParameters & kParamCallImpactLevel) != 0) {
        info.m_callImpactLevel = answer->m_callImpactLevel;
        info.m_existingMsgParameters |= kParamCallImpactLevel;
        ITS_TRACE(5, "ITS:  callImpactLevel %d copied to MWCI from Answer", info.m_callImpactLevel);
    }
    if ((answer->m_existingMsgParameters & kParamLocalImpactLevel) != 0) {
        info.m_localImpactLevel = answer->m_localImpactLevel;
        info.m_existingMsgParameters |= kParamLocalImpactLevel;
        ITS_TRACE(5, "ITS:  localImpactLevel %d copied to MWCI from Answer", info.m_localImpactLevel);
    }
    uceFillLegHeader(msg, UCE_MSGTYPE_MWC_INFO, 0, ctx->getASideCallInfo());
    info.m_smType = ctx->getLegSignalingManagerType(1);
    // Added with an OR, since an assignment would lose the presence bits set above.
    info.m_existingMsgParameters |= kParamSent;
    info.m_processedServices = 0;
    if (uceSendToLeg(0, &msg, msg.sendLength(), "UceMwcInfo", "src/uceItsH323Fsm", 3) != 0) {
        ++gItsCounts.refusedSends;
        ITS_TRACE(2, "ITS(%s):  Error sending MWCI message to SM", itsCtx());
        return 1;
    }
    // Reached only after the send was accepted. Marking the request as pending earlier would leave
    // the A side waiting for a reply to a message that never went out.
    ctx->clearStatusIndication2(kInd2SecurityKeyUsed);
    ctx->setStatusIndication2(kInd2MediaInfoReqPendingA);
    ITS_TRACE(5, "ITS:  Set A_UCE_MEDIAINFO_REQ_PENDING");
    svcUtility::sendMediaRenegotiationCstaInfo(d, 0, 0);
    ITS_TRACE(5, "ITS:  Sent MwcInfo(MediaInfoReq) msg to ctx=%s, cs=%d, alias=%s", ctxToStr(msg.m_destContext),
              msg.m_callSide, ctx->getLegSignalingManagerAlias(0));
    return 0;
}
