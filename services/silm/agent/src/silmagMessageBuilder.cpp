// The agent's message builder (silmagMessageBuilder.h).
#include "silmagMessageBuilder.h"

#include <cstring>

#include "SilmCallData.h"
#include "SilmQueries.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "SvcServicesContext.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmagFsmRoutines.h"

namespace silmService
{
bool SilmGetCSTAReportedCallId(sCommonContextId& out)
{
    cServicesContext* services = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getServicesContext(services) != 0 || services == nullptr) return false;
    return services->getCstaReportedCallId(out);
}

namespace
{
// Every builder runs with the agent context current; without one nothing is built.
SilmAgentSvcContext& builderAgent()
{
    return *m_gpSilmAgentSvcContext;
}
bool builderNoAgent()
{
    if (m_gpSilmAgentSvcContext != nullptr) return false;
    SilmTraceError("SilmAgMessageBuilder: no agent context.");
    return true;
}
}  // namespace

sCommonContextId SilmAgCstaCallIdForMessages()
{
    sCommonContextId id{};
    if (SilmGetCSTAReportedCallId(id)) {
        id.contextType = SILM_CSTA_CALL_ID_TYPE;
        return id;
    }
    SilmTraceWarning("Unable to retrieve the CSTA call Id.");
    id = UceCurrCtxname;
    id.contextType = 0;
    return id;
}

cMsgSubDn SilmAgAgentPrimeDn()
{
    sSilmDeviceInfo info;
    if (m_gpSilmAgentSvcContext == nullptr ||
        !SilmGetDeviceInfoByCallside(SilmGetCallSideByModelId(builderAgent().getmodelId()), info)) info.m_dn.m_numbers.m_subDn[1].setDnNull();
    return info.m_dn.m_numbers.m_subDn[1];
}

namespace
{
struct sBuilderHandover
{
    bool m_on = false;
    sCommonContextId m_associated{};
};
sBuilderHandover builderHandover(bool traceCall)
{
    sBuilderHandover h;
    if (SilmIsHandoverCall()) {
        if (traceCall) SilmTraceInfo("Setting Handover indication in the Resume msg(s).");
        h.m_on = true;
        if (UceRWcontext != nullptr) UceRWcontext->getLegContextID(0, h.m_associated);
    }
    SilmAgentSvcContext& agent = builderAgent();
    if (agent.isSet2(SILM_AG_F2_AGENT_HANDOVER_ON_RESUME)) {
        SilmTraceInfo("Handover agent service ctx indication");
        h.m_on = true;
        h.m_associated = agent.area().m_agentHandoverSourceCtx;
    }
    return h;
}

// The other leg's context and alias of a merged call, as a destination.
bool builderAdjacent(uceModelID_t model, sSilmSendRecvInfo& dest)
{
    sCommonContextId context{};
    char alias[16] = {};
    if (!SilmGetAdjacentContext(context, alias)) return false;
    dest = {};
    dest.m_model = model;
    dest.m_context = context;
    std::memcpy(dest.m_alias, alias, sizeof dest.m_alias);
    return true;
}
}  // namespace

eSilmRc SilmAgMessageBuilder::SilmAgBuildResume(cSilmResumeEv& message, bool newCall)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    SilmAgentSvcContext& agent = builderAgent();
    const sSilmContactInfo contact = agent.retrieveContactInfo();
    sSilmMediaServerInfo ms{};
    if (!SilmAgGetMediaServerInfo(ms)) {
        SilmTraceError("FAILED retrieving the Media Server Info.");
        return SILM_RC_FAILURE;
    }
    const sCommonContextId cstaCallId = SilmAgCstaCallIdForMessages();
    const sBuilderHandover handover = builderHandover(true);
    const cMsgSubDn prime = SilmAgAgentPrimeDn();
    message.populate(ms, contact, cstaCallId, agent.common().m_callSecurityStatus, newCall, handover.m_on,
                     handover.m_associated, prime);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(cSilmStartMonitorRespEv& message, eCSilmResponseCode code,
                                                          sSilmSendRecvInfo dest, int32_t monitorType,
                                                          bool withCircuit)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    SilmAgentSvcContext& agent = builderAgent();
    const sSilmContactInfo contact = agent.retrieveContactInfo();
    sSilmMediaServerInfo ms{};
    if (withCircuit && !SilmAgGetMediaServerInfo(ms)) {
        SilmTraceError("FAILED retrieving the Media Server Info.");
        return SILM_RC_NOT_BUILT;
    }
    const sCommonContextId cstaCallId = SilmAgCstaCallIdForMessages();
    const cMsgSubDn prime = SilmAgAgentPrimeDn();
    message.setRespCode(code);
    message.setEpId(contact.m_endpointId);
    message.setContactId(contact.m_contactId);
    message.setAgentModel(m_gpSilmServiceContext != nullptr ? m_gpSilmServiceContext->getmodelId() : agent.getmodelId());
    message.setMediaServerInfo(ms);
    message.setCstaCallId(cstaCallId);
    message.setcallSecStatus(agent.common().m_callSecurityStatus);
    message.setAgentPrimeDn(prime);
    if (monitorType == SILM_MONITOR_ON_DEMAND) message.setssalConfId(agent.getonDemandConfSsalId());
    message.setDestination(dest);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildSuspend(cSilmSuspendEv& message, eSilmSupendCause cause,
                                                 const sCommonContextId& associated)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    message.populate(cause, builderAgent().retrieveContactInfo(), associated);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildError(cSilmErrorEv& message, eSilmErrorCode code, bool securityChanged)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    message.populate(code, builderAgent().retrieveContactInfo(), securityChanged);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildSecStatusChangedNotif(cSilmNotificationEv& message, int32_t status)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    const sCommonContextId cstaCallId = SilmAgCstaCallIdForMessages();
    message.populate(static_cast<eSilmCallSecurityStatus>(status));
    message.setMonitorType(SILM_MONITOR_NONE);
    message.setCSTA_CallID(cstaCallId);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildCircuitInfoReq(cSilmInfoReqEv& message)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    const sSilmContactInfo contact = builderAgent().retrieveContactInfo();
    const sBuilderHandover handover = builderHandover(false);
    message.populate(SILM_INFO_CIRCUIT, contact, handover.m_on, handover.m_associated);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildHandoverReq(cSilmHandoverReqEv& message, int32_t monitorType)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    sSilmSendRecvInfo dest{};
    if (!builderAdjacent(CSILMAG_model_id, dest)) {
        SilmTraceError("Unable to get adjacent context");
        return SILM_RC_NOT_BUILT;
    }
    message.populate(monitorType, builderAgent().getmodelId(), UceCurrCtxname, My_alias_with_backup);
    message.setDestination(dest);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildHandoverResp(cSilmHandoverRespEv& message, eCSilmResponseCode code)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    message.setRespCode(code);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildMonitorStatusNotification(cSilmNotificationEv& message, bool monitored)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    message.populate(monitored ? SILM_AGENT_MONITORED : SILM_AGENT_NOT_MONITORED);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildToneMonitoringRequest(cMwcInfoTonesRequest& message, eToneMonitoringType type,
                                                               bool notifyPartner, int32_t intervalSec)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    message.populate(builderAgent().getmodelId(), type, notifyPartner, intervalSec);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildMonitorHandoverNotification(cSilmNotificationEv& message)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    SilmAgentSvcContext& agent = builderAgent();
    message.setType(SILM_NOTIF_SUPERVISOR_HANDOVER);
    message.setConfSsalId(agent.getonDemandConfSsalId());
    message.setLastCshRespCode(agent.area().m_lastCshRespCode);
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildTerminateCaleaRequest(cMwcInfoCaleaTerminateRequest& message,
                                                               eCaleaSurveillanceType type)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    message.populate(type, SilmGetCallSideByModelId(builderAgent().getmodelId()));
    return SILM_RC_BUILT;
}

eSilmRc SilmAgMessageBuilder::SilmAgBuildCaleaReleaseLeas(cMwcInfoCaleaReleaseLeas& message)
{
    if (builderNoAgent()) return SILM_RC_NOT_BUILT;
    sSilmSendRecvInfo dest{};
    if (!builderAdjacent(CLCC_model_id, dest)) {
        SilmTraceError("FAILED getting the adjacent uce context info.");
        return SILM_RC_NOT_BUILT;
    }
    message.setDestination(dest);
    return SILM_RC_BUILT;
}
}  // namespace silmService
