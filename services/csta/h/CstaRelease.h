// The release-acknowledgement actions of the two CSTA sides: at the end of a
// monitored call they report how it ended (FAILED where the release means a
// failure, CONNECTIONCLEARED for the released parties) and end the side
// (result 1), so the side's record, pending bundle and timer go with the call.
#pragma once

// CSTA-A action for the releases (13, 14), the release acknowledgements
// (15, 16) and a service's release request (66): next state, 1 or -1.
int CstaAHandleRelease(void* event, void* distributor);
// CSTA-B action for the release acknowledgements (15, 16).
int CstaBHandleRelease(void* event, void* distributor);
