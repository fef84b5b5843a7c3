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
// The inter-site voice policy between groups 1 and 2, a bandwidth limit.
inline RDAL::sCacPolicyRow interSiteAudioPolicy(int32_t id, int32_t bwLimit)
{
    RDAL::sCacPolicyRow audio;
    audio.m_id = id;
    audio.m_name = "siteA-siteB audio";
    audio.m_groupA = 1;
    audio.m_groupB = 2;
    audio.m_type = 1;
    audio.m_limitType = 1;
    audio.m_bwLimit = bwLimit;
    return audio;
}

// Two CAC groups, site A (group 1, hostA) and site B (group 2, hostB), and
// the policy between them: true once seeded.
inline bool seedTwoSites(const char* hostA, const char* hostB, const RDAL::sCacPolicyRow& policy)
{
    return RDAL::rdalSeedCacGroup({1, "siteA", 0, -1}) == 0 && RDAL::rdalSeedCacGroup({2, "siteB", 0, -1}) == 0 &&
           RDAL::rdalSeedCacGroupMember(1, hostA, 32, "") == 0 && RDAL::rdalSeedCacGroupMember(2, hostB, 32, "") == 0 &&
           RDAL::rdalSeedCacPolicy(policy) == 0;
}

// Calls and bandwidth charged on a policy ({-1, -1} when it cannot be read).
inline std::pair<int, int> usageOf(int32_t policyId)
{
    NdmClient client;
    NdmCommonCacPolicyIf policy;
    if (client.queryCommonCacPolicy(policyId, policy) != NDM_SUCCESS)
        return {-1, -1};
    return {policy.m_callsUsage, policy.m_bwUsage};
}

// Incoming and outgoing calls charged on a policy's per-direction counters
// ({-1, -1} when it cannot be read).
inline std::pair<int, int> directionalCallsOf(int32_t policyId)
{
    NdmClient client;
    NdmCommonCacPolicyIf policy;
    if (client.queryCommonCacPolicy(policyId, policy) != NDM_SUCCESS)
        return {-1, -1};
    return {policy.m_inCallsUsage, policy.m_outCallsUsage};
}

// The ids of the reservations the manager keeps.
inline std::vector<int64_t> reservationIds()
{
    std::vector<int64_t> ids;
    RDAL::RdalPolicyDataModifier::listReservationIds(ids);
    return ids;
}
} // namespace uagatebw
