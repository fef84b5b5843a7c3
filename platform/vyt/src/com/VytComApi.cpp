// VytComRegister, VytComUnregister, VytComSendMessage, VytComReceiveMessage,
// VytComCancel and the process-wide state behind them.
#include "VytComBell.h"
#include "VytComEndpoint.h"
#include "VytComNames.h"
#include "VytComProcess.h"
#include "VytPaths.h"
#include "../nm/VytNmCtl.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vyt::com
{
namespace
{
struct sProcess
{
    std::mutex mutex;
    std::shared_ptr<cEndpoint> endpoint;
    std::string name;
    std::string attachName;
};

sProcess& proc()
{
    static sProcess* p = new sProcess;   // never destroyed: threads may send during exit
    return *p;
}

// The cancel token: a flag and an eventfd that a receive waits on. Both are
// plain words written with write(2) and atomics, which a signal handler may use.
std::atomic<bool> g_cancelPending{false};
std::atomic<int> g_cancelFd{-1};

void makeCancelFd()
{
    if (g_cancelFd.load() >= 0)
        return;
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int expected = -1;
    if (fd >= 0 && !g_cancelFd.compare_exchange_strong(expected, fd))
        ::close(fd);
}

void drainCancelFd()
{
    uint64_t value;
    const int fd = g_cancelFd.load();
    if (fd >= 0)
        while (::read(fd, &value, sizeof value) > 0)
        {
        }
}
} // namespace

void cancelArm()
{
    const int fd = g_cancelFd.load();
    if (fd < 0)
        return;
    g_cancelPending.store(true);
    const uint64_t one = 1;
    const ssize_t n = ::write(fd, &one, sizeof one);
    (void)n;
}

bool cancelTake()
{
    if (!g_cancelPending.load(std::memory_order_relaxed))
        return false;
    if (!g_cancelPending.exchange(false))
        return false;
    drainCancelFd();
    return true;
}

void cancelSettle()
{
    if (!g_cancelPending.load())
        drainCancelFd();
}

int cancelFd() { return g_cancelFd.load(); }

int spinMicros()
{
    static const int micros = [] {
        const char* text = std::getenv("VYT_COM_SPIN_US");
        const int v = text != nullptr ? std::atoi(text) : 50;
        return std::clamp(v, 0, 10000);
    }();
    return micros;
}

namespace
{
constexpr int NAP_MAX_US = 10000;
// Measured at 1,000 and 2,000 calls/s: the longest nap tried (against 100
// and 200 us) took the fewest wake-ups and the least CPU a call, with no
// set-up time lost that the measurement could see; a message waits at most
// this long in a nap.
constexpr int NAP_DEFAULT_US = 400;
int napFromEnvironment()
{
    const char* text = std::getenv("VYT_COM_NAP_US");
    const int v = text != nullptr && *text != '\0' ? std::atoi(text) : NAP_DEFAULT_US;
    return std::clamp(v, 0, NAP_MAX_US);
}
std::atomic<int> g_napMicros{-1};   // -1: not read from the environment yet
} // namespace

int napMicros()
{
    int micros = g_napMicros.load(std::memory_order_relaxed);
    if (micros < 0)
    {
        micros = napFromEnvironment();
        int unread = -1;
        if (!g_napMicros.compare_exchange_strong(unread, micros, std::memory_order_relaxed))
            micros = unread;   // set meanwhile (setNapMicros)
    }
    return micros;
}

void setNapMicros(int micros) { g_napMicros.store(std::clamp(micros, 0, NAP_MAX_US), std::memory_order_relaxed); }

std::int64_t napDueNs()
{
    const int micros = napMicros();
    if (micros == 0)
        return 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() + std::int64_t{micros} * 1000;
}

namespace
{
std::atomic<int> g_pid{0};
void forgetPid() { g_pid.store(0); }
} // namespace

int ownPid()
{
    int pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0)
    {
        static const bool hooked = [] { return ::pthread_atfork(nullptr, nullptr, forgetPid) == 0; }();
        (void)hooked;
        pid = ::getpid();
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

namespace
{
std::atomic<std::uint64_t> g_registrations{0};
std::atomic<tExpiryFilter> g_expiryFilter{nullptr};
std::atomic<bool> g_publishWakeBy{false};
} // namespace

void setPublishWakeBy(bool on) { g_publishWakeBy.store(on, std::memory_order_relaxed); }

bool publishWakeBy() { return g_publishWakeBy.load(std::memory_order_relaxed); }

std::uint64_t registrationGeneration() { return g_registrations.load(std::memory_order_acquire); }

void setExpiryFilter(tExpiryFilter filter) { g_expiryFilter.store(filter, std::memory_order_release); }

tExpiryFilter expiryFilter() { return g_expiryFilter.load(std::memory_order_acquire); }

std::string ownName()
{
    std::lock_guard lock(proc().mutex);
    return proc().name;
}

void setAttachName(const std::string& name)
{
    std::lock_guard lock(proc().mutex);
    proc().attachName = name;
}

std::string attachName()
{
    std::lock_guard lock(proc().mutex);
    return proc().attachName;
}

namespace
{
// The endpoint as this thread took it last, with the registration it belongs
// to: while the process has neither registered nor unregistered since, a
// receive takes it from here without the process's lock. The thread does not
// keep it alive (an unregistered endpoint goes when its last receive ends).
// Behind a plain pointer, freed when the thread ends (see targetRoom).
struct sEndpointSeen
{
    uint64_t generation = ~uint64_t{0};
    std::weak_ptr<cEndpoint> endpoint;
};
[[gnu::tls_model("initial-exec")]] thread_local sEndpointSeen* t_endpoint = nullptr;

[[gnu::noinline]] std::shared_ptr<cEndpoint> takeEndpoint()
{
    std::shared_ptr<cEndpoint> endpoint;
    uint64_t generation = 0;
    {
        std::lock_guard lock(proc().mutex);
        endpoint = proc().endpoint;
        generation = g_registrations.load(std::memory_order_relaxed);   // changes with it, under the lock
    }
    if (t_endpoint == nullptr)
    {
        t_endpoint = new sEndpointSeen;
        struct sRelease
        {
            ~sRelease()
            {
                delete t_endpoint;
                t_endpoint = nullptr;
            }
        };
        thread_local sRelease release;   // set up once per thread, never again once destroyed
    }
    t_endpoint->endpoint = endpoint;
    t_endpoint->generation = generation;
    return endpoint;
}
} // namespace

std::shared_ptr<cEndpoint> currentEndpoint()
{
    const sEndpointSeen* seen = t_endpoint;
    if (seen != nullptr && seen->generation == g_registrations.load(std::memory_order_acquire))
        return seen->endpoint.lock();
    return takeEndpoint();
}

namespace
{
// The registered name as this thread last read it, read again (under the
// process's lock) only when the process has registered or unregistered
// since: a message's sender name needs no lock and no copy of a string.
// Plain data, so that it stays usable while the thread ends.
struct sOwnNameSeen
{
    uint64_t generation = ~uint64_t{0};
    size_t length = 0;
    char name[sizeof(sWireHdr::sender)] = {};
};
[[gnu::tls_model("initial-exec")]] thread_local sOwnNameSeen t_ownName;

const sOwnNameSeen& ownNameSeen()
{
    sOwnNameSeen& seen = t_ownName;
    if (seen.generation != g_registrations.load(std::memory_order_acquire))
    {
        std::lock_guard lock(proc().mutex);
        const std::string& name = proc().name;
        seen.length = std::min(name.size(), sizeof seen.name - 1);
        std::memcpy(seen.name, name.data(), seen.length);
        // Padded with NULs (a header takes all of it, and a shorter name
        // after a longer one leaves nothing of that one behind).
        std::memset(seen.name + seen.length, 0, sizeof seen.name - seen.length);
        // Both change under the lock: this pair is one registration's.
        seen.generation = g_registrations.load(std::memory_order_relaxed);
    }
    return seen;
}
} // namespace

void initHeader(sWireHdr& hdr, uint16_t kind, const VytComMsg_t& msg, int mode)
{
    initHeader(hdr, kind, msg, mode, nodeEnv());
}

void initHeader(sWireHdr& hdr, uint16_t kind, const VytComMsg_t& msg, int mode, const sNodeEnv& env)
{
    std::memset(&hdr, 0, sizeof hdr);
    hdr.magic = WIRE_MAGIC;
    hdr.kind = kind;
    hdr.hdrLen = sizeof hdr;
    hdr.type = msg.type;
    hdr.version = msg.version;
    hdr.length = msg.length;
    hdr.mode = mode;
    hdr.senderPid = ownPid();
    hdr.senderNode = env.nodeId;
    const sOwnNameSeen& own = ownNameSeen();
    std::memcpy(hdr.sender, own.name, sizeof hdr.sender);   // padded with NULs: one copy of fixed size
}

namespace
{
// Receives without a buffer still to fail (VytComFailNextUnbufferedReceives).
std::atomic<int> g_unbufferedFaults{0};
} // namespace

bool takeUnbufferedReceiveFault()
{
    int left = g_unbufferedFaults.load(std::memory_order_relaxed);
    while (left > 0)
        if (g_unbufferedFaults.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return true;
    return false;
}

VytResult_t deliverBody(VytComMsg_t* msg, const sWireHdr& hdr, const char* body)
{
    const size_t len = static_cast<size_t>(hdr.length);
    if (msg->data != nullptr)
    {
        if (msg->length < 0 || len > static_cast<size_t>(msg->length))
            return vytFail(VYT_EOVERFLOW);
        if (len > 0)
            std::memcpy(msg->data, body, len);
    }
    else
    {
        // Never null on success, so that callers that test the pointer see
        // an empty message too.
        void* p = std::malloc(std::max<size_t>(len, 1));
        if (p == nullptr)
            return vytFail(VYT_EOVERFLOW);
        if (len > 0)
            std::memcpy(p, body, len);
        msg->data = p;
    }
    msg->type = hdr.type;
    msg->version = hdr.version;
    msg->length = hdr.length;
    return VytSuccess;
}

void fillInfo(VytComMsgInfo_t* info, const sWireHdr& hdr, int pid)
{
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->senderName, hdr.sender, sizeof info->senderName);
    info->senderName[sizeof info->senderName - 1] = '\0';
    info->replyExpected = (hdr.flags & WIRE_FLAG_REPLY_WANTED) != 0 ? 1 : 0;
    info->msgType = hdr.type;
    info->senderPid = pid;
    info->replySlot = hdr.replySlot;
    info->requestId = hdr.requestId;
    info->senderNodeId = hdr.senderNode;
    info->length = hdr.length;
    info->sendMode = hdr.mode;
    info->check = INFO_CHECK;
    std::memcpy(info->destName, hdr.dest, sizeof info->destName);
    info->destName[sizeof info->destName - 1] = '\0';
}
} // namespace vyt::com

using namespace vyt::com;

extern "C" VytResult_t VytComRegister(int options, VytComRegInfo_t* record)
{
    if (record == nullptr)
        return vytFail(VYT_EINVAL);
    std::string name = vyt::ownLogicalName();
    if (name.empty())
        name = attachName();
    if (name.empty() && ::memchr(record->logicalName, '\0', sizeof record->logicalName) != nullptr)
        name = record->logicalName;
    if (!isValidName(name.c_str()))
        return vytFail(VYT_EINVAL);

    {
        std::lock_guard lock(proc().mutex);
        if (proc().endpoint)
        {
            if (proc().name != name)
                return vytFail(VYT_EBUSY);
        }
        else
        {
            makeCancelFd();
            if (g_cancelFd.load() < 0)
                return vytFail(VYT_ENOTREG);
            cancelTake();   // left by an earlier unregistration waking its receivers
            auto endpoint = std::make_shared<cEndpoint>();
            const int err = endpoint->open(name);
            if (err != 0)
                return vytFail(err);
            proc().endpoint = std::move(endpoint);
            proc().name = name;
            g_registrations.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    std::memset(record, 0, sizeof *record);
    std::memcpy(record->logicalName, name.c_str(), name.size());
    const char* restarted = std::getenv("VYT_RESTARTED");
    record->restarted = restarted != nullptr && std::strcmp(restarted, "1") == 0 ? 1 : 0;
    vyt::nm::notifyRegistered(name, options);
    return VytSuccess;
}

extern "C" VytResult_t VytComUnregister(void)
{
    std::shared_ptr<cEndpoint> endpoint;
    std::string name;
    {
        std::lock_guard lock(proc().mutex);
        endpoint = std::move(proc().endpoint);
        name = std::move(proc().name);
        proc().endpoint.reset();
        proc().name.clear();
        if (endpoint)
            g_registrations.fetch_add(1, std::memory_order_acq_rel);
    }
    if (!endpoint)
        return vytFail(VYT_ENOTREG);
    endpoint->close();
    vyt::nm::notifyUnregistered(name);
    return VytSuccess;
}

extern "C" VytResult_t VytComSendMessage(const char* dest, VytComMsg_t* msg, int mode)
{
    if (msg == nullptr || msg->length < 0 || msg->length > VYT_COM_MAX_MSG_LEN ||
        (msg->length > 0 && msg->data == nullptr))
        return vytFail(VYT_EINVAL);
    sWireHdr hdr;
    const sNodeEnv& env = nodeEnv();
    initHeader(hdr, WIRE_KIND_MESSAGE, *msg, mode, env);
    return sendToName(env, dest, hdr, sBodyPieces(msg->data, static_cast<size_t>(msg->length)));
}

extern "C" VytResult_t VytComSendMessageParts(const char* dest, VytComMsg_t* msg, const VytComPart_t* parts,
                                              int count, int mode)
{
    if (msg == nullptr || count < 0 || count > VYT_COM_MAX_PARTS || (count > 0 && parts == nullptr))
        return vytFail(VYT_EINVAL);
    sBodyPieces body;
    int64_t total = 0;
    for (int i = 0; i < count; ++i)
    {
        if (parts[i].length < 0 || (parts[i].length > 0 && parts[i].data == nullptr))
            return vytFail(VYT_EINVAL);
        total += parts[i].length;
        if (parts[i].length > 0)
            body.parts[body.count++] = {const_cast<void*>(parts[i].data), static_cast<size_t>(parts[i].length)};
    }
    if (total != msg->length || total > VYT_COM_MAX_MSG_LEN)
        return vytFail(VYT_EINVAL);
    sWireHdr hdr;
    const sNodeEnv& env = nodeEnv();
    initHeader(hdr, WIRE_KIND_MESSAGE, *msg, mode, env);
    return sendToName(env, dest, hdr, body);
}

extern "C" VytResult_t VytComSendMessageWait(const char* dest, VytComMsg_t* msg, int mode, int timeoutMs)
{
    if (msg == nullptr || msg->length < 0 || msg->length > VYT_COM_MAX_MSG_LEN ||
        (msg->length > 0 && msg->data == nullptr) || timeoutMs < 0)
        return vytFail(VYT_EINVAL);
    sWireHdr hdr;
    const sNodeEnv& env = nodeEnv();
    initHeader(hdr, WIRE_KIND_MESSAGE, *msg, mode, env);
    const sBodyPieces body(msg->data, static_cast<size_t>(msg->length));
    if (timeoutMs == 0)
        return sendToName(env, dest, hdr, body);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return sendToName(env, dest, hdr, body, &deadline);
}

namespace vyt::com
{
// The deadline a wait argument asks for (see VytCom.h); false for "for ever".
bool waitDeadline(int wait, int timeoutMs, std::chrono::steady_clock::time_point& deadline)
{
    if (wait == VYT_COM_NOWAIT)
    {
        deadline = LOOK_ONLY;
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (timeoutMs > 0)
        deadline = now + std::chrono::milliseconds(timeoutMs);
    else if (wait == VYT_COM_WAIT || wait < 0)
        return false;
    else
        deadline = now + std::chrono::milliseconds(static_cast<long long>(wait) * VYT_COM_TICK_MS);
    return true;
}
} // namespace vyt::com

extern "C" VytResult_t VytComReceiveMessage(VytComMsg_t* msg, VytComMsgInfo_t* info, int wait, int timeoutMs,
                                            int32_t msgType)
{
    if (msg == nullptr)
        return vytFail(VYT_EINVAL);
    const auto endpoint = currentEndpoint();
    if (!endpoint)
        return vytFail(VYT_ENOTREG);
    std::chrono::steady_clock::time_point deadline;
    const bool timed = waitDeadline(wait, timeoutMs, deadline);
    return endpoint->receive(msg, info, timed ? &deadline : nullptr, msgType);
}

extern "C" void VytComFailNextUnbufferedReceives(int count)
{
    g_unbufferedFaults.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

namespace
{
// What the rings hold, without asking epoll; arm: rings found empty ask for
// the doorbell (the look right before a wait) or not (a loop that is awake).
VytResult_t receiveFromRings(VytComMsg_t* msg, VytComMsgInfo_t* info, bool arm, int64_t wakeByNs = 0)
{
    if (msg == nullptr)
        return vytFail(VYT_EINVAL);
    const auto endpoint = currentEndpoint();
    if (!endpoint)
        return vytFail(VYT_ENOTREG);
    return endpoint->receive(msg, info, &LOOK_ONLY, 0, true, arm, wakeByNs);
}
} // namespace

extern "C" VytResult_t VytComReceiveFromRings(VytComMsg_t* msg, VytComMsgInfo_t* info)
{
    return receiveFromRings(msg, info, true);
}

extern "C" VytResult_t VytComReceiveFromRingsUntil(VytComMsg_t* msg, VytComMsgInfo_t* info, int64_t wakeByNs)
{
    return receiveFromRings(msg, info, true, wakeByNs);
}

extern "C" int VytComNapMicros(void) { return napMicros(); }

extern "C" VytResult_t VytComReceiveFromRingsAwake(VytComMsg_t* msg, VytComMsgInfo_t* info)
{
    return receiveFromRings(msg, info, false);
}

extern "C" int VytComBellFd(void)
{
    const auto endpoint = currentEndpoint();
    return endpoint ? endpoint->bellOutside() : -1;
}

extern "C" void VytComCancel(void) { cancelArm(); }

extern "C" int VytComReceiveFd(void)
{
    const auto endpoint = currentEndpoint();
    return endpoint ? endpoint->receiveFd() : -1;
}
