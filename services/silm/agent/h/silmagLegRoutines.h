// The monitoring session's routines that the leg handlers call: refusals of
// requests the call cannot take yet, the supervisors' bookkeeping and
// notifications, the circuits kept in the agent's context, the tones. The
// leg handlers reach them through one static table so that the session side
// installs its routines in one place and a test can watch the calls.
//
// Every entry is the monitoring session's routine of that name
// (silmagEvFsmHandlers.h, silmagFsmRoutines.h, silmagFsmRoutinesSecurity.h,
// silmagToneMonitoringRoutines.h); the table starts with them installed.
#pragma once

#include <cstdint>

#include "SilmMediaInterfaces.h"
#include "SilmMessages.h"

class UceDistributor;
class UceEvent;

namespace silmService
{
struct sSilmAgLegRoutines
{
    // Refuse a start-monitoring request with CSILM_UNSTABLE_CALL (the call
    // is not stable: set-up, transfer, hand-over) or with
    // CSILM_ERROR_SILM_IN_PROGRESS (a monitoring step is under way).
    void (*beginConfReqEarlyCall)(const cSilmStartMonitorReqEv& request);
    void (*monitorReqSilmInProgress)(const cSilmStartMonitorReqEv& request);

    // Notifications of the supervisors' side.
    int (*monitoringStatusChange)(const cSilmNotificationEv& note, UceDistributor* d);
    int (*supervisorSecStatusChange)(const cSilmNotificationEv& note, UceDistributor* d);
    // 1 when the handed-over supervisors were taken; restart: the session
    // is started again at once.
    int (*monitoringHandoverNotification)(const cSilmNotificationEv& note, UceDistributor* d, bool restart);
    int (*handoverReq)(const cSilmHandoverReqEv& request, UceDistributor* d);
    int (*speEvent)(UceDistributor* d, UceEvent* event);
    int (*whisperInfo)(const cMwcInfoWhisperInfo& info, UceDistributor* d);
    // The leg's next state for the MWC information a CMS information
    // carries (active: the leg's Active table); side 0 A, 1 B.
    int (*cmsInfoForMwci)(int side, UceEvent* embedded, UceDistributor* d, bool active);
    int (*mediaInfoEvent)(UceEvent* event, UceDistributor* d);
    int (*mediaInfoEventTransient)(UceEvent* event, UceDistributor* d);

    // The context's circuits.
    bool (*storeLcsCircuitInfo)(uint32_t confId, const sConnectionId& connection);
    bool (*storeAgentConnectionId)(const cMwcInfoWhisperInfo& info);
    // True when a lawful-intercept circuit is active on the call, after
    // recording it in the context.
    bool (*isExtCircuitActiveOnCall)();

    // Supervisors of the agent's store entry.
    bool (*hasSupervisors)(bool anyKind);
    bool (*hasOnDemandSupervisors)(bool);
    bool (*hasContinuousSupervisors)();
    int (*suspendMonitors)(int cause, int notifyType, const sCommonContextId& context);
    // Hands the supervisors to another context: 1 when sent.
    int (*handoverToPartnerSide)(UceDistributor* d, int side, uceModelID_t model);
    int (*handoverToContext)(const sCommonContextId& context, const sAliasName& alias, uceModelID_t model);
    void (*forgetSupervisors)(UceDistributor* d);
    // The merged partner told whether this leg is monitored (silent while
    // it is not, with keepSilent).
    void (*updateMergedPartnerMonitoringStatus)(UceDistributor* d, bool keepSilent);

    // Monitoring tones.
    void (*restartToneTimers)();
    void (*cancelInitialToneTimer)();
    void (*cancelPeriodicToneTimer)();
};

// The table in use (a test may put its own in and back).
sSilmAgLegRoutines& SilmAgLegRoutines();
// The session's routines, the table's contents at start.
const sSilmAgLegRoutines& SilmAgDefaultLegRoutines();
} // namespace silmService
