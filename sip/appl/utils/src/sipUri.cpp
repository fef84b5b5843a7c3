// URI, escaping and text routines.
#include "sipUri.h"

#include "cMsgIPAddress.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipControl.h"
#include "sipTrace.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>

namespace
{
bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Characters of a display name that get a backslash: the double quote, the
// backslash and the control characters other than tab, LF and CR.
bool needsDisplayEscape(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return c == '"' || c == '\\' || (u >= 0x01 && u <= 0x08) || u == 0x0B || u == 0x0C ||
           (u >= 0x0E && u <= 0x1F);
}

bool isDialChar(char c)
{
    return isHex(c) || c == '#' || c == '(' || c == ')' || c == '*' || c == '+' || c == '-';
}

bool startsWithPrefix(const std::string& number, const std::string& prefix)
{
    return prefix.empty() || number.empty() || number.compare(0, prefix.size(), prefix) == 0;
}

void escapeWhole(std::string& text, const std::map<char, std::string>& table)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        const auto it = table.find(c);
        if (it != table.end())
            out += it->second;
        else
            out += c;
    }
    text.swap(out);
}
} // namespace

void findEscapedAndReplace(std::string& text, const std::map<std::string, char>& table)
{
    std::size_t pos = 0;
    while ((pos = text.find('%', pos)) != std::string::npos)
    {
        if (pos + 2 < text.size() && isHex(text[pos + 1]) && isHex(text[pos + 2]))
        {
            const auto it = table.find(text.substr(pos, 3));
            if (it != table.end())
                text.replace(pos, 3, 1, it->second);
        }
        ++pos;
    }
}

void findNonEscapedAndReplace(std::string& text, const std::map<char, std::string>& table, bool userPartOnly)
{
    const std::size_t at = text.rfind('@');
    if (userPartOnly && at != std::string::npos)
    {
        std::string user = text.substr(0, at);
        escapeWhole(user, table);
        text = user + text.substr(at);
        return;
    }
    if (text.find("http") != std::string::npos)
        return;
    escapeWhole(text, table);
}

void checkForPercentSignInUrlUser(std::string& text)
{
    std::size_t pos = 0;
    while ((pos = text.find("%23", pos)) != std::string::npos)
        text.replace(pos, 3, 1, '#');
}

std::string escapeCodeSipDisplay(const std::string& name, std::size_t maxLength)
{
    if (name.empty() || name.size() >= maxLength)
        return std::string();
    const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
    const std::size_t begin = quoted ? 1 : 0;
    const std::size_t end = quoted ? name.size() - 1 : name.size();
    std::string out = quoted ? "\"" : "";
    bool changed = false;
    for (std::size_t i = begin; i < end; ++i)
    {
        const char c = name[i];
        if (c == '\r' || c == '\n' || c == '\0')
        {
            // A received name must never start a header line of our own.
            out += ' ';
            changed = true;
        }
        else if (c == '\\' && i + 1 < end && needsDisplayEscape(name[i + 1]))
        {
            out += c;
            out += name[++i];
        }
        else if (needsDisplayEscape(c))
        {
            out += '\\';
            out += c;
            changed = true;
        }
        else
            out += c;
    }
    if (quoted)
        out += '"';
    if (changed)
        SIP_TRACE(SIP_TRC_DETAIL, "Escape code [%s] to [%s]", name.c_str(), out.c_str());
    else
        out = name;
    SIP_TRACE(SIP_TRC_DETAIL, "inStr [%s] outStr %s", name.c_str(), out.c_str());
    return out;
}

void sipEscapeCharsForXml(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    text.swap(out);
    SIP_TRACE(SIP_TRC_DETAIL, "Display string: %s.", text.c_str());
}

void trimIt_safe(char* dst, const char* src, std::size_t size, bool keepPlus)
{
    if (dst == nullptr || size == 0)
        return;
    std::size_t n = 0;
    for (const char* p = src; p != nullptr && *p != '\0' && n + 1 < size; ++p)
    {
        if (*p == '-' || *p == '(' || *p == ')' || (*p == '+' && !keepPlus))
            continue;
        dst[n++] = *p;
    }
    dst[n] = '\0';
}

bool sipIsDialString(std::string_view text)
{
    for (const char c : text)
        if (!isDialChar(c))
            return false;
    return true;
}

void strncpytrimmed_safe(char* dst, const char* src, std::size_t size, bool keepPlus)
{
    if (dst == nullptr || size == 0)
        return;
    std::string decoded = src != nullptr ? src : "";
    findEscapedAndReplace(decoded, SipEscapedCharTbl);
    bool dial = true;
    for (const char c : decoded)
        dial = dial && isDialChar(c);
    if (dial)
    {
        trimIt_safe(dst, decoded.c_str(), size, keepPlus);
        return;
    }
    const std::size_t n = std::min(decoded.size(), size - 1);
    std::memcpy(dst, decoded.data(), n);
    dst[n] = '\0';
}

bool isNationalPrefix(const std::string& number)
{
    return startsWithPrefix(number, sipControl.m_svcNationalPrefix);
}

bool isInternationalPrefix(const std::string& number)
{
    return startsWithPrefix(number, sipControl.m_svcInternationalPrefix);
}

void getUserHostFromSipUri(const char* text, std::string* user, std::string* host)
{
    if (text == nullptr || user == nullptr)
        return;
    const char* at = std::strrchr(text, '@');
    if (at == nullptr)
    {
        *user += text;
        return;
    }
    user->append(text, static_cast<std::size_t>(at - text));
    if (host != nullptr)
        *host = at + 1;
}

void constructSipUri(std::string& user, const std::string& host, int port)
{
    if (user.empty() || host.empty())
        return;
    user += "@" + host;
    if (port > 0 && cMsgIPAddress::isValid(host.c_str()))
        user += ":" + std::to_string(port);
    findEscapedAndReplace(user, SipEscapedCharTbl);
}

void str2lower(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

XLA::ContactAddrType getIPversion4Tamrel(const std::string& host, XLA::ContactAddrType type)
{
    if (sipCmnControl.getAsSipAppliance() && !host.empty())
        type = getContactTypeForHost(host.c_str(), false);
    if (type < XLA::CONTACT_ADDR_FQDN || type > XLA::CONTACT_ADDR_DNSSRV)
        type = XLA::CONTACT_ADDR_IPV4;
    return type;
}

XLA::ContactAddrType sipIpVersionOfHost(const std::string& host)
{
    return host.find(':') != std::string::npos ? XLA::CONTACT_ADDR_IPV6 : XLA::CONTACT_ADDR_IPV4;
}

std::string getIPofFQDNifTamrel(const std::string& host, XLA::ContactAddrType type)
{
    (void)type;
    if (!sipCmnControl.getAsSipAppliance() || host.empty() || cMsgIPAddress::isValid(host.c_str()))
        return host;
    cSocketData result;
    if (sipGet_A_RecordsfromMap(host.c_str(), result, "getIPofFQDNifTamrel") != 0 || result.m_count <= 0)
        return host;
    SIP_TRACE(SIP_TRC_DETAIL, "FRN9647: getIPofFQDNifTamrel use IP instead of FQDN in Route header");
    return result.getHost(0);
}

const char* sipConvertBinarytoDotedIPAddr(uint32_t address)
{
    thread_local char text[INET_ADDRSTRLEN];
    in_addr a{};
    a.s_addr = address;
    if (inet_ntop(AF_INET, &a, text, sizeof(text)) == nullptr)
        text[0] = '\0';
    return text;
}

void reformatToUrlencoding(const std::string& source, std::string& target)
{
    const std::size_t start = target.size();
    for (const char c : source)
    {
        switch (c)
        {
        case ';': target += "%3B"; break;
        case '=': target += "%3D"; break;
        case ' ': target += "%20"; break;
        case '"': target += "%22"; break;
        default: target += c; break;
        }
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Url Encoding %s",
              target.c_str() + start);
}
