// Handling of the requests of a call that the network-side table hands to
// the application: each frame runs the class's pre-processing hook, the
// base's own step and the class's post-processing hook; a step that fails
// ends the frame with its value. Also the answers to requests the base
// gives itself (OPTIONS, MESSAGE, a re-INVITE with unchanged SDP, glare,
// UPDATE), the wait for the call engine's answer to an UPDATE, and the
// responses to INFO, BYE and CANCEL.
#include "sipBaseCallpAppl.h"

#include "UceMultiWayCallInfo.h"
#include "headerFields.h"
#include "sipAnswerAfterPartnerCopy.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogEntry.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipSdp.h"
#include "sipSessionTimer.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUph.h"
#include "sipUtils.h"

#include <cstdio>

namespace
{
// Time the call engine has to answer an UPDATE sent on as SPE, ms.
constexpr int32_t MEDIA_INFO_RECEIPT_TIMER_MS = 20000;

// Null both when the event has no network record and when the record holds no SDP object, so
// callers need not tell the two apart.
cSdpNegotiator* sdpOf(cSipEvent& event)
{
    auto* rec = sipNetworkRecordOf(event);
    return rec != nullptr ? rec->pSdpObject : nullptr;
}

// Runs one step of a frame: a non-zero result is traced and returned.
template <typename F>
int step(const char* failure, F&& run)
{
    // The value comes back unchanged, so a frame ends with the failing hook's own result. The text
    // is passed through "%s" and a percent sign in it would not be taken as a format.
    const int rc = run();
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "%s", failure);
    return rc;
}

// The result points into the message's own parser data, so it must not be used after the message
// is gone. Null means no message, no parser data or no such header.
const sXBrandelCallType_spi* callTypeOf(cSip* msg)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return nullptr;
    // The header is parsed on demand, so this call has to come before the present mark is read.
    msg->parseXbrandelCallType();
    const sXBrandelCallType_spi& h = msg->getParserInfo()->xBrandelCallType;
    return h.present != 0 ? &h : nullptr;
}
} // namespace

// ---- INVITE -----------------------------------------------------------------

int cSipBaseCallpAppl::sipHandleInvite(cSipEvent& event)
{
    if (const int rc = step("Failed pre-processing INVITE", [&] { return preProcessInvite(event); }); rc != 0)
        return rc;
    // Not run through step, because a refused INVITE also ends its call: the context found through
    // the event goes to eTerminated before the value is returned.
    if (const int rc = sipValidateInvite(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed validating INVITE");
        if (cSipContext* ctx = getCallContextFromEvent(event); ctx != nullptr)
            ctx->setCallState(eTerminated, true);
        return rc;
    }
    // A second outcome beside the return value. With a result of 0 and cont false the INVITE is
    // finished without an error, and the post-processing hook is skipped.
    bool cont = true;
    if (const int rc = step("Failed processing INVITE", [&] { return processInvite(event, cont); }); rc != 0)
        return rc;
    if (!cont)
    {
        SIP_TRACE(SIP_TRC_INFO, "Do not continue processing this INVITE");
        return 0;
    }
    return step("Failed postProcessing INVITE", [&] { return postProcessInvite(event); });
}

// Takes the request URI into the context, then lets the session timer check decide whether the
// INVITE goes on. The order matters: a URI that cannot be used is answered before any session
// timer is looked at.
int cSipBaseCallpAppl::processInvite(cSipEvent& event, bool& cont)
{
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    if (ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed processing INVITE; sipContext is NULL.");
        return 1;
    }
    // The 400 goes out here, and the non-zero result then keeps the post-processing hook from
    // working on a refused INVITE.
    if (const int rc = ctx->sipUpdateRequestUri(msg); rc != 0)
    {
        generateErrResponse(400, "INVITE", ctx, msg, getDialogFromEvent(event),
                            "Request URL not valid. Request URL should be SIP-URL or TEL-URL.");
        return rc;
    }
    cont = sipSessiontTimerRequestVerification(ctx, getDialogFromEvent(event), msg, sdpOf(event));
    return 0;
}

// ---- re-INVITE --------------------------------------------------------------

int cSipBaseCallpAppl::sipHandleReInvite(cSipEvent& event)
{
    // Unlike the first INVITE, a re-INVITE that fails its validation does not terminate the call:
    // the frame returns the value and leaves the call's state alone.
    if (const int rc = step("Failed pre-processing Re-INVITE", [&] { return preProcessReInvite(event); }); rc != 0)
        return rc;
    if (const int rc = step("Failed validating Re-INVITE", [&] { return sipValidateReInvite(event); }); rc != 0)
        return rc;
    bool cont = true;
    if (const int rc = step("Failed processing Re-INVITE", [&] { return processReInvite(event, cont); }); rc != 0)
        return rc;
    if (!cont)
    {
        SIP_TRACE(SIP_TRC_INFO, "Do not continue processing this Re-INVITE");
        return 0;
    }
    return step("Failed postProcessing Re-INVITE", [&] { return postProcessReInvite(event); });
}

// Checks the session timer, then answers a re-INVITE whose SDP did not change, and otherwise reads
// the resource priority. A retrieval from a third party uses two contexts in turn: the one found
// by the dialog's call id for the timer check, and the application's own for the rest.
int cSipBaseCallpAppl::processReInvite(cSipEvent& event, bool& cont)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSip* msg = getSipObjFromEvent(event);
    cSdpNegotiator* sdp = sdpOf(event);
    cSipContext* ctx = getCallContext();
    // The null tests come first because the dialog and the message are dereferenced once this is
    // true.
    const bool retrieval = dialog != nullptr && msg != nullptr && isKeysetInviteToRetrieveFrom3rdParty(*msg);
    if (retrieval)
    {
        // The lookup needs a place for its result code, but only the returned pointer is looked
        // at: null ends the step below.
        int rc = 0;
        ctx = cSipShmData::findContextByCallId(dialog->getCallId(), rc, false);
    }
    if (ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed processing INVITE; sipContext is NULL.");
        return 1;
    }
    cont = sipSessiontTimerRequestVerification(ctx, dialog, msg, sdp);
    if (!cont)
        return 0;
    // The timer check is done, so the work returns to the application's own context. If it has
    // none, the result is 0 with cont still true, and the post-processing hook runs without the
    // SDP comparison.
    if (retrieval)
    {
        ctx = getCallContext();
        if (ctx == nullptr)
            return 0;
    }
    if (compareSDP(sdp, ctx, false))
    {
        SIP_TRACE(SIP_TRC_INFO, "Got re-invite with unchanged SDP");
        // The base version sets cont to false before anything else, so an unchanged SDP ends here
        // and does not reach the post-processing hook. Its return value is not used.
        processReInviteWithUnchangedSDP(event, cont);
        if (!cont)
        {
            SIP_TRACE(SIP_TRC_INFO, "Stop processing this INVITE");
            return 0;
        }
    }
    // The last step, so its result becomes that of processReInvite; a non-zero value keeps the
    // post-processing hook from running.
    return sipReadInviteResourcePriority(*msg, ctx);
}

int cSipBaseCallpAppl::processReInviteWithUnchangedSDP(cSipEvent& event, bool& cont)
{
    // Set before the context is tested, so the re-INVITE stops here on a failure too.
    cont = false;
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    // The context takes the re-INVITE's Max-Forwards, top Via branch and
    // sender's port; its SDP equals the stored one and is not taken again.
    ctx->sipUpdateNewInfo(getSipObjFromEvent(event), sdpOf(event), SIP_MSG_REINVITE, false);
    cSipCtxApplResponse response;
    response.m_ctx = ctx;
    response.m_request = getSipObjFromEvent(event);
    response.m_statusCode = 200;
    response.m_method = "INVITE";
    // The re-INVITE may carry an SDP offer, which in SIP needs an answer, so the 200 goes out with
    // a body even though the session stays the same.
    response.m_flags = cSipCtxApplResponse::FLAG_SDP_BODY;
    const int rc = generateAndProcessEvent(this, cSipEvent::eSend2XX, &response);
    // eSuccess stands for a call whose 2xx is sent. It is set after the 200 was raised, and also
    // when raising it failed.
    ctx->setCallState(eSuccess, true);
    return rc;
}

// Refuses a re-INVITE that crosses one already in process. The usual code is 491, SIP's "Request
// Pending"; a request with a Replaces header gets 503 instead. The result is 0, since refusing it
// is the whole handling.
int cSipBaseCallpAppl::sipHandleReInviteGlare(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    if (ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot find associated Context");
        return 1;
    }
    // Both marks are set before the refusal goes out, so this INVITE counts as the last message
    // handled. The release side reads m_lastSipEvent to decide whether it may acknowledge early.
    ctx->m_handledSipEvent = SIP_MSG_INVITE;
    ctx->m_lastSipEvent = SIP_MSG_INVITE;
    generateErrResponse(msg->replacesExists() ? 503 : 491, "INVITE", ctx, msg, getDialogFromEvent(event),
                        "Glare scenario detected. ReInvite already in process.");
    return 0;
}

// ---- BYE and CANCEL ---------------------------------------------------------

int cSipBaseCallpAppl::sipHandleBye(cSipEvent& event)
{
    if (const int rc = step("Failed preProcessing BYE", [&] { return preProcessBye(event); }); rc != 0)
        return rc;
    if (const int rc = step("Failed processing BYE", [&] { return processBye(event); }); rc != 0)
        return rc;
    return step("Failed postProcessing BYE", [&] { return postProcessBye(event); });
}

// Ends the INVITEs still open in the dialog before the post-processing hook sees the BYE. The
// result is passed on, so a failure here keeps that hook from running.
int cSipBaseCallpAppl::processBye(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot find associated Context");
        return 1;
    }
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (dialog == nullptr)
        return 1;
    return cancelAllInvites(dialog, ctx);
}

// Raised on the dialog and not on the application, because the dialog holds the INVITE
// transactions. Both pointers are used without a test, so callers check them first, as processBye
// and processUCERelease_Bye do.
int cSipBaseCallpAppl::cancelAllInvites(cSipDialogBase* dialog, cSipContext* ctx)
{
    cMidDialogSendMsgData data;
    // A trace id of 0 means that the call has none; the three trace fields then keep their
    // defaults.
    if (ctx->getTraceId() != 0)
    {
        data.m_traceId = static_cast<int32_t>(ctx->getTraceId());
        data.m_traceIdSet = true;
        data.m_detailedTrace = ctx->isCallTraced();
    }
    // The endpoint is named for the trunk, QSIG and other applications.
    const int32_t kind = ctx->m_applType;
    // The value is 0 for a basic call, a keyset line and SIP_APPL_TRUNK. Each other kind passes
    // the context's endpoint id.
    data.m_epId = kind != SIP_APPL_BASIC_CALL && kind != SIP_APPL_KEYSET_LINE && kind != SIP_APPL_TRUNK ? ctx->getEpId()
                                                                                                        : 0;
    // Open INVITE server transactions get 487, client ones are cancelled.
    return generateAndProcessEvent(dialog, cSipEvent::eCancelAllInvites, &data);
}

// The validation takes no event and runs before the first hook, so a CANCEL that does not fit the
// call changes nothing through the hooks. The caller chooses with answer487 whether the cancelled
// INVITE is answered in this frame.
int cSipBaseCallpAppl::sipHandleCancel(cSipEvent& event, bool answer487)
{
    if (const int rc = step("Failed validating CANCEL", [&] { return validateCancel(); }); rc != 0)
        return rc;
    if (const int rc = step("Failed preProcessing CANCEL", [&] { return preProcessCancel(event); }); rc != 0)
        return rc;
    if (const int rc = step("Failed processing CANCEL", [&] { return processCancel(event, answer487); }); rc != 0)
        return rc;
    return step("Failed postProcessing CANCEL", [&] { return postProcessCancel(event); });
}

int cSipBaseCallpAppl::processCancel(cSipEvent& event, bool answer487)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot find associated Context");
        return 1;
    }
    // An answered call (Success: its 2xx sent, or held for the partner
    // node's copy) gives its INVITE no 487 after the 2xx (the call's state
    // answers the CANCEL).
    if (answer487 && ctx->getCallState() != eSuccess && !sipInviteOkHeldFor(*ctx))
    {
        SIP_TRACE(SIP_TRC_INFO, "Sending response 487 due to CANCEL");
        // The answer belongs to the INVITE although the message at hand is the CANCEL. In SIP a
        // CANCEL has the same top Via branch as the request it cancels.
        generateErrResponse(487, "INVITE", ctx, getSipObjFromEvent(event), getDialogFromEvent(event), nullptr);
    }
    return 0;
}

// ---- UPDATE -----------------------------------------------------------------

int cSipBaseCallpAppl::sipHandleUpdate(cSipEvent& event)
{
    if (const int rc = step("Failed preProcessing UPDATE", [&] { return preProcessUpdate(event); }); rc != 0)
        return rc;
    bool cont = true;
    if (const int rc = step("Failed to process UPDATE", [&] { return processUpdate(event, cont); }); rc != 0)
        return rc;
    if (!cont)
    {
        SIP_TRACE(SIP_TRC_INFO, "Do not continue processing this UPDATE");
        return 0;
    }
    return step("Failed postProcessing UPDATE", [&] { return postProcessUpdate(event); });
}

// Lets one UPDATE at a time through and leaves the decision on the session timer to the shared
// check. Nothing is stored yet: the branch and the waiting mark are set in postProcessUpdate, once
// the request was accepted.
int cSipBaseCallpAppl::processUpdate(cSipEvent& event, bool& cont)
{
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    if (ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed processing INVITE; sipContext is NULL.");
        return 1;
    }
    // An earlier UPDATE still waits for its 200. The result 1 ends the frame, so postProcessUpdate
    // cannot overwrite the Via branch stored for the first one.
    if (ctx->getSipUpdateRequestRcvd())
    {
        generateErrResponse(503, "UPDATE", ctx, msg, getDialog(),
                            "UPDATE request already pending for this dialog. Please try back when Retry-After "
                            "expires.");
        return 1;
    }
    cont = sipSessiontTimerRequestVerification(ctx, getDialogFromEvent(event), msg, sdpOf(event));
    return 0;
}

namespace
{
// Answers the waiting UPDATE with 200 without SDP, raised on the
// application itself, and clears the mark of the waiting UPDATE.
int answerUpdate200(cSipBaseCallpAppl& appl, cSipContext* ctx)
{
    cSipCtxApplResponse response;
    response.m_ctx = ctx;
    response.m_statusCode = 200;
    response.m_method = "UPDATE";
    const int rc = generateAndProcessEvent(&appl, cSipEvent::eSend2XX, &response);
    // Cleared after the 200 was raised and whatever its result, so that the next UPDATE is not
    // refused with 503.
    ctx->setSipUpdateRequestRcvd(false);
    return rc;
}
} // namespace

// Takes one of three ways. An UPDATE with a call type header goes to the call engine and waits for
// its answer; one with an asserted identity causes a display update and gets its 200 at once; any
// other gets only the 200.
int cSipBaseCallpAppl::postProcessUpdate(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    if (ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) ERROR: sipContext is NULL.", "postProcessUpdate");
        return 1;
    }
    // Tested before the branch and the mark are stored. No 200 is raised on this way, so a mark
    // set here would stay and block later UPDATEs.
    if (ctx->m_applType == SIP_APPL_QSIG)
        return 0;
    // Kept in the context because the 200 may be raised long after this message was handled, and
    // the record built by answerUpdate200 holds no request. snprintf cuts a branch that is too
    // long and still ends it with a zero.
    std::snprintf(ctx->m_updateViaBranch, sizeof ctx->m_updateViaBranch, "%s", sipdlg::topViaBranch(*msg).c_str());
    // Set before anything goes to the engine, so that its answer finds the UPDATE marked as
    // waiting. From here until answerUpdate200 clears it, processUpdate refuses a further UPDATE.
    ctx->setSipUpdateRequestRcvd(true);
    // Tested ahead of the asserted identity: an UPDATE with both headers sends only the SPE
    // request and does not touch the display.
    if (callTypeOf(msg) != nullptr)
    {
        // A failed send is only traced: the timer answers the UPDATE then.
        if (!sipSendSpeToUce(ctx, UCE_MWCI_SPE_REQUEST, sipCallTypeSecure(msg)))
            SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to send SPE MWCI", "postProcessUpdate");
        // The UPDATE waits for the call engine's answer or the timer.
        startMediaInfoReceiptTimer();
        // The request stays open on purpose. Its 200 comes with the engine's answer or from
        // processUpdateResponseTimeout, at the latest about 20 seconds later.
        return 0;
    }
    // Trouble with the display update is traced and no more; the sender gets its 200 either way,
    // as the request itself was valid.
    if (msg->pAssertIdExists())
    {
        // The display update is built by the call's SIP application.
        if (ctx->getSipAppl() == nullptr)
            SIP_TRACE(SIP_TRC_ERROR, "(%s) buildUceMultiWayCallInfoMsg returned Failure !", "postProcessUpdate");
        else if (!sipSendDisplayUpdateToUce(ctx, msg))
            SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to send display update MWCI", "postProcessUpdate");
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Acknowledge and ignore UPDATE request", "postProcessUpdate");
    }
    return answerUpdate200(*this, ctx);
}

// Gives the waiting UPDATE its 200 when the call engine stayed silent, so that the far end is not
// left without a response.
int cSipBaseCallpAppl::processUpdateResponseTimeout(cSipEvent& event)
{
    // A timer that has run out needs no cancel. Clearing the flag makes a later
    // cancelMediaInfoReceiptTimer do nothing; for any other event the flag keeps its value.
    if (event.m_eventId == cSipEvent::eTimerExpired)
        m_mediaInfoReceiptTimerRunning = false;
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    return answerUpdate200(*this, ctx);
}

// The timer type and the id member must be the same ones that cancelMediaInfoReceiptTimer uses, or
// the cancel would not find this timer.
void cSipBaseCallpAppl::startMediaInfoReceiptTimer()
{
    sipVytTmCreateFastTimer(SIP_TIMER_UPH, MEDIA_INFO_RECEIPT_TIMER_MS, m_mediaInfoReceiptTimerId, getCallContext(),
                            nullptr, false);
    m_mediaInfoReceiptTimerRunning = true;
}

void cSipBaseCallpAppl::cancelMediaInfoReceiptTimer()
{
    // The flag, not the id, tells whether a timer runs, so calling this without one, or twice in a
    // row, has no effect.
    if (!m_mediaInfoReceiptTimerRunning)
        return;
    sipVytTmCancelFastTimer(SIP_TIMER_UPH, m_mediaInfoReceiptTimerId);
    m_mediaInfoReceiptTimerRunning = false;
}

// ---- ACK, REFER, PRACK ------------------------------------------------------

int cSipBaseCallpAppl::sipHandleAck(cSipEvent& event)
{
    if (const int rc = step("Failed preProcessing ACK", [&] { return preProcessAck(event); }); rc != 0)
        return rc;
    // Has to start as true, because processAck leaves it untouched for a call without a session
    // timer, and such an ACK must go on to the hook.
    bool cont = true;
    if (const int rc = step("Failed processing ACK", [&] { return processAck(event, cont); }); rc != 0)
        return rc;
    if (!cont)
    {
        SIP_TRACE(SIP_TRC_INFO, "Do not continue processing this ACK (for INVITE TX)");
        return 0;
    }
    return step("Failed postProcessing ACK", [&] { return postProcessAck(event); });
}

// Lets the session timer take the ACK first. Its answer becomes cont: false means that the ACK is
// used up there and the call state engine does not see it. Either way the result is 0, as an ACK
// that was used up is no failure.
int cSipBaseCallpAppl::processAck(cSipEvent&, bool& cont)
{
    cSipSessionTimer* timer = findSessionTimerByContext(getCallContext());
    if (timer == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "No Session Timer Instance Allocated");
        return 0;
    }
    cont = timer->processSessionRefreshACK();
    if (!cont)
        SIP_TRACE(SIP_TRC_DETAIL, "Stop processing this ACK (for INVITE)");
    return 0;
}

// The base does no work of its own on an ACK that goes on: the call state engine decides by the
// call's state, and its result is the frame's. postProcessRefer passes a REFER on in the same way.
int cSipBaseCallpAppl::postProcessAck(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

int cSipBaseCallpAppl::postProcessRefer(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

// There is no base step between the two hooks, so what happens to a PRACK lies wholly with them.
// The second runs only if the first returned 0, and the same holds for the PRACK response.
int cSipBaseCallpAppl::sipHandlePrack(cSipEvent& event)
{
    if (const int rc = step("Failed preProcessing PRACK", [&] { return preProcessPrack(event); }); rc != 0)
        return rc;
    return step("Failed postProcessing PRACK", [&] { return postProcessPrack(event); });
}

int cSipBaseCallpAppl::sipHandlePrackResponse(cSipEvent& event)
{
    if (const int rc =
            step("Failed preProcessing PRACK response", [&] { return preProcessPrackResponse(event); });
        rc != 0)
        return rc;
    return step("Failed postProcessing PRACK response", [&] { return postProcessPrackResponse(event); });
}

// ---- OPTIONS and MESSAGE ----------------------------------------------------

int cSipBaseCallpAppl::sipHandleOptions(cSipEvent& event)
{
    // Answered on the dialog directly, without hooks or a call context, so an OPTIONS leaves the
    // call's state as it is.
    cSip* msg = getSipObjFromEvent(event);
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (msg == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed handling for OPTIONS");
        return 1;
    }
    cMidDialogSendMsgData data;
    // The branch and the CSeq method tie the 200 to the transaction of this OPTIONS and not to
    // another one open in the dialog. The status code is passed as text.
    data.m_branch = sipdlg::topViaBranch(*msg);
    data.m_methodOrCode = "200";
    data.m_cseqMethod = "OPTIONS";
    generateAndProcessEvent(dialog, cSipEvent::eSend2XX, &data);
    return 0;
}

// Refuses the method with 405. The result is 1 in both cases, so the request counts as not handled
// even after the refusal was sent.
int cSipBaseCallpAppl::sipHandleMessage(cSipEvent& event)
{
    SIP_TRACE(SIP_TRC_ERROR, "Received un-supported SIP request: MESSAGE");
    cSipContext* ctx = getCallContextFromEvent(event);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get context");
        return 1;
    }
    generateErrResponse(405, "MESSAGE", ctx, getSipObjFromEvent(event), getDialogFromEvent(event),
                        "Received un-supported SIP request: MESSAGE.");
    return 1;
}

// ---- responses to INFO, BYE and CANCEL --------------------------------------

namespace
{
// Serves the traces, where 0 stands for an event without a message. The branches go by the event's
// class and not by this number.
int statusOf(cSip* msg)
{
    return msg != nullptr ? msg->getStatusCode() : 0;
}
} // namespace

// Sorts by the event id: a 2xx goes to the success handler, the classes 4xx to 6xx to the error
// handler. The range test relies on these ids being adjacent and in order. Any other class is
// traced and returns 0, so it neither fails nor changes the call.
int cSipBaseCallpAppl::sipHandleInfoResponse(cSipEvent& event)
{
    SIP_TRACE(SIP_TRC_INFO, "Received response %d", statusOf(getSipObjFromEvent(event)));
    if (event.m_eventId == cSipEvent::e2XXResponse)
        return sipHandleInfo200OKResponse(event);
    if (event.m_eventId >= cSipEvent::e4XXResponse && event.m_eventId <= cSipEvent::e6XXResponse)
        return sipHandleInfoErrorResponse(event);
    SIP_TRACE(SIP_TRC_ERROR, "Unsupported Response for INFO");
    return 0;
}

// Uses the same sorting as for INFO. A response of another class, such as a 3xx, reaches neither
// handler, so nothing is done here for the release of the call.
int cSipBaseCallpAppl::sipHandleByeResponse(cSipEvent& event)
{
    SIP_TRACE(SIP_TRC_INFO, "Received response %d", statusOf(getSipObjFromEvent(event)));
    if (event.m_eventId == cSipEvent::e2XXResponse)
        return sipHandleBye200OKResponse(event);
    if (event.m_eventId >= cSipEvent::e4XXResponse && event.m_eventId <= cSipEvent::e6XXResponse)
        return sipHandleByeErrorResponse(event);
    SIP_TRACE(SIP_TRC_ERROR, "Unsupported Response for BYE");
    return 0;
}

// This is the answer to the CANCEL itself. The cancelled INVITE gets a final response of its own,
// so a 2xx here does not mean that the INVITE has ended.
int cSipBaseCallpAppl::sipHandleCancelResponse(cSipEvent& event)
{
    SIP_TRACE(SIP_TRC_INFO, "Received response %d", statusOf(getSipObjFromEvent(event)));
    if (event.m_eventId == cSipEvent::e2XXResponse)
        return sipHandleCancel200OKResponse(event);
    if (event.m_eventId >= cSipEvent::e4XXResponse && event.m_eventId <= cSipEvent::e6XXResponse)
        return sipHandleCancelErrorResponse(event);
    SIP_TRACE(SIP_TRC_ERROR, "Unsupported Response for CANCEL");
    return 0;
}

namespace
{
// Hands an INFO response to the call's INFO handler (the context keeps it
// as its event-handler part): event 13 for a 2xx, else the error class.
int raiseOnInfoHandler(cSipContext* ctx, cSipEvent& event, bool success)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "***ERROR***: No Context!");
        return 1;
    }
    // The cast is unchecked: whatever is stored as the context's INFO handler must be a
    // cSipEventHandler. It is only used here, not owned or freed.
    auto* handler = static_cast<cSipEventHandler*>(ctx->m_infoHandler);
    if (handler == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "***ERROR***: No Info Handler object!");
        return 1;
    }
    int32_t id = cSipEvent::e2XXResponse;
    if (!success)
    {
        // Tested again although sipHandleInfoResponse has sorted the event already, so the rule
        // also holds when the error handler is called another way.
        if (event.m_eventId < cSipEvent::e4XXResponse || event.m_eventId > cSipEvent::e6XXResponse)
        {
            SIP_TRACE(SIP_TRC_INFO, "***ERROR***: Unexpected Event!");
            return 1;
        }
        id = event.m_eventId;
    }
    // The handler gets the same data pointer as the incoming event, not a copy, so changes it
    // makes show in the event too.
    return generateAndProcessEvent(handler, id, event.m_data);
}
} // namespace

// The incoming event id is not looked at on this way: the handler gets e2XXResponse in each case.
int cSipBaseCallpAppl::sipHandleInfo200OKResponse(cSipEvent& event)
{
    return raiseOnInfoHandler(getCallContext(), event, true);
}

// The handler receives the event's own class, so it can tell a 4xx from a 5xx or 6xx. An id
// outside that range returns 1 and does not reach it.
int cSipBaseCallpAppl::sipHandleInfoErrorResponse(cSipEvent& event)
{
    return raiseOnInfoHandler(getCallContext(), event, false);
}
