// shm_mutex_*: the cross-process mutex calls over cSemaphore.
#include "sipMutex.h"

#include "OpLog.h"
#include "sipCmnTraceAt.h"
#include "sipSem.h"

#include <cstring>
#include <string>

namespace
{
const char* const SRC = "sipMutex";

int reportFailure(const char* what)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Failed to %s %s - error %d", what, "semaphore", 0);
    OpLogReport(SRC, __LINE__, 29, 3, 0x270029, "Failed to %s %s - error %d", what, "semaphore", 0);
    return -1;
}
} // namespace

int shm_mutex_init(cSemaphore* sem, int key)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "shm_mutex_init: Call to init mutex with key 0x08x(%d)", key);
    if (sem == nullptr)
        return -1;
    return sem->sem_attach(key);
}

int shm_mutex_init(cSemaphore* sem, const char* name, int id)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "shm_mutex_init");
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "shm_mutex_init: Call to init mutex with FN='%s', index=%d",
                    name != nullptr ? name : "", id);
    if (name == nullptr || *name == '\0')
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "No file path specified to determine semaphore key");
        return -1;
    }
    const std::string path = sipSemDirPath() + name;
    // The names are the library's own lock names, always bare file names: a
    // name that would leave the semaphore directory is refused. The bare name
    // is handed on, so the object keeps it short and finds the file again in
    // the directory when it must re-attach.
    if (sem == nullptr || std::strchr(name, '/') != nullptr || std::strlen(name) >= sizeof(sem->m_path) ||
        sem->sem_attach(name, id) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Unable to create semaphore using file path '%s' and id = 1",
                        path.c_str());
        return -1;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "shm_mutex_init");
    return 0;
}

int shm_mutex_lock(cSemaphore* sem, int line)
{
    (void)line;
    if (sem == nullptr || sem->writeLock() < 0)
        return reportFailure("lock");
    return 0;
}

int shm_mutex_unlock(cSemaphore* sem, int line)
{
    (void)line;
    if (sem == nullptr || sem->writeUnlock() < 0)
        return reportFailure("unlock");
    return 0;
}
