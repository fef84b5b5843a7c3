// Handlers of the B side's Offered state (36): the call of a one-number-
// service user waits for the application's decision while the offered
// delay runs.
#pragma once

// The CSTA request of the event: CLEARCONNECTION (Releasing 12), DEFLECT
// and DEFLECT_NO_REOFFER (the deflect processing), ACCEPTCALL and
// ACCEPTCALL_NO_REOFFER (static routing to the mobile client, a re-offer,
// a re-hunt or the accept processing), YRVO_START_STATIC_ROUTING (the
// offered time-out handling, no response); every other kind is refused
// "privilegeViolationSpecifiedDevice"; an event without a request changes
// nothing and is not answered.
int CstaBOfferedRequest(void* event, void* distributor);
// The offered delay ran out, or an answer became an accept without
// re-offer: static routing to the mobile client, a re-hunt of an
// unregistered distributed agent, else the accept made on the
// application's behalf; the side's next state.
int CstaBOfferedTimeout(void* event, void* distributor);
