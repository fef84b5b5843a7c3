// Helpers shared by the actions of the call state table.
#include "sipMethodHndlrUtils.h"

#include "UceRelease.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipControl.h"

#include <memory>

cSipContext* sipActionContext(void* ctx, const char* action)
{
    if (ctx == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: %s: NULL Pointer.", action);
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

int sipSendReleaseForCode(cSipContext* ctx, int statusCode, int location)
{
    cUceRelease rel;
    ctx->sipFormUceRelMsg(rel, statusCode, 0);
    ctx->sipFormUceRelMsg(nullptr, rel, statusCode, location, nullptr, 0, 0, 0, nullptr);
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_RELEASE, &rel, static_cast<int>(rel.sendLength()), 0, nullptr, nullptr))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Fail to send msg %s to UCE.",
                       "UCE_MSGTYPE_RELEASE");
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    return 0;
}

int sipNoAction(void* ctx, void* msg)
{
    (void)ctx;
    (void)msg;
    return 0;
}

int sipCleanupAction(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipSendReleaseAfter487(cSipContext* ctx, cSip* msg, int unused)
{
    (void)unused;
    auto rel = std::make_unique<cUceRelease>(false);
    ctx->sipFormUceRelMsg(msg, *rel, 16, 0, nullptr, 0, 0, 16, nullptr);
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_RELEASE, rel.get(), static_cast<int>(rel->sendLength()), 0, nullptr, nullptr))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Fail to send msg %s to UCE.",
                       "UCE_MSGTYPE_RELEASE");
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Failed to start SIP_TIMER_RELEASEACK");
    ctx->setCallState(eFailure, true);
    return 0;
}
