// The node's counter file and the VytSta* calls over it.
//
// File area: sStaHeader, then VYT_STA_MAX_COUNTERS sStaCounter entries.
// Entries are only ever added (at m_count) and never removed, so a handle
// (entry index + 1) stays valid for the life of the file. A new entry is
// filled first and published by raising m_count, all under the file's
// robust mutex; values change by atomic adds without the mutex.
//
// A handle also carries the generation of the file it was opened in (above
// the low kIndexBits bits): a process that moved to another node counts
// through a handle of the earlier node into the counter of the same name on
// the node it is on now.
#include "VytSta.h"
#include "VytShmFile.h"
#include "../com/VytComNames.h"

#include <atomic>
#include <cstring>

namespace vyt::sta
{
namespace
{
constexpr std::uint64_t kMagic = 0x5654535441544353ull;  // "VTSTATCS"
constexpr std::uint32_t kVersion = 1;

struct sStaCounter
{
    char m_name[VYT_STA_MAX_NAME];
    std::atomic<std::int64_t> m_value;
    std::atomic<std::int32_t> m_active;
    std::atomic<std::int32_t> m_periodSec;
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

struct sStaHeader
{
    std::atomic<std::uint32_t> m_count;
    std::uint32_t m_pad;
    sStaCounter m_counters[VYT_STA_MAX_COUNTERS];
};

constinit vyt::shm::cVytShmProcessFile gFile("vytsta.counters", kMagic, kVersion, sizeof(sStaHeader));

sStaHeader* table()
{
    return static_cast<sStaHeader*>(gFile.area());
}

bool validName(const char* name)
{
    return name != nullptr && name[0] != '\0' && strnlen(name, VYT_STA_MAX_NAME) < VYT_STA_MAX_NAME;
}

// Index of the named counter, or -1.
int findLocked(const sStaHeader* t, const char* name)
{
    const std::uint32_t n = t->m_count.load(std::memory_order_acquire);
    for (std::uint32_t i = 0; i < n && i < VYT_STA_MAX_COUNTERS; ++i)
        if (std::strncmp(t->m_counters[i].m_name, name, VYT_STA_MAX_NAME) == 0)
            return static_cast<int>(i);
    return -1;
}

// Index of the named counter, created when missing; -1 with *err set.
int findOrCreate(const char* name, int* err)
{
    sStaHeader* t = table();
    if (t == nullptr)
    {
        *err = VYT_EBUSY;
        return -1;
    }
    vyt::shm::cVytShmLock lock(gFile.file());
    if (!lock.locked())
    {
        *err = VYT_EBUSY;
        return -1;
    }
    int idx = findLocked(t, name);
    if (idx >= 0)
        return idx;
    const std::uint32_t n = t->m_count.load(std::memory_order_relaxed);
    if (n >= VYT_STA_MAX_COUNTERS)
    {
        *err = VYT_STA_ENOSPC;
        return -1;
    }
    sStaCounter& c = t->m_counters[n];
    vyt::shm::copyText(c.m_name, sizeof(c.m_name), name);
    c.m_value.store(0);
    c.m_active.store(0);
    c.m_periodSec.store(0);
    t->m_count.store(n + 1, std::memory_order_release);
    return static_cast<int>(n);
}

constexpr int kIndexBits = 13;   // entry index + 1 up to VYT_STA_MAX_COUNTERS
static_assert(VYT_STA_MAX_COUNTERS < (1 << kIndexBits));
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenerationMask = 0x3FFFFu;   // keeps handles positive

VytStaHandle_t makeHandle(int idx)
{
    return static_cast<VytStaHandle_t>(((gFile.generation() & kGenerationMask) << kIndexBits) |
                                       static_cast<std::uint32_t>(idx + 1));
}

sStaCounter* lookUpHandle(VytStaHandle_t handle);

// The counters a thread bumped last, by handle: the same counter while the
// thread's node environment (serial) and the file (generation) are what
// they were when it was looked up, so that a bump is a few compares and
// the atomic add.
struct sSeenHandle
{
    VytStaHandle_t handle;
    std::uint64_t envSerial;
    std::uint32_t generation;
    sStaCounter* counter;
};
constexpr std::uint32_t kSeenHandles = 64;   // a power of two: a program bumps a few dozen counters
[[gnu::tls_model("initial-exec")]] thread_local sSeenHandle t_seenHandles[kSeenHandles];

sStaCounter* byHandle(const VytStaHandle_t* handle)
{
    if (handle == nullptr || *handle <= 0)
        return nullptr;
    const VytStaHandle_t h = *handle;
    sSeenHandle& seen = t_seenHandles[static_cast<std::uint32_t>(h) & (kSeenHandles - 1)];
    const std::uint64_t serial = vyt::com::nodeEnv().serial;
    const std::uint32_t generation = gFile.generation();
    if (seen.handle == h && seen.envSerial == serial && seen.generation == generation)
        return seen.counter;
    sStaCounter* c = lookUpHandle(h);
    // Kept only when the file did not move during the look-up (the counter
    // is then one of the file of that generation).
    if (c != nullptr && gFile.generation() == generation)
        seen = {h, serial, generation, c};
    return c;
}

sStaCounter* lookUpHandle(VytStaHandle_t handle)
{
    sStaHeader* t = table();
    if (t == nullptr)
        return nullptr;
    const std::uint32_t word = static_cast<std::uint32_t>(handle);
    const std::uint32_t entry = word & kIndexMask;
    const std::uint32_t generation = word >> kIndexBits;
    if (entry == 0)
        return nullptr;
    if (generation == (gFile.generation() & kGenerationMask))
    {
        if (entry > t->m_count.load(std::memory_order_acquire))
            return nullptr;
        return &t->m_counters[entry - 1];
    }
    // Opened on an earlier node: the counter of that name on this one.
    const auto* earlier = static_cast<const sStaHeader*>(gFile.areaOf(generation));
    if (earlier == nullptr || entry > earlier->m_count.load(std::memory_order_acquire))
        return nullptr;
    char name[VYT_STA_MAX_NAME];
    vyt::shm::copyText(name, sizeof name, earlier->m_counters[entry - 1].m_name);
    int err = 0;
    const int idx = findOrCreate(name, &err);
    return idx < 0 ? nullptr : &table()->m_counters[idx];
}

sStaCounter* byName(const char* name)
{
    sStaHeader* t = table();
    if (t == nullptr)
        return nullptr;
    const int idx = findLocked(t, name);
    return idx < 0 ? nullptr : &t->m_counters[idx];
}
} // namespace

bool forEachCounter(const std::function<void(const sCounterView&)>& fn)
{
    const sStaHeader* t = table();
    if (t == nullptr)
        return false;
    const std::uint32_t n = t->m_count.load(std::memory_order_acquire);
    for (std::uint32_t i = 0; i < n && i < VYT_STA_MAX_COUNTERS; ++i)
    {
        const sStaCounter& c = t->m_counters[i];
        fn({std::string(c.m_name, strnlen(c.m_name, sizeof(c.m_name))), c.m_value.load(), c.m_active.load() != 0,
            c.m_periodSec.load()});
    }
    return true;
}

bool readCounter(const char* name, std::int64_t& value)
{
    if (!validName(name))
        return false;
    const sStaCounter* c = byName(name);
    if (c == nullptr)
        return false;
    value = c->m_value.load();
    return true;
}
} // namespace vyt::sta

using namespace vyt::sta;

VytResult_t VytStaOpenCounter(const char* name, VytStaHandle_t* handle)
{
    if (!validName(name) || handle == nullptr)
        return vytFail(VYT_EINVAL);
    int err = 0;
    const int idx = findOrCreate(name, &err);
    if (idx < 0)
        return vytFail(err);
    *handle = makeHandle(idx);
    return VytSuccess;
}

VytResult_t VytStaCloseCounter(VytStaHandle_t* handle)
{
    if (byHandle(handle) == nullptr)
        return vytFail(VYT_EINVAL);
    *handle = 0;
    return VytSuccess;
}

VytResult_t VytStaActivateCounter(const char* name, std::int32_t periodSec)
{
    if (!validName(name))
        return vytFail(VYT_EINVAL);
    int err = 0;
    const int idx = findOrCreate(name, &err);
    if (idx < 0)
        return vytFail(err);
    sStaCounter& c = table()->m_counters[idx];
    std::int32_t inactive = 0;
    if (!c.m_active.compare_exchange_strong(inactive, 1))
        return vytFail(VYT_EACTIVE);
    c.m_periodSec.store(periodSec);
    return VytSuccess;
}

VytResult_t VytStaDeactivateCounter(const char* name)
{
    if (!validName(name))
        return vytFail(VYT_EINVAL);
    sStaCounter* c = byName(name);
    if (c == nullptr)
        return vytFail(table() == nullptr ? VYT_EBUSY : VYT_ENOENT);
    c->m_active.store(0);
    return VytSuccess;
}

VytResult_t VytStaIncrementCounter(const VytStaHandle_t* handle, std::int32_t amount)
{
    sStaCounter* c = byHandle(handle);
    if (c == nullptr)
        return vytFail(VYT_EINVAL);
    c->m_value.fetch_add(amount, std::memory_order_relaxed);
    return VytSuccess;
}

VytResult_t VytStaDecrementCounter(const VytStaHandle_t* handle, std::int32_t amount)
{
    sStaCounter* c = byHandle(handle);
    if (c == nullptr)
        return vytFail(VYT_EINVAL);
    c->m_value.fetch_sub(amount, std::memory_order_relaxed);
    return VytSuccess;
}

VytResult_t VytStaResetCounter(const char* name)
{
    if (!validName(name))
        return vytFail(VYT_EINVAL);
    sStaCounter* c = byName(name);
    if (c == nullptr)
        return vytFail(table() == nullptr ? VYT_EBUSY : VYT_ENOENT);
    c->m_value.store(0);
    return VytSuccess;
}
