// Precedence towards the bandwidth manager and pre-emption of calls: the
// call's precedence in its reserve and update requests, and the release of
// the calls the manager offers for pre-emption when a call of higher
// precedence finds no room. The new call waits for their release
// acknowledgements (Terminating - Network Preemption Blocked) and is then
// released towards the engine, which routes it again into the freed
// bandwidth, naming the reservation that pre-empted.
#include "sipRPriority.h"

#include "RmMsg.h"
#include "RmRequests.h"
#include "RmReservation.h"
#include "RmReserveRequest.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipMsgIds.h"
#include "sipRmRequest.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipStateTable.h"
#include "sipQMessage.h"
#include "sipThreads.h"
#include "sipMethodHndlrUtils.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#define PR_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

namespace
{
// The engine context id a pre-empting reservation travels in: the first 8
// bytes of its name hold the id, the rest is zero, the type marks it.
constexpr int32_t kPreemptingIdType = 0x49524d;  // "IRM"

bool hasPrecedence(const cRPriority& rp) { return rp.m_networkDomain[0] != '\0' && rp.m_priority != '\0'; }

bool sameContext(const sCommonContextId& a, const sRmCallId& b)
{
    return std::memcmp(a.contextName, b.m_name, sizeof b.m_name) == 0 && a.contextType == b.m_type;
}
} // namespace

void cSipRPriority::encodePreemptingId(int64_t reservation, sCommonContextId& id)
{
    std::memset(&id, 0, sizeof id);
    if (reservation <= 0)
        return;
    std::memcpy(id.contextName, &reservation, sizeof reservation);
    id.contextType = kPreemptingIdType;
}

int64_t cSipRPriority::decodePreemptingId(const sCommonContextId& id)
{
    if (id.contextType != kPreemptingIdType)
        return 0;
    for (std::size_t i = sizeof(int64_t); i < sizeof id.contextName; ++i)
        if (id.contextName[i] != 0)
            return 0;
    int64_t value = 0;
    std::memcpy(&value, id.contextName, sizeof value);
    return value > 0 ? value : 0;
}

void cSipRPriority::reserveRmMLPPData(cReserveResourceRequest& request, cSipContext* ctx, const cUceSetup* setup)
{
    if (ctx == nullptr || !hasPrecedence(ctx->m_rPriority))
        return;
    const cRPriority& rp = ctx->m_rPriority;
    PR_TRACE(ctx, SIP_TRC_INFO, "Adding Resource Priority data to IRM Reservation Request...");
    cMlppReserveResourceRequestData& d = request.m_precedence;
    // The call's direction: a trunk's leg (or a leg of no subscriber class)
    // says 1 when the call came in over it (this side received the INVITE)
    // and 2 when it goes out. A subscriber's call (AEI or PEI line) says
    // none (0): the manager charges it against no per-direction limit, and
    // takes the direction it looks for calls to pre-empt by, and the group
    // it looks in, from the call's other leg, so a call with a line on both
    // sides neither pre-empts nor is offered for pre-emption.
    const bool trunk = rp.m_uaType == 3 || rp.m_uaType == 0;
    const cSipDialogBase* dialog = ctx->getApplicationDialog();
    d.m_callDirection = !trunk ? 0 : dialog != nullptr && dialog->isServer() ? 1 : 2;
    d.m_networkDomain = std::string(rp.m_networkDomain, ::strnlen(rp.m_networkDomain, 10));
    d.m_precedenceDomain = std::string(rp.m_precedenceDomain, ::strnlen(rp.m_precedenceDomain, 6));
    d.m_precedence = convertRPrioToUCEPrio(rp.m_priority);
    // An outgoing leg learns its engine context from the SETUP it reserves
    // for.
    d.m_contextId = sipRmEngineContextOf(*ctx, setup);
    d.m_preemptionNotAllowed = false;
    d.m_furtherFlag = true;
    d.m_preemptingId = 0;
    if (setup != nullptr && hasParam(*setup, UCE_MSGPARAM_IRM_PREEMPTING_ID))
    {
        d.m_preemptingId = decodePreemptingId(setup->m_irmPreemptingId);
        PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Received m_irmPreemptingId = %lld", static_cast<long long>(d.m_preemptingId));
    }
    request.m_precedencePresent = true;
    PR_TRACE(ctx, SIP_TRC_INFO, "Added: Preemption ID=%lld, Direction=%d", static_cast<long long>(d.m_preemptingId),
             d.m_callDirection);
    PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Added: UCE Context.(%d).. = %.16s", d.m_contextId.m_type, d.m_contextId.m_name);
    PR_TRACE(ctx, SIP_TRC_INFO, "Added: NetworkDomain=%s, PrecendenceDomain=%s, Priority=%d, PreemtionNA=%d",
             d.m_networkDomain.c_str(), d.m_precedenceDomain.c_str(), d.m_precedence, 0);
}

void cSipRPriority::updateRmMLPPData(cUpdateResourceRequest& request, cSipContext* ctx, bool precedenceOnly)
{
    if (ctx == nullptr || !hasPrecedence(ctx->m_rPriority))
        return;
    PR_TRACE(ctx, SIP_TRC_INFO, "Adding Resource Priority data to IRM Update Request...");
    if (precedenceOnly)
    {
        request.m_sdpType = eRmSdpUndefined;
        PR_TRACE(ctx, SIP_TRC_INFO, "sdpType=Undefined");
    }
    request.m_precedence.m_precedence = convertRPrioToUCEPrio(ctx->m_rPriority.m_priority);
    request.m_precedence.m_preemptionNotAllowed = false;
    request.m_precedence.m_furtherFlag = true;
    request.m_precedence.m_contextId = sipRmEngineContextOf(*ctx, nullptr);
    request.m_precedencePresent = true;
    PR_TRACE(ctx, SIP_TRC_INFO, "Added: Priority=%d, PreemtionNA=%d", request.m_precedence.m_precedence, 0);
}

cSipContext* cSipRPriority::findPreemptedContext(int32_t index, const sRmCallId& engineContext)
{
    int rc = 0;
    cSipContext* found = cSipShmData::findContextByIndex(index, rc, true);
    if (found != nullptr && rc == 0 && sameContext(found->m_destContext, engineContext))
    {
        SIP_TRACE(SIP_TRC_INFO, "Preempting call in own process group");
        return found;
    }
    const int own = gUagateKey;
    found = cSipShmData::findContextByIndexAndRange(index, own != 11 && own != 12, rc);
    if (found != nullptr && rc == 0 && sameContext(found->m_destContext, engineContext))
    {
        SIP_TRACE(SIP_TRC_INFO, "Preempting call in partner process group");
        return found;
    }
    return nullptr;
}

int cSipRPriority::releasePreemptableCalls(cSipContext* ctx, const VytComMsg_t* msg, bool releaseToUce)
{
    if (ctx == nullptr || msg == nullptr || msg->data == nullptr)
        return 1;
    const std::unique_ptr<cReserveResourceResponse> answer = sipRmDecodeReserve(msg);
    if (answer == nullptr || !answer->m_precedencePresent)
    {
        PR_TRACE(ctx, SIP_TRC_ERROR, "Resource Reserve Response decode failed - msg length: %d; Continuing call with no "
                                     "Resource Management", msg->length);
        return 9;
    }
    // The reservation the pre-emption is made for: without one nothing
    // could claim the room the pre-empted calls leave, so none is released.
    if (answer->m_preemption.m_preemptingReservation == 0)
    {
        PR_TRACE(ctx, SIP_TRC_ERROR, "Resource Reserve Response dose not contain a reservation Id");
        return 9;
    }
    const bool emergencyPreemption =
        sipCmnControl.isFRN10635Enabled() && answer->getResponseCode() == eRmPreemptableCallsEmergency;
    const int responseCode = emergencyPreemption ? eRmPreemptableCallsEmergency : eRmPreemptableCalls;
    const int rejection = emergencyPreemption ? 5 : 0;
    const std::vector<sRmPreemptedCall>& calls = answer->m_preemption.m_calls;
    if (calls.empty() || calls.front().m_callId.m_type == 0)
    {
        PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Releasing preemtable Calls Failed");
        return 1;
    }
    // The reservation that pre-empts (the call's incoming leg) goes with the
    // release for reroute, so that the rerouted call's reserve names it. It
    // is the incoming leg's own: kept as this leg's reservation it would be
    // released with this leg.
    encodePreemptingId(answer->m_preemption.m_preemptingReservation, ctx->m_rmPreemptingId);
    PR_TRACE(ctx, SIP_TRC_INFO, "RM: setRmReservationId Res. Id: %s",
             std::to_string(answer->m_preemption.m_preemptingReservation).c_str());
    int sent = 0;
    for (const sRmPreemptedCall& call : calls)
    {
        if (call.m_callId.m_type == 0)
            break;
        PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Releasing preemtable Call with UCE Context (%d)... = %.16s",
                 call.m_callId.m_type, call.m_callId.m_name);
        const auto index = static_cast<int32_t>(static_cast<uint64_t>(call.m_sourceId) & 0xFFFFFFFFu);
        cSipContext* other = findPreemptedContext(index, call.m_callId);
        if (other == nullptr)
        {
            PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Invalid SIP/UCE context returned by IRM. Preemption failed. Index=%d", index);
            return 1;
        }
        PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Found matching UAGATE Context (Index=%d)", index);
        markPreemptedLeg(other, ctx);
        auto rel = std::make_unique<cUceRelease>();
        rel->m_pduInfo.init(rel->m_pduLength, cUcePduInfo::kControlValue);
        addReasontoUCEMessage(nullptr, *rel, responseCode);
        ctx->sipFormUceRelMsg(nullptr, *rel, 488, 2, nullptr, 0, rejection, 16, nullptr);
        sCommonContextId dest{};
        std::memcpy(dest.contextName, call.m_callId.m_name, sizeof dest.contextName);
        dest.contextType = call.m_callId.m_type;
        if (ctx->sipSendUceMsg(UCE_MSGTYPE_RELEASE, rel.get(), static_cast<int>(rel->sendLength()), 0, &dest,
                               other->m_uceAlias))
            return 1;
        ++sent;
    }
    if (const int rc = ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs); rc != 0)
        return rc;
    PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Releasing preemtable Call: state set to SIP_STATE_TERMINATING_WAIT_FOR_PREEMPTIOM. "
                                "Wait for all the releaseACK msg (%d)", sent);
    // Noted as an engine release notes itself: RELEASE and the
    // busy-or-blocked mark as the last event.
    constexpr int32_t kLastEventReleaseSent = 61;
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    ctx->m_lastSipEvent = kLastEventReleaseSent;
    // An outgoing leg whose INVITE is still unanswered is cancelled when it
    // is released for reroute (the wait's state would make it a BYE).
    const int32_t main = ctx->getCallState() & ~0xFF;
    ctx->m_bits.m_rmPreemptingUnanswered =
        ctx->getUaType() == UA_CLIENT &&
                (main == eCalling || main == eCallProceeding || main == eCallProceedingPrackBlocked)
            ? 1
            : 0;
    ctx->setCallState(static_cast<int32_t>(eTerminating) | static_cast<int32_t>(ePreemptionRmBlocked), true);
    ctx->m_rPriority.m_pendingPreemptableCalls = static_cast<uint8_t>(sent);
    ctx->m_bits.m_releaseToUceAfterPreemption = releaseToUce ? 1 : 0;
    return 0;
}

// ---- the pre-empted leg ----
//
// The engine takes a pre-emption RELEASE as the release of the named leg:
// it releases the call's other legs and acknowledges the named leg's SIP
// context, not the pre-empting call. The pre-empting call therefore marks
// the leg with its own index and Call-ID checksum (before the RELEASE goes,
// so the mark is there when the acknowledgement runs on the leg's thread);
// the leg, acknowledged without having released, ends its SIP side as the
// engine would have released it (the BYE with the preemption Reason) and
// hands the acknowledgement on to the pre-empting call's thread.
namespace
{
constexpr int32_t kPreemptedByType = 0x50524d;  // "PRM"

void markPreempted(cSipContext& leg, const cSipContext& by)
{
    sCommonContextId mark{};
    const uRmId combo = sipRmComboIndexOf(by);
    std::memcpy(mark.contextName, &combo.m_word[0], sizeof combo.m_word[0]);
    mark.contextType = kPreemptedByType;
    leg.m_rmPreemptingId = mark;
}

bool preemptedBy(const cSipContext& leg, uint64_t& combo)
{
    if (leg.m_rmPreemptingId.contextType != kPreemptedByType)
        return false;
    std::memcpy(&combo, leg.m_rmPreemptingId.contextName, sizeof combo);
    return true;
}
} // namespace

void cSipRPriority::markPreemptedLeg(cSipContext* leg, const cSipContext* by)
{
    if (leg != nullptr && by != nullptr)
        markPreempted(*leg, *by);
}

int cSipRPriority::preemptedLegAcknowledged(cSipContext* ctx, const VytComMsg_t* ack)
{
    uint64_t by = 0;
    if (ctx == nullptr || !sipCmnControl.isMLPPEnabled() || !preemptedBy(*ctx, by))
        return HandleUnexpectedEvents(ctx, const_cast<VytComMsg_t*>(ack));
    std::memset(&ctx->m_rmPreemptingId, 0, sizeof ctx->m_rmPreemptingId);
    PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Call pre-empted by the call of index %d: the SIP side is released",
             static_cast<int>(by & 0xFFFFFFFFu));
    // The engine's release of this leg, as it would have sent it.
    auto rel = std::make_unique<cUceRelease>();
    rel->m_pduInfo.init(rel->m_pduLength, cUcePduInfo::kControlValue);
    rel->m_messageId = UCE_MSGTYPE_RELEASE;
    rel->m_sourceContext = ctx->m_destContext;
    rel->m_destContext = ctx->m_sourceContext;
    addReasontoUCEMessage(nullptr, *rel, eRmPreemptableCalls);
    VytComMsg_t view{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                     static_cast<int32_t>(rel->sendLength()), rel.get()};
    // The state's own handling of an engine release ends the SIP side (a
    // BYE, or a CANCEL of a call still ringing).
    const int rc = SipStateEngine.exe(ctx->getCallState(), SIP_UCE_RELEASE, ctx, &view);
    sipRmQueuePreemptionAck(by);
    return rc;
}

int cSipRPriority::preemptionAcknowledged(uint64_t combo)
{
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndex(static_cast<int32_t>(combo & 0xFFFFFFFFu), rc, true);
    if (ctx == nullptr || rc != 0 || sipRmComboIndexOf(*ctx).m_word[0] != combo ||
        ctx->getCallState() != (static_cast<int32_t>(eTerminating) | static_cast<int32_t>(ePreemptionRmBlocked)))
    {
        SIP_TRACE(SIP_TRC_INFO, "LVL1:Pre-emption acknowledgement for a call no longer waiting for it (%llu)",
                  static_cast<unsigned long long>(combo));
        return 1;
    }
    return releasePreemptableCallsAckReceived(ctx);
}

void sipRmQueuePreemptionAck(uint64_t combo)
{
    int rc = 0;
    const cSipContext* by = cSipShmData::findContextByIndex(static_cast<int32_t>(combo & 0xFFFFFFFFu), rc, true);
    if (by == nullptr || rc != 0 || gProcessQueue == nullptr || gMaxProcessQueues < 1)
        return;
    const int64_t thread = by->getThreadId();
    const int queue = thread >= 0 && thread < gMaxProcessQueues ? static_cast<int>(thread) : 0;
    const std::string text = std::to_string(static_cast<unsigned long long>(combo));
    auto* rec = new sip_msg_struct_t(text.c_str(), text.size(), by->getTraceId(), by->isCallTraced());
    rec->m_index1 = static_cast<int32_t>(combo & 0xFFFFFFFFu);
    sipQueueRecord(gProcessQueue[queue], SIPQ_RM_PREEMPTION_ACK, rec, "SIPQ_RM_PREEMPTION_ACK");
}

int cSipRPriority::setupConfirmedWhileWaiting(void* c, void*)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
        return 1;
    PR_TRACE(ctx, SIP_TRC_INFO, "SETUPCONFIRM while the pre-emption is awaited: its timer cancelled");
    if (ctx->timerSlotOf(SIP_TIMER_SETUPCONFIRM) >= 0)
        ctx->sipVytTmCancelTimer(SIP_TIMER_SETUPCONFIRM);
    return 0;
}

int sipRmTakePreemptionAck(const sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr)
        return 1;
    const std::string text(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength));
    char* end = nullptr;
    const unsigned long long combo = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0')
        return 1;
    return cSipRPriority::preemptionAcknowledged(combo);
}

namespace
{
// Releases the pre-empting call for another route: the engine offers it
// again and it finds the freed bandwidth.
int releaseForReroute(cSipContext* ctx)
{
    ctx->m_rPriority.m_pendingPreemptableCalls = 0;
    constexpr int kPreemptionReroute = 4;
    constexpr int kRmResponsePreemptable = 7;
    if (ctx->m_bits.m_releaseToUceAfterPreemption != 0)
    {
        const int rc = ctx->SendReleaseToUce(488, kPreemptionReroute, false, nullptr, kRmResponsePreemptable);
        ctx->sipPerformCleanup(false, true, true);
        return rc;
    }
    if (ctx->m_bits.m_rmPreemptingUnanswered != 0)
    {
        // The release asks for the CANCEL of an unanswered INVITE.
        ctx->m_bits.m_rmPreemptingUnanswered = 0;
        ctx->setCallState(eCallProceeding, true);
    }
    return ctx->sipReleaseCall(nullptr, 488, kPreemptionReroute, 16, 0, std::string(), kRmResponsePreemptable);
}
} // namespace

int cSipRPriority::releasePreemptableCallsAckReceived(cSipContext* ctx)
{
    if (ctx == nullptr)
        return 1;
    cRPriority& rp = ctx->m_rPriority;
    PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Releasing preemtable Call: releaseACK received. Left: %d",
             static_cast<int>(rp.m_pendingPreemptableCalls));
    if (rp.m_pendingPreemptableCalls > 0)
        --rp.m_pendingPreemptableCalls;
    if (rp.m_pendingPreemptableCalls > 0)
        return 0;
    PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Releasing preemtable Call: now release current call for reRoute");
    ctx->sipVytTmCancelTimer(false);
    return releaseForReroute(ctx);
}

int cSipRPriority::releasePreemptableCallsTimeout(cSipContext* ctx)
{
    if (ctx == nullptr)
        return 1;
    PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Releasing preemtable Call: timeout waiting for releaseACK. Left: %d",
             static_cast<int>(ctx->m_rPriority.m_pendingPreemptableCalls));
    PR_TRACE(ctx, SIP_TRC_INFO, "LVL1:Releasing preemtable Call: release new call anyway");
    return releaseForReroute(ctx);
}
