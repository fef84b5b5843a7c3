// Handlers of the set-up states of the two CSTA sides: the A side's Idle
// state. Each returns the side's next state or -1 (no change).
#pragma once

#include <cstdint>

struct sCstaInfoData;

// Kinds of a transfer's second call (the SETUP's m_bt.m_ctSecondCallType)
// the set-up states tell apart.
constexpr int32_t CSTA_SECOND_CALL_RECALL = 3;
constexpr int32_t CSTA_SECOND_CALL_INTERCEPT = 4;
constexpr int32_t CSTA_SECOND_CALL_PARK_RECALL = 6;
// The stored cause of the events of a call-back call.
constexpr int32_t CSTA_CAUSE_CALLBACK_CALL = 41;

// A side, Idle: the originating SETUP at the associator. Decides whether the
// CSTA service follows the call, fills the A block from the buffered outgoing
// SETUP and reports SERVICEINITIATED (or the positive response of an OND
// consultation, or a synchronising TRANSFERRED of a transfer's second call).
// Returns 3 for a followed call, 15 during a blind transfer, 12 when the call
// is cleared, 1 to end the A side's service, -1 to change nothing.
int CstaAIdleSetup(void* event, void* distributor);

// A side, Idle: the SETUP REQUEST of a call a service sets up for the
// device (an application's call, a call-back, a call-back's recall). Fills
// the calling roles and the called number; an application's call takes its
// answer time-out from "Quv/Sip/AlertTimer"; a recall may ring the mobile
// client first. Returns 2 (MakeCall), -1 at a wrong point in call; a
// non-call-related call-back request is refused (no completion service on
// this node) and its call released (12).
int CstaAIdleSetupRequest(void* event, void* distributor);

// A side, ServiceInitiated: the call's SETUP at the associator and at the
// outgoing half call. At the outgoing half call the parties are brought up
// to date and ORIGINATED is reported (a 3PCC call's request is answered
// positively); recalls and intercepts of a transfer end the side's reporting.
// Returns 4 (Originated), 15 (Terminating), 27 (waiting for the voice-mail
// routing) or -1.
int CstaASvcInitSetup(void* event, void* distributor);

// A side, Originated: the far end's address complete. Starts the answer
// timer of an application's call and reports DELIVERED of the called device
// (after a DIVERTED or QUEUED when the network forwarded or queued the call);
// a hunt-group call reports the routing device. Returns 5 (Delivered) or -1.
int CstaAOriginatedAddrCompl(void* event, void* distributor);

// B side, Idle: the terminating SETUP of a followed call. Fills the B
// block's device roles and takes over the A side's transfer and deflect
// flags; a rerouted call reports DIVERTED. A second call's SETUP that came
// before its SETUPCONFIRM is held back. Returns 1 to end the B side's
// service (a rerouted call), else -1.
int CstaBIdleSetup(void* event, void* distributor);

// B side, Idle: the called device rings. Works out the cause the
// applications see and reports DELIVERED (alerting). Returns 5 (Delivered),
// 1 for a receiver of a broadcast call, -1 when the address complete is
// absorbed (intercom fall-back, recall or intercept, a blind transfer's
// second call, a seamless handover) or a message is missing.
int CstaBIdleAddrCompl(void* event, void* distributor);

// B side, Idle: the called device answered before alerting. Reports
// ESTABLISHED (6), or starts the 30 s media wait and returns 33 when a
// media renegotiation follows; -1 without an ANSWER.
int CstaBIdleAnswer(void* event, void* distributor);

// A side, Originated: the far end answered before alerting (ESTABLISHED, 6,
// or the media wait, 33); a CSTA request (clear or reconnect: 12; call-back:
// 35; any other refused); multi-way call information from either half call
// (a transfer's second leg alerting: 5); the B side's release (a busy far
// end reports FAILED once). -1 for no change.
int CstaAOriginatedAnswer(void* event, void* distributor);
int CstaAOriginatedRequest(void* event, void* distributor);
int CstaAOriginatedMWCInfoA(void* event, void* distributor);
int CstaAOriginatedMWCInfoB(void* event, void* distributor);
int CstaAOriginatedHandleReleaseB(void* event, void* distributor);
// A side, Originated: CSTA information of the call's services. A
// call-routing-service mark, a blocked transfer, silent monitoring (a failed
// validation releases: 12; a passed one waits for the monitoring: 44; a
// barge-in conferences: 14; its release acknowledgement ends the side: 1),
// the hunt group's report (below), a hold by the hold service (ESTABLISHED
// then HELD: 9), a media renegotiation and do-not-disturb (FAILED, cause 50).
// Other kinds are traced and change nothing (-1).
int CstaAOriginatedCstaInfo(void* event, void* distributor);
// The hunt group's report on an originated call (`info` of kind 1): DELIVERED,
// QUEUED or DIVERTED for the group's devices, the blind transfer of a call
// transferred to the group started; next state 25 (queued), 28 (redirect) or -1.
int CstaAOriginatedMlhgInfo(const sCstaInfoData& info, void* distributor);

// A side, waiting for the call-completion service after a call-back
// request: its response (accepted: the request is answered and the side
// waits for the activation; refused: answered negatively, then a
// call-related call-back releases the call (12) and a non-call-related one
// ends the service context (1)); the activation (CALLBACK reported, then
// 12 or 1 the same way); the supervision time-out ("generic", then 12 or 1).
int CstaACallBackWaitForCCSResponseMWCInfo(void* event, void* distributor);
int CstaACallBackWaitForCCSResponseCstaInfo(void* event, void* distributor);
int CstaACallBackWaitForCCSResponseTimeout(void* event, void* distributor);

// B side, Idle: a CSTA request before the device alerts. A deflect of a
// one-number-service device (no transfer in progress) is carried out; the
// cancel of a seamless handover's second call is passed to the A side;
// everything else goes to the clearing-only handler (CLEARCONNECTION
// releases, with busy under mobile-client static routing when the request
// asks so). Returns -1, or 12 after a clear.
int CstaBIdleRequest(void* event, void* distributor);
// B side: an INFORMATION during mobile-client static routing records the
// reached device's cell capability and a busy mobile client. Returns -1.
int CstaBHandleUceInfoB(void* event, void* distributor);
// B side, Idle: the SETUPCONFIRM that a transfer's second call waited for
// raises the held-back SETUP again (-1); a SETUPACK ends the desk indication
// and, for a busy EXO line, the B side (FAILED and CONNECTIONCLEARED when it
// had been offered; 1); a forwarding PROGRESS takes the redirection cause
// over and, to an outside one-number device, reports DIVERTED and ends the
// one-number service and the B side (1).
int CstaBIdleSetupConfirm(void* event, void* distributor);
int CstaBIdleSetupAck(void* event, void* distributor);
int CstaBIdleProgressB(void* event, void* distributor);
// B side, Idle: CSTA information by kind: a failed blind transfer to this
// side (FAILED, then the recall's DIVERTED; 1), a TIE congestion (DIVERTED;
// 1), the call-routing-service mark, do-not-disturb (FAILED), the start of a
// forwarding or serial-ringing announcement (CALLINFORMATION) and emergency
// location data (kept until the side's DELIVERED or ESTABLISHED). Hunt-group
// and one-number-service information are not served here. -1 otherwise.
int CstaBIdleCstaInfo(void* event, void* distributor);
// B side, Idle: multi-way call information from the A side. A throwback
// that rerouted the call reports DIVERTED (the rerouted mark set, cause from
// the SETUP's redirecting reason, else 17) and ends the B side (1); the
// completion of a transfer whose second call this is goes to the transfer
// response (a transfer into the network recorded first). Others: -1.
int CstaBIdleMWCInfoA(void* event, void* distributor);
// B side, waiting for the routing response: CSTA information. An
// announcement of call forwarding or serial ringing reports CALLINFORMATION
// (cause 17, announcement mark) so that applications neither deflect nor
// answer; other kinds are ignored. Always -1.
int CstaBWaitingRoutingRespCstaInfo(void* event, void* distributor);

// A side, ServiceInitiated (and MakeCall for requests): CLEARCONNECTION
// releases (cause 21 for an application's or call-back call, else 16) and is
// accepted (cause 3); ANSWERCALL of a call-back recall asks the device to
// answer by talk event under 10 s supervision when it allows it (settled
// once: the talk response, the device's answer or the time-out); every other
// request is refused. The device's answer, the talk response (112), the
// joining of a conference (CONNECTIONCLEARED), a routing response of an
// application's call to the calling device itself (ORIGINATED, two FAILED,
// released: 12), the supervision time-out and a media-server intercept
// (FAILED with the intercept's cause). -1 unless said.
int CstaASvcInitRequest(void* event, void* distributor);
int CstaASvcInitAnswer(void* event, void* distributor);
int CstaASvcInitMWCInfoA(void* event, void* distributor);
int CstaASvcInitRoutingResponse(void* event, void* distributor);
int CstaASvcInitTimeout(void* event, void* distributor);
int CstaAHandleMediaSrvrReq(void* event, void* distributor);
// A side, ServiceInitiated: CSTA information. A phone's silent-monitoring
// request sets the monitoring type; a failed validation or a barge-in
// failure reports FAILED (cause 6; a pending JOINCALL refused) and releases
// (12); a broadcast call reports ORIGINATED at once (4). Hunt-group,
// call-back, pick-up and media-renegotiation information are not served
// here. -1 otherwise.
int CstaASvcInitCstaInfo(void* event, void* distributor);
