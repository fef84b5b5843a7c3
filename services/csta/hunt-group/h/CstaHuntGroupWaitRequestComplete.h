// WaitRequestComplete (41, B side): a deflect of a queued hunt-group call
// waits while a transfer of the call renegotiates its media. Every handler
// takes the current event and the distributor and returns the next state or
// -1.
#pragma once

// CLEARCONNECTION releases (cause 3, Releasing 12; the waiting timer keeps
// running); any other request is refused "privilegeViolationSpecifiedDevice".
int CstaBWaitRequestCompleteRequest(void* event, void* distributor);
// The call transfer's request-complete information with a held-back DEFLECT:
// the timer stops, the deflect is carried out and answered (cause 30, or
// "generic" when refused): HuntGroupQueued (25). Other information, and a
// held-back DEFLECT_NO_REOFFER or auto-answer deflect, keep the side waiting.
int CstaBWaitRequestCompleteCSTAInfo(void* event, void* distributor);
// The wait is over: the held-back deflect gets no response and the side goes
// back to the state it came from.
int CstaBWaitRequestCompleteTimeout(void* event, void* distributor);
