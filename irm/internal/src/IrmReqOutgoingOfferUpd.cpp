// A new offer on the outgoing leg of a call (IrmRequests.h): a joined call
// is only checked for media it did not have (its answer charges them); a
// leg not yet joined is admitted, charged and joined; an inactive offer of a call whose incoming
// leg is unknown charges nothing and is admitted.
#include "IrmConfiguration.h"
#include "IrmModelInstance.h"
#include "IrmRequests.h"

#include "OmmCac.h"
#include "OmmCachedTbl.h"
#include "OpLog.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace IRMI
{
IrmReqOutgoingOfferUpd::IrmReqOutgoingOfferUpd(const std::string& requester, const NdmReservationDataIf& record,
                                               const cSdpNegotiator& sdp, const int& kind, const uRmId& sourceId,
                                               int32_t modelId)
    : m_newOline(record.m_sentInactive ? record.m_inactiveOline : record.m_oline)
{
    takeRequest(requester, kind, sourceId, modelId);
    m_resvDataReq = record;
    m_resvDataB = record;
    m_sdp.setObject(sdp);
}

bool IrmReqOutgoingOfferUpd::checkNewMedia() const
{
    struct sKind
    {
        int32_t mask;
        const char* line;
    };
    static constexpr sKind kKinds[] = {
        {1, "checkNewMedia(): New media type introduced for voice, new bandwidth used: %d"},
        {2, "checkNewMedia(): New media type introduced for fax, new bandwidth used: %d"},
        {4, "checkNewMedia(): New media type introduced for Video, new bandwidth used: %d"},
    };
    for (const sKind& k : kKinds)
        if (m_resvDataReq.getBWUsage(k.mask) != 0 &&
            (m_resvDataA.getBWUsage(k.mask) == 0 || m_resvDataB.getBWUsage(k.mask) == 0))
        {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            IrmPlatform::trace(AUC_LOW, k.line, m_resvDataReq.getBWUsage(k.mask));
#pragma GCC diagnostic pop
            return true;
        }
    return false;
}

int IrmReqOutgoingOfferUpd::reserveBWOutgoingOfferUpd(NdmClient& client, bool newMedia)
{
    const int a = RDAL::RdalPolicyDataModifier::getCallDataCount(m_resvDataA.m_id);
    const int b = RDAL::RdalPolicyDataModifier::getCallDataCount(m_resvDataB.m_id);
    return newMedia || (a == 0 && b == 0) ? updateOnePolicy(client, newMedia) : updateMultipleCalls(client);
}

bool IrmReqOutgoingOfferUpd::noRoom(NdmClient& client, int level, int col, int legState, bool newMedia, uint32_t policyId)
{
    const NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
    if (!m_degraded && (p.m_type & VIDEO_POLICY_TYPE) != 0 && (p.m_optionFlag & POLICY_OPTION_VIDEO_BLOCKED_AUDIO) != 0 &&
        m_resvDataReq.getBWUsage(4) != 0 && (m_resvFlags & RM_RESV_MS_VIDEO_ANNOUNCE) == 0)
        m_degraded = m_degradedInWalk = mutate(level, col, legState, newMedia);
    // Only a fall-back of this walk has the walk start again: a policy
    // without room for the audio-only offer after the new start refuses it,
    // where starting again would never end.
    if (!m_degradedInWalk)
    {
        IrmPlatform::trace(AUC_LOW, "Bandwidth unavailable for policy %u, not reserving bandwidth...", policyId);
        setNoRoomCode();
        // The single call counts blocked first, the further call offered first.
        const bool single = legState == 2;
        IrmPlatform::trace(AUC_LOW, "%s(): Bandwidth unavailable for policy %u, not reserving bandwidth...",
                           single ? "OMM_Tracez3" : "OMM_Tracez4", policyId);
        OMM::CachedTbl::attach(false);
        OMM::ommIncCACCounters({policyId}, single ? 0 : 1, single ? 1 : 0, -1, -1, -1);
        updateOfferedBlockedInOMM({policyId}, single ? 0 : 1, single ? 1 : 0, m_resvDataB.m_callType);
        OMM::CachedTbl::attach(false);
        OMM::ommIncCACCounters({policyId}, single ? 1 : 0, single ? 0 : 1, -1, -1, -1);
        updateOfferedBlockedInOMM({policyId}, single ? 1 : 0, single ? 0 : 1, m_resvDataB.m_callType);
        m_offeredPolicyIds.clear();
        return false;
    }
    const NdmCommonCacPolicyIf q = p;
    m_replyCode = rereadPolicies(client);
    if (m_replyCode != 0)
        return false;
    OpLogReport(__FILE__, __LINE__, 0, 4, 0xF03E8,
                "Mutate Video Call To Audio for policyId: %d, type: %d, level: %d, option Flag: %d, grpId: %d", q.m_id,
                q.m_type, level, q.m_optionFlag, m_resvDataB.m_groupId);
    IrmPlatform::traceLog("IrmReqOutgoingOfferUpd::updateOnePolicy", AUC_DEBUG,
                          "Mutate Video Call To Audio for policyId: %d, type: %d, level: %d, option Flag: %d, grpId: %d",
                          q.m_id, q.m_type, level, q.m_optionFlag, m_resvDataB.m_groupId);
    return true;
}

namespace
{
// Whether the offer's o-line user name begins with "YOC", ignoring case.
bool isYocUser(const cSdpNegotiator& sdp)
{
    o_line o{};
    sdp.getOLine(o);
    static constexpr char kPrefix[] = "YOC";
    for (std::size_t i = 0; i + 1 < sizeof kPrefix; ++i)
        if (std::toupper(static_cast<unsigned char>(o.userName[i])) != kPrefix[i])
            return false;
    return true;
}

const char* policyTypeText(int32_t type)
{
    return type == 1 ? " policyType Voice" : type == 4 ? " policyType Video" : " policyType Voice|Video";
}

// The traces of a precedence policy's case: its directionalization, the
// direction, the policy type and the call type it counts.
void traceAsacDecision(const NdmCommonCacPolicyIf& p, int32_t direction, int32_t callType)
{
    if (!IrmPlatform::testTraceLevelFlag(AUC_LOW))
        return;
    IrmPlatform::trace(AUC_LOW, p.m_directional ? "directionalization set" : "directionalization not set");
    if (p.m_type == 5 && callType != 0 && callType != 1)
    {
        IrmPlatform::trace(AUC_LOW, "Invalid callType");
        return;
    }
    if (p.m_type != 1 && p.m_type != 4 && p.m_type != 5)
    {
        IrmPlatform::trace(AUC_LOW, "policy type for ASAC should be only Voice or Video or Both");
        return;
    }
    const bool matches = ((p.m_type == 1 || p.m_type == 5) && callType == 0) || ((p.m_type == 4 || p.m_type == 5) && callType == 1);
    const char* base = !p.m_directional ? "directionalization not set"
                       : direction == 1 ? "directionalization set direction incoming"
                                        : "directionalization set direction outgoing";
    IrmPlatform::trace(AUC_LOW, "%s%s%s", base, policyTypeText(p.m_type),
                       !matches ? "" : callType == 0 ? " callType Voice" : " callType Video");
}

// The usage a precedence policy is given.
void traceAsacSetting(const NdmCommonCacPolicyIf& p, int32_t direction, int32_t callType, int32_t calls, int32_t bw)
{
    if (!IrmPlatform::testTraceLevelFlag(AUC_LOW))
        return;
    const char* side = !p.m_directional ? "" : direction == 1 ? "incoming, " : "outgoing, ";
    if (p.m_type == 1 && callType == 0)
        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd::updateOnePolicy() : %svoice policy setting usageCalls %d", side, calls);
    else if (p.m_type == 4 && callType == 1)
        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd::updateOnePolicy() : %svideo policy setting BW %d", side, bw);
    else if (p.m_type == 5 && callType == 0)
        IrmPlatform::trace(AUC_LOW,
                           "IrmReqOutgoingOfferUpd::updateOnePolicy() : %svoice|video policy callType Voice setting "
                           "usageCalls %d",
                           side, calls);
    else if (p.m_type == 5 && callType == 1)
        IrmPlatform::trace(AUC_LOW,
                           "IrmReqOutgoingOfferUpd::updateOnePolicy() : %svoice|video policy callType Video setting BW %d",
                           side, bw);
}
} // namespace

int IrmReqOutgoingOfferUpd::updateOnePolicy(NdmClient& client, bool newMedia)
{
    // After a fall-back to audio the walk ends and starts again from the
    // beginning.
    for (;;)
    {
        IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqOutgoingOfferUpd::updateOnePolicy()");
        bool again = false;
        const int rc = walkOnePolicy(client, newMedia, again);
        IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqOutgoingOfferUpd::updateOnePolicy()");
        if (!again)
            return rc;
    }
}

int IrmReqOutgoingOfferUpd::walkOnePolicy(NdmClient& client, bool newMedia, bool& again)
{
    m_degradedInWalk = false;
    m_respCode = 0;
    m_replyCode = 0;
    std::fill(std::begin(m_notAffectedPolicies), std::end(m_notAffectedPolicies), 0);
    m_offeredPolicyIds.clear();
    m_changedPolicyIds.clear();
    int notAffected = 0;
    for (int level = 0; level < m_numLevels; ++level)
    {
        bool levelFits = true;
        int32_t last = 0;
        // A column whose policies could not be read again after a fall-back
        // to audio leaves the level's answer false: the walk ends after the
        // level unless a later column of it is admitted.
        for (int col = 0; col < 3; ++col)
        {
            NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
            int32_t required = 0;
            if (skipPolicy(p, last, notAffected, required))
                continue;
            long long count = 0;
            // What the call's other legs already hold on the policy.
            const int32_t held = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(p.m_id, m_resvDataA.m_id, 0, count);
            const int32_t delta = newMedia ? required - held : required;
            int32_t calls = p.m_callsUsage + (held > 0 && newMedia ? 0 : 1);
            int32_t bandwidth = p.m_bwUsage + delta;
            // A precedence policy counts voice calls and video bandwidth, in
            // the counters of the call's direction when it is directional.
            const int32_t callType = m_resvDataB.m_callType;
            const bool voice = p.m_asac && (p.m_type == 1 || p.m_type == 5) && callType == 0;
            const bool video = p.m_asac && (p.m_type == 4 || p.m_type == 5) && callType == 1;
            int32_t direction = 0;
            int32_t* callsCounter = &p.m_callsUsage;
            int32_t* bwCounter = &p.m_bwUsage;
            bool counted = true;
            if (p.m_asac)
            {
                const bool fromB = m_resvDataB.m_direction == 1 || m_resvDataB.m_direction == 2;
                direction = fromB ? m_resvDataB.m_direction : m_resvDataA.m_direction;
                IrmPlatform::trace(AUC_LOW, fromB ? "IrmReqOutgoingOfferUpd::updateOnePolicy(), retrieving direction from B side"
                                                  : "IrmReqOutgoingOfferUpd::updateOnePolicy(), retrieving direction from A side");
                IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd::updateOnePolicy(), direction is %d", direction);
                IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd::updateOnePolicy(), ASAC case");
                if (p.m_directional && (direction == 1 || direction == 2))
                {
                    callsCounter = direction == 1 ? &p.m_inCallsUsage : &p.m_outCallsUsage;
                    bwCounter = direction == 1 ? &p.m_inBwUsage : &p.m_outBwUsage;
                }
                else if (p.m_directional)
                {
                    IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd::updateOnePolicy(), directionalization enabled for "
                                                "mlpp but not valid direction in resvDataB (call usage)");
                    counted = false;
                }
                traceAsacDecision(p, direction, callType);
                calls = counted ? *callsCounter + (voice && !(held > 0 && newMedia) ? 1 : 0) : 0;
                bandwidth = counted ? *bwCounter + (video ? delta : 0) : 0;
                // Only a video call's bandwidth counts on a precedence policy.
                if (video)
                    IrmPlatform::trace(AUC_LOW,
                                       !counted ? "IrmReqOutgoingOfferUpd::updateOnePolicy(), directionalization enabled for "
                                                  "mlpp but not valid direction in resvDataB (BW usage)"
                                       : !p.m_directional
                                           ? "IrmReqOutgoingOfferUpd::updateOnePolicy() : increasing BandwidthUsage : deltaBW"
                                       : direction == 1
                                           ? "IrmReqOutgoingOfferUpd::updateOnePolicy() : increasing inBandwidthUsage : deltaBW"
                                           : "IrmReqOutgoingOfferUpd::updateOnePolicy() : increasing outBandwidthUsage : deltaBW");
            }
            m_offeredPolicyIds.push_back(static_cast<uint32_t>(p.m_id));
            if (checkCacPolicyBWAvailability(level, col, calls, bandwidth, direction))
            {
                levelFits = true;
                if (!p.m_asac)
                {
                    p.m_callsUsage = calls;
                    p.m_bwUsage = bandwidth;
                    updateUsageInOMM(p.m_id, calls, bandwidth);
                    m_changedPolicyIds.push_back(p.m_id);
                }
                else if (counted)
                {
                    if (!p.m_directional)
                        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd::updateOnePolicy() : no directionalization");
                    traceAsacSetting(p, direction, callType, calls, bandwidth);
                    const MlppPolicyCounters before = mlppCountersOf(p);
                    if (voice)
                        *callsCounter = calls;
                    if (video)
                        *bwCounter = bandwidth;
                    updateUsageInOMM(p.m_id, voice ? calls : -1, video ? bandwidth : -1);
                    m_changedPolicyIds.push_back(p.m_id);
                    // The other side of the counters follows.
                    mlppSyncDirectionalizationCounters(p, direction, before);
                }
                continue;
            }
            if (m_mlppRequest)
                m_mlppRequiredBw = required;
            if (noRoom(client, level, col, 2, newMedia, static_cast<uint32_t>(p.m_id)))
            {
                again = true;
                return m_replyCode;
            }
            if (m_respCode != 0)
                return m_replyCode;
            levelFits = false;
        }
        if (!levelFits)
            break;
    }
    return m_replyCode;
}

int IrmReqOutgoingOfferUpd::updateMultipleCalls(NdmClient& client)
{
    for (;;)
    {
        IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqOutgoingOfferUpd::updateMultipleCalls()");
        bool again = false;
        const int rc = walkMultipleCalls(client, again);
        IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqOutgoingOfferUpd::updateMultipleCalls()");
        if (!again)
            return rc;
    }
}

int IrmReqOutgoingOfferUpd::walkMultipleCalls(NdmClient& client, bool& again)
{
    m_degradedInWalk = false;
    m_respCode = 0;
    m_replyCode = 0;
    std::fill(std::begin(m_notAffectedPolicies), std::end(m_notAffectedPolicies), 0);
    m_offeredPolicyIds.clear();
    m_changedPolicyIds.clear();
    int notAffected = 0;
    for (int level = 0; level < m_numLevels; ++level)
    {
        bool levelFits = true;
        int32_t last = 0;
        for (int col = 0; col < 3; ++col)
        {
            NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
            int32_t required = 0;
            if (skipPolicy(p, last, notAffected, required))
                continue;
            long long countA = 0, countB = 0;
            const int32_t maxA = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(p.m_id, m_resvDataA.m_id,
                                                                                         m_resvDataB.m_id, countA);
            const int32_t maxB = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(p.m_id, m_resvDataB.m_id,
                                                                                         m_resvDataA.m_id, countB);
            IrmPlatform::trace(AUC_LOW, "For PolicyId(%d) RequiredBW[%d], MaxA[%d], MaxB[%d]", p.m_id, required, maxA, maxB);
            int32_t calls = p.m_callsUsage;
            int32_t bandwidth = p.m_bwUsage;
            // The other calls hold enough, yet the level's answer is already
            // false (the policies could not be read again after a fall-back):
            // P is unavailable without a check.
            bool coveredButLevelRefused = false;
            if (countA + countB == 0)
            {
                IrmPlatform::trace(AUC_LOW, "numOtherCallsA & numOtherCallsB equal to zero. Increment usage calls by unity");
                ++calls;
                m_offeredPolicyIds.push_back(static_cast<uint32_t>(p.m_id));
            }
            else if (maxA + maxB >= required)
            {
                // Nothing to charge.
                if (levelFits)
                    continue;
                coveredButLevelRefused = true;
            }
            if (maxA + maxB < required)
            {
                bandwidth = required + p.m_bwUsage - (maxA + maxB);
                IrmPlatform::trace(AUC_LOW, "Required BW > (MaxA + MaxB). Allocate DeltaBW[%d] (Required - (MaxA + MaxB))",
                                   required - (maxA + maxB));
            }
            if (!coveredButLevelRefused && checkCacPolicyBWAvailability(level, col, calls, bandwidth, 0))
            {
                levelFits = true;
                p.m_callsUsage = calls;
                p.m_bwUsage = bandwidth;
                m_changedPolicyIds.push_back(p.m_id);
                continue;
            }
            if (m_mlppRequest)
                m_mlppRequiredBw = required;
            if (noRoom(client, level, col, 3, false, static_cast<uint32_t>(p.m_id)))
            {
                again = true;
                return m_replyCode;
            }
            if (m_respCode != 0)
                return m_replyCode;
            levelFits = false;
        }
        if (!levelFits)
            break;
    }
    return m_replyCode;
}

int IrmReqOutgoingOfferUpd::handleCase(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqOutgoingOfferUpd::handleCase()");
    const int rc = work(client, platform);
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqOutgoingOfferUpd::handleCase()");
    return rc;
}

int IrmReqOutgoingOfferUpd::work(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "###############################  Handling case: %d   ###################################",
                       m_requestKind);
    OMM::CachedTbl::attach(false);
    m_respCode = 0;
    m_replyCode = 0;
    const int64_t idB = m_resvDataReq.m_id;
    // Only the call that made the reservation updates it.
    NdmReservationDataIf stored;
    stored.m_id = idB;
    if (client.getReservationData(stored) != NDM_SUCCESS || stored.m_callIdentity != m_callIdentity)
    {
        m_respCode = stored.m_id != 0 && stored.m_callIdentity != m_callIdentity ? eRmFailure : eRmNoSuchReservation;
        return sendReplyMsg(sendOutgoingOfferUpdReplyMsg, platform, idB);
    }
    int rc = client.getReservationByOline(m_newOline, m_resvDataA);
    if (rc == NDM_NOT_FOUND && m_hasOldOline)
    {
        // The offer brings a new o-line: the incoming leg is found by the
        // earlier one and stored under the new one.
        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd(): Modify O-line in A-side Reservation Data");
        if (client.getReservationByOline(m_oldOline, m_resvDataA) == NDM_SUCCESS)
        {
            m_resvDataA.m_oline = m_newOline;
            rc = modifyTraced(client, NDM_UPD_OLINES, m_resvDataA);
        }
    }
    // An offer of the far end of an outgoing leg (the called party's own
    // re-INVITE, on its way to the caller's leg) carries that leg's o-line,
    // which its answer or offer stored there: that leg is the other side.
    if (rc == NDM_NOT_FOUND && client.getAnyReservationByOline(m_newOline, m_resvDataA) == NDM_SUCCESS &&
        m_resvDataA.m_id != idB)
        rc = NDM_SUCCESS;
    if (rc == NDM_SUCCESS && m_resvDataA.m_callIdentity != m_callIdentity)
        rc = NDM_NOT_FOUND;
    if (rc == NDM_SUCCESS)
        traceRetrievedReservation(m_resvDataA, "A");
    if (rc != NDM_SUCCESS)
    {
        // The incoming leg is unknown: only an inactive offer of a user agent
        // whose o-line user name begins with "YOC" (any case) is admitted,
        // with nothing charged; any other offer is answered with the failure.
        m_replyCode = rc;
        if (m_sdp.getSdpSessionMode() == 4 && isYocUser(m_sdp))
            m_replyCode = m_respCode = 0;
        return sendReplyMsg(sendOutgoingOfferUpdReplyMsg, platform, idB);
    }
    m_resvDataB = stored;
    NdmReservationDataIf flag = m_resvDataB;
    flag.m_sentInactive = m_resvDataReq.m_sentInactive;
    m_replyCode = modifyTraced(client, NDM_UPD_SENT_INACTIVE, flag);
    m_resvDataB.m_sentInactive = flag.m_sentInactive;
    updateReservationFlags();
    m_resvFlags = static_cast<uint8_t>(m_resvFlags & ~RM_RESV_MS_VIDEO_ANNOUNCE);
    std::vector<RDAL::sCacCallData> calls;
    RDAL::RdalPolicyDataModifier::getCallDataCount(idB, &calls);
    const auto pair = std::find_if(calls.begin(), calls.end(), [&](const RDAL::sCacCallData& c) {
        return (c.m_resIdA == m_resvDataA.m_id && c.m_resIdB == idB) || (c.m_resIdB == m_resvDataA.m_id && c.m_resIdA == idB);
    });
    const bool joined = pair != calls.end();
    int32_t streams = 0;
    auto countStreams = [&] {
        std::vector<mediaStruct> media;
        m_sdp.getMedia(media);
        return m_sdp.getMediaType() == SDP_MEDIA_BIT_VIDEO
                   ? static_cast<int32_t>(std::count_if(media.begin(), media.end(), [](const mediaStruct& m) { return m.mediaType == 2; }))
                   : 0;
    };
    if (m_replyCode == 0 && joined)
    {
        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd(): There are call-data associated between A-B");
        // What the call holds is its call data: a new medium is charged.
        std::copy(std::begin(pair->m_bw), std::end(pair->m_bw), std::begin(m_resvDataB.m_bw));
        m_resvDataB.m_resIdA = pair->m_resIdA;
        m_resvDataB.m_resIdB = pair->m_resIdB;
        if (m_resvDataA.m_groupId != m_resvDataB.m_groupId)
        {
            bool newMedia = checkNewMedia();
            if ((m_replyCode = retrievePolicies_AB(client)) == 0)
            {
                cSdpNegotiator kept;
                kept.setObject(m_sdp);
                modifySDPCodecs(m_maxH264Profile, m_maxVideoCodecBW, m_resvFlags & RM_RESV_OVERRIDE_CODEC_RESTRICTION, 19);
                // Only a video-only offer has its video streams counted.
                if (m_sdp.getMediaType() == SDP_MEDIA_BIT_VIDEO)
                {
                    streams = countStreams();
                    IrmPlatform::trace(AUC_LOW, "SDP Video streams number [Renegotiated=%d, Stored=%d]", streams,
                                       m_resvDataB.m_videoStreams);
                    newMedia = newMedia || m_resvDataB.m_videoStreams < streams;
                }
                // A further audio stream is new media too: the offer's
                // voice above what the call holds.
                if (activeAudioStreams(m_sdp) > 1 && m_resvDataReq.m_bw[0] > m_resvDataB.m_bw[0])
                {
                    IrmPlatform::trace(AUC_LOW, "checkNewMedia(): New audio stream introduced, new bandwidth used: %d",
                                       m_resvDataReq.m_bw[0]);
                    newMedia = true;
                }
                if (m_respCode == eRmNoAllowedCodec)
                {
                    m_sdpModified = false;
                    m_sdp.setObject(kept);
                    m_respCode = 0;
                }
                if (!m_resvDataB.m_sentInactive && newMedia)
                {
                    IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd(): NewMediaIntroduced=%d", 1);
                    m_replyCode = reserveBWOutgoingOfferUpd(client, true);
                    // The new media are only checked here: the answer to this
                    // offer moves the call's charge from what the call data
                    // hold to what was answered, so a medium the far end
                    // refuses is never charged.
                    if (m_replyCode == 0 && m_respCode != eRmInsufficientResources && m_respCode != eRmNoVideoRoom &&
                        !m_offeredPolicyIds.empty())
                    {
                        OMM::ommIncCACCounters(m_offeredPolicyIds, 1, 0, -1, -1, -1);
                        updateOfferedBlockedInOMM(m_offeredPolicyIds, 1, 0, m_resvDataB.m_callType);
                        m_offeredPolicyIds.clear();
                    }
                }
            }
        }
        // Whatever the policies gave, the call is marked active and its
        // stream count stored; the answer carries the last write's result
        // (a refusal reaches it through the response code).
        m_resvDataB.m_resIdA = m_resvDataA.m_id;
        m_resvDataB.m_resIdB = idB;
        m_replyCode = modifyCallDataSetActive(client);
        NdmReservationDataIf v = m_resvDataB;
        v.m_videoStreams = streams;
        m_replyCode = modifyTraced(client, NDM_UPD_VIDEO_STREAMS, v);
    }
    else if (m_replyCode == 0 && m_resvDataA.m_groupId == m_resvDataB.m_groupId)
    {
        m_resvDataB.m_resIdA = m_resvDataA.m_id;
        m_resvDataB.m_resIdB = idB;
        m_replyCode = modifyCallDataSetActive(client);
        m_replyCode = modifyReservationFlags(client, m_resvDataA);
        m_replyCode = modifyReservationFlags(client, m_resvDataB);
    }
    else if (m_replyCode == 0)
    {
        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd(): There are no call-data associated between A-B");
        if ((m_replyCode = retrievePolicies_AB(client)) == 0)
        {
            modifySDPCodecs(m_maxH264Profile, m_maxVideoCodecBW, m_resvFlags & RM_RESV_OVERRIDE_CODEC_RESTRICTION, 19);
            if (m_respCode != eRmNoAllowedCodec && !m_resvDataB.m_sentInactive)
            {
                m_replyCode = reserveBWOutgoingOfferUpd(client, false);
                if (m_replyCode == 0 && m_respCode != eRmInsufficientResources && m_respCode != eRmNoVideoRoom)
                {
                    if ((m_replyCode = modifyPolicies_AB(client, platform)) == 0)
                    {
                        makeCallDataObject_AB(true);
                        m_replyCode = createCallDataCaught(client);
                        if (m_replyCode == 0 && !m_offeredPolicyIds.empty())
                        {
                            // The new pairing counts as an offered call.
                            OMM::CachedTbl::attach(false);
                            OMM::ommIncCACCounters(m_offeredPolicyIds, 1, 0, -1, -1, -1);
                            updateOfferedBlockedInOMM(m_offeredPolicyIds, 1, 0, m_resvDataB.m_callType);
                            m_offeredPolicyIds.clear();
                        }
                    }
                    // An admitted offer's stream count is kept for the leg,
                    // whether or not its charge could be written.
                    NdmReservationDataIf v = m_resvDataReq;
                    v.m_id = idB;
                    v.m_videoStreams = countStreams();
                    IrmPlatform::trace(AUC_LOW, "Video streams number=%d", v.m_videoStreams);
                    m_replyCode = modifyTraced(client, NDM_UPD_VIDEO_STREAMS, v);
                }
                else if (m_mlppRequest)
                    offerPreemption(client);
            }
            m_replyCode = modifyReservationFlags(client, m_resvDataA);
        }
        // Without call data the late flag is stored for both legs; the
        // answer carries that last write's result.
        m_replyCode = modifyReservationFlags(client, m_resvDataB);
    }
    if (m_mlppRequest)
    {
        // A precedence request's answer always has its precedence part; it
        // lists the calls to pre-empt when there are any.
        m_updateResponse.m_precedencePresent = true;
        m_updateResponse.m_preemption = sRmPreemptionList();
        if (m_respCode == eRmPreemptableCalls)
            for (const sRmPreemptedCall& c : m_preemptedCalls)
            {
                if (m_updateResponse.m_preemption.m_calls.size() >= static_cast<std::size_t>(RM_MAX_PREEMPTIONS))
                    break;
                m_updateResponse.m_preemption.m_calls.push_back(c);
            }
    }
    return sendReplyMsg(sendOutgoingOfferUpdReplyMsg, platform, idB);
}

int IrmReqOutgoingOfferUpd::createCallDataCaught(NdmClient& client)
{
    // A failure to write the call data is answered, not left to the
    // handler's loop, which would send no answer at all.
    try
    {
        return createPairingCallData(client);
    }
    catch (const std::bad_alloc&)
    {
        OpLogReport(__FILE__, __LINE__, 29, 1, 0xF001A, "Shared memory allocation exception in creating Call Data");
        IrmPlatform::traceLog("IrmReqOutgoingOfferUpd::handleCase", AUC_HIGH,
                              "Shared memory allocation exception in creating Call Data");
        return 3;
    }
    catch (...)
    {
        OpLogReport(__FILE__, __LINE__, 29, 1, 0xF001B, "Unknown exception in creating Call data");
        IrmPlatform::traceLog("IrmReqOutgoingOfferUpd::handleCase", AUC_HIGH, "Unknown exception in creating Call data");
        return 1;
    }
}

void IrmReqOutgoingOfferUpd::offerPreemption(NdmClient& client)
{
    IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd::handleCase, BW not available and it is MLPP");
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqOutgoingOfferUpd::mlppFindPreemptingCallData()");
    const bool found = mlppFindPreemptingCallData(m_resvDataB);
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqOutgoingOfferUpd::mlppFindPreemptingCallData()");
    if (!found || !m_mlppCall.m_policyLimit.m_asac)
    {
        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd::handleCase ASAC not enabled for SIP TRUNK policy, leaving "
                                    "current replyCode unchanged");
        return;
    }
    if (m_resvDataB.m_precedence == -1 || m_resvDataB.m_precedence == 0)
        return;
    IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd::handleCase, BW not available, it is mlpp and call is not "
                                "priority, proceeding to preemption algorithm");
    IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferUpd::handleCase, priority is %d", m_resvDataB.m_precedence);
    // The calls are listed, not marked: nothing frees the marks of calls
    // pre-empted for an update (no request continues it with a pre-empting
    // id), so a marked call's own release would only mark it pre-empted and
    // its bandwidth would stay held; unmarked, its release gives it back.
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqOutgoingOfferUpd::getCandidPreemptCalls()");
    getCandidPreemptCalls(client, false);
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqOutgoingOfferUpd::getCandidPreemptCalls()");
}
} // namespace IRMI
