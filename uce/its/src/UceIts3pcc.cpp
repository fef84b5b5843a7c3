// The incoming half call of a call that an application asked for: the engine
// first calls the requesting party A (a SETUP in which A is called and the
// target B calls), follows A's set-up acknowledgement, address complete and
// answer, and on A's answer hands the call to the default machine as a call
// from A to B. Releases of A and of the services end the call here.
#include "UceItsHandlers.h"
#include "UceItsModel.h"

#include <cstring>

#include "OpRtt.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceStatistics.h"
#include "UceTrace.h"
#include "VytTypes.h"
#include "cStateEventMachine.h"
#include "cUceRWCallContext.h"

#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr int kDefaultEvent = EvUCEUnexpected;
constexpr uint64_t kIndASetupAcked = 0x80;
// A's release is held while the associator reroutes the A leg.
constexpr uint64_t kInd3ARerouteMark = 0x80000000ull;
constexpr int32_t kReasonNone = UCE_RELEASE_REASON_NONE;
constexpr int32_t kReasonSetupAckFailed = 2;
constexpr int32_t kReasonNormal = 18;
constexpr int32_t kCauseTemporaryFailure = 41;
constexpr int32_t kRerouteOnContact = 3;
constexpr uint64_t kParamReason = 0x20000;
constexpr uint64_t kExt1ContactInfo = 0x100;
constexpr uint32_t kMwciBody = 5960;

UceCallEvent* callEvent(void* e) { return static_cast<UceCallEvent*>(e); }
UceDistributor* distributorOf(void* d) { return static_cast<UceDistributor*>(d); }

void countStat(int (cUceStatistics::*add)())
{
    if (UceStatistics != nullptr) (UceStatistics->*add)();
}

// The per-call timers of the first half: A's set-up acknowledgement and address complete.
void startCallTimer(eUceEventID event, uceModelID_t owner)
{
    if (UceRWcontext->itsTimers().startVytTimer(owner, event, 0, 0) != 0)
        ITS_TRACE(2, "ITS(%s):state(%s): timer for event %d could not be started", itsCtx(), itsState(), event);
}
void stopCallTimer(eUceEventID event) { UceRWcontext->itsTimers().stopVytTimer(event); }

// The call ends here: the context goes, the state is idle.
void endCall(UceCallEvent* ev, UceDistributor* d)
{
    deleteItsContext(ev, d);
    newItsState(ItsIdle);
}

// A's release asks the associator to try A's next route.
bool asksReroute(const cUceRelease& rel)
{
    return (rel.m_existingMsgParameters & kParamReason) != 0 &&
           rel.m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP &&
           (rel.m_existingMsgParametersExt & kExt1ContactInfo) != 0 && rel.m_sipReRouteInd == kRerouteOnContact;
}

const cUceRelease* currentRelease()
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_RELEASE) return nullptr;
    return reinterpret_cast<const cUceRelease*>(UceCurrentMsg);
}

// A's release acknowledged: the reroute mark cleared, RELEASEACK (reason 18), call deleted.
void acknowledgeAndEnd(UceCallEvent* ev, UceDistributor* d)
{
    UceRWcontext->clearStatusIndication3(kInd3ARerouteMark);
    countStat(&cUceStatistics::addNumFwdRelease);
    sendUceReleaseAckMsg(ev, d, kReasonNone);
    endCall(ev, d);
}

// Traces whether a message's protocol data carry a JSON object, and its bytes.
void traceJson(const cUcePduInfo& pdu, const char* found, const char* missing)
{
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    if (pdu.getTLV(cUcePduInfo::PDU_JSON_OBJECT, &length, &data) != 0) {
        ITS_TRACE(5, "%s", missing);
        return;
    }
    ITS_TRACE(5, "%s", found);
    quvTraceHexRtt(globalCallTrace_id, 512, 4500, 1, data, static_cast<int>(length));
}
}  // namespace

void traceSetupJson(const cUceSetup& setup, const char* found, const char* notRead, const char* present,
                    const char* absent)
{
    if ((setup.m_existingMsgParameters & UCE_MSGPARAM_JSON_OBJECT) == 0 || setup.m_jsonInPdu == 0) {
        ITS_TRACE(5, "%s", absent);
        return;
    }
    ITS_TRACE(5, "%s", present);
    traceJson(setup.m_pduInfo, found, notRead);
}

int handleItsUce3pccLateException(UceCallEvent* ev, UceDistributor* d)
{
    countStat(&cUceStatistics::addNumCallsAbortDueToMiscError);
    countStat(&cUceStatistics::addNumFwdRelease);
    ITS_TRACE(2, "%s ITS: handleItsUce3pccLateException", "LVL1:");
    sendUceReleaseMsgFwd(ev, d, kReasonNone);
    startItsTimer(ITS_TIMER_RELEASE);
    newItsState(ItsWaitReleaseAck);
    return 0;
}

namespace its
{
int i_HandleItsUceSetupRequest_3pcc(void* e, void* dp)
{
    UceDistributor* d = distributorOf(dp);
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        ITS_TRACE(2, "%s ITS(%s): state(%s):  Processing UceSetupRequest event.  Failed to get SETUP message.", "LVL1:",
                  itsCtx(), itsState());
        return 1;
    }
    traceSetupJson(*setup, "ITS: JSON Object in SETUP Request Message is:",
                   "Could not get the JSON object from SETUP Request", "JSON Object is in the SETUP Request",
                   "JSON Object is NOT in the SETUP Request");
    if ((setup->m_3pccIndicator & UCE_3PCC_INDICATOR_SETUPACK_WANTED) != 0) sendSetupAckToApp();
    ctx->set3pccCallType(setup->m_3pccCallType);
    setup->m_3pccIndicator |= UCE_3PCC_INDICATOR_A_SIDE;
    ITS_TRACE(5, "ITS: UCE_3PCC_INDICATOR_A_SIDE set for 3PCC");
    saveSignalingManagerType();
    ITS_TRACE(5, "ITS(%s): state(%s):  Processing UceSetupRequest event.  For 3PCC FSM, call_type=%d,IndicatorBitmap=:%d",
              itsCtx(), itsState(), ctx->get3pccCallType(), setup->m_3pccIndicator);
    if (rewriteSetupRequestForA(setup) != 0) {
        ITS_TRACE(2, "%s ITS(%s): state(%s):  Processing UceSetupRequest event.  Failed to get memory for SETUP message",
                  "LVL1:", itsCtx(), itsState());
        // The requester is told at once (temporary failure) and the call
        // goes, rather than being left to the context audit.
        sendReleaseToApp(kReasonNormal, kCauseTemporaryFailure);
        countStat(&cUceStatistics::addNumCallsAbortDueToMiscError);
        endCall(callEvent(e), d);
        return 1;
    }
    sendUceEventToModels(callEvent(e), d, EvUCESetupRequest, 3);
    ITS_TRACE(5, "ITS(%s):state(%s):  3PCC sendUceSetupRequestEvent to AS", itsCtx(), itsState());
    return 0;
}

int i_HandleItsUceSetup_3pcc(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    // The call waits for A's SETUPACK before the SETUP leaves, and a stored
    // call is written so: a process killed just after the SETUP of A's next
    // route (asked for by A's release) leaves a call that takes the new A
    // leg's SETUPACK, not the call as it was before.
    const int32_t stateBefore = UceRWcontext->getITSstate();
    startCallTimer(EvUCEAddrPendTimeout, ev->get_owner_model_id());
    startCallTimer(EvUCESetupAckTimeout, ev->get_owner_model_id());
    newItsState(ItsWaitSetupAck);
    d->get_cntx_handler()->storeBeforeNewLeg();
    if (sendItsUceSetupMsg(ev, d) != 0) {
        stopCallTimer(EvUCESetupAckTimeout);
        stopCallTimer(EvUCEAddrPendTimeout);
        UceRWcontext->setITSstate(stateBefore);
        sendItsUceReleaseBEvent(ev, d);
        return 0;
    }
    ITS_TRACE(5, "ITS(%s):state(%s): 3PCC sendUceSetup Msg to SM(%d:%d)", itsCtx(), itsState(),
              UceRWcontext->getLegSignalingManagerType(0), UceRWcontext->getLegSignalingManagerType(1));
    return 0;
}

int wsa_HandleItsUceSetupAck_3pcc(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    ITS_TRACE(5, "ITS(%s): state(%s): Processing UceSetupAck event for 3PCC FSM.", itsCtx(), itsState());
    UceRWcontext->setStatusIndication(kIndASetupAcked);
    stopCallTimer(EvUCESetupAckTimeout);
    if (storeItsSetupAckData() == 0 && sendItsUceSetupConfirmMsg(ev, d) == 0) {
        newItsState(ItsWaitAddrComplete);
        UceRWcontext->setASstate(0);
        return 0;
    }
    stopCallTimer(EvUCEAddrPendTimeout);
    storeInternalReleaseMsg(kReasonSetupAckFailed, kCauseTemporaryFailure, -1);
    return handleItsUce3pccLateException(ev, d);
}

int wsa_HandleItsUceSetupAckTimeout_3pcc(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    ITS_TRACE(5, "ITS(%s): state(%s): Processing SetupAckTimeout event for 3PCC FSM.", itsCtx(), itsState());
    UceRWcontext->itsTimers().clearVytTimer(EvUCESetupAckTimeout);
    stopCallTimer(EvUCEAddrPendTimeout);
    sendUceReleaseMsg(ev, d);
    countStat(&cUceStatistics::addNumCallsAbortDueToMiscError);
    endCall(ev, d);
    return 0;
}

int wac_HandleItsUceAddrCompl_3pcc(void*, void*)
{
    ITS_TRACE(5, "ITS: State(%s):  %s -- Processing UceAddrCompl event for originating FSM", itsState(),
              "wac_HandleItsUceAddrCompl_3pcc");
    stopCallTimer(EvUCEAddrPendTimeout);
    newItsState(ItsWaitAnswer);
    return 0;
}

int handleItsUceMediaInfoA_3pcc(void* e, void* dp)
{
    storeMediaInfoMsgData_ITS(callEvent(e), distributorOf(dp));
    return 0;
}

int handleItsUceIgnoreEvent_3pcc(void*, void*) { return 0; }

int handleItsUceMWCInfoA_3pcc(void* e, void*)
{
    int32_t type = 0;
    std::memcpy(&type, callEvent(e)->read_data() + offsetof(sUceMWCInfo, m_multiWayCallInfoType), sizeof type);
    if (type == UCE_MWCI_SIP_NOTIFY_EVENT_RESP)
        ITS_TRACE(5, "ITS(%s):  handleItsUceMWCInfoA_3pcc received MWCI(SipNotifyEventResp).  Ignoring.", itsCtx());
    else
        ITS_TRACE(3, "ITS(%s):  handleItsUceMWCInfoA_3pcc received unexpected MWCInfoA", itsCtx());
    return 0;
}

int handleItsUceMWCInfoB_3pcc(void* e, void*)
{
    UceCallEvent* ev = callEvent(e);
    int32_t type = 0;
    std::memcpy(&type, ev->read_data() + offsetof(sUceMWCInfo, m_multiWayCallInfoType), sizeof type);
    if (type != UCE_MWCI_SIP_NOTIFY_EVENT_REQ) {
        ITS_TRACE(3, "ITS(%s):  handleItsUceMWCInfoB_3pcc received unexpected MWCInfoB.  Ignoring.", itsCtx());
        return 0;
    }
    ITS_TRACE(5, "ITS(%s):  handleItsUceMWCInfoB_3pcc", itsCtx());
    ITS_TRACE(5, "ITS(%s): multiWayCallInfoType %d received.  Sending to SM-A.", itsCtx(), type);
    static cUceMultiWayCallInfo out;
    uceZero(out);
    uceFillLegHeader(out, UCE_MSGTYPE_MWC_INFO, 0, UceRWcontext->getASideCallInfo());
    std::memcpy(&out.m_info, ev->read_data(), kMwciBody);
    // The services already run for the event are not passed on.
    out.m_info.m_processedServices = 0;
    const char* alias = UceRWcontext->getLegSignalingManagerAlias(0);
    if (uceSendToAlias(alias, &out, sizeof out, "UceMwcInfo", "src/uceIts3PccFsm", 2) != 0) {
        ++gItsCounts.refusedSends;
        ITS_TRACE(2, "ITS(%s):  Error sending MWCI message to SM-A %s. errno: %d", itsCtx(), alias, ___VytErrno);
        return 0;
    }
    ITS_TRACE(5, "ITS:  Send MwcInfo msg to ctx=%s, cs=%d, alias=%s", ctxToStr(out.m_destContext), out.m_callSide,
              alias);
    return 0;
}

int handleItsUceReleaseA_3pcc(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    ITS_TRACE(5, "ITS(%s): state(%s): Processing ReleaseA Event for 3PCC FSM.", itsCtx(), itsState());
    stopCallTimer(EvUCESetupAckTimeout);
    stopCallTimer(EvUCEAddrPendTimeout);
    saveReleaseMsg(ev, d);
    const cUceRelease* rel = currentRelease();
    if (rel != nullptr && asksReroute(*rel)) {
        UceRWcontext->setStatusIndication3(kInd3ARerouteMark);
        sendUceReleaseRequestAEvent(ev, d);
        UceRWcontext->setITSstate(ItsIdle);
        return 0;
    }
    acknowledgeAndEnd(ev, d);
    return 0;
}

int handleReleaseA_setup_3pcc(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    ITS_TRACE(5, "ITS(%s): state(%s): Processing ReleaseA Event for 3PCC FSM.", itsCtx(), itsState());
    stopCallTimer(EvUCESetupAckTimeout);
    stopCallTimer(EvUCEAddrPendTimeout);
    saveReleaseMsg(ev, d);
    acknowledgeAndEnd(ev, d);
    return 0;
}

int wa_HandleItsUceReleaseS_3pcc(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    ITS_TRACE(5, "ITS(%s): state(%s): Processing ReleaseS event for 3PCC FSM.", itsCtx(), itsState());
    static cUceRelease rel;
    uceRenew(rel);
    std::memcpy(reinterpret_cast<uint8_t*>(&rel) + sizeof(cUceBaseMsg), ev->read_data(),
                cUceRelease::kPduLengthOffset - sizeof(cUceBaseMsg));
    rel.m_messageId = UCE_MSGTYPE_RELEASE;
    rel.m_pduLength = 0;
    UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
    stopCallTimer(EvUCEAddrPendTimeout);
    countStat(&cUceStatistics::addNumFwdRelease);
    sendUceReleaseMsgFwd(ev, d, kReasonNone);
    startItsTimer(ITS_TIMER_RELEASE);
    newItsState(ItsWaitReleaseAck);
    return 0;
}

int i_HandleItsUceReleaseB_3pcc(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    const bool heldForReroute = UceRWcontext->checkStatusIndication3(kInd3ARerouteMark);
    if (heldForReroute) UceRWcontext->clearStatusIndication3(kInd3ARerouteMark);
    sendUceReleaseAckAEvent(ev, d);
    if (heldForReroute) {
        countStat(&cUceStatistics::addNumFwdRelease);
        sendUceReleaseAckMsg(ev, d, kReasonNone);
    }
    if (UceRWcontext->getITSstate() == ItsWaitReleaseAck) cancelItsTimer(ITS_TIMER_RELEASE);
    endCall(ev, d);
    return 0;
}

int wra_HandleItsUceReleaseAckA_3pcc(void* e, void* dp)
{
    ITS_TRACE(5, "ITS(%s): state(%s): Processing ReleaseAck Event for 3PCC FSM.", itsCtx(), itsState());
    cancelItsTimer(ITS_TIMER_RELEASE);
    endCall(callEvent(e), distributorOf(dp));
    return 0;
}

int wra_HandleItsUceReleaseAckTimeout_3pcc(void* e, void* dp)
{
    clearItsTimer(ITS_TIMER_RELEASE);
    endCall(callEvent(e), distributorOf(dp));
    return 0;
}

int handleItsUceUnexpected_3pcc(void*, void*)
{
    ITS_TRACE(3, "ITS:  Received Unexpected event in state=%s", itsState());
    return 0;
}
}  // namespace its

namespace {
constexpr sStateEvent UceItsIdleTbl_3pcc[] = {
    {EvUCESetupRequest, its::i_HandleItsUceSetupRequest_3pcc},
    {EvUCESetupCommon, its::i_HandleItsUceSetup_3pcc},
    {EvUCEReleaseB, its::i_HandleItsUceReleaseB_3pcc},
    {kDefaultEvent, its::handleItsUceUnexpected_3pcc},
};
constexpr sStateEvent UceItsWaitSetupAckTbl_3pcc[] = {
    {EvUCESetupAck, its::wsa_HandleItsUceSetupAck_3pcc},
    {EvUCESetupAckTimeout, its::wsa_HandleItsUceSetupAckTimeout_3pcc},
    {EvUCEReleaseA, its::handleItsUceReleaseA_3pcc},
    {kDefaultEvent, its::handleItsUceUnexpected_3pcc},
};
constexpr sStateEvent UceItsWaitAddrCompleteTbl_3pcc[] = {
    {EvUCEAddrCompl, its::wac_HandleItsUceAddrCompl_3pcc},
    {EvUCEAnswer, its::wa_HandleItsUceAnswer_3pcc},
    {EvUCEMediaInfoA, its::handleItsUceMediaInfoA_3pcc},
    {EvUCEProgressA, its::handleItsUceIgnoreEvent_3pcc},
    {EvUCEReleaseA, its::handleItsUceReleaseA_3pcc},
    {EvUCEReleaseS, its::wa_HandleItsUceReleaseS_3pcc},
    {kDefaultEvent, its::handleItsUceUnexpected_3pcc},
};
constexpr sStateEvent UceItsWaitAnswerTbl_3pcc[] = {
    {EvUCEAnswer, its::wa_HandleItsUceAnswer_3pcc},
    {EvUCEMediaInfoA, its::handleItsUceMediaInfoA_3pcc},
    {EvUCEMWCInfoA, its::handleItsUceMWCInfoA_3pcc},
    {EvUCEMWCInfoB, its::handleItsUceMWCInfoB_3pcc},
    {EvUCEProgressA, its::handleItsUceIgnoreEvent_3pcc},
    {EvUCEReleaseA, its::handleReleaseA_setup_3pcc},
    {EvUCEReleaseS, its::wa_HandleItsUceReleaseS_3pcc},
    {kDefaultEvent, its::handleItsUceUnexpected_3pcc},
};
constexpr sStateEvent UceItsWaitReleaseAckTbl_3pcc[] = {
    {EvUCEReleaseAckA, its::wra_HandleItsUceReleaseAckA_3pcc},
    {EvUCEReleaseTimeout, its::wra_HandleItsUceReleaseAckTimeout_3pcc},
    {EvUCEProgressA, its::handleItsUceIgnoreEvent_3pcc},
    {EvUCEReleaseB, its::i_HandleItsUceReleaseB_3pcc},
    {EvUCEReleaseA, its::i_HandleItsUceReleaseB_3pcc},
    {kDefaultEvent, its::handleItsUceUnexpected_3pcc},
};
constexpr sStateEvent ItsStateTable3pcc[] = {
    {ItsIdle, UceItsIdleTbl_3pcc},
    {ItsWaitSetupAck, UceItsWaitSetupAckTbl_3pcc},
    {ItsWaitAddrComplete, UceItsWaitAddrCompleteTbl_3pcc},
    {ItsWaitAnswer, UceItsWaitAnswerTbl_3pcc},
    {ItsWaitReleaseAck, UceItsWaitReleaseAckTbl_3pcc},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
static_assert(stateTableIsValid(ItsStateTable3pcc, kDefaultEvent));

// No hook, as every machine of the engine: a state without a row runs nothing.
const cStateEventMachine its3pccFSM(ItsStateTable3pcc, "UCE: ITS 3PCC FSM", kDefaultEvent);
}  // namespace

int runIts3pccFSM(UceCallEvent* event, UceDistributor* distributor)
{
    return its3pccFSM.exe(UceRWcontext->getITSstate(), event->get_event_id(), event, distributor);
}
