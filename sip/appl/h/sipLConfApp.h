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
    int64_t m_stateTime = 0;

    // Encodes the application with the subscriptions at the ends of its
    // list and queues it for the partner: 0, 1 when it could not be
    // encoded.
    int bulkSync() const;
    int encodeSync(char* buf, int room) const;
    // Applies a received message: the application of that key is made or
    // brought up to date and gets the received subscriptions (those it had
    // go back to their pool; received ones have no dialog here). 0
    // applied, 1 refused.
    static int decodeLConfApp(const char* items, int len, int operation);
};
