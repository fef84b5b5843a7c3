// The continuous supervisor's agent tracking (silmsupAgentTracking.h).
#include "silmsupAgentTracking.h"

#include <cstring>
#include <string>

#include "silmsupAccess.h"
#include "SilmCallData.h"
#include "SilmException.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
// The secure flag of an ad-hoc conference's security update (block offset 117).
constexpr size_t kAdHocSecureAt = 1088 + 117;


// The loaded supervisor context, continuous or on-demand.
SilmSupervisorContext& currentSupervisor()
{
    if (m_gpSilmSupervisorContext == nullptr) throw SilmException("No supervisor context is loaded");
    return *m_gpSilmSupervisorContext;
}

// The security-status request that asks no answer of the phone.
constexpr int32_t kSpeNoResponseNeeded = 1;  // UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED

// The on-demand supervisor's traces name its own routines.
bool onDemand() { return currentSupervisor().getmodelId() == CSILM_OD_model_id; }

bool affectsSecurity()
{
    return SilmSettings::SilmSupervisorAffectsSecurity(SilmSupervisorCtxGetSupervisorDn().c_str());
}

bool supervisorSecure(const sSilmSupervisorCommon& sup)
{
    return sup.m_supervisorHasSecurePdu && sup.m_supervisorHasSecureSdp;
}

std::string agentKey(const sSilmSupervisorCommon& sup)
{
    return std::string(sup.m_agentTargetDn.m_subDn[0].getDn());
}

// The security-status message to the supervisor's phone; speType 0 asks an
// answer of the phone, 1 none.
void sendPadlock(int32_t status, UceDistributor* distributor, int32_t speType = 0)
{
    if (SilmMWCIInterface::buildAndSendMWCInfoSpe(status, speType, 0, distributor) != SILM_RC_SUCCESS)
        SilmTraceError("FAILED sending MWCI_SPE to A side");
}

// A security change of the agent's call (status 1 secure, 2 insecure): the
// padlock follows it; any other status changes nothing.
void followAgentSecurity(int32_t reported, UceDistributor* distributor, const char* what, int32_t speType = 0)
{
    sCSilmAgentInfo& agent = currentSupervisor().sup().m_agentInfo;
    if (reported == SILM_SEC_STATUS_INSECURE && agent.m_callSecure) {
        SilmTraceInfo("Received status insecure with previously secure agent");
        sendPadlock(SILM_SEC_STATUS_INSECURE, distributor, speType);
        agent.m_callSecure = false;
    } else if (reported == SILM_SEC_STATUS_SECURE && !agent.m_callSecure) {
        SilmTraceInfo("Received status secure with previously insecure agent");
        sendPadlock(SILM_SEC_STATUS_SECURE, distributor, speType);
        agent.m_callSecure = true;
    } else {
        SilmTraceInfo("Change connection not handled. %s sec status = %d , agent sec status = %d", what,
                      static_cast<int>(reported), agent.m_callSecure ? SILM_SEC_STATUS_SECURE : SILM_SEC_STATUS_INSECURE);
    }
}
}  // namespace

bool SilmCoProcessResumeReq(UceDistributor* distributor, const cSilmResumeEv& resume, bool followPadlock)
{
    SilmTraceInfo("%s", onDemand() ? "SilmOdProcessResumeReq" : "SilmCoProcessResumeReq");
    sSilmSupervisorCommon& sup = currentSupervisor().sup();
    sCSilmAgentInfo& agent = sup.m_agentInfo;
    const bool padlockHandled = followPadlock && affectsSecurity();
    bool shownSecure = false;
    if (padlockHandled)
        shownSecure = agent.m_contactId != 0 && agent.m_endpointId != 0 ? agent.m_callSecure : supervisorSecure(sup);
    // The continuous supervisor writes both sides' ids before it compares
    // them; the on-demand one goes straight to the rules.
    if (!onDemand()) {
        SilmTraceInfo("In Request: contactId: %d epId: %d", static_cast<int>(resume.getContactId()),
                      static_cast<int>(resume.getEpId()));
        SilmTraceInfo("In context: contactId: %d epId: %d", static_cast<int>(agent.m_contactId),
                      static_cast<int>(agent.m_endpointId));
    }
    const sCommonContextId source = resume.getSrcCtxId();
    auto takeAll = [&] {
        agent.m_agentContext = source;
        agent.m_contactId = resume.getContactId();
        agent.m_endpointId = resume.getEpId();
        agent.m_cstaCallId = resume.getCSTA_CallID();
        std::memset(agent.m_agentAlias, 0, sizeof agent.m_agentAlias);
        std::memcpy(agent.m_agentAlias, resume.getSrcUceName(), ::strnlen(resume.getSrcUceName(), 16));
        agent.m_agentModel = resume.getRequestorModel();
    };
    bool accepted = false;
    // The call already followed first, whether or not its contact is known
    // yet: only its CSTA call id (and a hand-over's new contact) is taken.
    if (std::memcmp(&source, &agent.m_agentContext, sizeof source) == 0) {
        if (onDemand()) SilmTraceInfo("Resume request from agent context");
        if (resume.getIsHandover()) {
            SilmTraceInfo("Updating agent contact info due to handover completion.");
            agent.m_contactId = resume.getContactId();
            agent.m_endpointId = resume.getEpId();
        }
        agent.m_cstaCallId = resume.getCSTA_CallID();
        accepted = true;
    } else if (agent.m_contactId != 0) {
        const sCommonContextId associated = resume.getAssociatedCtxId();
        if (resume.getEpId() == agent.m_endpointId && resume.getContactId() == agent.m_contactId) {
            SilmTraceInfo("Different context. Same EpId-Contact Id");
            const int32_t contact = agent.m_contactId, endpoint = agent.m_endpointId;
            takeAll();
            agent.m_contactId = contact;
            agent.m_endpointId = endpoint;
            accepted = true;
        } else if (resume.getIsHandover() &&
                   std::memcmp(&associated, &agent.m_agentContext, sizeof associated) == 0) {
            SilmTraceInfo("Is handover resume with matching associated ctxid.");
            takeAll();
            accepted = true;
        } else {
            SilmTraceWarning("Ignore resume action");
        }
    } else {
        SilmTraceInfo("No previous contact data for agent. Follow this contact");
        takeAll();
        accepted = true;
    }
    if (!accepted) return false;
    agent.m_callSecure = resume.getcallSecStatus() == SILM_SEC_STATUS_SECURE;
    if (agent.m_callSecure) SilmTraceInfo("Agent is secure");
    agent.m_agentOnBSide = resume.getRequestorModel() != CSILMA_model_id ? 1 : 0;
    if (padlockHandled && agent.m_callSecure != shownSecure) {
        SilmTraceInfo("Update supervisor paddlock status with SPE");
        sendPadlock(resume.getcallSecStatus(), distributor);
    }
    const cMsgSubDn prime = resume.getAgentPrimeDn();
    if (!prime.isNull() && prime.getDn()[0] != '\0' && UceRWcontext != nullptr) UceRWcontext->setPrimeDn(prime, 1);
    return true;
}

int SilmCoProcessCirquitInfoReq(const cSilmInfoReqEv& request)
{
    SilmTraceInfo("SilmCoProcessCirquitInfoReq");
    if (request.getRequestType() != 0) {
        SilmTraceWarning("Unknown info request type (%d)", static_cast<int>(request.getRequestType()));
        return -1;
    }
    SilmTraceInfo("Cirquit info request");
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    const sCSilmAgentInfo& agent = context.sup().m_agentInfo;
    cSilmInfoRespEv resp;
    resp.setResponseType(SILM_INFO_CIRCUIT);
    resp.setDestination(request.getSource());
    auto answer = [&](bool success) {
        resp.setSuccess(success);
        if (SilmMWCIInterface::send(resp) != SILM_RC_SUCCESS) throw SilmException("Unable to send Cirquit info resp");
    };
    if (request.getRequestorModel() == CSILM_CONT_model_id) {
        if (agent.m_endpointId != 0 && agent.m_contactId != 0) {
            resp.sethasAgentActive(true);
            resp.setagentContextId(agent.m_agentContext);
        }
    } else {
        SilmTraceInfo("Cirquit info request from agent");
        if (!context.isAgentInfoEmpty() &&
            !SilmSupervisorIsThisMyAgent(request.getSrcCtxId(), request.getContactId(), request.getEpId(),
                                         request.getIsHandover(), request.getAssociatedCtxId())) {
            SilmTraceInfo("This is not our agent. Respond with fail");
            answer(false);
            return -1;
        }
    }
    const sSilmCoView& co = context.co();
    resp.setCircuitInfo(co.m_msCircuitId);
    resp.setGwIndex(co.m_gwIndex);
    if (co.m_msCircuitId.m_circuitId[0] == '\0') {
        SilmTraceWarning("No cirquit info in context. send cirquit info failure");
        answer(false);
        return -1;
    }
    SilmTraceInfo("Supervisor has cirquit, send cirquit info resp success");
    resp.setHasCircuit(true);
    answer(true);
    return -1;
}

int SilmCoProcessNotificationEv(void*, UceDistributor* distributor, const cSilmNotificationEv& note)
{
    if (onDemand()) SilmTraceInfo("SilmOdProcessNotificationEv");
    const sCSilmAgentInfo& agent = currentSupervisor().sup().m_agentInfo;
    const sCommonContextId source = note.getSrcCtxId();
    if (std::memcmp(&source, &agent.m_agentContext, sizeof source) != 0) {
        SilmTraceInfo("This is not our agent. Ignore");
        return -1;
    }
    if (note.getType() != SILM_NOTIFY_SECURITY_CHANGED) {
        SilmTraceInfo("Notification type %d not handled", static_cast<int>(note.getType()));
        return -1;
    }
    if (affectsSecurity())
        // The on-demand supervisor's phone is told without an answer asked.
        followAgentSecurity(note.getCallSecStatus(), distributor, "Notification",
                            onDemand() ? kSpeNoResponseNeeded : 0);
    return -1;
}

int SilmCoProcessSCCNotificationEv(void*, UceDistributor* distributor, const sUceMWCInfo& data)
{
    if (onDemand()) SilmTraceInfo("SilmOdProcessSCCNotificationEv");
    if (data.m_multiWayCallInfoType != UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS) {
        SilmTraceInfo("SCC Notification mwci type %d not handled", static_cast<int>(data.m_multiWayCallInfoType));
        return -1;
    }
    if (!affectsSecurity()) return -1;
    const bool secure = reinterpret_cast<const uint8_t*>(&data)[kAdHocSecureAt - 80] != 0;
    followAgentSecurity(secure ? SILM_SEC_STATUS_SECURE : SILM_SEC_STATUS_INSECURE, distributor, "SCC Notification");
    return -1;
}

void SilmCoProcessSecurityStatus()
{
    if (!affectsSecurity()) return;
    const sSilmSupervisorCommon& sup = SilmCoCurrentContext().sup();
    const bool secureNow = supervisorSecure(sup);
    if (secureNow) SilmTraceInfo("This supervisor has secure pdu and sdp");
    bool stored = false;
    const std::string key = agentKey(sup);
    if (SilmSsalInterface::isContSupervisorSecureInSsal(SilmSupervisorCtxGetSupervisorDn(), key, stored) !=
        SILM_SSAL_FOUND) {
        SilmTraceError("Could not retrieve security status from SSAL");
        return;
    }
    if (stored == secureNow) return;
    SilmTraceInfo(secureNow ? "Supervisor status changed to secure!" : "Supervisor status changed to unsecure!");
    if (SilmSsalInterface::modifyContSupervisorSecurityStatus(key, secureNow) != SILM_SSAL_DONE) {
        SilmTraceError("Could not update security status in ssal");
        return;
    }
    sSilmSendRecvInfo agent{};
    agent.m_model = CSILMAG_model_id;
    agent.m_context = sup.m_agentInfo.m_agentContext;
    std::memcpy(agent.m_alias, sup.m_agentInfo.m_agentAlias, sizeof agent.m_alias);
    if (SilmMWCIInterface::buildAndSendNotification(SILM_NOTIFY_SECURITY_CHANGED, SILM_MONITOR_CONTINUOUS, agent,
                                                    secureNow ? SILM_SEC_STATUS_SECURE : SILM_SEC_STATUS_INSECURE) != SILM_RC_SUCCESS)
        SilmTraceWarning("Could not send SEC_STATUS_CHANGED notification to agent");
}

void SilmCoDetachFromAgent(UceDistributor* distributor)
{
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    const sSilmSupervisorCommon& sup = context.sup();
    if (affectsSecurity() && !sup.m_agentInfo.m_callSecure && supervisorSecure(sup)) {
        SilmTraceInfo("Update supervisor padlock status with secure");
        sendPadlock(SILM_SEC_STATUS_SECURE, distributor);
    }
    context.eraseAgentInfo();
}

int SilmCoProcessTransferReq(void*, UceDistributor* distributor)
{
    if (onDemand()) SilmTraceInfo("SilmOdProcessTransferReq");
    cMwcInfoCallTransferDenied denied;
    denied.setDestination(0);
    SilmMWCIInterface::raise(denied, distributor, false);
    if (onDemand()) SilmTraceInfo("Send Transfer Denied and consume MWCI");
    currentSupervisor().consumeMessage = true;
    return -1;
}

// A failure to answer goes to the filter walking the buffer: it logs it and
// stops there, the request and the events behind it left buffered.
void SilmCoAnswerBufferedInfoRequest(const uint8_t* mwci, UceDistributor*)
{
    const cSilmInfoReqEv request(reinterpret_cast<const sUceMWCInfo*>(mwci), SILM_MWCI_DATA_SIZE);
    SilmCoProcessCirquitInfoReq(request);
}
}  // namespace silmService
