// The service provisioning checks of requests.
#include "CstaAgentStates.h"
#include "CstaMainThreadTasks.h"
#include "CstaServiceRecords.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "DalChangeWatch.h"
#include "DalDb.h"
#include "SdalSvcData.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int SERVICE_TEXT_SIZE = 256;

// The service's record text "<status>,<value>,...": false when it cannot be
// read or is not a list of integers.
bool readServiceRecord(const char* dn, int32_t serviceId, sCstaServiceData& out)
{
    out = sCstaServiceData();
    out.m_serviceId = serviceId;
    char key[SDAL::SDAL_DN_SIZE] = {};
    CstaCopyText(key, sizeof key, dn);
    if (serviceId == SDAL::SDAL_SVC_ONS_DESK_DEVICE)
    {
        // The one-number service is kept as a record of fields, not as a
        // list of integers: its status is the record's status field.
        SDAL::sOndSvcData rec;
        std::memcpy(rec.m_hdr.m_dn, key, sizeof rec.m_hdr.m_dn);
        rec.m_hdr.m_serviceNumber = serviceId;
        if (SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0) != SDAL::SDAL_OK)
            return false;
        out.m_status = rec.m_status;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&rec);
        out.m_record.assign(bytes, bytes + sizeof rec);
        return true;
    }
    char text[SERVICE_TEXT_SIZE] = {};
    if (SDAL::sdalReadServiceText(key, serviceId, text, sizeof text) != SDAL::SDAL_OK)
        return false;
    const char* p = text;
    bool first = true;
    while (*p != '\0')
    {
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno != 0 || v < INT32_MIN || v > INT32_MAX || (*end != ',' && *end != '\0'))
            return false;
        if (first)
            out.m_status = static_cast<int32_t>(v);
        else
            out.m_values.push_back(static_cast<int32_t>(v));
        first = false;
        p = *end == ',' ? end + 1 : end;
    }
    return !first;
}

// The kept entry of the key, emptied when the generation moved since it was
// read.
sCstaServiceRecord& keptEntry(const std::string& key, uint64_t now)
{
    sCstaServiceRecord& kept = *CstaCacheServiceRecords::get_instance().create(key);
    if (kept.generation != now)
    {
        kept = sCstaServiceRecord{};
        kept.generation = now;
    }
    return kept;
}

// The kept answers of dn and the service, emptied when the generation moved
// since they were read; null when nothing is kept here.
sCstaServiceRecord* keptRecord(const char* dn, int32_t serviceId)
{
    CstaCacheServiceRecords& cache = CstaCacheServiceRecords::get_instance();
    if (dn == nullptr || !cache.kept() || CstaOnWorkThread())
        return nullptr;
    const uint64_t now = CstaDataStamp::nodeNow();
    if (now == 0)
        return nullptr;
    std::string key = std::to_string(serviceId);
    key += ':';
    key += dn;
    return &keptEntry(key, now);
}

// The services assigned to dn (base type 0) or its profile (1), as
// SdalSvcDataModifier::isServiceAssignedToDn reads them; false when they
// cannot be read.
bool readAssigned(const char* dn, int32_t baseType, std::vector<int32_t>& out)
{
    out.clear();
    SDAL::ServicesAssigned rec;
    if (std::strlen(dn) >= sizeof rec.m_key)
        return false;
    std::strcpy(rec.m_key, dn);
    rec.m_baseType = baseType;
    if (SDAL::SdalSvcDataModifier::readServicesAssignedToDn(rec) != SDAL::SDAL_OK)
        return false;
    out.assign(rec.m_serviceId, rec.m_serviceId + rec.m_count);
    return true;
}

// isServiceAssignedToDn for base type 0 (the device) or 1 (its profile),
// from the kept answers when there are any: the first question of a service
// takes it from the device's list, read at the first question of any of its
// services.
bool assignedToDn(sCstaServiceRecord* kept, const char* dn, int32_t serviceId, int32_t baseType)
{
    if (kept == nullptr || (baseType != 0 && baseType != 1))
        return SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn != nullptr ? dn : "", serviceId, baseType);
    const auto base = static_cast<std::size_t>(baseType);
    if (!kept->assignedRead[base])
    {
        sCstaServiceRecord& device = keptEntry(std::string("*:") + dn, kept->generation);
        if (!device.listRead[base])
        {
            const cCstaKeptRead capture;
            device.listOk[base] = readAssigned(dn, baseType, device.list[base]);
            device.listRead[base] = true;
        }
        const std::vector<int32_t>& list = device.list[base];
        kept->assigned[base] =
            device.listOk[base] && std::find(list.begin(), list.end(), serviceId) != list.end();
        kept->assignedRead[base] = true;
    }
    return kept->assigned[base];
}

// readServiceRecord, from the kept answers when there are any: out as the
// read left it.
bool serviceRecord(sCstaServiceRecord* kept, const char* dn, int32_t serviceId, sCstaServiceData& out)
{
    if (kept == nullptr)
        return readServiceRecord(dn, serviceId, out);
    if (!kept->recordRead)
    {
        const cCstaKeptRead capture;
        kept->recordOk = readServiceRecord(dn, serviceId, kept->record);
        kept->recordRead = true;
    }
    out = kept->record;
    return kept->recordOk;
}

bool perOffice(const char* key)
{
    return CstaVytData::GetText(key).compare(0, 7, "VytTrue") == 0;
}

bool completionService(const char* dn, int32_t serviceId, const char* officeKey, const char* name)
{
    cCstaFctTrace fct(serviceId == CSTA_SVC_CCNR ? "CstaIsDeviceAssignedCCNR" : "CstaIsDeviceAssignedCCBS");
    sCstaServiceRecord* kept = keptRecord(dn, serviceId);
    if (!assignedToDn(kept, dn, serviceId, 0))
    {
        if (perOffice(officeKey))
            return true;
        if (serviceId == CSTA_SVC_CCNR)
            CSTA_INF("CstaIsDeviceAssigned%s: %s service not assigned per office", name, name);
        else
            CSTA_DET("CstaIsDeviceAssigned%s: %s service not assigned per office", name, name);
        return false;
    }
    sCstaServiceData data;
    if (!serviceRecord(kept, dn, serviceId, data))
    {
        if (serviceId == CSTA_SVC_CCNR)
            CSTA_INF("rCstaIsDeviceAssignedCCNR:ReadServiceData failed!");
        else
            CSTA_INF("CstaIsDeviceAssignedCCBS:ReadServiceData failed!");
        return false;
    }
    if (data.m_status == 1)
        return true;
    CSTA_INF("CstaIsDeviceAssigned%s:%s service is either denied or inactive", name, name);
    return false;
}

// The first value that holds the three flags (silent monitoring, whisper,
// barge-in) of a silent-monitoring record: the agent's record keeps the
// monitoring tag of its calls before them.
std::size_t firstFlag(int32_t serviceId)
{
    return serviceId == CSTA_SVC_SILM_AGENT ? 1 : 0;
}

// The flag that the request's mode needs; false for a mode without one.
bool modeAllowed(const sCstaServiceData& data, const sSilmRequest& request)
{
    const std::size_t base = firstFlag(data.m_serviceId);
    const auto flag = [&](std::size_t i) { return base + i < data.m_values.size() && data.m_values[base + i] != 0; };
    if (request.m_changeConnectionInformation)
        switch (request.m_flowDirection)
        {
        case 2: return flag(0);
        case 1: return flag(1);
        case 3: return flag(2);
        default: return false;
        }
    switch (request.m_participationType)
    {
    case 2: return flag(0);
    case 1: return flag(2);
    default: return false;
    }
}

bool silmRights(const char* dn, int32_t serviceId, const sSilmRequest& request, const char* who,
                const char* allowedText)
{
    if (!SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn, serviceId, 0))
    {
        CSTA_INF("SILM %s service not assigned to DN, reject the request", who);
        return false;
    }
    sCstaServiceData data;
    if (!readServiceRecord(dn, serviceId, data))
        return false;
    CSTA_DET("SILM %s service status = %d ", who, data.m_status);
    if (data.m_status != 1)
        return false;
    const std::size_t base = firstFlag(serviceId);
    const auto tf = [&](std::size_t i) {
        return base + i < data.m_values.size() && data.m_values[base + i] != 0 ? "TRUE" : "FALSE";
    };
    CSTA_INF("SILM %s %s: silentMonitor = %s, whisper = %s, barge-in = %s ", who, allowedText, tf(0), tf(1), tf(2));
    return modeAllowed(data, request);
}
} // namespace

CstaCacheServiceRecords& CstaCacheServiceRecords::get_instance()
{
    static CstaCacheServiceRecords instance;
    return instance;
}

sCstaServiceRecord* CstaCacheServiceRecords::create(const std::string& key)
{
    auto it = find(key);
    if (it != m_map.end())
        return &it->second;
    return &m_map.emplace(key, sCstaServiceRecord{}).first->second;
}

bool GetServiceData(const char* dn, int32_t serviceId, sCstaServiceData& out, bool profileBase)
{
    cCstaFctTrace fct("GetServiceData");
    sCstaServiceRecord* kept = keptRecord(dn, serviceId);
    if (!assignedToDn(kept, dn, serviceId, profileBase ? 1 : 0))
        return false;
    if (!serviceRecord(kept, dn, serviceId, out))
    {
        CSTA_INF("GetServiceData svcId=%d : ReadServiceData failed!", serviceId);
        return false;
    }
    if (profileBase || out.m_status == 1)
        return true;
    CSTA_INF("GetServiceData svcId=%d : Service is either denied or inactive", serviceId);
    return false;
}

bool IsServiceActiveForDn(const char* dn, int32_t serviceId)
{
    sCstaServiceData scratch;
    return GetServiceData(dn, serviceId, scratch, false);
}

bool CstaEndpointProfileService(int32_t profileId, bool& nameProvider)
{
    nameProvider = false;
    sCstaServiceData data;
    if (!GetServiceData(std::to_string(profileId).c_str(), CSTA_SVC_ENDPOINT_PROFILE, data, true))
        return false;
    // The service data holds the record's 32-bit words as a list (the
    // status first): the byte is the low byte of the sixth word.
    constexpr std::size_t WORD = 20 / 4 - 1;
    nameProvider = data.m_values.size() > WORD && (data.m_values[WORD] & 0xFF) != 0;
    return true;
}

bool ONSActiveOnDn(const char* dn)
{
    if (dn == nullptr || *dn == '\0')
        return false;
    sCstaServiceData data;
    return serviceRecord(keptRecord(dn, CSTA_SVC_ONS), dn, CSTA_SVC_ONS, data) && data.m_status == 1;
}

bool CstaServiceProvisionedForDN(const char* dn, sCstaServiceData* data)
{
    sCstaServiceData record;
    const char* shown = dn != nullptr ? dn : "";
    bool provisioned = dn != nullptr && serviceRecord(keptRecord(dn, CSTA_SVC_CSTA), dn, CSTA_SVC_CSTA, record);
    if (!provisioned)
        CSTA_INF("SDAL readServiceData says CSTA not assigned , DN = %s rc = %d", shown, SDAL::SDAL_NOT_FOUND);
    else if (record.m_status == 2)
    {
        CSTA_INF("Called SDAL svcSpecificData status = %d(SVC_DENIED)", record.m_status);
        provisioned = false;
    }
    if (data != nullptr)
        *data = record;
    return provisioned;
}

bool isDeviceMonitoring(const char* dn)
{
    SDAL::sCstaSvcData rec;
    CstaCopyText(rec.m_hdr.m_dn, sizeof rec.m_hdr.m_dn, dn);
    rec.m_hdr.m_serviceNumber = CSTA_SVC_CSTA;
    const int rc = SDAL::SdalSvcDataModifier::readCstaServiceData(rec);
    if (rc != SDAL::SDAL_OK)
    {
        CSTA_INF("SDAL readServiceData failed, DN = %s rc = %d", dn != nullptr ? dn : "", rc);
        return false;
    }
    CSTA_INF("SDAL readServiceData, DN = %s service status=%d", dn, rec.m_monitoringStatus);
    return rec.m_monitoringStatus == 1;
}

bool CstaIsDeviceAssignedCCNR(const char* dn)
{
    return completionService(dn != nullptr ? dn : "", CSTA_SVC_CCNR, "Quv/Service/CCS/CCNRFeatureAssignedPerOffice",
                             "CCNR");
}

bool CstaIsDeviceAssignedCCBS(const char* dn)
{
    return completionService(dn != nullptr ? dn : "", CSTA_SVC_CCBS, "Quv/Service/CCS/CCBSFeatureAssignedPerOffice",
                             "CCBS");
}

bool SilmSupervisorSvcProvisionedForDN(const char* supervisorDn, const sSilmRequest& request)
{
    cCstaFctTrace fct("SilmSupervisorSvcProvisionedForDN");
    return silmRights(supervisorDn != nullptr ? supervisorDn : "", CSTA_SVC_SILM_SUPERVISOR, request, "Supervisor",
                      "allowed to");
}

bool SilmAgentSvcProvisionedForDN(const char* agentDn, const sSilmRequest& request)
{
    cCstaFctTrace fct("SilmAgentSvcProvisionedForDN");
    // A hunt-group member may always be monitored: the group's supervision
    // is what the member joined for.
    if (cCstaAgentStateEvent::isMlhgMember(agentDn))
        return true;
    return silmRights(agentDn != nullptr ? agentDn : "", CSTA_SVC_SILM_AGENT, request, "Agent", "allowed to be");
}
