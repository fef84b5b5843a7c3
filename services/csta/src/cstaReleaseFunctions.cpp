// The release acknowledgements of a monitored call: the events each side
// reports as the call ends and the end of the side's CSTA service.
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaCallStore.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaEventBuilder.h"
#include "CstaEventList.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaMessageAccess.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaRelease.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaDevices.h"
#include "SvcContextIds.h"
#include "SvcEndpointReroute.h"
#include "SvcCstaUtility.h"
#include "UceDistributor.h"
#include "UceEsrpMode.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaReleaseFunctions";

// CSTA causes used here.
constexpr int32_t kCauseCleared = 3;  // normal clearing
constexpr int32_t kCauseCallCancelled = 6;
constexpr int32_t kCauseBusy = 15;
constexpr int32_t kCauseUnknown = 16;
constexpr int32_t kCauseRedirected = 17;
constexpr int32_t kCauseDestOutOfOrder = 18;
constexpr int32_t kCauseNetworkCongestionRm = 67;
constexpr int32_t kCauseNetworkOutOfOrder = 69;
constexpr int32_t kCauseRedirectedDeflect = 23;
constexpr int32_t kCauseOndFailed = 25;
constexpr int32_t kCauseDistributed = 28;
constexpr int32_t kCauseOverflow = 31;
constexpr int32_t kCauseCallBack = 41;
constexpr int32_t kCauseHandoverFailed = 42;
constexpr int32_t kCauseDoNotDisturb = 50;
constexpr int32_t kCauseRecall = 82;
constexpr int32_t kCauseRecallForwarded = 84;
constexpr int32_t kCauseRecallNoAnswer = 85;

constexpr uint64_t kCacFailure = 0x20000000;         // parameter word 2 of a RELEASE
constexpr uint64_t kRelInd3MergedASide = 0x4000000;  // status indication 3
constexpr uint64_t kInd3CallAnswered = 0x40;         // status indication 3
constexpr uint64_t kSetupOrigCallingParty = 0x200;   // parameter word 2 of a SETUP
constexpr uint8_t kAttemptAbandoned = 4;
// The hunt-group pilot's DELIVERED and DIVERTED have been sent (the bit the
// hunt-group states also use to keep a deflect off the pilot).
constexpr uint64_t kPilotDivertedSent = CSTA_MLHG_SUPPRESS_DEFLECT;
constexpr uint64_t kMakeCallToOwnDn = CSTA_SAME_CALLING_CALLED;

constexpr int32_t kRelMlhgQueueOverflow = 4;
constexpr int32_t kRelMlhgDequeue = 6;
constexpr int32_t kRelMlhgDequeueNonMlhg = 7;
constexpr int32_t kRelMlhgNightManual = 8;
constexpr int32_t kRelMlhgParallelRing = 15;
constexpr int32_t kRelMlhgLightParallelRing = 16;
constexpr int32_t kRelMlhgDequeueParallelRing = 17;

constexpr uceModelID_t kOwnerIts = 1;
constexpr uceModelID_t kOwnerOts = 2;
constexpr uceModelID_t kOwnerAssociator = 3;

constexpr int32_t kStateHuntGroupRouting = CSTA_B_HUNT_GROUP_ROUTING;

// The RELEASE of the event: the current message when it is one, else the
// call's buffered RELEASE.
const cUceRelease* theRelease()
{
    if (UceCurrentMsg && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
        if (const cUceRelease* current = CstaGetCurrMsgRelease())
            return current;
    cUceRelease* buffered = nullptr;
    if (UceRWcontext && UceRWcontext->getBufferedReleaseMsg(buffered) == 0)
        return buffered;
    return nullptr;
}

void setFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

bool e911Psap()
{
    return UceEsrpMode && UceEsrpMode->getEmergencyMode() == E911_MODE_PSAP;
}

bool ondSet(const sCstaaPcSpecificData& side, int32_t role)
{
    return !side.m_device[role].OND.isNull();
}

// A FAILED for a party (0 A, 1 B) with the cause the side now carries.
void sendFailed(sCstaaPcSpecificData& side, int32_t party, int32_t cause, int32_t state, const char* handler)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, party == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
    side.m_currentCstaCause = cause;
    cCstaEvtFailed failed(party);
    if (!failed.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", handler);
}

void sendEstablishedB(sCstaaPcSpecificData& side, const char* handler)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtEstablished established(1, side.m_localSide);
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: ESTABLISHED not sent.", handler);
}

// The cause of a release while waiting for media, from the hunt-group story.
void waitForMediaCause(sCstaaPcSpecificData& side)
{
    char redirecting[129] = {};
    side.m_device[CSTA_LAST_REDIRECTING].OND.getFQNorURI(redirecting, sizeof redirecting);
    if (redirecting[0] != '\0' && svcUtility::CheckForMLHGPilot(redirecting))
        side.m_currentCstaCause = kCauseRedirected;
    if (side.m_mlhgAction == kRelMlhgQueueOverflow || side.m_mlhgAction == kRelMlhgNightManual)
        side.m_currentCstaCause = kCauseOverflow;
    switch (side.m_mlhgAction)
    {
        case kRelMlhgDequeue:
        case kRelMlhgDequeueNonMlhg:
        case kRelMlhgParallelRing:
        case kRelMlhgLightParallelRing:
        case kRelMlhgDequeueParallelRing:
            side.m_currentCstaCause = kCauseDistributed;
            break;
        default:
            break;
    }
}

// The pending bundle goes out now and the call's remaining events go one by
// one.
void flushBundle(int32_t model, const char* handler)
{
    if (!g_pCstaSvcCommonCtx)
        return;
    if (CstaCurrentEventList() && g_pCstaSvcCommonCtx->m_numBundledEvents > 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "%s: Less than 3 ConnectionClear Events. Flushing & "
                   "Deactivating Bundling",
                   handler);
        CstaSendBundledEvent(model);
    }
    g_pCstaSvcCommonCtx->m_bundlingState = 3;
}

// A CONNECTIONCLEARED for a party with the cause given; `stamp` says which
// emergency date-time it carries (none, trunk release, abandoned call).
enum eStamp
{
    STAMP_NONE,
    STAMP_TRUNK,
    STAMP_ABANDONED,
};
void sendCleared(sCstaaPcSpecificData& side, int32_t party, int32_t cause, int32_t state, eStamp stamp,
                 const char* handler, const std::string& abandonedTime = std::string())
{
    CstaSetDeviceInfo(CSTA_ACTIVE, party == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
    side.m_currentCstaCause = cause;
    cCstaEvtConnectionCleared cleared(party, side.m_localSide);
    if (stamp == STAMP_TRUNK)
        cleared.setTrnkReleaseDateTime(CstaFormatNow().c_str());
    else if (stamp == STAMP_ABANDONED)
        cleared.setAbandonedCallDateTime(abandonedTime.empty() ? CstaFormatNow().c_str() : abandonedTime.c_str());
    if (!cleared.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: CONNECTIONCLEARED not sent.", handler);
}

bool external(uceModelID_t callSide)
{
    return UceRWcontext && !UceRWcontext->isSubscriber(callSide);
}

void ownerOf(void* distributor, uceModelID_t& owner)
{
    owner = 0;
    eUceEventID id = EvUCENull;
    if (auto* d = static_cast<UceDistributor*>(distributor))
        d->getPIC(owner, id);
}
}  // namespace

int CstaAHandleRelease(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaAHandleRelease";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const cUceRelease* release = theRelease();
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleRelease: buffered Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    uceModelID_t owner = 0;
    ownerOf(distributor, owner);
    const int32_t state = side.m_currentState;
    const int32_t event = side.m_currentEvent;
    const bool callback = side.m_flags & CSTA_CALLBACK;
    if ((owner == kOwnerIts && event == EvUCEReleaseAckA && state != CSTA_A_SVC_INITIATED) ||
        (callback && event != EvUCEReleaseAckB && state == CSTA_RELEASING) || (!callback && event == EvUCEReleaseAckB))
    {
        CSTA_TRACE(CSTA_LVL_FLOW, "CstaAHandleRelease: We should ignore this event.");
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t deviceId = CstaGetDeviceId();
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS || side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) && deviceId == 1 &&
        (side.m_flags & CSTA_SECOND_CALL))
    {
        CSTA_TRACE(CSTA_LVL_FLOW, "CstaAHandleRelease: Ignore release events for D1 in second call leg.");
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t released = 0;
    int32_t failedParty = 1;
    int32_t failedState = CSTA_STATE_FAILED;
    if (side.m_flags & CSTA_RELEASEB)
    {
        released = 1;
        failedState = CSTA_STATE_CONNECTED;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: Call Released by : %s", released ? "B-SIDE" : "A-SIDE");
    const int32_t reason = release->releaseReason;
    const int32_t uceCause = release->uceCauseCode;
    const bool cac = release->m_existingMsgParametersExt2 & kCacFailure;
    int32_t cause = CstaGetCause(uceCause, reason, cac);
    if (reason == 18 && !(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side.m_flags & CSTA_MLHG_CALL) &&
        (uceCause == 47 || uceCause == 1 || uceCause == 31))
    {
        released = failedParty = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: A calls MLHG and Queued but MS fails to "
                                    "play Announcement. MLHG "
                                    "releases the call. Set callSideReleased=B-Side ");
    }
    if (event == EvUCEReleaseAckB && state == CSTA_RELEASING && uceCause == 16)
    {
        if (reason == 18)
        {
            CSTA_TRACE(CSTA_LVL_FLOW, "CstaAHandleRelease: Ignore ReleaseAckB in "
                                      "Releasing state for manual release");
            return CSTA_NO_STATE_CHANGE;
        }
        if (reason == 14 && (side.m_flags & CSTA_RELEASEB))
        {
            CSTA_TRACE(CSTA_LVL_FLOW, "CstaAHandleRelease: Ignore ReleaseAckB in "
                                      "Releasing state for Bside CC");
            return CSTA_NO_STATE_CHANGE;
        }
    }
    if (!cac)
    {
        if (uceCause == 102)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: Call failing because of WAN failure");
            if ((side.m_flags & CSTA_CT_FAIL) && side.m_currentCstaCause == kCauseRecall)
            {
                if (deviceId == 1)
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: Immediate recall to D1.");
                    cause = kCauseCleared;
                }
                else if ((side.m_flags2 & CSTA2_HANDOVER_TO_OND) && (state == CSTA_HOLDING || state == CSTA_HELD))
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: Immediate recall after Handover "
                                                "fails due to prior release from D1.");
                    cause = kCauseCleared;
                }
            }
        }
        else
            switch (reason)
            {
                case 5:
                case 9:
                    cause = kCauseBusy;
                    failedParty = 0;
                    break;
                case 6:
                case 19:
                case 63:
                    cause = kCauseUnknown;
                    break;
                case 18:
                {
                    const int32_t route = UceRWcontext ? static_cast<int32_t>(UceRWcontext->getRouteResponse()) : 0;
                    if ((state == CSTA_A_SVC_INITIATED && route != 0) ||
                        (state == CSTA_A_MAKECALL && event == EvUCEReleaseA))
                    {
                        cause = (uceCause == 17 || callback) ? kCauseBusy : kCauseUnknown;
                        failedParty = 0;
                    }
                    break;
                }
                case 22:
                    cause = kCauseDestOutOfOrder;
                    break;
                case 37:
                    cause = kCauseDoNotDisturb;
                    break;
                default:
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: releaseReason not evaluated");
                    break;
            }
    }
    if (state == CSTA_A_MAKECALL && ondSet(side, CSTA_A_PARTY) && side.m_currentCstaCause == kCauseOndFailed)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: Failed to contact A-side OND");
        cause = kCauseOndFailed;
    }
    else if (state == CSTA_A_ORIGINATED && ondSet(side, CSTA_B_PARTY))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: Failed to contact B-side OND");
        cause = kCauseOndFailed;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: uceCauseCode=%d, releaseReason=%d, CstaCause=%s", uceCause, reason,
               CstaCauseIdToStr(cause));
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side.m_flags & CSTA_FORWARD_IN_PROGRESS) &&
        uceCause == 17 && state == CSTA_A_ORIGINATED && event == EvUCEReleaseA)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: FWD and BT set, don't handle this release!!!!!!!");
        return CSTA_WAIT_TRANSFER_RESP;
    }
    if (reason == 18 && uceCause == 17 && state == CSTA_DELIVERED && event == EvUCEReleaseA)
    {
        sCommonContextId leg{};
        if (!UceRWcontext || UceRWcontext->getLegContextID(0, leg) != 0 ||
            !svcUtility::isSameContext(leg, release->m_sourceContext))
        {
            CSTA_TRACE(CSTA_LVL_FLOW, "CstaAHandleRelease: Release doesn't have the "
                                      "same Ctx, probably because of a failed "
                                      "Transfer/Recall. Do not release the call.");
            return CSTA_NO_STATE_CHANGE;
        }
    }
    bool flushDue = true;
    if (cause == kCauseCleared)
        ;
    else if (cause == kCauseCallCancelled || cause == kCauseRedirectedDeflect)
        cause = kCauseCleared;
    else if (cause == kCauseBusy && reason == 70)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: Call is released due to preemption");
    else if (!((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && deviceId == 1))
    {
        if (!(side.m_flags & CSTA_FAILED_EVENT_SENT) && !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
        {
            if (state == CSTA_A_MAKECALL)
            {
                // The called party of a refused make-call is the number dialled.
                CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ORIG_CALLED);
                failedParty = 0;
            }
            const bool recallStart = side.m_flags2 & CSTA2_CALLBACK_RECALL_START_YRVO;
            if (reason == 52 || reason == 13 || recallStart)
            {
                if (recallStart && state == CSTA_A_MAKECALL && UceRWcontext && UceRWcontext->get3pccCallType() == 1)
                {
                    CstaSetDeviceInfo(CSTA_CALLING, CSTA_A_PARTY);
                    sendFailed(side, failedParty, cause, failedState, kH);
                }
            }
            else
                sendFailed(side, failedParty, cause, failedState, kH);
        }
        if (g_pCstaSvcCommonCtx)
            g_pCstaSvcCommonCtx->m_callCharacteristics &= ~CC_DIRECTAGENT;
        cause = kCauseCleared;
    }
    if (callback)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: The CallBack flag is SET, "
                                    "setting cause to CALLBACK");
        cause = kCauseCallBack;
    }
    if (state == CSTA_ANSWERED_WAIT_FOR_MEDIA)
    {
        CstaStopTimer();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: while waiting for media "
                                    "negotiation complete, the call is released");
        waitForMediaCause(side);
        sendEstablishedB(side, kH);
    }
    bool stamped = false;
    if (released == 1)
    {
        const bool trunk = e911Psap() && external(1);
        sendCleared(side, 1, cause, CSTA_STATE_CONNECTED, trunk ? STAMP_TRUNK : STAMP_NONE, kH);
        stamped = trunk;
        flushDue = false;
    }
    if (flushDue)
        flushBundle(0, kH);
    if (released == 0 && state == CSTA_A_ORIGINATED && cause == kCauseCleared && uceCause == 16 &&
        !(side.m_flags & CSTA_FAILED_EVENT_SENT))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: Before a delivered event is sent, the call "
                                    "is released by calling device");
        sendFailed(side, 0, kCauseCallCancelled, CSTA_STATE_FAILED, kH);
        setFlags(side, CSTA_FAILED_EVENT_SENT);
    }
    if (!UceRWcontext || !UceRWcontext->checkStatusIndication3(kRelInd3MergedASide))
    {
        eStamp stamp = STAMP_NONE;
        if (!stamped && e911Psap())
        {
            if (released == 0 && UceRWcontext &&
                (UceRWcontext->getCDR().getAttemptIndicator() == kAttemptAbandoned ||
                 !UceRWcontext->checkStatusIndication3(kInd3CallAnswered)))
                stamp = STAMP_ABANDONED;
            else if (external(1))
                stamp = STAMP_TRUNK;
        }
        sendCleared(side, 0, cause, CSTA_STATE_NULL, stamp, kH);
    }
    if (side.m_flags & kMakeCallToOwnDn)
    {
        sendCleared(side, 0, kCauseCleared, CSTA_STATE_FAILED, STAMP_NONE, kH);
        sendCleared(side, 0, kCauseCleared, CSTA_STATE_NULL, STAMP_NONE, kH);
    }
    return CSTA_IDLE;
}

int CstaBHandleRelease(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaBHandleRelease";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const cUceRelease* release = theRelease();
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaBHandleRelease: buffered Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    uceModelID_t owner = 0;
    ownerOf(distributor, owner);
    const int32_t state = side.m_currentState;
    const int32_t event = side.m_currentEvent;
    if (((side.m_flags & CSTA_CALLBACK) && event != EvUCEReleaseAckB) ||
        (owner == kOwnerOts && event == EvUCEReleaseAckB))
    {
        CSTA_TRACE(CSTA_LVL_FLOW, "CstaBHandleRelease: We should ignore this event.");
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t deviceId = CstaGetDeviceId();
    if ((side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) && deviceId == 3)
    {
        if (state == CSTA_ANSWERED_WAIT_FOR_MEDIA && (side.m_flags & CSTA_TRANSFERRED_EVENT_SENT))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Seamless Handover media "
                                        "reneg failure after D3 answered.");
            sendFailed(side, 1, kCauseHandoverFailed, CSTA_STATE_FAILED, kH);
            sendCleared(side, 1, kCauseCleared, CSTA_STATE_NULL, STAMP_NONE, kH);
            return CSTA_IDLE;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Seamless Handover - ignore D3");
        return CSTA_NO_STATE_CHANGE;
    }
    bool afterBlindTransfer = false;
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && deviceId == 3)
    {
        afterBlindTransfer = true;
        cUceSetup* setup = nullptr;
        if (UceRWcontext && UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup &&
            (setup->m_existingMsgParametersExt2 & kSetupOrigCallingParty))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Release after BT");
            CstaSetDeviceInfo(CSTA_A_PARTY, &setup->m_origCallingPartyInfo);
            CstaSetDeviceInfo(CSTA_CALLING, CSTA_A_PARTY);
        }
    }
    int32_t released = (side.m_flags & CSTA_RELEASEB) ? 1 : 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Call Released by : %s", released ? "B-SIDE" : "A-SIDE");
    const int32_t reason = release->releaseReason;
    const int32_t uceCause = release->uceCauseCode;
    const bool cac = release->m_existingMsgParametersExt2 & kCacFailure;
    int32_t cause = CstaGetCause(uceCause, reason, cac);
    if (state == CSTA_IDLE && reason == 18 && !(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) &&
        (side.m_flags & CSTA_MLHG_CALL) && (uceCause == 47 || uceCause == 1 || uceCause == 31))
    {
        released = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: A calls MLHG and Queued but MS fails to "
                                    "play Announcement. MLHG "
                                    "releases the call. Set callSideReleased=B-Side ");
    }
    const bool otsNotReached = side.m_flags & CSTA_OTS_NOT_REACHED;
    const bool waitAckB =
        side.m_localSide == 1 && !otsNotReached && side.m_mlhgAction != kRelMlhgParallelRing &&
        side.m_mlhgAction != kRelMlhgDequeueParallelRing && (side.m_flags & kPilotDivertedSent) &&
        (state == kStateHuntGroupRouting || state == CSTA_DELIVERED || state == CSTA_ANSWERED_WAIT_FOR_MEDIA ||
         state == CSTA_ESTABLISHED || state == CSTA_RELEASING);
    if (!waitAckB && !otsNotReached)
    {
        if (event == EvUCEReleaseAckB && state == CSTA_RELEASING && uceCause == 16 &&
            (reason == 18 || (reason == 14 && !(side.m_flags & CSTA_RELEASEB))))
        {
            CSTA_TRACE(CSTA_LVL_FLOW, "CstaBHandleRelease: Ignore ReleaseAckB in Releasing state for %s",
                       reason == 18 ? "manual release" : "Aside CC");
            return CSTA_NO_STATE_CHANGE;
        }
        if (event == EvUCEReleaseAckA && state == CSTA_RELEASING && uceCause == 16 && reason == 14 &&
            (side.m_flags & CSTA_RELEASEB) && side.m_previousState != CSTA_B_OFFERED &&
            side.m_previousState != CSTA_IDLE && side.m_previousState != CSTA_HUNT_GROUP_QUEUED &&
            side.m_previousState != CSTA_HOLDING_QUEUED)
        {
            CSTA_TRACE(CSTA_LVL_FLOW, "CstaBHandleRelease: Ignore ReleaseAckA in "
                                      "Releasing state for Bside CC");
            return CSTA_NO_STATE_CHANGE;
        }
        if (event == EvUCEReleaseAckB && reason == 10)
        {
            CSTA_TRACE(CSTA_LVL_FLOW, "CstaBHandleRelease: Ignore ReleaseAckB with CFDA_REROUTE reason");
            return CSTA_NO_STATE_CHANGE;
        }
    }
    if (cac && uceCause == 31)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Call failing because of RM failure");
        cause = kCauseNetworkCongestionRm;
    }
    else if (uceCause == 102)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Call failing because of WAN failure");
        cause = kCauseNetworkOutOfOrder;
        if ((side.m_flags & CSTA_CT_FAIL) && side.m_currentCstaCause == kCauseRecall)
        {
            if (deviceId == 1)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Immediate recall to D1.");
                cause = kCauseCleared;
            }
            else if ((side.m_flags2 & CSTA2_HANDOVER_TO_OND) && (state == CSTA_HOLDING || state == CSTA_HELD))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Immediate recall after Handover fails "
                                            "due to prior release from D1.");
                cause = kCauseCleared;
            }
        }
    }
    else
        switch (reason)
        {
            case 5:
            case 9:
                cause = kCauseBusy;
                break;
            case 6:
                cause = cause == kCauseRedirectedDeflect ? kCauseOndFailed : kCauseUnknown;
                break;
            case 22:
                cause = kCauseDestOutOfOrder;
                break;
            case 27:
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: RECALL");
                cause = kCauseRecall;
                break;
            case 28:
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: RECALLNOANSWER");
                cause = kCauseRecallNoAnswer;
                break;
            case 29:
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: RECALLFORWARDED");
                cause = kCauseRecallForwarded;
                break;
            case 37:
                cause = kCauseDoNotDisturb;
                break;
            default:
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: releaseReason not evaluated");
                break;
        }
    bool callerGone = false;
    if (released == 0 && state == kStateHuntGroupRouting && (side.m_flags & kPilotDivertedSent))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Call Released by Caller before Agent rang "
                                    "or ADDR Complete was processed.");
        callerGone = true;
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_B_PARTY);
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
    }
    if ((state == CSTA_IDLE || state == kStateHuntGroupRouting) && ondSet(side, CSTA_B_PARTY) &&
        !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Failed to contact B-side OND");
        cause = kCauseOndFailed;
        if ((side.m_flags2 & CSTA2_GATEWAY_REROUTE) && afterBlindTransfer)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: EP_REROUTE failed for BT target");
            if (state == CSTA_IDLE && !(side.m_flags & CSTA_FAILED_EVENT_SENT))
            {
                sendFailed(side, 1, kCauseOndFailed, CSTA_STATE_FAILED, kH);
                setFlags(side, CSTA_FAILED_EVENT_SENT);
            }
            cause = kCauseRecall;
        }
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: uceCauseCode=%d, releaseReason=%d, CstaCause=%s", uceCause, reason,
               CstaCauseIdToStr(cause));
    bool flushDue = true;
    if (cause == kCauseDestOutOfOrder || cause == kCauseCallCancelled || cause == kCauseRedirectedDeflect)
        cause = kCauseCleared;
    else if (cause == kCauseCleared)
    {
        if (!(side.m_flags & CSTA_FAILED_EVENT_SENT) && !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) &&
            (state == CSTA_IDLE || callerGone))
        {
            sendFailed(side, 1, kCauseCallCancelled, CSTA_STATE_FAILED, kH);
            setFlags(side, CSTA_FAILED_EVENT_SENT);
        }
    }
    else if (cause == kCauseBusy && reason == 70)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Call is released due to preemption");
    else if (cause == kCauseRecall || cause == kCauseRecallForwarded || cause == kCauseRecallNoAnswer)
    {
        if (side.m_flags2 & CSTA2_HANDOVER_TO_OND)
            CstaClearUCEAssociatedDevice(1);
        if (cause == kCauseRecall || state != CSTA_IDLE)
        {
            side.m_currentCstaCause = cause;
            if (cause == kCauseRecall)
                CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_B_PARTY);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRING_DEVICE);
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            cCstaEvtDiverted diverted(1, side.m_localSide);
            if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHandleRelease: DIVERTED not sent.");
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: returning to idle state");
        }
        return CSTA_IDLE;
    }
    else
    {
        if (!((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && deviceId == 1) &&
            !(side.m_flags & CSTA_FAILED_EVENT_SENT) && !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
            sendFailed(side, released == 1 ? 1 : 0, cause, CSTA_STATE_FAILED, kH);
        if (g_pCstaSvcCommonCtx)
            g_pCstaSvcCommonCtx->m_callCharacteristics &= ~CC_DIRECTAGENT;
        cause = kCauseCleared;
    }
    if (side.m_flags & CSTA_CALLBACK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "The CallBack flag is SET, setting cause to "
                                    "CALLBACK and unsetting the flag");
        cause = kCauseCallBack;
        setFlags(side, 0, CSTA_CALLBACK);
    }
    if (waitAckB && !(event == EvUCEReleaseAckB && owner == kOwnerAssociator))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Wait for ReleaseAckB to send CC events");
        return CSTA_NO_STATE_CHANGE;
    }
    if (state == CSTA_ANSWERED_WAIT_FOR_MEDIA)
    {
        CstaStopTimer();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: While waiting for media "
                                    "negotiation complete, the call is released");
        waitForMediaCause(side);
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_B_PARTY);
        if (!side.m_device[CSTA_ROUTING_DEVICE].dnUriIsNull())
            CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        sendEstablishedB(side, kH);
    }
    bool stamped = false;
    if (released == 0 && !(side.m_flags & CSTA_SRS_IN_PROGRESS) && side.m_mlhgAction != kRelMlhgParallelRing &&
        side.m_mlhgAction != kRelMlhgDequeueParallelRing)
    {
        int32_t connection = CSTA_STATE_CONNECTED;
        if (((side.m_flags & CSTA_FAILED_EVENT_SENT) && side.m_previousState != CSTA_ESTABLISHED &&
             side.m_currentCstaCause != kCauseRecall) ||
            callerGone)
            connection = CSTA_STATE_FAILED;
        else if (state == CSTA_DELIVERED || state == CSTA_B_ANS_CALL_IN_PROGRESS)
            connection = CSTA_STATE_ALERTING;
        eStamp stamp = STAMP_NONE;
        std::string abandoned;
        if (e911Psap() && UceRWcontext)
        {
            UscCDR& cdr = UceRWcontext->getCDR();
            if (cdr.getAttemptIndicator() == kAttemptAbandoned ||
                !UceRWcontext->checkStatusIndication3(kInd3CallAnswered))
            {
                stamp = STAMP_ABANDONED;
                abandoned = CstaFormatDatetime(cdr.getSubReleaseTime());
            }
            else if (external(0))
                stamp = STAMP_TRUNK;
        }
        sendCleared(side, 0, cause, connection, stamp, kH, abandoned);
        stamped = stamp != STAMP_NONE;
        flushDue = false;
    }
    if (flushDue)
        flushBundle(1, kH);
    const bool trunk = !stamped && e911Psap() && external(0);
    sendCleared(side, 1, cause, CSTA_STATE_NULL, trunk ? STAMP_TRUNK : STAMP_NONE, kH);
    return CSTA_IDLE;
}

// ---------------------------------------------------------------------------
// The calling side's release request.

namespace
{
constexpr int32_t kRelMc3pccCsta = 2;
constexpr int32_t kRelCauseOndStoreFailed = 25;
constexpr int32_t kRelCausePilotOnd = 56;
constexpr int32_t kRelCauseWanFailure = 69;
constexpr int32_t kRelReasonRecall = 27;

// A failed recall after a handover to the one-number device: the
// transferring device released before the recall could happen.
void immediateRecallFailed(sCstaaPcSpecificData& side, int32_t state, const char* handler)
{
    if (!(side.m_flags & CSTA_CT_FAIL) || side.m_currentCstaCause != kCauseRecall ||
        !(side.m_flags2 & CSTA2_HANDOVER_TO_OND) || side.m_currentState != state)
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Imm recall after Handover fails due to prior release from D1.", handler);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_transferringSide != 0 ? CSTA_B_PARTY : CSTA_A_PARTY);
    side.m_currentCstaCause = kCauseOndFailed;
    cCstaEvtFailed failed(side.m_transferringSide);
    if (!failed.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", handler);
    setFlags(side, CSTA_FAILED_EVENT_SENT);
}
}  // namespace

int CstaAHandleReleaseReqA(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const cUceRelease* release = theRelease();
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleReleaseReqA: buffered Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqA");
    if (side.m_currentState == CSTA_A_MAKECALL && ondSet(side, CSTA_A_PARTY))
    {
        if (svcUtility::isEndpointReroute(*release))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaAHandleReleaseReqA: Gateway reroute in progress - Ignoring release message");
            side.m_flags2 |= CSTA2_GATEWAY_REROUTE;
            return CSTA_NO_STATE_CHANGE;
        }
        const int32_t request = side.m_request;
        if (UceRWcontext && UceRWcontext->get3pccCallType() == kRelMc3pccCsta &&
            (request == CSTA_REQ_MAKECALL || request == CSTA_REQ_CONSULTCALL || request == CSTA_REQ_JOINCALL))
        {
            int32_t category = CSTA_RESULT_OPERATION_ERRORS;
            const char* text = "privilegeViolationCallingDevice";
            if (side.m_currentCstaCause == kRelCauseOndStoreFailed)
            {
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleReleaseReqA: Failed to store OND in SSAL - rejecting MakeCall");
                category = CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS;
                text = "resourceBusy";
            }
            else if (side.m_currentCstaCause == kRelCausePilotOnd)
            {
                CSTA_FAIL(CSTA_LVL_ERROR,
                          "CstaAHandleReleaseReqA: The OND is a MLHG pilot DN, reject the MakeCall request");
                text = "requestIncompatibleWithCallingDevice";
            }
            CstaSendNegAckResponseMsg(category, text);
            CstaClearOndDeviceFromDeviceRole(CSTA_A_PARTY);
            CstaClearUCEAssociatedDevice(0);
            return CSTA_IDLE;
        }
    }
    immediateRecallFailed(side, CSTA_HOLDING, "CstaAHandleReleaseReqA");
    CstaStopTimer();
    CSTA_TRACE(CSTA_LVL_DETAIL, "Release from Side - A");
    setFlags(side, 0, CSTA_RELEASEB);
    return CSTA_NO_STATE_CHANGE;
}

int CstaBHandleReleaseReqA(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqA: Release from Side A");
    const cUceRelease* release = theRelease();
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaBHandleReleaseReqA: buffered Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    setFlags(side, 0, CSTA_RELEASEB);
    CstaStopTimer();
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && CstaGetDeviceId() == 3)
    {
        if (release->releaseReason == kRelReasonRecall && !(side.m_flags & CSTA_FAILED_EVENT_SENT))
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            side.m_currentCstaCause = kRelCauseWanFailure;
            cCstaEvtFailed failed(1);
            if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHandleReleaseReqA: FAILED not sent.");
        }
        if (side.m_previousState == CSTA_B_OFFERED)
            setFlags(side, 0, CSTA_BLIND_TRANSFER_IN_PROGRESS);
    }
    immediateRecallFailed(side, CSTA_HELD, "CstaBHandleReleaseReqA");
    return CSTA_NO_STATE_CHANGE;
}
