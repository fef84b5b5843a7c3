// Stream framing. SIP: a message is its header part up to the empty line plus
// Content-Length bytes of body (RFC 3261 18.3). Bytes that cannot begin a SIP
// message, a header part that never ends, and a body larger than the limit
// are errors: the stream cannot be resynchronised, so the peer is cut off.
// Only what decides where a message begins and ends is checked here; what a
// framed message says (its SIP version, the bytes of its header values) is
// for the parser, as it is for a datagram.
// CSTA: every frame starts with two zero bytes and its 16-bit total length.
#include "TtudFramer.h"

#include <cstring>

namespace ttud
{
namespace
{
// RFC 3261 25.1 token characters.
bool isTokenChar(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("-.!%*_+`'~", c) != nullptr && c != '\0';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the SIP-Version at the start of `s` (RFC 3261 25.1: "SIP" "/"
// 1*DIGIT "." 1*DIGIT, "SIP" in any case), 0 when there is none. Any version
// frames: the parser answers one other than 2.0 with 505.
std::size_t versionLength(const char* s, std::size_t len)
{
    if (len < 7 || (s[0] | 0x20) != 's' || (s[1] | 0x20) != 'i' || (s[2] | 0x20) != 'p' || s[3] != '/')
        return 0;
    std::size_t i = 4;
    const std::size_t major = i;
    while (i < len && isDigit(s[i]))
        ++i;
    if (i == major || i >= len || s[i] != '.')
        return 0;
    const std::size_t minor = ++i;
    while (i < len && isDigit(s[i]))
        ++i;
    return i == minor ? 0 : i;
}

bool equalsNoCase(const char* a, std::size_t alen, const char* b)
{
    const std::size_t blen = std::strlen(b);
    if (alen != blen)
        return false;
    for (std::size_t i = 0; i < alen; ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool isWsp(char c) { return c == ' ' || c == '\t'; }
} // namespace

void cSipStreamFramer::reset()
{
    m_started = false;
    m_startLineOk = false;
    m_sawSpace = false;
    m_scanned = 0;
    m_headerLen = 0;
    m_bodyLen = 0;
}

// Request-Line = Method SP Request-URI SP SIP-Version; Status-Line =
// SIP-Version SP Status-Code SP Reason-Phrase (RFC 3261 7.1, 7.2).
const char* cSipStreamFramer::checkStartLine(const char* line, std::size_t len) const
{
    if (len > 0 && line[len - 1] == '\r')
        --len;
    const std::size_t vlen = versionLength(line, len);
    if (vlen > 0 && vlen < len && line[vlen] == ' ')
    {
        if (len < vlen + 4)
            return "status line without a status code";
        const char* code = line + vlen + 1;
        for (int i = 0; i < 3; ++i)
            if (!isDigit(code[i]))
                return "status line without a status code";
        if (len > vlen + 4 && line[vlen + 4] != ' ')
            return "malformed status line";
        return nullptr;
    }
    std::size_t i = 0;
    while (i < len && isTokenChar(static_cast<unsigned char>(line[i])))
        ++i;
    if (i == 0 || i >= len || line[i] != ' ')
        return "not a SIP start line";
    // The version is the last word: after the line's last blank, with a
    // Request-URI of at least one byte between it and the method.
    std::size_t last = len;
    while (last > i + 1 && line[last - 1] != ' ')
        --last;
    if (last <= i + 2 || last == len || versionLength(line + last, len - last) != len - last)
        return "request line without a SIP version";
    return nullptr;
}

// Content-Length (compact form "l", RFC 3261 7.3.3) of the header part. Two
// different values make the message length ambiguous and are refused.
const char* cSipStreamFramer::parseContentLength(const char* hdr, std::size_t len,
                                                 std::size_t& value) const
{
    bool found = false;
    value = 0;
    std::size_t pos = 0;
    // Skip the start line.
    while (pos < len && hdr[pos] != '\n')
        ++pos;
    ++pos;
    while (pos < len)
    {
        // One header field, continuation lines (leading blank) included.
        const std::size_t begin = pos;
        std::size_t end = pos;
        for (;;)
        {
            while (end < len && hdr[end] != '\n')
                ++end;
            if (end + 1 < len && isWsp(hdr[end + 1]))
            {
                ++end;
                continue;
            }
            break;
        }
        pos = end + 1;
        std::size_t lineEnd = end;
        if (lineEnd > begin && hdr[lineEnd - 1] == '\r')
            --lineEnd;
        if (lineEnd == begin)
            break; // the empty line
        const char* colon = static_cast<const char*>(std::memchr(hdr + begin, ':', lineEnd - begin));
        if (colon == nullptr)
            return "header line without a colon";
        std::size_t nameLen = static_cast<std::size_t>(colon - (hdr + begin));
        while (nameLen > 0 && isWsp(hdr[begin + nameLen - 1]))
            --nameLen;
        if (!equalsNoCase(hdr + begin, nameLen, "content-length") && !equalsNoCase(hdr + begin, nameLen, "l"))
            continue;
        const char* v = colon + 1;
        const char* vend = hdr + lineEnd;
        while (v < vend && (isWsp(*v) || *v == '\r' || *v == '\n'))
            ++v;
        while (vend > v && (isWsp(vend[-1]) || vend[-1] == '\r' || vend[-1] == '\n'))
            --vend;
        if (v == vend || vend - v > 9)
            return "bad Content-Length";
        std::size_t n = 0;
        for (const char* p = v; p < vend; ++p)
        {
            if (*p < '0' || *p > '9')
                return "bad Content-Length";
            n = n * 10 + static_cast<std::size_t>(*p - '0');
        }
        if (found && n != value)
            return "conflicting Content-Length headers";
        found = true;
        value = n;
    }
    // A stream message without Content-Length has no body.
    return nullptr;
}

sFrame cSipStreamFramer::next(const char* data, std::size_t len)
{
    sFrame f;
    std::size_t skip = 0;
    if (!m_started)
    {
        // RFC 3261 7.5: CRLF before a start line is ignored on streams; a
        // double CRLF there is an RFC 5626 keep-alive ping.
        static const char kPing[] = "\r\n\r\n";
        while (skip < len && (data[skip] == '\r' || data[skip] == '\n'))
        {
            m_pingState = data[skip] == kPing[m_pingState] ? m_pingState + 1 : (data[skip] == '\r' ? 1 : 0);
            if (m_pingState == 4)
            {
                ++f.m_pings;
                m_pingState = 0;
            }
            ++skip;
        }
        if (skip == len)
        {
            f.m_consumed = skip;
            return f;
        }
        m_started = true;
        m_pingState = 0;
    }
    const char* p = data + skip;
    const std::size_t n = len - skip;

    if (m_headerLen == 0)
    {
        std::size_t i = m_scanned;
        const std::size_t limit = n < m_maxHeader ? n : m_maxHeader;
        for (; i < limit; ++i)
        {
            // Any byte may stand in a header value (a quoted-pair carries
            // control bytes too, RFC 3261 25.1): only line ends matter here.
            const unsigned char c = static_cast<unsigned char>(p[i]);
            if (!m_startLineOk && !m_sawSpace)
            {
                // Up to its first blank a start line is a method token or a
                // SIP-Version ("SIP/" then digits and a dot, "SIP" in any case).
                const bool versionSlash = c == '/' && i == 3 && (p[0] | 0x20) == 's' && (p[1] | 0x20) == 'i' &&
                                          (p[2] | 0x20) == 'p';
                if (c == ' ' && i > 0)
                    m_sawSpace = true;
                else if (!isTokenChar(c) && !versionSlash)
                {
                    f.m_result = FRAME_ERROR;
                    f.m_error = "not a SIP start line";
                    reset();
                    return f;
                }
            }
            if (c != '\n')
                continue;
            if (!m_startLineOk)
            {
                if (const char* err = checkStartLine(p, i))
                {
                    f.m_result = FRAME_ERROR;
                    f.m_error = err;
                    reset();
                    return f;
                }
                m_startLineOk = true;
                continue;
            }
            // The empty line ends the header part: "\n\n" or "\n\r\n".
            if ((i >= 1 && p[i - 1] == '\n') || (i >= 2 && p[i - 1] == '\r' && p[i - 2] == '\n'))
            {
                m_headerLen = i + 1;
                break;
            }
        }
        if (m_headerLen == 0)
        {
            m_scanned = i;
            if (n >= m_maxHeader)
            {
                f.m_result = FRAME_ERROR;
                f.m_error = "SIP header part too long";
                reset();
            }
            f.m_consumed = skip;
            return f;
        }
        if (const char* err = parseContentLength(p, m_headerLen, m_bodyLen))
        {
            f.m_result = FRAME_ERROR;
            f.m_error = err;
            reset();
            return f;
        }
        if (m_headerLen + m_bodyLen > m_maxMessage)
        {
            f.m_result = FRAME_ERROR;
            f.m_error = "SIP message larger than allowed";
            reset();
            return f;
        }
    }
    const std::size_t total = m_headerLen + m_bodyLen;
    if (n < total)
    {
        f.m_consumed = skip;
        return f;
    }
    f.m_result = FRAME_MESSAGE;
    f.m_start = skip;
    f.m_length = total;
    f.m_consumed = skip + total;
    reset();
    return f;
}

sFrame cCstaStreamFramer::next(const char* data, std::size_t len)
{
    sFrame f;
    m_partial = len > 0;
    if (len >= 2 && (data[0] != 0 || data[1] != 0))
    {
        f.m_result = FRAME_ERROR;
        f.m_error = "CSTA header does not start with two zero bytes";
        m_partial = false;
        return f;
    }
    if (len == 1 && data[0] != 0)
    {
        f.m_result = FRAME_ERROR;
        f.m_error = "CSTA header does not start with two zero bytes";
        m_partial = false;
        return f;
    }
    if (len < 4)
        return f;
    const std::size_t total = (static_cast<unsigned char>(data[2]) << 8) | static_cast<unsigned char>(data[3]);
    if (total < 8)
    {
        f.m_result = FRAME_ERROR;
        f.m_error = "CSTA frame length below its header size";
        m_partial = false;
        return f;
    }
    if (total > m_maxFrame)
    {
        f.m_result = FRAME_ERROR;
        f.m_error = "CSTA frame larger than allowed";
        m_partial = false;
        return f;
    }
    if (len < total)
        return f;
    f.m_result = FRAME_MESSAGE;
    f.m_start = 0;
    f.m_length = total;
    f.m_consumed = total;
    m_partial = false;
    return f;
}
} // namespace ttud
