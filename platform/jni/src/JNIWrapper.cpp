// Configuration-change requests written to the node's store.
#include "JNIWrapper.h"

#include "VytCfg.h"
#include "VytPaths.h"

#include <memory>
#include <vector>

JNIWrapper* JNIWrapper::instance()
{
    static JNIWrapper* const s_instance = new (std::nothrow) JNIWrapper();
    return s_instance;
}

JNIWrapper::~JNIWrapper()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

int JNIWrapper::setVYTParmSync(const std::string& key, const std::string& value, int type)
{
    std::string why;
    if (type != VYT_PARM_TYPE_CONFIG || !vyt::cfgValidKey(key, &why) || !vyt::cfgValidValue(value, &why))
        return 1;
    if (!vyt::cfgSetValue(vyt::cfgFile(), key, value, true, &why))
        return 1;
    std::vector<std::string> failed;
    vyt::cfgNotifyListeners(key, &failed);
    return 0;
}

int JNIWrapper::setVYTParmAsync(const std::string& key, const std::string& value, int type)
{
    std::string why;
    if (type != VYT_PARM_TYPE_CONFIG || !vyt::cfgValidKey(key, &why) || !vyt::cfgValidValue(value, &why))
        return 1;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
        m_queue.push_back({key, value});
    }
    m_wake.notify_one();
    return 0;
}

void JNIWrapper::drain()
{
    std::unique_lock<std::mutex> g(m_mutex);
    m_idle.wait(g, [this] { return m_queue.empty() && !m_busy; });
}

void JNIWrapper::run()
{
    std::unique_lock<std::mutex> g(m_mutex);
    for (;;)
    {
        m_wake.wait(g, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        sRequest r = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        g.unlock();
        setVYTParmSync(r.key, r.value, VYT_PARM_TYPE_CONFIG);
        g.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}
