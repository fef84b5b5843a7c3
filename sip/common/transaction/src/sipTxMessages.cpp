// Messages that a transaction builds itself: the request data it keeps, the
// 100 Trying, plain responses and the ACK of a 3xx-6xx final response.
#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipByteScan.h"
#include "sipCmnAddrText.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipMsg.h"
#include "sipMsgIds.h"
#include "sipMsgTxData.h"
#include "sipObject.h"
#include "sipQMessage.h"
#include "sipTransactionBase.h"
#include "sipTxHandlers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <strings.h>

// Passed into the error trace of build3XXTo6XXAckMsg as the source name, together with the line
// number.
#define SIPTX_SRC "sipTxMessages"

namespace
{
// Makes an owned copy, for uses that need a std::string or a NUL-ended text. A null pointer and a
// zero length both give an empty string, so callers can't tell an absent parameter from an empty
// one.
std::string parmText(const sipp_parm& p)
{
    return (p.text != nullptr && p.length != 0) ? std::string(p.text, p.length) : std::string();
}

// A parameter's text as a view into the message.
std::string_view parmView(const sipp_parm& p)
{
    return (p.text != nullptr && p.length != 0) ? std::string_view(p.text, p.length) : std::string_view();
}

// End of the line that starts at pos (the position after its line end).
size_t lineEnd(const char* text, size_t length, size_t pos)
{
    // For a pos inside the text the result is always greater than pos, which is what lets the
    // header walks below advance and end. A last line without a line feed ends at length.
    if (pos >= length)
        return length;
    const void* nl = std::memchr(text + pos, '\n', length - pos);
    return nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - text) + 1 : length;
}

// Whether the name of n characters at p is name (of nameLen), in any case.
bool sameName(const char* p, size_t n, const char* name, size_t nameLen)
{
    // The lengths are compared first, so "To" does not match a longer name that begins with it,
    // and strncasecmp stays within the n characters.
    return n == nameLen && strncasecmp(p, name, n) == 0;
}
// Whether the n characters at p start with prefix, a lower-case name, in
// any case (the prefix's letters are ASCII, so folding the text's letter by
// setting 0x20 is exact for them and makes no other character match).
template <size_t L>
bool startsWithNoCase(const char* p, size_t n, const char (&prefix)[L])
{
    // L counts the literal's closing NUL, so "via" has L = 4 and len = 3.
    constexpr size_t len = L - 1;
    if (n < len)
        return false;
    for (size_t i = 0; i < len; ++i)
    {
        const char want = prefix[i];
        // Only letters are folded. Setting 0x20 on every character would turn a carriage return
        // (0x0D) into a hyphen (0x2D), which would then match the one in "call-id".
        const char c = (want >= 'a' && want <= 'z') ? static_cast<char>(p[i] | 0x20) : p[i];
        if (c != want)
            return false;
    }
    return true;
}

// Whether the line at p (n characters left) starts with the header name and
// a colon or blank right after it.
template <size_t L>
bool namedLine(const char* p, size_t n, const char (&name)[L])
{
    // p[L - 1] is the character right after the name, p[3] for "via"; n >= L guarantees that it
    // can be read. Without the delimiter check the one-letter names would match any header that
    // starts with that letter.
    return n >= L && startsWithNoCase(p, n, name) && (p[L - 1] == ':' || p[L - 1] == ' ' || p[L - 1] == '\t');
}

// The header lines a 100 Trying repeats: Via, From, To, Call-ID, CSeq (long
// or compact names) and Timestamp. The line's first letter picks the names
// tried.
bool isTryingHeaderLine(const char* p, size_t n)
{
    if (n == 0)
        return false;
    switch (p[0] | 0x20)
    {
    case 'v':
        return namedLine(p, n, "via") || namedLine(p, n, "v");
    case 'f':
        return namedLine(p, n, "from") || namedLine(p, n, "f");
    case 't':
        return namedLine(p, n, "to") || namedLine(p, n, "t") || startsWithNoCase(p, n, "timestamp");
    case 'c':
        // There is no one-letter name here: the compact form of Call-ID is i, which has its own
        // case, and c is the compact form of Content-Type.
        return namedLine(p, n, "call-id") || namedLine(p, n, "cseq");
    case 'i':
        return namedLine(p, n, "i");
    default:
        return false;
    }
}
} // namespace

// The value of the first header named name or compact (compared without
// regard to case) in the header part, continuation lines included, without
// leading blanks and the final line end. Empty when absent.
std::string_view sipTxRawHeaderValue(const char* text, size_t length, const char* name, const char* compact)
{
    // With a single ask m_found is dropped, so a header that is present but empty looks the same
    // to the caller as an absent one.
    sTxRawHeaderAsk ask{name, compact};
    sipTxRawHeaderValues(text, length, &ask, 1);
    return ask.m_value;
}

// Finds the extent of each header once, then compares its name with every ask still open. The
// values are views into text, so they hold only as long as the caller keeps that buffer unchanged;
// saveDataFromRequest assigns them to members at once.
void sipTxRawHeaderValues(const char* text, size_t length, sTxRawHeaderAsk* asks, size_t count)
{
    constexpr size_t kMaxAsks = 4;
    size_t nameLen[kMaxAsks];
    size_t compactLen[kMaxAsks];
    // Asks past the fourth are neither reset nor searched for, so they keep whatever they held.
    // The two length arrays are sized by the same limit.
    count = std::min(count, kMaxAsks);
    for (size_t i = 0; i < count; ++i)
    {
        // Both names go through strlen, so neither may be null, not even for a header that has no
        // compact form.
        nameLen[i] = std::strlen(asks[i].m_name);
        compactLen[i] = std::strlen(asks[i].m_compact);
        asks[i].m_value = {};
        asks[i].m_found = false;
    }
    size_t missing = count;
    size_t pos = lineEnd(text, length, 0);  // past the start line
    // The first empty line ends the header part, so text in the body that looks like a header is
    // not picked up.
    while (missing != 0 && pos < length && text[pos] != '\r' && text[pos] != '\n')
    {
        size_t end = lineEnd(text, length, pos);
        const size_t n = pos + sipFirstOf3(text + pos, end - pos, ':', ' ', '\t');
        const size_t len = n - pos;
        // Continuation lines belong to the header.
        while (end < length && (text[end] == ' ' || text[end] == '\t'))
            end = lineEnd(text, length, end);
        for (size_t i = 0; i < count; ++i)
        {
            sTxRawHeaderAsk& ask = asks[i];
            // An ask already found is skipped, so the first of several headers with the same name
            // gives the value.
            if (ask.m_found || !(sameName(text + pos, len, ask.m_name, nameLen[i]) ||
                                 sameName(text + pos, len, ask.m_compact, compactLen[i])))
                continue;
            // Blanks are allowed on both sides of the colon: for "To : abc" v starts at the blank
            // after "To", passes it, the colon and the next blank, and stops at the a.
            size_t v = n;
            while (v < end && (text[v] == ' ' || text[v] == '\t'))
                ++v;
            if (v < end && text[v] == ':')
                ++v;
            while (v < end && (text[v] == ' ' || text[v] == '\t'))
                ++v;
            // Only the line end at the very end is cut. Line breaks inside a folded header stay in
            // the value, so a caller that needs a single line must deal with them, as
            // buildBasicResponse does for To.
            size_t stop = end;
            while (stop > v && (text[stop - 1] == '\r' || text[stop - 1] == '\n'))
                --stop;
            ask.m_value = std::string_view(text + v, stop - v);
            ask.m_found = true;
            --missing;
        }
        pos = end;
    }
}

namespace
{
// The search starts after the first line feed, so the request line is never tested. The name must
// stand at the start of a line with the colon right after it, so "Route" does not match a
// Record-Route line.
bool hasHeaderLine(const std::string& text, const char* name)
{
    const size_t len = std::strlen(name);
    for (size_t pos = text.find('\n'); pos != std::string::npos && pos + 1 < text.size();
         pos = text.find('\n', pos + 1))
        if (strncasecmp(text.c_str() + pos + 1, name, len) == 0 && pos + 1 + len < text.size() &&
            text[pos + 1 + len] == ':')
            return true;
    return false;
}

// The rport parameter without a value of a Via line gets the port; with
// addReceived the line gets received=<address> too. False when the line
// has no such parameter.
bool sipTxFillRport(std::string& line, const char* address, uint16_t port, bool addReceived)
{
    for (size_t at = line.find(';'); at != std::string::npos; at = line.find(';', at + 1))
    {
        size_t name = at + 1;
        while (name < line.size() && (line[name] == ' ' || line[name] == '\t'))
            ++name;
        // This tests only the first five characters; the check on what follows then tells a bare
        // rport from a longer name or from one that already has a value.
        if (strncasecmp(line.c_str() + name, "rport", 5) != 0)
            continue;
        size_t after = name + 5;
        while (after < line.size() && (line[after] == ' ' || line[after] == '\t'))
            ++after;
        if (after < line.size() && line[after] != ';' && line[after] != '\r' && line[after] != '\n' &&
            line[after] != ',')
            continue;  // another name, or rport with a value
        // The value goes right behind the name, ahead of any blanks: with port 5062,
        // ";rport;branch=x" becomes ";rport=5062;branch=x".
        line.insert(name + 5, "=" + std::to_string(port));
        if (addReceived)
        {
            // The received parameter must go in front of the line end, or it would land at the
            // start of the next header line.
            size_t end = line.size();
            while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n'))
                --end;
            line.insert(end, std::string(";received=") + address);
        }
        return true;
    }
    return false;
}

void copy(char* out, size_t size, const char* text)
{
    sipCopyText(out, static_cast<int>(size), text);
}

void copy(char* out, size_t size, const std::string& text)
{
    copy(out, size, text.c_str());
}

// As copy, from a text that need not end in a NUL (up to its first NUL).
void copy(char* out, size_t size, std::string_view text)
{
    if (size == 0)
        return;
    // One byte is kept for the NUL: with size 4, "abcdef" gives n = 3 and "abc" is stored. Longer
    // text is cut without notice.
    const size_t n = text.empty() ? 0 : strnlen(text.data(), std::min(text.size(), size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
} // namespace

// Fills the state that buildTryingMsg and buildBasicResponse later read: To, From, CSeq, the Via
// list, the connection and the address to answer. It therefore has to run before them. The checks
// for missing parser data come first, so a return of -1 leaves the transaction unchanged.
int cSipTransactionBase::saveDataFromRequest(sip_msg_struct_t* request)
{
    if (request == nullptr || request->pSipObject == nullptr || request->pSipObject->getParserInfo() == nullptr)
        return -1;
    cSip& sip = *request->pSipObject;
    cSipParserInfo& pi = *sip.getParserInfo();
    const bool ct = (request->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const int tid = static_cast<int>(request->m_traceCallId);
    m_callTraceFlag = ct;
    m_callTraceIndex = static_cast<uint16_t>(request->m_traceCallId);

    m_msgId = sipGetMsgID(&sip, false);
    SIPTX_CALL_TRACE(SIP_TX_TRC_DETAIL, ct, tid, "TX-DETAIL: Saved Request Message Id (%d) in Tx.",
                     m_msgId);

    const char* text = request->pMsg != nullptr ? request->pMsg : "";
    const size_t length = request->pMsg != nullptr ? static_cast<size_t>(request->m_msgLength) : 0;
    // To and From are taken from the raw text, so a response repeats them with their parameters as
    // the sender wrote them.
    sTxRawHeaderAsk parties[] = {{"To", "t"}, {"From", "f"}};
    sipTxRawHeaderValues(text, length, parties, 2);
    m_to = parties[0].m_value;
    m_from = parties[1].m_value;
    copy(m_method, sizeof(m_method), pi.cseq.method);
    *std::to_chars(m_cseq, m_cseq + sizeof(m_cseq) - 1, pi.cseq.number).ptr = '\0';

    if (sip.timeStampExists())
        copy(m_timeStamp, sizeof(m_timeStamp), sip.getTimeStampDelay());

    const std::string contactHost = sip.getTopContactHost();
    char portText[16] = "";
    sip.contact_iter_begin();
    if (sip.contact_iter_not_done())
    {
        const int32_t port = sip.contact_iter_get_port();
        // A port of 0 means that none was given, so the target is then the host alone; otherwise
        // it becomes host:port, such as "host:5070".
        if (port != 0)
        {
            portText[0] = ':';
            *std::to_chars(portText + 1, portText + sizeof(portText) - 1, port).ptr = '\0';
        }
    }
    m_remoteTarget.assignJoined(contactHost, portText, {});
    SIPTX_CALL_TRACE(SIP_TX_TRC_DETAIL, ct, tid, "TX-DETAIL: Saved  remoteTarget (%s)",
                     m_remoteTarget.c_str());

    const int vias = static_cast<int>(pi.via.items.size());
    const sipp_via* top = (vias > 0 && pi.via.items[0] != nullptr) ? pi.via.items[0]->viaObject : nullptr;
    bool viaHasReceived = false;
    std::string sentBy;
    if (top != nullptr)
    {
        const std::string transport = parmText(top->transport);
        copy(m_topViaTransport, sizeof(m_topViaTransport), transport);
        const std::string received = parmText(top->received.text);
        sentBy = parmText(top->host.text);
        viaHasReceived = !received.empty();
        // A received parameter wins over the sent-by host, but the port still comes from the
        // sent-by, or from the transport's default when that is 0.
        copy(m_topViaHost, sizeof(m_topViaHost), viaHasReceived ? received : sentBy);
        m_topViaPort = top->host.port != 0 ? top->host.port
                                           : static_cast<uint16_t>(protocolDefaultPortInt(
                                                 transport.c_str(), static_cast<int>(transport.size()), false,
                                                 XLA::CONTACT_ADDR_IPV4));
        const std::string_view branch = parmView(top->branch);
        copy(m_branch, sizeof(m_branch), branch);
        SIPTX_CALL_TRACE(SIP_TX_TRC_DETAIL, ct, tid, "TX-DETAIL: Saving branch length = %d",
                         static_cast<int>(branch.size()));
    }

    for (int i = 0; i < vias; ++i)
    {
        if (i >= SIP_TX_MAX_VIAS)
        {
            SIPTX_CALL_TRACE(SIP_TX_TRC_ERROR, ct, tid,
                             "More than supported number of vias received.. ignoring them");
            break;
        }
        // Slots filled by an earlier call are kept: with m_count at 2, the Vias 0 and 1 are passed
        // over and storing resumes at index 2.
        if (m_count > i)
        {
            SIPTX_CALL_TRACE(SIP_TX_TRC_ERROR, ct, tid,
                             "Overwriting Via... causing corruption. Return -1 idx %d m_count %d", i, m_count);
            continue;
        }
        const sViaEntry_spi* entry = pi.via.items[i];
        // Ends the loop instead of skipping the entry, so that a stored Via keeps the same index
        // as in the message.
        if (entry == nullptr)
            break;
        sVia& via = m_vias.emplace_back();
        // The whole header line, as a response carries it.
        via.m_text.assignJoined("Via: ", sip.viaValue(i), "\r\n");
        if (const sipp_via* v = entry->viaObject)
        {
            via.m_host = parmView(v->host.text).substr(0, 127);
            via.m_port = v->host.port;
            copy(via.m_protocol, sizeof(via.m_protocol), parmText(v->transport));
        }
        ++m_count;
    }
    // RFC 3581: a top Via asking for rport gets the packet's source port in
    // it and the source address as received; responses go to that source.
    if (top != nullptr && top->rportState == 2 && m_count > 0 && !request->m_remoteAddr.m_addr.isZero() &&
        request->m_remoteAddr.m_port != 0)
    {
        char source[IP_ADDRESS_TEXT_SIZE];
        const char* src = sipAddressText(request->m_remoteAddr.m_addr, source, sizeof(source));
        // Inside this block top is a working copy of the stored Via line and hides the parsed Via
        // of the same name. The line is written back only when sipTxFillRport has changed it.
        std::string top(m_vias[0].m_text.view());
        if (src != nullptr && sipTxFillRport(top, src, request->m_remoteAddr.m_port, !viaHasReceived))
        {
            m_vias[0].m_text = top;
            // These two are copied into the target further down, so this block must stay ahead of
            // that copy. Setting viaHasReceived also keeps the later sent-by check from running.
            copy(m_topViaHost, sizeof(m_topViaHost), src);
            m_topViaPort = request->m_remoteAddr.m_port;
            viaHasReceived = true;
        }
    }
    // More Vias than the transaction's list holds: a response must still
    // carry all of them (RFC 3261 8.2.6.2), so they are kept whole.
    if (vias > SIP_TX_MAX_VIAS)
    {
        std::string all;
        // On failure m_allVias is left as it was; while it is empty, buildBasicResponse writes the
        // Vias from the stored list instead.
        if (sip.encodeViaAll(all) == 0)
            m_allVias = all;
    }

    m_connHdl = request->m_connHdl;
    // Responses go back on the transport the request came on (RFC 3261
    // 18.2.2); the top Via's transport only when that is not known.
    m_transportType = (request->m_transport >= WIB_TT_UDP && request->m_transport <= WIB_TT_TLS)
                          ? request->m_transport
                          : enumTransportType(m_topViaTransport);
    copy(m_targetHost, sizeof(m_targetHost), m_topViaHost);
    m_targetPort = m_topViaPort;
    // A sent-by that is not the packet's source, without a received
    // parameter: answer the source (RFC 3261 18.2.1), so that a sender
    // cannot aim our responses at a third host.
    if (top != nullptr && !viaHasReceived && !request->m_remoteAddr.m_addr.isZero())
    {
        char source[IP_ADDRESS_TEXT_SIZE];
        const char* src = sipAddressText(request->m_remoteAddr.m_addr, source, sizeof(source));
        cMsgIPAddress sentByAddr;
        sentByAddr.init();
        const bool literal = sentByAddr.setIPAddress(sentBy.c_str());
        // A sent-by that does not parse as an address, such as a host name, cannot be compared, so
        // it too is answered at the packet's source. Only the host changes; m_targetPort stays
        // that of the top Via.
        if (src != nullptr && (!literal || !(sentByAddr == request->m_remoteAddr.m_addr)))
            copy(m_targetHost, sizeof(m_targetHost), src);
    }
    SIPTX_CALL_TRACE(SIP_TX_TRC_DETAIL, ct, tid,
                     "TX-DETAIL: TransportType=%d, port=%u, connHdl=0x%x-%d, ttudMid=%d", m_transportType,
                     static_cast<unsigned>(m_targetPort), static_cast<unsigned>(m_connHdl.m_connId),
                     m_connHdl.m_connPath, static_cast<int>(m_txId));
    return 0;
}

// Unlike the overload for a received request, this replaces only the target host and port and
// leaves all other saved data alone.
void cSipTransactionBase::saveDataFromRequest(cSipMsg* request)
{
    if (request == nullptr)
        return;
    copy(m_targetHost, sizeof(m_targetHost), request->m_host);
    m_targetPort = request->m_port;
    SIPTX_CALL_TRACE(SIP_TX_TRC_DETAIL, request->m_callTraceFlag, request->m_callTraceIndex,
                     "TX-DETAIL: Saving Host (%s) and Port (%d) in Txn object.", m_targetHost, m_targetPort);
}

// Returns false at the empty line that ends the headers, which is how buildTryingMsg's loop stops.
// On success position is left on the delimiter after the name: from 0 in "Via: x" it moves to 3. A
// name too long for the buffer is cut, and a null name skips the copy.
bool cSipTransactionBase::getCurrHdrName(const char* text, int length, int& position, char* name, int nameLength)
{
    if (text == nullptr || position < 0 || position >= length || text[position] == '\r' || text[position] == '\n')
        return false;
    const int start = position;
    position += static_cast<int>(sipFirstOf3(text + start, static_cast<size_t>(length - start), ':', ' ', '\t'));
    if (position >= length)
        return false;
    if (name != nullptr && nameLength > 0)
    {
        int n = position - start;
        if (n > nameLength - 1)
            n = nameLength - 1;
        std::memcpy(name, text + start, static_cast<size_t>(n));
        name[n] = '\0';
    }
    return true;
}

// Works from the request's raw text instead of the saved headers, so the repeated lines keep their
// order and spelling. The destination, however, comes from members that saveDataFromRequest sets.
int cSipTransactionBase::buildTryingMsg(cSipMsg* msg, sip_msg_struct_t* request)
{
    if (msg == nullptr || request == nullptr || request->pMsg == nullptr)
        return -1;
    const char* text = request->pMsg;
    const size_t length = static_cast<size_t>(request->m_msgLength);
    // Written straight into the message's own text.
    cSipBuffer& out = msg->m_text;
    out.truncate(0);
    out.append("SIP/2.0 100 Trying\r\n");
    size_t pos = lineEnd(text, length, 0);
    // A second position is needed because getCurrHdrName moves it to the end of the name, while
    // pos must stay at the line start for the copy.
    int p = static_cast<int>(pos);
    while (getCurrHdrName(text, static_cast<int>(length), p, nullptr, 0))
    {
        size_t end = lineEnd(text, length, pos);
        while (end < length && (text[end] == ' ' || text[end] == '\t'))
            end = lineEnd(text, length, end);
        if (isTryingHeaderLine(text + pos, length - pos))
            out.append(text + pos, end - pos);
        pos = end;
        p = static_cast<int>(pos);
    }
    if (m_traceIdText[0] != '\0')
    {
        out.append("X-Brandel-Trace-ID: ");
        out.append(m_traceIdText);
        out.append("\r\n");
    }
    out.append("Content-Length: 0\r\n\r\n");
    msg->m_msgId = 100;
    msg->m_transportType = m_transportType;
    msg->m_host = m_targetHost;
    msg->m_port = m_targetPort;
    msg->m_connHdl = m_connHdl;
    msg->m_callTraceFlag = (request->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    msg->m_callTraceIndex = static_cast<uint16_t>(request->m_traceCallId);
    return 0;
}

// Writes the start of the response but not its end: neither Content-Length nor the closing empty
// line is added here, so the caller can still append headers, as sendResponse does.
int cSipTransactionBase::buildBasicResponse(int status, cSipMsg* msg, unsigned endpointId)
{
    if (msg == nullptr)
        return -1;
    msg->m_transportType = m_transportType;
    msg->m_host = m_targetHost;
    msg->m_port = m_targetPort;
    const std::string code = std::to_string(status);
    msg->m_msgId = msg->sipAddResponseHeader(code.c_str(), getReasonPhrase(status));
    // Maps the status class to an event by integer division: 180 gives eSendRequestAck + 1 and 404
    // gives + 4. This relies on the six response events following eSendRequestAck in class order
    // in the enum.
    const int event = (status >= 100 && status <= 699) ? cSipEvent::eSendRequestAck + status / 100 : 0;
    msg->setDetailsForStatistics(static_cast<cSipEvent::eSipEvent>(event), code, endpointId, m_method);
    std::string line = "From: " + m_from + "\r\n";
    msg->m_text.append(line.c_str());
    const std::string_view to = m_to.view();
    line = "To: ";
    // Cutting at the first line end keeps the tag added below on the same line as the value.
    // Without a line end, find returns npos and the whole value is taken.
    line += to.substr(0, to.find("\r\n"));
    // A 100 Trying repeats the To without our tag.
    if (m_toTag[0] != '\0' && status != 100)
    {
        line += ";tag=";
        line += m_toTag;
    }
    line += "\r\n";
    msg->m_text.append(line.c_str());
    line = std::string("CSeq: ") + m_cseq + " " + m_method + "\r\n";
    msg->m_text.append(line.c_str());
    // In saveDataFromRequest this is set only when the request had more than SIP_TX_MAX_VIAS Vias;
    // otherwise the stored list holds them all.
    if (!m_allVias.empty())
    {
        msg->m_text.append(m_allVias.c_str());
    }
    else
    {
        cSipMsgTxData data;
        updateTxIfData(this, &data);
        msg->sipAddAllVias(&data);
    }
    return 0;
}

// Only completes the text of msg; handing it to the transport is left to the caller. Extra headers
// must be added before the length and body, since those close the header part.
int cSipTransactionBase::sendResponse(int status, cSipMsg* msg, const char* headers, const char* body,
                                      unsigned endpointId)
{
    if (msg == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "LVL1:Null cSipMsg ptr");
        return -1;
    }
    if (buildBasicResponse(status, msg, endpointId) < 0)
    {
        SIPTX_CALL_TRACE(SIP_TX_TRC_ERROR, msg->m_callTraceFlag, msg->m_callTraceIndex,
                         "LVL1:Failed to build message");
        return -1;
    }
    if (headers != nullptr && *headers != '\0')
        msg->addHeaders(headers);
    if (body == nullptr || *body == '\0')
    {
        SIPTX_TRACE(SIP_TX_TRC_DETAIL, "Body is not present.");
        msg->buildEndOfMessage();
    }
    else
    {
        SIPTX_TRACE(SIP_TX_TRC_DETAIL, "Body is present.");
        // The length is counted with strlen, so the body has to be NUL-ended text without a NUL
        // inside it.
        msg->sipAddContentLength(static_cast<int>(std::strlen(body)));
        msg->addBody(body);
    }
    return 0;
}

int cSipTransactionBase::build3XXTo6XXAckMsg(cSipMsg* msg, sip_msg_struct_t* response)
{
    std::string hdr;
    if (m_sentMsg != nullptr)
        getSipHdrPartFromSipMsg(m_sentMsg->m_text.c_str(), hdr);
    if (msg == nullptr || hdr.empty())
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "LVL1:TX-ERROR (%s:%d): Error while splitting the message.", SIPTX_SRC,
                    __LINE__);
        return 1;
    }
    // The comparison includes the blank so that only the whole method name matches; the
    // replacement leaves it in place, turning "INVITE sip:" into "ACK sip:".
    if (hdr.compare(0, 7, "INVITE ") == 0)
        hdr.replace(0, 6, "ACK");
    SIPTX_TRACE(SIP_TX_TRC_DETAIL, "DETAIL: To header present in Tx is %s", m_to.c_str());
    // The ACK must carry the To of the response, tag included, so m_to has to hold that value
    // before this is called.
    findAndReplaceHdr(hdr, "To", "To: " + m_to + "\r\n");
    SIPTX_TRACE(SIP_TX_TRC_DETAIL, "TX-DETAIL: Changing the CSEQ method name.");
    int cseq = 0;
    if (response != nullptr && response->pSipObject != nullptr && response->pSipObject->getParserInfo() != nullptr)
        cseq = response->pSipObject->getParserInfo()->cseq.number;
    // The number stays that of the INVITE, which the response echoes, and only the method changes:
    // "CSeq: 7 INVITE" becomes "CSeq: 7 ACK".
    findAndReplaceHdr(hdr, "CSeq", "CSeq: " + std::to_string(cseq) + " ACK\r\n");
    findAndReplaceHdr(hdr, "Max-Forwards", "Max-Forwards: 70\r\n");
    // The INVITE's body is not carried over, so its length must not be either, nor the
    // Content-Type removed below.
    findAndReplaceHdr(hdr, "Content-Length", "Content-Length: 0\r\n");
    for (const char* name : {"Content-Type", "Alert-Info", "P-Asserted-Identity", "Supported", "Session-Expires",
                             "Min-SE", "Require"})
        findAndReplaceHdr(hdr, name, "");
    // Diversion may appear several times, so removal repeats until findAndReplaceHdr no longer
    // returns 0.
    while (findAndReplaceHdr(hdr, "Diversion", "") == 0)
    {
    }
    // Routes of the dialog only when the INVITE carried none, so that the
    // ACK does not list them twice.
    if (m_routeData != nullptr && !hasHeaderLine(hdr, "Route"))
    {
        SIPTX_TRACE(SIP_TX_TRC_DETAIL, "Adding Route header to ACK");
        // Appended as it is, so m_routeData must consist of complete header lines, each with its
        // line end.
        hdr += m_routeData;
    }
    findAndReplaceHdr(hdr, "Privacy", "");
    if (m_traceIdText[0] != '\0')
    {
        hdr += "X-Brandel-Trace-ID: ";
        hdr += m_traceIdText;
        hdr += "\r\n";
    }
    // The empty line ends the header part, so any further header has to be added above this point.
    hdr += "\r\n";
    msg->m_text.assign(hdr.data(), hdr.size());
    msg->m_msgId = SIP_MSG_TYPE_ACK;
    msg->m_transportType = m_transportType;
    msg->m_connHdl = m_connHdl;
    msg->m_host = m_targetHost;
    msg->m_port = m_targetPort;
    return 0;
}
