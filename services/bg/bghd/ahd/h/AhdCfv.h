// Call forwarding of the home number at a log-off: whether it may be
// offered, the re-sent routing response that carries the destination, and
// the start of the call-forwarding activation service (18).
#pragma once

#include <string>

// 1 when forwarding may be activated for homeDn (service 12 assigned, not
// denied, activation type not 0); m_cfActType and a provisioned destination
// are then put in the call's log-on record.
int isCfOptionAvailable(const std::string& homeDn);
// 1 when the translated digits were queued as a routing response for the
// associator.
int restartRouteResponseForCfv(const char* digits, void* distributor);
// Starts service 18 for homeDn on the call: the engine's result.
int startAcfv(const std::string& homeDn, void* distributor);
