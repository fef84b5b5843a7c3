// The switch's emergency-call mode ("Quv/Main/EmergencyMode"), as the call
// engine and its plug-ins ask for it.
#pragma once

#include <cstdint>

enum eE911Mode : int32_t
{
    E911_MODE_ENTERPRISE = 0,
    E911_MODE_ESRP_1 = 1,
    E911_MODE_ESRP_2 = 2,
    E911_MODE_PSAP = 3,
};

class cUceEsrpMode
{
public:
    virtual ~cUceEsrpMode() = default;

    void setEmergencyMode(eE911Mode mode) { m_mode = mode; }
    eE911Mode getEmergencyMode() const { return m_mode; }
    // Reads the mode from the parameter registry; a value outside 0..3 (or
    // none) gives mode 0.
    void readEmergencyModeVYT();

private:
    eE911Mode m_mode = E911_MODE_ENTERPRISE;
};

extern cUceEsrpMode* UceEsrpMode;
