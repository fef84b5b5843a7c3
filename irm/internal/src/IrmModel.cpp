// The request model's records, call data and answers (IrmModel.h).
#include "IrmModel.h"

#include "IrmConfiguration.h"
#include "RdalCac.h"

#include "OpLog.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace IRMI
{
// The names are string literals, so a caller may keep the pointer. A value outside the eight
// listed types falls to the error name, so the result is never null and can go straight into a %s
// trace, as sendReplyMsg does.
const char* IrmModel::irmReplyMsgTypeToStr(int32_t type)
{
    switch (type)
    {
    case sendIncomingOfferResReplyMsg: return "sendIncomingOfferResReplyMsg";
    case sendOutgoingOfferResReplyMsg: return "sendOutgoingOfferResReplyMsg";
    case sendIncomingOfferUpdReplyMsg: return "sendIncomingOfferUpdReplyMsg";
    case sendOutgoingOfferUpdReplyMsg: return "sendOutgoingOfferUpdReplyMsg";
    case sendIncomingAnsUpdReplyMsg: return "sendIncomingAnsUpdReplyMsg";
    case sendOutgoingAnsUpdReplyMsg: return "sendOutgoingAnsUpdReplyMsg";
    case sendRevertPriorUpdReplyMsg: return "sendRevertPriorUpdReplyMsg";
    case sendReleaseReplyMsg: return "sendReleaseReplyMsg";
    default: return "sendErrorReplyMsg";
    }
}

// Puts the request's fields back to their start values. A field added to the model needs a line
// here too, or its old value outlives a clear. Not all start values are zero: the request kind and
// the representative endpoint start at -1 and the H.264 profile at -2, so 0 is not read as "not
// set" for them.
void IrmModel::clear()
{
    m_procName.clear();
    m_callIdentity.clear();
    m_respCode = 0;
    m_replyCode = 0;
    m_requestKind = -1;
    m_maxH264Profile = -2;
    m_maxVideoCodecBW = 0;
    m_srcId = uRmId();
    m_reqCallId = sRmCallId();
    m_modelId = 0;
    m_sdp.clear();
    m_sdpModified = false;
    m_mlppRequest = false;
    m_resvDataA.clear();
    m_resvDataB.clear();
    m_resvDataReq.clear();
    std::fill(std::begin(m_notAffectedPolicies), std::end(m_notAffectedPolicies), 0);
    std::fill(std::begin(m_groupIdsA), std::end(m_groupIdsA), 0);
    std::fill(std::begin(m_groupIdsB), std::end(m_groupIdsB), 0);
    for (auto& level : m_impactPolicies_AB)
        for (auto& p : level)
            p.clear();
    // With no levels counted, setNoRoomCode and makeCallDataObject_AB make no pass over the policy
    // table until the levels are filled again.
    m_numLevels = 0;
    std::fill(std::begin(m_levelData), std::end(m_levelData), 0);
    m_processedPolicyIds.clear();
    m_offeredPolicyIds.clear();
    m_changedPolicyIds.clear();
    m_PolicyTypesFound = 0;
    m_representativeEP = -1;
    callDegradationToAudioOnly = false;
    m_resvFlags = 0;
    m_codecRestricted = false;
    m_preemptedCalls.clear();
    m_mlppRequiredBw = 0;
}

// Touches neither the client nor the platform and reports 0, the value the other methods here use
// for success.
int IrmModel::handleCase(NdmClient&, IrmPlatform&) { return 0; }

// Chooses the refusal code from state that must already be filled: the requested bandwidth, the
// impacted policies and the number of levels. The general code is set first and replaced only if a
// video policy explains the refusal.
void IrmModel::setNoRoomCode()
{
    m_respCode = eRmInsufficientResources;
    // 4 is the type bit of media kind 2 (1 << 2), which the traces print as Video. A request that
    // uses no video keeps the general code, whatever policies it meets.
    if (m_resvDataReq.getBWUsage(4) == 0)
        return;
    // The loop condition ends the search after the first level that yields the video code. A
    // policy with the blocked-audio option does not count, so a call that meets only such video
    // policies keeps the general code.
    for (int l = 0; l < m_numLevels && m_respCode == eRmInsufficientResources; ++l)
        for (const NdmCommonCacPolicyIf& q : m_impactPolicies_AB[l])
            if (q.m_id != 0 && (q.m_type & VIDEO_POLICY_TYPE) != 0 && (q.m_optionFlag & POLICY_OPTION_VIDEO_BLOCKED_AUDIO) == 0)
                m_respCode = eRmNoVideoRoom;
}

// Returns true when the caller has nothing to check for this policy. On false, required holds the
// bandwidth to check and last the policy's id. The caller must keep last and notAffected from one
// call to the next, since they carry the duplicate test and the fill position. On true, required
// is not to be relied on: the first two exits leave it untouched, the others have set it.
bool IrmModel::skipPolicy(const NdmCommonCacPolicyIf& p, int32_t& last, int& notAffected, int32_t& required)
{
    // Id 0 marks an empty slot of the policy table.
    if (p.m_id == 0)
        return true;
    // Reads the combined flags, so updateReservationFlags must have run for this request. The
    // policy must allow it as well: an announcement call is still checked against a policy without
    // the option.
    if ((m_resvFlags & RM_RESV_MS_ANNOUNCE) != 0 && (p.m_optionFlag & POLICY_OPTION_MS_ALLOW) != 0)
    {
        IrmPlatform::trace(AUC_LOW, "MS CALL: PolicyId(%d) is NOT impacted by current call", p.m_id);
        // The ids noted here reach the call data through makeCallDataObject_AB. The bound protects
        // the array: once IRM_LEVELS ids are noted, a further policy is still skipped but no
        // longer recorded.
        if (notAffected < IRM_LEVELS)
            m_notAffectedPolicies[notAffected++] = p.m_id;
        return true;
    }
    if (p.m_type != 0)
        IrmPlatform::trace(AUC_LOW, "Policy[Id=%d, Type=%s]", p.m_id, policyTypeToStr(p.m_type));
    // The policy's type is a bit mask, so the request is asked for its usage of the media that
    // this policy covers, not for its total.
    required = m_resvDataReq.getBWUsage(p.m_type);
    if (required == 0)
    {
        if (p.m_type != 0)
            IrmPlatform::trace(AUC_LOW, "PolicyId(%d) is NOT impacted by current call", p.m_id);
        return true;
    }
    // Only a repeat of the last policy handed out is caught, not any earlier one. For ids 7, 7, 9
    // the second 7 is skipped; for 7, 9, 7 the last 7 is handed out again if 9 was handed out too.
    if (p.m_id == last)
        return true;
    // Moves only for a policy that is handed out. With 7, 8, 7 where the call does not use 8, last
    // stays 7 and the second 7 is still seen as a repeat.
    last = p.m_id;
    return false;
}

// The record is both key and result: its id must be set before the call. The trace is written
// whatever the reply code, so after a failure its values need not come from the store; callers
// must go by the code.
int IrmModel::retrieveReservation(NdmClient& client, NdmReservationDataIf& record, const char* side)
{
    m_replyCode = client.getReservationData(record);
    traceRetrievedReservation(record, side);
    return m_replyCode;
}

// The ids are cast to unsigned long long because %llx reads exactly that type from the variable
// arguments.
void IrmModel::traceRetrievedReservation(const NdmReservationDataIf& record, const char* side)
{
    IrmPlatform::trace(AUC_LOW,
                       "retrieveReservationData_%s(): Retrieved ResvData[0x%llx] =: GrpId(%d),BW[Audio=%d,Fax=%d,"
                       "Video=%d],ResIdA(0x%llx),ResIdB(0x%llx)",
                       side, static_cast<unsigned long long>(record.m_id), record.m_groupId, record.m_bw[0],
                       record.m_bw[1], record.m_bw[2], static_cast<unsigned long long>(record.m_resIdA),
                       static_cast<unsigned long long>(record.m_resIdB));
}

// The two legs differ only in the record they fill, but share m_replyCode: reading B overwrites
// the code of A, so the result of the first must be tested before the second is read.
int IrmModel::retrieveReservationData_A(NdmClient& client) { return retrieveReservation(client, m_resvDataA, "A"); }
int IrmModel::retrieveReservationData_B(NdmClient& client) { return retrieveReservation(client, m_resvDataB, "B"); }

// Needs the leg's address, number and domain in the record, and writes the group and its hierarchy
// back to it. The array is taken by reference with its size, so an array of another depth does not
// compile. Nothing is returned: a leg without a group is only traced.
void IrmModel::findGroupsOf(NdmReservationDataIf& r, int32_t (&groups)[RDAL::RDAL_MAX_GROUP_DEPTH], const char* side)
{
    // The traces carry the name of the step that tags the leg.
    const char* where = side[0] == 'A' ? "createReservationData_A(): " : "retrieveGroupIdsReservationData_B(): ";
    // The look-up prefers location domains when the setting says so.
    IrmPlatform::trace(AUC_LOW, "%sprioritizeLocationDomains is %d", where, prioritizeLocationDomains ? 1 : 0);
    int32_t group = 0;
    // Non-zero means that no group was found. The record's group, the hierarchy and the
    // representative endpoint then keep the values they had before.
    if (RDAL::RdalPolicyDataModifier::findCACGroupId(prioritizeLocationDomains, r.m_ip, r.m_dn, r.m_ssdn, group) != 0)
    {
        IrmPlatform::trace(AUC_LOW, "%sThere is no Cac Group associated to reservation %s", where, side);
        return;
    }
    r.m_groupId = group;
    // A failed parent look-up does not end the step: the hierarchy is still copied to the record
    // and used for the endpoint. In the trace loop a group id of 0 ends the hierarchy before the
    // full depth.
    if (RDAL::RdalPolicyDataModifier::findParentCACGroups(group, groups) != 0)
        IrmPlatform::trace(AUC_LOW, "%sThere are not Cac Group Parent Ids associated to reservation %s", where, side);
    else
        for (int level = 0; level < RDAL::RDAL_MAX_GROUP_DEPTH && groups[level] != 0; ++level)
            IrmPlatform::trace(AUC_LOW, "Hierarchy level: %d  Group id: %d", level, groups[level]);
    std::copy(std::begin(groups), std::end(groups), std::begin(r.m_groupIds));
    // One endpoint field serves both legs, so a look-up for the second leg can replace what the
    // first one found.
    if (RDAL::RdalPolicyDataModifier::retrieveRepresentativeEP(groups, m_representativeEP) != 0)
        IrmPlatform::trace(AUC_LOW, "%sThere is no representative Endpoint associated to reservation %s", where, side);
}

// Builds the call data inside the record of leg B, so the joined call is kept under B's
// reservation id. It must run before createCallData_AB, which sends that record as it stands. Both
// leg ids must be known by then.
void IrmModel::makeCallDataObject_AB(bool withPolicies)
{
    NdmReservationDataIf& b = m_resvDataB;
    b.m_resIdA = m_resvDataA.m_id;
    b.m_resIdB = b.m_id;
    // Cleared before the early return, so a join without policies names no policy from an earlier
    // fill of the record.
    for (auto& kind : b.m_policyIds)
        std::fill(std::begin(kind), std::end(kind), 0);
    // Call data without policies is only the join of the two legs: it
    // holds no usage that a release would give back.
    if (!withPolicies)
    {
        std::fill(std::begin(b.m_bw), std::end(b.m_bw), 0);
        return;
    }
    // What is charged is the requested bandwidth, which replaces the figure that leg B's record
    // held.
    std::copy(std::begin(m_resvDataReq.m_bw), std::end(m_resvDataReq.m_bw), std::begin(b.m_bw));
    std::copy(std::begin(m_notAffectedPolicies), std::end(m_notAffectedPolicies), std::begin(b.m_notAffected));
    // The call's H.264 level is the offer's as it goes out (after any
    // restriction), for a call that uses video.
    b.m_maxH264Profile = m_resvDataReq.m_bw[2] != 0 ? m_sdp.getParsedData().h264Profile : H264_PROFILE_NONE;
    b.m_maxVideoCodecBw = m_maxVideoCodecBW;
    // Per media kind and level the policy whose type covers the kind, also
    // for a kind the call does not use yet: a medium that a later offer
    // adds is charged by its answer on that policy and given back by the
    // release. A policy of several types is held under each of its kinds.
    for (int level = 0; level < m_numLevels && level < IRM_LEVELS; ++level)
        for (int kind = 0; kind < 3; ++kind)
            for (int col = 0; col < 3; ++col)
            {
                // Kinds 0, 1 and 2 are audio, fax and video, matching the order of m_bw. A policy
                // of type 5 (bits 1 and 4) is thus entered under audio and under video, one of
                // type 2 under fax only.
                const NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
                if (p.m_id != 0 && (p.m_type & (1 << kind)) != 0)
                {
                    b.m_policyIds[kind][level] = p.m_id;
                    // One policy is held per kind and level, so the first column that covers the
                    // kind wins.
                    break;
                }
            }
}

// Takes two writes to the store: the call data is created, then marked active. Leg B's record must
// have been prepared by makeCallDataObject_AB.
int IrmModel::createCallData_AB(NdmClient& client)
{
    m_replyCode = client.modifyReservationData(NDM_UPD_CREATE_CALL_DATA, m_resvDataB);
    IrmPlatform::trace(AUC_LOW,
                       "createCallData_AB(): CallData[Id=0x%llx, (ResIdA=0x%llx - ResIdB=0x%llx)] =: BW[Audio=%d,Fax=%d,"
                       "Video=%d] with ReplyCode(%d)",
                       static_cast<unsigned long long>(m_resvDataB.m_id),
                       static_cast<unsigned long long>(m_resvDataB.m_resIdA),
                       static_cast<unsigned long long>(m_resvDataB.m_resIdB), m_resvDataB.m_bw[0], m_resvDataB.m_bw[1],
                       m_resvDataB.m_bw[2], m_replyCode);
    // Call data that could not be created is not marked active, and the caller sees the code of
    // the create. If the second write fails, its code is returned and the create is not undone
    // here.
    if (m_replyCode != 0)
        return m_replyCode;
    return modifyCallDataSetActive(client);
}

int IrmModel::modifyCallDataSetActive(NdmClient& client)
{
    m_replyCode = client.modifyReservationData(NDM_UPD_CALL_ACTIVE, m_resvDataB);
    IrmPlatform::trace(AUC_LOW, "modifyCallDataSetActive(): SET ActiveCall for ResId(0x%llx) with ReplyCode(%d)",
                       static_cast<unsigned long long>(m_resvDataB.m_id), m_replyCode);
    return m_replyCode;
}

// Unlike its neighbours this leaves m_replyCode alone, so the result exists only in the return
// value. A caller that wants the answer to report a failure must store it itself, since
// sendReplyMsg looks at m_replyCode.
int IrmModel::modifyTraced(NdmClient& client, int32_t flag, const NdmReservationDataIf& r)
{
    const int rc = client.modifyReservationData(flag, r);
    const auto id = static_cast<unsigned long long>(r.m_id);
    switch (flag)
    {
    case NDM_UPD_MODIFY_CALL_DATA:
        IrmPlatform::trace(AUC_LOW,
                           "modifyCallData_B(): Modified CallData for ResvId(0x%llx) ReplyCode(%d) =: ResIdA(0x%llx),"
                           "ResIdB(0x%llx),BW[Audio=%d,Fax=%d,Video=%d]",
                           id, rc, static_cast<unsigned long long>(r.m_resIdA), static_cast<unsigned long long>(r.m_resIdB),
                           r.m_bw[0], r.m_bw[1], r.m_bw[2]);
        break;
    case NDM_UPD_OLINES:
        IrmPlatform::trace(AUC_LOW,
                           "modifySDPOline(): Modified the SDP_OLine for ResvId(0x%llx) ReplyCode(%d) =: NEW OLine(%s), "
                           "NEW Inactive OLine(%s), SDP_Flag(%d)",
                           id, rc, r.m_oline.c_str(), r.m_inactiveOline.c_str(), r.m_sentInactive ? 1 : 0);
        break;
    case NDM_UPD_SENT_INACTIVE:
        IrmPlatform::trace(AUC_LOW,
                           "modifySDPFlag(): Modified the SDP Flag for reservation id: 0x%llx with new sdp flag %d and "
                           "reply code: %d",
                           id, r.m_sentInactive ? 1 : 0, rc);
        break;
    case NDM_UPD_VIDEO_STREAMS:
        IrmPlatform::trace(AUC_LOW,
                           "modifySDPVideoStrmNum(): Modified the Number of vieo streams for reservation id: 0x%llx with "
                           "new video stream number %d and reply code: %d",
                           id, r.m_videoStreams, rc);
        break;
    // An update of another kind has been written to the store all the same; it just has no trace
    // of its own here.
    default:
        break;
    }
    return rc;
}

// Works on the record passed in, not on the model's own legs, so a release can hand in a record it
// has read separately. Both leg ids should be set in it, as the trace names the pair.
int IrmModel::removeCallData_AB(NdmClient& client, const NdmReservationDataIf& record)
{
    m_replyCode = client.modifyReservationData(NDM_UPD_REMOVE_CALL_DATA, record);
    IrmPlatform::trace(AUC_LOW, "removeCallData_AB(): Removed CallData[0x%llx - 0x%llx] with ReplyCode(%d)",
                       static_cast<unsigned long long>(record.m_resIdA), static_cast<unsigned long long>(record.m_resIdB),
                       m_replyCode);
    return m_replyCode;
}

int IrmModel::modifyReservationFlags(NdmClient& client, NdmReservationDataIf& record)
{
    // Once the called leg is admitted, a late reservation is late no more.
    m_replyCode = 0;
    // Applies to outgoing offers alone, and only while the combined flags still say late. In the
    // other cases the result is 0, as if the update had succeeded.
    if ((m_requestKind != IRM_REQ_OUTGOING_OFFER_RES && m_requestKind != IRM_REQ_OUTGOING_OFFER_UPD) ||
        (m_resvFlags & RM_RESV_LATE) == 0)
        return m_replyCode;
    // The complement is computed as an int, hence the cast back to a byte. Calling
    // updateReservationFlags afterwards would bring the bit back if the other leg or the request
    // still carries it.
    m_resvFlags = static_cast<uint8_t>(m_resvFlags & ~RM_RESV_LATE);
    if ((record.m_flags & RM_RESV_LATE) != 0)
    {
        // Cleared in the record before the write, because the record is what is sent. If the write
        // fails, the record and the combined flags stay cleared and only the reply code tells.
        record.m_flags = static_cast<uint8_t>(record.m_flags & ~RM_RESV_LATE);
        m_replyCode = client.modifyReservationData(NDM_UPD_FLAGS, record);
        IrmPlatform::trace(AUC_LOW,
                           "modifyReservationFlags(): Reset the Late Reservation Flag for reservation id: 0x%llx with "
                           "reply code: %d Late",
                           static_cast<unsigned long long>(record.m_id), m_replyCode);
    }
    return m_replyCode;
}

// A flag set on either leg or on the request holds for the whole call. For example 1 on leg A, 2
// on leg B and 4 on the request give 7, traced as emergency, late and announcement. Must be called
// again after one of the three records changes.
uint8_t IrmModel::updateReservationFlags()
{
    m_resvFlags = static_cast<uint8_t>(m_resvDataA.m_flags | m_resvDataB.m_flags | m_resvDataReq.m_flags);
    const unsigned f = m_resvFlags;
    // The last two names are not in bit order: MsVideoAnnounce is bit 6 and
    // OverrideCodecRestriction bit 5, so the arguments must keep 6 before 5.
    IrmPlatform::trace(AUC_LOW,
                       "updateReservationFlags(): FlagFields[Emergency=%d,LateResv=%d,MsAnnounce=%d,MsCalea=%d,MsConf=%d,"
                       "MsVideoAnnounce=%d,OverrideCodecRestriction=%d]",
                       f & 1, (f >> 1) & 1, (f >> 2) & 1, (f >> 3) & 1, (f >> 4) & 1, (f >> 6) & 1, (f >> 5) & 1);
    return m_resvFlags;
}

void IrmModel::traceReservation(NdmClient& client, int64_t id)
{
    // Tested first because the data must be read from the store just for this trace; at higher
    // trace levels that read is saved.
    if (!IrmPlatform::testTraceLevelFlag(AUC_LOW))
        return;
    // A local record is filled, so tracing changes neither the legs nor m_replyCode. A failed read
    // ends silently.
    NdmReservationDataIf r;
    r.m_id = id;
    if (client.getReservationData(r) != NDM_SUCCESS)
        return;
    IrmPlatform::trace(AUC_LOW,
                       "traceReservation(): ResvData[0x%llx] =: GrpId(%d),IpAddr(%s),DN(%s),BW[Audio=%d,Fax=%d,Video=%d],"
                       "Flags(%d),Established(%d),CallState(%d),Precedence(%d),CallType(%d),Direction(%d),"
                       "PreemptingId(0x%llx)",
                       static_cast<unsigned long long>(r.m_id), r.m_groupId, r.m_ip.c_str(), r.m_dn.c_str(), r.m_bw[0],
                       r.m_bw[1], r.m_bw[2], static_cast<int>(r.m_flags), r.m_established ? 1 : 0, r.m_callState,
                       r.m_precedence, r.m_callType, r.m_direction, static_cast<unsigned long long>(r.m_preemptingId));
}

// Only the id of the record is used, and the caller's copy keeps its contents after the removal.
int IrmModel::releaseReservation(NdmClient& client, const NdmReservationDataIf& record)
{
    m_replyCode = client.removeReservationData(record.m_id);
    IrmPlatform::trace(AUC_LOW, "releaseReservation(): Removed ReservationData(0x%llx)",
                       static_cast<unsigned long long>(record.m_id));
    return m_replyCode;
}

// Encodes and sends one answer; false covers both a failed encoding and a failed send, which
// callers cannot tell apart.
bool irmSendAnswer(IrmPlatform& platform, const std::string& to, int32_t type, const cRmResponseBase& answer)
{
    char* buffer = nullptr;
    int length = 0;
    if (!answer.encodeRmMsg(&buffer, length))
        return false;
    // The encoder hands over an array made with new[], which is freed on return whether or not the
    // send succeeded.
    const std::unique_ptr<char[]> owned(buffer);
    return platform.sendMessage(to.c_str(), type, buffer, static_cast<int32_t>(length), false);
}

namespace
{
// The log entry carries the line of this helper, not of the caller, so the answer that failed must
// be found from the surrounding traces.
void notSent(const std::string& to)
{
    OpLogReport(__FILE__, __LINE__, 27, 1, 0xF0014, "VYT MSG Reply is not sent to %s", to.c_str());
    IrmPlatform::traceLog("IrmModel::sendReplyMsg", AUC_HIGH, "VYT MSG Reply is not sent to %s", to.c_str());
}
} // namespace

// Returns 0 only when the answer was handed over, and 2 for all other outcomes. The reservationId
// argument matters for update answers only; reserve and release answers carry the ids in their own
// entries, which must be filled before.
int IrmModel::sendReplyMsg(irmReplyMsgType type, IrmPlatform& platform, long long reservationId)
{
    const char* name = irmReplyMsgTypeToStr(type);
    switch (type)
    {
    case sendIncomingOfferResReplyMsg:
    case sendOutgoingOfferResReplyMsg:
    {
        cReserveResourceResponse& a = m_reserveResponse;
        a.m_modelId = m_modelId;
        a.m_sourceId = m_srcId;
        a.m_callId = m_reqCallId;
        // Only the outgoing offer takes its code from the model. For an incoming offer the answer
        // keeps the code it already holds.
        if (type == sendOutgoingOfferResReplyMsg)
            a.m_responseCode = m_respCode;
        const int64_t timeout = irmParam("Quv/Main/ResourceMgmtTimeout");
        const int64_t elapsed = platform.getElapsedTimeBeforeSend();
        const bool valid = a.validateRmMsg();
        bool sent = false;
        // The setting times 2000 is the limit, in the unit of the elapsed time. With a setting of
        // 5, an answer at 9999 is still sent and one at 10000 is late.
        if (valid && elapsed < timeout * 2000)
        {
            sent = irmSendAnswer(platform, m_procName, SRS_RM_RESERVE_RESOURCE_RESPONSE, a);
            if (sent)
            {
                for (int i = 0; i < a.getReservationCount(); ++i)
                {
                    const cEndPointReservation& e = a.getReservation(i);
                    IrmPlatform::trace(AUC_LOW, "%s():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResvId=0x%llx, RespCode=0x%x",
                                       name, m_procName.c_str(), static_cast<unsigned long long>(m_srcId.m_word[0]),
                                       static_cast<unsigned>(m_modelId),
                                       static_cast<unsigned long long>(e.m_reservationId.m_word[0]),
                                       static_cast<unsigned>(e.m_responseCode));
                    IrmPlatform::trace(AUC_LOW,
                                       "IrmModel::sendReplyMsg():[RespCode=%d, ResvId=0x%llx]=:IpAddr(%s),SSDN(%s),rEP(%d),"
                                       "DegToAudio(%d),H264Prof(%d),maxVideoCodecBW(%d)",
                                       static_cast<int>(e.m_responseCode),
                                       static_cast<unsigned long long>(e.m_reservationId.m_word[0]),
                                       e.getEpAddr().c_str(), e.getLocationDomain().c_str(), e.m_representativeEpId,
                                       e.degradeToAudio() ? 1 : 0, e.m_maxH264ProfileLevel, e.m_maxVideoCodecBw);
                }
                return 0;
            }
        }
        // An answer that does not validate or encode is neither sent nor
        // released: the requester gets the error answer, the audit frees
        // what stays reserved.
        if (!valid)
            break;
        // A late answer, or one that could not be sent: the requester goes
        // on without it, so what it would have reserved is released at once.
        cReleaseResourceRequest release;
        // Each reservation in the answer is put in the release, whatever its own response code.
        for (int i = 0; i < a.getReservationCount(); ++i)
            release.addReservationId(a.getReservation(i).m_reservationId);
        const std::vector<unsigned char> bytes = encodeRmRequest(release);
        // The release is queued as an ordinary request to the process the platform names, not
        // carried out here. An empty encoding counts as a failure and is not sent.
        const bool released = !bytes.empty() && platform.sendMessage(platform.getProcess(), SRS_RM_RELEASE_RESOURCE_REQUEST,
                                                                      bytes.data(), static_cast<int32_t>(bytes.size()), false);
        if (!released)
            IrmPlatform::trace(AUC_LOW, "IrmModel::sendReplyMsg(): Timedout Request to be released, failed");
        else
        {
            IrmPlatform::trace(AUC_LOW, "IrmModel::sendReplyMsg(): Processing Timeout, Releasing Reservation...Elapsed time: %lld",
                               static_cast<long long>(elapsed));
            IrmPlatform::trace(AUC_LOW, "%s():[Proc=%s, SrcId=0x%llx, ModelId=0x%x]", name, m_procName.c_str(),
                               static_cast<unsigned long long>(m_srcId.m_word[0]), static_cast<unsigned>(m_modelId));
        }
        // Logged only when the answer was in time and the send failed. A late answer was never
        // tried, so it leaves just the timeout traces.
        if (elapsed < timeout * 2000 && !sent)
            notSent(m_procName);
        break;
    }
    case sendIncomingOfferUpdReplyMsg:
    case sendOutgoingOfferUpdReplyMsg:
    case sendIncomingAnsUpdReplyMsg:
    case sendOutgoingAnsUpdReplyMsg:
    case sendRevertPriorUpdReplyMsg:
    {
        int32_t code = m_respCode;
        // A store failure becomes visible to the requester only if no response code was chosen
        // before: codes 0 and 5 in m_respCode and m_replyCode give eRmFailure, while a refusal
        // already set is kept. The model's own code is changed too, so later readers see what was
        // answered.
        if (code == 0 && m_replyCode != 0)
            code = m_respCode = eRmFailure;
        cUpdateResourceResponse& a = m_updateResponse;
        a.m_responseCode = code;
        a.m_reservationId = rmIdOf(static_cast<uint64_t>(reservationId));
        a.m_sourceId = m_srcId;
        a.m_callId = m_reqCallId;
        a.m_maxH264Profile = m_maxH264Profile;
        a.m_maxVideoCodecBw = m_maxVideoCodecBW;
        a.m_flags = callDegradationToAudioOnly ? RM_UPDATE_FLAG_DEGRADE_TO_AUDIO : 0;
        // The negotiated description goes back only with an outgoing offer, and only if it was
        // changed; otherwise the requester gets no new one.
        if (type == sendOutgoingOfferUpdReplyMsg && m_sdpModified)
            a.setSdpNegotObj(&m_sdp);
        a.m_modelId = m_modelId;
        // An answer that does not validate skips the log entry of notSent and goes straight to the
        // error trace at the end.
        if (a.validateRmMsg())
        {
            if (irmSendAnswer(platform, m_procName, SRS_RM_UPDATE_RESOURCE_RESPONSE, a))
            {
                IrmPlatform::trace(AUC_LOW, "%s():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResvId=0x%llx, RespCode=0x%x]", name,
                                   m_procName.c_str(), static_cast<unsigned long long>(m_srcId.m_word[0]),
                                   static_cast<unsigned>(m_modelId), static_cast<unsigned long long>(reservationId),
                                   static_cast<unsigned>(code));
                IrmPlatform::trace(AUC_LOW,
                                   "IrmModel::sendReplyMsg():[RespCode=%d, ResvId=0x%llx]=:DegToAudio(%d),H264Prof(%d),"
                                   "maxVideoCodecBW(%d)",
                                   static_cast<int>(code), static_cast<unsigned long long>(reservationId),
                                   callDegradationToAudioOnly ? 1 : 0, static_cast<int>(m_maxH264Profile),
                                   static_cast<int>(m_maxVideoCodecBW));
                return 0;
            }
            notSent(m_procName);
        }
        break;
    }
    case sendReleaseReplyMsg:
    {
        cReleaseResourceResponse& a = m_releaseResponse;
        a.m_modelId = m_modelId;
        a.m_sourceId = m_srcId;
        a.m_callId = m_reqCallId;
        // Unlike the other answers this one is sent without a validation step, so encoding is the
        // only check before it goes out.
        if (irmSendAnswer(platform, m_procName, SRS_RM_RELEASE_RESOURCE_RESPONSE, a))
        {
            for (int i = 0; i < a.getCount(); ++i)
                IrmPlatform::trace(AUC_LOW, "%s():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResvId=0x%llx, RespCode=0x%x]",
                                   name, m_procName.c_str(), static_cast<unsigned long long>(m_srcId.m_word[0]),
                                   static_cast<unsigned>(m_modelId),
                                   static_cast<unsigned long long>(a.getEntry(i).m_reservationId.m_word[0]),
                                   static_cast<unsigned>(a.getEntry(i).m_responseCode));
            return 0;
        }
        notSent(m_procName);
        break;
    }
    default: break;
    }
    // All failed branches and unknown types end here. This step only traces and sends nothing
    // itself; the result 2 is what tells the caller that no answer went out.
    IrmPlatform::trace(AUC_LOW, "%s():[Proc=%s, SrcId=0x%llx, ModelId=0x%x]", "sendErrorReplyMsg", m_procName.c_str(),
                       static_cast<unsigned long long>(m_srcId.m_word[0]), static_cast<unsigned>(m_modelId));
    return 2;
}
} // namespace IRMI
