// Actions for requests outside the set-up: REFER, in-call OPTIONS, INFO and
// NOTIFY, remote-control notifications.
#include "sipStateTable.h"
#include "sipUceMsg.h"

int sipMethodRefer(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodExtRefer(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodOptions(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodInfo(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OkInfo(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipMethodNotifyCallRelated(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int handleRemCtrlMwciNotifyRequest(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int handleRemCtrlMwciNotifyResponse(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
