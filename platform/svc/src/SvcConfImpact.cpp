// The conference impact levels of the current call (SvcConfImpact.h).
#include "SvcConfImpact.h"

#include "SvcCallServices.h"
#include "SvcServicesContext.h"

namespace
{
cServicesContext* services()
{
    cSvcCallAccess* access = svcUtility::callAccess();
    return access != nullptr ? access->servicesContext() : nullptr;
}
bool validSide(int side) { return side == 0 || side == 1; }
} // namespace

void cServicesContext::saveConfImpactLevel(int side, int32_t level)
{
    if (!validSide(side)) return;
    m_confImpactLevel[side] = level;
    m_confImpactLevelSet[side] = true;
}

bool cServicesContext::getConfImpactLevel(int side, int32_t& level) const
{
    if (!validSide(side) || !m_confImpactLevelSet[side]) return false;
    level = m_confImpactLevel[side];
    return true;
}

void cServicesContext::clearConfImpactLevel(int side)
{
    if (!validSide(side)) return;
    m_confImpactLevel[side] = -1;
    m_confImpactLevelSet[side] = false;
}

namespace svcUtility
{
bool saveConfImpactLevelInSvcData(int32_t level, int side)
{
    cServicesContext* svc = services();
    if (svc == nullptr || !validSide(side)) return false;
    svc->saveConfImpactLevel(side, level);
    return true;
}

int32_t getCallImpactLevel(int side)
{
    int32_t level = -1;
    cServicesContext* svc = services();
    if (svc == nullptr || !svc->getConfImpactLevel(side, level)) return -1;
    return level;
}

void clearConfImpactLevelInSvcData(int side)
{
    if (cServicesContext* svc = services()) svc->clearConfImpactLevel(side);
}
} // namespace svcUtility
