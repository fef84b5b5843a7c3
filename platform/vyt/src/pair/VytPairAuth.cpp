// The pair handshake as a blocking exchange on one socket, the proofs it
// shares with the daemon's link, and the node's pair secret.
#include "VytPairAuth.h"

#include "VytPairProtocol.h"
#include "VytPaths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace vyt::pair
{
namespace
{
// The sum follows the order in which hello() writes its fields: magic, version, node, an
// eight-byte zero and the nonce. Both sides compare the payload size with it exactly, so a field
// added to hello() has to be added here and in readHello() too.
constexpr size_t HELLO_LEN = 4 + 2 + 2 + 8 + NONCE_LEN;

std::string_view view(const std::array<uint8_t, 32>& a)
{
    return {reinterpret_cast<const char*>(a.data()), a.size()};
}
// One raw byte rather than digits, and only the low eight bits of the number. Node 0 gives a
// string of length 1 holding a NUL, which still counts in the MAC because the length is explicit.
std::string nodeByte(int node)
{
    return std::string(1, static_cast<char>(node));
}

// Waits until the socket is ready for the events or the deadline passes:
// false on a time-out or an error. A signal that interrupts the wait does
// not end it.
bool waitReady(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        // Worked out anew in each round, so repeated signals cannot stretch the wait. The cast
        // cuts fractions: with 0.6 ms left the count is 0 and the wait ends as timed out, so
        // poll() never gets a negative value, which would mean waiting forever.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        // An error or hang-up on the socket also counts as ready; the send or recv that follows
        // then reports it.
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Writes all bytes before the deadline.
bool sendAll(int fd, const std::string& bytes, std::chrono::steady_clock::time_point deadline)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        if (!waitReady(fd, POLLOUT, deadline))
            return false;
        // Without MSG_NOSIGNAL a peer that has closed its end would raise SIGPIPE, which by
        // default ends the process. A short write is normal; the loop goes on from done.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads the next handshake frame before the deadline, and no byte beyond
// it: the connector may send its first frames of the session right after
// its proof, and those stay in the socket for the session's reader.
bool recvFrame(int fd, cFrameReader& reader, uint16_t& type, std::string& payload,
               std::chrono::steady_clock::time_point deadline, std::string& why)
{
    std::string header;
    // next() wants a place for a MAC, but the handshake does not look at it: its proofs travel in
    // the payload.
    tMac mac{};
    // The bytes of the frame read so far; its length once the header is in.
    std::string frame;
    for (;;)
    {
        // The reader is asked before the socket, so a frame that is complete returns at once.
        // Otherwise want could come to 0, and a recv of 0 bytes would look like a closed
        // connection.
        switch (reader.next(type, header, payload, mac))
        {
        case cFrameReader::FRAME:
            return true;
        case cFrameReader::OVERSIZED:
        case cFrameReader::BAD_HEADER:
            why = "malformed handshake frame";
            return false;
        case cFrameReader::NEED_MORE:
            break;
        }
        if (!waitReady(fd, POLLIN, deadline))
        {
            why = "no answer in time during the handshake";
            return false;
        }
        // The header first, then exactly the payload it announces (the
        // reader refused a length above the handshake's limit already).
        size_t want = FRAME_HDR_LEN - frame.size();
        if (frame.size() >= FRAME_HDR_LEN)
        {
            cReader r(frame.data(), FRAME_HDR_LEN);
            want = FRAME_HDR_LEN + r.u32() - frame.size();
        }
        char buf[256];
        const ssize_t n = ::recv(fd, buf, std::min(want, sizeof buf), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
        {
            why = "the peer closed the connection during the handshake";
            return false;
        }
        frame.append(buf, static_cast<size_t>(n));
        reader.append(buf, static_cast<size_t>(n));
    }
}

std::string hello(int ownNode, const tPairNonce& nonce)
{
    cWriter w;
    w.u32(PAIR_MAGIC);
    w.u16(PAIR_VERSION);
    w.u16(static_cast<uint16_t>(ownNode));
    w.u64(0);
    w.bytes(nonce.data(), nonce.size());
    return w.out();
}

// Reads a hello's fields: empty, or why it is refused.
std::string readHello(cReader& r, int partnerNode, tPairNonce& nonce)
{
    // All fields are read first and r.ok() is tested once afterwards, so a short payload is
    // refused before any value is used. On success the reader stands just behind the nonce, where
    // the connector goes on to read the acceptor's proof.
    const uint32_t magic = r.u32();
    const uint16_t version = r.u16();
    const uint16_t node = r.u16();
    r.u64();
    r.bytes(nonce.data(), nonce.size());
    if (!r.ok() || magic != PAIR_MAGIC)
        return "not a pair link hello";
    if (version != PAIR_VERSION)
        return "protocol version " + std::to_string(version) + " not spoken";
    if (node != partnerNode)
        return "the peer says it is node " + std::to_string(node) + ", the partner is node " +
               std::to_string(partnerNode);
    return std::string();
}
} // namespace

tPairMac pairMac(std::string_view key, std::initializer_list<std::string_view> parts)
{
    return hmac(key, parts);
}

// The pointers carry no length, so both must point at a whole MAC; callers check the size of
// received data first.
bool pairMacEqual(const uint8_t* a, const uint8_t* b)
{
    return macEqual(a, b);
}

// The arguments go by role, not by side: the connector's nonce and node come first on both ends.
// The labels, and the swapped order in the two proofs, keep one proof from serving as the other.
sPairProofs pairProofs(std::string_view secret, const tPairNonce& nonceC, const tPairNonce& nonceA, int nodeC,
                       int nodeA)
{
    sPairProofs p;
    p.acceptor = hmac(secret, {"vyt-pair acceptor", view(nonceC), view(nonceA), nodeByte(nodeC), nodeByte(nodeA)});
    p.connector = hmac(secret, {"vyt-pair connector", view(nonceA), view(nonceC), nodeByte(nodeA), nodeByte(nodeC)});
    // The handshake proofs do not cover these two keys. If the ends derived them differently, the
    // handshake would still succeed and only the session would fail.
    p.c2a = hmac(secret, {"vyt-pair c2a", view(nonceC), view(nonceA)});
    p.a2c = hmac(secret, {"vyt-pair a2c", view(nonceC), view(nonceA)});
    return p;
}

// The connector sends its hello, the acceptor answers with its own hello and proof, and the
// connector replies with its proof. The connector returns true once that proof is sent, without
// hearing whether it was accepted. The session is valid only on true, as its keys are set before
// the last check.
bool pairHandshake(int fd, bool connector, std::string_view secret, int ownNode, int partnerNode,
                   sPairSession& session, std::string& why, int timeoutMs)
{
    // One deadline for the whole exchange, not for each frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    cFrameReader reader;
    reader.setLimit(MAX_HANDSHAKE_PAYLOAD);
    tPairNonce mine{};
    tPairNonce theirs{};
    if (!randomBytes(mine.data(), mine.size()))
    {
        why = "no random source";
        return false;
    }
    uint16_t type = 0;
    std::string payload;
    auto refused = [&](const std::string& text) {
        why = "refused: " + text;
        return false;
    };
    if (connector)
    {
        const std::string h = hello(ownNode, mine);
        if (!sendAll(fd, frameHeader(FRAME_HELLO, static_cast<uint32_t>(h.size())) + h, deadline))
            return refused("cannot send the hello");
        if (!recvFrame(fd, reader, type, payload, deadline, why))
            return false;
        if (type != FRAME_HELLO_ACK || payload.size() != HELLO_LEN + MAC_LEN)
            return refused("unexpected frame during the handshake");
        cReader r(payload.data(), payload.size());
        if (const std::string bad = readHello(r, partnerNode, theirs); !bad.empty())
            return refused(bad);
        tMac proof{};
        r.bytes(proof.data(), proof.size());
        const sPairProofs p = pairProofs(secret, mine, theirs, ownNode, partnerNode);
        // Checked before the connector's own proof goes out, so a peer that fails here never
        // receives one.
        if (!macEqual(p.acceptor.data(), proof.data()))
            return refused("authentication failed (the peer does not know the shared secret)");
        if (!sendAll(fd, frameHeader(FRAME_PROOF, MAC_LEN) + std::string(view(p.connector)), deadline))
            return refused("cannot send the proof");
        session.sendKey = p.c2a;
        session.recvKey = p.a2c;
    }
    else
    {
        if (!recvFrame(fd, reader, type, payload, deadline, why))
            return false;
        if (type != FRAME_HELLO || payload.size() != HELLO_LEN)
            return refused("unexpected frame during the handshake");
        cReader r(payload.data(), payload.size());
        if (const std::string bad = readHello(r, partnerNode, theirs); !bad.empty())
            return refused(bad);
        // The swapped arguments match the connector's call: with node 1 connecting to node 2, both
        // ends compute with node 1's nonce, node 2's nonce, 1, 2.
        const sPairProofs p = pairProofs(secret, theirs, mine, partnerNode, ownNode);
        std::string ack = hello(ownNode, mine);
        ack += view(p.acceptor);
        if (!sendAll(fd, frameHeader(FRAME_HELLO_ACK, static_cast<uint32_t>(ack.size())) + ack, deadline))
            return refused("cannot send the hello answer");
        if (!recvFrame(fd, reader, type, payload, deadline, why))
            return false;
        // The size test must come before the comparison, which reads a whole MAC from the payload.
        if (type != FRAME_PROOF || payload.size() != MAC_LEN)
            return refused("unexpected frame during the handshake");
        if (!macEqual(p.connector.data(), reinterpret_cast<const uint8_t*>(payload.data())))
            return refused("authentication failed (the peer does not know the shared secret)");
        session.sendKey = p.a2c;
        session.recvKey = p.c2a;
    }
    // This reader ends with the function, so bytes left in it would be lost to the session.
    if (reader.pending() != 0)
        return refused("bytes beyond the handshake");
    session.peerNode = partnerNode;
    return true;
}

// A secret given directly wins over the file. With neither, the result is true with an empty out,
// and judging that is left to the caller.
bool loadPairSecret(const std::string& secret, const std::string& secretFile, const std::string& nodeDir,
                    std::string& out, std::string& why)
{
    out = secret;
    if (out.empty() && !secretFile.empty())
    {
        const std::string path = secretFile[0] == '/' ? secretFile : nodeDir + "/" + secretFile;
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0)
        {
            why = "cannot read the secret file " + path;
            return false;
        }
        // Any permission bit for group or others refuses the file: 0640 fails, 0600 and 0400 pass.
        if ((st.st_mode & 077) != 0)
        {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            why = "the secret file " + path + " may be read by others (mode " + mode + "); it must be 0600 or stricter";
            return false;
        }
        // Only the first line counts, and blanks are cut from its end but not its start. A missing
        // final newline does no harm, since getline fails only when it extracts nothing.
        std::ifstream in(path);
        std::getline(in, out);
        while (!out.empty() && (out.back() == '\r' || out.back() == ' ' || out.back() == '\t'))
            out.pop_back();
        if (!in && out.empty())
        {
            why = "cannot read the secret file " + path;
            return false;
        }
    }
    return true;
}

bool nodePairSecret(std::string& secret, std::string& why)
{
    std::ifstream in(vyt::nodeFile());
    std::string line;
    std::string word;
    std::string file;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string key;
        std::string value;
        // Lines with fewer than two words are skipped and words after the second are ignored, so a
        // secret written here ends at its first space. If a key occurs twice, the last one holds.
        if (!(words >> key >> value))
            continue;
        if (key == "secret")
            word = value;
        else if (key == "secret-file")
            file = value;
    }
    if (!loadPairSecret(word, file, vyt::nodeDir(), secret, why))
        return false;
    // This also catches an empty secret, including the case of a node file that cannot be opened.
    // 15 characters are refused, 16 pass, and a short secret is cleared so that the caller is not
    // left holding it.
    if (secret.size() < 16)
    {
        secret.clear();
        why = "no shared secret of at least 16 characters";
        return false;
    }
    return true;
}
} // namespace vyt::pair
