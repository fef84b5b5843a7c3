// The connected states' multi-way call information: the transfers a side
// takes part in, the answers to its conference requests, conference hold
// and bridge, secure media, intrusion from the network, hook-flash answers
// and a parked call's recall.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "CstaCallCharacteristics.h"
#include "CstaCallInfo.h"
#include "CstaConferenceEvents.h"
#include "CstaConnectedMwci.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaHold.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaMwci.h"
#include "CstaPcData.h"
#include "CstaSeamlessHandover.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "CstaTransferResponse.h"
#include "SsalConfData.h"
#include "SvcFormattedDisplay.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaConnectedMwci";

// These causes go out with answers or are put into the side block before an event is built. The
// acknowledgement of an accepted conference request carries 9, that of a hook-flash or connection
// information request carries 2, and the end of an intrusion is reported with 36.
constexpr int32_t kCmCauseNormal = 2;
constexpr int32_t kCmCauseConference = 9;
constexpr int32_t kCmCauseIntrusionEnded = 36;
// Compared with the denial reason of a refused conference request. Only this value is answered
// with conferenceMemberLimitExceeded; every other reason becomes
// privilegeViolationSpecifiedDevice.
constexpr int32_t kCmDenialMemberLimit = 4;
constexpr int32_t kCmEmergencyIntrusion = 2;
// A transfer of this kind is exempt from the shortcut for immediate answers in
// cmEstablishedOtherSide and is processed in full.
constexpr int32_t kCmConsultation = 1;

// Flag names of these handlers on the side block's bits.
constexpr uint64_t kCmLcsInProgress = CSTA_CONFERENCE_REQUESTED;    // a conference request awaits its answer
constexpr uint64_t kCmSccConfMedia = CSTA_SCC_CONF_IN_PROGRESS;     // the conference's media were announced
// This flag and the two after it are bits of m_flags2 and go through cmFlags2, while the two
// before it belong to m_flags. All are plain uint64_t, so the compiler does not notice a flag that
// is handed to the wrong setter.
constexpr uint64_t kCmQueuedNwTransfer = CSTA2_EXTERNAL_TRANSFER;  // a network transfer waits for a handover's end
constexpr uint64_t kCmNwIntrusion = CSTA2_INTRUSION;
constexpr uint64_t kCmHookFlashPending = CSTA2_HOOK_FLASH;

// The state whose handler was entered. ESTABLISHED and HELD share cmMySide for the side's own
// information, where this value decides what is processed; HOLDING has a separate pair of
// handlers.
enum class eCmState
{
    ESTABLISHED,
    HELD,
    HOLDING,
};

// Everything one handler call works on, built in cmRun and passed down as a const reference. The
// const does not protect the side block or the information: both are references, and the steps
// below do change them. The record is valid only for the duration of the call.
struct sCmCall
{
    sCstaaPcSpecificData& side;
    sUceMWCInfo& info;
    UceEvent* event;
    UceDistributor* distributor;
    // Used only as the prefix of trace and failure texts; no decision depends on it.
    const char* handler;
    int32_t sender;  // the half call that sent the information (0 A, 1 B)
    eCmState state;
};

// Sets and clears bits of m_flags in one step. Setting comes first, so a bit named in both masks
// ends up cleared: flags 0x3 with set 0x4 and clear 0x1 become 0x7 and then 0x6. Pass 0 for the
// mask that is not needed.
void cmFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// The counterpart of cmFlags for m_flags2, with the same rule that clearing wins.
void cmFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// Tells whether a seamless handover is running on this side. Most transfer steps ask this first,
// because during a handover they must not move the state machine to CSTA_WAIT_TRANSFER_RESP.
bool cmHandover(const sCstaaPcSpecificData& side)
{
    return (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) != 0;
}

// Hands the information to CstaProcessMWCInfo together with the sending half call and the own
// side. A failure is only logged and not returned, so the caller goes on to its state change in
// either case. cmOwnBlindTransfer calls CstaProcessMWCInfo directly because it needs the result.
void cmProcess(const sCmCall& c, int32_t type, const char* failure)
{
    if (!CstaProcessMWCInfo(type, c.sender, c.side.m_localSide, &c.info))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s", c.handler, failure);
}

// The completion of a transfer (steps of both half calls).
int cmTransferCompleted(const sCmCall& c, int32_t type, bool own, bool withHandoverStep)
{
    // Only the value 1 counts as a local transfer; anything else is treated as a transfer in the
    // network.
    const bool local = c.info.m_mwciSpeData.m_ctComplete.isLocalTransfer == 1;
    if (withHandoverStep && cmHandover(c.side))
    {
        // The holding side names the TRANSFERRED step of its own half call
        // too; Established and Held do not.
        if (own && c.state != eCmState::HOLDING)
            return CstaSeamlessHandoverSendTransferredEvt();
        // Reached by the holding side's own completion, whether local or not, and by a partner's
        // completion if it is local. What remains below is a partner's external transfer, which
        // collides with the handover.
        if (own || local)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Send TRANSFERRED events for D1 or D2 for seamless handover", c.handler);
            return CstaSeamlessHandoverSendTransferredEvt();
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: NW Transfer occurs during SeamlessHandover, canceling SeamlessHandover",
                   c.handler);
        // The network transfer is marked as waiting before the cancel is raised, so the mark is
        // already in place when the cancelling of the handover is dealt with. The ordinary
        // completion below is not run in this pass.
        cmFlags2(c.side, kCmQueuedNwTransfer, 0);
        return CstaSeamlessHandoverRaiseMWCICancel(c.distributor, true);
    }
    if (!local)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: This is an external transfer", c.handler);
        // An external transfer needs this extra step before the common response. The side passed
        // is the one whose half call reported the completion: the local side for own information,
        // otherwise the remote side.
        CstaProcessMWCInfoCtCompleteNWTransfer(own ? c.side.m_localSide : c.side.m_remoteSide, type);
    }
    return CstaProcessTransferResponse(type, c.distributor);
}

// Answers the side's pending conference request positively, provided the conference's data can be
// read. `missingText` is the failure text for the case where it cannot. The state does not change
// here; the move to CSTA_CONFERENCING comes with a later notification, bridge or resume.
int cmConferenceAccepted(const sCmCall& c, const char* missingText)
{
    sCstaaPcSpecificData& side = c.side;
    // Without a pending request there is nobody to answer, so the message is logged and dropped
    // before the timer or any flag is touched.
    if (!(side.m_flags & kCmLcsInProgress))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: This LCS response should not have come to this party.", c.handler);
        return CSTA_NO_STATE_CHANGE;
    }
    // The answer has arrived, so the timer is stopped before anything that can fail; both the
    // positive and the negative outcome below leave it stopped.
    CstaStopTimer();
    cmProcess(c, UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, "Failed processing MWCI_ADHOC_CONF_REQ_ACCEPTED.");
    SSAL::sConfData conference;
    if (SSAL::SsalConfDataModifier::getConfDataEntry(static_cast<uint32_t>(side.m_conferenceId), conference) !=
        SSAL::SSAL_OK)
    {
        // The request waits for this answer alone: it is refused rather than
        // left unanswered.
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s", c.handler, missingText);
        // The flag is dropped together with the refusal, so that a later accept or denial finds no
        // open request and does not answer a second time. On the successful path the flag stays
        // set here.
        cmFlags(side, 0, kCmLcsInProgress);
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    if (g_pCstaSvcCommonCtx)
    {
        // Keeps the conference's context as the reported call id before the positive answer is
        // sent. The number of bytes copied is the size of the destination name. If the common
        // context is absent, this step is skipped and the request is still acknowledged.
        sCommonContextId id{};
        std::memcpy(id.contextName, conference.m_confContext.m_name, sizeof id.contextName);
        id.contextType = conference.m_confContext.m_type;
        g_pCstaSvcCommonCtx->m_reportedCallId = id;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Reported callId=%s.", c.handler, CstaCtxToStr(&id));
    }
    CstaSendPosAckResponseMsg(kCmCauseConference);
    return CSTA_NO_STATE_CHANGE;
}

// Refuses the pending conference request and maps the denial reason to an error answer. It also
// serves UCE_MWCI_SCC_ADD_FAIL, for which the reason is read from the same field.
int cmConferenceDenied(const sCmCall& c)
{
    sCstaaPcSpecificData& side = c.side;
    if (!(side.m_flags & kCmLcsInProgress))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: This LCS response should not have come to this party.", c.handler);
        return CSTA_NO_STATE_CHANGE;
    }
    CstaStopTimer();
    // Clearing the flag closes the request: a repeated denial stops at the check above, so the
    // requester gets a single negative answer.
    cmFlags(side, 0, kCmLcsInProgress);
    CstaUnsetInBothContexts(kCmSccConfMedia);
    if (c.info.m_mwciSpeData.m_conf.m_confDenialReason == kCmDenialMemberLimit)
        CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "conferenceMemberLimitExceeded");
    else
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Conf Req rejected from LCS.", c.handler);
    return CSTA_NO_STATE_CHANGE;
}

// A good notification may turn the call into a conference. The state becomes CSTA_CONFERENCING
// only if CstaSendConfEventsIfNeeded reports true; otherwise the side stays where it is. The
// holding handler ignores this result and remains in its state.
int cmNotifyOk(const sCmCall& c)
{
    CstaStopTimer();
    cmProcess(c, UCE_MWCI_NOTIFY_OK, "Failed processing MWCI_NOTIFY_OK.");
    return CstaSendConfEventsIfNeeded(c.info, c.distributor, false) ? CSTA_CONFERENCING : CSTA_NO_STATE_CHANGE;
}

// Works like cmNotifyOk for a bridge, except that a running handover suppresses both the
// processing and the conference events. The timer is stopped even then, because that happens
// before the handover check.
int cmBridge(const sCmCall& c)
{
    CstaStopTimer();
    if (cmHandover(c.side))
        return CSTA_NO_STATE_CHANGE;
    cmProcess(c, UCE_MWCI_BRIDGE, "Failed processing MWCI_BRIDGE.");
    return CstaSendConfEventsIfNeeded(c.info, c.distributor, false) ? CSTA_CONFERENCING : CSTA_NO_STATE_CHANGE;
}

// Withdraws the conference: announced media, membership and pending request are all dropped.
// Conference hold, resume and release test CSTA_SCC_CONFERENCE, so they do nothing for this side
// afterwards.
void cmNotifyNotOk(sCstaaPcSpecificData& side)
{
    CstaUnsetInBothContexts(kCmSccConfMedia);
    CstaUnsetInBothContexts(CSTA_SCC_CONFERENCE);
    cmFlags(side, 0, kCmLcsInProgress);
}

// Writes one field of the multi-way call information an event carries. The
// event's data is the message's bytes, at no alignment the structure needs:
// the field goes in byte for byte at its offset.
template <typename tField>
void setCarried(UceCallEvent& call, std::size_t offset, const tField& value)
{
    // A byte copy is only defined for trivially copyable types, so any other field type is stopped
    // at compile time. The caller must pass the offset of a field of exactly this type within
    // sUceMWCInfo, because the number of bytes written follows from tField.
    static_assert(std::is_trivially_copyable_v<tField>);
    std::memcpy(call.get_data() + offset, &value, sizeof value);
}

// The own blind-transfer request: the event itself carries the
// transferring device's dialable one-number-device address onwards.
int cmOwnBlindTransfer(const sCmCall& c)
{
    // Processing has to come first, since the address is taken from c.info afterwards. On failure
    // the event is left as it arrived.
    if (CstaProcessMWCInfo(UCE_MWCI_BLIND_TRANSFER_REQ, c.sender, c.side.m_localSide, &c.info))
    {
        if (auto* call = dynamic_cast<UceCallEvent*>(c.event))
        {
            // c.info is a copy of the event's data, so an address in it does not reach the next
            // receiver by itself; it is written back into the event here. An event that is not a
            // UceCallEvent yields null from the cast and is skipped.
            setCarried(*call, offsetof(sUceMWCInfo, m_mwciSpeData.m_blindTransferReq.m_transferringOnd),
                       c.info.m_mwciSpeData.m_blindTransferReq.m_transferringOnd);
            char ond[129] = {};
            c.info.m_mwciSpeData.m_blindTransferReq.m_transferringOnd.get(ond, sizeof ond);
            CSTA_FAIL(CSTA_LVL_FLOW, "%s: Setting Transferring OND dialable=%s in MWC", c.handler, ond);
        }
    }
    else
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_BLIND_TRANSFER_REQ.", c.handler);
    // The state depends on the handover alone and not on whether the processing succeeded.
    return cmHandover(c.side) ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
}

// A consultation transfer requested by the own half call. During a handover it is dropped before
// any processing, whereas cmCallTransfer processes first and lets the handover hold back only the
// state change.
int cmTransferRequest(const sCmCall& c)
{
    if (cmHandover(c.side))
        return CSTA_NO_STATE_CHANGE;
    cmProcess(c, UCE_MWCI_CALL_TRANSFER_REQ, "Failed processing MWCI_CALL_TRANSFER_REQ.");
    return CSTA_WAIT_TRANSFER_RESP;
}

// Processes the transfer even during a handover, so its data is taken in; only the wait for a
// transfer response is then left out.
int cmCallTransfer(const sCmCall& c)
{
    cmProcess(c, UCE_MWCI_CALL_TRANSFER, "Failed processing MWCI_CALL_TRANSFER.");
    return cmHandover(c.side) ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
}

// Reports a change of the running call with the local side as both arguments of the event. The
// event object receives just the two sides, so the active device and the cause are put in place
// before it is built. A failed send is logged and has no further effect.
void cmCallInformation(sCstaaPcSpecificData& side, int32_t cause, const char* handler)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Sending CallInformation Events", handler);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
    side.m_currentCstaCause = cause;
    cCstaEvtCallInformation information(side.m_localSide, side.m_localSide);
    if (!information.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: CALLINFORMATION not sent.", handler);
}

// Reports the start (`invoke` true) and the end of an intrusion once each. The kCmNwIntrusion flag
// keeps the pair matched: two invokes followed by two ends give one CallInformation with cause 2
// and one with cause 36. Information whose m_valid is 0 changes nothing.
int cmIntrusion(const sCmCall& c, bool invoke)
{
    sCstaaPcSpecificData& side = c.side;
    const sMWCIIntrusionData& intrusion = c.info.m_mwciSpeData.m_intrusion;
    const bool active = (side.m_flags2 & kCmNwIntrusion) != 0;
    if (invoke)
    {
        if (active || intrusion.m_valid == 0)
            return CSTA_NO_STATE_CHANGE;
        const bool emergency = intrusion.m_intrusionKind == kCmEmergencyIntrusion;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s Intrusion from network.", c.handler, emergency ? "Emergency" : "Executive");
        cmFlags2(side, kCmNwIntrusion, 0);
        // Only kind 2 raises the call to high priority; every other kind is traced as executive
        // and leaves the characteristics alone.
        if (emergency)
            SetCallCharacteristics(CC_HIGHPRIORITYCALL);
        cmCallInformation(side, kCmCauseNormal, c.handler);
        return CSTA_NO_STATE_CHANGE;
    }
    if (!active || intrusion.m_valid == 0)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Intrusion from network ended.", c.handler);
    cmFlags2(side, 0, kCmNwIntrusion);
    // Done for either kind, since the kind of the intrusion that started is not remembered.
    UnSetCallCharacteristics(CC_HIGHPRIORITYCALL);
    cmCallInformation(side, kCmCauseIntrusionEnded, c.handler);
    return CSTA_NO_STATE_CHANGE;
}

// Completes a hook-flash request with a positive or negative answer. The pending flag is the
// precondition and is cleared on both paths, so a second answer for the same request is ignored.
int cmHookFlashAnswer(const sCmCall& c)
{
    sCstaaPcSpecificData& side = c.side;
    if (!(side.m_flags2 & kCmHookFlashPending))
        return CSTA_NO_STATE_CHANGE;
    // Result 0 is success. The positive answer goes out first and the DigitsGenerated event
    // follows it; any other result leads to a negative answer without an event.
    if (c.info.m_mwciSpeData.m_hookFlash.m_result == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: HookFlash success", c.handler);
        CstaSendPosAckResponseMsg(kCmCauseNormal);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        side.m_currentCstaCause = kCmCauseNormal;
        // Reported as generated: the request's whole digit string.
        side.m_genDigitPlayedIndex = static_cast<int32_t>(strnlen(side.m_genDigitSeq, sizeof side.m_genDigitSeq));
        cCstaEvtDigitsGenerated generated(side.m_localSide);
        if (!generated.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: DIGITSGENERATED not sent.", c.handler);
    }
    else
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: HookFlash failed.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    }
    cmFlags2(side, 0, kCmHookFlashPending);
    // CSTA_CONSUME is set after success and after failure alike.
    cmFlags(side, CSTA_CONSUME, 0);
    return CSTA_NO_STATE_CHANGE;
}

// Reports HELD for the conference's participants when this side is a member. The call state is not
// changed, and if the participants cannot be read no event is sent.
int cmConferenceHold(const sCmCall& c)
{
    if (!(c.side.m_flags & CSTA_SCC_CONFERENCE))
        return CSTA_NO_STATE_CHANGE;
    CstaStopTimer();
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CSTA initiated hold.", c.handler);
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (SSAL::SsalConfDataModifier::confDataGetParticipants(static_cast<uint32_t>(c.side.m_conferenceId),
                                                            participants) != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed retrieving conference data.", c.handler);
        return CSTA_NO_STATE_CHANGE;
    }
    if (!CstaSendSccEventsToCtigate(CSTA_EVENT_HELD, participants, c.side.m_localSide, 0, false, nullptr))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed sending the held events.", c.handler);
    participants.clear();
    return CSTA_NO_STATE_CHANGE;
}

// Dispatches the side's own information for both Established and Held. Conference hold, bridge and
// security updates take effect only in Established, and the active-primary step only in Held.
// Types that are not listed are ignored without a trace.
int cmMySide(const sCmCall& c)
{
    sCstaaPcSpecificData& side = c.side;
    const int32_t type = c.info.m_multiWayCallInfoType;
    const bool established = c.state == eCmState::ESTABLISHED;
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_REQ: return cmTransferRequest(c);
    case UCE_MWCI_BLIND_TRANSFER_REQ: return cmOwnBlindTransfer(c);
    case UCE_MWCI_CALL_TRANSFER: return cmCallTransfer(c);
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
        // A primary completion clears CSTA_SECOND_CALL, while the secondary completions in the
        // partner handlers set it. In both cases the flag is settled before cmTransferCompleted
        // runs.
        cmFlags(side, 0, CSTA_SECOND_CALL);
        return cmTransferCompleted(c, type, true, true);
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
        return established ? CSTA_NO_STATE_CHANGE : CstaProcessMWCInfoCtActive(type);
    case UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED:
        return cmConferenceAccepted(c, established ? "Failed retrieving conference data from SSAL."
                                                   : "Failed retrieving conference data.");
    case UCE_MWCI_NOTIFY_OK: return cmNotifyOk(c);
    case UCE_MWCI_ADHOC_CONF_HOLD: return established ? cmConferenceHold(c) : CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_BRIDGE: return established ? cmBridge(c) : CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_ADHOC_CONF_REQ_DENIAL:
    case UCE_MWCI_SCC_ADD_FAIL: return cmConferenceDenied(c);
    case UCE_MWCI_NOTIFY_NOT_OK: cmNotifyNotOk(side); return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_SPE:
        if (established)
            CstaProcessSecurityUpdateMessage(c.info.m_mwciSpeData.m_generic, side.m_localSide);
        return CSTA_NO_STATE_CHANGE;
    default: return CSTA_NO_STATE_CHANGE;
    }
}

// Dispatches the partner's information in Established. Besides transfers and conference answers,
// this is the place where network intrusion and hook-flash answers are handled. In contrast to the
// other dispatchers, an unlisted type is logged as an error.
int cmEstablishedOtherSide(const sCmCall& c)
{
    sCstaaPcSpecificData& side = c.side;
    const int32_t type = c.info.m_multiWayCallInfoType;
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_REQ:
        if (cmHandover(side))
            return CSTA_NO_STATE_CHANGE;
        // Bundling is switched off before the request is processed. A request that arrives during
        // a handover has already returned above and leaves the bundling state as it was.
        if (g_pCstaSvcCommonCtx)
            g_pCstaSvcCommonCtx->m_bundlingState = CSTA_BUNDLING_OFF;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Transfer request, deaactivated bundling.", c.handler);
        cmProcess(c, type, "Failed processing MWCI_CALL_TRANSFER_REQ.");
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        cmProcess(c, type, "Failed processing MWCI_BLIND_TRANSFER_REQ.");
        return cmHandover(side) ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CALL_TRANSFER:
        // All three conditions are needed to skip the transfer: a second call, a blind transfer in
        // progress and a kind other than consultation. With both flags set, kind 1 still goes on
        // to cmCallTransfer, while kind 0 ends here.
        if ((side.m_flags & CSTA_SECOND_CALL) && (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) &&
            c.info.m_mwciSpeData.m_transferResult.m_transferKind != kCmConsultation)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Immediate answer during BT|SST.", c.handler);
            return CSTA_NO_STATE_CHANGE;
        }
        return cmCallTransfer(c);
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
        cmFlags(side, 0, CSTA_SECOND_CALL);
        return cmTransferCompleted(c, type, false, true);
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        cmFlags(side, CSTA_SECOND_CALL, 0);
        return cmTransferCompleted(c, type, false, false);
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
        // The partner's active step matters in Established only while a handover is running. In
        // Held and Holding it is processed regardless.
        return cmHandover(side) ? CstaProcessMWCInfoCtActive(type) : CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED:
        // Of the partner's accept messages only side 1 takes notice; side 0 leaves them alone, so
        // it neither answers nor logs an unexpected response.
        if (side.m_localSide == 0)
            return CSTA_NO_STATE_CHANGE;
        return cmConferenceAccepted(c, "Failed retrieving conference data.");
    case UCE_MWCI_BRIDGE: return cmBridge(c);
    case UCE_MWCI_SPE:
        CstaProcessSecurityUpdateMessage(c.info.m_mwciSpeData.m_generic, side.m_localSide);
        return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_INTRUSION_INVOKE: return cmIntrusion(c, true);
    case UCE_MWCI_INTRUSION_END: return cmIntrusion(c, false);
    case UCE_MWCI_HOOK_FLASH_INVOKE_RESP: return cmHookFlashAnswer(c);
    default:
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Invalid MWCInfo.", c.handler);
        return CSTA_NO_STATE_CHANGE;
    }
}

// Dispatches the partner's information in Held. This is the one dispatcher that takes both the
// allowed and the denied transfer answer through CstaProcessTransferResponse.
int cmHeldOtherSide(const sCmCall& c)
{
    sCstaaPcSpecificData& side = c.side;
    const int32_t type = c.info.m_multiWayCallInfoType;
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_REQ:
        if (cmHandover(side))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Seamless Handover is in progress. Don't Process MWCI_CALL_TRANSFER_REQ.",
                       c.handler);
            return CSTA_NO_STATE_CHANGE;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MWCI_CALL_TRANSFER_REQ %s-side consultation transfer.", c.handler,
                   c.sender == 0 ? "A" : "B");
        cmProcess(c, type, "Failed processing MWCI_CALL_TRANSFER_REQ.");
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        cmProcess(c, type, "Failed processing MWCI_BLIND_TRANSFER_REQ.");
        return cmHandover(side) ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CALL_TRANSFER_ALLOWED:
    case UCE_MWCI_CALL_TRANSFER_DENIED:
        // The partner context and the cleared CSTA_SECOND_CALL are stored before the response is
        // processed, for a denied transfer as well as for an allowed one.
        side.m_partnerContext = c.info.m_mwciSpeData.m_transferResult.m_partnerContext;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: partnerCtxId=%s.", c.handler, CstaCtxToStr(&side.m_partnerContext));
        cmFlags(side, 0, CSTA_SECOND_CALL);
        return CstaProcessTransferResponse(type, c.distributor);
    case UCE_MWCI_CALL_TRANSFER:
        // Only traced: in Held this message causes neither processing nor a state change.
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: If we see this, code from Retrieving needs to come into Held", c.handler);
        return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
        // The completion traces the hand-over's local transfer itself.
        cmFlags(side, 0, CSTA_SECOND_CALL);
        return cmTransferCompleted(c, type, false, true);
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        cmFlags(side, CSTA_SECOND_CALL, 0);
        return cmTransferCompleted(c, type, false, false);
    case UCE_MWCI_CT_ACTIVE_PRIMARY: return CstaProcessMWCInfoCtActive(type);
    case UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED:
        if (side.m_localSide == 0)
            return CSTA_NO_STATE_CHANGE;
        return cmConferenceAccepted(c, "Failed retrieving conference data.");
    case UCE_MWCI_CALL_PARK_RECALL:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Call Park Recall in progress.", c.handler);
        // The recall is marked in the side block as well as in the returned state, so it can still
        // be recognised there after the state has moved on.
        cmFlags2(side, CSTA2_PARK_RECALL, 0);
        return CSTA_PARK_RECALL_IN_PROGRESS;
    default: return CSTA_NO_STATE_CHANGE;
    }
}

// The participants of the side's conference get `event`; false when the
// conference cannot be read or an event was not sent.
bool cmParticipantEvents(const sCmCall& c, int32_t event, int32_t mwciType, void* distributor, const char* missing,
                         const char* failed)
{
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (SSAL::SsalConfDataModifier::confDataGetParticipants(static_cast<uint32_t>(c.side.m_conferenceId),
                                                            participants) != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s", c.handler, missing);
        return false;
    }
    // The caller's event type, information type and distributor are passed on as they are. Resume
    // passes 0 and null, while the answer about changed connection information passes its own type
    // and the live distributor.
    const bool sent = CstaSendSccEventsToCtigate(event, participants, c.side.m_localSide, mwciType, false, distributor) != 0;
    if (!sent)
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s", c.handler, failed);
    participants.clear();
    return sent;
}

// The holding party's own consultation transfer request: the event carries
// the party's stored dialable one-number-device address onwards.
int cmHoldingTransferRequest(const sCmCall& c)
{
    sCstaaPcSpecificData& side = c.side;
    if (cmHandover(side))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Seamless Handover is in progress. Don't Process MWCI_CALL_TRANSFER_REQ.",
                   c.handler);
        return CSTA_NO_STATE_CHANGE;
    }
    auto* call = dynamic_cast<UceCallEvent*>(c.event);
    // The stored number of the local party only decides whether to write; the value itself comes
    // from the common context, from the A field for side 0 and the B field for side 1. If any
    // condition fails, the event keeps what it carried.
    if (call && !side.m_device[side.m_localParty].OND.isNull() && g_pCstaSvcCommonCtx)
    {
        setCarried(*call, offsetof(sUceMWCInfo, m_mwciSpeData.m_transferReq.m_transferringOrigOnd),
                   side.m_localSide == 0 ? g_pCstaSvcCommonCtx->m_ondA_orig_dialable
                                         : g_pCstaSvcCommonCtx->m_ondB_orig_dialable);
    }
    // c.info was filled before the event was changed, so this processing works on the request as
    // it was received, while later receivers of the event see the new address.
    cmProcess(c, UCE_MWCI_CALL_TRANSFER_REQ, "Failed processing MWCI_CALL_TRANSFER_REQ.");
    return CSTA_WAIT_TRANSFER_RESP;
}

// A transfer of the holding party failed and the call came back: DIVERTED
// from the transferring device.
int cmDivertedAfterFailedTransfer(const sCmCall& c)
{
    sCstaaPcSpecificData& side = c.side;
    if (!(side.m_flags & CSTA_CT_FAIL))
        return CSTA_NO_STATE_CHANGE;
    cMsgSubDn transferring{};
    transferring.setDn(std::string(c.info.m_mwciSpeData.m_transferResult.m_transferringDn.getDn()));
    // The transferring device, the cause and the active device are all set before the event is
    // built, because its constructor is given only the two sides. The remote party is the active
    // one here, and the event is built with the remote side first.
    CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, transferring, nullptr, nullptr);
    side.m_currentCstaCause = 84;
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    cCstaEvtDiverted diverted(side.m_remoteSide, side.m_localSide);
    if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: DIVERTED not sent.", c.handler);
    // Cleared even if the event could not be sent, so one failed transfer leads to at most one
    // attempt at DIVERTED.
    cmFlags(side, 0, CSTA_CT_FAIL);
    return CSTA_NO_STATE_CHANGE;
}

// The conference service acknowledges a member's release: the own party
// left a conference that goes on (CONNECTIONCLEARED to the members, Idle),
// or the conference falls back to a basic call that this side still holds.
int cmHoldingReleaseAck(const sCmCall& c)
{
    sCstaaPcSpecificData& side = c.side;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Release ack coming from the LCS.", c.handler);
    // Both addresses are cut to 128 characters before they are compared, so a length limit on
    // either side cannot make equal addresses differ. A release of another member ends at the
    // comparison and leaves this side untouched.
    const std::string own(std::string(side.m_device[side.m_localParty].getDnUri(false)).substr(0, 128));
    const std::string released(std::string(c.info.m_mwciSpeData.m_conf.m_releasedPartyDnUri.getDnUri()).substr(0, 128));
    if (own != released)
        return CSTA_NO_STATE_CHANGE;
    // Without the revert flag the conference continues without the own party, and the side goes to
    // Idle once the members' events are sent. If that sending fails, the state is kept.
    if (!(c.info.m_mwciFlags2 & MWCI_FLAG_REVERT_TO_BASIC_CALL))
    {
        SSAL::SsalList<SSAL::sParticipant> participants;
        if (SSAL::SsalConfDataModifier::confDataGetParticipants(static_cast<uint32_t>(side.m_conferenceId),
                                                                participants) == SSAL::SSAL_OK)
        {
            const bool sent = CstaSendSccEventsToCtigate(CSTA_EVENT_CONNECTIONCLEARED, participants, side.m_localSide,
                                                         0, false, nullptr) != 0;
            participants.clear();
            if (!sent)
            {
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed sending connection cleared events.", c.handler);
                return CSTA_NO_STATE_CHANGE;
            }
            return CSTA_IDLE;
        }
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Conference data could not be retrieved from SSAL.", c.handler);
        // The participants are unknown, so there is nobody to list in a conference event. The side
        // gives up its membership, reports a single CONNECTIONCLEARED for itself and goes to Idle
        // even if that event is not sent.
        cmFlags(side, 0, CSTA_SCC_CONFERENCE);
        if (g_pCstaSvcCommonCtx)
            g_pCstaSvcCommonCtx->m_bundlingState = CSTA_BUNDLING_OFF;
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        side.m_currentCstaCause = 3;
        cCstaEvtConnectionCleared cleared(side.m_localSide, side.m_localSide);
        if (!cleared.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: CONNECTIONCLEARED not sent.", c.handler);
        return CSTA_IDLE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Revert to basic call, send call information event.", c.handler);
    // Back in a basic call, all conference marks go together: membership, pending request and
    // announced media. If one remained, later conference messages would still be taken for this
    // side.
    cmFlags(side, 0, CSTA_SCC_CONFERENCE | kCmLcsInProgress | kCmSccConfMedia);
    side.m_monitoringType = 0;
    // The remote party is rebuilt from its side's data first and its display is refined
    // afterwards. In the other order the refined display could be overwritten.
    CstaSetDeviceInfoFromSide(side.m_remoteParty, side.m_remoteSide);
    // The other party with its display as shown to this side: the other
    // side's internal display (this side's own is the own party's identity).
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    // The checks run from left to right: the context must exist, the other side's internal display
    // must be readable and the formatting must succeed. If any of them fails, the display already
    // set for the remote party stays in place.
    if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(side.m_remoteSide)) != 0 &&
        svcUtility::getFormattedDisplay(internal, true, side.m_localSide, true, formatted))
        side.m_device[side.m_remoteParty].m_display = formatted;
    CstaUpdateDisplayForEmptyDn(side.m_remoteParty);
    // The calling device can change with the fallback, so it is taken from the message: a nonzero
    // m_isCallingParty names the local party, zero the remote one.
    CstaSetDeviceInfo(CSTA_CALLING,
                      c.info.m_mwciSpeData.m_conf.m_isCallingParty != 0 ? side.m_localParty : side.m_remoteParty);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
    side.m_currentCstaCause = kCmCauseNormal;
    if (c.info.m_mwciFlags1 & MWCI_FLAG_MEDIA_CHANGE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: add flowDirection information in callInformation event due to media change.",
                   c.handler);
        // Set before the event is created, so that the flow direction is already requested when
        // the CallInformation below is put together.
        cmFlags2(side, CSTA2_CALLINFO_FLOW_DIRECTION, 0);
    }
    cCstaEvtCallInformation information(side.m_localSide, side.m_localSide);
    // Sent with the hold state, and the function keeps the current state, because the side goes on
    // holding the call that is now a basic one.
    if (!information.sendCstaEventMsg(CSTA_STATE_HOLD))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: CALLINFORMATION not sent.", c.handler);
    return CSTA_NO_STATE_CHANGE;
}

// Dispatches the holding side's own information. `member` is read once at the start and gates
// resume, release acknowledgement and changed connection information, which have no meaning
// outside a conference.
int cmHoldingMySide(const sCmCall& c)
{
    sCstaaPcSpecificData& side = c.side;
    const int32_t type = c.info.m_multiWayCallInfoType;
    const bool member = (side.m_flags & CSTA_SCC_CONFERENCE) != 0;
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_REQ: return cmHoldingTransferRequest(c);
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MWCI_BLIND_TRANSFER_REQ.", c.handler);
        return cmOwnBlindTransfer(c);
    case UCE_MWCI_CALL_TRANSFER_ALLOWED: return cmDivertedAfterFailedTransfer(c);
    case UCE_MWCI_MEDIA_INFO_REQ:
    {
        // These start values stay in place when there is no distributor. Model 0 matches neither
        // branch below, so nothing is traced. The whole case only writes traces: model 1 belongs
        // to side 0 and model 2 to side 1.
        uceModelID_t model = 0;
        eUceEventID pic = EvUCEUnexpected;
        if (c.distributor)
            c.distributor->getPIC(model, pic);
        if (side.m_localSide == 0 && model == 1 && CstaIsAHolding())
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Endpoint-A retrieve request on A hold.", c.handler);
        else if (side.m_localSide == 1 && model == 2 && CstaIsBHolding())
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Endpoint-B retrieve request on B hold.", c.handler);
        return CSTA_NO_STATE_CHANGE;
    }
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
        cmFlags(side, 0, CSTA_SECOND_CALL);
        return cmTransferCompleted(c, type, true, true);
    case UCE_MWCI_CT_ACTIVE_PRIMARY: return CstaProcessMWCInfoCtActive(type);
    case UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED: return cmConferenceAccepted(c, "Failed retrieving conference data.");
    // The result is dropped on purpose of the state: conference events may be sent, but the side
    // is still holding. It enters CSTA_CONFERENCING through the resume below.
    case UCE_MWCI_NOTIFY_OK: cmNotifyOk(c); return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_ADHOC_CONF_RESUME:
        if (!member)
            return CSTA_NO_STATE_CHANGE;
        // The state moves to CSTA_CONFERENCING only if the participants were read and the
        // RETRIEVED events were sent; on any failure the side remains holding.
        return cmParticipantEvents(c, CSTA_EVENT_RETRIEVED, 0, nullptr, "Conference data could not be retrieved from SSAL.",
                                   "Failed sending retrieved events.")
                   ? CSTA_CONFERENCING
                   : CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_ADHOC_CONF_RELEASE_ACK: return member ? cmHoldingReleaseAck(c) : CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_NOTIFY_NOT_OK: cmNotifyNotOk(side); return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_SCC_ADD_FAIL:
        // cmConferenceDenied makes the same check; testing here first gives this state its own
        // text for a failure that arrives without a pending request.
        if (!(side.m_flags & kCmLcsInProgress))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: CHMS Now this response from LCS is handled for SST Recall", c.handler);
            return CSTA_NO_STATE_CHANGE;
        }
        return cmConferenceDenied(c);
    case UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP:
    {
        if (!member)
            return CSTA_NO_STATE_CHANGE;
        const sMwciSpeData& answer = c.info.m_mwciSpeData.m_generic;
        int32_t result = 0;
        int32_t flow = 0;
        // The generic data begins with two 32-bit values, the result in bytes 0 to 3 and the flow
        // direction in bytes 4 to 7. They are copied out because the structure is not declared
        // with these fields.
        std::memcpy(&result, &answer, sizeof result);
        std::memcpy(&flow, reinterpret_cast<const uint8_t*>(&answer) + sizeof result, sizeof flow);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: flowDirection = %s", c.handler, CstaFlowDirectionToStr(flow));
        if (result == 0)
            CstaSendPosAckResponseMsg(kCmCauseNormal);
        else
            CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "generic");
        // The participants are informed after the request is answered, whatever the result was. A
        // failure to send is logged inside and does not alter the answer or the state.
        cmParticipantEvents(c, CSTA_EVENT_CALLINFORMATION, UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP, c.distributor,
                            "Failed retrieving conference data from SSAL.", "Failed sending call information events.");
        return CSTA_NO_STATE_CHANGE;
    }
    default: return CSTA_NO_STATE_CHANGE;
    }
}

// Dispatches the partner's information while this side holds. Secondary completions and conference
// answers are not listed here, so they end in the default branch without a trace.
int cmHoldingOtherSide(const sCmCall& c)
{
    sCstaaPcSpecificData& side = c.side;
    const int32_t type = c.info.m_multiWayCallInfoType;
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_REQ:
        if (cmHandover(side))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Seamless Handover is in progress. Don't Process MWCI_CALL_TRANSFER_REQ.",
                       c.handler);
            return CSTA_NO_STATE_CHANGE;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MWCI_CALL_TRANSFER_REQ.", c.handler);
        cmProcess(c, type, "Failed processing MWCI_CALL_TRANSFER_REQ.");
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MWCI_BLIND_TRANSFER_REQ.", c.handler);
        cmProcess(c, type, "Failed processing MWCI_BLIND_TRANSFER_REQ.");
        return cmHandover(side) ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CALL_TRANSFER_DENIED:
        // A denial concerns this side only while its blind transfer is in progress; otherwise it
        // is ignored.
        if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS))
            return CSTA_NO_STATE_CHANGE;
        return CstaProcessTransferResponse(type, c.distributor);
    case UCE_MWCI_CALL_TRANSFER:
        cmProcess(c, type, "Failed processing MWCI_CALL_TRANSFER.");
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
        cmFlags(side, 0, CSTA_SECOND_CALL);
        return cmTransferCompleted(c, type, false, true);
    case UCE_MWCI_CT_ACTIVE_PRIMARY: return CstaProcessMWCInfoCtActive(type);
    case UCE_MWCI_CALL_PARK_RECALL:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Call Park Recall in progress.", c.handler);
        cmFlags2(side, CSTA2_PARK_RECALL, 0);
        return CSTA_PARK_RECALL_IN_PROGRESS;
    default: return CSTA_NO_STATE_CHANGE;
    }
}

// The information of the current event 25 or 26; for the Established and
// Holding OtherSide handlers also that of an event relayed in
// call-management information.
bool cmInfo(UceEvent* event, UceDistributor* distributor, bool relayed, sUceMWCInfo& out, const char* handler,
            const char* failure)
{
    const int rc = CstaGetMWCInfoData(out, distributor);
    if (rc == CSTA_GET_OK)
        return true;
    if (relayed && event && distributor)
    {
        uceModelID_t model = 0;
        eUceEventID pic = EvUCEUnexpected;
        distributor->getPIC(model, pic);
        const auto* call = dynamic_cast<const UceCallEvent*>(event);
        // The direct copy is made only if the distributor's current event is the call-management
        // information and the argument is one of the two MWC information events. For any other
        // event the bytes would not be an sUceMWCInfo.
        if (call && pic == EvUCECmsInfo &&
            (event->get_event_id() == EvUCEMWCInfoA || event->get_event_id() == EvUCEMWCInfoB))
        {
            // Copying a whole structure out of the event's data is valid only if it fits there; a
            // structure that outgrows the limit stops the build instead of reading past the end.
            static_assert(sizeof(sUceMWCInfo) <= UCE_EVENT_DATA_SIZE);
            std::memcpy(static_cast<void*>(&out), call->get_data(), sizeof out);
            return true;
        }
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s=%d retrieving MWCInfoData.", handler, failure, rc);
    return false;
}

// The common path of all six entry points: take the current side block, trace the entry, fetch the
// information, build the sCmCall and dispatch by state and by sender. Without a side block or
// without information nothing is processed and the state is kept. The returned value is the next
// state or CSTA_NO_STATE_CHANGE.
int cmRun(void* event, void* distributor, bool mySide, eCmState state, const char* handler)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto* ev = static_cast<UceEvent*>(event);
    auto* d = static_cast<UceDistributor*>(distributor);
    const int32_t own = side.m_localSide;
    const int32_t other = own == 0 ? 1 : 0;
    // The entry line names the sending half call where the handler serves
    // both (Established's own, Held's two); the holding handlers and
    // Established's partner handler write the bare name.
    if (state == eCmState::HOLDING || (state == eCmState::ESTABLISHED && !mySide))
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", handler);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s. (MWCInfo%s)", handler, (mySide ? own : other) == 0 ? "A" : "B");
    // One record per message, kept off the stack (5.9 KB).
    static sUceMWCInfo info;
    const bool relayed = !mySide && state != eCmState::HELD;
    // The holding side's own handler reports a missing record as a failure.
    const char* failure = state == eCmState::HOLDING && mySide ? "Failure" : "Error";
    if (!cmInfo(ev, d, relayed, info, handler, failure))
        return CSTA_NO_STATE_CHANGE;
    // The sender follows from the entry point and not from the message: with local side 1, a
    // MySide handler gets sender 1 (B) and an OtherSide handler gets sender 0 (A).
    const sCmCall c{side, info, ev, d, handler, mySide ? own : other, state};
    switch (state)
    {
    case eCmState::ESTABLISHED: return mySide ? cmMySide(c) : cmEstablishedOtherSide(c);
    case eCmState::HELD: return mySide ? cmMySide(c) : cmHeldOtherSide(c);
    case eCmState::HOLDING: return mySide ? cmHoldingMySide(c) : cmHoldingOtherSide(c);
    }
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

// The parameters of the six entry points are void pointers that cmRun casts back statically. They
// must have been made from a UceEvent* and a UceDistributor*; a pointer of a derived type passed
// without conversion to the base may not come back correctly.
int CstaEstablishedMWCInfoMySide(void* event, void* distributor)
{
    return cmRun(event, distributor, true, eCmState::ESTABLISHED, "CstaEstablishedMWCInfoMySide");
}

// Also accepts information relayed within call-management information, as the Holding counterpart
// does.
int CstaEstablishedMWCInfoOtherSide(void* event, void* distributor)
{
    return cmRun(event, distributor, false, eCmState::ESTABLISHED, "CstaEstablishedMWCInfoOtherSide");
}

// Shares its dispatcher with the Established handler, so a change in cmMySide affects both states
// unless it tests the state.
int CstaHeldMWCInfoMySide(void* event, void* distributor)
{
    return cmRun(event, distributor, true, eCmState::HELD, "CstaHeldMWCInfoMySide");
}

// Reads its information only from the current event; a relayed one is not looked for in Held.
int CstaHeldMWCInfoOtherSide(void* event, void* distributor)
{
    return cmRun(event, distributor, false, eCmState::HELD, "CstaHeldMWCInfoOtherSide");
}

// Has its own dispatcher because a holding member can resume or leave a conference, which cmMySide
// does not handle.
int CstaHoldingMWCInfoMySide(void* event, void* distributor)
{
    return cmRun(event, distributor, true, eCmState::HOLDING, "CstaHoldingMWCInfoMySide");
}

int CstaHoldingMWCInfoOtherSide(void* event, void* distributor)
{
    return cmRun(event, distributor, false, eCmState::HOLDING, "CstaHoldingMWCInfoOtherSide");
}
