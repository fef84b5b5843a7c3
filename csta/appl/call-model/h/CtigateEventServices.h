// The services permitted that call-control events carry, and the
// CallInformation updates that keep a device's other connections current
// when one of its connections changes.
#pragma once

#include <cstdint>

class cCstaCallContext;
class cCtigateEvent;

// Connection handle that, with no cross-reference id, sends to every
// application that monitors the context's device.
constexpr int32_t CTIGATE_ALL_MONITORS = static_cast<int32_t>(0x80000002u);

// One CallInformation event with the current services permitted of the
// context (kept with it): to all monitors of its device (handle
// CTIGATE_ALL_MONITORS, no cross-reference id) or to that one connection
// with that cross-reference id. Nothing for a line reservation or a context
// in Null. The event may be null.
void SendCallInformationForContext(const cCstaCallContext& ctx, cCtigateEvent* event, int32_t connHandle,
                                   const char* monitorXrefId);
// CallInformation for the device's other connections (at most three
// without a key id; none for hunt-group pilots and CNIM calls); extend: a
// fresh call (Null or Initiated) also updates every key of its keyed legs.
void SendCallInformationForOtherContexts(const cCstaCallContext& ctx, cCtigateEvent* event, bool extend);
