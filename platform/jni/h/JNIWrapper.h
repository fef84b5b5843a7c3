// Bridge to the platform's management side: requests to change a
// configuration parameter. A change is written to the node's configuration
// store exactly as `vytcfg set KEY VALUE` writes it (the file is replaced
// atomically) and every process registered for the key receives the change
// notice.
//
// setVYTParmSync does it before returning; setVYTParmAsync hands it to one
// worker thread of the process, which carries the requests out in order.
// Results: 0 done (or accepted, for the asynchronous form), 1 refused or
// failed (bad key or value, unknown parameter type, store not writable).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class JNIWrapper
{
public:
    // Parameter type of a configuration parameter (the only one handled).
    static constexpr int VYT_PARM_TYPE_CONFIG = 0;

    // The process's instance, made on first use; null when it cannot be made.
    static JNIWrapper* instance();

    int setVYTParmSync(const std::string& key, const std::string& value, int type);
    int setVYTParmAsync(const std::string& key, const std::string& value, int type);
    // Waits until every request accepted so far has been carried out.
    void drain();

    ~JNIWrapper();

private:
    JNIWrapper() = default;
    void run();

    struct sRequest
    {
        std::string key;
        std::string value;
    };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<sRequest> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_worker;
};
