// What the call tests read of sipp's message logs (messages, headers, times)
// and the datagrams they send a phone's sipp.
#include "uagateCallFixture.h"

namespace uagatecall
{
double loggedAt(const std::string& log, const std::string& start)
{
    const std::size_t pos = log.find("\n" + start);
    if (pos == std::string::npos)
        return -1;
    // Each message follows a line "----...---- YYYY-MM-DD hh:mm:ss.uuuuuu"
    // and a line that says whether it was sent or received.
    const std::size_t stamp = log.rfind("----- ", pos);
    int h = 0, m = 0;
    double sec = 0;
    if (stamp == std::string::npos ||
        std::sscanf(log.c_str() + stamp + 6, "%*d-%*d-%*d %d:%d:%lf", &h, &m, &sec) != 3)
        return -1;
    return h * 3600.0 + m * 60.0 + sec;
}

bool sendDatagram(const std::string& text, const std::string& host, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    const bool sent = ::inet_pton(AF_INET, host.c_str(), &to.sin_addr) == 1 &&
                      ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                          static_cast<ssize_t>(text.size());
    ::close(fd);
    return sent;
}

std::string header(const std::string& msg, const std::string& name)
{
    for (std::size_t at = 0; at < msg.size();)
    {
        const bool named = msg.size() - at > name.size() && msg[at + name.size()] == ':' &&
                           std::equal(name.begin(), name.end(), msg.begin() + static_cast<std::ptrdiff_t>(at),
                                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                                  std::tolower(static_cast<unsigned char>(b)); });
        if (named)
        {
            std::size_t from = at + name.size() + 1;
            while (from < msg.size() && (msg[from] == ' ' || msg[from] == '\t'))
                ++from;
            return msg.substr(from, msg.find_first_of("\r\n", from) - from);
        }
        const std::size_t next = msg.find('\n', at);
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    return std::string();
}

bool wakeHeldCall(const std::string& answer, uint16_t callerPort, const std::string& callerHost)
{
    const std::string callId = header(answer, "Call-ID");
    const std::string wake = "MESSAGE sip:2001@127.0.0.1:" + std::to_string(callerPort) + " SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-wake-" + callId + "\r\n"
                             "From: <sip:test@127.0.0.1>;tag=wake\r\nTo: " + header(answer, "To") + "\r\n"
                             "Call-ID: " + callId + "\r\nCSeq: 1 MESSAGE\r\nContent-Length: 0\r\n\r\n";
    return sendDatagram(wake, callerHost, callerPort);
}

std::vector<std::string> messagesStartingWith(const std::string& log, const std::string& start)
{
    // Each entry of the log: a line "----- <time>", a line saying whether
    // the message was sent or received, then the message.
    struct sLogEntry
    {
        bool sent;
        std::string text;
    };
    std::vector<sLogEntry> entries;
    const std::string text = "\n" + log;
    std::size_t pos = text.find("\n-----");
    while (pos != std::string::npos)
    {
        const std::size_t next = text.find("\n-----", pos + 1);
        const std::string block = text.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        const std::size_t kindEnd = block.find('\n', block.find('\n') + 1);
        const std::string kind = block.substr(0, kindEnd);
        std::size_t body = kindEnd == std::string::npos ? std::string::npos : block.find_first_not_of("\r\n", kindEnd);
        if (body != std::string::npos)
            entries.push_back({kind.find("message sent") != std::string::npos, block.substr(body)});
        pos = next;
    }
    std::vector<std::string> ownCalls;
    for (const sLogEntry& e : entries)
        if (e.sent)
            ownCalls.push_back(header(e.text, "Call-ID"));
    std::vector<std::string> found;
    for (sLogEntry& e : entries)
    {
        if (e.text.compare(0, start.size(), start) != 0)
            continue;
        if (!e.sent && e.text.compare(0, 8, "SIP/2.0 ") == 0 &&
            std::find(ownCalls.begin(), ownCalls.end(), header(e.text, "Call-ID")) == ownCalls.end())
            continue;
        while (!e.text.empty() && (e.text.back() == '\n' || e.text.back() == '\r'))
            e.text.pop_back();
        if (std::find(found.begin(), found.end(), e.text) == found.end())
            found.push_back(std::move(e.text));
    }
    return found;
}

std::vector<std::string> answersTo(const std::vector<std::string>& responses, const std::string& method)
{
    std::vector<std::string> found;
    for (const std::string& m : responses)
        if (header(m, "CSeq").find(method) != std::string::npos)
            found.push_back(m);
    return found;
}

std::string tagOf(const std::string& value)
{
    const std::regex tag(";tag=([^;> \t]+)");
    std::smatch m;
    return std::regex_search(value, m, tag) ? m[1].str() : std::string();
}
} // namespace uagatecall
