// The untagged session while monitoring is suspended (silmagEvFsmHandlers.h).
#include "SilmMessages.h"
#include "SilmSsalData.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagExceptionHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagSessionEvents.h"
#include "silmagToneMonitoringRoutines.h"

namespace silmService
{
namespace
{
constexpr int32_t kSuspendTransfer = 3;
constexpr uint32_t kStopForTransfer = 2;

UceDistributor* suspDistributor(void* distributor)
{
    return static_cast<UceDistributor*>(distributor);
}
}  // namespace

int SilmAgResumeSuspendedMonitoring(void* event, UceDistributor* d, int active, int waitModify)
{
    sResumeData resume{};
    SilmAgGetEventPayload(event, resume);
    toneMonitoring::SilmAgStartTonesIfApplicable(d, resume.m_toneMode2 ? SILM_TONE_CAUSE_PERIODIC : SILM_TONE_CAUSE_RESUME);
    if (SilmAgResumeMonitors(d, false, SILM_NOTIFY_ALL) != SILM_RC_SUCCESS)
        throw SilmException("Cannot notify supervisors.", SILM_EXC_RESUME_MONITOR);
    if (!SilmAgSessionAgent().hasBridgeConnection()) return active;
    if (SilmAgSendModifyBridgeRequest(d, 2, 3) != SILM_RC_SUCCESS)
        throw SilmException("Cannot raise ModifyBridge request", SILM_EXC_BRIDGE_MODIFY);
    return waitModify;
}

int SilmAgNotagInMonitorSuspended_EvResume(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNotagInMonitorSuspended_EvResume");
    UceDistributor* d = suspDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        return SilmAgResumeSuspendedMonitoring(event, d, SilmMonitoringActive, SilmNoTagInMonWaitModifyBridgeActiveResp);
    } catch (const SilmException& e) {
        return SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

int SilmAgNoTagInMonitorSuspended_EvStopMonitor(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagInMonitorSuspended_EvStopMonitor");
    static constexpr sSilmStopRoute kRoute{false, -1, SilmInMonWaitConfBridgeDeleteResponse, false, -1,
                                           SILM_EXC_GENERAL};
    try {
        return SilmAgStopOneSupervisor(event, suspDistributor(distributor), kRoute);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmAgNoTagInMonitorSuspended_EvSuspend(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagInMonitorSuspended_EvSuspend");
    UceDistributor* d = suspDistributor(distributor);
    sSuspendData suspend{};
    SilmAgGetEventPayload(event, suspend);
    if (suspend.m_cause != kSuspendTransfer || !suspend.isTransferring) return SilmAgEvIgnoreEvent(event, distributor);
    try {
        if (SilmAgSuspendMonitors(SILM_SUSPEND_CALL, SILM_NOTIFY_ALL, SilmNullContextId) != SILM_RC_SUCCESS)
            throw SilmException("FAILED notifying the supervisors.", SILM_EXC_SUSPEND_MONITOR);
        bool bridgeAnswerDue = false;
        if (SilmAgSessionAgent().hasBridgeConnection()) {
            if (SilmAgSendReleaseBridgeRequest(d) != SILM_RC_SUCCESS) throw SilmException("Cannot delete bridge");
            bridgeAnswerDue = true;
        }
        const bool stopped = SilmAgSendStopIntcptMedia(d, kStopForTransfer) == SILM_RC_SUCCESS;
        if (bridgeAnswerDue) return SilmTerminatingWaitStopMediaOrBridgeResp;
        if (stopped) return SilmTerminatingWaitStopMediaDone;
        SilmAgComplete(d, SILM_FSM_DONE, EndResponse);
        return SilmWaitForRequest;
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}
}  // namespace silmService
