// The request timer of a request that waits for the feature-status service
// or the hunt-group manager: keyed by the application's connection handle
// and invoke id; when the answer does not come within 30 seconds the
// application is answered "internalResourceBusy".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t CSTA_FSN_REQUEST_TIMEOUT_MS = 30000;

// Starts the timer of the request; false when the platform refused it, or
// when a timer of the same invoke id and handle is recorded already (that
// one stays recorded, the new one runs on unrecorded: its expiry is traced
// as unknown).
bool CreateFsnRequestTimer(int32_t connHandle, const char* invokeId);
// Stops it; false when none ran.
bool CancelFsnRequestTimer(int32_t connHandle, const char* invokeId);
// The expiry of the timer of that tag (invoke id followed by the handle):
// the application's error.
void CstaFsnRequestTimeout(const char* key);
// Timers running (tests).
std::size_t CstaFsnRequestTimerCount();
