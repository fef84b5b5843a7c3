// Mapping of received and sent SIP messages onto the statistics counters:
// by message id (with the CSeq method or the last message of the other
// direction where the id alone does not tell), and by the builder's event,
// status-code text and method.
#include "headerFields.h"
#include "sipCmnTraceAt.h"
#include "sipStatistics.h"

#include <cstring>
#include <iterator>

namespace
{
const char* const SRC = "sipStatistics";

using S = cSipStatistics;
namespace id = sipMsgIdNum;

constexpr int NONE = -1;

// Message ids without a name in sipMsgIdNum.
constexpr int32_t ID_200_INFO = 69, ID_200_UPDATE = 70, ID_200_PRACK = 71;

struct sNameMap
{
    const char* m_name;
    int m_counter;
};

int byName(const sNameMap* map, std::size_t n, const std::string& name)
{
    for (std::size_t i = 0; i < n; ++i)
        if (name == map[i].m_name)
            return map[i].m_counter;
    return NONE;
}
template <std::size_t N>
int byName(const sNameMap (&map)[N], const std::string& name)
{
    return byName(map, N, name);
}

// 200 OK received, by CSeq method.
constexpr sNameMap k200Rcvd[] = {{"INVITE", S::ct200OKForInviteRcvd}, {"BYE", S::ct200OKForByeRcvd},
                                 {"CANCEL", S::ct200OKForCancelRcvd}, {"NOTIFY", S::ct200OKForNotifyRcvd},
                                 {"INFO", S::ct200OKForInfoRcvd},     {"SUBSCRIBE", S::ct200OKForSubsRcvd},
                                 {"PRACK", S::ct200ForPrackRcvd},     {"UPDATE", S::ct200ForUpdateRcvd}};
// 200 OK sent, by CSeq method.
constexpr sNameMap k200Sent[] = {{"INVITE", S::ct200OKForInviteSent}, {"REGISTER", S::ct200OKForRegisterSent},
                                 {"BYE", S::ct200OKForByeSent},       {"INFO", S::ct200OKForInfoSent},
                                 {"SUBSCRIBE", S::ct200OKForSubsSent}, {"NOTIFY", S::ct200OKForNotifySent},
                                 {"CANCEL", S::ct200OKForCancelSent}, {"PRACK", S::ct200ForPrackSent},
                                 {"UPDATE", S::ct200ForUpdateSent}};
// 4xx-6xx of the event-package methods, received and sent.
constexpr sNameMap kErrRcvd[] = {{"REFER", S::ct4xx6xxForReferRcvd},
                                 {"NOTIFY", S::ct4xx6xxForNotifyRcvd},
                                 {"SUBSCRIBE", S::ct4xx6xxForSubsRcvd}};
constexpr sNameMap kErrSent[] = {{"REFER", S::ct4xx6xxForReferSent},
                                 {"SUBSCRIBE", S::ct4xx6xxForSubsSent},
                                 {"NOTIFY", S::ct4xx6xxForNotifySent}};
// Requests sent, by method name.
constexpr sNameMap kMethodSent[] = {{"INVITE", S::ctInviteSent}, {"BYE", S::ctByeSent},
                                    {"CANCEL", S::ctCancelSent}, {"ACK", S::ctAckForInviteSent},
                                    {"INFO", S::ctInfoSent},     {"REFER", S::ctReferSent},
                                    {"SUBSCRIBE", S::ctSubscribeSent}, {"NOTIFY", S::ctNotifySent},
                                    {"PRACK", S::ctPrackSent},   {"UPDATE", S::ctUpdateSent}};

bool isErrorId(int32_t i)
{
    return i == id::R403 || i == id::R422 || i == id::R487 || i == id::R4XX_OTHER || i == id::R5XX_OTHER ||
           i == id::R6XX || i == id::ERROR;
}

// Counters of the final responses of one direction.
struct sFinalCounters
{
    const sNameMap* m_ok;  // 200 by CSeq method
    std::size_t m_okCount;
    const sNameMap* m_err;  // 4xx-6xx of the event-package methods
    std::size_t m_errCount;
    int m_487, m_other5xx, m_other6xx, m_error, m_other4xx;
};
constexpr sFinalCounters kRcvdFinal = {k200Rcvd,          std::size(k200Rcvd),  kErrRcvd,
                                       std::size(kErrRcvd), S::ct487Rcvd,       S::ctOther5xxRcvd,
                                       S::ctOther6xxRcvd,   S::ctErrorRcvd,     S::ctOther4xxRcvd};
constexpr sFinalCounters kSentFinal = {k200Sent,          std::size(k200Sent),  kErrSent,
                                       std::size(kErrSent), S::ct487Sent,       S::ctOther5xxSent,
                                       S::ctOther6xxSent,   S::ctErrorSent,     S::ctOther4xxSent};

// Counter of a 200 or an error response (isErrorId) in one direction.
int finalResponseCounter(int32_t i, const std::string& method, const sFinalCounters& d)
{
    if (i == id::R200)
    {
        const int c = byName(d.m_ok, d.m_okCount, method);
        if (c == NONE)
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: 200OK for un-supported method (method=%s)",
                            method.c_str());
        return c;
    }
    const int c = byName(d.m_err, d.m_errCount, method);
    if (c != NONE)
        return c;
    switch (i)
    {
    case id::R487: return d.m_487;
    case id::R5XX_OTHER: return d.m_other5xx;
    case id::R6XX: return d.m_other6xx;
    case id::ERROR: return d.m_error;
    default: return d.m_other4xx;  // 403, 422 and other 4xx
    }
}

// Requests that are deliberately not counted.
bool traceUncountedMethod(int32_t i)
{
    const char* name = i == id::OPTIONS ? "OPTIONS" : i == id::PUBLISH ? "PUBLISH" : i == id::MESSAGE ? "MESSAGE" : nullptr;
    if (name == nullptr)
        return false;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Statistics are not generated for this msg %s", name);
    return true;
}

// Counter of a received message.
int rcvdCounter(int32_t i, const std::string& method, int code, int32_t lastSent)
{
    switch (i)
    {
    case id::INVITE: return S::ctInviteRcvd;
    case id::PRACK: return S::ctPrackRcvd;
    case id::REGISTER: return S::ctRegisterRcvd;
    case id::INFO: return S::ctInfoRcvd;
    case id::REFER: return S::ctReferRcvd;
    case id::SUBSCRIBE: return S::ctSubscribeRcvd;
    case id::NOTIFY: return S::ctNotifyRcvd;
    case id::BYE: return S::ctByeRcvd;
    case id::CANCEL: return S::ctCancelRcvd;
    case id::UPDATE: return S::ctUpdateRcvd;
    case id::R100: return S::ctTryingRcvd;
    case id::R180: return S::ctRingingRcvd;
    case id::R181:
    case id::R182: return S::ctOther1xxRcvd;
    case id::R183: return S::ctSessionProgressRcvd;
    case id::R202: return S::ctAcceptedRcvd;
    case id::R2XX_OTHER: return S::ctOther2xxRcvd;
    case id::UNSUPPORTED: return S::ctUnsupportedMethod;
    case id::R300: return code == 300 ? S::ctMultipleChoicesRcvd : S::ctOther3xxRcvd;
    case id::R301: return S::ct301Rcvd;
    case id::R302: return S::ct302Rcvd;
    case id::R3XX_OTHER: return S::ctOther3xxRcvd;
    case id::ACK:
        // An ACK is counted by the response it acknowledges.
        if (lastSent == id::R200 || lastSent == id::R202 || lastSent == id::R2XX_OTHER ||
            (lastSent >= id::R300 && lastSent <= id::R3XX_OTHER) || lastSent == S::NO_MSG_ID)
            return S::ctAckForInviteRcvd;
        if (lastSent == id::R487)
            return S::ctAckForCancelRcvd;
        if (isErrorId(lastSent))
            return S::ctAckForErrorRcvd;
        if (lastSent >= ID_200_INFO && lastSent <= ID_200_PRACK)
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                            "SIPSTATS: Statistics are generated for ACK msg (200OK for INFO, UPDATE or PRACK (%d))",
                            lastSent);
        else
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: ACK for un-supported method (lastSent=%d)", lastSent);
        return NONE;
    default: break;
    }
    if (i == id::R200 || isErrorId(i))
        return finalResponseCounter(i, method, kRcvdFinal);
    if (!traceUncountedMethod(i))
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Statistics are not generated for this msg (Msgid=%d)", i);
    return NONE;
}

// Counter of a sent request by id.
int methodSentCounter(int32_t i, int32_t lastRcvd)
{
    switch (i)
    {
    case id::INVITE: return S::ctInviteSent;
    case id::PRACK: return S::ctPrackSent;
    case id::INFO: return S::ctInfoSent;
    case id::REFER: return S::ctReferSent;
    case id::SUBSCRIBE: return S::ctSubscribeSent;
    case id::NOTIFY: return S::ctNotifySent;
    case id::BYE: return S::ctByeSent;
    case id::CANCEL: return S::ctCancelSent;
    case id::UPDATE: return S::ctUpdateSent;
    case id::ACK:
        if (lastRcvd == id::R200 || lastRcvd == id::R202 || lastRcvd == id::R2XX_OTHER)
            return S::ctAckForInviteSent;
        if (lastRcvd == id::R487)
            return S::ctAckForCancelSent;
        if (isErrorId(lastRcvd))
            return S::ctAckForErrorSent;
        if (lastRcvd >= id::R300 && lastRcvd <= id::R3XX_OTHER)
            return S::ctAckFor3xxSent;
        if (lastRcvd >= ID_200_INFO && lastRcvd <= ID_200_PRACK)
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO,
                            "SIPSTATS: Statistics are generated for ACK msg (200OK for INFO, UPDATE or PRACK (%d))",
                            lastRcvd);
        else
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: ACK for un-supported method (lastRcvdMsg=%d)",
                            lastRcvd);
        return NONE;
    default: break;
    }
    if (!traceUncountedMethod(i))
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Statistics are not generated for this msg (MsgId=%d)", i);
    return NONE;
}

// Counter of a sent response by id.
int responseSentCounter(const std::string& method, int32_t i)
{
    switch (i)
    {
    case id::R100: return S::ctTryingSent;
    case id::R180: return S::ctRingingSent;
    case id::R181:
    case id::R182: return S::ctOther1xxSent;
    case id::R183: return S::ctSessionProgressSent;
    case ID_200_UPDATE: return S::ct200ForUpdateSent;
    case id::R2XX_OTHER: return S::ctOther2xxSent;
    case id::R300:
    case id::R301:
    case id::R302:
    case id::R3XX_OTHER: return S::ctOther3xxSent;
    default: break;
    }
    if (i == id::R200 || isErrorId(i))
        return finalResponseCounter(i, method, kSentFinal);
    // 202 among them: counted from the builder's details only.
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Statistics are not generated for this msg (MsgId=%d)", i);
    return NONE;
}

// Counter of a sent response by event, status-code text and method.
int responseSentByEvent(int event, const std::string& code, const std::string& method)
{
    switch (event)
    {
    case cSipEvent::eSend1XX:
        if (code == "100")
            return S::ctTryingSent;
        if (code == "180")
            return S::ctRingingSent;
        if (code == "183")
            return S::ctSessionProgressSent;
        return S::ctOther1xxSent;
    case cSipEvent::eSend2XX:
        if (code == "202")
            return S::ctAcceptedSent;
        if (code == "200")
        {
            const int c = byName(k200Sent, method);
            if (c == NONE)
                SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: 200OK for un-supported method (method=%s)",
                                method.c_str());
            return c;
        }
        return S::ctOther2xxSent;
    case cSipEvent::eSend3XX: return S::ctOther3xxSent;
    case cSipEvent::eSend4XX:
    case cSipEvent::eSend5XX:
    case cSipEvent::eSend6XX:
    {
        const int c = byName(kErrSent, method);
        if (c != NONE)
            return c;
        if (code == "487")
            return S::ct487Sent;
        switch (code.empty() ? '\0' : code[0])
        {
        case '4': return S::ctOther4xxSent;
        case '5': return S::ctOther5xxSent;
        case '6': return S::ctOther6xxSent;
        default: return S::ctErrorSent;
        }
    }
    default: break;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Statistics are not generated for this msg (event=%d)", event);
    return NONE;
}

// CSeq method of a parsed message; "" without parse data.
std::string cseqMethod(cSip* msg)
{
    cSipParserInfo* pi = msg != nullptr ? msg->getParserInfo() : nullptr;
    if (pi == nullptr)
        return std::string();
    if (pi->cseq.present == 0)
        msg->parseCseq();
    return pi->cseq.present != 0 ? pi->cseq.method : std::string();
}
} // namespace

void cSipStatistics::addNumSipMsgRcvd(eSipMsgId msgId, const std::string& method, int statusCode,
                                      unsigned endpointId, eSipMsgId lastSent)
{
    const int c = rcvdCounter(msgId, method, statusCode, lastSent);
    if (c != NONE)
        incrementCounter(static_cast<CounterType>(c), endpointId);
}

void cSipStatistics::addNumSipMsgRcvd(cSip* msg, unsigned endpointId, eSipMsgId lastSent)
{
    const int code = msg != nullptr ? msg->getStatusCode() : 0;
    addNumSipMsgRcvd(sipGetMsgID(msg, true), cseqMethod(msg), code, endpointId, lastSent);
}

void cSipStatistics::addNumSipMsgRcvd(eSipMsgId msgId)
{
    addNumSipMsgRcvd(msgId, std::string(), 0, 0, static_cast<eSipMsgId>(NO_MSG_ID));
}

void cSipStatistics::addNumSipMsgSent(eSipMsgId msgId, const std::string& method, eSipMsgId lastRcvd,
                                      unsigned endpointId)
{
    const int32_t i = msgId;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "sipStatistics:(Msgid=%d)", i);
    if ((i >= id::R100 && i <= id::R183) || i == id::R200 || (i >= id::R202 && i <= id::R422) ||
        i == id::R487 || i == id::ERROR || (i >= id::R300 && i <= id::R3XX_OTHER))
    {
        addNumResponseSent(method, msgId, endpointId);
    }
    else if (i == id::INVITE || i == id::PRACK || i == id::OPTIONS || (i >= id::INFO && i <= id::MESSAGE))
    {
        addNumMethodSent(msgId, lastRcvd, endpointId);
    }
    else if (i == id::R4XX_OTHER || i == id::R5XX_OTHER || i == id::R6XX)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "SIPSTATS: Statistics generated for 4xx,5xx,6xx");
        addNumResponseSent(method, msgId, endpointId);
    }
    else
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Statistics are not generated for this msg (MsgId=%d)", i);
    }
}

void cSipStatistics::addNumSipMsgSent(cSip* msg, eSipMsgId lastRcvd, unsigned endpointId)
{
    addNumSipMsgSent(sipGetMsgID(msg, true), cseqMethod(msg), lastRcvd, endpointId);
}

void cSipStatistics::addNumMethodSent(eSipMsgId msgId, eSipMsgId lastRcvd, unsigned endpointId)
{
    const int c = methodSentCounter(msgId, lastRcvd);
    if (c != NONE)
        incrementCounter(static_cast<CounterType>(c), endpointId);
}

void cSipStatistics::addNumResponseSent(const std::string& method, eSipMsgId msgId, unsigned endpointId)
{
    const int c = responseSentCounter(method, msgId);
    if (c != NONE)
        incrementCounter(static_cast<CounterType>(c), endpointId);
}

void cSipStatistics::addNumResponseSent(cSip* msg, eSipMsgId msgId, unsigned endpointId)
{
    const int32_t i = msgId;
    const bool needsMethod = i == id::R200 || isErrorId(i);
    addNumResponseSent(needsMethod ? cseqMethod(msg) : std::string(), msgId, endpointId);
}

void cSipStatistics::addNumSipMsgSent(cSipEvent::eSipEvent event, const std::string& text, const std::string& text2,
                                      unsigned endpointId)
{
    switch (event)
    {
    case cSipEvent::eSendRequest:
    case cSipEvent::eSendRequestAck: addNumMethodSent(text, endpointId); return;
    case cSipEvent::eSend1XX:
    case cSipEvent::eSend2XX:
    case cSipEvent::eSend3XX:
    case cSipEvent::eSend4XX:
    case cSipEvent::eSend5XX:
    case cSipEvent::eSend6XX:
        if (text2.empty())
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "ERROR (%s:%d): Method name expected for this resp counter", SRC,
                            __LINE__);
        else
            addNumResponseSent(event, text, text2, endpointId);
        return;
    default: break;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Statistics are not generated for this msg (ev=%d)",
                    static_cast<int>(event));
}

void cSipStatistics::addNumSipMsgSent(cSipEvent::eSipEvent event, const std::string& method,
                                      cSipEvent::eSipEvent event2, unsigned endpointId)
{
    if (event != cSipEvent::eSendRequestAck || method != "ACK")
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Cannot Count this event");
        return;
    }
    if (event2 == cSipEvent::e3XXResponse)
        incrementCounter(ctAckFor3xxSent, endpointId);
    else if (event2 >= cSipEvent::e4XXResponse && event2 <= cSipEvent::e6XXResponse)
        incrementCounter(ctAckForErrorSent, endpointId);
    else
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Cannot Count this event");
}

void cSipStatistics::addNumMethodSent(const std::string& method, unsigned endpointId)
{
    const int c = byName(kMethodSent, method);
    if (c == NONE)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Statistics are not generated for this msg (method=%s)",
                        method.c_str());
        return;
    }
    incrementCounter(static_cast<CounterType>(c), endpointId);
}

void cSipStatistics::addNumResponseSent(cSipEvent::eSipEvent event, const std::string& code,
                                        const std::string& method, unsigned endpointId)
{
    const int c = responseSentByEvent(event, code, method);
    if (c != NONE)
        incrementCounter(static_cast<CounterType>(c), endpointId);
}
