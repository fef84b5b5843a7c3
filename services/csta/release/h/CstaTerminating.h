// The Terminating state of both CSTA sides: the transferring device's side
// waits for the end of its service once the transfer is with the call
// engine; a failed blind transfer takes the call back.
#pragma once

// The side's own release acknowledgement: the CONNECTIONCLEARED events the
// kind of transfer calls for; 1, or -1 while the side must still wait.
int CstaTerminatingReleaseAck(void* event, void* distributor);
// Call-transfer information: a failed blind transfer re-delivered to the
// transferring device (8), a failed single-step transfer back to the state
// before (previous state); a recall or intercept of the transferred call
// ends the side (1); -1 otherwise.
int CstaTerminatingCstaInfo(void* event, void* distributor);
// The transfer's completion (MWC information of the own or the partner half
// call): 1 when nothing is pending, -1 otherwise.
int CstaTerminatingMWCInfoMySide(void* event, void* distributor);
int CstaTerminatingMWCInfoOtherSide(void* event, void* distributor);
// The partner's release during a consultation transfer: marks the B side
// released; -1.
int CstaTerminatingReleaseB(void* event, void* distributor);
