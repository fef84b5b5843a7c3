// The working object of one bandwidth-manager request. The factory
// (IrmModelInstance.h) makes one per request, the handler runs handleCase
// and deletes it; the lasting state (reservation records, call data, policy
// usages) lives in the data manager (NdmClient, NdmCac.h).
//
// A call is joined by call data held for the B leg: ResIdA (the A leg's
// reservation) and ResIdB (its own). Policies are found per level (0..7)
// and column (0 audio, 1 fax, 2 video) between the CAC groups of A and B.
#pragma once

#include "IrmApi.h"
#include "IrmPlatform.h"
#include "NdmCac.h"
#include "NdmClient.h"
#include "RmRequests.h"
#include "RmReservation.h"
#include "cSdpNegotiator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace IRMI
{
// Request kinds.
enum eIrmRequestKind : int32_t
{
    IRM_REQ_INCOMING_OFFER_RES = 0,
    IRM_REQ_OUTGOING_OFFER_RES = 1,
    IRM_REQ_INCOMING_ANSWER_UPD = 2,
    IRM_REQ_OUTGOING_ANSWER_UPD = 3,
    IRM_REQ_INCOMING_OFFER_UPD = 4,
    IRM_REQ_OUTGOING_OFFER_UPD = 5,
    IRM_REQ_RELEASE_CALL = 6,
    IRM_REQ_REVERT_PRIOR_UPD = 7,
    IRM_REQ_INCOMING_PRECEDENCE_UPD = 8,
    IRM_REQ_OUTGOING_PRECEDENCE_UPD = 9,
};

// Policy types (bits), option flags and limit types.
constexpr int32_t VOICE_POLICY_TYPE = 1;
constexpr int32_t FAX_POLICY_TYPE = 2;
constexpr int32_t VIDEO_POLICY_TYPE = 4;
constexpr int32_t POLICY_OPTION_MS_ALLOW = 1;
constexpr int32_t POLICY_OPTION_ANSWERED_CALLS = 2;
constexpr int32_t POLICY_OPTION_VIDEO_BLOCKED_AUDIO = 4;
constexpr int32_t POLICY_LIMIT_BW = 1;
constexpr int32_t POLICY_LIMIT_CALLS = 2;
constexpr int32_t POLICY_LIMIT_BOTH = 3;

constexpr int IRM_LEVELS = RDAL::RDAL_MAX_LEVELS;

const char* policyTypeToStr(int32_t type);
const char* policyOptionFlagToStr(int32_t flag);
const char* policyLimitTypeToStr(int32_t type);

// Encodes an answer and sends it to a process: true when taken.
bool irmSendAnswer(IrmPlatform& platform, const std::string& to, int32_t type, const cRmResponseBase& answer);

class IrmModel
{
public:
    // Answer types of sendReplyMsg.
    enum irmReplyMsgType : int32_t
    {
        sendIncomingOfferResReplyMsg = 1,
        sendOutgoingOfferResReplyMsg = 2,
        sendIncomingOfferUpdReplyMsg = 3,
        sendOutgoingOfferUpdReplyMsg = 4,
        sendIncomingAnsUpdReplyMsg = 5,
        sendOutgoingAnsUpdReplyMsg = 6,
        sendRevertPriorUpdReplyMsg = 7,
        sendReleaseReplyMsg = 8,
    };
    static const char* irmReplyMsgTypeToStr(int32_t type);

    IrmModel() { clear(); }
    virtual ~IrmModel() = default;
    void clear();
    virtual int handleCase(NdmClient& client, IrmPlatform& platform);

    // Reservation records and call data (the data-manager result, 0 ok).
    int retrieveReservationData_A(NdmClient& client);
    int retrieveReservationData_B(NdmClient& client);
    // The CAC group of the record's endpoint and its ancestors, level 0
    // first, with the representative endpoint of the groups; nothing found
    // leaves the record without a group. side names the leg in traces.
    void findGroupsOf(NdmReservationDataIf& record, int32_t (&groups)[RDAL::RDAL_MAX_GROUP_DEPTH], const char* side);
    // The call data of the pair in m_resvDataB (links, usages, policies).
    void makeCallDataObject_AB(bool withPolicies);
    int createCallData_AB(NdmClient& client);
    int modifyCallDataSetActive(NdmClient& client);
    int removeCallData_AB(NdmClient& client, const NdmReservationDataIf& record);
    // Writes a record's call data (NDM_UPD_MODIFY_CALL_DATA), origin lines,
    // inactive-SDP flag or number of video streams, and traces the change.
    static int modifyTraced(NdmClient& client, int32_t flag, const NdmReservationDataIf& record);
    // Clears the late-reservation flag of the record.
    int modifyReservationFlags(NdmClient& client, NdmReservationDataIf& record);
    uint8_t updateReservationFlags();
    int releaseReservation(NdmClient& client, const NdmReservationDataIf& record);
    // Traces a reservation record as the node database holds it (nothing
    // when it holds none).
    static void traceReservation(NdmClient& client, int64_t id);
    // The call's engine context a reservation keeps, for the audit of
    // reservations whose call is gone. A new record takes the request's
    // call id when its precedence data named none (type 0: the call has
    // none yet, as an incoming leg reserved before the engine took the
    // call). An update naming one gives it to the reservation, when of the
    // update's call and naming none or another: the data-manager result,
    // 0 when nothing was to be written.
    static void takeCallContext(NdmReservationDataIf& record, const sRmCallId& context);
    int keepCallContext(NdmClient& client, int64_t reservation);

    // Policies of the call (IrmPolicy.cpp).
    int retrievePolicies_AB(NdmClient& client);
    NdmCommonCacPolicyIf retrievePolicy(NdmClient& client, int32_t id);
    bool policiesAllowAnsweredCalls(int column) const;
    bool checkLateReservationCriteriaMet() const;
    bool checkReservationFlags(int level, int column) const;
    bool checkCacPolicyBWAvailability(int level, int column, int32_t calls, int32_t bandwidth, int32_t direction) const;
    int modifyPolicies_AB(NdmClient& client, IrmPlatform& platform);
    int checkPolicyThresholds(NdmCommonCacPolicyIf& policy, int32_t& updateFlags, IrmPlatform& platform);
    void updateUsageInOMM(int32_t policyId, int32_t calls, int32_t bandwidth);
    void updateOfferedBlockedInOMM(const std::vector<uint32_t>& ids, int offered, int blocked, int32_t callType);

    // Codec restriction (IrmCodec.cpp).
    bool modifySDPCodecs(int32_t& maxH264Level, int32_t& maxVideoCodecBw, uint8_t exemption, unsigned mediaMask);
    bool mutate(int level, int column, int legState, bool flag);

    // Pre-emption (IrmPreemption.cpp). The precedence state of the call
    // from its outgoing leg's data (the request's for a reserve, the stored
    // leg's for an update) and its group's precedence policy; false when it
    // cannot be found (the call is not pre-empting anything then).
    bool mlppFindPreemptingCallData(const NdmReservationDataIf& outgoing);
    // Chooses lower-precedence calls of the group to pre-empt (set-up
    // before active, older first, emergency calls never, at most 20),
    // marks them and sets response code 7 when there are any.
    // mark false: the calls are only listed, their records left as they
    // are (their own release then gives back what they hold).
    int getCandidPreemptCalls(NdmClient& client, bool mark = true);
    // A call that pre-empted others continues: what the pre-empted calls
    // held is given back (0; 2 or 854 when the continuation fails).
    int mlppReleasePreempted(NdmClient& client, IrmPlatform& platform);
    int mlppUpdateCallState(NdmClient& client, int64_t reservationId, int32_t state);
    // The six usage counters of a policy: totals, incoming, outgoing.
    struct MlppPolicyCounters
    {
        int32_t m_calls = 0, m_bw = 0, m_inCalls = 0, m_inBw = 0, m_outCalls = 0, m_outBw = 0;
    };
    static MlppPolicyCounters mlppCountersOf(const NdmCommonCacPolicyIf& p);
    // Makes a precedence policy's totals and directional counters agree
    // again after a charge or a release changed one side since `before`: a
    // change of the totals goes to the counters of the direction (1
    // incoming, 2 outgoing), a change of either direction to the totals.
    static void mlppSyncDirectionalizationCounters(NdmCommonCacPolicyIf& p, int32_t direction,
                                                   const MlppPolicyCounters& before);
    // The precedence state of the call asking for room.
    struct sMlppCall
    {
        int32_t m_rPriority = -1;
        int32_t m_callType = -1;
        int32_t m_callDirection = 0;
        std::string m_precedenceDomain;
        int32_t m_groupId = 0;
        RDAL::sCACPolicyBWLimit m_policyLimit;
    };
    sMlppCall m_mlppCall;

    // The answer of the model's kind; 0 when sent, 2 when not.
    int sendReplyMsg(irmReplyMsgType type, IrmPlatform& platform, long long reservationId);

protected:
    // What every request class takes from its request.
    void takeRequest(const std::string& requester, int kind, const uRmId& sourceId, int32_t modelId)
    {
        m_procName = requester;
        m_requestKind = kind;
        m_srcId = sourceId;
        m_modelId = modelId;
    }
    // The walk of a call's policies skips a policy the media-server call
    // does not load (kept in the not-affected list, at most eight), one the
    // request needs no bandwidth of, and one already worked at this level.
    // required: the request's bandwidth for the policy's types.
    bool skipPolicy(const NdmCommonCacPolicyIf& p, int32_t& last, int& notAffected, int32_t& required);
    // A policy had no room: code 1, or 6 when the call asks for video and a
    // video policy it crosses lets no video call fall back to audio.
    void setNoRoomCode();

private:
    int retrieveReservation(NdmClient& client, NdmReservationDataIf& record, const char* side);

public:
    // The trace of a reservation record read for side "A" or "B".
    static void traceRetrievedReservation(const NdmReservationDataIf& record, const char* side);

    // What the request named of itself.
    std::string m_procName;
    std::string m_callIdentity;
    int32_t m_respCode = 0;
    int32_t m_replyCode = 0;
    int32_t m_requestKind = -1;
    int32_t m_maxH264Profile = -2;
    int32_t m_maxVideoCodecBW = 0;
    uRmId m_srcId;
    sRmCallId m_reqCallId;           // the requester's context, echoed
    int32_t m_modelId = 0;
    cSdpNegotiator m_sdp;
    bool m_sdpModified = false;
    bool m_mlppRequest = false;

    NdmReservationDataIf m_resvDataA;
    NdmReservationDataIf m_resvDataB;
    NdmReservationDataIf m_resvDataReq;

    int32_t m_notAffectedPolicies[IRM_LEVELS] = {};
    int32_t m_groupIdsA[RDAL::RDAL_MAX_GROUP_DEPTH] = {};
    int32_t m_groupIdsB[RDAL::RDAL_MAX_GROUP_DEPTH] = {};
    NdmCommonCacPolicyIf m_impactPolicies_AB[IRM_LEVELS][3];
    int32_t m_numLevels = 0;
    int32_t m_levelData[IRM_LEVELS] = {};
    int32_t m_involvedPolicyIds[IRM_LEVELS][3] = {};
    std::vector<uint32_t> m_processedPolicyIds;
    std::vector<uint32_t> m_offeredPolicyIds;
    std::vector<int32_t> m_changedPolicyIds;
    int32_t m_PolicyTypesFound = 0;
    int32_t m_representativeEP = -1;
    bool callDegradationToAudioOnly = false;
    uint8_t m_resvFlags = 0;
    bool m_codecRestricted = false;
    // Pre-emption: the calls offered, the bandwidth the call lacks.
    std::vector<sRmPreemptedCall> m_preemptedCalls;
    int32_t m_mlppRequiredBw = 0;

    cUpdateResourceResponse m_updateResponse;
    cReserveResourceResponse m_reserveResponse;
    cReleaseResourceResponse m_releaseResponse;
};
} // namespace IRMI
