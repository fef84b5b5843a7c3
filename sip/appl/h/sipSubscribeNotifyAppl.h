// cSipSubscribeNotifyAppl: a subscribe-notify application, a pooled object
// of the shared-memory store found by its key: the decimal number of its
// kind followed, for an id above 0, by the id in decimal (kind 3, id 17:
// "317").
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>
#include <string>

class cSipSubscribeNotifyAppl : public cSipShmKeyedRecord<cSipSubscribeNotifyAppl>
{
public:
    // The kind of an emergency package named by an Event value (exact
    // comparison; the "nena-" names in emergency mode 2, the "EES-" names in
    // mode 1): 1 service state, 2 element state, 5 queue state, 7 ESRP
    // notify, 8 abandoned call, 9 security posture; 0 for any other name or
    // mode.
    static int32_t getEventIndex(const std::string& name);

    // When the application last changed (seconds of the program clock): the
    // stale test of the bulk synchronisation reads it.
    int64_t m_stateTime = 0;

    // Encodes the application (key and state time) and queues it for the
    // partner: 0, 1 when it could not be encoded.
    int bulkSync() const;
    // Its message (header and items) in buf of room bytes: the length, or
    // -1 when it does not fit.
    int encodeSync(char* buf, int room) const;
    // Applies a received message's items: the application of that key is made
    // or brought up to date. 0 applied, 1 refused (a bad item, no key, no
    // room in the pool, its lock not had).
    static int decodeSync(const char* items, int len, int operation);
};
