// One-number-service routing of a mobile-client subscriber: the voice-mail
// time of the routing and the step to the next target.
#include <string>

#include "CstaPcData.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "SvcOnsDevices.h"

namespace
{
constexpr const char* kSrc = "cstaTessalineMobile";
}

bool CstaYrvoGetVMTimerVal(int& seconds)
{
    int value = 0;
    if (g_pCstaSvcCtx &&
        svcUtility::getVoiceMailNoAnswerTime(std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn()).c_str(),
                                             value) &&
        value > 0)
    {
        seconds = value;
        return true;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoGetVMTimerVal -- No valid VM timer");
    return false;
}

// The choice of the next target and the deflect or re-offer to it belong
// to the one-number-service routing states; until they are built the step
// is traced and the call stays with its current target.
int CstaYrvoRouteToNextTarget(void* /*event*/, void* /*distributor*/, int32_t stateValue)
{
    const int32_t target = g_pCstaSvcCommonCtx ? g_pCstaSvcCommonCtx->m_yrvoCurrentTarget : CSTA_YRVO_NONE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: current target %s, state %d", CstaYrvoTargetDeviceToStr(target),
               stateValue);
    return -1;
}
