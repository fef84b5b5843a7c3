// The registrations waiting for the registrar's reply, by the index of their
// call context. The main loop reads it to route a reply to its process
// thread; the process threads enter, look up and remove their own
// registrations. The table is spread over shards, each under a lock of its
// own, so that the threads rarely wait for each other; within its shard a
// context's entry is at a place of its own (the index divided by the shard
// count), so that a look-up is one read of an array; a registration's deadline is also kept in a list of its
// process queue, in the order the deadlines fall (every one is the same
// time-out from its entry), so that the time-out check looks only at the
// overdue front of its own queue's list instead of at every registration.
// Deadlines are read on the node's clock (the monotonic clock plus the
// offset a test moves it by, VytClock.h), so that a test moves a
// registration past its time-out instead of waiting for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class cSipRegistrationAppl;

class cSipRegisterWaiting
{
public:
    using tClock = std::chrono::steady_clock;
    // The node's clock: the monotonic clock plus its moved offset.
    static tClock::time_point now();

    struct sWaitingEntry
    {
        cSipRegistrationAppl* appl = nullptr;
        int queue = 0;
        // With the queue, tells this entry from a later one of the same
        // context (a serial of the queue's deadline list).
        uint64_t serial = 0;
    };
    struct sShard
    {
        std::mutex lock;
        // Entry of context shard + kShards * i at i; an empty one has no appl.
        std::vector<sWaitingEntry> byPlace;
        int count = 0;
    };

    // Enters appl as the registration waiting for the context (in place of
    // any other), served on queue, its reply due at now + timeout.
    void enter(int32_t context, cSipRegistrationAppl* appl, int queue, tClock::duration timeout);
    // Removes the context's entry when it is appl's.
    void leave(int32_t context, const cSipRegistrationAppl* appl);
    // The registration waiting for the context, or null.
    cSipRegistrationAppl* find(int32_t context);
    // The process queue of the registration waiting for the context, -1 when none waits.
    int queueOf(int32_t context);
    // fn(appl) under the context's lock for the registration waiting for it
    // (not called when none waits); false when none waits.
    template <class tFn>
    bool visit(int32_t context, tFn&& fn)
    {
        if (context < 0)
            return false;
        sShard& shard = shardOf(context);
        std::lock_guard<std::mutex> lock(shard.lock);
        const sWaitingEntry* e = entryOf(shard, context);
        if (e == nullptr)
            return false;
        fn(e->appl);
        return true;
    }
    // The registrations of queue whose reply is due by now (each once; they
    // stay entered until they are answered).
    void overdue(int queue, tClock::time_point now, std::vector<cSipRegistrationAppl*>& out);
    // Registrations waiting, over all queues.
    int count();

private:
    static constexpr unsigned kShards = 64;
    // Deadline lists: one a queue (queues beyond the count share them).
    static constexpr unsigned kQueueLists = 128;
    struct sDeadline
    {
        int32_t context;
        int queue;
        uint64_t serial;
        tClock::time_point due;
    };
    struct sQueueList
    {
        std::mutex lock;
        std::deque<sDeadline> order;
        uint64_t serial = 0;  // the last one given
    };

    sShard& shardOf(int32_t context) { return m_shards[static_cast<uint32_t>(context) % kShards]; }
    static std::size_t placeOf(int32_t context) { return static_cast<uint32_t>(context) / kShards; }
    // The context's entry in its shard (its lock held), null when none waits.
    static sWaitingEntry* entryOf(sShard& shard, int32_t context)
    {
        const std::size_t place = placeOf(context);
        return place < shard.byPlace.size() && shard.byPlace[place].appl != nullptr ? &shard.byPlace[place] : nullptr;
    }
    sQueueList& listOf(int queue) { return m_lists[static_cast<uint32_t>(queue) % kQueueLists]; }

    sShard m_shards[kShards];
    sQueueList m_lists[kQueueLists];
};

// The process's table.
cSipRegisterWaiting& sipRegisterWaiting();
