// SDP changes on reservations that exist: a new incoming offer, an SDP
// answer on the incoming leg (the policies move from the stored bandwidth
// to the answered one) and an answer on the outgoing leg (IrmRequests.h).
// Only the call that made a reservation updates it.
#include "IrmConfiguration.h"
#include "IrmModelInstance.h"
#include "IrmRequests.h"

#include <algorithm>

namespace IRMI
{
namespace
{
// A leg on hold is known by its inactive o-line, so the request's lookup has to use that one.
const std::string& olineOf(const NdmReservationDataIf& r) { return r.m_sentInactive ? r.m_inactiveOline : r.m_oline; }

// The stored reservation of an update belongs to the call that asks.
bool ownedBy(NdmClient& client, int64_t id, const std::string& identity)
{
    // The identity is compared with the stored record, not with what the request says about
    // itself. A reservation that cannot be read counts as not owned, so the update is refused.
    NdmReservationDataIf stored;
    stored.m_id = id;
    return client.getReservationData(stored) == NDM_SUCCESS && stored.m_callIdentity == identity;
}

// Gives back the bandwidth of a reservation's calls and keeps the record.
int releaseEmbedded(NdmClient& client, IrmPlatform& platform, const std::string& requester, int64_t id,
                    const uRmId& sourceId, int32_t modelId, const std::string& identity)
{
    // The release runs inside another request: it gets the asking call's identity, and both
    // callers send their own reply once it returns.
    std::vector<uRmId> ids{rmIdOf(static_cast<uint64_t>(id))};
    IrmReqReleaseCall release(requester, ids, IRM_REQ_RELEASE_CALL, sourceId, modelId, false);
    release.m_isStandAlone = false;
    release.m_callIdentity = identity;
    return release.handleCase(client, platform);
}
} // namespace

// The o-line is cut to 127 characters once, here, so that the lookup and the stored value use the
// same text: of a 200-character line the first 127 count.
IrmReqIncomingOfferUpd::IrmReqIncomingOfferUpd(const std::string& requester, const NdmReservationDataIf& record,
                                               const int& kind, const uRmId& sourceId)
    : m_oline(olineOf(record).substr(0, 127))
{
    takeRequest(requester, kind, sourceId, 0);
    m_resvDataA = record;
}

// The work is kept in a method of its own so that the exit trace is written whichever return it
// takes.
int IrmReqIncomingOfferUpd::handleCase(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqIncomingOfferUpd::handleCase()");
    const int rc = work(client, platform);
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqIncomingOfferUpd::handleCase()");
    return rc;
}

// The o-line decides the outcome. If nobody holds it, it is stored; if this reservation already
// holds it, nothing changes; if another one does, this reservation's bandwidth is given back. Any
// other lookup result becomes the reply code.
int IrmReqIncomingOfferUpd::work(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "############################### Handling case: %d   ###################################",
                       m_requestKind);
    if (!ownedBy(client, m_resvDataA.m_id, m_callIdentity))
    {
        m_respCode = eRmFailure;
        return sendReplyMsg(sendIncomingOfferUpdReplyMsg, platform, m_resvDataA.m_id);
    }
    NdmReservationDataIf holder;
    const int rc = client.getReservationByOline(m_oline, holder);
    if (rc == NDM_NOT_FOUND)
    {
        // The offer's o-line takes its own place (the inactive one for a
        // hold): the other o-line the reservation is known by stays.
        NdmReservationDataIf stored;
        // The record is read afresh because the update carries both o-lines: writing the request's
        // copy could replace the one that is meant to stay.
        stored.m_id = m_resvDataA.m_id;
        m_replyCode = client.getReservationData(stored);
        if (m_replyCode == NDM_SUCCESS)
        {
            (m_resvDataA.m_sentInactive ? stored.m_inactiveOline : stored.m_oline) = m_oline;
            m_replyCode = modifyTraced(client, NDM_UPD_OLINES, stored);
        }
    }
    else if (rc == NDM_SUCCESS && holder.m_id != m_resvDataA.m_id)
        m_replyCode = releaseEmbedded(client, platform, m_procName, m_resvDataA.m_id, m_srcId, m_modelId, m_callIdentity);
    else if (rc != NDM_SUCCESS)
        m_replyCode = rc;
    return sendReplyMsg(sendIncomingOfferUpdReplyMsg, platform, m_resvDataA.m_id);
}

// The request's record starts out in m_resvDataB. work() moves it to m_resvDataReq before the
// stored reservation is loaded, and the two limits are later weighed against those in the call
// data.
IrmReqIncomingAnswerUpd::IrmReqIncomingAnswerUpd(const std::string& requester, const NdmReservationDataIf& record,
                                                 const int& kind, const uRmId& sourceId, int32_t modelId,
                                                 int32_t maxH264Profile, int32_t maxVideoCodecBw)
    : m_oline(olineOf(record).substr(0, 127))
{
    takeRequest(requester, kind, sourceId, modelId);
    m_resvDataB = record;
    m_maxH264Profile = maxH264Profile;
    m_maxVideoCodecBW = maxVideoCodecBw;
}

// Takes the policy's new totals, not the increase: with 900 in use and 50 more needed, bandwidth
// is 950. On false, m_overLimit keeps work() from writing the charge, and the response code set
// here survives to the reply.
bool IrmReqIncomingAnswerUpd::fits(int level, int col, int32_t calls, int32_t bandwidth)
{
    if (checkCacPolicyBWAvailability(level, col, calls, bandwidth, 0))
        return true;
    // The answer needs more than the policy has left: the stored charge
    // stays and the call is told there is no room.
    m_overLimit = true;
    m_respCode = eRmInsufficientResources;
    return false;
}

// Wraps the walk so that the exit is traced even when it stops early for lack of room.
void IrmReqIncomingAnswerUpd::updateMultipleCalls()
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqIncomingAnswerUpd::updateMultipleCalls()");
    walkMultipleCalls();
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqIncomingAnswerUpd::updateMultipleCalls()");
}

// Moves each policy's usage from the stored charge to the answered one when a leg takes part in
// several calls. The changes are made to the policies in memory; work() has them written
// afterwards, and only if the walk met no limit.
void IrmReqIncomingAnswerUpd::walkMultipleCalls()
{
    m_changedPolicyIds.clear();
    for (int level = 0; level < m_numLevels; ++level)
    {
        // Remembers the policy just handled in this level, so that one standing in neighbouring
        // columns is charged once: ids 7, 7, 9 lead to two charges.
        int32_t last = 0;
        for (int col = 0; col < 3; ++col)
        {
            NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
            if (p.m_id == 0 || p.m_id == last)
                continue;
            // An announcement call is not charged to a policy that has the allowing option set, so
            // its usage must not move here either.
            if ((m_resvFlags & RM_RESV_MS_ANNOUNCE) != 0 && (p.m_optionFlag & POLICY_OPTION_MS_ALLOW) != 0)
            {
                IrmPlatform::trace(AUC_LOW, "MS CALL: PolicyId(%d) is NOT impacted by current call", p.m_id);
                continue;
            }
            last = p.m_id;
            // The transport overhead differs by policy, so the request's figures are worked out
            // again before actual is read below.
            if (p.m_useTias)
                IrmModelInstance::setConnectionInfoNegotiated(m_resvDataReq, m_sdp, true, p.m_transportOverhead);
            // The stored charge on one side, the answered need on the other, both for the kinds of
            // traffic this policy covers. If they are equal the policy is left out altogether.
            const int32_t used = m_resvDataB.getBWUsage(p.m_type);
            const int32_t actual = m_resvDataReq.getBWUsage(p.m_type);
            if (used == actual)
            {
                IrmPlatform::trace(AUC_LOW, "PolicyId(%d) is NOT impacted by current call", p.m_id);
                continue;
            }
            long long countA = 0, countB = 0;
            const int32_t maxA = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(p.m_id, m_resvDataA.m_id,
                                                                                         m_resvDataB.m_id, countA);
            const int32_t maxB = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(p.m_id, m_resvDataB.m_id,
                                                                                         m_resvDataA.m_id, countB);
            IrmPlatform::trace(AUC_LOW, "For PolicyId(%d) BW[Used=%d, Actual=%d], BW[MaxA=%d, MaxB=%d]", p.m_id, used, actual,
                               maxA, maxB);
            // The number of calls moves only when neither leg has another call on this policy:
            // down when the answer needs nothing, up when nothing was charged before. As used and
            // actual differ here, used is not 0 when actual is, so a count already at 0 stays at
            // 0.
            int32_t calls = p.m_callsUsage;
            if (countA + countB == 0)
            {
                if (actual == 0)
                    IrmPlatform::trace(AUC_LOW, "numOtherCallsA & numOtherCallsB equal to zero. Decrement usage calls by unity");
                if (actual == 0 && calls > 0)
                    --calls;
                else if (used == 0)
                    ++calls;
            }
            // What the legs' other calls already account for is not charged again. The branches
            // below amount to max(actual, s) - max(used, s). With s = 100: from 200 to 150 frees
            // 50, from 200 to 80 frees 100, from 80 to 150 adds 50, and from 80 to 90 changes
            // nothing.
            const int32_t s = maxA + maxB;
            int32_t bandwidth = p.m_bwUsage;
            if (used > s && actual > used)
            {
                IrmPlatform::trace(AUC_LOW,
                                   "Used BW > (Max_A & Max_B). Actual BW > Used BW. Allocate delta BW[%d] (Actual BW - "
                                   "Used BW) to policy",
                                   actual - used);
                bandwidth += actual - used;
            }
            else if (used > s && actual > s)
            {
                IrmPlatform::trace(AUC_LOW,
                                   "Used BW > (Max_A & Max_B). Actual BW < Used BW. Actual BW > Max_A & Max_B. Free delta "
                                   "BW[%d] (Used BW - Actual BW) from policy",
                                   used - actual);
                bandwidth -= used - actual;
            }
            else if (used > s)
            {
                IrmPlatform::trace(AUC_LOW,
                                   "Used BW > (Max_A & Max_B). Actual BW < Used BW. Actual BW < Max_A & Max_B. Free delta "
                                   "BW[%d] (Used BW - (Max_A + Max_B)) from policy",
                                   used - s);
                bandwidth -= used - s;
            }
            else if (actual > s)
            {
                IrmPlatform::trace(AUC_LOW,
                                   "Used BW < (Max_A & Max_B). Actual BW > (Max_A & Max_B). Allocate delta BW[%d] (Actual "
                                   "BW - (Max_A & Max_B)) to policy",
                                   actual - s);
                bandwidth += actual - s;
            }
            // Only growth is tested, so an answer that needs less goes through even on a policy
            // that is full. A refusal ends the walk; policies changed before it are changed in
            // memory alone, as work() writes none of them after that.
            if (bandwidth > p.m_bwUsage && !fits(level, col, calls, bandwidth))
                return;
            // An unchanged policy stays off the list of changed ids, for instance when both
            // figures lie below what the other calls hold.
            if (bandwidth != p.m_bwUsage || calls != p.m_callsUsage)
            {
                p.m_bwUsage = bandwidth;
                p.m_callsUsage = calls;
                m_changedPolicyIds.push_back(p.m_id);
            }
        }
    }
}

// With a single call on both legs there is no sharing to consider. As soon as either leg has a
// different number of calls, the shared maximum has to be worked out policy by policy.
void IrmReqIncomingAnswerUpd::reserveBWIncomingAnswerUpd()
{
    if (RDAL::RdalPolicyDataModifier::getCallDataCount(m_resvDataA.m_id) == 1 &&
        RDAL::RdalPolicyDataModifier::getCallDataCount(m_resvDataB.m_id) == 1)
        updateOnePolicy();
    else
        updateMultipleCalls();
}

int IrmReqIncomingAnswerUpd::handleCase(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqIncomingAnswerUpd::handleCase()");
    const int rc = work(client, platform);
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqIncomingAnswerUpd::handleCase()");
    return rc;
}

// Runs in a fixed order: check the owner, load both legs, settle the o-line, mark the leg
// established, then adjust video limits or charge. Call state and call type are updated at the end
// even if an earlier step failed, and the reply sums up the whole run.
int IrmReqIncomingAnswerUpd::work(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "############################### Handling case: %d   ###################################",
                       m_requestKind);
    const int64_t own = m_resvDataB.m_id;
    // A failure of any step is answered: a later success does not hide it.
    bool failed = false;
    // m_replyCode holds the latest result and can go back to 0, while failed stays set. After
    // results 0, 5, 0 the reply code is 0 but failed is true, and the response code at the end is
    // taken from failed.
    auto step = [&](int rc) {
        m_replyCode = rc;
        failed = failed || rc != 0;
        return rc == 0;
    };
    // Must come before the stored reservation is loaded into m_resvDataB: from then on
    // m_resvDataReq is the answer and m_resvDataB what is stored.
    m_resvDataReq = m_resvDataB;
    if (!ownedBy(client, own, m_callIdentity))
    {
        m_respCode = eRmFailure;
        return sendReplyMsg(sendIncomingAnsUpdReplyMsg, platform, own);
    }
    bool ok = step(retrieveReservationData_B(client));
    bool joined = false;
    if (ok && (m_resvDataB.m_resIdA != 0 || m_resvDataB.m_resIdB != 0))
    {
        joined = true;
        // The record names both legs, and this leg may be on either side, so the partner is the id
        // that is not its own.
        const int64_t a = own == m_resvDataB.m_resIdA ? m_resvDataB.m_resIdB : m_resvDataB.m_resIdA;
        m_resvDataA.clear();
        m_resvDataA.m_id = a;
        ok = step(retrieveReservationData_A(client));
    }
    else if (ok)
    {
        // The links of a call are its call data, which also holds what the
        // call is charged with: that is the bandwidth the answer replaces.
        std::vector<RDAL::sCacCallData> calls;
        if (RDAL::RdalPolicyDataModifier::getCallDataCount(own, &calls) > 0)
        {
            joined = true;
            const RDAL::sCacCallData& c = calls.front();
            m_resvDataB.m_resIdA = c.m_resIdA;
            m_resvDataB.m_resIdB = c.m_resIdB;
            // From here on m_resvDataB.m_bw is the charge to be replaced. Left at another figure,
            // the difference taken from the policies would not match what was put on them.
            std::copy(std::begin(c.m_bw), std::end(c.m_bw), std::begin(m_resvDataB.m_bw));
            m_resvDataA.clear();
            m_resvDataA.m_id = c.m_resIdA == own ? c.m_resIdB : c.m_resIdA;
            // Call data that names the same leg on both sides has no partner to load, so the leg
            // serves as its own.
            if (m_resvDataA.m_id != own)
                ok = step(retrieveReservationData_A(client));
            else
                m_resvDataA = m_resvDataB;
        }
        else
            IrmPlatform::trace(AUC_LOW, "IrmReqIncomingAnswerUpd: No call data is found between A and B - either within the "
                                        "same Cac Group or without Cac Groups assigned");
    }
    if (ok)
    {
        // If this reservation already holds the o-line, neither branch applies and the update goes
        // on without a write.
        NdmReservationDataIf holder;
        const int rc = client.getReservationByOline(m_oline, holder);
        if (rc == NDM_NOT_FOUND)
        {
            (m_resvDataB.m_sentInactive ? m_resvDataB.m_inactiveOline : m_resvDataB.m_oline) = m_oline;
            ok = step(modifyTraced(client, NDM_UPD_OLINES, m_resvDataB));
        }
        else if (rc == NDM_SUCCESS && holder.m_id != own)
        {
            // The o-line belongs to another reservation, so this one gives up its bandwidth and
            // the request ends here: it is neither marked established nor charged anew.
            m_replyCode = releaseEmbedded(client, platform, m_procName, own, m_srcId, m_modelId, m_callIdentity);
            return sendReplyMsg(sendIncomingAnsUpdReplyMsg, platform, own);
        }
    }
    if (ok)
    {
        // Without call data there is nothing to set active, but the leg is still marked
        // established. If setting it active fails, the mark is not written.
        if (joined)
            ok = step(modifyCallDataSetActive(client));
        NdmReservationDataIf established = m_resvDataB;
        established.m_established = true;
        ok = ok && step(client.modifyReservationData(NDM_UPD_ESTABLISHED, established));
    }
    if (ok && joined)
    {
        // Compares all three bandwidth figures of the stored charge with the answer's; one
        // difference is enough for a new charge.
        const bool same = m_resvDataB.m_bw[0] == m_resvDataReq.m_bw[0] && m_resvDataB.m_bw[1] == m_resvDataReq.m_bw[1] &&
                          m_resvDataB.m_bw[2] == m_resvDataReq.m_bw[2];
        // The call data that joins the sides, as stored: its video limits
        // are what the answer is compared with.
        RDAL::sCacCallData stored;
        bool haveStored = false;
        {
            std::vector<RDAL::sCacCallData> calls;
            RDAL::RdalPolicyDataModifier::getCallDataCount(own, &calls);
            // The first entry is taken as a fallback and replaced by one that names the A side. If
            // several do, the last of them is used.
            for (const RDAL::sCacCallData& c : calls)
                if (!haveStored || c.m_resIdA == m_resvDataA.m_id || c.m_resIdB == m_resvDataA.m_id)
                {
                    stored = c;
                    haveStored = true;
                }
        }
        // Without stored call data there is nothing to compare with, so the answer's own limits
        // stand.
        int32_t storeProfile = m_maxH264Profile;
        int32_t storeCodecBw = m_maxVideoCodecBW;
        // Covers answers that leave a non-zero video bandwidth as it is, including those for a leg
        // on hold. No policy has to be touched for them.
        if ((same || m_resvDataB.m_sentInactive) && haveStored && m_resvDataB.m_bw[2] == m_resvDataReq.m_bw[2] &&
            m_resvDataB.m_bw[2] != 0)
        {
            // Only the video limits change: raised by the answer, never
            // lowered, the profile dropped when the answer has none.
            storeProfile = stored.m_maxH264Profile;
            // With 3 stored, an answered 4 is taken over, an answered 2 leaves the 3, and -2
            // replaces whatever is stored.
            if (m_maxH264Profile == -2)
                storeProfile = -2;
            else if (m_maxH264Profile > storeProfile)
            {
                IrmPlatform::trace(AUC_LOW,
                                   "IrmReqIncomingAnswerUpd::(Updating only H264 profile.BW remains the same): The H264 "
                                   "profile level is: %d",
                                   m_maxH264Profile);
                storeProfile = m_maxH264Profile;
            }
            storeCodecBw = stored.m_maxVideoCodecBw;
            // A 0 on either side gives 0, so a stored 0 is not raised by a later answer. Otherwise
            // the larger value wins: 500 stored and 800 answered gives 800.
            if (m_maxVideoCodecBW == 0 || storeCodecBw == 0)
                storeCodecBw = 0;
            else if (m_maxVideoCodecBW > storeCodecBw)
            {
                IrmPlatform::trace(AUC_LOW,
                                   "(Updating only VideoCodecBW, BW remains the same): MaxVideoCodec BW(%d) reflects to H264 "
                                   "Profile Level(%d)",
                                   m_maxVideoCodecBW, m_maxH264Profile);
                storeCodecBw = m_maxVideoCodecBW;
            }
            if (storeProfile != stored.m_maxH264Profile || storeCodecBw != stored.m_maxVideoCodecBw)
            {
                // The update carries the whole call data, so bandwidth, policies and exemptions
                // are copied from the stored entry; left out, they would go out with this fresh
                // record's defaults.
                NdmReservationDataIf cd;
                cd.m_resIdA = stored.m_resIdA;
                cd.m_resIdB = stored.m_resIdB;
                std::copy(std::begin(stored.m_bw), std::end(stored.m_bw), std::begin(cd.m_bw));
                // The ids are copied as one flat run, which relies on both tables having three
                // entries per level and the same number of levels.
                std::copy(&stored.m_policyIds[0][0], &stored.m_policyIds[0][0] + 3 * RDAL::RDAL_MAX_LEVELS,
                          &cd.m_policyIds[0][0]);
                std::copy(std::begin(stored.m_notAffected), std::end(stored.m_notAffected), std::begin(cd.m_notAffected));
                cd.m_maxH264Profile = storeProfile;
                cd.m_maxVideoCodecBw = storeCodecBw;
                step(modifyTraced(client, NDM_UPD_MODIFY_CALL_DATA, cd));
            }
        }
        else if (!same && !m_resvDataB.m_sentInactive && m_resvDataA.m_groupId != m_resvDataB.m_groupId)
        {
            // Reached when the charge changes, the leg is not on hold and its legs are in
            // different groups. A leg on hold keeps its charge, so the bandwidth is still there
            // when the call resumes.
            IrmPlatform::trace(AUC_LOW, "IrmReqIncomingAnswerUpd: Actual BW != Used BW");
            // The policies are read first: the answered video limits are
            // taken only on a re-charge that goes on.
            if (step(retrievePolicies_AB(client)))
            {
                if (haveStored)
                {
                    // A lower answered profile or video codec bandwidth keeps the
                    // stored video bandwidth and the stored, higher limit; the
                    // answer carries that limit.
                    if (m_maxH264Profile == -2 || stored.m_maxH264Profile == -2)
                        storeProfile = -2;
                    else
                    {
                        // Example: stored profile 4 with video bandwidth 2000, answered profile 3
                        // with 1000. The request goes back to 2000 and profile 4, so the policies
                        // give up no video bandwidth.
                        if (m_maxH264Profile < stored.m_maxH264Profile)
                        {
                            IrmPlatform::trace(AUC_LOW,
                                               "IrmReqIncomingAnswerUpd::(Answered H264 profile is lower): The "
                                               "H264 profile level is: %d",
                                               m_maxH264Profile);
                            m_resvDataReq.m_bw[2] = m_resvDataB.m_bw[2];
                            m_maxH264Profile = stored.m_maxH264Profile;
                        }
                        storeProfile = m_maxH264Profile;
                    }
                    if (m_maxVideoCodecBW == 0 || stored.m_maxVideoCodecBw == 0)
                        storeCodecBw = 0;
                    else
                    {
                        // Either limit alone is enough to bring the stored video bandwidth back,
                        // even if the profile test above left the answered figure in place.
                        if (m_maxVideoCodecBW < stored.m_maxVideoCodecBw)
                        {
                            IrmPlatform::trace(AUC_LOW,
                                               "(Answered VideoCodecBW is lower): MaxVideoCodec BW(%d) reflects "
                                               "to H264 Profile Level(%d)",
                                               m_maxVideoCodecBW, m_maxH264Profile);
                            m_resvDataReq.m_bw[2] = m_resvDataB.m_bw[2];
                            m_maxVideoCodecBW = stored.m_maxVideoCodecBw;
                        }
                        storeCodecBw = m_maxVideoCodecBW;
                    }
                }
                updateReservationFlags();
                // The bit is cleared after the flags are refreshed and before the charge is worked
                // out, because the walk reads m_resvFlags to decide which policies are exempt.
                m_resvFlags = static_cast<uint8_t>(m_resvFlags & ~RM_RESV_MS_VIDEO_ANNOUNCE);
                reserveBWIncomingAnswerUpd();
                // When there was no room, call data, usages and policies stay as stored. The
                // o-line and the established mark written earlier remain.
                if (!m_overLimit)
                {
                    // The call data and its record carry the answered usages.
                    for (int k = 0; k < 3; ++k)
                        m_resvDataB.m_bw[k] = m_resvDataReq.m_bw[k];
                    std::vector<RDAL::sCacCallData> calls;
                    RDAL::RdalPolicyDataModifier::getCallDataCount(own, &calls);
                    // All call data of this leg gets the same answered usage and limits, while the
                    // policies and exemptions of each entry are its own and are carried over.
                    for (RDAL::sCacCallData& c : calls)
                    {
                        NdmReservationDataIf cd;
                        cd.m_resIdA = c.m_resIdA;
                        cd.m_resIdB = c.m_resIdB;
                        std::copy(std::begin(m_resvDataReq.m_bw), std::end(m_resvDataReq.m_bw), std::begin(cd.m_bw));
                        std::copy(&c.m_policyIds[0][0], &c.m_policyIds[0][0] + 3 * RDAL::RDAL_MAX_LEVELS,
                                  &cd.m_policyIds[0][0]);
                        std::copy(std::begin(c.m_notAffected), std::end(c.m_notAffected), std::begin(cd.m_notAffected));
                        cd.m_maxH264Profile = storeProfile;
                        cd.m_maxVideoCodecBw = storeCodecBw;
                        // A failed write does not stop the loop, but it does keep the two updates
                        // after it from running.
                        step(modifyTraced(client, NDM_UPD_MODIFY_CALL_DATA, cd));
                    }
                    if (!failed)
                        step(client.modifyReservationData(NDM_UPD_USAGES, m_resvDataB));
                    // The policies come last, so that their usage moves only once the call data
                    // and the reservation already show the new charge.
                    if (!failed)
                        step(modifyPolicies_AB(client, platform));
                }
            }
        }
    }
    // Only a leg in state 0 becomes active. One marked 2 or 3 keeps its mark, which the release of
    // pre-empted calls relies on.
    if (m_resvDataB.m_callState == 0)
        step(mlppUpdateCallState(client, own, 1));
    // The type comes from the answer, so a call that began as voice and was answered with video is
    // from now on compared with other video calls when candidates for pre-emption are sought.
    NdmReservationDataIf type = m_resvDataB;
    type.m_callType = m_resvDataReq.m_callType;
    if (step(client.modifyReservationData(NDM_UPD_CALL_TYPE, type)))
        IrmPlatform::trace(AUC_LOW, "IrmReqIncomingAnswerUpd::handleCase : updating callType to (%d)\n", type.m_callType);
    else
        IrmPlatform::trace(AUC_LOW, "IrmReqIncomingAnswerUpd::handleCase : updating callType to (%d) failed\n",
                           type.m_callType);
    // A code that is already set, such as the one for insufficient resources, is kept, so the
    // caller learns the actual reason and not a general failure.
    if (m_respCode == 0)
        m_respCode = failed ? eRmFailure : eRmOk;
    return sendReplyMsg(sendIncomingAnsUpdReplyMsg, platform, own);
}

// This answer is for the outgoing leg, so the record goes to the A side, where the answer for the
// incoming leg uses the B side.
IrmReqOutgoingAnswerUpd::IrmReqOutgoingAnswerUpd(const std::string& requester, const NdmReservationDataIf& record,
                                                 const int& kind, const uRmId& sourceId, int32_t modelId)
{
    takeRequest(requester, kind, sourceId, modelId);
    m_resvDataA = record;
}

int IrmReqOutgoingAnswerUpd::handleCase(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqOutgoingAnswerUpd::handleCase()");
    const int rc = work(client, platform);
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqOutgoingAnswerUpd::handleCase()");
    return rc;
}

// An answer on this leg does not move any bandwidth: it marks the reservation established and, for
// a precedence request, makes the partner leg active.
int IrmReqOutgoingAnswerUpd::work(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "###############################   Handling case: %d   ###################################",
                       m_requestKind);
    if (!ownedBy(client, m_resvDataA.m_id, m_callIdentity))
    {
        m_respCode = eRmFailure;
        return sendReplyMsg(sendOutgoingAnsUpdReplyMsg, platform, m_resvDataA.m_id);
    }
    NdmReservationDataIf established = m_resvDataA;
    established.m_established = true;
    m_replyCode = client.modifyReservationData(NDM_UPD_ESTABLISHED, established);
    if (m_mlppRequest)
        activatePartner(client);
    return sendReplyMsg(sendOutgoingAnsUpdReplyMsg, platform, m_resvDataA.m_id);
}

// Each condition that is not met ends the method without a write. The answer is still sent by
// work() in that case.
void IrmReqOutgoingAnswerUpd::activatePartner(NdmClient& client)
{
    // The caller has its answer: a call still in set-up (a reservation of
    // this data layer starts without a state, which is set-up too) becomes
    // active on its partner leg. A partner marked for pre-emption keeps its
    // mark.
    NdmReservationDataIf own;
    own.m_id = m_resvDataA.m_id;
    // The stored state is what counts, so the leg is read again and the request's record is not
    // relied on.
    if (client.getReservationData(own) != NDM_SUCCESS)
        return;
    std::vector<RDAL::sCacCallData> calls;
    if (RDAL::RdalPolicyDataModifier::getCallDataCount(own.m_id, &calls) == 0)
    {
        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingAnswerUpd::handleCase(), no resvDataB for resvDataA");
        return;
    }
    if (own.m_callState != 0 && own.m_callState != -1)
        return;
    const RDAL::sCacCallData& call = calls.front();
    NdmReservationDataIf partner;
    partner.m_id = call.m_resIdA == own.m_id ? call.m_resIdB : call.m_resIdA;
    // A partner that is already active is left alone too, as is call data that names the same leg
    // on both sides.
    if (partner.m_id == own.m_id || client.getReservationData(partner) != NDM_SUCCESS || partner.m_callState != 0)
        return;
    mlppUpdateCallState(client, partner.m_id, 1);
}
} // namespace IRMI
