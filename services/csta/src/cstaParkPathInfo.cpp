// The reports of a call park and of a completed path replacement: the
// moved call's devices, cause and reported call id, and its events.
#include <cstring>

#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaFlags.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaParkPathInfo.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcFormattedDisplay.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaParkPathInfo";
constexpr int32_t kPpCausePark = 78;
constexpr int32_t kPpCausePathReplacement = 79;
constexpr size_t kPpCmsSourceContext = 92;  // in the call-management information message
constexpr int32_t kPpOndDevice = 1;
constexpr int32_t kPpHuntAgentOnd = 3;
constexpr int32_t kPpDeviceD2 = 2;
constexpr int32_t kPpDeviceD3 = 3;

void ppSend(cCstaEventBuilder& builder, int32_t state, const char* handler, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s not sent.", handler, what);
}

// DIVERTED to the park slot and QUEUED there, both for the remote party.
void ppParkedAtSlot(sCstaaPcSpecificData& side, const char* handler)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_NEW_DESTINATION);
    cCstaEvtDiverted diverted(side.m_remoteSide, side.m_localSide);
    ppSend(diverted, CSTA_STATE_CONNECTED, handler, "DIVERTED");
    CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, side.m_remoteParty);
    cCstaEvtQueued queued(side.m_remoteSide);
    ppSend(queued, CSTA_STATE_CONNECTED, handler, "QUEUED");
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
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: no park information.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    sCstaaPcSpecificData& side = *sidePtr;
    sCstaCPKSuccessInfo park;
    std::memcpy(static_cast<void*>(&park), info, sizeof park);
    side.m_currentCstaCause = kPpCausePark;
    CstaSetParkSlotDeviceInfo(CSTA_NEW_DESTINATION, park.m_parkSlotDn);
    if (side.m_previousState == CSTA_HOLDING && side.m_localSide == park.m_infoSide)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: the parking device leaves the call.", kH);
        if (side.m_localSide == 0)
            CstaUpdateCallingDevice(CSTA_B_PARTY);
        CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_NEW_DESTINATION);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        cCstaEvtDiverted diverted(side.m_localSide, side.m_localSide);
        ppSend(diverted, CSTA_STATE_NULL, kH, "DIVERTED");
        return CSTA_IDLE;
    }
    if (side.m_previousState == CSTA_HELD || side.m_previousState == CSTA_HOLDING)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: the parked party waits at the park slot.", kH);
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
    return CSTA_NO_STATE_CHANGE;
}

int CstaProcessCSTAInfoPRComplete(const sCstaInfoData* info, void* distributor)
{
    constexpr const char* kH = "CstaProcessCSTAInfoPRComplete";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !g_pCstaSvcCommonCtx || !info || info->m_CstaInfoType != CSTAINFO_TYPE_PR_COMPLETE)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    sCstaPRCompleteInfo pr;
    std::memcpy(static_cast<void*>(&pr), info, sizeof pr);
    if (pr.m_networkCallPark)
    {
        side.m_currentCstaCause = kPpCausePark;
        CstaSetParkSlotDeviceInfo(CSTA_NEW_DESTINATION, pr.m_parkSlotDn);
        ppParkedAtSlot(side, kH);
        return CSTA_NO_STATE_CHANGE;
    }
    side.m_currentCstaCause = kPpCausePathReplacement;
    CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
    CstaSetDeviceInfoFromSide(side.m_remoteParty, side.m_remoteSide);
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, side.m_localSide) == 0 &&
        svcUtility::getFormattedDisplay(internal, true, side.m_localSide, true, formatted))
        side.m_device[side.m_remoteParty].m_display = formatted;
    sAssociatedDevice device{};
    if (UceRWcontext && UceRWcontext->getAssociatedDevice(device, side.m_remoteSide) == 0 &&
        (device.m_type == kPpOndDevice || device.m_type == kPpHuntAgentOnd))
        CstaSetOndDeviceInDeviceRole(side.m_remoteParty, &device);
    // The source context and this side's role by the event that carried it.
    const UceEvent* event = distributor ? static_cast<UceDistributor*>(distributor)->get_current_event() : nullptr;
    const int32_t eventId = event ? event->get_event_id() : -1;
    sCommonContextId source{};
    bool transferring = false;
    if (eventId == EvUCECmsInfo)
    {
        if (!UceCurrentMsg || UceCurrentMsglen < kPpCmsSourceContext + sizeof source)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: cmsMsg is NULL", kH);
            return CSTA_NO_STATE_CHANGE;
        }
        std::memcpy(&source, reinterpret_cast<const uint8_t*>(UceCurrentMsg) + kPpCmsSourceContext, sizeof source);
        transferring = pr.m_isTransferringContext != 0;
    }
    else if (eventId == EvUCECstaInfo)
    {
        source = UceCurrCtxname;
        transferring = pr.m_isTransferringContext == 0;
    }
    else
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Unexpected event", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t own = transferring ? side.m_localParty : side.m_remoteParty;
    const int32_t other = transferring ? side.m_remoteParty : side.m_localParty;
    side.m_transferringSide = transferring ? side.m_localSide : side.m_remoteSide;
    CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, own);
    CstaUpdateCallingDevice(own);
    CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, other);
    CstaGeneratePathReplacementCallId(source, pr.m_infoSide);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
    cCstaEvtTransferred transferred(side.m_transferringSide);
    transferred.setDeviceId(transferring ? kPpDeviceD2 : kPpDeviceD3);
    ppSend(transferred, CSTA_STATE_CONNECTED, kH, "TRANSFERRED");
    return CSTA_NO_STATE_CHANGE;
}
