// The C library's heap settings read at start (see sipMallocSettings.h).
#include "sipMallocSettings.h"

#include "VytCfg.h"

#include <malloc.h>

const std::vector<sSipMallocSetting>& sipMallocSettings()
{
    static const std::vector<sSipMallocSetting> settings = {
        {"Quv/Sip/MallocTopPad", 67108864, M_TOP_PAD, "M_TOP_PAD"},
        {"Quv/Sip/MallocTrimThreshold", -1, M_TRIM_THRESHOLD, "M_TRIM_THRESHOLD"},
        {"Quv/Sip/MallocMmapThreshold", 4194304, M_MMAP_THRESHOLD, "M_MMAP_THRESHOLD"},
        {"Quv/Sip/MallocArenaMax", -1, M_ARENA_MAX, "M_ARENA_MAX"},
    };
    return settings;
}

std::vector<std::string> sipApplyMallocSettings(tSipMalloptFn setter)
{
    std::vector<std::string> refused;
    for (const sSipMallocSetting& s : sipMallocSettings())
    {
        int32_t value = s.defaultValue;
        (void)VytCfgGetParamValue(s.key, &value, s.defaultValue);
        if (value < 0)
            continue;
        if (setter(s.option, value) != 1)
            refused.push_back(std::string(s.key) + " = " + std::to_string(value) + " (" + s.optionName +
                              ") refused by the C library: its own value is kept");
    }
    return refused;
}
