// getDynShm / delDynShm: System V segments of the object pools by type and
// block, serialised through the process-wide "dynShmLock".
#include "sipDynShmUtils.h"

#include "sipCmnTraceAt.h"
#include "sipMutex.h"
#include "sipSem.h"
#include "sipShmKey.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace
{
const char* const SRC = "sipDynShmUtils";

// Trace levels of the shared-memory code.
constexpr unsigned SHM_TRC_ERROR = 0x10;
constexpr unsigned SHM_TRC_INFO = 0x20;

// Owner and group only: the pools hold call data of the node's processes,
// which run under one account.
constexpr int SHM_MODE = 0660;
// Marker of a segment that was just created and is not yet initialised.
constexpr int32_t SHM_JUST_CREATED = -2;
// Blocks per type in the key layout: (type + 1) × 1000 + block.
constexpr int BLOCKS_PER_TYPE = 1000;
constexpr int GLOBAL_LOCK_INDEX = 400;

// The global segment lock, set up by the first getDynShm or delDynShm of the
// process. A failed set-up is tried again on the next call.
std::mutex gShmInitMutex;
cSemaphore* shmLock = nullptr;

bool validTypeAndBlock(int type, int block)
{
    return type >= 0 && type <= DYN_SHM_HOT_DESKING && block >= 0 && block < BLOCKS_PER_TYPE;
}

// Attaches a segment id; null on failure (traced).
void* attachId(int type, int block, int id)
{
    void* p = ::shmat(id, nullptr, 0);
    if (p == reinterpret_cast<void*>(-1))
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "getDynShmEntry %d %d: Cannot attach to SHM id %d: %s", type, block, id,
                        std::strerror(errno));
        return nullptr;
    }
    return p;
}

// The segment of the key exists but is smaller than size: it was made for
// other sizes (the node's limits were changed while it was stopped). Nobody
// maps it: it is removed and made afresh at the new size (the id, its first
// int32 -2). Still mapped by a process of the old sizes: it stays, -1 with
// errno EBUSY (that process has to stop first, or the operator resets the
// store with `uagate -p -R cleanallsharedmemory`).
int replaceSmaller(int type, int block, int key, unsigned long size)
{
    const int old = ::shmget(key, 0, SHM_MODE);
    struct shmid_ds info{};
    if (old < 0 || ::shmctl(old, IPC_STAT, &info) != 0)
        return -1;
    if (info.shm_nattch > 0)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR,
                        "getDynShmEntry %d %d: the segment (key 0x%08x) has %lu bytes, %lu wanted, and %lu processes "
                        "map it: stop them or run 'uagate -p -R cleanallsharedmemory'",
                        type, block, key, static_cast<unsigned long>(info.shm_segsz), size,
                        static_cast<unsigned long>(info.shm_nattch));
        errno = EBUSY;
        return -1;
    }
    if (::shmctl(old, IPC_RMID, nullptr) != 0)
        return -1;
    const int id = ::shmget(key, size, IPC_CREAT | IPC_EXCL | SHM_MODE);
    if (id < 0)
        return -1;
    void* p = ::shmat(id, nullptr, 0);
    if (p == reinterpret_cast<void*>(-1))
        return -1;
    *static_cast<int32_t*>(p) = SHM_JUST_CREATED;
    ::shmdt(p);
    SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO,
                    "getDynShmEntry %d %d: the segment (key 0x%08x) had %lu bytes for other sizes, %lu wanted: made "
                    "afresh",
                    type, block, key, static_cast<unsigned long>(info.shm_segsz), size);
    return id;
}

// The segment operation itself, without the global lock.
void* segmentOp(t_dynShmEnum type, int block, unsigned long size, bool create)
{
    const int key = sipGetShmKey(dynShmKeyIndex(type, block));
    if (create)
    {
        int id = ::shmget(key, size, IPC_CREAT | IPC_EXCL | SHM_MODE);
        if (id >= 0)
        {
            void* p = attachId(type, block, id);
            if (p == nullptr)
                return nullptr;
            *static_cast<int32_t*>(p) = SHM_JUST_CREATED;
            SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "getDynShmEntry %d %d: SHM create: key=0x%08x, id=%d, ptr=%p", type,
                            block, key, id, p);
            return p;
        }
        if (errno != EEXIST)
        {
            SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "getDynShmEntry %d %d: Cannot get SHM id: %s", type, block,
                            std::strerror(errno));
            return nullptr;
        }
    }
    int id = ::shmget(key, size, SHM_MODE);
    if (id < 0 && errno == EINVAL && create)
        id = replaceSmaller(type, block, key, size);
    if (id < 0)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "getDynShmEntry %d %d: Cannot get SHM id: %s", type, block,
                        std::strerror(errno));
        return nullptr;
    }
    void* p = attachId(type, block, id);
    if (p != nullptr)
        SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "getDynShmEntry %d %d: SHM attach: key=0x%08x, id=%d, ptr=%p", type, block,
                        key, id, p);
    return p;
}

// The global lock of the process, created on first use; null when it cannot
// be set up.
cSemaphore* globalLock()
{
    std::lock_guard<std::mutex> g(gShmInitMutex);
    if (shmLock != nullptr)
        return shmLock;
    // No lock is held yet: the lock's own segment is made without it.
    void* p = segmentOp(DYN_SHM_LOCK_SEGMENT, 0, sizeof(cSemaphore), true);
    if (p == nullptr)
        return nullptr;
    auto* sem = static_cast<cSemaphore*>(p);
    if (shm_mutex_init(sem, "dynShmLock", GLOBAL_LOCK_INDEX) != 0)
    {
        ::shmdt(p);
        return nullptr;
    }
    shmLock = sem;
    return shmLock;
}
} // namespace

const char* const dynShmStr[DYN_SHM_NUM_FREE_LIST_TYPES] = {
    "smContext0", "smContext1", "endPointInfo", "callAppl",     "nniAppl",
    "qSigAppl",   "cpuGroup",   "lineApp",      "dialogBase",   "subscription",
    "CCScan",     "keyset",     "toggleApp",    "lConf",        "subscribenotifyAppl",
    "dialogProxy", "overflow",  "SessionTimer", "registrar",    "endPointHost"};

const char* const dynShmAbbr[DYN_SHM_NUM_FREE_LIST_TYPES] = {"C1", "C2", "EI", "CA", "NA", "QA", "CG",
                                                             "LA", "DB", "SB", "CS", "KS", "TG", "LC",
                                                             "SN", "DP", "OV", "ST", "RE", "EH"};

const char* dynShmName(int type)
{
    return (type >= 0 && type < DYN_SHM_NUM_FREE_LIST_TYPES) ? dynShmStr[type] : "unknown";
}

int dynShmKeyIndex(t_dynShmEnum type, int block)
{
    if (type == DYN_SHM_SPECIAL_21)
        return 2;
    if (type == DYN_SHM_LOCK_SEGMENT)
        return 3;
    return (static_cast<int>(type) + 1) * BLOCKS_PER_TYPE + block;
}

int dynShmIdOf(t_dynShmEnum type, int block, unsigned long size)
{
    if (!validTypeAndBlock(type, block))
        return -1;
    return ::shmget(sipGetShmKey(dynShmKeyIndex(type, block)), size, 0);
}

bool dynShmSegmentState(t_dynShmEnum type, int block, unsigned long& bytes, unsigned long& mappers)
{
    if (!validTypeAndBlock(type, block))
        return false;
    const int id = ::shmget(sipGetShmKey(dynShmKeyIndex(type, block)), 0, 0);
    shmid_ds info{};
    if (id < 0 || ::shmctl(id, IPC_STAT, &info) != 0)
        return false;
    bytes = static_cast<unsigned long>(info.shm_segsz);
    mappers = static_cast<unsigned long>(info.shm_nattch);
    return true;
}

const void* getDynShmReadOnly(t_dynShmEnum type, int block, unsigned long size)
{
    const int id = dynShmIdOf(type, block, size);
    return id < 0 ? nullptr : attachDynShmReadOnly(id, type, block);
}

const void* attachDynShmReadOnly(int id, t_dynShmEnum type, int block)
{
    void* p = ::shmat(id, nullptr, SHM_RDONLY);
    if (p == reinterpret_cast<void*>(-1))
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "getDynShmEntry %d %d: Cannot attach to SHM id %d read-only: %s", type,
                        block, id, std::strerror(errno));
        return nullptr;
    }
    return p;
}

void* getDynShm(t_dynShmEnum type, int block, unsigned long size, bool create)
{
    SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "getDynShmEntry: key=-%d, count=%d, size=%d", static_cast<int>(type), block,
                    static_cast<int>(size));
    if (!validTypeAndBlock(type, block))
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "getDynShmEntry %d %d: Cannot get SHM id: %s", static_cast<int>(type),
                        block, "type or block out of range");
        return nullptr;
    }
    cSemaphore* lock = globalLock();
    if (lock == nullptr || shm_mutex_lock(lock, __LINE__) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "Failed to lock");
        return nullptr;
    }
    void* p = segmentOp(type, block, size, create);
    shm_mutex_unlock(lock, __LINE__);
    return p;
}

int delDynShm(t_dynShmEnum type, int block, void* address, int size)
{
    if (!validTypeAndBlock(type, block))
        return -1;
    cSemaphore* lock = globalLock();
    if (lock == nullptr || shm_mutex_lock(lock, __LINE__) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "Failed to lock");
        return -1;
    }
    const int key = sipGetShmKey(dynShmKeyIndex(type, block));
    int result = 0;
    const int id = ::shmget(key, static_cast<size_t>(size < 0 ? 0 : size), 0);
    if (id < 0)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "delDynShmEntry %d %d: Cannot get shm id for key 0x%08d: %s",
                        static_cast<int>(type), block, key, std::strerror(errno));
    }
    else if (::shmdt(address) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "delDynShmEntry %d %d: Cannot detach from SHM: %s", static_cast<int>(type),
                        block, std::strerror(errno));
        result = -1;
    }
    else
    {
        shmid_ds info{};
        if (::shmctl(id, IPC_STAT, &info) != 0)
        {
            SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "delDynShmEntry %d %d: Cannot get SHM info for id %d: %s",
                            static_cast<int>(type), block, id, std::strerror(errno));
            result = -1;
        }
        else if (info.shm_nattch > 0)
        {
            SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "delDynShmEntry %d %d: Cannot delete shm id %d: #attached=%d",
                            static_cast<int>(type), block, id, static_cast<int>(info.shm_nattch));
        }
        else if (::shmctl(id, IPC_RMID, nullptr) != 0)
        {
            SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "delDynShmEntry %d %d: Cannot delete shm id %d: %s",
                            static_cast<int>(type), block, id, std::strerror(errno));
            result = -1;
        }
        else
        {
            SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "delDynShmEntry %d %d: SHM deleted: key=0x%08x, id=%d, ptr=%p",
                            static_cast<int>(type), block, key, id, address);
        }
    }
    shm_mutex_unlock(lock, __LINE__);
    return result;
}
