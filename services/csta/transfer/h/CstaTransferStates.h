// The states in which a side follows a call transfer: WaitTransferResp (26),
// where a side waits for the transfer's outcome, and TransferTimeout (34),
// where a side whose blind transfer timed out waits for the A half call's
// release acknowledgement to take the call back. Every handler takes the
// current event and the distributor and returns the side's next state or
// -1 (no change).
//
// Transfer roles (CstaGetDeviceId): D1 the transferring device, D2 its
// partner on the first call, D3 its partner on the second (consultation)
// call.
#pragma once

// WaitTransferResp, releases and the consulted party's answer.
// A side, EvUCEReleaseA: cause stored; during a blind transfer in which the
// A party is D1, D1's own hang-up (RELEASE from the A leg, incoming half
// call) sends the blind-transfer CONNECTIONCLEARED and ends in Terminating.
int CstaAWaitTransferRespReleaseA(void* event, void* distributor);
// B side, EvUCEReleaseB: D1's blind-transfer CONNECTIONCLEARED once
// (Terminating on a RELEASE from the B leg, the end of the side on one the
// engine made); during a consultation transfer the release of D3 is marked.
int CstaBWaitTransferRespReleaseB(void* event, void* distributor);
// B side, EvUCEReleaseAckA: D1's blind-transfer CONNECTIONCLEARED once,
// then Terminating.
int CstaBWaitTransferRespReleaseAckA(void* event, void* distributor);
// Both sides, EvUCEAnswer on the second call: ESTABLISHED for the B party;
// a ring transfer goes on as a consultation transfer and a later return to
// the previous state leads to Established.
int CstaWaitTransferRespAnswer(void* event, void* distributor);

// WaitTransferResp, CSTA requests: CLEARCONNECTION and RECONNECTCALL release
// the side's leg (Releasing); every other request is refused "resourceBusy".
int CstaWaitTransferRespRequest(void* event, void* distributor);
// Release acknowledgement of the side's own leg: the CONNECTIONCLEARED
// events (D1's blind-transfer one once) and the end of the side (Idle), or
// Terminating for D1 of the first call.
int CstaWaitTransferRespReleaseAckMySide(void* event, void* distributor);
// A side, EvUCEReleaseB: during a consultation transfer the release of the
// partner leg is marked for the release acknowledgement.
int CstaAWaitTransferRespReleaseB(void* event, void* distributor);

// WaitTransferResp, CSTA information: blind transfer set up or failed,
// transfer blocked, call park failed.
int CstaWaitTransferCstaInfo(void* event, void* distributor);

// WaitTransferResp, multi-way call information from the side's own half call
// and from the partner half call: transfer denied (the application's
// request answered negatively, back to the previous state) and transfer
// time-out (TransferTimeout).
int CstaWaitTransferRespMWCInfoMySide(void* event, void* distributor);
int CstaWaitTransferRespMWCInfoOtherSide(void* event, void* distributor);

// TransferTimeout, EvUCEReleaseAckA: the call re-delivered to D1 or D2
// (Holding or Held), or retrieved automatically (Recalling).
int CstaTransferTimeoutRelAckA(void* event, void* distributor);

// WaitTransferResp, call-management information (event 37) for D2 (and the
// progress of D1's B side): one-number-service offers and re-offers, a blind
// transfer set up or failed, a call park failed.
int CstaWaitTransferRespCMSInfo(void* event, void* distributor);

// Transferring (13), multi-way call information from the partner half call:
// display updates, the second leg alerting (A) or answering, a completed
// blind transfer (DELIVERED, Delivered) and, on the B side, the completion
// on the second call.
int CstaATransferringMWCInfoB(void* event, void* distributor);
int CstaBTransferringMWCInfoA(void* event, void* distributor);
// Transferring, multi-way call information from the side's own half call:
// the outcome of a consultation transfer on the first call. Completed, the
// shared transfer-response processing takes the side on (D1's side ends).
// Denied (here and in the two handlers above), the side goes back to
// Holding, Held or Established with its transfer marks cleared; the
// transferring side's request is answered negatively once.
int CstaATransferringMWCInfoA(void* event, void* distributor);
int CstaBTransferringMWCInfoB(void* event, void* distributor);
// B side, the transferred-to party answered: its endpoint id is kept.
int CstaBTransferringAnswer(void* event, void* distributor);
// Transferring, CSTA information: transfer security (recall, intercept) and
// media renegotiation (Established after a media update).
int CstaTransferringCSTAInfo(void* event, void* distributor);
// Transferring, call-management information for D2 (one-number-service
// offers) and the call pick-up check.
int CstaTransferringCMSInfo(void* event, void* distributor);
// Transferring, CSTA requests: CLEARCONNECTION (Releasing) on both sides,
// ANSWERCALL and DEFLECT on the B side; the rest refused "generic".
int CstaATransferringRequest(void* event, void* distributor);
int CstaBTransferringRequest(void* event, void* distributor);
// A side, the A leg released: Idle when the A party is D1 (TRANSFERRED on
// its consultation call).
int CstaATransferringReleaseA(void* event, void* distributor);
// A service's release request: the A side stops its timer; the B side
// reroutes a hunt-group leg (37, 38) or waits for a forwarding's route (27).
int CstaATransferringReleaseReqS(void* event, void* distributor);
int CstaBTransferringReleaseReqS(void* event, void* distributor);
// The transferring timer (event 77): the request answered "generic", the
// transfer marks undone, back to Holding, Held or Established.
int CstaATransferringTimeout(void* event, void* distributor);
int CstaBTransferringTimeout(void* event, void* distributor);

// Conferencing (14), multi-way call information of the conference service
// from the side's own half call: hold (Holding), the own party's release
// (Idle) or the revert to a basic call (Established or Held), a failed
// set-up (the previous state), the answers to the application's conference
// and change-connection-information requests.
int CstaAConferencingMWCInfoA(void* event, void* distributor);
int CstaBConferencingMWCInfoB(void* event, void* distributor);
// The TPCC service's answer to a member's hold request.
int CstaConferencingTpccResp(void* event, void* distributor);
// Silent-monitoring information of a barge-in conference and conference
// information for the side (CALLINFORMATION of the partner).
int CstaAConferencingCstaInfo(void* event, void* distributor);
int CstaBConferencingCstaInfo(void* event, void* distributor);
// Conference information wrapped in call-management information.
int CstaAConferencingCMSInfo(void* event, void* distributor);
int CstaBConferencingCMSInfo(void* event, void* distributor);
// The supervision timer of a conference request: refused, mark cleared.
int CstaConferencingTimeout(void* event, void* distributor);
