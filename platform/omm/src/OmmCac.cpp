// CAC counters of the bandwidth manager (OmmCac.h).
#include "OmmCac.h"
#include "OmmApi.h"

#include <map>
#include <mutex>

namespace OMM
{
namespace
{
std::mutex gLock;
std::map<uint32_t, sOmmCacCounters> gCounters;
} // namespace

int ommIncCACCounters(const std::vector<uint32_t>& policyIds, int offered, int blocked, int32_t calls,
                      int32_t bandwidth, int32_t callType)
{
    if (policyIds.empty() || offered < 0 || blocked < 0)
        return OMM_EINVAL;
    std::lock_guard<std::mutex> hold(gLock);
    for (uint32_t id : policyIds)
    {
        sOmmCacCounters& c = gCounters[id];
        // A call type names the per-type counters: the caller counts the
        // policy's totals with a call of its own (type -1), so adding the
        // typed counts to the totals too would count each call twice.
        if (callType == OMM_CAC_CALL_TYPE_VOICE || callType == OMM_CAC_CALL_TYPE_VIDEO)
        {
            c.m_offeredByType[callType] += offered;
            c.m_blockedByType[callType] += blocked;
        }
        else
        {
            c.m_offered += offered;
            c.m_blocked += blocked;
        }
        if (calls != -1)
            c.m_calls = calls;
        if (bandwidth != -1)
            c.m_bandwidth = bandwidth;
    }
    return OMM_SUCCESS;
}

sOmmCacCounters ommGetCACCounters(uint32_t policyId)
{
    std::lock_guard<std::mutex> hold(gLock);
    auto it = gCounters.find(policyId);
    return it != gCounters.end() ? it->second : sOmmCacCounters();
}

void ommResetCACCounters()
{
    std::lock_guard<std::mutex> hold(gLock);
    gCounters.clear();
}
} // namespace OMM
