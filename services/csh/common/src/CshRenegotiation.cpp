// Renegotiation, its retry timer, the pending media information and the
// circuit's SDP changes.
#include "CshRenegotiation.h"

#include <cstddef>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <memory>

#include "CshBandwidth.h"
#include "CshInterception.h"
#include "CshMediaView.h"
#include "CshPCData.h"
#include "SvcCallServices.h"
#include "SvcServicesContext.h"
#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "VytTm.h"
#include "cSdpNegotiator.h"
#include "sdpNegotiatorTypes.h"

namespace
{
constexpr char kPreemptionText[] = "UA Preemption";
constexpr const char* kMohSendOnlyKey = "Quv/Main/MOHSendOnly";
constexpr int kVideoMedia = 2;
constexpr int32_t kMediaInfoMsgB = 12;  // the media information of the other direction
constexpr uint64_t kIndication3DummyAnswerA = 0x8000;
constexpr uint64_t kIndication3DummyAnswerB = 0x10000;

// An id of all zero bytes means no timer is kept, which is the state CshCancelMediaRenegTimer
// leaves behind.
bool timerStored()
{
    for (uint8_t b : CshPCData->m_renegTimer.m_bytes)
        if (b != 0) return true;
    return false;
}

cSvcMsContext* msContext()
{
    cSvcMsContext* ms = nullptr;
    // Success is 1 for this getter, whereas getServicesContext reports success with 0; the two
    // tests must not be swapped.
    if (UceRWcontext == nullptr || UceRWcontext->getMediaServerContext(ms) != 1) return nullptr;
    return ms;
}

// The leg's SDP in the call context is secure.
bool legSecure(int side)
{
    const cSdpNegotiator* sdp = UceRWcontext != nullptr ? UceRWcontext->getSdpNegotiatorPtr(side) : nullptr;
    return sdp != nullptr && sdp->isSecureCall();
}

// Takes the secure mark out of a media body when the leg's SDP in the call context is not secure,
// or when there is no such SDP. It never adds the mark.
void clearSecureUnlessLegSecure(uint8_t* body, int side)
{
    const uint64_t word = CshMedia::word64(body, CshMedia::kIndication1);
    if ((word & CshMedia::kSecure) != 0 && !legSecure(side))
        CshMedia::setWord64(body, CshMedia::kIndication1, word & ~CshMedia::kSecure);
}

// `preemption`: the pending media information carries the pre-emption
// reason of a pre-empted call; an own media event raised again goes out as
// it was kept.
bool raiseMedia(UceDistributor* distributor, int side, const uint8_t* body, uint32_t size, bool preemption)
{
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(side == CSH_SIDE_A ? EvUCEMediaInfoA : EvUCEMediaInfoB);
    // Media information for side A is owned by CSH_OTS and that for side B by CSH_ITS.
    const uceModelID_t owner = side == CSH_SIDE_A ? CSH_OTS : CSH_ITS;
    ev->set_owner_model_id(owner);
    ev->write_data(0, body, size);
    // From here on the changes go into the event's own data, so the caller's body stays as it was
    // passed in.
    uint8_t* data = ev->get_data();
    CshMedia::setWord64(data, CshMedia::kIndication3,
                        CshMedia::word64(data, CshMedia::kIndication3) | CshMedia::kHandledByShell);
    int32_t reason = 0;
    char text[32];
    // The text buffer starts out unset and is filled only when the call returns true, so it may be
    // read only inside this branch.
    if (preemption && CshPreemptionReleaseReason(reason, text)) {
        CshMedia::setWord(data, CshMedia::kReasonCause, reason);
        std::memcpy(data + CshMedia::kReasonText, text, sizeof text);
        CshMedia::setWord64(data, CshMedia::kParameters,
                            CshMedia::word64(data, CshMedia::kParameters) | UCE_MSGPARAM_REASON_HEADER_CAUSE |
                                UCE_MSGPARAM_REASON_HEADER_INFO);
        CSH_TRACE("Preemption reason set");
    }
    const bool raised = ev.raise_event_on_distr(distributor) == 0;
    CSH_TRACE("Sent mediaInfo event %d to model %d, with purpose=%d, action=%d, ackNeed=%d",
              side == CSH_SIDE_A ? EvUCEMediaInfoA : EvUCEMediaInfoB, static_cast<int>(owner),
              CshMedia::purpose(data), CshMedia::action(data), data[CshMedia::kAckNeeded]);
    if (!raised) CSH_TRACE_ERROR("The media information for %s could not be raised", CshCallSideToStr(side));
    return raised;
}

void setLegMode(int side, int mode, const char* done)
{
    cSvcMsContext* ms = msContext();
    if (ms == nullptr) {
        CSH_TRACE_ERROR("Error accecing the msContext. ");
        return;
    }
    auto leg = std::make_unique<sMsGatewayInfo>();
    // The leg is read into a local object, so the mode change takes effect only through setLegSdp
    // below. If the leg cannot be read, nothing is changed or traced.
    if (ms->getLegInfo(*leg, side) != cSvcMsContext::kLegOk) return;
    leg->m_sdpNegotiator.sdpReplaceMode(mode);
    ms->setLegSdp(side, leg->m_sdpNegotiator);
    CSH_TRACE("%s", done);
}
} // namespace

// Fills both outputs only when a pre-empting leg is present. On false they are untouched, which
// lets StartRenegotiation ignore the result and keep the values that initializeMwci left in the
// request.
bool CshPreemptionReleaseReason(int32_t& reason, char (&text)[32])
{
    sleg_t leg{};
    if (UceRWcontext == nullptr || UceRWcontext->getPnPPreemptingLegInfo(leg) != 1 || !leg.present()) return false;
    reason = UCE_RELEASE_REASON_UA_PREEMPTION;
    std::memset(text, 0, sizeof text);
    // sizeof counts the terminating zero, so 14 bytes are copied and the rest of the 32 stay zero
    // from the memset.
    std::memcpy(text, kPreemptionText, sizeof kPreemptionText);
    return true;
}

// Asks one side for its media by sending a media information request to that side's model. True
// means only that the request was raised; the answer arrives later as a separate event.
bool StartRenegotiation(UceDistributor* distributor, int side)
{
    CSH_TRACE("StartRenegotiation");
    auto info = std::make_unique<sUceMWCInfo>();
    SvcMwcUtil::initializeMwci(*info, UCE_MWCI_MEDIA_INFO_REQ);
    info->m_processedServices |= CshMedia::kHandledByShell;
    sMwciMediaRequestData& request = info->m_mwciSpeData.m_mediaRequest;
    CshPreemptionReleaseReason(request.m_releaseReason, request.m_reasonText);
    if (SvcMwcUtil::sendMWCIEvent(CshSideModel(side), *info, distributor)) return true;
    CSH_TRACE_ERROR("The media request towards %s could not be raised", CshCallSideToStr(side));
    return false;
}

// Derives the retry delay from the bytes of the context name, so the same context gets the same
// delay and different ones tend to be spread out. Results run from 20 to 620 in steps of 100: a
// sum of 1000 leaves 6 modulo 7, giving 600 in the trace and 620 returned.
int32_t calculateTicks()
{
    uint32_t sum = 0;
    for (uint8_t b : UceCurrCtxname.contextName) sum += b;
    const int32_t ticks = static_cast<int32_t>(sum % 7) * 100;
    CSH_TRACE("Uce ctx hash = %d. And ticks = %d", static_cast<int>(sum), ticks);
    return ticks + 20;
}

// Starts the one-shot wait before a side is asked again. The event number and context name travel
// with the timer as its user data.
bool CshStartMediaRenegTimer(int event)
{
    sUceTimerUserData data{};
    data.modelId = CSH_SVC_ID;
    data.eventId = static_cast<int16_t>(event);
    std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
    VytTmTimerId* id = nullptr;
    const bool ok = VytTmCreateTimer(&id, My_alias_with_backup, 0, calculateTicks(), 0, &data) == 0 && id != nullptr;
    // The id is copied into the call record before the allocated one is freed;
    // CshCancelMediaRenegTimer needs that copy to find the timer.
    if (ok) CshPCData->m_renegTimer = *id;
    std::free(id);
    if (ok)
        CSH_TRACE("Timer started successfully!");
    else
        CSH_TRACE_WARN("Timer could not be started");
    return ok;
}

// Cancels only a timer that the timer service still knows. Whatever the outcome, the kept id is
// zeroed, so a second call does nothing.
void CshCancelMediaRenegTimer()
{
    if (timerStored()) {
        VytTmTimerInfo_t* info = nullptr;
        const bool known = VytTmCheckTimer(&CshPCData->m_renegTimer, &info) == 0;
        // Only the return code of the check matters; the information block is released unread.
        std::free(info);
        if (known) {
            if (VytTmCancelTimer(&CshPCData->m_renegTimer) == 0)
                CSH_TRACE("Timer was stopped successfully!");
            else
                CSH_TRACE_WARN("Timer could not be stopped!!");
        }
    }
    CshPCData->m_renegTimer = VytTmTimerId{};
}

// Chooses how to go on after a refused renegotiation: by timer if one can be started, else one
// immediate request, else giving up. The side is carried by which of the two timer events is used.
eCshRetry CshRetryRenegotiation(UceDistributor* distributor, int side)
{
    if (CshStartMediaRenegTimer(side == CSH_SIDE_A ? EvCshRenegTimerA : EvCshRenegTimerB)) return CshRetryTimer;
    // Without a timer the side is asked again at once, once per call; a
    // second refusal without a timer ends the interception.
    if ((CshPCData->m_shellFlags & CSH_FLAG_RETRIED_AT_ONCE) != 0) {
        CSH_TRACE_ERROR("Renegotiation of %s refused again and no timer: the interception ends",
                        CshCallSideToStr(side));
        return CshRetryGiveUp;
    }
    // Set before the request goes out, so a failed attempt also uses up the single immediate
    // retry. ClearData zeroes the flag with the rest.
    CshPCData->m_shellFlags |= CSH_FLAG_RETRIED_AT_ONCE;
    CSH_TRACE_WARN("No renegotiation timer: %s is asked again at once", CshCallSideToStr(side));
    return StartRenegotiation(distributor, side) ? CshRetryAtOnce : CshRetryGiveUp;
}

// Keeps the body only. The event id is stored separately by StorePendingMediaInfoEvId, and without
// it RaisePendingMediaInfo(distributor) treats nothing as pending. The event's data has to be at
// least as long as the kept body.
void StorePendingMediaInfoData(const UceCallEvent& ev)
{
    std::memcpy(CshPCData->m_pendingMediaInfo.m_body, ev.get_data(), sizeof CshPCData->m_pendingMediaInfo.m_body);
}

void StorePendingMediaInfoEvId(int localEvent) { CshPCData->m_pendingMediaEvId = localEvent; }

void StoreMediaInfoRequestData(const UceCallEvent& ev)
{
    std::memcpy(CshPCData->m_requestMediaInfo.m_body, ev.get_data(), sizeof CshPCData->m_requestMediaInfo.m_body);
}

void ReplacePendingMediaDataWithOrigRequestMediaData()
{
    // Replaces the body alone; the pending event id, and with it the side, stays as it was.
    CshPCData->m_pendingMediaInfo = CshPCData->m_requestMediaInfo;
}

void CheckPendingMediaSecurity(int side) { clearSecureUnlessLegSecure(CshPCData->m_pendingMediaInfo.m_body, side); }

// Rewrites the pending information into a hold acknowledgement for the given side that asks for no
// acknowledgement in return. Does nothing when no event is pending.
void ChangePendingMediaInfoMOH(int side)
{
    if (CshPCData->m_pendingMediaEvId == EvCshNull) return;
    uint8_t* body = CshPCData->m_pendingMediaInfo.m_body;
    CshPCData->m_pendingMediaEvId = side == CSH_SIDE_A ? EvCshMediaInfoA : EvCshMediaInfoB;
    CshMedia::setWord(body, CshMedia::kPurpose, ePurposeHold);
    CshMedia::setWord(body, CshMedia::kAction, eActionAck);
    body[CshMedia::kAckNeeded] = 0;
}

void ChangePendingMediaInfoAck()
{
    if (CshPCData->m_pendingMediaEvId == EvCshNull) return;
    uint8_t* body = CshPCData->m_pendingMediaInfo.m_body;
    // Only a refusal is turned into an acknowledgement; any other action goes out unchanged.
    if (CshMedia::action(body) == eActionNack) CshMedia::setWord(body, CshMedia::kAction, eActionAck);
}

// Picks the side from the stored event id: EvCshMediaInfoA goes to A and every other id except
// EvCshNull goes to B.
bool RaisePendingMediaInfo(UceDistributor* distributor)
{
    if (CshPCData->m_pendingMediaEvId == EvCshNull) {
        CSH_TRACE_WARN("m_PendingMediaInfoEvId is EvCshNull!!!");
        return false;
    }
    return RaisePendingMediaInfo(CshPCData->m_pendingMediaEvId == EvCshMediaInfoA ? CSH_SIDE_A : CSH_SIDE_B,
                                 distributor);
}

bool RaisePendingMediaInfo(int side, UceDistributor* distributor)
{
    // Works on a copy, so dropping the secure mark does not alter the kept body. The event id is
    // cleared before raising, so the information no longer counts as pending even if raising
    // fails.
    sCshMediaInfo pending = CshPCData->m_pendingMediaInfo;
    CshPCData->m_pendingMediaEvId = EvCshNull;
    clearSecureUnlessLegSecure(pending.m_body, side);
    const bool raised = raiseMedia(distributor, side, pending.m_body, sizeof pending.m_body, true);
    // A revert that waited for the default answer continues here, and only once that answer has
    // really been raised. Clearing the flag at the end keeps a later acknowledgement from starting
    // the renegotiation a second time.
    if (raised && CheckDefAck(pending.m_body) && (CshPCData->m_shellFlags & CSH_FLAG_RENEG_AFTER_DEF_ANSWER) != 0 &&
        CshPCData.revertPending()) {
        CSH_TRACE("Media renegotiation pending (reverting?).");
        const int towards = CshRevertRenegotiationSide();
        StartRenegotiation(distributor, towards);
        CshPCData.setRequestMedia(towards);
        CshPCData.setRevertRenegotiationInProgress();
        CshPCData->m_shellFlags &= ~CSH_FLAG_RENEG_AFTER_DEF_ANSWER;
    }
    return raised;
}

// Accepts only the two media information events. The body must hold cUceMediaInfo::kBodySize
// bytes, because that many are copied whatever the caller's buffer is.
bool ReRaiseMediaInfoEvent(int id, const uint8_t* body, UceDistributor* distributor)
{
    if (id != EvCshMediaInfoA && id != EvCshMediaInfoB) {
        CSH_TRACE_ERROR("Wrong event request to reraise as media info %s", CshEventIdToStr(id));
        return false;
    }
    CSH_TRACE("Reraise Media Info event");
    return raiseMedia(distributor, MediaCallSide(id), body, cUceMediaInfo::kBodySize, false);
}

// Copies a leg's SDP from the media server context into the call context. A mode of 0 keeps the
// copied mode; any other value replaces it first. The call context is not touched when the copy
// fails.
bool ReplaceSDPinUCEctxFromMSctx(int side, int mode)
{
    CSH_TRACE("Replace SDP for side %d from MS SDP", side);
    if (!CshPCData.isValid() || UceRWcontext == nullptr) {
        CSH_TRACE_ERROR("Services Context Not Valid");
        return false;
    }
    cSvcMsContext* ms = msContext();
    auto sdp = std::make_unique<cSdpNegotiator>();
    // The media server context numbers the legs differently in this call: 1 selects A and 0
    // selects B.
    const bool copied = ms != nullptr && ms->copySdpNegotiatorFromMSCtx(sdp.get(), side == CSH_SIDE_A ? 1 : 0);
    if (copied && mode != 0) sdp->sdpReplaceMode(mode);
    if (!copied || UceRWcontext->setSdpNegotiator(*sdp, side) != 1) {
        CSH_TRACE_ERROR("Could not update UCE context SDP from MS SDP for side %d", side);
        return false;
    }
    sdp->displaySDPData();
    CSH_TRACE("Update UCE context SDP from MS SDP for side %d", side);
    return true;
}

// Both functions change the leg in the media server context. The SDP in the call context follows
// only if ReplaceSDPinUCEctxFromMSctx is called afterwards, and isMediaSendOnly reads the latter.
void ModifySDPSendOnly(int side) { setLegMode(side, SDP_MODE_SENDONLY, "SDP mode changed to SendOnly"); }
void ModifySDPInactive(int side) { setLegMode(side, SDP_MODE_INACTIVE, "SDP mode changed to Inactive"); }

bool isMediaSendOnly(int side)
{
    const cSdpNegotiator* sdp = UceRWcontext != nullptr ? UceRWcontext->getSdpNegotiatorPtr(side) : nullptr;
    return sdp != nullptr && sdp->getSdpSessionMode() == SDP_MODE_SENDONLY;
}

void CreateDummyAnsForMOHFailure(int side)
{
    if (UceRWcontext != nullptr)
        UceRWcontext->setStatusIndication3(side == CSH_SIDE_A ? kIndication3DummyAnswerA : kIndication3DummyAnswerB);
}

// Edits the call context's SDP in place. A copy already kept by StoreOrigSDP still has its video.
void CshRemoveVideo(int side)
{
    cSdpNegotiator* sdp = UceRWcontext != nullptr ? UceRWcontext->getSdpNegotiatorPtr(side) : nullptr;
    if (sdp != nullptr) sdp->sdpRemoveVideoMedia();
}

void StoreOrigSDP(int side)
{
    CSH_TRACE("Store Orig SDP for side %d", side);
    const cSdpNegotiator* sdp = UceRWcontext != nullptr ? UceRWcontext->getSdpNegotiatorPtr(side) : nullptr;
    // The side indexes two arrays below, so any value other than A or B is turned away here, under
    // the same trace as a missing context.
    if (!CshPCData.isValid() || sdp == nullptr || (side != CSH_SIDE_A && side != CSH_SIDE_B)) {
        CSH_TRACE_ERROR("Services Context Not Valid");
        return;
    }
    // A later call overwrites the earlier copy, so the moment of the call decides which SDP counts
    // as the original.
    CshPCData->m_origSdp[side] = *sdp;
    CshPCData->m_origSdpSaved[side] = 1;
}

namespace
{
// The side's kept SDP back into the call context; false without the shell's
// record or a call context.
bool putBackOrigSdp(int side)
{
    if (!CshPCData.isValid() || UceRWcontext == nullptr || (side != CSH_SIDE_A && side != CSH_SIDE_B)) {
        CSH_TRACE_ERROR("Services Context Not Valid");
        return false;
    }
    // With no kept copy the call context stays as it is and the result is still true, so
    // ReraiseOrigMediaInfo goes on with the current SDP.
    if (CshPCData->m_origSdpSaved[side] != 0) UceRWcontext->setSdpNegotiator(CshPCData->m_origSdp[side], side);
    return true;
}
} // namespace

void RestoreOrigSDP(int side)
{
    CSH_TRACE("Restore Orig SDP for side %d", side);
    putBackOrigSdp(side);
}

// The re-raise puts the kept SDP back itself: its trace is its own line only.
bool ReraiseOrigMediaInfo(int side, UceDistributor* distributor)
{
    CSH_TRACE("Reraise Media Info with Orig SDP for side %d", side);
    if (!putBackOrigSdp(side)) return false;
    // Must follow the restore: raising decides on the secure mark from the SDP in the call
    // context, which has to be the original one by then.
    return RaisePendingMediaInfo(side, distributor);
}

// Sets the leg to send-only when the registry value reads as exactly 1. With no reader, a failed
// read or another value, the mode stays unchanged.
void ModifySDPForMOH(int side)
{
    int32_t sendOnly = 0;
    if (g_uceReadRegistryInt != nullptr && g_uceReadRegistryInt(kMohSendOnlyKey, &sendOnly) && sendOnly == 1)
        ModifySDPSendOnly(side);
}

// True as soon as either side's SDP lists a video medium; a side without SDP is skipped.
bool CshIsVideoCall()
{
    if (!CshPCData.isValid() || UceRWcontext == nullptr) {
        CSH_TRACE_ERROR("Services Context Not Valid");
        return false;
    }
    for (int side : {CSH_SIDE_A, CSH_SIDE_B}) {
        // The kept copy is preferred because CshRemoveVideo may already have taken the video out
        // of the SDP in the call context.
        const cSdpNegotiator* sdp = CshPCData->m_origSdpSaved[side] != 0 ? &CshPCData->m_origSdp[side]
                                                                          : UceRWcontext->getSdpNegotiatorPtr(side);
        if (sdp == nullptr || !sdp->isSdpPresent()) continue;
        std::vector<mediaStruct> media;
        sdp->getMedia(media);
        for (const mediaStruct& m : media)
            if (m.mediaType == kVideoMedia) return true;
    }
    return false;
}

// Strips video from the message now being handled, in the message buffer itself, so whatever reads
// it next sees the SDP without video. Applies only in CshConnected and only to media information
// of either direction.
void CheckAndRemoveCurrentMessageVideo(int state)
{
    if (state != CshConnected || UceCurrentMsg == nullptr) return;
    if (UceCurrentMsg->m_messageId != UCE_MSGTYPE_MEDIAINFO && UceCurrentMsg->m_messageId != kMediaInfoMsgB) return;
    constexpr size_t kSdpAt = offsetof(cUceMediaInfo, m_sdpNegotiator);
    // The message must be long enough to hold the whole negotiator at its offset before the bytes
    // are treated as one; a shorter message is left alone.
    if (UceCurrentMsglen < kSdpAt + sizeof(cSdpNegotiator)) return;
    auto* sdp = reinterpret_cast<cSdpNegotiator*>(reinterpret_cast<uint8_t*>(UceCurrentMsg) + kSdpAt);
    // Here the media type is tested as a bit mask, so video is found alongside other media, while
    // CshIsVideoCall compares the type of each single medium.
    if (!sdp->isSdpPresent() || (sdp->getMediaType() & kVideoMedia) == 0) return;
    sdp->sdpRemoveVideoMedia();
    CSH_TRACE("Removed video media");
}
