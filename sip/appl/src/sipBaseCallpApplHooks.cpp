// Hooks of the call application base that the derived applications reach
// before their own handling exists.
#include "sipBaseCallpAppl.h"
#include "sipUph.h"

#include "sipTrace.h"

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
// Releases the dialog proxies, the dialog links and the link with the context.
void cSipBaseCallpAppl::sipFreeBaseCallpAppl(cSipContext* ctx)
{
    removeDialogProxyByCtx(ctx);
    freeDialogList();
    setCallContext(nullptr);
}
int cSipBaseCallpAppl::sendInfoMultiContacts(cSipDialogBase*, cSip*, cSipContext*)
{
    SIP_TRACE(SIP_TRC_INFO, "UceInfoMultiContacts not sent: no information message to the call engine yet.");
    return 1;
}
