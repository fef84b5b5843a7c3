// The default handler of the call state machine and the look-ups its
// handlers share.
#include "CtigateFsm.h"

#include "CstaTags.h"

#include "CstaCallContext.h"
#include "CtigateEvent.h"
#include "CstaTrace.h"
#include "OpOperationMode.h"

#include <iterator>

namespace
{
// Operation-mode function: new calls (transactions) take the normal path.
constexpr int OP_FUNCTION_NEW_TRANSACTION = 5;

constexpr const char* g_resultNames[] = {
    "CSTA_RESULT_ACCEPTED", "CSTA_RESULT_REJECTED", "CSTA_RESULT_UNAUTHORIZED", "CSTA_RESULT_FAILED",
    "CSTA_RESULT_REQINCOMPCALLINGDEV", "CSTA_RESULT_INVALIDDESTINATION", "CSTA_RESULT_INVALIDDEVICESTATE",
    "CSTA_RESULT_CALLING_DEVICE_OUT_OF_SERVICE", "CSTA_RESULT_INVALID_DEVICE_IDENTIFIER",
    "CSTA_RESULT_RESOURCEBUSY",
};

// Element tags of the ECMA-323 error categories in their order (operation,
// security, state incompatibility, system resource availability,
// subscribed resource availability, performance management, private data),
// then the element of errors of no other kind; their tags are those of the
// tag set.
int g_reqSeqId = 0;
} // namespace

int CstaHandleUnexpected(cCtigateEvent* event, cCstaCallContext*)
{
    CSTA_ERR("[%s:%d] This event is not expected by the current state.", event != nullptr ? event->m_cstaCtxId : "",
             event != nullptr ? event->m_seqId : -1);
    return CTIGATE_RESULT_UNEXPECTED;
}

int State(int connectionState)
{
    return connectionState >= CSTA_INITIATED && connectionState <= CSTA_OFFERED ? connectionState
                                                                                                   : CSTA_NULL;
}

int getReqSeqId()
{
    return ++g_reqSeqId;
}

const char* getResultStr(int result)
{
    if (result < 0 || result >= static_cast<int>(sizeof g_resultNames / sizeof g_resultNames[0]))
        return "";
    return g_resultNames[result];
}

int getCstaCategoryTag(int category)
{
    // Categories past the last (and negative ones) are errors of no other kind.
    constexpr int last = static_cast<int>(std::size(cstatag::ErrorCategories)) - 1;
    return cstatag::ErrorCategories[category < 0 || category > last ? last : category];
}

const char* getConnectionStateStr(int state)
{
    switch (state)
    {
    case CSTA_INITIATED: return "initiated";
    case CSTA_ALERTING:
    case CSTA_OFFERED: return "alerting";
    case CSTA_CONNECTED: return "connected";
    case CSTA_FAILED: return "fail";
    case CSTA_HOLD: return "hold";
    case CSTA_QUEUED: return "queued";
    default: return "null";
    }
}

const char* getFlowDirectionstr(int direction)
{
    switch (direction)
    {
    case 0: return "none";
    case 1: return "transmit";
    case 2: return "receive";
    case 3: return "transmitAndReceive";
    default: return "";
    }
}

bool doesOperationTableAllowNewTransaction()
{
    int status = 0;
    const bool allowed = CheckOperationMode(OP_FUNCTION_NEW_TRANSACTION, &status);
    if (status != 0)
        CSTA_ERR("Call to CheckOperationMode failed with checkop=%d", status);
    return allowed;
}
