// Named shared-memory segments and the start-up lock file.
#include "sipCmnShm.h"

#include "sipCmnTraceAt.h"
#include "sipShmKey.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Attaches, creates and removes System V shared-memory segments by number, and lets processes take
// turns at start-up through a record lock on a file. cSHM::init turns the index into a key, probes
// for a segment under it, keeps, replaces or creates one and attaches it. It returns nothing, so
// the caller reads m_res and m_reason; the other cSHM methods work on the id and address it
// stored. The lock functions share the descriptor below: acquireShmLock sets it, writeLockFile
// writes through it and releaseShmLock closes it and puts it back to -1.
int shmInitFd = -1;

namespace
{
const char* const SRC = "sipShm";
constexpr unsigned SHM_DETAIL = 512;
// An existing segment smaller than this is not looked at by the probe.
constexpr std::size_t PROBE_SIZE = 8192;
// init puts these permission bits in place of whatever the caller passed: read and write for owner
// and group, nothing for others.
constexpr int SHM_MODE = 0660;
// Length of the locked range from offset 0. A record lock may reach past the end of a file, so an
// empty lock file works too; all processes must lock overlapping ranges to exclude each other.
constexpr off_t LOCK_BYTES = 1000;

// init passes this text to fail as the whole reason, so the errno number itself does not appear in
// m_reason.
const char* shmgetReason(int err)
{
    switch (err)
    {
    case ENOENT: return "Shared memory segment does not exist and IPC_CREAT was not specified";
    case ENOMEM: return "Insufficient memory to create segment";
    case EACCES: return "Shared memory segment already exists - no permissions";
    case EEXIST: return "Shared memory segment already exists & IPC_CREATE and IPC_EXCL are both true";
    case EINVAL:
        return "shm_size < system-imposed min or > system-imposed max or segmet already exists but its size is < "
               "shm_size";
    case ENOSPC: return "Too many shared memory identifiers (system limit)";
    default: return "Unknown error";
    }
}

// With wait the call blocks until the lock is granted or a signal interrupts it; without it the
// call returns at once. Record locks belong to the process, not to the descriptor: threads of one
// process do not exclude each other, and closing any descriptor of the file drops the lock.
bool lockRange(int fd, short type, bool wait)
{
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = LOCK_BYTES;
    return ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) == 0;
}

// The entry and exit lines of init, the exit line written on every return.
struct sInitFrame
{
    sInitFrame() { SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "cSHM::init"); }
    ~sInitFrame() { SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "cSHM::init"); }
    sInitFrame(const sInitFrame&) = delete;
    sInitFrame& operator=(const sInitFrame&) = delete;
};

// Makes sure the file exists and leaves the contents of an existing one alone, since neither
// O_EXCL nor O_TRUNC is given.
bool touch(const char* path)
{
    const int fd = ::open(path, O_CREAT | O_RDWR | O_CLOEXEC, 0660);
    if (fd < 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Cannot open/create file '%s' - errno = %d", path, errno);
        return false;
    }
    ::close(fd);
    return true;
}
} // namespace

// The common failure exit: the reason is cut to the size of m_reason, and m_res becomes
// SHM_FAILED. It does not end init, so each caller returns right after it.
void cSHM::fail(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(m_reason, sizeof(m_reason), format, ap);
    va_end(ap);
    m_res = SHM_FAILED;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "ERROR:: reason %s", m_reason);
}

void cSHM::init(const char* keyPath, int index, std::size_t size, void* addr, eSMOp operation, int flags)
{
    // Must be a named object: a temporary would be destroyed at the end of this statement and
    // write the exit line before any work is done.
    const sInitFrame frame;
    std::snprintf(m_keyPath, sizeof(m_keyPath), "%s", keyPath != nullptr ? keyPath : "");
    m_ftok_id = index;
    SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "key_path = %s, m_ftok_id = %d, shm_size = %d, addr = %p, shm_oper = %d, flags = %d",
                    m_keyPath, index, static_cast<int>(size), addr, operation, flags);
    // Only the low nine permission bits are replaced, while IPC_CREAT and IPC_EXCL pass through:
    // IPC_CREAT | 0777 becomes IPC_CREAT | 0660.
    flags = (flags & ~0777) | SHM_MODE;
    // The range is tested first because sipGetShmKey ends the process on a bad index, whereas here
    // it becomes an ordinary SHM_FAILED. With the default base the keys are negative as int, so
    // the check below compares with -1 and not with "less than 0".
    m_shm_key = (index >= 0 && index <= SIP_SHM_KEY_MAX_INDEX) ? sipGetShmKey(index) : -1;
    if (m_shm_key == -1)
    {
        fail("Failed to get shm key with path = '%s', id = %d - errno = %d", m_keyPath, index, errno);
        return;
    }
    SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "Shared Memory key = %d", m_shm_key);
    m_shm_id = -1;
    m_res = SHM_ATTACHED;
    m_reason[0] = '\0';

    const bool create = (flags & IPC_CREAT) != 0;
    bool useExisting = false;
    if (create && (flags & IPC_EXCL) == 0)
    {
        // IPC_CREAT is taken out so that the probe can only find a segment, never make one. A
        // negative result is not reported here: the shmget further down then creates the segment
        // or gives the error. With IPC_EXCL there is no probe, since shmget itself has to refuse
        // an existing segment.
        const int found = ::shmget(m_shm_key, PROBE_SIZE, flags & ~IPC_CREAT);
        SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "Shared Memory m_shm_id = %d", found);
        if (found < 0)
            m_res = SHM_CREATED;
        else
        {
            SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "Shared memory already exists.");
            bool remove = operation == eSOP_RECREATE;
            if (remove)
                SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "eSOP_RECREATE.");
            else if (::shmctl(found, IPC_STAT, &m_shmInfo) != 0)
            {
                fail("Failed to get information about existing shared memory with key %d, id %d, ftok_path '%s', "
                     "ftok_id %d - errno = %d",
                     m_shm_key, found, m_keyPath, index, errno);
                return;
            }
            else
            {
                SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "Shared Memory created / attached");
                // A larger segment is kept, a smaller one replaced: for a request of 10000 bytes
                // an existing 20000 is attached as it is, while 9000 is removed and made anew.
                remove = m_shmInfo.shm_segsz < size;
                useExisting = !remove;
            }
            if (remove)
            {
                // Processes still attached to the old segment keep its memory until they detach;
                // they do not see the one created next under the same key.
                if (::shmctl(found, IPC_RMID, nullptr) != 0)
                {
                    fail("Failed to remove existing shared memory with key %d, id %d, ftok_path '%s', ftok_id %d - "
                         "errno = %d",
                         m_shm_key, found, m_keyPath, index, errno);
                    return;
                }
                m_res = SHM_RECREATED;
                // Only an asked recreation says so; a segment too small is
                // just made anew.
                if (operation == eSOP_RECREATE)
                    SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "Shared Memory recreated");
            }
            else
            {
                m_shm_id = found;
                m_res = SHM_ATTACHED;
            }
        }
    }
    else
        m_res = create ? SHM_CREATED : SHM_ATTACHED;

    // A kept segment already has its id in m_shm_id; every other case, including a plain attach
    // without IPC_CREAT, gets it here.
    if (!useExisting)
    {
        SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "shmget() called. m_shm_key = %d, , shm_size = %d, flags = %d, m_res = %d",
                        m_shm_key, static_cast<int>(size), flags, m_res);
        m_shm_id = ::shmget(m_shm_key, size, flags);
        if (m_shm_id < 0)
        {
            fail("%s", shmgetReason(errno));
            return;
        }
    }
    SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "cSHM m_shm_id: %d, addr = %p,  reason %s", m_shm_id, addr, m_reason);
    if (::shmctl(m_shm_id, IPC_STAT, &m_shmInfo) != 0)
    {
        std::snprintf(m_reason, sizeof(m_reason), "Failed to read existing shared memory info with key %d, id %d - errno = %d",
                      m_shm_key, m_shm_id, errno);
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Could not read shared memory info for base block. m_shm_id = %d",
                        m_shm_id);
    }
    // The real size of the segment, which can exceed the request: 20000 in the example above,
    // though 10000 was asked for.
    m_size = m_shmInfo.shm_segsz;
    // With a null addr the system picks the address, which may differ between processes, so plain
    // pointers stored in the segment would not hold in another one.
    void* base = ::shmat(m_shm_id, addr, 0);
    SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "cSHM size requested = %d attached to base:%p", static_cast<int>(size), base);
    if (base == reinterpret_cast<void*>(-1))
    {
        // Saved at once, because the calls that follow may change errno.
        const int err = errno;
        switch (err)
        {
        case ENOMEM:
            std::snprintf(m_reason, sizeof(m_reason), "Available data space is not large enough to accommodate the memory segment");
            break;
        case EACCES:
            std::snprintf(m_reason, sizeof(m_reason), "Insufficient permissions to attach to shm with key %d", m_shm_key);
            break;
        case EINVAL:
            std::snprintf(m_reason, sizeof(m_reason), "SHM Id %d is not valid (key = %d)", m_shm_id, m_shm_key);
            break;
        case EMFILE:
            std::snprintf(m_reason, sizeof(m_reason), "Too many shared memory segments attached to process");
            break;
        default: break;
        }
        // A segment made by this call goes again.
        if ((m_res == SHM_CREATED || m_res == SHM_RECREATED) && ::shmctl(m_shm_id, IPC_RMID, nullptr) != 0)
            std::snprintf(m_reason, sizeof(m_reason), "Failed to remove existing shared memory info with key %d, id %d - errno = %d",
                          m_shm_key, m_shm_id, errno);
        m_baseAddr = nullptr;
        // The text is copied first because fail formats into m_reason, and vsnprintf must not read
        // from the buffer it writes.
        fail("%s", std::string(m_reason).c_str());
        return;
    }
    m_baseAddr = base;
    SIPCMN_TRACE_AT(SRC, SHM_DETAIL, "cSHM init successful");
    // Read again so that m_shmInfo counts this attachment too. A failure only leaves a text in
    // m_reason; the segment stays attached and m_res keeps its value.
    if (::shmctl(m_shm_id, IPC_STAT, &m_shmInfo) != 0)
        std::snprintf(m_reason, sizeof(m_reason), "Failed to read newly created shared memory info with key %d, id %d - errno = %d",
                      m_shm_key, m_shm_id, errno);
}

// The count covers all processes, so true does not mean that this one is attached. False can also
// mean that init gave no id or that the segment could not be read; m_reason is set in both cases.
bool cSHM::isShmAttached()
{
    if (m_shm_id < 0)
    {
        std::snprintf(m_reason, sizeof(m_reason), "Failed to read existing shared memory info with m_shm_id = -1");
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Could not read shared memory info for base block. m_shm_id = %d",
                        m_shm_id);
        return false;
    }
    if (::shmctl(m_shm_id, IPC_STAT, &m_shmInfo) != 0)
    {
        std::snprintf(m_reason, sizeof(m_reason), "Failed to read existing shared memory info with key %d, id %d - errno = %d",
                      m_shm_key, m_shm_id, errno);
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Could not read shared memory info for base block. m_shm_id = %d",
                        m_shm_id);
        return false;
    }
    return m_shmInfo.shm_nattch != 0;
}

// Detaches this process and removes the segment only when nobody else uses it. With three
// processes attached, the first two calls just detach and the third, finding a count of 1, removes
// it. Returns 0 on success or when there is no id, otherwise the error of the system call with
// m_res at SHM_FAILED.
int cSHM::removeSHM()
{
    if (m_shm_id < 0)
        return 0;
    int rc = ::shmctl(m_shm_id, IPC_STAT, &m_shmInfo);
    if (rc != 0)
    {
        m_res = SHM_FAILED;
        return rc;
    }
    if (m_shmInfo.shm_nattch > 1)
    {
        // A null address means this process has detached already, which counts as success.
        rc = m_baseAddr != nullptr ? ::shmdt(m_baseAddr) : 0;
        if (rc != 0)
        {
            m_res = SHM_FAILED;
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "removeSHM: failed to detach from shared memory base block");
        }
        else
            m_baseAddr = nullptr;
        return rc;
    }
    rc = ::shmctl(m_shm_id, IPC_RMID, nullptr);
    if (rc != 0)
    {
        m_res = SHM_FAILED;
        return rc;
    }
    // The segment goes when its last process detaches: this one does now.
    if (m_baseAddr != nullptr)
        ::shmdt(m_baseAddr);
    m_baseAddr = nullptr;
    return 0;
}

// Blocks until this process holds the lock, which then lasts until releaseShmLock or the end of
// the process. The marker is created before the lock is taken, and from then on resetShmLock does
// nothing. On failure shmInitFd keeps its value.
bool acquireShmLock(const char* markerPath, const char* lockPath)
{
    if (markerPath == nullptr || lockPath == nullptr || !touch(markerPath))
        return false;
    const int fd = ::open(lockPath, O_CREAT | O_RDWR | O_CLOEXEC, 0660);
    if (fd < 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Cannot open/create file '%s' - errno = %d", lockPath, errno);
        return false;
    }
    // A signal can interrupt the wait, so a failed attempt is repeated, up to 1000 times in all.
    for (int tries = 0; tries < 1000; ++tries)
        if (lockRange(fd, F_WRLCK, true))
        {
            shmInitFd = fd;
            return true;
        }
    ::close(fd);
    return false;
}

void releaseShmLock()
{
    if (shmInitFd < 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SHM is already unlocked");
        return;
    }
    lockRange(shmInitFd, F_UNLCK, false);
    ::close(shmInitFd);
    shmInitFd = -1;
}

// Empties the lock file, but only while the marker is absent. It therefore has to run before
// acquireShmLock, which creates the marker.
void resetShmLock(const char* markerPath, const char* lockPath)
{
    if (markerPath == nullptr || lockPath == nullptr || ::access(markerPath, F_OK) == 0)
        return;
    const int fd = ::open(lockPath, O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0660);
    if (fd < 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Cannot open/create file '%s' - errno = %d", lockPath, errno);
        return;
    }
    ::close(fd);
}

// Does nothing unless this process holds the lock. The text goes to offset 0 whatever the file
// position, so each call writes over the start of the file instead of appending.
void writeLockFile(const char* text)
{
    if (text == nullptr || shmInitFd < 0)
        return;
    const std::size_t n = std::strlen(text);
    // A short write counts as a failure too, and is only traced.
    if (::pwrite(shmInitFd, text, n, 0) != static_cast<ssize_t>(n))
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "writeLockFile failed - errno = %d", errno);
}
