// Call-engine messages that carry supplementary-service data rather than call
// progress: a FACILITY (often tunnelled QSIG) goes to the call application as
// a facility event, and a PROGRESS outside the basic call road is passed on
// only for a QSIG call.
#include "OpLog.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipMethodHndlrUtils.h"
#include "sipQsigAppl.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <string>

int uceMsgToInfo(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const cUceBaseMsg* h = sipUceMsgOf(m, sizeof(cUceBaseMsg));
    if (ctx == nullptr || h == nullptr)
    {
        const char* missing = ctx == nullptr && h == nullptr ? "context & message" : ctx == nullptr ? "context" : "message";
        SIP_TRACE(SIP_TRC_ERROR, "Null pointer found for: %s", missing);
        OpLogReport("uagate", __LINE__, 29, 2, 0x2307D0, "Null pointer found for: %s", missing);
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    switch (h->m_messageId)
    {
    case UCE_MSGTYPE_PROGRESS:
        if (ctx->getApplKind() == SIP_APPL_QSIG)
            return uceEventProgressContinueQsig(ctx, msg);
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "uceMsgToInfo(): UCE Progress message for non SIPQ call");
        return 1;
    case UCE_MSGTYPE_FACILITY: {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UCE_MSGTYPE_FACILITY");
        if (ctx->getSipAppl() == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                           "ERROR: Cannot find valid application associated to this call.");
            ctx->sipVytTmCancelTimer(true);
            ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
            return 1;
        }
        // The QSIG bytes and the transit body are read only from a facility
        // whose tunnelled area is present and sound.
        cSipCtxApplRequest req;
        req.m_ctx = ctx;
        req.m_uceMsg = m;
        uceReadQsigData(m, UCE_MSGTYPE_FACILITY, req.m_signallingBody);
        uceReadTransitBody(m, UCE_MSGTYPE_FACILITY, req.m_transitBody, req.m_transitContentType);
        sipRaiseOnAppl(ctx, UCE_APPL_FACILITY, &req);
        return 0;
    }
    default:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Unrecognized UCE message type: %d", h->m_messageId);
        OpLogReport("uagate", __LINE__, 29, 3, 0x23015E, "Unrecognized UCE message type: %d", h->m_messageId);
        return 1;
    }
}
