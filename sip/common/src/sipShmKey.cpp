// IPC keys of the signalling manager's semaphores and segments.
#include "sipShmKey.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{
// Component number of the SIP processes in the platform's key layout.
constexpr int SIP_KEY_COMPONENT = 10;

std::atomic<uint32_t> gShmKeyBase{SIP_SHM_KEY_DEFAULT_BASE};
} // namespace

int sipGetShmKey(int index)
{
    if (index < 0 || index > SIP_SHM_KEY_MAX_INDEX)
    {
        std::fprintf(stderr, "WibGetKey(0x%x, 0x%x) out of range\n", SIP_KEY_COMPONENT, static_cast<unsigned>(index));
        std::abort();
    }
    return static_cast<int>(gShmKeyBase.load(std::memory_order_relaxed) | static_cast<uint32_t>(index));
}

bool sipSetShmKeyBase(uint32_t base)
{
    // Key 0 is IPC_PRIVATE, so the base must not be 0 either.
    if (base == 0 || (base & static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX)) != 0)
        return false;
    gShmKeyBase.store(base, std::memory_order_relaxed);
    return true;
}

uint32_t sipGetShmKeyBase() { return gShmKeyBase.load(std::memory_order_relaxed); }
