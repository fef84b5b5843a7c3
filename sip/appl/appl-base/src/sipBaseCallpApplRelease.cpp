// The call engine's RELEASE on the SIP side: by the call state, a final
// response to the open INVITE (a converted cause, or a redirection) or a
// BYE of the established dialog. Also the reaction to an error response
// while the call terminates, the BYE of a call that a Replaces took over and
// the response code of a refused media change.
#include "sipBaseCallpAppl.h"

#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipConvertCause.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"
#include "sipWarningHeader.h"

#include <thread>

namespace
{
// Release reasons and causes that choose the SIP action.
constexpr int32_t REASON_302_PASSTHROUGH = 85;
// Only looked at for the BYE of a call outside eSuccess, and only when the cause is not
// CAUSE_LONG_CALL. The BYE then gets reason cause 500 with its own text.
constexpr int32_t REASON_SESSION_TIMER_EXPIRED = 45;
// Matters only while the INVITE still waits for its final response and the FRN10635 switch is on.
// The answer is then 480, whatever code was worked out before.
constexpr int32_t REASON_EMERGENCY_PREEMPTION = 82;
// Selects a warning text in sipHandleUCERelease_Error. The response code is settled before that
// point.
constexpr int32_t REASON_COLLECT_CALL_BLOCKING = 44;
constexpr int32_t REASON_FORWARDING_LOOP = 60;
// The CAUSE_ values are compared with m_causeValue, the REASON_ values with releaseReason. The two
// are separate number ranges, so a constant of one must not be tested against the field of the
// other.
constexpr int32_t CAUSE_LONG_CALL = 42;
// Leads to a 301 only together with a redirection number in the RELEASE. Without the number, cause
// 22 goes through the ordinary cause conversion.
constexpr int32_t CAUSE_REDIRECTION = 22;

// Raises the request of a BYE of the call on the application.
void raiseBye(cSipEventHandler* appl, cSipContext* ctx)
{
    // Only the context and the method are filled in. Unlike the BYE built in
    // sipAppProcessUCEEventRelease, this one takes along no engine message, extra headers or
    // reason.
    cSipCtxApplRequest bye;
    bye.m_ctx = ctx;
    bye.m_method = "BYE";
    generateAndProcessEvent(appl, cSipEvent::eSendRequest, &bye);
}

// True for causes 0 and 16. In a call that is still eProceeding such a cause turns the final
// answer into 487, ahead of a proposed or converted code.
bool plainClearing(int32_t cause)
{
    return cause == 0 || cause == 16;
}

// A RELEASE of the engine that sent nothing on the SIP side (the leg has no
// dialog left to carry its BYE or CANCEL) waits for no answer: the engine
// gets its RELEASEACK now, and the hung-up timer frees the call's objects
// once the event that carried the RELEASE is done with them, instead of
// leaving them for the audit.
void releaseWithoutSipRequest(cSipBaseCallpAppl& appl, cSipEvent& event, const char* method)
{
    // The cast is unchecked, so the events of the BYE and CANCEL frames that end up here must
    // carry a cSipCtxApplRequest as their data.
    const auto* request = static_cast<const cSipCtxApplRequest*>(event.m_data);
    cSipContext* ctx = request != nullptr ? request->m_ctx : nullptr;
    if (ctx == nullptr)
        return;
    SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                   "LVL1:No %s could be sent for the release of call %s: release acknowledged, call cleaned up",
                   method, ctx->getCallId());
    // The last engine event doubles as the mark that the acknowledgement is done. A call that
    // already has RELEASEACK there gets no second one, but is still terminated and put on the
    // hung-up timer.
    if (ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASEACK)
    {
        sipSendUceReleaseAck(SIP_MSG_ACK, ctx);
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    }
    appl.setCallState(APPL_CALL_TERMINATED);
    // The cancel comes first so that it applies to what is already running on the context and not
    // to the hung-up timer created next.
    ctx->sipVytTmCancelTimer(true);
    ctx->sipVytTmCreateTimer(SIP_TIMER_HUNGUP, sipControl.m_hungupTimerMs);
}

// The RELEASE's release reason when it is marked present, else -1.
int32_t releaseReasonOf(const cUceRelease& rel)
{
    // -1 equals none of the reason constants, so a RELEASE without the parameter matches no
    // special case. The field is read only after its presence mark, as its content means nothing
    // without it.
    return hasParam(rel, UCE_MSGPARAM_RELEASE_REASON) ? rel.releaseReason : -1;
}
} // namespace

// From eCompleted upwards, or in eSuccess, the call is ended with a BYE; in the other states the
// open INVITE gets its final response. A null context or an unusable RELEASE returns 1 before
// anything is sent or changed. The results of the events raised here do not enter the return
// value.
int cSipBaseCallpAppl::sipAppProcessUCEEventRelease(cSipCtxApplRequest& request)
{
    cSipContext* ctx = request.m_ctx;
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:null context");
        return 1;
    }
    const auto* rel = reinterpret_cast<const cUceRelease*>(sipUceMsgOf(request.m_uceMsg, cUceRelease::kFixedLength));
    if (rel == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no RELEASE with the request");
        return 1;
    }
    // The same header text goes into each record raised below: the 202, the ACK, the BYE and the
    // final response.
    const std::string& headers = request.m_headerText;
    const bool traced = ctx->isCallTraced();
    // A REFER whose 202 was put off is answered before the release goes on. Clearing the mark
    // afterwards keeps a later RELEASE from answering the same REFER twice.
    if (ctx->m_refer202Pending != 0)
    {
        cSipCtxApplResponse accepted;
        accepted.m_ctx = ctx;
        accepted.m_statusCode = 202;
        accepted.m_method = "REFER";
        accepted.m_extraHeaders = headers;
        generateAndProcessEvent(this, cSipEvent::eSend2XX, &accepted);
        ctx->m_refer202Pending = 0;
        ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPACK;
    }
    // Read after the 202 was raised, so a state change made by that event counts. The copy is not
    // refreshed by the events raised further down.
    const int32_t state = ctx->getCallState();
    const int32_t reason = releaseReasonOf(*rel);
    const int32_t cause = rel->m_causeValue;
    // Stays 0 on the BYE path and for a 301 or 302, so the closing trace then shows code 0.
    int code = 0;
    // The comparison relies on the order of the state enum: a state placed after eCompleted is
    // released with a BYE. eSuccess is tested by name, so its place in the order does not matter.
    if (state >= eCompleted || state == eSuccess)
    {
        // A 200 for our INVITE has come in but its ACK is still held back for the media
        // confirmation. SIP wants a 2xx acknowledged even if the call is dropped at once, so the
        // ACK is raised ahead of the BYE.
        if (state == eWaitForMediaCnfr && ctx->m_lastSipEvent == SIP_MSG_200OK)
        {
            cSipCtxApplRequest ack;
            ack.m_ctx = ctx;
            ack.m_method = "ACK";
            ack.m_headerText = headers;
            generateAndProcessEvent(this, cSipEvent::eSendRequestAck, &ack);
        }
        cSipCtxApplRequest bye;
        bye.m_ctx = ctx;
        bye.m_method = "BYE";
        bye.m_headerText = headers;
        bye.m_uceMsg = request.m_uceMsg;
        // In eSuccess neither the role nor a reason is set, and the record's defaults stand.
        if (state != eSuccess)
        {
            bye.m_uaServer = ctx->getUaType() == UA_SERVER ? 1 : 0;
            // The long-call cause is tested first and wins: a RELEASE with cause 42 and reason 45
            // goes out as "Long Call Timer Expiration".
            if (cause == CAUSE_LONG_CALL)
            {
                bye.m_reasonCause = 500;
                bye.m_reasonText = "Long Call Timer Expiration";
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "LVL1:YOC releasing call due to Long Call Timer expiration");
            }
            else if (reason == REASON_SESSION_TIMER_EXPIRED)
            {
                bye.m_reasonCause = 500;
                bye.m_reasonText = "Session Timer Expired";
            }
        }
        // Raised as UCE_APPL_RELEASE with the engine's message attached, not as the plain
        // eSendRequest that raiseBye uses.
        generateAndProcessEvent(this, UCE_APPL_RELEASE, &bye);
        ctx->m_bits.m_sessionOriginator = 1;
    }
    else
    {
        // The release is acknowledged at once when the INVITE is still the
        // last handled message, or only provisional answers followed it
        // (the caller was alerted): the ACK of the final answer sent now
        // stays in the INVITE's transaction and never reaches the call. The
        // call then stays Terminated and is cleaned up after its answer.
        bool acknowledged = false;
        // Both branches below call this before they raise their response, so the test sees the
        // last message that preceded the final answer. After any other message it does nothing,
        // and the call goes on to eTerminating instead.
        auto ackReleaseFirst = [&] {
            // Every provisional answer counts (a 181 of a forwarded call, a
            // 182 of a queued one too): after any of them the ACK of the
            // final answer is the INVITE transaction's own.
            const int32_t last = ctx->m_lastSipEvent;
            if (last != SIP_MSG_INVITE && last != SIP_MSG_TRYING && last != SIP_MSG_RINGING &&
                last != SIP_MSG_FORWARDED && last != SIP_MSG_QUEUED && last != SIP_MSG_SESSIONPROGRESS &&
                last != SIP_MSG_OTHER_1XX)
                return;
            SIP_TRACE(SIP_TRC_INFO, "Sending uce release ack. Call resources will be cleared after invite response.");
            // A failed send is only traced. The state and the flag are set all the same, so the
            // rest of the release takes the same path.
            if (sipSendUceReleaseAck(SIP_MSG_ACK, ctx) != 0)
                SIP_TRACE(SIP_TRC_ERROR, "Error sending uce release ack.");
            ctx->setCallState(eTerminated, true);
            acknowledged = true;
        };
        const bool passThrough302 = reason == REASON_302_PASSTHROUGH;
        if (passThrough302)
            SIP_TRACE(SIP_TRC_INFO, "sip_302_moved_passthrough is true");
        // The pass-through reason wins over the cause: reason 85 with cause 22 and a redirection
        // number gives 302, while cause 22 and the number without that reason give 301.
        if (passThrough302 ||
            (cause == CAUSE_REDIRECTION && hasParam(*rel, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER)))
        {
            ackReleaseFirst();
            SIP_TRACE(SIP_TRC_INFO, passThrough302 ? "Sending 302 response to INVITE..." : "Sending 301 response to INVITE...");
            cSipCtxApplResponse moved;
            moved.m_ctx = ctx;
            moved.m_statusCode = passThrough302 ? 302 : 301;
            moved.m_method = "INVITE";
            moved.m_extraHeaders = headers;
            moved.m_uceMsg = request.m_uceMsg;
            generateAndProcessEvent(this, cSipEvent::eSend3XX, &moved);
        }
        else
        {
            // Zero or a negative value means that the engine proposed no SIP code.
            const int proposed = rel->m_sipResponseCode;
            const int converted = ConvertToSipCause(ctx, static_cast<eUceCauseValue>(cause));
            // Goes ahead of both the proposed and the converted code in each branch below.
            const bool cancelled = state == eProceeding && plainClearing(cause);
            // Examples for a call that is not cancelled: proposed 0 gives the converted cause,
            // proposed 302 also gives the converted cause, and proposed 486 stays 486. 301 lies
            // outside the replaced values and is kept. A cancelled call gets 487 in all of these
            // cases.
            if (proposed <= 0)
                code = cancelled ? 487 : converted;
            else if (proposed == 300 || (proposed >= 302 && proposed <= 399))
            {
                SIP_TRACE(SIP_TRC_INFO, "Sub Changing cause_code from %d to %d", proposed, converted);
                code = cancelled ? 487 : converted;
            }
            else
                code = cancelled ? 487 : proposed;
            // A user's own refusal (location user) is a global one.
            if (rel->m_location == 0)
                code = convert4xxCauseto6xx(code);
            // Comes after the location step on purpose: set earlier, the 480 would pass through
            // convert4xxCauseto6xx when the location is 0.
            if (sipCmnControl.isFRN10635Enabled() && reason == REASON_EMERGENCY_PREEMPTION)
            {
                code = 480;
                SIP_TRACE(SIP_TRC_INFO, "FRN10635: Emergency Call Preemption, change sipResponseCode to %d", code);
            }
            ackReleaseFirst();
            SIP_TRACE(SIP_TRC_INFO, "Sending 3XX-6XX response to INVITE...");
            cSipCtxApplResponse final;
            final.m_ctx = ctx;
            final.m_statusCode = code;
            final.m_method = "INVITE";
            final.m_extraHeaders = headers;
            // sipHandleUCERelease_Error looks for the RELEASE in this field when it picks a
            // warning text.
            final.m_uceMsg = request.m_uceMsg;
            generateAndProcessEvent(this, UCE_APPL_RELEASE_ERROR, &final);
            // Cleared after the response was raised, so the handling of that event still works
            // with the earlier value.
            ctx->m_inviteUnanswered = 0;
        }
        // The call is already eTerminated here. Falling through would set it back to eTerminating
        // although the engine has its acknowledgement.
        if (acknowledged)
            return 0;
    }
    ctx->setCallState(eTerminating, true);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UCE cause code:%d, is converted to SIP Failure code:%d",
                   cause, code);
    return 0;
}

// Runs the pre-processing hook, the clearing of open INVITEs and the post-processing hook in that
// order. If one of the last two fails, the RELEASE is acknowledged without a BYE, so the engine
// does not wait for an answer that cannot come. The failing step's value is returned even after
// that cleanup.
int cSipBaseCallpAppl::sipHandleUCERelease_Bye(cSipEvent& event)
{
    if (const int rc = preProcessUCERelease_Bye(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed pre-processing UCE Release_Bye message");
        return rc;
    }
    if (const int rc = processUCERelease_Bye(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed processing UCE Release_Bye message");
        releaseWithoutSipRequest(*this, event, "BYE");
        return rc;
    }
    const int rc = postProcessUCERelease_Bye(event);
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed postProcessing UCE Release_Bye message");
        releaseWithoutSipRequest(*this, event, "BYE");
    }
    return rc;
}

// Ends the INVITEs still open in the dialog before the post-processing hook runs. The result of
// the cancelling is not passed on, so a failure there does not stop the release; processBye, in
// contrast, returns it.
int cSipBaseCallpAppl::processUCERelease_Bye(cSipEvent& event)
{
    const auto* request = static_cast<cSipCtxApplRequest*>(event.m_data);
    cSipContext* ctx = request != nullptr ? request->m_ctx : nullptr;
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Cannot find associated context");
        return 1;
    }
    // The event comes from the engine side, so the dialog is the application's active one and not
    // one found through the event. Without a dialog the returned 1 makes the frame acknowledge the
    // release on its own.
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot find associated Dialog");
        return 1;
    }
    cancelAllInvites(dialog, ctx);
    return 0;
}

int cSipBaseCallpAppl::sipHandleUCERelease_Error(cSipEvent& event)
{
    if (const int rc = preProcessUCERelease_Error(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed pre-processing UCE Release_Error message");
        return rc;
    }
    auto* response = static_cast<cSipCtxApplResponse*>(event.m_data);
    // The message is read in two steps: first with the base size to learn its type, then with the
    // full RELEASE length once the type matches. Any other message, or a null response, leaves rel
    // null and adds no warning.
    const auto* base = response != nullptr ? sipUceMsgOf(response->m_uceMsg, UCE_BASE_MSG_SIZE) : nullptr;
    const auto* rel = base != nullptr && base->m_messageId == UCE_MSGTYPE_RELEASE
                          ? reinterpret_cast<const cUceRelease*>(sipUceMsgOf(response->m_uceMsg, cUceRelease::kFixedLength))
                          : nullptr;
    if (rel != nullptr)
    {
        // The first match counts, so a resource refusal goes ahead of the two release reasons. A
        // null text leaves the response's headers as they came.
        const char* text = nullptr;
        if (hasParam(*rel, UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL))
            text = "Call rejected due to CAC (call admission control).";
        else if (releaseReasonOf(*rel) == REASON_COLLECT_CALL_BLOCKING)
            text = "Automatic Collect Call Blocking.";
        else if (releaseReasonOf(*rel) == REASON_FORWARDING_LOOP)
            text = "Call Forwarding Loop counter exceeds the maximum allowed by the YOC.";
        if (text != nullptr)
        {
            // The warning needs an address type. It is taken from the dialog's remote target, and
            // IPv4 stands in when there is no dialog or its type is CONTACT_ADDR_NONE.
            const cSipDialogBase* dialog = getDialogFromEvent(event);
            const int32_t type = dialog != nullptr && dialog->m_remoteTargetSet.m_addrType != XLA::CONTACT_ADDR_NONE
                                     ? dialog->m_remoteTargetSet.m_addrType
                                     : XLA::CONTACT_ADDR_IPV4;
            std::string warning;
            // 399 is SIP's code for a miscellaneous warning, whose meaning lies in the free text.
            constructWarningHeader(warning, 399, text, static_cast<XLA::ContactAddrType>(type), true);
            response->m_extraHeaders = warning;
        }
    }
    const int rc = postProcessUCERelease_Error(event);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Failed postProcessing UCE Release_Error message");
    return rc;
}

int cSipBaseCallpAppl::sipHandleUCERelease_Cancel(cSipEvent& event)
{
    if (const int rc = preProcessUCERelease_Cancel(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed pre-processing UCE Release_Cancel message");
        return rc;
    }
    // Stopped before the post-processing hook, so that it does not run out on a call that is
    // already being released.
    cancelMobileInviteTimer();
    const int rc = postProcessUCERelease_Cancel(event);
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed postProcessing UCE Release_Cancel message");
        releaseWithoutSipRequest(*this, event, "CANCEL");
    }
    return rc;
}

// An error response normally ends the wait, and the call becomes eTerminated. The exception is a
// refused CANCEL of a call marked for a collision retry: a BYE is raised for it and its state is
// left alone.
int cSipBaseCallpAppl::sipAppProcessError_Terminating(cSipCtxApplResponse& response)
{
    cSipContext* ctx = response.m_ctx;
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:null context");
        return 1;
    }
    if (response.m_method == "CANCEL")
    {
        if (ctx->m_bits.m_collisionRetry != 0)
        {
            // The mask keeps 31 bits of the thread id's hash, so the value fits an int and prints
            // without a sign.
            SIP_TRACE(SIP_TRC_INFO, "GLARE-INFO(%d): Glare bit is true",
                      static_cast<int>(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0x7fffffff));
            raiseBye(this, ctx);
            return 0;
        }
        SIP_TRACE(SIP_TRC_INFO, "INFO: RELEASE CONTEXT (CANCEL/%d CASE)", response.m_statusCode);
    }
    ctx->setCallState(eTerminated, true);
    return 0;
}

int cSipBaseCallpAppl::sipHandleErrorInMediaModifyTerminating(cSipEvent&)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot find associated Context");
        return 1;
    }
    // The BYE is raised on the application the context names, which need not be this object.
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to find sipCallAppl object.");
        return 1;
    }
    // The state changes only after the BYE was raised, so the sending still sees the state before
    // the release.
    raiseBye(appl, ctx);
    ctx->setCallState(eTerminating, true);
    return 0;
}

int cSipBaseCallpAppl::sipAppHandleReplacesHeader_completed(cSipCtxApplRequest& request)
{
    cSipContext* ctx = request.m_ctx;
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:null context");
        return 1;
    }
    raiseBye(this, ctx);
    // No RELEASEACK is sent here. The mark makes the engine side count as settled, and
    // releaseWithoutSipRequest would send none for this context.
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    return 0;
}

// A positive SIP code from the engine is used as it stands; otherwise the cause is converted. 0 is
// the result for a null argument and means that there is no code to send.
int cSipBaseCallpAppl::getMediaModifyNackResponseCode(cUceMediaInfo* msg, cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "null context ptr");
        return 0;
    }
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "null media info msg ptr");
        return 0;
    }
    if (msg->m_sipResponseCode > 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "media change refused with SIP code %d", msg->m_sipResponseCode);
        return msg->m_sipResponseCode;
    }
    // A cause of 0 is only traced; the conversion below still runs with it.
    if (msg->m_causeValue == 0)
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Interworking but m_causeValue is not set");
    const int code = ConvertToSipCause(ctx, static_cast<eUceCauseValue>(msg->m_causeValue));
    SIP_TRACE(SIP_TRC_INFO, "media change refused with cause %d: SIP code %d", msg->m_causeValue, code);
    return code;
}
