// The end of the call-engine request timer of a call context: the request
// the engine did not answer in time.
#pragma once

#include <cstdint>

// How long a request waits for the engine's answer (ms).
constexpr int32_t CTIGATE_UCE_REQUEST_TIMEOUT_MS = 8000;

// Starts the request timer of a context (its id is kept in the context).
bool CtigateStartUceRequestTimer(const char* cstaCtxId);
// The same with a duration of its own (milliseconds).
bool CtigateStartUceRequestTimer(const char* cstaCtxId, int32_t durationMs);
// Cancels the request timer of a context, if one runs.
void CtigateCancelUceRequestTimer(const char* cstaCtxId);
// The timer of the context ran out: when the application still waits for
// the answer it is answered "internalResourceBusy" and the pending request
// ends; a ClearConnection whose call has not ended is followed by an
// AreUThere audit of the call (answered positively unless the engine's
// answer reached the application already: a request is answered once); a
// call-starting request whose call never came is removed.
void CtigateUceRequestTimeout(const char* cstaCtxId);
// A request that never reached the engine (its send failed, or the hold of
// messages to the engine dropped it): when the context still waits for the
// engine's answer to that request (invokeId, null or empty: any), the
// application is answered "internalResourceBusy" at once, the request ends
// (its timer with it) and a context made for a call that never started is
// removed. A ClearConnection is refused the same way: its call is still up.
void CtigateUceRequestRefused(const char* cstaCtxId, const char* invokeId);
// Ends a request the engine did not answer or refused: areUThere forces the
// context out as after a failed audit, sendAudit audits the call. answered
// says the application has its answer to a ClearConnection already (the
// engine accepted it, its call did not end in time): it is not answered
// again.
void UCERequestTimeoutCallback(const char* cstaCtxId, bool areUThere, bool sendAudit, bool answered = false);
