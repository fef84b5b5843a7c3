// The Delivered state: multi-way call information of transfers (events 25
// and 26) and keyset INFORMATION (event 18) while the far end alerts. Each
// takes the event and the distributor and returns the side's next state
// (-1: no change). Called with an event wrapped in call-management
// information (the distributor processing event 37), they read the
// information from that event.
#pragma once

// A side.
int CstaADeliveredMWCInfoA(void* event, void* distributor);
int CstaADeliveredMWCInfoB(void* event, void* distributor);
int CstaADeliveredUceInfoB(void* event, void* distributor);
// B side (also the answer-call wait-release state's).
int CstaBDeliveredMWCInfoA(void* event, void* distributor);
int CstaBDeliveredMWCInfoB(void* event, void* distributor);
// The B side's own INFORMATION (event 18): a keyset line's alerting
// (DELIVERED, ALERTING) or release (CONNECTIONCLEARED, NULL) with the
// shared-appearance marks; any other INFORMATION as in the idle B side. -1.
int CstaBDeliveredUceInfoB(void* event, void* distributor);
