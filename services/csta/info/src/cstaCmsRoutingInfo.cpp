// Call-management information of routing, one-number service, simultaneous
// ringing, tie calls and do-not-disturb for a call under way.
#include <cstring>
#include <memory>
#include <string>

#include "CstaCmsInfo.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "CstaMessageAccess.h"
#include "SvcDisplayExceptions.h"
#include "SvcFormattedDisplay.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDisplay.h"
#include "UceEvent.h"
#include "UceGlobals.h"

namespace
{
constexpr const char* kSrc = "cstaCmsRoutingInfo";

// These offsets count bytes from the start of the event's data, whose first word is the kind. Each
// has a meaning only for the kind noted beside it.
constexpr size_t kCrAction = 8;           // kinds 2 (ONS action) and 16 (TIE action)
constexpr size_t kCrOnsOnd = 12;          // kind 2: the OND of a re-offer
constexpr size_t kCrOnsCause = 160;       // kind 2
constexpr size_t kCrCrsAction = 136;      // kind 18
constexpr int32_t kCrOnsOffered = 1;
constexpr int32_t kCrOnsReoffered = 2;
constexpr int32_t kCrCrsMark = 2;
constexpr int32_t kCrCrsUnmark = 5;
constexpr int32_t kCrTieToPartner = 1;
constexpr int32_t kCrTieToHuntGroup = 2;
constexpr int32_t kCrCauseOndFailed = 25;
constexpr int32_t kCrCauseSimultaneousRinging = 65;
constexpr int32_t kCrCauseNetworkCongestion = 67;
constexpr int32_t kCrCauseRedirected = 17;
constexpr int32_t kCrCauseDoNotDisturb = 50;
constexpr int32_t kCrOndDevice = 1;  // associated device type taken as the role's OND
constexpr size_t kCrCompared = 128;

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. The caller
// must know that the data reach four bytes past it.
int32_t crWord(const UceCallEvent& event, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, event.get_data() + at, sizeof v);
    return v;
}

// The handlers call this before they look at the action, so the side is marked even when the event
// is then ignored.
void crActive(sCstaaPcSpecificData& side)
{
    side.m_flags |= CSTA_CMS_ACTIVE;
    CstaPrintContextFlags();
}

int32_t crOwnState(const sCstaaPcSpecificData& side)
{
    return CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
}

void crSend(cCstaEventBuilder& builder, int32_t state, const char* handler, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s not sent.", handler, what);
}

// The new destination from the partner's data, its internal (else external)
// display formatted as this side shows it; with `exceptions` the display
// rules of the partner's side apply first. Only a display that could be
// formatted replaces the role's.
void crNewDestinationFromSync(sCstaaPcSpecificData& side, const sSynchronizationData& received, bool exceptions)
{
    // The number comes from the data as received; the exception rules below touch only the copy
    // used for the display.
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, &received);
    auto shown = std::make_unique<sSynchronizationData>(received);
    if (exceptions)
        svcUtility::applyDisplayExceptions(received, side.m_remoteSide, *shown);
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(shown->internalDisplay, shown->externalDisplay, side.m_localSide, true,
                                        formatted, false))
        side.m_device[CSTA_NEW_DESTINATION].m_display = formatted;
}
}  // namespace

// Action 2 sets CSTA2_CRS_CALL, action 5 removes it, and other values leave it as it was. No event
// is sent.
void CstaCMSInfoForCRS(const UceCallEvent* event)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !event)
        return;
    crActive(*side);
    const int32_t action = crWord(*event, kCrCrsAction);
    if (action == kCrCrsMark)
        side->m_flags2 |= CSTA2_CRS_CALL;
    else if (action == kCrCrsUnmark)
        side->m_flags2 &= ~CSTA2_CRS_CALL;
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForCRS: Action not handled");
    CstaPrintContextFlags();
}

// Action 1 goes straight to OFFERED. Action 2 first reports the failed attempt, then a diversion
// if a device address came along, and then reaches the same OFFERED step. The return value is
// CSTA_NO_STATE_CHANGE on every path.
int CstaCMSInfoForONS(const UceCallEvent* event)
{
    constexpr const char* kH = "CstaCMSInfoForONS";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !event)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    crActive(side);
    if (crWord(*event, 0) != CSTAINFO_TYPE_ONS)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForONS: Not CSTAINFO_TYPE_ONS -- No action");
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t action = crWord(*event, kCrAction);
    if (action != kCrOnsOffered && action != kCrOnsReoffered)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForONS: CSTAINFO_TYPE_ONS(unkown action)");
        return CSTA_NO_STATE_CHANGE;
    }
    if (action == kCrOnsReoffered)
    {
        sOndGenericAddressElement ond;
        std::memcpy(static_cast<void*>(&ond), event->get_data() + kCrOnsOnd, sizeof ond);
        char ondText[160] = {};
        ond.getDnUri(ondText, sizeof ondText);
        // The address only decides whether DIVERTED is sent; the roles of that event are filled
        // from the remote party.
        const bool toOnd = ondText[0] != '\0';
        // This cause is meant for FAILED alone. Cause 25 replaces it right after that event and
        // covers DIVERTED and OFFERED, so the assignments must keep their place between the sends.
        side.m_currentCstaCause = crWord(*event, kCrOnsCause);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        {
            cCstaEvtFailed failed(side.m_transferringSide);
            crSend(failed, crOwnState(side), kH, "FAILED");
        }
        side.m_flags |= CSTA_FAILED_EVENT_SENT;
        CstaPrintContextFlags();
        side.m_currentCstaCause = kCrCauseOndFailed;
        if (toOnd)
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, side.m_remoteParty);
            // The new destination was just copied from the same party as CSTA_ACTIVE; without this
            // step it could carry that party's one-number device as well.
            CstaClearOndDeviceFromDeviceRole(CSTA_NEW_DESTINATION);
            cCstaEvtDiverted diverted(side.m_transferringSide, side.m_localSide);
            crSend(diverted, crOwnState(side), kH, "DIVERTED");
        }
    }
    // Either handover mark suppresses OFFERED. The reset of the cause lies inside this block, so
    // after a suppressed re-offer cause 25 stays current.
    if (!(side.m_flags & CSTA_HANDOVER_TO_ONS) && !(side.m_flags2 & CSTA2_HANDOVER_TO_OND))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        cCstaEvtOffered offered(side.m_localSide);
        crSend(offered, crOwnState(side), kH, "OFFERED");
        // Takes back the cause a re-offer has set, once the last event that uses it is sent. Other
        // causes are kept.
        if (side.m_currentCstaCause == kCrCauseOndFailed)
            side.m_currentCstaCause = 0;
    }
    return CSTA_NO_STATE_CHANGE;
}

int CstaCMSInfoForSRS()
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    crActive(side);
    side.m_currentCstaCause = kCrCauseSimultaneousRinging;
    // The previous new destination moves to the routing role before the data below overwrite it.
    // Without synchronisation data CSTA_NEW_DESTINATION keeps its value and CSTA_ROUTING_DEST is
    // not changed.
    CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_NEW_DESTINATION);
    sSynchronizationData sync;
    if (CstaGetCmsSyncData(sync))
    {
        crNewDestinationFromSync(side, sync, false);
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, CSTA_NEW_DESTINATION);
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    cCstaEvtDiverted diverted(side.m_remoteSide, side.m_localSide);
    crSend(diverted, CSTA_STATE_CONNECTED, "CstaCMSInfoForSRS", "DIVERTED");
    return CSTA_NO_STATE_CHANGE;
}

// Both handled actions send the throwback form of DIVERTED but differ in the new destination:
// action 1 takes it from the partner's data, action 2 from the routing device.
int CstaCMSInfoForTIE(const UceCallEvent* event)
{
    constexpr const char* kH = "CstaCMSInfoForTIE";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !event)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    crActive(side);
    const int32_t action = crWord(*event, kCrAction);
    if (action == kCrTieToPartner)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        sSynchronizationData sync;
        if (CstaGetCmsSyncData(sync))
        {
            crNewDestinationFromSync(side, sync, true);
            if (sync.associatedDevice.m_type == kCrOndDevice)
                CstaSetOndDeviceInDeviceRole(CSTA_NEW_DESTINATION, &sync.associatedDevice);
            CstaSetDeviceInfo(CSTA_ROUTING_DEST, CSTA_NEW_DESTINATION);
            const std::string dest(side.m_device[CSTA_NEW_DESTINATION].deviceID.getDn());
            const std::string routing(side.m_device[CSTA_ROUTING_DEVICE].deviceID.getDn());
            // Numbers equal over their first 128 characters count as one device, so the routing
            // device takes over the new display. Two empty numbers are equal too.
            if (dest.compare(0, kCrCompared, routing, 0, kCrCompared) == 0)
                side.m_device[CSTA_ROUTING_DEVICE].m_display = side.m_device[CSTA_NEW_DESTINATION].m_display;
        }
        side.m_currentCstaCause = kCrCauseNetworkCongestion;
        cCstaEvtDivertedForThrowback diverted(side.m_remoteSide, side.m_localSide);
        crSend(diverted, CSTA_STATE_CONNECTED, kH, "DIVERTED");
    }
    else if (action == kCrTieToHuntGroup)
    {
        // A side that had CSTA_DEFLECT and CSTA_FORWARD_IN_PROGRESS leaves with CSTA_MLHG_CALL
        // instead, its other bits unchanged. With the forward mark gone, a later ringing does not
        // pass the DELIVERED test in CstaProcessCMSInfoProgressB.
        side.m_flags = (side.m_flags | CSTA_MLHG_CALL) & ~(CSTA_DEFLECT | CSTA_FORWARD_IN_PROGRESS);
        CstaPrintContextFlags();
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        side.m_currentCstaCause = kCrCauseRedirected;
        cCstaEvtDivertedForThrowback diverted(side.m_remoteSide, side.m_localSide);
        crSend(diverted, CSTA_STATE_CONNECTED, kH, "DIVERTED");
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForTIE: Action not handled");
    return CSTA_NO_STATE_CHANGE;
}

// The active device and the cause go into the shared context before the event is built, since the
// builder is handed only the local side.
void CstaCMSInfoForDND()
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return;
    sCstaaPcSpecificData& side = *sidePtr;
    crActive(side);
    CstaSetDeviceInfoFromSide(CSTA_ACTIVE, side.m_remoteSide);
    side.m_currentCstaCause = kCrCauseDoNotDisturb;
    cCstaEvtFailed failed(side.m_localSide);
    crSend(failed, CSTA_STATE_CONNECTED, "CstaCMSInfoForDND", "FAILED");
    // Set whether or not the send succeeded, because crSend logs a failure and returns nothing.
    side.m_flags |= CSTA_FAILED_EVENT_SENT;
    CstaPrintContextFlags();
}
