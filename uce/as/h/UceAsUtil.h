// Small helpers every associator action uses: raising events, the context's
// put back, counters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UceEvent.h"
#include "UceStatistics.h"
#include "UscCDR.h"

class UceDistributor;
struct cUceRelease;
struct cUceSetup;

// Raises `event` for `owner` with `size` bytes of `data` (none when null); 0
// when queued.
int asRaise(UceDistributor* d, eUceEventID event, uceModelID_t owner, const void* data = nullptr,
            std::size_t size = 0);
// Raises `event` for `owner` carrying a copy of the release's body, whose
// services-processed word is cleared.
int asRaiseRelease(UceDistributor* d, eUceEventID event, uceModelID_t owner, const cUceRelease& rel);
// Asks for the call's context to be put back (handling 1) or deleted (2).
void asPutBack(UceDistributor* d);
void asDeleteContext(UceDistributor* d);
// Counts one event on the engine's statistics (none when not installed).
void asCount(int (cUceStatistics::*counter)());

// The process's number-pool client (the DIDs of rerouting through a
// gateway); started and stopped with the engine.
class NdmClient;
NdmClient& uceNdmClient();
// Raises the routing response from the routes a service stored; true when raised.
bool generateEmptyAsRouteRespEv(UceDistributor* d, cUceRWCallContext* ctx);
// The call-detail data of a set-up that did not pass the incoming half call.
void storeInitialCDRCallData(cUceRWCallContext* ctx, const cUceSetup* setup);
// Its last step: the calling-line identity (ANI), then the destination
// number and the dialled digits.
void storeInitialCDRCallDataAnsi(cUceRWCallContext* ctx, const cUceSetup* setup);
// True when the call's first route leads to a gateway or trunk endpoint.
bool asBsideIsTrunk(cUceRWCallContext* ctx);
// The time of day now.
wibtimeval_s asNow();
