// Sending a call-engine message of a call in its compact form.
#include "sipUceCompactSend.h"

#include "UceAddrCompl.h"
#include "UceBaseMsg.h"
#include "UceCompactMsg.h"
#include "UceSetup.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Every compact form is shorter than the set-up's fixed part.
alignas(8) thread_local uint8_t gCompact[cUceSetup::kFixedLength];

// The last compact send of the thread: the message, the length it went
// with, and the length of its compact form (in gCompact until the next).
struct sLastCompactSend
{
    const void* m_msg = nullptr;
    uint32_t m_length = 0;
    uint32_t m_compactLength = 0;
};
thread_local sLastCompactSend gLast;

// Sanitizer builds (the test runs) check that a partial clear left the
// whole message clear: a message written after its last send would show.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckClear = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCheckClear = true;
#else
constexpr bool kCheckClear = false;
#endif
#else
constexpr bool kCheckClear = false;
#endif

[[maybe_unused]] void checkClear(const uint8_t* p, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i)
        if (p[i] != 0)
        {
            std::fprintf(stderr, "call-engine message block not clear at byte %u after its send\n", i);
            std::abort();
        }
}
} // namespace

bool sipSendUceMsgCompact(cSipContext* ctx, int32_t type, void* msg, int length, const sCommonContextId* dest,
                          const char* primaryAlias)
{
    gLast = {};
    if (ctx == nullptr)
        return true;
    // A whole ADDRCOMPL (message translation) goes as it is while the
    // call's detail trace is on: its send traces fields of the whole message.
    if (msg == nullptr || length < static_cast<int>(sizeof(cUceBaseMsg)) ||
        (type == UCE_MSGTYPE_ADDRCOMPL && length >= static_cast<int>(sizeof(cUceAddrCompl)) &&
         sipTraceOn(SIP_TRC_INFO, ctx->isCallTraced())))
        return ctx->sipSendUceMsg(type, msg, length, 0, dest, primaryAlias);
    // The form is chosen by the type the message goes as.
    static_cast<cUceBaseMsg*>(msg)->m_messageId = type;
    const uint32_t n = uceCompactForSend(msg, static_cast<uint32_t>(length), gCompact, sizeof gCompact);
    if (n == 0)
        return ctx->sipSendUceMsg(type, msg, length, 0, dest, primaryAlias);
    gLast = {msg, static_cast<uint32_t>(length), n};
    const bool failed = ctx->sipSendUceMsg(type, gCompact, static_cast<int>(n), 0, dest, primaryAlias);
    std::memcpy(msg, gCompact, sizeof(cUceBaseMsg));
    return failed;
}

void sipUceClearSentMsg(void* msg, uint32_t size)
{
    if (msg == nullptr)
        return;
    auto* bytes = static_cast<uint8_t*>(msg);
    const sLastCompactSend last = gLast;
    gLast = {};
    if (last.m_msg != msg || last.m_length > size ||
        !uceZeroCompacted(gCompact, last.m_compactLength, msg, last.m_length))
    {
        std::memset(bytes, 0, size);
        return;
    }
    std::memset(bytes + last.m_length, 0, size - last.m_length);
    if constexpr (kCheckClear)
        checkClear(bytes, size);
}
