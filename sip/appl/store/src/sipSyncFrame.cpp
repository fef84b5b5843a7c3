// Frames of the partner-node link: writer and stream reader.
#include "sipSyncFrame.h"

#include "sipTrace.h"

#include <zlib.h>

#include <cstring>

namespace
{
void putU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t getU32(const char* p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(p[i]);
    return v;
}

std::string seqBytes(uint64_t seq)
{
    std::string s;
    for (int i = 0; i < 8; ++i)
        s.push_back(static_cast<char>(seq >> (8 * i)));
    return s;
}

vyt::pair::tPairMac frameMac(const vyt::pair::tPairKey& key, uint64_t seq, const char* frame, std::size_t len)
{
    return vyt::pair::pairMac(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()),
                              {seqBytes(seq), std::string_view(frame, len)});
}

constexpr uint8_t MARKER_BYTES[4] = {0x01, 0x80, 0x5B, 0x76};

// The zlib streams of this thread, made once and reset per message: the
// same streams as compress2 and uncompress give, without building the
// compressor's state (a quarter megabyte) for every message.
struct sZStreams
{
    z_stream deflater{};
    z_stream inflater{};
    bool deflaterOk = false;
    bool inflaterOk = false;
    sZStreams()
    {
        deflaterOk = deflateInit(&deflater, Z_DEFAULT_COMPRESSION) == Z_OK;
        inflaterOk = inflateInit(&inflater) == Z_OK;
    }
    ~sZStreams()
    {
        if (deflaterOk)
            deflateEnd(&deflater);
        if (inflaterOk)
            inflateEnd(&inflater);
    }
};

sZStreams& zStreams()
{
    thread_local sZStreams streams;
    return streams;
}

// compress2 at the default level over the thread's stream.
int compressMsg(Bytef* out, uLongf* outLen, const Bytef* in, uLong inLen)
{
    sZStreams& z = zStreams();
    if (!z.deflaterOk || deflateReset(&z.deflater) != Z_OK)
        return Z_STREAM_ERROR;
    z.deflater.next_in = const_cast<Bytef*>(in);
    z.deflater.avail_in = static_cast<uInt>(inLen);
    z.deflater.next_out = out;
    z.deflater.avail_out = static_cast<uInt>(*outLen);
    const int rc = deflate(&z.deflater, Z_FINISH);
    *outLen = z.deflater.total_out;
    return rc == Z_STREAM_END ? Z_OK : (rc == Z_OK ? Z_BUF_ERROR : rc);
}

// uncompress over the thread's stream.
int uncompressMsg(Bytef* out, uLongf* outLen, const Bytef* in, uLong inLen)
{
    sZStreams& z = zStreams();
    if (!z.inflaterOk || inflateReset(&z.inflater) != Z_OK)
        return Z_STREAM_ERROR;
    z.inflater.next_in = const_cast<Bytef*>(in);
    z.inflater.avail_in = static_cast<uInt>(inLen);
    z.inflater.next_out = out;
    z.inflater.avail_out = static_cast<uInt>(*outLen);
    const int rc = inflate(&z.inflater, Z_FINISH);
    *outLen = z.inflater.total_out;
    if (rc == Z_STREAM_END)
        return Z_OK;
    return rc == Z_OK || rc == Z_BUF_ERROR ? (z.inflater.avail_out == 0 ? Z_BUF_ERROR : Z_DATA_ERROR) : rc;
}
} // namespace

std::size_t sipSyncMaxBody()
{
    return compressBound(SIP_SYNC_MAX_MSG);
}

bool sipSyncEncodeFrame(const vyt::pair::tPairKey& key, uint64_t seq, const char* msg, std::size_t len,
                        std::string& out)
{
    if (msg == nullptr || len == 0 || len > SIP_SYNC_MAX_MSG)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sync message of %zu bytes not sent (at most %zu)", len, SIP_SYNC_MAX_MSG);
        return false;
    }
    uLongf bodyLen = compressBound(len);
    std::string frame(SIP_SYNC_HEAD_LEN + bodyLen, '\0');
    const int rc = compressMsg(reinterpret_cast<Bytef*>(frame.data() + SIP_SYNC_HEAD_LEN), &bodyLen,
                               reinterpret_cast<const Bytef*>(msg), len);
    if (rc != Z_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: message compression failed with ret code %d, orig msg size=%zu", rc, len);
        return false;
    }
    frame.resize(SIP_SYNC_HEAD_LEN + bodyLen);
    std::string head;
    putU32(head, SIP_SYNC_MARKER);
    putU32(head, static_cast<uint32_t>(bodyLen));
    std::memcpy(frame.data(), head.data(), SIP_SYNC_HEAD_LEN);
    const vyt::pair::tPairMac mac = frameMac(key, seq, frame.data(), frame.size());
    out += frame;
    out.append(reinterpret_cast<const char*>(mac.data()), mac.size());
    return true;
}

cSipSyncFrameReader::eResult cSipSyncFrameReader::close(const std::string& why)
{
    m_closed = true;
    m_why = why;
    SIP_TRACE(SIP_TRC_ERROR, "partner link: %s: closing the connection", why.c_str());
    return CLOSE;
}

void cSipSyncFrameReader::compact()
{
    // Bytes of a marker being matched stay.
    const std::size_t done = m_pos - static_cast<std::size_t>(m_matched);
    if (done > 0 && done >= m_buf.size() / 2)
    {
        m_buf.erase(0, done);
        m_pos -= done;
    }
}

cSipSyncFrameReader::eResult cSipSyncFrameReader::next(std::string& msg)
{
    if (m_closed)
        return CLOSE;
    // The marker, byte by byte; a stray 0x01 starts a new match.
    while (m_matched < 4)
    {
        if (m_pos >= m_buf.size())
        {
            compact();
            return NEED_MORE;
        }
        const auto b = static_cast<uint8_t>(m_buf[m_pos++]);
        if (b == MARKER_BYTES[m_matched])
        {
            ++m_matched;
            continue;
        }
        // A second byte that is the first marker byte again starts the
        // marker anew at that byte.
        if (m_matched == 1 && b == MARKER_BYTES[0])
            SIP_TRACE(SIP_TRC_ERROR, "Received bad magic number 0x%.2X, continuous first byte case", b);
        else
            SIP_TRACE(SIP_TRC_ERROR, "Received bad magic number 0x%.2X", b);
        m_skipped += static_cast<std::size_t>(m_matched) + (b == MARKER_BYTES[0] ? 0 : 1);
        m_matched = b == MARKER_BYTES[0] ? 1 : 0;
        if (m_skipped >= SIP_SYNC_SCAN_BUDGET)
            return close("no frame marker within " + std::to_string(SIP_SYNC_SCAN_BUDGET) + " bytes");
    }
    const std::size_t start = m_pos - 4;
    if (m_buf.size() - start < SIP_SYNC_HEAD_LEN)
        return NEED_MORE;
    const auto length = static_cast<int32_t>(getU32(m_buf.data() + start + 4));
    if (length < 0)
        return close("negative frame length " + std::to_string(length));
    if (static_cast<std::size_t>(length) > sipSyncMaxBody() || length == 0)
        return close("frame length " + std::to_string(length) + " outside 1 .. " + std::to_string(sipSyncMaxBody()));
    const std::size_t frameLen = SIP_SYNC_HEAD_LEN + static_cast<std::size_t>(length);
    if (m_buf.size() - start < frameLen + SIP_SYNC_MAC_LEN)
        return NEED_MORE;
    const vyt::pair::tPairMac want = frameMac(m_key, m_seq, m_buf.data() + start, frameLen);
    if (!vyt::pair::pairMacEqual(want.data(), reinterpret_cast<const uint8_t*>(m_buf.data() + start + frameLen)))
        return close("frame " + std::to_string(m_seq) + " fails its mac (altered, forged, replayed or out of order)");
    ++m_seq;
    m_pos = start + frameLen + SIP_SYNC_MAC_LEN;
    m_matched = 0;
    m_skipped = 0;
    // One decompression buffer for the reader's life: no large allocation
    // per frame.
    if (m_scratch.size() != SIP_SYNC_MAX_MSG)
        m_scratch.assign(SIP_SYNC_MAX_MSG, '\0');
    uLongf msgLen = SIP_SYNC_MAX_MSG;
    const int rc = uncompressMsg(reinterpret_cast<Bytef*>(m_scratch.data()), &msgLen,
                              reinterpret_cast<const Bytef*>(m_buf.data() + start + SIP_SYNC_HEAD_LEN),
                              static_cast<uLong>(length));
    compact();
    if (rc != Z_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: message uncompression failed with ret code %d, received msg size=%d", rc,
                  length);
        return DROPPED;
    }
    msg.assign(m_scratch.data(), msgLen);
    return MESSAGE;
}
