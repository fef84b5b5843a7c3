// What the bandwidth manager of a wire test's node holds: the usage of a
// CAC policy and the reservations it keeps (read from the node's data; the
// test has pointed the data layer at the node's database).
#pragma once

#include "NdmCac.h"
#include "NdmClient.h"
#include "RdalCac.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace uagatebw
{
// Calls and bandwidth charged on a policy ({-1, -1} when it cannot be read).
inline std::pair<int, int> usageOf(int32_t policyId)
{
    NdmClient client;
    NdmCommonCacPolicyIf policy;
    if (client.queryCommonCacPolicy(policyId, policy) != NDM_SUCCESS)
        return {-1, -1};
    return {policy.m_callsUsage, policy.m_bwUsage};
}

// The ids of the reservations the manager keeps.
inline std::vector<int64_t> reservationIds()
{
    std::vector<int64_t> ids;
    RDAL::RdalPolicyDataModifier::listReservationIds(ids);
    return ids;
}
} // namespace uagatebw
