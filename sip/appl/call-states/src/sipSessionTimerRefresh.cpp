// The session timer's timers (refresh, expiry, wait for the answer to an
// own refresh), the refresh by UPDATE or re-INVITE, the answers to it and
// the release of a call whose session expired.
#include "sipSessionTimer.h"
#include "sipUceMsg.h"
#include "UceMultiWayCallInfo.h"

#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShm.h"
#include "sipEvent.h"
#include "sipJitter.h"
#include "sipQMessageDelete.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipThreadTimer.h"
#include "sipThreads.h"
#include "sipToken.h"
#include "sipTransactionBase.h"
#include "sipTrace.h"
#include "sipUph.h"
#include "sipUtils.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

cQuvTimer* gSessionTimers = nullptr;

namespace
{
constexpr uint32_t kRetryQueueMs = 1000;

// What a timer carries: the record, the id the timer had when this side
// stored it (a later start, or a stop, changes the stored id, so a message
// of an earlier timer is recognised as late) and the id of the call's
// context then. The timer list hands the ids of timers that ran out to
// new timers again, and the pool the session-timer records of ended calls
// to new calls: the context's id tells the expiry of an ended call from
// the next call's timer under the same record and id.
class cSessionTimerMsgData : public cSipMsgOwned
{
public:
    t_SessionTimerData m_rec{};
    uint32_t m_timerId = 0;
    uint8_t m_context[sizeof sCommonContextId::contextName] = {};
};

// The id of the session's call context now (all zero without one).
void contextIdOf(const cSipSessionTimer& st, uint8_t (&out)[sizeof sCommonContextId::contextName])
{
    std::memset(out, 0, sizeof out);
    if (const cSipContext* ctx = st.getContext())
        std::memcpy(out, ctx->m_sourceContext.contextName, sizeof out);
}

cSessionTimerMsgData* msgDataOf(sip_msg_struct_t* msg)
{
    return msg != nullptr ? dynamic_cast<cSessionTimerMsgData*>(msg->m_object1) : nullptr;
}

// A session timer's record still pending when the timer list ends goes
// with its delete (it was made with new and owns its data).
void releaseTimerMessage(void* data)
{
    delete static_cast<sip_msg_struct_t*>(data);
}

std::atomic<int> gDelayCounter{10};

// The dialog's client transaction of that method, or null.
cSipTransactionBase* clientTransaction(const cSipDialogBase* dialog, const char* method, int32_t type)
{
    cSipTransactionBase* tx = dialog != nullptr ? dialog->findTransactionByMethod(method) : nullptr;
    return tx != nullptr && tx->m_txType == type ? tx : nullptr;
}

// The random part of a restarted refresh: 20 to 29 seconds.
int randomRefreshExtra()
{
    return sipJitterBetween(20, 29);
}

// The pool index of a record (-1 outside the pool).
int poolIndexOf(const cSipSessionTimer* st)
{
    cDynShm<cSipSessionTimer>* pool = cDynShmPoolOf<cSipSessionTimer>::s_pool;
    return pool != nullptr ? pool->GetClassIndex(st) : -1;
}

// A request of the call through its application: 0 handed over, 1 not.
int sendRequest(cSipContext* ctx, cSipDialogBase* dialog, const char* method, bool refresh, bool withSdp)
{
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
        return 1;
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_dialog = dialog;
    req.m_method = method;
    if (refresh)
        req.m_flags |= cSipCtxApplRequest::FLAG_SESSION_REFRESH;
    if (withSdp)
        req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    generateAndProcessEvent(appl, std::string(method) == "ACK" ? cSipEvent::eSendRequestAck : cSipEvent::eSendRequest,
                            &req);
    return 0;
}

void setOfferAnswer(cSipContext* ctx, uint32_t state)
{
    ctx->m_bits.m_offerAnswerState = state;
    ctx->m_bits.m_offerExpected = 0;
}
constexpr uint32_t kOaNotExchanged = 0;
constexpr uint32_t kOaSentPending = 1;
constexpr uint32_t kOaRcvdPending = 2;
constexpr uint32_t kOaExchanged = 3;

bool terminatingState(int32_t state) { return state == eTerminating || state == eTerminated; }

// The QSIG record of a QSIG call whose connection is call-independent
// (call-back, message waiting, network pickup); null otherwise.
const cSipQsigAppl* refreshCiscQsigOf(const cSipContext* ctx)
{
    const cSipQsigAppl* qsig = ctx != nullptr ? ctx->getQsigAppl() : nullptr;
    if (qsig == nullptr)
        return nullptr;
    const int32_t type = qsig->m_callType;
    return type == cSipQsigAppl::eQsigCallCallback || type == cSipQsigAppl::eQsigCallMwi ||
                   type == cSipQsigAppl::eQsigCallNwCpu
               ? qsig
               : nullptr;
}

// A media change of the call's own without offer: the application follows
// it in its own state (a basic call application takes the 200 OK that
// carries the far end's offer as the answer of a media change, not as a
// repeat of the call's answer), and peers that keep their ICE candidates
// without an updated offer get the exchange fixed up.
void enterMediaModifyWithoutOffer(cSipContext* ctx)
{
    if (sipCmnControl.m_iceInterworking && sipCmnControl.m_iceNoUpdatedOffer)
        ctx->m_bits.m_oaFixup = 1;
    if (cSipQsigAppl* qsig = ctx->getQsigAppl(); qsig != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Setting Qsig state to eMediaModify.");
        qsig->setQsigState(cSipQsigAppl::eQsigMediaModify);
        // A secure-path gateway sends its secure-path request with the
        // offer that the re-INVITE fetches, unless the exchange is blocked
        // in an interworking call.
        const cSipQsigFacade facade(*qsig);
        if (qsig->m_sipqV2 && !(facade.isSpeBlocked() && facade.isInterworking()))
            qsig->setSpeState(cSipQsigAppl::eSpeInvToSend);
        return;
    }
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl != nullptr && ctx->getApplKind() == SIP_APPL_BASIC_CALL)
    {
        appl->setCallState(APPL_CALL_MEDIA_MODIFY);
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Setting call state to eMediaModify.");
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Durations and the delay counter

int cSipSessionTimer::sipSessionTimerCalculation(int interval, int kind)
{
    if (kind == 3)
        return interval > 0 ? interval : 0;
    if (kind == SESSION_TIMER_REFRESHER || kind == SESSION_TIMER_EXPIRY)
        return ::sipSessionTimerCalculation(interval, static_cast<eSessionTimerType>(kind));
    return 0;
}

int cSipSessionTimer::generateDelay(int increment)
{
    int current = gDelayCounter.load();
    int next = 0;
    do
    {
        next = current + increment;
        if (next >= 21)
            next -= 11;
    } while (!gDelayCounter.compare_exchange_weak(current, next));
    return next;
}

// ---------------------------------------------------------------------------
// Starting and stopping

void cSipSessionTimer::sipStartTimerByAddingTimeOutStructure(t_SessionTimerData* rec, int duration)
{
    cSipContext* ctx = getContext();
    const int base = duration >= 1 ? duration : m_sessionMinExpires;
    int seconds = sipSessionTimerCalculation(base, static_cast<int>(rec->m_type));
    const int64_t now = g_sip_time;
    if (m_sessionTimerStartTime <= 0)
        m_sessionTimerStartTime = now;
    else
    {
        int64_t remaining = m_sessionTimerStartTime + seconds - now;
        if (remaining < 1)
            remaining = 1;
        seconds = static_cast<int>(remaining);
        SIP_TRACE(SIP_TRC_INFO, "Restart/Failover -- Session Timer eType[%d], largeConfLeg[%d], Remaing Time[%d]",
                  static_cast<int>(rec->m_type), ctx != nullptr ? static_cast<int>(ctx->m_bits.m_largeConfCall) : 0,
                  seconds);
        // A refresh this side owes after a switch-over is spread over some
        // seconds, unless the peer spoke last and will refresh itself, or
        // the call is a large-conference leg whose set-up marked it a
        // conference: such a leg refreshes when its remainder runs out.
        const cSipDialogBase* dialog = m_dialog.isNull() ? nullptr : getDialog();
        const bool largeConferenceLeg =
            ctx != nullptr && ctx->m_bits.m_largeConfCall != 0 && ctx->m_bits.m_setupConference != 0;
        if (rec->m_type == SESSION_TIMER_REFRESHER && m_updateMethodSesRefresh == 0 && !largeConferenceLeg &&
            dialog != nullptr && !dialog->isLastRequestFromPeer())
        {
            const int extra = randomRefreshExtra();
            seconds = seconds <= INT_MAX - extra ? seconds + extra : INT_MAX;
        }
    }
    if (seconds < 1 || gSessionTimers == nullptr)
    {
        delete rec;
        return;
    }
    if (m_timerId != 0)
        sipRemoveSessionTimerData(m_timerId);

    auto* data = new cSessionTimerMsgData;
    data->m_rec = *rec;
    delete rec;
    contextIdOf(*this, data->m_context);
    auto* msg = new sip_msg_struct_t(nullptr, 0, ctx != nullptr ? static_cast<int>(ctx->getTraceId()) : 0,
                                     ctx != nullptr && ctx->isCallTraced());
    msg->m_object1 = data;
    // The timer list counts in 32-bit milliseconds: an interval beyond that
    // (a peer may ask for any Session-Expires) is held at the longest timer
    // instead of wrapping into a short one.
    const uint64_t ms = std::min<uint64_t>(static_cast<uint64_t>(seconds) * 1000u, UINT32_MAX);
    m_timerId = gSessionTimers->addTimer(static_cast<uint32_t>(ms), SIP_SESSION_TIMEOUT_MSG, msg,
                                         sipSessionTimerTimeoutCallback, releaseTimerMessage);
    // Written for every start, so that a timer the list refused shows as
    // "Timer Added[0x0]".
    SIP_TRACE(SIP_TRC_INFO,
              "SESSION TIMER: Call-ID[%s], Timer Added[0x%x], %s[%s], Interval[%d]Sec \n System Start Time[%d]Sec",
              ctx != nullptr ? ctx->getCallId() : "", m_timerId, data->m_rec.m_type == 1 ? "Refresh" : "Expire",
              m_sessionRefresher == eSESSION_REFRESHER_UAC ? "UAC" : "UAS", seconds,
              static_cast<int>(m_sessionTimerStartTime));
    if (m_timerId == 0)
    {
        delete msg;
        return;
    }
    data->m_timerId = m_timerId;
}

namespace
{
// A timer record for the session timer, or null (traced) in a state that
// starts none.
t_SessionTimerData* newTimerRecord(cSipSessionTimer& st, cSipContext* ctx)
{
    if (ctx != nullptr && terminatingState(ctx->getCallState()))
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "SESSION TIMER: Not starting refresh timer. call-state is TERMINATING or TERMINATED");
        return nullptr;
    }
    auto* rec = new t_SessionTimerData{};
    rec->m_index = static_cast<uint32_t>(poolIndexOf(&st));
    rec->m_threadIndex = ctx != nullptr ? static_cast<uint64_t>(ctx->getThreadId()) : 0;
    return rec;
}
} // namespace

void cSipSessionTimer::sipConstructAndStartSessionTimer(int duration)
{
    cSipContext* ctx = getContext();
    t_SessionTimerData* rec = newTimerRecord(*this, ctx);
    if (rec == nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: getUaType=%d, getSessionTimerType=%d", m_uaType, m_sessionTimerType);
    bool refresh = false;
    switch (m_sessionRefresher)
    {
    case eSESSION_REFRESHER_NONE:
        m_sessionRefresher = m_uaType == eSESSION_UA_UAS ? eSESSION_REFRESHER_UAS : eSESSION_REFRESHER_UAC;
        refresh = true;
        break;
    case eSESSION_REFRESHER_UAS: refresh = m_uaType == eSESSION_UA_UAS && m_sessionTimerType <= 2; break;
    case eSESSION_REFRESHER_UAC: refresh = m_uaType == eSESSION_UA_UAC && m_sessionTimerType <= 1; break;
    default: break;
    }
    if (refresh)
    {
        rec->m_type = SESSION_TIMER_REFRESHER;
        m_sessionTimerType = SESSION_TIMER_REFRESHER;
        sipStartTimerByAddingTimeOutStructure(rec, duration);
    }
    else
    {
        rec->m_type = SESSION_TIMER_EXPIRY;
        m_sessionTimerType = SESSION_TIMER_EXPIRY;
        sipStartTimerByAddingTimeOutStructure(rec, 0);
    }
}

void cSipSessionTimer::sipConstructAndReStartSessionTimer()
{
    t_SessionTimerData* rec = newTimerRecord(*this, getContext());
    if (rec == nullptr)
        return;
    if (m_sessionTimerType == SESSION_TIMER_REFRESHER)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Setting REFRESH timer type");
        rec->m_type = SESSION_TIMER_REFRESHER;
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Setting EXPIRES timer type");
        rec->m_type = SESSION_TIMER_EXPIRY;
    }
    sipStartTimerByAddingTimeOutStructure(rec, 0);
}

void cSipSessionTimer::sipRestartSessionTimer()
{
    sipConstructAndReStartSessionTimer();
    SessionRefreshSent = false;
}

void cSipSessionTimer::startSessionExpireTimer()
{
    if (m_timerId != 0)
        sipRemoveSessionTimerData(m_timerId);
    auto* rec = new t_SessionTimerData{};
    cSipContext* ctx = getContext();
    rec->m_type = 3;
    rec->m_index = static_cast<uint32_t>(poolIndexOf(this));
    rec->m_threadIndex = ctx != nullptr ? static_cast<uint64_t>(ctx->getThreadId()) : 0;
    sipStartTimerByAddingTimeOutStructure(rec, 0);
}

void cSipSessionTimer::stopSessionExpireTimer()
{
    if (m_timerId != 0)
        sipRemoveSessionTimerData(m_timerId);
    m_sessionTimerStartTime = 0;
}

void cSipSessionTimer::sipRemoveSessionTimerData(uint32_t timerId)
{
    if (timerId != 0 && gSessionTimers != nullptr)
    {
        auto* msg = static_cast<sip_msg_struct_t*>(gSessionTimers->removeTimer(timerId, true));
        if (msg != nullptr)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "SESSION TIMER: deallocate session timer private data ");
            delete msg;
        }
    }
    m_timerId = 0;
}

int cSipSessionTimer::sipPerformSessionTimerCleanup()
{
    stopSessionExpireTimer();
    cDynShm<cSipSessionTimer>* pool = cDynShmPoolOf<cSipSessionTimer>::s_pool;
    cDynShmPtr handle;
    handle.m_index = poolIndexOf(this);
    if (pool == nullptr || pool->Free(handle) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uagate Unable to free SipSessionTimer Instance");
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Expiry

void cSipSessionTimer::sipSessionTimerTimeoutCallback(unsigned msgId, unsigned timerId, void* data)
{
    (void)timerId;
    auto* msg = static_cast<sip_msg_struct_t*>(data);
    cSessionTimerMsgData* d = msgDataOf(msg);
    if (d == nullptr)
    {
        delete msg;
        return;
    }
    const uint64_t thread = d->m_rec.m_threadIndex;
    int status = -1;
    if (gProcessQueue != nullptr && thread < static_cast<uint64_t>(gMaxProcessQueues))
        status = gProcessQueue[thread].SendMsg(msgId, msg, 4, false);
    if (status == 0)
        return;
    SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: gProcessQueue SendMsg failed, status=%d", status);
    // Tried again shortly; the message keeps the id of the timer it
    // belongs to, so a timer stopped meanwhile is recognised when it comes.
    if (gSessionTimers == nullptr || gSessionTimers->addTimer(kRetryQueueMs, msgId, msg,
                                                              sipSessionTimerTimeoutCallback,
                                                              releaseTimerMessage) == 0)
        delete msg;
}

void cSipSessionTimer::sipHandleSessionTimeoutMsg(sip_msg_struct_t* msg)
{
    cSessionTimerMsgData* d = msgDataOf(msg);
    if (d == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SESSION TIMER: Session Timeout Msg not valid");
        return;
    }
    const t_SessionTimerData rec = d->m_rec;
    const uint32_t timerId = d->m_timerId;
    uint8_t startedFor[sizeof d->m_context];
    std::memcpy(startedFor, d->m_context, sizeof startedFor);
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Got timeout for index=%d. Freeing pSessionTimerData=%p",
              static_cast<int>(rec.m_index), static_cast<void*>(d));
    msg->m_object1 = nullptr;
    delete d;

    cDynShm<cSipSessionTimer>* pool = cDynShmPoolOf<cSipSessionTimer>::s_pool;
    cSipSessionTimer* st = pool != nullptr ? pool->GetClassPtr(static_cast<int>(rec.m_index)) : nullptr;
    if (st == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SESSION TIMER: Failed to get the ctx index=%d", static_cast<int>(rec.m_index));
        return;
    }
    const int32_t myPid = static_cast<int32_t>(getpid());
    if (st->m_pid != myPid)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "SESSION TIMER: Process mismatch, discarding timeout msg. pST=[%p], index=[%d], pid=%d, myPid=%d",
                  static_cast<void*>(st), static_cast<int>(rec.m_index), st->m_pid, myPid);
        return;
    }
    // A timer stopped or replaced after it fired: its message is late.
    if (st->m_timerId != timerId)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: late expiry of timer 0x%x discarded (running 0x%x)", timerId,
                  st->m_timerId);
        return;
    }
    // The record serves another call since: the timer of the same id is that
    // call's own.
    uint8_t current[sizeof startedFor];
    contextIdOf(*st, current);
    if (std::memcmp(current, startedFor, sizeof current) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: late expiry of timer 0x%x of an ended call discarded (index=%d)",
                  timerId, static_cast<int>(rec.m_index));
        return;
    }
    st->m_sessionTimerStartTime = 0;
    st->m_timerId = 0;
    if (rec.m_type == SESSION_TIMER_REFRESHER)
        st->processRefreshTimerTimeout();
    else if (rec.m_type == SESSION_TIMER_EXPIRY || rec.m_type == 3)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Sending a BYE request and releasing the call");
        st->processSessionTimerCallRelease();
    }
}

// ---------------------------------------------------------------------------
// Refresh

namespace
{
// Dialog, context and the dialog's application, which must be the call's:
// false (traced) when the refresh cannot go. The UPDATE refresh traces the
// call's details on a mismatch.
bool refreshPossible(cSipSessionTimer& st, cSipContext*& ctx, cSipDialogBase*& dialog, bool detailed = false)
{
    ctx = st.getContext();
    dialog = st.getDialog();
    if (ctx == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Context or Dialog is null - cannot send session refresh");
        return false;
    }
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    cSipEventHandler* owner = dialog->m_parent.Get();
    if (appl == nullptr || owner != static_cast<cSipEventHandler*>(appl))
    {
        if (detailed)
            SIP_TRACE(SIP_TRC_INFO,
                      "SESSION TIMER: Consistency check failed. ctx=[%p], Call-ID[%s], SessionTimerId[0x%x], Call "
                      "state[%d], appl=[%p], pSipAppl=[%p], dialog[%p]",
                      static_cast<void*>(ctx), ctx->getCallId(), st.m_timerId, ctx->getCallState(),
                      static_cast<void*>(owner), static_cast<void*>(appl), static_cast<void*>(dialog));
        else
            SIP_TRACE(SIP_TRC_INFO,
                      "SESSION TIMER: Consistency check failed. No refresh. ctx=%p, appl=%p, pSipAppl=%p, dialog[%p]",
                      static_cast<void*>(ctx), static_cast<void*>(owner), static_cast<void*>(appl),
                      static_cast<void*>(dialog));
        return false;
    }
    return true;
}
} // namespace

void cSipSessionTimer::processRefreshTimerTimeout()
{
    cSipContext* ctx = nullptr;
    cSipDialogBase* dialog = nullptr;
    if (!refreshPossible(*this, ctx, dialog))
        return;
    if (sipCmnControl.isPSAPmodeEnabled() && ctx->m_bits.m_emergencyCall != 0 && !startSessionTimerOnNormalOpMode())
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Operation mode is NOT normal - cannot send session refresh");
        return;
    }
    if (m_updateMethodSesRefresh != 0 && m_switchBackToInvite == 0)
        processRefreshTimerTimeoutWithUpdateRequest();
    else
        processRefreshTimerTimeoutWithInviteRequest();
}

void cSipSessionTimer::processRefreshTimerTimeoutWithUpdateRequest()
{
    cSipContext* ctx = nullptr;
    cSipDialogBase* dialog = nullptr;
    if (!refreshPossible(*this, ctx, dialog, true))
        return;
    SessionRefreshSent = true;
    sendRequest(ctx, dialog, "UPDATE", true, false);
    if (m_timerId == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: sent update, start eSESSION_TIMER_WAIT_ON_RESPONSE");
        startSessionExpireTimer();
    }
}

void cSipSessionTimer::processRefreshTimerTimeoutWithInviteRequest()
{
    cSipContext* ctx = nullptr;
    cSipDialogBase* dialog = nullptr;
    if (!refreshPossible(*this, ctx, dialog))
        return;
    const uint32_t oa = ctx->m_bits.m_offerAnswerState;
    if (oa == kOaRcvdPending || oa == kOaSentPending || ctx->m_bits.m_offerExpected != 0 ||
        ctx->getCallState() == eMediaModify)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "SESSION TIMER: Is pending request within same dialog ? - getOfferRcvdAnswerPending(%d),             "
                  "getOfferSentAnswerPending(%d), getOfferExpected(%d).\n"
                  "                 Is call in SIP_STATE_MEDIAMODIFY? - call state(%d). "
                  "No need to send a session refresh reINVITE.",
                  oa == kOaRcvdPending ? 1 : 0, oa == kOaSentPending ? 1 : 0, ctx->m_bits.m_offerExpected,
                  ctx->getCallState());
        sipConstructAndStartSessionTimer(0);
        return;
    }
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    cSipUPH** cell = appl->getUphCell();
    if (cell != nullptr && *cell != nullptr && (*cell)->getState() != cSipUPH::IDLE)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "SESSION TIMER: Uph is in not in UPH_IDLE state reset session timer for next refresh");
        sipConstructAndStartSessionTimer(0);
        return;
    }
    if (ctx->getCallState() != eCompleted && ctx->getApplKind() != SIP_APPL_QSIG)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Call is not in stable state. Setting timer for next refresh");
        sipConstructAndStartSessionTimer(0);
        return;
    }
    const bool renegotiate = ctx->m_bits.m_renegotiateSdp != 0;
    const bool withSdp = ctx->getSdpMsg() != nullptr && !renegotiate;
    SIP_TRACE(SIP_TRC_INFO,
              "SESSION TIMER: Sending session refresh (reINVITE) - ctx[%p], Call-ID[%s], SessionTimerId[0x%x], "
              "Call state[%d], appl[%p], dialog[%p]",
              static_cast<void*>(ctx), ctx->getCallId(), m_timerId, ctx->getCallState(), static_cast<void*>(appl),
              static_cast<void*>(dialog));
    SessionRefreshSent = !renegotiate;
    ctx->setCallState(eMediaModify, false);
    if (withSdp)
        setOfferAnswer(ctx, kOaSentPending);
    else
    {
        setOfferAnswer(ctx, kOaNotExchanged);
        ctx->m_bits.m_offerExpected = 1;
        ctx->m_bits.m_delayedMediaStream = 1;
        ctx->m_bits.m_mediaModifyReplyRequired = 1;
        ctx->m_bits.m_mediaModify = 1;
        // The offer of the 200 OK goes to the engine as a request of its
        // own; the ACK carries the engine's answer.
        ctx->m_mwciInfo = 1;
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: SDP Renegotiation.  No SDP in ReINVITE message.");
        enterMediaModifyWithoutOffer(ctx);
    }
    sendRequest(ctx, dialog, "INVITE", !renegotiate, withSdp);
    if (m_timerId == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: start eSESSION_TIMER_WAIT_ON_RESPONSE.");
        startSessionExpireTimer();
    }
}

// ---------------------------------------------------------------------------
// Answers to an own refresh

namespace
{
// Ends a media change that the refresh opened.
void closeRefreshExchange(cSipContext* ctx)
{
    if (ctx != nullptr && ctx->getCallState() == eMediaModify)
    {
        // A refresh without SDP that got no 200 brings no offer for the
        // engine.
        ctx->m_mwciInfo = 0;
        setOfferAnswer(ctx, kOaExchanged);
        ctx->setCallState(eCompleted, false);
    }
}
} // namespace

bool cSipSessionTimer::processSessionRefreshResponse(cSip* msg, cSdpNegotiator* sdp)
{
    const int status = msg != nullptr ? msg->getStatusCode() : 0;
    cSipContext* ctx = getContext();
    if (status >= 200)
        stopSessionExpireTimer();
    if (status >= 100 && status < 200)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: provisional response for session refresh - Ignore");
        return false;
    }
    if (status == 200)
    {
        const bool result = processSessionTimer200OKData(msg, sdp);
        m_422Count = 0;
        return result;
    }
    if (status == 422)
    {
        ++m_422Count;
        if (m_422Count <= 9 && getDialog() != nullptr)
        {
            if (msg->minSeExists())
                m_sessionMinExpires = msg->getParserInfo()->minSe.value;
            processReceived422Response(msg, ctx, getDialog());
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Releasing call: INV-422 loop detected");
            if (ctx != nullptr)
                ctx->sipReleaseCall(msg, 16, 0, 45, 0, "");
        }
        return false;
    }
    if (status == 500 && msg->getParserInfo()->responseLineParsed == 0)
        msg->parseResponseLine();
    const bool cseqOutOfOrder =
        status == 500 && strcasecmp(msg->getReasonPhrase().c_str(), "CSeq Number Out of order") == 0;
    if (status == 404 || status == 408 || status == 481 || status == 487 || status > 500 ||
        (status == 500 && !cseqOutOfOrder))
    {
        SessionRefreshSent = false;
        if (ctx != nullptr && ctx->getCallState() == eMediaModify)
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Response received for session refresh - Release call");
        closeRefreshExchange(ctx);
        processSessionTimerCallRelease();
        return false;
    }
    if (cseqOutOfOrder)
        SIP_TRACE(SIP_TRC_INFO,
                  "SESSION TIMER: Response received for session refresh - Ignore 500 CSeq Number Out of order");
    else
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Received %d response. Reset session timer. Continue", status);
    SessionRefreshSent = false;
    closeRefreshExchange(ctx);
    if (status == 405 && m_updateMethodSesRefresh != 0)
        m_switchBackToInvite = 1;
    sipConstructAndStartSessionTimer(0);
    return false;
}

bool cSipSessionTimer::processSessionTimerInvite200OKData(cSip* msg, cSdpNegotiator* sdp)
{
    (void)msg;
    cSipContext* ctx = getContext();
    if (!SessionRefreshSent)
    {
        sipConstructAndStartSessionTimer(0);
        return true;
    }
    SessionRefreshSent = false;
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Reset SessionRefreshSent flag");
    if (ctx == nullptr)
    {
        sipConstructAndStartSessionTimer(0);
        return true;
    }
    if (ctx->m_bits.m_offerExpected != 0)
    {
        setOfferAnswer(ctx, kOaRcvdPending);
        sipConstructAndStartSessionTimer(0);
        return true;
    }
    // A QSIG call refreshed before it was answered goes back to waiting.
    const cSipQsigAppl* qsig = ctx->getQsigAppl();
    const bool qsigEarly = qsig != nullptr && qsig->m_qsigState <= cSipQsigAppl::eQsigRinging;
    ctx->setCallState(qsigEarly ? eProceeding : eCompleted, false);
    setOfferAnswer(ctx, kOaExchanged);
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Sending session refresh ACK (reINVITE)");
    sendRequest(ctx, getDialog(), "ACK", false, false);
    const cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (compareSDP(sdp, false) || (appl != nullptr && appl->getXlaEpAttrDoNotSendInviteWithoutSDP()))
    {
        sipConstructAndStartSessionTimer(0);
        return false;
    }
    if (refreshCiscQsigOf(ctx) != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: SDP in 200 OK for SIPQ CISC call does not match stored SDP. Construct "
                                "and start Session timer.");
        if (sdp != nullptr)
            ctx->sipUpdateNetworkSideSdp(sdp);
        sipConstructAndStartSessionTimer(0);
        return false;
    }
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: SDP in 200 OK does not matches stored SDP - initiate media re-negotiate.");
    ctx->m_bits.m_renegotiateSdp = 1;
    // The peer spoke last: renegotiate at once rather than with the next
    // refresh.
    if (const cSipDialogBase* dialog = getDialog(); dialog != nullptr && dialog->isLastRequestFromPeer())
    {
        sipMediaNegotiate();
        sipConstructAndStartSessionTimer(0);
        return false;
    }
    sipConstructAndStartSessionTimer(generateDelay(5));
    return false;
}

void cSipSessionTimer::sipMediaNegotiate()
{
    cSipContext* ctx = getContext();
    cSipDialogBase* dialog = getDialog();
    // Engine messages wait for the media: the renegotiation waits behind
    // them as a media request of its own.
    if (const VytComMsg_t* first = ctx != nullptr ? ctx->frontQMediaPtr() : nullptr;
        first != nullptr && first->data != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Queueing media re-negotiate mwci request.");
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), mwci.get()};
        uceEventQMediaMsg(ctx, &msg);
        return;
    }
    if (ctx == nullptr || dialog == nullptr || ctx->getSipAppl() == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Cannot send reINVITE for media re-negotiate.");
        return;
    }
    enterMediaModifyWithoutOffer(ctx);
    ctx->m_bits.m_offerExpected = 1;
    ctx->m_bits.m_delayedMediaStream = 1;
    ctx->setCallState(eMediaModify, false);
    ctx->m_bits.m_mediaModifyReplyRequired = 1;
    ctx->m_bits.m_mediaModify = 1;
    // As for the refresh without SDP: the offer is the far end's request.
    ctx->m_mwciInfo = 1;
    // The far end's answer may be a hold through the endpoint's MTP.
    if (ctx->m_bits.m_xlaEpAttrMtp != 0)
    {
        ctx->m_bits.m_mtpHoldCall = 1;
        SIP_TRACE(SIP_TRC_INFO, "Setting MtpHoldCall flag to true");
    }
    sendRequest(ctx, dialog, "INVITE", false, false);
}

// ---------------------------------------------------------------------------
// Release

void cSipSessionTimer::processSessionTimerCallRelease()
{
    cSipContext* ctx = getContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Invalid data in session timer class");
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Call state = %d", ctx->getCallState());
    if (cSipDialogBase* dialog = getDialog(); dialog != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Releasing call due to session refresh timeout. CALLID = %s",
                  dialog->getCallId());
        // An own INVITE still outstanding must not time the call out a
        // second time while it is being released.
        if (cSipTransactionBase* invite = clientTransaction(dialog, "INVITE", SIP_TX_INV_CLIENT); invite != nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Clear Timer A & B for INVITE Client Txn.");
            if (invite->m_transportType == WIB_TT_UDP)
                cSipTransactionBase::stopTimer(invite->timerA);
            cSipTransactionBase::stopTimer(invite->timerB);
        }
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Releasing call due to session refresh timeout.");
    const bool emergency = ctx->m_bits.m_emergencyCall != 0;
    if (emergency)
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Releasing call due to Emergency Call Session Refresh Timeout");
    const int rc = ctx->sipReleaseCall(nullptr, 16, 0, emergency ? 84 : 45, 500,
                                       emergency ? "Emergency Call Session Timer Expired" : "Session Timer Expired");
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, emergency ? "SESSION TIMER: Failed to release call due to 911 session refresh timeout"
                                           : "SESSION TIMER: Failed to release call due to session refresh timeout");
}

bool cSipSessionTimer::processSessionRefreshTXTimeout()
{
    if (!SessionRefreshSent)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: missing 200OK is not for session refresh");
        return true;
    }
    SessionRefreshSent = false;
    cSipContext* ctx = getContext();
    if (ctx != nullptr)
    {
        setOfferAnswer(ctx, kOaExchanged);
        ctx->m_bits.m_delayedMediaStream = 0;
        ctx->m_bits.m_mediaModifyReplyRequired = 0;
        ctx->m_bits.m_mediaModify = 0;
        ctx->setCallState(eCompleted, false);
    }
    processSessionTimerCallRelease();
    return false;
}

bool cSipSessionTimer::processSessionRefreshTransportError()
{
    if (!SessionRefreshSent)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: missing 200OK is not for session refresh");
        return true;
    }
    cSipContext* ctx = getContext();
    if (ctx != nullptr)
    {
        setOfferAnswer(ctx, kOaExchanged);
        ctx->m_bits.m_delayedMediaStream = 0;
        ctx->m_bits.m_mediaModifyReplyRequired = 0;
        ctx->m_bits.m_mediaModify = 0;
        ctx->m_mwciInfo = 0;
        ctx->setCallState(eCompleted, false);
    }
    // The failed refresh's transaction must not time the call out while
    // the refresh is tried again.
    const bool byUpdate = m_updateMethodSesRefresh != 0 && m_switchBackToInvite == 0;
    if (byUpdate)
    {
        if (cSipTransactionBase* update = clientTransaction(getDialog(), "UPDATE", SIP_TX_NONINV_CLIENT);
            update != nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Clear Timer F for UPDATE Client Txn.");
            cSipTransactionBase::stopTimer(update->timerB);
        }
    }
    else if (cSipTransactionBase* invite = clientTransaction(getDialog(), "INVITE", SIP_TX_INV_CLIENT);
             invite != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Clear Timer B for INVITE Client Txn.");
        cSipTransactionBase::stopTimer(invite->timerB);
    }
    ++m_refreshRetryCount;
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Current m_refreshRetryCount [%d]", m_refreshRetryCount);
    if (m_refreshRetryCount > 2)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Exceed the number of retry attempt -  m_refreshRetryCount [%d]",
                  m_refreshRetryCount);
        processSessionTimerCallRelease();
        return false;
    }
    stopSessionExpireTimer();
    sipConstructAndStartSessionTimer(m_sessionMinExpires / 2);
    return false;
}
