// Keyset line information for the call-management service and the
// application data of a CSTA request.
#include <cstring>

#include "CstaInfo.h"
#include "CstaMessages.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "UceAddress.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"

namespace
{
constexpr const char* kSrc = "cstaRequestData";
constexpr uceModelID_t kRdCallManagement = 231;

// The record of information 29: kind, side, the line and its prime number.
struct sRdCcInDelivered
{
    int32_t m_CstaInfoType;
    int32_t m_side;
    cMsgPubDn m_lineDn;
    cMsgPubDn m_primeDn;
};
}  // namespace

void CstaRaiseCstaInfoCCinDelivered(const char* lineDn, const char* primeDn, void* distributor)
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!side || !d)
        return;
    UceEventHandle<UceCallEvent> handle;
    if (!handle.get())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseCstaInfoCCinDelivered: no event to raise.");
        return;
    }
    sRdCcInDelivered record{};
    record.m_CstaInfoType = CSTAINFO_TYPE_CC_IN_DELIVERED;
    record.m_side = side->m_localSide;
    record.m_lineDn.setDn(lineDn ? lineDn : "");
    record.m_primeDn.setDn(primeDn ? primeDn : "");
    handle->set_event_id(EvUCECstaInfo);
    handle->set_owner_model_id(kRdCallManagement);
    handle->write_data(0, &record, sizeof record);
    if (handle.raise_event_on_distr(d) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseCstaInfoCCinDelivered: the information could not be raised.");
}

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
