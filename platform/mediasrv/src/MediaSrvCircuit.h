// The conference circuits of the conference shell (requests of model 17):
// create a circuit with its first port, add, modify and delete a port, play
// and stop music on hold on the circuit, release the circuit. Every request
// is recorded and, when it asks for one, answered at once with event 48 for
// model 17: completed, successful, the request's correlation value, the
// circuit's gateway index and circuit id. A port is a loopback UDP socket
// the service binds (no media is relayed); its SDP names that socket's port
// and is kept in the call's media-server state as the SDP offered to the leg
// the port faces (0 A, 1 B).
#pragma once

#include <cstdint>

class UceDistributor;

namespace MediaSrv
{
// Circuit requests of the silent-monitoring services (MediaSrvSilm.h) take
// the same road: the answer goes to the item's requesting model, and a
// circuit deletion (34) releases the call's circuit at once.
// The request item at `item` comes from the conference shell.
bool isCircuitRequest(const uint8_t* item);
// Takes the item and answers it when the item asks for an answer.
void takeCircuitRequest(const uint8_t* item, UceDistributor* d);
// Conference ports held by this process (for tests and the end of a call).
int openCircuitPorts();
// Closes the ports of the current call's circuit (its end without a release).
void dropCallCircuit();
} // namespace MediaSrv
