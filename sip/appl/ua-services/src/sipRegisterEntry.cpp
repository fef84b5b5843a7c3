// A REGISTER answered on its server transaction alone (see the header).
#include "sipRegisterEntry.h"

#include "headerFields.h"
#include "sipCmnChecks.h"
#include "sipCmnTxUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogEntry.h"
#include "sipDialogMsg.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipRegistrationAppl.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
// A mutual-TLS endpoint on two paths takes its connection from the
// translation data: the dialog layer's business.
bool onTwoPaths(const sip_msg_struct_t& rec)
{
    return rec.m_transport == WIB_TT_TLS && rec.m_connHdl.m_server2server &&
           (rec.m_flags2 & sip_msg_struct_t::FLAG2_MTLS) != 0;
}

bool registerTakesNoDialog(sip_msg_struct_t& rec, cSip& sip)
{
    return rec.m_eventHandler == nullptr && rec.pSipCtx != nullptr &&
           rec.pSipCtx->getApplicationDialog() == nullptr && !sip.isResponse() &&
           sip.getCallId().size() <= SIP_DLG_CALLID_MAX && !onTwoPaths(rec) && !sip.recordRouteExists();
}

// RFC 3261 10.3: the REGISTERs of a Call-ID in CSeq order. One below the
// last taken while a registration of the Call-ID waits is refused as the
// dialog layer refuses it; the context stays with the registration waiting
// on it. Whether it was refused.
bool refusedBehindWaiting(sip_msg_struct_t& rec, cSip& sip, const cSipContext& ctx)
{
    const int32_t cseq = sipdlg::cseqNumber(sip);
    int32_t last = 0;
    if (!cSipRegistrationAppl::cseqBehindWaiting(ctx.getIndex(), cseq, last))
        return false;
    const bool traced = (rec.m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, rec.m_traceCallId,
                   "DIALOG-INFO: Reject INVITE with out-of-order CSeq = %d, current remoteCSeqNum = %d", cseq, last);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec.m_traceCallId, "sipProcessNetworkMessage fails. Send 503 response.");
    sipSendBadRequestResp("SIP/2.0 503 Service Unavailable", &rec, &sip, "CSeq Number Out of order.");
    return true;
}
} // namespace

int sipTakeRegisterWithoutDialog(sip_msg_struct_t* rec, char* reason)
{
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr || sip->getParserInfo() == nullptr || sip->getMethodToken() != SIP_TOKEN_REGISTER)
        return -1;
    if (!registerTakesNoDialog(*rec, *sip))
    {
        // The dialog road: a dialog of the context checks the order against
        // its own CSeq, a registration waiting without one is checked here.
        const bool request = rec->pSipCtx != nullptr && !sip->isResponse();
        return request && refusedBehindWaiting(*rec, *sip, *rec->pSipCtx) ? 0 : -1;
    }
    if (reason != nullptr)
        reason[0] = '\0';
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    cSipContext* ctx = rec->pSipCtx;

    // The call takes a user-initiated trace id and a JSON text the message
    // brings (a refused id is logged).
    cSipParserInfo* pi = sip->getParserInfo();
    if (!pi->xBrandelTraceId.parsed)
        sip->parseXBrandelTraceId();
    if (pi->xBrandelTraceId.present && isValidUserInitiatedTraceId(sip))
        ctx->sipUpdateUserInitiatedRTTTraceId(sip);
    if (rec->pJsonBody != nullptr && ctx->getApplKind() != SIP_APPL_QSIG)
        ctx->setJSONInCtxOptInfo(rec->pJsonBody);

    if (refusedBehindWaiting(*rec, *sip, *ctx))
        return 0;

    // The server transaction.
    // The branch as a terminated text in the thread's room, kept from one
    // REGISTER to the next.
    const std::string method = sipdlg::cseqMethod(*sip);
    thread_local std::string tBranch;
    tBranch.assign(sipdlg::topViaBranchView(*sip));
    cSipTransactionBase* stx = cSipTransactionBase::getNewTransaction(sip->getCallId().c_str(), tBranch.c_str(),
                                                                      method.c_str(), getSipGroupId());
    if (stx == nullptr)
    {
        if (reason != nullptr)
            std::snprintf(reason, SIP_ENTRY_REASON_SIZE, "Failed to  Allocate a New %s Resource.", "transaction");
        return 1;
    }
    stx->m_txType = SIP_TX_NONINV_SERVER;
    stx->m_connHdl = rec->m_connHdl;
    stx->m_transportType = rec->m_transport;
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                   "INFO(%d): Created new transaction [%p] for network request, transportType=%d, connHdl=%d",
                   sipGetSelfThreadIdx(), static_cast<void*>(stx), stx->m_transportType, stx->m_connHdl.m_connId);
    const std::size_t idLength = strnlen(ctx->m_traceIdHdr, 64);
    std::memcpy(stx->m_traceIdText, ctx->m_traceIdHdr, idLength);
    stx->m_traceIdText[idLength] = '\0';

    // The answer's To tag comes from the cryptographic source (RFC 3261
    // 19.3) when the request's To has none.
    std::string toTag;
    if (sipdlg::toTagView(*sip).empty())
        getNewTag(toTag);
    auto* appl = new cSipRegistrationAppl();
    bool took = false;
    appl->serveOn(stx, sip->getCallId(), std::move(toTag), rec->m_remoteAddr.m_addr, took);
    stx->m_parent.Set(appl);

    // The event: the transaction checks the digest and passes the request on.
    sSipEventData data;
    data.m_msg = rec;
    data.m_handler = stx;
    generateAndProcessEvent(stx, getEventId(sip), &data);
    if (took)
        return 0;
    // Refused (the transaction answered): the context goes with it unless a
    // registration of the Call-ID waiting on it keeps it.
    appl->abandon();
    if (cSipRegistrationAppl::waitingQueue(ctx->getIndex()) < 0)
    {
        ctx->sipPerformCleanup(false, false, true);
        rec->pSipCtx = nullptr;
    }
    return 0;
}

bool sipRegisterContextWaitedOn(const sip_msg_struct_t* rec)
{
    const cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    return sip != nullptr && rec->pSipCtx != nullptr && sip->getParserInfo() != nullptr && !sip->isResponse() &&
           sip->getMethodToken() == SIP_TOKEN_REGISTER &&
           cSipRegistrationAppl::waitingQueue(rec->pSipCtx->getIndex()) >= 0;
}
