// The monitoring session's routines that the leg handlers call: refusals of
// requests the call cannot take yet, the supervisors' bookkeeping and
// notifications, the circuits kept in the agent's context, the tones. The
// leg handlers reach them through one static table so that the session side
// installs its routines in one place and a test can watch the calls.
//
// Built here: the two refusals of a start-monitoring request, the large
// conference's circuit and the agent's connection id kept in the context.
// Every other entry is the session's own; until the session installs it,
// its default traces "Session routine <name> is not installed." and reports
// failure (false, 2, or -1 for a next state), which each caller handles as
// a failure of that routine.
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
    void (*updateMergedPartnerMonitoringStatus)(bool notify);

    // The request a hand-over answer completes: the session's completion
    // (next session state, -1 none) and end of a response; the answer of an
    // accepted hand-over for a continuous (1) or on-demand (2) supervisor
    // (next session state); the start-monitoring answer a barge-in gets (1
    // sent).
    int (*monitorRequestComplete)(const cSilmFsmData& data);
    int (*endResponse)(const cSilmFsmData& data);
    int (*acceptedHandover)(int32_t monitorType, const sSilmSendRecvInfo& dest, UceDistributor* d);
    int (*sendStartMonitorResp)(int32_t code, int32_t monitorType, const sSilmSendRecvInfo& dest);

    // Monitoring tones.
    void (*restartToneTimers)();
    void (*cancelInitialToneTimer)();
    void (*cancelPeriodicToneTimer)();
};

// The table in use (the defaults until the session installs its own).
sSilmAgLegRoutines& SilmAgLegRoutines();
// The defaults.
const sSilmAgLegRoutines& SilmAgDefaultLegRoutines();

// Built here (the defaults of the table's first entries and of the two
// context stores).
void ProcessBeginConfReq_EarlyCall(const cSilmStartMonitorReqEv& request);
void SilmAgProcessMonitorReq_SilmInProgress(const cSilmStartMonitorReqEv& request);
bool SilmAgStoreLcsCircuitInfoInContext(uint32_t confId, const sConnectionId& connection);
bool SilmAgStoreAgentConnectionId(const cMwcInfoWhisperInfo& info);
} // namespace silmService
