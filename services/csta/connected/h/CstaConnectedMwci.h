// Multi-way call information (events 25 and 26) in the connected states:
// transfers and conferences of either half call, secure-media updates,
// intrusion from the network and the answer to a hook flash. "MySide"
// takes the machine's own half call's information, "OtherSide" the partner
// half call's. Each returns the side's next state (-1: no change).
#pragma once

// Established (6). The OtherSide handler also takes information relayed in
// call-management information (the distributor processing event 37).
int CstaEstablishedMWCInfoMySide(void* event, void* distributor);
int CstaEstablishedMWCInfoOtherSide(void* event, void* distributor);
// Held (9).
int CstaHeldMWCInfoMySide(void* event, void* distributor);
int CstaHeldMWCInfoOtherSide(void* event, void* distributor);
// Holding (8): also the conference service's information about a
// conference of the holding party. The OtherSide handler also takes
// information relayed in call-management information.
int CstaHoldingMWCInfoMySide(void* event, void* distributor);
int CstaHoldingMWCInfoOtherSide(void* event, void* distributor);
