// The compact form of the other large call-engine messages, and the choice
// of compact form a sender makes.
#include "UceCompactMsg.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCompactRuns.h"
#include "UceCompactSetup.h"
#include "UceMsgConvert.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceWireBytes.h"

#include <cstring>

namespace
{
// A message type that has the form: its fixed part and its structure's size.
struct sCompactType
{
    // fixedLength is the least length a full message of the type may have and size the greatest. A
    // compact form must stay below fixedLength, since that is how a receiver tells the two apart.
    int32_t type;
    uint32_t fixedLength;
    uint32_t size;
};

template <class tMsg>
constexpr sCompactType compactType()
{
    return {tMsg::kMessageType, tMsg::kFixedLength, static_cast<uint32_t>(sizeof(tMsg))};
}

// cUceSetup names one message type, so its second one is entered by hand. RELEASE is absent
// because uceCompactForSend gives it a form of its own.
constexpr sCompactType kCompactTypes[] = {
    // A set-up sent whole (message translation); the compact set-up form
    // carries one sent with its sent length.
    compactType<cUceSetup>(),
    {UCE_MSGTYPE_SETUPREQUEST, cUceSetup::kFixedLength, static_cast<uint32_t>(sizeof(cUceSetup))},
    compactType<cUceAnswer>(),
    compactType<cUceAddrCompl>(),
    compactType<cUceProgress>(),
    compactType<cUceReleaseAck>(),
};

// Reads the first four bytes, so callers check the length beforehand. The result points into the
// static table, or is null for a type without this form.
const sCompactType* compactTypeOf(const uint8_t* msg)
{
    int32_t type;
    std::memcpy(&type, msg, sizeof type);
    for (const sCompactType& t : kCompactTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

int32_t typeOf(const void* msg)
{
    int32_t type;
    std::memcpy(&type, msg, sizeof type);
    return type;
}

uint32_t wordAt(const void* msg, uint32_t at)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(msg) + at, sizeof word);
    return word;
}
} // namespace

uint32_t compressUceMsg(const void* msg, uint32_t length, void* out, uint32_t capacity)
{
    const uint8_t* src = static_cast<const uint8_t*>(msg);
    uint8_t* dst = static_cast<uint8_t*>(out);
    if (src == nullptr || dst == nullptr || length < ucecompact::kBaseLength)
        return 0;
    const sCompactType* t = compactTypeOf(src);
    if (t == nullptr || length < t->fixedLength || length > t->size)
        return 0;
    // The limit t->fixedLength makes writeRuns return 0 for a form that uceIsCompactMsg would not
    // recognise.
    const uint32_t n =
        ucecompact::writeRuns(src, length, UCE_COMPACT_MSG_MARKER, dst, capacity, t->fixedLength);
    // Trailing zeros produce no run, so the runs alone cannot tell the full length: if 3000 bytes
    // end in 999 zeros, the last run stops at 2001 and only this word says 3000. It replaces the
    // zero writeRuns left there, and is skipped on failure because out may then be too small.
    if (n != 0)
        ucewire::wr16(dst + 78, length);
    return n;
}

bool uceIsCompactMsg(const void* data, uint32_t length)
{
    // 80 bytes cover the type, the marker at 72 and the words at 76 and 78 that expansion reads.
    if (data == nullptr || length < ucecompact::kHeadLength)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const sCompactType* t = compactTypeOf(p);
    return t != nullptr && length < t->fixedLength && wordAt(p, 72) == UCE_COMPACT_MSG_MARKER;
}

// The runs are checked against the length at 78 before anything reaches
// `out`.
int uceExpandCompactMsg(const void* data, uint32_t length, void* out, uint32_t capacity, uint32_t* outLength)
{
    if (!uceIsCompactMsg(data, length))
        return MSG_CONVERT_RC_ERROR;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const sCompactType* t = compactTypeOf(in);
    const uint32_t expanded = ucewire::rd16(in + 78);
    if (expanded < t->fixedLength || expanded > t->size)
        return MSG_CONVERT_RC_ERROR;
    uint32_t nextFree = 0;
    // This walk takes nothing and only checks. It comes before the capacity test, so a damaged
    // form is reported as an error even when out is also too small.
    if (!ucecompact::walkAnyRuns(in, length, expanded, nextFree, [](uint32_t, const uint8_t*, uint32_t) {}))
        return MSG_CONVERT_RC_ERROR;
    if (out == nullptr || outLength == nullptr || expanded > capacity)
        return MSG_CONVERT_RC_INSUFF_MEMORY;
    // expandRuns does not report a failed walk; it relies on the check above having used the same
    // input and the same expanded length. The input and out must not overlap.
    ucecompact::expandRuns(in, length, static_cast<uint8_t*>(out), expanded);
    *outLength = expanded;
    return MSG_CONVERT_RC_OK;
}

// Returns 0 when no compact form was made, and the message then has to go in full.
uint32_t uceCompactForSend(const void* msg, uint32_t length, void* out, uint32_t capacity)
{
    if (msg == nullptr || out == nullptr || length < ucecompact::kHeadLength)
        return 0;
    switch (typeOf(msg))
    {
    case UCE_MSGTYPE_SETUP:
    case UCE_MSGTYPE_SETUPREQUEST:
        // The compact set-up expands to what the set-up sends; a set-up sent
        // whole (message translation) takes the form that keeps its length.
        if (length < cUceSetup::kFixedLength)
            return 0;
        // The compact set-up carries no length of its own; its receiver works it out from the PDU
        // length. Any other length would be lost that way, so such a set-up takes the form with
        // the length at 78.
        if (length != ucePduMsgSendLength(cUceSetup::kFixedLength, wordAt(msg, cUceSetup::kPduLengthOffset)))
            return compressUceMsg(msg, length, out, capacity);
        return compressUceSetupBytes(msg, length, out, capacity);
    case UCE_MSGTYPE_RELEASE:
    {
        if (length < cUceRelease::kFixedLength)
            return 0;
        const auto& release = *static_cast<const cUceRelease*>(msg);
        // The compact RELEASE also takes its length from the PDU length, so one of another length
        // gets no compact form. The PDU length is checked before sendLength() is worked out from
        // it.
        if (release.m_pduLength > cUcePduInfo::kCapacity || length != release.sendLength())
            return 0;
        return compressUceRelease(release, out, capacity);
    }
    default:
        return compressUceMsg(msg, length, out, capacity);
    }
}

// Clears the header and the stretches covered by runs, the only places where an expansion can hold
// non-zero bytes. A buffer holding just that expansion becomes all zero without clearing its full
// size; other bytes stay as they are.
bool uceZeroCompacted(const void* compact, uint32_t compactLength, void* msg, uint32_t size)
{
    if (compact == nullptr || msg == nullptr || size < ucecompact::kBaseLength)
        return false;
    auto* out = static_cast<uint8_t*>(msg);
    // The header is cleared before the runs are checked, so a false return can leave msg partly
    // cleared. The compact form must be in a separate buffer, as its runs are still being read.
    std::memset(out, 0, ucecompact::kBaseLength);
    uint32_t nextFree = 0;
    return ucecompact::walkAnyRuns(static_cast<const uint8_t*>(compact), compactLength, size, nextFree,
                                   [out](uint32_t offset, const uint8_t*, uint32_t runLength) {
                                       std::memset(out + offset, 0, runLength);
                                   });
}
