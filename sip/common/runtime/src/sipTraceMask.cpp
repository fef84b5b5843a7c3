// Masking of SDP secrets in trace and log texts.
#include "sipTraceMask.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace
{
// The text at p starts with the lower-case name, ignoring case.
bool startsWithNoCase(const char* p, const char* end, std::string_view name)
{
    if (static_cast<std::size_t>(end - p) < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(p[i])) != name[i])
            return false;
    return true;
}

bool endsValue(char c, const char* stops) { return c == '\0' || std::strchr(stops, c) != nullptr; }

// Replaces the characters from p up to a stop character (or the end) by '*';
// returns where it stopped.
char* maskValue(char* p, const char* end, const char* stops)
{
    for (; p < end && !endsValue(*p, stops); ++p)
        *p = '*';
    return p;
}

constexpr std::string_view SDES_KEY = "inline:";
constexpr std::string_view ICE_PWD = "a=ice-pwd:";
constexpr std::string_view KEY_MGMT = "a=key-mgmt:";
// A value ends at white space or a line end; an SDES key also at "|" (its
// lifetime and MKI follow, which are not secret) and at ";" (next key).
constexpr const char* VALUE_END = " \t\r\n";
constexpr const char* SDES_KEY_END = " \t\r\n;|";
} // namespace

void sipMaskSdpSecrets(char* text, std::size_t length)
{
    if (text == nullptr)
        return;
    char* p = text;
    const char* const end = text + length;
    while (p < end && *p != '\0')
    {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        if (c == 'i' && startsWithNoCase(p, end, SDES_KEY))
            p = maskValue(p + SDES_KEY.size(), end, SDES_KEY_END);
        else if (c == 'a' && startsWithNoCase(p, end, ICE_PWD))
            p = maskValue(p + ICE_PWD.size(), end, VALUE_END);
        else if (c == 'a' && startsWithNoCase(p, end, KEY_MGMT))
        {
            // "<protocol id> <data>": the protocol id stays readable.
            p += KEY_MGMT.size();
            while (p < end && !endsValue(*p, VALUE_END))
                ++p;
            while (p < end && (*p == ' ' || *p == '\t'))
                ++p;
            p = maskValue(p, end, VALUE_END);
        }
        else
            ++p;
    }
}

namespace
{
bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The length of the "#" at pos: 1 for "#", 3 for "%23", else 0.
std::size_t hashAt(std::string_view text, std::size_t pos)
{
    if (text[pos] == '#')
        return 1;
    return text.substr(pos, 3) == "%23" ? 3 : 0;
}
} // namespace

std::string sipMaskDialledSecret(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        const std::size_t hash = i > 0 && isDigit(text[i - 1]) ? hashAt(text, i) : 0;
        if (hash == 0 || i + hash >= text.size() || !isDigit(text[i + hash]))
        {
            out += text[i++];
            continue;
        }
        out.append(text.substr(i, hash));
        i += hash;
        // The dial characters that follow: digits, '*' and further "#".
        while (i < text.size())
        {
            const std::size_t more = hashAt(text, i);
            if (more != 0)
                i += more;
            else if (isDigit(text[i]) || text[i] == '*')
                ++i;
            else
                break;
        }
        out += "***";
    }
    return out;
}


std::string sipMaskDialledSecretOf(const char* line)
{
    if (std::strchr(line, '#') == nullptr && std::strstr(line, "%23") == nullptr)
        return std::string();
    return sipMaskDialledSecret(line);
}
