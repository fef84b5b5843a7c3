// Helpers shared by the actions of the call state table.
#include "sipStateTable.h"
#include "sipUceMsg.h"

int sipNoAction(void* ctx, void* msg)
{
    (void)ctx;
    (void)msg;
    return 0;
}

int sipCleanupAction(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}
