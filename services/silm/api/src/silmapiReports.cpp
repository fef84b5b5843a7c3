// The API monitoring models' reports to the CTI side (silmapiReports.h).
#include "silmapiReports.h"

#include "SilmCstaInfo.h"
#include "SilmQueries.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcServicesContext.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmapiLegRoutines.h"

namespace silmService
{
namespace
{
constexpr int32_t kReportedContextType = 55;

void setMark()
{
    if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication2(SILM_API_IND2_IN_MONITORING_CONF);
}
void clearMark()
{
    if (UceRWcontext != nullptr) UceRWcontext->clearStatusIndication2(SILM_API_IND2_IN_MONITORING_CONF);
}

// ---- the leg ----
SilmApiABSvcContext& leg() { return SilmApiABCurrentContext(); }
int monitoredSide() { return leg().ab().m_monitoredSide == 1 ? 1 : 0; }
const sCommonContextId& partnerCall() { return leg().api().m_partnerContext; }
// The merge partner's call when there is one, else this call.
sCommonContextId otherCall()
{
    return leg().isMergePartnerSet() ? leg().ab().m_mergedContext : UceCurrCtxname;
}

void supervisorAsPartner(cSilmCstaInfoInConference& info)
{
    info.setPartnerAssocDevice(leg().ab().m_supervisorAssocDevice);
    info.setPartnerDnInfo(leg().ab().m_supervisorDn);
    info.setPartnerDisplayInfo(leg().ab().m_supervisorDisplay);
}

template <class tInfo>
void legHoldOrRetrieve(tInfo&& info, int side, UceDistributor* distributor)
{
    if (SilmIsSideMerged(side)) {
        SilmTraceWarning("Skipping CSTA Info to merged side.");
        return;
    }
    const int32_t device = side == monitoredSide() ? SILM_API_DN_MONITORED : SILM_API_DN_OTHER;
    info.populate(SilmApiReportedCallId(), partnerCall(), UceCurrCtxname, otherCall(), device);
    info.setDestination(side);
    SilmCstaInterface::raise(info, distributor);
}

// ---- the conference model ----
SilmApiCSvcContext& conf()
{
    if (g_pSilmApiCSvcContext == nullptr) throw SilmException("No API conference context is loaded");
    return *g_pSilmApiCSvcContext;
}
template <class tInfo>
void confPopulate(tInfo& info)
{
    info.populate(conf().conf().m_monitoredCstaCallId, UceCurrCtxname, conf().api().m_partnerContext,
                  conf().conf().m_otherUceCtx, SILM_API_DN_SUPERVISOR);
    info.setDestination(0);
}

// ---- the merge-partner leg ----
int mergeDestination() { return SilmIsSideMerged(0) ? 1 : 0; }
template <class tInfo>
void mergePopulate(tInfo& info)
{
    info.populate(SilmApiReportedCallId(), leg().ab().m_mergedContext, partnerCall(), UceCurrCtxname,
                  SILM_API_DN_OTHER);
    info.setDestination(mergeDestination());
}
}  // namespace

sCommonContextId SilmApiReportedCallId()
{
    sCommonContextId id{};
    cServicesContext* services = nullptr;
    if (UceRWcontext != nullptr && UceRWcontext->getServicesContext(services) == 0 && services != nullptr &&
        services->getCstaReportedCallId(id)) {
        id.contextType = kReportedContextType;
        return id;
    }
    SilmTraceWarning("Unable to retrieve the CSTA call Id.");
    id = {};
    id.contextType = 0;
    return id;
}

void SilmApiABNotifyInConference(UceDistributor* distributor)
{
    cSilmCstaInfoInConference info;
    info.setrespCode(CSILM_SUCCESS);
    info.setmonitorType(SILM_API_MONITORING_TYPE);
    info.populate(SilmApiReportedCallId(), partnerCall(), UceCurrCtxname, otherCall(), SILM_API_DN_MONITORED);
    supervisorAsPartner(info);
    info.setCallSide(monitoredSide());
    info.setDestination(monitoredSide());
    SilmCstaInterface::raise(info, distributor);
    if (leg().isMergePartnerSet()) {
        SilmApiABSendNotificationToMergedPartnerIfApplicable(SILM_API_NOTIF_IN_CONFERENCE);
    } else {
        info.setReportingDevice(SILM_API_DN_OTHER);
        info.setDestination(monitoredSide() == 0 ? 1 : 0);
        SilmCstaInterface::raise(info, distributor);
    }
    setMark();
}

void SilmApiABNotifyOutOfConference(UceDistributor* distributor)
{
    cSilmCstaInfoOutOfSilmConf info;
    info.setDestination(monitoredSide());
    if (leg().isMergePartnerSet()) {
        SilmCstaInterface::raise(info, distributor);
        SilmApiABSendNotificationToMergedPartnerIfApplicable(SILM_API_NOTIF_OUT_OF_CONFERENCE);
        leg().clearMergedPartnerSvcDestination();
    } else {
        SilmCstaInterface::raise(info, distributor, true);
    }
    clearMark();
}

void SilmApiABNotifyOutOfConference(int side, UceDistributor* distributor)
{
    if (SilmApiABSendNotificationToMergedPartnerIfApplicable(SILM_API_NOTIF_OUT_OF_CONFERENCE) == 1) {
        leg().clearMergedPartnerSvcDestination();
        return;
    }
    cSilmCstaInfoOutOfSilmConf info;
    info.setDestination(side);
    SilmCstaInterface::raise(info, distributor);
    clearMark();
}

void SilmApiABNotifyHold(int side, UceDistributor* distributor)
{
    legHoldOrRetrieve(cSilmCstaInfoApiHold(), side, distributor);
}

void SilmApiABNotifyRetrieve(int side, UceDistributor* distributor)
{
    legHoldOrRetrieve(cSilmCstaInfoApiResume(), side, distributor);
}

int SilmApiABNotifyReleaseAck(int32_t kind, bool, UceDistributor* distributor)
{
    cSilmCstaInfoReleaseAck info;
    const sCommonContextId other = kind == SILM_API_DN_MONITORED ? otherCall() : UceCurrCtxname;
    info.populate(SilmApiReportedCallId(), partnerCall(), UceCurrCtxname, other, kind);
    info.setDestination(kind == SILM_API_DN_MONITORED ? monitoredSide() : (monitoredSide() == 0 ? 1 : 0));
    return SilmCstaInterface::raise(info, distributor);
}

void SilmApiCNotifyInConference(UceDistributor* distributor)
{
    cSilmCstaInfoInConference info;
    info.setrespCode(CSILM_SUCCESS);
    info.setmonitorType(SILM_API_MONITORING_TYPE);
    confPopulate(info);
    info.setPartnerAssocDevice(conf().conf().m_otherAssocDevice);
    info.setPartnerDnInfo(conf().conf().m_otherDn);
    info.setPartnerDisplayInfo(conf().conf().m_otherDisplay);
    info.setCallSide(0);
    SilmCstaInterface::raise(info, distributor);
    setMark();
}

void SilmApiCNotifyOutOfConference(UceDistributor* distributor)
{
    cSilmCstaInfoOutOfSilmConf info;
    info.setDestination(0);
    SilmCstaInterface::raise(info, distributor, true);
    clearMark();
}

void SilmApiCNotifyHold(UceDistributor* distributor)
{
    cSilmCstaInfoApiHold info;
    confPopulate(info);
    SilmCstaInterface::raise(info, distributor);
}

void SilmApiCNotifyRetrieve(UceDistributor* distributor)
{
    cSilmCstaInfoApiResume info;
    confPopulate(info);
    SilmCstaInterface::raise(info, distributor);
}

void SilmApiCNotifyReleaseAck(UceDistributor* distributor)
{
    cSilmCstaInfoReleaseAck info;
    confPopulate(info);
    if (SilmCstaInterface::raise(info, distributor) != 1) SilmTraceInfo("FAILED sending CstaInfo(ReleaseAck) to CSTA.");
    clearMark();
}

void SilmApiABMergePartnerNotifyInConference(UceDistributor* distributor)
{
    cSilmCstaInfoInConference info;
    info.setrespCode(CSILM_SUCCESS);
    info.setmonitorType(SILM_API_MONITORING_TYPE);
    mergePopulate(info);
    supervisorAsPartner(info);
    info.setCallSide(mergeDestination());
    SilmCstaInterface::raise(info, distributor);
    setMark();
}

void SilmApiABMergePartnerNotifyOutOfConference(UceDistributor* distributor)
{
    cSilmCstaInfoOutOfSilmConf info;
    info.setDestination(mergeDestination());
    SilmCstaInterface::raise(info, distributor);
    clearMark();
}

void SilmApiABMergePartnerNotifyHold(UceDistributor* distributor)
{
    cSilmCstaInfoApiHold info;
    mergePopulate(info);
    SilmCstaInterface::raise(info, distributor);
}

void SilmApiABMergePartnerNotifyRetrieve(UceDistributor* distributor)
{
    cSilmCstaInfoApiResume info;
    mergePopulate(info);
    SilmCstaInterface::raise(info, distributor);
}

void SilmApiABMergePartnerNotifyReleaseAck(UceDistributor* distributor)
{
    cSilmCstaInfoReleaseAck info;
    mergePopulate(info);
    SilmCstaInterface::raise(info, distributor);
    clearMark();
}
}  // namespace silmService
