// The device facts of the services-permitted computation, kept per device.
#include "CstaServicesPermittedFacts.h"

#include "CstaSnapShot.h"
#include "CstaUtils.h"

namespace
{
// The values after the agent service's status: the monitoring tag, then
// silent monitoring, whisper, barge-in.
constexpr std::size_t SILM_FLAG_SILENT = 1;
constexpr std::size_t SILM_FLAG_BARGE_IN = 3;

sSpDeviceFacts& factsOf(const char* dn)
{
    return CstaCacheSpDeviceFacts::get_instance().of(dn);
}
} // namespace

CstaCacheSpDeviceFacts& CstaCacheSpDeviceFacts::get_instance()
{
    static CstaCacheSpDeviceFacts instance;
    return instance;
}

sSpDeviceFacts* CstaCacheSpDeviceFacts::create(const std::string& dn)
{
    auto it = find(dn);
    if (it != m_map.end())
        return &it->second;
    return &m_map.emplace(dn, sSpDeviceFacts{}).first->second;
}

sSpDeviceFacts& CstaCacheSpDeviceFacts::of(const char* dn)
{
    const char* key = dn != nullptr ? dn : "";
    if (m_last == nullptr || m_lastDn != key)
    {
        m_lastDn = key;
        // An entry's address stays while the map keeps it (until a reset).
        m_last = create(m_lastDn);
    }
    return *m_last;
}

void CstaCacheSpDeviceFacts::reset()
{
    m_last = nullptr;
    m_lastDn.clear();
    CstaKeptCache::reset();
}

int SpFeaturePresentation(const char* dn, FSNAPI::staticFeatPres& out)
{
    sSpDeviceFacts& f = factsOf(dn);
    if (!f.featuresRead)
    {
        const cCstaKeptRead capture;
        f.featuresRc = FSNAPI::FsnStaticFeature::getStaticFeaturePresentation(dn, f.features);
        f.featuresRead = true;
    }
    out = f.features;
    return f.featuresRc;
}

bool SpOnsActive(const char* dn)
{
    sSpDeviceFacts& f = factsOf(dn);
    if (!f.onsRead)
    {
        const cCstaKeptRead capture;
        f.onsActive = ONSActiveOnDn(dn);
        f.onsRead = true;
    }
    return f.onsActive;
}

bool SpDeviceInService(const char* dn)
{
    sSpDeviceFacts& f = factsOf(dn);
    if (!f.inServiceRead)
    {
        const cCstaKeptRead capture;
        f.inService = cCstaSnapshotDevice::deviceInService(dn);
        f.inServiceRead = true;
    }
    return f.inService;
}

bool SpJoinAllowed(const char* dn)
{
    sSpDeviceFacts& f = factsOf(dn);
    if (!f.joinRead)
    {
        const cCstaKeptRead capture;
        sCstaServiceData data;
        const auto flag = [&](std::size_t i) { return i < data.m_values.size() && data.m_values[i] != 0; };
        // Assigned and active (GetServiceData answers true only then).
        f.joinAllowed = GetServiceData(dn, CSTA_SVC_SILM_AGENT, data, false) &&
                        (flag(SILM_FLAG_SILENT) || flag(SILM_FLAG_BARGE_IN));
        f.joinRead = true;
    }
    return f.joinAllowed;
}

bool SpMultipleContacts(const char* dn)
{
    sSpDeviceFacts& f = factsOf(dn);
    if (!f.contactsRead)
    {
        const cCstaKeptRead capture;
        f.multipleContacts = DeviceHasMultipleContacts(dn);
        f.contactsRead = true;
    }
    return f.multipleContacts;
}
