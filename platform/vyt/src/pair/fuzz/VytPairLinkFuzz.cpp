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
//      context store, acknowledgements and refusals of records, processes,
//      roles, timers);
//   2  the handshake of a program's own pair link as acceptor, and
//   3  as connector, over a socket pair, the fuzzer's end playing the
//      partner: the input is  proof mode u8 | hello length u8 | hello |
//      rest, the hello being what the partner sends as its HELLO (2) or as
//      the fields of its HELLO_ACK (3). The proof that follows is computed
//      from both nonces as the partner would (mode 0), that proof with the
//      byte rest[0] points at changed by rest[1] (mode 1), or the rest as
//      it stands (mode 2). A well-formed hello with the computed proof must
//      be accepted, with the keys both sides derive; a changed proof must
//      be refused.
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

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>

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

// A connection to the link. Loopback's local ports may run short for a
// while when many runs leave closed connections waiting, and libFuzzer's
// timer signal may interrupt the connect (limits of the fuzzing, not of the
// link): both are waited out; any other failure (the link stopped
// listening, no descriptor left) ends the run. The fuzzer's side retries
// every call its timer interrupts.
int connectToLink()
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(pairLink()->listenPort());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0;; ++attempt)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
        {
            std::fprintf(stderr, "no socket for the link: %s\n", std::strerror(errno));
            std::abort();
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
            return fd;
        int err = errno;
        if (err == EINTR)
        {
            // The fuzzer's own timer signal: the connection goes on, and
            // its outcome is the socket's error once it is writable.
            pollfd p{fd, POLLOUT, 0};
            while (::poll(&p, 1, 5000) < 0 && errno == EINTR)
            {
            }
            socklen_t len = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
            if (err == 0)
                return fd;
        }
        ::close(fd);
        if (err != EADDRNOTAVAIL || attempt == 100)
        {
            std::fprintf(stderr, "cannot connect to the link: %s\n", std::strerror(err));
            std::abort();
        }
        ::usleep(100000);
    }
}

void sendAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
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
    for (;;)
    {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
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

// Reads one handshake frame the program sent (the header, then the
// payload it announces) within a second: false when the program stopped
// (it refused and shut its side) or sent no frame.
bool readFrame(int fd, uint16_t& type, std::string& payload)
{
    std::string bytes;
    size_t want = FRAME_HDR_LEN;
    while (bytes.size() < want)
    {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 1000);
        if (ready < 0 && errno == EINTR)
            continue;   // the fuzzer's own timer signal
        if (ready <= 0)
            return false;
        char buf[256];
        const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, want - bytes.size()), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.append(buf, static_cast<size_t>(n));
        if (want == FRAME_HDR_LEN && bytes.size() == FRAME_HDR_LEN)
        {
            cReader r(bytes.data(), bytes.size());
            const uint32_t len = r.u32();
            type = r.u16();
            if (len > MAX_HANDSHAKE_PAYLOAD)
                return false;
            want += len;
        }
    }
    payload = bytes.substr(FRAME_HDR_LEN);
    return true;
}

// The nonce of a hello payload (zeros where the payload is short).
tPairNonce nonceOf(const std::string& hello)
{
    tPairNonce n{};
    constexpr size_t at = 4 + 2 + 2 + 8;
    if (hello.size() > at)
        std::memcpy(n.data(), hello.data() + at, std::min(n.size(), hello.size() - at));
    return n;
}

// A hello the program must take: its size, magic, version and the
// partner's node id (2).
bool wellFormedHello(const std::string& hello)
{
    if (hello.size() != 4 + 2 + 2 + 8 + NONCE_LEN)
        return false;
    cReader r(hello.data(), hello.size());
    const uint32_t magic = r.u32();
    const uint16_t version = r.u16();
    const uint16_t node = r.u16();
    return magic == PAIR_MAGIC && version == PAIR_VERSION && node == 2;
}

// The proof frame's payload as the input's mode asks.
std::string proofToSend(uint8_t mode, const tPairMac& computed, const std::string& rest)
{
    std::string proof(reinterpret_cast<const char*>(computed.data()), computed.size());
    if (mode == 1)
    {
        const size_t at = rest.empty() ? 0 : static_cast<uint8_t>(rest[0]) % proof.size();
        const char by = rest.size() > 1 && rest[1] != 0 ? rest[1] : 1;
        proof[at] = static_cast<char>(proof[at] ^ by);
    }
    return proof;
}

void ownHandshake(bool connector, const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const uint8_t mode = data[0] % 3;
    const size_t helloLen = std::min<size_t>(data[1], size - 2);
    const std::string hello(reinterpret_cast<const char*>(data + 2), helloLen);
    const std::string rest(reinterpret_cast<const char*>(data + 2 + helloLen), size - 2 - helloLen);
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        std::abort();
    sPairSession session;
    bool accepted = false;
    // The program's side (node 1), as a program's own link runs it; it
    // shuts its sending side when done, so that the partner's reads end.
    std::thread program([&] {
        std::string why;
        accepted = pairHandshake(sv[0], connector, kSecret, 1, 2, session, why, 1000);
        ::shutdown(sv[0], SHUT_WR);
    });
    const int fd = sv[1];
    uint16_t type = 0;
    std::string payload;
    sPairProofs proofs{};
    bool computedProofSent = false;
    if (connector)
    {
        // The partner is the acceptor: the program's hello first.
        if (!readFrame(fd, type, payload) || type != FRAME_HELLO)
            std::abort();   // a connector always opens with its hello
        proofs = pairProofs(kSecret, nonceOf(payload), nonceOf(hello), 1, 2);
        std::string ack = hello;
        ack += mode == 2 ? rest : proofToSend(mode, proofs.acceptor, rest);
        sendAll(fd, frameHeader(FRAME_HELLO_ACK, static_cast<uint32_t>(ack.size())) + ack);
        computedProofSent = mode == 0;
        // A program that took the acceptor's proof answers with its own.
        if (readFrame(fd, type, payload) &&
            (type != FRAME_PROOF || payload.size() != MAC_LEN ||
             !pairMacEqual(proofs.connector.data(), reinterpret_cast<const uint8_t*>(payload.data()))))
            std::abort();
    }
    else
    {
        // The partner is the connector: its hello, the program's answer,
        // then the partner's proof.
        sendAll(fd, frameHeader(FRAME_HELLO, static_cast<uint32_t>(hello.size())) + hello);
        if (readFrame(fd, type, payload))
        {
            if (type != FRAME_HELLO_ACK || payload.size() != hello.size() + MAC_LEN)
                std::abort();   // the only answer to a hello is the acceptor's
            const std::string ackHello = payload.substr(0, hello.size());
            proofs = pairProofs(kSecret, nonceOf(hello), nonceOf(ackHello), 2, 1);
            if (!pairMacEqual(proofs.acceptor.data(),
                              reinterpret_cast<const uint8_t*>(payload.data() + hello.size())))
                std::abort();   // the acceptor proves it knows the secret
            if (mode == 2)
                sendAll(fd, rest);
            else
                sendAll(fd, frameHeader(FRAME_PROOF, MAC_LEN) + proofToSend(mode, proofs.connector, rest));
            computedProofSent = mode == 0;
        }
    }
    ::shutdown(fd, SHUT_WR);
    program.join();
    const bool mustAccept = computedProofSent && wellFormedHello(hello);
    if (mustAccept != accepted)
        std::abort();   // a right proof is taken, any other refused
    if (accepted)
    {
        // Both sides derive the same keys for each direction.
        const tPairKey& send = connector ? proofs.c2a : proofs.a2c;
        const tPairKey& recv = connector ? proofs.a2c : proofs.c2a;
        if (session.sendKey != send || session.recvKey != recv || session.peerNode != 2)
            std::abort();
    }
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
