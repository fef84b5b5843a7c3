// The B side's Idle state: the hunt group's and the one-number service's
// CSTA information before the called device rings.
#pragma once

// The hunt group's report (CSTA information 1): the call is marked on the
// first report; later ones report DELIVERED, DIVERTED and QUEUED (on the A
// side too where the called user's OND is a pilot) and move the side to
// 28 (redirect), 38 (routing), 25 (queued) or 46 (holding queued); -1 else.
int CstaBIdleMlhgInfo(void* distributor);
// The one-number service's offer or re-offer (CSTA information 2): OFFERED
// to the application on both sides, the offered-state timer, 36; or the
// forwarding to the OND, the mobile client's next target; -1 when the offer
// is for another device, bypassed, or not handled.
int CstaBIdleOnsInfo(void* event, void* distributor);
