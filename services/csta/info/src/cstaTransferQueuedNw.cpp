// A network transfer that waited for a seamless handover to end: the
// transferred-to party, the transfer call id and the TRANSFERRED of the
// other side once the handover is over.
#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "SvcCmsUtility.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr int32_t kTqCauseNetwork = 4;
constexpr uint64_t kTqIndCtAlertingA = 0x10000000000000ull;  // status indication set 1
constexpr uint64_t kTqIndCtAlertingB = 0x20000000000000ull;
// A network transfer waits for a seamless handover's end (this code base's
// bit 6 of the second flag word).
constexpr uint64_t kTqNwTransferInHandover = CSTA2_EXTERNAL_TRANSFER;
constexpr int32_t kTqOndDevice = 1;
constexpr int32_t kTqHuntAgentOnd = 3;

bool tqStatus(uint64_t mask)
{
    return UceRWcontext && UceRWcontext->checkStatusIndication(mask);
}

// An entry whose party is reached through the network (its external mark,
// with or without a CSTA unique id of the far call).
bool tqExternal(const sCstaDeviceInfo& entry)
{
    return entry.m_isCstaUID != 0;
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
    // The transferred-to party as this side is shown it: the other side's
    // internal display (this side's own is the own party's identity).
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, side.m_remoteSide) == 1 &&
        svcUtility::getFormattedDisplay(internal, true, side.m_localSide, true, formatted))
        side.m_device[CSTA_TRANSFERRED_TO].m_display = formatted;
    if (tqExternal(side.m_device[CSTA_TRANSFERRED_TO]))
        side.m_flags |= CSTA_NW_REACHED;
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    const int32_t otherParty = side.m_remoteSide == 1 ? CSTA_B_PARTY : CSTA_A_PARTY;
    CstaSetDeviceInfo(otherParty, CSTA_TRANSFERRED_TO);
    sAssociatedDevice device{};
    if (UceRWcontext && UceRWcontext->getAssociatedDevice(device, side.m_remoteSide) == 1 &&
        (device.m_type == kTqOndDevice || device.m_type == kTqHuntAgentOnd))
        CstaSetOndDeviceInDeviceRole(otherParty, &device);
    CstaUpdateCallingDevice(side.m_localParty);
    CstaGenerateTransferCallId(g_pCstaSvcCommonCtx->m_reportedCallId,
                               cmsSvcUtility::getCmsCallIdConversion(side.m_transferringSide));
    side.m_flags2 &= ~kTqNwTransferInHandover;
    CstaPrintContextFlags();
    side.m_currentCstaCause = kTqCauseNetwork;
    const bool alerting = tqStatus(side.m_remoteSide == 0 ? kTqIndCtAlertingA : kTqIndCtAlertingB);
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
