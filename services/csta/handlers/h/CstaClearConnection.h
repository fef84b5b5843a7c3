// Clearing of a call side on behalf of a CSTA application: the handler of
// the states in which CLEARCONNECTION is the only request that makes sense,
// and the release of the current side towards the call engine.
#pragma once

#include <cstdint>

struct cUceRelease;

// State handler of event 30 in the clearing-only states: CLEARCONNECTION
// (except on an idle A side) releases the side and is answered with cause 3;
// during a single-call conference build it goes to the conference handler;
// every other request is refused. Returns 12 after a clear, else -1.
int CstaRejectExceptClearConnection(void* event, void* distributor);

// Builds a RELEASE of the current side with the engine cause value `cause`,
// buffers it in the call context and raises the release request (66) for the
// associator. False when the release could not be buffered or raised: the
// caller then tells the application the request failed.
bool CstaProcessClearConnection(void* event, void* distributor, int32_t cause);

// Buffers `release` as the call's RELEASE and raises the release request
// (66) for the associator (model 3) on the distributor, with the release's
// body also in the event's area unless `bodyInEvent` is false (the event's
// area then stays empty). False (traced with `who`) when it could not be
// buffered or raised.
bool CstaRaiseReleaseOnAssociator(const cUceRelease& release, void* distributor, const char* who,
                                  bool bodyInEvent = true);

// The kind of the current CSTA request (45 without a request message).
int32_t CstaGetCurrentRequest();

// The conference handlers of a single-call conference build (their states
// are not built yet: they refuse the request and keep the state).
int CstaAConferencingRequest(void* event, void* distributor);
int CstaBConferencingRequest(void* event, void* distributor);

// Releases one side of the call towards the associator: a RELEASE with
// reason 14 and cause 16 is buffered and raised as EvUCEReleaseReqA (64) for
// call side 0, EvUCEReleaseReqB (65) otherwise, with the RELEASE in the
// event. False when it could not be buffered or raised.
bool CstaClearCallSide(int32_t callSide, void* distributor);
