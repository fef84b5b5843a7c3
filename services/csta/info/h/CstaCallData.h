// Small operations on the current call that several state handlers share:
// the intercom kind of a call, the hunt-group destination in the call
// detail record, the release that makes a hunt group hunt again, the
// mobile-client flags of a hunt agent and the target of a call-back request.
#pragma once

#include <cstdint>

struct cMsgPubDn;
struct cUceSetup;
class UceDistributor;

// Marks the side block as a one-way (type 0) or two-way (type 1) intercom
// call when the buffered SETUP carries the intercom indication; true then.
bool CstaSaveIntercomTypeInCtxt();
// Writes the routing destination as the destination-party DN of the call's
// detail record; false (traced) for an empty or over-long destination or
// when the B side is a one-number device. The action serves the trace.
bool CstaStoreDestPartyInCDR(int32_t routingAction, const cMsgPubDn& routingDestination);
// A queued hunt-group call dequeued (actions 6, 7, 12) after an
// application deflected it (the record's hunt-group feature and deflect
// event marks both set): one intermediate call-detail record goes out with
// the routing destination as destination party (attempt 0, complete 23, a
// new global call id sequence when the call has one, no forward DN); the
// record then takes back its own values and is marked dequeued instead of
// deflected, a dequeue outside the group drops the hunt-group feature mark,
// and the hunt-group service is told. Nothing when the B side is a one-
// number device or the destination cannot be stored.
void processCDRForMLHGDeflect(UceDistributor* distributor);
// Releases the current leg through the associator (reason 18, cause 1) so
// that the hunt group hunts again. 0 when raised, -1 when the release could
// not be buffered or raised.
int CstaRaiseRelReqSForMLHGRehunt(void* distributor);
// Drops the mobile-client routing flags of a distributed hunt agent.
void CstaUnsetYrvoFlagsForHuntAgt();
// Fills the call-back target device role from the SETUP REQUEST's called
// party: a "+" number as it is, "c"/"C" (a dummy target) and an empty number
// not at all, any other number by its translated FQN (unchanged when it has
// none).
void CstaFillCallBackTarget(const cUceSetup* setup);
// A call-back not related to a call: fills the target as above and raises
// the call-back request for the call-completion service; nothing without a
// SETUP REQUEST.
void CstaProcessCallBackNonCallRelatedSetupReq(const cUceSetup* setup, void* distributor);
