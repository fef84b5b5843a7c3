// The compact RELEASE: compression and expansion; MsgConvert, which expands
// the compact RELEASE and the compact set-up.
#include "UceCompactSetup.h"
#include "UceMsgConvert.h"
#include "UceRelease.h"
#include "UceWireBytes.h"

#include <cstring>

namespace {

// A zero run shorter than this is kept inside a run: a new run costs a
// 4-byte run header, so splitting on fewer zero bytes would grow the output.
constexpr uint32_t kMinZeroGap = 5;

using ucewire::rd16;
using ucewire::wr16;

} // namespace

uint32_t compressUceRelease(const cUceRelease& release, void* out, uint32_t capacity)
{
    const uint8_t* src = reinterpret_cast<const uint8_t*>(&release);
    uint8_t* dst = static_cast<uint8_t*>(out);
    const uint32_t end = release.sendLength();
    if (dst == nullptr || capacity < UCE_COMPACT_HEADER_SIZE)
        return 0;

    std::memcpy(dst, src, sizeof(cUceBaseMsg));
    const uint32_t marker = UCE_COMPACT_RELEASE_MARKER;
    std::memcpy(dst + 72, &marker, sizeof marker);
    uint32_t pos = UCE_COMPACT_HEADER_SIZE;
    uint32_t runs = 0;

    uint32_t i = sizeof(cUceBaseMsg);
    while (i < end)
    {
        if (src[i] == 0)
        {
            ++i;
            continue;
        }
        // A run ends at a zero gap of kMinZeroGap bytes or at the end.
        uint32_t runEnd = i + 1;
        uint32_t zeros = 0;
        for (uint32_t j = i + 1; j < end; ++j)
        {
            if (src[j] == 0)
            {
                if (++zeros >= kMinZeroGap)
                    break;
            }
            else
            {
                zeros = 0;
                runEnd = j + 1;
            }
        }
        const uint32_t runLength = runEnd - i;
        if (pos + 4 + runLength >= capacity || pos + 4 + runLength >= cUceRelease::kFixedLength)
            return 0;  // no gain, or no room: the caller sends the full RELEASE
        wr16(dst + pos, i);
        wr16(dst + pos + 2, runLength);
        std::memcpy(dst + pos + 4, src + i, runLength);
        pos += 4 + runLength;
        ++runs;
        i = runEnd;
    }
    wr16(dst + 76, runs);
    wr16(dst + 78, 0);
    return pos;
}

bool uceIsCompactRelease(const void* data, uint32_t length)
{
    if (data == nullptr || length < UCE_COMPACT_HEADER_SIZE || length >= cUceRelease::kFixedLength)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    int32_t type;
    uint32_t marker;
    std::memcpy(&type, p, sizeof type);
    std::memcpy(&marker, p + 72, sizeof marker);
    return type == UCE_MSGTYPE_RELEASE && marker == UCE_COMPACT_RELEASE_MARKER;
}

// Expands a compact RELEASE into `out`. Every run must lie inside the compact
// input and inside the full RELEASE, runs must be in increasing order without
// overlap, the expanded PDU length must be possible and the input must end
// exactly after the last run.
static int expandRelease(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t capacity,
                         uint32_t* outLength)
{
    constexpr uint32_t kFull = sizeof(cUceRelease);
    const uint32_t runs = rd16(in + 76);
    if (rd16(in + 78) != 0)
        return MSG_CONVERT_RC_ERROR;

    // Expand into a scratch object first: nothing reaches `out` unless the
    // whole compact form is sound.
    static thread_local cUceRelease scratch(false);
    uint8_t* full = reinterpret_cast<uint8_t*>(&scratch);
    std::memset(full, 0, kFull);
    std::memcpy(full, in, sizeof(cUceBaseMsg));

    uint32_t pos = UCE_COMPACT_HEADER_SIZE;
    uint32_t nextFree = sizeof(cUceBaseMsg);
    for (uint32_t r = 0; r < runs; ++r)
    {
        if (length - pos < 4)
            return MSG_CONVERT_RC_ERROR;
        const uint32_t offset = rd16(in + pos);
        const uint32_t runLength = rd16(in + pos + 2);
        pos += 4;
        if (runLength == 0 || offset < nextFree || offset >= kFull || runLength > kFull - offset ||
            runLength > length - pos)
            return MSG_CONVERT_RC_ERROR;
        std::memcpy(full + offset, in + pos, runLength);
        pos += runLength;
        nextFree = offset + runLength;
    }
    if (pos != length)
        return MSG_CONVERT_RC_ERROR;
    if (scratch.m_pduLength > cUcePduInfo::kCapacity)
        return MSG_CONVERT_RC_ERROR;
    const uint32_t expanded = scratch.sendLength();
    if (nextFree > expanded)
        return MSG_CONVERT_RC_ERROR;  // bytes beyond what a RELEASE of that PDU length sends
    if (expanded > capacity)
        return MSG_CONVERT_RC_INSUFF_MEMORY;
    std::memcpy(out, full, expanded);
    *outLength = expanded;
    return MSG_CONVERT_RC_OK;
}

int uceCompactMsgInit()
{
    return 0;
}

int MsgConvert(uint32_t platformType, const void* data, uint32_t length, void* out, uint32_t capacity,
               uint32_t* outLength, int compressionType)
{
    if (compressionType != UCE_COMPRESSION_COMPACT)
        return MSG_CONVERT_RC_NOTHING;
    if (platformType != UCE_VYT_MSGTYPE_CALL && platformType != UCE_VYT_MSGTYPE_NONCALL)
        return MSG_CONVERT_RC_NOTHING;
    if (uceIsCompactSetup(data, length))
        return uceExpandCompactSetup(data, length, out, capacity, outLength);
    if (!uceIsCompactRelease(data, length))
        return MSG_CONVERT_RC_NOTHING;
    if (out == nullptr || outLength == nullptr)
        return MSG_CONVERT_RC_INSUFF_MEMORY;
    return expandRelease(static_cast<const uint8_t*>(data), length, static_cast<uint8_t*>(out), capacity,
                         outLength);
}
