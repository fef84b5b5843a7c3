// The answer phase (address complete, progress, facility, answer), intercepts
// and announcements from the media server, and the call detail data.
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "OpLog.h"
#include "OpTime.h"
#include "SvcCallServices.h"
#include "SvcRouting.h"
#include "SvcUtility.h"
#include "QuvMainParms.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCtxTimerData.h"
#include "UceLegMsg.h"
#include "UceParameterManagement.h"
#include "UceAsActions.h"
#include "UceAsCdr.h"
#include "RssSubscriber.h"
#include "UceAsTrace.h"
#include "UceAsTimers.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceItsModel.h"
#include "UceMsRequest.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UscCDRClient.h"
#include "XlaTranslate.h"

namespace
{
UceDistributor* dist(void* p) { return static_cast<UceDistributor*>(p); }

uint64_t g_cdrSendFailures = 0;
constexpr int16_t kCdrTermPartyLocal = 902;
constexpr int16_t kCdrTermPartyOutgoing = 903;
constexpr std::size_t kAnswerSecuredByte = 90;   // media secured: bit 0x4
constexpr uint8_t kAnswerSecuredBit = 0x4;
constexpr std::size_t kAnswerTextByte = 76;      // answer text present: bit 0x2
constexpr uint8_t kAnswerTextBit = 0x2;
constexpr int32_t kReleaseReasonCompleteUnknown = 45;
constexpr uint64_t kAnsInd1EmergencyCall = 0x400000;

void answerCdr(cUceRWCallContext* ctx)
{
    UscCDR& cdr = ctx->getCDR();
    cdr.setAttempt(0);
    cdr.setComplete(7);
    storeDestInfoRecvFromUagateInCDR();
    storeDestGW_and_TrunkCDRData(ctx);
    setCDRAtAnm(ctx);
    ctx->resetTypeOfReroute();
}

// The record's connect time: the first address complete or answer of the
// call; a clock that cannot be read leaves it zero for a later event.
void stampConnectTime(cUceRWCallContext* ctx)
{
    UscCDR& cdr = ctx->getCDR();
    if (cdr.m_connectTime.tv_sec != 0 || cdr.m_connectTime.tv_usec != 0) return;
    timeval now{};
    if (wibGettimeofday(&now) == -1) return;
    cdr.m_connectTime.tv_sec = static_cast<int32_t>(now.tv_sec);
    cdr.m_connectTime.tv_usec = static_cast<int32_t>(now.tv_usec);
}

// Passes an event of one side on to the other side's half call.
int passOn(void* distributor, eUceEventID event, uceModelID_t owner, const char* what)
{
    AS_TRACE(5, "AS (%s) event received - %s in %s", asCtx(), what, ASStateToStr(UceRWcontext->getASstate()));
    asRaise(dist(distributor), event, owner);
    return 0;
}
} // namespace

// ---- answer phase --------------------------------------------------------------------

void setEmergencyCallIndInACM(cUceRWCallContext* ctx)
{
    AS_TRACE(5, "AS (%s) Enter setEmergencyCallIndInACM", asCtx());
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        AS_TRACE(5, "AS (%s) NULL setup, it shouldn'y happen for this case", asCtx());
        return;
    }
    if (getLegRealSignalingManagerType(0) == UCE_SIP_SM && QuvMainParms.e911NoHold == 1 &&
        ctx->getASideAccountAuth() == XLA::XLA_AUTH_SVC_BASED_ON_EP) {
        AS_TRACE(2, "AS (%s) A side is SIP EP and SipE911NoHold is set to 1, no EMG indication in ACM", asCtx());
        return;
    }
    cUceBaseMsg* acm = nullptr;
    if (ctx->getBuffMsgList().getMsgWithId(acm, UCE_MSGTYPE_ADDRCOMPL) != 0) {
        AS_TRACE(2, "AS (%s) There is no ACM in the MsgList", asCtx());
        return;
    }
    if (acm == nullptr) {
        AS_TRACE(2, "AS (%s) ACM is NULL in the MsgList", asCtx());
        return;
    }
    reinterpret_cast<cUceAddrCompl*>(acm)->m_emergencyCallIndication = 1;
}

int handle_UCEAddrCompl_ACMPending(void* distributor, void*)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS:  handle_UCEAddrComp_ACMPending");
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    if (info != nullptr && info->m_callType == XLA::XLA_CALL_TYPE_EMERGENCY)
        setEmergencyCallIndInACM(ctx);
    else if (info != nullptr)
        AS_TRACE(5, "AS:  Call type = %d", info->m_callType);
    stampConnectTime(ctx);
    storeDestGW_and_TrunkCDRData(ctx);
    ctx->resetTypeOfReroute();
    asRaise(d, EvUCEAddrCompl, 1);
    AS_TRACE(5, "AS:  Sent Address Complete to ITS");
    ctx->setASstate(UCE_AS_ANSWER_PENDING);
    if (ctx->checkStatusIndication(kAnsInd1EmergencyCall))
        AS_TRACE(5, "AS:  Enhanced Emergency call.  Don't update memslot.");
    else
        svcUtility::updateSubsMemorySlots(false, false, 1, false);
    asPutBack(d);
    ctx->clearBufferedReleaseMsg();
    return 0;
}

int handle_UCEProgressB_ACMPending(void* distributor, void*)
{
    UceRWcontext->resetTypeOfReroute();
    svcUtility::updateSubsMemorySlots(false, false, 2, false);
    return passOn(distributor, EvUCEProgressB, 1, "PROGRESS B");
}

int handle_UCEAnswer_ACMPending(void* distributor, void*)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - ANSWER in ACM Pending", asCtx());
    if (ctx->getCallInfo() != nullptr) stampConnectTime(ctx);
    answerCdr(ctx);
    sendMSRingbackRelease(d, UCE_AS_MODEL_ID, false);
    asRaise(d, EvUCEAnswer, 1);
    uceCreateTimer(EvUCECdrTimeout, 0, ctx);
    ctx->setASstate(UCE_AS_ACTIVE);
    ctx->clearBufferedReleaseMsg();
    return 0;
}

int handle_UCEAnswer_AnswerPending(void* distributor, void*)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - ANSWER in Answer Pending", asCtx());
    if (ctx->getCallInfo() != nullptr) {
        stampConnectTime(ctx);
        AS_TRACE(5, "AS (%s) Updating CDR with Connect time", asCtx());
    }
    answerCdr(ctx);
    // A pickup with Replaces: the party that picked the call up called in,
    // so the record's parties change places.
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr &&
        hasParam(*setup, UCE_MSGPARAM_EXT1_PICKUP_REPLACES_INFO) && setup->m_pickedCallKind != 3) {
        UscCDR& cdr = ctx->getCDR();
        const std::string calling(cdr.getOrigDN(), ::strnlen(cdr.getOrigDN(), 127));
        const std::string called(cdr.getDestDN(), ::strnlen(cdr.getDestDN(), 127));
        cdr.setOrigDN(called.c_str());
        cdr.setDestDN(calling.c_str());
        AS_TRACE(5, "AS (%s): INVITE with REPLACES scenario detected; Updating CDR so that Calling party becomes called "
                    "and vice versa", asCtx());
    }
    // The answering side named the party that answered: the record keeps it
    // as the destination party, next to the number called.
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_ANSWER) {
        const auto* answer = reinterpret_cast<const cUceAnswer*>(UceCurrentMsg);
        if (hasParam(*answer, UCE_MSGPARAM_EXT3_DEST_PARTY_NUMBER)) {
            const std::string_view number = answer->m_displayInfo.m_numInfo.m_number.getDn();
            const std::string dn(number.substr(0, 127));
            UscCDR& cdr = ctx->getCDR();
            cdr.setDestinationPrtyDN(dn.c_str());
            cdr.m_flags |= USC_CDR_FLAG_DEST_FROM_ANSWER;
            AS_TRACE(5, "AS (%s) Update CDR Destination Party DN: %s", asCtx(), dn.c_str());
        }
    }
    AS_TRACE(5, "AS (%s) Send Answer msg to ITS", asCtx());
    sendMSRingbackRelease(d, UCE_AS_MODEL_ID, false);
    asRaise(d, EvUCEAnswer, 1);
    uceCreateTimer(EvUCECdrTimeout, 0, ctx);
    ctx->setASstate(UCE_AS_ACTIVE);
    return 0;
}

int handle_UCEConnEstablished_Active(void* distributor, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - CONN ESTABLISHED in (%s)", asCtx(), ASStateToStr(ctx->getASstate()));
    UscCDR& cdr = ctx->getCDR();
    // A call answered without an answer time (one connected by a service)
    // starts its duration here.
    if (cdr.getAnswerTimeSec() == 0 && cdr.setAnswerTimeOnce()) cdr.m_releaseTimeSec = 0;
    cdr.setAttempt(0);
    cdr.setComplete(7);
    storeDestGW_and_TrunkCDRData(ctx);
    storeOrigQosToCdr();
    const int32_t media = ctx->getMediaType();
    if (media >= 1 && media <= 63)
        cdr.addMediaType(static_cast<uint32_t>(media));
    else
        AS_TRACE(5, "AS (%s): Media Type is 0 or out of range", asCtx());
    AS_TRACE(5, "AS (%s) Setting CDR mediaType=%d", asCtx(), media);
    ctx->releaseResourcesAfterAnswer(distributor);
    asPutBack(dist(distributor));
    return 0;
}

int handle_UCEProgressA_Common(void* distributor, void*) { return passOn(distributor, EvUCEProgressA, 2, "PROGRESS A"); }
int handle_UCEFacilityA_Common(void* distributor, void*) { return passOn(distributor, EvUCEFacilityA, 2, "FACILITY A"); }
int handle_UCEFacilityB_Common(void* distributor, void*) { return passOn(distributor, EvUCEFacilityB, 1, "FACILITY B"); }

int handle_UCEProgressB_Common(void* distributor, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - PROGRESS B in %s, hasItsSentACM: %d", asCtx(),
             ASStateToStr(ctx->getASstate()), ctx->checkStatusIndication(0x2) ? 1 : 0);
    if (!ctx->checkStatusIndication(0x2) && ctx->getASstate() != UCE_AS_ACTIVE && !ctx->checkStatusIndication2(0x8)) {
        AS_TRACE(5, "AS (%s) set UCE_IND_HOLD_SENDING_PROGRESS_B due to ITS has not sent ACM out/uce as not "
                    "active/XFR not occurred", asCtx());
        ctx->setStatusIndication(0x80000000000000ull);
    }
    asRaise(dist(distributor), EvUCEProgressB, 1);
    svcUtility::updateSubsMemorySlots(false, false, 2, false);
    return 0;
}

// ---- intercepts -----------------------------------------------------------------------

int32_t mapXlaReturnCodeToIntercept(int32_t code)
{
    if (code < 0 || code >= XLA::XLA_RC_COUNT) {
        AS_TRACE(2, "AS (%s) illegal XLA RC = %d", asCtx(), code);
        return 0;
    }
    return XLA::XLA_RC_INTCPT_MAP[code];
}

int32_t mapCauseToIntercept(int32_t cause)
{
    switch (cause) {
    case 1:
    case 26: return 303;
    case 3: return 314;
    case 17: {
        const int state = UceRWcontext != nullptr ? UceRWcontext->getASstate() : -1;
        if (UceRWcontext != nullptr && UceRWcontext->checkStatusIndication2(0x4000) &&
            (state == UCE_AS_ACM_PENDING || state == UCE_AS_ANSWER_PENDING)) {
            AS_TRACE(5, "AS (%s): mapCauseToIntercept with USER BUSY indication, have MS play busy tone.", asCtx());
            return 900;
        }
        return 0;
    }
    case 18:
    case 20:
    case 102: return 319;
    case 21:
    case 128: return 324;
    case 22: return 302;
    case 27: return 312;
    case 28: return 328;
    case 34: return 313;
    case 41: return 320;
    case 42: return 322;
    case 47: return 321;
    case 111: return 325;
    case 480: return 243;
    case 483: return 329;
    default: return 0;
    }
}

int32_t mapInterceptToCause(int32_t interceptId)
{
    switch (interceptId) {
    case 302: return 22;
    case 303:
    case 304: return 1;
    case 312: return 27;
    case 313: return 34;
    case 314: return 3;
    case 319:
    case 320: return 41;
    case 321: return 47;
    case 322: return 42;
    case 324: return 21;
    case 325: return 111;
    case 326: return 25;
    case 328: return 28;
    default: return 31;
    }
}

namespace
{
// The media-server request of an intercept; `vars` (null in the form
// without variables) are copied into a list of the request's own, which the
// media server frees. The form without variables lets a buffered RELEASE's
// cause decide the call's cause.
int requestIntercept(UceDistributor* d, int32_t interceptId, const XLA::XlaIntcptVarList* vars, int32_t* sipReasonId)
{
    *sipReasonId = -1;
    AS_TRACE(5, "AS (%s) intercept (id) %d is requested by (model) %d", asCtx(), interceptId, UCE_AS_MODEL_ID);
    XLA::XlaInterceptReplyMsg reply;
    if (XLA::getIntercept(interceptId, reply) == 0 && reply.m_treatments.count() == 1 &&
        reply.m_treatments.getTrt(0)->m_type == XLA::XLA_TRT_RELCALL) {
        *sipReasonId = reply.m_treatments.getTrt(0)->m_sipReasonId;
        return 5;
    }
    cUceRWCallContext* ctx = UceRWcontext;
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMediaSrvrReq);
    h->set_owner_model_id(58);
    const int32_t count = 1;
    h->write_data(0, &count, sizeof count);
    sUceMsAction action{};
    action.m_actionCode = 2;
    action.m_marker1 = 1;
    action.m_requester = UCE_AS_MODEL_ID;
    action.m_marker2 = 1;
    action.m_kind = 1;
    action.m_interceptId = interceptId;
    action.m_callSide = 0;
    action.m_vars = vars != nullptr ? new XLA::XlaIntcptVarList(*vars) : nullptr;
    h->write_data(UCE_MS_REQUEST_ACTIONS_OFFSET, &action, sizeof action);
    ctx->setCauseValue(mapInterceptToCause(interceptId));
    cUceRelease* buffered = nullptr;
    if (vars == nullptr && ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr &&
        (buffered->m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) != 0) {
        AS_TRACE(5, "AS (%s) Cause Code from Release message (%d)", asCtx(), buffered->m_causeValue);
        if (ctx->checkStatusIndication3(0x800) || buffered->m_causeValue == 128)
            ctx->setCauseValue(buffered->m_causeValue);
    }
    if (h.raise_event_on_distr(d) != 0) {
        // Nothing would ever answer: release now rather than wait for an
        // event 48 that cannot come. The list never reached its owner.
        delete action.m_vars;
        AS_TRACE(2, "AS (%s) the intercept request could not be raised, release the call", asCtx());
        return releaseCallWithoutInterceptTrtmnt(d, interceptId);
    }
    ctx->setMediaServerActive(true);
    return 3;
}
} // namespace

int sendMSInterceptReq(UceDistributor* d, int32_t interceptId, const XLA::XlaIntcptVarList& vars, int32_t* sipReasonId)
{
    return requestIntercept(d, interceptId, &vars, sipReasonId);
}

namespace
{
// No intercept for a call without a SETUP, nor for the second leg of a
// call transfer.
bool interceptAllowed(cUceRWCallContext* ctx)
{
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        AS_TRACE(2, "handleIntercept: null pSetupMsg passed in");
        return false;
    }
    if ((setup->m_existingMsgParametersExt & 0x80) != 0) {
        AS_TRACE(5, "AS (%s) CT second Leg, no Intercept", asCtx());
        return false;
    }
    return true;
}

// The treatment of an intercept chosen: a SIP endpoint whose profile asks
// for none is released without one, any other call gets the media server's
// announcement.
int treatWithIntercept(UceDistributor* d, cUceRWCallContext* ctx, int32_t interceptId, int32_t* sipReasonId)
{
    if (getLegRealSignalingManagerType(0) == UCE_SIP_SM &&
        ctx->getASideAccountAuth() == XLA::XLA_AUTH_SVC_BASED_ON_EP && !ctx->is3pccCallType()) {
        RSS::SubscriberSvc profile;
        profile.m_SubscriberIndex = ctx->getASideEpProfileId();
        const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(profile);
        if (rc != RSS::RSS_OK)
            AS_TRACE(3, "AS(%s): failed to retrieve sip endpoint profile: id=%d, rc=%d", asCtx(),
                     profile.m_SubscriberIndex, rc);
        else if (profile.m_applyInterceptTreatment == 0 && releaseCallWithoutInterceptTrtmnt(d, interceptId) == 2)
            return 2;
    }
    AS_TRACE(5, "AS (%s) Route to an Intercept %d", asCtx(), interceptId);
    sendMSRingbackRelease(d, UCE_AS_MODEL_ID, true);
    const int r = requestIntercept(d, interceptId, nullptr, sipReasonId);
    if (r == 3) {
        asCount(&cUceStatistics::addNumCallsTermToTreatment);
        return 3;
    }
    if (r == 5) {
        AS_TRACE(5, "AS (%s) the Intercept %d has treatmentType=XLA_TRT_RELCALL, sipReasonId=%d", asCtx(),
                 interceptId, *sipReasonId);
        return 5;
    }
    AS_TRACE(5, "AS (%s) handleIntercept() returned invalid code = %d", asCtx(), r);
    return r;
}
} // namespace

int handleInterceptForCode(UceDistributor* d, uceModelID_t /*model*/, int32_t code, int32_t* sipReasonId)
{
    cUceRWCallContext* ctx = UceRWcontext;
    *sipReasonId = -1;
    if (!interceptAllowed(ctx)) return 0;
    int32_t interceptId = mapXlaReturnCodeToIntercept(code);
    // A failed translation of an invalid call-forwarding activation is
    // announced as that.
    if (ctx->checkStatusIndication2(0x800000)) {
        AS_TRACE(5, "AS (%s) CF Indicates to use Invalid CF activation attempt Intercept", asCtx());
        ctx->clearStatusIndication2(0x800000);
        interceptId = 131;
    } else if (interceptId == 0) {
        AS_TRACE(5, "AS (%s) the mapped Intercept %d is invalid", asCtx(), interceptId);
        return 0;
    }
    return treatWithIntercept(d, ctx, interceptId, sipReasonId);
}

int handleIntercept(UceDistributor* d, uceModelID_t /*model*/, int32_t interceptId, int32_t* sipReasonId)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (!interceptAllowed(ctx)) return 0;
    AS_TRACE(5, "AS (%s) the intercept ID = %d", asCtx(), interceptId);
    if (interceptId == 0) {
        AS_TRACE(5, "AS (%s) the mapped Intercept %d is invalid", asCtx(), interceptId);
        return 0;
    }
    return treatWithIntercept(d, ctx, interceptId, sipReasonId);
}

int handle_MSComplete_MSCompletePending(void* distributor, void* event)
{
    UceDistributor* d = dist(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - MSComplete in MSComplete Pending", asCtx());
    const uint8_t* data = static_cast<const UceCallEvent*>(static_cast<UceEvent*>(event))->get_data();
    int32_t kind = 0;
    std::memcpy(&kind, data, sizeof kind);
    const bool success = data[8] != 0;
    static cUceRelease fresh;
    uceRenew(fresh);
    cUceRelease* buffered = nullptr;
    const bool haveRelease = ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr;
    if (!haveRelease) AS_TRACE(5, "AS (%s) Did not find buffered release message.", asCtx());
    cUceRelease& work = haveRelease ? *buffered : fresh;
    const int32_t precedence = svcUtility::readResourcePriority();
    if (success) {
        AS_TRACE(5, "AS (%s) The intercept was successfully completed", asCtx());
        if (kind == 12) {
            AS_TRACE(5, "AS (%s) Start Ann Req Success, so ignore as announcements will play forever", asCtx());
            return 0;
        }
        if (precedence > 0 && haveRelease) {
            AS_TRACE(5, "AS (%s) Precedence call (%d) so keep the same Cause (%d) and Reason (%d)", asCtx(), precedence,
                     work.m_causeValue, work.m_internalReleaseReason);
        } else {
            work.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
            work.m_causeValue = 16;
            if (getLegRealSignalingManagerType(0) != UCE_SIP_SM) {
                AS_TRACE(5, "AS: Not SIP on A side, override cause code to be 31");
                work.m_causeValue = 31;
            }
        }
        work.m_existingMsgParameters |= 0x60000;
        if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
            uceCopyOut(UceCurrentMsg, work, cUceRelease::kFixedLength);
        if (haveRelease) {
            fresh.m_internalReleaseReason = work.m_internalReleaseReason;
            fresh.m_causeValue = work.m_causeValue;
        }
    } else {
        AS_TRACE(5, "AS (%s) The intercept was not successfully completed", asCtx());
        fresh.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
        if (haveRelease) fresh.m_causeValue = UCE_CAUSE_TEMPORARY_FAILURE;
    }
    // A precedence call is released with the cause and reason it was
    // released with.
    if (precedence > 0 && haveRelease) {
        fresh.m_causeValue = buffered->m_causeValue;
        fresh.m_internalReleaseReason = buffered->m_internalReleaseReason;
    }
    fresh.m_existingMsgParameters |= 0x160000;
    fresh.m_smType = 0;
    setCDRAtRelease(haveRelease ? *buffered : fresh, ctx);
    prepareForCallRelease(ctx, false);
    if (!haveRelease) {
        ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&fresh));
        if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
            uceCopyOut(UceCurrentMsg, fresh, cUceRelease::kFixedLength);
        AS_TRACE(5, "AS (%s) release is buffered", asCtx());
    }
    sendItsReleaseBEvent(fresh, ctx, d);
    sendMSReleaseAEvent(fresh, ctx, d);
    sendOtsReleaseBEvent(fresh, ctx, d);
    setASReleaseState(ctx, d);
    return 0;
}

int handle_UCEAddrCompl_MSCompletePending(void* distributor, void*)
{
    AS_TRACE(5, "AS (%s) event received - ADDRESS COMPLETE in MSComplete Pending", asCtx());
    const XLA::XlaCallInfo* info = UceRWcontext->getCallInfo();
    if (info != nullptr && info->m_callType == XLA::XLA_CALL_TYPE_EMERGENCY)
        setEmergencyCallIndInACM(UceRWcontext);
    else if (info != nullptr)
        AS_TRACE(5, "AS (%s) callType %d", asCtx(), info->m_callType);
    storeDestGW_and_TrunkCDRData(UceRWcontext);
    AS_TRACE(5, "AS (%s) Send Address Complete to ITS", asCtx());
    asRaise(dist(distributor), EvUCEAddrCompl, 1);
    svcUtility::updateSubsMemorySlots(false, false, 1, false);
    asPutBack(dist(distributor));
    return 0;
}

int handle_UCEAnswer_MSCompletePending(void* distributor, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS (%s) event received - ANSWER in MSCompletePending", asCtx());
    answerCdr(ctx);
    asRaise(dist(distributor), EvUCEAnswer, 1);
    uceCreateTimer(EvUCECdrTimeout, 0, ctx);
    return 0;
}

// ---- call detail data --------------------------------------------------------------------

void setCDRAtSetup(cUceRWCallContext* ctx, const cUceSetup* setup)
{
    UscCDR& cdr = ctx->getCDR();
    if (cdr.m_startTime.tv_sec == 0) cdr.m_startTime = asNow();
    std::memcpy(cdr.m_callId, UceCurrCtxname.contextName, sizeof cdr.m_callId);
    if (setup == nullptr) {
        AS_TRACE(5, "AS (%s) setCDRAtSetup: There is no setup msg", asCtx());
        return;
    }
    if (cdr.getOrigDN()[0] == '\0') cdr.setOrigDN(setup->m_callingParty.m_address.m_e164.m_digits);
    ExtractWriteDN_inCDR(setup, ctx);
    AS_TRACE(5, "AS (%s) CDR Terminating Party ID currently is %d.", asCtx(), cdr.m_termPartyId);
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    if (info == nullptr) {
        AS_TRACE(5, "AS (%s) Call Info pointer is NULL. Can not set the terminating party ID/traffic type in the CDR.",
                 asCtx());
        return;
    }
    cdr.m_termPartyId = info->m_attributes != 0 ? kCdrTermPartyLocal : kCdrTermPartyOutgoing;
    cdr.m_trafficType = info->m_trafficType;
    AS_TRACE(5, "AS (%s) Set CDR Terminating Party ID to %d, traffic type to %d.", asCtx(), cdr.m_termPartyId,
             cdr.m_trafficType);
}

void setCDRAtAnm(cUceRWCallContext* ctx)
{
    UscCDR& cdr = ctx->getCDR();
    cdr.setAnswerTimeOnce();
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_ANSWER ||
        UceCurrentMsglen < offsetof(cUceAnswer, m_answerText) + sizeof cdr.m_answerText)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    if ((bytes[kAnswerSecuredByte] & kAnswerSecuredBit) != 0) {
        cdr.m_secureMedia = 2;
        AS_TRACE(5, "AS (%s): setCDRAtAnm:  Set CDR Secure RTP.", asCtx());
    } else {
        cdr.m_secureMedia = 1;
        AS_TRACE(5, "AS (%s): setCDRAtAnm:  Set CDR Unsecure RTP.", asCtx());
    }
    if ((bytes[kAnswerTextByte] & kAnswerTextBit) != 0) {
        std::memcpy(cdr.m_answerText, bytes + offsetof(cUceAnswer, m_answerText), sizeof cdr.m_answerText);
        cdr.m_answerText[sizeof cdr.m_answerText - 1] = '\0';
    } else {
        std::memset(cdr.m_answerText, 0, sizeof cdr.m_answerText);
    }
}

uint8_t convertUceCauseToCdrAttempt(int32_t cause, int32_t reason)
{
    uint8_t attempt = 7;
    switch (cause) {
    case 7: case 16: case 31: attempt = 0; break;
    case 17: case 84: attempt = 1; break;
    case 22: case 28: case 63: case 81: case 88: attempt = 2; break;
    case 2: case 3: case 6: case 27: case 34: case 42: case 44: case 47: attempt = 3; break;
    case 18: case 19: attempt = 5; break;
    case 29: case 38: case 41: case 91: case 102: case 127: attempt = 6; break;
    case 1: attempt = 8; break;
    case 20: attempt = 9; break;
    case 21: attempt = reason == 44 ? 12 : 8; break;
    default: break;
    }
    AS_TRACE(5, "AS (%s): convertUceCauseToCdrAttempt RelCauseval:[%d] CDR Attempt:[%d]", asCtx(), cause, attempt);
    return attempt;
}

void setCDRAtRelease(const cUceRelease& rel, cUceRWCallContext* ctx)
{
    UscCDR& cdr = ctx->getCDR();
    AS_TRACE(5, "AS (%s) setCDRAtRelease RelCauseVal =[%d]", asCtx(), rel.m_causeValue);
    const uint8_t attempt = cdr.getAttemptIndicator();
    if (rel.m_causeValue == 31 || rel.m_causeValue == 16 || attempt == 13 ||
        (attempt == 10 && cdr.m_recordType == 100))
        cdr.setAttempt(convertUceCauseToCdrAttempt(rel.m_causeValue, rel.m_internalReleaseReason));
    // The release decides how the call completed: 128 for release reason
    // 45, else its cause value (a RELEASE without one completes with 0).
    if (rel.m_internalReleaseReason == kReleaseReasonCompleteUnknown)
        cdr.setComplete(128);
    else
        cdr.setComplete(static_cast<uint8_t>(rel.m_causeValue & 0xFF));
    if (cdr.m_origMdrCustomerId[0] == '\0' && cdr.m_termMdrCustomerId[0] == '\0') cdr.m_origFacType = 0;
}

int getLongCallDurationTimeout(int64_t answerSec)
{
    // The node's wall clock, as the answer time was taken.
    const time_t now = static_cast<time_t>(wibTime());
    if (static_cast<uint32_t>(UceStableCallCDRTMO) > 86399999u) {
        AS_TRACE(5, "AS (%s) UCE_TIMEOUT_INTERMEDIATE_CDR >= 86400000", asCtx());
    } else if (now - answerSec <= 86399) {
        return 0;
    }
    const int seconds = secondsToNextLocalMidnight();
    AS_TRACE(5, "AS (%s) lonCallDuringTime = %d", asCtx(), seconds);
    return seconds;
}

bool uceAsSendCallCdr(cUceRWCallContext* ctx)
{
    if (ctx->checkStatusIndication2(0x200000000ull)) return true;
    std::vector<UscCallForwardCdr> list;
    svcUtility::getCfCdrList(list);
    if (CDRClient.sendCDR(ctx->getCDR(), list)) return true;
    ++g_cdrSendFailures;
    AS_TRACE(2, "AS (%s) the call detail record could not be sent", asCtx());
    return false;
}

uint64_t uceAsCdrSendFailures() { return g_cdrSendFailures; }

namespace
{
// The long-call timer starts once, when the call has lasted a day (the next
// local midnight, then every 24 hours); true when it was started.
bool startLongCallTimer(cUceRWCallContext* ctx)
{
    if (ctx->getLongCallDurationTimerFlag()) return false;
    const int t = getLongCallDurationTimeout(ctx->getCDR().getAnswerTimeSec());
    if (t <= 0) return false;
    uceCreateTimer(EvUCELongCallCdrTimeout, t * 1000, ctx);
    ctx->setLongCallDurationTimerFlag(true);
    return true;
}

// An intermediate record covering the configured period; the call-forward
// records go with it when the switch asks for that.
void sendIntermediateRecord(cUceRWCallContext* ctx)
{
    const uint32_t period = static_cast<uint32_t>(UceStableCallCDRTMO);
    UscCDR& cdr = ctx->getCDR();
    cdr.m_duration.tv_sec = static_cast<int32_t>(period / 1000);
    cdr.m_duration.tv_usec = static_cast<int32_t>((period % 1000) * 1000);
    svcUtility::updateAdditionalMDR_ID(cdr);
    std::vector<UscCallForwardCdr> list;
    svcUtility::getCfCdrList(list);
    bool withCf = false;
    const bool read = UceParameterManagement != nullptr &&
                      UceParameterManagement->getParameterStringValueAsBool("Quv/Main/SendCFCDRWithICDR", withCf);
    const bool sent = read && withCf ? CDRClient.sendIntermediateCDR(cdr, list) : CDRClient.sendIntermediateCDR(cdr);
    if (sent) {
        AS_TRACE(5, read && withCf ? "AS (%s) Sent Intermediate CDR With Populated Cf Cdr List"
                                   : "AS (%s) Sent Intermediate CDR Without Cf Cdr List",
                 asCtx());
        return;
    }
    ++g_cdrSendFailures;
    OpLogReport("src/uceASUtil", __LINE__, 1, 2, 0x320009,
                read && withCf ? "UCE: Failed to send intermediate CDR (With CF).  uceCtx=%s"
                               : "UCE: Failed to send intermediate CDR.  uceCtx=%s",
                asCtx());
}

// A long-duration record of 24 hours, then the timer again.
int longCallCdr(cUceRWCallContext* ctx, const char* state)
{
    uceCancelTimer(EvUCELongCallCdrTimeout, ctx, true);
    AS_TRACE(5, "AS (%s) event received - LONG CALL CDR TIMEOUT in %s", asCtx(), state);
    UscCDR& cdr = ctx->getCDR();
    cdr.m_duration.tv_sec = 86400;
    cdr.m_duration.tv_usec = 0;
    svcUtility::updateAdditionalMDR_ID(cdr);
    if (!CDRClient.sendLongDurationCDR(cdr)) {
        ++g_cdrSendFailures;
        AS_TRACE(2, "AS (%s) the long-duration call detail record could not be sent", asCtx());
    }
    uceCreateTimer(EvUCELongCallCdrTimeout, 86400000, ctx);
    return 0;
}
} // namespace

int handle_UCECdrTimeout_MSCompletePending(void*, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    uceCancelTimer(EvUCECdrTimeout, ctx, true);
    AS_TRACE(5, "AS (%s) event received - INTERMEDIATE CDR TIMEOUT in MSCompletePending", asCtx());
    sendIntermediateRecord(ctx);
    startLongCallTimer(ctx);
    uceCreateTimer(EvUCECdrTimeout, 0, ctx);
    return 0;
}

int handle_UCECdrTimeout_Active(void*, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const uint32_t period = static_cast<uint32_t>(UceStableCallCDRTMO);
    if (period > 86399999u) {
        uceCancelTimer(EvUCECdrTimeout, ctx, false);
        AS_TRACE(5, "AS (%s) Intermediate CDR timer is canceled due to UCE_TIMEOUT_INTERMEDIATE_CDR < 0 or >=24 h",
                 asCtx());
    } else {
        // The expired timer's slot is freed; the next period starts here.
        uceCancelTimer(EvUCECdrTimeout, ctx, true);
    }
    AS_TRACE(5, "AS (%s) event received - INTERMEDIATE CDR TIMEOUT in Active (%d)", asCtx(), UceStableCallCDRTMO);
    if (UceStableCallCDRTMO != 0) {
        AS_TRACE(5, "AS (%s) Updating Intermediate CDR with (%d)", asCtx(), UceStableCallCDRTMO);
        sendIntermediateRecord(ctx);
    }
    AS_TRACE(5, "AS (%s) longCallFlag %d", asCtx(), ctx->getLongCallDurationTimerFlag() ? 1 : 0);
    if (startLongCallTimer(ctx)) AS_TRACE(5, "AS (%s) Long during CDR is set", asCtx());
    if (period != 0 && period <= 86399999u) uceCreateTimer(EvUCECdrTimeout, 0, ctx);
    return 0;
}

int handle_UCELongCallCdrTimeout_MSCompletePending(void*, void*)
{
    return longCallCdr(UceRWcontext, "MSCompletePending");
}
int handle_UCELongCallCdrTimeout_Active(void*, void*) { return longCallCdr(UceRWcontext, "Active"); }
