// Packing of fixed-layout images by their zero words.
#include "UcePackedImage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr std::size_t kWord = 8;
constexpr std::size_t kMaxCount = 0xFFFF;

uint64_t wordAt(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, kWord);
    return w;
}

void put16(uint8_t*& out, std::size_t v)
{
    const auto x = static_cast<uint16_t>(v);
    std::memcpy(out, &x, sizeof x);
    out += sizeof x;
}

uint16_t get16(const uint8_t* p)
{
    uint16_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Walks the image's words in stretches of zero words then literal words;
// each stretch goes to emit(zeros, firstLiteral, literals).
template <class tEmit>
void forEachStretch(const uint8_t* image, std::size_t words, tEmit&& emit)
{
    std::size_t i = 0;
    while (i < words) {
        const std::size_t zeroStart = i;
        while (i < words && i - zeroStart < kMaxCount && wordAt(image + i * kWord) == 0) ++i;
        const std::size_t literalStart = i;
        while (i < words && i - literalStart < kMaxCount && wordAt(image + i * kWord) != 0) ++i;
        emit(literalStart - zeroStart, literalStart, i - literalStart);
    }
}
}  // namespace

uint8_t* ucePackImage(const uint8_t* image, std::size_t size, std::size_t& packedSize)
{
    packedSize = 0;
    if (image == nullptr || size > UINT32_MAX) return nullptr;
    const std::size_t words = size / kWord;
    const std::size_t tail = size % kWord;
    // One pass into this thread's scratch area, as large as the largest form
    // (a header for every word), then the form copied out at its size.
    static thread_local std::vector<uint8_t> scratch;
    const std::size_t most = sizeof(uint32_t) + tail + words * kWord + 2 * sizeof(uint16_t) * (words + 1);
    if (scratch.size() < most) scratch.resize(most);
    const auto size32 = static_cast<uint32_t>(size);
    std::memcpy(scratch.data(), &size32, sizeof size32);
    uint8_t* out = scratch.data() + sizeof size32;
    forEachStretch(image, words, [&](std::size_t zeros, std::size_t first, std::size_t literals) {
        put16(out, zeros);
        put16(out, literals);
        std::memcpy(out, image + first * kWord, literals * kWord);
        out += literals * kWord;
    });
    if (tail > 0) std::memcpy(out, image + words * kWord, tail);
    out += tail;
    const auto need = static_cast<std::size_t>(out - scratch.data());
    auto* packed = static_cast<uint8_t*>(std::malloc(need));
    if (packed == nullptr) return nullptr;
    std::memcpy(packed, scratch.data(), need);
    packedSize = need;
    return packed;
}

bool uceUnpackImage(const uint8_t* packed, std::size_t packedSize, uint8_t* out, std::size_t size)
{
    uint32_t stored = 0;
    if (packed == nullptr || out == nullptr || packedSize < sizeof stored) return false;
    std::memcpy(&stored, packed, sizeof stored);
    if (stored != size) return false;
    const std::size_t words = size / kWord;
    const std::size_t tail = size % kWord;
    const uint8_t* in = packed + sizeof stored;
    const uint8_t* const end = packed + packedSize;
    std::size_t w = 0;
    while (w < words) {
        if (end - in < static_cast<std::ptrdiff_t>(2 * sizeof(uint16_t))) return false;
        const std::size_t zeros = get16(in);
        const std::size_t literals = get16(in + sizeof(uint16_t));
        in += 2 * sizeof(uint16_t);
        if (zeros + literals > words - w || static_cast<std::size_t>(end - in) < literals * kWord) return false;
        std::memset(out + w * kWord, 0, zeros * kWord);
        w += zeros;
        std::memcpy(out + w * kWord, in, literals * kWord);
        in += literals * kWord;
        w += literals;
    }
    if (static_cast<std::size_t>(end - in) != tail) return false;
    if (tail > 0) std::memcpy(out + words * kWord, in, tail);
    return true;
}
