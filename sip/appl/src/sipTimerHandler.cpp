// Actions for the call's timers and for transaction, dialog, transport and
// resource errors.
#include "sipStateTable.h"
#include "sipUceMsg.h"

int sipHandleTimeout(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipHandleTxTimeout(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipHandleDialogTimeout(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int handleTransportError(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int handleResourceError(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int HandleReleaseAckTimeout(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
