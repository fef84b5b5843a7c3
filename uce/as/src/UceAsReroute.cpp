// A SIP B side that asks for the call to be rerouted: the next route of the
// list, a new address, or the contacts its release carries, one after another.
#include <cstring>
#include <string>

#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"
#include "XlaEpInfo.h"
#include "XlaTranslate.h"

namespace
{
constexpr int kMaxRedirectionReroutes = 5;
constexpr uint8_t kMaxContacts = 5;
constexpr uint64_t kInd3IgnoreEnumRoute = 0x1;
constexpr uint64_t kSetupExt2Bit26 = 1ull << 26;
constexpr uint64_t kInd1HuntRerouteA = 0x4000000000ull;
constexpr uint64_t kInd1HuntRerouteB = 0x40000000000ull;
constexpr uint64_t kInd1ReroutePending = 0x400000000000ull;
constexpr uint64_t kInd3MlhgReroute = 0x40000;
constexpr int32_t kCauseRerouteFailure = 18;
constexpr int32_t kReasonRehunt = 39;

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
// The B side's signalling manager asked the ENUM server and releases with
// what it learnt: an endpoint (routed at once) or a number to translate
// again (no ENUM route this time). True when the call was taken over.
bool rerouteAfterEnumQuery(UceDistributor* d, cUceRWCallContext* ctx, const cUceRelease& rel)
{
    AS_TRACE(5, "AS: m_sipReRouteInd==SIP_REROUTE_DUE_TO_ENUM_QUERY");
    if (!hasParam(rel, UCE_MSGPARAM_EXT2_CONTACT_LIST)) {
        AS_TRACE(2, "AS: SIP_REROUTE_DUE_TO_ENUM_QUERY, but calledPartyInfo not found");
        return false;
    }
    // The ENUM answer shares the place of the contact list: the called
    // party found and the endpoint it belongs to.
    const sUceContactEntry& found = rel.m_contactList[0];
    const int32_t epId = found.m_lookupRouteValue;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return false;
    if (epId != 0) {
        AS_TRACE(5, "AS: EnumEpid = %d", epId);
        XLA::XlaEndpointRoute route(XLA::XLA_ROUTE_ENDPOINT, XLA::XLA_SIG_TYPE_SIP);
        route.m_epId = epId;
        // A SIP endpoint: the endpoint set-up refuses any kind but 8 and 16.
        route.m_epKind = XLA::XLA_EP_TYPE_SUBSCRIBER;
        route.m_accountAuth = XLA::XLA_AUTH_SVC_BASED_ON_EP;
        XLA::XlaEpInfoReqMsg request;
        std::strncpy(request.m_requester, "My_alias_with_backup.aliasName", sizeof request.m_requester - 1);
        request.addAlias(std::to_string(epId).c_str());
        request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
        XLA::XlaEpInfoReplyMsg info;
        if (XLA::xlaGetEpInfo(request, info) == 1 && info.m_returnCode == XLA::XLA_RC_FOUND) {
            route.m_profileId = info.m_epProfileId;
            route.m_epAttributes[0] = info.m_attributes;
            route.m_epAttributes[1] = info.m_attributes2;
            route.m_epAttributes[2] = info.m_attributes3;
            AS_TRACE(5, "AS: Populated the EP Profile: %d and Attributes: %d, %d, %d", route.m_profileId,
                     route.m_epAttributes[0], route.m_epAttributes[1], route.m_epAttributes[2]);
        }
        static XLA::XlaTransReplyMsg reply;
        reply = XLA::XlaTransReplyMsg();
        reply.m_returnCode = XLA::XLA_RC_SUCCESS;
        reply.m_routeList.addRoute(&route, sizeof route);
        const std::string_view dn = uceGetText(found.m_address.m_e164.m_digits, sizeof found.m_address.m_e164.m_digits);
        if (!dn.empty()) {
            const std::size_t n = dn.size() < 31 ? dn.size() : 31;
            std::memcpy(reply.m_callInfo.m_destDn, dn.data(), n);
            reply.m_callInfo.m_destDn[n] = '\0';
            AS_TRACE(5, "AS: dest_dn: %s", reply.m_callInfo.m_destDn);
        }
        ctx->setCurrentRoute(0);
        asRaise(d, EvUCERoutingResponse, UCE_AS_MODEL_ID, &reply, sizeof reply);
        ctx->setASstate(UCE_AS_ROUTE_PENDING);
        AS_TRACE(5, "AS: Raise Route Response to AS");
        return true;
    }
    ctx->setStatusIndication3(kInd3IgnoreEnumRoute);
    setup->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_CONNECT_ADDRESS);
    setup->m_existingMsgParametersExt2 &= ~kSetupExt2Bit26;
    setup->m_calledParty = found.m_address;
    setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
    asRaise(d, EvUceTranslateDigits, UCE_AS_MODEL_ID);
    AS_TRACE(5, "AS: Raise Translate Digit");
    return true;
}

// A hunt group, hunting or reroute service waits for the B side: the reroute
// failure goes to it as a B-side release (true) instead of ending the call.
bool releaseToWaitingService(UceDistributor* d, cUceRWCallContext* ctx)
{
    const bool mlhg = ctx->checkStatusIndication3(kInd3MlhgReroute);
    const bool hunting = ctx->checkStatusIndication(kInd1HuntRerouteA | kInd1HuntRerouteB);
    if (!mlhg && !hunting && !ctx->checkStatusIndication(kInd1ReroutePending)) return false;
    sendReRouteFailureReleaseB(d, kCauseRerouteFailure, mlhg ? kReasonRehunt : hunting ? 49 : 53);
    return true;
}

// A gateway reroute failed while a hunt group waits to hunt again: the
// group's half call gets the B side's release with reason 39 (true).
bool releaseToHuntGroup(UceDistributor* d, cUceRWCallContext* ctx)
{
    if (!ctx->checkStatusIndication3(kInd3MlhgReroute)) return false;
    if (ctx->getReroutingNumber()[0] != '\0') {
        freeESRDID();
        ctx->setReroutingNumber("");
    }
    AS_TRACE(5, "AS (%s) Failure in rerouting, so send ReleaseB to MLHG for rehunting", asCtx());
    cUceRelease rel;
    cUceRelease* buffered = nullptr;
    if (ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr) {
        rel = *buffered;
        rel.m_smType = 0;
        rel.m_internalReleaseReason = kReasonRehunt;
    } else {
        buildAsRelease(rel, kReasonRehunt, kCauseRerouteFailure);
        ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
    }
    asRaiseRelease(d, EvUCEReleaseB, UCE_AS_OTS_MODEL_ID, rel);
    return true;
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
    if (indication == SIP_REROUTE_DUE_TO_ENUM_QUERY) {
        if (rerouteAfterEnumQuery(d, ctx, *rel)) return true;
        workingReason = 6;
        workingCause = 34;
        return false;
    }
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
        clearOriginalCalledNumberForReroute(false);
        AS_TRACE(5, "AS (%s) - Re-route SIP  %s.", asCtx(), "new IP");
        if (resend(d, ctx, type, sipReasonId, result, true)) return true;
        AS_TRACE(5, "AS (%s) - Re-route of call not possible", asCtx());
        if (releaseToWaitingService(d, ctx)) return true;
        break;
    }
    case SIP_REROUTE_ANOTHER_ROUTE:
        if (!haveSetup) return false;
        AS_TRACE(5, "AS:  ** Gateway Rerouting **");
        clearOriginalCalledNumberForReroute(false);
        if (resend(d, ctx, UCE_REROUTE_NEXT_ROUTE, sipReasonId, result, false)) return true;
        if (releaseToHuntGroup(d, ctx)) return true;
        AS_TRACE(5, "AS (%s) - Re-route of call not possible", asCtx());
        if (releaseToWaitingService(d, ctx)) return true;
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
