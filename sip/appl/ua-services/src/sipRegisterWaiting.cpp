// The registrations waiting for the registrar's reply (see the header).
#include "sipRegisterWaiting.h"

void cSipRegisterWaiting::enter(int32_t context, cSipRegistrationAppl* appl, int queue, tClock::duration timeout)
{
    sQueueList& list = listOf(queue);
    const uint64_t serial = m_serial.fetch_add(1, std::memory_order_relaxed) + 1;
    {
        // The deadline is taken under the list's lock, so that the list
        // stays in the order of its deadlines.
        std::lock_guard<std::mutex> lock(list.lock);
        list.order.push_back({context, queue, serial, tClock::now() + timeout});
    }
    sShard& shard = shardOf(context);
    std::lock_guard<std::mutex> lock(shard.lock);
    shard.byContext[context] = {appl, queue, serial};
}

void cSipRegisterWaiting::leave(int32_t context, const cSipRegistrationAppl* appl)
{
    sShard& shard = shardOf(context);
    std::lock_guard<std::mutex> lock(shard.lock);
    const auto it = shard.byContext.find(context);
    if (it != shard.byContext.end() && it->second.appl == appl)
        shard.byContext.erase(it);
}

cSipRegistrationAppl* cSipRegisterWaiting::find(int32_t context)
{
    sShard& shard = shardOf(context);
    std::lock_guard<std::mutex> lock(shard.lock);
    const auto it = shard.byContext.find(context);
    return it != shard.byContext.end() ? it->second.appl : nullptr;
}

int cSipRegisterWaiting::queueOf(int32_t context)
{
    sShard& shard = shardOf(context);
    std::lock_guard<std::mutex> lock(shard.lock);
    const auto it = shard.byContext.find(context);
    return it != shard.byContext.end() ? it->second.queue : -1;
}

void cSipRegisterWaiting::overdue(int queue, tClock::time_point now, std::vector<cSipRegistrationAppl*>& out)
{
    // The overdue front of the queue's list; a deadline of a registration
    // answered since (its context no longer names its serial) is dropped.
    std::vector<sDeadline> due;
    {
        sQueueList& list = listOf(queue);
        std::lock_guard<std::mutex> lock(list.lock);
        while (!list.order.empty() && list.order.front().due <= now)
        {
            due.push_back(list.order.front());
            list.order.pop_front();
        }
        // A deadline of another queue that shares the list is put back for
        // its own queue's check.
        for (const sDeadline& d : due)
            if (d.queue != queue)
                list.order.push_back(d);
    }
    for (const sDeadline& d : due)
    {
        if (d.queue != queue)
            continue;
        sShard& shard = shardOf(d.context);
        std::lock_guard<std::mutex> lock(shard.lock);
        const auto it = shard.byContext.find(d.context);
        if (it != shard.byContext.end() && it->second.serial == d.serial)
            out.push_back(it->second.appl);
    }
}

int cSipRegisterWaiting::count()
{
    std::size_t n = 0;
    for (sShard& shard : m_shards)
    {
        std::lock_guard<std::mutex> lock(shard.lock);
        n += shard.byContext.size();
    }
    return static_cast<int>(n);
}

cSipRegisterWaiting& sipRegisterWaiting()
{
    // Never destroyed: a registration ended while the process exits still finds it.
    static auto* table = new cSipRegisterWaiting;
    return *table;
}
