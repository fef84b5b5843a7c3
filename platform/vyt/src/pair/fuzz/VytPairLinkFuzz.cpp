// What the partner node (or whoever reaches the pair port) sends to the pair
// link, fed over loopback to a real link of node 1 that listens on
// 127.0.0.1 and keeps its context store in a run directory of its own.
// The first byte picks the path, the rest is the input:
//   0  raw bytes to the link: the frame reader and the acceptor's handshake;
//   1  the connector's handshake done with the link's secret (the program's
//      own handshake code), then frames of the authenticated link, each
//      given as  type u8 | length u16 (little-endian) | payload  and sent with
//      its header, sequence and mac as the partner would: the link frames
//      (messages, answers, failures, records put and deleted into the
//      context store, acknowledgements, processes, roles, timers);
//   2  the handshake of a program's own pair link as acceptor, and
//   3  as connector, over a socket pair holding the input.
// The fuzzer's end closes its sending side after the input and reads until
// the link closes: every frame has been handled before the next input.
#include "../VytPairLink.h"
#include "../VytPairProtocol.h"
#include "VytPairAuth.h"
#include "VytTestDirs.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vyt::pair;

namespace
{
const std::string kSecret = "fuzz-pair-secret-0123456789";

cPairLink* pairLink()
{
    static cPairLink* gLink = [] {
        const std::string dir = vyttest::makeTempDirForProcess("vyt_pair_fuzz");
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::setenv("VYT_RUN_DIR", dir.c_str(), 1);
        ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
        ::setenv("VYT_NODE_ID", "1", 1);
        auto* l = new cPairLink();   // runs until the process ends
        cPairLink::sPairConfig cfg;
        cfg.nodeId = 1;
        cfg.listen = "127.0.0.1:0";
        cfg.secret = kSecret;
        cfg.runDir = dir;
        cfg.log = [](const std::string&) {};
        if (!l->start(cfg))
            std::abort();
        return l;
    }();
    return gLink;
}

int connectToLink()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(pairLink()->listenPort());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        std::abort();
    return fd;
}

void sendAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;   // the link closed: it refused something
        done += static_cast<size_t>(n);
    }
}

// Closes the sending side and reads until the other side closes.
void finish(int fd)
{
    ::shutdown(fd, SHUT_WR);
    char buf[4096];
    while (::recv(fd, buf, sizeof buf, 0) > 0)
    {
    }
    ::close(fd);
}

void linkFrames(const uint8_t* data, size_t size)
{
    const int fd = connectToLink();
    sPairSession session;
    std::string why;
    if (!pairHandshake(fd, true, kSecret, 2, 1, session, why, 5000))
        std::abort();   // the link must accept its own secret
    std::string out;
    uint64_t seq = 0;
    size_t pos = 0;
    while (pos + 3 <= size)
    {
        const uint16_t type = data[pos];
        size_t len = static_cast<size_t>(data[pos + 1]) | static_cast<size_t>(data[pos + 2]) << 8;
        pos += 3;
        if (len > size - pos)
            len = size - pos;
        const std::string payload(reinterpret_cast<const char*>(data + pos), len);
        pos += len;
        const std::string header = frameHeader(type, static_cast<uint32_t>(len));
        cWriter s;
        s.u64(seq++);
        const tMac mac =
            hmac({reinterpret_cast<const char*>(session.sendKey.data()), session.sendKey.size()}, {s.out(), header, payload});
        out += header;
        out += payload;
        out.append(reinterpret_cast<const char*>(mac.data()), mac.size());
    }
    sendAll(fd, out);
    finish(fd);
}

void ownHandshake(bool connector, const uint8_t* data, size_t size)
{
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        std::abort();
    sendAll(sv[1], std::string(reinterpret_cast<const char*>(data), size));
    ::shutdown(sv[1], SHUT_WR);
    sPairSession session;
    std::string why;
    if (pairHandshake(sv[0], connector, kSecret, 1, 2, session, why, 1000))
        std::abort();   // nobody here knows the nonce this side chose
    ::close(sv[0]);
    ::close(sv[1]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 4)
    {
    case 0: {
        const int fd = connectToLink();
        sendAll(fd, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        finish(fd);
        break;
    }
    case 1:
        linkFrames(data + 1, size - 1);
        break;
    default:
        ownHandshake(data[0] % 4 == 3, data + 1, size - 1);
        break;
    }
    return 0;
}
