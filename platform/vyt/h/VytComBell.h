// The messaging's doorbell for an event loop of the caller's own that
// watches VytComReceiveFd (see VytCom.h).
#pragma once

#include "VytCom.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// For a loop that watches VytComReceiveFd: the doorbell that senders ring
// when they put a message into this process's shared-memory rings while it
// sleeps, taken out of that descriptor's set so that a wake-up by a ring
// costs the loop one wait, not a wait and a look into the set. Watch it
// edge-triggered (EPOLLET; it is never read): when it fires and
// VytComReceiveFd does not, take the messages with VytComReceiveFromRings
// until VYT_EINTR; when VytComReceiveFd fires, receive as above. A receive
// that waits still wakes for the doorbell. -1 when there is none (or before
// registration); the descriptor belongs to the platform.
int VytComBellFd(void);

// A receive without waiting that does not look into the connections' set:
// a message set aside, already read from a connection or in a ring (with a
// message that a ring's marker says went on its connection), as
// VytComReceiveMessage would give it; VYT_EINTR when none is there (or on
// VytComCancel), and then the rings ring the doorbell again.
VytResult_t VytComReceiveFromRings(VytComMsg_t* msg, VytComMsgInfo_t* info);

// As VytComReceiveFromRings, but rings found empty are not asked for the
// doorbell: senders go on writing into them without ringing. For a loop
// that takes what its doorbell announced with this call, works on, and
// calls VytComReceiveFromRings until VYT_EINTR right before every wait, so
// that what came meanwhile is taken then without a doorbell, and a message
// that comes later rings it.
VytResult_t VytComReceiveFromRingsAwake(VytComMsg_t* msg, VytComMsgInfo_t* info);

// The nap of this process in microseconds (VYT_COM_NAP_US, default 400; 0:
// off): how long a loop that took messages in its last wake-up may wait,
// with its rings told so (VytComReceiveFromRingsUntil), before it sleeps
// until its doorbell rings.
int VytComNapMicros(void);

// As VytComReceiveFromRings, but rings found empty say that the loop wakes
// by wakeByNs (CLOCK_MONOTONIC, ns) anyway: their senders put what is not
// due before then without ringing the doorbell (a ring getting full, and a
// request whose sender waits, still ring). The loop's wait must end by then
// and the loop take what its rings hold; a wake-up that finds nothing is
// followed by VytComReceiveFromRings before the ordinary wait. wakeByNs 0
// or past: as VytComReceiveFromRings.
VytResult_t VytComReceiveFromRingsUntil(VytComMsg_t* msg, VytComMsgInfo_t* info, int64_t wakeByNs);

#ifdef __cplusplus
} // extern "C"
#endif
