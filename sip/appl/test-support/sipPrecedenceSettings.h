// The precedence settings of a test: MLPP on, own network domain "uc",
// precedence domain "000000", accepted network domains and priority values
// as given, lines and trunks allowed every level; the previous settings
// come back when the object goes.
#pragma once

#include "UceRecords.h"
#include "sipCmnControl.h"
#include "sipControl.h"

#include <cstring>
#include <list>
#include <string>

namespace siptest
{
class cPrecedenceSettings
{
public:
    explicit cPrecedenceSettings(std::list<std::string> priorities = {"0", "2", "4", "6", "8", "9"},
                                 std::list<std::string> networkDomains = {"uc"}, const std::string& own = "uc",
                                 const std::string& precedenceDomain = "000000")
        : m_saved(sipControl.m_start), m_mlpp(sipCmnControl.m_mllpFeature),
          m_maxLine(sipCmnControl.m_precedenceMaxLine), m_maxTrunk(sipCmnControl.m_precedenceMaxTrunk),
          m_ecp(sipCmnControl.m_ecpFeature)
    {
        sipCmnControl.m_mllpFeature = true;
        sipCmnControl.m_precedenceMaxLine = 9;
        sipCmnControl.m_precedenceMaxTrunk = 9;
        sipControl.m_start.precedence.change([&](cSipControl::sPrecedenceSettings& p) {
            p.networkDomain = own;
            p.precedenceDomain = precedenceDomain;
            p.acceptedNetworkDomains = std::move(networkDomains);
            p.acceptedRPriorityValues = std::move(priorities);
        });
    }
    ~cPrecedenceSettings()
    {
        sipCmnControl.m_mllpFeature = m_mlpp;
        sipCmnControl.m_precedenceMaxLine = m_maxLine;
        sipCmnControl.m_precedenceMaxTrunk = m_maxTrunk;
        sipCmnControl.m_ecpFeature = m_ecp;
        sipControl.m_start = m_saved;
    }
    cPrecedenceSettings(const cPrecedenceSettings&) = delete;
    cPrecedenceSettings& operator=(const cPrecedenceSettings&) = delete;

private:
    cSipControl::sStartSettings m_saved;
    bool m_mlpp;
    int m_maxLine;
    int m_maxTrunk;
    bool m_ecp;
};

// The accepted priorities of an engine message as "domain.priority" words
// in their order, one space apart ("" for none).
inline std::string acceptedText(const sAcceptedPnPData& data)
{
    std::string out;
    for (int i = 0; i < data.entries(); ++i)
        out += (i == 0 ? "" : " ") + std::string(data.domain(i)) + "." + data.m_priorities[i];
    return out;
}

// Accepted priorities for an engine message: each (domain, priority)
// appended in its order.
struct sAcceptedEntry
{
    const char* domain;
    char priority;
};
inline void setAccepted(sAcceptedPnPData& data, std::initializer_list<sAcceptedEntry> entries)
{
    std::memset(&data, 0, sizeof data);
    for (const sAcceptedEntry& e : entries)
        data.add(e.domain, e.priority);
}
} // namespace siptest
