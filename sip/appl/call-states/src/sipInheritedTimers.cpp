// The rules for the call timers a process inherits, and their recovery at
// start (see sipInheritedTimers.h).
#include "sipInheritedTimers.h"

#include <algorithm>
#include <cstdlib>

#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDynShmData.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipMsgIds.h"
#include "sipShm.h"
#include "sipShmTable.h"
#include "sipTrace.h"
#include "sipUtils.h"

namespace sipInherited {
namespace {
// Error number of a check whose timer the service does not have.
constexpr int kVytTimerGone = 22;
// Call-local timer ids: a context request for a queued REFER, the
// partner's context information before a pick-up, a number look-up.
constexpr int32_t kTimerContextReq = 124;
constexpr int32_t kTimerDlpRequest = 138;
constexpr int32_t kTimerCtxInfoReq = 150;
// The wait for the bandwidth manager's answer to a release, and the upper
// bound of a glare retry's wait (RFC 3261 14.1: up to 4 s).
constexpr int32_t kRmReleaseAnswerMs = 4000;
constexpr int32_t kGlareRetryMaxMs = 4000;

int32_t engineAnswerMs() { return sipControl.m_uceGenericTimerMs; }
int32_t transactionMs() { return 64 * sipCmnControl.getT1(); }
int32_t mediaConfirmAckMs() { return 60 * sipCmnControl.getT1(); }
int32_t prackMs() { return sipCmnControl.getT2(); }
int32_t releaseAckMs() { return sipControl.m_releaseAckTimerMs; }
int32_t hungupMs() { return sipControl.m_hungupTimerMs; }
int32_t mtpHoldMs() { return sipControl.m_start.mtpTimeoutValue; }
int32_t rmReleaseMs() { return kRmReleaseAnswerMs; }
int32_t glareRetryMs() { return kGlareRetryMaxMs; }
int32_t mobileInviteMs() { return sipControl.m_start.mobileInviteTimeout; }

const sSipInheritedTimerRule kRules[] = {
    // Waits for the engine: its expiry releases or answers from the context.
    {SIP_TIMER_SETUPACK, eSipTimerRestarted, engineAnswerMs,
     "engine's set-up acknowledgement"},
    {SIP_TIMER_SETUPCONFIRM, eSipTimerRestarted, engineAnswerMs,
     "engine's set-up confirmation"},
    {SIP_TIMER_ADDRCOMPL, eSipTimerRestarted, transactionMs,
     "engine's address complete"},
    {SIP_TIMER_ANSWER, eSipTimerRestarted, transactionMs, "answer"},
    {SIP_TIMER_WAITFORMEDIA_CNFR, eSipTimerRestarted, engineAnswerMs,
     "engine's media confirmation"},
    {SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK, eSipTimerRestarted, mediaConfirmAckMs,
     "engine's media acknowledgement"},
    {SIP_TIMER_REFERACK, eSipTimerRestarted, engineAnswerMs,
     "engine's transfer answer"},
    {SIP_TIMER_TRANSFER_COMPLETE, eSipTimerRestarted, engineAnswerMs,
     "transferor's BYE"},
    {SIP_TIMER_RELEASE_SILM, eSipTimerRestarted, engineAnswerMs,
     "release of a silent monitor"},
    {SIP_TIMER_RELEASEACK, eSipTimerRestarted, releaseAckMs,
     "engine's release acknowledgement"},
    // The call's end.
    {SIP_TIMER_HUNGUP, eSipTimerRestarted, hungupMs, "hang-up"},
    {SIP_TIMER_BYE, eSipTimerRestarted, transactionMs, "challenged BYE"},
    {SIP_TIMER_ACK, eSipTimerRestarted, transactionMs, "caller's ACK of the 200"},
    // A PRACK wait: its expiry unblocks the call's state.
    {SIP_TIMER_WAITFORPRACK, eSipTimerRestarted, prackMs, "PRACK"},
    {SIP_TIMER_WAITFOROKPRACK, eSipTimerRestarted, prackMs,
     "answer to the PRACK"},
    // Media: the dummy hold answer is renegotiated; the engine's media
    // request is simulated again from the context.
    {SIP_TIMER_MTP_HOLD, eSipTimerRestarted, mtpHoldMs,
     "hold through a transcoding point"},
    {SIP_TIMER_COLLISION_SIM_MWCI, eSipTimerRestarted, glareRetryMs,
     "glare retry of the engine's media request"},
    {SIP_TIMER_RM_RELEASE_RESPONSE, eSipTimerRestarted, rmReleaseMs,
     "bandwidth release answer"},
    // A keyset call's wait for a mobile client's answer: its expiry stops
    // the INVITE's retransmissions on the call's dialogs, cancels the
    // remaining contacts and times the call out, all from the shared
    // application, dialogs and context.
    {SIP_TIMER_MOBILE_INVITE, eSipTimerRestarted, mobileInviteMs,
     "mobile client's answer"},
    // Ended: the message the expiry would send again or run lived in the
    // ended process's memory (freed with it at start).
    {SIP_TIMER_COLLISION, eSipTimerEnded, nullptr,
     "glare retry: the held media information is gone"},
    {SIP_TIMER_COLLISION_SIM_MEDIA_INFO, eSipTimerEnded, nullptr,
     "glare retry: the held trunk request is gone"},
    {kTimerContextReq, eSipTimerEnded, nullptr,
     "partner context request: the queued REFER is gone"},
    {kTimerCtxInfoReq, eSipTimerEnded, nullptr,
     "partner context information: the held set-up is gone (the set-up "
     "supervision answers the caller)"},
    {kTimerDlpRequest, eSipTimerEnded, nullptr,
     "number look-up: its request is gone"},
    {SIP_TIMER_PARTNER_COPY, eSipTimerEnded, nullptr,
     "caller's 200 held for the partner's copy: the held 200 is gone (the "
     "call waits for its ACK as one inherited answered)"},
};
} // namespace
} // namespace sipInherited

const sSipInheritedTimerRule *sipInheritedTimerRule(int32_t timer) {
  for (const sSipInheritedTimerRule &rule : sipInherited::kRules)
    if (rule.m_timer == timer)
      return &rule;
  return nullptr;
}

bool sipTimerLostWithTheProcess(const VytTmTimerId &id) {
  VytTmTimerInfo_t *info = nullptr;
  const VytResult_t rc = VytTmCheckTimer(&id, &info);
  std::free(info);
  return rc != VytSuccess && ___VytErrno == sipInherited::kVytTimerGone;
}

sSipInheritedTimerCounts sipRecoverLostCallTimers(cSipContext *ctx) {
  sSipInheritedTimerCounts counts;
  if (ctx == nullptr)
    return counts;
  for (const tSipTimer &slot : ctx->m_timers) {
    const int32_t timer = slot.m_type;
    if (timer == SIP_TIMER_UNDEFINED || !sipTimerLostWithTheProcess(slot.m_id))
      continue;
    const auto id = static_cast<eSipMsgId>(timer);
    const sSipInheritedTimerRule *rule = sipInheritedTimerRule(timer);
    // The slot is freed either way (the cancel of a timer the service
    // does not have only forgets it).
    ctx->sipVytTmCancelTimer(id);
    if (rule != nullptr && rule->m_fate == eSipTimerRestarted &&
        rule->m_durationMs != nullptr) {
      const int32_t ms = rule->m_durationMs();
      if (ctx->sipVytTmCreateTimer(id, ms) == 0) {
        ++counts.m_restarted;
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "LVL1:Timer %d(%s) of inherited call %s (%s) lost: "
                       "started again, %d ms",
                       timer, getString(id), ctx->getCallId(), rule->m_why, ms);
        continue;
      }
      SIP_CALL_TRACE(
          SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
          "LVL1:Timer %d(%s) of inherited call %s lost and not started again",
          timer, getString(id), ctx->getCallId());
    }
    if (timer == sipInherited::kTimerContextReq)
      ctx->m_localBits =
          static_cast<uint8_t>(ctx->m_localBits & ~CTXL_WAIT_PARTNER_CONTEXT);
    ++counts.m_ended;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "LVL1:Timer %d(%s) of inherited call %s lost: ended (%s)",
                   timer, getString(id), ctx->getCallId(),
                   rule != nullptr ? rule->m_why : "no rule");
  }
  return counts;
}

sSipInheritedTimerCounts sipRecoverLostLineTimers(cSipLineApp* line)
{
    sSipInheritedTimerCounts counts;
    if (line == nullptr || line->lineReservationTime == 0 ||
        !sipTimerLostWithTheProcess(line->m_reservationTimerId))
        return counts;
    const int64_t lengthMs = static_cast<int64_t>(cSipLineApp::readLineReservationTimerValue(line->getKey())) * 1000;
    const int64_t elapsedMs = (static_cast<int64_t>(g_sip_time) - line->lineReservationTime) * 1000;
    const auto leftMs = static_cast<int32_t>(std::clamp<int64_t>(lengthMs - elapsedMs, 1, INT32_MAX));
    if (!sipVytTmCreateFastTimer(SIP_TIMER_KEYSET_LINE_RESERVATION, leftMs, line->m_reservationTimerId, nullptr,
                                 line->getKey(), true))
    {
        ++counts.m_restarted;
        SIP_TRACE(SIP_TRC_INFO, "LVL1:Reservation timer of line %s lost with the ended process: started again, %d ms",
                  line->getKey(), leftMs);
        return counts;
    }
    // Without a timer the reservation would hold the line for good: it
    // ends now, as its expiry would have.
    ++counts.m_ended;
    SIP_TRACE(SIP_TRC_ERROR, "LVL1:Reservation timer of line %s lost and not started again: the reservation ends",
              line->getKey());
    line->processLineReservationTimeout();
    return counts;
}

sSipInheritedTimerCounts sipRecoverLostKeysetCallTimers(cSipKeysetLineCall* call)
{
    sSipInheritedTimerCounts counts;
    if (call == nullptr)
        return counts;
    if (call->m_primeLineTimerRunning && sipTimerLostWithTheProcess(call->m_primeLineTimerId))
    {
        call->m_primeLineTimerRunning = false;
        call->m_primeLineTimerId = VytTmTimerId{};
        ++counts.m_ended;
        SIP_TRACE(SIP_TRC_INFO,
                  "LVL1:Prime line timer of keyset call %s lost with the ended process: ended (the set-up for the "
                  "secondary devices is gone)",
                  call->getKey());
    }
    if (call->m_mobileInviteTimerRunning == 1 && sipTimerLostWithTheProcess(call->m_mobileInviteTimerId))
    {
        const sSipInheritedTimerRule* rule = sipInheritedTimerRule(SIP_TIMER_MOBILE_INVITE);
        cSipContext* ctx = call->getCallContext();
        call->m_mobileInviteTimerRunning = 0;
        call->m_mobileInviteTimerId = VytTmTimerId{};
        // Its expiry reaches the call through the context: without one the
        // wait cannot be started again (the set-up supervision ends the call).
        const int32_t ms = rule != nullptr && rule->m_fate == eSipTimerRestarted && rule->m_durationMs != nullptr
                               ? rule->m_durationMs()
                               : 0;
        if (ms > 0 && ctx != nullptr &&
            !sipVytTmCreateFastTimer(SIP_TIMER_MOBILE_INVITE, ms, call->m_mobileInviteTimerId, ctx, nullptr, true))
        {
            call->m_mobileInviteTimerRunning = 1;
            ++counts.m_restarted;
        }
        else
            ++counts.m_ended;
        SIP_TRACE(SIP_TRC_INFO, "LVL1:Mobile INVITE timer of keyset call %s lost with the ended process: %s",
                  call->getKey(), call->m_mobileInviteTimerRunning == 1 ? "started again" : "ended");
    }
    if (call->m_deflectTimerRunning && sipTimerLostWithTheProcess(call->m_deflectTimerId))
    {
        call->m_deflectTimerRunning = false;
        call->m_deflectTimerId = VytTmTimerId{};
        call->setKeysetDeflectTransactionsTimer();
        if (call->m_deflectTimerRunning)
            ++counts.m_restarted;
        else
            ++counts.m_ended;
        SIP_TRACE(SIP_TRC_INFO, "LVL1:Deflect transactions timer of keyset call %s lost with the ended process: %s",
                  call->getKey(), call->m_deflectTimerRunning ? "started again" : "not started again");
    }
    return counts;
}

sSipInheritedTimerCounts sipRecoverLostKeysetTimers()
{
    sSipInheritedTimerCounts counts;
    if (pSipDynShmData == nullptr)
        return counts;
    const auto add = [&counts](const sSipInheritedTimerCounts& one) {
        counts.m_restarted += one.m_restarted;
        counts.m_ended += one.m_ended;
    };
    const bool locked = !cSipShmData::lockLineApp();
    if (cSipShmKeyedPool<cSipLineApp>* lines = pSipDynShmData->m_lineApp; lines != nullptr && lines->attached())
        for (int index = 0; index < lines->pool().capacity(); ++index)
            if (lines->pool().freeList().IsInUse(index))
                add(sipRecoverLostLineTimers(lines->pool().GetClassPtr(index)));
    if (cSipShmKeyedPool<cSipKeysetLineCall>* calls = pSipDynShmData->m_keyset; calls != nullptr && calls->attached())
        for (int index = 0; index < calls->pool().capacity(); ++index)
            if (calls->pool().freeList().IsInUse(index))
                add(sipRecoverLostKeysetCallTimers(calls->pool().GetClassPtr(index)));
    if (locked)
        cSipShmData::unlockLineApp();
    return counts;
}
