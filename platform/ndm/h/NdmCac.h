// The data manager's records of the bandwidth manager: a reservation
// record per call leg (with, when it is the B leg of a call, the call data
// that joins it to its A leg) and the CAC policy record with its usages.
// NdmClient (NdmClient.h) reads and writes them in the node database
// (tables of RdalCac.h).
#pragma once

#include "RdalCac.h"

#include <cstdint>
#include <string>

// Result codes of the data-manager calls.
constexpr int NDM_SUCCESS = 0;
constexpr int NDM_FAILURE = 1;
constexpr int NDM_NOT_FOUND = RDAL::RDAL_NOT_FOUND;

// What NdmClient::modifyReservationData changes.
enum eNdmResvUpdate : int32_t
{
    NDM_UPD_CREATE_CALL_DATA = 1,   // the call data of the record's ResIdA-ResIdB pair
    NDM_UPD_REMOVE_CALL_DATA = 2,
    NDM_UPD_MODIFY_CALL_DATA = 3,
    NDM_UPD_CALL_ACTIVE = 4,
    NDM_UPD_OLINES = 5,
    NDM_UPD_FLAGS = 6,
    NDM_UPD_SENT_INACTIVE = 7,
    NDM_UPD_ESTABLISHED = 8,
    NDM_UPD_VIDEO_STREAMS = 9,
    NDM_UPD_CALL_STATE = 10,
    NDM_UPD_PRECEDENCE = 11,
    NDM_UPD_CONTEXT = 12,
    NDM_UPD_CALL_TYPE = 13,
    NDM_UPD_PREEMPTING_ID = 14,
    NDM_UPD_USAGES = 15,           // the record's own bandwidth usages
};

// Update flags of NdmClient::modifyCommonCacPolicy.
constexpr int32_t NDM_POLICY_UPD_USAGES = 0x30;
constexpr int32_t NDM_POLICY_UPD_ALARM = 0x1000;

struct NdmReservationDataIf
{
    int64_t m_id = 0;
    std::string m_owner;           // the platform name of the requester that made it
    std::string m_callIdentity;    // the call it belongs to
    int32_t m_side = 0;            // 0 incoming (A), 1 outgoing (B)
    std::string m_dn, m_ip, m_ssdn;
    std::string m_oline, m_inactiveOline;
    bool m_sentInactive = false;
    int32_t m_groupId = 0;
    int32_t m_groupIds[RDAL::RDAL_MAX_GROUP_DEPTH] = {};
    int32_t m_bw[3] = {};          // bit/s: audio, fax, video
    uint8_t m_flags = 0;
    bool m_established = false;
    int32_t m_callState = -1;
    int32_t m_precedence = -1;
    int32_t m_callType = -1;
    int32_t m_direction = 0;
    std::string m_netDomain, m_precDomain;
    char m_ctxName[16] = {};
    int32_t m_ctxType = 0;
    int64_t m_preemptingId = 0;
    int64_t m_sourceId = 0;
    int32_t m_videoStreams = 0;
    int64_t m_startTime = 0;
    int32_t m_maxH264Profile = -2;
    // The call data this record carries as a B leg (written with
    // NDM_UPD_CREATE_CALL_DATA and NDM_UPD_MODIFY_CALL_DATA).
    int64_t m_resIdA = 0;
    int64_t m_resIdB = 0;
    int32_t m_policyIds[3][RDAL::RDAL_MAX_LEVELS] = {};
    int32_t m_notAffected[RDAL::RDAL_MAX_LEVELS] = {};
    int32_t m_maxVideoCodecBw = 0;

    void clear() { *this = NdmReservationDataIf(); }
    // The bandwidth of the media kinds of a mask (1 audio, 2 fax, 4 video).
    int32_t getBWUsage(int32_t mask) const
    {
        return ((mask & 1) ? m_bw[0] : 0) + ((mask & 2) ? m_bw[1] : 0) + ((mask & 4) ? m_bw[2] : 0);
    }
};

struct NdmCommonCacPolicyIf : RDAL::sCacPolicyRow
{
    int32_t m_bwUsage = 0;
    int32_t m_callsUsage = 0;
    int32_t m_inBwUsage = 0, m_outBwUsage = 0, m_inCallsUsage = 0, m_outCallsUsage = 0;
    bool m_alarmState = false;

    void clear() { *this = NdmCommonCacPolicyIf(); }
};
