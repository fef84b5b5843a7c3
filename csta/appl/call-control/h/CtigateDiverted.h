// What the diverted-event handler builds beside its DivertedEvent.
#pragma once

#include "CstaXml.h"

#include <memory>

class cCtigateEvent;
struct sCstaDeviceInfo;

// The CallInformationEvent of a call deflected to a device that still
// rings: the connection (the connection device carrying the new
// destination's one-number device, no display) with the call id, the device
// without a one-number device, and services permitted offering only
// DeflectCall and ClearConnection (the private handover list present and
// empty). The event supplies the device writers. Null without an event or
// tag set; the caller owns the element.
std::unique_ptr<cElementBase> CreatePreAlertingCallInformation(const char* cstaCtxId, const char* reportedCallId,
                                                               const sCstaDeviceInfo& connectionDevice,
                                                               const char* newDestinationOnd,
                                                               const cCtigateEvent* event);
