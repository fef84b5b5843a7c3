// Header lines and values read straight from raw message text: the lines a
// stateless answer or a challenge repeats, the From line of the
// authentication key, and small readers of single header values. The text
// is outside input: every read stays within the given length and every
// write within the given size.
#include "sipCmnChecks.h"

#include "sipByteScan.h"
#include "sipCmnTraceAt.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

// 1 NUL, 2 CR and LF, 4 C F I T V in both cases, 0 every other character.
const uint8_t cSipCharClass::m_char_class_map[256] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

namespace
{
constexpr const char* kSrc = "sipCmnChecks";
constexpr unsigned kBufferTooSmall = 0xFFFFFFFFu;

constexpr uint8_t CLASS_END = 1;
constexpr uint8_t CLASS_EOL = 2;
constexpr uint8_t CLASS_INITIAL = 4;

uint8_t charClass(char c) { return cSipCharClass::m_char_class_map[static_cast<unsigned char>(c)]; }

// Whether the n characters at p start with prefix, a lower-case name, in
// any case (the prefix's letters are ASCII, so folding the text's letter by
// setting 0x20 is exact for them and makes no other character match).
template <std::size_t L>
bool startsWithNoCase(const char* p, std::size_t n, const char (&prefix)[L])
{
    constexpr std::size_t len = L - 1;
    if (n < len)
        return false;
    for (std::size_t i = 0; i < len; ++i)
    {
        const char want = prefix[i];
        const char c = (want >= 'a' && want <= 'z') ? static_cast<char>(p[i] | 0x20) : p[i];
        if (c != want)
            return false;
    }
    return true;
}

// Whether the second of the n characters at p ends a compact header name
// ("v:", "v ", "v\t").
bool compactNameAt(const char* p, std::size_t n)
{
    return n >= 2 && (p[1] == ':' || p[1] == ' ' || p[1] == '\t');
}

// Header line selectors: text and length of the rest of the message. A line
// is chosen by its first letter, then only that letter's names are tried.
bool isResponseHeaderLine(const char* p, std::size_t n, bool leaveOutTo)
{
    if (charClass(p[0]) != CLASS_INITIAL)
        return false;
    switch (p[0] | 0x20)
    {
    case 'c':
        return startsWithNoCase(p, n, "call-id") || startsWithNoCase(p, n, "cseq");
    case 'v':
        return startsWithNoCase(p, n, "via") || compactNameAt(p, n);
    case 't':
        return !leaveOutTo && (startsWithNoCase(p, n, "to") || compactNameAt(p, n));
    case 'f':
        return startsWithNoCase(p, n, "from") || compactNameAt(p, n);
    case 'i':
        return compactNameAt(p, n);
    default:
        return false;
    }
}

bool isFromHeaderLine(const char* p, std::size_t n)
{
    if ((p[0] | 0x20) != 'f')
        return false;
    if (startsWithNoCase(p, n, "from"))
        return n >= 5 && (p[4] == ':' || p[4] == ' ' || p[4] == '\t');
    return compactNameAt(p, n);
}

// The place of the first NUL, CR or LF at or after pos, or length: the end
// of the line's characters (the three looked for in one pass over the line).
std::size_t lineStop(const char* text, std::size_t pos, std::size_t length)
{
    return pos + sipFirstOf3(text + pos, length - pos, '\n', '\r', '\0');
}

// The walk shared by the two line copies. select(line, rest) decides
// whether a line (with its folded continuation lines) is copied.
template <typename Select>
unsigned copyHeaderLines(const char* text, unsigned long length, char* buffer, unsigned long size, Select select)
{
    if (text == nullptr || buffer == nullptr || size == 0)
        return kBufferTooSmall;
    std::size_t pos = 0;
    std::size_t used = 0;
    bool copying = false;
    bool first = true;
    while (pos < length)
    {
        const char c = text[pos];
        if (charClass(c) == CLASS_END || charClass(c) == CLASS_EOL)
            break;  // NUL, or the empty line before the body
        const bool continuation = !first && (c == ' ' || c == '\t');
        first = false;
        if (!continuation)
            copying = select(text + pos, length - pos);
        // The line's characters up to its line end.
        const std::size_t start = pos;
        pos = lineStop(text, pos, length);
        if (copying)
        {
            const std::size_t n = pos - start;
            if (n > size - used)
                return kBufferTooSmall;
            std::memcpy(buffer + used, text + start, n);
            used += n;
        }
        // One line end: CR LF, or a lone CR or LF.
        bool ended = false;
        if (pos < length && text[pos] == '\r')
        {
            ++pos;
            ended = true;
        }
        if (pos < length && text[pos] == '\n')
        {
            ++pos;
            ended = true;
        }
        if (copying && ended && size - used > 2)
        {
            buffer[used++] = '\r';
            buffer[used++] = '\n';
        }
        if (!ended)
            break;  // NUL or end of text
    }
    if (used >= size)
        return kBufferTooSmall;
    buffer[used] = '\0';
    return static_cast<unsigned>(used);
}
} // namespace

unsigned extractResponseHeaders(const char* text, unsigned long length, char* buffer, unsigned long size,
                                bool leaveOutTo)
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "extractResponseHeaders");
    const unsigned rc = copyHeaderLines(text, length, buffer, size, [leaveOutTo](const char* p, std::size_t n) {
        return isResponseHeaderLine(p, n, leaveOutTo);
    });
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "extractResponseHeaders");
    return rc;
}

unsigned extractFromHeader(const char* text, unsigned long length, char* buffer, unsigned long size)
{
    return copyHeaderLines(text, length, buffer, size, isFromHeaderLine);
}

namespace
{
// Whether the header name and a colon stand at place i of text, in any case.
bool nameAt(const std::string& text, std::size_t i, const char* name, std::size_t n)
{
    return i + n + 1 <= text.size() && text[i + n] == ':' && strncasecmp(text.data() + i, name, n) == 0;
}

// The line from place i up to its CR LF; empty when no CR LF follows.
void lineFrom(const std::string& text, std::size_t i, std::string& line)
{
    const std::size_t end = text.find("\r\n", i);
    if (end != std::string::npos)
        line = text.substr(i, end - i);
}

// The values the readers below take out of their header's line.
void fromUserOf(const std::string& line, std::string& value)
{
    const std::size_t lt = line.find('<');
    const std::size_t colon = (lt == std::string::npos) ? lt : line.find(':', lt);
    const std::size_t at = (colon == std::string::npos) ? colon : line.find('@', colon + 1);
    if (at != std::string::npos)
        value = line.substr(colon + 1, at - colon - 1);
}

void toUserHostOf(const std::string& line, std::string& value)
{
    const std::size_t lt = line.find('<');
    const std::size_t colon = (lt == std::string::npos) ? lt : line.find(':', lt);
    const std::size_t end = (colon == std::string::npos) ? colon : line.find_first_of(";>", colon + 1);
    if (end != std::string::npos)
        value = line.substr(colon + 1, end - colon - 1);
}

void callIdOf(const std::string& line, std::string& value)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    std::size_t start = colon + 1;
    while (start < line.size() && line[start] == ' ')
        ++start;
    value = line.substr(start);
}

void cseqMethodOf(const std::string& line, std::string& value)
{
    const std::size_t blank = line.rfind(' ');
    if (blank != std::string::npos)
        value = line.substr(blank + 1);
}
} // namespace

void getHdrFromSipMsg(const std::string& text, const char* name, std::string& line)
{
    line.clear();
    if (name == nullptr || *name == '\0')
        return;
    // The first place the name and a colon stand, in any case: a place is
    // compared only where its first character matches.
    const std::size_t n = std::strlen(name);
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    const char* const data = text.data();
    for (std::size_t i = 0; i + n + 1 <= text.size(); ++i)
    {
        if ((data[i] != lower && data[i] != upper) || !nameAt(text, i, name, n))
            continue;
        lineFrom(text, i, line);
        return;
    }
}

void getFromUserFromSipMsg(const std::string& text, std::string& value)
{
    value.clear();
    std::string line;
    getHdrFromSipMsg(text, "From", line);
    fromUserOf(line, value);
}

void getToUserHostFromSipMsg(const std::string& text, std::string& value)
{
    value.clear();
    std::string line;
    getHdrFromSipMsg(text, "To", line);
    toUserHostOf(line, value);
}

void getCallIdFromSipMsg(const std::string& text, std::string& value)
{
    value.clear();
    std::string line;
    getHdrFromSipMsg(text, "Call-Id", line);
    callIdOf(line, value);
}

void getCSeqMethodFromSipMsg(const std::string& text, std::string& value)
{
    value.clear();
    std::string line;
    getHdrFromSipMsg(text, "CSeq", line);
    cseqMethodOf(line, value);
}

void getLogHeadersFromSipMsg(const std::string& text, sSipLogHeaders& out)
{
    out = sSipLogHeaders{};
    // One walk of the text for the four names (the readers above walk it
    // once each): each name's line is the one at its first place, as
    // getHdrFromSipMsg finds it; the walk ends when all four have one.
    struct sName
    {
        const char* name;
        std::size_t length;
        std::string line;
        bool placed;
    };
    sName names[] = {{"From", 4, {}, false}, {"To", 2, {}, false}, {"Call-Id", 7, {}, false}, {"CSeq", 4, {}, false}};
    unsigned left = 4;
    for (std::size_t i = 0; left != 0 && i < text.size(); ++i)
    {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (c != 'F' && c != 'T' && c != 'C')
            continue;
        for (sName& n : names)
        {
            if (n.placed || n.name[0] != c || !nameAt(text, i, n.name, n.length))
                continue;
            n.placed = true;
            --left;
            lineFrom(text, i, n.line);
        }
    }
    fromUserOf(names[0].line, out.fromUser);
    toUserHostOf(names[1].line, out.toUserHost);
    callIdOf(names[2].line, out.callId);
    cseqMethodOf(names[3].line, out.method);
}

void getAuthKey(const std::string& uri, std::string& key)
{
    std::string addr;
    const std::size_t colon = uri.find(':');
    if (colon != std::string::npos)
    {
        std::size_t end = uri.find(';');
        if (end == std::string::npos)
            end = uri.find('>');
        if (end == std::string::npos)
            end = uri.size();
        if (end > colon)
            addr = uri.substr(colon + 1, end - colon - 1);
    }
    const std::size_t at = addr.find('@');
    const std::string user = (at == std::string::npos) ? std::string() : addr.substr(0, at);
    const std::string rest = (at == std::string::npos) ? addr : addr.substr(at + 1);
    const std::string host = rest.substr(0, rest.find(':'));
    key = user + "@" + host;
}

unsigned removeWhiteSpace(const std::string& text, std::string& out)
{
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out.push_back(c);
    return static_cast<unsigned>(text.size());
}
