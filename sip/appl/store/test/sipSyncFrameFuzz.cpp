// The partner link's frame reader on streams built from the input with the
// link's key, so that frames pass their mac and what follows it (the
// decompression of a body the partner controls, the sequence, the framing
// after a frame) is what is fuzzed. The input:
//
//   byte 0        piece size: the stream is handed over in pieces of 1..64
//                 bytes (frames split anywhere)
//   then records  kind (1 byte), length (2 bytes, little-endian), data:
//     kind % 4 == 0   a frame written by the writer for data (compressed)
//     kind % 4 == 1   a frame whose body is data as it stands (a zlib stream
//                     or not), with its right mac
//     kind % 4 == 2   data as raw bytes on the stream (garbage, stray markers)
//     kind % 4 == 3   a frame written for data under a wrong sequence
//
// The reader must never read outside its buffer, never give a message longer
// than the limit, and on a stream of written frames only give back each
// message as it was written, in order.
#include "sipSyncFrame.h"

#include "VytPairAuth.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

namespace
{
const vyt::pair::tPairKey kKey = [] {
    vyt::pair::tPairKey k{};
    for (std::size_t i = 0; i < k.size(); ++i)
        k[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    return k;
}();

std::string seqBytes(uint64_t seq)
{
    std::string s;
    for (int i = 0; i < 8; ++i)
        s.push_back(static_cast<char>(seq >> (8 * i)));
    return s;
}

// A frame with body as it stands and the mac the reader expects.
void rawBodyFrame(uint64_t seq, const std::string& body, std::string& out)
{
    std::string frame = {'\x01', '\x80', '\x5B', '\x76'};
    const auto n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<char>(n >> (8 * i)));
    frame += body;
    const vyt::pair::tPairMac mac =
        vyt::pair::pairMac(std::string_view(reinterpret_cast<const char*>(kKey.data()), kKey.size()),
                           {seqBytes(seq), frame});
    out += frame;
    out.append(reinterpret_cast<const char*>(mac.data()), mac.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 64;
    std::string stream;
    std::deque<std::string> written; // messages of the written frames, in order
    bool clean = true;                // only frames the writer or the mac made
    uint64_t seq = 0;
    std::size_t pos = 1;
    while (pos + 3 <= size)
    {
        const uint8_t kind = data[pos] % 4;
        std::size_t n = static_cast<std::size_t>(data[pos + 1]) | (static_cast<std::size_t>(data[pos + 2]) << 8);
        pos += 3;
        n = std::min(n, size - pos);
        const std::string piece(reinterpret_cast<const char*>(data) + pos, n);
        pos += n;
        switch (kind)
        {
        case 0:
            if (sipSyncEncodeFrame(kKey, seq, piece.data(), piece.size(), stream))
            {
                ++seq;
                written.push_back(piece);
            }
            break;
        case 1:
            if (!piece.empty() && piece.size() <= sipSyncMaxBody())
            {
                rawBodyFrame(seq++, piece, stream);
                written.push_back(std::string()); // any message, or dropped
            }
            break;
        case 2:
            stream += piece;
            clean = false;
            break;
        default:
            sipSyncEncodeFrame(kKey, seq + 1 + data[0], piece.data(), piece.size(), stream);
            clean = false;
            break;
        }
    }

    cSipSyncFrameReader reader(kKey);
    std::string msg;
    for (std::size_t at = 0; at < stream.size(); at += step)
    {
        reader.append(stream.data() + at, std::min(step, stream.size() - at));
        cSipSyncFrameReader::eResult r;
        while ((r = reader.next(msg)) == cSipSyncFrameReader::MESSAGE || r == cSipSyncFrameReader::DROPPED)
        {
            if (r == cSipSyncFrameReader::MESSAGE && msg.size() > SIP_SYNC_MAX_MSG)
                std::abort();
            if (!clean)
                continue;
            // A written frame gives its message back; a frame with a body
            // as it stands gives a message or is dropped.
            if (written.empty())
                std::abort();
            const bool exact = !written.front().empty();
            if (exact && (r != cSipSyncFrameReader::MESSAGE || msg != written.front()))
                std::abort();
            written.pop_front();
        }
        if (r == cSipSyncFrameReader::CLOSE)
        {
            // Frames of the writer and the mac never end the link.
            if (clean)
                std::abort();
            break;
        }
    }
    if (clean && (!written.empty() || reader.pending() != 0))
        std::abort();
    return 0;
}
