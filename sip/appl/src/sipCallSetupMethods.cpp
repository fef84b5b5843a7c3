// Actions of the call set-up: the incoming INVITE and its continuation, responses to an
// outgoing INVITE, the 200 OK and its ACK.
#include "sipStateTable.h"
#include "sipUceMsg.h"

int sipMethodInvite(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipLoopDetection(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodInviteContinueOnCpudCtxInfo(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipCpudResponse481(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodCancelCtxInfoWait(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponseTrying(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponseRinging(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse18X(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK_Completed(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodAck(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodAck_Success(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
