// Packing of fixed-layout images by their zero words.
#include "UcePackedImage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr std::size_t kWord = 8;
// The image's size and each stretch's counts take a word each, so that every
// literal word lies on a word's boundary of the form (the addresses in it
// stay where a leak check of the heap finds them).
constexpr std::size_t kHeader = kWord;

uint64_t wordAt(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, kWord);
    return w;
}

void put32(uint8_t*& out, std::size_t v)
{
    const auto x = static_cast<uint32_t>(v);
    std::memcpy(out, &x, sizeof x);
    out += sizeof x;
}

uint32_t get32(const uint8_t* p)
{
    uint32_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Walks the image's words in stretches of zero words then literal words;
// each stretch goes to emit(zeros, firstLiteral, literals). Zero words are
// skipped four at a time: most of an image is zero.
template <class tEmit>
void forEachStretch(const uint8_t* image, std::size_t words, tEmit&& emit)
{
    std::size_t i = 0;
    while (i < words) {
        const std::size_t zeroStart = i;
        while (i + 4 <= words && (wordAt(image + i * kWord) | wordAt(image + (i + 1) * kWord) |
                                  wordAt(image + (i + 2) * kWord) | wordAt(image + (i + 3) * kWord)) == 0)
            i += 4;
        while (i < words && wordAt(image + i * kWord) == 0) ++i;
        const std::size_t literalStart = i;
        while (i < words && wordAt(image + i * kWord) != 0) ++i;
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
    const std::size_t most = kHeader + tail + words * kWord + kHeader * (words + 1);
    if (scratch.size() < most) scratch.resize(most);
    uint8_t* out = scratch.data();
    put32(out, size);
    put32(out, 0);
    forEachStretch(image, words, [&](std::size_t zeros, std::size_t first, std::size_t literals) {
        put32(out, zeros);
        put32(out, literals);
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
    if (packed == nullptr || out == nullptr || packedSize < kHeader || get32(packed) != size) return false;
    const std::size_t words = size / kWord;
    const std::size_t tail = size % kWord;
    const uint8_t* in = packed + kHeader;
    const uint8_t* const end = packed + packedSize;
    std::size_t w = 0;
    while (w < words) {
        if (static_cast<std::size_t>(end - in) < kHeader) return false;
        const std::size_t zeros = get32(in);
        const std::size_t literals = get32(in + sizeof(uint32_t));
        in += kHeader;
        if (zeros > words - w || literals > words - w - zeros ||
            static_cast<std::size_t>(end - in) / kWord < literals)
            return false;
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
