// The ACD agent and ACD group record stores.
#include "CstaACDRecords.h"

#include "CstaKeyedStore.h"
#include "CstaTrace.h"
#include "CstaUtils.h"

#include <cstddef>
#include <cstring>

// Keeps the records of ACD agents and ACD groups in two keyed stores and passes successful local
// changes on to the partner instance. The static methods of both record classes work on these
// shared stores, so a record object is only a copy handed in or out. A change comes in two forms:
// the Async form touches the local store alone, and the plain form calls it and then hands its
// result to sendAcdChange, which replicates on 0. Changes arriving from the partner enter through
// applyReplicated, which uses the Async forms so that they are not sent back.
static_assert(offsetof(CstaACDAgentRecord, m_acdGroup) == 31);
// Records travel to the partner as raw bytes of sizeof record, so a moved field would be read at
// the wrong place by an instance built with the old layout. These checks stop the build when that
// happens.
static_assert(offsetof(CstaACDAgentRecord, m_agentState) == 64);
static_assert(offsetof(CstaACDAgentRecord, m_numGroupCalls) == 76);
static_assert(offsetof(CstaACDGroupRecord, m_nightSvcStatus) == 32);

namespace acdstore
{
// The store is built at the first call, which the language makes safe between threads, and lives
// until the process ends. The first callback yields the lookup key and the second repairs the text
// fields of a record. The base name begins with "quv", the prefix by which
// CstaRemoveInstanceStoreFiles recognises store files.
cKeyedStore<CstaACDAgentRecord>& agents()
{
    static cKeyedStore<CstaACDAgentRecord> s(
        "quvCstaACDAgentData", "ACDAgent", [](const CstaACDAgentRecord& r) { return std::string(r.m_acdAgentID); },
        [](CstaACDAgentRecord& r) {
            // The key callback builds a std::string from this array and getACDGroup does the same
            // with the group, so both need a terminator within their bounds. The last byte is
            // overwritten whatever it holds; a shorter text is not affected.
            r.m_acdAgentID[sizeof r.m_acdAgentID - 1] = '\0';
            r.m_acdGroup[sizeof r.m_acdGroup - 1] = '\0';
        },
        true, {"ACDAgent = ", "ACDAgent = ", "CstaACDAgentRecord", "m_acdAgentID"});
    return s;
}

// The group counterpart of agents(), with its own files and keys, so an agent and a group may
// carry the same id. The group id is the only text that the callback terminates here.
cKeyedStore<CstaACDGroupRecord>& groups()
{
    static cKeyedStore<CstaACDGroupRecord> s(
        "quvCstaACDGroupData", "ACDGroup", [](const CstaACDGroupRecord& r) { return std::string(r.m_acdGroupID); },
        [](CstaACDGroupRecord& r) { r.m_acdGroupID[sizeof r.m_acdGroupID - 1] = '\0'; }, true,
        {"groupID=", "ACDGroup=", "CstaACDGroupRecord", "m_acdGroupID"});
    return s;
}

// Sends the change to the partner when the local form gave 0; a failed put
// or setter is an error, a failed delete (nothing to delete) is not.
int sendAcdChange(int rc, int object, int method, std::vector<sRemoteMethodPara> params, const char* failure,
                  bool asError = true)
{
    // Only a result of exactly 0 is replicated, so the partner never receives a change that was
    // refused here. The parameters are moved into the call because the vector was passed by value
    // and is not needed afterwards.
    if (rc == 0)
        CstaReplicationSend({object, method, std::move(params)});
    else if (asError)
        CSTA_ERR("%s", failure);
    else
        CSTA_INF("%s", failure);
    // The local result is returned unchanged; whatever becomes of the message to the partner does
    // not show in it.
    return rc;
}
} // namespace acdstore

using namespace acdstore;

// ---- agents --------------------------------------------------------------------------------------

CstaACDAgentRecord::CstaACDAgentRecord()
{
    // Clears padding as well as fields, so the raw image of a new record holds no stray memory. It
    // has to come first, as it would wipe any value set before it.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    m_agentCause = CSTA_AGENT_CAUSE_NOT_SUPPORTED;
}

// The instance number becomes part of the store's file names: base name quvCstaACDAgentData,
// instance 11 and index 0 give quvCstaACDAgentData11_0.
void CstaACDAgentRecord::setInstance(int instance)
{
    agents().setInstance(instance);
}

// Changes the local store only. The record is taken by non-const reference, so a caller should not
// count on it staying untouched.
int CstaACDAgentRecord::putCstaACDAgentRecordIntoMemoryAsync(CstaACDAgentRecord& record)
{
    cCstaFctTrace fct("putCstaACDAgentRecordIntoMemoryAsync");
    return agents().put(record);
}
// Stores locally first and sends the whole record image to the partner only if that gave 0. On the
// other side ACD_AGENT_PUT ends in the Async form above.
int CstaACDAgentRecord::putCstaACDAgentRecordIntoMemory(CstaACDAgentRecord& record)
{
    cCstaFctTrace fct("putCstaACDAgentRecordIntoMemory");
    return sendAcdChange(putCstaACDAgentRecordIntoMemoryAsync(record), CSTA_REPL_OBJ_ACD_AGENT, ACD_AGENT_PUT,
                         {sRemoteMethodPara::Record(RMP_ACD_AGENT_RECORD, &record, sizeof record)},
                         "putCstaACDAgentRecordIntoMemoryAsync failed");
}
int CstaACDAgentRecord::getCstaACDAgentRecordFromMemory(const std::string& agentId, CstaACDAgentRecord& out)
{
    cCstaFctTrace fct("getCstaACDAgentRecordFromMemory");
    return agents().get(agentId, out);
}
int CstaACDAgentRecord::getAllCstaACDAgentRecordsFromMemory(std::list<CstaACDAgentRecord>& out, int& count)
{
    cCstaFctTrace fct("getAllCstaACDAgentRecordsFromMemory");
    return agents().getAll(out, count);
}
int CstaACDAgentRecord::delCstaACDAgentRecordFromMemoryAsync(const std::string& agentId)
{
    cCstaFctTrace fct("delCstaACDAgentRecordFromMemoryAsync");
    return agents().del(agentId);
}
// A failed delete is traced as information rather than as an error, and nothing is sent. The
// partner needs only the id, not the record.
int CstaACDAgentRecord::delCstaACDAgentRecordFromMemory(const std::string& agentId)
{
    cCstaFctTrace fct("delCstaACDAgentRecordFromMemory");
    return sendAcdChange(delCstaACDAgentRecordFromMemoryAsync(agentId), CSTA_REPL_OBJ_ACD_AGENT, ACD_AGENT_DEL,
                         {sRemoteMethodPara::Text(agentId)}, "delCstaACDAgentRecordFromMemoryAsync failed", false);
}
int CstaACDAgentRecord::delAllCstaACDAgentRecordsAsync()
{
    cCstaFctTrace fct("delAllCstaACDAgentRecordsAsync");
    return agents().delAll();
}
// The call carries no parameters, and applyReplicated insists on that empty list before it clears
// the partner's store.
int CstaACDAgentRecord::delAllCstaACDAgentRecords()
{
    cCstaFctTrace fct("delAllCstaACDAgentRecords");
    return sendAcdChange(delAllCstaACDAgentRecordsAsync(), CSTA_REPL_OBJ_ACD_AGENT, ACD_AGENT_DEL_ALL, {},
                         "delAllCstaACDAgentRecordsAsync failed", false);
}

// The group is assigned inside the callback, so the caller's string changes only if the callback
// runs. The second argument of withRecord is false in calls that only read the record and true in
// those that change it.
int CstaACDAgentRecord::getACDGroup(const std::string& agentId, std::string& group)
{
    cCstaFctTrace fct("getACDGroup");
    return agents().withRecord(agentId, false, [&](CstaACDAgentRecord& r) { group = r.m_acdGroup; });
}
int CstaACDAgentRecord::getNumGroupCalls(const std::string& agentId, int32_t& calls)
{
    cCstaFctTrace fct("getNumGroupCalls");
    return agents().withRecord(agentId, false, [&](CstaACDAgentRecord& r) { calls = r.m_numGroupCalls; });
}
int CstaACDAgentRecord::setACDGroupAsync(const std::string& agentId, const std::string& group)
{
    cCstaFctTrace fct("setACDGroupAsync");
    return agents().withRecord(agentId, true, [&](CstaACDAgentRecord& r) {
        // The target is a fixed array, so its size goes along with the text. The offsets 31 and 64
        // checked above leave it 33 bytes at most, terminator included.
        CstaCopyText(r.m_acdGroup, sizeof r.m_acdGroup, group.c_str());
    });
}
int CstaACDAgentRecord::setACDGroup(const std::string& agentId, const std::string& group)
{
    cCstaFctTrace fct("setACDGroup");
    return sendAcdChange(setACDGroupAsync(agentId, group), CSTA_REPL_OBJ_ACD_AGENT, ACD_AGENT_SET_GROUP,
                         {sRemoteMethodPara::Text(agentId), sRemoteMethodPara::Text(group)},
                         "setACDGroupAsync failed");
}
// Writes state, pending state and cause within one withRecord call, so the three values belong to
// one update and are not spread over several lookups.
int CstaACDAgentRecord::setACDStateInfoAsync(const std::string& agentId, int32_t state, int32_t pendingState,
                                             int32_t cause)
{
    cCstaFctTrace fct("setACDStateInfoAsync");
    return agents().withRecord(agentId, true, [&](CstaACDAgentRecord& r) {
        r.m_agentState = state;
        r.m_pendingAgentState = pendingState;
        r.m_agentCause = cause;
    });
}
// The parameter order, id, state, pending state, cause, is a contract with applyReplicated. Both
// states carry the same type tag, so swapping them would pass the type check there and go
// unnoticed.
int CstaACDAgentRecord::setACDStateInfo(const std::string& agentId, int32_t state, int32_t pendingState,
                                        int32_t cause)
{
    cCstaFctTrace fct("setACDStateInfo");
    return sendAcdChange(setACDStateInfoAsync(agentId, state, pendingState, cause), CSTA_REPL_OBJ_ACD_AGENT,
                         ACD_AGENT_SET_STATE_INFO,
                         {sRemoteMethodPara::Text(agentId), sRemoteMethodPara::Enum(RMP_AGENT_STATE, state),
                          sRemoteMethodPara::Enum(RMP_AGENT_STATE, pendingState),
                          sRemoteMethodPara::Enum(RMP_AGENT_CAUSE, cause)},
                         "setACDStateInfo failed");
}
int CstaACDAgentRecord::setNumGroupCallsAsync(const std::string& agentId, int32_t calls)
{
    cCstaFctTrace fct("setNumGroupCallsAsync");
    return agents().withRecord(agentId, true, [&](CstaACDAgentRecord& r) { r.m_numGroupCalls = calls; });
}
// Sends the new absolute number and not a difference, so applying the same message twice leaves
// the same count.
int CstaACDAgentRecord::setNumGroupCalls(const std::string& agentId, int32_t calls)
{
    cCstaFctTrace fct("setNumGroupCalls");
    return sendAcdChange(setNumGroupCallsAsync(agentId, calls), CSTA_REPL_OBJ_ACD_AGENT, ACD_AGENT_SET_GROUP_CALLS,
                         {sRemoteMethodPara::Text(agentId), sRemoteMethodPara::Int(calls)},
                         "setNumGroupCallsAsync failed");
}

// Carries out a change made by the partner and tells whether it took effect. The argument list is
// checked first, and the && keeps p from being indexed when the list does not match. A new
// replicated method needs a case here whose types match those its sender passes.
bool CstaACDAgentRecord::applyReplicated(const sRemoteMethodCall& c)
{
    const auto& p = c.params;
    switch (c.methodId)
    {
    case ACD_AGENT_PUT:
    {
        CstaACDAgentRecord r;
        // Three steps guard the store: the argument types, the conversion of the bytes into r, and
        // the put itself. If one fails, the later ones do not run.
        return CstaReplArgsAre(c, {RMP_ACD_AGENT_RECORD}) && CstaReplRecordOf(p[0], RMP_ACD_AGENT_RECORD, r) &&
               putCstaACDAgentRecordIntoMemoryAsync(r) == 0;
    }
    case ACD_AGENT_DEL:
        return CstaReplArgsAre(c, {RMP_STRING}) && delCstaACDAgentRecordFromMemoryAsync(p[0].asText()) == 0;
    case ACD_AGENT_DEL_ALL:
        return CstaReplArgsAre(c, {}) && delAllCstaACDAgentRecordsAsync() == 0;
    case ACD_AGENT_SET_GROUP:
        return CstaReplArgsAre(c, {RMP_STRING, RMP_STRING}) && setACDGroupAsync(p[0].asText(), p[1].asText()) == 0;
    case ACD_AGENT_SET_STATE_INFO:
        // Two RMP_AGENT_STATE entries stand for state and pending state, in the order in which
        // setACDStateInfo sends them.
        return CstaReplArgsAre(c, {RMP_STRING, RMP_AGENT_STATE, RMP_AGENT_STATE, RMP_AGENT_CAUSE}) &&
               setACDStateInfoAsync(p[0].asText(), p[1].asInt(), p[2].asInt(), p[3].asInt()) == 0;
    case ACD_AGENT_SET_GROUP_CALLS:
        return CstaReplArgsAre(c, {RMP_STRING, RMP_INT}) && setNumGroupCallsAsync(p[0].asText(), p[1].asInt()) == 0;
    default:
        return CstaReplUnknownMethod(c);
    }
}

int CstaACDAgentRecord::rebuildMappingObjects()
{
    cCstaFctTrace fct("rebuildMappingObjects");
    return agents().rebuild();
}
void CstaACDAgentRecord::detachStore()
{
    agents().detach();
}

// ---- groups --------------------------------------------------------------------------------------

CstaACDGroupRecord::CstaACDGroupRecord()
{
    // Unlike an agent, a new group needs no value other than zero, so nothing follows the
    // clearing.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void CstaACDGroupRecord::setInstance(int instance)
{
    groups().setInstance(instance);
}

int CstaACDGroupRecord::putCstaACDGroupRecordIntoMemoryAsync(CstaACDGroupRecord& record)
{
    return groups().put(record);
}
// Same pattern as for agents, with the object number CSTA_REPL_OBJ_ACD_GROUP; method numbers are
// interpreted per object.
int CstaACDGroupRecord::putCstaACDGroupRecordIntoMemory(CstaACDGroupRecord& record)
{
    return sendAcdChange(putCstaACDGroupRecordIntoMemoryAsync(record), CSTA_REPL_OBJ_ACD_GROUP, ACD_GROUP_PUT,
                         {sRemoteMethodPara::Record(RMP_ACD_GROUP_RECORD, &record, sizeof record)},
                         "putCstaACDGroupRecordIntoMemoryAsync failed");
}
int CstaACDGroupRecord::getCstaACDGroupRecordFromMemory(const std::string& groupId, CstaACDGroupRecord& out)
{
    return groups().get(groupId, out);
}
int CstaACDGroupRecord::getAllCstaACDGroupRecordsFromMemory(std::list<CstaACDGroupRecord>& out, int& count)
{
    return groups().getAll(out, count);
}
int CstaACDGroupRecord::delCstaACDGroupRecordFromMemoryAsync(const std::string& groupId)
{
    return groups().del(groupId);
}
int CstaACDGroupRecord::delCstaACDGroupRecordFromMemory(const std::string& groupId)
{
    return sendAcdChange(delCstaACDGroupRecordFromMemoryAsync(groupId), CSTA_REPL_OBJ_ACD_GROUP, ACD_GROUP_DEL,
                         {sRemoteMethodPara::Text(groupId)}, "delCstaACDGroupRecordFromMemoryAsync failed", false);
}
int CstaACDGroupRecord::delAllCstaACDGroupRecordsAsync()
{
    return groups().delAll();
}
int CstaACDGroupRecord::delAllCstaACDGroupRecords()
{
    return sendAcdChange(delAllCstaACDGroupRecordsAsync(), CSTA_REPL_OBJ_ACD_GROUP, ACD_GROUP_DEL_ALL, {},
                         "delAllCstaACDGroupRecordsAsync failed", false);
}
// The caller's state is assigned only when the callback runs, so check the result before using it.
int CstaACDGroupRecord::getNightSvcStatus(const std::string& groupId, int32_t& state)
{
    return groups().withRecord(groupId, false, [&](CstaACDGroupRecord& r) { state = r.m_nightSvcStatus; });
}
int CstaACDGroupRecord::setNightSvcStatusAsync(const std::string& groupId, int32_t state)
{
    return groups().withRecord(groupId, true, [&](CstaACDGroupRecord& r) { r.m_nightSvcStatus = state; });
}
// The status is sent under its own type tag, RMP_NIGHT_SERVICE_STATE; a plain integer parameter is
// not what the receiving case asks for.
int CstaACDGroupRecord::setNightSvcStatus(const std::string& groupId, int32_t state)
{
    return sendAcdChange(setNightSvcStatusAsync(groupId, state), CSTA_REPL_OBJ_ACD_GROUP, ACD_GROUP_SET_NIGHT_SERVICE,
                         {sRemoteMethodPara::Text(groupId), sRemoteMethodPara::Enum(RMP_NIGHT_SERVICE_STATE, state)},
                         "setNightSvcStatus failed");
}

// Works like the agent version, on the group store: types first, then the Async form, and true
// only for a result of 0.
bool CstaACDGroupRecord::applyReplicated(const sRemoteMethodCall& c)
{
    const auto& p = c.params;
    switch (c.methodId)
    {
    case ACD_GROUP_PUT:
    {
        CstaACDGroupRecord r;
        return CstaReplArgsAre(c, {RMP_ACD_GROUP_RECORD}) && CstaReplRecordOf(p[0], RMP_ACD_GROUP_RECORD, r) &&
               putCstaACDGroupRecordIntoMemoryAsync(r) == 0;
    }
    case ACD_GROUP_DEL:
        return CstaReplArgsAre(c, {RMP_STRING}) && delCstaACDGroupRecordFromMemoryAsync(p[0].asText()) == 0;
    case ACD_GROUP_DEL_ALL:
        return CstaReplArgsAre(c, {}) && delAllCstaACDGroupRecordsAsync() == 0;
    case ACD_GROUP_SET_NIGHT_SERVICE:
        return CstaReplArgsAre(c, {RMP_STRING, RMP_NIGHT_SERVICE_STATE}) &&
               setNightSvcStatusAsync(p[0].asText(), p[1].asInt()) == 0;
    default:
        return CstaReplUnknownMethod(c);
    }
}

int CstaACDGroupRecord::rebuildMappingObjects()
{
    return groups().rebuild();
}
// Concerns the group store alone; agents are detached by their own method, so a complete detach
// needs both calls.
void CstaACDGroupRecord::detachStore()
{
    groups().detach();
}
