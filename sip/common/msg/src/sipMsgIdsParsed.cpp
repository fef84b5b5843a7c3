// Event number and event id of a parsed message, from its start line.
#include "headerFields.h"
#include "sipCmnTraceAt.h"
#include "sipEvent.h"
#include "sipMsgIds.h"

eSipMsgId sipGetMsgID(cSip* msg, bool flag)
{
    cSipParserInfo* pi = (msg != nullptr) ? msg->getParserInfo() : nullptr;
    if (pi == nullptr || (pi->requestLineUsable == 0 && pi->isResponse == 0))
    {
        SIPCMN_TRACE_AT("sipMsgIds", SIPCMN_TRC_ERROR,
                        "Invalid msgType - neither Request nor Response - in cSip object");
        return static_cast<eSipMsgId>(sipMsgIdNum::ERROR);
    }
    if (pi->requestLineUsable != 0)
        return methodToken2sipEventId(static_cast<unsigned>(pi->methodToken), flag);
    return respCode2sipEventId(pi->statusCode, flag);
}

cSipEvent::eSipEvent getEventId(cSip* msg)
{
    cSipParserInfo* pi = (msg != nullptr) ? msg->getParserInfo() : nullptr;
    if (pi == nullptr || (pi->requestLineUsable == 0 && pi->isResponse == 0))
    {
        SIPCMN_TRACE_AT("sipEvent", SIPCMN_TRC_INFO, "neither request nor response: %d:%d", 0, 0);
        return cSipEvent::eUnk;
    }
    if (pi->requestLineUsable != 0)
        return sipGetMsgID(msg, false) == sipMsgIdNum::ACK ? cSipEvent::eRequestAck : cSipEvent::eRequest;
    const int code = pi->statusCode;
    if (code < 100 || code > 699)
        return cSipEvent::eUnk;
    return static_cast<cSipEvent::eSipEvent>(cSipEvent::e1XXResponse + (code / 100 - 1));
}
