// The call pick-up reports of the call-management service: which of the two
// calls of a pick-up the side follows, the events each side reports, and
// where it goes.
#include <cstring>
#include <string>

#include "CstaCallId.h"
#include "CstaCallPickup.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaHold.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "CstaEnums.h"
#include "SvcFormattedDisplay.h"
#include "UceCmsInfo.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
// Follows a call pick-up for one half call in two steps, success and completion, with flags, cause
// and device roles in g_pCstaSvcCtx carrying the state between them. The success step sorts the
// side into picker, losing party or staying party, tested in that order, fills the roles and sends
// the first events. Picker and staying party then wait in CSTA_WAIT_CPU_COMPLETE, while a losing
// party goes to CSTA_IDLE. The completion step relies on CSTA_NEW_DESTINATION as the success step
// left it and reports the established call. Roles are copied from one another, so the order of the
// assignments matters.
constexpr const char* kSrc = "cstaInfoFunctions";

constexpr int32_t kCpuCauseCallPickup = 14;
// Doubles as a marker between the two steps: cpuStayingParty stores it, and the completion step
// keeps it instead of writing the pick-up cause again.
constexpr int32_t kCpuCauseNetworkReached = 4;
constexpr int32_t kCpuRinging = 0;
constexpr int32_t kCpuHeld = 1;
constexpr int32_t kCpuParked = 2;
constexpr uint64_t kCpuInd3CallAnswered = 0x40;
constexpr int32_t kCpuTransferD2 = 2;

std::string cpuRoleText(int32_t role) { return std::string(g_pCstaSvcCtx->m_device[role].getDnUri(false)); }

// The formatted display, copied into the role only when it could be made.
void cpuSetDisplay(int32_t role, bool formatted, const sCisDisplayInfo& display)
{
    // On failure the role keeps the display it already had, so callers may pass a half-filled
    // structure together with false.
    if (formatted)
        g_pCstaSvcCtx->m_device[role].m_display = display;
}

// The display that the party of call side `side` is shown of its partner:
// the other call side's internal display (the side's own is its own
// party's identity).
void cpuDisplayForSide(int32_t role, int32_t side)
{
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo out;
    // For side 0 this reads the display of side 1 (1 - 0) and formats it for side 0. If the read
    // fails, the formatting is skipped and the role stays as it was.
    const bool ok = UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(1 - side)) &&
                    svcUtility::getFormattedDisplay(internal, true, side, true, out);
    cpuSetDisplay(role, ok, out);
}

void cpuFillFromSide(int32_t role, int32_t side)
{
    CstaSetDeviceInfoFromSide(role, side);
    CstaSetKeyIdFromUceContext(role, side);
}

void cpuAssociatedOnd(int32_t side)
{
    sAssociatedDevice device;
    device.init();
    // Both tests are needed: a device may be associated without being a one-number device, and
    // then the role gets no such data.
    if (UceRWcontext->getAssociatedDevice(device, static_cast<uceModelID_t>(side)) != 0 && device.isOnd())
        CstaSetOndDeviceInDeviceRole(CSTA_NEW_DESTINATION, &device);
}

cMsgSubDn cpuSubDn(std::string_view text)
{
    cMsgSubDn dn{};
    dn.setDn(text);
    return dn;
}

void cpuDiverted(int32_t subject, int32_t state)
{
    // The callers fill the new destination and CSTA_ACTIVE first. The subject is the call side
    // that leaves, which need not be the local side: a staying party passes its remote side.
    cCstaEvtDiverted diverted(subject, g_pCstaSvcCtx->m_localSide);
    diverted.sendCstaEventMsg(state);
}

// The side of the picked call whose device loses the call, or -1 when this
// side follows the party that stays.
int cpuLosingParty(const sCstaCPUSuccessData& data)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    // A ringing call is lost only by the B side in CSTA_DELIVERED whose answered bit 0x40 is still
    // clear. If one of these tests fails, the held case below is tried and then the side counts as
    // staying.
    if (data.m_cpuCallType == kCpuRinging && side.m_localSide == 1 && side.m_currentState == CSTA_DELIVERED &&
        !UceRWcontext->checkStatusIndication3(kCpuInd3CallAnswered))
    {
        // With a parallel hunt the hunt group mark survives the pick-up; otherwise the call no
        // longer counts as a hunt group call.
        if (!data.m_parallelHunt)
            side.m_flags &= ~CSTA_MLHG_CALL;
        cpuFillFromSide(CSTA_NEW_DESTINATION, 1);
        sUceDisplayInfo internal;
        sUceDisplayInfo external;
        internal.init();
        external.init();
        UceRWcontext->getInternalDisplay(internal, 1);
        UceRWcontext->getExternalDisplay(external, 1);
        const cMsgSubDn number = cpuSubDn(side.m_device[CSTA_B_PARTY].deviceID.getDn());
        sCisDisplayInfo out;
        // The external display is tried only when the internal one cannot be formatted.
        // cpuSetDisplay takes the result by reference, so it sees what the formatting wrote while
        // the arguments were evaluated.
        cpuSetDisplay(CSTA_NEW_DESTINATION, svcUtility::getFormattedDisplay(&internal, number, out, true) ||
                                                svcUtility::getFormattedDisplay(&external, number, out, true),
                      out);
        cpuAssociatedOnd(1);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cpuDiverted(1, CSTA_STATE_NULL);
        return CSTA_IDLE;
    }
    const std::string pickedFrom(data.m_pickedFromDn.getDn());
    // A held call is lost by the holding side whose own address matches the picked-from number.
    // Both texts are cut to 128 characters, so a longer address is compared by its beginning
    // alone.
    if (data.m_cpuCallType == kCpuHeld && side.m_currentState == CSTA_HOLDING &&
        pickedFrom.substr(0, 128) == cpuRoleText(side.m_localParty).substr(0, 128))
    {
        cMsgSubDn selected{};
        // Without a selected number the device and key of the role are left alone, but the display
        // and one-number data below are still attempted.
        if (UceRWcontext->getSelectedDn(selected, static_cast<uceModelID_t>(side.m_localSide)))
        {
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, selected, nullptr, nullptr);
            CstaSetKeyIdFromUceContext(CSTA_NEW_DESTINATION, side.m_localSide);
        }
        sUceDisplayInfo internal;
        internal.init();
        UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(side.m_localSide));
        sCisDisplayInfo out;
        cpuSetDisplay(CSTA_NEW_DESTINATION,
                      svcUtility::getFormattedDisplay(&internal, cpuSubDn(cpuRoleText(side.m_localParty)), out, false),
                      out);
        cpuAssociatedOnd(side.m_localSide);
        CstaUpdateCallingDevice(side.m_remoteParty);
        // Copied after the new destination has its device, display and one-number data, because
        // the role is taken over as it stands at this point.
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_NEW_DESTINATION);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        cpuDiverted(side.m_localSide, CSTA_STATE_NULL);
        return CSTA_IDLE;
    }
    // Tells the caller that the side does not lose the call; other results of this method are
    // states to enter.
    return -1;
}

// The party of the picked call that stays: the picker is its new partner.
int cpuStayingParty(const sCstaCPUSuccessData& data)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    // B is the default active party. The branches below replace it with A where the local side is
    // 1, except for a ringing call outside device 2.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    if (data.m_cpuCallType == kCpuRinging)
    {
        if (!data.m_parallelHunt)
            side.m_flags &= ~CSTA_MLHG_CALL;
        // On the B side at device 2 the picker is found on side 0, so device, display and
        // one-number data come from there. In the other ringing cases it is on side 1.
        if (side.m_localSide == 1 && CstaGetDeviceId() == kCpuTransferD2)
        {
            cpuFillFromSide(CSTA_NEW_DESTINATION, 0);
            cpuDisplayForSide(CSTA_NEW_DESTINATION, 1);
            cpuAssociatedOnd(0);
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        }
        else
        {
            cpuFillFromSide(CSTA_NEW_DESTINATION, 1);
            cpuDisplayForSide(CSTA_NEW_DESTINATION, 0);
            cpuAssociatedOnd(1);
        }
    }
    else
    {
        // For held and parked calls the picker has taken the partner's place, so its data is read
        // from the remote side, whichever number that has.
        cpuFillFromSide(CSTA_NEW_DESTINATION, side.m_remoteSide);
        cpuDisplayForSide(CSTA_NEW_DESTINATION, side.m_localSide);
        cpuAssociatedOnd(side.m_remoteSide);
        if (data.m_cpuCallType == kCpuHeld)
        {
            CstaUpdateCallingDevice(side.m_localParty);
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_NEW_DESTINATION);
        }
        if (side.m_localSide == 1)
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    }
    // The connection state in the event describes the local side: it stays on hold if it was
    // holding the call when its partner was replaced.
    const bool holding = side.m_localSide == 0 ? CstaIsAHolding() : CstaIsBHolding();
    cpuDiverted(side.m_remoteSide, holding ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED);
    // Must come before the block below, which overwrites CSTA_ACTIVE with the new destination.
    // Swapping them would record the picker as the redirecting party.
    CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_ACTIVE);
    // Network reached is reported for a pick-up from elsewhere only, either by the A side while
    // the call is delivered or at device 2 while transferring.
    if (!data.m_localPickup && ((side.m_localSide == 0 && side.m_currentState == CSTA_DELIVERED) ||
                                (CstaGetDeviceId() == kCpuTransferD2 && side.m_currentState == CSTA_TRANSFERRING)))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_NEW_DESTINATION);
        cCstaEvtNetworkReached reached(side.m_remoteSide);
        reached.sendCstaEventMsg(CSTA_STATE_CONNECTED);
        side.m_flags |= CSTA_NW_REACHED;
        // Set after both events have gone out. The completion step finds 4 here and leaves it in
        // place.
        side.m_currentCstaCause = kCpuCauseNetworkReached;
    }
    CstaPrintContextFlags();
    return CSTA_WAIT_CPU_COMPLETE;
}

// The picker's own call.
int cpuPicker(const sCstaCPUSuccessData& data)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    const cMsgSubDn pickedFrom = cpuSubDn(data.m_pickedFromDn.getDn());
    if (!data.m_localPickup)
    {
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, pickedFrom, nullptr, nullptr);
        sUceDisplayInfo display = data.m_pickedFromDisplay;
        // The picked-from number fills a display that carries none, so the formatting has a number
        // to work with. The change is made on a copy, as the message data is const.
        if (display.m_number.m_numInfo.m_number.isNull())
            display.m_number.m_numInfo.m_number.setDn(data.m_pickedFromDn.getDn());
        sCisDisplayInfo out;
        cpuSetDisplay(CSTA_LAST_REDIRECTING,
                      svcUtility::getFormattedDisplay(&display, cpuSubDn(cpuRoleText(CSTA_A_PARTY)), out, false), out);
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_LAST_REDIRECTING);
    }
    else if (data.m_cpuCallType == kCpuHeld)
    {
        // For a held call picked up locally the originally called device is the picker itself,
        // while the picked-from party becomes the redirecting one.
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_A_PARTY);
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, pickedFrom, nullptr, nullptr);
        svcUtility::getFormattedDisplay(data.m_pickedFromDisplay, false, 0, true,
                                        side.m_device[CSTA_LAST_REDIRECTING].m_display);
    }
    else if (data.m_cpuCallType == kCpuParked)
    {
        // A parked call is described by its park slot, which serves as both the originally called
        // and the last redirecting device.
        CstaSetParkSlotDeviceInfo(CSTA_ORIG_CALLED, data.m_pickedFromDn);
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_ORIG_CALLED);
    }
    else
    {
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, pickedFrom, nullptr, nullptr);
        sCisDisplayInfo out;
        cpuSetDisplay(CSTA_LAST_REDIRECTING, svcUtility::getFormattedDisplay(data.m_pickedFromDisplay, false, 0, true, out),
                      out);
        // In a parallel hunt the hunt group was called, not the member that rang. The group
        // therefore becomes routing device and originally called device, and borrows the display
        // of the picked-from party.
        if (data.m_parallelHunt)
        {
            side.m_flags |= CSTA_MLHG_CALL;
            CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, data.m_huntGroupDn, nullptr, nullptr);
            side.m_device[CSTA_ROUTING_DEVICE].m_display = side.m_device[CSTA_LAST_REDIRECTING].m_display;
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_ROUTING_DEVICE);
        }
        else
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_LAST_REDIRECTING);
        if (data.m_pickedFromAssocDevice.isOnd())
            CstaSetOndDeviceInDeviceRole(CSTA_LAST_REDIRECTING, &data.m_pickedFromAssocDevice);
    }
    // The picker is side 0 here, as the entry method checks, so its new partner is read from side
    // 1 and shown as side 0 sees it.
    cpuFillFromSide(CSTA_NEW_DESTINATION, 1);
    cpuDisplayForSide(CSTA_NEW_DESTINATION, 0);
    // A directed pick-up skips the cleared event. Its flag must still be set here; the completion
    // step removes it.
    if (!(side.m_flags & CSTA_DIRECTEDPICKUPCALL))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        cCstaEvtConnectionCleared cleared(0, side.m_localSide);
        cleared.sendCstaEventMsg(CSTA_STATE_NULL);
    }
    // From now on the partner found above stands as both B party and calling device, which the
    // completion step uses for the established event.
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_NEW_DESTINATION);
    CstaSetDeviceInfo(CSTA_CALLING, CSTA_NEW_DESTINATION);
    CstaPrintContextFlags();
    return CSTA_WAIT_CPU_COMPLETE;
}
}  // namespace

int CstaProcessCSTAInfoCPUSuccess(const sCstaCPUSuccessData* data, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!data || !side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    // Stored before the type is checked, so an unknown type returns without a state change but
    // with the cause already at 14.
    side->m_currentCstaCause = kCpuCauseCallPickup;
    switch (data->m_cpuCallType)
    {
    case kCpuRinging: side->m_flags |= CSTA_CALL_PICKUP; break;
    case kCpuHeld:
    case kCpuParked: break;
    default:
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessCSTAInfoCPUSuccess: Wrong CPU Call Type!");
        return CSTA_NO_STATE_CHANGE;
    }
    // The picker is recognised by the state in which it started its own call. This has to be
    // tested first, since cpuStayingParty accepts whatever is left over.
    if (side->m_localSide == 0 && side->m_currentState == CSTA_A_SVC_INITIATED)
        return cpuPicker(*data);
    const int losing = cpuLosingParty(*data);
    return losing != -1 ? losing : cpuStayingParty(*data);
}

int CstaProcessCSTAInfoCPUComplete(const sCstaCPUCompleteData* data, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!data || !side || !common)
        return CSTA_NO_STATE_CHANGE;
    // If the success step reported network reached, the cause stays 4; a cause of 8, for example,
    // becomes 14.
    if (side->m_currentCstaCause != kCpuCauseNetworkReached)
        side->m_currentCstaCause = kCpuCauseCallPickup;
    // A failed renegotiation is traced and nothing more: the call is still reported as
    // established.
    if (!data->m_mediaRenegotiationOk)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCSTAInfoCPUComplete: Media renegotiation after the call pickup has failed. "
                                    "In FRN3446, we ignore the failure.");
    side->m_flags &= ~(CSTA_DIRECTEDPICKUPCALL | CSTA_CALL_PICKUP);
    CstaPrintContextFlags();
    // The success step moved the picker into the waiting state, so its starting state is now the
    // previous one. The current state would no longer tell picker and partner apart.
    const bool picker = side->m_localSide == 0 && side->m_previousState == CSTA_A_SVC_INITIATED;
    if (picker)
    {
        if (data->m_localPickup)
        {
            // The call id of the call-management context, when the current
            // message is that service's information.
            const auto* message = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
            sCommonContextId id{};
            // The length must cover the whole id. If the message is shorter or absent, the id
            // stays zeroed, its first name character is 0, and the reported call id is left
            // unchanged with a warning.
            if (message && UceCurrentMsglen >= offsetof(cUceCmsInfo, m_cmsContextId) + sizeof id)
                std::memcpy(&id, message + offsetof(cUceCmsInfo, m_cmsContextId), sizeof id);
            if (id.contextName[0] != 0)
                common->m_reportedCallId = id;
            else
                CSTA_FAIL(CSTA_LVL_WARN, "CstaProcessCSTAInfoCPUComplete: Could not retrieve reportedcallID from CMS context");
        }
        else
            common->m_reportedCallId = CstaGenerateCallId(common->m_reportedCallId);
        CstaCheckIfOriginatedFromNetwork();
        if (data->m_hasNetworkCalledDn)
            common->m_networkCalledDevice = data->m_networkCalledDn;
        // After a transfer the established event and the reset of the answer flags are left out
        // here, but the call id and the network called device are already stored.
        if (data->m_cpuAfterTransfer)
            return CSTA_ANSWERED_WAIT_FOR_MEDIA;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        cCstaEvtEstablished established(0, side->m_localSide);
        established.sendCstaEventMsg(CSTA_STATE_CONNECTED);
        CstaResetFlagsUponAnswer();
    }
    else
    {
        // Done before the early return, so the picker replaces the old partner even when the media
        // is still awaited.
        CstaSetDeviceInfo(side->m_remoteParty, CSTA_NEW_DESTINATION);
        if (data->m_cpuAfterTransfer)
            return CSTA_ANSWERED_WAIT_FOR_MEDIA;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_NEW_DESTINATION);
        cCstaEvtEstablished established(side->m_remoteSide, side->m_localSide);
        established.sendCstaEventMsg(CSTA_STATE_CONNECTED);
        CstaResetFlagsUponAnswer();
    }
    if (!data->m_heldAfterPickup)
        return CSTA_ESTABLISHED;
    // The established event is followed by a held event whose subject is the partner, and the
    // picker enters CSTA_HELD.
    if (picker)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side->m_remoteParty);
        cCstaEvtHeld held(side->m_remoteSide, side->m_localSide);
        held.sendCstaEventMsg(CSTA_STATE_CONNECTED);
        return CSTA_HELD;
    }
    // The staying party is itself the holder. It returns to the state it had before waiting for
    // the completion, so a side that was holding goes back to holding.
    if (side->m_currentState == CSTA_WAIT_CPU_COMPLETE)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side->m_localParty);
        cCstaEvtHeld held(side->m_localSide, side->m_localSide);
        held.sendCstaEventMsg(CSTA_STATE_HOLD);
        return side->m_previousState;
    }
    return CSTA_NO_STATE_CHANGE;
}
