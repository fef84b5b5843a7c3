// Call-pickup group notices: while a call alerts the members of a pickup
// group, every application that monitors a member and has group pickup
// enabled is told a call waits to be picked up (CallInformation); when the
// call's dialog ends they get its ConnectionCleared. Between the two the
// alerting device and the members told are kept per call. Main thread only.
#pragma once

#include <cstddef>

struct cUceInformation;

// Dialog states of a pickup-group INFORMATION.
constexpr int CSTA_PICKUP_DIALOG_EARLY = 3;
constexpr int CSTA_PICKUP_DIALOG_TERMINATED = 5;

void SendCallInformationEventsForCPU(const cUceInformation& info);
void SendConnectionClearedForCPU(const cUceInformation& info);
// A call-engine INFORMATION of the pickup kind (length bytes received):
// handed to one of the two by its dialog state; false when it is not one.
bool CstaHandlePickupInformation(const void* body, std::size_t length);
// Calls kept between their two notices.
std::size_t CstaPickupCallsKept();
