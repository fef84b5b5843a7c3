// The transfer becomes active on the joined call, or completes toward the
// network: what the side reports of its new partner.
#include "CstaTransferActive.h"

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
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{

constexpr int32_t kTaCauseNormal = 2;
constexpr int32_t kTaCauseNetworkTransfer = 4;
constexpr int32_t kTaCauseTransfer = 8;
constexpr int32_t kTaCauseRedirected = 17;
constexpr int32_t kTaCauseSingleStep = 19;
constexpr int32_t kTaCauseDistributed = 28;
constexpr int32_t kTaCauseOverflow = 31;
constexpr int32_t kTaMlhgQueueOverflow = 4;
constexpr int32_t kTaMlhgNightServiceManual = 8;
// A deflect before alerting (the hunt-group routing state's mark).
constexpr uint64_t kTaPrealertingDeflect = CSTA2_ASIDE_PREALERTING_DIVERT;

// The call's held indications: set 3 (A, B side held), set 1 (the same on
// a tie leg); the handover mark of set 3; set 1's mark tested with a partner
// tie leg during a handover.
constexpr uint64_t kTaInd3AHeld = 0x80000;
constexpr uint64_t kTaInd3BHeld = 0x100000;
constexpr uint64_t kTaInd1ATieHeld = 0x10000000000ull;
constexpr uint64_t kTaInd1BTieHeld = 0x20000000000ull;
constexpr uint64_t kTaInd3Handover = 0x2000000000000ull;
constexpr uint64_t kTaInd1ThirdContextHandover = 0x2000000000ull;

bool taInd3(uint64_t mask)
{
    return UceRWcontext && UceRWcontext->checkStatusIndication3(mask);
}

bool taInd1(uint64_t mask)
{
    return UceRWcontext && UceRWcontext->checkStatusIndication(mask);
}

bool taAHeld()
{
    return taInd3(kTaInd3AHeld) || taInd1(kTaInd1ATieHeld);
}

bool taBHeld()
{
    return taInd3(kTaInd3BHeld) || taInd1(kTaInd1BTieHeld);
}

std::string taDn(const sCstaaPcSpecificData& side, int32_t role)
{
    return std::string(side.m_device[role].deviceID.getDn());
}

std::string taOnd(const sCstaaPcSpecificData& side, int32_t role)
{
    if (side.m_device[role].OND.isNull())
        return {};
    char text[129] = {};
    side.m_device[role].OND.getDnUri(text, sizeof text);
    return text;
}

void taSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessMWCInfoCtActive: %s not sent.", what);
}

// HELD of the other side's party when that side holds; 9 then, else 6.
int taOtherSideHolding(sCstaaPcSpecificData& side)
{
    if (!CstaIsThisSideHolding(side.m_remoteSide))
        return CSTA_ESTABLISHED;
    side.m_currentCstaCause = kTaCauseNormal;
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    cCstaEvtHeld held(side.m_remoteSide, side.m_localSide);
    taSend(held, CSTA_STATE_CONNECTED, "HELD");
    return CSTA_HELD;
}

// The first call stays: the other party of this half call is the new one,
// shown with its display as this side is shown it (the other side's
// internal display; this side's own is the own party's identity).
int taPrimary(sCstaaPcSpecificData& side)
{
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    const bool displayed = UceRWcontext &&
                           UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(side.m_remoteSide)) != 0 &&
                           svcUtility::getFormattedDisplay(internal, true, side.m_localSide, true, formatted);
    char selected[129] = {};
    const bool noSelected =
        !UceRWcontext ||
        UceRWcontext->getSelectedDn(selected, sizeof selected, static_cast<uceModelID_t>(side.m_transferringSide)) == 0;
    if ((side.m_flags & CSTA_NW_REACHED) && noSelected && !(side.m_flags2 & CSTA2_NWKFWD_AFTER_TRANSFER))
        CstaCheckForNWDiversion(displayed, &formatted, side.m_remoteParty);
    else
        CstaStoreFormattedDisplayConsiderONS(side.m_remoteParty, &formatted, displayed);
    side.m_flags2 &= ~CSTA2_NWKFWD_AFTER_TRANSFER;
    CstaPrintContextFlags();

    const bool aHeld = taAHeld();
    const bool bHeld = taBHeld();
    const bool otherHeld = side.m_localSide == 0 ? bHeld : aHeld;
    const int32_t state = otherHeld ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    const sCstaDeviceInfo& transferring = side.m_device[CSTA_TRANSFERRING_DEVICE];
    if (CstaIsACDCallDistributionDevice(taDn(side, CSTA_TRANSFERRING_DEVICE), transferring.m_isCstaUID == 1))
    {
        side.m_currentCstaCause = kTaCauseDistributed;
        SetCallCharacteristics(CC_ACDCALL);
    }
    CstaSetKeyIdFromUceContext(side.m_remoteParty, side.m_remoteSide);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    cCstaEvtEstablished established(side.m_remoteSide, side.m_localSide);
    taSend(established, state, "ESTABLISHED");
    if ((side.m_flags & CSTA_SINGLESTEPTRANSFER || side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) && taInd3(kTaInd3Handover))
        UceRWcontext->clearStatusIndication3(kTaInd3Handover);
    CstaResetFlagsUponAnswer();
    // The holding party of each held side of the joined call.
    if (aHeld)
    {
        side.m_currentCstaCause = kTaCauseNormal;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtHeld held(1, side.m_localSide);
        taSend(held, state, "HELD");
    }
    if (bHeld)
    {
        side.m_currentCstaCause = kTaCauseNormal;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        cCstaEvtHeld held(0, side.m_localSide);
        taSend(held, state, "HELD");
    }
    if (!aHeld && !bHeld)
        return CSTA_ESTABLISHED;
    const bool holds = side.m_localSide == 0 ? CstaIsAHolding() : CstaIsBHolding();
    return holds ? CSTA_HOLDING : CSTA_HELD;
}

// The cause of the joined call when the second call stays; each rule that
// applies overrides the one before.
void taSecondaryCause(sCstaaPcSpecificData& side, const cUceSetup& setup)
{
    const std::string bOnd = taOnd(side, CSTA_B_PARTY);
    if (!bOnd.empty() && svcUtility::CheckForMLHGPilot(bOnd.c_str()))
        side.m_currentCstaCause = kTaCauseRedirected;
    if (side.m_mlhgAction == kTaMlhgQueueOverflow || side.m_mlhgAction == kTaMlhgNightServiceManual)
        side.m_currentCstaCause = kTaCauseOverflow;
    if ((side.m_flags & CSTA_FORWARD_IN_PROGRESS) && (side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS))
        side.m_currentCstaCause = kTaCauseTransfer;
    if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
        side.m_currentCstaCause = kTaCauseSingleStep;
    else if (setup.m_bt.m_transferSubKind == UCE_CT_SUB_KIND_HANDOVER_4)
    {
        const std::string redirectingOnd = taOnd(side, CSTA_LAST_REDIRECTING);
        if (!redirectingOnd.empty() && svcUtility::CheckForMLHGPilot(redirectingOnd.c_str()))
            side.m_currentCstaCause = kTaCauseDistributed;
    }
    if (UceRWcontext && UceRWcontext->hasPartnerTieLeg(0) && taInd1(kTaInd1ThirdContextHandover) &&
        (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
        side.m_currentCstaCause = 0;
    else
        CstaCheckIfOriginatedFromNetwork();
    if (CstaIsACDCallDistributionDevice(taDn(side, CSTA_TRANSFERRING_DEVICE), false))
    {
        side.m_currentCstaCause = kTaCauseDistributed;
        SetCallCharacteristics(CC_ACDCALL);
    }
}

// The second call stays: its B party is the new partner.
int taSecondary(sCstaaPcSpecificData& side)
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessMWCInfoCtActive: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (side.m_previousState == CSTA_WAIT_CPU_COMPLETE)
    {
        // The transfer came out of a call pick-up: the A party is the one
        // the side now talks to.
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        cCstaEvtEstablished established(0, side.m_localSide);
        taSend(established, CSTA_STATE_CONNECTED, "ESTABLISHED");
        CstaResetFlagsUponAnswer();
        return taOtherSideHolding(side);
    }
    taSecondaryCause(side, *setup);
    CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtEstablished established(1, side.m_localSide);
    taSend(established, CSTA_STATE_CONNECTED, "ESTABLISHED");
    CstaUnset2InBothContexts(kTaPrealertingDeflect);
    CstaResetFlagsUponAnswer();
    return taOtherSideHolding(side);
}
}  // namespace

int CstaProcessMWCInfoCtActive(int32_t type)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    switch (type)
    {
    case UCE_MWCI_CT_ACTIVE_PRIMARY: return taPrimary(*side);
    case UCE_MWCI_CT_ACTIVE_SECONDARY: return taSecondary(*side);
    default:
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessMWCInfoCtActive: Unexpected MWCInfo Type=%s.", CstaMWCInfoTypeToStr(type));
        return CSTA_NO_STATE_CHANGE;
    }
}

void CstaProcessMWCInfoCtCompleteNWTransfer(int32_t transferringSide, int32_t type)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return;
    side->m_flags &= ~(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFER_TO_MLHG);
    side->m_flags |= CSTA_NETWORK_TRANSFER;
    CstaPrintContextFlags();
    side->m_currentCstaCause = kTaCauseNetworkTransfer;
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
