// The far leg's progress relayed by call management: what the side that
// follows the call reports of a forward, a serial ringing, a remote call
// forwarding and the network's hold, forwarding and queuing.
#include "CstaCmsProgressInfo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaForwarding.h"
#include "CstaHold.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcDisplayExceptions.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceCmsInfo.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaCmsProgressInfo";

constexpr int32_t kPbRinging = 1;
constexpr int32_t kPbForwarded = 2;
constexpr int32_t kPbHoldInNetwork = 5;
constexpr int32_t kPbNotifyHold = 121;
constexpr int32_t kPbNotifyForward = 123;
constexpr int32_t kPbNotifyQueue = 96;
constexpr int32_t kPbReasonDeflect = 5;
constexpr int32_t kPbReasonRcf = 13;
constexpr int32_t kPbReasonSerialRinging = 14;
constexpr int32_t kPbCauseNormal = 2;
constexpr int32_t kPbNetworkCause = 4;
constexpr uint64_t kPbInd3OndBSide = 0x4000;

// The message's pieces, read within the message.
struct sPbMessage
{
    // Points into UceCurrentMsg, not into a copy, so it is valid only while that message remains
    // the current one.
    const cUceCmsInfo* cms = nullptr;
    std::unique_ptr<cUceProgress> progress;
    bool synced = false;
    sSynchronizationData sync{};  // all zero without the partner's data
    bool displayed = false;
    sUceDisplayInfo display{};  // the new party's display (item 5)
    // Stays 0 when the message brings no redirection notification. 0 is none of the reason
    // constants, so a test for equality with one of them fails then, and a test for difference
    // holds.
    int32_t reason = 0;
    bool reasonPresent = false;
};

// The progress item is mandatory, while the synchronisation and display items are optional and
// only show in synced and displayed. Both failures leave before m.progress is allocated, so a
// caller can return at once without a reset.
bool pbRead(sPbMessage& m, const char* handler)
{
    // The order of the tests matters: the pointer comes before the id, and the length before the
    // cast that reads m_indication, which a shorter message might not contain.
    if (!UceCurrentMsg || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO || UceCurrentMsglen < sizeof(cUceCmsInfo) ||
        reinterpret_cast<const cUceCmsInfo*>(UceCurrentMsg)->m_indication != CMS_IND_PROGRESSB)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Not a valid Progress Message.", handler);
        return false;
    }
    m.cms = reinterpret_cast<const cUceCmsInfo*>(UceCurrentMsg);
    uint32_t length = 0;
    const void* item = encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_MESSAGE, m.cms->m_items, &length);
    // The item must reach at least through m_eventType, because without that field no step could
    // be chosen. Later fields may be cut off.
    if (!item || length < offsetof(cUceProgress, m_eventType) + sizeof(int32_t))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: No encapsulated data in Progress.", handler);
        return false;
    }
    // What the item lacks of the message reads as zero.
    m.progress = std::make_unique<cUceProgress>();
    std::memcpy(static_cast<void*>(m.progress.get()), item, std::min<size_t>(length, cUceProgress::kFixedLength));
    const void* sync = encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_SYNC_DATA, m.cms->m_items, &length);
    // An incomplete structure is ignored altogether, whereas a short progress item is filled up
    // with zeros.
    if (sync && length >= sizeof m.sync)
    {
        std::memcpy(static_cast<void*>(&m.sync), sync, sizeof m.sync);
        m.synced = true;
    }
    const void* display = encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_DISPLAY_1, m.cms->m_items, &length);
    if (display && length >= sizeof m.display)
    {
        std::memcpy(static_cast<void*>(&m.display), display, sizeof m.display);
        m.displayed = true;
    }
    if (hasParam(*m.progress, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION))
    {
        m.reason = m.progress->m_redirectingReason;
        m.reasonPresent = true;
    }
    return true;
}

// Sets first and clears second, so a bit named in both masks ends up clear. Only m_flags is
// covered; m_flags2 is changed directly by the code that needs it.
void pbFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// The partner's data formatted as this side shows it (the display rules of
// the partner's side applied first), into the role (only a display that
// could be formatted replaces the role's).
void pbFormatSync(sCstaaPcSpecificData& side, int32_t role, const sSynchronizationData& sync)
{
    auto shown = std::make_unique<sSynchronizationData>(sync);
    svcUtility::applyDisplayExceptions(sync, side.m_remoteSide, *shown);
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(shown->internalDisplay, shown->externalDisplay, side.m_localSide, true,
                                        formatted, false))
        side.m_device[role].m_display = formatted;
}

// Applies no exception rules itself. Callers that want them run applyDisplayExceptions first, as
// pbForwarded and pbRedirectionDisplay do.
void pbFormat(sCstaaPcSpecificData& side, int32_t role, const sUceDisplayInfo& display)
{
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(display, false, side.m_localSide, true, formatted))
        side.m_device[role].m_display = formatted;
}

// The role takes the partner's data: number, display and one-number device.
void pbRoleFromSync(sCstaaPcSpecificData& side, int32_t role, const sSynchronizationData& sync)
{
    CstaSetDeviceInfo(role, &sync);
    pbFormatSync(side, role, sync);
    // Only associated device types 1 and 3 become the role's one-number device. For other types
    // the old one is removed, so that a device of the previous party does not stay attached to the
    // new number.
    if (sync.associatedDevice.m_type == 1 || sync.associatedDevice.m_type == 3)
        CstaSetOndDeviceInDeviceRole(role, &sync.associatedDevice);
    else
        CstaClearOndDeviceFromDeviceRole(role);
    // If the role and the routing device have the same number, compared over the first 128
    // characters, the routing device takes the display as well, so one number is not shown in two
    // ways. Two empty numbers also count as equal.
    if (std::string(side.m_device[role].getDnUri(false)).substr(0, 128) ==
        std::string(side.m_device[CSTA_ROUTING_DEVICE].getDnUri(false)).substr(0, 128))
        side.m_device[CSTA_ROUTING_DEVICE].m_display = side.m_device[role].m_display;
}

// A display built from the partner's internal display with the message's
// redirection number and name, or with both emptied.
sUceDisplayInfo pbRedirectionDisplay(const sCstaaPcSpecificData& side, const sPbMessage& m, bool fromMessage)
{
    sUceDisplayInfo display = m.sync.internalDisplay;
    svcUtility::applyDisplayExceptions(m.sync.internalDisplay, side.m_remoteSide, display);
    if (fromMessage)
    {
        display.m_number.m_numInfo = m.progress->m_redirectingParty.m_numInfo;
        display.m_name = m.progress->m_redirectingParty.m_nameInfo;
    }
    else
    {
        // Both parts are wiped before m_outOfArea is set in them, so nothing of the partner's
        // internal number or name remains under that mark.
        std::memset(static_cast<void*>(&display.m_number.m_numInfo), 0, sizeof display.m_number.m_numInfo);
        std::memset(static_cast<void*>(&display.m_name), 0, sizeof display.m_name);
        display.m_number.m_numInfo.m_outOfArea = 1;
        display.m_name.m_outOfArea = 1;
    }
    return display;
}

cMsgSubDn& pbSrMain(sCstaaPcSpecificData& side)
{
    // m_SRMainDeviceInfo begins with the main device's number, and its display follows directly
    // behind. An empty first character of the number means that no serial ringing is recorded.
    return *reinterpret_cast<cMsgSubDn*>(side.m_SRMainDeviceInfo);
}

// A failed send is only logged. The callers go on with their role and flag changes, so the state
// kept in the context does not depend on the event having gone out.
void pbSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessCMSInfoProgressB: %s not sent.", what);
}

// Remote call forwarding to the network: the target becomes the partner;
// nothing is reported. False when the device has no target.
bool pbRemoteCallForwarding(sCstaaPcSpecificData& side)
{
    sSvcDnUri target;
    // The lookup uses the number in CSTA_ACTIVE, so the caller must have put the forwarding device
    // there. Without a target, no role or flag is changed.
    if (!CstaGetRCFtarget(side.m_device[CSTA_ACTIVE].deviceID, target))
        return false;
    pbFlags(side, CSTA_RCF_CALL, 0);
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_ACTIVE);
    CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_ACTIVE);
    XLA::XlaTransReplyMsg reply;
    sUceDisplayInfo display;
    display.init();
    const int translated = CstaTranslateDNForFQN(target.m_dnUri, reply, display, false, CSTA_LAST_DEVICE);
    // The number is taken from display whatever the translation returned; only the formatted
    // display below needs both result codes to be zero.
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, display.m_number, nullptr, false);
    if (translated == 0 && reply.m_returnCode == 0)
        pbFormat(side, CSTA_NEW_DESTINATION, display);
    CstaSetDeviceInfo(side.m_remoteParty, CSTA_NEW_DESTINATION);
    return true;
}

// The forwarding steps; false when the handler ends here (remote call
// forwarding).
bool pbForwarded(sCstaaPcSpecificData& side, sPbMessage& m)
{
    const cUceProgress& p = *m.progress;
    // Set for each forward at first. With reason 14 it is exchanged below for
    // CSTA_SERRING_IN_PROGRESS, and the ringing step of CstaProcessCMSInfoProgressB, which asks
    // for the forward mark, then sends no DELIVERED.
    pbFlags(side, CSTA_FORWARD_IN_PROGRESS, 0);
    if (m.reasonPresent)
    {
        const int32_t cause = CstaRedirReasonToCstaCause(m.reason);
        // m_currentCstaCause serves the events sent from here on, while m_forwardType keeps the
        // cause for ctDiversionAcm. Without a reason both keep their earlier values.
        side.m_forwardType = cause;
        side.m_currentCstaCause = cause;
        if (m.reason == kPbReasonSerialRinging)
            pbFlags(side, CSTA_SERRING_IN_PROGRESS, CSTA_FORWARD_IN_PROGRESS);
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    const bool srRecorded = pbSrMain(side).m_dn[0] != '\0';
    const bool externalOnd =
        hasParam(p, UCE_MSGPARAM_EXT2_BITWISEDATA) && (p.m_bitwiseData & UCE_PROGRESS_BITS_EXTERNAL_OND_FWD);
    if (externalOnd)
    {
        // The display item replaces CSTA_ACTIVE for serial ringing itself, or when a recorded
        // serial ringing moves on for a reason other than deflection. With a record and a display
        // item, a missing reason (0) takes this branch and reason 5 does not.
        if ((m.reason == kPbReasonSerialRinging || (m.reason != kPbReasonDeflect && srRecorded)) && m.displayed)
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, m.display.m_number, nullptr, false);
            sUceDisplayInfo shown = m.display;
            svcUtility::applyDisplayExceptions(m.display, side.m_remoteSide, shown);
            pbFormat(side, CSTA_ACTIVE, shown);
        }
        // Only a blank original called party, with neither number nor name present, is filled in.
        // One that is already known survives further forwards.
        const sCisDisplayInfo& called = side.m_device[CSTA_ORIG_CALLED].m_display;
        if (called.m_numberPresent == 0 && called.m_namePresent == 0)
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_ACTIVE);
        if (m.reason == kPbReasonRcf)
        {
            // The result is not used: with or without a target the handler ends here, so reason 13
            // sends no DIVERTED and skips the network events too.
            pbRemoteCallForwarding(side);
            return false;
        }
        if (m.synced)
            pbRoleFromSync(side, CSTA_NEW_DESTINATION, m.sync);
    }
    else
    {
        if (m.synced)
        {
            // Here the synchronisation data describe the forwarding device, and the new
            // destination comes from the redirection number. With an external one-number forward
            // the same data describe the new destination.
            CstaSetDeviceInfo(CSTA_ACTIVE, &m.sync);
            pbFormatSync(side, CSTA_ACTIVE, m.sync);
        }
        const sUceDisplayInfo display = pbRedirectionDisplay(side, m, hasParam(p, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER));
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, display.m_number, nullptr, false);
        pbFormat(side, CSTA_NEW_DESTINATION, display);
        if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
        {
            side.m_flags2 |= CSTA2_NWKFWD_AFTER_TRANSFER;
            CstaPrintContextFlags();
        }
    }
    if (side.m_localSide == 1)
        CstaUpdateCallingDevice(CSTA_B_PARTY);
    const int32_t state = CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    if ((side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) && !(side.m_flags & CSTA_TRANSFERRED_EVENT_SENT))
        // The handover's TRANSFERRED comes first: no DIVERTED yet.
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCMSInfoProgressB: Seamless handover, DIVERTED held back.");
    else
    {
        // This refers to the side's own buffer, so the memset below is seen by the later test of
        // main.m_dn[0]. Reason 14 without a record stores CSTA_ACTIVE as the main device; another
        // reason, or none, drops the record if CSTA_ACTIVE is the recorded device; otherwise the
        // record stays.
        cMsgSubDn& main = pbSrMain(side);
        bool serialRingingEnded = false;
        const std::string active(side.m_device[CSTA_ACTIVE].deviceID.getDn());
        if (m.reason == kPbReasonSerialRinging && main.m_dn[0] == '\0')
        {
            main.setDn(active);
            // The display is cut to the room left behind the number. ctDiversionAcm reads it back
            // from the same offset with the same limit, so the two places must change together.
            std::memcpy(side.m_SRMainDeviceInfo + sizeof(cMsgSubDn), &side.m_device[CSTA_ACTIVE].m_display,
                        std::min(sizeof(sCisDisplayInfo), sizeof side.m_SRMainDeviceInfo - sizeof(cMsgSubDn)));
        }
        else if (m.reason != kPbReasonSerialRinging && main.m_dn[0] != '\0' && std::string(main.getDn()) == active)
        {
            std::memset(side.m_SRMainDeviceInfo, 0, sizeof side.m_SRMainDeviceInfo);
            CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
            serialRingingEnded = true;
        }
        // The flag or the record alone is enough. A first message with reason 14 has just stored
        // its record and comes here; a later forward by another device also does, as long as the
        // record is there.
        if ((side.m_flags & CSTA_SERRING_IN_PROGRESS) || main.m_dn[0] != '\0')
        {
            CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
            cCstaEvtDivertedForSR diverted(side.m_remoteSide);
            pbSend(diverted, state, "DIVERTED");
        }
        else
        {
            // The message's data may have replaced CSTA_ACTIVE above, so the plain event goes back
            // to the remote party. When a serial ringing has just ended, CSTA_ACTIVE is the main
            // device and is kept for the event.
            if (!serialRingingEnded)
                CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
            cCstaEvtDiverted diverted(side.m_remoteSide, side.m_localSide);
            pbSend(diverted, state, "DIVERTED");
        }
    }
    if (side.m_flags & CSTA_MLHG_CALL)
    {
        if (!side.m_device[CSTA_NEW_DESTINATION].OND.isNull())
            CstaUpdateHGDevicesOfCMS(side.m_device[CSTA_NEW_DESTINATION], side.m_device[CSTA_NEW_DESTINATION]);
        else
            // The partner has no one-number device: both show the routing device.
            CstaUpdateHGDevicesOfCMS(side.m_device[CSTA_ROUTING_DEVICE], side.m_device[CSTA_ROUTING_DEVICE]);
    }
    // Comes after the DIVERTED, and before the clearing of CSTA_NW_REACHED below.
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
        CstaSendNwReachedIfNeeded();
    // The far device after the forward can be reported as reached again.
    pbFlags(side, 0, CSTA_NW_REACHED);
    return true;
}

// Without a context, or with an associated device of a type other than 4 or 5, the answer is false
// and a ringing after a forward is reported.
bool pbFarPartyInNetwork(const sCstaaPcSpecificData& side)
{
    sAssociatedDevice device;
    device.init();
    return UceRWcontext && UceRWcontext->getAssociatedDevice(device, static_cast<uceModelID_t>(side.m_remoteSide)) != 0 &&
           (device.m_type == 4 || device.m_type == 5);
}

// Also runs after a forward or a ringing handled from the same message. The cases exclude each
// other and hold comes first: event type 5 with indicator 123 reports the hold, not the forward.
// Event type 2 with indicator 123 can send one DIVERTED from pbForwarded and another here.
void pbNetworkEvents(sCstaaPcSpecificData& side, const cUceProgress& p)
{
    const bool notified = hasParam(p, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
    if (p.m_eventType == kPbHoldInNetwork || (notified && p.m_notificationIndicator == kPbNotifyHold))
    {
        // The hold is told in two events with different causes, so the cause is set before each: 2
        // for ESTABLISHED, then the network cause for HELD, which stays current afterwards.
        side.m_currentCstaCause = kPbCauseNormal;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtEstablished established(1, side.m_localSide);
        pbSend(established, CSTA_STATE_CONNECTED, "ESTABLISHED");
        side.m_currentCstaCause = CstaGetNetworkCause(kPbNetworkCause);
        cCstaEvtHeld held(1, side.m_localSide);
        pbSend(held, CSTA_STATE_CONNECTED, "HELD");
    }
    else if (notified && p.m_notificationIndicator == kPbNotifyForward)
    {
        side.m_currentCstaCause = CstaGetNetworkCause(kPbNetworkCause);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side.m_localSide);
        pbSend(diverted, CSTA_STATE_CONNECTED, "DIVERTED");
    }
    else if (notified && p.m_notificationIndicator == kPbNotifyQueue)
    {
        side.m_currentCstaCause = CstaGetNetworkCause(kPbNetworkCause);
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        cCstaEvtQueued queued(1);
        pbSend(queued, CSTA_STATE_CONNECTED, "QUEUED");
    }
}
}  // namespace

// Runs forwarding, ringing and network events in that order on one message. Roles, flags and the
// current cause live in the context behind g_pCstaSvcCtx, so each step sees what the earlier ones
// changed.
void CstaProcessCMSInfoProgressB()
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return;
    sCstaaPcSpecificData& side = *sidePtr;
    // Being static, it keeps its content between calls and must be emptied first, or synced,
    // displayed and reason could still describe the previous message. The function must not be
    // entered again while it runs.
    static sPbMessage m;
    m = sPbMessage{};
    if (!pbRead(m, "CstaProcessCMSInfoProgressB"))
        return;
    const cUceProgress& p = *m.progress;
    // This cause is provisional: a forward that brings a reason replaces it in pbForwarded.
    if (CstaSendNwReachedIfNeeded())
        side.m_currentCstaCause = CstaGetNetworkCause(kPbNetworkCause);
    if (p.m_eventType == kPbForwarded && !pbForwarded(side, m))
    {
        m.progress.reset();
        return;
    }
    if (p.m_eventType == kPbRinging && (side.m_flags & CSTA_FORWARD_IN_PROGRESS) &&
        !(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !pbFarPartyInNetwork(side))
    {
        // The new destination rings after the forward.
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        // Presence is passed along with the field's address, because a display missing from the
        // message reads as zero and looks like an empty one.
        const bool displayed = hasParam(p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        if (side.m_flags & CSTA_NW_REACHED)
            CstaCheckForNWDiversion(displayed, &p.m_displayInfo, CSTA_B_PARTY);
        else
            CstaStoreFormattedDisplayConsiderONS(side.m_remoteParty, &p.m_displayInfo, displayed);
        cCstaEvtDelivered delivered(side.m_remoteSide);
        pbSend(delivered, CSTA_STATE_CONNECTED, "DELIVERED");
        // Cleared after the event, so a repeated ringing sends no second DELIVERED until another
        // forward sets the mark.
        pbFlags(side, 0, CSTA_FORWARD_IN_PROGRESS);
    }
    pbNetworkEvents(side, p);
    m.progress.reset();
}

// Sends no event and changes no flag itself; it only moves the forwarding and the new party into
// their roles.
void CstaProcessCMSInfoProgressBforD1()
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return;
    sCstaaPcSpecificData& side = *sidePtr;
    static sPbMessage m;
    m = sPbMessage{};
    if (!pbRead(m, "CstaProcessCMSInfoProgressBforD1"))
        return;
    const cUceProgress& p = *m.progress;
    const bool externalOnd =
        hasParam(p, UCE_MSGPARAM_EXT2_BITWISEDATA) && (p.m_bitwiseData & UCE_PROGRESS_BITS_EXTERNAL_OND_FWD);
    if (externalOnd)
    {
        // Must come before pbRoleFromSync overwrites the remote party, or the redirecting device
        // would be lost.
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, side.m_remoteParty);
        if (m.reason == kPbReasonRcf)
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, side.m_remoteParty);
        if (m.synced)
            pbRoleFromSync(side, side.m_remoteParty, m.sync);
    }
    else
    {
        if (m.synced)
        {
            CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, &m.sync);
            pbFormatSync(side, CSTA_LAST_REDIRECTING, m.sync);
        }
        // The redirection number and name are used only if the parameter is present and indication
        // 0x4000 is not set. Without a context they are withheld too, and the remote party gets
        // the emptied display marked out of area.
        const bool fromMessage = hasParam(p, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER) && UceRWcontext &&
                                 !UceRWcontext->checkStatusIndication3(kPbInd3OndBSide);
        const sUceDisplayInfo display = pbRedirectionDisplay(side, m, fromMessage);
        CstaSetDeviceInfo(side.m_remoteParty, display.m_number, nullptr, false);
        pbFormat(side, side.m_remoteParty, display);
    }
    m.progress.reset();
}
