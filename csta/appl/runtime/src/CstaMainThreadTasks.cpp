// Tasks handed from the work thread to the main thread.
#include "CstaMainThreadTasks.h"

#include "CstaControl.h"
#include "CstaDataFlowManager.h"
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaVytMessage.h"

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
std::mutex gTasksLock;
std::vector<std::function<void()>> gTasks;

// The internal-service message that wakes the main thread: no device, no text.
void wakeMainThread()
{
    unsigned char body[40] = {};
    const int32_t kind = CSTA_MAIN_THREAD_TASKS_KIND;
    std::memcpy(&body[28], &kind, sizeof kind);
    if (CstaVytMessage::CstaSendVytMsg(cstaControl.m_logicalName.c_str(), SRS_CTIGATE_INTERNALSERVICE_MSG, body,
                                       static_cast<int32_t>(sizeof body), false) != 0)
        CSTA_INF("main thread not woken: the handed-over work runs with its next message");
}
} // namespace

bool CstaOnWorkThread()
{
    return cDataFlowManager::OnWorkThread();
}

void CstaRunOnMainThread(std::function<void()> task)
{
    if (!CstaOnWorkThread())
    {
        task();
        return;
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(gTasksLock);
        first = gTasks.empty();
        gTasks.push_back(std::move(task));
    }
    // One wake-up covers every task handed over before the main thread runs them.
    if (first)
        wakeMainThread();
}

int CstaRunMainThreadTasks()
{
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(gTasksLock);
        tasks.swap(gTasks);
    }
    for (auto& task : tasks)
        task();
    return static_cast<int>(tasks.size());
}
