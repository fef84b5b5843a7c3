// The Call-ID checksum of the registration path.
#include "XdmCrc32.h"

namespace XDM
{
namespace
{
constexpr uint32_t kPolynomial = 0x04C11DB7u;
}

XdmCrc32::XdmCrc32()
{
    for (int i = 0; i < 256; ++i)
    {
        uint32_t r = reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ kPolynomial : r << 1;
        m_table[i] = reflect(static_cast<int>(r), 32);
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
    uint32_t reg = 0;
    for (int i = 0; i < length; ++i)
    {
        const uint32_t b = static_cast<unsigned char>(data[i]);
        const uint32_t index = (reg ^ b) & 0xFFu;
        // The shift copies the top bit into the 8 freed bits.
        const uint32_t shifted = (reg >> 8) | ((reg & 0x80000000u) != 0 ? 0xFF000000u : 0u);
        reg = shifted ^ m_table[index];
    }
    return static_cast<int32_t>(reg);
}
} // namespace XDM
