// Call-management information of a transfer: what the sides of the calls a
// transfer joins report while the call-management service carries it out.
#include "CstaCmsTransferInfo.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "CstaCallId.h"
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
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaCmsTransferInfo";

constexpr size_t kCtActionAt = 8;  // kind 11: the action, from the record's start
constexpr int32_t kCtCauseRedirected = 17;
constexpr int32_t kCtCauseParkRecall = 82;
constexpr int32_t kCtCauseIntercept = 84;
constexpr int32_t kCtCauseRecall = 85;
constexpr uint32_t kCtIntercept = 1;
constexpr uint32_t kCtRecall = 0;
constexpr uint32_t kCtParkRecall = 2;

// The other side is held: set 3 and the tie leg's mark of set 1.
constexpr uint64_t kCtInd3AHeld = 0x80000;
// The masks of set 3 go with checkStatusIndication3 and those of set 1 with checkStatusIndication;
// they cannot be combined into one test.
constexpr uint64_t kCtInd3BHeld = 0x100000;
constexpr uint64_t kCtInd1ATieHeld = 0x10000000000ull;
constexpr uint64_t kCtInd1BTieHeld = 0x20000000000ull;

// Gives null unless the current message is a call-management one of at least the full structure
// size, so callers need only test the pointer. The result points into that message and is not a
// copy.
const cUceCmsInfo* ctMessage()
{
    if (!UceCurrentMsg || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return nullptr;
    return reinterpret_cast<const cUceCmsInfo*>(UceCurrentMsg);
}

// An encapsulated item of the current message copied whole into `out`;
// false when absent or shorter.
template <class T>
bool ctItem(uint32_t kind, T& out)
{
    const cUceCmsInfo* cms = ctMessage();
    if (!cms)
        return false;
    uint32_t length = 0;
    const void* item = encapUtility::getEncapsulatedItemData(kind, cms->m_items, &length);
    // A longer item is accepted and its first bytes are taken. On false, out is left untouched, so
    // a static buffer passed in still holds its older content and must not be used.
    if (!item || length < sizeof out)
        return false;
    std::memcpy(static_cast<void*>(&out), item, sizeof out);
    return true;
}

bool ctOtherSideHeld(const sCstaaPcSpecificData& side)
{
    if (!UceRWcontext)
        return false;
    // The marks are named by side: local side 0 asks for the B marks, any other value for the A
    // marks. One of the two marks is enough.
    if (side.m_localSide == 0)
        return UceRWcontext->checkStatusIndication3(kCtInd3BHeld) || UceRWcontext->checkStatusIndication(kCtInd1BTieHeld);
    return UceRWcontext->checkStatusIndication3(kCtInd3AHeld) || UceRWcontext->checkStatusIndication(kCtInd1ATieHeld);
}

// The synchronisation data's display as this side shows it (the display
// rules of the partner's side applied first), into the role's display (only
// a display that could be formatted replaces it).
void ctFormatSync(sCstaaPcSpecificData& side, int32_t role, const sSynchronizationData& sync)
{
    auto shown = std::make_unique<sSynchronizationData>(sync);
    svcUtility::applyDisplayExceptions(sync, side.m_remoteSide, *shown);
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(shown->internalDisplay, shown->externalDisplay, side.m_localSide, true,
                                        formatted, false))
        side.m_device[role].m_display = formatted;
}

// A party's display record: the role takes its number as received and its
// display as this side shows it (the partner side's display rules first).
void ctRoleFromDisplay(sCstaaPcSpecificData& side, int32_t role, const sUceDisplayInfo& display)
{
    CstaSetDeviceInfo(role, display.m_number, nullptr, false);
    sUceDisplayInfo shown = display;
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

void ctCmsActive(sCstaaPcSpecificData& side)
{
    side.m_flags |= CSTA_CMS_ACTIVE;
    CstaPrintContextFlags();
}

// The transferred call rings at its new destination.
int ctDiversionAcm(sCstaaPcSpecificData& side)
{
    static sSynchronizationData sync;
    if (ctItem(UCE_CMS_ITEM_SYNC_DATA, sync))
        ctFormatSync(side, side.m_remoteParty, sync);
    // Decides both the state of the event and the return value, so it is read once, before the
    // event is sent.
    const bool held = ctOtherSideHeld(side);
    const int32_t state = held ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    if (side.m_flags & CSTA_SERRING_IN_PROGRESS)
    {
        // Under serial ringing the cause is the stored forwarding cause if a forward is also in
        // progress, otherwise 17. The display that pbForwarded saved behind the main device's
        // number then replaces the one in CSTA_ACTIVE, while the number there stays that of the
        // remote party.
        side.m_currentCstaCause = (side.m_flags & CSTA_FORWARD_IN_PROGRESS) ? side.m_forwardType : kCtCauseRedirected;
        std::memcpy(static_cast<void*>(&side.m_device[CSTA_ACTIVE].m_display), side.m_SRMainDeviceInfo + sizeof(cMsgSubDn),
                    std::min(sizeof(sCisDisplayInfo), sizeof side.m_SRMainDeviceInfo - sizeof(cMsgSubDn)));
    }
    cCstaEvtDelivered delivered(side.m_remoteSide);
    ctSend(delivered, state, "CstaCMSInfoForCallTransfer", "DELIVERED");
    // Cleared only after the event, since the cause and display above depend on it.
    // CSTA_FORWARD_IN_PROGRESS is left alone.
    side.m_flags &= ~CSTA_SERRING_IN_PROGRESS;
    CstaPrintContextFlags();
    return held ? CSTA_HOLDING : CSTA_DELIVERED;
}
}  // namespace

// Only the ringing at the new destination can return a state. The setup of a blind transfer just
// stores an id, and other actions are traced.
int CstaCMSInfoForCallTransfer(const UceCallEvent* event)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !event)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    ctCmsActive(side);
    int32_t action = 0;
    std::memcpy(&action, event->get_data() + kCtActionAt, sizeof action);
    switch (action)
    {
    case CT_ACTION_BLIND_TRANSFER_SETUP:
        // If the message is not valid or there is no common context, the earlier transfer id
        // stays.
        if (const cUceCmsInfo* cms = ctMessage(); cms && g_pCstaSvcCommonCtx)
            g_pCstaSvcCommonCtx->m_transferCallId = cms->m_cmsContextId;
        return CSTA_NO_STATE_CHANGE;
    case CT_ACTION_DIVERSION_ACM: return ctDiversionAcm(side);
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForCallTransfer: action(%d) not handled.", action);
        return CSTA_NO_STATE_CHANGE;
    }
}

// The kind sets the cause and flags, then the value of CstaGetDeviceId decides what is reported.
// D2 sends DIVERTED for the remote side; D3 sends it for its own side and returns idle. Other
// devices send nothing, except that a park recall sends the remote side's DIVERTED on whatever
// device it arrives.
int CstaCMSInfoForCTSecurity(const void* security)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !security)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const int32_t device = CstaGetDeviceId();
    ctCmsActive(side);
    static sSynchronizationData sync;
    const bool synced = ctItem(UCE_CMS_ITEM_SYNC_DATA, sync);
    uint32_t kind = 0;
    std::memcpy(&kind, security, sizeof kind);
    switch (kind)
    {
    case kCtIntercept:
        // An intercept takes the place of an earlier recall mark. A park recall, kind 2, sets a
        // cause but neither of the two flags.
        side.m_flags = (side.m_flags & ~CSTA_CT_SECURITY_RECALL) | CSTA_CT_SECURITY_INTERCEPT;
        side.m_currentCstaCause = kCtCauseIntercept;
        break;
    case kCtRecall:
        side.m_flags |= CSTA_CT_SECURITY_RECALL;
        side.m_currentCstaCause = kCtCauseRecall;
        break;
    case kCtParkRecall: side.m_currentCstaCause = kCtCauseParkRecall; break;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForCTSecurity: m_type(%d) not handled.", static_cast<int32_t>(kind));
        // An unknown kind leaves the roles and the cause as they were; only the active mark has
        // been set by then.
        return CSTA_NO_STATE_CHANGE;
    }
    CstaPrintContextFlags();
    if (synced)
    {
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, &sync);
        ctFormatSync(side, CSTA_NEW_DESTINATION, sync);
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, CSTA_NEW_DESTINATION);
    }
    const int32_t state = ctOtherSideHeld(side) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    // For a park recall on D3 this block and the next both run: DIVERTED goes out first for the
    // remote side, then for the local side with CSTA_STATE_NULL.
    if (device == CSTA_DEVICE_D2 || kind == kCtParkRecall)
    {
        if (CstaSetKeyIdFromUceContext(side.m_remoteParty, side.m_remoteSide))
            CstaSetDeviceModeDisplay(&side, side.m_remoteParty, side.m_remoteSide);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        cCstaEvtDiverted diverted(side.m_remoteSide, side.m_localSide);
        ctSend(diverted, state, "CstaCMSInfoForCTSecurity", "DIVERTED");
    }
    if (device == CSTA_DEVICE_D3)
    {
        // The transferred-to side is out of the call.
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        cCstaEvtDiverted diverted(side.m_localSide, side.m_localSide);
        ctSend(diverted, CSTA_STATE_NULL, "CstaCMSInfoForCTSecurity", "DIVERTED");
        // Leaves before the two display items are read, so on D3 they do not reach the roles.
        return CSTA_IDLE;
    }
    static sUceDisplayInfo display;
    // One buffer serves both items in turn. If the second is absent it can still hold the first,
    // which does no harm because a role is filled only when ctItem returns true.
    if (ctItem(UCE_CMS_ITEM_DISPLAY_2, display))
        ctRoleFromDisplay(side, CSTA_ORIG_CALLED, display);
    if (ctItem(UCE_CMS_ITEM_DISPLAY_1, display))
        ctRoleFromDisplay(side, CSTA_LAST_REDIRECTING, display);
    return CSTA_NO_STATE_CHANGE;
}
