// Requests for calls of the other process group and of calls taken over
// during a split-node upgrade.
#include "sipSplitNode.h"

#include "LeaCdcMsg.h"
#include "QuvVytCom.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "headerFields.h"
#include "sipCmnSend.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipQMessage.h"
#include "sipEventData.h"
#include "sipMsg.h"
#include "sipMsgTxData.h"
#include "sipShm.h"
#include "sipSplitNodeUpgrade.h"
#include "sipTransactionBase.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstring>
#include <string>

namespace
{
// The half-call release of a BYE for a taken-over call: the call engine's
// context of the call and who released it.
constexpr int32_t kUceHalfCallRelease = 36;
constexpr std::size_t kHalfCallReleaseSize = 116;
constexpr std::size_t kReleasingPartyOffset = 88;
constexpr std::size_t kReleasingPartyMax = 19;

bool traced(const sip_msg_struct_t* rec) { return (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0; }

// The half-call release and the intercept release write their lines by
// their flags alone, as every line of the taken-over call's handling: the
// call's own trace does not write them.
void sendHalfCallRelease(cSipContext* ctx, cSip* sip)
{
    char body[kHalfCallReleaseSize] = {};
    std::memcpy(body, &kUceHalfCallRelease, sizeof kUceHalfCallRelease);
    std::memcpy(body + sizeof(cUceBaseMsg), ctx->m_destContext.contextName, sizeof ctx->m_destContext.contextName);
    const std::string from = sipFromUriUser(sip);
    std::memcpy(body + kReleasingPartyOffset, from.data(), std::min(from.size(), kReleasingPartyMax));
    SIP_TRACE(SIP_TRC_INFO, "CDR m_releasingPartyNumber set to %s", body + kReleasingPartyOffset);
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, sizeof body, body};
    if (QuvVytComSendMessage(sipControl.m_uceRoundRobin.c_str(), &msg, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: UAGATE failed to send Half Call Release message to UCE; errorNo=%d",
                  ___VytErrno);
    else
        SIP_TRACE(SIP_TRC_INFO, "UAGATE successfully sent Half Call Release message to UCE.");
}

// The release of a taken-over call, for the lawful-intercept delivery
// function: the call may be under intercept, and the node that set it up no
// longer carries it.
void sendInterceptRelease(cSip* sip)
{
    LeaCdcMsgRelease release;
    release.setEventTime();
    release.setCallSide(0);
    release.setSignalingType(LEA_SIGNALING_SIP);
    release.setReleaseCause(16);
    release.pktEmBcId().nullify();
    release.setReleasingPartyNumber(sipFromUriUser(sip).c_str());
    unsigned char body[LeaCdcMsgRelease::BODY_SIZE];
    release.encode(body, sizeof body);
    VytComMsg_t msg{LEA_CDC_RELEASE_MSG, VYT_COM_MSG_VERSION, sizeof body, body};
    if (QuvVytComSendMessage(LEA_DELIVERY_ALIAS, &msg, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: UAGATE failed to release message to CALEA; errorNo=%d", ___VytErrno);
    else
        SIP_TRACE(SIP_TRC_INFO, "UAGATE successfully sent release message to CALEA.");
}
} // namespace

const char* sipOtherGroupAlias(int key)
{
    if (key == 11 || key == 12)
        return "uagate_G2";
    if (key == 21 || key == 22)
        return "uagate_G1";
    return "invalid";
}

bool processOtherNodeInvite_Replaces_Join(sip_msg_struct_t* rec)
{
    static const char* const fn = "processOtherNodeInvite_Replaces_Join";
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr || sip->getParserInfo() == nullptr || sip->isResponse() ||
        sipGetMsgID(sip, false) != SIP_MSG_INVITE)
        return false;
    const bool on = traced(rec);
    std::string callId;
    if (sip->replacesExists())
    {
        callId = sip->getParserInfo()->replaces.callIdText;
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "(%s) Processing INVITE with Replaces Call-Id %s", fn,
                       callId.c_str());
    }
    else if (sip->parseJoin() == 0 && sip->getParserInfo()->join.present)
    {
        const sJoin_spi& join = sip->getParserInfo()->join;
        callId.assign(join.callIdText, static_cast<std::size_t>(join.callIdLength));
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "(%s) Processing INVITE with Join Call-Id %s", fn,
                       callId.c_str());
    }
    if (callId.empty())
        return false;
    int rc = 0;
    cSipContext* held = cSipShmData::findContextByCallId(callId, rc, true);
    if (held == nullptr || rc != cSipShmData::OUT_OF_RANGE)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "(%s) No Context from other Node found - exiting", fn);
        return false;
    }
    const char* alias = sipOtherGroupAlias(gUagateKey);
    VytComMsg_t msg = rec->m_platformMsg;
    const int status = msg.data != nullptr && msg.length > 0 ? QuvVytComSendMessage(alias, &msg, 2, 0) : -1;
    if (status != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, on, rec->m_traceCallId, "(%s) Failed to send INVITE message to Partner node %s status %x",
                       fn, alias, static_cast<unsigned>(status));
        return false;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "(%s) Sent INVITE message to Partner node %s", fn, alias);
    return true;
}

int sipSplitNodeUpgrade(eSipMsgId msgId, cSipContext* ctx, sip_msg_struct_t* rec, cSip* sip)
{
    const bool on = traced(rec);
    if (msgId == SIP_MSG_ACK)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "ACK Received. Doing nothing");
        return 0;
    }
    if (msgId != SIP_MSG_INVITE && msgId != SIP_MSG_INFO && msgId != SIP_MSG_BYE)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "Cannot process event. Returning SIP_FAILURE.");
        return 1;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "(%s) msgId Id= [%d], method: [%s]", "sipSplitNodeUpgrade",
                   static_cast<int>(msgId), sipEventId2sipMethod(msgId));
    if (ctx == nullptr || ctx->getCallId() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "sipCtx->getCallId() == NULL");
        return 1;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "call Id= [%s] group Id= [%d]", ctx->getCallId(),
                   getSipGroupId());
    // The request is answered through a server transaction of its own, so
    // that the answer is built from what the transaction keeps of the
    // request and goes where responses of this node go.
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(ctx->getCallId(), nullptr,
                                                                     sipEventId2sipMethod(msgId), getSipGroupId());
    if (tx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, on, rec->m_traceCallId, "Unable to get new transaction");
        return 1;
    }
    auto* app = new cSipSplitNodeUpgrade(0);
    tx->m_txType = SIP_TX_INV_SERVER;
    tx->m_parent.Set(app);
    app->setTransaction(tx);
    tx->m_state = SIP_TX_PROCEEDING;
    SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "Transaction (%p) state set to (%d).",
                   static_cast<void*>(tx), tx->m_state);
    tx->saveDataFromRequest(rec);
    tx->m_connHdl = rec->m_connHdl;
    rec->m_transaction = tx;
    // The handlers find the call through the record.
    cSipContext* const recCtx = rec->pSipCtx;
    rec->pSipCtx = ctx;
    SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId,
                   "TxId(): [%p], pT: [%p], TxType(): [%d]; state: [%d], Parent of tx: [%p]",
                   reinterpret_cast<void*>(static_cast<uintptr_t>(tx->m_txId)), static_cast<void*>(tx), tx->m_txType,
                   tx->m_state, static_cast<void*>(app));
    sSipEventData data;
    data.m_msg = rec;
    data.m_transaction = tx;
    data.m_handler = app;
    generateAndProcessEvent(app, getEventId(sip), &data);
    // A transaction the answer did not end (it could not be sent) goes with
    // its application: nothing else refers to it.
    if (cSipTransactionBase* left = app->transaction(); left != nullptr)
        left->free(false);
    if (rec->m_transaction == tx)
        rec->m_transaction = nullptr;
    rec->pSipCtx = recCtx;
    delete app;
    return 0;
}

int cSipSplitNodeUpgrade::process_event(cSipEvent& event) { return sipProcessNetworkEvent(event); }

int cSipSplitNodeUpgrade::sipProcessNetworkEvent(cSipEvent& event)
{
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    switch (sip != nullptr ? sipGetMsgID(sip, false) : SIP_MSG_ERROR)
    {
    case SIP_MSG_INVITE:
        return sipHandleReInvite(event);
    case SIP_MSG_INFO:
        return sipHandleInfo(event);
    case SIP_MSG_BYE:
        return sipHandleBye(event);
    case SIP_MSG_ACK:
        return sipHandleAck(event);
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Request: [%d] not served in this application",
                  sip != nullptr ? static_cast<int>(sipGetMsgID(sip, false)) : -1);
        return 1;
    }
}

namespace
{
// The server transaction of a request event, or null.
cSipTransactionBase* serverTxOf(const cSipEvent& event)
{
    const auto* data = static_cast<const sSipEventData*>(event.m_data);
    return data != nullptr ? dynamic_cast<cSipTransactionBase*>(data->m_transaction) : nullptr;
}
} // namespace

int cSipSplitNodeUpgrade::sipHandleReInvite(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSipTransactionBase* tx = serverTxOf(event);
    if (rec == nullptr || tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to retrieve transaction.");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "pT: [%p]", static_cast<void*>(tx));
    SIP_TRACE(SIP_TRC_INFO, "Sending 488");
    sendNXX(cSipEvent::eSend4XX, rec->pSipObject, tx);
    // The refusal is final: the transaction does not wait for the ACK (the
    // ACK of a taken-over call is ignored).
    SIP_TRACE(SIP_TRC_INFO, "Deleting TX for cSipSplitNodeUpgrade::sipHandleReInvite");
    if (m_transaction == tx)
        tx->free(false);
    return 0;
}

int cSipSplitNodeUpgrade::sipHandleInfo(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSipTransactionBase* tx = serverTxOf(event);
    if (rec == nullptr || tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could not retrieve transaction.");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "pT: [%p]", static_cast<void*>(tx));
    sendNXX(cSipEvent::eSend2XX, rec->pSipObject, tx);
    return 0;
}

int cSipSplitNodeUpgrade::sipHandleAck(cSipEvent& event)
{
    cSipTransactionBase* tx = serverTxOf(event);
    SIP_TRACE(SIP_TRC_INFO, "event.currentHandler(): [%p], pEH: [%p]", static_cast<void*>(event.topHandler()),
              static_cast<void*>(this));
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Transaction resource issue.  NOTIFY not sent.");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "pT: [%p]", static_cast<void*>(tx));
    return 0;
}

int cSipSplitNodeUpgrade::sipHandleBye(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSipTransactionBase* tx = serverTxOf(event);
    SIP_TRACE(SIP_TRC_INFO, "event.currentHandler(): [%p], pEH: [%p]", static_cast<void*>(event.topHandler()),
              static_cast<void*>(this));
    if (rec == nullptr || tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Transaction resource issue.  NOTIFY not sent.");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "pT: [%p]", static_cast<void*>(tx));
    cSip* sip = rec->pSipObject;
    sendNXX(cSipEvent::eSend2XX, sip, tx);
    cSipContext* ctx = rec->pSipCtx;
    if (ctx == nullptr)
        return 0;
    sendHalfCallRelease(ctx, sip);
    sendInterceptRelease(sip);
    SIP_TRACE(SIP_TRC_INFO, "pSipContext: [%p], m_splitNodeFlag: [%d]", static_cast<void*>(ctx),
              static_cast<int>(ctx->m_bits.m_splitNodeFlag));
    ctx->m_bits.m_splitNodeFlag = 0;
    ctx->sipPerformCleanup(false, true, true);
    return 0;
}

int cSipSplitNodeUpgrade::sendNXX(int32_t sipEvent, cSip* sip, cSipTransactionBase* tx)
{
    if (tx == nullptr)
        return 1;
    const bool ok = sipEvent == cSipEvent::eSend2XX;
    const std::string method = tx->m_method;
    const std::string contactHost = localViaDomain(false, XLA::CONTACT_ADDR_IPV4);
    SIP_TRACE(SIP_TRC_INFO, "test_method: [%s]", method.c_str());
    SIP_TRACE(SIP_TRC_INFO, "sendingWibAddr: [%s] and contactAddr: [%s]", contactHost.c_str(), contactHost.c_str());
    auto* answer = new cSipMsg();
    answer->m_text.append(ok ? "SIP/2.0 200 OK\r\n" : "SIP/2.0 488 Not Acceptable Here\r\n");
    answer->m_msgId = ok ? 200 : 488;
    const std::size_t crlf = tx->m_to.find("\r\n");
    const std::string lines = "From: " + tx->m_from + "\r\nTo: " +
                              (crlf == std::string::npos ? tx->m_to : tx->m_to.substr(0, crlf)) + "\r\n";
    answer->m_text.append(lines.c_str());
    // Every Via of the request, as the transaction keeps them.
    if (!tx->m_allVias.empty())
        answer->m_text.append(tx->m_allVias.c_str());
    else
    {
        cSipMsgTxData vias;
        cSipTransactionBase::updateTxIfData(tx, &vias);
        answer->sipAddAllVias(&vias);
    }
    std::string rest = std::string("CSeq: ") + tx->m_cseq + " " + method + "\r\nMax-Forwards: 70\r\n";
    // The contact names this node; a BYE ends the dialog and takes none.
    if (method != "BYE")
        rest += "Contact: <sip:" + contactHost + ":" + std::to_string(tx->m_targetPort) + ">\r\n";
    rest += "Call-ID: " + (sip != nullptr ? sip->getCallId() : std::string()) + "\r\n";
    rest += std::string("Reason: SIP ;cause=") + (ok ? "200" : "488") + " ;text=\"Response for " + method +
            " after Split Node Upgrade\"\r\n";
    rest += "Content-Length: 0\r\n\r\n";
    answer->m_text.append(rest.c_str());
    answer->m_host = tx->m_targetHost;
    answer->m_port = tx->m_targetPort;
    answer->m_connHdl = tx->m_connHdl;
    answer->m_ttudMid = static_cast<int32_t>(tx->m_txId);
    answer->m_callTraceFlag = tx->m_callTraceFlag;
    answer->m_callTraceIndex = tx->m_callTraceIndex;
    // The answer goes back on the transport its request came on: a peer on
    // a stream connection cannot take it as a datagram.
    answer->m_transportType = tx->m_transportType;
    answer->setDetailsForStatistics(static_cast<cSipEvent::eSipEvent>(sipEvent), ok ? "200" : "488", 0u, method);
    SIP_TRACE(SIP_TRC_INFO, "headers: [%s]", answer->m_text.c_str());
    // The transaction owns the answer from here on and may end inside.
    return generateAndProcessEvent(tx, sipEvent, answer);
}

void cSipSplitNodeUpgrade::removeChild(cSipEventHandler* child)
{
    if (child != nullptr && child == static_cast<cSipEventHandler*>(m_transaction))
    {
        m_transaction->m_parent.Set(nullptr);
        m_transaction = nullptr;
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "SN:Child Ptr %p not Tx ptr", static_cast<void*>(child));
}
