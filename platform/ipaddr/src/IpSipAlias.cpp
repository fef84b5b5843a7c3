// The SIP alias normaliser.
#include "IpSipAlias.h"

#include "cMsgIPAddress.h"

#include <cctype>
#include <cstring>

namespace
{
void lowerCase(char* text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (; *text != '\0'; ++text)
        *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}
} // namespace

char* normalizeSipAlias(char* text, std::size_t size, int mode, int options)
{
    if (text == nullptr || size == 0)
        return text;
    const std::size_t length = strnlen(text, size);
    if (length == size)
        return text;   // not terminated within its buffer: left alone
    if (mode == SIP_ALIAS_ADD_BRACKETS)
    {
        // Two brackets and the NUL need three bytes more than the text: "2001:db8::1" has 11
        // characters and needs a buffer of 14. The test for '[' keeps a bracketed address from
        // getting a second pair, since isIPv6 accepts brackets too.
        if (length + 3 <= size && text[0] != '[' && cMsgIPAddress::isIPv6(text))
        {
            // The ranges overlap, so memcpy would not do.
            std::memmove(text + 1, text, length);
            text[0] = '[';
            text[length + 1] = ']';
            text[length + 2] = '\0';
        }
    }
    else if (mode == SIP_ALIAS_REMOVE_BRACKETS)
    {
        if (length >= 2 && text[0] == '[' && text[length - 1] == ']')
        {
            char inner[64];
            const std::size_t innerLength = length - 2;
            if (innerLength < sizeof(inner))
            {
                std::memcpy(inner, text + 1, innerLength);
                inner[innerLength] = '\0';
                // Brackets come off only around an IPv6 address; "[host]" stays as it is.
                if (cMsgIPAddress::isIPv6(inner))
                {
                    std::memcpy(text, inner, innerLength + 1);
                }
            }
        }
    }
    // This applies whatever the mode did, also to text that is not an address.
    if ((options & SIP_ALIAS_LOWER_CASE) != 0)
        lowerCase(text);
    return text;
}

bool sipAliasHasPort(const char* alias)
{
    if (alias == nullptr)
        return false;
    const char* at = std::strrchr(alias, '@');
    const char* host = at != nullptr ? at + 1 : alias;
    const char* colon = nullptr;
    if (*host == '[')
    {
        const char* close = std::strchr(host, ']');
        if (close == nullptr || close[1] != ':')
            return false;
        colon = close + 1;
    }
    else
    {
        colon = std::strchr(host, ':');
        // A second colon means an unbracketed IPv6 address, whose last group must not pass for a
        // port.
        if (colon == nullptr || std::strchr(colon + 1, ':') != nullptr)
            return false;
    }
    const char* digit = colon + 1;
    if (*digit == '\0')
        return false;
    // Parameters are not examined: "host:5060;transport=tcp" has a port.
    for (; *digit != '\0' && *digit != ';'; ++digit)
        if (*digit < '0' || *digit > '9')
            return false;
    return true;
}
