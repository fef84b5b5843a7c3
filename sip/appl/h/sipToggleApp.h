// cSipToggleApp: the toggle application of a subscriber, a pooled object of
// the shared-memory store found by the subscriber index (its key, in
// decimal).
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>

// The toggle message of the toggle services (hunt group, feature status),
// both ways: a request of a toggle application and the services' answers.
constexpr int32_t SRS_TOGGLE_MSG = 0x1001331;

class cSipToggleApp : public cSipShmKeyedRecord<cSipToggleApp>
{
public:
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

struct sip_msg_struct_t;

// Queue message SRS_TOGGLE_MSG on the first process thread: the toggle
// application of the subscriber index in the message's first word gets it
// as SIP event 200 (UceNotify); nothing when there is none.
void sipHandleToggleMsg(sip_msg_struct_t* rec);
