// The release acknowledgements of a monitored call: the events each side
// reports as the call ends and the end of the side's CSTA service.
#include <cstring>
#include <initializer_list>
#include <memory>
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
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaSeamlessHandover.h"
#include "CstaProgressEvents.h"
#include "CstaRelease.h"
#include "CstaResponses.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaConferenceRequests.h"
#include "CstaDevices.h"
#include "CstaFqn.h"
#include "CstaForwarding.h"
#include "SdalSvcData.h"
#include "SvcFormattedDisplay.h"
#include "SvcRouting.h"
#include "SvcServiceActivity.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "SvcContextIds.h"
#include "SvcEndpointReroute.h"
#include "SvcCstaUtility.h"
#include "UceDistributor.h"
#include "UceEsrpMode.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaReleaseFunctions";

// The release of the side's leg was acknowledged by the engine itself: the
// leg had been handed over to another call.
bool legWentElsewhere(int32_t side)
{
    if (uceLegHandedOver(side))
        return true;
    const cUceBaseMsg* current = UceCurrentMsg;
    return current && current->m_messageId == UCE_MSGTYPE_RELEASEACK && current->m_callSide == side &&
           current->m_sourceContext.contextType == UCE_CONTEXT_TYPE_LEG_HANDED_OVER;
}

// D2 of a consultation transfer that completed: its leg went on in the other
// call, so the end of this one is not its party's and is not reported.
bool partyWentOnElsewhere(const sCstaaPcSpecificData& side, int32_t deviceId, const char* handler)
{
    if (deviceId != CSTA_DEVICE_D2 || !(side.m_flags & (CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_RING_TRANSFER_IN_PROGRESS)) ||
        (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) || !legWentElsewhere(side.m_localSide))
        return false;
    CSTA_TRACE(CSTA_LVL_FLOW, "%s: the transferred party went on in the other call; nothing to report.", handler);
    return true;
}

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
// The calling party's one-number device makes the call (a MakeCall from
// the device; status indication 3).
constexpr uint64_t kRelInd3OndMakesTheCall = 0x2000;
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
    // The one-number device's own address: a pilot is known by its number,
    // not by its fully qualified form.
    char redirecting[129] = {};
    side.m_device[CSTA_LAST_REDIRECTING].OND.getDnUri(redirecting, sizeof redirecting);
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

// A call failing for a WAN failure while a transfer's recall is pending:
// the recall to D1, or after a handover that failed because D1 had already
// released, clears the connection. The same rule on either side.
bool wanFailureRecallClears(const sCstaaPcSpecificData& side, int32_t deviceId, int32_t state, const char* handler)
{
    if (!(side.m_flags & CSTA_CT_FAIL) || side.m_currentCstaCause != kCauseRecall)
        return false;
    if (deviceId == 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Immediate recall to D1.", handler);
        return true;
    }
    if ((side.m_flags2 & CSTA2_HANDOVER_TO_OND) && (state == CSTA_HOLDING || state == CSTA_HELD))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Immediate recall after Handover fails due to prior release from D1.",
                   handler);
        return true;
    }
    return false;
}
}  // namespace

namespace
{
// The display of `role` as the B party sees it, when one can be formatted.
void formatForBParty(sCstaaPcSpecificData& side, int32_t role)
{
    cMsgSubDn dn{};
    cMsgSubDn viewer{};
    dn.setDn(std::string(side.m_device[role].deviceID.getDn()));
    viewer.setDn(std::string(side.m_device[CSTA_B_PARTY].deviceID.getDn()));
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(dn, false, viewer, formatted))
        side.m_device[role].m_display = formatted;
}

// The last redirecting device shows the routing device's display when the
// two are the same device.
void copyRoutingDisplay(sCstaaPcSpecificData& side)
{
    constexpr size_t kCompared = 128;
    const std::string last(side.m_device[CSTA_LAST_REDIRECTING].deviceID.getDn());
    const std::string routing(side.m_device[CSTA_ROUTING_DEVICE].deviceID.getDn());
    if (last.compare(0, kCompared, routing, 0, kCompared) == 0)
        side.m_device[CSTA_LAST_REDIRECTING].m_display = side.m_device[CSTA_ROUTING_DEVICE].m_display;
}

// The number a refused make-call dialled, translated, as the original called
// and the B party, both with its display.
void makeCallCalledFromDialled(sCstaaPcSpecificData& side)
{
    XLA::XlaTransReplyMsg reply;
    sUceDisplayInfo display;
    display.init();
    CstaInitDisplayForOrigDialedDigits(CSTA_ORIG_CALLED);
    const std::string dialled(uceGetText(side.m_origDialedDigits, sizeof side.m_origDialedDigits));
    CstaTranslateDNForFQN(dialled.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, display.m_number, nullptr, false);
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ORIG_CALLED);
    cMsgSubDn called{};
    called.setDn(std::string(side.m_device[CSTA_ORIG_CALLED].deviceID.getDn()));
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(&display, called, formatted, false))
    {
        side.m_device[CSTA_ORIG_CALLED].m_display = formatted;
        side.m_device[CSTA_B_PARTY].m_display = formatted;
    }
}
}  // namespace

namespace
{
int aHandleRelease(void* distributor);
}  // namespace

// The A side's end also ends the part of a plain call (no transfer, no
// handover) that a MakeCall made from the caller's one-number device: the
// device's binding to the caller's ONS goes with it. A consultation call
// from the device leaves the binding to the call it consults from.
int CstaAHandleRelease(void* /*event*/, void* distributor)
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    const bool ondMakeCall = side && ondSet(*side, CSTA_A_PARTY) && UceRWcontext &&
                             UceRWcontext->checkStatusIndication3(kRelInd3OndMakesTheCall) &&
                             CstaGetDeviceId() == CSTA_DEVICE_NONE && side->m_currentState != CSTA_IDLE &&
                             !(side->m_flags & CSTA_ONS_CONSULTATION) &&
                             !(side->m_flags2 & (CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND));
    const int next = aHandleRelease(distributor);
    if (next == CSTA_IDLE && ondMakeCall && g_pCstaSvcCtx)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRelease: the one-number device's part of the call is over.");
        CstaRemoveAPartyOndBinding();
    }
    return next;
}

namespace
{
int aHandleRelease(void* distributor)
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
    if (partyWentOnElsewhere(side, deviceId, kH))
        return CSTA_IDLE;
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
            if (wanFailureRecallClears(side, deviceId, state, "CstaAHandleRelease"))
                cause = kCauseCleared;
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
                makeCallCalledFromDialled(side);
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
        if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
            CstaSeamlessHandoverSCFAfterCC1stCtx();
    }
    if (side.m_flags & kMakeCallToOwnDn)
    {
        sendCleared(side, 0, kCauseCleared, CSTA_STATE_FAILED, STAMP_NONE, kH);
        sendCleared(side, 0, kCauseCleared, CSTA_STATE_NULL, STAMP_NONE, kH);
    }
    return CSTA_IDLE;
}
}  // namespace

namespace
{
int bHandleRelease(void* distributor);
}  // namespace

// The B side's end also ends the one-number device's part of a plain call
// (no transfer, no handover) in which it rang or answered: its binding to
// the user's ONS goes with it. (Before the device rang the release itself
// drops it; a recall after a handover to a device drops it on its road.)
int CstaBHandleRelease(void* /*event*/, void* distributor)
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    const bool plainOndCall = side && ondSet(*side, CSTA_B_PARTY) && CstaGetDeviceId() == CSTA_DEVICE_NONE &&
                              side->m_currentState != CSTA_IDLE && side->m_currentState != kStateHuntGroupRouting &&
                              !(side->m_flags2 & (CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND));
    const int next = bHandleRelease(distributor);
    if (next == CSTA_IDLE && plainOndCall && g_pCstaSvcCtx)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: the one-number device's part of the call is over.");
        CstaRemoveBPartyOndBinding();
    }
    return next;
}

namespace
{
int bHandleRelease(void* distributor)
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
    if (partyWentOnElsewhere(side, deviceId, kH))
        return CSTA_IDLE;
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
        // A ReleaseAckB of a normal clearing in Releasing is ignored only for
        // the two Releasing reasons; with any other reason, the re-route
        // reason too, the release is reported.
        const bool ackBReleasing = event == EvUCEReleaseAckB && state == CSTA_RELEASING && uceCause == 16;
        if (ackBReleasing && (reason == 18 || (reason == 14 && !(side.m_flags & CSTA_RELEASEB))))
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
        if (!ackBReleasing && event == EvUCEReleaseAckB && reason == 10)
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
        if (wanFailureRecallClears(side, deviceId, state, "CstaBHandleRelease"))
            cause = kCauseCleared;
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
        formatForBParty(side, CSTA_ORIG_CALLED);
        formatForBParty(side, CSTA_ROUTING_DEVICE);
        copyRoutingDisplay(side);
    }
    if ((state == CSTA_IDLE || state == kStateHuntGroupRouting) && ondSet(side, CSTA_B_PARTY) &&
        !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleRelease: Failed to contact B-side OND");
        cause = kCauseOndFailed;
        // The call ends before the one-number device answered: its part of
        // the call is over, so is its binding to the user's ONS.
        CstaRemoveBPartyOndBinding();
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
        {
            CstaRemoveBPartyOndBinding();
            CstaClearUCEAssociatedDevice(1);
        }
        if (cause == kCauseRecall || state != CSTA_IDLE)
        {
            side.m_currentCstaCause = cause;
            if (cause == kCauseRecall)
            {
                // The transferring device the call returns to, as the B party sees it.
                cMsgSubDn transferring{};
                cMsgSubDn viewer{};
                transferring.setDn(std::string(side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()));
                viewer.setDn(std::string(side.m_device[CSTA_B_PARTY].deviceID.getDn()));
                sCisDisplayInfo formatted{};
                if (svcUtility::getFormattedDisplay(transferring, false, viewer, formatted))
                    side.m_device[CSTA_TRANSFERRING_DEVICE].m_display = formatted;
            }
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
        formatForBParty(side, CSTA_ORIG_CALLED);
        if (!side.m_device[CSTA_ROUTING_DEVICE].dnUriIsNull())
            formatForBParty(side, CSTA_ROUTING_DEVICE);
        copyRoutingDisplay(side);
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
    if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
        CstaSeamlessHandoverSCFAfterCC1stCtx();
    return CSTA_IDLE;
}
}  // namespace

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

// The called side's release request.
namespace
{
constexpr uint64_t kRelInd3SubUnregistered = 0x800;
constexpr uint64_t kRelInd3CfdaBy302 = 0x800000;
constexpr uint64_t kRelInd3E911DefaultDest = 0x8000000000000000ull;
constexpr int32_t kRelUnregisteredService = 168;
constexpr int32_t kRelRcfService = 48;
constexpr uint64_t kRelParamDss = 0x80000;             // presence mask word 0
constexpr uint64_t kRelParamRedirectionNumber = 0x10;  // presence mask word 1
constexpr uint64_t kSetupParamEmergency = 0x20;        // presence mask word 0
constexpr int32_t kSetupEmergencyCategory = 224;
constexpr int32_t kCauseCfVariant1 = 12;
constexpr int32_t kCauseCfVariant2 = 11;
constexpr int32_t kCauseCfVariant3 = 10;
constexpr int32_t kCauseForwarded = 13;
constexpr int32_t kCausePickup = 14;
constexpr int32_t kCauseRecallBusy = 83;
// The same bits under the names the release requests use.
constexpr uint64_t kFlagMakeCallInProgress = CSTA_MAKECALL_SETUPACK;
constexpr uint64_t kFlagBusy = CSTA_RELEASE_REQ_B;
constexpr uint64_t kFlag2RerouteCandidate = CSTA2_GATEWAY_REROUTE;
constexpr uint64_t kFlag2CstaBDivertedSent = CSTA2_CF_PROGRESS_NEEDED;

struct sRelReqB
{
    int32_t reason = 0;
    int32_t uceCause = 0;
    bool cac = false;
    int32_t cause = 0;
};

sRelReqB releaseValues(const cUceRelease& release)
{
    sRelReqB v;
    if (release.m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON)
        v.reason = release.releaseReason;
    if (release.m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE)
        v.uceCause = release.uceCauseCode;
    v.cac = (release.m_existingMsgParametersExt2 & kCacFailure) != 0;
    v.cause = CstaGetCause(v.uceCause, v.reason, v.cac);
    return v;
}

cUceSetup* bufferedOutgoingSetup()
{
    cUceSetup* setup = nullptr;
    if (!UceRWcontext || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0)
        return nullptr;
    return setup;
}

bool ind3(uint64_t bit)
{
    return UceRWcontext && UceRWcontext->checkStatusIndication3(bit);
}

bool recallOrIntercept(const cUceSetup& setup, std::initializer_list<int32_t> kinds)
{
    if (!(setup.m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_BT_IND))
        return false;
    for (int32_t k : kinds)
        if (setup.m_bt.m_ctSecondCallType == k)
            return true;
    return false;
}

bool emergencySetup(const cUceSetup& setup)
{
    return (setup.m_existingMsgParameters & kSetupParamEmergency) &&
           setup.m_callingPartyCategory == kSetupEmergencyCategory;
}

bool cfdaBusy(int32_t cause)
{
    return ind3(kRelInd3CfdaBy302) &&
           (cause == kCauseBusy || cause == kCauseDestOutOfOrder || cause == kCauseCallCancelled);
}

bool unregisteredCase(void* distributor, int32_t cause)
{
    return ind3(kRelInd3SubUnregistered) && !svcUtility::isServiceActive(distributor, kRelUnregisteredService) &&
           !cfdaBusy(cause);
}

// The engine reroutes the call after this release: nothing is reported.
bool rerouted(sCstaaPcSpecificData& side, const cUceRelease& release, const char* handler)
{
    if (svcUtility::isEndpointReroute(release))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Gateway reroute in progress - Ignoring release message", handler);
        side.m_flags2 |= kFlag2RerouteCandidate;
        CstaPrintContextFlags();
        return true;
    }
    if (svcUtility::isCACReroute(&release))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Attempting to reroute the call because of RM failure", handler);
        CstaSetForwardStatus(true, kCauseNetworkCongestionRm);
        return true;
    }
    if (svcUtility::isWANReroute(&release))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Attempting to reroute the call because of WAN outage", handler);
        CstaSetForwardStatus(true, kCauseNetworkOutOfOrder);
        return true;
    }
    return false;
}

// The B party's FAILED with the cause, in the connection state given;
// marks the FAILED as sent.
void failedB(sCstaaPcSpecificData& side, int32_t cause, int32_t state, bool copyActive, const char* handler)
{
    if (copyActive)
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    side.m_currentCstaCause = cause;
    cCstaEvtFailed failed(1);
    if (!failed.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", handler);
    setFlags(side, CSTA_FAILED_EVENT_SENT);
}

// The buffered outgoing SETUP; without it the request's forwarding and
// FAILED decisions cannot be taken: the side stays marked released and its
// acknowledgement reports the end of the call.
const cUceSetup* setupOrTrace(const char* handler)
{
    const cUceSetup* setup = bufferedOutgoingSetup();
    if (!setup)
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: pSetupMsg NULL.", handler);
    return setup;
}

void clearDirectAgent()
{
    if (g_pCstaSvcCommonCtx)
        g_pCstaSvcCommonCtx->m_callCharacteristics &= ~CC_DIRECTAGENT;
}

int32_t causeOfReason(int32_t reason, int32_t cause, bool aSide, const char* handler)
{
    switch (reason)
    {
        case 5:
        case 9:
            return kCauseBusy;
        case 6:
            return kCauseUnknown;
        case 19:
            if (aSide)
                return kCauseUnknown;
            break;
        case 22:
            return kCauseDestOutOfOrder;
        case 37:
            return kCauseDoNotDisturb;
        default:
            break;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: releaseReason not evaluated", handler);
    return cause;
}

// The B party's display as the A side sees it.
void storeBDisplay(const sCstaaPcSpecificData& side)
{
    sUceDisplayInfo display{};
    sCisDisplayInfo formatted;
    formatted.init();
    bool valid = false;
    if (UceRWcontext && UceRWcontext->getInternalDisplay(display, 1) != 0)
        valid = svcUtility::getFormattedDisplay(display, true, side.m_localSide + 1, true, formatted);
    if (side.m_flags & CSTA_NW_REACHED)
        CstaCheckForNWDiversion(valid, &formatted, CSTA_B_PARTY);
    else
        CstaStoreFormattedDisplayConsiderONS(CSTA_B_PARTY, &formatted, valid);
}

// A blind transfer's new destination: the call's intercept number when the
// release names no redirection number; RCF marking of that destination.
void forwardDestination(sCstaaPcSpecificData& side, const cUceRelease& release)
{
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) &&
        !(release.m_existingMsgParametersExt & kRelParamRedirectionNumber))
    {
        char number[129] = {};
        if (svcUtility::getIntcptDN(number, sizeof number))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: FRN3052 Redirection number is %s", number);
            auto reply = std::make_unique<XLA::XlaTransReplyMsg>();
            sUceDisplayInfo display;
            display.init();
            CstaTranslateDNForFQN(number, *reply, display, false, CSTA_LAST_DEVICE);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: New Destination number before update is %s",
                       std::string(side.m_device[CSTA_NEW_DESTINATION].getDnUri(false)).c_str());
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, display.m_number, nullptr, false);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: CSTA_NEW_DESTINATION is %s",
                       std::string(side.m_device[CSTA_NEW_DESTINATION].getDnUri(false)).c_str());
        }
    }
    const std::string destination(side.m_device[CSTA_NEW_DESTINATION].getDnUri(false));
    if (!destination.empty() && destination.size() <= 16 &&
        SDAL::SdalSvcDataModifier::isServiceAssignedToDn(destination.c_str(), kRelRcfService, 0))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: Forward dest %s is RCF", destination.c_str());
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_NEW_DESTINATION);
        setFlags(side, CSTA_RCF_CALL);
    }
}
}  // namespace

int CstaAHandleReleaseReqB(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaAHandleReleaseReqB";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const cUceRelease* release = theRelease();
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaAHandleReleaseReqB: buffered Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    sRelReqB v = releaseValues(*release);
    setFlags(side, CSTA_RELEASEB);
    CstaStopTimer();
    if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
        return CSTA_NO_STATE_CHANGE;
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && CstaGetDeviceId() == 1)
        setFlags(side, CSTA_FAILED_EVENT_SENT);
    if ((side.m_flags & CSTA_CT_FAIL) && side.m_currentCstaCause == kCauseRecall &&
        (side.m_flags2 & CSTA2_HANDOVER_TO_OND) && side.m_currentState == CSTA_HELD)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaAHandleReleaseReqB: Imm recall after Handover fails due to prior release from D1");
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_transferringSide != 0 ? CSTA_B_PARTY : CSTA_A_PARTY);
        side.m_currentCstaCause = kCauseOndFailed;
        cCstaEvtFailed failed(side.m_transferringSide);
        if (!failed.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", kH);
        setFlags(side, CSTA_FAILED_EVENT_SENT);
        return CSTA_NO_STATE_CHANGE;
    }
    if (rerouted(side, *release, kH))
        return CSTA_NO_STATE_CHANGE;
    storeBDisplay(side);
    if (unregisteredCase(distributor, v.cause))
    {
        if ((side.m_flags & CSTA_FAILED_EVENT_SENT) && (side.m_flags & CSTA_SECOND_CALL))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: SST to Unregistered.");
        else if (v.uceCause == 16)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: Normal Clearing. Don't report Failed");
        else if (v.reason != 52)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "FRN 1159: B-side Unregistered. Sending Failed event (state=connected, "
                                        "cause=destOutOfOrder");
            failedB(side, kCauseDestOutOfOrder, CSTA_STATE_CONNECTED, true, kH);
        }
        return CSTA_NO_STATE_CHANGE;
    }
    if (v.uceCause == 41)
        return CSTA_NO_STATE_CHANGE;
    if (v.cac && v.uceCause == 31)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: Call failing because of RM failure");
        v.cause = kCauseNetworkCongestionRm;
    }
    const cUceSetup* setupPtr = setupOrTrace(kH);
    if (!setupPtr)
        return CSTA_NO_STATE_CHANGE;
    const cUceSetup& setup = *setupPtr;
    const bool cfda = cfdaBusy(v.cause);
    if (v.reason == 7 || cfda)
    {
        if ((release->m_existingMsgParameters & kRelParamDss) && release->dssIndication() == 7)
            CstaSetForwardStatus(true, kCausePickup);
        else if (v.uceCause == 23 || cfda)
        {
            if (v.uceCause == 23)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: FRN1457 CF variant set %d",
                           release->m_diversionReason);
                if (release->m_diversionReason == 1)
                    v.cause = kCauseCfVariant1;
                else if (release->m_diversionReason == 2)
                    v.cause = kCauseCfVariant2;
                else if (release->m_diversionReason == 3)
                    v.cause = kCauseCfVariant3;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: uceCauseCode=%d, releaseReason=%d, CstaCause=%d",
                           v.uceCause, v.reason, v.cause);
            }
            else
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaAHandleReleaseReqB: FRN3052 UCE_IND3_302_FOR_CFDA bit is set. Set "
                           "forward status to true with cstaCause=%s",
                           CstaCauseIdToStr(v.cause));
            CstaSetForwardStatus(true, v.cause);
            if (recallOrIntercept(setup, {4}))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: Intercept to a subscriber with pCFU active. Do "
                                            "not send Diverted events for the CFU!!!");
                return CSTA_NO_STATE_CHANGE;
            }
            forwardDestination(side, *release);
        }
        else
            CstaSetForwardStatus(true, kCauseForwarded);
    }
    else
        v.cause = causeOfReason(v.reason, v.cause, true, kH);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: uceCauseCode=%d, releaseReason=%d, CstaCause=%s", v.uceCause,
               v.reason, CstaCauseIdToStr(v.cause));
    int32_t override = 0;
    switch (v.cause)
    {
        case 3:
        case kCauseCallCancelled:
        case kCauseCfVariant3:
        case kCauseCfVariant2:
        case kCauseCfVariant1:
        case kCauseForwarded:
        case kCauseRedirected:
        case kCauseRedirectedDeflect:
            return CSTA_NO_STATE_CHANGE;
        case kCauseBusy:
        case kCauseDestOutOfOrder:
            if (ind3(kRelInd3CfdaBy302))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaAHandleReleaseReqB: FRN3052 UCE_IND3_302_FOR_CFDA bit is set. Do not "
                           "send Failed Event, set forward status to true with cstaCause=%s",
                           CstaCauseIdToStr(v.cause));
                CstaSetForwardStatus(true, v.cause);
                return CSTA_NO_STATE_CHANGE;
            }
            if (v.reason == 5 && v.uceCause == 21)
                override = kCauseCallCancelled;
            [[fallthrough]];
        case 9:
        case kCauseUnknown:
        {
            clearDirectAgent();
            bool emergency = false;
            bool toDefault = false;
            if (emergencySetup(setup))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "This is an Emergency call");
                emergency = true;
                toDefault = ind3(kRelInd3E911DefaultDest);
                if (toDefault)
                    CSTA_TRACE(CSTA_LVL_DETAIL,
                               "CstaAHandleReleaseReqB: This is an emergency call to the default number");
                else
                    CSTA_TRACE(CSTA_LVL_DETAIL,
                               "CstaAHandleReleaseReqB: This is not an Emergency call to the default number");
            }
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: This is not an emergency call");
            if ((side.m_flags2 & CSTA2_CRS_CALL) && v.reason != 52)
            {
                CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
                side.m_currentCstaCause = v.cause;
                cCstaEvtFailed failed(1);
                if (!failed.sendCstaEventMsg(CSTA_STATE_CONNECTED))
                    CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", kH);
            }
            else if (!(side.m_flags & CSTA_FAILED_EVENT_SENT) &&
                     (v.cause != kCauseBusy || override == kCauseCallCancelled ||
                      ((side.m_flags & kFlagMakeCallInProgress) && !emergency) || toDefault))
            {
                const int32_t cause = override == kCauseCallCancelled ? override : v.cause;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB:g_pCstaSvcCtx->m_currentCstaCause is %s ",
                           CstaCauseIdToStr(cause));
                failedB(side, cause, CSTA_STATE_CONNECTED, true, kH);
            }
            if (v.cause == kCauseBusy)
                setFlags(side, kFlagBusy);
            setFlags(side, 0, CSTA_RELEASEB);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: reset RELEASEB for CSTA");
            return CSTA_NO_STATE_CHANGE;
        }
        case kCauseNetworkCongestionRm:
        case kCauseNetworkOutOfOrder:
            if (!(side.m_flags & CSTA_FAILED_EVENT_SENT))
                failedB(side, v.cause, CSTA_STATE_CONNECTED, true, kH);
            setFlags(side, 0, CSTA_RELEASEB);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqB: Failed Event sent and RELEASEB reset for CSTA");
            if (side.m_forwardType == kCauseNetworkCongestionRm && v.uceCause == 17)
                CstaSendNwReachedIfNeeded();
            return CSTA_NO_STATE_CHANGE;
        default:
            clearDirectAgent();
            if (!(side.m_flags & CSTA_FAILED_EVENT_SENT))
                failedB(side, v.cause, CSTA_STATE_CONNECTED, true, kH);
            return CSTA_NO_STATE_CHANGE;
    }
}

namespace
{
// The recall's DIVERTED: the B party's connection diverted to the
// transferring device, whose display is refreshed for the B party first.
void recallDiverted(sCstaaPcSpecificData& side, const char* handler)
{
    cMsgSubDn transferring{};
    transferring.setDn(side.m_device[CSTA_TRANSFERRING_DEVICE].getDnUri(false));
    cMsgSubDn b{};
    b.setDn(side.m_device[CSTA_B_PARTY].getDnUri(false));
    sCisDisplayInfo display;
    display.init();
    if (svcUtility::getFormattedDisplay(transferring, false, b, display))
        side.m_device[CSTA_TRANSFERRING_DEVICE].m_display = display;
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRING_DEVICE);
    cCstaEvtDiverted diverted(1, side.m_localSide);
    if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: DIVERTED not sent.", handler);
}
}  // namespace

int CstaBHandleReleaseReqB(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaBHandleReleaseReqB";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const cUceRelease* release = theRelease();
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaBHandleReleaseReqB: buffered Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    sRelReqB v = releaseValues(*release);
    setFlags(side, CSTA_RELEASEB);
    CstaStopTimer();
    side.m_flags2 &= ~kFlag2CstaBDivertedSent;
    CstaPrintContextFlags();
    if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqB: releaseReason=%d, uceCauseCode=%d", v.reason, v.uceCause);
    if ((side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING) && release->m_sipResponseCode == 603)
    {
        side.m_flags2 &= ~CSTA2_YRVO_STATIC_ROUTING;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBHandleReleaseReqB: 603 Decline at desk. UNSET STATIC ROUTING & allow normal handling");
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    if ((side.m_flags & CSTA_CT_FAIL) && side.m_currentCstaCause == kCauseRecall &&
        (side.m_flags2 & CSTA2_HANDOVER_TO_OND) && side.m_currentState == CSTA_HOLDING)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBHandleReleaseReqB: Imm recall after Handover fails due to prior release from D1");
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_transferringSide != 0 ? CSTA_B_PARTY : CSTA_A_PARTY);
        side.m_currentCstaCause = kCauseOndFailed;
        cCstaEvtFailed failed(side.m_transferringSide);
        if (!failed.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", kH);
        setFlags(side, CSTA_FAILED_EVENT_SENT);
        return CSTA_NO_STATE_CHANGE;
    }
    if (rerouted(side, *release, kH))
        return CSTA_NO_STATE_CHANGE;
    const cUceSetup* setupPtr = setupOrTrace(kH);
    if (!setupPtr)
        return CSTA_NO_STATE_CHANGE;
    const cUceSetup& setup = *setupPtr;
    if (recallOrIntercept(setup, {3, 4}) && !ind3(kRelInd3MergedASide))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBHandleReleaseReqB: CTS Recall/Intercept destination released before call merged.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (unregisteredCase(distributor, v.cause))
    {
        if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side.m_flags & CSTA_SECOND_CALL) && v.uceCause == 20)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaBHandleReleaseReqB: SST to Unregistered B-Side. Send Failed & Diverted for the recall");
            side.m_currentCstaCause = kCauseDestOutOfOrder;
            cCstaEvtFailed failed(1);
            if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", kH);
            side.m_currentCstaCause = kCauseRecall;
            recallDiverted(side, kH);
        }
        else if (!(side.m_flags & CSTA_FAILED_EVENT_SENT))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "B-side Unregistered. Sending Failed event (state=failed, cause=destOutOfOrder");
            failedB(side, kCauseDestOutOfOrder, CSTA_STATE_FAILED, false, kH);
        }
        return CSTA_NO_STATE_CHANGE;
    }
    if (v.uceCause == 41)
        return CSTA_NO_STATE_CHANGE;
    if (v.cac && v.uceCause == 31)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqB: Call failing because of RM failure");
        v.cause = kCauseNetworkCongestionRm;
    }
    if (v.reason == 7 && v.uceCause == 23)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqB: CF variant set %d", release->m_diversionReason);
        if ((release->m_diversionReason == 1 || release->m_diversionReason == 3) && recallOrIntercept(setup, {3, 6}))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaBHandleReleaseReqB: Call is recalled to a forwarded subscriber. Terminate CSTA-SVC");
            return CSTA_IDLE;
        }
    }
    if (v.reason == 7 || cfdaBusy(v.cause))
        return CSTA_WAITING_ROUTING_RESP;
    v.cause = causeOfReason(v.reason, v.cause, false, kH);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqB: uceCauseCode=%d, releaseReason=%d, CstaCause=%s", v.uceCause,
               v.reason, CstaCauseIdToStr(v.cause));
    if (v.cause == kCauseBusy && side.m_currentState == CSTA_IDLE && recallOrIntercept(setup, {4, 3, 6}))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBHandleReleaseReqB: Call is recalled to a busy subscriber. Terminate CSTA-SVC");
        return CSTA_IDLE;
    }
    const bool d1 = (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && CstaGetDeviceId() == 1;
    switch (v.cause)
    {
        case 3:
        case kCauseCallCancelled:
        case kCauseRedirected:
        case kCauseRedirectedDeflect:
            break;
        case 9:
        case kCauseBusy:
        case kCauseUnknown:
        case kCauseDestOutOfOrder:
        case kCauseNetworkCongestionRm:
        case kCauseNetworkOutOfOrder:
        {
            const int32_t override = v.reason == 5 && v.uceCause == 21 ? kCauseCallCancelled : 0;
            if (d1)
                break;
            clearDirectAgent();
            bool emergency = false;
            if (emergencySetup(setup))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqB: This is an emergency call");
                emergency = true;
                if (ind3(kRelInd3E911DefaultDest))
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL,
                               "CstaBHandleReleaseReqB: This is a busy emergency call to the default number");
                    emergency = false;
                }
                else
                    CSTA_TRACE(CSTA_LVL_DETAIL,
                               "CstaBHandleReleaseReqB: This is not an emergency call to the default number");
            }
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqB: This is not an emergency call");
            if (!emergency && !(side.m_flags & CSTA_FAILED_EVENT_SENT))
            {
                const int32_t cause = override == kCauseCallCancelled ? override : v.cause;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqB : g_pCstaSvcCtx->m_currentCstaCause = %s",
                           CstaCauseIdToStr(cause));
                failedB(side, cause, CSTA_STATE_FAILED, false, kH);
            }
            setFlags(side, 0, CSTA_RELEASEB);
            break;
        }
        default:
            if (d1)
                break;
            clearDirectAgent();
            if (!(side.m_flags & CSTA_FAILED_EVENT_SENT))
                failedB(side, v.cause, CSTA_STATE_FAILED, false, kH);
            break;
    }
    if (CstaGetDeviceId() == 3 && side.m_currentState == CSTA_IDLE && (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS))
    {
        if (!(side.m_flags & CSTA_FAILED_EVENT_SENT))
            failedB(side, v.cause, CSTA_STATE_FAILED, false, kH);
        if (!ind3(kRelInd3MergedASide))
        {
            side.m_currentCstaCause = v.cause == kCauseBusy ? kCauseRecallBusy : kCauseRecall;
            if (!side.m_device[CSTA_B_PARTY].OND.isNull())
            {
                CstaRemoveBPartyOndBinding();
                CstaClearUCEAssociatedDevice(1);
            }
            recallDiverted(side, kH);
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            return CSTA_IDLE;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqB: This is not a recall. Call is being released...");
    }
    return CSTA_NO_STATE_CHANGE;
}

// The partner half call's release.
namespace
{
// The release's feature word (message byte 96): the CSTA and conference
// services run in a merged context; the B party is reported DIVERTED.
constexpr uint64_t kFeatureMergedContext = 0x4000000;
constexpr uint64_t kFeatureBDiverted = 0x2;
constexpr int32_t kCauseDivertedPartner = 14;
constexpr int32_t kMonitoringOnDemand = 1;

void partnerDiverted(sCstaaPcSpecificData& side, const char* handler)
{
    side.m_currentCstaCause = kCauseDivertedPartner;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDiverted diverted(1, side.m_localSide);
    if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: DIVERTED not sent.", handler);
}
}  // namespace

int CstaAHandleReleaseB(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const cUceRelease* release = theRelease();
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaAHandleReleaseB: buffered Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (release->m_existingMsgParametersExt3 & kFeatureMergedContext)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaAHandleReleaseB: SCC and CSTA are running in a merged context, terminate CSTA-A");
        return CSTA_IDLE;
    }
    if (side.m_monitoringType == kMonitoringOnDemand)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseB: OnDemand Supervisor - Release from A-B call");
        setFlags(side, CSTA_RELEASEB);
    }
    if (side.m_currentState == CSTA_ESTABLISHED || side.m_currentState == CSTA_HOLDING)
        return CSTA_RELEASING;
    return CSTA_NO_STATE_CHANGE;
}

int CstaBHandleReleaseA(void* event, void* /*distributor*/)
{
    constexpr const char* kH = "CstaBHandleReleaseA";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const cUceRelease* release = theRelease();
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaBHandleReleaseA: buffered Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (UceRWcontext && UceRWcontext->getOTSstate() == 0)
    {
        setFlags(side, CSTA_OTS_NOT_REACHED);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseA: Setting OTS_NOT_REACHED");
    }
    if (side.m_currentState == CSTA_B_HUNT_GROUP_ROUTING)
        return CSTA_NO_STATE_CHANGE;
    if (release->m_existingMsgParametersExt3 & kFeatureMergedContext)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBHandleReleaseA: SCC and CSTA are running in a merged context, terminate CSTA-B");
        return CSTA_IDLE;
    }
    const auto* ev = static_cast<const UceEvent*>(event);
    const int32_t eventId = ev ? ev->get_event_id() : EvUCEReleaseA;
    if (release->m_existingMsgParametersExt3 & kFeatureBDiverted)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseA:: Event: %s in state: %s, Sending Diverted event ",
                   CstaUceEventIdToStr(eventId), CstaBStateIdToStr(side.m_currentState));
        partnerDiverted(side, kH);
        if (g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_aSideActive)
        {
            // The same report from the calling side's view.
            g_pCstaSvcCtx = &svc_data->m_side[0];
            partnerDiverted(svc_data->m_side[0], kH);
            g_pCstaSvcCtx = sidePtr;
        }
        return CSTA_IDLE;
    }
    if (side.m_currentState == CSTA_HOLDING)
    {
        sCommonContextId leg{};
        if (UceRWcontext && UceRWcontext->getLegContextID(0, leg) == 0 &&
            !svcUtility::isSameContext(leg, release->m_sourceContext) && (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) &&
            !(side.m_flags & CSTA_SECOND_CALL))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseA: Seamless Handover in 1st ctx");
            return CSTA_NO_STATE_CHANGE;
        }
        return CSTA_RELEASING;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "IGNORE event: %s in state: %s", CstaUceEventIdToStr(eventId),
               CstaBStateIdToStr(side.m_currentState));
    return CSTA_NO_STATE_CHANGE;
}

// A service's release request on the calling side.
namespace
{
constexpr uint64_t kFeatureReoffer = 0x100000000ull;  // the release's feature word (byte 96)
// Bit 30 of the first flag word: the hunt group pilot's DIVERTED went out.
constexpr uint64_t kFlagPilotDivertedSent = CSTA_MLHG_SUPPRESS_DEFLECT;
constexpr int32_t kForwardReoffer = 25;
constexpr int32_t kForwardNoAnswer = 21;
constexpr int32_t kForwardPilot = 32;
constexpr int32_t kForwardDeflect = 17;
constexpr int32_t kCauseBearerNotSupported = 74;

enum eHuntCase
{
    HUNT_NONE,
    HUNT_NO_ANSWER,
    HUNT_PILOT,
    HUNT_BUSY,
    HUNT_BEARER,
    HUNT_CAC,
    HUNT_WAN,
    HUNT_UNASSIGNED,
};

void rcfMark(sCstaaPcSpecificData& side)
{
    const std::string destination(side.m_device[CSTA_NEW_DESTINATION].getDnUri(false));
    if (destination.empty() || destination.size() > 16 ||
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(destination.c_str(), kRelRcfService, 0))
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqS: Forward dest %s is RCF", destination.c_str());
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_NEW_DESTINATION);
    setFlags(side, CSTA_RCF_CALL);
}

void sendDivertedB(sCstaaPcSpecificData& side, int32_t cause, const char* handler)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDiverted diverted(1, side.m_localSide);
    if (!diverted.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: DIVERTED not sent.", handler);
}
}  // namespace

int CstaAHandleReleaseReqS(void* /*event*/, void* /*distributor*/)
{
    constexpr const char* kH = "CstaAHandleReleaseReqS";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    cUceRelease* buffered = nullptr;
    const cUceRelease* release = UceRWcontext && UceRWcontext->getBufferedReleaseMsg(buffered) == 0 && buffered
                                     ? buffered
                                     : CstaGetCurrMsgRelease();
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleReleaseReqS: buffered and current Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    CstaStopTimer();
    const int32_t reason =
        (release->m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) ? release->releaseReason : 0;
    const int32_t uceCause = (release->m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) ? release->uceCauseCode : 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqS: releaseReason=%d, uceCause=%d", reason, uceCause);
    if (uceCause == 16 && reason == 17)
        setFlags(side, 0, CSTA_DEFLECT);
    sCisDisplayInfo& bDisplay = side.m_device[CSTA_B_PARTY].m_display;
    if (!(bDisplay.m_numberPresent == 1 && bDisplay.m_namePresent == 1) && UceRWcontext)
    {
        sUceDisplayInfo display;
        display.init();
        sCisDisplayInfo formatted;
        formatted.init();
        if (UceRWcontext->getInternalDisplay(display, 1) != 0 &&
            svcUtility::getFormattedDisplay(display, true, 0, true, formatted))
            bDisplay = formatted;
    }
    eHuntCase hunt = HUNT_NONE;
    if (!(side.m_flags & CSTA_ANSWERCALL) || reason == 22)
    {
        if (reason == 41 || reason == 23 || reason == 42 || reason == 22)
            setFlags(side, 0, CSTA_DEFLECT);
        char pilot[129] = {};
        side.m_device[CSTA_B_PARTY].OND.getDnUri(pilot, sizeof pilot);
        const bool pilotFailure = (reason == 18 || reason == 59) && pilot[0] != '\0' &&
                                  svcUtility::CheckForMLHGPilot(pilot) &&
                                  side.m_currentState == CSTA_HUNT_GROUP_REDIRECT;
        if ((release->m_existingMsgParametersExt3 & kFeatureReoffer) || pilotFailure)
        {
            side.m_forwardType = kForwardReoffer;
            setFlags(side, 0, CSTA_DEFLECT | CSTA_FORWARD_IN_PROGRESS | CSTA_IGNORE_SETUP_MESSAGES);
            if (side.m_currentState == CSTA_DELIVERED && release->uceCauseCode == 20)
                CstaUndoFalseAddrComplActions();
            return pilotFailure ? side.m_previousState : CSTA_NO_STATE_CHANGE;
        }
        if (reason == 43)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqS: Service originated call termination");
            setFlags(side, 0, CSTA_DEFLECT);
            return CSTA_NO_STATE_CHANGE;
        }
        if (uceCause == 41)
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            side.m_currentCstaCause = kCauseCallCancelled;
            cCstaEvtFailed failed(1);
            if (!failed.sendCstaEventMsg(CSTA_STATE_CONNECTED))
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", kH);
            setFlags(side, CSTA_FAILED_EVENT_SENT | CSTA_RELEASEB);
            return CSTA_NO_STATE_CHANGE;
        }
        const bool dssForward = (release->m_existingMsgParameters & kRelParamDss) && release->dssIndication() == 19;
        if (reason == 22)
        {
            setFlags(side, CSTA_MLHG_CALL, CSTA_ANSWERCALL | CSTA_DEFLECT | CSTA_FORWARD_IN_PROGRESS);
            side.m_forwardType = kForwardNoAnswer;
            hunt = HUNT_NO_ANSWER;
        }
        else if (side.m_flags & CSTA_DEFLECT)
            CstaSetForwardStatus(true, kForwardDeflect);
        else if (reason == 9)
            CstaSetForwardStatus(true, kCauseCfVariant3);
        else if (reason == 10)
            CstaSetForwardStatus(true, dssForward ? kForwardDeflect : kCauseCfVariant2);
        else if (reason == 11)
            CstaSetForwardStatus(true, kCauseCfVariant1);
        else if (reason == 30)
        {
            side.m_forwardType = kForwardPilot;
            hunt = HUNT_PILOT;
        }
        else if (reason == 23)
        {
            side.m_forwardType = uceCause == 1 ? kForwardReoffer : kForwardDeflect;
            hunt = HUNT_BUSY;
        }
        else if (uceCause == 65)
        {
            side.m_forwardType = kForwardDeflect;
            hunt = HUNT_BEARER;
        }
        else if (reason == 41)
            hunt = HUNT_CAC;
        else if (reason == 42)
            hunt = HUNT_WAN;
        else if (reason == 18 && uceCause == 1)
            hunt = HUNT_UNASSIGNED;
    }
    if (side.m_flags & CSTA_MLHG_CALL)
    {
        if (hunt == HUNT_PILOT)
        {
            if (!(side.m_flags & kFlagPilotDivertedSent))
            {
                sendDivertedB(side, kForwardPilot, kH);
                setFlags(side, kFlagPilotDivertedSent);
            }
            return CSTA_A_ORIGINATED;
        }
        if (hunt != HUNT_NONE)
        {
            int32_t cause = side.m_forwardType;
            switch (hunt)
            {
                case HUNT_NO_ANSWER:
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqS: MLHG Re-Routing No Answer");
                    break;
                case HUNT_BUSY:
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqS: MLHG Re-Routing Busy");
                    break;
                case HUNT_CAC:
                    cause = kCauseNetworkCongestionRm;
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqS: MLHG Re-Routing CAC");
                    break;
                case HUNT_WAN:
                    cause = kCauseNetworkOutOfOrder;
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqS: MLHG Re-Routing WAN");
                    break;
                case HUNT_UNASSIGNED:
                    cause = kCauseOndFailed;
                    CSTA_TRACE(CSTA_LVL_DETAIL,
                               "CstaAHandleReleaseReqS: MLHG Re-Routing Unassigned or unregistered ONS Agt");
                    break;
                default:
                    cause = kCauseBearerNotSupported;
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleReleaseReqS: MLHG Re-Routing Not Supported Bearer Service");
                    break;
            }
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
            if (!ind3(kRelInd3MergedASide))
            {
                if (hunt != HUNT_NO_ANSWER)
                {
                    if (hunt == HUNT_BUSY && side.m_forwardType == kForwardDeflect)
                        cause = kCauseBusy;
                    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
                    side.m_currentCstaCause = cause;
                    cCstaEvtFailed failed(1);
                    if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
                        CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", kH);
                }
                if ((hunt == HUNT_BUSY || hunt == HUNT_BEARER) && side.m_forwardType == kForwardDeflect)
                    cause = kCauseRedirected;
                sendDivertedB(side, cause, kH);
            }
            rcfMark(side);
            setFlags(side, kFlagPilotDivertedSent);
            CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
            return CSTA_A_ORIGINATED;
        }
    }
    else if (!(side.m_flags & CSTA_ANSWERCALL))
        rcfMark(side);
    const std::string bDn(side.m_device[CSTA_B_PARTY].getDnUri(false));
    if (uceCause == 17 && !bDn.empty() && svcUtility::CheckForMLHGPilot(bDn.c_str()))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        side.m_currentCstaCause = kCauseBusy;
        cCstaEvtFailed failed(1);
        if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", kH);
        setFlags(side, CSTA_FAILED_EVENT_SENT);
    }
    return CSTA_NO_STATE_CHANGE;
}

// A service's release request on the called side.
namespace
{
// Bits of the second flag word under the names the request uses.
constexpr uint64_t kFlag2DontTerminate = CSTA2_KEEP_CSTA_B_ALIVE;          // bit 16
constexpr uint64_t kFlag2ReofferInProgress = CSTA2_ONS_REOFFER;            // bit 31
constexpr uint64_t kFlag2ReofferNoAutopilot = CSTA2_REOFFER_NO_AUTOPILOT;  // bit 34
constexpr uint64_t kFlag2AtcDeskphoneMlhg = CSTA2_YRVO_MLHG_RING_TIMER;    // bit 56
constexpr uint64_t kRelInd4VirtualDesk = 0x20;
constexpr int32_t kYrvoTargetYrvo = 1;
constexpr int32_t kYrvoTargetCell = 2;
constexpr int32_t kCauseFailedPilot = 56;
constexpr int32_t kStateHuntGroupIdle = CSTA_B_HUNT_GROUP_IDLE;

// The event on the B side, then the same from the A side while the CSTA-A
// service runs and no blind transfer is under way.
template <class tMake> void mirrored(sCstaaPcSpecificData& side, bool extraCondition, const tMake& make)
{
    make(side);
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && extraCondition && g_pCstaSvcCommonCtx &&
        g_pCstaSvcCommonCtx->m_aSideActive)
    {
        sCstaaPcSpecificData* own = g_pCstaSvcCtx;
        g_pCstaSvcCtx = &svc_data->m_side[0];
        make(svc_data->m_side[0]);
        g_pCstaSvcCtx = own;
    }
}

void failedOf(sCstaaPcSpecificData& s, int32_t cause, int32_t state, const char* handler)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    s.m_currentCstaCause = cause;
    cCstaEvtFailed failed(1);
    if (!failed.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", handler);
}

void divertedOf(sCstaaPcSpecificData& s, int32_t state, const char* handler)
{
    cCstaEvtDiverted diverted(1, s.m_localSide);
    if (!diverted.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: DIVERTED not sent.", handler);
}

bool pilotDn(const char* text)
{
    return text && text[0] != '\0' && svcUtility::CheckForMLHGPilot(text);
}

std::string ondDnOf(const sCstaDeviceInfo& device)
{
    char dn[129] = {};
    device.OND.getDnUri(dn, sizeof dn);
    return dn;
}

void displayAs(sCstaaPcSpecificData& side, int32_t role, int32_t viewer, std::initializer_list<int32_t> into)
{
    cMsgSubDn dn{};
    dn.setDn(side.m_device[role].getDnUri(false));
    cMsgSubDn seenBy{};
    seenBy.setDn(side.m_device[viewer].getDnUri(false));
    sCisDisplayInfo display;
    display.init();
    if (!svcUtility::getFormattedDisplay(dn, false, seenBy, display))
        return;
    for (int32_t target : into)
        side.m_device[target].m_display = display;
}
}  // namespace

int CstaBHandleReleaseReqS(void* /*event*/, void* /*distributor*/)
{
    constexpr const char* kH = "CstaBHandleReleaseReqS";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    cUceRelease* buffered = nullptr;
    const cUceRelease* release = UceRWcontext && UceRWcontext->getBufferedReleaseMsg(buffered) == 0 && buffered
                                     ? buffered
                                     : CstaGetCurrMsgRelease();
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHandleReleaseReqS: buffered and current Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    side.m_flags2 &= ~kFlag2CstaBDivertedSent;
    CstaStopTimer();
    const int32_t reason =
        (release->m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) ? release->releaseReason : 0;
    const int32_t uceCause = (release->m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) ? release->uceCauseCode : 1;
    const bool cac = (release->m_existingMsgParametersExt2 & kCacFailure) != 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: uceCauseCode=%d, releaseReason=%d", uceCause, reason);
    if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
        return CSTA_NO_STATE_CHANGE;
    if (uceCause == 16 && reason == 17)
        setFlags(side, 0, CSTA_DEFLECT);
    const std::string bOnd = ondDnOf(side.m_device[CSTA_B_PARTY]);
    const bool pilotFailure = (reason == 18 || reason == 59) && pilotDn(bOnd.c_str());
    if (reason == 41 || reason == 42 || reason == 22 || reason == 33 || reason == 23)
        setFlags(side, 0, CSTA_DEFLECT);
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    const bool reoffer = (release->m_existingMsgParametersExt3 & kFeatureReoffer) != 0;
    if (reoffer || pilotFailure)
    {
        int32_t cause = uceCause == 17            ? kCauseBusy
                        : (cac && uceCause == 31) ? kCauseNetworkCongestionRm
                        : reason == 59            ? kCauseFailedPilot
                                                  : kCauseOndFailed;
        // The common block's cause of the last released one-number leg is
        // the cause of the mobile client's last failed attempt.
        if (common)
            common->m_onsReleaseCause = cause;
        const bool yrvoFailure = reoffer && (side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING) && common &&
                                 common->m_yrvoCurrentTarget == kYrvoTargetYrvo;
        // A virtual desk takes over only from an unreachable mobile client;
        // any other re-offer reports its move as usual.
        const bool virtualDesk =
            yrvoFailure && UceRWcontext && UceRWcontext->checkStatusIndication4(kRelInd4VirtualDesk);
        bool reportFailed = true;
        if (yrvoFailure)
        {
            if (!(side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED))
            {
                CSTA_FAIL(CSTA_LVL_FLOW,
                          "CstaBHandleReleaseReqS: Blocking Failed evts for Yrvodn failure & Registered Desk");
                reportFailed = false;
            }
            else if (cause != kCauseBusy && (side.m_flags & CSTA_YRVO_CAN_ROUTE_TO_CELL))
            {
                CSTA_FAIL(CSTA_LVL_FLOW,
                          "CstaBHandleReleaseReqS: Blocking Failed evts for Yrvodn failure with UnregDesk "
                          "& RouteToCell expected");
                reportFailed = false;
            }
            else
                CSTA_FAIL(CSTA_LVL_FLOW,
                          "CstaBHandleReleaseReqS: Report Failed evts for Yrvodn failure with UnregDesk & "
                          "NO RouteToCell expected");
        }
        if (reportFailed && (side.m_flags & CSTA_FAILED_EVENT_SENT))
        {
            // The device's own release already reported its failure.
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: FAILED already sent for the call.");
            reportFailed = false;
        }
        if (reportFailed)
        {
            failedOf(side, cause, CSTA_STATE_FAILED, kH);
            mirrored(side, true, [&](sCstaaPcSpecificData& s) {
                if (&s != &side)
                    failedOf(s, cause, CSTA_STATE_CONNECTED, kH);
            });
        }
        int32_t divertedCause = kCauseOndFailed;
        if (yrvoFailure && cause == kCauseNetworkCongestionRm)
        {
            divertedCause = kCauseNetworkCongestionRm;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: YRVO CAC failure during static routing, cause remains "
                                        "NETWORK_CONGESTION");
        }
        else if (yrvoFailure && (side.m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT))
        {
            divertedCause = kCauseDistributed;
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaBHandleReleaseReqS: Distr Agt YRVO unreachable. Reset cause to Distributed");
        }
        if (!side.m_device[CSTA_B_PARTY].OND.isNull())
        {
            side.m_remoteAddr.moveOnsToDest();
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaBHandleReleaseReqS: remoteAddr.moveOnsToDest: isOnsOnd = %d getDest=%s ond.getDnUri=%s",
                       side.m_remoteAddr.isOnsOnd, std::string(side.m_remoteAddr.getDest()).c_str(),
                       std::string(side.m_remoteAddr.getOnd(false)).c_str());
            CstaRemoveBPartyOndBinding();
            CstaClearUCEAssociatedDevice(1);
            if (!(side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING))
                side.m_flags2 |= kFlag2ReofferInProgress;
            if (yrvoFailure && (side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED) &&
                common->m_onsReleaseCause != kCauseBusy && (side.m_flags & CSTA_YRVO_CAN_ROUTE_TO_CELL))
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: Blocking Diverted events for Yrvodn failure with "
                                            "Unreg Desk but Auto Pilot expected to continue");
            else if ((side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING) && common &&
                     common->m_yrvoCurrentTarget == kYrvoTargetCell &&
                     (common->m_yrvoVmDn[0] != '\0' || common->m_no_ReOffer))
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: Blocking Diverted events for Cell. Auto Pilot to "
                                            "VM or NoReoffer specified");
            else if (!virtualDesk)
            {
                auto diverted = [&](sCstaaPcSpecificData& s) {
                    s.m_currentCstaCause = divertedCause;
                    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
                    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_B_PARTY);
                    CstaClearOndDeviceFromDeviceRole(CSTA_NEW_DESTINATION);
                    divertedOf(s, &s == &side ? CSTA_STATE_NULL : CSTA_STATE_CONNECTED, kH);
                };
                mirrored(side, !(side.m_flags & CSTA_HANDOVER_TO_ONS), diverted);
            }
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: Blocking Diverted evts for unreachable Yrvo since "
                                            "deflect to Virtual Desk will occur");
            setFlags(side, 0, CSTA_DEFLECT);
            setFlags(side, 0, CSTA_FORWARD_IN_PROGRESS);
        }
        side.m_forwardType = divertedCause;
        if (side.m_currentState == CSTA_IDLE && (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) &&
            CstaGetDeviceId() == 3 && pilotDn(ondDnOf(side.m_device[CSTA_LAST_REDIRECTING]).c_str()))
            return CSTA_IDLE;
        if (side.m_currentState == CSTA_DELIVERED && release->uceCauseCode == 20)
        {
            CstaUndoFalseAddrComplActions();
            side.m_flags2 |= CSTA2_DONT_TERMINATE_FOR_ONS;
            return CSTA_IDLE;
        }
        return CSTA_NO_STATE_CHANGE;
    }
    if (reason == 43)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: Service originated call termination");
        setFlags(side, 0, CSTA_DEFLECT);
        return CSTA_NO_STATE_CHANGE;
    }
    if ((uceCause == 41 || uceCause == 21) && !(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS))
    {
        failedOf(side, kCauseCallCancelled, CSTA_STATE_FAILED, kH);
        // Each mark is traced with the flag words as it is set.
        setFlags(side, CSTA_FAILED_EVENT_SENT);
        setFlags(side, CSTA_RELEASEB);
        return CSTA_NO_STATE_CHANGE;
    }
    if ((side.m_flags & CSTA_DEFLECT) || reason == 9 || reason == 10 || reason == 11)
        return CSTA_WAITING_ROUTING_RESP;
    eHuntCase hunt = HUNT_NONE;
    if (reason == 22)
    {
        side.m_forwardType = kForwardNoAnswer;
        setFlags(side, 0, CSTA_FORWARD_IN_PROGRESS);
        setFlags(side, CSTA_MLHG_CALL);
        hunt = HUNT_NO_ANSWER;
    }
    else if (reason == 33 || reason == 32)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: Case of Serial Ringing. Waiting for RoutingResponse.");
        setFlags(side, CSTA_SERRING_IN_PROGRESS);
        side.m_flags2 |= kFlag2DontTerminate;
        return CSTA_IDLE;
    }
    else if (reason == 23)
    {
        side.m_forwardType = uceCause == 1 ? kForwardReoffer : kForwardDeflect;
        if (side.m_currentState == CSTA_B_ANS_CALL_IN_PROGRESS)
        {
            CstaUnsetInBothContexts(CSTA_ANSWERCALL);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: Unsetting AnswerCall flag for mlhgReRoutingBusy");
        }
        hunt = HUNT_BUSY;
    }
    else if (uceCause == 65)
    {
        side.m_forwardType = kForwardDeflect;
        if (side.m_currentState == CSTA_B_ANS_CALL_IN_PROGRESS)
        {
            CstaUnsetInBothContexts(CSTA_ANSWERCALL);
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaBHandleReleaseReqS: Unsetting AnswerCall flag for mlhgNotSupportedBearerSvc");
        }
        hunt = HUNT_BEARER;
    }
    else if (reason == 41)
        hunt = HUNT_CAC;
    else if (reason == 42)
        hunt = HUNT_WAN;
    else if (side.m_currentState == CSTA_IDLE && (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) &&
             CstaGetDeviceId() == 3)
    {
        if ((side.m_flags & CSTA_MLHG_CALL) && (uceCause == 47 || uceCause == 1 || uceCause == 31))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS:SST or blind transfer to MLHG but MS failed to play "
                                        "announcement.Send Failed&Diverted to pilot");
            side.m_currentCstaCause = kCauseOndFailed;
        }
        else
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS:SST or blind transfer to device but failed.Send "
                                        "Failed&Diverted to transferedTo dev");
            side.m_currentCstaCause = kCauseDestOutOfOrder;
        }
        failedOf(side, side.m_currentCstaCause, CSTA_STATE_FAILED, kH);
        if (!side.m_device[CSTA_TRANSFERRING_DEVICE].dnUriIsNull())
            displayAs(side, CSTA_TRANSFERRING_DEVICE, CSTA_B_PARTY, {CSTA_TRANSFERRING_DEVICE});
        if (ind3(kRelInd3MergedASide) && side.m_currentCstaCause == kCauseOndFailed)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaBHandleReleaseReqS:SST or blind xfer to pilot failed after call merged.The "
                       "call cannot be recalled and dropped.Send failed and CC evt to pilot");
            side.m_currentCstaCause = kCauseCleared;
            cCstaEvtConnectionCleared cleared(1, side.m_localSide);
            if (!cleared.sendCstaEventMsg(CSTA_STATE_NULL))
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: CONNECTIONCLEARED not sent.", kH);
        }
        else
        {
            side.m_currentCstaCause = kCauseRecall;
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRING_DEVICE);
            divertedOf(side, CSTA_STATE_NULL, kH);
        }
        return CSTA_IDLE;
    }
    else if (reason == 18 && uceCause == 1)
        hunt = HUNT_UNASSIGNED;
    if (hunt != HUNT_NONE)
    {
        side.m_flags2 &= ~kFlag2ReofferNoAutopilot;
        int32_t cause = side.m_forwardType;
        switch (hunt)
        {
            case HUNT_CAC:
                cause = kCauseNetworkCongestionRm;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: MLHG Re-Routing CAC");
                break;
            case HUNT_WAN:
                cause = kCauseNetworkOutOfOrder;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: MLHG Re-Routing WAN");
                break;
            case HUNT_UNASSIGNED:
                cause = kCauseOndFailed;
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaBHandleReleaseReqS: MLHG Re-Routing Unassigned or Unregistered ONS Agt");
                break;
            case HUNT_BEARER:
                cause = kCauseBearerNotSupported;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: MLHG Re-Routing Not Supported Bearer Service");
                break;
            case HUNT_NO_ANSWER:
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: MLHG Re-Routing No Answer");
                break;
            default:
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: MLHG Re-Routing Busy");
                break;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBHandleReleaseReqS: Before Failed/Diverted RoutingDevice = %s, RoutingDest = %s",
                   std::string(side.m_device[CSTA_ROUTING_DEVICE].getDnUri(false)).c_str(),
                   std::string(side.m_device[CSTA_ROUTING_DEST].getDnUri(false)).c_str());
        if (hunt != HUNT_NO_ANSWER)
        {
            cUceSetup* setup = bufferedOutgoingSetup();
            if (setup && !isCalledOndAddress(setup) && !side.m_device[CSTA_LAST_REDIRECTING].dnUriIsNull())
            {
                const bool origIsRouting = side.m_device[CSTA_ROUTING_DEVICE].getDnUri(false).substr(0, 128) ==
                                           side.m_device[CSTA_ORIG_CALLED].getDnUri(false).substr(0, 128);
                if (origIsRouting)
                    displayAs(side, CSTA_LAST_REDIRECTING, CSTA_ROUTING_DEST,
                              {CSTA_LAST_REDIRECTING, CSTA_ROUTING_DEVICE, CSTA_ORIG_CALLED});
                else
                    displayAs(side, CSTA_LAST_REDIRECTING, CSTA_ROUTING_DEST,
                              {CSTA_LAST_REDIRECTING, CSTA_ROUTING_DEVICE});
            }
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
            if (hunt == HUNT_BUSY && side.m_forwardType == kForwardDeflect)
                cause = kCauseBusy;
            failedOf(side, cause, CSTA_STATE_FAILED, kH);
        }
        if (!bOnd.empty())
        {
            CstaRemoveBPartyOndBinding();
            sAssociatedDevice associated;
            associated.init();
            // The context answers with an empty record (type 0) when it
            // holds no associated device.
            if (UceRWcontext && UceRWcontext->getAssociatedDevice(associated, 1) == 1 && associated.m_type != 0)
            {
                const std::string dn(associated.m_number.m_numInfo.m_number.getDn());
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaBHandleReleaseReqS: B party OND =%s AssociatedDevice type =%d AssociatedDevice =%s.",
                           bOnd.c_str(), associated.m_type, dn.c_str());
                if (dn.substr(0, 31) == bOnd.substr(0, 31))
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: Clearing AssociatedDevice in UCE context");
                    CstaClearUCEAssociatedDevice(1);
                }
            }
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHandleReleaseReqS: No AssociatedDevice in UCE context");
        }
        if ((hunt == HUNT_BUSY || hunt == HUNT_BEARER) && side.m_forwardType == kForwardDeflect)
            cause = kCauseRedirected;
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, CSTA_NEW_DESTINATION);
        side.m_currentCstaCause = cause;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        divertedOf(side, CSTA_STATE_NULL, kH);
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        side.m_flags2 &= ~kFlag2AtcDeskphoneMlhg;
        return hunt == HUNT_NO_ANSWER || hunt == HUNT_CAC || hunt == HUNT_WAN ? kStateHuntGroupIdle
                                                                              : kStateHuntGroupRouting;
    }
    const std::string bDn(side.m_device[CSTA_B_PARTY].getDnUri(false));
    if (uceCause == 17 && pilotDn(bDn.c_str()))
        failedOf(side, kCauseBusy, CSTA_STATE_FAILED, kH);
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && side.m_previousState == CSTA_B_OFFERED &&
        CstaGetDeviceId() == 3 && uceCause == 31)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBHandleReleaseReqS: BT failed send Diverted with null to device D3 to clear the ctx");
        side.m_currentCstaCause = kCauseRecall;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        divertedOf(side, CSTA_STATE_NULL, kH);
    }
    return CSTA_NO_STATE_CHANGE;
}
