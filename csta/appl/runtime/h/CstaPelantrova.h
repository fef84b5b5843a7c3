// The CSTA XML of enterprise-gateway SOAP applications: the device the
// message is sent for is shown in the endpoint-id-plus-extension form, every
// other device as its extension or external number; a snapshot without
// calls gets one entry for the device, route cross references carry the
// device's form behind their '#', forwarding numbers become extensions or
// external numbers, and a CSTA error about a device that is no local
// subscriber reads "invalidDeviceID".
#pragma once

#include "CstaXml.h"

#include <cstdint>

// Applies the variant to an element (a copy of what is sent); always true.
bool setupXMLForPelantrova(int32_t connHandle, const char* deviceId, cElementBase& root);
// Converts every device identifier below the node (depth first).
void setupDevicesForPelantrova(int32_t connHandle, const char* deviceId, pugi::xml_node node);
