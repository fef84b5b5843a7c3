// Where each synchronised flag of a call travels in the three partner words
// (tContextBits::toWords and fromWords): word, bit, member. A position is
// part of what two nodes of a pair exchange: never move one, add new flags
// on free bits only.
#pragma once

#include <cstdint>
#include <string_view>

// Keeps the flag list once as a macro that takes another macro, X, and applies it to every row, so
// code that needs the positions expands the same rows instead of repeating them. Below, the list
// is expanded into a constexpr array, and a compile-time check walks that array. Nothing here runs
// or holds state in the process. The check sees only clashes and range: moving a flag to an unused
// bit still compiles, so keeping positions fixed is up to whoever edits the rows.
#define SIP_CONTEXT_PARTNER_FLAGS(X)        \
    X(0, 6, m_ctxBit0)                      \
    X(0, 8, m_uceTraceFlag)                 \
    X(0, 9, m_callTraceOn)                  \
    X(0, 10, m_sessionOriginator)           \
    X(0, 12, m_sdpState)                    \
    X(0, 14, m_delayedMediaStream)          \
    X(0, 16, m_uceMediaPending)             \
    X(0, 17, m_mediaModifyActive)           \
    X(0, 18, m_blindTransfer)               \
    X(0, 19, m_farEndOnHold)                \
    X(0, 20, m_mediaModify)                 \
    X(0, 21, m_mediaModifyReplyRequired)    \
    X(0, 22, m_uphFlag)                     \
    X(0, 23, m_updateAckSdpChanged)         \
    X(0, 24, m_3pccFlipSideActive)          \
    X(0, 25, m_multipleSessionState)        \
    X(0, 26, m_modifyRequest)               \
    X(0, 31, m_ctxBit20)                    \
    X(1, 0, m_ctxBit21)                     \
    X(1, 1, m_emergencyCall)                \
    X(1, 2, m_ctxBusyLineFlag)              \
    X(1, 3, m_ctxBit24)                     \
    X(1, 4, m_altContactSent)               \
    X(1, 5, m_autoAnswer)                   \
    X(1, 6, m_cstaCallingSide)              \
    X(1, 7, m_mediaModifyAcked)             \
    X(1, 8, m_terminatingFlag)              \
    X(1, 9, m_wibSubscriber)                \
    X(1, 10, m_noLongCallAudit)             \
    X(1, 11, m_xlaAttrsSubTrusted)          \
    X(1, 12, m_updateMethodSupported)       \
    X(1, 13, m_ctxBit31)                    \
    X(1, 14, m_xlaEpAttrSessionTimerEnable) \
    X(1, 15, m_splitNodeFlag)               \
    X(1, 16, m_imCall)                      \
    X(1, 17, m_transferQueued)              \
    X(1, 18, m_ctxBit34)                    \
    X(1, 19, m_ctxBit35)                    \
    X(1, 20, m_ctxBit36)                    \
    X(1, 22, m_renegotiateSdp)              \
    X(1, 23, m_releaseAnsweredInvite)       \
    X(1, 24, m_addrComplFlag)               \
    X(1, 26, m_offerExpected)               \
    X(1, 29, m_bearerFlag)                  \
    X(1, 30, m_ctxBit46)                    \
    X(2, 4, m_shorterSessionTimer)          \
    X(2, 5, m_xlaEpAttrNotSendReason)       \
    X(2, 6, m_handoverFromOND)              \
    X(2, 9, m_xlaEpAttr2Send180For183)      \
    X(2, 11, m_userIsPhone)                 \
    X(2, 13, m_callHoldState)               \
    X(2, 14, m_geolocation)                 \
    X(2, 15, m_rmAwaitingSdpAnswer)         \
    X(2, 16, m_rmActiveInCall)              \
    X(2, 17, m_ringingFlag)                 \
    X(2, 18, m_mediaExecFlag)               \
    X(2, 21, m_geolocationHdr)              \
    X(2, 22, m_ASSIP_CT)                    \
    X(2, 23, m_releaseToUceAfterPreemption) \
    X(2, 24, m_collisionRetry)              \
    X(2, 25, m_callStable)                  \
    X(2, 26, m_rmPreemptingUnanswered)      \
    X(2, 30, m_callerCLIR)                  \
    X(2, 31, m_suppressInviteWithoutSDP)   

namespace sip_context_flags
{
// One row of the list as data, so that constexpr code can compare rows.
struct sPosition
{
    uint8_t word;
    // Counted within its own word, 0 to 31, not across all three.
    uint8_t bit;
    // Views the string literal made from the member's name, which has static storage, so the view
    // cannot dangle.
    std::string_view name;
};

// Turns X(1, 5, m_autoAnswer) into sPosition{1, 5, "m_autoAnswer"}, with the trailing comma
// separating the array elements. The braces reject a constant over 255 as narrowing, so 256 cannot
// wrap to 0 and slip past the range check.
#define SIP_CONTEXT_FLAG_POSITION(w, b, name) sPosition{w, b, #name},
inline constexpr sPosition kPositions[] = {SIP_CONTEXT_PARTNER_FLAGS(SIP_CONTEXT_FLAG_POSITION)};
#undef SIP_CONTEXT_FLAG_POSITION

// Every flag has a position of its own inside the three words, and no member
// is listed twice: two flags on one bit would come back as each other.
constexpr bool positionsAreDistinct()
{
    constexpr auto n = sizeof kPositions / sizeof kPositions[0];
    for (std::size_t i = 0; i < n; ++i)
    {
        // Both fields are unsigned, so the upper bounds are enough.
        if (kPositions[i].word > 2 || kPositions[i].bit > 31)
            return false;
        // Starting at i + 1 compares each pair once and never a row with itself. Word and bit must
        // both match to clash: (0, 17), (1, 17) and (2, 17) are three different positions.
        for (std::size_t j = i + 1; j < n; ++j)
            if ((kPositions[i].word == kPositions[j].word && kPositions[i].bit == kPositions[j].bit) ||
                kPositions[i].name == kPositions[j].name)
                return false;
    }
    return true;
}
// Evaluated wherever the header is included, so a clashing row stops the build.
static_assert(positionsAreDistinct(), "two partner flags share a word and bit, or a flag is listed twice");
}  // namespace sip_context_flags
