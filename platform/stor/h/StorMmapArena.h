// STOR::MmapArena: a memory-mapped file that several processes map at once,
// at different addresses, and allocate blocks from by offset.
//
// The file is a node shared-memory file (vyt::shm::cVytShmFile: header with
// magic, layout version, size and boot id, one robust mutex); the arena's own
// allocator state lives in the file's area as offsets, so that every process
// sees one allocator. Offsets count from the area's start (the base address a
// process gets from getBaseAddr); the allocator keeps its header at offset 0,
// so no block is ever at offset 0 and a relative reference of 0 stays null.
//
// Blocks are kept in free lists by size (8-byte steps); a block that cannot be
// found makes allocate throw std::bad_alloc before anything changes.
//
// Files are made 0660: the tables kept in arenas hold tokens and key texts.
//
// Not thread-safe: the owner of an arena guards it with its own lock.
#pragma once

#include "VytShmFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace STOR
{
// What the allocator keeps at the start of the area.
struct sArenaHeader;

class MmapArena
{
public:
    explicit MmapArena(const char* path);
    ~MmapArena();
    MmapArena(const MmapArena&) = delete;
    MmapArena& operator=(const MmapArena&) = delete;

    // Maps the file with room for size bytes, laying it out afresh when it
    // is new or of another layout. An existing valid file keeps its size
    // (a mapped file is never shrunk or cut: other processes would fault).
    // With unconditional true, or for a new file, the allocator starts empty;
    // otherwise an existing allocator is kept. False (logged) when the file
    // cannot be mapped or the size is out of range.
    bool create(bool unconditional, bool grow, std::uint64_t size);
    // Maps an existing file; a missing file or a damaged header or allocator
    // refuses the attach (logged). The arguments are kept for callers.
    bool attach(bool readWrite = true, int flags = 0);
    // Unmaps; true also when not mapped.
    bool detach();
    bool isMapped() const { return m_file.isOpen(); }

    // Empties the allocator in place (every block free again); the file stays
    // mapped in every process. The caller holds the lock of what lives here.
    void reset();

    // Start of the area in this process; nullptr when not mapped.
    void* getBaseAddr() const { return m_file.area(); }
    // Bytes of the area (0 when not mapped).
    std::size_t getSize() const { return m_file.areaSize(); }
    const std::string& getPath() const { return m_path; }
    // Names another file; only while not mapped (false otherwise).
    bool setPath(const char* path);

    // A block of at least bytes bytes: its offset (never 0), or
    // std::bad_alloc with nothing changed.
    std::uint32_t allocate(std::size_t bytes);
    // Returns a block; an offset that is no live block of this arena is
    // refused with std::runtime_error and nothing changes.
    void deallocate(std::uint32_t offset);
    // Bytes handed out and not returned.
    std::uint64_t bytesInUse() const;
    // True when [offset, offset + bytes) lies inside the area, offset not 0.
    bool contains(std::uint64_t offset, std::uint64_t bytes) const;
    // Checks the free lists with a bounded walk: false when a link leaves the
    // area or a list does not end.
    bool check() const;

    // The mapped file (its robust mutex and recover hook are unused here).
    vyt::shm::cVytShmFile& file() { return m_file; }

private:
    sArenaHeader* header() const;
    void layOut();

    std::string m_path;
    vyt::shm::cVytShmFile m_file;
};
} // namespace STOR
