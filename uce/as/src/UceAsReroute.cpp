// A SIP B side that asks for the call to be rerouted: the next route of the
// list, a new address, or the contacts its release carries, one after another.
#include <cstring>

#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"

namespace
{
constexpr int kMaxRedirectionReroutes = 5;
constexpr uint8_t kMaxContacts = 5;

// Sends the SETUP again for the reroute kind; true when the call was taken
// over (a SETUP sent, an announcement started or the call released on the
// way). result: send_setup_message's answer.
bool resend(UceDistributor* d, cUceRWCallContext* ctx, int32_t typeOfReroute, int32_t& sipReasonId, int& result,
            bool keepRelease)
{
    d->stop_initiated_services(1, 0);
    result = send_setup_message(d, ctx, typeOfReroute, sipReasonId);
    switch (result) {
    case 1:
        AS_TRACE(5, "AS (%s) - Re-route of call in progress", asCtx());
        if (!keepRelease) ctx->clearBufferedReleaseMsg();
        ctx->setASstate(UCE_AS_ACM_PENDING);
        asPutBack(d);
        return true;
    case 2: return true;
    case 3: ctx->setASstate(UCE_AS_MS_COMPLETE_PENDING); return true;
    default: return false;
    }
}
} // namespace

bool rerouteOnSIPContactListContinueListProcessing(UceDistributor* d, cUceRWCallContext* ctx)
{
    cUceRelease* rel = nullptr;
    if (ctx->getBufferedReleaseMsg(rel) != 0 || rel == nullptr) return false;
    if (rel->m_internalReleaseReason != UCE_RELEASE_REASON_REROUTE_ON_SIP ||
        rel->m_sipReRouteInd != SIP_REROUTE_CONTACT_LIST ||
        (rel->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_CONTACT_LIST) == 0)
        return false;
    // Outside input: an index or count beyond the five entries is refused.
    if (rel->m_contactListIndex > kMaxContacts || rel->m_contactCount > kMaxContacts) {
        AS_TRACE(5, "AS(%s) SIP contact list invalid current index (%d) or number of contacts (%d).  Max is: %d.",
                 asCtx(), rel->m_contactListIndex, rel->m_contactCount, kMaxContacts);
        return false;
    }
    AS_TRACE(5, "AS(%s) SIP contact list is present.", asCtx());
    int32_t sipReasonId = -1;
    int result = 0;
    return resend(d, ctx, UCE_REROUTE_SIP_CONTACT_LIST, sipReasonId, result, true);
}

bool handleSipReroute(UceDistributor* d, cUceRWCallContext* ctx, cUceRelease& releaseData, int32_t& workingReason,
                      int32_t& workingCause, int32_t& sipReasonId)
{
    cUceRelease* rel = nullptr;
    if (ctx->getBufferedReleaseMsg(rel) != 0 || rel == nullptr ||
        (rel->m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_SIP_REROUTE) == 0) {
        AS_TRACE(5, "AS (%s) Not SIP reroute", asCtx());
        return false;
    }
    const int32_t indication = rel->m_sipReRouteInd;
    if (indication == SIP_REROUTE_CONTACT_LIST) {
        if (rerouteOnSIPContactListContinueListProcessing(d, ctx)) return true;
        // The list walk wrote why it ended (34 when used up) into the release.
        if (ctx->getBufferedReleaseMsg(rel) == 0 && rel != nullptr) workingCause = rel->m_causeValue;
        workingReason = 6;
        return false;
    }
    cUceSetup* setup = nullptr;
    const bool haveSetup = ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr;
    const int count = ctx->getRedirectionRerouteCount();
    if (count > kMaxRedirectionReroutes || !haveSetup) {
        AS_TRACE(5, "AS (%s) Redirection Reroute Count (%d)", asCtx(), count);
        if (indication != SIP_REROUTE_ANOTHER_ROUTE) return false;
    } else {
        AS_TRACE(5, "AS (%s) Redirection Reroute Count (%d)", asCtx(), count);
        if (indication == SIP_REROUTE_XLA || indication == SIP_REROUTE_ANOTHER_ROUTE ||
            indication == SIP_REROUTE_XLA_ORIG)
            AS_TRACE(5, "AS (%s) Do not increase Redirection Reroute Counter for CAC/WAN Reroute or Phone Forwarding "
                        "or GW rerouting.", asCtx());
        else
            ctx->increaseRedirectionRerouteCount();
    }
    int result = 0;
    switch (indication) {
    case SIP_REROUTE_OTHER_3XX:
    case 7: {
        const int32_t type = indication == SIP_REROUTE_OTHER_3XX ? UCE_REROUTE_SIP_NEW_IP : UCE_REROUTE_IP_TRUNK;
        AS_TRACE(5, "AS (%s) - Re-route SIP  %s.", asCtx(), "new IP");
        if (resend(d, ctx, type, sipReasonId, result, true)) return true;
        AS_TRACE(5, "AS (%s) - Re-route of call not possible", asCtx());
        break;
    }
    case SIP_REROUTE_ANOTHER_ROUTE:
        if (!haveSetup) return false;
        AS_TRACE(5, "AS:  ** Gateway Rerouting **");
        if (resend(d, ctx, UCE_REROUTE_NEXT_ROUTE, sipReasonId, result, false)) return true;
        AS_TRACE(5, "AS (%s) - Re-route of call not possible", asCtx());
        break;
    default: return false;
    }
    if (result == 5 && sipReasonId != -1) {
        releaseData.m_sipReasonId = sipReasonId;
        releaseData.m_existingMsgParametersExt2 |= 0x1000;
    }
    AS_TRACE(5, "AS:  Reroute (IP/CONTACT) of call not possible; sipReasonId=%d", sipReasonId);
    workingReason = 6;
    workingCause = (result == 0 && indication == SIP_REROUTE_ANOTHER_ROUTE) ? rel->m_causeValue : 34;
    return false;
}
