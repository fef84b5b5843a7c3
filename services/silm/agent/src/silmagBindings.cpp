// The core's store and bridge accesses over the data-access library and
// bridgeUtility (silmagBindings.h).
#include "silmagBindings.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "SsalSilmData.h"
#include "SvcBridgeUtility.h"
#include "silmagLegModel.h"
#include "silmagModel.h"

namespace silmService
{
namespace
{
void copyText(char* to, size_t size, const std::string& text)
{
    std::memset(to, 0, size);
    std::memcpy(to, text.data(), std::min(text.size(), size - 1));
}

SSAL::sSsalContextId storeContext(const sCommonContextId& context)
{
    SSAL::sSsalContextId out;
    static_assert(sizeof out.m_name == sizeof context.contextName);
    std::memcpy(out.m_name, context.contextName, sizeof out.m_name);
    out.m_type = context.contextType;
    return out;
}

sCommonContextId coreContext(const SSAL::sSsalContextId& context)
{
    sCommonContextId out{};
    std::memcpy(out.contextName, context.m_name, sizeof out.contextName);
    out.contextType = context.m_type;
    return out;
}

std::string textOf(const char* text, size_t size)
{
    return std::string(text, ::strnlen(text, size));
}

// A conference participant of the store from the core's party.
SSAL::sParticipant participantOf(uint32_t confId, const cSilmSubscriberEntry& party)
{
    SSAL::sParticipant p;
    copyText(p.m_participantDn, sizeof p.m_participantDn, party.m_number);
    p.m_confId = confId;
    p.m_modelId = party.m_model;
    p.m_agent = party.m_role == cSilmSubscriberEntry::SILM_ROLE_AGENT ? 1 : 0;
    p.m_secure = party.m_secure ? 1 : 0;
    p.m_callContext = storeContext(party.m_context);
    static_assert(sizeof p.m_uceAlias == sizeof party.m_alias);
    std::memcpy(p.m_uceAlias, party.m_alias, sizeof p.m_uceAlias);
    return p;
}

cSilmSubscriberEntry partyOf(const SSAL::sParticipant& p)
{
    cSilmSubscriberEntry e;
    e.m_number = textOf(p.m_participantDn, sizeof p.m_participantDn);
    e.m_secure = p.m_secure != 0;
    std::memcpy(e.m_alias, p.m_uceAlias, sizeof e.m_alias);
    e.m_alias[sizeof e.m_alias - 1] = '\0';
    e.m_context = coreContext(p.m_callContext);
    e.m_role = p.m_agent != 0 ? cSilmSubscriberEntry::SILM_ROLE_AGENT : cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND;
    e.m_model = static_cast<uceModelID_t>(p.m_modelId);
    e.m_confId = p.m_confId;
    return e;
}

SSAL::sContSilmData contEntryOf(const std::string& agentKey, const cSilmSubscriberEntry& supervisor)
{
    SSAL::sContSilmData c;
    copyText(c.m_agentKey, sizeof c.m_agentKey, agentKey);
    copyText(c.m_supervisorDn, sizeof c.m_supervisorDn, supervisor.m_number);
    c.m_secure = supervisor.m_secure ? 1 : 0;
    std::memcpy(c.m_uceAlias, supervisor.m_alias, sizeof c.m_uceAlias);
    c.m_context = storeContext(supervisor.m_context);
    c.m_whisper = supervisor.m_whisper ? 1 : 0;
    return c;
}

cSilmSubscriberEntry partyOf(const SSAL::sContSilmData& c)
{
    cSilmSubscriberEntry e;
    e.m_number = textOf(c.m_supervisorDn, sizeof c.m_supervisorDn);
    e.m_secure = c.m_secure != 0;
    std::memcpy(e.m_alias, c.m_uceAlias, sizeof e.m_alias);
    e.m_alias[sizeof e.m_alias - 1] = '\0';
    e.m_context = coreContext(c.m_context);
    e.m_role = cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS;
    e.m_whisper = c.m_whisper != 0;
    return e;
}

// The store's handle in the core's word (the store never gives one above
// INT32_MAX; it counts up from 1).
int withHandle(int32_t& handle, const std::function<int(SSAL::SsalTransHandle&)>& write)
{
    SSAL::SsalTransHandle h = static_cast<SSAL::SsalTransHandle>(handle);
    const int rc = write(h);
    handle = static_cast<int32_t>(h);
    return rc;
}

// A key the store takes: not empty and within its field.
bool keyFits(const std::string& key)
{
    return !key.empty() && key.size() < static_cast<size_t>(SSAL::SSAL_SILM_NUMBER_SIZE);
}

class cStoreAdapter : public cSilmStoreAccess
{
public:
    int readContList(const std::string& agentKey, std::vector<cSilmSubscriberEntry>& out) override
    {
        out.clear();
        if (!keyFits(agentKey)) return SILM_SSAL_FAILED;
        SSAL::SsalList<SSAL::sContSilmData> entries;
        const int rc = SSAL::SsalContSilmDataModifier::readSilmMonitEntryList(agentKey.c_str(), entries);
        if (rc == SSAL::SSAL_CALL_DATA_NOT_PRESENT) return SILM_SSAL_DONE;
        if (rc != SSAL::SSAL_OK) return SILM_SSAL_FAILED;
        for (const auto& c : entries) out.push_back(partyOf(c));
        return SILM_SSAL_DONE;
    }
    int readConference(uint32_t confId, std::vector<cSilmSubscriberEntry>& out) override
    {
        out.clear();
        SSAL::SsalList<SSAL::sParticipant> participants;
        const int rc = SSAL::SsalConfDataModifier::confDataGetParticipants(confId, participants);
        if (rc == SSAL::SSAL_CALL_DATA_NOT_PRESENT) return SILM_SSAL_NOT_FOUND;
        if (rc != SSAL::SSAL_OK) return SILM_SSAL_FAILED;
        for (const auto& p : participants) out.push_back(partyOf(p));
        return SILM_SSAL_DONE;
    }
    bool conferenceExists(uint32_t confId) override
    {
        SSAL::sConfData entry;
        return SSAL::SsalConfDataModifier::getConfDataEntry(confId, entry) == SSAL::SSAL_OK;
    }
    int createConference(uint32_t confId, const std::string& name, const cSilmSubscriberEntry& agent,
                         int32_t timeoutEvent, int32_t& handle, int32_t updateMs) override
    {
        SSAL::sConfData entry;
        entry.m_confId = confId;
        entry.m_confContext = storeContext(agent.m_context);
        copyText(entry.m_confDn, sizeof entry.m_confDn, name);
        entry.m_initiator = participantOf(confId, agent);
        return withHandle(handle, [&](SSAL::SsalTransHandle& h) {
            return SSAL::SsalSilmConfModifier::addConfDataEntry(entry, agent.m_model, timeoutEvent, h, updateMs);
        });
    }
    int addParticipant(uint32_t confId, const cSilmSubscriberEntry& party, int32_t timeoutEvent, int32_t& handle,
                       int32_t updateMs) override
    {
        const SSAL::sParticipant p = participantOf(confId, party);
        return withHandle(handle, [&](SSAL::SsalTransHandle& h) {
            return SSAL::SsalSilmConfModifier::confDataAddParticipant(p, party.m_model, timeoutEvent, h, party.m_alias,
                                                                      p.m_callContext, updateMs);
        });
    }
    int deleteParticipant(uint32_t confId, const cSilmSubscriberEntry& party, int32_t timeoutEvent, int32_t& handle,
                          int32_t updateMs) override
    {
        const SSAL::sParticipant p = participantOf(confId, party);
        return withHandle(handle, [&](SSAL::SsalTransHandle& h) {
            return SSAL::SsalSilmConfModifier::confDataDeleteParticipant(p, party.m_model, timeoutEvent, h,
                                                                         party.m_alias, p.m_callContext, updateMs, 2);
        });
    }
    int findParticipant(cSilmSubscriberEntry& party) override
    {
        SSAL::sParticipant p = participantOf(0, party);
        const int rc = SSAL::SsalSilmConfModifier::getParticipant(p);
        if (rc == SSAL::SSAL_CALL_DATA_NOT_PRESENT) return SILM_SSAL_NOT_FOUND;
        if (rc != SSAL::SSAL_OK) return SILM_SSAL_FAILED;
        party = partyOf(p);
        return SILM_SSAL_DONE;
    }
    int modifyParticipant(const cSilmSubscriberEntry& party) override
    {
        const int rc = SSAL::SsalSilmConfModifier::confDataModifyParticipant(participantOf(party.m_confId, party), true);
        if (rc == SSAL::SSAL_CALL_DATA_NOT_PRESENT) return SILM_SSAL_NOT_FOUND;
        return rc == SSAL::SSAL_OK ? SILM_SSAL_DONE : SILM_SSAL_FAILED;
    }
    int addContSupervisor(const std::string& agentKey, const cSilmSubscriberEntry& supervisor, int32_t timeoutEvent,
                          int32_t& handle, int32_t updateMs) override
    {
        if (!keyFits(agentKey)) return SILM_SSAL_FAILED;
        SSAL::sAddSilmData request;
        request.m_entry = contEntryOf(agentKey, supervisor);
        return withHandle(handle, [&](SSAL::SsalTransHandle& h) {
            return SSAL::SsalContSilmDataModifier::addSilmMonitEntry(request, supervisor.m_model, timeoutEvent, h,
                                                                    updateMs);
        });
    }
    int removeContSupervisor(const std::string& agentKey, const cSilmSubscriberEntry& supervisor,
                             int32_t timeoutEvent, int32_t& handle, int32_t updateMs) override
    {
        if (!keyFits(agentKey)) return SILM_SSAL_FAILED;
        const SSAL::sContSilmData entry = contEntryOf(agentKey, supervisor);
        return withHandle(handle, [&](SSAL::SsalTransHandle& h) {
            return SSAL::SsalContSilmDataModifier::removeSilmMonitEntry(entry, supervisor.m_model, timeoutEvent, h,
                                                                       supervisor.m_alias, entry.m_context, updateMs);
        });
    }
    int setContFlag(const std::string& agentKey, const sCommonContextId& context, bool whisper, bool on) override
    {
        if (!keyFits(agentKey)) return SILM_SSAL_FAILED;
        const SSAL::sSsalContextId call = storeContext(context);
        const int rc = whisper ? SSAL::SsalContSilmDataModifier::setWhisperAttribute(agentKey.c_str(), call, on, true)
                               : SSAL::SsalContSilmDataModifier::setSecurityAttribute(agentKey.c_str(), call, on, true);
        return rc == SSAL::SSAL_OK ? SILM_SSAL_DONE : SILM_SSAL_FAILED;
    }
    int continueTransaction(int32_t& handle, bool response, const void* data, bool continuous, int32_t updateMs,
                            int32_t partnerMs) override
    {
        const SSAL::eSsalTransAction action =
            response ? SSAL::SSAL_TRANS_ACTION_RESPONSE : SSAL::SSAL_TRANS_ACTION_TIMEOUT;
        return withHandle(handle, [&](SSAL::SsalTransHandle& h) {
            return continuous ? SSAL::SsalContSilmDataModifier::contSilmDataContinueTransaction(
                                    h, action, response ? data : nullptr, updateMs, partnerMs)
                              : SSAL::SsalSilmConfModifier::confDataContinueTransaction(
                                    h, action, response ? data : nullptr, nullptr, updateMs, partnerMs);
        });
    }
};

class cBridgeAdapter : public cSilmBridgeAccess
{
public:
    bool createBridge(UceDistributor* d, uceModelID_t model, const char* circuitA, int16_t gwA, int32_t modeA,
                      const char* circuitB, int16_t gwB, int32_t modeB, bool whisper,
                      const sConnectionId& connection) override
    {
        return bridgeUtility::CreateBridge(d, model, circuitA, gwA, modeA, circuitB, gwB, modeB, whisper, connection);
    }
    bool modifyBridge(UceDistributor* d, uceModelID_t model, int32_t bridgeId, int32_t modeA, int32_t modeB,
                      bool whisper, const sConnectionId& connection) override
    {
        return bridgeUtility::ModifyBridge(d, model, static_cast<uint32_t>(bridgeId), modeA, modeB, whisper,
                                           connection);
    }
    bool modifyBridgeConnectionId(UceDistributor* d, uceModelID_t model, int32_t bridgeId,
                                  const sConnectionId& connection) override
    {
        return bridgeUtility::ModifyBridge(d, model, static_cast<uint32_t>(bridgeId), true, connection);
    }
    bool deleteBridge(UceDistributor* d, uceModelID_t model, int32_t bridgeId) override
    {
        return bridgeUtility::DeleteBridge(d, model, static_cast<uint32_t>(bridgeId));
    }
};

cStoreAdapter gStoreAdapter;
cBridgeAdapter gBridgeAdapter;

// Bound when the module (or a test that compiles this source in) loads.
struct sBindAtLoad
{
    sBindAtLoad()
    {
        SilmAgBindAdapters();
        SilmAgBindModels();
    }
} gBindAtLoad;
} // namespace

cSilmStoreAccess& SilmAgStoreAdapter()
{
    return gStoreAdapter;
}

cSilmBridgeAccess& SilmAgBridgeAdapter()
{
    return gBridgeAdapter;
}

void SilmAgBindAdapters()
{
    SilmSetStoreAccess(&gStoreAdapter);
    SilmSetBridgeAccess(&gBridgeAdapter);
}
} // namespace silmService

namespace silmService
{
void SilmAgBindModels()
{
    SilmSetModelFactory(CSILMAG_model_id, SilmAgCreateController);
    SilmSetModelFactory(CSILMA_model_id, SilmAgCreateLegA);
    SilmSetModelFactory(CSILMB_model_id, SilmAgCreateLegB);
}
} // namespace silmService
