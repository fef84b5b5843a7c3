// The gateway's answers to an INVITE this application sent and its failure
// responses: a 100 settles the SETUP's guard, any other provisional response
// is refused (a SIP-Q gateway answers the INVITE at once and tunnels its
// progress), a redirection or error response ends or keeps the call by the
// QSIG state and the kind of connection. Also the release of the call
// towards the engine and the gateway after a failure, and the rerouting
// mark of a RELEASE the gateway caused.
#include "sipQsigAppl.h"

#include "Lnqtm.h"
#include "SMFacade.h"
#include "UceEnums.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipConvertCause.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Q.850 incompatible destination: what a provisional response other than
// 100 means from a SIP-Q gateway.
constexpr int kCauseIncompatibleDestination = 88;
// Also the default in sipqReleaseCall when neither a response nor a held release supplies a cause.
constexpr int kQerCauseNormalClearing = 16;
constexpr int kCauseNoRoute = 27;
// The reroute attribute of a received message's flags.
constexpr uint32_t kRerouteAttribute = 8;

// A missing message reads as status 0, which matches none of the codes and ranges tested below, so
// such an event is judged by call type and QSIG state alone.
int statusOf(cSip* msg) { return msg != nullptr ? msg->getStatusCode() : 0; }
std::string cseqMethodOf(cSip* msg)
{
    // An empty method equals neither "INVITE" nor "INFO", so the branches for those methods are
    // passed over when the parser left nothing.
    return msg != nullptr && msg->getParserInfo() != nullptr ? msg->getParserInfo()->cseq.method : std::string();
}
// The received message of an event sipqReleaseCall runs on: a received
// request or response carries one; a timer event (its timer) and an
// event of the engine (the application's request) carry none.
sip_msg_struct_t* receivedRecordOf(const cSipEvent& event)
{
    // The event id decides what m_data points to. Outside the response and request range it is a
    // timer or an application request, and reading it as a network record would misinterpret
    // memory. Callers must therefore cope with null.
    const int32_t id = event.m_eventId;
    return id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse ? sipNetworkRecordOf(event) : nullptr;
}
const char* stateNameOf(int32_t state)
{
    // Indexed by the QSIG state value, so the order must follow the eQsig enumerators: 4 gives
    // "ACTIVE", 8 gives "WAITING-SDP", and 9 or a negative value gives "UNKNOWN". A new state
    // needs an entry here and a higher bound below.
    static const char* const names[] = {"IDLE",   "CALLING",     "PROCEEDING", "RINGING",    "ACTIVE",
                                        "MEDIA-MODIFY", "TERMINATING", "TERMINATED", "WAITING-SDP"};
    return state >= 0 && state < 9 ? names[state] : "UNKNOWN";
}
} // namespace

// ---- responses to an INVITE sent to the gateway --------------------------------------

int cSipQsigAppl::postProcessInviteTryingResponse(cSipEvent&)
{
    cSipQsigFacade facade(*this);
    if (!facade.isTimer100Trying())
        return 0;
    // Cleared before the context is looked up, so the guard is settled even when the context is
    // gone. A repeated 100 finds the flag down and returns above without touching the context.
    facade.setTimer100Trying(false);
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    ctx->m_lastSipEvent = SIP_MSG_TRYING;
    return 0;
}

int cSipQsigAppl::postProcessInviteRingingResponse(cSipEvent&)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSipQsigFacade facade(*this);
    // The state is noted before the release is formed, because the rerouting check must judge how
    // far the call had come when the response arrived.
    const SMFacade::CallStates noted = facade.getCallState();
    auto rel = std::make_unique<cUceRelease>();
    ctx->sipFormUceRelMsg(*rel, ConvertToSipCause(ctx, static_cast<eUceCauseValue>(kCauseIncompatibleDestination)),
                          kCauseIncompatibleDestination);
    // Written again after the forming, so that the rerouting check, the trace and the engine see
    // 88 whatever the call above left in the field.
    rel->m_causeValue = kCauseIncompatibleDestination;
    // Has to come before the send: it only marks fields in the release, and a mark set later would
    // not reach the engine.
    sipHandleReroutingOnCauseCodes(ctx, *rel, kCauseIncompatibleDestination, noted);
    SIP_TRACE(SIP_TRC_INFO, "Sending Release to UCE, cause = %d", rel->m_causeValue);
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_RELEASE, rel.get(), static_cast<int>(rel->sendLength()), 0, nullptr, nullptr))
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: failed to FormUceRelMsg.");
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    // The engine is told first and the gateway second. If the CANCEL fails, the engine already has
    // its RELEASE, but the QSIG and context states stay as they were because the method returns
    // before changing them.
    cSipCtxApplRequest cancel;
    cancel.m_ctx = ctx;
    cancel.m_method = "CANCEL";
    cancel.m_releaseCause = kCauseIncompatibleDestination;
    if (generateAndProcessEvent(this, cSipEvent::eSendRequest, &cancel, this) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: generateAndProcessEvent() failed to send CANCEL request.");
        return 1;
    }
    // TERMINATING is what the later answers rely on: the 200 to the CANCEL moves the call on to
    // TERMINATED, and a 487 to the INVITE then only ends the context instead of starting another
    // release.
    setQsigState(eQsigTerminating);
    ctx->setCallState(eTerminating, false);
    return 0;
}

int cSipQsigAppl::postProcessInviteRedirectResponse(cSipEvent& event) { return sipqHandleError(event); }
int cSipQsigAppl::postProcessInvite4xxResponse(cSipEvent& event) { return sipqHandleError(event); }
int cSipQsigAppl::postProcessInvite5xx6xxResponse(cSipEvent& event) { return sipqHandleError(event); }

// ---- 200 to CANCEL ----------------------------------------------------------------------

int cSipQsigAppl::sipHandleCancel200OKResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSip* msg = getSipObjFromEvent(event);
    SIP_TRACE(SIP_TRC_INFO, "SIPQ Application received %d from network", statusOf(msg));
    SIP_TRACE(SIP_TRC_INFO, "current Qsig state:%d; callType is %d.", m_qsigState, m_callType);
    // Runs before the state changes below, since the recording depends on the state the call had
    // when the response came in.
    recordPackedQsig(event, m_qsigState);
    if (ctx->getTempUriData() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null temp uri data");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "SIP method is CANCEL");
    // Noted once, as the switch further down needs it too. For a bearer call in ACTIVE only the
    // cancelled dialog goes and the call itself stays up; in another state the 200 ends it through
    // the state machine.
    const bool active = m_qsigState == eQsigActive;
    if (active)
    {
        // The dialog the CANCEL ended (its remote tag is the response's To tag).
        const std::string toTag = msg != nullptr ? std::string(msg->getToTag()) : std::string();
        const auto& list = dialogList();
        const int count = list.count();
        cSipDialogBase* dialog = list.first();
        // The test for an empty tag matters: comparing zero characters succeeds for whichever
        // dialog is first, and that one would be freed. The loop must also stop right after a
        // removal, because stepping on would read the freed dialog.
        for (int i = 0; dialog != nullptr && i < count && !toTag.empty(); ++i, dialog = list.nextOf(dialog))
            if (::strncasecmp(dialog->getRemoteTag(), toTag.c_str(), toTag.size()) == 0)
            {
                removeDialogFromListAndFree(dialog);
                break;
            }
    }
    else
        setQsigState(eQsigTerminated);
    switch (m_callType)
    {
    case eQsigCallCallback:
        // The scanning service learns that the connection is gone.
        SIP_TRACE(SIP_TRC_INFO, "Send UceInfoReq ACK back to AcArScan for SIP CANCEL");
        SIP_TRACE(SIP_TRC_INFO, "current Qsig state:%d", m_qsigState);
        cQsigCallBackHandler().sipCancel200OKResponse(ctx, *this);
        return 0;
    case eQsigCallMwi:
        ctx->setCallState(eTerminated, false);
        ctx->sipPerformCleanup(true, true, true);
        return 0;
    case eQsigCallBearer:
        // The call state machine finishes a bearer call that was not yet active; its QSIG state is
        // already TERMINATED at this point.
        return active ? 0 : sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
    default:
        // Outside ACTIVE only the kinds above end here.
        if (active)
            return 0;
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SIPQ Application received unknown call type: %d", m_callType);
        return 0;
    }
}

void cSipQsigAppl::recordPackedQsig(cSipEvent& event, int32_t noted, bool securePath)
{
    std::vector<uint8_t> qsig;
    sipQsigDataToMime(sipNetworkRecordOf(event), qsig);
    if (qsig.empty())
    {
        SIP_TRACE(SIP_TRC_INFO, "No QSIG Mime in 200OK.");
        return;
    }
    cSipQsigFacade facade(*this);
    std::vector<LNQTM::sQSIGUceItem> items;
    LNQTM::uceMessageTypeOf(qsig, &facade, items);
    // No item is a refused body: nothing to record.
    if (items.empty())
        return;
    // Type 0 is a QSIG message without an engine message of its own, so it is decoded with a null
    // message, only for its effect on the facade. A call noted as TERMINATING skips this; with
    // type 0 it can then enter the secure-path branch only if an earlier spe.inv is marked as
    // received.
    if (noted != eQsigTerminating && items.front().m_uceType == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Qsig message is packed in the 200OK.");
        LNQTM::incomingQSIG(items.front().m_qsig, nullptr, &facade, true);
    }
    else if (securePath && (items.front().m_uceType == UCE_MSGTYPE_MWC_INFO || facade.isReceived_SpeInv()))
    {
        // A secure-path exchange in the answer: the library takes it into
        // a multi-way call information that goes nowhere (the exchange
        // itself is in the facade now).
        SIP_TRACE(SIP_TRC_INFO, "FRN2823 spe  message is packed in the 200OK.");
        // Lowered before the decoding and not after it, so that a mark the library sets while
        // reading this body is kept.
        facade.clearReceived_SpeInv();
        auto info = std::make_unique<cUceMultiWayCallInfo>();
        info->preparePdu();
        info->m_info.m_multiWayCallInfoType = 0;
        LNQTM::incomingQSIG(items.front().m_qsig, reinterpret_cast<cUceBaseMsg*>(info.get()), &facade, true);
    }
}

// ---- failure responses ------------------------------------------------------------------

int cSipQsigAppl::sipHandleInfoErrorResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    // A refused INFO that carried no QSIG is left to the base class. Otherwise its failure would
    // reach the bearer rules below and could release the call.
    if (isNonQsigInfoResp(event))
        return cSipBaseCallpAppl::sipHandleInfoErrorResponse(event);
    return sipqHandleError(event);
}

int cSipQsigAppl::sipqHandleError(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    const int status = statusOf(msg);
    const std::string method = cseqMethodOf(msg);
    // The rules below test this copy, not the member, because setQsigState changes the member
    // before the last test on the state is made.
    const int32_t qs = m_qsigState;
    // Done ahead of the dispatch so that the 422 path and the release paths find the engine's side
    // of the SDP up to date. The pointer is handed over before it is deleted, and an offer without
    // SDP is deleted without being taken over.
    if (m_offeredSdp != nullptr && getOwnerPid() == sipApplOwnPid())
    {
        if (m_offeredSdp->isSdpPresent())
            ctx->sipUpdateUceSideSdp(m_offeredSdp);
        deleteOfferedSdpPtr();
    }
    SIP_TRACE(SIP_TRC_INFO, "SIPQ Application received: %d message from the NW, context state=%s qsigState=%s(%d)",
              status, sipStateName(ctx->getCallState()), stateNameOf(qs), qs);
    if (status == 422 && method == "INVITE")
    {
        // The state machine repeats the INVITE, without SDP while the mark
        // is set.
        SIP_TRACE(SIP_TRC_INFO, "FRN3691:Received 422 for INVITE in sip state:%d handover to state m/c.",
                  static_cast<int>(ctx->getCallState()));
        // The mark is meant for this one pass through the state machine. A return added between
        // setting and clearing it would make later INVITEs look like repeats after a 422.
        m_422ResponseInvite = true;
        SIP_TRACE(SIP_TRC_INFO, "FRN3691: set422ResponseInvite to %s", "True");
        const int rc = sipCallStateEngine(rec, event, ctx);
        m_422ResponseInvite = false;
        SIP_TRACE(SIP_TRC_INFO, "FRN3691: set422ResponseInvite to %s", "False");
        return rc;
    }
    // Only a bearer call leaves this switch; the other kinds are finished inside it, so the rules
    // after it may assume a bearer call.
    switch (m_callType)
    {
    case eQsigCallBearer:
        break;
    case eQsigCallCallback:
    {
        // The scanning service's request is answered from the clearing the
        // refusal carries; then the connection is over.
        std::vector<uint8_t> qsig;
        sipQsigDataToMime(rec, qsig);
        cSipQsigFacade facade(*this);
        // The outcome is kept and returned last, so the connection is closed and cleaned up even
        // when the scanning service could not be answered.
        const bool failed = sipqConstructAndSendUceInfoReq(qsig, facade);
        setQsigState(eQsigTerminated);
        ctx->setCallState(eTerminated, false);
        ctx->sipPerformCleanup(true, true, true);
        return failed ? 1 : 0;
    }
    case eQsigCallMwi:
    case eQsigCallNwCpu:
        // A call-independent connection that failed is over.
        setQsigState(eQsigTerminated);
        ctx->setCallState(eTerminated, false);
        ctx->sipPerformCleanup(true, true, true);
        return 0;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SIPQ Application received unknown call type: %d", m_callType);
        return 0;
    }
    // Stands before the test for ACTIVE on purpose: a 481 releases even an established call,
    // whereas a 488 to a re-INVITE in ACTIVE is ignored further down.
    if (status == 481)
        return sipqReleaseCall(event);
    if (method == "INFO" && event.m_eventId >= cSipEvent::e4XXResponse && event.m_eventId <= cSipEvent::e6XXResponse)
        // A challenge is answered by the dialog layer.
        return status == 401 || status == 407 ? 0 : sipqReleaseCall(event);
    // With the state values 2 to 5 (PROCEEDING to MEDIA-MODIFY) the 487 changes nothing; with 6 or
    // 7 the context is ended. WAITING-SDP is 8 and would pass the lower bound, hence its own
    // exclusion. In IDLE or CALLING the 487 falls through and is handled as an ordinary failure.
    if (method == "INVITE" && status == 487 && qs >= eQsigProceeding && qs != eQsigWaitingSdp)
    {
        if (qs <= eQsigMediaModify)
        {
            SIP_TRACE(SIP_TRC_INFO, "Received 487 for INVITE in sip state:%s, qsig state:%s exiting here.",
                      sipStateName(ctx->getCallState()), stateNameOf(qs));
            return 0;
        }
        ctx->setCallState(eTerminated, false);
        return 0;
    }
    // Must precede the version 2 rule below, whose test for a status above 299 would also catch a
    // 401, 407 or 491 and release a call the state machine can still carry on.
    if (method == "INVITE" && (status == 401 || status == 407 || status == 491))
        return sipCallStateEngine(rec, event, ctx);
    // An offer pending in PROCEEDING or RINGING means that a re-INVITE sent by
    // sipqConstructAndSendReq was refused before the call was answered. A 488 in RINGING thus
    // releases the call here, instead of taking the reroute path below.
    if (method == "INVITE" && m_sipqV2 && (qs == eQsigProceeding || qs == eQsigRinging) && status > 299 &&
        ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "It's 3xx4xx5xx6xx response for the SIPQV2 reINVITE in sip state:%s, relasesig the "
                  "call.",
                  sipStateName(ctx->getCallState()));
        return sipqReleaseCall(event);
    }
    if (qs == eQsigActive)
        // An established call ignores a failed mid-call request.
        return 0;
    // A failed media change costs only the change: the call returns to ACTIVE, the exchange counts
    // as finished, and the renegotiation and delayed-media marks are cleared so that they do not
    // act on the next exchange.
    if (qs == eQsigMediaModify)
    {
        setQsigState(eQsigActive);
        ctx->setOfferAnswerExchanged();
        ctx->m_bits.m_renegotiateSdp = 0;
        ctx->setDelayedMediaStream(false);
    }
    else
    {
        setQsigState(eQsigTerminated);
        if (rec != nullptr)
            rec->m_flags |= kRerouteAttribute;
        SIP_TRACE(SIP_TRC_INFO, "SIPQ Application set reroute attribute");
    }
    // The reroute attribute has to be in the record's flags by now, as the record is what the
    // state machine is given.
    const int rc = sipCallStateEngine(rec, event, ctx);
    // A 488 to an INVITE in MEDIA-MODIFY leaves the context state to the state machine, since the
    // call goes on. A 486 in CALLING marks the context terminated.
    if (!(method == "INVITE" && qs == eQsigMediaModify && status >= 400))
        ctx->setCallState(eTerminated, false);
    return rc;
}

int cSipQsigAppl::sipqReleaseCall(cSipEvent& event)
{
    sip_msg_struct_t* rec = receivedRecordOf(event);
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    // The guard goes first, and a failure to cancel it stops the release before anything is sent
    // or any state changes.
    if (cancelWaitValidSdpAnsTimer() != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to cancel waitValidSdpAns guard timer");
        return 1;
    }
    cSipContext* ctx = getCallContext();
    cSipQsigFacade facade(*this);
    if (facade.isMaxValueReachedInTransitCounterIE() && m_qsigState == eQsigIdle)
    {
        // The INVITE was refused before anything went to the engine.
        auto rel = std::make_unique<cUceRelease>();
        ctx->sipFormUceRelMsg(*rel, kQerCauseNormalClearing, kQerCauseNormalClearing);
        // Replaces the 16 the release was formed with, so the engine receives 128. The parameter
        // bits set next announce the cause value and location fields to the reader of the message.
        rel->m_causeValue = 128;
        setParam(*rel, UCE_MSGPARAM_CAUSE_VALUE);
        setParam(*rel, UCE_MSGPARAM_LOCATION);
        SIP_TRACE(SIP_TRC_INFO, "FRN4061: UceRelease(cause=%d) msg will be sent to UCE", rel->m_causeValue);
        // The acknowledgement timer is started only after the RELEASE went out. Both states end in
        // either case, and the result tells whether the send and the timer succeeded.
        int rc = 0;
        if (ctx->sipSendUceMsg(UCE_MSGTYPE_RELEASE, rel.get(), static_cast<int>(rel->sendLength()), 0, nullptr,
                               nullptr))
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: failed to sipSendUceMsg.");
            rc = 1;
        }
        else
            rc = ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs);
        setQsigState(eQsigTerminated);
        ctx->setCallState(eTerminated, false);
        return rc;
    }
    const SMFacade::CallStates fs = facade.getCallState();
    if (fs == SMFacade::Disconnect)
    {
        // The gateway disconnected: its DISCONNECT is acknowledged by the
        // RELEASE the release path sends in an INFO.
        facade.disconnectAck();
        // The facade leaves Disconnect before the release event is raised, so a pass through this
        // method during that event would not take this branch again.
        facade.setCallState(SMFacade::Active);
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        request.m_method = "INFO";
        return generateAndProcessEvent(this, UCE_APPL_RELEASE, &request, this);
    }
    if (fs == SMFacade::Release)
    {
        // T308 guards the wait for a RELEASE COMPLETE after a RELEASE. The wait is over here, so
        // it is stopped before the closing message is built from the facade's state alone, without
        // an engine message, and sent in a BYE.
        cancelT308Timer();
        std::vector<uint8_t> complete;
        if (!LNQTM::outgoingQSIG(nullptr, complete, &facade))
        {
            SIP_TRACE(SIP_TRC_ERROR, "Outgoing QSIG failed to create RELEASE COMPLETE");
            return 1;
        }
        return sipqConstructAndSendBye(complete);
    }
    // A release is already under way, so no second one is sent; the state machine only completes
    // it. The record is null when a timer or the engine brought the call here.
    if (m_qsigState == eQsigTerminating)
    {
        setQsigState(eQsigTerminated);
        if (rec != nullptr)
            rec->m_flags |= kRerouteAttribute;
        SIP_TRACE(SIP_TRC_INFO, "SIPQ Application set reroute attribute");
        return sipCallStateEngine(rec, event, ctx);
    }
    // These values stand when no error response is at hand, as after a timer. With a 486, the code
    // becomes 486 and the cause is converted from it.
    int code = 55;
    int cause = kQerCauseNormalClearing;
    // Raised by postProcessUCEProgress when a progress with a cause announced the failure. The
    // cause held in the facade then wins over the response's status, with 16 as the starting
    // value, and the flag is lowered so that it counts for one release only.
    if (facade.isImmediateDisconnectOnFailure())
    {
        uint8_t held = kQerCauseNormalClearing;
        uint8_t qualifier = 0;
        facade.getRelease(held, qualifier);
        cause = held;
        code = ConvertToSipCause(ctx, static_cast<eUceCauseValue>(cause));
        facade.setImmediateDisconnectOnFailure(false);
    }
    else
    {
        if (msg != nullptr && msg->isResponse() && msg->getStatusCode() >= 400)
        {
            code = msg->getStatusCode();
            cause = ConvertToIsupCause(ctx, code, msg);
        }
        // The facade records the release with its cause before the context's release path runs
        // below. The branch with a held cause skips this, as it reads its release from the facade.
        facade.sendRelease(static_cast<uint8_t>(cause), 0, nullptr, 0);
    }
    ctx->sipReleaseCall(msg, code, 0, cause, 0, std::string());
    return 0;
}

void cSipQsigAppl::sipHandleReroutingOnCauseCodes(cSipContext* ctx, cUceRelease& rel, int cause,
                                                  SMFacade::CallStates fs)
{
    // From here on, each early return leaves the release unmarked, and it then goes to the engine
    // as a plain one. A call that got beyond Proceeding is not rerouted.
    if (ctx == nullptr || m_side != 2 || fs > SMFacade::Proceeding)
        return;
    cSipQsigFacade facade(*this);
    if (facade.isLintraNCauseIEPrivateCodingCauseCodeLoop())
        return;
    // The location decides for this cause: 27 with location 0 is never rerouted, while 27 with
    // another location still goes through the configured list below.
    if (cause == kCauseNoRoute && rel.m_location == 0)
        return;
    if (!sipControl.sipqCauseReroutes(cause))
        return;
    SIP_TRACE(SIP_TRC_INFO, "INFO:Rerouting on Cause Code %d", cause);
    // Each value needs its parameter bit, so the two must be set in pairs. For example, the 88 of
    // a refused provisional response gets both marks if the call was in Proceeding on side 2, no
    // loop was noted and the setting lists 88.
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
    setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
    rel.m_sipReRouteInd = SIP_REROUTE_ANOTHER_ROUTE;
    setParam(rel, UCE_MSGPARAM_EXT1_SIP_REROUTE);
}
