// The supervisor machines' common states (silmsupCommonStates.h).
#include "silmsupCommonStates.h"

#include <cstring>
#include <string>

#include "silmsupAccess.h"
#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmMediaInterfaces.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcMsUtil.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceMediaInfo.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
// Call-record indications of these states (status indication sets 2 and 3).
constexpr uint64_t kInd2MediaInfoOpen = 0x1000000000ull;
constexpr uint64_t kInd2RedirectionForMsCircuit = 0x400000000ull | 0x2ull;
constexpr uint64_t kInd3MediaInfoClosedForFailure = 0x8000ull;
constexpr uint64_t kInd3AgentDnCollected = 0x2000000ull;


SilmSupervisorContext& supervisor()
{
    if (m_gpSilmSupervisorContext == nullptr) throw SilmException("No supervisor context is loaded");
    return *m_gpSilmSupervisorContext;
}

uceModelID_t currentModel()
{
    return m_gpSilmServiceContext != nullptr ? m_gpSilmServiceContext->getmodelId() : CSILM_model_id;
}

// The media server's answer carried by event 48.
sSvcMsResponse responseOf(void* first)
{
    sSvcMsResponse answer{};
    const auto* event = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(first));
    if (event != nullptr) std::memcpy(static_cast<void*>(&answer), event->get_data(), sizeof answer);
    answer.m_digits[sizeof answer.m_digits - 1] = '\0';
    return answer;
}

// The collected digits as an agent number: the first "#" removed; digits
// only, at most the called number's length. Empty when they cannot be one.
std::string agentNumberOf(const char* collected)
{
    std::string digits(collected);
    if (const size_t hash = digits.find('#'); hash != std::string::npos) digits.erase(hash, 1);
    if (digits.empty() || digits.size() > SILM_SUP_MAX_AGENT_DN) return {};
    for (const char c : digits)
        if (c < '0' || c > '9') return {};
    return digits;
}

int retryOrRelease(void* event, void* distributor)
{
    if (supervisor().sup().m_collectDigitsCounter < SILM_SUP_MAX_COLLECTIONS)
        return SilmSupCmnCollectAgentDN_DnEmptyOrError(event, distributor);
    SilmTraceInfo("Collect agent DN attempts counter reached. Release");
    SilmSupReleaseCall(distributor);
    return 0;
}
}  // namespace

const sStateEvent SilmSupCmnCollectAgentDNTable[] = {
    {SILM_SUP_COLLECT_TIMER_EVENT, SilmSupCmnCollectAgentDN_EvTimeout},
    {EvUCEMediaSrvrResp, SilmSupCmnCollectAgentDN_EvMSResp},
    {EvUCEReleaseA, SilmSupCmnCollectAgentDN_EvReleaseA},
    {SILM_SUP_DEFAULT_EVENT, SilmSupCmnHandleUnexpected},
};
const sStateEvent SilmSupCmnFailureTable[] = {
    {EvUCEMediaSrvrResp, SilmSupCmnFailure_EvMSResp},
    {SILM_SUP_DEFAULT_EVENT, SilmSupCmnHandleUnexpected},
};

void SilmSupReleaseCall(void* distributor)
{
    SilmRequestServiceRelease(SilmSupDistributorOf(distributor), SILM_SUP_RELEASE_CAUSE, SILM_SUP_RELEASE_REASON);
}

bool SilmSupRaiseTranslateDigits(void* distributor)
{
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUceTranslateDigits);
    ev->set_owner_model_id(3);
    if (ev.raise_event_on_distr(SilmSupDistributorOf(distributor)) == 0) return true;
    SilmTraceError("Translate digits could not be raised");
    return false;
}

int SilmSupCmnCollectAgentDN_DnEmptyOrError(void*, void* distributor)
{
    SilmTraceInfo("SilmSupCmnCollectAgentDN_DnEmptyOrError");
    sSilmSupervisorCommon& sup = supervisor().sup();
    sup.m_collectDigitsApplied = true;
    cSilmCollectDigitsMediaServerReq request;
    request.populate(2, SILM_SUP_PROMPT_AGENT_DN, true, 2);
    request.setDigits(0, SILM_SUP_DIGIT_MAP_TIMED);
    request.setDigits(1, SILM_SUP_DIGIT_MAP_HASH);
    request.setSvcIndex(SILM_SUP_COLLECT_SVC_INDEX);
    SilmMediaServerInterface::raise(request, SilmSupDistributorOf(distributor));
    VytTmTimerId timer{};
    if (SilmStartTimer(currentModel(), SILM_SUP_COLLECT_TIMER_EVENT, timer, SILM_SUP_COLLECT_TIMER_MS))
        sup.m_collectDigitsTimerId = timer;
    ++sup.m_collectDigitsCounter;
    SilmTraceInfo("Counter set to %d in context", static_cast<int>(sup.m_collectDigitsCounter));
    return SILM_SUP_STATE_COLLECT_AGENT_DN;
}

int SilmSupCmnCollectAgentDN_EvMSResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmSupCmnCollectAgentDN_EvMSResp");
    sSilmSupervisorCommon& sup = supervisor().sup();
    if (SilmStopTimer(sup.m_collectDigitsTimerId)) sup.m_collectDigitsTimerId = {};
    const sSvcMsResponse answer = responseOf(event);
    if (answer.m_resp.m_success == 0) {
        SilmTraceInfo("MS resp failure!");
        return retryOrRelease(event, distributor);
    }
    // The digits themselves are never traced.
    SilmTraceInfo("Digit collection succeeded");
    const std::string number = agentNumberOf(answer.m_digits);
    if (number.empty() || !SilmIsCollectedDigitsValid(number.c_str())) {
        SilmTraceWarning("Collected Digits invalid");
        return retryOrRelease(event, distributor);
    }
    SilmTraceInfo("collected digits are valid. Set call type Silm and raise Translate Digits to AS");
    cUceSetup* setup = nullptr;
    if (!SilmGetBufferedSetupMsg(setup) || setup == nullptr) {
        SilmSupReleaseCall(distributor);
        return 0;
    }
    SilmSetCalledPartyInSetupMsg(number, setup);
    SilmMediaServerInterface::raise(cSilmStopInterceptMediaServerReq(false), SilmSupDistributorOf(distributor));
    if (UceRWcontext != nullptr) {
        UceRWcontext->clearStatusIndication2(kInd2RedirectionForMsCircuit);
        SilmTraceInfo("Send clear signals to MS and unset REDIRECTION FOR MS CIRQUIT");
        UceRWcontext->setStatusIndication3(kInd3AgentDnCollected);
    }
    SilmSupRaiseTranslateDigits(distributor);
    return SILM_SUP_STATE_ROUTING_RESPONSE;
}

int SilmSupCmnCollectAgentDN_EvTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmSupCmnCollectAgentDN_EvTimeout");
    SilmSupReleaseCall(distributor);
    return 0;
}

int SilmSupCmnCollectAgentDN_EvReleaseA(void*, void*)
{
    SilmTraceInfo("SilmSupCmnCollectAgentDN_EvReleaseA");
    return 0;
}

int SilmSupCmnFailure_Failure(void*, void* distributor, int32_t intercept, bool toPort)
{
    SilmTraceInfo("SilmSupCmnFailure_Failure");
    UceDistributor* d = SilmSupDistributorOf(distributor);
    if (UceRWcontext != nullptr && UceRWcontext->checkStatusIndication2(kInd2MediaInfoOpen)) {
        SilmTraceInfo("Closing transaction with dummy media before requesting failure announcement");
        UceRWcontext->setStatusIndication3(kInd3MediaInfoClosedForFailure);
        SilmRaiseMediaInfoEvent(EvUCEMediaInfoB, 1, d, ePurposeHold, eActionAck, false, false, 0, 0, 0, false);
    }
    cSilmCstaInfoSilmError error;
    error.setcause(SILMON_CAUSE_UNDEFINED);
    error.setDestination(0);
    if (SilmCstaInterface::raise(error, d) != 1) SilmTraceWarning("Failed sending CSTAInfo(Error).");
    if (intercept == 0) {
        SilmSupReleaseCall(distributor);
        return 0;
    }
    if (toPort) {
        cSilmPlayInterceptToPortMediaServerReq request;
        request.populate(static_cast<uint32_t>(intercept), 0, 2, true);
        SilmMediaServerInterface::raise(request, d);
    } else {
        cSilmPlayInterceptMediaServerReq request;
        request.populate(static_cast<uint32_t>(intercept), true, 0, 0);
        SilmMediaServerInterface::raise(request, d);
    }
    return SILM_SUP_STATE_FAILURE;
}

int SilmSupCmnFailure_EvMSResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmSupCmnFailure_EvMSResp");
    if (responseOf(event).m_resp.m_serviceIndex != 1) return -1;
    SilmSupReleaseCall(distributor);
    return 0;
}

int SilmSupCmnHandleUnexpected(void* event, void*)
{
    const auto* e = static_cast<UceEvent*>(event);
    SilmTraceInfo("Got unexpected event %s in state %s ",
                  e != nullptr ? eventIdToStr(static_cast<eUceEventID>(e->get_event_id())) : "(none)",
                  SilmSupervisorStateIdToString());
    return -1;
}
}  // namespace silmService
