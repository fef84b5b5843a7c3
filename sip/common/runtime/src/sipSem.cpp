// cSemaphore over a System V set of three semaphores (value, process count,
// set-up lock) and a lock page holding a robust process-shared mutex, with
// the process-wide maps of the sets and pages this process has open.
#include "sipSem.h"

#include "OpLog.h"
#include "OpSpinLock.h"
#include "VytPaths.h"
#include "sipCmnTraceAt.h"
#include "sipShmKey.h"

#include "sipCmnControl.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const SRC = "sipSem";

// Owner and group only: the processes of a node run under one account, and
// nobody else may take or break the node's locks.
constexpr int SEM_MODE = 0660;
// Semaphore 1 while no process has the set open.
constexpr int MAX_PROC_COUNT = 10000;
constexpr int LOCK_TRIES = 9;

union uSemun
{
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

// Operation tables; U = SEM_UNDO. op_lock and op_unlock take and release
// the set-up lock.
sembuf op_lock[] = {{2, 0, 0}, {2, 1, SEM_UNDO}};           // wait for free, take (U)
sembuf op_endcreate[] = {{1, -1, SEM_UNDO}, {2, -1, SEM_UNDO}};  // count this process, free
sembuf op_open[] = {{1, -1, SEM_UNDO}};                     // count this process
sembuf op_close[] = {{2, 0, 0}, {2, 1, SEM_UNDO}, {1, 1, SEM_UNDO}};  // take, uncount
sembuf op_unlock[] = {{2, -1, SEM_UNDO}};
sembuf op_0rwait[] = {{0, 0, 0}};                           // wait for value 0

std::atomic<tSipSemopFn> gSemopFn{nullptr};

int callSemop(int id, sembuf* ops, std::size_t n)
{
    const tSipSemopFn fn = gSemopFn.load(std::memory_order_acquire);
    return fn != nullptr ? fn(id, ops, n) : ::semop(id, ops, n);
}

template <std::size_t N>
int semopTable(int id, sembuf (&ops)[N])
{
    sembuf copy[N];
    std::memcpy(copy, ops, sizeof(copy));
    return callSemop(id, copy, N);
}

// Consecutive lock failures that make the failure severe.
constexpr int SEVERE_ATTEMPTS = 4;

// Sets this process has open: key to set id, with the object that opened it
// and its process. Only that object closes the set when it is destroyed:
// another object of the key only found it in the map (a process opens a key
// once), and a child of fork() inherits the map but not its parent's count.
// Attach and close run at start and shut-down, writeLock changes it after a
// set was removed; the guard keeps concurrent attaches of different objects
// apart. The map outlives every object: objects of static storage close
// their sets when the process ends.
struct sAttachEntry
{
    int m_id;
    const void* m_opener;
    pid_t m_process;
};
std::mutex gMapMutex;
std::map<int, sAttachEntry>& attachMap()
{
    static auto* s_map = new std::map<int, sAttachEntry>();
    return *s_map;
}

bool mapFind(int key, int& id)
{
    std::lock_guard<std::mutex> g(gMapMutex);
    auto it = attachMap().find(key);
    if (it == attachMap().end())
        return false;
    id = it->second.m_id;
    return true;
}
// The key's set is the one that this object opened in this process.
bool mapOpenedBy(int key, int id, const void* object)
{
    std::lock_guard<std::mutex> g(gMapMutex);
    auto it = attachMap().find(key);
    return it != attachMap().end() && it->second.m_id == id && it->second.m_opener == object &&
           it->second.m_process == ::getpid();
}
bool mapEmpty()
{
    std::lock_guard<std::mutex> g(gMapMutex);
    return attachMap().empty();
}
void mapSet(int key, int id, const void* opener)
{
    std::lock_guard<std::mutex> g(gMapMutex);
    attachMap()[key] = sAttachEntry{id, opener, ::getpid()};
}
void mapErase(int key)
{
    std::lock_guard<std::mutex> g(gMapMutex);
    attachMap().erase(key);
}

// The lock of a key: a robust process-shared mutex in a shared-memory object
// of its own, made and initialised under the set-up lock of the set.
struct sLockPage
{
    std::atomic<uint32_t> m_magic;
    std::atomic<uint32_t> m_removed;   // the set was removed: attach afresh
    std::atomic<uint32_t> m_readers;   // semaphore 0 was raised: the lock waits for it
    uint32_t m_spare;
    pthread_mutex_t m_mutex;
};
constexpr uint32_t PAGE_MAGIC = 0x5349504Cu;

std::atomic<tSipLockFaultFn> gLockFaultFn{nullptr};

// Name of the lock page of a key; the user id keeps two accounts apart.
std::string pageName(int key)
{
    char name[64];
    std::snprintf(name, sizeof(name), "/sipsem.%u.%08x", static_cast<unsigned>(::getuid()), static_cast<unsigned>(key));
    return name;
}

bool initPage(sLockPage* page)
{
    pthread_mutexattr_t attr;
    if (::pthread_mutexattr_init(&attr) != 0)
        return false;
    const bool ok = ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
                    ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                    ::pthread_mutex_init(&page->m_mutex, &attr) == 0;
    ::pthread_mutexattr_destroy(&attr);
    if (!ok)
        return false;
    page->m_removed.store(0, std::memory_order_relaxed);
    page->m_readers.store(0, std::memory_order_relaxed);
    page->m_magic.store(PAGE_MAGIC, std::memory_order_release);
    return true;
}

// Maps the lock page of a key, making it when missing; fresh (no process has
// the set open) initialises the mutex again, whatever an ended run left in
// it. The caller holds the set-up lock. Null with errno on failure.
sLockPage* mapPage(int key, bool fresh)
{
    const std::string name = pageName(key);
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, SEM_MODE);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    bool ok = ::fchmod(fd, SEM_MODE) == 0 && ::fstat(fd, &st) == 0;
    if (ok && st.st_size < static_cast<off_t>(sizeof(sLockPage)))
    {
        ok = ::ftruncate(fd, sizeof(sLockPage)) == 0;
        fresh = true;
    }
    void* p = ok ? ::mmap(nullptr, sizeof(sLockPage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    const int err = errno;
    ::close(fd);
    if (p == MAP_FAILED)
    {
        errno = err;
        return nullptr;
    }
    auto* page = static_cast<sLockPage*>(p);
    if ((fresh || page->m_magic.load(std::memory_order_acquire) != PAGE_MAGIC) && !initPage(page))
    {
        ::munmap(p, sizeof(sLockPage));
        errno = EINVAL;
        return nullptr;
    }
    return page;
}

// Lock pages this process has mapped, by key: open addressing without
// removal, so that a lock finds its page without taking a mutex. Pages stay
// mapped for the life of the process (a thread may still wait on a page that
// another thread replaced after the set was removed).
struct sPageSlot
{
    std::atomic<int> m_key{0};
    std::atomic<sLockPage*> m_page{nullptr};
};
constexpr int PAGE_SLOT_BITS = 12;
constexpr std::size_t PAGE_SLOTS = std::size_t{1} << PAGE_SLOT_BITS;
sPageSlot gPages[PAGE_SLOTS];

std::size_t firstSlot(int key)
{
    return (static_cast<uint32_t>(key) * 2654435761u) >> (32 - PAGE_SLOT_BITS);
}

sLockPage* findPage(int key)
{
    std::size_t s = firstSlot(key);
    for (std::size_t i = 0; i < PAGE_SLOTS; ++i, s = (s + 1) % PAGE_SLOTS)
    {
        const int k = gPages[s].m_key.load(std::memory_order_acquire);
        if (k == key)
            return gPages[s].m_page.load(std::memory_order_acquire);
        if (k == 0)
            return nullptr;
    }
    return nullptr;
}

// Files (or forgets, with null) the page of a key; false when the table is full.
bool storePage(int key, sLockPage* page)
{
    static std::mutex s_mutex;
    std::lock_guard<std::mutex> g(s_mutex);
    std::size_t s = firstSlot(key);
    for (std::size_t i = 0; i < PAGE_SLOTS; ++i, s = (s + 1) % PAGE_SLOTS)
    {
        const int k = gPages[s].m_key.load(std::memory_order_relaxed);
        if (k != key && k != 0)
            continue;
        gPages[s].m_page.store(page, std::memory_order_release);
        if (k == 0)
            gPages[s].m_key.store(key, std::memory_order_release);
        return true;
    }
    return false;
}

// Maps and files the page of a set another process made, under the set's
// set-up lock: the page, or null with errno.
sLockPage* openPage(int id, int key)
{
    if (semopTable(id, op_lock) != 0)
        return nullptr;
    sLockPage* page = mapPage(key, false);
    const int err = errno;
    semopTable(id, op_unlock);
    if (page != nullptr && !storePage(key, page))
    {
        errno = ENOSPC;
        return nullptr;
    }
    errno = err;
    return page;
}

// Takes the mutex of a page: 0 or an error number. A holder that ended left
// it "owner dead": the data it guards is as that holder left it, as when undo
// released a semaphore, so the lock is made consistent and taken.
int takeMutex(sLockPage* page, int key)
{
    const tSipLockFaultFn fault = gLockFaultFn.load(std::memory_order_acquire);
    if (fault != nullptr)
    {
        const int err = fault();
        if (err != 0)
            return err;
    }
    // Held for a look-up or an insert: a few tries before sleeping spare
    // both sides the kernel while two threads meet on a table.
    int rc = EBUSY;
    if (!opSpinTry([&] { return (rc = ::pthread_mutex_trylock(&page->m_mutex)) != EBUSY; }))
        rc = ::pthread_mutex_lock(&page->m_mutex);
    if (rc == EOWNERDEAD)
    {
        rc = ::pthread_mutex_consistent(&page->m_mutex);
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "Lock of key 0x%x taken over from a holder that ended", key);
    }
    return rc;
}

// The entry and exit lines (flag 4) that frame every operation of the set:
// the exit line is written on each way out.
class cSemTraceFrame
{
public:
    explicit cSemTraceFrame(const char* name) : m_name(name)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", m_name);
    }
    ~cSemTraceFrame() { SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", m_name); }
    cSemTraceFrame(const cSemTraceFrame&) = delete;
    cSemTraceFrame& operator=(const cSemTraceFrame&) = delete;

private:
    const char* m_name;
};

std::mutex gDirMutex;
std::string gSemDir;

std::string withSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// Creates the directory of a key file (and its parents) when missing.
bool makeParentDirs(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    const std::string dir = file.substr(0, slash);
    for (std::size_t pos = 1; pos <= dir.size(); ++pos)
    {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        const std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0750) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}
} // namespace

void sipSetSemopFn(tSipSemopFn fn)
{
    gSemopFn.store(fn, std::memory_order_release);
}

void sipSetLockFaultFn(tSipLockFaultFn fn)
{
    gLockFaultFn.store(fn, std::memory_order_release);
}

int sipSemLockState(int key)
{
    sLockPage* page = findPage(key);
    if (page == nullptr)
        return -1;
    const int rc = ::pthread_mutex_trylock(&page->m_mutex);
    if (rc == EOWNERDEAD)
        ::pthread_mutex_consistent(&page->m_mutex);
    else if (rc != 0)
        return 1;
    ::pthread_mutex_unlock(&page->m_mutex);
    return 0;
}

void sipSemRemoveLockPage(int key)
{
    sLockPage* page = findPage(key);
    if (page != nullptr)
        page->m_removed.store(1, std::memory_order_release);
    storePage(key, nullptr);
    ::shm_unlink(pageName(key).c_str());
}

std::string sipSemDirPath()
{
    std::lock_guard<std::mutex> g(gDirMutex);
    if (gSemDir.empty())
        return withSlash(vyt::nodeDir() + "/etc/.semaphores");
    return gSemDir;
}

void sipSetSemDirPath(const std::string& dir)
{
    std::lock_guard<std::mutex> g(gDirMutex);
    gSemDir = dir.empty() ? std::string() : withSlash(dir);
}

cSemaphore::~cSemaphore()
{
    // Only the object that opened the set closes it; one that never
    // attached, found the set open already, or whose set was closed leaves
    // it alone.
    if (m_key != 0 && m_key != -1 && mapOpenedBy(m_key, m_id, this))
        sem_close();
}

void cSemaphore::setReason(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(m_reason, sizeof(m_reason), format, ap);
    va_end(ap);
}

int cSemaphore::sem_attach(const char* path, int index)
{
    const cSemTraceFrame frame("cSemaphore::sem_attach");
    const char* given = path != nullptr ? path : "";
    // A bare name lies in the semaphore directory; a path with a '/' is used as it is.
    const std::string file = std::strchr(given, '/') != nullptr ? std::string(given) : sipSemDirPath() + given;
    std::snprintf(m_path, sizeof(m_path), "%s", given);

    if (::access(file.c_str(), F_OK) != 0)
    {
        int fd = -1;
        if (makeParentDirs(file))
            fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0640);
        if (fd < 0)
        {
            m_result = -1;
            setReason("Cannot open/create sempahore key file '%s' - errno = %d", file.c_str(), errno);
            return -1;
        }
        ::close(fd);
    }

    m_ftokId = index;
    const int key = sipGetShmKey(index);
    if (key == -1)
    {
        m_result = -1;
        setReason("Failed to get key errno = %d, fp = '%s'\n", errno, file.c_str());
        return -1;
    }
    if (key == m_key && sem_open() >= 0)
        return 0;
    m_key = key;
    m_id = sem_create(key, 0);
    return m_id >= 0 ? 0 : -1;
}

int cSemaphore::sem_attach(int key)
{
    const cSemTraceFrame frame("cSemaphore::sem_attach");
    // Only 0 (IPC_PRIVATE) and -1 (no key) are invalid: the keys of the SIP
    // processes, 0xC05xxxxx, are negative as int32.
    if (key == 0 || key == -1)
    {
        m_result = -1;
        setReason("Invalid key 0x%08x(%d) specified in call to sem_attach\n", key, key);
        return -1;
    }
    if (key == m_key)
    {
        const int id = sem_open();
        if (id >= 0)
            return id;
    }
    m_key = key;
    m_id = sem_create(key, 0);
    if (m_id < 0)
    {
        m_result = -1;
        setReason("Unable to create/open semaphore with key 0x%08x(%d)\n", key, key);
        return -1;
    }
    return m_id;
}

int cSemaphore::sem_create(int key, int initialValue)
{
    const cSemTraceFrame frame("cSemaphore::sem_create");
    int id = -1;
    if (mapFind(key, id))
        return id;
    if (key == 0 || key == -1)
        return -1;
    m_result = 0;
    m_reason[0] = '\0';

    for (;;)
    {
        id = ::semget(key, 3, IPC_CREAT | SEM_MODE);
        if (id < 0)
            return -1;
        if (semopTable(id, op_lock) == 0)
            break;
        // Removed between get and lock: start again.
        if (errno == EINVAL || errno == EIDRM || errno == EINTR)
            continue;
        m_result = -1;
        setReason("cSemaphore::sem_create: Can't lock semaphore with key = 0x%08x(%d)\n", key, key);
        return -1;
    }

    // The lock taken above carries undo: every failure below releases it at
    // the latest when the process ends.
    const int count = ::semctl(id, 1, GETVAL);
    if (count < 0)
    {
        m_result = -1;
        setReason("cSemaphore::sem_create: Can't get value of semaphore with key 0x%08x(%d), id 0x%08x(%d)\n", key,
                  key, id, id);
        return -1;
    }
    if (count == 0)
    {
        uSemun arg{};
        arg.val = initialValue;
        if (::semctl(id, 0, SETVAL, arg) < 0)
        {
            m_result = -1;
            setReason("cSemaphore::sem_create: Can't SETVAL[0] for semaphore with key 0x%08x(%d), id 0x%08x(%d)\n",
                      key, key, id, id);
            return -1;
        }
        arg.val = MAX_PROC_COUNT;
        if (::semctl(id, 1, SETVAL, arg) < 0)
        {
            m_result = -1;
            setReason("cSemaphore::sem_create: Can't SETVAL[1] for semaphore with key 0x%08x(%d), id 0x%08x(%d)\n",
                      key, key, id, id);
            return -1;
        }
    }
    sLockPage* page = mapPage(key, count == 0);
    if (page == nullptr || !storePage(key, page))
    {
        m_result = -1;
        setReason("cSemaphore::sem_create: Can't map the lock of semaphore with key 0x%08x(%d) - errno = %d\n", key,
                  key, errno);
        semopTable(id, op_unlock);
        return -1;
    }
    if (semopTable(id, op_endcreate) != 0)
    {
        m_result = -1;
        setReason("cSemaphore::sem_create: Can't end create semaphore with key = 0x%08x(%d)\n", key, key);
        return -1;
    }
    mapSet(key, id, this);
    m_id = id;
    return id;
}

int cSemaphore::sem_open()
{
    const cSemTraceFrame frame("cSemaphore::sem_open");
    if (m_key == 0 || m_key == -1)
        return -1;
    const int id = ::semget(m_key, 3, 0);
    if (id < 0)
        return -1;
    if (mapEmpty())
    {
        m_result = -1;
        setReason("Map empty\n");
        return -1;
    }
    int known = -1;
    if (mapFind(m_key, known))
        return known;
    if (semopTable(id, op_open) != 0)
    {
        m_result = -1;
        setReason("Can't open semaphore\n");
        return -1;
    }
    if (findPage(m_key) == nullptr && openPage(id, m_key) == nullptr)
    {
        m_result = -1;
        setReason("Can't map the lock of semaphore - errno = %d\n", errno);
        semopTable(id, op_close);
        semopTable(id, op_unlock);
        return -1;
    }
    mapSet(m_key, id, this);
    return id;
}

void cSemaphore::sem_close()
{
    const cSemTraceFrame frame("cSemaphore::sem_close");
    int id = -1;
    if (!mapFind(m_key, id))
    {
        m_result = -1;
        setReason("Not closing semaphore since not attached to it, key=0x%08x(%d), id=0x%08x(%d), path=%s\n", m_key,
                  m_key, m_id, m_id, m_path);
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "%s", m_reason);
        return;
    }
    if (semopTable(id, op_close) != 0)
    {
        m_result = -1;
        setReason("Can't semop\n");
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "sem_close Cant't semop\n");
        return;
    }
    const int count = ::semctl(id, 1, GETVAL);
    if (count < 0)
    {
        m_result = -1;
        setReason("Can't GETVAL\n");
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "sem_close Cant't GETVAL\n");
        return;
    }
    if (count > MAX_PROC_COUNT)
    {
        m_result = -1;
        setReason("sem[1] > MAXPROCCOUNT\n");
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "sem_close sem[1] > MAXPROCCOUNT\n");
        return;
    }
    if (count == MAX_PROC_COUNT)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "sem_close calling sem_rm MAXPROCCOUNT\n");
        m_id = id;
        sem_rm();
        mapErase(m_key);
        return;
    }
    if (semopTable(id, op_unlock) != 0)
    {
        m_result = -1;
        setReason("Can't unlock\n");
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "sem_close Can't unlock\n");
    }
    mapErase(m_key);
}

void cSemaphore::sem_rm()
{
    const cSemTraceFrame frame("cSemaphore::sem_rm");
    // Processes that still use the lock see the mark at their next lock and
    // attach afresh, as they did when a semaphore operation failed on the
    // removed set.
    sipSemRemoveLockPage(m_key);
    if (::semctl(m_id, 0, IPC_RMID) != 0)
    {
        m_result = -1;
        setReason("Can't remove semaphore: key=0x%08x(%d), id=0x%08x(%d), path=%s\n", m_key, m_key, m_id, m_id,
                  m_path);
    }
}

int cSemaphore::writeLock()
{
    const cSemTraceFrame frame("cSemaphore::writeLock");
    // Never attached: m_id is no set of ours (0 may well be somebody else's).
    if (m_key == 0 || m_key == -1)
        return -1;
    sLockPage* page = nullptr;
    for (int attempt = 0; attempt < LOCK_TRIES && page == nullptr; ++attempt)
    {
        sLockPage* p = findPage(m_key);
        // Attached by another process only (the object lies in a segment):
        // this process maps the page of the set first.
        int err = 0;
        if (p == nullptr && (p = openPage(m_id, m_key)) == nullptr)
            err = errno;
        if (err == 0)
            err = takeMutex(p, m_key);
        if (err == 0 && p->m_removed.load(std::memory_order_acquire) == 0)
        {
            page = p;
            break;
        }
        if (err == 0)
        {
            // The set was removed while this process waited.
            ::pthread_mutex_unlock(&p->m_mutex);
            err = EIDRM;
        }
        m_result = -1;
        setReason("Unable to LOCK semaphore, attempt=%d, key=0x%x, id=%d, errno=%d:\n%s\n", m_attempt, m_key, m_id,
                  err, semopErrText(err));
        if (err == EINTR)
            continue;
        logSemOpFailure("write-lock", __LINE__, m_attempt, m_key, m_id, err, semopErrText(err));
        if (++m_attempt > SEVERE_ATTEMPTS)
            severeFailure();
        if (err != EIDRM && err != EINVAL)
            return -1;
        // The set was removed under us: attach (and create) it again.
        mapErase(m_key);
        storePage(m_key, nullptr);
        char path[sizeof(m_path)];
        std::memcpy(path, m_path, sizeof(path));
        path[sizeof(path) - 1] = '\0';
        if ((path[0] != '\0' ? sem_attach(path, m_ftokId) : (sem_attach(m_key) >= 0 ? 0 : -1)) != 0)
            return -1;
    }
    if (page == nullptr)
        return -1;
    // Semaphore 0 is only waited for once sem_op has raised it on this set.
    if (page->m_readers.load(std::memory_order_acquire) != 0 && semopTable(m_id, op_0rwait) != 0)
    {
        const int err = errno;
        m_result = -1;
        setReason("Unable to 0 READER WAIT semaphore, attempt=%d, key=0x%x, id=%d, errno=%d:\n%s\n", m_attempt, m_key,
                  m_id, err, semopErrText(err));
        logSemOpFailure("reader-wait", __LINE__, m_attempt, m_key, m_id, err, semopErrText(err));
        if (++m_attempt > SEVERE_ATTEMPTS)
            severeFailure();
        // The caller sees a failed lock and will not unlock: give the lock
        // back now, or every other thread and process would wait forever.
        ::pthread_mutex_unlock(&page->m_mutex);
        return -1;
    }
    if (m_attempt != 0)
        m_attempt = 0;
    return 0;
}

void cSemaphore::severeFailure()
{
    OpLogReport(SRC, __LINE__, 29, 0, 0x27157C, "Shutting Down: %s",
                "uagate detected a severe problem - will try to restart");
    if (sipCmnControl.isUagateAutoRecovery())
        std::abort();
    OpLogReport(SRC, __LINE__, 29, 0, 0x27157C, "Shutting Down: %s",
                "uagate didn't restart because Auto Recovery is disabled");
}

int cSemaphore::sem_op(int id, int value)
{
    const cSemTraceFrame frame("cSemaphore::sem_op");
    if (value == 0)
    {
        m_result = -1;
        setReason("Can't have value == 0\n");
        return -1;
    }
    // From now on every lock of the set waits for semaphore 0 to be 0.
    if (value > 0)
    {
        sLockPage* page = findPage(m_key);
        if (page != nullptr)
            page->m_readers.store(1, std::memory_order_release);
    }
    sembuf op[1] = {{0, static_cast<short>(value), SEM_UNDO}};
    const int rc = callSemop(id, op, 1);
    if (rc != 0)
    {
        m_result = -1;
        setReason("semop error\n");
        return -1;
    }
    return rc;
}

const char* cSemaphore::semopErrText()
{
    return semopErrText(errno);
}

const char* cSemaphore::semopErrText(int err)
{
    switch (err)
    {
    case 0: return "No Error";
    case EINTR: return "A signal was received";
    case E2BIG: return "Number of semops is greater than the system-imposed maxmum";
    case EAGAIN: return "Operation would result in suspension of calling process but IPC_NOWAIT is true";
    case EACCES: return "Operation permission is denied to the calling process";
    case EFAULT: return "Illegal 'struct sembuf' pointer (2nd arg to semop)";
    case EINVAL: return "Inavlid sem id or SEM_UNDO limit reached";
    case EFBIG: return "Sem num (3rd arg to semop) is < 0 or >= num sems in set associated with semid";
    case ENOSPC: return "Limit on number of idividual processes requesting SEM_UNDO reached";
    case ERANGE: return "a semval or a semadj value would overflow the system-imposed limit";
    case EIDRM: return "Semid was removed from the system";
    default: return "Unknown error in call to semop";
    }
}

void cSemaphore::logSemOpFailure(const char* name, int line, int attempt, int key, int id, int err, const char* text)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                    "Semaphore %s failed at line %d - attempt:%d, key:0x%x, id:%d, errno:%d,\nerrorTxt: %s", name, line,
                    attempt, key, id, err, text);
    OpLogReport(SRC, line, 29, 3, 0x27003D,
                "Semaphore %s failed at line %d - attempt:%d, key:0x%x, id:%d, errno:%d,\nerrorTxt: %s", name, line,
                attempt, key, id, err, text);
}

void cSemaphore::trace() const
{
    std::printf("SEM: ftok path - %s\n", m_path);
    std::printf("SEM: ftok id   - %d(0x%x)\n", m_ftokId, m_ftokId);
    std::printf("SEM: Key       - 0x%x\n", m_key);
    std::printf("SEM: ID        - %d\n", m_id);
    std::printf("SEM: Result    - %d\n", m_result);
    std::printf("SEM: Reason    - %s\n", m_reason);
}

int cSemaphore::writeUnlock()
{
    const cSemTraceFrame frame("cSemaphore::writeUnlock");
    if (m_key == 0 || m_key == -1)
        return -1;
    sLockPage* page = findPage(m_key);
    const int err = page != nullptr ? ::pthread_mutex_unlock(&page->m_mutex) : EINVAL;
    if (err != 0)
    {
        m_result = -1;
        setReason("Unable to WRITE_UNLOCK semaphore with key=0x%x, id=%d because:\n%s\n", m_key, m_id,
                  err == EPERM ? "The lock is not held by the caller" : semopErrText(err));
        return -1;
    }
    return 0;
}
