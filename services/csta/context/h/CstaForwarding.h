// How a call reached a device, as the CSTA events report it.
#pragma once

#include <cstdint>

struct sCisDisplayInfo;

// The cause to report for a forwarded call (from the RELEASE that ended an
// earlier leg, else the SETUP's redirection data and service-call type), or
// `cause` when the call was not forwarded. A forwarding found is stored: the
// forwarded flag, the side's forwarding cause and its current cause.
int32_t CstaCheckForForwarding(int32_t cause);
// The cause of a recall, intercept or park recall (from the SETUP's transfer
// data), else `cause`; nothing stored.
int32_t CstaSetCauseForRecallIntercept(int32_t cause);
// True when the call came from the network (an outside calling device with
// a CSTA unique id); remembered for the rest of the call (CSTA_NW_REACHED).
bool CstaCheckIfOriginatedFromNetwork();
// Whether the network diverted the call: the number the engine selected for
// the active party's call side against the active party. Diverted: the
// network-interface role holds the new number and the display; otherwise the
// active party takes the display and the network-interface role is restored.
void CstaCheckForNWDiversion(bool ons, const sCisDisplayInfo* display, int32_t activeRole);
