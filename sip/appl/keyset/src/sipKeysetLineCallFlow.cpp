// A keyset line call after its set-up: the devices' answers to its INVITEs,
// the INVITE of a device that places a call on the line, and the release.
// Each hook adds what the line needs (which device holds it, what its
// watchers are shown) to the basic call leg's handling.
#include "sipKeysetLineCall.h"
#include "sipKeysetLineCallSupport.h"

#include "headerFields.h"
#include "sipCallSetupMethods.h"
#include "UceInformation.h"
#include "UceRecords.h"
#include "UceRelease.h"
#include "sipApplRecords.h"
#include "sipUceMsg.h"
#include "UceSetup.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "XlaEpInfo.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipDisplayUtil.h"
#include "XlaContactAddr.h"
#include "sipEventData.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipMsgIds.h"
#include "sipMsg.h"
#include "sipWarningHeader.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipKeysetInfo.h"
#include "sipLineApp.h"
#include "sipShm.h"
#include "sipProxyData.h"
#include "sipQMessage.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
// A missing message gives 0, which equals no SIP status; in the switch on a 4xx answer it
// therefore takes the default branch.
int statusOf(cSip* msg)
{
    return msg != nullptr ? msg->getStatusCode() : 0;
}

// The device that answered: the host and port of the response's top
// Contact (the default port of its transport when it names none); the
// dialog's device when the response has no Contact.
void responderOf(cSip* msg, const cSipDialogBase& dialog, std::string& host, int& port)
{
    // The dialog's values are put in first, so each early return below still leaves the caller a
    // host and a port.
    host = dialog.getContactHost();
    port = dialog.getEndpointPort();
    if (msg == nullptr)
        return;
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*msg));
    if (!contact.ok || contact.host.empty())
        return;
    host = contact.host;
    // A port in the Contact comes first, then the default of the named transport. With neither, a
    // sips URI gets 5061 and a sip URI 5060.
    if (contact.port != 0)
        port = contact.port;
    else if (!contact.transport.empty())
        port = protocolDefaultPortInt(contact.transport.c_str());
    else
        port = contact.sips ? 5061 : 5060;
}

} // namespace

// Sends nothing without a line, without a dialog or for a recording call. The line is handed the
// call itself, so callers set the m_ki and m_di fields before calling this.
void cSipKeysetLineCall::sendNotifies()
{
    cSipLineApp* line = getLineApp();
    if (line == nullptr)
        return;
    if (getDialog() == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "KLC with NULL dialog. Could be ringing call on other node. Exit sendNotifies.");
        return;
    }
    if (m_recordingCall)
    {
        SIP_TRACE(SIP_TRC_INFO, "Call has xBrandel Type of Recording. Don't send Notifies.");
        return;
    }
    line->sendCallNotifies(*this);
}

void cSipKeysetLineCall::sendTerminatedNotifies()
{
    // Both fields keep these values even when sendNotifies() finds a reason to send nothing.
    m_kiEvent = KI_EVENT_RELEASE;
    m_diState = DI_STATE_TERMINATED;
    sendNotifies();
}

// ---- the devices' answers ---------------------------------------------------------

int cSipKeysetLineCall::postProcessInviteTryingResponse(cSipEvent& event)
{
    // The basic leg's handling, serialised with the line's other calls.
    keysetline::cLineLock lock;
    return cSipBaseCallpAppl::postProcessInviteTryingResponse(event);
}

// The first part runs for each ringing answer; the basic leg's handling follows only while the
// call is still being set up. The steps between depend on that order: the timer is stopped before
// the secondaries are called, and the PRACK goes out before the early return.
int cSipKeysetLineCall::postProcessInviteRingingResponse(cSipEvent& event)
{
    keysetline::cLineLock lock;
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSip* msg = getSipObjFromEvent(event);
    if (dialog != nullptr && sipCmnControl.isPSAPmodeEnabled())
        dialog->setFlag(DLG_PSAP_LINE, true);
    cSipLineApp* line = getLineApp();
    if (line != nullptr)
        line->resetLineReservationData();
    // A device rings on a call already ringing elsewhere: the CSTA side and
    // the engine learn of this appearance.
    const eApplCallState state = getCallState();
    // Taken once, before the later steps can change the state, and used both for the CSTA report
    // and for the early return.
    const bool settingUp = state == APPL_CALL_TRYING || state == APPL_CALL_PROCEEDING;
    if (line != nullptr && dialog != nullptr && !settingUp)
    {
        // The device counts as controllable by "talk" only if it lists that event in Allow-Events
        // and the check on the message agrees as well. Without a message it does not.
        const bool talk = msg != nullptr && msg->allowEventsExists() && msg->isAllowedEvent("talk") &&
                          getRemoteControlTalkEventSupported(msg) != 0;
        std::string host;
        int port = 0;
        responderOf(msg, *dialog, host, port);
        line->notifyCstaAndService(getCallContext(), dialog, CSTA_OUTSIDE_LINE_RESERVED, host.c_str(), port, talk);
    }
    // Ringing on any device stops the wait for the prime device, so its expiry can no longer start
    // the secondaries a second time.
    cancelPrimeLineResponseTimer();
    // Only a 180 marks the device as ringing. Another provisional answer handled here, such as a
    // 183, leaves the flag as it is.
    if (dialog != nullptr && statusOf(msg) == 180)
        dialog->setFlag(DLG_RINGING_RECEIVED, true);
    // A reliable provisional response is acknowledged on the device's own
    // dialog before anything else is decided.
    if (msg != nullptr && msg->isReliableProvisional())
        postProcessKeysetPrackProvisional(event, dialog);
    // A ring on a call that is already ringing or further on ends here: the device has had its
    // PRACK, and the basic leg is not run again.
    if (!settingUp)
        return 0;
    // A ringing device withdraws an earlier decision to reroute; a later refusal has to set the
    // flag again through processReroutingRespCode().
    m_primeLineRerouteFlag = false;
    // A device rings: the secondaries are offered the call now.
    if (m_forkToSecondaries)
        forkInvitesToSecondaries();
    // The basic leg's ringing handling without its own PRACK (sent above).
    setActiveDialog(dialog);
    m_savedErrorCode = 0;
    // The watchers were shown the call when its INVITEs went out; a ring
    // changes nothing they see.
    return cSipBaseCallpAppl::postProcessInviteRingingResponse(event);
}

// Acknowledges a reliable provisional answer on the dialog of the device that sent it, which need
// not be the active one. With the context, message or dialog missing, it sends nothing and still
// returns 0.
int cSipKeysetLineCall::postProcessKeysetPrackProvisional(cSipEvent& event, cSipDialogBase* dialog)
{
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    if (ctx == nullptr || msg == nullptr || dialog == nullptr)
        return 0;
    // The RSeq header is read when first asked for.
    msg->rSeqExists();
    const cSipParserInfo* pi = msg->getParserInfo();
    // Both numbers are stored before the request is generated, since the PRACK's RAck header has
    // to repeat them. An answer with RSeq 7 to an INVITE with CSeq 102 is acknowledged as "7 102
    // INVITE".
    dialog->m_remoteRSeqNum = pi->rseq.value;
    dialog->m_remoteRSeqCSeq = pi->cseq.number;
    SIP_TRACE(SIP_TRC_DETAIL, "setRemoteRSeqNum: rseq=%d, cseq=%d", dialog->m_remoteRSeqNum, dialog->m_remoteRSeqCSeq);
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_dialog = dialog;
    req.m_method = "PRACK";
    generateAndProcessEvent(this, cSipEvent::eSendRequest, &req, this);
    // The two flags form a pair: sent and not yet completed. postProcessPrackResponse() turns both
    // round when the device answers.
    ctx->setPrackFlag(cSipContext::PRACK_SENT, true);
    ctx->setPrackFlag(cSipContext::PRACK_TRANS_COMPLETED, false);
    return 0;
}

// The event is not looked at, so any answer delivered here counts as the end of the PRACK
// transaction.
int cSipKeysetLineCall::postProcessPrackResponse(cSipEvent&)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 0;
    // A context held back by the PRACK goes on to proceeding and its wait timer is stopped. In
    // another state only the flags change.
    if (ctx->getCallState() == eCallProceedingPrackBlocked)
    {
        ctx->setCallState(eCallProceeding, true);
        ctx->sipVytTmCancelTimer(SIP_TIMER_WAITFOROKPRACK);
    }
    ctx->setPrackFlag(cSipContext::PRACK_SENT, false);
    ctx->setPrackFlag(cSipContext::PRACK_TRANS_COMPLETED, true);
    return 0;
}

int cSipKeysetLineCall::preProcessInvite200OKResponse(cSipEvent& event, bool& proceed)
{
    return cSipBaseCallpAppl::preProcessInvite200OKResponse(event, proceed);
}

// The path depends on the state. During set-up this is the winning answer and the whole sequence
// runs; later it is a further 2xx, which is either released or left to the state machine. Without
// a context or dialog it returns 1, after the timer has been stopped.
int cSipKeysetLineCall::postProcessInvite200OKResponse(cSipEvent& event)
{
    keysetline::cLineLock lock;
    cSipContext* ctx = getCallContext();
    cSipDialogBase* dialog = getDialogFromEvent(event);
    std::string host;
    int port = 0;
    // Without a dialog the host stays empty, which is why it is tested before it is stored below.
    if (dialog != nullptr)
        responderOf(getSipObjFromEvent(event), *dialog, host, port);
    // The answering device holds the line: the CSTA side sees its
    // reservation end.
    if (cSipLineApp* line = getLineApp(); line != nullptr && dialog != nullptr)
    {
        line->resetLineReservationData();
        line->notifyCsta(CSTA_OUTSIDE_LINE_RELEASED, host.c_str(), port, false);
    }
    cancelPrimeLineResponseTimer();
    if (ctx == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Context: %p or dialog: %p is NULL", static_cast<void*>(ctx),
                  static_cast<void*>(dialog));
        return 1;
    }
    const eApplCallState state = getCallState();
    // Trying, Proceeding and Ringing are the states in which no device has answered yet. The first
    // 2xx moves the call to Active, so a second one takes this branch.
    if (state != APPL_CALL_TRYING && state != APPL_CALL_PROCEEDING && state != APPL_CALL_RINGING)
    {
        // A later 2xx: on a call that is ending or already answered by
        // another device the answering device is acknowledged and released;
        // otherwise (a media change) the state machine takes it.
        SIP_TRACE(SIP_TRC_INFO, " Received 2nd 2XX response");
        const int32_t ctxState = ctx->getCallState();
        if (ctxState == ::eTerminating || ctxState == ::eCompleted)
        {
            SIP_TRACE(SIP_TRC_INFO, "Not Active or Holding. Send ACK and BYE");
            // A 2xx must be acknowledged even when the call is unwanted, or the device goes on
            // repeating it. The BYE follows the ACK, because the ACK completes the set-up that the
            // BYE then ends.
            sendAck(dialog, std::string(), std::string());
            std::string headers;
            buildCommonRequestHeaders(headers, ctx, dialog, "BYE", nullptr, nullptr);
            sendBye(dialog, headers, std::string());
            return 0;
        }
        return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
    }
    SIP_TRACE(SIP_TRC_INFO, " Received 1st 2XX response");
    setCallState(APPL_CALL_ACTIVE);
    m_primeLineRerouteFlag = false;
    // A context whose state is eFailure or beyond is not pulled back to proceeding.
    if (ctx->getCallState() < eFailure)
        ctx->setCallState(eCallProceeding, true);
    // The winning device's dialog leads the list.
    setActiveDialog(dialog);
    // Taken out before it is put in front, so that the dialog stands in the list once. dialogAt(0)
    // then returns the winner.
    m_dialog_list.remove(dialog);
    sipAddDialogToFront(dialog);
    if (!host.empty())
    {
        std::strncpy(m_in_use_ip_addr, host.c_str(), sizeof m_in_use_ip_addr - 1);
        // strncpy() writes no terminator when the host fills the field, so the last byte is set by
        // hand.
        m_in_use_ip_addr[sizeof m_in_use_ip_addr - 1] = '\0';
        m_in_use_ip_port = static_cast<uint16_t>(port);
    }
    // The state machine's result is kept and returned at the end; the steps that follow run
    // whatever it is.
    const int rc = sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
    // A keyset call acknowledges the winning device's answer itself.
    if (!ctx->m_bits.m_delayedMediaStream)
        sipResponse200OK_SendAck(ctx, true);
    cancelPrimeLineResponseTimer();
    // The call has its device, so the secondaries are no longer needed: the flag stops a later
    // ring from calling them, and their stored contacts are freed.
    m_forkToSecondaries = false;
    deleteHeapData();
    // The active dialog is the one spared, which is why the winner was made active above.
    // postProcessUCERelease_Cancel() clears it for the opposite reason.
    sipCancelRemainingContacts(false, static_cast<eUceReleaseReason>(18), false, static_cast<eRedirectingReason>(0));
    // These fields describe the call to the line's watchers, so all of them must be set before
    // sendNotifies().
    m_kiEvent = KI_EVENT_ANSWER;
    m_diState = DI_STATE_CONFIRMED;
    m_diDirection = 1;
    // Bridged only for the device that bridged in and the one bridged onto.
    m_kiState = m_bridgeParty == BridgingParty || m_bridgeParty == BridgedOnParty ? KI_STATE_BRIDGED : KI_STATE_ACTIVE;
    sendNotifies();
    if (cSipLineApp* line = getLineApp(); line != nullptr && !host.empty())
    {
        // The length is that of the line's field, so the call's own buffer must be at least as
        // large.
        std::memcpy(line->m_in_use_ip_address, m_in_use_ip_addr, sizeof line->m_in_use_ip_address);
        line->m_in_use_ip_port = m_in_use_ip_port;
        // At creation the call was entered with an empty host and port 0; now the line gets the
        // address of the device that holds it. The partner copy comes after this.
        line->addCall(getKey(), m_in_use_ip_addr, m_in_use_ip_port);
        line->callSync(this, eOpSendKeysetLineCallData);
        SIP_TRACE(SIP_TRC_INFO, "200 OK for Invite. m_in_use_ip_addr = %s, m_in_use_ip_port = %d", m_in_use_ip_addr,
                  m_in_use_ip_port);
    }
    return rc;
}

// Sorts the refusals by status: some keep the dialog for a further try, 487 ends a cancelled
// branch, and the rest go to processNegativeInviteResponse(). The prime line timer is stopped
// first, as the device has now answered.
int cSipKeysetLineCall::postProcessInvite4xxResponse(cSipEvent& event)
{
    keysetline::cLineLock lock;
    cancelPrimeLineResponseTimer();
    cSipContext* ctx = getCallContext();
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipLineApp* line = getLineApp();
    cSip* msg = getSipObjFromEvent(event);
    int result = 0;
    if (ctx == nullptr || dialog == nullptr || line == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipCtx %p, pD %p, or pLA %p is NULL. Stop processing the INIVITE RESPONSE",
                  static_cast<void*>(ctx), static_cast<void*>(dialog), static_cast<void*>(line));
        result = 1;
    }
    else
    {
        const int code = statusOf(msg);
        if (msg != nullptr && code > 0)
            SIP_TRACE(SIP_TRC_INFO, " Received 4XX response. Received status code = %d", code);
        else
            SIP_TRACE(SIP_TRC_INFO, " Received 4XX response. Received no status code");
        const eApplCallState state = getCallState();
        switch (code)
        {
        // While the call is being set up, the dialog is kept for the INVITE that carries the
        // credentials. In a later state it is dropped.
        case 401:
            if (state == APPL_CALL_TRYING || state == APPL_CALL_PROCEEDING)
                SIP_TRACE(SIP_TRC_INFO, "401 Response received - authentication sent");
            else
            {
                SIP_TRACE(SIP_TRC_INFO, "401 Response received. Since state not trying or proceeding delete dialog.");
                removeDialogAndResetActiveDialog(dialog);
            }
            break;
        case 422:
            // The retried INVITE builds a new early dialog.
            dialog->setRemoteTag("");
            SIP_TRACE(SIP_TRC_INFO, "Receiving 422: Active Dialog (0x%p) associated with KeysetLineCall (0x%p)",
                      static_cast<void*>(dialog), static_cast<void*>(this));
            [[fallthrough]];
        // Reached by 422 as well. Both ask for another attempt rather than refuse the call, so the
        // state machine gets the answer and the dialog stays.
        case 491:
            result = sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
            break;
        case 487:
            result = cancelledInvite(event, dialog, msg);
            break;
        case 488:
            // On an active call a 488 turns down a media change and not the call, so the state
            // machine handles it and the dialog is kept. During set-up it counts as a refusal like
            // any other.
            if (state == APPL_CALL_ACTIVE)
            {
                result = sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
                break;
            }
            processNegativeInviteResponse(event, dialog);
            break;
        default:
            processNegativeInviteResponse(event, dialog);
            break;
        }
    }
    if (dialogCount() <= 0)
        setCallState(APPL_CALL_TERMINATED);
    return result;
}

// Handles one device's final refusal. It ends the call when that device was the last one or its
// refusal counts for all; otherwise only the device's dialog goes and the others keep ringing.
int cSipKeysetLineCall::processNegativeInviteResponse(cSipEvent& event, cSipDialogBase* dialog)
{
    cSipContext* ctx = getCallContext();
    cSipLineApp* line = getLineApp();
    cSip* msg = getSipObjFromEvent(event);
    if (ctx == nullptr || line == nullptr || dialog == nullptr)
        return 0;
    // Worked out while the dialog is still whole, because the check reads its contact and proxy
    // data. The reroute decision on the next line needs the result.
    const bool prime = determineIfPrimeLine(dialog);
    processReroutingRespCode(dialog, msg, prime);
    // The count includes the refusing device. With three devices and a 486 from one, n is 3: the
    // call state stays and two dialogs remain. When the last one refuses, n is 1 and the call
    // ends.
    const int n = dialogCount();
    // A confirmed dialog means that a re-INVITE was refused. The call then stays Active, and the
    // dialog is not removed at the end.
    const bool confirmed = dialog->m_dialogState == DIALOG_CONFIRMED;
    if (n == 1 || primeLineRejectsWhenRejectModeSet(msg, prime))
    {
        if (confirmed)
        {
            SIP_TRACE(SIP_TRC_INFO, "Don't terminate call, if a reInvite.");
            setCallState(APPL_CALL_ACTIVE);
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "There is only one dialog or 603 received from prime line - set call state to "
                                    "terminated\n");
            setCallState(APPL_CALL_TERMINATED);
        }
        sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        // The decision is moved from the call to the network record, where the state machine finds
        // it, and cleared so that it works once. Without a record it is dropped.
        if (m_primeLineRerouteFlag)
        {
            if (rec != nullptr)
                rec->m_flags |= sip_msg_struct_t::FLAG_REROUTE;
            m_primeLineRerouteFlag = false;
        }
        SIP_TRACE(SIP_TRC_INFO, "send response to UCE.\n");
        // The refusing device becomes the active dialog, so the cancelling below passes over it.
        // Its INVITE already has a final answer and needs no CANCEL.
        setActiveDialog(dialog);
        sipCallStateEngine(rec, event, ctx);
        // The state is read again because the state machine has run since it was set.
        if (getCallState() == APPL_CALL_TERMINATED)
        {
            // More than one dialog gets here only through the prime device's 603 in rejection
            // mode.
            if (n > 1)
            {
                // The other devices stop ringing.
                setCallState(APPL_CALL_CANCELING);
                deleteHeapData();
                sipCancelRemainingContacts(false, static_cast<eUceReleaseReason>(18), false,
                                           static_cast<eRedirectingReason>(0));
            }
            // The watchers are told of an end only if the line is not reserved and has no other
            // call; otherwise the line is still in use.
            if (!line->isReserved() && line->m_callCount <= 1)
                sendTerminatedNotifies(2);
        }
    }
    if (!confirmed)
    {
        // With one dialog the call's own end has been dealt with above; with several, the CSTA
        // side is told about this device alone.
        if (n > 1)
            line->notifyCstaAndService(ctx, dialog, CSTA_OUTSIDE_LINE_RELEASED, dialog->getContactHost(),
                                       dialog->getEndpointPort(), false);
        removeDialogAndResetActiveDialog(dialog);
    }
    return 0;
}

// Only sets the flag; it is cleared elsewhere. All conditions must hold: with subscriber rerouting
// configured for 486, a 486 from the prime device sets it in Trying or Proceeding, but not in
// Ringing.
void cSipKeysetLineCall::processReroutingRespCode(cSipDialogBase* dialog, cSip* msg, bool prime)
{
    const cSipProxyData* data = dialog != nullptr ? dialog->getProxyData() : nullptr;
    const int code = statusOf(msg);
    const eApplCallState state = getCallState();
    // The range test stands before the lookup, so rerouteFlags() is asked only for codes from 400
    // to 699.
    if (data != nullptr && prime && (state == APPL_CALL_TRYING || state == APPL_CALL_PROCEEDING) &&
        data->m_subReroute && code >= 400 && code <= 699 &&
        (sipControl.rerouteFlags(code) & cSipControl::REROUTE_SUBSCRIBER) != 0)
    {
        m_primeLineRerouteFlag = true;
        SIP_TRACE(SIP_TRC_INFO, "Reroute conditions satisfied for prime line - setting reroute flag");
    }
}

// Handles the 487 that ends a cancelled INVITE. The dialog is left alone if the CANCEL's own
// answer will finish it, kept if it is the active one of a media change being ended, and otherwise
// removed.
int cSipKeysetLineCall::cancelledInvite(cSipEvent& event, cSipDialogBase* dialog, cSip* msg)
{
    int result = 0;
    cSipContext* ctx = getCallContext();
    if (transactionCompleted("CANCEL", dialog, msg))
    {
        // The CANCEL's own answer finishes the dialog.
    }
    else if (ctx != nullptr && ctx->getCallState() == eMediaModifyTerminating)
    {
        if (dialog != getActiveDialog())
            removeDialogAndResetActiveDialog(dialog);
    }
    else
    {
        // A deflect in PSAP mode: the devices that never rang are counted
        // at the first 487.
        const bool psap = sipCmnControl.isPSAPmodeEnabled();
        // Counted once per deflect and then held, because each 487 shortens the dialog list. With
        // four devices of which one is unresponsive, the count is 1; after the third 487 one
        // dialog is left, equal to the count, and the release is acknowledged.
        if (psap && !m_unresponsiveCounted)
        {
            m_unresponsiveDialogCount = getCountOfUnresponsiveDialogsInDeflectRequest();
            m_unresponsiveCounted = true;
            if (m_unresponsiveDialogCount > 0)
                SIP_TRACE(SIP_TRC_INFO, "Unresponsive Dialogs in Deflect Request Found...., Count=%d",
                          m_unresponsiveDialogCount);
        }
        if (dialogCount() == 1)
        {
            // This is the last dialog, so the time limit is stopped and the count is reset for a
            // later deflect.
            cancelKeysetDeflectTransactionsTimer();
            m_unresponsiveCounted = false;
            m_unresponsiveDialogCount = 0;
            setActiveDialog(dialog);
            // The state machine and the NOTIFYs run while the dialog is still in the list; it is
            // removed only after them.
            result = sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
            sendTerminatedNotifies(2);
            setCallState(APPL_CALL_TERMINATED);
        }
        removeDialogAndResetActiveDialog(dialog);
        // Only the devices that never answered the deflect are left: the
        // engine's release is acknowledged without waiting for them.
        if (psap && m_unresponsiveCounted && dialogCount() > 0 && ctx != nullptr &&
            dialogCount() == m_unresponsiveDialogCount && ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
        {
            SIP_TRACE(SIP_TRC_INFO, "Free Unresponsive Dialogs in Deflect request ....send Release ACK\n");
            sipSendUceReleaseAck(static_cast<eSipMsgId>(87), ctx);
            ctx->setCallState(::eTerminated, true);
            ctx->sipPerformCleanup(true, true, true);
            return result;
        }
    }
    if (dialogCount() <= 0)
        setCallState(APPL_CALL_TERMINATED);
    return result;
}

// All these answers count as refusals, with no retry cases as for a 4xx. A 603 from the prime
// device comes this way, so the rejection mode takes effect here.
int cSipKeysetLineCall::postProcessInvite5xx6xxResponse(cSipEvent& event)
{
    keysetline::cLineLock lock;
    cancelPrimeLineResponseTimer();
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (getLineApp() != nullptr && dialog != nullptr)
        processNegativeInviteResponse(event, dialog);
    if (dialogCount() <= 0)
        setCallState(APPL_CALL_TERMINATED);
    return 0;
}

// Finds the prime line of the device that sent the answer. The call type word is filled in before
// the lookup, so it can change even when the result is false.
bool cSipKeysetLineCall::responderPrimeLine(cSip* msg, uint64_t& callTypeWord, std::string& prime)
{
    if (msg == nullptr)
        return false;
    // The responder: the top Contact's host and port, or its transport's
    // default port.
    const std::string host = msg->getTopContactHost();
    int port = 0;
    msg->contact_iter_begin();
    if (msg->contact_iter_not_done())
        port = msg->contact_iter_get_port();
    // Covers both a message without a Contact and a Contact without a port.
    if (port <= 0)
        port = protocolDefaultPortInt(msg->getTopContactTransport());
    populateXBrandelCallType(callTypeWord, msg);
    if (host.empty() || !getPrimeLine(host.c_str(), port, prime) || prime.empty())
        return false;
    SIP_TRACE(SIP_TRC_INFO, "Host = %s, prime Line = %s", host.c_str(), prime.c_str());
    return true;
}

int cSipKeysetLineCall::buildUceAddressCompleteMsg(cUceAddrCompl& out, cSip* sip)
{
    std::string prime;
    // The builder passes its own parameter word in, so the call type reaches the message even when
    // no prime line is found. The number and the bit that announces it are set together.
    if (responderPrimeLine(sip, out.m_existingMsgParametersExt2, prime))
    {
        out.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_PRIME_DN;
        out.m_subscriberDn.setDn(prime);
    }
    return 0;
}

int cSipKeysetLineCall::buildUceAnswerMsg(cUceAnswer& out, cSip* sip)
{
    std::string prime;
    // Works as in the address complete message, but here the bit that announces the prime number
    // belongs to a different parameter word.
    if (responderPrimeLine(sip, out.m_existingMsgParametersExt2, prime))
    {
        out.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_PRIME_DN;
        out.m_subscriberDn.setDn(prime);
    }
    return 0;
}

// The call engine has answered a call that a device placed on the line. The 200 is put together
// and sent first, and then the call becomes Active and its watchers are told. Without a dialog,
// context or line nothing is sent and the result is 0.
int cSipKeysetLineCall::postProcessUCEAnswer(cSipEvent& event)
{
    keysetline::cLineLock lock;
    uint32_t traceId = 0;
    bool traced = false;
    getTraceValues(traceId, traced);
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) DEBUG: callTraceId %d", getKey(), static_cast<int>(traceId));
    cSipDialogBase* dialog = getActiveDialog();
    cSipContext* ctx = getCallContext();
    cSipLineApp* line = getLineApp();
    if (dialog == nullptr || ctx == nullptr || line == nullptr)
        return 0;
    auto* resp = static_cast<cSipCtxApplResponse*>(event.m_data);
    const cUceBaseMsg* base = resp != nullptr ? sipUceMsgOf(resp->m_uceMsg, cUceAnswer::kFixedLength) : nullptr;
    // The cast to an answer is made only when the message id fits. Otherwise the pointer stays
    // null, and the 200 still goes out without the conference check.
    const auto* answer = base != nullptr && base->m_messageId == UCE_MSGTYPE_ANSWER
                             ? reinterpret_cast<const cUceAnswer*>(base)
                             : nullptr;
    checkVideoCallAllowedUCE(ctx);
    if (ctx->m_recordingSessionNeeded != 0)
        setSipRecUniqueIds(ctx);
    if (answer != nullptr)
        sipLineAppLConfCheck(answer->m_existingMsgParametersExt2, answer->m_adHocConferenceInfo, dialog);
    // The 200 to the device's INVITE: the answer's media, the identity of
    // the answering party, the conference's events.
    std::string headers = resp != nullptr ? resp->m_extraHeaders : std::string();
    std::string body;
    // The header text grows step by step from here on: media, warning, common headers, identity
    // and conference events are added in turn before the one send.
    encodeSdp(ctx, dialog, headers, body, "200", "INVITE", resp);
    const XLA::ContactAddrType addrType = keysetline::addrTypeOf(dialog);
    constructInsuficientBandwithWarningHeader(headers, base, ctx, addrType);
    buildCommonResponseHeaders(headers, ctx, 200, "INVITE", nullptr);
    std::string pai;
    // Without an engine message there is no identity to assert, so the header is left out.
    if (base != nullptr && cSipDisplay::sipConstructPAssertedHeader(pai, base, ctx, addrType, false))
    {
        cSipDisplay::addOriginalCalledIdentity(ctx, pai, answer, dialog);
        headers += pai;
    }
    if (ctx->m_bits.m_isFocus != 0)
        headers += "Allow-Events: conference\r\n";
    // The Via branch saved in the context ties this answer to the device's INVITE, which is no
    // longer at hand as a message.
    line->sendNXX("200", ctx->m_topViaBranch, "INVITE", headers, body, dialog);
    setCallState(APPL_CALL_ACTIVE);
    m_diState = DI_STATE_CONFIRMED;
    m_kiEvent = KI_EVENT_ANSWER;
    m_diDirection = 1;
    // A bridged call is announced together with the party it was bridged onto, and only when
    // exactly two lines are involved or the call was joined. In the remaining bridged cases no
    // NOTIFY is sent from here.
    if (m_bridgeParty == BridgingParty || m_bridgeParty == BridgedOnParty)
    {
        m_kiState = KI_STATE_BRIDGED;
        if (line->numLinesInvolvedInBridging() == 2 || m_joinedCall)
            line->sendNotifiesWithBridgedOnParty(KI_EVENT_ANSWER);
    }
    else
    {
        m_kiState = KI_STATE_ACTIVE;
        sendNotifies();
    }
    return 0;
}

int cSipKeysetLineCall::postProcessAck(cSipEvent& event)
{
    // Runs first, so that the partner's copy already holds the call as it stands after the ACK.
    const int rc = cSipCallAppl::postProcessAck(event);
    if (cSipLineApp* line = getLineApp())
        line->callSync(this, eOpSendKeysetLineCallData);
    else
        syncToPartner(eOpSendKeysetLineCallData);
    return rc;
}

// ---- a device's INVITE on the line ---------------------------------------------------

int cSipKeysetLineCall::preProcessInvite(cSipEvent& event)
{
    // The reservation and busy checks below are for the INVITE that opens the call. One on a call
    // already past Idle goes straight to the basic checks.
    if (getCallState() != APPL_CALL_IDLE)
        return cSipCallAppl::preProcessInvite(event);
    keysetline::cLineLock lock;
    cSipContext* ctx = getCallContext();
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSip* request = getSipObjFromEvent(event);
    // Without a dialog nothing can be answered; without its line the call
    // has nobody to check against; without a context the device hears why.
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No dialog", getKey());
        return 1;
    }
    cSipLineApp* line = getLineApp();
    if (line == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No Line App", getKey());
        return 1;
    }
    if (ctx == nullptr)
    {
        // Answered by the line itself: the call's own response path needs
        // the context.
        std::string headers;
        constructWarningHeader(headers, 399, "Context Not found.", keysetline::addrTypeOf(dialog), true);
        buildCommonResponseHeaders(headers, nullptr, 503, "INVITE", nullptr);
        line->sendNXX("503", request, "INVITE", headers, std::string(), dialog);
        return 1;
    }
    // A recording device's call: the line's watchers are not shown it,
    // and it counts as the line's recording.
    if (request != nullptr)
    {
        // The header has to be parsed before its result is read. A call counts as a recording only
        // if the header is there, could be parsed and has its recording field set.
        request->parseXbrandelCallType();
        const cSipParserInfo* pi = request->getParserInfo();
        if (pi != nullptr && pi->xBrandelCallType.present && pi->xBrandelCallType.parsed &&
            pi->xBrandelCallType.object.recording != 0)
            m_recordingCall = true;
    }
    const char* host = dialog->getContactHost();
    const int port = dialog->getEndpointPort();
    // A named call to join means that the line is meant to be in use, so the reservation and busy
    // checks further down are skipped. The address is stored on this call but not on the line.
    if (!joinCallIdOf(request).empty())
    {
        // A bridge onto a call of the line: the bridge checks come after
        // the basic checks; the line's holder stays.
        std::strncpy(m_in_use_ip_addr, host, sizeof m_in_use_ip_addr - 1);
        m_in_use_ip_addr[sizeof m_in_use_ip_addr - 1] = '\0';
        m_in_use_ip_port = static_cast<uint16_t>(port);
        line->addCall(getKey(), host, port);
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) Bridge Info: INVITE w/Join Hdr is received. Do not over-write m_in-use_ip_addr and "
                  "port",
                  getKey());
        return cSipCallAppl::preProcessInvite(event);
    }
    // Host and port must both match: a second device behind the same host but on another port is
    // not the holder.
    const bool holder = line->m_in_use_ip_address[0] != '\0' && line->isLAInUseIpAddress(host) &&
                        line->m_in_use_ip_port == port;
    // The call itself was put on the line when it was created, so a count of 1 means that there is
    // no other call.
    const bool othersCalls = line->m_callCount > 1;
    int refusal = 0;
    const char* warning = nullptr;
    // The order of the tests decides the answer. If device A has reserved the line, an INVITE from
    // B gets 503 before the busy test is reached, while A passes and is then checked against the
    // line's other calls.
    if (line->lineReservationTime != 0 && line->m_in_use_ip_address[0] != '\0' && !holder)
    {
        refusal = 503;
        warning = "Line currently reserved or in use by different host.";
    }
    else if (othersCalls && line->send486BusyHere(host, port))
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) The received INVITE is to a line already being used by another device, sending "
                  "486.",
                  getKey());
        refusal = 486;
        warning = "Line currently in use.";
    }
    // The engine's reservation refuses the line's first call, unless the
    // device placing it holds its own reservation of the line.
    else if (line->reserve_request && line->m_callCount <= 1 && !(line->lineReservationTime != 0 && holder))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) The received INVITE is to a line already reserved by UCE, sending 486.",
                  getKey());
        SIP_TRACE(SIP_TRC_INFO, "(%s) Number of calls %d", getKey(), line->m_callCount);
        // Uses the same status and text as a busy line, so the device cannot tell the engine's
        // reservation from another device's call.
        refusal = 486;
        warning = "Line currently in use.";
    }
    if (refusal != 0)
    {
        // The refusal goes out on the device's dialog, bound to the call
        // as for any INVITE.
        std::string remoteTag;
        // The remote target must be known before the refusal can be sent. The tag variable only
        // satisfies the signature and is not used afterwards.
        setRemoteTarget(dialog, "INVITE", nullptr, 0, remoteTag, false, 0);
        setActiveDialog(dialog);
        sipAddDialogToList(dialog);
        SIP_TRACE(SIP_TRC_INFO, "(%s) INVITE from %s:%d on line %s refused: %s", getKey(), host, port, line->getKey(),
                  warning);
        // The refusal leaves the line's holder and the call's own address fields untouched, as
        // both are written further down.
        generateErrResponse(refusal, "INVITE", ctx, request, dialog, warning);
        return 1;
    }
    // The device's own reservation ends with its call (its timer stopped);
    // the partner hears of it with the line's NOTIFY counters.
    if (line->lineReservationTime != 0)
    {
        line->resetLineReservationData();
        line->notifySync(eOpSendLineNotifyState, nullptr);
    }
    // The call's own address is set in each accepted case; the line's copy below depends on
    // whether it is bridged.
    std::strncpy(m_in_use_ip_addr, host, sizeof m_in_use_ip_addr - 1);
    m_in_use_ip_addr[sizeof m_in_use_ip_addr - 1] = '\0';
    m_in_use_ip_port = static_cast<uint16_t>(port);
    // While the line is bridged its holder stays.
    if (line->numLinesInvolvedInBridging() < 2)
    {
        std::memcpy(line->m_in_use_ip_address, m_in_use_ip_addr, sizeof line->m_in_use_ip_address);
        line->m_in_use_ip_port = m_in_use_ip_port;
        // Keeps the holder as one text as well, for example "phone1:5060". The field is zeroed and
        // at most its size less one is copied, so a long name is cut but still terminated.
        const std::string holder = std::string(m_in_use_ip_addr) + ":" + std::to_string(m_in_use_ip_port);
        std::memset(line->m_inUseHostPort, 0, sizeof line->m_inUseHostPort);
        std::memcpy(line->m_inUseHostPort, holder.c_str(), std::min(holder.size(), sizeof line->m_inUseHostPort - 1));
        SIP_TRACE(SIP_TRC_INFO, "(%s) INVITE for new call. m_in_use_ip_addr = %s, m_in_use_ip_port = %d", getKey(),
                  m_in_use_ip_addr, m_in_use_ip_port);
    }
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) INVITE without Join Hdr received during bridged call. Do not over-write "
                  "m_in-use_ip_addr and port",
                  getKey());
    // Gives the line this call's device address. It comes before the basic checks, so the line
    // already knows the device while they run.
    line->addCall(getKey(), host, port);
    // The line's watchers are shown the new call once it goes to the
    // engine (processInvite).
    return cSipCallAppl::preProcessInvite(event);
}

// Adds the keyset parts to the engine's SETUP: the calling device's prime number, if it has one,
// and the call to join. Only the second decides the result; a device without a prime line is no
// failure.
int cSipKeysetLineCall::buildUceSetupMsg(cUceSetup& msg, XLA::XlaEpInfoReplyMsg& ep, cSip* sip, cUcePduInfo*)
{
    if (ep.m_countryCode[0] != '\0')
        SIP_TRACE(SIP_TRC_DETAIL, "replyMsg.epData.countryCode is not empty - is it needed?");
    cSipDialogBase* dialog = getActiveDialog();
    std::string prime;
    if (dialog != nullptr && getPrimeLine(dialog->getContactHost(), dialog->getEndpointPort(), prime))
    {
        SIP_TRACE(SIP_TRC_INFO, "Prime Line = %s", prime.c_str());
        // Marks the number as present; it is set together with the number, and neither is touched
        // when the lookup finds nothing.
        setParam(msg, UCE_MSGPARAM_EXT1_SUBSCRIBER_DN);
        msg.m_subscriberDn.setDn(prime);
    }
    return addJoinToSetup(msg, sip);
}

// ---- release -----------------------------------------------------------------------

namespace
{
// The RELEASE behind a call-engine event, when there is one.
const cUceRelease* releaseOf(const cSipEvent& event, bool isResponse)
{
    // The event's data carries no type of its own, so the caller's flag must match what the event
    // holds: false for a request, true for a response. A wrong flag would read the message pointer
    // from the wrong structure.
    if (event.m_data == nullptr)
        return nullptr;
    const void* msg = isResponse ? static_cast<const cSipCtxApplResponse*>(event.m_data)->m_uceMsg
                                 : static_cast<const cSipCtxApplRequest*>(event.m_data)->m_uceMsg;
    const cUceBaseMsg* base = sipUceMsgOf(msg, cUceRelease::kFixedLength);
    // Another kind of message, or one that sipUceMsgOf() does not accept, gives null. The callers
    // treat that as a release without details.
    return base != nullptr && base->m_messageId == cUceRelease::kMessageType ? reinterpret_cast<const cUceRelease*>(base)
                                                                             : nullptr;
}

} // namespace

namespace
{
// What every release by the engine stops first: the call's timers, its
// secondary pass and its heap data.
void stopSetUp(cSipKeysetLineCall& call)
{
    call.cancelPrimeLineResponseTimer();
    call.cancelKeysetDeflectTransactionsTimer();
    // With the flag down and the contacts freed, a ringing answer that arrives late cannot start
    // INVITEs to the secondaries.
    call.m_forkToSecondaries = false;
    call.deleteHeapData();
}
} // namespace

// Ends an answered call at the engine's request. The set-up is stopped before the checks, so the
// timers and heap data are gone even when it returns 1 for a missing request, dialog or context.
int cSipKeysetLineCall::postProcessUCERelease_Bye(cSipEvent& event)
{
    keysetline::cLineLock lock;
    stopSetUp(*this);
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    cSipDialogBase* dialog = getActiveDialog();
    cSipContext* ctx = getCallContext();
    if (req == nullptr || dialog == nullptr || ctx == nullptr)
        return 1;
    std::string headers = req->m_headerText;
    const cUceRelease* rel = releaseOf(event, false);
    // Asked even when there is no release message, so keysetReleaseCode() has to cope with null.
    const int code = keysetReleaseCode(rel);
    if (rel != nullptr)
    {
        // An AS-SIP dialog names the party in its telephone form.
        std::string pai;
        if (cSipDisplay::sipConstructPAssertedHeader(pai, reinterpret_cast<const cUceBaseMsg*>(rel), ctx,
                                                     static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType),
                                                     dialog->flag(DLG_AS_SIP_INTERFACE)))
            headers += pai;
    }
    return uceRelease(headers, std::string(), code, rel, true);
}

// Ends a call that is still ringing. It stays in Canceling until the devices have answered their
// CANCELs, because sipPostProcessEvent() does not remove a call in that state.
int cSipKeysetLineCall::postProcessUCERelease_Cancel(cSipEvent& event)
{
    keysetline::cLineLock lock;
    // Read before the active dialog is cleared below. Without one, or without a release message,
    // the reason becomes UCE_RELEASE_REASON_NONE.
    const cUceRelease* rel = getActiveDialog() != nullptr ? releaseOf(event, false) : nullptr;
    const auto reason = static_cast<eUceReleaseReason>(rel != nullptr ? rel->m_internalReleaseReason
                                                                      : static_cast<int32_t>(UCE_RELEASE_REASON_NONE));
    // Deflected transactions in PSAP mode are given a bounded time; the
    // dialogs cancelled for it are marked.
    setKeysetDeflectTransactionsTimer();
    if (sipCmnControl.isPSAPmodeEnabled())
        for (int i = 0; i < dialogCount(); ++i)
            if (cSipDialogBase* d = dialogAt(i))
                d->setFlag(DLG_PSAP_CANCEL, true);
    setCallState(APPL_CALL_CANCELING);
    cancelPrimeLineResponseTimer();
    deleteHeapData();
    // Every device of the line still ringing is cancelled, none spared.
    setActiveDialog(nullptr);
    sipCancelRemainingContacts(false, reason, false, static_cast<eRedirectingReason>(0));
    return 0;
}

// The engine refuses a call that a device has placed. Status and headers come from the response in
// the event, which is why releaseOf() is called with true. As with the BYE, the set-up is stopped
// even if the checks then fail.
int cSipKeysetLineCall::postProcessUCERelease_Error(cSipEvent& event)
{
    keysetline::cLineLock lock;
    stopSetUp(*this);
    const auto* resp = static_cast<const cSipCtxApplResponse*>(event.m_data);
    if (resp == nullptr || getActiveDialog() == nullptr)
        return 1;
    return uceRelease(resp->m_extraHeaders, std::string(), resp->m_statusCode, releaseOf(event, true), false);
}

int cSipKeysetLineCall::sipHandleBye200OKResponse(cSipEvent& event)
{
    keysetline::cLineLock lock;
    return processByeResponse(event);
}

// A refused BYE is treated exactly like a confirmed one, so an error from the device does not keep
// the call alive.
int cSipKeysetLineCall::sipHandleByeErrorResponse(cSipEvent& event)
{
    keysetline::cLineLock lock;
    return processByeResponse(event);
}

int cSipKeysetLineCall::postProcessBye(cSipEvent& event)
{
    keysetline::cLineLock lock;
    cSipContext* ctx = getCallContext();
    // The context counts as this call's only if its Call-ID equals the call's key. A missing or
    // different one leads to the plain 200 at the end.
    if (ctx != nullptr && std::strcmp(ctx->getCallId(), getKey()) == 0)
    {
        const cSipLineApp* line = getLineApp();
        m_kiEvent = KI_EVENT_RELEASE;
        m_diState = DI_STATE_TERMINATED;
        m_diDirection = 1;
        // After the release the line is shown as forwarded if its call forwarding is active,
        // otherwise as unconfirmed.
        m_kiState = line != nullptr && line->m_cfvActive ? KI_STATE_LINE_FORWARDED : KI_STATE_UNCONFIRMED;
        // Set before the state machine runs, so that it already finds the call ending.
        setCallState(APPL_CALL_TERMINATING);
        // The state machine releases the call towards the engine.
        sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
        // For a call that is part of a bridge, no NOTIFY is sent from here.
        if (m_bridgeParty == BridgingNone)
            sendNotifies();
        return 0;
    }
    // A BYE of a call that is already gone here is simply confirmed.
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipLineApp* line = getLineApp();
    if (dialog != nullptr && line != nullptr)
    {
        std::string headers;
        buildCommonResponseHeaders(headers, nullptr, 200, "BYE", nullptr);
        // Sent by the line, since there is no context of this call to answer through. Without the
        // dialog or the line, nothing is sent.
        line->sendNXX("200", getSipObjFromEvent(event), "BYE", headers, std::string(), dialog);
    }
    return 0;
}

int cSipKeysetLineCall::postProcessCancel(cSipEvent& event)
{
    keysetline::cLineLock lock;
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr)
    {
        // With a context the CANCEL is real work for the state machine. The NOTIFYs follow once it
        // has run, and the partner copy comes last so that it contains the result.
        sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
        ctx->m_lastSipEvent = SIP_MSG_CANCEL;
        sendTerminatedNotifies(1);
        syncWithLine();
        return 0;
    }
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipLineApp* line = getLineApp();
    if (dialog != nullptr && line != nullptr)
    {
        std::string headers;
        constructWarningHeader(headers, 399, "Call does not exist.",
                               static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType), true);
        // 481 is the SIP status for a call or transaction that does not exist. With no context to
        // use, the answer goes out through the line.
        buildCommonResponseHeaders(headers, nullptr, 481, "CANCEL", nullptr);
        line->sendNXX("481", getSipObjFromEvent(event), "CANCEL", headers, std::string(), dialog);
    }
    return 0;
}

int cSipKeysetLineCall::postProcessUCEReleaseAck(cSipEvent& event)
{
    keysetline::cLineLock lock;
    const auto* resp = static_cast<const cSipCtxApplResponse*>(event.m_data);
    // Without a response in the event nothing is changed, not even the call state.
    if (resp == nullptr)
        return 0;
    const cUceBaseMsg* base = sipUceMsgOf(resp->m_uceMsg, cUceReleaseAck::kFixedLength);
    const auto* ack = base != nullptr && base->m_messageId == cUceReleaseAck::kMessageType
                          ? reinterpret_cast<const cUceReleaseAck*>(base)
                          : nullptr;
    cSipLineApp* line = getLineApp();
    // The forwarding state is taken over only when the message carries it; otherwise the line
    // keeps what it has. Assigned and active are separate bits, so forwarding can be assigned
    // without being active.
    if (ack != nullptr && line != nullptr && hasParam(*ack, UCE_MSGPARAM_EXT3_FEATURE_STATUS))
        line->sipSetCFV((ack->m_featureStatus & UCE_CFV_ASSIGNED) != 0, (ack->m_featureStatus & UCE_CFV_ACTIVE) != 0);
    cSipDialogBase* dialog = getActiveDialog();
    cSipContext* ctx = getCallContext();
    // A status of 0 means that no device is waiting for an answer. A nonzero status only triggers
    // one: what is sent is a 200.
    if (dialog != nullptr && ctx != nullptr && line != nullptr && resp->m_statusCode != 0)
    {
        // The device's request that waited for the engine (its BYE) is
        // answered on its own transaction.
        const std::string method = resp->m_method.empty() ? std::string("BYE") : resp->m_method;
        std::string headers;
        buildCommonResponseHeaders(headers, ctx, 200, method.c_str(), nullptr);
        // The branch of the waiting request itself comes first, and the one saved in the context
        // is the fallback.
        const std::string branch(sipdlg::topViaBranchOr(resp->m_request, ctx->m_topViaBranch));
        line->sendNXX("200", branch.c_str(), method.c_str(), headers, std::string(), dialog);
    }
    // sipPostProcessEvent() sees this state after the event and, if no more than one dialog is
    // left, removes the call.
    setCallState(APPL_CALL_TERMINATED);
    return 0;
}

// ---- the call engine's keyset information --------------------------------------------

int cSipKeysetLineCall::uceInformation(const cSipInfoData& info)
{
    keysetline::cLineLock lock;
    cSipLineApp* line = getLineApp();
    if (line == nullptr)
        return 0;
    const bool recallAll = sipControl.m_start.keysetHoldRecallAllLines;
    // Concerns only the event "manual-hold-timeout". If all lines are recalled and the message
    // does not ask for the holding line alone, everyone is told; if either differs, only one is.
    // For another event the result is false.
    const bool onlyOne = (!recallAll || info.m_recallOnlyHoldingLine) && info.m_kiEventText == "manual-hold-timeout";
    SIP_TRACE(SIP_TRC_INFO, "HoldRecallAllLines=%s, recallOneLine=%s, KiEvent=%s, onlySendToOne=%s",
              recallAll ? "true" : "false", info.m_recallOnlyHoldingLine ? "true" : "false", info.m_kiEventText.c_str(),
              onlyOne ? "true" : "false");
    // The state and event texts come from the engine's message and are passed along; the call's
    // own m_kiState and m_kiEvent stay as they are.
    line->sendCallNotifies(*this, info.m_kiStateText.c_str(), info.m_kiEventText.c_str(), onlyOne);
    // The partner learns the line's new NOTIFY state and the call.
    line->notifySync(eOpSendNotifyIndex, this);
    return 0;
}

// Cancels the INVITE to one device: the one registered first for the prime number in the message.
// The other dialogs are not touched, and the result is 0 whether or not one was found.
int cSipKeysetLineCall::processUceInformation(cSipContext* ctx, const cUceInformation* info)
{
    if (info == nullptr)
        return 0;
    const bool keysetInfo = info->m_featureType == UCE_INFO_KEYSET;
    const sUceInfoKeyset& keyset = info->m_data.m_keyset;
    const std::string primeDn(keyset.m_primeDn.getDn());
    const std::string selectedDn(keyset.m_selectedDn.getDn());
    const char* prime = primeDn.c_str();
    const char* selected = selectedDn.c_str();
    SIP_TRACE(SIP_TRC_INFO, "Handling UceInfo[FeatureType=%s]: primeDN=%s, selectedDN=%s, kiEvent=%s\n",
              keysetInfo ? "Keyset" : "Unknown", prime, selected, keyset.m_kiEvent == 8 ? "Alerting" : "Release");
    // Only a keyset release leads to any action; other messages are just traced.
    if (ctx == nullptr || !keysetInfo || keyset.m_kiEvent != UCE_KI_EVENT_RELEASE)
        return 0;
    cLinkedList<cSipContactList> contacts("prime contacts");
    if (getLineContactList(prime, &contacts, nullptr) != 0)
        return 0;
    // Only the first contact is used, even if the number has several.
    const cSipContactList* first = contacts.front();
    if (first == nullptr)
        SIP_TRACE(SIP_TRC_INFO, "Ignore UceInfo[Keyset][Event=Relase]: Found %d contacts for the prime DN=%s", 0,
                  prime);
    else
    {
        const std::string host = first->m_contact.m_host;
        const int port = first->m_contact.m_port;
        SIP_TRACE(SIP_TRC_INFO, "First Entry in the ContactList : Host[%s], Port[%d]", host.c_str(), port);
        SIP_TRACE(SIP_TRC_INFO, "Initial Dialog :%p count %d",
                  static_cast<void*>(dialogCount() > 0 ? dialogAt(0) : nullptr), dialogCount());
        cSipDialogBase* match = nullptr;
        for (int i = 0; i < dialogCount() && match == nullptr; ++i)
        {
            cSipDialogBase* d = dialogAt(i);
            // Host names are compared without regard to case, and the port must be equal. The loop
            // stops at the first dialog that fits.
            if (d != nullptr && strcasecmp(d->getContactHost(), host.c_str()) == 0 && d->getEndpointPort() == port)
                match = d;
            else
                SIP_TRACE(SIP_TRC_INFO, "Dialog :%p idx %d", static_cast<void*>(d), i);
        }
        if (match == nullptr)
            SIP_TRACE(SIP_TRC_INFO, "Ignore UceInfo[Keyset][Event=Relase]: Not found Dialog for the prime DN=%s",
                      prime);
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "CANCELING dialog=%p for prime DN=%s", static_cast<void*>(match), prime);
            // Set before the CANCEL goes out, so that sipPostProcessEvent() leaves the call in
            // place while the device's answer is pending.
            setCallState(APPL_CALL_CANCELING);
            sipCancelContact(match, false, static_cast<eUceReleaseReason>(18), false,
                             static_cast<eRedirectingReason>(0));
        }
    }
    while (cSipContactList* e = contacts.front())
    {
        // The entries were collected for this function alone, so it deletes them itself, unlinking
        // each one first.
        contacts.remove(e);
        delete e;
    }
    return 0;
}
