// The on-demand supervisor's escalation to barge-in: a listening supervisor
// (state 11) asks the conference controller (service 189) of its own call to
// join it to the agent's call; the CTI side or the phone's toggle key asked,
// and every refusal is answered in the requester's own channel (the
// change-connection answer with result 2, or the toggle key's status 0 with
// a negative result). On success the session ends through the removal of the
// store entry and of the listening port (state 13, 13 s for the answer).
#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"
#include "silmsupAccess.h"
#include "silmsupOndemandModel.h"
#include "silmsupOndemandStates.h"

namespace silmService
{
namespace
{
constexpr int32_t kOdBargeInFromPhone = 3;
constexpr int32_t kOdBargeInFromCsta = 4;
constexpr int32_t kOdToggleStopHunt = 4;
constexpr int32_t kOdToggleIdle = 0;
constexpr int32_t kOdCstaRefused = 2;

SilmODSupervisorContext& odCtx()
{
    return SilmOdCurrentContext();
}

bool odByToggleKey()
{
    return SilmOdFlag(SILM_OD_F_ESCALATE_BY_TOGGLE_KEY);
}

void odSendChangeConnectionRefused(UceDistributor* d)
{
    cSilmCstaInfoSilmChangeConInfoResp answer;
    answer.setresult(kOdCstaRefused);
    answer.setDestination(0);
    if (SilmCstaInterface::raise(answer, d) != 1) SilmTraceWarning("Failed sending CSTAInfo(ChangeConn).");
}

// A barge-in that did not happen: the requester is told in its own channel,
// and the toggle key's mark cleared.
void odRefuse(UceDistributor* d)
{
    if (odByToggleKey()) {
        if (SilmOdSendToggleKeyMsg(d, odCtx().sup().m_toggleData, kOdToggleIdle, false) != 1)
            SilmTraceError("Failed sending MWCI_TOGGLE_KEY(Idle)");
    } else {
        odSendChangeConnectionRefused(d);
    }
    SilmOdSetFlag(SILM_OD_F_ESCALATE_BY_TOGGLE_KEY, false);
}
}  // namespace

int SilmOdSendToggleKeyMsg(UceDistributor* distributor, const sMwciToggleKey& key, int32_t status, bool result)
{
    cMwcInfoToggleKey answer;
    answer.populate(status, result, key);
    answer.setDestination(0);
    SilmTraceInfo("Sending togglekey(status:%d, result:%d) response for Feature Invocation via toggle key",
                  static_cast<int>(status), result ? 1 : 0);
    // Towards the phone as the other side's message, which this model does
    // not observe: its own answer is never taken for the phone's request.
    return SilmMWCIInterface::raise(answer, distributor, false) == SILM_RC_SUCCESS ? 1 : 2;
}

int SilmOdProcessBargeInRequest(void*, void* distributor)
{
    SilmTraceInfo("SilmOdProcessBargeInRequest");
    UceDistributor* d = SilmSupDistributorOf(distributor);
    sSilmSupervisorCommon& sup = odCtx().sup();
    const std::string target = SilmSupervisorCtxGetBargeInTargetDn(nullptr);
    const bool toggle = odByToggleKey();
    // A toggle key is answered here whatever comes of it: it goes no further.
    if (toggle) odCtx().consumeMessage = true;
    const auto validator = SilmSvcValidator::CreateBargeInSupervisorValidator(SilmSupervisorCtxGetSupervisorDn(), target);
    if (validator->Validate() != SILM_VALID) {
        SilmTraceWarning("Validation for barge in failed!");
        odRefuse(d);
        return -1;
    }
    const sCSilmAgentInfo& info = sup.m_agentInfo;
    sAliasName alias{};
    std::memcpy(alias.aliasName, info.m_agentAlias, sizeof alias.aliasName);
    const uceModelID_t targetSide = info.m_agentModel == CSILMA_model_id ? 0 : 1;
    if (SilmMWCIInterface::buildAndSendBargeInReqtoScc(info.m_agentContext, alias,
                                                       toggle ? kOdBargeInFromPhone : kOdBargeInFromCsta, targetSide,
                                                       sup.m_agentTargetDn.m_subDn[0], info.m_cstaCallId,
                                                       toggle ? &sup.m_toggleData : nullptr,
                                                       CSILM_OD_model_id) != SILM_RC_SUCCESS) {
        SilmTraceError("Could not send barge in request to SCC");
        odRefuse(d);
        return -1;
    }
    if (!SilmOdStartSupervisorTimer(SILM_OD_BARGE_IN_TIMER_MS))
        SilmTraceWarning("BARGE_IN_REQUEST_TIMER could not be started");
    SilmOdSetFlag(SILM_OD_F_ESCALATE_TO_CONFERENCE, true);
    SilmTraceInfo("Set escalateToConference indication");
    return SILM_OD_WAIT_BARGEIN_RESP;
}

int SilmOdWaitBargeinResp_EvMWCInfo(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitBargeinResp_EvMWCInfo");
    size_t size = 0;
    const sUceMWCInfo* data = SilmGetMWCInfoData(static_cast<UceEvent*>(event), size);
    if (data == nullptr) {
        SilmException("SilmOdSvcModel::SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.")
            .Log();
        return -1;
    }
    const int32_t type = static_cast<int32_t>(data->m_multiWayCallInfoType);
    if (type != UCE_MWCI_SCC_BARGEIN_RESP) {
        SilmTraceInfo("mwciType (%d) not handled", static_cast<int>(type));
        return -1;
    }
    odCtx().consumeMessage = true;
    SilmOdStopSupervisorTimer();
    UceDistributor* d = SilmSupDistributorOf(distributor);
    const sMwciSccBargeInResp& resp = data->m_mwciSpeData.m_sccBargeInResp;
    if (resp.m_result == 0) {
        SilmTraceInfo("Bargein successfull.");
        sSilmSupervisorCommon& sup = odCtx().sup();
        if (odByToggleKey()) {
            SilmOdSendToggleKeyMsg(d, sup.m_toggleData, kOdToggleStopHunt, true);
            SilmTraceInfo("Send togglekey m_status (%d) response for barge in via toggle key",
                          static_cast<int>(kOdToggleStopHunt));
        }
        sup.m_bargeInConfSsalId = data->m_conferenceId;
        sup.m_bargeInConfConnectionId = sConnectionId{};
        std::memcpy(sup.m_bargeInConfConnectionId.m_id, resp.m_connectionId, sizeof sup.m_bargeInConfConnectionId.m_id);
        return SilmOdDeleteSSALEntry(event, distributor);
    }
    if (resp.m_result == 1) {
        SilmTraceInfo("Bargein failed with reason (%d). Reset escalateToConference indication",
                      static_cast<int>(resp.m_reason));
        SilmOdSetFlag(SILM_OD_F_ESCALATE_TO_CONFERENCE, false);
        // The requester learns that the conference did not come about.
        odRefuse(d);
        return SILM_OD_IN_MONITOR;
    }
    SilmTraceInfo("Unknow respone in MWCI_SCC_BARGEIN_RESP");
    return SILM_OD_IN_MONITOR;
}

int SilmOdWaitBargeinResp_EvMediaInfoA(void*, void*)
{
    SilmTraceInfo("SilmOdWaitBargeinResp_EvMediaInfoA");
    SilmTraceInfo("Ignore MediaInfo(Def, ACK)  for adding od supervisor to conference");
    return -1;
}

// No answer of the conference controller: back to listening, the
// escalation mark kept (a later end of the session counts as an
// escalation); the requester is told that the barge-in did not happen.
int SilmOdWaitBargeinResp_EvTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmOdWaitBargeinResp_EvTimeout");
    odRefuse(SilmSupDistributorOf(distributor));
    return SILM_OD_IN_MONITOR;
}
}  // namespace silmService
