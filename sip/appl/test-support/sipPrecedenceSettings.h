// The precedence settings of a test: MLPP on, own network domain "uc",
// precedence domain "000000", accepted network domains and priority values
// as given, lines and trunks allowed every level; the previous settings
// come back when the object goes.
#pragma once

#include "sipCmnControl.h"
#include "sipControl.h"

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
} // namespace siptest
