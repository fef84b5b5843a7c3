// The INVITE of a client dialog that a process started anew took over
// unanswered: its client transaction died with the process that sent it,
// the dialog (in shared memory) did not. The requests that transaction would
// have sent, its CANCEL and the ACK of a non-2xx answer, are built here from
// what the dialog kept of the INVITE.
#include "sipDialogBase.h"

#include "sipCmnSend.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipMsg.h"
#include "sipMsgDialogData.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"

#include "headerFields.h"

#include <memory>
#include <string>

namespace
{
// A request of the taken-over INVITE's transaction: the INVITE's branch and
// CSeq number, its Request-URI (the remote target when none was kept or a
// strict route decides the Request-URI), the dialog's From and Call-ID, the
// given To tag (the builder leaves any tag out of a CANCEL), sent where the
// dialog's requests go. Null when the dialog knows no destination.
std::unique_ptr<cSipMsg> inheritedInviteRequest(cSipDialogBase& dialog, const char* method, const char* toTag,
                                                bool traced, uint32_t traceId, const char* reason = nullptr,
                                                const char* callType = nullptr,
                                                const std::string& headers = std::string())
{
    auto msg = std::make_unique<cSipMsg>();
    msg->m_callTraceFlag = traced;
    msg->m_callTraceIndex = static_cast<uint16_t>(traceId);
    if (!dialog.setSocketData(*msg))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:no destination for %s on dialog %s", method,
                       dialog.getKey());
        return nullptr;
    }
    cSipMsgDialogData dd;
    dialog.updateDialogIfData(dd);
    dd.transportType = msg->m_transportType;
    dd.remoteTag = toTag;
    if (dialog.getInviteRequestUri()[0] != '\0' && (dd.routeCount == 0 || dd.looseRouting))
        dd.remoteTarget = dialog.getInviteRequestUri();
    msg->buildRequestMandatoryPart(&dd, method, dialog.getInviteBranch(), dialog.m_inviteSeqNum, sRSeq{}, 0,
                                   nullptr, dialog.flag(DLG_FROM_HOST_VIRTUAL_IP));
    if (headers.empty())
        msg->sipAddMaxForward(70);
    // A CANCEL says why the INVITE ends (RFC 3326) and what took the call.
    msg->sipAddReason(reason);
    msg->sipAddXBrandelCallType(callType);
    if (headers.empty())
        msg->buildEndOfMessage();
    else
        cSipDialogBase::endCancelWithHeaders(*msg, headers);
    return msg;
}
} // namespace

int cSipDialogBase::cancelInheritedInvite(bool traced, uint32_t traceId, const std::string& reason,
                                          const std::string& callType, const std::string& headers)
{
    if ((m_processFlags & DLG_RESTARTED) == 0 || isServer() || m_inviteBranch[0] == '\0' || m_inviteSeqNum <= 0 ||
        m_dialogState == DIALOG_CONFIRMED || m_dialogState == DIALOG_TERMINATED)
    {
        // Not an INVITE this side sent that is still open: nothing to cancel.
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                       heapBlock() == nullptr ? "No heapblock to look for INVITE to cancel" : "  No INVITE to cancel\n");
        return 1;
    }
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Creating CANCEL TXn w/o INVITE TXn due to process restart\n");
    // RFC 3261 9.1: the CANCEL repeats the INVITE's Request-URI, Call-ID,
    // From, To (without tag), CSeq number and branch.
    std::unique_ptr<cSipMsg> msg =
        inheritedInviteRequest(*this, "CANCEL", nullptr, traced, traceId, reason.c_str(), callType.c_str(), headers);
    if (msg == nullptr)
        return -1;
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "CANCEL request built is: %s", msg->m_text.c_str());
    cSipTransactionBase* tx =
        cSipTransactionBase::getNewTransaction(m_callId, m_inviteBranch, "CANCEL", getSipGroupId());
    if (tx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1: Unable to get a new Transaction\n");
        return -1;
    }
    setUpCancelTransaction(*tx, traced, traceId);
    keepInheritedInviteTransaction(traced, traceId);
    msg->m_msgId = SIP_MSG_TYPE_CANCEL;
    // The transport's reports on the CANCEL name its transaction.
    msg->m_ttudMid = static_cast<int32_t>(tx->m_txId);
    m_lastSentMsgId = SIP_MSG_CANCEL;
    msg->setDetailsForStatistics(cSipEvent::eSendRequest, "CANCEL", 0, "");
    // Is the target still there? As for a CANCEL of this process's own
    // INVITE, an early dialog being cancelled has the endpoint audited.
    checkDialogStateAndStartTestAudit();
    generateEvent(tx, cSipEvent::eSendRequest, msg.release());
    return 0;
}

void cSipDialogBase::keepInheritedInviteTransaction(bool traced, uint32_t traceId)
{
    // The INVITE as it went (not sent again): the transaction builds the ACK
    // of a 3xx-6xx from it, as it does for an INVITE of its own.
    std::unique_ptr<cSipMsg> invite = inheritedInviteRequest(*this, "INVITE", nullptr, traced, traceId);
    if (invite == nullptr)
        return;
    cSipTransactionBase* tx =
        cSipTransactionBase::getNewTransaction(m_callId, m_inviteBranch, "INVITE", getSipGroupId());
    if (tx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:no INVITE transaction kept for dialog %s", m_key);
        return;
    }
    invite->m_msgId = SIP_MSG_TYPE_INVITE;
    tx->m_txType = SIP_TX_INV_CLIENT;
    tx->m_state = SIP_TX_PROCEEDING;
    tx->m_callTraceFlag = traced;
    tx->m_callTraceIndex = static_cast<uint16_t>(traceId);
    tx->m_transportType = invite->m_transportType;
    tx->m_connHdl = invite->m_connHdl;
    tx->saveDataFromRequest(invite.get());
    tx->m_sentMsg = invite.release();
    // No parent: the call's release does not wait for the callee's answer.
    // The final answer is awaited for 64 x T1 after the CANCEL (RFC 3261
    // 9.1); a 3xx-6xx then keeps the ACK for timer D.
    tx->startTimer(tx->timerB, cSipTimer::eT1x64, SIP_TX_TIMER_B);
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "INVITE transaction of dialog %s kept for its final answer", m_key);
}

int cSipDialogBase::ackInheritedInviteFailure(cSip& response, bool traced, uint32_t traceId)
{
    const int code = response.getStatusCode();
    if ((m_processFlags & DLG_RESTARTED) == 0 || isServer() || m_inviteBranch[0] == '\0' || m_inviteSeqNum <= 0 ||
        code < 300 || code > 699 || sipdlg::cseqMethod(response) != "INVITE" ||
        sipdlg::cseqNumber(response) != m_inviteSeqNum)
        return 1;
    const sipdlg::sTopVia via = sipdlg::topVia(response);
    if (!via.present || via.branch != m_inviteBranch)
        return 1;
    const std::string toTag = sipdlg::toTag(response);
    std::unique_ptr<cSipMsg> ack =
        inheritedInviteRequest(*this, "ACK", toTag.empty() ? nullptr : toTag.c_str(), traced, traceId);
    if (ack == nullptr)
        return -1;
    ack->m_msgId = SIP_MSG_TYPE_ACK;
    m_lastSentMsgId = SIP_MSG_ACK;
    if (sendMsg(ack.get()) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ACK of %d on dialog %s could not be sent", code, m_key);
        return -1;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "LVL1:%d to the INVITE of dialog %s taken over unanswered: ACK sent",
                   code, m_key);
    return 0;
}

int cSipDialogBase::endWithoutCall()
{
    if (m_dialogState == DIALOG_CONFIRMED)
    {
        // The error handler is the last parent of a dialog without a call:
        // the BYE's answer or time-out reaches it, and it frees the dialog.
        linkToErrHdlrAppl();
        cMidDialogSendMsgData send;
        send.m_methodOrCode = "BYE";
        generateAndProcessEvent(this, cSipEvent::eSendRequest, &send);
        if (findTransactionByMethod("BYE") != nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "LVL1:Dialog %s without a call: BYE sent", m_key);
            return 0;
        }
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Dialog %s without a call: no BYE could be sent", m_key);
        delete m_parent.Get();
        m_parent.Init();
    }
    terminate(nullptr);
    return 1;
}
