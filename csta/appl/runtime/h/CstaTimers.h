// ctigate's platform timers: each carries its kind and its key (the session
// id of a session timer) in the timer's user data, and its expiry comes back
// through the dispatcher to the handler of its kind.
#pragma once

#include "VytTm.h"

#include <cstddef>
#include <cstdint>

// The kind a timer's user data carries; its expiry goes to the handler of
// the kind. 12 is no kind.
enum eCstaTimerKind : int32_t
{
    // An application's new connection waiting for its system-status answer,
    // keyed by its handle.
    CSTA_TIMER_NEW_CONNECTION = 0,
    // A request to the call engine, keyed by its call context id (keyed
    // timers).
    CSTA_TIMER_UCE_REQUEST = 1,
    CSTA_TIMER_APP_SESSION = 2,
    CSTA_TIMER_REFRESH_WATCH = 3,
    // A call-back request to the call-completion service (the auto
    // call-back scan).
    CSTA_TIMER_CALLBACK_REQUEST = 4,
    CSTA_TIMER_HEART_BEAT = 5,
    // A pending uaCSTA request, keyed by the phone's DN (keyed timers).
    CSTA_TIMER_UAGATE_REQUEST = 6,
    // A request to the feature-status service or the hunt-group manager,
    // keyed by the application's invoke id and connection (keyed timers).
    CSTA_TIMER_FSN_REQUEST = 7,
    // A hunt group's capabilities-changed event, keyed by its pilot (keyed
    // timers).
    CSTA_TIMER_GROUP_CAPS_CHANGED = 8,
    CSTA_TIMER_AUDIT = 9,
    // A paused request, keyed by its device (keyed timers).
    CSTA_TIMER_PAUSED_MSG = 10,
    // The repeat timer of a connection, keyed by its handle.
    CSTA_TIMER_REDO_NEW_CONNECTION = 11,
    // The post-dial digits of an answered MakeCall, keyed by its call
    // context id (keyed timers).
    CSTA_TIMER_POST_DIAL_DIGITS = 13,
    // An internal-service request relayed to the dispatcher process, keyed
    // by its invoke id and the application's connection (keyed timers).
    CSTA_TIMER_DISPPROC_REQUEST = 14,
    // A location request to the location data provider, keyed by the
    // application request's invoke id and connection handle (keyed timers).
    CSTA_TIMER_LDP_REQUEST = 15,
};

// The platform's option word (fifth argument of VytTmCreateTimer) of each
// kind: 4 for the kinds of the connections, sessions, refresh watch, call
// engine requests, capabilities changes, paused requests and post-dial
// digits, 0 for the others.
int CstaTimerOption(eCstaTimerKind kind);
// The kind's name in the timer traces (null for no kind).
const char* CstaTimerKindName(int32_t kind);

// Longest key carried in the user data.
constexpr int CSTA_TIMER_KEY_MAX = 15;

// Starts a timer to this process with the kind's option word; false when
// the key does not fit or the platform refused it. The creation is traced
// "create VYT_MSG_NOTIFY_TIMER: <kind> : key=<key> timerId=<number>" and a
// refusal "VytTmCreateTimer failed with VytErrno=%d" (the audit and
// post-dial timers trace their creation themselves, the heartbeat and
// capabilities-changed timers their refusal).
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
// Cancels a timer; false when it no longer ran (or the id is zero: no
// timer), untraced.
bool CstaCancelTimer(const VytTmTimerId& timer);
// Cancels a timer of the kind, traced "cancel VYT_MSG_NOTIFY_TIMER: <kind>"
// and, when it no longer ran, "VytTmCancelTimer failed VytErrno=%d" (the
// audit and post-dial timers trace their cancels themselves). A zero id is
// no timer: false, untraced.
bool CstaCancelTimer(eCstaTimerKind kind, const VytTmTimerId& timer);
// An expiry message body: runs the handler of its kind.
void CstaHandleTimerExpiry(const void* body, int32_t length);
