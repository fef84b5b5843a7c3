// The ACK and BYE of a 2xx to an INVITE that no transaction or dialog here
// takes (see sipStrayAnswer.h).
#include "sipStrayAnswer.h"

#include "sipQMessage.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Bounds of what is taken from the answer.
constexpr std::size_t kMaxValue = 1024;
constexpr std::size_t kMaxRoutes = 16;
constexpr std::size_t kMaxAnswer = 65535;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& s)
{
    std::size_t from = 0;
    std::size_t to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.substr(from, to - from);
}

struct sHeader
{
    std::string name;
    std::string value;
};

// The first line and the header lines (folded lines joined) up to the
// empty line; false when a line holds a control character other than a
// tab, or a header line has no name.
bool splitHeaders(const std::string& text, std::string& first, std::vector<sHeader>& headers)
{
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();)
    {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        pos = nl + 1;
        if (line.empty())
            break;
        for (const char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                return false;
        if (isBlank(line.front()) && !lines.empty())
            lines.back() += " " + trimmed(line);
        else
            lines.push_back(line);
    }
    if (lines.empty())
        return false;
    first = lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        headers.push_back({trimmed(lines[i].substr(0, colon)), trimmed(lines[i].substr(colon + 1))});
    }
    return true;
}

bool named(const sHeader& h, const char* longName, const char* compact)
{
    return strcasecmp(h.name.c_str(), longName) == 0 || (compact != nullptr && strcasecmp(h.name.c_str(), compact) == 0);
}

const sHeader* firstOf(const std::vector<sHeader>& headers, const char* longName, const char* compact)
{
    for (const sHeader& h : headers)
        if (named(h, longName, compact))
            return &h;
    return nullptr;
}

// The comma-separated elements of a header value (commas inside <> or
// quotes do not separate).
std::vector<std::string> elements(const std::string& value)
{
    std::vector<std::string> out;
    std::string current;
    bool angle = false;
    bool quoted = false;
    for (const char c : value)
    {
        if (c == '"' && !angle)
            quoted = !quoted;
        else if (c == '<' && !quoted)
            angle = true;
        else if (c == '>' && !quoted)
            angle = false;
        if (c == ',' && !angle && !quoted)
        {
            out.push_back(trimmed(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (!trimmed(current).empty())
        out.push_back(trimmed(current));
    return out;
}

// The URI of a name-addr or addr-spec: inside <> when there are, else up
// to the first ';'.
std::string uriOf(const std::string& element)
{
    const std::size_t open = element.find('<');
    if (open != std::string::npos)
    {
        const std::size_t close = element.find('>', open);
        return close == std::string::npos ? std::string() : element.substr(open + 1, close - open - 1);
    }
    return trimmed(element.substr(0, element.find(';')));
}

bool isSipUri(const std::string& uri)
{
    if (uri.size() < 5 || uri.find_first_of(" \t<>\"") != std::string::npos)
        return false;
    return strncasecmp(uri.c_str(), "sip:", 4) == 0 || strncasecmp(uri.c_str(), "sips:", 5) == 0;
}

// Whether the To value carries a tag parameter (after the name-addr's '>').
bool hasTag(const std::string& to)
{
    const std::size_t close = to.find('>');
    std::string params = close == std::string::npos ? to : to.substr(close + 1);
    for (char& c : params)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return params.find(";tag=") != std::string::npos || params.find("; tag=") != std::string::npos;
}

// A branch that names the dialog (RFC 3261 8.1.1.7 cookie first): the same
// answer always gets the same one.
std::string branchOf(const std::string& callId, const std::string& to, const std::string& from, const char* method)
{
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (const std::string* part : {&callId, &to, &from})
        for (const char c : *part)
        {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    char text[48];
    std::snprintf(text, sizeof text, "z9hG4bK-sa%016llx%s", static_cast<unsigned long long>(h), method);
    return text;
}
} // namespace

bool sipStrayInviteAnswerEnd(const std::string& response, sSipStrayAnswerEnd& out)
{
    if (response.size() > kMaxAnswer)
        return false;
    std::string first;
    std::vector<sHeader> headers;
    if (!splitHeaders(response, first, headers))
        return false;
    // "SIP/2.0 2xx ..."
    if (first.size() < 11 || first.compare(0, 8, "SIP/2.0 ") != 0 || first[8] != '2' ||
        !std::isdigit(static_cast<unsigned char>(first[9])) || !std::isdigit(static_cast<unsigned char>(first[10])))
        return false;
    for (const sHeader& h : headers)
        if (h.value.size() > kMaxValue)
            return false;
    const sHeader* via = firstOf(headers, "Via", "v");
    const sHeader* from = firstOf(headers, "From", "f");
    const sHeader* to = firstOf(headers, "To", "t");
    const sHeader* callId = firstOf(headers, "Call-ID", "i");
    const sHeader* cseq = firstOf(headers, "CSeq", nullptr);
    const sHeader* contact = firstOf(headers, "Contact", "m");
    if (via == nullptr || from == nullptr || to == nullptr || callId == nullptr || cseq == nullptr ||
        contact == nullptr || callId->value.empty() || !hasTag(to->value))
        return false;
    // CSeq: the INVITE's number.
    char* end = nullptr;
    const unsigned long number = std::strtoul(cseq->value.c_str(), &end, 10);
    if (end == cseq->value.c_str() || number >= 0x7fffffffUL || strcasecmp(trimmed(end).c_str(), "INVITE") != 0)
        return false;
    const std::vector<std::string> contacts = elements(contact->value);
    const std::string target = contacts.empty() ? std::string() : uriOf(contacts.front());
    if (!isSipUri(target))
        return false;
    // The top Via (this node's): its protocol and sent-by.
    const std::vector<std::string> vias = elements(via->value);
    const std::string sentBy = vias.empty() ? std::string() : trimmed(vias.front().substr(0, vias.front().find(';')));
    if (sentBy.compare(0, 8, "SIP/2.0/") != 0 || sentBy.find(' ') == std::string::npos)
        return false;
    // The route set: the Record-Route entries in reverse.
    std::vector<std::string> routes;
    for (const sHeader& h : headers)
        if (named(h, "Record-Route", nullptr))
            for (const std::string& e : elements(h.value))
            {
                if (!isSipUri(uriOf(e)) || routes.size() >= kMaxRoutes)
                    return false;
                routes.push_back(e);
            }
    std::string routeLines;
    for (auto it = routes.rbegin(); it != routes.rend(); ++it)
        routeLines += "Route: " + *it + "\r\n";

    auto request = [&](const char* method, unsigned long seq) {
        return std::string(method) + " " + target + " SIP/2.0\r\n" + "Via: " + sentBy +
               ";branch=" + branchOf(callId->value, to->value, from->value, method) + "\r\n" + routeLines +
               "From: " + from->value + "\r\n" + "To: " + to->value + "\r\n" + "Call-ID: " + callId->value +
               "\r\n" + "CSeq: " + std::to_string(seq) + " " + method + "\r\n" + "Max-Forwards: 70\r\n" +
               "Content-Length: 0\r\n\r\n";
    };
    out.ack = request("ACK", number);
    out.bye = request("BYE", number + 1);
    return true;
}

int sipEndStrayInviteAnswer(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0)
        return 1;
    const std::string text(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength));
    sSipStrayAnswerEnd end;
    if (!sipStrayInviteAnswerEnd(text, end))
        return 1;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId,
                   "LVL1:2xx to an INVITE of no transaction or dialog here: acknowledged and its dialog ended (BYE)");
    const int ack = sipSendResponseTextToTransport(rec, end.ack);
    const int bye = sipSendResponseTextToTransport(rec, end.bye);
    return ack == 0 && bye == 0 ? 0 : 2;
}
