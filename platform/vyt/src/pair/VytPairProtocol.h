// The pair link between the daemons of the two nodes of a pair: framing,
// the handshake that proves both sides know the shared secret, and the
// payloads carried once it is proven.
//
// Every frame is
//     length u32 | type u16 | zero u16 | payload (length bytes) [| mac 32 bytes]
// with integers little-endian. Frames before the handshake is done (HELLO,
// HELLO_ACK, PROOF) carry no mac; every later frame carries
// HMAC-SHA256(direction key, sequence u64 | header | payload), the sequence
// counting the frames of that direction from 0, so that a frame cannot be
// forged, altered, replayed or dropped without the link noticing.
//
// Handshake (connector C, acceptor A, secret S, nonces of 32 random bytes):
//     C -> A  HELLO      magic, version, node id, precedence, nC
//     A -> C  HELLO_ACK  magic, version, node id, precedence, nA,
//                        HMAC(S, "vyt-pair acceptor" | nC | nA | idC | idA)
//     C -> A  PROOF      HMAC(S, "vyt-pair connector" | nA | nC | idA | idC)
//     keys:   kCA = HMAC(S, "vyt-pair c2a" | nC | nA), kAC = HMAC(S, "vyt-pair a2c" | nC | nA)
// The precedence (u64) is the sender's take-over epoch above 40 bits of its
// uptime in ms: the higher one decides the roles of shared aliases.
// The secret itself never travels. A side that sees a wrong proof, a frame
// of the wrong type or size, or a length above MAX_PAYLOAD drops the
// connection and logs why.
#pragma once

#include "VytCtx.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyt::pair
{
constexpr uint32_t PAIR_MAGIC = 0x50545956u;   // "VYTP"
// 3: puts and deletes carry their version; 4: a put or delete the receiver
// could not apply is answered with FRAME_REFUSED.
constexpr uint16_t PAIR_VERSION = 4;
constexpr size_t NONCE_LEN = 32;
constexpr size_t MAC_LEN = 32;
constexpr size_t FRAME_HDR_LEN = 8;
// Largest payload: a context record of the largest size with its name,
// owner alias and fixed fields.
constexpr uint32_t MAX_PAYLOAD = static_cast<uint32_t>(VYT_CTX_MAX_DATA) + 4096;
// Largest handshake frame: an unauthenticated peer makes the link hold no more.
constexpr uint32_t MAX_HANDSHAKE_PAYLOAD = 128;

enum eFrameType : uint16_t
{
    FRAME_HELLO = 1,
    FRAME_HELLO_ACK = 2,
    FRAME_PROOF = 3,
    FRAME_MSG = 10,      // a message for a process of the receiving node
    FRAME_REPLY = 11,    // an answer for a thread waiting in VytComSendReceive
    FRAME_PUT = 12,      // a context record written with replication (with its version)
    FRAME_DEL = 13,      // a context record deleted (with the delete's version)
    FRAME_PROC = 14,     // a process of the sending node registered or ended
    FRAME_ROLES = 15,    // roles of a backup alias decided by the sending node
    FRAME_BEAT = 16,     // nothing else to say: the sender is alive
    FRAME_TMADD = 17,    // a timer of the sending node made (or its whole list at link-up)
    FRAME_TMDEL = 18,    // a timer ended: the sender's own, or a shadow of the receiver's cancelled
    FRAME_FAIL = 19,     // a request (FRAME_MSG wanting a reply) could not be delivered: its error
    FRAME_ACK = 20,      // u64: FRAME_PUT and FRAME_DEL frames of this link the sender has applied so far
    // A FRAME_PUT or FRAME_DEL the sender could not apply (its store full or
    // not lockable), sent before the FRAME_ACK that counts it: its number
    // among the record frames of this link (from 1) u64 | the store's error
    // u32 | type u32 | name length u32 | name. Its writer is answered with
    // an error; the record stays the writer's node's own, sent again at the
    // next link-up.
    FRAME_REFUSED = 21,
};

using tKey = std::array<uint8_t, 32>;
using tNonce = std::array<uint8_t, NONCE_LEN>;
using tMac = std::array<uint8_t, MAC_LEN>;

// HMAC-SHA256 over the parts in order.
tMac hmac(std::string_view key, std::initializer_list<std::string_view> parts);
bool macEqual(const uint8_t* a, const uint8_t* b);   // constant time
bool randomBytes(uint8_t* out, size_t len);

// Little-endian building and reading of payloads. A reader that runs past
// its end fails and stays failed: check ok() once after reading everything.
class cWriter
{
public:
    void u8(uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void bytes(const void* p, size_t n) { m_out.append(static_cast<const char*>(p), n); }
    void text8(std::string_view s);   // length u8, then the bytes (at most 255)
    std::string& out() { return m_out; }

private:
    std::string m_out;
};

class cReader
{
public:
    cReader(const char* p, size_t n) : m_p(p), m_end(p + n) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    bool bytes(void* out, size_t n);
    std::string take(size_t n);
    std::string text8();
    size_t left() const { return static_cast<size_t>(m_end - m_p); }
    bool ok() const { return m_ok; }
    bool done() const { return m_ok && m_p == m_end; }

private:
    bool need(size_t n);
    const char* m_p;
    const char* m_end;
    bool m_ok = true;
};

// Splits a byte stream into frames. The mac (when the link is
// authenticated) stays with the frame for the link to check.
class cFrameReader
{
public:
    enum eResult
    {
        NEED_MORE,
        FRAME,
        OVERSIZED,      // a length above the limit: refused before anything is read
        BAD_HEADER,     // the reserved word is not zero
    };
    void setMac(bool withMac) { m_withMac = withMac; }
    // Largest payload accepted (MAX_PAYLOAD unless lowered: before the
    // handshake is done only its small frames are).
    void setLimit(uint32_t limit) { m_limit = limit; }
    void append(const char* p, size_t n) { m_buf.append(p, n); }
    // FRAME: type, payload and (with mac) the mac of the next frame.
    eResult next(uint16_t& type, std::string& header, std::string& payload, tMac& mac);
    // Bytes of a frame begun but not complete (a truncated frame when the
    // connection ends now).
    size_t pending() const { return m_buf.size() - m_pos; }

private:
    std::string m_buf;
    size_t m_pos = 0;
    bool m_withMac = false;
    uint32_t m_limit = MAX_PAYLOAD;
};

// The frame header for a payload.
std::string frameHeader(uint16_t type, uint32_t length);

// Parsed "host:port"; false when malformed.
bool splitHostPort(const std::string& text, std::string& host, uint16_t& port);
} // namespace vyt::pair
