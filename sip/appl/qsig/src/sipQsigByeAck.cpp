// The gateway's BYE and ACK: a BYE ends the QSIG call (the engine hears
// of it by a RELEASE with the cause of the QSIG it carries, or by the
// acknowledgement of its own release, and the 200 OK then follows); the
// ACK of the 200 OK to the gateway's INVITE settles the SDP exchange, a
// later ACK goes to the call state machine.
#include "sipQsigAppl.h"

#include "Lnqtm.h"
#include "SMFacade.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipConvertCause.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipTrace.h"
#include "headerFields.h"
#include "sipToken.h"
#include "sipQMessage.h"
#include "sipUceMsg.h"
#include "sipMethodHndlrUtils.h"

#include <memory>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kQbCauseUnspecified = 31;
// Destination out of order: never a cause to take another route for.
constexpr uint8_t kQbCauseDestinationOutOfOrder = 27;
// The last facade call state in which a release may still take another
// route (the call has not rung yet).
constexpr int kQbLastRerouteState = 5;
constexpr uint32_t kQbOfferSentAnswerPending = 1;
} // namespace

int cSipQsigAppl::sipqConstructAndSendUceRelease(cSipEvent& event, cSipContext& ctx, bool& rerouted)
{
    rerouted = false;
    cSip* msg = getSipObjFromEvent(event);
    // The session is over: the mark that this side holds it goes.
    ctx.m_bits.m_sessionOriginator = 0;
    ctx.m_lastSipEvent = SIP_MSG_BYE;
    ctx.m_handledSipEvent = SIP_MSG_BYE;
    ctx.sipUpdateNewInfo(msg, nullptr, SIP_MSG_BYE, true);
    ctx.sipVytTmCancelTimer(false);

    auto rel = std::make_unique<cUceRelease>();
    rel->m_pduInfo.init(rel->m_pduLength, cUcePduInfo::kControlValue);
    const auto callState = static_cast<SMFacade::CallStates>(cSipQsigFacade(*this).getCallState());
    std::vector<uint8_t> qsig;
    sipQsigDataToMime(sipNetworkRecordOf(event), qsig);
    int32_t cause = kQbCauseUnspecified;
    int32_t location = 1;
    if (!qsig.empty())
    {
        cSipQsigFacade facade(*this);
        LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(rel.get()), &facade, true);
        if (hasParam(*rel, UCE_MSGPARAM_CAUSE_VALUE))
            cause = rel->m_causeValue;
        if (hasParam(*rel, UCE_MSGPARAM_LOCATION))
            location = rel->m_location;
    }
    else if (msg != nullptr && msg->reasonExists())
    {
        // Without QSIG: the first Q.850 Reason whose cause is 0-127.
        const sReason_list_spi& list = msg->getParserInfo()->reasonHdr;
        const int count = list.count < 5 ? list.count : 5;
        bool found = false;
        for (int i = 0; i < count && !found; ++i)
        {
            const sReasonEntry_spi* item = list.items[i];
            if (item == nullptr || item->cause.empty())
                continue;
            const char* proto = sip_token_encoding(0, item->protocol, nullptr);
            if (proto == nullptr || std::strcmp(proto, "Q.850") != 0)
                continue;
            SIP_TRACE(SIP_TRC_INFO, "Reason Header exist,Q850 causeVal=%s", item->cause.c_str());
            char* end = nullptr;
            const long value = std::strtol(item->cause.c_str(), &end, 10);
            if (end != item->cause.c_str() && *end == '\0' && value >= 0 && value <= 127)
            {
                cause = static_cast<int32_t>(value);
                found = true;
            }
        }
    }
    const int code = ConvertToSipCause(&ctx, static_cast<eUceCauseValue>(cause));
    SIP_TRACE(SIP_TRC_INFO, "SIPQ:Received CauseCode=(%d), respCode=(%d).", cause, code);
    // The RELEASE the library decoded into (its diagnostics, a busy name
    // and the like stay) is formed from the BYE.
    ctx.sipFormUceRelMsg(msg, *rel, code, location, qsig.empty() ? nullptr : qsig.data(),
                         static_cast<uint32_t>(qsig.size()), 0, 0, getActiveDialog());
    // A call this side made that the gateway clears before it rang may take
    // another route for the cause.
    sipHandleReroutingOnCauseCodes(&ctx, *rel, cause, callState);
    SIP_TRACE(SIP_TRC_INFO, "INFO: Cause %u to UceRelease with response (%d)", static_cast<unsigned>(cause), code);
    rerouted = hasParam(*rel, UCE_MSGPARAM_RELEASE_REASON) &&
               rel->m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP;
    rel->m_causeValue = cause;
    // As every release to the engine: the call's bandwidth goes back, and
    // the call waits for the acknowledgement in Terminating under its
    // supervision.
    return sipSendReleaseToUce(&ctx, *rel, true) != 0 ? 1 : 0;
}

int cSipQsigAppl::postProcessBye(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSipQsigFacade facade(*this);
    setQsigState(eQsigTerminating);
    cancelT308Timer();
    if (m_callType == eQsigCallUnknown)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SIPQ Application received unknown call type: %d", m_callType);
        return 0;
    }
    if (ctx->m_lastSipEvent == SIP_MSG_BYE)
        return 0;
    const bool acked = ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASEACK;
    const bool engineToHear = facade.isUceReleased() && !facade.isInterworking()
                                  ? !acked
                                  : (m_callType == eQsigCallBearer || m_callType > eQsigCallNwCpu) && !acked;
    SIP_TRACE(SIP_TRC_INFO, "SIPQ Application BYE received: isInterworking=%d, callType=%d, uceLastEvent=%d",
              facade.isInterworking() ? 1 : 0, m_callType, ctx->m_lastUceEvent);
    if (engineToHear)
    {
        uint8_t pendingCause = 0;
        uint8_t qualifier = 0;
        if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE && m_side == 2 &&
            facade.getCallState() <= kQbLastRerouteState && facade.getRelease(pendingCause, qualifier) &&
            pendingCause >= 1 && pendingCause <= 127 && pendingCause != kQbCauseDestinationOutOfOrder &&
            sipControl.sipqCauseReroutes(pendingCause))
        {
            // The engine's release of a call that goes another route: the
            // engine does not wait for an acknowledgement of it.
            SIP_TRACE(SIP_TRC_INFO, "Reroute detected, no need to send RELEASEACK to UCE.");
        }
        else if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
        {
            // The engine released first: it waits for the acknowledgement.
            SIP_TRACE(SIP_TRC_INFO, "SIPQ send RELEASEACK to UCE.");
            cUceReleaseAck ack;
            cSip* msg = getSipObjFromEvent(event);
            if (ctx->sipFormReleaseAck(SIP_MSG_BYE, ack, std::string(), msg) != 0 ||
                ctx->sipSendUceMsg(UCE_MSGTYPE_RELEASEACK, &ack, static_cast<int>(ack.sendLength()), 0, nullptr,
                                   nullptr))
                return 1;
            ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "SIPQ send release to UCE.");
            bool rerouted = false;
            if (sipqConstructAndSendUceRelease(event, *ctx, rerouted) != 0)
                return 1;
            if (!rerouted)
            {
                // The 200 OK goes when the engine acknowledges.
                SIP_TRACE(SIP_TRC_INFO, "Call is not rerouted. Exit without sending 200 Ok, must wait for uceRelAck");
                return 0;
            }
            SIP_TRACE(SIP_TRC_INFO, "Call is rerouted.  Complete release processing. Expect no uceRelAck");
        }
    }
    if (sipqConstructAndSend200OK("BYE", &event) != 0)
        return 1;
    ctx->m_lastSipEvent = SIP_MSG_BYE;
    sipPostProcessEvent(event);
    ctx->setCallState(eTerminated, true);
    return 0;
}

int cSipQsigAppl::postProcessAck(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "Qsig state = %d = %d ?", m_qsigState, static_cast<int>(eQsigWaitingSdp));
    if (m_qsigState == eQsigWaitingSdp || m_qsigState == eQsigProceeding || ctx->getCallState() < 0x1000)
    {
        // The ACK of the 200 OK that answered the gateway's INVITE at once.
        SIP_TRACE(SIP_TRC_INFO, "postProcessAck current Qsig callType:%d", m_callType);
        if (m_callType == eQsigCallMwi)
        {
            // The gateway took the answer to its indication: the
            // connection is released.
            if (cSipQsigFacade(*this).isInterworking())
            {
                SIP_TRACE(SIP_TRC_INFO, "MWI: Send QSIG-RELEASE inside SIP-INFO Message");
                cQsigMwiHandler().postProcessAck(*this, getSipObjFromEvent(event));
            }
            return 0;
        }
        if (m_callType == eQsigCallBearer && ctx->m_bits.m_offerAnswerState == kQbOfferSentAnswerPending)
        {
            SIP_TRACE(SIP_TRC_INFO, "SIP method is %s", "ACK");
            // A version 1 gateway's answer comes in the ACK's SDP.
            const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
            const bool answer = !m_sipqV2 && rec != nullptr && rec->pSdpObject != nullptr &&
                                (rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0;
            ctx->sipUpdateNewInfo(getSipObjFromEvent(event), answer ? rec->pSdpObject : nullptr, SIP_MSG_ACK, true);
            if (m_sipqV2)
            {
                if (ctx->m_bits.m_sdpState == 0)
                {
                    SIP_TRACE(SIP_TRC_ERROR, "LVL1:Sdp answer and offer isn't met");
                    return 1;
                }
                ctx->setOfferAnswerNotExchanged();
            }
            else if (ctx->m_bits.m_sdpState != 0)
                ctx->setOfferAnswerExchanged();
        }
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "postProcessAck for the regular call, not MWI");
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

int cSipQsigAppl::processReInviteWithUnchangedSDP(cSipEvent& event, bool& unchanged)
{
    unchanged = false;
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    // The session a version 2 gateway opens after its first INVITE may
    // repeat that INVITE's SDP: it is the offer the call waits for.
    if (m_sipqV2 && ctx->m_bits.m_offerExpected != 0)
    {
        unchanged = true;
        return 0;
    }
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* msg = getSipObjFromEvent(event);
    ctx->sipUpdateNewInfo(msg, rec != nullptr ? rec->pSdpObject : nullptr, SIP_MSG_REINVITE, true);
    cSipCtxApplResponse response;
    response.m_ctx = ctx;
    response.m_request = msg;
    response.m_statusCode = 200;
    response.m_method = "INVITE";
    // The offer is answered as it stands.
    response.m_flags = cSipCtxApplResponse::FLAG_SDP_BODY;
    return generateAndProcessEvent(this, cSipEvent::eSend2XX, &response);
}
