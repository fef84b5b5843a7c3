// cSipMsgDialogData: a dialog's data for building one message (request
// line, To/From with tags, Call-ID, route set, own contact). The dialog layer
// fills it for each message; the builder only reads it. Texts are
// NUL-terminated and may be null where said.
#pragma once

#include "sipConnHdl.h"

#include <cstdint>

class cSipMsgDialogData
{
public:
    static constexpr int MAX_ROUTES = 15;

    int32_t transportType = 0;               // transportType_t of the dialog
    cConnHdl connHdl;                        // connection handle of the dialog
    const char* callId = nullptr;            // may be null
    const char* localTag = nullptr;
    const char* localDisplayName = nullptr;
    const char* localUri = nullptr;          // From of requests
    const char* localContact = nullptr;      // with or without angle brackets
    const char* remoteDisplayName = nullptr;
    const char* remoteUri = nullptr;         // To of requests
    const char* remoteTag = nullptr;
    const char* remoteTarget = nullptr;
    // The route set in the order of the Record-Route headers that built it,
    // each a Record-Route value as received (with or without brackets).
    int32_t routeCount = 0;                  // 0..MAX_ROUTES
    bool looseRouting = false;               // the first hop routes loosely (";lr")
    const char* routes[MAX_ROUTES] = {};
    // true: this side created the dialog as server (UAS), the route set is
    // used in stored order; false (UAC): in reverse order.
    bool uaType = false;
    int32_t callState = 0;                   // 1, 2 and 3 allow Record-Route in responses
};
