// The process-local tables of the SIP signalling manager, made once at
// start-up before the shared store is set up and before any thread runs.
#include "sipInit.h"

#include "sipAuthInfo.h"
#include "sipE911MgrAppl.h"
#include "sipTimerTxData.h"
#include "sipUaCsta.h"

void cSipInit::sipHeapInit()
{
    // The transaction store, published in pSipTimerTxData for every thread.
    sipTxStartStore();
    // The CSTA-over-SIP exchanges and the emergency-call managers.
    cSipUaCsta::sipUaCstaAppInit();
    cSipE911MgrAppl::sipE911MgrAppInit();
    // The nonces issued to digest-authenticated originators: a process
    // thread that challenges a request finds the table there, otherwise the
    // challenge would become a 403.
    AuthInfoTableInit();
}
