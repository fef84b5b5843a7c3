// HoldingQueued (46): a queued hunt-group call whose called party's one-
// number device is itself a hunt-group pilot. Multi-way call information and
// call-management information are handled as in HuntGroupQueued (25). Every
// handler takes the current event and the distributor and returns the next
// state or -1.
#pragma once

// A side: the queued state's request handling (DEFLECT accepted, cause 30;
// CLEARCONNECTION, RECONNECTCALL: Releasing 12; the rest "generic").
int CstaAHoldingQueuedRequest(void* event, void* distributor);
// A side: hunt-group information. Hunt marks the call a hunt-group call;
// queue and manual queue report DELIVERED (27) and QUEUED (29) and stay in
// 46; a dequeue to a one-number device goes to Originated (4), without an
// event. Other actions change nothing.
int CstaAHoldingQueuedCstaInfo(void* event, void* distributor);
// B side: the queued state's request handling; a deflect to an unregistered
// one-number device is refused "resourceOutOfService".
int CstaBHoldingQueuedRequest(void* event, void* distributor);
