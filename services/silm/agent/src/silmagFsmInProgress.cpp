// The pick-up completion state of the A leg (the session starts or checks
// for supervisors once the pick-up is complete) and the in-progress states
// of both legs, in which the leg waits while the session works: the call's
// monitoring messages go on to the session, transfers and notifications
// wait for the state the leg returns to, a start-monitoring request is
// refused as in progress.
#include "SilmQueries.h"
#include "SilmTrace.h"
#include "UceCmsInfo.h"
#include "UceEnums.h"
#include "silmagLegMachines.h"
#include "silmagLegSupport.h"

namespace silmService
{
using namespace leg;

namespace
{
// Steps 2 to 6 of the pick-up completion (CSTA or CMS information).
int pickupComplete(void* distributor, bool active)
{
    try {
        if (distributor == nullptr) throw SilmException("Distributor pointer is null.");
        if (!active) {
            (void)SilmAgLegRoutines().isExtCircuitActiveOnCall();
            if (held()) {
                SilmTraceInfo("Call is on hold.");
                return SilmAOnHold;
            }
            sCheckMonitors check;
            check.m_interceptSelector = 1;
            raiseOrThrow(distributor, EvCheckMonitors, check, "FAILED raising local silm event CheckMonitors");
        } else {
            sStartTagData tag;
            tag.m_interceptSelector = 1;
            tag.bypassCircuitCreation = SilmAgLegRoutines().isExtCircuitActiveOnCall() ? 1 : 0;
            raiseOrThrow(distributor, EvStartTag, tag, "FAILED raising local silm event StartTag");
        }
        previous(SilmAConnected);
        return SilmAInProgress;
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int pickupCsta(const char* handler, void* ev, void* distributor, bool active)
{
    SilmTraceInfo("%s", handler);
    sCstaView info;
    if (!csta(ev, info) || info.m_type != kCstaPickupComplete) {
        SilmTraceInfo("Not interested in csta info event.");
        return -1;
    }
    return pickupComplete(distributor, active);
}

int pickupCms(const char* handler, void* distributor, bool active)
{
    SilmTraceInfo("%s", handler);
    // One line for every message that is no pick-up completion.
    auto embedded = cmsIndication() == CMS_IND_CSTA_INFO ? cmsEmbeddedEvent(false) : nullptr;
    sCstaView info;
    if (embedded == nullptr || embedded->get_event_id() != EvUCECstaInfo || !csta(embedded.get(), info) ||
        info.m_type != kCstaPickupComplete) {
        SilmTraceInfo("Not interested in cmsInfo");
        return -1;
    }
    return pickupComplete(distributor, active);
}
} // namespace

int SilmAWaitPickupCompl_CstaInfo(void* ev, void* d) { return pickupCsta("SilmAWaitPickupCompl_CstaInfo", ev, d, false); }
int SilmAActiveWaitPickupCompl_CstaInfo(void* ev, void* d)
{
    return pickupCsta("SilmAActiveWaitPickupCompl_CstaInfo", ev, d, true);
}
int SilmAWaitPickupCompl_CmsInfo(void*, void* d) { return pickupCms("SilmAWaitPickupCompl_CmsInfo", d, false); }
int SilmAActiveWaitPickupCompl_CmsInfo(void*, void* d) { return pickupCms("SilmAActiveWaitPickupCompl_CmsInfo", d, true); }

int SilmAWaitPickupCompl_MWCInfo(void*, void* distributor)
{
    SilmTraceInfo("SilmAWaitPickupCompl_MWCInfo");
    try {
        auto info = mwci(distributor, kMwciFailureA);
        switch (info->m_multiWayCallInfoType) {
        case UCE_MWCI_CALL_TRANSFER: SilmTraceInfo("The call is being transferred..."); return SilmATransferring;
        case UCE_MWCI_SILM_BEGIN_CONF_REQ: refuseEarly(*info); return -1;
        default: SilmTraceInfo("Not needed MWCI."); return -1;
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

namespace
{
int inProgressMwci(const char* handler, void* ev, void* distributor)
{
    SilmTraceInfo("%s", handler);
    bool later = false;
    try {
        auto info = mwci(distributor, kMwciFailure);
        if (SilmIsEventAlreadyProcessed(info->m_processedServices)) return -1;
        sSilmAgLegRoutines& r = SilmAgLegRoutines();
        switch (info->m_multiWayCallInfoType) {
        case UCE_MWCI_CALL_TRANSFER_REQ:
        case UCE_MWCI_BLIND_TRANSFER_REQ:
        case UCE_MWCI_CALL_TRANSFER:
            SilmTraceInfo("The call is being transferred...");
            later = true;
            break;
        case UCE_MWCI_SPE: r.speEvent(dist(distributor), event(ev)); break;
        case UCE_MWCI_SILM_BEGIN_CONF_REQ: refuseInProgress(*info); break;
        case UCE_MWCI_SILM_HANDOVER_REQ:
            passHandoverReq(*info, distributor);
            break;
        case UCE_MWCI_SILM_HANDOVER_RESP:
            raiseHandoverResp(*info, distributor);
            break;
        case UCE_MWCI_SILM_NOTIFICATION:
            SilmTraceInfo("SilmNotification received.");
            later = true;
            break;
        case UCE_MWCI_SILM_INFO_RESP:
            raiseInfoResp(*info, distributor);
            break;
        case UCE_MWCI_WHISPER_INFO: {
            cMwcInfoWhisperInfo whisper(info.get());
            r.whisperInfo(whisper, dist(distributor));
            break;
        }
        case UCE_MWCI_CALEA_TERMINATE_RESP: {
            cMwcInfoCaleaTerminateResponse resp(info.get());
            const SilmAgentSvcContext& c = context();
            sSvcTerminateRespData data;
            data.m_terminated = resp.getResponse() == 0 ? 1 : 0;
            data.m_model = CLCC_model_id;
            data.m_flag = c.ExtCircuitExists() && c.isExtCircuitOwnedByScc() ? 1 : 0;
            raiseOrThrow(distributor, EvSvcTerminateResp, data, "Failed raising SvcTerminateResp event.");
            break;
        }
        default: SilmTraceInfo("Not needed MWCI."); break;
        }
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
    if (later) postpone();
    return -1;
}

int inProgressCsta(const char* handler, void* ev)
{
    SilmTraceInfo("%s", handler);
    sCstaView info;
    if (!csta(ev, info) || info.m_type != kCstaChms) return -1;
    SilmTraceInfo("CSTA Info type CHMS (%d),SvcSide(%d)", info.m_action, info.m_side);
    if (info.m_action != kChmsRetrieve || m_gpSilmAgentSvcContext == nullptr) return -1;
    SilmAgentSvcContext& c = *m_gpSilmAgentSvcContext;
    c.reset(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
    c.overridePreviousState(static_cast<uint8_t>(
        c.isExtCircuitOwnedByScc() ? bySide(SilmAInLargeConference, SilmBInLargeConference)
                                   : bySide(SilmAConnected, SilmBConnected)));
    return -1;
}

int mediaInProgress(const char* handler, void* ev, void* distributor)
{
    SilmTraceInfo("%s", handler);
    SilmAgLegRoutines().mediaInfoEvent(event(ev), dist(distributor));
    return -1;
}
} // namespace

int SilmAInProgress_MWCInfo(void* ev, void* d) { return inProgressMwci("SilmAInProgress_MWCInfo", ev, d); }
int SilmBInProgress_MWCInfo(void* ev, void* d) { return inProgressMwci("SilmBInProgress_MWCInfo", ev, d); }
int SilmAInProgress_CstaInfo(void* ev, void*) { return inProgressCsta("SilmAInProgress_CstaInfo", ev); }
int SilmBInProgress_CstaInfo(void* ev, void*) { return inProgressCsta("SilmBInProgress_CstaInfo", ev); }
int SilmA_MediaInfoA(void* ev, void* d) { return mediaInProgress("SilmA_MediaInfoA", ev, d); }
int SilmA_MediaInfoB(void* ev, void* d) { return mediaInProgress("SilmA_MediaInfoB", ev, d); }
int SilmB_MediaInfoA(void* ev, void* d) { return mediaInProgress("SilmB_MediaInfoA", ev, d); }
int SilmB_MediaInfoB(void* ev, void* d) { return mediaInProgress("SilmB_MediaInfoB", ev, d); }
} // namespace silmService
