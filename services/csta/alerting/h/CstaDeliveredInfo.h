// CSTA information (event 32) while a side is Delivered: what other services
// report about an alerting call (hunt-group decisions, one-number re-offers,
// simultaneous-ringing and parallel-hunt answers, CAC requeues, CRS marks,
// media renegotiation, announcements, keyset line releases). Each returns
// the side's next state (-1: no change).
#pragma once

struct sCstaInfoData;

// The handler of event 32 in state 5 of both sides.
int CstaDeliveredCstaInfo(void* event, void* distributor);
// Kind 1: the hunt group's decision for the alerting call (DELIVERED,
// QUEUED, DIVERTED, FAILED as the action asks); Hunt-group queued 25,
// Hunt-group redirect 28, Originated 4, Idle 1 or -1.
int CstaDeliveredMlhgInfo(const sCstaInfoData& info);
// Kind 2: the one-number service re-offers the call. On the B side, a
// re-offer at the desk reports OFFERED (and on a monitored A side too),
// starts the offered-state delay and returns Offered 36; the mobile-client
// routing may instead go on to its next target at once.
int CstaDeliveredOnsReoffer(const sCstaInfoData& info, void* event, void* distributor);
// Call-management information (event 37) in state 5 of both sides: the
// far side's transfer information for D2, the CSTA information the service
// relays, keyset lines. The state changes only through the handlers it
// hands the content to.
int CstaDeliveredCmsInfo(void* event, void* distributor);
