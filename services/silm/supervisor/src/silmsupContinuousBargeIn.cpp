// The continuous supervisor's barge-in: a listening supervisor asks the
// conference controller (service 189) to join it to the agent's call; the
// CTI side or the phone's toggle key asked, and is answered in its own
// channel (the change-connection answer, or the toggle key's status).
#include "silmsupContinuousBargeIn.h"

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
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupContinuousCommon.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousRelease.h"
#include "silmsupInterception.h"

namespace silmService
{
namespace
{
constexpr int32_t kBargeInFromPhone = 3;
constexpr int32_t kBargeInFromCsta = 4;
constexpr int32_t kToggleStopHunt = 4;
constexpr int32_t kToggleIdle = 0;
constexpr uint64_t kInd2InBargeInConference = 0x400000000000ull;

SilmCOSupervisorContext& bargeCtx()
{
    return SilmCoCurrentContext();
}

bool byToggleKey()
{
    return (bargeCtx().co().m_flags1 & SILM_CO_F1_FEATURE_BY_TOGGLE_KEY) != 0;
}

void clearToggleKey()
{
    bargeCtx().co().m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_FEATURE_BY_TOGGLE_KEY);
}
}  // namespace

int SilmCoSendToggleKeyMsg(UceDistributor* distributor, int32_t status, bool result)
{
    return SilmCoSendToggleKeyMsg(distributor, bargeCtx().sup().m_toggleData, status, result);
}

int SilmCoSendToggleKeyMsg(UceDistributor* distributor, const sMwciToggleKey& key, int32_t status, bool result)
{
    cMwcInfoToggleKey answer;
    answer.populate(status, result, key);
    answer.setDestination(0);
    SilmTraceInfo("Sending togglekey(status:%d, result:%d) response for Feature Invocation via toggle key",
                  static_cast<int>(status), result ? 1 : 0);
    // Towards the phone as the other side's message (event 26 of its half
    // call), which this model does not observe: its own answer is never
    // taken for the phone's next request.
    return SilmMWCIInterface::raise(answer, distributor, false) == SILM_RC_SUCCESS ? 1 : 2;
}

void SilmCoSendCstaChangeConnectionInfoRespIfApplicable(UceDistributor* distributor, int32_t result, bool force)
{
    if (byToggleKey() && !force) return;
    cSilmCstaInfoSilmChangeConInfoResp answer;
    answer.setresult(result);
    answer.setDestination(0);
    if (SilmCstaInterface::raise(answer, distributor) != 1)
        SilmTraceWarning("Unable to raise CstaInfo for ChangeConnectionInformation.");
}

int SilmCoSendBargeInResponse(UceDistributor* distributor, bool success)
{
    if (byToggleKey())
        return SilmCoSendToggleKeyMsg(distributor, success ? kToggleStopHunt : kToggleIdle, success);
    SilmCoSendCstaChangeConnectionInfoRespIfApplicable(distributor, success ? 1 : 2, true);
    return 1;
}

int SilmCoProcessBargeInRequest(void*, void* distributor)
{
    SilmTraceInfo("SilmCoProcessBargeInRequest");
    UceDistributor* d = SilmSupDistributorOf(distributor);
    sSilmSupervisorCommon& sup = bargeCtx().sup();
    const std::string agent(sup.m_agentTargetDn.m_subDn[0].getDn());
    const auto validator = SilmSvcValidator::CreateBargeInSupervisorValidator(SilmSupervisorCtxGetSupervisorDn(), agent);
    if (validator->Validate() != SILM_VALID) {
        SilmTraceWarning("Validation for barge in failed!");
        if (SilmCoSendBargeInResponse(d, false) != 1) SilmTraceError("Failed sending BargeIn response(false)");
        clearToggleKey();
        return -1;
    }
    bargeCtx().co().m_flags1 |= SILM_CO_F1_ESCALATE_TO_CONFERENCE;
    const sCSilmAgentInfo& info = sup.m_agentInfo;
    sAliasName alias{};
    std::memcpy(alias.aliasName, info.m_agentAlias, sizeof alias.aliasName);
    const bool toggle = byToggleKey();
    try {
        if (SilmMWCIInterface::buildAndSendBargeInReqtoScc(info.m_agentContext, alias,
                                                           toggle ? kBargeInFromPhone : kBargeInFromCsta,
                                                           info.m_agentModel, sup.m_agentTargetDn.m_subDn[0],
                                                           info.m_cstaCallId, toggle ? &sup.m_toggleData : nullptr,
                                                           CSILM_CONT_model_id) != SILM_RC_SUCCESS)
            throw SilmException("Could not send barge in request to SCC");
    } catch (const SilmException& e) {
        e.Log();
        bargeCtx().co().m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_ESCALATE_TO_CONFERENCE);
        SilmCoSendBargeInResponse(d, false);
        clearToggleKey();
        return -1;
    }
    if (!SilmCoStartSupervisorTimer(SILM_CO_BARGE_IN_TIMER_MS)) SilmTraceWarning("Barge in timer could not be started");
    return SILM_CO_WAIT_BARGEIN_RESP;
}

int SilmCoWaitBargeinResp_EvMWCInfo(void* event, void* distributor)
{
    try {
        size_t size = 0;
        const sUceMWCInfo* data = SilmCoMwciOf(static_cast<UceEvent*>(event), size);
        if (SilmCoMwciType(data) != UCE_MWCI_SCC_BARGEIN_RESP) {
            SilmTraceInfo("mwciType (%d) not handled", static_cast<int>(SilmCoMwciType(data)));
            return -1;
        }
        SilmCoStopSupervisorTimer();
        UceDistributor* d = SilmSupDistributorOf(distributor);
        const sMwciSccBargeInResp& resp = data->m_mwciSpeData.m_sccBargeInResp;
        if (resp.m_result == 0) {
            SilmTraceInfo("Bargein successfull.");
            if (byToggleKey() && SilmCoSendToggleKeyMsg(d, kToggleStopHunt, true) != 1)
                SilmTraceInfo("Failed sending MWCI_TOGGLE_KEY(StopHunt)");
            sSilmSupervisorCommon& sup = bargeCtx().sup();
            sup.m_bargeInConfSsalId = data->m_conferenceId;
            sup.m_bargeInConfConnectionId = sConnectionId{};
            std::memcpy(sup.m_bargeInConfConnectionId.m_id, resp.m_connectionId,
                        sizeof sup.m_bargeInConfConnectionId.m_id);
            if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication2(kInd2InBargeInConference);
            SilmSupStartInterceptionOfSideA(d, true);
            return SilmCoDeleteSSALEntry(event, distributor);
        }
        bargeCtx().co().m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_ESCALATE_TO_CONFERENCE);
        if (resp.m_result == 1) {
            SilmTraceInfo("Bargein failed with reason (%d). ", static_cast<int>(resp.m_reason));
            if (SilmCoSendBargeInResponse(d, false) != 1) SilmTraceInfo("Failed sending BargeIn response(StopHunt)");
            clearToggleKey();
        } else {
            SilmTraceInfo("Unknow respone in MWCI_SCC_BARGEIN_RESP");
        }
        return SILM_CO_IN_MONITOR;
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

// No answer of the conference controller: back to listening, the requester
// told that the barge-in did not happen.
int SilmCoWaitBargeinResp_EvTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmCoWaitBargeinResp_EvTimeout");
    bargeCtx().co().m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_ESCALATE_TO_CONFERENCE);
    SilmCoSendBargeInResponse(SilmSupDistributorOf(distributor), false);
    clearToggleKey();
    return SILM_CO_IN_MONITOR;
}

int SilmCoBargeIn_EvMWCInfo(void* event, void*)
{
    try {
        size_t size = 0;
        const sUceMWCInfo* data = SilmCoMwciOf(static_cast<UceEvent*>(event), size);
        switch (SilmCoMwciType(data)) {
        case UCE_MWCI_CONF_END: {
            // The revert bit rides in the message's indicator word.
            if ((data->m_existingMsgParametersExt3 & MWCI_FLAG_REVERT_TO_BASIC_CALL) == 0) return -1;
            SilmTraceInfo("revert to basic call");
            return SILM_CO_WAIT_RELEASE;
        }
        case UCE_MWCI_SILM_INFO_REQ: {
            SilmTraceInfo("Processing silm info request");
            const cSilmInfoReqEv request(data, size);
            if (SilmMWCIInterface::buildAndSendCirquitInfoResp(false, sSilmMediaServerInfo{}, request.getSource()) !=
                SILM_RC_SUCCESS)
                throw SilmException("Unable to send Cirquit info resp");
            return -1;
        }
        default: SilmTraceWarning("Ignoring MWCI of type"); return -1;
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmCoBargeIn_EvMediaInfoA(void*, void*)
{
    SilmTraceInfo("SCC is handling media info. Ignoring..");
    return -1;
}

int SilmCoBargeIn_EvReleaseAckA(void*, void*)
{
    return 0;
}
}  // namespace silmService
