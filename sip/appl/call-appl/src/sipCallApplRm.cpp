// Bandwidth reservation of the basic call application: the far-end
// endpoints of an outgoing leg, one per contact its SETUP resolves to.
#include "sipCallAppl.h"

#include "RmReserveRequest.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <cstdio>
#include <memory>

int cSipCallAppl::getRmOutgoingEpAddrs(cReserveResourceRequest& request, cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "null context ptr");
        return 0;
    }
    // Endpoints are named only for a reservation under way: its request
    // data is saved first. The SETUP itself is the copy the call keeps.
    if (ctx->isRmSavedDataEqNull())
        return 0;
    const VytComMsg_t* saved = ctx->m_VytComMsgPtr;
    if (saved == nullptr || saved->data == nullptr || saved->length < static_cast<int32_t>(cUceSetup::kFixedLength))
    {
        SIP_TRACE(SIP_TRC_ERROR, "getRmSavedUceSetup returned NULL");
        return 0;
    }
    auto* setup = static_cast<cUceSetup*>(saved->data);
    auto contacts = std::make_unique<cSipContact[]>(SIP_MAX_ROUTE_CONTACTS);
    int count = 0;
    bool reroute = false;
    int epId = 0;
    if (sipExtractRouteData(setup, contacts.get(), count, reroute, ctx, epId) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipExtractRouteData failed");
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "resolved contacts count = %d", count);
    const uRmId& id = request.getReservationId();
    char idText[66];
    cSipContext::formatReservationId(idText, sizeof idText, id);
    for (int i = 0; i < count && i < SIP_MAX_ROUTE_CONTACTS; ++i)
    {
        const cSipContact& c = contacts[i];
        const bool hasDomain = c.m_locationDomain[0] != '\0';
        request.addEp(c.m_host, hasDomain ? c.m_locationDomain : nullptr);
        SIP_TRACE(SIP_TRC_INFO,
                  "Resource Reserve Request: Get Res. Id: Host: %s, Location Domain: %s, Src. Id: %s", c.m_host, hasDomain ? c.m_locationDomain : "<null>", idText);
    }
    return 1;
}
