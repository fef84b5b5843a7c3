// The outgoing offer reservation: the admission of a call (IrmRequests.h).
// The A reservation is found by the SDP origin line both legs share and
// must belong to the same call; then endpoint by endpoint the CAC policies
// between A's and B's groups are charged (IrmCharging.cpp), the offer's
// codecs restricted, and B's reservation and the call data made.
#include "IrmConfiguration.h"
#include "IrmModelInstance.h"
#include "IrmRequests.h"

#include "OmmCac.h"
#include "OmmCachedTbl.h"
#include "OpLog.h"
#include "OpTime.h"

#include <algorithm>
#include <cstring>

namespace IRMI
{
// Takes over the endpoint list and leaves the caller's empty. The starting -2 and 0 of the video
// limits are set once per request and not per endpoint; in this class they are handed to
// modifySDPCodecs and later copied into the group record and the reply.
IrmReqOutgoingOfferRes::IrmReqOutgoingOfferRes(const std::string& requester, const NdmReservationDataIf& record,
                                               tEndpointList& endpoints, const cSdpNegotiator& sdp, const int& kind,
                                               const uRmId& sourceId, int32_t modelId)
    : m_endpointInfoList(std::move(endpoints))
{
    endpoints.clear();
    takeRequest(requester, kind, sourceId, modelId);
    m_resvDataReq = record;
    m_sdp.setObject(sdp);
    m_maxH264Profile = -2;
    m_maxVideoCodecBW = 0;
    callDegradationToAudioOnly = false;
}

// Works on m_resvDataB as it stands, so endpointLoop must have zeroed m_groupIdsB and set this
// endpoint's address, domain and DN before the call.
void IrmReqOutgoingOfferRes::retrieveGroupIdsReservationData_B() { findGroupsOf(m_resvDataB, m_groupIdsB, "B"); }

// Stamps the fields that are the same for every B record and hands it to the client. All three
// branches of endpointLoop end up here when an endpoint is admitted. The result overwrites
// m_replyCode, and m_resvDataB.m_id is meaningful to the later steps only after this call.
int IrmReqOutgoingOfferRes::createReservationData_B(NdmClient& client)
{
    if ((m_resvFlags & RM_RESV_LATE) != 0)
    {
        m_resvFlags = static_cast<uint8_t>(m_resvFlags & ~RM_RESV_LATE);
        m_resvDataB.m_flags = static_cast<uint8_t>(m_resvDataB.m_flags & ~RM_RESV_LATE);
    }
    m_resvDataB.m_side = 1;
    m_resvDataB.m_owner = m_procName;
    // This is the identity that handleCase demands of the A record, so both legs carry the same
    // call.
    m_resvDataB.m_callIdentity = m_callIdentity;
    m_replyCode = client.createReservationData(m_resvDataB);
    IrmPlatform::trace(AUC_LOW,
                       "createReservationData_B(): Created Reservation[Id=0x%llx] =: GrpId(%d),IpAddr(%s),SSDN(%s),"
                       "DN(%s),BW[Audio=%d,Fax=%d,Video=%d]",
                       static_cast<unsigned long long>(m_resvDataB.m_id), m_resvDataB.m_groupId,
                       m_resvDataB.m_ip.c_str(), m_resvDataB.m_ssdn.c_str(), m_resvDataB.m_dn.c_str(),
                       m_resvDataB.m_bw[0], m_resvDataB.m_bw[1], m_resvDataB.m_bw[2]);
    return m_replyCode;
}

namespace
{
bool emergencyNetworkDomain(const std::string& domain)
{
    const std::size_t n = std::min<std::size_t>(domain.size(), 10);
    return std::strncmp(domain.c_str(), "EMERGENCY", n) == 0;
}

// A failed entry: no reservation, no group record.
void failedEntry(cEndPointReservation& e)
{
    // Address, domain and representative endpoint are left alone here. endpointLoop fills them in
    // at its append label, and handleCase sets an address itself where it wants one.
    e.m_responseCode = eRmFailure;
    e.m_reservationId = uRmId();
    // An index of -1 says that no SDP in the reply's list belongs to this entry.
    e.setSdpNegotListIndex(-1);
    e.m_maxH264ProfileLevel = -1;
    e.m_maxVideoCodecBw = 0;
    e.setDegradeToAudio(false);
}
} // namespace

// Runs the ordinary endpoint loop with an A record that stands for nobody. Control returns to
// handleCase, which sends the reply.
void IrmReqOutgoingOfferRes::reserveWithoutA(NdmClient& client, IrmPlatform& platform)
{
    // No reservation of the call holds this origin line (the incoming leg
    // reserved nothing, or under another line): each endpoint is admitted
    // against the policies of its own groups, the call's only known side.
    IrmPlatform::trace(AUC_LOW, "Sdp Oline mismatch between the outgoingOfferReserve and the incomingOfferReserve message.");
    // The failed lookup may have touched the record, and endpointLoop can copy context and
    // direction from it into B, so it is emptied first. The id of 0 is the mark by which
    // endpointLoop knows that there is no A leg.
    m_resvDataA.clear();
    m_resvDataA.m_id = 0;
    endpointLoop(client, platform);
}

// Gives each endpoint one reply entry by one of three ways: B shares A's group and no policy is
// charged, B's group was already worked out for an earlier endpoint and that result is reused, or
// the group is new and goes through policies, codecs, bandwidth and reservation. Results are kept
// per group in m_keysetDataMap, which handleCase must have cleared, and m_resvDataA must be
// settled before the call.
void IrmReqOutgoingOfferRes::endpointLoop(NdmClient& client, IrmPlatform& platform)
{
    // Decided by the id alone, since the loop itself writes group ids into m_resvDataA when there
    // is no A leg.
    const bool knownA = m_resvDataA.m_id != 0;
    m_processedPolicyIds.clear();
    int sdpCounter = -1;
    for (const auto& ep : m_endpointInfoList)
    {
        cEndPointReservation& e = m_entry;
        e = cEndPointReservation();
        // m_resvDataB is a member used again for each endpoint. Without the reset, the id, groups
        // or bandwidth of the previous endpoint would show up in this one.
        m_resvDataB.clear();
        std::fill(std::begin(m_groupIdsB), std::end(m_groupIdsB), 0);
        m_resvDataB.m_ip = ep.m_host;
        m_resvDataB.m_ssdn = ep.m_locationDomain;
        m_resvDataB.m_dn = m_resvDataReq.m_dn;
        m_replyCode = 0;
        m_respCode = 0;
        IrmPlatform::trace(AUC_LOW, "Currently looping for ip: %s", ep.m_host.c_str());
        retrieveGroupIdsReservationData_B();
        m_resvDataB.m_flags = m_resvDataReq.m_flags;
        m_resvDataB.m_oline = m_resvDataReq.m_oline;
        // The leg's own engine context when the request names one (a
        // pre-emption releases that leg), else the incoming leg's.
        const NdmReservationDataIf& context = m_resvDataReq.m_ctxType != 0 ? m_resvDataReq : m_resvDataA;
        // Name and type are taken from the same record, so that a context name is never paired
        // with the type of another leg.
        std::memcpy(m_resvDataB.m_ctxName, context.m_ctxName, sizeof m_resvDataB.m_ctxName);
        m_resvDataB.m_ctxType = context.m_ctxType;
        // Without precedence in the request these fields stay as the clear above left them.
        if (m_mlppRequest)
        {
            m_resvDataB.m_precedence = m_resvDataReq.m_precedence;
            m_resvDataB.m_callType = m_resvDataReq.m_callType;
            m_resvDataB.m_callState = m_resvDataReq.m_callState;
            m_resvDataB.m_direction = m_resvDataReq.m_direction != 0 ? m_resvDataReq.m_direction : m_resvDataA.m_direction;
            IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::handleCase, setting direction in resvDataB from %s\n",
                               m_resvDataReq.m_direction != 0 ? "callData" : "resvDataA");
            m_resvDataB.m_startTime = wibTime(nullptr);
            m_resvDataB.m_sourceId = m_resvDataReq.m_sourceId;
            m_resvDataB.m_netDomain = m_resvDataReq.m_netDomain;
            m_resvDataB.m_precDomain = m_resvDataReq.m_precDomain;
        }
        // Without a known A side the call is measured against B's own groups.
        if (!knownA)
        {
            // Repeated for each endpoint, because the groups just found belong to this B only. The
            // A side must be filled before retrievePolicies_AB looks for policies between the two.
            std::copy(std::begin(m_resvDataB.m_groupIds), std::end(m_resvDataB.m_groupIds), std::begin(m_resvDataA.m_groupIds));
            m_resvDataA.m_groupId = -1;
        }
        if (knownA && m_resvDataA.m_groupId == m_resvDataB.m_groupId)
        {
            IrmPlatform::trace(AUC_LOW, "Both sides in the SAME Cac Group");
            bool ok = createReservationData_B(client) == 0;
            if (ok)
            {
                // Both ids can be set only now, as B has no id until it is created, and they must
                // be in place before the call data is set active.
                m_resvDataB.m_resIdA = m_resvDataA.m_id;
                m_resvDataB.m_resIdB = m_resvDataB.m_id;
                ok = modifyCallDataSetActive(client) == 0;
            }
            if (ok)
            {
                e.m_responseCode = eRmOk;
                e.m_reservationId = rmIdOf(static_cast<uint64_t>(m_resvDataB.m_id));
            }
            else
            {
                // Failure can come from the creation or from the step after it. The id tells them
                // apart: it is released only if a reservation was made.
                if (m_resvDataB.m_id != 0)
                    releaseReservation(client, m_resvDataB);
                e.m_responseCode = eRmFailure;
                e.m_reservationId = uRmId();
            }
            e.setSdpNegotListIndex(-1);
            // modifySDPCodecs is not run in this branch, so fixed limits are reported in place of
            // the members it works on.
            e.m_maxH264ProfileLevel = 15;
            e.m_maxVideoCodecBw = 240000000;
            e.setDegradeToAudio(callDegradationToAudioOnly);
        }
        else if (auto it = m_keysetDataMap.find(m_resvDataB.m_groupId); it != m_keysetDataMap.end())
        {
            // The group's policies are charged once per request. Example: of three endpoints in
            // group 7, the first goes through the last branch and calls modifyPolicies_AB; the
            // second and third come here, get a reservation and call data of their own, but charge
            // nothing more. If the first was refused, the others get the same code without a
            // reservation.
            IrmPlatform::trace(AUC_LOW, "Already looped for current Group Id. Return values from previous loop.");
            m_currentKeysetData = it->second.get();
            m_respCode = m_currentKeysetData->respCode;
            bool failed = false;
            if (m_respCode == 0)
            {
                failed = createReservationData_B(client) != 0;
                if (!failed)
                {
                    // The members may hold another group's figures by now. Example: for endpoints
                    // in groups 7, 9 and 7, the third would otherwise build its call data from the
                    // bandwidth and policies of group 9.
                    std::copy(std::begin(m_currentKeysetData->bwUsages), std::end(m_currentKeysetData->bwUsages),
                              std::begin(m_resvDataReq.m_bw));
                    for (int l = 0; l < IRM_LEVELS; ++l)
                        for (int c = 0; c < 3; ++c)
                            m_impactPolicies_AB[l][c] = m_currentKeysetData->policies[l][c];
                    makeCallDataObject_AB(true);
                    if (createCallData_AB(client) != 0)
                    {
                        // A reservation without call data must not stay behind, so it is given
                        // back before the entry is marked as failed.
                        releaseReservation(client, m_resvDataB);
                        failed = true;
                    }
                }
            }
            if (failed)
                failedEntry(e);
            else
            {
                e.m_responseCode = static_cast<eRmResponseCode>(m_respCode);
                e.m_reservationId = m_respCode == 0 ? rmIdOf(static_cast<uint64_t>(m_resvDataB.m_id)) : uRmId();
                e.setSdpNegotListIndex(m_currentKeysetData->sdpIndex);
                e.m_maxH264ProfileLevel = m_currentKeysetData->maxH264Profile;
                e.m_maxVideoCodecBw = m_currentKeysetData->maxVideoCodecBW;
                e.setDegradeToAudio(m_currentKeysetData->degToAudio);
            }
        }
        else
        {
            // There is no result for this group yet. The jumps to append below skip the block that
            // stores one, so a technical failure is not remembered and a later endpoint of the
            // same group is tried afresh.
            m_currentKeysetData = nullptr;
            // All three conditions are needed to give up. If some levels were found, or the reply
            // code is 0, the work goes on with what there is, and the reply code is reset below.
            if (retrievePolicies_AB(client) != 0 && m_numLevels == 0 && m_replyCode != 0)
            {
                failedEntry(e);
                goto append;
            }
            m_replyCode = 0;
            if ((m_PolicyTypesFound & (VOICE_POLICY_TYPE | VIDEO_POLICY_TYPE)) != 0)
            {
                // The mask is put together from the policy types found: voice alone gives 0x1,
                // video alone 0x12, both 0x13.
                unsigned mask = ((m_PolicyTypesFound & VOICE_POLICY_TYPE) != 0 ? 1u : 0u) |
                                ((m_PolicyTypesFound & VIDEO_POLICY_TYPE) != 0 ? 0x12u : 0u);
                // When this returns false, the request's bandwidth is worked out from the media of
                // m_sdp as it stands, just as in the case without voice or video policies.
                if (!modifySDPCodecs(m_maxH264Profile, m_maxVideoCodecBW, m_resvFlags, mask))
                {
                    std::vector<mediaStruct> media;
                    m_sdp.getMedia(media);
                    IrmModelInstance::setConnectionInfoMax(m_resvDataReq, m_sdp, media, false, 0, 27);
                }
            }
            else
            {
                std::vector<mediaStruct> media;
                m_sdp.getMedia(media);
                IrmModelInstance::setConnectionInfoMax(m_resvDataReq, m_sdp, media, false, 0, 27);
            }
            IrmPlatform::trace(AUC_LOW, "BW [Voice=%d, Fax=%d, Video=%d]", m_resvDataReq.getBWUsage(1),
                               m_resvDataReq.getBWUsage(2), m_resvDataReq.getBWUsage(4));
            // Stays false unless every step up to the last one succeeds, and only then does the
            // entry get an id. With eRmNoAllowedCodec the whole reservation is skipped, yet the
            // refusal is still stored and reported below.
            bool created = false;
            if (m_respCode != eRmNoAllowedCodec)
            {
                m_replyCode = reserveBWOutgoingOfferReserve(client, platform);
                // Two kinds of bad outcome meet here. A nonzero m_replyCode is a failure and ends
                // in failedEntry; a refusal for lack of room leaves m_replyCode at 0, may look for
                // calls to pre-empt, and is stored for the group with its m_respCode.
                if (m_replyCode != 0 || m_respCode == eRmInsufficientResources || m_respCode == eRmNoVideoRoom)
                {
                    IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::handleCase, BW not available");
                    if (m_mlppRequest && m_replyCode == 0)
                    {
                        IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::handleCase, BW not available....finding "
                                                    "preempting callData");
                        if (mlppFindPreemptingCallData(m_resvDataReq) && m_mlppCall.m_policyLimit.m_asac)
                        {
                            // The precedence policy admits pre-emption: lower
                            // calls are offered, emergency calls whatever theirs.
                            m_reserveResponse.m_asacFlag = 1;
                            // The flag is only ever raised here, so it holds for the remaining
                            // endpoints and for handleCase, which uses it to choose the response
                            // code.
                            m_emergency = m_emergency || emergencyNetworkDomain(m_resvDataB.m_netDomain);
                            IrmPlatform::trace(AUC_LOW, "FRN10635: Emergency Call Request? %s", m_emergency ? "Yes" : "No");
                            // Example: a call with precedence 2 has candidates looked up, while
                            // one with 0 or -1 gets there only if m_emergency is set.
                            if (m_emergency || (m_resvDataB.m_precedence != -1 && m_resvDataB.m_precedence != 0))
                            {
                                IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::handleCase, BW not available, it is "
                                                            "mlpp and call is not priority, proceeding to preemption "
                                                            "algorithm");
                                getCandidPreemptCalls(client);
                            }
                        }
                        else
                            IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingOfferRes::handleCase ASAC not enabled for SIP TRUNK "
                                                        "policy, leaving current replyCode unchanged");
                    }
                    // Tested after the pre-emption step rather than before it, so that a reply
                    // code changed there counts as well.
                    if (m_replyCode != 0)
                    {
                        failedEntry(e);
                        goto append;
                    }
                }
                else
                {
                    // Overrides the call state copied from the request further up, now that the
                    // call is admitted.
                    if (m_mlppRequest)
                        m_resvDataB.m_callState = 0;
                    // The figures must be in B before it is created, since that is the record the
                    // client receives.
                    std::copy(std::begin(m_resvDataReq.m_bw), std::end(m_resvDataReq.m_bw), std::begin(m_resvDataB.m_bw));
                    // Nothing has been created when this fails, so there is no release, unlike the
                    // failures further down.
                    if (createReservationData_B(client) != 0)
                    {
                        failedEntry(e);
                        goto append;
                    }
                    // The charge comes after the creation and before the call data. Each later
                    // step runs only if the one before it succeeded, and all of them share the
                    // single release below.
                    bool ok = modifyPolicies_AB(client, platform) == 0;
                    if (ok)
                    {
                        makeCallDataObject_AB(true);
                        // Without a known A side the call data joins B to itself.
                        if (!knownA)
                            m_resvDataB.m_resIdA = m_resvDataB.m_id;
                        ok = createCallData_AB(client) == 0;
                        // Offered calls are counted only once the call data exists. The list is
                        // emptied afterwards so that the next endpoint does not count the same
                        // policies again.
                        if (ok && !m_offeredPolicyIds.empty())
                        {
                            OMM::CachedTbl::attach(false);
                            OMM::ommIncCACCounters(m_offeredPolicyIds, 1, 0, -1, -1, -1);
                            updateOfferedBlockedInOMM(m_offeredPolicyIds, 1, 0, m_resvDataReq.m_callType);
                            m_offeredPolicyIds.clear();
                        }
                    }
                    if (ok)
                    {
                        std::vector<mediaStruct> media;
                        m_sdp.getMedia(media);
                        // Stays 0 unless the SDP's media type is exactly the video bit. Example:
                        // with that type and media entries of types 1, 2 and 2, the count is 2.
                        int32_t streams = 0;
                        if (m_sdp.getMediaType() == SDP_MEDIA_BIT_VIDEO)
                            streams = static_cast<int32_t>(std::count_if(media.begin(), media.end(),
                                                                         [](const mediaStruct& m) { return m.mediaType == 2; }));
                        IrmPlatform::trace(AUC_LOW, "Video streams number=%d", streams);
                        // The update is sent from a copy, so the stream count is not written into
                        // m_resvDataB itself.
                        NdmReservationDataIf v = m_resvDataB;
                        v.m_videoStreams = streams;
                        ok = modifyTraced(client, NDM_UPD_VIDEO_STREAMS, v) == 0;
                    }
                    if (!ok)
                    {
                        // Reached when charging, call data or the stream update failed. B exists
                        // at this point in every case, so it can be released without testing its
                        // id.
                        releaseReservation(client, m_resvDataB);
                        failedEntry(e);
                        goto append;
                    }
                    created = true;
                }
            }
            {
                // Admissions and refusals are both stored, so that later endpoints of the group
                // get the same answer.
                auto record = std::make_unique<IrmKeysetData>();
                // Only a changed SDP is added to the reply. Endpoints of one group share its index
                // through the stored record, so it is not added again for each of them.
                if (m_sdpModified)
                {
                    ++sdpCounter;
                    record->sdpIndex = m_reserveResponse.addSdp(m_sdp);
                }
                record->maxH264Profile = m_maxH264Profile;
                record->maxVideoCodecBW = m_maxVideoCodecBW;
                record->degToAudio = callDegradationToAudioOnly;
                record->respCode = m_respCode;
                std::copy(std::begin(m_resvDataReq.m_bw), std::end(m_resvDataReq.m_bw), std::begin(record->bwUsages));
                for (int l = 0; l < IRM_LEVELS; ++l)
                    for (int c = 0; c < 3; ++c)
                        record->policies[l][c] = m_impactPolicies_AB[l][c];
                m_currentKeysetData = record.get();
                e.m_responseCode = static_cast<eRmResponseCode>(m_respCode);
                e.m_reservationId = created ? rmIdOf(static_cast<uint64_t>(m_resvDataB.m_id)) : uRmId();
                e.setSdpNegotListIndex(record->sdpIndex);
                e.m_maxH264ProfileLevel = record->maxH264Profile;
                e.m_maxVideoCodecBw = record->maxVideoCodecBW;
                e.setDegradeToAudio(record->degToAudio);
                // This comes last because the move empties the local pointer that the entry is
                // filled from. The object itself stays where it is, so m_currentKeysetData remains
                // valid while the map holds it.
                m_keysetDataMap[m_resvDataB.m_groupId] = std::move(record);
            }
        }
    append:
        // All branches and all jumps arrive here, so even a failed endpoint is listed with its
        // address and domain, in the order of the request.
        e.m_representativeEpId = m_representativeEP;
        e.setEpAddr(m_resvDataB.m_ip);
        e.setLocationDomain(m_resvDataB.m_ssdn);
        m_reserveResponse.addReservation(e);
        // m_respCode starts anew for each endpoint, so after the loop this holds the code of the
        // last one.
        m_reserveResponse.m_responseCode = m_respCode;
        (void)sdpCounter;
    }
}

// Settles which A record applies and then lets endpointLoop do the admission. The order is fixed:
// pre-empted calls are released, A is looked up, its call identity is checked, its flags are
// updated, and only then are endpoints handled. The refusals along the way fill the response
// themselves, and all paths join at the single reply at the end.
int IrmReqOutgoingOfferRes::handleCase(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqOutgoingOfferRes::handleCase");
    IrmPlatform::trace(AUC_LOW, "############################### Handling case: %d   ###################################",
                       m_requestKind);
    // Stored group results hold for one request only, as usage may differ by the next.
    m_keysetDataMap.clear();
    m_resvDataA.m_id = 0;
    int rc = NDM_SUCCESS;
    IrmPlatform::trace(AUC_LOW, "preemptingID (applicable when mlpp preempting call continues) is %lld",
                       static_cast<long long>(m_resvDataReq.m_preemptingId));
    if (m_resvDataReq.m_preemptingId != 0)
    {
        // The call continues after it pre-empted others: the calls it
        // pre-empted go first, also when its own A leg is gone meanwhile.
        const int released = mlppReleasePreempted(client, platform);
        // These two results end the request before the lookup; with any other the call goes on.
        if (released == 2 || released == RDAL::RDAL_NOT_FOUND)
            rc = NDM_FAILURE;
    }
    if (rc == NDM_SUCCESS)
    {
        rc = client.getReservationByOline(m_resvDataReq.m_oline, m_resvDataA);
        traceRetrievedReservation(m_resvDataA, "A");
    }
    // A missing A leg is tested before the general error, because it still leads to an admission,
    // whereas any other error refuses the request.
    if (rc == NDM_NOT_FOUND)
        reserveWithoutA(client, platform);
    else if (rc != 0)
    {
        m_respCode = eRmFailure;
        cEndPointReservation e;
        failedEntry(e);
        // One entry stands for the whole request here, so it carries a neutral address rather than
        // that of an endpoint.
        e.setEpAddr("0.0.0.0");
        m_reserveResponse.addReservation(e);
    }
    else if (m_resvDataA.m_callIdentity != m_callIdentity)
    {
        // The origin line is reserved by another call: a forged or colliding
        // line must neither join nor charge that call.
        IrmPlatform::trace(AUC_HIGH, "IrmReqOutgoingOfferRes::handleCase: origin line reserved by another call, refused");
        m_respCode = eRmNoReservation;
        for (const auto& ep : m_endpointInfoList)
        {
            cEndPointReservation e;
            e.m_responseCode = eRmNoReservation;
            e.setEpAddr(ep.m_host);
            e.setLocationDomain(ep.m_locationDomain);
            m_reserveResponse.addReservation(e);
        }
    }
    else
    {
        updateReservationFlags();
        // A must carry the current flags before any endpoint is admitted against it. If the update
        // fails, no endpoint is tried.
        if (modifyReservationFlags(client, m_resvDataA) != 0)
        {
            m_respCode = eRmFailure;
            cEndPointReservation e;
            failedEntry(e);
            m_reserveResponse.addReservation(e);
        }
        else
            endpointLoop(client, platform);
        // Sits inside this branch, so a reply without a matching A reservation gets no precedence
        // part.
        if (m_mlppRequest)
        {
            // Must come before the tests below, which accept either code. Other codes, such as a
            // plain refusal, are not changed by the emergency flag.
            if (m_emergency && m_respCode == eRmPreemptableCalls)
            {
                m_respCode = eRmPreemptableCallsEmergency;
                IrmPlatform::trace(AUC_LOW, "FRN10635: It's an Emergency Call, set responseCode=%d", m_respCode);
            }
            m_reserveResponse.m_precedencePresent = true;
            if (m_respCode == eRmPreemptableCalls || m_respCode == eRmPreemptableCallsEmergency)
                IrmPlatform::trace(AUC_LOW, "setting mlpp reserve response msg");
            // The list of calls is sent only with the two codes that offer pre-emption.
            if (m_respCode == eRmPreemptableCalls || m_respCode == eRmPreemptableCallsEmergency)
                m_reserveResponse.m_preemption.m_calls = m_preemptedCalls;
            // Admitted, refused or pre-empting: the part names the call's A
            // reservation.
            m_reserveResponse.m_preemption.m_preemptingReservation = m_resvDataA.m_id;
        }
    }
    // Written again because the emergency code is chosen after endpointLoop has set this field,
    // and because the paths that never enter the loop have not set it at all.
    m_reserveResponse.m_responseCode = m_respCode;
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqOutgoingOfferRes::handleCase");
    return sendReplyMsg(sendOutgoingOfferResReplyMsg, platform, 0);
}
} // namespace IRMI
