// Service data of the test's own for the monitoring settings and queries:
// agents (69) and supervisors (68) by number, the business group 7's
// supervisor limit, and how often agent data were read.
#pragma once

#include <map>
#include <string>

#include "SilmSettings.h"

class cSilmFakeReader : public silmService::cSilmServiceDataReader
{
public:
    bool readAgent(const char* dn, silmService::sSilmAgentSvcSettings& out) override
    {
        ++agentReads;
        auto it = agents.find(dn);
        if (it == agents.end()) return false;
        out = it->second;
        return true;
    }
    bool readSupervisor(const char* dn, silmService::sSilmSupervisorSvcSettings& out) override
    {
        auto it = supervisors.find(dn);
        if (it == supervisors.end()) return false;
        out = it->second;
        return true;
    }
    // An agent counts as assigned when listed in `unassigned` is false for it.
    bool isServiceAssigned(const char* dn, int32_t service) override
    {
        if (service == silmService::SILM_AGENT_SERVICE)
            return agents.count(dn) != 0 && unassigned.count(dn) == 0;
        return supervisors.count(dn) != 0;
    }
    bool readBgMaxSupervisors(int32_t bgId, int32_t& max) override
    {
        if (bgId != 7 || maxSupervisors == kUnreadable) return false;
        max = maxSupervisors;
        return true;
    }
    static constexpr int32_t kUnreadable = -99;
    std::map<std::string, silmService::sSilmAgentSvcSettings> agents;
    std::map<std::string, silmService::sSilmSupervisorSvcSettings> supervisors;
    std::map<std::string, bool> unassigned;
    int32_t maxSupervisors = 3;
    int agentReads = 0;
};
