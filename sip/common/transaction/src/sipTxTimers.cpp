// Expiry of the transaction timers: retransmissions with growing intervals,
// the ends of the transactions, path switching and transport time-out
// reports.
#include "OpLog.h"
#include "sipCmnSend.h"
#include "sipCmnTrace.h"
#include "sipMsg.h"
#include "sipTxHandlers.h"
#include "sipTransactionBase.h"

#include <cstdio>
#include <cstdint>

// Control enters at timerExpiredEvent, which checks its two pointers, deals with timer X itself
// and hands the rest to one of four handlers picked by m_txType. A handler looks at the
// transaction's state first and the timer's type second, then resends the saved message, moves it
// to another path, tells the parent or frees the transaction. Timers A, E and G share the timerA
// slot and m_retransCount. Where a parent is told of an expiry that also frees the transaction, it
// is told first. A return of 1 means the expiry was turned down: nothing was sent or freed.
#define SIPTX_SRC "sipTxTimers"

namespace
{
// The field has a pointer's type but carries the SIP_TX_TIMER_ number itself, so it is converted
// back and not followed. The step through intptr_t is needed because a pointer cannot be cast
// straight to an int that is narrower than it.
int appType(const cSipTimer* timer)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(timer->m_appTimerType));
}

// The event's data is untyped, so the caller must be sure that it holds a cSipTimer; the cast
// cannot check that. A null event and an event with null data end alike, in an error trace and a
// null result, which the callers turn into a return of 1.
cSipTimer* timerOf(const cSipEvent* e)
{
    cSipTimer* timer = e != nullptr ? static_cast<cSipTimer*>(e->m_data) : nullptr;
    if (timer == nullptr)
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): Unable to retrieve timer Ptr from Event data.",
                    SIPTX_SRC, __LINE__);
    return timer;
}

// Event 50 to the parent, processed at once; origin: the transaction, or
// none (timer H).
void tellParent(cSipTransactionBase* t, cSipTimer* timer, bool withOrigin)
{
    // A transaction without a parent just leaves a trace. The parent's handling has finished when
    // this returns, so whatever it changed in the transaction is already visible to the caller.
    if (cSipEventHandler* parent = t->m_parent.Get())
        generateAndProcessEvent(parent, cSipEvent::eTxTimeout, timer, withOrigin ? t : nullptr);
    else
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: No Parent found for this Tx (%p)", static_cast<void*>(t));
}

// One format string and one set of arguments feed both the trace and the operation log, so the
// texts cannot drift apart. The call ID is read from the transaction, so this has to run before
// release.
void reportTimeout(cSipTransactionBase* t, const std::string& target, const char* timer, const char* method,
                   const char* type)
{
    std::string callId;
    t->getCallId(callId);
    const char* fmt = "SIP transport error. Transaction timeout towards \"%s\", timer:%s, method:%s, type:%s, call ID:%s";
    sipCmnTrace(SIPCMN_TRC_ERROR, fmt, target.c_str(), timer, method, type, callId.c_str());
    OpLogReport(SIPTX_SRC, __LINE__, 6, 1, 2560904, fmt, target.c_str(), timer, method, type, callId.c_str());
    // The same text is logged a second time, with 39 in place of 6 as the third argument.
    if (t->m_extraReport)
        OpLogReport(SIPTX_SRC, __LINE__, 39, 1, 2560904, fmt, target.c_str(), timer, method, type, callId.c_str());
}

// The handlers free transactions through here. The pointer must not be used afterwards, which is
// why callers trace and report first and return directly after the call.
void release(cSipTransactionBase* t)
{
    t->free(false);
}

// The transaction's last timer (K, H, I or J) expired: say so and free it.
void releaseAfter(cSipTransactionBase* t, const char* timerName)
{
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: Txn (%p) is being freed after %s timer expiry.",
                static_cast<void*>(t), timerName);
    release(t);
}

// Timers A, E and G: send the saved message again and start the timer for
// the next interval (A and E on UDP only).
int retransmit(cSipTransactionBase* t, cSipTimer* timer, const int (&table)[SIP_TX_MAX_RETRANS], char name)
{
    // Without a saved message there is nothing to repeat. The timer is not started again, so the
    // retransmissions stop, while the transaction itself stays in place.
    if (t->m_sentMsg == nullptr)
    {
        if (name == 'A')
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): No INVITE message present in Tx.", SIPTX_SRC,
                        __LINE__);
        else
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): %c Timer expired, but unable to resend the message.",
                        SIPTX_SRC, __LINE__, name);
        return 1;
    }
    if (name == 'A')
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: A Timer expired resend the INVITE message.");
    else
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: %c Timer expired re-send the message.", name);
    sendMsg(t->m_sentMsg);
    // The count rises before the next interval is chosen and so doubles as its index: from 0, the
    // first expiry makes it 1 and picks table[1]. It stops at SIP_TX_MAX_RETRANS, one past the
    // table's last entry, so it cannot grow further.
    if (t->m_retransCount < SIP_TX_MAX_RETRANS)
        ++t->m_retransCount;
    // G is started again whatever the transport. A and E on a transport other than UDP end after
    // this one send.
    if (name == 'G' || t->m_transportType == WIB_TT_UDP)
    {
        // Read before timerA is stopped and started again, so that the next expiry carries the
        // same type and comes back to the same case.
        const int type = appType(timer);
        cSipTransactionBase::stopTimer(t->timerA);
        // At the limit the table has no interval left and timerA stays stopped. The message just
        // sent was then the last repeat, and ending the transaction is left to B, F or H.
        if (t->m_retransCount < SIP_TX_MAX_RETRANS)
            t->startTimer(t->timerA, table[t->m_retransCount], type);
    }
    return 0;
}

// Moves the request to its next path by changing the saved message itself. Since retransmit sends
// that same m_sentMsg, later repeats follow the new path without further work.
void nodeSwitchover(cSipTransactionBase* t)
{
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: Node Switchover Timer expiry. Transport Type = %d, queuedCancel=%d, Tx=%p",
                t->m_transportType, t->m_queuedCancel ? 1 : 0, static_cast<void*>(t));
    // With a CANCEL queued the path is left alone, so the request is not offered to another node
    // just before it is cancelled.
    if (t->m_queuedCancel)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: NOT resending to other node due to queued CANCEL");
        return;
    }
    cSipMsg* m = t->m_sentMsg;
    if (m == nullptr)
        return;
    // A copy, not a reference: change2nextPath works on the message's own handle, and the traces
    // below need the earlier values beside the new ones.
    const cConnHdl old = m->m_connHdl;
    const bool moved = m->change2nextPath();
    // Over UDP nothing is sent here. The next expiry of timer A or E resends the saved message, by
    // then on the new path.
    if (t->m_transportType == WIB_TT_UDP)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO,
                    "TX-TIMER-INFO: UDP: Change to alternate path: old connHdl=(0x%x-%d-%d), new connHdl=(0x%x-%d-%d)",
                    static_cast<unsigned>(old.m_connId), old.m_connPath, old.m_server2server ? 1 : 0,
                    static_cast<unsigned>(m->m_connHdl.m_connId), m->m_connHdl.m_connPath,
                    m->m_connHdl.m_server2server ? 1 : 0);
        return;
    }
    // On TCP and TLS, A and E are not started again, so no later repeat would carry the request to
    // the new path and it is sent at once. Without a move it is held back, as the old path has
    // already had it.
    if (moved)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO,
                    "TX-TIMER-INFO: TCP/MTLS: Change to alternate path: old connHdl=(0x%x-%d-%d), new "
                    "connHdl=(0x%x-%d-%d)",
                    static_cast<unsigned>(old.m_connId), old.m_connPath, old.m_server2server ? 1 : 0,
                    static_cast<unsigned>(m->m_connHdl.m_connId), m->m_connHdl.m_connPath,
                    m->m_connHdl.m_server2server ? 1 : 0);
        sendMsg(m);
    }
}

// Leaves the state, the saved message and the other timers as they are; what follows is up to the
// parent. The last argument just fills in the trace text.
void tlsConnection(cSipTransactionBase* t, cSipTimer* timer, const char* towards)
{
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: TLS Connection Timer expiry. queuedCancel=%d",
                t->m_queuedCancel ? 1 : 0);
    if (t->m_queuedCancel)
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: NOT sending TLS Connection timeout to %s due to queued CANCEL",
                    towards);
    else
        tellParent(t, timer, true);
}
} // namespace

// Calling and Proceeding accept the same timers, Completed accepts D alone, and an expiry in
// another state is turned down.
int invClientTimerExpired(cSipEvent* e, cSipTransactionBase* t)
{
    cSipTimer* timer = timerOf(e);
    if (timer == nullptr)
        return 1;
    const int type = appType(timer);
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: Invite Txn timer (%p) of type %d expired.", static_cast<void*>(timer),
                type);
    if (t->m_state == SIP_TX_CALLING || t->m_state == SIP_TX_PROCEEDING)
    {
        switch (type)
        {
        case SIP_TX_TIMER_A:
            return retransmit(t, timer, cSipTransactionBase::sm_tmr_a_vals, 'A');
        case SIP_TX_TIMER_B:
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: B Timer expiry, Tx=%p", static_cast<void*>(t));
            // The parent comes first because its event names the transaction as origin, which must
            // still exist. It also comes before the check of m_isolatedForCancel, so a flag set
            // during the parent's handling still counts.
            tellParent(t, timer, true);
            reportTimeout(t, t->m_remoteTarget, "B", "INVITE", "client");
            // An isolated transaction gets another 64*T1, which is 32 s with T1 at 500 ms. The
            // flag is cleared before the restart, so the next B expiry frees the transaction
            // unless the flag has been set again. That second expiry tells the parent and reports
            // once more.
            if (t->m_isolatedForCancel)
            {
                t->m_isolatedForCancel = false;
                t->startTimer(t->timerB, cSipTimer::eT1x64, SIP_TX_TIMER_B);
                SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: TX (%p) release is delayed due to isolation for cancel.",
                            static_cast<void*>(t));
                return 0;
            }
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: B Timer expired. Freeing Txn (%p).", static_cast<void*>(t));
            release(t);
            return 0;
        case SIP_TX_TIMER_PBS:
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: Proxy Bypass Supervision Timer expiry. queuedCancel=%d",
                        t->m_queuedCancel ? 1 : 0);
            // Both are stopped whether or not a CANCEL is queued, so that no path change or TLS
            // timeout follows once the supervision has run out.
            cSipTransactionBase::stopTimer(t->timerNS);
            cSipTransactionBase::stopTimer(t->timerTLS);
            if (t->m_queuedCancel)
                SIPTX_TRACE(SIP_TX_TRC_INFO,
                            "TX-TIMER-INFO: NOT sending proxy bypass timeout to parent due to queued CANCEL");
            else
                tellParent(t, timer, true);
            return 0;
        case SIP_TX_TIMER_NS:
            nodeSwitchover(t);
            return 0;
        case SIP_TX_TIMER_TLS:
            tlsConnection(t, timer, "dialog");
            return 0;
        default:
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR: Invalid Timer of type %d expired in state %d, Tx=(%p)", type,
                        t->m_state, static_cast<void*>(t));
            return 1;
        }
    }
    if (t->m_state == SIP_TX_COMPLETED)
    {
        // D ends the wait for repeated final responses. The transaction then goes without a word
        // to the parent.
        if (type != SIP_TX_TIMER_D)
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): Invalid Timer expired in completed state.",
                        SIPTX_SRC, __LINE__);
            return 1;
        }
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: D Timer expired. Free the Txn Ptr (%p).", static_cast<void*>(t));
        release(t);
        return 0;
    }
    SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): Timer expired in invalid state.", SIPTX_SRC, __LINE__);
    return 1;
}

// Same pattern as the INVITE client, with E and F in Trying and Proceeding and K in Completed.
// There is no delay for a cancel: the first F expiry frees the transaction.
int nonInvClientTimerExpired(cSipEvent* e, cSipTransactionBase* t)
{
    cSipTimer* timer = timerOf(e);
    if (timer == nullptr)
        return 1;
    const int type = appType(timer);
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: non-Invite Txn Ptr (%p) expired.", static_cast<void*>(t));
    if (t->m_state == SIP_TX_TRYING || t->m_state == SIP_TX_PROCEEDING)
    {
        switch (type)
        {
        case SIP_TX_TIMER_E:
            return retransmit(t, timer, cSipTransactionBase::sm_tmr_e_vals, 'E');
        case SIP_TX_TIMER_F:
        {
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: F Timer expiry, Tx=%p", static_cast<void*>(t));
            if (cSipEventHandler* parent = t->m_parent.Get())
            {
                generateAndProcessEvent(parent, cSipEvent::eTxTimeout, timer, t);
                SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: F Timer expired, Sent the event to Parent (%p).",
                            static_cast<void*>(parent));
            }
            else
            {
                SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: No Parent found for this Tx (%p)", static_cast<void*>(t));
            }
            // The report is tied to a saved message, but the free below is not: F ends the
            // transaction in both cases.
            if (t->m_sentMsg != nullptr)
            {
                std::string target = t->m_remoteTarget;
                if (target.empty())
                    target = std::string(t->m_targetHost) + ":" + std::to_string(t->m_targetPort);
                reportTimeout(t, target, "F", t->m_method, "client");
                SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: Txn (%p) is being freed after F timer expiry.",
                            static_cast<void*>(t));
            }
            release(t);
            return 0;
        }
        case SIP_TX_TIMER_NS:
            nodeSwitchover(t);
            return 0;
        case SIP_TX_TIMER_TLS:
            tlsConnection(t, timer, "dialog");
            return 0;
        default:
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): Invalid non-Inv client Txn Timer expired in (%d) State.",
                        SIPTX_SRC, __LINE__, t->m_state);
            return 1;
        }
    }
    if (t->m_state == SIP_TX_COMPLETED)
    {
        if (type != SIP_TX_TIMER_K)
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): Invalid non-Inv client Txn Timer expired in (%d) State.",
                        SIPTX_SRC, __LINE__, t->m_state);
            return 1;
        }
        releaseAfter(t, "K");
        return 0;
    }
    SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): non-Inv client Tx Timer expired in invalid (%d) State.",
                SIPTX_SRC, __LINE__, t->m_state);
    return 1;
}

int invServerTimerExpired(cSipEvent* e, cSipTransactionBase* t)
{
    cSipTimer* timer = timerOf(e);
    if (timer == nullptr)
        return 1;
    const int type = appType(timer);
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: Invite Txn Timer Ptr (%p) expired.", static_cast<void*>(timer));
    if (t->m_state == SIP_TX_COMPLETED)
    {
        if (type == SIP_TX_TIMER_G)
            return retransmit(t, timer, cSipTransactionBase::sm_tmr_g_vals, 'G');
        if (type == SIP_TX_TIMER_H)
        {
            if (cSipEventHandler* parent = t->m_parent.Get())
            {
                // No origin is passed here, unlike for B and F, so the parent cannot take the
                // transaction from this event.
                generateAndProcessEvent(parent, cSipEvent::eTxTimeout, timer, nullptr);
                SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-INFO: H Timer expired, Sent the event to Parent (%p).",
                            static_cast<void*>(parent));
            }
            else
            {
                SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: No Parent found for this Tx (%p)", static_cast<void*>(t));
            }
            reportTimeout(t, t->m_remoteTarget, "H", "INVITE", "Server");
            releaseAfter(t, "H");
            return 0;
        }
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): Invalid Inv server Txn Timer expired in (%d) State.",
                    SIPTX_SRC, __LINE__, t->m_state);
        return 1;
    }
    if (t->m_state == SIP_TX_CONFIRMED)
    {
        if (type == SIP_TX_TIMER_I)
        {
            releaseAfter(t, "I");
        }
        return 0;
    }
    SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): Inv Tx Timer expired in invalid state (%d).", SIPTX_SRC,
                __LINE__, t->m_state);
    return 1;
}

// Completed is the one state in which a timer is expected, and J the one type. Another type in
// Completed returns 1 without an error trace of its own.
int nonInvServerTimerExpired(cSipEvent* e, cSipTransactionBase* t)
{
    cSipTimer* timer = timerOf(e);
    if (timer == nullptr)
        return 1;
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: non-Invite Txn Ptr (%p) expired.", static_cast<void*>(t));
    if (t->m_state == SIP_TX_COMPLETED)
    {
        if (appType(timer) != SIP_TX_TIMER_J)
            return 1;
        releaseAfter(t, "J");
        return 0;
    }
    SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): non-Inv Server Timer Expired in Invalid State (%d).",
                SIPTX_SRC, __LINE__, t->m_state);
    return 1;
}

// Both arguments are untyped, so the caller must pass a cSipEvent and a cSipTransactionBase in
// this order; the casts cannot tell if they are swapped.
int timerExpiredEvent(void* event, void* tx)
{
    auto* e = static_cast<cSipEvent*>(event);
    auto* t = static_cast<cSipTransactionBase*>(tx);
    if (e == nullptr || t == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): Event or Tx Ptr is NULL.", SIPTX_SRC, __LINE__);
        return 1;
    }
    // Set before the event is passed on, so that the handlers see a timeout whatever id it arrived
    // with.
    e->m_eventId = cSipEvent::eTxTimeout;
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: Event ptr (%p) Event Rcvd (%d) and Tx ptr (%p)", event, e->m_eventId,
                tx);
    cSipTimer* timer = timerOf(e);
    if (timer == nullptr)
        return 1;
    SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: Txn Timer (%p) expired.", static_cast<void*>(timer));
    // X frees a transaction of whatever type and state, so it is caught before the switch. The
    // handlers have no case for it and would turn it down or ignore it.
    if (appType(timer) == SIP_TX_TIMER_X)
    {
        // The parent hears of X when the transaction was isolated for a cancel. Otherwise the
        // transaction is freed without notice.
        if (t->m_isolatedForCancel)
        {
            SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: Txn (%p) X timer expiry while isolated for cancel",
                        static_cast<void*>(t));
            if (cSipEventHandler* parent = t->m_parent.Get())
                generateAndProcessEvent(parent, cSipEvent::eTxTimeout, timer, t);
        }
        SIPTX_TRACE(SIP_TX_TRC_INFO, "TX-TIMER-INFO: Txn (%p) is being freed after X timer (txn free timer ) expiry.",
                    static_cast<void*>(t));
        release(t);
        return 0;
    }
    switch (t->m_txType)
    {
    case SIP_TX_INV_CLIENT:
        return invClientTimerExpired(e, t);
    case SIP_TX_INV_SERVER:
        return invServerTimerExpired(e, t);
    case SIP_TX_NONINV_CLIENT:
        return nonInvClientTimerExpired(e, t);
    case SIP_TX_NONINV_SERVER:
        return nonInvServerTimerExpired(e, t);
    default:
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "TX-TIMER-ERROR (%s:%d): Tx Timer expired for unknown TxType.", SIPTX_SRC,
                    __LINE__);
        return 0;
    }
}
