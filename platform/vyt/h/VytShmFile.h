// A node-wide memory-mapped file guarded by one process-shared robust mutex.
//
// The context store, the statistics counters and the alarm table each keep
// their state in such a file under the node's run directory, so every process
// of the node (and the command-line tools) sees one copy.
//
// File layout: an sVytShmHeader at offset 0, then the owner's area. The
// header carries a magic word, a layout version and the file size; a file
// whose header does not match what the opener expects is laid out afresh
// (under an flock, so two processes opening a new file at once never both
// initialise it).
//
// A file kept from an earlier boot of the machine (a run directory on disk)
// may hold a mutex "owned" by a thread that no longer exists and that the
// kernel can no longer report as dead; the first opener after a boot (the
// header keeps the boot id) therefore sets the mutex up afresh and runs the
// owner's recovery.
//
// Locking: lock() takes the robust mutex. When the previous owner died while
// holding it (EOWNERDEAD) the owner's recover function runs before the lock
// is handed over and the mutex is marked consistent again, so a process
// killed in the middle of an update never wedges the node.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vyt::com
{
struct sNodeEnv;
}

namespace vyt::shm
{
struct sVytShmHeader
{
    std::atomic<std::uint64_t> m_magic;  // written last when the file is laid out
    std::uint32_t m_version;
    std::uint32_t m_reserved;
    std::uint64_t m_fileSize;
    pthread_mutex_t m_mutex;
    std::uint64_t m_recoveries;  // times a dead owner's lock was taken over
    char m_bootId[40];           // boot during which the file was last opened
};

class cVytShmFile
{
public:
    using tInit = std::function<void(void* area, std::size_t areaSize)>;
    using tRecover = std::function<void(void* area, std::size_t areaSize)>;

    cVytShmFile() = default;
    ~cVytShmFile();
    cVytShmFile(const cVytShmFile&) = delete;
    cVytShmFile& operator=(const cVytShmFile&) = delete;

    // Maps <path> (creating its directory's last level and the file when
    // missing) with room for areaSize bytes after the header. init lays out a
    // fresh area (it runs with the file flocked); recover runs under the
    // mutex after a dead owner. Returns false with errno set on failure.
    //
    // The disk space of the first reservedArea bytes of the area (all of it
    // by default) is reserved at open, so that a full file system makes the
    // open fail (ENOSPC) instead of a later store into the mapping raising
    // SIGBUS. An owner that leaves the rest sparse reserves each part with
    // reserve() before it first writes there.
    bool open(const std::string& path, std::uint64_t magic, std::uint32_t version,
              std::size_t areaSize, tInit init, tRecover recover, std::size_t reservedArea = SIZE_MAX);
    // Reserves the disk space of [offset, offset + length) of the area.
    // false with errno set (ENOSPC on a full file system).
    // Fails as well while a test fault is set (setReserveFaultForTests), or
    // past the room a test left (setReserveRoomForTests).
    bool reserve(std::uint64_t offset, std::uint64_t length);
    void close();
    bool isOpen() const { return m_base != nullptr; }

    void* area() const { return m_area; }
    std::size_t areaSize() const { return m_areaSize; }
    sVytShmHeader* header() const { return static_cast<sVytShmHeader*>(m_base); }
    const std::string& path() const { return m_path; }

    // Takes the file's mutex; false (errno set) only when the mutex cannot
    // be recovered.
    bool lock();
    void unlock();

private:
    void* m_base = nullptr;
    void* m_area = nullptr;
    std::size_t m_mapSize = 0;
    std::size_t m_areaSize = 0;
    int m_fd = -1;   // kept for reserve()
    std::string m_path;
    tRecover m_recover;
};

// Offset of the owner's area in the file (the header, rounded up to 64 bytes).
constexpr std::size_t kAreaOffset = (sizeof(sVytShmHeader) + 63) / 64 * 64;

// Holds the lock of a file for a scope.
class cVytShmLock
{
public:
    explicit cVytShmLock(cVytShmFile& file) : m_file(file), m_locked(file.lock()) {}
    ~cVytShmLock()
    {
        if (m_locked)
            m_file.unlock();
    }
    cVytShmLock(const cVytShmLock&) = delete;
    cVytShmLock& operator=(const cVytShmLock&) = delete;
    bool locked() const { return m_locked; }

private:
    cVytShmFile& m_file;
    bool m_locked;
};

// A node file that a process maps on its first use and keeps mapped until the
// process ends (the statistics counters, the alarm table). A failed open is
// tried again on the next use. Constant-initialised, so that it can be used
// from any static initialiser or destructor.
//
// The file is the one of the node the process is on now: a process that
// moves to another node directory (tests do, one node after the other) maps
// that node's file at its next use. Files of earlier nodes stay mapped (what
// a caller still holds of them stays readable) and are numbered: each move
// raises the generation, so that a caller can tell what it took from an
// earlier node's file.
class cVytShmProcessFile
{
public:
    using tInitFn = void (*)(void* area, std::size_t areaSize);

    // fileName: within the node's run directory; init: as for cVytShmFile::open.
    constexpr cVytShmProcessFile(const char* fileName, std::uint64_t magic, std::uint32_t version,
                                 std::size_t areaSize, tInitFn init = nullptr)
        : m_fileName(fileName), m_magic(magic), m_version(version), m_areaSize(areaSize), m_init(init)
    {
    }
    cVytShmProcessFile(const cVytShmProcessFile&) = delete;
    cVytShmProcessFile& operator=(const cVytShmProcessFile&) = delete;

    // The area of the current node's file, opened on first use (and on the
    // first use after a move); nullptr (errno set) when the file cannot be
    // opened. A thread asking again in the same node environment, with no
    // move since, is answered from what it was told last (no lock taken).
    void* area();
    // The open file; only after area() has returned an area.
    cVytShmFile& file() { return *m_file; }
    // Generation of the file area() returned last: 0 for the first node's.
    std::uint32_t generation() const { return m_generation.load(std::memory_order_acquire); }
    // The area of the file of an earlier generation; nullptr when there is none.
    const void* areaOf(std::uint32_t generation);

private:
    // area() when the thread has no answer kept: under the mutex.
    void* openArea(const vyt::com::sNodeEnv& env);

    // A file of an earlier node, kept mapped.
    struct sEarlier
    {
        cVytShmFile* file;
        std::uint32_t generation;
        sEarlier* next;
    };

    const char* m_fileName;
    std::uint64_t m_magic;
    std::uint32_t m_version;
    std::size_t m_areaSize;
    tInitFn m_init;
    std::mutex m_mutex;
    cVytShmFile* m_file = nullptr;  // never deleted: it lives until the process ends
    std::atomic<std::uint32_t> m_generation{0};
    sEarlier* m_earlier = nullptr;  // newest first, never freed
};

// Copies a NUL-terminated text into a fixed field, cut to size - 1 bytes.
void copyText(char* dst, std::size_t size, const char* src);
// Tests: while error is not 0, every reserve() of this process fails with
// errno error, as a full file system makes it fail (ENOSPC); 0 ends the
// fault. Opens are left alone.
void setReserveFaultForTests(int error);
// Tests: while bytes is not negative, reserve() of this process succeeds
// only for what fits in bytes left, as a file system with that much room
// (each success takes its length); ENOSPC otherwise. -1 ends it.
void setReserveRoomForTests(long long bytes);

} // namespace vyt::shm
