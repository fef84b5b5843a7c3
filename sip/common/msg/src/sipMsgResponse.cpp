// cSipMsg: mandatory parts of a response (RFC 3261 8.2.6.2: From, Call-ID,
// CSeq, Via copied from the request, To with the UAS tag; 12.1.1:
// Record-Route copied into responses that establish a dialog) and the
// header-by-header adders of requests outside dialogs.
#include "sipMsg.h"

#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipMsgDialogData.h"
#include "sipMsgTrace.h"
#include "sipMsgTxData.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
constexpr const char* SRC = "src/sipMsgResponse";

const char* orEmpty(const char* s)
{
    return s != nullptr ? s : "";
}

bool nonEmpty(const char* s)
{
    return s != nullptr && s[0] != '\0';
}

bool endsWithCRLF(const char* s)
{
    const size_t n = std::strlen(s);
    return n >= 2 && s[n - 2] == '\r' && s[n - 1] == '\n';
}

// True when the header text carries a tag parameter. White space is ignored
// (";  tag=" counts) and the parameter name is compared without regard to
// case (RFC 3261 7.3.1).
bool hasTagParam(const char* header)
{
    // Matched against the text's characters other than white space, lower
    // cased, as they come: ';' occurs only first in the pattern, so a
    // mismatch starts again at 0 (or at 1 on a ';').
    // The character classes of the "C" locale, tested in line (no library
    // call a character).
    static constexpr char kPattern[] = ";tag=";
    std::size_t matched = 0;
    for (const char* p = header; *p != '\0'; ++p)
    {
        const char raw = *p;
        if (raw == ' ' || (raw >= '\t' && raw <= '\r'))
            continue;
        const char c = raw >= 'A' && raw <= 'Z' ? static_cast<char>(raw - 'A' + 'a') : raw;
        if (c == kPattern[matched])
            ++matched;
        else
            matched = c == ';' ? 1 : 0;
        if (matched == sizeof kPattern - 1)
            return true;
    }
    return false;
}

// The header text with its white space removed, as the tag search sees it.
std::string withoutWhiteSpace(const char* header)
{
    std::string out;
    for (const char* p = header; *p != '\0'; ++p)
        if (!(*p == ' ' || (*p >= '\t' && *p <= '\r')))
            out += *p;
    return out;
}
} // namespace

int cSipMsg::buildResponseMandatoryPart(cSipMsgDialogData* dialog, cSipMsgTxData* tx, const char* code,
                                        const char* reason, bool addContact, const cConnHdl& connHdl)
{
    static const cSipMsgDialogData emptyDialog;
    static const cSipMsgTxData emptyTx;
    if (dialog == nullptr)
        dialog = const_cast<cSipMsgDialogData*>(&emptyDialog);
    if (tx == nullptr)
        tx = const_cast<cSipMsgTxData*>(&emptyTx);
    code = orEmpty(code);

    m_transportType = tx->transportType;
    sipAddResponseHeader(code, reason);
    sipAddCallId(dialog);

    m_text.append("CSeq: ");
    m_text.append(tx->cseqNumber);
    m_text.append(' ');
    m_text.append(tx->method);
    m_text.append("\r\n", 2);

    sipAddResponseFROM(tx);

    // RFC 3261 8.2.6.2: the UAS adds its tag to a To without one; 100
    // Trying is sent without (it is not from the UAS core).
    const char* tag = nullptr;
    if (std::strcmp(code, "100") != 0)
    {
        if (!hasTagParam(orEmpty(tx->toHeader)))
        {
            tag = dialog->localTag;
            SIPMSG_TRACE(SIPCMN_TRC_INFO, ";tag= not found, stripped ToHeader = %s",
                         withoutWhiteSpace(orEmpty(tx->toHeader)).c_str());
        }
    }
    sipAddResponseTO(tx, tag);

    if (!(std::strcmp(orEmpty(tx->method), "BYE") == 0 && std::strcmp(code, "200") == 0))
        sipAddResponseRecordRouteHeaders(dialog);
    sipAddAllVias(tx);

    m_msgId = sipMsgCode2MsgId(code);
    if (addContact && ((m_msgId >= 100 && m_msgId <= 299) || (m_msgId >= 301 && m_msgId <= 399) || m_msgId == 485))
        sipAddContactHeader(dialog, nullptr);
    if (std::strcmp(code, "100") == 0)
        sipAddTimeStamp(tx);

    m_connHdl = connHdl;
    m_ttudMid = tx->ttudMid;
    SIPMSG_TRACE(SIPCMN_TRC_INFO,
                 "buildResponseMandatoryPart(): connHdl=0x%x-%d, ttudMid=%d, transportType=%d, msgId=%d, "
                 "msgIdFromTx=%d",
                 static_cast<unsigned>(m_connHdl.m_connId), m_connHdl.m_connPath, m_ttudMid, m_transportType,
                 m_msgId, tx->msgIdFromTx);
    return 0;
}

eSIP_MSG_TYPE cSipMsg::sipAddResponseHeader(const char* code, const char* reason)
{
    m_text.append("SIP/2.0 ");
    m_text.append(code);
    m_text.append(' ');
    m_text.append(reason);
    m_text.append("\r\n", 2);
    const eSIP_MSG_TYPE type = sipMsgCode2MsgId(orEmpty(code));
    m_msgId = type;
    return type;
}

void cSipMsg::sipAddResponseFROM(cSipMsgTxData* tx)
{
    const size_t pos = m_text.length;
    const char* from = orEmpty(tx->fromHeader);
    m_text.append("From: ");
    m_text.append(from);
    if (!endsWithCRLF(from))
        m_text.append("\r\n", 2);
    setRecord(pos, m_fromPos, m_fromLen);
}

void cSipMsg::sipAddResponseTO(cSipMsgTxData* tx, const char* tag)
{
    const size_t pos = m_text.length;
    const char* to = orEmpty(tx->toHeader);
    if (strncasecmp(to, "To:", 3) != 0)
        m_text.append("To: ");
    m_text.append(to);
    if (m_text.endsWith("\r\n"))
    {
        if (nonEmpty(tag))
        {
            std::string param = ";tag=";
            param += tag;
            m_text.replace(m_text.length - 2, 0, param.data(), param.size());
        }
    }
    else
    {
        if (nonEmpty(tag))
        {
            m_text.append(";tag=");
            m_text.append(tag);
        }
        m_text.append("\r\n", 2);
    }
    setRecord(pos, m_toPos, m_toLen);
}

void cSipMsg::sipAddResponseRecordRouteHeaders(cSipMsgDialogData* dialog)
{
    const size_t pos = m_text.length;
    const int count = routeCountOf(dialog);
    if (count >= 1)
    {
        // RFC 3261 12.1.1: a UAS copies the Record-Route set into the
        // responses of the dialog-creating transaction.
        if (dialog->uaType && dialog->callState >= 1 && dialog->callState <= 3)
            for (int i = 0; i < count; ++i)
            {
                SIPMSG_TRACE(SIPCMN_TRC_INFO, "Record Route id (%d) Set (%s)", i, orEmpty(dialog->routes[i]));
                if (nonEmpty(dialog->routes[i]))
                {
                    m_text.append("Record-Route: ");
                    m_text.append(dialog->routes[i]);
                    m_text.append("\r\n", 2);
                }
            }
        else
            SIPMSG_TRACE(SIPCMN_TRC_INFO, "No Record-Route is generated caused by Call-State: %d, uaType: %d",
                         dialog->callState, dialog->uaType ? 1 : 0);
    }
    setRecord(pos, m_routePos, m_routeLen);
}

void cSipMsg::sipAddAllVias(cSipMsgTxData* tx)
{
    const size_t pos = m_text.length;
    const int count = tx->viaCount < 0 ? 0 : (tx->viaCount > cSipMsgTxData::MAX_VIAS ? cSipMsgTxData::MAX_VIAS
                                                                                     : tx->viaCount);
    for (int i = 0; i < count; ++i)
    {
        const char* via = orEmpty(tx->vias[i]);
        if (strncasecmp(via, "Via", 3) != 0)
            m_text.append("Via: ");
        m_text.append(via);
        if (!endsWithCRLF(via))
            m_text.append("\r\n", 2);
    }
    setRecord(pos, m_viaPos, m_viaLen);
}

void cSipMsg::sipAddTimeStamp(cSipMsgTxData* tx)
{
    // RFC 3261 8.2.6.1: a 100 Trying copies the request's Timestamp.
    if (!nonEmpty(tx->timestamp))
        return;
    if (strncasecmp(tx->timestamp, "TimeStamp", 9) != 0)
        m_text.append("TimeStamp: ");
    m_text.append(tx->timestamp);
    if (!endsWithCRLF(tx->timestamp))
        m_text.append("\r\n", 2);
}

// ---- requests outside dialogs --------------------------------------------------

void cSipMsg::sipSetRequestLine(const char* method, bool sips, const char* user, const char* host, int port,
                                transportType_t transport)
{
    resetRecords();
    m_text.truncate(0);
    m_text.append(method);
    m_text.append(sips ? " sips:" : " sip:");
    if (nonEmpty(user))
    {
        m_text.append(user);
        m_text.append('@');
    }
    m_text.append(host);
    if (port != 0)
    {
        char num[16];
        const int n = std::snprintf(num, sizeof(num), ":%d", port);
        m_text.append(num, static_cast<size_t>(n));
    }
    if (transport == WIB_TT_TLS)
        m_text.append(";transport=tls");
    else if (transport == WIB_TT_TCP)
        m_text.append(";transport=tcp");
    m_text.append(" SIP/2.0\r\n");
}

void cSipMsg::sipAddFromHeader(bool flag, const char* user, const char* host, const char* tag)
{
    (void)flag;
    std::string line = "From: <sip:";
    if (nonEmpty(user))
    {
        line += user;
        line += '@';
    }
    line += orEmpty(host);
    line += '>';
    if (tag != nullptr)
    {
        line += ";tag=";
        line += tag;
    }
    line += "\r\n";
    sipAddFromHeader(line.c_str(), line.size());
}

void cSipMsg::sipAddToHeader(const char* user, const char* host, int port, const char* tag, bool flag)
{
    (void)flag;
    std::string line = "To: <sip:";
    if (nonEmpty(user))
    {
        line += user;
        line += '@';
    }
    line += orEmpty(host);
    if (port != 0)
        line += ":" + std::to_string(port);
    line += '>';
    if (tag != nullptr)
    {
        line += ";tag=";
        line += tag;
    }
    line += "\r\n";
    sipAddToHeader(line.c_str(), line.size());
}

void cSipMsg::sipAddCallIdHeader(const char* callId)
{
    std::string line = "Call-ID: ";
    line += orEmpty(callId);
    line += "\r\n";
    sipAddCallIdHeader(line.c_str(), line.size());
}

void cSipMsg::appendRawRecorded(const char* line, size_t length, uint16_t& offset, uint16_t& len,
                                bool onlyWhenUnset)
{
    if (!nonEmpty(line))
        return;
    // Never read past the caller's text.
    const size_t available = std::strlen(line);
    const size_t n = (length == 0 || length > available) ? available : length;
    const size_t pos = m_text.length;
    m_text.append(line, n);
    if (!onlyWhenUnset || len == 0)
        setRecord(pos, offset, len);
    else if (static_cast<size_t>(offset) + len == pos && m_text.length <= MAX_RECORDED_POS)
        // A Route line that directly follows the recorded Route lines joins
        // the block, so that a CANCEL copies every Route (RFC 3261 9.1).
        len = static_cast<uint16_t>(m_text.length - offset);
}

void cSipMsg::sipAddFromHeader(const char* line, size_t length)
{
    appendRawRecorded(line, length, m_fromPos, m_fromLen, false);
}

void cSipMsg::sipAddToHeader(const char* line, size_t length)
{
    appendRawRecorded(line, length, m_toPos, m_toLen, false);
}

void cSipMsg::sipAddCallIdHeader(const char* line, size_t length)
{
    appendRawRecorded(line, length, m_callIdPos, m_callIdLen, false);
}

void cSipMsg::sipAddCSeqHeader(const char* line, size_t length)
{
    appendRawRecorded(line, length, m_cseqPos, m_cseqLen, false);
}

void cSipMsg::sipAddRouteHeader(const char* line, size_t length)
{
    appendRawRecorded(line, length, m_routePos, m_routeLen, true);
}

void cSipMsg::sipAddContactHeader(bool sips, const char* user, const cConnHdl& connHdl, transportType_t transport)
{
    const XLA::ContactAddrType at = contactAddrType();
    std::string uri;
    sipBuildLocalTargetUri(uri, sips && transport == WIB_TT_TLS, user, connHdl, at, transport);
    const std::string value = "<" + uri + ">";
    const bool unset = (m_contactLen == 0);
    const size_t pos = m_text.length;
    addHeader("Contact: ", value.c_str());
    SIPMSG_TRACE(SIPCMN_TRC_INFO, "cSipMsg::sipAddContactHeader set Contact: %s", value.c_str());
    if (unset)
        setRecord(pos, m_contactPos, m_contactLen);
}
