// Responses to the INVITEs and UPDATEs a call application sent: sorted by
// class and code, each class runs its pre-processing hook, the common work
// (session-timer bookkeeping, reliable provisional checks, audits of
// unreachable targets) and its post-processing hook. Also a 200 OK that
// arrives during media-modify termination and a new INVITE while the call
// waits for the ACK of its INVITE.
#include "sipBaseCallpAppl.h"

#include "OpLog.h"
#include "UceMultiWayCallInfo.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogProxy.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipSdp.h"
#include "sipSessionTimer.h"
#include "sipTrace.h"
#include "sipUph.h"
#include "sipUtils.h"

namespace
{
// Audit kinds of an unreachable target.
constexpr int AUDIT_ON_DEMAND = 0;
// Used for a 408 when the context does not carry m_wibSubscriber; a 408 with that mark and a 504
// ask for kind 0 instead.
constexpr int AUDIT_TEST = 4;

// Returns the pointer held by the event's network record, not a copy. An event without a record
// gives null, which callers hand on as "no SDP".
cSdpNegotiator* sdpOf(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    return rec != nullptr ? rec->pSdpObject : nullptr;
}

// A null message counts as code 0, which equals none of the codes tested here. A test such as
// codeOf(msg) == 422 therefore also proves that msg is not null, and code behind it relies on
// that.
int codeOf(cSip* msg)
{
    return msg != nullptr ? msg->getStatusCode() : 0;
}

// The session timer of the call claims the response (nothing more to do).
bool claimedBySessionTimer(cSipSessionTimer* timer, cSip* msg, cSdpNegotiator* sdp)
{
    // processReceivedResponse returns true when the call still has to see the response and false
    // when the timer has used it up, so the result is inverted here. Without a timer or a message
    // nothing is claimed, and normal processing goes on.
    if (timer == nullptr || msg == nullptr || timer->processReceivedResponse(msg, sdp))
        return false;
    SIP_TRACE(SIP_TRC_ERROR, "Response %d concerned the session timer only: not processed further", codeOf(msg));
    return true;
}

// The dialog's session timer for a 2xx to an own INVITE or UPDATE: asked
// for when the dialog has none (added to the application's list), and
// moved to the dialog once it is confirmed while the timer's own dialog is
// still early. Null when session timers do not run for the dialog; cont
// as verifySessionTimerEnabled leaves it.
cSipSessionTimer* responseSessionTimer(cSipBaseCallpAppl& appl, cSipContext* ctx, cSipDialogBase* dialog, cSip* msg,
                                       bool& cont)
{
    // The lookup comes first so that a dialog that already has a timer keeps it;
    // verifySessionTimerEnabled is asked only when none is found.
    cSipSessionTimer* timer = appl.findSessionTimerByDialog(dialog);
    if (timer == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "No Session Timer Instance Allocated Yet");
        // cont may be changed here even though no timer comes back, so the caller has to
        // initialise it and must look at it after a null result too.
        timer = cSipSessionTimer::verifySessionTimerEnabled(ctx, dialog, msg, cont);
        if (timer == nullptr)
            return nullptr;
        appl.addSessionTimerToList(timer);
    }
    // Example: the timer was created for early dialog A of a forked INVITE and the 200 OK confirms
    // dialog B; the timer then moves to B. If A is itself confirmed, the timer stays with A. The
    // test relies on the dialog states being ordered, with those up to DIALOG_EARLY lying before
    // confirmed.
    const cSipDialogBase* own = timer->getDialog();
    if (dialog->getDialogState() == DIALOG_CONFIRMED && own != nullptr && own != dialog &&
        own->getDialogState() <= DIALOG_EARLY)
        timer->setDialog(dialog);
    return timer;
}

// The frame's hook step: a non-zero result is traced and handed back.
template <typename F>
int hook(const char* failure, F&& run)
{
    // The step runs exactly once and its result is passed on unchanged. Callers leave on non-zero,
    // so a failing pre-processing hook keeps the common work and the post-processing hook from
    // running.
    const int rc = run();
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "%s", failure);
    return rc;
}
} // namespace

int cSipBaseCallpAppl::sipHandleInviteResponse(cSipEvent& event)
{
    cSip* msg = getSipObjFromEvent(event);
    const int code = codeOf(msg);
    SIP_TRACE(SIP_TRC_INFO, "Received response %d", code);
    // A 100 only shows that the next hop has the INVITE, so the mobile timer keeps running. Any
    // other code stops it, including the 0 that stands for a null message.
    if (code != 100)
        cancelMobileInviteTimer();
    // The class comes from the event id; the status code only refines the choice within a class.
    switch (event.m_eventId)
    {
    case cSipEvent::e1XXResponse:
    {
        cSipContext* ctx = getCallContextFromEvent(event);
        if (ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "Context Pointer is null");
            return 1;
        }
        // A provisional response has nothing left to change in a call that is being torn down. It
        // is swallowed with 0, as handled, and no hook runs.
        if (ctx->getCallState() == eTerminating)
            return 0;
        // 100 to 179 count as trying and 180 to 199 as ringing, so a 183 takes the ringing path
        // together with a 180.
        return code < 180 ? sipHandleInviteTryingResponse(event) : sipHandleInviteRingingResponse(event);
    }
    case cSipEvent::e2XXResponse: return sipHandleInvite200OKResponse(event);
    case cSipEvent::e3XXResponse: return sipHandleInviteRedirectResponse(event);
    case cSipEvent::e4XXResponse:
    {
        bool beSrtp = false, anat = false, pidfLo = false;
        isBestEffortSRTPOrAnatCapable(event, code, beSrtp, anat, pidfLo);
        // The PIDF-LO case has to be excluded here: a code that points to the message body would
        // otherwise go to the 415 path, and the media path below, which resends the clean SDP-only
        // INVITE, would not be reached.
        if (is4xxResponseDueToMsgBody(code) && !pidfLo)
        {
            SIP_TRACE(SIP_TRC_ERROR, "4xx response appears to be due to multipart message body. Resending INVITE with "
                                     "SDP message part only...");
            return sipHandleInvite415Response(event);
        }
        if (beSrtp || anat || pidfLo)
        {
            // These values serve the traces and operation logs only; the fallbacks let the logging
            // run without a message.
            const eSipMsgId id = msg != nullptr ? sipGetMsgID(msg, false) : SIP_MSG_ERROR;
            const std::string to = msg != nullptr ? sipdlg::to(*msg).uri : std::string();
            const std::string callId = msg != nullptr ? msg->getCallId() : std::string();
            if (pidfLo)
            {
                static const char* const fmt = "PIDF-LO XML Body was present for(%s), call-id %s, for message %s(%d) "
                                               "rejected. Received %d response. Will resend INVITE without PIDF-LO data.";
                SIP_TRACE(SIP_TRC_INFO, "PIDF-LO XML Body was present for(%s), call-id %s, for message %s(%d) rejected. "
                                        "Received %d response. Will resend INVITE without PIDF-LO data.",
                          to.c_str(), callId.c_str(), getString(id), id, code);
                OpLogReport(__FILE_NAME__, __LINE__, 34, 2, 2294171, fmt, to.c_str(), callId.c_str(), getString(id),
                            id, code);
            }
            // Not an alternative to the block above: if the INVITE carried PIDF-LO as well as a
            // special SDP type, both reports are written, followed by one single resend.
            if (beSrtp || anat)
            {
                static const char* const fmt = "SDP Type (%s) sent for %s, call-id %s, for message %s(%d) rejected. "
                                               "Received %d response. Will resend INVITE with alternate SDP.";
                // When both flags are set, the log names BEST_EFFORT_SRTP.
                const char* type = beSrtp ? "BEST_EFFORT_SRTP" : "ANAT";
                SIP_TRACE(SIP_TRC_INFO, "SDP Type (%s) sent for %s, call-id %s, for message %s(%d) rejected. Received "
                                        "%d response. Will resend INVITE with alternate SDP.",
                          type, to.c_str(), callId.c_str(), getString(id), id, code);
                OpLogReport(__FILE_NAME__, __LINE__, 34, 2, 2294170, fmt, type, to.c_str(), callId.c_str(),
                            getString(id), id, code);
            }
            // This leads to postProcessInvite4xxMediaResponse, which renews an unconfirmed dialog
            // and sends the INVITE again.
            return sipHandleInvite4xxMediaResponse(event);
        }
        return code == 415 ? sipHandleInvite415Response(event) : sipHandleInvite4xxResponse(event);
    }
    case cSipEvent::e5XXResponse:
    case cSipEvent::e6XXResponse:
        // Only 513 has a retry of its own; its handler falls back to the general 5xx/6xx handler
        // when a retry is ruled out.
        return code == 513 ? sipHandleInvite513Response(event) : sipHandleInvite5xx6xxResponse(event);
    default: return 0;
    }
}

// ---- 1xx --------------------------------------------------------------------

int cSipBaseCallpAppl::sipHandleInviteTryingResponse(cSipEvent& event)
{
    // No session-timer step lies between the two hooks here, unlike in the other response classes.
    if (const int rc = hook("Failed preProcessing Trying for INVITE", [&] { return preProcessInviteTryingResponse(event); });
        rc != 0)
        return rc;
    return hook("Failed postProcessing Trying for INVITE", [&] { return postProcessInviteTryingResponse(event); });
}

int cSipBaseCallpAppl::postProcessInviteTryingResponse(cSipEvent& event)
{
    // Only the first step forward is made here. A 100 that arrives late, say when the call is
    // already ringing, leaves the state alone but is still given to the state engine.
    if (getCallState() == APPL_CALL_TRYING)
        setCallState(APPL_CALL_PROCEEDING);
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

int cSipBaseCallpAppl::sipHandleInviteRingingResponse(cSipEvent& event)
{
    if (const int rc = hook("Failed preProcessing Ringing for INVITE", [&] { return preProcessInviteRingingResponse(event); });
        rc != 0)
        return rc;
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    cSipDialogBase* dialog = getDialogFromEvent(event);
    // Each early dialog of an INVITE forked downstream gets its proxy.
    if (dialog != nullptr && msg != nullptr && ctx != nullptr && isDialogProxyEnabled() &&
        dialog->m_sipUaForkingSupport == 1 && !msg->getToTag().empty())
    {
        // The To tag tells the forks apart, since each answering endpoint adds its own. It is the
        // key under which the 200 OK handler later finds the same proxy.
        const std::string toTag = msg->getToTag();
        cSipDialogProxy* proxy = findDialogProxyByDialogKey(ctx, toTag.c_str());
        // Find or create: only a newly created proxy is added to the list, so a second 180 with
        // the same tag reuses the first one. If creation fails, the response is processed further
        // without a proxy.
        if (proxy == nullptr && (proxy = cSipDialogProxy::getNewDialogProxy(ctx, dialog, toTag.c_str())) != nullptr)
            addDialogProxyToList(proxy);
        if (proxy != nullptr)
        {
            // The two forking flags are opposites and are set together, for a proxy found in the
            // list as well as for a new one.
            proxy->setFlag(cSipDialogProxy::FLAG_FORKING_FULL, true);
            proxy->setFlag(cSipDialogProxy::FLAG_FORKING_NONE, false);
            proxy->processReceivedResponse(msg, sdpOf(event));
        }
    }
    // Zero means failure here, the reverse of the hooks. The response is dropped before the timer
    // and the post-processing see it, yet the event counts as handled.
    if (msg != nullptr && sipValidateReliableProvisonalResp(*msg, ctx, dialog) == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Prack: reliable provisional repsonse validation failed");
        return 0;
    }
    if (claimedBySessionTimer(findSessionTimerByContext(ctx), msg, nullptr))
        return 0;
    return hook("Failed postProcessing Ringing for INVITE", [&] { return postProcessInviteRingingResponse(event); });
}

int cSipBaseCallpAppl::postProcessInviteRingingResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipContext ptr is NULL stop processing the INIVITE RESPONSE");
        return 1;
    }
    const int code = codeOf(getSipObjFromEvent(event));
    cSipDialogBase* dialog = getDialogFromEvent(event);
    const eApplCallState state = getCallState();
    // The first ringing response picks the active dialog and moves the call to RINGING. Example:
    // fork A sends 180 and becomes active; a later 180 from fork B finds RINGING and cannot
    // displace A through this branch.
    if (state == APPL_CALL_TRYING || state == APPL_CALL_PROCEEDING)
    {
        setActiveDialog(dialog);
        setCallState(APPL_CALL_RINGING);
        SIP_TRACE(SIP_TRC_INFO, "SIP call application sending %d message to State M/C", code);
        return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
    }
    // Repeated ringing matters only for a basic call to a single contact. With several contacts,
    // it may come from another phone and ends in the trace at the bottom.
    if (state == APPL_CALL_RINGING && ctx->m_applType == SIP_APPL_BASIC_CALL && ctx->m_inviteToSeveralContacts == 0)
    {
        const bool ringing = dialog != nullptr && (dialog->m_lastRcvdMsgId == SIP_MSG_SESSIONPROGRESS ||
                                                   dialog->m_lastRcvdMsgId == SIP_MSG_RINGING);
        const cSdp* sdp = ctx->getSdpMsg();
        // As long as no network-side SDP is stored, a further 180 or 183 goes to the state engine
        // again. Once it is stored, or when the context has no SDP object at all, the response is
        // taken as handled.
        if (ringing && sdp != nullptr && !sdp->m_nwSideSdp.isSdpPresent())
        {
            SIP_TRACE(SIP_TRC_INFO, "No sdp received, calling state machine");
            return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
        }
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "Received %d from the remaining phones, no action required.", code);
    return 0;
}

// ---- 2xx --------------------------------------------------------------------

int cSipBaseCallpAppl::sipHandleInvite200OKResponse(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    // All three are used without further checks below, so the 200 OK is given up with an error
    // before anything has been changed.
    if (dialog == nullptr || ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed 200 OK; sipContext or dialog is NULL.");
        return 1;
    }
    // The offer this dialog really sent (rewritten for the far end) is the
    // call's engine-side SDP from now on; the dialog's copy has served.
    if (cSipDialogHeapBlock* block = dialog->heapBlock(); block != nullptr && block->m_modifiedOffer != nullptr)
    {
        // An offer without SDP must not replace the context's SDP. It is deleted all the same, and
        // the pointer is cleared so that a repeated 200 OK neither applies nor deletes it again.
        if (block->m_modifiedOffer->isSdpPresent())
            ctx->sipUpdateUceSideSdp(block->m_modifiedOffer);
        delete block->m_modifiedOffer;
        block->m_modifiedOffer = nullptr;
    }
    // The INVITE has succeeded, so a later re-INVITE on this dialog may again use the single retry
    // that sipHandleInvite513Response allows.
    dialog->setFlag(DLG_INVITE_513_RESENT, false);
    bool cont = true;
    if (applicationSupportSessionTimerFeature() && !suppressSessionTimer(ctx))
    {
        // With a timer, its verdict replaces cont. Without one, the value left by
        // verifySessionTimerEnabled survives and is handed to the pre-processing hook.
        if (cSipSessionTimer* timer = responseSessionTimer(*this, ctx, dialog, msg, cont); timer != nullptr)
        {
            cont = timer->processReceivedResponse(msg, sdpOf(event));
            // The 200 OK only answered a session refresh. Returning here keeps it from the dialog
            // proxy and from both hooks.
            if (!cont)
            {
                SIP_TRACE(SIP_TRC_INFO, "Session Timer refresh 200OK no need to continue processing.");
                return 0;
            }
        }
    }
    // The proxy is only looked up, never created as on ringing, so a dialog that had no proxy
    // before its 200 OK is simply skipped.
    if (const std::string toTag = msg->getToTag(); !toTag.empty() && isDialogProxyEnabled())
        if (cSipDialogProxy* proxy = findDialogProxyByDialogKey(ctx, toTag.c_str()))
            proxy->processReceivedResponse(msg, sdpOf(event));
    // The hook can end processing in two ways: by a non-zero result, which is returned as the
    // error, or by clearing cont with result 0, which counts as handled.
    const int rc = preProcessInvite200OKResponse(event, cont);
    if (rc != 0 || !cont)
    {
        SIP_TRACE(SIP_TRC_INFO, "Do not continue Processing 200OK-INVITE");
        return rc;
    }
    return hook("Failed postProcessing 200OK for INVITE", [&] { return postProcessInvite200OKResponse(event); });
}

// ---- 3xx, 4xx, 5xx, 6xx -----------------------------------------------------

int cSipBaseCallpAppl::sipHandleInviteRedirectResponse(cSipEvent& event)
{
    if (const int rc = hook("Failed preProcessing 3xx for INVITE", [&] { return preProcessInviteRedirectResponse(event); });
        rc != 0)
        return rc;
    // The timer is asked after the pre-processing hook, so that hook also runs for responses the
    // timer then claims.
    if (claimedBySessionTimer(findSessionTimerByContext(getCallContext()), getSipObjFromEvent(event), nullptr))
        return 0;
    return hook("Failed postProcessing 3xx for INVITE", [&] { return postProcessInviteRedirectResponse(event); });
}

int cSipBaseCallpAppl::sipHandleInvite4xxResponse(cSipEvent& event)
{
    if (const int rc = hook("Failed preProcessing 4xx for INVITE", [&] { return preProcessInvite4xxResponse(event); });
        rc != 0)
        return rc;
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    // With a dialog, only that dialog's timer is asked; there is no second search by context if it
    // has none. The context search serves responses without a dialog.
    cSipSessionTimer* timer = dialog != nullptr ? findSessionTimerByDialog(dialog) : findSessionTimerByContext(ctx);
    if (claimedBySessionTimer(timer, msg, nullptr))
        return 0;
    // A 422 to a call without session timer starts one, at the interval
    // the peer asks for at least.
    if (codeOf(msg) == 422 && ctx != nullptr && findSessionTimerByContext(ctx) == nullptr)
    {
        // Created after the claim test above, so the new timer is not asked about this very 422.
        // The context search in the condition keeps a second 422 from adding another timer.
        if (cSipSessionTimer* created = cSipSessionTimer::getNewSessionTimer(ctx, dialog); created != nullptr)
        {
            // Example: a 422 with Min-SE 1800 sets m_sessionMinExpires to 1800. Without the
            // header, the timer keeps the value it was created with.
            if (msg->minSeExists())
                created->m_sessionMinExpires = msg->getParserInfo()->minSe.value;
            addSessionTimerToList(created);
        }
    }
    // The audit concerns the dialog's target, so a 408 without a dialog starts none. It runs
    // beside the call: the post-processing hook follows in either case.
    if (codeOf(msg) == 408 && dialog != nullptr)
    {
        if (ctx != nullptr && ctx->m_bits.m_wibSubscriber != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "408 received for a Sub INVITE target. Initiate ONDEMAND audit");
            sipRequestAuditOnTargetEP(dialog, AUDIT_ON_DEMAND);
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "408 received for an Ep INVITE target. Initiate TEST audit");
            sipRequestAuditOnTargetEP(dialog, AUDIT_TEST);
        }
    }
    return hook("Failed postProcessing 4xx for INVITE", [&] { return postProcessInvite4xxResponse(event); });
}

int cSipBaseCallpAppl::sipHandleInvite415Response(cSipEvent& event)
{
    if (const int rc = hook("Failed preProcessing 415 for INVITE", [&] { return preProcessInvite415Response(event); });
        rc != 0)
        return rc;
    // As for the other failures, a response that concerns the timer alone must not reach the hook
    // that follows, or the call would react to a failed refresh.
    if (claimedBySessionTimer(findSessionTimerByContext(getCallContext()), getSipObjFromEvent(event), nullptr))
        return 0;
    return hook("Failed postProcessing 415 for INVITE", [&] { return postProcessInvite415Response(event); });
}

int cSipBaseCallpAppl::sipHandleInvite4xxMediaResponse(cSipEvent& event)
{
    // Shares the pre-processing hook with the ordinary 4xx but not its 422 and 408 steps: no timer
    // is created and no audit requested, since the INVITE is about to be sent again.
    if (const int rc = hook("Failed preProcessing 4xx for INVITE", [&] { return preProcessInvite4xxResponse(event); });
        rc != 0)
        return rc;
    if (claimedBySessionTimer(findSessionTimerByContext(getCallContext()), getSipObjFromEvent(event), nullptr))
        return 0;
    return hook("Failed postProcessing 4xx media for INVITE",
                [&] { return postProcessInvite4xxMediaResponse(event); });
}

int cSipBaseCallpAppl::sipHandleInvite5xx6xxResponse(cSipEvent& event)
{
    if (const int rc =
            hook("Failed preProcessing 5xx/6xx for INVITE", [&] { return preProcessInvite5xx6xxResponse(event); });
        rc != 0)
        return rc;
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    if (claimedBySessionTimer(findSessionTimerByContext(ctx), msg, nullptr))
        return 0;
    // The audit comes after the claim test, so a 504 used up by the session timer starts none.
    // Other application types than basic call and keyset line go straight to post-processing.
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (codeOf(msg) == 504 && dialog != nullptr && ctx != nullptr &&
        (ctx->m_applType == SIP_APPL_BASIC_CALL || ctx->m_applType == SIP_APPL_KEYSET_LINE))
        sipRequestAuditOnTargetEP(dialog, AUDIT_ON_DEMAND);
    return hook("Failed postProcessing 5xx/6xx for INVITE", [&] { return postProcessInvite5xx6xxResponse(event); });
}

// Retries the INVITE once with a smaller offer. The 5xx/6xx hooks do not run on the retry path;
// each case that rules the retry out hands the event to sipHandleInvite5xx6xxResponse, which runs
// them.
int cSipBaseCallpAppl::sipHandleInvite513Response(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (claimedBySessionTimer(findSessionTimerByContext(ctx), getSipObjFromEvent(event), nullptr))
        return 0;
    if (ctx == nullptr)
        return 0;
    cSdp* sdp = ctx->getSdpMsg();
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (sdp == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No saved SDP in context");
        return sipHandleInvite5xx6xxResponse(event);
    }
    // Only the stored offer can be made smaller, so without one the same INVITE would just be
    // refused again.
    if (!sdp->m_uceSideSdp.isSdpPresent())
    {
        SIP_TRACE(SIP_TRC_INFO, "NOT retrying INVITE: SDP not present in saved SDP negotiator.");
        return sipHandleInvite5xx6xxResponse(event);
    }
    SIP_TRACE(SIP_TRC_INFO, "Found stored UCE side SDP in context. SDP media type is %d.",
              static_cast<int>(sdp->m_uceSideSdp.getMediaType()));
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL sender dialog");
        return sipHandleInvite5xx6xxResponse(event);
    }
    // Allows one retry: the first 513 sets the flag at the end of this method, and a second one on
    // the same dialog is treated as a plain failure. A 200 OK clears the flag.
    if (dialog->flag(DLG_INVITE_513_RESENT))
    {
        SIP_TRACE(SIP_TRC_INFO, "NOT retrying INVITE: dialog 513Retry flag is already set.");
        return sipHandleInvite5xx6xxResponse(event);
    }
    // The stored offer stays without video from now on: the peer found the
    // INVITE too large.
    sdp->m_uceSideSdp.sdpRemoveVideoMedia();
    // A confirmed dialog skips the renewal because a re-INVITE must keep its tags. If renewing
    // fails, the call fails like any 5xx, with the video already removed from the stored offer.
    if (dialog->getDialogState() < DIALOG_CONFIRMED && reNewCallApplDialog(ctx, dialog) != 0)
        return sipHandleInvite5xx6xxResponse(event);
    cSipCtxApplRequest request;
    // Has to follow the removal of the video, because it decides by the stored offer whether the
    // request carries an SDP body.
    restoreInviteRequest(request, ctx);
    setActiveDialog(dialog);
    // The request lives on the stack and is passed by address, so whatever handles the event must
    // not hold on to it after this method returns.
    generateAndProcessEvent(this, cSipEvent::eSendRequest, &request);
    dialog->setFlag(DLG_INVITE_513_RESENT, true);
    return 0;
}

int cSipBaseCallpAppl::postProcessInvite4xxMediaResponse(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "reInvite on 415/488 not possible because NO Dialog exist");
        return 1;
    }
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "reInvite on 415/488 not possible because NO Context exist");
        return 1;
    }
    // A refused re-INVITE (confirmed dialog) keeps its tags.
    if (dialog->getDialogState() < DIALOG_CONFIRMED && reNewCallApplDialog(ctx, dialog) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "reInvite on 415/488 not possible because renewing of DIALOG failed");
        return 1;
    }
    cSipCtxApplRequest request;
    // Set from the dialog here because restoreInviteRequest leaves these two fields alone; it
    // fills in the rest from the context.
    request.m_allowedMedia = dialog->m_allowedMediaType;
    request.m_allowedMediaCount = dialog->m_allowedMediaCount;
    restoreInviteRequest(request, ctx);
    // The context may name another application object than this one. The active dialog and the
    // send event must go to the same object, or the INVITE would be sent for a different dialog
    // than intended.
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
        appl = this;
    appl->setActiveDialog(dialog);
    generateAndProcessEvent(appl, cSipEvent::eSendCleanSdpOnlyReInvite, &request);
    return 0;
}

// ---- UPDATE responses ---------------------------------------------------------

int cSipBaseCallpAppl::sipHandleUpdateResponse(cSipEvent& event)
{
    if (const int rc = hook("Failed preProcessing UPDATE response", [&] { return preProcessUpdateResponse(event); });
        rc != 0)
        return rc;
    // cont is kept apart from the result: a non-zero result is an error, while cont false with
    // result 0 means the response is finished and nothing goes to the engine.
    bool cont = true;
    if (const int rc = hook("Failed processing UPDATE response", [&] { return processUpdateResponse(event, cont); });
        rc != 0)
        return rc;
    if (!cont)
    {
        SIP_TRACE(SIP_TRC_INFO, "Do not continue processing this UPDATE response");
        return 0;
    }
    return hook("Failed postProcessing UPDATE response", [&] { return postProcessUpdateResponse(event); });
}

int cSipBaseCallpAppl::processUpdateResponse(cSipEvent& event, bool& cont)
{
    // Initialised before anything else because responseSessionTimer may leave it untouched.
    cont = true;
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    if (dialog == nullptr || ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "UPDATE response without dialog or context");
        return 1;
    }
    if (applicationSupportSessionTimerFeature() && !suppressSessionTimer(ctx))
    {
        cSipSessionTimer* timer = responseSessionTimer(*this, ctx, dialog, msg, cont);
        // cont is assigned inside the condition and only when there is a timer; otherwise it keeps
        // what responseSessionTimer left in it.
        if (timer != nullptr && !(cont = timer->processReceivedResponse(msg, sdpOf(event))))
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Session Timer refresh 200OK no need to continue processing.");
            return 0;
        }
    }
    // Only an UPDATE that goes back to an SPE indication has an answer waiting in the engine. For
    // any other, processing ends here and postProcessUpdateResponse is skipped.
    if (ctx->m_lastMwciType != UCE_MWCI_SPE)
        cont = false;
    return 0;
}

int cSipBaseCallpAppl::postProcessUpdateResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    // Takes back the mark that processUpdateResponse tests, before the answer is sent, so it does
    // not linger for the response to a later UPDATE.
    ctx->m_lastMwciType = 0;
    const bool secure = sipCallTypeSecure(getSipObjFromEvent(event));
    SIP_TRACE(SIP_TRC_INFO, "Sending UCE SPE response, secure=%d", secure ? 1 : 0);
    sipSendSpeToUce(ctx, UCE_MWCI_SPE_RESPONSE, secure);
    return 0;
}

// ---- responses and requests crossing a change of state -------------------------

int cSipBaseCallpAppl::sipHandleUnexpectedInvite200OK(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot find associated Context");
        return 1;
    }
    // The context learns what the answer tells of the call; its SDP is not
    // taken (the call is being torn down).
    ctx->sipUpdateNewInfo(getSipObjFromEvent(event), sdpOf(event), SIP_MSG_200OK, false);
    // A 2xx to an INVITE must be acknowledged even when the call is ending, since the peer repeats
    // its 200 OK until the ACK arrives. Only the context and method are set, so no body is asked
    // for.
    cSipCtxApplRequest ack;
    ack.m_ctx = ctx;
    ack.m_method = "ACK";
    generateAndProcessEvent(this, cSipEvent::eSendRequestAck, &ack);
    return 0;
}

int cSipBaseCallpAppl::sipHandleInviteRaceCond(cSipEvent& event)
{
    cSipContext* ctx = getCallContextFromEvent(event);
    if (ctx != nullptr)
    {
        const uint32_t oa = ctx->m_bits.m_offerAnswerState;
        SIP_TRACE(SIP_TRC_INFO,
                  "CTX OfferExpected[%d] offerSentAnswerPending[%d] OfferRcvdAnswerPEnding[%d] OfferAnswerExchanged[%d]",
                  ctx->m_bits.m_offerExpected, oa == 1 ? 1 : 0, oa == 2 ? 1 : 0, oa == 3 ? 1 : 0);
        // States 1 (own offer unanswered) and 3 (exchange done, ACK still awaited) are refused
        // with 491, which tells the peer to try again later. State 2, the remaining values and an
        // INVITE without a context go on as an ordinary INVITE.
        if (oa == 1 || oa == 3)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ReINVITE received while waiting for offer (ACK) on the earlier request");
            generateErrResponse(491, "INVITE", ctx, getSipObjFromEvent(event), getDialogFromEvent(event),
                                "Re-INVITE received while the ACK of the earlier INVITE is awaited.");
            return 0;
        }
    }
    sipHandleInvite(event);
    return 0;
}
