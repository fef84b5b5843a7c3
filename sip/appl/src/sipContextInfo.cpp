// Routines kept with the call context: direct answers to requests that
// failed at parse time.
#include "sipContextInfo.h"

#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdio>

int sipSendBadRequestResp(const char* firstLine, sip_msg_struct_t* rec, cSip* sip, const char* reason)
{
    (void)sip;  // the answer copies the request's headers from its text
    if (firstLine == nullptr)
        return 1;
    return sipSendDirectResponse(firstLine, rec, reason, false);
}

void sipHandleSDPErrorAtParse(sip_msg_struct_t* rec, int result)
{
    SIP_TRACE(SIP_TRC_INFO, "SDP parse result %d: answering 488", result);
    sipSendDirectResponse("SIP/2.0 488 Not Acceptable Here", rec, nullptr, false);
}

int cSipContext::checkXlaEndpointAttr(XLA::XlaEpInfoReplyMsg& reply, cSip* msg)
{
    (void)reply;
    (void)msg;
    return 1;
}

void cSipContext::setPeerSrc(const char* src)
{
    std::snprintf(m_peerSrc, sizeof(m_peerSrc), "%s", src != nullptr ? src : "");
}
