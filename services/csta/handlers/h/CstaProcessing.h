// Handlers that many states of the two CSTA sides share. Each takes the
// engine event and the distributor and returns the side's next state or -1
// (no change).
#pragma once

#include <cstdint>

#include "CstaDeflect.h"

struct sMwciSpeData;
struct sSvcDnUri;
struct sUceDisplayInfo;
namespace XLA
{
struct XlaTransReplyMsg;
}

// The event a state does not handle: nothing changes, nothing is traced.
int CstaHandleUnexpected(void* event, void* distributor);

// A RELEASE from the A side (current, else the buffered one) while the side
// is established: 12 (Releasing), or -1 when no RELEASE is found or when a
// seamless handover is under way, the release came from a context other
// than the A leg's and this is not the handover's second call.
int CstaAEstablishedReleaseA(void* event, void* distributor);
int CstaBEstablishedReleaseA(void* event, void* distributor);
// A RELEASE from the B side while the B side is established: 12.
int CstaBEstablishedReleaseB(void* event, void* distributor);

// The A side's answer timer expired while the call rings: the call is
// released through the associator (reason 18, cause 19, no answer); 12.
int CstaAHandleAnswerTimeout(void* event, void* distributor);

// ANSWERCALL by re-offer: the buffered outgoing SETUP is marked for
// auto-answer, the ringing leg is withdrawn through the associator (reason
// 10, cause 19) and the B side's other services stopped, so that the engine
// offers the SETUP again and the SIP phone answers it. Answered positively
// (cause 0); returns 39 (waiting for the release). Refused (category 0,
// "privilegeViolationSpecifiedDevice") on a B leg of another signalling
// manager or without a buffered SETUP, "generic" when the release request
// could not be raised; -1 then.
int CstaProcessAnswer(void* event, void* distributor);

// ANSWERCALL by a remote-control talk event: multi-way call information of
// type 111 (event selector 1, talk) for `model`'s half call. For model 1 the
// request is answered positively at once; for the A side (model 0) the state
// that takes the information's response answers it.
int CstaProcessAnswerAllowEvent(void* distributor, int32_t model);

// Asks the call engine to transfer the calls of `side`'s device, as its
// phone would: a call-transfer request (multi-way call information 1) "from"
// the side's signalling manager, naming this call, the partner call and the
// transferring device's dialable one-number device. After a successful send
// the side is in a consultation transfer and the transferring side; false
// (nothing changed) when the send failed.
bool CstaProcessCallTransfer(int32_t side, void* distributor);

// DEFLECT (8), DEFLECT_NO_REOFFER (32) or CSTA_REQ_DEFLECT_AUTO_ANSWER (38)
// of the B side: checks the request against the one-number service and the
// hunt-group rules, checks and translates the destination held in the side's
// remote address, then diverts the call: the buffered SETUP goes to the new
// destination and the associator releases the ringing leg with a redirection
// to it. With a response required the request is answered (positively with
// cause 17, the redirection); refusals before the destination check are
// always answered. A refused destination never diverts the call. Returns 47
// when a throwback to the network was started, else -1.
int CstaProcessDeflect(void* event, void* distributor, int32_t request);
int CstaProcessDeflect(void* event, void* distributor, int32_t request, bool responseRequired);

// DEFLECT (8) or DEFLECT_NO_REOFFER (32) while the B side is offered the
// call (Offered 36; also the one-number routing's own deflects, without a
// response): checks the destination, binds its one-number device to the
// ONS, reports DIVERTED and hands the deflect to the inbound one-number
// service; the side then leaves Offered by its state fields (back to the
// state before the offer, previous state Offered). A refused destination is
// answered negatively (with a response required) and offered again: at once
// through the offered time-out without re-offer, else the offered timer is
// restarted. A deflect of the ONS to itself becomes an accept. Without a
// buffered SETUP nothing is answered and the side stays.
void CstaProcessDeflectInOffered(void* event, void* distributor, int32_t request);
void CstaProcessDeflectInOffered(void* event, void* distributor, int32_t request, bool responseRequired);

// Call forwarding to the one-number device of the B party (idle, or a hunt
// group routing the call). With a target: the call is deflected there
// without re-offer (DIVERTED, the OND bound to the ONS, the deflect handed
// to the inbound one-number service); a refused target changes nothing.
// Without one: the mobile client's static routing, a re-hunt of an
// unregistered distributed agent, a refusal of a call from the user's own
// OND (FAILED, cleared: 12), else an accept without re-offer to the
// one-number service. Callers set the no-re-offer mark first. Returns -1,
// 12 or the static routing's state.
int CstaProcessCFSOND(void* event, void* distributor, sSvcDnUri target);

// ACCEPTCALL (20) or ACCEPTCALL_NO_REOFFER (31) of an offered call: a call
// from the called user's own one-number device is refused (FAILED, cause
// 15, the connection cleared; 12); otherwise answered (positively when the
// received ONS is the called party, "generic" when not), handed to the
// inbound one-number service and the side put back into the state before
// the offer (previous state Offered), which is returned.
int CstaProcessAcceptCallRequest(void* event, void* distributor, int32_t request);
// A DEFLECT (8) or DEFLECT_NO_REOFFER (32) taken as ACCEPTCALL or
// ACCEPTCALL_NO_REOFFER; any other kind is refused "generic" (-1). Returns
// the side's state afterwards.
int CstaOfferedConvertDeflectToAccept(void* event, void* distributor, int32_t request);
// The accept made on the application's behalf (kind 24 on the offered
// time-out, 31 for a hunt-group agent, else 20): refused when the user has a
// call on its one-number device already (FAILED, CONNECTIONCLEARED, the
// connection cleared, the inbound one-number service stopped; 1), otherwise
// as an accept (the restored state).
int CstaFabricateAcceptCall(void* distributor);

// A PROGRESS from the B side (event 8) while the A side sets the call up or
// it rings (ServiceInitiated, Originated, Delivered, HuntGroupRedirect): a
// forwarding reports DIVERTED (the serial-ringing form for serial ringing)
// with the new destination, ringing after a forwarding DELIVERED, and the
// network's notifications NETWORKREACHED, DIVERTED or QUEUED. A network hold
// before the answer reports ESTABLISHED then HELD and returns 9 (Held);
// otherwise -1.
int CstaAHandleProgress(void* event, void* distributor);

// The routing response (event 21) of a redirected B side (Idle,
// WaitingRoutingResp, HuntGroupRedirect): the redirection is reported once,
// as DIVERTED with the cause the redirection gives, the forwarding recorded,
// the new destination and the diverting device filled, the old B party's
// one-number device unbound. Returns 1 (Idle) after the DIVERTED (28 for a
// hunt-group overflow in HuntGroupRedirect); with nothing to report the
// previous state from WaitingRoutingResp, else -1.
int CstaBHandleRoutingResponse(void* event, void* distributor);

// An ADDRESS COMPLETE while the B side rings or transfers (Delivered,
// Transferring): a single-step transfer whose destination forwarded the call
// ends its transfer marks and reports DELIVERED (alerting) with the
// forwarding cause, the original calling party becoming the new destination;
// during static routing to the mobile client the reached device's cell
// capability is recorded. Returns -1.
int CstaBHandleAddrCompl(void* event, void* distributor);

// A change between secure and insecure media of an established call: an
// acknowledgement that changes the call's security updates CC_ENCRYPTEDCALL
// and reports CALLINFORMATION (cause 2) for `side`'s party; a request or an
// acknowledgement that changes nothing is only traced. The secure-media data
// of the information (type 84): at +0 the kind (0 request, else an
// acknowledgement), at +4 a byte, true when the media are secure now.
// Returns 1.
int CstaProcessSecurityUpdateMessage(const sMwciSpeData& data, int32_t side);

// A further SETUP of the call at the outgoing half call while the A side is
// Originated or Delivered (a hunt group hunting or dequeuing to an agent, an
// overflow, a night service, a one-number device): a hunt-group routing is
// reported once as DIVERTED (cause 28, 31 for an overflow or night service)
// with the routing roles brought up to date; a make-call to a bound OND
// waits for the address complete; otherwise the B party is refreshed.
// Returns 5 (Delivered) after an accepted ANSWERCALL, else -1.
int CstaAHandleSecondSetup(void* event, void* distributor);
