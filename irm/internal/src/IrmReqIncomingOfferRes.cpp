// The incoming offer reservation: the A leg's record, tagged with the CAC
// group hierarchy of the calling endpoint (IrmRequests.h).
#include "IrmConfiguration.h"
#include "IrmRequests.h"

#include "OpLog.h"

#include <algorithm>
#include <new>

namespace IRMI
{
// Takes over the caller's endpoint list through the initialiser, which runs before the body, while
// the record is copied. The address in that copied record is provisional, because handleCase
// replaces it with the first endpoint's.
IrmReqIncomingOfferRes::IrmReqIncomingOfferRes(const std::string& requester, const NdmReservationDataIf& record,
                                               tEndpointList& endpoints, const int& kind, const uRmId& sourceId,
                                               int32_t modelId)
    : m_offerEndpoints(std::move(endpoints))
{
    // A moved-from container is only guaranteed to be valid, not empty, so the clear gives the
    // caller's list a definite state.
    endpoints.clear();
    takeRequest(requester, kind, sourceId, modelId);
    m_resvDataA = record;
}

// Looks up the groups first, so that the record handed to the client is the one findGroupsOf has
// worked on. The result is kept in m_replyCode as well as returned, and handleCase reads the
// member when it builds the reply.
int IrmReqIncomingOfferRes::createReservationData_A(NdmClient& client)
{
    findGroupsOf(m_resvDataA, m_groupIdsA, "A");
    m_replyCode = client.createReservationData(m_resvDataA);
    IrmPlatform::trace(AUC_LOW,
                       "createReservationData_A(): Created Reservation[Id=0x%llx] =: GrpId(%d),IpAddr(%s),SSDN(%s),"
                       "DN(%s),BW[Audio=%d,Fax=%d,Video=%d]",
                       static_cast<unsigned long long>(m_resvDataA.m_id), m_resvDataA.m_groupId,
                       m_resvDataA.m_ip.c_str(), m_resvDataA.m_ssdn.c_str(), m_resvDataA.m_dn.c_str(),
                       m_resvDataA.m_bw[0], m_resvDataA.m_bw[1], m_resvDataA.m_bw[2]);
    return m_replyCode;
}

int IrmReqIncomingOfferRes::handleCase(NdmClient& client, IrmPlatform& platform)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmReqIncomingOfferRes::handleCase");
    IrmPlatform::trace(AUC_LOW, "############################### Handling case: %d   ###################################",
                       m_requestKind);
    cEndPointReservation entry;
    m_respCode = 0;
    updateReservationFlags();
    // Cleared after updateReservationFlags, so this bit is off whatever that call leaves in
    // m_resvFlags.
    m_resvFlags = static_cast<uint8_t>(m_resvFlags & ~RM_RESV_MS_VIDEO_ANNOUNCE);
    if (!m_offerEndpoints.empty())
    {
        // Only the first endpoint counts here. It must be set before createReservationData_A,
        // which passes this record to the client.
        m_resvDataA.m_ip = m_offerEndpoints.front().m_host;
        m_resvDataA.m_ssdn = m_offerEndpoints.front().m_locationDomain;
    }
    // A request naming no endpoint reserves nothing.
    try
    {
        m_replyCode = m_offerEndpoints.empty() ? NDM_FAILURE : createReservationData_A(client);
    }
    catch (const std::bad_alloc&)
    {
        // The request is answered as failed rather than left unanswered.
        m_replyCode = 3;
        OpLogReport(__FILE__, __LINE__, 29, 1, 983064, "Shared memory allocation exception in creating Reservation Data");
        IrmPlatform::traceLog("IrmReqIncomingOfferRes::handleCase", AUC_HIGH,
                              "Shared memory allocation exception in creating Reservation Data");
    }
    catch (...)
    {
        m_replyCode = 1;
        OpLogReport(__FILE__, __LINE__, 29, 1, 983065, "Unknown exception in creating Reservation data");
        IrmPlatform::traceLog("IrmReqIncomingOfferRes::handleCase", AUC_HIGH, "Unknown exception in creating Reservation data");
    }
    // m_respCode started at 0, so a failed creation turns into eRmFailure with an empty id.
    // Example: a bad_alloc sets m_replyCode to 3, m_respCode is still 0, and the entry is answered
    // as eRmFailure.
    if (m_respCode == 0 && m_replyCode != 0)
    {
        m_respCode = eRmFailure;
        entry.m_reservationId = uRmId();
    }
    else
        entry.m_reservationId = rmIdOf(static_cast<uint64_t>(m_resvDataA.m_id));
    entry.m_responseCode = static_cast<eRmResponseCode>(m_respCode);
    // Address and domain are filled in on failure too, so that the reply still names the endpoint.
    entry.setEpAddr(m_resvDataA.m_ip);
    entry.setLocationDomain(m_resvDataA.m_ssdn);
    entry.m_representativeEpId = m_representativeEP;
    m_reserveResponse.addReservation(entry);
    if (m_mlppRequest)
    {
        // Nothing is pre-empted for the incoming leg: the precedence part
        // names no call, only the A reservation as the pre-empting one.
        m_reserveResponse.m_precedencePresent = true;
        m_reserveResponse.m_preemption.m_calls.clear();
        m_reserveResponse.m_preemption.m_preemptingReservation = m_resvDataA.m_id;
    }
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmReqIncomingOfferRes::handleCase");
    // The return value is the outcome of sending. Whether the reservation succeeded is told only
    // by m_reserveResponse.
    return sendReplyMsg(sendIncomingOfferResReplyMsg, platform, 0);
}
} // namespace IRMI
