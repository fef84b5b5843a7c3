// Stateless answers to requests refused before any transaction, dialog or
// application exists: the response is made from the request's own header
// lines (edited), sent straight to the transport process and logged.
#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipCmnContact.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipNNIAppl.h"
#include "sipPartnerCopy.h"
#include "sipQMessage.h"
#include "sipSessionTimer.h"
#include "sipStatelessToTag.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "sipViaParts.h"
#include "sipWarningHeader.h"

#include <cctype>
#include <cstring>
#include <string>

namespace
{
// Edits a copy of the request's header lines into a response and sends it. sipSendBadRequestResp
// does the work for the two functions after it, which only choose status line and reason. It
// gathers new header lines apart from the copied ones, strips or rewrites the copied lines, adds a
// To tag, joins the parts and hands the text to the transport before logging it. The status text
// steers the special cases, so callers must pass the exact constants to get them. Two small text
// helpers close the file.
constexpr std::size_t kMaxResponseText = 32767;

// Compared as whole strings: "SIP/2.0 400 Bad Request (SDP Parse Error)" does not equal this one
// and gets none of its special handling.
const char* const kBadRequest = "SIP/2.0 400 Bad Request";
const char* const kServiceUnavailable = "SIP/2.0 503 Service Unavailable";
const char* const kUnsupportedMedia = "SIP/2.0 415 Unsupported Media Type";
const char* const kIntervalTooSmall = "SIP/2.0 422 Session Interval Too Small";
// Has no line end; the place that uses it appends CR LF.
const char* const kFullAccept = "Accept: application/sdp, application/isup, application/simple-message-summary, MIME/*";

// Removes the first header line of that name; true when one was there.
bool removeHeader(std::string& headers, const char* name) { return findAndReplaceHdr(headers, name, "") == 0; }

void removeEvery(std::string& headers, const char* name)
{
    // Each pass takes out one line, and the loop ends when findAndReplaceHdr reports that none was
    // found.
    while (removeHeader(headers, name))
    {
    }
}

// A case-sensitive text search. The colon in the argument matters: "Allow:" does not match
// "Allow-Events:".
bool holds(const std::string& headers, const char* text) { return headers.find(text) != std::string::npos; }

// The own address kind that matches the request URI's host: an IPv4 or
// IPv6 literal, else one of the node's configured DNS SRV names, else a
// host name.
XLA::ContactAddrType addrKindOf(cSip* sip)
{
    cSipParserInfo* pi = sip != nullptr ? sip->getParserInfo() : nullptr;
    // Without a parsed request or a host in its URI, the kind is IPv4.
    if (pi == nullptr || pi->requestUri.sipUri.hostLength <= 0)
        return XLA::CONTACT_ADDR_IPV4;
    std::string host(pi->requestUri.sipUri.hostText, static_cast<std::size_t>(pi->requestUri.sipUri.hostLength));
    // An IPv6 literal stands in brackets in a URI and is examined without them; the size test
    // leaves a bare "[]" alone.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return versionToContactType(cMsgIPAddress::getIPAddressVersion(host.c_str()), true, host);
}

bool isMethod(cSip* sip, uint64_t token) { return sip != nullptr && sip->getMethodToken() == token; }
} // namespace

// Returns 0 when the transport took the response, else 1. sip may be null; steps that need the
// parsed request are then skipped. The port in rec may be changed on the way.
int sipSendBadRequestResp(const char* firstLine, sip_msg_struct_t* rec, cSip* sip, const char* reason,
                          const char* toTag)
{
    if (firstLine == nullptr || rec == nullptr || rec->pMsg == nullptr)
        return 1;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const std::string text(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength > 0 ? rec->m_msgLength : 0));
    std::string headers;
    getOnlySipHdrPartFromSipMsg(text.c_str(), headers);
    if (headers.empty())
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId,
                       "ERROR: while splitting the message in to SIP and SDP parts.");
        return 1;
    }
    // A lone CR or a NUL inside a received line never reaches the answer.
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (headers[i] == '\0' || (headers[i] == '\r' && (i + 1 >= headers.size() || headers[i + 1] != '\n')))
            headers[i] = ' ';

    // Kept unchanged for the comparisons below, because statusLine may grow by the parser's error
    // text.
    const std::string status(firstLine);
    std::string statusLine = status;
    // Lines collected here are not touched by the removals below, which work on the copied headers
    // alone.
    std::string added;
    bool removeAccept = status == kBadRequest;
    cSipParserInfo* pi = sip != nullptr ? sip->getParserInfo() : nullptr;
    if (status == kBadRequest && pi != nullptr && (pi->errCode != 0 || !pi->errText.empty()))
    {
        // With errText "bad Via" the line becomes "SIP/2.0 400 Bad Request (bad Via)"; an error
        // code without text leaves it as it is.
        if (!pi->errText.empty())
            statusLine += " (" + pi->errText + ")";
        // The configured reason of a corrupt request, for every method but
        // NOTIFY.
        if (!isMethod(sip, SIP_TOKEN_NOTIFY))
        {
            std::string reasonHdr;
            cSipNNIAppl::sipConstructReasonHeaderFromReasonId(reasonHdr, sipControl.m_start.sipExceptionCorruptInvite,
                                                              true, true);
            added += reasonHdr;
        }
    }
    if (status == kServiceUnavailable && sip != nullptr)
    {
        // A refused SUBSCRIBE is told to wait 120 seconds, any other method 1 second.
        if (isMethod(sip, SIP_TOKEN_SUBSCRIBE))
            constructRetryAfterHeader(added, 120, "", true);
        else
            constructRetryAfterHeader(added, 1, nullptr, true);
    }
    if (reason != nullptr && reason[0] != '\0')
        constructWarningHeader(added, WARN_MISCELLANEOUS, reason, addrKindOf(sip), true);
    if (status == kUnsupportedMedia && sip != nullptr)
    {
        const cSipContext* ctx = rec->pSipCtx;
        // This flag is filled by setXlaEndpointAttributes from the endpoint's data; without a
        // context it counts as off.
        const bool qsigMark = ctx != nullptr && ctx->m_bits.m_xlaEpAttrSipQSupported != 0;
        if ((rec->m_flags & sip_msg_struct_t::FLAG_QSIG_STATE) == 0 || qsigMark)
        {
            added += kFullAccept;
            added += "\r\n";
            // The full list went into added, so the request's own Accept line has to go or the
            // answer would carry two.
            removeAccept = true;
        }
        else if (holds(headers, "Accept:"))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId, "LVL1:INFO:Modifying Accept header");
            // removeAccept stays false on this path, so the narrowed line survives the removals
            // below.
            findAndReplaceHdr(headers, "Accept", "Accept: application/sdp\r\n");
        }
        else if (findAndReplaceHdr(headers, "Content-Length", "Accept: application/sdp\r\n") == 0)
            headers += "Content-Length: 0\r\n";
    }
    // Only this answer keeps a Min-SE line, holding the node's minimum; for all others the
    // request's line is removed further down.
    const bool minSeAnswer = status == kIntervalTooSmall && isMethod(sip, SIP_TOKEN_INVITE);
    if (minSeAnswer)
    {
        const std::string minSe =
            "Min-SE: " + std::to_string(cSipSessionTimer::getDefaultSessionTimerMin(rec->pSipCtx)) + "\r\n";
        if (findAndReplaceHdr(headers, "Min-SE", minSe) == 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId, "LVL1:INFO:Modifying Min-SE header");
        else
            headers += minSe;
    }
    // A request without an Allow line gets none in its answer.
    if (holds(headers, "Allow:"))
        findAndReplaceHdr(headers, "Allow",
                          "Allow: REGISTER, INVITE, ACK, BYE, CANCEL, NOTIFY, REFER, OPTIONS, UPDATE, INFO\r\n");

    // The body is not copied, so the length must be 0 and the headers describing the body go too.
    findAndReplaceHdr(headers, "Content-Length", "Content-Length: 0\r\n");
    for (const char* name : {"Content-Type", "Replaces", "Allow-Events", "Max-Forwards"})
        removeHeader(headers, name);
    if (removeAccept)
        removeHeader(headers, "Accept");
    for (const char* name : {"Contact", "Supported", "Session-Expires"})
        removeHeader(headers, name);
    if (!minSeAnswer)
        removeHeader(headers, "Min-SE");
    for (const char* name : {"Event", "Subscription-State"})
        removeHeader(headers, name);
    // These headers may occur on several lines, so removing the first would not be enough.
    for (const char* name : {"Record-Route", "Route", "Diversion"})
        removeEvery(headers, name);
    for (const char* name : {"Authorization", "User-Agent", "X-Brandel-Call-Type"})
        removeHeader(headers, name);

    // A request without a To tag gets one in its answer.
    if (status.compare(0, 11, "SIP/2.0 100") != 0)
    {
        // The caller's tag wins over the stateless one. A 100 answer does not come here and gets
        // no tag.
        if (toTag != nullptr && toTag[0] != '\0')
            sipAddToTag(headers, toTag);
        else
            sipAddStatelessToTag(headers);
    }
    // The copied headers end with their own CR LF; the last one forms the empty line that closes
    // the header part.
    std::string out = statusLine + "\r\n" + added + headers + "\r\n";
    // A response cut short would carry broken headers: it is not sent.
    if (out.size() > kMaxResponseText)
    {
        // A text of 32767 characters still goes out, one of 32768 does not.
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId,
                       "LVL1:ERROR: response of %zu characters does not fit; not sent.", out.size());
        return 1;
    }
    if (sip != nullptr && sip->getParserInfo() != nullptr)
    {
        sip->parseVia();
        // The answer goes to the port named in the topmost Via; without one, the port already in
        // rec stays.
        if (const sipp_via* top = sipparts::via(*sip, 0); top != nullptr && top->host.port != 0)
            rec->m_remoteAddr.m_port = static_cast<uint16_t>(top->host.port);
    }

    const int sent = sipSendResponseTextToTransport(rec, out);
    char addr[IP_ADDRESS_TEXT_SIZE] = {};
    rec->m_remoteAddr.m_addr.getIPAddressText(addr, sizeof addr);
    // Logged whether or not the send succeeded, with the port as it stands after the Via step.
    sipLogBadRequestResp(static_cast<int>(sipMsgFirstLnToStatusCode(firstLine)), out, addr, rec->m_remoteAddr.m_port,
                         reason);
    return sent == 0 ? 0 : 1;
}

int sipAnswerRequestOfNoCall(sip_msg_struct_t* rec, cSip* sip, const char* reason)
{
    if (rec == nullptr)
        return 1;
    // The null test comes first because the later conditions read from sip. A BYE whose call ended
    // on the partner has reached its goal, so it is answered with success rather than 481.
    if (sip != nullptr && sipGetMsgID(sip, false) == SIP_MSG_BYE &&
        sipPartnerCallEndedRecently(sip->getCallId(), g_sip_time))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0, rec->m_traceCallId,
                       "LVL1:BYE of call %s, which ended on the partner node: answered 200",
                       sip->getCallId().c_str());
        return sipSendBadRequestResp("SIP/2.0 200 OK", rec, sip, nullptr);
    }
    return sipSendBadRequestResp("SIP/2.0 481 Call/Transaction Does Not Exist", rec, sip, reason);
}

void sipHandleSDPErrorAtParse(sip_msg_struct_t* rec, int result)
{
    if (rec == nullptr)
        return;
    // Result 2 means the SDP was too big. With no sip object passed, the Warning header uses the
    // IPv4 kind of address.
    if (result == 2)
        sipSendBadRequestResp("SIP/2.0 488 Not Acceptable Here", rec, nullptr, "SDP is too big after compression.");
    else
        sipSendBadRequestResp("SIP/2.0 400 Bad Request (SDP Parse Error)", rec, nullptr, nullptr);
}

// Drops the first count characters in place: "4930123" with 2 becomes "30123".
void trimCc(char* text, int count)
{
    if (text == nullptr || count <= 0)
        return;
    const std::size_t length = std::strlen(text);
    const std::size_t n = static_cast<std::size_t>(count);
    // Also keeps the length subtraction below from wrapping around.
    if (n >= length)
    {
        text[0] = '\0';
        return;
    }
    // Source and destination overlap, hence memmove; the extra byte carries the terminator along.
    std::memmove(text, text + n, length - n + 1);
}

std::string InsertQuote(const char* name)
{
    std::string quoted = "\"";
    // Takes at most 60 characters from the start of the name, so the result has at most 62; null
    // gives an empty pair of quotes.
    quoted.append(name != nullptr ? name : "", 0, 60);
    quoted += "\"";
    return quoted;
}
