// The Originated state: the hunt group's report on the call (taken,
// hunting, queued, overflowed or in night service, requeued, rerouting
// failed, parallel ringing) as events for the calling device.
#include <string>

#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaSetupStates.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "UceCsta.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaOriginatedMlhgInfo";

constexpr int32_t kOmCauseRedirected = 17;
constexpr int32_t kOmCauseHunt = 27;
constexpr int32_t kOmCauseDistributed = 28;
constexpr int32_t kOmCauseQueued = 29;
constexpr int32_t kOmCauseQueuedManual = 30;
constexpr int32_t kOmCauseRecallForwarded = 84;
constexpr int32_t kOmDeviceTypeHandover = 1;
constexpr size_t kOmCompared = 128;

void omFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void omSend(cCstaEventBuilder& builder, const char* what)
{
    if (!builder.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedCstaInfo: %s not sent.", what);
}

void omDelivered(sCstaaPcSpecificData& side, int32_t cause)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDelivered delivered(1);
    omSend(delivered, "DELIVERED");
}

void omQueued(sCstaaPcSpecificData& side, int32_t cause)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
    cCstaEvtQueued queued(1);
    omSend(queued, "QUEUED");
}

void omDiverted(sCstaaPcSpecificData& side, int32_t cause)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDiverted diverted(1, 0);
    omSend(diverted, "DIVERTED");
}

void omDisplayAlignment(sCstaaPcSpecificData& side)
{
    const std::string routing(side.m_device[CSTA_ROUTING_DEVICE].getDnUri(false));
    const std::string bParty(side.m_device[CSTA_B_PARTY].getDnUri(false));
    if (routing.compare(0, kOmCompared, bParty, 0, kOmCompared) == 0)
        side.m_device[CSTA_ROUTING_DEVICE].m_display = side.m_device[CSTA_B_PARTY].m_display;
    side.m_device[CSTA_ROUTING_DEST].m_display = side.m_device[CSTA_ROUTING_DEVICE].m_display;
}

void omNaaTimer(sCstaaPcSpecificData& side, const sCstaMLHGData& data)
{
    if (data.m_naaTimerEnabled)
        side.m_flags2 |= CSTA2_MLHG_NAA_TIMER_ON;
    else
        side.m_flags2 &= ~CSTA2_MLHG_NAA_TIMER_ON;
    CstaPrintContextFlags();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: MLHG NAA timer=%s.",
               data.m_naaTimerEnabled ? "Enabled" : "Disabled");
}

void omDestinationUpdate()
{
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
}

std::string omOndDn(const sCstaDeviceInfo& device)
{
    char text[129] = {};
    device.OND.getDnUri(text, sizeof text);
    return text;
}

int32_t omCause(const sCstaaPcSpecificData& side)
{
    return (side.m_flags & CSTA_INTERCEPT_TO_MLHG) ? kOmCauseRecallForwarded : kOmCauseHunt;
}

int omInit(sCstaaPcSpecificData& side)
{
    if (side.m_flags & CSTA_DEFLECT_MLHG_TO_RCF)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: Original call to MLHG deflected to another MLHG via RCF.");
        sUceDisplayInfo redirecting;
        redirecting.init();
        if (UceRWcontext && UceRWcontext->getRedirectingParty(redirecting) != 0 &&
            !redirecting.m_number.m_numInfo.m_number.isNull())
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, redirecting.m_number, nullptr, false);
        omDiverted(side, kOmCauseDistributed);
        return CSTA_NO_STATE_CHANGE;
    }
    if (isSetInPeerContext(CSTA_DEFLECT_MLHG_TO_MLHG))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: MLHG Action=INIT.");
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
    {
        CstaSetInBothContexts(CSTA_TRANSFER_TO_MLHG);
        if (side.m_flags2 & CSTA2_HANDOVER_TO_OND)
        {
            side.m_deviceType = kOmDeviceTypeHandover;
            omFlags(side, CSTA_MLHG_CALL, 0);
            cUceSetup* setup = nullptr;
            if (svcUtility::CheckForMLHGPilot(omOndDn(side.m_device[CSTA_TRANSFERRED_TO]).c_str()) && UceRWcontext &&
                UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup)
            {
                if (setup->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_ORIG_CALLING_PARTY_INFO)
                {
                    CstaSetDeviceInfo(CSTA_CALLING, &setup->m_origCallingPartyInfo);
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: BT to MLHG, D2 updated with dn=%s",
                               std::string(side.m_device[CSTA_CALLING].getDnUri(false)).c_str());
                }
                else
                    CSTA_FAIL(CSTA_LVL_WARN, "CstaAOriginatedCstaInfo: BT to MLHG Orig calling party not in Setup.");
            }
            return CSTA_NO_STATE_CHANGE;
        }
    }
    omFlags(side, CSTA_MLHG_CALL, CSTA_DEFLECT | CSTA_FORWARD_IN_PROGRESS);
    return CSTA_HUNT_GROUP_REDIRECT;
}

int omHunt(sCstaaPcSpecificData& side, const sCstaMLHGData& data)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: MLHG Action=HUNT.");
    omDisplayAlignment(side);
    if (!(side.m_flags & CSTA_MLHG_CALL))
    {
        omFlags(side, CSTA_MLHG_CALL, 0);
        return CSTA_NO_STATE_CHANGE;
    }
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags & CSTA_TRANSFER_TO_MLHG))
        CstaSetInBothContexts(CSTA_TRANSFER_TO_MLHG);
    if (side.m_flags & CSTA_TRANSFER_TO_MLHG)
        CstaAInitiateBlindTransfer();
    const int32_t cause = omCause(side);
    omNaaTimer(side, data);
    omDelivered(side, cause);
    const std::string lastRedirectingOnd = omOndDn(side.m_device[CSTA_LAST_REDIRECTING]);
    cMsgPubDn lastRedirecting{};
    lastRedirecting.setDn(lastRedirectingOnd);
    if ((side.m_flags & CSTA_TRANSFER_TO_MLHG) && svcUtility::CheckForMLHGPilot(lastRedirectingOnd.c_str()) &&
        !IsCstaMonitored(lastRedirecting))
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    else
        omDestinationUpdate();
    omFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
    return CSTA_NO_STATE_CHANGE;
}

int omQueue(sCstaaPcSpecificData& side, bool manual)
{
    omFlags(side, CSTA_MLHG_CALL, 0);
    const bool transfer = manual ? (side.m_flags & CSTA_TRANSFER_TO_MLHG) && (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
                                 : (side.m_flags & CSTA_TRANSFER_TO_MLHG) != 0;
    if (transfer)
        CstaAInitiateBlindTransfer();
    int32_t cause = kOmCauseHunt;
    if (!(side.m_flags & CSTA_RCF_CALL))
        cause = omCause(side);
    else if (manual)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: RCF call, don't set Recallforwarded cause.");
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: RCF call. Don't set Recallforwarded cause.");
    omDelivered(side, cause);
    omQueued(side, manual ? kOmCauseQueuedManual : kOmCauseQueued);
    return CSTA_HUNT_GROUP_QUEUED;
}

int omRequeue(sCstaaPcSpecificData& side)
{
    CstaUpdateRedirectingForReQ();
    omDelivered(side, kOmCauseHunt);
    omQueued(side, kOmCauseQueuedManual);
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
    omFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
    return CSTA_HUNT_GROUP_QUEUED;
}

int omOverflow(sCstaaPcSpecificData& side)
{
    if (side.m_flags & CSTA_TRANSFER_TO_MLHG)
        CstaAInitiateBlindTransfer();
    omDelivered(side, kOmCauseHunt);
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    const std::string dest(side.m_device[CSTA_ROUTING_DEST].getDnUri(false));
    (void)CstaTranslateDNForFQN(dest.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    CstaSetDeviceInfo(CSTA_ROUTING_DEST, display.m_number, nullptr, false);
    omDestinationUpdate();
    return CSTA_HUNT_GROUP_REDIRECT;
}

int omParallelRing(sCstaaPcSpecificData& side, const sCstaMLHGData& data)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: MLHG Action=MLHG_ACTION_HUNT_PARALLEL_RING");
    omDisplayAlignment(side);
    omFlags(side, CSTA_MLHG_CALL, 0);
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags & CSTA_TRANSFER_TO_MLHG))
    {
        CstaSetInBothContexts(CSTA_TRANSFER_TO_MLHG);
        CstaAInitiateBlindTransfer();
    }
    const int32_t cause = omCause(side);
    omNaaTimer(side, data);
    omDelivered(side, cause);
    omDestinationUpdate();
    omDiverted(side, kOmCauseDistributed);
    omFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaAOriginatedMlhgInfo(const sCstaInfoData& /*info*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    if (CstaGetDeviceId() == CSTA_DEVICE_D1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: CMS will send this CstaInfo to partner ctx.");
        return CSTA_NO_STATE_CHANGE;
    }
    sCstaMLHGData data{};
    const int read = CstaGetMlhgInfo(data, distributor);
    if (read != CSTA_MLHG_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedCstaInfo: Failed=%d retrieving MLHGInfoData.", read);
        return CSTA_NO_STATE_CHANGE;
    }
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_UNKNOWN:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: MLHG Action=UNKNOWN.");
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_INIT: return omInit(*side);
    case MLHG_ACTION_HUNT: return omHunt(*side, data);
    case MLHG_ACTION_QUEUE: return omQueue(*side, false);
    case MLHG_ACTION_QUEUE_MANUAL: return omQueue(*side, true);
    case MLHG_ACTION_REQUEUE:
    case MLHG_ACTION_REQUEUE_MANUAL:
    case MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER: return omRequeue(*side);
    case MLHG_ACTION_QUEUE_OVERFLOW:
    case MLHG_ACTION_NIGHTSVC_MANUAL:
    case MLHG_ACTION_NIGHTSVC_AUTOMATIC: return omOverflow(*side);
    case MLHG_ACTION_REROUTING_FAILURE:
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        omDiverted(*side, kOmCauseRedirected);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_HUNT_PARALLEL_RING: return omParallelRing(*side, data);
    default:
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedCstaInfo: Failed retrieving CSTAInfo data.");
        return CSTA_NO_STATE_CHANGE;
    }
}
