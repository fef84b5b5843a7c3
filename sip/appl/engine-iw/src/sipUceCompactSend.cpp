// Sending a call-engine message of a call in its compact form.
#include "sipUceCompactSend.h"

#include "UceAddrCompl.h"
#include "UceBaseMsg.h"
#include "UceCompactMsg.h"
#include "UceSetup.h"
#include "sipContextInfo.h"

#include <cstring>

bool sipSendUceMsgCompact(cSipContext* ctx, int32_t type, void* msg, int length, const sCommonContextId* dest,
                          const char* primaryAlias)
{
    if (ctx == nullptr)
        return true;
    // A whole ADDRCOMPL (message translation) goes as it is: its send
    // traces fields of the whole message.
    if (msg == nullptr || length < static_cast<int>(sizeof(cUceBaseMsg)) ||
        (type == UCE_MSGTYPE_ADDRCOMPL && length >= static_cast<int>(sizeof(cUceAddrCompl))))
        return ctx->sipSendUceMsg(type, msg, length, 0, dest, primaryAlias);
    // The form is chosen by the type the message goes as.
    static_cast<cUceBaseMsg*>(msg)->m_messageId = type;
    // Every compact form is shorter than the set-up's fixed part.
    alignas(8) static thread_local uint8_t compact[cUceSetup::kFixedLength];
    const uint32_t n = uceCompactForSend(msg, static_cast<uint32_t>(length), compact, sizeof compact);
    if (n == 0)
        return ctx->sipSendUceMsg(type, msg, length, 0, dest, primaryAlias);
    const bool failed = ctx->sipSendUceMsg(type, compact, static_cast<int>(n), 0, dest, primaryAlias);
    std::memcpy(msg, compact, sizeof(cUceBaseMsg));
    return failed;
}
