// The call-transfer service (model 55): takes a CSTA blind-transfer request
// in the first call, creates the second call from D2's leg towards the
// target, reports set-up, failure and completion to the first call and hands
// D2's leg over to the second call (see CtSvc.h for every record it sends).
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "CtSvc.h"
#include "CtSvcConsult.h"
#include "CtSvcEngine.h"
#include "CtSvcPhone.h"
#include "QuvVytCom.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceRelease.h"
#include "UceSvcModel.h"
#include "UceCtxTimerData.h"
#include "UceTrace.h"
#include "VytCom.h"
#include "VytTm.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace
{
using namespace CTSVC;

constexpr uceModelPrio_t kPriority = 100;  // after the CSTA sides (365), which read the request first
constexpr int32_t kOtsStableCall = 5;  // the outgoing half call's state once the target answered
constexpr int32_t kCauseNoAnswer = 19;

// The running no-answer timer of each second call, by its context name (a
// stand-in keeps them in the process; they end with the second call).
std::map<std::string, VytTmTimerId> g_noAnswerTimers;

int32_t noAnswerTime()
{
    int32_t ms = kNoAnswerDefaultMs;
    if (g_uceReadRegistryInt == nullptr || !g_uceReadRegistryInt(kNoAnswerKey, &ms) || ms < 0)
        return kNoAnswerDefaultMs;
    return ms;
}

// The expiry comes back to this service as EvUCECtNoAnswerTimer of this call.
void startNoAnswerTimer()
{
    const int32_t ms = noAnswerTime();
    if (ms == 0)
        return;
    sUceTimerUserData data{};
    data.modelId = static_cast<int16_t>(kServiceId);
    data.eventId = EvUCECtNoAnswerTimer;
    std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
    VytTmTimerId* id = nullptr;
    if (VytTmCreateTimer(&id, My_alias_with_backup, 0, ms, 0, &data) != 0 || id == nullptr)
    {
        CT_TRACE(2, "CT(%s): the no-answer timer could not be started", ctxToStr(UceCurrCtxname));
        std::free(id);
        return;
    }
    g_noAnswerTimers[nameKey(UceCurrCtxname)] = *id;
    std::free(id);
}

// Stops the current call's no-answer timer, if it runs; false when none ran.
bool stopNoAnswerTimer()
{
    const auto it = g_noAnswerTimers.find(nameKey(UceCurrCtxname));
    if (it == g_noAnswerTimers.end())
        return false;
    if (VytTmCancelTimer(&it->second) != 0)
        CT_TRACE(3, "CT(%s): the no-answer timer could not be stopped", ctxToStr(UceCurrCtxname));
    g_noAnswerTimers.erase(it);
    return true;
}

void tellFirstCall(const sCommonContextId& call, int32_t side, int32_t action, int32_t cause, int32_t reason,
                   const sCommonContextId& partner)
{
    sCtSvcTransferInfo info{};
    info.m_action = action;
    info.m_causeValue = cause;
    info.m_releaseReason = reason;
    info.m_partnerContext = partner;
    auto msg = std::make_unique<cCstaInformation>();
    buildTransferInfo(*msg, call, side, My_alias_with_backup, info);
    msg->m_sourceContext = UceCurrCtxname;
    CT_TRACE(4, "CT(%s): call-transfer information action %d (cause %d) to %s side %d",
             ctxText(UceCurrCtxname).c_str(), action, cause, ctxText(call).c_str(), side);
    sendToEngine(*msg, cCstaInformation::kFixedLength);
}

// First call: the call-transfer information this service sent itself (the
// set-up, failure or refusal of D1's transfer) is handed to D1's CSTA side as
// the data of a CSTA-information event, where the side reads it.
void transferInfoArrives(UceDistributor* d)
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CSTA_INFO ||
        UceCurrentMsglen < cCstaInformation::kFixedLength)
        return;
    sCstaInfoData data{};
    if (!reinterpret_cast<const cCstaInformation*>(UceCurrentMsg)->getCstaInfoData(data) ||
        data.m_CstaInfoType != CSTAINFO_TYPE_CALL_TRANSFER || (data.m_side != 0 && data.m_side != 1))
    {
        CT_TRACE(3, "CT(%s): CSTA information not for a CSTA side, dropped", ctxToStr(UceCurrCtxname));
        return;
    }
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCECstaInfo);
    h->set_owner_model_id(data.m_side == 0 ? kCstaAModel : kCstaBModel);
    h->write_data(0, &data, sizeof data);
    if (h.raise_event_on_distr(d) != 0)
        CT_TRACE(2, "CT(%s): the call-transfer information could not be raised", ctxToStr(UceCurrCtxname));
}

// The SETUP of the second call in the current message, or null.
const cUceSetup* currentSetup()
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_SETUP ||
        UceCurrentMsglen < offsetof(cUceSetup, m_svcInitRequest))
        return nullptr;
    return reinterpret_cast<const cUceSetup*>(UceCurrentMsg);
}

// What the second call is made of: D2's leg and both numbers of the first call.
bool firstCallParts(int32_t d1, sCtSvcFirstCall& first)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const int32_t d2 = 1 - d1;
    cUceSetup* setup = nullptr;
    if (ctx == nullptr || ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr)
    {
        CT_TRACE(3, "CT(%s): the call keeps no SETUP", ctxToStr(UceCurrCtxname));
        return false;
    }
    if (uceLegHandedOver(d2) || ctx->getLegContextID(d2, first.m_d2LegContext) != 0 ||
        !legNamed(first.m_d2LegContext))
    {
        CT_TRACE(3, "CT(%s): no leg of side %d", ctxToStr(UceCurrCtxname), d2);
        return false;
    }
    const char* alias = ctx->getLegSignalingManagerAlias(d2);
    if (alias == nullptr || alias[0] == '\0')
    {
        CT_TRACE(3, "CT(%s): no signalling manager of side %d", ctxToStr(UceCurrCtxname), d2);
        return false;
    }
    std::snprintf(first.m_d2Alias, sizeof first.m_d2Alias, "%s", alias);
    const char* d1Alias = ctx->getLegSignalingManagerAlias(d1);
    std::snprintf(first.m_d1Alias, sizeof first.m_d1Alias, "%s", d1Alias != nullptr ? d1Alias : "");
    first.m_context = UceCurrCtxname;
    first.m_transferringSide = d1;
    first.m_d2SmType = ctx->getLegSignalingManagerType(d2);
    first.m_d2Number = d2 == 0 ? setup->m_callingParty.m_address : setup->m_calledParty;
    first.m_d1Number = d1 == 0 ? setup->m_callingParty.m_address : setup->m_calledParty;
    return true;
}

// First call: D1's blind-transfer request (from D1's own call side).
int takeBlindTransfer(uceModelID_t owner, UceDistributor* d)
{
    sCtSvcRequest request;
    const eCtSvcRefusal read = readBlindTransfer(eventData(d), UCE_EVENT_DATA_SIZE, request);
    if (read == CTSVC_NOT_A_REQUEST)
        return 0;
    const int32_t d1 = owner == 1 ? 0 : 1;
    const sCommonContextId none{};
    if (read != CTSVC_OK)
    {
        CT_TRACE(2, "CT(%s): blind-transfer request refused (%d, transfer type %d)", ctxToStr(UceCurrCtxname), read,
                 request.m_transferType);
        tellFirstCall(UceCurrCtxname, d1, CTSVC_BLIND_TRANSFER_DENIED, 0, 0, none);
        return 1;
    }
    sCtSvcFirstCall first{};
    if (!firstCallParts(d1, first))
    {
        CT_TRACE(2, "CT(%s): blind transfer of side %d refused: no SETUP or no leg of the other party",
                 ctxToStr(UceCurrCtxname), d1);
        tellFirstCall(UceCurrCtxname, d1, CTSVC_BLIND_TRANSFER_DENIED, 0, 0, none);
        return 1;
    }
    auto setup = std::make_unique<cUceSetup>();
    buildSecondCallSetup(request, first, *setup);
    CT_TRACE(4, "CT(%s): blind transfer type %d of side %d to %s: second call set up", ctxToStr(UceCurrCtxname),
             request.m_transferType, d1, request.m_destination);
    if (!sendToEngine(*setup, setup->sendLength()))
        tellFirstCall(UceCurrCtxname, d1, CTSVC_BLIND_TRANSFER_DENIED, 0, 0, none);
    return 1;
}

// First call, after D1's half call granted a phone's blind-transfer request
// (from D1's own call side): the second call is set up as for a CSTA one,
// offering D2's session description to the target; what cannot be carried
// out is told to D1's leg as the transfer's failure.
void takePhoneBlindTransfer(uceModelID_t owner, UceDistributor* d)
{
    sCtSvcRequest request;
    const eCtSvcRefusal read = readPhoneBlindTransfer(eventData(d), UCE_EVENT_DATA_SIZE, request);
    if (read == CTSVC_NOT_A_REQUEST)
        return;
    const int32_t d1 = owner == 1 ? 0 : 1;
    int32_t running = 0;
    sCtSvcFirstCall first{};
    if (read != CTSVC_OK || phoneTransferOf(UceCurrCtxname, running) || !firstCallParts(d1, first))
    {
        CT_TRACE(2, "CT(%s): a phone's blind transfer of side %d refused (%d)", ctxToStr(UceCurrCtxname), d1, read);
        tellPhone(d, d1, UCE_MWCI_CALL_TRANSFER_FAIL, 0, 0);
        return;
    }
    auto setup = std::make_unique<cUceSetup>();
    buildSecondCallSetup(request, first, *setup);
    UceRWcontext->copySdpNegotiatorFromCtx(*reinterpret_cast<cSdpNegotiator*>(&setup->m_sdpNegotiator),
                                           static_cast<uceModelID_t>(1 - d1));
    notePhoneTransfer(UceCurrCtxname, d1);
    CT_TRACE(4, "CT(%s): a phone's blind transfer of side %d to %s: second call set up", ctxToStr(UceCurrCtxname), d1,
             request.m_destination);
    if (!sendToEngine(*setup, setup->sendLength()))
    {
        forgetPhoneTransfer(UceCurrCtxname);
        tellPhone(d, d1, UCE_MWCI_CALL_TRANSFER_FAIL, 0, 0);
    }
}

// Second call: whether it carries out a phone's transfer (the first call
// noted one); its failures go to D1's leg of the first call.
bool isPhoneSecondCall(const sCommonContextId& first)
{
    int32_t d1 = 0;
    return phoneTransferOf(first, d1);
}

void tellFirstCallPhoneFailure(const sCommonContextId& first, int32_t side, int32_t cause)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    buildPhoneFailure(*msg, first, side, My_alias_with_backup, UceCurrCtxname, cause, 0);
    CT_TRACE(4, "CT(%s): the phone's transfer failed (cause %d), told to %s side %d", ctxText(UceCurrCtxname).c_str(),
             cause, ctxText(first).c_str(), side);
    sendToEngine(*msg, cUceMultiWayCallInfo::kFixedLength);
}

// First call, before the call's own handling of the completion: nothing of
// the first call may reach D2 any more.
int completionArrives(uceModelID_t owner, UceDistributor* d)
{
    if (!isOwnCompletion(eventData(d), UCE_EVENT_DATA_SIZE))
        return 0;
    const int32_t d1 = owner == 1 ? 0 : 1;
    uceHandOverLeg(1 - d1);
    return 0;
}

// First call, after every model saw the completion: the call ends.
void completionSeen(UceDistributor* d)
{
    if (!isOwnCompletion(eventData(d), UCE_EVENT_DATA_SIZE))
        return;
    CT_TRACE(4, "CT(%s): transfer complete, the first call is released", ctxToStr(UceCurrCtxname));
    // A phone's leg hears of the success first: it answers the REFER and
    // leaves the call by itself.
    int32_t d1 = 0;
    if (phoneTransferOf(UceCurrCtxname, d1))
    {
        forgetPhoneTransfer(UceCurrCtxname);
        tellPhoneSuccess(d1);
    }
    raiseServiceRelease(d);
}

// Second call: the hand-over is cancelled; D2 is not released from here.
int cancelHandover(UceDistributor* d)
{
    const uint8_t* data = eventData(d);
    int32_t kind = -1;
    if (data != nullptr)
        std::memcpy(&kind, data + offsetof(sUceMWCInfo, m_multiWayCallInfoType), sizeof kind);
    sCommonContextId first{};
    int32_t side = 0;
    cUceSetup* setup = nullptr;
    if (kind != UCE_MWCI_CANCEL_HANDOVER || UceRWcontext == nullptr ||
        UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr || !firstCallOf(*setup, first, side))
        return 0;
    CT_TRACE(4, "CT(%s): hand-over cancelled, the second call is released", ctxToStr(UceCurrCtxname));
    stopNoAnswerTimer();
    uceHandOverLeg(0);
    raiseServiceRelease(d);
    return 1;
}

// Second call: the target answered, the first call is told.
void targetAnswered(UceDistributor* /*d*/)
{
    cUceSetup* setup = nullptr;
    sCommonContextId first{};
    int32_t side = 0;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr ||
        !firstCallOf(*setup, first, side))
        return;
    // An answer the outgoing half call could not take ends the second call
    // instead (its release tells the first call).
    if (UceRWcontext->getOTSstate() != kOtsStableCall)
        return;
    stopNoAnswerTimer();
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    buildCompletion(*msg, first, side, My_alias_with_backup, UceCurrCtxname);
    CT_TRACE(4, "CT(%s): target answered, completion to %s side %d", ctxText(UceCurrCtxname).c_str(),
             ctxText(first).c_str(), side);
    sendToEngine(*msg, cUceMultiWayCallInfo::kFixedLength);
}

// Second call: the target released before it answered. The associator's
// release of the outgoing half call that follows carries the same event:
// once D2's leg is handed back the failure has been told.
int targetReleased(UceDistributor* /*d*/)
{
    if (uceLegHandedOver(0))
        return 0;
    cUceSetup* setup = nullptr;
    sCommonContextId first{};
    int32_t side = 0;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr ||
        !firstCallOf(*setup, first, side))
        return 0;
    stopNoAnswerTimer();
    int32_t cause = 0;
    int32_t reason = 0;
    int32_t sipCode = 0;
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE &&
        UceCurrentMsglen >= offsetof(cUceRelease, m_sipResponseCode) + sizeof(int32_t))
    {
        const auto* rel = reinterpret_cast<const cUceRelease*>(UceCurrentMsg);
        if ((rel->m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) != 0)
            cause = rel->m_causeValue;
        if ((rel->m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) != 0)
            reason = rel->m_internalReleaseReason;
        sipCode = rel->m_sipResponseCode;
    }
    // D2 stays in the first call: the second call's release must not reach it.
    uceHandOverLeg(0);
    // A phone is told the target's cause: a SIP refusal stands for one.
    if (isPhoneSecondCall(first))
        tellFirstCallPhoneFailure(first, side, cause != 0 ? cause : causeOfSipAnswer(sipCode));
    else
        tellFirstCall(first, side, CTSVC_BLIND_TRANSFER_FAIL, cause, reason, UceCurrCtxname);
    return 0;
}

// Second call: the target did not answer in time. D2's leg stays in the
// first call, the second call ends towards the target only, and the first
// call is told from D1's call side.
void noAnswer(UceDistributor* d)
{
    if (!stopNoAnswerTimer() || uceLegHandedOver(0))
        return;
    cUceSetup* setup = nullptr;
    sCommonContextId first{};
    int32_t side = 0;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr ||
        !firstCallOf(*setup, first, side))
        return;
    CT_TRACE(4, "CT(%s): the target did not answer, time-out to %s side %d", ctxText(UceCurrCtxname).c_str(),
             ctxText(first).c_str(), side);
    uceHandOverLeg(0);
    if (isPhoneSecondCall(first))
        tellFirstCallPhoneFailure(first, side, kCauseNoAnswer);
    else
    {
        auto msg = std::make_unique<cUceMultiWayCallInfo>();
        buildTimeOut(*msg, first, side, My_alias_with_backup, UceCurrCtxname);
        sendToEngine(*msg, cUceMultiWayCallInfo::kFixedLength);
    }
    raiseServiceRelease(d);
}

// First call, after every model saw the time-out: the CSTA sides wait for the
// release acknowledgement of the A half call to take the call back. D2's leg
// never left this call, so the A half call stays; the acknowledgement is
// raised for the sides and consumed before the half call would see it.
void timeOutSeen(UceDistributor* d)
{
    if (!isOwnTimeOut(eventData(d), UCE_EVENT_DATA_SIZE))
        return;
    CT_TRACE(4, "CT(%s): transfer timed out, the call goes back to the transferring party", ctxToStr(UceCurrCtxname));
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEReleaseAckA);
    h->set_owner_model_id(1);
    std::memcpy(h->get_data(), eventData(d), UCE_EVENT_DATA_SIZE);
    if (h.raise_event_on_distr(d) != 0)
        CT_TRACE(2, "CT(%s): the end of the timed-out transfer could not be raised", ctxToStr(UceCurrCtxname));
}

// First call: the acknowledgement raised above ends here (the CSTA sides saw
// it first); any other one is the A half call's own.
int timeOutAckArrives(UceDistributor* d)
{
    return isOwnTimeOut(eventData(d), UCE_EVENT_DATA_SIZE) ? 1 : 0;
}

// The observations, by call.
struct sWatch
{
    uceModelID_t owner;
    eUceEventID event;
    bool pre;
};
// A call where a transfer is asked (or, for a consultation transfer, joined).
constexpr sWatch kFirstCall[] = {{1, EvUCEMWCInfoA, true},    {2, EvUCEMWCInfoB, true},    {1, EvUCEMWCInfoA, false},
                                 {2, EvUCEMWCInfoB, false},   {1, EvUCEReleaseAckA, true}, {2, EvUCEReleaseAckB, true},
                                 {1, EvUCEMediaInfoA, true}, {2, EvUCEMediaInfoB, true},
                                 // The answer of a consulted party joined while it rang.
                                 {1, EvUCEAnswer, false},     {2, EvUCEAnswer, false}};
constexpr sWatch kSecondCall[] = {{1, EvUCEMWCInfoA, true}, {1, EvUCEMWCInfoB, true}, {2, EvUCEMWCInfoA, true},
                                  {2, EvUCEMWCInfoB, true}, {2, EvUCEAnswer, false},  {2, EvUCEReleaseB, true}};

class cCtSvcService : public UceSvcModel
{
public:
    cCtSvcService() : UceSvcModel(kServiceId, kPriority) {}

    int initiate(UceDistributor* d) override
    {
        if (d == nullptr)
            return 3;
        sCommonContextId first{};
        int32_t side = 0;
        const cUceSetup* setup = currentSetup();
        const bool second = setup != nullptr && firstCallOf(*setup, first, side);
        watch(d, second, true);
        if (second)
        {
            // A phone's first call has no CSTA side to tell; it keeps the
            // second call's name for a phone that gives up waiting.
            if (isPhoneSecondCall(first))
                notePhoneSecondCall(first, UceCurrCtxname);
            else
                tellFirstCall(first, side, CTSVC_BLIND_TRANSFER_SETUP, 0, 0, UceCurrCtxname);
            startNoAnswerTimer();
        }
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        if (d == nullptr)
            return 3;
        cUceSetup* setup = nullptr;
        sCommonContextId first{};
        int32_t side = 0;
        const bool second = UceRWcontext != nullptr && UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 &&
                            setup != nullptr && firstCallOf(*setup, first, side);
        watch(d, second, false);
        stopNoAnswerTimer();
        consultCallEnds();
        if (!second)
            forgetPhoneTransfer(UceCurrCtxname);
        return 0;
    }
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event != nullptr && event->get_event_id() == EvUCECtNoAnswerTimer)
            noAnswer(d);
        else if (event != nullptr && event->get_event_id() == EvUCECstaInfo)
            transferInfoArrives(d);
    }
    int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d) override
    {
        switch (event)
        {
        case EvUCEMWCInfoA:
        case EvUCEMWCInfoB: {
            const uint8_t* data = eventData(d);
            int32_t kind = -1;
            if (data != nullptr)
                std::memcpy(&kind, data + offsetof(sUceMWCInfo, m_multiWayCallInfoType), sizeof kind);
            // D1's own request comes from D1's side: owner 1 with A's event, 2 with B's.
            const bool fromOwner = (owner == 1) == (event == EvUCEMWCInfoA);
            switch (kind)
            {
            case UCE_MWCI_BLIND_TRANSFER_REQ: return fromOwner ? takeBlindTransfer(owner, d) : 0;
            case UCE_MWCI_CALL_TRANSFER_REQ: return fromOwner ? consultRequestArrives(owner, d) : 0;
            case UCE_MWCI_UPDATE_CTX_RESP: return updateAnswerArrives(event == EvUCEMWCInfoA ? 0 : 1, d);
            case UCE_MWCI_CALL_TRANSFER: return fromOwner ? consultReportArrives(owner, d) : 0;
            case UCE_MWCI_CT_COMPLETE_PRIMARY:
                if (isOwnConsultCompletion(data, UCE_EVENT_DATA_SIZE))
                    return fromOwner ? ownConsultInfoArrives(owner, d) : 0;
                return completionArrives(owner, d);
            case UCE_MWCI_CT_COMPLETE_SECONDARY:
            case UCE_MWCI_CALL_TRANSFER_DENIED: return fromOwner ? ownConsultInfoArrives(owner, d) : 0;
            case UCE_MWCI_CANCEL_HANDOVER: return cancelHandover(d);
            case UCE_MWCI_CALL_TRANSFER_FAIL: return fromOwner ? phoneFailureArrives(owner, d) : 0;
            case UCE_MWCI_CT_TIME_OUT: return fromOwner ? phoneGivesUp(owner, d) : 0;
            default: return 0;
            }
        }
        case EvUCEReleaseB: return targetReleased(d);
        case EvUCEReleaseAckA: return oldLegAckArrives(0) != 0 ? 1 : timeOutAckArrives(d);
        case EvUCEReleaseAckB: return oldLegAckArrives(1);
        case EvUCEMediaInfoA: return mediaRefusalArrives(0);
        case EvUCEMediaInfoB: return mediaRefusalArrives(1);
        default: return 0;
        }
    }
    void handle_postprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d) override
    {
        if (event == EvUCEAnswer)
        {
            targetAnswered(d);
            ringingJoinAnswered();
        }
        else if (event == EvUCEMWCInfoA || event == EvUCEMWCInfoB)
        {
            if ((owner == 1) == (event == EvUCEMWCInfoA))
            {
                takePhoneBlindTransfer(owner, d);
                phoneConsultRequestArrives(owner, d);
            }
            completionSeen(d);
            timeOutSeen(d);
            consultCompletionSeen(d);
        }
    }
    const char* get_service_name() override { return "CALL_TRANSFER"; }

private:
    void watch(UceDistributor* d, bool second, bool add)
    {
        const sWatch* list = second ? kSecondCall : kFirstCall;
        const size_t n = second ? std::size(kSecondCall) : std::size(kFirstCall);
        for (size_t i = 0; i < n; ++i)
        {
            const sWatch& w = list[i];
            if (w.pre)
                add ? d->register_for_preprocessing(w.owner, w.event, this, false)
                    : d->deregister_for_preprocessing(w.owner, w.event, this, false);
            else
                add ? d->register_for_postprocessing(w.owner, w.event, this, false)
                    : d->deregister_for_postprocessing(w.owner, w.event, this, false);
        }
    }
};
}  // namespace

namespace CTSVC
{
bool legNamed(const sCommonContextId& leg)
{
    static constexpr uint8_t kNoName[sizeof leg.contextName] = {};
    return std::memcmp(leg.contextName, kNoName, sizeof kNoName) != 0;
}

std::string nameKey(const sCommonContextId& id)
{
    return std::string(reinterpret_cast<const char*>(id.contextName), sizeof id.contextName);
}

// The engine's text of a context id is one shared buffer, so two in one
// trace line would read alike.
std::string ctxText(const sCommonContextId& id) { return ctxToStr(id); }

const uint8_t* eventData(UceDistributor* d)
{
    auto* ev = d != nullptr ? dynamic_cast<UceCallEvent*>(d->get_current_event()) : nullptr;
    return ev != nullptr ? ev->get_data() : nullptr;
}

bool sendMessageToEngine(cUceBaseMsg* msg, uint32_t length)
{
    msg->m_traceFlag = UceRWcontext != nullptr && UceRWcontext->isCallTraceActive() ? 1 : 0;
    msg->m_traceId = UceRWcontext != nullptr ? static_cast<int32_t>(UceRWcontext->getCallTraceId()) : 0;
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), UCE_VYT_MSG_VERSION, static_cast<int32_t>(length), msg};
    if (QuvVytComSendMessage(My_alias_with_backup, &out, 2, 0) == 0)
        return true;
    CT_TRACE(2, "CT(%s): message %d not sent, VytErrno %d", ctxToStr(UceCurrCtxname), msg->m_messageId, ___VytErrno);
    return false;
}

void raiseServiceRelease(UceDistributor* d)
{
    constexpr uceModelID_t kAssociator = 3;
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEReleaseReqS);
    h->set_owner_model_id(kAssociator);
    if (h.raise_event_on_distr(d) != 0)
        CT_TRACE(2, "CT(%s): the release of the call could not be raised", ctxToStr(UceCurrCtxname));
}
}  // namespace CTSVC

extern "C" void InitUCEService(UceFSModel* host)
{
    host->register_service(new cCtSvcService(), false);
}
