// A transfer followed through the multi-way call information that call
// management relays.
#include "CstaCmsMwciTransfer.h"

#include <cstring>
#include <string>

#include "CstaBlindTransfer.h"
#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaSeamlessHandover.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SdalSvcData.h"
#include "SvcCstaUtility.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace
{
// Keeps one half call in step with a transfer, driven by the multi-way call information it
// receives. CstaProcessCMSInfoForMWCI marks call management as active and hands the message to a
// handler by type; the result is the state to enter or no change. A request stores partner, target
// and cause, and usually leads to CSTA_WAIT_TRANSFER_RESP. An allowed, denied or failed result
// then reads the flags set by the request, above all the one for a blind transfer. An address
// complete on the second leg leaves a flag that the allowed result later uses up.
constexpr const char* kSrc = "cstaCmsMwciTransfer";

constexpr int32_t kMtCauseTransfer = 8;
constexpr int32_t kMtCauseSingleStep = 19;
constexpr int32_t kMtCauseBusy = 15;
constexpr int32_t kMtCauseRecall = 82;
constexpr int32_t kMtCauseRecallBusy = 83;
constexpr int32_t kMtNetworkCause = 4;
constexpr int32_t kMtSeamlessHandover = 4;
constexpr uint32_t kMtDirectAgent = 0x10;
constexpr int32_t kMtRemoteCallForwarding = 48;

void mtFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    // Bits are set first and cleared second, so a bit given in both masks ends up cleared. With
    // flags 1, set 2 and clear 1 the result is 2.
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void mtSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    // A failed send is logged and the caller carries on, so the state change does not depend on
    // the event.
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessCMSInfoForMWCI: %s not sent.", what);
}

// The transferring party is the other side of this half call.
void mtTransferringIsPartner(sCstaaPcSpecificData& side)
{
    side.m_transferringSide = side.m_remoteSide;
    CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, side.m_remoteParty);
}

int mtTransferRequest(sCstaaPcSpecificData& side, const sUceMWCInfo& info)
{
    // The second-call mark goes because the two calls are being joined from here on.
    mtFlags(side, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_SECOND_CALL);
    side.m_currentCstaCause = kMtCauseTransfer;
    mtTransferringIsPartner(side);
    // Network interface and redirecting device belong to the call before the transfer and would
    // otherwise appear as roles of the new one.
    CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
    CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
    side.m_partnerContext = info.m_mwciSpeData.m_transferReq.m_partnerContext;
    return CSTA_WAIT_TRANSFER_RESP;
}

int mtBlindTransferRequest(sCstaaPcSpecificData& side, const sUceMWCInfo& info)
{
    const sMwciBlindTransferReq& request = info.m_mwciSpeData.m_blindTransferReq;
    const bool handover = (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) != 0;
    if (handover)
    {
        // While a handover runs, another kind of blind transfer is turned down. The flag records
        // this, and target, cause and roles stay untouched.
        if (request.m_transferType != kMtSeamlessHandover)
        {
            side.m_flags2 |= CSTA2_SEAMLESS_HANDOVER_DENY_BT;
            CstaPrintContextFlags();
            return 0;
        }
        // The handover's own transfer: the ordinary transfer marks go.
        CstaSeamlessHandoverUnsetTransferFlags();
    }
    else
    {
        // The blind mark replaces the normal one, so the later result handlers, which test only
        // the blind mark, take the right branch.
        mtFlags(side, CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        side.m_currentCstaCause = kMtCauseSingleStep;
    }
    mtFlags(side, 0, CSTA_SECOND_CALL);
    CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
    CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
    side.m_blindTransferTarget = request.m_destination;
    // Written in both directions, so that a mark from an earlier transfer does not stay on this
    // one.
    if (request.m_flags & kMtDirectAgent)
        SetCallCharacteristics(CC_DIRECTAGENT);
    else
        UnSetCallCharacteristics(CC_DIRECTAGENT);
    mtTransferringIsPartner(side);
    CstaUpdateCallingDevice(side.m_localParty);
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    // The target is translated only when a setup message is buffered. Without it the state does
    // not change, though the target and transferring party are already stored.
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessMWCI: Exit - Null Setup");
        return CSTA_NO_STATE_CHANGE;
    }
    char target[129] = {};
    request.m_destination.get(target, sizeof target);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCMSInfoForMWCI: blind-transfer target %s.", target);
    CstaBTReqTranslateTarget1stCtx(target);  // an untranslatable target stays as dialled
    // A handover runs without a visible transfer state; an ordinary blind transfer waits for its
    // result.
    return handover ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
}

int mtTransferAllowed(sCstaaPcSpecificData& side, const sUceMWCInfo& info, int32_t entryCause)
{
    side.m_partnerContext = info.m_mwciSpeData.m_transferResult.m_partnerContext;
    const std::string transferredTo(side.m_device[CSTA_TRANSFERRED_TO].deviceID.getDn());
    // The hunt group mark follows the transferred-to number, so it is removed as well as set. An
    // empty number counts as no hunt group.
    if (!transferredTo.empty() && svcUtility::CheckForMLHGPilot(transferredTo.c_str()))
        mtFlags(side, CSTA_MLHG_CALL, 0);
    else
        mtFlags(side, 0, CSTA_MLHG_CALL);
    // Only the half call at device D2 goes on to report or change state; elsewhere the partner and
    // hunt group mark are enough.
    if (CstaGetDeviceId() != CSTA_DEVICE_D2)
        return CSTA_NO_STATE_CHANGE;
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
    {
        // Delivery is reported here only if early media was noted on the second leg and the side
        // is already transferring. Otherwise the side just enters CSTA_TRANSFERRING.
        if (!(side.m_flags2 & CSTA2_EARLYMEDIA_IN_ADDRCOMPL) || side.m_currentState != CSTA_TRANSFERRING)
            return CSTA_TRANSFERRING;
        // Once the network has been reached its own cause applies; otherwise the cause found on
        // entry to the message is used.
        side.m_currentCstaCause = (side.m_flags & CSTA_NW_REACHED) ? CstaGetNetworkCause(kMtNetworkCause) : entryCause;
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        cCstaEvtDelivered delivered(side.m_localSide);
        mtSend(delivered, CSTA_STATE_CONNECTED, "DELIVERED");
        // Cleared after use, so a further allowed result does not report the same delivery again.
        side.m_flags2 &= ~CSTA2_EARLYMEDIA_IN_ADDRCOMPL;
        CstaPrintContextFlags();
        return CSTA_DELIVERED;
    }
    return (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
}

int mtTransferRefused(sCstaaPcSpecificData& side)
{
    CstaStopTimer();
    mtFlags(side, CSTA_CT_FAIL, 0);
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
    {
        // A busy target, cause 15, becomes recall busy, 83; any other cause becomes plain recall,
        // 82.
        side.m_currentCstaCause = side.m_currentCstaCause == kMtCauseBusy ? kMtCauseRecallBusy : kMtCauseRecall;
        const int32_t state = CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
        const int32_t transferring = side.m_transferringSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
        // In a single-step transfer one diverted event is enough and the call ends up held. The
        // refused target serves as the new destination for that event.
        if (side.m_flags & CSTA_SINGLESTEPTRANSFER)
        {
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRED_TO);
            CstaSetDeviceInfo(CSTA_ACTIVE, transferring);
            cCstaEvtDiverted diverted(side.m_transferringSide, side.m_localSide);
            mtSend(diverted, state, "DIVERTED");
            if (side.m_flags2 & CSTA2_HANDOVER_TO_OND)
                CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_TRANSFERRED_TO);
            return CSTA_HELD;
        }
        // The other blind transfers take three events: the transferring party leaves, the local
        // party is connected, and the transferring party is held. CSTA_ACTIVE is set anew before
        // each one.
        CstaSetDeviceInfo(CSTA_ACTIVE, transferring);
        cCstaEvtDiverted diverted(side.m_transferringSide, side.m_localSide);
        mtSend(diverted, state, "DIVERTED");
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        cCstaEvtEstablished established(side.m_localSide, side.m_localSide);
        mtSend(established, state, "ESTABLISHED");
        // After a busy target the cause was 83 for the first two events; the held event goes out
        // with 82.
        side.m_currentCstaCause = kMtCauseRecall;
        CstaSetDeviceInfo(CSTA_ACTIVE, transferring);
        cCstaEvtHeld held(side.m_transferringSide, side.m_localSide);
        mtSend(held, state, "HELD");
    }
    else if (side.m_transferringSide == side.m_localSide)
    {
        // The refusal is answered only on the side that asked for the transfer. The request is set
        // first so that the negative answer belongs to the transfer call.
        side.m_request = CSTA_REQ_TRANSFERCALL;
        CstaSendNegAckResponseMsg(CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState");
    }
    // The side falls back to the state it had before the transfer, except in the single-step case
    // above.
    return side.m_previousState;
}

int mtSecondLegAddressComplete(sCstaaPcSpecificData& side, sUceMWCInfo& info)
{
    // Early media matters only for a blind transfer without a second call, and only if the message
    // carries a session description.
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) || (side.m_flags & CSTA_SECOND_CALL) ||
        !reinterpret_cast<const cSdpNegotiator*>(&info.m_sdp)->isSdpPresent())
        return CSTA_NO_STATE_CHANGE;
    const std::string partner(side.m_device[side.m_remoteParty].deviceID.getDn());
    // A hunt group pilot or a number with remote call forwarding passes the call on, so early
    // media from there does not count as delivery. The service lookup uses the first 16 characters
    // of the number.
    if (CstaGetDeviceId() == CSTA_DEVICE_D2 && !svcUtility::CheckForMLHGPilot(partner.c_str()) &&
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(partner.substr(0, 16).c_str(), kMtRemoteCallForwarding, 0))
    {
        side.m_flags2 |= CSTA2_EARLYMEDIA_IN_ADDRCOMPL;
        CstaPrintContextFlags();
    }
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaProcessCMSInfoForMWCI(sUceMWCInfo* info, eMWCInfoMsgSide /*side*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !info)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    // Set before the type is looked at, so even a type without a handler marks call management as
    // active.
    mtFlags(side, CSTA_CMS_ACTIVE, 0);
    // Taken before the handlers run, so mtTransferAllowed can report delivery with the cause that
    // was valid on arrival.
    const int32_t entryCause = side.m_currentCstaCause;
    switch (info->m_multiWayCallInfoType)
    {
    case UCE_MWCI_CALL_TRANSFER_REQ: return mtTransferRequest(side, *info);
    case UCE_MWCI_BLIND_TRANSFER_REQ: return mtBlindTransferRequest(side, *info);
    case UCE_MWCI_CALL_TRANSFER_ALLOWED: return mtTransferAllowed(side, *info, entryCause);
    // Denied and failed are handled alike; the difference lies in the stored cause and flags, not
    // in the message type.
    case UCE_MWCI_CALL_TRANSFER_DENIED:
    case UCE_MWCI_CALL_TRANSFER_FAIL: return mtTransferRefused(side);
    case UCE_MWCI_CT_2ND_LEG_ACM: return mtSecondLegAddressComplete(side, *info);
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCMSInfoForMWCI: No handling for MWCInfo type=%s.",
                   CstaMWCInfoTypeToStr(info->m_multiWayCallInfoType));
        return CSTA_NO_STATE_CHANGE;
    }
}
