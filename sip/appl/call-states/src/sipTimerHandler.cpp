// The call's own timers (four slots of the context), the clean-up of a call,
// and the actions for timer expiries and for transaction, dialog, transport
// and resource errors.
#include "OpLog.h"
#include "VytTm.h"
#include "sipBaseCallpAppl.h"
#include "sipAnswerAfterPartnerCopy.h"
#include "sipCallAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipRPriority.h"
#include "sipRmInterface.h"
#include "sipDLPInterface.h"
#include "sipInfoHandler.h"
#include "sipInheritedTimers.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipMethodHndlrUtils.h"
#include "sipMediaModMethods.h"
#include "sipNNIAppl.h"
#include "sipSessionTimer.h"
#include "sipProxyData.h"
#include "sipQMessageDelete.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipTimer.h"
#include "UceMultiWayCallInfo.h"
#include "sipDialogBase.h"
#include "UceAddress.h"
#include "UceRelease.h"
#include "sipApplRecords.h"
#include "sipStateTable.h"
#include "sipTempUriData.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"
#include "sipInit.h"
#include "sipXlaInterface.h"
#include "uriOffsets.h"
#include "XlaContactList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Error number of a cancel whose timer has already expired or gone.
constexpr int kVytTimerGone = 22;
// Timer of a context request for a queued REFER; context information from
// the partner before a pickup; number look-up request.
constexpr int32_t kTimerContextReq = 124;
constexpr int32_t kTimerDlpRequest = 138;
constexpr int32_t kTimerCtxInfoReq = 150;

bool keptByPartialCancel(int32_t id)
{
    return id == SIP_TIMER_RM_RESERVE_RESPONSE || id == SIP_TIMER_RM_RELEASE_RESPONSE ||
           id == SIP_TIMER_RM_UPDATE_RESPONSE || id == SIP_TIMER_CPU_CISC_DURATION;
}

// The 32-bit timer number of a platform id (its bytes 4..7), for traces.
int32_t timerNumber(const VytTmTimerId& id)
{
    int32_t n = 0;
    static_assert(sizeof(VytTmTimerId) >= 8);
    std::memcpy(&n, reinterpret_cast<const char*>(&id) + 4, sizeof n);
    return n;
}

bool sameTimer(const VytTmTimerId& a, const VytTmTimerId& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// ---- the four timer slots -----------------------------------------------------------

int cSipContext::sipVytTmCreateTimer(eSipMsgId id, int durationMs, VytTmTimerId* created)
{
    VytTmTimerId timerId{};
    if (const int err = sipVytTmStartTimer(id, durationMs, timerId, this, nullptr, true); err != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "Failed to create timer %s, error: %d",
                       getString(id), err);
        OpLogReport(__FILE_NAME__, __LINE__, 27, 3, 0x23001E, "Failed to create timer %s, error: %d", getString(id),
                    err);
        return 1;
    }
    if (setTimerId(id, &timerId) != 0)
    {
        // Not kept means never cancelled by the call: it must not run.
        VytTmCancelTimer(&timerId);
        return 1;
    }
    if (created != nullptr)
        *created = timerId;
    return 0;
}

int cSipContext::setTimerId(eSipMsgId id, const VytTmTimerId* timerId)
{
    for (int i = 0; i < 4; ++i)
    {
        tSipTimer& t = m_timers[i];
        if (t.m_type != SIP_TIMER_UNDEFINED)
            continue;
        t.m_id = *timerId;
        t.m_type = id;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "Storing timerId=%d, timerEventId=%d(%s), indx=%d",
                       timerNumber(t.m_id), id, getString(id), i);
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "Failed to save timer %s in uagate context, error: %d",
                   getString(id), 1);
    OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0x23001F, "Failed to save timer %s in uagate context, error: %d",
                getString(id), 1);
    return 1;
}

namespace
{
// Cancels the slot's platform timer and frees the slot: 0 cancelled or
// already gone, 1 refused (traced and logged).
int cancelSlot(cSipContext& ctx, int index)
{
    tSipTimer& t = ctx.m_timers[index];
    SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx.isCallTraced(), ctx.getTraceId(),
                   "Canceling timerId=%d, timerEventId=%d(%s), indx=%d", timerNumber(t.m_id), t.m_type,
                   getString(t.m_type), index);
    int result = 0;
    if (VytTmCancelTimer(&t.m_id) != 0 && ___VytErrno != kVytTimerGone)
    {
        const int err = ___VytErrno;
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx.isCallTraced(), ctx.getTraceId(), "Failed to cancel timer %s, error: %d",
                       getString(t.m_type), err);
        OpLogReport(__FILE_NAME__, __LINE__, 27, 3, 0x230028, "Failed to cancel timer %s, error: %d",
                    getString(t.m_type), err);
        result = 1;
    }
    else
        SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx.isCallTraced(), ctx.getTraceId(), "INFO: Successfuly canceled the timer:%d",
                       t.m_type);
    std::memset(&t.m_id, 0, sizeof t.m_id);
    t.m_type = SIP_TIMER_UNDEFINED;
    return result;
}
} // namespace

int cSipContext::timerSlotOf(eSipMsgId id) const
{
    for (int i = 0; i < 4; ++i)
        if (m_timers[i].m_type == id)
            return i;
    return -1;
}

int cSipContext::timerSlotOf(eSipMsgId id, const VytTmTimerId& timer) const
{
    for (int i = 0; i < 4; ++i)
        if (m_timers[i].m_type == id && sameTimer(m_timers[i].m_id, timer))
            return i;
    return -1;
}

int cSipContext::sipVytTmCancelTimer(eSipMsgId id)
{
    const int slot = timerSlotOf(id);
    return slot < 0 ? 1 : cancelSlot(*this, slot);
}

int cSipContext::sipVytTmCancelTimer(eSipMsgId id, const VytTmTimerId& timer)
{
    const int slot = timerSlotOf(id, timer);
    return slot < 0 ? 1 : cancelSlot(*this, slot);
}

int cSipContext::sipVytTmCancelTimer(eSipMsgId id, bool)
{
    sipVytTmCancelTimer(id);
    return 0;
}

void cSipContext::sipVytTmCancelTimer(bool all)
{
    for (int i = 0; i < 4; ++i)
    {
        tSipTimer& t = m_timers[i];
        if (!all && keptByPartialCancel(t.m_type))
        {
            SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId,
                           "NOT (!!) canceling timerId=%d, timerEventId=%d(%s), indx=%d", timerNumber(t.m_id),
                           t.m_type, getString(t.m_type), i);
            continue;
        }
        if (t.m_type != SIP_TIMER_UNDEFINED)
            cancelSlot(*this, i);
    }
}

// ---- clean-up -------------------------------------------------------------------------

void cSipContext::sipPerformCleanup(bool waitForRm, bool setTerminated, bool applFlag)
{
    const bool traced = isCallTraced();
    const uint32_t traceId = m_traceId;
    SIP_CALL_TRACE(SIP_TRC_ENTRY_EXIT, traced, traceId, "%s_%d =>ENTER %s", "sipTimerHandler", __LINE__,
                   "sipPerformCleanup");
    const int32_t index = m_index;
    if (index < 0 || !cSipShmData::isContextInUse(index, m_inUpperPool == 0))
    {
        SIP_CALL_TRACE(SIP_TRC_ENTRY_EXIT, traced, traceId, "%s_%d <=EXIT %s", "sipTimerHandler", __LINE__,
                       "sipPerformCleanup");
        return;
    }
    // A call with reservations waits for the bandwidth manager's release
    // answer (the release goes out now when it has not yet): the answer, or
    // the release timer (which first sends the release once more), finishes
    // the call.
    if (waitForRm && (m_bits.m_rmReleasePending || isWaitForResourceRelease()))
    {
        sipVytTmCancelTimer(false);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Don't release context [%d] - aborted by RM", index);
        return;
    }
    sipVytTmCancelTimer(true);
    m_bits.m_rmReservePending = 0;
    m_bits.m_rmUpdatePending = 0;
    m_bits.m_rmReleasePending = 0;
    m_bits.m_rmAwaitingSdpAnswer = 0;
    m_bits.m_rmActiveInCall = 0;
    m_bits.m_rmResourceRelRequestSent = 0;
    if (m_state != eTerminated)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "Releasing CTX [%d] when call is not in TERMINATED state (current=%d) - Changing state first",
                       index, m_state);
        if (setTerminated)
            setCallState(eTerminated, true);
        else
            decrementMultipleSession(true);
    }
    // The call's process-local objects, in a fixed order (their lines in
    // the call trace follow it).
    deleteQMediaPtrList();
    sipApplCleanUp(setTerminated, applFlag);
    freeOptInfo();
    freeSdpRecord();
    delete m_tempSdpMsg;
    delete m_cachedSdpMsg;
    m_tempSdpMsg = m_cachedSdpMsg = nullptr;
    sipInfoHandlerDelete(this);
    sipDlpInterfaceDelete(this);
    delete getTempUriData();
    m_tempUriData = nullptr;
    freeSavedUpdateRequest();
    sipFreeStoredPlatformMsg(this);
    freeSavedEngineMessages();
    delete m_savedSipMsg;
    m_savedSipMsg = nullptr;
    // The rest it holds for this process: the set-up kept for a partner
    // request, the bandwidth manager's lists.
    freeProcessLocal();
    clearHeapPtrs();
    if (cSipShmData::contextStoreAttached())
        cSipShmData::freeContextByIndex(index, traced, static_cast<int32_t>(traceId));
    else
        cSipShmData::removeContext(this);
    SIP_CALL_TRACE(SIP_TRC_ENTRY_EXIT, traced, traceId, "%s_%d <=EXIT %s", "sipTimerHandler", __LINE__,
                   "sipPerformCleanup");
}

// ---- expiry handlers ------------------------------------------------------------------

namespace
{
bool traced(const cSipContext* ctx)
{
    return ctx->isCallTraced();
}

#define CTX_TRACE(ctx, level, fmt, ...) SIP_CALL_TRACE((level), traced(ctx), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

// A supervision timer that cannot be started leaves nothing to end the
// call: it is cleaned up at once.
int startOrCleanUp(cSipContext* ctx, eSipMsgId id, int durationMs)
{
    if (ctx->sipVytTmCreateTimer(id, durationMs) == 0)
        return 0;
    CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:%s could not be started: cleaning up the call now", getString(id));
    ctx->setCallState(eTerminated, true);
    ctx->sipPerformCleanup(true, true, true);
    return 1;
}

namespace
{
// The dialog took the 2xx to its INVITE (confirmed): the answer may be on
// the wire although its answer data is still kept (the process ended
// between the send and the clear). A final failure can no longer follow it
// (RFC 3261 13.3.1.4, 17.2.1): the call is an answered one.
bool answerTaken(const cSipDialogBase* dialog) { return dialog->getDialogState() == DIALOG_CONFIRMED; }

// A caller's leg still in set-up whose engine ANSWER was taken but whose
// INVITE never got its final response: the process that took the ANSWER
// ended before answering (the dialog still keeps the INVITE's answer data,
// which the final response clears). Nothing else will answer it.
bool answerNeverSent(const cSipContext* ctx)
{
    const int32_t main = ctx->getCallState() & ~0xFF;
    if (ctx->getUaType() == UA_CLIENT || (main != eCalling && main != eProceeding && main != eCallProceeding))
        return false;
    const cSipBaseCallpAppl* appl = ctx->getSipAppl();
    const cSipDialogBase* dialog = appl != nullptr ? appl->getActiveDialog() : nullptr;
    return dialog != nullptr && dialog->isServer() && dialog->inviteAnswerKept() && !answerTaken(dialog);
}

// A call ending whose caller never had the final answer to its INVITE: the
// process that was sending it ended first (the answer data is still kept).
// The caller has had 100 at most and waits without retransmitting: it gets
// 503 before the call's objects go.
void answerCallerLeftUnanswered(cSipContext* ctx)
{
    if (ctx->getUaType() == UA_CLIENT)
        return;
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    cSipDialogBase* dialog = appl != nullptr ? appl->getActiveDialog() : nullptr;
    if (dialog == nullptr || !dialog->isServer() || !dialog->inviteAnswerKept() || answerTaken(dialog))
        return;
    constexpr int kStatusUnavailable = 503;
    if (dialog->answerKeptInvite(kStatusUnavailable) == 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:INVITE of %s left unanswered by an ended process: 503 sent", ctx->getCallId());
    else
        CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:503 to the INVITE of %s could not be sent", ctx->getCallId());
}
} // namespace

// The call engine did not answer in time (SETUPACK, ADDRCOMPL, ANSWER,
// media confirmation).
int HandleUceSideTimeout(cSipContext* ctx)
{
    const int32_t state = ctx->getCallState();
    CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: HandleUceSideTimeout: call state  is [%d]", state);
    ctx->sipVytTmCancelTimer(false);
    const bool client = ctx->getUaType() == UA_CLIENT;
    if (!(client && state == eMediaModify))
    {
        // An engine that cannot be told (it never had the call: its SETUP
        // could not be sent either) sends no acknowledgement to wait for;
        // the call's own side is still answered and ended below.
        if (sipSendReleaseForCode(ctx, 408, 2) != 0)
            CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:RELEASE of %s could not be sent: the call ends without it",
                      ctx->getCallId());
        else if (startOrCleanUp(ctx, SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
            return 1;
    }
    int result = 0;
    if (ctx->getSipAppl() == nullptr)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to get application pointer");
    else
    {
        const bool inviteUnanswered = ctx->m_handledSipEvent == SIP_MSG_INVITE;
        if (inviteUnanswered)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "Sending uce release ack. Call resources will be cleared after invite response.");
            if (sipSendUceReleaseAck(SIP_MSG_ACK, ctx) != 0)
                CTX_TRACE(ctx, SIP_TRC_ERROR, "Error sending uce release ack.");
            ctx->setCallState(eTerminated, true);
        }
        CTX_TRACE(ctx, SIP_TRC_INFO, "Sending 408 response to INVITE...");
        if (client)
        {
            result = sipSendApplRequest(ctx, "CANCEL", 16);
            ctx->setCallState(state == eMediaModify ? eSuccess : eFailure, true);
            return result;
        }
        ctx->m_bits.m_releaseAnsweredInvite = 0;
        result = sipSendApplResponse(ctx, "INVITE", 408);
        if (inviteUnanswered)
            return result;
    }
    if (!client)
        ctx->setCallState(eFailure, true);
    else if (state == eMediaModify)
        ctx->setCallState(eSuccess, true);
    return result;
}

int HandleUceMediaCnfrAckTimeout(cSipContext* ctx)
{
    ctx->sipVytTmCancelTimer(false);
    // The release procedure: the engine's RELEASEACK is waited for under its
    // timer, which ends the call should the engine stay silent.
    ctx->SendReleaseToUce(408, 0, false, nullptr, 0);
    int result = 1;
    if (ctx->getSipAppl() != nullptr)
    {
        sipSendApplRequest(ctx, "ACK", 0);
        result = sipSendApplRequest(ctx, "BYE", 0);
    }
    else
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to get application pointer");
    ctx->setCallState(eFailure, true);
    return result;
}

int HandleMobileInviteTimeout(cSipContext* ctx)
{
    ctx->sipVytTmCancelTimer(false);
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
    {
        sipSendUceReleaseAck(SIP_TIMEOUT_EVENT, ctx);
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
        return 0;
    }
    if (sipSendReleaseForCode(ctx, 408, 10) != 0)
        return 1;
    if (startOrCleanUp(ctx, SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
        return 1;
    ctx->setCallState(eFailure, true);
    return 0;
}

int HandleDLPRequestTimeout(cSipContext* ctx)
{
    ctx->sipVytTmCancelTimer(static_cast<eSipMsgId>(kTimerDlpRequest));
    // The release procedure's RELEASE (the number was not found); the call
    // ends here, so its RELEASEACK is not waited for.
    ctx->SendReleaseToUce(404, 0, false, nullptr, 0);
    ctx->setCallState(eTerminated, true);
    ctx->sipPerformCleanup(true, true, true);
    return 0;
}

int HandleCtxInfotReqTimeout(cSipContext* ctx, void* msg)
{
    const int32_t state = ctx->getCallState();
    if (state != (static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCtxInfoWait)))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: no timeout SIP_TIMER_CTX_INFO_REQ handling for state %s - %s",
                  sipStateName(state), sipSubStateName(state));
        return 1;
    }
    sipCpudResponse481(ctx, msg);
    ctx->sipPerformCleanup(true, true, true);
    return 0;
}

int HandleReleaseSilmTimeout(cSipContext* ctx)
{
    if (ctx->m_bits.m_ctxBusyLineFlag)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: call state  is [%d] and CTX Busy Line flag is set", ctx->getCallState());
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
    }
    return 0;
}

} // namespace

// The engine did not answer the transfer a REFER started: a blind transfer
// is reported as timed out, the REFER gets 408 and the call goes on.
int HandleTransferTimeout(cSipContext* ctx, eSipMsgId id)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: HandleTransferTimeout: NULL Pointer.");
        return 1;
    }
    if (ctx->m_bits.m_blindTransfer != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "No response from Transfer-to party, informs UCE that UAGATE is timeout.");
        CTX_TRACE(ctx, SIP_TRC_INFO, "Refer-To DN=%s", ctx->m_transferNumber);
        auto info = std::make_unique<cUceMultiWayCallInfo>();
        info->m_info.m_multiWayCallInfoType = UCE_MWCI_CT_TIME_OUT;
        info->m_info.m_mwciSpeData.m_blindTransferReq.m_destination.setE164Address(
            uceGetText(ctx->m_transferNumber, sizeof ctx->m_transferNumber));
        if (ctx->sipSendUceMsg(UCE_MSGTYPE_MWC_INFO, info.get(), static_cast<int>(cUceMultiWayCallInfo::kFixedLength),
                               0, nullptr, nullptr))
            CTX_TRACE(ctx, SIP_TRC_ERROR, " Failed to send UCE_MWCI_CT_TIME_OUT to UCE.");
        ctx->m_bits.m_blindTransfer = 0;
    }
    ctx->sipVytTmCancelTimer(id);
    const int result = sipResponseToReferError(ctx, 408);
    ctx->setCallState(eCompleted, true);
    return result;
}

// The transferor did not release after a blind transfer: its dialog ends
// with BYE when it stands.
int HandleTransferCompleteTimeout(cSipContext* ctx, eSipMsgId id)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: HandleTransferCompleteTimeout: NULL Pointer.");
        return 1;
    }
    if (ctx->m_bits.m_blindTransfer != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "No release from transferor. Send release.");
        cSipBaseCallpAppl* appl = ctx->getSipAppl();
        if (appl == nullptr)
            CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Cannot find application - not sending BYE");
        else if (appl->getDialog() == nullptr)
            CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1: %s", "Dialog not found - not sending BYE");
        else if (appl->getDialog()->getDialogState() != DIALOG_CONFIRMED ||
                 ctx->getCallState() == eTerminated)
            CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1: %s", "Dialog not confirmed - not sending BYE");
        else
        {
            ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
            sipSendApplRequest(ctx, "BYE", 0);
            ctx->setCallState(eTerminating, true);
            ctx->m_lastSipEvent = SIP_MSG_200OK;
        }
        ctx->m_bits.m_blindTransfer = 0;
    }
    ctx->sipVytTmCancelTimer(id);
    return 0;
}

// The context information for a held REFER did not come: the REFER gets
// 408 and is dropped.
int HandleContextReqTimeout(cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: HandleCtxRequestTimeout: NULL Pointer.");
        return 1;
    }
    ctx->sipVytTmCancelTimer(static_cast<eSipMsgId>(kTimerContextReq));
    ctx->m_localBits = static_cast<uint8_t>(ctx->m_localBits & ~CTXL_WAIT_PARTNER_CONTEXT);
    const int result = sipResponseToReferError(ctx, 408);
    deleteQueuedSipMsg(ctx);
    return result;
}

namespace
{
// The dummy answer of an MTP hold ran out: a fresh offer is fetched. A
// call still Calling then counts as third-party call control through the
// MTP; a standing call's hold is over.
int HandleMtpHoldTimeout(cSipContext* ctx)
{
    const int32_t state = ctx->getCallState();
    if (state != eCalling && state != eCompleted)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: context state %d(%s): no MTP hold time-out action", state,
                  sipStateName(state));
        return 0;
    }
    const int rc = sipResponse200OK_MediaModifyReNegotiate(ctx);
    if (state == eCalling)
        ctx->m_bits.m_mtp3pccCall = 1;
    else
        ctx->m_bits.m_mtpHoldCall = 0;
    return rc;
}

int HandlePrackTimeout(cSipContext* ctx)
{
    const int32_t state = ctx->getCallState();
    if (state == eProceedingPrackBlocked)
    {
        ctx->setCallState(eProceeding, true);
        // The wait is given up: later responses do not wait for this PRACK.
        ctx->setPrackFlag(cSipContext::PRACK_EXPECTED, false);
        CTX_TRACE(ctx, SIP_TRC_DETAIL, "setPrackRcvd to: %d", 0);
    }
    else if (state == eCallProceedingPrackBlocked)
    {
        ctx->setCallState(eCallProceeding, true);
        ctx->setPrackFlag(cSipContext::PRACK_SENT, false);  // traces the change itself
    }
    else if (state == sipState(eCallProceeding, eRmBlocked))
    {
        // A response waits for the bandwidth manager: its continuation no
        // longer waits for this PRACK, and the held messages run after it.
        ctx->setPrackFlag(cSipContext::PRACK_SENT, false);  // traces the change itself
        return 0;
    }
    // Engine messages held back while the PRACK was awaited go on now.
    const VytComMsg_t* first = ctx->frontQMediaPtr();
    if (first != nullptr && first->data != nullptr)
        sipProcessQueuedMediaMsg(ctx);
    return 0;
}

// A glare retry timer ran out: the media change this side gave way to is
// tried again. The first expiry after a retry only ends that retry.
int HandleCollisionTimeout(cSipContext* ctx, eSipMsgId id)
{
    if (ctx->m_bits.m_collisionRetry != 0)
    {
        ctx->m_bits.m_collisionRetry = 0;
        CTX_TRACE(ctx, SIP_TRC_DETAIL, "setCollisionRetry = %d", 0);
        return 0;
    }
    switch (static_cast<int32_t>(id))
    {
    case SIP_TIMER_COLLISION:
        // The MEDIAINFO this side sent to the engine goes once more.
        ctx->sipReSendUceMsg(UCE_MSGTYPE_MEDIAINFO);
        break;
    case SIP_TIMER_COLLISION_SIM_MWCI: {
        // The engine's media request is simulated again.
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), mwci.get()};
        uceEventMWCInfo(ctx, &msg);
        cSipBaseCallpAppl* appl = ctx->getSipAppl();
        const cSipSessionTimer* timer = appl != nullptr ? appl->findSessionTimerByContext(ctx) : nullptr;
        if (timer == nullptr || !timer->SessionRefreshSent)
            ctx->m_bits.m_simulatedMwci = 1;
        break;
    }
    case SIP_TIMER_COLLISION_SIM_MEDIA_INFO: {
        auto* nni = ctx->getApplKind() == SIP_APPL_NETELEM ? dynamic_cast<cSipNNIAppl*>(ctx->getSipAppl()) : nullptr;
        if (nni == nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR,
                      "ERROR: HandleCollisionTimeout: Error while handling SIP_TIMER_COLLISION_SIM_MEDIA_INFO.This is "
                      "not NNI application");
            return 1;
        }
        // The trunk request held back by the glare runs again in the state
        // it was held in.
        const VytComMsg_t* held = nni->retryAfterMsg();
        if (held != nullptr)
        {
            if (held->data == nullptr || held->length < static_cast<int32_t>(sizeof(int32_t)))
            {
                nni->clearRetryAfterData();
                return 1;
            }
            if (nni->retryAfterState() != ctx->getCallState())
                ctx->setCallState(nni->retryAfterState(), true);
            ctx->m_bits.m_suppressInviteWithoutSDP = nni->retryAfterSuppressInviteWithoutSdp() ? 1 : 0;
            CTX_TRACE(ctx, SIP_TRC_DETAIL, "setSuppressInviteWithoutSDP to: %d", ctx->m_bits.m_suppressInviteWithoutSDP);
            int32_t event = 0;
            std::memcpy(&event, held->data, sizeof event);
            VytComMsg_t copy = *held;
            const int32_t state = ctx->getCallState();
            const int rc = SipStateEngine.exe(state, event, ctx, &copy);
            if (rc == 2)
            {
                static const char* const fmt = "Unexpected %s (#%d) event received, in state=%d (%s), SIP callId=%s";
                CTX_TRACE(ctx, SIP_TRC_ERROR, fmt, getString(static_cast<eSipMsgId>(event)), event, state,
                          sipStateName(state), ctx->getCallId());
                OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0x23005B, fmt, getString(static_cast<eSipMsgId>(event)),
                            event, state, sipStateName(state), ctx->getCallId());
                nni->clearRetryAfterData();
                return 1;
            }
            nni->clearRetryAfterData();
        }
        break;
    }
    default: break;
    }
    ctx->m_bits.m_collisionRetry = 1;
    CTX_TRACE(ctx, SIP_TRC_DETAIL, "setCollisionRetry = %d", 1);
    return 0;
}

// Answers a BYE or CANCEL that still waits for its 200.
void answerPendingRequest(cSipContext* ctx, int32_t state)
{
    const int32_t pending = ctx->m_handledSipEvent;
    ctx->sipVytTmCancelTimer(false);
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Application is not found - not sending 200 OK.");
        return;
    }
    ctx->m_bits.m_releaseAnsweredInvite = 0;
    sipSendApplResponse(ctx, pending == SIP_MSG_BYE ? "BYE" : "CANCEL", 200);
    if (pending == SIP_MSG_CANCEL && state == eMediaModifyTerminating)
        sipSendApplRequest(ctx, "BYE", 0);
}
} // namespace

namespace
{
// The phone's BYE got no RELEASEACK from the engine, or its RELEASE could
// not be sent at all: an engine killed and started anew loses the RELEASE
// it had not handled, or is briefly unreachable, yet it takes the answered
// call over from its store, with the other leg still up. The RELEASE goes
// once more, so that the engine releases the other leg; the phone gets its
// 200 now (if it has not had it) and the context waits for the second
// acknowledgement. False when nothing was resent.
bool resendByeRelease(cSipContext* ctx)
{
    if (ctx->m_bits.m_releaseResent != 0 || ctx->m_handledSipEvent != SIP_MSG_BYE)
        return false;
    ctx->m_bits.m_releaseResent = 1;
    if (ctx->m_lastSipEvent != SIP_FAILURE_TO_SEND_MESSAGE)
        answerPendingRequest(ctx, ctx->getCallState());
    cUceRelease rel;
    sipFormRelease(ctx, rel, nullptr, 16, 0);
    if (sipSendReleaseToUce(ctx, rel, true) != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:RELEASE for the BYE of %s not sent again: ending the call",
                  ctx->getCallId());
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
        return true;
    }
    CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:RELEASE for the BYE of %s sent again: no acknowledgement came",
              ctx->getCallId());
    return true;
}
} // namespace

int HandleReleaseAckTimeout(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, "ERROR: HandleReleaseAckTimeout: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    const int32_t state = ctx->getCallState();
    if (state == eTerminating && resendByeRelease(ctx))
        return 0;
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    if (state == eTerminating)
    {
        ctx->setCallState(eTerminated, true);
        if (ctx->m_lastSipEvent == SIP_FAILURE_TO_SEND_MESSAGE || ctx->m_bits.m_releaseResent != 0)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "Call state SIP_STATE_TERMINATING and last event SIP_FAILURE_TO_SEND_MESSAGE. Performing cleanup");
            ctx->sipPerformCleanup(true, true, true);
            return 0;
        }
        // The phone's BYE waited for the engine's acknowledgement, which
        // is not coming (the engine lost the call): the phone is answered
        // now rather than left retrying.
        if (ctx->m_handledSipEvent == SIP_MSG_BYE)
            answerPendingRequest(ctx, state);
        if (startOrCleanUp(ctx, SIP_TIMER_HUNGUP, sipControl.m_hungupTimerMs) != 0)
            return 1;
    }
    else if (state == eTerminated)
        return 0;
    else if (state == (static_cast<int32_t>(eTerminating) | static_cast<int32_t>(ePreemptionRmBlocked)))
    {
        CTX_TRACE(ctx, SIP_TRC_INFO,
                  "Releasing preemtable Call: releaseACK timeout received in "
                  "SIP_STATE_TERMINATING_WAIT_FOR_PREEMPTIOM state");
        cSipRPriority::releasePreemptableCallsTimeout(ctx);
        return 0;
    }
    const int32_t now = ctx->getCallState();
    if (ctx->m_handledSipEvent == SIP_MSG_BYE || ctx->m_handledSipEvent == SIP_MSG_CANCEL)
    {
        answerPendingRequest(ctx, now);
        if (now != eFailure)
        {
            if (now != eTerminated)
                ctx->setCallState(eTerminated, true);
            if (ctx->timerSlotOf(SIP_TIMER_HUNGUP) < 0)
                return startOrCleanUp(ctx, SIP_TIMER_HUNGUP, sipControl.m_hungupTimerMs);
            return 0;
        }
    }
    if (ctx->getCallState() == eFailure)
    {
        ctx->setCallState(eTerminated, true);
        if (ctx->getSipAppl() != nullptr)
            sipRaiseOnAppl(ctx, UCE_APPL_RELEASE_ACK, nullptr);
        else
            ctx->sipPerformCleanup(true, true, true);
    }
    return 0;
}

namespace
{
// States in which the call is already ending: a challenged BYE changes
// nothing there.
bool callEnding(const cSipContext* ctx)
{
    const int32_t main = ctx->getCallState() & ~0xFF;
    return main == eTerminating || main == eTerminated || main == eFailure || main == eMediaModifyTerminating ||
           ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE || ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASEACK;
}
} // namespace

void sipSuperviseChallengedBye(cSipContext* ctx)
{
    if (ctx == nullptr || callEnding(ctx) || ctx->timerSlotOf(SIP_TIMER_BYE) >= 0)
        return;
    CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:BYE of %s challenged: waiting for it with credentials", ctx->getCallId());
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_BYE, 64 * sipCmnControl.getT1()) != 0)
        HandleChallengedByeTimeout(ctx);
}

namespace
{
// The dialog of a caller's leg: the one that answers its INVITE.
cSipDialogBase* answeringDialog(const cSipContext* ctx)
{
    const cSipBaseCallpAppl* appl = ctx->getSipAppl();
    cSipDialogBase* dialog = appl != nullptr ? appl->getActiveDialog() : nullptr;
    return dialog != nullptr && dialog->isServer() ? dialog : nullptr;
}

// A caller's leg whose answer went (or was going) out and whose ACK has
// not come: in Success, or still in set-up with the engine's ANSWER taken
// and the 200 built (kept by the dialog, or the dialog confirmed by it).
bool answeredNotAcknowledged(const cSipContext* ctx)
{
    if (ctx->getUaType() == UA_CLIENT)
        return false;
    const int32_t main = ctx->getCallState() & ~0xFF;
    if (main == eSuccess)
        return true;
    if ((main != eCalling && main != eProceeding && main != eCallProceeding) ||
        ctx->m_lastUceEvent != UCE_MSGTYPE_ANSWER)
        return false;
    const cSipDialogBase* dialog = answeringDialog(ctx);
    return dialog != nullptr && (answerTaken(dialog) || dialog->inviteOkKept());
}
} // namespace

int HandleUnacknowledgedAnswerTimeout(cSipContext* ctx)
{
    if ((ctx->getCallState() & ~0xFF) != eSuccess)
        return 0;
    CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:Answered call %s never acknowledged by the caller: released on both sides",
              ctx->getCallId());
    return releaseAnsweredOnBothSides(ctx);
}

bool queueKeptInviteOkResend(cSipContext* ctx)
{
    if (ctx == nullptr || gProcessQueue == nullptr || gMaxProcessQueues < 1)
        return false;
    // A call of no thread of this process (a thread number out of range) is
    // served by thread 0, as its messages are.
    const int64_t thread = ctx->getThreadId();
    const int queue = thread >= 0 && thread < gMaxProcessQueues ? static_cast<int>(thread) : 0;
    const char* callId = ctx->getCallId();
    auto* rec = new sip_msg_struct_t(callId, std::strlen(callId), ctx->getTraceId(), ctx->isCallTraced());
    rec->m_index1 = ctx->getIndex();
    return sipQueueRecord(gProcessQueue[queue], SIPQ_RESEND_KEPT_OK, rec, "SIPQ_RESEND_KEPT_OK") == 0;
}

int sipResendKeptInviteOkOnThread(const sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_index1 < 0)
        return 1;
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndex(rec->m_index1, rc, true);
    const std::string callId(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength));
    if (ctx == nullptr || callId != ctx->getCallId())
    {
        SIP_TRACE(SIP_TRC_INFO, "kept 200 of call %s not sent again: the call is gone", callId.c_str());
        return 1;
    }
    cSipDialogBase* dialog = answeringDialog(ctx);
    // The ACK came (or the call ended) before this turn: nothing to repeat.
    // A call still waiting for its ACK with no 200 kept here (a copy from
    // the partner node keeps none) waits for the ACK as below.
    if (dialog == nullptr || !dialog->inviteOkKept())
    {
        if (ctx->getUaType() == UA_CLIENT || (ctx->getCallState() & ~0xFF) != eSuccess)
            return 1;
    }
    else if (dialog->resendKeptInviteOk() == 0)
        return 0;
    // Not sent: the call waits for the ACK and ends without it, as when no
    // 200 was kept.
    const int32_t ms = 64 * sipCmnControl.getT1();
    if (ctx->timerSlotOf(SIP_TIMER_ACK) < 0 && ctx->sipVytTmCreateTimer(SIP_TIMER_ACK, ms) == 0)
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Call %s inherited answered: its 200 not sent again, ACK due within %d ms",
                  ctx->getCallId(), ms);
    return 1;
}

int sipSuperviseInheritedCalls()
{
    int count = 0;
    int ending = 0;
    sSipInheritedTimerCounts lost;
    const int32_t ms = 64 * sipCmnControl.getT1();
    for (int32_t index = 0; index < cSipShmData::contextsPerRange(); ++index)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, true);
        if (ctx == nullptr)
            continue;
        const int32_t main = ctx->getCallState() & ~0xFF;
        // The call's other timers the service lost are started again or
        // ended by their rule, after the hang-up timer of an ending call and
        // the answer timer of a call in set-up are seen to.
        const auto recoverTheRest = [&lost](cSipContext* call) {
            const sSipInheritedTimerCounts one = sipRecoverLostCallTimers(call);
            lost.m_restarted += one.m_restarted;
            lost.m_ended += one.m_ended;
        };
        if (callEnding(ctx))
        {
            // Its end may wait for an answer whose transaction, or for an
            // expiry that was queued to the old process, died with it: the
            // context is freed within the transaction time-out at the
            // latest, unless its own timers end it first. A hang-up timer
            // it records but the timer service never got is started anew.
            const int hungup = ctx->timerSlotOf(SIP_TIMER_HUNGUP);
            if (hungup >= 0 && sipTimerLostWithTheProcess(ctx->m_timers[hungup].m_id))
                ctx->sipVytTmCancelTimer(SIP_TIMER_HUNGUP);
            if (ctx->timerSlotOf(SIP_TIMER_HUNGUP) < 0 && ctx->sipVytTmCreateTimer(SIP_TIMER_HUNGUP, ms) == 0)
                ++ending;
            CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Call %s inherited while ending (state %d): freed within %d ms",
                      ctx->getCallId(), ctx->getCallState(), ms);
            recoverTheRest(ctx);
            continue;
        }
        // A caller's leg answered (its 200 taken by the dialog, perhaps on
        // the wire) whose ACK has not come: the process that sent the 200
        // ended before it had moved the call on, or with the 200's
        // retransmissions, which would have noticed a missing ACK. The call
        // is moved on and waits for the ACK for the transaction time-out;
        // without it the call ends with a BYE (RFC 3261 13.3.1.4).
        if (answeredNotAcknowledged(ctx))
        {
            if (main != eSuccess)
                ctx->setCallState(eSuccess, true);
            ctx->sipVytTmCancelTimer(SIP_TIMER_ANSWER);
            ctx->sipVytTmCancelTimer(SIP_TIMER_ACK);
            // The 200 the dialog kept is sent again and repeated until the
            // ACK, as the ended process would have: it may never have gone
            // out. The dialog's own wait for the ACK then ends the call
            // without one, as for any answered call. The repeat block's
            // timers go on the timer lists of the thread that runs them, and
            // the ACK (or the call's end) stops them on the call's thread:
            // the block is made there, never on this one.
            cSipDialogBase* dialog = answeringDialog(ctx);
            if (dialog != nullptr && dialog->inviteOkKept())
            {
                const bool handedOver = queueKeptInviteOkResend(ctx);
                if (handedOver || dialog->resendKeptInviteOk() == 0)
                {
                    ++count;
                    CTX_TRACE(ctx, SIP_TRC_INFO,
                              "LVL1:Call %s inherited answered (state %d): its 200 sent again until the ACK%s",
                              ctx->getCallId(), ctx->getCallState(), handedOver ? " by the call's thread" : "");
                    recoverTheRest(ctx);
                    continue;
                }
            }
            if (ctx->sipVytTmCreateTimer(SIP_TIMER_ACK, ms) == 0)
                ++count;
            CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Call %s inherited answered (state %d): ACK due within %d ms",
                      ctx->getCallId(), ctx->getCallState(), ms);
            recoverTheRest(ctx);
            continue;
        }
        if (main != eInitial && main != eCalling && main != eProceeding && main != eCallProceeding)
        {
            recoverTheRest(ctx);
            continue;
        }
        ctx->sipVytTmCancelTimer(SIP_TIMER_ANSWER);
        if (ctx->sipVytTmCreateTimer(SIP_TIMER_ANSWER, ms) == 0)
            ++count;
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Call %s inherited in set-up (state %d): answer due within %d ms",
                  ctx->getCallId(), ctx->getCallState(), ms);
        recoverTheRest(ctx);
    }
    // The keyset lines' and keyset calls' own timers, outside the calls'
    // slots.
    const sSipInheritedTimerCounts keyset = sipRecoverLostKeysetTimers();
    lost.m_restarted += keyset.m_restarted;
    lost.m_ended += keyset.m_ended;
    SIP_TRACE(SIP_TRC_INFO,
              "Calls inherited in set-up and supervised: %d, ending and supervised: %d; lost call timers started "
              "again: %d, ended: %d",
              count, ending, lost.m_restarted, lost.m_ended);
    return count + ending + lost.m_restarted;
}

int HandleUnconfirmedSetupTimeout(cSipContext* ctx)
{
    const int32_t state = ctx->getCallState();
    if (state != eCompleted)
        return HandleUceSideTimeout(ctx);
    // Answered: the engine is told, and the called side gets a BYE.
    CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:Answered call %s never confirmed by the engine: released on both sides",
              ctx->getCallId());
    return releaseAnsweredOnBothSides(ctx);
}

int releaseAnsweredOnBothSides(cSipContext* ctx)
{
    ctx->sipVytTmCancelTimer(false);
    if (sipSendReleaseForCode(ctx, 408, 2) != 0)
        return 1;
    if (startOrCleanUp(ctx, SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
        return 1;
    int result = 1;
    if (ctx->getSipAppl() != nullptr)
        result = sipSendApplRequest(ctx, "BYE", 0);
    else
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to get application pointer");
    ctx->setCallState(eFailure, true);
    return result;
}

namespace
{
// The dialog a received INVITE opened for a call whose application was
// never made (the process died first): answered with code from its kept
// answer data, then freed.
bool answerOrphanedInvite(cSipContext* ctx, int code)
{
    int rc = 0;
    const int32_t index = ctx->getEntryDialogIndex();
    cSipDialogBase* dialog = index >= 0 ? cSipShmData::findDialogByIndex(index, rc) : nullptr;
    const std::size_t idLength = std::strlen(ctx->getCallId());
    const char* key = dialog != nullptr ? dialog->getKey() : nullptr;
    // The pool element may have been handed to another call since.
    // Its parent, when set, is this call's application (which never came
    // to know the dialog).
    const cSipEventHandler* parent = dialog != nullptr ? dialog->m_parent.Get() : nullptr;
    if (key == nullptr || std::strncmp(key, ctx->getCallId(), idLength) != 0 || key[idLength] != ':' ||
        (parent != nullptr && parent != static_cast<const cSipEventHandler*>(ctx->getSipAppl())))
        return false;
    if (dialog->answerKeptInvite(code) != 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:%d to the INVITE of %s could not be sent", code, ctx->getCallId());
    ctx->setEntryDialogIndex(-1);
    dialog->terminate(nullptr);
    return true;
}

// A call application made under this call's key that the context never
// came to know (the process died between the two steps): nothing else
// reaches it, so it goes with the call.
void freeUnlinkedApplication(cSipContext* ctx)
{
    int rc = 0;
    cSipCallAppl* appl = cSipShmData::findSipCallApplByKey(ctx->getCallId(), rc);
    if (appl == nullptr)
        return;
    const cDynShmPtr* ref = appl->getShmContextPtr();
    if (ref->m_index >= 0 && ref->m_index != ctx->getIndex())
        return;
    CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:Application of %s never linked to its context: freed", ctx->getCallId());
    cSipShmData::freeSipCallApplByKey(ctx->getCallId());
}
} // namespace

int HandleOrphanedSetupTimeout(cSipContext* ctx, int32_t timerId)
{
    if (ctx == nullptr || ctx->getCallState() != eInitial ||
        (timerId != SIP_TIMER_SETUPACK && timerId != SIP_TIMER_SETUPCONFIRM && timerId != SIP_TIMER_ANSWER))
        return 2;
    // Released as a 503 of this leg would be (temporary failure): the
    // caller may try again.
    constexpr int kStatusUnavailable = 503;
    CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:Set-up of %s left unfinished (%s ran out in Initial): releasing the call",
              ctx->getCallId(), getString(static_cast<eSipMsgId>(timerId)));
    ctx->sipVytTmCancelTimer(false);
    // A caller whose INVITE reached a process that died before the call was
    // set up has had 100 at most and waits without retransmitting: it gets
    // the 503 (the dialog's kept answer data rebuilds the transaction).
    // An application that never came to know its dialog (the process died
    // between making the one and linking the other) answers through the
    // dialog the INVITE opened.
    if (ctx->getUaType() != UA_CLIENT && ctx->getSipAppl() != nullptr)
    {
        if (ctx->getSipAppl()->getActiveDialog() == nullptr)
        {
            if (!answerOrphanedInvite(ctx, kStatusUnavailable))
                CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:503 to the INVITE of %s could not be sent", ctx->getCallId());
        }
        else if (sipSendApplResponse(ctx, "INVITE", kStatusUnavailable) != 0)
            CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:503 to the INVITE of %s could not be sent", ctx->getCallId());
    }
    else if (ctx->getSipAppl() == nullptr)
    {
        answerOrphanedInvite(ctx, kStatusUnavailable);
        freeUnlinkedApplication(ctx);
    }
    // A called side whose INVITE went out: cancelled, or ended with a BYE
    // when it answered.
    else if (sipSendApplRequest(ctx, "CANCEL", 16) != 0)
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:No INVITE of %s to cancel", ctx->getCallId());
    ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
    cUceRelease rel;
    sipFormRelease(ctx, rel, nullptr, kStatusUnavailable, 0);
    const int sent = sipSendReleaseToUce(ctx, rel, false);
    ctx->setCallState(eTerminating, true);
    if (sent != 0 || ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
    {
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
    }
    return 0;
}

int HandleOrphanedAnswer(cSipContext* ctx)
{
    if (ctx == nullptr || ctx->getCallState() != eInitial || ctx->getUaType() != UA_CLIENT ||
        ctx->getSipAppl() == nullptr)
        return 2;
    CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:Called side of %s answered a set-up left unfinished: acknowledged, releasing",
              ctx->getCallId());
    if (sipSendApplRequest(ctx, "ACK", 0) != 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:ACK to the answer of %s could not be sent", ctx->getCallId());
    return HandleOrphanedSetupTimeout(ctx, SIP_TIMER_ANSWER);
}

int HandleChallengedByeTimeout(cSipContext* ctx)
{
    if (callEnding(ctx))
        return 0;
    CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Challenged BYE of %s not repeated with credentials: releasing the call",
              ctx->getCallId());
    ctx->sipVytTmCancelTimer(false);
    ctx->m_handledSipEvent = SIP_MSG_BYE;
    // The phone is gone: the engine's RELEASEACK (or its time-out) frees
    // this side without a message to the phone.
    ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
    cUceRelease rel;
    sipFormRelease(ctx, rel, nullptr, 16, 0);
    const int sent = sipSendReleaseToUce(ctx, rel, false);
    ctx->setCallState(eTerminating, true);
    if (sent != 0 || ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
    {
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
    }
    return 0;
}

int sipHandleTimeout(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ctx Pointer.");
        return 1;
    }
    const auto* note = static_cast<const VytTmNotifyMsg*>(msg);
    if (note == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Wrong Timer event");
        return 1;
    }
    int32_t word0 = 0;
    int32_t index = 0;
    std::memcpy(&word0, note->m_userData, sizeof word0);
    std::memcpy(&index, note->m_userData + 4, sizeof index);
    const auto id = static_cast<eSipMsgId>(static_cast<uint32_t>(word0) >> 16);
    const int32_t state = ctx->getCallState();
    const bool stable = state == eCompleted;
    if (index != ctx->getIndex())
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: timer %d(%s) of context %d delivered to context %d: ignored", id,
                  getString(id), index, ctx->getIndex());
        return 0;
    }
    // A one-shot timer may be delivered again (the pair's copy at a
    // switch-over) or after the call cancelled or replaced it: only the
    // expiry of a timer that a slot holds now counts. The call may hold two
    // timers of one kind (an update sent while another one's answer is
    // awaited): the slot is the one holding this very timer, and that slot
    // is freed. The mobile-client timer is kept by the application outside
    // the slots.
    const int slot = ctx->timerSlotOf(id, note->m_timerId);
    if (id != SIP_TIMER_MOBILE_INVITE && slot < 0)
    {
        if (id == SIP_TIMER_RM_RESERVE_RESPONSE || id == SIP_TIMER_RM_RELEASE_RESPONSE ||
            id == SIP_TIMER_RM_UPDATE_RESPONSE)
            CTX_TRACE(ctx, SIP_TRC_DETAIL,
                      "RM: Ignore the time out for this timer; It was Canceld by resource response handling.");
        else
            CTX_TRACE(ctx, SIP_TRC_DETAIL,
                      "UAGATE:Time-out event:%d(%s) of a timer the call no longer runs, no action", id,
                      getString(id));
        return 0;
    }
    if (id == SIP_TIMER_RELEASE_SILM)
        return HandleReleaseSilmTimeout(ctx);
    if (id >= kTimerContextReq && id <= SIP_TIMER_CPU_CISC_DURATION)
    {
        if (id == kTimerContextReq)
        {
            HandleContextReqTimeout(ctx);
            return 0;
        }
        if (id == SIP_TIMER_CPU_CISC_DURATION)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "UAGATE:Time-out event:%d(%s), received CISC-TIMER FIRED.", id,
                      getString(id));
            cancelSlot(*ctx, slot);
            HandleCpuCiscDurationTimeout(ctx);
            return 0;
        }
    }
    if (id != SIP_TIMER_MOBILE_INVITE)
        cancelSlot(*ctx, slot);
    if (id == SIP_TIMER_SETUPCONFIRM && ctx->getUaType() == UA_CLIENT && state != eInitial)
        return HandleUnconfirmedSetupTimeout(ctx);
    if (id == SIP_TIMER_BYE)
        return HandleChallengedByeTimeout(ctx);
    if (id == SIP_TIMER_ACK)
        return HandleUnacknowledgedAnswerTimeout(ctx);
    if (id == SIP_TIMER_PARTNER_COPY)
        return sipPartnerCopyWaitTimeout(ctx);
    // The handlers below report their own failures; the expiry itself counts
    // as handled.
    if (stable && id == SIP_TIMER_COLLISION_SIM_MEDIA_INFO)
    {
        HandleCollisionTimeout(ctx, id);
        return 0;
    }
    if (id == SIP_TIMER_MTP_HOLD)
    {
        HandleMtpHoldTimeout(ctx);
        return 0;
    }
    if (stable && id != SIP_TIMER_RM_RESERVE_RESPONSE && id != SIP_TIMER_RM_RELEASE_RESPONSE &&
        id != SIP_TIMER_RM_UPDATE_RESPONSE && id != SIP_TIMER_COLLISION && id != SIP_TIMER_COLLISION_SIM_MWCI)
    {
        CTX_TRACE(ctx, SIP_TRC_DETAIL,
                  "UAGATE:Time-out event:%d(%s), received in the stable state, no action required.", id,
                  getString(id));
        return 0;
    }
    // The bandwidth manager did not answer in time.
    if (id == SIP_TIMER_RM_RESERVE_RESPONSE)
    {
        if (state == (static_cast<int32_t>(eInitial) | eRmBlocked))
            sipRmReserveTimeoutInitialBlocked(ctx);
        else if (state == (static_cast<int32_t>(eInitial) | eCallingRmBlocked))
            sipRmReserveTimeoutCallingBlocked(ctx);
        else
            sipRmReserveTimeoutBlocked(ctx);
        return 0;
    }
    if (id == SIP_TIMER_RM_RELEASE_RESPONSE)
    {
        sipRmReleaseTimeout(ctx);
        return 0;
    }
    if (id == SIP_TIMER_RM_UPDATE_RESPONSE)
    {
        sipRmUpdateTimeout(ctx);
        return 0;
    }
    switch (static_cast<int32_t>(id))
    {
    case SIP_TIMER_MOBILE_INVITE: return HandleMobileInviteTimeout(ctx);
    case SIP_TIMER_SETUPACK:
        if (ctx->m_lastUceEvent <= UCE_MSGTYPE_SETUPACK)
        {
            HandleUceSideTimeout(ctx);
            return 0;
        }
        CTX_TRACE(ctx, SIP_TRC_DETAIL,
                  "UAGATE:SETUPACK time out msg received after UCE SETUPACK msg, no action required .");
        return 0;
    case SIP_TIMER_ADDRCOMPL:
        if (ctx->m_lastUceEvent != UCE_MSGTYPE_ADDRCOMPL)
            HandleUceSideTimeout(ctx);
        else
            CTX_TRACE(ctx, SIP_TRC_DETAIL,
                      "UAGATE:ADDRCOMPL time out msg received after UCE ADDRCOMPL msg, no action required .");
        return 0;
    case SIP_TIMER_ANSWER:
        if (ctx->m_lastUceEvent != UCE_MSGTYPE_ANSWER || answerNeverSent(ctx))
            HandleUceSideTimeout(ctx);
        else
            CTX_TRACE(ctx, SIP_TRC_DETAIL,
                      "UAGATE:ANSWER time out msg received after UCE ANSWER msg, no action required .");
        return 0;
    case SIP_TIMER_WAITFORPRACK:
    case SIP_TIMER_WAITFOROKPRACK: return HandlePrackTimeout(ctx);
    case SIP_TIMER_WAITFORMEDIA_CNFR: HandleUceSideTimeout(ctx); return 0;
    case SIP_TIMER_RELEASEACK:
        if (ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASEACK)
            HandleReleaseAckTimeout(ctx, msg);
        else
            CTX_TRACE(ctx, SIP_TRC_DETAIL,
                      "UAGATE:Release Ack time out msg received after UCE Release ACK msg, no action required .");
        return 0;
    case SIP_TIMER_HUNGUP:
        answerCallerLeftUnanswered(ctx);
        ctx->sipPerformCleanup(true, true, true);
        return 0;
    case SIP_TIMER_REFERACK:
        CTX_TRACE(ctx, SIP_TRC_INFO, "UAGATE: REFERACK timed out msg received");
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:UAGATE is timeout waiting on response from UCE for the transfer request.");
        HandleTransferTimeout(ctx, id);
        return 0;
    case SIP_TIMER_TRANSFER_COMPLETE:
        CTX_TRACE(ctx, SIP_TRC_INFO, "UAGATE: SIP_TIMER_TRANSFER_COMPLETE timed out msg received");
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:UAGATE is timeout waiting on BYE from Transferor.");
        HandleTransferCompleteTimeout(ctx, id);
        return 0;
    case kTimerDlpRequest: HandleDLPRequestTimeout(ctx); return 0;
    case kTimerCtxInfoReq: HandleCtxInfotReqTimeout(ctx, msg); return 0;
    case SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK: HandleUceMediaCnfrAckTimeout(ctx); return 0;
    case SIP_TIMER_COLLISION:
    case SIP_TIMER_COLLISION_SIM_MWCI:
    case SIP_TIMER_COLLISION_SIM_MEDIA_INFO: HandleCollisionTimeout(ctx, id); return 0;
    default:
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: Unknown timer event received from VYT (tmEventId = %d", id);
        return 0;
    }
}

// ---- transaction, dialog, transport and resource errors -------------------------

namespace
{
// QSIG clear cause of a call whose INVITE timed out (recovery on timer
// expiry).
constexpr uint8_t kQsigCauseTimerExpiry = 102;
// Kinds of the transaction layer's timer records.
constexpr int kTimerB = 1;
constexpr int kTimerF = 5;
constexpr int kTimerH = 7;
// Release reason of a reroute request; the reroute form keeps another one
// (a rejected PSAP call-back) for a release the engine acknowledges.
constexpr int32_t kReleaseReasonReroute = 7;

int timerKind(const cSipEvent* event)
{
    const auto* timer = static_cast<const cSipTimer*>(event->m_data);
    return timer == nullptr ? -1 : static_cast<int>(reinterpret_cast<intptr_t>(timer->m_appTimerType));
}

int HandleFTimerTimeout(cSipContext* ctx)
{
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Last Uce msg Recvd = UCE_MSGTYPE_RELEASE");
        sipSendUceReleaseAck(SIP_TRANSACTION_TIMEOUT, ctx);
        ctx->setCallState(eTerminated, true);
    }
    else if (ctx->getApplKind() == SIP_APPL_QSIG && ctx->m_lastSipEvent == SIP_MSG_BYE)
        ctx->setCallState(eTerminated, true);
    if (ctx->getCallState() == eTerminating)
        ctx->setCallState(eTerminated, true);
    else if (ctx->getCallState() == eFailure)
    {
        // The BYE of a call released towards both sides got no answer, and
        // the engine's RELEASEACK is still to come (a loaded engine is
        // late): no answer is left to wait for, so that acknowledgement
        // ends the call instead of leaving it waiting for the BYE's.
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:BYE unanswered before the engine's RELEASEACK: the RELEASEACK ends the call");
        ctx->m_lastSipEvent = SIP_TRANSACTION_TIMEOUT;
    }
    return 0;
}

int HandleHTimerTimeout(cSipContext* ctx)
{
    if (sipSendReleaseForCode(ctx, 408, 10) != 0)
        return 1;
    if (startOrCleanUp(ctx, SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
        return 1;
    ctx->setCallState(eTerminating, true);
    return 0;
}

const char* ttudReasonName(int32_t reason)
{
    static const char* const names[] = {"ttudPluginError",
                                        "ttudSocketError",
                                        "ttudCacheError",
                                        "ttudIpError",
                                        "ttudInternalError",
                                        "ttudSocketConnecting",
                                        "ttudSocketNotConnected",
                                        "ttudNoPluginError",
                                        "ttudAliasNameError",
                                        "ttudAddPluginError",
                                        "ttudExtractOutMsgError",
                                        "ttudCreateConnectionError",
                                        "ttudNoConnectionError",
                                        "ttudTooManyMsgsQueuedError",
                                        "ttudInterfaceDataError",
                                        "ttudWrongTransportError",
                                        "ttudIPNotPlumbed"};
    return reason >= 0 && reason < static_cast<int32_t>(sizeof names / sizeof names[0]) ? names[reason] : "unknown";
}
} // namespace

// The network call pickup's duration expired: its QSIG application ends it.
int HandleCpuCiscDurationTimeout(cSipContext* ctx)
{
    cSipQsigAppl* qsig = ctx->getApplKind() == SIP_APPL_QSIG ? ctx->getQsigAppl() : nullptr;
    if (qsig == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:Cannot find application. Not able to handle this Event");
        return 1;
    }
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    cSipEvent event;
    event.m_eventId = cSipEvent::eSendRequest;
    event.m_data = &req;
    return qsig->sipqHandleCpuCiscDurationTimeout(event);
}

// A failed INVITE (cause: the SIP status a reroute request carries; a plain
// release is one of a time-out): the call engine gets a RELEASE (or only the
// acknowledgement of its own), the call waits for the RELEASEACK.
namespace
{
// The alarm of a trunk that took no TLS connection names the object class
// and the contact's host in one object part of at most 63 characters.
constexpr const char kTlsAlarmObjectClass[] = "SIP-EP";
constexpr std::size_t kAlarmObjectPartMax = 63;
// Room of the contact host the alarm is made from.
constexpr int kTlsAlarmHostMax = 128;

// The host of the endpoint's first contact binding, read from the binding's
// contact address (the URI the peer is reached at); empty when the
// translation data have no binding for it or its host cannot be read.
std::string firstContactHost(int32_t epId)
{
    sSipContactList list;
    if (!sipContactListOf(epId, list) || list.m_returnCode != XLA::XLA_RC_FOUND || list.m_count < 1)
        return {};
    const XLA::XlaContact& first = list.m_contacts[0];
    const int length = static_cast<int>(::strnlen(first.m_contactUri, sizeof first.m_contactUri));
    sUriOffsets offsets{};
    if (parseNameAddr2Offsets(first.m_contactUri, length, offsets) != 0)
        return {};
    const sUriSpan host = offsets.host;
    if (host.offset < 0 || host.length <= 0 || host.offset + host.length > kTlsAlarmHostMax ||
        host.offset + host.length > length)
        return {};
    return std::string(first.m_contactUri + host.offset, static_cast<std::size_t>(host.length));
}

// A time-out towards a trunk over TLS on an appliance: the operator log
// and, for the trunk's endpoint, the alarm that its first contact took no
// TLS connection. True when the call went over such a trunk.
bool reportTlsTrunkTimeout(cSipContext* ctx)
{
    if (!sipCmnControl.getAsSipAppliance() || ctx->getApplKind() != SIP_APPL_NETELEM)
        return false;
    const cSipDialogBase* dialog = ctx->getApplicationDialog();
    if (dialog == nullptr || dialog->m_transportType != WIB_TT_TLS)
        return false;
    const char* host = dialog->m_xlaContactHost;
    CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Handling a time-out on a TLS trunk to %s", host);
    OpLogReport("uagate", __LINE__, 27, 3, 0x27006F, "Handling a time-out on a TLS trunk to %s", host);
    if (dialog->getEndpointId() == 0)
        return true;
    const std::string contactHost = firstContactHost(dialog->getEndpointId());
    if (contactHost.empty())
        return true;
    const std::string objectHost = contactHost.substr(0, kAlarmObjectPartMax - (sizeof kTlsAlarmObjectClass - 1));
    char text[64 + kTlsAlarmHostMax];
    std::snprintf(text, sizeof text, "Failed to establish a TLS connection to IP Address %s", contactHost.c_str());
    sipRaiseAlarm(217, 39, kTlsAlarmObjectClass, objectHost.c_str(), host, text);
    return true;
}
} // namespace

int HandleBTimerTimeout(cSipContext* ctx, int cause, int rerouteType)
{
    // A trunk over TLS reports the failed connection; a reroute request
    // then carries 77.
    const int rerouteCause = reportTlsTrunkTimeout(ctx) ? 77 : cause;
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
    {
        // The call engine has released already: only its acknowledgement.
        sipSendUceReleaseAck(SIP_TRANSACTION_TIMEOUT, ctx);
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
        return 0;
    }
    // The release is formed before anything else is decided: forming it
    // from the time-out takes the far end that never answered out of the
    // resolver's FQDN maps, also where it is not sent after all (the
    // engine's side is done, or the QSIG side ends the call). Another route
    // (trunk, QSIG gateway) or another contact of the subscriber is asked
    // for with the reroute form and the caller's code; the plain release is
    // always that of a time-out (408).
    const bool reroute = rerouteType != 0;
    static const char* const kRerouteTexts[] = {
        "", "LVL1:Subscriber rerouting flag is set. Send uceRelease with PSTN Reroute Request",
        "LVL1:Gateway rerouting flag is set. Send uceRelease with PSTN Reroute Request",
        "LVL1:Trunk rerouting flag is set. Send uceRelease with Reroute Request"};
    if (rerouteType > 0 && rerouteType <= 3)
        CTX_TRACE(ctx, SIP_TRC_INFO, "%s", kRerouteTexts[rerouteType]);
    cUceRelease rel;
    if (reroute)
        ctx->sipFormReleaseReroute(rel, rerouteType == 1 ? SIP_REROUTE_XLA_ORIG : SIP_REROUTE_ANOTHER_ROUTE, nullptr,
                                   rerouteCause, 0);
    else
        sipFormRelease(ctx, rel, nullptr, 408, 10);
    // A QSIG call this side sent and that got past CALLING is ended on the
    // QSIG side too; a call-independent connection then ends here.
    cSipQsigAppl* qsig = ctx->getApplKind() == SIP_APPL_QSIG ? ctx->getQsigAppl() : nullptr;
    if (qsig != nullptr && qsig->m_outgoing && qsig->m_qsigState > cSipQsigAppl::eQsigCalling)
    {
        cSipQsigFacade facade(*qsig);
        if (!facade.hasRelease())
            facade.sendRelease(kQsigCauseTimerExpiry, 0, nullptr, 0);
        cSipCtxApplRequest req;
        req.m_ctx = ctx;
        req.m_method = "INFO";
        const int raised = sipRaiseOnAppl(ctx, UCE_APPL_RELEASE, &req);
        if (qsig->isCiscCall())
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:SIP-Q : This is a CISC call and clean up should be performed to delete "
                                         "contexts");
            ctx->setCallState(eTerminated, true);
            qsig->setQsigState(cSipQsigAppl::eQsigTerminated);
            ctx->sipPerformCleanup(true, true, true);
            return 0;
        }
        if (raised != 0)
            return raised;
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Last UceEvent= %d, last Sip Event =%d, Last Rcvd Sip Msg =%d, callstate =%d",
              ctx->m_lastUceEvent, ctx->m_lastSipEvent, ctx->m_handledSipEvent, ctx->getCallState());
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASEACK && ctx->getCallState() == eTerminating)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO,
                  "LVL1:HandleBTimerTimeout:: CTX [call_id=%s] has already sent RELACK. starting HANGUP timer",
                  ctx->getCallId());
        // The engine's side is done: the call's bandwidth goes back now, not
        // only with the clean-up after the HUNGUP timer.
        ctx->sipSendReleaseResourceRequest("HandleBTimerTimeout");
        return startOrCleanUp(ctx, SIP_TIMER_HUNGUP, sipControl.m_hungupTimerMs);
    }
    if (!reroute)
    {
        if (sipSendReleaseToUce(ctx, rel, false) != 0)
            return 1;
        if (startOrCleanUp(ctx, SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
            return 1;
        ctx->setCallState(eTerminating, true);
        return 0;
    }
    // The engine does not acknowledge a reroute request.
    const int sent =
        ctx->sipSendReleaseUceMsgRelResource(&rel, static_cast<int>(rel.sendLength()), "HandleBTimerTimeout", 0, 0);
    if (sent != 0)
        return sent;
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    // Only a release the reroute form marks as a reroute request goes
    // unacknowledged; any other (a PSAP call-back refused in emergency
    // routing) waits for the engine's RELEASEACK like a plain one.
    if (!hasParam(rel, UCE_MSGPARAM_EXT1_SIP_REROUTE) || rel.m_internalReleaseReason != kReleaseReasonReroute)
    {
        if (startOrCleanUp(ctx, SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
            return 1;
        ctx->setCallState(eTerminating, true);
        return 0;
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Release for reroute requires no uceRelAck");
    if (ctx->m_lastSipEvent == SIP_MSG_TRYING && ctx->getSipAppl() != nullptr)
    {
        sipSendApplRequest(ctx, "CANCEL", 16);
        ctx->setCallState(eTerminating, true);
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
        return 0;
    }
    const int started = ctx->sipVytTmCreateTimer(SIP_TIMER_HUNGUP, sipControl.m_hungupTimerMs);
    ctx->setCallState(started == 0 ? eTerminating : eTerminated, true);
    return started;
}

static int determineRerouteType(cSipContext* ctx, const cSipEvent* event)
{
    const auto* dialog = event != nullptr ? dynamic_cast<const cSipDialogBase*>(event->m_dialogHandler) : nullptr;
    if (dialog == nullptr)
        return 0;
    // The call was routed to a subscriber's contact that may be rerouted:
    // the engine is asked for the subscriber's other routes.
    if (const cSipDialogHeapBlock* block = dialog->heapBlock();
        block != nullptr && block->m_proxyData != nullptr && block->m_proxyData->m_subReroute)
        return 1;
    // A QSIG gateway that never answered: the engine may route another way.
    if (ctx->getApplKind() == SIP_APPL_QSIG)
    {
        const cSipQsigAppl* qsig = ctx->getQsigAppl();
        return qsig != nullptr && qsig->m_gatewayKind == cSipQsigAppl::eQsigGateway ? 2 : 0;
    }
    // A trunk call's INVITE that no hop answered may take another route.
    if (ctx->getApplKind() == SIP_APPL_NETELEM && dialog->getDialogState() < DIALOG_CONFIRMED)
        return 3;
    return 0;
}

namespace
{
// The engine was just told of the time-out (RELEASE, cause 408): the far end
// of the answered call is told as well, with a BYE; the engine's side is
// done with the RELEASE just sent. The call then ends on the BYE's answer or
// time-out and the engine's RELEASEACK, whichever comes last.
void byeAfterTheTimeoutsRelease(cSipContext* ctx)
{
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    sipSendApplRequest(ctx, "BYE", 0);
    ctx->setCallState(eFailure, true);
    ctx->m_lastSipEvent = SIP_MSG_200OK;
}
} // namespace

int sipHandleTxTimeout(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    const auto* event = static_cast<const cSipEvent*>(msg);
    if (ctx == nullptr || event == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR (%s:%d): sipMethodTxTimeout: NULL Context/Event Pointer.", __FILE_NAME__,
                  __LINE__);
        return 0;
    }
    const int kind = timerKind(event);
    // The engine released the call while this leg's own re-INVITE was out
    // and the re-INVITE was cancelled: neither it nor the CANCEL was
    // answered. The dialog is still confirmed, so it ends with BYE (RFC 3261
    // 14.1), whose answer or time-out acknowledges the engine's RELEASE;
    // ended here without one, the phone would keep the call.
    if ((kind == kTimerB || kind == kTimerF) && ctx->getCallState() == eMediaModifyTerminating &&
        ctx->getSipAppl() != nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:INFO: the cancelled re-INVITE got no answer: the dialog ends with BYE");
        const int sent = sipSendApplRequest(ctx, "BYE", 0);
        ctx->setCallState(eTerminating, true);
        return sent;
    }
    switch (kind)
    {
    case -1: CTX_TRACE(ctx, SIP_TRC_ERROR, "Wrong Timer event"); return 0;
    case kTimerB: {
        if (sipDlpInterfaceOf(ctx) != nullptr)
        {
            // The INVITE went to a route a number-to-URI query chose: the
            // next one is tried; with none left the engine gets the
            // look-up's release code and the call ends here.
            CTX_TRACE(ctx, SIP_TRC_INFO, "ENUM QUERY REROUTE");
            const int next = ctx->sendInviteToNextRouteAfterEnumQuery();
            if (next != 0)
            {
                ctx->setCallState(sipState(eCalling, eDlpBlocked), false);
                const int code = sipDlpInterfaceMake(ctx).m_cause;
                ctx->SendReleaseToUce(code, 0, false, nullptr, 0);
                ctx->setCallState(eTerminated, true);
                ctx->sipPerformCleanup(true, true, true);
            }
            return next;
        }
        // This leg's own re-INVITE in the answered call got no answer at
        // all: the engine is told, and the dialog ends with BYE (RFC 3261
        // 12.2.1.2). Released towards the engine alone, the call would be
        // gone here while the phone keeps it.
        if (ctx->getCallState() == eMediaModify && ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASE)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:INFO: the re-INVITE got no answer: the call is released with BYE");
            // The re-INVITE went on the call's dialog, so that dialog is
            // confirmed; it is not looked up (only a leg that took its
            // INVITE keeps it as the application dialog).
            if (HandleBTimerTimeout(ctx, 408, 0) == 0 && ctx->getSipAppl() != nullptr)
                byeAfterTheTimeoutsRelease(ctx);
            return 0;
        }
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:INFO: B timer expired. Release the A side of the call leg");
        // A reroute carries the time-out (504); the plain release 408.
        const int rerouteType = determineRerouteType(ctx, event);
        HandleBTimerTimeout(ctx, rerouteType == 0 ? 408 : 504, rerouteType);
        return 0;
    }
    case kTimerF:
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:INFO: F timer expired. Release the A side of the call leg");
        HandleFTimerTimeout(ctx);
        return 0;
    case kTimerH:
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:INFO: H timer expired. Release the A side of the call leg");
        HandleHTimerTimeout(ctx);
        return 0;
    default:
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROr (%s:%d): Unknown Tx timer expiry event rcvd in Appl.", __FILE_NAME__,
                  __LINE__);
        return 0;
    }
}

int sipHandleDialogTimeout(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    const auto* event = static_cast<const cSipEvent*>(msg);
    if (ctx == nullptr || event == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR (%s:%d): sipHandleDialogTimeout: NULL Context/Event Pointer.", __FILE_NAME__,
                  __LINE__);
        return 0;
    }
    if (timerKind(event) != kTimerB)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROr (%s:%d): Unknown Dialog timer expiry event rcvd in Appl.", __FILE_NAME__,
                  __LINE__);
        return 0;
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:INFO: B timer expired. Release the B side of the call leg");
    HandleBTimerTimeout(ctx, 408, 0);
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    const cSipDialogBase* dialog = appl != nullptr ? ctx->getApplicationDialog() : nullptr;
    if (appl == nullptr)
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Cannot find application - not sending BYE");
    else if (dialog == nullptr)
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1: %s", "Dialog not found - not sending BYE");
    else if (dialog->getDialogState() != DIALOG_CONFIRMED)
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1: %s", "Dialog not confirmed - not sending BYE");
    else
    {
        CTX_TRACE(ctx, SIP_TRC_INFO,
                  "LVL1:INFO: B timer expired and dialog is in confirmed state. Release the A side of the call leg");
        byeAfterTheTimeoutsRelease(ctx);
    }
    return 0;
}

int handleTransportError(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    const auto* event = static_cast<const cSipEvent*>(msg);
    if (ctx == nullptr || event == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleTransportError: NULL Context/Event Pointer.");
        return 1;
    }
    if (event->m_data == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "handleTransportError: NULL ttud error msg pointer.");
        return 1;
    }
    int32_t messageId = 0;
    int32_t reason = 0;
    std::memcpy(&messageId, event->m_data, sizeof messageId);
    std::memcpy(&reason, static_cast<const char*>(event->m_data) + 8, sizeof reason);
    CTX_TRACE(ctx, SIP_TRC_ERROR, "sipCtx=%p, pTtudError=%p, errorReason=%d(%s), messageId=%d(%s)",
              static_cast<void*>(ctx), event->m_data, reason, ttudReasonName(reason), messageId,
              sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(messageId)));
    const int32_t state = ctx->getCallState();
    switch (messageId)
    {
    case SIP_MSG_TYPE_INVITE:
    {
        // As timer B: a trunk or a reroutable contact may take another
        // route (a failed re-INVITE carries 16, an INVITE the time-out).
        const int rerouteType = determineRerouteType(ctx, event);
        HandleBTimerTimeout(ctx, rerouteType == 0 ? 408 : state == eMediaModify ? 16 : 504, rerouteType);
        return 0;
    }
    case SIP_MSG_TYPE_BYE:
    case SIP_MSG_TYPE_CANCEL:
    {
        if (state != eTerminating)
            return 0;
        int result = 0;
        if (ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASEACK)
            result = sipSendUceReleaseAck(SIP_TRANSPORT_ERROR, ctx);
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
        return result;
    }
    case SIP_MSG_TYPE_ACK:
    case SIP_MSG_TYPE_UPDATE:
        if (messageId == SIP_MSG_TYPE_ACK && state == eCompleted)
            return 0;
        if (ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASE)
        {
            if (sipSendReleaseForCode(ctx, 408, 2) != 0)
                return 1;
            if (startOrCleanUp(ctx, SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
                return 1;
        }
        ctx->setCallState(eFailure, true);
        return 0;
    case SIP_MSG_TYPE_NOTIFY:
        if (state == eTerminating)
            ctx->sipPerformCleanup(true, true, true);
        return 0;
    default:
        if (messageId == 100 && ctx->m_lastUceEvent == UCE_MSGTYPE_SETUP)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "Cannot Release call because setup was sent but setupAck was not received yet. Ignore for now.");
            return 0;
        }
        // The call's release procedure (its RELEASE under the RELEASEACK
        // supervision); the call then only waits for the network's last
        // transactions.
        ctx->SendReleaseToUce(503, 0, false, nullptr, 0);
        ctx->setCallState(eTerminated, true);
        return startOrCleanUp(ctx, SIP_TIMER_HUNGUP, sipControl.m_releaseAckTimerMs);
    }
}

int handleResourceError(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR - NULL context pointer");
        return 1;
    }
    const auto* event = static_cast<const cSipEvent*>(msg);
    CTX_TRACE(ctx, SIP_TRC_INFO, "Received resource error event %d, sipCtx=%p",
              event != nullptr ? event->m_eventId : 0, static_cast<void*>(ctx));
    // The release procedure: the RELEASE, then the wait for its RELEASEACK,
    // which frees the call (a RELEASE alone left it in Initial for good).
    ctx->SendReleaseToUce(503, 0, false, nullptr, 0);
    return 0;
}
