// The transaction state table, the event entry of a transaction and the
// actions that belong to no side: unexpected events, the delete request,
// transport errors and resending on a new connection.
#include "sipCmnSend.h"
#include "sipEventData.h"
#include "sipMsg.h"
#include "sipQMessage.h"
#include "sipTxHandlers.h"
#include "sipTransactionBase.h"

#include <cstring>

#define SIPTX_SRC "sipTxStateTable"

namespace
{
constexpr int DEF = -1;  // default event of the table, end mark of each row set

constexpr sStateEvent TxEventForForInit[] = {
    {cSipEvent::eRequest, serverNetworkRequestEvent},
    {cSipEvent::eRequestAck, serverNetworkAckEvent},
    {cSipEvent::eSendRequest, clientUserReqestEvent},
    {DEF, txHandleUnexpectedEvents},
};
constexpr sStateEvent TxEventForTrying[] = {
    {cSipEvent::eRequest, serverNetworkDupReqEvent},
    {cSipEvent::e1XXResponse, clientNetwork1XXResponseEvent},
    {cSipEvent::e2XXResponse, clientNetworkNXXResponseEvent},
    {cSipEvent::e3XXResponse, clientNetworkNXXResponseEvent},
    {cSipEvent::e4XXResponse, clientNetworkNXXResponseEvent},
    {cSipEvent::e5XXResponse, clientNetworkNXXResponseEvent},
    {cSipEvent::e6XXResponse, clientNetworkNXXResponseEvent},
    {cSipEvent::eSend1XX, serverUser1XXResponseEvent},
    {cSipEvent::eSend2XX, serverUserNXXResponseEvent},
    {cSipEvent::eSend3XX, serverUserNXXResponseEvent},
    {cSipEvent::eSend4XX, serverUserNXXResponseEvent},
    {cSipEvent::eSend5XX, serverUserNXXResponseEvent},
    {cSipEvent::eSend6XX, serverUserNXXResponseEvent},
    {cSipEvent::eTimerExpired, timerExpiredEvent},
    {cSipEvent::eDeleteSelfRequest, txDeleteRequestEvent},
    {cSipEvent::eTransportError, txHandleTransportErrorEvent},
    {cSipEvent::eResendMsgWNewConnHdl, txHandleResendMsgWNewConnHdlEvent},
    {DEF, txHandleUnexpectedEvents},
};
constexpr sStateEvent TxEventForCalling[] = {
    {cSipEvent::e1XXResponse, clientNetwork1XXResponseEvent},
    {cSipEvent::e2XXResponse, clientNetworkNXXResponseEvent},
    {cSipEvent::e3XXResponse, clientNetworkNXXResponseEvent},
    {cSipEvent::e4XXResponse, clientNetworkNXXResponseEvent},
    {cSipEvent::e5XXResponse, clientNetworkNXXResponseEvent},
    {cSipEvent::e6XXResponse, clientNetworkNXXResponseEvent},
    {cSipEvent::eTimerExpired, timerExpiredEvent},
    {cSipEvent::eDeleteSelfRequest, txDeleteRequestEvent},
    {cSipEvent::eTransportError, txHandleTransportErrorEvent},
    {cSipEvent::eResendMsgWNewConnHdl, txHandleResendMsgWNewConnHdlEvent},
    {DEF, txHandleUnexpectedEvents},
};
// Proceeding carries the same rows as Trying.
constexpr const auto& TxEventForProceeding = TxEventForTrying;
constexpr sStateEvent TxEventForCompleted[] = {
    {cSipEvent::eRequest, serverNetworkDupReqEvent},
    {cSipEvent::eRequestAck, serverNetworkAckEvent},
    {cSipEvent::e2XXResponse, txHandleUnexpectedEvents},
    {cSipEvent::e3XXResponse, clientNetworkNXXDupRespEvent},
    {cSipEvent::e4XXResponse, clientNetworkNXXDupRespEvent},
    {cSipEvent::e5XXResponse, clientNetworkNXXDupRespEvent},
    {cSipEvent::e6XXResponse, clientNetworkNXXDupRespEvent},
    {cSipEvent::eTimerExpired, timerExpiredEvent},
    {cSipEvent::eDeleteSelfRequest, txDeleteRequestEvent},
    {cSipEvent::eTransportError, txHandleTransportErrorEvent},
    {cSipEvent::eResendMsgWNewConnHdl, txHandleResendMsgWNewConnHdlEvent},
    {DEF, txHandleUnexpectedEvents},
};
constexpr sStateEvent TxEventForTerminated[] = {
    {cSipEvent::eDeleteSelfRequest, txDeleteRequestEvent},
    {DEF, txHandleUnexpectedEvents},
};
constexpr sStateEvent TxEventForConfirmed[] = {
    {cSipEvent::eTimerExpired, timerExpiredEvent},
    {cSipEvent::eDeleteSelfRequest, txDeleteRequestEvent},
    {DEF, txHandleUnexpectedEvents},
};

static_assert(actionTableIsValid(TxEventForForInit, DEF));
static_assert(actionTableIsValid(TxEventForTrying, DEF));
static_assert(actionTableIsValid(TxEventForCalling, DEF));
static_assert(actionTableIsValid(TxEventForCompleted, DEF));
static_assert(actionTableIsValid(TxEventForTerminated, DEF));
static_assert(actionTableIsValid(TxEventForConfirmed, DEF));

constexpr sStateEvent sipTxStateTable[] = {
    {SIP_TX_INIT, TxEventForForInit},
    {SIP_TX_TRYING, TxEventForTrying},
    {SIP_TX_PROCEEDING, TxEventForProceeding},
    {SIP_TX_CALLING, TxEventForCalling},
    {SIP_TX_COMPLETED, TxEventForCompleted},
    {SIP_TX_CONFIRMED, TxEventForConfirmed},
    {SIP_TX_TERMINATED, TxEventForTerminated},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
static_assert(stateTableIsValid(sipTxStateTable, DEF));

bool carriesMessageData(int32_t id)
{
    return (id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
           (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived);
}
} // namespace

const cStateEventMachine SipTxStateEngine(sipTxStateTable, "uagate-tx-fsm", DEF, nullptr);

int cSipTransactionBase::process_event(cSipEvent& event)
{
    SIPTX_TRACE(SIP_TX_TRC_ENTRY_EXIT, "=>ENTER %s", "cSipTransactionBase::process_event");
    event.m_transaction = this;
    if (carriesMessageData(event.m_eventId) && event.m_data != nullptr)
        static_cast<sSipEventData*>(event.m_data)->m_transaction = this;
    // The action may free this transaction: nothing of it is read after exe.
    const int rc = SipTxStateEngine.exe(m_state, event.m_eventId, &event, this);
    if (rc != 0)
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-ERROR (%s:%d): Error while handling the function in Tx State m/c.",
                    SIPTX_SRC, __LINE__);
    return rc;
}

int txHandleUnexpectedEvents(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    if (e == nullptr || t == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-ERROR (%s:%d): Event or Tx Ptr is NULL.", SIPTX_SRC, __LINE__);
        return 1;
    }
    SIPTX_TRACE(SIP_TX_TRC_DETAIL, "TX-DETAIL: Event ptr (%p) Event Rcvd (%d) and Tx ptr (%p)", event, e->m_eventId,
                tx);
    SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-ERROR: Unexpected event (%d) rcvd in state (%d) ", e->m_eventId, t->m_state);
    return 0;
}

int txDeleteRequestEvent(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    if (e == nullptr || t == nullptr || e->m_eventId != cSipEvent::eDeleteSelfRequest)
        return 1;
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Received Delete Self Request, freeing tx %p", tx);
    // The request itself is the drain's (or its creator's) to delete.
    t->free(false);
    return 0;
}

namespace
{
// A UDP request that a transport refused for want of the listening point to
// send from (a transport started again holds none until the process has
// registered its listening points there again) is as lost on the way: while
// the transaction is not answered its timers send it again, and end it when
// nothing answers.
bool lostOnTheWay(const cSipEvent& e, const cSipTransactionBase& t)
{
    if (e.m_data == nullptr || t.m_sentMsg == nullptr || t.m_transportType != WIB_TT_UDP)
        return false;
    const bool unanswered = (t.m_txType == SIP_TX_INV_CLIENT && t.m_state == SIP_TX_CALLING) ||
                            (t.m_txType == SIP_TX_NONINV_CLIENT &&
                             (t.m_state == SIP_TX_TRYING || t.m_state == SIP_TX_PROCEEDING));
    if (!unanswered)
        return false;
    ttudError_t report{};
    std::memcpy(&report, e.m_data, sizeof report);
    return report.reason == TTUD_ERR_NOT_REGISTERED;
}
} // namespace

int txHandleTransportErrorEvent(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    if (t == nullptr || e == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-INFO: Received transport error for no txn pTx[%p] ", tx);
        return 1;
    }
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Received transport error tx %p", tx);
    if (lostOnTheWay(*e, *t))
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO,
                    "TX-INFO: tx %p: the transport holds no listening point to send from yet; the request is sent "
                    "again by its timers",
                    tx);
        return 0;
    }
    cSipTransactionBase::stopTimer(t->timerNS);
    if (t->m_sentMsg != nullptr &&
        (t->m_transportType != WIB_TT_TLS || t->m_sentMsg->m_connHdl.m_server2server) &&
        t->hndlSwitchSourceIp_ReSendOnErr() && sendMsg(t->m_sentMsg) == 0)
        return 0;
    cSipTransactionBase::stopTimer(t->timerTLS);
    if (cSipEventHandler* parent = t->m_parent.Get())
    {
        e->m_sourceHandler = t;
        queueEvent(parent, e);
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Received transport error tx %p queued the even to parent[%p] type[%d]",
                    tx, static_cast<void*>(parent), static_cast<int>(t->m_parent.GetType()));
    }
    else
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Received transport error tx %p has no parent parent", tx);
    }
    return 0;
}

bool cSipTransactionBase::hndlSwitchSourceIp_ReSendOnErr()
{
    if (m_sentMsg == nullptr)
        return false;
    if (m_sentMsg->m_switchSourceIpEnabled)
        return m_sentMsg->change2nextPath();
    SIPTX_CALL_TRACE(SIP_TX_TRC_INFO, m_sentMsg->m_callTraceFlag, m_sentMsg->m_callTraceIndex,
                     "ttud path cannot be changed for connHdl 0x%x-%d.",
                     static_cast<unsigned>(m_sentMsg->m_connHdl.m_connId), m_sentMsg->m_connHdl.m_connPath);
    return false;
}

int txHandleResendMsgWNewConnHdlEvent(void* event, void* tx)
{
    (void)event;
    auto* t = static_cast<cSipTransactionBase*>(tx);
    if (t == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-INFO: resend msg with new connHdl no txn pTx[%p] ", tx);
        return 1;
    }
    if (t->m_sentMsg == nullptr)
        return 0;
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: resend msg with new connHdl tx %p", tx);
    t->m_sentMsg->updateMyTopVia(t->m_sentMsg->m_connHdl);
    t->m_sentMsg->updateMyContact(t->m_sentMsg->m_connHdl);
    sendMsg(t->m_sentMsg);
    ++t->m_sentMsg->m_switchSourceIpInfo.m_switchCount;
    return 0;
}

void cSipTransactionBase::checkConnHdlChange(cSipEvent* event)
{
    if (event == nullptr || event->m_data == nullptr || m_sentMsg == nullptr)
        return;
    auto* data = static_cast<sSipEventData*>(event->m_data);
    const sip_msg_struct_t* msg = data->m_msg;
    if (msg == nullptr)
        return;
    const cConnHdl& h = msg->m_connHdl;
    if (h.m_connId == m_connHdl.m_connId && h.m_connPath == m_connHdl.m_connPath &&
        h.m_server2server == m_connHdl.m_server2server)
        return;
    if (m_sentMsg->m_pathLocked)
        SIPTX_CALL_TRACE(SIP_TX_TRC_INFO, m_sentMsg->m_callTraceFlag, m_sentMsg->m_callTraceIndex,
                         "this is a warning ttud path is changed unexpected");
    if (cSipEventHandler* parent = m_parent.Get())
    {
        m_connHdl = h;
        SIPTX_CALL_TRACE(SIP_TX_TRC_INFO, m_sentMsg->m_callTraceFlag, m_sentMsg->m_callTraceIndex,
                         "ttud path is changed");
        generateEvent(parent, cSipEvent::eUpdateConnHdl, data);
    }
}
