// The hold-replace reservation of a keyset line call: a device of the line
// that takes the call over with an INVITE with Replaces gets a reservation
// of its own while the call keeps the one it had (the held device's) until
// the takeover is complete, then gives that one back; a takeover the
// engine refuses gives the new one back and makes the held one the call's
// again.
#include "sipRmInterface.h"

#include "sipContextInfo.h"
#include "sipMsgIds.h"
#include "sipTrace.h"

#include <cstdio>

#define HR_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

namespace
{
bool isSet(const uRmId& id) { return id.m_word[0] != 0 || id.m_word[1] != 0 || id.m_word[2] != 0; }
bool same(const uRmId& a, const uRmId& b)
{
    return a.m_word[0] == b.m_word[0] && a.m_word[1] == b.m_word[1] && a.m_word[2] == b.m_word[2];
}
} // namespace

void sipRmReleaseAside(cSipContext* ctx, const uRmId& id, const char* caller)
{
    if (ctx == nullptr || !isSet(id))
        return;
    // A release of the call's end already out carries on; this one would
    // not go (the request knows one release at a time).
    if (ctx->isRmResourceRelRequestSent())
    {
        HR_TRACE(ctx, SIP_TRC_INFO, "(%s) RM: a release is out, reservation %lld left to the manager's audit", caller,
                 static_cast<long long>(id.m_word[0]));
        return;
    }
    if (!ctx->sipSendReleaseResourceRequest(caller, id, uRmId{}))
    {
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RELEASE_RESPONSE);
        ctx->m_bits.m_rmResourceRelRequestSent = 0;
    }
    ctx->m_rmIgnoreRelResponseId = id;
}

void sipRmHoldForReplace(cSipContext* ctx)
{
    if (ctx == nullptr || !isSet(ctx->m_rmReservationId))
        return;
    ctx->m_rmSavedReservationId = ctx->m_rmReservationId;
    ctx->m_rmReservationId = uRmId{};
    HR_TRACE(ctx, SIP_TRC_INFO, "RM: setRmHoldReplaceReservationId Res. Id: %lld",
             static_cast<long long>(ctx->m_rmSavedReservationId.m_word[0]));
}

void sipRmReleaseHoldReplace(cSipContext* ctx, const char* caller)
{
    if (ctx == nullptr || !isSet(ctx->m_rmSavedReservationId))
        return;
    const uRmId held = ctx->m_rmSavedReservationId;
    ctx->m_rmSavedReservationId = uRmId{};
    sipRmReleaseAside(ctx, held, caller);
}

void sipRmRestoreHoldReplace(cSipContext* ctx, const char* caller)
{
    if (ctx == nullptr || !isSet(ctx->m_rmSavedReservationId))
        return;
    // What the takeover reserved for the new device goes back.
    if (!same(ctx->m_rmReservationId, ctx->m_rmSavedReservationId))
        sipRmReleaseAside(ctx, ctx->m_rmReservationId, caller);
    ctx->m_rmReservationId = ctx->m_rmSavedReservationId;
    ctx->m_rmSavedReservationId = uRmId{};
}
