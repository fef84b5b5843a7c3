// cSipLineApp: the line appearance of a keyset directory number, a pooled
// object of the shared-memory store found by its key.
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>

class cSipLineApp : public cSipShmKeyedRecord<cSipLineApp>
{
public:
    // Encodes the line appearance with the keyset line calls on it and
    // queues it for the partner. A call older than the stale-object time
    // (unless it asked for no long-call audit) is withheld, reported and
    // counted in stale. 0 sent, 1 not.
    int bulkSync(int& stale) const;
    // Its message with the calls that pass the stale test, in buf of room
    // bytes: the length, or -1 when it does not fit.
    int encodeSync(char* buf, int room, int& stale) const;
    // Applies a received message: the line appearance of that key and each
    // of its calls are made or brought up to date (calls without dialog or
    // contacts here). 0 applied, 1 refused.
    static int decodeSync(const char* items, int len, int operation);
};
