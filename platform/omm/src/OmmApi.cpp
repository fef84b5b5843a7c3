// Per-endpoint SIP counters of the operational measurements, kept in a map
// of endpoint id to a fixed row of counters under one mutex.
#include "OmmApi.h"

#include <atomic>

#include <array>
#include <mutex>
#include <unordered_map>

namespace OMM
{
namespace
{
using tRow = std::array<int64_t, OMM_MAX_SIP_COUNTERS>;

// Guards both maps below. Each is a function-local static, built on first use, so a call made
// during another file's static initialization finds it ready.
std::mutex& tableMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_map<uint32_t, tRow>& table()
{
    static std::unordered_map<uint32_t, tRow> t;
    return t;
}
std::unordered_map<uint32_t, int64_t>& durations()
{
    static std::unordered_map<uint32_t, int64_t> d;
    return d;
}
} // namespace

int OMMAPI::ommIncSipEpCounter(uint32_t endpointId, int counter, int amount)
{
    if (endpointId == 0 || counter < 0 || counter >= OMM_MAX_SIP_COUNTERS)
        return OMM_EINVAL;
    std::lock_guard<std::mutex> g(tableMutex());
    auto& t = table();
    auto it = t.find(endpointId);
    if (it == t.end())
    {
        // The limit refuses new endpoints only; with the table full, an id already present still
        // counts.
        if (t.size() >= OMM_MAX_ENDPOINTS)
            return OMM_ENOSPC;
        it = t.emplace(endpointId, tRow{}).first;
    }
    it->second[static_cast<std::size_t>(counter)] += amount;
    return OMM_SUCCESS;
}

int64_t OMMAPI::ommGetSipEpCounter(uint32_t endpointId, int counter)
{
    if (counter < 0 || counter >= OMM_MAX_SIP_COUNTERS)
        return 0;
    std::lock_guard<std::mutex> g(tableMutex());
    // Looked up with find, since operator[] would add a row for an id merely read and use up the
    // endpoint limit.
    auto it = table().find(endpointId);
    return it == table().end() ? 0 : it->second[static_cast<std::size_t>(counter)];
}

std::size_t OMMAPI::ommSipEpCount()
{
    std::lock_guard<std::mutex> g(tableMutex());
    // Counts rows of the SIP counter map; an endpoint with only a call duration is not among them.
    return table().size();
}

int OMMAPI::ommUpdateSipEpCallDuration(uint32_t endpointId, int seconds)
{
    if (endpointId == 0 || seconds < 0)
        return OMM_EINVAL;
    std::lock_guard<std::mutex> g(tableMutex());
    auto& d = durations();
    auto it = d.find(endpointId);
    if (it == d.end())
    {
        // The durations have a limit of their own, independent of how full the counter map is.
        if (d.size() >= OMM_MAX_ENDPOINTS)
            return OMM_ENOSPC;
        it = d.emplace(endpointId, 0).first;
    }
    it->second += seconds;
    return OMM_SUCCESS;
}

int64_t OMMAPI::ommGetSipEpCallDuration(uint32_t endpointId)
{
    std::lock_guard<std::mutex> g(tableMutex());
    const auto it = durations().find(endpointId);
    return it == durations().end() ? 0 : it->second;
}

namespace
{
std::atomic<int> g_sipEpUsers{0};
} // namespace

int OMMAPI::ommAttachSipEpSM()
{
    ++g_sipEpUsers;
    return OMM_SUCCESS;
}

int OMMAPI::ommDetachSipEpSM()
{
    int users = g_sipEpUsers.load();
    // A failed exchange reloads users, so the loop retries with the current count and stops at 0.
    // On success users keeps the value before the decrement: with one user the count goes 1 to 0,
    // users stays 1 and the result is OMM_SUCCESS; starting from 0 gives OMM_EINVAL.
    while (users > 0 && !g_sipEpUsers.compare_exchange_weak(users, users - 1))
    {
    }
    return users > 0 ? OMM_SUCCESS : OMM_EINVAL;
}

int OMMAPI::ommSipEpUsers()
{
    return g_sipEpUsers.load();
}

void OMMAPI::ommResetSipEpCounters()
{
    // One lock covers both clears, so no update falls between them; the number of attached users
    // is left alone.
    std::lock_guard<std::mutex> g(tableMutex());
    table().clear();
    durations().clear();
}
} // namespace OMM
