// INVITE responses of the basic call application: which dialog becomes the
// active one, how forked contacts are cancelled, how the errors of single
// contacts are kept while others may still answer, and how a late 200 OK
// is acknowledged and cleared. And the end of a leg: BYE and CANCEL from the
// line, the answers to the switch's own BYE and CANCEL.
#include "sipCallAppl.h"

#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMediaModMethods.h"
#include "sipMsgIds.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipQMessage.h"
#include "sipUtils.h"

#include <cstdio>
#include <strings.h>

namespace
{
// Both values go unchanged into each sipCancelRemainingContacts call here; only the two flags
// differ between an answered call and a failed or redirected one.
constexpr auto kReleaseReasonCancel = static_cast<eUceReleaseReason>(18);
constexpr auto kNoRedirection = static_cast<eRedirectingReason>(0);

// A missing message yields 0, which equals none of the codes compared here, so callers need no
// null check of their own.
int statusOf(cSip* msg)
{
    return msg != nullptr ? msg->getStatusCode() : 0;
}

// Sends a request with no more than its method on the dialog (event 20,
// or 21 for an ACK).
void sendOnDialog(cSipDialogBase* dialog, const char* method)
{
    cMidDialogSendMsgData data;
    // For a request both fields hold the method. In an answer m_methodOrCode holds the status code
    // instead, as in sipAnswerPrackOfPeer.
    data.m_methodOrCode = method;
    data.m_cseqMethod = method;
    const bool ack = std::string_view(method) == "ACK";
    generateAndProcessEvent(dialog, ack ? cSipEvent::eSendRequestAck : cSipEvent::eSendRequest, &data);
}
} // namespace

// Decides from the application state whether a 200 OK to the INVITE goes on to the normal
// handling. proceed is only ever cleared here, so the caller has to give it its starting value. A
// stopped response still returns 0; 1 comes from a missing context.
int cSipCallAppl::preProcessInvite200OKResponse(cSipEvent& event, bool& proceed)
{
    if (getCallContext() == nullptr)
        return 1;
    switch (getCallState())
    {
    case APPL_CALL_PROCEEDING:
    case APPL_CALL_RINGING:
        // The first contact to answer wins. Its dialog must be the active one before
        // post-processing sets APPL_CALL_ACTIVE, because later 200 OKs are compared with it in
        // preProcessInvite200OKRespActive.
        setActiveDialog(getDialogFromEvent(event));
        break;
    case APPL_CALL_MEDIA_MODIFY:
        // The answer to a media change lets the active dialog stand and goes through;
        // postProcessInvite200OKResponse then returns the call to APPL_CALL_ACTIVE.
        break;
    case APPL_CALL_ACTIVE:
        return preProcessInvite200OKRespActive(event, proceed);
    case APPL_CALL_TERMINATING:
    // A keyset line call that cancels its devices.
    case APPL_CALL_CANCELING:
        preProcessInvite200OKRespTerminating(event);
        proceed = false;
        break;
    default:
        proceed = false;
        break;
    }
    return 0;
}

// In an active call a 200 OK is either a repeat from the active dialog or the answer of another
// fork. Neither may reach the state engine again, so proceed is cleared before anything else is
// looked at.
int cSipCallAppl::preProcessInvite200OKRespActive(cSipEvent& event, bool& proceed)
{
    proceed = false;
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr && ctx->m_bits.m_delayedMediaStream)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received duplicate 200 OK, no ACK in DelayedMediaStream case, no further action.");
        return 0;
    }
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (dialog == nullptr || dialog == getActiveDialog())
        return 0;
    // Another contact answered after the call was set up with the first.
    sendOnDialog(dialog, "ACK");
    // The ACK has to come first: it completes the INVITE transaction, and only then does the BYE
    // end the dialog that the 200 OK set up. The dialog stays in m_dialog_list until
    // sipHandleBye200OKResponse finds it by its tag.
    sendOnDialog(dialog, "BYE");
    return 0;
}

// A 200 OK can cross with our release or CANCEL. The far end then believes the call is up, so the
// answer is acknowledged and the dialog ended at once, without involving the state engine.
int cSipCallAppl::preProcessInvite200OKRespTerminating(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to get dialog");
        return 1;
    }
    sendOnDialog(dialog, "ACK");
    // A missing context counts as no BYE received, so the far end is still sent one.
    cSipContext* ctx = getCallContext();
    // After a received BYE the call only waits for the engine's RELEASEACK.
    if (ctx == nullptr || ctx->m_handledSipEvent != SIP_MSG_BYE)
        sendOnDialog(dialog, "BYE");
    return 0;
}

int cSipCallAppl::postProcessInvite200OKResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    switch (getCallState())
    {
    case APPL_CALL_PROCEEDING:
    case APPL_CALL_RINGING:
    {
        // The state changes before the engine runs, so a further 200 OK is from now on treated as
        // a late answer and not as a second winner.
        setCallState(APPL_CALL_ACTIVE);
        const int rc = sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
        // The other contacts are cancelled only after the engine has taken the answer, and its
        // result is kept for the return. A contact that answers in spite of the CANCEL ends up in
        // preProcessInvite200OKRespActive.
        if (m_mcEnabled)
        {
            SIP_TRACE(SIP_TRC_INFO, "SipAppl::Cancelling all other contacts....");
            sipCancelRemainingContacts(true, kReleaseReasonCancel, true, kNoRedirection);
        }
        return rc;
    }
    case APPL_CALL_MEDIA_MODIFY:
        setCallState(APPL_CALL_ACTIVE);
        return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
    default:
        return 0;
    }
}

int cSipCallAppl::postProcessInviteRingingResponse(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    // postProcessPrackProvisionalResponse stores the RSeq in the active dialog, so the dialog that
    // rings has to be made active before the PRACK is sent.
    setActiveDialog(dialog);
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || dialog == nullptr)
        return 1;
    // A contact that rings makes an earlier contact error irrelevant.
    m_savedErrorCode = 0;
    // The PRACK goes out first: the state machine then knows to wait for
    // its answer before the call goes on.
    if (cSip* msg = getSipObjFromEvent(event); msg != nullptr && msg->isReliableProvisional())
        postProcessPrackProvisionalResponse(event);
    const int rc = cSipBaseCallpAppl::postProcessInviteRingingResponse(event);
    // If another dialog is active after the base handling, this one is just a further phone of the
    // fork. Its 180 is passed on by sendInfoMultiContacts, while a 183, for example, is only
    // traced.
    if (getActiveDialog() != dialog)
    {
        cSip* msg = getSipObjFromEvent(event);
        const int code = statusOf(msg);
        if (code == 180)
            sendInfoMultiContacts(dialog, msg, ctx);
        else
            SIP_TRACE(SIP_TRC_INFO, "Received %d from the remaining phones, no action required.", code);
    }
    return rc;
}

int cSipCallAppl::postProcessInviteRedirectResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    // A redirect counts only while the call is being set up. Later it is dropped before the active
    // dialog or the state is touched.
    if (getCallState() != APPL_CALL_PROCEEDING && getCallState() != APPL_CALL_RINGING)
    {
        SIP_TRACE(SIP_TRC_INFO, "postProcessInviteRedirectResponse: Ignoring the 3XX response received in bad state.");
        return 0;
    }
    // A redirect from one contact ends the attempt for the whole fork: the state is final before
    // the others are cancelled, and the engine gets the 3xx last.
    setCallState(APPL_CALL_TERMINATED);
    setActiveDialog(getDialogFromEvent(event));
    if (m_mcEnabled)
        sipCancelRemainingContacts(false, kReleaseReasonCancel, false, kNoRedirection);
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

// Sorts the final errors of an INVITE. 422, 603 and 605 go straight to sipHandleError; others,
// such as 404 or 486, go to processContactError, which weighs them against the contacts still
// open.
int cSipCallAppl::processInviteError(cSipEvent& event)
{
    const int code = statusOf(getSipObjFromEvent(event));
    // These end the call whatever the other contacts do, unless another
    // contact already rings: then only this contact is given up.
    if (code == 422 || code == 603 || code == 605)
    {
        // While a contact rings, the active dialog must stay as it is: sipHandleError compares the
        // failing dialog with it to drop just that fork.
        if (getCallState() != APPL_CALL_RINGING)
            setActiveDialog(getDialogFromEvent(event));
        return sipHandleError(event);
    }
    return processContactError(event, code);
}

// While other dialogs remain, an error is only remembered and its dialog freed; the last one
// decides the call. With two contacts in APPL_CALL_PROCEEDING, a 480 from the first is saved. A
// 404 from the second then finds one dialog left, does not displace the 480, and processSavedError
// runs with 480.
int cSipCallAppl::processContactError(cSipEvent& event, int code)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    const eApplCallState state = getCallState();
    int remaining = m_dialog_list.count();
    // A 487 on a dialog with a CANCEL transaction is the result of our own CANCEL, not a refusal
    // by the contact. isolateTryingDialogs can change the list, so the dialogs are counted again
    // before the test for the last contact.
    if (remaining > 1 && code == 487 && dialog != nullptr && dialog->findTransactionByMethod("CANCEL") != nullptr)
    {
        isolateTryingDialogs();
        remaining = m_dialog_list.count();
    }
    if (remaining > 1)
    {
        if (code == 486)
            sendInfoMultiContacts(dialog, getSipObjFromEvent(event), getCallContext());
        // Once a contact has rung, m_savedErrorCode has been reset to 0, and this condition keeps
        // it there while other contacts remain.
        if (state == APPL_CALL_PROCEEDING)
            saveContactStatus(event, code);
        // The dialog is freed last because sendInfoMultiContacts above still takes it.
        freeApplDialog(event);
        return 0;
    }
    // The last contact failed.
    m_mcEnabled = false;
    // With nothing saved, this error alone decides, as for a call with a single contact.
    // m_mcEnabled is already off, so sipHandleError skips its cancelling of other contacts.
    if (m_savedErrorCode == 0)
        return sipHandleError(event);
    saveContactStatus(event, code);
    // The test relies on the numeric order of eApplCallState, and on the state read at entry. It
    // limits the extra information to calls that got beyond proceeding.
    if (code == 486 && state > APPL_CALL_PROCEEDING)
        sendInfoMultiContacts(dialog, getSipObjFromEvent(event), getCallContext());
    return processSavedError(event);
}

// Keeps one error by rank: 486 is never replaced, 480 gives way only to 486 or another 480, and
// otherwise the latest wins. The sequence 404, 480, 500, 486, 480 leaves 404, 480, 480, 486, 486
// stored after each step.
void cSipCallAppl::saveContactStatus(cSipEvent& event, int code)
{
    if (m_savedErrorCode == 486)
        return;
    if (m_savedErrorCode == 480 && code != 486 && code != 480)
        return;
    m_savedErrorCode = code;
    // The reroute mark belongs to the saved code, so the two are replaced together or not at all.
    m_savedErrorSubReroute = checkDialogReroute(event);
}

// Common end of the INVITE errors and, through sipHandleCancelErrorResponse, of a failed CANCEL.
// It picks the next application state from the present one, marks a possible reroute and hands the
// response to the state engine. The early returns keep the engine out where the call itself is not
// affected.
int cSipCallAppl::sipHandleError(cSipEvent& event)
{
    const eApplCallState state = getCallState();
    cSip* msg = getSipObjFromEvent(event);
    const int code = statusOf(msg);
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (state == APPL_CALL_PROCEEDING || state == APPL_CALL_RINGING || state == APPL_CALL_MEDIA_MODIFY)
    {
        // A 422 asks for a longer session interval and does not end the call below, so the other
        // contacts are not cancelled for it.
        if (m_mcEnabled && code != 422)
        {
            if (state != APPL_CALL_PROCEEDING)
            {
                sipCancelRemainingContacts(false, kReleaseReasonCancel, false, kNoRedirection);
                // A failing fork does not end a call that already rings.
                if (dialog != getActiveDialog())
                {
                    // Just this dialog goes. The application state stays and the engine does not
                    // hear of the error, since either would release the ringing call.
                    removeDialogFromListAndFree(dialog);
                    return 0;
                }
            }
            else
            {
                setActiveDialog(dialog);
                SIP_TRACE(SIP_TRC_INFO,
                          "Error Response %d recieved on dlg [%p]. Releasing call & cancelling all other dialogs",
                          code, static_cast<void*>(dialog));
                sipCancelRemainingContacts(false, kReleaseReasonCancel, false, kNoRedirection);
            }
        }
        if (state == APPL_CALL_MEDIA_MODIFY)
        {
            // The call survives a failed media change.
            setCallState(APPL_CALL_ACTIVE);
        }
        else if (msg != nullptr && sipdlg::cseqMethodView(*msg) == "NOTIFY")
        {
            // A failed NOTIFY during call setup changes no application state and is not passed to
            // the engine.
            return 0;
        }
        else if (code == 422)
        {
            if (dialog != nullptr)
                dialog->setRemoteTag("");
            // The state is left alone on a 422: the call stays in proceeding or ringing, with this
            // dialog as the active one, where other errors move on to APPL_CALL_TERMINATING.
            setActiveDialog(dialog);
        }
        else
        {
            // Set before the engine runs, so that a 200 OK crossing with the release is
            // acknowledged and ended by preProcessInvite200OKRespTerminating.
            setCallState(APPL_CALL_TERMINATING);
        }
        // A contact that may be rerouted marks its failure for the release.
        if (checkDialogReroute(event))
        {
            // The mark goes into the network record because that same record is handed to the
            // engine below.
            if (sip_msg_struct_t* rec = sipNetworkRecordOf(event); rec != nullptr)
                rec->m_flags |= sip_msg_struct_t::FLAG_REROUTE;
            SIP_TRACE(SIP_TRC_INFO, "Call Application set reroute attribute");
        }
    }
    else if (state == APPL_CALL_TERMINATING)
    {
        SIP_TRACE(SIP_TRC_INFO, "Error Response Rcvd in Terminating State. Hand off to Ctx State M/C.");
    }
    else
    {
        // In the remaining states, such as APPL_CALL_ACTIVE or APPL_CALL_TERMINATED, the error is
        // dropped with result 0.
        return 0;
    }
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

// Checks the order of the peer's BYE before it may end the call. If the record, the active dialog
// or the message is missing, there is nothing to compare and the event goes straight to the
// engine.
int cSipCallAppl::postProcessBye(cSipEvent& event)
{
    auto* rec = sipNetworkRecordOf(event);
    cSipDialogBase* dialog = getActiveDialog();
    cSip* msg = getSipObjFromEvent(event);
    if (rec != nullptr && dialog != nullptr && msg != nullptr)
    {
        const int32_t incoming = msg->getParserInfo() != nullptr ? sipdlg::cseqNumber(*msg) : 0;
        // The CSeq must be higher than the last one seen from the peer. With 5 stored, a BYE with
        // 5 or 4 gets a 500 and leaves the call as it was, while 6 passes. Without parser info the
        // number counts as 0.
        if (dialog->m_remoteSeqNum >= incoming)
        {
            SIP_TRACE(SIP_TRC_ERROR, "The incoming cseq is %d and the remote cseq is %d, send 5XX error response", incoming, dialog->m_remoteSeqNum);
            char text[512];
            std::snprintf(text, sizeof text, "Mismatch: The incoming cseq is %d and the remote cseq is %d.", incoming,
                          dialog->m_remoteSeqNum);
            generateErrResponse(500, "BYE", getCallContext(), msg, dialog, text);
            return 1;
        }
    }
    const int rc = sipCallStateEngine(rec, event, getCallContext());
    // Set after the engine, unlike in sipHandleError: the engine handles the BYE under the old
    // application state, and this value then replaces whatever state was left. postProcessCancel
    // keeps the same order.
    setCallState(APPL_CALL_TERMINATING);
    return rc;
}

int cSipCallAppl::postProcessCancel(cSipEvent& event)
{
    const int rc = sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
    setCallState(APPL_CALL_TERMINATING);
    return rc;
}

// Two kinds of BYE are answered here. In an active call with several dialogs it was sent to a
// surplus fork, and just that dialog is removed; otherwise it ended the call itself and the engine
// completes the release.
int cSipCallAppl::sipHandleBye200OKResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    if (getCallState() == APPL_CALL_ACTIVE && m_dialog_list.count() > 1)
    {
        // Further contacts of a forked call answered and were sent a BYE.
        cSip* msg = getSipObjFromEvent(event);
        // We sent the BYE, so the To tag of its answer is the far end's and is compared with each
        // dialog's remote tag. If none matches, the list stays unchanged and the result is still
        // 0.
        const std::string tag = msg != nullptr ? sipdlg::toTag(*msg) : std::string();
        // The count taken here limits the walk, so it ends even if the links of the list never
        // reach null. postProcessCancelInviteRetrans walks the same way.
        int steps = m_dialog_list.count();
        for (cSipDialogBase* d = m_dialog_list.first(); d != nullptr && steps-- > 0;
             d = cDynShmLinkedList<cSipDialogBase>::nextOf(d))
        {
            if (strcasecmp(d->getRemoteTag(), tag.c_str()) == 0)
            {
                // The walk must stop here: the loop step would read the next link from the dialog
                // just freed.
                removeDialogFromListAndFree(d);
                break;
            }
        }
        return 0;
    }
    setCallState(APPL_CALL_TERMINATED);
    // The ending of a call during a media change is turned into plain eTerminating first, so the
    // engine handles this answer as for any other call being released.
    if (ctx->getCallState() == eMediaModifyTerminating)
        ctx->setCallState(eTerminating, true);
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

int cSipCallAppl::sipHandleCancel200OKResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    // processContactError takes 0 to mean that no error is saved, so errors from before the
    // cancellation no longer decide the outcome.
    m_savedErrorCode = 0;
    SIP_TRACE(SIP_TRC_INFO, "Number of dialogs associated with appl %p is %d, appl state=%d", static_cast<void*>(this), m_dialog_list.count(), getCallState());
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (m_dialog_list.count() > 1)
    {
        isolateTryingDialogs();
        SIP_TRACE(SIP_TRC_INFO, "Number of dialogs is now %d",
                  m_dialog_list.count());
        const eApplCallState state = getCallState();
        // With other dialogs left in one of these four states, only the cancelled contact goes and
        // the call carries on. In any other state, or when one dialog or none is left, the call is
        // ended below.
        if (m_dialog_list.count() > 1 && (state == APPL_CALL_PROCEEDING || state == APPL_CALL_RINGING ||
                                          state == APPL_CALL_ACTIVE || state == APPL_CALL_MEDIA_MODIFY))
        {
            // A dialog caught between its CANCEL and an answer stays with
            // the dialog layer until that is resolved.
            if (!keepDialogForLateAnswer(dialog))
                removeDialogFromListAndFree(dialog);
            return 0;
        }
    }
    setCallState(APPL_CALL_TERMINATED);
    // The index is read while the dialog surely exists. After the engine has run, the check uses
    // only this number and the pointer value, so a freed dialog is never read. Without a dialog,
    // -1 skips the lookup.
    const int32_t index = dialog != nullptr ? dialog->getIndex() : -1;
    const int rc = sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
    // The state machine may have freed the dialog meanwhile.
    int found = 0;
    if (index >= 0 && cSipShmData::findDialogByIndex(index, found) == dialog)
        keepDialogForLateAnswer(dialog);
    return rc;
}

// A refused CANCEL gets the same treatment as an INVITE error. Its INVITE may still be answered,
// so a dialog that survives sipHandleError is offered to keepDialogForLateAnswer, as after a 200
// OK to the CANCEL.
int cSipCallAppl::sipHandleCancelErrorResponse(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    const int32_t index = dialog != nullptr ? dialog->getIndex() : -1;
    const int rc = sipHandleError(event);
    // The handling may have freed the dialog meanwhile.
    int found = 0;
    if (index >= 0 && cSipShmData::findDialogByIndex(index, found) == dialog)
        keepDialogForLateAnswer(dialog);
    return rc;
}

int cSipCallAppl::postProcessCancelInviteRetrans(cSipEvent&)
{
    if (m_dialog_list.count() == 0 || m_dialog_list.first() == nullptr)
        return 1;
    int steps = m_dialog_list.count();
    for (cSipDialogBase* d = m_dialog_list.first(); d != nullptr && steps-- > 0;
         d = cDynShmLinkedList<cSipDialogBase>::nextOf(d))
        generateAndProcessEvent(d, cSipEvent::eCancelInviteRetransmission, nullptr);
    return 0;
}

// ---- reliable provisional responses ----

int cSipCallAppl::postProcessPrackProvisionalResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    cSipDialogBase* active = getActiveDialog();
    if (ctx == nullptr || msg == nullptr || active == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no context, response or dialog for a PRACK");
        return 0;
    }
    // The RSeq header is read when first asked for.
    msg->rSeqExists();
    const cSipParserInfo* pi = msg->getParserInfo();
    // The RAck header of a PRACK repeats the RSeq and CSeq of the response it acknowledges (RFC
    // 3262), so both must be stored before the request is generated below.
    active->m_remoteRSeqNum = pi->rseq.value;
    active->m_remoteRSeqCSeq = pi->cseq.number;
    SIP_TRACE(SIP_TRC_DETAIL, "setRemoteRSeqNum: rseq=%d, cseq=%d",
              active->m_remoteRSeqNum, active->m_remoteRSeqCSeq);
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_method = "PRACK";
    generateAndProcessEvent(this, cSipEvent::eSendRequest, &req, this);
    // These two flags together mark a PRACK still waiting for its answer. sipEndPrackWait turns
    // both round.
    ctx->setPrackFlag(cSipContext::PRACK_TRANS_COMPLETED, false);
    ctx->setPrackFlag(cSipContext::PRACK_SENT, true);
    return 0;
}

// Ends the wait for the answer to our PRACK, whatever state the call is in: timer and flags are
// always settled. The call state changes, and queued engine messages run, only if the call was
// really blocked by the PRACK.
int sipEndPrackWait(cSipBaseCallpAppl& appl)
{
    cSipContext* ctx = appl.getCallContext();
    if (ctx == nullptr)
        return 1;
    // Kept from before the state change, because it also decides at the end whether the queue is
    // processed.
    const bool waited = ctx->getCallState() == eCallProceedingPrackBlocked;
    if (waited)
        ctx->setCallState(eCallProceeding, true);
    // Also when a response to the INVITE waits for the bandwidth manager
    // meanwhile (Call-Proceeding - RM-Blocked): the PRACK's wait is over.
    if (ctx->timerSlotOf(SIP_TIMER_WAITFOROKPRACK) >= 0)
        ctx->sipVytTmCancelTimer(SIP_TIMER_WAITFOROKPRACK);
    ctx->setPrackFlag(cSipContext::PRACK_SENT, false);
    ctx->setPrackFlag(cSipContext::PRACK_TRANS_COMPLETED, true);
    // Engine messages held back while the answer was awaited go on now.
    if (waited && ctx->frontQMediaPtr() != nullptr)
        return sipProcessQueuedMediaMsg(ctx);
    return 0;
}

// Answers the peer's PRACK in one of three ways: 481 if it matches nothing, 403 if it brings an
// offer while the call already has an SDP, else a 200, through send200 if one is given. Only
// send200 can make the result nonzero once a context exists.
int sipAnswerPrackOfPeer(cSipBaseCallpAppl& appl, cSipEvent& event, tSipPrack200Sender send200)
{
    cSipContext* ctx = appl.getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSip* msg = appl.getSipObjFromEvent(event);
    // The answer carries the branch of the PRACK's own top Via, which ties it to that request's
    // transaction.
    const std::string branch = msg != nullptr ? sipdlg::topViaBranch(*msg) : std::string();
    ctx->setPrackFlag(cSipContext::PRACK_RCVD, true);
    ctx->setPrackFlag(cSipContext::PRACK_TRANS_COMPLETED, false);
    ctx->setPrackFlag(cSipContext::PRACK_EXPECTED, false);
    cSipDialogBase* active = appl.getActiveDialog();
    int result = 0;
    cMidDialogSendMsgData data;
    data.m_branch = branch;
    data.m_cseqMethod = "PRACK";
    if (active == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:PRACK without active dialog: not answered");
    else if (msg == nullptr || appl.sipValidatePrack(*msg, active) != 0)
    {
        // RFC 3262 3: a PRACK matching no reliable response of ours.
        data.m_methodOrCode = "481";
        generateAndProcessEvent(active, cSipEvent::eSend4XX, &data, &appl);
    }
    else
    {
        const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        const bool offer = rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0 &&
                           rec->pSdpObject != nullptr;
        if (offer && ctx->getSdpMsg() != nullptr)
        {
            appl.generateErrResponse(403, "PRACK", ctx, msg, active, "Unsupported Prack with an Offer.");
            SIP_TRACE(SIP_TRC_INFO, "INFO: PRACK with additional SDP offer rejected with 403");
        }
        else if (send200 != nullptr)
            result = send200(appl, event);
        else
        {
            data.m_methodOrCode = "200";
            generateAndProcessEvent(active, cSipEvent::eSend2XX, &data, &appl);
        }
        // Both the 403 and the 200 end the wait, since the PRACK did match our reliable response.
        // A 481 leaves timer and blocked state alone, so the matching PRACK can still arrive.
        ctx->sipVytTmCancelTimer(SIP_TIMER_WAITFORPRACK);
        if (ctx->getCallState() == eProceedingPrackBlocked)
            ctx->setCallState(eProceeding, true);
    }
    ctx->setPrackFlag(cSipContext::PRACK_TRANS_COMPLETED, true);
    return result;
}

int cSipCallAppl::postProcessPrackResponse(cSipEvent&)
{
    return sipEndPrackWait(*this);
}

int cSipCallAppl::postProcessPrack(cSipEvent& event)
{
    return sipAnswerPrackOfPeer(*this, event);
}
