// The compact RELEASE: compression and expansion; MsgConvert, which expands
// every compact form (RELEASE, set-up, the other messages).
#include "UceCompactMsg.h"
#include "UceCompactRuns.h"
#include "UceCompactSetup.h"
#include "UceMsgConvert.h"
#include "UceRelease.h"
#include "UceWireBytes.h"

#include <cstring>

uint32_t compressUceRelease(const cUceRelease& release, void* out, uint32_t capacity)
{
    const uint8_t* src = reinterpret_cast<const uint8_t*>(&release);
    uint8_t* dst = static_cast<uint8_t*>(out);
    const uint32_t end = release.sendLength();
    if (dst == nullptr || capacity < UCE_COMPACT_HEADER_SIZE)
        return 0;

    // Only a form shorter than the fixed part is told from a full RELEASE.
    return ucecompact::writeRuns(src, end, UCE_COMPACT_RELEASE_MARKER, dst, capacity, cUceRelease::kFixedLength);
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
// exactly after the last run. The runs are checked (and the PDU length picked
// out of them) before anything reaches `out`.
static int expandRelease(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t capacity,
                         uint32_t* outLength)
{
    uint32_t nextFree = 0;
    uint32_t pduLength = 0;
    if (!ucecompact::walkRunsPickingWord(in, length, sizeof(cUceRelease), cUceRelease::kPduLengthOffset, nextFree,
                                         pduLength))
        return MSG_CONVERT_RC_ERROR;
    if (pduLength > cUcePduInfo::kCapacity)
        return MSG_CONVERT_RC_ERROR;
    const uint32_t expanded = ucePduMsgSendLength(cUceRelease::kFixedLength, pduLength);
    if (nextFree > expanded)
        return MSG_CONVERT_RC_ERROR;  // bytes beyond what a RELEASE of that PDU length sends
    if (expanded > capacity)
        return MSG_CONVERT_RC_INSUFF_MEMORY;
    ucecompact::expandRuns(in, length, out, expanded);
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
    if (uceIsCompactMsg(data, length))
        return uceExpandCompactMsg(data, length, out, capacity, outLength);
    if (!uceIsCompactRelease(data, length))
        return MSG_CONVERT_RC_NOTHING;
    if (out == nullptr || outLength == nullptr)
        return MSG_CONVERT_RC_INSUFF_MEMORY;
    return expandRelease(static_cast<const uint8_t*>(data), length, static_cast<uint8_t*>(out), capacity,
                         outLength);
}
