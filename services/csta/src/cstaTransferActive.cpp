// The end of a transfer on the joined call: ESTABLISHED with the new
// partner and HELD where a side holds when the transfer becomes active; the
// record of a transfer that completed towards the network.
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaHold.h"
#include "CstaInfo.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "CstaCallId.h"
#include "SvcCmsUtility.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceGlobals.h"
#include "UceEnumNames.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaTransferActive";

constexpr uint64_t kTaInd3AHeld = 0x80000;
constexpr uint64_t kTaInd3BHeld = 0x100000;
constexpr uint64_t kTaInd3HandoverIndication = 0x2000000000000ull;
constexpr uint64_t kTaIndATieHeld = 0x10000000000ull;  // status indication set 1
constexpr uint64_t kTaIndBTieHeld = 0x20000000000ull;
constexpr uint64_t kTaIndThirdContext = 0x2000000000ull;
// The network forwarding after a transfer is this code base's bit 22 of the
// second flag word.
constexpr uint64_t kTaNwForwardAfterTransfer = CSTA2_NO_DIVERTED_BEFORE_TRANSFERRED;
// The pre-alerting deflect mark of a side (second flag word, set in both
// sides when the A side's call is deflected before alerting).
constexpr uint64_t kTaPrealertingDeflect = CSTA2_ASIDE_PREALERTING_DIVERT;
constexpr int32_t kTaStatePickup = 42;
constexpr int32_t kTaHandoverType = 4;
constexpr int32_t kTaCauseNormal = 2;
constexpr int32_t kTaCauseNetwork = 4;
constexpr int32_t kTaCauseTransfer = 8;
constexpr int32_t kTaCauseRedirected = 17;
constexpr int32_t kTaCauseSingleStep = 19;
constexpr int32_t kTaCauseDistributed = 28;
constexpr int32_t kTaCauseOverflow = 31;

void taSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessMWCInfoCtActive: %s not sent.", what);
}

bool taStatus(uint64_t mask)
{
    return UceRWcontext && UceRWcontext->checkStatusIndication(mask);
}

bool taStatus3(uint64_t mask)
{
    return UceRWcontext && UceRWcontext->checkStatusIndication3(mask);
}

bool taAHeld()
{
    return taStatus3(kTaInd3AHeld) || taStatus(kTaIndATieHeld);
}

bool taBHeld()
{
    return taStatus3(kTaInd3BHeld) || taStatus(kTaIndBTieHeld);
}

std::string taOndDn(const sCstaDeviceInfo& device)
{
    char text[129] = {};
    device.OND.getDnUri(text, sizeof text);
    return text;
}

bool taTransferringIsAcd(bool networkMark)
{
    const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    return CstaIsACDCallDistributionDevice(std::string(side.m_device[CSTA_TRANSFERRING_DEVICE].getDnUri(false)),
                                           networkMark);
}

void taAcd()
{
    g_pCstaSvcCtx->m_currentCstaCause = kTaCauseDistributed;
    g_pCstaSvcCommonCtx->m_callCharacteristics |= CC_ACDCALL;
}

void taHeld(sCstaaPcSpecificData& side, int32_t holding, int32_t role, int32_t state)
{
    side.m_currentCstaCause = kTaCauseNormal;
    CstaSetDeviceInfo(CSTA_ACTIVE, role);
    cCstaEvtHeld held(holding, side.m_localSide);
    taSend(held, state, "HELD");
}

int taPrimary(sCstaaPcSpecificData& side)
{
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    const bool displayed = UceRWcontext && UceRWcontext->getInternalDisplay(internal, side.m_localSide) == 0 &&
                           svcUtility::getFormattedDisplay(internal, true, side.m_localSide, true, formatted);
    cMsgSubDn selected{};
    const bool noSelected = !UceRWcontext || UceRWcontext->getSelectedDn(selected, side.m_transferringSide) != 0;
    if ((side.m_flags & CSTA_NW_REACHED) && noSelected && !(side.m_flags2 & kTaNwForwardAfterTransfer))
        CstaCheckForNWDiversion(displayed, &formatted, side.m_remoteParty);
    else
        CstaStoreFormattedDisplayConsiderONS(side.m_remoteParty, &formatted, displayed);
    side.m_flags2 &= ~kTaNwForwardAfterTransfer;
    CstaPrintContextFlags();
    const bool otherHeld = side.m_localSide == 0 ? taBHeld() : taAHeld();
    const int32_t state = otherHeld ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    const sCstaDeviceInfo& transferring = side.m_device[CSTA_TRANSFERRING_DEVICE];
    if (taTransferringIsAcd(transferring.m_isCstaUID == 1))
        taAcd();
    CstaSetKeyIdFromUceContext(side.m_remoteParty, side.m_remoteSide);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    cCstaEvtEstablished established(side.m_remoteSide, side.m_localSide);
    taSend(established, state, "ESTABLISHED");
    if ((side.m_flags & CSTA_SINGLESTEPTRANSFER) || (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
        if (taStatus3(kTaInd3HandoverIndication))
            UceRWcontext->clearStatusIndication3(kTaInd3HandoverIndication);
    CstaResetFlagsUponAnswer();
    const bool aHeld = taAHeld();
    const bool bHeld = taBHeld();
    if (aHeld)
        taHeld(side, 1, CSTA_B_PARTY, state);
    if (bHeld)
        taHeld(side, 0, CSTA_A_PARTY, state);
    if (aHeld || bHeld)
        return (side.m_localSide == 0 ? CstaIsAHolding() : CstaIsBHolding()) ? CSTA_HOLDING : CSTA_HELD;
    return CSTA_ESTABLISHED;
}

int taHeldByOther(sCstaaPcSpecificData& side)
{
    if (!CstaIsThisSideHolding(side.m_remoteSide))
        return CSTA_ESTABLISHED;
    taHeld(side, side.m_remoteSide, side.m_remoteParty, CSTA_STATE_CONNECTED);
    return CSTA_HELD;
}

int taSecondary(sCstaaPcSpecificData& side)
{
    cUceSetup* setup = nullptr;
    if (!UceRWcontext || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessMWCInfoCtActive: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (side.m_previousState == kTaStatePickup)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        cCstaEvtEstablished established(0, side.m_localSide);
        taSend(established, CSTA_STATE_CONNECTED, "ESTABLISHED");
        CstaResetFlagsUponAnswer();
        return taHeldByOther(side);
    }
    if (svcUtility::CheckForMLHGPilot(taOndDn(side.m_device[CSTA_B_PARTY]).c_str()))
        side.m_currentCstaCause = kTaCauseRedirected;
    if (side.m_mlhgAction == MLHG_ACTION_QUEUE_OVERFLOW || side.m_mlhgAction == MLHG_ACTION_NIGHTSVC_MANUAL)
        side.m_currentCstaCause = kTaCauseOverflow;
    if ((side.m_flags & CSTA_FORWARD_IN_PROGRESS) && (side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS))
        side.m_currentCstaCause = kTaCauseTransfer;
    if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
        side.m_currentCstaCause = kTaCauseSingleStep;
    else if (setup->m_handoverType == kTaHandoverType &&
             svcUtility::CheckForMLHGPilot(taOndDn(side.m_device[CSTA_LAST_REDIRECTING]).c_str()))
        side.m_currentCstaCause = kTaCauseDistributed;
    if (UceRWcontext->hasPartnerTieLeg(0) && taStatus(kTaIndThirdContext) && (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
        side.m_currentCstaCause = 0;
    else
        CstaCheckIfOriginatedFromNetwork();
    if (taTransferringIsAcd(false))
        taAcd();
    CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtEstablished established(1, side.m_localSide);
    taSend(established, CSTA_STATE_CONNECTED, "ESTABLISHED");
    CstaUnset2InBothContexts(kTaPrealertingDeflect);
    CstaResetFlagsUponAnswer();
    return taHeldByOther(side);
}
}  // namespace

int CstaProcessMWCInfoCtActive(int32_t type)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    if (type == UCE_MWCI_CT_ACTIVE_PRIMARY)
        return taPrimary(*side);
    if (type == UCE_MWCI_CT_ACTIVE_SECONDARY)
        return taSecondary(*side);
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessMWCInfoCtActive: Unexpected MWCInfo Type=%s.",
              mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)));
    return CSTA_NO_STATE_CHANGE;
}

void CstaProcessMWCInfoCtCompleteNWTransfer(int32_t transferringSide, int32_t type)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return;
    side->m_flags = (side->m_flags | CSTA_NETWORK_TRANSFER) &
                    ~(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFER_TO_MLHG);
    CstaPrintContextFlags();
    side->m_currentCstaCause = kTaCauseNetwork;
    side->m_transferringSide = transferringSide;
    if (transferringSide != 0)
    {
        CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_B_PARTY);
        return;
    }
    CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_A_PARTY);
    if (type == UCE_MWCI_CT_COMPLETE_PRIMARY)
        CstaUpdateCallingDevice(CSTA_B_PARTY);
}

namespace
{
constexpr uint64_t kTaIndCtAlertingA = 0x10000000000000ull;  // status indication set 1
constexpr uint64_t kTaIndCtAlertingB = 0x20000000000000ull;
// A network transfer waits for a seamless handover's end (this code base's
// bit 6 of the second flag word).
constexpr uint64_t kTaNwTransferInHandover = CSTA2_EXTERNAL_TRANSFER;
constexpr int32_t kTaOndDevice = 1;
constexpr int32_t kTaHuntAgentOnd = 3;

// An entry whose party is reached through the network.
bool taExternal(const sCstaDeviceInfo& entry)
{
    return entry.m_isCstaUID == 1 && entry.uKeyOrUID.primeDn[0] != '\0';
}
}  // namespace

int CstaSendTransferredEvtForQueuedNWTransfer()
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    side.m_transferringSide = side.m_remoteSide;
    CstaSetDeviceInfoFromSide(CSTA_TRANSFERRED_TO, side.m_remoteSide);
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, side.m_localSide) == 0 &&
        svcUtility::getFormattedDisplay(internal, true, side.m_localSide, true, formatted))
        side.m_device[CSTA_TRANSFERRED_TO].m_display = formatted;
    if (taExternal(side.m_device[CSTA_TRANSFERRED_TO]))
        side.m_flags |= CSTA_NW_REACHED;
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    const int32_t otherParty = side.m_remoteSide == 1 ? CSTA_B_PARTY : CSTA_A_PARTY;
    CstaSetDeviceInfo(otherParty, CSTA_TRANSFERRED_TO);
    sAssociatedDevice device{};
    if (UceRWcontext && UceRWcontext->getAssociatedDevice(device, side.m_remoteSide) == 0 &&
        (device.m_type == kTaOndDevice || device.m_type == kTaHuntAgentOnd))
        CstaSetOndDeviceInDeviceRole(otherParty, &device);
    CstaUpdateCallingDevice(side.m_localParty);
    CstaGenerateTransferCallId(g_pCstaSvcCommonCtx->m_reportedCallId,
                               cmsSvcUtility::getCmsCallIdConversion(side.m_transferringSide));
    side.m_flags2 &= ~kTaNwTransferInHandover;
    CstaPrintContextFlags();
    side.m_currentCstaCause = kTaCauseNetwork;
    const bool alerting = taStatus(side.m_remoteSide == 0 ? kTaIndCtAlertingA : kTaIndCtAlertingB);
    if (alerting)
    {
        side.m_flags |= CSTA_RING_TRANSFER_IN_PROGRESS;
        CstaPrintContextFlags();
    }
    cCstaEvtTransferred transferred(side.m_remoteSide);
    if (!transferred.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendTransferredEvtForQueuedNWTransfer: TRANSFERRED not sent.");
    return alerting ? CSTA_DELIVERED : CSTA_ESTABLISHED;
}
