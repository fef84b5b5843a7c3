// The request timer of an application's internal-service request relayed to
// the dispatcher process: keyed by the invoke id and the application's
// connection handle; the dispatcher's answer finds it by the invoke id
// alone. When no answer comes within 5 seconds the application gets the
// internal-service error "internalResourceBusy".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t CSTA_DISPPROC_REQUEST_TIMEOUT_MS = 5000;

// Starts the timer of the request; false when one of the same invoke id and
// handle runs already (that request is still waiting) or the platform
// refused it.
bool CreateDispProcRequestTimer(int32_t connHandle, const char* invokeId);
// Stops the first running timer (in key order) of the invoke id and gives
// the handle of the application that asked; false when none runs.
bool CancelDispProcRequestTimer(int32_t& connHandle, const char* invokeId);
// The expiry of the timer of that key: the application's error.
void CstaDispProcRequestTimeout(const char* key);
// Timers running (tests).
std::size_t CstaDispProcRequestTimerCount();
