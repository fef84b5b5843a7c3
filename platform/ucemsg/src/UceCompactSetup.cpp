// The compact SETUP: compression and expansion (expansion through MsgConvert).
#include "UceCompactSetup.h"

#include "UceCompactRuns.h"
#include "UceMsgConvert.h"
#include "UceSetup.h"
#include "UceWireBytes.h"

#include <cstring>

namespace {

constexpr uint32_t kSetupFixed = cUceSetup::kFixedLength;
constexpr uint32_t kSetupFull = sizeof(cUceSetup);
constexpr uint32_t kSetupPduLengthAt = cUceSetup::kPduLengthOffset;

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
    if (src == nullptr || dst == nullptr || length < kSetupFixed ||
        !isSetupType(setupTypeOf(src)))
        return 0;
    uint32_t pduLength;
    std::memcpy(&pduLength, src + kSetupPduLengthAt, sizeof pduLength);
    if (pduLength > cUcePduInfo::kCapacity)
        return 0;  // not a sound set-up: it goes as it is and its receiver refuses it
    const uint32_t end = ucePduMsgSendLength(kSetupFixed, pduLength);
    if (end > length)
        return 0;

    // Only a form shorter than the fixed part is told from a full set-up.
    return ucecompact::writeRuns(src, end, UCE_COMPACT_SETUP_MARKER, dst, capacity, kSetupFixed);
}

uint32_t compressUceSetup(const cUceSetup& setup, void* out, uint32_t capacity)
{
    return compressUceSetupBytes(&setup, sizeof setup, out, capacity);
}

bool uceIsCompactSetup(const void* data, uint32_t length)
{
    if (data == nullptr || length < ucecompact::kHeadLength || length >= kSetupFixed)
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
    uint32_t nextFree = 0;
    uint32_t pduLength = 0;
    if (!ucecompact::walkRunsPickingWord(in, length, kSetupFull, kSetupPduLengthAt, nextFree, pduLength))
        return MSG_CONVERT_RC_ERROR;
    if (pduLength > cUcePduInfo::kCapacity)
        return MSG_CONVERT_RC_ERROR;
    const uint32_t expanded = ucePduMsgSendLength(kSetupFixed, pduLength);
    if (nextFree > expanded)
        return MSG_CONVERT_RC_ERROR;  // bytes beyond what a set-up of that PDU length sends
    if (out == nullptr || outLength == nullptr || expanded > capacity)
        return MSG_CONVERT_RC_INSUFF_MEMORY;
    ucecompact::expandRuns(in, length, static_cast<uint8_t*>(out), expanded);
    *outLength = expanded;
    return MSG_CONVERT_RC_OK;
}
