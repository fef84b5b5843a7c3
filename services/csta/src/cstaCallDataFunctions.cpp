// Small operations on the current call shared by the state handlers.
#include <cstring>
#include <string>

#include "CstaCallData.h"
#include "CstaClearConnection.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaPcData.h"
#include "CstaServiceRequests.h"
#include "CstaTrace.h"
#include "UceDisplay.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaCallDataFunctions";
constexpr uint64_t kCdInd3OndBSide = 0x4000;
constexpr size_t kCdMaxDestination = 126;
constexpr int32_t kCdRehuntReason = 18;
constexpr int32_t kCdRehuntCause = 1;

void storeTargetFqn(const char* text)
{
    sCstaDeviceInfo& target = g_pCstaSvcCtx->m_device[CSTA_CALLBACK_TARGETDEVICE];
    std::memset(target.FQN, 0, sizeof target.FQN);
    std::memcpy(target.FQN, text, strnlen(text, sizeof target.FQN - 1));
}
}  // namespace

bool CstaSaveIntercomTypeInCtxt()
{
    cUceSetup* setup = nullptr;
    if (!g_pCstaSvcCtx || !UceRWcontext || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || !setup ||
        !hasParam(*setup, UCE_MSGPARAM_EXT3_INTERCOM))
        return false;
    if (setup->m_intercomType == 0)
        g_pCstaSvcCtx->m_flags2 |= CSTA2_INTERCOMCALL_ONEWAY;
    else if (setup->m_intercomType == 1)
        g_pCstaSvcCtx->m_flags2 |= CSTA2_INTERCOMCALL;
    else
        return false;
    CstaPrintContextFlags();
    return true;
}

bool CstaStoreDestPartyInCDR(int32_t routingAction, const cMsgPubDn& routingDestination)
{
    const std::string destination(routingDestination.getDn());
    if (destination.empty())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaStoreDestPartyInCDR: Null routingDestination, skip processing.");
        return false;
    }
    if (destination.size() > kCdMaxDestination)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaStoreDestPartyInCDR: Incorrect routingDestination length, skip processing.");
        return false;
    }
    if (!UceRWcontext || UceRWcontext->checkStatusIndication3(kCdInd3OndBSide))
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaStoreDestPartyInCDR: UCE_IND3_OND_B_SIDE set, skip processing.");
        return false;
    }
    UceRWcontext->getCDR().setDestDN(destination.c_str());
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStoreDestPartyInCDR: action %d, destination %s.", routingAction,
               destination.c_str());
    return true;
}

int CstaRaiseRelReqSForMLHGRehunt(void* distributor)
{
    cUceRelease release;
    release.m_callSide = g_pCstaSvcCtx ? g_pCstaSvcCtx->m_localSide : 0;
    release.m_internalReleaseReason = kCdRehuntReason;
    release.m_causeValue = kCdRehuntCause;
    release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    return CstaRaiseReleaseOnAssociator(release, distributor, "CstaRaiseRelReqSForMLHGRehunt") ? 0 : -1;
}

void CstaUnsetYrvoFlagsForHuntAgt()
{
    if (!g_pCstaSvcCtx)
        return;
    g_pCstaSvcCtx->m_flags2 &= ~CSTA2_YRVO_STATIC_ROUTING;
    g_pCstaSvcCtx->m_flags &= ~(CSTA_YRVO_AUTOPILOT_HUNT_AGT | CSTA_YRVO_PREFER_DESK_HUNT_AGT);
    CstaPrintContextFlags();
}

void CstaFillCallBackTarget(const cUceSetup* setup)
{
    if (!setup || !g_pCstaSvcCtx)
        return;
    char number[129] = {};
    setup->m_calledParty.get(number, sizeof number);
    if (number[0] == '\0' || number[0] == 'c' || number[0] == 'C')
        return;  // no target, or a dummy one
    if (number[0] == '+')
    {
        storeTargetFqn(number);
        return;
    }
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    CstaTranslateDNForFQN(number, reply, display, false, CSTA_LAST_DEVICE);
    CstaSetDeviceInfo(CSTA_CALLBACK_TARGETDEVICE, display.m_number, nullptr, false);
    if (g_pCstaSvcCtx->m_device[CSTA_CALLBACK_TARGETDEVICE].FQN[0] == '\0')
    {
        storeTargetFqn(number);
        CSTA_FAIL(CSTA_LVL_WARN,
                  "CstaProcessCallBackNonCallRelatedSetupReq(): Failed to get FQN for target device. Keep the given "
                  "target device=%s ",
                  number);
    }
}

void CstaProcessCallBackNonCallRelatedSetupReq(const cUceSetup* setup, void* distributor)
{
    if (!setup || !g_pCstaSvcCtx)
        return;
    CstaFillCallBackTarget(setup);
    CstaRaiseMWCIToCCS(static_cast<UceDistributor*>(distributor));
}
