// The consultation transfer (see CtSvcConsult.h). D1 (an application or
// D1's phone) asks it in the first call, where it holds D2; the second
// call, where D1 talks to D3, is the one that goes on: D1's leg there is
// released and D2's leg takes its place,
// D2 and D3 are given each other's session description, both calls hear of
// the completion, and the first call ends without a word to D2's leg.
#include "CtSvcConsult.h"

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CtSvc.h"
#include "CtSvcEngine.h"
#include "CtSvcJoinMedia.h"
#include "CtSvcPhone.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceText.h"
#include "UceLegMsg.h"
#include "UceMediaInfo.h"
#include "UceRelease.h"
#include "VytCtx.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace CTSVC
{
namespace
{
constexpr int32_t kOtsWaitAnswer = 4;  // the outgoing half call while the called party rings
constexpr int32_t kOtsStableCall = 5;  // the outgoing half call once the called party answered
constexpr int32_t kNormalClearing = 16;
constexpr int32_t kRequestPending = 491;  // a leg's refusal while its own media exchange is open

// What the second call needs of the first to take D2's leg, kept from the
// request until the second call took it (by the second call's name).
struct sJoin
{
    sCommonContextId m_firstCall{};
    int32_t m_d1First = 0;
    int32_t m_d1Second = 0;
    sCommonContextId m_d2Leg{};
    char m_d2Alias[17] = {};
    int32_t m_d2SmType = 0;
    std::unique_ptr<cSdpNegotiator> m_d2Sdp;
    bool m_phone = false;  // asked by D1's phone (a REFER with Replaces), not by a CSTA request
};
std::map<std::string, sJoin> g_joins;

// The side of the second call whose old leg (D1's) still owes the
// acknowledgement of its release, by the second call's name.
std::map<std::string, int32_t> g_oldLegAcks;

// The side of the second call whose new leg (a phone's D2) still owes the
// answer to its context update, by the second call's name.
std::map<std::string, int32_t> g_updateAnswers;

// The sides of the second call (bit 1 << side) whose phones were offered
// the other party's session description at the join, by the second call's
// name. Both offers run at once: the other party's answer (its description
// of a new version) may reach a leg whose own exchange is still open, which
// refuses it (491). Such a refusal is made good once, by offering the leg
// the other party's description as it is stored now.
std::map<std::string, uint8_t> g_joinOffers;

// A consulted party joined while it still rings has no leg to re-INVITE
// yet: the transferred party's session description waits here for its
// answer (by the second call's name), and is then offered to it. Its own
// answer reaches the transferred party's leg as the call's answer.
struct sRingingJoin
{
    int32_t m_consultedSide = 0;
    std::unique_ptr<cSdpNegotiator> m_transferredSdp;
};
std::map<std::string, sRingingJoin> g_ringingJoins;

bool sameCall(const sCommonContextId& a, const sCommonContextId& b)
{
    return std::memcmp(a.contextName, b.contextName, sizeof a.contextName) == 0;
}

// The call is stored in this engine.
bool callExists(const sCommonContextId& call)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    return VytCtxGetContext(call.contextName, 16, UCE_CONTEXT_TYPE_CALL, &length, &data) == 0;
}

bool legUsable(int side)
{
    sCommonContextId leg{};
    return UceRWcontext != nullptr && !uceLegHandedOver(side) && UceRWcontext->getLegContextID(side, leg) == 0 &&
           legNamed(leg);
}

void sendDenial(const sCommonContextId& call, int32_t side, const sCommonContextId& partner)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    buildDenial(*msg, call, side, My_alias_with_backup, partner);
    // No sender context towards another call (see buildSecondCallReport).
    msg->m_sourceContext.setNull();
    CT_TRACE(4, "CT(%s): consultation transfer denied to %s side %d", ctxText(UceCurrCtxname).c_str(),
             ctxText(call).c_str(), side);
    sendToEngine(*msg, cUceMultiWayCallInfo::kFixedLength);
}

void sendCompletion(const sCommonContextId& call, int32_t side, const sCommonContextId& other, bool primary,
                    bool alerting)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    buildConsultCompletion(*msg, call, side, My_alias_with_backup, other, primary, alerting);
    msg->m_sourceContext.setNull();
    sendToEngine(*msg, cUceMultiWayCallInfo::kFixedLength);
}

// The leg now on `side` (the transferred party's) is told that it belongs
// to this call, on that side; false when it could not be sent.
bool tellLegItsCall(int32_t side)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    sCommonContextId leg{};
    UceRWcontext->getLegContextID(side, leg);
    buildUpdateContext(*msg, leg, side, My_alias_with_backup, UceCurrCtxname);
    msg->m_info.m_smType = UceRWcontext->getLegSignalingManagerType(side);
    if (uceSendToLeg(side, msg.get(), msg->sendLength(), "UceMwcInfo", "ctsvc", 3) == 0)
        return true;
    CT_TRACE(2, "CT(%s): the transferred party's leg could not be told its call", ctxToStr(UceCurrCtxname));
    return false;
}

// D1's leg of the second call is released from here; its acknowledgement
// is taken by oldLegAckArrives.
bool releaseOldLeg(int32_t side)
{
    auto rel = std::make_unique<cUceRelease>();
    rel->m_messageId = UCE_MSGTYPE_RELEASE;
    rel->m_sourceContext = UceCurrCtxname;
    UceRWcontext->getLegContextID(side, rel->m_destContext);
    rel->m_sourceAliasName.set(My_alias_with_backup);
    rel->m_callSide = side;
    rel->m_causeValue = kNormalClearing;
    rel->m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
    rel->m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    return uceSendToLeg(side, rel.get(), rel->sendLength(), "UceRelease", "ctsvc", 2) == 0;
}

// The leg of `side` is asked to take the other party's session description
// (no acknowledgement asked: a leg still in an exchange of its own keeps it
// until that exchange ends); false when nothing was sent.
bool offerMedia(int32_t side, const cSdpNegotiator& other)
{
    if (!other.isSdpPresent())
        return false;
    if (uceOfferSdpToLeg(side, other, UCE_CALL_TRANSFERRED, "ctsvc") == 0)
        return true;
    CT_TRACE(2, "CT(%s): the session description could not be offered to side %d", ctxToStr(UceCurrCtxname), side);
    return false;
}
}  // namespace

namespace
{
// First call: D1's request of either road, read already. A refusal is a
// denial, told to D1's CSTA side or, for a phone's request, to D1's leg.
void takeConsultRequest(const sCtSvcConsultRequest& request, eCtSvcRefusal read, int32_t d1, bool phone,
                        UceDistributor* d)
{
    const int32_t d2 = 1 - d1;
    int32_t running = 0;
    const char* refusal = nullptr;
    if (read != CTSVC_OK)
        refusal = "unreadable request";
    else if (sameCall(request.m_secondCall, UceCurrCtxname))
        refusal = "the consultation call is this call";
    else if (!callExists(request.m_secondCall))
        refusal = "no such consultation call";
    else if (!legUsable(d2) || UceRWcontext->getLegSignalingManagerAlias(d2) == nullptr ||
             UceRWcontext->getLegSignalingManagerAlias(d2)[0] == '\0')
        refusal = "no leg of the transferred party";
    else if (phone && phoneTransferOf(UceCurrCtxname, running))
        refusal = "a transfer runs already";
    const auto refuse = [&] {
        if (phone)
            tellPhone(d, d1, UCE_MWCI_CALL_TRANSFER_DENIED, 0, 0);
        else
            sendDenial(UceCurrCtxname, d1, request.m_secondCall);
    };
    if (refusal != nullptr)
    {
        CT_TRACE(2, "CT(%s): consultation transfer of side %d refused: %s", ctxToStr(UceCurrCtxname), d1, refusal);
        refuse();
        return;
    }
    sJoin join;
    join.m_firstCall = UceCurrCtxname;
    join.m_d1First = d1;
    join.m_d1Second = request.m_d1SideInSecond;
    join.m_phone = phone;
    UceRWcontext->getLegContextID(d2, join.m_d2Leg);
    uceSetText(join.m_d2Alias, sizeof join.m_d2Alias, UceRWcontext->getLegSignalingManagerAlias(d2));
    join.m_d2SmType = UceRWcontext->getLegSignalingManagerType(d2);
    join.m_d2Sdp = std::make_unique<cSdpNegotiator>();
    if (!UceRWcontext->copySdpNegotiatorFromCtx(*join.m_d2Sdp, static_cast<uceModelID_t>(d2)))
        join.m_d2Sdp.reset();
    // D2 is held here: its description answers the hold. D3 is offered it
    // with both directions, the join taking D2 off hold.
    else if (takeHoldDirectionsOff(*join.m_d2Sdp))
        CT_TRACE(4, "CT(%s): the held party's description is offered without its hold direction",
                 ctxToStr(UceCurrCtxname));
    auto report = std::make_unique<cUceMultiWayCallInfo>();
    buildSecondCallReport(*report, request.m_secondCall, request.m_d1SideInSecond, My_alias_with_backup,
                          UceCurrCtxname, d1, !phone);
    report->m_svcInitRequest.m_startService = 1;
    report->m_svcInitRequest.m_startServiceId = kServiceId;
    const std::string key = nameKey(request.m_secondCall);
    g_joins[key] = std::move(join);
    // A phone's first call has no CSTA side: the outcome goes to D1's leg.
    if (phone)
        notePhoneTransfer(UceCurrCtxname, d1);
    CT_TRACE(4, "CT(%s): %sconsultation transfer of side %d to %s side %d (engine %s)",
             ctxText(UceCurrCtxname).c_str(), phone ? "a phone's " : "", d1, ctxText(request.m_secondCall).c_str(),
             request.m_d1SideInSecond, request.m_partnerAlias);
    if (!sendToEngine(*report, cUceMultiWayCallInfo::kFixedLength))
    {
        g_joins.erase(key);
        if (phone)
            forgetPhoneTransfer(UceCurrCtxname);
        refuse();
    }
}
}  // namespace

int consultRequestArrives(uceModelID_t owner, UceDistributor* d)
{
    sCtSvcConsultRequest request;
    const eCtSvcRefusal read = readConsultTransfer(eventData(d), UCE_EVENT_DATA_SIZE, request);
    if (read == CTSVC_NOT_A_REQUEST)
        return 0;
    takeConsultRequest(request, read, owner == 1 ? 0 : 1, false, d);
    return 1;
}

void phoneConsultRequestArrives(uceModelID_t owner, UceDistributor* d)
{
    sCtSvcConsultRequest request;
    const eCtSvcRefusal read = readPhoneConsultTransfer(eventData(d), UCE_EVENT_DATA_SIZE, request);
    if (read != CTSVC_NOT_A_REQUEST)
        takeConsultRequest(request, read, owner == 1 ? 0 : 1, true, d);
}

int consultReportArrives(uceModelID_t owner, UceDistributor* d)
{
    sCommonContextId first{};
    int32_t d1First = 0;
    if (!readSecondCallReport(eventData(d), UCE_EVENT_DATA_SIZE, first, d1First))
        return 0;
    const int32_t d1 = owner == 1 ? 0 : 1;
    const int32_t d3 = 1 - d1;
    const auto it = g_joins.find(nameKey(UceCurrCtxname));
    if (it == g_joins.end() || !sameCall(it->second.m_firstCall, first) || it->second.m_d1Second != d1)
    {
        CT_TRACE(2, "CT(%s): a consultation-transfer report without its request ignored", ctxToStr(UceCurrCtxname));
        return 1;
    }
    sJoin join = std::move(it->second);
    g_joins.erase(it);
    // A consulted party that still rings is joined as it is: D2 takes D1's
    // place in the ringing call, and D3's answer later reaches D2's leg.
    const bool ringing = UceRWcontext != nullptr && UceRWcontext->getOTSstate() == kOtsWaitAnswer;
    const char* refusal = nullptr;
    if (!legUsable(d1))
        refusal = "no leg of the transferring party";
    else if (!legUsable(d3))
        refusal = "no leg of the consulted party";
    else if (UceRWcontext->getOTSstate() != kOtsStableCall && UceRWcontext->getOTSstate() != kOtsWaitAnswer)
        refusal = "the consulted party is not reached yet";
    if (refusal != nullptr)
    {
        CT_TRACE(2, "CT(%s): consultation transfer refused: %s", ctxToStr(UceCurrCtxname), refusal);
        sendDenial(UceCurrCtxname, d1, first);
        sendDenial(first, join.m_d1First, UceCurrCtxname);
        return 1;
    }
    if (!releaseOldLeg(d1))
        CT_TRACE(2, "CT(%s): the release of the transferring party's leg was not sent", ctxToStr(UceCurrCtxname));
    else
        g_oldLegAcks[nameKey(UceCurrCtxname)] = d1;
    auto d3Sdp = std::make_unique<cSdpNegotiator>();
    const bool haveD3Sdp = UceRWcontext->copySdpNegotiatorFromCtx(*d3Sdp, static_cast<uceModelID_t>(d3));
    // D1 may have held D3 in turn: the join ends that hold as well.
    if (haveD3Sdp && takeHoldDirectionsOff(*d3Sdp))
        CT_TRACE(4, "CT(%s): the consulted party's description is offered without its hold direction",
                 ctxToStr(UceCurrCtxname));
    uceTakeOverLeg(d1, join.m_d2Leg, join.m_d2Alias, join.m_d2SmType, join.m_d2Sdp.get());
    CT_TRACE(4, "CT(%s): side %d now serves the transferred party's leg (%s)", ctxText(UceCurrCtxname).c_str(), d1,
             join.m_d2Alias);
    // A phone's transferred party is told which call it belongs to now,
    // before anything of this call reaches it.
    if (join.m_phone && tellLegItsCall(d1))
        g_updateAnswers[nameKey(UceCurrCtxname)] = d1;
    uint8_t offered = 0;
    if (haveD3Sdp && offerMedia(d1, *d3Sdp))
        offered |= 1u << d1;
    if (!ringing && join.m_d2Sdp && offerMedia(d3, *join.m_d2Sdp))
        offered |= 1u << d3;
    if (offered != 0)
        g_joinOffers[nameKey(UceCurrCtxname)] = offered;
    if (ringing)
    {
        CT_TRACE(4, "CT(%s): the consulted party still rings: its answer goes to the transferred party",
                 ctxToStr(UceCurrCtxname));
        if (join.m_d2Sdp)
            g_ringingJoins[nameKey(UceCurrCtxname)] = sRingingJoin{d3, std::move(join.m_d2Sdp)};
    }
    sendCompletion(UceCurrCtxname, d1, first, false, ringing);
    sendCompletion(first, join.m_d1First, UceCurrCtxname, true, ringing);
    return 1;
}

int ownConsultInfoArrives(uceModelID_t owner, UceDistributor* d)
{
    const uint8_t* data = eventData(d);
    if (isOwnDenial(data, UCE_EVENT_DATA_SIZE))
    {
        // A phone's D1 hears of it in the first call (its REFER is refused).
        int32_t d1 = 0;
        if (phoneTransferOf(UceCurrCtxname, d1) && d1 == (owner == 1 ? 0 : 1))
        {
            forgetPhoneTransfer(UceCurrCtxname);
            tellPhone(d, d1, UCE_MWCI_CALL_TRANSFER_DENIED, 0, 0);
        }
        return 1;
    }
    if (!isOwnConsultCompletion(data, UCE_EVENT_DATA_SIZE))
        return 0;
    int32_t kind = 0;
    std::memcpy(&kind, data + offsetof(sUceMWCInfo, m_multiWayCallInfoType), sizeof kind);
    // D2's leg now belongs to the second call: nothing of the first call
    // may reach it any more. The CSTA sides and the half calls take the
    // completion after this (the CSTA sides as it is post-processed).
    if (kind == UCE_MWCI_CT_COMPLETE_PRIMARY)
        uceHandOverLeg(owner == 1 ? 1 : 0);
    return 0;
}

void consultCompletionSeen(UceDistributor* d)
{
    const uint8_t* data = eventData(d);
    if (!isOwnConsultCompletion(data, UCE_EVENT_DATA_SIZE))
        return;
    int32_t kind = 0;
    std::memcpy(&kind, data + offsetof(sUceMWCInfo, m_multiWayCallInfoType), sizeof kind);
    if (kind != UCE_MWCI_CT_COMPLETE_PRIMARY)
        return;
    CT_TRACE(4, "CT(%s): consultation transfer complete, the first call is released", ctxToStr(UceCurrCtxname));
    // A phone's leg hears of the success first: it answers the REFER and
    // leaves the call by itself.
    int32_t d1 = 0;
    if (phoneTransferOf(UceCurrCtxname, d1))
    {
        forgetPhoneTransfer(UceCurrCtxname);
        tellPhoneSuccess(d1);
    }
    raiseServiceRelease(d);
}

int oldLegAckArrives(int side)
{
    const auto it = g_oldLegAcks.find(nameKey(UceCurrCtxname));
    if (it == g_oldLegAcks.end() || it->second != side || UceCurrentMsg == nullptr ||
        UceCurrentMsg->m_messageId != UCE_MSGTYPE_RELEASEACK)
        return 0;
    g_oldLegAcks.erase(it);
    CT_TRACE(4, "CT(%s): the transferring party's leg acknowledged its release", ctxToStr(UceCurrCtxname));
    return 1;
}

int updateAnswerArrives(int side, UceDistributor* d)
{
    bool updated = false;
    const auto it = g_updateAnswers.find(nameKey(UceCurrCtxname));
    if (it == g_updateAnswers.end() || it->second != side ||
        !readUpdateAnswer(eventData(d), UCE_EVENT_DATA_SIZE, updated))
        return 0;
    g_updateAnswers.erase(it);
    if (updated)
        CT_TRACE(4, "CT(%s): the transferred party's leg took its new call", ctxToStr(UceCurrCtxname));
    else
        CT_TRACE(2, "CT(%s): the transferred party's leg refused its new call", ctxToStr(UceCurrCtxname));
    return 1;
}

int mediaRefusalArrives(int side)
{
    const auto it = g_joinOffers.find(nameKey(UceCurrCtxname));
    if (it == g_joinOffers.end() || (it->second & (1u << side)) == 0 || UceCurrentMsg == nullptr ||
        UceCurrentMsg->m_messageId != UCE_MSGTYPE_MEDIAINFO || UceCurrentMsglen < cUceMediaInfo::kFixedLength)
        return 0;
    const auto* info = reinterpret_cast<const cUceMediaInfo*>(UceCurrentMsg);
    if (info->m_action != eActionNack || info->m_sipResponseCode != kRequestPending)
        return 0;
    it->second = static_cast<uint8_t>(it->second & ~(1u << side));
    if (it->second == 0)
        g_joinOffers.erase(it);
    auto other = std::make_unique<cSdpNegotiator>();
    if (UceRWcontext == nullptr || !UceRWcontext->copySdpNegotiatorFromCtx(*other, static_cast<uceModelID_t>(1 - side)))
        return 0;
    CT_TRACE(4, "CT(%s): side %d refused the other party's answer during its own exchange; offered it again",
             ctxToStr(UceCurrCtxname), side);
    offerMedia(side, *other);
    return 0;
}

void ringingJoinAnswered()
{
    const auto it = g_ringingJoins.find(nameKey(UceCurrCtxname));
    if (it == g_ringingJoins.end() || UceRWcontext == nullptr || UceRWcontext->getOTSstate() != kOtsStableCall)
        return;
    const sRingingJoin join = std::move(it->second);
    g_ringingJoins.erase(it);
    CT_TRACE(4, "CT(%s): the consulted party answered: offered the transferred party's session description",
             ctxToStr(UceCurrCtxname));
    // The consulted party's answer reaches the transferred party's leg as
    // the call's answer while this offer goes out: either leg may refuse the
    // other's answer during its own exchange, and both refusals are made good.
    if (offerMedia(join.m_consultedSide, *join.m_transferredSdp))
        g_joinOffers[nameKey(UceCurrCtxname)] |=
            static_cast<uint8_t>((1u << join.m_consultedSide) | (1u << (1 - join.m_consultedSide)));
}

void consultCallEnds()
{
    g_ringingJoins.erase(nameKey(UceCurrCtxname));
    g_joinOffers.erase(nameKey(UceCurrCtxname));
    g_joins.erase(nameKey(UceCurrCtxname));
    g_oldLegAcks.erase(nameKey(UceCurrCtxname));
    g_updateAnswers.erase(nameKey(UceCurrCtxname));
    // A first call that ends before its second call took the join.
    for (auto it = g_joins.begin(); it != g_joins.end();)
        it = sameCall(it->second.m_firstCall, UceCurrCtxname) ? g_joins.erase(it) : std::next(it);
}
}  // namespace CTSVC
