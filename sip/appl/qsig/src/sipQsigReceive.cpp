// QSIG from the gateway to the engine: the gateway's INFO is answered, its
// QSIG split by the library into the engine messages it stands for
// (ALERTING an ADDRCOMPL, CONNECT an ANSWER, PROGRESS, FACILITY, the
// clearing a RELEASE), each decoded and sent; then what the library owes
// the gateway goes out (RELEASE COMPLETE in a BYE, else the pending QSIG
// in an INFO). A version 2 CONNECT that comes before the SDP answer is
// held until the answer arrives.
#include "sipQsigAppl.h"

#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "SMFacade.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipConvertCause.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQsigBody.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <memory>
#include <vector>

namespace
{
constexpr const char* kQvSrc = "sipQsigReceive";
constexpr uint8_t kQvConnect = 0x07;
constexpr uint32_t kQvOfferRcvd = 2;
constexpr int32_t kQvCauseNormalClearing = 16;

// Decodes qsig into msg (zero-filled, its tunnelled area ready) and sends
// it when the library asks for it, with the QSIG itself when the leg is in
// tandem: 0 sent or not asked for, 1 refused by the engine interface.
// beforeSend completes the decoded message.
template <typename tMsg, typename tComplete>
int decodeAndSend(cSipContext& ctx, cSipQsigFacade& facade, const std::vector<uint8_t>& qsig, bool last, tMsg& msg,
                  int32_t type, bool& sent, tComplete beforeSend)
{
    sent = false;
    msg.m_pduInfo.init(msg.m_pduLength, cUcePduInfo::kControlValue);
    if (!LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(&msg), &facade, last))
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: Library did not request sending UCE message.", ctx.getCallId(),
                  kQvSrc, __LINE__);
        return 0;
    }
    // A leg in tandem carries the gateway's QSIG on, for the other leg to
    // pass on as it came (what the mapping does not read included).
    ctx.sipHandleTunneledMime(qsig.data(), qsig.size(), nullptr, &msg.m_pduInfo, msg.m_pduLength);
    beforeSend(msg);
    if (ctx.sipSendUceMsg(type, &msg, static_cast<int>(msg.sendLength()), 0, nullptr, nullptr))
        return 1;
    sent = true;
    return 0;
}
template <typename tMsg>
int decodeAndSend(cSipContext& ctx, cSipQsigFacade& facade, const std::vector<uint8_t>& qsig, bool last, tMsg& msg,
                  int32_t type)
{
    bool sent = false;
    return decodeAndSend(ctx, facade, qsig, last, msg, type, sent, [](tMsg&) {});
}
}  // namespace

int cSipQsigAppl::sipqSendUceMsg(const std::vector<uint8_t>& qsig, cSipQsigFacade& facade)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:Null context", getKey(), kQvSrc, __LINE__);
        return 1;
    }
    std::vector<LNQTM::sQSIGUceItem> items;
    LNQTM::uceMessageTypeOf(qsig, &facade, items);
    facade.clearReceived_SpeInv();
    int result = 0;
    // The list may grow while it is walked (a clearing the library asks
    // for follows the items).
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const LNQTM::sQSIGUceItem item = items[i];
        const bool last = i + 1 == items.size();
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] UceMessageId=%d with QSIG size=%lld, QSIG State=%d", getKey(), kQvSrc,
                  __LINE__, item.m_uceType, static_cast<long long>(item.m_qsig.size()), m_qsigState);
        int rc = 0;
        switch (item.m_uceType)
        {
        case UCE_MSGTYPE_ADDRCOMPL:
        {
            auto msg = std::make_unique<cUceAddrCompl>();
            bool sent = false;
            rc = decodeAndSend(*ctx, facade, item.m_qsig, last, *msg, UCE_MSGTYPE_ADDRCOMPL, sent,
                               [](cUceAddrCompl&) {});
            if (sent)
            {
                if (m_qsigState != eQsigWaitingSdp)
                    setQsigState(eQsigRinging);
                ctx->setCallState(eProceeding, true);
            }
            break;
        }
        case UCE_MSGTYPE_PROGRESS:
        {
            auto msg = std::make_unique<cUceProgress>();
            msg->m_pduInfo.init(msg->m_pduLength, cUcePduInfo::kControlValue);
            const SMFacade::CallStates before = facade.getCallState();
            if (!LNQTM::incomingQSIG(item.m_qsig, reinterpret_cast<cUceBaseMsg*>(msg.get()), &facade, last))
                break;
            ctx->sipHandleTunneledMime(item.m_qsig.data(), item.m_qsig.size(), nullptr, &msg->m_pduInfo,
                                       msg->m_pduLength);
            // A PROGRESS with a cause may end the call instead.
            if (checkProgressForFailure(*msg))
            {
                rc = sipqReleaseOnProgress(*ctx, facade, *msg, before);
                result = rc;
                break;
            }
            rc = ctx->sipSendUceMsg(UCE_MSGTYPE_PROGRESS, msg.get(), static_cast<int>(msg->sendLength()), 0, nullptr,
                                    nullptr)
                     ? 1
                     : 0;
            if (rc == 0 && m_qsigState < eQsigProceeding)
                setQsigState(eQsigProceeding);
            if (rc == 0 && ctx->getCallState() != eMediaModify)
                ctx->setCallState(eCompleted, true);
            break;
        }
        case UCE_MSGTYPE_ANSWER:
        {
            auto msg = std::make_unique<cUceAnswer>();
            bool sent = false;
            // The answer carries the gateway's media when the call has it
            // (the SDP of the gateway's answer to this side's offer).
            rc = decodeAndSend(*ctx, facade, item.m_qsig, last, *msg, UCE_MSGTYPE_ANSWER, sent, [&](cUceAnswer& answer) {
                if (ctx->getSdpMsg() == nullptr || !ctx->getSdpMsg()->m_nwSideSdp.isSdpPresent())
                    return;
                if (ctx->updateSdpInUceMsg(reinterpret_cast<cSdpNegotiator&>(answer.m_sdpNegotiator), nullptr,
                                           nullptr) == 0)
                    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: Added SDP to UCE Answer message", getKey(), kQvSrc,
                              __LINE__);
            });
            if (sent)
                answerSent(*ctx);
            break;
        }
        case UCE_MSGTYPE_FACILITY:
        {
            auto msg = std::make_unique<cUceFacility>();
            rc = decodeAndSend(*ctx, facade, item.m_qsig, last, *msg, UCE_MSGTYPE_FACILITY);
            result = rc;
            break;
        }
        case UCE_MSGTYPE_RELEASE:
            rc = sendReleaseToEngine(*ctx, facade, item.m_qsig, last);
            result = rc;
            break;
        default:
            LNQTM::incomingQSIG(item.m_qsig, nullptr, &facade, last);
            if (item.m_uceType != 0)
                SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: Received UCE message not expected.", getKey(), kQvSrc,
                          __LINE__);
            break;
        }
        if (rc != 0 && item.m_uceType != UCE_MSGTYPE_FACILITY && item.m_uceType != UCE_MSGTYPE_RELEASE &&
            item.m_uceType != UCE_MSGTYPE_PROGRESS)
            return 1;
        // The library asks to clear the call: a RELEASE follows.
        if (facade.hasClearCall() && facade.hasRelease() && item.m_uceType != UCE_MSGTYPE_RELEASE)
            items.push_back(LNQTM::sQSIGUceItem{item.m_qsig, UCE_MSGTYPE_RELEASE, 0});
    }
    return result;
}

int cSipQsigAppl::sendReleaseToEngine(cSipContext& ctx, cSipQsigFacade& facade, const std::vector<uint8_t>& qsig,
                                      bool last)
{
    auto rel = std::make_unique<cUceRelease>();
    ctx.sipFormUceRelMsg(*rel, 0, kQvCauseNormalClearing);
    rel->m_pduInfo.init(rel->m_pduLength, cUcePduInfo::kControlValue);
    const int32_t ownCause = rel->m_causeValue;
    LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(rel.get()), &facade, last);
    if (rel->m_causeValue == 0)
        rel->m_causeValue = ownCause;
    const int32_t cause = rel->m_causeValue;
    if (rel->m_sipResponseCode <= 0)
    {
        if (cause == kQvCauseNormalClearing)
            rel->m_sipResponseCode = kQvCauseNormalClearing;
        else if (rel->m_location == 0 && cause == 21)
            rel->m_sipResponseCode = 603;
        else if (rel->m_location == 0 && cause == 27)
            rel->m_sipResponseCode = 480;
        else
            rel->m_sipResponseCode = ConvertToSipCause(&ctx, static_cast<eUceCauseValue>(cause));
    }
    if (facade.isInterworking() && cause == 47 && rel->m_sipResponseCode == 606)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "[%s: %s_%d] FRN5226: uceRelease with cause=%d & SIP response code=%d, change the CauseCode to %d "
                  "(CAC scenarios)",
                  getKey(), kQvSrc, __LINE__, cause, rel->m_sipResponseCode, 31);
        rel->m_causeValue = 31;
    }
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: Sending Release to UCE, cause=%d, SIP response code=%d", getKey(),
              kQvSrc, __LINE__, rel->m_causeValue, rel->m_sipResponseCode);
    const bool failed =
        ctx.sipSendUceMsg(UCE_MSGTYPE_RELEASE, rel.get(), static_cast<int>(rel->sendLength()), 0, nullptr, nullptr);
    ctx.m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    ctx.deleteQMediaPtrList();
    return failed ? 1 : 0;
}

int cSipQsigAppl::sipqHandleQSIG(std::vector<uint8_t>& qsig, cSipQsigFacade& facade)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:Null context", getKey(), kQvSrc, __LINE__);
        return 1;
    }
    int result = 0;
    if (m_callType == eQsigCallBearer)
    {
        result = sipqSendUceMsg(qsig, facade);
        // A held CONNECT is done with once a CONNECT was handled.
        if (m_queuedQsigMime != nullptr && sipqbody::sipqGetQsigMsgType(*m_queuedQsigMime) == kQvConnect)
            setApplQsigMime({});
    }
    else if (m_callType == eQsigCallNwCpu)
        result = cQsigNwCpuHandler().postProcessInfo(ctx, *this, qsig, facade);
    else
        // The other call-independent connections are served by their own
        // handlers.
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] QSIG of a %d connection is left to its service", getKey(), kQvSrc,
                  __LINE__, m_callType);

    if (LNQTM::relCompReady(&facade))
    {
        qsig.clear();
        if (LNQTM::outgoingQSIG(nullptr, qsig, &facade))
        {
            cancelT308Timer();
            result = sipqConstructAndSendBye(qsig);
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] failed to build RELEASE COMPLETE", getKey(), kQvSrc, __LINE__);
    }
    else if (LNQTM::pendingData(&facade))
    {
        qsig.clear();
        if (LNQTM::outgoingQSIG(nullptr, qsig, &facade))
        {
            cSipCtxApplRequest request;
            request.m_ctx = ctx;
            request.m_method = "INFO";
            request.m_signallingBody = qsig;
            cSipEvent info;
            info.m_eventId = cSipEvent::eSendRequest;
            info.m_data = &request;
            result = sipqConstructAndSendInfo(info);
        }
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] No pending data to be sent.", getKey(), kQvSrc, __LINE__);
    return result;
}

int cSipQsigAppl::postProcessInfo(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Could not find context.", getKey(), kQvSrc, __LINE__);
        return 0;
    }
    ctx->m_lastSipEvent = SIP_MSG_INFO;
    sipqConstructAndSend200OK("INFO", &event);
    std::vector<uint8_t> qsig;
    sipQsigDataToMime(sipNetworkRecordOf(event), qsig);
    if (qsig.empty())
        return 0;
    // A version 2 CONNECT before the SDP answer waits for it.
    const bool offerReceived = (ctx->m_bits.m_offerAnswerState & kQvOfferRcvd) != 0;
    if (m_sipqV2 && !offerReceived && m_callType == eQsigCallBearer &&
        sipqbody::sipqGetQsigMsgType(qsig) == kQvConnect)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: INFO[CONNECT] received before the valid SDP %s", getKey(), kQvSrc,
                  __LINE__, ctx->m_bits.m_offerAnswerState == 1 ? "Answer" : "Offer");
        setApplQsigMime(qsig);
        const int rc = setWaitValidSdpAnsTimer(SDP_WAIT_SECONDS);
        if (rc != 0)
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Unable to start waitValidSdpAns guard timer", getKey(), kQvSrc,
                      __LINE__);
        return rc;
    }
    cSipQsigFacade facade(*this);
    return sipqHandleQSIG(qsig, facade);
}

int cSipQsigAppl::sipqHandleQueuedQsigMime(std::vector<uint8_t>& qsig)
{
    if (getCallContext() == nullptr)
        return 1;
    cSipQsigFacade facade(*this);
    if (facade.getCallState() < SMFacade::Active && m_qsigState <= eQsigRinging &&
        sipqbody::sipqGetQsigMsgType(qsig) == kQvConnect)
    {
        if (const int rc = cancelWaitValidSdpAnsTimer(); rc != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Unable to cancel waitValidSdpAns guard timer", getKey(), kQvSrc,
                      __LINE__);
            return rc;
        }
        return sipqHandleQSIG(qsig, facade);
    }
    return 0;
}

void cSipQsigAppl::answerSent(cSipContext& ctx)
{
    const bool sdpState = ctx.m_bits.m_sdpState != 0;
    if (m_qsigState != eQsigWaitingSdp || (!m_sipqV2 && !sdpState))
        setQsigState(eQsigActive);
    // A call set up without an offer gets its media after the answer.
    const uint32_t oa = ctx.m_bits.m_offerAnswerState;
    const bool offerLess =
        m_sipqV2 && ((sdpState && oa == kNoOfferPending) || oa == kOfferRcvdAnswerPending);
    if (offerLess)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d]  In offer-less Invite scenrio, when receiving CONNECT, SIP state should be "
                                "set to mediaModify",
                  getKey(), kQvSrc, __LINE__);
        ctx.setCallState(eMediaModify, true);
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d]  It is not offer-less Invite scenario, so set SIP state to completed",
                  getKey(), kQvSrc, __LINE__);
        ctx.setCallState(eCompleted, true);
    }
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Qsig State is %d, Context Call State is %d", getKey(), kQvSrc, __LINE__,
              m_qsigState, ctx.getCallState());
}
