// The hand-over states of the legs: the leg's own call handed over to
// another context (the merge that ends it, or its failure), and on the B
// side the leg of the call that takes the monitoring over (waiting for the
// old context's supervisors and for the transferred call to become active
// or answered).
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
// The own side merged into the new context's call: the supervisors go
// there, the session ends. The other side merged: the call is transferred.
int handoverMerge(const char* handler, void* distributor, int side, bool active, bool ownMerged, bool fromMessage)
{
    SilmTraceInfo("%s", handler);
    try {
        if (!ownMerged) {
            SilmTraceWarning(side == 0 ? "B-Side merged. SILMA not affected" : "A-Side merged. SILMB not affected");
            return pick(side, SilmATransferInProgress, SilmBTransferInProgress);
        }
        if (fromMessage)
            SilmTraceInfo(side == 0 ? "A-Side merged successfully." : "B-Side merged successfully.");
        else
            SilmTraceInfo(side == 0 ? "A-Side merged." : "B-Side merged.");
        sSilmAgLegRoutines& r = SilmAgLegRoutines();
        const int sent = r.handoverToPartnerSide(dist(distributor), side, CSILMAG_model_id);
        if (active && sent == 1) r.forgetSupervisors(dist(distributor));
        if (!active && sent != 1) SilmTraceError("FAILED to send notification to partner context.");
        raiseOrThrow(distributor, EvCallEnd, "Unable to raise event CallEnd.");
        return pick(side, SilmATerminating, SilmBTerminating);
    } catch (const SilmException& e) {
        e.Log();
    }
    return pick(side, SilmAIdle, SilmBIdle);
}
} // namespace

int SilmAActiveHandoverInProgress_MergeReq(void*, void* d)
{
    return handoverMerge("SilmAActiveHandoverInProgress_MergeReq", d, 0, true, SilmAgOwnSideMergedByIndication(0), false);
}
int SilmAHandoverInProgress_MergeReq(void*, void* d)
{
    return handoverMerge("SilmAHandoverInProgress_MergeReq", d, 0, false, SilmAgOwnSideMergedByIndication(0), false);
}
int SilmBActiveHandoverInProgress_MergeReq(void*, void* d)
{
    return handoverMerge("SilmBActiveHandoverInProgress_MergeReq", d, 1, true, SilmAgOwnSideMergedByIndication(1), false);
}
int SilmBHandoverInProgress_MergeReq(void*, void* d)
{
    return handoverMerge("SilmBHandoverInProgress_MergeReq", d, 1, false, SilmAgOwnSideMergedByIndication(1), false);
}
int SilmAActiveHandoverInProgress_MergeResp(void*, void* d)
{
    return handoverMerge("SilmAActiveHandoverInProgress_MergeResp", d, 0, true, SilmAgOwnSideMergedByResponse(0), true);
}
int SilmAHandoverInProgress_MergeResp(void*, void* d)
{
    return handoverMerge("SilmAHandoverInProgress_MergeResp", d, 0, false, SilmAgOwnSideMergedByResponse(0), true);
}
int SilmBActiveHandoverInProgress_MergeResp(void*, void* d)
{
    return handoverMerge("SilmBActiveHandoverInProgress_MergeResp", d, 1, true, SilmAgOwnSideMergedByResponse(1), true);
}
// The B leg's Inactive table reads the merged side from the status bit.
int SilmBHandoverInProgress_MergeResp(void*, void* d)
{
    return handoverMerge("SilmBHandoverInProgress_MergeResp", d, 1, false, SilmAgOwnSideMergedByIndication(1), false);
}

namespace
{
// The hand-over failed: the leg is back where it was, the tagged leg's
// session resumes (a failed resume reaches the leg model).
int handoverCsta(const char* handler, void* ev, void* distributor, int side, bool active)
{
    SilmTraceInfo("%s", handler);
    sCstaView info;
    if (!csta(ev, info) || info.m_type != kCstaCallTransfer || info.m_action != kTransferHandoverFailed) return -1;
    if (!active) SilmTraceInfo("Handover failure.");
    if (held()) {
        SilmTraceInfo("Keeping the session suspended due to hold.");
        return pick(side, SilmAOnHold, SilmBOnHold);
    }
    if (active) raiseOrThrow(distributor, EvResume, sResumeData{}, "Unable to raise EvSilmAgResume");
    return pick(side, SilmAConnected, SilmBConnected);
}
} // namespace

int SilmAHandoverInProgress_CstaInfo(void* ev, void* d) { return handoverCsta("SilmAHandoverInProgress_CstaInfo", ev, d, 0, false); }
int SilmBHandoverInProgress_CstaInfo(void* ev, void* d) { return handoverCsta("SilmBHandoverInProgress_CstaInfo", ev, d, 1, false); }
int SilmAActiveHandoverInProgress_CstaInfo(void* ev, void* d)
{
    return handoverCsta("SilmAActiveHandoverInProgress_CstaInfo", ev, d, 0, true);
}
int SilmBActiveHandoverInProgress_CstaInfo(void* ev, void* d)
{
    return handoverCsta("SilmBActiveHandoverInProgress_CstaInfo", ev, d, 1, true);
}

namespace
{
int activeHandoverMwci(const char* handler, void* distributor)
{
    SilmTraceInfo("%s", handler);
    try {
        auto info = mwci(distributor, kMwciFailure);
        switch (info->m_multiWayCallInfoType) {
        case UCE_MWCI_SILM_BEGIN_CONF_REQ: refuseEarly(*info); break;
        case UCE_MWCI_SILM_NOTIFICATION: {
            cSilmNotificationEv note(info.get());
            if (note.getType() != SILM_NOTIF_MONITORING_END)
                postpone();
            else if (note.getMonitorType() == 2)
                context().clearOdSsalConfId();
            break;
        }
        default: SilmTraceInfo("Ignoring MWCI."); break;
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}
} // namespace

int SilmAActiveHandoverInProgress_MWCInfo(void*, void* d) { return activeHandoverMwci("SilmAActiveHandoverInProgress_MWCInfo", d); }
int SilmBActiveHandoverInProgress_MWCInfo(void*, void* d) { return activeHandoverMwci("SilmBActiveHandoverInProgress_MWCInfo", d); }

namespace
{
// The transferred call became active on the B leg that takes the
// monitoring over: tagging starts (Active) or the session checks for
// supervisors (Inactive), from the in-progress state.
int takeOverActive(void* distributor, bool active)
{
    if (held()) {
        SilmTraceInfo("Keeping the session suspended due to hold.");
        return SilmBOnHold;
    }
    if (distributor == nullptr) throw SilmException("Distributor pointer is null.");
    if (active) {
        sStartTagData tag;
        tag.bypassCircuitCreation = SilmAgLegRoutines().isExtCircuitActiveOnCall() ? 1 : 0;
        raiseOrThrow(distributor, EvStartTag, tag, "FAILED raising local silm event StartTag");
    } else {
        (void)SilmAgLegRoutines().isExtCircuitActiveOnCall();
        raiseOrThrow(distributor, EvCheckMonitors, sCheckMonitors{}, "FAILED raising local silm event CheckMonitors");
    }
    previous(SilmBConnected);
    return SilmBInProgress;
}

int waitHandoverComplMwci(void* distributor, bool active)
{
    auto info = mwci(distributor, kMwciFailure);
    switch (info->m_multiWayCallInfoType) {
    case UCE_MWCI_CT_COMPLETE_SECONDARY: context().reset(SILM_AG_F1_EXPECT_MEDIA_INFO); return -1;
    case UCE_MWCI_CT_ACTIVE_SECONDARY: return takeOverActive(distributor, active);
    case UCE_MWCI_SILM_BEGIN_CONF_REQ: refuseEarly(*info); return -1;
    case UCE_MWCI_SILM_HANDOVER_REQ: postpone(); return -1;
    case UCE_MWCI_SILM_NOTIFICATION: {
        SilmTraceInfo("SilmNotification received.");
        cSilmNotificationEv note(info.get());
        if (note.getType() != SILM_NOTIF_SUPERVISOR_HANDOVER) {
            postpone();
            return -1;
        }
        const bool answered = ind3(kInd3Answered);
        const bool isHeld = held();
        const bool restart = answered && !isHeld;
        if (SilmAgLegRoutines().monitoringHandoverNotification(note, dist(distributor), restart) != 1) {
            if (active) context().setfsmType(1);
            if (!answered) return SilmBHandoverInProgressActiveCtx;
            return isHeld ? SilmBOnHold : SilmBConnected;
        }
        if (restart) {
            previous(SilmBConnected);
            return SilmBInProgress;
        }
        if (!answered) return SilmBHandoverInProgressActiveCtx;
        SilmTraceInfo(active ? "Call is on hold. Waiting the call to be retrieved." : "Call is on hold.Waiting for call Retrieve.");
        return SilmBOnHold;
    }
    default: SilmTraceInfo("Not needed MWCI."); return -1;
    }
}

int handoverActiveCtxMwci(void* distributor, bool active)
{
    auto info = mwci(distributor, kMwciFailure);
    switch (info->m_multiWayCallInfoType) {
    case UCE_MWCI_CT_COMPLETE_SECONDARY: context().reset(SILM_AG_F1_EXPECT_MEDIA_INFO); return -1;
    case UCE_MWCI_CT_ACTIVE_SECONDARY:
        if (held()) {
            SilmTraceInfo("Keeping the session suspended due to hold.");
            return SilmBOnHold;
        }
        if (active) {
            raiseOrThrow(distributor, EvResume, sResumeData{}, "Unable to raise EvSilmAgResume");
            return SilmBConnected;
        }
        return takeOverActive(distributor, false);
    case UCE_MWCI_SILM_BEGIN_CONF_REQ:
    case UCE_MWCI_SILM_HANDOVER_REQ: postpone(); return -1;
    case UCE_MWCI_SILM_NOTIFICATION:
        if (!active) break;
        postpone();
        return -1;
    default: break;
    }
    SilmTraceInfo("Not needed MWCI.");
    return -1;
}

int guardedHandover(const char* handler, int (*step)(void*, bool), void* distributor, bool active, bool clearPostponed)
{
    SilmTraceInfo("%s", handler);
    try {
        return step(distributor, active);
    } catch (const SilmException& e) {
        e.Log();
        if (clearPostponed) unpostpone();
    }
    return -1;
}
} // namespace

int SilmBActiveWaitHandoverCompl_MWCInfo(void*, void* d)
{
    return guardedHandover("SilmBActiveWaitHandoverCompl_MWCInfo", waitHandoverComplMwci, d, true, true);
}
int SilmBWaitHandoverCompl_MWCInfo(void*, void* d)
{
    return guardedHandover("SilmBWaitHandoverCompl_MWCInfo", waitHandoverComplMwci, d, false, false);
}
int SilmBActiveHandoverInProgressActiveCtx_MWCInfo(void*, void* d)
{
    return guardedHandover("SilmBActiveHandoverInProgressActiveCtx_MWCInfo", handoverActiveCtxMwci, d, true, true);
}
int SilmBHandoverInProgressActiveCtx_MWCInfo(void*, void* d)
{
    return guardedHandover("SilmBHandoverInProgressActiveCtx_MWCInfo", handoverActiveCtxMwci, d, false, true);
}

int SilmBActiveHandoverInProgressActiveCtx_UceAnswer(void*, void* distributor)
{
    SilmTraceInfo("SilmBActiveHandoverInProgressActiveCtx_UceAnswer");
    try {
        if (!SilmIsHandoverCall()) return -1;
        SilmTraceInfo("Raising StartTag event.");
        sStartTagData tag;
        tag.m_noMedia = 1;
        tag.bypassCircuitCreation = SilmAgLegRoutines().isExtCircuitActiveOnCall() ? 1 : 0;
        raiseOrThrow(distributor, EvStartTag, tag, "FAILED raising local silm event StartTag");
        previous(SilmBConnected);
        return SilmBInProgress;
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmBHandoverInProgressActiveCtx_UceAnswer(void*, void* distributor)
{
    SilmTraceInfo("SilmBHandoverInProgressActiveCtx_UceAnswer");
    try {
        (void)SilmAgLegRoutines().isExtCircuitActiveOnCall();
        sCheckMonitors check;
        check.iswaitforMedia = 1;
        raiseOrThrow(distributor, EvCheckMonitors, check, "FAILED raising local silm event CheckMonitors");
        previous(SilmBConnected);
        return SilmBInProgress;
    } catch (const SilmException& e) {
        e.Log();
    }
    return SilmBConnected;
}
} // namespace silmService
