// The release of reservations: each call of a reservation gives back to
// its policies only the bandwidth above what the reservation's other calls
// hold there, and one call only when no other call remains; then the call
// data and the record go (IrmRequests.h).
#include "IrmCleanup.h"
#include "IrmConfiguration.h"
#include "IrmRequests.h"

#include "OpLog.h"

#include <algorithm>

namespace IRMI
{
// The ids are moved, not copied, so the caller's vector is emptied by this constructor. handleCase
// then takes the ids off the front of m_releaseIds one by one.
IrmReqReleaseCall::IrmReqReleaseCall(const std::string& requester, std::vector<uRmId>& ids, const int& kind,
                                     const uRmId& sourceId, int32_t modelId, bool noReply)
    : m_releaseIds(std::move(ids)), m_noReply(noReply)
{
    // A moved-from vector is valid but its content is unspecified; the clear makes it surely empty
    // for the caller.
    ids.clear();
    takeRequest(requester, kind, sourceId, modelId);
}

namespace
{
// Gives the other end of a call. When both ends are the same reservation the result is own itself,
// a case releaseCallData tests for before it counts the partner's calls.
int64_t partnerOf(const RDAL::sCacCallData& c, int64_t own) { return c.m_resIdA == own ? c.m_resIdB : c.m_resIdA; }

// A call loads a policy when one of its media kinds names one at some level
// and uses bandwidth.
bool loadsAnyPolicy(const RDAL::sCacCallData& c)
{
    // Bandwidth is kept per media kind and not per level, so a kind with bandwidth 0 loads nothing
    // whatever policies it names. On false, releaseCallData skips the policies but still removes
    // the call data.
    for (int kind = 0; kind < 3; ++kind)
        for (int level = 0; level < IRM_LEVELS; ++level)
            if (c.m_policyIds[kind][level] != 0 && c.m_bw[kind] != 0)
                return true;
    return false;
}


// The traces of a precedence policy's release by policy type (1 voice,
// 4 video, 5 both) and call type (0 voice, 1 video); a voice call's
// reduction is traced only when a call is taken off.
void traceAsacBranch(int32_t policyType, int32_t callType, bool directional, int32_t amount, bool takesCallOff)
{
    if (!IrmPlatform::testTraceLevelFlag(AUC_LOW))
        return;
    switch (policyType)
    {
    case 1:
        IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): policy voice");
        if (callType == 0)
        {
            IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): policy voice callType Voice");
            if (takesCallOff)
                IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): policy voice callType Voice reducing by one call");
        }
        break;
    case 4:
        IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): policy video");
        if (callType == 1)
        {
            if (directional)
                IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): policy voice callType Video reducing BW by %d", amount);
            else
                IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): policy video reducing BW by %d", amount);
        }
        break;
    case 5:
        IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): policy voice|video");
        if (callType == 0)
        {
            IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): policy voice|video callType Voice");
            if (takesCallOff)
                IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): policy voice|video callType Voice reducing by one call");
        }
        else if (callType == 1)
            IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): policy voice|video callType Video reducing BW by %d", amount);
        else
            IrmPlatform::trace(AUC_LOW, directional ? "Invalid callType" : "releaseBWUsage Invalid callType");
        break;
    default:
        IrmPlatform::trace(AUC_LOW, "releaseBWUsage policy type for ASAC should be only Voice or Video or Both");
        break;
    }
}
} // namespace

namespace
{
// A policy's directional usages, as the release traces them.
void traceDirectionalUsages(const NdmCommonCacPolicyIf& p)
{
    IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): PolicyId(%d) currently holds NumOfInCallsUsage=%d, InBW Usage=%d", p.m_id,
                       p.m_inCallsUsage, p.m_inBwUsage);
    IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): PolicyId(%d) currently holds NumOfOutCallsUsage=%d, OutBW Usage=%d",
                       p.m_id, p.m_outCallsUsage, p.m_outBwUsage);
}
} // namespace

// Reads the policy, lowers its usages and writes it back. The amount is what is really to be given
// back: the callers have already taken off what other calls hold. They set decrementCalls only
// when no other call remains to keep the policy's call count up. A policy without m_asac loses
// bandwidth and perhaps a call; one with it loses either a call or bandwidth, by the kind of call.
int IrmReqReleaseCall::releaseBWUsage(NdmClient& client, IrmPlatform& platform, int32_t amount, int32_t policyId,
                                      bool decrementCalls)
{
    NdmCommonCacPolicyIf p = retrievePolicy(client, policyId);
    // retrievePolicy reports through m_replyCode. On a failure p must not be used, so the method
    // leaves before any usage is changed or written.
    if (m_replyCode != 0)
        return m_replyCode;
    IrmPlatform::trace(AUC_LOW,
                       "releaseBWUsage(): PolicyId(%d) currently holds NumCallsUsage=%d, BW Usage=%d, BW to release=%d, "
                       "decremet CallsFlag=%d",
                       policyId, p.m_callsUsage, p.m_bwUsage, amount, decrementCalls ? 1 : 0);
    if (!p.m_asac)
    {
        // The test on the count keeps it from going below 0 when the policy already shows no
        // calls.
        if (decrementCalls && p.m_callsUsage > 0)
        {
            --p.m_callsUsage;
            // The figure not being reported is passed as -1: here the bandwidth, a few lines on
            // the number of calls.
            updateUsageInOMM(policyId, p.m_callsUsage, -1);
        }
        p.m_bwUsage -= amount;
        updateUsageInOMM(policyId, -1, p.m_bwUsage);
        // Calls and bandwidth go to zero together: one without the other
        // is an inconsistency, repaired to zero.
        if ((p.m_callsUsage == 0) != (p.m_bwUsage == 0))
        {
            IrmPlatform::trace(AUC_LOW,
                               "releaseBWUsage(): Modified Policy %s[Id=%d,Type=%s] =: [BWUsage(%d),NumCallsUsage(%d),"
                               "ThresholdAlarm(%d),HighThreshold(%d),LowThreshold(%d),AlarmSt(%d)] with ReplyCode(%d)",
                               p.m_name.c_str(), p.m_id, policyTypeToStr(p.m_type), p.m_bwUsage, p.m_callsUsage,
                               p.m_thresholdAlarm ? 1 : 0, p.m_highThreshold, p.m_lowThreshold, p.m_alarmState ? 1 : 0,
                               m_replyCode);
            traceDirectionalUsages(p);
            OpLogReport(__FILE__, __LINE__, 29, 1, 0xF001C,
                        "Inconsistency between number of Calls and Bandwidth usage for Policy Id: %d", policyId);
            IrmPlatform::traceLog("IrmReqReleaseCall::releaseBWUsage", AUC_HIGH,
                                  "Inconsistency between number of Calls and Bandwidth usage for Policy Id: %d", policyId);
            // The repair is made in p before the write at the end of the method, so the stored
            // policy gets the zeros too.
            p.m_callsUsage = 0;
            p.m_bwUsage = 0;
            updateUsageInOMM(policyId, 0, 0);
        }
    }
    else
    {
        // The direction and the kind of call are not in the call data, so both reservations are
        // read here. m_currentPartner must already name the other end of the call being released;
        // releaseCallData sets it before it releases any policy.
        NdmReservationDataIf own, partner;
        own.m_id = m_resvDataA.m_id;
        client.getReservationData(own);
        partner.m_id = m_currentPartner;
        client.getReservationData(partner);
        IrmPlatform::trace(AUC_LOW, "IrmReqReleaseCall::releaseBWUsage : ASAC case");
        // Direction 0 means that the leg has none of its own, and then the partner's is taken.
        // Below, 1 selects the incoming counters and 2 the outgoing ones.
        const int32_t direction = own.m_direction != 0 ? own.m_direction : partner.m_direction;
        IrmPlatform::trace(AUC_LOW, own.m_direction != 0 ? "releaseBWUsage(): callDirection retrieved from resvDataA"
                                                         : "releaseBWUsage(): callDirection retrieved from resvDataB");
        // The partner's kind of call, or the leg's own when the partner
        // reserved without precedence data (a routine caller's leg).
        const int32_t callType = partner.m_callType >= 0 ? partner.m_callType : own.m_callType;
        // These pointers select the pair of counters to lower: the totals by default, the incoming
        // or outgoing pair for a directional policy. The code that lowers them is thus written
        // once for all three.
        int32_t* calls = &p.m_callsUsage;
        int32_t* bw = &p.m_bwUsage;
        bool valid = true;
        if (p.m_directional)
        {
            IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): ASAC and directionalization is ON in policy");
            if (direction == 1)
            {
                IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): ASAC and directionalization is ON in policy, Direction is Incoming");
                IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): PolicyId(%d) currently holds NumOfInCallsUsage=%d, InBW Usage=%d",
                                   policyId, p.m_inCallsUsage, p.m_inBwUsage);
                calls = &p.m_inCallsUsage;
                bw = &p.m_inBwUsage;
            }
            else if (direction == 2)
            {
                IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): ASAC and directionalization is ON in policy, Direction is Outgoing");
                IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): PolicyId(%d) currently holds NumOfOutCallsUsage=%d, OutBW Usage=%d",
                                   policyId, p.m_outCallsUsage, p.m_outBwUsage);
                calls = &p.m_outCallsUsage;
                bw = &p.m_outBwUsage;
            }
            else
            {
                IrmPlatform::trace(AUC_LOW, "releaseBWUsage directionalization enabled for mlpp but not valid direction");
                // With a direction other than 1 or 2 there is no telling which pair to lower, so
                // no counter of the policy is changed.
                valid = false;
            }
        }
        else
            IrmPlatform::trace(AUC_LOW, "releaseBWUsage(): ASAC in policy is ON and directionalization is OFF");
        if (valid)
        {
            // This must be taken before a counter changes: the sync at the end of the block is
            // handed the old counters together with the changed policy.
            const MlppPolicyCounters before = mlppCountersOf(p);
            const bool voiceType = p.m_type == 1 || p.m_type == 5;
            const bool videoType = p.m_type == 4 || p.m_type == 5;
            // Worked out before the count is lowered, so that the trace and the branch below agree
            // on whether a call is taken off.
            const bool takesCallOff = decrementCalls && *calls > 0;
            traceAsacBranch(p.m_type, callType, p.m_directional, amount, takesCallOff);
            // A voice call gives back one call and no bandwidth, a video call bandwidth and no
            // call. Take a type 5 policy at 3 calls and usage 768: the end of a voice call leaves
            // 2 and 768, a video release of 384 leaves 3 and 384. A voice call on a type 4 policy,
            // or a video call on type 1, changes neither.
            if (callType == 0 && voiceType && takesCallOff)
            {
                --*calls;
                updateUsageInOMM(policyId, *calls, -1);
            }
            else if (callType == 1 && videoType)
            {
                *bw -= amount;
                updateUsageInOMM(policyId, -1, *bw);
            }
            // The other side of the counters follows.
            mlppSyncDirectionalizationCounters(p, direction, before);
        }
    }
    // The threshold check comes after the usages are lowered and before the write, so it judges
    // the new figures, and the write takes p and flags as they stand after it.
    int32_t flags = NDM_POLICY_UPD_USAGES;
    if (p.m_thresholdAlarm)
        m_replyCode = checkPolicyThresholds(p, flags, platform);
    m_replyCode = client.modifyCommonCacPolicy(flags, p);
    IrmPlatform::trace(AUC_LOW,
                       "releaseBWUsage(): Modified Policy %s[Id=%d,Type=%s] =: [BWUsage(%d),NumCallsUsage(%d)] with "
                       "ReplyCode(%d)",
                       p.m_name.c_str(), p.m_id, policyTypeToStr(p.m_type), p.m_bwUsage, p.m_callsUsage, m_replyCode);
    traceDirectionalUsages(p);
    return m_replyCode;
}

// Releases one policy for a call whose partner holds no further call, so only the other calls of
// the reservation being released can still need the bandwidth. The level matters because the
// bandwidth used on the policy is worked out for that level alone.
int IrmReqReleaseCall::releaseOnePolicy(NdmClient& client, IrmPlatform& platform, int32_t policyId, int level,
                                        const RDAL::sCacCallData& call)
{
    const char* fn = m_goneCall ? "releaseOnePolicyFromVytCtx" : "releaseOnePolicy";
    // A call marked as not affecting this policy never loaded it, so giving bandwidth back would
    // lower the share of other calls.
    if (call.isNotAffected(policyId))
    {
        IrmPlatform::trace(AUC_LOW,
                           "%s(): PolicyId[%d] is NOT impacted by call [0x%llx - 0x%llx]. MS allow is enabled "
                           "for current policy/ call pair", fn,
                           policyId, irmHexId(call.m_resIdA), irmHexId(call.m_resIdB));
        return 0;
    }
    const int32_t used = call.bwUsedOn(policyId, level);
    IrmPlatform::trace(AUC_LOW, "%s(): PolicyId(%d) IS impacted by call[0x%llx - 0x%llx], BW Used=%d", fn,
                       policyId, static_cast<unsigned long long>(call.m_resIdA),
                       static_cast<unsigned long long>(call.m_resIdB), used);
    // The last call gives back what it uses; a call whose context is gone
    // asks for the other calls all the same.
    if (m_numCallsRemaining == 1 && !m_goneCall)
        return m_replyCode = releaseBWUsage(client, platform, used, policyId, true);
    // Filled in by the query below. A count of 0 means that no other call of this reservation uses
    // the policy, and only then is a call taken off it.
    long long count = 0;
    const int32_t maxOther = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(
        policyId, m_resvDataA.m_id, partnerOf(call, m_resvDataA.m_id), count);
    // Only the part above the largest other call is given back. If this call uses 80 and the
    // largest other one 64, 16 goes back and the number of calls stays. If the other one uses 80
    // or more, nothing changes. With no other call and a maximum of 0, all 80 and one call go
    // back.
    if (used <= maxOther)
    {
        IrmPlatform::trace(AUC_LOW, "%s(): bwUsed =< maxBwOtherCalls Do nothing.", fn);
        return m_replyCode;
    }
    IrmPlatform::trace(AUC_LOW, "%s(): maxBwOtherCalls %s 0 && bwUsed > maxBwOtherCalls", fn, count == 0 ? "==" : "!=");
    return m_replyCode = releaseBWUsage(client, platform, used - maxOther, policyId, count == 0);
}

// Releases the policies of a call whose partner holds more calls. Those calls may load the same
// policies, so their bandwidth has to be left in place along with that of the reservation's own
// other calls. The walk goes through all levels and kinds itself, whereas releaseOnePolicy is
// handed a single policy.
int IrmReqReleaseCall::releaseWithMultipleCallsOnPartner(NdmClient& client, IrmPlatform& platform,
                                                         const RDAL::sCacCallData& call)
{
    const char* fn = m_goneCall ? "releaseWithMultipleCallsOnPartnerFromVytCtx" : "releaseWithMultipleCallsOnPartner";
    const char* query = m_goneCall ? "getMaxBandwidthAndNumCallsFromVytCtx" : "getMaxBandwidthAndNumCalls";
    const int64_t own = m_resvDataA.m_id, partner = partnerOf(call, own);
    // Kept across levels here, unlike in the walk of releaseCallData: a policy named at one level
    // and again as the next one at the following level is handled once, with the bandwidth of the
    // first.
    int32_t last = 0;
    for (int level = 0; level < IRM_LEVELS; ++level)
        for (int kind = 0; kind < 3; ++kind)
        {
            const int32_t p = call.m_policyIds[kind][level];
            if (p == 0 || p == last)
                continue;
            last = p;
            if (call.isNotAffected(p))
            {
                IrmPlatform::trace(AUC_LOW,
                                   "%s(): PolicyId[%d] is NOT impacted by call [0x%llx - "
                                   "0x%llx]. MS allow is enabled for current policy/ call pair", fn,
                                   p, irmHexId(call.m_resIdA), irmHexId(call.m_resIdB));
                continue;
            }
            const int32_t used = call.bwUsedOn(p, level);
            if (used == 0)
            {
                IrmPlatform::trace(AUC_LOW, "%s(): PolicyId(%d) is NOT impacted by current call", fn, p);
                continue;
            }
            long long countPartner = 0;
            IrmPlatform::trace(AUC_LOW,
                               "%s(): PolicyId(%d) IS impacted by call[0x%llx - 0x%llx], BW "
                               "Used=%d", fn,
                               p, irmHexId(call.m_resIdA), irmHexId(call.m_resIdB), used);
            // The order of the two ids chooses whose other calls are looked at: partner first asks
            // for the partner's, own first, as further down, for those of the reservation being
            // released.
            const int32_t maxPartner = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(p, partner, own, countPartner);
            IrmPlatform::trace(AUC_LOW, "%s(): numOtherCallsPartner = %d, maxBwOtherCallsPartner = %d", query,
                               static_cast<int>(countPartner), maxPartner);
            // On the reservation's last call there are no local calls left to weigh, so only the
            // partner's count. If this call uses 100 and the partner's largest other call 60, then
            // 40 goes back and no call is taken off, since countPartner is not 0.
            if (m_numCallsRemaining == 1)
            {
                if (used > maxPartner)
                {
                    IrmPlatform::trace(AUC_LOW,
                                       "%s(): numOtherCallsPartner = %d && bwUsed > "
                                       "maxBwOtherCallsPartner", fn,
                                       static_cast<int>(countPartner));
                    m_replyCode = releaseBWUsage(client, platform, used - maxPartner, p, countPartner == 0);
                }
                else
                    IrmPlatform::trace(AUC_LOW, "%s(): bwUsed =< maxBwOtherCallsPartner Do nothing.", fn);
                continue;
            }
            // From here on the reservation has other calls as well, so both ends are weighed.
            long long countLocal = 0;
            const int32_t maxLocal = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(p, own, partner, countLocal);
            IrmPlatform::trace(AUC_LOW, "%s(): numOtherCallsLocal = %d, maxBwOtherCallsLocal = %d", query,
                               static_cast<int>(countLocal), maxLocal);
            if (used <= maxLocal + maxPartner)
                IrmPlatform::trace(AUC_LOW,
                                   "%s(): bwUsed =< (maxBwOtherCalls Local & Partner) Do nothing.", fn);
            else
                IrmPlatform::trace(AUC_LOW,
                                   "%s(): numOtherCalls Local=%d & Partner=%d  && bwUsed > "
                                   "(maxBwOtherCalls Local & Partner)", fn,
                                   static_cast<int>(countLocal), static_cast<int>(countPartner));
            // The two maxima are added, not compared with each other. With 100 used, 30 held
            // locally and 40 at the partner, 30 goes back; with 60 and 40 nothing does. A call is
            // taken off only when neither end has another call on the policy.
            if (used > maxLocal + maxPartner)
                m_replyCode = releaseBWUsage(client, platform, used - (maxLocal + maxPartner), p,
                                             countLocal == 0 && countPartner == 0);
        }
    return m_replyCode;
}

// The ordinary release of all calls of m_resvDataA, which must be filled in beforehand. The
// reservation record itself stays; handleCase removes it afterwards.
int IrmReqReleaseCall::releaseCall(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqReleaseCall::releaseCall()");
    const int rc = releaseCallData(client, platform, "releaseCall");
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqReleaseCall::releaseCall()");
    return rc;
}

// Runs the same walk as releaseCall but with m_goneCall set, which makes releaseOnePolicy ask for
// other calls even on the last one and leaves out the trace of the record.
int IrmReqReleaseCall::removeVytCtxCallData(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqReleaseCall::removeVytCtxCallData()");
    // With no call data to walk, releaseCallData returns m_replyCode as it finds it, so an older
    // code must not be left in it.
    m_replyCode = 0;
    m_goneCall = true;
    const int rc = releaseCallData(client, platform, "removeVytCtxCallData");
    // The flag is a member and would otherwise carry over into later releases made by the same
    // request object.
    m_goneCall = false;
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqReleaseCall::removeVytCtxCallData()");
    return rc;
}

// Walks the calls of the reservation in m_resvDataA. For each one the policies get their share
// back first, then the call data is removed and the number of remaining calls goes down. The
// policy methods depend on the members set here: m_numCallsRemaining, m_currentPartner and
// m_goneCall.
int IrmReqReleaseCall::releaseCallData(NdmClient& client, IrmPlatform& platform, const char* function)
{
    m_callDataList.clear();
    // The list is filled once and then walked while the stored call data is being removed, so
    // nothing called from the loop may change m_callDataList.
    m_numCallsCurrent = RDAL::RdalPolicyDataModifier::getCallDataCount(m_resvDataA.m_id, &m_callDataList);
    m_numCallsRemaining = m_numCallsCurrent;
    IrmPlatform::trace(AUC_LOW, "%s(): Releasing /current ResvId(0x%llx) holds %d call(s)", function,
                       static_cast<unsigned long long>(m_resvDataA.m_id), m_numCallsCurrent);
    // An ordinary release traces the record before its walk; a gone call's
    // release walks its call data at once.
    if (m_numCallsCurrent > 0 && !m_goneCall)
        traceReservation(client, m_resvDataA.m_id);
    for (const RDAL::sCacCallData& call : m_callDataList)
    {
        IrmPlatform::trace(AUC_LOW, "%s(): Current CallData[0x%llx - 0x%llx]", function, irmHexId(call.m_resIdA),
                           irmHexId(call.m_resIdB));
        const int64_t partner = partnerOf(call, m_resvDataA.m_id);
        // Must be set before any policy is released: releaseBWUsage reads the partner's record
        // through it.
        m_currentPartner = partner;
        // A call that loads no policy has nothing to give back.
        if (!loadsAnyPolicy(call))
            IrmPlatform::trace(AUC_LOW, "%s(): Current call does not affect any policy!", function);
        else
        {
            // A call with the same reservation at both ends has no separate partner. It counts as
            // one call and takes the simple path below, even if the reservation holds several.
            m_numCallsPartner = partner == m_resvDataA.m_id ? 1 : RDAL::RdalPolicyDataModifier::getCallDataCount(partner);
            IrmPlatform::trace(AUC_LOW, "%s(): Partner ResvId(0x%llx) holds %d call(s)", function, irmHexId(partner),
                               m_numCallsPartner);
            if (m_numCallsPartner > 1)
                releaseWithMultipleCallsOnPartner(client, platform, call);
            else
            {
                // The memory of the policy last released holds within one
                // level: a policy named again at another level gives back
                // that level's own bandwidth.
                for (int level = 0; level < IRM_LEVELS; ++level)
                {
                    int32_t last = 0;
                    for (int kind = 0; kind < 3; ++kind)
                    {
                        const int32_t p = call.m_policyIds[kind][level];
                        // Kinds without bandwidth are passed over before last is set, so they do
                        // not hide a later kind that names the same policy and does use bandwidth.
                        if (p == 0 || p == last || call.m_bw[kind] == 0)
                            continue;
                        last = p;
                        releaseOnePolicy(client, platform, p, level, call);
                    }
                }
            }
        }
        // Call data is found by the pair of ids, in the order in which the call holds them. It is
        // removed for a call that loads no policy, too.
        NdmReservationDataIf pair;
        pair.m_resIdA = call.m_resIdA;
        pair.m_resIdB = call.m_resIdB;
        m_replyCode = removeCallData_AB(client, pair);
        // Lowered only once the call is done with. For a reservation of three calls the policy
        // methods see 3, 2 and 1, and so the third is treated as the last.
        --m_numCallsRemaining;
    }
    return m_replyCode;
}

// Handles one id from the audit of gone calls. Whatever the outcome, it adds a response and takes
// the id off the list, and the loop in handleCase relies on that to move on.
void IrmReqReleaseCall::releaseGoneCall(NdmClient& client, IrmPlatform& platform, const uRmId& id)
{
    m_resvDataA.clear();
    m_resvDataA.m_id = static_cast<int64_t>(id.m_word[0]);
    // Only a reservation whose call context is still gone is released: a
    // call that lives again (or never went) keeps it.
    if (RDAL::RdalPolicyDataModifier::getReservationOfGoneCall(m_resvDataA.m_id) == 0 &&
        retrieveReservationData_A(client) == 0)
    {
        // The call data goes before the record, because the walk may still need to read the
        // reservation for its direction and kind of call. The code that remains is that of
        // removing the record.
        m_replyCode = removeVytCtxCallData(client, platform);
        m_replyCode = releaseReservation(client, m_resvDataA);
    }
    m_releaseResponse.addReleaseResponse({id, m_respCode});
    m_releaseIds.erase(m_releaseIds.begin());
    m_resvDataA.clear();
}

// Clears up what no reservation accounts for any more: first orphan call data, then usages of
// policies that no call loads. If gone calls are still waiting it changes no stored data and only
// empties the list of ids.
void IrmReqReleaseCall::cleanAfterGoneCalls(NdmClient& client)
{
    std::vector<int64_t> gone;
    RDAL::RdalPolicyDataModifier::getExpiredReservations(0, gone, true, true);
    // While reservations of gone calls remain, their releases come first.
    if (gone.empty())
    {
        std::vector<RDAL::sCacCallData> orphans;
        if (RDAL::RdalPolicyDataModifier::getOrphanCallData(orphans) > 0)
            for (const RDAL::sCacCallData& call : orphans)
            {
                NdmReservationDataIf pair;
                pair.m_resIdA = call.m_resIdA;
                pair.m_resIdB = call.m_resIdB;
                m_replyCode = removeCallData_AB(client, pair);
            }
        // A policy no call loads holds nothing: its usages go to 0.
        std::vector<int32_t> idle;
        // Asked for after the orphans are removed, so that a policy named only by them can be
        // found idle in the same pass.
        RDAL::RdalPolicyDataModifier::getUnloadedPoliciesInUse(idle);
        for (const int32_t policyId : idle)
        {
            NdmCommonCacPolicyIf p;
            // A policy that cannot be read is left as it is, and the others are still handled.
            if (client.queryCommonCacPolicy(policyId, p) != NDM_SUCCESS)
                continue;
            IrmPlatform::trace(AUC_LOW, "IrmReqReleaseCall::handleCase: PolicyId(%d) held NumCallsUsage=%d, BW Usage=%d "
                               "with no call: set to 0", policyId, p.m_callsUsage, p.m_bwUsage);
            // The totals and both directional pairs are cleared together, so that no pair keeps a
            // usage the totals no longer show.
            p.m_callsUsage = p.m_bwUsage = 0;
            p.m_inCallsUsage = p.m_inBwUsage = p.m_outCallsUsage = p.m_outBwUsage = 0;
            m_replyCode = client.modifyCommonCacPolicy(NDM_POLICY_UPD_USAGES, p);
            updateUsageInOMM(policyId, 0, 0);
        }
    }
    // The one id left is the mark that led here. It is dropped without a release response.
    m_releaseIds.clear();
}

// Works through the ids from the front. Each round must either take its id off the list or leave
// the loop, otherwise the loop would not end. Results are gathered in m_releaseResponse, and one
// reply at the end covers all ids.
int IrmReqReleaseCall::handleCase(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqReleaseCall::handleCase()");
    IrmPlatform::trace(AUC_LOW, "###############################   Handling case: %d   ###################################",
                       m_requestKind);
    // The peer is compared only when it has a name; otherwise a request with an empty process name
    // would pass for one of the manager's own.
    const bool fromSelf = m_procName == platform.getProcess() || (*platform.getPeer() != '\0' && m_procName == platform.getPeer());
    const int32_t mode = irmParam("Quv/Irm/ModeOfAuditExpiredResvVytCtxs");
    // The audit's marks count only in its own requests.
    const bool marked = fromSelf && mode >= 1 && m_srcId.m_word[0] == IRM_AUDIT_SOURCE_ID;
    while (!m_releaseIds.empty())
    {
        // A copy, not a reference: the id is still needed after the front element has been erased.
        const uRmId id = m_releaseIds.front();
        if (marked && m_modelId == IRM_AUDIT_GONE_CALLS_MODEL_ID)
        {
            releaseGoneCall(client, platform, id);
            continue;
        }
        // Only the last id of such a request starts the cleaning. With three ids the first two are
        // released in the ordinary way and the third leads here. In modes 1 and 2 the third is an
        // ordinary release as well.
        if (marked && mode >= 3 && m_modelId == IRM_AUDIT_CLEAN_ALL_MODEL_ID && m_releaseIds.size() == 1)
        {
            cleanAfterGoneCalls(client);
            break;
        }
        m_resvDataA.clear();
        m_resvDataA.m_id = static_cast<int64_t>(id.m_word[0]);
        m_replyCode = retrieveReservationData_A(client);
        // Outside stand-alone use the first failed read ends the request at once, with no reply
        // from here. A stand-alone request notes the failure for this id and goes on to the next.
        if (m_replyCode != 0 && !m_isStandAlone)
            return m_replyCode;
        if (m_replyCode == 0 && !fromSelf && m_resvDataA.m_callIdentity != m_callIdentity)
        {
            // Only the call that made a reservation releases it (and the
            // manager's own audit and late-answer releases).
            IrmPlatform::trace(AUC_HIGH, "IrmReqReleaseCall::handleCase: ResvId(0x%llx) belongs to another call, refused",
                               static_cast<unsigned long long>(id.m_word[0]));
            m_releaseResponse.addReleaseResponse({id, eRmFailure});
            m_releaseIds.erase(m_releaseIds.begin());
            continue;
        }
        if (m_replyCode == 0)
        {
            const int32_t state = m_resvDataA.m_callState;
            // In states 2 and 3 nothing is given back: the reservation only moves to state 4 and
            // keeps its call data and record. In state 5 nothing is written at all. In every other
            // state the calls are released and, in stand-alone use, the record as well.
            if (state == 2 || state == 3)
            {
                m_replyCode = mlppUpdateCallState(client, m_resvDataA.m_id, 4);
                IrmPlatform::trace(AUC_LOW, "IrmReqReleaseCall::resvData callState updated to preempted");
                traceReservation(client, m_resvDataA.m_id);
            }
            else if (state == 5)
                IrmPlatform::trace(AUC_LOW, "IrmReqReleaseCall::resvData callState preemptNA A side of call under preemption");
            else
            {
                // Must come before releaseReservation: the policies are found through the call
                // data, and releaseBWUsage may read this reservation's own record.
                m_replyCode = releaseCall(client, platform);
                traceReservation(client, m_resvDataA.m_id);
                // When not stand-alone, the work ends after the first reservation's calls: the
                // record stays, and so does the id in the list.
                if (!m_isStandAlone)
                    return m_replyCode;
                m_replyCode = releaseReservation(client, m_resvDataA);
            }
        }
        // A missing reservation has its own response code and replaces whatever was set. A general
        // failure is entered only where no code stands yet.
        if (m_replyCode == NDM_NOT_FOUND)
            m_respCode = eRmNoSuchReservation;
        else if (m_respCode == 0 && m_replyCode != 0)
            m_respCode = eRmFailure;
        m_releaseResponse.addReleaseResponse({id, m_respCode});
        m_releaseIds.erase(m_releaseIds.begin());
    }
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqReleaseCall::handleCase()");
    // The manager's own requests get no reply message, only the return code. A reservation that is
    // already gone counts as released, so not found becomes 0.
    if (fromSelf)
        return m_replyCode == NDM_NOT_FOUND ? 0 : m_replyCode;
    if (m_noReply)
        return 0;
    // The id passed is 0 because the reply is not about one reservation; the ids and their codes
    // are in m_releaseResponse.
    return sendReplyMsg(sendReleaseReplyMsg, platform, 0);
}
} // namespace IRMI
