// The emergency-call mode.
#include "UceEsrpMode.h"

#include "UceParameterManagement.h"
#include "UceTrace.h"

// Loads the emergency mode from the parameter registry and passes it to setEmergencyMode, with
// out-of-range values replaced by the enterprise mode.
cUceEsrpMode* UceEsrpMode = nullptr;

void cUceEsrpMode::readEmergencyModeVYT()
{
    // Stays 0 if the registry is absent or lacks the key, and then meets the same range check.
    int32_t value = 0;
    if (UceParameterManagement != nullptr)
        UceParameterManagement->getParameterIntegerValue("Quv/Main/EmergencyMode", value);
    if (value < E911_MODE_ENTERPRISE || value > E911_MODE_PSAP)
    {
        UCE_TRACE(UCE_TRC_SVC_LAST, UCE_LVL_INFO, "Invalid value of E911Mode[%d]. Setting default", value);
        value = E911_MODE_ENTERPRISE;
    }
    setEmergencyMode(static_cast<eE911Mode>(value));
    UCE_TRACE(UCE_TRC_SVC_LAST, UCE_LVL_INFO, "E911Mode is now %d", value);
}
