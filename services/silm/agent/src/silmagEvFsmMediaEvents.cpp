// The call's media and CMS information seen by the monitoring session
// (silmagEvFsmHandlers.h): the call's own security status taken from an
// acknowledged media exchange, and the transfer information a CMS
// information carries turned into the session's suspend, resume or check.
#include <cstring>

#include "SilmCallData.h"
#include "SilmMwciInterface.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "silmagEvFsmHandlers.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagLegMachines.h"
#include "silmagSessionEvents.h"

namespace silmService
{
namespace
{
constexpr uint64_t kMediaProcessedByA = 0x4000;
constexpr uint64_t kMediaProcessedByB = 0x8000;
constexpr int32_t kMediaEvActionAck = 1;
constexpr int32_t kMediaSuspendTransfer = 3;

// A field of the media information's body, which starts after the
// message's 72-byte header.
template <class T>
T mediaEvField(const UceCallEvent& ev, size_t messageOffset)
{
    T v;
    std::memcpy(&v, ev.get_data() + messageOffset - sizeof(cUceBaseMsg), sizeof v);
    return v;
}

uint64_t mediaProcessedBit(const SilmAgentSvcContext& agent)
{
    return agent.getmodelId() == CSILMB_model_id ? kMediaProcessedByB : kMediaProcessedByA;
}

// Steps shared by both forms: the event's own security taken as the call's.
// False when the event is not one to take (missing, taken, not an ack).
bool mediaTakeSecurity(UceCallEvent* ev, int32_t& before)
{
    SilmTraceInfo("SilmAgProcessMediaInfoEvent");
    if (ev == nullptr) {
        SilmTraceInfo("Media Info event is null.");
        return false;
    }
    const int32_t purpose = mediaEvField<int32_t>(*ev, offsetof(cUceMediaInfo, m_purpose));
    const int32_t action = mediaEvField<int32_t>(*ev, offsetof(cUceMediaInfo, m_action));
    SilmTraceInfo("Intercepted MediaInfo (purpose=%d,action=%d)", purpose, action);
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    if ((mediaEvField<uint64_t>(*ev, offsetof(cUceMediaInfo, m_processedBy)) & mediaProcessedBit(agent)) != 0) {
        SilmTraceInfo("MediaInfo already processed. Let continue");
        return false;
    }
    before = agent.common().m_callSecurityStatus;
    if (action != kMediaEvActionAck) return false;
    const bool secure =
        (mediaEvField<uint64_t>(*ev, offsetof(cUceMediaInfo, m_existingMsgParametersExt2)) &
         UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0;
    agent.common().m_origCallSecurityStatus = secure ? CSILM_STATUS_SECURE : CSILM_STATUS_INSECURE;
    SilmTraceInfo(secure ? "Original Call status is secure" : "Original Call status is insecure");
    return true;
}

int mediaLegState(int side, int a, int b)
{
    return side == 0 ? a : b;
}
}  // namespace

void SilmAgProcessMediaInfoEvent(UceEvent* event, UceDistributor* d)
{
    auto* ev = dynamic_cast<UceCallEvent*>(event);
    int32_t before = CSILM_STATUS_UNKNOWN;
    if (!mediaTakeSecurity(ev, before)) return;
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    const int32_t own = agent.common().m_origCallSecurityStatus;
    const int32_t supervisors = SilmAgGetSupervisorSecurityStatus(false);
    if (supervisors == CSILM_STATUS_INSECURE && own == CSILM_STATUS_SECURE) {
        SilmTraceInfo("Updating call displays to insecure.");
        if (SilmMWCIInterface::buildAndSendMWCInfoSpe(supervisors, UCE_MWCI_SPE_REQUEST, 0, d) != SILM_RC_SUCCESS)
            SilmTraceInfo("FAILED sending MWCI_SPE to A side");
        if (SilmMWCIInterface::buildAndSendMWCInfoSpe(supervisors, UCE_MWCI_SPE_REQUEST, 1, d) != SILM_RC_SUCCESS)
            SilmTraceInfo("FAILED sending MWCI_SPE to B side");
    }
    const int32_t now = supervisors == CSILM_STATUS_INSECURE || own == CSILM_STATUS_INSECURE ? CSILM_STATUS_INSECURE
                                                                                             : CSILM_STATUS_SECURE;
    agent.common().m_callSecurityStatus = now;
    uint64_t processed = mediaEvField<uint64_t>(*ev, offsetof(cUceMediaInfo, m_processedBy)) | mediaProcessedBit(agent);
    std::memcpy(ev->get_data() + offsetof(cUceMediaInfo, m_processedBy) - sizeof(cUceBaseMsg), &processed,
                sizeof processed);
    if (now == before) return;
    SilmTraceInfo("Notifying supervisors about the sec. status change.");
    if (SilmAgSecStatusUpdateMonitors(now) != 1)
        SilmTraceWarning("Unable to notify the supervisors about the sec. status change.");
}

void SilmAgProcessMediaInfoEventTransient(UceEvent* event, UceDistributor*)
{
    int32_t before = CSILM_STATUS_UNKNOWN;
    if (!mediaTakeSecurity(dynamic_cast<UceCallEvent*>(event), before)) return;
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    agent.common().m_callSecurityStatus = agent.common().m_origCallSecurityStatus;
}

int SilmAgProcessCmsInfoForMWCI(int side, UceEvent* embedded, UceDistributor* d, bool active)
{
    SilmTraceInfo(side == 0 ? "SilmAgAProcessCmsInfoForMWCI(Active=%d)" : "SilmAgBProcessCmsInfoForMWCI(Active=%d)",
                  active ? 1 : 0);
    size_t size = 0;
    const auto* call = dynamic_cast<const UceCallEvent*>(embedded);
    const sUceMWCInfo* info = call != nullptr ? SilmGetMWCInfoData(call, size) : nullptr;
    if (info == nullptr) return -1;
    const int32_t type = info->m_multiWayCallInfoType;
    if (type == UCE_MWCI_CALL_TRANSFER_ALLOWED) {
        SilmTraceInfo("The call is being transferred...");
        if (active) {
            sSuspendData suspend;
            suspend.m_cause = kMediaSuspendTransfer;
            if (RaiseSilmAgEvent(d, suspend) != 0) SilmTraceInfo("Unable to raise EvSilmAgSuspend event");
        }
        return mediaLegState(side, SilmATransferInProgress, SilmBTransferInProgress);
    }
    const bool completion = type == UCE_MWCI_CT_COMPLETE_PRIMARY || type == UCE_MWCI_CT_COMPLETE_SECONDARY;
    const bool activation = type == UCE_MWCI_CT_ACTIVE_PRIMARY || type == UCE_MWCI_CT_ACTIVE_SECONDARY;
    if (completion && info->m_mwciSpeData.m_ctComplete.callStatus != 0) {
        SilmTraceInfo("Not needed CT MWCI with call status %d and isLocalTransfer %d .",
                      static_cast<int>(info->m_mwciSpeData.m_ctComplete.callStatus),
                      static_cast<int>(info->m_mwciSpeData.m_ctComplete.isLocalTransfer));
        return mediaLegState(side, SilmATransferInProgress, SilmBTransferInProgress);
    }
    if (!completion && !activation) return -1;
    if (active) {
        if (RaiseSilmAgEvent(d, sResumeData{}) != 0) SilmTraceError("Cannot raise local Silm Event Resume!");
        return mediaLegState(side, SilmAConnected, SilmBConnected);
    }
    if (RaiseSilmAgEvent(d, sCheckMonitors{}) != 0) {
        SilmTraceInfo("Cannot raise local Silm Event CheckMonitors!");
        return mediaLegState(side, SilmAConnected, SilmBConnected);
    }
    SilmAgSessionAgent().overridePreviousState(SilmAConnected);
    return mediaLegState(side, SilmAInProgress, SilmBInProgress);
}
}  // namespace silmService
