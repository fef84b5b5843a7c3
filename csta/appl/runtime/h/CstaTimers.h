// ctigate's platform timers: each carries its kind and its key (the session
// id of a session timer) in the timer's user data, and its expiry comes back
// through the dispatcher to the handler of its kind.
#pragma once

#include "VytTm.h"

#include <cstddef>
#include <cstdint>

enum eCstaTimerKind : int32_t
{
    CSTA_TIMER_APP_SESSION = 1,
    CSTA_TIMER_NEW_CONNECTION = 2,
    CSTA_TIMER_REFRESH_WATCH = 3,
    CSTA_TIMER_HEART_BEAT = 4,
    // A request to the feature-status service or the hunt-group manager,
    // keyed by the application's connection and invoke id.
    CSTA_TIMER_FSN_REQUEST = 7,
    // A hunt group's capabilities-changed event, keyed by its pilot.
    CSTA_TIMER_GROUP_CAPS_CHANGED = 8,
    CSTA_TIMER_AUDIT = 9,
    // Keyed by a call context id or a device number (keyed timers).
    CSTA_TIMER_UCE_REQUEST = 10,
    CSTA_TIMER_PAUSED_MSG = 11,
    // A pending uaCSTA request, keyed by the phone's DN.
    CSTA_TIMER_UAGATE_REQUEST = 12,
    // The repeat timer of a SOAP connection, keyed by its handle.
    CSTA_TIMER_REDO_NEW_CONNECTION = 13,
    // A call-back request to the call-completion service, keyed by its
    // call-back context id.
    CSTA_TIMER_CALLBACK_REQUEST = 14,
    // A location request to the location data provider, keyed by the
    // application request's invoke id and connection handle (keyed timers).
    CSTA_TIMER_LDP_REQUEST = 15,
    // An internal-service request relayed to the dispatcher process, keyed
    // by its invoke id and the application's connection (keyed timers).
    CSTA_TIMER_DISPPROC_REQUEST = 16,
    // The post-dial digits of an answered MakeCall, keyed by its call
    // context id (keyed timers).
    CSTA_TIMER_POST_DIAL_DIGITS = 17,
};

// Longest key carried in the user data.
constexpr int CSTA_TIMER_KEY_MAX = 15;

// Starts a timer to this process; false when the key does not fit or the
// platform refused it.
bool CstaCreateTimer(eCstaTimerKind kind, const char* key, int32_t durationMs, VytTmTimerId& out);
// A timer whose key is longer than the user data holds: the key stays in a
// table of this process and the timer carries its number; the expiry hands
// the full key to its handler. Cancelling with CstaCancelKeyedTimer drops it.
bool CstaCreateKeyedTimer(eCstaTimerKind kind, const char* key, int32_t durationMs, VytTmTimerId& out);
bool CstaCancelKeyedTimer(const VytTmTimerId& timer);
// Cancels the keyed timer only when this process started it with this kind
// and key and it has not ended (a context's slot may hold another kind's
// timer, or an id copied from the partner node's record); true when it did.
bool CstaCancelKeyedTimerOf(eCstaTimerKind kind, const char* key, const VytTmTimerId& timer);
// Number of keys the table holds (timers started and not yet ended).
std::size_t CstaKeyedTimerCount();
// Cancels a timer; false when it no longer ran.
bool CstaCancelTimer(const VytTmTimerId& timer);
// An expiry message body: runs the handler of its kind.
void CstaHandleTimerExpiry(const void* body, int32_t length);
