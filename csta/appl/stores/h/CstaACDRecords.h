// The ACD record stores: one record per ACD agent device (its hunt group,
// agent state, next state, cause and hunt-group calls) and one per ACD
// group (the night-service state last reported to the applications). Both
// live in the record-store file pool and are replicated to the partner.
//
// Results: put 0, 1 no block, 4 already stored; record look-up and delete 0
// or 1 (not stored); field getters and setters 0 or -1 (not stored).
#pragma once

#include "CstaReplication.h"

#include <cstdint>
#include <list>
#include <string>

enum eCstaAgentCause : int32_t
{
    CSTA_AGENT_CAUSE_NORMAL = 0,
    CSTA_AGENT_CAUSE_AUTOWORK = 1,
    CSTA_AGENT_CAUSE_NOT_SUPPORTED = 2,
};

enum eCstaNightServiceState : int32_t
{
    CSTA_NIGHT_SERVICE_NOT_REPORTED = 0,
    CSTA_NIGHT_SERVICE_ACTIVE = 1,
    CSTA_NIGHT_SERVICE_NOT_ACTIVE = 2,
};

// Replicated methods (object 3: agents, object 4: groups).
constexpr int CSTA_REPL_OBJ_ACD_AGENT = 3;
constexpr int CSTA_REPL_OBJ_ACD_GROUP = 4;
enum eAcdMethod : int
{
    ACD_AGENT_PUT = 34,
    ACD_AGENT_DEL = 35,
    ACD_AGENT_DEL_ALL = 36,
    ACD_AGENT_SET_GROUP = 37,
    ACD_AGENT_SET_STATE_INFO = 38,
    ACD_AGENT_SET_GROUP_CALLS = 39,
    ACD_GROUP_SET_NIGHT_SERVICE = 42,
    ACD_GROUP_PUT = 43,
    ACD_GROUP_DEL = 44,
    ACD_GROUP_DEL_ALL = 45,
};

class CstaACDAgentRecord
{
public:
    CstaACDAgentRecord();

    char m_acdAgentID[31];
    char m_acdGroup[31];
    uint8_t m_pad[2];
    int32_t m_agentState;
    int32_t m_pendingAgentState;
    int32_t m_agentCause;
    int32_t m_numGroupCalls;

    static void setInstance(int instance);
    static int putCstaACDAgentRecordIntoMemory(CstaACDAgentRecord& record);
    static int putCstaACDAgentRecordIntoMemoryAsync(CstaACDAgentRecord& record);
    static int getCstaACDAgentRecordFromMemory(const std::string& agentId, CstaACDAgentRecord& out);
    static int getAllCstaACDAgentRecordsFromMemory(std::list<CstaACDAgentRecord>& out, int& count);
    static int delCstaACDAgentRecordFromMemory(const std::string& agentId);
    static int delCstaACDAgentRecordFromMemoryAsync(const std::string& agentId);
    static int delAllCstaACDAgentRecords();
    static int delAllCstaACDAgentRecordsAsync();
    static int getACDGroup(const std::string& agentId, std::string& group);
    static int getNumGroupCalls(const std::string& agentId, int32_t& calls);
    // Keeps the first 30 characters of the group.
    static int setACDGroup(const std::string& agentId, const std::string& group);
    static int setACDGroupAsync(const std::string& agentId, const std::string& group);
    static int setACDStateInfo(const std::string& agentId, int32_t state, int32_t pendingState, int32_t cause);
    static int setACDStateInfoAsync(const std::string& agentId, int32_t state, int32_t pendingState, int32_t cause);
    static int setNumGroupCalls(const std::string& agentId, int32_t calls);
    static int setNumGroupCallsAsync(const std::string& agentId, int32_t calls);
    static bool applyReplicated(const sRemoteMethodCall& call);
    static int rebuildMappingObjects();
    static void detachStore();
};
static_assert(sizeof(CstaACDAgentRecord) == 80);

class CstaACDGroupRecord
{
public:
    CstaACDGroupRecord();

    char m_acdGroupID[31];
    uint8_t m_pad[1];
    int32_t m_nightSvcStatus;

    static void setInstance(int instance);
    static int putCstaACDGroupRecordIntoMemory(CstaACDGroupRecord& record);
    static int putCstaACDGroupRecordIntoMemoryAsync(CstaACDGroupRecord& record);
    static int getCstaACDGroupRecordFromMemory(const std::string& groupId, CstaACDGroupRecord& out);
    static int getAllCstaACDGroupRecordsFromMemory(std::list<CstaACDGroupRecord>& out, int& count);
    static int delCstaACDGroupRecordFromMemory(const std::string& groupId);
    static int delCstaACDGroupRecordFromMemoryAsync(const std::string& groupId);
    static int delAllCstaACDGroupRecords();
    static int delAllCstaACDGroupRecordsAsync();
    static int getNightSvcStatus(const std::string& groupId, int32_t& state);
    static int setNightSvcStatus(const std::string& groupId, int32_t state);
    static int setNightSvcStatusAsync(const std::string& groupId, int32_t state);
    static bool applyReplicated(const sRemoteMethodCall& call);
    static int rebuildMappingObjects();
    static void detachStore();
};
static_assert(sizeof(CstaACDGroupRecord) == 36);
