// Client transactions: sending the request with its timers, provisional and
// final responses, the ACK of a 3xx-6xx, repeated final responses and the
// operations-log report of received error responses.
#include "OpLog.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipEventData.h"
#include "sipMsg.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipTxHandlers.h"
#include "sipTransactionBase.h"

// Runs the client side of a transaction, from the request to the final response.
// clientUserReqestEvent() takes over the message, sends it and starts the timers; the 1XX handler
// stops or changes them, and the NXX handler ends the exchange, for an INVITE with an ACK on
// 3xx-6xx. Responses are queued to the parent, if there is one. m_sentMsg holds first the request
// and later the ACK, which is what the handler for repeated responses sends again. m_transportType
// decides much of the flow, since UDP needs repeats and a waiting time that reliable transports do
// without.
#define SIPTX_SRC "sipTxClient"

// Picks the fixed timer type for three known lengths. Anything else, such as 5000, becomes the
// variable type, which takes its length from the ms argument of startTimer(), so callers pass the
// duration along with the type.
int determineTimerType(int ms)
{
    switch (ms)
    {
    case 8000:
        return cSipTimer::e8s;
    case 16000:
        return cSipTimer::e16s;
    case 32000:
        return cSipTimer::e32s;
    default:
        return cSipTimer::eVariable;
    }
}

// Starts the two timers that fire part of the way through the life of the request: timerNS when
// switching the source address is enabled, and timerTLS on an existing TLS connection. Both are
// fractions of the overall limit d, so they run out before the transaction itself does.
void setClientPartialTimers(cSipTransactionBase* t)
{
    const cSipMsg* req = t->m_sentMsg;
    const int t1 = sipCmnControl.getT1();
    const bool isDefault = t->m_pbsTimer == 0 && t->m_ocsTimer == 0 && t->m_nonInvTimer == 0;
    // The first timer that is set wins, in this order; with none set the limit is 64 times T1,
    // which is 32000 for a T1 of 500.
    const int d = t->m_pbsTimer != 0   ? t->m_pbsTimer
                  : t->m_ocsTimer != 0 ? t->m_ocsTimer
                  : t->m_nonInvTimer != 0 ? t->m_nonInvTimer
                                          : 64 * t1;
    // Without a saved request the defaults mean no switching, no mutual TLS and no connection, so
    // neither timer is started.
    const bool s = req != nullptr && req->m_switchSourceIpEnabled;
    const bool m = req != nullptr && req->m_connHdl.m_server2server;
    const int c = req != nullptr ? req->m_connHdl.m_connId : -1;
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: ocsTimer=%d, pbsTimer=%d, transportType=%d, switchSrcIp=%d, mTLS=%d, connId=%d",
                t->m_ocsTimer, t->m_pbsTimer, t->m_transportType, s ? 1 : 0, m ? 1 : 0, c);
    // On TLS the switch timer is used only for server to server connections; on other transports
    // the enabled flag is enough.
    if (s && (t->m_transportType != WIB_TT_TLS || m))
    {
        int ns;
        if (t->m_transportType == WIB_TT_UDP)
        {
            // In SIP a request whose interval doubles from T1 is repeated at 1, 3, 7, 15 and 31
            // times T1, and the timer is set 100 before one of these moments. With T1 500, a limit
            // of 8000 gives 7 * 500 - 100 = 3400, and a limit of 32000 gives 15400.
            if (d <= 4 * t1)
                ns = t1 - 100;
            else if (d <= 8 * t1)
                ns = 3 * t1 - 100;
            else if (d <= 16 * t1)
                ns = 7 * t1 - 100;
            else if (d <= 32 * t1)
                ns = 15 * t1 - 100;
            else
                ns = 31 * t1 - 100;
        }
        else if (t->m_transportType == WIB_TT_TCP)
            ns = d / 2;
        else
            ns = c != -1 ? 2 * d / 3 : d / 2;
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Setting Node Switchover Timer for UDP, TCP, or MTLS. Duration=%d", ns);
        t->startTimer(t->timerNS, cSipTimer::eVariable, SIP_TX_TIMER_NS, ns);
    }
    if (t->m_transportType == WIB_TT_TLS && c != -1)
    {
        // Stays -1, meaning no timer, for a TLS request that is not server to server and has a
        // limit of its own.
        int tls = -1;
        if (s && m)
        {
            tls = d / 3;
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Setting TLS Connection Timer for MTLS duplex request, duration=%d",
                        tls);
        }
        else if (m)
        {
            tls = d / 2;
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Set TLS Connection Timer for MTLS simlpex request, duration=%d", tls);
        }
        else if (isDefault)
        {
            tls = d / 2;
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Set TLS Connection Timer for TLS mid-dialog request, duration=%d",
                        tls);
        }
        if (tls >= 0)
            t->startTimer(t->timerTLS, cSipTimer::eVariable, SIP_TX_TIMER_TLS, tls);
    }
}

// Starts the timers for a request that has just been sent. It relies on m_txType, m_transportType
// and m_sentMsg being set already. timerA drives the repeats and is started for UDP only, since a
// reliable transport repeats for itself; timerB limits the whole wait. For other than client types
// it does nothing.
void setClientTimers(cSipTransactionBase* t)
{
    if (t->m_txType == SIP_TX_INV_CLIENT)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Setting Timer A & B for INVITE Client Txn.");
        if (t->m_transportType == WIB_TT_UDP)
        {
            cSipTransactionBase::stopTimer(t->timerA);
            // Keeps the index inside the table. Once the count reaches the maximum, no further
            // repeat is scheduled and only timerB is left to end the wait.
            if (t->m_retransCount < SIP_TX_MAX_RETRANS)
                t->startTimer(t->timerA, cSipTransactionBase::sm_tmr_a_vals[t->m_retransCount], SIP_TX_TIMER_A);
        }
        if (t->m_ocsTimer == 0)
        {
            t->startTimer(t->timerB, cSipTimer::eT1x64, SIP_TX_TIMER_B);
        }
        else
        {
            // Both the type and the length are passed: 8000 selects the fixed type, while 7000
            // selects the variable type, which needs the number.
            t->startTimer(t->timerB, determineTimerType(t->m_ocsTimer), SIP_TX_TIMER_B, t->m_ocsTimer);
            if (t->m_pbsTimer != 0)
                t->startTimer(t->timerPBS, determineTimerType(t->m_pbsTimer), SIP_TX_TIMER_PBS, t->m_pbsTimer);
        }
    }
    else if (t->m_txType == SIP_TX_NONINV_CLIENT)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Setting Timer E & F for non-INVITE Client Txn.");
        if (t->m_transportType == WIB_TT_UDP && t->m_retransCount < SIP_TX_MAX_RETRANS)
            t->startTimer(t->timerA, cSipTransactionBase::sm_tmr_e_vals[t->m_retransCount], SIP_TX_TIMER_E);
        // Same choice as for the INVITE, but with the limit meant for other requests.
        if (t->m_nonInvTimer == 0)
            t->startTimer(t->timerB, cSipTimer::eT1x64, SIP_TX_TIMER_F);
        else
            t->startTimer(t->timerB, determineTimerType(t->m_nonInvTimer), SIP_TX_TIMER_F, t->m_nonInvTimer);
    }
    else
    {
        return;
    }
    setClientPartialTimers(t);
}

namespace
{
// Returns null if the event or its data is missing, so the handlers have a single test. The data
// must be an sSipEventData; the cast does not check it.
sip_msg_struct_t* responseOf(const cSipEvent* e)
{
    return (e != nullptr && e->m_data != nullptr) ? static_cast<sSipEventData*>(e->m_data)->m_msg : nullptr;
}

// Hands a provisional response, or the final one of a non-INVITE request, to the parent with this
// transaction as the source. The source is set before queueing, so the parent finds it there.
// Without a parent the event is not queued, which is no error.
void passToParent(cSipEvent* e, cSipTransactionBase* t)
{
    e->m_sourceHandler = t;
    if (cSipEventHandler* parent = t->m_parent.Get())
    {
        queueEvent(parent, e);
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Sent the event to Parent (%p) for non-INVITE Client Txn.",
                    static_cast<void*>(parent));
    }
    else
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "LVL1:TX-INFO (%s:%d): Unable to find Parent for This Tx (%p)", SIPTX_SRC,
                    __LINE__, static_cast<void*>(t));
    }
}

// Reports an error response to the operations log. Only 4xx to 6xx events get through, and of
// these only the codes isLoggedErrResponse() accepts. It is called after the parent has been
// served, so it has no influence on the course of the transaction.
void clientNetworkNXXResponseLog(cSipEvent* e, cSip* response, cSipTransactionBase* t)
{
    if (t != nullptr && t->m_opLogged)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: already opLogged");
        return;
    }
    if (e == nullptr || response == nullptr || e->m_eventId < cSipEvent::e4XXResponse ||
        e->m_eventId > cSipEvent::e6XXResponse)
        return;
    const int code = response->getStatusCode();
    if (!isLoggedErrResponse(code))
        return;
    response->parseResponseLine();
    const cSipParserInfo* pi = response->getParserInfo();
    std::string dn, ip;
    int port = 0;
    if (pi != nullptr)
    {
        // The parser gives pointers with lengths, so the texts are copied by length and not up to
        // a terminator. Name and address come from the To header, the side that was called, while
        // the port comes from the transaction.
        const sSipUri_spi_t& u = pi->to.uri.sipUri;
        if (u.userText != nullptr && u.userLength > 0)
            dn.assign(u.userText, static_cast<size_t>(u.userLength));
        if (u.hostText != nullptr && u.hostLength > 0)
            ip.assign(u.hostText, static_cast<size_t>(u.hostLength));
    }
    if (t != nullptr)
        port = t->m_targetPort;
    const std::string& callId = response->getCallId();
    const uint64_t methodToken = pi != nullptr ? pi->cseq.methodToken : 0;
    const char* method = methodToken2str(static_cast<unsigned long>(methodToken));
    // A 480 answer to OPTIONS is reported under another facility number than all the other errors.
    const int facility = (code == 480 && pi != nullptr && pi->cseq.method == "OPTIONS") ? 3 : 8;
    const std::string& reason = response->getReasonPhrase();
    OpLogReport(SIPTX_SRC, __LINE__, facility, 2, 2298761,
                "Received SIP error code <%d> (<%s>) from DN = <%s>, IP = <%s:%d>, Call ID = <%s>, Method = <%s>", code,
                reason.c_str(), dn.c_str(), ip.c_str(), port, callId.c_str(), method != nullptr ? method : "");
    SIPTX_TRACE(SIP_TX_TRC_INFO,
                "Received SIP error code <%d> (<%s>) from DN = <%s>, IP = <%s:%d>, Call ID = <%s>, Method = <%s>",
                code, reason.c_str(), dn.c_str(), ip.c_str(), port, callId.c_str(), method != nullptr ? method : "");
}

// Completed after a 3xx-6xx to an INVITE: timer D on UDP (a repeated final
// response is answered with the saved ACK until it runs out), else freed.
void completeInviteClient(cSipTransactionBase* t)
{
    t->m_state = SIP_TX_COMPLETED;
    SIPTX_TRACE(SIP_TX_TRC_INFO,
                "TX-INFO: Setting the state to Completed after recv 3XX-6XX resp for INVITE Client Txn.");
    if (t->m_transportType == WIB_TT_UDP)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO,
                    "TX-INFO: Setting D Timer for unreli trans after recv 3XX-6XX resp for INVITE Client Txn.");
        if (cSipEventHandler* parent = t->m_parent.Get())
        {
            parent->removeChild(t);
            // timerB was stopped when the response came in, so this call starts it as the free
            // timer for a moment; the startTimer() below clears that and sets timer D. After this
            // the parent hears no more from the transaction.
            t->removeParent(true);
        }
        t->startTimer(t->timerB, cSipTimer::e32s, SIP_TX_TIMER_D);
    }
    else
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "Reliable transport - free this transaction.");
        // Deletion goes through an event instead of a direct free(), because the caller still uses
        // the transaction after this function, for the log report.
        generateEvent(t, cSipEvent::eDeleteSelfRequest, nullptr);
    }
}
} // namespace

// Sends the request carried by the event and returns 0 if it went out, otherwise 1. For a client
// transaction the message changes hands: it is stored in m_sentMsg and deleted with the
// transaction. If the data is missing or the type is wrong, the function returns before that and
// the message is not taken over. The timers are started even when sending fails, so the
// transaction does not stay without an end.
int clientUserReqestEvent(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    auto* msg = e != nullptr ? static_cast<cSipMsg*>(e->m_data) : nullptr;
    if (t == nullptr || msg == nullptr)
        return 1;
    if (t->m_txType == SIP_TX_INV_CLIENT)
        t->m_state = SIP_TX_CALLING;
    else if (t->m_txType == SIP_TX_NONINV_CLIENT)
        t->m_state = SIP_TX_TRYING;
    else
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "LVL1:TX-ERROR (%s:%d): Invalid Client Txn Request (%d) received.", SIPTX_SRC,
                    __LINE__, t->m_txType);
        return 1;
    }
    // The event may carry the very message that is stored already; deleting it then would leave
    // msg dangling.
    if (t->m_sentMsg != msg)
        delete t->m_sentMsg;
    t->m_sentMsg = msg;
    // Kept until the transaction ends: its text, not the builder's room.
    msg->m_text.shrinkToFit();
    // Has to be in place before setClientTimers(), which chooses the timers by transport.
    t->m_transportType = msg->m_transportType;
    t->m_connHdl = msg->m_connHdl;
    t->saveDataFromRequest(msg);
    if (sendMsg(msg) == 0)
    {
        setClientTimers(t);
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Request Message successfully sent.");
        return 0;
    }
    // On a TLS connection that is not server to server no second attempt is made. The same event
    // is turned into a transport error and queued to the parent, which can then react before the
    // timers run out.
    if (t->m_transportType == WIB_TT_TLS && !msg->m_connHdl.m_server2server)
    {
        e->m_eventId = cSipEvent::eTransportError;
        e->m_sourceHandler = t;
        if (cSipEventHandler* parent = t->m_parent.Get())
            queueEvent(parent, e);
        setClientTimers(t);
        return 1;
    }
    // One more try from another own address; the request still counts as
    // failed, and the timers end the transaction if nothing answers.
    if (t->hndlSwitchSourceIp_ReSendOnErr())
        sendMsg(t->m_sentMsg);
    setClientTimers(t);
    return 1;
}

// Handles a provisional response: it shows that the request has arrived, so the timers for
// repeating it or trying another way are stopped or slowed down. The response goes to the parent
// in every state, also when it is a repeated one and no timer changes.
int clientNetwork1XXResponseEvent(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    sip_msg_struct_t* r = responseOf(e);
    if (t == nullptr || r == nullptr || r->pSipObject == nullptr)
        return 1;
    const int status = r->pSipObject->getStatusCode();
    if (t->m_txType == SIP_TX_INV_CLIENT)
    {
        if (t->m_state == SIP_TX_CALLING)
        {
            t->checkConnHdlChange(e);
            t->m_state = SIP_TX_PROCEEDING;
            SIPTX_TRACE(SIP_TX_TRC_INFO,
                        "TX-INFO: Clearing Timer A in Calling state, statusCode=%d, ocsTimer=%d, pbsTimer=%d", status,
                        t->m_ocsTimer, t->m_pbsTimer);
            if (t->m_transportType == WIB_TT_UDP)
                cSipTransactionBase::stopTimer(t->timerA);
            // Without an own limit, any provisional response ends the wait of timerB, and the
            // INVITE may then ring without a limit from this timer.
            if (t->m_ocsTimer == 0)
            {
                SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Clearing Timer B, Node Switchover Timer, and TLS Connection "
                                             "Timer in Calling state");
                cSipTransactionBase::stopTimer(t->timerB);
            }
            else
            {
                // A 100 only says that the next hop has the request, so the own limit goes on
                // running. With 100 followed by 180, the first stops timerPBS and leaves timerB,
                // and the second stops timerB in the proceeding branch below.
                if (status != 100)
                {
                    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Clearing Timer B for OCST in Calling state");
                    cSipTransactionBase::stopTimer(t->timerB);
                }
                if (t->m_pbsTimer != 0)
                {
                    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Clearing Timer PBST in Calling state");
                    cSipTransactionBase::stopTimer(t->timerPBS);
                }
            }
            // Stopped for every provisional response, as there is no reason left to change the
            // address or the connection.
            cSipTransactionBase::stopTimer(t->timerNS);
            cSipTransactionBase::stopTimer(t->timerTLS);
        }
        else if (t->m_state == SIP_TX_PROCEEDING && t->m_ocsTimer != 0 && status != 100)
        {
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Clearing Timer B for OCST in Proceeding state");
            cSipTransactionBase::stopTimer(t->timerB);
        }
    }
    else if (t->m_txType == SIP_TX_NONINV_CLIENT)
    {
        if (t->m_state == SIP_TX_TRYING)
        {
            t->m_state = SIP_TX_PROCEEDING;
            // Jumps to the part of the timer E table where all the entries are the same: positions
            // 3 to 9 hold 7, so the repeats stay at one interval from here on. Non-INVITE requests
            // are still repeated after a provisional response, only more slowly, and timerB keeps
            // limiting the whole wait.
            t->m_retransCount = 3;
            if (t->m_transportType == WIB_TT_UDP)
            {
                cSipTransactionBase::stopTimer(t->timerA);
                t->startTimer(t->timerA, cSipTransactionBase::sm_tmr_e_vals[3], SIP_TX_TIMER_E);
            }
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Set Timer E to T2 and Set the state to Proceeding for non-INVITE "
                                         "Client Txn.");
        }
    }
    else
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "LVL1:TX-ERROR (%s:%d): 1XX response rcvd for Invalid Tx Type", SIPTX_SRC,
                    __LINE__);
        return 1;
    }
    passToParent(e, t);
    return 0;
}

// Handles the first final response. Both kinds stop their timers and pass the response on; after
// that a 2xx to an INVITE ends the transaction, a 3xx-6xx to an INVITE is acknowledged from here,
// and other requests only wait for late repeats on UDP. Returns 1 for unusable input or when the
// ACK could not be built or sent.
int clientNetworkNXXResponseEvent(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    sip_msg_struct_t* r = responseOf(e);
    if (t == nullptr || r == nullptr || r->pSipObject == nullptr)
        return 1;
    if (t->m_txType != SIP_TX_INV_CLIENT && t->m_txType != SIP_TX_NONINV_CLIENT)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "LVL1:TX-ERROR (%s:%d): NXX response rcvd for Invalid Tx Type", SIPTX_SRC,
                    __LINE__);
        return 1;
    }
    cSip* response = r->pSipObject;
    // The final response's To carries the peer's tag: the ACK takes it.
    t->m_to = sipTxRawHeaderValue(r->pMsg != nullptr ? r->pMsg : "",
                                  r->pMsg != nullptr ? static_cast<size_t>(r->m_msgLength) : 0, "To", "t");
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Updated the To Header (%s) info in the Txn.", t->m_to.c_str());
    const bool udp = t->m_transportType == WIB_TT_UDP;
    if (t->m_txType == SIP_TX_INV_CLIENT)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Clearing Existing Timer A & B for INVITE Client Txn.");
        if (udp)
            cSipTransactionBase::stopTimer(t->timerA);
        // stopTimer() does nothing for a timer that is not running, so it does not matter which of
        // them were started.
        cSipTransactionBase::stopTimer(t->timerB);
        cSipTransactionBase::stopTimer(t->timerPBS);
        cSipTransactionBase::stopTimer(t->timerNS);
        cSipTransactionBase::stopTimer(t->timerTLS);
        e->m_sourceHandler = t;
        if (cSipEventHandler* parent = t->m_parent.Get())
        {
            t->checkConnHdlChange(e);
            // The event and its response are still read below, for the ACK and the log, so the
            // event must outlive this handler even though it is queued already.
            queueEvent(parent, e);
            SIPTX_TRACE(SIP_TX_TRC_INFO, "Passing the Event to Parent (%p)", static_cast<void*>(parent));
        }
        // In SIP the ACK to a 2xx is not part of the INVITE transaction but is sent by the layer
        // above, so nothing is built here and the transaction can go.
        if (e->m_eventId == cSipEvent::e2XXResponse)
        {
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Freeing Txn Ptr (%p) after recv 2XX resp for INVITE Client Txn.",
                        tx);
            generateEvent(t, cSipEvent::eDeleteSelfRequest, nullptr);
            clientNetworkNXXResponseLog(e, response, t);
            return 0;
        }
        auto* ack = new cSipMsg();
        ack->m_callTraceFlag = (r->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
        ack->m_callTraceIndex = static_cast<uint16_t>(r->m_traceCallId);
        ack->m_ttudMid = static_cast<int32_t>(t->m_txId);
        // The ACK is built while the request is still stored. If that fails, the request stays in
        // m_sentMsg and is deleted with the transaction, and only the unfinished ACK is deleted
        // here.
        if (t->build3XXTo6XXAckMsg(ack, r) != 0)
        {
            delete ack;
            // Nothing to acknowledge with: the transaction ends now instead
            // of waiting for the audit with no timer running.
            generateEvent(t, cSipEvent::eDeleteSelfRequest, nullptr);
            return 1;
        }
        delete t->m_sentMsg;
        // From now on clientNetworkNXXDupRespEvent() repeats the ACK and no longer the request.
        t->m_sentMsg = ack;
        ack->m_text.shrinkToFit();
        const unsigned ep = (r->epType == 3 || r->epType == 4) ? static_cast<unsigned>(r->epId) : 0;
        ack->setDetailsForStatistics(cSipEvent::eSendRequestAck, "ACK",
                                     static_cast<cSipEvent::eSipEvent>(e->m_eventId), ep);
        // The result is kept until the end, because the state change and the log report must take
        // place in both cases.
        const unsigned sent = sendMsg(ack);
        // Completed even when the ACK could not be sent: a repeated final
        // response gets the saved ACK again, and timer D (or the release on a
        // reliable transport) ends the transaction.
        completeInviteClient(t);
        clientNetworkNXXResponseLog(e, response, t);
        return sent == 0 ? 0 : 1;
    }
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Clearing Existing Timer E & F for non-INVITE Client Txn.");
    if (udp)
        cSipTransactionBase::stopTimer(t->timerA);
    cSipTransactionBase::stopTimer(t->timerB);
    cSipTransactionBase::stopTimer(t->timerNS);
    cSipTransactionBase::stopTimer(t->timerTLS);
    passToParent(e, t);
    t->m_state = SIP_TX_COMPLETED;
    // A reliable transport does not deliver the response twice, so there is nothing to wait for.
    if (!udp)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "Reliable transport - free this transaction.");
        generateEvent(t, cSipEvent::eDeleteSelfRequest, nullptr);
    }
    else
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Set Timer K for unreli trans, non-INVITE Client Txn.");
        // Uses timerB, free since it was stopped above. While it runs, the transaction can still
        // be found, and repeated responses reach it to be ignored instead of looking like strays.
        t->startTimer(t->timerB, cSipTimer::eT4, SIP_TX_TIMER_K);
    }
    clientNetworkNXXResponseLog(e, response, t);
    return 0;
}

// Answers a repeated final response. For an INVITE the peer repeats it until an ACK arrives, so
// the stored message is sent again; other requests have no ACK, and the repeat is dropped as a
// success. A missing transaction or message gives 1.
int clientNetworkNXXDupRespEvent(void* event, void* tx)
{
    (void)event;
    auto* t = static_cast<cSipTransactionBase*>(tx);
    if (t == nullptr)
        return 1;
    if (t->m_txType != SIP_TX_INV_CLIENT)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: NXX response rcvd for non-INVITE Tx Type.Ignore It");
        return 0;
    }
    if (t->m_sentMsg == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "LVL1:TX-ERROR (%s:%d): No message present in Tx.", SIPTX_SRC, __LINE__);
        return 1;
    }
    // The result is not used: if this ACK is lost as well, the next repeat of the response leads
    // here again.
    sendMsg(t->m_sentMsg);
    return 0;
}
