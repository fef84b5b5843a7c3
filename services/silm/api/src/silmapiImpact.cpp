// The impact levels of an API monitoring conference (silmapiImpact.h).
#include "silmapiImpact.h"

#include <algorithm>

#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcConfImpact.h"
#include "UceEvent.h"
#include "UceParameterManagement.h"
#include "cUceRWCallContext.h"
#include "silmapiLegRoutines.h"

namespace silmService
{
namespace
{
constexpr int kShowToA = 1;
constexpr int kShowToB = 2;
constexpr int kTellSupervisor = 4;

int32_t& levelA() { return SilmApiABCurrentContext().ab().m_localImpactLevel[0]; }
int32_t& levelB() { return SilmApiABCurrentContext().ab().m_localImpactLevel[1]; }
int32_t& levelC() { return SilmApiABCurrentContext().ab().m_localImpactLevel[2]; }
int32_t callLevel(int side) { return UceRWcontext != nullptr ? UceRWcontext->getImpactLevel(side) : -1; }
bool mergedTowards(int side) { return SilmApiABCurrentContext().isMergePartnerSet() && SilmIsSideMerged(side); }

// Level L shown to side s: through the merge-partner leg when that side is
// merged, else kept for the other side and shown to s.
void show(int32_t level, int side, UceDistributor* distributor)
{
    if (mergedTowards(side)) {
        SilmApiABSendMergedPartnerSecurityZoneUpdate(level);
        return;
    }
    svcUtility::saveConfImpactLevelInSvcData(level, 1 - side);
    SilmSendDisplayUpdate(side, distributor);
}

int sendLevel(int32_t level, const sSilmSendRecvInfo& destination)
{
    cSilmNotificationEv notification;
    notification.setType(SILM_API_NOTIF_IMPACT_LEVEL);
    notification.setImpactLevel(level);
    notification.setDestination(destination);
    return SilmMWCIInterface::send(notification);
}

// The side whose level an event reports: 0 for 25 and 11, 1 for 26 and 12,
// -1 for any other.
int reportingSide(void* event)
{
    const auto* e = static_cast<UceEvent*>(event);
    if (e == nullptr) return -1;
    switch (e->get_event_id()) {
    case EvUCEMWCInfoA:
    case EvUCEMediaInfoA: return 0;
    case EvUCEMWCInfoB:
    case EvUCEMediaInfoB: return 1;
    default: return -1;
    }
}
}  // namespace

bool SilmApiIsSecurityZoneNotificationEnabled()
{
    bool on = false;
    return UceParameterManagement != nullptr &&
           UceParameterManagement->getParameterStringValueAsBool("Quv/Main/EnableLowerSecurityZoneNotification", on) &&
           on;
}

void SilmApiABInitiateSecurityZoneLevel(UceDistributor* distributor)
{
    if (!SilmApiIsSecurityZoneNotificationEnabled()) return;
    levelA() = callLevel(0);
    levelB() = callLevel(1);
    const int32_t c = levelC();
    if (c < levelB())
        show(c, 0, distributor);
    else if (mergedTowards(0))
        show(levelB(), 0, distributor);
    else
        svcUtility::saveConfImpactLevelInSvcData(levelB(), 1);
    if (c < levelA())
        show(c, 1, distributor);
    else if (mergedTowards(1))
        show(levelA(), 1, distributor);
    else
        svcUtility::saveConfImpactLevelInSvcData(levelA(), 0);
}

void SilmApiABCheckSecurityZoneLevel(void* event, UceDistributor* distributor)
{
    if (!SilmApiIsSecurityZoneNotificationEnabled()) return;
    const int side = reportingSide(event);
    if (side < 0 || SilmIsSideMerged(side)) return;
    const int32_t old = std::min(levelA(), levelB());
    int32_t& stored = side == 0 ? levelA() : levelB();
    const int32_t now = callLevel(side);
    if (now == stored) return;
    stored = now;
    SilmApiABUpdateSecurityZoneLevel(distributor, side == 0 ? (kShowToB | kTellSupervisor)
                                                            : (kShowToA | kTellSupervisor),
                                     old);
}

void SilmApiABMergedCheckSecurityZoneLevel(void* event, UceDistributor*)
{
    if (!SilmApiIsSecurityZoneNotificationEnabled()) return;
    const int side = reportingSide(event);
    if (side < 0 || SilmIsSideMerged(side)) return;
    int32_t& stored = side == 0 ? levelA() : levelB();
    const int32_t now = callLevel(side);
    if (now == stored) return;
    stored = now;
    SilmApiABSendSecurityZoneUpdate(now);
}

void SilmApiABUpdateSecurityZoneLevel(UceDistributor* distributor, int flags, int32_t oldLower)
{
    if (!SilmApiIsSecurityZoneNotificationEnabled()) return;
    if ((flags & kShowToA) != 0) {
        const int32_t level = std::min(levelC(), levelB());
        SilmTraceInfo("New call impact level for A %d", level);
        if (mergedTowards(0)) {
            SilmApiABSendMergedPartnerSecurityZoneUpdate(level);
        } else if (level != svcUtility::getCallImpactLevel(1)) {
            svcUtility::saveConfImpactLevelInSvcData(level, 1);
            SilmSendDisplayUpdate(0, distributor);
        }
    }
    if ((flags & kShowToB) != 0) {
        const int32_t level = std::min(levelC(), levelA());
        SilmTraceInfo("New call impact level for B %d", level);
        if (mergedTowards(1)) {
            SilmApiABSendMergedPartnerSecurityZoneUpdate(level);
        } else if (level != svcUtility::getCallImpactLevel(0)) {
            svcUtility::saveConfImpactLevelInSvcData(level, 0);
            SilmSendDisplayUpdate(1, distributor);
        }
    }
    if ((flags & kTellSupervisor) != 0) {
        const int32_t level = std::min(levelA(), levelB());
        SilmTraceInfo("New call impact level for C %d", level);
        if (level != oldLower) SilmApiABSendSecurityZoneUpdate(level);
    }
}

int SilmApiABSendSecurityZoneUpdate(int32_t level)
{
    return sendLevel(level, SilmApiABCurrentContext().getPartnerSvcDestination());
}

int SilmApiABSendMergedPartnerSecurityZoneUpdate(int32_t level)
{
    return sendLevel(level, SilmApiABCurrentContext().getMergedPartnerSvcDestination());
}

void SilmApiABReceiveSecurityZoneLevel(uceModelID_t sourceModel, int32_t level, UceDistributor* distributor)
{
    if (!SilmApiIsSecurityZoneNotificationEnabled()) return;
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    if (sourceModel == SILMAB_API_BI_model_id) {
        SilmTraceInfo("Received new impact level for other side %d", level);
        const int32_t old = std::min(levelA(), levelB());
        SilmTraceInfo("Calculated old call impact level for C: %d", old);
        if (!context.isMergePartnerSet()) return;
        if (context.ab().m_monitoredSide == 1 && levelA() != level) {
            levelA() = level;
            SilmApiABUpdateSecurityZoneLevel(distributor, kShowToB | kTellSupervisor, old);
        } else if (context.ab().m_monitoredSide == 0 && levelB() != level) {
            levelB() = level;
            SilmApiABUpdateSecurityZoneLevel(distributor, kShowToA | kTellSupervisor, old);
        }
        return;
    }
    if (levelC() == level) return;
    levelC() = level;
    SilmApiABUpdateSecurityZoneLevel(distributor, kShowToA | kShowToB, -1);
}

void SilmApiABMergedReceiveSecurityZoneLevel(uceModelID_t sourceModel, int32_t level, UceDistributor* distributor)
{
    if (!SilmApiIsSecurityZoneNotificationEnabled() || sourceModel != SILMAB_API_BI_model_id) return;
    // The first merged side where the level is new keeps it (an intermediate
    // context has both sides merged: side 1 takes a level side 0 has already).
    if (SilmIsSideMerged(0) && level != svcUtility::getCallImpactLevel(0)) {
        svcUtility::saveConfImpactLevelInSvcData(level, 0);
        SilmSendDisplayUpdate(1, distributor);
    } else if (SilmIsSideMerged(1) && level != svcUtility::getCallImpactLevel(1)) {
        svcUtility::saveConfImpactLevelInSvcData(level, 1);
        SilmSendDisplayUpdate(0, distributor);
    }
}

void SilmApiCCheckSecurityZoneLevel(UceDistributor*)
{
    if (!SilmApiIsSecurityZoneNotificationEnabled() || g_pSilmApiCSvcContext == nullptr) return;
    const int32_t level = callLevel(0);
    int32_t& local = g_pSilmApiCSvcContext->conf().m_localImpactLevel;
    if (level == local) return;
    local = level;
    SilmApiCSendSecurityZoneUpdate(level);
    SilmTraceInfo("Send new impact level %d", level);
}

void SilmApiCUpdateSecurityZoneLevel(UceDistributor* distributor)
{
    if (!SilmApiIsSecurityZoneNotificationEnabled() || g_pSilmApiCSvcContext == nullptr) return;
    svcUtility::saveConfImpactLevelInSvcData(g_pSilmApiCSvcContext->conf().m_callImpactLevel, 1);
    SilmSendDisplayUpdate(0, distributor);
}

int SilmApiCSendSecurityZoneUpdate(int32_t level)
{
    if (g_pSilmApiCSvcContext == nullptr) return 2;
    return sendLevel(level, g_pSilmApiCSvcContext->getPartnerSvcDestination());
}

void SilmApiCReceiveSecurityZoneLevel(int32_t level, UceDistributor* distributor)
{
    if (!SilmApiIsSecurityZoneNotificationEnabled() || g_pSilmApiCSvcContext == nullptr) return;
    int32_t& stored = g_pSilmApiCSvcContext->conf().m_callImpactLevel;
    if (stored == level) return;
    stored = level;
    SilmApiCUpdateSecurityZoneLevel(distributor);
}
}  // namespace silmService
