// Releases: the senders towards the half calls and the media server, the A-
// and B-side release requests, service-initiated releases and the states that
// wait for the acknowledgements.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "OpTime.h"
#include "SvcCallServices.h"
#include "SvcRouting.h"
#include "UceLegMsg.h"
#include "XlaCallTypes.h"
#include "UceAsActions.h"
#include "UceAsCdr.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceItsModel.h"
#include "UceParameterManagement.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceStatistics.h"

namespace
{
// The digit in these names is the status indication word the bit belongs to, so each mask must go
// with the check, set or clear call of the same number. The same mask means something else in
// another word: 0x4000 is this mark in word 1 and kInd2BusyToneForUserBusy in word 2.
constexpr uint64_t kInd1ReleaseDuringAnnouncement = 0x4000;
// While this is set, sendMSReleaseAEvent sends nothing, releaseOfBIntercept chooses no
// announcement and B's release request stops the services with the precedence argument.
constexpr uint64_t kInd2NoMsRelease = 0x40000000;
// lastSideDone reads this: with the bit set, the last side's acknowledgement ends the call
// although the media server is still marked active.
constexpr uint64_t kInd4MsAckNotAwaited = 0x400;

UceDistributor* dist(void* p) { return static_cast<UceDistributor*>(p); }

// Whether a default RELEASE that a handler builds also replaces the RELEASE
// being processed (the distributor's current message).
enum eCurrentRelease { KEEP_CURRENT_RELEASE, REPLACE_CURRENT_RELEASE };

// The release data of a handler: the buffered RELEASE (its signalling-manager
// field 0), or a default RELEASE with reason and cause, stored as buffered.
// True when a RELEASE was buffered before.
bool releaseData(cUceRWCallContext* ctx, cUceRelease& out, int32_t reason, int32_t cause, eCurrentRelease current)
{
    cUceRelease* buffered = nullptr;
    if (ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr) {
        // The caller works on its own copy, so a later change to it does not reach the buffered
        // RELEASE. A handler that needs both changed has to write to both, as adjustReleaseOfB
        // does.
        std::memcpy(&out, buffered, sizeof out);
        out.m_smType = 0;
        return true;
    }
    // The default is kept in the context as well, so the next handler finds it as the buffered
    // RELEASE and its own defaults no longer count. After a default of cause 1, for example, a
    // later call asking for 18 gets 1 back, with a true result.
    buildAsRelease(out, reason, cause);
    ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&out));
    // The message being processed can be of another type, such as a time-out or an
    // acknowledgement; the release data may be written over it only when it is itself a RELEASE.
    if (current == REPLACE_CURRENT_RELEASE && UceCurrentMsg != nullptr &&
        UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
        uceCopyOut(UceCurrentMsg, out, cUceRelease::kFixedLength);
    return false;
}

// Common body of the conditional senders: with a false condition there is neither a trace nor an
// event. The owner is the model that receives the event, which the senders below give as 1 for the
// incoming half call (ITS), 2 for the outgoing one (OTS) and 58 for the media server. The text
// must have exactly one %s, because the context name is its only argument.
void sendIf(bool when, const char* text, int level, const cUceRelease& rel, UceDistributor* d, eUceEventID event,
            uceModelID_t owner)
{
    if (!when) return;
    if (level == 2)
        AS_TRACE(2, text, asCtx());
    else
        AS_TRACE(5, text, asCtx());
    asRaiseRelease(d, event, owner, rel);
}

constexpr uint64_t kInd2PnpReleaseAckOwed = 0x20000000000ull;
constexpr int32_t kPnpReleaseAckReason = 75;

// The call's entry in the services' call data goes before its context ends,
// whichever way the call ended.
void termCall(cUceRWCallContext* ctx)
{
    // The key comes from the global current context name and not from the argument, so the context
    // passed in must be the one being processed.
    svcUtility::RemoveCallDataEntry(UceCurrCtxname.contextName);
    ctx->termContext();
}

// A private-numbering service that waits for the end of the call is told.
void pnpReleaseAckIfOwed(cUceRWCallContext* ctx)
{
    // The indication is tested but not cleared, so a path must come through here once, at the real
    // end of the call. lastSideDone therefore calls this only past its two early returns, while
    // nothing is awaited any more.
    if (ctx->checkStatusIndication2(kInd2PnpReleaseAckOwed))
        svcUtility::sendPnPReleaseAck(false, kPnpReleaseAckReason);
}

// Ends the call: its timers, its services' data, then the record at the end
// of the message.
void endContext(cUceRWCallContext* ctx, UceDistributor* d, bool cdrTimerToo)
{
    // The last argument is false because these timers have not fired. The time-out handlers that
    // cancel the release timer pass true for it, since it is that timer's event they are handling.
    uceCancelTimer(EvUCEReleaseTimeout, ctx, false);
    if (cdrTimerToo) uceCancelTimer(EvUCECdrTimeout, ctx, false);
    termCall(ctx);
    asDeleteContext(d);
}

// The A side acknowledged (or its time ran out): the record, then what is
// still awaited, else the end of the call.
void lastSideDone(cUceRWCallContext* ctx, UceDistributor* d)
{
    // The record goes out before either wait below. The handlers of the two pending states then
    // end the call without sending it, so moving this line behind the waits would lose the record
    // of a call that has to wait.
    uceAsSendCallCdr(ctx);
    // The media server is waited for first and CLCC second. The acknowledgement handler of the
    // media server state makes the CLCC check again, so both waits can follow one another.
    if (ctx->isMediaServerActive() && !ctx->checkStatusIndication4(kInd4MsAckNotAwaited)) {
        AS_TRACE(5, "AS:  MS is active, Wait for MS release Ack");
        ctx->setASstate(UCE_AS_RELEASE_ACK_MS_PENDING);
        return;
    }
    if (ctx->checkStatusIndication(UCE_IND_SVC_CLCC_ACTIVE) && !ctx->isFailoverCall()) {
        AS_TRACE(5, "AS (%s) CLCC is active, Wait for CLCC release Ack", asCtx());
        ctx->setASstate(UCE_AS_RELEASE_ACK_CLCC_PENDING);
        return;
    }
    pnpReleaseAckIfOwed(ctx);
    AS_TRACE(5, "AS (%s) Deleting Context", asCtx());
    endContext(ctx, d, true);
}

// A side's release time: when its acknowledgement came (or its wait ended);
// a clock that cannot be read leaves it as it is.
enum eReleasedSide { RELEASED_A, RELEASED_B };
void stampRelease(cUceRWCallContext* ctx, eReleasedSide side)
{
    timeval now{};
    if (wibGettimeofday(&now) == -1) return;
    UscCDR& cdr = ctx->getCDR();
    wibtimeval_s& field = side == RELEASED_A ? cdr.m_aSideReleaseTime : cdr.m_bSideReleaseTime;
    field.tv_sec = static_cast<int32_t>(now.tv_sec);
    field.tv_usec = static_cast<int32_t>(now.tv_usec);
}
// For time-outs where neither side's acknowledgement has come. The clock is read once for each
// side, so the two times can differ slightly.
void stampBothReleases(cUceRWCallContext* ctx)
{
    stampRelease(ctx, RELEASED_A);
    stampRelease(ctx, RELEASED_B);
}

// A release request while the call has no answered B side: the release data
// (the buffered RELEASE or the default one), the call's record, then the
// incoming half call, the media server and, when asked, the outgoing half call.
void releaseWhilePending(UceDistributor* d, cUceRWCallContext* ctx, bool fromB, int32_t defaultReason,
                         bool alwaysAttempt, bool toOts, eCurrentRelease current)
{
    // One static message serves every call that comes through here. It still holds the previous
    // call's data until releaseData fills it, so it must not be read before that.
    static cUceRelease rel;
    const bool buffered = releaseData(ctx, rel, defaultReason, 18, current);
    prepareForCallRelease(ctx, false);
    setCDRAtRelease(rel, ctx);
    // This comes after setCDRAtRelease, which may choose an attempt value from the cause. With a
    // buffered RELEASE that choice stands unless the caller asks for alwaysAttempt; a default
    // RELEASE says nothing about the outcome, so the attempt is then 4 in either case.
    if (alwaysAttempt || !buffered) ctx->getCDR().setAttempt(4);
    if (fromB)
        sendItsReleaseBEvent(rel, ctx, d);
    else
        sendItsReleaseAEvent(rel, ctx, d);
    sendMSReleaseAEvent(rel, ctx, d);
    if (toOts) sendOtsReleaseAEvent(rel, ctx, d);
    // setASReleaseState has already put the message back when it returns 0, so the caller does it
    // only for a nonzero result; otherwise it would be done twice. The call must follow the
    // senders, which look at the same half call states.
    if (setASReleaseState(ctx, d) != 0) asPutBack(d);
}

// A release by the A side is checked against the partner's B mark, and a release by the B side
// against the partner's A mark; the two Active handlers pass the fitting one to
// answeredCallRecord.
constexpr uint64_t kInd1XferPartnerBNotAnswered = 0x20000000000000ull;
constexpr uint64_t kInd1XferPartnerANotAnswered = 0x10000000000000ull;

// The record of an answered call that one side releases. A call linked by a
// transfer, or a transferred call whose partner has not answered yet, takes
// the release's cause; an ordinary answered call is recorded as completed
// (complete 44, attempt 7) with the end of the call stamped once.
void answeredCallRecord(cUceRWCallContext* ctx, const cUceRelease& rel, uint64_t partnerNotAnswered,
                        const char* partnerTrace)
{
    UscCDR& cdr = ctx->getCDR();
    // A link takes two words, and a nonzero value in either one counts as a transfer link. This
    // test comes first, so a linked call takes the release's cause whatever the partner indication
    // says.
    if (cdr.m_callTransferLink[0] != 0 || cdr.m_callTransferLink[1] != 0) {
        setCDRAtRelease(rel, ctx);
        prepareForCallRelease(ctx, false);
    } else if (ctx->checkStatusIndication(partnerNotAnswered)) {
        AS_TRACE(5, partnerTrace, asCtx());
        setCDRAtRelease(rel, ctx);
        prepareForCallRelease(ctx, false);
    } else {
        // The cause of the RELEASE is not used on this path: an answered call released with cause
        // 18 is still recorded with 44 and 7. Passing true keeps an end time that is already
        // stamped, and prepareForCallRelease fills it in only when it is still 0.
        cdr.setComplete(44);
        cdr.setAttempt(7);
        prepareForCallRelease(ctx, true);
    }
}

constexpr uint64_t kRbInd1RerouteToOnd = 0x8000000000ull;
constexpr uint64_t kRbInd1EmergencyCall = 0x400000;
// The same bit is named kInd3SubRerouting for the service releases and stands as a plain number in
// SendRelease. All three must change together, since one handler sets the mark and another reads
// or clears it.
constexpr uint64_t kRbInd3SubRerouting = 0x100000000ull;
constexpr uint64_t kRbInd3MlhgReroute = 0x40000;
constexpr uint64_t kRbInd3SubUnregistered = 0x800;
constexpr uint32_t kRbCdrEventWanReroute = 0x4000;
constexpr int32_t kRbSvcPrecedence = 257;
// The value has to match kIntcptBneaAnnouncement in releaseOfBIntercept, because the serial
// ringing check compares that function's result with it.
constexpr int32_t kRbIntcptBnea = 243;
constexpr uint32_t kRbBitsSubUnregistered = 0x4;  // RELEASE bit-wise data: unregistered subscriber
constexpr int32_t kRbRedirectSerialRinging = 14;

// A SIP reason id found for the release goes into its data; unless told to
// replace it, one the data carries already is kept.
void putSipReasonId(cUceRelease& rel, int32_t sipReasonId, bool replace)
{
    // -1 stands for no reason id found, and the release then stays untouched. With replace false
    // an id already in the data wins; with replace true the new one takes its place.
    if (sipReasonId == -1 || (!replace && (rel.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_SIP_REASON_ID) != 0))
        return;
    // Value and presence bit go together: readers test the bit before they use a field, so a value
    // without its bit would count as absent.
    rel.m_sipReasonId = sipReasonId;
    rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SIP_REASON_ID;
}

// Whether B's release is a failure of the side the call went to rather than
// that side's own answer: no answer to the set-up (a time-out, 408, 504),
// the server or network failing (5xx, out of order, congestion).
bool releaseIsFailure(int32_t cause)
{
    switch (cause) {
    // Causes 17, 18 and 20 are not in this list. A forwarding target that is itself busy thus
    // keeps its own cause, while a target that ends with 41 or 102 makes busyAfterFailedForward
    // report the subscriber's busy instead.
    case 27: case 34: case 38: case 41: case 42: case 47: case 79: case 102: case 127: return true;
    default: return false;
    }
}

// A call forwarded because the subscriber was busy that then fails at the
// forwarding target (voice mail not answering or failing) ends as the
// subscriber's busy: the caller hears why the number it called could not
// take the call, not the failure of a target it never dialled. The SIP
// answer of the target is dropped so that the caller's side answers the
// busy cause (486).
void busyAfterFailedForward(cUceRWCallContext* ctx, const cUceSetup* setup, cUceRelease& buffered, cUceRelease& rel)
{
    // The conditions are joined so that one miss leaves the release as it is. Example: a call
    // forwarded once on busy whose target ends with cause 41 and SIP 503 passes them all, and
    // leaves with cause 17 and SIP answer 0. The redirecting data is read only after its presence
    // bit has been tested.
    if (setup == nullptr || !ctx->isInitiatedViaFwd() || !hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO) ||
        setup->m_redirectingInfo.redirectCounter == 0 ||
        setup->m_redirectingInfo.redirectReason != UCE_REDIRECT_REASON_BUSY ||
        !hasParam(rel, UCE_MSGPARAM_CAUSE_VALUE) || !releaseIsFailure(rel.m_causeValue))
        return;
    AS_TRACE(5, "AS (%s) the call forwarded on busy failed at its target (cause %d, SIP %d): release it as busy",
             asCtx(), rel.m_causeValue, rel.m_sipResponseCode);
    // Both copies are changed because both are used later: the buffered one is passed on to the
    // caller by the incoming half call, and the other is recorded, sent and used to choose the
    // intercept.
    for (cUceRelease* r : {&buffered, &rel}) {
        r->m_causeValue = 17;
        r->m_sipResponseCode = 0;
        r->m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
    }
    overwriteCurrentRelease(buffered);
}

// What B's release becomes before the release decision: a do-not-disturb
// refusal of a call that may not be forwarded is busy; a call forwarded on
// busy whose target failed is busy; a subscriber reroute
// that failed reports the WAN outage (102, 408) or a general failure (31,
// 606); an unregistered precedence subscriber gets the BNEA cause (480).
void adjustReleaseOfB(cUceRWCallContext* ctx, int state, const cUceSetup* setup, cUceRelease& buffered,
                      cUceRelease& rel)
{
    constexpr uint64_t kBoth = UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    // Needs cause 18 together with reason 37 while the call waits for address complete, and a
    // SETUP that forbids forwarding. The change from 18 to 17 also matters later:
    // releaseOfBIntercept suppresses the announcement for 37 with 18, but not for 37 with 17, so
    // the caller can hear the busy treatment.
    if (state == UCE_AS_ACM_PENDING && (buffered.m_existingMsgParameters & kBoth) == kBoth &&
        buffered.m_causeValue == 18 && buffered.m_internalReleaseReason == 37 && setup != nullptr &&
        hasParam(*setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD) && setup->m_bDoNotForward != 0) {
        buffered.m_causeValue = 17;
        rel.m_causeValue = 17;
        AS_TRACE(5, "AS (%s) Phone DND with DO NOT Forward set, then change Cause Code to: %d", asCtx(), 17);
    }
    busyAfterFailedForward(ctx, setup, buffered, rel);
    const bool reroute = hasParam(buffered, UCE_MSGPARAM_RELEASE_REASON) &&
                         buffered.m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP;
    // A release that still asks for a SIP reroute is left alone, because the reroute stage of the
    // caller has yet to try it, and a SIP answer 486 is left alone as well. Otherwise a call
    // marked as rerouting ends with 102 and 408 when its record carries the WAN event, and with 31
    // and 606 when it does not.
    if (!reroute && ctx->checkStatusIndication3(kRbInd3SubRerouting) && buffered.m_sipResponseCode != 486) {
        const bool wan = (ctx->getCDR().m_callEventIndicators & kRbCdrEventWanReroute) != 0;
        buffered.m_causeValue = wan ? 102 : 31;
        buffered.m_sipResponseCode = wan ? 408 : 606;
        rel.m_causeValue = buffered.m_causeValue;
        rel.m_sipResponseCode = buffered.m_sipResponseCode;
    } else {
        AS_TRACE(5, "rerouting (%d), or sub_rerouting is not set (%d) or Response Code is: %d", reroute ? 1 : 0,
                 ctx->checkStatusIndication3(kRbInd3SubRerouting) ? 1 : 0, buffered.m_sipResponseCode);
    }
    bool routine = false;
    // The function can return true for a call that is to be treated as routine; the output
    // argument tells the two apart. Only the non-routine case goes on to the check for an
    // unregistered subscriber.
    if (svcUtility::isPrecedenceCall(routine)) {
        if (routine) {
            AS_TRACE(5, "AS: Routine call with Quv/Main/DivertRoutineCalls set, so consider it to not be a precedence call");
        } else if (ctx->checkStatusIndication3(kRbInd3SubUnregistered)) {
            AS_TRACE(5, "FRN9643 SUB_UNREGISTERED && PrecedenceCall play BNEA_ANNOUNCEMENT ");
            // The unregistered-subscriber mark tells the caller's side which
            // announcement the 480 stands for.
            for (cUceRelease* r : {&buffered, &rel}) {
                // 480 is written as the cause here and the SIP answer stays as it is;
                // releaseOfBIntercept looks for 480 in the cause too. The mark is added with an
                // OR, so other bits in the bit-wise data survive.
                r->m_causeValue = 480;
                r->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
                r->m_bitwiseData |= kRbBitsSubUnregistered;
            }
        }
    }
}

// The announcement B's release calls for (0 none). A precedence call's
// level is the call's resource priority; an AS-SIP A side (user-agent kind
// 3) plays no precedence announcements of its own. A call for the
// predictive dialler (PCD) that found no one hears the BNEA announcement,
// its buffered release (when there is one) reporting no user responding.
int32_t releaseOfBIntercept(cUceRWCallContext* ctx, const cUceSetup* setup, const cUceRelease& rel,
                            cUceRelease* buffered)
{
    constexpr int32_t kUaTypeAsSip = 3;
    constexpr int32_t kIntcptIsolatedCode = 248;
    constexpr int32_t kIntcptBneaAnnouncement = 243;
    constexpr int32_t kIntcptBpa = 240;
    // The number is the same as for the isolated code, so handleIntercept gets 248 in both cases.
    constexpr int32_t kIntcptIca = 248;
    constexpr uint64_t kInd4Pcd = 0x80;
    // This return comes before any rewriting, so the buffered RELEASE of a call with a CLCC caller
    // leaves this function unchanged.
    if (ctx->getLegSignalingManagerType(0) == UCE_CLCC_SM) return 0;
    // The cause and reason of the release data choose the cause's intercept,
    // the 3PCC busy tone, do-not-disturb and the isolated code; the SIP
    // answer and the precedence and dialler checks read the buffered
    // release as the checks before them left it (a dialler call rewritten
    // to "no user responding" is no busy precedence call any more).
    const cUceRelease& live = buffered != nullptr ? *buffered : rel;
    const int32_t cause = rel.m_causeValue;
    const int32_t reason = rel.m_internalReleaseReason;
    // The tests below use different limits. A negative priority fails them all, 0 passes only the
    // ICA test, anything above 0 also passes the BNEA and BPA tests, and the isolated code needs
    // at least 2.
    const int32_t priority = svcUtility::readResourcePriority();
    sCtxPnPData pnp;
    ctx->getPnPData(pnp);
    const bool asSipA = pnp.uaType[0] == kUaTypeAsSip;
    bool appliance = false;
    if (UceParameterManagement != nullptr)
        UceParameterManagement->getParameterStringValueAsBool("Quv/Main/YOCOperatingAsASSIPAppliance", appliance);
    // The checks from here on overwrite the id one after another, so the last one that fits wins
    // and their order is part of the rule. Example: cause 17 in a third-party call gives 900, a
    // BPA match further down makes it 240, and an AS-SIP caller with MLPP enabled brings it to 0.
    int32_t id = mapCauseToIntercept(cause);
    if ((cause == 17 || live.m_sipResponseCode == 603) && ctx->get3pccCallType() == 2) {
        id = 900;
        AS_TRACE(5, "AS (%s) 3PCC call to busy sub or 603, have MS play busy tone.", asCtx());
    }
    if (reason == 37 && cause == 18) {
        id = 0;
        AS_TRACE(5, "AS: Phone DND, so do not play an announcement");
    }
    // A hotline call that is to be tried again gets silence for the SIP answers 503 and 486, even
    // where the cause has already led to an intercept.
    if ((live.m_sipResponseCode == 503 || live.m_sipResponseCode == 486) && setup != nullptr &&
        setup->m_hotlineRetry != 0) {
        id = 0;
        AS_TRACE(5, "AS: Hotline Retry with Response Code: %d, so do not play an announcement", live.m_sipResponseCode);
    }
    // The comparison with 320 looks at the id chosen so far, so this test has to stay behind the
    // mapping and the checks that can set the id to 0.
    if (appliance && priority >= 2 && (reason == 77 || id == 320)) {
        AS_TRACE(5, "AS (%s): FRN9647 ASIP SET QUV_INTCPTID_ISOLATED_CODE", asCtx());
        AS_TRACE(5, "AS: TLS_ERROR_NEXT_HOP, set interceptId to QUV_INTCPTID_ISOLATED_CODE");
        id = kIntcptIsolatedCode;
    }
    if (priority > 0) {
        const int32_t liveReason = live.m_internalReleaseReason;
        const bool preemption = liveReason == 68 || liveReason == 69;
        // SIP 480 with a priority above 0 leads to the BNEA announcement unless the reason is 68
        // or 69; with those two only a trace is written and the id stays. The second way in is a
        // cause of 480 with reason 76, where the SIP answer may still be something else and is set
        // to 480 just below.
        if ((live.m_sipResponseCode == 480 && !preemption) || (live.m_causeValue == 480 && liveReason == 76)) {
            id = kIntcptBneaAnnouncement;
            if (buffered != nullptr) buffered->m_sipResponseCode = 480;
            AS_TRACE(5, "AS: Initiating BNEA Announcement");
        } else if (live.m_sipResponseCode == 480) {
            AS_TRACE(5, "AS: Preemption Reason (%d) (How did we get here!!", liveReason);
        }
    }
    static const int32_t kPcdCauses[] = {480, 17, 18, 38, 102, 41, 20, 47};
    if (ctx->checkStatusIndication4(kInd4Pcd) &&
        std::find(std::begin(kPcdCauses), std::end(kPcdCauses), live.m_causeValue) != std::end(kPcdCauses)) {
        AS_TRACE(5, "AS(%s): PCD call replacing m_causeValue UCE_CAUSE_BNEA_ANNOUNCEMENT to "
                    "UCE_CAUSE_NO_USER_RESPONDING", asCtx());
        id = kIntcptBneaAnnouncement;
        // Without a buffered RELEASE the announcement is still chosen but no data is rewritten,
        // because the release data of the caller is read-only here.
        if (buffered != nullptr) {
            buffered->m_causeValue = 18;
            buffered->m_sipResponseCode = 480;
            overwriteCurrentRelease(*buffered);
        }
    }
    // These values are read only now because the dialler block above may have changed the buffered
    // RELEASE. A dialler call that came with cause 17 has 18 here, so it no longer matches the BPA
    // test, while the earlier local for the cause still says 17.
    const int32_t liveCause = live.m_causeValue;
    const int32_t liveReason = live.m_internalReleaseReason;
    const int32_t response = live.m_sipResponseCode;
    if ((liveCause == 17 || liveCause == 65) && liveReason >= 66 && liveReason <= 69 && priority > 0) {
        if (asSipA) {
            AS_TRACE(5, "AS: A-Side is AS-SIP, so do not play BPA");
        } else {
            id = kIntcptBpa;
            AS_TRACE(5, "AS: Initiating BPA Announcement");
        }
    }
    // Reasons 67 to 69 are excluded, so a pre-empted call keeps the BPA choice made above. The SIP
    // answer decides here and not the cause: 408, 500, 503 or 504 on an appliance gives 248.
    if (priority >= 0 && appliance && (response == 503 || response == 504 || response == 408 || response == 500) &&
        !(liveReason >= 67 && liveReason <= 69)) {
        if (asSipA) {
            AS_TRACE(5, "AS: A-Side is AS-SIP, so do not play ICA");
        } else {
            id = kIntcptIca;
            AS_TRACE(5, "AS: Initiating ICA Announcement");
        }
    }
    // This has to come after all the choices above, because it withdraws whichever of them was
    // made when the caller is AS-SIP.
    if (!svcUtility::isMlppFeatureEnabled()) {
        AS_TRACE(5, "MlppEnabled is not set");
    } else if (asSipA) {
        AS_TRACE(5, "AS Intercept id was %d, but since MLPP & A-Side is AS-SIP, then it is changed to No Intercept", id);
        id = 0;
    } else {
        AS_TRACE(5, "A-Side is not AS-SIP");
    }
    if (ctx->checkStatusIndication2(kInd2NoMsRelease)) id = 0;
    return id;
}

// The A side of a third-party call (the party called first) gave up and asks
// for another route: the SETUP goes out again on the next route of its list,
// or the list is fetched anew once. True when the call was taken over; else
// `rel` holds what the release goes on with.
bool rerouteThirdPartyCall(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, cUceRelease& rel)
{
    constexpr uint64_t kInd3MergedASide = 0x4000000;
    constexpr uint64_t kInd3RouteListFetchedAgain = 0x2;
    constexpr uint8_t kCallInfoRefetch = 0x41;
    constexpr int32_t kRedirectDssCall = 7;
    // Presence bits run on through three 64-bit words. Bit 140 lies in the third one at 140 - 128
    // = 12, and 1 << 12 is 0x1000.
    constexpr uint64_t kRelSipReasonIdBit = 0x1000;  // presence bit 140
    cUceRelease* buffered = nullptr;
    // Every condition must hold, including a buffered RELEASE that asks for another route;
    // otherwise nothing is changed and the release goes on. The SETUP pointer is used further down
    // without a test, so the caller must have checked it, as handle_UCEReleaseReqA_Common does.
    if (ctx->checkStatusIndication3(kInd3MergedASide) || ctx->get3pccCallType() != 2 ||
        ctx->getBufferedReleaseMsg(buffered) != 0 || buffered == nullptr ||
        !hasParam(*buffered, UCE_MSGPARAM_RELEASE_REASON) ||
        buffered->m_internalReleaseReason != UCE_RELEASE_REASON_REROUTE_ON_SIP ||
        (buffered->m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_SIP_REROUTE) == 0 ||
        buffered->m_sipReRouteInd != SIP_REROUTE_ANOTHER_ROUTE)
        return false;
    AS_TRACE(5, "AS (%s) - Reroute SIP to another route in routing list", asCtx());
    if (hasParam(*buffered, UCE_MSGPARAM_REDIRECTING_INFO) && buffered->m_redirectingInfo.redirectReason == kRedirectDssCall) {
        setup->m_svcCallType |= 0x1;
        setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SVC_CALL_TYPE;
        AS_TRACE(5, "AS (%s)  Seting DSS call indication to Setup msg", asCtx());
    } else {
        AS_TRACE(5, "DSS INFO:  uceReleaseData.m_redirectingInfo.redirectReason is not UCE_REDIRECT_REASON_DEFLECTION_DSS_CALL");
    }
    // The value is moved rather than copied: its bit goes into the SETUP and is taken out of the
    // buffered RELEASE, and the current message is written again so that it no longer carries the
    // bit either.
    if (hasParam(*buffered, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE)) {
        setup->m_specialSipRerouteValue = buffered->m_specialSipRerouteValue;
        setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_TRANSPORT_TYPE;
        buffered->m_existingMsgParametersExt2 &= ~UCE_MSGPARAM_EXT2_TRANSPORT_TYPE;
        overwriteCurrentRelease(*buffered);
        AS_TRACE(5, "AS (%s)  Special SIP reroute info is copied to Setup from Release", asCtx());
    }
    // The SIP contact list is tried before the routing list. When it takes the call, the steps
    // below must not run, since they stop services and change the leg's type for a new SETUP.
    if (rerouteOnSIPContactListContinueListProcessing(d)) return true;
    AS_TRACE(5, "AS (%s) Redirection Reroute Count (%d)", asCtx(), ctx->getRedirectionRerouteCount());
    clearOriginalCalledNumberForReroute(false);
    int32_t typeOfReroute = UCE_REROUTE_NEXT_ROUTE;
    int32_t sipReasonId = -1;
    d->stop_initiated_services(0, 0);
    setup->m_existingMsgParameters &= ~UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
    AS_TRACE(5, "AS (%s): DISPLAY_INFO_PARAMETER set to false for re-route", asCtx());
    ctx->setLegSignalingManagerType(0, UCE_3PCC_SM);
    const int result = send_setup_message(d, ctx, typeOfReroute, sipReasonId);
    switch (result) {
    case 1:
        AS_TRACE(5, "AS (%s) - Re-route of call in progress", asCtx());
        // The buffered RELEASE was the reroute request and has been served. If it stayed,
        // releaseData would hand it to the next release of this call as if it were that release's
        // own data.
        ctx->clearBufferedReleaseMsg();
        asPutBack(d);
        return true;
    case 2: return true;
    case 3:
        ctx->setASstate(UCE_AS_MS_COMPLETE_PENDING);
        ctx->setITSstate(6);
        return true;
    default: break;
    }
    ctx->setITSstate(6);
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    // The route list is fetched again only if the call information has at least one of the two
    // bits of 0x41, and only once for a call: the indication set below makes this test fail the
    // next time, which stops an endless round of translating and failing.
    if (result == 0 && !ctx->checkStatusIndication3(kInd3RouteListFetchedAgain) && info != nullptr &&
        (info->m_attributes & kCallInfoRefetch) != 0) {
        AS_TRACE(5, "AS (%s) - calling XLA again to get new route list", asCtx());
        ctx->setStatusIndication3(kInd3RouteListFetchedAgain);
        // The count and the incoming half call's state go back to 0, undoing the 6 set just above,
        // so that the repeated translation starts from the beginning.
        ctx->setRerouteCount(0);
        ctx->setITSstate(0);
        setup->m_existingMsgParameters &= ~UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
        asRaise(d, EvUceTranslateDigits, UCE_AS_MODEL_ID);
        return true;
    }
    if (result == 5 && sipReasonId != -1) {
        buffered->m_sipReasonId = sipReasonId;
        buffered->m_existingMsgParametersExt2 |= kRelSipReasonIdBit;
    }
    // The request to reroute has failed and must not travel on as a reason, so it becomes reason 6
    // with cause 34. The buffered RELEASE, the current message and the caller's copy all receive
    // it, because the record, the events and the incoming half call read different ones.
    buffered->m_causeValue = 34;
    buffered->m_internalReleaseReason = 6;
    AS_TRACE(5, "AS:  Reroute (ANOTHER) of call not possible; sipReasonId=%d", sipReasonId);
    overwriteCurrentRelease(*buffered);
    rel = *buffered;
    return false;
}

// This is the bit that the service releases call kInd3Cfda302; both names must keep the same
// value.
constexpr uint64_t kInd3Cfda302RelB = 0x800000;
constexpr uint64_t kInd4InterceptNumberBuilt = 0x800;

// B released a call that the phone had forwarded on no answer (by a 302):
// unless B failed for lack of bandwidth or a WAN outage (a reroute may still
// reach it), the call goes to its intercept number. True when it did.
bool redirectAfterPhoneForwarding(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, const cUceRelease& rel)
{
    const bool withCause = (rel.m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) != 0;
    // The indication stays set on this way out, because the call is left to the reroute and has
    // not been to its intercept number.
    if (svcUtility::isWANReroute(&rel) || svcUtility::isCACReroute(&rel)) {
        AS_TRACE(5, "AS (%s) WAN or CAC Failure Reroute, so let it go because we might still get somewhere", asCtx());
        return false;
    }
    AS_TRACE(5, "AS (%s) 302cfda had happenend and not WAN Failure, so need to send to intercept DN", asCtx());
    // The last argument is 1 for busy and 6 for everything else. Cause 17 counts as busy only when
    // its presence bit is set, so a 17 without the bit gives 6.
    const bool built = redirectToInterceptNumber(d, setup, rel, withCause && rel.m_causeValue == 17 ? 1 : 6);
    // Cleared before the result is looked at, so the redirection is tried once even when no
    // intercept number could be built. The next release of this call then takes the normal path.
    ctx->clearStatusIndication3(kInd3Cfda302RelB);
    if (!built) return false;
    ctx->setStatusIndication4(kInd4InterceptNumberBuilt);
    asRaise(d, EvUceTranslateDigits, UCE_AS_MODEL_ID);
    return true;
}
} // namespace

// Starts from a renewed message, so that a static one carries nothing over from the call before.
// The reason comes before the cause: (rel, 6, 34) gives reason 6 and cause 34. The message is only
// built here; buffering, recording and sending are up to the caller.
void buildAsRelease(cUceRelease& rel, int32_t reason, int32_t cause)
{
    uceRenew(rel);
    rel.m_existingMsgParameters |= 0x160000;
    rel.m_smType = 0;
    rel.m_internalReleaseReason = reason;
    rel.m_causeValue = cause;
}

// In these senders Its, Ots or MS names the receiver, and the A or B names the release event it
// gets. State 0 means an idle half call: it is sent nothing, and setASReleaseState does not wait
// for it either. Both sides of that rule must stay the same, or the call waits for an
// acknowledgement nobody owes.
void sendItsReleaseAEvent(const cUceRelease& rel, cUceRWCallContext* ctx, UceDistributor* d)
{
    sendIf(ctx->getITSstate() != 0, "AS (%s) Send Release A to ITS", 5, rel, d, EvUCEReleaseA, 1);
}
void sendItsReleaseBEvent(const cUceRelease& rel, cUceRWCallContext* ctx, UceDistributor* d)
{
    sendIf(ctx->getITSstate() != 0, "AS (%s) Send Release B to ITS", 5, rel, d, EvUCEReleaseB, 1);
}
void sendOtsReleaseAEvent(const cUceRelease& rel, cUceRWCallContext* ctx, UceDistributor* d)
{
    sendIf(ctx->getOTSstate() != 0, "AS (%s) Send Release A to OTS", 2, rel, d, EvUCEReleaseA, 2);
}
void sendOtsReleaseBEvent(const cUceRelease& rel, cUceRWCallContext* ctx, UceDistributor* d)
{
    sendIf(ctx->getOTSstate() != 0, "AS (%s) Send Release B to OTS", 2, rel, d, EvUCEReleaseB, 2);
}
// The media server gets the A event whichever side released the call. It is sent only while the
// server is marked active, and a set kInd2NoMsRelease holds it back.
void sendMSReleaseAEvent(const cUceRelease& rel, cUceRWCallContext* ctx, UceDistributor* d)
{
    sendIf(ctx->isMediaServerActive() && !ctx->checkStatusIndication2(kInd2NoMsRelease),
           "AS (%s) MS is active, send release to MS", 5, rel, d, EvUCEReleaseA, 58);
}

// Closes the call's figures and starts the release timer that guards the wait for
// acknowledgements. The release paths run it once, next to setCDRAtRelease and ahead of
// setASReleaseState. Passing false stamps the end of the call afresh even if one is there already.
void prepareForCallRelease(cUceRWCallContext* ctx, bool keepTimes)
{
    AS_TRACE(5, "AS (%s) Terminating Call", asCtx());
    const int aKind = getLegRealSignalingManagerType(0);
    if (aKind == UCE_SIP_SM && ctx->getLegSignalingManagerType(1) == UCE_SIP_SM)
        asCount(&cUceStatistics::addNumSipToSipCalls);
    if (aKind != UCE_SIP_SM && aKind != UCE_CLCC_SM) AS_TRACE(2, "AS (%s): Invalid A-side SM(%d)", asCtx(), aKind);
    UscCDR& cdr = ctx->getCDR();
    // Keeping the times keeps an end of the call that was stamped already;
    // a call whose end nobody stamped yet gets it here all the same, else
    // its record would show an answered call without release time or
    // duration.
    if (!keepTimes || cdr.m_releaseTimeSec == 0) {
        const wibtimeval_s t = asNow();
        cdr.m_releaseTimeSec = t.tv_sec;
        // A call without an answer time gets a release time but no duration, as there is no start
        // to count from.
        if (cdr.m_answerTimeSec != 0) {
            wibtimeval_s answer;
            answer.tv_sec = static_cast<int32_t>(cdr.m_answerTimeSec);
            answer.tv_usec = cdr.m_answerTimeUsec;
            cdr.setCallDuration(answer, t);
            cdr.m_elapsedCallTime = cdr.m_duration;
        }
    }
    setCDRBGCallCompl(ctx, -1);
    ctx->clearStatusIndication(kInd1ReleaseDuringAnnouncement);
    ctx->resetTypeOfReroute();
    // Started for the acknowledgements that are about to be awaited. If they stay away, the
    // time-out handler of the state the call is in at that moment ends it; endContext cancels the
    // timer when they do arrive.
    uceCreateTimer(EvUCEReleaseTimeout, 0, ctx);
}

// Releases the A side alone, and does so without looking at the incoming half call's state. The
// given data replaces the buffered RELEASE. Callers run prepareForCallRelease and setCDRAtRelease
// first and must not put the message back themselves, since that is the last step here.
void releaseTowardsA(cUceRWCallContext* ctx, UceDistributor* d, const cUceRelease& rel, eUceEventID msEvent,
                     bool plainTrace)
{
    ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
    asRaiseRelease(d, EvUCEReleaseB, 1, rel);
    ctx->setASstate(UCE_AS_RELEASE_ACK_A_PENDING);
    if (ctx->isMediaServerActive()) {
        if (plainTrace)
            AS_TRACE(5, "AS:  MS is active, send release to MS");
        else
            AS_TRACE(5, "AS (%s) MS is active, send release to MS", asCtx());
        asRaiseRelease(d, msEvent, 58, rel);
    }
    asPutBack(d);
}

// Mind the order of the arguments: the cause comes before the reason here, the reverse of
// buildAsRelease, to which they are passed on exchanged.
void releaseASide(cUceRWCallContext* ctx, UceDistributor* d, int32_t cause, int32_t reason)
{
    AS_TRACE(5, "AS (%s) Send Release B to ITS", asCtx());
    prepareForCallRelease(ctx, false);
    static cUceRelease rel;
    buildAsRelease(rel, reason, cause);
    asCount(&cUceStatistics::addNumCallsAbortDueToMiscError);
    setCDRAtRelease(rel, ctx);
    releaseTowardsA(ctx, d, rel, EvUCEReleaseA, true);
}

// Releases the A side of a call for which no route could be used, with reason 6 and cause 28
// unless a reroute was under way. The current message is overwritten when it is a RELEASE, so that
// it agrees with the data buffered and sent by releaseTowardsA.
void SendRelease(UceDistributor* d, cUceRWCallContext* ctx)
{
    AS_TRACE(5, "AS (%s) SendRelease ", asCtx());
    prepareForCallRelease(ctx, false);
    static cUceRelease rel;
    buildAsRelease(rel, 6, 28);
    // After a failed reroute the cause and SIP answer of the buffered RELEASE tell more than 28
    // and are taken over; without one the pair is 31 and 606. The reason remains 6 in both cases.
    // This must happen before releaseTowardsA, which replaces the buffered RELEASE.
    if (ctx->checkStatusIndication3(0x100000000ull) || ctx->checkStatusIndication3(0x10000000000000ull)) {
        cUceRelease* buffered = nullptr;
        if (ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr) {
            rel.m_causeValue = buffered->m_causeValue;
            rel.m_sipResponseCode = buffered->m_sipResponseCode;
        } else {
            rel.m_causeValue = 31;
            rel.m_sipResponseCode = 606;
        }
        if (ctx->getReroutingNumber() != nullptr && ctx->getReroutingNumber()[0] != '\0') {
            freeESRDID();
            ctx->setReroutingNumber("");
        }
    }
    asCount(&cUceStatistics::addNumCallsAbortForNoRouteAvailable);
    setCDRAtRelease(rel, ctx);
    AS_TRACE(5, "AS (%s) Send Release B to ITS", asCtx());
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
        uceCopyOut(UceCurrentMsg, rel, cUceRelease::kFixedLength);
    releaseTowardsA(ctx, d, rel, EvUCEReleaseA);
}

// Raises the release to both half calls without testing their states and then waits for both, so
// it fits a call that has both in use. Paths where one may be idle go through the conditional
// senders and setASReleaseState instead.
void releaseBothSides(cUceRWCallContext* ctx, UceDistributor* d)
{
    AS_TRACE(5, "AS (%s) releaseBothSides", asCtx());
    prepareForCallRelease(ctx, false);
    static cUceRelease rel;
    buildAsRelease(rel, UCE_RELEASE_REASON_NONE, UCE_CAUSE_TEMPORARY_FAILURE);
    ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
    setCDRAtRelease(rel, ctx);
    asRaiseRelease(d, EvUCEReleaseB, 1, rel);
    AS_TRACE(5, "AS (%s) Send Release A to OTS", asCtx());
    asRaiseRelease(d, EvUCEReleaseA, 2, rel);
    ctx->setASstate(UCE_AS_RELEASE_ACK_AB_PENDING);
    if (ctx->isMediaServerActive()) {
        AS_TRACE(5, "AS:  MS is active, send release to MS");
        asRaiseRelease(d, EvUCEReleaseA, 58, rel);
    }
    asPutBack(d);
}

// Chooses the state by the half calls that are not idle: outgoing 0 and incoming 6, for example,
// means waiting for A only. A result of 1 means an acknowledgement is awaited and the caller still
// has to put the message back. A result of 0 means that both were idle, the message has been put
// back and handle_UCERelease has run, so the caller must not go on with the call.
int setASReleaseState(cUceRWCallContext* ctx, UceDistributor* d)
{
    const bool ots = ctx->getOTSstate() != 0;
    const bool its = ctx->getITSstate() != 0;
    if (ots && its) {
        AS_TRACE(5, "AS (%s) Changing to Rel Ack AB Pending State", asCtx());
        ctx->setASstate(UCE_AS_RELEASE_ACK_AB_PENDING);
        return 1;
    }
    if (ots) {
        AS_TRACE(5, "AS (%s) Changing to Rel Ack B Pending State", asCtx());
        ctx->setASstate(UCE_AS_RELEASE_ACK_B_PENDING);
        return 1;
    }
    if (its) {
        AS_TRACE(5, "AS (%s) Changing to Rel Ack A Pending State", asCtx());
        ctx->setASstate(UCE_AS_RELEASE_ACK_A_PENDING);
        return 1;
    }
    AS_TRACE(5, "AS (%s) No Release Msg sent, ITS and OTS Idle", asCtx());
    asPutBack(d);
    svcUtility::updateSubsMemorySlots(true, false, 3, true);
    handle_UCERelease(ctx, d);
    return 0;
}

// Ends a call that has no half call left to acknowledge. It follows the course of lastSideDone,
// with the record sent before any wait, but stamps the subscriber release time itself because no
// acknowledgement will do so.
int handle_UCERelease(cUceRWCallContext* ctx, UceDistributor* d)
{
    AS_TRACE(5, "AS (%s) Release Processing", asCtx());
    ctx->getCDR().setSubReleaseTime(asNow());
    uceAsSendCallCdr(ctx);
    if (ctx->isMediaServerActive()) {
        AS_TRACE(5, "AS (%s) MS is active, Wait for MS release Ack", asCtx());
        ctx->setASstate(UCE_AS_RELEASE_ACK_MS_PENDING);
    } else if (ctx->checkStatusIndication(UCE_IND_SVC_CLCC_ACTIVE) && !ctx->isFailoverCall()) {
        AS_TRACE(5, "AS (%s) CLCC is active, Wait for CLCC release Ack", asCtx());
        ctx->setASstate(UCE_AS_RELEASE_ACK_CLCC_PENDING);
    } else {
        AS_TRACE(5, "AS (%s) Deleting Context", asCtx());
        endContext(ctx, d, true);
    }
    return 0;
}

// ---- A side ---------------------------------------------------------------------------

int handle_UCEReleaseReqA_Common(void* distributor, void* /*event*/)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - RELEASE REQ A in %s", asCtx(), ASStateToStr(ctx->getASstate()));
    static cUceRelease rel;
    cUceSetup* setup = nullptr;
    const bool haveSetup = ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr;
    // Without a kept SETUP there is nothing to send again, so no reroute is tried. The default is
    // used for the events and the record, while a RELEASE that is already buffered stays in the
    // context as it is.
    if (!haveSetup) {
        buildAsRelease(rel, 4, 18);
        if (!ctx->isReleaseMsgBuffered()) ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
        if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
            uceCopyOut(UceCurrentMsg, rel, cUceRelease::kFixedLength);
    } else if (releaseData(ctx, rel, 4, 18, REPLACE_CURRENT_RELEASE)) {
        AS_TRACE(5, "AS (%s) - pReleaseMsg not null", asCtx());
        const bool emergency = ctx->checkStatusIndication(kRbInd1EmergencyCall);
        // Busy and other causes differ in what is noted in the memory slots: true with 4 for cause
        // 17, false with 3 for the rest. An emergency call leaves the slots alone.
        if (hasParam(rel, UCE_MSGPARAM_CAUSE_VALUE) && rel.m_causeValue == 17) {
            if (emergency)
                AS_TRACE(5, "AS (%s) Emergency call: Don't update memslot - Busy", asCtx());
            else
                svcUtility::updateSubsMemorySlots(false, true, 4, false);
        } else if (emergency) {
            AS_TRACE(5, "AS (%s) Emergency call: Don't update memslot", asCtx());
        } else {
            svcUtility::updateSubsMemorySlots(false, false, 3, false);
        }
        // When the call was taken over it lives on, so this return must come before the release
        // timer is started and the record is closed.
        if (rerouteThirdPartyCall(d, ctx, setup, rel)) return 0;
    }
    storeDestGW_and_TrunkCDRData(ctx);
    prepareForCallRelease(ctx, false);
    setCDRAtRelease(rel, ctx);
    // Set after setCDRAtRelease, so 4 stands whatever the cause has put there.
    ctx->getCDR().setAttempt(4);
    AS_TRACE(5, "AS (%s) Attempt indicator is set to: %d.", asCtx(), 4);
    if (ctx->getITSstate() == 0) ctx->clearStatusIndication3(0x80000000ull);
    sendItsReleaseAEvent(rel, ctx, d);
    sendOtsReleaseAEvent(rel, ctx, d);
    // Read before setASReleaseState replaces it; afterwards the state would no longer tell whether
    // B was ringing or already being released.
    const int state = ctx->getASstate();
    if (state == UCE_AS_ANSWER_PENDING || state == UCE_AS_RELEASE_BSIDE_PENDING) {
        if (ctx->checkStatusIndication(kRbInd1EmergencyCall))
            AS_TRACE(5, "AS (%s) Emergency call: Don't update memslot", asCtx());
        else
            svcUtility::updateSubsMemorySlots(state == UCE_AS_RELEASE_BSIDE_PENDING, false, 3, true);
    }
    sendMSReleaseAEvent(rel, ctx, d);
    if (setASReleaseState(ctx, d) != 0) asPutBack(d);
    return 0;
}

// The route request timer is cancelled first, so that its time-out does not reach a call that is
// already waiting for release acknowledgements. No event is sent to the outgoing half call. The
// attempt is set to 4 only when no RELEASE was buffered.
int handle_UCEReleaseReqA_RoutePending(void* distributor, void* /*event*/)
{
    uceCancelTimer(EvUCERouteRequestTimeout, UceRWcontext, false);
    AS_TRACE(5, "AS (%s) event received - RELEASE REQ in Route Pending", asCtx());
    // Only the handler of an unfinished set-up rewrites A's RELEASE; here it
    // goes on as A's side sent it.
    releaseWhilePending(dist(distributor), UceRWcontext, false, 18, false, false, KEEP_CURRENT_RELEASE);
    return 0;
}

// The caller gives up while the media server has yet to finish. Unlike in the route pending state,
// the outgoing half call is told as well, provided it is not idle.
int handle_UCEReleaseReqA_MSCompletePending(void* distributor, void* /*event*/)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE REQA in MSComplete Pending", asCtx());
    releaseWhilePending(dist(distributor), UceRWcontext, false, 18, false, true, KEEP_CURRENT_RELEASE);
    return 0;
}

// Ends an answered call at the A side's request. Both record timers are cancelled before
// answeredCallRecord closes the record, so that neither fires for a call in release. All receivers
// get the A event.
int handle_UCEReleaseReqA_Active(void* distributor, void* /*event*/)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - RELEASE REQ A in Active", asCtx());
    static cUceRelease rel;
    releaseData(ctx, rel, 18, 18, KEEP_CURRENT_RELEASE);
    uceCancelTimer(EvUCECdrTimeout, ctx, false);
    uceCancelTimer(EvUCELongCallCdrTimeout, ctx, false);
    ctx->setLongCallDurationTimerFlag(false);
    svcUtility::handleReleaseATotalHoldTime();
    answeredCallRecord(ctx, rel, kInd1XferPartnerBNotAnswered,
                       "AS (%s) must be a transferred call and partnerBside has not yet answered");
    sendItsReleaseAEvent(rel, ctx, d);
    sendOtsReleaseAEvent(rel, ctx, d);
    sendMSReleaseAEvent(rel, ctx, d);
    // The memory slots are updated here only for a nonzero result: with 0, setASReleaseState has
    // already made the same update, and it would otherwise be done twice.
    if (setASReleaseState(ctx, d) != 0) {
        svcUtility::updateSubsMemorySlots(true, false, 3, true);
        asPutBack(d);
    }
    return 0;
}

int handle_UCEReleaseReqA_ReleaseBSidePending(void* distributor, void* event)
{
    AS_TRACE(5, "AS (%s) event received - UCEReleaseReqA in ReleaseBSidePending, handle_UCEReleaseReqA_Common is "
                "used", asCtx());
    return handle_UCEReleaseReqA_Common(distributor, event);
}

// ---- B side ---------------------------------------------------------------------------

int handle_UCEReleaseReqB_Common(void* distributor, void* /*event*/)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    const int state = ctx->getASstate();
    AS_TRACE(5, "AS:  Event received - RELEASEREQB in %s", ASStateToStr(state));
    static cUceRelease rel;
    cUceSetup* setup = nullptr;
    const bool haveSetup = ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr;
    cUceRelease* buffered = nullptr;
    const bool haveRelease = ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr;
    // Taking the reroute bit out of the buffered RELEASE must come before the copy further down,
    // so that the copy handed to the reroute stage lacks it too.
    if (haveRelease && ctx->checkStatusIndication(kRbInd1RerouteToOnd)) {
        buffered->m_existingMsgParametersExt &= ~UCE_MSGPARAM_EXT1_SIP_REROUTE;
        AS_TRACE(5, "AS:  Enhanced Subscriber Rerouting to OND.  Clear call leg and let ONS reOffer call.");
    }
    const bool emergency = ctx->checkStatusIndication(kRbInd1EmergencyCall);
    if (state == UCE_AS_ANSWER_PENDING) {
        AS_TRACE(5, "AS state is UCE_AS_ANSWER_PENDING update memory slot");
        svcUtility::updateSubsMemorySlots(false, false, 3, true);
    } else if (state == UCE_AS_ACM_PENDING) {
        // The cause counts only when its presence bit is set. Busy is passed to the memory slots
        // as true with 4, any other release as false with 3.
        const bool busy = haveRelease && hasParam(*buffered, UCE_MSGPARAM_CAUSE_VALUE) && buffered->m_causeValue == 17;
        if (emergency)
            AS_TRACE(5, "AS (%s) Emergency call: Don't update memslot", asCtx());
        else
            svcUtility::updateSubsMemorySlots(false, busy, busy ? 4 : 3, false);
    }
    // Both the SETUP and the RELEASE are needed to decide on a reroute or a rewritten cause. If
    // either is missing, the default is 4 with 18 while the call waits for the answer, and 6 with
    // 34 in the other states.
    if (!haveRelease || !haveSetup) {
        if (state == UCE_AS_ANSWER_PENDING)
            buildAsRelease(rel, 4, 18);
        else
            buildAsRelease(rel, 6, 34);
        if (state == UCE_AS_ANSWER_PENDING) {
            if (emergency)
                AS_TRACE(5, "AS (%s) Emergency call: Don't update memslot", asCtx());
            else
                svcUtility::updateSubsMemorySlots(false, false, 3, false);
        }
        // Nothing to decide a treatment from: the call waits for both
        // sides' acknowledgements, so only a third-party call or serial
        // ringing is still given an announcement below.
        ctx->setASstate(UCE_AS_RELEASE_ACK_AB_PENDING);
        if (!haveRelease) ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
        if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
            uceCopyOut(UceCurrentMsg, rel, cUceRelease::kFixedLength);
    } else {
        // From here on there are two versions of B's release: the buffered one, which the incoming
        // half call passes on, and this copy, which is recorded and sent. The later steps change
        // both where the caller has to hear the new value.
        std::memcpy(&rel, buffered, sizeof rel);
        rel.m_smType = 0;
        AS_TRACE(5, "AS (%s)  Release Cause Code is: %d", asCtx(), rel.m_causeValue);
        // This mark has to be set before adjustReleaseOfB runs, since that function reads it to
        // turn a failed reroute into 102 with 408 or 31 with 606.
        if (svcUtility::isWANReroute(buffered) || svcUtility::isCACReroute(buffered)) {
            ctx->setStatusIndication3(kRbInd3SubRerouting);
            AS_TRACE(5, "AS (%s) - CAC or WAN Reroute, so set the SUB Rerouting indication in the Context", asCtx());
        }
        if (hasParam(rel, UCE_MSGPARAM_CAUSE_VALUE)) {
            switch (rel.m_causeValue) {
            case 17: case 18: case 20: case 38: case 41: case 47: case 102:
                AS_TRACE(5, "AS (%s) Cause Code is: %d", asCtx(), rel.m_causeValue);
                break;
            default: break;
            }
        }
        // Tried before the release is adjusted, so the WAN and bandwidth checks see the data as B
        // sent it. On success the call goes on to its intercept number and none of the release
        // steps may follow.
        if (ctx->checkStatusIndication3(kInd3Cfda302RelB) && redirectAfterPhoneForwarding(d, ctx, setup, rel))
            return 0;
        adjustReleaseOfB(ctx, state, setup, *buffered, rel);
    }
    // The SIP reason the reroute stage or the treatment found for the caller.
    int32_t sipReasonId = -1;
    if (haveRelease && haveSetup && rel.m_internalReleaseReason != UCE_RELEASE_REASON_REROUTE_ON_SIP)
        AS_TRACE(5, "AS: Reason is not UCE_RELEASE_REASON_REROUTE_ON_SIP ");
    // The type of reroute a failed SIP reroute left: after a failed try on
    // the contact list (7) the release data stay as they are and no
    // intercept is played.
    int32_t typeOfReroute = UCE_REROUTE_NONE;
    if (haveRelease && haveSetup && rel.m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP) {
        int32_t workingReason = rel.m_internalReleaseReason;
        int32_t workingCause = rel.m_causeValue;
        // True means the reroute has taken the call over, so this handler stops without touching
        // the record or the timer. On failure the reason, cause, SIP reason id and reroute type it
        // was given to fill decide how the release goes on.
        if (handleSipReroute(d, ctx, rel, workingReason, workingCause, sipReasonId, &typeOfReroute)) return 0;
        // The A side hears why the call ends, never the reroute request.
        if (workingReason == UCE_RELEASE_REASON_REROUTE_ON_SIP) workingReason = 6;
        const bool contactListTried = typeOfReroute == UCE_REROUTE_SIP_CONTACT_LIST;
        if (!contactListTried) {
            rel.m_internalReleaseReason = workingReason;
            rel.m_causeValue = workingCause;
            rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        }
        // The incoming half call passes the kept RELEASE on to A: it carries
        // the working values (after a contact-list try the cause the list
        // walk wrote into it).
        if (ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr) {
            buffered->m_internalReleaseReason = workingReason;
            if (!contactListTried) buffered->m_causeValue = workingCause;
            buffered->m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        }
    }
    // The intercept the cause asks for: an announcement before the caller is
    // released while the call is being set up (or in a third-party call);
    // after address complete the caller's side plays the cause itself.
    const int32_t interceptId = typeOfReroute == UCE_REROUTE_SIP_CONTACT_LIST
                                    ? 0
                                    : releaseOfBIntercept(ctx, setup, rel, haveRelease ? buffered : nullptr);
    // A CLCC caller is released at once: no intercept is chosen for it.
    if (ctx->getLegSignalingManagerType(0) != UCE_CLCC_SM)
        AS_TRACE(5, "AS (%s) Intercept id: %d", asCtx(), interceptId);
    // Serial ringing: the caller hears the BNEA announcement of the last
    // destination even after address complete.
    const bool serialRinging = haveSetup && interceptId == kRbIntcptBnea &&
                               hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO) &&
                               setup->m_redirectingInfo.redirectReason == kRbRedirectSerialRinging;
    if (serialRinging) AS_TRACE(5, "AS: BNEA for Serial Ringing");
    // The SETUP is required, and the call must still be at a stage where a treatment makes sense.
    // Example: an id of 243 is played while address complete is pending, but after it only in a
    // third-party call or when the SETUP says serial ringing. The state is read again, since the
    // branch without data has changed it.
    if (interceptId != 0 && haveSetup &&
        (ctx->get3pccCallType() == 2 || ctx->getASstate() == UCE_AS_ACM_PENDING || serialRinging)) {
        const int r = handleIntercept(d, UCE_AS_MODEL_ID, interceptId, &sipReasonId);
        // 3 means that the treatment is under way: B is released now, while the A side stays until
        // the media server has finished. That is why prepareForCallRelease is not called here, as
        // it would start the release timer during the announcement.
        if (r == 3) {
            AS_TRACE(5, "AS (%s) Send Release B to OTS if not IDLE", asCtx());
            putSipReasonId(rel, sipReasonId, false);
            sendOtsReleaseBEvent(rel, ctx, d);
            d->stop_initiated_services(1, 0);
            setCDRAtRelease(rel, ctx);
            storeDestGW_and_TrunkCDRData(ctx);
            ctx->setASstate(UCE_AS_MS_COMPLETE_PENDING);
            return 0;
        }
        // 2 is what releaseCallWithoutInterceptTrtmnt returns after doing the whole release
        // itself. Going on would send the events and close the record a second time. Any other
        // result means that no treatment is played, and the release continues below.
        if (r == 2) {
            AS_TRACE(5, "AS(%s): call has been released by handleIntercept()", asCtx());
            return 0;
        }
    }
    storeDestGW_and_TrunkCDRData(ctx);
    prepareForCallRelease(ctx, false);
    setCDRAtRelease(rel, ctx);
    // While address complete is pending the id found by the reroute or the treatment replaces one
    // that came with the release. It must be in the data before the event to the incoming half
    // call goes out.
    if (ctx->getASstate() == UCE_AS_ACM_PENDING) putSipReasonId(rel, sipReasonId, true);
    sendItsReleaseBEvent(rel, ctx, d);
    if (ctx->checkStatusIndication3(kRbInd3MlhgReroute)) {
        // Changed only after the record and the event to the A side, so the new reason reaches the
        // outgoing half call and the media server but not the caller.
        rel.m_internalReleaseReason = 39;
        AS_TRACE(5, "AS (%s) - Re-route of call not possible and MLHG Reroute Pending so rehunt.", asCtx());
    }
    sendOtsReleaseBEvent(rel, ctx, d);
    // sendMSReleaseAEvent would hold the event back by itself; the branch is there for the second
    // argument, which tells the services to stop with the precedence value instead of 0.
    if (!ctx->checkStatusIndication2(kInd2NoMsRelease)) {
        sendMSReleaseAEvent(rel, ctx, d);
        d->stop_initiated_services(1, 0);
    } else {
        d->stop_initiated_services(1, kRbSvcPrecedence);
    }
    if (setASReleaseState(ctx, d) != 0) asPutBack(d);
    return 0;
}

// B releases while the media server has yet to finish. The attempt is 4 whatever the cause says,
// and the outgoing half call is told if it is not idle.
int handle_UCEReleaseReqB_MSCompletePending(void* distributor, void* /*event*/)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE REQB in MSComplete Pending", asCtx());
    // The default release is kept for the call; the RELEASE being processed
    // goes on as it was sent.
    releaseWhilePending(dist(distributor), UceRWcontext, true, 18, true, true, KEEP_CURRENT_RELEASE);
    return 0;
}

// The counterpart of the A side's handler for an answered call: B's hold time is closed, the
// partner's A mark is checked and the half calls get the B event. The memory slot update differs
// from A's in its last argument.
int handle_UCEReleaseReqB_Active(void* distributor, void* /*event*/)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - RELEASE REQ B in Active", asCtx());
    static cUceRelease rel;
    releaseData(ctx, rel, 18, 18, KEEP_CURRENT_RELEASE);
    uceCancelTimer(EvUCECdrTimeout, ctx, false);
    uceCancelTimer(EvUCELongCallCdrTimeout, ctx, false);
    ctx->setLongCallDurationTimerFlag(false);
    svcUtility::handleReleaseBTotalHoldTime();
    answeredCallRecord(ctx, rel, kInd1XferPartnerANotAnswered,
                       "AS (%s) must be a transferred call and partner-Aside has not yest answered");
    sendOtsReleaseBEvent(rel, ctx, d);
    sendItsReleaseBEvent(rel, ctx, d);
    sendMSReleaseAEvent(rel, ctx, d);
    if (setASReleaseState(ctx, d) != 0) {
        svcUtility::updateSubsMemorySlots(true, false, 3, false);
        asPutBack(d);
    }
    return 0;
}

// ---- service-initiated release ------------------------------------------------------
// A service stored the RELEASE it wants and asks the associator to act on
// it: translate the called number again, release one side while the service
// keeps the call, have the media server release or play a treatment, or end
// the call.

namespace
{
constexpr uint64_t kInd2BusyToneForUserBusy = 0x4000;
constexpr uint64_t kInd2CpPduFromSetupToRel = 0x400000;
constexpr uint64_t kInd3Cfda302 = 0x800000;
constexpr uint64_t kInd3BneaForReason76 = 0x1000000;
constexpr uint64_t kInd3SubRerouting = 0x100000000ull;
// The same bit as kInd4Pcd in releaseOfBIntercept; the dialler handling of B's releases and of
// service releases depends on both having one value.
constexpr uint64_t kInd4PcdCall = 0x80;
constexpr uint64_t kRelSipReasonId = 0x1000;  // presence bit 140
constexpr int32_t kIntcptVca = 242;
constexpr int32_t kIntcptBnea = 243;
constexpr int32_t kIntcptNoAgents = 247;
constexpr int32_t kIntcptBusyTone = 900;

// The release reason of a RELEASE when it carries one, else -1.
int32_t releaseReasonOf(const cUceRelease& rel)
{
    // -1 matches none of the reasons the service handler switches on, so a RELEASE without a
    // marked reason falls through to the treatment check and the full release.
    return (rel.m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) != 0 ? rel.m_internalReleaseReason : -1;
}

} // namespace

// Brings the message being processed into line with changed release data. A missing message, or
// one that is not a RELEASE, is left alone, so handlers can call this whatever event brought them
// here.
void overwriteCurrentRelease(const cUceRelease& rel)
{
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
        uceCopyOut(UceCurrentMsg, rel, cUceRelease::kFixedLength);
}

namespace
{

// Both sides and the media server get the release data; the state follows
// the half calls still in the call.
void serviceReleaseAll(UceDistributor* d, cUceRWCallContext* ctx, const cUceRelease& rel)
{
    // For a release by a service, the incoming half call gets the B event and the outgoing one the
    // A event, so each sees the release as if it came from the other side. The buffered RELEASE is
    // not touched here; the caller sees to it.
    setCDRAtRelease(rel, ctx);
    prepareForCallRelease(ctx, false);
    sendItsReleaseBEvent(rel, ctx, d);
    sendOtsReleaseAEvent(rel, ctx, d);
    sendMSReleaseAEvent(rel, ctx, d);
    if (setASReleaseState(ctx, d) != 0) asPutBack(d);
}

// The called number is translated again (a forwarding or night service took
// the call over).
void translateAgain(UceDistributor* d, cUceRWCallContext* ctx)
{
    // The call goes on, so no release event goes to a half call, no record is closed and no
    // release timer is started. Only the ringback of the media server is ended.
    reTranslateCalledPartyDigits(ctx, d);
    asPutBack(d);
    sendMSRingbackRelease(d, UCE_AS_MODEL_ID, false);
}

// The release goes to the outgoing half call only; the service keeps the
// call (hunting, serial ringing, forwarding on no answer, pre-emption).
void releaseOtsOnly(UceDistributor* d, cUceRWCallContext* ctx, cUceRelease& buffered, cUceRelease& rel,
                    int32_t reason)
{
    AS_TRACE(5, "AS: SR, CFDA, MLHG, MLPP,PCD or IN Route. Reason: %d", reason);
    // The record is written before reason 74 is replaced further down, so it is made from what the
    // service asked for.
    setCDRAtRelease(buffered, ctx);
    UscCDR& cdr = ctx->getCDR();
    if (cdr.getAttemptIndicator() == 13 || (cdr.getAttemptIndicator() == 10 && cdr.m_recordType == 100))
        cdr.setAttempt(4);
    rel.m_internalReleaseReason = buffered.m_internalReleaseReason;
    rel.m_causeValue = buffered.m_causeValue;
    // 74 is turned into 70 in the buffered RELEASE as well, because the handler of B's
    // acknowledgement reads its reason from there and knows 70, not 74. The local reason still
    // holds 74 for the tests that follow.
    if (reason == 74) {
        buffered.m_internalReleaseReason = 70;
        rel.m_internalReleaseReason = 70;
        AS_TRACE(5, "AS: PNP-EGRESS_PREEMPTION CASE; RESETTING Reason in uceReleaseData and pReleaseMsg to "
                    "UA_PREEMPTION");
    }
    if (reason == 24) {
        AS_TRACE(5, "AS (%s) Send Release B to OTS", asCtx());
        asRaiseRelease(d, EvUCEReleaseB, 2, rel);
    } else {
        AS_TRACE(5, "AS (%s) Send Release A to OTS", asCtx());
        asRaiseRelease(d, EvUCEReleaseA, 2, rel);
    }
    // The call now waits for B only. handle_UCEReleaseAckB_ReleaseBSidePending goes on from the
    // reason kept in the buffered RELEASE and sends the call to its next destination for reasons
    // 10, 24, 62, 65 and 78. The caller's side is not released.
    ctx->setASstate(UCE_AS_RELEASE_BSIDE_PENDING);
    asPutBack(d);
    sendMSRingbackRelease(d, UCE_AS_MODEL_ID, false);
    if (reason == 22) {
        ctx->clearStatusIndication3(kInd3SubRerouting);
        AS_TRACE(5, "AS: Clearing UCE_IND3_SUB_REROUTING");
    }
    ctx->setStatusIndication2(kInd2CpPduFromSetupToRel);
    AS_TRACE(5, "AS (%s)  UCE_IND2_CP_PDU_FROM_SETUP_TO_REL is setting here", asCtx());
}

// The treatment a service release asks for, 0 for none.
int32_t serviceTreatment(cUceRWCallContext* ctx, cUceRelease& buffered, int32_t reason)
{
    int32_t treatment = 0;
    const int32_t cause = buffered.m_causeValue;
    // Either of two ways leads to the tone: the indication with cause 17 while address complete is
    // pending, or a third-party call with cause 17 or 21 and a SIP caller. The checks below can
    // still replace it; a dialler call with reason 79 gets 247 in place of 900.
    const bool busyTone =
        (ctx->checkStatusIndication2(kInd2BusyToneForUserBusy) && cause == 17 &&
         ctx->getASstate() == UCE_AS_ACM_PENDING) ||
        (ctx->get3pccCallType() == 2 && (cause == 17 || cause == 21) &&
         ctx->getLegSignalingManagerType(0) == UCE_SIP_SM);
    if (busyTone) {
        AS_TRACE(5, "AS (%s) ReleaseReqS with USER BUSY or Call Rejected, have MS play busy tone.", asCtx());
        treatment = kIntcptBusyTone;
    }
    // With reason 76, cause 480 is announced, whereas cause 18 only gets the SIP answer 480 and no
    // announcement from this check. The dialler rules are skipped in both cases, as they are in
    // the other branch.
    if (ctx->checkStatusIndication3(kInd3BneaForReason76) && reason == 76) {
        if (cause == 480) treatment = kIntcptBnea;
        if (cause == 18) buffered.m_sipResponseCode = 480;
    } else if (ctx->checkStatusIndication4(kInd4PcdCall)) {
        if (reason == 79) {
            AS_TRACE(5, "AS(%s): PCD call with UCE_RELEASE_REASON_NO_AGENTS_AVAILABLE ", asCtx());
            treatment = kIntcptNoAgents;
        } else if (cause == 480) {
            AS_TRACE(5, "AS(%s): PCD call replacing m_causeValue UCE_CAUSE_BNEA_ANNOUNCEMENT to "
                        "UCE_CAUSE_NO_USER_RESPONDING ", asCtx());
            buffered.m_causeValue = 18;
            buffered.m_sipResponseCode = 480;
            overwriteCurrentRelease(buffered);
            treatment = kIntcptBnea;
        }
    }
    bool appliance = false;
    // The setting must be read successfully and be true. A reason of 60 then replaces any
    // treatment chosen so far with 242 and makes the SIP answer 404.
    if (UceParameterManagement != nullptr &&
        UceParameterManagement->getParameterStringValueAsBool("Quv/Main/YOCOperatingAsASSIPAppliance", appliance) &&
        appliance && reason == 60) {
        buffered.m_sipResponseCode = 404;
        AS_TRACE(5, "AS(%s): Loop detected for a Tamrel call, so play the VCA announcement - QUV_INTCPTID_VCA",
                 asCtx());
        treatment = kIntcptVca;
    }
    return treatment;
}
} // namespace

namespace
{
// The release of the call takes the service's reason and cause, marked
// present as the service marked them: the call's record keeps the cause.
void keepServiceCause(const cUceRelease& service, cUceRelease& rel)
{
    rel.m_internalReleaseReason = service.m_internalReleaseReason;
    rel.m_causeValue = service.m_causeValue;
    // Only bits the service had set are added. A cause of 17 that came without its bit is copied
    // but still counts as absent for readers that test the bit.
    rel.m_existingMsgParameters |=
        service.m_existingMsgParameters & (UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE);
}
} // namespace

int handle_UCEReleaseReqS_Common(void* distributor, void* /*event*/)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - RELEASE REQ S in in %s", asCtx(), ASStateToStr(ctx->getASstate()));
    static cUceRelease rel;
    cUceRelease* buffered = nullptr;
    cUceSetup* setup = nullptr;
    const bool haveSetup = ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr;
    int32_t sipReasonId = -1;
    // A service that stored no RELEASE gets a default one with cause 1, and all sides still in the
    // call are released at once, since without a reason there is nothing to choose between.
    if (ctx->getBufferedReleaseMsg(buffered) != 0 || buffered == nullptr) {
        releaseData(ctx, rel, UCE_RELEASE_REASON_NONE, 1, REPLACE_CURRENT_RELEASE);
        serviceReleaseAll(d, ctx, rel);
        return 0;
    }
    // The static message must be emptied here: the paths below fill in only a few fields, and the
    // rest would otherwise come from an earlier call.
    uceRenew(rel);
    AS_TRACE(5, "AS (%s) Reason: %d, Cause: %d", asCtx(), buffered->m_internalReleaseReason, buffered->m_causeValue);
    if (buffered->m_causeValue == 18 && buffered->m_internalReleaseReason == 37)
        svcUtility::updateSubsMemorySlots(false, false, 3, false);
    const int32_t reason = releaseReasonOf(*buffered);
    switch (reason) {
    case 9:
    case 32:
        AS_TRACE(5, "AS (%s) CFBL Release Reason Received. Retranslating Cld Pty DN...", asCtx());
        translateAgain(d, ctx);
        return 0;
    case 30:
        AS_TRACE(5, "AS (%s) Night Service Release Reason Received. Retranslating Cld Pty DN...", asCtx());
        translateAgain(d, ctx);
        return 0;
    case 11:
        AS_TRACE(5, "AS (%s) CFV Release Reason Received. Retranslating Cld Pty DN...", asCtx());
        translateAgain(d, ctx);
        return 0;
    default: break;
    }
    // Busy after the phone's own forwarding leads to the intercept number. The indication is
    // cleared before the attempt, so a second busy release does not come back here.
    if ((buffered->m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) != 0 && buffered->m_causeValue == 17 &&
        ctx->checkStatusIndication3(kInd3Cfda302) && haveSetup) {
        AS_TRACE(5, "AS (%s)  302cfda had happenend, so need to send to intercept DN", asCtx());
        ctx->clearStatusIndication3(kInd3Cfda302);
        if (redirectToInterceptNumber(d, setup, rel, 1)) {
            translateAgain(d, ctx);
            return 0;
        }
        // Without an intercept number the call is released, the service's
        // cause and reason kept.
        keepServiceCause(*buffered, rel);
        serviceReleaseAll(d, ctx, rel);
        return 0;
    }
    ctx->clearStatusIndication3(kInd3Cfda302);
    // These reasons release only the outgoing half call, because the service still has plans for
    // the caller. Each reason added here needs an answer in the handler of B's acknowledgement
    // too, which ignores reasons it does not know.
    switch (reason) {
    case 10:
    case 22:
    case 24:
    case 33:
    case 62:
    case 65:
    case 74:
    case 78: releaseOtsOnly(d, ctx, *buffered, rel, reason); return 0;
    // Reason 17 releases the media server and the A side and sends nothing to the outgoing half
    // call. The state changes only if the incoming half call is in use.
    case 17:
        setCDRAtRelease(*buffered, ctx);
        if (ctx->isMediaServerActive()) {
            AS_TRACE(5, "AS (%s) MS is active, send release to MS", asCtx());
            asRaiseRelease(d, EvUCEReleaseA, 58, rel);
        }
        storeDestGW_and_TrunkCDRData(ctx);
        prepareForCallRelease(ctx, false);
        if (ctx->getITSstate() != 0) {
            AS_TRACE(5, "AS (%s) Send Release B to ITS", asCtx());
            asRaiseRelease(d, EvUCEReleaseB, 1, rel);
            ctx->setASstate(UCE_AS_RELEASE_ACK_A_PENDING);
        }
        asPutBack(d);
        return 0;
    default: break;
    }
    // This must run before keepServiceCause, as it can rewrite the buffered RELEASE. A dialler
    // call with cause 480 has 18 there afterwards, and 18 is then what goes into the final release
    // and the record.
    const int32_t treatment = serviceTreatment(ctx, *buffered, reason);
    if (treatment != 0 && haveSetup) {
        const int r = handleIntercept(d, UCE_AS_MODEL_ID, treatment, &sipReasonId);
        // The announcement is under way: B is released with the RELEASE as buffered now, which is
        // fetched again after handleIntercept, and the A side is kept until the media server has
        // finished.
        if (r == 3) {
            cUceRelease* now = nullptr;
            if (ctx->getBufferedReleaseMsg(now) == 0 && now != nullptr) sendOtsReleaseAEvent(*now, ctx, d);
            ctx->setASstate(UCE_AS_MS_COMPLETE_PENDING);
            return 0;
        }
        if (r == 2) {
            AS_TRACE(5, "AS(%s): call has been released by handleIntercept()", asCtx());
            return 0;
        }
    }
    keepServiceCause(*buffered, rel);
    // An id the service supplied itself has priority; the one found by handleIntercept is used
    // only if the buffered RELEASE carries none.
    if ((buffered->m_existingMsgParametersExt2 & kRelSipReasonId) == 0 && sipReasonId != -1) {
        rel.m_sipReasonId = sipReasonId;
        rel.m_existingMsgParametersExt2 |= kRelSipReasonId;
    }
    serviceReleaseAll(d, ctx, rel);
    return 0;
}

int handle_UCEReleaseReqS_Idle(void* distributor, void* /*event*/)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS(%s): event received - ReleaseReqS in Idle", asCtx());
    static cUceRelease rel;
    if (!releaseData(ctx, rel, UCE_RELEASE_REASON_NONE, 18, REPLACE_CURRENT_RELEASE))
        AS_TRACE(5, "AS (%s)  Create release Message", asCtx());
    // This event is raised without release data, unlike the other releases, so the RELEASE must be
    // buffered in the context beforehand; releaseData above sees to that. Neither the state nor
    // the release timer is touched here.
    asRaise(dist(distributor), EvUCEReleaseS, 1);
    AS_TRACE(5, "AS (%s) send release request to ITS", asCtx());
    return 0;
}

// As for a caller's release in this state, the route request timer goes first and the outgoing
// half call is sent nothing. The record is left to the cause: no attempt value is forced, even for
// the default RELEASE with cause 1.
int handle_UCEReleaseReqS_RoutePending(void* distributor, void* /*event*/)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    uceCancelTimer(EvUCERouteRequestTimeout, ctx, false);
    AS_TRACE(5, "AS (%s) event received - RELEASE REQ S in Route Pending", asCtx());
    static cUceRelease rel;
    releaseData(ctx, rel, UCE_RELEASE_REASON_NONE, 1, REPLACE_CURRENT_RELEASE);
    prepareForCallRelease(ctx, false);
    setCDRAtRelease(rel, ctx);
    sendItsReleaseBEvent(rel, ctx, d);
    sendMSReleaseAEvent(rel, ctx, d);
    if (setASReleaseState(ctx, d) != 0) asPutBack(d);
    return 0;
}

namespace
{
// A service release while the call waits for the media server or for
// acknowledgements: every side still in the call is released.
void serviceReleaseLate(UceDistributor* d, cUceRWCallContext* ctx, bool acksAwaited)
{
    static cUceRelease rel;
    releaseData(ctx, rel, UCE_RELEASE_REASON_NONE, 18, REPLACE_CURRENT_RELEASE);
    prepareForCallRelease(ctx, false);
    // While the media server plays, the call is an attempt however the
    // release ends it; once acknowledgements are awaited, the record marks
    // an attempt first and the release's cause may then name its outcome.
    if (acksAwaited) {
        ctx->getCDR().setAttempt(4);
        setCDRAtRelease(rel, ctx);
    } else {
        setCDRAtRelease(rel, ctx);
        ctx->getCDR().setAttempt(4);
    }
    sendItsReleaseBEvent(rel, ctx, d);
    // The outgoing half call is told only when acknowledgements are awaited. During an
    // announcement it gets no event here, although setASReleaseState still waits for it if it is
    // not idle.
    if (acksAwaited) sendOtsReleaseAEvent(rel, ctx, d);
    sendMSReleaseAEvent(rel, ctx, d);
    if (setASReleaseState(ctx, d) != 0) asPutBack(d);
}
} // namespace

int handle_UCEReleaseReqS_MSCompletePending(void* distributor, void* /*event*/)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE REQS in MSComplete Pending", asCtx());
    serviceReleaseLate(dist(distributor), UceRWcontext, false);
    return 0;
}

// Ends an answered call for a service. Only the transfer link is checked here, not the partner
// indications that answeredCallRecord looks at for a release by A or B.
int handle_UCEReleaseReqS_Active(void* distributor, void* /*event*/)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - RELEASE REQ S in Active", asCtx());
    static cUceRelease rel;
    releaseData(ctx, rel, UCE_RELEASE_REASON_NONE, 18, REPLACE_CURRENT_RELEASE);
    uceCancelTimer(EvUCECdrTimeout, ctx, false);
    uceCancelTimer(EvUCELongCallCdrTimeout, ctx, false);
    ctx->setLongCallDurationTimerFlag(false);
    UscCDR& cdr = ctx->getCDR();
    if (cdr.m_callTransferLink[0] != 0 || cdr.m_callTransferLink[1] != 0) {
        setCDRAtRelease(rel, ctx);
        prepareForCallRelease(ctx, false);
    } else {
        cdr.setComplete(44);
        cdr.setAttempt(7);
        prepareForCallRelease(ctx, true);
    }
    // An incoming half call in state 6 and an outgoing one in state 9 are sent no event. Both
    // states are nonzero, so setASReleaseState still waits for their acknowledgements.
    if (ctx->getITSstate() != 6) sendItsReleaseBEvent(rel, ctx, d);
    if (ctx->getOTSstate() != 9) sendOtsReleaseAEvent(rel, ctx, d);
    sendMSReleaseAEvent(rel, ctx, d);
    if (setASReleaseState(ctx, d) != 0) asPutBack(d);
    return 0;
}

int handle_UCEReleaseReqS_Csta(void* distributor, void* /*event*/)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE REQS in %s", asCtx(), ASStateToStr(UceRWcontext->getASstate()));
    serviceReleaseLate(dist(distributor), UceRWcontext, true);
    return 0;
}

// ---- acknowledgements ------------------------------------------------------------------

int handle_UCEReleaseAckA_ReleaseAckABPending(void*, void*)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK A in Release Ack AB Pending", asCtx());
    stampRelease(UceRWcontext, RELEASED_A);
    // Only the time and the state change here. The record and the end of the call are left to
    // lastSideDone when B answers, and the release timer keeps running for the side still missing.
    UceRWcontext->setASstate(UCE_AS_RELEASE_ACK_B_PENDING);
    return 0;
}

int handle_UCEReleaseAckB_ReleaseAckABPending(void*, void*)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK B in Release Ack AB Pending", asCtx());
    stampRelease(UceRWcontext, RELEASED_B);
    UceRWcontext->setASstate(UCE_AS_RELEASE_ACK_A_PENDING);
    return 0;
}

int handle_UCEReleaseAckMS_ReleaseAckABPending(void*, void*)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK MS in Release Ack AB Pending", asCtx());
    // Clearing the mark is all that is needed: lastSideDone looks at it when the last side answers
    // and then does not wait for the media server. If the server answers last instead, the call is
    // already in the state that waits for it.
    UceRWcontext->setMediaServerActive(false);
    return 0;
}

// Both sides have been released already, so a request that crosses with the release is dropped.
// Handling it would stamp the record again and restart the release timer.
int handle_UCEReleaseReqA_ReleaseAckABPending(void*, void*) { return 0; }
int handle_UCEReleaseReqB_ReleaseAckABPending(void*, void*) { return 0; }

// Neither side answered in time, so the call ends with the current time for both. The record has
// not been sent in this state yet and must go out before the context ends. The media server and
// CLCC are not waited for any more.
int handle_UCEReleaseTimeout_ReleaseAckABPending(void* distributor, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    uceCancelTimer(EvUCEReleaseTimeout, ctx, true);
    uceCancelTimer(EvUCECdrTimeout, ctx, false);
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK TIMER EXPIRED in ReleaseAckAB Pending", asCtx());
    stampBothReleases(ctx);
    uceAsSendCallCdr(ctx);
    pnpReleaseAckIfOwed(ctx);
    termCall(ctx);
    asDeleteContext(dist(distributor));
    return 0;
}

int handle_UCEReleaseAckA_ReleaseAckAPending(void* distributor, void*)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK A in Release Ack A Pending", asCtx());
    stampRelease(UceRWcontext, RELEASED_A);
    lastSideDone(UceRWcontext, dist(distributor));
    return 0;
}

int handle_UCEReleaseAckB_ReleaseAckBPending(void* distributor, void*)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK B in Release Ack B Pending", asCtx());
    stampRelease(UceRWcontext, RELEASED_B);
    // The steps after the last acknowledgement are the same for both sides; only the time stamped
    // above differs.
    lastSideDone(UceRWcontext, dist(distributor));
    return 0;
}

int handle_UCEReleaseAckMS_ReleaseAckAPending(void*, void*)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK MS in Release Ack A Pending", asCtx());
    UceRWcontext->setMediaServerActive(false);
    return 0;
}

int handle_UCEReleaseAckMS_ReleaseAckBPending(void*, void*)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK MS in Release Ack B Pending", asCtx());
    UceRWcontext->setMediaServerActive(false);
    return 0;
}

namespace
{
// Only the side still awaited is stamped: if the other one was released too, its own
// acknowledgement gave it a time, which must not be overwritten. The record goes out here, since
// lastSideDone will no longer run for this call.
int oneSideTimedOut(void* distributor, const char* text, int level, eReleasedSide side)
{
    cUceRWCallContext* ctx = UceRWcontext;
    uceCancelTimer(EvUCEReleaseTimeout, ctx, true);
    uceCancelTimer(EvUCECdrTimeout, ctx, false);
    if (level == 2)
        AS_TRACE(2, text, asCtx());
    else
        AS_TRACE(5, text, asCtx());
    stampRelease(ctx, side);
    uceAsSendCallCdr(ctx);
    pnpReleaseAckIfOwed(ctx);
    termCall(ctx);
    asDeleteContext(dist(distributor));
    return 0;
}
} // namespace

int handle_UCEReleaseTimeout_ReleaseAckAPending(void* distributor, void*)
{
    return oneSideTimedOut(distributor, "AS (%s) event received - RELEASE ACK TIMER EXPIRED in ReleaseAckA Pending", 2, RELEASED_A);
}

int handle_UCEReleaseTimeout_ReleaseAckBPending(void* distributor, void*)
{
    return oneSideTimedOut(distributor, "AS (%s) event received - RELEASE ACK TIMER EXPIRED in ReleaseAckB Pending", 5, RELEASED_B);
}

int handle_UCEReleaseAckMS_ReleaseAckMSPending(void* distributor, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK MS in Release Ack MS Pending", asCtx());
    // The record was sent before the call entered this state, by lastSideDone or
    // handle_UCERelease, so it is not sent again. What can still hold the call up is CLCC, and the
    // release timer goes on running for that wait.
    ctx->setMediaServerActive(false);
    if (ctx->checkStatusIndication(UCE_IND_SVC_CLCC_ACTIVE) && !ctx->isFailoverCall()) {
        AS_TRACE(5, "AS (%s) CLCC is active, Wait for CLCC release Ack", asCtx());
        ctx->setASstate(UCE_AS_RELEASE_ACK_CLCC_PENDING);
        return 0;
    }
    pnpReleaseAckIfOwed(ctx);
    AS_TRACE(5, "AS (%s) Deleting Context", asCtx());
    endContext(ctx, dist(distributor), false);
    return 0;
}

// Gives up on the media server and ends the call without a further wait for CLCC. No record is
// sent, because it went out before this wait began.
int handle_UCEReleaseTimeout_ReleaseAckMSPending(void* distributor, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    pnpReleaseAckIfOwed(ctx);
    uceCancelTimer(EvUCEReleaseTimeout, ctx, true);
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK TIMER EXPIRED in ReleaseAckMS Pending", asCtx());
    termCall(ctx);
    asDeleteContext(dist(distributor));
    return 0;
}

int handle_UCEReleaseAckClcc_ReleaseAckCLCCPending(void* distributor, void*)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK CLCC in Release Ack CLCC Pending. Deleting Context", asCtx());
    endContext(UceRWcontext, dist(distributor), false);
    return 0;
}

// The last wait of a call: its record went out before the waits began, so only the timer and the
// context are left to be cleaned up.
int handle_UCEReleaseTimeout_ReleaseAckCLCCPending(void* distributor, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    uceCancelTimer(EvUCEReleaseTimeout, ctx, true);
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK TIMER EXPIRED in ReleaseAckCLCC Pending", asCtx());
    termCall(ctx);
    asDeleteContext(dist(distributor));
    return 0;
}

int handle_UCEReleaseAckClcc_Common(void*, void*)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK CLCC at atate %s", asCtx(),
             ASStateToStr(UceRWcontext->getASstate()));
    // CLCC answered before the call came to wait for it. With the indication gone, lastSideDone
    // and the media server handler skip that wait; otherwise the call would stay until the release
    // timer ran out.
    UceRWcontext->clearStatusIndication(UCE_IND_SVC_CLCC_ACTIVE);
    return 0;
}

int handle_UCEReleaseAckB_ReleaseBSidePending(void* distributor, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) UCEReleaseAckB_ReleaseBSidePending Received...", asCtx());
    cUceRelease* buffered = nullptr;
    // The reason kept in the buffered RELEASE is the only hint at what the service wants next, so
    // without it the acknowledgement is ignored and the state stays as it is.
    if (ctx->getBufferedReleaseMsg(buffered) != 0 || buffered == nullptr) {
        AS_TRACE(3, "AS (%s) Release Message Not Buffered...", asCtx());
        return 0;
    }
    const int32_t reason = buffered->m_internalReleaseReason;
    AS_TRACE(1, "AS: Release Reason: %d", reason);
    if ((buffered->m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) == 0) return 0;
    // Reason 70 is also what releaseOtsOnly makes of 74. With the mark set, the caller is still
    // listening to a tone, so B's acknowledgement must not move the call.
    if (reason == 70 && ctx->checkStatusIndication2(kInd2NoMsRelease)) {
        AS_TRACE(5, "AS (%s) ReleaseAck for releasing the B-Side while the A-Side is hearing Preemptino tone",
                 asCtx());
        return 0;
    }
    if (reason == 10 || reason == 62 || reason == 65 || reason == 78) {
        ctx->setPreWANSubscriberIndex(0);
        AS_TRACE(5, "AS (%s) CFDA Release Reason type, so Pre WAN SubIndex should not be needed anymore", asCtx());
    } else if (reason == 24 || reason == 31) {
        AS_TRACE(5, "AS (%s) IN or SR ReRoute Release Reason Rcvd.\n", asCtx());
    } else {
        // Other reasons, such as 22 and 33, which also bring the call into this state, are not
        // continued from here.
        return 0;
    }
    // B is gone and the called number is translated again for the next destination, while the
    // caller's half call stays as it was.
    reTranslateCalledPartyDigits(ctx, dist(distributor));
    asPutBack(dist(distributor));
    return 0;
}

int handle_UCEReleaseAckMS_ReleaseBSidePending(void*, void*)
{
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK MS in Release Bside Pending", asCtx());
    UceRWcontext->setMediaServerActive(false);
    return 0;
}

// B has not acknowledged in time while a service kept the call, so the service's plan is dropped
// and the caller released. The outgoing half call gets no event here. prepareForCallRelease starts
// the release timer anew for the acknowledgements that are still due.
int handle_UCEReleaseTimeout_ReleaseBSidePending(void* distributor, void*)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - UCEReleaseTimeout in ReleaseBSidePending", asCtx());
    static cUceRelease rel;
    releaseData(ctx, rel, 4, 18, REPLACE_CURRENT_RELEASE);
    storeDestGW_and_TrunkCDRData(ctx);
    prepareForCallRelease(ctx, false);
    setCDRAtRelease(rel, ctx);
    ctx->getCDR().setAttempt(4);
    sendItsReleaseAEvent(rel, ctx, d);
    setASReleaseState(ctx, d);
    return 0;
}

int handle_UCEReleaseTimeout_Active(void* distributor, void* event)
{
    cUceRWCallContext* ctx = UceRWcontext;
    // The context must be tested first, because the failover check below already uses it.
    if (ctx == nullptr) {
        AS_TRACE(5, "AS: event received - RELEASE ACK TIMER EXPIRED in Active and the context is invalid");
        return UCE_AS_DUMMY_ACTION(distributor, event);
    }
    // In the Active state the time-out counts only for a failover call. For the others it is
    // passed to the dummy action and the call goes on, with its timers and record untouched.
    if (!ctx->isFailoverCall()) {
        AS_TRACE(5, "AS: (%s) event received - RELEASE ACK TIMER EXPIRED in Active, but for my node(origPid=%d, "
                    "myPid=%d)", asCtx(), ctx->getOrigUcePid(), static_cast<int>(my_pid));
        return UCE_AS_DUMMY_ACTION(distributor, event);
    }
    uceCancelTimer(EvUCEReleaseTimeout, ctx, true);
    uceCancelTimer(EvUCECdrTimeout, ctx, false);
    AS_TRACE(5, "AS (%s) event received - RELEASE ACK TIMER EXPIRED in Active (origPid=%d, myPid=%d)", asCtx(),
             ctx->getOrigUcePid(), static_cast<int>(my_pid));
    // No release event is sent to either half call or the media server here: the call is stamped,
    // recorded and deleted in one go.
    stampBothReleases(ctx);
    uceAsSendCallCdr(ctx);
    pnpReleaseAckIfOwed(ctx);
    termCall(ctx);
    asDeleteContext(dist(distributor));
    return 0;
}

// Releases a call for which an intercept was wanted but is not played. The intercept id is mapped
// back to a cause, the record is closed and the sides still in the call get the B event.
int releaseCallWithoutInterceptTrtmnt(UceDistributor* d, int32_t interceptId)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const int32_t cause = mapInterceptToCause(interceptId);
    AS_TRACE(5, "AS (%s) releaseCallWithoutInterceptTrtmnt(interceptId=%d, causeValue=%d)", asCtx(), interceptId,
             cause);
    ctx->setCauseValue(cause);
    static cUceRelease rel;
    cUceRelease* buffered = nullptr;
    const bool haveRelease = ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr;
    if (haveRelease) {
        // The message is named by the low 32 bits of its address, in hex.
        AS_TRACE(5, "AS(%s): Buffered release message (%x) has pdu length of %d, callSide=%d, sm=%d", asCtx(),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffered)), static_cast<int>(buffered->m_pduLength),
                 static_cast<int>(buffered->m_callSide), static_cast<int>(buffered->m_smType));
        // A buffered RELEASE keeps its own cause. If the intercept maps to 17 and the buffered
        // cause is 34, the context gets 17 while the record and the events carry 34; the mapped
        // cause enters the release data only through the default RELEASE.
        std::memcpy(&rel, buffered, sizeof rel);
    } else {
        AS_TRACE(5, "AS (%s) Did not find buffered release message.", asCtx());
        buildAsRelease(rel, UCE_RELEASE_REASON_NONE, cause);
    }
    rel.m_smType = 0;
    setCDRAtRelease(rel, ctx);
    prepareForCallRelease(ctx, false);
    AS_TRACE(5, "AS (%s) Send Release B to ITS, causeValue=%d, reason=%d", asCtx(), rel.m_causeValue,
             rel.m_internalReleaseReason);
    if (!haveRelease) {
        ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
        AS_TRACE(5, "AS (%s) release msg is buffered", asCtx());
    }
    sendItsReleaseBEvent(rel, ctx, d);
    sendMSReleaseAEvent(rel, ctx, d);
    sendOtsReleaseBEvent(rel, ctx, d);
    setASReleaseState(ctx, d);
    // 2 tells the handlers that act on handleIntercept's result that the release is complete, so
    // that they return without releasing the call again.
    return 2;
}
