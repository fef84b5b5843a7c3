// The data a CSTA request carries: its application data and the endpoint
// id that selects the destination contact of a SETUP.
#include <cstring>

#include "CstaInfo.h"
#include "CstaMarshalled.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "SvcRegisteredContact.h"
#include "UceAddress.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <string>

namespace
{
constexpr const char* kSrc = "cstaRequestData";
}  // namespace

bool CstaHandleRequestUserData(const cCstaRequest* request)
{
    if (!request)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHandleRequestUserData: NULL request.");
        return false;
    }
    if (g_pCstaSvcCtx)
        request->getGUID(g_pCstaSvcCtx->m_requestUserData);
    return true;
}

bool CstaCheckDestinationContactUuidInRequest(cUceSetup* setup, const cCstaRequest* request)
{
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaCheckDestinationContactUuidInRequest: supplied NULL setup.");
        return false;
    }
    setup->m_calledPartySubAddress.init();
    setup->m_existingMsgParameters &= ~UCE_MSGPARAM_CALLED_PARTY_SUBADDRESS;
    if (!request)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaCheckDestinationContactUuidInRequest: supplied NULL request.");
        return false;
    }
    char endpointId[CSTA_REQ_EPID_LEN] = {};
    if (!request->getEPID(endpointId, sizeof endpointId) || endpointId[0] == '\0')
        return true;  // the request names no device: the destination stays
    if (!g_pCstaSvcCtx || !g_pCstaSvcCtx->m_remoteAddr.isOnsOnd)
        return false;
    cMsgSubDn ond{};
    ond.setDn(g_pCstaSvcCtx->m_remoteAddr.m_pair.m_ond.getDn());
    if (ond.isNull())
        return false;
    cMsgHostAddressPort contact;
    if (!svcUtility::getRegisteredContact(ond, endpointId, "csta", contact))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckDestinationContactUuidInRequest: no contact of %s for endpoint id %s.",
                   std::string(ond.getDn()).c_str(), endpointId);
        return false;
    }
    setup->m_calledPartySubAddress = contact;
    setup->m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY_SUBADDRESS;
    return true;
}
