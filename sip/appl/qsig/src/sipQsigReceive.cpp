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
#include "sipShm.h"
#include "sipTrace.h"
#include "sipQMessage.h"
#include "sipUceMsg.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint8_t kQvConnect = 0x07;
constexpr uint32_t kQvOfferRcvd = 2;
} // namespace

int cSipQsigAppl::sipqHandleQSIG(std::vector<uint8_t>& qsig, cSipQsigFacade& facade, cSip* msg)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    int result = 0;
    const bool interworking = facade.isInterworking();
    if (m_callType == eQsigCallBearer || (!interworking && (m_callType == eQsigCallCallback || m_callType == eQsigCallNwCpu)))
    {
        result = sipqSendUceMsg(qsig, facade, msg);
        // A held CONNECT is done with once a CONNECT was handled. The held
        // octets live in the owning process only: another process may not
        // even read them.
        if (m_queuedQsigMime != nullptr && getOwnerPid() == sipApplOwnPid() &&
            qsigMsgTypeOf(*m_queuedQsigMime) == kQvConnect)
        {
            delete m_queuedQsigMime;
            m_queuedQsigMime = nullptr;
        }
    }
    else if (m_callType == eQsigCallCallback)
    {
        // Interworked: the gateway's QSIG is a report for the scanning
        // service, unless it is the connection's clearing.
        std::vector<LNQTM::sQSIGUceItem> items;
        LNQTM::uceMessageTypeOf(qsig, &facade, items);
        const int32_t first = items.empty() ? 0 : items[0].m_uceType;
        SIP_TRACE(SIP_TRC_INFO, "UceMessageId=%s", LNQTM::uceMessageName(static_cast<unsigned>(first)).c_str());
        if (!items.empty() && first != UCE_MSGTYPE_RELEASE)
            result = sipqConstructAndSendUceInfoReq(qsig, facade) ? 1 : 0;
    }
    else if (m_callType == eQsigCallNwCpu)
        // The pickup handler reports its own failures; the QSIG is handled.
        (void)cQsigNwCpuHandler().postProcessInfo(ctx, *this, qsig, facade);
    else if (m_callType == eQsigCallMwi && !interworking)
    {
        SIP_TRACE(SIP_TRC_INFO, "MWI: handle INFO message, in tandem mode, send Msg to Uce");
        result = sipqSendUceMsg(qsig, facade, msg);
    }
    else if (m_callType == eQsigCallMwi && qsigMsgTypeOf(qsig) == kQvConnect)
    {
        // The gateway took the indication: its CONNECT moves the library's
        // call on; the engine hears nothing of it.
        auto ans = std::make_unique<cUceAnswer>();
        cEventData data(nullptr, msg, nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
        result = msg != nullptr ? ctx->sipFormUceAnsMsg(data) : 0;
        SIP_TRACE(SIP_TRC_INFO, "MWI: handle INFO (CONNECT) message, build a release message within INFO message");
        LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(ans.get()), &facade, true);
        ctx->setCallState(eCompleted, true);
    }
    else if (m_callType == eQsigCallMwi)
    {
        SIP_TRACE(SIP_TRC_INFO, "MWI: handle INFO message, if possible, building a release complete message within Bye "
                                "message");
        LNQTM::incomingQSIG(qsig, nullptr, &facade, true);
    }

    if (LNQTM::relCompReady(&facade))
    {
        SIP_TRACE(SIP_TRC_INFO, "ACAR-INFO and MWI-INFO: SIPQ try to generate RELEASE_COMPLETE inside a SIP BYE");
        qsig.clear();
        if (LNQTM::outgoingQSIG(nullptr, qsig, &facade))
        {
            cancelT308Timer();
            result = sipqConstructAndSendBye(qsig);
            SIP_TRACE(SIP_TRC_INFO, "ACAR or MWI: sucess to build RELEASE COMPLETE");
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "ACAR or MWI: failed to build RELEASE COMPLETE");
    }
    else if (LNQTM::pendingData(&facade))
    {
        // The received QSIG stays as it is for the step below.
        std::vector<uint8_t> pending;
        if (LNQTM::outgoingQSIG(nullptr, pending, &facade))
        {
            cSipCtxApplRequest request;
            request.m_ctx = ctx;
            request.m_method = "INFO";
            request.m_signallingBody = pending;
            cSipEvent info;
            info.m_eventId = cSipEvent::eSendRequest;
            info.m_data = &request;
            result = sipqConstructAndSendInfo(info);
        }
        // A settled call goes to the partner again with the library's
        // state after this exchange.
        if (ctx->getCallState() == eCompleted)
            ctx->setCallState(eCompleted, true);
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "No pending data to be sent. \n");
    // A message-waiting indication the gateway answered: its connection is
    // released at once.
    if (facade.hasMwiInvoke() && qsigMsgTypeOf(qsig) == kQvConnect)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO (RELEASE) needs to be sent \n");
        facade.disconnectAck();
        qsig.clear();
        result = sendReleaseInfo(ctx);
        facade.clearMwiInvoke();
        ctx->setCallState(eTerminating, true);
    }
    return result;
}

int cSipQsigAppl::postProcessInfo(cSipEvent& event)
{
    // The call is the one the INFO's Call-ID names; the application is
    // bound to it (after a take-over its own reference may be stale).
    const sip_msg_struct_t* received = sipNetworkRecordOf(event);
    const cSip* info = received != nullptr ? received->pSipObject : nullptr;
    const std::string callId = info != nullptr ? info->getCallId() : std::string();
    int found = 0;
    cSipContext* ctx = callId.empty() ? nullptr : cSipShmData::findContextByCallId(callId, found, false);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Could not find context. \n");
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "Found Context.\n");
    ctx->m_lastSipEvent = SIP_MSG_INFO;
    setCallContext(ctx);
    sipqConstructAndSend200OK("INFO", &event);
    std::vector<uint8_t> qsig;
    sipQsigDataToMime(sipNetworkRecordOf(event), qsig);
    if (qsig.empty())
        return 0;
    // A version 2 CONNECT before the SDP answer waits for it.
    const bool offerReceived = (ctx->m_bits.m_offerAnswerState & kQvOfferRcvd) != 0;
    if (m_sipqV2 && !offerReceived && m_callType == eQsigCallBearer &&
        qsigMsgTypeOf(qsig) == kQvConnect)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: INFO[CONNECT] received before the valid SDP %s \n",
                  ctx->m_bits.m_offerAnswerState == 1 ? "Answer" : "Offer");
        setApplQsigMime(qsig);
        const int rc = setWaitValidSdpAnsTimer(SDP_WAIT_SECONDS);
        if (rc != 0)
            SIP_TRACE(SIP_TRC_ERROR, "Unable to start waitValidSdpAns guard timer");
        return rc;
    }
    cSipQsigFacade facade(*this);
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    return sipqHandleQSIG(qsig, facade, rec != nullptr ? rec->pSipObject : nullptr);
}

int cSipQsigAppl::sipqHandleQueuedQsigMime(std::vector<uint8_t>& qsig, cSip* msg)
{
    if (getCallContext() == nullptr)
        return 1;
    cSipQsigFacade facade(*this);
    if (facade.getCallState() < SMFacade::Active && m_qsigState <= eQsigRinging &&
        qsigMsgTypeOf(qsig) == kQvConnect)
    {
        if (const int rc = cancelWaitValidSdpAnsTimer(); rc != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Unable to cancel waitValidSdpAns guard timer");
            return rc;
        }
        return sipqHandleQSIG(qsig, facade, msg);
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
        SIP_TRACE(SIP_TRC_INFO, " In offer-less Invite scenrio, when receiving CONNECT, SIP state should be "
                                "set to mediaModify");
        ctx.setCallState(eMediaModify, true);
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, " It is not offer-less Invite scenario, so set SIP state to completed");
        ctx.setCallState(eCompleted, true);
    }
    const int32_t callState = ctx.getCallState();
    const std::string callStateText = std::string(sipStateName(callState)) + sipSubStateName(callState);
    SIP_TRACE(SIP_TRC_INFO, "Qsig State is %s, Context Call State is %s", qsigStateText(m_qsigState),
              callStateText.c_str());
}
