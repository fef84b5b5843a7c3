// The device facts of the services-permitted computation, kept per device.
#include "CstaServicesPermittedFacts.h"

#include "CstaAgentStates.h"
#include "CstaCallContext.h"
#include "CstaSnapShot.h"
#include "CstaUtils.h"

#include <string>
#include <utility>
#include <vector>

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

// A null dn is kept under the empty key. The last device asked is remembered, so a run of
// questions about one device goes to the map once. Asking for A, then B, then A again makes three
// lookups, but the last one still finds the facts already read for A.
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
    // The remembered pointer is dropped together with the entries. If it stayed, of() would return
    // it for the same dn without looking in the map, although the entry behind it may be gone.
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
        // The return code is kept with the features, so a failed read is not repeated either:
        // later calls get the same code and the same contents in out until the facts are reset.
        f.featuresRc = FSNAPI::FsnStaticFeature::getStaticFeaturePresentation(dn, f.features);
        // The mark is set after the answer is stored, so an exception in the read leaves the fact
        // to be asked again.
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
        // A list too short for the index counts as the flag being off. Values {tag, 0, 0, 1}
        // permit joining through barge-in, while {tag, 0, 1} has whisper alone and does not.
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

// ---- the call facts kept while a scope lives -------------------------------------------------

struct cSpCallFactsScope::sFacts
{
    std::string dn;  // the device the answers are of
    signed char group = -1;   // -1: not asked yet
    signed char member = -1;
    bool isolatedRead = false;
    int isolatedRc = 0;
    bool isolated = false;
    std::vector<std::pair<std::string, bool>> calls;  // per key ("" and keyless apart)
    std::vector<bool> keyless;                         // [0]: the keyless answer, when asked

    // The answers of dn: those of another device are forgotten.
    sFacts& of(const char* device)
    {
        const char* d = device != nullptr ? device : "";
        // A scope keeps the answers of one device at a time. Calls that alternate between two
        // devices clear them at each change and ask again, so answers of different devices are not
        // mixed.
        if (dn != d)
        {
            dn = d;
            group = member = -1;
            isolatedRead = false;
            calls.clear();
            keyless.clear();
        }
        return *this;
    }
};

namespace
{
// Null means that no scope is open on this thread; the functions below then ask the call model
// directly on each call.
thread_local cSpCallFactsScope::sFacts* tCallFacts = nullptr;
} // namespace

// A nested scope starts without answers and hides the outer one until it ends. Scopes must
// therefore end in reverse order, on the thread that opened them, as local objects do.
cSpCallFactsScope::cSpCallFactsScope() : m_facts(new sFacts), m_outer(tCallFacts)
{
    tCallFacts = m_facts;
}

cSpCallFactsScope::~cSpCallFactsScope()
{
    tCallFacts = m_outer;
    delete m_facts;
}

bool SpMlhgGroup(const char* dn)
{
    if (tCallFacts == nullptr)
        return cCstaAgentStateEvent::isMlhgGroup(dn);
    cSpCallFactsScope::sFacts& f = tCallFacts->of(dn);
    // The answer is stored as 0 or 1, so a "no" is kept just as a "yes" is.
    if (f.group < 0)
        f.group = cCstaAgentStateEvent::isMlhgGroup(dn) ? 1 : 0;
    return f.group != 0;
}

bool SpMlhgMember(const char* dn)
{
    if (tCallFacts == nullptr)
        return cCstaAgentStateEvent::isMlhgMember(dn);
    cSpCallFactsScope::sFacts& f = tCallFacts->of(dn);
    if (f.member < 0)
        f.member = cCstaAgentStateEvent::isMlhgMember(dn) ? 1 : 0;
    return f.member != 0;
}

bool SpDeviceHasCalls(const char* dn, const char* keyId)
{
    if (tCallFacts == nullptr)
        return cCstaCallContext::deviceDNHasCalls(dn, "", keyId);
    cSpCallFactsScope::sFacts& f = tCallFacts->of(dn);
    // A null keyId cannot be compared with the std::string keys and is a different question from
    // "", so its answer has a place of its own.
    if (keyId == nullptr)
    {
        if (f.keyless.empty())
            f.keyless.push_back(cCstaCallContext::deviceDNHasCalls(dn, "", nullptr));
        return f.keyless.front();
    }
    for (const auto& [key, has] : f.calls)
        if (key == keyId)
            return has;
    const bool has = cCstaCallContext::deviceDNHasCalls(dn, "", keyId);
    f.calls.emplace_back(keyId, has);
    return has;
}

int SpIsolatedCallOnDn(const char* dn, bool& isolated)
{
    if (tCallFacts == nullptr)
        return cCstaCallContext::isAnyIsolatedCallOnDn(dn, isolated);
    cSpCallFactsScope::sFacts& f = tCallFacts->of(dn);
    if (!f.isolatedRead)
    {
        // The question is asked into a local copy that starts with the caller's value. The
        // caller's variable is written only when the return code is 0; a failing code is kept and
        // returned again with isolated left as it was.
        bool answer = isolated;
        f.isolatedRc = cCstaCallContext::isAnyIsolatedCallOnDn(dn, answer);
        f.isolated = answer;
        f.isolatedRead = true;
    }
    if (f.isolatedRc == 0)
        isolated = f.isolated;
    return f.isolatedRc;
}
