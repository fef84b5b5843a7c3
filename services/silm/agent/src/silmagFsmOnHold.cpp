// The on-hold states of both legs: the session stays suspended while the
// call is held; a retrieve or a completed pick-up brings it back, a request
// to start monitoring is refused (CSILM_ERROR_CALL_HOLD), a transfer, a
// conference, a hand-over or the end of the call moves the leg on.
#include "SilmQueries.h"
#include "SilmTrace.h"
#include "UceEnums.h"
#include "silmagLegMachines.h"
#include "silmagLegSupport.h"

namespace silmService
{
using namespace leg;

namespace
{

bool suspendOnHold(void* distributor, int32_t cause)
{
    sSuspendData data;
    data.m_cause = cause;
    if (raise(distributor, EvSuspend, data) == 0) return true;
    SilmTraceError("Unable to raise EvSuspend event");
    return false;
}

int onHoldMwci(void* ev, void* distributor, int side, bool active)
{
    auto info = mwci(distributor, kMwciFailure);
    const int transferState = bySide(SilmATransferInProgress, SilmBTransferInProgress);
    sSilmAgLegRoutines& r = SilmAgLegRoutines();
    const bool own = eventId(ev) == ownMwciEvent(side);
    switch (info->m_multiWayCallInfoType) {
    case UCE_MWCI_CALL_TRANSFER_ALLOWED:
        SilmTraceInfo("The call is being transferred...");
        if (active) suspendOnHold(distributor, kSuspendTransfer);
        return transferState;
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        if (own)
            return endForTransfer(distributor, active && side == 0 ? "Unable to raise event EvSilmAgCallEnd."
                                                                   : "Unable to raise event CallEnd.");
        if (info->m_mwciSpeData.m_ctComplete.callStatus != 1) return -1;
        if (active) suspendOnHold(distributor, kSuspendTransfer);
        return transferState;
    case UCE_MWCI_SILM_BEGIN_CONF_REQ: refuseHeld(*info); return -1;
    case UCE_MWCI_SILM_HANDOVER_REQ:
        passHandoverReq(*info, distributor);
        return -1;
    case UCE_MWCI_CONFEREE_ADD:
        if (!own) return -1;
        if (!active) {
            SilmTraceInfo("Call is transferred to a conference.");
            (void)r.storeLcsCircuitInfo(info->m_conferenceId, info->m_mwciSpeData.m_confereeAdd.m_connectionId);
            return bySide(SilmAInLargeConference, SilmBInLargeConference);
        }
        return restartIntoConference(*info, distributor);
    case UCE_MWCI_CALEA_TERMINATE_RESP:
        if (active) {
            postpone();
            return -1;
        }
        {
            cMwcInfoCaleaTerminateResponse resp(info.get());
            if (resp.getResponse() == 0) {
                SilmTraceInfo("CALEA has terminated. Reset the ext circuit info");
                context().resetExtCircuitInfo();
            }
        }
        return -1;
    default: break;
    }
    if (!active) {
        SilmTraceInfo("Not needed MWCI.");
        return -1;
    }
    switch (info->m_multiWayCallInfoType) {
    case UCE_MWCI_SILM_HANDOVER_RESP:
        raiseHandoverResp(*info, distributor);
        return -1;
    case UCE_MWCI_SILM_NOTIFICATION: {
        SilmTraceInfo("SilmNotification received.");
        cSilmNotificationEv note(info.get());
        switch (note.getType()) {
        case SILM_NOTIF_MONITORING_END:
            if (note.getCallSecStatus() == CSILM_STATUS_INSECURE) r.supervisorSecStatusChange(note, dist(distributor));
            raiseOrThrow(distributor, EvStopMonitor, *info, "Unable to raise EvSilmAgStopMonitor");
            break;
        case SILM_NOTIF_SECURITY_STATUS: r.supervisorSecStatusChange(note, dist(distributor)); break;
        case SILM_NOTIF_AGENT_MONITORING_STATUS: r.monitoringStatusChange(note, dist(distributor)); break;
        default: break;
        }
        return -1;
    }
    case UCE_MWCI_SILM_INFO_RESP:
        raiseInfoResp(*info, distributor);
        return -1;
    case UCE_MWCI_WHISPER_INFO: {
        cMwcInfoWhisperInfo whisper(info.get());
        (void)r.storeAgentConnectionId(whisper);
        return -1;
    }
    default: SilmTraceInfo("Not needed MWCI."); return -1;
    }
}

int guardedMwciOnHold(const char* handler, void* ev, void* distributor, int side, bool active)
{
    SilmTraceInfo("%s", handler);
    try {
        return onHoldMwci(ev, distributor, side, active);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

// Retrieve or pick-up completed on the untagged leg: the session checks
// for waiting supervisors from the in-progress state.
int checkAfterHold(void* distributor)
{
    if (raise(distributor, EvCheckMonitors, sCheckMonitors{}) != 0) {
        SilmTraceError("Cannot raise local Silm Event CheckMonitors!");
        return bySide(SilmAConnected, SilmBConnected);
    }
    previous(bySide(SilmAConnected, SilmBConnected));
    return bySide(SilmAInProgress, SilmBInProgress);
}

int resumeAfterHold(void* distributor, bool endOfHold)
{
    sResumeData resume;
    resume.m_endOfHold = endOfHold ? 1 : 0;
    if (raise(distributor, EvResume, resume) != 0) {
        SilmTraceError("Cannot raise local Silm Event Resume!");
        return -1;
    }
    return bySide(SilmAConnected, SilmBConnected);
}

int onHoldCsta(const char* handler, void* ev, void* distributor, int side, bool active)
{
    SilmTraceInfo("%s", handler);
    sCstaView info;
    if (!csta(ev, info)) return -1;
    if (info.m_type == kCstaChms) {
        SilmTraceInfo("CSTA Info type CHMS (%d),SvcSide(%d)", info.m_action, info.m_side);
        if (info.m_action != kChmsRetrieve) return -1;
        if (info.m_stillHeld != 0) {
            SilmTraceInfo("Call is still on hold.");
            return -1;
        }
        if (!active) return checkAfterHold(distributor);
        if (side == 1 && sessionState() == kSessionWaitForRequest) {
            // Thrown to the leg model, which logs it; the leg stays.
            raiseOrThrow(distributor, EvStartTag, sStartTagData{}, "FAILED raising local silm event StartTag");
            previous(SilmBConnected);
            return SilmBInProgress;
        }
        return resumeAfterHold(distributor, true);
    }
    if (info.m_type == kCstaPickupComplete) {
        if (!active) {
            SilmTraceInfo("CSTA Info(CSTAINFO_TYPE_CPU_COMPLETE)");
            return checkAfterHold(distributor);
        }
        return resumeAfterHold(distributor, false);
    }
    if (info.m_type == kCstaCallTransfer && info.m_action == kTransferHandover && ind3(kInd3CstaHandover) &&
        info.m_side == side) {
        SilmTraceInfo("Handover in progress.");
        if (active) suspendOnHold(distributor, kSuspendHandover);
        return bySide(SilmAHandoverInProgress, SilmBHandoverInProgress);
    }
    return -1;
}
} // namespace

int SilmAOnHold_MWCInfo(void* ev, void* d) { return guardedMwciOnHold("SilmAOnHold_MWCInfo", ev, d, 0, false); }
int SilmBOnHold_MWCInfo(void* ev, void* d) { return guardedMwciOnHold("SilmBOnHold_MWCInfo", ev, d, 1, false); }
int SilmAActiveOnHold_MWCInfo(void* ev, void* d) { return guardedMwciOnHold("SilmAActiveOnHold_MWCInfo", ev, d, 0, true); }
int SilmBActiveOnHold_MWCInfo(void* ev, void* d) { return guardedMwciOnHold("SilmBActiveOnHold_MWCInfo", ev, d, 1, true); }

int SilmAOnHold_CstaInfo(void* ev, void* d) { return onHoldCsta("SilmAOnHold_CstaInfo", ev, d, 0, false); }
int SilmBOnHold_CstaInfo(void* ev, void* d) { return onHoldCsta("SilmBOnHold_CstaInfo", ev, d, 1, false); }
int SilmAActiveOnHold_CstaInfo(void* ev, void* d) { return onHoldCsta("SilmAActiveOnHold_CstaInfo", ev, d, 0, true); }
int SilmBActiveOnHold_CstaInfo(void* ev, void* d) { return onHoldCsta("SilmBActiveOnHold_CstaInfo", ev, d, 1, true); }

int SilmAOnHold_CmsInfo(void*, void* d) { return SilmAgCmsInfo("SilmAOnHold_CmsInfo", d, 0, false, SilmAOnHold_CstaInfo); }
int SilmBOnHold_CmsInfo(void*, void* d) { return SilmAgCmsInfo("SilmBOnHold_CmsInfo", d, 1, false, SilmBOnHold_CstaInfo); }
int SilmAActiveOnHold_CmsInfo(void*, void* d)
{
    return SilmAgCmsInfo("SilmAActiveOnHold_CmsInfo", d, 0, true, SilmAActiveOnHold_CstaInfo);
}
int SilmBActiveOnHold_CmsInfo(void*, void* d)
{
    return SilmAgCmsInfo("SilmBActiveOnHold_CmsInfo", d, 1, true, SilmBActiveOnHold_CstaInfo);
}

namespace
{
// The supervisors learn that the call was cleared before the release goes on.
void suspendSupervisors()
{
    sSilmAgLegRoutines& r = SilmAgLegRoutines();
    if (r.hasSupervisors(true) && r.suspendMonitors(kSuspendCallCleared, 0, SilmNullContextId) != 1)
        SilmTraceError("Failed sending Suspend(CallCleared) to superivors.");
}
} // namespace

int SilmBActiveOnHold_Release(void* ev, void* d)
{
    SilmTraceInfo("SilmBActiveOnHold_Release");
    if (sessionState() == kSessionWaitForRequest) suspendSupervisors();
    return SilmB_Release(ev, d);
}

int SilmBOnHold_Release(void* ev, void* d)
{
    SilmTraceInfo("SilmBOnHold_Release");
    suspendSupervisors();
    return SilmBInactive_Release(ev, d);
}
} // namespace silmService
