// Actions of media changes: a re-INVITE from the network and the 200 OK to an
// own re-INVITE.
#include "sipStateTable.h"
#include "sipUceMsg.h"

int sipMethodModifyRequest(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipResponse200OK_MediaModify(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
