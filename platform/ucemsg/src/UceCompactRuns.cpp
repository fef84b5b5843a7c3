// Writing the run form of the compact messages.
#include "UceCompactRuns.h"

#include <cstring>

namespace ucecompact
{
namespace
{
// A zero gap shorter than this is kept inside a run: a new run costs a
// 4-byte run header, so splitting on fewer zero bytes would grow the output.
constexpr uint32_t kMinZeroGap = 5;

// The first non-zero byte at or after i (end when none). Most of a compact
// message is zero (a set-up's 15 kB hold a few hundred bytes that are not):
// blocks of four words are skipped first, then single words.
uint32_t skipZeros(const uint8_t* p, uint32_t i, uint32_t end)
{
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
            break;
        i += 8;
    }
    while (i < end && p[i] == 0)
        ++i;
    return i;
}

// True when one of the eight bytes of word is zero.
bool hasZeroByte(uint64_t word)
{
    constexpr uint64_t kLows = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    return ((word - kLows) & ~word & kHighs) != 0;
}

// The end of the run that starts at the non-zero byte i: just past its last
// non-zero byte before a zero gap of kMinZeroGap bytes or the end. Eight
// bytes none of which is zero cannot hold a gap and extend the run at once
// (text and SDP are most of a run); a word with a zero byte is walked byte
// by byte.
uint32_t runEnd(const uint8_t* p, uint32_t i, uint32_t end)
{
    uint32_t last = i + 1;
    uint32_t j = i + 1;
    while (j < end)
    {
        if (end - j >= 8)
        {
            uint64_t word;
            std::memcpy(&word, p + j, sizeof word);
            if (!hasZeroByte(word))
            {
                j += 8;
                last = j;
                continue;
            }
        }
        const uint32_t stop = end - j >= 8 ? j + 8 : end;
        for (; j < stop; ++j)
        {
            if (p[j] != 0)
                last = j + 1;
            else if (j + 1 - last >= kMinZeroGap)
                return last;
        }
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
