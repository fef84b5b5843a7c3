/*
 * Builds and parses the byte frames of the pair link and computes the keyed hashes that vouch for
 * them. Writer and reader mirror each other byte by byte, so the wire format does not depend on
 * the machine's byte order. The frame reader cuts a growing buffer into frames and uses the
 * payload reader for each header. It hands a mac out unchecked: the caller compares it with a
 * computed one before acting on the payload.
 */
#include "VytPairProtocol.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>

namespace vyt::pair
{
tMac hmac(std::string_view key, std::initializer_list<std::string_view> parts)
{
    tMac out{};
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
    char digest[] = "SHA256";
    // The parameter only points at digest, so that array must stay alive until the init call; size
    // 0 lets OpenSSL take the string's length.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    size_t len = 0;
    // Once one step fails, the && chain skips the later ones, so a null ctx never reaches init,
    // update or final.
    bool ok = ctx != nullptr &&
              EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) == 1;
    for (std::string_view part : parts)
        ok = ok && EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(part.data()), part.size()) == 1;
    ok = ok && EVP_MAC_final(ctx, out.data(), &len, out.size()) == 1 && len == out.size();
    // Both free calls accept null, so failed and successful runs share this exit.
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    if (!ok)
        RAND_bytes(out.data(), static_cast<int>(out.size()));   // matches nothing: the peer is refused
    return out;
}

bool macEqual(const uint8_t* a, const uint8_t* b) { return CRYPTO_memcmp(a, b, MAC_LEN) == 0; }

bool randomBytes(uint8_t* out, size_t len) { return RAND_bytes(out, static_cast<int>(len)) == 1; }

void cWriter::u16(uint16_t v)
{
    for (int i = 0; i < 2; ++i)
        u8(static_cast<uint8_t>(v >> (8 * i)));
}
void cWriter::u32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        u8(static_cast<uint8_t>(v >> (8 * i)));
}
void cWriter::u64(uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        u8(static_cast<uint8_t>(v >> (8 * i)));
}
void cWriter::text8(std::string_view s)
{
    // Longer text is cut, not refused: uncut, 300 bytes would announce 44 and the reader would
    // take the rest for the next field.
    const size_t n = std::min<size_t>(s.size(), 255);
    u8(static_cast<uint8_t>(n));
    bytes(s.data(), n);
}

bool cReader::need(size_t n)
{
    if (!m_ok || left() < n)
    {
        // The failure sticks, so a later, smaller read cannot succeed at a wrong offset.
        m_ok = false;
        return false;
    }
    return true;
}
uint8_t cReader::u8()
{
    if (!need(1))
        return 0;
    return static_cast<uint8_t>(*m_p++);
}
uint16_t cReader::u16()
{
    uint16_t v = 0;
    for (int i = 0; i < 2; ++i)
        v = static_cast<uint16_t>(v | (uint16_t{u8()} << (8 * i)));
    return v;
}
uint32_t cReader::u32()
{
    uint32_t v = 0;
    // With three bytes left, these are consumed, the fourth reads as 0 and ok() turns false: the
    // partial value must not be used.
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{u8()} << (8 * i);
    return v;
}
uint64_t cReader::u64()
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t{u8()} << (8 * i);
    return v;
}
bool cReader::bytes(void* out, size_t n)
{
    if (!need(n))
        return false;
    std::memcpy(out, m_p, n);
    m_p += n;
    return true;
}
std::string cReader::take(size_t n)
{
    if (!need(n))
        return {};
    std::string s(m_p, n);
    m_p += n;
    return s;
}
std::string cReader::text8() { return take(u8()); }

std::string frameHeader(uint16_t type, uint32_t length)
{
    cWriter w;
    w.u32(length);
    w.u16(type);
    w.u16(0);
    return std::move(w.out());
}

cFrameReader::eResult cFrameReader::next(uint16_t& type, std::string& header, std::string& payload, tMac& mac)
{
    if (m_buf.size() - m_pos < FRAME_HDR_LEN)
        return NEED_MORE;
    cReader r(m_buf.data() + m_pos, FRAME_HDR_LEN);
    const uint32_t length = r.u32();
    const uint16_t t = r.u16();
    const uint16_t zero = r.u16();
    if (length > m_limit)
        return OVERSIZED;
    if (zero != 0)
        return BAD_HEADER;
    const size_t total = FRAME_HDR_LEN + length + (m_withMac ? MAC_LEN : 0);
    // Nothing is consumed yet, so the next call parses the same header again once more bytes are
    // appended.
    if (m_buf.size() - m_pos < total)
        return NEED_MORE;
    type = t;
    header.assign(m_buf, m_pos, FRAME_HDR_LEN);
    payload.assign(m_buf, m_pos + FRAME_HDR_LEN, length);
    if (m_withMac)
        std::memcpy(mac.data(), m_buf.data() + m_pos + FRAME_HDR_LEN + length, MAC_LEN);
    m_pos += total;
    // Keep the buffer small: drop what was consumed once it is most of it.
    if (m_pos > (1u << 16) && m_pos * 2 > m_buf.size())
    {
        // Erasing moves the unread tail, hence both conditions: with 70000 bytes consumed, a
        // buffer of 100000 is compacted, one of 200000 is not yet.
        m_buf.erase(0, m_pos);
        m_pos = 0;
    }
    return FRAME;
}

bool splitHostPort(const std::string& text, std::string& host, uint16_t& port)
{
    // The last colon separates the port, so "[::1]:7000" splits into "[::1]" and 7000, and the
    // brackets are stripped below.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    char* end = nullptr;
    const long p = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || p < 0 || p > 65535)
        return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    port = static_cast<uint16_t>(p);
    return true;
}
} // namespace vyt::pair
