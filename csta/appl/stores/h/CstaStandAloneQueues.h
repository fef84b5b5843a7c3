// The stand-alone queues of a ctigate pair ("ctigate_sq1", "ctigate_sq2"):
// named queues of the node that other processes fill for the active
// instance. The active instance reads its own queue; at a switch the
// messages left in it move to the partner's queue in their order.
#pragma once

// Turns a queue on (it accepts messages) or off; a failure is traced.
void SetStandAloneQStatus(const char* name, bool on);
// The partner's queue on, the own one off, and what the own one holds sent
// to the partner's queue; the number of messages moved.
int SwitchStandAloneQueues();
