// cSipMsg: CANCEL copied from the INVITE it cancels (RFC 3261 9.1: same
// request URI, Call-ID, To, From, top Via with its branch, Route set and
// CSeq number, method CANCEL), and the move of a message to another
// connection path (own address rewritten in the top Via and the Contact).
#include "sipMsg.h"

#include "sipCmnControl.h"
#include "sipMsgTrace.h"
#include "sipMsgTxData.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr const char* SRC = "src/sipMsgCancel";

// Last occurrence of `word` in [text, text + n), compared without regard to
// case; npos when there is none.
size_t findLastNoCase(const char* text, size_t n, const char* word)
{
    const size_t w = std::strlen(word);
    if (w == 0 || n < w)
        return std::string::npos;
    for (size_t i = n - w + 1; i-- > 0;)
        if (strncasecmp(text + i, word, w) == 0)
            return i;
    return std::string::npos;
}

// First occurrence of `word` in [text + from, text + end).
size_t findWithin(const char* text, size_t from, size_t end, const std::string& word)
{
    if (word.empty() || end < from || end - from < word.size())
        return std::string::npos;
    for (size_t i = from; i + word.size() <= end; ++i)
        if (std::memcmp(text + i, word.data(), word.size()) == 0)
            return i;
    return std::string::npos;
}

// The record lies within the text.
bool recordValid(const cSipBuffer& text, uint16_t pos, uint16_t len)
{
    return len != 0 && text.data != nullptr && static_cast<size_t>(pos) + len <= text.length;
}
} // namespace

void cSipMsg::copyRecord(const cSipMsg& from, uint16_t fromPos, uint16_t fromLen, uint16_t& offset,
                         uint16_t& length)
{
    if (!recordValid(from.m_text, fromPos, fromLen))
        return;
    const size_t pos = m_text.length;
    m_text.append(from.m_text.data + fromPos, fromLen);
    setRecord(pos, offset, length);
}

void cSipMsg::copyCancelRequestLine(const cSipMsg& invite)
{
    resetRecords();
    m_text.assign("CANCEL", 6);
    const cSipBuffer& src = invite.m_text;
    if (src.data == nullptr)
        return;
    // The INVITE's request line ends at m_startLineEnd; a request line set
    // header by header has no record, its first line end is taken instead.
    size_t end = invite.m_startLineEnd;
    if (end == 0 || end > src.length)
    {
        const char* crlf = std::strstr(src.data, "\r\n");
        end = (crlf != nullptr) ? static_cast<size_t>(crlf - src.data) + 2 : src.length;
    }
    const void* blank = std::memchr(src.data, ' ', end);
    if (blank != nullptr)
    {
        const size_t start = static_cast<size_t>(static_cast<const char*>(blank) - src.data);
        m_text.append(src.data + start, end - start);
    }
    m_startLineEnd = m_text.length <= MAX_RECORDED_POS ? static_cast<uint16_t>(m_text.length) : 0;
}

void cSipMsg::copyCancelCSeq(const cSipMsg& invite)
{
    if (!recordValid(invite.m_text, invite.m_cseqPos, invite.m_cseqLen))
        return;
    const char* line = invite.m_text.data + invite.m_cseqPos;
    size_t keep = findLastNoCase(line, invite.m_cseqLen, "INVITE");
    if (keep == std::string::npos)
    {
        // No method word: keep the line up to its last blank.
        keep = 0;
        for (size_t i = invite.m_cseqLen; i-- > 0;)
            if (line[i] == ' ')
            {
                keep = i + 1;
                break;
            }
    }
    const size_t pos = m_text.length;
    m_text.append(line, keep);
    m_text.append("CANCEL\r\n");
    setRecord(pos, m_cseqPos, m_cseqLen);
}

int cSipMsg::buildCancelRequestMandatoryPart(const cSipMsg* invite, const char* host, int port,
                                             const cConnHdl& connHdl, int ttudMid, transportType_t transport)
{
    SIPMSG_TRACE(SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "cSipMsg::buildCancelRequestMandatoryPart");
    if (invite == nullptr)
    {
        SIPMSG_TRACE(SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "cSipMsg::buildCancelRequestMandatoryPart");
        return 1;
    }
    copyCancelRequestLine(*invite);
    copyRecord(*invite, invite->m_toPos, invite->m_toLen, m_toPos, m_toLen);
    copyRecord(*invite, invite->m_fromPos, invite->m_fromLen, m_fromPos, m_fromLen);
    copyRecord(*invite, invite->m_callIdPos, invite->m_callIdLen, m_callIdPos, m_callIdLen);
    copyCancelCSeq(*invite);
    copyRecord(*invite, invite->m_viaPos, invite->m_viaLen, m_viaPos, m_viaLen);
    if (invite->m_routeLen != 0)
        copyRecord(*invite, invite->m_routePos, invite->m_routeLen, m_routePos, m_routeLen);

    if (host != nullptr)
        m_host = host;
    m_port = static_cast<uint16_t>(port);
    m_connHdl = connHdl;
    m_msgId = SIP_MSG_TYPE_CANCEL;
    m_ttudMid = ttudMid;
    m_transportType = transport;
    SIPMSG_TRACE(SIPCMN_TRC_INFO, "Host=%s, Port=%d, ConnHdl=0x%x-%d, ttudMid=%d, tranType=%d", m_host.c_str(),
                 static_cast<int>(m_port), static_cast<unsigned>(m_connHdl.m_connId), m_connHdl.m_connPath,
                 m_ttudMid, m_transportType);
    SIPMSG_TRACE(SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "cSipMsg::buildCancelRequestMandatoryPart");
    return 0;
}

int cSipMsg::buildCancelRequest(cSipMsgTxData* tx, const char* reason, const char* callType, bool complete)
{
    const cSipMsg* invite = (tx != nullptr) ? tx->requestMsg : nullptr;
    if (invite == nullptr)
    {
        SIPMSG_TRACE(SIPCMN_TRC_INFO, "NULL Message Block");
        return -1;
    }
    copyCancelRequestLine(*invite);
    copyRecord(*invite, invite->m_fromPos, invite->m_fromLen, m_fromPos, m_fromLen);
    copyRecord(*invite, invite->m_toPos, invite->m_toLen, m_toPos, m_toLen);
    copyRecord(*invite, invite->m_callIdPos, invite->m_callIdLen, m_callIdPos, m_callIdLen);
    copyCancelCSeq(*invite);
    if (complete)
        m_text.append("Max-Forwards: 70\r\n");
    copyRecord(*invite, invite->m_viaPos, invite->m_viaLen, m_viaPos, m_viaLen);
    // RFC 3326: the Reason of the cancellation.
    sipAddReason(reason);
    sipAddXBrandelCallType(callType);
    if (invite->m_routeLen != 0)
        copyRecord(*invite, invite->m_routePos, invite->m_routeLen, m_routePos, m_routeLen);
    if (complete)
        m_text.append("Content-Length: 0\r\n\r\n");
    return 0;
}

// ---- connection-path change ------------------------------------------------------

void cSipMsg::replaceOwnAddress(uint16_t& offset, uint16_t& length, XLA::ContactAddrType type,
                                const cConnHdl& newHdl, bool all)
{
    if (!recordValid(m_text, offset, length))
        return;
    // Copies: the control object may return the same buffer for both calls.
    const char* oldText = sipCmnControl.getIpAddrDotted(m_connHdl, type);
    const std::string oldAddr = (oldText != nullptr) ? oldText : "";
    const char* newText = sipCmnControl.getIpAddrDotted(newHdl, type);
    const std::string newAddr = (newText != nullptr) ? newText : "";
    if (oldAddr.empty() || newAddr.empty() || oldAddr == newAddr)
        return;

    size_t from = offset;
    while (true)
    {
        const size_t end = static_cast<size_t>(offset) + length;
        const size_t at = findWithin(m_text.data, from, end, oldAddr);
        if (at == std::string::npos)
            return;
        // The records are 16 bits wide: a change that would move text past
        // 65,535 bytes is not made.
        if (newAddr.size() > oldAddr.size() &&
            m_text.length + (newAddr.size() - oldAddr.size()) > MAX_RECORDED_POS)
            return;
        if (!m_text.replace(at, oldAddr.size(), newAddr.data(), newAddr.size()))
            return;
        const auto delta = static_cast<uint16_t>(newAddr.size() - oldAddr.size());  // 16-bit complement when shorter
        updateMyIndexs(static_cast<uint16_t>(at), delta);
        if (!all)
            return;
        from = at + newAddr.size();
    }
}

void cSipMsg::updateMyTopVia(const cConnHdl& newHdl)
{
    if (m_viaLen == 0)
        return;
    replaceOwnAddress(m_viaPos, m_viaLen, viaAddrType(), newHdl, false);
}

void cSipMsg::updateMyContact(const cConnHdl& newHdl)
{
    if (m_contactLen == 0)
        return;
    replaceOwnAddress(m_contactPos, m_contactLen, contactAddrType(), newHdl, true);
}

bool cSipMsg::change2nextPath()
{
    const int current = m_connHdl.m_connPath;
    const int next =
        sipCmnControl.findNextTtudConnectionPathAndUpdate(&m_switchSourceIpInfo, current, m_connHdl.m_server2server);
    if (next == current)
        return false;
    SIPMSG_TRACE(SIPCMN_TRC_INFO, "connection path is changing from %d  to %d", current, next);
    cConnHdl newHdl;
    newHdl.m_connId = -1;
    newHdl.m_connPath = next;
    newHdl.m_server2server = m_connHdl.m_server2server;
    updateMyTopVia(newHdl);
    updateMyContact(newHdl);
    m_connHdl = newHdl;
    return true;
}
