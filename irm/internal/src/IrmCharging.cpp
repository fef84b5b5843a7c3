// The per-policy arithmetic of an outgoing offer: whether the call fits
// each policy it crosses, and its charge to the model's copies of the
// policies (written afterwards by modifyPolicies_AB). The first policy
// without room ends the walk with response code 1, or 6 when a video
// policy has no room and no policy lets the call fall back to audio.
#include "IrmModelInstance.h"
#include "IrmRequests.h"

#include "OmmCac.h"
#include "OmmCachedTbl.h"
#include "OpLog.h"

#include <algorithm>

namespace IRMI
{
namespace
{
// Walks the policies in m_impactPolicies_AB, level by level with three columns each, and adds the
// offer's usage to every one that has room. reserveBWOutgoingOfferReserve() chooses the walk:
// updateOnePolicy() charges the full requirement, updateMultipleCalls() only what exceeds the
// bandwidth the reservation's other calls already account for. When a policy is full, both ask
// noRoom(), which ends the walk, lets it go on or has it start again as an audio call. The walks
// share m_changedPolicyIds and m_offeredPolicyIds, which collect the policies charged and those to
// be counted as offered.
bool contains(const std::vector<uint32_t>& v, uint32_t id) { return std::find(v.begin(), v.end(), id) != v.end(); }
} // namespace

int IrmReqOutgoingOfferRes::reserveBWOutgoingOfferReserve(NdmClient& client, IrmPlatform& platform)
{
    return RDAL::RdalPolicyDataModifier::getCallDataCount(m_resvDataA.m_id) != 0 ? updateMultipleCalls(client, platform)
                                                                                 : updateOnePolicy(client, platform);
}

void IrmReqOutgoingOfferRes::blocked(uint32_t policyId, const char* origin)
{
    // Blocked statistics once per policy per request.
    if (contains(m_processedPolicyIds, policyId))
        return;
    // The list now names the blocked policy alone, dropping those the walk had gathered, because
    // the counter calls below work on the whole list.
    m_offeredPolicyIds = {policyId};
    IrmPlatform::trace(AUC_LOW, "%s(): Bandwidth unavailable for policy %u, not reserving bandwidth...", origin,
                       policyId);
    OMM::CachedTbl::attach(false);
    OMM::ommIncCACCounters(m_offeredPolicyIds, 0, 1, -1, -1, -1);
    OMM::ommIncCACCounters(m_offeredPolicyIds, 1, 0, -1, -1, -1);
    updateOfferedBlockedInOMM(m_offeredPolicyIds, 0, 1, m_resvDataReq.m_callType);
    updateOfferedBlockedInOMM(m_offeredPolicyIds, 1, 0, m_resvDataReq.m_callType);
    m_processedPolicyIds.push_back(policyId);
}

// Decides how a walk proceeds at a full policy. eNoRoomEnds means the call is refused and counted
// as blocked, eNoRoomRestart that it became an audio call and the policies were read again, and
// eNoRoomGoOn that this second read failed.
IrmReqOutgoingOfferRes::eNoRoom IrmReqOutgoingOfferRes::noRoom(NdmClient& client, int level, int col, int legState)
{
    const NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
    // A blocked video call may go on as audio where the policy allows it.
    bool fellBack = false;
    // The fallback needs a video policy that allows it, a request with a nonzero usage 4 and no
    // video announcement flag. Only then is mutate() tried, and its result decides.
    if ((p.m_type & VIDEO_POLICY_TYPE) != 0 && (p.m_optionFlag & POLICY_OPTION_VIDEO_BLOCKED_AUDIO) != 0 &&
        m_resvDataReq.getBWUsage(4) != 0 && (m_resvFlags & RM_RESV_MS_VIDEO_ANNOUNCE) == 0)
        fellBack = mutate(level, col, legState, false);
    if (!fellBack)
    {
        IrmPlatform::trace(AUC_LOW, "Bandwidth unavailable for policy %d, not reserving bandwidth...", p.m_id);
        setNoRoomCode();
        blocked(static_cast<uint32_t>(p.m_id), legState == 0 ? "OMM_Tracez1" : "OMM_Tracez2");
        return eNoRoomEnds;
    }
    // The walk starts again on freshly read policies with the audio usages.
    const NdmCommonCacPolicyIf q = p;
    // The copy q is taken before this call because p refers into m_impactPolicies_AB, which is
    // read afresh here; the messages below still have to describe the policy that was full.
    // Reading again also drops what the walk had already added to earlier policies, so a restart
    // does not charge them twice.
    m_replyCode = retrievePolicies_AB(client);
    // The failure code stays in m_replyCode, and the walk is not restarted on policies that could
    // not be read.
    if (m_replyCode != 0)
        return eNoRoomGoOn;
    OpLogReport(__FILE__, __LINE__, 0, 4, 984040,
                "Mutate Video Call To Audio for policyId: %d, type: %d, level: %d, option Flag: %d, grpId: %d", q.m_id,
                q.m_type, level, q.m_optionFlag, m_resvDataB.m_groupId);
    IrmPlatform::traceLog(legState == 0 ? "IrmReqOutgoingOfferRes::updateOnePolicy"
                                        : "IrmReqOutgoingOfferRes::updateMultipleCalls",
                          AUC_DEBUG,
                          "Mutate Video Call To Audio for policyId: %d, type: %d, level: %d, option Flag: %d, grpId: %d",
                          q.m_id, q.m_type, level, q.m_optionFlag, m_resvDataB.m_groupId);
    return eNoRoomRestart;
}

// Works out the request's connection figures again from the SDP media with this policy's own
// transport overhead. Both walks call it before skipPolicy(), which sets the required bandwidth.
// Restricted codecs and policies without m_useTias leave the request as it is.
void IrmReqOutgoingOfferRes::applyTiasOf(const NdmCommonCacPolicyIf& policy)
{
    if (m_codecRestricted || !policy.m_useTias)
        return;
    std::vector<mediaStruct> media;
    m_sdp.getMedia(media);
    IrmModelInstance::setConnectionInfoMax(m_resvDataReq, m_sdp, media, true, policy.m_transportOverhead, 27);
}

int IrmReqOutgoingOfferRes::updateOnePolicy(NdmClient& client, IrmPlatform& platform)
{
    // These are reset here and not by the caller, because a restart after the audio fallback
    // enters this method again.
    m_respCode = 0;
    m_replyCode = 0;
    std::fill(std::begin(m_notAffectedPolicies), std::end(m_notAffectedPolicies), 0);
    m_offeredPolicyIds.clear();
    const int32_t callType = m_resvDataReq.m_callType;
    int notAffected = 0;
    for (int level = 0; level < m_numLevels; ++level)
    {
        bool levelFits = true;
        int32_t last = 0;
        for (int col = 0; col < 3; ++col)
        {
            NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
            if (p.m_id == 0)
                continue;
            applyTiasOf(p);
            int32_t direction = 0;
            if (p.m_asac)
            {
                // The request's own direction counts only when it is 1 or 2; otherwise the
                // direction of the A side's reservation is used.
                direction = m_resvDataReq.m_direction == 1 || m_resvDataReq.m_direction == 2 ? m_resvDataReq.m_direction
                                                                                            : m_resvDataA.m_direction;
                IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::updateOnePolicy(), direction is %d\n", direction);
            }
            int32_t required = 0;
            if (skipPolicy(p, last, notAffected, required))
                continue;
            // Type 5 covers both media, so the call type decides: call type 0 makes it a voice
            // charge and call type 1 a video charge. Other call types charge neither on an ASAC
            // policy.
            const bool voice = (p.m_type == 1 || p.m_type == 5) && callType == 0;
            const bool video = (p.m_type == 4 || p.m_type == 5) && callType == 1;
            if (p.m_asac)
            {
                IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::updateOnePolicy(), ASAC case");
                if (p.m_type == 5 && callType != 0 && callType != 1)
                    IrmPlatform::trace(AUC_LOW, "Invalid callType");
                else if (p.m_type != 1 && p.m_type != 4 && p.m_type != 5)
                    IrmPlatform::trace(AUC_LOW, "policy type for ASAC should be only Voice or Video or Both");
            }
            int32_t calls = 0, bandwidth = 0;
            // A plain policy counts calls and bandwidth together: usage 3 calls and 200000 with
            // 80000 required is checked as 4 and 280000. An ASAC policy counts voice by calls and
            // video by bandwidth, so the same voice call is checked as 4 and 200000.
            if (!p.m_asac)
            {
                calls = p.m_callsUsage + 1;
                bandwidth = p.m_bwUsage + required;
            }
            else if (!p.m_directional)
            {
                calls = p.m_callsUsage + (voice ? 1 : 0);
                bandwidth = p.m_bwUsage + (video ? required : 0);
            }
            else if (direction == 1)
            {
                calls = p.m_inCallsUsage + (voice ? 1 : 0);
                bandwidth = p.m_inBwUsage + (video ? required : 0);
            }
            else if (direction == 2)
            {
                calls = p.m_outCallsUsage + (voice ? 1 : 0);
                bandwidth = p.m_outBwUsage + (video ? required : 0);
            }
            // The check gets the totals as they would be with this call; the policy copy changes
            // only after it succeeds.
            const bool fits = checkCacPolicyBWAvailability(level, col, calls, bandwidth, direction);
            levelFits = fits;
            if (fits)
            {
                IrmPlatform::trace(AUC_LOW, "setting policy usages (calls/BW)");
                if (!p.m_asac)
                {
                    p.m_bwUsage = bandwidth;
                    p.m_callsUsage = calls;
                    updateUsageInOMM(p.m_id, calls, bandwidth);
                    m_changedPolicyIds.push_back(p.m_id);
                }
                else
                {
                    // The references choose the same pair of counters that the totals were built
                    // from: common, incoming or outgoing.
                    int32_t& c = !p.m_directional ? p.m_callsUsage : direction == 1 ? p.m_inCallsUsage : p.m_outCallsUsage;
                    int32_t& b = !p.m_directional ? p.m_bwUsage : direction == 1 ? p.m_inBwUsage : p.m_outBwUsage;
                    if (!p.m_directional || direction == 1 || direction == 2)
                    {
                        // The old counters are saved before the change because
                        // mlppSyncDirectionalizationCounters() takes them along with the new ones.
                        const MlppPolicyCounters before = mlppCountersOf(p);
                        if (voice)
                            c = calls;
                        if (video)
                            b = bandwidth;
                        // The other side of the counters follows.
                        mlppSyncDirectionalizationCounters(p, direction, before);
                        // The figure that this call does not charge is passed as -1.
                        updateUsageInOMM(p.m_id, voice ? calls : -1, video ? bandwidth : -1);
                        m_changedPolicyIds.push_back(p.m_id);
                    }
                }
                m_offeredPolicyIds.push_back(static_cast<uint32_t>(p.m_id));
                continue;
            }
            if (m_mlppRequest)
            {
                IrmPlatform::trace(AUC_LOW, "mlpp call requiredBW set is %d", required);
                // An MLPP request keeps the bandwidth that the full policy would have needed.
                m_mlppRequiredBw = required;
            }
            switch (noRoom(client, level, col, 0))
            {
            case eNoRoomEnds: return m_replyCode;
            // The result of the new walk is returned at once, so this one does not go on with
            // figures from before the fallback.
            case eNoRoomRestart: return updateOnePolicy(client, platform);
            default: break;
            }
            levelFits = false;
        }
        // Deeper levels are not charged once a level has failed.
        if (!levelFits)
            break;
    }
    return m_replyCode;
}

int IrmReqOutgoingOfferRes::updateMultipleCalls(NdmClient& client, IrmPlatform& platform)
{
    m_respCode = 0;
    m_replyCode = 0;
    std::fill(std::begin(m_notAffectedPolicies), std::end(m_notAffectedPolicies), 0);
    m_offeredPolicyIds.clear();
    int notAffected = 0;
    for (int level = 0; level < m_numLevels; ++level)
    {
        bool levelFits = true;
        int32_t last = 0;
        for (int col = 0; col < 3; ++col)
        {
            NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
            if (p.m_id != 0)
                applyTiasOf(p);
            int32_t required = 0;
            if (skipPolicy(p, last, notAffected, required))
                continue;
            int32_t calls = p.m_callsUsage;
            int32_t bandwidth = p.m_bwUsage;
            long long other = 0;
            // Yields the largest bandwidth among the reservation's other calls on this policy and,
            // in other, how many there are.
            const int32_t max = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(p.m_id, m_resvDataA.m_id,
                                                                                        m_resvDataB.m_id, other);
            IrmPlatform::trace(AUC_LOW, "For PolicyId(%d): BW[Required=%d, Max=%d]", p.m_id, required, max);
            // With no other call on the policy, this one adds to its call count and is offered to
            // it; otherwise the call is already counted.
            if (other == 0)
            {
                IrmPlatform::trace(AUC_LOW, "numOtherCalls equals to zero. Increment usage calls by unity");
                calls = calls + 1;
                m_offeredPolicyIds.push_back(static_cast<uint32_t>(p.m_id));
            }
            bool fits = levelFits;
            // Another call already covers the required bandwidth, so the policy needs neither a
            // check nor a charge.
            if (other != 0 && max >= required)
            {
                if (levelFits)
                    continue;
            }
            else
            {
                if (max < required)
                {
                    // Only the excess is added: 128000 required against a maximum of 80000 raises
                    // a usage of 500000 to 548000. When max already suffices but no other call
                    // exists, the bandwidth stays and only the call count is checked.
                    bandwidth = p.m_bwUsage + required - max;
                    IrmPlatform::trace(AUC_LOW,
                                       "Req BW > Max BW. Allocate Delta BW[%d](Req BW - Max BW) + PolicyBWUsage(%d) to policy",
                                       required - max, p.m_bwUsage);
                }
                fits = checkCacPolicyBWAvailability(level, col, calls, bandwidth, 0);
                levelFits = fits;
                if (fits)
                {
                    p.m_bwUsage = bandwidth;
                    p.m_callsUsage = calls;
                    m_changedPolicyIds.push_back(p.m_id);
                    continue;
                }
            }
            switch (noRoom(client, level, col, 1))
            {
            case eNoRoomEnds:
                // Empties the list of what the walk and blocked() put there, so a refused call
                // leaves no offered policies behind.
                m_offeredPolicyIds.clear();
                return m_replyCode;
            case eNoRoomRestart: return updateMultipleCalls(client, platform);
            default: break;
            }
            levelFits = false;
        }
        if (!levelFits)
            break;
    }
    return m_replyCode;
}
} // namespace IRMI
