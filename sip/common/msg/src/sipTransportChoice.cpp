// What the node pair's transports said about the addresses they cannot send
// from: a short list under one lock, read by each sending thread only while
// it holds anything.
#include "sipTransportChoice.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace sipTransportChoice
{
namespace
{
struct sRefusal
{
    int node;
    cMsgIPAddress addr;
};

std::mutex gLock;
std::vector<sRefusal> gRefusals;  // under gLock
// Entries in gRefusals: a send with none takes no lock.
std::atomic<std::size_t> gCount{0};
std::atomic<bool> gServing{true};

// An instance has a few own addresses (group 1 and 2, each version, the
// server-to-server ones): a list of this size holds them all for both nodes.
constexpr std::size_t kMaxRefusals = 32;
} // namespace

int nodeOfTransport(const std::string& name)
{
    for (const char* prefix : {"ttudProc", "ttudGroup"})
    {
        const std::size_t n = std::strlen(prefix);
        if (name.size() > n && name.compare(0, n, prefix) == 0 && (name[n] == '1' || name[n] == '2') &&
            (name.size() == n + 1 || name[n + 1] == '@'))
            return name[n] - '0';
    }
    return 0;
}

void setServing(bool on)
{
    gServing.store(on, std::memory_order_relaxed);
}

bool serving()
{
    return gServing.load(std::memory_order_relaxed);
}

void cannotSendFrom(int node, const cMsgIPAddress& addr)
{
    if ((node != 1 && node != 2) || addr.isZero())
        return;
    std::lock_guard<std::mutex> lock(gLock);
    for (const sRefusal& r : gRefusals)
        if (r.node == node && r.addr == addr)
            return;
    if (gRefusals.size() >= kMaxRefusals)
        gRefusals.erase(gRefusals.begin());
    gRefusals.push_back({node, addr});
    gCount.store(gRefusals.size(), std::memory_order_release);
}

bool canSendFrom(int node, const cMsgIPAddress& addr)
{
    if (gCount.load(std::memory_order_acquire) == 0)
        return true;
    std::lock_guard<std::mutex> lock(gLock);
    for (const sRefusal& r : gRefusals)
        if (r.node == node && r.addr == addr)
            return false;
    return true;
}

void forgetNode(int node)
{
    std::lock_guard<std::mutex> lock(gLock);
    std::erase_if(gRefusals, [node](const sRefusal& r) { return r.node == node; });
    gCount.store(gRefusals.size(), std::memory_order_release);
}

void forgetAll()
{
    std::lock_guard<std::mutex> lock(gLock);
    gRefusals.clear();
    gCount.store(0, std::memory_order_release);
}

std::string transportOfNode(int node, int ownNode)
{
    std::string name = "ttudProc" + std::to_string(node);
    if (node != ownNode)
        name += "@" + std::to_string(node);
    return name;
}

int otherNodeFor(const std::string& alias, const cMsgIPAddress& local)
{
    if (gCount.load(std::memory_order_acquire) == 0 || !serving())
        return 0;
    const int node = nodeOfTransport(alias);
    if (node == 0 || canSendFrom(node, local))
        return 0;
    const int other = 3 - node;
    return canSendFrom(other, local) ? other : 0;
}
} // namespace sipTransportChoice
