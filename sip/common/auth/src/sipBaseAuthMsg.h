// Parts of a received request that the digest flows read: the From URI's
// scheme and user part, the top Contact, and raw header values of the
// message text. Every index is checked against the parse record; an absent
// part reads as empty.
#pragma once

#include "headerFields.h"
#include "sipAuthMsgParts.h"
#include "sipToken.h"

#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

namespace sipauthmsg
{
inline uint64_t fromScheme(const cSip& msg)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    return (pi != nullptr && pi->from.present) ? pi->from.uri.scheme : 0;
}

// The From URI's user part (the number of a tel URI).
inline std::string fromUser(const cSip& msg)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || !pi->from.present)
        return std::string();
    if (pi->from.uri.scheme == SIP_TOKEN_TEL)
        return pi->from.uri.telUri != nullptr ? pi->from.uri.telUri->number : std::string();
    return sipparts::uriUser(pi->from.uri);
}

inline int contactCount(const cSip& msg)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || !pi->contact.present || pi->contact.count <= 0)
        return 0;
    return pi->contact.count < SPI_MAX_CONTACTS ? pi->contact.count : SPI_MAX_CONTACTS;
}

inline bool contactIsWildcard(const cSip& msg)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    return pi != nullptr && pi->contact.present && pi->contact.wildcard != 0;
}

inline const sNameAddr_spi* contactAt(const cSip& msg, int index)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || index < 0 || index >= contactCount(msg))
        return nullptr;
    return pi->contact.items[index];
}

struct sContactHostPort
{
    std::string host;
    int port = 0;           // as written, 0 when none
    std::string transport;  // transport parameter, empty when none
    bool present = false;
};

inline sContactHostPort topContact(const cSip& msg)
{
    sContactHostPort c;
    const sNameAddr_spi* na = contactAt(msg, 0);
    if (na == nullptr || na->uri.sipUrl == nullptr)
        return c;
    c.present = true;
    c.host = na->uri.sipUrl->host;
    c.port = static_cast<int>(na->uri.port != 0 ? na->uri.port : na->uri.sipUrl->port);
    c.transport = na->uri.sipUrl->transport;
    return c;
}

// Port written in the Via at index (0 when it has none).
inline int viaWrittenPort(const cSip& msg, int index)
{
    const sipp_via* v = sipparts::via(msg, index);
    return v != nullptr ? v->host.port : 0;
}

// Value of the first header line of the message text whose name is name or
// its compact form (case-blind), as received: from after the colon and the
// blanks that follow it up to the line end, a view of the text. Empty when
// absent. Reads no further than length.
inline std::string_view rawHeaderValue(const char* text, std::size_t length, const char* name, char compact)
{
    if (text == nullptr)
        return std::string_view();
    const std::size_t nameLen = std::strlen(name);
    // The offset of the first CR or LF from pos on, length when none: the
    // line feed found first, then a carriage return before it (the block
    // searches of the C library, not a loop over every character).
    const auto lineEnd = [text, length](std::size_t pos) {
        const void* lf = std::memchr(text + pos, '\n', length - pos);
        const std::size_t limit =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : length;
        const void* cr = std::memchr(text + pos, '\r', limit - pos);
        return cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : limit;
    };
    // Skip the start line.
    const void* firstLf = std::memchr(text, '\n', length);
    std::size_t pos = firstLf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(firstLf) - text) + 1
                                         : length + 1;
    while (pos < length)
    {
        const std::size_t end = lineEnd(pos);
        if (end == pos)
            break;  // empty line: end of the headers
        std::size_t n = 0;
        if (end - pos > nameLen && strncasecmp(text + pos, name, nameLen) == 0)
            n = nameLen;
        else if (end - pos > 1 && (text[pos] == compact || text[pos] == (compact ^ 0x20)))
            n = 1;
        if (n != 0)
        {
            std::size_t p = pos + n;
            while (p < end && (text[p] == ' ' || text[p] == '\t'))
                ++p;
            if (p < end && text[p] == ':')
            {
                ++p;
                while (p < end && (text[p] == ' ' || text[p] == '\t'))
                    ++p;
                return std::string_view(text + p, end - p);
            }
        }
        pos = end;
        if (pos < length && text[pos] == '\r')
            ++pos;
        if (pos < length && text[pos] == '\n')
            ++pos;
    }
    return std::string_view();
}

// True when a To or From value carries a tag parameter (after the address
// when it is written in angle brackets).
inline bool valueHasTag(std::string_view value)
{
    std::size_t from = 0;
    const std::size_t gt = value.find('>');
    if (value.find('<') != std::string_view::npos && gt != std::string_view::npos)
        from = gt;
    for (std::size_t p = value.find(';', from); p != std::string_view::npos; p = value.find(';', p + 1))
    {
        std::size_t q = p + 1;
        while (q < value.size() && (value[q] == ' ' || value[q] == '\t'))
            ++q;
        if (value.size() - q >= 3 && strncasecmp(value.data() + q, "tag", 3) == 0)
        {
            q += 3;
            while (q < value.size() && (value[q] == ' ' || value[q] == '\t'))
                ++q;
            if (q < value.size() && value[q] == '=')
                return true;
        }
    }
    return false;
}
} // namespace sipauthmsg
