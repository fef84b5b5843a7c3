// The bandwidth steps of the responses to an outgoing INVITE (the updates
// of its provisional and final responses, the late reservation of a
// provisional response or a 200 OK on a leg that has none, their
// continuations) and of a re-INVITE's 200 OK.
#include "sipRmInterface.h"
#include "RmReservation.h"
#include "sipRmData.h"
#include "sipRmRequest.h"
#include "sipContextInfo.h"
#include "sipMsgIds.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "RmMsg.h"
#include "VytCom.h"
#include "sipControl.h"
#include "RmRequests.h"

#include "UceMediaInfo.h"
#include "cSdpNegotiator.h"
#include "sipMediaModMethods.h"
#include "RmReserveRequest.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceProgress.h"
#include "sipCallSetupMethods.h"
#include "sipStateTable.h"

#include <cstring>

#include <memory>
#include <string>

#define SIP_RM_LEAST(name) \
    int name(void* ctx, void* msg) { return HandleUnexpectedEvents(ctx, msg); }

bool sipRmTakeAnsweringReservation(cSipContext* ctx)
{
    if (ctx->m_rmReservationId.m_word[0] == 0 && ctx->getRmContactList() != nullptr)
    {
        const uRmId answered = ctx->SetResIdWhenAnswer();
        const cSipContext::tRmContactList* list = ctx->getRmContactList();
        for (auto it = list->begin(); answered.m_word[0] != 0 && it != list->end(); ++it)
            if (it->m_reservationId.m_word[0] == answered.m_word[0])
            {
                const cEndPointReservation kept = *it;
                ctx->setRmReservationData(kept, ctx->getRmContactSdp(kept), true);
                ctx->removeRmContactList();
                break;
            }
    }
    return ctx->m_rmReservationId.m_word[0] != 0;
}

namespace
{
// The status of the release when a provisional response's engine message
// cannot be sent after its reservation (the engine was not told).
constexpr int kProvisionalNotPassedOn = 503;

// A provisional or final response's update that the call does not wait
// for: 8 sent or nothing to send; 1 the request could not be sent (the
// rest of the call runs without bandwidth management).
// The SDP of the engine message a provisional response became: its
// ADDRCOMPL's, else its PROGRESS's; null without either.
cSdpNegotiator* engineSdpOf(const cRingingData* data)
{
    if (data == nullptr)
        return nullptr;
    if (data->m_addrCompl != nullptr)
        return reinterpret_cast<cSdpNegotiator*>(&data->m_addrCompl->m_sdpNegotiator);
    if (data->m_progress != nullptr)
        return reinterpret_cast<cSdpNegotiator*>(&data->m_progress->m_sdpNegotiator);
    return nullptr;
}

// sdpOut: the SDP of the engine message the response became (or null),
// held to the video granted when the response answers. notSentText: the
// failure's trace (the provisional responses' and the 200 OK's differ).
int responseUpdate(cSipContext* ctx, eRmSdpType kind, const cSdpNegotiator* sdp, const char* caller,
                   cSdpNegotiator* sdpOut, const char* notSentText = "Not able to call sipRmUpdateRequest (..)")
{
    const eRmUpdateOutcome sent = sipRmSendNonBlockingUpdate(ctx, eRmIncoming, kind, sdp, caller, sdpOut);
    if (sent != eRmUpdateNotSent)
        return 8;
    SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "%s", notSentText);
    sipRmFailOpen(ctx, "update request not sent");
    ctx->resetRmActiveInCall();
    return 1;
}

// A response that would need a reservation made only now (the outgoing
// leg was not reserved before its INVITE): it goes on unmetered.
int noReservationYet(cSipContext* ctx, const char* caller)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "%s: RM: no reservation of the outgoing leg, the call goes on without one", caller);
    return 8;
}

// The state a response to the INVITE waits in for the manager: the
// blocked state of the call's state; a call that waits for the answer to
// its PRACK (Call-Proceeding-PRACK-Blocked, which has no blocked state of
// its own) waits as Call-Proceeding - RM-Blocked: the PRACK's timer runs
// on, and the response's continuation waits for that answer again when it
// has not come meanwhile.
int32_t responseBlockedState(cSipContext* ctx)
{
    if (ctx->getCallState() == eCallProceedingPrackBlocked)
        return sipState(eCallProceeding, eRmBlocked);
    return ctx->getBlockedState(false);
}

// The outgoing leg has no reservation yet (its engine SETUP's reserve
// answer could not be read): a response's session is reserved now, late.
// The record of the request, with the continuation that passes the
// response's engine message on; the caller keeps that message in it.
cRmSavedData& newLateReserveRecord(cSipContext* ctx, tPostRmFunction post)
{
    sRmRequestFlag flags;
    flags.m_bits |= RM_RESV_LATE;
    ctx->newRmSavedData(nullptr, 0, flags, eRmIncoming);
    cRmSavedData* saved = ctx->getRmSavedData();
    saved->setPostRmReserveFunction(post);
    return *saved;
}

// Sends the late reserve of that record (sdp null: the call's network
// SDP): 0 the message waits in the blocked state for the reserve answer;
// 1 the request could not be sent (the record goes, the call goes on
// unmetered, with the alarm).
int sendLateReserve(cSipContext* ctx, const cSdpNegotiator* sdp, const char* caller)
{
    sRmRequestFlag flags;
    flags.m_bits |= RM_RESV_LATE;
    if (!sipRmSendIncomingReserve(ctx, sdp, flags, caller))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Not able to call sipRmReserveRequest (..)");
        ctx->deleteRmSavedData();
        ctx->resetRmActiveInCall();
        sipRmFailOpen(ctx, "late reserve request not sent");
        return 1;
    }
    ctx->setCallState(responseBlockedState(ctx), true);
    return 0;
}

// The update of a 183 (or a later 18x) waits: the response's data are kept
// in the update record and the call waits in its blocked state for the
// update answer (0); unchanged media ask nothing (8); 1 the request could
// not be sent (the call goes on unmetered, with the alarm).
int blockingProvisionalUpdate(cSipContext* ctx, const cSdpNegotiator* sdp, const cRingingData& data,
                              tPostRmFunction post, const char* caller)
{
    const eRmSdpType kind = sipRmToggleSdpType(ctx, false);
    const eRmUpdateOutcome sent =
        sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, kind, sdp, caller, false, engineSdpOf(&data));
    if (sent == eRmUpdateUnchanged)
        return 8;
    if (sent == eRmUpdateNotSent)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Not able to call sipRmUpdateRequest (..)");
        sipRmFailOpen(ctx, "update request not sent");
        ctx->resetRmActiveInCall();
        return 1;
    }
    cRmSavedUpdateData* saved = sipRmStoreUpdateRecord(ctx, eRmIncoming, kind, false);
    saved->m_reservationId = ctx->m_rmReservationId;
    saved->setRingingData(data);
    saved->m_postRmUpdateFunction = post;
    ctx->setCallState(responseBlockedState(ctx), true);
    return 0;
}

// A response reaches a call whose provisional response still waits for
// the manager (Call-Proceeding - RM-Blocked): that response's message goes
// on first, through its own continuation, so that the engine has the
// responses in order and none is lost. Its request stays out: an update's
// answer is then taken wherever the call is; a late reservation goes on
// for the newer response (lateOut set). -1 when nothing waited, else the
// continuation's result (not 0: the send failed and released the call).
int passOnWaitingProvisional(cSipContext* ctx, bool& lateOut)
{
    lateOut = false;
    cRmSavedData* reserve = ctx->isRmSavedDataEqNull() ? nullptr : ctx->getRmSavedData();
    cRmSavedUpdateData* update = ctx->isRmSavedUpdateDataEqNull() ? nullptr : ctx->getRmSavedUpdateData();
    const bool ofReserve = reserve != nullptr && reserve->getRingingData() != nullptr;
    const bool ofUpdate =
        !ofReserve && update != nullptr && update->blocking() && update->getRingingData() != nullptr;
    if (!ofReserve && !ofUpdate)
        return -1;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "RM: a response while the provisional response waits for the manager: its message goes on first");
    ctx->reSetSipRmSubState();
    const int sent = ofUpdate ? update->m_postRmUpdateFunction(ctx) : reserve->getPostRmReserveFunction()(ctx);
    if (ofUpdate)
    {
        update->clearRingingData();
        update->m_postRmUpdateFunction = sipPostRmReserveUpdateNonBlocking;
    }
    else
        reserve->clearRingingData();
    lateOut = ofReserve;
    return sent;
}

// updatePost: the continuation of an update the response waits for (null:
// its update is not waited for).
int provisionalStep(cSipContext* ctx, cSdpNegotiator* sdp, const char* caller, const cRingingData* data,
                    tPostRmFunction post, tPostRmFunction updatePost = nullptr)
{
    bool lateOut = false;
    const int passed = passOnWaitingProvisional(ctx, lateOut);
    if (passed > 0)
        return 0;
    if (lateOut && data != nullptr)
    {
        // The newer response waits for the reservation still out.
        cRmSavedData* out = ctx->getRmSavedData();
        out->setRingingData(*data);
        out->setPostRmReserveFunction(post);
        ctx->setCallState(responseBlockedState(ctx), true);
        return 0;
    }
    if (!ctx->isRmActiveInCall() || sdp == nullptr || !sdp->isSdpPresent())
        return 8;
    if (sipRmTakeAnsweringReservation(ctx))
    {
        // An update already awaited keeps its record; this one is not
        // waited for.
        const bool awaited = !ctx->isRmSavedUpdateDataEqNull() && ctx->getRmSavedUpdateData()->blocking();
        if (updatePost != nullptr && data != nullptr && !awaited)
            return blockingProvisionalUpdate(ctx, sdp, *data, updatePost, caller);
        return responseUpdate(ctx, sipRmToggleSdpType(ctx, false), sdp, caller, engineSdpOf(data));
    }
    if (ctx->getRmContactList() != nullptr || data == nullptr)
        return noReservationYet(ctx, caller);
    newLateReserveRecord(ctx, post).setRingingData(*data);
    return sendLateReserve(ctx, sdp, caller);
}

// The continuation of a provisional response that waited for its late
// reservation or its update: its kept engine message goes on as the
// response's step would have sent it; a send that fails releases the
// call, as there.
int resumeProvisional(cSipContext* ctx, cRingingData* data, int (*resume)(cSipContext*, cRingingData*))
{
    if (data == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    const int result = resume(ctx, data);
    if (result != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "RM: the provisional response could not be passed on after its reservation. Release call.");
        ctx->sipVytTmCancelTimer(false);
        ctx->sipReleaseCall(nullptr, kProvisionalNotPassedOn, 0, 16, 0, std::string());
    }
    return result;
}
} // namespace

int sipResponseRingingRmInterface(cSipContext* ctx, cSdpNegotiator* sdp, cSip*, const char* caller,
                                  cRingingData* data)
{
    return provisionalStep(ctx, sdp, caller, data, sipResponseRingingPostRm_Res);
}

int sipResponse18XRmInterface(cSipContext* ctx, cSdpNegotiator* sdp, cSip*, const char* caller, cRingingData* data)
{
    return provisionalStep(ctx, sdp, caller, data, sipResponse18XPostRm_Res, sipResponse18XPostRm_Upd);
}

namespace
{
cRingingData* reserveKept(cSipContext* ctx)
{
    const cRmSavedData* saved = ctx->getRmSavedData();
    return saved != nullptr ? saved->getRingingData() : nullptr;
}
} // namespace

int sipResponseRingingPostRm_Res(cSipContext* ctx)
{
    return resumeProvisional(ctx, reserveKept(ctx), sipResponseRingingContinue);
}

int sipResponse18XPostRm_Res(cSipContext* ctx) { return resumeProvisional(ctx, reserveKept(ctx), sipResponse18XContinue); }

int sipResponse18XPostRm_Upd(cSipContext* ctx)
{
    const cRmSavedUpdateData* saved = ctx->isRmSavedUpdateDataEqNull() ? nullptr : ctx->getRmSavedUpdateData();
    return resumeProvisional(ctx, saved != nullptr ? saved->getRingingData() : nullptr, sipResponse18XContinue);
}

namespace
{
// The ANSWER of a 200 OK waits in a late reserve record for its answer.
void keepAnswer(cRmSavedData& saved, const cUceAnswer& answer)
{
    saved.setVytMsg(0, VYT_COM_MSG_VERSION, &answer, static_cast<int>(sizeof answer));
    saved.setOfferSentAnswerPending(true);
    saved.setPostRmReserveFunction(sipResponse200OKPostRm_Res);
}
} // namespace

int sipResponse200OKRmInterface(cSipContext* ctx, cSip*, bool sdpChanged, const char* caller, cUceAnswer* answer)
{
    if (!ctx->isRmActiveInCall())
        return 8;
    const bool reserved = sipRmTakeAnsweringReservation(ctx);
    const bool none = !reserved && ctx->getRmContactList() == nullptr;
    cRmSavedData* out = ctx->getRmSavedData();
    if (none && answer != nullptr && out != nullptr && out->flag(RM_RESV_LATE))
    {
        // The late reservation of a provisional response is still out (its
        // message went on ahead of this answer): the ANSWER waits for it.
        keepAnswer(*out, *answer);
        ctx->setCallState(responseBlockedState(ctx), true);
        return 0;
    }
    if (!sdpChanged)
        return 8;
    if (none)
    {
        if (answer == nullptr)
            return noReservationYet(ctx, caller);
        keepAnswer(newLateReserveRecord(ctx, sipResponse200OKPostRm_Res), *answer);
        return sendLateReserve(ctx, nullptr, caller);
    }
    return responseUpdate(ctx, sipRmToggleSdpType(ctx, true), nullptr, caller,
                          answer != nullptr ? reinterpret_cast<cSdpNegotiator*>(&answer->m_sdpNegotiator) : nullptr,
                          "Not able to call sipRmUpdateReques (..)");
}

int sipResponse200OKRmBlocked(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
        return 1;
    bool lateOut = false;
    const bool updateOut = !ctx->isRmSavedUpdateDataEqNull();
    const int passed = passOnWaitingProvisional(ctx, lateOut);
    // A send that failed released the call: the 200 OK is not taken.
    if (passed > 0)
        return passed;
    const int rc = sipResponse200OK(c, m);
    // What the engine sent while the call waited for an update runs now
    // that it waits no more.
    if (passed == 0 && !lateOut && updateOut && (ctx->getCallState() & 0xFF) == 0)
        ctx->processRmQueuedEvents();
    return rc;
}

bool sipRmAnswerKept(cSipContext* ctx)
{
    const cRmSavedData* saved = ctx != nullptr && !ctx->isRmSavedDataEqNull() ? ctx->getRmSavedData() : nullptr;
    return saved != nullptr && saved->getPostRmReserveFunction() == sipResponse200OKPostRm_Res;
}

bool sipRmTakeAnsweredLeg(cSipContext* ctx)
{
    if (!sipRmAnswerKept(ctx))
        return false;
    // A 200 OK that brought the offer left its ACK to the engine's answer,
    // which will not come now.
    if (ctx->m_bits.m_delayedMediaStream != 0)
        sipResponse200OK_SendAck(ctx, true);
    ctx->setCallState(eCompleted, true);
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "RM: the far end answered while its reservation was awaited: the call ends with a BYE");
    return true;
}

int sipResponse200OKPostRm_Res(cSipContext* ctx)
{
    cRmSavedData* saved = ctx->getRmSavedData();
    const VytComMsg_t* kept = saved != nullptr ? saved->getVytMsg() : nullptr;
    if (kept == nullptr || kept->length != static_cast<int32_t>(sizeof(cUceAnswer)))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    auto answer = std::make_unique<cUceAnswer>();
    std::memcpy(static_cast<void*>(answer.get()), kept->data, sizeof(cUceAnswer));
    return sipResponse200OKContinue(ctx, *answer);
}

int sipResponse200OK_MediaModifyPostRm_Upd(cSipContext* ctx)
{
    cRmSavedUpdateData* saved = ctx->getRmSavedUpdateData();
    if (saved == nullptr || saved->getMediaInfo() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    // Only a record marked to go on resumes the 200 OK's step.
    if (!saved->m_flag)
        return 0;
    return sipResponse200OK_MediaModifyContinue(ctx, saved->getMediaInfo(), true);
}

int sipResponse200OK_MediaModifyRmInterface(cSipContext* ctx, cUceMediaInfo* info, const char* caller)
{
    if (!ctx->isRmActiveInCall() || info == nullptr)
        return 1;
    auto* sdp = reinterpret_cast<cSdpNegotiator*>(&info->m_sdpNegotiator);
    const eRmSdpType kind = sipRmToggleSdpType(ctx, true);
    // The far end's 200 OK to a re-INVITE without SDP holds its offer: the
    // MEDIAINFO waits for the manager.
    if (ctx->m_bits.m_offerExpected == 0)
    {
        const eRmUpdateOutcome sent = sipRmSendNonBlockingUpdate(ctx, eRmIncoming, kind, sdp, caller, sdp);
        if (sent == eRmUpdateSent)
            return 8;
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Not able to call sipRmUpdateReques (..)");
        if (sent == eRmUpdateNotSent)
            sipRmFailOpen(ctx, "update request not sent");
        return 1;
    }
    if (!ctx->isRmSavedUpdateDataEqNull() && ctx->getRmSavedUpdateData()->blocking())
        return 1;
    const eRmUpdateOutcome sent = sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, kind, sdp, caller);
    if (sent != eRmUpdateSent)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Not able to call sipRmUpdateReques (..)");
        if (sent == eRmUpdateNotSent)
            sipRmFailOpen(ctx, "update request not sent");
        return 1;
    }
    cRmSavedUpdateData* saved = sipRmStoreUpdateRecord(ctx, eRmIncoming, kind, true);
    saved->setMediaInfo(info);
    saved->m_reservationId = ctx->m_rmReservationId;
    saved->m_postRmUpdateFunction = sipResponse200OK_MediaModifyPostRm_Upd;
    ctx->setCallState(responseBlockedState(ctx), true);
    return 0;
}



void cSipContext::sipRmUpdateRequestRevert(const char* caller)
{
    if (m_bits.m_rmActiveInCall == 0)
        return;
    if (!sipRmSendRevertUpdate(this, caller))
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "Not able to call sipRmUpdateRequestRevert (..)");
}

// One release request per reservation set, under the release answer
// timer: resId alone, or the call's reservation id and then every contact
// reservation but keepId. false when sent (the call then waits for the
// answer), true when nothing was to be released or it could not be sent.
// A release that cannot be sent discards the call's bandwidth data (the
// reservations are left to the manager's audit): nothing of the call waits
// for an answer that will not come.
bool cSipContext::sipSendReleaseResourceRequest(const char* caller, const uRmId& releaseId, const uRmId& keepId)
{
    const bool traced = isCallTraced();
    const char* who = caller != nullptr ? caller : "";
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "sipSendReleaseResourceRequest called from: %s. Callstate = %s%s",
                   who, sipStateName(m_state), sipSubStateName(m_state));
    if (m_bits.m_rmResourceRelRequestSent != 0)
        return false;
    cReleaseResourceRequest request;
    request.m_sourceId = rmIdOf(static_cast<uint64_t>(static_cast<int64_t>(m_index)));
    request.m_callIdentity = sipRmCallIdentityOf(*this);
    request.m_senderAlias = sipRmSenderAlias();
    auto add = [&](const uRmId& id) {
        if (id.m_word[0] == 0)
            return;
        for (const uRmId& have : request.getReservationIds())
            if (have.m_word[0] == id.m_word[0])
                return;
        if (request.addReservationId(id))
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Resource Release Request, Res. Id: %lld, Src. Id: %lld",
                           static_cast<long long>(id.m_word[0]), static_cast<long long>(m_index));
    };
    if (releaseId.m_word[0] != 0)
        add(releaseId);
    else
    {
        add(m_rmReservationId);
        if (m_rmContactList != nullptr)
            for (const cEndPointReservation& r : *m_rmContactList)
                if (keepId.m_word[0] == 0 || r.m_reservationId.m_word[0] != keepId.m_word[0])
                    add(r.m_reservationId);
        // A keyset line call ending during a takeover also holds the
        // reservation of the held device.
        add(m_rmSavedReservationId);
    }
    if (request.getReservationIds().empty())
    {
        // Nothing of the call is left at the manager: its bandwidth data go.
        auto none = [](const uRmId& id) { return id.m_word[0] == 0 && id.m_word[1] == 0 && id.m_word[2] == 0; };
        if (none(releaseId) && none(m_rmReservationId) && none(m_rmSavedReservationId) && m_rmContactList == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "SendRmRequest not succeeded. No resource Id's found to release.");
            resetAllRmData();
        }
        return true;
    }
    // The timer of this request: a call may hold one of an earlier request
    // of the kind too, which a failed send must leave running.
    VytTmTimerId timer{};
    if (sipVytTmCreateTimer(SIP_TIMER_RM_RELEASE_RESPONSE, sipControl.m_start.rmResponseTimer, &timer) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "(%s) RM: release answer timer not started, nothing sent",
                       who);
        return true;
    }
    // A new release is sent again after its first time-out, whatever an
    // earlier release of the call went through.
    m_bits.m_rmReleasePending = 0;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Sending Resource Release Request: call-Id=%s, ctxIndex=%d",
                   getCallId(), m_index);
    if (RM::SendRmRequest(eRmTargetBandwidthManager, eRmReleaseRequest, &request) != 0)
    {
        resetAllRmData();
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "iRm SendRmRequest failed (Release). Deleted all data.");
        sipVytTmCancelTimer(SIP_TIMER_RM_RELEASE_RESPONSE, timer);
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "RM: Release Resource Request failed");
        return true;
    }
    m_bits.m_rmResourceRelRequestSent = 1;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "setRmResourceRelRequestSent");
    return false;
}

// Every reservation of the call: the reservation id alone, or with a
// contact list the reservation id (unless it is one of the contacts) and
// then every contact reservation.
bool cSipContext::sipSendReleaseResourceRequest(const char* caller)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "sipSendReleaseResourceRequest called from: %s",
                   caller != nullptr ? caller : "");
    // The request itself is traced as this form's (its caller is named
    // above).
    static const char* const self = "sipSendReleaseResourceRequest";
    if (m_rmSavedReservationId.m_word[0] != 0)
        return sipSendReleaseResourceRequest(self, uRmId{}, uRmId{});
    if (m_rmContactList == nullptr)
    {
        if (m_rmReservationId.m_word[0] == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "No resources to release in this case.");
            return true;
        }
        return sipSendReleaseResourceRequest(self, m_rmReservationId, uRmId{});
    }
    if (m_rmReservationId.m_word[0] != 0 && findRmContactResId(&m_rmReservationId, false))
        reSetRmReservationId();
    if (m_rmContactList->empty())
        return false;
    return sipSendReleaseResourceRequest(self, uRmId{}, uRmId{});
}



