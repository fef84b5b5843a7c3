// The associator's timers and the re-translation of the called digits.
#include "UceAsTimers.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "OpTime.h"
#include "UceAsTrace.h"
#include "UceGlobals.h"
#include "VytTypes.h"

namespace
{
constexpr int32_t kDefaultCdrInterval = 1800000;
constexpr int32_t kDayMs = 86400000;

// The model of the associator's timers (in their user data).
constexpr int32_t kAsModel = 3;
// The model of the incoming and the outgoing half call's timers, as they
// start them.
constexpr int32_t kItsModel = 1;
constexpr int32_t kOtsModel = 2;

// The duration of an associator timer restarted after a take-over.
bool asRestartDuration(eUceEventID event, int32_t& ms)
{
    switch (event) {
    case EvUCEReleaseTimeout: ms = UceCallCleanupTMO; return true;
    case EvUCECdrTimeout:
        ms = UceStableCallCDRTMO;
        if (ms < 1 || ms >= kDayMs) ms = kDefaultCdrInterval;
        return true;
    // A running long-call timer is due at the next local midnight, whether
    // it was the first (started once the call had lasted a day) or one of
    // the 24-hour repeats.
    case EvUCELongCallCdrTimeout: ms = secondsToNextLocalMidnight() * 1000; return true;
    default: return false;
    }
}

// The platform timer type of an associator timer.
int timerKind(eUceEventID event) { return event == EvUCELongCallCdrTimeout ? 4 : 6; }

int32_t shownId(const VytTmTimerId& id)
{
    int32_t n = 0;
    std::memcpy(&n, reinterpret_cast<const uint8_t*>(&id) + 4, sizeof n);
    return n;
}
} // namespace

int setASTimer(eUceEventID event, int32_t durationMs, VytTmTimerId& id)
{
    int32_t ms = 0;
    switch (event) {
    case EvUCEReleaseTimeout:
        ms = UceCallCleanupTMO;
        AS_TRACE(5, "AS:  AS Timer Type Periodic/High Priority requested");
        break;
    case EvUCECdrTimeout:
        ms = UceStableCallCDRTMO;
        if (ms < 1 || ms >= kDayMs) ms = kDefaultCdrInterval;
        AS_TRACE(5, "AS:  AS Intermediate CDR timer set: value %d, used %d", UceStableCallCDRTMO, ms);
        break;
    case EvUCELongCallCdrTimeout:
        ms = durationMs;
        AS_TRACE(5, "AS:  AS Timer Type Database/High Priority requested");
        break;
    default:
        AS_TRACE(3, "AS:  Unexpected AS timer => %d", event);
        return 1;
    }
    // The user data names the model, the event and the call (the receiver
    // restores the context type).
    sUceTimerUserData data{};
    data.modelId = static_cast<int16_t>(kAsModel);
    data.eventId = static_cast<int16_t>(event);
    std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
    // The id is written into a local: nothing is allocated for it.
    VytTmTimerId created{};
    if (VytTmCreateTimerInto(&created, My_alias_with_backup, timerKind(event), ms, 0, &data) != 0) {
        const int err = ___VytErrno != 0 ? ___VytErrno : 2;
        AS_TRACE(2, "AS (%s) failed to create the timer of event %d, errno %d", asCtx(), event, err);
        return err;
    }
    id = created;
    AS_TRACE(5, "AS:  AS Timer Created.  Timer id = %d", shownId(id));
    return 0;
}

int uceCreateTimer(eUceEventID event, int32_t durationMs, cUceRWCallContext* ctx)
{
    if (ctx == nullptr) return 1;
    cUceCtxTimerData& table = ctx->asTimers();
    VytTmTimerId id{};
    const int rc = setASTimer(event, durationMs, id);
    if (rc != 0) {
        AS_TRACE(2, "AS (%s) AS Timer Creation Failed -- timer type = %d", asCtx(), event);
        return rc;
    }
    // One entry per event (and three in all): a timer the table cannot hold
    // is stopped at once, so that no timer runs untracked and the running
    // one of the same event goes on.
    const int recorded = table.setTimerEvent(event, id, kAsModel);
    if (recorded != 0) {
        cancelASTimer(id);
        return recorded;
    }
    AS_TRACE(5, "AS (%s) AS Timer Created -- timer type = %d", asCtx(), event);
    return 0;
}

int secondsToNextLocalMidnight()
{
    const time_t now = static_cast<time_t>(wibTime());
    struct tm local{};
    localtime_r(&now, &local);
    return 86400 - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

int cancelASTimer(const VytTmTimerId& id)
{
    AS_TRACE(5, "AS (%s) Canceling AS Timer. Timer id = %d", asCtx(), shownId(id));
    VytTmTimerId copy = id;
    if (VytTmCancelTimer(&copy) == 0) return 0;
    const int err = ___VytErrno;
    AS_TRACE(1, "AS(%s): Error Processing Request to stop timer type %d error: %d", asCtx(), shownId(id), err);
    return err;
}

int uceCancelTimer(eUceEventID event, cUceRWCallContext* context, bool flag)
{
    if (context == nullptr) return 1;
    // The associator's own table only: the half calls run timers of the
    // same events (a release wait) in theirs, which stay theirs to stop.
    cUceCtxTimerData& table = context->asTimers();
    VytTmTimerId id{};
    const int kept = table.getTimerEvent(event, id);
    if (kept != 0) return kept;
    table.cancelTimerEvent(event);
    // An expired timer is only forgotten: the platform no longer has it.
    if (!flag) cancelASTimer(id);
    return 0;
}

int uceRestartLostTimers(cUceRWCallContext* context, bool partnerTimersToo)
{
    if (context == nullptr) return 0;
    return context->itsTimers().restartLostTimers(kItsModel, cUceCtxTimerData::durationOf, partnerTimersToo) +
           context->asTimers().restartLostTimers(kAsModel, asRestartDuration, partnerTimersToo) +
           context->otsTimers().restartLostTimers(kOtsModel, cUceCtxTimerData::durationOf, partnerTimersToo);
}
