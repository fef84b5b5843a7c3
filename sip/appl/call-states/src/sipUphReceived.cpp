// The UPDATE handler's procedure for UPDATEs received from the network: an
// offer goes to the call engine as a media-information request and is
// answered with the engine's answer; an UPDATE without SDP is answered at
// once after reporting a display change, or after the engine's answer to a
// security request. Also the handler's response operations and the reports
// to the call engine that the application shares with the handler.
#include "sipUph.h"

#include "UceEnums.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipJitter.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipWarningHeader.h"

#include <cstring>
#include <memory>

#define UPH_TRACE(level, fmt, ...) \
    SIP_CALL_TRACE((level), getCallTraceDetailedFlag(), getCallTraceId(), fmt, ##__VA_ARGS__)

namespace
{
// The call-engine message of type T a queue record carries, when it holds
// at least the type's fixed part.
template <typename T>
T* uphEngineMsgOf(cSipEvent& event)
{
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(T::kFixedLength))
        return nullptr;
    return reinterpret_cast<T*>(rec->pMsg);
}

// The offer a received message carries: null without an SDP body.
cSdpNegotiator* receivedOffer(const sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pSdpObject == nullptr || !rec->pSdpObject->isSdpPresent())
        return nullptr;
    return rec->pSdpObject;
}

const sXBrandelCallType_spi* parsedCallType(cSip* msg)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return nullptr;
    // A header that cannot be read (or names both secure and insecure) is
    // not well formed.
    if (msg->parseXbrandelCallType() != 0)
        return nullptr;
    const sXBrandelCallType_spi& h = msg->getParserInfo()->xBrandelCallType;
    return h.present != 0 ? &h : nullptr;
}

// A send event of the status class of a response code.
int32_t sendEventOf(int code)
{
    switch (code / 100)
    {
    case 1: return cSipEvent::eSend1XX;
    case 2: return cSipEvent::eSend2XX;
    case 3: return cSipEvent::eSend3XX;
    case 4: return cSipEvent::eSend4XX;
    case 5: return cSipEvent::eSend5XX;
    default: return cSipEvent::eSend6XX;
    }
}
} // namespace

// ---- reports the application shares ----

bool sipCallTypePresent(cSip* msg) { return parsedCallType(msg) != nullptr; }

bool sipCallTypeSecure(cSip* msg)
{
    const sXBrandelCallType_spi* h = parsedCallType(msg);
    return h != nullptr && h->object.stSecure != 0;
}

bool sipSendSpeToUce(cSipContext* ctx, int32_t speType, bool secure)
{
    if (ctx == nullptr)
        return false;
    auto mwci = std::make_unique<cUceMultiWayCallInfo>();
    mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
    mwci->m_info.m_mwciSpeData.m_spe.m_speType = speType;
    mwci->m_info.m_mwciSpeData.m_spe.m_secure = secure ? 1 : 0;
    return !ctx->sipSendUceMsg(cUceMultiWayCallInfo::kMessageType, mwci.get(), static_cast<int>(mwci->sendLength()),
                               0, nullptr, nullptr);
}

bool sipSendDisplayUpdateToUce(cSipContext* ctx, cSip* update)
{
    cSipBaseCallpAppl* appl = ctx != nullptr ? ctx->getSipAppl() : nullptr;
    if (appl == nullptr || update == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Invalid Context or Application pointer !", "handleUpdateRequestPAI");
        return false;
    }
    auto mwci = std::make_unique<cUceMultiWayCallInfo>();
    mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
    if (appl->buildUceMultiWayCallInfoMsg(reinterpret_cast<cUceBaseMsg&>(*mwci), update) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "(%s) buildUceMultiWayCallInfoMsg returned Failure !", ctx->getCallId());
        return false;
    }
    return !ctx->sipSendUceMsg(cUceMultiWayCallInfo::kMessageType, mwci.get(), static_cast<int>(mwci->sendLength()),
                               0, nullptr, nullptr);
}

// ---- responses ----

int cSipUPH::retryAfterSeconds()
{
    return sipJitterBetween(1, 10);
}

void cSipUPH::seedRetryAfter(uint32_t seed) { sipJitterGenerator().seed(seed); }

cSipTransactionBase* cSipUPH::transactionOf(cSipEvent& event) const
{
    if (event.m_transaction != nullptr)
        return event.m_transaction;
    const int32_t id = event.m_eventId;
    const bool network = (id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
                         (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived);
    if (network && event.m_data != nullptr)
    {
        if (auto* tx = dynamic_cast<cSipTransactionBase*>(static_cast<sSipEventData*>(event.m_data)->m_transaction))
            return tx;
    }
    if (id == cSipEvent::eTxTimeout && event.m_sourceHandler != nullptr)
        return dynamic_cast<cSipTransactionBase*>(event.m_sourceHandler);
    return nullptr;
}

void cSipUPH::sendResponse(const char* status, const std::string& headers, const std::string* body,
                           cSipTransactionBase* tx)
{
    if (tx == nullptr)
        tx = m_transaction;
    if (tx == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "Null transaction stored in m_msg_data");
        return;
    }
    cMidDialogSendMsgData data;
    if (status == nullptr || *status == '\0')
    {
        UPH_TRACE(SIP_TRC_INFO, "Null response code - defaulting to 500");
        status = "500";
    }
    data.m_methodOrCode = status;
    data.m_branch = tx->m_branch;
    data.m_cseqMethod = tx->m_method;
    data.m_headers = headers;
    if (body != nullptr)
        data.setBody(body->data(), body->size());
    if (m_savedDialog == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "No dialog to send %s on", status);
        return;
    }
    generateAndProcessEvent(m_savedDialog, sendEventOf(std::atoi(status)), &data);
}

void cSipUPH::sendResponse(int status, const std::string& headers, const std::string* body)
{
    const std::string text = std::to_string(status);
    sendResponse(text.c_str(), headers, body, nullptr);
}

void cSipUPH::buildUpdateResponseWithSDP(int status, int retryAfter, bool withSdp)
{
    if (m_transaction == nullptr)
        return;
    std::string headers;
    if (withSdp)
    {
        cSipBaseCallpAppl* appl = m_appl != nullptr ? m_appl : (m_context != nullptr ? m_context->getSipAppl() : nullptr);
        cSipCtxApplResponse resp;
        resp.m_ctx = m_context;
        resp.m_dialog = m_savedDialog;
        resp.m_statusCode = status;
        resp.m_method = "UPDATE";
        resp.m_flags = cSipCtxApplResponse::FLAG_SDP_BODY;
        if (appl == nullptr)
        {
            UPH_TRACE(SIP_TRC_ERROR, "no SDP body for the %d to the UPDATE", status);
            sendResponse(status, headers);
            return;
        }
        // The context's SDP as the call application writes it (a call
        // without SDP answers without a body).
        std::string text;
        appl->encodeSdp(m_context, headers, text, false, &resp);
        sendResponse(status, headers, &text);
        return;
    }
    if (retryAfter >= 0)
        headers = "Retry-After: " + std::to_string(retryAfter) + "\r\n";
    sendResponse(status, headers);
}

// ---- IDLE: an UPDATE arrives ----

void cSipUPH::idle_update_received(cSipEvent& event)
{
    m_disposition = SIP_UPH_CONSUMED;
    cSipTransactionBase* tx = transactionOf(event);
    if (m_context == nullptr || tx == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "context NULL, or no transaction received in data");
        return;
    }
    setTransaction(tx);
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* update = rec != nullptr ? rec->pSipObject : nullptr;
    cSdpNegotiator* offer = receivedOffer(rec);
    if (offer == nullptr && m_context->getApplKind() != SIP_APPL_QSIG)
    {
        UPH_TRACE(SIP_TRC_INFO, "(%s) Processing UPDATE request with NO SDP", m_context->getCallId());
        if (sipCallTypePresent(update))
            handleUpdateRequestNoSDP(update);
        else
        {
            if (update != nullptr && update->pAssertIdExists())
                handleUpdateRequestPAI(update);
            else
                UPH_TRACE(SIP_TRC_INFO, "(%s) Acknowledge and ignore UPDATE request with NO SDP",
                          m_context->getCallId());
            sendResponse(200, std::string());
        }
        return;
    }
    const eSipMsgId id = update != nullptr ? sipGetMsgID(update, false) : SIP_MSG_UPDATE;
    const std::string retry = [] {
        return "Retry-After: " + std::to_string(retryAfterSeconds()) + "\r\nContent-Length: 0\r\n";
    }();
    if (isOfferRcvdAnswerPending())
    {
        UPH_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: New UPDATE method recieved before the previous offer is acknowledged.");
        sendResponse(500, retry);
        transitionToIdleState();
        return;
    }
    if (isOfferSentAnswerPending())
    {
        UPH_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: New UPDATE method received before the previous offer is answered.");
        sendResponse(491, retry);
        transitionToIdleState();
        return;
    }
    if (!sipCmnControl.m_sipUpdateSupported)
    {
        UPH_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: UPDATE method is not supported.");
        sendResponse(405, std::string());
        transitionToIdleState();
        return;
    }
    if (!getAllowUpdateOtherSide() && getCallState() <= 0x17FF)
    {
        if (!getPartnerUceMediaServer())
        {
            UPH_TRACE(SIP_TRC_ERROR, "ERROR: Other side does not support, Media Info. for UPDATE can not be sent.");
            sendResponse(488, std::string());
            transitionToIdleState();
            return;
        }
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: UCE has indicated that other side is a media server, send Media Info.");
    }
    if (offer != nullptr)
        m_context->sipUpdateNetworkSideSdp(offer);
    setOfferRcvdAnswerPending();
    m_mediaInfoReqPending = 1;
    UPH_TRACE(SIP_TRC_INFO, "prim_type = PRIMTYPE_UPDATEREQUEST");
    auto info = std::make_unique<cUceMediaInfo>();
    setParam(*info, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
    info->m_updateFlag = 1;
    info->prim_type = PRIMTYPE_UPDATEREQUEST;
    if (m_context->sipFormMediaInfoMsg(*info, eActionRequest, id, 0, nullptr, 0, nullptr, update, false, false) != 0)
    {
        sendResponse(500, std::string());
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: while constructing uceMediaInfoRequest message.");
        // Nothing reached the engine: the offer is no longer pending.
        m_mediaInfoReqPending = 0;
        setOfferAnswerExchanged();
        transitionToIdleState();
        return;
    }
    startMediaInfoReceiptTimer();
    m_state = UPDATE_RECEIVED;
}

void cSipUPH::handleUpdateRequestNoSDP(cSip* update)
{
    const bool tls = m_savedDialog != nullptr && m_savedDialog->m_transportType == 2;
    const bool secureCall = m_context->m_bits.m_xlaAttrsSecure3rdParty != 0 && m_context->m_bits.m_callSecurityStatus != 0;
    const bool secureToken = sipCallTypeSecure(update);
    if (!sipSendSpeToUce(m_context, UCE_MWCI_SPE_REQUEST, (secureCall && tls) || secureToken))
        UPH_TRACE(SIP_TRC_ERROR, "Failed to send SPE MWCI");
    startMediaInfoReceiptTimer();
    m_state = EXPECT_MWCI_SPE_RESP;
    UPH_TRACE(SIP_TRC_INFO, "cSipUPH in now %s state", stateToStr(m_state));
    // Without the secure token the UPDATE needs no answer of the engine: it
    // is answered now, and its transaction, which ends with that answer, is
    // no longer kept for the engine's answer or the timer to use.
    if (!secureToken)
    {
        sendResponse(200, std::string());
        removeTransaction(m_transaction);
    }
}

bool cSipUPH::handleUpdateRequestPAI(cSip* update)
{
    if (m_context == nullptr || m_context->getSipAppl() == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "(%s) Invalid Context or Application pointer !",
                  m_context != nullptr ? m_context->getCallId() : "");
        return false;
    }
    return sipSendDisplayUpdateToUce(m_context, update);
}

// ---- EXPECT_MWCI_SPE_RESP ----

void cSipUPH::expect_mwcinfo_spe_resp_received(cSipEvent& event)
{
    m_disposition = SIP_UPH_CONSUMED;
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    const auto* base = rec != nullptr && rec->pMsg != nullptr &&
                               rec->m_msgLength >= static_cast<int32_t>(sizeof(cUceBaseMsg))
                           ? reinterpret_cast<const cUceBaseMsg*>(rec->pMsg)
                           : nullptr;
    if (m_context == nullptr || base == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: %s(%d) : Null ptr(s) - pCtx and/or pUceMsg", __func__, __LINE__);
        return;
    }
    if (base->m_messageId != UCE_MSGTYPE_MWC_INFO)
    {
        UPH_TRACE(SIP_TRC_INFO, "UCE message is not MWCI, ePROCEED_NORMALLY");
        m_disposition = SIP_UPH_PROCEED;
        return;
    }
    auto* mwci = uphEngineMsgOf<cUceMultiWayCallInfo>(event);
    if (mwci == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: %s(%d) : Null ptr(s) - pCtx and/or pUceMsg", __func__, __LINE__);
        return;
    }
    const int32_t type = mwci->m_info.m_multiWayCallInfoType;
    const int32_t speType = mwci->m_info.m_mwciSpeData.m_spe.m_speType;
    UPH_TRACE(SIP_TRC_INFO, "mwciType=%d, mwciMsg.m_UceMWCINfoData.m_mwciSpeData.m_type=%d", type, speType);
    if (type == UCE_MWCI_SPE && speType == UCE_MWCI_SPE_RESPONSE)
    {
        cancelMediaInfoReceiptTimer();
        // An UPDATE answered at once has no transaction left to answer.
        if (m_transaction != nullptr)
            sendResponse(200, std::string());
        transitionToIdleState();
        return;
    }
    if (type == UCE_MWCI_SPE && speType == UCE_MWCI_SPE_REQUEST)
        UPH_TRACE(SIP_TRC_INFO, "UCE MWCI SPE request while waiting for SPE response, queueing for later processing");
    else
        UPH_TRACE(SIP_TRC_INFO, "Non-SPE UCE MWCI message while waiting for SPE response, queueing for later processing");
    queue_current_event();
}

void cSipUPH::expect_mwcinfo_spe_resp_update_received(cSipEvent& event)
{
    m_disposition = SIP_UPH_CONSUMED;
    cSipTransactionBase* tx = transactionOf(event);
    if (tx == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "UPDATE event received without a sender");
        return;
    }
    std::string headers = "Retry-After: 3\r\n";
    constructWarningHeader(headers, 399,
                           "UPDATE request already pending for this dialog. Please try back when Retry-After expires.",
                           XLA::CONTACT_ADDR_IPV4, true);
    sendResponse("503", headers, nullptr, tx);
}

void cSipUPH::expect_mwcinfo_spe_resp_timer_expired(cSipEvent& event)
{
    (void)event;
    UPH_TRACE(SIP_TRC_INFO, "MWCI with SPE_RESPONSE Timer expired send 200 OK");
    if (m_transaction != nullptr)
        sendResponse(200, std::string());
    transitionToIdleState();
    m_disposition = SIP_UPH_PROCEED;
}

// ---- UPDATE_RECEIVED ----

void cSipUPH::update_rcvd_mediainfo_received(cSipEvent& event)
{
    m_disposition = SIP_UPH_CONSUMED;
    auto* info = uphEngineMsgOf<cUceMediaInfo>(event);
    if (info != nullptr)
        UPH_TRACE(SIP_TRC_INFO, "%s(%d) MEDIAINFO ACTION=%d", __func__, __LINE__, info->m_action);
    if (info != nullptr && info->m_updateFlag == 0 && m_mediaInfoReqPending == 0 && info->m_action == eActionRequest)
    {
        UPH_TRACE(SIP_TRC_INFO, "Update 200OK NOT generated, QUEUE call");
        queue_current_event();
        return;
    }
    UPH_TRACE(SIP_TRC_INFO, "Generate update 200OK from mediaAck");
    setOfferAnswerExchanged();
    m_mediaInfoReqPending = 0;
    if (info != nullptr && info->m_action == eActionRequest)
    {
        // The engine started its own change while it owes the answer: its
        // request is refused and the received offer still waits for the
        // answer, which the engine sends next.
        auto nack = std::make_unique<cUceMediaInfo>();
        nack->m_updateFlag = 1;
        if (m_context != nullptr &&
            m_context->sipFormMediaInfoMsg(*nack, eActionNack, SIP_MSG_ERROR, 500, nullptr, 0, nullptr, nullptr, false,
                                           false) == 0)
        {
            UPH_TRACE(SIP_TRC_ERROR, "ERROR: Media Info Nack sent - Detected Glare situation on UPDATEs.");
            // The refusal is the outcome of this answer: it ends as every
            // other one does, with the handler still waiting.
            UPH_TRACE(SIP_TRC_INFO, "generate_update_200OK_from_mediaAck-SUCCESSFUL.");
            return;
        }
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: Failed to build Media Info Nack.");
        UPH_TRACE(SIP_TRC_ERROR, "generate_update_200OK_from_mediaAck-FAILED.");
        transitionToIdleState();
        m_disposition = SIP_UPH_RELEASE;
        return;
    }
    const int rc = generate_update_200OK_from_mediaAck(info);
    transitionToIdleState();
    if (rc != 0)
    {
        UPH_TRACE(SIP_TRC_ERROR, "generate_update_200OK_from_mediaAck-FAILED.");
        m_disposition = SIP_UPH_RELEASE;
        return;
    }
    UPH_TRACE(SIP_TRC_INFO, "generate_update_200OK_from_mediaAck-SUCCESSFUL.");
}

int cSipUPH::generate_update_200OK_from_mediaAck(cUceMediaInfo* info)
{
    if (m_context == nullptr || info == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "Either m_context or mediaInfo ptr was NULL.");
        return 1;
    }
    switch (info->m_action)
    {
    case eActionAck:
    {
        auto* sdp = reinterpret_cast<cSdpNegotiator*>(&info->m_sdpNegotiator);
        if (sdp->isSdpPresent())
            m_context->sipUpdateUceSideSdp(sdp);
        UPH_TRACE(SIP_TRC_INFO, "Received Media Info eActionAck with SDP.");
        setOfferAnswerExchanged();
        buildUpdateResponseWithSDP(200, -1, true);
        return 0;
    }
    case eActionNack:
    {
        UPH_TRACE(SIP_TRC_INFO, "INFO: Receive MediaInfo with eActionNack");
        setOfferAnswerExchanged();
        int code = info->m_smType == UCE_SIP_SM ? info->m_sipResponseCode : 488;
        // A rejection must carry a final error status.
        if (code < 300 || code > 699)
            code = 488;
        std::string headers;
        if (code == 500)
            headers = "Retry-After: 30 (Temporary Failure)\r\n";
        UPH_TRACE(SIP_TRC_INFO, "INFO: Receive MediaInfo with eActionNack, response code=%d", code);
        sendResponse(code, headers);
        return 0;
    }
    default:
        UPH_TRACE(SIP_TRC_INFO, "Unknown Media Info Message received-No Action.");
        return 0;
    }
}

void cSipUPH::update_rcvd_update_received(cSipEvent& event)
{
    m_disposition = SIP_UPH_CONSUMED;
    if (cSipTransactionBase* tx = transactionOf(event))
        sendResponse("406", std::string(), nullptr, tx);
}

void cSipUPH::update_rcvd_non_2XX_final_response_received(cSipEvent& event)
{
    (void)event;
    sendResponse(481, std::string());
    transitionToIdleState();
    terminate();
}

void cSipUPH::update_rcvd_release_received(cSipEvent& event)
{
    (void)event;
    sendResponse(481, std::string());
    transitionToIdleState();
    terminate();
}

void cSipUPH::update_rcvd_cancel_or_bye_received(cSipEvent& event)
{
    (void)event;
    sendResponse(481, std::string());
    transitionToIdleState();
    terminate();
}

void cSipUPH::update_rcvd_timer_expired(cSipEvent& event)
{
    (void)event;
    if (m_context == nullptr)
        return;
    UPH_TRACE(SIP_TRC_INFO, "MediaInfo Timer expired - clear call");
    sendResponse(500, std::string());
    transitionToIdleState();
    terminate();
    m_mediaInfoReqPending = 0;
    m_context->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
    m_disposition = SIP_UPH_PROCEED;
}
