// The monitoring services' settings.
#include "SilmSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BgApi.h"
#include "SdalSilmAgent.h"
#include "SdalSvcData.h"
#include "SilmQueries.h"
#include "SilmTrace.h"
#include "SvcServicesContext.h"
#include "UceContextHdlr.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceParameterManagement.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
// Integers of a stored text "a,b,c,...": how many were read (at most n).
int readInts(const char* text, long* out, int n)
{
    int count = 0;
    const char* p = text;
    while (count < n && *p != '\0') {
        char* stop = nullptr;
        const long v = std::strtol(p, &stop, 10);
        if (stop == p) break;
        out[count++] = v;
        if (*stop != ',') break;
        p = stop + 1;
    }
    return count;
}

// The service data of the data-access library, kept as text. Service 69 is
// read by the library's agent record (short or long form); service 68: "<status>[,<may
// monitor>,<may barge in>,<holds the call when inactive>,<may whisper>,
// <inactive intercept>,<secure connection>]". Missing fields read as 0.
class cSdalReader : public cSilmServiceDataReader
{
public:
    bool readAgent(const char* dn, sSilmAgentSvcSettings& out) override
    {
        SDAL::sSilmAgentSvcData rec;
        if (std::strlen(dn) >= sizeof rec.m_hdr.m_dn) return false;
        std::snprintf(rec.m_hdr.m_dn, sizeof rec.m_hdr.m_dn, "%s", dn);
        if (SDAL::readSilmAgentData(rec) != SDAL::SDAL_OK) return false;
        out.m_status = rec.m_status;
        out.m_tagged = rec.m_tag != 0;
        out.m_allowsMonitor = rec.m_allowsMonitor != 0;
        out.m_allowsBargeIn = rec.m_allowsBargeIn != 0;
        out.m_whisperAllowed = rec.m_allowsWhisper != 0;
        out.m_toneMonitoringActive = rec.m_tonesActive != 0;
        out.m_toneInterval = rec.m_toneInterval;
        out.m_tonesToPartner = rec.m_tonesToPartner != 0;
        return true;
    }
    bool readSupervisor(const char* dn, sSilmSupervisorSvcSettings& out) override
    {
        long v[7] = {};
        if (readText(dn, SILM_SUPERVISOR_SERVICE, v, 7) < 1) return false;
        out.m_status = static_cast<int32_t>(v[0]);
        out.m_allowedToMonitor = v[1] != 0;
        out.m_allowedToBargeIn = v[2] != 0;
        out.m_holdCallWhenInactive = v[3] != 0;
        out.m_allowedToWhisper = v[4] != 0;
        out.m_inactiveIntercept = static_cast<int32_t>(v[5]);
        out.m_secureConnection = v[6] != 0;
        return true;
    }
    bool isServiceAssigned(const char* dn, int32_t service) override
    {
        SDAL::ServicesAssigned list;
        std::snprintf(list.m_key, sizeof list.m_key, "%s", dn);
        if (SDAL::SdalSvcDataModifier::readServicesAssignedToDn(list) != SDAL::SDAL_OK) return false;
        for (int i = 0; i < list.m_count && i < SDAL::SDAL_MAX_ASSIGNED_SERVICES; ++i)
            if (list.m_serviceId[i] == service) return true;
        return false;
    }
    // The group's maximum number of supervisors is the first int32 of the
    // entry's parameters.
    bool readBgMaxSupervisors(int32_t bgId, int32_t& maxSupervisors) override
    {
        BGAPI::ServiceEntry entry;
        entry.m_serviceId = SILM_BG_SERVICE_ENTRY;
        if (BGAPI::BgApi::getServiceEntry(bgId, entry) != 0) return false;
        std::memcpy(&maxSupervisors, entry.m_data, sizeof maxSupervisors);
        return true;
    }

private:
    // The record is cleared, its number (first 16 characters) and service
    // filled in; the stored text lands after the header.
    static int readText(const char* dn, int32_t service, long* out, int n)
    {
        struct
        {
            SDAL::sSvcData hdr;
            char text[104];
        } rec{};
        std::snprintf(rec.hdr.m_dn, sizeof rec.hdr.m_dn, "%s", dn);
        rec.hdr.m_serviceNumber = service;
        if (SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0) != SDAL::SDAL_OK) return 0;
        rec.text[sizeof rec.text - 1] = '\0';
        return readInts(rec.text, out, n);
    }
};

cSdalReader gSdalReader;
cSilmServiceDataReader* gReader = &gSdalReader;

std::string dnText(const cMsgSubDn& dn)
{
    return std::string(dn.getDn());
}
}  // namespace

void SilmSetServiceDataReader(cSilmServiceDataReader* reader)
{
    gReader = reader != nullptr ? reader : &gSdalReader;
}

cSilmServiceDataReader& SilmServiceDataReader()
{
    return *gReader;
}

bool SilmSettings::SilmGetToneMonitoringSettings(const cMsgSubDn& agent, bool& tonesToPartner, int& interval)
{
    const std::string dn = dnText(agent);
    if (!SilmIsAgentSvcAssignedToDn(dn.c_str())) return false;
    sSilmAgentSvcSettings data;
    if (!gReader->readAgent(dn.c_str(), data)) return false;
    SilmTraceInfo("Agent %s,tones active (%d) toPartner (%d) ", dn.c_str(), data.m_toneMonitoringActive,
                  data.m_tonesToPartner);
    if (!data.m_toneMonitoringActive) return false;
    interval = data.m_toneInterval;
    tonesToPartner = data.m_tonesToPartner;
    return true;
}

bool SilmSettings::SilmIsToneMonitoringEnabledOnSubscriber(const cMsgSubDn& number)
{
    const std::string dn = dnText(number);
    sSilmAgentSvcSettings data;
    if (!SilmIsAgentSvcAssignedToDn(dn.c_str()) || !gReader->readAgent(dn.c_str(), data)) return false;
    SilmTraceInfo("SILM Agent has tone active (%d) ", data.m_toneMonitoringActive);
    return data.m_toneMonitoringActive;
}

int SilmSettings::SilmGetToneIntervalForSubscriber(const cMsgSubDn& number)
{
    const std::string dn = dnText(number);
    sSilmAgentSvcSettings data;
    if (!SilmIsAgentSvcAssignedToDn(dn.c_str()) || !gReader->readAgent(dn.c_str(), data)) return -1;
    SilmTraceInfo("SILM Agent tone interval : %d ", data.m_toneInterval);
    return data.m_toneInterval;
}

bool SilmSettings::SilmIsNotifyPartnerEnabledOnSubscriber(const cMsgSubDn& number)
{
    const std::string dn = dnText(number);
    sSilmAgentSvcSettings data;
    if (!SilmIsAgentSvcAssignedToDn(dn.c_str()) || !gReader->readAgent(dn.c_str(), data)) return false;
    SilmTraceInfo("SILM Agent has tone active (%d) ", data.m_tonesToPartner);
    return data.m_tonesToPartner;
}

bool SilmSettings::SilmIsWhisperEnabledOnAgent(const cMsgSubDn& number)
{
    sSilmAgentSvcSettings data;
    if (!gReader->readAgent(dnText(number).c_str(), data)) return false;
    SilmTraceInfo("SILM Agent whisper (%d) ", data.m_whisperAllowed);
    return data.m_whisperAllowed;
}

bool SilmSettings::SilmSupervisorAffectsSecurity(const char* supervisor)
{
    sSilmSupervisorSvcSettings data;
    if (supervisor == nullptr || !gReader->readSupervisor(supervisor, data)) return true;
    SilmTraceInfo("SILM Supervisor secure connection (%d) ", data.m_secureConnection);
    return !data.m_secureConnection;
}

int32_t SilmSettings::SilmSupervisorGetInactiveIntercept(const char* supervisor)
{
    sSilmSupervisorSvcSettings data;
    if (supervisor == nullptr || !gReader->readSupervisor(supervisor, data)) return 0;
    SilmTraceInfo("SILM Supervisor Inactive Intercept (%d) ", data.m_inactiveIntercept);
    return data.m_inactiveIntercept;
}

int32_t SilmSettings::SilmGetBgMaxNumberOfSupervisors(uceModelID_t side)
{
    cServicesContext* services = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getServicesContext(services) != 0 || services == nullptr) return 1;
    sBgPcData bg;
    services->getBgPcData(bg);
    const int32_t bgId = side == 0 ? bg.m_callingBgId : bg.m_calledBgId;
    if (bgId <= 0) {
        SilmTraceInfo("Error reading Bg id from the Bg data (<=0)");
        return -1;
    }
    int32_t maxSupervisors = 0;
    if (!gReader->readBgMaxSupervisors(bgId, maxSupervisors)) return -1;
    SilmTraceInfo("SILM Max Supervisor for BG(%d) = %d ", bgId, maxSupervisors);
    return maxSupervisors;
}

int32_t SilmSettings::SilmGetIrmInactivityPeriod()
{
    int32_t minutes = 0;
    if (UceParameterManagement == nullptr ||
        !UceParameterManagement->getParameterIntegerValue(SILM_INACTIVITY_PARAMETER, minutes)) {
        SilmTraceWarning("Could not retrieve Quv/Irm/InactivityThreshold. Return 360/2 minutes as period ");
        return 10800000;
    }
    if (minutes <= 59) {
        SilmTraceWarning("Quv/Irm/InactivityThreshold param returned %d minutes. Set period to 30 minutes ", minutes);
        return 1800000;
    }
    if (minutes > 1140) {
        SilmTraceWarning("Quv/Irm/InactivityThreshold param returned %d minutes. Set period to 12 hours ", minutes);
        return 43200000;
    }
    const int32_t period = minutes * 60000 / 2;
    SilmTraceInfo("SILM Irm Inactivity period = %d milliseconds ", period);
    return period;
}

int32_t SilmSettings::SilmGetCSilmHealthCheckTimer(UceDistributor* distributor, bool configuredOnly)
{
    if (distributor == nullptr) return 0;
    return distributor->get_cntx_handler()->getContextAuditTime(configuredOnly);
}

bool SilmSettings::SilmReadVytParameter(const char* name, int& value)
{
    int32_t read = 0;
    if (name != nullptr && UceParameterManagement != nullptr &&
        UceParameterManagement->getParameterIntegerValue(name, read)) {
        value = read;
        SilmTraceInfo("Read VYT param %s , value = %d", name, value);
        return true;
    }
    SilmTraceWarning("Reading VYT param %s failed.", name ? name : "");
    return false;
}
}  // namespace silmService
