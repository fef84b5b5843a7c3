#include "VytCtxStore.h"

#include "VytClock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace vyt::ctx
{
namespace
{
constexpr std::uint64_t kMagic = 0x5654435853544f52ull;  // "VTCXSTOR"
constexpr std::uint32_t kVersion = 3;
constexpr std::int64_t kRetryNs = 60LL * 1000 * 1000 * 1000;  // re-send of a failed timer message
// The op of a drained queue entry whose change the partner refused; its
// version word then holds the entry's own index (see refused).
constexpr std::int32_t kRefusedOp = 3;

std::uint64_t align64(std::uint64_t v) { return (v + 63) / 64 * 64; }

std::int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::uint32_t roundPow2(std::uint32_t v)
{
    std::uint32_t p = 1;
    while (p < v && p < (1u << 30))
        p <<= 1;
    return p;
}

// Sizes of the parts of the area for a geometry; fills the offsets.
std::uint64_t layout(const sCtxGeometry& geo, sCtxHeader* h)
{
    std::uint64_t off = align64(sizeof(sCtxHeader));
    const std::uint32_t buckets = roundPow2(geo.m_slots);
    const std::uint64_t bucketsOff = off;
    off = align64(off + std::uint64_t(buckets) * 4);
    const std::uint64_t slotsOff = off;
    off = align64(off + std::uint64_t(geo.m_slots) * sizeof(sCtxSlot));
    const std::uint64_t bitmapOff = off;
    off = align64(off + (std::uint64_t(geo.m_blocks) + 63) / 64 * 8);
    const std::uint64_t queueOff = off;
    off = align64(off + std::uint64_t(geo.m_queue) * sizeof(sReplEntry));
    off = (off + 4095) / 4096 * 4096;
    const std::uint64_t dataOff = off;
    off += std::uint64_t(geo.m_blocks) * geo.m_blockSize;
    if (h != nullptr)
    {
        h->m_geo = geo;
        h->m_bucketCount = buckets;
        h->m_bucketsOff = bucketsOff;
        h->m_slotsOff = slotsOff;
        h->m_bitmapOff = bitmapOff;
        h->m_queueOff = queueOff;
        h->m_dataOff = dataOff;
    }
    return off;
}
} // namespace

cVytCtxStore::cVytCtxStore() : m_monoNow(monotonicNs) {}

int cVytCtxStore::plainType(int type)
{
    const auto word = static_cast<std::uint32_t>(type);
    if ((word & VYT_CTX_TYPE_WORD) == VYT_CTX_TYPE_WORD)
        return static_cast<int>(word & ~VYT_CTX_TYPE_WORD);
    if ((word & VYT_CTX_TYPE_WORD) != 0)
        return -1;  // only one of the two top bits: not a type word
    return type;
}

bool cVytCtxStore::open(const std::string& path, const sCtxGeometry& geoIn)
{
    sCtxGeometry geo = geoIn;
    if (geo.m_slots == 0 || geo.m_blockSize < 64 || geo.m_blocks == 0 || geo.m_queue == 0)
    {
        errno = EINVAL;
        return false;
    }
    const std::uint64_t size = layout(geo, nullptr);
    // The version word also carries the geometry, so that a file of another
    // geometry is laid out afresh rather than misread.
    const std::uint32_t version = kVersion ^ (geo.m_slots * 2654435761u) ^ (geo.m_blocks * 40503u) ^
                                  (geo.m_blockSize << 3) ^ (geo.m_queue << 7);
    return m_file.open(
        path, kMagic, version, size,
        [geo](void* area, std::size_t) {
            auto* h = static_cast<sCtxHeader*>(area);
            layout(geo, h);
            h->m_epoch = static_cast<std::uint32_t>(::time(nullptr));
        },
        [this](void*, std::size_t) { recover(); }, layout(geo, nullptr) - geo.m_blocks * std::uint64_t(geo.m_blockSize));
}

std::uint32_t* cVytCtxStore::buckets() const
{
    return reinterpret_cast<std::uint32_t*>(base() + hdr()->m_bucketsOff);
}
sCtxSlot* cVytCtxStore::slots() const { return reinterpret_cast<sCtxSlot*>(base() + hdr()->m_slotsOff); }
std::uint64_t* cVytCtxStore::bitmap() const
{
    return reinterpret_cast<std::uint64_t*>(base() + hdr()->m_bitmapOff);
}
sReplEntry* cVytCtxStore::queue() const { return reinterpret_cast<sReplEntry*>(base() + hdr()->m_queueOff); }
char* cVytCtxStore::data(std::uint32_t block) const
{
    return base() + hdr()->m_dataOff + std::uint64_t(block) * hdr()->m_geo.m_blockSize;
}

std::uint32_t cVytCtxStore::bucketOf(int type, const void* name, std::uint32_t nameLen) const
{
    // FNV-1a over the type and the name bytes.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    const auto t = static_cast<std::uint32_t>(type);
    for (int i = 0; i < 4; ++i)
        mix(static_cast<std::uint8_t>(t >> (8 * i)));
    const auto* p = static_cast<const std::uint8_t*>(name);
    for (std::uint32_t i = 0; i < nameLen; ++i)
        mix(p[i]);
    return static_cast<std::uint32_t>(h ^ (h >> 32)) & (hdr()->m_bucketCount - 1);
}

std::int64_t cVytCtxStore::find(int type, const void* name, std::uint32_t nameLen, std::int64_t& prev) const
{
    const std::uint32_t slotCount = hdr()->m_geo.m_slots;
    std::uint32_t link = buckets()[bucketOf(type, name, nameLen)];
    prev = -1;
    // The walk is bounded by the slot count so that a damaged chain can never
    // loop for ever.
    for (std::uint32_t steps = 0; link != 0 && link <= slotCount && steps < slotCount; ++steps)
    {
        const std::uint32_t idx = link - 1;
        const sCtxSlot& s = slots()[idx];
        if (s.m_used != 0 && s.m_type == type && s.m_nameLen == nameLen &&
            std::memcmp(s.m_name, name, nameLen) == 0)
            return idx;
        prev = idx;
        link = s.m_next;
    }
    return -1;
}

bool cVytCtxStore::holds(std::uint32_t slot, int type, const void* name, std::uint32_t nameLen) const
{
    if (slot >= hdr()->m_geo.m_slots)
        return false;
    const sCtxSlot& s = slots()[slot];
    // A used slot is always on its bucket's chain (the journal keeps the
    // two together), and names are unique per type.
    return s.m_used != 0 && s.m_type == type && s.m_nameLen == nameLen && std::memcmp(s.m_name, name, nameLen) == 0;
}

std::int64_t cVytCtxStore::locate(int type, const void* name, std::uint32_t nameLen)
{
    if (m_lastSlot >= 0 && holds(static_cast<std::uint32_t>(m_lastSlot), type, name, nameLen))
        return m_lastSlot;
    std::int64_t prev = -1;
    const std::int64_t idx = find(type, name, nameLen, prev);
    if (idx >= 0)
        m_lastSlot = idx;
    return idx;
}

void cVytCtxStore::setBlocks(std::uint32_t first, std::uint32_t count, bool used)
{
    std::uint64_t* bm = bitmap();
    // The rover stays at or below the lowest free block, so that freed blocks
    // are reused first and a record that is written again and again keeps
    // to the same few (already mapped) pages.
    if (!used && count > 0 && first < hdr()->m_rover)
        hdr()->m_rover = first;
    if (!used && count > 0)
    {
        if (m_freedRunCount == kFreedRuns)
        {
            std::memmove(&m_freedRuns[0], &m_freedRuns[1], sizeof(sFreedRun) * (kFreedRuns - 1));
            --m_freedRunCount;
        }
        m_freedRuns[m_freedRunCount++] = sFreedRun{first, count};
    }
    const std::uint32_t total = hdr()->m_geo.m_blocks;
    const std::uint64_t want = static_cast<std::uint64_t>(first) + count;
    const std::uint32_t end = want < total ? static_cast<std::uint32_t>(want) : total;
    // A word at a time: the bits of [first, end) that fall in each word.
    for (std::uint32_t b = first; b < end;)
    {
        const std::uint32_t bit = b % 64;
        const std::uint32_t n = end - b < 64 - bit ? end - b : 64 - bit;
        const std::uint64_t mask = (n == 64 ? ~0ull : ((1ull << n) - 1)) << bit;
        if (used)
            bm[b / 64] |= mask;
        else
            bm[b / 64] &= ~mask;
        b += n;
    }
}

bool cVytCtxStore::runFree(std::uint32_t first, std::uint32_t count) const
{
    if (first >= hdr()->m_geo.m_blocks || count > hdr()->m_geo.m_blocks - first)
        return false;
    const std::uint64_t* bm = bitmap();
    const std::uint32_t end = first + count;
    for (std::uint32_t b = first; b < end;)
    {
        const std::uint32_t bit = b % 64;
        const std::uint32_t n = end - b < 64 - bit ? end - b : 64 - bit;
        const std::uint64_t mask = (n == 64 ? ~0ull : ((1ull << n) - 1)) << bit;
        if ((bm[b / 64] & mask) != 0)
            return false;
        b += n;
    }
    return true;
}

bool cVytCtxStore::takeFreedRun(std::uint32_t count, std::uint32_t& first)
{
    for (int i = m_freedRunCount - 1; i >= 0; --i)
    {
        const sFreedRun run = m_freedRuns[i];
        const bool fits = run.m_count == count;
        const bool free = runFree(run.m_first, run.m_count);
        // A run taken since (by another process, or in part by a search) is
        // no hint any more.
        if (fits || !free)
        {
            std::memmove(&m_freedRuns[i], &m_freedRuns[i + 1], sizeof(sFreedRun) * (m_freedRunCount - 1 - i));
            --m_freedRunCount;
        }
        if (fits && free)
        {
            first = run.m_first;
            return true;
        }
    }
    return false;
}

bool cVytCtxStore::allocBlocks(std::uint32_t count, std::uint32_t& first)
{
    if (count == 0)
    {
        first = 0;
        return true;
    }
    const std::uint32_t total = hdr()->m_geo.m_blocks;
    if (count > total)
        return false;
    if (takeFreedRun(count, first))
    {
        setBlocks(first, count, true);
        if (first == hdr()->m_rover)
            hdr()->m_rover = first + count;
        return true;
    }
    const std::uint64_t* bm = bitmap();
    // First fit of a run starting in [from, to).
    auto search = [&](std::uint32_t from, std::uint32_t to) {
        std::uint32_t run = 0;
        std::uint32_t runStart = from;
        for (std::uint32_t b = from; b < total;)
        {
            if (run == 0 && runStart >= to)
                return false;
            if ((b % 64) == 0 && run == 0 && bm[b / 64] == ~0ull)
            {
                b += 64;  // a full word: skip it
                runStart = b;
                continue;
            }
            if ((bm[b / 64] >> (b % 64)) & 1ull)
            {
                run = 0;
                runStart = b + 1;
            }
            else if (++run == count)
            {
                first = runStart;
                return true;
            }
            ++b;
        }
        return false;
    };
    // First fit from the lowest block that may be free.
    const std::uint32_t start = hdr()->m_rover < total ? hdr()->m_rover : 0;
    if (!search(start, total) && !(start > 0 && search(0, start)))
        return false;
    setBlocks(first, count, true);
    if (first == start)
        hdr()->m_rover = first + count;
    return true;
}

bool cVytCtxStore::reserveBlocks(std::uint32_t first, std::uint32_t count)
{
    sCtxHeader* h = hdr();
    const std::uint32_t total = h->m_geo.m_blocks;
    const std::uint32_t need = first + count;
    if (need <= h->m_reservedBlocks)
        return true;
    const std::uint64_t bs = h->m_geo.m_blockSize;
    // In steps of 64 KiB, so that a run of puts asks the file system rarely;
    // what is left of a full one is still used to the last block.
    const std::uint32_t step = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(65536 / bs));
    const std::uint32_t ahead = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, (std::uint64_t(need) + step - 1) / step * step));
    for (const std::uint32_t end : {ahead, need})
        if (m_file.reserve(h->m_dataOff + h->m_reservedBlocks * bs, (end - h->m_reservedBlocks) * bs))
        {
            h->m_reservedBlocks = end;
            return true;
        }
    return false;
}

void cVytCtxStore::rebuildBitmap()
{
    sCtxHeader* h = hdr();
    std::memset(bitmap(), 0, (std::uint64_t(h->m_geo.m_blocks) + 63) / 64 * 8);
    hdr()->m_rover = 0;
    for (std::uint32_t i = 0; i < h->m_highWater && i < h->m_geo.m_slots; ++i)
    {
        const sCtxSlot& s = slots()[i];
        if (s.m_used != 0 && s.m_blockCount > 0)
            setBlocks(s.m_firstBlock, s.m_blockCount, true);
    }
}

void cVytCtxStore::recover()
{
    if (hdr()->m_journal.m_valid.load(std::memory_order_acquire) != 0)
        jApply();
    rebuildBitmap();
}

std::uint32_t cVytCtxStore::blocksInUse()
{
    vyt::shm::cVytShmLock lock(m_file);
    std::uint32_t n = 0;
    const std::uint64_t* bm = bitmap();
    for (std::uint64_t w = 0; w < (std::uint64_t(hdr()->m_geo.m_blocks) + 63) / 64; ++w)
        n += static_cast<std::uint32_t>(__builtin_popcountll(bm[w]));
    return n;
}

// ---- journal ----------------------------------------------------------------

void cVytCtxStore::jBegin()
{
    sJournal& j = hdr()->m_journal;
    j.m_hasImage = 0;
    j.m_wordCount = 0;
}

void cVytCtxStore::jImage(std::uint32_t slot, const sCtxSlot& image)
{
    sJournal& j = hdr()->m_journal;
    j.m_imageSlot = slot;
    std::memcpy(&j.m_image, &image, sizeof(sCtxSlot));
    j.m_hasImage = 1;
}

void cVytCtxStore::jWord(const void* field, std::uint32_t size, std::uint64_t value)
{
    sJournal& j = hdr()->m_journal;
    sJournalWord& w = j.m_words[j.m_wordCount++];
    w.m_offset = static_cast<std::uint32_t>(static_cast<const char*>(field) - base());
    w.m_size = size;
    w.m_value = value;
}

void cVytCtxStore::jApply()
{
    sJournal& j = hdr()->m_journal;
    if (j.m_hasImage != 0 && j.m_imageSlot < hdr()->m_geo.m_slots)
        std::memcpy(&slots()[j.m_imageSlot], &j.m_image, sizeof(sCtxSlot));
    for (std::uint32_t i = 0; i < j.m_wordCount && i < 8; ++i)
    {
        const sJournalWord& w = j.m_words[i];
        if (w.m_offset + w.m_size > m_file.areaSize())
            continue;
        if (w.m_size == 8)
        {
            std::memcpy(base() + w.m_offset, &w.m_value, 8);
        }
        else
        {
            const auto v = static_cast<std::uint32_t>(w.m_value);
            std::memcpy(base() + w.m_offset, &v, 4);
        }
    }
    j.m_valid.store(0, std::memory_order_release);
}

void cVytCtxStore::jCommit()
{
    hdr()->m_journal.m_valid.store(1, std::memory_order_release);
    jApply();
}

std::uint64_t cVytCtxStore::nextVersion(std::uint64_t replaced)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto wall = static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(now.tv_nsec);
    return std::max<std::uint64_t>(wall, replaced + 1);
}

void cVytCtxStore::jQueue(int op, int type, const void* name, std::uint32_t nameLen, std::uint64_t version)
{
    sCtxHeader* h = hdr();
    if (h->m_replTail - h->m_replHead >= h->m_geo.m_queue)
    {
        jWord32(&h->m_replOverflow, 1);
        return;
    }
    sReplEntry& e = queue()[h->m_replTail % h->m_geo.m_queue];
    e.m_op = op;
    e.m_type = type;
    e.m_nameLen = nameLen;
    std::memcpy(e.m_name, name, nameLen);
    e.m_version = version;
    jWord64(&h->m_replTail, h->m_replTail + 1);
}

// ---- operations ----------------------------------------------------------------

void cVytCtxStore::attrToSlot(const VytCtxContextAttr& attr, sCtxSlot& slot)
{
    slot.m_flags = attr.m_flags;
    slot.m_attrMask = attr.m_attrMask;
    slot.m_timerKind = attr.m_timerKind;
    slot.m_timerMode = attr.m_timerMode;
    slot.m_reserved7 = attr.m_reserved7;
    slot.m_reserved9 = attr.m_reserved9;
    if ((attr.m_flags & VYT_CTX_ATTR_TIMER) != 0)
    {
        slot.m_lifespan = attr.m_lifespan;
        slot.m_timerMs = attr.m_timerMs > 0 ? attr.m_timerMs : 0;
        vyt::shm::copyText(slot.m_ownerAlias, sizeof(slot.m_ownerAlias), attr.m_ownerAlias);
    }
    else
    {
        slot.m_lifespan = 0;
        slot.m_timerMs = 0;
        std::memset(slot.m_ownerAlias, 0, sizeof(slot.m_ownerAlias));
    }
}

void cVytCtxStore::slotToAttr(const sCtxSlot& slot, VytCtxContextAttr& attr)
{
    std::memset(&attr, 0, sizeof(attr));
    attr.m_lifespan = slot.m_lifespan;
    attr.m_attrMask = slot.m_attrMask;
    attr.m_flags = slot.m_flags;
    attr.m_timerKind = slot.m_timerKind;
    attr.m_timerMode = slot.m_timerMode;
    std::memcpy(attr.m_ownerAlias, slot.m_ownerAlias, sizeof(attr.m_ownerAlias));
    attr.m_reserved7 = slot.m_reserved7;
    attr.m_timerMs = slot.m_timerMs;
    attr.m_reserved9 = slot.m_reserved9;
}

// An audit deadline counts on the node's moved clock (0 without one), as
// the daemon's sweep does: a test that moves the clock runs the audits due.
std::int64_t cVytCtxStore::armDeadline(const sCtxSlot& slot) const
{
    if (slot.m_timerMs <= 0 || slot.m_replica != 0)
        return 0;
    const std::int64_t d = m_monoNow() + vyt::movedClockOffsetNs() + std::int64_t(slot.m_timerMs) * 1000000;
    return d == 0 ? 1 : d;
}

namespace
{
thread_local bool tNoRoom = false;
thread_local std::uint32_t tRefusedBlocks = 0;
} // namespace

bool cVytCtxStore::lastWriteFoundNoRoom() { return tNoRoom; }
std::uint32_t cVytCtxStore::lastRefusedBlocks() { return tNoRoom ? tRefusedBlocks : 0; }

bool cVytCtxStore::probeRoom(std::uint32_t blocks)
{
    vyt::shm::cVytShmLock lock(m_file);
    if (!lock.locked())
        return false;
    sCtxHeader* h = hdr();
    const std::uint32_t total = h->m_geo.m_blocks;
    if (h->m_reservedBlocks >= total)
        return true;
    // The whole of it in one reservation: the file system's last crumbs
    // (the rest of a page, a block freed elsewhere) would pass a probe of
    // one block, and the next write would find no room again.
    const std::uint64_t bs = h->m_geo.m_blockSize;
    const std::uint32_t step = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(65536 / bs));
    const std::uint32_t want = std::min(total - h->m_reservedBlocks, std::max(step, blocks));
    if (!m_file.reserve(h->m_dataOff + h->m_reservedBlocks * bs, want * bs))
        return false;
    h->m_reservedBlocks += want;
    return true;
}

int cVytCtxStore::writeLocked(int type, const void* name, std::uint32_t nameLen, const VytCtxContextAttr* attr,
                              const void* bytes, std::uint32_t length, bool replicate, bool replica,
                              bool commit)
{
    tNoRoom = false;
    sCtxHeader* h = hdr();
    const std::uint32_t bs = h->m_geo.m_blockSize;
    const std::uint32_t need = (length + bs - 1) / bs;
    std::uint32_t first = 0;
    if (!allocBlocks(need, first))
        return VYT_CTX_ENOSPC;
    if (!reserveBlocks(first, need))
    {
        setBlocks(first, need, false);
        tNoRoom = errno == ENOSPC || errno == EDQUOT;
        tRefusedBlocks = need;
        return VYT_CTX_ENOSPC;   // the file system is full
    }
    // The record's blocks are consecutive: one copy.
    if (length > 0)
        std::memcpy(data(first), bytes, length);

    const std::int64_t found = locate(type, name, nameLen);
    sCtxSlot image{};
    std::uint32_t idx = 0;
    jBegin();
    if (found >= 0)
    {
        idx = static_cast<std::uint32_t>(found);
        std::memcpy(&image, &slots()[idx], sizeof(image));
    }
    else
    {
        // New record: a slot from the free list, else the first never used.
        if (h->m_freeHead != 0 && h->m_freeHead <= h->m_geo.m_slots)
        {
            idx = h->m_freeHead - 1;
            jWord32(&h->m_freeHead, slots()[idx].m_next);
        }
        else if (h->m_highWater < h->m_geo.m_slots)
        {
            idx = h->m_highWater;
            jWord32(&h->m_highWater, h->m_highWater + 1);
        }
        else
        {
            setBlocks(first, need, false);
            return VYT_CTX_ENOSPC;
        }
        const std::uint32_t b = bucketOf(type, name, nameLen);
        image.m_used = 1;
        image.m_next = buckets()[b];
        image.m_type = type;
        image.m_nameLen = nameLen;
        std::memcpy(image.m_name, name, nameLen);
        jWord32(&buckets()[b], idx + 1);
        jWord32(&h->m_usedCount, h->m_usedCount + 1);
    }
    const std::uint32_t oldFirst = image.m_firstBlock;
    const std::uint32_t oldCount = found >= 0 ? image.m_blockCount : 0;
    image.m_dataLen = length;
    image.m_firstBlock = first;
    image.m_blockCount = need;
    if (attr != nullptr)
        attrToSlot(*attr, image);
    image.m_replica = replica ? 1 : 0;
    // A replica keeps the version it was written with; a local write is
    // stamped now, and always above what it replaces (a clock set back).
    if (replica && m_applyVersion != 0)
        image.m_version = m_applyVersion;
    else
        image.m_version = nextVersion(image.m_version);
    image.m_deadlineNs = armDeadline(image);
    jImage(idx, image);
    m_lastSlot = idx;
    if (replicate)
        jQueue(sReplicationItem::Put, type, name, nameLen);
    if (!commit)
    {
        hdr()->m_journal.m_valid.store(1, std::memory_order_release);
        return 0;
    }
    jCommit();
    if (oldCount > 0)
        setBlocks(oldFirst, oldCount, false);
    return 0;
}

int cVytCtxStore::removeLocked(int type, const void* name, std::uint32_t nameLen, bool replicate)
{
    sCtxHeader* h = hdr();
    std::int64_t prev = -1;
    const std::int64_t found = find(type, name, nameLen, prev);
    if (found < 0)
        return VYT_ENOENT;
    const auto idx = static_cast<std::uint32_t>(found);
    sCtxSlot image{};
    std::memcpy(&image, &slots()[idx], sizeof(image));
    const std::uint32_t oldFirst = image.m_firstBlock;
    const std::uint32_t oldCount = image.m_blockCount;
    jBegin();
    if (prev < 0)
        jWord32(&buckets()[bucketOf(type, name, nameLen)], image.m_next);
    else
        jWord32(&slots()[prev].m_next, image.m_next);
    jWord32(&h->m_freeHead, idx + 1);
    jWord32(&h->m_usedCount, h->m_usedCount - 1);
    sCtxSlot freed{};
    freed.m_next = h->m_freeHead;
    jImage(idx, freed);
    if (replicate)
        jQueue(sReplicationItem::Delete, type, name, nameLen, nextVersion(image.m_version));
    jCommit();
    setBlocks(oldFirst, oldCount, false);
    return 0;
}

namespace
{
int checkName(const void* name, int nameLength)
{
    if (name == nullptr || nameLength < 1 || nameLength > VYT_CTX_MAX_NAME)
        return VYT_EINVAL;
    return 0;
}
} // namespace

int cVytCtxStore::create(int typeArg, const VytCtxContextAttr* attr, const void* bytes, int length,
                         std::string& name)
{
    const int type = plainType(typeArg);
    if (type < 0 || length < 0 || length > VYT_CTX_MAX_DATA || (length > 0 && bytes == nullptr))
        return VYT_EINVAL;
    std::uint64_t position = 0;
    std::uint32_t refusals = 0;
    const int rc = [&]() -> int {
        vyt::shm::cVytShmLock lock(m_file);
        if (!lock.locked())
            return VYT_EBUSY;
        sCtxHeader* h = hdr();
        std::uint8_t n[VYT_CTX_GENERATED_NAME_LEN];
        std::int64_t prev = -1;
        // A name left by a store of the same epoch (restored records) is skipped.
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            const std::uint64_t counter = ++h->m_nameCounter;
            std::memset(n, 0, sizeof(n));
            n[0] = 0xFF;
            n[1] = static_cast<std::uint8_t>(m_nodeId);
            std::memcpy(&n[2], &h->m_epoch, 4);
            std::memcpy(&n[8], &counter, 8);
            if (find(type, n, sizeof(n), prev) < 0)
            {
                const int written = writeLocked(type, n, sizeof(n), attr, bytes, static_cast<std::uint32_t>(length),
                                                true, false, true);
                if (written == 0)
                    name.assign(reinterpret_cast<const char*>(n), sizeof(n));
                position = h->m_replTail;
                refusals = h->m_refusals.load(std::memory_order_acquire);
                return written;
            }
        }
        return VYT_CTX_ENOSPC;
    }();
    if (rc == 0)
        return awaitPartner(position, refusals, type, name.data(), static_cast<std::uint32_t>(name.size()));
    return rc;
}

template <class tOnSlot>
int cVytCtxStore::withRecord(int typeArg, const void* name, int nameLength, tOnSlot&& onSlot)
{
    const int type = plainType(typeArg);
    if (type < 0 || checkName(name, nameLength) != 0)
        return VYT_EINVAL;
    vyt::shm::cVytShmLock lock(m_file);
    if (!lock.locked())
        return VYT_EBUSY;
    const std::int64_t idx = locate(type, name, static_cast<std::uint32_t>(nameLength));
    if (idx < 0)
        return VYT_ENOENT;
    return onSlot(idx);
}

int cVytCtxStore::get(int typeArg, const void* name, int nameLength, std::string& out)
{
    return withRecord(typeArg, name, nameLength, [&](std::int64_t idx) {
        const sCtxSlot& s = slots()[idx];
        out.assign(s.m_dataLen > 0 ? data(s.m_firstBlock) : "", s.m_dataLen);
        return 0;
    });
}

int cVytCtxStore::getInto(int typeArg, const void* name, int nameLength, void* buffer, int& length, void** block)
{
    return withRecord(typeArg, name, nameLength, [&](std::int64_t idx) -> int {
        const sCtxSlot& s = slots()[idx];
        const std::size_t size = s.m_dataLen;
        if (buffer != nullptr)
        {
            if (length < 0 || static_cast<std::size_t>(length) < size)
            {
                length = static_cast<int>(size);
                return VYT_EOVERFLOW;
            }
        }
        else
        {
            buffer = std::malloc(size == 0 ? 1 : size);
            if (buffer == nullptr)
                return VYT_EBUSY;
            *block = buffer;
        }
        if (size > 0)
            std::memcpy(buffer, data(s.m_firstBlock), size);
        length = static_cast<int>(size);
        return 0;
    });
}

int cVytCtxStore::put(int typeArg, const void* name, int nameLength, const VytCtxContextAttr* attr,
                      const void* bytes, int length, bool replicate)
{
    const int type = plainType(typeArg);
    if (type < 0 || checkName(name, nameLength) != 0 || length < 0 || length > VYT_CTX_MAX_DATA ||
        (length > 0 && bytes == nullptr))
        return VYT_EINVAL;
    std::uint64_t position = 0;
    std::uint32_t refusals = 0;
    int rc = 0;
    {
        vyt::shm::cVytShmLock lock(m_file);
        if (!lock.locked())
            return VYT_EBUSY;
        rc = writeLocked(type, name, static_cast<std::uint32_t>(nameLength), attr, bytes,
                         static_cast<std::uint32_t>(length), replicate, false, true);
        position = hdr()->m_replTail;
        refusals = hdr()->m_refusals.load(std::memory_order_acquire);
    }
    if (rc == 0 && replicate)
        return awaitPartner(position, refusals, type, name, static_cast<std::uint32_t>(nameLength));
    return rc;
}

int cVytCtxStore::putJournalOnly(int type, const void* name, int nameLength, const void* bytes, int length)
{
    // The caller holds the lock (and dies with it).
    return writeLocked(plainType(type), name, static_cast<std::uint32_t>(nameLength), nullptr, bytes,
                       static_cast<std::uint32_t>(length), false, false, false);
}

int cVytCtxStore::remove(int typeArg, const void* name, int nameLength, bool replicate)
{
    const int type = plainType(typeArg);
    if (type < 0 || checkName(name, nameLength) != 0)
        return VYT_EINVAL;
    std::uint64_t position = 0;
    std::uint32_t refusals = 0;
    int rc = 0;
    {
        vyt::shm::cVytShmLock lock(m_file);
        if (!lock.locked())
            return VYT_EBUSY;
        rc = removeLocked(type, name, static_cast<std::uint32_t>(nameLength), replicate);
        position = hdr()->m_replTail;
        refusals = hdr()->m_refusals.load(std::memory_order_acquire);
    }
    if (rc == 0 && replicate)
        return awaitPartner(position, refusals, type, name, static_cast<std::uint32_t>(nameLength));
    return rc;
}

int cVytCtxStore::setLifespan(int typeArg, const void* name, int nameLength, std::int32_t lifespan)
{
    return withRecord(typeArg, name, nameLength, [&](std::int64_t idx) {
        // One aligned word: no journal needed.
        slots()[idx].m_lifespan = lifespan;
        return 0;
    });
}

int cVytCtxStore::names(int typeArg, std::vector<VytCtxNameRec>& out, int& used)
{
    const int type = plainType(typeArg);
    if (type < 0)
        return VYT_EINVAL;
    vyt::shm::cVytShmLock lock(m_file);
    if (!lock.locked())
        return VYT_EBUSY;
    out.clear();
    const sCtxHeader* h = hdr();
    used = static_cast<int>(h->m_usedCount);
    for (std::uint32_t i = 0; i < h->m_highWater && i < h->m_geo.m_slots; ++i)
    {
        const sCtxSlot& s = slots()[i];
        if (s.m_used == 0 || s.m_type != type)
            continue;
        VytCtxNameRec rec{};
        std::memcpy(rec.m_name, s.m_name, s.m_nameLen);
        rec.m_nameLength = static_cast<std::int32_t>(s.m_nameLen);
        out.push_back(rec);
    }
    return 0;
}

// ---- daemon side ----------------------------------------------------------------

int cVytCtxStore::sweep(std::int64_t monoNowNs, std::int64_t wallNowSec, const tSendFn& send)
{
    struct sDue
    {
        std::uint32_t m_slot;
        VytCtxTimerMsg m_msg;
        std::string m_alias;
    };
    std::vector<sDue> due;
    {
        vyt::shm::cVytShmLock lock(m_file);
        if (!lock.locked())
            return 0;
        const sCtxHeader* h = hdr();
        for (std::uint32_t i = 0; i < h->m_highWater && i < h->m_geo.m_slots; ++i)
        {
            sCtxSlot& s = slots()[i];
            if (s.m_used == 0 || s.m_replica != 0)
                continue;
            const bool auditDue = s.m_deadlineNs != 0 && s.m_deadlineNs <= monoNowNs;
            const bool lifeDue = s.m_lifespan != 0 && s.m_lifespan <= wallNowSec;
            if (!auditDue && !lifeDue)
                continue;
            if (s.m_ownerAlias[0] == '\0')
            {
                s.m_deadlineNs = 0;
                if (lifeDue)
                    removeLocked(s.m_type, s.m_name, s.m_nameLen, false);  // its life has ended
                continue;
            }
            // One message per expiry; the timer stays quiet until the next
            // put re-arms it (or the retry below).
            s.m_deadlineNs = 0;
            if (lifeDue)
                s.m_lifespan = 0;
            sDue d{};
            d.m_slot = i;
            d.m_msg.m_contextType = s.m_type;
            d.m_msg.m_timerId.m_timerType = 0;
            std::memcpy(d.m_msg.m_timerId.m_name, s.m_name, s.m_nameLen);
            d.m_msg.m_timerId.m_nameLength = static_cast<std::int32_t>(s.m_nameLen);
            d.m_alias.assign(s.m_ownerAlias, strnlen(s.m_ownerAlias, sizeof(s.m_ownerAlias)));
            due.push_back(std::move(d));
        }
    }
    int sent = 0;
    for (const sDue& d : due)
    {
        // The send runs without the store's lock: it may block on a full queue.
        if (send && send(d.m_alias.c_str(), VYT_MSG_CTX_TM_NOTIFY_TIMER, &d.m_msg, sizeof(d.m_msg)) == 0)
        {
            ++sent;
            continue;
        }
        vyt::shm::cVytShmLock lock(m_file);
        sCtxSlot& s = slots()[d.m_slot];
        if (lock.locked() && s.m_used != 0 && s.m_deadlineNs == 0 && s.m_nameLen == std::uint32_t(d.m_msg.m_timerId.m_nameLength) &&
            std::memcmp(s.m_name, d.m_msg.m_timerId.m_name, s.m_nameLen) == 0)
            s.m_deadlineNs = monoNowNs + kRetryNs;
    }
    return sent;
}

int cVytCtxStore::drain(const std::function<void(const sReplicationItem&)>& fn, std::uint64_t* upTo)
{
    std::vector<sReplicationItem> items;
    bool overflow = false;
    std::uint64_t from = 0, through = 0;
    {
        vyt::shm::cVytShmLock lock(m_file);
        if (!lock.locked())
            return 0;
        sCtxHeader* h = hdr();
        from = h->m_replHead;
        through = h->m_replTail;
        if (upTo != nullptr)
            *upTo = h->m_replTail;
        overflow = h->m_replOverflow != 0;
        for (std::uint64_t i = h->m_replHead; !overflow && i < h->m_replTail; ++i)
        {
            const sReplEntry& e = queue()[i % h->m_geo.m_queue];
            sReplicationItem item{};
            item.m_op = static_cast<sReplicationItem::eOp>(e.m_op);
            item.m_type = e.m_type;
            const std::uint32_t nl = e.m_nameLen <= VYT_CTX_MAX_NAME ? e.m_nameLen : VYT_CTX_MAX_NAME;
            item.m_name.assign(reinterpret_cast<const char*>(e.m_name), nl);
            item.m_version = e.m_version;
            item.m_position = i + 1;
            if (item.m_op == sReplicationItem::Put)
            {
                std::int64_t prev = -1;
                const std::int64_t idx = find(e.m_type, e.m_name, nl, prev);
                if (idx < 0)
                    continue;  // deleted since; its delete entry follows
                const sCtxSlot& s = slots()[idx];
                item.m_data.assign(s.m_dataLen > 0 ? data(s.m_firstBlock) : "", s.m_dataLen);
                item.m_lifespan = s.m_lifespan;
                item.m_timerMs = s.m_timerMs;
                item.m_ownerAlias.assign(s.m_ownerAlias, strnlen(s.m_ownerAlias, sizeof(s.m_ownerAlias)));
                item.m_version = s.m_version;
            }
            items.push_back(std::move(item));
        }
        if (overflow)
        {
            h->m_replHead = h->m_replTail;
            h->m_replOverflow = 0;
        }
    }
    if (overflow)
        return -1;
    for (const auto& item : items)
        fn(item);
    // The entries leave the queue only once fn has taken every one: a drainer
    // that dies in between (the daemon killed) finds them again at its next
    // drain instead of losing changes that were never noted or sent. Only
    // the daemon drains, so the head has not moved meanwhile; puts queued
    // since stay behind it.
    if (from < through)
    {
        vyt::shm::cVytShmLock lock(m_file);
        if (lock.locked())
        {
            sCtxHeader* h = hdr();
            if (h->m_replHead < through)
                h->m_replHead = through;
        }
    }
    return static_cast<int>(items.size());
}

int cVytCtxStore::forEach(const std::function<void(const sReplicationItem&)>& fn)
{
    std::vector<sReplicationItem> items;
    {
        vyt::shm::cVytShmLock lock(m_file);
        if (!lock.locked())
            return 0;
        const sCtxHeader* h = hdr();
        for (std::uint32_t i = 0; i < h->m_highWater && i < h->m_geo.m_slots; ++i)
        {
            const sCtxSlot& s = slots()[i];
            if (s.m_used == 0)
                continue;
            sReplicationItem item{};
            item.m_op = sReplicationItem::Put;
            item.m_type = s.m_type;
            item.m_name.assign(reinterpret_cast<const char*>(s.m_name), s.m_nameLen);
            item.m_data.assign(s.m_dataLen > 0 ? data(s.m_firstBlock) : "", s.m_dataLen);
            item.m_lifespan = s.m_lifespan;
            item.m_timerMs = s.m_timerMs;
            item.m_ownerAlias.assign(s.m_ownerAlias, strnlen(s.m_ownerAlias, sizeof(s.m_ownerAlias)));
            item.m_version = s.m_version;
            items.push_back(std::move(item));
        }
    }
    for (const auto& item : items)
        fn(item);
    return static_cast<int>(items.size());
}

// ---- confirmation by the partner ------------------------------------------------

namespace
{
void futexWake(std::atomic<std::uint32_t>& word)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen, std::int64_t ns)
{
    const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, seen, &t, nullptr, 0);
}
} // namespace

cVytCtxStore::~cVytCtxStore()
{
    if (m_bellFd >= 0)
        ::close(m_bellFd);
}

std::string cVytCtxStore::bellPath() const
{
    const std::string& path = m_file.path();
    const auto slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + kBellName;
}

void cVytCtxStore::ringBell()
{
    sCtxHeader* h = hdr();
    if (h->m_bell.exchange(1, std::memory_order_acq_rel) != 0)
        return;   // rung already, not yet heard
    if (m_bellFd < 0)
        m_bellFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = bellPath();
    if (m_bellFd < 0 || path.size() >= sizeof addr.sun_path)
        return;   // the link drains on its own every few ms
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    const char ring = 'b';
    ::sendto(m_bellFd, &ring, 1, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

int cVytCtxStore::awaitPartner(std::uint64_t position, std::uint32_t refusals, int type, const void* name,
                               std::uint32_t nameLen)
{
    sCtxHeader* h = hdr();
    const std::uint32_t daemon = h->m_linkUp.load(std::memory_order_acquire);
    if (daemon == 0)
        return 0;   // no partner to wait for: the rejoin's resend brings it
    if (h->m_ackStalledNs.load(std::memory_order_acquire) != 0)
        return VYT_CTX_EUNCONFIRMED;   // the partner confirms nothing now: queued, not waited for
    ringBell();
    const std::int64_t start = m_monoNow();
    std::int64_t nextLook = start + kDaemonLookNs;
    for (;;)
    {
        const std::uint32_t seen = h->m_ackWord.load(std::memory_order_acquire);
        if (h->m_replAcked.load(std::memory_order_acquire) >= position ||
            h->m_linkUp.load(std::memory_order_acquire) != daemon)
            break;
        const std::int64_t now = m_monoNow();
        if (now - start >= kAwaitLimitNs)
        {
            // The link neither confirms nor gives up: this node's daemon is
            // stopped, or the partner answers nothing. Until it confirms
            // again, puts go on unconfirmed, and say so. The first wait to
            // run out starts the episode (the link thread logs it once).
            std::int64_t expected = 0;
            h->m_ackStalledNs.compare_exchange_strong(expected, now != 0 ? now : 1, std::memory_order_acq_rel);
            return VYT_CTX_EUNCONFIRMED;
        }
        if (now >= nextLook)
        {
            // A daemon that died cannot say the link went down.
            if (::kill(static_cast<pid_t>(daemon), 0) != 0 && errno == ESRCH)
            {
                std::uint32_t expected = daemon;
                h->m_linkUp.compare_exchange_strong(expected, 0);
                break;
            }
            nextLook = now + kDaemonLookNs;
        }
        futexWait(h->m_ackWord, seen, std::max<std::int64_t>(1, std::min(nextLook, start + kAwaitLimitNs) - now));
    }
    // The partner refuses a change before it confirms the position past
    // it: a refusal since this write may be this change's.
    if (h->m_refusals.load(std::memory_order_acquire) == refusals)
        return 0;
    vyt::shm::cVytShmLock lock(m_file);
    if (!lock.locked())
        return VYT_CTX_EUNCONFIRMED;   // cannot look: the answer is not known
    return refusedLocked(position, type, name, nameLen);
}

int cVytCtxStore::refusedLocked(std::uint64_t position, int type, const void* name, std::uint32_t nameLen) const
{
    const sCtxHeader* h = hdr();
    if (position == 0 || position > h->m_replTail)
        return 0;
    const std::uint64_t index = position - 1;
    // A later change took the entry over: what the partner said of this one is lost.
    if (h->m_replTail - index > h->m_geo.m_queue)
        return VYT_CTX_EUNCONFIRMED;
    const sReplEntry& e = queue()[index % h->m_geo.m_queue];
    const bool mine = e.m_type == type && e.m_nameLen == nameLen && std::memcmp(e.m_name, name, nameLen) == 0;
    return mine && e.m_op == kRefusedOp && e.m_version == index ? VYT_CTX_EREFUSED : 0;
}

void cVytCtxStore::setLinkUp(bool up)
{
    sCtxHeader* h = hdr();
    h->m_linkUp.store(up ? static_cast<std::uint32_t>(::getpid()) : 0, std::memory_order_release);
    h->m_ackStalledNs.store(0, std::memory_order_release);   // an episode ends with its link
    h->m_ackWord.fetch_add(1, std::memory_order_acq_rel);
    futexWake(h->m_ackWord);
}

bool cVytCtxStore::refused(std::uint64_t position)
{
    vyt::shm::cVytShmLock lock(m_file);
    if (!lock.locked())
        return false;
    sCtxHeader* h = hdr();
    if (position == 0)
        return true;
    const std::uint64_t index = position - 1;
    // Only an entry already drained (the link sent it) and not yet taken
    // over by a later change. Its fields are no longer read by the drain:
    // the mark needs no journal, a torn one is not taken for a refusal.
    if (index >= h->m_replHead || h->m_replTail - index > h->m_geo.m_queue)
        return true;
    sReplEntry& e = queue()[index % h->m_geo.m_queue];
    if (e.m_op != sReplicationItem::Put && e.m_op != sReplicationItem::Delete)
        return true;
    e.m_version = index;
    e.m_op = kRefusedOp;
    h->m_refusals.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void cVytCtxStore::confirmed(std::uint64_t upTo)
{
    sCtxHeader* h = hdr();
    std::uint64_t was = h->m_replAcked.load(std::memory_order_acquire);
    while (was < upTo && !h->m_replAcked.compare_exchange_weak(was, upTo, std::memory_order_acq_rel))
    {
    }
    // The partner confirms again: the episode of unconfirmed puts is over.
    if (was < upTo)
        h->m_ackStalledNs.store(0, std::memory_order_release);
    h->m_ackWord.fetch_add(1, std::memory_order_acq_rel);
    futexWake(h->m_ackWord);
}

std::int64_t cVytCtxStore::linkTurn()
{
    sCtxHeader* h = hdr();
    h->m_bell.store(0, std::memory_order_release);
    return h->m_ackStalledNs.load(std::memory_order_acquire);
}

int cVytCtxStore::apply(const sReplicationItem& item, bool* keptNewer)
{
    if (keptNewer != nullptr)
        *keptNewer = false;
    // Everything here comes from the partner link: check it all.
    const int type = plainType(item.m_type);
    if (type < 0 || item.m_name.empty() || item.m_name.size() > VYT_CTX_MAX_NAME ||
        item.m_data.size() > std::size_t(VYT_CTX_MAX_DATA) || item.m_ownerAlias.size() >= VYT_CTX_ALIAS_SIZE)
        return VYT_EINVAL;
    vyt::shm::cVytShmLock lock(m_file);
    if (!lock.locked())
        return VYT_EBUSY;
    const auto nameLen = static_cast<std::uint32_t>(item.m_name.size());
    if (item.m_op != sReplicationItem::Put && item.m_op != sReplicationItem::Delete)
        return VYT_EINVAL;
    // The newer change wins: a copy or a delete older than what this node
    // holds (written here while the partner was away) is not taken; this
    // node's own goes to the partner in its resend.
    std::int64_t prev = -1;
    const std::int64_t idx = find(type, item.m_name.data(), nameLen, prev);
    if (idx >= 0 && slots()[idx].m_version > item.m_version)
    {
        if (keptNewer != nullptr)
            *keptNewer = true;
        return 0;
    }
    if (item.m_op == sReplicationItem::Delete)
        return removeLocked(type, item.m_name.data(), nameLen, false);
    VytCtxContextAttr attr{};
    const bool timer = item.m_timerMs > 0 || item.m_lifespan != 0;
    attr.m_flags = timer ? VYT_CTX_ATTR_TIMER : 0;
    attr.m_lifespan = item.m_lifespan;
    attr.m_timerMs = item.m_timerMs;
    vyt::shm::copyText(attr.m_ownerAlias, sizeof(attr.m_ownerAlias), item.m_ownerAlias.c_str());
    m_applyVersion = item.m_version;
    const int rc = writeLocked(type, item.m_name.data(), nameLen, &attr, item.m_data.data(),
                               static_cast<std::uint32_t>(item.m_data.size()), false, true, true);
    m_applyVersion = 0;
    return rc;
}
} // namespace vyt::ctx
