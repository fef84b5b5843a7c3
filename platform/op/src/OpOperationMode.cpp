// Operation mode of the node: normal duplex operation unless the node's
// configuration names a special mode.
#include "OpOperationMode.h"
#include "VytCfg.h"

#include <strings.h>

#include <string>

namespace
{
// A mode key is on when present and not "VytFalse" or "NO" (any case).
bool modeKeyOn(const char* key)
{
    std::string value;
    if (!vyt::cfgRead(key, &value))
        return false;
    return strcasecmp(value.c_str(), "VytFalse") != 0 && strcasecmp(value.c_str(), "NO") != 0;
}
} // namespace

int GetOperationMode(int* mode1, int* mode2)
{
    if (mode1 == nullptr || mode2 == nullptr)
        return 1;
    *mode1 = 1;
    *mode2 = 1;
    return 0;
}

bool CheckOperationMode(int function, int* status)
{
    if (function == 5 && modeKeyOn(OP_MODE_KEY_SWITCH_OVER))
    {
        if (status != nullptr)
            *status = 0;
        return false;
    }
    if (function == 17 && modeKeyOn(OP_MODE_KEY_DATA_SYNC))
    {
        if (status != nullptr)
            *status = 0;
        return true;
    }
    if (function == 28 && modeKeyOn(OP_MODE_KEY_SUPPRESS_SESSION_TIMER))
    {
        if (status != nullptr)
            *status = 0;
        return true;
    }
    // Functions that run their normal path in normal operation.
    const bool normalPath = function == 0 || function == 5;
    if (status != nullptr)
        *status = normalPath ? 0 : 1;
    return normalPath;
}

bool isClusterConfSimplex()
{
    std::string value;
    return vyt::cfgRead("Quv/Main/Cluster", &value) && value == "VytFalse";
}
