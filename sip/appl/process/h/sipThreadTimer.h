// cQuvTimer: the process-internal timer service of the SIP signalling
// manager: a one-minute wheel of slots served by a thread of its own, one
// slot per tick; longer time-outs count revolutions. Used for timers that
// need neither the platform timer service nor shared memory (session
// timers, directed call pickup).
//
// The data block of a running timer belongs to the service: an expired
// timer hands it to its callback (or queue), removeTimer hands it back when
// asked, the destructor releases what is still pending: with the release
// function its timer was given (a block made with new needs its delete),
// else with free().
// Callbacks run on the timer thread outside every slot lock, so they may add
// and remove timers.
#pragma once

#include "sipThreadQueue.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class cQuvTimer
{
public:
    using tCallback = void (*)(unsigned value, unsigned timerId, void* data);
    // Releases the data of a timer still pending when the service ends.
    using tRelease = void (*)(void* data);

    // tickMs: the slot length (1000 gives 60 slots); queueMode: expiries go
    // to queue() instead of callbacks; startThread false leaves the serving
    // to serveSlot() (a moved clock in tests).
    explicit cQuvTimer(uint32_t tickMs, bool queueMode = false, bool startThread = true);
    ~cQuvTimer();
    cQuvTimer(const cQuvTimer&) = delete;
    cQuvTimer& operator=(const cQuvTimer&) = delete;

    // The timer id (slot << 16 | sequence), 0 when the slot is full or no
    // node could be allocated.
    // release: how the destructor gives back the data of this timer should
    // it still be pending then (null: free()).
    uint32_t addTimer(uint32_t timeoutMs, uint32_t value, void* data, tCallback callback,
                      tRelease release = nullptr);
    uint32_t addTimer(uint32_t timeoutMs, uint32_t value, void* data) { return addTimer(timeoutMs, value, data, nullptr); }
    // Removes the timer; its data when returnData is set and it was found.
    void* removeTimer(uint32_t timerId, bool returnData);

    // One tick: moves to the next slot and serves it.
    void serveSlot();

    uint32_t slotCount() const { return m_slotCount; }
    cQuvThrQueue* queue() { return m_queue; }

private:
    struct sNode
    {
        sNode* next;
        sNode* prev;
        uint32_t seq;
        uint32_t id;
        uint32_t value;
        int32_t revolutions;
        tCallback callback;
        void* data;
        tRelease release;
    };
    struct sSlot
    {
        sNode* first = nullptr;
        sNode* last = nullptr;
        uint32_t count = 0;
        std::mutex mutex;
    };
    static void* threadEntry(void* self);
    static void unlink(sSlot& slot, sNode* node);

    uint32_t m_slotCount;
    uint32_t m_msPerSlot;
    uint32_t m_tickMs;
    sSlot* m_slots = nullptr;
    std::atomic<uint32_t> m_position{0};
    pthread_t m_thread{};
    bool m_threadStarted = false;
    std::atomic<bool> m_running{false};
    bool m_queueMode;
    cQuvThrQueue* m_queue = nullptr;
};
