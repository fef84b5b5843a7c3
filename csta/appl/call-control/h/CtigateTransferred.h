// What the transferred-event handler does beside its TransferedEvent: the
// clean-up of a transfer to the device itself and the immediate
// ConnectionClearedEvent of one context.
#pragma once

class cCstaCallContext;
class cCtigateEvent;

// A transfer to the device itself ends in two steps over the contexts of
// the reported call (and the B side of D1 in the first one's engine call):
// the first marks each; the second sends each context that carries a
// no-response mark its ConnectionClearedEvent and deletes it, and takes the
// mark off the others.
void deleteOrSetTransferedCallToSelf(const char* d1, const char* reportedCallId, cCtigateEvent* event);
// A ConnectionClearedEvent for the context, sent at once to the monitors of
// its device: its connection (no display) and call id, the releasing
// device, "null", normal clearing. The reason is traced.
void SendConnectionClearedForContext(const cCstaCallContext& ctx, cCtigateEvent* event, const char* reason);
