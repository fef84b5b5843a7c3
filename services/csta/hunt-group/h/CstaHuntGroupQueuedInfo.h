// HuntGroupQueued (25), B side: the hunt group's decisions about the queued
// call. Dequeue (6): the routing destination becomes the new destination
// (the pilot the B party when it has no one-number device), the dequeue's
// call-detail record, HuntGroupRouting (38). Dequeue outside the group (7):
// the call is translated again (route and reroute count reset, redirecting
// party the hunt group, reason 15), DIVERTED (28), Idle (1) — or, for a call
// deflected into another hunt group, HuntGroupRouting (Idle when it went to
// remote call forwarding); towards a one-number device the deflect is
// refused (the call stays). Overflow, manual night service (4, 8): the
// redirect state (28) for a pilot destination, DIVERTED (31) and Idle for a
// monitored one-number-service user, else HuntGroupRouting. Parallel-ring
// dequeue (17): DIVERTED (28, alerting, no deflect offered),
// HuntGroupRouting. Other actions change nothing.
#pragma once

int CstaBHuntGroupQueuedCstaInfo(void* event, void* distributor);

// HoldingQueued (46), B side. Dequeue to a one-number device (12): the call
// is translated again towards the routing destination (redirecting reason
// 21); a call deflected into another hunt group reports DIVERTED (28) and
// (unless it went to remote call forwarding) takes the routing destination
// as B party and its call-detail record, else DIVERTED (17) with the call
// marked forwarded; Idle (1), the B side kept running where the call goes
// on. With a one-number device in the request the deflect to it is refused
// (the call stays). Overflow, manual night service (4, 8): as in the queued
// state. Other actions change nothing.
int CstaBHoldingQueuedCstaInfo(void* event, void* distributor);
