// GetAgentState and SetAgentState of applications, and the hunt-group
// manager's answer to a make-busy request: one object per message.
//
// GetAgentState is answered from the agent record (made from the manager's
// terminal status when missing). SetAgentState "notReady" / "ready"
// switches the agent's hunt make-busy on / off through the manager (in one
// group when the request names one); its response goes when the manager
// answers, or "internalResourceBusy" after the request timer.
#pragma once

#include "CstaAgentStates.h"

#include <cstdint>
#include <string>

struct tsMessageWrapper;

class cCstaAgentState
{
public:
    explicit cCstaAgentState(const tsMessageWrapper& wrapper);

    static void processIncomingApplMsg(const tsMessageWrapper& wrapper);
    static void processIncomingMlhgResponseMsg(const tsMessageWrapper& wrapper);

    void applGetAgentState();
    void applSetAgentState();
    // True when the device may NOT be asked about or set; error names why.
    bool checkApplDevice(const char* device, std::string& error);
    // True when the agent has the make-busy service the state needs.
    bool applSetAgentStateAuth(const char* device, const std::string& requestedState);
    // True when a request for one hunt group may NOT go on; error says why.
    bool checkApplSetAgentStatePerHG(const char* agent, const char* group, std::string& error);
    bool createAgentRecordFromMlhgData(const char* dn);
    void handleMlhgResponseMsg(const tsMessageWrapper& wrapper);
    void sendSetAgentStateResponse(bool isError, const char* errorValue);

private:
    int32_t m_kind = 0;
    cCstaAgentStateEvent m_agentEvent;
    std::string m_invokeId;
    int32_t m_connHandle = 0;
    const char* m_device = nullptr;
    std::string m_requestedAgentState = "notReady";
    const cElementBase* m_setRequest = nullptr;
    const cElementBase* m_getRequest = nullptr;
    char m_groupIntl[64] = {};
};
