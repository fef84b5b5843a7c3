// Call park success and path-replacement completion.
#include "CstaParkPathReplacement.h"

#include <cstring>

#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcFormattedDisplay.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{

constexpr int32_t kPpCausePark = 78;
constexpr int32_t kPpCausePathReplacement = 79;
constexpr int32_t kPpTransferringDevice = 2;
constexpr int32_t kPpTransferredToDevice = 3;

// The kinds' data, by byte from the record's start.
constexpr size_t kPpCpkSlotAt = 8;
constexpr size_t kPpPrNetworkParkAt = 8;
constexpr size_t kPpPrSlotAt = 9;
constexpr size_t kPpPrTransferringAt = kPpPrSlotAt + sizeof(cMsgPubDn);

cMsgPubDn ppSlot(const sCstaInfoData& info, size_t at)
{
    cMsgPubDn slot{};
    std::memcpy(&slot, reinterpret_cast<const uint8_t*>(&info) + at, sizeof slot);
    slot.m_dn[sizeof slot.m_dn - 1] = '\0';
    return slot;
}

void ppSend(cCstaEventBuilder& builder, int32_t state, const char* handler, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s not sent.", handler, what);
}

// DIVERTED of the partner to the park slot, then QUEUED there.
void ppParkedAtSlot(sCstaaPcSpecificData& side, const char* handler)
{
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_NEW_DESTINATION);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    cCstaEvtDiverted diverted(side.m_remoteSide, side.m_localSide);
    ppSend(diverted, CSTA_STATE_CONNECTED, handler, "DIVERTED");
    CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, side.m_remoteParty);
    cCstaEvtQueued queued(side.m_remoteSide);
    ppSend(queued, CSTA_STATE_CONNECTED, handler, "QUEUED");
}

// The partner read again from the call: number, display as this side is
// shown it (the partner side's internal display; this side's own is the own
// party's identity), and its one-number device.
void ppRefreshPartner(sCstaaPcSpecificData& side)
{
    CstaSetDeviceInfoFromSide(side.m_remoteParty, side.m_remoteSide);
    if (!UceRWcontext)
        return;
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    if (UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(side.m_remoteSide)) != 0 &&
        svcUtility::getFormattedDisplay(internal, true, side.m_localSide, true, formatted))
        side.m_device[side.m_remoteParty].m_display = formatted;
    sAssociatedDevice device;
    device.init();
    if (UceRWcontext->getAssociatedDevice(device, static_cast<uceModelID_t>(side.m_remoteSide)) != 0 &&
        (device.m_type == 1 || device.m_type == 3))
        CstaSetOndDeviceInDeviceRole(side.m_remoteParty, &device);
}
}  // namespace

int CstaProcessCSTAInfoCPKSuccess(const sCstaInfoData* info, void* /*distributor*/)
{
    constexpr const char* kH = "CstaProcessCSTAInfoCPKSuccess";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !(sidePtr->m_flags2 & CSTA2_CALL_PARK))
        return CSTA_NO_STATE_CHANGE;
    if (!info)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: no information.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    sCstaaPcSpecificData& side = *sidePtr;
    side.m_currentCstaCause = kPpCausePark;
    CstaSetParkSlotDeviceInfo(CSTA_NEW_DESTINATION, ppSlot(*info, kPpCpkSlotAt));
    if (side.m_previousState == CSTA_HOLDING && side.m_localSide == info->m_side)
    {
        // The parking device leaves the call.
        if (side.m_localSide == 0)
            CstaUpdateCallingDevice(CSTA_B_PARTY);
        CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_NEW_DESTINATION);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        cCstaEvtDiverted diverted(side.m_localSide, side.m_localSide);
        ppSend(diverted, CSTA_STATE_NULL, kH, "DIVERTED");
        return CSTA_IDLE;
    }
    if (side.m_previousState != CSTA_HELD && side.m_previousState != CSTA_HOLDING)
        return CSTA_NO_STATE_CHANGE;
    side.m_transferringSide = side.m_remoteSide;
    if (side.m_localSide == 1)
        CstaUpdateCallingDevice(CSTA_B_PARTY);
    else
        CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
    ppParkedAtSlot(side, kH);
    if (side.m_previousState == CSTA_HOLDING)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        cCstaEvtHeld held(side.m_localSide, side.m_localSide);
        ppSend(held, CSTA_STATE_HOLD, kH, "HELD");
    }
    return side.m_previousState;
}

int CstaProcessCSTAInfoPRComplete(const sCstaInfoData* info, void* distributor)
{
    constexpr const char* kH = "CstaProcessCSTAInfoPRComplete";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !info || info->m_CstaInfoType != CSTAINFO_TYPE_PR_COMPLETE)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(info);
    if (bytes[kPpPrNetworkParkAt] != 0)
    {
        side.m_currentCstaCause = kPpCausePark;
        CstaSetParkSlotDeviceInfo(CSTA_NEW_DESTINATION, ppSlot(*info, kPpPrSlotAt));
        ppParkedAtSlot(side, kH);
        return CSTA_NO_STATE_CHANGE;
    }
    side.m_currentCstaCause = kPpCausePathReplacement;
    CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
    ppRefreshPartner(side);
    const UceEvent* current = distributor ? static_cast<UceDistributor*>(distributor)->get_current_event() : nullptr;
    const bool flag = bytes[kPpPrTransferringAt] != 0;
    sCommonContextId source{};
    bool transferring = false;
    if (current && current->get_event_id() == EvUCECmsInfo)
    {
        if (!UceCurrentMsg || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO ||
            UceCurrentMsglen < sizeof(cUceCmsInfo))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: cmsMsg is NULL", kH);
            return CSTA_NO_STATE_CHANGE;
        }
        source = reinterpret_cast<const cUceCmsInfo*>(UceCurrentMsg)->m_pathReplacementSource;
        transferring = flag;
    }
    else if (current && current->get_event_id() == EvUCECstaInfo)
    {
        source = UceCurrCtxname;
        // The same mark means the other role here.
        transferring = !flag;
    }
    else
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Unexpected event", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t own = side.m_localParty;
    const int32_t partner = side.m_remoteParty;
    side.m_transferringSide = transferring ? side.m_localSide : side.m_remoteSide;
    CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, transferring ? own : partner);
    CstaUpdateCallingDevice(transferring ? own : partner);
    CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, transferring ? partner : own);
    CstaGeneratePathReplacementCallId(source, info->m_side);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
    cCstaEvtTransferred transferred(side.m_transferringSide);
    transferred.setDeviceId(transferring ? kPpTransferringDevice : kPpTransferredToDevice);
    ppSend(transferred, CSTA_STATE_CONNECTED, kH, "TRANSFERRED");
    return CSTA_NO_STATE_CHANGE;
}
