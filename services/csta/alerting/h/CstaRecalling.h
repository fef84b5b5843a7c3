// The Recalling state of both CSTA sides: a failed transfer's call comes
// back to the parties of its first call; the side waits for the retrieve.
#pragma once

// The hold service's retrieve: ESTABLISHED of the recall (the transfer's
// CONNECTIONCLEARED first for the transferring device); 9 while the B side
// holds, else 6; -1 for other information.
int CstaRecallingCstaInfo(void* event, void* distributor);
// Call-management information: traced only (a TPCC response inside is not
// carried); -1.
int CstaRecallingCMSInfo(void* event, void* distributor);
// The TPCC service's answer to the recall's retrieve: a refusal takes the
// transferring device back to Holding (8) with its events; -1 otherwise.
int CstaRecallingTpccResp(void* event, void* distributor);
// A recalled party's release: FAILED of the recall; 12, or -1 when the
// side is neither party of the failed transfer's first call.
int CstaRecallingReleaseAorB(void* event, void* distributor);
