// Handlers of the A side's Originated state.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaCallMedia.h"
#include "CstaStrFunctions.h"
#include "SvcCmsUtility.h"
#include "SvcOnsDevices.h"
#include "UceCsta.h"
#include "UceRelease.h"
#include "UceMultiWayCallInfo.h"
#include "UceEsrpMode.h"
#include "UceDistributor.h"
#include "UceAnswer.h"
#include "SvcBufferedMsg.h"
#include "CstaSilm.h"
#include "CstaResponses.h"
#include "CstaModels.h"
#include "CstaMedia.h"
#include "CstaClearConnection.h"
#include "CstaCallInfo.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaInfo.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaServiceRequests.h"
#include "CstaSetupStates.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferResponse.h"
#include "UceAddrCompl.h"
#include "UceEvent.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmOriginated";

// Compared with get3pccCallType(). An ADDRCOMPL starts the answer timer only for this call type,
// and only when the side also has a positive m_answerTimeout.
constexpr int32_t k3pccCallTypeCsta = 2;
// This bit lives in m_flags2 and the next one in m_flags. The two words number their bits
// independently, so a mask tested against the other word would hit an unrelated flag.
constexpr uint64_t kMlhgNaaTimerOn = 1ull << 21;         // second flag word
constexpr uint64_t kMlhgPilotDivertedSent = 1ull << 30;  // first flag word
// Alert types and notification indicators are separate number ranges that report the same two
// conditions: alert type 2 or indicator 123 means forwarding, alert type 3 or indicator 96 means
// queuing.
constexpr int32_t kAlertNetworkForwarding = 2;
constexpr int32_t kAlertNetworkQueuing = 3;
constexpr int32_t kNotifyForwarding = 123;
constexpr int32_t kNotifyQueuing = 96;
constexpr int32_t kOrigCauseNetworkReached = 4;
constexpr int32_t kOrigCauseRedirected = 17;
constexpr int32_t kOrigCauseDistributed = 28;
constexpr int32_t kOrigCauseOverflow = 31;
constexpr int32_t kOrigCauseSimultaneousRinging = 65;
// A forwarding cause of 12 is the one value that leaves CSTA_FORWARD_IN_PROGRESS set in
// deliveredCause.
constexpr int32_t kOrigCauseKept = 12;
// With this forward type and no forwarding in progress, deliveredCause skips
// CstaCheckForForwarding and starts from cause 0.
constexpr int32_t kOrigForwardNoCheck = 25;
constexpr int32_t kOrigEmergencyCategory = 224;
constexpr uint64_t kInd2SimultaneousRinging = 0x20;

// Simultaneous ringing reaches a called party without a one-number device,
// or one whose one-number device is its own mobile WiFi client (its desk is
// then unregistered).
bool origSimultaneousRingingApplies(const sCstaDeviceInfo& called)
{
    if (called.OND.isNull())
        return true;
    sSvcDn mobile;
    const std::string address(called.getDnUri(false));
    // A failed lookup means no mobile WiFi device was found for the called number, so a one-number
    // device that is present cannot be that client and the answer is false.
    if (!svcUtility::getOnsMobileWiFiDevice(address.c_str(), mobile))
        return false;
    char ond[129] = {};
    called.OND.getDnUri(ond, sizeof ond);
    // At most 16 characters are compared, so two numbers that differ only after the 16th character
    // count as the same device.
    if (std::strncmp(mobile.m_dn, ond, 16) != 0)
        return false;
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaAOriginatedAddrCompl: SRS for UnregDesk with Yrvo");
    return true;
}

// Both action codes count as overflow. The hunt-group path and the ordinary path share this test,
// so with m_mlhgAction 8 either of them can report cause 31.
bool overflowAction(int32_t action)
{
    return action == 4 || action == 8;
}

// Callers must have checked that m_answerTimeout is positive, because the value is cast to
// unsigned: -1 would turn into a wait of 4294967295 instead of being refused.
void startAnswerTimer(const sCstaaPcSpecificData& side)
{
    CstaCreateTimer(CSTA_A_MODEL_ID, EvUCECstaTimeout, static_cast<unsigned>(side.m_answerTimeout));
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: EvUCECstaAnswerTimeoutTimer=%d started.", side.m_answerTimeout);
}

// Makes B the active device and then sends DELIVERED for side 1. The cause is not an argument, so
// both callers store it in m_currentCstaCause first. A failed send is logged and returned, but
// neither caller lets it hold back the move to the delivered state.
bool deliveredTo(sCstaaPcSpecificData& side)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDelivered delivered(1);
    const bool sent = delivered.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    if (!sent)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedAddrCompl: DELIVERED not sent.");
    (void)side;
    return sent;
}

// The prime number of the keyset line the far end alerts on, as the far
// end's signalling manager put it into the ADDRCOMPL; false when it carries
// none.
bool alertingPrimeNumber(const cUceAddrCompl& acm, char (&prime)[32])
{
    // Cleared before the early return, so that the caller holds an empty string whenever the
    // result is false.
    std::memset(prime, 0, sizeof prime);
    if (!hasParam(acm, UCE_MSGPARAM_EXT3_PRIME_DN) || acm.m_subscriberDn.isNull())
        return false;
    const std::string_view dn = acm.m_subscriberDn.getDn();
    // A string_view need not end in a terminator. Copying at most 31 characters into the zeroed
    // array leaves the last byte as the terminator, and a longer number is cut there.
    std::memcpy(prime, dn.data(), std::min(dn.size(), sizeof prime - 1));
    // A number that is present but empty counts as none.
    return prime[0] != '\0';
}

// The prime number of the keyset line the far end alerts on, kept for the
// key id the partner's role takes back after a key-line event.
void keepAlertingPrime(sCstaaPcSpecificData& side, const char* prime)
{
    // The whole field is cleared first, so a short number does not keep the tail of a longer one
    // stored before. The copy stops one byte short of the field's end to leave the terminator in
    // place.
    std::memset(side.m_keyId, 0, sizeof side.m_keyId);
    std::memcpy(side.m_keyId, prime, strnlen(prime, sizeof side.m_keyId - 1));
}

// Reports DELIVERED for a hunt-group call. The display from the ADDRCOMPL goes to the routing
// device instead of B, the cause is one of 28, 4 or 31, and B's own record is brought up to date
// after the event has been sent. The result is the delivered state in every case.
int huntGroupDelivered(sCstaaPcSpecificData& side, const cUceAddrCompl& acm, bool displayPresent)
{
    CstaStoreFormattedDisplayConsiderONS(CSTA_ROUTING_DEVICE, &acm.m_displayInfo, displayPresent);
    int32_t cause = kOrigCauseDistributed;
    // Network reached is tested before overflow and wins here: with the flag set and m_mlhgAction
    // 4 the cause is 4, not 31. In deliveredCause the overflow test comes later, so there the same
    // input gives 31.
    if (side.m_flags & CSTA_NW_REACHED)
    {
        cause = kOrigCauseNetworkReached;
        side.m_forwardType = kOrigCauseNetworkReached;
    }
    else if (overflowAction(side.m_mlhgAction))
        cause = kOrigCauseOverflow;
    side.m_currentCstaCause = cause;
    // The key id is kept only when the context delivered one; otherwise m_keyId stays as it was.
    if (CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1))
        keepAlertingPrime(side, side.m_device[CSTA_B_PARTY].uKeyOrUID.primeDn);
    char prime[32] = {};
    // The flag marks a B party that alerts on a line with a prime number other than its own. If B
    // is 5001 and the line's prime is 5000 it is set; if both are 5001 it is left alone. An empty
    // prime proves nothing and is skipped.
    if (UceRWcontext->getPrimeDn(prime, sizeof prime, 1) != 0 && prime[0] != '\0' &&
        side.m_device[CSTA_B_PARTY].getDnUri(false) != prime)
    {
        side.m_flags2 |= CSTA2_SECLINE_ADDRCOMPL_RECVB;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: CSTA2_SECLINE_ADDRCOMPL_RECVB set.");
    }
    deliveredTo(side);
    // Cleared after the DELIVERED attempt, whether or not the event went out.
    side.m_flags &= ~kMlhgPilotDivertedSent;
    CstaPrintContextFlags();
    // On this path the callback flag has no influence on the cause, which was fixed above. It is
    // merely dropped, in both contexts.
    if (side.m_flags & CSTA_CALLBACK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: unset CallBack flag");
        CstaUnsetInBothContexts(CSTA_CALLBACK);
    }
    // Runs after DELIVERED, so the event is built from the device data as it stood before this
    // update. A B party with a one-number device keeps its data.
    if (side.m_device[CSTA_B_PARTY].OND.isNull())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: No OND, update CSTA_ROUTING_DEST.");
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEST);
        // The key id is read again only when the prime number is empty, so one that is already
        // there is not overwritten.
        if (side.m_device[CSTA_B_PARTY].uKeyOrUID.primeDn[0] == '\0')
            CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: B Party has OND, don't update CSTA_ROUTING_DEST.");
    return CSTA_DELIVERED;
}

// The cause of DELIVERED on the ordinary path.
int32_t deliveredCause(sCstaaPcSpecificData& side)
{
    // The cause is built up in layers and a later layer overrides an earlier one: forwarding,
    // network reached, callback, simultaneous ringing, overflow, emergency category. For example,
    // m_forwardType 25 with no forwarding in progress gives 0, a pending callback without
    // deflection turns that into the callback cause, and m_mlhgAction 8 finally makes it 31. Flags
    // are changed on the way, so the call matters even when its result is not used.
    int32_t cause = 0;
    if (side.m_flags & CSTA_FORWARD_IN_PROGRESS)
    {
        // A partner tie leg on side 1 replaces the stored forward type by 17, whatever that type
        // was.
        if (UceRWcontext->hasPartnerTieLeg(1))
        {
            cause = kOrigCauseRedirected;
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaAOriginatedAddrCompl: ESR Tie leg exists, force cause from networkCongestion to redirected.");
        }
        else
            cause = side.m_forwardType;
    }
    else if (side.m_forwardType != kOrigForwardNoCheck)
        cause = CstaCheckForForwarding(0);
    // Tested before the layers below can change the cause, so the forwarding result alone decides
    // whether forwarding stays in progress. Cause 12 keeps the flag; others, 0 included, clear it.
    if (cause != kOrigCauseKept)
    {
        side.m_flags &= ~CSTA_FORWARD_IN_PROGRESS;
        CstaPrintContextFlags();
    }
    // All three values are set together, so later events that fall back on the forward type or the
    // current cause also see 4.
    if (side.m_flags & CSTA_NW_REACHED)
        cause = side.m_currentCstaCause = side.m_forwardType = kOrigCauseNetworkReached;
    if (side.m_flags & CSTA_CALLBACK)
    {
        // The callback cause needs a call that was not deflected and that has no stored cause or
        // no computed one. With m_currentCstaCause 4 and cause 17 the call counts as diverted and
        // 17 stays. Either way the flag is used up below, so it affects one report.
        if (!(side.m_flags & CSTA_DEFLECT) && (side.m_currentCstaCause == 0 || cause == 0))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: CallBack flag set, setting cause to CALLBACK.");
            cause = side.m_currentCstaCause = CSTA_CAUSE_CALLBACK_CALL;
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: The call has been diverted. Unset CALLBACK flag");
        CstaUnsetInBothContexts(CSTA_CALLBACK);
    }
    // The device check comes last because it may need a lookup for the mobile client; the two
    // cheaper conditions spare that lookup for most other calls.
    if (DnIsSrsEnabled(side.m_device[CSTA_B_PARTY].deviceID) && UceRWcontext->checkStatusIndication2(kInd2SimultaneousRinging) &&
        origSimultaneousRingingApplies(side.m_device[CSTA_B_PARTY]))
    {
        side.m_flags |= CSTA_SRS_IN_PROGRESS;
        CstaPrintContextFlags();
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaAOriginatedAddrCompl: Set SRS_IN_PROGRESS flag.");
    }
    // Tests the flag and not the condition above, so simultaneous ringing noted by an earlier
    // message still sets cause 65.
    if (side.m_flags & CSTA_SRS_IN_PROGRESS)
        cause = kOrigCauseSimultaneousRinging;
    // Placed after simultaneous ringing, so an overflowed hunt-group call gets 31 even while
    // CSTA_SRS_IN_PROGRESS is set.
    if (overflowAction(side.m_mlhgAction))
        cause = kOrigCauseOverflow;
    cUceSetup* setup = nullptr;
    // The pointer stays null when no outgoing SETUP is buffered, and the emergency check is then
    // skipped.
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    // For calling party category 224 the number dialled in the SETUP is compared with the number
    // in its display information, over the first 128 characters. If they differ the call is
    // reported as redirected, cause 17, which overrides every layer above; if they match, the
    // cause stays.
    if (setup && hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY_CATEGORY) &&
        setup->m_callingPartyCategory == kOrigEmergencyCategory)
    {
        char called[129] = {};
        setup->m_calledParty.get(called, sizeof called);
        if (std::string(called).substr(0, 128) != std::string(setup->m_displayInfo.getDnUri()).substr(0, 128))
            cause = kOrigCauseRedirected;
    }
    return cause;
}
}  // namespace

// Takes the ADDRCOMPL of a call in the Originated state. Intercom flags and the answer timer are
// settled first, then a monitored call drops out, then a hunt-group call goes to
// huntGroupDelivered, and the rest take the ordinary path below. The delivered state is also
// returned when a transfer holds the event back.
int CstaAOriginatedAddrCompl(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl.");
    const auto* acm = static_cast<const cUceAddrCompl*>(CstaGetMsgFromEvent());
    if (!acm)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedAddrCompl: pMsg=NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    // There are three outcomes for an intercom call. With the intercom parameter and
    // m_cacSubRerouting 1 the message is ignored before anything is changed; with the parameter
    // alone the intercom flags give way to CSTA2_INTERCOMCALL_CLEAR; without it they stay.
    if (side->m_flags2 & (CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL))
    {
        // Has to come before the plain parameter test, which would match this message too and
        // clear the intercom flags.
        if (hasParam(*acm, UCE_MSGPARAM_EXT3_INTERCOM) && acm->m_cacSubRerouting == 1)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaAOriginatedAddrCompl: CAC sub-rerouting during Intercom call; AddrComp from GW ignored");
            return CSTA_NO_STATE_CHANGE;
        }
        if (hasParam(*acm, UCE_MSGPARAM_EXT3_INTERCOM))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaAOriginatedAddrCompl: Intercom call fails; Intercom flags unset & report A-Delivered");
            side->m_flags2 &= ~(CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL);
            side->m_flags2 |= CSTA2_INTERCOMCALL_CLEAR;
            CstaPrintContextFlags();
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: Intercom flags remain; call reports A-Delivered");
    }
    // Must run before deliveredCause, which can clear CSTA_FORWARD_IN_PROGRESS; after that this
    // test would fail and the ignore flag would stay set.
    if (side->m_flags & CSTA_FORWARD_IN_PROGRESS)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: resetting IGNORE_SETUP_MESSAGES.");
        side->m_flags &= ~CSTA_IGNORE_SETUP_MESSAGES;
        CstaPrintContextFlags();
    }
    const int32_t callType = UceRWcontext->get3pccCallType();
    // The positive timeout is required here because startAnswerTimer casts the value to unsigned
    // without checking it.
    const bool applicationCall = callType == k3pccCallTypeCsta && side->m_answerTimeout > 0;
    // A hunt-group call whose own timer flag is set gets no answer timer, so that two timers do
    // not run on the same call. Without that flag it is treated like any other application call.
    if (side->m_flags & CSTA_MLHG_CALL)
    {
        if (applicationCall && (side->m_flags2 & kMlhgNaaTimerOn))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: NAA timer enabled, EvUCECstaAnswerTimeoutTimer not started.");
        else if (applicationCall)
            startAnswerTimer(*side);
    }
    else if (applicationCall)
        startAnswerTimer(*side);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: 3PCC callType=%d, answerTimeout=%d.", callType,
                   side->m_answerTimeout);
    // A nonzero monitoring type ends the handling without an event or a state change. The timer
    // and flag changes above have already been made by then.
    if (side->m_monitoringType != 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: JOINCALL_IN_PROGRESS. Don't proceed with AddrCompl");
        return CSTA_NO_STATE_CHANGE;
    }
    // Written in both directions on each ADDRCOMPL that gets this far: a message without the
    // parameter takes back an encrypted mark set by an earlier one.
    if (hasParam(*acm, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    // A blind transfer or seamless handover suppresses the network-reached report here and,
    // further down, DELIVERED as well, unless the transfer goes to a hunt group.
    const bool transferring = (side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) || (side->m_flags2 & CSTA2_SEAMLESS_HANDOVER);
    if (!transferring)
        CstaSendNwReachedIfNeeded();
    const bool displayPresent = hasParam(*acm, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    if (side->m_flags & CSTA_NW_REACHED)
        CstaCheckForNWDiversion(displayPresent, &acm->m_displayInfo, CSTA_B_PARTY);
    // Hunt-group calls leave here, so the network forwarding and queuing events and deliveredCause
    // apply to the other calls only.
    if (side->m_flags & CSTA_MLHG_CALL)
        return huntGroupDelivered(*side, *acm, displayPresent);

    // When the network was reached, the display has already been handed to CstaCheckForNWDiversion
    // above, so it is not stored for B a second time.
    if (!(side->m_flags & CSTA_NW_REACHED))
        CstaStoreFormattedDisplayConsiderONS(CSTA_B_PARTY, &acm->m_displayInfo, displayPresent);
    // The notification indicator may be read only when its parameter bit is set, hence the guard
    // in both conditions below.
    const bool notified = hasParam(*acm, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
    // Forwarding is tested first and wins when the two sources disagree: alert type 3 with
    // indicator 123 gives DIVERTED and no QUEUED. Either event comes in addition to DELIVERED,
    // since the code carries on below, and each one stores its cause before it is built.
    if (acm->m_alertType == kAlertNetworkForwarding || (notified && acm->m_notificationIndicator == kNotifyForwarding))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: Network forwarding detected.");
        side->m_currentCstaCause = CstaGetNetworkCause(kOrigCauseNetworkReached);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side->m_localSide);
        diverted.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    }
    else if (acm->m_alertType == kAlertNetworkQueuing || (notified && acm->m_notificationIndicator == kNotifyQueuing))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: Network queuing detected.");
        side->m_currentCstaCause = CstaGetNetworkCause(kOrigCauseNetworkReached);
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        cCstaEvtQueued queued(1);
        queued.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    }
    // Called even when a transfer keeps DELIVERED back, because it also clears the forwarding and
    // callback flags and records simultaneous ringing.
    int32_t cause = deliveredCause(*side);
    // Removes the prime number of an earlier ADDRCOMPL, which would otherwise survive when this
    // one carries none.
    std::memset(side->m_keyId, 0, sizeof side->m_keyId);
    if (!transferring || (side->m_flags & CSTA_TRANSFER_TO_MLHG))
    {
        // A call an ACD distributes is reported as distributed.
        if (CstaIsACDCallDistributionDevice(std::string(side->m_device[CSTA_CALLING].getDnUri(false)), false))
        {
            // Overrides whatever deliveredCause chose, so a distributed call reports 28 even where
            // overflow had given 31.
            cause = kOrigCauseDistributed;
            SetCallCharacteristics(CC_ACDCALL);
        }
        char prime[32] = {};
        // A B party with a one-number device keeps its key id; the prime number in the ADDRCOMPL
        // is then not even read.
        if (!side->m_device[CSTA_B_PARTY].OND.isNull())
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: CSTA_B_PARTY ctx contains not-NULL OND");
        else if (alertingPrimeNumber(*acm, prime))
        {
            keepAlertingPrime(*side, prime);
            CstaSetKeyId(CSTA_B_PARTY, prime);
            // The same comparison as on the hunt-group path, but with the prime taken from the
            // message. Equal numbers leave the flag as it is; they do not clear it.
            if (side->m_device[CSTA_B_PARTY].getDnUri(false) != prime)
            {
                side->m_flags2 |= CSTA2_SECLINE_ADDRCOMPL_RECVB;
                CstaPrintContextFlags();
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: CSTA2_SECLINE_ADDRCOMPL_RECVB set.");
            }
        }
        // Stored immediately before the event, replacing any value that deliveredCause left in the
        // field.
        side->m_currentCstaCause = cause;
        deliveredTo(*side);
    }
    else if ((side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side->m_flags & CSTA_SECOND_CALL))
    {
        // Reached only when DELIVERED was held back for a blind transfer that is not going to a
        // hunt group. The mark is kept in the common context, not in this side's record.
        g_pCstaSvcCommonCtx->m_addDelForEarlyAnswer = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: Setting addDelForEarlyAnswer flag");
    }
    return CSTA_DELIVERED;
}

// ---------------------------------------------------------------------------
// Answer before alerting, requests, multi-way call information and the far
// side's release.

namespace
{
// Thirty seconds, the limit put on the wait for media after an answer.
constexpr unsigned kAnsMediaWaitMs = 30000;
constexpr int32_t kAnsEmergencyModeTrunkSeizure = 3;
// Carries the trunk-seizure condition across the media wait. The answer handler returns without an
// ESTABLISHED event in that case and so cannot report the seizure itself.
constexpr uint64_t kAnsTrunkSeizurePending = 1ull << 51;  // second flag word
constexpr uint64_t kAnsReconnectInProgress = CSTA_RELEASE_AND_RECONNECT;
// Must equal kOiMonitoringApiBargeIn, the value that oiApiBargeIn stores in m_monitoringType; the
// release request to the monitoring service depends on the match.
constexpr int32_t kAnsMonitoringApiBargeIn = 4;
constexpr int32_t kAnsReleaseCauseNormal = 16;
constexpr int32_t kAnsCauseCleared = 3;
constexpr int32_t kAnsCauseBusy = 15;
constexpr uint64_t kAnsMwciSecondLegReached = 1ull << 19;  // first indicator word of the information
}  // namespace

// Takes an answer that arrives while the call is still originated, so the work normally done on
// ADDRCOMPL is done here first: encryption mark, network-reached report and B's display. After
// that the call either waits for media or is reported ESTABLISHED.
int CstaAOriginatedAnswer(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    const auto* answer = static_cast<const cUceAnswer*>(CstaGetMsgFromEvent());
    if (!answer)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedAnswer: Null Answer Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    // Here the parameter alone is not enough: m_intercomStatus must be 0 for the intercom call to
    // count as failed. With another status the intercom flags stay.
    if ((side->m_flags2 & (CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL)) && hasParam(*answer, UCE_MSGPARAM_EXT3_INTERCOM) &&
        answer->m_intercomStatus == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAnswer: Intercom call fails; Unsetting Intercom flags & report EST");
        side->m_flags2 &= ~(CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL);
        side->m_flags2 |= CSTA2_INTERCOMCALL_CLEAR;
        CstaPrintContextFlags();
    }
    if (hasParam(*answer, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    // A forwarding in progress has already fixed its type, so that is used; otherwise the
    // forwarding check supplies the cause. A reached network replaces either value below.
    int32_t cause = (side->m_flags & CSTA_FORWARD_IN_PROGRESS) ? side->m_forwardType : CstaCheckForForwarding(0);
    if (!(side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side->m_flags2 & CSTA2_SEAMLESS_HANDOVER))
    {
        CstaSendNwReachedIfNeeded();
        CSTA_FAIL(CSTA_LVL_WARN, "CstaAOriginatedAnswer: Answer received before address complete.");
    }
    const bool displayPresent = hasParam(*answer, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    if (side->m_flags & CSTA_NW_REACHED)
    {
        CstaCheckForNWDiversion(displayPresent, &answer->m_displayInfo, CSTA_B_PARTY);
        cause = CstaGetNetworkCause(kOrigCauseNetworkReached);
    }
    else
        CstaStoreFormattedDisplayConsiderONS(CSTA_B_PARTY, &answer->m_displayInfo, displayPresent);
    // The state stays unchanged for a monitored call, and the cause computed above is not stored.
    // The encryption mark and the network or display data have been updated by this point.
    if (side->m_monitoringType != 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAnswer: Answer received before CstaInf in silent monitoring scenario.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The seizure is reported for mode 3, when side 1 is not a subscriber and no report was made
    // before. The mode object is checked first because it may be absent.
    const bool trunkSeizure = UceEsrpMode && UceEsrpMode->getEmergencyMode() == kAnsEmergencyModeTrunkSeizure &&
                              !UceRWcontext->isSubscriber(1) && common->m_trunkSeizureReportedA != 1;
    // Stored before the branch because both ways out need it: the event below, and the record kept
    // while the call waits for media.
    side->m_currentCstaCause = cause;
    // A true result means media is still being renegotiated, so ESTABLISHED is not sent yet.
    if (CstaCheckMediaReNegotiation(answer, d))
    {
        // Zero means the timer was started. A failure is logged and the wait state is entered all
        // the same.
        if (CstaCreateTimer(CSTA_A_MODEL_ID, EvUCECstaTimeout, kAnsMediaWaitMs) != 0)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedAnswer: media wait timer not started.");
        if (trunkSeizure)
            side->m_flags2 |= kAnsTrunkSeizurePending;
        CstaPrintContextFlags();
        return CSTA_ANSWERED_WAIT_FOR_MEDIA;
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtEstablished established(1, side->m_localSide);
    if (trunkSeizure)
    {
        // Has to be set before the event is sent. The time is the originating carrier's start time
        // from the call's charging record.
        established.setTrnkSeizureDateTime(CstaFormatDatetime(UceRWcontext->getCDR().getOCarrierStartTime()).c_str());
        // From here on a further answer finds 1 and computes trunkSeizure as false, which keeps
        // the time to one ESTABLISHED event.
        common->m_trunkSeizureReportedA = 1;
    }
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedAnswer: ESTABLISHED not sent.");
    return CSTA_ESTABLISHED;
}

// Serves the application's requests on a call that is still originated. Clearing and reconnecting
// are acknowledged here, a callback request moves to its wait state without an acknowledgement,
// and any other request is refused with a negative one.
int CstaAOriginatedRequest(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedRequest.");
    const int32_t request = CstaGetCurrentRequest();
    // Must come before the general branch, which also matches CSTA_REQ_CLEARCONNECTION and would
    // release the call directly instead of through the monitoring service. The service's
    // acknowledgement is handled later in oiSilentMonitor.
    if (request == CSTA_REQ_CLEARCONNECTION && side->m_monitoringType == kAnsMonitoringApiBargeIn)
    {
        // The silent-monitoring service releases the barge-in.
        CstaSendReqToSILM(static_cast<UceDistributor*>(distributor), SILMON_TYPE_SILM_RELEASE);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedRequest: Sent clear connection request to SILM.");
        CstaSendPosAckResponseMsg(kAnsCauseCleared);
        return CSTA_RELEASING;
    }
    if (request == CSTA_REQ_CLEARCONNECTION || request == CSTA_REQ_RECONNECTCALL)
    {
        // The application hears "accepted" only when the release is on its way.
        if (!CstaProcessClearConnection(event, distributor, kAnsReleaseCauseNormal))
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        if (request == CSTA_REQ_RECONNECTCALL)
        {
            // Set only after the release has been accepted, so a refused reconnect leaves no flag
            // behind.
            side->m_flags |= kAnsReconnectInProgress;
            CstaPrintContextFlags();
        }
        CstaSendPosAckResponseMsg(kAnsCauseCleared);
        return CSTA_RELEASING;
    }
    if (request == CSTA_REQ_CALLBACKCALLRELATED)
    {
        // The request is with the call-completion service once raised: its
        // answer is awaited in the wait state, also when the supervision
        // timer could not be started.
        CstaRaiseMWCIToCCS(static_cast<UceDistributor*>(distributor));
        if (CstaCreateTimer(CSTA_A_MODEL_ID, EvUCECstaTimeout, static_cast<unsigned>(side->m_callBackTimerDuration)) == 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedRequest: CallBackCallRelated request Timer started.");
        else
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedRequest: Failed to start CallBackCallRelated request Timer");
        return CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE;
    }
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    return CSTA_NO_STATE_CHANGE;
}

// The state stays as it is on each way out. Only a call transfer is processed; other kinds of
// information are read and dropped without a trace.
int CstaAOriginatedMWCInfoA(void* /*event*/, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedMWCInfoA");
    sUceMWCInfo info{};
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "Error retrieving MWCInfoData RC=%d, ", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    // A transfer of this side's own call: the record takes the transfer's
    // parties and partner call; the state stays.
    if (info.m_multiWayCallInfoType == UCE_MWCI_CALL_TRANSFER && !CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER, 0, 0, &info))
        CSTA_FAIL(CSTA_LVL_ERROR, "Error Processing UCE_MWCI_CALL_TRANSFER");
    return CSTA_NO_STATE_CHANGE;
}

// For a second leg that has reached its destination, this takes the place of an ADDRCOMPL: the new
// destination is read from side 1 and DELIVERED is sent.
int CstaAOriginatedMWCInfoB(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sUceMWCInfo info{};
    if (!side || CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor)) != CSTA_GET_OK)
        return CSTA_NO_STATE_CHANGE;
    // All three conditions guard against a false DELIVERED: the information must be of the
    // second-leg kind, bit 19 of its parameters must be set, and this side must not be the second
    // call itself.
    if (info.m_multiWayCallInfoType != UCE_MWCI_CT_2ND_LEG_ACM || !(info.m_existingMsgParameters & kAnsMwciSecondLegReached) ||
        (side->m_flags & CSTA_SECOND_CALL))
        return CSTA_NO_STATE_CHANGE;
    // The sender of the current message becomes the partner. Without a current message the
    // previous partner stays.
    if (UceCurrentMsg)
        side->m_partnerContext = UceCurrentMsg->m_sourceContext;
    CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDelivered delivered(1);
    if (!delivered.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedMWCInfoB: DELIVERED not sent.");
    return CSTA_DELIVERED;
}

// Turns a release by the far side into a FAILED event. The state is not changed here, whether or
// not the event is sent.
int CstaAOriginatedHandleReleaseB(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedHandleReleaseB.");
    cUceRelease* release = nullptr;
    cUceBaseMsg* buffered = nullptr;
    // The two lookups signal success differently, 0 for the first and true for the second. The
    // context is tested first so that neither runs without one.
    const bool found = UceRWcontext && UceRWcontext->getBufferedReleaseMsg(release) == 0 &&
                       svcUtility::getBufferedMsg(buffered, UCE_MSGTYPE_RELEASE);
    if (!side || !found || !release || !buffered)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedHandleReleaseB: Could not get buffered Release.");
        return CSTA_NO_STATE_CHANGE;
    }
    // CSTA_FAILED_EVENT_SENT limits this to one FAILED per call, also across handlers: the
    // do-not-disturb branch of CstaAOriginatedCstaInfo sets the same flag.
    if ((side->m_flags & CSTA_RELEASE_REQ_B) && !(side->m_flags & CSTA_FAILED_EVENT_SENT))
    {
        // Without a display in the release, B keeps the one it already had. The update comes
        // before B is made active, so the event can carry it.
        if (release->m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER)
            side->m_device[CSTA_B_PARTY].m_display = release->m_displayInfo;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        side->m_currentCstaCause = kAnsCauseBusy;
        cCstaEvtFailed failed(1);
        if (!failed.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedHandleReleaseB: FAILED not sent.");
        side->m_flags |= CSTA_FAILED_EVENT_SENT;
        CstaPrintContextFlags();
    }
    return CSTA_NO_STATE_CHANGE;
}

namespace
{
// Offsets in the CSTA information record of the kinds the Originated state takes.
constexpr size_t kOiChmsHoldingSide = 4;
constexpr size_t kOiChmsNotHere = 13;
// The same offset holds different things depending on the kind of record: 8 is an action, a
// monitoring type or the start of the routing device number. The kind has to be checked before a
// value read from it is trusted.
constexpr size_t kOiAction = 8;  // transfer and media-renegotiation action; silent-monitoring type
constexpr size_t kOiCrsRoutingDevice = 8;
constexpr size_t kOiSilmCause = 12;
constexpr size_t kOiSilmValidation = 16;
constexpr size_t kOiSilmResponseCode = 20;
constexpr size_t kOiSilmReportedCallId = 28;
// Shares offset 28 with the reported call id of a silent-monitoring record; here it is a 32-bit
// media type.
constexpr size_t kOiMediaType = 28;
constexpr size_t kOiMediaMode = 32;
constexpr size_t kOiMediaSecure = 33;
constexpr size_t kOiCrsRouteSelected = 71;
constexpr size_t kOiSilmAssociatedDevice = 112;
constexpr size_t kOiCrsAction = 136;
constexpr size_t kOiSilmDns = 324;
constexpr size_t kOiSilmDisplay = 356;
constexpr int32_t kOiCrsMark = 2;
constexpr int32_t kOiCrsUnmark = 5;
constexpr int32_t kOiCtRequestBlocked = 1;
constexpr int32_t kOiMediaRenegotiated = 1;
constexpr int32_t kOiMonitoringNone = 0;
// Type 3 gets no acknowledgement from the validation handlers. Type 4 is assigned by oiApiBargeIn
// and is the one that a later clear request looks for.
constexpr int32_t kOiMonitoringBargeIn = 3;
constexpr int32_t kOiMonitoringApiBargeIn = 4;
constexpr int32_t kOiCauseSilmFailed = 6;
constexpr int32_t kOiCauseCleared = 3;
constexpr int32_t kOiCauseSilmInitiated = 58;
constexpr int32_t kOiCauseSilmJoined = 36;
constexpr int32_t kOiCauseNormal = 2;
constexpr int32_t kOiCauseDoNotDisturb = 50;
constexpr uint32_t kOiEventInfoSilmCleared = 0x40;
// Bit 20 of the 64-bit word that starts at byte 96 of the SETUP.
constexpr uint64_t kOiSetup3pccIndicator = 0x100000;  // indicator word 4 of a SETUP
constexpr size_t kOiSetupIndicator4 = 96;
constexpr uint64_t kOiIndEmergencyIntrusion = 0x20000000;  // status indication set 1
constexpr uint64_t kOiIndExecutiveIntrusion = 0x40000000;
constexpr size_t kOiCompared = 128;

// Copies a value out of the record byte by byte, because offsets such as 71 suit no wider type's
// alignment and a cast pointer could not be read there. The type must match the stored bytes
// exactly, and offset plus size must stay inside the record.
template <typename T>
T oiAt(const sCstaInfoData& info, size_t offset)
{
    T value{};
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&info) + offset, sizeof value);
    return value;
}

// For events whose loss does not alter the next state: a failure is logged under the given name
// and not returned. Where the result decides the state, as in oiApiBargeIn, the event is sent
// directly.
void oiSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedCstaInfo: %s not sent.", what);
}

// Sets or clears the CRS mark on the call and never changes the state. Action 2 sets it, 5 clears
// it, and any other value is traced.
int oiCrs(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    const int32_t action = oiAt<int32_t>(info, kOiCrsAction);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: CstaInfo(%s,%s)",
               cmsSvcUtility::CstaInfoTypeToStr(info.m_CstaInfoType), cmsSvcUtility::CrsActionToStr(action));
    if (action == kOiCrsMark)
    {
        side.m_flags2 |= CSTA2_CRS_CALL;
        CstaPrintContextFlags();
        // Both numbers are read for the trace alone; the call's device records are not touched.
        const auto routing = oiAt<cMsgPubDn>(info, kOiCrsRoutingDevice);
        const auto selected = oiAt<cMsgPubDn>(info, kOiCrsRouteSelected);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: CRS call. RoutingDev=%s, RouteSelectedDev=%s",
                   std::string(routing.getDn()).c_str(), std::string(selected.getDn()).c_str());
    }
    else if (action == kOiCrsUnmark)
    {
        side.m_flags2 &= ~CSTA2_CRS_CALL;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: CRS call unset");
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: CRS call. Action not handled");
    return CSTA_NO_STATE_CHANGE;
}

// Ends a monitoring attempt that the service refused. FAILED is sent for side 0 in every case,
// while the application's request gets a negative acknowledgement only if it was a join-call
// request and the type is not 3.
int oiValidationFailed(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedCstaInfo: Validation Check failed.");
    if (side.m_request == CSTA_REQ_JOINCALL && side.m_monitoringType != kOiMonitoringBargeIn)
    {
        char text[64] = {};
        // One call supplies both parts of the refusal: the category as its result and the error
        // text through the buffer.
        const int32_t category = CstaGetErrorCodeFromSilm(oiAt<int32_t>(info, kOiSilmResponseCode), text);
        CstaSendNegAckResponseMsg(category, text);
    }
    side.m_currentCstaCause = kOiCauseSilmFailed;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    cCstaEvtFailed failed(0);
    oiSend(failed, CSTA_STATE_FAILED, "FAILED");
    return CSTA_RELEASING;
}

// The two inputs, third-party setup and monitoring type, decide what is reported. Third-party with
// a type other than 3 gives an acknowledgement and SERVICEINITIATED; not third-party with type 3
// gives CONNECTIONCLEARED; the other two combinations send nothing. All four end in
// CSTA_SILM_IN_PROGRESS.
int oiValidationPassed(sCstaaPcSpecificData& side)
{
    if (side.m_monitoringType == kOiMonitoringNone)
        return CSTA_NO_STATE_CHANGE;
    CstaUpdateCallCharacteristics(CC_PRIORITYCALL | CC_SENSITIVECALL, true);
    CstaSetKeyIdFromUceContext(CSTA_A_PARTY, side.m_localSide);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: Validation Check passed.");
    cUceSetup* setup = nullptr;
    bool thirdParty = false;
    // If no outgoing SETUP can be read, thirdParty stays false and the call is handled as one set
    // up by the user.
    if (UceRWcontext && UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup)
    {
        uint64_t indicators = 0;
        std::memcpy(&indicators, reinterpret_cast<const uint8_t*>(setup) + kOiSetupIndicator4, sizeof indicators);
        thirdParty = (indicators & kOiSetup3pccIndicator) != 0;
    }
    if (thirdParty)
    {
        if (side.m_monitoringType != kOiMonitoringBargeIn)
        {
            // The acknowledgement precedes the event, so the application sees its request accepted
            // before the call is reported initiated.
            CstaSendPosAckResponseMsg(kOiCauseNormal);
            side.m_currentCstaCause = kOiCauseSilmInitiated;
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
            cCstaEvtServiceInitiated initiated(0);
            oiSend(initiated, CSTA_STATE_INITIATED, "SERVICEINITIATED");
        }
    }
    else if (side.m_monitoringType == kOiMonitoringBargeIn)
    {
        side.m_currentCstaCause = kOiCauseCleared;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        cCstaEvtConnectionCleared cleared(0, side.m_localSide);
        // Has to be set before oiSend, which sends the event at once.
        cleared.setEventInfo(kOiEventInfoSilmCleared);
        oiSend(cleared, CSTA_STATE_NULL, "CONNECTIONCLEARED");
    }
    return CSTA_SILM_IN_PROGRESS;
}

// A barge-in the application interface asked for: the monitored call is
// reported conferenced with the supervisor.
int oiApiBargeIn(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: API BARGE-IN.");
    // From here on the nonzero type makes the ADDRCOMPL and answer handlers stop early, and 4
    // routes a clear request to the monitoring service.
    side.m_monitoringType = kOiMonitoringApiBargeIn;
    const auto reported = oiAt<sCommonContextId>(info, kOiSilmReportedCallId);
    // An invalid id is not stored, so the common context keeps the call id it had.
    if (cmsSvcUtility::isCntxIdValid(reported))
    {
        g_pCstaSvcCommonCtx->m_reportedCallId = reported;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: Reported Callid is from SILM %s", CstaCtxToStr(&reported));
    }
    else
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedCstaInfo: Reported Callid was not sent by SILM");
    CstaSetDeviceInfoFromSide(CSTA_SILM_PARTICIPANT, 1);
    const std::string participant(side.m_device[CSTA_SILM_PARTICIPANT].getDnUri(false));
    const std::string origCalled(side.m_device[CSTA_ORIG_CALLED].getDnUri(false));
    // When the participant is the party originally called, judged by the first 128 characters, its
    // display is taken from there. This must happen before the participant is used for B below.
    if (participant.compare(0, kOiCompared, origCalled, 0, kOiCompared) == 0)
        side.m_device[CSTA_SILM_PARTICIPANT].m_display = side.m_device[CSTA_ORIG_CALLED].m_display;
    CstaSetDeviceInfo(CSTA_MONITORING_DEVICE, CSTA_A_PARTY);
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_SILM_PARTICIPANT);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: Monitored=%s",
               std::string(side.m_device[CSTA_B_PARTY].getDnUri(false)).c_str());
    const auto dns = oiAt<sMsgSubDnInfo>(info, kOiSilmDns);
    const auto device = oiAt<sAssociatedDevice>(info, kOiSilmAssociatedDevice);
    const auto display = oiAt<sUceDisplayInfo>(info, kOiSilmDisplay);
    // The supervisor's new destination is assembled from three separate parts of the record,
    // copied into locals first because the call takes their addresses.
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, &dns, &device, &display);
    side.m_cstaDeviceId = CSTA_DEVICE_D3;
    // Both intrusion kinds set the same flag, but an emergency intrusion also raises the call to
    // high priority. If both indications are present, both blocks run.
    if (UceRWcontext && UceRWcontext->checkStatusIndication(kOiIndEmergencyIntrusion))
    {
        side.m_flags2 |= CSTA2_EX_EM_INTRUSION;
        CstaPrintContextFlags();
        SetCallCharacteristics(CC_HIGHPRIORITYCALL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: Emergency Intrusion Call.");
    }
    if (UceRWcontext && UceRWcontext->checkStatusIndication(kOiIndExecutiveIntrusion))
    {
        side.m_flags2 |= CSTA2_EX_EM_INTRUSION;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: Executive Intrusion Call.");
    }
    g_pCstaSvcCommonCtx->m_bundlingState = 0;
    // Two events follow, each from its own side: CONFERENCED for side 1 with B active, then
    // ESTABLISHED for side 0 with A active. The active device has to be switched in between.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    side.m_currentCstaCause = kOiCauseSilmJoined;
    cCstaEvtConferencedForSilm conferenced(1);
    // The result decides the state here: without CONFERENCED, ESTABLISHED is not attempted and the
    // call stays where it is.
    if (!conferenced.sendCstaEventMsg(CSTA_STATE_INITIATED))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedCstaInfo: CONFERENCED not sent.");
        return CSTA_NO_STATE_CHANGE;
    }
    // Set again so that the second event does not depend on what sending the first left in the
    // field.
    side.m_currentCstaCause = kOiCauseSilmJoined;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    cCstaEvtEstablishedForSilm established(0);
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedCstaInfo: ESTABLISHED not sent.");
        return CSTA_NO_STATE_CHANGE;
    }
    return CSTA_CONFERENCING;
}

int oiSilentMonitor(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    const int32_t type = oiAt<int32_t>(info, kOiAction);
    const int32_t cause = oiAt<int32_t>(info, kOiSilmCause);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: %s with cause=%s.", CstaSilmInfoTypeToStr(type),
               CstaSilmCauseToStr(cause));
    switch (type)
    {
    case SILMON_TYPE_SILMC_VALIDATION_CHECK:
        // Exactly 1 means passed; any other value, 0 included, is treated as a refusal.
        return oiAt<int32_t>(info, kOiSilmValidation) == 1 ? oiValidationPassed(side) : oiValidationFailed(side, info);
    case SILMON_TYPE_SILM_NOTIFY: return oiApiBargeIn(side, info);
    case SILMON_TYPE_SILM_RELEASE_ACK:
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo::Got Release Ack from SILM and sending CC events.....");
        // Answers the release that CstaAOriginatedRequest asked for. FAILED with cause 6 goes out
        // before CONNECTIONCLEARED with cause 3, since the latter ends the connection, and the
        // call then returns to idle.
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        side.m_currentCstaCause = kOiCauseSilmFailed;
        cCstaEvtFailed failed(0);
        oiSend(failed, CSTA_STATE_FAILED, "FAILED");
        side.m_currentCstaCause = kOiCauseCleared;
        cCstaEvtConnectionCleared cleared(0, side.m_localSide);
        oiSend(cleared, CSTA_STATE_NULL, "CONNECTIONCLEARED");
        return CSTA_IDLE;
    }
    default: return CSTA_NO_STATE_CHANGE;
    }
}

// The hold service held the call before it was answered: the call is
// reported answered and then held.
int oiHeld(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    // Only the side with number 0 reports the hold; the other ignores the record.
    if (side.m_localSide != 0)
        return CSTA_NO_STATE_CHANGE;
    // Any nonzero side in the record is taken as 1, so the value can be used directly as the side
    // of the HELD event.
    const int32_t holding = oiAt<int32_t>(info, kOiChmsHoldingSide) == 0 ? 0 : 1;
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
    side.m_currentCstaCause = kOiCauseNormal;
    // A held call must first have been delivered and answered, so DELIVERED, ESTABLISHED and HELD
    // are sent in this order, with the cause changed from 2 to 0 between the first two.
    cCstaEvtDelivered delivered(side.m_localSide);
    oiSend(delivered, CSTA_STATE_ALERTING, "DELIVERED");
    side.m_currentCstaCause = 0;
    cCstaEvtEstablished established(side.m_localSide, side.m_localSide);
    oiSend(established, CSTA_STATE_CONNECTED, "ESTABLISHED");
    // Set by hand because the return value covers just the final state. Without it the record
    // would still show the earlier state while HELD is built.
    side.m_currentState = CSTA_ESTABLISHED;
    // The active device follows the holder: holding 0 selects A, holding 1 selects B.
    CstaSetDeviceInfo(CSTA_ACTIVE, holding == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
    cCstaEvtHeld held(holding, side.m_localSide);
    oiSend(held, CSTA_STATE_HOLD, "HELD");
    return CSTA_HELD;
}
}  // namespace

// Copies the record out of the current event and picks a handler by its kind, for some kinds also
// by a field inside it. A kind that matches but has the wrong field value falls through to the
// trace at the end and leaves the state alone.
int CstaAOriginatedCstaInfo(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    // Without a distributor, or with an event of another class, the pointer is null and the check
    // below ends the handling.
    const auto* callEvent = d ? dynamic_cast<const UceCallEvent*>(d->get_current_event()) : nullptr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo.");
    if (!side || !g_pCstaSvcCommonCtx || !callEvent)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedCstaInfo: no CSTA information to read.");
        return CSTA_NO_STATE_CHANGE;
    }
    // A single buffer serves all calls and is overwritten on each entry. Handlers may use the
    // reference they receive while they run but must not keep it, and the function must not be
    // entered again while one of them is still reading.
    static sCstaInfoData info;
    // Checked at compile time so that the copy below cannot read beyond the event's data area.
    static_assert(sizeof info <= UCE_EVENT_DATA_SIZE);
    std::memcpy(static_cast<void*>(&info), callEvent->get_data(), sizeof info);
    const int32_t kind = info.m_CstaInfoType;
    // Read before the kind is known, but it means an action only for transfer and
    // media-renegotiation records, and it is used below only together with those kinds.
    const int32_t action = oiAt<int32_t>(info, kOiAction);
    if (kind == CSTAINFO_TYPE_CRS)
        return oiCrs(*side, info);
    if (kind == CSTAINFO_TYPE_CALL_TRANSFER && action == kOiCtRequestBlocked)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: CALL_TRANSFER with action=REQUEST_BLOCKED: CT is denied. "
                                    "Unset TRANSFER_IN_PROGRESS");
        // The denial does not say which sort of transfer was under way, so all four flags are
        // cleared.
        side->m_flags &= ~(CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_BLIND_TRANSFER_IN_PROGRESS |
                           CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_NETWORK_TRANSFER);
        CstaPrintContextFlags();
        return CSTA_NO_STATE_CHANGE;
    }
    if (kind == CSTAINFO_TYPE_SILENT_MONITOR)
        return oiSilentMonitor(*side, info);
    if (kind == CSTAINFO_TYPE_MLHG)
        return CstaAOriginatedMlhgInfo(info, distributor);
    // The byte at offset 13 must be 0 for the hold to be handled here; with any other value the
    // record ends up in the trace below.
    if (kind == CSTAINFO_TYPE_CHMS && oiAt<uint8_t>(info, kOiChmsNotHere) == 0)
        return oiHeld(*side, info);
    if (kind == CSTAINFO_TYPE_MEDIA_RENEGOTIATION && action == kOiMediaRenegotiated)
    {
        CstaCheckUpdateCallMedia(oiAt<uint32_t>(info, kOiMediaType), oiAt<uint8_t>(info, kOiMediaMode),
                                 oiAt<uint8_t>(info, kOiMediaSecure) != 0);
        return CSTA_NO_STATE_CHANGE;
    }
    if (kind == CSTAINFO_TYPE_DND)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: CstaInfo(CSTAINFO_TYPE_DND)");
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        side->m_currentCstaCause = kOiCauseDoNotDisturb;
        cCstaEvtFailed failed(1);
        oiSend(failed, CSTA_STATE_CONNECTED, "FAILED");
        // Keeps CstaAOriginatedHandleReleaseB from sending a second FAILED when the far side's
        // release follows.
        side->m_flags |= CSTA_FAILED_EVENT_SENT;
        CstaPrintContextFlags();
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedCstaInfo: CstaInfoType=%s not handled in this state",
               cmsSvcUtility::CstaInfoTypeToStr(kind));
    return CSTA_NO_STATE_CHANGE;
}
