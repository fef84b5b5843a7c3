// Multi-way call information of a transfer handed on by the call-management
// service: the side of the other call follows the transfer and reports its
// refusal.
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaCmsTransferMwci.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SdalSvcData.h"
#include "SvcCstaUtility.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaCmsTransferMwci";

constexpr int32_t kTmCauseTransfer = 8;
constexpr int32_t kTmCauseSingleStep = 19;
constexpr int32_t kTmCauseBusy = 15;
constexpr int32_t kTmCauseRecall = 82;
constexpr int32_t kTmCauseRecallBusy = 83;
constexpr int32_t kTmNetworkCause = 4;
constexpr int32_t kTmHandoverType = 4;
constexpr uint32_t kTmDirectAgent = 0x10;
constexpr int32_t kTmRcfService = 48;
constexpr size_t kTmDnKey = 16;

void tmFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void tmSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessCMSInfoForMWCI: %s not sent.", what);
}

int tmRequest(sCstaaPcSpecificData& side, const sUceMWCInfo& info)
{
    tmFlags(side, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_SECOND_CALL);
    side.m_currentCstaCause = kTmCauseTransfer;
    side.m_transferringSide = side.m_remoteSide;
    CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, side.m_remoteParty);
    CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
    CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
    side.m_partnerContext = info.m_mwciSpeData.m_transferReq.m_partnerContext;
    return CSTA_WAIT_TRANSFER_RESP;
}

int tmBlindRequest(sCstaaPcSpecificData& side, const sUceMWCInfo& info)
{
    const sMwciBlindTransferReq& request = info.m_mwciSpeData.m_blindTransferReq;
    const bool handover = (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) != 0;
    if (handover)
    {
        if (request.m_transferType != kTmHandoverType)
        {
            side.m_flags2 |= CSTA2_SEAMLESS_HANDOVER_DENY_BT;
            CstaPrintContextFlags();
            return 0;
        }
        // The handover's own transfer marks.
        tmFlags(side, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_BLIND_TRANSFER_IN_PROGRESS);
    }
    else
    {
        tmFlags(side, CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        side.m_currentCstaCause = kTmCauseSingleStep;
    }
    tmFlags(side, 0, CSTA_SECOND_CALL);
    CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
    CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
    if (request.m_flags & kTmDirectAgent)
        SetCallCharacteristics(CC_DIRECTAGENT);
    else
        UnSetCallCharacteristics(CC_DIRECTAGENT);
    side.m_transferringSide = side.m_remoteSide;
    CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, side.m_remoteParty);
    CstaUpdateCallingDevice(side.m_localParty);
    cUceSetup* setup = nullptr;
    if (!UceRWcontext || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessMWCI: Exit - Null Setup");
        return CSTA_NO_STATE_CHANGE;
    }
    char target[129] = {};
    request.m_destination.get(target, sizeof target);
    // The target is kept and translated for the first call by the
    // single-step-transfer functions, which this plug-in does not have yet.
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCMSInfoForMWCI: blind-transfer target %s not translated here.", target);
    return handover ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
}

int tmAllowed(sCstaaPcSpecificData& side, const sUceMWCInfo& info, int32_t entryCause)
{
    side.m_partnerContext = info.m_mwciSpeData.m_transferResult.m_partnerContext;
    if (svcUtility::CheckForMLHGPilot(std::string(side.m_device[CSTA_TRANSFERRED_TO].getDnUri(false)).c_str()))
        tmFlags(side, CSTA_MLHG_CALL, 0);
    else
        tmFlags(side, 0, CSTA_MLHG_CALL);
    if (CstaGetDeviceId() != CSTA_DEVICE_D2)
        return CSTA_NO_STATE_CHANGE;
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
    {
        if (!(side.m_flags2 & CSTA2_EARLYMEDIA_IN_ADDRCOMPL) || side.m_currentState != CSTA_TRANSFERRING)
            return CSTA_TRANSFERRING;
        side.m_currentCstaCause = (side.m_flags & CSTA_NW_REACHED) ? CstaGetNetworkCause(kTmNetworkCause) : entryCause;
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        {
            cCstaEvtDelivered delivered(side.m_localSide);
            tmSend(delivered, CSTA_STATE_CONNECTED, "DELIVERED");
        }
        side.m_flags2 &= ~CSTA2_EARLYMEDIA_IN_ADDRCOMPL;
        CstaPrintContextFlags();
        return CSTA_DELIVERED;
    }
    return (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
}

int tmRefused(sCstaaPcSpecificData& side)
{
    CstaStopTimer();
    tmFlags(side, CSTA_CT_FAIL, 0);
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
    {
        side.m_currentCstaCause = side.m_currentCstaCause == kTmCauseBusy ? kTmCauseRecallBusy : kTmCauseRecall;
        const int32_t state = CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
        const int32_t transferring = side.m_transferringSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
        if (side.m_flags & CSTA_SINGLESTEPTRANSFER)
        {
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRED_TO);
            CstaSetDeviceInfo(CSTA_ACTIVE, transferring);
            {
                cCstaEvtDiverted diverted(side.m_transferringSide, side.m_localSide);
                tmSend(diverted, state, "DIVERTED");
            }
            if (side.m_flags2 & CSTA2_HANDOVER_TO_OND)
                CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_TRANSFERRED_TO);
            return CSTA_HELD;
        }
        CstaSetDeviceInfo(CSTA_ACTIVE, transferring);
        {
            cCstaEvtDiverted diverted(side.m_transferringSide, side.m_localSide);
            tmSend(diverted, state, "DIVERTED");
        }
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        {
            cCstaEvtEstablished established(side.m_localSide, side.m_localSide);
            tmSend(established, state, "ESTABLISHED");
        }
        side.m_currentCstaCause = kTmCauseRecall;
        CstaSetDeviceInfo(CSTA_ACTIVE, transferring);
        cCstaEvtHeld held(side.m_transferringSide, side.m_localSide);
        tmSend(held, state, "HELD");
    }
    else if (side.m_transferringSide == side.m_localSide)
    {
        side.m_request = CSTA_REQ_TRANSFERCALL;
        CstaSendNegAckResponseMsg(CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState");
    }
    return side.m_previousState;
}

int tmSecondLegAddressComplete(sCstaaPcSpecificData& side, const sUceMWCInfo& info)
{
    const auto& sdp = *reinterpret_cast<const cSdpNegotiator*>(&info.m_sdp);
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) || (side.m_flags & CSTA_SECOND_CALL) || !sdp.isSdpPresent())
        return CSTA_NO_STATE_CHANGE;
    const std::string number(side.m_device[side.m_remoteParty].getDnUri(false));
    char key[kTmDnKey + 1] = {};
    std::memcpy(key, number.data(), number.size() < kTmDnKey ? number.size() : kTmDnKey);
    if (CstaGetDeviceId() == CSTA_DEVICE_D2 && !svcUtility::CheckForMLHGPilot(number.c_str()) &&
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(key, kTmRcfService, 0))
    {
        side.m_flags2 |= CSTA2_EARLYMEDIA_IN_ADDRCOMPL;
        CstaPrintContextFlags();
    }
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaProcessCMSInfoForMWCI(sUceMWCInfo* info, int32_t /*messageSide*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !info)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    tmFlags(side, CSTA_CMS_ACTIVE, 0);
    const int32_t entryCause = side.m_currentCstaCause;
    switch (info->m_multiWayCallInfoType)
    {
    case UCE_MWCI_CALL_TRANSFER_REQ: return tmRequest(side, *info);
    case UCE_MWCI_BLIND_TRANSFER_REQ: return tmBlindRequest(side, *info);
    case UCE_MWCI_CALL_TRANSFER_ALLOWED: return tmAllowed(side, *info, entryCause);
    case UCE_MWCI_CALL_TRANSFER_DENIED:
    case UCE_MWCI_CALL_TRANSFER_FAIL: return tmRefused(side);
    case UCE_MWCI_CT_2ND_LEG_ACM: return tmSecondLegAddressComplete(side, *info);
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCMSInfoForMWCI: No handling for MWCInfo type=%s.",
                   mwciTypeToStr(static_cast<eMultiWayCallInfoType>(info->m_multiWayCallInfoType)));
        return CSTA_NO_STATE_CHANGE;
    }
}
