// Calls of SIP-Q gateways end to end: the node of the call tests, sipp
// processes playing the gateways (their QSIG bodies inserted from files as
// they are) and a recording UDP relay in front of each gateway. sipp's own
// message log stops at the first 0x00 octet of a message, so what a gateway
// receives is read from its relay: the node sends to the relay's port (the
// gateway's contact and the port its Via and Contact name), the relay keeps
// every datagram octet for octet and passes it on to sipp; what sipp sends
// from its own port to the relay goes on to the node.
#pragma once

#include "uagateCallFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace qsigcall
{
using namespace uagatecall;
using Bytes = std::vector<uint8_t>;

class cRecordingRelay
{
public:
    // Binds the relay's port on loopback; the forwarding starts with
    // start().
    explicit cRecordingRelay(uint16_t port)
    {
        m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = loopback(port);
        m_bound = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~cRecordingRelay()
    {
        stop();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    cRecordingRelay(const cRecordingRelay&) = delete;
    cRecordingRelay& operator=(const cRecordingRelay&) = delete;

    bool bound() const { return m_bound; }
    // The datagrams for sipp that drop() holds true of are kept (received()
    // lists them) but never passed on: a gateway that never got them.
    // Set before start().
    void dropForSipp(std::function<bool(const std::string&)> drop) { m_drop = std::move(drop); }
    // Datagrams from sippPort go to nodePort, all others to sippPort.
    void start(uint16_t sippPort, uint16_t nodePort)
    {
        m_sippPort = sippPort;
        m_nodePort = nodePort;
        m_running = true;
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    // What went through to sipp so far, each datagram whole.
    std::vector<std::string> received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    // When each of them came, in seconds on the steady clock.
    std::vector<double> receivedAt() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_receivedAt;
    }

private:
    static sockaddr_in loopback(uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void run()
    {
        std::vector<char> buffer(65536);
        while (m_running)
        {
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(m_socket, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n <= 0)
                continue;
            const bool fromSipp = ntohs(from.sin_port) == m_sippPort;
            if (!fromSipp)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.emplace_back(buffer.data(), static_cast<std::size_t>(n));
                m_receivedAt.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
                if (m_drop && m_drop(m_received.back()))
                    continue;
            }
            sockaddr_in to = loopback(fromSipp ? m_nodePort : m_sippPort);
            ::sendto(m_socket, buffer.data(), static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
        }
    }

    int m_socket = -1;
    bool m_bound = false;
    uint16_t m_sippPort = 0;
    uint16_t m_nodePort = 0;
    std::function<bool(const std::string&)> m_drop;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_received;
    std::vector<double> m_receivedAt;
};

// The start line of a SIP message.
inline std::string startLine(const std::string& msg) { return msg.substr(0, msg.find("\r\n")); }

// The QSIG part of a message: the octets of its body part of type
// application/QSIG (the whole body when the message is QSIG alone); empty
// when it has none.
inline Bytes qsigOf(const std::string& msg)
{
    const std::size_t headersEnd = msg.find("\r\n\r\n");
    if (headersEnd == std::string::npos)
        return {};
    const std::string headers = msg.substr(0, headersEnd);
    const std::string body = msg.substr(headersEnd + 4);
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string h = lower(headers);
    if (h.find("content-type: application/qsig") != std::string::npos)
        return Bytes(body.begin(), body.end());
    const std::size_t b = h.find("boundary=");
    if (b == std::string::npos)
        return {};
    std::size_t bEnd = b + 9;
    while (bEnd < headers.size() && headers[bEnd] != ';' && headers[bEnd] != '\r' && headers[bEnd] != ' ')
        ++bEnd;
    std::string boundary = headers.substr(b + 9, bEnd - b - 9);
    if (boundary.size() >= 2 && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    std::size_t at = body.find(delimiter);
    while (at != std::string::npos)
    {
        const std::size_t partStart = body.find("\r\n", at);
        if (partStart == std::string::npos)
            break;
        const std::size_t next = body.find("\r\n" + delimiter, partStart);
        if (next == std::string::npos)
            break;
        const std::string part = body.substr(partStart + 2, next - partStart - 2);
        const std::size_t partHeadersEnd = part.find("\r\n\r\n");
        if (partHeadersEnd != std::string::npos &&
            lower(part.substr(0, partHeadersEnd)).find("content-type: application/qsig") != std::string::npos)
        {
            const std::string octets = part.substr(partHeadersEnd + 4);
            return Bytes(octets.begin(), octets.end());
        }
        at = next + 2;
    }
    return {};
}

// The Q.931 message type of tunnelled octets (0 when they are too short).
inline uint8_t qsigType(const Bytes& q)
{
    if (q.size() < 3)
        return 0;
    const std::size_t at = 2 + q[1];
    return at < q.size() ? q[at] : 0;
}

// The messages starting with the text, and the QSIG message types of those
// that carry QSIG, in order.
inline std::vector<std::string> startingWith(const std::vector<std::string>& msgs, const std::string& start)
{
    std::vector<std::string> out;
    for (const std::string& m : msgs)
        if (m.compare(0, start.size(), start) == 0)
            out.push_back(m);
    return out;
}
inline std::vector<uint8_t> qsigTypes(const std::vector<std::string>& msgs)
{
    std::vector<uint8_t> out;
    for (const std::string& m : msgs)
        if (const Bytes q = qsigOf(m); !q.empty())
            out.push_back(qsigType(q));
    return out;
}

// The octets as hex, for failure messages.
inline std::string hex(const Bytes& b)
{
    std::string s;
    char two[4];
    for (uint8_t o : b)
    {
        std::snprintf(two, sizeof two, "%02X ", o);
        s += two;
    }
    return s;
}

// Gateway A (endpoint 5, number 3999; numbers 3xxx are routed to it) and
// gateway B (endpoint 6, number 4999; numbers 4xxx), SIP-Q gateways by their
// translation data, each reached at its relay's port.
inline std::string gatewaySeed(uint16_t relayA, uint16_t relayB)
{
    return "endpoint 5 16 auth=2 sub=7 attrs=0x200\n"
           "subscriber 7 3999\n"
           "alias gateway5 5\n"
           "alias 127.0.0.1 5\n"
           "contact 50 5 127.0.0.1 " +
           std::to_string(relayA) +
           "\n"
           "route 1 1 5 0 -\n"
           "code 0 3 routelist 1 4 4\n"
           "endpoint 6 16 auth=2 sub=8 attrs=0x200\n"
           "subscriber 8 4999\n"
           "alias gateway6 6\n"
           "contact 60 6 127.0.0.1 " +
           std::to_string(relayB) +
           "\n"
           "route 2 1 6 0 -\n"
           "code 0 4 routelist 2 4 4\n";
}

// The folder the QSIG files of this test process go to.
inline std::string qsigFileFolder() { return "/tmp/qsigwire" + std::to_string(::getpid()); }

// A scenario of this folder with its placeholders filled in: the relay port
// and the QSIG files (placeholder name -> octets), written to the node's
// folder dir.
inline std::string qsigScenario(const std::string& dir, const std::string& name, uint16_t relayPort,
                                const std::vector<std::pair<std::string, Bytes>>& files)
{
    std::string text = readFile(std::string(QSIG_SIPP_DIR) + "/" + name);
    auto replaceAll = [&text](const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replaceAll("@RELAY@", std::to_string(relayPort));
    // sipp reads a file name only up to its first '-' or so: the QSIG files
    // go to a folder of plain letters and digits.
    const std::string folder = qsigFileFolder();
    std::filesystem::create_directories(folder);
    for (const auto& [placeholder, octets] : files)
    {
        const std::string path = folder + "/" + placeholder.substr(1, placeholder.size() - 2) + ".qsig";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(octets.data()),
                                                     static_cast<std::streamsize>(octets.size()));
        replaceAll(placeholder, path);
    }
    const std::string out = dir + "/" + name;
    std::ofstream(out) << text;
    return out;
}

class UagateQsigCall : public UagateCall
{
protected:
    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(qsigFileFolder(), ec);
        UagateCall::TearDownTestSuite();
    }
    static std::string scenario(const std::string& name, uint16_t relayPort,
                                const std::vector<std::pair<std::string, Bytes>>& files)
    {
        return qsigScenario(s_dir, name, relayPort, files);
    }
};

// Gateway A, a SIP-Q gateway (endpoint 5, number 3999, by its translation
// data) behind a recording relay; numbers 3xxx are routed to it. Its sipp
// runs from the port of the fourth phone (2004 is not called).
class UagateQsigGatewayA : public UagateQsigCall
{
protected:
    static uint16_t gatewayPort() { return s_phonePort[3]; }

    static void SetUpTestSuite() { startGatewayNode(nullptr); }
    // Starts the node with gateway A's translation data and what moreSeed
    // gives besides (none when null), and the configuration lines of
    // extraConfig.
    static void startGatewayNode(const std::function<std::string()>& moreSeed, const std::string& extraConfig = "")
    {
        s_relayPort = freePort();
        s_extraSeed = [moreSeed] {
            return std::string(moreSeed ? moreSeed() : "") +
                   "endpoint 5 16 auth=2 sub=7 attrs=0x200\n"
                   "subscriber 7 3999\n"
                   "alias gateway5 5\n"
                   "alias 127.0.0.1 5\n"
                   "contact 50 5 127.0.0.1 " +
                   std::to_string(s_relayPort) +
                   "\n"
                   // Numbers 3xxx are routed to the gateway.
                   "route 1 1 5 0 -\n"
                   "code 0 3 routelist 1 4 4\n";
        };
        startCallNode(extraConfig);
        s_extraSeed = nullptr;
    }

    struct sRun
    {
        int gatewayStatus = -1;
        int calleeStatus = -1;
        std::vector<std::string> toA;
        std::string calleeLog;
        std::string report;
    };
    // Gateway A runs the scenario (its QSIG files given) to 2002, whose
    // phone runs its own scenario (a name of this folder or of the call
    // tests) with the sipp options calleeExtra.
    static sRun run(const char* name, const std::vector<std::pair<std::string, Bytes>>& files,
                    const std::string& calleeScenario, const std::string& calleeExtra = "")
    {
        sRun r;
        cRecordingRelay relay(s_relayPort);
        EXPECT_TRUE(relay.bound());
        relay.start(gatewayPort(), s_port);
        const std::string gwScenario = scenario(name, s_relayPort, files);
        sSipp callee = startSipp(calleeScenario.c_str(), "callee", s_phonePort[1], calleeExtra, 60);
        EXPECT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
        sSipp gateway = startSipp(gwScenario.c_str(), "gatewayA", gatewayPort(), "-s 2002", 60);
        r.gatewayStatus = finish(gateway, 80000);
        r.calleeStatus = finish(callee, 80000);
        relay.stop();
        r.toA = relay.received();
        r.calleeLog = readFile(callee.messages);
        r.report = "--- gateway\n" + readFile(gateway.out) + "--- callee\n" + readFile(callee.out) + r.calleeLog +
                   logs();
        for (const std::string& m : r.toA)
            r.report += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
        return r;
    }
    static inline uint16_t s_relayPort = 0;
};

}  // namespace qsigcall
