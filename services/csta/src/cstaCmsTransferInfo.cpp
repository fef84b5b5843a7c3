// The call-management service's reports on a transfer: the blind
// transfer's second call, the transferred call ringing at its new
// destination, and transfer security (recall, intercept, park recall).
#include <cstring>

#include "CstaCallId.h"
#include "CstaCmsTransferInfo.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcDisplayExceptions.h"
#include "SvcFormattedDisplay.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDisplay.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaCmsTransferInfo";

constexpr size_t kCtAction = 8;
constexpr int32_t kCtBlindTransferSetup = 2;
constexpr int32_t kCtDiversionAcm = 4;
constexpr int32_t kCtSecurityRecall = 0;
constexpr int32_t kCtSecurityIntercept = 1;
constexpr int32_t kCtSecurityParkRecall = 2;
constexpr int32_t kCtCauseRedirected = 17;
constexpr int32_t kCtCauseParkRecall = 82;
constexpr int32_t kCtCauseIntercept = 84;
constexpr int32_t kCtCauseRecall = 85;
// The transfer became a recall, respectively went to an intercept.
constexpr uint64_t kCtRecall = CSTA_RECALL;
constexpr uint64_t kCtIntercept = CSTA_INTERCEPT;
constexpr uint64_t kCtInd3AHeld = 0x80000;
constexpr uint64_t kCtInd3BHeld = 0x100000;
constexpr uint64_t kCtIndATieHeld = 0x10000000000ull;
constexpr uint64_t kCtIndBTieHeld = 0x20000000000ull;
constexpr int32_t kCtOndDevice = 1;
constexpr int32_t kCtHuntAgentOnd = 3;

const cUceCmsInfo* ctMessage()
{
    if (!UceCurrentMsg || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return nullptr;
    return reinterpret_cast<const cUceCmsInfo*>(UceCurrentMsg);
}

template <typename T>
bool ctItem(uint32_t kind, T& out)
{
    const cUceCmsInfo* cms = ctMessage();
    if (!cms)
        return false;
    uint32_t length = 0;
    const void* item = encapUtility::getEncapsulatedItemData(kind, cms->m_items, &length);
    if (!item || length < sizeof out)
        return false;
    std::memcpy(static_cast<void*>(&out), item, sizeof out);
    return true;
}

// The other side of this call is held (by the call context's indications).
bool ctOtherHeld(const sCstaaPcSpecificData& side)
{
    if (!UceRWcontext)
        return false;
    if (side.m_localSide == 0)
        return UceRWcontext->checkStatusIndication3(kCtInd3BHeld) || UceRWcontext->checkStatusIndication(kCtIndBTieHeld);
    return UceRWcontext->checkStatusIndication3(kCtInd3AHeld) || UceRWcontext->checkStatusIndication(kCtIndATieHeld);
}

// The partner's displays as the far side sees them, formatted into `role`
// (kept when the formatting fails).
void ctSyncDisplay(sCstaaPcSpecificData& side, const sSynchronizationData& sync, int32_t role)
{
    sSynchronizationData shown;
    svcUtility::applyDisplayExceptions(sync, side.m_remoteSide, shown);
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(shown.internalDisplay, true, side.m_localSide, true, formatted))
        side.m_device[role].m_display = formatted;
}

void ctDisplayItem(sCstaaPcSpecificData& side, uint32_t kind, int32_t role)
{
    sUceDisplayInfo display;
    if (!ctItem(kind, display))
        return;
    CstaSetDeviceInfo(role, display.m_number, nullptr, false);
    sUceDisplayInfo shown;
    svcUtility::applyDisplayExceptions(display, side.m_remoteSide, shown);
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(shown, false, side.m_localSide, true, formatted))
        side.m_device[role].m_display = formatted;
}

void ctSend(cCstaEventBuilder& builder, int32_t state, const char* handler, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s not sent.", handler, what);
}
}  // namespace

int CstaCMSInfoForCallTransfer(const UceCallEvent* event)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !g_pCstaSvcCommonCtx || !event)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    side.m_flags |= CSTA_CMS_ACTIVE;
    CstaPrintContextFlags();
    int32_t action = 0;
    std::memcpy(&action, event->get_data() + kCtAction, sizeof action);
    if (action == kCtBlindTransferSetup)
    {
        if (const cUceCmsInfo* cms = ctMessage())
            g_pCstaSvcCommonCtx->m_transferCallId = cms->m_cmsContextId;
        return CSTA_NO_STATE_CHANGE;
    }
    if (action != kCtDiversionAcm)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForCallTransfer: action(%d) not handled.", action);
        return CSTA_NO_STATE_CHANGE;
    }
    sSynchronizationData sync;
    if (ctItem(UCE_CMS_ITEM_SYNC_DATA, sync))
        ctSyncDisplay(side, sync, side.m_remoteParty);
    const bool held = ctOtherHeld(side);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    if (side.m_flags & CSTA_SERRING_IN_PROGRESS)
    {
        // The redirection cause of the side is kept in m_forwardType.
        side.m_currentCstaCause = (side.m_flags & CSTA_FORWARD_IN_PROGRESS) ? side.m_forwardType : kCtCauseRedirected;
        std::memcpy(&side.m_device[CSTA_ACTIVE].m_display, side.m_SRMainDeviceInfo + sizeof(cMsgSubDn),
                    sizeof side.m_device[CSTA_ACTIVE].m_display);
    }
    cCstaEvtDelivered delivered(side.m_remoteSide);
    ctSend(delivered, held ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED, "CstaCMSInfoForCallTransfer", "DELIVERED");
    side.m_flags &= ~CSTA_SERRING_IN_PROGRESS;
    CstaPrintContextFlags();
    return held ? CSTA_HOLDING : CSTA_DELIVERED;
}

int CstaCMSInfoForCTSecurity(const sCstaCtSecurityData* data)
{
    constexpr const char* kH = "CstaCMSInfoForCTSecurity";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !data)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const int32_t device = CstaGetDeviceId();
    side.m_flags |= CSTA_CMS_ACTIVE;
    CstaPrintContextFlags();
    sSynchronizationData sync;
    const bool hasSync = ctItem(UCE_CMS_ITEM_SYNC_DATA, sync);
    switch (static_cast<uint32_t>(data->m_type))
    {
    case kCtSecurityIntercept:
        side.m_flags = (side.m_flags & ~kCtRecall) | kCtIntercept;
        side.m_currentCstaCause = kCtCauseIntercept;
        break;
    case kCtSecurityRecall:
        side.m_flags |= kCtRecall;
        side.m_currentCstaCause = kCtCauseRecall;
        break;
    case kCtSecurityParkRecall: side.m_currentCstaCause = kCtCauseParkRecall; break;
    default: CSTA_TRACE(CSTA_LVL_DETAIL, "%s: m_type(%d) not handled.", kH, data->m_type); return CSTA_NO_STATE_CHANGE;
    }
    CstaPrintContextFlags();
    if (hasSync)
    {
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, &sync);
        ctSyncDisplay(side, sync, CSTA_NEW_DESTINATION);
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, CSTA_NEW_DESTINATION);
    }
    const int32_t state = ctOtherHeld(side) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    if (device == CSTA_DEVICE_D2 || data->m_type == kCtSecurityParkRecall)
    {
        if (CstaSetKeyIdFromUceContext(side.m_remoteParty, side.m_remoteSide))
            CstaSetDeviceModeDisplay(&side, side.m_remoteParty, side.m_remoteSide);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        cCstaEvtDiverted diverted(side.m_remoteSide, side.m_localSide);
        ctSend(diverted, state, kH, "DIVERTED");
    }
    if (device == CSTA_DEVICE_D3)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        cCstaEvtDiverted diverted(side.m_localSide, side.m_localSide);
        ctSend(diverted, CSTA_STATE_NULL, kH, "DIVERTED");
        return CSTA_IDLE;
    }
    ctDisplayItem(side, UCE_CMS_ITEM_DISPLAY_2, CSTA_ORIG_CALLED);
    ctDisplayItem(side, UCE_CMS_ITEM_DISPLAY_1, CSTA_LAST_REDIRECTING);
    return CSTA_NO_STATE_CHANGE;
}
