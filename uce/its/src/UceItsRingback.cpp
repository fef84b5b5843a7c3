// Ringback played by the media server (model 58) for the incoming half
// call: the request and its releases (event 47), and the kept ADDRCOMPL
// sent when the media server is connected (event 78).
#include "UceItsHandlers.h"
#include "UceItsModel.h"

#include <cstring>

#include "SvcCallServices.h"
#include "UceAddrCompl.h"
#include "UceBuffMsgList.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceMsRequest.h"
#include "UceParameterManagement.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "XlaCallTypes.h"
#include "cUceRWCallContext.h"

#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uceModelID_t kMediaServer = 58;
constexpr uint64_t kIndRingbackApplied = 0x10000;
constexpr uint64_t kInd2XfrOccurred = 0x8;
constexpr uint32_t kPrecedenceRingback = 252;
constexpr uint32_t kSetupRingbackFlags = 3496;
constexpr uint32_t kSetupRingbackRequested = 0x800;
constexpr int32_t kActionApply = 2;
constexpr int32_t kKindApply = 1;
constexpr int32_t kKindRelease = 2;
constexpr int32_t kCfvService = 12;
constexpr int32_t kCfvFeature = 308;

// Raises the media-server request of `actions`; false when it could not be
// raised (the request's variable lists are then freed here, as no receiver
// owns them).
bool raiseRequest(UceDistributor* d, sUceMsAction* actions, int32_t count)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMediaSrvrReq);
    h->set_owner_model_id(kMediaServer);
    h->write_data(0, &count, sizeof count);
    h->write_data(UCE_MS_REQUEST_ACTIONS_OFFSET, actions, static_cast<uint32_t>(sizeof(sUceMsAction) * count));
    if (h.raise_event_on_distr(d) == 0) return true;
    for (int32_t n = 0; n < count; ++n) delete actions[n].m_vars;
    ++gItsCounts.lostRaises;
    ITS_TRACE(2, "ITS(%s):state(%s): media-server request could not be raised", itsCtx(), itsState());
    return false;
}

sUceMsAction action(int32_t code, uceModelID_t model, int32_t kind)
{
    sUceMsAction a{};
    a.m_actionCode = code;
    a.m_marker1 = 1;
    a.m_requester = model;
    a.m_kind = kind;
    a.m_callSide = UceRWcontext->getASideCallInfo();
    return a;
}
}  // namespace

void sendMSRingbackReq(UceDistributor* d, uceModelID_t model, uint32_t interceptId, bool flag)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if ((ctx->getMediaType() & 0x1) == 0) {
        ITS_TRACE(5, "ITS (%s):state(%s) Ringback can not be applied, mediaType on call =%x.", itsCtx(), itsState(),
                  ctx->getMediaType());
        return;
    }
    ITS_TRACE(5, "ITS (%s):state(%s) intercept (id) %d is requested by (model) %d", itsCtx(), itsState(), interceptId,
              model);
    if (ctx->checkStatusIndication(kIndRingbackApplied)) {
        ITS_TRACE(5, "ITS (%s):state(%s): request aborted, ms ringback request already applied.", itsCtx(), itsState());
        return;
    }
    bool diverted = false;
    if (svcUtility::isPrecedenceCall(diverted)) {
        if (!diverted) {
            interceptId = kPrecedenceRingback;
            ITS_TRACE(5, "ITS (%s): Precedence call, so changed intercept id to Precedence Ringback Tone (%d)", itsCtx(),
                      interceptId);
        } else {
            ITS_TRACE(5, "ITS: Routine call with parameter (Quv/Main/DivertRoutineCalls) set, so consider it to not be a precedence call");
        }
    }
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr) {
        uint32_t flags = 0;
        std::memcpy(&flags, reinterpret_cast<uint8_t*>(setup) + kSetupRingbackFlags, sizeof flags);
        flags |= kSetupRingbackRequested;
        std::memcpy(reinterpret_cast<uint8_t*>(setup) + kSetupRingbackFlags, &flags, sizeof flags);
    }
    sUceMsAction apply = action(kActionApply, model, kKindApply);
    apply.m_requestFlag = flag ? 1 : 0;
    apply.m_interceptId = static_cast<int32_t>(interceptId);
    apply.m_vars = new XLA::XlaIntcptVarList();
    // Marked whatever the raise gave: the releases that follow then still
    // reach the media server.
    raiseRequest(d, &apply, 1);
    ctx->setStatusIndication(kIndRingbackApplied);
}

void sendMSRelease(UceDistributor* d, uceModelID_t model, bool keep)
{
    ITS_TRACE(5, "ITS:  Release Media Server connection");
    sUceMsAction actions[3] = {action(4, model, kKindRelease), action(18, model, kKindRelease),
                               action(22, model, kKindRelease)};
    raiseRequest(d, actions, keep ? 2 : 3);
    UceRWcontext->clearStatusIndication(kIndRingbackApplied);
}

void sendMSRingbackRelease(UceDistributor* d, uceModelID_t model, bool keep)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (!ctx->checkStatusIndication(kIndRingbackApplied) || ctx->checkStatusIndication2(kInd2XfrOccurred)) return;
    ITS_TRACE(5, "ITS(%s) :state(%s)  Intercept is released by (model) %d", itsCtx(), itsState(), model);
    sendMSRelease(d, model, keep);
}

int itsSendUceAddressCompleteMsg(cUceAddrCompl& acm)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const int leg = acm.m_callSide == 0 ? 0 : 1;
    ITS_TRACE(5, "ITS(%s): itsSendUceMSAddressCompleteMsg sending  ACM to SM A:[%s] in side:[%d]", itsCtx(),
              ctx->getLegSignalingManagerAlias(leg), acm.m_callSide);
    acm.m_callSide = leg == 0 ? ctx->getASideCallInfo() : ctx->getBSideCallInfo();
    ITS_TRACE(5, "ITS(itsSendUceAddressCompleteMsg):AddressComplete Details: destCtx(%s) CallSide:[%d]",
              ctxToStr(acm.m_destContext), acm.m_callSide);
    ITS_TRACE(5, "ITS(%s):: AddrCompl eventType= %d", itsCtx(), acm.m_eventType);
    acm.m_processedBy = 0;
    int32_t ccnr = 1;
    if (UceParameterManagement == nullptr || !UceParameterManagement->getParameterIntegerValue("Quv/Main/ccnrInd", ccnr))
        ccnr = 1;
    if ((acm.m_existingMsgParametersExt2 & 0x2) == 0) {
        acm.m_existingMsgParametersExt2 |= 0x2;
        acm.m_ccnrIndication = ccnr;
        ITS_TRACE(5, "ITS(%s): Bit is set, CCNRInd in ACM is set to %d", itsCtx(), ccnr);
    } else if (acm.m_ccnrIndication != 0) {
        acm.m_ccnrIndication = ccnr;
        ITS_TRACE(5, "ITS(%s): CCNRInd in ACM is set to %d", itsCtx(), ccnr);
    }
    // A refusal is traced only: the message stays kept for the next connection.
    const int rc = uceSendToLeg(leg, &acm, acm.sendLength(), "UceAddrCompl", "src/uceItsFsmRoutines",
                                UCE_SEND_NOT_REPORTED);
    if (rc != 0) {
        ++gItsCounts.refusedSends;
        ITS_TRACE(2, "ITS(%s): Error sending ACM message to SM:[%s] retVal:[%d]", itsCtx(),
                  ctx->getLegSignalingManagerAlias(leg), rc);
        return 0;
    }
    ITS_TRACE(5, "ITS(%s): itsSendUceMSAddressCompleteMsg success", itsCtx());
    return 1;
}

int itsHandleMsAddressComplete(UceCallEvent*, UceDistributor*)
{
    ITS_TRACE(5, "ITS(%s):state(%s): Rcvd EvUCEMSAddressComplete", itsCtx(), itsState());
    cUceBuffMsgList& list = UceRWcontext->getBuffMsgList();
    cUceBaseMsg* kept = nullptr;
    if (list.getMsgWithId(kept, UCE_MSGTYPE_ADDRCOMPL) != 0 || kept == nullptr ||
        kept->m_messageId != UCE_MSGTYPE_ADDRCOMPL) {
        ITS_TRACE(3, "ITS(%s):state(%s): Buffered Address Complete message not found!", itsCtx(), itsState());
        return 1;
    }
    auto& acm = *reinterpret_cast<cUceAddrCompl*>(kept);
    ITS_TRACE(5, "ITS:itsHandleMsAddressComplete AddressComplete Details, destCtx(%s)", ctxToStr(acm.m_destContext));
    acm.setFeatureStatus(kCfvService, kCfvFeature);
    if (itsSendUceAddressCompleteMsg(acm) != 1) {
        ITS_TRACE(3, "ITS(%s):state(%s): Failure in sending address complete message", itsCtx(), itsState());
        return 1;
    }
    list.deleteMsgWithId(UCE_MSGTYPE_ADDRCOMPL);
    cUceBaseMsg* answer = nullptr;
    if (list.getMsgWithId(answer, UCE_MSGTYPE_ANSWER) == 0 && answer != nullptr &&
        answer->m_messageId == UCE_MSGTYPE_ANSWER)
        list.deleteMsgWithId(UCE_MSGTYPE_ANSWER);
    return 0;
}

namespace its {
// The media server's answer (event 48) to the ringback the ITS asked for:
// failure indication at data offset 4, response byte at 8, service index at 12.
int wa_handleUceItsUCEMediaSrvrResp_h323(void* ep, void* dp)
{
    constexpr uint64_t kInd2MsNakHandled = 0x2;
    constexpr uint64_t kInd3SdpAnswerPending = 0x400;
    constexpr uint64_t kInd3DummyAnswer = 0x8000;
    constexpr uint32_t kSetupContinueOnRefusal = 3497;
    constexpr int32_t kAnnouncementNotCreated = 4;
    constexpr int32_t kCallBackRecallOnHold = 5;
    constexpr int32_t kCauseTemporaryFailure = 41;
    constexpr int32_t kLocation = 2;
    auto* e = static_cast<UceCallEvent*>(ep);
    auto* d = static_cast<UceDistributor*>(dp);
    int32_t failure = 0;
    int32_t serviceIndex = 0;
    std::memcpy(&failure, e->read_data() + 4, sizeof failure);
    const uint8_t response = e->read_data()[8];
    std::memcpy(&serviceIndex, e->read_data() + 12, sizeof serviceIndex);
    ITS_TRACE(5, "ITS(%s):state(%s):  wa_handleUceItsUCEMediaSrvrResp_h323, MSresp=%d, svcidx=%d", itsCtx(), itsState(),
              response, serviceIndex);
    cUceRWCallContext* ctx = UceRWcontext;
    const bool ringback = ctx->checkStatusIndication(kIndRingbackApplied);
    const bool thirdParty = ctx->is3pccCallType();
    cUceSetup* setup = nullptr;
    const bool fetched = ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr;
    const bool flagged = fetched && (reinterpret_cast<const uint8_t*>(setup)[kSetupContinueOnRefusal] & 0x08) != 0;
    const auto release = [&] {
        storeInternalReleaseMsg(UCE_RELEASE_REASON_NONE, kCauseTemporaryFailure, kLocation);
        sendUceReleaseRequestAEvent(e, d);
        newItsState(ItsWaitExceptionRelease);
        return 0;
    };
    const auto ringbackRefused = [&](const char* text) {
        if (failure == kAnnouncementNotCreated) {
            ITS_TRACE(5, text, itsCtx(), itsState());
            ctx->clearStatusIndication(kIndRingbackApplied);
        } else {
            sendMSRingbackRelease(d, 1, false);
        }
    };
    if (!fetched) ITS_TRACE(3, "ITS(%s):state(%s):  Failed to get buffered setup message", itsCtx(), itsState());
    if (response == 0 && !ringback && thirdParty && fetched) {
        if (flagged && ctx->checkStatusIndication3(kInd3SdpAnswerPending)) {
            ctx->setStatusIndication3(kInd3DummyAnswer);
            sendItsMediaInfoAckEvent(d, 0, 0);
            ctx->clearStatusIndication3(kInd3SdpAnswerPending);
            ctx->setStatusIndication2(kInd2MsNakHandled);
        }
        if (flagged) ITS_TRACE(5, "ITS:state(%s):  MS NAK handled, continue call,2", itsState());
        return 0;
    }
    if (response == 0 && ringback && thirdParty && flagged) {
        ringbackRefused("ITS(%s):state(%s):  Announcement connection not created.  Reset ringback flag.");
        // A third-party call of kind 5 holds A while the ringback plays: A's
        // signalling manager gets the hold acknowledged without the media server.
        if (ctx->get3pccCallType() == kCallBackRecallOnHold) {
            ITS_TRACE(5, "ITS:  Sending MediaInfo(Hold,Ack) to calling party SM -- FRN2635");
            if (!SvcMwcUtil::sendDummyHoldAckToSm(0, d))
                ITS_TRACE(2, "ITS(%s):state(%s):  dummy hold acknowledgement not raised", itsCtx(), itsState());
        }
        ITS_TRACE(5, "ITS:state(%s):  MS NAK handled, continue call,1", itsState());
        return 0;
    }
    if (thirdParty && serviceIndex == 2) {
        ITS_TRACE(5, "ITS(%s):state(%s):  MS response received for svc_idx=%d", itsCtx(), itsState(), serviceIndex);
        return 0;
    }
    if (response != 0 || thirdParty || !flagged) return release();
    if (ringback) {
        ringbackRefused("ITS(%s):state(%s):  Ann connection not created, reset ringback flag");
        ITS_TRACE(5, "ITS:state(%s):  MS NAK handled, continue call,3", itsState());
    } else {
        ITS_TRACE(5, "ITS:state(%s):  MS NAK handled, continue call,4", itsState());
    }
    return 0;
}
}  // namespace its
