// Handlers of the default incoming half-call machine: set-up, authorisation,
// address complete, answer, set-up confirmation, facility and the release
// handshake with the A side.
#include "UceItsHandlers.h"
#include "UceItsModel.h"

#include <cstring>

#include "UceASModel.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceHeldSends.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceStatistics.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uint64_t kSetupConfirmed = 0x1;
constexpr uint64_t kReleaseNotStored = 0x4000;
constexpr uint64_t kASideSipQ = 0x10000;
constexpr uint64_t kCallMergedASide = 0x4000000;
constexpr int32_t kCauseAbsent = 20;
constexpr int32_t kCauseTemporaryFailure = 41;
constexpr int32_t kCauseNoAnswer = 102;
constexpr int32_t kCauseUnavailable = 63;
constexpr int32_t kReasonNone = UCE_RELEASE_REASON_NONE;
constexpr int32_t kReasonAuthFailure = 3;
constexpr int32_t kReasonSetupConfTimeout = 2;
constexpr int32_t kLocation = 2;
constexpr uint64_t kExt2SipQ = 0x400;
constexpr uint64_t kExt2BlockForwarding = 0x100;
constexpr int32_t kClassmarkExternal = 0x4;
constexpr uint64_t kRenegotiateSdpOnAnswer = 0x80000000ull;

UceCallEvent* callEvent(void* e) { return static_cast<UceCallEvent*>(e); }
UceDistributor* distributorOf(void* d) { return static_cast<UceDistributor*>(d); }

void countStat(int (cUceStatistics::*add)())
{
    if (UceStatistics != nullptr) (UceStatistics->*add)();
}

// Failure before the call was answered: A gets a new RELEASE (reason 18,
// cause 41) and the ITS waits for its acknowledgement.
int handleItsUceEarlyException(UceCallEvent* ev, UceDistributor* d)
{
    countStat(&cUceStatistics::addNumCallsAbortDueToMiscError);
    setItsCDRUceFailure(ev, d);
    countStat(&cUceStatistics::addNumFwdRelease);
    sendUceReleaseMsgNew(ev, d, kReasonNone, kCauseTemporaryFailure);
    startItsTimer(ITS_TIMER_RELEASE);
    newItsState(ItsWaitReleaseAck);
    ITS_TRACE(2, "%s ITS: handleItsUceEarlyException", "LVL1:");
    return 0;
}

// An internal release of the call through the associator.
void releaseThroughAssociator(UceCallEvent* ev, UceDistributor* d, int32_t reason)
{
    storeInternalReleaseMsg(reason, kCauseTemporaryFailure, kLocation);
    sendUceReleaseRequestAEvent(ev, d);
    newItsState(ItsWaitExceptionRelease);
}

// A message forwarded to A that was held until the call was stored and then
// could not be sent: the call is released as when the send fails at once.
void forwardedToANotSent(void* e, void* dp)
{
    ITS_TRACE(2, "ITS(%s):state(%s): a message forwarded to A could not be sent, call released", itsCtx(), itsState());
    releaseThroughAssociator(callEvent(e), distributorOf(dp), kReasonNone);
}

int forwardToA(UceCallEvent* ev, UceDistributor* d, int nextState)
{
    const std::size_t held = uceHeldSendsCount();
    if (sendUceItsBufferedMsgs(ev, d) == 1) {
        releaseThroughAssociator(ev, d, kReasonNone);
    } else {
        newItsState(nextState);
        uceHeldSendsOnFailureFrom(held, &forwardedToANotSent);
    }
    return 0;
}

int setupConfirmed(UceCallEvent* ev, const char* name, bool cancelFirst)
{
    if (cancelFirst) cancelItsTimer(ITS_TIMER_SETUP_CONFIRM);
    ITS_TRACE(5, "ITS(%s):state(%s): %s: event id=%d", itsCtx(), itsState(), name, ev->get_event_id());
    if (!cancelFirst) cancelItsTimer(ITS_TIMER_SETUP_CONFIRM);
    UceRWcontext->setStatusIndication(kSetupConfirmed);
    return 0;
}

int releaseFromA(UceCallEvent* ev, UceDistributor* d, bool keepAlways)
{
    countStat(&cUceStatistics::addNumFwdRelease);
    if (keepAlways || !UceRWcontext->checkStatusIndication(kReleaseNotStored))
        UceRWcontext->setBufferedReleaseMsg(UceCurrentMsg);
    sendUceReleaseRequestAEvent(ev, d);
    newItsState(ItsWaitReleaseA);
    return 0;
}

int releaseFromB(UceCallEvent* ev, UceDistributor* d)
{
    sendUceReleaseMsgFwd(ev, d, kReasonNone);
    startItsTimer(ITS_TIMER_RELEASE);
    newItsState(ItsWaitReleaseAck2);
    return 0;
}

int releaseAckedEndsCall(UceCallEvent* ev, UceDistributor* d, bool expired)
{
    setItsCDRReleaseTime();
    sendItsCDR(ev, d);
    if (expired)
        clearItsTimer(ITS_TIMER_RELEASE);
    else
        cancelItsTimer(ITS_TIMER_RELEASE);
    return deleteItsContext(ev, d);
}
}  // namespace

namespace its {
int handleItsUceUnexpected_h323(void* e, void*)
{
    ITS_TRACE(4, "ITS(%s):state(%s): handleItsUceUnexpected_h323: event id=%d", itsCtx(), itsState(),
              callEvent(e)->get_event_id());
    return 0;
}

int i_HandleItsUceReleaseA_h323(void* e, void* dp)
{
    // A released already, the call waiting only for B's RELEASEACK: a RELEASE
    // from A again is the repeat of one whose RELEASEACK never reached A (its
    // signalling manager was lost as the RELEASEACK went, and the partner that
    // took the leg over asks again on the repeat of the caller's BYE). It is
    // acknowledged; the call waits on for B.
    if (UceRWcontext != nullptr && UceRWcontext->getASstate() == UCE_AS_RELEASE_ACK_B_PENDING) {
        ITS_TRACE(4, "ITS(%s):state(%s): RELEASE from A again while B's release is awaited: acknowledged", itsCtx(),
                  itsState());
        sendUceReleaseAckToSender(callEvent(e), distributorOf(dp), kReasonNone);
        return 0;
    }
    if (UceRWcontext == nullptr || UceRWcontext->getASstate() != 0 || UceRWcontext->getOTSstate() != 0)
        return handleItsUceUnexpected_h323(e, dp);
    ITS_TRACE(4, "ITS(%s):state(%s): RELEASE from A of a call never set up here: acknowledged, context deleted",
              itsCtx(), itsState());
    sendUceReleaseAckMsg(callEvent(e), distributorOf(dp), kReasonNone);
    return deleteItsContext(callEvent(e), distributorOf(dp));
}

int handleUceItsEventNoAction(void* e, void*)
{
    ITS_TRACE(5, "ITS(%s):state(%s): Ignored %s", itsCtx(), itsState(), eventIdToStr(callEvent(e)->get_event_id()));
    // A SETUPCONFIRM that needs no action here still tells that the
    // set-up confirmation has arrived.
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_SETUPCONFIRM && UceRWcontext != nullptr)
        UceRWcontext->setStatusIndication(UCE_IND_SETUP_CONFIRMED);
    return 0;
}

// An ordinary set-up: authorisation asked, SETUPACK to A, the set-up
// confirmation supervised.
int i_HandleItsUceSetup_h323(UceCallEvent* ev, UceDistributor* d)
{
    saveSetupData();
    countStat(&cUceStatistics::addNumIncomingHalfCalls);
    if (sendAuthRequestMsg(ev, d) == 1 || sendUceSetupAckMsg(ev, d) == 1) return handleItsUceEarlyException(ev, d);
    startItsTimer(ITS_TIMER_SETUP_CONFIRM);
    newItsState(ItsWaitAuthReply);
    return 0;
}

// A pre-authorised set-up: SETUPACK to A and the set-up straight to the
// associator, without authorisation or timer.
int i_HandleItsUceSetupPreAuth_h323(UceCallEvent* ev, UceDistributor* d)
{
    saveSetupData();
    countStat(&cUceStatistics::addNumIncomingHalfCalls);
    if (UceRWcontext->getLegSignalingManagerType(0) == UCE_SRS_SM) {
        UceRWcontext->setStatusIndication2(kRenegotiateSdpOnAnswer);
        ITS_TRACE(5, "OTS:  Setting RENEGOTIATE_SDP_ON_ANSWER flag in UCE ctx");
    }
    if (sendUceSetupAckMsg(ev, d) == 1) return handleItsUceEarlyException(ev, d);
    sendUceSetupPreAuthEvent(ev, d);
    newItsState(ItsWaitAddrComplete);
    return 0;
}

int i_HandleItsUceSetup_h323_common(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    int32_t type = 0;
    std::memcpy(&type, static_cast<const UceCallEvent*>(ev)->get_data(), sizeof type);
    if (type == 0) {
        ITS_TRACE(5, "ITS(%s):state(%s): setupType = UceSetup", itsCtx(), itsState());
        return i_HandleItsUceSetup_h323(ev, d);
    }
    if (type == 1) {
        ITS_TRACE(5, "ITS(%s):state(%s): setupType = UCESetupPreAuth", itsCtx(), itsState());
        return i_HandleItsUceSetupPreAuth_h323(ev, d);
    }
    ITS_TRACE(3, "ITS(%s):state(%s): setupType = INVALID (%d)", itsCtx(), itsState(), type);
    return 1;
}

int war_HandleItsUceAuthSuccess_h323(void* e, void* dp)
{
    sendUceSetupEvent(callEvent(e), distributorOf(dp));
    newItsState(ItsWaitAddrComplete);
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return 0;
    if (setup->m_sipqIndicator != 0 && (setup->m_existingMsgParametersExt2 & kExt2SipQ) != 0) {
        ctx->setStatusIndication2(kASideSipQ);
        ITS_TRACE(5, "ITS (%s):  A side is SIPQ", itsCtx());
    }
    const int32_t marks = ctx->getClassMarks(0);
    if ((marks & kClassmarkExternal) != 0)
        ITS_TRACE(5, "ITS (%s):  UCE_CLASSMARK_EXTERNAL_CALL is set", itsCtx());
    else
        ITS_TRACE(5, "ITS (%s):  UCE_CLASSMARK_EXTERNAL_CALL is not set.  CM=%x", itsCtx(), marks);
    const auto* bytes = reinterpret_cast<uint8_t*>(setup);
    if ((bytes[78] & 0x04) != 0 && setup->m_jsonInPdu != 0) {
        setup->m_existingMsgParametersExt2 |= kExt2BlockForwarding;
        setup->m_bDoNotForward = 1;
        ctx->setClassMarks(marks | 0x1, 0);
        ITS_TRACE(5, "ITS: Morvel Connector, Block Forwarding and Transfer");
    } else {
        ITS_TRACE(5, "ITS: Morvel Connector is not set");
    }
    return 0;
}

int war_HandleItsUceAuthFailure_h323(void* e, void* dp)
{
    countStat(&cUceStatistics::addNumCallsAbortForAuthFail);
    setItsCDRAuthFailure(callEvent(e), distributorOf(dp));
    countStat(&cUceStatistics::addNumFwdRelease);
    sendUceReleaseMsgNew(callEvent(e), distributorOf(dp), kReasonAuthFailure, kCauseUnavailable);
    startItsTimer(ITS_TIMER_RELEASE);
    newItsState(ItsWaitReleaseAck);
    return 0;
}

int wac_HandleItsUceAddrComplete_h323(void* e, void* dp)
{
    return forwardToA(callEvent(e), distributorOf(dp), ItsWaitAnswer);
}

int wac_HandleItsUceAnswer_h323(void* e, void* dp) { return forwardToA(callEvent(e), distributorOf(dp), ItsStableCall); }

int wa_HandleItsUceAnswer_h323(void* e, void* dp) { return forwardToA(callEvent(e), distributorOf(dp), ItsStableCall); }

int wac_HandleItsUceSetupConfirm_h323(void* e, void*)
{
    return setupConfirmed(callEvent(e), "wac_HandleItsUceSetupConfirm_h323", false);
}

int wa_HandleItsUceSetupConfirm_h323(void* e, void*)
{
    return setupConfirmed(callEvent(e), "wa_HandleItsUceSetupConfirm_h323", true);
}

int war_HandleItsUceSetupConfirmationTimeout_h323_Late(void* e, void* dp)
{
    ITS_TRACE(2, "ITS(%s):state(%s):  UCE-ITS received SetupConf Timeout.", itsCtx(), itsState());
    releaseThroughAssociator(callEvent(e), distributorOf(dp), kReasonSetupConfTimeout);
    return 0;
}

int wac_HandleItsUceFacilityA_h323(void* e, void* dp) { return sendUceFacilityEvent(callEvent(e), distributorOf(dp)), 0; }
int wa_HandleItsUceFacilityA_h323(void* e, void* dp) { return wac_HandleItsUceFacilityA_h323(e, dp); }
int sc_HandleItsUceFacilityA_h323(void* e, void* dp) { return wac_HandleItsUceFacilityA_h323(e, dp); }

int wac_HandleItsUceFacilityB_h323(void* e, void* dp)
{
    return sendUceItsBufferedMsgs(callEvent(e), distributorOf(dp)), 0;
}
int wa_HandleItsUceFacilityB_h323(void* e, void* dp) { return wac_HandleItsUceFacilityB_h323(e, dp); }
int sc_HandleItsUceFacilityB_h323(void* e, void* dp) { return wac_HandleItsUceFacilityB_h323(e, dp); }

int sc_HandleItsUceReleaseA_h323(void* e, void* dp) { return releaseFromA(callEvent(e), distributorOf(dp), true); }
int wac_HandleItsUceReleaseA_h323(void* e, void* dp) { return releaseFromA(callEvent(e), distributorOf(dp), false); }
int wa_HandleItsUceReleaseA_h323(void* e, void* dp) { return releaseFromA(callEvent(e), distributorOf(dp), false); }

int wr_HandleItsUceReleaseA_h323(void* e, void* dp)
{
    sendUceReleaseAckMsg(callEvent(e), distributorOf(dp), kReasonNone);
    sendUceReleaseAckAEvent(callEvent(e), distributorOf(dp));
    newItsState(ItsIdle);
    return 0;
}

int wac_HandleItsUceReleaseB_h323(void* e, void* dp)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cUceRelease* rel = nullptr;
    cUceSetup* setup = nullptr;
    if (ctx->isReleaseMsgBuffered() && ctx->getBufferedReleaseMsg(rel) == 0 && rel != nullptr &&
        ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr &&
        !ctx->checkStatusIndication3(kCallMergedASide) && (reinterpret_cast<uint8_t*>(setup)[80] & 0x80) == 0 &&
        rel->m_causeValue == kCauseNoAnswer && setup->m_accountAuth == 1) {
        rel->m_causeValue = kCauseAbsent;
        ITS_TRACE(2, "ITS:  Changed Cause Code to Absent");
        if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
            reinterpret_cast<cUceRelease*>(UceCurrentMsg)->m_causeValue = kCauseAbsent;
    }
    return releaseFromB(callEvent(e), distributorOf(dp));
}

int wa_HandleItsUceReleaseB_h323(void* e, void* dp) { return releaseFromB(callEvent(e), distributorOf(dp)); }
int sc_HandleItsUceReleaseB_h323(void* e, void* dp) { return releaseFromB(callEvent(e), distributorOf(dp)); }

int wac_HandleItsUceReleaseS_h323(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    if (UceRWcontext->isReleaseMsgBuffered())
        sendUceReleaseMsgFwd(ev, d, kReasonNone);
    else
        sendUceReleaseMsgNew(ev, d, kReasonNone, kCauseTemporaryFailure);
    countStat(&cUceStatistics::addNumFwdRelease);
    startItsTimer(ITS_TIMER_RELEASE);
    newItsState(ItsWaitReleaseAck);
    return 0;
}

int wra_HandleItsUceReleaseAckA_h323(void* e, void* dp) { return releaseAckedEndsCall(callEvent(e), distributorOf(dp), false); }

int wra_HandleItsUceReleaseAckTimeout_h323(void* e, void* dp)
{
    return releaseAckedEndsCall(callEvent(e), distributorOf(dp), true);
}

int wra2_HandleItsUceReleaseAckA_h323(void* e, void* dp)
{
    cancelItsTimer(ITS_TIMER_RELEASE);
    sendUceReleaseAckAEvent(callEvent(e), distributorOf(dp));
    newItsState(ItsIdle);
    return 0;
}

int wra2_HandleItsUceReleaseA_h323(void* e, void* dp)
{
    sendUceReleaseAckMsg(callEvent(e), distributorOf(dp), kReasonNone);
    sendUceReleaseAckAEvent(callEvent(e), distributorOf(dp));
    newItsState(ItsWaitReleaseAck2);
    return 0;
}

int wra2_HandleItsUceReleaseAckTimeout_h323(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    clearItsTimer(ITS_TIMER_RELEASE);
    cUceRWCallContext* ctx = UceRWcontext;
    const uint16_t retries = ctx->getITSRelCount();
    if (retries == 0) {
        sendUceReleaseMsg(ev, d);
        sendUceReleaseAckAEvent(ev, d);
        newItsState(ItsIdle);
        return 0;
    }
    if (sendUceReleaseMsg(ev, d) == 0) {
        startItsTimer(ITS_TIMER_RELEASE);
        ctx->setITSRelCount(static_cast<uint16_t>(retries - 1));
        newItsState(ItsWaitReleaseAck2);
    } else {
        sendUceReleaseAckAEvent(ev, d);
        newItsState(ItsIdle);
    }
    return 0;
}

int wer_HandleItsUceReleaseA_h323(void* e, void* dp)
{
    sendUceReleaseMsg(callEvent(e), distributorOf(dp));
    startItsTimer(ITS_TIMER_RELEASE);
    newItsState(ItsWaitReleaseAck2);
    return 0;
}

int handleUCEMediaSrvrReleased_h323(void* e, void*)
{
    ITS_TRACE(5, "ITS(%s):state(%s): handleUCEMediaSrvrReleased_h323: event id=%d", itsCtx(), itsState(),
              callEvent(e)->get_event_id());
    return 0;
}
}  // namespace its
