// Network-event dispatch of a call application: the services that may take
// a message first, the table that chooses the application's handler from
// the call state and the message, the answer to a request no state expects,
// and the run of the call state machine.
#include "sipBaseCallpAppl.h"

#include "OpLog.h"
#include "OpOperationMode.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipStateTable.h"
#include "sipToken.h"
#include "sipTrace.h"
#include "sipTransferHandoff.h"
#include "sipUph.h"
#include "sipUtils.h"

#include <cstring>

namespace
{
bool tracedCall(const cSipContext* ctx, const sip_msg_struct_t* rec)
{
    return (ctx != nullptr && ctx->isCallTraced()) ||
           (rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0);
}

uint32_t traceIdOf(const cSipContext* ctx, const sip_msg_struct_t* rec)
{
    if (ctx != nullptr && ctx->isCallTraced())
        return ctx->getTraceId();
    return rec != nullptr ? rec->m_traceCallId : 0;
}

// Sets the context's "UPDATE method supported" flag from the message's Allow.
void noteAllowUpdate(cSipContext* ctx, cSip* msg)
{
    if (ctx == nullptr || msg == nullptr || !msg->allowExists() || !msg->isAllowed(SIP_TOKEN_UPDATE))
        return;
    ctx->m_bits.m_updateMethodSupported = 1;
    SIP_TRACE(SIP_TRC_DETAIL, "setUpdateMethodSupported = [%d]", 1);
}

// The request carries a call-transfer indication in X-Brandel-Call-Type.
bool carriesTransferIndication(cSip* msg)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return false;
    msg->parseXbrandelCallType();
    const sXBrandelCallType_spi& h = msg->getParserInfo()->xBrandelCallType;
    if (!h.present || !h.parsed)
        return false;
    const sipp_xbrandel_call_type& t = h.object;
    return t.ctCompletePriAlerting != 0 || t.ctCompletePriAnswered != 0 || t.ctActive != 0 || t.ctCompleteSec != 0;
}

// The base application takes no part in subscriptions or pager messages: a
// request or response of those methods is traced and refused (1).
int refuseUnsupported(const char* kind, const char* method)
{
    SIP_TRACE(SIP_TRC_ERROR, "Received un-supported SIP %s: %s", kind, method);
    return 1;
}

std::string cseqMethodOf(cSip* msg)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return {};
    return sipdlg::cseqMethod(*msg);
}
} // namespace

int cSipBaseCallpAppl::uphInService(cSipUPH& uph, cSipEvent& event)
{
    if (uph.m_context == nullptr)
        uph.m_context = getCallContext();
    const int code = sipUphApplCode(uph.process_event(event));
    SIP_TRACE(SIP_TRC_INFO, "rc = %s(%d)", sipUphApplCodeText(code), code);
    // A procedure that cannot leave the call consistent ends it.
    if (code == RELEASE_SIP_CALL && uph.m_context != nullptr)
        uph.m_context->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
    return code;
}

int cSipBaseCallpAppl::sipProcessNetworkRequest(cSipEvent& event)
{
    clearDataAfterRestart();
    if (process_request_in_service(event) != PROCEED_NORMALLY)
    {
        SIP_TRACE(SIP_TRC_INFO, "Network request consumed or queued by service - return");
        return 0;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No SIP Message passed with the network request");
        return 1;
    }
    const eSipMsgId id = sipGetMsgID(msg, false);
    cSipContext* ctx = getCallContext();
    SIP_CALL_TRACE(SIP_TRC_INFO, tracedCall(ctx, rec), traceIdOf(ctx, rec), "Receive SIP %s [ID=%d]",
                   sipEventId2sipMethod(id), id);
    switch (id)
    {
    case SIP_MSG_OPTIONS: return sipHandleOptions(event);
    case SIP_MSG_INFO: return sipHandleInfo(event);
    case SIP_MSG_SUBSCRIBE: return sipHandleSubscribe(event);
    case SIP_MSG_NOTIFY: return sipHandleNotify(event);
    case SIP_MSG_MESSAGE: return sipHandleMessage(event);
    default: break;
    }
    if (ctx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, tracedCall(ctx, rec), traceIdOf(ctx, rec), "Cannot find associated Context");
        return 1;
    }
    return networkSideStateTable(id, ctx, event, std::string());
}

int cSipBaseCallpAppl::process_request_in_service(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSipContext* ctx = rec != nullptr ? rec->pSipCtx : nullptr;
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    noteAllowUpdate(ctx, msg);
    // A transfer indication goes to the application whatever else runs.
    if (carriesTransferIndication(msg))
        return PROCEED_NORMALLY;
    // The UPDATE handler takes what concerns a running procedure and every
    // UPDATE once it exists.
    if (cSipUPH** cell = getUphCell(); cell != nullptr && *cell != nullptr &&
                                       ((*cell)->getState() != cSipUPH::IDLE ||
                                        (msg != nullptr && msg->getMethodToken() == SIP_TOKEN_UPDATE)))
        return uphInService(**cell, event);
    // A leg in transfer hand-off passes the peer's requests to the other leg.
    if (ctx != nullptr && msg != nullptr && ctx->m_bits.m_transferHandoff != 0)
    {
        int error = 0;
        return sipTransferHandoff::processNetworkRequest(*msg, *ctx, error);
    }
    return PROCEED_NORMALLY;
}

int cSipBaseCallpAppl::sipProcessNetworkResponse(cSipEvent& event)
{
    clearDataAfterRestart();
    if (process_response_in_service(event) != PROCEED_NORMALLY)
    {
        SIP_TRACE(SIP_TRC_INFO, "Network response consumed or queued by service - return");
        return 0;
    }
    cSip* msg = getSipObjFromEvent(event);
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No SIP Message passed with the network response");
        return 1;
    }
    const eSipMsgId id = sipGetMsgID(msg, false);
    const std::string method = cseqMethodOf(msg);
    SIP_TRACE(SIP_TRC_INFO, "Receive SIP RESPONSE for Method %s. Response Code %d", method.c_str(),
              msg->getStatusCode());
    if (method == "MESSAGE")
        return sipHandleMessageResponse(event);
    if (method == "INFO")
        return sipHandleInfoResponse(event);
    if (method == "NOTIFY")
        return sipHandleNotifyResponse(event);
    if (method == "SUBSCRIBE")
        return sipHandleSubscribeResponse(event);
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot find associated Context");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "INVOKING NETWORK SIDE STATE MACHINE FOR RESPONSE MESSAGE");
    return networkSideStateTable(id, ctx, event, method);
}

int cSipBaseCallpAppl::process_response_in_service(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSipContext* ctx = rec != nullptr ? rec->pSipCtx : nullptr;
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    noteAllowUpdate(ctx, msg);
    if (cSipUPH** cell = getUphCell(); cell != nullptr && *cell != nullptr &&
                                       ((*cell)->getState() != cSipUPH::IDLE || (*cell)->idleProcessingNeeded(event)))
        return uphInService(**cell, event);
    // A leg in transfer hand-off passes the peer's responses to the other leg.
    if (ctx != nullptr && msg != nullptr && ctx->m_bits.m_transferHandoff != 0)
        return sipTransferHandoff::processNetworkResponse(*msg, *ctx);
    return PROCEED_NORMALLY;
}

int cSipBaseCallpAppl::networkSideStateTable(int msgId, cSipContext* ctx, cSipEvent& event, std::string method)
{
    const int32_t state = ctx->getCallState();
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Current Call State=%d(%s%s), receivedEvent=%s [ID=%d]", state, sipStateName(state),
                   sipSubStateName(state), sipEventId2sipMethod(static_cast<eSipMsgId>(msgId)), msgId);

    // A response by its CSeq method; `extra` names the one further method a
    // row accepts and its handler.
    auto byMethod = [&](const char* extra = nullptr, int (cSipBaseCallpAppl::*extraHandler)(cSipEvent&) = nullptr) {
        if (method == "INVITE")
            return sipHandleInviteResponse(event);
        if (method == "CANCEL")
            return sipHandleCancelResponse(event);
        if (method == "BYE")
            return sipHandleByeResponse(event);
        if (extra != nullptr && method == extra)
            return (this->*extraHandler)(event);
        return sipHandleUnexpectedNetworkEvents(event);
    };
    auto unexpected = [&] { return sipHandleUnexpectedNetworkEvents(event); };
    auto isOneOf = [msgId](std::initializer_list<int> ids) {
        for (int id : ids)
            if (id == msgId)
                return true;
        return false;
    };
    constexpr int INVITE = SIP_MSG_INVITE, PRACK = SIP_MSG_PRACK, REFER = SIP_MSG_REFER, BYE = SIP_MSG_BYE,
                  CANCEL = SIP_MSG_CANCEL, ACK = SIP_MSG_ACK, UPDATE = SIP_MSG_UPDATE;

    switch (state)
    {
    case 0x0000:
        if (msgId == INVITE)
        {
            int status = 0;
            const bool normal = CheckOperationMode(5, &status);
            if (status != 0)
                return 1;
            return normal ? sipHandleInvite(event) : sipHandleSWOInvite(event);
        }
        // A called side answering a call still in Initial: its INVITE went
        // out from a process that ended before the call went on.
        if (method == "INVITE" && ctx->getUaType() == UA_CLIENT)
            if (const cSip* msg = getSipObjFromEvent(event);
                msg != nullptr && msg->getStatusCode() >= 200 && msg->getStatusCode() < 300)
                return HandleOrphanedAnswer(ctx) == 0 ? 0 : 1;
        return unexpected();
    case 0x0001:
        if (msgId == CANCEL)
            return sipHandleCancel(event, true);
        if (msgId == ACK)
            return sipHandleAck(event);
        if (msgId == INVITE)
            return sipHandleReInvite(event);
        return unexpected();
    case 0x0005:
        return msgId == CANCEL ? sipHandleCancel(event, true) : unexpected();
    case 0x0400:
        if (msgId == INVITE)
            return sipHandleInvite(event);
        if (msgId == BYE)
            return sipHandleBye(event);
        if (isOneOf({62, 63, 64, 65, 66, 75, 89, 90, 91}))
            return sipHandleInviteResponse(event);
        if (isOneOf({68, 74, 79, 84}))
            return byMethod();
        return unexpected();
    case 0x0401:
    case 0x0402:
    case 0x2404:
    case 0x2407:
        return unexpected();
    case 0x0800:
    case 0x0801:
    case 0x0803:
    case 0x0900:
        if (msgId == INVITE && (state == 0x0800 || state == 0x0900))
            return sipHandleReInvite(event);
        if (msgId == PRACK && state == 0x0900)
            return sipHandlePrack(event);
        if (msgId == BYE)
            return sipHandleBye(event);
        if (msgId == CANCEL)
            return sipHandleCancel(event, true);
        if (msgId == ACK)
            return sipHandleAck(event);
        if (isOneOf({74, 84}) || (msgId == 68 && state != 0x0803))
            return byMethod();
        if (msgId == 75)
            return sipHandleInviteResponse(event);
        return unexpected();
    case 0x0C00:
    case 0x0C01:
    case 0x0D00:
        if (msgId == INVITE)
            return state != 0x0C01 || ctx->getApplKind() == SIP_APPL_QSIG ? sipHandleReInvite(event) : unexpected();
        if (msgId == BYE)
            return sipHandleBye(event);
        if (msgId == ACK)
            return sipHandleAck(event);
        if (msgId == 62)
            return noActionOnNetworkEvent();
        if (isOneOf({68, 74, 84}))
            return state == 0x0D00 ? byMethod("PRACK", &cSipBaseCallpAppl::sipHandlePrackResponse) : byMethod();
        if (isOneOf({79, 90, 91}) || (state != 0x0C01 && isOneOf({63, 64, 65, 66, 75})))
            return sipHandleInviteResponse(event);
        return unexpected();
    case 0x1000:
        if (msgId == INVITE)
        {
            int status = 0;
            const bool normal = CheckOperationMode(5, &status);
            return normal && status == 0 ? sipHandleInviteRaceCond(event) : 1;
        }
        if (msgId == BYE)
            return sipHandleBye(event);
        if (msgId == CANCEL)
            return sipHandleCancel(event, true);
        if (msgId == ACK)
            return sipHandleAck(event);
        if (msgId == 68)
            return method == "BYE" ? sipHandleByeResponse(event) : unexpected();
        if (isOneOf({74, 84}))
            return byMethod();
        return unexpected();
    case 0x1400:
        if (msgId == ACK)
            return noActionOnNetworkEvent();
        if (isOneOf({68, 79, 84}))
            return byMethod();
        return unexpected();
    case 0x1800:
        if (msgId == INVITE)
            return sipHandleReInvite(event);
        if (msgId == REFER)
            return sipHandleRefer(event);
        if (msgId == BYE)
            return sipHandleBye(event);
        if (msgId == ACK)
            return sipHandleAck(event);
        if (msgId == UPDATE)
            return sipHandleUpdate(event);
        if (isOneOf({68, 75, 79, 84}))
            return byMethod("UPDATE", &cSipBaseCallpAppl::sipHandleUpdateResponse);
        return unexpected();
    case 0x1801:
        if (msgId == INVITE)
            return sipHandleReInviteGlare(event);
        if (msgId == REFER)
            return sipHandleRefer(event);
        if (msgId == BYE)
            return sipHandleBye(event);
        if (msgId == ACK)
            return sipHandleAck(event);
        if (isOneOf({68, 79, 84}))
            return byMethod();
        return unexpected();
    case 0x1C00:
    case 0x1C01:
    case 0x2000:
    case 0x2001:
    {
        const bool mediaModify = state == 0x1C00 || state == 0x1C01;
        if (msgId == INVITE)
            return sipHandleReInviteGlare(event);
        if (msgId == REFER)
            return sipHandleRefer(event);
        if (msgId == BYE)
            return sipHandleBye(event);
        if (msgId == CANCEL)
            return sipHandleCancel(event, true);
        if (msgId == ACK && mediaModify)
            return sipHandleAck(event);
        if (isOneOf({62, 74, 79, 84}))
            return byMethod();
        if (msgId == 68)
            return mediaModify ? byMethod() : (method == "CANCEL" ? sipHandleCancelResponse(event) : unexpected());
        if (msgId == 75 && mediaModify)
            return sipHandleInviteResponse(event);
        return unexpected();
    }
    case 0x2300:
        if (msgId == BYE)
            return sipHandleBye(event);
        if (msgId == ACK)
            return sipHandleAck(event);
        if (msgId == 68)
        {
            if (method == "CANCEL")
                return sipHandleCancelResponse(event);
            if (method == "INVITE")
                return sipHandleUnexpectedInvite200OK(event);
            if (method == "BYE")
                return sipHandleByeResponse(event);
            return unexpected();
        }
        if (msgId == 79)
            return method == "INVITE" ? sipHandleInviteResponse(event) : 0;
        if (msgId == 84)
            return sipHandleErrorInMediaModifyTerminating(event);
        return unexpected();
    case 0x2400:
        if (msgId == BYE)
            return sipHandleBye(event);
        if (msgId == CANCEL)
            return sipHandleCancel(event, false);
        if (msgId == ACK)
            return sipHandleAck(event);
        if (isOneOf({62, 63, 64, 65, 66, 75, 89, 90, 91}))
            return sipHandleInviteResponse(event);
        if (isOneOf({68, 74, 79, 84}))
            return byMethod();
        return unexpected();
    case 0x2800:
        if (msgId == BYE)
            return sipHandleBye(event);
        if (msgId == CANCEL)
            return sipHandleCancel(event, false);
        if (msgId == ACK)
            return noActionOnNetworkEvent();
        if (isOneOf({68, 74, 79, 84}))
            return byMethod();
        return unexpected();
    case 0x2C00:
        if (msgId == BYE)
            return sipHandleBye(event);
        if (msgId == CANCEL)
            return sipHandleCancel(event, true);
        if (isOneOf({68, 74, 84}))
            return byMethod();
        return unexpected();
    default:
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Context contains Invalid Call State");
        return 1;
    }
}

int cSipBaseCallpAppl::sipHandleUnexpectedNetworkEvents(cSipEvent& event)
{
    const int32_t id = event.m_eventId;
    if (id == cSipEvent::eRequest || (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived))
    {
        cSip* msg = getSipObjFromEvent(event);
        cSipCtxApplResponse response;
        response.m_ctx = getCallContextFromEvent(event);
        response.m_dialog = getDialogFromEvent(event);
        response.m_request = msg;
        response.m_statusCode = 488;
        response.m_method = msg != nullptr ? sipEventId2sipMethod(sipGetMsgID(msg, false)) : "";
        cSipEvent local;
        local.m_eventId = cSipEvent::eSend4XX;
        local.m_data = &response;
        sipProcessUserEvent(local);
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "sipHandleUnexpectedNetworkEvents - received unexpected NETWORK Event. Ignoring responses.");
    }
    return 1;
}

int cSipBaseCallpAppl::noActionOnNetworkEvent()
{
    SIP_TRACE(SIP_TRC_DETAIL, "No action taken on this Network message");
    return 0;
}

int cSipBaseCallpAppl::sendRequest(cSipDialogBase* dialog, cMidDialogSendMsgData& data)
{
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data);
    return 0;
}

int cSipBaseCallpAppl::sipCallStateEngine(sip_msg_struct_t* rec, cSipEvent& event, cSipContext* ctx)
{
    if (ctx == nullptr)
        return 1;
    cSipDialogBase* dialog = getDialogFromEvent(event);
    char caller[129] = {};
    if (dialog != nullptr)
    {
        // The caller is the far end of a call that came in from the network.
        if (ctx->getUaType() == UA_SERVER)
            dialog->getRemoteUriUser(caller, sizeof caller);
        else
            dialog->getLocalUriUser(caller, sizeof caller);
    }
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    auto timerReport = [&](int stateEvent, int rc) {
        if (rc != 2 || dialog == nullptr)
            return;
        const int32_t state = ctx->getCallState();
        static const char* const fmt = "Unhandled Timer Expiry %s (#%d) message received for call-id %s, in state=%d (%s)";
        SIP_TRACE(SIP_TRC_ERROR, "Unhandled Timer Expiry %s (#%d) message received for call-id %s, in state=%d (%s)",
                  getString(stateEvent), stateEvent, dialog->getCallId(), state, sipStateName(state));
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294180, fmt, getString(stateEvent), stateEvent,
                    dialog->getCallId(), state, sipStateName(state));
    };
    switch (event.m_eventId)
    {
    case cSipEvent::eTxTimeout:
    {
        const int rc = SipStateEngine.exe(ctx->getCallState(), SIP_TRANSACTION_TIMEOUT, ctx, &event);
        timerReport(SIP_TRANSACTION_TIMEOUT, rc);
        return rc;
    }
    case cSipEvent::eDialogTimeout:
    {
        const int rc = SipStateEngine.exe(ctx->getCallState(), SIP_DIALOG_TIMEOUT, ctx, &event);
        timerReport(SIP_DIALOG_TIMEOUT, rc);
        return rc;
    }
    case cSipEvent::eTransportError:
    {
        const int rc = SipStateEngine.exe(ctx->getCallState(), SIP_TRANSPORT_ERROR, ctx, &event);
        if (rc == 2)
        {
            const int32_t state = ctx->getCallState();
            SIP_TRACE(SIP_TRC_ERROR, "SIP transport error not handled for call ID %s, in state=%d (%s)",
                      ctx->getCallId(), state, sipStateName(state));
            OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294190,
                        "SIP transport error not handled for call ID %s, in state=%d (%s)", ctx->getCallId(), state,
                        sipStateName(state));
        }
        return rc;
    }
    case EVENT_TX_RESOURCE_FAILURE:
        return SipStateEngine.exe(ctx->getCallState(), SIP_RESOURCE_ERROR, ctx, &event);
    default: break;
    }
    if (rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "No SIP Message passed to state m/c");
        return 1;
    }
    const eSipMsgId id = sipGetMsgID(rec->pSipObject, false);
    const int rc = SipStateEngine.exe(ctx->getCallState(), id, ctx, rec);
    const int32_t state = ctx->getCallState();
    if (rc == 2)
    {
        static const char* const fmt = "Unexpected %s (#%d) event received, in state=%d (%s), SIP callId=%s";
        SIP_TRACE(SIP_TRC_ERROR, "Unexpected %s (#%d) event received, in state=%d (%s), SIP callId=%s",
                  getString(id), id, state, sipStateName(state), ctx->getCallId());
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2293851, fmt, getString(id), id, state, sipStateName(state),
                    ctx->getCallId());
    }
    else if (rc != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Caller:%s, state=%d(%s%s), event=%d", caller, state,
                       sipStateName(state), sipSubStateName(state), id);
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Successfully moved to new state: Caller:%s, state=%d(%s%s),event=%d",
                       caller, state, sipStateName(state), sipSubStateName(state), id);
    }
    return rc;
}

int cSipBaseCallpAppl::sipHandleRefer(cSipEvent& event)
{
    if (const int rc = preProcessRefer(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed preProcessing REFER");
        return rc;
    }
    if (const int rc = postProcessRefer(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed postProcessing REFER");
        return rc;
    }
    return 0;
}

int cSipBaseCallpAppl::sipHandleInfo(cSipEvent& event)
{
    if (const int rc = preProcessInfo(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed preProcessing INFO");
        return rc;
    }
    if (const int rc = postProcessInfo(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed postProcessing INFO");
        return rc;
    }
    return 0;
}

int cSipBaseCallpAppl::sipHandleSubscribe(cSipEvent&)
{
    return refuseUnsupported("request", "SUBSCRIBE");
}

int cSipBaseCallpAppl::sipHandleNotify(cSipEvent&)
{
    return refuseUnsupported("request", "NOTIFY");
}

int cSipBaseCallpAppl::sipHandleMessageResponse(cSipEvent&)
{
    return refuseUnsupported("response", "MESSAGE");
}

int cSipBaseCallpAppl::sipHandleNotifyResponse(cSipEvent&)
{
    return refuseUnsupported("response", "NOTIFY");
}

int cSipBaseCallpAppl::sipHandleSubscribeResponse(cSipEvent&)
{
    return refuseUnsupported("response", "SUBSCRIBE");
}
