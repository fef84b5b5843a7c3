// The error handler application: the last parent of an orphaned dialog or
// transaction.
#include "sipErrorHandlerAppl.h"

#include "XlaEpInfo.h"
#include "sipCmnUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogParent.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMaintaince.h"
#include "sipQMessage.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"

// Takes an event of a dialog or transaction that has lost its owner, does the closing work and
// then deletes itself. Handler type 1 selects the dialog branch, 0 the transaction branch. A
// network message on a dialog goes through processNWDialogError, which cleans up the call context
// or lets sessionHandling release a late answered INVITE; a transaction's time-out may start an
// endpoint audit from the data setEndpointAuditInfo stored. linkToErrHdlrAppl creates a handler
// with new and the delete here is its counterpart, so a caller must not use the handler after the
// return.
int cSipErrorHandlerAppl::process_event(cSipEvent& event)
{
    cSipEventHandler* source = event.m_sourceHandler;
    const int32_t id = event.m_eventId;
    if (source != nullptr && source->handlerType() == 1)
    {
        if (cSipDialogBase* dialog = sipDialogOf(source))
        {
            SIP_TRACE(SIP_TRC_INFO, "Error hdlr appl %p received event %d(%s) from dialog %p [key = %s] in state %d",
                      static_cast<void*>(this), id, cSipEvent::eventName(id), static_cast<void*>(dialog),
                      dialog->getKey(), dialog->getDialogState());
            // Only these two id ranges go on, because processNWDialogError reads the event data as
            // a network message. Another event, such as a timer's, carries data of another type;
            // its dialog is simply freed.
            if ((id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
                (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived))
                processNWDialogError(event, dialog);
            SIP_TRACE(SIP_TRC_INFO, "Freeing dialog %p", static_cast<void*>(dialog));
            // Comes after processNWDialogError, whose ACK and BYE still need the dialog, and
            // before the delete below, since the dialog holds this handler as its parent. A null
            // argument ends the dialog without naming a parent.
            dialog->terminate(nullptr);
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "Error hdlr appl %p received event %d(%s) from unknown dialog",
                      static_cast<void*>(this), id, cSipEvent::eventName(id));
        }
    }
    else if (source != nullptr && source->handlerType() == 0)
    {
        if (auto* tx = dynamic_cast<cSipTransactionBase*>(source))
        {
            SIP_TRACE(SIP_TRC_INFO, "Error hdlr appl %p received event %d(%s) from transaction %p [key = %s]",
                      static_cast<void*>(this), id, cSipEvent::eventName(id), static_cast<void*>(tx), tx->getKey());
            processTxEvent(event);
            // The transaction lets go of its parent before the handler is deleted; otherwise it
            // would keep the address of a freed object.
            tx->removeParent(true);
        }
        else
        {
            SIP_TRACE(SIP_TRC_ERROR, "Error hdlr appl %p received event %d(%s) from unknown transaction",
                      static_cast<void*>(this), id, cSipEvent::eventName(id));
        }
    }
    // This one event leaves the handler alive for later events. The branches above have run for it
    // all the same, so a dialog it came from is already freed.
    if (id == cSipEvent::eRemoteCtrlNotifyTimeout)
    {
        SIP_TRACE(SIP_TRC_INFO, "NOT Deleting Error Handler Appl %p", static_cast<void*>(this));
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "Deleting Error Handler Appl %p", static_cast<void*>(this));
    delete this;
    return 0;
}

// Must be called before the transaction's time-out arrives, since processTxEvent sends no audit
// while the flag is unset. An epId of 0 is allowed: the id is then looked up by the user.
void cSipErrorHandlerAppl::setEndpointAuditInfo(const std::string& user, const std::string& host, int32_t port,
                                                int32_t transport, uint32_t epId)
{
    m_auditUser = user;
    m_auditHost = host;
    m_auditPort = port;
    m_auditTransport = transport;
    m_auditEpId = epId;
    m_requestAudit = true;
}

void cSipErrorHandlerAppl::processNWDialogError(cSipEvent& event, cSipDialogBase* dialog)
{
    const auto* data = static_cast<const sSipEventData*>(event.m_data);
    cSipContext* ctx = data != nullptr && data->m_msg != nullptr ? data->m_msg->pSipCtx : nullptr;
    SIP_TRACE(SIP_TRC_INFO, "Context associated with this event is %p", static_cast<void*>(ctx));
    // Without a context the dialog's state does not matter: sessionHandling itself ignores
    // everything but a 2xx to an INVITE.
    if (ctx == nullptr)
    {
        sessionHandling(event, dialog);
        return;
    }
    // With a context still there, only the initial and confirmed states need work. In any other
    // state nothing is done here and process_event just frees the dialog.
    if (dialog->getDialogState() == DIALOG_INITIAL)
    {
        // The opening request found no application: the call ends here. The
        // dialog is freed by the caller, so the context must not free it too,
        // and the record must not keep pointing at the freed context.
        if (ctx->getApplicationDialog() == dialog)
            ctx->setApplicationDialog(nullptr);
        ctx->sipPerformCleanup(true, true, true);
        data->m_msg->pSipCtx = nullptr;
    }
    else if (dialog->getDialogState() == DIALOG_CONFIRMED)
    {
        sessionHandling(event, dialog);
    }
}

void cSipErrorHandlerAppl::sessionHandling(cSipEvent& event, cSipDialogBase* dialog)
{
    const auto* data = static_cast<const sSipEventData*>(event.m_data);
    cSip* msg = data != nullptr ? data->getSipMsg() : nullptr;
    // The CSeq method tells which request the 2xx answers: a 200 with "2 BYE" needs no ACK and
    // stops here. A 486 to the INVITE stops here too, because its ACK belongs to the INVITE's
    // transaction.
    if (event.m_eventId != cSipEvent::e2XXResponse || msg == nullptr || sipdlg::cseqMethodView(*msg) != "INVITE")
        return;
    if (data->m_msg->pSipCtx != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "Got INVITE 200OK while context still exists. Release session with endpoint.");
    else
        SIP_TRACE(SIP_TRC_INFO, "Got INVITE 200OK after context was released. Release session with endpoint.");
    cMidDialogSendMsgData send;
    send.m_methodOrCode = "ACK";
    // The ACK goes first: it completes the INVITE's handshake at the far end, and only then does
    // the BYE end the session. The ACK has an event of its own, as it reuses the INVITE's CSeq
    // number instead of taking a new one.
    generateAndProcessEvent(dialog, cSipEvent::eSendRequestAck, &send);
    send.m_methodOrCode = "BYE";
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &send);
}

void cSipErrorHandlerAppl::processTxEvent(cSipEvent& event)
{
    if (event.m_eventId != cSipEvent::eTxTimeout)
    {
        SIP_TRACE(SIP_TRC_INFO, "Nothing to do for this event.");
        return;
    }
    if (!m_requestAudit)
    {
        SIP_TRACE(SIP_TRC_INFO, "Not requesting audit since request audit flag is not set");
        return;
    }
    // Zero stands for an unknown endpoint. The look-up counts only if both the call and the
    // reply's own return code are 0; after a failure the id stays 0 and the next check gives up.
    if (m_auditEpId == 0)
    {
        XLA::XlaEpInfoReplyMsg reply;
        if (getEpstateFromXLA(m_auditUser, reply) == 0 && reply.m_returnCode == 0)
            m_auditEpId = static_cast<uint32_t>(reply.m_epId);
    }
    if (m_auditEpId == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Not requesting audit since endpoint ID could not be determined for user %s",
                  m_auditUser.c_str());
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "Transaction Supervision timeout - Requesting Test Audit for target %s:%d (epId=%d)",
              m_auditHost.c_str(), m_auditPort, static_cast<int>(m_auditEpId));
    cSipAuditEpApp::sipSendAuditRequestToXdm(m_auditUser.c_str(), m_auditHost.c_str(), m_auditEpId,
                                             static_cast<unsigned short>(m_auditPort),
                                             static_cast<transportType_t>(m_auditTransport), TEST_AUDIT_TRYING,
                                             nullptr);
}

// The handler takes the place of the previous parent, which gets no further events from this
// dialog. Nobody else keeps its address: it lives until process_event deletes it.
void cSipDialogBase::linkToErrHdlrAppl()
{
    sipAdoptParentByAddress(m_parent, new cSipErrorHandlerAppl(), SIP_OBJ_ERROR_HANDLER);
}
