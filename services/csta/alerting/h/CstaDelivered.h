// The Delivered state of both CSTA sides: the far end alerts and the call
// waits for its answer. Each handler takes the event and the distributor and
// returns the side's next state (-1: no change).
#pragma once

// A side: the answer (6 Established, 33 waiting for media), a further
// address complete (-1) and an application's request (12, 35 or -1).
int CstaADeliveredAnswer(void* event, void* distributor);
int CstaADeliveredAddrCompl(void* event, void* distributor);
int CstaADeliveredRequest(void* event, void* distributor);
// B side: the answer (6 or 33) and an application's request while the
// device alerts (deflect, answer, clear connection: 12; others -1).
int CstaBDeliveredAnswer(void* event, void* distributor);
int CstaBDeliveredRequest(void* event, void* distributor);
