// Authentication-info table: the digest nonces this process has issued, one
// cSipAuthInfo entry per originator key. Entries are found by key through
// m_sipAuthInfo_table and owned by m_sipAuthInfo_list, which is kept in
// time-stamp order so that the sweep takes expired entries from its front.
//
// Locks: m_sipAuthInfo_LL_mutex (outer) guards the list and the contents of
// the entries; the table's own lock (inner) is held only inside one table
// operation. Take the outer lock before the inner one, never after it.
#pragma once

#include "sipHashTable.h"
#include "sipLinkedList.h"

#include <cstdint>
#include <mutex>
#include <string>

constexpr int SIP_AUTH_KEY_SIZE = 256;

struct cSipAuthInfo
{
    cSipAuthInfo* m_prev = nullptr;
    cSipAuthInfo* m_next = nullptr;
    // The originator's key (at most SIP_AUTH_KEY_SIZE - 1 characters), held
    // at its own length: the table keeps an entry for every subscriber that
    // was challenged within the nonce's lifetime, and keys are some twenty
    // characters of the 255 they may have.
    std::string m_key;
    std::string m_nonce;
    std::string m_realm;
    // The nonce was renewed because the old one expired: the next challenge
    // says stale=true (RFC 2617 3.2.1), then the flag is cleared.
    bool m_stale = false;
    // The last validation with this nonce succeeded.
    bool m_authenticated = false;
    uint32_t m_timeStamp = 0;
    // Last nc received (low 8 bits).
    uint8_t m_nonceCount = 0;
    // Failed or unanswered challenges since the last success or renewal.
    uint8_t m_attempts = 0;
    // The SHA-256 digest of the request of the last failed attempt counted
    // (its Call-ID, CSeq, top Via branch and credentials), empty when none:
    // a copy of that request (sent again over UDP, or reaching the table
    // after its transaction ended) is answered as it was, not counted again.
    std::string m_lastFailure;

    // Copies at most 255 characters of the key (none of a null one).
    void setKey(const char* key);
};

// The table finds an entry by its key's text.
template <>
struct cHashKeyOf<cSipAuthInfo>
{
    static const char* get(const cSipAuthInfo* e) { return e->m_key.c_str(); }
};

extern cHashTable<cSipAuthInfo> m_sipAuthInfo_table;
extern cLinkedList<cSipAuthInfo> m_sipAuthInfo_list;
extern std::mutex m_sipAuthInfo_LL_mutex;
extern int checkExpiryCount;

// Nonce lifetime in time-stamp units (milliseconds): the configured
// "Quv/Sip/AuthNonceLifetime" is in seconds.
uint32_t sipAuthNonceLifetime();

// Sweep runs on every SIP_AUTH_SWEEP_EVERY-th call of checkForNonceExpiry.
constexpr int SIP_AUTH_SWEEP_EVERY = 1000;

// Attaches the table's lock ("m_sipAuthInfo_table_mutex", 103), initialises
// the table with "Quv/Sip/sipAuthInfoTableSize" entries (case-sensitive keys)
// and sets the list empty under the name "AuthInfoList". Call once at
// start-up before any request is authenticated.
void AuthInfoTableInit();

// Table look-up under the table lock; null for an empty key, an unknown key
// or a lock that cannot be taken.
cSipAuthInfo* findAuthInfoByKey(const char* key, bool traceOn = false, uint32_t traceCallId = 0);

// Removes the key from the table; the entry itself stays in the list (the
// sweep destroys it when it expires).
void removeAuthInfoByKey(const char* key, bool traceOn = false, uint32_t traceCallId = 0);

// Stores a new entry in the table and at the back of the list: 0 stored,
// 1 not stored (duplicate key, or no room even after the table was mended;
// the caller destroys the entry). The caller holds m_sipAuthInfo_LL_mutex.
int addAuthInfo(cSipAuthInfo* entry, bool traceOn = false, uint32_t traceCallId = 0);

// Removes up to count keys from the table (0 = all), in bucket order. The
// entries stay in the list until the sweep destroys them.
void cleanUpAuthHashTable(bool traceOn, uint32_t traceCallId, long count);

// The expiry sweep: effective on every 1000th call; destroys the entries
// at the front of the list whose age reached "Quv/Sip/AuthNonceLifetime".
// Returns the result of releasing the list lock (0).
int checkForNonceExpiry();

// The sweep itself (no call counting); takes m_sipAuthInfo_LL_mutex. Also
// used to make room in a full table (then the caller holds the lock and
// passes locked = true).
void sweepExpiredAuthInfo(bool locked);
