// The gateway's final responses to the BYE and INFO this application
// sent: the QSIG of a 200 OK to the BYE is recorded by the library and the
// QSIG call ends; a 200 OK to a QSIG INFO needs nothing; a failed QSIG
// INFO goes to the failure handling (sipQsigErrors.cpp). INFO responses
// of the call's INFO handler go to it.
#include "sipQsigAppl.h"

#include "sipInfoHandler.h"

#include "Lnqtm.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipConvertCause.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipTrace.h"

#include <vector>

namespace
{
} // namespace

int cSipQsigAppl::endOnByeResponse(cSipEvent& event, cSipContext* ctx)
{
    SIP_TRACE(SIP_TRC_INFO, "SIP method is BYE");
    setQsigState(eQsigTerminated);
    if (m_callType == eQsigCallUnknown)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SIPQ Application received unknown call type: %d", m_callType);
        return 0;
    }
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

int cSipQsigAppl::sipHandleBye200OKResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const int32_t noted = m_qsigState;
    const cSip* msg = getSipObjFromEvent(event);
    SIP_TRACE(SIP_TRC_INFO, "SIPQ Application received %d from network", msg != nullptr ? msg->getStatusCode() : 0);
    SIP_TRACE(SIP_TRC_INFO, "current Qsig state:%d; callType is %d.", noted, m_callType);
    recordPackedQsig(event, noted);
    return endOnByeResponse(event, ctx);
}

int cSipQsigAppl::sipHandleByeErrorResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: No call context.");
        return 1;
    }
    const cSip* msg = getSipObjFromEvent(event);
    SIP_TRACE(SIP_TRC_INFO, "SIPQ Application received %d from network", msg != nullptr ? msg->getStatusCode() : 0);
    SIP_TRACE(SIP_TRC_INFO, "current Qsig state:%d; callType is %d.", m_qsigState, m_callType);
    ctx->m_lastSipEvent = SIP_MSG_ERROR;
    return endOnByeResponse(event, ctx);
}

bool cSipQsigAppl::isNonQsigInfoResp(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || ctx->m_infoHandler == nullptr)
        return false;
    const auto* handler = static_cast<const cSipInfoHandler*>(ctx->m_infoHandler);
    if (!handler->isInfoHdlTransaction(getSipObjFromEvent(event)))
        return false;
    SIP_TRACE(SIP_TRC_INFO, "sip response belongs to InfoHandler ");
    return true;
}

int cSipQsigAppl::sipHandleInfo200OKResponse(cSipEvent& event)
{
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    if (isNonQsigInfoResp(event))
        return cSipBaseCallpAppl::sipHandleInfo200OKResponse(event);
    return 0;
}
