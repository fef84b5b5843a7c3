// The line appearances of a keyset that dropped out of a call.
#pragma once

class cCtigateEvent;

// After a keyset left a call (the releasing device of a connection-cleared
// event, the keyset that held a retrieved call, the transferring device of
// a transferred event): every other line still in the call (the transfer's
// two parties, or the keyset participants of a large conference) with an
// appearance on that keyset gets a pending Bridged event there, and a Held
// event when all its connections are on hold; the reporting device's own
// line gets a stored bridged appearance (AnswerCall where allowed; held,
// with RetrieveCall when it is the line's only held connection). Nothing
// without an outgoing application event, for a subject that is no keyset
// appearance, or when shared bridged appearances are disabled. Always 0.
int CstaHandleLineAppearancesOfIdleDevice(cCtigateEvent* event);
