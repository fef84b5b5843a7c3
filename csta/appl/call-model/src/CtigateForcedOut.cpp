// The calls whose context ctigate ended on its own, kept by device and engine
// call, and the make calls it gave up, kept by context id: in the order
// noted, for a bounded time.
#include "CtigateForcedOut.h"

#include <chrono>
#include <deque>
#include <map>
#include <utility>

namespace forcedout
{
namespace
{
using tKey = std::pair<std::string, std::string>;

struct sCalls
{
    std::map<tKey, int64_t> at; // when noted
    std::deque<std::pair<tKey, int64_t>> order;
};

sCalls& calls()
{
    static sCalls s;
    return s;
}

// Given-up requests by context id: the device and when noted, in that order.
struct sGivenUp
{
    std::map<std::string, std::pair<std::string, int64_t>> at;
    std::deque<std::pair<std::string, int64_t>> order;
};

sGivenUp& givenUp()
{
    static sGivenUp s;
    return s;
}

void pruneGivenUp(int64_t now)
{
    sGivenUp& s = givenUp();
    while (!s.order.empty() && (s.order.front().second + kKeepMs <= now || s.order.size() > kMaxCalls))
    {
        const auto& [ctx, when] = s.order.front();
        const auto it = s.at.find(ctx);
        if (it != s.at.end() && it->second.second == when)
            s.at.erase(it);
        s.order.pop_front();
    }
}

// Drops what is too old or over the bound; a key noted again keeps its newer time.
void prune(int64_t now)
{
    sCalls& s = calls();
    while (!s.order.empty() && (s.order.front().second + kKeepMs <= now || s.order.size() > kMaxCalls))
    {
        const auto& [key, when] = s.order.front();
        const auto it = s.at.find(key);
        if (it != s.at.end() && it->second == when)
            s.at.erase(it);
        s.order.pop_front();
    }
}
} // namespace

void note(const std::string& device, const std::string& engineCall, int64_t now)
{
    if (device.empty() || engineCall.empty())
        return;
    sCalls& s = calls();
    tKey key{device, engineCall};
    s.at[key] = now;
    s.order.emplace_back(std::move(key), now);
    prune(now);
}

bool isForcedOut(const std::string& device, const std::string& engineCall, int64_t now)
{
    prune(now);
    return calls().at.count({device, engineCall}) != 0;
}

void forget(const std::string& device, const std::string& engineCall)
{
    calls().at.erase({device, engineCall});
}

std::size_t count()
{
    return calls().at.size();
}

void noteGivenUp(const std::string& cstaCtx, const std::string& device, int64_t now)
{
    if (cstaCtx.empty() || device.empty())
        return;
    sGivenUp& s = givenUp();
    s.at[cstaCtx] = {device, now};
    s.order.emplace_back(cstaCtx, now);
    pruneGivenUp(now);
}

std::string takeGivenUp(const std::string& cstaCtx, int64_t now)
{
    pruneGivenUp(now);
    sGivenUp& s = givenUp();
    const auto it = s.at.find(cstaCtx);
    if (it == s.at.end())
        return {};
    std::string device = std::move(it->second.first);
    s.at.erase(it);
    return device;
}

std::size_t givenUpCount()
{
    return givenUp().at.size();
}

void clear()
{
    calls().at.clear();
    calls().order.clear();
    givenUp().at.clear();
    givenUp().order.clear();
}

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace forcedout
