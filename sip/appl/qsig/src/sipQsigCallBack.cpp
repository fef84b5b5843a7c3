// Call completion and message waiting towards a QSIG gateway, on the
// call-independent connection the process thread bound to the gateway:
// the scanning service's requests go to the gateway (the first in the
// connection's INVITE, later ones in INFO requests) and are acknowledged
// back; the gateway's QSIG on the connection is reported to the scanning
// service; the message-waiting manager's indication opens the connection
// with its INVITE, and the gateway's CONNECT is answered with the RELEASE.
#include "sipQsigAppl.h"

#include "Lnqtm.h"
#include "SMFacade.h"
#include "UceEnums.h"
#include "UceInfoRequest.h"
#include "VytCom.h"
#include "sipApplRecords.h"
#include "sipControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipQsigThreads.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kCcRequest = 8;
constexpr int32_t kCcEndpointType = 1;
constexpr int32_t kCcValue596 = 5;
// The calling element travels as 203 bytes; the context keeps the called
// element after the word before it.
constexpr std::size_t kCallingElement = 203;
constexpr std::size_t kCalledWord = sizeof(int32_t);

const cUceInfoRequest* infoRequestOf(const cSipEvent& event)
{
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    const auto* platform = req != nullptr ? static_cast<const VytComMsg_t*>(req->m_uceMsg) : nullptr;
    if (platform == nullptr || platform->data == nullptr ||
        platform->length < static_cast<int32_t>(cUceInfoRequest::kFixedLength))
        return nullptr;
    const auto* msg = static_cast<const cUceInfoRequest*>(platform->data);
    return msg->m_messageId == UCE_MSGTYPE_INFO_REQUEST ? msg : nullptr;
}

std::string digitsOf(const char* text, std::size_t max) { return std::string(text, ::strnlen(text, max)); }

void copyText(char* to, std::size_t size, const std::string& text)
{
    std::memset(to, 0, size);
    std::memcpy(to, text.data(), std::min(text.size(), size - 1));
}

// The header and fixed fields every request to the scanning service has.
void ccsHeader(cUceInfoRequest& out, int32_t callSide, int32_t kind, int32_t operation)
{
    out.m_callSide = callSide;
    out.infoRequestorID = SIP_QSIG_CCS_REQUESTOR;
    out.m_InfoType = RE_CCS_SIPQ;
    sUceInfoCcsSipq& ccs = out.m_data.m_ccsSipq;
    ccs.m_requestType = kCcRequest;
    ccs.m_ccKind = kind;
    ccs.m_operType = operation;
    ccs.m_endpointType = kCcEndpointType;
    ccs.m_value596 = kCcValue596;
}

// The context's saved parties into a request.
void savedParties(const cSipContext& ctx, sUceInfoCcsSipq& ccs)
{
    static_assert(sizeof ccs.m_ccNumberA >= kCallingElement);
    static_assert(sizeof ctx.m_qsigData2 >= kCalledWord + sizeof ccs.m_ccNumberB);
    std::memcpy(static_cast<void*>(&ccs.m_ccNumberA), ctx.m_qsigData1, kCallingElement);
    std::memcpy(static_cast<void*>(&ccs.m_ccNumberB), ctx.m_qsigData2 + kCalledWord, sizeof ccs.m_ccNumberB);
}

bool sendToScanner(const cUceInfoRequest& req)
{
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                    static_cast<int32_t>(cUceInfoRequest::kFixedLength), const_cast<cUceInfoRequest*>(&req)};
    if (VytComSendMessage(SIP_CCS_SCAN_ALIAS, &msg, 2) == VytSuccess)
        return true;
    SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: UceInfoReq not sent to %s, errno=%d", SIP_CCS_SCAN_ALIAS, ___VytErrno);
    return false;
}

// The Call-ID of the call's dialog, else of the context.
std::string dialogCallId(cSipQsigAppl& appl, const cSipContext& ctx)
{
    const cSipDialogBase* dialog = appl.getActiveDialog();
    if (dialog != nullptr && dialog->getCallId() != nullptr && *dialog->getCallId() != '\0')
        return dialog->getCallId();
    return ctx.getCallId();
}
} // namespace

const char* operationTypeToStr(int32_t operation)
{
    static const char* const kNames[] = {
        "CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS",
        "CCS_SIPQ_REQ_CALL_SETUP_COMPLETE",
        "CCS_SIPQ_REQ_REMOVE_EXISTING_REQUEST",
        "CCS_SIPQ_REQ_DEACTIVATION",
        "CCS_SIPQ_REQ_RESUME_SCANNING_REQUEST",
        "CCS_SIPQ_REQ_SUSPEND_EXISTING_REQUEST",
        "CCS_SIPQ_RESP_IMD_PROCESSING",
        "CCS_SIPQ_RESP_REACTIVATION_ATTEMPT",
        "CCS_SIPQ_RESP_DELAYED_PROCESSING",
        "CCS_SIPQ_RESP_ERROR_SHORT_TERM",
        "CCS_SIPQ_RESP_ERROR_LONG_TERM",
        "CCS_SIPQ_RESP_CANCEL",
        "CCS_SIPQ_ACK",
        "CCS_SIPQ_VOID",
    };
    if (operation < 0 || operation >= static_cast<int32_t>(std::size(kNames)))
        return "Unrecognized!";
    return kNames[operation];
}

int cSipQsigAppl::sipqProcessUceInfoReq(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const cUceInfoRequest* in = infoRequestOf(event);
    if (in == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:sipqProcessUceInfoReq() --- Invalid UceInfoRequest Message!");
        return 1;
    }
    const sUceInfoCcsSipq& rq = in->m_data.m_ccsSipq;
    if (in->m_InfoType != RE_CCS_SIPQ)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:--- Invalid Message! infoType = %u (RE_CCS_SIPQ(%u) expected)",
                  static_cast<unsigned>(in->m_InfoType), static_cast<unsigned>(RE_CCS_SIPQ));
        return 1;
    }
    if (rq.m_requestType != kCcRequest || (rq.m_ccKind != CCS_SVC_CCBS && rq.m_ccKind != CCS_SVC_CCNR))
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "LVL1:--- Invalid Message! reqType=%i (CCS_SIPQ_REQUEST(%i) expected), svcType=%u "
                  "(CCBS(%u) or CCNR(%u) expected)",
                  rq.m_requestType, kCcRequest, static_cast<unsigned>(rq.m_ccKind), static_cast<unsigned>(CCS_SVC_CCBS),
                  static_cast<unsigned>(CCS_SVC_CCNR));
        return 1;
    }
    const std::string calling = digitsOf(rq.m_ccNumberA.m_address.m_e164.m_digits,
                                         sizeof rq.m_ccNumberA.m_address.m_e164.m_digits);
    const std::string called = digitsOf(rq.m_ccNumberB.m_e164.m_digits, sizeof rq.m_ccNumberB.m_e164.m_digits);
    SIP_TRACE(SIP_TRC_INFO, "--- SVC Type is %s (%u)", rq.m_ccKind == CCS_SVC_CCBS ? "CCBS" : "CCNR",
              static_cast<unsigned>(rq.m_ccKind));
    SIP_TRACE(SIP_TRC_INFO, "ACAR data callingPty=%s", calling.c_str());
    SIP_TRACE(SIP_TRC_INFO, "ACAR data calledPty=%s", called.c_str());
    const int32_t op = rq.m_operType;
    int rc = 0;
    switch (op)
    {
    case CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS:
        SIP_TRACE(SIP_TRC_INFO, "sipqProcessUceInfoReq: Initial UceInfoRequest type %s(%d)", operationTypeToStr(op),
                  op);
        m_ownInvite = true;
        rc = sipqConstructAndSendInvite(event);
        ctx->m_qsigCcRequest = rq.m_ccKind == CCS_SVC_CCBS ? 1 : 0;
        ctx->setEpId(rq.m_endpointId);
        SIP_TRACE(SIP_TRC_INFO, "ACAR data epId=%d", rq.m_endpointId);
        // The parties and the endpoint's number go with every later report.
        std::memcpy(ctx->m_qsigData1, &rq.m_ccNumberA, kCallingElement);
        std::memcpy(ctx->m_qsigData2, &rq.m_ccNumberB.m_addressType, kCalledWord);
        std::memcpy(ctx->m_qsigData2 + kCalledWord, &rq.m_ccNumberB, sizeof rq.m_ccNumberB);
        copyText(ctx->m_qsigCcDn, sizeof ctx->m_qsigCcDn, called);
        setQsigState(eQsigCalling);
        ctx->setOfferSentAnswerPending();
        ctx->setCallState(eCalling, true);
        break;
    case CCS_SIPQ_REQ_DEACTIVATION:
        SIP_TRACE(SIP_TRC_INFO, "sipqProcessUceInfoReq: Subsequent UceInfoRequest type %s(%d)", operationTypeToStr(op),
                  op);
        rc = sipqConstructAndSendInfo(event);
        setQsigState(eQsigTerminating);
        break;
    case CCS_SIPQ_RESP_IMD_PROCESSING:
    case CCS_SIPQ_RESP_DELAYED_PROCESSING:
        SIP_TRACE(SIP_TRC_INFO, "sipqProcessUceInfoReq: UceInfoRequest type %s(%d) to be tuneled inside INFO",
                  operationTypeToStr(op), op);
        rc = sipqConstructAndSendInfo(event);
        setQsigState(eQsigActive);
        ctx->setCallState(eCompleted, true);
        break;
    case CCS_SIPQ_REQ_CALL_SETUP_COMPLETE:
    case CCS_SIPQ_REQ_REMOVE_EXISTING_REQUEST:
    case CCS_SIPQ_REQ_RESUME_SCANNING_REQUEST:
    case CCS_SIPQ_REQ_SUSPEND_EXISTING_REQUEST:
    case CCS_SIPQ_RESP_ERROR_SHORT_TERM:
    case CCS_SIPQ_RESP_ERROR_LONG_TERM:
        SIP_TRACE(SIP_TRC_INFO, "sipqProcessUceInfoReq: UceInfoRequest type (%s)%d to be tuneled inside INFO",
                  operationTypeToStr(op), op);
        rc = sipqConstructAndSendInfo(event);
        break;
    default:
        // Traced only: the scanning service gets no answer and no acknowledgement.
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:sipqProcessUceInfoReq: Unknown request type %s(%d) -- ignored",
                  operationTypeToStr(op), op);
        return 1;
    }
    if (op == CCS_SIPQ_REQ_CALL_SETUP_COMPLETE || op == CCS_SIPQ_REQ_REMOVE_EXISTING_REQUEST ||
        op == CCS_SIPQ_REQ_DEACTIVATION)
        return rc;
    SIP_TRACE(SIP_TRC_INFO, "Send UceInfoReq with ACK back to AcArScan for SIP INFO");
    auto ack = std::make_unique<cUceInfoRequest>();
    ccsHeader(*ack, ctx->getUaType() == UA_CLIENT ? 1 : 0, rq.m_ccKind, CCS_SIPQ_ACK);
    sUceInfoCcsSipq& ccs = ack->m_data.m_ccsSipq;
    ccs.m_endpointId = rq.m_endpointId;
    copyText(ccs.m_callId, sizeof ccs.m_callId, getKey());
    ccs.m_ccNumberA = rq.m_ccNumberA;
    ccs.m_ccNumberB = rq.m_ccNumberB;
    copyText(ccs.m_dn, sizeof ccs.m_dn, called);
    ccs.m_canRetainService = 1;
    ccs.m_flag594 = 0;
    std::memcpy(ccs.m_qRef, rq.m_qRef, sizeof ccs.m_qRef);
    ccs.m_qRef[sizeof ccs.m_qRef - 1] = '\0';
    ack->m_sourceContext = in->m_sourceContext;
    ack->m_destContext = in->m_destContext;
    if (!sipqSetOwnAlias(*reinterpret_cast<cUceBaseMsg*>(ack.get())))
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: Length of myAlias  too long (%d)",
                  static_cast<int>(sipCmnControl.getOwnAliasName().size()));
    SIP_TRACE(SIP_TRC_INFO, "UceInfoReq operType= %s(%d), dn= %s, callId= %s, epType= %d, epId= %d, qRef= %s",
              operationTypeToStr(ccs.m_operType), ccs.m_operType, ccs.m_dn, ccs.m_callId, ccs.m_endpointType,
              ccs.m_endpointId, ccs.m_qRef);
    if (!sendToScanner(*ack))
        return 1;
    return rc;
}

bool cSipQsigAppl::sipqConstructAndSendUceInfoReq(const std::vector<uint8_t>& qsig, cSipQsigFacade& facade)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return true;
    }
    SIP_TRACE(SIP_TRC_INFO, "current Qsig state:%d", m_qsigState);
    auto req = std::make_unique<cUceInfoRequest>();
    const int32_t callSide = ctx->getUaType() == UA_CLIENT ? 1 : 0;
    ccsHeader(*req, callSide, ctx->m_qsigCcRequest != 0 ? CCS_SVC_CCBS : CCS_SVC_CCNR, CCS_SIPQ_VOID);
    sUceInfoCcsSipq& ccs = req->m_data.m_ccsSipq;
    ccs.m_value588 = 0;
    ccs.m_flag592 = 0;
    LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(req.get()), &facade, true);
    if (ccs.m_operType == CCS_SIPQ_VOID && callSide == 1 && facade.getCallState() == SMFacade::Release)
        ccs.m_operType = facade.vuVIExecPossibleReceived() ? CCS_SIPQ_REQ_CALL_SETUP_COMPLETE : CCS_SIPQ_RESP_CANCEL;
    // The library wrote the operation; the rest is the call's.
    ccs.m_requestType = kCcRequest;
    ccs.m_endpointType = kCcEndpointType;
    ccs.m_endpointId = ctx->getEpId();
    copyText(ccs.m_callId, sizeof ccs.m_callId, dialogCallId(*this, *ctx));
    savedParties(*ctx, ccs);
    ccs.m_value596 = kCcValue596;
    copyText(ccs.m_dn, sizeof ccs.m_dn, digitsOf(ctx->m_qsigCcDn, sizeof ctx->m_qsigCcDn));
    SIP_TRACE(
        SIP_TRC_INFO,
        "UceInfoReq operType= %s(%d), callingPty= %s, calledPty= %s, dn= %s, callId= %s, epType= %d, "
        "epId= %d",
        operationTypeToStr(ccs.m_operType), ccs.m_operType,
        digitsOf(ccs.m_ccNumberA.m_address.m_e164.m_digits, sizeof ccs.m_ccNumberA.m_address.m_e164.m_digits).c_str(),
        digitsOf(ccs.m_ccNumberB.m_e164.m_digits, sizeof ccs.m_ccNumberB.m_e164.m_digits).c_str(), ccs.m_dn,
        ccs.m_callId, ccs.m_endpointType, ccs.m_endpointId);
    req->m_sourceContext = ctx->m_sourceContext;
    req->m_destContext = ctx->m_destContext;
    // The scanning service answers to the alias the report names: one that
    // does not fit is not sent.
    if (!sipqSetOwnAlias(*reinterpret_cast<cUceBaseMsg*>(req.get())))
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ACAR-ERROR: Length of myAlias  too long (%d)",
                  static_cast<int>(sipCmnControl.getOwnAliasName().size()));
        return true;
    }
    if (ccs.m_operType == CCS_SIPQ_VOID)
        return false;
    if (!sendToScanner(*req))
        return true;
    if (ccs.m_operType == CCS_SIPQ_RESP_DELAYED_PROCESSING)
    {
        setQsigState(eQsigActive);
        ctx->setCallState(eCompleted, true);
    }
    else if (ccs.m_operType == CCS_SIPQ_REQ_CALL_SETUP_COMPLETE)
    {
        setQsigState(eQsigTerminating);
        ctx->setCallState(eTerminating, true);
    }
    return false;
}

bool cQsigCallBackHandler::constructAndSendUceInfoReq(cSipContext* ctx, int32_t operation, int32_t service)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: No valid sip context available");
        return true;
    }
    auto req = std::make_unique<cUceInfoRequest>();
    ccsHeader(*req, 1, service, operation);
    sUceInfoCcsSipq& ccs = req->m_data.m_ccsSipq;
    ccs.m_endpointId = ctx->getEpId();
    savedParties(*ctx, ccs);
    ccs.m_canRetainService = 1;
    copyText(ccs.m_dn, sizeof ccs.m_dn, digitsOf(ctx->m_qsigCcDn, sizeof ctx->m_qsigCcDn));
    SIP_TRACE(SIP_TRC_INFO, "UceInfoReq operType= %s(%d), dn= %s, callId= %s, epType= %d, epId= %d",
              operationTypeToStr(operation), operation, ccs.m_dn, ccs.m_callId, ccs.m_endpointType, ccs.m_endpointId);
    req->m_sourceContext = ctx->m_sourceContext;
    req->m_destContext = ctx->m_destContext;
    if (!sipqSetOwnAlias(*reinterpret_cast<cUceBaseMsg*>(req.get())))
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: Length of myAlias  too long (%d)",
                  static_cast<int>(sipCmnControl.getOwnAliasName().size()));
    return !sendToScanner(*req);
}

bool cQsigCallBackHandler::sipCancel200OKResponse(cSipContext* ctx, cSipQsigAppl& appl)
{
    if (ctx == nullptr)
        return true;
    auto ack = std::make_unique<cUceInfoRequest>();
    const int32_t callSide = ctx->getUaType() == UA_CLIENT ? 1 : 0;
    ccsHeader(*ack, callSide, ctx->m_qsigCcRequest != 0 ? CCS_SVC_CCBS : CCS_SVC_CCNR, CCS_SIPQ_ACK);
    sUceInfoCcsSipq& ccs = ack->m_data.m_ccsSipq;
    ccs.m_endpointId = ctx->getEpId();
    copyText(ccs.m_callId, sizeof ccs.m_callId, dialogCallId(appl, *ctx));
    savedParties(*ctx, ccs);
    ccs.m_canRetainService = 1;
    if (callSide != 1)
        copyText(ccs.m_dn, sizeof ccs.m_dn, digitsOf(ctx->m_qsigCcDn, sizeof ctx->m_qsigCcDn));
    ack->m_sourceContext = ctx->m_sourceContext;
    ack->m_destContext = ctx->m_destContext;
    if (!sipqSetOwnAlias(*reinterpret_cast<cUceBaseMsg*>(ack.get())))
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: Length of myAlias  too long (%d)",
                  static_cast<int>(sipCmnControl.getOwnAliasName().size()));
    const bool failed = !sendToScanner(*ack);
    ctx->setCallState(eTerminated, false);
    ctx->sipPerformCleanup(true, true, true);
    return failed;
}

int cQsigMwiHandler::sipqProcessMwi(cSipEvent& event, cSipQsigAppl& appl)
{
    cSipContext* ctx = appl.getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    const auto* platform = req != nullptr ? static_cast<const VytComMsg_t*>(req->m_uceMsg) : nullptr;
    if (platform == nullptr || platform->data == nullptr || platform->length < sQsigMwiRequestView::SIZE)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:sipqProcessMwi --- Invalid SMDI MWI Message!\n");
        return 1;
    }
    const auto* mwi = static_cast<const uint8_t*>(platform->data);
    SIP_TRACE(SIP_TRC_INFO, "sipqProcessMwi: message is available");
    SIP_TRACE(SIP_TRC_INFO, mwi[sQsigMwiRequestView::kActivation] != 0 ? "sipqProcessMwi: activate MWI"
                                                                       : "sipqProcessMwi: deactivate MWI");
    // The library builds the connection's SETUP from the facade's record.
    cSipQsigFacade facade(appl);
    if (fillFacadeForInvite(facade, mwi) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SIPQ Appl: not valid MwiMsg. We should not be here.");
        return 1;
    }
    cSipCtxApplRequest invite;
    invite.m_ctx = ctx;
    if (!LNQTM::outgoingQSIG(nullptr, invite.m_signallingBody, &facade) || invite.m_signallingBody.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "MWI: the library built no SETUP for the indication");
        return 1;
    }
    // Sent under the indication's own event: the connection's first INVITE
    // (a later one of the connection is a plain send request).
    cSipEvent send;
    send.m_eventId = event.m_eventId;
    send.m_data = &invite;
    appl.m_ownInvite = true;
    const int rc = appl.sipqConstructAndSendInvite(send);
    appl.setQsigState(cSipQsigAppl::eQsigCalling);
    ctx->setOfferSentAnswerPending();
    ctx->setCallState(eCalling, true);
    return rc;
}

int cQsigMwiHandler::postProcessAck(cSipQsigAppl& appl, cSip* ack)
{
    const std::string callId = ack != nullptr && ack->getParserInfo() != nullptr ? ack->getCallId() : std::string();
    int rc = 0;
    cSipContext* ctx = callId.empty() ? nullptr : cSipShmData::findContextByCallId(callId, rc, false);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "MWI: Could not find context");
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "MWI: Found Context");
    appl.setCallContext(ctx);
    return appl.sendReleaseInfo(ctx);
}
