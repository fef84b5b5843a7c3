// The B side's state waiting for the routing response: an announcement of
// call forwarding or serial ringing before the new destination is reached.
#include <cstring>

#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaFlags.h"
#include "CstaEventBuilder.h"
#include "CstaInfo.h"
#include "CstaMessageAccess.h"
#include "CstaPcData.h"
#include "CstaSetupStates.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"

namespace
{
constexpr const char* kSrc = "cstaFsmWaitingRoutingResp";
constexpr int32_t kWrCauseRedirected = 17;
}  // namespace

int CstaBWaitingRoutingRespCstaInfo(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    // The current message's data, not what an earlier event left in the area.
    if (const cCstaInformation* current = CstaGetCurrMsgCstaInfo())
    {
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaBWaitingRoutingRespCstaInfo: Current Msg is CSTAInfo. Copy the data");
        if (auto* callEvent = dynamic_cast<UceCallEvent*>(static_cast<UceEvent*>(event)))
        {
            static_assert(sizeof(sCstaInfoData) <= UCE_EVENT_DATA_SIZE);
            std::memcpy(callEvent->get_data(), &current->m_cstaInfoData, sizeof(sCstaInfoData));
        }
    }
    static sCstaInfoData info;
    const int rc = CstaGetCSTAInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBWaitingRoutingRespCstaInfo: Error=%d retrieving CSTAInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_CstaInfoType != CSTAINFO_TYPE_CF_SR_ANNOUNCEMENT)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBWaitingRoutingRespCstaInfo: Ignoring CSTA Info type(%d)", info.m_CstaInfoType);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaBWaitingRoutingRespCstaInfo: CstaInfo(%s)",
              cmsSvcUtility::CstaInfoTypeToStr(info.m_CstaInfoType));
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBWaitingRoutingRespCstaInfo: CF or SR starts to play announcement --Send "
                                "CallInformation event to block deflect and answer call");
    CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    side->m_currentCstaCause = kWrCauseRedirected;
    side->m_flags2 |= CSTA2_CF_SR_START_ANNOUNCEMENT;
    CstaPrintContextFlags();
    cCstaEvtCallInformation information(1, side->m_localSide);
    if (!information.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBWaitingRoutingRespCstaInfo: CALLINFORMATION not sent.");
    return CSTA_NO_STATE_CHANGE;
}
