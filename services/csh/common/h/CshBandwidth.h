// The conference shell's bandwidth requests (a multi-way call information
// of type 65 towards a leg's half call, answered with type 138), the test
// for a merged leg, and the registrations that show the shell the end of
// the parties' renegotiation after a revert.
#pragma once

#include "CshDefs.h"

class UceDistributor;

// The bandwidth of the side's conference-port media; true when sent.
bool SendRequestToIRM(UceDistributor* distributor, int side);
// The bandwidth of the other party's media, as the side will use it after
// the revert; true when sent.
bool SendRequestToIRMForRevert(UceDistributor* distributor, int side);
// Whether a platform alias names one of this node's call engines (a leg of
// a merged call): an exact comparison with the engine aliases.
bool CshIsAliasMerged(const char* alias);
// Whether the side's leg is served by a call engine of this node.
bool checkMergeSide(int side);
// The side a revert renegotiation is started towards: B only when A's leg
// is merged and B's is not.
int CshRevertRenegotiationSide();
bool RegisterForCstaInfo(UceDistributor* distributor);
void DeregisterForCstaInfo(UceDistributor* distributor);
