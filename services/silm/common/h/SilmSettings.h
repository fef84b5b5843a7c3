// What the monitoring services read of their configuration: per-subscriber
// service data (agent 69, supervisor 68), the business group's supervisor
// limit, the inactivity threshold, the context audit period and integer
// parameters. Nothing is kept: every call reads its source again. Each
// reading answers a fallback value instead of failing.
#pragma once

#include <cstdint>

#include "SilmDefs.h"

class UceDistributor;

namespace silmService
{
// The fields the settings use of a subscriber's service data.
struct sSilmAgentSvcSettings
{
    int32_t m_status = 0;             // 1 assigned and active
    bool m_tagged = false;
    bool m_allowsMonitor = false;
    bool m_allowsBargeIn = false;
    bool m_toneMonitoringActive = false;
    int32_t m_toneInterval = 0;
    bool m_tonesToPartner = false;
    bool m_whisperAllowed = false;
};
struct sSilmSupervisorSvcSettings
{
    int32_t m_status = 0;             // 1 assigned and active
    bool m_allowedToMonitor = false;
    bool m_allowedToBargeIn = false;
    bool m_holdCallWhenInactive = false;
    bool m_allowedToWhisper = false;
    int32_t m_inactiveIntercept = 0;
    bool m_secureConnection = false;
};

// Where the service data come from; tests put a reader of their own.
class cSilmServiceDataReader
{
public:
    virtual ~cSilmServiceDataReader() = default;
    // False when the data cannot be read.
    virtual bool readAgent(const char* dn, sSilmAgentSvcSettings& out) = 0;
    virtual bool readSupervisor(const char* dn, sSilmSupervisorSvcSettings& out) = 0;
    // Whether the service (68 or 69) is in the number's list of assigned services.
    virtual bool isServiceAssigned(const char* dn, int32_t service) = 0;
    bool isAgentServiceAssigned(const char* dn) { return isServiceAssigned(dn, SILM_AGENT_SERVICE); }
    // The business group's silent-monitoring entry: false when unreadable.
    virtual bool readBgMaxSupervisors(int32_t bgId, int32_t& maxSupervisors) = 0;
};
// The reader in use (the data-access library's unless a test set another);
// null restores the default.
void SilmSetServiceDataReader(cSilmServiceDataReader* reader);
cSilmServiceDataReader& SilmServiceDataReader();

class SilmSettings
{
public:
    // The four tone settings read the record only of a number whose agent
    // service is assigned and active (status 1); otherwise the tones are off.
    static bool SilmGetToneMonitoringSettings(const cMsgSubDn& agent, bool& tonesToPartner, int& interval);
    static bool SilmIsToneMonitoringEnabledOnSubscriber(const cMsgSubDn& number);
    static int SilmGetToneIntervalForSubscriber(const cMsgSubDn& number);
    static bool SilmIsNotifyPartnerEnabledOnSubscriber(const cMsgSubDn& number);
    static bool SilmIsWhisperEnabledOnAgent(const cMsgSubDn& number);
    // True when the supervisor's connection is not secure or its data cannot be read.
    static bool SilmSupervisorAffectsSecurity(const char* supervisor);
    static int32_t SilmSupervisorGetInactiveIntercept(const char* supervisor);
    // 1 without a services context; -1 for a business-group id of 0 or less
    // or an unreadable entry; else the group's maximum number of supervisors.
    static int32_t SilmGetBgMaxNumberOfSupervisors(uceModelID_t side);
    // Half the inactivity threshold in ms, bounded (see the source).
    static int32_t SilmGetIrmInactivityPeriod();
    static int32_t SilmGetCSilmHealthCheckTimer(UceDistributor* distributor, bool configuredOnly);
    static bool SilmReadVytParameter(const char* name, int& value);
};
}  // namespace silmService
