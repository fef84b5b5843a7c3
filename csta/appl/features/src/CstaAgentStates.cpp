// Hunt-group and agent look-ups and the agent record's bookkeeping.
#include "CstaAgentStates.h"
#include "CstaCache.h"

#include "CstaTrace.h"
#include "RssSubscriber.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <string>

namespace
{
struct sText
{
    int32_t value;
    const char* text;
};

const sText agentStateStrings[] = {
    {CSTA_AGENT_STATE_NULL, "agentNull"},
    {CSTA_AGENT_STATE_READY, "agentReady"},
    {CSTA_AGENT_STATE_NOT_READY, "agentNotReady"},
    {CSTA_AGENT_STATE_WORK, "agentWorkingAfterCall"},
    {CSTA_AGENT_STATE_BUSY, "agentBusy"},
    {CSTA_AGENT_STATE_NOT_SUPPORTED, ""},
};

const sText agentCauseStrings[] = {
    {CSTA_AGENT_CAUSE_NORMAL, "normal"},
    {CSTA_AGENT_CAUSE_AUTOWORK, "autoWork"},
    {CSTA_AGENT_CAUSE_NOT_SUPPORTED, "error:CAUSE_NOT_SUPPORTED"},
};

// The trailing blanks of some texts are as the traces have always shown them.
const sText agentMessageStrings[] = {
    {CSTA_AGENT_MSG_HMB_OFF, "AgentMsgIn:MLHG:HMB_OFF "},
    {CSTA_AGENT_MSG_HMB_ON, "AgentMsgIn:MLHG:HMB_ON "},
    {CSTA_AGENT_MSG_POST_CALL_OFF, "AgentMsgIn:MLHG:POST_CALL_OFF"},
    {CSTA_AGENT_MSG_POST_CALL_ON, "AgentMsgIn:MLHG:POST_CALL_ON"},
    {CSTA_AGENT_MSG_STOP_HUNT_OFF, "AgentMsgIn:MLHG:STOP_HUNT_OFF"},
    {CSTA_AGENT_MSG_STOP_HUNT_ON, "AgentMsgIn:MLHG:STOP_HUNT_ON"},
    {CSTA_AGENT_MSG_ATT_FLAG_OFF, "AgentMsgIn:MLHG:ATT_FLAG_OFF"},
    {CSTA_AGENT_MSG_ATT_FLAG_ON, "AgentMsgIn:MLHG:ATT_FLAG_ON"},
    {CSTA_AGENT_MSG_SOAP_STATE_OFF, "AgentMsgIn:SOAP:MLHG_AGENT_STATE-OFF"},
    {CSTA_AGENT_MSG_SOAP_STATE_ON, "AgentMsgIn:SOAP:MLHG_AGENT_STATE-ON"},
    {CSTA_AGENT_MSG_SOAP_AGENT_DELETE, "AgentMsgIn:SOAP:MLHG_AGENT_DELETE "},
    {CSTA_AGENT_MSG_SOAP_GROUP_DELETE, "AgentMsgIn:SOAP:GROUP DELETE"},
    {CSTA_AGENT_MSG_DN_DELETE, "AgentMsgIn:SOAP:DN_DELETE"},
    {CSTA_AGENT_MSG_NEW_CALL, "AgentMsgIn:CSTASvc:NEW_CALL "},
    {CSTA_AGENT_MSG_CLEAR_CALL, "AgentMsgIn:CSTASvc:CLEAR_CALL "},
    {CSTA_AGENT_MSG_SET_READY, "AgentMsgIn:CSTAApp:SetAgentState(Ready)"},
    {CSTA_AGENT_MSG_SET_NOT_READY, "AgentMsgIn:CSTAApp:SetAgentState(NotReady)"},
    {CSTA_AGENT_MSG_GET_STATE, "AgentMsgIn:CSTAApp:GetAgentState"},
    {CSTA_AGENT_MSG_PARALLEL_RINGING, "AgentMsgIn:MLHG:Parallel_Ringing"},
    {CSTA_AGENT_MSG_PARALLEL_TERMINATE, "AgentMsgIn:MLHG:Parallel_Terminate"},
    {CSTA_AGENT_MSG_NOT_SUPPORTED, "AgentMsgIn:NOT_SUPPORTED"},
};

template <std::size_t N>
const char* textOf(const sText (&table)[N], int32_t value)
{
    for (const sText& t : table)
        if (t.value == value)
            return t.text;
    return "";
}

// A hunt-group DN fits 29 characters (a pilot) for the subscriber look-ups.
constexpr std::size_t MAX_LOOKUP_DN = 29;

bool lookupDn(const char* dn)
{
    return dn != nullptr && *dn != '\0' && ::strnlen(dn, MAX_LOOKUP_DN + 1) <= MAX_LOOKUP_DN;
}


void copyDn(char (&to)[cCstaAgentStateEvent::DN_SIZE], const char* from)
{
    std::snprintf(to, sizeof to, "%s", from != nullptr ? from : "");
}
} // namespace

const char* getAgentStateString(int32_t state) { return textOf(agentStateStrings, state); }
const char* getAgentCauseString(int32_t cause) { return textOf(agentCauseStrings, cause); }
const char* getAgentMessageString(int32_t message) { return textOf(agentMessageStrings, message); }

void cCstaAgentStateEvent::agentInit()
{
    m_agentMsg = CSTA_AGENT_MSG_NOT_SUPPORTED;
    m_agentDevice[0] = '\0';
    m_mlhgGroup[0] = '\0';
    m_oldAgentState = CSTA_AGENT_STATE_NOT_SUPPORTED;
    m_oldPendingAgentState = CSTA_AGENT_STATE_NOT_SUPPORTED;
    m_numHGcalls = 0;
    m_postCallTimer = 0;
    m_isAgentMonitored = false;
    m_mlhgHMBStatus = false;
    m_mlhgBusyStatus = false;
    m_mlhgParallelRingingStatus = false;
    m_mlhgWorkStatus = false;
    m_mlhgStopHuntStatus = false;
    m_agentState = CSTA_AGENT_STATE_NOT_SUPPORTED;
    m_pendingAgentState = CSTA_AGENT_STATE_NOT_SUPPORTED;
    m_agentCause = CSTA_AGENT_CAUSE_NOT_SUPPORTED;
    m_groupHMBStatus = false;
}

bool cCstaAgentStateEvent::isMlhgGroup(const char* dn)
{
    if (!lookupDn(dn))
        return false;
    const sCstaSubscriberFlags flags = CstaCacheSubscriberFlags::get_instance().flagsOf(dn, true);
    const bool pilot = flags.read && flags.pilot;
    CSTA_DET("isMlhgGroup: flag m_MlhgOwnerFlag is (%s) for (%s) ", pilot ? "ON" : "OFF", dn);
    return pilot;
}

bool cCstaAgentStateEvent::isMlhgMember(const char* dn)
{
    if (!lookupDn(dn))
        return false;
    const sCstaSubscriberFlags flags = CstaCacheSubscriberFlags::get_instance().flagsOf(dn, true);
    const bool member = flags.read && flags.member;
    CSTA_DET("isMlhgMember_1: is (%s) member=%s", dn, member ? "YES" : "NO");
    return member;
}

bool cCstaAgentStateEvent::isMlhgMember(const char* agent, const char* group, bool knownMember)
{
    if (agent == nullptr || group == nullptr)
        return false;
    if (!(knownMember || isMlhgMember(agent)) || !isMlhgGroup(group))
        return false;
    std::list<std::string> pilots;
    int count = 0;
    if (MLHG::MlhgTblModifier::getMlhgList(agent, pilots, count) != MLHG::MLHG_OK)
    {
        CSTA_ERR("isMlhgMember_2:MLHG_TBL_RC_ERROR");
        return false;
    }
    bool member = false;
    if (count >= 1)
    {
        // Both cut to 30 characters, compared exactly.
        const std::string wanted(group, ::strnlen(group, DN_SIZE - 1));
        for (const std::string& pilot : pilots)
            if (pilot == wanted)
            {
                member = true;
                break;
            }
    }
    CSTA_DET("isMlhgMember_2: is (%s) member of (%s)=%s", agent, group, member ? "YES" : "NO");
    return member;
}

bool cCstaAgentStateEvent::isDnAgent(const char* dn)
{
    if (!isMlhgMember(dn))
        return false;
    MLHG::MlhgTerminalData data;
    if (MLHG::MlhgTblModifier::getAgentDetails(dn, data) != MLHG::MLHG_OK)
    {
        CSTA_ERR("getMLHGAttendantFlag: error accessing MLHG for getAgentDetails for (%s)", dn);
        return false;
    }
    const bool agent = data.attendantFlag != 0;
    CSTA_DET("getMLHGAttendantFlag: ATT flag for (%s)=(%s) ", dn, agent ? "YES" : "NO");
    return agent;
}

bool cCstaAgentStateEvent::getMlhgTermStatus(const char* dn, MLHG::MlhgTermStatus bit, bool& out)
{
    out = false;
    uint16_t word = 0;
    if (dn == nullptr || MLHG::MlhgTblModifier::getAgentStatus(dn, word) != MLHG::MLHG_OK)
    {
        CSTA_ERR("getMlhgTermStatus:MLHG_TBL_RC_ERROR");
        return false;
    }
    out = (word & bit) != 0;
    return true;
}

bool cCstaAgentStateEvent::checkLineAnsweredFlag(const char* dn)
{
    bool answered = false;
    (void)getMlhgTermStatus(dn, MLHG::MLHG_LINE_ANSWERED, answered);
    CSTA_DET("checkLineAnsweredFlag: agentDN (%s), MLHG_LINE_ANSWERED is (%s)", dn != nullptr ? dn : "",
             answered ? "ON" : "OFF");
    return true;
}

void cCstaAgentStateEvent::saveMlhgGroup(const char* group)
{
    if (group == nullptr || *group == '\0' || ::strnlen(group, DN_SIZE) >= DN_SIZE)
        return;
    if (isMlhgGroup(group))
        copyDn(m_mlhgGroup, group);
    else
    {
        std::string stored;
        if (CstaACDAgentRecord::getACDGroup(m_agentDevice, stored) == 0)
            copyDn(m_mlhgGroup, stored.c_str());
    }
    CSTA_DET("saveMlhgGroup:Setting m_mlhgGroup to (%s), actually set to (%s)", group, m_mlhgGroup);
}

bool cCstaAgentStateEvent::getAgentRecord()
{
    CstaACDAgentRecord record;
    const bool found = CstaACDAgentRecord::getCstaACDAgentRecordFromMemory(m_agentDevice, record) == 0;
    if (!found)
    {
        m_oldAgentState = CSTA_AGENT_STATE_NOT_SUPPORTED;
        m_oldPendingAgentState = CSTA_AGENT_STATE_NOT_SUPPORTED;
        m_numHGcalls = 0;
    }
    else
    {
        m_oldAgentState = static_cast<eCstaAgentState>(record.m_agentState);
        m_oldPendingAgentState = static_cast<eCstaAgentState>(record.m_pendingAgentState);
        m_numHGcalls = record.m_numGroupCalls;
        // A clear-call evaluation keeps the group of the call that ended.
        if (m_agentMsg != CSTA_AGENT_MSG_CLEAR_CALL)
            saveMlhgGroup(record.m_acdGroup);
    }
    CSTA_DET("getAgentRecord:AgentRecord for (%s),found record(%s),state(%s),pending state(%s),numHGcalls(%d),"
             "group(%s)",
             m_agentDevice, found ? "TRUE" : "FALSE", getAgentStateString(m_oldAgentState),
             getAgentStateString(m_oldPendingAgentState), m_numHGcalls, m_mlhgGroup);
    return found;
}

void cCstaAgentStateEvent::updateAgentRecord(bool found)
{
    cCstaFctTrace fct("updateAgentRecord");
    // A ready or not-ready agent is bound to no group and has no group calls.
    if ((m_agentState == CSTA_AGENT_STATE_READY || m_agentState == CSTA_AGENT_STATE_NOT_READY) &&
        (m_mlhgGroup[0] != '\0' || m_numHGcalls > 0))
    {
        CSTA_DET("updateAgentRecord: Clear group/ HG calls for agent(%s) group (%s)", m_agentDevice, m_mlhgGroup);
        m_numHGcalls = 0;
        m_mlhgGroup[0] = '\0';
    }
    if (found)
    {
        (void)CstaACDAgentRecord::setACDGroup(m_agentDevice, m_mlhgGroup);
        (void)CstaACDAgentRecord::setACDStateInfo(m_agentDevice, m_agentState, m_pendingAgentState, m_agentCause);
        (void)CstaACDAgentRecord::setNumGroupCalls(m_agentDevice, m_numHGcalls);
        return;
    }
    CstaACDAgentRecord record;
    std::snprintf(record.m_acdAgentID, sizeof record.m_acdAgentID, "%s", m_agentDevice);
    std::snprintf(record.m_acdGroup, sizeof record.m_acdGroup, "%s", m_mlhgGroup);
    record.m_agentState = m_agentState;
    record.m_pendingAgentState = m_pendingAgentState;
    record.m_agentCause = m_agentCause;
    record.m_numGroupCalls = m_numHGcalls;
    if (CstaACDAgentRecord::putCstaACDAgentRecordIntoMemory(record) != 0)
        CSTA_ERR("updateAgentRecord:Failed to put ACDAgentRecord into memory");
}

void cCstaAgentStateEvent::modAgentRecordHGcalls(const char* dn, int32_t change, int value)
{
    cCstaFctTrace fct("modAgentRecordHGcalls");
    if (change < CSTA_HG_CALLS_SET || change > CSTA_HG_CALLS_SUBTRACT || dn == nullptr)
    {
        CSTA_ERR("modAgentRecordHGcalls:invalid change requested");
        return;
    }
    int32_t calls = 0;
    if (CstaACDAgentRecord::getNumGroupCalls(dn, calls) != 0)
    {
        CSTA_ERR("modAgentRecordHGcalls, error accessing Agent Record shared memory");
        CstaACDAgentRecord record;
        std::snprintf(record.m_acdAgentID, sizeof record.m_acdAgentID, "%s", dn);
        (void)CstaACDAgentRecord::putCstaACDAgentRecordIntoMemory(record);
        if (CstaACDAgentRecord::getNumGroupCalls(dn, calls) != 0)
            return;
    }
    // Counted in 64 bits: an outside value never wraps the count.
    int64_t next = value;
    if (change == CSTA_HG_CALLS_ADD)
        next = static_cast<int64_t>(calls) + value;
    else if (change == CSTA_HG_CALLS_SUBTRACT)
        next = static_cast<int64_t>(calls) - value;
    if (next < 0 || next > INT32_MAX)
    {
        CSTA_ERR("modAgentRecordHGcalls:negative value not allowed");
        return;
    }
    if (CstaACDAgentRecord::setNumGroupCalls(dn, static_cast<int32_t>(next)) != 0)
        CSTA_ERR("modAgentRecordHGcalls:HGCalls from(%d) to (%d) for Agent (%s) Not Set!", calls,
                 static_cast<int32_t>(next), dn);
}
