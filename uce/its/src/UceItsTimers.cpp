// Timers of the incoming half call: one platform timer per expiry event,
// recorded in the call context's ITS timer slots. A timer that cannot be
// recorded is not started (the slot rule of the engine's timers).
#include "UceItsModel.h"

#include <iterator>

#include "UceCtxTimerData.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr int32_t kItsModel = 1;

// The expiry event of a timer type; false for an unknown type.
bool expiryEvent(eItsTimerType type, eUceEventID& event)
{
    static constexpr eUceEventID kEvents[] = {EvUCEAuthRequestTimeout, EvUCEAddAccessTimeout,
                                              EvUCEModifyAccessTimeout, EvUCESetupConfTimeout,
                                              EvUCEReleaseAccessTimeout, EvUCEReleaseTimeout};
    if (type < 0 || type >= static_cast<int32_t>(std::size(kEvents))) return false;
    event = kEvents[type];
    return true;
}
}  // namespace

int startItsTimer(eItsTimerType type)
{
    eUceEventID event{};
    if (UceRWcontext == nullptr || !expiryEvent(type, event)) {
        ITS_TRACE(2, "ITS(%s):state(%s): startItsTimer, type=%d FAILED.", itsCtx(), itsState(), type);
        return 1;
    }
    const int rc = UceRWcontext->itsTimers().startVytTimer(kItsModel, event, 0, 0);
    VytTmTimerId id{};
    UceRWcontext->itsTimers().getTimerEvent(event, id);
    ITS_TRACE(5, "ITS(%s):state(%s): startItsTimer, type=%d, id=%d", itsCtx(), itsState(), type,
              rc == 0 ? static_cast<int>(VytTmTimerNumber(id)) : 0);
    return rc == 0 ? 0 : 1;
}

int cancelItsTimer(eItsTimerType type)
{
    eUceEventID event{};
    VytTmTimerId id{};
    if (UceRWcontext == nullptr || !expiryEvent(type, event) || UceRWcontext->itsTimers().getTimerEvent(event, id) != 0) {
        ITS_TRACE(3, "ITS(%s):state(%s): cancelItsTimer, type=%d, id=%d FAILED (duplicate cancel?).", itsCtx(),
                  itsState(), type, 0);
        return 1;
    }
    // The record goes whatever the platform answers; a timer the platform
    // no longer knows (it expired, its expiry still on the way) is reported
    // as not cancelled.
    UceRWcontext->itsTimers().cancelTimerEvent(event);
    if (VytTmCancelTimer(&id) != 0) {
        ITS_TRACE(3, "ITS(%s):state(%s): cancelItsTimer, type=%d, id=%d FAILED (duplicate cancel?).", itsCtx(),
                  itsState(), type, static_cast<int>(VytTmTimerNumber(id)));
        return 1;
    }
    ITS_TRACE(5, "ITS(%s):state(%s): cancelItsTimer, type=%d, id=%d  SUCCEEDED.", itsCtx(), itsState(), type,
              static_cast<int>(VytTmTimerNumber(id)));
    return 0;
}

int clearItsTimer(eItsTimerType type)
{
    eUceEventID event{};
    if (UceRWcontext == nullptr || !expiryEvent(type, event)) {
        ITS_TRACE(3, "ITS(%s):state(%s): clearItsTimer, type=%d FAILED.", itsCtx(), itsState(), type);
        return 1;
    }
    UceRWcontext->itsTimers().clearVytTimer(event);
    ITS_TRACE(5, "ITS(%s):state(%s): clearItsTimer, type=%d SUCCEEDED.", itsCtx(), itsState(), type);
    return 0;
}

int cancelAllItsTimers()
{
    if (UceRWcontext != nullptr) UceRWcontext->itsTimers().cancelAllTimers();
    return 0;
}
