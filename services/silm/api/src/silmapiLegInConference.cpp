// The API leg in conference: the MWCI messages addressed to the call, the CTI
// side's release, the release of either side of the call with the bandwidth
// update of the remaining side and its merge with the supervisor's call
// (states 8, 9, 10 and 11).
#include <cstring>
#include <memory>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcCallServices.h"
#include "SvcConfImpact.h"
#include "SvcMwcUtil.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"
#include "silmapiImpact.h"
#include "silmapiLeg.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"

namespace silmService
{
namespace
{
constexpr uceModelID_t kCallMergeModel = 95;
constexpr int32_t kCallMergeBodySize = 56;
constexpr size_t kMergeResultAt = 120;
constexpr size_t kMergedSideAt = 128;
constexpr int32_t kRemPartiesRefused = 7;
constexpr int kReleaseAcks[] = {EvUCEReleaseAckA, EvUCEReleaseAckB};

void clearConferenceLevels()
{
    svcUtility::clearConfImpactLevelInSvcData(0);
    svcUtility::clearConfImpactLevelInSvcData(1);
}

// The report of a released side: none to the CTI side for the other party
// while a merge-partner leg reports that part of the call.
void reportRelease(int releasedSide, UceDistributor* distributor)
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    const int32_t kind = context.ab().m_monitoredSide == releasedSide ? SILM_API_DN_MONITORED : SILM_API_DN_OTHER;
    if (kind == SILM_API_DN_OTHER && context.isMergePartnerSet()) {
        SilmTraceInfo("Clearing merge partner data.");
        context.clearMergedPartnerSvcDestination();
    } else {
        SilmApiABNotifyReleaseAck(kind, false, distributor);
    }
}

int releaseOfSide(int side, void* second)
{
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmApiABConsume();
    clearConferenceLevels();
    reportRelease(side, distributor);
    SilmRaiseReleaseEvent(distributor, side == 0 ? 1 : 2, side == 0 ? EvUCEReleaseA : EvUCEReleaseB);
    SilmApiABSendRequestToIRM(distributor, side == 0 ? 1 : 0);
    return SILM_API_AB_WAIT_IRM_RESPONSE;
}

int releaseAcknowledged(int side, void* second)
{
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmApiABUnsubscribeForReleaseAckEvents(distributor);
    reportRelease(side, distributor);
    SilmApiABSendRequestToIRM(distributor, side == 0 ? 1 : 0);
    return SILM_API_AB_WAIT_IRM_RESPONSE;
}

// The bandwidth manager refused the update, or did not answer in time: the
// conference stays; a pending remove-parties request learns the refusal.
int bandwidthRefused()
{
    SilmTraceInfo("IRM Update NACK.");
    if ((SilmApiABCurrentContext().ab().m_flags & SILM_API_F_REM_PARTIES_RESP_PENDING) != 0)
        SilmApiABSendRemPartiesResp(kRemPartiesRefused);
    return SILM_API_AB_IN_CONFERENCE;
}
}  // namespace

int SilmApiABInConference_MWCInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiABInConference_MWCInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        SilmApiABSvcContext& context = SilmApiABCurrentContext();
        const sUceMWCInfo* data = nullptr;
        size_t size = 0;
        const int32_t type = SilmApiReadMwci(event, data, size);
        if (SilmIsEventAlreadyProcessed(data->m_processedServices)) {
            SilmTraceInfo("Event has already been processed.Ignoring...");
            return -1;
        }
        SilmApiABCheckSecurityZoneLevel(event, distributor);
        const int side = SilmApiSideOfEvent(event);
        switch (type) {
        case UCE_MWCI_CALL_TRANSFER_REQ:
        case UCE_MWCI_BLIND_TRANSFER_REQ:
        case UCE_MWCI_CALL_TRANSFER:
            SilmApiABConsume();
            SilmApiRejectTransferRequest(side, distributor);
            return -1;
        case UCE_MWCI_MEDIA_INFO_REQ:
            SilmApiABConsume();
            return SilmApiABSendDeletePortMsReq(side, distributor);
        case UCE_MWCI_SILM_HANDOVER_REQ: {
            const cSilmApiPartnerStartReq request(data, size);
            return SilmApiABProcessPartnerStartReq(request, distributor);
        }
        case UCE_MWCI_SILM_NOTIFICATION: {
            SilmApiABConsume();
            SilmTraceInfo("SilmNotification received.");
            const cSilmNotificationEv notification(data, size);
            if (notification.getType() == SILM_API_NOTIF_IMPACT_LEVEL)
                SilmApiABReceiveSecurityZoneLevel(notification.getRequestorModel(), notification.getImpactLevel(),
                                                  distributor);
            return -1;
        }
        case 131: {
            const cSilmApiRemPartiesReq request(data, size);
            context.ab().m_flags |= SILM_API_F_REM_PARTIES_RESP_PENDING;
            if (request.getDoNotRevert())
                context.ab().m_flags |= SILM_API_F_NO_REVERT;
            else
                context.ab().m_flags &= static_cast<uint8_t>(~SILM_API_F_NO_REVERT);
            SilmApiABNotifyOutOfConference(distributor);
            SilmApiABUnsubscriberForCallEvents(distributor);
            clearConferenceLevels();
            return SilmApiABDeleteConfResources(distributor);
        }
        default:
            SilmTraceWarning("Unknown MWCInfo type (%s) received", mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)));
            return -1;
        }
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
}

int SilmApiABInConference_CstaInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiABInConference_CstaInfo");
    const int32_t type = SilmApiCstaInfoType(event);
    if (type == SILM_API_CSTA_RELEASE)
        return SilmApiABProcessCstaRelease(SilmApiCstaInfoSide(event), SilmApiDistributorOf(second));
    SilmTraceWarning("CSTAInfo(%d) is not processed.", type);
    return -1;
}

int SilmApiABProcessCstaRelease(int side, UceDistributor* distributor)
{
    if (side != 0)
        SilmRaiseReleaseEvent(distributor, 2, EvUCEReleaseA);
    else
        SilmRaiseReleaseEvent(distributor, 1, EvUCEReleaseB);
    SilmApiABSubscribeForReleaseAckEvents(distributor);
    return SILM_API_AB_WAIT_RELEASE_ACK;
}

int SilmApiABInConference_ReleaseA(void*, void* second)
{
    SilmTraceInfo("SilmApiABInConference_ReleaseA");
    return releaseOfSide(0, second);
}

int SilmApiABInConference_ReleaseB(void*, void* second)
{
    SilmTraceInfo("SilmApiABInConference_ReleaseB");
    return releaseOfSide(1, second);
}

int SilmApiABInConference_RelReqS(void*, void*)
{
    SilmTraceInfo("SilmApiABInConference_RelReqS");
    return -1;
}

int SilmApiABWaitReleaseAck_ReleaseAckA(void*, void* second)
{
    SilmTraceInfo("SilmApiABWaitReleaseAck_ReleaseAckA");
    return releaseAcknowledged(0, second);
}

int SilmApiABWaitReleaseAck_ReleaseAckB(void*, void* second)
{
    SilmTraceInfo("SilmApiABWaitReleaseAck_ReleaseAckB");
    return releaseAcknowledged(1, second);
}

int SilmApiRejectTransferRequest(int side, UceDistributor* distributor)
{
    cMwcInfoCallTransferDenied denied;
    denied.setDestination(side);
    return SilmMWCIInterface::raise(denied, distributor, false);
}

int SilmApiABSendRequestToIRM(UceDistributor* distributor, int side)
{
    auto info = std::make_unique<sUceMWCInfo>();
    SvcMwcUtil::initializeMwci(*info, UCE_MWCI_IRM_REQUEST);
    const int32_t one = 1;
    std::memcpy(static_cast<void*>(&info->m_mwciSpeData), &one, sizeof one);
    static_assert(sizeof(cSdpNegotiator) == sizeof(info->m_sdp));
    if (UceRWcontext != nullptr)
        if (const cSdpNegotiator* sdp = UceRWcontext->getSdpNegotiatorPtr(side))
            std::memcpy(static_cast<void*>(&info->m_sdp), static_cast<const void*>(sdp), sizeof *sdp);
    if (!SvcMwcUtil::sendMWCIEvent(side == 0 ? 1 : 2, *info, distributor))
        SilmTraceError("The bandwidth update toward side %d could not be raised", side);
    // The bandwidth manager's answer is supervised: without one the leg
    // takes the refusal's road.
    SilmApiABStopIrmTimer();
    if (!SilmStartTimer(SILMAB_API_BI_model_id, SILM_API_TIMER_EVENT, SilmApiABCurrentContext().ab().m_irmTimerId,
                        SILM_API_IRM_RESPONSE_TIMEOUT_MS))
        SilmTraceError("Could not start the bandwidth answer's timer");
    return 1;
}

void SilmApiABStopIrmTimer()
{
    if (g_pSilmApiABSvcContext == nullptr) return;
    VytTmTimerId& id = g_pSilmApiABSvcContext->ab().m_irmTimerId;
    if (SilmIsTimerRunning(id)) SilmStopTimer(id);
    id = {};
}

int SilmApiABWaitIrmResponse_MWCInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiABWaitIrmResponse_MWCInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        const sUceMWCInfo* data = nullptr;
        size_t size = 0;
        if (SilmApiReadMwci(event, data, size) != UCE_MWCI_IRM_RESPONSE) return -1;
        SilmApiABConsume();
        SilmApiABStopIrmTimer();
        int32_t granted = 0;
        std::memcpy(&granted, &data->m_mwciSpeData, sizeof granted);
        if (granted != 1) return bandwidthRefused();
        SilmTraceInfo("IRM Update ACK.");
        SilmApiABSendCallMergeReq(distributor, SilmApiSideOfEvent(event) == 0 ? 1 : 0);
        SilmApiABUnsubscriberForCallEvents(distributor);
        return SILM_API_AB_WAIT_CALL_MERGE_RESP;
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
}

int SilmApiAB_IrmRespTimeout(void*, void*)
{
    SilmTraceWarning("The bandwidth manager did not answer the update.");
    if (g_pSilmApiABSvcContext != nullptr) g_pSilmApiABSvcContext->ab().m_irmTimerId = {};
    return bandwidthRefused();
}

int SilmApiABSendCallMergeReq(UceDistributor* distributor, int side)
{
    const sSilmSendRecvInfo partner = SilmApiABCurrentContext().getPartnerSvcDestination();
    uint8_t body[kCallMergeBodySize] = {};
    const int32_t requester = SILMAB_API_BI_model_id;
    const int32_t one = 1;
    const int32_t merged = side;
    std::memcpy(body + 0, &requester, 4);
    std::memcpy(body + 4, &partner.m_context, sizeof partner.m_context);
    std::memcpy(body + 24, &one, 4);
    std::memcpy(body + 28, partner.m_alias, sizeof partner.m_alias);
    std::memcpy(body + 44, &merged, 4);
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCECallMergeReq);
    ev->set_owner_model_id(kCallMergeModel);
    ev->write_data(0, body, sizeof body);
    if (ev.raise_event_on_distr(distributor) != 0) SilmTraceError("The call-merge request could not be raised");
    return 1;
}

int SilmApiABWaitCallMergeResp_CMResp(void*, void* second)
{
    SilmTraceInfo("SilmApiABWaitCallMergeResp_CMResp");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    int32_t result = 0;
    int32_t mergedSide = 0;
    if (UceCurrentMsg != nullptr && UceCurrentMsglen >= kMergedSideAt + sizeof mergedSide) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
        std::memcpy(&result, bytes + kMergeResultAt, sizeof result);
        std::memcpy(&mergedSide, bytes + kMergedSideAt, sizeof mergedSide);
    }
    if (result != 1) {
        SilmTraceInfo("Call Merge request FAILED.Remaining InConference.");
        return SILM_API_AB_IN_CONFERENCE;
    }
    SilmTraceInfo("Call Merge response SUCCESS (merged Side = %d).", mergedSide);
    SilmApiABNotifyOutOfConference(mergedSide == 0 ? 1 : 0, distributor);
    return SilmApiABDeleteConfResources(distributor);
}

bool SilmApiABSubscribeForReleaseAckEvents(UceDistributor* distributor)
{
    UceAbstractModel* leg = SilmApiLegInstance(distributor);
    if (leg == nullptr) return false;
    for (int event : kReleaseAcks)
        if (distributor->register_for_preprocessing(SILM_API_ASSOCIATOR, event, leg, false) != 0) return false;
    return true;
}

bool SilmApiABUnsubscribeForReleaseAckEvents(UceDistributor* distributor)
{
    UceAbstractModel* leg = SilmApiLegInstance(distributor);
    if (leg == nullptr) return false;
    for (int event : kReleaseAcks)
        if (distributor->deregister_for_preprocessing(SILM_API_ASSOCIATOR, event, leg, false) != 0) return false;
    return true;
}
}  // namespace silmService
