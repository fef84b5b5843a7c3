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
    // The special modes: function, key, answer while the key is on.
    struct sSpecialMode
    {
        int m_function;
        const char* m_key;
        bool m_answer;
    };
    static constexpr sSpecialMode kModes[] = {
        {0, OP_MODE_KEY_PROVISIONING_LOCK, false},       {5, OP_MODE_KEY_SWITCH_OVER, false},
        {16, OP_MODE_KEY_MARK_REGISTRATIONS, true},      {17, OP_MODE_KEY_DATA_SYNC, true},
        {28, OP_MODE_KEY_SUPPRESS_SESSION_TIMER, true},
    };
    for (const sSpecialMode& m : kModes)
        if (m.m_function == function && modeKeyOn(m.m_key))
        {
            if (status != nullptr)
                *status = 0;
            return m.m_answer;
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
