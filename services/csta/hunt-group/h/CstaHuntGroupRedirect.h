// HuntGroupRedirect (28, both sides): a hunt group redirects the call (its
// first handling, an overflow, a manual queueing, night service, or a
// dequeue to a destination outside the group). The hunt group's decisions,
// the SETUP towards the new destination and, on the B side, that
// destination's address complete are reported (DIVERTED, DELIVERED,
// QUEUED) and move the side on. Every handler takes the current event and
// the distributor and returns the next state or -1.
#pragma once

// A side: hunt-group information. Init: DIVERTED (17), stay; hunt:
// DELIVERED (27) unless the B party's one-number device is an unmonitored
// pilot, Originated (4); queue, manual queue: DELIVERED and QUEUED (29, 30),
// Queued (25), or HoldingQueued (46) without events when the B party's
// one-number device is a pilot; overflow, night service: DELIVERED (31),
// stay; parallel ring: DELIVERED (27, 84 after an intercept) and DIVERTED
// (28), Originated.
int CstaAHuntGroupRedirectInfo(void* event, void* distributor);
// A side: the SETUP at the outgoing half call after a decision other than
// init: DIVERTED (28, 31 after overflow or night service), Originated.
int CstaAHuntGroupRedirectSetup(void* event, void* distributor);
// B side: hunt-group information. Init: DIVERTED (the forwarding cause of
// 17), stay; hunt: DELIVERED (27), HuntGroupRouting (38); queue, manual
// queue: DELIVERED and QUEUED, Queued (25); overflow, night service:
// DELIVERED (31), stay. Other actions are ignored.
int CstaBHuntGroupRedirectCstaInfo(void* event, void* distributor);
// B side: the SETUP at the outgoing half call. An overflow or night-service
// destination that is monitored and has the one-number service: DIVERTED
// (31), the one-number service started, Idle (1) with the B service kept;
// else DIVERTED (28 or 31) once, stay.
int CstaBHuntGroupRedirectSetup(void* event, void* distributor);
// B side: the new destination's address complete: HuntGroupIdle (37)
// without CSTA there; else DELIVERED (28 or 31; a blind transfer or
// handover not merged on the A side reports it later), Delivered (5).
int CstaBHuntGroupRedirectAddrCompl(void* event, void* distributor);
// Both sides: call-management information. Wrapped CSTA information goes to
// its handler (hunt group, one-number offer unless calls forward to a
// one-number device, call pick-up, transfer, transfer security, serial
// ringing, parallel call answered); a B-side progress is processed; the
// rest is ignored.
int CstaHuntGroupRedirectCmsInfo(void* event, void* distributor);
