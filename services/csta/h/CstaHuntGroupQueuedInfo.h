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
