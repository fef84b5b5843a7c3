// Requests and responses other parts of the process raise on a keyset line
// call (user events), the phone's REFER, and the takeover of a call of the
// line by an INVITE with Replaces.
#include "sipKeysetLineCall.h"
#include "sipKeysetLineCallSupport.h"

#include "OpLog.h"
#include "XlaContactAddr.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDynShm.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipKeysetInfo.h"
#include "sipQMessage.h"
#include "sipRmInterface.h"
#include "sipUtils.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipLineApp.h"
#include "sipMsg.h"
#include "sipMsgIds.h"
#include "sipSessionTimer.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipWarningHeader.h"
#include "sipControl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
// Passed as the source argument when a takeover gives back or restores the held call's bandwidth
// reservation.
const char* const kReqSrc = "sipKeysetLineCallRequests";
// Call state of a completed (answered and acknowledged) call context.
constexpr int32_t kCtxCompleted = 0x1800;

// Bounded copy, always terminated.
void copyInto(char* to, std::size_t size, const char* from)
{
    // The length is capped at size - 1, so the terminator written at to[n] stays inside the
    // buffer. With size 4 and "abcdef", n is 3 and the result is "abc"; a null source gives an
    // empty string. The size must be at least 1, since size - 1 would wrap at 0.
    const std::size_t n = from != nullptr ? ::strnlen(from, size - 1) : 0;
    // A null source also ends up with n at 0, and memcpy must not be given a null pointer even for
    // a length of 0.
    if (n > 0)
        std::memcpy(to, from, n);
    to[n] = '\0';
}

// The INVITE is a directed pickup (its call-type header says so).
bool isDirectedPickupInvite(cSip* msg)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return false;
    // The header is parsed on demand, so this call has to come before the parser info is read. The
    // dirPick field counts only when the header is both present and parsed.
    msg->parseXbrandelCallType();
    const cSipParserInfo* pi = msg->getParserInfo();
    return pi->xBrandelCallType.present && pi->xBrandelCallType.parsed && pi->xBrandelCallType.object.dirPick != 0;
}

// The Call-ID a request's Replaces header names (empty: none).
std::string replacesCallIdOf(cSip* msg)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr || !msg->replacesExists())
        return std::string();
    // Besides the Call-ID returned here, this parse fills the to-tag and from-tag that
    // replacesCallOfThisLine later reads from the parser info without parsing again.
    msg->parseReplaces();
    return msg->getParserInfo()->replaces.callIdText;
}
} // namespace

// ---- user requests ------------------------------------------------------------------

int cSipKeysetLineCall::postProcessUserRequest(cSipEvent& event)
{
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (req == nullptr)
        return 0;
    // An ACK event may come without a method name. The name is filled in on the caller's request
    // object, because sendRequest chooses its path by the method text alone.
    if (event.m_eventId == cSipEvent::eSendRequestAck && req->m_method.empty())
        req->m_method = "ACK";
    sendRequest(*req);
    return 0;
}

// Sends a request on the dialog the request names or, failing that, on the active one. ACK goes
// through sendAck and INVITE through uceReInvite, while other methods are packed into a
// cMidDialogSendMsgData and handed to the dialog as an event. Returns 1 when no usable dialog is
// found and 0 once the request has been passed on.
int cSipKeysetLineCall::sendRequest(cSipCtxApplRequest& request)
{
    cSipContext* ctx = getCallContext();
    const std::string method = request.m_method;
    std::string headers = request.m_headerText;
    const std::string event = request.m_eventPackage;
    const bool withSdp = (request.m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0;
    cSipDialogBase* dialog = request.m_dialog;
    // The parent check applies only to the active dialog picked here; a dialog given in the
    // request is taken as it is.
    if (dialog == nullptr)
    {
        dialog = getActiveDialog();
        if (dialog != nullptr && dialog->m_parent.Get() != static_cast<cSipEventHandler*>(this))
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:Active dialog (%p) does not belong to this appl (%p). Dlg parent is %p",
                      static_cast<void*>(dialog), static_cast<void*>(this), static_cast<void*>(dialog->m_parent.Get()));
            // The active dialog belongs to another handler, so the pointer is dropped. Otherwise
            // the next request without a dialog of its own would pick the same foreign dialog
            // again.
            setActiveDialog(nullptr);
            return 1;
        }
        if (dialog == nullptr)
        {
            // With no dialog there is nothing to send a CANCEL on, so the call is ended locally.
            // For other methods the call state stays as it was and the caller just gets 1.
            if (method == "CANCEL")
                setCallState(APPL_CALL_TERMINATED);
            return 1;
        }
    }
    // This text is placed after m_headerText, whatever its name suggests, and before the header
    // lines that the SDP encoding and the method branches below add.
    headers += request.m_leadingHeaderText;
    std::string body;
    if (withSdp)
        encodeSdp(ctx, dialog, headers, body, method, method, &request,
                  (request.m_flags & cSipCtxApplRequest::FLAG_SESSION_REFRESH) != 0);
    SIP_TRACE(SIP_TRC_INFO, "(%s) KLC[0x%p] pD[0x%p]", getKey(), static_cast<void*>(this), static_cast<void*>(dialog));
    const cUceBaseMsg* msg = keysetline::engineMsgOf(request.m_uceMsg);
    if (method == "ACK")
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Contact Host: %s:%d", dialog->getContactHost(), dialog->getEndpointPort());
        sendAck(dialog, headers, body);
    }
    else if (method == "INVITE")
    {
        SIP_TRACE(SIP_TRC_INFO, "sending reINVITE");
        sipConstructAlertInfoHeader(ctx, headers, request.m_distinctiveRinging, msg);
        sipConstructXBrandelApplDataHeader(headers, msg);
        uceReInvite(headers, body, dialog, nullptr);
    }
    else
    {
        cMidDialogSendMsgData data;
        data.m_methodOrCode = method;
        // A cause of 0 means the request gives no reason, and no Reason header is written.
        if (request.m_reasonCause != 0)
            constructReasonHeader(headers, request.m_reasonCause, "SIP", request.m_reasonText, std::string());
        buildCommonRequestHeaders(headers, ctx, dialog, method, nullptr, nullptr);
        // A PRACK acknowledges the dialog's last reliable provisional
        // response (RFC 3262 7.2).
        if (method == "PRACK" && dialog->m_remoteRSeqNum > 0)
            headers += "RAck: " + std::to_string(dialog->m_remoteRSeqNum) + " " +
                       std::to_string(dialog->m_remoteRSeqCSeq) + " INVITE\r\n";
        if (method == "NOTIFY" && !event.empty())
            constructEventHeader(headers, event, std::string());
        data.m_headers = headers;
        data.setBody(body.c_str(), body.size());
        data.m_transport = dialog->m_transportType;
        uint32_t traceId = 0;
        bool traced = false;
        getTraceValues(traceId, traced);
        data.m_traceId = static_cast<int32_t>(traceId);
        data.m_detailedTrace = traced;
        SIP_TRACE(SIP_TRC_DETAIL, "sendRequest(): type=%d", data.m_transport);
        // The data block lives on this stack frame, so whoever handles the event must be done with
        // it, or have copied it, by the time this call returns.
        generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    }
    // The state is read after the request has gone out. Only a context that is exactly in the
    // completed state is synchronised with the line; a call still being set up is not.
    if (ctx != nullptr && ctx->getCallState() == kCtxCompleted)
        syncWithLine();
    return 0;
}

// ---- user responses -----------------------------------------------------------------

int cSipKeysetLineCall::postProcessUserResponse(cSipEvent& event)
{
    auto* resp = static_cast<cSipCtxApplResponse*>(event.m_data);
    if (resp == nullptr)
        return 0;
    cSipContext* ctx = getCallContext();
    cSipLineApp* line = getLineApp();
    std::string headers;
    // The context's privacy bit 0 keeps the application's header text out.
    if (ctx != nullptr && (ctx->getSipPrivacy() & 0x01) == 0 && !resp->m_extraHeaders.empty())
        headers = resp->m_extraHeaders;
    cSipDialogBase* dialog = resp->m_dialog != nullptr ? resp->m_dialog : getActiveDialog();
    const int code = resp->m_statusCode;
    cSip* request = resp->m_request;
    const std::string method = resp->m_method;
    // Replaces is looked at only for responses to an INVITE. For other methods the text stays
    // empty and the takeover branches below are skipped.
    const std::string replaced = method == "INVITE" ? replacesCallIdOf(request) : std::string();
    const bool replaces = !replaced.empty();
    bool restore = false;
    // These three codes leave restore false, which also decides the handling further down. A 486
    // to an INVITE with Replaces restores the held call through
    // restoreDataAfter3rdPartyRetrieveFailed, whereas a 488 or 503 skips that and cleans up the
    // context the Replaces names.
    if (code != 488 && code != 491 && code != 503)
    {
        // A non-zero result means the line has a takeover noted but its dialog can no longer be
        // found; the method then returns before any response is sent.
        if (replaces)
            if (const int rc = restoreDialogOfReplacesInvite(line); rc != 0)
                return rc;
        restore = true;
    }
    int result = 0;
    // Without a dialog no response is sent and the result stays 0, but the call state and takeover
    // handling below still runs.
    if (dialog != nullptr)
    {
        const bool withSdp = (resp->m_flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0;
        // Answered through the line against the request itself only when
        // its request line was read; otherwise by the context's branch.
        if (request != nullptr && request->getParserInfo() != nullptr &&
            request->getParserInfo()->requestLineUsable != 0 && line != nullptr)
        {
            const std::string codeText = std::to_string(code);
            std::string body;
            if (withSdp)
                encodeSdp(ctx, dialog, headers, body, codeText, method, resp);
            buildCommonResponseHeaders(headers, ctx, code, method, nullptr);
            line->sendNXX(codeText.c_str(), request, method.c_str(), headers, body, dialog);
        }
        else
            result = sendResponse(dialog, code, method, headers, std::string(), withSdp, resp);
    }
    if (replaces && code >= 400 && restore && ctx != nullptr)
        restoreDataAfter3rdPartyRetrieveFailed(ctx, line);
    else
    {
        // A 302 to an INVITE sends the caller elsewhere, so this call is over as soon as the
        // response has been passed on.
        if (code == 302 && method == "INVITE")
            setCallState(APPL_CALL_TERMINATED);
        if (replaces && (code == 488 || code == 503) && request != nullptr)
        {
            int rc = 0;
            if (cSipContext* old = cSipShmData::findContextByCallId(replaced, rc, false))
            {
                // The context is detached from its application before the cleanup, so the cleanup
                // works on a context that no longer points to a line call.
                old->setSipAppl(nullptr);
                old->sipPerformCleanup(true, true, true);
            }
            if (dialog != nullptr)
                dialog->terminate(this);
        }
    }
    return result;
}

// ---- REFER ---------------------------------------------------------------------------

int cSipKeysetLineCall::postProcessRefer(cSipEvent& event)
{
    keysetline::cLineLock lock;
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr)
    {
        // With a context the state machine decides about the REFER. The line is synchronised
        // whatever it returns, and its result goes back to the caller.
        const int rc = sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
        syncWithLine();
        return rc;
    }
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipLineApp* line = getLineApp();
    if (dialog != nullptr && line != nullptr)
    {
        // Without a context there is no call to transfer. The phone gets a 481 through the line,
        // with the cause in a Warning header, provided that both dialog and line are known; the
        // method returns 1 either way.
        std::string headers;
        constructWarningHeader(headers, 399, "Call does not exist.", keysetline::addrTypeOf(dialog), true);
        buildCommonResponseHeaders(headers, nullptr, 481, "REFER", nullptr);
        line->sendNXX("481", getSipObjFromEvent(event), "REFER", headers, std::string(), dialog);
    }
    return 1;
}

// ---- INVITE in the dialog, and takeover with Replaces ------------------------------------

int cSipKeysetLineCall::postProcessReInvite(cSipEvent& event)
{
    keysetline::cLineLock lock;
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    // Both are needed from here on: the context for the state machine and the error response, the
    // dialog for finding out whether the INVITE came inside this call.
    if (dialog == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Context: %p or dialog: %p is NULL", static_cast<void*>(ctx),
                  static_cast<void*>(dialog));
        return 1;
    }
    // A directed pickup may carry Replaces too, but it is not a takeover and continues below as an
    // ordinary INVITE in the dialog.
    if (!replacesCallIdOf(msg).empty() && !isDirectedPickupInvite(msg))
    {
        sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        // A takeover comes in a dialog of its own, with a context of its own
        // Call-ID that the takeover does not need: the named call carries
        // the call on.
        bool ownDialog = false;
        // This has to be settled before the takeover runs. Completing a takeover adds the new
        // dialog to the call's list, and a search made afterwards would mistake it for a dialog
        // the call already had.
        for (int i = 0; i < dialogCount() && !ownDialog; ++i)
            ownDialog = dialogAt(i) == dialog;
        std::string warning;
        const int rc = processInviteWithReplacesHeader(rec, dialog, msg, event, warning);
        if (ownDialog)
        {
            // The refused INVITE came in one of this call's own dialogs, so the 503 is generated
            // against the call's context and the call itself goes idle. In the other case, below,
            // the held call keeps its state.
            if (rc == 1)
            {
                generateErrResponse(503, "INVITE", ctx, msg, dialog, warning.c_str());
                setCallState(APPL_CALL_IDLE);
            }
            return rc;
        }
        // Taken over, the call's state machine has freed that context.
        cSipContext* own = rec != nullptr && rc == 1 ? rec->pSipCtx : nullptr;
        if (rc == 1)
        {
            // Refused: answered on its dialog alone; the named call is
            // untouched.
            if (cSipLineApp* line = getLineApp())
            {
                std::string headers;
                constructWarningHeader(headers, 399, warning.c_str(), keysetline::addrTypeOf(dialog), true);
                buildCommonResponseHeaders(headers, nullptr, 503, "INVITE", nullptr);
                line->sendNXX("503", msg, "INVITE", headers, std::string(), dialog);
            }
            if (dialog != nullptr)
                dialog->terminate(this);
            OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0, "Sent SIP error code <%d> for INVITE with Replaces of %s",
                        503, replacesCallIdOf(msg).c_str());
        }
        // Cleared after a success as well as after a refusal, so that nothing handling this record
        // later reaches a context that has been freed. The pointer needed for the cleanup below
        // was saved in own beforehand.
        if (rec != nullptr)
            rec->pSipCtx = nullptr;
        // Reached with a context only after a refusal. The comparison with ctx keeps the cleanup
        // away from the held call, which must live on when a takeover is turned down.
        if (own != nullptr && own != ctx)
            own->sipPerformCleanup(false, true, false);
        // The refusal has been fully answered here, so it is reported as handled; the caller
        // cannot tell from the result whether the takeover succeeded.
        return 0;
    }
    if (getCallState() == APPL_CALL_IDLE)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) LineCall in eIdle state", getKey());
        return 1;
    }
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    checkVideoCallAllowed(rec != nullptr ? rec->pSdpObject : nullptr);
    SIP_TRACE(SIP_TRC_INFO, "(%s)  INVITE within an existing dialog\n", getKey());
    // The phone's media change goes to the engine as the line call's own
    // INVITE does (the call stays Active while the change is out).
    return processInvite(msg, dialog, event);
}

// Checks that the context belongs to a keyset call of the same line object and that the tags of
// the Replaces match one of that call's dialogs. A matching Call-ID alone is not enough. The
// Replaces header must already be parsed, which replacesCallIdOf does for
// processInviteWithReplacesHeader.
bool cSipKeysetLineCall::replacesCallOfThisLine(cSipContext* old, cSip* msg) const
{
    const cSipKeysetLineCall* held = sipKeysetLineCallOf(old);
    const cSipLineApp* line = getLineApp();
    if (held == nullptr || line == nullptr || held->getLineApp() != line || msg == nullptr ||
        msg->getParserInfo() == nullptr)
        return false;
    const sReplaces_spi_t& r = msg->getParserInfo()->replaces;
    // Missing tags are refused outright; otherwise an empty tag could equal the empty tag of a
    // dialog that is not yet established.
    if (r.toTag.empty() || r.fromTag.empty())
        return false;
    for (int i = 0; i < held->dialogCount(); ++i)
    {
        const cSipDialogBase* d = held->dialogAt(i);
        // The tags are compared from this node's side and are not interchangeable. A Replaces with
        // to-tag a1 and from-tag b2 matches a dialog whose local tag is a1 and remote tag b2, but
        // not one with the two swapped.
        if (d != nullptr && r.toTag == d->getLocalTag() && r.fromTag == d->getRemoteTag())
            return true;
    }
    return false;
}

// Two conditions must hold: the message was sent by the device its Contact names, and that Contact
// is in the contact list of this line. A message without a Contact host fails at once.
bool cSipKeysetLineCall::sentByDeviceOfLine(const sip_msg_struct_t* rec, cSip* msg) const
{
    const cSipLineApp* line = getLineApp();
    if (rec == nullptr || msg == nullptr || line == nullptr)
        return false;
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*msg));
    if (contact.host.empty() || !keysetline::sentByContactDevice(*rec, contact.host, static_cast<uint16_t>(contact.port)))
        return false;
    cSipContact found;
    // A return of 0 means the contact was found. Only that fact matters, so the entry placed in
    // found is not used.
    return getContactFromList(line->getKey(), contact.host.c_str(), contact.port, true, found, false, 0, 0) == 0;
}

// Moves the call to a new Call-ID in two places, the shared memory and the line's list of calls,
// which must agree for lookups to work. An empty or unchanged Call-ID does nothing. A failure in
// one place is traced and does not stop the attempt in the other.
void cSipKeysetLineCall::changeKey(const char* callId)
{
    if (callId == nullptr || callId[0] == '\0')
        return;
    // The old key is kept as a copy because the re-keying may change what getKey returns, while
    // the line's list still has to be searched by the old one.
    const std::string before = getKey() != nullptr ? getKey() : "";
    if (before == callId)
        return;
    if (cSipShmData::setKeysetCallIdbyKey(before.c_str(), callId) != cSipShmData::SUCCESS)
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LVL1:ERROR: call not re-keyed to %s", before.c_str(), callId);
    if (cSipLineApp* line = getLineApp(); line != nullptr && !line->renameCall(before.c_str(), callId))
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LVL1:ERROR: line %s keeps no call %s", callId, line->getKey(), before.c_str());
}

// Finds the line call an INVITE wants to take over. The result is null for a directed pickup, for
// a missing Replaces, for an unknown Call-ID and for a call that is not a keyset line call.
cSipKeysetLineCall* cSipKeysetLineCall::callNamedByReplaces(cSip* msg, const cSipContext* own)
{
    if (msg == nullptr || isDirectedPickupInvite(msg))
        return nullptr;
    const std::string replaced = replacesCallIdOf(msg);
    // A Replaces that names the INVITE's own Call-ID points to the same call, not to another one
    // to be taken over. The comparison with own below catches the same case by context.
    if (replaced.empty() || replaced == msg->getCallId())
        return nullptr;
    int rc = 0;
    cSipContext* named = cSipShmData::findContextByCallId(replaced, rc, false);
    return named != nullptr && named != own ? sipKeysetLineCallOf(named) : nullptr;
}

// Returns 0 when the held call has been taken over and 1 when refused, with the reason in warning
// for the caller's 503. The checks come before the first change, so a refusal leaves the held call
// as it was. After them the held context gets the INVITE's data, the session timers are switched,
// and the state machine runs on the held context.
int cSipKeysetLineCall::processInviteWithReplacesHeader(sip_msg_struct_t* rec, cSipDialogBase* dialog, cSip* msg,
                                                        cSipEvent& event, std::string& warning)
{
    const std::string replaced = replacesCallIdOf(msg);
    SIP_TRACE(SIP_TRC_ERROR, "LVL1:This call has a replaces header with call id = %s.", replaced.c_str());
    int rc = 0;
    cSipContext* old = replaced.empty() ? nullptr : cSipShmData::findContextByCallId(replaced, rc, false);
    if (old == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LVL1:ERROR: Unable to find old sipCtx.\n", getKey());
        warning = "Call does not exist.";
        return 1;
    }
    // A device takes over only a call of its own line, and only the dialog
    // the Replaces names: its to-tag is this node's tag of that dialog, its
    // from-tag the held device's (RFC 3891 3).
    if (!replacesCallOfThisLine(old, msg))
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LVL1:ERROR: Replaces names no dialog of a call of this line.\n", getKey());
        warning = "Call does not exist.";
        return 1;
    }
    // The replaced call's state as the context names it: main state, then
    // sub-state ("Completed", "Completed - RM-Blocked", ...).
    SIP_TRACE(SIP_TRC_INFO, "(%s) INVITE w/replaces header. Replaces ctx call state= %s%s sipCtx=[0x%p]", getKey(),
              sipStateName(old->getCallState()), sipSubStateName(old->getCallState()), static_cast<void*>(old));
    // The whole value is compared, sub-state included, so a completed call that is blocked in some
    // sub-state is refused as well.
    if (old->getCallState() != kCtxCompleted)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LVL1:ERROR: call in wrong state.\n", getKey());
        warning = "Call is not in complete state.";
        return 1;
    }
    // Only a device of the line takes a call of the line over.
    if (!sentByDeviceOfLine(rec, msg))
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LVL1:ERROR: INVITE with Replaces not sent by a device of the line.\n", getKey());
        warning = "Call does not exist.";
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) Update new info, and send to standard processing", getKey());
    SIP_TRACE(SIP_TRC_DETAIL, "setSdpState to: %d", 1);
    old->setSdpState(true);
    old->sipUpdateNewInfo(msg, rec != nullptr ? rec->pSdpObject : nullptr, SIP_MSG_INVITE, false);
    if (cSipLineApp* line = getLineApp())
    {
        // The line notes the replaced Call-ID and the new dialog before the state machine runs,
        // because handleKeysetMediaModifyForReplaces and the restore methods find both dialogs
        // through these two fields. An index of -1 stands for no dialog.
        copyInto(line->m_replacesCallId, sizeof line->m_replacesCallId, replaced.c_str());
        line->m_replacesDialog = dialog != nullptr ? dialog->getIndex() : -1;
    }
    // The held call's timer has to go before the new one is linked below. Once both referred to
    // the same context, a search by that context could return the wrong one. It leaves the list
    // first and is cleaned up afterwards.
    if (cSipSessionTimer* timer = findSessionTimerByContext(old))
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) INFO: Remove associate session timer to the replaced call = [0x%p], "
                  "sipCtx=[0x%p]",
                  getKey(), static_cast<void*>(timer), static_cast<void*>(old));
        m_sessionTimerList.remove(timer);
        timer->sipPerformSessionTimerCleanup();
    }
    const std::string ownCallId = msg != nullptr ? msg->getCallId() : std::string();
    if (cSipContext* mine = ownCallId.empty() ? nullptr : cSipShmData::findContextByCallId(ownCallId, rc, false))
        if (cSipSessionTimer* timer = findSessionTimerByContext(mine))
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) INFO: Link old context to new session timer [0x%p], sipCtx=[0x%p]", getKey(),
                      static_cast<void*>(timer), static_cast<void*>(old));
            // The timer refers to its context by index and pool rather than by pointer, so both
            // must be set; the same index in the other pool would be a different context.
            timer->m_contextIndex = old->getIndex();
            timer->m_contextPool = old->m_inUpperPool != 0 ? 1 : 0;
        }
    // The INVITE is run on the held call's context, not on the one created under its own Call-ID,
    // since the held call is the one that goes on.
    sipCallStateEngine(rec, event, old);
    // From now on the call is found under the new device's Call-ID. If the INVITE's Call-ID is
    // empty, the key stays unchanged.
    changeKey(ownCallId.c_str());
    // Host and port are replaced together, and only when the dialog has a contact host; otherwise
    // the call keeps the previous device's pair.
    if (dialog != nullptr && dialog->getContactHost()[0] != '\0')
    {
        copyInto(m_in_use_ip_addr, sizeof m_in_use_ip_addr, dialog->getContactHost());
        m_in_use_ip_port = static_cast<uint16_t>(dialog->getEndpointPort());
        const cSipLineApp* line = getLineApp();
        SIP_TRACE(SIP_TRC_INFO, "(%s) call list count = %d, KeysetLineCall IP address = %s and IP port = %d", getKey(),
                  line != nullptr ? line->m_callCount : 0, m_in_use_ip_addr, m_in_use_ip_port);
    }
    return 0;
}

int cSipKeysetLineCall::sipAppHandleReplacesHeader_completed(cSipCtxApplRequest& request)
{
    if (request.m_ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:%s", "null context");
        return 1;
    }
    return 0;
}

namespace
{
// An identifier counts as set if at least one of its three words is non-zero; all zeros means that
// no reservation is kept.
bool isRmIdSet(const uRmId& id)
{
    return id.m_word[0] != 0 || id.m_word[1] != 0 || id.m_word[2] != 0;
}

std::string rmIdText(const uRmId& id)
{
    // Three 64-bit words at 16 hex digits each make 48 characters, plus one for the terminator.
    // The zero padding keeps the words apart: 1, 2, 3 gives three groups of 16 digits ending in 1,
    // 2 and 3.
    char text[49];
    std::snprintf(text, sizeof text, "%016llx%016llx%016llx", static_cast<unsigned long long>(id.m_word[0]),
                  static_cast<unsigned long long>(id.m_word[1]), static_cast<unsigned long long>(id.m_word[2]));
    return text;
}
} // namespace

// Completes a takeover in two steps: the old device's dialog is released and reported as
// terminated, then the new dialog becomes active and is reported as confirmed. The result stays 1
// until the new dialog is in place. The line must still hold the replaces data noted by
// processInviteWithReplacesHeader.
int cSipKeysetLineCall::handleKeysetMediaModifyForReplaces(cSipContext* ctx)
{
    keysetline::cLineLock lock;
    cSipLineApp* line = getLineApp();
    cSipDialogBase* active = getActiveDialog();
    int result = 1;
    if (active != nullptr && ctx != nullptr && line != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) LA[0x%p] pCall[0x%p] pD[0x%p] Ctx[0x%p]", getKey(), static_cast<void*>(line),
                  static_cast<void*>(this), static_cast<void*>(active), static_cast<void*>(ctx));
        // The old dialog is released with BYE: one of this call's own (the
        // call's key moved to the new Call-ID, so the line's list no longer
        // finds it under the old one).
        cSipDialogBase* old = nullptr;
        for (int i = 0; i < dialogCount() && old == nullptr; ++i)
            if (cSipDialogBase* d = dialogAt(i); d != nullptr && std::strcmp(d->getCallId(), line->m_replacesCallId) == 0)
                old = d;
        if (old == nullptr)
            old = line->LAgetDialogByCallId(line->m_replacesCallId);
        // The dialog's address in plain hex, its low 32 bits.
        SIP_TRACE(SIP_TRC_INFO, "(%s) Replaces Call ID %s Active Dialog %x", getKey(), line->m_replacesCallId,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(old)));
        setActiveDialog(old);
        cSipCtxApplRequest bye;
        bye.m_ctx = ctx;
        bye.m_dialog = old;
        bye.m_method = "BYE";
        // The BYE is raised as an event on this call, so it takes the same path as a request from
        // the application. If no old dialog is found, the BYE is left out and the takeover
        // continues.
        if (old != nullptr)
            generateAndProcessEvent(this, cSipEvent::eSendRequest, &bye, nullptr);
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
        // The bandwidth the held call kept for the takeover is given back
        // (the call goes on with the new device's).
        if (isRmIdSet(ctx->m_rmSavedReservationId))
        {
            SIP_TRACE(SIP_TRC_INFO, "RM: getRmHoldReplaceReservationId Res. Id: %s",
                      rmIdText(ctx->m_rmSavedReservationId).c_str());
            sipRmReleaseHoldReplace(ctx, kReqSrc);
        }
        // The notification state describes the old dialog's end here and is overwritten for the
        // new dialog below, so sendNotifies must run between the two settings or the release would
        // never be reported.
        m_kiState = KI_STATE_ACTIVE;
        m_kiEvent = KI_EVENT_RELEASE;
        m_diState = DI_STATE_TERMINATED;
        m_diDirection = 1;
        setCallState(APPL_CALL_TERMINATED);
        sendNotifies();
        // The new dialog is looked up through the data kept on the line, so this must come before
        // clearReplacesData.
        cSipDialogBase* fresh = line->replacesDialog();
        SIP_TRACE(SIP_TRC_INFO, "INFO: Dialog of Invite with Replaces:[0x%p]", static_cast<void*>(fresh));
        if (fresh != nullptr)
        {
            sipAddDialogIfNotPresent(fresh);
            setActiveDialog(fresh);
            m_kiState = KI_STATE_ACTIVE;
            m_kiEvent = KI_EVENT_ANSWER;
            m_diState = DI_STATE_CONFIRMED;
            m_diDirection = 1;
            // The line takes over the address and port only where they are known, so an empty host
            // or a port of 0 does not wipe what it already has.
            if (m_in_use_ip_addr[0] != '\0')
                copyInto(line->m_in_use_ip_address, sizeof line->m_in_use_ip_address, m_in_use_ip_addr);
            if (m_in_use_ip_port != 0)
                line->m_in_use_ip_port = m_in_use_ip_port;
            SIP_TRACE(SIP_TRC_INFO, "INVITE for new uceSetup. m_in_use_ip_addr = %s, m_in_use_ip_port = %d",
                      m_in_use_ip_addr, m_in_use_ip_port);
            setCallState(APPL_CALL_ACTIVE);
            syncWithLine();
            result = 0;
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: handleKeysetMediaModifyForReplaces()   No Dialog");
    }
    // Cleared on success and on failure alike. Data left behind would make a later response to an
    // INVITE with Replaces restore a takeover that is already over.
    if (line != nullptr)
        line->clearReplacesData();
    return result;
}

// Makes the new device's dialog active again before a response is sent. Returns 0 when no takeover
// is noted on the line, so the response simply proceeds, and 1 when one is noted but its dialog is
// gone.
int cSipKeysetLineCall::restoreDialogOfReplacesInvite(cSipLineApp* line)
{
    if (line == nullptr || line->m_replacesCallId[0] == '\0')
        return 0;
    cSipDialogBase* fresh = line->replacesDialog();
    SIP_TRACE(SIP_TRC_INFO, "(%s) replacesCallId = %s. Dialog of INVITE with Replaces:[0x%p]", getKey(),
              line->m_replacesCallId, static_cast<void*>(fresh));
    if (fresh == nullptr)
        return 1;
    sipAddDialogIfNotPresent(fresh);
    setActiveDialog(fresh);
    return 0;
}

// Undoes a takeover that failed after it had begun: Call-ID, endpoint session, reservation, call
// key and active dialog go back to the held call. Does nothing when the line has no takeover
// noted.
void cSipKeysetLineCall::restoreDataAfter3rdPartyRetrieveFailed(cSipContext* ctx, cSipLineApp* line)
{
    if (ctx == nullptr || line == nullptr || line->m_replacesCallId[0] == '\0')
        return;
    const std::string replaced = line->m_replacesCallId;
    cSipShmData::setCallIdbyIndex(replaced.c_str(), ctx->getIndex());
    // Its session on the line's record is the held call's again.
    ctx->refreshEndpointSession();
    // The held call's bandwidth reservation is the call's again; what the
    // takeover reserved goes back.
    SIP_TRACE(SIP_TRC_INFO, "RM: getRmHoldReplaceReservationId Res. Id: %s",
              rmIdText(ctx->m_rmSavedReservationId).c_str());
    sipRmRestoreHoldReplace(ctx, kReqSrc);
    SIP_TRACE(SIP_TRC_INFO, "RM: setRmReservationId Res. Id: %s", rmIdText(ctx->m_rmReservationId).c_str());
    // Sent after the Call-ID and the reservation have been put back, so the backup node receives
    // the held call's values and not those of the failed takeover.
    sipEncodeDecode::SendContextToBackupNode(ctx);
    changeKey(replaced.c_str());
    // The active dialog is searched for under the old Call-ID, which is why the key is changed
    // back first.
    setActiveDialog(line->LAgetDialogByCallId(replaced.c_str()));
    line->clearReplacesData();
    line->callSync(this, eOpSendKeysetLineCallData);
}

// ---- mid-dialog requests built from an application-side request ---------------------

void cSipKeysetLineCall::sipBuildMethod(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data,
                                        cSipDialogBase* dialog, cSdpNegotiator* sdp)
{
    cSipContext* ctx = getCallContext();
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    if (ctx == nullptr || req == nullptr)
        return;
    const std::string method = req->m_method;
    // The header lines the request brings: those are not written again.
    cSipHeaderBitMap bits;
    // The map records which headers m_headerText already holds. It is handed to
    // buildCommonRequestHeaders at the end, so a Date line brought by the request, for instance,
    // is not written twice.
    bits.parse_headers(req->m_headerText.c_str());
    SIP_TRACE(SIP_TRC_DETAIL, "bm built with\n'%s'\nbm has Date = %s", req->m_headerText.c_str(),
              (bits.m_bits[0] & cSipHeaderBitMap::DATE) != 0 ? "true" : "false");
    uint32_t traceId = 0;
    bool traced = false;
    getTraceValues(traceId, traced);
    // A trace id of 0 means there is none, and the values already in data are left alone.
    if (traceId != 0)
    {
        data.m_traceId = static_cast<int32_t>(traceId);
        data.m_detailedTrace = traced;
    }
    text.reserve(1536);
    data.m_methodOrCode = method;
    data.m_cseqMethod = method;
    SIP_TRACE(SIP_TRC_DETAIL, "Message code and method being set in reqMsgData %s", method.c_str());
    const eSipApplKind kind = ctx->getApplKind();
    // Basic calls, keyset lines and trunks send 0 here; only other kinds of application pass on
    // the context's own value.
    data.m_epId = kind != SIP_APPL_BASIC_CALL && kind != SIP_APPL_KEYSET_LINE && kind != SIP_APPL_TRUNK ? ctx->getEpId()
                                                                                                       : 0;
    SIP_TRACE(SIP_TRC_DETAIL, "INFO:set the EPID in the object reqMsgData,EPID = %d", data.m_epId);
    const cUceBaseMsg* msg = keysetline::engineMsgOf(req->m_uceMsg);
    if (method == "INFO" && msg != nullptr)
        sipExtractHeaderDataFromPdu(msg, text);
    if (method == "UPDATE")
        text += req->m_headerText;
    if (method == "INVITE" && msg != nullptr)
        sipConstructXBrandelTargetHeader(msg, text);
    if (req->m_optHdr != nullptr)
        sipConstructDiversionHeader(text, req->m_optHdr, keysetline::addrTypeOf(dialog),
                                    sipControl.m_diversionReasonDoubleQuotesSUB, false, false);
    if (constructSipBody(event, text, ctx, data, (req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0,
                         (req->m_flags & cSipCtxApplRequest::FLAG_SESSION_REFRESH) != 0, sdp, dialog) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no room for the body of %s", method.c_str());
    buildCommonRequestHeaders(text, ctx, dialog, method, &bits, msg);
    // Copied last, because the steps above keep appending to text; a line added after this would
    // be missing from the data.
    data.m_headers = text;
}
