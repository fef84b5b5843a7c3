// The pair handshake of the node daemons, for programs that run a link of
// their own to their partner on the other node of the pair.
//
// Both sides prove that they know the node's pair secret without sending
// it, and derive one key per direction; every later frame of the link
// carries HMAC-SHA256(direction key, sequence | frame), the sequence
// counting that direction's frames from 0, so a frame cannot be forged,
// altered, replayed or dropped unnoticed. The handshake frames and proofs
// are those of the daemons' own link.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vyt::pair
{
using tPairKey = std::array<uint8_t, 32>;
using tPairMac = std::array<uint8_t, 32>;
using tPairNonce = std::array<uint8_t, 32>;

// HMAC-SHA256 over the parts in order.
tPairMac pairMac(std::string_view key, std::initializer_list<std::string_view> parts);
// Constant-time comparison of two macs.
bool pairMacEqual(const uint8_t* a, const uint8_t* b);

// The proofs and keys of one handshake (connector C, acceptor A).
struct sPairProofs
{
    tPairMac acceptor;    // HMAC(S, "vyt-pair acceptor" | nC | nA | idC | idA)
    tPairMac connector;   // HMAC(S, "vyt-pair connector" | nA | nC | idA | idC)
    tPairKey c2a;         // key of the frames from C to A
    tPairKey a2c;         // key of the frames from A to C
};
sPairProofs pairProofs(std::string_view secret, const tPairNonce& nonceC, const tPairNonce& nonceA, int nodeC,
                       int nodeA);

// What a finished handshake gives one side.
struct sPairSession
{
    tPairKey sendKey{};
    tPairKey recvKey{};
    int peerNode = 0;
};

// Runs the handshake on a connected socket, as connector or acceptor, each
// step within timeoutMs: true with the session; false with the reason (a
// wrong secret, a peer that is not partnerNode, a time-out, a closed or
// malformed exchange). The secret never travels and is never put in `why`.
bool pairHandshake(int fd, bool connector, std::string_view secret, int ownNode, int partnerNode,
                   sPairSession& session, std::string& why, int timeoutMs);

// The node's pair secret, as the daemon reads it from the node file
// ("secret", or "secret-file", which only the owner may read): false with
// the reason when the node has none.
bool nodePairSecret(std::string& secret, std::string& why);
// The secret from the two settings and the node directory, as the daemon
// reads it (its length is the caller's to check).
bool loadPairSecret(const std::string& secret, const std::string& secretFile, const std::string& nodeDir,
                    std::string& out, std::string& why);
} // namespace vyt::pair
