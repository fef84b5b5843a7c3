// The process-internal timer wheel.
#include "sipThreadTimer.h"

#include "sipCmnControl.h"
#include "sipInit.h"
#include "sipTrace.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kMaxSequence = 65535;
} // namespace

cQuvTimer::cQuvTimer(uint32_t tickMs, bool queueMode, bool startThread)
    : m_slotCount((1000 / (tickMs == 0 ? 1000 : tickMs)) * 60), m_msPerSlot(0), m_tickMs(tickMs == 0 ? 1000 : tickMs),
      m_queueMode(queueMode)
{
    if (m_slotCount == 0)
        m_slotCount = 60;
    m_msPerSlot = 60000 / m_slotCount;
    m_slots = new (std::nothrow) sSlot[m_slotCount];
    if (m_slots == nullptr)
        return;
    if (m_queueMode)
    {
        m_queue = new cQuvThrQueue;
        m_queue->initMsgQueues(1000);
    }
    m_running = true;
    if (startThread)
    {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
        m_threadStarted = pthread_create(&m_thread, &attr, threadEntry, this) == 0;
        pthread_attr_destroy(&attr);
        if (!m_threadStarted)
            sipStartupAlarm(6, "Failed to start Timer thread.");
    }
}

cQuvTimer::~cQuvTimer()
{
    m_running = false;
    if (m_threadStarted)
        pthread_join(m_thread, nullptr);
    if (m_slots != nullptr)
    {
        for (uint32_t i = 0; i < m_slotCount; ++i)
            for (sNode* n = m_slots[i].first; n != nullptr;)
            {
                sNode* next = n->next;
                if (n->release != nullptr)
                    n->release(n->data);
                else
                    std::free(n->data);
                std::free(n);
                n = next;
            }
        delete[] m_slots;
    }
    delete m_queue;
}

void cQuvTimer::unlink(sSlot& slot, sNode* node)
{
    (node->prev != nullptr ? node->prev->next : slot.first) = node->next;
    (node->next != nullptr ? node->next->prev : slot.last) = node->prev;
    --slot.count;
}

uint32_t cQuvTimer::addTimer(uint32_t timeoutMs, uint32_t value, void* data, tCallback callback, tRelease release)
{
    if (m_slots == nullptr)
        return 0;
    const uint32_t steps = timeoutMs / m_msPerSlot;
    int32_t revolutions = static_cast<int32_t>(steps / m_slotCount);
    const uint32_t position = m_position.load();
    const uint32_t index = (position + steps % m_slotCount) % m_slotCount;
    sSlot& slot = m_slots[index];
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.count + 1 > kMaxSequence)
        return 0;
    if (index == position && revolutions > 0)
        --revolutions;
    auto* node = static_cast<sNode*>(std::calloc(1, sizeof(sNode)));
    if (node == nullptr)
        return 0;
    node->seq = slot.last == nullptr ? 1 : (slot.last->seq >= kMaxSequence ? 1 : slot.last->seq + 1);
    node->id = (index << 16) | node->seq;
    node->value = value;
    node->revolutions = revolutions;
    node->callback = callback;
    node->data = data;
    node->release = release;
    node->prev = slot.last;
    (slot.last != nullptr ? slot.last->next : slot.first) = node;
    slot.last = node;
    ++slot.count;
    if (callback != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "INFO: addTimer(): to[%d] id[0x%x]", revolutions, node->id);
    return node->id;
}

void* cQuvTimer::removeTimer(uint32_t timerId, bool returnData)
{
    const uint32_t index = timerId >> 16;
    if (m_slots == nullptr || index >= m_slotCount)
        return nullptr;
    sSlot& slot = m_slots[index];
    void* data = nullptr;
    bool found = false;
    std::lock_guard<std::mutex> lock(slot.mutex);
    for (sNode* n = slot.first; n != nullptr;)
    {
        sNode* next = n->next;
        if (n->seq == (timerId & 0xFFFF))
        {
            data = n->data;
            found = true;
            unlink(slot, n);
            std::free(n);
        }
        n = next;
    }
    return found && returnData ? data : nullptr;
}

void cQuvTimer::serveSlot()
{
    if (m_slots == nullptr)
        return;
    // The position stays on the slot last served until the next tick, so a
    // time-out that lands in it waits a whole revolution.
    const uint32_t position = m_position.load() + 1 >= m_slotCount ? 0 : m_position.load() + 1;
    m_position.store(position);
    sSlot& slot = m_slots[position];
    std::vector<sNode*> expired;
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        for (sNode* n = slot.first; n != nullptr;)
        {
            sNode* next = n->next;
            if (n->revolutions >= 1)
                --n->revolutions;
            else
            {
                unlink(slot, n);
                expired.push_back(n);
            }
            n = next;
        }
    }
    // The callbacks run outside the slot's lock: they may add or remove
    // timers, also in this slot.
    for (sNode* n : expired)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: TimerThreadEntry(): id[0x%x], g_sip_time[%d]", n->id, g_sip_time);
        if (m_queueMode)
        {
            const int status = m_queue->SendMsg(n->value, n->data, static_cast<uint16_t>(n->id & 0xFFFF));
            if (status != 0)
                SIP_TRACE(SIP_TRC_ERROR, "Thread TIMER: gProcessQueue SendMsg failed, status=%d", status);
        }
        else if (n->callback != nullptr)
            n->callback(n->value, n->id, n->data);
        std::free(n);
    }
}

void* cQuvTimer::threadEntry(void* self)
{
    auto* timer = static_cast<cQuvTimer*>(self);
    const auto sleep = timer->m_tickMs >= 1000 ? std::chrono::milliseconds(timer->m_tickMs)
                                               : std::chrono::milliseconds(timer->m_tickMs * 9 / 10);
    while (timer->m_running.load())
    {
        // Sleep in short steps so that the destructor does not wait a tick.
        for (auto left = sleep; left.count() > 0 && timer->m_running.load(); left -= std::chrono::milliseconds(50))
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(50)));
        if (timer->m_running.load())
            timer->serveSlot();
    }
    return nullptr;
}
