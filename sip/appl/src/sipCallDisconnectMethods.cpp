// Actions of the release: BYE, CANCEL and ACK during release, final error,
// redirection and late 200 OK responses.
#include "sipStateTable.h"
#include "sipUceMsg.h"

int sipMethodBye(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodBye_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodBye_Terminated(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodCancel(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodCancel_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodCancel_Terminated(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodAck_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodAck_401(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponseError(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponseError_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse422(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponseFinal_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK_Failure(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK_MediaModifyTerminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipHandle_487_Terminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipHandle_487_MediaModifyTerminating(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse300(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse301(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse302(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
