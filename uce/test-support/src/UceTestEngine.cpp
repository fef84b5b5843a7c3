// An in-process call engine for tests.
#include "UceTestEngine.h"

#include <cstdlib>
#include <cstring>

#include "UceGlobals.h"
#include "VytCom.h"
#include "VytCtx.h"
#include "VytTestDirs.h"
#include "VytTimerHost.h"

#include <csignal>
#include <sys/wait.h>
#include <vector>

cUceTestEngine::cUceTestEngine(const char* name, const std::string& pluginDir, bool manualClock) : m_name(name)
{
    m_nodeDir = vyttest::makeTempDirForProcess("ucetest.");
    ::setenv("VYT_NODE_DIR", m_nodeDir.c_str(), 1);
    ::unsetenv("VYT_RUN_DIR");
    ::setenv("VYT_NODE_ID", "1", 1);
    if (manualClock) {
        // The timer service is chosen once per process: the host comes first.
        m_timerHost = vyttest::forkManualClockTimerHost();
        if (m_timerHost > 0 && !vyttest::waitTimerHostUp()) {
            ::kill(m_timerHost, SIGKILL);
            ::waitpid(m_timerHost, nullptr, 0);
            m_timerHost = -1;
        }
    }
    ::setenv("VYT_LOGICAL_NAME", name, 1);
    uceRefreshPid();
    my_logical_name = name;
    m_distributor = std::make_unique<UceDistributor>();
    m_host = std::make_unique<UceFSModel>(pluginDir.empty() ? (m_nodeDir + "/none/").c_str() : pluginDir.c_str());
    m_distributor->register_perma_segment(4, m_host.get());
}

cUceTestEngine::~cUceTestEngine()
{
    m_distributor->register_perma_segment(4, nullptr);
    m_host.reset();
    m_distributor.reset();
    if (m_timerHost > 0) {
        ::kill(m_timerHost, SIGKILL);
        ::waitpid(m_timerHost, nullptr, 0);
    }
}

bool cUceTestEngine::advanceClock(int32_t ms)
{
    return m_timerHost > 0 && vyttest::advanceTimerHostSettled(ms) == 0;
}

bool cUceTestEngine::deliver(int32_t platformType, const void* body, uint32_t length, const char* sender)
{
    UceDistributor& d = *m_distributor;
    d.callp_init();
    VytComMsg_t msg{platformType, VYT_COM_MSG_VERSION, static_cast<int32_t>(length), const_cast<void*>(body)};
    VytComMsgInfo_t info{};
    std::strncpy(info.senderName, sender, sizeof info.senderName - 1);
    info.msgType = platformType;
    info.length = static_cast<int32_t>(length);
    UceEvent* event = nullptr;
    m_lastEventId = m_lastOwner = m_lastCallSide = -1;
    if (!d.get_message_mgr()->handle_message(msg, info, event, *d.getServiceInitList()) || event == nullptr)
        return false;
    m_lastEventId = event->get_event_id();
    m_lastOwner = event->get_owner_model_id();
    m_lastCallSide = UceCurrentMsg != nullptr ? UceCurrentMsg->m_callSide : -1;
    m_lastContext = UceCurrCtxname;
    d.distribute(event);
    return true;
}

bool cUceTestEngine::receiveOne(int timeoutMs)
{
    bool came = false;
    return receiveAndHandle(timeoutMs, came);
}

bool cUceTestEngine::receiveOneSent(int boundMs)
{
    int32_t counted = 0;
    if (!ownCounted(counted)) return false;
    bool came = false;
    const bool handled = receiveAndHandle(boundMs, came);
    if (!came) ownCounted(m_ownUncounted);   // what is counted still, never to come
    return handled;
}

bool cUceTestEngine::ownCounted(int32_t& counted) const
{
    VytComQueueInfo_t info{};
    if (VytComQueueInfo(m_name.c_str(), &info) != VytSuccess) return false;
    counted = info.numMessages;
    return info.numMessages > m_ownUncounted;
}

bool cUceTestEngine::receiveAndHandle(int timeoutMs, bool& came)
{
    UceDistributor& d = *m_distributor;
    d.callp_init();
    std::vector<uint8_t> buffer(UCE_MAX_MSG_SIZE);
    VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    VytComMsgInfo_t info{};
    came = false;
    if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0) != 0) return false;
    came = true;
    UceEvent* event = nullptr;
    if (!d.get_message_mgr()->handle_message(msg, info, event, *d.getServiceInitList()) || event == nullptr)
        return false;
    m_lastEventId = event->get_event_id();
    m_lastOwner = event->get_owner_model_id();
    m_lastContext = UceCurrCtxname;
    d.distribute(event);
    return true;
}

bool cUceTestEngine::takeOwnMessage(sUceReceived& out, int timeoutMs)
{
    // One receive buffer for the process: a call's benchmark takes many
    // messages, and clearing a fresh one each time would be most of its cost.
    static std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
    VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0) != 0) return false;
    out.platformType = msg.type;
    out.sender = info.senderName;
    out.body.assign(buffer.begin(), buffer.begin() + msg.length);
    return true;
}

bool cUceTestEngine::takeOwnSent(sUceReceived& out, int boundMs)
{
    int32_t counted = 0;
    if (!ownCounted(counted))
        return false;
    if (takeOwnMessage(out, boundMs))
        return true;
    ownCounted(m_ownUncounted);   // what is counted still, never to come
    return false;
}

int cUceTestEngine::storedCalls() const
{
    void* handle = nullptr;
    int slots = 0, used = 0, total = 0;
    if (VytCtxNamesSetup(55, 0, 0, &handle, &slots, &used, &total) != 0) return -1;
    std::free(handle);
    return total;
}
