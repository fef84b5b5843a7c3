// Helpers shared by the actions of the call state table.
#include "sipMethodHndlrUtils.h"

#include "UceBaseMsg.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "sipQMessage.h"
#include "sipMsgIds.h"
#include "sipQsigHandlers.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUceCompactSend.h"
#include "sipUceMsg.h"
#include "spiPool.h"
#include "VytCom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// The SETUP a record of this thread lends to its call: the call and the
// header it keeps (nothing lent: null).
struct sSetupLoan
{
    cSipContext* m_ctx = nullptr;
    VytComMsg_t* m_header = nullptr;
};
thread_local sSetupLoan gSetupLoan;

// Sanitizer builds (the test runs) check that the handling of a SETUP left
// the SETUP the call keeps as it came.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckLoan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCheckLoan = true;
#else
constexpr bool kCheckLoan = false;
#endif
#else
constexpr bool kCheckLoan = false;
#endif
} // namespace

void sipFreeStoredPlatformMsg(cSipContext* ctx)
{
    VytComMsg_t* kept = ctx->m_VytComMsgPtr;
    if (kept == nullptr)
        return;
    if (kept == gSetupLoan.m_header && ctx == gSetupLoan.m_ctx)
        gSetupLoan = {};  // lent: the record still owns the bytes
    else if (ctx->m_keptSetupPooled != 0)
        spiBlockFree(kept->data);
    else
        std::free(kept->data);
    delete kept;
    ctx->m_VytComMsgPtr = nullptr;
    ctx->m_keptSetupPooled = 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "INFO: set m_VytComMsgPtr to NULL");
}

cSipKeptSetupLoan::cSipKeptSetupLoan(cSipContext& ctx, sip_msg_struct_t& rec) : m_rec(rec)
{
    if (ctx.m_VytComMsgPtr != nullptr || rec.pMsg == nullptr || rec.m_msgLength <= 0 ||
        static_cast<uint32_t>(rec.m_msgLength) > UCE_MAX_MSG_SIZE || gSetupLoan.m_header != nullptr)
        return;
    m_header = new (std::nothrow) VytComMsg_t{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, rec.m_msgLength, rec.pMsg};
    if (m_header == nullptr)
        return;
    if constexpr (kCheckLoan)
    {
        m_shadow = std::malloc(static_cast<std::size_t>(rec.m_msgLength));
        if (m_shadow != nullptr)
            std::memcpy(m_shadow, rec.pMsg, static_cast<std::size_t>(rec.m_msgLength));
    }
    ctx.m_VytComMsgPtr = m_header;
    ctx.m_keptSetupPooled = 0;
    gSetupLoan = {&ctx, m_header};
}

cSipKeptSetupLoan::~cSipKeptSetupLoan()
{
    if (m_header == nullptr)
        return;
    const sSetupLoan loan = gSetupLoan;
    gSetupLoan = {};
    // Given up with sipFreeStoredPlatformMsg: the header is gone and the
    // record frees its text.
    if (loan.m_header != m_header)
    {
        std::free(m_shadow);
        return;
    }
    // The context's pool element outlives the handling; a context that no
    // longer names the header (its pointers cleared) leaves the bytes to the
    // record.
    cSipContext* ctx = loan.m_ctx;
    if (ctx->m_VytComMsgPtr != m_header)
    {
        delete m_header;
        std::free(m_shadow);
        return;
    }
    if (m_shadow != nullptr &&
        std::memcmp(m_shadow, m_header->data, static_cast<std::size_t>(m_header->length)) != 0)
    {
        std::fprintf(stderr, "the SETUP a call keeps was written while its handling ran\n");
        std::abort();
    }
    std::free(m_shadow);
    ctx->m_keptSetupPooled = 1;
    m_rec.pMsg = nullptr;
}

void sipNewAckBranch(cSipContext* ctx)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "old branch=%s",
                   ctx->m_topViaBranch[0] != '\0' ? ctx->m_topViaBranch : "NULL");
    sipNewCollisionBranch(ctx);
}

cSipContext* sipActionContext(void* ctx, const char* nullText, const char* file, int line)
{
    if (ctx == nullptr && sipTraceOn(SIP_TRC_ERROR))
    {
        const char* slash = std::strrchr(file, '/');
        sipTraceLine(SIP_TRC_ERROR, false, 0, slash != nullptr ? slash + 1 : file, line, "%s", nullText);
    }
    return static_cast<cSipContext*>(ctx);
}

int sipRaiseOnAppl(cSipContext* ctx, int32_t event, void* data)
{
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Unable to get application pointer");
        return 1;
    }
    generateAndProcessEvent(appl, event, data);
    return 0;
}

namespace
{
thread_local bool tMediaInfoResponse = false;

// Raises event 207 with the record, its kind readable meanwhile.
int raiseMediaInfo(cSipContext* ctx, bool response, void* record)
{
    const bool outer = tMediaInfoResponse;
    tMediaInfoResponse = response;
    const int rc = sipRaiseOnAppl(ctx, UCE_APPL_MEDIA_INFO, record);
    tMediaInfoResponse = outer;
    return rc;
}
} // namespace

int sipRaiseMediaInfo(cSipContext* ctx, cSipCtxApplRequest& request)
{
    return raiseMediaInfo(ctx, false, &request);
}

int sipRaiseMediaInfo(cSipContext* ctx, cSipCtxApplResponse& response)
{
    return raiseMediaInfo(ctx, true, &response);
}

bool sipMediaInfoRecordIsResponse()
{
    return tMediaInfoResponse;
}

int sipSendApplRequest(cSipContext* ctx, const std::string& method, int releaseCause)
{
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_method = method;
    req.m_releaseCause = releaseCause;
    return sipRaiseOnAppl(ctx, method == "ACK" ? cSipEvent::eSendRequestAck : cSipEvent::eSendRequest, &req);
}

int sipSendApplResponse(cSipContext* ctx, const std::string& method, int statusCode)
{
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_method = method;
    resp.m_statusCode = statusCode;
    const int cls = statusCode / 100;
    const int32_t event = cls >= 1 && cls <= 6 ? cSipEvent::eSend1XX + (cls - 1) : cSipEvent::eSend5XX;
    return sipRaiseOnAppl(ctx, event, &resp);
}

void sipFormRelease(cSipContext* ctx, cUceRelease& rel, cSip* msg, int code, int location, cSipDialogBase* dialog)
{
    ctx->sipFormUceRelMsg(rel, code, 0);
    ctx->sipFormUceRelMsg(msg, rel, code, location, nullptr, 0, 0, 0, dialog);
}

int sipSendReleaseToUce(cSipContext* ctx, cUceRelease& rel, bool waitForAck)
{
    // The call's bandwidth goes back with the release.
    ctx->sipSendReleaseResourceRequest("sipSendReleaseToUce");
    // With message transparency the engine reads the RELEASE whole; without
    // it the fixed part and the tunnelled items its PDU length counts.
    const uint32_t length = sipControl.m_sipTransActive ? static_cast<uint32_t>(sizeof rel) : rel.sendLength();
    if (sipSendUceMsgCompact(ctx, UCE_MSGTYPE_RELEASE, &rel, static_cast<int>(length)))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Fail to send msg %s to UCE.",
                       "UCE_MSGTYPE_RELEASE");
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    ctx->m_uceReleaseSent = 1;
    if (!waitForAck)
        return 0;
    ctx->setCallState(eTerminating, true);
    return ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs);
}

int sipSendReleaseAfter487(cSipContext* ctx, cSip* msg, int unused)
{
    (void)unused;
    cUceRelease rel;
    sipFormRelease(ctx, rel, msg, 16, 0);
    const int result = sipSendReleaseToUce(ctx, rel, true);
    if (result != 0 && ctx->timerSlotOf(SIP_TIMER_RELEASEACK) < 0)
    {
        // The RELEASE did not reach the engine (or its supervision did not
        // start): no RELEASEACK is to be waited for, yet the supervision
        // runs, and its expiry ends the call as if the engine had
        // acknowledged. Without it the cancelled call would wait for ever.
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "LVL1:release of the cancelled call %s failed: the release supervision ends it",
                       ctx->getCallId());
        ctx->setCallState(eTerminating, true);
        if (ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                           "LVL1:release supervision of %s not started", ctx->getCallId());
    }
    if (ctx->getApplKind() != SIP_APPL_QSIG)
        ctx->setCallState(eFailure, true);
    return result;
}

int sipSendReleaseForCode(cSipContext* ctx, int statusCode, int location)
{
    cUceRelease rel;
    sipFormRelease(ctx, rel, nullptr, statusCode, location);
    return sipSendReleaseToUce(ctx, rel, false);
}

int sipConstructMediaInfoMessage(cSipContext* ctx, cUceMediaInfo& info, sip_msg_struct_t* rec, int32_t msgId,
                                 bool buildOnly)
{
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (!(ctx->getApplKind() == SIP_APPL_QSIG && ctx->m_bits.m_offerExpected != 0))
    {
        setParam(info, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
        ctx->m_bits.m_offerAnswerState = 2;
        ctx->m_bits.m_offerExpected = 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "INFO: sipMethodModifyRequest, setOfferRcvdAnswerPending to true.");
        if (ctx->m_handledSipEvent == SIP_MSG_REINVITE)
        {
            info.prim_type = PRIMTYPE_REINVITEREQUEST;
            SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "prim_type = PRIMTYPE_REINVITEREQUEST");
        }
    }
    // The tunnelled body of the request (a QSIG call's signalling) travels
    // with it.
    std::vector<uint8_t> tunnelled;
    sipQsigDataToMime(rec, tunnelled);
    const int result =
        ctx->sipFormMediaInfoMsg(info, 0, static_cast<eSipMsgId>(msgId), 0, tunnelled.empty() ? nullptr : tunnelled.data(),
                                 static_cast<uint32_t>(tunnelled.size()), nullptr, sip, buildOnly, false);
    if (result == 0)
        return 0;
    SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "ERROR: Failed to build MediaInfoMsg.");
    if (ctx->sipbuildAndSendErrMsg(500, "INVITE", "Fail to build Uce msg UceMedia Info Msg .", 399) != 0)
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "LVL1:while constructing sip msg 500[Server internal error.]");
    return result;
}

int sipSendMediaInfoActionNack(cSipContext* ctx, cSip* msg, int responseCode, int unused)
{
    (void)unused;
    if (ctx->m_bits.m_mediaModifyReplyRequired != 0)
    {
        // A refusal goes without tunnelled data, whatever the code: its
        // builder sends only the code and its cause (a 491's QSIG body
        // would be dropped there).
        auto nack = std::make_unique<cUceMediaInfo>();
        const int rc = ctx->sipFormMediaInfoMsg(*nack, eActionNack, SIP_MSG_ERROR, responseCode, nullptr, 0, nullptr,
                                                msg, false, false);
        if (rc != 0)
            return rc;
    }
    ctx->m_bits.m_mediaModifyReplyRequired = 0;
    // The re-INVITE is over without its 200: an offer fetched by one without
    // SDP is no longer awaited, and the next media change's 200 is the
    // acknowledgement of the engine's own request.
    ctx->m_mwciInfo = 0;
    if (responseCode == 481)
        ctx->sipReleaseCall(nullptr, 0, 0, 16, 16, std::string());
    else
        ctx->setCallState(eCompleted, true);
    return 0;
}

int sipSendMediaInfoActionNack(cSipContext* ctx, int responseCode, bool flag)
{
    auto nack = std::make_unique<cUceMediaInfo>();
    setParam(*nack, UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL);
    const int rc =
        ctx->sipFormMediaInfoMsg(*nack, eActionNack, SIP_MSG_ERROR, responseCode, nullptr, 0, nullptr, nullptr, false,
                                 flag);
    if (rc == 0)
        ctx->setCallState(eCompleted, true);
    return rc;
}

int sipValidateAuthorization(cSipContext* ctx, cSip* msg, const char* text)
{
    (void)ctx;
    (void)msg;
    (void)text;
    return 0;
}

int sipNoAction(void* ctx, void* msg)
{
    (void)ctx;
    (void)msg;
    SIP_TRACE(SIP_TRC_DETAIL, "SIP_SM: NO Actions required for this method in the current state.");
    return 0;
}

int sipCleanupAction(void* ctxArg, void* msg)
{
    (void)msg;
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipCleanupAction: NULL Pointer.");
        return 1;
    }
    ctx->sipPerformCleanup(true, true, true);
    SIP_TRACE(SIP_TRC_DETAIL, "SIP_SM: Cleanup Actions required for this method in the current state.");
    return 0;
}
