// Handlers of the B side's Idle state: the terminating SETUP, the far end's
// address complete and an answer before any alerting.
#include <algorithm>
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaResponses.h"
#include "CstaSeamlessHandover.h"
#include "CstaProcessing.h"
#include "CstaMwci.h"
#include "CstaMlhg.h"
#include "SvcRegisteredContact.h"
#include "SvcCalledParty.h"
#include "CstaBtSecondCall.h"
#include "CstaContext.h"
#include "CstaMessageAccess.h"
#include "CstaConvert.h"
#include "CstaClearConnection.h"
#include "CstaCallData.h"
#include "CstaCallInfo.h"
#include "CstaCallId.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaIdleBServiceInfo.h"
#include "CstaForwarding.h"
#include "CstaInfo.h"
#include "CstaMedia.h"
#include "CstaModels.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaSetupStates.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "CstaTransferResponse.h"
#include "CstaYrvo.h"
#include "SvcCallState.h"
#include "SvcCmsUtility.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCsta.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceEsrpMode.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"
#include "UceInformation.h"
#include "UceProgress.h"
#include "UceServiceHost.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmIdleB";

// Status indications (set 1, 3, 4).
constexpr uint64_t kBInd1SetupConfirmed = 0x1;
constexpr uint64_t kBInd1EsrAcceptedOns = 0x2000000000ull;
constexpr uint64_t kBInd1EsrToOnd = 0x8000000000ull;
constexpr uint64_t kBInd1EsrThrowback = 0x2000000000000ull;
constexpr uint64_t kBInd1EsrOnsNoReoffer = 0x8000000000000ull;
constexpr uint64_t kBInd3OndBSide = 0x4000;
constexpr uint64_t kBInd3CallMergedASide = 0x4000000;
constexpr uint64_t kBInd3SubRerouting = 0x100000000ull;
constexpr uint64_t kBInd3E911DefaultDest = 0x8000000000000000ull;

constexpr uint64_t kBSendToSigManager = 1ull << 11;
constexpr uint64_t kBKeepUntilDiverted = 1ull << 40;
constexpr uint64_t kBDeflectMlhgToDesk = CSTA2_DEFLECT_TO_DESK_WHILE_RINGING;
constexpr uint64_t kBInterceptToMlhgBt = 1ull << 44;
// The pre-alerting deflect mark: bit 27 of the first flag word, the bit an
// answer-call request sets in both side blocks when it asks for the
// auto-answer (not the second word's one-shot event information of a
// pre-alerting divert).
constexpr uint64_t kBPrealertingDeflect = CSTA_ANSWERCALL;

constexpr int32_t kBSetupKindSimultaneousRinging = 4;
constexpr int32_t kBRedirectRemoteForwarding = 13;
constexpr int32_t kBLegKindSeamlessHandover = 4;
constexpr int32_t kB3pccCallTypeCsta = 2;
constexpr int32_t kBServiceVoiceMailForwarding = 84;
constexpr int32_t kBServiceOnsB = 196;
constexpr int32_t kBBundlingSendAtOnce = 3;
constexpr int32_t kBMlhgQueueOverflow = 4;
constexpr int32_t kBMlhgNightServiceManual = 8;

constexpr int32_t kBCauseRemoteForwarding = 12;
constexpr int32_t kBCauseCallPickup = 14;
constexpr int32_t kBCauseRedirected = 17;
constexpr int32_t kBCauseSingleStepTransfer = 19;
constexpr int32_t kBCauseServiceReroute = 25;
constexpr int32_t kBCauseDistributed = 28;
constexpr int32_t kBCauseSimultaneousRinging = 65;
constexpr int32_t kBCauseNetworkCongestion = 67;
constexpr int32_t kBCauseParkRecall = 82;
constexpr int32_t kBCauseIntercept = 84;
constexpr int32_t kBCauseRecall = 85;

constexpr int32_t kBAssocTieGatewayReroute = 4;
constexpr int32_t kBAssocHuntAgentBsr = 2;
constexpr int32_t kBAssocHuntAgentEsr = 5;
constexpr int32_t kBAssocHuntAgentOnd = 3;

// The second flag word's ATC mark of a hunt-group call (parallel ringing at
// the agent's ATC device).
constexpr uint64_t kBAtcParallel = CSTA2_YRVO_MLHG_RING_TIMER;
// The SETUP's handover-to-the-mobile-client mark (parameter word 4, the bit
// the handover to a desk phone uses on its way back).
constexpr uint64_t kBSetupHandoverToMobile = UCE_MSGPARAM_EXT3_REFERRED_BY_PARTY;

constexpr unsigned kBMediaWaitMs = 30000;
// The ESTABLISHED sent after the media wait carries the trunk-seizure time.
constexpr uint64_t kBTrunkSeizurePending = 1ull << 51;
constexpr int32_t kBEmergencyModeTrunkSeizure = 3;

bool ind1(uint64_t bit) { return UceRWcontext->checkStatusIndication(bit); }
bool ind3(uint64_t bit) { return UceRWcontext->checkStatusIndication3(bit); }

int32_t associatedType(int32_t callSide)
{
    sAssociatedDevice device;
    device.init();
    return UceRWcontext->getAssociatedDevice(device, callSide) != 0 ? device.m_type : 0;
}

std::string dnUri(const sCstaDeviceInfo& device) { return std::string(device.getDnUri(false)); }

std::string ondDnUri(const sOndGenericAddressElement& ond)
{
    char text[129] = {};
    ond.getDnUri(text, sizeof text);
    return text;
}

// The B party is the user of a mobile client whose device is the party's OND.
bool isMobileClientUser(const sCstaaPcSpecificData& side)
{
    sSvcDn device;
    const std::string party = dnUri(side.m_device[CSTA_B_PARTY]);
    if (party.empty() || !svcUtility::getOnsMobileWiFiDevice(party.c_str(), device))
        return false;
    const std::string ond = ondDnUri(side.m_device[CSTA_B_PARTY].OND);
    return std::strncmp(device.m_dn, ond.c_str(), 16) == 0;
}

// A rerouted call (enhanced or basic subscriber rerouting).
int takeSubscriberRerouting(sCstaaPcSpecificData& side)
{
    if (ind1(kBInd1EsrToOnd))
    {
        // The DELIVERED and ESTABLISHED events treat that OND as external.
        side.m_device[CSTA_B_PARTY].OND.m_external = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleSetup: ESR to OND, the OND is a gateway device.");
        return CSTA_NO_STATE_CHANGE;
    }
    sUceDisplayInfo internal;
    internal.init();
    const int32_t assoc = associatedType(1);
    if ((assoc == kBAssocTieGatewayReroute || assoc == kBAssocHuntAgentEsr) &&
        UceRWcontext->getInternalDisplay(internal, 1) != 0)
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, internal.m_number, nullptr, true);
    else
        CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
    side.m_currentCstaCause = side.m_forwardType;
    const bool handover = (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) != 0;
    if (!handover)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side.m_localSide);
        if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleSetup: DIVERTED not sent.");
    }
    const int32_t again = associatedType(1);
    if (again == kBAssocHuntAgentBsr || again == kBAssocHuntAgentEsr)
        return CSTA_NO_STATE_CHANGE;  // rerouted to a distributed hunt-group agent: the service stays
    if (!handover)
        return CSTA_IDLE;
    side.m_flags2 |= kBKeepUntilDiverted;
    CstaPrintContextFlags();
    return CSTA_NO_STATE_CHANGE;
}

// Transfer second call: the causes of a recall, intercept or park recall
// and the reported call id.
void takeTransferSecondCall(cUceSetup& setup, sCstaaPcSpecificData& side, bool lastRedirectingEmpty)
{
    g_pCstaSvcCommonCtx->m_bundlingState = kBBundlingSendAtOnce;
    const int32_t type = setup.m_bt.m_ctSecondCallType;
    if (type == CSTA_SECOND_CALL_PARK_RECALL)
    {
        side.m_flags2 |= CSTA2_PARK_RECALL;
        side.m_currentCstaCause = kBCauseParkRecall;
    }
    else if (type == CSTA_SECOND_CALL_RECALL)
        side.m_currentCstaCause = kBCauseRecall;
    else if (type == CSTA_SECOND_CALL_INTERCEPT)
        side.m_currentCstaCause = kBCauseIntercept;
    if (g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0] == 0)
        CstaGenerateTransferCallId(setup.m_bt.m_firstCallContext, static_cast<int>(setup.m_bt.m_callIdIndex));
    if (lastRedirectingEmpty)
        CstaBTInfoSetIn2ndCtx(1);
    if (type == CSTA_SECOND_CALL_INTERCEPT && (side.m_flags & CSTA_MLHG_CALL))
        side.m_flags |= kBInterceptToMlhgBt;
    if (type == CSTA_SECOND_CALL_RECALL || type == CSTA_SECOND_CALL_PARK_RECALL)
        CstaSaveRecalledOndInfo();
    CstaPrintContextFlags();
}
}  // namespace

int CstaBIdleSetup(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleSetup: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    const bool merged = ind3(kBInd3CallMergedASide);
    const bool lastRedirectingEmpty = !merged && side->m_device[CSTA_LAST_REDIRECTING].dnUriIsNull();
    side->m_flags2 &= ~(kBSendToSigManager | CSTA2_GATEWAY_REROUTE);
    const bool transferCall = hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND);

    // The second call's SETUP came before the incoming half's SETUPCONFIRM:
    // it is held back and raised again on the confirmation.
    if (!merged && transferCall && !ind1(kBInd1SetupConfirmed))
    {
        if (UceEvent* current = d->get_current_event())
            if (auto* callEvent = dynamic_cast<UceCallEvent*>(current))
                std::memcpy(&side->m_consumedSetupRef, callEvent->get_data(), sizeof side->m_consumedSetupRef);
        side->m_flags |= CSTA_CONSUME;
        d->register_for_preprocessing(1, EvUCESetupConfim, pCstaBSvc, false);
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleSetup: SETUP held back until the SETUPCONFIRM.");
        return CSTA_NO_STATE_CHANGE;
    }

    if (ind3(kBInd3SubRerouting))
        return takeSubscriberRerouting(*side);

    // Call set-up data.
    CstaSaveIntercomTypeInCtxt();
    // An auto-pilot hunt agent's voice-mail service stays while its ATC
    // device rings in parallel.
    if ((side->m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT) && !(side->m_flags2 & kBAtcParallel))
    {
        if (d->stop_service(kBServiceVoiceMailForwarding) != 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleSetup: voice-mail forwarding not stopped.");
    }
    if (side->m_flags & CSTA_FORWARD_IN_PROGRESS)
    {
        if (d->start_service(kBServiceOnsB) != 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleSetup: one-number service not restarted.");
        if (side->m_forwardType != kBCauseRedirected && side->m_forwardType != kBCauseDistributed &&
            !(side->m_flags & kBPrealertingDeflect) && (setup->m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER))
            setup->m_3pccIndicator &= ~UCE_3PCC_INDICATOR_AUTO_ANSWER;  // a forwarded call is not auto-answered
    }
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    if (IsDirectCall(setup))
        g_pCstaSvcCommonCtx->m_callCharacteristics |= CC_DIRECTAGENT;
    // A call from an ACD's distribution device is marked as such.
    char calling[32] = {};
    if (UceRWcontext->getSelectedDn(calling, sizeof calling, 0) != 0 && calling[0] != '\0' &&
        CstaIsACDCallDistributionDevice(calling, false))
    {
        setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
        setup->m_setupOptionBits |= UCE_SETUP_BITS_ACD_DISTRIBUTION;
    }
    CstaSetDeviceInfoFromSide(CSTA_B_PARTY, 1);
    CstaSetOrigCalledPartyNum(setup);
    const bool mobileUser = isMobileClientUser(*side);
    // A mobile-client user's desk without a registration (and no virtual
    // desk standing in for it) is unregistered for this call.
    if (mobileUser && svcUtility::checkNumberOfRegistrations(dnUri(side->m_device[CSTA_B_PARTY]).c_str(), "csta") <= 0 &&
        !UceRWcontext->checkStatusIndication4(UCE_IND4_VIRTUAL_DESK))
    {
        setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
        setup->m_setupOptionBits |= UCE_SETUP_BITS_DESK_UNREGISTERED;
    }

    // The calling party.
    const bool sstSecondLeg = side->m_forwardType == 11 && !merged && transferCall;
    if (!sstSecondLeg && !ind3(kBInd3OndBSide))
    {
        CstaSetDeviceInfoFromSide(CSTA_A_PARTY, 0);
        CstaStoreFormattedDisplayConsiderONS(CSTA_A_PARTY, &setup->m_displayInfo,
                                             (setup->m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) != 0);
        CstaSetKeyIdFromUceContext(CSTA_A_PARTY, 0);
        CstaSetDeviceInfo(CSTA_CALLING, CSTA_A_PARTY);
        CstaCheckIfOriginatedFromNetwork();
    }
    const bool overflowToOns =
        svcUtility::CheckForMLHGPilot(ondDnUri(side->m_device[CSTA_LAST_REDIRECTING].OND).c_str()) &&
        IsONSIOActive(side->m_device[CSTA_ROUTING_DEST].deviceID) &&
        (side->m_mlhgAction == kBMlhgQueueOverflow || side->m_mlhgAction == kBMlhgNightServiceManual);
    if (!overflowToOns)
        CstaSetLastRedirectingDevice(setup);
    side->m_mediaType = UceRWcontext->get3pccCallType() == kB3pccCallTypeCsta
                            ? CstaGetSetupMediaType3PCC(setup)
                            : static_cast<int32_t>(CstaGetSetupMediaType1PCC(setup));
    if (isSetInPeerContext(CSTA_MLHG_CALL))
    {
        side->m_flags |= CSTA_MLHG_CALL;
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, CSTA_B_PARTY);
        if (!(side->m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT))
            CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_LAST_REDIRECTING);
    }

    // Transfer second call and reported call id.
    if (transferCall && !merged && !ind1(kBInd1EsrAcceptedOns))
        takeTransferSecondCall(*setup, *side, lastRedirectingEmpty);
    else if (g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0] == 0)
        g_pCstaSvcCommonCtx->m_reportedCallId = UceCurrCtxname;
    if (ind1(kBInd1EsrAcceptedOns) || ind1(kBInd1EsrThrowback))
    {
        if (transferCall && setup->m_bt.m_transferSubKind == kBLegKindSeamlessHandover)
        {
            side->m_flags2 |= CSTA2_SEAMLESS_HANDOVER;
            side->m_flags |= CSTA_SECOND_CALL;
        }
        if (ind1(kBInd1EsrOnsNoReoffer))
            g_pCstaSvcCommonCtx->m_no_ReOffer = 1;
        // The mobile client's auto-pilot goes on at the desk's new leg; when
        // it cannot start the leg is a normal call to the desk.
        if (ind1(UCE_IND_ESR_YRVO_AUTOPILOT))
        {
            cMsgPubDn called{};
            called.setDn(side->m_device[CSTA_B_PARTY].deviceID.getDn());
            sSvcDn mobile;
            const bool started = CstaYrvoStartStaticRouting(called, &mobile);
            UceRWcontext->clearStatusIndication(UCE_IND_ESR_YRVO_AUTOPILOT);
            if (started)
                CstaESRYrvoAutoPilotToDeskDn(d);
        }
    }

    // Flags taken over from the A side and special call kinds.
    if ((side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING) &&
        (g_pCstaSvcCommonCtx->m_yrvoCurrentTarget == CSTA_YRVO_DESK ||
         g_pCstaSvcCommonCtx->m_yrvoCurrentTarget == CSTA_YRVO_VIRTUAL_DESK))
        CstaYrvoCheckStartTimerAtDesk(d);
    if (isSetInPeerContext(CSTA_DEFLECT))
        side->m_flags |= CSTA_DEFLECT;
    if ((setup->m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_INFO) &&
        setup->m_redirectingInfo.redirectReason == kBRedirectRemoteForwarding)
    {
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_LAST_REDIRECTING);
        side->m_flags |= CSTA_RCF_CALL;
        side->m_currentCstaCause = kBCauseRemoteForwarding;
    }
    if (isSetInPeerContext(CSTA_DEFLECT_MLHG_TO_RCF))
        side->m_flags |= CSTA_DEFLECT_MLHG_TO_RCF;
    if (isSetInPeerContext(CSTA_Def_In_Offered_After_SST))
        side->m_flags |= CSTA_Def_In_Offered_After_SST;
    if (isSetInPeerContext(CSTA_RING_TRANSFER_IN_PROGRESS))
    {
        side->m_flags |= CSTA_RING_TRANSFER_IN_PROGRESS;
        if (isSetInPeerContext(CSTA_SECOND_CALL))
            side->m_flags |= CSTA_SECOND_CALL;
    }
    if (setup->m_callKind == kBSetupKindSimultaneousRinging)
    {
        side->m_flags |= CSTA_SRS_IN_PROGRESS;
        sUceDisplayInfo orig;
        orig.init();
        if (UceRWcontext->getOrigCalledParty(orig) != 0 && orig.m_number.m_numInfo.m_number.getDn()[0] != '\0')
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, orig.m_number, nullptr, false);
    }
    else if (DnIsSrsEnabled(side->m_device[CSTA_B_PARTY].deviceID) &&
             (side->m_device[CSTA_B_PARTY].OND.isNull() || (mobileUser && (side->m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED))))
        side->m_flags |= CSTA_SRS_IN_PROGRESS;
    if ((side->m_flags2 & CSTA2_DEFLECT_AUTO_ANSWER) && !(side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING) && mobileUser)
    {
        // Handover to the mobile client: marked in the SETUP, with the
        // user's own display as the transferring display (shown, whatever
        // the number's presentation) and the device handed over from.
        setup->m_existingMsgParametersExt3 |= kBSetupHandoverToMobile;
        const std::string user = std::string(side->m_device[CSTA_B_PARTY].deviceID.getDn());
        sUceDisplayInfo display;
        display.init();
        sCisDisplayInfo formatted{};
        if (svcUtility::getInternalDisplayInfo(user.c_str(), true, display))
        {
            display.m_number.m_numInfo.m_priv = 0;
            display.m_name.m_priv = 0;
            if (svcUtility::getFormattedDisplay(display, true, 1, false, formatted))
            {
                setup->m_transferringDisplay = formatted;
                setup->m_existingMsgParameters |= UCE_MSGPARAM_TRANSFERRING_DISPLAY;
            }
        }
        const sCstaDeviceInfo& from = side->m_device[CSTA_LAST_REDIRECTING];
        const char* fqn = from.OND.m_ondFQN[0] != '\0' ? from.OND.m_ondFQN : from.FQN;
        const size_t length = strnlen(fqn, sizeof from.FQN);
        std::memset(setup->m_handoverFrom, 0, sizeof setup->m_handoverFrom);
        std::memcpy(setup->m_handoverFrom, fqn, std::min(length, sizeof setup->m_handoverFrom - 1));
    }
    CstaPrintContextFlags();
    return CSTA_NO_STATE_CHANGE;
}

int CstaBIdleAddrCompl(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleAddrCompl: Error - Null SetupMsg");
        return CSTA_NO_STATE_CHANGE;
    }
    setup->m_3pccIndicator &= ~UCE_3PCC_INDICATOR_AUTO_ANSWER;
    // Kept so that an address complete that proves false can be undone.
    common->m_savedForwardCount = common->m_forwardCount;
    common->m_forwardCount = 0;
    side->m_flags2 &= ~(kBDeflectMlhgToDesk | CSTA2_DEFLECT_AUTO_ANSWER);
    const auto* acm = static_cast<const cUceAddrCompl*>(CstaGetMsgFromEvent());
    if (!acm)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleAddrCompl: Null AddrComplMsg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    if (side->m_flags2 & CSTA2_SEAMLESS_HANDOVER)
        return CSTA_NO_STATE_CHANGE;
    if (hasParam(*acm, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);

    // Mobile-client routing.
    if (side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING)
    {
        if (side->m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT)
            side->m_flags2 &= ~CSTA2_YRVO_STATIC_ROUTING;
        else if (common->m_yrvoCurrentTarget == CSTA_YRVO_YRVO &&
                 !(hasParam(*acm, UCE_MSGPARAM_EXT2_BITWISEDATA) && (acm->m_deviceCapability & UCE_DEVICE_NOT_CELL_CAPABLE)))
            side->m_flags2 |= CSTA2_YRVO_CELL_CAPABLE_DEVICE;
        CstaYrvoStartRingTimerForYrvoOrCell(d);
    }

    // Intercom.
    if (side->m_flags2 & (CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL))
    {
        if (hasParam(*setup, UCE_MSGPARAM_EXT3_INTERCOM) && setup->m_broadcastCall != 0)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaBIdleAddrCompl: AddrCompl during Broadcast Call - CSTA-B of receiver should be terminated.");
            return CSTA_IDLE;
        }
        if (hasParam(*acm, UCE_MSGPARAM_EXT3_INTERCOM) && acm->m_cacSubRerouting == 1)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleAddrCompl: CAC sub-rerouting during Intercom call & AddrComp from GW ignored");
            return CSTA_NO_STATE_CHANGE;
        }
        side->m_flags2 &= ~(CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL);
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleAddrCompl: Intercom call reverts to normal. Not reporting B-Delivered now");
        return CSTA_NO_STATE_CHANGE;
    }

    // The cause; a later step overrides an earlier one.
    const bool blindSecond = (side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side->m_flags & CSTA_SECOND_CALL);
    const bool merged = UceRWcontext->checkStatusIndication3(kBInd3CallMergedASide);
    int32_t cause = blindSecond ? side->m_currentCstaCause : 0;
    cause = CstaSetCauseForRecallIntercept(cause);
    if (!merged && (cause == kBCauseParkRecall || cause == kBCauseRecall || cause == kBCauseIntercept))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleAddrCompl: Recall/Intercept, do not send delivered now.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (side->m_forwardType == kBCauseServiceReroute)
        cause = side->m_currentCstaCause = 0;
    else if (!(side->m_flags & CSTA_FORWARD_IN_PROGRESS))
        cause = CstaCheckForForwarding(cause);
    else if (!UceRWcontext->hasPartnerTieLeg(1))
        cause = side->m_forwardType;
    else
        cause = side->m_currentCstaCause == kBCauseSingleStepTransfer && side->m_forwardType == kBCauseNetworkCongestion
                    ? kBCauseSingleStepTransfer
                    : kBCauseRedirected;
    if ((side->m_flags & CSTA_DEFLECT_MLHG_TO_RCF) && (setup->m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_INFO) &&
        setup->m_redirectingInfo.redirectReason == kBRedirectRemoteForwarding)
    {
        sUceDisplayInfo redirecting;
        redirecting.init();
        if (UceRWcontext->getRedirectingParty(redirecting) != 0)
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, redirecting.m_number, nullptr, false);
    }
    CstaCheckIfOriginatedFromNetwork();
    if (isSetInPeerContext(CSTA_CALLBACK) && !(side->m_flags & CSTA_DEFLECT) &&
        !(side->m_currentCstaCause != 0 && cause != 0))
        cause = side->m_currentCstaCause = CSTA_CAUSE_CALLBACK_CALL;
    if (side->m_flags & CSTA_SERRING_IN_PROGRESS)
    {
        cause = kBCauseRedirected;
        side->m_flags &= ~CSTA_IGNORE_SETUP_MESSAGES;
    }
    if (side->m_flags & CSTA_SRS_IN_PROGRESS)
        cause = kBCauseSimultaneousRinging;
    if (UceRWcontext->checkStatusIndication3(kBInd3E911DefaultDest))
        cause = kBCauseRedirected;
    if (side->m_flags & CSTA_MLHG_CALL)
        cause = kBCauseDistributed;

    // The alerting line: its key id, and whether it is a secondary line.
    std::memset(side->m_keyId, 0, sizeof side->m_keyId);
    CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
    const sCstaDeviceInfo& bParty = side->m_device[CSTA_B_PARTY];
    if (!bParty.m_isCstaUID)
    {
        const char* keyId = bParty.uKeyOrUID.primeDn;
        std::memcpy(side->m_keyId, keyId, strnlen(keyId, sizeof side->m_keyId - 1));
    }
    char prime[32] = {};
    if (UceRWcontext->getPrimeDn(prime, sizeof prime, 1) != 0 && prime[0] != '\0' &&
        dnUri(side->m_device[CSTA_B_PARTY]) != prime)
        side->m_flags2 |= CSTA2_SECLINE_ADDRCOMPL_RECVB;
    if (blindSecond && !merged)
    {
        side->m_currentCstaCause = cause;  // the second call's DELIVERED is reported elsewhere
        CstaPrintContextFlags();
        return CSTA_NO_STATE_CHANGE;
    }

    // A call an ACD distributes is reported as distributed.
    if (CstaIsACDCallDistributionDevice(dnUri(side->m_device[CSTA_CALLING]), false))
    {
        cause = kBCauseDistributed;
        SetCallCharacteristics(CC_ACDCALL);
    }

    // Report the alerting.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    side->m_currentCstaCause = cause;
    cCstaEvtDelivered delivered(1);
    if (!delivered.sendCstaEventMsg(CSTA_STATE_ALERTING))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleAddrCompl: DELIVERED not sent.");
    side->m_flags &= ~CSTA_SERRING_IN_PROGRESS;
    CstaPrintContextFlags();

    // A call that a service re-routes is reported on the A side too.
    if (common->m_aSideActive)
    {
        sCstaaPcSpecificData* bSide = g_pCstaSvcCtx;
        sCstaaPcSpecificData& aSide = svc_data->m_side[0];
        if (aSide.m_forwardType == kBCauseServiceReroute && aSide.m_currentState == CSTA_DELIVERED)
        {
            g_pCstaSvcCtx = &aSide;
            aSide.m_currentCstaCause = cause;
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            cCstaEvtDelivered again(1);
            if (!again.sendCstaEventMsg(CSTA_STATE_CONNECTED))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleAddrCompl: DELIVERED of the A side not sent.");
        }
        g_pCstaSvcCtx = bSide;
    }
    return CSTA_DELIVERED;
}

int CstaBIdleAnswer(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    const auto* answer = static_cast<const cUceAnswer*>(CstaGetMsgFromEvent());
    if (!answer)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleAnswer: Null Answer Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    if (const char* epid = answer->getEpidFromContactHdr())
    {
        std::strncpy(side->m_epidFromContactHdr, epid, sizeof side->m_epidFromContactHdr - 1);
        side->m_epidFromContactHdr[sizeof side->m_epidFromContactHdr - 1] = '\0';
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleAnswer: no endpoint id in the ANSWER.");
    if (hasParam(*answer, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    if ((side->m_flags2 & (CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL)) && hasParam(*answer, UCE_MSGPARAM_EXT3_INTERCOM) &&
        answer->m_intercomStatus == 0)
    {
        // The intercom call failed: it goes on as a normal answered call.
        side->m_flags2 &= ~(CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL);
        side->m_flags2 |= CSTA2_INTERCOMCALL_CLEAR;
    }

    int32_t cause = 0;
    if (side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
        cause = kBCauseSingleStepTransfer;
    else if (side->m_flags & CSTA_SINGLESTEPTRANSFER)
    {
        cause = kBCauseSingleStepTransfer;
        side->m_flags |= CSTA_BLIND_TRANSFER_IN_PROGRESS;
    }
    if (side->m_flags & CSTA_DIRECTEDPICKUPCALL)
        cause = kBCauseCallPickup;
    cause = CstaSetCauseForRecallIntercept(cause);
    cause = (side->m_flags & CSTA_FORWARD_IN_PROGRESS) ? side->m_forwardType : CstaCheckForForwarding(cause);
    if (associatedType(1) == kBAssocHuntAgentOnd && isMobileClientUser(*side))
        cause = kBCauseDistributed;  // deflected to the mobile client of a distributed hunt-group agent
    CstaCheckIfOriginatedFromNetwork();
    CstaPrintContextFlags();

    const bool trunkSeizure = UceEsrpMode && UceEsrpMode->getEmergencyMode() == kBEmergencyModeTrunkSeizure &&
                              !UceRWcontext->isSubscriber(0) && !UceRWcontext->checkStatusIndication3(kBInd3CallMergedASide) &&
                              !svcUtility::isTransfer() && common->m_trunkSeizureReportedB != 1;
    side->m_currentCstaCause = cause;
    if (!CstaCheckMediaReNegotiation(answer, d))
    {
        CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtEstablished established(1, side->m_localSide);
        if (trunkSeizure)
        {
            established.setTrnkSeizureDateTime(CstaFormatDatetime(UceRWcontext->getCDR().getICarrierStartTime()).c_str());
            common->m_trunkSeizureReportedB = 1;
        }
        if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleAnswer: ESTABLISHED not sent.");
        return CSTA_ESTABLISHED;
    }
    // The ESTABLISHED waits for the media.
    if (CstaCreateTimer(CSTA_B_MODEL_ID, EvUCECstaTimeout, kBMediaWaitMs) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleAnswer: media wait timer not started.");
    if (trunkSeizure)
        side->m_flags2 |= kBTrunkSeizurePending;
    CstaPrintContextFlags();
    return CSTA_ANSWERED_WAIT_FOR_MEDIA;
}

namespace
{
constexpr int32_t kBCauseHandoverCancelled = 2;
constexpr int32_t kBAsAcmPending = 3;  // the associator waits for the address complete
// Where an INFORMATION of the B side carries its report: the kind (1 cell
// capability, 2 device status), the status (17 busy) and the
// not-cell-capable mark.
constexpr size_t kBInfoKindOffset = 116;
constexpr size_t kBInfoStatusOffset = 120;
constexpr size_t kBInfoCellOffset = 124;
constexpr int32_t kBInfoCellCapability = 1;
constexpr int32_t kBInfoDeviceStatus = 2;
constexpr int32_t kBInfoBusy = 17;

void bInfoWord(const uint8_t* msg, size_t offset, int32_t& value)
{
    std::memcpy(&value, msg + offset, sizeof value);
}
}  // namespace

int CstaBIdleRequest(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    const int32_t request = CstaGetCurrentRequest();
    if (request == CSTA_REQ_DEFLECT || request == CSTA_REQ_DEFLECT_NO_REOFFER || request == CSTA_REQ_DEFLECT_AUTO_ANSWER)
    {
        // A deflect before the device alerts: only for a one-number-service
        // device, never during a transfer.
        if (!IsONSIOActive(side->m_device[CSTA_B_PARTY].deviceID))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaBIdleRequest: Rejected Pre-alerting Deflect, Non ONS Subscriber Or Wrong State.");
            CstaSendNegAckResponseMsg(CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState");
            return CSTA_NO_STATE_CHANGE;
        }
        if (side->m_flags & (CSTA_Def_In_Offered_After_SST | CSTA_BLIND_TRANSFER_IN_PROGRESS))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleRequest: Rejected Pre-alerting Deflect, Transfer In Progress.");
            CstaSendNegAckResponseMsg(CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaProcessDeflect(event, distributor, request);
        CstaSet2InBothContexts(CSTA2_ASIDE_PREALERTING_DIVERT);
        return CSTA_NO_STATE_CHANGE;
    }
    if (request == CSTA_REQ_CANCEL_SEAMLESS_HANDOVER)
    {
        if ((side->m_flags & CSTA_SECOND_CALL) && (side->m_flags2 & CSTA2_SEAMLESS_HANDOVER) &&
            !(side->m_flags & CSTA_TRANSFERRED_EVENT_SENT))
        {
            // The A side's half call learns that the handover is cancelled.
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleRequest: REQ_CANCEL_SEAMLESS_HANDOVER Received");
            CstaSeamlessHandoverRaiseMWCICancel(distributor, false);
            CstaSendPosAckResponseMsg(kBCauseHandoverCancelled);
        }
        else
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleRequest: REQ_CANCEL_SEAMLESS_HANDOVER Rejected");
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
        }
        return CSTA_NO_STATE_CHANGE;
    }
    if (request == CSTA_REQ_CLEARCONNECTION && (side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING) &&
        UceRWcontext->getASstate() == kBAsAcmPending)
    {
        bool busy = false;
        if (cCstaRequest* current = CstaGetCurrMsgCstaReq())
            current->getClearWithBusy(busy);
        if (busy)
        {
            side->m_flags |= CSTA_CLEAR_WITH_BUSY;
            CstaPrintContextFlags();
        }
    }
    return CstaRejectExceptClearConnection(event, distributor);
}

int CstaBHandleUceInfoB(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    const auto* info = static_cast<const uint8_t*>(CstaGetMsgFromEvent());
    if (!side || !g_pCstaSvcCommonCtx || !info)
        return CSTA_NO_STATE_CHANGE;
    // The INFORMATION is the current message or the call's buffered one:
    // both are whole messages, longer than the words read.
    static_assert(kBInfoCellOffset < sizeof(cUceInformation));
    if (info == reinterpret_cast<const uint8_t*>(UceCurrentMsg) && UceCurrentMsglen <= kBInfoCellOffset)
        return CSTA_NO_STATE_CHANGE;
    if (!(side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING) || g_pCstaSvcCommonCtx->m_yrvoCurrentTarget != CSTA_YRVO_YRVO)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "Received UceInformation not handled.");
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t kind = 0, status = 0;
    bInfoWord(info, kBInfoKindOffset, kind);
    bInfoWord(info, kBInfoStatusOffset, status);
    const bool notCellCapable = (info[kBInfoCellOffset] & 0x1) != 0;
    if (kind == kBInfoCellCapability && !notCellCapable)
        side->m_flags2 |= CSTA2_YRVO_CELL_CAPABLE_DEVICE;
    else if (kind == kBInfoDeviceStatus && status == kBInfoBusy)
        side->m_flags2 |= CSTA2_YRVO_YRVO_REACHED | CSTA2_YRVO_CELL_CAPABLE_DEVICE;
    CstaPrintContextFlags();
    return CSTA_NO_STATE_CHANGE;
}

namespace
{
constexpr int32_t kBSetupCallTypeExo = 2;
constexpr int32_t kBLineBusy = 2;
constexpr int32_t kBStateOffered = 36;
constexpr int32_t kBCauseBusy = 15;
constexpr int32_t kBCauseCleared = 3;
constexpr int32_t kBEventForwarded = 2;
constexpr uint8_t kBExternalOndForwarding = UCE_PROGRESS_BITS_EXTERNAL_OND_FWD;
constexpr uceModelID_t kBOnsB = 196;
}  // namespace

int CstaBIdleSetupConfirm(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !d)
        return CSTA_NO_STATE_CHANGE;
    // The transfer's second call held back its SETUP until now.
    UceEventHandle<UceCallEvent> handle;
    if (handle.get())
    {
        handle->set_event_id(EvUCESetupCommon);
        handle->set_owner_model_id(2);
        std::memcpy(handle->get_data(), &side->m_consumedSetupRef, sizeof side->m_consumedSetupRef);
        if (handle.raise_event_on_distr(d) != 0)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleSetupConfirm: the held SETUP could not be raised.");
    }
    else
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleSetupConfirm: no call event for the held SETUP.");
    d->deregister_for_preprocessing(1, EvUCESetupConfim, pCstaBSvc, false);
    return CSTA_NO_STATE_CHANGE;
}

int CstaBIdleSetupAck(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleSetupAck: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    if ((setup->m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER) && !(side->m_flags2 & kBKeepUntilDiverted))
        setup->m_3pccIndicator &= ~UCE_3PCC_INDICATOR_AUTO_ANSWER;
    // The desk indication of a mobile-client user ends with the SETUPACK.
    setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    setup->m_setupOptionBits &= ~UCE_SETUP_BITS_DESK_UNREGISTERED;
    if (!hasParam(*setup, UCE_MSGPARAM_EXT1_CALL_TYPE) || setup->m_setupCallType != kBSetupCallTypeExo)
        return CSTA_NO_STATE_CHANGE;
    const cUceSetupAck* ack = CstaGetCurrMsgSetupAck();
    if (!ack)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleSetupAck: pSetupAck is NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (ack->m_lineStatus != kBLineBusy)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleSetupAck: No handling for this line status");
        return CSTA_NO_STATE_CHANGE;
    }
    if (side->m_previousState == kBStateOffered)
    {
        side->m_currentCstaCause = kBCauseBusy;
        cCstaEvtFailed failed(1);
        if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleSetupAck: FAILED not sent.");
        side->m_currentCstaCause = kBCauseCleared;
        cCstaEvtConnectionCleared cleared(1, side->m_localSide);
        if (!cleared.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleSetupAck: CONNECTIONCLEARED not sent.");
    }
    return CSTA_IDLE;
}

int CstaBIdleProgressB(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext || !d || (side->m_flags2 & CSTA2_SEAMLESS_HANDOVER))
        return CSTA_NO_STATE_CHANGE;
    uceModelID_t picModel = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(picModel, picEvent);
    if (picModel == 2)
    {
        const auto* progress = static_cast<const cUceProgress*>(CstaGetMsgFromEvent());
        if (!progress)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleProgressB: Null Progress Msg pointer");
            return CSTA_NO_STATE_CHANGE;
        }
        if (progress->m_eventType == kBEventForwarded)
        {
            if (hasParam(*progress, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION))
                side->m_forwardType = side->m_currentCstaCause = CstaRedirReasonToCstaCause(progress->m_redirectingReason);
            if (hasParam(*progress, UCE_MSGPARAM_EXT2_BITWISEDATA) && (progress->m_bitwiseData & kBExternalOndForwarding))
            {
                // The one-number device is outside: the call leaves this node.
                CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
                // The B side's internal display, else its external one.
                sUceDisplayInfo internal;
                internal.init();
                UceRWcontext->getInternalDisplay(internal, 1);
                sUceDisplayInfo external;
                external.init();
                UceRWcontext->getExternalDisplay(external, 1);
                sCisDisplayInfo formatted{};
                if (svcUtility::getFormattedDisplay(internal, external, side->m_localSide, true, formatted, false))
                    side->m_device[CSTA_NEW_DESTINATION].m_display = formatted;
                CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
                cCstaEvtDiverted diverted(1, side->m_localSide);
                if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
                    CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleProgressB: DIVERTED not sent.");
                const int32_t assoc = associatedType(1);
                if (assoc == 1 || assoc == kBAssocHuntAgentOnd)
                    CstaClearUCEAssociatedDevice(1);
                if (UceServiceHost* host = d->get_feature_segment())
                {
                    const int rc = host->terminate_service(kBOnsB);
                    if (rc != 0)
                        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleProgressB: Terminate SvcId[%d] failed, UCE rc[%d].", kBOnsB, rc);
                }
                else
                    CSTA_FAIL(CSTA_LVL_ERROR,
                              "CstaBIdleProgressB: SvcId[%d] did not terminate.  Feature segment pointer is NULL", kBOnsB);
                return CSTA_IDLE;
            }
            return CSTA_NO_STATE_CHANGE;
        }
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleProgressB: ProgressB on B side is not handled");
    return CSTA_NO_STATE_CHANGE;
}

namespace
{
// Offsets in the CSTA information record.
constexpr size_t kBInfoAction = 8;
constexpr size_t kBInfoTransferCause = 12;
constexpr size_t kBInfoTransferReason = 16;
constexpr size_t kBInfoTransferNetwork = 40;
constexpr size_t kBInfoCrsAction = 136;
constexpr int32_t kBCtBlindTransferFail = 3;
constexpr int32_t kBTieAction = 1;
constexpr int32_t kBCrsStarted = 2;
constexpr int32_t kBCrsEnded = 5;
constexpr int32_t kBCauseBtRecall = 82;
constexpr int32_t kBCauseBtRecallBusy = 83;
constexpr int32_t kBCauseDoNotDisturb = 50;

int32_t bInfoInt(const sCstaInfoData& info, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&info) + offset, sizeof value);
    return value;
}
}  // namespace

int CstaBIdleCstaInfo(void* cstaEvent, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    if (!d)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: pDistributor NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    const auto* event = dynamic_cast<const UceCallEvent*>(d->get_current_event());
    if (!event)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: Failed retrieving CstaInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    static sCstaInfoData info;
    static_assert(sizeof info <= UCE_EVENT_DATA_SIZE);
    std::memcpy(&info, event->get_data(), sizeof info);
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    switch (info.m_CstaInfoType)
    {
    case CSTAINFO_TYPE_MLHG: return CstaBIdleMlhgInfo(distributor);
    case CSTAINFO_TYPE_ONS: return CstaBIdleOnsInfo(cstaEvent, distributor);
    case CSTAINFO_TYPE_CALL_TRANSFER:
    {
        // A blind transfer to this side failed: the call goes back to the
        // transferring party as a recall.
        const int32_t action = bInfoInt(info, kBInfoAction);
        if (action != kBCtBlindTransferFail)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: m_ctAction=%d not handled", action);
            return CSTA_NO_STATE_CHANGE;
        }
        if (CstaGetDeviceId() != CSTA_DEVICE_D3)
            return CSTA_NO_STATE_CHANGE;
        const uint8_t network = reinterpret_cast<const uint8_t*>(&info)[kBInfoTransferNetwork];
        side->m_currentCstaCause =
            CstaGetCause(bInfoInt(info, kBInfoTransferCause), bInfoInt(info, kBInfoTransferReason), network != 0);
        {
            cCstaEvtFailed failed(1);
            if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: FAILED not sent.");
        }
        side->m_currentCstaCause = side->m_currentCstaCause == kBCauseBusy ? kBCauseBtRecallBusy : kBCauseBtRecall;
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRING_DEVICE);
        cMsgSubDn target{};
        target.setDn(std::string(side->m_device[CSTA_NEW_DESTINATION].getDnUri(false)));
        cMsgSubDn viewer{};
        viewer.setDn(std::string(side->m_device[CSTA_B_PARTY].getDnUri(false)));
        sCisDisplayInfo formatted{};
        if (svcUtility::getFormattedDisplay(target, false, viewer, formatted))
            side->m_device[CSTA_NEW_DESTINATION].m_display = formatted;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side->m_localSide);
        if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: DIVERTED not sent.");
        return CSTA_IDLE;
    }
    case CSTAINFO_TYPE_TIE:
    {
        if (bInfoInt(info, kBInfoAction) != kBTieAction)
            return CSTA_NO_STATE_CHANGE;
        CstaSetDeviceInfoFromSide(CSTA_ACTIVE, 1);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ACTIVE);
        // The new destination is this call itself.
        sCstaDeviceInfo& dest = side->m_device[CSTA_NEW_DESTINATION];
        dest.m_isCstaUID = 1;
        dest.uKeyOrUID.cstaUID = UceCurrCtxname;
        CstaCheckIfOriginatedFromNetwork();
        side->m_currentCstaCause = kBCauseNetworkCongestion;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side->m_localSide);
        if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: DIVERTED not sent.");
        return CSTA_IDLE;
    }
    case CSTAINFO_TYPE_CRS:
    {
        const int32_t action = bInfoInt(info, kBInfoCrsAction);
        if (action == kBCrsStarted)
            side->m_flags2 |= CSTA2_CRS_CALL;
        else if (action == kBCrsEnded)
            side->m_flags2 &= ~CSTA2_CRS_CALL;
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: CRS call. Action not handled");
        CstaPrintContextFlags();
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTAINFO_TYPE_DND:
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        side->m_currentCstaCause = kBCauseDoNotDisturb;
        cCstaEvtFailed failed(1);
        if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: FAILED not sent.");
        side->m_flags |= CSTA_FAILED_EVENT_SENT;
        CstaPrintContextFlags();
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTAINFO_TYPE_CF_SR_ANNOUNCEMENT:
    {
        if (side->m_localSide == 1 &&
            (IsONSIOActive(side->m_device[CSTA_B_PARTY].deviceID) || (side->m_flags & CSTA_SERRING_IN_PROGRESS)))
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            side->m_currentCstaCause = kBCauseRedirected;
            side->m_flags2 |= CSTA2_CF_SR_START_ANNOUNCEMENT;
            cCstaEvtCallInformation information(1, side->m_localSide);
            if (!information.sendCstaEventMsg(CSTA_STATE_CONNECTED))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleCstaInfo: CALLINFORMATION not sent.");
        }
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTAINFO_TYPE_ALI_RESPONSE:
        // Reported after the side's DELIVERED or ESTABLISHED.
        CstaBufferAliResponses(info);
        return CSTA_NO_STATE_CHANGE;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleCstaInfo: CstaInfo(%s) not handled",
                   cmsSvcUtility::CstaInfoTypeToStr(info.m_CstaInfoType));
        return CSTA_NO_STATE_CHANGE;
    }
}

int CstaBIdleMWCInfoA(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    static sUceMWCInfo info;
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleMWCInfoA: Error=%d retrieving MWCInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_multiWayCallInfoType == UCE_MWCI_SIPQ_CALLREROUTE_RR)
    {
        // The throwback rerouted the call: the next event (the DIVERTED
        // below) carries the rerouted mark.
        side->m_flags |= CSTA_SEND_TO_UAGATE;
        CstaPrintContextFlags();
        CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
        sUceDisplayInfo internal;
        internal.init();
        if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, 1) != 0)
        {
            cMsgSubDn viewer{};
            viewer.setDn(std::string(side->m_device[CSTA_B_PARTY].getDnUri(false)));
            sCisDisplayInfo formatted{};
            if (svcUtility::getFormattedDisplay(&internal, viewer, formatted, false))
                side->m_device[CSTA_NEW_DESTINATION].m_display = formatted;
        }
        side->m_currentCstaCause = kBCauseRedirected;
        cUceSetup* setup = nullptr;
        if (UceRWcontext && UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup &&
            (setup->m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_INFO))
            side->m_currentCstaCause = CstaRedirReasonToCstaCause(setup->m_redirectingInfo.redirectReason);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side->m_localSide);
        if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBIdleMWCInfoA: DIVERTED not sent.");
        return CSTA_IDLE;
    }
    if (info.m_multiWayCallInfoType == UCE_MWCI_CT_COMPLETE_SECONDARY)
    {
        if (side->m_flags2 & CSTA2_SEAMLESS_HANDOVER)
        {
            side->m_flags |= CSTA_TRANSFERRED_EVENT_SENT;
            CstaPrintContextFlags();
            return CSTA_NO_STATE_CHANGE;
        }
        if (info.m_mwciSpeData.m_ctComplete.isLocalTransfer != 1)
            CstaProcessMWCInfoCtCompleteNWTransfer(side->m_remoteSide, UCE_MWCI_CT_COMPLETE_SECONDARY);
        return CstaProcessTransferResponse(UCE_MWCI_CT_COMPLETE_SECONDARY, distributor);
    }
    return CSTA_NO_STATE_CHANGE;
}
