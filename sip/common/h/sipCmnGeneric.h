// Thread registry of the SIP libraries and the library's start-up calls.
//
// The SIP code keeps per-thread state in plain arrays indexed by a small
// thread index (1..50) instead of thread-local storage: event lists, timer
// lists and the parser's N-BASE context. Indices are handed out in order of
// registration and never reused.
#pragma once

#include <pthread.h>

#include <cstdint>

// Most threads the registry takes; the 51st is refused.
constexpr int SIP_MAX_THREADS = 50;
// Entries of the per-thread parser context table.
constexpr int WIB_SPI__NUM_THREADS = 100;

extern pthread_t thread_ids[SIP_MAX_THREADS];
extern int last_thread;
extern pthread_mutex_t adding_thread_lock;

// Per-thread N-BASE context of the parser, by thread index.
extern void* nbbThreadCtxTable[WIB_SPI__NUM_THREADS];

// Mutex of the host-name tables (initialised by sipCmnLibraryInit).
extern pthread_mutex_t FqdnMapMutex;

void init_adding_thread_mutex();

// Registers a thread by id; its index (1..50), or 0 when the registry is full.
int sip_pthread_set(unsigned long tid);

// The calling thread's index, registering it first if needed. A 51st thread
// ends the process (exit status 1).
unsigned long sip_pthread_self();

// Creates the parser context of a thread index (0..99) and makes it the
// calling thread's kit context.
void initNbbCtxForThread(int index);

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
