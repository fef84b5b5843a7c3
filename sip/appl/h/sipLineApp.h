// cSipLineApp: the line appearance of a keyset directory number, a pooled
// object of the shared-memory store found by its key. It keeps the calls on
// the line: the key of each call's keyset line call (the call's Call-ID) and
// the phone contact (host and port) that holds it, with the time the call was
// last confirmed by a registration of that phone.
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>
#include <cstring>

class cSipLineApp : public cSipShmKeyedRecord<cSipLineApp>
{
public:
    // Calls a line keeps at most.
    static constexpr int MAX_CALLS = 8;
    static constexpr int CALL_KEY_SIZE = 129;
    static constexpr int HOST_SIZE = 132;

    struct sLineCall
    {
        char callKey[CALL_KEY_SIZE];
        char host[HOST_SIZE];
        int32_t port;
        int32_t confirmedAt;  // g_sip_time of the last confirmation
    };

    // The line's call forwarding as the feature-status service last told it
    // (m_cfwKnown false until then).
    bool m_cfwKnown = false;
    bool m_cfwActive = false;
    // The call trace of the line's requests.
    uint32_t m_callTraceId = 0;
    bool m_detailedTrace = false;
    int32_t m_callCount = 0;
    sLineCall m_calls[MAX_CALLS] = {};

    // Adds a call held by the contact (or renews its contact): false when
    // the line is full or the key empty or too long.
    bool addCall(const char* callKey, const char* host, int32_t port);
    // The call's position, or -1.
    int findLineCall(const char* callKey) const;
    // Takes the call off the line: false when it was not on it.
    bool removeCall(const char* callKey);

    // A phone at host:port registered again (or unregistered): under the
    // line-appearance lock, its calls on the line are confirmed (reason
    // NULL: the phone still holds them) or released (any other reason: the
    // phone lost them): a released call leaves the line and its keyset line
    // call record is freed. The number of calls of that contact.
    int releaseStaleCalls(const char* host, int32_t port, int32_t reason);

    // Takes the call-forward state the feature-status service reports:
    // true when it differs from the last one known (the line's phones are
    // then told).
    bool updateCfwStatusIfItChanged(bool active);
    // A feature-status service answer for the line (the body of
    // SRS_FSN_SVC_RESPONSE): a successful call-forwarding answer sets the
    // state from bit 0 of its call-forward data; anything else is traced.
    // True when the state changed.
    bool processCFVFSNResponse(const void* body, int32_t length);

    // The reason's name ("NULL", "No-Dialog", "Un-Subscribe", "Un-Register",
    // "Register"; "" for another value).
    static const char* convertReason(int32_t reason);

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
