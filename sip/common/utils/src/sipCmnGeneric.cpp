// Start-up of the SIP common library, machine facts and the shared-memory
// debug command parser.
#include "sipCmnGeneric.h"

#include "sipCmnTrace.h"

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

pthread_mutex_t FqdnMapMutex;

namespace
{
const char* const MEM_MANAGEMENT_DEBUG_OBJECTS =
    "CONTEXT,DIALOG,TOGGLEAPP,KEYSETAPP,SUBSCRIPTION,CALLPICKUP,EPINFO";
const char* const MEM_MANAGEMENT_DEBUG_GENERIC_ACTIONS = "CONSUME,FREE";
const char* const MEM_MANAGEMENT_DEBUG_SPECIFIC_ACTIONS = "ERASESUBSCRIPTION,ERASEDIALOG,FREEIDX";
const char* const MEM_MANAGEMENT_DEBUG_VALUE_KEYWORDS = "ALL,CONSUMED";

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

int sipCmnLibraryInit()
{
    return pthread_mutex_init(&FqdnMapMutex, nullptr);
}

int GetTotalActiveCPUsFrom(const char* path)
{
    FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return 0;
    int count = 0;
    char chunk[128];
    bool atLineStart = true;
    // Read in chunks of at most 127 characters; a chunk that starts a line
    // and begins with "processor" counts one processor.
    while (std::fgets(chunk, sizeof(chunk), f) != nullptr)
    {
        if (atLineStart && startsWith(chunk, "processor"))
            ++count;
        const std::size_t n = std::strlen(chunk);
        atLineStart = n > 0 && chunk[n - 1] == '\n';
    }
    std::fclose(f);
    return count;
}

int GetTotalActiveCPUs()
{
    return GetTotalActiveCPUsFrom("/proc/cpuinfo");
}

int64_t GetTotalSysRealMemory()
{
    struct sysinfo si;
    if (sysinfo(&si) != 0)
        return 0;
    return static_cast<int64_t>(si.totalram) * static_cast<int64_t>(si.mem_unit);
}

int cSipCmnSharedMemDebug::validateObject(char* token, cSipCmnSharedMemDebugCommand& cmd)
{
    if (std::strstr(MEM_MANAGEMENT_DEBUG_OBJECTS, token) == nullptr)
    {
        SIPCMN_TRACE(SIPCMN_TRC_INFO, "Command_Object: %s is INVALID.", token);
        return 1;
    }
    static const char* const names[] = {"CONTEXT",      "DIALOG",     "TOGGLEAPP", "KEYSETAPP",
                                        "SUBSCRIPTION", "CALLPICKUP", "EPINFO"};
    cmd.object = 0;
    for (int i = 0; i < 7; ++i)
    {
        if (startsWith(token, names[i]))
        {
            cmd.object = i + 1;
            break;
        }
    }
    return 0;
}

int cSipCmnSharedMemDebug::validateAction(char* token, cSipCmnSharedMemDebugCommand& cmd)
{
    if (std::strstr(MEM_MANAGEMENT_DEBUG_GENERIC_ACTIONS, token) == nullptr &&
        std::strstr(MEM_MANAGEMENT_DEBUG_SPECIFIC_ACTIONS, token) == nullptr)
    {
        SIPCMN_TRACE(SIPCMN_TRC_INFO,
                     "Command_Action: %s is INVALID, not a Generic or Specific command.", token);
        return 1;
    }
    cmd.genericAction = 0;
    cmd.specificAction = 0;
    if (startsWith(token, "CONSUME"))
        cmd.genericAction = 1;
    else if (startsWith(token, "FREEIDX"))
        cmd.specificAction = 3;
    else if (startsWith(token, "FREE"))
        cmd.genericAction = 2;
    else if (startsWith(token, "ERASESUBSCRIPTION"))
        cmd.specificAction = 1;
    else if (startsWith(token, "ERASEDIALOG"))
        cmd.specificAction = 2;
    return 0;
}

int cSipCmnSharedMemDebug::validateValue(char* token, cSipCmnSharedMemDebugCommand& cmd)
{
    cmd.valueKeyword = 0;
    if (std::strstr(MEM_MANAGEMENT_DEBUG_VALUE_KEYWORDS, token) == nullptr)
    {
        cmd.value = static_cast<int32_t>(std::strtol(token, nullptr, 10));
        return 0;
    }
    if (startsWith(token, "ALL"))
        cmd.valueKeyword = 1;
    else if (startsWith(token, "CONSUMED"))
        cmd.valueKeyword = 2;
    return 0;
}

int cSipCmnSharedMemDebug::parseAndValidateSMDCommand(const char* text,
                                                      cSipCmnSharedMemDebugCommand& cmd)
{
    if (text == nullptr || *text == '\0')
        return 1;
    char copy[37];
    std::strncpy(copy, text, 36);
    copy[36] = '\0';

    // The first token ends at the first '-', later ones at any of " ,.-".
    char* tokens[3] = {nullptr, nullptr, nullptr};
    char* save = nullptr;
    tokens[0] = strtok_r(copy, "-", &save);
    tokens[1] = strtok_r(nullptr, " ,.-", &save);
    tokens[2] = strtok_r(nullptr, " ,.-", &save);

    int validated = 0;
    for (int i = 0; i < 3; ++i)
    {
        if (tokens[i] == nullptr || *tokens[i] == '\0')
            continue;
        int rc = 0;
        if (i == 0)
            rc = validateObject(tokens[i], cmd);
        else if (i == 1)
            rc = validateAction(tokens[i], cmd);
        else
            rc = validateValue(tokens[i], cmd);
        if (rc != 0)
            return 1;
        ++validated;
    }
    return validated == 0 ? 1 : 0;
}
