// An SDP answer on a call whose two legs hold no other call: each CAC
// policy of the call moves from the bandwidth the stored reservation holds
// to the bandwidth the answer needs (IrmRequests.h). A plain policy counts
// the call and its bandwidth; a precedence policy counts a voice call by
// the call and a video call by its bandwidth, on the counters of the call's
// direction when it counts per direction, and the other side of its
// counters follows each change.
#include "IrmModelInstance.h"
#include "IrmRequests.h"

namespace IRMI
{
namespace
{
// The type must be exactly voice, video or both: the whole value is compared, so 0, or one of
// these types with a further bit set, is refused and not matched in part.
bool precedenceType(int32_t type)
{
    return type == VOICE_POLICY_TYPE || type == VIDEO_POLICY_TYPE || type == (VOICE_POLICY_TYPE | VIDEO_POLICY_TYPE);
}

// The policy's counters a change works on: per direction when the policy
// counts per direction (direction 1 incoming, 2 outgoing), else the totals.
struct sCounters
{
    // Both pointers lead into the policy itself, so a write through them changes the entry in
    // m_impactPolicies_AB at once. They hold good only while that entry stays in place.
    int32_t* calls;
    int32_t* bw;
};

// A policy that counts per direction gets its outgoing counters for every direction but 1. The two
// callers therefore turn away directions other than 1 and 2 before they come here.
sCounters countersOf(NdmCommonCacPolicyIf& p, int32_t direction)
{
    if (!p.m_directional)
        return {&p.m_callsUsage, &p.m_bwUsage};
    if (direction == 1)
        return {&p.m_inCallsUsage, &p.m_inBwUsage};
    return {&p.m_outCallsUsage, &p.m_outBwUsage};
}

// The row of a video call's fall-back to voice on a precedence policy: by
// direction when the policy counts per direction.
const char* fallBackRow(const NdmCommonCacPolicyIf& p, int32_t direction)
{
    if (!p.m_directional)
        return "Incoming Answer Update updateOnePolicy, no directionalization";
    return direction == 1 ? "Incoming Answer Update updateOnePolicy, falling to Voice from Video in phone answer direction "
                            "incoming"
                          : "Incoming Answer Update updateOnePolicy, falling to Voice from Video in phone answer direction "
                            "outgoing";
}

// Each of the six formats takes id, bandwidth and calls in that order, which traceCounters relies
// on. A new row with another order would print swapped figures.
const char* counterLine(const NdmCommonCacPolicyIf& p, int32_t direction, bool setting)
{
    if (!p.m_directional)
        return setting ? "Incoming Answer Update: setting for id %d usageBW %d usageCalls %d"
                       : "Incoming Answer Update: currently for id %d usageBW %d usageCalls %d";
    if (direction == 1)
        return setting ? "Incoming Answer Update: setting for id %d InBW %d InCalls %d"
                       : "Incoming Answer Update: currently for id %d InBW %d InCalls %d";
    return setting ? "Incoming Answer Update: setting for id %d OutBW %d OutCalls %d"
                   : "Incoming Answer Update: currently for id %d OutBW %d OutCalls %d";
}

void traceCounters(const NdmCommonCacPolicyIf& p, int32_t direction, bool setting, int32_t bw, int32_t calls)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    IrmPlatform::trace(AUC_LOW, counterLine(p, direction, setting), p.m_id, bw, calls);
#pragma GCC diagnostic pop
}
} // namespace

// The fall-back's type line and the counters before the change.
void IrmReqIncomingAnswerUpd::traceFallBack(const NdmCommonCacPolicyIf& p, int32_t direction, int32_t bw, int32_t calls)
{
    if (!IrmPlatform::testTraceLevelFlag(AUC_LOW))
        return;
    // The last label needs no test of its own: fallBackToVoice has already refused each type that
    // is not voice, video or both.
    const char* type = p.m_type == VOICE_POLICY_TYPE ? "policyType Voice"
                       : p.m_type == VIDEO_POLICY_TYPE ? "policyType Video"
                                                       : "policyType Voice|Video";
    IrmPlatform::trace(AUC_LOW, "%s%s%s", fallBackRow(p, direction), p.m_directional ? ", " : " ", type);
    traceCounters(p, direction, false, bw, calls);
}

// The fall-back's counters after the change and the policy as it stands.
void IrmReqIncomingAnswerUpd::traceFallenBack(const NdmCommonCacPolicyIf& p, int32_t direction, int32_t calls,
                                              int32_t bw)
{
    if (!IrmPlatform::testTraceLevelFlag(AUC_LOW))
        return;
    // The parameters here come as calls then bandwidth, the reverse of traceFallBack;
    // traceCounters wants bandwidth first.
    traceCounters(p, direction, true, bw, calls);
    // The totals and the figures of both directions are read from the policy after
    // mlppSyncDirectionalizationCounters has run, so these lines show its result too, not just the
    // counter pair that was changed.
    IrmPlatform::trace(AUC_LOW, "Incoming Answer Update: Modified Policy %s[Id=%d,Type=%s] =: [BWUsage(%d),NumCallsUsage(%d)])",
                       p.m_name.c_str(), p.m_id, policyTypeToStr(p.m_type), p.m_bwUsage, p.m_callsUsage);
    IrmPlatform::trace(AUC_LOW, "Incoming Answer Update: PolicyId(%d) currently holds NumOfOutCallsUsage=%d, OutBW Usage=%d",
                       p.m_id, p.m_outCallsUsage, p.m_outBwUsage);
    IrmPlatform::trace(AUC_LOW, "Incoming Answer Update: PolicyId(%d) currently holds NumOfInCallsUsage=%d, InBW Usage=%d",
                       p.m_id, p.m_inCallsUsage, p.m_inBwUsage);
}

void IrmReqIncomingAnswerUpd::updateOnePolicy()
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqIncomingAnswerUpd::updateOnePolicy()");
    walkOnePolicy();
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqIncomingAnswerUpd::updateOnePolicy()");
}

void IrmReqIncomingAnswerUpd::walkOnePolicy()
{
    // The list holds the ids changed by this walk alone. An id is added only once its policy has
    // been written, so after an early end it still names what was really changed.
    m_changedPolicyIds.clear();
    for (int level = 0; level < m_numLevels; ++level)
    {
        // One policy may stand in several columns of a level, and its change must be applied once.
        // With ids 7, 0, 7 the second 7 is skipped; without this, a call going from 80 to 64 would
        // give back 32 and not 16. Each level starts afresh, and only the policy handled last is
        // compared.
        int32_t last = 0;
        for (int col = 0; col < 3; ++col)
        {
            NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
            if (p.m_id == 0)
                continue;
            // Both flags are needed: an announcement reservation still moves policies that lack
            // the option, and the option alone exempts no other call.
            if ((m_resvFlags & RM_RESV_MS_ANNOUNCE) != 0 && (p.m_optionFlag & POLICY_OPTION_MS_ALLOW) != 0)
            {
                IrmPlatform::trace(AUC_LOW, "MS CALL: PolicyId(%d) is NOT impacted by current call", p.m_id);
                continue;
            }
            if (p.m_id == last)
                continue;
            last = p.m_id;
            // The request's figures are worked out anew with this policy's overhead, which must
            // happen before `actual` is read from them below.
            if (p.m_useTias)
                IrmModelInstance::setConnectionInfoNegotiated(m_resvDataReq, m_sdp, true, p.m_transportOverhead);
            // Both figures are asked for by the policy's type, so the same call can give different
            // amounts to a voice and a video policy.
            const int32_t used = m_resvDataB.getBWUsage(p.m_type);
            const int32_t actual = m_resvDataReq.getBWUsage(p.m_type);
            const bool goOn = p.m_asac ? movePrecedencePolicy(level, col, used, actual) : movePolicy(level, col, used, actual);
            // A walk that ends early keeps the changes already made.
            if (!goOn)
                return;
        }
    }
}

// The new figures are built in local copies and written only after the limit check, so a refusal
// leaves this policy as it was. With 3 calls and 240 in use, an answer going from 80 to 0 gives 2
// calls and 160, while one going from 0 to 64 gives 4 calls and 304.
bool IrmReqIncomingAnswerUpd::movePolicy(int level, int col, int32_t used, int32_t actual)
{
    NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
    if (used == actual)
    {
        if (p.m_type != 0)
            IrmPlatform::trace(AUC_LOW, "PolicyId(%d) is NOT impacted by current call", p.m_id);
        return true;
    }
    IrmPlatform::trace(AUC_LOW, "For PolicyId(%d): BW[Used=%d, Actual=%d]", p.m_id, used, actual);
    int32_t calls = p.m_callsUsage;
    int32_t bandwidth = p.m_bwUsage;
    // The two amounts differ here, so `used` is not 0 and the call was counted before; it now
    // leaves the policy altogether. The call count stops at 0.
    if (actual == 0)
    {
        IrmPlatform::trace(AUC_LOW, "Remove Used BW and decrement usage calls by unity");
        calls = calls > 0 ? calls - 1 : 0;
        bandwidth -= used;
    }
    else if (used > actual)
    {
        IrmPlatform::trace(AUC_LOW, "updateOnePolicy(): Free delta BW[%d] (Used BW - Actual BW) from policy", used - actual);
        bandwidth -= used - actual;
    }
    else
    {
        IrmPlatform::trace(AUC_LOW, "Allocate delta BW[%d] (Actual - Used) to policy", actual - used);
        // Nothing was held for this call under the policy's type, so the call itself is counted
        // now. When it already held some bandwidth, only the difference is added.
        if (used == 0)
        {
            calls += 1;
            bandwidth += actual;
        }
        else
            bandwidth += actual - used;
    }
    // Only growth is held against the limit. Giving bandwidth back goes through even on a policy
    // that is already full.
    if (actual > used && !fits(level, col, calls, bandwidth))
        return false;
    // The -1 fills the place of the figure that is not being reported, so the call count is sent
    // only when it changed and the bandwidth goes separately.
    if (calls != p.m_callsUsage)
    {
        p.m_callsUsage = calls;
        updateUsageInOMM(p.m_id, calls, -1);
    }
    p.m_bwUsage = bandwidth;
    updateUsageInOMM(p.m_id, -1, bandwidth);
    m_changedPolicyIds.push_back(p.m_id);
    return true;
}

bool IrmReqIncomingAnswerUpd::movePrecedencePolicy(int level, int col, int32_t used, int32_t actual)
{
    NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
    IrmPlatform::trace(AUC_LOW, "For PolicyId(%d): BW[Used=%d, Actual=%d]", p.m_id, used, actual);
    const int32_t d = m_resvDataB.m_direction;
    // The counters are copied before anything changes, because the sync at the end is given this
    // earlier state along with the changed policy.
    const MlppPolicyCounters before = mlppCountersOf(p);
    // A video call answered as voice counts as a call from now on, no
    // longer by its bandwidth.
    if (m_resvDataReq.m_callType == 0 && m_resvDataB.m_callType == 1)
        return fallBackToVoice(level, col, used, before);
    IrmPlatform::trace(AUC_LOW,
                       "ASAC General case (no fallback from video to voice) Incoming Answer Update: PolicyId(%d) currently "
                       "holds NumOfOutCallsUsage=%d, OutBW Usage=%d",
                       p.m_id, p.m_outCallsUsage, p.m_outBwUsage);
    IrmPlatform::trace(AUC_LOW,
                       "ASAC General case (no fallback from video to voice) Incoming Answer Update: PolicyId(%d) currently "
                       "holds NumOfInCallsUsage=%d, InBW Usage=%d",
                       p.m_id, p.m_inCallsUsage, p.m_inBwUsage);
    // Equal amounts end the work before direction and type are checked, so an odd direction or
    // type does not stop the walk when there is nothing to move.
    if (used == actual)
    {
        if (p.m_type != 0)
            IrmPlatform::trace(AUC_LOW, "ASAC case PolicyId(%d) is NOT impacted by current call", p.m_id);
        return true;
    }
    const int32_t delta = actual - used;
    IrmPlatform::trace(AUC_LOW, " ASAC General Case actualBwRequiredForPolicyType deltaBW is %d", delta);
    if (actual == 0)
        IrmPlatform::trace(AUC_LOW, " ASAC General Case actualBwRequiredForPolicyType is 0");
    // Selects the trace text for a refused type: 0 without directions, else the direction itself,
    // which is 1 or 2 by then.
    int row = 0;
    if (p.m_directional)
    {
        IrmPlatform::trace(AUC_LOW, " ASAC General Case directionalization is set");
        if (d != 1 && d != 2)
        {
            IrmPlatform::trace(AUC_LOW, "Incoming Answer Update updateOnePolicy, invalid direction");
            return false;
        }
        IrmPlatform::trace(AUC_LOW, d == 1 ? " ASAC General Case directionalization is set, incoming"
                                           : " ASAC General Case directionalization is set, outgoing");
        row = d;
    }
    else
        IrmPlatform::trace(AUC_LOW, " ASAC General Case directionalization is not set");
    if (!precedenceType(p.m_type))
    {
        static const char* const kRows[3] = {
            "Asac General Case no directionalization policy type must be either voice or video or both",
            "Asac General Case direction incoming policy type must be either voice or video or both",
            "Asac General Case direction outgoing policy type must be either voice or video or both"};
        IrmPlatform::trace(AUC_LOW, "%s", kRows[row]);
        return false;
    }
    // Only a video call moves a precedence policy here, and only by its
    // bandwidth.
    if (m_resvDataReq.m_callType != 1 || p.m_type == VOICE_POLICY_TYPE)
        return true;
    // Voice policies have left above and other types were refused, so what is not plain video is
    // voice and video together.
    const bool both = p.m_type != VIDEO_POLICY_TYPE;
    if (p.m_directional)
        IrmPlatform::trace(AUC_LOW, both ? " ASAC General Case directionalization is set. PolicyType Voice|Video, callType Video"
                                         : " ASAC General Case directionalization is set. PolicyType Video, callType Video");
    else
        IrmPlatform::trace(AUC_LOW, both ? " ASAC General Case directionalization is not set. PolicyType Voice|Video, callType "
                                           "Video"
                                         : " ASAC General Case directionalization is not set. PolicyType Video, callType Video");
    const sCounters c = countersOf(p, d);
    // Only bandwidth moves; the call count stays. With 1000 in use, a video call going from 384 to
    // 512 has a delta of 128 and gives 1128, and one going from 512 to 384 gives 872.
    const int32_t bandwidth = *c.bw + delta;
    if (delta > 0 && !fits(level, col, *c.calls, bandwidth))
        return false;
    *c.bw = bandwidth;
    updateUsageInOMM(p.m_id, -1, bandwidth);
    // This must follow the write to the counter, since it works from the policy as changed and the
    // copy taken before.
    mlppSyncDirectionalizationCounters(p, d, before);
    m_changedPolicyIds.push_back(p.m_id);
    return true;
}

// The answer's own bandwidth is not needed, as voice counts by the call. With 4 calls, 1000 in use
// and 384 held by the video, a policy for both types ends at 5 calls and 616, a video policy at 4
// and 616, and a voice policy at 5 and 1000.
bool IrmReqIncomingAnswerUpd::fallBackToVoice(int level, int col, int32_t used, const MlppPolicyCounters& before)
{
    NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
    const int32_t d = m_resvDataB.m_direction;
    IrmPlatform::trace(AUC_LOW, "Incoming Answer Update updateOnePolicy, falling to Voice from Video in phone answer");
    // This check has to come first: the trace row, the counters and the index into kRows below are
    // all chosen by direction and expect 1 or 2 on such a policy.
    if (p.m_directional && d != 1 && d != 2)
    {
        IrmPlatform::trace(AUC_LOW, "Incoming Answer Update updateOnePolicy, invalid direction");
        return false;
    }
    IrmPlatform::trace(AUC_LOW, "%s", fallBackRow(p, d));
    if (!precedenceType(p.m_type))
    {
        static const char* const kRows[3] = {
            "Incoming Answer Update updateOnePolicy, policy type must be either voice or video or both",
            "Incoming Answer Update updateOnePolicy, direction incoming policy type must be either voice or video or both",
            ("Incoming Answer Update updateOnePolicy, direction outgoing, policy type must be either voice or video or "
             "both")};
        IrmPlatform::trace(AUC_LOW, "%s", kRows[p.m_directional ? d : 0]);
        return false;
    }
    const sCounters c = countersOf(p, d);
    traceFallBack(p, d, *c.bw, *c.calls);
    const bool voice = (p.m_type & VOICE_POLICY_TYPE) != 0;
    const int32_t calls = *c.calls + (voice ? 1 : 0);
    const int32_t bandwidth = *c.bw - ((p.m_type & VIDEO_POLICY_TYPE) != 0 ? used : 0);
    // Only a policy that gains a call can run over its limit; a pure video policy just gives
    // bandwidth back and is not checked. A refusal comes before either counter is written.
    if (voice && !fits(level, col, calls, bandwidth))
        return false;
    *c.calls = calls;
    *c.bw = bandwidth;
    // The statistics learn that the call now counts as a call (a policy
    // without directions too, or they would keep the video's bandwidth).
    updateUsageInOMM(p.m_id, calls, bandwidth);
    mlppSyncDirectionalizationCounters(p, d, before);
    m_changedPolicyIds.push_back(p.m_id);
    traceFallenBack(p, d, calls, bandwidth);
    return true;
}
} // namespace IRMI
