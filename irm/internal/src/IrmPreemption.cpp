// Precedence and pre-emption: when a precedence call finds no room on its
// group's precedence policy, calls of lower precedence of that group are
// offered for pre-emption. The call's requester releases them; the call
// then asks again with its pre-empting id, and what the pre-empted calls
// held is given back before it is admitted (IrmModel.h).
#include "IrmModel.h"
#include "IrmRequests.h"

#include "OpLog.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace IRMI
{
namespace
{
// Kept in ascending order because a value's position here becomes its queue number: precedence 4
// sits at position 2 and is served before 6 at position 3. A value that is not in the table, such
// as 3, has no queue and its call is passed over.
constexpr int kPrecedences[] = {0, 2, 4, 6, 8, 9};

// What the selection needs to know about a leg once the scan is over, so that choosing, listing
// and marking do not have to read the reservation again.
struct sCandidate
{
    // The leg that was scanned (side 1); m_resIdA is the other leg of the same call. Both are kept
    // because marking writes a state to each of them.
    int64_t m_id = 0;
    int64_t m_resIdA = 0;
    int32_t m_precedence = 0;
    uint32_t m_start = 0;
    // Holds 0 or 1, the state before any mark is written. It picks the first queue index and later
    // decides which mark the leg gets.
    int32_t m_state = 0;
    sRmCallId m_context;
    int64_t m_sourceId = 0;
};

// "EMERGENCY" has nine characters, so a limit of ten also compares the terminator: "EMERGENCY"
// matches, "EMERGENCY1" does not. A shorter beginning such as "EMER" matches as well, because just
// its own length is compared.
bool emergencyDomain(const std::string& domain)
{
    // The first min(length, 10) characters read "EMERGENCY" (an empty
    // domain too).
    const std::size_t n = std::min<std::size_t>(domain.size(), 10);
    return std::strncmp(domain.c_str(), "EMERGENCY", n) == 0;
}
} // namespace

// The result also lands in m_replyCode and replaces what an earlier write left there, so the order
// of calls decides which result the requester sees. Just the id and the state are filled in on the
// record that is passed.
int IrmModel::mlppUpdateCallState(NdmClient& client, int64_t reservationId, int32_t state)
{
    IrmPlatform::trace(AUC_LOW, "IrmModel::mlppUpdateCallState: updating callState to %d for resvId_B %lld", state,
                       static_cast<long long>(reservationId));
    NdmReservationDataIf r;
    r.m_id = reservationId;
    r.m_callState = state;
    m_replyCode = client.modifyReservationData(NDM_UPD_CALL_STATE, r);
    return m_replyCode;
}

// Take this snapshot before a policy's usage is changed; mlppSyncDirectionalizationCounters later
// works out from it what has moved.
IrmModel::MlppPolicyCounters IrmModel::mlppCountersOf(const NdmCommonCacPolicyIf& p)
{
    MlppPolicyCounters c;
    c.m_calls = p.m_callsUsage;
    c.m_bw = p.m_bwUsage;
    c.m_inCalls = p.m_inCallsUsage;
    c.m_inBw = p.m_inBwUsage;
    c.m_outCalls = p.m_outCallsUsage;
    c.m_outBw = p.m_outBwUsage;
    return c;
}

// Carries a change of the totals over to the counters of the call's direction, and a change of the
// directional counters over to the totals. A change must have moved one of the two, not both, or
// it is counted twice. Example: direction 1, total calls from 3 to 4 and incoming calls still 1
// gives incoming 2 and leaves the total at 4.
void IrmModel::mlppSyncDirectionalizationCounters(NdmCommonCacPolicyIf& p, int32_t direction,
                                                  const MlppPolicyCounters& before)
{
    // Every difference is taken before any counter moves.
    const int32_t dCalls = p.m_callsUsage - before.m_calls, dBw = p.m_bwUsage - before.m_bw;
    // Taken after the additions below, these differences would include what those additions put
    // in, and the totals would grow a second time.
    const int32_t dInCalls = p.m_inCallsUsage - before.m_inCalls, dInBw = p.m_inBwUsage - before.m_inBw;
    const int32_t dOutCalls = p.m_outCallsUsage - before.m_outCalls, dOutBw = p.m_outBwUsage - before.m_outBw;
    if (direction == 1)
    {
        p.m_inCallsUsage += dCalls;
        p.m_inBwUsage += dBw;
    }
    else if (direction == 2)
    {
        p.m_outCallsUsage += dCalls;
        p.m_outBwUsage += dBw;
    }
    // Covers the opposite case: outgoing bandwidth raised by 64 with an unchanged total raises the
    // total by 64. With a direction other than 1 or 2 this is the one transfer that takes place.
    p.m_callsUsage += dInCalls + dOutCalls;
    p.m_bwUsage += dInBw + dOutBw;
}

// Fills m_mlppCall, which getCandidPreemptCalls compares the candidates with, so it has to run
// first. On false the structure may be partly filled and must not be used for a selection.
bool IrmModel::mlppFindPreemptingCallData(const NdmReservationDataIf& outgoing)
{
    sMlppCall& c = m_mlppCall;
    c.m_rPriority = outgoing.m_precedence;
    c.m_callType = outgoing.m_callType;
    // The A side's direction wins; the outgoing record's is the fallback, with 0 meaning that none
    // is set.
    c.m_callDirection = m_resvDataA.m_direction != 0 ? m_resvDataA.m_direction : outgoing.m_direction;
    if (c.m_callDirection == 0)
    {
        IrmPlatform::trace(AUC_LOW, "findPreemptingCallData: Mlpp Direction could not be retrieved, finishing and returning.");
        return false;
    }
    c.m_precedenceDomain = outgoing.m_precDomain;
    if (c.m_precedenceDomain.empty())
    {
        IrmPlatform::trace(AUC_LOW, "findPreemptingCallData: Mlpp unset precedence domain finishing and returning.");
        return false;
    }
    // Direction 2 takes the B side's group, any other the A side's. getCandidPreemptCalls tells a
    // candidate's group by the same rule, so the two can be compared.
    c.m_groupId = c.m_callDirection == 2 ? m_groupIdsB[0] : m_groupIdsA[0];
    const int32_t type = c.m_callType == 0 ? VOICE_POLICY_TYPE : c.m_callType == 1 ? VIDEO_POLICY_TYPE : 0;
    if (type == 0)
    {
        IrmPlatform::trace(AUC_LOW, "findPreemptingCallData: Mlpp invalid callType.");
        return false;
    }
    // The group's precedence policy of the call's kind among those it crosses.
    for (int level = 0; level < m_numLevels; ++level)
        for (const NdmCommonCacPolicyIf& p : m_impactPolicies_AB[level])
            if (p.m_id != 0 && p.m_asac && (p.m_type & type) != 0 &&
                (p.m_groupA == c.m_groupId || p.m_groupB == c.m_groupId))
            {
                // The first policy that matches decides. If its limit entry cannot be read the
                // answer is false, and no later policy is tried.
                c.m_policyLimit.m_policyId = p.m_id;
                return RDAL::RdalPolicyDataModifier::readPolicyLimitEntry(c.m_policyLimit) == 0;
            }
    return false;
}

// Works in three passes: sort the legs that qualify into queues, choose from the queues in order,
// then list the chosen calls in m_preemptedCalls. Success shows in m_respCode, not in the return
// value; without a candidate m_respCode stays as it was. With mark false nothing is written to the
// reservations.
int IrmModel::getCandidPreemptCalls(NdmClient& client, bool mark)
{
    // An emergency call skips the tests for precedence domain, missing direction and lower
    // precedence. Group, call type, state and the same-direction setting still apply to it.
    const bool emergency = emergencyDomain(m_resvDataB.m_netDomain);
    if (!emergency)
        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::getCandidPreemptCalls, basic algorithm checks and inserting to "
                                    "relevant priority queues");
    // Twelve queues: set-up calls by precedence, then active calls; each by
    // start time, equal times in the order found.
    std::multimap<uint32_t, sCandidate> queues[2][6];
    std::vector<int64_t> ids;
    RDAL::RdalPolicyDataModifier::listReservationIds(ids);
    for (int64_t id : ids)
    {
        NdmReservationDataIf r;
        r.m_id = id;
        if (client.getReservationData(r) != NDM_SUCCESS || r.m_side != 1)
            continue;
        std::vector<RDAL::sCacCallData> calls;
        if (RDAL::RdalPolicyDataModifier::getCallDataCount(id, &calls) == 0)
            continue;
        const RDAL::sCacCallData& call = calls.front();
        // The call data may name this leg on either side, so the other leg is whichever id is not
        // this one.
        const int64_t a = call.m_resIdB == id ? call.m_resIdA : call.m_resIdB;
        if (!emergency && r.m_precDomain != m_mlppCall.m_precedenceDomain)
            continue;
        // A policy whose limit entry asks for it offers only calls of the
        // pre-empting call's own direction.
        if (m_mlppCall.m_policyLimit.m_sameDirection && r.m_direction != m_mlppCall.m_callDirection)
            continue;
        int32_t group = r.m_groupId;
        if (r.m_direction != 2 && r.m_direction != 1 && !emergency)
        {
            // Without a direction the leg's group cannot be told.
            IrmPlatform::trace(AUC_LOW, "IrmModel::mlppBasicCheckAndQueue: could not retrieve trunk group id, discarding "
                                        "shared memory call");
            continue;
        }
        if (r.m_direction != 2)
        {
            // For a leg whose direction is not 2 the group that counts is the other leg's, so that
            // record must be readable too.
            NdmReservationDataIf ra;
            ra.m_id = a;
            if (client.getReservationData(ra) != NDM_SUCCESS)
                continue;
            group = ra.m_groupId;
        }
        // Legs in state 2 or 3 are already marked for pre-emption, and 5 is the mark put on an A
        // side, so a call under way to release is not offered again. A call flagged as an
        // emergency is not offered either, not even to another emergency.
        if (group != m_mlppCall.m_groupId || r.m_callState == 2 || r.m_callState == 3 || r.m_callState == 5 ||
            r.m_callType != m_mlppCall.m_callType || (r.m_flags & RM_RESV_EMERGENCY) != 0)
            continue;
        // Equal precedence does not pre-empt: a call at 4 can take calls at 0 and 2 but not one at
        // 4.
        if (!emergency && r.m_precedence >= m_mlppCall.m_rPriority)
            continue;
        // The state is used as an index into the two rows of queues below, so any value besides 0
        // and 1 has to be dropped here.
        if (r.m_callState != 0 && r.m_callState != 1)
            continue;
        const int* at = std::find(std::begin(kPrecedences), std::end(kPrecedences), r.m_precedence);
        if (at == std::end(kPrecedences))
        {
            IrmPlatform::trace(AUC_LOW, r.m_callState == 0
                                            ? "IrmModel::mlppSendToPriorityQueue:Invalid priority (%d) in current resvData"
                                            : "IrmModel::mlppSendToPriorityQueue: Invalid priority (%d) in current resvData",
                               r.m_precedence);
            continue;
        }
        sCandidate cand;
        cand.m_id = id;
        cand.m_resIdA = a;
        cand.m_precedence = r.m_precedence;
        cand.m_start = static_cast<uint32_t>(r.m_startTime);
        cand.m_state = r.m_callState;
        // Copies the whole target size, so the record's name field must be at least as large as
        // the candidate's.
        std::memcpy(cand.m_context.m_name, r.m_ctxName, sizeof cand.m_context.m_name);
        cand.m_context.m_type = r.m_ctxType;
        cand.m_sourceId = r.m_sourceId;
        queues[r.m_callState][at - std::begin(kPrecedences)].emplace(cand.m_start, cand);
    }
    std::vector<sCandidate> chosen;
    int32_t found = 0;
    bool enough = false;
    // A voice call pre-empts one call; a video call, an emergency one too,
    // as many as make the bandwidth it needs; another kind of call none.
    const bool video = m_mlppCall.m_callType == 1;
    if (m_mlppCall.m_callType != 0 && !video)
        return m_replyCode;
    const bool queued = std::any_of(std::begin(queues), std::end(queues), [](const auto& byState) {
        return std::any_of(std::begin(byState), std::end(byState), [](const auto& q) { return !q.empty(); });
    });
    if (queued)
        IrmPlatform::trace(AUC_LOW, video ? "IrmReqOutgoingOfferRes::getCandidPreemptCalls, running video algorithm"
                                          : "IrmReqOutgoingOfferRes::getCandidPreemptCalls, running voice algorithm");
    // State comes before precedence: a set-up call of precedence 6 is taken ahead of an active
    // call of precedence 0. Within one queue the earliest start comes first.
    for (auto& byState : queues)
        for (auto& queue : byState)
            for (auto& [start, cand] : queue)
            {
                (void)start;
                if (!video)
                {
                    if (chosen.empty())
                    {
                        chosen.push_back(cand);
                        IrmPlatform::trace(AUC_LOW, "VoiceAlgorithm::run() : candidate of context type %d",
                                           cand.m_context.m_type);
                    }
                    continue;
                }
                // A candidate is taken before the bandwidth gathered is
                // weighed: with no bandwidth on record as still needed (the
                // walk over a leg's other calls records none) the first
                // candidate is the one pre-empted.
                if (enough)
                    continue;
                // Video bandwidth is added up call by call. With 1000 needed and candidates of
                // 384, 384 and 512 the sum runs 384, 768, 1280, so three calls are chosen and the
                // rest are passed over.
                std::vector<RDAL::sCacCallData> calls;
                RDAL::RdalPolicyDataModifier::getCallDataCount(cand.m_id, &calls);
                found += calls.empty() ? 0 : calls.front().m_bw[2];
                chosen.push_back(cand);
                enough = found >= m_mlppRequiredBw;
            }
    // Video is all or nothing: if the candidates together free too little, none is listed or
    // marked, since releasing them would still leave no room.
    if (chosen.empty() || (video && !enough))
    {
        IrmPlatform::trace(AUC_LOW, "getCandidPreemptCalls: no preemptable call found");
        return m_replyCode;
    }
    for (const sCandidate& c : chosen)
    {
        // Entries already in the list count towards the limit. A candidate past it is neither
        // listed nor marked.
        if (m_preemptedCalls.size() >= static_cast<std::size_t>(RM_MAX_PREEMPTIONS))
            break;
        sRmPreemptedCall p;
        p.m_callId = c.m_context;
        p.m_sourceId = c.m_sourceId;
        p.m_precedence = c.m_precedence;
        p.m_callState = c.m_state;
        m_preemptedCalls.push_back(p);
        // Marking turns state 0 into 2 and state 1 into 3. mlppReleasePreempted treats both as not
        // yet pre-empted and waits for state 4.
        if (!mark)
            continue;
        // The reply code is the last write's: the voice selection marks the
        // pre-empting id last, the video selection the A side's state.
        mlppUpdateCallState(client, c.m_id, c.m_state == 0 ? 2 : 3);
        if (!video)
            mlppUpdateCallState(client, c.m_resIdA, 5);
        NdmReservationDataIf preempting;
        preempting.m_id = c.m_id;
        // This id ties the pre-empted leg to the call that needs the room; mlppReleasePreempted
        // finds its legs by comparing it with the id in the new request.
        preempting.m_preemptingId = m_resvDataA.m_id;
        m_replyCode = client.modifyReservationData(NDM_UPD_PREEMPTING_ID, preempting);
        if (video)
            mlppUpdateCallState(client, c.m_resIdA, 5);
    }
    m_respCode = eRmPreemptableCalls;
    return m_replyCode;
}

// Collects the legs that carry the request's pre-empting id and have reached state 4, then
// releases them and their A sides. Returns 0 when it gets to the end, also when no leg matched;
// the result of the releases does not change that.
int IrmModel::mlppReleasePreempted(NdmClient& client, IrmPlatform& platform)
{
    const int64_t p = m_resvDataReq.m_preemptingId;
    std::vector<int64_t> ids;
    if (RDAL::RdalPolicyDataModifier::listReservationIds(ids) != 0)
    {
        m_respCode = eRmFailure;
        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::mlppReleasePreempted: resvDataElement not found");
        return RDAL::RDAL_NOT_FOUND;
    }
    std::vector<uRmId> release;
    std::vector<int64_t> aSides;
    for (int64_t id : ids)
    {
        NdmReservationDataIf r;
        r.m_id = id;
        if (client.getReservationData(r) != NDM_SUCCESS || r.m_preemptingId != p)
        {
            IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::mlppReleasePreempted continue searching");
            continue;
        }
        // The id matches but the leg is still just marked, so it is reported and left alone: what
        // it holds is not given back in this pass.
        if (r.m_callState == 2 || r.m_callState == 3)
        {
            IrmPlatform::trace(AUC_HIGH, "IrmReqOutgoingOfferRes::mlppReleasePreempted: preemptingId match but state not "
                                         "preempted yet (%d).", r.m_callState);
            OpLogReport(__FILE__, __LINE__, 29, 1, 983071,
                        "leftover IRM entries are located in Call State = preempt_setup or Call State = preempt_active. "
                        "This is an indication of an excessive delay in the call preemption or possibly a coding / SW "
                        "error");
            IrmPlatform::traceLog("IrmReqOutgoingOfferRes::mlppReleasePreempted", AUC_HIGH,
                                  "leftover IRM entries are located in Call State = preempt_setup or Call State = "
                                  "preempt_active. This is an indication of an excessive delay in the call preemption or "
                                  "possibly a coding / SW error");
            continue;
        }
        if (r.m_callState != 4)
        {
            IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::mlppReleasePreempted continue searching");
            continue;
        }
        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::mlppReleasePreempted: resvData in preempted state and "
                                    "matching preemptingId, this call and resv data will be released");
        std::vector<RDAL::sCacCallData> calls;
        // A matching leg without call data ends the search with 2, before the release below has
        // started.
        if (RDAL::RdalPolicyDataModifier::getCallDataCount(id, &calls) == 0)
        {
            IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::mlppReleasePreempted: totalCallCount = 0");
            return 2;
        }
        traceReservation(client, id);
        release.push_back(rmIdOf(static_cast<uint64_t>(id)));
        for (const RDAL::sCacCallData& c : calls)
            if (c.m_resIdB == id)
            {
                IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::mlppReleasePreempted: finding A side rId %lld",
                                   static_cast<long long>(c.m_resIdA));
                aSides.push_back(c.m_resIdA);
            }
        // A voice call pre-empts a single call, so the first match is enough. Video may have
        // marked several, so the search goes on.
        if (r.m_callType == 0)
            break;
    }
    IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::mlppReleasePreempted: releasing all preempted resvData and "
                                "relevant calls");
    // The pre-empted calls belong to other calls: the manager releases them
    // as its own, without an answer.
    IrmReqReleaseCall releaser(platform.getProcess(), release, IRM_REQ_RELEASE_CALL, m_srcId, m_modelId, true);
    releaser.handleCase(client, platform);
    // The A side ids were gathered from the call data before the release above, so this loop does
    // not depend on that data still being there.
    for (int64_t a : aSides)
    {
        NdmReservationDataIf r;
        r.m_id = a;
        releaseReservation(client, r);
    }
    return 0;
}
} // namespace IRMI
