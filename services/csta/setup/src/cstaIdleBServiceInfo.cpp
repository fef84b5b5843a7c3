// The B side's Idle state: the hunt group's and the one-number service's
// information before the called device rings (hunt-group reports, the
// one-number offer and re-offer).
#include <cstring>
#include <string>

#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEntry.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaFqn.h"
#include "CstaHuntGroupStates.h"
#include "CstaIdleBServiceInfo.h"
#include "CstaMlhg.h"
#include "CstaOnsInfo.h"
#include "CstaPcData.h"
#include "UceMsgParam.h"
#include "CstaOnsTable.h"
#include "CstaOnsFabricatedDeflect.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaSetupAdjust.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "SvcCstaUtility.h"
#include "SvcFeatureStatus.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaIdleBServiceInfo";

constexpr int32_t kSiDeviceTypeHuntGroup = 3;
constexpr int32_t kSiCauseRedirected = 17;
constexpr int32_t kSiCauseSingleStep = 19;
constexpr int32_t kSiCauseServiceReroute = 25;
constexpr int32_t kSiCauseHunt = 27;
constexpr int32_t kSiCauseDistributed = 28;
constexpr int32_t kSiCauseQueued = 29;
constexpr int32_t kSiCauseQueuedManual = 30;
constexpr int32_t kSiCauseOverflow = 31;
constexpr int32_t kSiCausePilotQueued = 49;
constexpr int32_t kSiCauseSimultaneousRinging = 65;
constexpr int32_t kSiCauseIntercepted = 84;
constexpr int32_t kSiCauseBusy = 15;
constexpr uint32_t kSiEventInfoSuppressDeflect = 0x8000000;
constexpr uint64_t kSiInd3OndBSide = 0x4000;
constexpr uint64_t kSiInd3SubUnregistered = 0x800;
constexpr int32_t kSiSecondCallRecall = 3;
constexpr int32_t kSiSecondCallParkRecall = 6;
constexpr int32_t kSiCallKindSimultaneousRinging = 4;
constexpr uint32_t kSiAutoAnswer = 0x10;
constexpr int32_t kSiOndDevice = 1;
constexpr int32_t kSiHuntAgentOnd = 3;
constexpr size_t kSiCompared = 128;
// This code base's names of the hunt-group marks: distributed (bit 30),
// the INIT's DIVERTED being built (bit 34), an intercept to the group
// during a blind transfer (bit 44).
constexpr uint64_t kSiMlhgDistributed = CSTA_MLHG_SUPPRESS_DEFLECT;
constexpr uint64_t kSiMlhgInitDiverting = CSTA_B_IDLE_CSTA_INFO;
constexpr uint64_t kSiInterceptToMlhg = CSTA_INTERCEPT_TO_MLHG;
// The one-number marks: the deflect to the OND (bit 7), the deflect of a
// hunt-group call to the desk (bit 37), the FAILED already reported.
constexpr uint64_t kSiOndDeflect = CSTA2_DEFLECT_TO_YRVO;
constexpr uint64_t kSiDeflectMlhgToDesk = CSTA2_DEFLECT_BACK_TO_ONS;
constexpr uint64_t kSiFailedReported = CSTA_FAILED_EVENT_SENT;

void siFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void siFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

void siSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: %s not sent.", what);
}

void siDelivered(sCstaaPcSpecificData& side, int32_t cause, int32_t activeRole, int32_t state)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, activeRole);
    cCstaEvtDelivered delivered(1);
    siSend(delivered, state, "DELIVERED");
}

void siQueued(sCstaaPcSpecificData& side, int32_t cause, int32_t state)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
    cCstaEvtQueued queued(1);
    siSend(queued, state, "QUEUED");
}

std::string siOndDn(const sCstaDeviceInfo& device)
{
    char text[160] = {};
    device.OND.getDnUri(text, sizeof text);
    return text;
}

bool siOndIsPilot(const sCstaaPcSpecificData& side)
{
    return svcUtility::CheckForMLHGPilot(siOndDn(side.m_device[CSTA_B_PARTY]).c_str());
}

bool siASideActive()
{
    return g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_aSideActive;
}

// Runs `report` on the A side's block and selects the B side's again.
template <typename F>
void siOnASide(sCstaaPcSpecificData& bSide, F report)
{
    g_pCstaSvcCtx = &svc_data->m_side[0];
    report(*g_pCstaSvcCtx);
    g_pCstaSvcCtx = &bSide;
}

int siInit(sCstaaPcSpecificData& side)
{
    siFlags(side, 0, CSTA_DEFLECT | CSTA_FORWARD_IN_PROGRESS);
    if (!(side.m_flags & CSTA_MLHG_CALL))
    {
        siFlags(side, CSTA_MLHG_CALL, 0);
        return CSTA_NO_STATE_CHANGE;
    }
    side.m_deviceType = kSiDeviceTypeHuntGroup;
    siFlags(side, kSiMlhgInitDiverting, 0);
    siDelivered(side, kSiCauseHunt, CSTA_ROUTING_DEVICE, CSTA_STATE_ALERTING);
    side.m_currentCstaCause = kSiCauseDistributed;
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_ROUTING_DEVICE);
    {
        cCstaEvtDiverted diverted(1, side.m_localSide);
        siSend(diverted, CSTA_STATE_NULL, "DIVERTED");
    }
    siFlags(side, kSiMlhgDistributed, kSiMlhgInitDiverting);
    return CSTA_HUNT_GROUP_REDIRECT;
}

int siHunt(sCstaaPcSpecificData& side, bool parallel)
{
    if (!(side.m_flags & CSTA_MLHG_CALL))
    {
        siFlags(side, CSTA_MLHG_CALL, 0);
        return CSTA_NO_STATE_CHANGE;
    }
    side.m_deviceType = kSiDeviceTypeHuntGroup;
    const int32_t cause = (side.m_flags & kSiInterceptToMlhg) ? kSiCauseIntercepted : kSiCauseHunt;
    siDelivered(side, cause, CSTA_ROUTING_DEVICE, CSTA_STATE_ALERTING);
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
    cMsgPubDn ondDn{};
    ondDn.setDn(siOndDn(side.m_device[CSTA_B_PARTY]));
    if (siOndIsPilot(side) && !IsCstaMonitored(ondDn) && !(side.m_flags2 & CSTA2_HANDOVER_TO_OND) && siASideActive())
        siOnASide(side, [&](sCstaaPcSpecificData& a) {
            siDelivered(a, cause, CSTA_B_PARTY, CSTA_STATE_CONNECTED);
            siFlags(a, 0, CSTA_IGNORE_SETUP_MESSAGES | kSiMlhgDistributed);
        });
    cMsgSubDn dest{};
    dest.setDn(std::string(side.m_device[CSTA_ROUTING_DEST].getDnUri(false)));
    cMsgSubDn routing{};
    routing.setDn(std::string(side.m_device[CSTA_ROUTING_DEVICE].getDnUri(false)));
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(dest, false, routing, formatted))
    {
        side.m_device[CSTA_ROUTING_DEST].m_display = formatted;
        side.m_device[CSTA_NEW_DESTINATION].m_display = formatted;
    }
    if (parallel)
    {
        side.m_deviceType = kSiDeviceTypeHuntGroup;
        side.m_currentCstaCause = kSiCauseDistributed;
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        {
            cCstaEvtDiverted diverted(1, side.m_localSide);
            diverted.setEventInfo(kSiEventInfoSuppressDeflect);
            siSend(diverted, CSTA_STATE_ALERTING, "DIVERTED");
        }
        CstaUpdateLRDAndOrigCalledDispInfo(true);
        siFlags(side, kSiMlhgDistributed, 0);
    }
    return CSTA_B_HUNT_GROUP_ROUTING;
}

int siQueue(sCstaaPcSpecificData& side, bool manual)
{
    if (manual && (side.m_flags & CSTA_DEFLECT_MLHG_TO_RCF))
    {
        sUceDisplayInfo redirecting;
        redirecting.init();
        if (UceRWcontext && UceRWcontext->getRedirectingParty(redirecting) != 0 &&
            !redirecting.m_number.m_numInfo.m_number.isNull())
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, redirecting.m_number, nullptr, false);
    }
    siFlags(side, CSTA_MLHG_CALL, 0);
    if (manual)
        CstaCheckIfOriginatedFromNetwork();
    else
        side.m_deviceType = kSiDeviceTypeHuntGroup;
    const bool pilot = siOndIsPilot(side);
    int32_t deliveredCause = kSiCauseHunt;
    int32_t queuedCause = manual ? kSiCauseQueuedManual : kSiCauseQueued;
    int next = CSTA_HUNT_GROUP_QUEUED;
    if (pilot)
    {
        deliveredCause = kSiCauseRedirected;
        queuedCause = kSiCausePilotQueued;
        next = CSTA_HOLDING_QUEUED;
        siFlags(side, 0, CSTA_MLHG_CALL);
    }
    else if (!manual && (side.m_flags & kSiInterceptToMlhg))
        deliveredCause = kSiCauseIntercepted;
    if (manual)
        side.m_deviceType = kSiDeviceTypeHuntGroup;
    siDelivered(side, deliveredCause, CSTA_B_PARTY, CSTA_STATE_ALERTING);
    siQueued(side, queuedCause, CSTA_STATE_QUEUED);
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
    {
        if (pilot && siASideActive())
            siOnASide(side, [&](sCstaaPcSpecificData& a) {
                siDelivered(a, deliveredCause, CSTA_B_PARTY, CSTA_STATE_CONNECTED);
                siQueued(a, queuedCause, CSTA_STATE_CONNECTED);
            });
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: Not reporting events for D2 during BT or SeamlessHandover");
    if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
        CstaUnsetSeamlessHandoverIndications();
    if (manual)
        siFlags(side, 0, kSiMlhgDistributed);
    return next;
}

int siOverflow(sCstaaPcSpecificData& side, cUceSetup* setup)
{
    side.m_deviceType = kSiDeviceTypeHuntGroup;
    const bool pilot = siOndIsPilot(side);
    const int32_t cause = pilot ? kSiCauseQueued : kSiCauseHunt;
    siDelivered(side, cause, CSTA_B_PARTY, CSTA_STATE_ALERTING);
    if (pilot && siASideActive())
        siOnASide(side, [&](sCstaaPcSpecificData& a) {
            siDelivered(a, cause, CSTA_B_PARTY, CSTA_STATE_CONNECTED);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        });
    clearCalledOndAddress(setup);
    sAssociatedDevice device{};
    if (UceRWcontext && UceRWcontext->getAssociatedDevice(device, 1) != 0 &&
        (device.m_type == kSiOndDevice || device.m_type == kSiHuntAgentOnd))
        CstaClearUCEAssociatedDevice(1);
    if (UceRWcontext && UceRWcontext->checkStatusIndication3(kSiInd3OndBSide))
        UceRWcontext->clearStatusIndication3(kSiInd3OndBSide);
    if (side.m_device[CSTA_ROUTING_DEST].FQN[0] == '\0')
    {
        XLA::XlaTransReplyMsg reply{};
        sUceDisplayInfo display;
        display.init();
        const std::string dest(side.m_device[CSTA_ROUTING_DEST].getDnUri(false));
        (void)CstaTranslateDNForFQN(dest.c_str(), reply, display, false, CSTA_LAST_DEVICE);
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, display.m_number, nullptr, false);
    }
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    return CSTA_HUNT_GROUP_REDIRECT;
}

// The OFFERED of the one-number service's offer, on both sides, and the
// offered-state timer.
int siOffer(sCstaaPcSpecificData& side, const cUceSetup& setup)
{
    int32_t cause = (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) ? kSiCauseSingleStep : 0;
    // The side's redirection cause is kept in m_forwardType.
    if (side.m_forwardType == kSiCauseServiceReroute)
        cause = kSiCauseServiceReroute;
    else
    {
        cause = CstaSetCauseForRecallIntercept(cause);
        cause = (side.m_flags & CSTA_FORWARD_IN_PROGRESS) ? side.m_forwardType : CstaCheckForForwarding(cause);
    }
    if (setup.m_callKind == kSiCallKindSimultaneousRinging)
        cause = kSiCauseSimultaneousRinging;
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    {
        cCstaEvtOffered offered(1);
        siSend(offered, CSTA_STATE_OFFERED, "OFFERED");
    }
    if (cause == kSiCauseServiceReroute && !(side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED))
        siFlags(side, 0, kSiFailedReported);
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) && siASideActive())
        siOnASide(side, [&](sCstaaPcSpecificData& a) {
            a.m_currentCstaCause = cause;
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            {
                cCstaEvtOffered offered(1);
                siSend(offered, CSTA_STATE_CONNECTED, "OFFERED");
            }
            if (cause == kSiCauseOverflow)
                siFlags(a, 0, CSTA_FORWARD_IN_PROGRESS);
            if (cause == kSiCauseServiceReroute && !(a.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED))
                siFlags(a, 0, kSiFailedReported);
        });
    if (CstaCreateTimer(CSTA_B_MODEL_ID, EvUCECstaTimeout, static_cast<unsigned>(g_cstaDelayAtONSOfferedState)) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: offered state timer not started.");
    return CSTA_B_OFFERED;
}
}  // namespace

int CstaBIdleMlhgInfo(void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    sCstaMLHGData data{};
    const int rc = CstaGetMlhgInfo(data, distributor);
    if (rc != CSTA_MLHG_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: Error=%d retrieving MLHGInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_INIT: return siInit(side);
    case MLHG_ACTION_HUNT: return siHunt(side, false);
    case MLHG_ACTION_HUNT_PARALLEL_RING: return siHunt(side, true);
    case MLHG_ACTION_QUEUE: return siQueue(side, false);
    case MLHG_ACTION_QUEUE_MANUAL: return siQueue(side, true);
    case MLHG_ACTION_QUEUE_OVERFLOW:
    case MLHG_ACTION_NIGHTSVC_MANUAL:
    case MLHG_ACTION_NIGHTSVC_AUTOMATIC: return siOverflow(side, setup);
    case MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING:
        CstaSetDeviceInfoFromSide(CSTA_B_PARTY, 1);
        siFlags(side, CSTA_MLHG_CALL | kSiMlhgDistributed, 0);
        return CSTA_B_HUNT_GROUP_ROUTING;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: m_MLHGAction=%d not handled", data.m_MLHGAction);
        return CSTA_NO_STATE_CHANGE;
    }
}

int CstaBIdleOnsInfo(void* event, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    auto* d = static_cast<UceDistributor*>(distributor);
    auto* current = d ? dynamic_cast<UceCallEvent*>(d->get_current_event()) : nullptr;
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!sidePtr || !current || !setup || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
    // The event's own record: what is written here the one-number service
    // reads after this handler.
    sCstaOnsInfoData ons{};
    std::memcpy(static_cast<void*>(&ons), current->get_data() + offsetof(sCstaInfoData, m_data), sizeof ons);
    if (ons.m_onsAction != 1 && ons.m_onsAction != 2)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: m_onsAction=%d not handled", ons.m_onsAction);
        return CSTA_NO_STATE_CHANGE;
    }
    if (g_cstaONSBypassCfDnd)
    {
        const sCstaDeviceInfo& called = side.m_device[CSTA_B_PARTY];
        cMsgSubDn dn{};
        dn.setDn(std::string(called.deviceID.getDn()));
        if (svcUtility::isCFWImmediatePending(dn))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: Immediate CFW detected (CFV, CFSIE, ECF, SCF) - Do not offer call.");
            CstaFabricateAcceptCall(distributor);
            return CSTA_NO_STATE_CHANGE;
        }
        if (svcUtility::IsDNDActive(called.deviceID))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: DND detected - Do not offer call.");
            CstaFabricateAcceptCall(distributor);
            return CSTA_NO_STATE_CHANGE;
        }
    }
    CstaCheckIfOriginatedFromNetwork();
    // The second or third call of a blind or single-step transfer.
    const bool btSst = (setup->m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_BT_IND) != 0;
    const int32_t secondCall = setup->m_bt.m_ctSecondCallType;
    if (ons.m_onsAction == 1)
    {
        CstaSaveRedirInfoForONS();
        sSvcDnUri forwardTo{};
        if (!(side.m_flags2 & CSTA2_HANDOVER_TO_OND) && !(btSst && secondCall == kSiSecondCallRecall) &&
            CstaIsCfSONDActive(forwardTo))
        {
            common.m_no_ReOffer = 1;
            return CstaProcessCFSOND(event, distributor, forwardTo);
        }
    }
    else
    {
        setup->clearCalledPartySubAddress();
        CstaRestoreRedirInfoForONS();
        // The failure cause of the mobile client's routing is kept in m_onsReleaseCause.
        ons.m_onsCause = common.m_onsReleaseCause;
        const sOndGenericAddressElement& lastOnd = side.m_device[CSTA_LAST_REDIRECTING].OND;
        if (lastOnd.isNull())
            std::memset(static_cast<void*>(&ons.m_ond), 0, sizeof ons.m_ond);
        else
            ons.m_ond = lastOnd;
        std::memcpy(current->get_data() + offsetof(sCstaInfoData, m_data), &ons, sizeof ons);
    }
    const std::string onsDn(ons.m_reportingDevice.getDn());
    const std::string bParty(side.m_device[CSTA_B_PARTY].getDnUri(false));
    if (onsDn.compare(0, kSiCompared, bParty, 0, kSiCompared) != 0)
        return CSTA_NO_STATE_CHANGE;
    if ((side.m_flags2 & CSTA2_HANDOVER_TO_OND) && !(side.m_flags & CSTA_FORWARD_IN_PROGRESS))
    {
        // A handover goes on to the one-number device it was validated for.
        if (!CstaFabricateDeflectToHandoverOnd(distributor))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: handover deflect to the OND not raised.");
            return CSTA_NO_STATE_CHANGE;
        }
        side.m_device[CSTA_B_PARTY].OND = side.m_device[CSTA_TRANSFERRED_TO].OND;
        char fqn[160] = {};
        side.m_device[CSTA_B_PARTY].OND.getFQNorURI(fqn, sizeof fqn);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: TransferredTo OND and ONDBparty FQN=%s", fqn);
        return CSTA_NO_STATE_CHANGE;
    }
    if (btSst && (secondCall == kSiSecondCallRecall || secondCall == kSiSecondCallParkRecall) &&
        !setup->m_bt.m_transferAddress.isNull() && !side.m_device[CSTA_TRANSFERRING_DEVICE].OND.isNull())
    {
        // A recall goes back to the one-number device that transferred it,
        // which stays bound to the user for the call.
        if (!CstaFabricateDeflectToRecalledOnd(distributor))
        {
            // Nothing was raised: no binding is made for a deflect that
            // does not happen.
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: recall deflect to the OND not raised.");
            return CSTA_NO_STATE_CHANGE;
        }
        char ond[160] = {};
        side.m_device[CSTA_B_PARTY].OND.getFQNorURI(ond, sizeof ond);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: Send deflect request to ONS to route to recalled OND=%s.", ond);
        if (!CstaRecallSaveOndOnsInSSAL(ond, bParty.c_str()))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: the recalled OND's binding was not stored.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (ons.m_onsAction == 2 && !(btSst && (secondCall == kSiSecondCallRecall || secondCall == kSiSecondCallParkRecall) &&
                                  !setup->m_bt.m_transferAddress.isNull()))
    {
        siFlags2(side, CSTA2_REOFFER_NO_AUTOPILOT, kSiOndDeflect | kSiDeflectMlhgToDesk);
        if (!(side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING))
            CstaStopTimer();
        else
        {
            setup->m_3pccIndicator &= ~kSiAutoAnswer;
            switch (common.m_yrvoCurrentTarget)
            {
            case CSTA_YRVO_YRVO:
                if (common.m_onsReleaseCause == kSiCauseBusy)
                {
                    siFlags2(side, CSTA2_YRVO_YRVO_REACHED, 0);
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: Yrvo dn is busy. Set yrvo_reached");
                }
                else
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: Yrvo dn unreachable");
                if (!(side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED))
                    return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
                UceRWcontext->setStatusIndication3(kSiInd3SubUnregistered);
                if ((side.m_flags & CSTA_YRVO_CAN_ROUTE_TO_CELL) && !(side.m_flags2 & CSTA2_YRVO_YRVO_REACHED))
                    return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
                siFlags2(side, 0, CSTA2_YRVO_STATIC_ROUTING);
                if (common.m_no_ReOffer)
                    return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaBIdleCstaInfo:Reoffer for Yrvo dn fail, Unreg desk & no cell avail or yrvo-busy");
                break;
            case CSTA_YRVO_DESK:
            case CSTA_YRVO_VIRTUAL_DESK:
                CstaStopTimer();
                siFlags2(side, 0, CSTA2_YRVO_STATIC_ROUTING);
                break;
            case CSTA_YRVO_CELL:
                if (common.m_yrvoVmDn[0] != '\0')
                    return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
                siFlags2(side, 0, CSTA2_YRVO_STATIC_ROUTING);
                if (common.m_no_ReOffer)
                    return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
                break;
            default: break;
            }
        }
    }
    return siOffer(side, *setup);
}
