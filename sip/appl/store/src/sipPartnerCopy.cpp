// Partner copies found by key: adopted when of this group, else refused.
#include "sipPartnerCopy.h"

#include "sipTrace.h"
#include "sipUtils.h"

#include <atomic>

namespace
{
std::atomic<uint64_t> gRefused{0};
std::atomic<uint64_t> gAdopted{0};
} // namespace

bool sipPartnerCopyUsable(void* element, bool callable, bool ownGroup, void (*restore)(void*), const char* what)
{
    if (element == nullptr)
        return false;
    if (callable)
        return true;
    if (!ownGroup)
    {
        gRefused.fetch_add(1, std::memory_order_relaxed);
        SIP_TRACE(SIP_TRC_ERROR, "%s %p of the partner's copy belongs to the other instance of the segment: refused",
                  what, element);
        return false;
    }
    // Written by an earlier run of this instance: the data stay, the
    // vtable pointers become this process's.
    restore(element);
    gAdopted.fetch_add(1, std::memory_order_relaxed);
    SIP_TRACE(SIP_TRC_INFO, "%s %p of an earlier run of this instance taken over for the partner's copy", what,
              element);
    return true;
}

bool sipShmContextOfThisGroup(const cDynShmPtr& context)
{
    // Range 0 is the lower context table, group 1's.
    return context.m_index != -1 && (context.m_type == 0) == (getSipGroupId() == 1);
}

uint64_t sipPartnerCopiesRefused() { return gRefused.load(std::memory_order_relaxed); }
uint64_t sipPartnerCopiesAdopted() { return gAdopted.load(std::memory_order_relaxed); }
