// Updates of a call's reservation: the update request, the re-INVITE that
// waits for its update (Media-Modify - RM-Blocked), the update answer and
// its time-out; the media steps that seldom wait (the ACK of a connected
// call, the engine's confirmation and acknowledgement of a media change,
// the answer to an UPDATE this side sent): only the engine's
// acknowledgement that makes a new offer stops the call until the answer. A refused offer answers the re-INVITE and the call stays as
// it was; an answer for another reservation than the one asked for is not
// acted on.
#include "sipRmInterface.h"

#include "OpLog.h"
#include "RmReservation.h"
#include "UceMediaInfo.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipMediaModMethods.h"
#include "sipMethodHndlrUtils.h"
#include "sipMsgIds.h"
#include "sipRmData.h"
#include "sipRPriority.h"
#include "sipCmnControl.h"
#include "sipRmRequest.h"
#include "sipSdp.h"
#include "sipUceMediaModInterface.h"
#include "sipUceMsg.h"
#include "sipTrace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#define UP_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

namespace
{
// What a refused offer of an update leads to: the SIP status and the
// reroute option. An offer that only pre-empting other calls would make
// room for is refused as one without room: a media change is not a new
// call the engine routes again once the pre-empted calls are gone.
struct sUpdateRefusal
{
    int32_t code;
    int status;
    int option;
};
constexpr sUpdateRefusal kUpdateRefusals[] = {
    {eRmInsufficientResources, 606, 1},
    {eRmNoVideoRoom, 606, 2},
    {eRmPreemptableCalls, 606, 1},
    {eRmPreemptableCallsEmergency, 606, 1},
    {eRmOverloaded, 503, 1},
    {eRmNoAllowedCodec, 488, 2},
};

const sUpdateRefusal* refusalOf(int32_t code)
{
    for (const sUpdateRefusal& r : kUpdateRefusals)
        if (r.code == code)
            return &r;
    return nullptr;
}

bool sameId(const uRmId& a, const uRmId& b) { return a.m_word[0] == b.m_word[0]; }

// Whether the answer names the reservation the update was for.
bool answerIsOurs(cSipContext* ctx, const cRmSavedUpdateData& saved, const uRmId& answered)
{
    if (saved.m_reservationId.m_word[0] != 0)
        return sameId(saved.m_reservationId, answered);
    if (ctx->m_rmReservationId.m_word[0] != 0)
        return sameId(ctx->m_rmReservationId, answered);
    return ctx->getRmContactList() != nullptr && ctx->findRmContactResId(&answered, false);
}

// Whether a refusal for bandwidth (1, 6, or room only by pre-emption, 7
// and 8) of a precedence call admitted by an ASAC policy: such a call is
// refused with 488 and its code.
bool precedenceRefusal(cSipContext* ctx, int32_t code)
{
    return (code == eRmInsufficientResources || code == eRmNoVideoRoom || code == eRmPreemptableCalls ||
            code == eRmPreemptableCallsEmergency) &&
           sipRmMlppAndAsac(ctx);
}

// Refuses the media change the update was for: towards the engine with a
// negative media acknowledgement, a re-INVITE with an error answer, else
// by releasing the call. A precedence refusal answers 488 with Warning 370
// "Insufficient Bandwidth" and releases with its code; any other answers
// its status with Warning 399 "Resource Mgr: No Resource Available." and
// releases with code 0.
int noResourceAvailable(cSipContext* ctx, const cRmSavedUpdateData& saved, const sUpdateRefusal& refusal, int32_t code)
{
    const bool precedence = precedenceRefusal(ctx, code);
    if (precedence)
        UP_TRACE(ctx, SIP_TRC_INFO, "(%s) MLPP: RM returned Insufficient Resources. Rejecting call with 488 and Warning header",
                 "handleRmUpdResponseCode");
    const int status = precedence ? 488 : refusal.status;
    const int32_t state = ctx->getCallState() & ~0xFF;
    // A change the engine asked for is refused to the engine, in Completed
    // and in Media-Modify alike.
    if (state == eCompleted || (state == eMediaModify && saved.m_eventFromUce))
        return sipSendMediaInfoActionNack(ctx, status, false);
    if (state == eMediaModify)
    {
        // The re-INVITE is refused; the call keeps the media it had.
        const int rc = precedence ? ctx->sipbuildAndSendErrMsg(status, "INVITE", "Insufficient Bandwidth", 370)
                                  : ctx->sipbuildAndSendErrMsg(status, "INVITE", "Resource Mgr: No Resource Available.",
                                                               399);
        ctx->setCallState(eCompleted, true);
        return rc;
    }
    // The call itself is refused for room, not pre-empted.
    const int32_t reason =
        code == eRmPreemptableCalls || code == eRmPreemptableCallsEmergency ? eRmInsufficientResources : code;
    ctx->sipReleaseCall(nullptr, status, refusal.option, 16, 0, std::string(), precedence ? reason : 0);
    return 0;
}
} // namespace

namespace
{
// The SDP an update names when the step gives none: the call's network SDP
// for the incoming leg, its engine-side SDP for the outgoing one.
const cSdpNegotiator* storedSdpOf(cSipContext* ctx, eRmRequestLeg leg)
{
    const cSdp* record = ctx->getSdpMsg();
    if (record == nullptr)
        return nullptr;
    return leg == eRmIncoming ? &record->m_nwSideSdp : &record->m_uceSideSdp;
}

// Whether the media the manager knows of are still those of the call, for
// an update of either leg: the engine did not mark its SDP changed (the
// media change the engine asked for brought a new SDP), and the o-line of
// the call's network SDP equals the one backed up when the last update
// went (a missing SDP or backup counts as changed).
bool mediaUnchanged(cSipContext* ctx)
{
    const cSdp* record = ctx->getSdpMsg();
    const cSdp* backup = ctx->getTempSdpMsg();
    if (record == nullptr || backup == nullptr || record->m_sdpChangedInMediaInfo != 0)
        return false;
    if (!record->m_nwSideSdp.isSdpPresent() || !backup->m_nwSideSdp.isSdpPresent())
        return false;
    return record->m_nwSideSdp.compareSdpOLine(&backup->m_nwSideSdp) == 0;
}
} // namespace

namespace
{
// An update request for the call's reservation id (resId 0: the call's);
// false when the call has none.
bool startUpdate(cSipContext* ctx, const uRmId& resId, eRmRequestLeg leg, eRmSdpType sdpType,
                 cUpdateResourceRequest& request, bool revert = false)
{
    UP_TRACE(ctx, SIP_TRC_INFO, "Resource Update Request: reqLeg=%s, sdpType=%s, revertLastUpdate=%d",
             RM::toString(leg), RM::toString(sdpType), revert ? 1 : 0);
    const uRmId id = resId.m_word[0] != 0 ? resId : ctx->m_rmReservationId;
    if (id.m_word[0] == 0)
        return false;
    request.m_sourceId = rmIdOf(static_cast<uint64_t>(static_cast<int64_t>(ctx->getIndex())));
    request.m_callIdentity = sipRmCallIdentityOf(*ctx);
    request.m_senderAlias = sipRmSenderAlias();
    // The call's engine context: an incoming leg reserved before it had
    // one gives it to its reservation so.
    request.m_callId = sipRmEngineContextOf(*ctx, nullptr);
    request.m_reservationId = id;
    request.m_leg = leg;
    request.m_sdpType = sdpType;
    UP_TRACE(ctx, SIP_TRC_INFO, "Resource Update Request: Res. Id: %lld, Src. Id: %d, EmergencyCall: %s",
             static_cast<long long>(id.m_word[0]), ctx->getIndex(), ctx->m_bits.m_emergencyCall != 0 ? "true" : "false");
    return true;
}

// Sends an update under the update answer timer: true when sent (the
// timer then runs), false with the timer stopped.
bool sendUpdate(cSipContext* ctx, const cUpdateResourceRequest& request)
{
    // The timer of this request: a call may hold one of an earlier request
    // of the kind too, which a failed send must leave running.
    VytTmTimerId timer{};
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_RM_UPDATE_RESPONSE, sipControl.m_start.rmResponseTimer, &timer) != 0)
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "RM: update answer timer not started");
        return false;
    }
    UP_TRACE(ctx, SIP_TRC_DETAIL, "Sending Resource Update Request: call-Id=%s, ctxIndex=%d", ctx->getCallId(),
             ctx->getIndex());
    if (RM::SendRmRequest(eRmTargetBandwidthManager, eRmUpdateRequest, &request) != 0)
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "iRm SendRmRequest failed (Update)");
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE, timer);
        return false;
    }
    // What the manager holds now is no longer the dummy offer.
    ctx->m_rmDummySdpRes = 0;
    UP_TRACE(ctx, SIP_TRC_DETAIL, "Dummy SDP reservation flag being set (%d)", static_cast<int>(ctx->m_rmDummySdpRes));
    // A request is out under its timer: should the timer expire, the
    // manager's silence is reported.
    ctx->m_bits.m_rmUpdatePending = 1;
    return true;
}

// The update that tells the manager the call's precedence and engine
// context only: no SDP, SDP kind undefined. A call without precedence data
// sends it all the same, without them (the manager answers that it serves
// no such update).
eRmUpdateOutcome sendPrecedenceUpdate(cSipContext* ctx, const uRmId& resId, eRmRequestLeg leg)
{
    cUpdateResourceRequest request;
    if (!startUpdate(ctx, resId, leg, eRmSdpUndefined, request))
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "No Resource Id (Res. Id: 0)!!! Don't send Update message. Exit now");
        return eRmUpdateNotSent;
    }
    if (ctx->m_bits.m_emergencyCall != 0)
        request.m_flagByte |= 0x01;
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::updateRmMLPPData(request, ctx, true);
    UP_TRACE(ctx, SIP_TRC_DETAIL, "Building update message");
    if (!sendUpdate(ctx, request))
        return eRmUpdateNotSent;
    // The network SDP the manager knows of, as after every update that went.
    ctx->sipUpdateSdpBackup(true);
    return eRmUpdateSent;
}
} // namespace

namespace
{
// An answer of the SIP leg within the video the manager granted the
// reservation: null when its H.264 level and video bandwidth are within
// (the answer goes as it is), else a copy lowered to the granted maxima.
// The engine message of the step (out, when it holds an SDP) takes the
// lowered SDP, fitted by the call application as its answers are.
std::unique_ptr<cSdpNegotiator> grantedVideoOf(cSipContext* ctx, const uRmId& id, const cSdpNegotiator& answer,
                                               cSdpNegotiator* out)
{
    const sSdpParsedData& data = answer.getParsedData();
    const int level = data.h264Profile;
    const int bandwidth = static_cast<int>(data.videoBandwidth);
    const int maxLevel = ctx->getRmMaxH264ProfileLevel(id);
    const int maxBandwidth = ctx->getRmMaxVideoCodecBW(id);
    int newLevel = level;
    int newBandwidth = bandwidth;
    if (level > maxLevel)
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "Reduced H.264 from %d to %d to match max profile level.", level, maxLevel);
        newLevel = maxLevel;
    }
    if (bandwidth > maxBandwidth)
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "Reduced Video Codec BW from %d to %d to match max profile level.", bandwidth,
                 maxBandwidth);
        newBandwidth = maxBandwidth;
    }
    if (newLevel == level && newBandwidth == bandwidth)
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "H.264 profile level and BW unchanged.");
        return nullptr;
    }
    auto limited = std::make_unique<cSdpNegotiator>();
    limited->clear();
    limited->setObject(answer);
    limited->sdpLimitVideoMediaBandwidth(static_cast<unsigned int>(std::max(0, newBandwidth)), newLevel);
    if (out != nullptr && out->isSdpPresent())
    {
        out->clear();
        out->setObject(*limited);
        if (cSipBaseCallpAppl* appl = ctx->getSipAppl())
        {
            if (sipControl.m_anatSupport)
                appl->handleANATResponse(*out, ctx);
            appl->handleBestEffortSRTPResponse(*out, ctx);
        }
    }
    return limited;
}
} // namespace

namespace
{
// An offer towards the engine side whose o-line this side rewrote names
// the o-line it had before, under which the manager knows the call; true
// when the request names it (the call forgets it once the request went).
bool namePreviousOLine(cSipContext* ctx, eRmRequestLeg leg, eRmSdpType sdpType, cUpdateResourceRequest& request)
{
    const cSdp* record = ctx->getSdpMsg();
    if (leg != eRmOutgoing || sdpType != eRmSdpOffer || record == nullptr || record->m_prevOLineSaved == 0 ||
        record->m_prevOLine == nullptr)
        return false;
    request.m_oldOlinePresent = true;
    request.m_oldOline = std::string(record->m_prevOLine, static_cast<std::size_t>(std::max(0, record->m_prevOLineLen)))
                             .substr(0, RM_OLINE_FIELD - 1);
    UP_TRACE(ctx, SIP_TRC_INFO, "Update Req. shall have previous OLine key: %s", request.m_oldOline.c_str());
    return true;
}
} // namespace

eRmUpdateOutcome sipRmSendUpdate(cSipContext* ctx, const uRmId& resId, eRmRequestLeg leg, eRmSdpType sdpType,
                                 const cSdpNegotiator* sdp, const char* caller, bool precedenceOnly,
                                 cSdpNegotiator* sdpOut)
{
    const bool given = sdp != nullptr && sdp->isSdpPresent();
    UP_TRACE(ctx, SIP_TRC_DETAIL, "reqLeg=%d, sdpGiven=%d", static_cast<int>(leg), given ? 1 : 0);
    // The outgoing leg without an SDP of the step's own names the engine
    // side's; any other step without one leaves the choice to the builder.
    if (!given && leg == eRmOutgoing && ctx->getSdpMsg() != nullptr)
    {
        sdp = storedSdpOf(ctx, leg);
        UP_TRACE(ctx, SIP_TRC_INFO, "outgoing leg, uce sdp added to the update request");
    }
    UP_TRACE(ctx, SIP_TRC_INFO, "sipRmUpdateRequest called from: %s", caller);
    if (precedenceOnly)
        return sendPrecedenceUpdate(ctx, resId, leg);
    if (mediaUnchanged(ctx))
        return eRmUpdateUnchanged;
    cUpdateResourceRequest request;
    if (!startUpdate(ctx, resId, leg, sdpType, request))
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "No Resource Id (Res. Id: 0)!!! Don't send Update message. Exit now");
        return eRmUpdateNotSent;
    }
    // The SDP the request names: the step's, else the one the call holds
    // for the leg (the network side's, the engine side's).
    if (sdp == nullptr || !sdp->isSdpPresent())
    {
        sdp = storedSdpOf(ctx, leg);
        if (ctx->getSdpMsg() == nullptr)
            UP_TRACE(ctx, SIP_TRC_ERROR, "not given sdp and cSdp is null");
        else if (sdp == nullptr || !sdp->isSdpPresent())
            UP_TRACE(ctx, SIP_TRC_ERROR,
                     leg == eRmIncoming ? "getNwSdp failed (eRmIncoming)." : "getUceSdp failed (eRmOutgoing).");
    }
    if (sdp == nullptr || !sdp->isSdpPresent())
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "Failed getting SDP from context, not sending message to iRM");
        return eRmUpdateNotSent;
    }
    const uRmId id = request.m_reservationId;
    std::unique_ptr<cSdpNegotiator> granted;
    if (leg == eRmIncoming && sdpType == eRmSdpAnswer)
    {
        granted = grantedVideoOf(ctx, id, *sdp, sdpOut);
        if (granted != nullptr)
            sdp = granted.get();
    }
    if (ctx->m_bits.m_emergencyCall != 0)
        request.m_flagByte |= 0x01;
    request.setSdp(sdp);
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::updateRmMLPPData(request, ctx, false);
    const bool withPrevious = namePreviousOLine(ctx, leg, sdpType, request);
    UP_TRACE(ctx, SIP_TRC_DETAIL, "Building update message");
    if (!sendUpdate(ctx, request))
        return eRmUpdateNotSent;
    if (withPrevious)
        ctx->getSdpMsg()->clearPrevOLine();
    // The network SDP the manager now knows of; the engine-side backup
    // stays what it was before the engine's offer (a refused change puts
    // it back).
    ctx->sipUpdateSdpBackup(true);
    return eRmUpdateSent;
}

bool sipRmSendTransferUpdate(cSipContext* ctx, const uRmId& resId, const cSdpNegotiator* sdp, const char* caller)
{
    UP_TRACE(ctx, SIP_TRC_DETAIL, "sipRmUpdateRequest called from: %s", caller);
    cUpdateResourceRequest request;
    if (!startUpdate(ctx, resId, eRmOutgoing, eRmSdpOffer, request))
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "No Resource Id (Res. Id: 0)!!! Don't send Update message. Exit now");
        return false;
    }
    if (sdp == nullptr || !sdp->isSdpPresent())
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "Failed getting SDP from context, not sending message to iRM");
        return false;
    }
    if (ctx->m_bits.m_emergencyCall != 0)
        request.m_flagByte |= 0x01;
    request.setSdp(sdp);
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::updateRmMLPPData(request, ctx, false);
    // A transfer's offer towards the engine side names a rewritten o-line
    // as every such offer does.
    const bool withPrevious = namePreviousOLine(ctx, eRmOutgoing, eRmSdpOffer, request);
    UP_TRACE(ctx, SIP_TRC_DETAIL, "Sending Resource Update Request: call-Id=%s, ctxIndex=%d", ctx->getCallId(),
             ctx->getIndex());
    if (RM::SendRmRequest(eRmTargetBandwidthManager, eRmUpdateRequest, &request) != 0)
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "iRm SendRmRequest failed (Update)");
        return false;
    }
    if (withPrevious)
        ctx->getSdpMsg()->clearPrevOLine();
    ctx->m_rmDummySdpRes = 0;
    UP_TRACE(ctx, SIP_TRC_DETAIL, "Dummy SDP reservation flag being set (%d)", static_cast<int>(ctx->m_rmDummySdpRes));
    return true;
}

bool sipRmSendRevertUpdate(cSipContext* ctx, const char* caller)
{
    UP_TRACE(ctx, SIP_TRC_DETAIL, "reqLeg=%d, sdpGiven=%d", static_cast<int>(eRmIncoming), 0);
    UP_TRACE(ctx, SIP_TRC_INFO, "sipRmUpdateRequest called from: %s", caller);
    // A step that waits for its own update keeps its record.
    if (!ctx->isRmSavedUpdateDataEqNull() && ctx->getRmSavedUpdateData()->blocking())
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "RM: an update is awaited, %s sends none now", caller);
        return false;
    }
    cUpdateResourceRequest request;
    if (!startUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpOffer, request, true))
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "No Resource Id (Res. Id: 0)!!! Don't send Update message. Exit now");
        return false;
    }
    if (ctx->m_bits.m_emergencyCall != 0)
        request.m_flagByte |= 0x01;
    request.m_flagByte |= RM_UPDATE_REVERT_PREV;
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::updateRmMLPPData(request, ctx, false);
    UP_TRACE(ctx, SIP_TRC_DETAIL, "Building update message");
    if (!sendUpdate(ctx, request))
        return false;
    // The network SDP the manager is told to go back to.
    ctx->sipUpdateSdpBackup(true);
    cRmSavedUpdateData* saved = sipRmStoreUpdateRecord(ctx, eRmIncoming, eRmSdpOffer, true);
    saved->m_reservationId = request.m_reservationId;
    saved->m_postRmUpdateFunction = sipPostRmReserveUpdateNonBlocking;
    return true;
}

cRmSavedUpdateData* sipRmStoreUpdateRecord(cSipContext* ctx, eRmRequestLeg leg, eRmSdpType sdpType, bool flag)
{
    UP_TRACE(ctx, SIP_TRC_DETAIL, "Storing IRM data");
    ctx->newRmSavedUpdateData(leg, sdpType, flag);
    return ctx->getRmSavedUpdateData();
}

eRmSdpType sipRmToggleSdpType(cSipContext* ctx, bool clear)
{
    if (!ctx->isRmAwaitingSdpAnswer())
    {
        ctx->setRmAwaitingSdpAnswer();
        return eRmSdpOffer;
    }
    if (clear)
        ctx->resetRmAwaitingSdpAnswer();
    return eRmSdpAnswer;
}

eRmUpdateOutcome sipRmSendNonBlockingUpdate(cSipContext* ctx, eRmRequestLeg leg, eRmSdpType sdpType,
                                            const cSdpNegotiator* sdp, const char* caller, cSdpNegotiator* sdpOut)
{
    // A step that waits for its own update keeps its record.
    if (!ctx->isRmSavedUpdateDataEqNull() && ctx->getRmSavedUpdateData()->blocking())
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "RM: an update is awaited, %s sends none now", caller);
        return eRmUpdateNotSent;
    }
    const eRmUpdateOutcome sent = sipRmSendUpdate(ctx, uRmId{}, leg, sdpType, sdp, caller, false, sdpOut);
    if (sent != eRmUpdateSent)
        return sent;
    cRmSavedUpdateData* saved = sipRmStoreUpdateRecord(ctx, leg, sdpType, false);
    saved->m_reservationId = ctx->m_rmReservationId;
    saved->m_postRmUpdateFunction = sipPostRmReserveUpdateNonBlocking;
    return eRmUpdateSent;
}

int sipMethodModifyRequestPostRm_Upd(cSipContext* ctx)
{
    cRmSavedUpdateData* saved = ctx->getRmSavedUpdateData();
    if (saved == nullptr || saved->getMediaInfo() == nullptr)
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    return sipMethodModifyRequestContinue(ctx, saved->getMediaInfo(), true);
}

namespace
{
// Sends the update of an offer whose step waits for the answer: the call is
// blocked in `state` until it comes; an update that cannot go out drops the
// kept record (failing open when the call holds a reservation) and lets the
// step go on at once (1).
int sendBlockingUpdate(cSipContext* ctx, eRmRequestLeg leg, const cSdpNegotiator* offer, const char* caller,
                       int32_t state)
{
    const eRmUpdateOutcome sent = sipRmSendUpdate(ctx, uRmId{}, leg, eRmSdpOffer, offer, caller);
    if (sent != eRmUpdateSent)
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "Not able to call sipRmUpdateReques (..)");
        ctx->deleteRmSavedUpdateData();
        if (sent == eRmUpdateNotSent && ctx->m_rmReservationId.m_word[0] != 0)
            sipRmFailOpen(ctx, "update request not sent");
        return 1;
    }
    ctx->setCallState(state | static_cast<int32_t>(eRmBlocked), true);
    return 0;
}
} // namespace

int sipMethodModifyRequestPostRm_Res(cSipContext* ctx)
{
    cRmSavedData* saved = ctx->getRmSavedData();
    const VytComMsg_t* kept = saved != nullptr ? saved->getVytMsg() : nullptr;
    if (kept == nullptr || kept->length != static_cast<int32_t>(sizeof(cUceMediaInfo)))
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    auto info = std::make_unique<cUceMediaInfo>();
    std::memcpy(static_cast<void*>(info.get()), kept->data, sizeof(cUceMediaInfo));
    return sipMethodModifyRequestContinue(ctx, info.get(), true);
}

namespace
{
// A re-INVITE that replaces a dialog: what the call reserved goes (its
// release answer not waited for), or for a keyset line call's takeover is
// kept as the hold-replace reservation, and the offer is reserved anew; the
// call waits for that answer with the MEDIAINFO kept.
int reserveReplacingOffer(cSipContext* ctx, const cSdpNegotiator* offer, const cUceMediaInfo* info, const char* caller,
                          bool holdForReplace)
{
    if (holdForReplace)
        sipRmHoldForReplace(ctx);
    else
    {
        ctx->m_rmSavedReservationId = uRmId{};
        const uRmId old = ctx->m_rmReservationId;
        sipRmReleaseAside(ctx, old, caller);
        ctx->m_rmReservationId = uRmId{};
    }
    ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmIncoming);
    cRmSavedData* saved = ctx->getRmSavedData();
    saved->setVytMsg(0, VYT_COM_MSG_VERSION, info, static_cast<int>(sizeof(cUceMediaInfo)));
    saved->setPostRmReserveFunction(sipMethodModifyRequestPostRm_Res);
    if (!sipRmSendIncomingReserve(ctx, offer, sRmRequestFlag{}, caller))
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "Not able to call sipRmReserveRequest (..)");
        ctx->deleteRmSavedData();
        ctx->resetRmActiveInCall();
        sipRmFailOpen(ctx, "reserve request of a replacing offer not sent");
        return 1;
    }
    ctx->setCallState(static_cast<int32_t>(eMediaModify) | static_cast<int32_t>(eRmBlocked), true);
    return 0;
}
} // namespace

int sipMethodModifyRequestRmInterface(cSipContext* ctx, const cSdpNegotiator* offer, cUceMediaInfo* info,
                                      const char* caller, bool replaces)
{
    if (!ctx->isRmActiveInCall() || info == nullptr)
        return 1;
    if (replaces)
    {
        ctx->setRmAwaitingSdpAnswer();
        return reserveReplacingOffer(ctx, offer, info, caller, ctx->getApplKind() == SIP_APPL_KEYSET_LINE);
    }
    ctx->setRmAwaitingSdpAnswer();
    cRmSavedUpdateData* saved = sipRmStoreUpdateRecord(ctx, eRmIncoming, eRmSdpOffer, false);
    saved->setMediaInfo(info);
    saved->m_reservationId = ctx->m_rmReservationId;
    saved->m_postRmUpdateFunction = sipMethodModifyRequestPostRm_Upd;
    return sendBlockingUpdate(ctx, eRmIncoming, offer, caller, eMediaModify);
}

namespace
{
// Resumes an engine message's step with the copy its update kept.
int continueKept(cSipContext* ctx, int (*step)(cSipContext*, const VytComMsg_t*))
{
    cRmSavedUpdateData* saved = ctx->getRmSavedUpdateData();
    const VytComMsg_t* msg = saved != nullptr ? saved->getVytMsg() : nullptr;
    if (msg == nullptr)
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    return step(ctx, msg);
}

// The record of an engine message's update that the step waits for.
void keepEngineUpdate(cSipContext* ctx, eRmSdpType kind, const VytComMsg_t* msg, tPostRmFunction post)
{
    cRmSavedUpdateData* saved = sipRmStoreUpdateRecord(ctx, eRmOutgoing, kind, false);
    saved->setVytMsg(msg->type, msg->version, msg->data, msg->length);
    saved->m_reservationId = ctx->m_rmReservationId;
    saved->m_eventFromUce = true;
    saved->m_postRmUpdateFunction = post;
}
} // namespace

int uceEventMediaModify_req_Rm_Upd(cSipContext* ctx)
{
    cRmSavedUpdateData* saved = ctx->getRmSavedUpdateData();
    if (saved == nullptr || saved->getVytMsg() == nullptr)
    {
        // Without its kept request the step cannot go on; a MEDIAINFO the
        // call is processing that ends bandwidth management still ends it.
        const cUceBaseMsg* processed = sipUceMsgOf(ctx->m_VytComMsgPtr, cUceMediaInfo::kFixedLength);
        if (processed != nullptr && processed->m_messageId == UCE_MSGTYPE_MEDIAINFO && ctx->isRmActiveInCall() &&
            sipUceMediaInfoEndsRm(*reinterpret_cast<const cUceMediaInfo*>(processed)))
            ctx->resetRmActiveInCall();
    }
    return continueKept(ctx, uceEventMediaModify_req_Continue);
}

int uceEventMediaModify_req_RmInterface(cSipContext* ctx, const VytComMsg_t* msg, const char* caller)
{
    if (!ctx->isRmActiveInCall() || msg == nullptr)
        return 1;
    const cSdp* record = ctx->getSdpMsg();
    const cSdpNegotiator* offer = record != nullptr ? &record->m_uceSideSdp : nullptr;
    ctx->setRmAwaitingSdpAnswer();
    keepEngineUpdate(ctx, eRmSdpOffer, msg, uceEventMediaModify_req_Rm_Upd);
    return sendBlockingUpdate(ctx, eRmOutgoing, offer, caller, eCompleted);
}

int handleRmUpdateResponse(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr)
        return 1;
    const std::unique_ptr<cRmResponseBase> decoded =
        msg != nullptr && msg->data != nullptr && msg->length > 0
            ? decodeRmMsg(SRS_RM_UPDATE_RESOURCE_RESPONSE, msg->data, msg->length)
            : nullptr;
    const auto* answer = dynamic_cast<const cUpdateResourceResponse*>(decoded.get());
    cRmSavedUpdateData* saved = ctx->isRmSavedUpdateDataEqNull() ? nullptr : ctx->getRmSavedUpdateData();
    // An answer for another reservation is not acted on: the call keeps
    // waiting for its own (or for the time-out).
    if (answer != nullptr && saved != nullptr && !answerIsOurs(ctx, *saved, answer->m_reservationId))
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "Resource Update Response: Reservation Id's not equal:  from RM: %lld, from ctx: "
                                     "%lld. Ignored.",
                 static_cast<long long>(answer->m_reservationId.m_word[0]),
                 static_cast<long long>(saved->m_reservationId.m_word[0]));
        return 0;
    }
    ctx->reSetSipRmSubState();
    if (saved != nullptr && ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE) != 0)
        UP_TRACE(ctx, SIP_TRC_INFO, "Resource Update Response: Ignore the time out for this timer; It was Canceled by "
                                    "resource response handling.");
    if (answer == nullptr)
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "Resource Update Response: decode failed - msg length: %d. Continue...",
                 msg != nullptr ? msg->length : 0);
        if (saved == nullptr)
            return 0;
        sipRmFailOpen(ctx, "update answer not decodable");
        cRmSavedUpdateData::callPostRmUpdateFunctionPtr(ctx);
        return 0;
    }
    ctx->updateRmMaxH264ProfileLevel(answer->m_reservationId, answer->m_maxH264Profile);
    ctx->updateRmMaxVideoCodecBW(answer->m_reservationId, answer->m_maxVideoCodecBw);
    const bool degraded = (answer->m_flags & RM_UPDATE_FLAG_DEGRADE_TO_AUDIO) != 0;
    ctx->setCallDegradationToAudioOnly(degraded);
    const int32_t code = answer->getResponseCode();
    const char* const codeName = RM::toString(static_cast<eRmResponseCode>(code));
    {
        char resId[32];
        char srcId[32];
        const cSdpNegotiator* sdp = answer->getSdpNegotObj();
        UP_TRACE(ctx, SIP_TRC_INFO,
                 "Resource Update Response: Res. Id: %s, Src. Id: %s, Response: %s, H.264 profile level: %d, "
                 "maxVideoCodecBW: %d, VideoDegradationToAudio: %d, SDP:%s%s",
                 cSipContext::formatReservationId(resId, sizeof resId, answer->m_reservationId),
                 cSipContext::formatReservationId(srcId, sizeof srcId, answer->getSourceId()), codeName,
                 answer->m_maxH264Profile, answer->m_maxVideoCodecBw, degraded ? 1 : 0, " ",
                 sdp != nullptr && sdp->isSdpPresent() ? "present" : "none");
    }
    if (saved == nullptr)
    {
        const int32_t state = ctx->getCallState();
        if (ctx->m_rmReservationId.m_word[0] == 0 && ctx->getRmContactList() != nullptr)
            UP_TRACE(ctx, SIP_TRC_INFO,
                     "Resource Update Response: Response received for special case 'Call Transfer'; Ignore event.");
        else
            UP_TRACE(ctx, SIP_TRC_INFO, "RM: Update Response received after call continued (timeout) in state: %s%s",
                     sipStateName(state), sipSubStateName(state));
        return 0;
    }
    if (saved->m_ignoreUpdateAnswer)
    {
        UP_TRACE(ctx, SIP_TRC_INFO,
                 "Resource Update Response: Response received for special case 'Call Transfer'; Ignore event.");
        ctx->deleteRmSavedUpdateData();
        return 0;
    }
    if (code == eRmOk)
    {
        // The manager's form of the media (its SDP, when it sends one) is
        // the engine side's from now on.
        ctx->updateRmUceSdp(answer->getSdpNegotObj(), false);
        return cRmSavedUpdateData::callPostRmUpdateFunctionPtr(ctx);
    }
    // A refused offer is the manager's error to report; an answer to
    // accepted media is never refused.
    if (saved->m_sdpType != eRmSdpAnswer)
        sipRmAnswerLogError(ctx, code, "Update", true, answer->m_reservationId, answer->getSourceId());
    if (saved->m_updateReason == cRmSavedUpdateData::kUpdateForPickup)
    {
        // The engine waits for the outcome of a call pickup's update: the
        // code is reported as it is.
        const bool blocked = saved->blocking();
        const int rc = ctx->sipFormSendUceMWCInfo_CpuRm(static_cast<eRmResponseCode>(code), "Update");
        if (blocked)
            ctx->processRmQueuedEvents();
        ctx->deleteRmSavedUpdateData();
        return rc;
    }
    if (saved->m_sdpType == eRmSdpAnswer || code == eRmNoSuchReservation || code == eRmNoReservation)
    {
        // An answer to accepted media is never refused: only a non-unique
        // SDP (9) ends the call's bandwidth management then. For an offer
        // codes 2 and 9 both end it.
        const bool answered = saved->m_sdpType == eRmSdpAnswer;
        if (answered)
            UP_TRACE(ctx, SIP_TRC_ERROR, "Resource Update Response: Response: (%s). Response is an SDP answer. "
                                         "Continue ...", codeName);
        if (code == eRmNoReservation)
            UP_TRACE(ctx, SIP_TRC_INFO, "The SDP is not unique");
        if (code == eRmNoReservation || (!answered && code == eRmNoSuchReservation))
            ctx->resetRmActiveInCall();
        return cRmSavedUpdateData::callPostRmUpdateFunctionPtr(ctx);
    }
    const sUpdateRefusal* refusal = refusalOf(code);
    if (refusal == nullptr)
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "Resource Update Response: Unhandled Resource Update Response:(%s). Continue ...",
                 codeName);
        sipRmFailOpen(ctx, "update answer refused without a SIP refusal");
        return cRmSavedUpdateData::callPostRmUpdateFunctionPtr(ctx);
    }
    const bool blocked = saved->blocking();
    const int rc = noResourceAvailable(ctx, *saved, *refusal, code);
    if (!ctx->isRmSavedUpdateDataEqNull())
        ctx->deleteRmSavedUpdateData();
    if (blocked)
        ctx->processRmQueuedEvents();
    return rc;
}

// An update answer while the call fails: nothing more to do for it.
int handleRmUpdateResponseFailure(void* c, void*)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
        return 1;
    ctx->reSetSipRmSubState();
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
    ctx->deleteRmSavedUpdateData();
    return 0;
}

// An update answer while the call is being released: the update is over
// (the messages it held back run), and the call's reservations go back;
// the result is that of the release request (1: nothing sent).
int handleRmUpdateResponseTerminating(void* c, void*)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
        return 1;
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
    const bool blocked = ctx->isRmSavedUpdateDataEqNull() || ctx->getRmSavedUpdateData()->blocking();
    ctx->deleteRmSavedUpdateData();
    if (blocked)
        ctx->processRmQueuedEvents();
    return ctx->sipSendReleaseResourceRequest("handleRmUpdateResponseTerminating") ? 1 : 0;
}

// The engine releases an outgoing call that waits for the manager in
// Calling or Call-Proceeding - RM-Blocked: a response's late reservation is
// waited for no more (its timer stops and its record goes; an answer that
// still comes is released in the call's name, also after the call ended),
// and the ordinary release of the state takes the RELEASE.
int uceEventRelease_Cancel_InBlockedState(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ctx Pointer received");
        return 1;
    }
    if (!ctx->isRmSavedDataEqNull())
    {
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        sipRmRememberEndedCall(*ctx);
        ctx->deleteRmSavedData();
    }
    ctx->reSetSipRmSubState();
    uceEventRelease_Cancel(c, m);
    return 0;
}

// The update answer did not come in time: bandwidth management ends for
// the call. A step that waits goes on unmetered; a marker record only goes;
// a step that no longer waits because the call is being released gives the
// call's reservations back. The messages held back for the update run
// whenever a real step was pending.
int sipRmUpdateTimeout(cSipContext* ctx)
{
    if (ctx->isRmSavedUpdateDataEqNull())
    {
        UP_TRACE(ctx, SIP_TRC_INFO,
                 "RM: sipCtx->getRmSavedUpdateData (..) returned NULL. The data may be deleted in the response "
                 "handling.");
        UP_TRACE(ctx, SIP_TRC_INFO, "RM: An update request will not be sent, because data are missing.");
        return 0;
    }
    // The call goes on without the manager; the report is written when an
    // update request went out under this timer.
    sipRmCountFailOpen();
    if (ctx->m_bits.m_rmUpdatePending != 0)
        sipRmResponseLogError(ctx, "SIP_TIMER_RM_UPDATE_RESPONSE",
                              RM::toString(ctx->getRmSavedUpdateData()->m_leg));
    ctx->m_bits.m_rmUpdatePending = 0;
    ctx->resetRmActiveInCall();
    const bool realStep = ctx->getRmSavedUpdateData()->blocking();
    if (ctx->reSetSipRmSubState() != 0)
    {
        if (realStep)
            return cRmSavedUpdateData::callPostRmUpdateFunctionPtr(ctx);
        ctx->getRmSavedUpdateData()->m_postRmUpdateFunction(ctx);
        ctx->deleteRmSavedUpdateData();
        return 0;
    }
    ctx->deleteRmSavedUpdateData();
    if (!realStep)
        return 0;
    if (ctx->isReleaseRmCallState())
        ctx->sipSendReleaseResourceRequest("HandleTimeoutRmRespUpdate");
    else
        UP_TRACE(ctx, SIP_TRC_ERROR,
                 "RM: Not in a Release State, and not in a blocked state. Can not continue with the call !!!");
    ctx->processRmQueuedEvents();
    return 0;
}

// ---- media steps ----


namespace
{
// A request that could not be sent lets the call go on unmetered.
void notSent(cSipContext* ctx, eRmUpdateOutcome sent)
{
    UP_TRACE(ctx, SIP_TRC_ERROR, "Not able to call sipRmUpdateReques (..)");
    if (sent == eRmUpdateNotSent && ctx->m_rmReservationId.m_word[0] != 0)
        sipRmFailOpen(ctx, "update request not sent");
}
} // namespace

void sipMethodAck_Success_RmInterface(cSipContext* ctx, const char* caller)
{
    if (ctx == nullptr || !ctx->isRmActiveInCall())
        return;
    const eRmSdpType kind = sipRmToggleSdpType(ctx, true);
    const eRmUpdateOutcome sent = sipRmSendNonBlockingUpdate(ctx, eRmIncoming, kind, nullptr, caller);
    if (sent != eRmUpdateSent)
        notSent(ctx, sent);
}

void uceEventMediaCnfrRmInterface(cSipContext* ctx, const char* caller)
{
    if (ctx == nullptr || !ctx->isRmActiveInCall())
        return;
    ctx->resetRmAwaitingSdpAnswer();
    const eRmUpdateOutcome sent = sipRmSendNonBlockingUpdate(ctx, eRmOutgoing, eRmSdpAnswer, nullptr, caller);
    if (sent != eRmUpdateSent)
        notSent(ctx, sent);
}

int uceEventMediaModify_ACK_PostRm_Upd(cSipContext* ctx)
{
    return continueKept(ctx, uceEventMediaModify_ACK_Continue);
}

int uceEventMediaModify_ACK_RmInterface(cSipContext* ctx, const VytComMsg_t* msg, const char* caller)
{
    if (ctx == nullptr || !ctx->isRmActiveInCall() || msg == nullptr)
        return 1;
    const eRmSdpType kind = sipRmToggleSdpType(ctx, true);
    if (kind == eRmSdpAnswer)
    {
        // The acknowledgement answers this leg's offer: the call goes on.
        const eRmUpdateOutcome sent = sipRmSendNonBlockingUpdate(ctx, eRmOutgoing, kind, nullptr, caller);
        if (sent != eRmUpdateSent)
        {
            notSent(ctx, sent);
            return 1;
        }
        return 8;
    }
    // A new offer of the engine waits for the manager.
    if (!ctx->isRmSavedUpdateDataEqNull() && ctx->getRmSavedUpdateData()->blocking())
        return 1;
    const eRmUpdateOutcome sent = sipRmSendUpdate(ctx, uRmId{}, eRmOutgoing, kind, nullptr, caller);
    if (sent != eRmUpdateSent)
    {
        notSent(ctx, sent);
        return 1;
    }
    keepEngineUpdate(ctx, kind, msg, uceEventMediaModify_ACK_PostRm_Upd);
    ctx->setCallState(static_cast<int32_t>(eMediaModify) | static_cast<int32_t>(eRmBlocked), true);
    return 0;
}

void update_sent_2XX_final_response_received_RmInterface(cSipContext* ctx, cUceMediaInfo* info, bool detailed,
                                                         uint32_t traceId, const char* caller)
{
    if (ctx == nullptr || !ctx->isRmActiveInCall())
        return;
    cSdpNegotiator* sdp = info != nullptr ? reinterpret_cast<cSdpNegotiator*>(&info->m_sdpNegotiator) : nullptr;
    // The far end's answer to this side's UPDATE updates the SIP leg.
    const eRmUpdateOutcome sent = sipRmSendNonBlockingUpdate(ctx, eRmIncoming, eRmSdpAnswer, sdp, caller, sdp);
    if (sent != eRmUpdateSent)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceId, "Not able to call sipRmUpdateRequest(..)");
        if (sent == eRmUpdateNotSent && ctx->m_rmReservationId.m_word[0] != 0)
            sipRmFailOpen(ctx, "update request not sent");
        return;
    }
    ctx->getRmSavedUpdateData()->m_flag = true;
}

// ---- the engine leg's alerting and answer ----

namespace
{
// Whether the engine's message may update the engine leg's reservation.
bool engineLegUpdates(cSipContext* ctx, const VytComMsg_t* msg, bool sdpChanged)
{
    return ctx != nullptr && msg != nullptr && sdpChanged && ctx->isRmActiveInCall() &&
           ctx->m_rmReservationId.m_word[0] != 0;
}
} // namespace

bool uceEventAddrComplRmInterface(cSipContext* ctx, const VytComMsg_t* msg, cSip*, bool sdpChanged, const char* caller)
{
    if (!engineLegUpdates(ctx, msg, sdpChanged))
        return true;
    if (ctx->m_rmDummySdpRes != 0)
        return !sipRmReplaceDummyReservation(ctx, msg, sdpChanged, uceEventAddrComplPostRm_Res, caller);
    // The alerting's SDP is passed on at once; the offer or answer it is
    // stays as the last one sent said.
    const eRmSdpType kind = sipRmToggleSdpType(ctx, false);
    const eRmUpdateOutcome sent = sipRmSendNonBlockingUpdate(ctx, eRmOutgoing, kind, nullptr, caller);
    if (sent != eRmUpdateSent)
        notSent(ctx, sent);
    return true;
}

int uceEventAnsPostRm_Upd(cSipContext* ctx)
{
    cRmSavedUpdateData* saved = ctx->getRmSavedUpdateData();
    const VytComMsg_t* msg = saved != nullptr ? saved->getVytMsg() : nullptr;
    if (msg == nullptr)
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    // The answer goes on; the continuation itself reports 0.
    uceEventAnsContinue(ctx, msg, saved->m_flag ? 1 : 0);
    return 0;
}

bool uceEventAnsRmInterface(cSipContext* ctx, const VytComMsg_t* msg, int sendSdp, const cSdpNegotiator* sdp,
                            const char* caller)
{
    if (sdp == nullptr || !sdp->isSdpPresent() || !engineLegUpdates(ctx, msg, sendSdp != 0))
        return true;
    if (ctx->m_rmDummySdpRes != 0)
        return !sipRmReplaceDummyReservation(ctx, msg, true, uceEventAnsPostRm_Res, caller);
    const eRmSdpType kind = sipRmToggleSdpType(ctx, true);
    if (kind == eRmSdpAnswer)
    {
        // The answer to this leg's offer: the call goes on.
        const eRmUpdateOutcome sent = sipRmSendNonBlockingUpdate(ctx, eRmOutgoing, kind, nullptr, caller);
        if (sent != eRmUpdateSent)
            notSent(ctx, sent);
        return true;
    }
    // An ANSWER that makes an offer of its own waits for the manager.
    if (!ctx->isRmSavedUpdateDataEqNull() && ctx->getRmSavedUpdateData()->blocking())
        return true;
    const eRmUpdateOutcome sent = sipRmSendUpdate(ctx, uRmId{}, eRmOutgoing, kind, nullptr, caller);
    if (sent != eRmUpdateSent)
    {
        notSent(ctx, sent);
        return true;
    }
    keepEngineUpdate(ctx, kind, msg, uceEventAnsPostRm_Upd);
    ctx->getRmSavedUpdateData()->m_flag = sendSdp != 0;
    ctx->setCallState(ctx->getBlockedState(false), true);
    return false;
}

int uceEventSetupAckRmInterface(cSipContext* ctx, const char* caller)
{
    if (ctx == nullptr || !ctx->isRmActiveInCall() || ctx->m_rmReservationId.m_word[0] == 0)
        return 1;
    // The manager learns the call's precedence and engine context.
    if (!ctx->isRmSavedUpdateDataEqNull() && ctx->getRmSavedUpdateData()->blocking())
        return 0;
    if (sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpOffer, nullptr, caller, true) == eRmUpdateSent)
    {
        cRmSavedUpdateData* saved = sipRmStoreUpdateRecord(ctx, eRmIncoming, eRmSdpUndefined, false);
        saved->m_reservationId = ctx->m_rmReservationId;
        saved->m_postRmUpdateFunction = sipPostRmReserveUpdateNonBlocking;
    }
    return 0;
}

int suppressINVITEwithNoSDP_Rm_Upd(cSipContext* ctx)
{
    cRmSavedUpdateData* saved = ctx->getRmSavedUpdateData();
    if (saved == nullptr || saved->getMediaInfo() == nullptr)
    {
        UP_TRACE(ctx, SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    return uceEventMWCIMediaMod_suppressINVwithNoSDP_Cont(ctx, saved->getMediaInfo());
}

int suppressINVITEwithNoSDP_RmInterface(cSipContext* ctx, cUceMediaInfo* info, const char* caller)
{
    if (ctx == nullptr || info == nullptr || !ctx->isRmActiveInCall())
        return 8;
    if (!ctx->isRmSavedUpdateDataEqNull() && ctx->getRmSavedUpdateData()->blocking())
        return 8;
    // The MEDIAINFO's offer (this side's cached SDP) goes to the manager
    // first; the MEDIAINFO waits for the answer.
    ctx->setRmAwaitingSdpAnswer();
    const auto* offer = reinterpret_cast<const cSdpNegotiator*>(&info->m_sdpNegotiator);
    const eRmUpdateOutcome sent = sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpOffer, offer, caller);
    if (sent != eRmUpdateSent)
    {
        UP_TRACE(ctx, SIP_TRC_ERROR, "Not able to call sipRmUpdateRequest (..)");
        if (sent == eRmUpdateNotSent && ctx->m_rmReservationId.m_word[0] != 0)
            sipRmFailOpen(ctx, "update request not sent");
        return 8;
    }
    cRmSavedUpdateData* saved = sipRmStoreUpdateRecord(ctx, eRmIncoming, eRmSdpOffer, false);
    saved->setMediaInfo(info);
    saved->m_reservationId = ctx->m_rmReservationId;
    saved->m_postRmUpdateFunction = suppressINVITEwithNoSDP_Rm_Upd;
    ctx->setCallState(ctx->getBlockedState(false), true);
    return 0;
}
