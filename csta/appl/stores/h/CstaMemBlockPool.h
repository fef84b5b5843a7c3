// The record-store file pool: fixed-size blocks in memory-mapped files, one
// pool per record type. Each file holds 1024 blocks and a 16-byte trailer
// (the marker 0x55AA55AA and the block size, two little-endian 64-bit
// integers); a block is a one-byte in-use flag, three bytes of padding and
// the record image. Files are mapped shared, so a record changed in its block
// is changed in the file and survives a crash of the process.
//
// A file is mapped only when its length is exactly what its trailer says:
// a short or damaged file is removed (its records are lost) instead of being
// mapped beyond its end. A file written with another block size is
// converted: each record keeps its leading bytes, a grown record gets zero
// bytes at its end.
//
// The record store holding the pool takes its own reader-writer lock before
// calling in; the pool's mutex guards its file and free lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class cMemBlockPool
{
public:
    static constexpr int OBJECTS_PER_FILE = 1024;
    static constexpr uint64_t MARKER = 0x55AA55AA;
    static constexpr std::size_t TRAILER_SIZE = 16;
    static constexpr std::size_t FLAG_SIZE = 4;

    // baseName: the record type's file name stem; recordSize: bytes of the
    // record image; makeDefault writes a default record image.
    cMemBlockPool(std::string baseName, std::size_t recordSize, std::function<void(void*)> makeDefault);
    ~cMemBlockPool();
    cMemBlockPool(const cMemBlockPool&) = delete;
    cMemBlockPool& operator=(const cMemBlockPool&) = delete;

    // The instance whose files the pool maps (before the first use).
    void setInstance(int instance) { m_instance = instance; }

    // Maps every existing file of this instance; false when a damaged file
    // was found and removed (a later call goes on from there).
    bool initialMemPool();
    // Maps the store as initialMemPool does, going on past every damaged file
    // it removes; false when a file cannot be mapped at all (no address space,
    // no descriptor): the store stays unusable and the caller fails instead
    // of waiting for a mapping that will not come.
    bool openStore();
    // A free block's record image, marked in use; null when no file can be added.
    void* allocateBlock();
    // Marks the block of that record image free.
    void freeBlock(void* record);
    // Calls visit with each record image in use, file order and block order.
    void forEachInUse(const std::function<void(void*)>& visit);
    // Frees every block in use.
    void freeAll();

    std::size_t blockSize() const { return m_recordSize + FLAG_SIZE; }
    std::size_t fileSize() const { return OBJECTS_PER_FILE * blockSize() + TRAILER_SIZE; }
    std::size_t mappedFiles();
    std::size_t freeBlocks();
    bool initialized();
    // Unmaps everything (process end, tests that simulate a restart).
    void detach();

private:
    bool createNewMapFile();
    bool mapToMemPool(int fd);
    // Converts or checks one opened file; false when it is damaged.
    bool checkFile(int fd, const std::string& name);
    unsigned char* block(std::size_t file, int index) const;

    std::string m_baseName;
    std::size_t m_recordSize;
    std::function<void(void*)> m_makeDefault;
    int m_instance = 1;
    std::mutex m_mutex;
    bool m_initialized = false;
    // Damaged files removed by initialMemPool, so that openStore tells a
    // removal (worth another pass) from a mapping that failed.
    std::size_t m_removedFiles = 0;
    std::vector<unsigned char*> m_availability;
    std::vector<std::pair<int, unsigned char*>> m_baseAddresses;
};
