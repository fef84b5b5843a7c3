// The node's moved clock: a 16-byte shared file, a mark and the offset in
// nanoseconds, mapped by every process of the node that reads it.
#include "VytClock.h"
#include "VytPaths.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyt
{
namespace
{
// All eight bytes are compared, the closing NUL included, so a longer mark that merely starts the
// same does not pass.
constexpr char kMark[8] = {'V', 'Y', 'T', 'C', 'L', 'K', '1', '\0'};
// The most one advance may add: ten years of 366 days, 316224000 seconds, which in nanoseconds
// fits easily in 64 bits.
constexpr std::int64_t kMaxAdvanceNs = 10LL * 366 * 24 * 3600 * 1000000000LL;

// The file's layout, shared between processes. The offset must be lock-free, since a lock hidden
// inside one process would not hold back the others.
struct sClockFile
{
    char m_mark[8];
    std::atomic<std::int64_t> m_offsetNs;
};
static_assert(sizeof(sClockFile) == 16);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// Maps the clock file at path (read and write); null when it is not one.
sClockFile* mapClock(const std::string& path, bool writable)
{
    const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    void* p = MAP_FAILED;
    // The exact size is required before mapping, because touching a mapped page past the end of a
    // file raises SIGBUS. The mapping outlives the descriptor closed below.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(sizeof(sClockFile)))
        p = ::mmap(nullptr, sizeof(sClockFile), writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return nullptr;
    auto* clock = static_cast<sClockFile*>(p);
    if (std::memcmp(clock->m_mark, kMark, sizeof kMark) != 0)
    {
        ::munmap(p, sizeof(sClockFile));
        return nullptr;
    }
    return clock;
}

// The environment is read at the first call only. A null result is kept too, so a clock file
// created later goes unnoticed by this process.
const sClockFile* processClock()
{
    // Mapped once for the life of the process; never unmapped.
    static const sClockFile* const s_clock = []() -> const sClockFile* {
        const char* path = std::getenv(TEST_CLOCK_ENV);
        return path != nullptr && *path != '\0' ? mapClock(path, false) : nullptr;
    }();
    return s_clock;
}
} // namespace

std::int64_t movedClockOffsetNs()
{
    const sClockFile* clock = processClock();
    return clock != nullptr ? clock->m_offsetNs.load(std::memory_order_acquire) : 0;
}

bool movedClockActive() { return processClock() != nullptr; }

std::string movedClockDefaultPath() { return runDir() + "/test-clock"; }

bool movedClockCreate(const std::string& path)
{
    // A valid clock file is left as it is, with the offset it has reached.
    if (sClockFile* kept = mapClock(path, false))
    {
        ::munmap(kept, sizeof(sClockFile));
        return true;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat st{};
    // Only an empty file is filled in; one with other content is refused and stays untouched.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    if (ok)
    {
        char bytes[sizeof(sClockFile)] = {};
        std::memcpy(bytes, kMark, sizeof kMark);
        ok = ::pwrite(fd, bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes);
    }
    ::close(fd);
    return ok;
}

bool movedClockAdvance(const std::string& path, std::int64_t ns, std::int64_t* offset)
{
    if (ns <= 0 || ns > kMaxAdvanceNs)
        return false;
    sClockFile* clock = mapClock(path, true);
    if (clock == nullptr)
        return false;
    // fetch_add returns the value before the addition, so adding ns again gives this caller's own
    // result even when several processes advance at once: 5 s moved by 2 s reports 7 s.
    const std::int64_t now = clock->m_offsetNs.fetch_add(ns, std::memory_order_acq_rel) + ns;
    ::munmap(clock, sizeof(sClockFile));
    if (offset != nullptr)
        *offset = now;
    return true;
}

// Maps the file anew for each call, unlike processClock, and leaves offset unchanged on failure.
bool movedClockRead(const std::string& path, std::int64_t& offset)
{
    sClockFile* clock = mapClock(path, false);
    if (clock == nullptr)
        return false;
    offset = clock->m_offsetNs.load(std::memory_order_acquire);
    ::munmap(clock, sizeof(sClockFile));
    return true;
}
} // namespace vyt
