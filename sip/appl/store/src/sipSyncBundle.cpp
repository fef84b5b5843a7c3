// The copies of one message's handling held on their thread and queued for
// the partner as one message (sipSyncBundle.h).
#include "sipSyncBundle.h"

#include "sipEncodeDecode.h"
#include "sipSyncFrame.h"
#include "sipTrace.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct sHeld
{
    char* bytes;
    int len;
};

struct sThreadBundle
{
    int depth = 0;
    std::vector<sHeld> held;
};

sThreadBundle& threadBundle()
{
    thread_local sThreadBundle bundle;
    return bundle;
}

constexpr std::size_t kHeader = sizeof(cSyncHeader);
constexpr std::size_t kLength = sizeof(int32_t);

// Queues held[from, to) as one bundle (a single message as it is).
void queueBundle(const std::vector<sHeld>& held, std::size_t from, std::size_t to)
{
    if (to - from == 1)
    {
        sipEncodeDecode::addToSyncQueue(held[from].bytes, held[from].len, false);
        return;
    }
    std::size_t total = kHeader;
    for (std::size_t i = from; i < to; ++i)
        total += kLength + static_cast<std::size_t>(held[i].len);
    auto* bytes = static_cast<char*>(std::malloc(total));
    if (bytes == nullptr)
    {
        // No room to wrap them: they go one by one, as without a scope.
        for (std::size_t i = from; i < to; ++i)
            sipEncodeDecode::addToSyncQueue(held[i].bytes, held[i].len, false);
        return;
    }
    const cSyncHeader h{eDataBundle, eOpNone, static_cast<int32_t>(to - from)};
    std::memcpy(bytes, &h, kHeader);
    char* at = bytes + kHeader;
    for (std::size_t i = from; i < to; ++i)
    {
        const int32_t len = held[i].len;
        std::memcpy(at, &len, kLength);
        std::memcpy(at + kLength, held[i].bytes, static_cast<std::size_t>(len));
        at += kLength + static_cast<std::size_t>(len);
        std::free(held[i].bytes);
    }
    sipEncodeDecode::addToSyncQueue(bytes, static_cast<int>(total), false);
}

// Queues every held message, in order, in as few bundles as fit a link
// message.
void queueHeld(std::vector<sHeld>& held)
{
    std::size_t from = 0;
    std::size_t size = kHeader;
    for (std::size_t i = 0; i < held.size(); ++i)
    {
        const std::size_t need = kLength + static_cast<std::size_t>(held[i].len);
        if (i > from && size + need > SIP_SYNC_MAX_MSG)
        {
            queueBundle(held, from, i);
            from = i;
            size = kHeader;
        }
        size += need;
    }
    if (from < held.size())
        queueBundle(held, from, held.size());
    held.clear();
}
} // namespace

cSipSyncBundleScope::cSipSyncBundleScope()
{
    ++threadBundle().depth;
}

cSipSyncBundleScope::~cSipSyncBundleScope()
{
    sThreadBundle& b = threadBundle();
    if (--b.depth > 0 || b.held.empty())
        return;
    // Queued with the scope closed: addToSyncQueue hands them to the link.
    std::vector<sHeld> held;
    held.swap(b.held);
    if (held.size() > 1)
        SIP_TRACE(SIP_TRC_DETAIL, "%zu messages for the partner queued together", held.size());
    queueHeld(held);
}

bool sipSyncBundleHold(char* bytes, int len)
{
    sThreadBundle& b = threadBundle();
    if (b.depth <= 0 || bytes == nullptr || len < static_cast<int>(kHeader))
        return false;
    b.held.push_back({bytes, len});
    return true;
}

std::size_t sipSyncBundleHeld()
{
    return threadBundle().held.size();
}

bool sipSyncBundleRead(int32_t count, const char* items, int len,
                       const std::function<void(const char* bytes, int len)>& each)
{
    if (items == nullptr || len < 0 || count < 0)
        return false;
    // The whole bundle is read first: a bundle that does not read whole
    // hands nothing on.
    std::vector<std::pair<const char*, int>> messages;
    std::size_t at = 0;
    const auto size = static_cast<std::size_t>(len);
    while (at < size)
    {
        if (size - at < kLength)
            return false;
        int32_t n = 0;
        std::memcpy(&n, items + at, kLength);
        at += kLength;
        if (n < static_cast<int32_t>(kHeader) || static_cast<std::size_t>(n) > size - at)
            return false;
        cSyncHeader h{};
        std::memcpy(&h, items + at, kHeader);
        if (h.meDataType == eDataBundle)
            return false;
        messages.emplace_back(items + at, n);
        at += static_cast<std::size_t>(n);
    }
    if (messages.size() != static_cast<std::size_t>(count))
        return false;
    for (const auto& [bytes, n] : messages)
        each(bytes, n);
    return true;
}
