// IPC keys of the signalling manager's semaphores and segments.
#include "sipShmKey.h"

#include <atomic>

#include "WibKey.h"

static_assert(SIP_SHM_KEY_DEFAULT_BASE == WibKeyBase(WIB_CMP_SIP));
static_assert(SIP_SHM_KEY_MAX_INDEX == WIB_KEY_MAX_INDEX);

namespace
{
std::atomic<uint32_t> gShmKeyBase{SIP_SHM_KEY_DEFAULT_BASE};
} // namespace

int sipGetShmKey(int index)
{
    if (index < 0 || index > SIP_SHM_KEY_MAX_INDEX)
        WibKeyOutOfRange(WIB_CMP_SIP, index);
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
