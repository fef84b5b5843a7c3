// cSemaphore over a System V set of three semaphores (value, process count,
// lock), with the process-wide map of the sets this process has open.
#include "sipSem.h"

#include "OpLog.h"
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
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Implements a lock between processes, with a wait for readers, on System V semaphores. Attaching
// turns a path and index, or a key, into a set id through sem_open or sem_create, which count the
// process in and record the id in gAttachMap. writeLock and writeUnlock then work on m_id, and
// sem_close counts the process out and removes the set when it was the last one. Changes made with
// SEM_UNDO are taken back by the kernel if a process ends without cleaning up. Failures generally
// leave -1 in m_result and a text in m_reason.
const char* const SRC = "sipSem";

// Owner and group only: the processes of a node run under one account, and
// nobody else may take or break the node's locks.
constexpr int SEM_MODE = 0660;
// Semaphore 1 while no process has the set open.
constexpr int MAX_PROC_COUNT = 10000;
// Bounds the attempts of one writeLock call, including those interrupted by a signal.
constexpr int LOCK_TRIES = 9;

// On Linux the program itself must define the union passed as fourth argument to semctl.
union uSemun
{
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

// Operation tables; U = SEM_UNDO.
sembuf op_lock[] = {{2, 0, 0}, {2, 1, SEM_UNDO}};           // wait for free, take (U)
// Semaphore 1 counts down from 10000: with three processes attached it stands at 9997. Counting in
// and freeing the lock happen in one atomic call, so no other process can get the lock in between
// and see this one uncounted.
sembuf op_endcreate[] = {{1, -1, SEM_UNDO}, {2, -1, SEM_UNDO}};  // count this process, free
sembuf op_open[] = {{1, -1, SEM_UNDO}};                     // count this process
// Waits for the lock, takes it and gives the count back in one step. The +1 with undo also cancels
// the adjustment recorded by the earlier -1, so the exit of the process does not count it out
// twice.
sembuf op_close[] = {{2, 0, 0}, {2, 1, SEM_UNDO}, {1, 1, SEM_UNDO}};  // take, uncount
sembuf op_unlock[] = {{2, -1, SEM_UNDO}};
// No undo is needed, as waiting for zero changes nothing.
sembuf op_0rwait[] = {{0, 0, 0}};                           // wait for value 0

std::atomic<tSipSemopFn> gSemopFn{nullptr};

int callSemop(int id, sembuf* ops, std::size_t n)
{
    // Loaded once, so the test and the call use the same pointer even if another thread replaces
    // the function meanwhile.
    const tSipSemopFn fn = gSemopFn.load(std::memory_order_acquire);
    return fn != nullptr ? fn(id, ops, n) : ::semop(id, ops, n);
}

template <std::size_t N>
int semopTable(int id, sembuf (&ops)[N])
{
    // The replaceable function receives a writable array; with a private copy the shared tables
    // stay intact whatever it does.
    sembuf copy[N];
    std::memcpy(copy, ops, sizeof(copy));
    return callSemop(id, copy, N);
}

// Consecutive lock failures that make the failure severe.
constexpr int SEVERE_ATTEMPTS = 4;

// Sets this process has open: key to set id. Attach and close run at start
// and shut-down, writeLock changes it after a set was removed; the guard
// keeps concurrent attaches of different objects apart.
std::mutex gMapMutex;
// Holds one entry per key, not one per object. Several objects with the same key share it, and the
// first sem_close among them erases it.
std::map<int, int> gAttachMap;

// Leaves id untouched when the key is unknown.
bool mapFind(int key, int& id)
{
    std::lock_guard<std::mutex> g(gMapMutex);
    auto it = gAttachMap.find(key);
    if (it == gAttachMap.end())
        return false;
    id = it->second;
    return true;
}
bool mapEmpty()
{
    std::lock_guard<std::mutex> g(gMapMutex);
    return gAttachMap.empty();
}
void mapSet(int key, int id)
{
    std::lock_guard<std::mutex> g(gMapMutex);
    gAttachMap[key] = id;
}
void mapErase(int key)
{
    std::lock_guard<std::mutex> g(gMapMutex);
    gAttachMap.erase(key);
}

std::mutex gDirMutex;
// Empty means the default directory below the node directory; otherwise the path is stored with
// its closing slash.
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
    // Creates the levels from the top down: for "/a/b/key" it makes "/a" and then "/a/b". Starting
    // at 1 skips the leading slash, which would give an empty name.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos)
    {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        const std::string part = dir.substr(0, pos);
        // An existing entry is no error, which also covers another process creating the same
        // directory at this moment.
        if (::mkdir(part.c_str(), 0750) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}
} // namespace

// Passing null brings back the system's semop.
void sipSetSemopFn(tSipSemopFn fn)
{
    gSemopFn.store(fn, std::memory_order_release);
}

std::string sipSemDirPath()
{
    std::lock_guard<std::mutex> g(gDirMutex);
    if (gSemDir.empty())
        return withSlash(vyt::nodeDir() + "/etc/.semaphores");
    return gSemDir;
}

// An empty dir returns to the default, which sipSemDirPath then works out at each call.
void sipSetSemDirPath(const std::string& dir)
{
    std::lock_guard<std::mutex> g(gDirMutex);
    gSemDir = dir.empty() ? std::string() : withSlash(dir);
}

void cSemaphore::setReason(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Text that does not fit is cut, and each call replaces the previous reason.
    std::vsnprintf(m_reason, sizeof(m_reason), format, ap);
    va_end(ap);
}

// Returns 0 or -1, unlike the overload that takes a key, which returns the set id.
int cSemaphore::sem_attach(const char* path, int index)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "cSemaphore::sem_attach");
    const char* given = path != nullptr ? path : "";
    // A bare name lies in the semaphore directory; a path with a '/' is used as it is.
    const std::string file = std::strchr(given, '/') != nullptr ? std::string(given) : sipSemDirPath() + given;
    // Keeps the name as given, without the directory, because writeLock hands it to this method
    // again to attach after a removal.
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
    // The key is derived from the index alone; the path decides only which key file must exist.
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
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "cSemaphore::sem_attach");
    return m_id >= 0 ? 0 : -1;
}

// Returns the set id, or -1 on failure.
int cSemaphore::sem_attach(int key)
{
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

// Opens or creates the set for key, counts this process in and returns the id. initialValue is
// used only by the process that finds the set new.
int cSemaphore::sem_create(int key, int initialValue)
{
    int id = -1;
    // A key already in the map was counted before, so the id is returned without touching the
    // semaphores.
    if (mapFind(key, id))
        return id;
    // Key 0 is IPC_PRIVATE, with which semget would make a new, unshared set at each call.
    if (key == 0 || key == -1)
        return -1;
    m_result = 0;
    m_reason[0] = '\0';

    for (;;)
    {
        // Opens an existing set or creates a new one; which of the two happened is told later by
        // the count in semaphore 1.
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
    // Linux creates semaphores with value 0, so a zero count marks a set that nobody has
    // initialised. The lock is held here: a second process waits in op_lock and then reads 9999,
    // not 0, and leaves the values alone.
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
        // SETVAL also clears the undo adjustments for this semaphore, so the start value must be
        // set before op_endcreate counts the process with undo.
        arg.val = MAX_PROC_COUNT;
        if (::semctl(id, 1, SETVAL, arg) < 0)
        {
            m_result = -1;
            setReason("cSemaphore::sem_create: Can't SETVAL[1] for semaphore with key 0x%08x(%d), id 0x%08x(%d)\n",
                      key, key, id, id);
            return -1;
        }
    }
    if (semopTable(id, op_endcreate) != 0)
    {
        m_result = -1;
        setReason("cSemaphore::sem_create: Can't end create semaphore with key = 0x%08x(%d)\n", key, key);
        return -1;
    }
    // Recorded only after the process was counted, because sem_close relies on the entry to know
    // that there is a count to give back.
    mapSet(key, id);
    m_id = id;
    return id;
}

// Joins a set that already exists; without IPC_CREAT a missing one gives -1, and the sem_attach
// methods then go on to sem_create.
int cSemaphore::sem_open()
{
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
    // This process is already counted for the key, so op_open must not lower the count again.
    if (mapFind(m_key, known))
        return known;
    if (semopTable(id, op_open) != 0)
    {
        m_result = -1;
        setReason("Can't open semaphore\n");
        return -1;
    }
    mapSet(m_key, id);
    return id;
}

// Counts this process out under the lock, then either removes the set or frees the lock. The lock
// stays held between reading the count and acting on it, so nobody can join through sem_create in
// between.
void cSemaphore::sem_close()
{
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
    // Back at 10000 means that no process is left: a sole user had brought it to 9999 and op_close
    // added 1. The lock needs no release, since it goes away with the set.
    if (count == MAX_PROC_COUNT)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "sem_close calling sem_rm MAXPROCCOUNT\n");
        // sem_rm works on m_id, so it must first hold the id found in the map.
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

// Removes the set for the whole system. Processes waiting on it wake with EIDRM, which writeLock
// and sem_create answer by obtaining a set again.
void cSemaphore::sem_rm()
{
    if (::semctl(m_id, 0, IPC_RMID) != 0)
    {
        m_result = -1;
        setReason("Can't remove semaphore: key=0x%08x(%d), id=0x%08x(%d), path=%s\n", m_key, m_key, m_id, m_id,
                  m_path);
    }
}

// Takes the lock and then waits until semaphore 0 is 0. Returns 0 with the lock held, or -1, after
// which the caller must not call writeUnlock.
int cSemaphore::writeLock()
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "cSemaphore::writeLock");
    // Never attached: m_id is no set of ours (0 may well be somebody else's).
    if (m_key == 0 || m_key == -1)
        return -1;
    bool locked = false;
    for (int attempt = 0; attempt < LOCK_TRIES && !locked; ++attempt)
    {
        if (semopTable(m_id, op_lock) == 0)
        {
            locked = true;
            break;
        }
        // Saved at once, because the formatting and logging calls below may change errno.
        const int err = errno;
        m_result = -1;
        setReason("Unable to LOCK semaphore, attempt=%d, key=0x%x, id=%d, errno=%d:\n%s\n", m_attempt, m_key, m_id,
                  err, semopErrText(err));
        // A signal is no fault of the set: the attempt uses up one of the tries but is neither
        // logged nor counted in m_attempt.
        if (err == EINTR)
            continue;
        logSemOpFailure("write-lock", __LINE__, m_attempt, m_key, m_id, err, semopErrText(err));
        // m_attempt lasts across calls and returns to 0 only after a complete lock. With a limit
        // of 4, the fifth counted failure in a row is severe.
        if (++m_attempt > SEVERE_ATTEMPTS)
            severeFailure();
        if (err != EIDRM && err != EINVAL)
            return -1;
        // The set was removed under us: attach (and create) it again.
        mapErase(m_key);
        // sem_attach formats its argument into m_path, and source and target of snprintf must not
        // overlap, so it gets a copy.
        char path[sizeof(m_path)];
        std::memcpy(path, m_path, sizeof(path));
        path[sizeof(path) - 1] = '\0';
        if (sem_attach(path, m_ftokId) != 0)
            return -1;
    }
    if (!locked)
        return -1;
    // The lock comes first and the wait second, so other writers are already held off while the
    // remaining value of semaphore 0 drains.
    if (semopTable(m_id, op_0rwait) != 0)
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
        semopTable(m_id, op_unlock);
        return -1;
    }
    // Cleared only when both steps succeeded, so failures of either step add up.
    m_attempt = 0;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "cSemaphore::writeLock");
    return 0;
}

// May not return: with auto recovery on, the process aborts and the kernel applies its undo
// adjustments, which frees a lock it held. Otherwise it only reports, and the caller continues
// with its own error handling.
void cSemaphore::severeFailure()
{
    OpLogReport(SRC, __LINE__, 29, 0, 0x27157C, "Shutting Down: %s",
                "uagate detected a severe problem - will try to restart");
    if (sipCmnControl.isUagateAutoRecovery())
        std::abort();
    OpLogReport(SRC, __LINE__, 29, 0, 0x27157C, "Shutting Down: %s",
                "uagate didn't restart because Auto Recovery is disabled");
}

// Adds value to semaphore 0 of the given set. A negative value waits until the semaphore is large
// enough to subtract it.
int cSemaphore::sem_op(int id, int value)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "cSemaphore::sem_op");
    // To semop, 0 means waiting for zero rather than a change, so it is refused here.
    if (value == 0)
    {
        m_result = -1;
        setReason("Can't have value == 0\n");
        return -1;
    }
    sembuf op[1] = {{0, static_cast<short>(value), SEM_UNDO}};
    const int rc = callSemop(id, op, 1);
    if (rc != 0)
    {
        m_result = -1;
        setReason("semop error\n");
        return -1;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "cSemaphore::sem_op");
    return rc;
}

// Reads errno, so call it directly after the failed operation; a saved code belongs in the
// overload with an argument.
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

// Writes the same text to the trace and to the operations log. The caller passes its own line and
// the saved errno, so both records point at the failed call.
void cSemaphore::logSemOpFailure(const char* name, int line, int attempt, int key, int id, int err, const char* text)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                    "Semaphore %s failed at line %d - attempt:%d, key:0x%x, id:%d, errno:%d,\nerrorTxt: %s", name, line,
                    attempt, key, id, err, text);
    OpLogReport(SRC, line, 29, 3, 0x27003D,
                "Semaphore %s failed at line %d - attempt:%d, key:0x%x, id:%d, errno:%d,\nerrorTxt: %s", name, line,
                attempt, key, id, err, text);
}

// Prints to standard output, not to the trace. Result and reason describe the last recorded
// failure, which may be older than the latest call.
void cSemaphore::trace() const
{
    std::printf("SEM: ftok path - %s\n", m_path);
    std::printf("SEM: ftok id   - %d(0x%x)\n", m_ftokId, m_ftokId);
    std::printf("SEM: Key       - 0x%x\n", m_key);
    std::printf("SEM: ID        - %d\n", m_id);
    std::printf("SEM: Result    - %d\n", m_result);
    std::printf("SEM: Reason    - %s\n", m_reason);
}

// Call only after writeLock returned 0. Subtracting 1 from a free lock, which stands at 0, would
// block until someone takes it.
int cSemaphore::writeUnlock()
{
    if (m_key == 0 || m_key == -1)
        return -1;
    if (semopTable(m_id, op_unlock) != 0)
    {
        m_result = -1;
        setReason("Unable to WRITE_UNLOCK semaphore with key=0x%x, id=%d because:\n%s\n", m_key, m_id,
                  semopErrText(errno));
        return -1;
    }
    return 0;
}
