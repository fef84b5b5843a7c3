// Per-call data that comes from outside the SIP messages: the privacy
// setting of a non-subscriber endpoint's profile and the user-initiated
// trace id that a phone sends to switch tracing of its calls on or off.
#include "OpLog.h"
#include "OpRttCallTrace.h"
#include "RssSubscriber.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace
{
// One above the accepted range of 0 to 3, so it cannot be mistaken for a usable setting. A failed
// read and an out-of-range value both end in it.
constexpr int kPrivacyUnknown = 4;
constexpr unsigned kUserTraceEvent = 2294251;
constexpr int kUserTraceFacility = 19;
constexpr int kUserTraceSeverity = 2;

// Copies by length, so the text needs no terminator at that point. A null pointer or a length of 0
// or less gives an empty string; a negative length must not reach the cast, where it would become
// a huge size.
std::string part(const char* text, int32_t length)
{
    return text != nullptr && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}
} // namespace

int getEndpointPrivacy(int32_t profileId)
{
    int privacy = kPrivacyUnknown;
    const int rc = RSS::SubSvcTblModifier::readEpProfilePrivacy(profileId, privacy);
    if (rc == RSS::RSS_NO_SUCH_SUBSCRIBER)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Profile not found. ID = %d", "getEndpointPrivacy", profileId);
        return kPrivacyUnknown;
    }
    if (rc != RSS::RSS_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to retrieve data from RSS. Reply = %d, EP profile = %d",
                  "getEndpointPrivacy", rc, profileId);
        return kPrivacyUnknown;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) EP Privacy settting read from RSS = %d", "getEndpointPrivacy", privacy);
    // The stored number is checked before it is passed on: a 2 is returned as it is, while a 7 or
    // a -1 becomes 4.
    return privacy >= 0 && privacy <= 3 ? privacy : kPrivacyUnknown;
}

// The result is left in m_traceIdHdr. The return value is 0 on every path, so it does not tell the
// caller whether tracing was started or refused.
int cSipContext::sipUpdateUserInitiatedRTTTraceId(cSip* msg)
{
    const bool traced = isCallTraced();
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return 0;
    cSipParserInfo* pi = msg->getParserInfo();
    // The header is parsed on demand, and this has to come before the test of its present flag
    // below.
    if (!pi->xBrandelTraceId.parsed)
        msg->parseXBrandelTraceId();
    std::string value = pi->xBrandelTraceId.present ? pi->xBrandelTraceId.text : std::string();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "xBrandelTraceId: User Initiated TraceID is %s", value.c_str());
    // "Start-" and "Stop-" first differ at index 2, 'a' against 'o', so that one character
    // decides. The size test comes first to keep value[2] in range, and it also sends empty or
    // shorter text into this branch.
    if (value.size() < 3 || std::tolower(static_cast<unsigned char>(value[2])) != 'a')
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "xBrandelTraceId: Receive User initiated Trace request with Stop- prefix");
    else
    {
        const int answer = OpRttCheckUserInitiatedTrace(1, value.c_str());
        const char* status = answer == 0 ? "UAGATE requested and RTT process initated successfully"
                                         : "UAGATE requested and RTT process failed to initiate";
        if (!pi->from.parsed)
            msg->parseFrom();
        const std::string fromUser = part(pi->from.uri.sipUri.userText, pi->from.uri.sipUri.userLength);
        char addr[64] = {};
        m_peerAddress.getIPAddressText(addr, sizeof addr);
        const char* const format = "User has initiated RTT tracing for Trace-ID=%s. %s from device ip:port=%s:%d, "
                                   "DN=%s and RTT process return code=%d.";
        OpLogReport(__FILE_NAME__, __LINE__, kUserTraceFacility, kUserTraceSeverity, kUserTraceEvent, format,
                    value.c_str(), status, addr, static_cast<int>(m_peerPort), fromUser.c_str(), answer);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "User has initiated RTT tracing for Trace-ID=%s. %s from device ip:port=%s:%d, DN=%s and RTT "
                       "process return code=%d.",
                       value.c_str(), status, addr, static_cast<int>(m_peerPort), fromUser.c_str(), answer);
        // A start that the trace service refused travels on as a stop.
        if (answer != 0 && value.compare(0, 6, "Start-") == 0)
            value = "Stop-" + value.substr(6);
    }
    // By now a refused "Start-77" has become "Stop-77". An empty value leaves the earlier header
    // text in place, and at most 64 characters are taken.
    if (!value.empty())
        std::snprintf(m_traceIdHdr, sizeof m_traceIdHdr, "%.64s", value.c_str());
    return 0;
}
