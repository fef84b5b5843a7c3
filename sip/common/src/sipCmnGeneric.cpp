// Thread registry, per-thread parser contexts and the library's start-up.
#include "sipCmnGeneric.h"

#include "nbase.h"
#include "sipCmnTrace.h"

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Gives threads small numbers, sets up a parser context per thread slot, reads processor and
// memory totals, and parses a shared-memory debug command. A thread's number is its position in
// thread_ids plus one; sip_pthread_set and sip_pthread_self both append there, holding
// adding_thread_lock and growing last_thread after the entry is written. initNbbCtxForThread
// publishes its block in nbbThreadCtxTable with the same release ordering. The debug parser splits
// a text into at most three tokens and passes each to its own validator, and the validators fill
// one shared command structure.
pthread_t thread_ids[SIP_MAX_THREADS];
int last_thread = 0;
pthread_mutex_t adding_thread_lock = PTHREAD_MUTEX_INITIALIZER;
void* nbbThreadCtxTable[WIB_SPI__NUM_THREADS];
// Unlike adding_thread_lock it has no initializer, so sipCmnLibraryInit must run before the first
// lock.
pthread_mutex_t FqdnMapMutex;

namespace
{
const char* const MEM_MANAGEMENT_DEBUG_OBJECTS =
    "CONTEXT,DIALOG,TOGGLEAPP,KEYSETAPP,SUBSCRIPTION,CALLPICKUP,EPINFO";
const char* const MEM_MANAGEMENT_DEBUG_GENERIC_ACTIONS = "CONSUME,FREE";
const char* const MEM_MANAGEMENT_DEBUG_SPECIFIC_ACTIONS = "ERASESUBSCRIPTION,ERASEDIALOG,FREEIDX";
const char* const MEM_MANAGEMENT_DEBUG_VALUE_KEYWORDS = "ALL,CONSUMED";

// Entries are only appended, and an entry is written before last_thread
// grows, so readers may scan up to last_thread without the lock.
int registeredCount()
{
    // The acquire load pairs with the release store in publishCount: a caller that reads n also
    // sees entries 0 to n-1 fully written.
    return __atomic_load_n(&last_thread, __ATOMIC_ACQUIRE);
}

// The caller must hold adding_thread_lock and must already have stored thread_ids[n - 1];
// otherwise a scan without the lock could read an unset entry.
void publishCount(int n)
{
    __atomic_store_n(&last_thread, n, __ATOMIC_RELEASE);
}

bool startsWith(const char* text, const char* prefix)
{
    // This is a prefix test, not equality: "CONSUMED" starts with "CONSUME", so callers must order
    // their tests with care.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

void init_adding_thread_mutex()
{
    pthread_mutex_init(&adding_thread_lock, nullptr);
}

// Returns the thread's number, counted from 1. A tid that is already registered gets its old
// number again, and 0 means that the table is full.
int sip_pthread_set(unsigned long tid)
{
    pthread_mutex_lock(&adding_thread_lock);
    const int n = registeredCount();
    for (int p = 0; p < n; ++p)
    {
        if (thread_ids[p] == static_cast<pthread_t>(tid))
        {
            pthread_mutex_unlock(&adding_thread_lock);
            return p + 1;
        }
    }
    if (n >= SIP_MAX_THREADS)
    {
        pthread_mutex_unlock(&adding_thread_lock);
        SIPCMN_TRACE(SIPCMN_TRC_ERROR, "MAX number of threads exceeded for process");
        return 0;
    }
    // The trace shows the index n, the caller gets n + 1: the first thread is traced as 0 and
    // numbered 1.
    SIPCMN_TRACE(SIPCMN_TRC_INFO, "Adding thread %lu to %d", tid, n);
    thread_ids[n] = static_cast<pthread_t>(tid);
    publishCount(n + 1);
    pthread_mutex_unlock(&adding_thread_lock);
    return n + 1;
}

// Returns the number of the calling thread and registers it on its first call. Later calls find
// the entry in the scan without the lock, so the mutex is needed only when that scan fails.
unsigned long sip_pthread_self()
{
    const pthread_t self = pthread_self();
    const int seen = registeredCount();
    for (int p = 0; p < seen; ++p)
        if (pthread_equal(thread_ids[p], self))
            return static_cast<unsigned long>(p + 1);

    pthread_mutex_lock(&adding_thread_lock);
    const int n = registeredCount();
    // The count may have grown before the lock was taken, and sip_pthread_set may have added this
    // very thread. Entries below seen were checked already and do not change: with seen 3 and n 5,
    // only 3 and 4 are compared.
    for (int p = seen; p < n; ++p)
    {
        if (pthread_equal(thread_ids[p], self))
        {
            pthread_mutex_unlock(&adding_thread_lock);
            return static_cast<unsigned long>(p + 1);
        }
    }
    if (n >= SIP_MAX_THREADS)
    {
        pthread_mutex_unlock(&adding_thread_lock);
        std::fprintf(stderr, "MAX number of threads exceeded for process\n");
        // A full table ends the process here, whereas sip_pthread_set reports it to its caller
        // with 0.
        std::exit(1);
    }
    SIPCMN_TRACE(SIPCMN_TRC_INFO, "Adding thread %lu to %d", static_cast<unsigned long>(self), n);
    thread_ids[n] = self;
    publishCount(n + 1);
    pthread_mutex_unlock(&adding_thread_lock);
    return static_cast<unsigned long>(n + 1);
}

void initNbbCtxForThread(int index)
{
    SIPCMN_TRACE(SIPCMN_TRC_INFO, "initNbbCtxForThread, thread id: %d", index);
    // Valid slots run from 0 to WIB_SPI__NUM_THREADS - 1; the check must come before the table is
    // indexed.
    if (index < 0 || index >= WIB_SPI__NUM_THREADS)
    {
        SIPCMN_TRACE(SIPCMN_TRC_ERROR, "thread id (%d) exceeding WIB_SPI__NUM_THREADS (%d)", index,
                     WIB_SPI__NUM_THREADS);
        return;
    }
    // The block starts zeroed. If the allocation fails, the table slot keeps its former value.
    void* block = std::calloc(1, NBB_THREAD_GLOBAL_DATA_SIZE);
    if (block == nullptr)
        return;
    // Initialise first, publish last: whoever loads the table entry with acquire ordering then
    // sees a finished block.
    nbb_init_thread_global_data(block);
    nbb_set_context(0, block);
    // A context is never freed: records of parsed messages may refer to it
    // for the life of the process.
    __atomic_store_n(&nbbThreadCtxTable[index], block, __ATOMIC_RELEASE);
}

// Returns 0 on success, otherwise the error number of pthread_mutex_init.
int sipCmnLibraryInit()
{
    return pthread_mutex_init(&FqdnMapMutex, nullptr);
}

// Counts the lines that begin with "processor". A file that cannot be opened gives 0, the same
// result as a file without such lines.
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
        // A line of 300 characters, newline included, arrives as pieces of 127, 127 and 46. Only
        // the first may count, so the flag turns true again only after a piece that ends in a
        // newline.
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
    // The kernel gives totalram in units of mem_unit bytes, so 4194304 units of 4096 make
    // 17179869184 bytes. Both factors are widened first to multiply in 64 bits.
    return static_cast<int64_t>(si.totalram) * static_cast<int64_t>(si.mem_unit);
}

int cSipCmnSharedMemDebug::validateObject(char* token, cSipCmnSharedMemDebugCommand& cmd)
{
    if (std::strstr(MEM_MANAGEMENT_DEBUG_OBJECTS, token) == nullptr)
    {
        SIPCMN_TRACE(SIPCMN_TRC_INFO, "Command_Object: %s is INVALID.", token);
        return 1;
    }
    // The position in this array fixes the object code: CONTEXT is 1, DIALOG 2, EPINFO 7.
    // Reordering the names changes the codes, and the loop bound below must match their number.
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
    // Both codes are cleared first, so at most one of them is non-zero afterwards.
    cmd.genericAction = 0;
    cmd.specificAction = 0;
    // FREEIDX must be tested before FREE, because it also starts with "FREE" and would otherwise
    // become generic action 2 instead of specific action 3.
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

// Does not reject a token: text not found in the keyword list is read as a decimal number. For a
// keyword, cmd.value keeps what it held before.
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

// Returns 0 when the command is accepted and 1 when it is not. On 1, cmd may be partly filled,
// since a valid object is stored before a bad action is noticed.
int cSipCmnSharedMemDebug::parseAndValidateSMDCommand(const char* text,
                                                      cSipCmnSharedMemDebugCommand& cmd)
{
    if (text == nullptr || *text == '\0')
        return 1;
    // strtok_r writes into its input, hence the copy. At most 36 characters are used, and strncpy
    // adds no terminator when the text fills them, so it is set by hand.
    char copy[37];
    std::strncpy(copy, text, 36);
    copy[36] = '\0';

    // The first token ends at the first '-', later ones at any of " ,.-".
    char* tokens[3] = {nullptr, nullptr, nullptr};
    // "DIALOG-FREEIDX-12" splits into DIALOG, FREEIDX and 12, which gives object 2, specific
    // action 3 and value 12.
    char* save = nullptr;
    tokens[0] = strtok_r(copy, "-", &save);
    tokens[1] = strtok_r(nullptr, " ,.-", &save);
    tokens[2] = strtok_r(nullptr, " ,.-", &save);

    int validated = 0;
    for (int i = 0; i < 3; ++i)
    {
        // Missing trailing tokens are allowed; the fields they would set stay as the caller left
        // them.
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
    // A text made only of separators, such as "---", yields no token and is rejected here.
    return validated == 0 ? 1 : 0;
}
