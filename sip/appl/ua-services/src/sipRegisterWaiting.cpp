// The registrations waiting for the registrar's reply (see the header).
#include "sipRegisterWaiting.h"

#include "VytClock.h"

cSipRegisterWaiting::tClock::time_point cSipRegisterWaiting::now()
{
    return tClock::now() + std::chrono::nanoseconds(vyt::movedClockOffsetNs());
}

void cSipRegisterWaiting::enter(int32_t context, cSipRegistrationAppl* appl, int queue, tClock::duration timeout)
{
    // A context index is never negative: such a registration could not be found again.
    if (context < 0 || appl == nullptr)
        return;
    sQueueList& list = listOf(queue);
    uint64_t serial = 0;
    {
        // The deadline is taken under the list's lock, so that the list
        // stays in the order of its deadlines.
        std::lock_guard<std::mutex> lock(list.lock);
        serial = ++list.serial;
        list.order.push_back({context, queue, serial, now() + timeout});
    }
    sShard& shard = shardOf(context);
    std::lock_guard<std::mutex> lock(shard.lock);
    const std::size_t place = placeOf(context);
    if (place >= shard.byPlace.size())
        shard.byPlace.resize(place + 1);
    sWaitingEntry& e = shard.byPlace[place];
    if (e.appl == nullptr)
        ++shard.count;
    e = {appl, queue, serial};
}

void cSipRegisterWaiting::leave(int32_t context, const cSipRegistrationAppl* appl)
{
    if (context < 0)
        return;
    sShard& shard = shardOf(context);
    std::lock_guard<std::mutex> lock(shard.lock);
    sWaitingEntry* e = entryOf(shard, context);
    if (e != nullptr && e->appl == appl)
    {
        *e = sWaitingEntry{};
        --shard.count;
    }
}

cSipRegistrationAppl* cSipRegisterWaiting::find(int32_t context)
{
    if (context < 0)
        return nullptr;
    sShard& shard = shardOf(context);
    std::lock_guard<std::mutex> lock(shard.lock);
    const sWaitingEntry* e = entryOf(shard, context);
    return e != nullptr ? e->appl : nullptr;
}

int cSipRegisterWaiting::queueOf(int32_t context)
{
    if (context < 0)
        return -1;
    sShard& shard = shardOf(context);
    std::lock_guard<std::mutex> lock(shard.lock);
    const sWaitingEntry* e = entryOf(shard, context);
    return e != nullptr ? e->queue : -1;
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
        const sWaitingEntry* e = entryOf(shard, d.context);
        if (e != nullptr && e->queue == d.queue && e->serial == d.serial)
            out.push_back(e->appl);
    }
}

int cSipRegisterWaiting::count()
{
    std::size_t n = 0;
    for (sShard& shard : m_shards)
    {
        std::lock_guard<std::mutex> lock(shard.lock);
        n += static_cast<std::size_t>(shard.count);
    }
    return static_cast<int>(n);
}

cSipRegisterWaiting& sipRegisterWaiting()
{
    // Never destroyed: a registration ended while the process exits still finds it.
    static auto* table = new cSipRegisterWaiting;
    return *table;
}
