// The requests signalling programs send the transport (register and
// unregister a listening point, transport-out, connection accept and close,
// and the types it refuses), handed to the engine as its
// messaging would hand them. The input is a sequence of
//     kind u8 | length u16 (little-endian) | body
// the kind picking the message type. Everything stays on this machine's
// loopback: every address in a request is made 127.0.0.1 (or ::1 by the
// address's first byte), listening points take port 0 (the kernel's
// choice) and a transport-out goes to a socket of this process (TCP or UDP
// by its transport field), which takes and drops what arrives.
#include "TtudEngine.h"
#include "TtudMessages.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>



namespace
{
class cNullSink : public iTtudSink
{
public:
    void ttudSend(const std::string&, uint32_t, const void* body, std::size_t length) override
    {
        // What the engine sends must be readable whole.
        volatile uint8_t sum = 0;
        for (std::size_t i = 0; i < length; ++i)
            sum = static_cast<uint8_t>(sum + static_cast<const uint8_t*>(body)[i]);
    }
    void ttudNotice(eTtudNotice, int32_t, const std::string&) override {}
};

struct sSinkSockets
{
    int tcp = -1;
    int udp = -1;
    uint16_t tcpPort = 0;
    uint16_t udpPort = 0;
};

uint16_t boundPort(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

const sSinkSockets& sinks()
{
    static const sSinkSockets s = [] {
        sSinkSockets out;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        out.tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        out.udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (out.tcp < 0 || out.udp < 0 || ::bind(out.tcp, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            ::listen(out.tcp, 64) != 0 || ::bind(out.udp, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
            std::abort();
        out.tcpPort = boundPort(out.tcp);
        out.udpPort = boundPort(out.udp);
        return out;
    }();
    return s;
}

void drainSinks()
{
    for (int fd; (fd = ::accept4(sinks().tcp, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        ::close(fd);
    char buf[2048];
    while (::recv(sinks().udp, buf, sizeof buf, MSG_DONTWAIT) >= 0)
    {
    }
}

// The address at offset `at` of the body made a loopback address, when the body holds one.
void loopback(std::vector<uint8_t>& body, std::size_t at)
{
    if (body.size() < at + sizeof(cMsgIPAddress))
        return;
    cMsgIPAddress a;
    a.setIPAddress((body[at] & 1) != 0 ? "::1" : "127.0.0.1");
    std::memcpy(body.data() + at, &a, sizeof a);
}

void setPort(std::vector<uint8_t>& body, std::size_t at, uint16_t port)
{
    if (body.size() >= at + sizeof port)
        std::memcpy(body.data() + at, &port, sizeof port);
}

constexpr uint32_t kTypes[] = {SRS_TTUD_REGISTER_MSG, SRS_TTUD_UNREGISTER_MSG, SRS_TTUD_OUT_MSG,
                               SRS_TTUD_CON_ACCEPT_MSG, SRS_TTUD_CON_CLOSE_MSG, SRS_TTUD_CTL_MSG,
                               SRS_IPSEC_BYPASS_MSG, SRS_TTUD_IN_MSG};

// One engine for the whole run (its TLS set-up costs more than many inputs):
// every listening point an input opened is closed after it.
cTtudEngine& theEngine()
{
    static cNullSink sink;
    static cTtudEngine* engine = [] {
        sTtudEngineConfig config;
        config.m_connectTimeoutMs = 1000;
        auto* e = new cTtudEngine(sink, config);   // runs until the process ends
        std::string error;
        if (!e->init(error) || !e->start())
            std::abort();
        return e;
    }();
    return *engine;
}

void closeListeners(cTtudEngine& engine)
{
    for (const sTtudListenInfo& l : engine.listeners())
        for (const uint16_t port : {l.m_port, uint16_t{0}})
        {
            ttudUnregisterMsg_t u{};
            u.m_conHdl = -1;
            u.m_msgType = SRS_TTUD_UNREGISTER_MSG;
            u.m_transport = l.m_transport;
            u.m_addr = l.m_addr;
            u.m_port = port;
            engine.post("fuzzprog", SRS_TTUD_UNREGISTER_MSG, &u, sizeof u);
        }
    engine.sync();
    if (!engine.listeners().empty())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cTtudEngine& engine = theEngine();
    size_t pos = 0;
    while (pos + 3 <= size)
    {
        const uint32_t type = kTypes[data[pos] % (sizeof kTypes / sizeof kTypes[0])];
        size_t len = static_cast<size_t>(data[pos + 1]) | static_cast<size_t>(data[pos + 2]) << 8;
        pos += 3;
        if (len > size - pos)
            len = size - pos;
        std::vector<uint8_t> body(data + pos, data + pos + len);
        pos += len;
        switch (type)
        {
        case SRS_TTUD_REGISTER_MSG:
            loopback(body, offsetof(ttudRegisterMsg_t, m_addr));
            setPort(body, offsetof(ttudRegisterMsg_t, m_port), 0);
            break;
        case SRS_TTUD_UNREGISTER_MSG:
            loopback(body, offsetof(ttudUnregisterMsg_t, m_addr));
            setPort(body, offsetof(ttudUnregisterMsg_t, m_port), 0);
            break;
        case SRS_TTUD_OUT_MSG: {
            int32_t transport = -1;
            if (body.size() >= offsetof(ttudMessageOut_t, transport) + 4)
                std::memcpy(&transport, body.data() + offsetof(ttudMessageOut_t, transport), 4);
            loopback(body, offsetof(ttudMessageOut_t, localAddr));
            loopback(body, offsetof(ttudMessageOut_t, remoteAddr));
            // IPv4 only: the sinks listen on 127.0.0.1.
            if (body.size() >= offsetof(ttudMessageOut_t, remoteAddr) + sizeof(cMsgIPAddress))
            {
                cMsgIPAddress a;
                a.setIPAddress("127.0.0.1");
                std::memcpy(body.data() + offsetof(ttudMessageOut_t, remoteAddr), &a, sizeof a);
            }
            setPort(body, offsetof(ttudMessageOut_t, remotePort),
                    transport == WIB_TT_UDP ? sinks().udpPort : sinks().tcpPort);
            break;
        }
        case SRS_TTUD_CON_CLOSE_MSG:
            loopback(body, offsetof(ttudConClose_t, farAddr));
            break;
        default:
            break;
        }
        engine.post("fuzzprog", type, body.data(), body.size());
        engine.sync();
        drainSinks();
    }
    closeListeners(engine);
    drainSinks();
    return 0;
}
