// The To tag of stateless responses (see sipStatelessToTag.h).
#include "sipStatelessToTag.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>

namespace
{
struct sLine
{
    std::size_t m_start;  // first character of the header's first line
    std::size_t m_end;    // the line end ('\r' or '\n') of its last line
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The end of the line at pos: the '\r' of "\r\n", the '\n', or the end.
std::size_t lineEnd(const std::string& text, std::size_t pos)
{
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos)
        return text.size();
    return eol > pos && text[eol - 1] == '\r' ? eol - 1 : eol;
}

std::size_t nextLine(const std::string& text, std::size_t end)
{
    const std::size_t nl = text.find('\n', end);
    return nl == std::string::npos ? text.size() : nl + 1;
}

// Position of the value (after ':') when the line is a header of this
// name (long or compact, any case); npos otherwise.
std::size_t valueOf(const std::string& text, std::size_t start, std::size_t end, const char* longName,
                    const char* compact)
{
    std::size_t colon = text.find(':', start);
    if (colon == std::string::npos || colon >= end)
        return std::string::npos;
    std::size_t nameEnd = colon;
    while (nameEnd > start && isBlank(text[nameEnd - 1]))
        --nameEnd;
    const std::string name = text.substr(start, nameEnd - start);
    if (strcasecmp(name.c_str(), longName) == 0 || strcasecmp(name.c_str(), compact) == 0)
        return colon + 1;
    return std::string::npos;
}

// The first header of that name, folded lines included; false when none.
bool findHeader(const std::string& text, const char* longName, const char* compact, sLine& found,
                std::size_t& value)
{
    for (std::size_t pos = 0; pos < text.size();)
    {
        const std::size_t end = lineEnd(text, pos);
        if (end == pos)
            return false;  // the empty line: headers end
        if (!isBlank(text[pos]))
        {
            value = valueOf(text, pos, end, longName, compact);
            if (value != std::string::npos)
            {
                found = {pos, end};
                for (std::size_t next = nextLine(text, end); next < text.size() && isBlank(text[next]);
                     next = nextLine(text, found.m_end))
                    found.m_end = lineEnd(text, next);
                return true;
            }
        }
        pos = nextLine(text, end);
    }
    return false;
}

void hashInto(uint64_t& hash, const std::string& text, const char* longName, const char* compact)
{
    sLine line{};
    std::size_t value = 0;
    if (!findHeader(text, longName, compact, line, value))
        return;
    for (std::size_t i = value; i < line.m_end; ++i)
    {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= 0x100000001b3ULL;
    }
    hash ^= 0xff;  // separates the headers' texts
    hash *= 0x100000001b3ULL;
}
} // namespace

bool sipToValueHasTag(const std::string& value)
{
    std::size_t from = 0;
    if (const std::size_t open = value.find('<'); open != std::string::npos)
    {
        const std::size_t close = value.find('>', open);
        if (close == std::string::npos)
            return false;
        from = close + 1;
    }
    for (std::size_t semi = value.find(';', from); semi != std::string::npos; semi = value.find(';', semi + 1))
    {
        std::size_t p = semi + 1;
        while (p < value.size() && isBlank(value[p]))
            ++p;
        if (value.size() - p < 3 || strncasecmp(value.c_str() + p, "tag", 3) != 0)
            continue;
        p += 3;
        while (p < value.size() && isBlank(value[p]))
            ++p;
        if (p < value.size() && value[p] == '=')
            return true;
    }
    return false;
}

std::string sipStatelessToTag(const std::string& headers)
{
    uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    hashInto(hash, headers, "From", "f");
    hashInto(hash, headers, "Call-ID", "i");
    hashInto(hash, headers, "CSeq", "CSeq");
    hashInto(hash, headers, "Via", "v");
    // Sixteen lower-case hexadecimal digits ("%016llx").
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        text[static_cast<std::size_t>(i)] = "0123456789abcdef"[hash & 0xFu];
    return text;
}

bool sipAddStatelessToTag(std::string& headers) { return sipAddToTag(headers, sipStatelessToTag(headers)); }

bool sipAddToTag(std::string& headers, const std::string& tag)
{
    sLine to{};
    std::size_t value = 0;
    if (!findHeader(headers, "To", "t", to, value))
        return false;
    std::string toValue = headers.substr(value, to.m_end - value);
    for (char& c : toValue)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (sipToValueHasTag(toValue))
        return false;
    std::size_t at = to.m_end;
    while (at > value && isBlank(headers[at - 1]))
        --at;
    headers.insert(at, ";tag=" + tag);
    return true;
}
