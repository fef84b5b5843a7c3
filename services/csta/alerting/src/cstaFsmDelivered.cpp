// The Delivered state of both CSTA sides: the answer reports ESTABLISHED
// (or waits for the media renegotiation first), a CLEARCONNECTION releases
// the alerting call, any other request is refused.
#include <algorithm>
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaClearConnection.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDelivered.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaInfo.h"
#include "CstaMedia.h"
#include "CstaKeysetNotices.h"
#include "SsalCallData.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaServiceRequests.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaMlhg.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceParameterManagement.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmDelivered";

// The kDlvCause values end up in m_currentCstaCause, while the two kDlvMlhg values below are
// compared with m_mlhgAction. The 4 here and the 4 of kDlvMlhgQueueOverflow therefore belong to
// different number ranges and must not be exchanged.
constexpr int32_t kDlvCauseNetworkReached = 4;
constexpr int32_t kDlvCauseRedirected = 17;
constexpr int32_t kDlvCauseDistributed = 28;
constexpr int32_t kDlvCauseOverflow = 31;
constexpr int32_t kDlvCauseSimultaneousRinging = 65;
constexpr int32_t kDlvCauseCallBack = 41;
constexpr int32_t kDlvCauseOndFailed = 25;
constexpr int32_t kDlvCauseSingleStep = 19;
constexpr int32_t kDlvCauseCleared = 2;  // the cause of a positive CLEARCONNECTION response
constexpr int32_t kDlvMlhgQueueOverflow = 4;
constexpr int32_t kDlvMlhgNightManual = 8;
constexpr int32_t kDlv3pccCsta = 2;
constexpr unsigned kDlvMediaWaitMs = 30000;
constexpr int32_t kDlvReleaseNormal = 16;        // engine cause of a CLEARCONNECTION on the calling side
constexpr int32_t kDlvReleaseCallRejected = 21;  // engine cause of a CLEARCONNECTION of an alerting device
constexpr int32_t kDlvCauseKeysetCleared = 3;
constexpr int32_t kDlvCallDataAlerting = 5;  // a shared appearance's call data while the call alerts
// A mask for checkStatusIndication2, while the one with bit 63 goes to checkStatusIndication3.
// Both need the 64-bit suffix, because a shift by 63 does not fit an int.
constexpr uint64_t kDlvInd2SrsAnswered = 1ull << 15;
constexpr uint64_t kDlvInd3E911DefaultDest = 1ull << 63;
constexpr int32_t kDlvAssocDistributedAgent = 3;
constexpr int32_t kDlvAllowEventTalk = 1;  // bit 0 of the common block's event information

// The new bits are set first and the clear mask is applied last, so a bit named in both masks ends
// up cleared. With flags 0011, set 0100 and clear 0001 the result is 0110.
void dlvSetFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// Works in both directions: a message without the secure parameter takes back the characteristic
// an earlier message has set, so the call is marked by the latest message and not by its history.
void dlvUpdateEncrypted(bool encrypted)
{
    if (encrypted)
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
}

// A failed intercom call goes on as a normal answered call.
void dlvIntercomAnswer(sCstaaPcSpecificData& side, const cUceAnswer& answer, const char* handler)
{
    // Either intercom flag is enough, but the status is looked at only when the message carries
    // the intercom parameter. Without that parameter a status of 0 says nothing and the flags
    // stay.
    if ((side.m_flags2 & (CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL)) &&
        hasParam(answer, UCE_MSGPARAM_EXT3_INTERCOM) && answer.m_intercomStatus == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Intercom call fails; Unsetting Intercom flags & report EST", handler);
        // Both intercom flags go in the same update that sets the CLEAR flag, so a further answer
        // no longer passes the test above.
        dlvSetFlags2(side, CSTA2_INTERCOMCALL_CLEAR, CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL);
    }
}

// A keyset answering on a line other than its prime line: DIVERTED for the
// secondary line first. True when that was sent.
bool dlvKeysetAnswer(sCstaaPcSpecificData& side, const char* handler, int32_t divertedState)
{
    // Keyset handling is for a B party without an OND. With one, or without the call context,
    // nothing is changed and the caller goes on as for an ordinary device.
    if (!side.m_device[CSTA_B_PARTY].OND.isNull() || !UceRWcontext)
        return false;
    char prime[32] = {};
    // A zero return or an empty number means there is no prime line to compare with. The key id is
    // left as it was.
    if (UceRWcontext->getPrimeDn(prime, sizeof prime, 1) == 0 || prime[0] == '\0')
        return false;
    const std::string line(side.m_device[CSTA_B_PARTY].deviceID.getDn());
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Keyset operation primeNum=%s, lineNum=%s.", handler, prime, line.c_str());
    bool diverted = false;
    if (line.compare(0, 128, prime) != 0)
    {
        // The handler name chooses the wording of the trace and nothing else; the steps that
        // follow are the same for both sides.
        if (std::strcmp(handler, "CstaBDeliveredAnswer") == 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Keyset answered on non-prime line, monitor only. lineNum=%s, primeNum=%s.",
                       handler, line.c_str(), prime);
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Keyset answered on non-prime line. lineNum=%s, primeNum=%s.", handler,
                       line.c_str(), prime);
        dlvSetFlags2(side, CSTA2_SHARE_BRIDGE_APPEARANCE_DISABLE | CSTA2_KEYSET_NON_PRIME_ANSWER, 0);
        // The side's cause stays at redirected after the DIVERTED. CstaBDeliveredAnswer reads it
        // again afterwards, so it must take its own copy of the earlier cause before it calls this
        // function.
        side.m_currentCstaCause = kDlvCauseRedirected;
        CstaSendDivertedForSecLine(prime, 1, true, divertedState, false, false, 0);
        diverted = true;
    }
    // Done for the prime line as well: from here on the B party is named by its prime number,
    // whichever line was answered.
    CstaSetKeyId(CSTA_B_PARTY, prime);
    return diverted;
}

// Actions 4 and 8 give the overflow cause 31, and any other action gives 28. The answer handlers
// use this for hunt group calls, which leave before the general cause rules.
int32_t dlvMlhgCause(const sCstaaPcSpecificData& side)
{
    return (side.m_mlhgAction == kDlvMlhgQueueOverflow || side.m_mlhgAction == kDlvMlhgNightManual)
               ? kDlvCauseOverflow
               : kDlvCauseDistributed;
}

// ESTABLISHED for the B party's connection with the side's cause.
void dlvSendEstablished(sCstaaPcSpecificData& side, int32_t cause, const char* handler)
{
    // The active device and the cause are stored before the event is built, because the builder is
    // handed just the side numbers and neither of these two.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    side.m_currentCstaCause = cause;
    cCstaEvtEstablished established(1, side.m_localSide);
    // A failed send is logged and not returned. The callers go to CSTA_ESTABLISHED all the same,
    // since the call has been answered whether or not the application was told.
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: ESTABLISHED not sent.", handler);
}

// The ESTABLISHED waits for the media: the side is supervised meanwhile.
int dlvWaitForMedia(int32_t model, const char* handler)
{
    // A timer that does not start is logged, but the side still enters the wait state. The caller
    // has to leave the cause in m_currentCstaCause beforehand, as its local value is lost on
    // return.
    if (CstaCreateTimer(model, EvUCECstaTimeout, kDlvMediaWaitMs) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: media wait timer not started.", handler);
    return CSTA_ANSWERED_WAIT_FOR_MEDIA;
}

// Gives -1 when there is no call context or no associated device. That value cannot match
// kDlvAssocDistributedAgent, so the caller needs no separate check.
int32_t dlvAssociatedType(uceModelID_t side)
{
    sAssociatedDevice device{};
    if (!UceRWcontext || UceRWcontext->getAssociatedDevice(device, side) == 0)
        return -1;
    return device.m_type;
}
}  // namespace

// The cause is found by a chain of overrides in which the last matching rule wins, so the order of
// the tests is the priority. A forwarded call with m_forwardType 17 that also rang simultaneously
// goes from 17 to 65, and an ACD calling device would still turn that into 28. Hunt group calls
// return before the chain starts.
int CstaADeliveredAnswer(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaADeliveredAnswer";
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    int32_t cause = 0;
    const auto* answer = static_cast<const cUceAnswer*>(CstaGetMsgFromEvent());
    if (!answer)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredAnswer: Null Answer Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    // The same condition under which CstaADeliveredAddrCompl starts the answer timer. The two must
    // stay alike, or a timer started there would keep running after the answer.
    if (UceRWcontext->get3pccCallType() == kDlv3pccCsta && side.m_answerTimeout > 0)
    {
        CstaStopTimer();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredAnswer: Answer timeout timer stopped.");
    }
    dlvUpdateEncrypted(hasParam(*answer, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL));
    dlvIntercomAnswer(side, *answer, kH);
    // Must run before the display is stored, because its result decides whether the B party's
    // display may be replaced below.
    const bool diverted = dlvKeysetAnswer(side, kH, CSTA_STATE_CONNECTED);
    const bool displayPresent = hasParam(*answer, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    // For a picked-up call, or one with the simultaneous ringing answer indicated, the display of
    // the answer is not taken over and the cause starts the chain at 0.
    if (!(side.m_flags & CSTA_CALL_PICKUP) && !UceRWcontext->checkStatusIndication2(kDlvInd2SrsAnswered))
    {
        if (side.m_flags & CSTA_NW_REACHED)
        {
            CstaCheckForNWDiversion(displayPresent, &answer->m_displayInfo, CSTA_B_PARTY);
            cause = CstaGetNetworkCause(kDlvCauseNetworkReached);
        }
        else if (!diverted)
            CstaStoreFormattedDisplayConsiderONS(CSTA_B_PARTY, &answer->m_displayInfo, displayPresent);
    }
    if (diverted)
        dlvSetFlags2(side, CSTA2_ANSWER_ESTABLISHED_FROM_SECONDARY, 0);
    // A hunt group call is settled here. Forwarding, emergency, simultaneous ringing and ACD rules
    // below do not touch its cause.
    if (side.m_flags & CSTA_MLHG_CALL)
    {
        cause = dlvMlhgCause(side);
        if (CstaCheckMediaReNegotiation(answer, d))
        {
            // When the network was reached, the cause already stored in the side is kept for the
            // ESTABLISHED after the wait. Otherwise the hunt group cause is stored for it.
            if (!(side.m_flags & CSTA_NW_REACHED))
                side.m_currentCstaCause = cause;
            return dlvWaitForMedia(CSTA_A_MODEL_ID, kH);
        }
        dlvSendEstablished(side, cause, kH);
        return CSTA_ESTABLISHED;
    }
    // A forward in progress supplies its type as the cause directly, and the network cause is not
    // asked for in this case.
    if (side.m_flags & CSTA_FORWARD_IN_PROGRESS)
        cause = side.m_forwardType;
    else
    {
        if (side.m_flags & CSTA_DEFLECT)
            cause = kDlvCauseRedirected;
        else if (side.m_forwardType != kDlvCauseOndFailed)
            cause = CstaCheckForForwarding(cause);
        // Comes after deflection and forwarding on purpose of priority: with a deflected call that
        // reached the network, the 17 set above is replaced by what CstaGetNetworkCause returns.
        if (side.m_flags & CSTA_NW_REACHED)
            cause = CstaGetNetworkCause(kDlvCauseNetworkReached);
    }
    if (side.m_mlhgAction == kDlvMlhgQueueOverflow || side.m_mlhgAction == kDlvMlhgNightManual)
        cause = kDlvCauseOverflow;
    if (UceRWcontext->checkStatusIndication3(kDlvInd3E911DefaultDest))
        cause = kDlvCauseRedirected;
    if (side.m_flags & CSTA_SRS_IN_PROGRESS)
    {
        cause = kDlvCauseSimultaneousRinging;
        // The flag is used up here, before the media check, so the cause has to carry the 65 from
        // now on. The called side treats it differently and drops the flag only after its
        // ESTABLISHED.
        side.m_flags &= ~CSTA_SRS_IN_PROGRESS;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredAnswer: Clear SRS_IN_PROGRESS flag.");
    }
    if (dlvAssociatedType(1) == kDlvAssocDistributedAgent)
    {
        cause = kDlvCauseDistributed;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredAnswer: Resetting cause to "
                                    "distributed for Deflect to distr Agent Yrvo");
    }
    if (side.m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT)
    {
        // A deflect from the mobile client's DN back to the desk of a
        // distributed agent.
        const sCstaDeviceInfo& bParty = side.m_device[CSTA_B_PARTY];
        char ondDn[129] = {};
        bParty.OND.getDnUri(ondDn, sizeof ondDn);
        sSvcDn device;
        // An OND that is empty or contains an '@' counts as having no DN: "1000" is one,
        // "1000@host" is not. The device lookup runs only without such a DN, so a numeric OND
        // leaves the cause alone.
        const bool ondHasDn = ondDn[0] != '\0' && std::strchr(ondDn, '@') == nullptr;
        if (!ondHasDn && svcUtility::getOnsMobileWiFiDevice(std::string(bParty.deviceID.getDn()).c_str(), device))
        {
            cause = kDlvCauseDistributed;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredAnswer: Resetting cause to distributed for Deflect from Yrvo dn "
                                        "to Desk");
        }
    }
    if (CstaCheckMediaReNegotiation(answer, d))
    {
        // A call-back cause (41) already in the side survives the wait. Any other stored cause is
        // replaced by the one worked out above.
        if (side.m_currentCstaCause != kDlvCauseCallBack)
            side.m_currentCstaCause = cause;
        return dlvWaitForMedia(CSTA_A_MODEL_ID, kH);
    }
    // Tested after the media check, so it affects an ESTABLISHED sent at once. It looks at the
    // calling device, not at the one that answered, and overrides the causes of all earlier rules.
    if (CstaIsACDCallDistributionDevice(std::string(side.m_device[CSTA_CALLING].deviceID.getDn()), false))
    {
        cause = kDlvCauseDistributed;
        SetCallCharacteristics(CC_ACDCALL);
    }
    dlvSendEstablished(side, cause, kH);
    return CSTA_ESTABLISHED;
}

// Refreshes the far party's display while the call alerts and reports a further DELIVERED when a
// series or a forward is in progress. It then starts the answer timer if one is wanted. The state
// does not change on any path.
int CstaADeliveredAddrCompl(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredAddrCompl.");
    const auto* acm = static_cast<const cUceAddrCompl*>(CstaGetMsgFromEvent());
    if (!acm)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredAddrCompl: Null AddrComplMsg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    dlvUpdateEncrypted(hasParam(*acm, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL));
    const bool displayPresent = hasParam(*acm, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    // For a hunt group call the display received here is stored with the routing device, so this
    // step leaves the B party's entry untouched.
    const int32_t target = (side.m_flags & CSTA_MLHG_CALL) ? CSTA_ROUTING_DEVICE : CSTA_B_PARTY;
    if (displayPresent)
        side.m_device[target].m_display = acm->m_displayInfo;
    else
    {
        // The far party as the calling side is shown it: the called side's
        // internal display (the calling side's own is the caller's identity).
        sUceDisplayInfo internal;
        internal.init();
        sCisDisplayInfo formatted{};
        // Both the lookup and the formatting must succeed. If one fails, the display stored
        // earlier remains, which is better than overwriting it with the zeroed structure.
        if (UceRWcontext->getInternalDisplay(internal, 1) != 0 &&
            svcUtility::getFormattedDisplay(internal, true, 0, true, formatted))
            side.m_device[target].m_display = formatted;
    }
    if (side.m_flags & CSTA_SERRING_IN_PROGRESS)
    {
        // The next device of a series rings: reported with the series' display.
        side.m_currentCstaCause = (side.m_flags & CSTA_FORWARD_IN_PROGRESS) ? side.m_forwardType : kDlvCauseRedirected;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        // m_SRMainDeviceInfo holds a cMsgSubDn followed by the display. The copy goes into the
        // active entry after that was set from the B party, so the B party's own display is not
        // overwritten. The size is the smaller of the display and the rest of the buffer: with 120
        // and 140 bytes, 120 are copied.
        std::memcpy(static_cast<void*>(&side.m_device[CSTA_ACTIVE].m_display), side.m_SRMainDeviceInfo + sizeof(cMsgSubDn),
                    std::min(sizeof(sCisDisplayInfo), sizeof side.m_SRMainDeviceInfo - sizeof(cMsgSubDn)));
        cCstaEvtDelivered delivered(1);
        if (!delivered.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredAddrCompl: DELIVERED not sent.");
        // Cleared once the ringing was reported, so that the next address-complete message is not
        // taken for another device of the series.
        side.m_flags &= ~CSTA_SERRING_IN_PROGRESS;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredAddrCompl: reset SERRING_IN_PROGRESS flag.");
    }
    else if (side.m_flags & CSTA_FORWARD_IN_PROGRESS)
    {
        side.m_currentCstaCause = side.m_forwardType;
        // CSTA_NW_REACHED is tested after this call, so the test sees the flag as the call leaves
        // it. The forward type is already stored as the cause by then, and the network branch
        // replaces it with 4 afterwards.
        CstaSendNwReachedIfNeeded();
        if (side.m_flags & CSTA_NW_REACHED)
        {
            CstaCheckForNWDiversion(displayPresent, &acm->m_displayInfo, CSTA_B_PARTY);
            side.m_currentCstaCause = kDlvCauseNetworkReached;
        }
        else
            CstaStoreFormattedDisplayConsiderONS(CSTA_B_PARTY, &acm->m_displayInfo, displayPresent);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDelivered delivered(1);
        if (!delivered.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredAddrCompl: DELIVERED not sent.");
        side.m_flags &= ~CSTA_IGNORE_SETUP_MESSAGES;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredAddrCompl: reset IGNORE_SETUP_MESSAGES flag.");
    }
    // The counterpart of the stop in CstaADeliveredAnswer. The test for a value above zero also
    // protects the cast to unsigned, where a negative timeout would become a huge one.
    if (UceRWcontext->get3pccCallType() == kDlv3pccCsta && side.m_answerTimeout > 0)
    {
        if (CstaCreateTimer(CSTA_A_MODEL_ID, EvUCECstaTimeout, static_cast<unsigned>(side.m_answerTimeout)) != 0)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredAddrCompl: answer timer not started.");
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredAddrCompl: Answer timeout timer started=%d.", side.m_answerTimeout);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredAddrCompl: 3pccCallType=%d, answerTimeout=%d.",
                   UceRWcontext->get3pccCallType(), side.m_answerTimeout);
    return CSTA_NO_STATE_CHANGE;
}

// Serves the requests of the calling side. Clear and reconnect share one release path, a call-back
// request goes to the wait state, and the rest is refused with the state unchanged.
int CstaADeliveredRequest(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredRequest.");
    if (!CstaGetCurrMsgCstaReq())
    {
        // Nothing to answer: a request the side still waits on is not
        // answered for it.
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredRequest: no CSTA request in the event.");
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t request = CstaGetCurrentRequest();
    if (request == CSTA_REQ_CLEARCONNECTION || request == CSTA_REQ_RECONNECTCALL)
    {
        // The application hears "accepted" only when the release is on its way.
        if (!CstaProcessClearConnection(event, distributor, kDlvReleaseNormal))
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        if (request == CSTA_REQ_RECONNECTCALL)
        {
            // Set only after the release has been started, so a refused reconnect leaves no flag
            // behind in the side.
            side->m_flags |= CSTA_RELEASE_AND_RECONNECT;
            CstaPrintContextFlags();
        }
        CstaSendPosAckResponseMsg(kDlvCauseCleared);
        return CSTA_RELEASING;
    }
    if (request == CSTA_REQ_CALLBACKCALLRELATED)
    {
        // The request is with the call-completion service once raised: its
        // answer is awaited in the wait state, also when the supervision
        // timer could not be started.
        CstaRaiseMWCIToCCS(static_cast<UceDistributor*>(distributor));
        if (CstaCreateTimer(CSTA_A_MODEL_ID, EvUCECstaTimeout, static_cast<unsigned>(side->m_callBackTimerDuration)) == 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredRequest: CallBackCallRelated request Timer started.");
        else
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredRequest: Failed to start CallBackCallRelated request Timer");
        return CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE;
    }
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    return CSTA_NO_STATE_CHANGE;
}

// The called side's answer. Its cause starts from the one stored in the side, not from 0 as on the
// calling side, and then passes through a similar chain of overrides where the last match wins.
int CstaBDeliveredAnswer(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaBDeliveredAnswer";
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    // Taken before the keyset handling below, which may set the stored cause to 17. The chain
    // therefore begins with the cause from before the diversion.
    int32_t cause = side.m_currentCstaCause;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredAnswer.");
    // Stopped without any condition and before the message is checked, so the timer is off even
    // when the event holds no answer.
    CstaStopTimer();
    const auto* answer = static_cast<const cUceAnswer*>(CstaGetMsgFromEvent());
    if (!answer)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBDeliveredAnswer: Null Answer Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    if (const char* epid = answer->getEpidFromContactHdr())
    {
        std::strncpy(side.m_epidFromContactHdr, epid, sizeof side.m_epidFromContactHdr - 1);
        // strncpy writes no terminator when the source fills the given length, so the last byte is
        // set by hand. A longer value is cut off there.
        side.m_epidFromContactHdr[sizeof side.m_epidFromContactHdr - 1] = '\0';
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredAnswer: UCE m_epidFromContactHeader is %s",
                   side.m_epidFromContactHdr);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredAnswer: UCE m_epidFromContactHeader is NULL");
    dlvUpdateEncrypted(hasParam(*answer, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL));
    dlvIntercomAnswer(side, *answer, kH);
    const bool diverted = dlvKeysetAnswer(side, kH, CSTA_STATE_NULL);
    // In a blind transfer the 17 left by the diversion becomes 19. The blind transfer test further
    // down copies it into the local cause, so it must be stored before that point.
    if (diverted && (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS))
        side.m_currentCstaCause = kDlvCauseSingleStep;
    if (diverted)
        dlvSetFlags2(side, CSTA2_ANSWER_ESTABLISHED_FROM_SECONDARY, 0);
    if (side.m_flags & CSTA_MLHG_CALL)
    {
        cause = dlvMlhgCause(side);
        // Stored before the media check, so it is in place for the ESTABLISHED whether that is
        // sent now or after the wait.
        side.m_currentCstaCause = cause;
        if (CstaCheckMediaReNegotiation(answer, d))
            return dlvWaitForMedia(CSTA_B_MODEL_ID, kH);
        dlvSendEstablished(side, cause, kH);
        // This cleanup belongs to a reported answer. On the way into the media wait these flags
        // are still set.
        CstaUnsetInBothContexts(CSTA_ANSWERCALL);
        side.m_flags &= ~CSTA_NETWORK_TRANSFER;
        CstaPrintContextFlags();
        return CSTA_ESTABLISHED;
    }
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
        cause = side.m_currentCstaCause;
    cause = CstaSetCauseForRecallIntercept(cause);
    if (side.m_flags & CSTA_FORWARD_IN_PROGRESS)
    {
        if (UceRWcontext->hasPartnerTieLeg(1))
        {
            // With a tie leg, a stored cause of 19 together with forward type 67 stays 19. Any
            // other pair gives 17, so the forward type itself is not reported here.
            if (side.m_currentCstaCause == kDlvCauseSingleStep && side.m_forwardType == 67)
                cause = kDlvCauseSingleStep;
            else
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredAnswer: ESR Tie leg exists, force cause from "
                                            "networkCongestion to redirected.");
                cause = kDlvCauseRedirected;
            }
        }
        else
            cause = side.m_forwardType;
    }
    else
    {
        cause = CstaCheckForForwarding(cause);
        // The forwarding check may return 25, which is not passed on: the cause falls back to 0.
        if (cause == kDlvCauseOndFailed)
            cause = 0;
    }
    // A deflected call is exempt from the overflow cause on this side. The calling side applies
    // the same rule without that exception.
    if ((side.m_mlhgAction == kDlvMlhgQueueOverflow || side.m_mlhgAction == kDlvMlhgNightManual) &&
        !(side.m_flags & CSTA_DEFLECT))
        cause = kDlvCauseOverflow;
    if (UceRWcontext->checkStatusIndication3(kDlvInd3E911DefaultDest))
        cause = kDlvCauseRedirected;
    // The flag is only read here and cleared after the ESTABLISHED, so it is still set if the side
    // has to wait for the media.
    if (side.m_flags & CSTA_SRS_IN_PROGRESS)
        cause = kDlvCauseSimultaneousRinging;
    if (CstaCheckMediaReNegotiation(answer, d))
    {
        side.m_currentCstaCause = cause;
        return dlvWaitForMedia(CSTA_B_MODEL_ID, kH);
    }
    if (CstaIsACDCallDistributionDevice(std::string(side.m_device[CSTA_CALLING].deviceID.getDn()), false))
    {
        // A call an ACD distributed to this device.
        cause = kDlvCauseDistributed;
        SetCallCharacteristics(CC_ACDCALL);
    }
    dlvSendEstablished(side, cause, kH);
    CstaUnsetInBothContexts(CSTA_ANSWERCALL);
    side.m_flags &= ~CSTA_SRS_IN_PROGRESS;
    CstaPrintContextFlags();
    return CSTA_ESTABLISHED;
}

namespace
{
// One appearance of a shared keyset line is cleared while the call alerts:
// the line's leg is told, the application sees that connection cleared and
// the B side keeps alerting.
int clearKeysetAppearance(const sCstaDeviceInfo& target, void* distributor)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    char prime[33] = {};
    // The buffer is zeroed and at most 32 of its 33 bytes are written, so the text is terminated
    // even if primeDn fills its field.
    std::memcpy(prime, target.uKeyOrUID.primeDn, std::min(sizeof prime - 1, sizeof target.uKeyOrUID.primeDn));
    const std::string line(target.deviceID.getDn());
    const std::string keyId(prime);
    // The B party carries the cleared line's key id while the notices below are sent. The active
    // device is set after it, so that the event can name that line.
    CstaSetKeyId(CSTA_B_PARTY, keyId.c_str());
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    CstaRaiseUceInfoForKeyset(line.c_str(), prime);
    CstaSendPosAckResponseMsg(kDlvCauseCleared);
    side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE | CSTA2_BRIDGE_APPEARANCE_CLEARED;
    CstaPrintContextFlags();
    side.m_currentCstaCause = kDlvCauseKeysetCleared;
    cCstaEvtConnectionCleared cleared(1, side.m_localSide);
    if (!cleared.sendCstaEventMsg(CSTA_STATE_NULL))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBDeliveredRequest: CONNECTIONCLEARED not sent.");
    // The cleared line's key id is removed and the side's own m_keyId put back. Its length is
    // bounded by the field, as it may fill it without a terminator.
    CstaClearKeyId(CSTA_B_PARTY);
    CstaSetKeyId(CSTA_B_PARTY, std::string(side.m_keyId, strnlen(side.m_keyId, sizeof side.m_keyId)).c_str());
    CstaRaiseCstaInfoCCinDelivered(line.c_str(), keyId.c_str(), distributor);
    bool shared = false;
    // A parameter that cannot be read counts as switched off, even if the failed call has written
    // to the variable.
    if (UceParameterManagement &&
        !UceParameterManagement->getParameterStringValueAsBool("wiB/CSTA/SharedBridgedAppearanceEnable", shared))
        shared = false;
    if (shared)
    {
        SSAL::sCallData entry;
        // Each number is cut to leave the last byte of its field unwritten. The prime number is
        // the second number and the line the first; exchanging them would describe a different
        // entry.
        std::memcpy(entry.m_secondNumber, keyId.data(), std::min(keyId.size(), sizeof entry.m_secondNumber - 1));
        std::memcpy(entry.m_contextName, UceCurrCtxname.contextName, sizeof entry.m_contextName);
        entry.m_contextType = UceCurrCtxname.contextType;
        std::memcpy(entry.m_firstNumber, line.data(), std::min(line.size(), sizeof entry.m_firstNumber - 1));
        entry.m_callStatus = kDlvCallDataAlerting;
        entry.m_flag = 1;
        if (SSAL::SsalCallDataModifier::removeCallDataEntry(entry, true) == SSAL::SSAL_OK)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredRequest: removeCallDataEntry succeeded.");
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredRequest: removeCallDataEntry failed.");
    }
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaBDeliveredRequest(void* event, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredRequest.");
    const cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (!request)
    {
        // Nothing to answer: traced, nothing sent.
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBDeliveredRequest: no CSTA request in the event.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The start value -1 is there for a request whose kind is not filled in, and the switch then
    // answers according to that value.
    int32_t kind = -1;
    request->getRequest(kind);
    switch (kind)
    {
        case CSTA_REQ_DEFLECT:
        case CSTA_REQ_DEFLECT_NO_REOFFER:
        case CSTA_REQ_DEFLECT_AUTO_ANSWER:
            return CstaProcessDeflect(event, distributor, kind);
        case CSTA_REQ_ANSWERCALL:
            // Bit 0 alone decides: a value of 3 takes the talk event path, a value of 2 the normal
            // answer. On the talk path the side stays in Delivered.
            if (g_pCstaSvcCommonCtx && (g_pCstaSvcCommonCtx->m_allowEvent & kDlvAllowEventTalk))
            {
                CstaProcessAnswerAllowEvent(distributor, 1);
                return CSTA_NO_STATE_CHANGE;
            }
            return CstaProcessAnswer(event, distributor);
        case CSTA_REQ_CLEARCONNECTION:
        {
            sCstaDeviceInfo target{};
            // A missing target or one without a primeDn is no reason to refuse. Both cases go on
            // to release the whole alerting call; only a target with a primeDn clears a single
            // appearance.
            if (!request->getTargetDevice(target))
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredRequest: Failed to get target of CC request");
            else if (target.uKeyOrUID.primeDn[0] != '\0')
                return clearKeysetAppearance(target, distributor);
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredRequest: No primeDn exists in the target device of CC request");
            // The release is started before the response, so a failure can still be answered
            // negatively and the call goes on alerting.
            if (!CstaProcessClearConnection(event, distributor, kDlvReleaseCallRejected))
            {
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
                return CSTA_NO_STATE_CHANGE;
            }
            CstaSendPosAckResponseMsg(kDlvCauseCleared);
            return CSTA_RELEASING;
        }
        default:
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
            return CSTA_NO_STATE_CHANGE;
    }
}
