// cSipLConfApp: a large-conference application, a pooled object of the
// shared-memory store found by its key. It keeps the pool indexes of the
// first and last subscription of its list (-1: none) and when it handled
// its last event (seconds of the program clock).
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>

class cSipLConfApp : public cSipShmKeyedRecord<cSipLConfApp>
{
public:
    int32_t m_firstSubscription;
    int32_t m_lastSubscription;
    int64_t m_stateTime;
};
