// Actions of the release: BYE, CANCEL and ACK during release, final error,
// redirection and late 200 OK responses.
#include "UceRelease.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogMsg.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessage.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include "headerFields.h"

namespace
{

// Yields null both for a missing record and for a record without a parsed message, so callers test
// the result or pass it on as it is.
cSip* parsedOf(void* msg)
{
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    return rec != nullptr ? rec->pSipObject : nullptr;
}

// The context is evaluated twice and dereferenced unchecked, so pass a plain, non-null pointer.
// The ## drops the comma when a format has no arguments.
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
    // Must be read before the next line overwrites the event, else every BYE would look repeated.
    const bool repeated = ctx->m_handledSipEvent == SIP_MSG_BYE;
    ctx->m_handledSipEvent = SIP_MSG_BYE;
    ctx->sipVytTmCancelTimer(false);
    if (repeated)
    {
        // A repeated BYE gets no 200 here. The false return makes sipMethodBye_Terminating leave
        // the call state to the release just sent.
        result = sendByeRelease(ctx, msg);
        return false;
    }
    // The result of this acknowledgement survives only when there is no application; otherwise the
    // result of the 200 for the BYE replaces it.
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
        result = sipSendUceReleaseAck(SIP_MSG_BYE, ctx);
    if (ctx->getSipAppl() == nullptr)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "%s", noApplText);
    else
        result = sipSendApplResponse(ctx, "BYE", 200);
    // Also reached without an application, when the BYE could only be traced, so the Terminating
    // caller moves the call on to Terminated in that case too.
    return true;
}
} // namespace

// Tells the call engine first and leaves the BYE unanswered as long as that works. Returns 0 when
// the RELEASE went out, and 1 for a missing context or application or after the fallback that
// answers the BYE itself.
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
        // The pending INVITE gets its own final answer, 487, before the release starts. The result
        // is not used, so the release follows even when this answer fails.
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
    // Replaces the SIP_MSG_BYE recorded on entry, which marks the call as one whose RELEASE never
    // reached the engine.
    ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
    ctx->setCallState(eTerminating, true);
    // The timer is what ends the call now, as no engine message will. If it cannot be created
    // nothing else would end the wait, so the call is terminated and cleaned up at once; the
    // context is not used after the cleanup.
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
    {
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
    }
    return 1;
}

// The first BYE ends the call in Terminated. A repeated one, which byeDuringRelease reports with
// false, releases again and leaves the state as the send left it.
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

// Repeats the answer or the release but never sets the state itself, and returns 0 whatever
// byeDuringRelease reported, so a failed answer is not passed on.
int sipMethodBye_Terminated(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipMethodBye_Terminated");
    if (ctx == nullptr)
        return 1;
    int result = 0;
    byeDuringRelease(ctx, msg, result, "Unable to find sip application object.");
    return 0;
}

// The last engine event decides the path. After SETUP only the CANCEL is answered; below SETUPACK
// nothing more is done; from SETUPACK on the call is released, by sipReleaseCall for QSIG and by
// sipSendReleaseAfter487 for other applications.
int sipMethodCancel(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipMethodCancel");
    if (ctx == nullptr)
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_CANCEL;
    // Kept from before the release, so the eMediaModify test at the end does not depend on what
    // the release does to the state.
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
        // Returns before the timer cancellation below, which keeps the SETUPACK timer running; it
        // is the guard for an engine that never answers.
        return sipSendApplResponse(ctx, "CANCEL", 200);
    }
    ctx->sipVytTmCancelTimer(false);
    // Relies on the numeric order of the engine message types. SETUP itself was handled above, so
    // this catches the other values below SETUPACK.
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
    // A CANCEL during a media change needs its own state: there the 487 is only recorded, and the
    // 200 OK for a CANCEL is what triggers the BYE.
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
    // The engine's outstanding RELEASE is acknowledged before the application is looked up, so a
    // missing application does not hold the engine back.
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

// Only answers the CANCEL: timers, engine and state are left alone. sipMethodCancelCtxInfoWait
// relies on this and does those steps around the call itself.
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
    // Done even when the acknowledgement above failed. The ACK ends the SIP side, so only the
    // result tells the caller about the engine.
    ctx->setCallState(eTerminated, true);
    return result;
}

// Stops just the SIP_TIMER_ERROR timer, where the other release actions use the general cancel,
// and ends the call without involving the engine. The result is that of the cancellation.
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


// This and the three 3xx actions below do no work of their own; arguments and result go through
// the common handler for unexpected events unchanged.
int sipResponse422(void* ctx, void* msg)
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

// ---- final error responses ------------------------------------------------------------

namespace
{
// A null message gives an empty method, which equals none of the names the callers compare with,
// so they need no null test of their own before comparing.
std::string cseqMethodOf(cSip* sip)
{
    return sip != nullptr ? sipdlg::cseqMethod(*sip) : std::string();
}

// Location of a RELEASE for a status code: beyond the interworking point
// below 600, the user for 6xx.
int locationOf(int code)
{
    // For example, 302 and 486 give 10, while 603 gives 0.
    return code < 600 ? 10 : 0;
}
} // namespace

// Turns a final error into a RELEASE to the engine, with the status code as cause. The order of
// the tests matters: stable and terminated calls are left first, then UPDATE, then media changes,
// and what remains is a failed set-up.
int sipResponseError(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipResponseError");
    cSip* sip = parsedOf(msg);
    if (ctx == nullptr || sip == nullptr || !sip->isResponse())
        return 1;
    const int code = sip->getStatusCode();
    CTX_TRACE(ctx, SIP_TRC_INFO, "Received SIP  response with response code = %d", code);
    const std::string method = cseqMethodOf(sip);
    // Left before m_handledSipEvent is written, so a late error leaves no trace in a connected
    // call.
    if (ctx->getCallState() == eCompleted)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Received SIP ERROR message:%d, in stable state. Ignoring it ...", code);
        return 1;
    }
    ctx->m_handledSipEvent = SIP_MSG_ERROR;
    if (ctx->getCallState() == eTerminated)
        return 0;
    const bool server = ctx->getUaType() == UA_SERVER;
    // Comes before the 491 test below, so a 491 to an UPDATE releases the call while a 491 to
    // another method does not.
    if (method == "UPDATE")
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Received Response to UPDATE Msg:%d, from the network, releasing the call",
                  code);
        ctx->sipVytTmCancelTimer(false);
        cUceRelease rel;
        // The SIP status itself is passed as the cause: a 504 goes out as 504 with location 10,
        // whereas a BYE uses 16 with location 0.
        sipFormRelease(ctx, rel, sip, code, locationOf(code));
        const int result = sipSendReleaseToUce(ctx, rel, true);
        if (server)
            ctx->setCallState(eFailure, true);
        return result;
    }
    // No timer is cancelled and no RELEASE is formed on this path, so whatever supervises the
    // media request keeps running.
    if (code == 491 || ctx->getCallState() == eMediaModify)
    {
        // Media changes are not negotiated again here: the media request
        // stays with its own supervision.
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Received Msg:%d, from the network, send back MediaNack", code);
        return 0;
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Received Msg:%s from the network.",
              sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(code)));
    ctx->sipVytTmCancelTimer(false);
    ctx->m_maxForwards = 70;
    cUceRelease rel;
    sipFormRelease(ctx, rel, sip, code, locationOf(code));
    const int result = sipSendReleaseToUce(ctx, rel, true);
    // Set only after a successful send, unlike the UPDATE branch above, which sets eFailure for a
    // server whatever the send returned.
    if (result == 0 && server)
        ctx->setCallState(eFailure, true);
    return result;
}

// Releases the call for a status code when there is no message to take it from, with the same
// cause and location as sipResponseError. Returns 1 in the stable state, 0 when the call ended or
// was released, else the failed send's result.
int sipContactResponse(cSipContext* ctx, int code, bool reroute)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipContactResponse: ERROR - NULL Context Pointer.");
        return 1;
    }
    if (ctx->getCallState() == eCompleted)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "sipContactResponse: ERROR - Called in stable state. Ignoring...");
        return 1;
    }
    (void)reroute;
    ctx->m_handledSipEvent = SIP_MSG_ERROR;
    ctx->sipVytTmCancelTimer(false);
    // A release is already under way in this state, so the call just ends; a second RELEASE is not
    // sent.
    if (ctx->getCallState() == eTerminating)
    {
        ctx->setCallState(eTerminated, true);
        return 0;
    }
    cUceRelease rel;
    sipFormRelease(ctx, rel, nullptr, code, locationOf(code));
    const int result = sipSendReleaseToUce(ctx, rel, true);
    // Leaves before the eFailure step, so a failed send keeps whatever state the send produced.
    if (result != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "sipContactResponse: sipSendReleaseToUce Failed !! %d", result);
        return result;
    }
    // The send left the call Terminating, waiting for the RELEASEACK.
    if (ctx->getUaType() == UA_SERVER)
        ctx->setCallState(eFailure, true);
    return 0;
}

int sipResponseError_Terminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipResponseError_Terminating");
    if (ctx == nullptr)
        return 1;
    cSip* sip = parsedOf(msg);
    const std::string method = cseqMethodOf(sip);
    ctx->sipVytTmCancelTimer(false);
    // Tested before the response check and before the event is recorded: an error to a NOTIFY only
    // closes the call and sends the engine nothing.
    if (method == "NOTIFY")
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Received Error for notify, cleaning up the resources.");
        ctx->setCallState(eTerminated, true);
        return 0;
    }
    ctx->m_handledSipEvent = SIP_MSG_ERROR;
    if (sip == nullptr || !sip->isResponse())
        return 1;
    int result = 0;
    // With the engine's RELEASEACK already in, the release exchange is complete and the result
    // stays 0. Every other combination acknowledges the engine, whichever event came last.
    if (ctx->getApplKind() == SIP_APPL_QSIG && ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASEACK)
        CTX_TRACE(ctx, SIP_TRC_INFO, "This is a SIPQ case where you've already sent UceRelease and received "
                                     "UceReleaseAck. Don't send it again!");
    else
        result = sipSendUceReleaseAck(SIP_MSG_ERROR, ctx);
    if (ctx->getSipAppl() == nullptr)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: Unable to get sipAppl object.");
    // The application's error hook of a release ends the call.
    ctx->setCallState(eTerminated, true);
    return result;
}

int sipResponseFinal_Terminating(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, "sipResponseFinal_Terminating");
    if (ctx == nullptr)
        return 1;
    ctx->setCallState(eTerminated, true);
    return 0;
}

// Only a 487 for the INVITE counts. If the engine has neither sent nor acknowledged a release, one
// is sent; an outstanding RELEASE is acknowledged and ends the call; after a RELEASEACK nothing is
// done and the state stays.
int sipHandle_487_Terminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipHandle_487_Terminating");
    if (ctx == nullptr)
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_487;
    CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Last UCE event  = %d", ctx->m_lastUceEvent);
    cSip* sip = parsedOf(msg);
    if (cseqMethodOf(sip) != "INVITE")
        return 0;
    if (ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASE && ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASEACK)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Received 487, releasing call on UCE side");
        ctx->sipVytTmCancelTimer(false);
        cUceRelease rel;
        // Location 0 is given directly; locationOf(487) would give 10.
        sipFormRelease(ctx, rel, sip, 487, 0);
        return sipSendReleaseToUce(ctx, rel, true);
    }
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
    {
        sipSendUceReleaseAck(SIP_MSG_487, ctx);
        ctx->setCallState(eTerminated, true);
    }
    return 0;
}

// Only records the event. The call goes on when the 200 OK for the CANCEL arrives, in
// sipResponse200OK_MediaModifyTerminating.
int sipHandle_487_MediaModifyTerminating(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, "sipHandle_487_MediaModifyTerminating");
    if (ctx == nullptr)
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_487;
    return 0;
}

// ---- 200 OK during release ------------------------------------------------------------

namespace
{
// The call cannot send its ACK or BYE: it is released instead.
int releaseWithoutApplication(cSipContext* ctx, void* msg)
{
    // Returns 1 even though a release is started, so callers can hand the result straight back as
    // a failure.
    CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR (%s:%d): Unable to find sipCallAppl object.", __FILE_NAME__, __LINE__);
    ctx->sipReleaseCall(parsedOf(msg), 16, 0, 16, 0, std::string());
    return 1;
}
} // namespace

int sipResponse200OK_Failure(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, " sipResponse200OK_Failure");
    if (ctx == nullptr)
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_200OK;
    ctx->m_lastSipEvent = SIP_MSG_200OK;
    // An outstanding engine RELEASE still has to be acknowledged, so the call goes back to
    // Terminating, whose actions do that. Without one there is nothing left to wait for.
    ctx->setCallState(ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE ? eTerminating : eTerminated, true);
    return 0;
}

// One action serves the 200 OK of several requests, told apart by the CSeq method. A message
// without a method is dropped before anything is recorded.
int sipResponse200OK_Terminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "ERROR: sipResponse200OK");
    if (ctx == nullptr)
        return 1;
    const std::string method = cseqMethodOf(parsedOf(msg));
    if (method.empty())
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_200OK;
    if (method == "CANCEL" || method == "BYE")
    {
        ctx->sipVytTmCancelTimer(false);
        // No acknowledgement when the exchange already ended with a RELEASEACK, or when
        // m_uceReleaseSent is set.
        if (ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASEACK && !ctx->m_uceReleaseSent)
            sipSendUceReleaseAck(SIP_MSG_200OK, ctx);
        ctx->setCallState(eTerminated, true);
        return 0;
    }
    if (method == "INVITE")
    {
        // Answered while this side was cancelling: the call is ended with BYE.
        if (ctx->getSipAppl() == nullptr)
            return releaseWithoutApplication(ctx, msg);
        // SIP requires the ACK of the 2xx before the BYE may end the dialog. The state stays
        // Terminating, so the 200 OK for this BYE comes through the branch above, which ends the
        // call.
        sipSendApplRequest(ctx, "ACK", 0);
        return sipSendApplRequest(ctx, "BYE", 0);
    }
    if (method == "NOTIFY")
    {
        ctx->sipVytTmCancelTimer(false);
        CTX_TRACE(ctx, SIP_TRC_DETAIL, "Received 200 OK for notify, cleaning up the resources.");
        ctx->setCallState(eTerminated, true);
        return 0;
    }
    CTX_TRACE(ctx, SIP_TRC_ERROR, "Received 200 OK for %s ,in Terminating state,ignore the message.", method.c_str());
    return 1;
}

int sipResponse200OK_MediaModifyTerminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "ERROR: sipResponse200OK");
    if (ctx == nullptr)
        return 1;
    // Stopped before the method is known, so a 200 OK that is then ignored stops this timer as
    // well.
    ctx->sipVytTmCancelTimer(SIP_TIMER_CANCEL);
    const std::string method = cseqMethodOf(parsedOf(msg));
    if (method != "CANCEL")
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Received 200 OK for %s ,in Terminating state,ignore the message.",
                  method.c_str());
        return 1;
    }
    ctx->m_handledSipEvent = SIP_MSG_200OK;
    if (ctx->getSipAppl() == nullptr)
        return releaseWithoutApplication(ctx, msg);
    const int result = sipSendApplRequest(ctx, "BYE", 0);
    // Set whatever the BYE returned. In Terminating the 200 OK of that BYE ends the call.
    ctx->setCallState(eTerminating, true);
    return result;
}
