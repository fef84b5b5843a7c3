// Event processing of a dialog: which event goes where, the dialog state
// machine driven by received messages and by the application's sends, what
// the dialog absorbs itself (repeated 2xx and ACKs, challenges, a CANCEL on
// a terminated dialog) and the held-back CANCEL and UPDATE.
#include "sipDialogBase.h"

#include "OpLog.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogMsg.h"
#include "sipDialogParent.h"
#include "sipDialogRetrans.h"
#include "sipDialogSendData.h"
#include "sipViaParts.h"
#include "sipErrorHandlerAppl.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipMsg.h"
#include "sipMsgDialogData.h"
#include "sipCmnTxUtils.h"
#include "sipMsgTxData.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"

#include <cstring>
#include <strings.h>

namespace
{
// Stays null until sipSetEventHandlerResolver stores a function. It is read only in the INITIAL
// state of processNetworkSideEvent, where a null resolver counts as finding no parent, so the
// first request goes to the error handler.
tSipEventHandlerResolver gResolver = nullptr;

// Null covers both a missing network record and a record without a parsed message, so callers need
// one check. The message is borrowed from the record and must not be deleted by the caller.
cSip* messageOf(const cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    return rec != nullptr ? rec->pSipObject : nullptr;
}

// Both tests rely on the order of the enumerators in cSipEvent. process_event repeats the same
// ranges when it dispatches, so a new network event has to fit in both places: here the answer
// decides what m_data is taken to be.
bool isNetworkEvent(int32_t id)
{
    return (id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
           (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived);
}

// The per-call trace of an event: a received message's trace mark and call
// trace id, or those of the application's send data.
void callTraceOf(const cSipEvent& event, bool& traced, uint32_t& traceId)
{
    traced = false;
    traceId = 0;
    if (event.m_data == nullptr)
        return;
    if (isNetworkEvent(event.m_eventId))
    {
        if (const sip_msg_struct_t* rec = sipNetworkRecordOf(event); rec != nullptr)
        {
            traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
            traceId = rec->m_traceCallId;
        }
        return;
    }
    // The cast below holds only for the application's send events. Events outside this range keep
    // the untraced defaults, because nothing here tells what their data is.
    if (event.m_eventId >= cSipEvent::eSendRequest && event.m_eventId <= cSipEvent::eSend6XX)
    {
        const auto* d = static_cast<const cMidDialogSendMsgData*>(event.m_data);
        traced = d->m_detailedTrace;
        traceId = static_cast<uint32_t>(d->m_traceId);
    }
}

// The per-call trace of a held-back request: that of the request itself,
// which its sender's data gave it.
void queuedCallTraceOf(const cSipEvent& event, bool& traced, uint32_t& traceId)
{
    // The data of a held-back event is the built cSipMsg itself, not the cMidDialogSendMsgData
    // that callTraceOf expects behind eSendRequest. Passing a queued event to callTraceOf would
    // read the wrong type.
    const auto* msg = static_cast<const cSipMsg*>(event.m_data);
    traced = msg != nullptr && msg->m_callTraceFlag;
    traceId = msg != nullptr ? msg->m_callTraceIndex : 0;
}

bool isResponseEvent(int32_t id)
{
    return id >= cSipEvent::e1XXResponse && id <= cSipEvent::e6XXResponse;
}

const char* stateTrace(int32_t state)
{
    switch (state)
    {
    case DIALOG_INITIAL: return "  Dialog state = INITIAL\n";
    case DIALOG_TRYING: return "  Dialog state = TRYING\n";
    case DIALOG_PROCEEDING: return "  Dialog state = PROCEEDING\n";
    case DIALOG_EARLY: return "  Dialog state = EARLY\n";
    case DIALOG_CONFIRMED: return "  Dialog state = CONFIRMED\n";
    case DIALOG_TERMINATED: return "  Dialog state = TERMINATED\n";
    default: return "  Dialog state = INVALID\n";
    }
}

// The kinds of parent that live outside the pools (held by address).
bool heldByAddress(eSipObjectType type)
{
    // sipAdoptParentByAddress stamps only these types on a reference. A parent of another type
    // that is held by address keeps the type its reference already has.
    return type == SIP_OBJ_OPTIONS_APP || type == SIP_OBJ_ERROR_HANDLER || type == SIP_OBJ_CPU_DIRECTED ||
           type == SIP_OBJ_E911_MGR;
}

// Meant for the final error classes only: the default branch stands for eSend6XX, so another id
// would be traced under that name. The callers test finalError first.
const char* sendClassName(int32_t id)
{
    switch (id)
    {
    case cSipEvent::eSend3XX: return "eSend3XX";
    case cSipEvent::eSend4XX: return "eSend4XX";
    case cSipEvent::eSend5XX: return "eSend5XX";
    default: return "eSend6XX";
    }
}
} // namespace

// Replaces the resolver for the whole process, and null removes it. Set it before the first
// request of a new dialog arrives, since a dialog asks for its parent just then.
void sipSetEventHandlerResolver(tSipEventHandlerResolver fn)
{
    gResolver = fn;
}

void cSipDialogBase::setInviteSeqNum(int32_t number, bool traced, uint32_t traceId)
{
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "setInviteSeqNum [%d]", number);
    m_inviteSeqNum = number;
}

// Sorts an event by id and hands it to the network, application, timer or connection handling. The
// result is that of the handler for network, application and timer events, 0 for the other known
// events and -1 for an id that fits no range.
int cSipDialogBase::process_event(cSipEvent& event)
{
    bool traced = false;
    uint32_t traceId = 0;
    callTraceOf(event, traced, traceId);
    event.m_dialogHandler = this;
    // Copied up front, like the trace data, because the closing traces run after the event may
    // have been queued to the parent.
    const int32_t id = event.m_eventId;
    int rc = 0;
    if ((id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
        (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived))
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Network side event\n");
        rc = processNetworkSideEvent(event);
    }
    else if (id == cSipEvent::eNoResponse)
    {
        // A request that stayed unanswered is left to the parent to judge; the dialog state does
        // not change here.
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "No response event\n");
        passEventToParent(event);
    }
    else if ((id >= cSipEvent::eSendRequest && id <= cSipEvent::eSend6XX) || id == cSipEvent::eSendCleanSdpOnlyReInvite ||
             id == cSipEvent::eReplaceDialog || id == cSipEvent::eCancelInviteRetransmission ||
             id == cSipEvent::eCancelAllInvites)
    {
        // The guard keeps the count from falling below zero when an event arrives with no handlers
        // counted.
        if (event.m_numHandlers > 0)
            --event.m_numHandlers;
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Application side event\n");
        rc = processAppSideEvent(event);
    }
    else if (id >= cSipEvent::eTimerExpired && id <= cSipEvent::eDialogTimeout)
    {
        rc = processTimerEvent(event);
    }
    else if (id == cSipEvent::eUpdateConnHdl)
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Update Connection Handler");
        UpdateConnectionHandler(event);
    }
    else if (id == cSipEvent::eTransportError)
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Received Transport Error event for dialog[%p] key[%s]", static_cast<void*>(this),
                  m_key);
        handleDialogTransportError(event);
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Dialog[%p] key[%s] received invalid event[%d]", static_cast<void*>(this), m_key, id);
        OpLogReport(__FILE_NAME__, __LINE__, 25, 3, 0, "Dialog[%p] key[%s] received invalid event[%d]",
                    static_cast<void*>(this), m_key, id);
        // Only the result tells the caller that the event was not handled; the dialog itself is
        // unchanged apart from being noted in the event.
        rc = -1;
    }
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Exiting cSipDialogBase::process_event - rc = %d\n", rc);
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "The event is %d", id);
    return rc;
}

// Refers to a parent that has no pool index. Set comes first because the test reads the type that
// Set left: the caller's type is stamped only where the reference has none and the type is one
// that lives outside the pools.
void sipAdoptParentByAddress(cSipShmPtr& ref, cSipEventHandler* parent, eSipObjectType type)
{
    ref.Set(parent);
    if (parent != nullptr && ref.GetType() == SIP_OBJ_NONE && heldByAddress(type))
        ref.SetType(type);
}

// Queues the event to the parent with the dialog as its source. Without a parent the event is
// traced and goes nowhere, and the caller is not told.
void cSipDialogBase::passEventToParent(cSipEvent& event)
{
    bool traced = false;
    uint32_t traceId = 0;
    callTraceOf(event, traced, traceId);
    cSipEventHandler* parent = m_parent.Get();
    if (parent == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "(%s) LVL1:getParent returned NULL", m_key);
        return;
    }
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "(%s)   Pass on event to parent(%p)\n", m_key, static_cast<void*>(parent));
    // The former source, such as the transaction that delivered the message, is overwritten here.
    // Code that still needs it must read it before passing the event on.
    event.m_sourceHandler = this;
    queueEvent(parent, &event);
}

// Takes UPDATE and INFO past the state machine. True means the event is already queued to the
// parent and must not be handled again; false, also when there is no parent, leaves it to the
// state rules.
bool cSipDialogBase::isStateIndependentEvent(cSipEvent& event)
{
    bool traced = false;
    uint32_t traceId = 0;
    callTraceOf(event, traced, traceId);
    cSip* msg = messageOf(event);
    if (msg == nullptr)
        return false;
    // The method comes from the CSeq header, so responses match as well as requests: a 200 with
    // CSeq "5 UPDATE" goes to the parent here and cannot confirm the dialog.
    const std::string_view method = sipdlg::cseqMethodView(*msg);
    if (method != "UPDATE" && method != "INFO")
        return false;
    if (m_parent.Get() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "State independent event - dialog has no parent");
        return false;
    }
    // An UPDATE and its 2xx refresh the remote target (RFC 3311 5.1).
    if (method == "UPDATE")
        processContactHdr(msg, false);
    event.m_sourceHandler = this;
    queueEvent(m_parent.Get(), &event);
    return true;
}

// Rejects a 2XX to an INVITE whose top Via branch is not that of the dialog's own INVITE. A result
// of 1 makes processNetworkSideEvent stop before the state rules, so such an answer changes
// neither state nor remote tag. Anything that cannot be checked passes with 0.
int cSipDialogBase::sipValidateDialogData(cSip* msg, cSipEvent& event)
{
    bool traced = false;
    uint32_t traceId = 0;
    callTraceOf(event, traced, traceId);
    if (msg == nullptr || event.m_eventId != cSipEvent::e2XXResponse || m_dialogType != DIALOG_TYPE_INVITE)
        return 0;
    if (sipdlg::cseqMethodView(*msg) != "INVITE")
        return 0;
    const int32_t cseq = sipdlg::cseqNumber(*msg);
    // A block for this CSeq number means the dialog has already dealt with an answer to that
    // INVITE. The message is let through, and getClientSideDialogRetransBlockDup decides later
    // whether it is a repeat.
    if (findRetransMsgBlockFromDialog(cseq, false) != nullptr)
        return 0;
    msg->parseVia();
    if (sipparts::via(*msg, 0) == nullptr)
        return 0;
    const std::string_view branch = sipdlg::topViaBranchView(*msg);
    // The branch is a view into the message and need not end in a null, so both the comparison and
    // the trace below are bounded by its size. An empty branch is accepted.
    if (!branch.empty() && std::strncmp(m_inviteBranch, branch.data(), branch.size()) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                  "200 OK for INVITE recieved with a different branch.Invite Branch %s , Via Branch %.*s , Via Len %d , "
                  "CSeq=%d , m_local_sequence_num=%d.",
                  m_inviteBranch, static_cast<int>(branch.size()), branch.data(), static_cast<int>(branch.size()),
                  cseq, m_localSeqNum);
        return 1;
    }
    return 0;
}

// Moves the remote tag to the early dialog of the latest 1XX when passive forking is on and the
// context belongs to a network element. With tag a stored and a 180 carrying b, support 1 stores
// b, support 2 marks the change and stores b, and other values keep a.
void cSipDialogBase::followForkedEarlyDialog(sip_msg_struct_t* rec, std::string_view toTag)
{
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    if (!sipCmnControl.m_passiveForking)
        return;
    // The record's own context is preferred; the lookup through the dialog is only the fallback
    // for a record that has none.
    cSipContext* ctx = rec->pSipCtx != nullptr ? rec->pSipCtx : getContextFromDialog(this);
    if (ctx == nullptr || ctx->getApplKind() != SIP_APPL_NETELEM)
        return;
    // Full forking support: the dialog follows the latest early dialog. None:
    // a second early dialog is remembered, so that the endpoint's wrong
    // forking configuration is reported.
    if (m_sipUaForkingSupport == 2 && toTag != m_remoteTag)
        setRemoteTagChanged(true);
    else if (m_sipUaForkingSupport != 1 && m_sipUaForkingSupport != 2)
        return;
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "DialogProxy - Updating RemoteTag in Dialog");
    // Must stay after the comparison with m_remoteTag above, which needs the old tag to notice a
    // second early dialog.
    setRemoteTag(toTag);
}

// Runs the common steps first and the rules of the current state last. The result is 0 when the
// event was passed on or absorbed, and 1 when it has no message, fails validation or meets an
// unknown state. Connection and message ids are updated even for messages that are absorbed
// afterwards, so the steps are not without effect for them.
int cSipDialogBase::processNetworkSideEvent(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* msg = messageOf(event);
    if (rec == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:network event %d without message", event.m_eventId);
        return 1;
    }
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    const int32_t id = event.m_eventId;
    // An ACK counts as a request too. This decides whether the peer is noted as the last to send a
    // request, and whether the dialog's connection may be kept while the request is answered over
    // another one.
    const bool request = id == cSipEvent::eRequest || id == cSipEvent::eRequestAck ||
                         (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived);
    if (request)
        setFlag(DLG_LAST_REQUEST_FROM_PEER, true);
    // 1. Connection.
    m_keptConnForRequest = false;
    // A UDP request that came over another transport path than the
    // dialog's (the partner node's transport is gone and the address it
    // served moved to this node) is answered the way it came: its
    // transaction holds the path it arrived on.
    if (m_transportType == WIB_TT_UDP && request && rec->m_connHdl.m_connPath != m_connHdl.m_connPath)
        m_keptConnForRequest = true;
    // A message that arrived on another connection normally moves the dialog to that connection,
    // so that later sends follow the peer. A dialog whose transport type is 0 is left as it is.
    if (m_transportType != 0 && !sipdlg::sameConn(rec->m_connHdl, m_connHdl))
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "new connectionId (%d:%d)", m_connHdl.m_connId, rec->m_connHdl.m_connId);
        const bool dualPath = m_transportType == 2 && rec->m_connHdl.m_server2server &&
                              (rec->m_flags2 & sip_msg_struct_t::FLAG2_MTLS) != 0;
        // The dialog keeps its connection for its own sends, while this one request is answered
        // over the connection that its transaction holds. m_keptConnForRequest carries that choice
        // to the place where the answer is built.
        if (dualPath && request)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                      "Connection Handler in the Dialog is NOT updated for incoming Request from MTLS endpoint with Dual "
                      "Path set");
            m_keptConnForRequest = true;
        }
        else if (dualPath)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                      "Connection Handler in the Dialog is updated for incoming Response from MTLS endpoint with Dual "
                      "Path set");
            m_connHdl = rec->m_connHdl;
            // The dialog has taken the new connection by now, and the handler named in the event
            // data is told of it directly instead of through the queue.
            if (auto* data = static_cast<sSipEventData*>(event.m_data); data->m_handler != nullptr)
                generateAndProcessEvent(data->m_handler, cSipEvent::eUpdateConnHdl, data);
        }
        else
        {
            m_connHdl = rec->m_connHdl;
        }
    }
    // 2. Message ids.
    const int32_t prevRcvd = m_lastRcvdMsgId;
    // Overwritten only after prevRcvd took the old id. The EARLY state needs that older id to see
    // what came just before a challenge.
    m_lastRcvdMsgId = sipGetMsgID(msg, false);
    // For a response this is the method of the request it answers, which the state rules use to
    // tell, say, a 200 to an INVITE from a 200 to a PRACK.
    const std::string method = sipdlg::cseqMethod(*msg);
    const std::string_view methodName(method);  // compared in line, without a call
    m_lastRcvdMethodId = sipConvertSipMsgStrToMsgId(method.c_str());
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Received msg id = %d, method id = %d, Last sent msg id = %d, prev recvd msg id = %d",
              m_lastRcvdMsgId, m_lastRcvdMethodId, m_lastSentMsgId, prevRcvd);
    // 3.-5.
    removeTransactionForFinalResponse(msg, event);
    // Stands after the removal of the transaction, so a final response to an UPDATE or INFO still
    // releases its transaction although the state rules never see it.
    if (isStateIndependentEvent(event))
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Event handled in state independent code");
        return 0;
    }
    if (sipValidateDialogData(msg, event) != 0)
        return 1;
    // 6. An endpoint marked unreachable that answers an INVITE is audited.
    if (isResponseEvent(id) && methodName == "INVITE")
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "If response coming from a communication lost endpoint, start audit.");
        sipSendAuditIfEpRespondsWhileCommLost(*rec);
    }
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "%s", stateTrace(m_dialogState));

    const int code = msg->getStatusCode();
    const bool challenge = isResponseEvent(id) && (code == 401 || code == 407);
    // A view into the message, which outlives this handling.
    const std::string_view toTag = sipdlg::toTagView(*msg);
    // Answers a challenge: true when the request was sent again (absorbed).
    const auto answerChallenge = [&]() {
        if (!challenge)
            return false;
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Authentication challenge received.");
        // A zero result means that the request went out again, hence the negation. On true the
        // caller returns at once, and the parent never learns of the challenge.
        return !sipDialogSendAuthChallenge(rec, msg);
    };
    // The state rules' pass: a dialog without parent tells it in its own
    // words, and the event goes nowhere.
    const auto pass = [&]() {
        if (m_parent.Get() == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ERROR: getParent returned NULL");
            return;
        }
        passEventToParent(event);
    };
    const auto takeRemoteTag = [&]() { setRemoteTag(toTag); };
    // Empties the route set on the client side before the Record-Route data of a response is
    // saved; the other order would lose the routes just stored. A server keeps its set, which came
    // with the request.
    const auto flushRoutes = [&](const char* trace) {
        if (isServer())
            return;
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "%s", trace);
        m_routeSet.InitDynStr(SIP_ROUTE_SET_MAX);
    };

    switch (m_dialogState)
    {
    case DIALOG_INITIAL:
    {
        // Nothing but a request can open a dialog from the network. The error handler is linked
        // first, because m_parent.Get() two lines on has to return it.
        if (id != cSipEvent::eRequest)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:Event not a request - handover to error handler\n");
            linkToErrHdlrAppl();
            event.m_sourceHandler = this;
            queueEvent(m_parent.Get(), &event);
            return 0;
        }
        // From here on the dialog is the server side, which among other things makes flushRoutes
        // leave the route set alone.
        setFlag(DLG_IS_SERVER, true);
        saveRequestData(event);
        parseServerUris();
        traceParsedUriData();
        if (m_parent.Get() == nullptr)
        {
            // The resolver reports the parent's type through its second argument. A null result is
            // not fatal: the error handler becomes the parent and receives the request, and the
            // dialog stays INITIAL.
            eSipObjectType type = SIP_OBJ_NONE;
            cSipEventHandler* parent = gResolver != nullptr ? gResolver(event, type) : nullptr;
            if (parent == nullptr)
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ERROR: Could not get a parent, pass event to error handler\n");
                linkToErrHdlrAppl();
                event.m_sourceHandler = this;
                queueEvent(m_parent.Get(), &event);
                return 0;
            }
            // A pooled parent is referred to by type and index, any other by
            // its address under its own type.
            const int64_t index = type != SIP_OBJ_NONE ? cSipShmPtr::GetIndex(type, parent) : -1;
            if (index >= 0)
                m_parent.Set(type, index);
            else
                sipAdoptParentByAddress(m_parent, parent, type);
            if (rec->pSipCtx != nullptr)
                rec->pSipCtx->setApplicationDialog(this);
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Parent object type is %d", static_cast<int>(type));
        }
        pass();
        // TRYING opens the way for the application's 1XX and 2XX, which processAppSideEvent
        // refuses in INITIAL.
        setDialogState(DIALOG_TRYING);
        return 0;
    }
    case DIALOG_TRYING:
    case DIALOG_PROCEEDING:
    {
        processContactHdr(msg, true);
        if (id == cSipEvent::e1XXResponse)
        {
            // A 1XX without a To tag, as a 100 usually is, creates no early dialog. The state
            // moves to PROCEEDING only, and no routes or tag are saved.
            if (toTag.empty())
            {
                setDialogState(DIALOG_PROCEEDING);
                // A CANCEL may be sent only once a provisional response has come (RFC 3261 9.1),
                // so it waited for this one. The held-back UPDATE is dropped first, as its INVITE
                // is being cancelled, and the 1XX is not passed to the parent.
                if (m_queuedEvent != nullptr)
                {
                    cleanupQueuedEvent(m_queuedUpdateEvent);
                    sipProcessQueuedEvent(m_queuedEvent);
                    return 0;
                }
                pass();
                return 0;
            }
            flushRoutes(m_dialogState == DIALOG_TRYING ? " Flush Route Set  Dialog state = TRYING\n"
                                                        : " Flush Route Set  Dialog state = PROCEEDING\n");
            saveRecordRouteData(event);
            setDialogState(DIALOG_EARLY);
            // Has to precede the handling of the queued UPDATE below, whose To header is rebuilt
            // from the dialog and needs this tag.
            takeRemoteTag();
            if (m_queuedEvent != nullptr)
            {
                cleanupQueuedEvent(m_queuedUpdateEvent);
                sipProcessQueuedEvent(m_queuedEvent);
                return 0;
            }
            // Unlike the queued CANCEL, the UPDATE does not absorb the response: it is sent, and
            // then the parent still gets the 1XX.
            if (m_queuedUpdateEvent != nullptr)
                sipAddToTagToQueuedUpdateAndProc();
            pass();
            return 0;
        }
        if (id == cSipEvent::e2XXResponse)
        {
            if (m_dialogState == DIALOG_PROCEEDING)
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  Got 2XX resposne\n");
            flushRoutes(m_dialogState == DIALOG_PROCEEDING
                            ? " Flush Route Set  Dialog state = PROCEEDING e2xxResponse Received\n"
                            : " Flush Route Set  Dialog state = TRYING e2xxResponse Received\n");
            saveRecordRouteData(event);
            setDialogState(DIALOG_CONFIRMED);
            takeRemoteTag();
            setInviteSeqNum(sipdlg::cseqNumber(*msg), traced, traceId);
            deleteRerouteDataBlock();
            // True marks a repeated 2XX, which ends here so that the parent sees one answer only.
            // No proxy id is looked up in these states, so -1 is given, while EARLY and CONFIRMED
            // look one up.
            if (getClientSideDialogRetransBlockDup(this, msg, -1))
                return 0;
            if (m_queuedUpdateEvent != nullptr)
                sipAddToTagToQueuedUpdateAndProc();
            pass();
            return 0;
        }
        // Reached only after 1XX and 2XX have been dealt with. When the request was sent again,
        // the dialog stays in its state and waits for the new answer; otherwise the challenge goes
        // to the parent like any other error.
        if (answerChallenge())
            return 0;
        // The media that the peer accepts are noted before the parent is told, so the parent can
        // use them if it tries again.
        if (code == 415)
            updateAllowedMedia(msg);
        pass();
        return 0;
    }
    case DIALOG_EARLY:
    {
        processContactHdr(msg, true);
        if (id == cSipEvent::e2XXResponse)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Got 2XX response\n");
            saveRecordRouteData(event);
            takeRemoteTag();
            setInviteSeqNum(sipdlg::cseqNumber(*msg), traced, traceId);
            // In an INVITE dialog only the 2XX to the INVITE confirms. For example, a 200 with
            // CSeq "2 PRACK" leaves the dialog EARLY, and the 200 with CSeq "1 INVITE" moves it to
            // CONFIRMED. In other dialog types any 2XX that gets here confirms.
            if (m_dialogType == DIALOG_TYPE_INVITE && methodName != "INVITE")
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "State remains EARLY\n");
            else
                setDialogState(DIALOG_CONFIRMED);
            deleteRerouteDataBlock();
            if (getClientSideDialogRetransBlockDup(this, msg, getDialogProxyIdForDialogRetransBlockDup(rec->pSipCtx, msg)))
                return 0;
            pass();
            return 0;
        }
        if (challenge)
        {
            // If the message just before the challenge was a 180 or 183, no credentials are sent
            // and the parent gets the challenge. With the sequence 180, 401, prevRcvd is
            // SIP_MSG_RINGING and this branch is taken.
            if (prevRcvd == SIP_MSG_SESSIONPROGRESS || prevRcvd == SIP_MSG_RINGING)
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                          "LVL1:ERROR: Authentication challenge received after 18X. Endpoint error. Ignoring the "
                          "challenge.");
            }
            else if (answerChallenge())
            {
                return 0;
            }
            pass();
            return 0;
        }
        if (code == 415)
            updateAllowedMedia(msg);
        else if (id == cSipEvent::e1XXResponse)
            followForkedEarlyDialog(rec, toTag);
        pass();
        return 0;
    }
    case DIALOG_CONFIRMED:
    {
        // An ACK is not a target refresh request, so its Contact must not change where the dialog
        // sends its next request.
        if (id != cSipEvent::eRequestAck)
        {
            if (!isResponseEvent(id) && strcasecmp(method.c_str(), "INVITE") == 0)
            {
                m_remoteSeqNum = sipdlg::cseqNumber(*msg);
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "setRemoteSeqNum [%d]", m_remoteSeqNum);
                // A repeated INVITE mostly brings the same Contact. Comparing with the stored one
                // first spares the processing when the remote target has not moved.
                if (sipdlg::topContactView(*msg) != m_remoteTargetSet.m_contact)
                    processContactHdr(msg, false);
            }
            else if (isResponseEvent(id) && methodName == "BYE")
            {
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Contact header in Bye or 200Ok will not be updated.");
            }
            else
            {
                processContactHdr(msg, false);
            }
        }
        if (answerChallenge())
            return 0;
        deleteRerouteDataBlock();
        if (id == cSipEvent::e2XXResponse &&
            getClientSideDialogRetransBlockDup(this, msg, getDialogProxyIdForDialogRetransBlockDup(rec->pSipCtx, msg)))
            return 0;
        // This event id does not stand for ACK alone: a repeated INVITE without a To tag arrives
        // under it as well, so the method from CSeq decides what is done.
        if (id == cSipEvent::eRequestAck)
        {
            const int32_t cseq = sipdlg::cseqNumber(*msg);
            // The caller has its answer: a process started anew need not
            // repeat it.
            if (methodName == "ACK")
                inviteOkAcknowledged(cseq);
            // An ACK bears the CSeq number of its INVITE, which makes the number the key: the ACK
            // with CSeq "102 ACK" finds the block kept for the answer to INVITE 102.
            cSipDialogMsgRetransData* block = findRetransMsgBlockFromDialog(cseq, true);
            if (block == nullptr)
            {
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "DIALOG-RETRANS-TIMER-INFO: Retrans Block Does not exist for index %d", cseq);
                pass();
                return 0;
            }
            if (methodName == "INVITE")
            {
                // A length of zero means that no answer is stored yet. The repeated INVITE is
                // absorbed in both cases, so the parent does not start a second time.
                if (block->m_msgLen != 0)
                {
                    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                              "DIALOG-RETRANS-INFO: Duplcate INVITE w/o to-tag received. Retransmit last response.");
                    block->sendRetransMsg(this);
                }
                else
                {
                    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                              "DIALOG-RETRANS-INFO: Duplcate INVITE w/o to-tag received. No resp msg in retrans block.");
                }
                return 0;
            }
            if (methodName != "ACK")
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:DIALOG-RETRANS-INFO: Unexpected method received. Ignoring it.");
                return 0;
            }
            if (block->m_msgType == SIP_MSG_TYPE_ACK)
            {
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "DIALOG-RETRANS: ACK received for a looped back INVITE response.");
                return 0;
            }
            // takeAck succeeds for the first ACK only. If an answer was sent twice and draws two
            // ACKs, the first is passed to the parent and the second falls through to the trace
            // below and ends here.
            if (block->takeAck())
            {
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                          "DIALOG-RETRANS-TIMER-INFO: Releasing timer-a. Orig ACK received. Send to Parent.");
                pass();
                return 0;
            }
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "DIALOG-RETRANS-INFO: Duplcate ACK received. Do not send to Parent.");
            return 0;
        }
        pass();
        return 0;
    }
    case DIALOG_TERMINATED:
    {
        // A terminated dialog passes nothing to its parent from here; only a CANCEL still gets an
        // answer. UPDATE and INFO do not reach this point while there is a parent, as they were
        // handed over earlier.
        if (methodName != "CANCEL")
        {
            if (challenge)
            {
                // The reroute data is kept when the request was sent again, because that request
                // is still open. In the other cases nothing more is expected and the block goes.
                if (!answerChallenge())
                    deleteRerouteDataBlock();
            }
            else
            {
                deleteRerouteDataBlock();
            }
            return 0;
        }
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  CANCEL request for a Terminated Dialog, sending 481\n");
        // The source of the event is the transaction that received the CANCEL, and the 481 must go
        // back through it. The cast gives null when the source is another kind of handler.
        auto* tx = dynamic_cast<cSipTransactionBase*>(event.m_sourceHandler);
        auto* answer = new (std::nothrow) cSipMsg();
        // Either part may be missing: with no transaction the message may still have been
        // allocated, so it is deleted here. Deleting a null pointer does nothing.
        if (answer == nullptr || tx == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ERROR:Failed to create 481 SIP message.");
            delete answer;
            deleteRerouteDataBlock();
            return 0;
        }
        cSipMsgDialogData dd;
        updateDialogIfData(dd);
        cSipMsgTxData td;
        cSipTransactionBase::updateTxIfData(tx, &td);
        answer->buildResponseMandatoryPart(&dd, &td, "481", "Call/Transaction Does Not Exist", false,
                                           m_keptConnForRequest ? tx->m_connHdl : m_connHdl);
        answer->buildEndOfMessage();
        // Must be the same choice as the connection given to buildResponseMandatoryPart, so that
        // the headers describe the path over which the message really leaves.
        answer->m_connHdl = m_keptConnForRequest ? tx->m_connHdl : m_connHdl;
        answer->m_transportType = tx->m_transportType;
        // The message goes to the transaction with the event and is not touched here afterwards.
        generateEvent(tx, cSipEvent::eSend4XX, answer);
        deleteRerouteDataBlock();
        return 0;
    }
    default:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Network event received in unexpected dialog state %d", m_dialogState);
        return 1;
    }
}

// Sends what the application asks for if the current state allows it, and moves the state
// according to the answer's class, code and method. A result of -1 marks an event the state does
// not take, with one exception in INITIAL.
int cSipDialogBase::processAppSideEvent(cSipEvent& event)
{
    const auto* d = static_cast<const cMidDialogSendMsgData*>(event.m_data);
    const int32_t id = event.m_eventId;
    const bool traced = d != nullptr && d->m_detailedTrace;
    const uint32_t traceId = d != nullptr ? static_cast<uint32_t>(d->m_traceId) : 0;
    // Code and method are copied because the state decisions read them after sendResponse has
    // worked on the event. Without send data both are empty and match none of the special cases.
    const std::string code = d != nullptr ? d->m_methodOrCode : std::string();
    const std::string cseqMethod = d != nullptr ? d->m_cseqMethod : std::string();
    const bool finalError = id >= cSipEvent::eSend3XX && id <= cSipEvent::eSend6XX;

    switch (m_dialogState)
    {
    case DIALOG_INITIAL:
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  Dialog state is INITIAL\n");
        // The refusal is sent and the dialog stays INITIAL. The result is -1 all the same, so here
        // -1 does not mean that nothing went out.
        if (id >= cSipEvent::eSend4XX && id <= cSipEvent::eSend6XX)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Sending a 4xx / 5xx Response/ 6xx Responses");
            sendResponse(event);
            return -1;
        }
        if (id == cSipEvent::eSendRequest)
        {
            // The role is set before the request is sent, and TRYING follows once it has been
            // handed out. From then on responses are judged by the client's rules.
            setFlag(DLG_IS_SERVER, false);
            sendRequest(event);
            setDialogState(DIALOG_TRYING);
            traceParsedUriData();
            return 0;
        }
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:Invalid request. exit. Only a App side request is valid in INITIAL state\n");
        return -1;
    case DIALOG_TRYING:
    case DIALOG_PROCEEDING:
        // TRYING shares the rules of PROCEEDING. An outgoing 1XX first moves it to PROCEEDING, and
        // the case below may take it on to EARLY.
        if (m_dialogState == DIALOG_TRYING)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Dialog state is TRYING\n");
            if (id == cSipEvent::eSend1XX)
            {
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "eSend1XX received.\n");
                setDialogState(DIALOG_PROCEEDING);
            }
        }
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Dialog state is PROCEEDING (TRYING)\n");
        switch (id)
        {
        case cSipEvent::eSendRequest:
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Send Request received in PROCEEDING State.");
            sendRequest(event);
            return 0;
        case cSipEvent::eSend1XX:
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Received eSend1XX event\n");
            sendResponse(event);
            // The RSeq number is kept together with the CSeq number of the request, because a
            // PRACK names both in its RAck header.
            m_localRSeqNum = m_rseqCounter;
            m_localRSeqCSeq = m_remoteSeqNum;
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "setLocalRSeqNum rseq=%d, cseq=%d", m_localRSeqNum,
                           m_localRSeqCSeq);
            // Only a dialog with a local tag becomes EARLY; a 100 sent before there is a tag
            // leaves it PROCEEDING. The state is looked at again after the send, so a change made
            // meanwhile is not overwritten.
            if (m_localTag[0] != '\0' && (m_dialogState == DIALOG_TRYING || m_dialogState == DIALOG_PROCEEDING))
                setDialogState(DIALOG_EARLY);
            return 0;
        case cSipEvent::eSend2XX:
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Received eSend2XX event\n");
            sendResponse(event);
            // A 2XX to a NOTIFY says nothing about the request that created the dialog, so it does
            // not confirm it.
            if (cseqMethod != "NOTIFY")
                setDialogState(DIALOG_CONFIRMED);
            return 0;
        // Taken in TRYING and PROCEEDING only; the other states answer this event with -1.
        case cSipEvent::eCancelInviteRetransmission:
            cancelInviteRetransmissions(false);
            return 0;
        default:
            if (finalError)
            {
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, " Received %s event\n", sendClassName(id));
                sendResponse(event);
                // After a 401 or 491 the peer may send its request again, and the dialog must
                // still be there for it. Other final errors end it.
                if (code == "401" || code == "491")
                    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                                   "401 or 491 encountered - Not to change dialog state\n");
                else
                    setDialogState(DIALOG_TERMINATED);
                return 0;
            }
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                           "Unexpected action in SipDialogBase::processAppSideEvent: default reached. rc = -1\n");
            return -1;
        }
    case DIALOG_EARLY:
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  Dialog state is EARLY\n");
        switch (id)
        {
        case cSipEvent::eSendRequest:
            sendRequest(event);
            return 0;
        case cSipEvent::eSend1XX:
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  Received eSend1XX event\n");
            m_localRSeqNum = m_rseqCounter;
            m_localRSeqCSeq = m_remoteSeqNum;
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "setLocalRSeqNum rseq=%d, cseq=%d", m_localRSeqNum,
                           m_localRSeqCSeq);
            sendResponse(event);
            return 0;
        case cSipEvent::eSend2XX:
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  Received eSend2XX event\n");
            sendResponse(event);
            // A 2XX to another request, such as a PRACK or UPDATE, leaves the INVITE pending and
            // the dialog EARLY.
            if (cseqMethod == "INVITE")
                setDialogState(DIALOG_CONFIRMED);
            return 0;
        default:
            if (finalError)
            {
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, " Received %s event\n", sendClassName(id));
                sendResponse(event);
                // These errors refuse a side request and leave the INVITE alone. A 481 to a PRACK
                // keeps the dialog EARLY, while a 481 to the INVITE terminates it. For an UPDATE
                // only the 4XX class is spared: an eSend5XX for it terminates the dialog.
                const bool keep = code == "401" || ((code == "481" || code == "403") && cseqMethod == "PRACK") ||
                                  (code == "405" && cseqMethod == "NOTIFY") ||
                                  (id == cSipEvent::eSend4XX && cseqMethod == "UPDATE");
                if (keep)
                    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                                   "401 or 481 & 403(prack) or 405(notify) encountered - Not changing dialog state.");
                else
                    setDialogState(DIALOG_TERMINATED);
                return 0;
            }
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                           "Unexpected action in SipDialogBase::processAppSideEvent: default case - rc = -1\n");
            return -1;
        }
    case DIALOG_CONFIRMED:
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  Dialog state is CONFIRMED\n");
        switch (id)
        {
        case cSipEvent::eSendRequest:
            sendRequest(event);
            return 0;
        // The ACK to a 2XX is sent here. No other state accepts this event, so the dialog must
        // have been confirmed by the 2XX before the application acknowledges it.
        case cSipEvent::eSendRequestAck:
            sendRequestAck(event);
            return 0;
        case cSipEvent::eSend1XX:
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  Received eSend1XX event\n");
            sendResponse(event);
            return 0;
        case cSipEvent::eSend2XX:
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  Received eSend2XX event\n");
            sendResponse(event);
            setDialogState(DIALOG_CONFIRMED);
            return 0;
        case cSipEvent::eCancelAllInvites:
            cancelActiveTransactions(event);
            return 0;
        default:
            // Refusing a request inside a confirmed dialog, such as a repeated INVITE with new
            // media, does not end the call, so the state is left alone.
            if (finalError)
            {
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, " Received %s event\n", sendClassName(id));
                sendResponse(event);
                return 0;
            }
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                           "Unexpected action in cSipDialogBase::processAppSideEvent: default case - rc = -1\n");
            return -1;
        }
    case DIALOG_TERMINATED:
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  Dialog state is TERMINATED.");
        // A 2XX can still go out for a request that was open when the dialog ended. The state
        // stays TERMINATED, and everything else is refused.
        if (id == cSipEvent::eSend2XX)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "  Received eSend2XX event.");
            sendResponse(event);
            return 0;
        }
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                       "Unexpected action in cSipDialogBase::processAppSideEvent: default case - rc = -1.");
        return -1;
    default:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "  Dialog state is INVALID\n");
        return -1;
    }
}

// Sends a held-back request by giving its event to the transaction that was made for it. The slot
// is passed by reference and is empty afterwards, whatever the outcome.
void cSipDialogBase::sipProcessQueuedEvent(cSipEvent*& slot)
{
    cSipEvent* e = slot;
    // Cleared before the transaction runs: if handling the event leads back to this dialog, the
    // slot no longer offers the same request a second time.
    slot = nullptr;
    if (e == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipProcessQueuedEvent called with empty event");
        return;
    }
    bool traced = false;
    uint32_t traceId = 0;
    queuedCallTraceOf(*e, traced, traceId);
    // Without a transaction there is nobody to send the request, so the event is given up.
    if (e->m_transaction == nullptr)
    {
        deleteEvent(e);
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Tx not specified for pending queued request, ignored.");
        return;
    }
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Processing pending queued request with TX (%p).",
                   static_cast<void*>(e->m_transaction));
    // Held while the transaction has it: should it pass the event on and a
    // drain deliver it meanwhile, the drain leaves it to this function.
    holdEvent(e);
    e->m_transaction->process_event(*e);
    releaseEvent(e);
}

// Gives up a held-back request unsent and releases its transaction, its message and then the
// event. It is used for the UPDATE when a queued CANCEL is about to go out; an empty slot is no
// error.
void cSipDialogBase::cleanupQueuedEvent(cSipEvent*& slot)
{
    cSipEvent* e = slot;
    slot = nullptr;
    if (e == nullptr)
        return;
    bool traced = false;
    uint32_t traceId = 0;
    queuedCallTraceOf(*e, traced, traceId);
    if (e->m_transaction != nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Removing pending queued request with TX (%p).",
                       static_cast<void*>(e->m_transaction));
        // The pointers to the transaction and the message are cleared as each is released, so that
        // disposeEvent does not meet them again.
        e->m_transaction->free(false);
        e->m_transaction = nullptr;
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Tx not specified for pending Cancel request, ignored.");
    }
    if (e->m_data != nullptr)
    {
        auto* m = static_cast<cSipMsg*>(e->m_data);
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "cSipMsg %p stored to send queued event has been freed.",
                       static_cast<void*>(m));
        delete m;
        e->m_data = nullptr;
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Request queued for dialog [%s] w/o cSipMsg", m_key);
    }
    disposeEvent(e);
}

// Completes an UPDATE that was built before the peer's tag was known, then sends it. The caller
// must have stored the remote tag already, since the new To header is made from the dialog's data.
void cSipDialogBase::sipAddToTagToQueuedUpdateAndProc()
{
    cSipEvent* old = m_queuedUpdateEvent;
    if (old == nullptr)
        return;
    bool traced = false;
    uint32_t traceId = 0;
    queuedCallTraceOf(*old, traced, traceId);
    std::string line;
    sipBuildToHdr(line);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "LVL1:Modifying To header with %s", line.c_str());
    auto* m = static_cast<cSipMsg*>(old->m_data);
    cSipTransactionBase* tx = old->m_transaction;
    if (m != nullptr)
    {
        // The text is edited in a copy because the new header may have another length: adding
        // ";tag=ab12" makes the message nine characters longer. The result is then written back
        // into the same message object.
        std::string text(m->m_text.c_str(), m->m_text.length);
        findAndReplaceHdr(text, "To", line);
        m->m_text.assign(text.data(), text.size());
    }
    // The new event is made before the old one goes: should it not be made,
    // the queued event itself carries the request with its new To, so neither
    // the transaction nor the message is lost.
    cSipEvent* e = createEvent(tx, cSipEvent::eSendRequest, m);
    if (e != nullptr)
    {
        // Message and transaction now belong to the new event. They are detached before
        // disposeEvent, so that releasing the old event cannot take them along.
        old->m_data = nullptr;
        old->m_transaction = nullptr;
        disposeEvent(old);
        // sipProcessQueuedEvent looks at m_transaction and gives up an event without one, so the
        // new event needs it set explicitly.
        e->m_transaction = tx;
        m_queuedUpdateEvent = e;
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "No event for the queued UPDATE of dialog [%s]: the queued event is sent", m_key);
    }
    // Serves both branches: the slot holds the new event if one was made and the old one
    // otherwise, each with the corrected message.
    sipProcessQueuedEvent(m_queuedUpdateEvent);
}

// Delivers a timeout to the parent according to the kind of object it is. The type is read from
// m_parent while the event goes to the argument, so both must mean the same object. A new kind of
// parent has to be added to the cases, or its timeouts are dropped.
void cSipDialogBase::sendToParent(cSipEvent& event, int appTimerType, cSipEventHandler* parent)
{
    if (parent == nullptr)
        return;
    const int type = static_cast<int>(m_parent.GetType());
    SIP_TRACE(SIP_TRC_INFO, "[%s_%d] GetType() m_objType %d", "sipDialogEvents", __LINE__, type);
    switch (type)
    {
    case 0: // a parent held by address (an application of this process)
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 18:
    case 21:
    {
        SIP_TRACE(SIP_TRC_DLG, "Send event to parent appTimerType=%d", appTimerType);
        // The handler type is tested before the cast. If the source is missing or is not a
        // transaction, tx stays null and the event takes the ordinary way below.
        auto* tx = event.m_sourceHandler != nullptr && event.m_sourceHandler->handlerType() == 0
                       ? dynamic_cast<cSipTransactionBase*>(event.m_sourceHandler)
                       : nullptr;
        if (appTimerType == 5 && tx != nullptr)
        {
            const std::size_t n = std::strlen(m_remCtrlNotifyBranch);
            SIP_TRACE(SIP_TRC_DLG, "pT=%p pT->getBranch() = %s dialog->getRemCtrlNotifyBranch() = %s len = %d",
                      static_cast<void*>(tx), tx->m_branch, m_remCtrlNotifyBranch, static_cast<int>(n));
            // The length test matters: strncasecmp over zero characters reports equality, so
            // without a stored branch every timeout of this timer type would be taken for that of
            // the remote control NOTIFY. On a match the parent gets a new event directly, and the
            // original is not queued.
            if (n != 0 && strncasecmp(tx->m_branch, m_remCtrlNotifyBranch, n) == 0)
            {
                generateAndProcessEvent(parent, cSipEvent::eRemoteCtrlNotifyTimeout, nullptr);
                return;
            }
        }
        // Set only after the transaction has been read from this field for the branch comparison
        // above.
        event.m_sourceHandler = this;
        queueEvent(parent, &event);
        return;
    }
    case 7:
        SIP_TRACE(SIP_TRC_DLG, "Sending timeout event to E911 Mgr Application");
        event.m_sourceHandler = this;
        queueEvent(parent, &event);
        return;
    // The event is not delivered, and as nothing is returned the caller cannot tell.
    default:
        SIP_TRACE(SIP_TRC_DLG, "Timer Expiry event received, but appl does not support handling");
        return;
    }
}
