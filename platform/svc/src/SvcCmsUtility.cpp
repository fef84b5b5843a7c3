// The call-management service's data of the call, kept in the call's
// services context.
#include "SvcCmsUtility.h"

#include "SvcCallServices.h"
#include "SvcServicesContext.h"

namespace cmsSvcUtility
{
namespace
{
const cServicesContext* services()
{
    cSvcCallAccess* access = svcUtility::callAccess();
    return access != nullptr ? access->servicesContext() : nullptr;
}

bool origCalled(sUceDisplayInfo& party, bool rcf)
{
    const cServicesContext* kept = services();
    return kept != nullptr && kept->getCmsOrigCalledParty(party, rcf);
}
} // namespace

bool getCmsOrigCalledParty(sUceDisplayInfo& party) { return origCalled(party, false); }

bool getCmsOrigCalledPartyRCF(sUceDisplayInfo& party) { return origCalled(party, true); }

bool getCmsCorrelatorData(sCommonContextId& context)
{
    const cServicesContext* kept = services();
    return kept != nullptr && kept->getCmsCorrelator(context);
}

void setCmsCorrelatorData(const sCommonContextId& context)
{
    cSvcCallAccess* access = svcUtility::callAccess();
    if (cServicesContext* kept = access != nullptr ? access->servicesContext() : nullptr)
        kept->setCmsCorrelator(context);
}

bool getCmsCrsRoutingDevice(sCrsDeviceInfo& device)
{
    const cServicesContext* kept = services();
    return kept != nullptr && kept->getCmsCrsRoutingDevice(device);
}
int getCmsCallIdConversion(int model)
{
    const cServicesContext* kept = services();
    return kept != nullptr ? kept->getCmsCallIdConversion(model) : 0;
}
} // namespace cmsSvcUtility
