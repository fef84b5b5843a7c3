// The NETWORKREACHED report of a call that leaves the switch.
#include <cstring>
#include <string>

#include "CstaContext.h"
#include "CstaConferenceRequests.h"
#include "CstaConvert.h"
#include "CstaEventBuilder.h"
#include "CstaForwarding.h"
#include "CstaPcData.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaConferenceRequests";
constexpr int32_t kNwCauseNormal = 2;
constexpr int32_t kNwCausePickup = 4;
constexpr int32_t kNwCauseRedirected = 17;
constexpr int32_t kNwCauseHuntGroup = 28;
constexpr uint64_t kNwInd3CallPickup = 0x100000000ull;  // status indication 3
}  // namespace

bool CstaSendNwReachedIfNeeded()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    const int32_t other = side->m_localSide == 0 ? CSTA_B_PARTY : CSTA_A_PARTY;
    if (side->m_flags & CSTA_NW_REACHED)
        return false;
    std::memset(side->m_associatedCallingDevice, 0, sizeof side->m_associatedCallingDevice);
    std::memset(side->m_associatedCalledDevice, 0, sizeof side->m_associatedCalledDevice);
    const sCstaDeviceInfo& device = side->m_device[other];
    const std::string dn(device.getDnUri(false));
    const std::string fqn(uceGetText(device.FQN, sizeof device.FQN));
    if (!device.m_isCstaUID)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendNwReachedIfNeeded: CSTA Device %s(DN=%s, FQN=%s) Hosted by Dependent softswitch",
                   CstaDeviceRoleToStr(other), dn.c_str(), fqn.c_str());
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendNwReachedIfNeeded: CSTA Device %s(DN=%s, FQN=%s) Not Local. Sending NW Reached",
               CstaDeviceRoleToStr(other), dn.c_str(), fqn.c_str());
    std::memcpy(side->m_associatedCalledDevice, "notKnown", 8);
    const int32_t otherSide = side->m_localSide == 0 ? 1 : 0;
    int32_t cause = kNwCauseNormal;
    if (UceRWcontext && UceRWcontext->hasPartnerTieLeg(otherSide))
        cause = side->m_currentCstaCause;
    else if (UceRWcontext && UceRWcontext->checkStatusIndication3(kNwInd3CallPickup))
        cause = kNwCausePickup;
    else if (side->m_flags & CSTA_DEFLECT)
        cause = kNwCauseRedirected;
    else if (side->m_flags & CSTA_MLHG_CALL)
        cause = kNwCauseHuntGroup;
    else
        cause = CstaCheckForForwarding(kNwCauseNormal);
    if (!(side->m_flags & CSTA_DIRECTEDPICKUPCALL))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, other);
        side->m_currentCstaCause = CstaGetNetworkCause(cause);
        cCstaEvtNetworkReached reached(otherSide);
        reached.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    }
    side->m_flags |= CSTA_NW_REACHED;
    return true;
}
