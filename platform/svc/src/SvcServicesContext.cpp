// The services context of a call.
#include "SvcServicesContext.h"

int cServicesContext::releaseResourcesAfterAnswer()
{
    m_ons = sOnsPcData();
    return 0;
}

bool cSvcMsContext::copySdpNegotiatorFromMSCtx(void*, int) const { return false; }
