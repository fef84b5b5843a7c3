// The merge-partner leg: the second instance of the API leg in the adjacent
// context of a merged call. It holds no media: it reports its side of the
// call to the CTI side, refuses transfers there, follows its sides' impact
// levels and ends when the main leg leaves the conference or its call is
// released (states 14 and 15).
#include <cstring>

#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcConfImpact.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceMediaInfo.h"
#include "cUceRWCallContext.h"
#include "SilmQueries.h"
#include "silmapiImpact.h"
#include "silmapiLeg.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"

namespace silmService
{
namespace
{
void clearPartnerLevels()
{
    svcUtility::clearConfImpactLevelInSvcData(0);
    svcUtility::clearConfImpactLevelInSvcData(1);
}
}  // namespace

int SilmApiABSendNotificationToMergedPartnerIfApplicable(int32_t type)
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    if (!context.isMergePartnerSet()) return 2;
    cSilmNotificationEv notification;
    notification.setType(type);
    notification.setDestination(context.getMergedPartnerSvcDestination());
    return SilmMWCIInterface::send(notification);
}

int SilmApiABBMergePartnerWaitInConfNotif_MWCInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiABBMergePartnerWaitInConfNotif_MWCInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        SilmApiABSvcContext& context = SilmApiABCurrentContext();
        const sUceMWCInfo* data = nullptr;
        size_t size = 0;
        const int32_t type = SilmApiReadMwci(event, data, size);
        if (type == UCE_MWCI_SILM_HANDOVER_REQ) {
            const cSilmApiPartnerStartReq request(data, size);
            return SilmApiABProcessPartnerStartReq(request, distributor);
        }
        if (type != UCE_MWCI_SILM_NOTIFICATION) {
            SilmTraceWarning("MWCInfo type (%s) is not processed.",
                             mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)));
            return -1;
        }
        const cSilmNotificationEv notification(data, size);
        switch (notification.getType()) {
        case SILM_API_NOTIF_IN_CONFERENCE:
            SilmApiABMergePartnerNotifyInConference(distributor);
            SilmApiABSubscribeForCallEvents(distributor);
            if (UceRWcontext != nullptr) {
                context.ab().m_localImpactLevel[0] = UceRWcontext->getImpactLevel(0);
                context.ab().m_localImpactLevel[1] = UceRWcontext->getImpactLevel(1);
            }
            return SILM_API_AB_MERGE_PARTNER_IN_CONF;
        case SILM_API_NOTIF_OUT_OF_CONFERENCE:
            SilmApiABMergePartnerNotifyOutOfConference(distributor);
            SilmApiABUnsubscriberForCallEvents(distributor);
            return 0;
        default: return -1;
        }
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
}

int SilmApiABBMergePartnerInConf_MWCInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiABBMergePartnerInConf_MWCInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        const sUceMWCInfo* data = nullptr;
        size_t size = 0;
        const int32_t type = SilmApiReadMwci(event, data, size);
        SilmApiABMergedCheckSecurityZoneLevel(event, distributor);
        switch (type) {
        case UCE_MWCI_CALL_TRANSFER_REQ:
        case UCE_MWCI_BLIND_TRANSFER_REQ:
        case UCE_MWCI_CALL_TRANSFER:
            SilmApiABConsume();
            SilmApiRejectTransferRequest(SilmApiSideOfEvent(event), distributor);
            return -1;
        case UCE_MWCI_SILM_HANDOVER_REQ: {
            const cSilmApiPartnerStartReq request(data, size);
            return SilmApiABProcessPartnerStartReq(request, distributor);
        }
        case UCE_MWCI_SILM_NOTIFICATION: {
            const cSilmNotificationEv notification(data, size);
            if (notification.getType() == SILM_API_NOTIF_OUT_OF_CONFERENCE) {
                SilmApiABMergePartnerNotifyOutOfConference(distributor);
                SilmApiABUnsubscriberForCallEvents(distributor);
                clearPartnerLevels();
                return 0;
            }
            if (notification.getType() == SILM_API_NOTIF_IMPACT_LEVEL)
                SilmApiABMergedReceiveSecurityZoneLevel(notification.getRequestorModel(),
                                                        notification.getImpactLevel(), distributor);
            return -1;
        }
        default:
            SilmTraceWarning("MWCInfo type (%s) is not processed.",
                             mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)));
            return -1;
        }
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
}

int SilmApiABMergePartnerInConf_CstaInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiABMergePartnerInConf_CstaInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    const int32_t type = SilmApiCstaInfoType(event);
    if (type != SILM_API_CSTA_RELEASE) {
        SilmTraceWarning("CSTAInfo(%d) is not processed.", type);
        return -1;
    }
    SilmRaiseReleaseEvent(distributor, SILM_API_ASSOCIATOR, EvUCEReleaseReqS);
    SilmApiABMergePartnerNotifyReleaseAck(distributor);
    clearPartnerLevels();
    return 0;
}

int SilmApiABBMergePartnerInConf_MediaInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiABBMergePartnerInConf_MediaInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    SilmApiABMergedCheckSecurityZoneLevel(event, distributor);
    const auto* call = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    if (call == nullptr) return -1;
    int32_t purpose = 0;
    int32_t action = 0;
    std::memcpy(&purpose, call->get_data() + offsetof(cUceMediaInfo, m_purpose) - sizeof(cUceBaseMsg), sizeof purpose);
    std::memcpy(&action, call->get_data() + offsetof(cUceMediaInfo, m_action) - sizeof(cUceBaseMsg), sizeof action);
    const bool sideZeroMerged = SilmIsSideMerged(0);
    const int id = call->get_event_id();
    const bool towardsCti = (id == EvUCEMediaInfoA && sideZeroMerged) || (id == EvUCEMediaInfoB && !sideZeroMerged);
    if (action == eActionAck && towardsCti) {
        if (purpose == ePurposeDefault) SilmApiABMergePartnerNotifyRetrieve(distributor);
        if (purpose == ePurposeHold) SilmApiABMergePartnerNotifyHold(distributor);
    }
    return -1;
}

int SilmApiABMergePartner_Release(void*, void* second)
{
    SilmTraceInfo("SilmApiABMergePartner_Release");
    clearPartnerLevels();
    if (UceRWcontext != nullptr) UceRWcontext->clearStatusIndication2(SILM_API_IND2_IN_MONITORING_CONF);
    SilmApiABMergePartnerNotifyReleaseAck(SilmApiDistributorOf(second));
    return 0;
}
}  // namespace silmService
