// Whether a monitoring request is admissible: one validator per kind of
// request, its checks in a fixed order; Validate runs them in that order and
// stops at the first that fails. The result converts to the response code
// the agent side answers the supervisor with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SilmDefs.h"

class UceDistributor;
struct cUceSetup;

namespace silmService
{
enum eSilmValidationResult : int32_t
{
    SILM_VALID = 0,
    SILM_INVALID_DISTRIBUTOR = 1,
    SILM_INVALID_SVCS_CONTEXT = 2,
    SILM_NO_SETUP = 3,
    SILM_CLCC_SETUP = 4,
    SILM_AGENT_NOT_ASSIGNED = 5,
    SILM_SUPERVISOR_NOT_ASSIGNED = 6,
    SILM_MONITOR_NOT_ALLOWED_FROM = 7,
    SILM_BARGEIN_NOT_ALLOWED_FROM = 8,
    SILM_AGENT_NOT_MONITORABLE = 9,
    SILM_AGENT_NOT_BARGEABLE = 10,
    SILM_MAX_SUPERVISORS = 11,
    SILM_BRIDGE_SETUP = 12,
    SILM_INTERCOM_CALL = 13,
    SILM_EXO_CALL = 14,
    SILM_BLIND_TRANSFER_SETUP = 15,
    SILM_UNSTABLE = 16,
    SILM_EMERGENCY_INTRUSION = 17,
    SILM_EXECUTIVE_INTRUSION = 18,
    SILM_SUPERVISOR_CALL = 19,
    SILM_MONITOR_TO_SELF = 20,
    SILM_NOT_SAME_BG = 21,
    SILM_EMERGENCY_CALL = 22,
    SILM_AGENT_IS_PILOT = 23,
    SILM_TARGET_INVALID = 24,
    SILM_TARGET_OND = 25,
    SILM_MS_INFO_INVALID = 26,
    SILM_WHISPER_NOT_ALLOWED_FROM = 27,
    SILM_AGENT_NO_WHISPER = 28,
    SILM_CONNECTION_ID_INVALID = 29,
    SILM_VIDEO_CALL = 30,
    SILM_PHONE_RECORDING = 31,
    SILM_TARGET_SIPURI = 32,
    SILM_LARGE_CONFERENCE = 33,
};

class SilmSvcValidator
{
public:
    using tCheck = eSilmValidationResult (SilmSvcValidator::*)();

    SilmSvcValidator() = default;
    SilmSvcValidator(UceDistributor* distributor, cUceSetup* setup) : m_distributor(distributor), m_setup(setup) {}
    virtual ~SilmSvcValidator() = default;

    static std::unique_ptr<SilmSvcValidator> CreateAgentInitiationValidator(UceDistributor* d, cUceSetup* setup,
                                                                            const std::string& agent);
    static std::unique_ptr<SilmSvcValidator> CreateAgentChildInitiationValidator(UceDistributor* d, cUceSetup* setup,
                                                                                 uceModelID_t side);
    static std::unique_ptr<SilmSvcValidator> CreateAgentSilentMonitorValidator(UceDistributor* d);
    static std::unique_ptr<SilmSvcValidator> CreateContinuousSupervisorValidator(const std::string& supervisor);
    static std::unique_ptr<SilmSvcValidator> CreateContinuousSupervisorValidator(const std::string& supervisor,
                                                                                 const std::string& agent);
    static std::unique_ptr<SilmSvcValidator> CreateBargeInSupervisorValidator(const std::string& supervisor);
    static std::unique_ptr<SilmSvcValidator> CreateBargeInSupervisorValidator(const std::string& supervisor,
                                                                              const std::string& agent);
    static std::unique_ptr<SilmSvcValidator> CreateAgentBargeInReqValidator(UceDistributor* d);
    static std::unique_ptr<SilmSvcValidator> CreateAgentSilentMonitorReqValidator(UceDistributor* d,
                                                                                  const std::string& agent,
                                                                                  uint32_t odConfId,
                                                                                  const sCommonContextId& source);
    static std::unique_ptr<SilmSvcValidator> CreateAgentWhisperReqValidator(UceDistributor* d, bool agentWhisper,
                                                                            const std::string& agent,
                                                                            const sConnectionId& connection,
                                                                            bool circuitOwnedByClcc);
    static std::unique_ptr<SilmSvcValidator> CreateApiABRequestValidator(const std::string& agent,
                                                                         const sSilmMediaServerInfo& circuit,
                                                                         UceDistributor* d);
    static std::unique_ptr<SilmSvcValidator> CreateWhisperSupervisorValidator(const std::string& supervisor,
                                                                              const std::string& agent);

    // Throws SilmException "SilmSvcValidator::Distributor pointer is invalid"
    // when the distributor is null; else does nothing.
    static void GuardDistributorPointerValid(const UceDistributor* d);

    eSilmValidationResult Validate();
    int32_t convertValidationResultToSilmRespCode() const;
    static const char* getValidationResultText(int32_t result);
    // The checks in run order (tests read the order).
    const std::vector<tCheck>& checks() const { return m_checks; }

    void setpDistributor(UceDistributor* d) { m_distributor = d; }
    void setpOutgoingSetup(cUceSetup* setup) { m_setup = setup; }
    void setsupervisorDn(const std::string& dn) { m_supervisorDn = dn; }
    void setagentDn(const std::string& dn) { m_agentDn = dn; }
    void setsupervisorMsInfo(const sSilmMediaServerInfo& ms) { m_supervisorCircuit = ms; }
    void setconnectionId(const sConnectionId& id) { m_connectionId = id; }
    void setodSsalConfId(uint32_t id) { m_odConfId = id; }
    void setagentWhisperStatus(bool on) { m_agentWhisper = on; }
    void setsourceCtxId(const sCommonContextId& ctx) { m_sourceCtx = ctx; }
    void add(tCheck check) { m_checks.push_back(check); }

    eSilmValidationResult isDistributorValid();
    eSilmValidationResult isSvcsContextValid();
    eSilmValidationResult isClccSetup();
    eSilmValidationResult isBridgeSetup();
    eSilmValidationResult isSilmAgentAssignedActiveInCall();
    eSilmValidationResult isSilmAgentAssignedActive();
    eSilmValidationResult isSilmSupervisorAssignedActive();
    eSilmValidationResult isSupervisorAllowedToMonitor();
    eSilmValidationResult isSupervisorAllowedToBargeIn();
    eSilmValidationResult isSilentMonitorAllowedToAgent();
    eSilmValidationResult isBargeInAllowedToAgent();
    eSilmValidationResult isMaximumNumberOfSupervisorsReached();
    eSilmValidationResult isMaximumNumberOfContSupervisorsReached();
    eSilmValidationResult isIntercomCall();
    eSilmValidationResult isExoCall();
    eSilmValidationResult isBlindTransferCall();
    eSilmValidationResult isUnstableCall();
    eSilmValidationResult isEmIntrusion();
    eSilmValidationResult isExecIntrusion();
    eSilmValidationResult isSilmSupervisorCall();
    eSilmValidationResult isSupervisorAgentSameDn();
    eSilmValidationResult isSupervisorAgentSameBg();
    eSilmValidationResult isEmergencyCall();
    eSilmValidationResult isAgentMlhgPilot();
    eSilmValidationResult isSupervisorMsCircuitValid();
    eSilmValidationResult isSupervisorAllowedToWhisper();
    eSilmValidationResult isOnsCall();
    eSilmValidationResult isWhisperAllowedToAgent();
    eSilmValidationResult isWhisperEnabledOnAgentCall();
    eSilmValidationResult isValidConnectionID();
    eSilmValidationResult isVideoCall();
    eSilmValidationResult isPhoneRecordingCall();
    eSilmValidationResult isMonitoredSIPURI();
    eSilmValidationResult isLargeConferenceInProgress();

private:
    // The call's set-up: the field, else the call's buffered outgoing set-up (kept).
    cUceSetup* setup();

    UceDistributor* m_distributor = nullptr;
    cUceSetup* m_setup = nullptr;
    std::vector<tCheck> m_checks;
    std::string m_supervisorDn;
    std::string m_agentDn;
    sSilmMediaServerInfo m_supervisorCircuit{};
    sConnectionId m_connectionId{};
    uint32_t m_odConfId = 0;
    eSilmValidationResult m_result = SILM_VALID;
    bool m_agentWhisper = false;
    sCommonContextId m_sourceCtx{};
};
}  // namespace silmService
