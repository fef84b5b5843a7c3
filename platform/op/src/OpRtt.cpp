// Trace facilities, their flags and the flag test.
#include "OpLineFile.h"
#include "OpRtt.h"
#include "VytCfg.h"
#include "VytPaths.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

int OpRttXtraMask = 0;
bool OpRttDetailedTraceFlag = false;
int OpRttCstaCallTrid = 0;
int OpRttStopActionId = -1;
int OpRttMsgTrid = -1;

namespace
{
struct sFacility
{
    sOpRttFlags state;
    std::string name;                                       // under g_regMutex
    std::vector<std::pair<unsigned int, std::string>> flags; // under g_regMutex
};

// Index 0 is unused: 0 means "all facilities" to OpRttDeRegFacility.
std::array<sFacility, OP_RTT_MAX_FACILITIES + 1> g_facilities;
std::mutex g_regMutex;

bool validId(int id) { return id >= 1 && id <= OP_RTT_MAX_FACILITIES; }

// Sets a facility's mask while it is registered (a facility removed
// meanwhile stays removed, its mask zero): false when it is not.
bool setMaskIfUsed(sOpRttFlags& flags, unsigned int mask)
{
    uint64_t word = flags.word.load();
    while ((word & sOpRttFlags::kUsed) != 0)
        if (flags.word.compare_exchange_weak(word, sOpRttFlags::kUsed | mask))
            return true;
    return false;
}

std::string maskKey(const std::string& facility) { return "Vyt/Trace/" + facility; }

// Mask from the configuration; false when the key is missing or malformed.
bool maskFromConfig(const std::string& facility, unsigned int* mask)
{
    std::string text;
    if (!vyt::cfgRead(maskKey(facility), &text))
        return false;
    return OpRttParseMask(text.c_str(), mask);
}
} // namespace

bool OpRttParseMask(const char* text, unsigned int* mask)
{
    if (text == nullptr || mask == nullptr)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '\0' || *text == '-' || *text == '+')
        return false;
    // Decimal, or hex after 0x; a leading 0 is not octal.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const char* digits = hex ? text + 2 : text;
    if (!std::isxdigit(static_cast<unsigned char>(digits[0])))
        return false;
    const unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
    if (errno != 0 || end == digits || v > UINT_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    *mask = static_cast<unsigned int>(v);
    return true;
}

int OpRttInit(int /*nodeId*/, const char* name)
{
    // Process names passed here are at most 31 characters.
    op::setTraceName(name, 31);
    return OP_RTT_OK;
}

int OpRttRegFacility(int* traceId, const char* facilityName)
{
    if (traceId == nullptr)
        return OP_RTT_ERR_PARAM;
    *traceId = -1;
    if (facilityName == nullptr || facilityName[0] == '\0')
        return OP_RTT_ERR_PARAM;
    const std::string name(facilityName, strnlen(facilityName, OP_RTT_MAX_NAME));

    int id = -1;
    {
        std::lock_guard<std::mutex> lock(g_regMutex);
        int freeId = -1;
        for (int i = 1; i <= OP_RTT_MAX_FACILITIES; ++i)
        {
            sFacility& f = g_facilities[i];
            if (f.state.used() && f.name == name)
            {
                *traceId = i;
                return OP_RTT_OK;
            }
            if (!f.state.used() && freeId < 0)
                freeId = i;
        }
        if (freeId < 0)
            return OP_RTT_ERR_FULL;
        sFacility& f = g_facilities[freeId];
        f.name = name;
        f.flags.clear();
        f.state.word.store(sOpRttFlags::kUsed);
        id = freeId;
    }
    unsigned int mask = 0;
    if (maskFromConfig(name, &mask))
        setMaskIfUsed(g_facilities[id].state, mask);
    *traceId = id;
    return OP_RTT_OK;
}

int OpRttRegFlag(int traceId, unsigned int flag, const char* flagName)
{
    if (!validId(traceId) || flag == 0 || flagName == nullptr)
        return OP_RTT_ERR_PARAM;
    std::lock_guard<std::mutex> lock(g_regMutex);
    sFacility& f = g_facilities[traceId];
    if (!f.state.used())
        return OP_RTT_ERR_UNKNOWN;
    for (auto& entry : f.flags)
    {
        if (entry.first == flag)
        {
            entry.second.assign(flagName, strnlen(flagName, OP_RTT_MAX_NAME));
            return OP_RTT_OK;
        }
    }
    if (f.flags.size() >= 32)
        return OP_RTT_ERR_FULL;
    f.flags.emplace_back(flag, std::string(flagName, strnlen(flagName, OP_RTT_MAX_NAME)));
    return OP_RTT_OK;
}

int OpRttDeRegFacility(int traceId)
{
    std::lock_guard<std::mutex> lock(g_regMutex);
    if (traceId == 0)
    {
        for (int i = 1; i <= OP_RTT_MAX_FACILITIES; ++i)
            g_facilities[i].state.word.store(0);
        return OP_RTT_OK;
    }
    if (!validId(traceId))
        return OP_RTT_ERR_PARAM;
    if (!g_facilities[traceId].state.used())
        return OP_RTT_ERR_UNKNOWN;
    g_facilities[traceId].state.word.store(0);
    return OP_RTT_OK;
}

const char* OpRttStatus(int status)
{
    switch (status)
    {
    case OP_RTT_OK: return "OK";
    case OP_RTT_ERR_PARAM: return "invalid parameter";
    case OP_RTT_ERR_FULL: return "no room for another registration";
    case OP_RTT_ERR_UNKNOWN: return "not registered";
    case OP_RTT_ERR_NOT_INIT: return "trace service not initialised";
    default: return "unknown status";
    }
}

int OpRttTstFlag(int traceId, unsigned int flag)
{
    return validId(traceId) ? OpRttTstFlags(g_facilities[traceId].state, flag) : 0;
}

const sOpRttFlags& OpRttFlagsOf(int traceId)
{
    static const sOpRttFlags never;
    return validId(traceId) ? g_facilities[traceId].state : never;
}

int OpRttReloadFlags()
{
    vyt::sCfgFile cfg;
    const bool loaded = vyt::cfgLoad(vyt::cfgFile(), &cfg);
    std::lock_guard<std::mutex> lock(g_regMutex);
    for (int i = 1; i <= OP_RTT_MAX_FACILITIES; ++i)
    {
        sFacility& f = g_facilities[i];
        if (!f.state.used())
            continue;
        unsigned int mask = 0;
        const auto it = loaded ? cfg.values.find(maskKey(f.name)) : cfg.values.end();
        if (it == cfg.values.end())
            f.state.word.store(sOpRttFlags::kUsed);   // no key: every flag off
        else if (OpRttParseMask(it->second.c_str(), &mask))
            f.state.word.store(sOpRttFlags::kUsed | mask);
        // a malformed mask leaves the flags as they were
    }
    return OP_RTT_OK;
}

int OpRttRegisterForFlagChanges(const char* name)
{
    return VytCfgInsertRegister(name, "Vyt/Trace/*") == VytSuccess ? OP_RTT_OK : OP_RTT_ERR_PARAM;
}

bool OpRttIsFlagKey(const char* key)
{
    static constexpr char kPrefix[] = "Vyt/Trace/";
    return key != nullptr && std::strncmp(key, kPrefix, sizeof kPrefix - 1) == 0;
}

bool OpRttOnConfigChange(const char* key)
{
    if (!OpRttIsFlagKey(key))
        return false;
    OpRttReloadFlags();
    return true;
}

int OpRttSetFacilityMask(int traceId, unsigned int mask)
{
    if (!validId(traceId))
        return OP_RTT_ERR_PARAM;
    return setMaskIfUsed(g_facilities[traceId].state, mask) ? OP_RTT_OK : OP_RTT_ERR_UNKNOWN;
}

// Used by OpRttClearAllTraceFlags.
void opRttClearAllMasks()
{
    // Every mask cleared, every facility left registered as it is.
    for (int i = 1; i <= OP_RTT_MAX_FACILITIES; ++i)
        g_facilities[i].state.word.fetch_and(sOpRttFlags::kUsed);
    OpRttXtraMask = 0;
}

const char* OpRttGetProcessName(int pid)
{
    thread_local char s_name[32];
    s_name[0] = '\0';
    if (pid <= 0)
        return s_name;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/comm", pid);
    std::FILE* f = std::fopen(path, "re");
    if (f == nullptr)
        return s_name;
    if (std::fgets(s_name, sizeof s_name, f) == nullptr)
        s_name[0] = '\0';
    std::fclose(f);
    s_name[strcspn(s_name, "\r\n")] = '\0';
    return s_name;
}
