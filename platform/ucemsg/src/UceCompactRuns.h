// The run form the compact messages share: the 72-byte header, a marker at
// 72, the number of runs at 76, a word at 78 (zero in the compact set-up
// and RELEASE, the full length in the other messages), then from 80 the non-zero
// runs of the rest of the message as (u16 offset, u16 length, the bytes), in
// increasing order without overlap.
#pragma once

#include "UceBaseMsg.h"
#include "UceWireBytes.h"

#include <cstdint>

namespace ucecompact
{
constexpr uint32_t kBaseLength = sizeof(cUceBaseMsg);   // the header every message keeps
constexpr uint32_t kHeadLength = kBaseLength + 8;      // and the marker, run count, zero word
static_assert(kBaseLength == 72);

// Writes the compact form of msg[0..end) with its marker into out. Returns
// its length, or 0 when out has no room or the form would not be shorter
// than limit (the caller sends the message in full then).
uint32_t writeRuns(const uint8_t* msg, uint32_t end, uint32_t marker, uint8_t* out, uint32_t capacity,
                   uint32_t limit);

// Whether writeRuns skips zero bytes with the processor's 32-byte registers
// (when it has them, the default) or with the 16-byte ones: tests run the
// writer both ways. Returns what is used from now on.
bool useWideScan(bool wide);

// Walks the runs of a compact form of length bytes, each checked to lie
// inside the form and inside a message of fullSize bytes, in increasing order
// without overlap, the form ending exactly after the last; take(offset,
// bytes, length) is called for each. The word at 78 is not looked at (the
// forms give it their own meaning). False for a damaged form (take may have
// been called for the runs before the fault); nextFree is then past the last
// run.
template <class tTake>
bool walkAnyRuns(const uint8_t* in, uint32_t length, uint32_t fullSize, uint32_t& nextFree, tTake take)
{
    if (length < kHeadLength)
        return false;
    const uint32_t runs = ucewire::rd16(in + 76);
    uint32_t pos = kHeadLength;
    nextFree = kBaseLength;
    for (uint32_t r = 0; r < runs; ++r)
    {
        if (length - pos < 4)
            return false;
        const uint32_t offset = ucewire::rd16(in + pos);
        const uint32_t runLength = ucewire::rd16(in + pos + 2);
        pos += 4;
        if (runLength == 0 || offset < nextFree || offset >= fullSize || runLength > fullSize - offset ||
            runLength > length - pos)
            return false;
        take(offset, in + pos, runLength);
        pos += runLength;
        nextFree = offset + runLength;
    }
    return pos == length;
}

// The same for the forms whose word at 78 is zero (the compact set-up and
// RELEASE).
template <class tTake>
bool walkRuns(const uint8_t* in, uint32_t length, uint32_t fullSize, uint32_t& nextFree, tTake take)
{
    return length >= kHeadLength && ucewire::rd16(in + 78) == 0 &&
           walkAnyRuns(in, length, fullSize, nextFree, take);
}

// walkRuns that also picks the 32-bit field at `at` of the full message out
// of the runs (zero where no run covers it): the length field that tells
// how long the expansion is.
bool walkRunsPickingWord(const uint8_t* in, uint32_t length, uint32_t fullSize, uint32_t at, uint32_t& nextFree,
                         uint32_t& word);

// Writes the expansion of a compact form already checked by a walk into
// out[0..fullLength): the header, the runs, zero between and after them
// (each byte written once).
void expandRuns(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t fullLength);
} // namespace ucecompact
