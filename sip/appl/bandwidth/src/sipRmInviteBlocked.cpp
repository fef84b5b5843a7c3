// An incoming INVITE that waits for its reservation (state Initial -
// RM-Blocked): the hook that asks, the continuation that sends the kept
// SETUP, the reserve answer, the reserve time-out and a CANCEL while it
// waits; the answer of a call that is being released.
#include "sipRmInterface.h"

#include "RmReservation.h"
#include "UceMediaInfo.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipCallSetupMethods.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipMethodHndlrUtils.h"
#include "sipMsgIds.h"
#include "sipRmData.h"
#include "sipRmRequest.h"
#include "sipSdp.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <cstring>
#include <memory>
#include <string>

#define BL_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

namespace
{
// The refusal of a waiting INVITE per reduced answer code: status, Warning
// text (null: none), warning code. Status 0: the call goes on unmetered.
struct sInviteRefusal
{
    int32_t code;
    int status;
    const char* warning;
};
constexpr sInviteRefusal kInviteRefusals[] = {
    {eRmInsufficientResources, 606, "Resource Mgr: No Resource Available."},
    {eRmNoVideoRoom, 606, "Resource Mgr: No Resource Available."},
    {eRmOverloaded, 503, "Resource Mgr: In overload."},
    {eRmNoAllowedCodec, 488, nullptr},
};

const sInviteRefusal* refusalOf(int32_t code)
{
    for (const sInviteRefusal& r : kInviteRefusals)
        if (r.code == code)
            return &r;
    return nullptr;
}


} // namespace

void sipRmReleaseAnswered(cSipContext* ctx, const cReserveResourceResponse& answer, const char* caller)
{
    cReleaseResourceRequest request;
    request.m_sourceId = rmIdOf(static_cast<uint64_t>(static_cast<int64_t>(ctx->getIndex())));
    request.m_callIdentity = sipRmCallIdentityOf(*ctx);
    request.m_senderAlias = sipRmSenderAlias();
    for (int i = 0; i < answer.getReservationCount(); ++i)
    {
        const cEndPointReservation& r = answer.getReservation(i);
        if (r.m_reservationId.m_word[0] != 0)
            request.addReservationId(r.m_reservationId);
    }
    if (request.getReservationIds().empty())
        return;
    if (RM::SendRmRequest(eRmTargetBandwidthManager, eRmReleaseRequest, &request) != 0)
        BL_TRACE(ctx, SIP_TRC_ERROR, "(%s) RM: Release Resource Request failed", caller);
}
namespace
{
void releaseAnswered(cSipContext* ctx, const cReserveResourceResponse& answer, const char* caller)
{
    sipRmReleaseAnswered(ctx, answer, caller);
}
// The same for an answer as it arrived (nothing when it cannot be read).
void releaseAnswered(cSipContext* ctx, const VytComMsg_t* msg, const char* caller)
{
    if (msg == nullptr || msg->data == nullptr)
        return;
    if (const std::unique_ptr<cReserveResourceResponse> answer = sipRmDecodeReserve(msg))
        releaseAnswered(ctx, *answer, caller);
}
// A reserve answer no step waits for any more (the call is being released,
// or it went on without the answer) is still read and reported as every
// answer is: the time-out it ends, the reservations it names, the errors
// of the manager among them and the code they come to. Nothing of it is
// acted on here. The code the answer comes to is given back (-1 when the
// answer cannot be read).
int reportUnawaitedAnswer(cSipContext* ctx, const VytComMsg_t& msg, const cRmSavedData* saved)
{
    if (ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE) != 0)
        BL_TRACE(ctx, SIP_TRC_INFO, "Resource Reserve Response: Ignore the time out for this timer; It was Canceled by "
                                    "resource response handling.");
    const std::unique_ptr<cReserveResourceResponse> answer = sipRmDecodeReserve(&msg);
    if (answer == nullptr)
    {
        BL_TRACE(ctx, SIP_TRC_ERROR, "Resource Reserve Response decode failed - msg length: %d; Continuing call with "
                                     "no Resource Management", msg.length);
        return -1;
    }
    sipRmTraceLogReserveResponse(ctx, *answer);
    return sipRmReduceResponseCodes(*answer, ctx, saved != nullptr ? saved->getLeg() : eRmIncoming);
}

// The reservations of an accepted answer become the call's, so that the
// call's own release names them; a refused answer's go back at once, as
// for any refusal.
void keepOrReleaseAnswered(cSipContext* ctx, const VytComMsg_t& msg, int code, const char* caller)
{
    const std::unique_ptr<cReserveResourceResponse> answer = sipRmDecodeReserve(&msg);
    if (answer == nullptr)
        return;
    if (code == eRmOk)
        sipRmKeepReservations(ctx, *answer);
    else
        releaseAnswered(ctx, *answer, caller);
}

bool holdsReservations(const cSipContext& ctx)
{
    return ctx.m_rmReservationId.m_word[0] != 0 || ctx.m_rmSavedReservationId.m_word[0] != 0 ||
           ctx.getRmContactList() != nullptr;
}
} // namespace

void sipRmFinishCall(cSipContext* ctx)
{
    ctx->resetAllRmData();
    ctx->setCallState(eTerminated, true);
    ctx->sipPerformCleanup(true, true, true);
}


// The continuation of a waiting INVITE: its kept SETUP goes to the engine.
int sipMethodInvitePostRm_Res(cSipContext* ctx)
{
    cRmSavedData* saved = ctx->getRmSavedData();
    if (saved == nullptr)
    {
        BL_TRACE(ctx, SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    if (saved->getUceSetup() == nullptr)
    {
        BL_TRACE(ctx, SIP_TRC_ERROR, "LVL1:!!! UceSetup pointer NULL!!!");
        return 0;
    }
    return sipMethodInviteContinue(ctx, saved->getUceSetup(), 0);
}

// Sends the incoming leg's reserve and holds the INVITE until its answer
// (state Initial, RM-blocked); a reserve that cannot be sent lets the call
// go on unmanaged. 0 when held, 1 when management ended.
static int sendReserveAndBlock(cSipContext* ctx, const cSdpNegotiator* offer, const char* caller)
{
    if (!sipRmSendIncomingReserve(ctx, offer, sRmRequestFlag{}, caller))
    {
        BL_TRACE(ctx, SIP_TRC_ERROR, "Not able to call sipRmReserveRequest (..)");
        ctx->deleteRmSavedData();
        ctx->resetRmActiveInCall();
        sipRmFailOpen(ctx, "reserve request not sent");
        return 1;
    }
    ctx->setCallState(static_cast<int32_t>(eInitial) | static_cast<int32_t>(eRmBlocked), true);
    return 0;
}

int sipMethodInviteRmInterface(cSipContext* ctx, const cUceSetup* setup, const char* caller)
{
    ctx->setIsRmActiveInCall();
    if (!ctx->isRmActiveInCall())
        return 1;
    static_assert(sizeof setup->m_sdpNegotiator == sizeof(cSdpNegotiator));
    const auto* offer = reinterpret_cast<const cSdpNegotiator*>(&setup->m_sdpNegotiator);
    // An INVITE without SDP tells its session through the dummy offer.
    cSdpNegotiator dummy;
    dummy.clear();
    if (offer->isSdpPresent())
    {
        // The peer's offer goes to the manager: what this leg sends next is
        // the answer to it.
        ctx->setRmAwaitingSdpAnswer();
    }
    else if (sipRmDummyOfferOf(*setup, dummy))
        offer = &dummy;
    else
    {
        // Nothing to reserve: the INVITE goes on as one whose reserve
        // could not be sent.
        BL_TRACE(ctx, SIP_TRC_INFO, "RM enabled but sdp nor sessionId/versionId available.");
        ctx->resetRmActiveInCall();
        BL_TRACE(ctx, SIP_TRC_ERROR, "Not able to call sipRmReserveRequest (..)");
        return 1;
    }
    ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmIncoming);
    cRmSavedData* saved = ctx->getRmSavedData();
    saved->setRmSavedData(setup, eRmIncoming, 0);
    // The outgoing leg names the call as this leg does: the engine passes
    // the identity on with the SETUP.
    const std::string identity = sipRmCallIdentityOf(*ctx);
    cUceSetup* kept = saved->getUceSetup();
    std::memset(kept->m_bwCallIdentity, 0, sizeof kept->m_bwCallIdentity);
    std::memcpy(kept->m_bwCallIdentity, identity.data(), identity.size());
    saved->setPostRmReserveFunction(sipMethodInvitePostRm_Res);
    return sendReserveAndBlock(ctx, offer, caller);
}

// The continuation of a waiting media-redirect INVITE: its kept
// redirection acknowledgement goes to the engine.
int sipMethodInviteMediaInfoPostRm_Res(cSipContext* ctx)
{
    cRmSavedData* saved = ctx->getRmSavedData();
    if (saved == nullptr)
    {
        BL_TRACE(ctx, SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    const VytComMsg_t* kept = saved->getVytMsg();
    if (kept == nullptr || kept->data == nullptr || kept->length != static_cast<int32_t>(sizeof(cUceMediaInfo)))
    {
        BL_TRACE(ctx, SIP_TRC_ERROR, "!!! UceMediaInfo pointer NULL!!!");
        return 0;
    }
    auto info = std::make_unique<cUceMediaInfo>();
    std::memcpy(static_cast<void*>(info.get()), kept->data, sizeof(cUceMediaInfo));
    return sipMethodInviteMediaInfoContinue(ctx, info.get());
}

int sipMethodInviteMediaInfoRmInterface(cSipContext* ctx, const cUceMediaInfo* info, const char* caller)
{
    ctx->setIsRmActiveInCall();
    if (!ctx->isRmActiveInCall() || ctx->getSdpMsg() == nullptr || info == nullptr)
        return 1;
    ctx->setRmAwaitingSdpAnswer();
    ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmIncoming);
    cRmSavedData* saved = ctx->getRmSavedData();
    saved->setVytMsg(UCE_MSGTYPE_MEDIAINFO, VYT_COM_MSG_VERSION, info, static_cast<int>(sizeof(cUceMediaInfo)));
    saved->setPostRmReserveFunction(sipMethodInviteMediaInfoPostRm_Res);
    // The INVITE's offer, as the network side of the call keeps it.
    return sendReserveAndBlock(ctx, nullptr, caller);
}

int handleRmReserveResponseInitialBlocked(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ctx Pointer received");
        return 1;
    }
    if (msg == nullptr)
        BL_TRACE(ctx, SIP_TRC_ERROR, "NULL message Pointer received");
    if (!sipRmTakeReserveAnswer(ctx, msg))
        return 1;
    const std::unique_ptr<cReserveResourceResponse> answer = sipRmDecodeReserve(msg);
    if (answer != nullptr)
        sipRmTraceLogReserveResponse(ctx, *answer);
    if (answer == nullptr)
    {
        BL_TRACE(ctx, SIP_TRC_ERROR, "Resource Reserve Response decode failed - msg length: %d; Continuing call with "
                                     "no Resource Management", msg->length);
        sipRmFailOpen(ctx, "reserve answer not decodable");
        ctx->resetRmActiveInCall();
        const int rc = cRmSavedData::callPostRmReserveFunctionPtr(ctx);
        return rc;
    }
    int32_t code = sipRmReduceResponseCodes(*answer, ctx, eRmIncoming);
    BL_TRACE(ctx, SIP_TRC_INFO, "Resource Reserve Response: %d reservation(s), Response: %d",
             answer->getReservationCount(), code);
    if (code != eRmOk)
        BL_TRACE(ctx, SIP_TRC_INFO, "(%s) response != eRmOk. rmMsg.getNumEpRservations (): %d",
                 "handleRmReserveResponse", answer->getReservationCount());
    // The reroute attributes are kept for outgoing reservations only (the
    // look-up says so for this one).
    if (code == eRmInsufficientResources)
        sipRmKeepRerouteAttributes(ctx, *answer);
    if (code != eRmOk && sipCmnControl.isMLPPEnabled())
    {
        ctx->m_rPriority.m_asacPolicy = answer->m_asacFlag != 0 ? 1 : 0;
        BL_TRACE(ctx, SIP_TRC_INFO,
                 answer->m_asacFlag != 0 ? "(%s) MLPP feature is enabled and policy used for CAC is marked for ASAC"
                                         : "(%s) MLPP feature is enabled but policy used for CAC is not marked for ASAC",
                 "handleRmReserveResponseInitialBlocked");
    }
    // An offer of pre-emption counts only with a list of calls, precedence
    // on and an ASAC policy: otherwise it is a refusal for want of room.
    if (code == eRmPreemptableCalls && (answer->m_preemption.m_calls.empty() || !sipRmMlppAndAsac(ctx)))
    {
        BL_TRACE(ctx, SIP_TRC_INFO, "(%s) MLPP: response is eRmPreemptableCalls but no preemptable call list is provided. "
                                    "Overwritting with eRmInsufficientResources", "handleRmReserveResponseInitialBlocked");
        code = eRmInsufficientResources;
    }
    if (code == eRmOk)
    {
        // The one reservation is the call's, with the SDP the manager
        // gave it.
        sipRmKeepReservations(ctx, *answer);
        if (ctx->getRmContactList() != nullptr)
        {
            // The caller is one endpoint: more than one reservation is not
            // kept; all of them go back and the call is not metered.
            BL_TRACE(ctx, SIP_TRC_ERROR, "Only 1 reservation is expected, but received more. All RM resources will "
                                         "be released. Continue...");
            ctx->removeRmContactList();
            releaseAnswered(ctx, *answer, "handleRmReserveResponseInitialBlocked");
            ctx->resetRmActiveInCall();
        }
        return cRmSavedData::callPostRmReserveFunctionPtr(ctx);
    }
    releaseAnswered(ctx, *answer, "handleRmReserveResponseInitialBlocked");
    if (code == eRmNoReservation)
    {
        ctx->setRmNoResourceManager();
        BL_TRACE(ctx, SIP_TRC_INFO, "The SDP is not unique");
    }
    const sInviteRefusal* refusal = refusalOf(code);
    if (refusal == nullptr)
    {
        BL_TRACE(ctx, SIP_TRC_INFO, "Continuing call with no Resource Management");
        sipRmFailOpen(ctx, "reserve answer refused without a SIP refusal");
        ctx->resetRmActiveInCall();
        return cRmSavedData::callPostRmReserveFunctionPtr(ctx);
    }
    ctx->removeRmContactList();
    ctx->resetRmActiveInCall();
    ctx->deleteRmSavedData();
    if (refusal->status == 606 && sipRmMlppAndAsac(ctx))
    {
        BL_TRACE(ctx, SIP_TRC_INFO, "(%s) MLPP: RM returned Insufficient Resources. Rejecting call with 488 and Warning "
                                    "header", "handleRmReserveResponseInitialBlocked");
        const int rc = ctx->sipbuildAndSendErrMsg(488, "INVITE", "Insufficient Bandwidth", 370);
        if (rc == 0)
            ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
        return rc;
    }
    const int rc = ctx->sipbuildAndSendErrMsg(refusal->status, "INVITE", refusal->warning, 399);
    if (rc == 0)
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    return rc;
}

// The reserve answer did not come in time: the INVITE goes on unmetered.
int sipRmReserveTimeoutInitialBlocked(cSipContext* ctx) { return sipRmReserveTimeoutBlocked(ctx); }

int sipRmReserveTimeoutBlocked(cSipContext* ctx)
{
    if (ctx->isRmSavedDataEqNull())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "RM: sipCtx->getRmSavedData (..) returned NULL. The data may be deleted in the response "
                       "handling.");
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "RM: An reserve request will not be sent, because data are missing.");
        return 0;
    }
    // The call goes on without the manager; the report is written when a
    // reserve request went out under this timer.
    sipRmCountFailOpen();
    if (ctx->m_bits.m_rmReservePending != 0)
        sipRmResponseLogError(ctx, "SIP_TIMER_RM_RESERVE_RESPONSE",
                              RM::toString(ctx->getRmSavedData()->getLeg()));
    ctx->m_bits.m_rmReservePending = 0;
    ctx->resetRmActiveInCall();
    if (ctx->reSetSipRmSubState() != 0)
    {
        // The waiting step goes on; a reservation that still comes is
        // given back in the call's name.
        sipRmRememberEndedCall(*ctx);
        return cRmSavedData::callPostRmReserveFunctionPtr(ctx);
    }
    if (ctx->isReleaseRmCallState())
    {
        // The release waited for the answer: it goes on without it.
        ctx->deleteRmSavedData();
        ctx->processRmQueuedEvents();
        ctx->sipRmPerformCleanUp(false);
    }
    ctx->deleteRmSavedData();
    return 0;
}

// A CANCEL while the INVITE waits for its reservation: the CANCEL is
// recorded and answered 200 through the application, the INVITE gets its
// 487, and the call waits (Terminating - Wait for RM) for the manager's
// reserve answer, which asks for the release of what it reserved; the
// release answer (or its time-out) lets the deferred clean-up run. A
// reserve time-out cleans up at once.
int sipMethodCancelRmBlocked(void* c, void* m)
{
    cSipContext* ctx = sipActionContext(c, "NULL ctx Pointer received");
    if (ctx == nullptr)
        return 1;
    ctx->reSetSipRmSubState();
    sipMethodCancel_Terminated(ctx, m);
    ctx->sipbuildAndSendErrMsg(487, "INVITE", nullptr, 399);
    ctx->setRmPerformCleanUp();
    ctx->setCallState(static_cast<int32_t>(eTerminating) | static_cast<int32_t>(eWaitForRm), true);
    return 0;
}

// A reserve answer for a call that is being released: what it reserved goes
// back. A call whose clean-up waits for the manager releases it as its own
// and is finished by the release answer (or the release time-out); at once
// when nothing was reserved.
int handleRmReserveResponseTerminating(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ctx Pointer received");
        return 1;
    }
    if (msg == nullptr)
    {
        // Nothing of the answer is known: the call's bandwidth data go.
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        BL_TRACE(ctx, SIP_TRC_ERROR, "NULL message Pointer received");
        ctx->resetAllRmData();
        return 1;
    }
    static const char* const self = "handleRmReserveResponseTerminating";
    const int32_t waitingForRm = static_cast<int32_t>(eTerminating) | static_cast<int32_t>(eWaitForRm);
    const cRmSavedData* saved = ctx->isRmSavedDataEqNull() ? nullptr : ctx->getRmSavedData();
    const int code = reportUnawaitedAnswer(ctx, *msg, saved);
    if (saved == nullptr)
    {
        const int32_t state = ctx->getCallState();
        BL_TRACE(ctx, SIP_TRC_INFO, "Resource Reserve Response received after call continued (timeout) in state: %s%s",
                 sipStateName(state), sipSubStateName(state));
    }
    const bool awaited = saved != nullptr;
    const tPostRmFunction step = awaited ? saved->getPostRmReserveFunction() : nullptr;
    ctx->deleteRmSavedData();
    // A call that waits for the manager with its clean-up deferred (its
    // CANCEL or the engine's RELEASE came while it waited) takes what was
    // reserved as its own and gives it back with its release; any other
    // gives the answered reservations back at once.
    const bool deferred = ctx->isRmPerformCleanUp() && ctx->getCallState() == waitingForRm;
    if (deferred && awaited)
        keepOrReleaseAnswered(ctx, *msg, code, self);
    else
        releaseAnswered(ctx, msg, self);
    // A step that waited held the engine's messages back: they are run now
    // (no record, or one of a request not waited for, held none).
    if (step != nullptr && step != sipPostRmReserveUpdateNonBlocking && step != sipPostRmReserveFunctionDummy)
        ctx->processRmQueuedEvents();
    if (!deferred || ctx->getCallState() != waitingForRm)
        return 0;
    // The release answer, or the release time-out, finishes the call; with
    // nothing left to release it is finished now.
    int rc = 0;
    if (holdsReservations(*ctx))
    {
        ctx->sipSendReleaseResourceRequest(self);
        if (ctx->isRmResourceRelRequestSent())
            return 0;
        rc = 1;
    }
    sipRmFinishCall(ctx);
    return rc;
}

// A reserve answer after the call went on without one (its time-out ran):
// the reservations it made go back; the call stays unmetered.
int handleRmReserveResponseLate(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr)
        return 1;
    // No step of these states waits for a reserve answer.
    if (msg != nullptr)
        reportUnawaitedAnswer(ctx, *msg, nullptr);
    ctx->deleteRmSavedData();
    const int32_t state = ctx->getCallState();
    BL_TRACE(ctx, SIP_TRC_INFO, "Resource Reserve Response received after call continued (timeout) in state: %s%s",
             sipStateName(state), sipSubStateName(state));
    releaseAnswered(ctx, msg, "handleRmReserveResponseLate");
    ctx->resetRmActiveInCall();
    return 0;
}

// An engine message reaches a call that waits for the bandwidth manager:
// it is held back until the call goes on. One the full hold-back queue
// cannot take would be lost, and the call could no longer follow the
// engine: the call is released instead.
int uceEventQMediaMsgRmBlocked(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
        return 1;
    const int queuedBefore = ctx->queuedMediaCount();
    if (uceEventQMediaMsg(c, m) == 0 || queuedBefore < kRmHeldBackMessages)
        return 0;
    BL_TRACE(ctx, SIP_TRC_ERROR, "RM: engine message lost while waiting for the bandwidth manager (%d held back): "
                                 "call released", queuedBefore);
    ctx->reSetSipRmSubState();
    ctx->sipReleaseCall(nullptr, 500, 0, 41, 0, std::string());
    return 0;
}
