// The shared-store views of who monitors whom and the facade the services call.
#include "SilmSsalData.h"

#include <cstdlib>
#include <cstring>

#include "SilmSettings.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "SvcContextIds.h"
#include "UceGlobals.h"

namespace silmService
{
namespace
{
// Until the store's adapter is bound: nothing is found, nothing is written.
class cNoStore : public cSilmStoreAccess
{
public:
    int readContList(const std::string&, std::vector<cSilmSubscriberEntry>&) override { return SILM_SSAL_FAILED; }
    int readConference(uint32_t, std::vector<cSilmSubscriberEntry>&) override { return SILM_SSAL_FAILED; }
    bool conferenceExists(uint32_t) override { return false; }
    int createConference(uint32_t, const std::string&, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override
    {
        return SILM_SSAL_FAILED;
    }
    int addParticipant(uint32_t, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override { return SILM_SSAL_FAILED; }
    int deleteParticipant(uint32_t, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override { return SILM_SSAL_FAILED; }
    int addContSupervisor(const std::string&, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override
    {
        return SILM_SSAL_FAILED;
    }
    int removeContSupervisor(const std::string&, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override
    {
        return SILM_SSAL_FAILED;
    }
    int setContFlag(const std::string&, const sCommonContextId&, bool, bool) override { return SILM_SSAL_FAILED; }
    int findParticipant(cSilmSubscriberEntry&) override { return SILM_SSAL_NOT_FOUND; }
    int modifyParticipant(const cSilmSubscriberEntry&) override { return SILM_SSAL_FAILED; }
    int continueTransaction(int32_t&, bool, const void*, bool, int32_t, int32_t) override { return SILM_SSAL_FAILED; }
};
cNoStore gNoStore;
cSilmStoreAccess* gStore = &gNoStore;

// The store time-out events of the writers: the agent's and the supervisors'.
constexpr int32_t kAgentSsalTimeout = 112;
constexpr int32_t kSupervisorSsalTimeout = 99;

cSilmSubscriberEntry partyOfThisCall(const std::string& number, bool secure, cSilmSubscriberEntry::eSilmPartyRole role)
{
    cSilmSubscriberEntry entry;
    entry.populate(number, secure, false, role, UceCurrCtxname, My_alias_with_backup);
    return entry;
}

bool sameContextName(const sCommonContextId& a, const sCommonContextId& b)
{
    return std::memcmp(a.contextName, b.contextName, sizeof a.contextName) == 0;
}
}  // namespace

void SilmSetStoreAccess(cSilmStoreAccess* access)
{
    gStore = access != nullptr ? access : &gNoStore;
}

cSilmStoreAccess& SilmStoreAccess()
{
    return *gStore;
}

cSilmSubscriberEntry::cSilmSubscriberEntry()
{
    m_model = m_gpSilmServiceContext != nullptr ? m_gpSilmServiceContext->getmodelId() : 255;
}

void cSilmSubscriberEntry::populate(const std::string& number, bool secure, bool whisper, eSilmPartyRole role,
                                    const sCommonContextId& context, const char* alias)
{
    m_number = number.substr(0, 31);
    m_secure = secure;
    m_whisper = whisper;
    m_role = role;
    m_context = context;
    std::memset(m_alias, 0, sizeof m_alias);
    if (alias != nullptr) std::memcpy(m_alias, alias, ::strnlen(alias, sizeof m_alias));
    m_model = m_gpSilmServiceContext != nullptr ? m_gpSilmServiceContext->getmodelId() : 255;
}

// ---- the combined view -------------------------------------------------------------
int SilmSsalData::read()
{
    m_read = true;
    const bool onDemand = loadOnDemand();
    const bool continuous = loadContinuous();
    return onDemand || continuous ? SILM_SSAL_FOUND : SILM_SSAL_NOT_FOUND;
}

int SilmSsalData::readOnDemand()
{
    return loadOnDemand() ? SILM_SSAL_FOUND : SILM_SSAL_NOT_FOUND;
}

int SilmSsalData::readContinuous()
{
    return loadContinuous() ? SILM_SSAL_FOUND : SILM_SSAL_NOT_FOUND;
}

bool SilmSsalData::loadOnDemand()
{
    m_conf.clear();
    m_confRead = true;
    bool onDemand = false;
    if (m_confId != 0 && gStore->readConference(m_confId, m_conf) == 0) {
        int supervisors = 0;
        for (const auto& p : m_conf)
            if (p.m_role != cSilmSubscriberEntry::SILM_ROLE_AGENT) ++supervisors;
        SilmTraceInfo("There are %d OnDemand supervisors.", supervisors);
        onDemand = supervisors != 0;
    } else {
        m_conf.clear();
    }
    combine();
    return onDemand;
}

bool SilmSsalData::loadContinuous()
{
    m_cont.clear();
    m_contRead = true;
    bool continuous = false;
    if (!m_agentKey.empty()) {
        SilmTraceInfo("SilmContSsalData::read()agentKey=%s,", m_agentKey.c_str());
        if (gStore->readContList(m_agentKey, m_cont) == 0) {
            SilmTraceInfo("read Continuous Ssal data with key %s", m_agentKey.c_str());
            SilmTraceInfo("There are %d Continuous supervisors.", static_cast<int>(m_cont.size()));
            continuous = !m_cont.empty();
        } else {
            m_cont.clear();
        }
    }
    combine();
    return continuous;
}

void SilmSsalData::combine()
{
    m_participants.clear();
    m_count = 0;
    for (const auto& p : m_conf) {
        m_participants.push_back(p);
        if (p.m_role != cSilmSubscriberEntry::SILM_ROLE_AGENT) ++m_count;
    }
    for (auto p : m_cont) {
        p.m_role = cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS;
        m_participants.push_back(p);
        ++m_count;
    }
}

int SilmSsalData::getTotalNumberOfSupervisors() const
{
    if (!m_read) {
        SilmTraceError("Participant list is NULL.");
        return 0;
    }
    return m_count;
}

bool SilmSsalData::isStatusSecure() const
{
    if (m_count <= 0) return true;
    for (const auto& p : m_participants)
        if (p.m_role != cSilmSubscriberEntry::SILM_ROLE_AGENT && !p.m_secure) return false;
    return true;
}

int SilmSsalData::getInsecureSupervisorsNum() const
{
    if (m_count <= 0) return 0;
    int n = 0;
    for (const auto& p : m_participants)
        if (p.m_role != cSilmSubscriberEntry::SILM_ROLE_AGENT && !p.m_secure) ++n;
    return n;
}

bool SilmSsalData::isContSupervisorContext(const sCommonContextId& context) const
{
    if (!m_read) {
        SilmTraceError("Participant list is NULL.");
        return false;
    }
    if (context.contextType == 0) return false;
    for (const auto& e : m_cont)
        if (sameContextName(e.m_context, context)) return true;
    return false;
}

bool SilmSsalData::hasWhisperSupervisors() const
{
    if (!m_read) {
        SilmTraceError("Participant list is NULL.");
        return false;
    }
    for (const auto& e : m_cont)
        if (e.m_whisper) return true;
    return false;
}

// ---- facade ------------------------------------------------------------------------
int32_t SilmSsalInterface::updateTimeMs()
{
    int value = 1000;
    if (!SilmSettings::SilmReadVytParameter("Quv/Main/SsalUpdateTimer", value)) {
        SilmTraceInfo("Could Not Get SsalUpdateTimer");
        value = 1000;
    }
    return value;
}

int32_t SilmSsalInterface::partnerUpdateTimeMs()
{
    int value = 1200;
    if (!SilmSettings::SilmReadVytParameter("Quv/Main/SsalUpdateTimerPartnerNode", value)) {
        SilmTraceInfo("Could Not Get SsalUpdatePartnerTimer");
        value = 1200;
    }
    return value;
}

uint32_t SilmSsalInterface::generateConfId()
{
    uint32_t id = 0;
    do {
        id = static_cast<uint32_t>(std::rand() % 100000);
    } while (id == 0 || gStore->conferenceExists(id));
    return id;
}

namespace
{
// A new conference whose first participant is `first`.
int createConference(const cSilmSubscriberEntry& first, int32_t timeoutEvent, int32_t& handle, uint32_t& confId)
{
    SilmTraceInfo("SilmOnDemSsalData::add() - party %s", first.m_number.c_str());
    const uint32_t id = SilmSsalInterface::generateConfId();
    const std::string name = std::to_string(first.m_model) + "*" + std::to_string(id);
    cSilmSubscriberEntry party = first;
    party.m_confId = id;
    const int rc = gStore->createConference(id, name.substr(0, 127), party, timeoutEvent, handle,
                                            SilmSsalInterface::updateTimeMs());
    if (rc == SILM_SSAL_DONE || rc == SILM_SSAL_DELAYED) confId = id;
    return rc;
}
}  // namespace

int SilmSsalInterface::addAgent(const std::string& agent, bool secure, int32_t& handle, uint32_t& confId)
{
    return createConference(partyOfThisCall(agent, secure, cSilmSubscriberEntry::SILM_ROLE_AGENT), kAgentSsalTimeout,
                            handle, confId);
}

int SilmSsalInterface::addContSupervisor(const std::string& supervisor, const std::string& agentKey, bool secure,
                                         int32_t& handle)
{
    SilmTraceInfo("addContSupervisor-dn=%s, agentKey=%s,isSecure=%d", supervisor.c_str(), agentKey.c_str(), secure);
    SilmTraceInfo("SilmContSsalData::add %s to agent %s map,", supervisor.c_str(), agentKey.c_str());
    return gStore->addContSupervisor(agentKey,
                                     partyOfThisCall(supervisor, secure, cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS),
                                     kSupervisorSsalTimeout, handle, updateTimeMs());
}

int SilmSsalInterface::removeContSupervisor(const std::string& supervisor, const std::string& agentKey,
                                            int32_t& handle)
{
    SilmTraceInfo("Deleting supervisor %s .", supervisor.c_str());
    return gStore->removeContSupervisor(agentKey,
                                        partyOfThisCall(supervisor, false, cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS),
                                        kSupervisorSsalTimeout, handle, updateTimeMs());
}

int SilmSsalInterface::addOnDemSupervisor(const std::string& supervisor, uint32_t& confId, bool secure,
                                          int32_t& handle)
{
    const cSilmSubscriberEntry party = partyOfThisCall(supervisor, secure, cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND);
    if (confId == 0) return createConference(party, kSupervisorSsalTimeout, handle, confId);
    cSilmSubscriberEntry member = party;
    member.m_confId = confId;
    return gStore->addParticipant(confId, member, kSupervisorSsalTimeout, handle, updateTimeMs());
}

int SilmSsalInterface::removeOnDemSupervisor(const std::string& supervisor, uint32_t confId, int32_t& handle)
{
    SilmTraceInfo("ssalData.ssalConfId %d", static_cast<int>(confId));
    SilmSsalData view(confId, "");
    if (view.read() != SILM_SSAL_FOUND) {
        SilmTraceError("Failed reading the SSAL data while attempting to remove.");
        return SILM_SSAL_FAILED;
    }
    SilmTraceInfo("Deleting supervisor %s from confId %d.", supervisor.c_str(), static_cast<int>(confId));
    cSilmSubscriberEntry party = partyOfThisCall(supervisor, false, cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND);
    party.m_confId = confId;
    return gStore->deleteParticipant(confId, party, kSupervisorSsalTimeout, handle, updateTimeMs());
}

int SilmSsalInterface::modifyContSupervisorSecurityStatus(const std::string& agentKey, bool secure)
{
    return gStore->setContFlag(agentKey, UceCurrCtxname, false, secure);
}

int SilmSsalInterface::modifyContSupervisorWhisperStatus(const std::string& agentKey, bool whisper)
{
    return gStore->setContFlag(agentKey, UceCurrCtxname, true, whisper);
}

int SilmSsalInterface::modifyOnDemSupervisorSecurityStatus(const std::string& supervisor, uint32_t confId,
                                                           bool secure)
{
    cSilmSubscriberEntry party = partyOfThisCall(supervisor, secure, cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND);
    party.m_confId = confId;
    const int rc = gStore->findParticipant(party);
    if (rc != 0) {
        SilmTraceError("Participant not found.");
        return rc;
    }
    party.m_secure = secure;
    party.m_confId = confId;
    return gStore->modifyParticipant(party);
}

uint32_t SilmSsalInterface::findOdConfId(const std::string& agent, const sCommonContextId& context)
{
    cSilmSubscriberEntry party;
    party.populate(agent, false, false, cSilmSubscriberEntry::SILM_ROLE_AGENT, context, My_alias_with_backup);
    if (gStore->findParticipant(party) != 0) return 0;
    return party.m_confId;
}

bool SilmSsalInterface::hasWhisperSupervisors(const std::string& agentKey)
{
    SilmSsalData view(0, agentKey);
    return view.read() == SILM_SSAL_FOUND && view.hasWhisperSupervisors();
}

bool SilmSsalInterface::isContSupervisorListEmpty(const std::string& agentKey)
{
    SilmSsalData view(0, agentKey);
    return view.read() != SILM_SSAL_FOUND;
}

bool SilmSsalInterface::isOnDemSupervisorListEmpty(uint32_t confId)
{
    SilmSsalData view(confId, "");
    return view.read() != SILM_SSAL_FOUND;
}

int SilmSsalInterface::isSupervisorAloneInList(const std::string& supervisor, const std::string& agentKey, bool& alone)
{
    alone = true;
    SilmSsalData view(0, agentKey);
    if (view.read() != SILM_SSAL_FOUND) return SILM_SSAL_NOT_FOUND;
    for (const auto& e : view.continuous()) {
        if (!e.m_number.empty() && e.m_number != supervisor) {
            alone = false;
            break;
        }
        if (!svcUtility::isSameContext(e.m_context, UceCurrCtxname)) {
            alone = false;
            break;
        }
    }
    return SILM_SSAL_FOUND;
}

int SilmSsalInterface::isContSupervisorSecureInSsal(const std::string& supervisor, const std::string& agentKey,
                                                    bool& secure)
{
    SilmSsalData view(0, agentKey);
    if (view.read() != SILM_SSAL_FOUND) return SILM_SSAL_NOT_FOUND;
    for (const auto& e : view.continuous()) {
        SilmTraceInfo("Checking supervisor %s isSecure %d", e.m_number.c_str(), e.m_secure);
        if (e.m_number == supervisor) {
            secure = e.m_secure;
            SilmTraceInfo("supervisor %s isSecure %d", e.m_number.c_str(), e.m_secure);
            return SILM_SSAL_FOUND;
        }
    }
    return SILM_SSAL_NOT_FOUND;
}

int SilmSsalInterface::isOdSupervisorSecureInSsal(const std::string& supervisor, uint32_t confId, bool& secure)
{
    SilmSsalData view(confId, "");
    if (view.read() != SILM_SSAL_FOUND) return SILM_SSAL_NOT_FOUND;
    for (const auto& e : view.participants()) {
        SilmTraceInfo("Checking supervisor %s isSecure %d", e.m_number.c_str(), e.m_secure);
        if (e.m_number == supervisor) {
            secure = e.m_secure;
            SilmTraceInfo("supervisor %s isSecure %d", e.m_number.c_str(), e.m_secure);
            return SILM_SSAL_FOUND;
        }
    }
    return SILM_SSAL_NOT_FOUND;
}

int SilmSsalInterface::getOnd(const std::string& ons, std::string& ond)
{
    std::string found;
    const int rc = SilmStoreAccess().readOnd(ons, found);
    if (rc == 0) ond = found;
    return rc;
}

sSilmSendRecvInfo SilmSsalInterface::getFirstSupervisorDest(const std::string& agentKey)
{
    SilmSsalData view(0, agentKey);
    if (view.read() != SILM_SSAL_FOUND) return SilmNullSendRecvInfo;
    const cSilmSubscriberEntry& first = view.continuous().front();
    sSilmSendRecvInfo dest{};
    dest.m_model = CSILM_CONT_model_id;
    dest.m_context = first.m_context;
    std::memcpy(dest.m_alias, first.m_alias, sizeof dest.m_alias);
    return dest;
}

int SilmSsalInterface::removeFirstContSupervisor(const std::string& agentKey, int32_t& handle)
{
    SilmSsalData view(0, agentKey);
    if (view.read() != SILM_SSAL_FOUND) return SILM_SSAL_FAILED;
    cSilmSubscriberEntry first = view.continuous().front();
    first.m_role = cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS;
    int32_t written = handle;
    const int rc = gStore->removeContSupervisor(agentKey, first, kSupervisorSsalTimeout, written, updateTimeMs());
    if (rc != SILM_SSAL_FAILED) handle = written;
    return rc;
}

sCommonContextId SilmSsalInterface::getFirstSupCtxWithInactiveIntrcpt(const std::string& agentKey)
{
    SilmSsalData view(0, agentKey);
    if (view.read() != SILM_SSAL_FOUND) return SilmNullContextId;
    for (const auto& e : view.continuous())
        if (SilmSettings::SilmSupervisorGetInactiveIntercept(e.m_number.c_str()) > 0) return e.m_context;
    return SilmNullContextId;
}

int SilmSsalInterface::continueTransaction(int32_t& handle, bool response, const void* data, bool continuous)
{
    return continueTransaction(handle, response, data, continuous, updateTimeMs(), partnerUpdateTimeMs());
}

int SilmSsalInterface::continueTransaction(int32_t& handle, bool response, const void* data, bool continuous,
                                           int32_t updateMs, int32_t partnerMs)
{
    return gStore->continueTransaction(handle, response, data, continuous, updateMs, partnerMs);
}
}  // namespace silmService
