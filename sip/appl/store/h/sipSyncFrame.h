// Frames of the partner-node link. One synchronisation message per frame:
//
//   offset 0   4 bytes   marker 0x01 0x80 0x5B 0x76 (int32 0x765B8001, little-endian)
//          4   4 bytes   int32 L: length of the compressed body
//          8   L bytes   zlib stream of the message (compress2, default level)
//          8+L 32 bytes  HMAC-SHA256(direction key, sequence u64 | bytes 0 .. 8+L)
//
// The sequence counts the frames of one direction from 0, so an altered,
// forged, replayed or dropped frame fails its mac. Both sides are sized for
// the largest message an encoder writes (SIP_SYNC_MAX_MSG) and its largest
// compressed form; a message above that is refused by the writer (traced),
// never cut.
//
// The reader takes the byte stream as it comes (frames split or joined
// anywhere). It skips bytes before a marker, at most SIP_SYNC_SCAN_BUDGET of
// them; a stream without a marker in that budget, a negative length, a
// length above the limit or a bad mac ends the link (CLOSE). A body that
// passes its mac but does not decompress is dropped and the link stays up.
#pragma once

#include "VytPairAuth.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t SIP_SYNC_MARKER = 0x765B8001u;
constexpr std::size_t SIP_SYNC_HEAD_LEN = 8;
constexpr std::size_t SIP_SYNC_MAC_LEN = 32;
// Largest message: the split-node buffer (32776 bytes) and the context
// messages (up to 25000 bytes) fit with room to spare.
constexpr std::size_t SIP_SYNC_MAX_MSG = 65536;
// Bytes skipped while looking for a marker before the link is given up.
constexpr std::size_t SIP_SYNC_SCAN_BUDGET = 10000;

// Largest compressed body of a message of at most SIP_SYNC_MAX_MSG bytes.
std::size_t sipSyncMaxBody();

// Appends one frame of msg (len bytes) to out, with the mac under key and
// sequence seq: false, out unchanged, when the message is empty, too long or
// does not compress (traced).
bool sipSyncEncodeFrame(const vyt::pair::tPairKey& key, uint64_t seq, const char* msg, std::size_t len,
                        std::string& out);

class cSipSyncFrameReader
{
public:
    enum eResult
    {
        NEED_MORE,
        MESSAGE,   // next() gave a message
        DROPPED,   // a frame whose body did not decompress (traced)
        CLOSE,     // the stream cannot be trusted any more: close the connection
    };

    explicit cSipSyncFrameReader(const vyt::pair::tPairKey& key) : m_key(key) {}

    void append(const char* data, std::size_t n) { m_buf.append(data, n); }
    // The next message (its bytes in msg) or what stopped the reader; after
    // CLOSE every call gives CLOSE.
    eResult next(std::string& msg);
    // Why the reader gave CLOSE.
    const std::string& why() const { return m_why; }
    // Frames accepted so far (the next expected sequence).
    uint64_t sequence() const { return m_seq; }
    // Bytes held for a frame not yet complete.
    std::size_t pending() const { return m_buf.size() - m_pos; }
    // Whether the marker and the length of a frame were read and its body
    // is still awaited.
    bool inBody() const { return m_matched == 4 && m_buf.size() - (m_pos - 4) >= SIP_SYNC_HEAD_LEN; }

private:
    eResult close(const std::string& why);
    void compact();

    vyt::pair::tPairKey m_key;
    std::string m_buf;
    std::string m_scratch;
    std::size_t m_pos = 0;
    int m_matched = 0;          // marker bytes matched so far
    std::size_t m_skipped = 0;  // bytes skipped looking for the current marker
    uint64_t m_seq = 0;
    bool m_closed = false;
    std::string m_why;
};
