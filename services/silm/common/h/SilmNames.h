// Names of the plug-in's states, events, model ids and codes for its traces.
// Each returns a fixed text for the values it knows and a default text for
// any other; where the default holds the value it is formatted into a buffer
// of the function that the next call overwrites.
#pragma once

#include <cstdint>

#include "SilmDefs.h"

namespace silmService
{
const char* SilmAgentControllerStateToString(int state);
const char* SilmAgAStateToString(int state);
const char* SilmAgBStateToString(int state);
const char* SilmAgEventFsmStateToString(int state);
const char* SilmAgEventIdToString(int event);
const char* SilmOdEventIdToString(int event);
const char* SilmODStateIdToString(int16_t state);
const char* SilmCOStateIdToString(int16_t state);
const char* SilmBIStateIdToString(int16_t state);
const char* SilmABApiStateIdToString(int16_t state);
const char* SilmcApiBIStateIdToString(int16_t state);
// The state name of the current supervisor context.
const char* SilmSupervisorStateIdToString();
const char* SilmModelIdToString(uceModelID_t model);
const char* SilmMonitorTypeToString(int32_t type);
const char* SilmStartMonitorResponseTypeToString(int32_t code);
const char* SilmBargeInTypeToString(int32_t type);
const char* SilmSilMonTypeToString(int32_t type);
const char* SilmSecurityStatusToString(int32_t status);
const char* SilmSpeTypeToString(int32_t type);
const char* SilmMWCInfoTypeToString(int32_t type);
}  // namespace silmService
