// Partner copies found by key: adopted when of this group, else refused.
#include "sipPartnerCopy.h"

#include "sipTrace.h"
#include "sipUtils.h"

#include "sipCmnControl.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace
{
std::atomic<uint64_t> gRefused{0};
std::atomic<uint64_t> gAdopted{0};

// The ended calls, by Call-ID, with the second each stops being held; the
// deque keeps them in the order noted, so the expired ones go from its front.
struct sEndedCalls
{
    std::mutex lock;
    std::unordered_map<std::string, int64_t> until;
    std::deque<std::pair<std::string, int64_t>> order;
};

sEndedCalls& endedCalls()
{
    static sEndedCalls e;
    return e;
}

// A BYE's transaction time in whole seconds, rounded up, and one more for
// the clock's granularity.
int64_t byeTransactionSeconds()
{
    const int64_t ms = 64 * static_cast<int64_t>(sipCmnControl.getT1());
    return (ms + 999) / 1000 + 1;
}
} // namespace

void sipNotePartnerCallEnded(const char* callId, int64_t now)
{
    if (callId == nullptr || callId[0] == '\0')
        return;
    sEndedCalls& e = endedCalls();
    std::lock_guard<std::mutex> g(e.lock);
    while (!e.order.empty() && e.order.front().second <= now)
    {
        auto it = e.until.find(e.order.front().first);
        if (it != e.until.end() && it->second == e.order.front().second)
            e.until.erase(it);
        e.order.pop_front();
    }
    const int64_t until = now + byeTransactionSeconds();
    e.until[callId] = until;
    e.order.emplace_back(callId, until);
}

bool sipPartnerCallEndedRecently(const std::string& callId, int64_t now)
{
    sEndedCalls& e = endedCalls();
    std::lock_guard<std::mutex> g(e.lock);
    const auto it = e.until.find(callId);
    return it != e.until.end() && it->second > now;
}

std::size_t sipPartnerEndedCallsHeld()
{
    sEndedCalls& e = endedCalls();
    std::lock_guard<std::mutex> g(e.lock);
    return e.until.size();
}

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
