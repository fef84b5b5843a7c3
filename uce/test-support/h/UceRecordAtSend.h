// The record a process killed at the instant a call message of a type leaves
// would leave in the context store, read by the send watch of the call
// messages (gUceCallMsgWatch), and the store set back to it once the cycle
// is over: what the process that takes the call over finds.
#pragma once

#include <cstdint>
#include <vector>

#include "UceBaseMsg.h"

class cRecordAtSend
{
public:
    // `type` 0: the first call message of any type.
    cRecordAtSend(const sCommonContextId& call, int32_t type);
    ~cRecordAtSend();
    cRecordAtSend(const cRecordAtSend&) = delete;
    cRecordAtSend& operator=(const cRecordAtSend&) = delete;
    // Empty when no such message left.
    const std::vector<uint8_t>& record() const;
    // The store holds the record as it was at the send again.
    bool restore() const;
};
