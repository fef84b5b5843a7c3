// Multi-way call information (MWCI) in the outgoing half call: what the
// other models raise for the B side goes to B's signalling manager (with a
// hop count against loops); what the B side sends is acted on (transfer
// requests granted or denied here, transfer and call-detail state kept) and
// the rest passed on to the incoming half call.
#include "UceOtsHandlers.h"
#include "UceOtsModel.h"

#include <cstddef>
#include <cstring>

#include "SvcCallServices.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceItsCdr.h"
#include "UceLegMsg.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "VytTypes.h"
#include "XlaCallTypes.h"
#include "cUceRWCallContext.h"

// Carries call information in both directions through two event handlers. The one for A's events
// copies the data into a message, counts the hop, acts by type and usually ends in sendMwciToB.
// The one for B's events updates the call context and then answers B, stops there, or raises the
// event again through passOn. A refused transfer joins the two: B's request is turned into an A
// event for this model, which leads to the denial sent to B. Status indications in UceRWcontext
// carry state from one event to the next, and a failed raise is counted in lostRaises without
// failing the handler.
#define OTS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kOts = 2;
constexpr int32_t kMaxHopCount = 50;
constexpr int32_t kCauseTemporaryFailure = 41;
constexpr uint64_t kParamSent = 0x1;
constexpr uint64_t kParamSyncData = 0x200;
constexpr uint64_t kExt2Gid = 0x8000000;
constexpr uint64_t kExt2Tid = 0x10000000;
constexpr uint64_t kExt3TransferIds = 0x80000;
constexpr uint64_t kInd2CtOns = 0x20000;
constexpr uint64_t kInd2XfrOccurred = 0x200000000ull;
constexpr uint64_t kInd3MergedASide = 0x4000000;
constexpr uint64_t kInd3MergedBSide = 0x8000000;
constexpr uint64_t kInd4PsapCall = 0x800000;
constexpr uint64_t kInd4PsapCallingCtx = 0x1000000;
constexpr uint64_t kIndCtAlertingBSide = 0x20000000000000ull;
constexpr int32_t kClassMarkHoldNotAllowed = 0x100;
constexpr int32_t kTransferKindOns = 2;
constexpr int32_t kTransferRecall = 3;
constexpr int32_t kTransferIntercept = 4;
constexpr int32_t kTransferParkRecall = 6;
constexpr int32_t kSmRecording = 4;
constexpr uint64_t kExt1CtSecondCall = 0x80;

const char* ctxName() { return ctxToStr(UceCurrCtxname); }
// The handlers receive untyped pointers. These casts check nothing, so the caller must pass a
// UceCallEvent and a UceDistributor in that order.
UceCallEvent* callEvent(void* e) { return static_cast<UceCallEvent*>(e); }
UceDistributor* distributorOf(void* d) { return static_cast<UceDistributor*>(d); }

// The MWCI data at the start of an MWCI event's data area.
sUceMWCInfo infoOf(const UceCallEvent* e) { return e->data_as<sUceMWCInfo>(); }

const char* typeName(int32_t type) { return mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)); }

// Sends an MWCI to the B side: the header of a message to B, the A leg's
// kind, parameter bit 0 and the processed services cleared. 0 sent.
int sendMwciToB(cUceMultiWayCallInfo& msg)
{
    // Callers need not prepare the fields set here. The rest of m_info goes out as they left it,
    // the type and the hop count included, so those must be final before the call.
    cUceRWCallContext* ctx = UceRWcontext;
    uceFillLegHeader(msg, UCE_MSGTYPE_MWC_INFO, 1, ctx->getBSideCallInfo());
    msg.m_info.m_smType = ctx->getLegSignalingManagerType(0);
    msg.m_info.m_existingMsgParameters |= kParamSent;
    msg.m_info.m_processedServices = 0;
    if (uceSendToLeg(1, &msg, msg.sendLength(), "UceMwcInfo", "src/uceOtsFsm", 3) != 0) {
        ++gOtsCounts.refusedSends;
        OTS_TRACE(2, "OTS(%s):  Error sending MWCI message to Signaling manager: %s.  errno: %d", ctxName(),
                  ctx->getLegSignalingManagerAlias(1), ___VytErrno);
        return 1;
    }
    OTS_TRACE(5, "OTS:  Sending UceMwcInfo msg to ctx=%s, cs=%d, alias=%s", ctxToStr(msg.m_destContext), msg.m_callSide,
              ctx->getLegSignalingManagerAlias(1));
    return 0;
}

void raiseDisplayUpdate(int32_t model, UceDistributor* d)
{
    static sUceMWCInfo update;
    // The static record is initialised again on each call, so no data of an earlier update go
    // along. The result of sendMWCIEvent is true on success, the reverse of the 0 that
    // raise_event_on_distr gives.
    SvcMwcUtil::initializeMwci(update, UCE_MWCI_DISPLAY_UPDATE);
    if (!SvcMwcUtil::sendMWCIEvent(model, update, d)) {
        ++gOtsCounts.lostRaises;
        OTS_TRACE(2, "OTS(%s): display update for model %d could not be raised", ctxName(), model);
    }
}

// Passes the B side's MWCI on to the incoming half call.
int passOn(UceCallEvent* e, UceDistributor* d)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMWCInfoB);
    h->set_owner_model_id(kIts);
    // Takes the bytes of the event, not the handler's local copy. What the handler changed in its
    // copy goes along only if it was stored in the event first.
    h->write_data(0, e->read_data(), sizeof(sUceMWCInfo));
    if (h.raise_event_on_distr(d) != 0) {
        ++gOtsCounts.lostRaises;
        OTS_TRACE(2, "OTS(%s): event EvUCEMWCInfoB could not be raised", ctxName());
    }
    // Returns 0 even after a lost raise, so handlers can use the call directly as their own
    // result.
    return 0;
}

void writeAnswerTimeOnce() { UceRWcontext->getCDR().setAnswerTimeOnce(); }

// Step 4 of the MWCI to B: the A side's changed synchronisation data.
void addSyncData(cUceMultiWayCallInfo& msg)
{
    cUceRWCallContext* ctx = UceRWcontext;
    // The order matters: the data are fetched only when the B side is merged and they have
    // changed, and the changed mark is reset only after a successful fetch. If the fetch fails,
    // the mark stays for a later message.
    if (ctx->checkStatusIndication3(kInd3MergedBSide) && ctx->hasSynchDataChanged(0) &&
        ctx->getSynchronizationData(msg.m_syncData, 0) == 1) {
        msg.m_info.m_existingMsgParameters |= kParamSyncData;
        ctx->resetSynchDataChanged(0);
        OTS_TRACE(5, "OTS:  Added SynchData to outgoing MWCInfo message");
    }
}

// A second completion of the transfer: an ONS hand-over goes as a FACILITY;
// true when the MWCI is not to be sent.
bool secondaryCompletion(UceDistributor* d, const sUceMWCInfo& info)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const sMwciCtComplete& ct = info.m_mwciSpeData.m_ctComplete;
    // Both FACILITY cases need the ONS indication and a B side that is not merged; otherwise the
    // completion goes to B as a plain MWCI.
    if (ctx->checkStatusIndication2(kInd2CtOns) && !ctx->checkStatusIndication3(kInd3MergedBSide)) {
        cUceSetup* setup = nullptr;
        if (ct.m_ctType == kTransferKindOns && ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr &&
            (setup->m_existingMsgParametersExt & kExt1CtSecondCall) != 0) {
            int32_t relation = 0;
            int32_t onsKind = 0;
            // The two values are read at byte offsets from the start of the SETUP. memcpy avoids
            // any demand on their alignment.
            std::memcpy(&relation, reinterpret_cast<const uint8_t*>(setup) + 1668, sizeof relation);
            std::memcpy(&onsKind, reinterpret_cast<const uint8_t*>(setup) + 1676, sizeof onsKind);
            // Relation 2 with kind 3 or 4 lets the FACILITY take the place of the MWCI. Relation 2
            // with kind 5 falls through to the check below, which sends a FACILITY in addition to
            // the MWCI.
            if (relation == 2 && (onsKind == 3 || onsKind == 4)) {
                OTS_TRACE(5, "OTS(%s): ONS hand over, sending Facility msg to update thread/global call data", ctxName());
                sendOtsUceFacilityMsg(info.m_tidData, info.m_gidData);
                return true;
            }
        }
        // Needs both the transfer identifiers and the TID announced. The group identifier comes
        // from m_groupIdentifier here, whereas the case above uses m_gidData.
        if ((info.m_existingMsgParametersExt3 & kExt3TransferIds) != 0 && (info.m_existingMsgParametersExt2 & kExt2Tid) != 0) {
            sGIDData gid;
            std::memcpy(&gid, info.m_groupIdentifier, sizeof gid);
            sendOtsUceFacilityMsg(info.m_tidData, gid);
        }
    }
    // Independent of the second FACILITY case but not reached after the first one, which has
    // already returned.
    if (ct.isLocalTransfer != 0 && ctx->getLegSignalingManagerType(0) == kSmRecording) {
        OTS_TRACE(5, "OTS:  Local Transfer has occurred for sn SRS leg, so raise MWCI_DISPLAY_UPDATE to ITS");
        raiseDisplayUpdate(kIts, d);
    }
    return false;
}
}  // namespace

namespace ots {
int osc_HandleUceMWCInfoA_o(void* ep, void* dp)
{
    UceCallEvent* e = callEvent(ep);
    UceDistributor* d = distributorOf(dp);
    OTS_TRACE(5, "OTS(%s): osc_HandleUceMWCInfoA_o", ctxName());
    cUceRWCallContext* ctx = UceRWcontext;
    static cUceMultiWayCallInfo msg;
    uceRenew(msg);
    // Must come before uceCopyReceivedMwciPdu, which is told the type out of this data; the
    // renewed message has none of its own yet.
    msg.m_info = infoOf(e);
    // A's tunnelled data travel on with the information A sent.
    uceCopyReceivedMwciPdu(msg, 0, msg.m_info.m_multiWayCallInfoType);
    // A reference into msg: the hop count and flags changed below are what goes out.
    sUceMWCInfo& info = msg.m_info;
    // Checked before the increment: a count of 49 passes and leaves as 50, and a message that
    // arrives with 50 releases the call and is not sent on.
    if (info.m_hopCount >= kMaxHopCount) {
        OTS_TRACE(2, "OTS(%s): m_UceMWCINfoData.m_hopCount = %d, is bigger than UCE_MAX_MWCI_HOP_COUNT, looping happened!!!!",
                  ctxName(), info.m_hopCount);
        sendOtsUceReleaseRequestSEvent(e, d, UCE_RELEASE_REASON_NONE, false, kCauseTemporaryFailure, true);
        OTS_TRACE(2, "OTS: Detected Loop, release call");
        return 1;
    }
    ++info.m_hopCount;
    OTS_TRACE(5, "ITS(%s): m_UceMWCINfoData.m_hopCount = %d", ctxName(), info.m_hopCount);
    const sMwciCtComplete& ct = info.m_mwciSpeData.m_ctComplete;
    const bool mergedB = ctx->checkStatusIndication3(kInd3MergedBSide);
    switch (info.m_multiWayCallInfoType) {
    case UCE_MWCI_TOGGLE_KEY:
        // Goes out through its own call, so no MWCI follows. The second argument tells this
        // direction from B's, which passes false.
        svcUtility::sendKeyToggleMsg(&info.m_mwciSpeData.m_toggleKey, true);
        return 0;
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
        // Recall (3) and intercept (4) are dropped unless the B side is merged. Park recall (6) is
        // not in this list, so its primary completion goes on to B, while its secondary completion
        // below is dropped too.
        if ((ct.m_ctType == kTransferRecall || ct.m_ctType == kTransferIntercept) && !mergedB) {
            OTS_TRACE(5, "Ignore UCE_MWCI_CT_COMPLETE_PRIMARY for recall/intercept");
            return 0;
        }
        addSyncData(msg);
        break;
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        if ((ct.m_ctType == kTransferRecall || ct.m_ctType == kTransferIntercept || ct.m_ctType == kTransferParkRecall) &&
            !mergedB) {
            OTS_TRACE(5, "Ignore UCE_MWCI_CT_COMPLETE_SECONDARY for recall/intercept/parkrecall");
            return 0;
        }
        // Comes before addSyncData on purpose: when the FACILITY replaces the MWCI, the changed
        // mark must not be used up for a message that is not sent.
        if (secondaryCompletion(d, info)) return 0;
        addSyncData(msg);
        break;
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
        OTS_TRACE(5, "FRN4886:  Clear Media Restiction Map -- Transfer answered");
        ctx->clearMediaRestrictions();
        addSyncData(msg);
        break;
    case UCE_MWCI_DISPLAY_UPDATE:
        addSyncData(msg);
        break;
    case UCE_MWCI_MEDIA_INFO_REQ:
        svcUtility::setMediaRenegotiationFlags(d, kIts, e);
        // The flag needs the merged A side and the PSAP call indication set and the PSAP calling
        // context indication clear. It is written through info and so leaves with this message.
        if (ctx->checkStatusIndication3(kInd3MergedASide) && !ctx->checkStatusIndication4(kInd4PsapCallingCtx) &&
            ctx->checkStatusIndication4(kInd4PsapCall)) {
            info.m_mwciFlags |= UCE_MWCI_FLAGS_EMERGENCY_SESSION_TIMING;
            OTS_TRACE(4, "OTS: osc_HandleUceMWCInfoA_o set m_useEmergencySessionTiming indication");
        }
        addSyncData(msg);
        break;
    // Types without a case of their own still go to B, with the new hop count but without
    // synchronisation data.
    default: break;
    }
    return sendMwciToB(msg);
}

int osc_HandleUceMWCInfoB_o(void* ep, void* dp)
{
    UceCallEvent* e = callEvent(ep);
    UceDistributor* d = distributorOf(dp);
    cUceRWCallContext* ctx = UceRWcontext;
    sUceMWCInfo info = infoOf(e);
    const int32_t type = info.m_multiWayCallInfoType;
    OTS_TRACE(5, "OTS(%s):  osc_HandleUceMWCInfoB_o -- request type=%s", ctxName(), typeName(type));
    // The synchronisation data lie in the received message, not in the event. Its identifier and
    // length are checked before the cast, since the current message need not be an MWCI or may be
    // too short for the fixed part.
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_MWC_INFO &&
        UceCurrentMsglen >= cUceMultiWayCallInfo::kFixedLength) {
        auto* msg = reinterpret_cast<cUceMultiWayCallInfo*>(UceCurrentMsg);
        if ((msg->m_info.m_existingMsgParameters & kParamSyncData) != 0) {
            OTS_TRACE(5, "OTS:  Save SynchData from incoming MwcInfo message");
            svcUtility::setSynchronizationData(msg->m_syncData, kIts);
        }
        // The parameter is taken out of the message, the local copy and the event. Without the
        // write-back passOn would still announce synchronisation data, because it reads the event.
        msg->m_info.m_existingMsgParameters &= ~kParamSyncData;
        info.m_existingMsgParameters &= ~kParamSyncData;
        e->set_data(info);
    }
    const sMwciCtComplete& ct = info.m_mwciSpeData.m_ctComplete;
    switch (type) {
    case UCE_MWCI_CALL_TRANSFER_REQ:
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        ctx->resetFacLoopCounter();
        // The two answers take different routes: a grant goes straight to B from here, a denial is
        // first raised as an event for this model.
        if (svcUtility::isTransferPossible(kIts, d)) {
            OTS_TRACE(5, "OTS(%s):  CT Request is granted", ctxName());
            static cUceMultiWayCallInfo allowed;
            // The static message is renewed before each grant, so it starts without the hop count
            // and data of an earlier one.
            uceRenew(allowed);
            allowed.m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_ALLOWED;
            if (sendMwciToB(allowed) != 0) return 1;
            OTS_TRACE(5, "OTS(%s):  Sent UceMwcInfo(%s) msg to SM-B", ctxName(), typeName(UCE_MWCI_CALL_TRANSFER_ALLOWED));
            return 0;
        }
        updateOTSCTDeniedEventInfo(d);
        return 0;
    case UCE_MWCI_MEDIA_INFO_REQ:
        // Done before the event is passed on, so the flags are in place when the incoming half
        // call gets to it.
        svcUtility::setMediaRenegotiationFlags(d, kIts, e);
        return passOn(e, d);
    case UCE_MWCI_CT_ACTIVE_SECONDARY:
    case UCE_MWCI_IRM_REQUEST:
    case UCE_MWCI_DISPLAY_UPDATE:
    case UCE_MWCI_SIPQ_REQUEST:
    case UCE_MWCI_IRM_RESPONSE:
    case UCE_MWCI_PATH_REPLACEMENT_INVITE:
    case UCE_MWCI_HOOK_FLASH_INVOKE:
    case UCE_MWCI_HOOK_FLASH_INVOKE_RESP:
        return passOn(e, d);
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_SECONDARY: {
        OTS_TRACE(5, "OTS:  osc_HandleUceMWCInfoB_o -- MWCI_CT_COMPLETE, callStatus = %d, isLocalTransfer = %d",
                  ct.callStatus, ct.isLocalTransfer);
        // One bit of B's class marks is changed and the others are kept: 0x004 with bit 0 of
        // m_noHold set becomes 0x104, and 0x104 with the bit clear becomes 0x004.
        int32_t marks = ctx->getClassMarks(1);
        if ((ct.m_noHold & 0x01) != 0) {
            marks |= kClassMarkHoldNotAllowed;
            OTS_TRACE(5, "OTS:  osc_HandleUceMWCInfoB_o -- classMarks are received in ctComplete; set HOLD_NOT_ALLOWED");
        } else {
            marks &= ~kClassMarkHoldNotAllowed;
            OTS_TRACE(5, "OTS:  osc_HandleUceMWCInfoB_o -- classMarks are received in ctComplete; clear HOLD_NOT_ALLOWED ");
        }
        ctx->setClassMarks(marks, 1);
        if (type == UCE_MWCI_CT_COMPLETE_PRIMARY && ct.callStatus == 1) {
            OTS_TRACE(5, "OTS:  FRN3446 enhancement, setting UCE_IND_ALERTING_BSIDE");
            // Stays set until CT_ACTIVE_PRIMARY arrives, where it is cleared. A secondary
            // completion does not set it, whatever its call status.
            ctx->setStatusIndication(kIndCtAlertingBSide);
        }
        // A local transfer ends here, after the class marks but before the call-detail update
        // below.
        if (ct.isLocalTransfer != 0) {
            OTS_TRACE(5, "OTS:  Local Transfer has occurred.  Raise MWCI_CT_COMPLETE event to ITS.");
            return passOn(e, d);
        }
        if (!ctx->checkStatusIndication2(kInd2XfrOccurred)) {
            // Both identifiers must be announced, that is 0x18000000 in the mask. With 0x8000000
            // alone the call detail stays as it was and the lack is traced.
            if ((info.m_existingMsgParametersExt2 & (kExt2Gid | kExt2Tid)) == (kExt2Gid | kExt2Tid))
                mwcInfoCtComp_updateCDR(e, d, ctx->getASideAccountAuth() == XLA::XLA_AUTH_SVC_BASED_ON_SUBS, false);
            else
                OTS_TRACE(3, "OTS:  osc_HandleUceMWCInfoB_o -- Error:  GID/TID are NOT set for MWCI_CT_CCMPLETE");
        }
        // Either the completion itself goes to the incoming half call or a display update is
        // raised for model 0, not both.
        if (ctx->checkStatusIndication3(kInd3MergedASide) || ct.m_passedOnToB != 0) return passOn(e, d);
        raiseDisplayUpdate(0, d);
        return 0;
    }
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
        OTS_TRACE(5, "OTS:  osc_HandleUceMWCInfoB_o -- MWCI_CT_ACTIVE_PRIMARY, isLocalTransfer = %d", ct.isLocalTransfer);
        // Ends what a primary completion with call status 1 began.
        if (ctx->checkStatusIndication(kIndCtAlertingBSide)) {
            OTS_TRACE(5, "OTS:  FRN3446 enhancement, clearing UCE_IND_ALERTING_BSIDE");
            ctx->clearStatusIndication(kIndCtAlertingBSide);
        }
        if (ct.isLocalTransfer != 0) {
            OTS_TRACE(5, "OTS:  Local Transfer has occurred.  Raise MWCI_CT_ACTIVE event to ITS.");
            writeAnswerTimeOnce();
            return passOn(e, d);
        }
        // With the transfer indication set, the answer time is left alone here; the local transfer
        // above writes it regardless of that indication.
        if (!ctx->checkStatusIndication2(kInd2XfrOccurred)) {
            OTS_TRACE(5, "OTS:  Set answerTime at transferred node");
            writeAnswerTimeOnce();
        }
        if (ctx->checkStatusIndication3(kInd3MergedASide)) return passOn(e, d);
        raiseDisplayUpdate(0, d);
        return 0;
    case UCE_MWCI_CDR_INFO: {
        OTS_TRACE(5, "OTS:  osc_HandleUceMWCInfoB_o -- UCE_MWCI_CDR_INFO");
        // Read before handleMWCICDRInfo, so the decision to pass the event on rests on the state
        // the event met, even if that call changes the context.
        const bool merged = ctx->checkStatusIndication3(kInd3MergedASide);
        svcUtility::handleMWCICDRInfo(d, info, kIts, nullptr, false, true);
        return merged ? passOn(e, d) : 0;
    }
    case UCE_MWCI_SPE:
        // The value is 2 only when the call status is 0 and m_secure is not: status 0 with
        // m_secure 1 gives 2, status 5 with m_secure 1 gives 1.
        ctx->getCDR().m_secureMedia = (ct.callStatus != 0 || info.m_mwciSpeData.m_spe.m_secure == 0) ? 1 : 2;
        return passOn(e, d);
    case UCE_MWCI_TOGGLE_KEY:
        // Clears bytes 20 to 23 of the raw data before the key toggle is handed over. This touches
        // the local copy; the event keeps its bytes.
        std::memset(info.m_mwciSpeData.m_raw + 20, 0, 4);
        svcUtility::sendKeyToggleMsg(&info.m_mwciSpeData.m_toggleKey, false);
        return 0;
    // Types not listed end here with success and without a trace of their own, unlike in the
    // handler for A's events, which sends them on.
    default:
        return 0;
    }
}
}  // namespace ots

// Raises the denial as an A event for this same model. osc_HandleUceMWCInfoA_o has no case for the
// type, so it takes the default path and reaches B through sendMwciToB, with the hop count and
// header treated as for other MWCIs.
void updateOTSCTDeniedEventInfo(UceDistributor* d)
{
    OTS_TRACE(5, "OTS(%s): The CT is not allowed, sending event to OTS", ctxName());
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMWCInfoA);
    h->set_owner_model_id(kOts);
    // The event's data area is not aligned for the record: write the field
    // where it lies.
    const int32_t type = UCE_MWCI_CALL_TRANSFER_DENIED;
    // Writes the type and no other field; the rest of the data area is as the new event handle
    // provides it.
    h->write_data(offsetof(sUceMWCInfo, m_multiWayCallInfoType), &type, sizeof type);
    if (h.raise_event_on_distr(d) != 0) {
        ++gOtsCounts.lostRaises;
        OTS_TRACE(2, "OTS(%s): event EvUCEMWCInfoA could not be raised", ctxName());
    }
}
