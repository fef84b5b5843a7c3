#include "VytShmFile.h"

#include "VytPaths.h"
#include "../com/VytComNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vyt::shm
{
namespace
{
// Creates the last level of the file's directory when it is missing; the
// levels above belong to the node set-up.
void ensureDirectory(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return;
    const std::string dir = path.substr(0, slash);
    ::mkdir(dir.c_str(), 0700);
}

// The kernel's id of the current boot ("" when unknown).
std::string bootId()
{
    char buf[64] = {};
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    const ssize_t n = ::read(fd, buf, sizeof(buf) - 1);
    ::close(fd);
    std::string id(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

// Reserves the disk space of [offset, offset + length) of the file; false
// with errno set.
bool reserveSpace(int fd, std::uint64_t offset, std::uint64_t length)
{
    if (length == 0)
        return true;
    int rc = 0;
    do
        rc = ::posix_fallocate(fd, static_cast<off_t>(offset), static_cast<off_t>(length));
    while (rc == EINTR);
    if (rc == 0)
        return true;
    errno = rc;
    return false;
}

bool initMutex(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return false;
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    const int rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0;
}
} // namespace

void copyText(char* dst, std::size_t size, const char* src)
{
    if (size == 0)
        return;
    std::size_t n = 0;
    if (src != nullptr)
        while (n + 1 < size && src[n] != '\0')
            ++n;
    if (n > 0)
        std::memcpy(dst, src, n);
    std::memset(dst + n, 0, size - n);
}

cVytShmFile::~cVytShmFile() { close(); }

bool cVytShmFile::open(const std::string& path, std::uint64_t magic, std::uint32_t version,
                       std::size_t areaSize, tInit init, tRecover recover, std::size_t reservedArea)
{
    close();
    ensureDirectory(path);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::size_t fileSize = kAreaOffset + areaSize;
    const std::size_t reservedSize = kAreaOffset + std::min(areaSize, reservedArea);
    // The flock serialises the lay-out of a new file between processes; the
    // mapping itself needs no lock.
    if (::flock(fd, LOCK_EX) != 0)
    {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    struct stat st{};
    const bool sizeOk = ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) == fileSize;
    bool fresh = !sizeOk;
    if (!sizeOk && ::ftruncate(fd, static_cast<off_t>(fileSize)) != 0)
    {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    // Space first: nothing is written through the mapping where the disk
    // could not take it. On a file laid out before, this finds the space
    // taken already.
    if (!reserveSpace(fd, 0, reservedSize))
    {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    void* base = ::mmap(nullptr, fileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
    {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    auto* hdr = static_cast<sVytShmHeader*>(base);
    if (fresh || hdr->m_magic.load(std::memory_order_acquire) != magic || hdr->m_version != version ||
        hdr->m_fileSize != fileSize)
    {
        // A new file, or one of another layout: lay it out afresh. Cutting
        // the file to nothing and back zeroes it without touching its pages
        // (the record areas are sparse and may be large).
        ::munmap(base, fileSize);
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(fileSize)) != 0 ||
            !reserveSpace(fd, 0, reservedSize))
        {
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        base = ::mmap(nullptr, fileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED)
        {
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        hdr = static_cast<sVytShmHeader*>(base);
        hdr->m_version = version;
        hdr->m_fileSize = fileSize;
        if (!initMutex(&hdr->m_mutex))
        {
            ::munmap(base, fileSize);
            ::close(fd);
            errno = EIO;
            return false;
        }
        if (init)
            init(static_cast<char*>(base) + kAreaOffset, areaSize);
        copyText(hdr->m_bootId, sizeof(hdr->m_bootId), bootId().c_str());
        hdr->m_magic.store(magic, std::memory_order_release);
    }
    m_base = base;
    m_area = static_cast<char*>(base) + kAreaOffset;
    m_mapSize = fileSize;
    m_areaSize = areaSize;
    m_path = path;
    m_recover = std::move(recover);
    // Only an owner that reserves as it grows needs the descriptor later.
    const bool keepFd = reservedSize < fileSize;
    m_fd = keepFd ? fd : -1;
    if (const std::string boot = bootId();
        !boot.empty() && std::strncmp(hdr->m_bootId, boot.c_str(), sizeof(hdr->m_bootId)) != 0)
    {
        // Kept from an earlier boot: no process of that boot can still be
        // inside, but the mutex may look held. Set it up afresh and repair
        // what the last owner may have left half done (still under the flock,
        // so no other process of this boot is using the file yet).
        if (!initMutex(&hdr->m_mutex))
        {
            if (!keepFd)
                ::close(fd);
            close();
            errno = EIO;
            return false;
        }
        if (m_recover)
            m_recover(m_area, m_areaSize);
        copyText(hdr->m_bootId, sizeof(hdr->m_bootId), boot.c_str());
    }
    ::flock(fd, LOCK_UN);
    if (!keepFd)
        ::close(fd);  // the mapping stays valid
    return true;
}

namespace
{
std::atomic<int> gReserveFault{0};
std::atomic<long long> gReserveRoom{-1};

// The room a test left: false (ENOSPC) when length does not fit in it.
bool takeTestRoom(std::uint64_t length)
{
    long long room = gReserveRoom.load(std::memory_order_acquire);
    while (room >= 0)
    {
        if (length > static_cast<unsigned long long>(room))
        {
            errno = ENOSPC;
            return false;
        }
        if (gReserveRoom.compare_exchange_weak(room, room - static_cast<long long>(length)))
            return true;
    }
    return true;
}
} // namespace

void setReserveFaultForTests(int error) { gReserveFault.store(error, std::memory_order_release); }
void setReserveRoomForTests(long long bytes) { gReserveRoom.store(bytes < 0 ? -1 : bytes, std::memory_order_release); }

bool cVytShmFile::reserve(std::uint64_t offset, std::uint64_t length)
{
    if (m_fd < 0 || offset > m_areaSize || length > m_areaSize - offset)
    {
        errno = m_fd < 0 ? EBADF : EINVAL;
        return false;
    }
    if (const int fault = gReserveFault.load(std::memory_order_acquire); fault != 0 && length > 0)
    {
        errno = fault;
        return false;
    }
    if (length > 0 && !takeTestRoom(length))
        return false;
    return reserveSpace(m_fd, kAreaOffset + offset, length);
}

void cVytShmFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_base != nullptr)
        ::munmap(m_base, m_mapSize);
    m_base = nullptr;
    m_area = nullptr;
    m_mapSize = 0;
    m_areaSize = 0;
}

bool cVytShmFile::lock()
{
    if (m_base == nullptr)
    {
        errno = EBADF;
        return false;
    }
    const int rc = pthread_mutex_lock(&header()->m_mutex);
    if (rc == 0)
        return true;
    if (rc == EOWNERDEAD)
    {
        // The previous owner died inside its critical section: repair what
        // it may have left half done, then let the mutex be used again.
        if (m_recover)
            m_recover(m_area, m_areaSize);
        ++header()->m_recoveries;
        pthread_mutex_consistent(&header()->m_mutex);
        return true;
    }
    errno = rc;
    return false;
}

void cVytShmFile::unlock()
{
    if (m_base != nullptr)
        pthread_mutex_unlock(&header()->m_mutex);
}
namespace
{
// True when path is <runDir>/<fileName>.
bool inRunDir(const std::string& path, const std::string& runDir, const char* fileName)
{
    const std::size_t nameLength = std::strlen(fileName);
    return path.size() == runDir.size() + 1 + nameLength && path.compare(0, runDir.size(), runDir) == 0 &&
           path[runDir.size()] == '/' && path.compare(runDir.size() + 1, nameLength, fileName) == 0;
}
} // namespace

namespace
{
// What area() answered a thread last, per file (a node has a few such
// files): still the answer while the thread's node environment is the one
// it was taken with (same serial) and the file has not moved (same
// generation), so a counter bump takes neither the mutex nor a compare of
// the path.
struct sSeenArea
{
    const cVytShmProcessFile* owner;
    std::uint64_t envSerial;
    std::uint32_t generation;
    void* area;
};
constexpr int kSeenAreas = 4;
[[gnu::tls_model("initial-exec")]] thread_local sSeenArea t_seenAreas[kSeenAreas];
} // namespace

void* cVytShmProcessFile::area()
{
    const vyt::com::sNodeEnv& env = vyt::com::nodeEnv();
    for (const sSeenArea& seen : t_seenAreas)
        if (seen.owner == this)
        {
            if (seen.envSerial == env.serial && seen.generation == m_generation.load(std::memory_order_acquire))
                return seen.area;
            break;
        }
    return openArea(env);
}

void* cVytShmProcessFile::openArea(const vyt::com::sNodeEnv& env)
{
    const std::string& runDir = env.runDir;
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_file == nullptr || !inRunDir(m_file->path(), runDir, m_fileName))
    {
        auto* file = new cVytShmFile();
        if (!file->open(runDir + "/" + m_fileName, m_magic, m_version, m_areaSize,
                        m_init != nullptr ? cVytShmFile::tInit(m_init) : cVytShmFile::tInit(), nullptr))
        {
            delete file;
            return nullptr;
        }
        if (m_file != nullptr)
        {
            m_earlier = new sEarlier{m_file, m_generation.load(), m_earlier};
            m_generation.fetch_add(1, std::memory_order_release);
        }
        m_file = file;
    }
    // Kept in the thread's entry for this file (or a free one; the first
    // when all are taken).
    sSeenArea* slot = &t_seenAreas[0];
    for (sSeenArea& seen : t_seenAreas)
        if (seen.owner == this || seen.owner == nullptr)
        {
            slot = &seen;
            break;
        }
    *slot = {this, env.serial, m_generation.load(std::memory_order_relaxed), m_file->area()};
    return m_file->area();
}

const void* cVytShmProcessFile::areaOf(std::uint32_t generation)
{
    std::lock_guard<std::mutex> g(m_mutex);
    for (const sEarlier* e = m_earlier; e != nullptr; e = e->next)
        if (e->generation == generation)
            return e->file->area();
    return nullptr;
}
} // namespace vyt::shm
