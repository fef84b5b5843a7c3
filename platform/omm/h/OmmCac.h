// CAC counters of the bandwidth manager: per CAC policy the calls offered
// and blocked, and the last usage reported (number of calls, bandwidth).
// Kept in the calling process, thread-safe; tests and tools read them back.
#pragma once

#include <cstdint>
#include <vector>

namespace OMM
{
// Call types of the counters (-1: not given).
enum OmmCacGroupCallType : int32_t
{
    OMM_CAC_CALL_TYPE_NONE = -1,
    OMM_CAC_CALL_TYPE_VOICE = 0,
    OMM_CAC_CALL_TYPE_VIDEO = 1,
};

struct sOmmCacCounters
{
    int64_t m_offered = 0;
    int64_t m_blocked = 0;
    int32_t m_calls = 0;        // last number of calls reported
    int32_t m_bandwidth = 0;    // last bandwidth reported
    int64_t m_offeredByType[2] = {};
    int64_t m_blockedByType[2] = {};
};

// For each policy id: adds offered and blocked to the policy's totals, or,
// with callType 0 (voice) or 1 (video), to that type's counters only; stores
// calls and bandwidth unless they are -1.
// OMM_SUCCESS, or OMM_EINVAL for an empty list or a negative count.
int ommIncCACCounters(const std::vector<uint32_t>& policyIds, int offered, int blocked, int32_t calls,
                      int32_t bandwidth, int32_t callType);
// The counters of a policy (zeros when never reported).
sOmmCacCounters ommGetCACCounters(uint32_t policyId);
void ommResetCACCounters();
} // namespace OMM
