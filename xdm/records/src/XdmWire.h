// Little-endian 32-bit values of the provisioning records' wire forms.
#pragma once

#include <cstdint>

namespace xdmwire
{
inline void put32(unsigned char* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(u >> (8 * i));
}

inline int32_t get32(const unsigned char* p)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}
} // namespace xdmwire
