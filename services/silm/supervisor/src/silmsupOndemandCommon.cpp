// What the on-demand supervisor's handlers share (silmsupOndemandStates.h):
// the loaded context, its pending pair, the supervisor timer and its flags.
#include <cstring>

#include "SilmException.h"
#include "SilmMwciInterface.h"
#include "SilmServiceHelpers.h"
#include "SilmTrace.h"
#include "UceEvent.h"
#include "silmsupOndemandModel.h"
#include "silmsupOndemandStates.h"

namespace silmService
{
SilmODSupervisorContext& SilmOdCurrentContext()
{
    if (m_gpSilmOdSvcContext == nullptr) throw SilmException("No on demand supervisor context is loaded");
    return *m_gpSilmOdSvcContext;
}

bool SilmOdSetPending(tSilmPendingHandler success, tSilmPendingHandler failure)
{
    sSilmOdView& od = SilmOdCurrentContext().od();
    cSilmPendingPair pair(od.m_successHandler, od.m_failureHandler);
    pair.clear();
    return pair.set(success, failure);
}

// The waiting states take the pair out before one of its routines runs. A
// routine that is not there is a failure of the session's own bookkeeping:
// it is logged as the exception that names it (a missing success routine on
// a media-server answer as a media-server failure with the answer's result)
// and the state keeps waiting.
int SilmOdRunPending(bool success, void* event, void* distributor)
{
    sSilmOdView& od = SilmOdCurrentContext().od();
    cSilmPendingPair pair(od.m_successHandler, od.m_failureHandler);
    if ((success ? od.m_successHandler : od.m_failureHandler) == nullptr) {
        pair.clear();
        const char* text = success ? "SilmOdSvcModel:: success callback function pointer is NULL!!"
                                   : "SilmOdSvcModel:: failure callback function pointer is NULL!!";
        const auto* e = static_cast<UceEvent*>(event);
        if (success && e != nullptr && e->get_event_id() == EvUCEMediaSrvrResp)
            SilmMediaServerException(text, SilmOdMsAnswerOf(event).m_errorCode).Log();
        else
            SilmException(text).Log();
        return -1;
    }
    return pair.run(success, event, distributor);
}

bool SilmOdStartSupervisorTimer(int32_t ms)
{
    const VytTmTimerId& timer = SilmOdCurrentContext().sup().m_supervisorTimerId;
    if (SilmIsTimerRunning(timer)) SilmStopTimer(timer);
    return SilmStartSupervisorTimer(ms);
}

void SilmOdStopSupervisorTimer()
{
    const VytTmTimerId& timer = SilmOdCurrentContext().sup().m_supervisorTimerId;
    if (!SilmIsTimerRunning(timer) || !SilmStopTimer(timer)) SilmTraceWarning("Supervisor timer could not be stopped!");
}

bool SilmOdFlag(uint8_t flag)
{
    return (SilmOdCurrentContext().od().m_flags & flag) != 0;
}

void SilmOdSetFlag(uint8_t flag, bool on)
{
    uint8_t& flags = SilmOdCurrentContext().od().m_flags;
    flags = on ? static_cast<uint8_t>(flags | flag) : static_cast<uint8_t>(flags & ~flag);
}

sMediaSrvrResp SilmOdMsAnswerOf(void* event)
{
    sMediaSrvrResp answer{};
    const auto* e = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    if (e != nullptr && e->get_event_id() == EvUCEMediaSrvrResp)
        std::memcpy(static_cast<void*>(&answer), e->get_data(), sizeof answer);
    return answer;
}

void SilmOdAnswerToggleKeyIdle(const sUceMWCInfo* data, size_t size, UceDistributor* distributor)
{
    try {
        const cMwcInfoToggleKey received(data, size);
        cMwcInfoToggleKey answer;
        answer.populate(0, false, received.getMwciToggleKey());
        answer.setDestination(0);
        if (SilmMWCIInterface::raise(answer, distributor, false) != SILM_RC_SUCCESS)
            SilmTraceError("Failed sending MWCI_TOGGLE_KEY(Idle)");
    } catch (const SilmException& e) {
        e.Log();
    }
    SilmOdCurrentContext().consumeMessage = true;
}

bool SilmOdIsTimeout(void* event)
{
    const auto* e = static_cast<UceEvent*>(event);
    return e != nullptr && e->get_event_id() == SILM_OD_SUPERVISOR_TIMER_EVENT;
}
}  // namespace silmService
