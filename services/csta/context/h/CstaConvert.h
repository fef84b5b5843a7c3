// Conversions of the call engine's causes, release reasons and redirecting
// reasons, and of silent-monitoring response codes, into CSTA causes and
// CSTA errors.
#pragma once

#include <cstdint>

// A release cause (with its release reason and the release's bandwidth
// failure flag) to the CSTA cause of the events that report the release.
int32_t CstaGetCause(int32_t uceCause, int32_t releaseReason, bool releaseFlag);
// A redirecting reason to the CSTA cause of a forwarding or deflection
// event; reason 20 marks the side as deflecting (CSTA_DEFLECT).
int32_t CstaRedirReasonToCstaCause(int32_t redirectingReason);
// The side's recorded network cause (67 or 69) when there is one, else the
// proposed cause.
int32_t CstaGetNetworkCause(int32_t proposed);
// A silent-monitoring response code to a CSTA error category, with the
// error value written into text (at least 64 bytes).
int32_t CstaGetErrorCodeFromSilm(int32_t responseCode, char* text);
