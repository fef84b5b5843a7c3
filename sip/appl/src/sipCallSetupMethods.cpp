// Actions of the call set-up: the incoming INVITE and its continuation, responses to an
// outgoing INVITE, the 200 OK and its ACK.
#include "sipCallSetupMethods.h"

#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogMsg.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessage.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include "headerFields.h"

#include <cstring>
#include <memory>

namespace
{
// The context must be non-null and free of side effects, as it is evaluated twice. Methods that
// may get a null context trace with SIP_TRACE until they have checked it.
#define CTX_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

// Offer/answer states of the context (two bits).
constexpr uint32_t kOfferSentAnswerPending = 1;
constexpr uint32_t kOfferRcvdAnswerPending = 2;

// Answers the INVITE with an error; after an answer the call engine is owed
// no release. The result of the answer.
int refuseInvite(cSipContext* ctx, int code, const char* warning)
{
    // RELEASEACK is recorded only once the error really went out; if sending fails the old event
    // stays and the result tells the caller.
    const int result = ctx->sipbuildAndSendErrMsg(code, "INVITE", warning, 399);
    if (result == 0)
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    return result;
}

// The INVITE may go on: the endpoint of a call that keeps a multiple-session
// count must still be known.
bool sipValidateInvite(cSipContext* ctx, int& errorCode)
{
    // errorCode becomes 1 only on the path that returns false. By then the INVITE has been
    // answered with 500, so the caller must not answer it again.
    errorCode = 0;
    if (ctx->m_bits.m_multipleSessionState)
    {
        std::string key;
        ctx->getKeyForEndpoint(key);
        CTX_TRACE(ctx, SIP_TRC_INFO, "SESSION-INFO (%d): Multiple Session State alread set for endPoint(%s).",
                  ctx->getIndex(), key.c_str());
        if (ctx->findEndPoint(key) == nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "SESSION-ERRORUnable to find endPoint(%s) in the Hash Table.", key.c_str());
            errorCode = 1;
            // The caller is told rather than left waiting.
            refuseInvite(ctx, 500, nullptr);
            return false;
        }
    }
    return true;
}
} // namespace

// Sends the SETUP, starts its supervision and moves the call to Proceeding, in that order. The
// context is used unchecked, even for the trace of a null setup, which returns 0; no dialog or no
// timer returns 1.
int sipMethodInviteContinue(cSipContext* ctx, cUceSetup* setup, long long transactionId)
{
    (void)transactionId;
    if (setup == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "UceSetup pointer NULL");
        return 0;
    }
    if (ctx->getApplicationDialog() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Cannot find valid dialog associated to this call.");
        return 1;
    }
    // With message translation the whole SETUP goes, else without its
    // trailing translation block.
    const uint32_t length = sipControl.m_sipTransActive ? sizeof(cUceSetup) : cUceSetup::kFixedLength;
    // A failed send is only traced and the steps go on; the SETUPACK timer started below then
    // bounds the wait for an engine that got nothing.
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_SETUP, setup, static_cast<int>(length), 0, nullptr, nullptr))
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Fail to send msg %s to UCE.", "UceSetupMsg");
    // This value is what sipMethodCancel tests to answer a CANCEL without releasing, so it must be
    // set before such a CANCEL can be handled.
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUP;
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_SETUPACK, sipControl.m_uceGenericTimerMs) != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "VYT failed to create timer, setupAck");
        return 1;
    }
    // Reached only with the timer running, so a call does not enter Proceeding here without
    // supervision.
    ctx->setCallState(eProceeding, true);
    return 0;
}

// Prepares the server side of the call, checks the endpoint, builds the SETUP and hands it to
// sipMethodInviteContinue. A build result of 11 refuses with 486, another non-zero one with 503,
// and the result of that answer is returned.
int sipMethodInvite(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipMethodInvite: NULL Pointer.");
        return 1;
    }
    ctx->m_handledSipEvent = SIP_MSG_INVITE;
    ctx->setUaType(UA_SERVER);
    ctx->m_bits.m_sessionOriginator = 0;
    int errorCode = 0;
    if (!sipValidateInvite(ctx, errorCode))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "sipValidateInvite Failed. Cleanup...");
        return 1;
    }
    // Both messages belong to this method and are freed on return, on the refusal paths too;
    // cEventData gets plain pointers that must not be used after that.
    auto setup = std::make_unique<cUceSetup>();
    auto reply = std::make_unique<XLA::XlaEpInfoReplyMsg>();
    cEventData data(rec, rec->pSipObject, reply.get(), reinterpret_cast<cUceBaseMsg*>(setup.get()));
    const int formed = ctx->sipFormUceSetupMsg(data);
    if (formed == 11)
        return refuseInvite(ctx, 486, nullptr);
    if (formed != 0)
        return refuseInvite(ctx, 503, "Fail to build Uce msg UceSetupMsg.");
    // No bandwidth manager: the set-up goes on at once.
    return sipMethodInviteContinue(ctx, setup.get(), 0);
}

// Sorts an INVITE that meets an existing call, in fixed order: an overlong Call-ID gets 403, the
// own topmost branch coming back is a loop and releases the call with 482, and anything else is
// glare, refused with 491 while the own call goes on.
int sipLoopDetection(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipLoopDetection: NULL Pointer.");
        return 1;
    }
    cSip* sip = rec->pSipObject;
    const std::string callId = sip->getCallId();
    if (callId.size() > SIP_CALLID_MAX)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, " Call ID length is greater than max. allowed length.");
        // Answered rather than left to time out; the own call goes on.
        sipSendApplResponse(ctx, "INVITE", 403);
        return 1;
    }
    const std::string branch = sipdlg::topViaBranch(*sip);
    const char* own = ctx->m_topViaBranch;
    // Only as many characters as the received branch has are compared. The emptiness tests are
    // needed: an empty branch would compare zero characters and match everything.
    if (!branch.empty() && own[0] != '\0' && std::strncmp(branch.c_str(), own, branch.size()) == 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, " Loop detected, releasing the call.");
        ctx->sipVytTmCancelTimer(false);
        cUceRelease rel;
        sipFormRelease(ctx, rel, sip, 482, 0);
        const int result = sipSendReleaseToUce(ctx, rel, true);
        // Set after the send and whatever its result, so the release itself still sees the earlier
        // SIP event.
        ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
        return result;
    }
    CTX_TRACE(ctx, SIP_TRC_ERROR, "INVITE glare received, reject with 491.");
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Cannot find application");
        return 0;
    }
    return sipSendApplResponse(ctx, "INVITE", 491);
}

int sipCpudResponse481(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, "sipCpudResponse481");
    if (ctx == nullptr)
        return 1;
    ctx->m_ctxInfoWait = 0;
    // The result is not used: the call is terminated and cleaned up even if the 481 could not be
    // sent.
    ctx->sipbuildAndSendErrMsg(481, "INVITE", "Context Not found.", 399);
    ctx->setCallState(eTerminated, true);
    ctx->sipPerformCleanup(true, true, true);
    return 0;
}

// Ends a call whose INVITE still waits for context information. Flag and timer are cleared first,
// so the wait cannot fire for a call being torn down.
int sipMethodCancelCtxInfoWait(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipMethodCancelCtxInfoWait");
    if (ctx == nullptr)
        return 1;
    ctx->m_ctxInfoWait = 0;
    ctx->m_handledSipEvent = SIP_MSG_CANCEL;
    ctx->sipVytTmCancelTimer(false);
    // Used just for its 200 to the CANCEL. Its result is dropped, so a missing application does
    // not prevent the clean-up.
    sipMethodCancel_Terminated(ctx, msg);
    ctx->setCallState(eTerminated, true);
    ctx->sipPerformCleanup(true, true, true);
    return 0;
}


int sipMethodInviteContinueOnCpudCtxInfo(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponseTrying(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponseRinging(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse18X(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK_Completed(void* ctxArg, void* msg)
{
    (void)msg;
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, " sipResponse200OK_Completed: NULL Pointer.");
        return 1;
    }
    // During a transfer the 200 OK closes the BYE exchange and the call returns to Completed
    // without the event being recorded; otherwise it is only recorded.
    if (ctx->getCallState() == eCallTransfer)
    {
        ctx->sipVytTmCancelTimer(SIP_TIMER_BYE);
        ctx->setCallState(eCompleted, true);
    }
    else
        ctx->m_handledSipEvent = SIP_MSG_200OK;
    return 0;
}

int sipMethodAck(void* ctxArg, void* msg)
{
    (void)msg;
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, " sipResponseError_Ack: NULL Pointer.");
        return 1;
    }
    // Both timers are cancelled, as the ACK may follow an error or a success; only the result of
    // the second cancellation is returned.
    ctx->sipVytTmCancelTimer(SIP_TIMER_ERROR);
    return ctx->sipVytTmCancelTimer(SIP_TIMER_ACK);
}

// Connects the call unless this side's offer is still unanswered. The offer state decides: 1
// releases the call and returns 1, 2 is cleared and the call stays connected, 0 needs nothing.
int sipMethodAck_Success(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, " sipMethodAck_Success: NULL Pointer.");
        return 1;
    }
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    ctx->m_handledSipEvent = SIP_MSG_ACK;
    ctx->m_lastSipEvent = SIP_MSG_ACK;
    ctx->sipVytTmCancelTimer(false);
    if (ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending)
    {
        // This side's 200 OK carried the offer: an ACK without the answer
        // leaves the call without media.
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: sipMethodAck_Success, Offer sent but no Answer.");
        // Completed is set before the release, so sipReleaseCall acts on an answered call and not
        // on one still being set up.
        ctx->setCallState(eCompleted, true);
        ctx->sipVytTmCancelTimer(false);
        ctx->sipReleaseCall(rec != nullptr ? rec->pSipObject : nullptr, 16, 0, 16, 0, std::string());
        return 1;
    }
    ctx->setCallState(eCompleted, true);
    if (ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, " sipMethodAck_Success, outstanding offer/answer.");
        ctx->m_bits.m_offerAnswerState = 0;
        ctx->m_bits.m_offerExpected = 0;
    }
    // Media requests still queued keep the flag, so it is cleared here only when none is waiting.
    if (ctx->queuedMediaCount() == 0)
        ctx->m_bits.m_delayedMediaStream = 0;
    CTX_TRACE(ctx, SIP_TRC_INFO, " *======CALL IS IN THE CONNECTED STATE.======*");
    return 0;
}
