// A PROGRESS from the B side as the calling side reports it, and a further
// SETUP of the call towards a new destination.
#include <algorithm>
#include <cstring>
#include <string>

#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaConferenceRequests.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SvcCalledNumber.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "src/cstaProcessingFunctions";

// Event types compared with m_eventType. Forwarded (2) and ringing (1) exclude each other within
// one message, so a forwarding and the ringing that completes it are handled in two separate
// calls, linked by CSTA_FORWARD_IN_PROGRESS.
constexpr int32_t kPgRinging = 1;
constexpr int32_t kPgForwarded = 2;
constexpr int32_t kPgHoldBeforeAnswer = 5;
// Values of m_notificationIndicator. They are compared only when
// UCE_MSGPARAM_NOTIFICATION_INDICATOR is present in the message.
constexpr int32_t kPgNotifyRemoteHold = 0x79;
constexpr int32_t kPgNotifyDiverting = 0x7B;
constexpr int32_t kPgNotifyWaiting = 0x60;
constexpr uint64_t kPgReraisedByInta = 1ull << 10;  // fifth indicator word
constexpr uint8_t kPgActiveIsNewDestination = 0x4;  // one-number indicators
// Redirecting reasons carried in the PROGRESS itself. Reason 0, the start value in the handler,
// matches none of them, so a message without a redirection notification takes the general
// branches.
constexpr int32_t kPgReasonDeflectToOnd = 5;
constexpr int32_t kPgReasonRcf = 13;
constexpr int32_t kPgReasonSerialRinging = 14;
constexpr int32_t kPgReasonHuntAgent = 18;
// These two reasons are looked up in the redirecting info of a buffered RELEASE, not in the
// PROGRESS, so their numbers must not be mixed with the reasons above.
constexpr int32_t kPgDssDeflect1 = 7;
constexpr int32_t kPgDssDeflect2 = 8;
constexpr int32_t kPgCausePickup = 14;
constexpr int32_t kPgCauseDistributed = 28;
constexpr int32_t kPgCauseNoDiverted = 31;
constexpr int32_t kPgCauseNormal = 2;
constexpr int32_t kPgNetworkCause = 4;
// Bit for checkStatusIndication, while the two constants below are bits for
// checkStatusIndication3. They belong to different indicator words and are not interchangeable.
constexpr uint64_t kPgInd1ReroutingToOnd = 1ull << 39;
constexpr uint64_t kPgInd3OndASide = 0x2000;
constexpr uint64_t kPgInd3OndBSide = 0x4000;
constexpr uint64_t kPgSerialRinging = CSTA_SERRING_IN_PROGRESS;

std::string pgAddress(const sCstaDeviceInfo& d) { return std::string(d.getDnUri(false)); }
std::string pgOnd(const sOndGenericAddressElement& ond)
{
    // Room for 128 characters and the terminator, which is why OND comparisons elsewhere use a
    // length of 128. The buffer starts zeroed, so the result is an empty string if nothing is
    // written.
    char text[129] = {};
    ond.getDnUri(text, sizeof text);
    return text;
}
// Compares at most the first n characters. With n = 16, two addresses that differ only from the
// 17th character on count as the same, and two empty strings are equal too.
bool pgSame(const std::string& a, const std::string& b, size_t n) { return a.substr(0, n) == b.substr(0, n); }

// The formatted display that the calling side (model 0) is shown: the called
// side's internal display (the calling side's own is the caller's identity).
bool pgSideDisplay(sCisDisplayInfo& out)
{
    sUceDisplayInfo internal;
    internal.init();
    // A zero result means that there is no display. The callers then leave the display that the
    // device role already holds.
    if (UceRWcontext->getInternalDisplay(internal, 1) == 0)
        return false;
    return svcUtility::getFormattedDisplay(internal, true, 0, true, out);
}

// Sends the DIVERTED event in one of two forms. The serial-ringing form first clears the network
// interface device; the ordinary form also gets the local side. A failed send is only logged, and
// the caller carries on as if it had succeeded.
void pgDiverted(sCstaaPcSpecificData& side, bool serial)
{
    if (serial)
    {
        CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
        cCstaEvtDivertedForSR diverted(1);
        if (!diverted.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleProgress: DIVERTED not sent.");
    }
    else
    {
        cCstaEvtDiverted diverted(1, side.m_localSide);
        if (!diverted.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleProgress: DIVERTED not sent.");
    }
}
}  // namespace

// Turns one PROGRESS into CSTA events for the calling side. A forwarding first fills the device
// roles and the cause in the shared context, then sends DIVERTED; a later ringing sends DELIVERED;
// network notifications send ESTABLISHED with HELD, DIVERTED or QUEUED. The return value is the
// next state: CSTA_HELD after a hold, otherwise no change. The message comes from
// CstaGetMsgFromEvent and both parameters are unused.
int CstaAHandleProgress(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    // The cast is unchecked, so the handler must run only while the current event carries a
    // PROGRESS message.
    const auto* progress = static_cast<const cUceProgress*>(CstaGetMsgFromEvent());
    if (!progress)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleProgress: Null Progress Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t eventType = progress->m_eventType;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: eventType=%d.", eventType);
    // This runs before the re-raised check below, so even a PROGRESS that is then ignored ends the
    // intercom attempt and leaves CSTA2_INTERCOMCALL_CLEAR set.
    if (side->m_flags2 & (CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL))
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaAHandleProgress: Intercom call fails; Unset Intercom flags but continue");
        side->m_flags2 &= ~(CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL);
        side->m_flags2 |= CSTA2_INTERCOMCALL_CLEAR;
    }
    // A re-raised PROGRESS stops here, before any event is sent or any device role is changed.
    if (progress->m_processedBy & kPgReraisedByInta)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: Progress re-raised by INTA - Ignore and return");
        return CSTA_NO_STATE_CHANGE;
    }
    const bool ondIndicators = hasParam(*progress, UCE_MSGPARAM_EXT2_BITWISEDATA);
    // The bitwise data is read only if its parameter is present. Below, externalOnd therefore also
    // guarantees that m_bitwiseData may be tested for other bits.
    const bool externalOnd =
        eventType == kPgForwarded && ondIndicators && (progress->m_bitwiseData & UCE_PROGRESS_BITS_EXTERNAL_OND_FWD);
    // The order of the operands matters: CstaSendNwReachedIfNeeded acts as well as answers, and it
    // must not be called for an external OND forwarding without a partner tie leg. The cause set
    // here may still be replaced by the forwarding cause further down.
    if ((!externalOnd || UceRWcontext->hasPartnerTieLeg(1)) && CstaSendNwReachedIfNeeded())
        side->m_currentCstaCause = CstaGetNetworkCause(kPgNetworkCause);
    const bool identityPresent = hasParam(*progress, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    const bool newDestPresent = hasParam(*progress, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER);
    int32_t reason = 0;

    if (CstaGetDeviceId() != CSTA_DEVICE_D1 && eventType == kPgForwarded)
    {
        // The call was forwarded.
        side->m_flags |= CSTA_FORWARD_IN_PROGRESS;
        sAssociatedDevice assoc;
        assoc.init();
        const bool assocRead = UceRWcontext->getAssociatedDevice(assoc, 1) != 0;
        if (hasParam(*progress, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION))
        {
            reason = progress->m_redirectingReason;
            int32_t cause = 0;
            cUceRelease* earlier = nullptr;
            // For this call 0 means success, unlike getInternalDisplay and getAssociatedDevice,
            // where 0 is treated as failure. The pointer is still checked before use. A deflect
            // reason of 7 or 8 in that RELEASE overrides the PROGRESS reason and gives the pickup
            // cause 14.
            if (UceRWcontext->getBufferedReleaseMsg(earlier) == 0 && earlier &&
                hasParam(*earlier, UCE_MSGPARAM_REDIRECTING_INFO) &&
                (earlier->m_redirectingInfo.redirectReason == kPgDssDeflect1 ||
                 earlier->m_redirectingInfo.redirectReason == kPgDssDeflect2))
            {
                cause = kPgCausePickup;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: There is a DSS_INDICATION in the prior release message, "
                                            "set cause to PICKUP");
            }
            else
                cause = CstaRedirReasonToCstaCause(reason);
            if (reason == kPgReasonSerialRinging)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: Serial Ringing in Progress.");
                // Serial ringing replaces the forwarding flag by its own, so the ringing branch
                // further down does not treat the next ringing PROGRESS as the end of a plain
                // forwarding.
                side->m_flags &= ~CSTA_FORWARD_IN_PROGRESS;
                side->m_flags |= kPgSerialRinging;
            }
            // m_forwardType keeps the cause as derived from the reason. The changes to 28 below
            // reach only m_currentCstaCause, so the two fields can differ: for associated type 3
            // the forward type may hold another cause while the current cause is 28.
            side->m_forwardType = cause;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: ForwardType set to cause = %s", CstaCauseIdToStr(cause));
            sSvcDn wifi;
            // The lookup runs only when the new destination and the B party agree in their first
            // 16 characters. wifi has a meaning only if wifiMatch is true, so both uses below test
            // wifiMatch first.
            const bool wifiMatch =
                pgSame(pgAddress(side->m_device[CSTA_NEW_DESTINATION]), pgAddress(side->m_device[CSTA_B_PARTY]), 16) &&
                svcUtility::getOnsMobileWiFiDevice(pgAddress(side->m_device[CSTA_B_PARTY]).c_str(), wifi);
            if (assocRead)
            {
                if (assoc.m_type == 3)
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: FRN3698 Reset cause of distributed for Agent ONDs");
                    cause = kPgCauseDistributed;
                    if (wifiMatch && pgSame(wifi.m_dn, std::string(assoc.m_number.m_numInfo.m_number.getDn()), 16))
                    {
                        side->m_flags |= CSTA_YRVO_AUTOPILOT_HUNT_AGT;
                        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: Setting CSTA_YRVO_AUTOPILOT_HUNT_AGT in A-side ctx");
                    }
                }
                else if ((side->m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT) && wifiMatch &&
                         pgSame(wifi.m_dn, pgOnd(side->m_device[CSTA_ACTIVE].OND), 16))
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: Resetting cause to DISTRIBUTED when deflecting from "
                                                "Yrvo dn to Desk of distr Agt");
                    cause = kPgCauseDistributed;
                }
                // Reached only when the associated device could be read. Otherwise the current
                // cause keeps its earlier value, even though m_forwardType has been updated.
                side->m_currentCstaCause = cause;
            }
        }
        if (externalOnd)
        {
            sUceDisplayInfo redirecting;
            redirecting.init();
            UceRWcontext->getRedirectingParty(redirecting);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: redirectingParty=%s.",
                       std::string(redirecting.m_number.m_numInfo.m_number.getDn()).c_str());
            // For a deflection the B party itself is the active device. Otherwise the active
            // device is the previous new destination or the redirecting party, and its display
            // must be worked out separately.
            if (reason == kPgReasonDeflectToOnd)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: Deflection to OND, ActiveDevice=B_Party.");
                CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            }
            else
            {
                if (progress->m_bitwiseData & kPgActiveIsNewDestination)
                    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_NEW_DESTINATION);
                else
                    CstaSetDeviceInfo(CSTA_ACTIVE, redirecting.m_number, nullptr, false);
                bool displayed = false;
                // For a hunt agent with associated type 2 or 5, the active device shows the
                // redirection number from the message, or else the internal display of the called
                // side. If neither exists, displayed stays false and the general rule below
                // applies.
                if (reason == kPgReasonHuntAgent && assocRead && (assoc.m_type == 2 || assoc.m_type == 5))
                {
                    sCisDisplayInfo formatted{};
                    if (newDestPresent)
                    {
                        side->m_device[CSTA_ACTIVE].m_display = progress->m_redirectingParty;
                        displayed = true;
                    }
                    else if (pgSideDisplay(formatted))
                    {
                        side->m_device[CSTA_ACTIVE].m_display = formatted;
                        displayed = true;
                    }
                }
                if (!displayed)
                {
                    sCisDisplayInfo formatted{};
                    // The identity in the message is used only while the B-side OND indication is
                    // off. With the indication on, or without an identity, the display is
                    // formatted from the redirecting party instead.
                    if (!UceRWcontext->checkStatusIndication3(kPgInd3OndBSide) && identityPresent)
                        side->m_device[CSTA_ACTIVE].m_display = progress->m_displayInfo;
                    else if (svcUtility::getFormattedDisplay(redirecting, false, 0, true, formatted))
                        side->m_device[CSTA_ACTIVE].m_display = formatted;
                }
                // When the active device and the B party have the same address, the active device
                // takes over the OND as well. Serial ringing is left out, so there the OND of the
                // active device stays as it was set above.
                if (pgSame(pgAddress(side->m_device[CSTA_ACTIVE]), pgAddress(side->m_device[CSTA_B_PARTY]), 128) &&
                    reason != kPgReasonSerialRinging)
                {
                    side->m_device[CSTA_ACTIVE].OND = side->m_device[CSTA_B_PARTY].OND;
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: set ACTIVE OND to %s=",
                               pgOnd(side->m_device[CSTA_ACTIVE].OND).c_str());
                }
            }
            CstaTraceDeviceInfoRole_(kSrc, __LINE__, CSTA_ACTIVE);
            CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
            sCisDisplayInfo formatted{};
            // The same choice as for the active device, but here it depends on the A-side OND
            // indication and uses the redirection number, with the called side's internal display
            // as the fallback.
            if (!UceRWcontext->checkStatusIndication3(kPgInd3OndASide) && newDestPresent)
                side->m_device[CSTA_NEW_DESTINATION].m_display = progress->m_redirectingParty;
            else if (pgSideDisplay(formatted))
                side->m_device[CSTA_NEW_DESTINATION].m_display = formatted;
            CstaTraceDeviceInfoRole_(kSrc, __LINE__, CSTA_NEW_DESTINATION);
            CstaSetDeviceInfo(CSTA_ROUTING_DEST, CSTA_NEW_DESTINATION);
            // If the routing device and the new destination are the same device, both must show
            // the same display, so the one just settled is copied across.
            if (pgSame(pgAddress(side->m_device[CSTA_ROUTING_DEVICE]), pgAddress(side->m_device[CSTA_NEW_DESTINATION]), 128))
                side->m_device[CSTA_ROUTING_DEVICE].m_display = side->m_device[CSTA_NEW_DESTINATION].m_display;
            if (reason == kPgReasonRcf)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: RCF in Progress.");
                // An RCF call gets no DIVERTED and leaves the serial-ringing data alone. The
                // active device becomes both the originally called and the last redirecting
                // device, and the B party moves on to the new destination.
                // CSTA_FORWARD_IN_PROGRESS stays set, so a later ringing can still send DELIVERED.
                side->m_flags |= CSTA_RCF_CALL;
                CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_ACTIVE);
                CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_ACTIVE);
                CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_NEW_DESTINATION);
                CstaPrintContextFlags();
                return CSTA_NO_STATE_CHANGE;
            }
        }
        else
        {
            sCisDisplayInfo formatted{};
            // Without an external OND the active device keeps its address and only its display is
            // refreshed.
            if (!UceRWcontext->checkStatusIndication3(kPgInd3OndASide) && identityPresent)
                side->m_device[CSTA_ACTIVE].m_display = progress->m_displayInfo;
            else if (pgSideDisplay(formatted))
                side->m_device[CSTA_ACTIVE].m_display = formatted;
            CstaTraceDeviceInfoRole_(kSrc, __LINE__, CSTA_ACTIVE);
            sUceDisplayInfo record;
            record.init();
            // The internal display serves as a base record. Its number and name are replaced in
            // both branches below, so the old called party cannot appear as the new destination.
            UceRWcontext->getInternalDisplay(record, 1);
            if (newDestPresent)
            {
                record.m_number.m_numInfo = progress->m_redirectingParty.m_numInfo;
                record.m_name = progress->m_redirectingParty.m_nameInfo;
            }
            else
            {
                // Neither number nor name of the new destination is known.
                std::memset(&record.m_number.m_numInfo, 0, sizeof record.m_number.m_numInfo);
                std::memset(&record.m_name, 0, sizeof record.m_name);
                // Marking number and name as out of area tells an unknown destination apart from
                // one whose fields are merely empty.
                record.m_number.m_numInfo.m_outOfArea = 1;
                record.m_name.m_outOfArea = 1;
            }
            // The number is set first and the formatted display second, so a failed formatting
            // still leaves the new number in the role.
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, record.m_number, nullptr, false);
            if (svcUtility::getFormattedDisplay(record, false, 0, true, formatted))
                side->m_device[CSTA_NEW_DESTINATION].m_display = formatted;
            CstaTraceDeviceInfoRole_(kSrc, __LINE__, CSTA_NEW_DESTINATION);
        }
        // No DIVERTED is sent while the call is rerouted to an OND or when the current cause is
        // 31. The test sees the cause after the redirection handling above may have replaced it.
        // When the block is skipped, the serial-ringing main device and CSTA_NW_REACHED also stay
        // unchanged.
        if (!UceRWcontext->checkStatusIndication(kPgInd1ReroutingToOnd) && side->m_currentCstaCause != kPgCauseNoDiverted)
        {
            // The serial-ringing main device lives from its first diversion
            // until a diversion with another reason reaches it again.
            auto* mainDevice = reinterpret_cast<cMsgSubDn*>(side->m_SRMainDeviceInfo);
            const std::string mainDn(mainDevice->getDn());
            const std::string activeDn(side->m_device[CSTA_ACTIVE].deviceID.getDn());
            // Example: a serial-ringing diversion with active device 100 stores 100. Further
            // serial-ringing diversions leave it alone. A diversion with reason 5 and active
            // device 100 clears it, whereas reason 5 with active device 200 does not.
            if (reason == kPgReasonSerialRinging && mainDn.empty())
            {
                mainDevice->setDn(activeDn);
                // The display goes directly behind the number, and the copy is capped at the space
                // left in the buffer.
                std::memcpy(side->m_SRMainDeviceInfo + sizeof(cMsgSubDn), &side->m_device[CSTA_ACTIVE].m_display,
                            std::min(sizeof(sCisDisplayInfo), sizeof side->m_SRMainDeviceInfo - sizeof(cMsgSubDn)));
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: Set m_SRMainDeviceInfo.SR_Main_DeviceID=%s in CSTA SVC "
                                            "context",
                           activeDn.c_str());
            }
            else if (reason != kPgReasonSerialRinging && !mainDn.empty() && mainDn == activeDn)
            {
                std::memset(side->m_SRMainDeviceInfo, 0, sizeof side->m_SRMainDeviceInfo);
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaAHandleProgress: SR has finished routing. Clear m_SRMainDeviceInfo in CSTA SVC context");
            }
            // Evaluated after the update above, so a main device stored just now counts and one
            // just cleared does not. The serial-ringing flag alone is also enough.
            const bool serial = (side->m_flags & kPgSerialRinging) ||
                                std::string(reinterpret_cast<cMsgSubDn*>(side->m_SRMainDeviceInfo)->getDn()).size() > 0;
            pgDiverted(*side, serial);
            // With the flag cleared, the next ringing stores the B party's display through the ONS
            // path instead of checking for a network diversion, unless the flag is set again in
            // between.
            side->m_flags &= ~CSTA_NW_REACHED;
        }
        CstaPrintContextFlags();
    }

    // Acts only on a ringing that completes a forwarding noted by an earlier PROGRESS. Ringing
    // during a blind transfer is left out, and the forwarding flag then remains set.
    if (eventType == kPgRinging && (side->m_flags & CSTA_FORWARD_IN_PROGRESS) &&
        !(side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS))
    {
        // The new destination rings.
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        if (side->m_flags & CSTA_NW_REACHED)
            CstaCheckForNWDiversion(identityPresent, &progress->m_displayInfo, CSTA_B_PARTY);
        else
            CstaStoreFormattedDisplayConsiderONS(CSTA_B_PARTY, &progress->m_displayInfo, identityPresent);
        cCstaEvtDelivered delivered(1);
        if (!delivered.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleProgress: DELIVERED not sent.");
        // Cleared even if the send failed, so a repeated ringing PROGRESS does not produce a
        // second DELIVERED.
        side->m_flags &= ~CSTA_FORWARD_IN_PROGRESS;
        CstaPrintContextFlags();
    }

    const bool notified = hasParam(*progress, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
    // A hold before the answer is reported as two events, because a connection has to be
    // established before it can be held. ESTABLISHED goes out with the normal cause, then HELD
    // with the network cause. Each event receives little more than the side, so cause and roles
    // must be in the context before it is created.
    if (eventType == kPgHoldBeforeAnswer || (notified && progress->m_notificationIndicator == kPgNotifyRemoteHold))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: Network hold received before Answer.");
        side->m_currentCstaCause = kPgCauseNormal;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtEstablished established(1, side->m_localSide);
        if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleProgress: ESTABLISHED not sent.");
        side->m_currentState = CSTA_ESTABLISHED;
        side->m_currentCstaCause = CstaGetNetworkCause(kPgNetworkCause);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtHeld held(1, side->m_localSide);
        if (!held.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleProgress: HELD not sent.");
        return CSTA_HELD;
    }
    // Handled without looking at the event type. The cause comes from the network and the state
    // does not change.
    if (notified && progress->m_notificationIndicator == kPgNotifyDiverting)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: Network forwarding detected.");
        side->m_currentCstaCause = CstaGetNetworkCause(kPgNetworkCause);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side->m_localSide);
        if (!diverted.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleProgress: DIVERTED not sent.");
    }
    else if (notified && progress->m_notificationIndicator == kPgNotifyWaiting)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleProgress: Network queuing detected.");
        side->m_currentCstaCause = CstaGetNetworkCause(kPgNetworkCause);
        // For queuing the B party is entered as the routing device, not as the active device as in
        // the other notifications.
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        cCstaEvtQueued queued(1);
        if (!queued.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleProgress: QUEUED not sent.");
    }
    return CSTA_NO_STATE_CHANGE;
}

// ---------------------------------------------------------------------------
// A further SETUP of the call on the A side.

namespace
{
constexpr uint64_t kSsCleared22 = 1ull << 22;           // first flag word: cleared on every second SETUP
constexpr uint64_t kSsDeflected = CSTA_DEFLECT;         // first flag word bit 18
constexpr uint64_t kSsAnswerCall = CSTA_ANSWERCALL;     // bit 27
constexpr uint64_t kSsDivertedSent = 1ull << 30;        // bit 30
constexpr uint64_t kSsMakeCallToOnd = 1ull << 43;       // bit 43
constexpr uint64_t kSsWaitAddrCompl = 1ull << 12;       // second flag word
// Values of m_mlhgAction. 0, 1 and 13 send no DIVERTED, 7 leaves it to the progress handler, 4 and
// 8 count as overflow, and 2 and 6 take the destination from the routing roles.
constexpr int32_t kSsMlhgUnknown = 0;
constexpr int32_t kSsMlhgInit = 1;
constexpr int32_t kSsMlhgHunt = 2;
constexpr int32_t kSsMlhgQueueOverflow = 4;
constexpr int32_t kSsMlhgDequeue = 6;
constexpr int32_t kSsMlhgDequeueNonMlhg = 7;
constexpr int32_t kSsMlhgNightManual = 8;
constexpr int32_t kSsMlhgInitRequeueManual = 13;
// Values of m_forwardType. Either one holds back the SETUP of a call made to an OND; 67 also keeps
// the B party from being refreshed when no hunt group is involved.
constexpr int32_t kSsCauseHeld1 = 67;
constexpr int32_t kSsCauseHeld2 = 69;
constexpr int32_t kSsCauseDistributed = 28;
constexpr int32_t kSsCauseOverflow = 31;

// An empty address is never a pilot and is not passed on to the lookup.
bool ssPilot(const std::string& address) { return !address.empty() && svcUtility::CheckForMLHGPilot(address.c_str()); }
}  // namespace

// Decides whether a further SETUP means that a hunt group has moved the call, and if so sends one
// DIVERTED. It first drops the cases that wait for another message or need no event, then sets the
// new destination, displays and ONDs according to m_mlhgAction, and last sets cause and active
// device and sends the event. The state changes only when ANSWERCALL is set, where CSTA_DELIVERED
// is returned.
int CstaAHandleSecondSetup(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup.");
    side->m_flags &= ~kSsCleared22;
    // bParty is a live reference, while bAddress and bOnd are copies taken now. Later steps may
    // clear or replace the B party; pilotOnd still reflects the OND at entry, and code that needs
    // the current OND must read it again through bParty.
    sCstaDeviceInfo& bParty = side->m_device[CSTA_B_PARTY];
    const std::string bAddress = pgAddress(bParty);
    const std::string bOnd = bParty.OND.isNull() ? std::string() : pgOnd(bParty.OND);
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    // For a call made to an OND, the SETUP is ignored as long as it still fits the device first
    // called or one of the wait conditions holds. Only a SETUP that passes all these checks clears
    // the bit and goes on, so later ones skip the block.
    if (side->m_flags & kSsMakeCallToOnd)
    {
        char called[129] = {};
        if (svcUtility::getCalledPartyNumber(called, sizeof called))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: Called party=%s.", called);
        if (!setup)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: Ignoring setup until AddrCompl (3)");
            return CSTA_NO_STATE_CHANGE;
        }
        char setupCalled[129] = {};
        setup->m_calledParty.get(setupCalled, sizeof setupCalled);
        // The called number still equals the B party's address or OND, or the B party is an agent
        // with an OND and the SETUP goes to a pilot. In these cases the call has not yet moved on.
        if (pgSame(called, bAddress, 128) || pgSame(called, bOnd, 128) ||
            (svcUtility::CheckForMLHGAgent(bAddress.c_str()) && !bOnd.empty() && ssPilot(setupCalled)))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: Ignoring setup until AddrCompl (1)");
            return CSTA_NO_STATE_CHANGE;
        }
        if ((side->m_flags2 & kSsWaitAddrCompl) || side->m_forwardType == kSsCauseHeld1 ||
            side->m_forwardType == kSsCauseHeld2)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: Ignoring setup until AddrCompl (2)");
            return CSTA_NO_STATE_CHANGE;
        }
        side->m_flags &= ~kSsMakeCallToOnd;
    }
    uceModelID_t picModel = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(picModel, picEvent);
    // Only PIC model 2 is accepted. Flags cleared further up stay cleared when the SETUP is
    // rejected here.
    if (picModel != 2)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "second setup with unexpected PIC code: %d", picModel);
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t action = side->m_mlhgAction;
    const bool pilotOnd = ssPilot(bOnd) || (ssPilot(bOnd) && !IsCstaMonitored(bParty.deviceID) && action == kSsMlhgHunt);
    // Hunt-group handling needs a hunt-group call that was not deflected, or a B party whose OND
    // is a pilot. Example: with CSTA_MLHG_CALL and the deflect bit both set and no OND, both parts
    // are false and the block below ends the call.
    if (!(((side->m_flags & CSTA_MLHG_CALL) && !(side->m_flags & kSsDeflected)) || pilotOnd))
    {
        // No hunt-group routing: the B party follows the outgoing leg.
        if (side->m_forwardType != kSsCauseHeld1 && !ssPilot(pgOnd(side->m_device[CSTA_LAST_REDIRECTING].OND)))
            CstaSetDeviceInfoFromSide(CSTA_B_PARTY, 1);
        CstaPrintContextFlags();
        return CSTA_NO_STATE_CHANGE;
    }
    if (side->m_flags & kSsAnswerCall)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaAHandleSecondSetup: ANSWERCALL=true, Diverted and Delivered already sent. Wait for Answer.");
        return CSTA_DELIVERED;
    }
    if (action == kSsMlhgDequeueNonMlhg)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: MLHGAction=MLHG_ACTION_DEQUEUE_NONMLHG. Diverted is handled "
                                    "by the Progress Msg");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: MLHGAction=%s.", CstaMlhgActionToStr(action));
    // Bit 30 makes sure that DIVERTED goes out once per hunt-group move as long as the bit stays
    // set.
    if ((side->m_flags & kSsDivertedSent) || action == kSsMlhgInit || action == kSsMlhgInitRequeueManual ||
        action == kSsMlhgUnknown)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: Diverted not sent, NSVC or already sent.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: 2ndSetup before Diverted.");
    const bool overflow = action == kSsMlhgQueueOverflow || action == kSsMlhgNightManual;
    // Without a buffered outgoing SETUP, the routing destination and the new destination keep
    // their earlier contents.
    if (overflow && setup)
    {
        CstaSetDeviceInfoFromSide(CSTA_ROUTING_DEST, 1);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    }
    if (action == kSsMlhgDequeue || action == kSsMlhgHunt)
    {
        // This has to come first, because the routing device's display is copied to the routing
        // destination and the new destination just below. A correction made later would not reach
        // them.
        if (pgSame(pgAddress(side->m_device[CSTA_ROUTING_DEVICE]), bAddress, 128))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: CSTA_ROUTING_DEVICE is same as CSTA_B_PARTY. Update "
                                        "display Info of CSTA_ROUTING_DEVICE to CSTA_B_PARTY");
            side->m_device[CSTA_ROUTING_DEVICE].m_display = bParty.m_display;
        }
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        side->m_device[CSTA_ROUTING_DEST].m_display = side->m_device[CSTA_ROUTING_DEVICE].m_display;
        side->m_device[CSTA_NEW_DESTINATION].m_display = side->m_device[CSTA_ROUTING_DEVICE].m_display;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: CSTA_NEW_DESTINATION.displayInfo.cisNumInfo.displayNumber=%s.",
                   std::string(side->m_device[CSTA_NEW_DESTINATION].m_display.m_numInfo.m_number.getDn()).c_str());
    }
    // Overflow (4, 8) and dequeue (6) keep the B party's OND, which the steps below still need.
    // Other actions that get this far, such as hunt (2), drop it.
    if (overflow || action == kSsMlhgDequeue)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: Do not update the lastDiveringOnd and m_ondBPartyNum, "
                                    "Deflect is for NONMLHG with binding.");
    else
        CstaClearOndDeviceFromDeviceRole(CSTA_B_PARTY);
    // pilotOnd still holds the answer from entry, although the B party's OND has just been cleared
    // for a hunt. In a single-step transfer the B party goes back to the originally called device,
    // and bParty shows that change at once.
    if (pilotOnd && action == kSsMlhgHunt)
    {
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
        if (side->m_flags & CSTA_SINGLESTEPTRANSFER)
            CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ORIG_CALLED);
    }
    // The OND is read again here because it may have been cleared above. Hunt is left out, as its
    // roles are already complete.
    if (ssPilot(bParty.OND.isNull() ? std::string() : pgOnd(bParty.OND)) && side->m_currentState == CSTA_A_ORIGINATED &&
        action != kSsMlhgHunt)
    {
        // With the B-side OND indication on, the new destination gets an OND built from the
        // routing destination. With it off, a dequeue only needs a display formatted for the A
        // party.
        if (UceRWcontext->checkStatusIndication3(kPgInd3OndBSide))
        {
            if (action == kSsMlhgDequeue && pgSame(pgAddress(side->m_device[CSTA_ROUTING_DEVICE]), pgAddress(bParty), 128))
                CstaClearOndDeviceFromDeviceRole(CSTA_B_PARTY);
            else
            {
                const sCstaDeviceInfo& dest = side->m_device[CSTA_ROUTING_DEST];
                sOndGenericAddressElement& ond = side->m_device[CSTA_NEW_DESTINATION].OND;
                // The element is zeroed and each copy stops one byte short of its field, so both
                // strings stay terminated even when the source is too long.
                std::memset(&ond, 0, sizeof ond);
                ond.m_external = dest.m_isCstaUID;
                const std::string dn(dest.deviceID.getDn());
                std::memcpy(ond.m_address, dn.data(), std::min(dn.size(), sizeof ond.m_address - 1));
                std::memcpy(ond.m_ondFQN, dest.FQN, strnlen(dest.FQN, sizeof ond.m_ondFQN - 1));
                side->m_device[CSTA_NEW_DESTINATION].m_display = bParty.m_display;
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaAHandleSecondSetup: Update CSTA_NEW_DESTINATION.displayInfo to "
                           "B_PARTY.displayInfo.DisplayNumber=%s.",
                           std::string(bParty.m_display.m_numInfo.m_number.getDn()).c_str());
            }
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleSecondSetup: ondBParty=%s.", pgOnd(bParty.OND).c_str());
        }
        else if (action == kSsMlhgDequeue)
        {
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
            cMsgSubDn device{};
            device.setDn(std::string(side->m_device[CSTA_ROUTING_DEVICE].deviceID.getDn()));
            // The A party is passed as the viewer, so the routing device is formatted as the
            // calling side is to see it.
            cMsgSubDn viewer{};
            viewer.setDn(std::string(side->m_device[CSTA_A_PARTY].deviceID.getDn()));
            sCisDisplayInfo formatted{};
            if (svcUtility::getFormattedDisplay(device, true, viewer, formatted))
            {
                side->m_device[CSTA_ROUTING_DEST].m_display = formatted;
                side->m_device[CSTA_NEW_DESTINATION].m_display = formatted;
            }
        }
    }
    int32_t cause = kSsCauseDistributed;
    // Example: action 4 gives cause 31 and action 6 gives cause 28. On overflow the last
    // redirecting device also loses its OND if that is the same as the B party's.
    if (overflow)
    {
        if (pgSame(pgOnd(bParty.OND), pgOnd(side->m_device[CSTA_LAST_REDIRECTING].OND), 128))
            CstaClearOndDeviceFromDeviceRole(CSTA_LAST_REDIRECTING);
        cause = kSsCauseOverflow;
    }
    side->m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDiverted diverted(1, side->m_localSide);
    if (!diverted.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleSecondSetup: DIVERTED not sent.");
    // Set whether or not the send succeeded, so a further SETUP does not try again.
    side->m_flags |= kSsDivertedSent;
    // The call no longer counts as a transfer to a hunt group once the blind transfer leads to a
    // device that is not itself a pilot. The new destination has its final value by now.
    if ((side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side->m_flags & CSTA_TRANSFER_TO_MLHG) &&
        !ssPilot(pgAddress(side->m_device[CSTA_NEW_DESTINATION])))
        side->m_flags &= ~CSTA_TRANSFER_TO_MLHG;
    CstaPrintContextFlags();
    return CSTA_NO_STATE_CHANGE;
}
