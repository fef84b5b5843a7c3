// The on-demand supervisor's set-up: the routing response and its checks,
// the begin-conference exchange with the agent's call and its retries
// (states 1, 7 and 8).
#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMwciInterface.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupCommonStates.h"
#include "silmsupContinuousCommon.h"
#include "silmsupOndemandModel.h"
#include "silmsupOndemandStates.h"

namespace silmService
{
namespace
{
constexpr uint64_t kInd3SetupStopped = 0x20000000ull;
constexpr uceModelID_t kCstaBSide = 120;
constexpr int32_t kCstaResultFailure = 2;
constexpr int32_t kCstaJoinCall = 2;  // SILMON_TYPE_START_JOINCALL

void reportValidation(UceDistributor* d, int32_t result, int32_t code)
{
    cSilmCstaInfoSilmValidationCheck check;
    check.setresult(result);
    check.setrespCode(code);
    check.setDestination(0);
    if (SilmCstaInterface::raise(check, d) != 1) SilmTraceWarning("Failed sending CSTAInfo(Validation).");
}

int32_t interceptOf(int32_t result)
{
    switch (result) {
    case SILM_AGENT_NOT_ASSIGNED:
    case SILM_SUPERVISOR_NOT_ASSIGNED:
    case SILM_MONITOR_NOT_ALLOWED_FROM:
    case SILM_AGENT_NOT_MONITORABLE: return SILM_OD_ANN_REFUSED;
    default: return SILM_SUP_ANN_GENERAL_FAILURE;
    }
}

// The agent's positive answer: its call, the conference id and the circuit.
void takeAgentAnswer(const cSilmStartMonitorRespEv& resp, bool intoCallRecord)
{
    SilmODSupervisorContext& context = SilmOdCurrentContext();
    sCSilmAgentInfo agent{};
    SilmInitAgentInfo(agent, resp.getEpId(), resp.getContactId(), resp.getSrcCtxId(), resp.getSrcUceName(),
                      resp.getRequestorModel(), resp.getCstaCallId(), resp.getcallSecStatus() == SILM_SEC_STATUS_SECURE);
    context.sup().m_agentInfo = agent;
    SilmTraceInfo("Agent Info : ctx(%s)", ctxToStr(agent.m_agentContext));
    sSilmOdView& od = context.od();
    od.m_onDemandConfSsalId = resp.getssalConfId();
    if (intoCallRecord && UceRWcontext != nullptr) UceRWcontext->setSilmDnWord(1, od.m_onDemandConfSsalId);
    SilmTraceInfo("Begin Conf  resp success. Agent info stored with ssalConfId %d",
                  static_cast<int>(od.m_onDemandConfSsalId));
    if (resp.getHasCircuit()) {
        SilmTraceInfo("Agent has cirquit. Store circuit info to pc data and MS context");
        od.m_flags |= SILM_OD_F_AGENT_HAS_CIRCUIT;
        od.m_msCircuitId = resp.getCircuitInfo();
        od.m_gwIndex = resp.getGwIndex();
    }
    const cMsgSubDn prime = resp.getAgentPrimeDn();
    if (prime.getDn()[0] != '\0' && UceRWcontext != nullptr) UceRWcontext->setPrimeDn(prime, 1);
}

// Waits the 500 ms before the next request; throws when none is left.
int nextAttempt(const char* exhausted)
{
    if (SilmOdCurrentContext().od().m_sendBeginConfRetryCounter > SILM_OD_MAX_BEGIN_CONF_RETRIES)
        throw SilmException(exhausted);
    SilmTraceInfo("Start timer for begin conf interval");
    if (!SilmOdStartSupervisorTimer(SILM_OD_BEGIN_CONF_INTERVAL_MS))
        throw SilmException("Could not start begin conf interval timer");
    return SILM_OD_WAIT_BEGIN_CONF_TIMER_EXPIRE;
}

const sUceMWCInfo* mwciOf(void* event, size_t& size)
{
    const auto* e = static_cast<UceEvent*>(event);
    return e != nullptr ? SilmGetMWCInfoData(e, size) : nullptr;
}
}  // namespace

int SilmOdWaitRoutingResp_EvRoutingResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitRoutingResp_EvRoutingResp");
    UceDistributor* d = SilmSupDistributorOf(distributor);
    SilmODSupervisorContext& context = SilmOdCurrentContext();
    const std::string supervisor = SilmSupervisorCtxGetSupervisorDn();
    const std::string agent =
        SilmSupervisorCtxGetBargeInTargetDn(dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event)));
    SilmTraceInfo("Agent DN retrieved:%s ", agent.c_str());
    context.sup().m_agentTargetDn.m_subDn[0].setDn(agent.c_str());
    if (UceRWcontext != nullptr) {
        UceRWcontext->setSilmDn(0, supervisor.c_str());
        UceRWcontext->setSilmDnWord(1, 0);
    }
    const auto validator = SilmSvcValidator::CreateContinuousSupervisorValidator(supervisor, agent);
    const int32_t result = validator->Validate();
    if (result != SILM_VALID) {
        reportValidation(d, kCstaResultFailure, 0);
        return SilmSupCmnFailure_Failure(event, distributor, interceptOf(result), false);
    }
    context.sup().m_supervisorHasSecurePdu = SilmIsSecureRtpCallinUceSetup();
    return SilmOdSendBeginConfRequestToAgent(event, distributor);
}

int SilmOdWaitRoutingResp_EvCstaInfo(void* event, void*)
{
    SilmTraceInfo("SilmOdWaitRoutingResp_EvCstaInfo");
    int32_t type = 0, silmType = 0;
    SilmSupCstaInfoKinds(event, type, silmType);
    if (type == CSTAINFO_TYPE_SILENT_MONITOR && silmType == kCstaJoinCall)
        SilmTraceInfo("Got CSTA_INFO(SILMON_TYPE_START_JOINCALL)");
    return -1;
}

int SilmOdSendBeginConfRequestToAgent(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdSendBeginConfRequestToAgent");
    cUceSetup* setup = nullptr;
    if (!SilmGetBufferedSetupMsg(setup) || setup == nullptr)
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
    char alias[sizeof setup->m_joinAlias.aliasName + 1] = {};
    std::memcpy(alias, setup->m_joinAlias.aliasName, sizeof setup->m_joinAlias.aliasName);
    if (SilmMWCIInterface::buildAndSendBeginConfReq(SILM_MONITOR_ON_DEMAND, CSILMAG_model_id, setup->m_joinContext,
                                                    alias, SilmOdCurrentContext().sup().m_agentTargetDn) !=
        SILM_RC_SUCCESS) {
        SilmTraceError("Could not send begin conf request to agent");
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
    }
    if (!SilmOdStartSupervisorTimer(SILM_OD_BEGIN_CONF_TIMER_MS))
        SilmTraceWarning("Begin conf timer could not be started");
    setup->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_CALL_TYPE;
    setup->m_setupCallType = UCE_SETUP_CALL_TYPE_SILENT_MONITORING;
    SilmTraceInfo(" Call type SILM is set on UceSetup ");
    return SILM_OD_WAIT_BEGIN_CONF_RESP;
}

int SilmOdHandleUceSetupCommon(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdHandleUceSetupCommon");
    cUceSetup* setup = nullptr;
    if (!SilmGetBufferedSetupMsg(setup) || setup == nullptr)
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
    cSdpNegotiator sdp;
    std::memcpy(static_cast<void*>(&sdp), &setup->m_sdpNegotiator, sizeof sdp);
    if (sdp.isSdpPresent() && UceRWcontext != nullptr) {
        SilmTraceInfo(" Setting A-Side SDP Negotiator");
        sdp.displaySDPData();
        sdp.displaySDPRawData();
        UceRWcontext->setSdpNegotiator(sdp, 0);
    }
    if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication3(kInd3SetupStopped);
    SilmOdCurrentContext().consumeMessage = true;
    return -1;
}

int SilmOdWaitBeginConfResp_EvRoutingResponse(void*, void* distributor)
{
    SilmTraceInfo("SilmOdWaitBeginConfResp_EvRoutingResponse");
    UceDistributor* d = SilmSupDistributorOf(distributor);
    if (d->stop_initiated_services(1, 0) != 0 || d->stop_service(kCstaBSide) != 0)
        SilmTraceError("Cannot stop the B side services!");
    else
        SilmTraceInfo("B side services stopped.");
    return -1;
}

int SilmOdWaitBeginConfResp_EvMWCInfo(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitBeginConfResp_EvBeginConfResp");
    int32_t code = 3;
    try {
        size_t size = 0;
        const sUceMWCInfo* data = mwciOf(event, size);
        if (data == nullptr)
            throw SilmException(
                "SilmOdSvcModel::SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
        if (data->m_multiWayCallInfoType != UCE_MWCI_SILM_BEGIN_CONF_RESP) {
            SilmTraceWarning("SilmOdSvcModel::MWCInfo type(%s) is not handled.Ignoring.",
                             SilmMWCInfoTypeToString(data->m_multiWayCallInfoType));
            return -1;
        }
        const cSilmStartMonitorRespEv resp(data, size);
        code = resp.getRespCode();
        SilmTraceInfo("Processing BEGIN_CONF_RESP, respCode(%s)", SilmStartMonitorResponseTypeToString(code));
        SilmOdStopSupervisorTimer();
        if (code != CSILM_SUCCESS) {
            int32_t& counter = SilmOdCurrentContext().od().m_sendBeginConfRetryCounter;
            if (code == CSILM_ERROR_CALL_HOLD && counter <= SILM_OD_MAX_BEGIN_CONF_RETRIES)
                counter = SILM_OD_MAX_BEGIN_CONF_RETRIES;
            return nextAttempt("Begin Conf max attempts reached. Release call.");
        }
        takeAgentAnswer(resp, true);
        return SilmOdCreateSSALEntry(event, distributor);
    } catch (const SilmException& e) {
        e.Log();
        reportValidation(SilmSupDistributorOf(distributor), kCstaResultFailure, code);
        return SilmSupCmnFailure_Failure(event, distributor,
                                         code == CSILM_ERROR_SILM_IN_PROGRESS ? 0 : SILM_SUP_ANN_GENERAL_FAILURE, false);
    }
}

int SilmOdWaitBeginConfResp_EvTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitBeginConfResp_EvTimeout");
    try {
        return nextAttempt("Begin Conf max attampts reached. Release call");
    } catch (const SilmException& e) {
        e.Log();
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
    }
}

int SilmOdWaitBeginConfTimerExpire_EvTimerExpire(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitBeginConfTimerExpire_EvTimerExpire");
    int32_t& counter = SilmOdCurrentContext().od().m_sendBeginConfRetryCounter;
    ++counter;
    SilmTraceInfo("Increase begin conf retry counter to %d", static_cast<int>(counter));
    return SilmOdSendBeginConfRequestToAgent(event, distributor);
}

int SilmOdWaitBeginConfTimerExpire_EvMWCInfo(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitBeginConfTimerExpire_EvMWCInfo");
    try {
        size_t size = 0;
        const sUceMWCInfo* data = mwciOf(event, size);
        if (data == nullptr) {
            SilmTraceError("Unable to get MWCInfo data.");
            return -1;
        }
        if (data->m_multiWayCallInfoType != UCE_MWCI_SILM_BEGIN_CONF_RESP) {
            SilmOdCurrentContext().bufferEvent = true;
            return -1;
        }
        const cSilmStartMonitorRespEv resp(data, size);
        if (resp.getRespCode() != CSILM_SUCCESS) {
            SilmTraceWarning("Got BeginConfResp(nack) while waiting for timer expiration.Continuing...");
            return -1;
        }
        SilmOdStopSupervisorTimer();
        // The conference id goes into the call record too: the fail-over
        // handling reads it there.
        takeAgentAnswer(resp, true);
        return SilmOdCreateSSALEntry(event, distributor);
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
}
}  // namespace silmService
