// The set-up handshake with the call engine: SETUPACK and SETUPCONFIRM
// received for a call.
#include "UceSetup.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipMethodHndlrUtils.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <cstring>

int uceEventSetupAck(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const cUceBaseMsg* ack = sipUceMsgOf(m, sizeof(cUceBaseMsg));
    if (ctx == nullptr || ack == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventSetupAck(): Null ptr(s)-pCtx and/or uceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    ctx->sipVytTmCancelTimer(SIP_TIMER_SETUPACK);

    // Every later message of the call goes to the engine's context and
    // alias; the alias keeps at most 15 characters and its NUL.
    ctx->m_destContext = ack->m_sourceContext;
    static_assert(sizeof ctx->m_uceAlias == sizeof ack->m_sourceAliasName.aliasName);
    std::memcpy(ctx->m_uceAlias, ack->m_sourceAliasName.aliasName, sizeof ctx->m_uceAlias);
    ctx->m_uceAlias[sizeof ctx->m_uceAlias - 1] = '\0';
    char idText[2 * sizeof(sCommonContextId) + 1] = {};
    ctxToStr(&ctx->m_destContext, idText, static_cast<int>(sizeof(sCommonContextId)));
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Call association: sip id=%s <-> UCE context=%s",
                   ctx->getCallId(), idText);

    cUceSetupConfirm confirm;
    confirm.m_existingMsgParameters = UCE_MSGPARAM_SM_TYPE;
    confirm.m_smType = 1;
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_SETUPCONFIRM, &confirm, static_cast<int>(confirm.sendLength()), 0, nullptr,
                           nullptr))
        return 1;
    // The caller cancelled while the engine had no context to be told: now
    // it has one. The release is recorded after the SETUPCONFIRM so that
    // the wait for its RELEASEACK sees RELEASE as the last engine message.
    const bool cancelled = ctx->m_handledSipEvent == SIP_MSG_CANCEL && ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASE;
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
    if (cancelled)
        sipSendReleaseAfter487(ctx, nullptr, 0);

    if (ctx->getSipAppl() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "ERROR: uceEventSetupAck Unable to obtain application object.");
        return 0;
    }
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_uceMsg = static_cast<const VytComMsg_t*>(m);
    sipRaiseOnAppl(ctx, UCE_APPL_SETUP_ACK, &resp);
    return 0;
}

int uceEventSetupCnf(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr || sipUceMsgOf(m, sizeof(cUceBaseMsg)) == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventSetupCnf(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
    ctx->sipVytTmCancelTimer(SIP_TIMER_SETUPCONFIRM);
    if (ctx->m_bits.m_ctxBusyLineFlag != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "INFO(Busy Line):state completed ");
        ctx->setCallState(eCompleted, true);
        if (ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASE_SILM, sipControl.m_uceGenericTimerMs) != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                           "ERROR: Failed to start SIP_TIMER_RELEASE_SILM");
    }
    return 0;
}

int handleUceEventSetupCnfCancelTimer(void* c, void* m)
{
    (void)m;
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
        return HandleUnexpectedEvents(c, m);
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Receiving UCE_MSGTYPE_SETUPCONFIRM, do nothing except cancel the timer");
    const int rc = ctx->sipVytTmCancelTimer(SIP_TIMER_SETUPCONFIRM);
    if (rc != 0)
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "Unable to cancel UCE_MSGTYPE_SETUPCONFIRM timer");
    return rc;
}
