// The compact SETUP: compression and expansion (expansion through MsgConvert).
#include "UceCompactSetup.h"

#include "UceMsgConvert.h"
#include "UceSetup.h"
#include "UceWireBytes.h"

#include <cstring>

// The names below differ from the compact RELEASE's: the library's sources
// may be built as one unit.
namespace {

using ucewire::rd16;
using ucewire::wr16;

constexpr uint32_t kSetupCompactHeader = 80;  // base header, marker, run count, reserved word
constexpr uint32_t kSetupFixed = cUceSetup::kFixedLength;
constexpr uint32_t kSetupFull = sizeof(cUceSetup);
constexpr uint32_t kSetupPduLengthAt = cUceSetup::kPduLengthOffset;
// A zero gap shorter than this is kept inside a run: a new run costs a
// 4-byte run header, so splitting on fewer zero bytes would grow the output.
constexpr uint32_t kSetupMinZeroGap = 5;

// The first non-zero byte at or after i (end when none). Most of a set-up is
// zero: whole words are skipped first.
uint32_t setupSkipZeros(const uint8_t* p, uint32_t i, uint32_t end)
{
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

// The end of the run that starts at the non-zero byte i: just past its last
// non-zero byte before a zero gap of kSetupMinZeroGap bytes or the end.
uint32_t setupRunEnd(const uint8_t* p, uint32_t i, uint32_t end)
{
    uint32_t last = i + 1;
    for (uint32_t j = i + 1; j < end; ++j)
    {
        if (p[j] != 0)
            last = j + 1;
        else if (j + 1 - last >= kSetupMinZeroGap)
            break;
    }
    return last;
}

int32_t setupTypeOf(const uint8_t* p)
{
    int32_t type;
    std::memcpy(&type, p, sizeof type);
    return type;
}

bool isSetupType(int32_t type)
{
    return type == UCE_MSGTYPE_SETUP || type == UCE_MSGTYPE_SETUPREQUEST;
}

} // namespace

uint32_t compressUceSetupBytes(const void* setup, uint32_t length, void* out, uint32_t capacity)
{
    const uint8_t* src = static_cast<const uint8_t*>(setup);
    uint8_t* dst = static_cast<uint8_t*>(out);
    if (src == nullptr || dst == nullptr || length < kSetupFixed || capacity < kSetupCompactHeader ||
        !isSetupType(setupTypeOf(src)))
        return 0;
    uint32_t pduLength;
    std::memcpy(&pduLength, src + kSetupPduLengthAt, sizeof pduLength);
    if (pduLength > cUcePduInfo::kCapacity)
        return 0;  // not a sound set-up: it goes as it is and its receiver refuses it
    const uint32_t end = ucePduMsgSendLength(kSetupFixed, pduLength);
    if (end > length)
        return 0;

    std::memcpy(dst, src, sizeof(cUceBaseMsg));
    const uint32_t marker = UCE_COMPACT_SETUP_MARKER;
    std::memcpy(dst + 72, &marker, sizeof marker);
    uint32_t pos = kSetupCompactHeader;
    uint32_t runs = 0;
    uint32_t i = sizeof(cUceBaseMsg);
    while ((i = setupSkipZeros(src, i, end)) < end)
    {
        const uint32_t stop = setupRunEnd(src, i, end);
        const uint32_t runLength = stop - i;
        if (pos + 4 + runLength >= capacity || pos + 4 + runLength >= kSetupFixed)
            return 0;  // no room, or no gain: the caller sends the full set-up
        wr16(dst + pos, i);
        wr16(dst + pos + 2, runLength);
        std::memcpy(dst + pos + 4, src + i, runLength);
        pos += 4 + runLength;
        ++runs;
        i = stop;
    }
    wr16(dst + 76, runs);
    wr16(dst + 78, 0);
    return pos;
}

uint32_t compressUceSetup(const cUceSetup& setup, void* out, uint32_t capacity)
{
    return compressUceSetupBytes(&setup, sizeof setup, out, capacity);
}

bool uceIsCompactSetup(const void* data, uint32_t length)
{
    if (data == nullptr || length < kSetupCompactHeader || length >= kSetupFixed)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t marker;
    std::memcpy(&marker, p + 72, sizeof marker);
    return isSetupType(setupTypeOf(p)) && marker == UCE_COMPACT_SETUP_MARKER;
}

// Two passes: the first checks every run (inside the compact input and the
// full set-up, in increasing order without overlap, the input ending exactly
// after the last) and picks the PDU-length field out of them, which gives
// the expanded length; only then is `out` written, so a damaged form leaves
// it untouched.
int uceExpandCompactSetup(const void* data, uint32_t length, void* out, uint32_t capacity, uint32_t* outLength)
{
    if (!uceIsCompactSetup(data, length))
        return MSG_CONVERT_RC_ERROR;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const uint32_t runs = rd16(in + 76);
    if (rd16(in + 78) != 0)
        return MSG_CONVERT_RC_ERROR;

    uint8_t pduField[4] = {};
    uint32_t pos = kSetupCompactHeader;
    uint32_t nextFree = sizeof(cUceBaseMsg);
    for (uint32_t r = 0; r < runs; ++r)
    {
        if (length - pos < 4)
            return MSG_CONVERT_RC_ERROR;
        const uint32_t offset = rd16(in + pos);
        const uint32_t runLength = rd16(in + pos + 2);
        pos += 4;
        if (runLength == 0 || offset < nextFree || offset >= kSetupFull || runLength > kSetupFull - offset ||
            runLength > length - pos)
            return MSG_CONVERT_RC_ERROR;
        const uint32_t lo = offset > kSetupPduLengthAt ? offset : kSetupPduLengthAt;
        const uint32_t hi = offset + runLength < kSetupPduLengthAt + 4 ? offset + runLength : kSetupPduLengthAt + 4;
        if (lo < hi)
            std::memcpy(pduField + (lo - kSetupPduLengthAt), in + pos + (lo - offset), hi - lo);
        pos += runLength;
        nextFree = offset + runLength;
    }
    if (pos != length)
        return MSG_CONVERT_RC_ERROR;
    uint32_t pduLength;
    std::memcpy(&pduLength, pduField, sizeof pduLength);
    if (pduLength > cUcePduInfo::kCapacity)
        return MSG_CONVERT_RC_ERROR;
    const uint32_t expanded = ucePduMsgSendLength(kSetupFixed, pduLength);
    if (nextFree > expanded)
        return MSG_CONVERT_RC_ERROR;  // bytes beyond what a set-up of that PDU length sends
    if (out == nullptr || outLength == nullptr || expanded > capacity)
        return MSG_CONVERT_RC_INSUFF_MEMORY;

    uint8_t* full = static_cast<uint8_t*>(out);
    std::memset(full, 0, expanded);
    std::memcpy(full, in, sizeof(cUceBaseMsg));
    pos = kSetupCompactHeader;
    for (uint32_t r = 0; r < runs; ++r)
    {
        const uint32_t offset = rd16(in + pos);
        const uint32_t runLength = rd16(in + pos + 2);
        std::memcpy(full + offset, in + pos + 4, runLength);
        pos += 4 + runLength;
    }
    *outLength = expanded;
    return MSG_CONVERT_RC_OK;
}
