// Reading and writing 16-bit fields of the library's own wire codings
// (tunnelled-data area, compact RELEASE): little-endian as the host stores
// them, copied with memcpy so that the bytes need no alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace ucewire
{
inline uint16_t rd16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Stores the low 16 bits of v.
inline void wr16(uint8_t* p, uint32_t v)
{
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, sizeof w);
}
} // namespace ucewire
