// The call-management service's data of the call, kept in the call's
// services context.
#include "SvcCmsUtility.h"

#include "SvcCallServices.h"
#include "SvcServicesContext.h"

namespace cmsSvcUtility
{
namespace
{
bool origCalled(sUceDisplayInfo& party, bool rcf)
{
    cSvcCallAccess* access = svcUtility::callAccess();
    const cServicesContext* services = access != nullptr ? access->servicesContext() : nullptr;
    return services != nullptr && services->getCmsOrigCalledParty(party, rcf);
}
} // namespace

bool getCmsOrigCalledParty(sUceDisplayInfo& party) { return origCalled(party, false); }

bool getCmsOrigCalledPartyRCF(sUceDisplayInfo& party) { return origCalled(party, true); }
} // namespace cmsSvcUtility
