// Actions of the release: BYE, CANCEL and ACK during release, final error,
// redirection and late 200 OK responses.
#include "UceRelease.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessage.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

namespace
{
// Last SIP event of a call whose message could not be sent: the RELEASEACK
// supervision then frees the call at once.
constexpr int32_t kLastSipEventNotSent = 147;

cSip* parsedOf(void* msg)
{
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    return rec != nullptr ? rec->pSipObject : nullptr;
}

#define CTX_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

// The RELEASE of a received BYE: cause 16, the call waits in Terminating
// for the RELEASEACK.
int sendByeRelease(cSipContext* ctx, void* msg)
{
    cUceRelease rel;
    sipFormRelease(ctx, rel, parsedOf(msg), 16, 0);
    return sipSendReleaseToUce(ctx, rel, true);
}

// The tail shared by a BYE in Terminating and Terminated: a repeated BYE
// releases again; otherwise an outstanding engine release is acknowledged
// and the BYE answered. True when the BYE was answered here.
bool byeDuringRelease(cSipContext* ctx, void* msg, int& result, const char* noApplText)
{
    ctx->m_bits.m_sessionOriginator = 0;
    const bool repeated = ctx->m_handledSipEvent == SIP_MSG_BYE;
    ctx->m_handledSipEvent = SIP_MSG_BYE;
    ctx->sipVytTmCancelTimer(false);
    if (repeated)
    {
        result = sendByeRelease(ctx, msg);
        return false;
    }
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
        result = sipSendUceReleaseAck(SIP_MSG_BYE, ctx);
    if (ctx->getSipAppl() == nullptr)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "%s", noApplText);
    else
        result = sipSendApplResponse(ctx, "BYE", 200);
    return true;
}
} // namespace

int sipMethodBye(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipMethodBye");
    if (ctx == nullptr)
        return 1;
    ctx->m_bits.m_sessionOriginator = 0;
    ctx->m_handledSipEvent = SIP_MSG_BYE;
    ctx->m_lastSipEvent = SIP_MSG_BYE;
    if (ctx->getCallState() == eProceeding)
    {
        // The INVITE of this call is still unanswered.
        if (ctx->getSipAppl() == nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to find sipCallAppl object.");
            return 1;
        }
        sipSendApplResponse(ctx, "INVITE", 487);
    }
    ctx->sipVytTmCancelTimer(false);
    if (sendByeRelease(ctx, msg) == 0)
        return 0;
    // The call engine cannot be told: no RELEASEACK will come. The BYE is
    // answered now and the call freed by the send-failure path.
    CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:RELEASE for the BYE of %s not sent: answering the BYE and ending the call",
              ctx->getCallId());
    if (ctx->getSipAppl() != nullptr)
        sipSendApplResponse(ctx, "BYE", 200);
    ctx->m_lastSipEvent = kLastSipEventNotSent;
    ctx->setCallState(eTerminating, true);
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
    {
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
    }
    return 1;
}

int sipMethodBye_Terminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipMethodBye_Terminating");
    if (ctx == nullptr)
        return 1;
    int result = 0;
    if (byeDuringRelease(ctx, msg, result, "Unable to find sip appliction object."))
        ctx->setCallState(eTerminated, true);
    return result;
}

int sipMethodBye_Terminated(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipMethodBye_Terminated");
    if (ctx == nullptr)
        return 1;
    int result = 0;
    byeDuringRelease(ctx, msg, result, "Unable to find sip application object.");
    return 0;
}

int sipMethodCancel(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipMethodCancel");
    if (ctx == nullptr)
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_CANCEL;
    const int32_t state = ctx->getCallState();
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_SETUP)
    {
        // Only the SETUP is out: the call engine's half exists but has no
        // context here yet. The call stays in Proceeding under the SETUPACK
        // timer; the SETUPACK then releases it (the CANCEL is recorded as
        // the last SIP message), its time-out releases and frees it.
        if (ctx->getSipAppl() == nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: Unable to get sipAppl object.");
            return 1;
        }
        return sipSendApplResponse(ctx, "CANCEL", 200);
    }
    ctx->sipVytTmCancelTimer(false);
    if (ctx->m_lastUceEvent < UCE_MSGTYPE_SETUPACK)
        return 0;
    if (ctx->getApplKind() == SIP_APPL_QSIG)
    {
        ctx->sipReleaseCall(parsedOf(msg), 16, 0, 16, 0, std::string());
        if (ctx->getSipAppl() == nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: Unable to get sipAppl object.");
            return 1;
        }
        return sipSendApplResponse(ctx, "CANCEL", 200);
    }
    const int result = sipSendReleaseAfter487(ctx, parsedOf(msg), 0);
    if (state == eMediaModify)
        ctx->setCallState(eMediaModifyTerminating, true);
    return result;
}

int sipMethodCancel_Terminating(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, "sipMethodCancel_Terminating");
    if (ctx == nullptr)
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_CANCEL;
    ctx->sipVytTmCancelTimer(false);
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
        sipSendUceReleaseAck(SIP_MSG_CANCEL, ctx);
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to find sipCallAppl object.");
        return 1;
    }
    sipSendApplResponse(ctx, "CANCEL", 200);
    ctx->setCallState(eTerminated, true);
    return 0;
}

int sipMethodCancel_Terminated(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, "sipMethodCancel_Terminated");
    if (ctx == nullptr)
        return 1;
    ctx->m_bits.m_sessionOriginator = 0;
    ctx->m_handledSipEvent = SIP_MSG_CANCEL;
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to find sip appliction object.");
        return 1;
    }
    sipSendApplResponse(ctx, "CANCEL", 200);
    return 0;
}

int sipMethodAck_Terminating(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, "sipAckTerminating");
    if (ctx == nullptr)
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_ACK;
    ctx->sipVytTmCancelTimer(false);
    int result = 0;
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
        result = sipSendUceReleaseAck(SIP_MSG_ACK, ctx);
    ctx->setCallState(eTerminated, true);
    return result;
}

int sipMethodAck_401(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, "sipMethodAck_401");
    if (ctx == nullptr)
        return 1;
    const int result = ctx->sipVytTmCancelTimer(SIP_TIMER_ERROR, true);
    ctx->setCallState(eTerminated, true);
    return result;
}


int sipResponseError(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponseError_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse422(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponseFinal_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK_Failure(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK_MediaModifyTerminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipHandle_487_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipHandle_487_MediaModifyTerminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse300(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse301(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse302(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
