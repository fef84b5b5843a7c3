// The admission checks of monitoring requests.
#include "SilmSvcValidator.h"

#include <cstring>

#include "RssSubscriber.h"
#include "SilmCallData.h"
#include "SilmException.h"
#include "SilmQueries.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "SvcCstaUtility.h"
#include "SvcServiceActivity.h"
#include "SvcUtility.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace silmService
{
void SilmSvcValidator::GuardDistributorPointerValid(const UceDistributor* d)
{
    if (d == nullptr) throw SilmException("SilmSvcValidator::Distributor pointer is invalid");
}

namespace
{
constexpr const char* kTexts[] = {
    "SUCCESS: All conditions verified and passed!",
    "ERROR: Distributor pointer is invalid!",
    "ERROR: Services context pointer is invalid!",
    "ERROR: Cannot Access the buffered UceSetup message!",
    "ERROR: CLCC Setup!",
    "ERROR: The SilmAgent service is not assigned-active to the DN!",
    "ERROR: The SilmSupervisor service is not assigned-active to the DN!",
    "ERROR: Silent Monitoring is not allowed from this subscriber!",
    "ERROR: Barge-in is not allowed from this subscriber!",
    "ERROR: Agent cannot be silent monitored!",
    "ERROR: Agent cannot be barged!",
    "ERROR: Maximum Number of supervisors allowed reached!",
    "ERROR: Bridge Setup!",
    "ERROR: Intercom call.SILM Agent will not run!",
    "ERROR: EXO call.SILM Agent will not run!",
    "ERROR: Blind Transfer Setup.SILM Agent will not run!",
    "ERROR: The call state is not stable!",
    "ERROR: Emergency Intrusion call!",
    "ERROR: Executive Intrusion call!",
    "ERROR: Silm Supervisor call!",
    "ERROR: Monitor to Self!",
    "ERROR: Supervisor/Agent not in the same BG!",
    "ERROR: Emergency Call!",
    "ERROR: Agent Dn is MLHG pilot",
    "ERROR: Target Dn is Invalid!",
    "ERROR: Target is OND with ONS != OND",
    "ERROR: MediaServer Info is Invalid!",
    "ERROR: Silent Monitor Whisper is not allowed from this subscriber!",
    "ERROR: Silm Agent does not allow Whisper!",
    "ERROR: Connection ID is invalid!",
    "ERROR: Video call!",
    "ERROR: Phone Recording call",
    "ERROR: Monitoring target is SIPURI",
    "ERROR: Large Conference in progress!",
};
constexpr int32_t kCodes[] = {0, 3, 3, 3, 3, 1, 1, 4, 4, 1, 1, 2, 3, 8, 8, 3, 3,
                              8, 8, 8, 3, 3, 8, 3, 1, 4, 7, 4, 1, 3, 8, 8, 4, 5};
static_assert(sizeof kTexts / sizeof kTexts[0] == 34 && sizeof kCodes / sizeof kCodes[0] == 34);

// Set-up fields (message offsets).
template <class V>
V setupAt(const cUceSetup* setup, size_t offset)
{
    V v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(setup) + offset, sizeof v);
    return v;
}
constexpr size_t kOptions1 = 80, kOptions3 = 96, kSmType = 112, kTargetKind = 120, kTransferKind = 1668;

// A video stream in the media list.
bool hasVideo(const std::vector<mediaStruct>& media)
{
    for (const mediaStruct& m : media)
        if (m.mediaType == 2) return true;
    return false;
}

// A hunt-group agent is reached through its group, which decides whether its
// agents may be listened to or barged in on: it passes whatever its own
// service data say. Any other agent's own data decide.
bool agentDataAllow(bool (*allows)(const char*), const std::string& agent)
{
    return allows(agent.c_str()) || svcUtility::CheckForMLHGAgent(agent.c_str());
}
}  // namespace

using V = SilmSvcValidator;

std::unique_ptr<V> V::CreateAgentInitiationValidator(UceDistributor* d, cUceSetup* setup, const std::string& agent)
{
    auto v = std::make_unique<V>(d, setup);
    v->setagentDn(agent);
    for (tCheck c : {&V::isDistributorValid, &V::isSvcsContextValid, &V::isClccSetup, &V::isBridgeSetup,
                     &V::isSilmAgentAssignedActiveInCall, &V::isSilmSupervisorCall, &V::isPhoneRecordingCall})
        v->add(c);
    return v;
}

std::unique_ptr<V> V::CreateAgentChildInitiationValidator(UceDistributor* d, cUceSetup* setup, uceModelID_t side)
{
    auto v = std::make_unique<V>();
    v->setpOutgoingSetup(setup);
    v->setpDistributor(d);
    v->add(&V::isIntercomCall);
    if (side == 0) v->add(&V::isBlindTransferCall);
    return v;
}

std::unique_ptr<V> V::CreateAgentSilentMonitorValidator(UceDistributor* d)
{
    auto v = std::make_unique<V>();
    v->setpDistributor(d);
    for (tCheck c : {&V::isExoCall, &V::isExecIntrusion, &V::isEmIntrusion, &V::isEmergencyCall, &V::isVideoCall})
        v->add(c);
    return v;
}

std::unique_ptr<V> V::CreateContinuousSupervisorValidator(const std::string& supervisor)
{
    auto v = std::make_unique<V>();
    v->setsupervisorDn(supervisor);
    for (tCheck c : {&V::isSilmSupervisorAssignedActive, &V::isSupervisorAllowedToMonitor, &V::isMonitoredSIPURI})
        v->add(c);
    return v;
}

std::unique_ptr<V> V::CreateContinuousSupervisorValidator(const std::string& supervisor, const std::string& agent)
{
    auto v = std::make_unique<V>();
    v->setsupervisorDn(supervisor);
    v->setagentDn(agent);
    for (tCheck c : {&V::isSilmSupervisorAssignedActive, &V::isSupervisorAllowedToMonitor,
                     &V::isSilmAgentAssignedActive, &V::isSilentMonitorAllowedToAgent, &V::isSupervisorAgentSameDn,
                     &V::isSupervisorAgentSameBg, &V::isAgentMlhgPilot, &V::isMaximumNumberOfContSupervisorsReached,
                     &V::isMonitoredSIPURI})
        v->add(c);
    return v;
}

std::unique_ptr<V> V::CreateBargeInSupervisorValidator(const std::string& supervisor)
{
    auto v = std::make_unique<V>();
    v->setsupervisorDn(supervisor);
    for (tCheck c : {&V::isSilmSupervisorAssignedActive, &V::isSupervisorAllowedToBargeIn, &V::isMonitoredSIPURI})
        v->add(c);
    return v;
}

std::unique_ptr<V> V::CreateBargeInSupervisorValidator(const std::string& supervisor, const std::string& agent)
{
    auto v = std::make_unique<V>();
    v->setsupervisorDn(supervisor);
    v->setagentDn(agent);
    for (tCheck c : {&V::isSilmSupervisorAssignedActive, &V::isSupervisorAllowedToBargeIn,
                     &V::isSilmAgentAssignedActive, &V::isBargeInAllowedToAgent, &V::isSupervisorAgentSameDn,
                     &V::isSupervisorAgentSameBg, &V::isAgentMlhgPilot, &V::isMonitoredSIPURI})
        v->add(c);
    return v;
}

std::unique_ptr<V> V::CreateAgentBargeInReqValidator(UceDistributor* d)
{
    auto v = std::make_unique<V>();
    v->setpDistributor(d);
    for (tCheck c : {&V::isDistributorValid, &V::isIntercomCall, &V::isExoCall, &V::isUnstableCall,
                     &V::isExecIntrusion, &V::isEmIntrusion, &V::isEmergencyCall, &V::isVideoCall,
                     &V::isLargeConferenceInProgress})
        v->add(c);
    return v;
}

std::unique_ptr<V> V::CreateAgentSilentMonitorReqValidator(UceDistributor* d, const std::string& agent,
                                                          uint32_t odConfId, const sCommonContextId& source)
{
    auto v = std::make_unique<V>();
    v->setpDistributor(d);
    v->setodSsalConfId(odConfId);
    v->setagentDn(agent);
    v->setsourceCtxId(source);
    for (tCheck c : {&V::isDistributorValid, &V::isIntercomCall, &V::isExoCall, &V::isUnstableCall,
                     &V::isExecIntrusion, &V::isEmIntrusion, &V::isMaximumNumberOfSupervisorsReached,
                     &V::isVideoCall, &V::isLargeConferenceInProgress})
        v->add(c);
    return v;
}

std::unique_ptr<V> V::CreateAgentWhisperReqValidator(UceDistributor* d, bool agentWhisper, const std::string& agent,
                                                    const sConnectionId& connection, bool circuitOwnedByClcc)
{
    auto v = std::make_unique<V>();
    v->setpDistributor(d);
    v->setconnectionId(connection);
    v->setagentDn(agent);
    v->setagentWhisperStatus(agentWhisper);
    v->add(&V::isDistributorValid);
    v->add(&V::isWhisperEnabledOnAgentCall);
    if (!circuitOwnedByClcc) v->add(&V::isValidConnectionID);
    for (tCheck c : {&V::isIntercomCall, &V::isExoCall, &V::isUnstableCall, &V::isExecIntrusion, &V::isEmIntrusion,
                     &V::isVideoCall})
        v->add(c);
    return v;
}

std::unique_ptr<V> V::CreateApiABRequestValidator(const std::string& agent, const sSilmMediaServerInfo& circuit,
                                                 UceDistributor* d)
{
    auto v = std::make_unique<V>();
    v->setpDistributor(d);
    v->setagentDn(agent);
    v->setsupervisorMsInfo(circuit);
    for (tCheck c : {&V::isDistributorValid, &V::isSilmSupervisorCall, &V::isUnstableCall,
                     &V::isSupervisorMsCircuitValid, &V::isVideoCall})
        v->add(c);
    return v;
}

std::unique_ptr<V> V::CreateWhisperSupervisorValidator(const std::string& supervisor, const std::string& agent)
{
    auto v = std::make_unique<V>();
    v->setsupervisorDn(supervisor);
    v->setagentDn(agent);
    v->add(&V::isSupervisorAllowedToWhisper);
    v->add(&V::isWhisperAllowedToAgent);
    return v;
}

eSilmValidationResult V::Validate()
{
    m_result = SILM_VALID;
    for (tCheck check : m_checks) {
        if (m_result != SILM_VALID) break;
        m_result = (this->*check)();
    }
    SilmTraceInfo("SilmSvcValidator::Validate() -Result: %s", getValidationResultText(m_result));
    return m_result;
}

int32_t V::convertValidationResultToSilmRespCode() const
{
    return m_result >= 0 && m_result < 34 ? kCodes[m_result] : CSILM_UNSTABLE_CALL;
}

const char* V::getValidationResultText(int32_t result)
{
    return result >= 0 && result < 34 ? kTexts[result]
                                      : "ERROR: Unknown status.Someone has messed up the enum and/or the array!";
}

cUceSetup* V::setup()
{
    if (m_setup == nullptr && UceRWcontext != nullptr && UceRWcontext->getBufferedOutgoingSetupMsg(m_setup) != 0)
        m_setup = nullptr;
    return m_setup;
}

// ---- checks ------------------------------------------------------------------------
eSilmValidationResult V::isDistributorValid()
{
    return m_distributor != nullptr ? SILM_VALID : SILM_INVALID_DISTRIBUTOR;
}

eSilmValidationResult V::isSvcsContextValid()
{
    cServicesContext* services = nullptr;
    return UceRWcontext != nullptr && UceRWcontext->getServicesContext(services) == 0 ? SILM_VALID
                                                                                      : SILM_INVALID_SVCS_CONTEXT;
}

eSilmValidationResult V::isClccSetup()
{
    cUceSetup* s = setup();
    if (s == nullptr) return SILM_NO_SETUP;
    return setupAt<int32_t>(s, kSmType) == 2 ? SILM_CLCC_SETUP : SILM_VALID;
}

eSilmValidationResult V::isBridgeSetup()
{
    cUceSetup* s = setup();
    if (s == nullptr) return SILM_NO_SETUP;
    return setupAt<int32_t>(s, kSmType) == 5 ? SILM_BRIDGE_SETUP : SILM_VALID;
}

eSilmValidationResult V::isSilmAgentAssignedActiveInCall()
{
    if (SilmIsAgentSvcAssignedToDn(m_agentDn.c_str())) return SILM_VALID;
    if (!svcUtility::CheckForMLHGAgent(m_agentDn.c_str())) return SILM_AGENT_NOT_ASSIGNED;
    cUceSetup* s = setup();
    if (s == nullptr) return SILM_NO_SETUP;
    char called[32] = {};
    if (svcUtility::get10DigitCalledPartyNumber(s, called, sizeof called) && SilmIsAgentSvcAssignedToDn(called))
        return SILM_VALID;
    return SILM_AGENT_NOT_ASSIGNED;
}

eSilmValidationResult V::isSilmAgentAssignedActive()
{
    return SilmIsAgentSvcAssignedToDn(m_agentDn.c_str()) || svcUtility::CheckForMLHGAgent(m_agentDn.c_str())
               ? SILM_VALID
               : SILM_AGENT_NOT_ASSIGNED;
}

eSilmValidationResult V::isSilmSupervisorAssignedActive()
{
    return SilmIsSupervisorSvcAssignedToDn(m_supervisorDn.c_str()) ? SILM_VALID : SILM_SUPERVISOR_NOT_ASSIGNED;
}

eSilmValidationResult V::isSupervisorAllowedToMonitor()
{
    return SilmSupervisorAllowedToMonitor(m_supervisorDn.c_str()) ? SILM_VALID : SILM_MONITOR_NOT_ALLOWED_FROM;
}

eSilmValidationResult V::isSupervisorAllowedToBargeIn()
{
    return SilmSupervisorAllowedToBargeIn(m_supervisorDn.c_str()) ? SILM_VALID : SILM_BARGEIN_NOT_ALLOWED_FROM;
}

eSilmValidationResult V::isSilentMonitorAllowedToAgent()
{
    return agentDataAllow(SilmAgentAllowsMonitor, m_agentDn) ? SILM_VALID : SILM_AGENT_NOT_MONITORABLE;
}

eSilmValidationResult V::isBargeInAllowedToAgent()
{
    return agentDataAllow(SilmAgentAllowsBargeIn, m_agentDn) ? SILM_VALID : SILM_AGENT_NOT_BARGEABLE;
}

eSilmValidationResult V::isMaximumNumberOfSupervisorsReached()
{
    const int side = m_gpSilmServiceContext != nullptr && m_gpSilmServiceContext->getmodelId() == CSILMB_model_id;
    const int32_t max = SilmSettings::SilmGetBgMaxNumberOfSupervisors(side);
    if (max == 0) return SILM_MAX_SUPERVISORS;
    if (max < 0) return SILM_VALID;
    SilmSsalData view(m_odConfId, m_agentDn.substr(0, 31));
    if (view.read() != SILM_SSAL_FOUND) return SILM_VALID;
    const int active = view.getTotalNumberOfSupervisors();
    if (view.isContSupervisorContext(m_sourceCtx)) {
        SilmTraceInfo("For continuous supervisor (already in ssal). Max Supervisors (%d), active Supervisors (%d), "
                      "supervisor context (%s)",
                      max, active, ctxToStr(m_sourceCtx));
        return active > max ? SILM_MAX_SUPERVISORS : SILM_VALID;
    }
    SilmTraceInfo("For on demand supervisor.Max Supervisors (%d), active Supervisors (%d), supervisor context (%s)",
                  max, active, ctxToStr(m_sourceCtx));
    return active < max ? SILM_VALID : SILM_MAX_SUPERVISORS;
}

eSilmValidationResult V::isMaximumNumberOfContSupervisorsReached()
{
    const int32_t max = SilmSettings::SilmGetBgMaxNumberOfSupervisors(0);
    if (max == 0) return SILM_MAX_SUPERVISORS;
    if (max < 0) return SILM_VALID;
    SilmSsalData view(0, m_agentDn.substr(0, 31));
    if (view.read() != SILM_SSAL_FOUND) return SILM_VALID;
    const int active = view.getTotalNumberOfSupervisors();
    SilmTraceInfo("Max Supervisors (%d), active Supervisors (%d)", max, active);
    return active < max ? SILM_VALID : SILM_MAX_SUPERVISORS;
}

eSilmValidationResult V::isIntercomCall()
{
    cUceSetup* s = setup();
    if (s == nullptr) return SILM_NO_SETUP;
    return (setupAt<uint64_t>(s, kOptions3) & (1ull << 43)) != 0 ? SILM_INTERCOM_CALL : SILM_VALID;
}

eSilmValidationResult V::isExoCall()
{
    return svcUtility::isServiceActive(m_distributor, 199) ? SILM_EXO_CALL : SILM_VALID;
}

eSilmValidationResult V::isBlindTransferCall()
{
    cUceSetup* s = setup();
    if (s == nullptr) return SILM_NO_SETUP;
    return (setupAt<uint64_t>(s, kOptions1) & 0x80) != 0 && setupAt<int32_t>(s, kTransferKind) == 2
               ? SILM_BLIND_TRANSFER_SETUP
               : SILM_VALID;
}

eSilmValidationResult V::isUnstableCall()
{
    return SilmIsCallStateStable() ? SILM_VALID : SILM_UNSTABLE;
}

eSilmValidationResult V::isEmIntrusion()
{
    return UceRWcontext != nullptr && UceRWcontext->checkStatusIndication(0x20000000) ? SILM_EMERGENCY_INTRUSION
                                                                                      : SILM_VALID;
}

eSilmValidationResult V::isExecIntrusion()
{
    return UceRWcontext != nullptr && UceRWcontext->checkStatusIndication(0x40000000) ? SILM_EXECUTIVE_INTRUSION
                                                                                      : SILM_VALID;
}

eSilmValidationResult V::isSilmSupervisorCall()
{
    for (int32_t model : {CSILM_CONT_model_id, CSILM_OD_model_id, SILMC_BI_model_id})
        if (svcUtility::isServiceActive(m_distributor, model)) return SILM_SUPERVISOR_CALL;
    return SILM_VALID;
}

eSilmValidationResult V::isSupervisorAgentSameDn()
{
    return m_supervisorDn == m_agentDn ? SILM_MONITOR_TO_SELF : SILM_VALID;
}

eSilmValidationResult V::isSupervisorAgentSameBg()
{
    RSS::SubscriberSvc supervisor, agent;
    for (auto* rec : {&supervisor, &agent}) {
        const std::string& number = rec == &supervisor ? m_supervisorDn : m_agentDn;
        std::strncpy(rec->m_SubscriberID, number.c_str(), sizeof rec->m_SubscriberID - 1);
        const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(*rec);
        if (rc != 0) {
            SilmTraceError("RSS error %d reading sub profile %s", rc, number.c_str());
            return SILM_NOT_SAME_BG;
        }
    }
    return std::strncmp(supervisor.m_BusinessGroupId, agent.m_BusinessGroupId, sizeof agent.m_BusinessGroupId) == 0
               ? SILM_VALID
               : SILM_NOT_SAME_BG;
}

eSilmValidationResult V::isEmergencyCall()
{
    if (UceRWcontext != nullptr)
        if (const XLA::XlaCallInfo* info = UceRWcontext->getCallInfo(); info != nullptr && info->m_callType == 1)
            return SILM_EMERGENCY_CALL;
    return svcUtility::isServiceActive(m_distributor, 139) || svcUtility::isServiceActive(m_distributor, 219)
               ? SILM_EMERGENCY_CALL
               : SILM_VALID;
}

eSilmValidationResult V::isAgentMlhgPilot()
{
    return svcUtility::CheckForMLHGPilot(m_agentDn.c_str()) ? SILM_AGENT_IS_PILOT : SILM_VALID;
}

eSilmValidationResult V::isSupervisorMsCircuitValid()
{
    return m_supervisorCircuit.m_hasCircuit != 0 ? SILM_VALID : SILM_MS_INFO_INVALID;
}

eSilmValidationResult V::isSupervisorAllowedToWhisper()
{
    return SilmSupervisorAllowedToWhisper(m_supervisorDn.c_str()) ? SILM_VALID : SILM_WHISPER_NOT_ALLOWED_FROM;
}

// The agent's number must name a side of the call; a side whose associated
// device is the desk device of a one-number service is refused, since the
// call is then not the agent's own number's.
eSilmValidationResult V::isOnsCall()
{
    cMsgSubDn number;
    number.setDn(m_agentDn.c_str());
    int side = -1;
    if (!SilmGetCallSideByDn(number, side)) return SILM_TARGET_INVALID;
    if (UceRWcontext == nullptr || !UceRWcontext->hasAssociatedDevice(side)) return SILM_VALID;
    sAssociatedDevice device;
    device.init();
    if (UceRWcontext->getAssociatedDevice(device, side) != 0 && device.isOnd()) return SILM_TARGET_OND;
    return SILM_VALID;
}

eSilmValidationResult V::isWhisperAllowedToAgent()
{
    return SilmAgentAllowsWhisper(m_agentDn.c_str()) ? SILM_VALID : SILM_AGENT_NO_WHISPER;
}

eSilmValidationResult V::isWhisperEnabledOnAgentCall()
{
    return m_agentWhisper && SilmAgentAllowsWhisper(m_agentDn.c_str()) ? SILM_VALID : SILM_AGENT_NO_WHISPER;
}

eSilmValidationResult V::isValidConnectionID()
{
    return SilmIsValidConnectionId(m_connectionId) ? SILM_VALID : SILM_CONNECTION_ID_INVALID;
}

eSilmValidationResult V::isVideoCall()
{
    if (UceRWcontext == nullptr) return SILM_VALID;
    cSdpNegotiator* a = UceRWcontext->getSdpNegotiatorAleg();
    cSdpNegotiator* b = UceRWcontext->getSdpNegotiatorBleg();
    if (a == nullptr || b == nullptr || !a->isSdpPresent() || !b->isSdpPresent()) return SILM_VALID;
    std::vector<mediaStruct> mediaA, mediaB;
    if (a->getMedia(mediaA) != 0 || b->getMedia(mediaB) != 0) return SILM_VALID;
    return hasVideo(mediaA) && hasVideo(mediaB) ? SILM_VIDEO_CALL : SILM_VALID;
}

eSilmValidationResult V::isPhoneRecordingCall()
{
    cUceSetup* s = setup();
    if (s == nullptr) return SILM_NO_SETUP;
    return s->isLocalRecording() ? SILM_PHONE_RECORDING : SILM_VALID;
}

eSilmValidationResult V::isMonitoredSIPURI()
{
    cUceSetup* s = setup();
    if (s == nullptr) return SILM_NO_SETUP;
    return setupAt<int32_t>(s, kTargetKind) == 4 ? SILM_TARGET_SIPURI : SILM_VALID;
}

// A large-conference add request in progress on either side.
eSilmValidationResult V::isLargeConferenceInProgress()
{
    for (int side : {0, 1})
        if (SilmIsSccAddReqInProgress(side)) return SILM_LARGE_CONFERENCE;
    return SILM_VALID;
}
}  // namespace silmService
