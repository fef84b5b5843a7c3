// Character classes and line splitting of the SDP grammar (RFC 8866 section 9).
#pragma once

#include "sdpCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sdpcodec
{
struct sSdpSpan
{
    const char* p;
    std::size_t n;
};

// RFC 8866 token-char: any visible ASCII except the separators. One look in
// a table a character (every token of every offer and answer is read so).
struct sTokenChars
{
    bool is[256] = {};
    constexpr sTokenChars()
    {
        for (int c = '0'; c <= '9'; ++c)
            is[c] = true;
        for (int c = 'a'; c <= 'z'; ++c)
            is[c] = is[c - 'a' + 'A'] = true;
        for (const char* p = "!#$%&'*+-.^_`{|}~"; *p != '\0'; ++p)
            is[static_cast<unsigned char>(*p)] = true;
    }
};
inline constexpr sTokenChars kTokenChars{};

inline bool isTokenChar(char c)
{
    return kTokenChars.is[static_cast<unsigned char>(c)];
}

inline bool isToken(const sSdpSpan& s)
{
    if (s.n == 0)
        return false;
    for (std::size_t i = 0; i < s.n; ++i)
        if (!isTokenChar(s.p[i]))
            return false;
    return true;
}

inline bool isDigits(const sSdpSpan& s)
{
    if (s.n == 0)
        return false;
    for (std::size_t i = 0; i < s.n; ++i)
        if (s.p[i] < '0' || s.p[i] > '9')
            return false;
    return true;
}

// Visible characters without blanks (addresses, user names).
inline bool isNonWs(const sSdpSpan& s)
{
    if (s.n == 0)
        return false;
    for (std::size_t i = 0; i < s.n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(s.p[i]);
        if (c <= ' ' || c == 0x7F)
            return false;
    }
    return true;
}

// Transport: tokens joined by "/" ("RTP/AVP", "UDP/TLS/RTP/SAVPF", "udptl").
inline bool isTransport(const sSdpSpan& s)
{
    if (s.n == 0 || s.p[0] == '/' || s.p[s.n - 1] == '/')
        return false;
    for (std::size_t i = 0; i < s.n; ++i)
        if (!isTokenChar(s.p[i]) && s.p[i] != '/')
            return false;
    return true;
}

inline bool parseU32(const sSdpSpan& s, uint32_t& out)
{
    if (!isDigits(s) || s.n > 10)
        return false;
    uint64_t v = 0;
    for (std::size_t i = 0; i < s.n; ++i)
        v = v * 10 + static_cast<uint64_t>(s.p[i] - '0');
    if (v > 0xFFFFFFFFull)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// "<port>" or "<port>/<number of ports>", port 0 to 65535.
inline bool isPortField(const sSdpSpan& s)
{
    const char* slash = static_cast<const char*>(std::memchr(s.p, '/', s.n));
    sSdpSpan port{s.p, slash != nullptr ? static_cast<std::size_t>(slash - s.p) : s.n};
    uint32_t v = 0;
    if (!parseU32(port, v) || v > 65535)
        return false;
    if (slash == nullptr)
        return true;
    sSdpSpan count{slash + 1, s.n - port.n - 1};
    uint32_t c = 0;
    return parseU32(count, c) && c > 0;
}

// Copies a span into a fixed field; false when it does not fit (never cut).
inline bool copySpan(const sSdpSpan& s, char* out, std::size_t size)
{
    if (s.n >= size)
        return false;
    std::memcpy(out, s.p, s.n);
    out[s.n] = '\0';
    return true;
}

// Splits at single blanks into at most max fields; returns the number of fields, or
// -1 when two blanks meet or a field is empty. More than max fields gives max + 1.
inline int splitFields(const sSdpSpan& v, sSdpSpan* f, int max)
{
    int n = 0;
    std::size_t i = 0;
    while (i <= v.n)
    {
        std::size_t j = i;
        while (j < v.n && v.p[j] != ' ')
            ++j;
        if (j == i)
            return -1;
        if (n == max)
            return max + 1;
        f[n++] = sSdpSpan{v.p + i, j - i};
        i = j + 1;
        if (j == v.n)
            break;
    }
    return n;
}

inline int mediaKindOf(const char* name)
{
    static const struct
    {
        const char* name;
        int kind;
    } kinds[] = {{"audio", SDP_MEDIA_AUDIO},     {"video", SDP_MEDIA_VIDEO},
                 {"message", SDP_MEDIA_MESSAGE}, {"image", SDP_MEDIA_IMAGE},
                 {"application", SDP_MEDIA_APPLICATION}, {"text", SDP_MEDIA_TEXT}};
    for (const auto& k : kinds)
        if (std::strcmp(name, k.name) == 0)
            return k.kind;
    return SDP_MEDIA_OTHER;
}

struct sLine
{
    sSdpSpan text;        // without its line end
    std::size_t start; // offset of the first character
    std::size_t next;  // offset after the line end
    bool bad;          // a carriage return inside the line, or a blank line before the end
};

// Walks the lines of a NUL-terminated text: LF or CRLF ends a line, the last line may
// lack its line end, blank lines at the very end are skipped.
class sLineReader
{
public:
    explicit sLineReader(const char* text) : m_text(text), m_length(std::strlen(text)), m_pos(0) {}

    bool next(sLine& line)
    {
        if (m_text[m_pos] == '\0')
            return false;
        const std::size_t start = m_pos;
        // The line's end (or the text's), found a word at a time.
        const auto* nl = static_cast<const char*>(std::memchr(m_text + start, '\n', m_length - start));
        const std::size_t end = nl != nullptr ? static_cast<std::size_t>(nl - m_text) : m_length;
        std::size_t next = m_text[end] == '\n' ? end + 1 : end;
        std::size_t contentEnd = end;
        if (contentEnd > start && m_text[contentEnd - 1] == '\r')
            --contentEnd;
        line.text = sSdpSpan{m_text + start, contentEnd - start};
        line.start = start;
        line.next = next;
        line.bad = std::memchr(line.text.p, '\r', line.text.n) != nullptr;
        m_pos = next;
        if (line.text.n == 0)
        {
            // Blank lines are tolerated only when nothing but blank lines follows.
            std::size_t k = next;
            while (m_text[k] == '\r' || m_text[k] == '\n')
                ++k;
            if (m_text[k] == '\0')
                return false;
            line.bad = true;
        }
        return true;
    }

private:
    const char* m_text;
    std::size_t m_length; // up to the text's NUL
    std::size_t m_pos;
};

int decodeMLine(m_line& m, const sSdpSpan& v, char* err, int lineNo);
int decodeBLine(b_line& b, const sSdpSpan& v, char* err, int lineNo);
} // namespace sdpcodec
