// Least forms of the call state table's actions for call-engine messages
// that are not built yet: each drops the event as an unexpected one.
#include "sipUceMsg.h"

int uceMsgToInfo(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
int uceEventMWCInfoCnfr(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
int sipHandleMWCIEventMsg(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
int uceEventMediaModify_req(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
int uceEventMediaCnfr(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
