// The services context of a call.
#include "SvcServicesContext.h"

int cServicesContext::releaseResourcesAfterAnswer()
{
    m_ons = sOnsPcData();
    return 0;
}

bool cServicesContext::addCfCdr(const UscCallForwardCdr& record)
{
    if (m_cfCdrCount >= kMaxCfCdrs) return false;
    m_cfCdrs[m_cfCdrCount++] = record;
    return true;
}

bool cSvcMsContext::copySdpNegotiatorFromMSCtx(void*, int) const { return false; }
