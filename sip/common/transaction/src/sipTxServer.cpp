// Server transactions: request intake with 100 Trying and authentication,
// repeated requests (and looped ones), the responses of the parent, their
// retransmission timers and the ACK.
#include "OpLog.h"
#include "headerFields.h"
#include "sipBaseAuth.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipDASyncData.h"
#include "sipEventData.h"
#include "sipMsg.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipTxHandlers.h"
#include "sipTransactionBase.h"

#include <cstring>
#include <strings.h>

#define SIPTX_SRC "sipTxServer"

namespace
{
sip_msg_struct_t* requestOf(const cSipEvent* e)
{
    return (e != nullptr && e->m_data != nullptr) ? static_cast<sSipEventData*>(e->m_data)->m_msg : nullptr;
}

unsigned statsEndpoint(const sip_msg_struct_t* q)
{
    return (q != nullptr && (q->epType == 3 || q->epType == 4)) ? static_cast<unsigned>(q->epId) : 0;
}

bool isMobileClient(sip_msg_struct_t* q)
{
    cSip* sip = q->pSipObject;
    if (sip == nullptr)
        return false;
    if (sip->eventExists() && sip->getEventType() == "x-brandel-mobile")
        return true;
    sip->parseXbrandelYRVO();
    const cSipParserInfo* pi = sip->getParserInfo();
    if (pi != nullptr && pi->xBrandelYrvo.present != 0 && pi->xBrandelYrvo.result == 0)
        return true;
    return isDeviceMobile(sip);
}

// Frees a transaction that may still be in Init: Terminated takes the delete
// request where Init would drop it and leave the transaction to the audit.
void raiseDelete(cSipTransactionBase* t)
{
    if (t->m_state == SIP_TX_INIT)
        t->m_state = SIP_TX_TERMINATED;
    generateEvent(t, cSipEvent::eDeleteSelfRequest, nullptr);
}

// The Call-ID text of a sent message: its recorded line, else searched.
std::string callIdOf(const cSipMsg& msg)
{
    const char* text = msg.m_text.c_str();
    const bool recorded = msg.m_callIdLen > 11 && msg.m_callIdLen - 12 < 128;
    if (msg.m_callIdLen != 0 && (!recorded || msg.m_callIdPos + msg.m_callIdLen > msg.m_text.length))
        SIPTX_TRACE(SIP_TX_TRC_ERROR,
                    "TX-ERROR: Inconsistent callId data in SIP message object, pMsgData=%p, pCallId=%p, callIdLen=%d",
                    static_cast<const void*>(text),
                    static_cast<const void*>(msg.m_callIdPos < msg.m_text.length ? text + msg.m_callIdPos : nullptr),
                    static_cast<int>(msg.m_callIdLen));
    if (recorded && msg.m_callIdPos + msg.m_callIdLen <= msg.m_text.length)
    {
        std::string line(text + msg.m_callIdPos, msg.m_callIdLen);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
        {
            size_t s = colon + 1;
            while (s < line.size() && line[s] == ' ')
                ++s;
            size_t e = line.find_first_of("\r\n", s);
            return line.substr(s, e == std::string::npos ? std::string::npos : e - s);
        }
    }
    for (const char* p = text; *p != '\0'; ++p)
        if (strncasecmp(p, "Call-ID: ", 9) == 0)
        {
            const char* s = p + 9;
            const char* e = s + std::strcspn(s, "\r\n");
            return std::string(s, e);
        }
    return std::string();
}

void serverUserNXXResponseLog(cSipEvent* e, cSipTransactionBase* t)
{
    if (t == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "NULL transaction");
        return;
    }
    if (t->m_opLogged)
    {
        SIPTX_TRACE(SIP_TX_TRC_DETAIL, "TX-DETAIL: already opLogged");
        return;
    }
    if (t->m_sentMsg == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "NULL message in transaction");
        return;
    }
    const int code = t->m_sentMsg->m_msgId;
    if (e == nullptr || e->m_eventId < cSipEvent::eSend4XX || e->m_eventId > cSipEvent::eSend6XX ||
        !isLoggedErrResponse(code))
        return;
    const std::string callId = callIdOf(*t->m_sentMsg);
    std::string dn;
    const size_t colon = t->m_from.find(':');
    if (colon != std::string::npos)
    {
        const size_t at = t->m_from.find('@', colon + 1);
        if (at != std::string::npos)
            dn = t->m_from.substr(colon + 1, at - colon - 1);
    }
    const char* fmt = "Sent SIP error code <%d> (<%s>) to DN = <%s>, IP = <%s:%d>, Call ID = <%s>, Method = <%s>. %s";
    // Each status code is an event of its own; the address and Call-ID are
    // what varies from one answer to the next.
    const std::string codeKey = std::to_string(code);
    OpLogReportKeyed(SIPTX_SRC, __LINE__, 8, 2, 2298781, codeKey.c_str(), fmt, code,
                     sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(code)), dn.c_str(), t->m_sentMsg->m_host.c_str(),
                     t->m_sentMsg->m_port, callId.c_str(), t->m_method, t->m_dn.c_str());
    SIPTX_TRACE(SIP_TX_TRC_INFO,
                "Sent SIP error code <%d> (<%s>) to DN = <%s>, IP = <%s:%d>, Call ID = <%s>, Method = <%s>. %s", code,
                sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(code)), dn.c_str(), t->m_sentMsg->m_host.c_str(),
                t->m_sentMsg->m_port, callId.c_str(), t->m_method, t->m_dn.c_str());
}

// The new message replaces the saved one (the transaction owns it).
void keepSent(cSipTransactionBase* t, cSipMsg* msg)
{
    if (t->m_sentMsg != msg)
    {
        delete t->m_sentMsg;
        t->m_sentMsg = msg;
    }
    // Kept until the transaction ends (32 s after a final response over
    // UDP): only its text, not the builder's room.
    if (msg != nullptr)
        msg->m_text.shrinkToFit();
}
} // namespace

int serverNetworkRequestEvent(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    sip_msg_struct_t* q = requestOf(e);
    if (t == nullptr || q == nullptr || q->pSipObject == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "LVL1:TX-ERROR: Server Request Event without request data");
        return 1;
    }
    // Every line of the intake carries the request's call trace.
    const bool ct = (q->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const int tid = static_cast<int>(q->m_traceCallId);
    // What the transaction keeps of its request is saved first, whatever
    // its type turns out to be.
    t->saveDataFromRequest(q);
    if (t->m_txType != SIP_TX_INV_SERVER && t->m_txType != SIP_TX_NONINV_SERVER)
    {
        SIPTX_CALL_TRACE(SIP_TX_TRC_ERROR, ct, tid,
                         "LVL1:TX-ERROR: Server Request Event rcvd invalid Tx Type (%d) [0=InvClient, 1=InvServer, "
                         "2=NonInvClient, 3=NonInvServer, 4=Unknown]",
                         t->m_txType);
        return 1;
    }
    // Before the 100 goes out: a caller that had it waits without
    // retransmitting, so whoever answers it later needs this.
    if (t->m_txType == SIP_TX_INV_SERVER)
        if (cSipEventHandler* parent = t->m_parent.Get(); parent != nullptr)
            parent->keepInviteAnswer(*t);
    const unsigned ep = statsEndpoint(q);

    if (t->m_txType == SIP_TX_INV_SERVER)
    {
        auto* trying = new cSipMsg();
        trying->m_ttudMid = static_cast<int32_t>(t->m_txId);
        t->buildTryingMsg(trying, q);
        trying->setDetailsForStatistics(cSipEvent::eSend1XX, "100", ep, "INVITE");
        keepSent(t, trying);
        if (sendMsg(trying) != 0)
        {
            SIPTX_CALL_TRACE(SIP_TX_TRC_ERROR, ct, tid,
                             "LVL1:TXN-ERROR (%s:%d): Unable to send 100 Trying message.", SIPTX_SRC, __LINE__);
            releaseResourcesAfterChallenge(q, t);
            raiseDelete(t);
            return 1;
        }
        t->m_state = SIP_TX_PROCEEDING;
    }
    else
    {
        t->m_state = SIP_TX_TRYING;
    }

    // A REGISTER carries the data-sync block the authentication fills with
    // the user, realm and HA1 that go along in the registration request.
    if (q->m_daSyncData == nullptr && q->pSipObject->getMethodToken() == SIP_TOKEN_REGISTER)
        q->m_daSyncData = new sDASyncData();

    const cSipCmnControl::sAuthSettings& auth = sipCmnControl.auth();
    const bool sso = auth.m_enableSSOAuthentication;
    bool check = sso || sipCmnControl.isAuthEnabled();
    if (!check && auth.m_yrvoMutualAuth && isMobileClient(q))
        check = true;
    if (!check)
    {
        SIPTX_CALL_TRACE(SIP_TX_TRC_DETAIL, ct, tid, "TX-DETAIL: AuthEnabled = %d is VytFalse",
                         sipCmnControl.isAuthEnabled() ? 1 : 0);
    }
    else if ((q->m_flags2 & sip_msg_struct_t::FLAG2_DIGEST_CHECKED) != 0)
    {
        SIPTX_CALL_TRACE(SIP_TX_TRC_DETAIL, ct, tid, "TX-DETAIL: digest check already passed");
    }
    else if (!shouldByPassMsg(q))
    {
        cSipBaseAuth checker;
        std::string response;
        std::string authInfo;
        auto* data = static_cast<sSipEventData*>(e->m_data);
        char* key = data->m_authKey[0] != '\0' ? data->m_authKey : nullptr;
        int rc;
        if (sso && q->ssoDocBody != nullptr)
            rc = checker.AuthenticateSSOBody(q, response);
        else if (sso && (q->m_flags2 & sip_msg_struct_t::FLAG2_ACCESS_TOKEN) != 0)
            rc = checker.AuthenticateAccessToken(q, response);
        else
            rc = checker.AuthenticateRequest(q, response, authInfo, key) ? 1 : 0;
        if (rc == 0)
        {
            if (!authInfo.empty())
                t->m_authInfo = authInfo;
        }
        else
        {
            auto* refusal = new cSipMsg();
            if (t->m_parent.Get() != nullptr)
                releaseResourcesAfterChallenge(q, t);
            refusal->m_text.assign(response.data(), response.size());
            refusal->m_transportType = t->m_transportType;
            refusal->m_connHdl = t->m_connHdl;
            refusal->m_ttudMid = static_cast<int32_t>(t->m_txId);
            refusal->m_callTraceFlag = ct;
            refusal->m_callTraceIndex = static_cast<uint16_t>(tid);
            refusal->m_msgId = checker.m_responseCode;
            const std::string code = std::to_string(checker.m_responseCode);
            const char* method = methodToken2str(static_cast<unsigned long>(q->pSipObject->getMethodToken()));
            refusal->setDetailsForStatistics(cSipEvent::eSend4XX, code, ep, method != nullptr ? method : "");
            SIPTX_CALL_TRACE(SIP_TX_TRC_DETAIL, ct, tid,
                             "TX-DETAIL: Response Message has transport Type %d, connHdl:0x%x-%d, ttudMid=%d",
                             refusal->m_transportType, static_cast<unsigned>(refusal->m_connHdl.m_connId),
                             refusal->m_connHdl.m_connPath, refusal->m_ttudMid);
            SIPTX_CALL_TRACE(SIP_TX_TRC_DETAIL, ct, tid, "TX-DETAIL: Method in response is %s. msgCode in stats is %s.",
                             method != nullptr ? method : "", code.c_str());
            cSipEvent send;
            send.m_eventId = cSipEvent::eSend4XX;
            send.m_data = refusal;
            serverUserNXXResponseEvent(&send, t);
            // The request event itself is not passed on: its creator keeps it.
            return 0;
        }
    }

    cSipEventHandler* parent = t->m_parent.Get();
    if (parent == nullptr)
        return 1;
    e->m_sourceHandler = t;
    if (queueEvent(parent, e) != 0)
        return 1;
    SIPTX_CALL_TRACE(SIP_TX_TRC_DETAIL, ct, tid, "TX-DETAIL: Successfully passed the event ptr (%p) to the TU (%p).",
                     event, static_cast<void*>(parent));
    return 0;
}

int serverNetworkDupReqEvent(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    if (e == nullptr || t == nullptr)
        return 1;
    if (t->m_txType == SIP_TX_INV_CLIENT || t->m_txType == SIP_TX_NONINV_CLIENT)
    {
        sip_msg_struct_t* q = requestOf(e);
        if (q == nullptr || q->pMsg == nullptr)
            return 1;
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Looped request is detected. Sending 482 response");
        char headers[32768];
        const unsigned n = extractResponseHeaders(q->pMsg, static_cast<unsigned long>(q->m_msgLength), headers,
                                                  sizeof(headers), false);
        if (n == 0xFFFFFFFFu)
            return 0;  // nothing usable to answer with
        std::string text = "SIP/2.0 482 Loop Detected\r\n";
        text.append(headers, n);
        text += "Content-Length: 0\r\n\r\n";
        cSipMsg msg;
        msg.m_text.assign(text.data(), text.size());
        msg.m_msgId = 482;
        msg.m_host = t->m_targetHost;
        msg.m_port = t->m_targetPort;
        msg.m_transportType = t->m_transportType;
        msg.m_connHdl = t->m_connHdl;
        msg.m_ttudMid = -1;
        msg.m_callTraceFlag = (q->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
        msg.m_callTraceIndex = static_cast<uint16_t>(q->m_traceCallId);
        const char* method =
            q->pSipObject != nullptr ? methodToken2str(static_cast<unsigned long>(q->pSipObject->getMethodToken()))
                                     : "";
        msg.setDetailsForStatistics(cSipEvent::eSend4XX, "482", statsEndpoint(q), method != nullptr ? method : "");
        SIPTX_TRACE(SIP_TX_TRC_DETAIL,
                    "TX-DETAIL: Message %d for method %s, will be sent to Addr (%s) and port (%d) connHdl:0x%x-%d",
                    msg.m_msgId, method != nullptr ? method : "", msg.m_host.c_str(), msg.m_port,
                    static_cast<unsigned>(msg.m_connHdl.m_connId), msg.m_connHdl.m_connPath);
        sendMsg(&msg);
        return 0;
    }
    if (t->m_sentMsg == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Dup Request msg rcvd, No resp present in Tx .");
        return 0;
    }
    if (sendMsg(t->m_sentMsg) != 0)
        return 1;
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Dup Request msg rcvd, Send back Earlier Resp.");
    return 0;
}

int serverUser1XXResponseEvent(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    auto* msg = e != nullptr ? static_cast<cSipMsg*>(e->m_data) : nullptr;
    if (t == nullptr || msg == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-ERROR event data is NULL.");
        return 1;
    }
    if (t->m_txType == SIP_TX_NONINV_SERVER)
    {
        if (t->m_state == SIP_TX_TRYING)
        {
            t->m_state = SIP_TX_PROCEEDING;
            SIPTX_TRACE(SIP_TX_TRC_DETAIL, "TX-DETAIL: Setting the state to Proceeding for non-INVITE Server Txn.");
        }
    }
    else if (t->m_txType != SIP_TX_INV_SERVER)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "LVL1:TX-ERROR (%s:%d): Invalid Client Txn (%d) rcvd.", SIPTX_SRC, __LINE__,
                    t->m_txType);
        return 1;
    }
    keepSent(t, msg);
    msg->m_host = t->m_targetHost;
    msg->m_port = t->m_targetPort != 0 ? t->m_targetPort
                                       : protocolDefaultPortInt(static_cast<transportType_t>(t->m_transportType),
                                                                false, XLA::CONTACT_ADDR_IPV4);
    if (sendMsg(msg) != 0)
        return 1;
    SIPTX_TRACE(SIP_TX_TRC_DETAIL, "TX-DETAIL: successfully sent 1XX response message for non-INVITE Server Txn.");
    return 0;
}

int serverUserNXXResponseEvent(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    if (t == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-ERROR  pTx = NULL.");
        return 1;
    }
    if (e == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-ERROR  event = NULL.");
        return 1;
    }
    auto* msg = static_cast<cSipMsg*>(e->m_data);
    if (msg == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-ERROR event data is NULL.");
        return 1;
    }
    if (t->m_txType != SIP_TX_INV_SERVER && t->m_txType != SIP_TX_NONINV_SERVER)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-ERROR (%s:%d): Non server (%d) event rcvd.", SIPTX_SRC, __LINE__,
                    t->m_txType);
        return 1;
    }
    t->m_state = SIP_TX_COMPLETED;
    bool release = false;
    if (t->m_txType == SIP_TX_INV_SERVER)
    {
        if (e->m_eventId == cSipEvent::eSend2XX)
        {
            SIPTX_TRACE(SIP_TX_TRC_DETAIL, "TX-DETAIL: For INVITE Server Txn, will free TX.");
            release = true;
        }
        else
        {
            if (t->m_transportType == WIB_TT_UDP)
            {
                SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Setting G Timer for Unreliable Trans for INVITE Server Txn.");
                cSipTransactionBase::stopTimer(t->timerA);
                if (t->m_retransCount < SIP_TX_MAX_RETRANS)
                    t->startTimer(t->timerA, cSipTransactionBase::sm_tmr_g_vals[t->m_retransCount], SIP_TX_TIMER_G);
            }
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Setting H Timer for INVITE Server Txn.");
            t->startTimer(t->timerB, cSipTimer::eT1x64, SIP_TX_TIMER_H);
        }
    }
    else
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Setting non-INVITE Server Tx state to Completed.");
        if (t->m_transportType == WIB_TT_UDP)
        {
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Setting J Timer for Unreliable Trans for non-INVITE Server Txn.");
            t->startTimer(t->timerB, cSipTimer::eT1x64, SIP_TX_TIMER_J);
        }
        else if (t->m_count > 1 &&
                 enumTransportType(t->m_vias[t->m_count - 1 < 14 ? t->m_count - 1 : 0].m_protocol) == WIB_TT_UDP)
        {
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: starting timer-J for partially reliable transport");
            t->startTimer(t->timerB, cSipTimer::eT1x64, SIP_TX_TIMER_J);
        }
        else
        {
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: For non-INVITE Server Txn & reliable transp, will free TX.");
            release = true;
        }
    }
    keepSent(t, msg);
    msg->m_host = t->m_targetHost;
    msg->m_port = t->m_targetPort;
    msg->m_connHdl = t->m_connHdl;
    SIPTX_TRACE(SIP_TX_TRC_DETAIL,
                "TX-DETAIL: Message %d for method %s, will be sent to Addr (%s) and port (%d) connHdl:0x%x-%d",
                msg->m_msgId, t->m_method, msg->m_host.c_str(), msg->m_port,
                static_cast<unsigned>(msg->m_connHdl.m_connId), msg->m_connHdl.m_connPath);
    SIPTX_TRACE(SIP_TX_TRC_DETAIL, "DETAIL: traceId= %d", static_cast<int>(msg->m_callTraceIndex));
    const int rc = sendMsg(msg) != 0 ? 1 : 0;
    // The final answer is on the wire: its parent no longer keeps what a
    // process taking the INVITE over would answer it with.
    if (rc == 0 && t->m_txType == SIP_TX_INV_SERVER)
        if (cSipEventHandler* parent = t->m_parent.Get(); parent != nullptr)
            parent->inviteAnswerSent();
    // The delete request is queued, not run here: the transaction is still
    // there for the error report, which comes last.
    if (release)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "Free the Txn (%p)", tx);
        generateEvent(t, cSipEvent::eDeleteSelfRequest, nullptr);
    }
    if (rc == 0)
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Successfully sent the response message to the network.");
    serverUserNXXResponseLog(e, t);
    return rc;
}

int serverNetworkAckEvent(void* event, void* tx)
{
    (void)event;
    auto* t = static_cast<cSipTransactionBase*>(tx);
    if (t == nullptr)
        return 1;
    cSipTransactionBase::stopTimer(t->timerA);
    cSipTransactionBase::stopTimer(t->timerB);
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Cleared G & H Timers.");
    if (t->m_transportType == WIB_TT_UDP)
    {
        t->startTimer(t->timerB, cSipTimer::eT4, SIP_TX_TIMER_I);
        t->m_state = SIP_TX_CONFIRMED;
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: Setting Timer I and State to Confirmed for INVITE Server Txn.");
    }
    else
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: For INVITE Server Txn & reliable transp Free the Txn (%p)", tx);
        raiseDelete(t);
    }
    return 0;
}
