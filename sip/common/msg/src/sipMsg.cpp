// cSipMsg: construction, generic header adding, headers with fixed names,
// application headers, statistics details and position bookkeeping.
#include "sipMsg.h"

#include "sipCmnControl.h"
#include "sipCmnTrace.h"
#include "sipMsgTrace.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* SRC = "src/sipMsg";
// A header name counts as holding its colon when one occurs within its
// first 100 characters.
constexpr size_t NAME_COLON_SCAN = 100;
}

cSipMsg::cSipMsg() : m_text(INITIAL_CAPACITY)
{
}

cSipMsg::~cSipMsg() = default;

void cSipMsg::trace(unsigned level, const char* format, ...) const
{
    va_list ap;
    va_start(ap, format);
    sipCmnCallTraceV(level, m_callTraceFlag, m_callTraceFlag, m_callTraceIndex, nullptr, 0, format, ap);
    va_end(ap);
}

void cSipMsg::setRecord(size_t pos, uint16_t& offset, uint16_t& length) const
{
    const size_t end = m_text.length;
    if (end <= pos || end > MAX_RECORDED_POS)
    {
        // Nothing written, or the line lies beyond what 16-bit records
        // reach: the record stays unset.
        offset = 0;
        length = 0;
        return;
    }
    offset = static_cast<uint16_t>(pos);
    length = static_cast<uint16_t>(end - pos);
}

// Line end of addHeader/addHeaders: exactly one "\r\n" at the end, a lone
// trailing CR or LF replaced.
void cSipMsg::endLine()
{
    if (m_text.endsWith("\r\n"))
        return;
    if (m_text.length > 0)
    {
        const char last = m_text.data[m_text.length - 1];
        if (last == '\r' || last == '\n')
            m_text.truncate(m_text.length - 1);
    }
    m_text.append("\r\n", 2);
}

void cSipMsg::addHeader(const char* name, const char* value)
{
    if (name == nullptr)
        return;
    m_text.append(name);
    bool hasColon = false;
    for (size_t i = 0; i < NAME_COLON_SCAN && name[i] != '\0'; ++i)
        if (name[i] == ':')
        {
            hasColon = true;
            break;
        }
    if (!hasColon)
        m_text.append(": ", 2);
    m_text.append(value);
    endLine();
}

void cSipMsg::addHeaders(const char* lines)
{
    if (lines == nullptr)
        return;
    m_text.append(lines);
    endLine();
}

void cSipMsg::addHeaders(const cSipBuffer& lines)
{
    if (lines.data != nullptr)
        m_text.append(lines.data, lines.length);
    endLine();
}

void cSipMsg::ensure2CRLF()
{
    if (m_text.endsWith("\r\n\r\n"))
        return;
    if (m_text.endsWith("\r\n"))
        m_text.append("\r\n", 2);
    else
        m_text.append("\r\n\r\n", 4);
}

void cSipMsg::addBody(const char* body)
{
    ensure2CRLF();
    m_text.append(body);
}

void cSipMsg::addBody(std::string_view body)
{
    ensure2CRLF();
    m_text.append(body.data(), body.size());
}

void cSipMsg::addBody(const cSipBuffer& body)
{
    ensure2CRLF();
    if (body.data != nullptr)
        m_text.append(body.data, body.length);
}

void cSipMsg::buildEndOfMessage()
{
    if (m_text.length > 3 && m_text.endsWith("\r\n\r\n"))
    {
        m_text.truncate(m_text.length - 2);
        SIPMSG_TRACE(SIPCMN_TRC_INFO, "erase extra CRLF");
    }
    m_text.append("Content-Length: 0\r\n\r\n");
}

// ---- headers with a fixed name ------------------------------------------------

namespace
{
// "<name><count>\r\n", the count in decimal ("%d").
template <typename tText>
void appendNumberLine(tText& text, const char* name, int count)
{
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof(digits), count).ptr;
    text.append(name);
    text.append(digits, static_cast<size_t>(end - digits));
    text.append("\r\n", 2);
}
} // namespace

void cSipMsg::sipAddContentLength(int count, bool force)
{
    if (count <= 0 && !force)
        return;
    appendNumberLine(m_text, "Content-Length: ", count);
}

void cSipMsg::sipAddContentType(const char* type)
{
    m_text.append("Content-Type: ");
    m_text.append(type);
    m_text.append("\r\n", 2);
}

void cSipMsg::sipAddContentType(std::string& text, const char* type)
{
    text += "Content-Type: ";
    if (type != nullptr)
        text += type;
    text += "\r\n";
}

void cSipMsg::sipAddContentType(std::string& text, const std::string& type)
{
    text += "Content-Type: ";
    text += type;
    text += "\r\n";
}

void cSipMsg::sipAddMaxForward(int count)
{
    appendNumberLine(m_text, "Max-Forwards: ", count);
}

void cSipMsg::sipAddUserAgent(const char* text)
{
    m_text.append("User-Agent: ");
    m_text.append(text);
    m_text.append("\r\n", 2);
}

void cSipMsg::sipAddReason(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    m_text.append("Reason: ");
    m_text.append(text);
    m_text.append("\r\n", 2);
}

void cSipMsg::sipAddXBrandelCallType(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    m_text.append("X-Brandel-Call-Type: ");
    m_text.append(text);
    m_text.append("\r\n", 2);
}

void cSipMsg::sipAddAllow()
{
    m_text.append("Allow: REGISTER, INVITE, ACK, BYE, CANCEL, NOTIFY, SUBSCRIBE, REFER, UPDATE\r\n");
}

// ---- application headers -------------------------------------------------------

void cSipMsg::buildExpiresHeader(int seconds)
{
    if (!m_expiresHdr.empty())
    {
        SIPMSG_TRACE(SIPCMN_TRC_ERROR, "ERROR(%s,%d): expires header already present: %s", SRC, __LINE__,
                     m_expiresHdr.c_str());
        return;
    }
    if (seconds < 0)
    {
        SIPMSG_TRACE(SIPCMN_TRC_INFO, "INFO(%s,%d): expires header value is invalid: %d. Not added to message", SRC,
                     __LINE__, seconds);
        return;
    }
    m_expiresHdr = "Expires: " + std::to_string(seconds);
}

void cSipMsg::buildEventHeader(const char* package, const char* id)
{
    if (!m_eventHdr.empty())
    {
        SIPMSG_TRACE(SIPCMN_TRC_ERROR, "ERROR(%s,%d): event header already present: %s", SRC, __LINE__,
                     m_eventHdr.c_str());
        return;
    }
    if (package == nullptr)
    {
        SIPMSG_TRACE(SIPCMN_TRC_INFO, "INFO(%s,%d): Invalid event header. Not added to message", SRC, __LINE__);
        return;
    }
    m_eventHdr = "Event: ";
    m_eventHdr += package;
    // An id of one character is taken as no id.
    if (id != nullptr && std::strlen(id) > 1)
    {
        m_eventHdr += ";id=";
        m_eventHdr += id;
    }
}

void cSipMsg::buildRetryAfterHeader(int seconds)
{
    if (!m_retryAfterHdr.empty())
    {
        SIPMSG_TRACE(SIPCMN_TRC_ERROR, "ERROR(%s,%d): Retry-After header already present: %s", SRC, __LINE__,
                     m_retryAfterHdr.c_str());
        return;
    }
    if (seconds <= 0)
    {
        SIPMSG_TRACE(SIPCMN_TRC_INFO, "INFO(%s,%d): delay header value is invalid: %d. Not added to message", SRC,
                     __LINE__, seconds);
        return;
    }
    m_retryAfterHdr = "Retry-After: " + std::to_string(seconds);
}

void cSipMsg::buildSubscriptionStateHeader(const char* state, const char* reason, int expires, int retryAfter)
{
    if (!m_subscriptionStateHdr.empty())
    {
        SIPMSG_TRACE(SIPCMN_TRC_ERROR, "ERROR(%s,%d): Subscription-State header already present: %s", SRC,
                     __LINE__, m_subscriptionStateHdr.c_str());
        return;
    }
    if (state == nullptr)
        return;
    std::string hdr = "Subscription-State: ";
    hdr += state;
    if (reason != nullptr)
    {
        hdr += ";reason=";
        hdr += reason;
    }
    if (expires > 0)
        hdr += ";expires=" + std::to_string(expires);
    if (retryAfter > 0)
        hdr += ";retry-after=" + std::to_string(retryAfter);
    m_subscriptionStateHdr = std::move(hdr);
}

void cSipMsg::addApplicationHeaders()
{
    for (const std::string* hdr : {&m_expiresHdr, &m_eventHdr, &m_retryAfterHdr, &m_subscriptionStateHdr})
        if (!hdr->empty())
            addHeaders(hdr->c_str());
}

// ---- statistics details ---------------------------------------------------------

void cSipMsg::setDetailsForStatistics(cSipEvent::eSipEvent event, const std::string& text, unsigned number,
                                      const std::string& text2)
{
    m_statEvent = event;
    m_statText = text;
    m_statNumber = number;
    m_statText2 = text2;
}

void cSipMsg::setDetailsForStatistics(cSipEvent::eSipEvent event, const std::string& text,
                                      cSipEvent::eSipEvent event2, unsigned number)
{
    m_statEvent = event;
    m_statText = text;
    m_statNumber = number;
    m_statEvent2 = event2;
}

// ---- position bookkeeping ---------------------------------------------------------

void cSipMsg::updateMyIndexs(uint16_t position, uint16_t delta, uint16_t& offset, uint16_t& length)
{
    if (length == 0)
        return;  // unset record
    if (static_cast<uint32_t>(position) < static_cast<uint32_t>(offset) + length)
    {
        // 16-bit arithmetic: a removal arrives as the complement of its size.
        if (position < offset)
            offset = static_cast<uint16_t>(offset + delta);
        else
            length = static_cast<uint16_t>(length + delta);
    }
}

void cSipMsg::updateMyIndexs(uint16_t position, uint16_t delta)
{
    updateMyIndexs(position, delta, m_toPos, m_toLen);
    updateMyIndexs(position, delta, m_fromPos, m_fromLen);
    updateMyIndexs(position, delta, m_callIdPos, m_callIdLen);
    updateMyIndexs(position, delta, m_cseqPos, m_cseqLen);
    updateMyIndexs(position, delta, m_viaPos, m_viaLen);
    updateMyIndexs(position, delta, m_routePos, m_routeLen);
    updateMyIndexs(position, delta, m_contactPos, m_contactLen);
}

// Outside appliance mode Via and Contact use m_xlaAddrType; in appliance
// mode each has its own IP-version type.
XLA::ContactAddrType cSipMsg::viaAddrType() const
{
    if (!sipCmnControl.getAsSipAppliance())
        return static_cast<XLA::ContactAddrType>(m_xlaAddrType);
    SIPMSG_TRACE(SIPCMN_TRC_INFO, "SIP appliance: Via address type changed from %d to %d", m_xlaAddrType,
                 m_viaAddrTypeIPver);
    return static_cast<XLA::ContactAddrType>(m_viaAddrTypeIPver);
}

XLA::ContactAddrType cSipMsg::contactAddrType() const
{
    if (!sipCmnControl.getAsSipAppliance())
        return static_cast<XLA::ContactAddrType>(m_xlaAddrType);
    SIPMSG_TRACE(SIPCMN_TRC_INFO, "SIP appliance: Contact address type changed from %d to %d", m_xlaAddrType,
                 m_contactAddrTypeIPver);
    return static_cast<XLA::ContactAddrType>(m_contactAddrTypeIPver);
}
