// HuntGroupQueued (25): the call waits in a hunt group's queue. The A side
// reports the hunt group's queueing and follows its dequeue, overflow and
// night-service decisions, answers the caller's requests and the caller's
// transfers; call-management information of both sides is handled here
// (also in HoldingQueued, 46). Every handler takes the current event and
// the distributor and returns the next state or -1.
#pragma once

// A side: hunt-group information. Queue: DELIVERED (27) and QUEUED (29),
// stay queued; overflow, manual night service: Originated (4), or the
// redirect state (28) for a pilot destination; dequeue: Originated;
// parallel-ring dequeue: DIVERTED (28), Originated; a hunt marks the call a
// hunt-group call. Other actions change nothing.
int CstaAHuntGroupQueuedCstaInfo(void* event, void* distributor);
// A side: DEFLECT is accepted (cause 30; the B side deflects the queued
// call); CLEARCONNECTION releases and is answered (cause 3), RECONNECTCALL
// is answered (cause 2) and releases: Releasing (12); the rest is refused
// "generic".
int CstaAHuntGroupQueuedRequest(void* event, void* distributor);
// A side: the caller's own transfer requests (blind, consultation, call
// transfer): WaitTransferResp (26); a call transfer of a blind transfer
// already under way stays; a call transfer whose SETUP carries the blind-
// transfer mark without a blind transfer in progress is ignored.
int CstaAHandleQueuedMWCInfoA(void* event, void* distributor);
// A side: the B side's transfer denial and transfer activity.
int CstaAHandleQueuedMWCInfoB(void* event, void* distributor);
// B side (states 25 and 46): the caller's transfers. A recall or route-to-
// intercept transfer is ignored (a transfer allowed records the B party as
// transferring device first); a call transfer, blind-transfer request or
// call-transfer request: WaitTransferResp (26; a call transfer of a blind
// transfer under way stays, one the SETUP marks blind without a blind
// transfer in progress is ignored); the second leg's address complete:
// DIVERTED (28) and DELIVERED to it, Delivered (5); transfer active and
// complete as the transfer-response processing decides.
int CstaBHandleQueuedMWCInfoA(void* event, void* distributor);
// B side: the A side's transfer allowed: processed as the transfer's
// response, unless the call reached a manual hunt group by an intercept
// (stay); a transfer not to be answered clears the call's transfer-to-
// answer mark either way. Other types change nothing.
int CstaBHandleQueuedMWCInfoB(void* event, void* distributor);
// Both sides: call-management information. Wrapped hunt-group information
// and call-transfer information go to their handlers; a wrapped call
// transfer of either half call is processed (WaitTransferResp unless a blind
// transfer is under way); a B-side progress is processed.
int CstaHuntGroupQueuedCMSInfo(void* event, void* distributor);

struct sCstaaPcSpecificData;
// B side: a deflect of the queued call (DEFLECT, DEFLECT_NO_REOFFER, the
// auto-answer deflect; the first two set the no-re-offer mark) is sent to
// the hunt group as a dequeue and accepted (cause 30), the side stays
// queued; while a transfer's media renegotiation is outstanding it waits
// (5000 ms timer, WaitRequestComplete 41, no answer yet); a deflect the
// hunt-group path refuses is answered "generic". CLEARCONNECTION releases
// (cause 3): Releasing (12). The rest is refused "generic".
int CstaBHuntGroupQueuedRequest(void* event, void* distributor);
// The same for the queued and holding-queued states: `holding` answers a
// deflect to an unregistered one-number device "resourceOutOfService".
int CstaBQueuedRequest(void* event, void* distributor, const char* handler, bool holding);
// After a deflect was sent to the hunt group: a one-number device of the
// request is kept as the B side's dialable OND; otherwise, with
// `clearPlainDevice`, the B side's associated device is cleared.
void CstaKeepDeflectedOnd(const sCstaaPcSpecificData& side, bool clearPlainDevice);
