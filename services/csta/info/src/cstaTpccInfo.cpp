// A refused retrieve of a recall reaches the D2 side through CSTA
// information: the call is reported established and held again.
#include <cstring>

#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaHold.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTpccInfo.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceHoldServices.h"

namespace
{
constexpr const char* kSrc = "cstaTpccInfo";
constexpr int32_t kTiCauseRecall = 82;

void tiSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessCSTAInfoForTPCC: %s not sent.", what);
}
}  // namespace

int CstaProcessCSTAInfoForTPCC(const uint8_t* record, size_t size)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !record || size < CSTA_TPCC_INFO_SIZE)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    int32_t request = 0;
    std::memcpy(&request, record + CSTA_TPCC_INFO_REQUEST_AT, sizeof request);
    if (request != UCE_TPCC_ANSWER_RETRIEVE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCSTAInfoForTPCC: Ignoring TPCC response type");
        return CSTA_NO_STATE_CHANGE;
    }
    if (record[CSTA_TPCC_INFO_RAISED_AT] != 0)
        return CSTA_NO_STATE_CHANGE;  // the hold service reports the retrieve
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCSTAInfoForTPCC: Tpcc Retrieve Request is not able to be raised. "
                                "Recall failed on first context. This is D2.");
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    {
        cCstaEvtEstablished established(side.m_remoteSide, side.m_localSide);
        tiSend(established, CSTA_STATE_CONNECTED, "ESTABLISHED");
    }
    CstaResetFlagsUponAnswer();
    side.m_currentCstaCause = kTiCauseRecall;
    const bool holding = CstaIsThisSideHolding(side.m_localSide);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    {
        cCstaEvtHeld held(side.m_remoteSide, side.m_localSide);
        tiSend(held, holding ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED, "HELD");
    }
    if (!holding)
        return CSTA_HELD;
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
    cCstaEvtHeld own(side.m_localSide, side.m_localSide);
    tiSend(own, CSTA_STATE_HOLD, "HELD");
    return CSTA_HOLDING;
}

int CstaProcessCSTAInfoForTPCC(const UceCallEvent* event)
{
    if (!event)
        return CSTA_NO_STATE_CHANGE;
    return CstaProcessCSTAInfoForTPCC(event->get_data(), sizeof(sCstaInfoData));
}
