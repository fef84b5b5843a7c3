// Mapping of received and sent SIP messages onto the statistics counters:
// by message id (with the CSeq method or the last message of the other
// direction where the id alone does not tell), and by the builder's event,
// status-code text and method.
#include "headerFields.h"
#include "sipCmnTraceAt.h"
#include "sipStatistics.h"

#include <cstring>
#include <iterator>
#include <string_view>

namespace
{
const char* const SRC = "sipStatistics";

using S = cSipStatistics;
namespace id = sipMsgIdNum;

constexpr int NONE = -1;

// Message ids without a name in sipMsgIdNum.
constexpr int32_t ID_200_INFO = 69, ID_200_UPDATE = 70, ID_200_PRACK = 71;

// Names as views: a look-up compares lengths first, with no call a name.
struct sNameMap
{
    std::string_view m_name;
    int m_counter;
};

int byName(const sNameMap* map, std::size_t n, std::string_view name)
{
    for (std::size_t i = 0; i < n; ++i)
        if (name == map[i].m_name)
            return map[i].m_counter;
    return NONE;
}
template <std::size_t N>
int byName(const sNameMap (&map)[N], std::string_view name)
{
    return byName(map, N, name);
}

// 200 OK received, by CSeq method.
constexpr sNameMap k200Rcvd[] = {{"INVITE", S::num200ForInvRcvd}, {"BYE", S::num200ForByeRcvd},
                                 {"CANCEL", S::num200ForCancelRcvd}, {"NOTIFY", S::num200ForNotifyRcvd},
                                 {"INFO", S::num200ForInfoRcvd},     {"SUBSCRIBE", S::num200ForSubscribeRcvd},
                                 {"PRACK", S::num200ForPrackRcvd},     {"UPDATE", S::num200ForUpdateRcvd}};
// 200 OK sent, by CSeq method.
constexpr sNameMap k200Sent[] = {{"INVITE", S::num200ForInvSent}, {"REGISTER", S::num200ForRegSent},
                                 {"BYE", S::num200ForByeSent},       {"INFO", S::num200ForInfoSent},
                                 {"SUBSCRIBE", S::num200ForSubscribeSent}, {"NOTIFY", S::num200ForNotifySent},
                                 {"CANCEL", S::num200ForCancelSent}, {"PRACK", S::num200ForPrackSent},
                                 {"UPDATE", S::num200ForUpdateSent}};
// 4xx-6xx of the event-package methods, received and sent.
constexpr sNameMap kErrRcvd[] = {{"REFER", S::num4XX6XXForReferRcvd},
                                 {"NOTIFY", S::num4XX6XXForNotifyRcvd},
                                 {"SUBSCRIBE", S::num4XX6XXForSubscribeRcvd}};
constexpr sNameMap kErrSent[] = {{"REFER", S::num4XX6XXForReferSent},
                                 {"SUBSCRIBE", S::num4XX6XXForSubscribeSent},
                                 {"NOTIFY", S::num4XX6XXForNotifySent}};
// Requests sent, by method name.
constexpr sNameMap kMethodSent[] = {{"INVITE", S::numInviteSent}, {"BYE", S::numByeSent},
                                    {"CANCEL", S::numCancelSent}, {"ACK", S::numAckForInvSent},
                                    {"INFO", S::numInfoSent},     {"REFER", S::numReferSent},
                                    {"SUBSCRIBE", S::numSubscribeSent}, {"NOTIFY", S::numNotifySent},
                                    {"PRACK", S::numPrackSent},   {"UPDATE", S::numUpdateSent}};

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
                                       std::size(kErrRcvd), S::num487Rcvd,       S::numOther5xxRcvd,
                                       S::numOther6xxRcvd,   S::numErrorRcvd,     S::numOther4xxRcvd};
constexpr sFinalCounters kSentFinal = {k200Sent,          std::size(k200Sent),  kErrSent,
                                       std::size(kErrSent), S::num487Sent,       S::numOther5xxSent,
                                       S::numOther6xxSent,   S::numErrorSent,     S::numOther4xxSent};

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
    case id::INVITE: return S::numInviteRcvd;
    case id::PRACK: return S::numPrackRcvd;
    case id::REGISTER: return S::numRegisterRcvd;
    case id::INFO: return S::numInfoRcvd;
    case id::REFER: return S::numReferRcvd;
    case id::SUBSCRIBE: return S::numSubscribeRcvd;
    case id::NOTIFY: return S::numNotifyRcvd;
    case id::BYE: return S::numByeRcvd;
    case id::CANCEL: return S::numCancelRcvd;
    case id::UPDATE: return S::numUpdateRcvd;
    case id::R100: return S::numTryingRcvd;
    case id::R180: return S::numRingingRcvd;
    case id::R181:
    case id::R182: return S::numOther1xxRcvd;
    case id::R183: return S::numSessionProgressRcvd;
    case id::R202: return S::num202AcceptedRcvd;
    case id::R2XX_OTHER: return S::numOther2xxRcvd;
    case id::UNSUPPORTED: return S::numUnsupportedMethod;
    case id::R300: return code == 300 ? S::numMultipleChoicesRcvd : S::numOther3xxRcvd;
    case id::R301: return S::num301Rcvd;
    case id::R302: return S::num302Rcvd;
    case id::R3XX_OTHER: return S::numOther3xxRcvd;
    case id::ACK:
        // An ACK is counted by the response it acknowledges.
        if (lastSent == id::R200 || lastSent == id::R202 || lastSent == id::R2XX_OTHER ||
            (lastSent >= id::R300 && lastSent <= id::R3XX_OTHER) || lastSent == S::NO_MSG_ID)
            return S::numAckForInvRcvd;
        if (lastSent == id::R487)
            return S::numAckForCancelRcvd;
        if (isErrorId(lastSent))
            return S::numAckForErrRcvd;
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
    case id::INVITE: return S::numInviteSent;
    case id::PRACK: return S::numPrackSent;
    case id::INFO: return S::numInfoSent;
    case id::REFER: return S::numReferSent;
    case id::SUBSCRIBE: return S::numSubscribeSent;
    case id::NOTIFY: return S::numNotifySent;
    case id::BYE: return S::numByeSent;
    case id::CANCEL: return S::numCancelSent;
    case id::UPDATE: return S::numUpdateSent;
    case id::ACK:
        if (lastRcvd == id::R200 || lastRcvd == id::R202 || lastRcvd == id::R2XX_OTHER)
            return S::numAckForInvSent;
        if (lastRcvd == id::R487)
            return S::numAckForCancelSent;
        if (isErrorId(lastRcvd))
            return S::numAckForErrSent;
        if (lastRcvd >= id::R300 && lastRcvd <= id::R3XX_OTHER)
            return S::numAckFor3xxSent;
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
    case id::R100: return S::numTryingSent;
    case id::R180: return S::numRingingSent;
    case id::R181:
    case id::R182: return S::numOther1xxSent;
    case id::R183: return S::numSessionProgressSent;
    case ID_200_UPDATE: return S::num200ForUpdateSent;
    case id::R2XX_OTHER: return S::numOther2xxSent;
    case id::R300:
    case id::R301:
    case id::R302:
    case id::R3XX_OTHER: return S::numOther3xxSent;
    default: break;
    }
    if (i == id::R200 || isErrorId(i))
        return finalResponseCounter(i, method, kSentFinal);
    // 202 among them: counted from the builder's details only.
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: Statistics are not generated for this msg (MsgId=%d)", i);
    return NONE;
}

// Counter of a sent response by event, status-code text and method.
int responseSentByEvent(int event, std::string_view code, const std::string& method)
{
    switch (event)
    {
    case cSipEvent::eSend1XX:
        if (code == "100")
            return S::numTryingSent;
        if (code == "180")
            return S::numRingingSent;
        if (code == "183")
            return S::numSessionProgressSent;
        return S::numOther1xxSent;
    case cSipEvent::eSend2XX:
        if (code == "202")
            return S::num202AcceptedSent;
        if (code == "200")
        {
            const int c = byName(k200Sent, method);
            if (c == NONE)
                SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIPSTATS: 200OK for un-supported method (method=%s)",
                                method.c_str());
            return c;
        }
        return S::numOther2xxSent;
    case cSipEvent::eSend3XX: return S::numOther3xxSent;
    case cSipEvent::eSend4XX:
    case cSipEvent::eSend5XX:
    case cSipEvent::eSend6XX:
    {
        const int c = byName(kErrSent, method);
        if (c != NONE)
            return c;
        if (code == "487")
            return S::num487Sent;
        switch (code.empty() ? '\0' : code[0])
        {
        case '4': return S::numOther4xxSent;
        case '5': return S::numOther5xxSent;
        case '6': return S::numOther6xxSent;
        default: return S::numErrorSent;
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
        incrementCounter(numAckFor3xxSent, endpointId);
    else if (event2 >= cSipEvent::e4XXResponse && event2 <= cSipEvent::e6XXResponse)
        incrementCounter(numAckForErrSent, endpointId);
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
