// The session routines the leg handlers call (silmagLegRoutines.h): the
// table, filled with the monitoring session's routines.
#include "silmagLegRoutines.h"

#include "silmagEvFsmHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagToneMonitoringRoutines.h"

namespace silmService
{
namespace
{
const sSilmAgLegRoutines kSessionRoutines = {
    ProcessBeginConfReq_EarlyCall,
    SilmAgProcessMonitorReq_SilmInProgress,
    [](const cSilmNotificationEv& note, UceDistributor* d) {
        SilmAgProcessMonitoringStatusChangeNotification(note, d);
        return 1;
    },
    [](const cSilmNotificationEv& note, UceDistributor* d) {
        SilmAgProcessSupervisorSecStatusChangeNotification(note, d);
        return 1;
    },
    [](const cSilmNotificationEv& note, UceDistributor* d, bool restart) {
        return SilmAgBProcessMonitoringHandoverNotification(note, d, restart) ? 1 : 0;
    },
    [](const cSilmHandoverReqEv& request, UceDistributor*) {
        SilmAgProcessHandoverReq(request);
        return 1;
    },
    [](UceDistributor* d, UceEvent* event) {
        SilmAgProcessSpeEvent(d, event);
        return 1;
    },
    [](const cMwcInfoWhisperInfo& info, UceDistributor* d) {
        SilmAgProcessWhisperInfo(info, d);
        return 1;
    },
    SilmAgProcessCmsInfoForMWCI,
    [](UceEvent* event, UceDistributor* d) {
        SilmAgProcessMediaInfoEvent(event, d);
        return 1;
    },
    [](UceEvent* event, UceDistributor* d) {
        SilmAgProcessMediaInfoEventTransient(event, d);
        return 1;
    },
    SilmAgStoreLcsCircuitInfoInContext,
    [](const cMwcInfoWhisperInfo& info) { return SilmAgStoreAgentConnectionId(info); },
    SilmAgIsExtCircuitActiveOnCall,
    SilmAgHasSupervisors,
    SilmAgHasOnDemandSupervisors,
    SilmAgHasContinuousSupervisors,
    [](int cause, int notifyType, const sCommonContextId& context) {
        return SilmAgSuspendMonitors(static_cast<eSilmSupendCause>(cause),
                                     static_cast<eSilmSupervisorNotifyType>(notifyType), context);
    },
    [](UceDistributor* d, int side, uceModelID_t model) {
        return SilmAgHandoverUpdatePartnerCtxMonitorsList(d, side, model);
    },
    [](const sCommonContextId& context, const sAliasName& alias, uceModelID_t model) {
        return SilmAgHandoverUpdatePartnerCtxMonitorsList(context, alias.aliasName, model);
    },
    SilmAgForgetSupervisors,
    [](UceDistributor* d, bool keepSilent) { SilmAgCheckAndUpdateMergedPartnerMonitoringStatus(d, keepSilent); },
    toneMonitoring::SilmAgRestartToneTimers,
    toneMonitoring::SilmAgCancelInitialToneTimer,
    toneMonitoring::SilmAgCancelPeriodicToneTimer,
};

sSilmAgLegRoutines g_routines = kSessionRoutines;
} // namespace

sSilmAgLegRoutines& SilmAgLegRoutines()
{
    return g_routines;
}

const sSilmAgLegRoutines& SilmAgDefaultLegRoutines()
{
    return kSessionRoutines;
}
} // namespace silmService
