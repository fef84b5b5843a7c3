// The B side's routing response (the redirection of the called party,
// reported once) and its address complete while ringing or transferring.
#include <cstring>
#include <string>

#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaOnsTable.h"
#include "CstaYrvo.h"
#include "CstaServiceRequests.h"
#include "CstaShared.h"
#include "CstaForwarding.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcCalledParty.h"
#include "SvcFormattedDisplay.h"
#include "UceAddrCompl.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "src/cstaProcessingFunctions";

constexpr uint64_t kRrDivertedFromPilot = 1ull << 30;   // first flag word
constexpr uint64_t kRrDeflectAutoAnswer = 1ull << 7;    // second flag word
constexpr uint64_t kRrDivertedSent = 1ull << 11;        // second flag word
// Has the same value as kRrDivertedFromPilot. Only the word it is tested against tells the two
// apart: this one goes with m_flags2, the pilot mark with m_flags.
constexpr uint64_t kRrProgressOwed = 1ull << 30;        // second flag word
constexpr uint64_t kRrDeflectToOnd = 1ull << 37;        // second flag word
// The digit after Ind picks the engine's status word: Ind1 goes with checkStatusIndication, Ind3
// with checkStatusIndication3 and Ind4 with checkStatusIndication4. A constant passed to the wrong
// call would test an unrelated bit.
constexpr uint64_t kRrInd1Announcement = 1ull << 63;
constexpr uint64_t kRrInd1ReroutingToOnd = 1ull << 39;
constexpr uint64_t kRrInd3CfProgressNeeded = 0x100;
constexpr uint64_t kRrInd3302ForCfda = 0x800000;
constexpr uint64_t kRrInd3SubRerouting = 0x100000000ull;
constexpr uint64_t kRrInd4VirtualDesk = 0x20;
// A return code that is let through like 0; other codes end the routing response without a report.
constexpr int32_t kRrNotRegistered = 21;
// The reasons are compared with the redirecting information of setup and release messages, while
// the kRrCause values below are what is stored as the side's CSTA cause. The numbers of the two
// sets are not interchangeable.
constexpr int32_t kRrReasonBusy = 1;
constexpr int32_t kRrReasonNoAnswer = 2;
constexpr int32_t kRrReasonUnconditional = 3;
constexpr int32_t kRrReasonDeflection = 5;
constexpr int32_t kRrDss1 = 7;
constexpr int32_t kRrDss2 = 8;
constexpr int32_t kRrCause302 = 13;
constexpr int32_t kRrCausePickup = 14;
constexpr int32_t kRrCauseRedirected = 17;
constexpr int32_t kRrCauseDistributed = 28;
constexpr int32_t kRrCauseOverflow = 31;
constexpr int32_t kRrMlhgQueueOverflow = 4;
constexpr int32_t kRrStateHuntGroupRedirect = CSTA_HUNT_GROUP_REDIRECT;

std::string rrOndText(const sOndGenericAddressElement& ond, bool fqn)
{
    // Room for 128 characters and the terminator, the same length at which the associated device's
    // number is cut before the two are compared. It starts zeroed, so a call that writes nothing
    // gives an empty string.
    char text[129] = {};
    if (fqn)
        ond.getFQNorURI(text, sizeof text);
    else
        ond.getDnUri(text, sizeof text);
    return text;
}

// The routing response's translation reply, carried by the event.
const XLA::XlaTransReplyMsg* rrReply(UceDistributor* d)
{
    // One static copy serves each call: the returned pointer stays valid after the return, but the
    // next call overwrites what it points to. Callers have to finish with one reply before asking
    // for another.
    static XLA::XlaTransReplyMsg reply;
    // The result is null without a distributor, without a current event, or when that event is not
    // a call event; the handler then leaves without a report.
    const auto* event = d ? dynamic_cast<const UceCallEvent*>(d->get_current_event()) : nullptr;
    if (!event)
        return nullptr;
    // The copy below reads sizeof reply bytes from the event's data area, so a reply type that
    // outgrows the area has to stop the build.
    static_assert(sizeof reply <= UCE_EVENT_DATA_SIZE);
    std::memcpy(static_cast<void*>(&reply), event->get_data(), sizeof reply);
    return &reply;
}
}  // namespace

// Works in three stages: guards that decide whether there is a diversion to report, the choice of
// the CSTA cause, and the filling of the device roles that DIVERTED is sent with. The new state is
// returned, not stored here. Cause and roles must be in the side's context before the event is
// sent, because the event builder is given just the two side numbers.
int CstaBHandleRoutingResponse(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    // A side that was waiting for this response goes back to the state it had before; in another
    // state the early exits change nothing. For example, previous state CSTA_DELIVERED with
    // current state CSTA_WAITING_ROUTING_RESP gives CSTA_DELIVERED.
    const int exitValue = side->m_currentState == CSTA_WAITING_ROUTING_RESP ? side->m_previousState : CSTA_NO_STATE_CHANGE;
    // Done ahead of the guards, so the mark is gone even when the response is otherwise dropped.
    side->m_flags &= ~CSTA_RELEASEB;
    CstaPrintContextFlags();
    // Either mark is enough to go on: the engine's request for a forwarding progress, or a
    // PROGRESS this side still owes.
    if (!UceRWcontext->checkStatusIndication3(kRrInd3CfProgressNeeded) && !(side->m_flags2 & kRrProgressOwed))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: No Progress indication, exiting.");
        return exitValue;
    }
    if (UceRWcontext->checkStatusIndication(kRrInd1Announcement))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: CF announcement in progress, waiting.");
        // Returns no change rather than exitValue, so a side in CSTA_WAITING_ROUTING_RESP keeps
        // waiting while the announcement runs.
        return CSTA_NO_STATE_CHANGE;
    }
    // This mark is set at the end of the function after the first DIVERTED. It keeps a repeated
    // routing response from reporting the same redirection twice.
    if (side->m_flags2 & kRrDivertedSent)
    {
        if (side->m_flags2 & kRrProgressOwed)
        {
            // The caller's PROGRESS of a static route to the mobile client
            // is owed even after the one DIVERTED.
            CstaSendProgressToItsForYrvo(d);
            // Cleared right after sending, so a further response does not raise the PROGRESS
            // again.
            side->m_flags2 &= ~kRrProgressOwed;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: Progress raised - no SIP 181");
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: CSTA-B diverted already sent, exiting.");
        return exitValue;
    }
    // This and the next two exits leave both kRrDivertedSent and kRrProgressOwed as they are, so a
    // later response can still send the DIVERTED and an owed PROGRESS.
    if (UceRWcontext->checkStatusIndication(kRrInd1ReroutingToOnd))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: FRN3815 REROUTING_TO_OND is true, exiting.");
        return exitValue;
    }
    if (side->m_flags2 & CSTA2_SEAMLESS_HANDOVER)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: Seamless Handover, exiting.");
        return exitValue;
    }
    if (UceRWcontext->checkStatusIndication3(kRrInd3SubRerouting))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: SUB_REROUTING, exiting.");
        return exitValue;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse.");
    const XLA::XlaTransReplyMsg* reply = rrReply(d);
    // Codes 0 and 21 count as routed. With any other code, or no reply, the side falls back to
    // exitValue and nothing is reported.
    if (!reply || (reply->m_returnCode != 0 && reply->m_returnCode != kRrNotRegistered))
        return exitValue;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: Routing successful.");
    // Stays null when the engine has no buffered outgoing setup. The redirection is read from that
    // message, so there is nothing to report without it.
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHandleRoutingResponse: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    // May stay null. The release serves just to recognise a pickup further down, so its absence is
    // not an error.
    cUceRelease* release = nullptr;
    UceRWcontext->getBufferedReleaseMsg(release);
    // The parameter bit tells whether m_redirectingInfo was filled in; its reason and counter mean
    // nothing without it.
    if (!(setup->m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_INFO))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHandleRoutingResponse: no redirectingInfo in Setup, exiting.");
        return CSTA_NO_STATE_CHANGE;
    }
    const sUceRedirectingInfo& redirection = setup->m_redirectingInfo;
    // From the second redirection on, the latest reason counts; before that, the original one.
    // With a counter of 1 the reason is m_origRedirectingReason, with a counter of 2 it is
    // redirectReason.
    const int32_t reason =
        redirection.redirectCounter >= 2 ? redirection.redirectReason : redirection.m_origRedirectingReason;

    // The cause of the redirection.
    const bool deflectMark = (side->m_flags2 & (kRrDeflectAutoAnswer | kRrDeflectToOnd)) != 0;
    int32_t cause = 0;
    // A deflect mark decides the cause only when the engine did not ask for a forwarding progress.
    // Given the guard at the top, this branch is therefore reached with an owed PROGRESS.
    // Otherwise a release with reason 7 or 8 means pickup (14), and failing that the redirection
    // reason is converted.
    if (deflectMark && !UceRWcontext->checkStatusIndication3(kRrInd3CfProgressNeeded))
    {
        cause = kRrCauseRedirected;
        if ((side->m_flags2 & kRrDeflectToOnd) && (side->m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT))
            cause = kRrCauseDistributed;
    }
    else if (release && hasParam(*release, UCE_MSGPARAM_REDIRECTING_INFO) &&
             (release->m_redirectingInfo.redirectReason == kRrDss1 || release->m_redirectingInfo.redirectReason == kRrDss2))
        cause = kRrCausePickup;
    else
        cause = CstaRedirReasonToCstaCause(reason);
    // Refines the cause chosen above and so has to follow it: 17 becomes 13, other causes stay.
    if (UceRWcontext->checkStatusIndication3(kRrInd3302ForCfda) && cause == kRrCauseRedirected)
        cause = kRrCause302;
    sAssociatedDevice assoc;
    assoc.init();
    const bool assocGiven = UceRWcontext->getAssociatedDevice(assoc, 1) != 0;
    // Comes last and overrides the earlier choices. For example, a cause of 17 turned into 13 by
    // the 302 mark still ends as 28 when the B side's associated device has type 3.
    if (assocGiven && assoc.m_type == 3)
        cause = kRrCauseDistributed;

    // A hunt-group overflow is reported once, after the pilot's DIVERTED.
    if (side->m_currentState == kRrStateHuntGroupRedirect && (cause == kRrCauseDistributed || cause == kRrCauseOverflow))
    {
        if (side->m_mlhgAction != kRrMlhgQueueOverflow)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: routingAction NOT QUEUE_OVERFLOW");
            return CSTA_NO_STATE_CHANGE;
        }
        if (!(side->m_flags & kRrDivertedFromPilot))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: Call still on Pilot. Diverted to PilotDN is pending "
                                        "with the setup-preOTS");
            return CSTA_NO_STATE_CHANGE;
        }
        if (cause == kRrCauseOverflow)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: Diverted to pilot with cause overflow already sent");
            return CSTA_NO_STATE_CHANGE;
        }
    }
    // During CSTA_SERRING_IN_PROGRESS the forward status is left alone, but the cause is still
    // recorded on the next line.
    if (!(side->m_flags & CSTA_SERRING_IN_PROGRESS))
        CstaSetForwardStatus(true, cause);
    side->m_currentCstaCause = cause;
    CstaTraceDeviceInfoRole_(kSrc, __LINE__, CSTA_NEW_DESTINATION);

    // The new destination.
    if ((reason == kRrReasonDeflection || deflectMark) && (cause == kRrCauseRedirected || cause == kRrCauseDistributed))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: Deflect with binding to OND or ONS. No change in "
                                    "newDestination. Don't update display");
        // Set here and cleared in the other branch, so the mark reflects the latest reported
        // diversion and not an earlier one.
        side->m_flags2 |= CSTA2_DONT_TERMINATE_FOR_ONS;
    }
    else
    {
        sUceDisplayInfo record;
        record.init();
        // Without display data in the reply the previous new destination stays. The display is
        // likewise replaced only when formatting succeeds.
        if (svcUtility::getDisplayInfo(*reply, record))
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, record.m_number, nullptr, false);
        sCisDisplayInfo formatted{};
        if (svcUtility::getFormattedDisplay(record, false, 1, true, formatted))
            side->m_device[CSTA_NEW_DESTINATION].m_display = formatted;
        side->m_flags2 &= ~CSTA2_DONT_TERMINATE_FOR_ONS;
    }

    // The diverting device.
    const bool virtualDesk = UceRWcontext->checkStatusIndication4(kRrInd4VirtualDesk);
    // In these cases the party that redirected may not be the B party on record, so the engine is
    // asked for it. If the engine has none, CSTA_ACTIVE keeps its present content.
    if ((side->m_flags & CSTA_SERRING_IN_PROGRESS) || (reason == kRrReasonNoAnswer && !virtualDesk && !deflectMark))
    {
        sUceDisplayInfo party;
        party.init();
        if (UceRWcontext->getRedirectingParty(party) != 0)
        {
            const std::string partyDn(party.m_number.m_numInfo.m_number.getDn());
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: diversion in Progress, redirectingParty=%s.",
                       partyDn.c_str());
            // When the redirecting number is the B party's own, the B party's entry is used
            // instead of one built from the bare number. The empty check keeps two missing numbers
            // from passing as a match.
            if (reason == kRrReasonNoAnswer && !partyDn.empty() &&
                partyDn == std::string(side->m_device[CSTA_B_PARTY].deviceID.getDn()))
                CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            else
            {
                CstaSetDeviceInfo(CSTA_ACTIVE, party.m_number, nullptr, false);
                sCisDisplayInfo formatted{};
                if (svcUtility::getFormattedDisplay(party, true, 1, true, formatted))
                    side->m_device[CSTA_ACTIVE].m_display = formatted;
            }
        }
    }
    else
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);

    // The old B party's one-number device is no longer bound to it.
    const sOndGenericAddressElement& ond = side->m_device[CSTA_B_PARTY].OND;
    if (!ond.isNull())
    {
        // The binding goes with the device's consultation service.
        CstaRemoveOndOnsEntryFromSSAL(rrOndText(ond, true).c_str(), side->m_device[CSTA_B_PARTY].deviceID,
                                      rrOndText(ond, false).c_str());
        if (assocGiven)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: AssociatedDevice type=%d number=%s", assoc.m_type,
                       std::string(assoc.m_number.m_numInfo.m_number.getDn()).c_str());
            // Both texts are cut to 128 characters, the most rrOndText can return; a longer number
            // would otherwise not match its own shortened copy. The engine's associated device is
            // cleared only if it is this same one-number device.
            if (rrOndText(ond, false).substr(0, 128) == std::string(assoc.m_number.m_numInfo.m_number.getDn()).substr(0, 128))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: Clearing AssociatedDevice in UCE context");
                CstaClearUCEAssociatedDevice(1);
            }
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: no AssociatedDevice in UCE context");
    }
    // Covers reasons 1, 2 and 3 but not deflection (5). The mark is set before the DIVERTED goes
    // out.
    if (reason == kRrReasonBusy || reason == kRrReasonNoAnswer || reason == kRrReasonUnconditional)
        side->m_flags |= CSTA_SEND_TO_UAGATE;  // a pre-alerting divert
    cCstaEvtDiverted diverted(1, side->m_localSide);
    if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHandleRoutingResponse: DIVERTED not sent.");
    // Set even when sending failed, so the failure is traced but not retried by a later response.
    side->m_flags2 |= kRrDivertedSent;
    // An owed PROGRESS follows the DIVERTED, and clearing the mark settles it.
    if (side->m_flags2 & kRrProgressOwed)
    {
        CstaSendProgressToItsForYrvo(d);
        side->m_flags2 &= ~kRrProgressOwed;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRoutingResponse: Progress raised - no SIP 181");
    }
    CstaPrintContextFlags();
    // A hunt-group call distributed with cause 28 stays in its redirect state. Other reported
    // diversions end this side's monitoring state in CSTA_IDLE; exitValue plays no part here.
    if (side->m_currentState == kRrStateHuntGroupRedirect && cause == kRrCauseDistributed)
        return kRrStateHuntGroupRedirect;
    return CSTA_IDLE;
}

// Two independent steps: a forward that followed a single-step transfer is reported as DELIVERED,
// then a static route may be marked as having reached a cell-capable device. The results are
// events, device roles and flags, as each path returns CSTA_NO_STATE_CHANGE.
int CstaBHandleAddrCompl(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleAddrCompl.");
    if ((side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side->m_flags & CSTA_FORWARD_IN_PROGRESS))
    {
        // The single-step transfer's destination forwarded the call.
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleAddrCompl: Remove SST flag.");
        side->m_flags &= ~CSTA_SINGLESTEPTRANSFER;
        CstaPrintContextFlags();
        // Clearing this flag makes the block run once: the next address complete no longer meets
        // the condition. Both flags are gone even if the setup turns out to be missing below.
        side->m_flags &= ~CSTA_BLIND_TRANSFER_IN_PROGRESS;
        CstaPrintContextFlags();
        cUceSetup* setup = nullptr;
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
        if (!setup)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHandleAddrCompl: no setup message in context");
            return CSTA_NO_STATE_CHANGE;
        }
        // The B party is refreshed from the engine first, because CSTA_ACTIVE is filled from it
        // two lines later and DELIVERED is sent after that.
        CstaSetDeviceInfoFromSide(CSTA_B_PARTY, 1);
        side->m_currentCstaCause = CstaCheckForForwarding(side->m_forwardType);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        {
            // The event goes out before CSTA_NEW_DESTINATION is rewritten below, so DELIVERED is
            // sent while that role still has its earlier content.
            cCstaEvtDelivered delivered(1);
            if (!delivered.sendCstaEventMsg(CSTA_STATE_ALERTING))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHandleAddrCompl: DELIVERED not sent.");
        }
        if (hasParam(*setup, UCE_MSGPARAM_EXT2_ORIG_CALLING_PARTY_INFO))
        {
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, &setup->m_origCallingPartyInfo);
            // Its display as the B side is shown it: the A side's internal
            // display (the B side's own is the B party's identity).
            sUceDisplayInfo internal;
            internal.init();
            sCisDisplayInfo formatted{};
            if (UceRWcontext->getInternalDisplay(internal, 0) != 0 &&
                svcUtility::getFormattedDisplay(internal, true, 1, true, formatted))
                side->m_device[CSTA_NEW_DESTINATION].m_display = formatted;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleAddrCompl: General FWD after SST, New Destination updated with dn=%s.",
                       std::string(side->m_device[CSTA_NEW_DESTINATION].getDnUri(false)).c_str());
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleAddrCompl: General FWD after SST, origCallingParty not in setup.");
    }
    if ((side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING) && g_pCstaSvcCommonCtx->m_yrvoCurrentTarget == CSTA_YRVO_YRVO)
    {
        // The cast is unchecked: the current event's message has to be an address complete when
        // this handler runs.
        const auto* acm = static_cast<const cUceAddrCompl*>(CstaGetMsgFromEvent());
        if (!acm)
            return CSTA_NO_STATE_CHANGE;
        // Only a bit that is present and set stops the marking. A message without the bitwise data
        // is taken as coming from a cell-capable device.
        if (hasParam(*acm, UCE_MSGPARAM_EXT2_BITWISEDATA) && (acm->m_deviceCapability & UCE_DEVICE_NOT_CELL_CAPABLE))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleAddrCompl: cell-not-capable device reached");
            return CSTA_NO_STATE_CHANGE;
        }
        side->m_flags2 |= CSTA2_YRVO_CELL_CAPABLE_DEVICE;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleAddrCompl: CSTA2_YRVO_CELL_CAPABLE_DEVICE set");
    }
    return CSTA_NO_STATE_CHANGE;
}
