// The Call-ID checksum of the registration path.
#include "XdmCrc32.h"

namespace XDM
{
namespace
{
constexpr uint32_t kPolynomial = 0x04C11DB7u;

// The register shifted right by 8, its top bit copied into the 8 freed bits.
inline uint32_t shifted(uint32_t reg) { return (reg >> 8) | ((reg & 0x80000000u) != 0 ? 0xFF000000u : 0u); }
} // namespace

// One byte's step is reg' = step(reg ^ byte), with step(x) = shifted(x) ^
// table[x & 0xFF] (the byte's bits leave in the shift), and step is linear
// over the bits: eight steps give step^8(reg) ^ the sum over k of
// step^(8-k)(byte k). Each byte k of the eight has its table, step^(8-k) of
// its value; the register's bytes 0 to 2 reach the low byte within three
// steps and share the tables of the input bytes at their place
// (step^j(v << 8j) = v), while its top byte, whose top bit the shift copies,
// has a table of its own: step^8(v << 24).
XdmCrc32::XdmCrc32()
{
    for (int i = 0; i < 256; ++i)
    {
        uint32_t r = reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ kPolynomial : r << 1;
        m_table[i] = reflect(static_cast<int>(r), 32);
    }
    const auto step = [this](uint32_t x) { return shifted(x) ^ m_table[x & 0xFFu]; };
    for (int v = 0; v < 256; ++v)
    {
        uint32_t r = static_cast<uint32_t>(v);
        for (int k = kSlicedBytes - 1; k >= 0; --k)
        {
            r = step(r);
            m_sliced[k][v] = r;
        }
        uint32_t top = static_cast<uint32_t>(v) << 24;
        for (int k = 0; k < kSlicedBytes; ++k)
            top = step(top);
        m_sliced[kSlicedBytes][v] = top;
    }
}

uint32_t XdmCrc32::reflect(int value, char width)
{
    if (width <= 0)
        return 0;
    const int bits = width > 32 ? 32 : width;
    const uint32_t v = static_cast<uint32_t>(value);
    uint32_t out = 0;
    for (int i = 0; i < bits; ++i)
        if ((v & (1u << i)) != 0)
            out |= 1u << (bits - 1 - i);
    return out;
}

int32_t XdmCrc32::calculate(const char* data, int length) const
{
    if (data == nullptr || length <= 0)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + length;
    const auto& t = m_sliced;
    uint32_t reg = 0;
    for (; end - p >= kSlicedBytes; p += kSlicedBytes)
        reg = t[0][(reg ^ p[0]) & 0xFFu] ^ t[1][((reg >> 8) ^ p[1]) & 0xFFu] ^
              t[2][((reg >> 16) ^ p[2]) & 0xFFu] ^ t[kSlicedBytes][reg >> 24] ^ t[3][p[3]] ^ t[4][p[4]] ^
              t[5][p[5]] ^ t[6][p[6]] ^ t[7][p[7]];
    for (; p != end; ++p)
    {
        const uint32_t x = reg ^ *p;
        reg = shifted(x) ^ m_table[x & 0xFFu];
    }
    return static_cast<int32_t>(reg);
}
} // namespace XDM
