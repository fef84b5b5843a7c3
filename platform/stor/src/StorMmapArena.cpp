/*
 * Hands out blocks of a shared file mapping by offset; each block has an 8-byte prefix with its
 * size and a live or free tag. create() and attach() read the file's header with peekFile() before
 * they map it, then lay out or check the allocator's header. allocate() takes a fitting block from
 * a free list or else carves one at m_top, and deallocate() puts a block at the head of its list.
 * Free blocks are not merged and m_top goes back only in layOut(), so freed space serves only
 * requests that fit its block.
 */
#include "StorMmapArena.h"

#include "OpLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <stdexcept>

namespace STOR
{
namespace
{
constexpr std::uint64_t kFileMagic = 0x414e524153524f54ull;    // the mapped file
constexpr std::uint64_t kArenaMagic = 0x31414e5241524f54ull;   // the allocator in it
constexpr std::uint32_t kFileVersion = 1;
// A payload of n bytes belongs to list n / 8 - 1: 24 bytes to list 2, 4096 bytes to list 511.
constexpr std::uint32_t kClasses = 512;                        // 8 to 4096 bytes
constexpr std::uint32_t kSmallLimit = kClasses * 8;
constexpr std::uint32_t kLive = 0x4c495645;                    // tag of a block in use
constexpr std::uint32_t kFree = 0x46524545;                    // tag of a free block
// Keeps offsets within 32 bits, so the cast at the end of allocate() cuts nothing off.
constexpr std::uint64_t kMaxArea = 0xfffffff0ull;              // 32-bit references
constexpr unsigned kLogFacility = 0;
constexpr unsigned kEvtArena = 0x360001;

// Sits just before the offset a caller holds. deallocate() gets only that offset and learns the
// block's length here.
struct sBlockPrefix
{
    std::uint32_t m_size;  // payload bytes
    std::uint32_t m_tag;
};
} // namespace

// Every process reads this layout from the file, so a changed member needs a new kFileVersion or
// kArenaMagic, or existing files would be misread.
struct sArenaHeader
{
    std::uint64_t m_magic;
    std::uint64_t m_size;
    std::uint64_t m_top;    // first byte never handed out
    // Sum of the prefix sizes of live blocks, the prefixes themselves not counted.
    std::uint64_t m_inUse;
    std::uint32_t m_large;  // free blocks above kSmallLimit
    std::uint32_t m_reserved;
    // Offset of the first free block of each size, 0 for none. The first four bytes of a free
    // block's payload hold the offset of the next.
    std::uint32_t m_free[kClasses];
};

namespace
{
// The header takes 2088 bytes, so the first prefix is at 2088 and the first block at offset 2096.
constexpr std::uint64_t kFirstBlock = (sizeof(sArenaHeader) + 7) / 8 * 8;

// At least 8, so that a freed block has room for its list link; 1 gives 8 and 20 gives 24.
std::uint64_t roundUp(std::size_t bytes) { return bytes < 8 ? 8 : (static_cast<std::uint64_t>(bytes) + 7) / 8 * 8; }

// The header of an existing file when it is one of ours: its area size.
bool peekFile(const std::string& path, std::uint64_t& areaSize, bool& exists)
{
    exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    exists = true;
    struct stat st{};
    vyt::shm::sVytShmHeader hdr;
    // The length test comes first: it keeps the subtraction of kAreaOffset below from wrapping on
    // a short file.
    const bool ok = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > vyt::shm::kAreaOffset &&
                    ::pread(fd, &hdr, sizeof(hdr), 0) == static_cast<ssize_t>(sizeof(hdr)) &&
                    hdr.m_magic.load() == kFileMagic && hdr.m_version == kFileVersion &&
                    hdr.m_fileSize == static_cast<std::uint64_t>(st.st_size);
    ::close(fd);
    if (ok)
        areaSize = static_cast<std::uint64_t>(st.st_size) - vyt::shm::kAreaOffset;
    return ok;
}
} // namespace

MmapArena::MmapArena(const char* path) : m_path(path != nullptr ? path : "") {}

MmapArena::~MmapArena() { detach(); }

bool MmapArena::setPath(const char* path)
{
    if (isMapped())
        return false;
    m_path = path != nullptr ? path : "";
    return true;
}

sArenaHeader* MmapArena::header() const { return static_cast<sArenaHeader*>(m_file.area()); }

// Rewrites the header only; old payloads stay as bytes in the area. Offsets handed out earlier are
// void in every process that maps the file.
void MmapArena::layOut()
{
    sArenaHeader* h = header();
    h->m_magic = 0;
    h->m_size = m_file.areaSize();
    h->m_top = kFirstBlock;
    h->m_inUse = 0;
    h->m_large = 0;
    h->m_reserved = 0;
    for (auto& head : h->m_free)
        head = 0;
    h->m_magic = kArenaMagic;
}

void MmapArena::reset()
{
    if (isMapped())
        layOut();
}

bool MmapArena::create(bool unconditional, bool /*grow*/, std::uint64_t size)
{
    if (m_path.empty())
        return false;
    if (size < kFirstBlock + 64 || size > kMaxArea)
    {
        OpLogReport(__FILE__, __LINE__, kLogFacility, 1, kEvtArena, "Arena %s: size %llu out of range",
                    m_path.c_str(), static_cast<unsigned long long>(size));
        return false;
    }
    // From here on a failure leaves the arena unmapped, even if it was mapped before the call; the
    // refusals above leave a mapping as it was.
    detach();
    std::uint64_t existing = 0;
    bool exists = false;
    if (peekFile(m_path, existing, exists) && existing != size)
    {
        // Other processes may map it: it keeps its size until it is removed.
        OpLogReport(__FILE__, __LINE__, kLogFacility, 2, kEvtArena,
                    "Arena %s keeps its size %llu (configured %llu) while it exists", m_path.c_str(),
                    static_cast<unsigned long long>(existing), static_cast<unsigned long long>(size));
        size = existing;
    }
    bool fresh = false;
    // The hook only notes that the file was laid out; layOut() has to wait until open() has
    // returned, as it reaches the area through m_file.
    if (!m_file.open(m_path, kFileMagic, kFileVersion, size, [&fresh](void*, std::size_t) { fresh = true; },
                     nullptr))
    {
        OpLogReport(__FILE__, __LINE__, kLogFacility, 1, kEvtArena, "Cannot map arena %s: errno %d",
                    m_path.c_str(), errno);
        return false;
    }
    ::chmod(m_path.c_str(), 0660);
    // Without unconditional, an allocator is kept only if its magic is right and it was laid out
    // for exactly this area size.
    if (fresh || unconditional || header()->m_magic != kArenaMagic || header()->m_size != m_file.areaSize())
        layOut();
    return true;
}

bool MmapArena::attach(bool /*readWrite*/, int /*flags*/)
{
    // An arena already mapped is not checked again.
    if (isMapped())
        return true;
    std::uint64_t areaSize = 0;
    bool exists = false;
    if (!peekFile(m_path, areaSize, exists))
    {
        OpLogReport(__FILE__, __LINE__, kLogFacility, 1, kEvtArena, "Cannot attach arena %s: %s", m_path.c_str(),
                    exists ? "damaged header" : "no such file");
        return false;
    }
    if (!m_file.open(m_path, kFileMagic, kFileVersion, areaSize, nullptr, nullptr))
    {
        OpLogReport(__FILE__, __LINE__, kLogFacility, 1, kEvtArena, "Cannot map arena %s: errno %d",
                    m_path.c_str(), errno);
        return false;
    }
    const sArenaHeader* h = header();
    if (h->m_magic != kArenaMagic || h->m_size != m_file.areaSize() || h->m_top < kFirstBlock ||
        h->m_top > h->m_size)
    {
        OpLogReport(__FILE__, __LINE__, kLogFacility, 1, kEvtArena, "Cannot attach arena %s: damaged allocator",
                    m_path.c_str());
        // Without this close, isMapped() would stay true and the next attach() would accept the
        // damaged allocator.
        m_file.close();
        return false;
    }
    return true;
}

bool MmapArena::detach()
{
    m_file.close();
    return true;
}

bool MmapArena::contains(std::uint64_t offset, std::uint64_t bytes) const
{
    const std::uint64_t size = getSize();
    // Testing offset first keeps size - offset from wrapping, and no sum is formed that could
    // overflow. With size 8192, offset 8190 and 4 bytes, 4 <= 2 fails.
    return offset != 0 && offset <= size && bytes <= size - offset;
}

std::uint32_t MmapArena::allocate(std::size_t bytes)
{
    if (!isMapped())
        throw std::bad_alloc();
    sArenaHeader* h = header();
    const std::uint64_t n = roundUp(bytes);
    char* base = static_cast<char*>(m_file.area());
    auto prefixOf = [base](std::uint64_t off) { return reinterpret_cast<sBlockPrefix*>(base + off - 8); };
    if (n <= kSmallLimit)
    {
        std::uint32_t& head = h->m_free[n / 8 - 1];
        if (head != 0)
        {
            const std::uint32_t off = head;
            // The link comes from shared memory, so it is checked before use. For a link below 8,
            // off - 8 wraps to a value above kMaxArea and contains() refuses it.
            if (!contains(off - 8, n + 8) || prefixOf(off)->m_tag != kFree || prefixOf(off)->m_size != n)
                throw std::runtime_error("damaged arena free list");
            head = *reinterpret_cast<std::uint32_t*>(base + off);
            prefixOf(off)->m_tag = kLive;
            h->m_inUse += n;
            return off;
        }
    }
    else
    {
        // First fit among the large free blocks, the walk bounded by the area.
        std::uint32_t* link = &h->m_large;
        // A block takes at least 16 bytes with its prefix, so a sound list has no more than m_size
        // / 16 entries; the limit ends the walk on a circular list.
        for (std::uint64_t steps = 0; *link != 0 && steps < h->m_size / 16; ++steps)
        {
            const std::uint32_t off = *link;
            if (!contains(off - 8, 16) || prefixOf(off)->m_tag != kFree ||
                !contains(off, prefixOf(off)->m_size))
                throw std::runtime_error("damaged arena free list");
            if (prefixOf(off)->m_size >= n)
            {
                *link = *reinterpret_cast<std::uint32_t*>(base + off);
                prefixOf(off)->m_tag = kLive;
                // The block is not split: a request for 5500 bytes served by a 6000-byte block
                // counts 6000, the same amount deallocate() later subtracts.
                h->m_inUse += prefixOf(off)->m_size;
                return off;
            }
            // link now points at the link field inside this block, so a later match can be taken
            // out of the middle of the list.
            link = reinterpret_cast<std::uint32_t*>(base + off);
        }
    }
    // Tested before any write, so a full arena stays as it was. Free blocks in other size lists
    // are not tried.
    if (h->m_top + 8 + n > h->m_size)
        throw std::bad_alloc();
    const std::uint64_t off = h->m_top + 8;
    prefixOf(off)->m_size = static_cast<std::uint32_t>(n);
    prefixOf(off)->m_tag = kLive;
    h->m_top = off + n;
    h->m_inUse += n;
    return static_cast<std::uint32_t>(off);
}

void MmapArena::deallocate(std::uint32_t offset)
{
    if (!isMapped() || offset < kFirstBlock + 8 || !contains(offset, 8))
        throw std::runtime_error("deallocate: offset outside the arena");
    sArenaHeader* h = header();
    char* base = static_cast<char*>(m_file.area());
    auto* prefix = reinterpret_cast<sBlockPrefix*>(base + offset - 8);
    // A second deallocate() of the same offset finds kFree here and is refused, as long as the
    // block was not handed out again.
    if (prefix->m_tag != kLive || prefix->m_size < 8 || !contains(offset, prefix->m_size))
        throw std::runtime_error("deallocate: no live block");
    const std::uint32_t n = prefix->m_size;
    // The block becomes the head of its list, so the next request of the same small size gets it
    // back first.
    std::uint32_t& head = n <= kSmallLimit ? h->m_free[n / 8 - 1] : h->m_large;
    *reinterpret_cast<std::uint32_t*>(base + offset) = head;
    prefix->m_tag = kFree;
    head = offset;
    h->m_inUse -= n;
}

std::uint64_t MmapArena::bytesInUse() const { return isMapped() ? header()->m_inUse : 0; }

bool MmapArena::check() const
{
    if (!isMapped())
        return false;
    const sArenaHeader* h = header();
    if (h->m_magic != kArenaMagic || h->m_size != getSize() || h->m_top < kFirstBlock || h->m_top > h->m_size)
        return false;
    const char* base = static_cast<const char*>(m_file.area());
    const std::uint64_t bound = h->m_size / 16 + 1;
    // The extra round, c == kClasses, walks the large list, where sizes vary and the exact size
    // test is skipped.
    for (std::uint32_t c = 0; c <= kClasses; ++c)
    {
        std::uint32_t off = c < kClasses ? h->m_free[c] : h->m_large;
        std::uint64_t steps = 0;
        while (off != 0)
        {
            // Runs before the prefix is read, so a bad link is never followed. 8ull makes the sum
            // 64-bit, so an offset near the 32-bit limit cannot wrap past the test.
            if (++steps > bound || off < kFirstBlock + 8 || off + 8ull > h->m_top)
                return false;
            const auto* prefix = reinterpret_cast<const sBlockPrefix*>(base + off - 8);
            if (prefix->m_tag != kFree || (c < kClasses && prefix->m_size != (c + 1) * 8) ||
                off + static_cast<std::uint64_t>(prefix->m_size) > h->m_top)
                return false;
            off = *reinterpret_cast<const std::uint32_t*>(base + off);
        }
    }
    return true;
}
} // namespace STOR
