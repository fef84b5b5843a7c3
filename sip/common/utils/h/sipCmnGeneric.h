// Start-up calls of the SIP common library and small machine facts; the
// thread registry itself is in sipCmnThreads.h.
#pragma once

#include "sipCmnThreads.h"

#include <cstdint>

// Mutex of the host-name tables (initialised by sipCmnLibraryInit).
extern pthread_mutex_t FqdnMapMutex;

int sipCmnLibraryInit();

// Number of processors listed in /proc/cpuinfo, 0 when unknown.
int GetTotalActiveCPUs();
// Same from a given cpuinfo file (tests).
int GetTotalActiveCPUsFrom(const char* path);

// Bytes of physical memory, 0 when unknown.
int64_t GetTotalSysRealMemory();

// A parsed shared-memory debug command.
struct cSipCmnSharedMemDebugCommand
{
    int32_t object = 0;          // 0 none, 1 CONTEXT .. 7 EPINFO
    int32_t genericAction = 0;   // 0 none, 1 CONSUME, 2 FREE
    int32_t specificAction = 0;  // 0 none, 1 ERASESUBSCRIPTION, 2 ERASEDIALOG, 3 FREEIDX
    int32_t valueKeyword = 0;    // 0 a number, 1 ALL, 2 CONSUMED
    int32_t value = 0;
};

class cSipCmnSharedMemDebug
{
public:
    static int parseAndValidateSMDCommand(const char* text, cSipCmnSharedMemDebugCommand& cmd);
    static int validateObject(char* token, cSipCmnSharedMemDebugCommand& cmd);
    static int validateAction(char* token, cSipCmnSharedMemDebugCommand& cmd);
    static int validateValue(char* token, cSipCmnSharedMemDebugCommand& cmd);
};
