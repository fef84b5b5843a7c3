// The large-conference and hold-in-conference states of both legs: a
// start-monitoring request accepted once the conference's security is
// known, the supervisors' security reported to the call as an ad-hoc
// conference update, the conference reverting to a basic call, hold and
// retrieve of the conference call, and at release the supervisors handed to
// a bridged line appearance of the agent still in the conference.
#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmTrace.h"
#include "UceEnums.h"
#include "silmagLegMachines.h"
#include "silmagLegSupport.h"
#include "silmagOutsideCalls.h"

namespace silmService
{
using namespace leg;

uceModelID_t SilmGetAgentModelFromCallSide(int32_t side)
{
    return side == 0 ? CSILMA_model_id : CSILMB_model_id;
}

namespace
{
bool reverting(const sUceMWCInfo& info)
{
    return info.m_multiWayCallInfoType == UCE_MWCI_CONF_END &&
           (info.m_existingMsgParametersExt3 & MWCI_FLAG_REVERT_TO_BASIC_CALL) != 0;
}

// The call learns whether the supervisors' connections are secure.
void securityUpdate(const cSilmNotificationEv& note, void* distributor)
{
    cMwcInfoAdhocConfUpdateSecStatus update;
    update.populate(note.getCallSecStatus() != CSILM_STATUS_UNKNOWN);
    update.setDestination(context().getmodelId() == CSILMA_model_id ? 0 : 1);
    SilmMWCIInterface::raise(update, dist(distributor), true);
}

void acceptRequest(const sUceMWCInfo& info, void* distributor)
{
    SilmAgentSvcContext& c = context();
    const uint32_t confId = c.area().m_lcsSsalConfId;
    if (confId != 0)
        c.common().m_callSecurityStatus =
            svcUtility::isConferenceSecure(confId) ? CSILM_STATUS_SECURE : CSILM_STATUS_INSECURE;
    raiseOrThrow(distributor, EvStartMonitor, info, "Cannot raise StartMonitor event!");
}

// The tagged leg restarts the session's circuit for the basic call.
void restartForBasicCall(void* distributor)
{
    if (SilmAgLegRoutines().isExtCircuitActiveOnCall()) {
        sRestartExtData restart;
        restart.m_reason = kRestartConferenceReverts;
        raiseOrThrow(distributor, EvRestartWithExtCircuit, restart, "Cannot raise SilmAgRestart(Ext) event!");
        return;
    }
    sRestartData restart;
    restart.m_noMedia = 1;
    restart.m_reason = kRestartConferenceReverts;
    raiseOrThrow(distributor, EvRestartWithCircuit, restart, "Cannot raise SilmAgRestart event!");
}

void forgetConference()
{
    SilmTraceInfo("Conference revert in progress...");
    context().resetExtCircuitInfo();
    context().area().m_lcsSsalConfId = 0;
}

// What the two states' MWC information handlers share: whisper
// information, the information response and, on the Inactive tables, the
// hand-over response and (where `takesRequest`) request.
bool sharedMwci(const sUceMWCInfo& info, void* distributor, bool active, bool processWhisper, bool takesRequest)
{
    switch (info.m_multiWayCallInfoType) {
    case UCE_MWCI_SILM_HANDOVER_REQ:
        if (active || !takesRequest) return false;
        passHandoverReq(info, distributor);
        return true;
    case UCE_MWCI_SILM_HANDOVER_RESP:
        if (active) return false;
        raiseHandoverResp(info, distributor);
        return true;
    case UCE_MWCI_SILM_INFO_RESP:
        raiseInfoResp(info, distributor);
        return true;
    case UCE_MWCI_WHISPER_INFO: {
        cMwcInfoWhisperInfo whisper(&info);
        if (processWhisper)
            SilmAgLegRoutines().whisperInfo(whisper, dist(distributor));
        else
            (void)SilmAgLegRoutines().storeAgentConnectionId(whisper);
        return true;
    }
    default: return false;
    }
}

// Type 122 in both states; true when the supervisors' hand-over
// notification was processed.
bool notificationConference(const sUceMWCInfo& info, void* distributor, bool active)
{
    SilmTraceInfo("SilmNotification received.");
    cSilmNotificationEv note(&info);
    switch (note.getType()) {
    case SILM_NOTIF_MONITORING_END:
        if (active) raiseOrThrow(distributor, EvStopMonitor, info, "Unable to raise EvSilmAgStopMonitor");
        securityUpdate(note, distributor);
        return false;
    case SILM_NOTIF_SECURITY_STATUS: securityUpdate(note, distributor); return false;
    case SILM_NOTIF_SUPERVISOR_HANDOVER:
        SilmTraceInfo("Supervisor handover notification received");
        if (SilmAgLegRoutines().monitoringHandoverNotification(note, dist(distributor), false) != 1) {
            SilmTraceError("FAILED processing SILM_NOTIFY_SUPERVISOR_HANDOVER");
            return false;
        }
        return true;
    default: return false;
    }
}

int inLargeConferenceMwci(void* distributor, int side, bool active)
{
    auto info = mwci(distributor, kMwciFailure);
    switch (info->m_multiWayCallInfoType) {
    case UCE_MWCI_SILM_BEGIN_CONF_REQ:
        acceptRequest(*info, distributor);
        return bySide(SilmAInProgress, SilmBInProgress);
    case UCE_MWCI_CONF_END:
        if (!reverting(*info)) return -1;
        forgetConference();
        if (active) {
            restartForBasicCall(distributor);
            previous(held() ? bySide(SilmAOnHold, SilmBOnHold) : bySide(SilmAConnected, SilmBConnected));
            return bySide(SilmAInProgress, SilmBInProgress);
        }
        if (SilmAgLegRoutines().isExtCircuitActiveOnCall())
            SilmTraceInfo("Another external circuit is active on the call.CLCC running ?");
        if (held()) return bySide(SilmAOnHold, SilmBOnHold);
        {
            sCheckMonitors check;
            check.m_waitForMedia = 1;
            if (raise(distributor, EvCheckMonitors, check) != 0) {
                SilmTraceError("FAILED raising CheckMonitors event.");
                return bySide(SilmAConnected, SilmBConnected);
            }
        }
        previous(bySide(SilmAConnected, SilmBConnected));
        return bySide(SilmAInProgress, SilmBInProgress);
    case UCE_MWCI_SILM_NOTIFICATION:
        if (notificationConference(*info, distributor, active)) {
            raiseOrThrow(distributor, EvCheckMonitors, sCheckMonitors{}, "FAILED raising local silm event CheckMonitors");
            if (!active) {
                SilmTraceInfo("Changing FSM to SILM Active");
                context().setfsmType(0);
            }
        }
        return -1;
    default:
        if (sharedMwci(*info, distributor, active, active, side == 0)) return -1;
        break;
    }
    SilmTraceInfo("Not needed MWCI.");
    return -1;
}

int holdInConferenceMwci(void* distributor, int, bool active)
{
    auto info = mwci(distributor, kMwciFailure);
    switch (info->m_multiWayCallInfoType) {
    case UCE_MWCI_SILM_BEGIN_CONF_REQ: refuseHeld(*info); return -1;
    case UCE_MWCI_CONF_END:
        if (!reverting(*info)) return -1;
        forgetConference();
        if (active) {
            restartForBasicCall(distributor);
            previous(bySide(SilmAOnHold, SilmBOnHold));
            return bySide(SilmAInProgress, SilmBInProgress);
        }
        if (SilmAgLegRoutines().isExtCircuitActiveOnCall())
            SilmTraceInfo("Another external circuit is active on the call.CLCC running ?");
        return bySide(SilmAOnHold, SilmBOnHold);
    case UCE_MWCI_SILM_NOTIFICATION: (void)notificationConference(*info, distributor, active); return -1;
    default:
        if (sharedMwci(*info, distributor, active, false, true)) return -1;
        break;
    }
    SilmTraceInfo("Not needed MWCI.");
    return -1;
}

int guardedMwciConference(const char* handler, int (*step)(void*, int, bool), void* distributor, int side, bool active)
{
    SilmTraceInfo("%s", handler);
    try {
        return step(distributor, side, active);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int inLargeConferenceCsta(const char* handler, void* ev, void* distributor, int side, bool active)
{
    SilmTraceInfo("%s", handler);
    sCstaView info;
    if (!csta(ev, info) || info.m_type != kCstaChms) return -1;
    SilmTraceInfo("CSTA Info type CHMS (%d),SvcSide(%d)", info.m_action, info.m_side);
    if (info.m_action != kChmsHold || info.m_side != side) return -1;
    if (active) {
        sSuspendData suspend;
        suspend.m_cause = kSuspendHold;
        if (raise(distributor, EvSuspend, suspend) != 0) SilmTraceError("Unable to raise EvSuspend event");
    }
    return pick(side, SilmAHoldInConference, SilmBHoldInConference);
}

int holdInConferenceCsta(const char* handler, void* ev, void* distributor, int side, bool active)
{
    SilmTraceInfo("%s", handler);
    sCstaView info;
    if (!csta(ev, info) || info.m_type != kCstaChms) return -1;
    SilmTraceInfo("CSTA Info type CHMS (%d),SvcSide(%d)", info.m_action, info.m_side);
    if (info.m_action != kChmsRetrieve || info.m_side != side) return -1;
    const int conference = pick(side, SilmAInLargeConference, SilmBInLargeConference);
    if (active) {
        if (raise(distributor, EvResume, sResumeData{}) != 0) SilmTraceError("Cannot raise local Silm Event Resume!");
        return conference;
    }
    if (raise(distributor, EvCheckMonitors, sCheckMonitors{}) != 0) {
        SilmTraceError("Cannot raise local Silm Event CheckMonitors!");
        return conference;
    }
    context().overridePreviousState(static_cast<uint8_t>(conference));
    return pick(side, SilmAInProgress, SilmBInProgress);
}

// The supervisors follow the agent's bridged line appearance that stays in
// the conference; the release then goes on as everywhere.
void handOverToBridgedLine(int side, void* distributor)
{
    sSilmAgLegRoutines& r = SilmAgLegRoutines();
    SilmAgentSvcContext& c = context();
    if (!r.hasOnDemandSupervisors(false) && !(r.hasContinuousSupervisors() && c.hasBridgeConnection())) return;
    try {
        const uint32_t confId = c.area().m_lcsSsalConfId;
        sSilmDnInfo dn;
        if (!SilmGetSubscriberDnByCallSide(dn, side)) throw SilmException("Unable to determine the agent's DN");
        SSAL::sParticipant participant;
        const std::string number(dn.m_numbers.m_subDn[0].getDn());
        if (!svcUtility::findBridgedLineInConference(confId, number.c_str(), participant)) return;
        SilmTraceInfo("Agent's line appearance is in the conference.Triggering monitor handover");
        sCommonContextId ctx{};
        static_assert(sizeof ctx == sizeof participant.m_callContext);
        std::memcpy(&ctx, &participant.m_callContext, sizeof ctx);
        sAliasName alias{};
        alias.set(participant.m_uceAlias);
        if (r.handoverToContext(ctx, alias, SilmGetAgentModelFromCallSide(participant.m_side)) == 1)
            r.forgetSupervisors(dist(distributor));
        else
            SilmTraceError("FAILED to send notification to agent's context.");
    } catch (const SilmException& e) {
        e.Log();
    }
}
} // namespace

int SilmAInLargeConference_MWCInfo(void*, void* d) { return guardedMwciConference("SilmAInLargeConference_MWCInfo", inLargeConferenceMwci, d, 0, false); }
int SilmBInLargeConference_MWCInfo(void*, void* d) { return guardedMwciConference("SilmBInLargeConference_MWCInfo", inLargeConferenceMwci, d, 1, false); }
int SilmAActiveInLargeConference_MWCInfo(void*, void* d)
{
    return guardedMwciConference("SilmAActiveInLargeConference_MWCInfo", inLargeConferenceMwci, d, 0, true);
}
int SilmBActiveInLargeConference_MWCInfo(void*, void* d)
{
    return guardedMwciConference("SilmBActiveInLargeConference_MWCInfo", inLargeConferenceMwci, d, 1, true);
}
int SilmAHoldInConference_MWCInfo(void*, void* d) { return guardedMwciConference("SilmAHoldInConference_MWCInfo", holdInConferenceMwci, d, 0, false); }
int SilmBHoldInConference_MWCInfo(void*, void* d) { return guardedMwciConference("SilmBHoldInConference_MWCInfo", holdInConferenceMwci, d, 1, false); }
int SilmAActiveHoldInConference_MWCInfo(void*, void* d)
{
    return guardedMwciConference("SilmAActiveHoldInConference_MWCInfo", holdInConferenceMwci, d, 0, true);
}
int SilmBActiveHoldInConference_MWCInfo(void*, void* d)
{
    return guardedMwciConference("SilmBActiveHoldInConference_MWCInfo", holdInConferenceMwci, d, 1, true);
}

int SilmAInLargeConference_CstaInfo(void* ev, void* d) { return inLargeConferenceCsta("SilmAInLargeConference_CstaInfo", ev, d, 0, false); }
int SilmBInLargeConference_CstaInfo(void* ev, void* d) { return inLargeConferenceCsta("SilmBInLargeConference_CstaInfo", ev, d, 1, false); }
int SilmAActiveInLargeConference_CstaInfo(void* ev, void* d)
{
    return inLargeConferenceCsta("SilmAActiveInLargeConference_CstaInfo", ev, d, 0, true);
}
int SilmBActiveInLargeConference_CstaInfo(void* ev, void* d)
{
    return inLargeConferenceCsta("SilmBActiveInLargeConference_CstaInfo", ev, d, 1, true);
}
int SilmAHoldInConference_CstaInfo(void* ev, void* d) { return holdInConferenceCsta("SilmAHoldInConference_CstaInfo", ev, d, 0, false); }
int SilmBHoldInConference_CstaInfo(void* ev, void* d) { return holdInConferenceCsta("SilmBHoldInConference_CstaInfo", ev, d, 1, false); }
int SilmAActiveHoldInConference_CstaInfo(void* ev, void* d)
{
    return holdInConferenceCsta("SilmAActiveHoldInConference_CstaInfo", ev, d, 0, true);
}
int SilmBActiveHoldInConference_CstaInfo(void* ev, void* d)
{
    return holdInConferenceCsta("SilmBActiveHoldInConference_CstaInfo", ev, d, 1, true);
}

int SilmAActiveInLargeConference_Release(void* ev, void* d)
{
    SilmTraceInfo("SilmAActiveInLargeConference_Release");
    try {
        handOverToBridgedLine(0, d);
    } catch (const SilmException& e) {
        e.Log();
    }
    return SilmA_Release(ev, d);
}

int SilmBActiveInLargeConference_Release(void* ev, void* d)
{
    SilmTraceInfo("SilmBActiveInLargeConference_Release");
    try {
        handOverToBridgedLine(1, d);
    } catch (const SilmException& e) {
        e.Log();
    }
    return SilmB_Release(ev, d);
}
} // namespace silmService
