// Record-store files: creation, checks, conversion and mapping.
#include "CstaMemBlockPool.h"

#include "CstaStoreFiles.h"
#include "CstaTrace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Reads or writes all of size bytes at the offset; false on a short
// transfer.
bool transferAll(int fd, unsigned char* data, std::size_t size, off_t at, bool write)
{
    while (size > 0)
    {
        const ssize_t n = write ? ::pwrite(fd, data, size, at) : ::pread(fd, data, size, at);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

bool writeAll(int fd, const unsigned char* data, std::size_t size, off_t at)
{
    return transferAll(fd, const_cast<unsigned char*>(data), size, at, true);
}

bool readAll(int fd, unsigned char* data, std::size_t size, off_t at)
{
    return transferAll(fd, data, size, at, false);
}

void putTrailer(unsigned char* at, uint64_t blockSize)
{
    const uint64_t marker = cMemBlockPool::MARKER;
    std::memcpy(at, &marker, 8);
    std::memcpy(at + 8, &blockSize, 8);
}
} // namespace

cMemBlockPool::cMemBlockPool(std::string baseName, std::size_t recordSize, std::function<void(void*)> makeDefault)
    : m_baseName(std::move(baseName)), m_recordSize(recordSize), m_makeDefault(std::move(makeDefault))
{
}

cMemBlockPool::~cMemBlockPool()
{
    detach();
}

void cMemBlockPool::detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [fd, base] : m_baseAddresses)
    {
        ::munmap(base, fileSize());
        ::close(fd);
    }
    m_baseAddresses.clear();
    m_availability.clear();
    m_initialized = false;
}

unsigned char* cMemBlockPool::block(std::size_t file, int index) const
{
    return m_baseAddresses[file].second + static_cast<std::size_t>(index) * blockSize();
}

bool cMemBlockPool::checkFile(int fd, const std::string& name)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(TRAILER_SIZE))
    {
        CSTA_ERR("store file %s is not a regular file of at least its trailer", name.c_str());
        return false;
    }
    unsigned char trailer[TRAILER_SIZE];
    if (!readAll(fd, trailer, TRAILER_SIZE, st.st_size - static_cast<off_t>(TRAILER_SIZE)))
        return false;
    uint64_t marker = 0, stored = 0;
    std::memcpy(&marker, trailer, 8);
    std::memcpy(&stored, trailer + 8, 8);
    CSTA_INF("Read in signature 0x%llx and blocksize %llu", static_cast<unsigned long long>(marker),
             static_cast<unsigned long long>(stored));
    // The file must be exactly 1024 blocks of its stored size and the
    // trailer: anything else would be mapped beyond its end.
    if (marker != MARKER || stored < FLAG_SIZE || stored > (1u << 24) ||
        static_cast<uint64_t>(st.st_size) != OBJECTS_PER_FILE * stored + TRAILER_SIZE)
    {
        CSTA_ERR("store file %s damaged (marker 0x%llx, block size %llu, length %lld): removed", name.c_str(),
                 static_cast<unsigned long long>(marker), static_cast<unsigned long long>(stored),
                 static_cast<long long>(st.st_size));
        return false;
    }
    if (stored == blockSize())
        return true;

    CSTA_INF("Converting file from blocksize=%llu to current blocksize %zu", static_cast<unsigned long long>(stored),
             blockSize());
    std::vector<unsigned char> old(OBJECTS_PER_FILE * stored);
    if (!readAll(fd, old.data(), old.size(), 0))
        return false;
    std::vector<unsigned char> fresh(fileSize(), 0);
    const std::size_t keep = std::min<std::size_t>(stored, blockSize());
    // What happens to each block, shown for the first.
    if (stored < blockSize())
    {
        CSTA_INF("reading %d bytes to 0x%p", static_cast<int>(keep), static_cast<void*>(fresh.data()));
        CSTA_INF("memset %d bytes to 0 at 0x%p", static_cast<int>(blockSize() - keep),
                 static_cast<void*>(fresh.data() + keep));
    }
    else
    {
        // This line gives the address as 32 hexadecimal bits.
        CSTA_INF("reading %d bytes to 0x%x", static_cast<int>(keep),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(fresh.data())));
        CSTA_INF("seeking %d bytes", static_cast<int>(stored - keep));
    }
    for (int i = 0; i < OBJECTS_PER_FILE; ++i)
        std::memcpy(fresh.data() + static_cast<std::size_t>(i) * blockSize(),
                    old.data() + static_cast<std::size_t>(i) * stored, keep);
    putTrailer(fresh.data() + OBJECTS_PER_FILE * blockSize(), blockSize());
    return ::ftruncate(fd, 0) == 0 && writeAll(fd, fresh.data(), fresh.size(), 0);
}

bool cMemBlockPool::initialMemPool()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_initialized)
    {
        const std::string name = CstaStoreFileName(m_baseName, m_instance, static_cast<int>(m_baseAddresses.size()));
        const int fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
        {
            m_initialized = true;
            break;
        }
        if (!checkFile(fd, name))
        {
            ::close(fd);
            ::unlink(name.c_str());
            ++m_removedFiles;
            return false;
        }
        if (!mapToMemPool(fd))
        {
            ::close(fd);
            return false;
        }
    }
    return true;
}

bool cMemBlockPool::openStore()
{
    for (;;)
    {
        std::size_t removed = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            removed = m_removedFiles;
        }
        if (initialMemPool())
            return true;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_removedFiles == removed)
        {
            CSTA_ERR("The store %s cannot be mapped: its records are not available", m_baseName.c_str());
            return false;
        }
    }
}

bool cMemBlockPool::mapToMemPool(int fd)
{
    void* base = ::mmap(nullptr, fileSize(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
    {
        CSTA_ERR("mmap failed with error %d - %s and length %zu", errno, std::strerror(errno), fileSize());
        return false;
    }
    m_baseAddresses.emplace_back(fd, static_cast<unsigned char*>(base));
    const std::size_t file = m_baseAddresses.size() - 1;
    for (int i = 0; i < OBJECTS_PER_FILE; ++i)
        if (block(file, i)[0] == 0)
            m_availability.push_back(block(file, i));
    return true;
}

// The file is written whole under a temporary name and then renamed: a
// reader that opens the store meanwhile (a restart, a check) never finds a
// file shorter than its trailer says, which it would remove as damaged.
bool cMemBlockPool::createNewMapFile()
{
    const std::string name = CstaStoreFileName(m_baseName, m_instance, static_cast<int>(m_baseAddresses.size()));
    const std::string partial = name + ".new";
    const int fd = ::open(partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        CSTA_ERR("cannot create store file %s: %s", partial.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<unsigned char> image(fileSize(), 0);
    for (int i = 0; i < OBJECTS_PER_FILE; ++i)
        m_makeDefault(image.data() + static_cast<std::size_t>(i) * blockSize() + FLAG_SIZE);
    putTrailer(image.data() + OBJECTS_PER_FILE * blockSize(), blockSize());
    if (!writeAll(fd, image.data(), image.size(), 0) || ::rename(partial.c_str(), name.c_str()) != 0)
    {
        CSTA_ERR("cannot write store file %s: %s", name.c_str(), std::strerror(errno));
        ::close(fd);
        ::unlink(partial.c_str());
        return false;
    }
    if (!mapToMemPool(fd))
    {
        ::close(fd);
        ::unlink(name.c_str());
        return false;
    }
    return true;
}

void* cMemBlockPool::allocateBlock()
{
    for (;;)
    {
        if (!initialized() && !initialMemPool())
            return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_availability.empty())
        {
            unsigned char* b = m_availability.back();
            m_availability.pop_back();
            b[0] = 1;
            return b + FLAG_SIZE;
        }
        if (!createNewMapFile())
            return nullptr;
    }
}

void cMemBlockPool::freeBlock(void* record)
{
    unsigned char* b = static_cast<unsigned char*>(record) - FLAG_SIZE;
    std::lock_guard<std::mutex> lock(m_mutex);
    b[0] = 0;
    m_availability.push_back(b);
}

void cMemBlockPool::forEachInUse(const std::function<void(void*)>& visit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t f = 0; f < m_baseAddresses.size(); ++f)
        for (int i = 0; i < OBJECTS_PER_FILE; ++i)
            if (block(f, i)[0] != 0)
                visit(block(f, i) + FLAG_SIZE);
}

void cMemBlockPool::freeAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t f = 0; f < m_baseAddresses.size(); ++f)
        for (int i = 0; i < OBJECTS_PER_FILE; ++i)
            if (block(f, i)[0] != 0)
            {
                block(f, i)[0] = 0;
                m_availability.push_back(block(f, i));
            }
}

std::size_t cMemBlockPool::mappedFiles()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_baseAddresses.size();
}

std::size_t cMemBlockPool::freeBlocks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_availability.size();
}

bool cMemBlockPool::initialized()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_initialized;
}
