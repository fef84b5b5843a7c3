// The barge-in supervisor's conference: the agent's call answers the
// begin-conference request, the conference controller is asked to join the
// supervisor in and answers (silmsupBargeInStates.h).
#include "silmsupBargeInStates.h"
#include "silmsupInterception.h"

#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSettings.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupBargeInModel.h"

namespace silmService
{
namespace
{

const sUceMWCInfo* conferenceMwciOf(void* event, size_t& size)
{
    const sUceMWCInfo* data = SilmGetMWCInfoData(static_cast<UceEvent*>(event), size);
    if (data == nullptr)
        throw SilmException("SilmA::SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
    return data;
}

void reportConferenceValidation(UceDistributor* d, bool passed, int32_t code)
{
    cSilmCstaInfoSilmValidationCheck check;
    check.setresult(passed ? 1 : 2);
    if (!passed) check.setrespCode(code);
    check.setDestination(0);
    if (SilmCstaInterface::raise(check, d) != 1) SilmTraceInfo("Could not raise CSTA info validation check to CSTA");
}

int32_t bargeInTypeToSend()
{
    SilmBISupervisorContext& context = SilmBiCurrentContext();
    if (context.bi().m_bargeInType == BARGEIN_FROM_CSTA) return BARGEIN_FROM_CSTA;
    return context.sup().m_collectDigitsApplied ? BARGEIN_PAC_NO_DN : BARGEIN_PAC_WITH_DN;
}

// The agent's call began the conference: the controller is asked to join
// the supervisor into it.
int beginConfSucceeded(void* distributor, const cSilmStartMonitorRespEv& resp)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    reportConferenceValidation(d, true, CSILM_SUCCESS);
    SilmBISupervisorContext& context = SilmBiCurrentContext();
    sSilmSupervisorCommon& sup = context.sup();
    const sCommonContextId answering = resp.getSrcCtxId();
    sCSilmAgentInfo agent{};
    SilmInitAgentInfo(agent, resp.getEpId(), resp.getContactId(), answering, resp.getSrcUceName(),
                      resp.getRequestorModel(), resp.getCstaCallId(), resp.getcallSecStatus() == 1);
    sup.m_agentInfo = agent;
    SilmTraceInfo("BeginConf Response success. Agent info stored");
    const cMsgSubDn prime = resp.getAgentPrimeDn();
    if (prime.getDn()[0] != '\0' && UceRWcontext != nullptr) UceRWcontext->setPrimeDn(prime, 1);
    sAliasName alias{};
    std::memcpy(alias.aliasName, agent.m_agentAlias, sizeof alias.aliasName);
    if (SilmMWCIInterface::buildAndSendBargeInReqtoScc(answering, alias, bargeInTypeToSend(), agent.m_agentModel,
                                                       sup.m_agentTargetDn.m_subDn[0], agent.m_cstaCallId, nullptr,
                                                       SILMC_BI_model_id) != SILM_RC_SUCCESS)
        throw SilmException("Could not send barge in request to SCC");
    if (!SilmBiStartSupervisorTimer(SILM_BI_BARGE_IN_TIMER_MS))
        SilmTraceInfo("BARGE_IN_REQUEST_TIMER could not be started");
    return SILM_BI_WAIT_BARGEIN_RESP;
}

// The agent's call cannot take the conference now: its next call is asked.
int nextSession(void* event, void* distributor)
{
    sSilmSupervisorCommon& sup = SilmBiCurrentContext().sup();
    const int next = sup.m_sessionInfoIndex + 1;
    if (next >= sup.m_sessionInfo.m_numberOfSessions || next >= SILM_MAX_SESSIONS) {
        SilmTraceInfo("Reached end of sessions. Terminate SIM BI model");
        return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
    }
    sup.m_sessionInfoIndex = next;
    if (!SilmBiStartSupervisorTimer(SILM_BI_BEGIN_CONF_TIMER_MS))
        SilmTraceInfo("BEGIN_CONF_REQUEST_TIMER could not be started");
    if (!SilmBiSendBeginConfToSession(next)) {
        SilmTraceInfo("Could not send the BeginConfReq mwci. Terminate SilmBi model ");
        return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
    }
    return -1;
}

// A supervisor whose side is under lawful interception brings it into the
// conference: the call marked and the interception service started.
void startInterceptIfSubject(UceDistributor* d)
{
    SilmSupStartInterceptionOfSideA(d, true);
}
}  // namespace

// ---- state 6 ----
int SilmBiWaitBeginConfResp_EvBeginConfResp(void* event, void* distributor)
{
    try {
        size_t size = 0;
        const sUceMWCInfo* data = conferenceMwciOf(event, size);
        if (data->m_multiWayCallInfoType != UCE_MWCI_SILM_BEGIN_CONF_RESP) {
            SilmTraceInfo("Not a BEGIN_CONF_RESP mwci. Ignore.");
            return -1;
        }
        SilmBiStopSupervisorTimer();
        const cSilmStartMonitorRespEv resp(data, size);
        const int32_t code = resp.getRespCode();
        SilmTraceInfo("Processing BEGIN_CONF_RESP , respCode(%s)", SilmStartMonitorResponseTypeToString(code));
        UceDistributor* d = SilmSupDistributorOf(distributor);
        switch (code) {
        case CSILM_SUCCESS: return beginConfSucceeded(distributor, resp);
        case CSILM_ERROR_AUTHORIZATION:
        case CSILM_ERROR_MAX_SUPERVISORS_EXCEEDED:
        case CSILM_MONITOR_NOT_ALLOWED:
            reportConferenceValidation(d, false, code);
            SilmTraceInfo("Request intercept and Terminate SilmBi model");
            return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
        case CSILM_UNSTABLE_CALL:
        case CSILM_ERROR_CALL_NOT_MONITORED:
            reportConferenceValidation(d, false, code);
            return nextSession(event, distributor);
        default: return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
}

int SilmBiWaitBeginConfResp_EvReleaseA(void*, void*)
{
    SilmTraceInfo("SilmBiWaitBeginConfResp_EvReleaseA");
    return 0;
}

int SilmBiWaitBeginConfResp_EvRoutingResp(void* event, void* distributor)
{
    return SilmBiWaitSetupAck_EvRoutingResp(event, distributor);
}

// A CTI-requested barge-in never sets up a call towards the agent's number.
int SilmBiWaitBeginConfResp_EvSetupCommon(void*, void*)
{
    SilmBISupervisorContext& context = SilmBiCurrentContext();
    if (context.bi().m_bargeInType == BARGEIN_FROM_CSTA) {
        SilmTraceInfo("Barge in from CSTA. Consume UceSetup pre-OTS");
        context.consumeMessage = true;
    }
    return -1;
}

int SilmBiWaitBeginConfResp_EvTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmBiWaitBeginConfResp_EvTimeout");
    return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
}

// ---- state 8 ----
int SilmBiWaitBargeInResp_EvBargeInResp(void* event, void* distributor)
{
    size_t size = 0;
    const sUceMWCInfo* data = nullptr;
    try {
        data = conferenceMwciOf(event, size);
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
    if (data->m_multiWayCallInfoType != UCE_MWCI_SCC_BARGEIN_RESP) {
        SilmTraceInfo("Not a MWCI(SCC_BARGEIN_RESP). Ignore.");
        return -1;
    }
    SilmBISupervisorContext& context = SilmBiCurrentContext();
    context.consumeMessage = true;
    SilmBiStopSupervisorTimer();
    const sMwciSccBargeInResp& resp = data->m_mwciSpeData.m_sccBargeInResp;
    if (resp.m_result == 1) {
        SilmTraceInfo("Bargein failed with reason (%d). Terminate Bargein model", static_cast<int>(resp.m_reason));
        return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
    }
    if (resp.m_result != 0) {
        SilmTraceInfo("Unknow respone in MWCI_SCC_BARGEIN_RESP");
        return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
    }
    SilmTraceInfo("Bargein successfull.");
    sSilmSupervisorCommon& sup = context.sup();
    sup.m_bargeInConfSsalId = data->m_conferenceId;
    sup.m_bargeInConfConnectionId = sConnectionId{};
    std::memcpy(sup.m_bargeInConfConnectionId.m_id, resp.m_connectionId, sizeof sup.m_bargeInConfConnectionId.m_id);
    SilmSupStartAgentServiceOnOwnCall(sup);
    startInterceptIfSubject(SilmSupDistributorOf(distributor));
    SilmSetSilentMonitorFeatureIndicationInCDR();
    // The service's work is done: the supervisor stays in the controller's
    // conference.
    return 0;
}

int SilmBiWaitBargeInResp_EvReleaseA(void*, void*)
{
    SilmTraceInfo("SilmBiWaitBargeInResp_EvReleaseA");
    return 0;
}

int SilmBiWaitBargeinResp_EvTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmBiWaitBargeinResp_EvTimeout");
    return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
}
}  // namespace silmService
