// Hooks of the call application base that the derived applications reach
// before their own handling exists.
#include "sipBaseCallpAppl.h"
#include "UceInformation.h"
#include "sipContextInfo.h"
#include "sipDynShm.h"
#include "sipSessionTimer.h"
#include "sipUph.h"

#include "sipTrace.h"
#include "sipUceMsg.h"

int cSipBaseCallpAppl::buildUceSetupMsg(cUceSetup&, XLA::XlaEpInfoReplyMsg&, cSip*, cUcePduInfo*) { return 0; }
int cSipBaseCallpAppl::buildUceAddressCompleteMsg(cUceAddrCompl&, cSip*) { return 0; }
int cSipBaseCallpAppl::buildUceAnswerMsg(cUceAnswer&, cSip*) { return 0; }
int cSipBaseCallpAppl::buildUceMediaInfoMsg(cUceMediaInfo&, cSip*, cSipContext*) { return 0; }
int cSipBaseCallpAppl::buildUceProgressMsg(cUceProgress&, cSip*) { return 0; }
void cSipBaseCallpAppl::sipFreeUphCell(cSipUPH** cell)
{
    if (cell == nullptr)
        return;
    delete *cell;
    delete cell;
}
// Releases the context's session timer and dialog proxies, the dialog
// links, the link with the context and the UPDATE handler of this process.
void cSipBaseCallpAppl::sipFreeBaseCallpAppl(cSipContext* ctx)
{
    // The application's own platform timers end with it: their expiries
    // would come for a call that is gone, or for the next one at its
    // context's index.
    cancelMediaInfoReceiptTimer();
    cancelMobileInviteTimer();
    if (ctx != nullptr)
    {
        if (cSipSessionTimer* timer = findSessionTimerByContext(ctx); timer != nullptr)
            removeAndFreeSessionTimer(timer);
        else
            SIP_TRACE(SIP_TRC_DETAIL, "No Session Timer Service Instances");
        removeDialogProxyByCtx(ctx);
        cSipBaseCallpAppl* linked = ctx->getSipAppl();
        if (linked == this)
        {
            ctx->setSipAppl(nullptr);
            ctx->setApplKind(SIP_APPL_NONE);
        }
        else if (linked != nullptr)
            SIP_TRACE(SIP_TRC_ERROR,
                      "Appl-context linkage error, context=%p(index %d), this appl=%p, but context appl=%p (type %d)",
                      static_cast<void*>(ctx), ctx->getIndex(),
                      static_cast<void*>(this), static_cast<void*>(linked), static_cast<int>(ctx->getApplKind()));
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "No Context associated");
    freeDialogList();
    // The handler lives on the heap of the process that made it; any other
    // process only forgets the cell.
    if (m_pid == sipApplOwnPid() && m_uph != nullptr)
        sipFreeUphCell(m_uph);
    m_uph = nullptr;
    setCallContext(nullptr);
}

void cSipBaseCallpAppl::removeAndFreeSessionTimer(cSipSessionTimer* timer)
{
    if (timer == nullptr)
        return;
    // A failed list check is reported by the list; the timer still goes.
    m_sessionTimerList.remove(timer);
    timer->sipPerformSessionTimerCleanup();
}
int cSipBaseCallpAppl::sendInfoMultiContacts(cSipDialogBase* dialog, cSip* msg, cSipContext* ctx)
{
    if (dialog == nullptr || msg == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Can NOT send InfoMultiContacts, null pointer(s) to data.");
        return 1;
    }
    // One contact of an INVITE sent to several reports how it answered; the
    // send marks the call side of a client leg.
    cUceInformation info;
    info.m_featureType = UCE_INFO_CONTACTS;
    cEventData data;
    data.m_sip = msg;
    data.m_dialog = dialog;
    data.mp_uce_msg = reinterpret_cast<cUceBaseMsg*>(&info);
    if (ctx->sipFormUceInfoMultiContacts(data) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could NOT format UceInfoMultiContacts.");
        return 1;
    }
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_INFORMATION, &info, static_cast<int>(sizeof info), 0, nullptr, nullptr))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could NOT send UceInfoMultiContacts.");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "Sent UceInfoMultiContacts to UCE.");
    return 0;
}
