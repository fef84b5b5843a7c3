// The API monitoring conference's media server answers, the supervisor's own
// hold and retrieve, the MWCI messages reaching the supervisor's call in
// conference, a merge of the supervisor's call and the release of the call
// or an error, which end the conference (states 2, 4, 5, 7 and 8).
#include <cstring>

#include "SilmCallData.h"
#include "SilmMediaInterfaces.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcConfImpact.h"
#include "SvcMsUtil.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceMediaInfo.h"
#include "cUceRWCallContext.h"
#include "silmapiConference.h"
#include "silmapiImpact.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"
#include "silmsupPending.h"

namespace silmService
{
namespace
{
constexpr int32_t kModifyPortIndex = 16;


void purposeAndAction(void* event, int32_t& purpose, int32_t& action)
{
    purpose = -1;
    action = -1;
    const auto* call = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    if (call == nullptr) return;
    std::memcpy(&purpose, call->get_data() + offsetof(cUceMediaInfo, m_purpose) - sizeof(cUceBaseMsg), sizeof purpose);
    std::memcpy(&action, call->get_data() + offsetof(cUceMediaInfo, m_action) - sizeof(cUceBaseMsg), sizeof action);
}

sSvcMsResponse answerOf(void* event)
{
    const auto* call = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    sSvcMsResponse answer{};
    if (call != nullptr) std::memcpy(&answer, call->get_data(), sizeof answer);
    return answer;
}

bool answerSucceeded(void* event)
{
    return answerOf(event).m_resp.m_success == 1;
}

void modifySupervisorPort(int32_t mode, UceDistributor* distributor)
{
    cSilmModifyPortMediaServerReq request;
    request.populate(mode, true, false, 0);
    request.setSvcIndex(kModifyPortIndex);
    SilmMediaServerInterface::raise(request, distributor);
}

// Deletes the circuit while releasing: 7, or 0 when it cannot be asked.
int deleteWhileReleasing(UceDistributor* distributor)
{
    if (SilmApiCDeleteConferenceCircuit(distributor) == 1) return SILM_API_C_RELEASING_WAIT_MS_RESP;
    SilmTraceInfo("FAILED deleting the circuit.");
    return 0;
}


int merge(void* second)
{
    SilmTraceInfo("SilmApiC_InConference_CMReq");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    if (UceRWcontext == nullptr || !UceRWcontext->checkStatusIndication3(SILM_API_IND3_MERGED_ON_B)) return -1;
    SilmTraceInfo("B-Side merged. SILMAPIC should terminate!");
    SilmApiCNotifyOutOfConference(distributor);
    // A plain deletion request: the merged call's circuit goes with the
    // request's own service index, not the conference's deletion index.
    cSilmDeleteCirquitMediaServerReq request;
    if (SilmMediaServerInterface::raise(request, distributor) != 1) {
        SilmTraceInfo("Failed sending DLCX request");
        return 0;
    }
    SilmApiCCurrentContext().clearPartnerServiceCtx();
    SilmApiCPendingPair().clear();
    SilmApiCPendingPair().set(SilmApiC_ExoBargeIn_EndConfSuccess, SilmApiC_ExoBargeIn_EndConfFailure);
    svcUtility::clearConfImpactLevelInSvcData(1);
    return SILM_API_C_WAIT_MS_RESP;
}
}  // namespace

int SilmApiC_WaitMS_MSResp(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_WaitMS_MSResp");
    sSilmApiCView& view = SilmApiCCurrentContext().conf();
    const sSvcMsResponse answer = answerOf(event);
    const bool success = answer.m_resp.m_success == 1;
    // An answer no request of the conference waits for is logged and changes nothing.
    if ((success ? view.m_successHandler : view.m_failureHandler) == nullptr) {
        SilmApiCPendingPair().clear();
        if (success)
            SilmMediaServerException("SilmApiCSvcModel:: success callback funtion pointer is NULL!",
                                     answer.m_resp.m_serviceIndex)
                .Log();
        else
            SilmException("SilmApiCSvcModel:: failure callback funtion pointer is NULL!!").Log();
        return -1;
    }
    return SilmApiCPendingPair().run(success, event, second);
}

int SilmApiC_WaitMS_Timeout(void*, void* second)
{
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmApiCCurrentContext().conf().m_msgTimerId = {};
    SilmApiCPendingPair().clear();
    SilmApiCNotifyReleaseAck(distributor);
    if (SilmIsConfCircuitActive() && SilmApiCDeleteConferenceCircuit(distributor) != 1)
        SilmTraceInfo("FAILED sending DeleteConf request to MSS.");
    SilmRaiseReleaseEvent(distributor, SILM_API_ASSOCIATOR, EvUCEReleaseReqS);
    return 0;
}

int SilmApiC_InConference_MediaInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_InConference_MediaInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmApiCCheckSecurityZoneLevel(distributor);
    int32_t purpose = 0, action = 0;
    purposeAndAction(event, purpose, action);
    if (purpose != ePurposeHold || action != eActionRequest) return -1;
    SilmTraceInfo("Hold request received");
    SilmApiCCurrentContext().consumeMessage = true;
    SilmSaveSdpFromMediaInfoToUceContext(0);
    modifySupervisorPort(0, distributor);
    SilmApiCPendingPair().clear();
    SilmApiCPendingPair().set(SilmApiC_InConference_HoldReq_MSRspSuccess, SilmApiC_InConference_HoldReq_MSRspFailure);
    return SILM_API_C_WAIT_MS_RESP;
}

int SilmApiC_InConference_HoldReq_MSRspSuccess(void*, void* second)
{
    SilmTraceInfo("SilmApiC_InConference_HoldReq_MSRspSuccess");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmRaiseMediaInfoEvent(EvUCEMediaInfoB, 1, distributor, ePurposeHold, eActionAck, false, false, 0, 0, 0, false);
    SilmApiCNotifyHold(distributor);
    return SILM_API_C_HOLDING;
}

int SilmApiC_InConference_HoldReq_MSRspFailure(void*, void* second)
{
    SilmTraceInfo("SilmApiC_InConference_HoldReq_MSRspFailure");
    return SilmApiCProcessMediaServerError(SilmApiDistributorOf(second));
}

int SilmApiC_Holding_MediaInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_Holding_MediaInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmApiCCheckSecurityZoneLevel(distributor);
    int32_t purpose = 0, action = 0;
    purposeAndAction(event, purpose, action);
    if (purpose != ePurposeDefault || action != eActionRequest) {
        SilmTraceInfo("Media Info not handled: purpose = %d , action = %d", purpose, action);
        return -1;
    }
    SilmTraceInfo("Default request received");
    SilmApiCCurrentContext().consumeMessage = true;
    SilmSaveSdpFromMediaInfoToUceContext(0);
    modifySupervisorPort(SilmApiCCurrentContext().getExoReqConnectionMode(2), distributor);
    SilmApiCPendingPair().clear();
    SilmApiCPendingPair().set(SilmApiC_Holding_RetrieveReq_MSRspSuccess, SilmApiC_Holding_RetrieveReq_MSRspFailure);
    return SILM_API_C_WAIT_MS_RESP;
}

int SilmApiC_Holding_RetrieveReq_MSRspSuccess(void*, void* second)
{
    SilmTraceInfo("SilmApiC_Holding_RetrieveReq_MSRspSuccess");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmCopyMsSdpToRWContext(1);
    SilmRaiseMediaInfoEvent(EvUCEMediaInfoB, 1, distributor, ePurposeDefault, eActionAck, false, false, 0, 0, 0,
                            false);
    SilmApiCNotifyRetrieve(distributor);
    return SILM_API_C_IN_CONFERENCE;
}

int SilmApiC_Holding_RetrieveReq_MSRspFailure(void*, void* second)
{
    SilmTraceInfo("SilmApiC_Holding_RetrieveReq_MSRspFailure");
    return SilmApiCProcessMediaServerError(SilmApiDistributorOf(second));
}

int SilmApiC_Holding_MWCInfo(void*, void* second)
{
    SilmTraceInfo("SilmApiC_Holding_MWCInfo");
    SilmApiCCheckSecurityZoneLevel(SilmApiDistributorOf(second));
    return -1;
}

int SilmApiC_InConference_MWCInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_InConference_MWCInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        size_t size = 0;
        const sUceMWCInfo* data = nullptr;
        SilmApiReadMwci(event, data, size, SILM_API_C_MWCI_READ_FAILURE);
        SilmApiCCheckSecurityZoneLevel(distributor);
        const int32_t type = data->m_multiWayCallInfoType;
        switch (type) {
        case UCE_MWCI_CALL_TRANSFER_REQ:
        case UCE_MWCI_BLIND_TRANSFER_REQ:
        case UCE_MWCI_CALL_TRANSFER:
            SilmApiRejectTransferRequest(SilmApiSideOfEvent(event), distributor);
            return -1;
        case UCE_MWCI_SILM_NOTIFICATION: {
            SilmTraceInfo("SilmNotification received.");
            const cSilmNotificationEv notification(data, size);
            if (notification.getType() == SILM_API_NOTIF_IMPACT_LEVEL)
                SilmApiCReceiveSecurityZoneLevel(notification.getImpactLevel(), distributor);
            return -1;
        }
        case UCE_MWCI_SILM_ERROR:
            SilmTraceInfo("Received ERROR from partner service.");
            SilmApiCNotifyReleaseAck(distributor);
            return deleteWhileReleasing(distributor);
        default:
            SilmTraceWarning("Not needed MWCI(%s) received.", mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)));
            return -1;
        }
    } catch (const SilmException& e) {
        e.Log();
        return deleteWhileReleasing(distributor);
    }
}

int SilmApiC_InConference_CMReq(void*, void* second)
{
    return merge(second);
}

int SilmApiC_Holding_CMReq(void*, void* second)
{
    return merge(second);
}

int SilmApiC_Release(void*, void* second)
{
    SilmTraceInfo("SilmApiC_Release");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmApiCStopTimer();
    SilmApiCPendingPair().clear();
    SilmApiCNotifyReleaseAck(distributor);
    try {
        if (!SilmApiCCurrentContext().hasPartnerService()) throw SilmException("Partner service not exists.Deleting the conference circuit.");
        if (SilmApiCSendRemPartiesReq(false) != 1) throw SilmException("Failed sending RemPartiesReq to partner svc.");
        return SILM_API_C_RELEASING_WAIT_REM_PARTIES_RESP;
    } catch (const SilmException& e) {
        e.Log();
        SilmApiCCurrentContext().consumeMessage = true;
        return deleteWhileReleasing(distributor);
    }
}

int SilmApiC_CstaInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_CstaInfo");
    const int32_t type = SilmApiCstaInfoType(event);
    if (type == SILM_API_CSTA_RELEASE) return SilmApiC_Release(event, second);
    SilmTraceWarning("CSTAInfo(%d) is not processed.", type);
    return -1;
}

int SilmApiC_WaitForApiReq_Release(void*, void*)
{
    return -1;
}

int SilmApiC_Releasing_MWCInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_Releasing_MWCInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        size_t size = 0;
        const sUceMWCInfo* data = nullptr;
        SilmApiReadMwci(event, data, size, SILM_API_C_MWCI_READ_FAILURE);
        if (data->m_multiWayCallInfoType != 132) {
            SilmTraceWarning("Not needed MWCI(%s) received.",
                             mwciTypeToStr(static_cast<eMultiWayCallInfoType>(data->m_multiWayCallInfoType)));
            return -1;
        }
        const cSilmApiRemPartiesResp response(data, size);
        SilmTraceInfo("RemPartiesResp(%s) received.", SilmStartMonitorResponseTypeToString(response.getResponseCode()));
    } catch (const SilmException& e) {
        e.Log();
    }
    return deleteWhileReleasing(distributor);
}

int SilmApiC_ReleasingWaitMSResp_MSResp(void* event, void* second)
{
    SilmTraceInfo("SilmApiC_ReleasingWaitMSResp_MSResp");
    if (!answerSucceeded(event)) SilmTraceInfo("MS Resp Nack. Continue");
    SilmRaiseReleaseEvent(SilmApiDistributorOf(second), SILM_API_ASSOCIATOR, EvUCEReleaseReqS);
    return 0;
}

// A timer event while the circuit's deletion is awaited changes nothing.
int SilmApiC_ReleasingWaitMSResp_Timeout(void*, void*)
{
    return -1;
}

int SilmApiCDeleteConferenceCircuit(UceDistributor* distributor)
{
    cSilmDeleteCirquitMediaServerReq request;
    request.setSvcIndex(SILM_API_C_DELETE_CIRCUIT_INDEX);
    return SilmMediaServerInterface::raise(request, distributor);
}

int SilmApiCProcessMediaServerError(UceDistributor* distributor)
{
    SilmApiCNotifyReleaseAck(distributor);
    if (SilmApiCSendRemPartiesReq(false) == 1) return SILM_API_C_RELEASING_WAIT_REM_PARTIES_RESP;
    if (SilmApiCDeleteConferenceCircuit(distributor) == 1) return SILM_API_C_RELEASING_WAIT_MS_RESP;
    SilmTraceInfo("FAILED sending DeleteConf request to MSS.");
    SilmRaiseReleaseEvent(distributor, SILM_API_ASSOCIATOR, EvUCEReleaseReqS);
    return 0;
}
}  // namespace silmService
