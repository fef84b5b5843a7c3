// Writing the run form of the compact messages.
#include "UceCompactRuns.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where the processor has 32-byte registers (asked once, at load), the
// zero blocks are skipped with them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define UCE_WIDE_SCAN 1
#include <atomic>
#include <immintrin.h>
#endif

namespace ucecompact
{
namespace
{
// A word's first byte in memory is its lowest: the position of a byte is
// found from the word's low zero bits.
static_assert(std::endian::native == std::endian::little);

// A zero gap shorter than this is kept inside a run: a new run costs a
// 4-byte run header, so splitting on fewer zero bytes would grow the output.
constexpr uint32_t kMinZeroGap = 5;

#if defined(__SSE2__)
// A 16-byte block's mask of its non-zero bytes (bit k for byte k).
inline uint32_t nonZeroMask(__m128i block)
{
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128()))) ^ 0xFFFFu;
}

// True when the 256 bytes at the 16-byte aligned address p are all zero.
// Written out (no loop to count) so that each aligned load folds into its
// OR: about 20 instructions for the 256 bytes.
inline bool zero256(const uint8_t* p)
{
    const void* at = p;
    const __m128i* v = static_cast<const __m128i*>(at);
    const __m128i a = _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_load_si128(v), _mm_load_si128(v + 1)),
                                                _mm_or_si128(_mm_load_si128(v + 2), _mm_load_si128(v + 3))),
                                   _mm_or_si128(_mm_or_si128(_mm_load_si128(v + 4), _mm_load_si128(v + 5)),
                                                _mm_or_si128(_mm_load_si128(v + 6), _mm_load_si128(v + 7))));
    const __m128i b = _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_load_si128(v + 8), _mm_load_si128(v + 9)),
                                                _mm_or_si128(_mm_load_si128(v + 10), _mm_load_si128(v + 11))),
                                   _mm_or_si128(_mm_or_si128(_mm_load_si128(v + 12), _mm_load_si128(v + 13)),
                                                _mm_or_si128(_mm_load_si128(v + 14), _mm_load_si128(v + 15))));
    return nonZeroMask(_mm_or_si128(a, b)) == 0;
}

#if defined(UCE_WIDE_SCAN)
// Whether the 32-byte blocks are taken: the processor has them, unless a
// test asked for the 16-byte ones.
std::atomic<bool> gWide{[] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}()};

// Skips blocks of 256 zero bytes from i with 32-byte loads (which need no
// alignment): about 12 instructions for the 256 bytes. Returns the start of
// the first block that is not zero, or where fewer than 256 bytes are left.
__attribute__((target("avx2"))) uint32_t skipZeroBlocksWide(const uint8_t* p, uint32_t i, uint32_t end)
{
    while (end - i >= 256)
    {
        const void* at = p + i;
        const __m256i* v = static_cast<const __m256i*>(at);
        const __m256i a = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1)),
                                          _mm256_or_si256(_mm256_loadu_si256(v + 2), _mm256_loadu_si256(v + 3)));
        const __m256i b = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(v + 4), _mm256_loadu_si256(v + 5)),
                                          _mm256_or_si256(_mm256_loadu_si256(v + 6), _mm256_loadu_si256(v + 7)));
        const __m256i any = _mm256_or_si256(a, b);
        if (_mm256_testz_si256(any, any) == 0)
            break;
        i += 256;
    }
    return i;
}
#endif
#endif

// The first non-zero byte at or after i (end when none). Most of a compact
// message is zero (a set-up's 12 kB hold a few hundred bytes that are not):
// where the processor's 16-byte registers are at hand, the first 16 bytes
// are looked at unaligned, then from the next 16-byte boundary blocks of
// 256 bytes are skipped (with 32-byte loads where the processor has them,
// else with aligned 16-byte ones) and the block that is not zero is
// searched 64, then 16 bytes at a time; elsewhere (and for the last bytes)
// blocks of four words, then single words. The first non-zero byte of a
// block or a word is found from its low zero bits.
uint32_t skipZeros(const uint8_t* p, uint32_t i, uint32_t end)
{
#if defined(__SSE2__)
    if (end - i >= 16)
    {
        const void* at = p + i;
        const uint32_t head = nonZeroMask(_mm_loadu_si128(static_cast<const __m128i*>(at)));
        if (head != 0)
            return i + static_cast<uint32_t>(std::countr_zero(head));
        // The bytes up to the next boundary were among those 16.
        i += 16 - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p + i) & 15u);
#if defined(UCE_WIDE_SCAN)
        if (gWide.load(std::memory_order_relaxed))
            i = skipZeroBlocksWide(p, i, end);
        else
#endif
            while (end - i >= 256 && zero256(p + i))
                i += 256;
        while (end - i >= 64)
        {
            const void* at64 = p + i;
            const __m128i* v = static_cast<const __m128i*>(at64);
            const __m128i b0 = _mm_load_si128(v);
            const __m128i b1 = _mm_load_si128(v + 1);
            const __m128i b2 = _mm_load_si128(v + 2);
            const __m128i b3 = _mm_load_si128(v + 3);
            if (nonZeroMask(_mm_or_si128(_mm_or_si128(b0, b1), _mm_or_si128(b2, b3))) != 0)
            {
                // The lowest bit of the four blocks' masks of non-zero bytes.
                const uint64_t marks = static_cast<uint64_t>(nonZeroMask(b0)) |
                                       static_cast<uint64_t>(nonZeroMask(b1)) << 16 |
                                       static_cast<uint64_t>(nonZeroMask(b2)) << 32 |
                                       static_cast<uint64_t>(nonZeroMask(b3)) << 48;
                return i + static_cast<uint32_t>(std::countr_zero(marks));
            }
            i += 64;
        }
        while (end - i >= 16)
        {
            const void* block = p + i;
            const uint32_t mask = nonZeroMask(_mm_load_si128(static_cast<const __m128i*>(block)));
            if (mask != 0)
                return i + static_cast<uint32_t>(std::countr_zero(mask));
            i += 16;
        }
    }
#endif
    while (end - i >= 32)
    {
        uint64_t words[4];
        std::memcpy(words, p + i, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) != 0)
            break;
        i += 32;
    }
    while (end - i >= 8)
    {
        uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        if (word != 0)
            return i + (static_cast<uint32_t>(std::countr_zero(word)) >> 3);  // bytes are little-endian
        i += 8;
    }
    while (i < end && p[i] == 0)
        ++i;
    return i;
}

constexpr uint64_t kLows7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// 0x80 in each byte of word that is not zero, 0 in the others (exact: no
// carry crosses a byte).
uint64_t nonZeroMarks(uint64_t word)
{
    return (((word & kLows7) + kLows7) | word) & kHighs;
}

// The end of the run that starts at the non-zero byte i: just past its last
// non-zero byte before a zero gap of kMinZeroGap bytes or the end. The
// message is read a word at a time: a word none of whose bytes is zero
// extends the run at once (text and SDP are most of a run); in another
// word only its non-zero bytes are visited, each closing the gap before it.
uint32_t runEnd(const uint8_t* p, uint32_t i, uint32_t end)
{
    uint32_t last = i + 1;
    uint32_t j = i + 1;
    while (end - j >= 8)
    {
        uint64_t word;
        std::memcpy(&word, p + j, sizeof word);
        uint64_t marks = nonZeroMarks(word);
        if (marks == kHighs)
        {
            j += 8;
            last = j;
            continue;
        }
        while (marks != 0)
        {
            const uint32_t at = j + (static_cast<uint32_t>(std::countr_zero(marks)) >> 3);
            if (at - last >= kMinZeroGap)
                return last;
            last = at + 1;
            marks &= marks - 1;
        }
        j += 8;
        if (j - last >= kMinZeroGap)
            return last;
    }
    for (; j < end; ++j)
    {
        if (p[j] != 0)
            last = j + 1;
        else if (j + 1 - last >= kMinZeroGap)
            return last;
    }
    return last;
}
} // namespace

uint32_t writeRuns(const uint8_t* msg, uint32_t end, uint32_t marker, uint8_t* out, uint32_t capacity,
                   uint32_t limit)
{
    if (out == nullptr || capacity < kHeadLength)
        return 0;
    std::memcpy(out, msg, kBaseLength);
    std::memcpy(out + kBaseLength, &marker, sizeof marker);
    uint32_t pos = kHeadLength;
    uint32_t runs = 0;
    uint32_t i = kBaseLength;
    while ((i = skipZeros(msg, i, end)) < end)
    {
        const uint32_t stop = runEnd(msg, i, end);
        const uint32_t runLength = stop - i;
        if (pos + 4 + runLength >= capacity || pos + 4 + runLength >= limit)
            return 0;
        ucewire::wr16(out + pos, i);
        ucewire::wr16(out + pos + 2, runLength);
        std::memcpy(out + pos + 4, msg + i, runLength);
        pos += 4 + runLength;
        ++runs;
        i = stop;
    }
    ucewire::wr16(out + 76, runs);
    ucewire::wr16(out + 78, 0);
    return pos;
}
} // namespace ucecompact

namespace ucecompact
{
void expandRuns(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t fullLength)
{
    std::memcpy(out, in, kBaseLength);
    uint32_t filled = kBaseLength;
    uint32_t ignored = 0;
    walkAnyRuns(in, length, fullLength, ignored,
                [out, &filled](uint32_t offset, const uint8_t* bytes, uint32_t runLength) {
                    std::memset(out + filled, 0, offset - filled);
                    std::memcpy(out + offset, bytes, runLength);
                    filled = offset + runLength;
                });
    std::memset(out + filled, 0, fullLength - filled);
}
} // namespace ucecompact

namespace ucecompact
{
bool walkRunsPickingWord(const uint8_t* in, uint32_t length, uint32_t fullSize, uint32_t at, uint32_t& nextFree,
                         uint32_t& word)
{
    uint8_t field[4] = {};
    const auto pick = [&field, at](uint32_t offset, const uint8_t* bytes, uint32_t runLength) {
        const uint32_t lo = offset > at ? offset : at;
        const uint32_t hi = offset + runLength < at + 4 ? offset + runLength : at + 4;
        if (lo < hi)
            std::memcpy(field + (lo - at), bytes + (lo - offset), hi - lo);
    };
    const bool sound = walkRuns(in, length, fullSize, nextFree, pick);
    std::memcpy(&word, field, sizeof word);
    return sound;
}
} // namespace ucecompact

namespace ucecompact
{
bool useWideScan(bool wide)
{
#if defined(UCE_WIDE_SCAN)
    static const bool kHas = gWide.load();
    gWide.store(wide && kHas, std::memory_order_relaxed);
    return wide && kHas;
#else
    (void)wide;
    return false;
#endif
}
} // namespace ucecompact
