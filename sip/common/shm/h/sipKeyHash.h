// Key hashes of the hash tables, over a text of known length:
//  - sipTableHash: the table-driven byte hash, h += table[(byte ^ h) & 0xFF]
//    for each byte in turn. Its results are those of the one-byte loop; the
//    bytes are taken eight to a load, so a key costs about five
//    instructions a byte in place of eight.
//  - sipWordHash: a multiply-and-fold hash taken eight bytes at a time, for
//    tables whose buckets no other process reads (about one instruction a
//    byte). Every byte and the length count; the seed picks the function.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the eight-byte loads take the bytes low byte first");

inline uint32_t sipTableHash(const uint32_t* table, const char* text, std::size_t n, uint32_t h = 0)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (; n >= 8; n -= 8, p += 8)
    {
        uint64_t w = 0;
        std::memcpy(&w, p, sizeof(w));
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k, w >>= 8)
            h += table[(static_cast<uint32_t>(w) ^ h) & 0xFFu];
    }
    for (; n != 0; --n, ++p)
        h += table[(*p ^ h) & 0xFFu];
    return h;
}

inline uint32_t sipWordHash(const char* text, std::size_t n, uint64_t seed)
{
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t h = (seed ^ n) * kMul;
    auto mix = [&h](uint64_t w) {
        h = (h ^ w) * kMul;
        h ^= h >> 29;
    };
    const char* p = text;
    if (n >= 8)
    {
        const char* const last = text + n - 8;
        for (; p < last; p += 8)
        {
            uint64_t w = 0;
            std::memcpy(&w, p, sizeof(w));
            mix(w);
        }
        // The last eight bytes, overlapping the words before when the
        // length is no multiple of eight.
        uint64_t w = 0;
        std::memcpy(&w, last, sizeof(w));
        mix(w);
    }
    else
    {
        uint64_t w = 0;
        for (std::size_t k = 0; k < n; ++k)
            w |= uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
        mix(w);
    }
    h *= kMul;
    return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}
