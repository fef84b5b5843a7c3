// The outgoing half-call model, its machine and its handlers: set-up and
// set-up acknowledgement, address complete and answer from B, and the
// release of the B side.
#include "UceOtsModel.h"
#include "UceLegMsg.h"
#include "UceOtsHandlers.h"
#include "UceDistributor.h"

#include <cstdio>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "UceCtxTimerData.h"
#include "UceEnumNames.h"
#include "SvcCallServices.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "XlaCallTypes.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceAsCdr.h"
#include "UceBuffMsgList.h"
#include "UceProgress.h"
#include "cSdpNegotiator.h"
#include "UceTrace.h"
#include "cStateEventMachine.h"
#include "cUceRWCallContext.h"

#define OTS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

sOtsCounts gOtsCounts;

namespace {
constexpr int kDefaultEvent = EvUCEUnexpected;
constexpr int32_t kOtsModel = 2;
constexpr int32_t kReasonNone = UCE_RELEASE_REASON_NONE;
constexpr int32_t kReasonTimeout = 2;
constexpr int32_t kCauseTemporaryFailure = 41;
constexpr int32_t kCauseNoAnswer = 102;
constexpr uint64_t kAcmSubscriberIps = 1ull << 34;     // ADDRCOMPL: the subscriber's addresses are present
constexpr uint64_t kAnswerSubscriberIps = 1ull << 31;  // ANSWER: the same
constexpr uint64_t kTieThrowback = 0x2000000000000ull;
constexpr uint64_t kSecurityKeyUsed = 0x2;
constexpr uint64_t kInd2TransferredCall = 0x8;
constexpr uint64_t kInd2MsSentMwciRedirectA = 0x1000;
constexpr uint64_t kInd2RedirectionForMsCircuit = 0x400000000ull;
constexpr uint64_t kInd2KeepUnregistered = 0x2000000000000ull;
constexpr uint64_t kInd3SdpAnswerPending = 0x400;
constexpr uint64_t kInd3SubUnregistered = 0x800;
constexpr uint64_t kInd4EsrpPassThrough = 0x80000000ull;  // the called party passes through an ESRP unchanged
constexpr uint64_t kInd3CacRestriction = 0x20000;
constexpr uint64_t kInd3WanFailure = 0x40000000;
constexpr int32_t kCauseSubscriberAbsent = 20;
constexpr int32_t kCauseNotAcceptable = 65;
constexpr uint64_t kCallAnswered = 0x40;
constexpr uint64_t kAddrPendExpired = 0x10000000;
constexpr uint32_t kEventSmTypeOffset = 40;  // the release's signalling-manager kind (message offset 112)
constexpr uint32_t kEventReasonOffset = 44;  // the release's reason (message offset 116)
constexpr int32_t kCauseSdpIncomplete = 47;
constexpr uint64_t kExt2ApplicationData = 1ull << 32;
constexpr uint64_t kPhantomAddrCompl = 0x100000000000ull;
constexpr uint64_t k302ForCfda = 0x800000;
constexpr uint32_t kAcmCopy = 7360;

const char* ctxName() { return ctxToStr(UceCurrCtxname); }
UceCallEvent* callEvent(void* e) { return static_cast<UceCallEvent*>(e); }
UceDistributor* distributorOf(void* d) { return static_cast<UceDistributor*>(d); }
cUceCtxTimerData& timers() { return UceRWcontext->otsTimers(); }

int startTimer(eUceEventID event) { return timers().startVytTimer(kOtsModel, event, 0, 0); }

// Whether a time-out event is the expiry of the timer the call's slot holds
// for it (the expired timer's id comes first in the event's data). A timer
// whose cancel died with a killed engine process can still expire after the
// slot was cleared or given a newer timer of the same event: that expiry is
// dropped, as one that comes after its event was handled.
bool heldTimerExpired(UceCallEvent* ev, eUceEventID event)
{
    VytTmTimerId expired{};
    std::memcpy(&expired, static_cast<const UceCallEvent*>(ev)->get_data(), sizeof expired);
    VytTmTimerId held{};
    if (timers().getTimerEvent(event, held) == 0 && std::memcmp(&held, &expired, sizeof held) == 0) return true;
    OTS_TRACE(3, "OTS(%s): Discarding timer msg, event already processed.", ctxName());
    return false;
}

// B alerted or answered: a subscriber's addresses go into the call's record
// when B's message carries them (presence bit `subscriberIps`) and the call
// is authorised on the subscriber. Answers the buffered outgoing SETUP, or
// null when the call keeps none.
cUceSetup* takeSubscriberIps(uint64_t subscriberIps)
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return nullptr;
    uint64_t params = 0;
    if (UceCurrentMsg != nullptr && UceCurrentMsglen >= sizeof(cUceBaseMsg) + sizeof params)
        std::memcpy(&params, reinterpret_cast<const uint8_t*>(UceCurrentMsg) + sizeof(cUceBaseMsg), sizeof params);
    if ((params & subscriberIps) != 0 && setup->m_accountAuth == XLA::XLA_AUTH_SVC_BASED_ON_SUBS)
        setCDRSubscriberIPAdddrs();
    return setup;
}

// The SETUP's application data is not wanted once B alerts or answers
// first: the subscriber's addresses are taken and the data dropped.
void removeApplicationData(uint64_t subscriberIps)
{
    cUceSetup* setup = takeSubscriberIps(subscriberIps);
    if (setup == nullptr) return;
    setup->m_existingMsgParametersExt2 &= ~kExt2ApplicationData;
    OTS_TRACE(5, "OTS: Removed ApplicationData from Setup message");
}

// The trunk group and member B's ADDRCOMPL or ANSWER names go into the
// call's record.
template <typename T>
void takeTrunkGroup(const char* handler)
{
    if (UceCurrentMsg == nullptr || UceCurrentMsglen < T::kPduOffset) return;
    const T& msg = *reinterpret_cast<const T*>(UceCurrentMsg);
    if ((msg.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_XCHANNEL) != UCE_MSGPARAM_EXT2_XCHANNEL) return;
    UscCDR& cdr = UceRWcontext->getCDR();
    cdr.m_calledTrunkGroupID = msg.m_xChannelTrunk;
    cdr.m_calledTrunkGroupMemID = msg.m_xChannelBChannel;
    OTS_TRACE(5, "OTS (%s): %s: Set m_calledTrunkGroupID(%d) m_calledTrunkGroupMemID(%d)", ctxName(), handler,
              cdr.m_calledTrunkGroupID, cdr.m_calledTrunkGroupMemID);
}

// The B side's part is over: the associator hears it and the OTS is idle.
int closeWithAssociator(UceCallEvent* ev, UceDistributor* d)
{
    sendOtsUceReleaseBAckEvent(ev, d);
    newOtsState(OtsIdle);
    return 0;
}

// The RELEASE (reason 18) to the B side and the wait for its acknowledgement.
int releaseBSide(UceCallEvent* ev, UceDistributor* d)
{
    sendOtsUceReleaseMsg(ev, d, kReasonNone);
    startTimer(EvUCEReleaseTimeout);
    newOtsState(OtsWaitReleaseAckB);
    return 0;
}

// The OTS gives the call up: the associator releases it.
// Raises `id` for `owner` with `size` bytes of `data`; a lost raise is traced and counted.
void raiseOts(UceDistributor* d, eUceEventID id, uceModelID_t owner, const void* data, std::size_t size)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(id);
    h->set_owner_model_id(owner);
    h->write_data(0, data, static_cast<uint32_t>(size));
    if (h.raise_event_on_distr(d) != 0) {
        ++gOtsCounts.lostRaises;
        OTS_TRACE(2, "OTS(%s): event %s could not be raised", ctxName(), eventIdToStr(id));
    }
}

// The multi-way call information kept before B's SETUPACK goes to this
// model again, in arrival order; the kept messages stay in the call.
void replaySavedMwcInfo(UceDistributor* d)
{
    cUceBuffMsgList* saved = UceRWcontext->getSavedMsgs();
    if (saved == nullptr || saved->getMsgCount() == 0) {
        OTS_TRACE(5, "OTS: There are NO buffered messages");
        return;
    }
    OTS_TRACE(5, "OTS: There are buffered messages, count=%d", saved->getMsgCount());
    cUceBaseMsg* msg = nullptr;
    for (int rc = saved->getFirstMsgWithId(msg, UCE_MSGTYPE_MWC_INFO); rc == 0; rc = saved->getNextMsgWithId(msg)) {
        const auto* mwci = reinterpret_cast<const cUceMultiWayCallInfo*>(msg);
        raiseOts(d, EvUCEMWCInfoA, kOtsModel, &mwci->m_info, sizeof mwci->m_info);
    }
}

int giveUp(UceCallEvent* ev, UceDistributor* d, int32_t reason, int32_t cause, int nextState)
{
    storeInternalReleaseMsg(reason, cause, -1);
    sendOtsUceReleaseRequestBEvent(ev, d, reason);
    newOtsState(nextState);
    return 1;
}

// The release reason of the RELEASE being processed: true with it when the
// message carries one.
bool currentReleaseReason(int32_t& reason)
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_RELEASE ||
        UceCurrentMsglen < cUceRelease::kPduLengthOffset)
        return false;
    const auto* rel = reinterpret_cast<const cUceRelease*>(UceCurrentMsg);
    if ((rel->m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) == 0) return false;
    reason = rel->m_internalReleaseReason;
    return true;
}

bool currentIsRelease()
{
    return UceCurrentMsg != nullptr && (UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE ||
                                        UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASEACK);
}

int handleOtsUCEUnexpected(void* e, void*)
{
    const eUceEventID id = callEvent(e)->get_event_id();
    switch (id) {
    case EvUCEAddAccessTimeout:
    case EvUCEReleaseAccessTimeout:
    case EvUCEReleaseTimeout:
    case EvUCESetupAckTimeout:
    case EvUCEAddrPendTimeout:
        OTS_TRACE(3, "OTS(%s): Discarding timer msg, event already processed.", ctxName());
        break;
    default:
        OTS_TRACE(3, "OTS(%s): Unexpected Event %s recieved from Distributor: in state: %s", ctxName(),
                  eventIdToStr(id), otsStateToStr(UceRWcontext->getOTSstate()));
        break;
    }
    return 0;
}

// A message of B's half call while this model is idle: the model never
// sent (or never kept) a set-up to B, as when the engine process that sent
// it ended before the context was stored. Nothing here will ever end that
// half call, so B's side is told to release it.
bool fromHalfCallOfB(eUceEventID id)
{
    switch (id) {
    case EvUCESetupAck:
    case EvUCEAddrCompl:
    case EvUCEAnswer:
    case EvUCEProgressB:
    case EvUCEMediaInfoB:
    case EvUCEFacilityB:
    case EvUCEMWCInfoB:
    case EvUCEInformationB: return true;
    default: return false;
    }
}

int oi_HandleOtsUceUnexpected_o(void* e, void* dp)
{
    const eUceEventID id = callEvent(e)->get_event_id();
    if (!fromHalfCallOfB(id) || dp == nullptr || UceCurrentMsg == nullptr)
        return handleOtsUCEUnexpected(e, dp);
    OTS_TRACE(2, "%s OTS(%s): %s from a half call of B never set up here: B is released", "LVL1:", ctxName(),
              eventIdToStr(id));
    ++gOtsCounts.strayHalfCallsOfB;
    distributorOf(dp)->get_message_mgr()->releaseSender(kCauseTemporaryFailure);
    return 0;
}

// A message of B's half call other than its SETUPACK while the SETUPACK is
// still awaited: B sends its SETUPACK first, so the SETUPACK went to an
// engine process that was killed and was lost with it. Without it this
// model can neither go on with B nor ever release it (it does not know B's
// half call), while B's side may have answered. B's side is told to
// release its half call now; the SETUPACK's supervision then ends this
// side as it does when B never answers.
int owsa_HandleOtsUceUnexpected_o(void* e, void* dp)
{
    const eUceEventID id = callEvent(e)->get_event_id();
    if (id == EvUCESetupAck || !fromHalfCallOfB(id) || dp == nullptr || UceCurrentMsg == nullptr)
        return handleOtsUCEUnexpected(e, dp);
    OTS_TRACE(2, "%s OTS(%s): %s of B before its SETUPACK, which was lost: B is released", "LVL1:", ctxName(),
              eventIdToStr(id));
    ++gOtsCounts.strayHalfCallsOfB;
    distributorOf(dp)->get_message_mgr()->releaseSender(kCauseTemporaryFailure);
    return 0;
}

int oi_HandleOtsUceSetup_o(UceCallEvent* ev, UceDistributor* d)
{
    OTS_TRACE(5, "OTS(%s): oi_HandleOtsUceSetup_o Processing UceSetup event. for orig FSM", ctxName());
    UceRWcontext->setCallType(0);
    // The call waits for the new B side's SETUPACK before the SETUP leaves,
    // and a stored call is written so: a process killed just after the
    // SETUP (a reroute inside a release, say) leaves a call that takes the
    // new B side's SETUPACK and supervises it, not the call as it was before.
    startTimer(EvUCEAddrPendTimeout);
    startTimer(EvUCESetupAckTimeout);
    newOtsState(OtsWaitSetupAck);
    d->get_cntx_handler()->storeBeforeNewLeg();
    if (sendOtsUceSetupMsg(ev, d) != 0) {
        timers().stopVytTimer(EvUCESetupAckTimeout);
        timers().stopVytTimer(EvUCEAddrPendTimeout);
        giveUp(ev, d, kReasonNone, kCauseTemporaryFailure, OtsWaitReleaseB2);
        OTS_TRACE(2, "%s OTS(%s): sendOtsUceSetupMsg failed", "LVL1:", ctxName());
        return 1;
    }
    return 0;
}

}  // namespace

int ots::oi_HandleOtsUceSetup_o_common(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    OTS_TRACE(5, "OTS(%s):  oi_HandleOtsUceSetup_o_common", ctxName());
    OTS_TRACE(5, "OTS:  Clearing TIE_THROWBACK flag");
    cUceRWCallContext* ctx = UceRWcontext;
    UceDistributor* d = distributorOf(dp);
    ctx->clearStatusIndication(kTieThrowback);
    const bool keyUsed = ctx->checkStatusIndication2(kSecurityKeyUsed);
    const bool msCircuit = ctx->checkStatusIndication2(kInd2RedirectionForMsCircuit);
    // The media server leaves a call whose A-side offer goes to a new B side.
    bool msReleased = false;
    if (ctx->isMediaServerActive() &&
        ((keyUsed && !ctx->checkStatusIndication2(kInd2TransferredCall)) || msCircuit)) {
        OTS_TRACE(5, "OTS(%s): Raising mediaserver release to release media server", ctxName());
        otsReleaseMediaServer(d, {4, 18, 22}, 0);
        msReleased = true;
    }
    if (keyUsed || msCircuit) {
        const int32_t aKind = ctx->getLegSignalingManagerType(0);
        if (ctx->checkStatusIndication2(kInd2TransferredCall) && !msCircuit) {
            OTS_TRACE(5, "OTS:  This is a transferred call.  Do not raise MWCI_REDIRECTION.");
        } else if (aKind == UCE_CLCC_SM || aKind == UCE_SRS_SM) {
            ctx->clearStatusIndication2(kSecurityKeyUsed);
            OTS_TRACE(5, "OTS:  A-Side SM is SRS or CLCC. MWCI_REDIRECTION is NOT expected here.");
        } else if (ctx->checkStatusIndication3(kInd3SdpAnswerPending)) {
            OTS_TRACE(5, "OTS:  A-SIDE SM is waiting for an SDP Answer. Do not raise MWCI_REDIRECTION.");
        } else if (ctx->checkStatusIndication3(kInd3CacRestriction | kInd3WanFailure)) {
            OTS_TRACE(5, "OTS:  CAC Restriction or WAN Failure from MLHG. Do not raise MWCI_REDIRECTION.");
            ctx->clearStatusIndication3(kInd3CacRestriction | kInd3WanFailure);
        } else {
            // The A side's offer was used towards another B side: the SETUP
            // waits for a new offer from A.
            OTS_TRACE(5, "OTS: Raising MWCI_REDIRECTION event to ITS to get new SDP Offer, SECURITY_KEY_USED (%d), UCE_IND2_REDIRECTION_FOR_MS_CIRCUIT(%d)",
                      keyUsed ? 1 : 0, msCircuit ? 1 : 0);
            if (msReleased && ctx->checkStatusIndication2(kInd2MsSentMwciRedirectA)) {
                // The media server asked A for the offer already: one request is enough.
                OTS_TRACE(5, "OTS:  MWCI_REDIRECTION is pending from MS svc. Do not raise a new one. Wait for the existing redirection");
                ctx->clearStatusIndication2(kInd2MsSentMwciRedirectA);
                OTS_TRACE(5, "OTS:  UCE_IND2_MS_SENT_MWCI_REDIRECT_A cleared");
            } else {
                static sUceMWCInfo redirection;
                std::memset(static_cast<void*>(&redirection), 0, sizeof redirection);
                redirection.m_multiWayCallInfoType = UCE_MWCI_REDIRECTION;
                raiseOts(d, EvUCEMWCInfoB, 1, &redirection, sizeof redirection);
            }
            ctx->clearStatusIndication2(kInd2RedirectionForMsCircuit);
            ctx->setSetupWaitingForOffer(true);
            ctx->clearSdpNegotiator(1);
            OTS_TRACE(5, "OTS:  Set timer EvUCERedirectionTimer");
            startTimer(EvUCERedirectionTimer);
            return 0;
        }
    }
    if (ctx->checkStatusIndication4(kInd4EsrpPassThrough)) svcUtility::E911ESRPsetPassThroughCalledParty();
    if (ctx->checkStatusIndication3(kInd3SubUnregistered) && !ctx->checkStatusIndication2(kInd2KeepUnregistered)) {
        OTS_TRACE(2, "OTS (%s)  Unregistered EP, no services to allow further routing", ctxName());
        sendOtsUceReleaseRequestBEvent(ev, d, kReasonNone);
        const XLA::XlaCallInfo* info = ctx->getCallInfo();
        int32_t cause = kCauseTemporaryFailure;
        if (info != nullptr && info->m_homeDn == 1) {
            OTS_TRACE(5, "OTS: called DN is homed on switch");
            cause = kCauseSubscriberAbsent;
        } else if (info != nullptr) {
            OTS_TRACE(5, "OTS: called DN is not homed on switch. ");
        } else {
            OTS_TRACE(5, "OTS: called DN is not homed on switch. pCallInfo is NULL");
        }
        storeInternalReleaseMsg(kReasonNone, cause, -1);
        newOtsState(OtsWaitReleaseB2);
        return 1;
    }
    ctx->setOTSRelCount(3);
    int32_t type = 0;
    std::memcpy(&type, static_cast<const UceCallEvent*>(ev)->get_data(), sizeof type);
    if (type != 0) {
        OTS_TRACE(2, "%s OTS(%s): setupType = INVALID (%d)", "LVL1:", ctxName(), type);
        return 1;
    }
    OTS_TRACE(5, "OTS(%s): setupType = UceSetup", ctxName());
    return oi_HandleOtsUceSetup_o(ev, d);
}

namespace {

int owsa_HandleUceSetupAck_o(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    timers().stopVytTimer(EvUCESetupAckTimeout);
    storeSetupAckData();
    UceRWcontext->setCallType(0);
    newOtsState(OtsWaitAddrCompl);
    // Once B has its SETUPCONFIRM it sends its progress and answer to this
    // call only. The stored call knows B's half call before the SETUPCONFIRM
    // leaves: a process killed in between would otherwise leave a call
    // still waiting for the SETUPACK, which can release A but never B.
    d->get_cntx_handler()->storeNow();
    if (sendOtsUceSetupConfirmMsg(ev, d) != 0) {
        giveUp(ev, d, kReasonNone, kCauseTemporaryFailure, OtsWaitReleaseBSide);
        OTS_TRACE(2, "%s OTS(%s): sendOtsUceSetupConfirmMsg failed", "LVL1:", ctxName());
        return 1;
    }
    sendIngressProgress(d);
    replaySavedMwcInfo(d);
    return 0;
}

// Multi-way call information for B cannot go before B's SETUPACK: it is kept
// as a message in the call, to be replayed once B has acknowledged.
int owsa_HandleUceMWCInfoA_o(void* e, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cUceBuffMsgList* saved = ctx->getSavedMsgs();
    if (saved == nullptr) {
        OTS_TRACE(2, "OTS(%s): no local call data, UceMwcInfo for B dropped", ctxName());
        return 1;
    }
    static cUceMultiWayCallInfo msg;
    uceRenew(msg);
    msg.m_sourceContext = UceCurrCtxname;
    msg.m_sourceAliasName.set(My_alias_with_backup);
    msg.m_traceFlag = ctx->isCallTraceActive() ? 1 : 0;
    msg.m_traceId = ctx->getCallTraceId();
    msg.m_callSide = ctx->getBSideCallInfo();
    msg.m_info = callEvent(e)->data_as<sUceMWCInfo>();
    msg.m_info.m_existingMsgParameters |= 0x1;
    msg.m_info.m_processedServices = 0;
    msg.m_info.m_smType = ctx->getLegSignalingManagerType(0);
    if (saved->addMsg(reinterpret_cast<const cUceBaseMsg*>(&msg)) != 0) {
        OTS_TRACE(2, "OTS(%s): UceMwcInfo for B could not be kept, dropped", ctxName());
        return 1;
    }
    OTS_TRACE(5, "OTS:  Buffered UceMwcInfo msg to be sent when SETUPACK is received");
    return 0;
}

// The new offer A was asked for did not come in time: the call is released.
int handleOtsUceRedirectionTimerOut(void* e, void* dp)
{
    OTS_TRACE(3, "OTS(%s): state(%s):  handleOtsUceRedirectionTimerOut", ctxName(),
              otsStateToStr(UceRWcontext->getOTSstate()));
    timers().clearVytTimer(EvUCERedirectionTimer);
    sendOtsUceReleaseRequestSEvent(callEvent(e), distributorOf(dp), kReasonNone, false, kCauseTemporaryFailure, true);
    return 0;
}

// Before B is set up A's media request is refused; anything else is dropped.
int oi_HandleUceMWCInfoA(void* e, void* dp)
{
    OTS_TRACE(5, "OTS:  oi_HandleUceMWCInfoA");
    const sUceMWCInfo info = callEvent(e)->data_as<sUceMWCInfo>();
    if (info.m_multiWayCallInfoType == UCE_MWCI_MEDIA_INFO_REQ)
        svcUtility::sendMediaInfoNack(distributorOf(dp), 0, ePurposeHold, kCauseNotAcceptable, 488);
    return 0;
}

int owsa_HandleSetupAckTimeout_o(void* e, void* dp)
{
    if (!heldTimerExpired(callEvent(e), EvUCESetupAckTimeout)) return 0;
    OTS_TRACE(2, "%s OTS(%s): owsa_HandleSetupAckTimeout_o Processing SetupAckTimeout event for originating FSM.",
              "LVL1:", ctxName());
    timers().clearVytTimer(EvUCESetupAckTimeout);
    timers().stopVytTimer(EvUCEAddrPendTimeout);
    sendOtsSetupAckTimeoutVytEvent();
    giveUp(callEvent(e), distributorOf(dp), kReasonTimeout, kCauseTemporaryFailure, OtsWaitReleaseB2);
    return 0;
}

int owsa_HandleUceReleaseB_o(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    timers().stopVytTimer(EvUCESetupAckTimeout);
    timers().stopVytTimer(EvUCEAddrPendTimeout);
    storeReleaseMsg();
    storeReleaseMsgData();
    int32_t reason = 0;
    const bool hasReason = currentReleaseReason(reason);
    if (hasReason && (reason == UCE_RELEASE_REASON_BUSY || reason == UCE_RELEASE_REASON_REROUTE_ON_SIP)) {
        sendOtsUceReleaseRequestBEvent(ev, d, reason);
        newOtsState(OtsIdle);
        return 0;
    }
    if (!hasReason) OTS_TRACE(3, "OTS(%s): No release reason specified.", ctxName());
    sendOtsUceReleaseRequestBEvent(ev, d, kReasonNone);
    newOtsState(OtsWaitReleaseB);
    return 0;
}

int owac_HandleOtsUceAddrCompl_o(void* e, void* dp)
{
    timers().stopVytTimer(EvUCEAddrPendTimeout);
    cUceRWCallContext* ctx = UceRWcontext;
    removeApplicationData(kAcmSubscriberIps);
    takeTrunkGroup<cUceAddrCompl>("owac_HandleOtsUceAddrCompl_o");
    const bool currentIsAcm = UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_ADDRCOMPL;
    cUceBaseMsg* kept = nullptr;
    cUceBuffMsgList& list = ctx->getBuffMsgList();
    // The look-up also answers with the ADDRCOMPL being processed when none
    // is kept: a phantom mark without a kept phantom ends with it as well.
    if (list.getMsgWithId(kept, UCE_MSGTYPE_ADDRCOMPL) == 0 && kept != nullptr) {
        if (ctx->checkStatusIndication(kPhantomAddrCompl)) {
            // The phantom ADDRCOMPL kept earlier now goes to the associator.
            if (UceCurrentMsg != nullptr && kept != UceCurrentMsg)
                std::memcpy(UceCurrentMsg, kept, UceCurrentMsglen < kAcmCopy ? UceCurrentMsglen : kAcmCopy);
            list.deleteMsgWithId(UCE_MSGTYPE_ADDRCOMPL);
            ctx->clearStatusIndication(kPhantomAddrCompl);
            OTS_TRACE(5, "OTS(%s): Deleted the Address Complete message", ctxName());
            // The message is received with the length it uses, well short of
            // its class: the event type lies in its first part.
            if (UceCurrentMsg != nullptr &&
                UceCurrentMsglen >= offsetof(cUceAddrCompl, m_eventType) + sizeof(int32_t))
                reinterpret_cast<cUceAddrCompl*>(UceCurrentMsg)->m_eventType = 1;
            OTS_TRACE(5, "OTS: Reset the eventType to Ringing");
        } else if (currentIsAcm) {
            OTS_TRACE(5, "OTS: Address Complete is buffered, but not a Phantom one, so delete from buffer");
            list.deleteMsgWithId(UCE_MSGTYPE_ADDRCOMPL);
        } else {
            OTS_TRACE(5, "OTS: Addr CMP is buffered, but not a Phantom one. currentMsg is not Addr Cmp, so leave it buffered");
        }
    }
    storeAddrComplMsg();
    UceRWcontext->setStatusIndication2(kSecurityKeyUsed);
    sendOtsUceAddressCompleteEvent(callEvent(e), distributorOf(dp));
    newOtsState(OtsWaitAnswer);
    return 0;
}

int owac_HandleOtsAddrPendTimeout_o(void* e, void* dp)
{
    if (!heldTimerExpired(callEvent(e), EvUCEAddrPendTimeout)) return 0;
    OTS_TRACE(2, "%s OTS(%s): owac_HandleOtsAddrPendTimeout_o Processing AddrPendTimeout event for originating FSM.",
              "LVL1:", ctxName());
    timers().clearVytTimer(EvUCEAddrPendTimeout);
    sendOtsAddrPendTimeoutVytEvent();
    UceRWcontext->setStatusIndication(kAddrPendExpired);
    giveUp(callEvent(e), distributorOf(dp), kReasonTimeout, kCauseNoAnswer, OtsWaitReleaseBSide);
    return 0;
}

// The ANSWER kept and marked; its session data checked when `checkSdp`.
int answered(UceCallEvent* ev, UceDistributor* d, bool checkSdp, bool alerted, const char* handler)
{
    storeAnswerMsg(false);
    OTS_TRACE(5, "OTS(%s):  Setting CALL_ANSWERED", ctxName());
    UceRWcontext->setStatusIndication3(kCallAnswered);
    if (checkSdp && storeAnswerData() != 0) {
        giveUp(ev, d, kReasonNone, kCauseSdpIncomplete, OtsWaitReleaseBSide);
        OTS_TRACE(2, "%s OTS(%s): storeAnswerData failed", "LVL1:", ctxName());
        return 1;
    }
    // The call-data rows go once an alerted call is answered; an answer
    // without address complete leaves them to the release.
    if (alerted) otsRemoveCallData(handler);
    sendOtsUceAnswerEvent(ev, d);
    newOtsState(OtsStableCall);
    return 0;
}

int owac_HandleOtsUceAnswer_o(void* e, void* dp)
{
    OTS_TRACE(5, "OTS(%s): owac_HandleOtsUceAnswer_o Processing UceAnswer event for originating FSM.", ctxName());
    timers().stopVytTimer(EvUCEAddrPendTimeout);
    removeApplicationData(kAnswerSubscriberIps);
    takeTrunkGroup<cUceAnswer>("owac_HandleOtsUceAnswer_o");
    return answered(callEvent(e), distributorOf(dp), UceRWcontext->getLegSignalingManagerType(1) == UCE_SIP_SM,
                    false, "owac_HandleOtsUceAnswer_o");
}

int owa_HandleOtsUceAnswer_o(void* e, void* dp)
{
    OTS_TRACE(5, "OTS(%s): owa_HandleOtsUceAnswer_o Processing UceAnswer event for originating FSM.", ctxName());
    takeSubscriberIps(kAnswerSubscriberIps);
    UceRWcontext->clearStatusIndication3(k302ForCfda);
    takeTrunkGroup<cUceAnswer>("owa_HandleOtsUceAnswer_o");
    return answered(callEvent(e), distributorOf(dp), true, true, "owa_HandleOtsUceAnswer_o");
}

int handleUceReleaseA_OrigSide(void* e, void* dp)
{
    timers().cancelAllTimers();
    otsRemoveCallData("handleUceReleaseA_OrigSide");
    return releaseBSide(callEvent(e), distributorOf(dp));
}

int handleUceReleaseB_OrigSide(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    timers().cancelAllTimers();
    otsRemoveCallData("handleUceReleaseB_OrigSide");
    int32_t reason = 0;
    bool hasReason = false;
    if (currentIsRelease()) storeReleaseMsg();
    if (currentIsRelease() && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE) {
        hasReason = currentReleaseReason(reason);
    } else {
        cUceRelease* buffered = nullptr;
        if (UceRWcontext->getBufferedReleaseMsg(buffered) != 0 || buffered == nullptr) {
            OTS_TRACE(3, "OTS:  No Release message");
            sendOtsUceReleaseRequestBEvent(ev, d, kReasonNone);
            newOtsState(OtsWaitReleaseB);
            return 0;
        }
        hasReason = (buffered->m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) != 0;
        reason = buffered->m_internalReleaseReason;
    }
    if (!hasReason) {
        OTS_TRACE(3, "OTS(%s):  No release reason specified", ctxName());
        sendOtsUceReleaseRequestBEvent(ev, d, kReasonNone);
        newOtsState(OtsWaitReleaseB);
        return 0;
    }
    sendOtsUceReleaseRequestBEvent(ev, d, reason);
    if (reason == UCE_RELEASE_REASON_REROUTE_ON_SIP) {
        newOtsState(OtsIdle);
    } else if (UceRWcontext->checkStatusIndication3(k302ForCfda)) {
        sendOtsUceReleaseAckMsg(ev, d, kReasonNone);
        newOtsState(OtsIdle);
    } else {
        newOtsState(OtsWaitReleaseB);
    }
    return 0;
}

int oi_HandleUceReleaseA_o(void* e, void* dp)
{
    OTS_TRACE(5, "OTS(%s):  oi_HandleUceReleaseA_o Processing UceReleaseA event in Idle state", ctxName());
    sendOtsUceReleaseBAckEvent(callEvent(e), distributorOf(dp));
    return 0;
}

int oi_HandleUceReleaseB_o(void* e, void* dp)
{
    timers().stopVytTimer(EvUCESetupAckTimeout);
    timers().stopVytTimer(EvUCEAddrPendTimeout);
    storeReleaseMsg();
    sendOtsUceReleaseRequestBEvent(callEvent(e), distributorOf(dp), kReasonNone);
    newOtsState(OtsWaitReleaseB2);
    return 0;
}

int32_t eventReleaseReason(UceCallEvent* ev)
{
    int32_t reason = 0;
    std::memcpy(&reason, static_cast<const UceCallEvent*>(ev)->get_data() + kEventReasonOffset, sizeof reason);
    return reason;
}

int oi_HandleUceReleaseS_o(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    OTS_TRACE(5, "OTS(%s):  oi_HandleUceReleaseS_o Processing UceReleaseS event in Idle state", ctxName());
    sendOtsUceReleaseRequestSEvent(ev, distributorOf(dp), eventReleaseReason(ev), true, 0, false);
    return 0;
}

int owsa_HandleUceReleaseA_o(void*, void*)
{
    OTS_TRACE(5, "OTS(%s): SetupAck not yet received, unable to send release at this time.", ctxName());
    newOtsState(OtsWaitSetupAck2);
    return 0;
}

int owsa_HandleUceReleaseS_o(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    timers().stopVytTimer(EvUCESetupAckTimeout);
    timers().stopVytTimer(EvUCEAddrPendTimeout);
    storeReleaseMsgData();
    sendOtsUceReleaseAckMsg(ev, d, kReasonNone);
    int32_t reason = kReasonNone;
    if (!currentReleaseReason(reason)) reason = eventReleaseReason(ev);
    sendOtsUceReleaseRequestSEvent(ev, d, reason, true, 0, false);
    newOtsState(OtsIdle);
    return 0;
}

int owsa2_HandleUceSetupAck_o(void* e, void* dp)
{
    timers().stopVytTimer(EvUCESetupAckTimeout);
    storeSetupAckData();
    return releaseBSide(callEvent(e), distributorOf(dp));
}

int owsa2_HandleSetupAckTimeout_o(void* e, void* dp)
{
    if (!heldTimerExpired(callEvent(e), EvUCESetupAckTimeout)) return 0;
    OTS_TRACE(2, "%s OTS(%s): owsa2_HandleSetupAckTimeout_o Processing SetupAckTimeout event for originating FSM.",
              "LVL1:", ctxName());
    timers().clearVytTimer(EvUCESetupAckTimeout);
    timers().stopVytTimer(EvUCEAddrPendTimeout);
    return closeWithAssociator(callEvent(e), distributorOf(dp));
}

int owsa2_HandleUceReleaseB_o(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    timers().stopVytTimer(EvUCESetupAckTimeout);
    timers().stopVytTimer(EvUCEAddrPendTimeout);
    storeReleaseMsg();
    storeReleaseMsgData();
    sendOtsUceReleaseBAckEvent(ev, d);
    sendOtsUceReleaseAckMsg(ev, d, kReasonNone);
    newOtsState(OtsIdle);
    return 0;
}

int handleOtsUceProgressA(void*, void*)
{
    OTS_TRACE(5, "OTS(%s): Processing UceProgressA event.", ctxName());
    sendOtsUceProgressMsg();
    return 0;
}

int handleOtsUceProgressB(void* e, void* dp)
{
    OTS_TRACE(5, "OTS(%s): handleOtsUceProgressB called", ctxName());
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx->getOrigUcePid() != my_pid) {
        OTS_TRACE(3, "OTS(%s): cannot process CPG due to original UCE process died", ctxName());
        return 0;
    }
    timers().stopVytTimer(EvUCEAddrPendTimeout);
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_PROGRESS &&
        UceCurrentMsglen >= cUceProgress::kPduOffset &&
        reinterpret_cast<const cSdpNegotiator*>(&reinterpret_cast<const cUceProgress*>(UceCurrentMsg)->m_sdpNegotiator)
            ->isSdpPresent() &&
        ctx->getOTSstate() == OtsWaitAddrCompl)
        ctx->setStatusIndication2(kSecurityKeyUsed);
    storeProgressData();
    storeProgressMsg();
    sendOtsUceProgressEvent(callEvent(e), distributorOf(dp));
    return 0;
}

int owac_HandleOtsUceInformationB_o(void*, void*)
{
    OTS_TRACE(5, "OTS:  owac_HandleOtsUceInformationB_o --Do nothing & consume event");
    return 0;
}

int owa_HandleOtsUceInformationB_o(void* e, void*)
{
    otsUpdateCallData(callEvent(e));
    OTS_TRACE(5, "OTS:  owa_HandleOtsUceInformationB_o -- Consume event");
    return 0;
}

int owrbs_HandleOtsReleaseB(void* e, void* dp)
{
    OTS_TRACE(5, "OTS(%s): owrbs_HandleOtsReleaseB Processing UceReleasB event for originating FSM.", ctxName());
    return releaseBSide(callEvent(e), distributorOf(dp));
}

int owrb_HandleReleaseB(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    int32_t smKind = 0;
    std::memcpy(&smKind, static_cast<const UceCallEvent*>(ev)->get_data() + kEventSmTypeOffset, sizeof smKind);
    if (smKind != 0) {
        OTS_TRACE(3, "OTS(%s): Unexpected UceReleaseB recieved from signaling Manager instead of AS for originating FSM.",
                  ctxName());
        return 0;
    }
    sendOtsUceReleaseAckMsg(ev, distributorOf(dp), kReasonNone);
    return closeWithAssociator(ev, distributorOf(dp));
}

int owrb2_HandleReleaseB(void* e, void* dp) { return closeWithAssociator(callEvent(e), distributorOf(dp)); }

int owra_HandleOtsUceReleaseAck(void* e, void* dp)
{
    timers().stopVytTimer(EvUCEReleaseTimeout);
    return closeWithAssociator(callEvent(e), distributorOf(dp));
}

int owra_HandleOtsReleaseTimeout(void* e, void* dp)
{
    UceCallEvent* ev = callEvent(e);
    if (!heldTimerExpired(ev, EvUCEReleaseTimeout)) return 0;
    UceDistributor* d = distributorOf(dp);
    OTS_TRACE(5, "OTS(%s): owra_HandleOtsReleaseTimeout Processing UceReleaseTimeout event for originating FSM.",
              ctxName());
    timers().clearVytTimer(EvUCEReleaseTimeout);
    const uint16_t retries = UceRWcontext->getOTSRelCount();
    if (retries == 0) {
        sendOtsReleaseTimeoutVytEvent();
        sendOtsUceReleaseMsg(ev, d, kReasonNone);
        return closeWithAssociator(ev, d);
    }
    if (sendOtsUceReleaseMsg(ev, d, kReasonTimeout) != 0) {
        sendOtsReleaseTimeoutVytEvent();
        return closeWithAssociator(ev, d);
    }
    startTimer(EvUCEReleaseTimeout);
    UceRWcontext->setOTSRelCount(static_cast<uint16_t>(retries - 1));
    return 0;
}

int owra_HandleOtsReleaseB(void* e, void* dp)
{
    timers().stopVytTimer(EvUCEReleaseTimeout);
    return closeWithAssociator(callEvent(e), distributorOf(dp));
}

using ots::handleOtsUceFacilityA;
using ots::handleOtsUceFacilityB;
using ots::handleOtsUceMediaInfoA_common;
using ots::osc_HandleUceMediaInfoB_o;
using ots::osc_HandleUceMWCInfoA_o;
using ots::osc_HandleUceMWCInfoB_o;
using ots::owa_HandleUceMediaInfoB_o;

constexpr sStateEvent UceOtsIdleTbl_o[] = {
    {EvUCESetupCommon, ots::oi_HandleOtsUceSetup_o_common},
    {EvUCEReleaseA, oi_HandleUceReleaseA_o},
    {EvUCEReleaseB, oi_HandleUceReleaseB_o},
    {EvUCEReleaseS, oi_HandleUceReleaseS_o},
    {EvUCEMediaInfoA, handleOtsUceMediaInfoA_common},
    {EvUCERedirectionTimer, handleOtsUceRedirectionTimerOut},
    {EvUCEMWCInfoA, oi_HandleUceMWCInfoA},
    {kDefaultEvent, oi_HandleOtsUceUnexpected_o},
};
constexpr sStateEvent UceOtsWaitSetupAckTbl_o[] = {
    {EvUCESetupAck, owsa_HandleUceSetupAck_o},
    {EvUCESetupAckTimeout, owsa_HandleSetupAckTimeout_o},
    {EvUCEMWCInfoA, owsa_HandleUceMWCInfoA_o},
    {EvUCEReleaseA, owsa_HandleUceReleaseA_o},
    {EvUCEReleaseB, owsa_HandleUceReleaseB_o},
    {EvUCEReleaseS, owsa_HandleUceReleaseS_o},
    {EvUCEMediaInfoA, handleOtsUceMediaInfoA_common},
    {kDefaultEvent, owsa_HandleOtsUceUnexpected_o},
};
constexpr sStateEvent UceOtsWaitSetupAck2Tbl_o[] = {
    {EvUCESetupAck, owsa2_HandleUceSetupAck_o},
    {EvUCESetupAckTimeout, owsa2_HandleSetupAckTimeout_o},
    {EvUCEReleaseA, handleUceReleaseA_OrigSide},
    {EvUCEReleaseB, owsa2_HandleUceReleaseB_o},
    {EvUCEMediaInfoA, handleOtsUceMediaInfoA_common},
    {kDefaultEvent, owsa_HandleOtsUceUnexpected_o},
};
constexpr sStateEvent UceOtsWaitAddrComplTbl_o[] = {
    {EvUCEAddrCompl, owac_HandleOtsUceAddrCompl_o},
    {EvUCEAddrPendTimeout, owac_HandleOtsAddrPendTimeout_o},
    {EvUCEFacilityA, handleOtsUceFacilityA},
    {EvUCEFacilityB, handleOtsUceFacilityB},
    {EvUCEProgressA, handleOtsUceProgressA},
    {EvUCEProgressB, handleOtsUceProgressB},
    {EvUCEReleaseA, handleUceReleaseA_OrigSide},
    {EvUCEReleaseB, handleUceReleaseB_OrigSide},
    {EvUCEReleaseS, owsa_HandleUceReleaseS_o},
    {EvUCEMediaInfoA, handleOtsUceMediaInfoA_common},
    {EvUCEMediaInfoB, owa_HandleUceMediaInfoB_o},
    {EvUCEMWCInfoA, osc_HandleUceMWCInfoA_o},
    {EvUCEInformationB, owac_HandleOtsUceInformationB_o},
    {EvUCEAnswer, owac_HandleOtsUceAnswer_o},
    {kDefaultEvent, handleOtsUCEUnexpected},
};
constexpr sStateEvent UceOtsWaitAnswerTbl[] = {
    {EvUCEAnswer, owa_HandleOtsUceAnswer_o},
    {EvUCEMediaInfoA, handleOtsUceMediaInfoA_common},
    {EvUCEMediaInfoB, owa_HandleUceMediaInfoB_o},
    {EvUCEFacilityA, handleOtsUceFacilityA},
    {EvUCEFacilityB, handleOtsUceFacilityB},
    {EvUCEProgressA, handleOtsUceProgressA},
    {EvUCEProgressB, handleOtsUceProgressB},
    {EvUCEReleaseA, handleUceReleaseA_OrigSide},
    {EvUCEReleaseB, handleUceReleaseB_OrigSide},
    {EvUCEMWCInfoA, osc_HandleUceMWCInfoA_o},
    {EvUCEMWCInfoB, osc_HandleUceMWCInfoB_o},
    {EvUCEInformationB, owa_HandleOtsUceInformationB_o},
    {EvUCEReleaseS, owsa_HandleUceReleaseS_o},
    {kDefaultEvent, handleOtsUCEUnexpected},
};
constexpr sStateEvent UceOtsStableCallTbl_o[] = {
    {EvUCEMediaInfoA, handleOtsUceMediaInfoA_common},
    {EvUCEMediaInfoB, osc_HandleUceMediaInfoB_o},
    {EvUCEFacilityA, handleOtsUceFacilityA},
    {EvUCEFacilityB, handleOtsUceFacilityB},
    {EvUCEProgressA, handleOtsUceProgressA},
    {EvUCEProgressB, handleOtsUceProgressB},
    {EvUCEReleaseA, handleUceReleaseA_OrigSide},
    {EvUCEReleaseB, handleUceReleaseB_OrigSide},
    {EvUCEMWCInfoA, osc_HandleUceMWCInfoA_o},
    {EvUCEMWCInfoB, osc_HandleUceMWCInfoB_o},
    {kDefaultEvent, handleOtsUCEUnexpected},
};
constexpr sStateEvent UceOtsWaitReleaseBSideTbl[] = {
    {EvUCEReleaseB, owrbs_HandleOtsReleaseB},
    {EvUCEMediaInfoA, handleOtsUceMediaInfoA_common},
    {kDefaultEvent, handleOtsUCEUnexpected},
};
constexpr sStateEvent UceOtsReleaseBTbl[] = {
    {EvUCEReleaseB, owrb_HandleReleaseB},
    {EvUCEMediaInfoA, handleOtsUceMediaInfoA_common},
    {kDefaultEvent, handleOtsUCEUnexpected},
};
constexpr sStateEvent UceOtsReleaseB2Tbl[] = {
    {EvUCEReleaseA, owrb2_HandleReleaseB},
    {EvUCEReleaseB, owrb2_HandleReleaseB},
    {EvUCEMediaInfoA, handleOtsUceMediaInfoA_common},
    {kDefaultEvent, handleOtsUCEUnexpected},
};
constexpr sStateEvent UceOtsWaitReleaseAckTbl[] = {
    {EvUCEReleaseAckB, owra_HandleOtsUceReleaseAck},
    {EvUCEReleaseTimeout, owra_HandleOtsReleaseTimeout},
    {EvUCEReleaseB, owra_HandleOtsReleaseB},
    {EvUCEMediaInfoA, handleOtsUceMediaInfoA_common},
    {kDefaultEvent, handleOtsUCEUnexpected},
};
constexpr sStateEvent OtsStateTableOrig[] = {
    {OtsIdle, UceOtsIdleTbl_o},
    {OtsWaitSetupAck, UceOtsWaitSetupAckTbl_o},
    {OtsWaitSetupAck2, UceOtsWaitSetupAck2Tbl_o},
    {OtsWaitAddrCompl, UceOtsWaitAddrComplTbl_o},
    {OtsWaitAnswer, UceOtsWaitAnswerTbl},
    {OtsStableCall, UceOtsStableCallTbl_o},
    {OtsWaitReleaseB, UceOtsReleaseBTbl},
    {OtsWaitReleaseB2, UceOtsReleaseB2Tbl},
    {OtsWaitReleaseAckB, UceOtsWaitReleaseAckTbl},
    {OtsWaitReleaseBSide, UceOtsWaitReleaseBSideTbl},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
static_assert(stateTableIsValid(OtsStateTableOrig, kDefaultEvent));

const cStateEventMachine otsOrigFSM(OtsStateTableOrig, "UCE: OTS Orig FSM", kDefaultEvent);

constexpr const char* kOtsStateNames[] = {
    "OtsIdle",       "OtsWaitSetupAck",     "OtsWaitSetupAck2", "OtsWaitAddrCompl", "OtsWaitAnswer",
    "OtsStableCall", "OtsWaitReleaseBSide", "OtsWaitReleaseB",  "OtsWaitReleaseB2", "OtsWaitReleaseAckB",
};
}  // namespace

const char* otsStateToStr(int state)
{
    if (state >= 0 && state < static_cast<int>(std::size(kOtsStateNames))) return kOtsStateNames[state];
    static char unknown[16];
    std::snprintf(unknown, sizeof unknown, "OTS%d?", state);
    return unknown;
}

void newOtsState(int state, UceDistributor*)
{
    if (UceRWcontext == nullptr) return;
    OTS_TRACE(5, "OTS(%s): Processing Request to change state to: %s", ctxName(), otsStateToStr(state));
    UceRWcontext->setOTSstate(state);
    if (state == OtsIdle) {
        OTS_TRACE(5, "OTS(%s) OTS is going to idle. Setting B-Side SM to -1", ctxName());
        sCommonContextId cleared{};
        std::memset(cleared.contextName, 0xFF, 4);
        UceRWcontext->setLegContextID(1, cleared);
    }
}

cUceOtsModel::cUceOtsModel() : UceAbstractModel(kOtsModel, 63) {}

void cUceOtsModel::initialize() { UceAbstractModel::initialize(); }

int cUceOtsModel::processOrigFSM(UceCallEvent* event, UceDistributor* distributor)
{
    return otsOrigFSM.exe(UceRWcontext->getOTSstate(), event->get_event_id(), event, distributor);
}

void cUceOtsModel::process(UceEvent* event, UceDistributor* distributor)
{
    if (UceRWcontext != nullptr) processOrigFSM(static_cast<UceCallEvent*>(event), distributor);
}
