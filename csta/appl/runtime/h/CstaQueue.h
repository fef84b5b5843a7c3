// The work queue (cFIFOQueue) and the stage base class (cThreadInterface)
// with the one work thread (cWorkThread).
//
// The main thread enqueues, the work thread alone dequeues. A consumer
// waits at most WAIT_SECONDS at a time and then looks again; quit makes
// every waiter return null and leaves queued messages unrun.
#pragma once

#include "CstaMessage.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

class cQueueInterface
{
public:
    virtual ~cQueueInterface() = default;
    virtual cMessage* dequeue() = 0;
    virtual int32_t enqueue(cMessage* message) = 0;
    // Sets the stop flag and wakes every waiter.
    virtual void quit();
    // Clears the stop flag (a thread starting on the queue).
    void resume();

protected:
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_cond;
};

class cFIFOQueue : public cQueueInterface
{
public:
    static constexpr int WAIT_SECONDS = 1800;

    explicit cFIFOQueue(std::string name) : m_name(std::move(name)) {}
    ~cFIFOQueue() override;

    // Appends the message (the queue takes it) and returns its id.
    int32_t enqueue(cMessage* message) override;
    // The front message, or null once the queue was told to quit.
    cMessage* dequeue() override;

    const std::string& name() const { return m_name; }
    std::size_t size();
    // Times a consumer woke without a message (tests).
    int idleWakeups() const { return m_idleWakeups; }

protected:
    // How long one wait lasts (tests shorten it).
    std::chrono::milliseconds m_waitSlice{std::chrono::seconds(WAIT_SECONDS)};

private:
    std::string m_name;
    std::vector<cMessage*> m_messages;
    int m_idleWakeups = 0;
};

class cThreadInterface
{
public:
    cThreadInterface();
    explicit cThreadInterface(std::string name);
    virtual ~cThreadInterface();
    cThreadInterface(const cThreadInterface&) = delete;
    cThreadInterface& operator=(const cThreadInterface&) = delete;

    // A stage's handling of one message; it neither keeps nor destroys it.
    virtual void messageHandler(cMessage& message, char* senderName) = 0;

    // Starts the thread on the input queue; false when one runs already or
    // the thread cannot be created.
    bool start(cQueueInterface* input, cQueueInterface* output);
    // Tells the input queue to quit and joins the thread.
    void stop();
    bool running() const { return m_running; }
    // True when called on this thread.
    bool isCurrent() const;
    const std::string& name() const { return m_name; }

private:
    static void* threadCommonFunction(void* self);
    void threadFunction();
    void initAttributes();

    std::string m_name;
    pthread_t m_tid{};
    bool m_running = false;
    pthread_attr_t m_attr;
    cQueueInterface* m_input = nullptr;
    cQueueInterface* m_output = nullptr;
};

// Runs work items.
class cWorkThread : public cThreadInterface
{
public:
    using cThreadInterface::cThreadInterface;
    void messageHandler(cMessage& message, char* senderName) override;
};
