// Operation mode of the node: normal duplex operation unless the node's
// configuration names a special mode.
#include "OpOperationMode.h"
#include "VytCfg.h"
#include "VytPaths.h"

#include <strings.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace
{
// The special modes: function, key, answer while the key is on.
struct sSpecialMode
{
    int m_function;
    const char* m_key;
    bool m_answer;
};
constexpr sSpecialMode kModes[] = {
    {0, OP_MODE_KEY_PROVISIONING_LOCK, false},  {5, OP_MODE_KEY_SWITCH_OVER, false},
    {16, OP_MODE_KEY_MARK_REGISTRATIONS, true}, {17, OP_MODE_KEY_DATA_SYNC, true},
    {19, OP_MODE_KEY_SHUTTING_DOWN, true},      {26, OP_MODE_KEY_SPLIT_BRAIN, true},
    {28, OP_MODE_KEY_SUPPRESS_SESSION_TIMER, true},
};
constexpr std::size_t kModeCount = sizeof kModes / sizeof kModes[0];

// A mode key is on when present and not "VytFalse" or "NO" (any case).
bool modeKeyOn(const vyt::sCfgFile& file, const char* key)
{
    const auto it = file.values.find(key);
    if (it == file.values.end())
        return false;
    return strcasecmp(it->second.c_str(), "VytFalse") != 0 && strcasecmp(it->second.c_str(), "NO") != 0;
}

// Which modes are on, worked out once per parse of the store: the store is
// taken as vyt::cfgLoadShared gives it (parsed again only when the file or
// its published generation changed), and the modes again only when that
// gives another parse. Kept per thread: no lock of its own.
struct sModesOn
{
    std::shared_ptr<const vyt::sCfgFile> m_file;
    bool m_on[kModeCount] = {};
};

const sModesOn& modesOn()
{
    thread_local sModesOn tModes;
    std::shared_ptr<const vyt::sCfgFile> file = vyt::cfgLoadShared(vyt::keptCfgFile());
    if (file != tModes.m_file || !file)
    {
        for (std::size_t i = 0; i < kModeCount; ++i)
            tModes.m_on[i] = file && modeKeyOn(*file, kModes[i].m_key);
        tModes.m_file = std::move(file);
    }
    return tModes;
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
    for (std::size_t i = 0; i < kModeCount; ++i)
        if (kModes[i].m_function == function)
        {
            // A known function is always answered (status 0): its special
            // mode on or off.
            if (status != nullptr)
                *status = 0;
            return modesOn().m_on[i] ? kModes[i].m_answer : !kModes[i].m_answer;
        }
    // A function number the node does not know: the query fails.
    if (status != nullptr)
        *status = 1;
    return false;
}

bool isClusterConfSimplex()
{
    std::string value;
    return vyt::cfgRead("Quv/Main/Cluster", &value) && value == "VytFalse";
}
