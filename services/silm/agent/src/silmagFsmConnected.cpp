// The connected states of both legs: a start-monitoring request, the
// supervisors' notifications, hand-over requests, a transfer, a transfer
// into a conference, a hold, a lawful-intercept circuit that goes away. The
// tagged leg (Active table) suspends, restarts and stops the session; the
// untagged leg asks the session to check for waiting supervisors.
#include "SilmQueries.h"
#include "SilmTrace.h"
#include "UceEnums.h"
#include "silmagLegMachines.h"
#include "silmagLegSupport.h"
#include "silmagOutsideCalls.h"

namespace silmService
{
using namespace leg;

namespace
{
void suspendForTransfer(void* distributor)
{
    sSuspendData suspend;
    suspend.m_cause = kSuspendTransfer;
    raiseOrThrow(distributor, EvSuspend, suspend, "Unable to raise EvSilmAgSuspend event");
}

// The notifications both tables act on; only the tagged leg writes that
// one came and acts on a monitoring end.
void notificationConnected(const sUceMWCInfo& info, void* distributor, bool active)
{
    if (active) SilmTraceInfo("SilmNotification received.");
    cSilmNotificationEv note(&info);
    sSilmAgLegRoutines& r = SilmAgLegRoutines();
    switch (note.getType()) {
    case SILM_NOTIF_MONITORING_END:
        if (!active) break;
        if (note.getCallSecStatus() == CSILM_STATUS_INSECURE) {
            cSilmNotificationEv again(&info);
            r.supervisorSecStatusChange(again, dist(distributor));
        }
        raiseOrThrow(distributor, EvStopMonitor, info, "Unable to raise EvSilmAgStopMonitor");
        break;
    case SILM_NOTIF_SECURITY_STATUS: r.supervisorSecStatusChange(note, dist(distributor)); break;
    case SILM_NOTIF_AGENT_MONITORING_STATUS: r.monitoringStatusChange(note, dist(distributor)); break;
    default: break;
    }
}

int activeConnectedMwci(void* ev, void* distributor, int side)
{
    auto info = mwci(distributor, kMwciFailure);
    if (SilmIsEventAlreadyProcessed(info->m_processedServices)) return -1;
    const int transferState = bySide(SilmATransferInProgress, SilmBTransferInProgress);
    sSilmAgLegRoutines& r = SilmAgLegRoutines();
    switch (info->m_multiWayCallInfoType) {
    case UCE_MWCI_CALL_TRANSFER_ALLOWED:
        SilmTraceInfo("The call is being transferred...");
        suspendForTransfer(distributor);
        return transferState;
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
        if (eventId(ev) == ownMwciEvent(side)) {
            return endForTransfer(distributor, "Unable to raise event CallEnd.");
        }
        if (info->m_mwciSpeData.m_ctComplete.callStatus == 1) {
            suspendForTransfer(distributor);
            return transferState;
        }
        SilmTraceInfo("CT_COMPLETE_PRIMARY has no effect.");
        return -1;
    case UCE_MWCI_SPE: r.speEvent(dist(distributor), event(ev)); return -1;
    case UCE_MWCI_SILM_BEGIN_CONF_REQ:
        raiseOrThrow(distributor, EvStartMonitor, *info, "Cannot raise StartMonitor event!");
        return bySide(SilmAInProgress, SilmBInProgress);
    case UCE_MWCI_SILM_HANDOVER_REQ:
        passHandoverReq(*info, distributor);
        return -1;
    case UCE_MWCI_CONFEREE_ADD: {
        if (eventId(ev) != ownMwciEvent(side)) return -1;
        return restartIntoConference(*info, distributor);
    }
    case UCE_MWCI_SILM_NOTIFICATION: notificationConnected(*info, distributor, true); return -1;
    case UCE_MWCI_SILM_INFO_RESP:
        raiseInfoResp(*info, distributor);
        return bySide(SilmAInProgress, SilmBInProgress);
    case UCE_MWCI_WHISPER_INFO: {
        cMwcInfoWhisperInfo whisper(info.get());
        r.whisperInfo(whisper, dist(distributor));
        return -1;
    }
    case UCE_MWCI_CALEA_TERMINATE_RESP: {
        cMwcInfoCaleaTerminateResponse resp(info.get());
        if (resp.getResponse() == 0 && context().isExtCircuitOwnedByClcc() &&
            ind2(side == 0 ? kInd2LawfulInterceptA : kInd2LawfulInterceptB) && !svcUtility::isCaleaEsCircuitActive()) {
            SilmTraceWarning("CALEA ES dropped. Creating SILM conference.");
            sRestartData restart;
            restart.m_reason = 1;
            raiseOrThrow(distributor, EvRestartWithCircuit, restart, "Cannot raise SilmAgRestart event!");
        }
        return -1;
    }
    default: SilmTraceInfo("Not needed MWCI."); return -1;
    }
}

int connectedMwci(void* ev, void* distributor, int side)
{
    auto info = mwci(distributor, kMwciFailure);
    sSilmAgLegRoutines& r = SilmAgLegRoutines();
    switch (info->m_multiWayCallInfoType) {
    case UCE_MWCI_CALL_TRANSFER_ALLOWED:
        SilmTraceInfo("The call is being transferred...");
        return bySide(SilmATransferInProgress, SilmBTransferInProgress);
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
        if (eventId(ev) == ownMwciEvent(side)) {
            return endForTransfer(distributor, "Unable to raise event CallEnd.");
        }
        if (info->m_mwciSpeData.m_ctComplete.callStatus == 1) return bySide(SilmATransferInProgress, SilmBTransferInProgress);
        SilmTraceInfo("CT_COMPLETE_PRIMARY has no effect.");
        return -1;
    case UCE_MWCI_SILM_BEGIN_CONF_REQ:
        raiseOrThrow(distributor, EvStartMonitor, *info, "Cannot raise StartMonitor event!");
        return bySide(SilmAInProgress, SilmBInProgress);
    case UCE_MWCI_SILM_HANDOVER_REQ:
        passHandoverReq(*info, distributor);
        return -1;
    case UCE_MWCI_CONFEREE_ADD:
        if (eventId(ev) != ownMwciEvent(side)) return -1;
        SilmTraceInfo("Call transferred to a conference.");
        if (r.storeLcsCircuitInfo(info->m_conferenceId, info->m_mwciSpeData.m_confereeAdd.m_connectionId) &&
            raise(distributor, EvCheckMonitors, sCheckMonitors{}) != 0)
            SilmTraceInfo("FAILED raising CheckMonitors event.");
        previous(bySide(SilmAInLargeConference, SilmBInLargeConference));
        return bySide(SilmAInProgress, SilmBInProgress);
    case UCE_MWCI_SILM_NOTIFICATION: notificationConnected(*info, distributor, false); return -1;
    case UCE_MWCI_CALEA_TERMINATE_RESP: {
        cMwcInfoCaleaTerminateResponse resp(info.get());
        if (resp.getResponse() == 0) {
            SilmTraceInfo("CALEA has terminated. Reset the ext circuit info");
            context().resetExtCircuitInfo();
        }
        return -1;
    }
    default:
        if (side == 1) SilmTraceInfo("Not needed MWCI.");
        return -1;
    }
}

int guardedMwciConnected(const char* handler, int (*step)(void*, void*, int), void* ev, void* distributor, int side)
{
    SilmTraceInfo("%s", handler);
    try {
        return step(ev, distributor, side);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int connectedCsta(const char* handler, void* ev, void* distributor, int side, bool active)
{
    SilmTraceInfo("%s", handler);
    sCstaView info;
    if (!csta(ev, info)) return -1;
    if (info.m_type == kCstaChms) {
        SilmTraceInfo("CSTA Info type CHMS (%d),SvcSide(%d)", info.m_action, info.m_side);
        if (info.m_action != kChmsHold) return -1;
        if (active) {
            sSuspendData suspend;
            suspend.m_cause = kSuspendHold;
            if (raise(distributor, EvSuspend, suspend) != 0) SilmTraceError("Unable to raise EvSuspend event");
        }
        return pick(side, SilmAOnHold, SilmBOnHold);
    }
    if (info.m_type == kCstaCallTransfer && info.m_action == kTransferHandover) {
        const bool handover = ind3(kInd3CstaHandover);
        if (side == 1) SilmTraceInfo("HandoverInd=%d,svcCallSide=%d", handover ? 1 : 0, info.m_side);
        if (handover && info.m_side == side) {
            SilmTraceInfo("Handover in progress.");
            return pick(side, SilmAHandoverInProgress, SilmBHandoverInProgress);
        }
    }
    return -1;
}
} // namespace

int SilmAActiveConnected_MWCInfo(void* ev, void* d) { return guardedMwciConnected("SilmAActiveConnected_MWCInfo", activeConnectedMwci, ev, d, 0); }
int SilmBActiveConnected_MWCInfo(void* ev, void* d) { return guardedMwciConnected("SilmBActiveConnected_MWCInfo", activeConnectedMwci, ev, d, 1); }
int SilmAConnected_MWCInfo(void* ev, void* d) { return guardedMwciConnected("SilmAConnected_MWCInfo", connectedMwci, ev, d, 0); }
int SilmBConnected_MWCInfo(void* ev, void* d) { return guardedMwciConnected("SilmBConnected_MWCInfo", connectedMwci, ev, d, 1); }

int SilmAActiveConnected_CstaInfo(void* ev, void* d) { return connectedCsta("SilmAActiveConnected_CstaInfo", ev, d, 0, true); }
int SilmBActiveConnected_CstaInfo(void* ev, void* d) { return connectedCsta("SilmBActiveConnected_CstaInfo", ev, d, 1, true); }
int SilmAConnected_CstaInfo(void* ev, void* d) { return connectedCsta("SilmAConnected_CstaInfo", ev, d, 0, false); }
int SilmBConnected_CstaInfo(void* ev, void* d) { return connectedCsta("SilmBConnected_CstaInfo", ev, d, 1, false); }

int SilmAgCmsInfo(const char* handler, void* distributor, int side, bool active, tStateEventHandler cstaHandler)
{
    SilmTraceInfo("%s", handler);
    auto embedded = cmsEmbeddedEvent();
    if (embedded == nullptr) return -1;
    const int id = embedded->get_event_id();
    if (id == EvUCEMWCInfoA || id == EvUCEMWCInfoB)
        return SilmAgLegRoutines().cmsInfoForMwci(side, embedded.get(), dist(distributor), active);
    if (id == EvUCECstaInfo && cstaHandler != nullptr) return cstaHandler(embedded.get(), distributor);
    if (cstaHandler == nullptr) SilmTraceInfo("Encapsulated UCE event not MWCInfo");
    return -1;
}

// The B tagged leg's processing is the B side's; the other three the A's
// (the two differ only in their trace).
int SilmAActive_CmsInfo(void*, void* d) { return SilmAgCmsInfo("SilmAActive_CmsInfo", d, 0, true, nullptr); }
int SilmBActive_CmsInfo(void*, void* d) { return SilmAgCmsInfo("SilmBActive_CmsInfo", d, 1, true, nullptr); }
int SilmAInactive_CmsInfo(void*, void* d) { return SilmAgCmsInfo("SilmAInactive_CmsInfo", d, 0, false, nullptr); }
int SilmBInactive_CmsInfo(void*, void* d) { return SilmAgCmsInfo("SilmBInactive_CmsInfo", d, 0, false, nullptr); }
} // namespace silmService
