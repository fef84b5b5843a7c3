// The work queue and the stage threads.
#include "CstaQueue.h"

#include "CstaTrace.h"

void cQueueInterface::quit()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cond.notify_all();
}

void cQueueInterface::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
}

cFIFOQueue::~cFIFOQueue()
{
    // Messages still queued were never handed out: release them.
    for (cMessage* m : m_messages)
        delete m;
}

int32_t cFIFOQueue::enqueue(cMessage* message)
{
    const int32_t id = message != nullptr ? message->m_id : 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(message);
    }
    m_cond.notify_all();
    return id;
}

cMessage* cFIFOQueue::dequeue()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        while (m_messages.empty() && !m_stop)
        {
            if (m_cond.wait_for(lock, m_waitSlice) == std::cv_status::timeout && m_messages.empty())
                ++m_idleWakeups;
        }
        if (m_stop)
            return nullptr;
        cMessage* m = m_messages.front();
        m_messages.erase(m_messages.begin());
        if (m != nullptr)
            return m;
    }
}

std::size_t cFIFOQueue::size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
}

cThreadInterface::cThreadInterface()
{
    initAttributes();
}

cThreadInterface::cThreadInterface(std::string name) : m_name(std::move(name))
{
    initAttributes();
}

cThreadInterface::~cThreadInterface()
{
    pthread_attr_destroy(&m_attr);
    CSTA_INF("Thread: %s destroyed.", m_name.c_str());
}

void cThreadInterface::initAttributes()
{
    pthread_attr_init(&m_attr);
    pthread_attr_setscope(&m_attr, PTHREAD_SCOPE_SYSTEM);
}

bool cThreadInterface::start(cQueueInterface* input, cQueueInterface* output)
{
    if (m_running)
    {
        CSTA_ERR("Thread %s start failed already running as tid %lu", m_name.c_str(),
                 static_cast<unsigned long>(m_tid));
        return false;
    }
    m_input = input;
    if (m_input != nullptr)
        m_input->resume();
    m_output = output;
    const int rc = pthread_create(&m_tid, &m_attr, &cThreadInterface::threadCommonFunction, this);
    if (rc != 0)
    {
        CSTA_ERR("Thread creation FAILED for %s, rc = %d", m_name.c_str(), rc);
        pthread_attr_destroy(&m_attr);
        initAttributes();
        return false;
    }
    m_running = true;
    CSTA_INF("Thread: %s created.", m_name.c_str());
    return true;
}

void cThreadInterface::stop()
{
    if (!m_running)
    {
        CSTA_ERR("Thread %s stop() failed because tid is 0", m_name.c_str());
        return;
    }
    if (m_input != nullptr)
        m_input->quit();
    pthread_join(m_tid, nullptr);
    m_running = false;
}

bool cThreadInterface::isCurrent() const
{
    return m_running && pthread_equal(pthread_self(), m_tid) != 0;
}

void* cThreadInterface::threadCommonFunction(void* self)
{
    static_cast<cThreadInterface*>(self)->threadFunction();
    return nullptr;
}

void cThreadInterface::threadFunction()
{
    CSTA_INF("Thread: %s starts", m_name.c_str());
    while (cMessage* m = m_input != nullptr ? m_input->dequeue() : nullptr)
    {
        messageHandler(*m, nullptr);
        if (m_output != nullptr && m->m_parameter != nullptr)
            m_output->enqueue(m);
        else
            delete m;
    }
    CSTA_INF("Thread: %s exits", m_name.c_str());
}

void cWorkThread::messageHandler(cMessage& message, char*)
{
    if (auto* work = dynamic_cast<cWork*>(&message))
        work->doWork();
}
