// The call detail record of a call at a completed call transfer: the record
// of the call so far is closed and sent, and a new one is opened for the call
// that goes on under the transfer's global call and thread ids. Used by both
// half calls, for a multi-way call information of a completed transfer and
// for a FACILITY that carries one; also the party ids and SIP endpoints of the
// record. All work on the call being processed (UceRWcontext).
#pragma once

#include <cstdint>

#include "UscCDR.h"

class UceCallEvent;
class UceDistributor;
struct cUceFacility;

// Egress := first and ingress := second (the other way round with swap);
// the first 48 characters without '[' and ']'; an empty text changes nothing.
void setEgressIngress(const char* first, const char* second, bool swap);
// The record's originating and terminating party ids, exchanged with swap.
void setOrigTermPartyId(UscPartyEnum origPartyId, UscPartyEnum termPartyId, bool swap);
// A completed transfer reported by a multi-way call information (types 30
// and 31; others are traced and change nothing). `swap`: the A side is
// authenticated as a subscriber; `fromIts` only names the half call in traces.
void mwcInfoCtComp_updateCDR(UceCallEvent* event, UceDistributor* distributor, bool swap, bool fromIts);
// A completed transfer reported by a FACILITY (facility type 0 primary, 1
// secondary; others are traced and change nothing); `fromA`: the FACILITY
// came from the A side.
void facilityCtComp_updateCDR(const cUceFacility& facility, UceDistributor* distributor, bool fromIts, bool fromA);

// What the transfer updates could not do.
struct sCtCdrCounts
{
    uint64_t failedSends = 0;   // a closed record the CDR client did not take
};
extern sCtCdrCounts gCtCdrCounts;
