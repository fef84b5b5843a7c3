// The far leg's PROGRESS handed on by the call-management service: a
// forward (DIVERTED, serial ringing, remote call forwarding), the ringing
// after a forward (DELIVERED), and hold, forwarding and queuing in the
// network; and the transferring device's variant, which only keeps the
// device roles up to date.
#include <cstring>
#include <memory>
#include <string>

#include "CstaCmsProgressInfo.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaFqn.h"
#include "CstaHold.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcDisplayExceptions.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceCmsInfo.h"
#include "UceDisplay.h"
#include "UceGlobals.h"
#include "UceProgress.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaCmsProgressInfo";

constexpr int32_t kCpIndicationProgressB = 4;
constexpr int32_t kCpRinging = 1;
constexpr int32_t kCpForwarded = 2;
constexpr int32_t kCpNetworkHold = 5;
constexpr int32_t kCpReasonDeflect = 5;
constexpr int32_t kCpReasonRcf = 13;
constexpr int32_t kCpReasonSerialRinging = 14;
constexpr int32_t kCpNotifyHold = 121;
constexpr int32_t kCpNotifyForwarding = 123;
constexpr int32_t kCpNotifyQueuing = 96;
constexpr int32_t kCpCauseNormal = 2;
constexpr int32_t kCpNetworkCause = 4;
constexpr int32_t kCpOndDevice = 1;
constexpr int32_t kCpHuntAgentOnd = 3;
constexpr int32_t kCpNetworkParty1 = 4;
constexpr int32_t kCpNetworkParty2 = 5;
constexpr uint64_t kCpInd3OndBSide = 0x4000;
constexpr size_t kCpCompared = 128;
// The network forwarding after a transfer is this code base's bit 22 of the
// second flag word.
constexpr uint64_t kCpNwForwardAfterTransfer = CSTA2_NO_DIVERTED_BEFORE_TRANSFERRED;

struct sCpInput
{
    const cUceProgress* progress = nullptr;
    bool hasSync = false;
    sSynchronizationData sync{};  // the partner's, as the far side sees it (zero without)
    bool hasDisplay = false;
    sUceDisplayInfo display{};  // item 5: the new party
};

const cUceCmsInfo* cpMessage()
{
    if (!UceCurrentMsg || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return nullptr;
    return reinterpret_cast<const cUceCmsInfo*>(UceCurrentMsg);
}

// The message's PROGRESS and its items; false (traced by the caller's
// texts) when it is no PROGRESS information or carries none.
bool cpRead(const char* handler, sCpInput& in)
{
    const cUceCmsInfo* cms = cpMessage();
    if (!cms || cms->m_indication != kCpIndicationProgressB)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Not a valid Progress Message.", handler);
        return false;
    }
    uint32_t length = 0;
    const void* item = encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_MESSAGE, cms->m_items, &length);
    if (!item || length < cUceProgress::kPduLengthOffset)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: No encapsulated data in Progress.", handler);
        return false;
    }
    // The item's copy: the message as received, within its length.
    static cUceProgress progress;
    std::memset(static_cast<void*>(&progress), 0, sizeof progress);
    std::memcpy(static_cast<void*>(&progress), item, length < sizeof progress ? length : sizeof progress);
    in.progress = &progress;
    const void* sync = encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_SYNC_DATA, cms->m_items, &length);
    if (sync && length >= sizeof(sSynchronizationData))
    {
        sSynchronizationData raw;
        std::memcpy(static_cast<void*>(&raw), sync, sizeof raw);
        svcUtility::applyDisplayExceptions(raw, g_pCstaSvcCtx->m_remoteSide, in.sync);
        in.hasSync = true;
    }
    const void* display = encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_DISPLAY_1, cms->m_items, &length);
    if (display && length >= sizeof(sUceDisplayInfo))
    {
        std::memcpy(static_cast<void*>(&in.display), display, sizeof in.display);
        in.hasDisplay = true;
    }
    return true;
}

// The sync copy's displays formatted into `role` (kept when that fails).
void cpSyncDisplay(sCstaaPcSpecificData& side, const sCpInput& in, int32_t role)
{
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(in.sync.internalDisplay, true, side.m_localSide, true, formatted))
        side.m_device[role].m_display = formatted;
}

void cpDisplayInto(sCstaaPcSpecificData& side, const sUceDisplayInfo& display, int32_t role)
{
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(display, false, side.m_localSide, true, formatted))
        side.m_device[role].m_display = formatted;
}

// The new destination's display: the sync copy's internal display with the
// message's redirection number and name, or both empty.
sUceDisplayInfo cpRedirectionDisplay(const sCpInput& in, bool takeRedirection)
{
    sUceDisplayInfo display = in.sync.internalDisplay;
    if (!in.hasSync)
        std::memset(static_cast<void*>(&display), 0, sizeof display);
    if (takeRedirection)
    {
        display.m_number.m_numInfo = in.progress->m_redirectingParty.m_numInfo;
        display.m_name = in.progress->m_redirectingParty.m_nameInfo;
    }
    else
    {
        std::memset(static_cast<void*>(&display.m_number.m_numInfo), 0, sizeof display.m_number.m_numInfo);
        std::memset(static_cast<void*>(&display.m_name), 0, sizeof display.m_name);
        display.m_number.m_numInfo.m_outOfArea = 1;
        display.m_name.m_outOfArea = 1;
    }
    return display;
}

bool cpExternalOnd(const cUceProgress& progress)
{
    return hasParam(progress, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
           (progress.m_bitwiseData & UCE_PROGRESS_BITS_EXTERNAL_OND_FWD);
}

void cpSyncOnd(sCstaaPcSpecificData& side, const sCpInput& in, int32_t role)
{
    const int32_t type = in.sync.associatedDevice.m_type;
    if (type == kCpOndDevice || type == kCpHuntAgentOnd)
        CstaSetOndDeviceInDeviceRole(role, &in.sync.associatedDevice);
    else
        CstaClearOndDeviceFromDeviceRole(role);
    if (std::string(side.m_device[role].getDnUri(false)).compare(0, kCpCompared,
                                                              std::string(side.m_device[CSTA_ROUTING_DEVICE].getDnUri(false)),
                                                              0, kCpCompared) == 0)
        side.m_device[CSTA_ROUTING_DEVICE].m_display = side.m_device[role].m_display;
}

std::string cpSrMainDn(const sCstaaPcSpecificData& side)
{
    cMsgSubDn dn;
    std::memcpy(static_cast<void*>(&dn), side.m_SRMainDeviceInfo, sizeof dn);
    return std::string(dn.getDn());
}

void cpSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessCMSInfoProgressB: %s not sent.", what);
}

// Steps of a forwarded progress; false when remote call forwarding ended
// the handling.
bool cpForwarded(sCstaaPcSpecificData& side, const sCpInput& in)
{
    const cUceProgress& progress = *in.progress;
    side.m_flags |= CSTA_FORWARD_IN_PROGRESS;
    int32_t reason = 0;
    if (hasParam(progress, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION))
    {
        reason = progress.m_redirectingReason;
        // The side's redirection cause is kept in m_forwardType.
        side.m_forwardType = side.m_currentCstaCause = CstaRedirReasonToCstaCause(reason);
        if (reason == kCpReasonSerialRinging)
            side.m_flags = (side.m_flags & ~CSTA_FORWARD_IN_PROGRESS) | CSTA_SERRING_IN_PROGRESS;
    }
    CstaPrintContextFlags();
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    if (cpExternalOnd(progress))
    {
        if ((reason == kCpReasonSerialRinging || (reason != kCpReasonDeflect && !cpSrMainDn(side).empty())) &&
            in.hasDisplay)
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, in.display.m_number, nullptr, false);
            sUceDisplayInfo shown;
            svcUtility::applyDisplayExceptions(in.display, side.m_remoteSide, shown);
            cpDisplayInto(side, shown, CSTA_ACTIVE);
        }
        const sCisDisplayInfo& called = side.m_device[CSTA_ORIG_CALLED].m_display;
        if (!called.m_numberPresent && !called.m_namePresent)
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_ACTIVE);
        if (reason == kCpReasonRcf)
        {
            cMsgPubDn active{};
            active.setDn(std::string(side.m_device[CSTA_ACTIVE].getDnUri(false)));
            sSvcDnUri target{};
            if (!CstaGetRCFtarget(active, target))
                return false;
            side.m_flags |= CSTA_RCF_CALL;
            CstaPrintContextFlags();
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_ACTIVE);
            CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_ACTIVE);
            XLA::XlaTransReplyMsg reply{};
            sUceDisplayInfo display;
            display.init();
            const int rc = CstaTranslateDNForFQN(target.m_dnUri, reply, display, false, CSTA_LAST_DEVICE);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, display.m_number, nullptr, false);
            if (rc == 0 && reply.m_returnCode == XLA::XLA_RC_SUCCESS)
                cpDisplayInto(side, display, CSTA_NEW_DESTINATION);
            CstaSetDeviceInfo(side.m_remoteParty, CSTA_NEW_DESTINATION);
            return false;
        }
        if (in.hasSync)
        {
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, &in.sync);
            cpSyncDisplay(side, in, CSTA_NEW_DESTINATION);
            cpSyncOnd(side, in, CSTA_NEW_DESTINATION);
        }
    }
    else
    {
        if (in.hasSync)
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, &in.sync);
            cpSyncDisplay(side, in, CSTA_ACTIVE);
        }
        const sUceDisplayInfo display =
            cpRedirectionDisplay(in, hasParam(progress, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER));
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, display.m_number, nullptr, false);
        cpDisplayInto(side, display, CSTA_NEW_DESTINATION);
        if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
            side.m_flags2 |= kCpNwForwardAfterTransfer;
        CstaPrintContextFlags();
    }
    if (side.m_localSide == 1)
        CstaUpdateCallingDevice(CSTA_B_PARTY);
    const int32_t state = CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    if ((side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) && !(side.m_flags & CSTA_TRANSFERRED_EVENT_SENT))
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCMSInfoProgressB: no DIVERTED before the TRANSFERRED of the handover.");
    else
    {
        bool serialEnded = false;
        const std::string activeDn(side.m_device[CSTA_ACTIVE].getDnUri(false));
        if (reason == kCpReasonSerialRinging && cpSrMainDn(side).empty())
        {
            cMsgSubDn main{};
            main.setDn(activeDn);
            std::memcpy(side.m_SRMainDeviceInfo, &main, sizeof main);
            std::memcpy(side.m_SRMainDeviceInfo + sizeof main, &side.m_device[CSTA_ACTIVE].m_display,
                        sizeof side.m_device[CSTA_ACTIVE].m_display);
        }
        else if (reason != kCpReasonSerialRinging && !cpSrMainDn(side).empty() && cpSrMainDn(side) == activeDn)
        {
            std::memset(side.m_SRMainDeviceInfo, 0, sizeof side.m_SRMainDeviceInfo);
            CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
            serialEnded = true;
        }
        if ((side.m_flags & CSTA_SERRING_IN_PROGRESS) || !cpSrMainDn(side).empty())
        {
            CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
            cCstaEvtDivertedForSR diverted(side.m_remoteSide);
            cpSend(diverted, state, "DIVERTED");
        }
        else
        {
            if (!serialEnded)
                CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
            cCstaEvtDiverted diverted(side.m_remoteSide, side.m_localSide);
            cpSend(diverted, state, "DIVERTED");
        }
    }
    if (side.m_flags & CSTA_MLHG_CALL)
    {
        if (!side.m_device[CSTA_NEW_DESTINATION].OND.isNull())
            CstaUpdateHGDevicesOfCMS(side.m_device[CSTA_NEW_DESTINATION], side.m_device[CSTA_NEW_DESTINATION]);
        else
            // The partner has no OND: the new destination and the other
            // party both show the routing device.
            CstaUpdateHGDevicesOfCMS(side.m_device[CSTA_ROUTING_DEVICE], side.m_device[CSTA_ROUTING_DEVICE]);
    }
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
        (void)CstaSendNwReachedIfNeeded();
    side.m_flags &= ~CSTA_NW_REACHED;
    CstaPrintContextFlags();
    return true;
}
}  // namespace

void CstaProcessCMSInfoProgressB()
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return;
    sCstaaPcSpecificData& side = *sidePtr;
    auto in = std::make_unique<sCpInput>();
    if (!cpRead("CstaProcessCMSInfoProgressB", *in))
        return;
    const cUceProgress& progress = *in->progress;
    if (CstaSendNwReachedIfNeeded())
        side.m_currentCstaCause = CstaGetNetworkCause(kCpNetworkCause);
    if (progress.m_eventType == kCpForwarded && !cpForwarded(side, *in))
        return;
    sAssociatedDevice far{};
    const bool networkParty = UceRWcontext->getAssociatedDevice(far, side.m_remoteSide) == 0 &&
                              (far.m_type == kCpNetworkParty1 || far.m_type == kCpNetworkParty2);
    if (progress.m_eventType == kCpRinging && (side.m_flags & CSTA_FORWARD_IN_PROGRESS) &&
        !(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !networkParty)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        const bool displayed = hasParam(progress, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        if (side.m_flags & CSTA_NW_REACHED)
            CstaCheckForNWDiversion(displayed, &progress.m_displayInfo, CSTA_B_PARTY);
        else
            CstaStoreFormattedDisplayConsiderONS(side.m_remoteParty, &progress.m_displayInfo, displayed);
        cCstaEvtDelivered delivered(side.m_remoteSide);
        cpSend(delivered, CSTA_STATE_CONNECTED, "DELIVERED");
        side.m_flags &= ~CSTA_FORWARD_IN_PROGRESS;
        CstaPrintContextFlags();
    }
    const bool notified = hasParam(progress, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
    const int32_t notice = notified ? progress.m_notificationIndicator : -1;
    if (progress.m_eventType == kCpNetworkHold || notice == kCpNotifyHold)
    {
        side.m_currentCstaCause = kCpCauseNormal;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        {
            cCstaEvtEstablished established(1, side.m_localSide);
            cpSend(established, CSTA_STATE_CONNECTED, "ESTABLISHED");
        }
        side.m_currentCstaCause = CstaGetNetworkCause(kCpNetworkCause);
        cCstaEvtHeld held(1, side.m_localSide);
        cpSend(held, CSTA_STATE_CONNECTED, "HELD");
    }
    else if (notice == kCpNotifyForwarding)
    {
        side.m_currentCstaCause = CstaGetNetworkCause(kCpNetworkCause);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side.m_localSide);
        cpSend(diverted, CSTA_STATE_CONNECTED, "DIVERTED");
    }
    else if (notice == kCpNotifyQueuing)
    {
        side.m_currentCstaCause = CstaGetNetworkCause(kCpNetworkCause);
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        cCstaEvtQueued queued(1);
        cpSend(queued, CSTA_STATE_CONNECTED, "QUEUED");
    }
}

void CstaProcessCMSInfoProgressBforD1()
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return;
    sCstaaPcSpecificData& side = *sidePtr;
    auto in = std::make_unique<sCpInput>();
    if (!cpRead("CstaProcessCMSInfoProgressBforD1", *in))
        return;
    const cUceProgress& progress = *in->progress;
    const int32_t reason =
        hasParam(progress, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION) ? progress.m_redirectingReason : 0;
    if (cpExternalOnd(progress))
    {
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, side.m_remoteParty);
        if (reason == kCpReasonRcf)
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, side.m_remoteParty);
        if (in->hasSync)
        {
            CstaSetDeviceInfo(side.m_remoteParty, &in->sync);
            cpSyncDisplay(side, *in, side.m_remoteParty);
            cpSyncOnd(side, *in, side.m_remoteParty);
        }
        return;
    }
    if (in->hasSync)
    {
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, &in->sync);
        cpSyncDisplay(side, *in, CSTA_LAST_REDIRECTING);
    }
    const bool take = hasParam(progress, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER) &&
                      !UceRWcontext->checkStatusIndication3(kCpInd3OndBSide);
    const sUceDisplayInfo display = cpRedirectionDisplay(*in, take);
    CstaSetDeviceInfo(side.m_remoteParty, display.m_number, nullptr, false);
    cpDisplayInto(side, display, side.m_remoteParty);
}
