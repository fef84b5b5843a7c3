// Direct responses and message text routines: answers sent without
// transaction, the connection-close order, the split of a message into
// first line, headers and body head, and the recording option tags.
#include "sipUtils.h"

#include "OpLog.h"
#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipConnHdl.h"
#include "sipControl.h"
#include "sipMsg.h"
#include "sipQMessage.h"
#include "sipSentResponse.h"
#include "sipStatelessToTag.h"
#include "sipTrace.h"
#include "sipWarningHeader.h"

#include <strings.h>

#include <cstring>
#include <vector>

namespace
{
// Size limit in bytes for a whole direct response; sipSendDirectResponse checks it before it adds
// the closing header lines.
constexpr std::size_t kDirectResponseSize = 32768;
constexpr int32_t kTtudOutMsg = 0x1001453;

// The thread's open copy of the responses it sends (sipSentResponse.h).
thread_local sSipSentResponse* tSentCopy = nullptr;

// Length of the head of a message text: up to and with the line end before
// the empty line; the whole text when there is no empty line.
std::size_t headLength(const std::string& text)
{
    // The CRLF pair is looked for first in the whole text, so a bare LF pair counts only when
    // there is no CRLF pair. Example: "A\r\n\r\nB" has the pair at 1 and gives 3, which keeps the
    // line end of "A" and leaves the empty line out.
    std::size_t p = text.find("\r\n\r\n");
    if (p != std::string::npos)
        return p + 2;
    p = text.find("\n\n");
    if (p != std::string::npos)
        return p + 1;
    return text.size();
}

// Slot of a header line that a response copies (long or compact name, any
// case): 0 From, 1 To, 2 Call-ID, 3 CSeq, 4 Via; -1 for other lines.
int copiedHeaderSlot(const std::string& line)
{
    struct sName
    {
        const char* name;
        int slot;
    };
    // Several names share a slot so that the long and the compact form of a header count as the
    // same header.
    static constexpr sName kNames[] = {{"From", 0}, {"f", 0},    {"To", 1},  {"t", 1},  {"Call-ID", 2},
                                       {"i", 2},    {"CSeq", 3}, {"Via", 4}, {"v", 4}};
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return -1;
    // Blanks between the name and the colon are cut off before the comparison, so "Via : x" still
    // gives slot 4. A line that begins with the colon gives an empty name and -1.
    std::size_t end = colon;
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    const std::string name = line.substr(0, end);
    for (const sName& n : kNames)
        if (strcasecmp(name.c_str(), n.name) == 0)
            return n.slot;
    return -1;
}

// True when one option tag of the header walked by the iterator is exactly tag.
bool hasOptionTag(cSip& sip, bool (cSip::*exists)(), void (cSip::*begin)(), bool (cSip::*notDone)(),
                  const std::string& (cSip::*get)(), const char* tag)
{
    // The walk starts only when the header is present. The comparison is exact and minds case, so
    // a tag that merely contains the wanted text does not count.
    if (!(sip.*exists)())
        return false;
    bool found = false;
    // The loop has no step of its own and get is skipped once a tag has matched, so the iterator
    // must move on inside notDone; otherwise the loop would not end after a match.
    for ((sip.*begin)(); (sip.*notDone)();)
        found = found || (sip.*get)() == tag;
    return found;
}

} // namespace

// Builds the answer from the received text itself, not from a parsed message: first line, optional
// warning, copied headers, closing lines. Returns 0 when the transport took it, and 1 when rec or
// its text is missing, the answer is too long or the send fails. firstLine comes without its line
// end.
int sipSendDirectResponse(const std::string& firstLine, sip_msg_struct_t* rec, const char* warning,
                          bool retryAfter)
{
    if (rec == nullptr || rec->pMsg == nullptr)
        return 1;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    std::string out;
    out.reserve(1024);
    out += firstLine;
    out += "\r\n";
    if (warning != nullptr)
    {
        std::string w;
        constructWarningHeader(w, 399, warning,
                               rec->m_remoteAddr.m_addr.isIPv6() ? XLA::CONTACT_ADDR_IPV6 : XLA::CONTACT_ADDR_IPV4,
                               true);
        out += w;
    }
    // From, To, Call-ID, CSeq (the first of each) and every Via of the
    // request in their order, as received.
    const std::string text(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength > 0 ? rec->m_msgLength : 0));
    const std::size_t head = headLength(text);
    // One string for each slot number of copiedHeaderSlot. Joining them by index later puts the
    // answer in the order From, To, Call-ID, CSeq, Via, whatever order the request had.
    std::string slots[5];
    int lastSlot = -1;
    // Starts at the end of the request line, so that line is never taken for a header. pos stands
    // on the line feed before the next line in each round.
    std::size_t pos = text.find('\n');
    while (pos != std::string::npos && pos + 1 < head)
    {
        const std::size_t start = pos + 1;
        std::size_t eol = text.find('\n', start);
        if (eol == std::string::npos || eol > head)
            eol = head;
        std::string line = text.substr(start, eol - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A lone CR inside a received line never reaches the answer.
        for (char& ch : line)
            if (ch == '\r' || ch == '\0')
                ch = ' ';
        // A folded line continues the header copied just before it.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
        {
            if (lastSlot >= 0)
                slots[lastSlot].insert(slots[lastSlot].size() - 2, "\r\n" + line);
            pos = eol < head ? eol : std::string::npos;
            continue;
        }
        const int slot = copiedHeaderSlot(line);
        // Cleared first, so that the folded lines of a header that is not copied, or of a second
        // From, To, Call-ID or CSeq, are dropped with it.
        lastSlot = -1;
        // Via lines pile up in slot 4 because the answer needs all of them to find its way back;
        // the other slots keep their first line only.
        if (slot == 4 || (slot >= 0 && slots[slot].empty()))
        {
            slots[slot] += line + "\r\n";
            lastSlot = slot;
        }
        pos = eol < head ? eol : std::string::npos;
    }
    std::string copied;
    for (const std::string& piece : slots)
        copied += piece;
    // Every response but a 100 to a request without a To tag gets one.
    if (firstLine.compare(0, 11, "SIP/2.0 100") != 0)
        sipAddStatelessToTag(copied);
    out += copied;
    const char* tail = retryAfter ? "Retry-After: 30\r\nContent-Length: 0\r\n\r\n" : "Content-Length: 0\r\n\r\n";
    // A response that does not fit whole is not sent: a cut one would carry
    // broken headers.
    if (out.size() >= kDirectResponseSize || kDirectResponseSize - out.size() <= 49)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId,
                       "LVL1:ERROR: Not enough space to build the remaining headers.");
        return 1;
    }
    out += tail;
    return sipSendResponseTextToTransport(rec, out);
}

// Sends a finished response text back over the connection on which the request in rec came.
// Returns 0 on success and 1 on a null rec or a failed send. sipSendDirectResponse ends here.
int sipSendResponseTextToTransport(sip_msg_struct_t* rec, const std::string& text)
{
    if (rec == nullptr)
        return 1;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    // Transport-out to the dispatcher of the request's connection path.
    std::vector<unsigned char> msg(TTUD_OUT_HEAD_SIZE + text.size());
    ttudMessageOut_t headOut{};
    headOut.seqNum = -1;
    headOut.messageId = 0;
    headOut.conHdl = rec->m_connHdl.m_connId;
    headOut.transport = rec->m_transport;
    std::string alias;
    // Fills in both the alias, which names the receiver of the message, and the local address,
    // picked for the same IP version as the remote address. It must run before the head is copied
    // into msg.
    sipCmnControl.getTtudAliasAndIP(rec->m_connHdl, alias, headOut.localAddr,
                                    rec->m_remoteAddr.m_addr.getIPAddressVersion());
    headOut.localPort = uagateListeningPort(static_cast<transportType_t>(rec->m_transport), rec->m_connHdl.m_server2server);
    headOut.remoteAddr = rec->m_remoteAddr.m_addr;
    headOut.remotePort = rec->m_remoteAddr.m_port;
    headOut.length = static_cast<int32_t>(text.size());
    std::memcpy(msg.data(), &headOut, sizeof(headOut));
    std::memcpy(msg.data() + TTUD_OUT_HEAD_SIZE, text.data(), text.size());
    // Noted before the send, so an open copy holds the message even when the send then fails.
    sipNoteSentResponse(kTtudOutMsg, alias, msg.data(), msg.size());
    return sipSendToPathTransport(kTtudOutMsg, alias, msg.data(), static_cast<int>(msg.size()),
                                  static_cast<int>(rec->m_traceCallId), traced) == 0 ? 0 : 1;
}

// Opens a copy for the current thread and remembers the one open before, so that copies can be
// nested; while the inner one is open, the outer one gets nothing. The target must outlive this
// object.
cSipSentResponseCopy::cSipSentResponseCopy(sSipSentResponse& into) : m_previous(tSentCopy)
{
    // Cleared so that a later look at m_taken tells whether a response was noted in this scope,
    // not in an earlier use of the same target.
    into.m_taken = false;
    tSentCopy = &into;
}

// Puts the earlier copy back. This holds only when objects end in reverse order on the thread that
// made them, as local variables do.
cSipSentResponseCopy::~cSipSentResponseCopy() { tSentCopy = m_previous; }

// Stores the message in the thread's open copy and does nothing when none is open. Each call
// replaces the one before, so the copy ends up with the last response of the scope.
void sipNoteSentResponse(int32_t type, const std::string& alias, const unsigned char* message, std::size_t length)
{
    if (tSentCopy == nullptr)
        return;
    tSentCopy->m_type = type;
    tSentCopy->m_alias = alias;
    // Assigned with its length because the binary head may contain zero bytes.
    tSentCopy->m_message.assign(reinterpret_cast<const char*>(message), length);
    tSentCopy->m_taken = true;
}

// Logs and sends the 503 with a Retry-After of 30 seconds. A null rec is logged without call data
// and then turned down by sipSendDirectResponse; the caller learns nothing of a failed send.
void send503Response(sip_msg_struct_t* rec, const char* warning)
{
    const bool traced = rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec != nullptr ? rec->m_traceCallId : 0,
                   "LVL1:ERROR: Return 503 Service Unavailable.");
    sipSendDirectResponse("SIP/2.0 503 Service Unavailable", rec, warning, true);
}

// Splits the head into its first line and the rest, both with their line ends: "INVITE x\r\nTo:
// b\r\n\r\nbody" gives "INVITE x\r\n" and "To: b\r\n". On null text or a head without a line end
// both outputs keep their old values.
void getSipHdrPartAndFirstLnFromSipMsg(const char* text, std::string& headers, std::string& firstLine)
{
    if (text == nullptr)
        return;
    const std::string all(text);
    const std::string head = all.substr(0, headLength(all));
    std::size_t eol = head.find("\r\n");
    std::size_t eolLen = 2;
    if (eol == std::string::npos)
    {
        eol = head.find('\n');
        eolLen = 1;
    }
    if (eol == std::string::npos)
    {
        SIP_TRACE(SIP_TRC_ERROR, "data corruption - no end of line found in sip message");
        return;
    }
    firstLine = head.substr(0, eol + eolLen);
    headers = head.substr(eol + eolLen);
}

// Appends the first line, the headers and the empty line to out, but not the body. Content-Length
// is still set to the length of the body, which has to follow separately. A null rec or text
// leaves out untouched.
void filterMimeFromSipMsg(cSipBuffer& out, sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr)
        return;
    const std::string text(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength > 0 ? rec->m_msgLength : 0));
    std::string headers;
    std::string firstLine;
    getSipHdrPartAndFirstLnFromSipMsg(text.c_str(), headers, firstLine);
    // The body kept for re-sending is what follows the empty line that
    // ends the head (a CRLF pair, or a bare LF pair in a head without one).
    const std::size_t head = headLength(text);
    // Without an empty line the head is the whole text, and the body length comes out as 0.
    std::size_t bodyStart = text.size();
    if (head < text.size())
        bodyStart = head + (text.compare(head, 2, "\r\n") == 0 ? 2 : 1);
    const std::size_t bodyLen = text.size() - bodyStart;
    findAndReplaceHdr(headers, "Content-Length", "Content-Length: " + std::to_string(bodyLen) + "\r\n");
    // Without a body there is no content to describe, so the Content-Type line is replaced by
    // nothing.
    if (bodyLen == 0)
        findAndReplaceHdr(headers, "Content-Type", "");
    out.append(firstLine.c_str(), firstLine.size());
    out.append(headers.c_str(), headers.size());
    // The headers end with the line end of the last header, so this adds the empty line that
    // closes the head.
    out.append("\r\n", 2);
}

bool isSipRecInRequire(cSip* sip)
{
    if (sip == nullptr || !hasOptionTag(*sip, &cSip::requireExists, &cSip::require_iter_begin,
                                        &cSip::require_iter_not_done, &cSip::require_iter_get_optionTxt, "siprec"))
        return false;
    SIP_TRACE(SIP_TRC_INFO, "siprec option tag is included in require");
    return true;
}

bool isRecordAwareInSupported(cSip* sip)
{
    if (sip == nullptr ||
        !hasOptionTag(*sip, &cSip::supportedExists, &cSip::supported_iter_begin, &cSip::supported_iter_not_done,
                      &cSip::supported_iter_get_optionTxt, "record-aware"))
        return false;
    SIP_TRACE(SIP_TRC_INFO, "record-aware option tag is included in supported");
    return true;
}

// Asks the transport process that holds the connection to close it. The result of the send is not
// passed on.
void sipSendTtudCloseConnection(const cMsgIPAddress& farAddr, uint16_t farPort, const cConnHdl& hdl,
                                uint32_t callTraceId, bool callTraceFlag)
{
    std::string alias;
    cMsgIPAddress local;
    // Only the alias is needed here; the local address is a required output of the call and does
    // not go into the message.
    sipCmnControl.getTtudAliasAndIP(hdl, alias, local, IP_ADDRESS_VERSION_4);
    ttudConClose_t msg{};
    msg.seqNum = -1;
    msg.msgType = SRS_TTUD_CON_CLOSE_MSG;
    msg.conHdl = hdl.m_connId;
    msg.farAddr = farAddr;
    msg.farPort = farPort;
    char addr[IP_ADDRESS_TEXT_SIZE];
    SIP_CALL_TRACE(SIP_TRC_INFO, callTraceFlag, callTraceId, "(%s) Closing TTUD connection [%d] ip[%s:%d]",
                   alias.c_str(), hdl.m_connId, farAddr.getIPAddressText(addr, sizeof(addr)), farPort);
    sipSendToPathTransport(static_cast<int>(SRS_TTUD_CON_CLOSE_MSG), alias, reinterpret_cast<unsigned char*>(&msg),
                           sizeof(msg), static_cast<int>(callTraceId), callTraceFlag);
}

void logInvalidTlsConnection(int32_t epId, const char* ipAddr, int port)
{
    static constexpr const char* kText = "Endpoint with id=%d, at IP address =<%s:%d> is incorrectly configured to use "
                                         "the TLS interface. It should be configured to use the mTLS interface "
                                         "(server to server).";
    // A null address is replaced by an empty text because formatting a null pointer with %s is
    // undefined.
    SIP_TRACE(SIP_TRC_ERROR, kText, epId, ipAddr != nullptr ? ipAddr : "", port);
    OpLogReport(__FILE_NAME__, __LINE__, 5, 3, 0x230014, kText, epId, ipAddr != nullptr ? ipAddr : "", port);
}

void logInvalidSipUaForkingSupportConfiguration(int32_t epId, const char* ipAddr, int port, const char* reason)
{
    static constexpr const char* kText = "Endpoint with id=%d, at IP address =<%s:%d> is incorrectly configured. %s";
    SIP_TRACE(SIP_TRC_ERROR, kText, epId, ipAddr != nullptr ? ipAddr : "", port, reason != nullptr ? reason : "");
    OpLogReport(__FILE_NAME__, __LINE__, 5, 3, 0x2303E8, kText, epId, ipAddr != nullptr ? ipAddr : "", port,
                reason != nullptr ? reason : "");
}

// Gives the product name alone when the version setting is off or the version text has another
// shape than expected.
std::string sipUserAgentValue(const std::string& version)
{
    std::string agent = "Tessaline Voice";
    if (!sipControl.m_includeYocUserAgentVersionInfo)
        return agent;
    agent += ' ';
    const std::size_t v = version.find('V');
    // Expects a V, one character, an R, one character and a dot; the size test comes before the
    // indexed reads. "V1R2.3" adds "V1R2", while a two-digit part moves the R or the dot and adds
    // nothing.
    if (v != std::string::npos && v + 4 < version.size() && version[v + 2] == 'R' && version[v + 4] == '.')
        agent += version.substr(v, 4);
    return agent;
}

bool sipEpIncludesUserAgent(const XLA::XlaEpInfoReplyMsg& ep)
{
    // The include attribute alone is not enough: either of the other two attributes turns the
    // header off again.
    return (ep.m_attributes2 & SIP_EP_ATTR2_INCLUDE_AGENT) != 0 && (ep.m_attributes & SIP_EP_ATTR_SIP_PRIVATE) == 0 &&
           (ep.m_attributes3 & SIP_EP_ATTR3_SIPQ_SUPPORT) == 0;
}
